#pragma once

#include "app/config.h"

class DbError;

#include <QString>

#include <optional>

// The directory lookup of the login: which company server an agent belongs to.
namespace directory {

// The statement text shown when the lookup fails; the typed values are bound to it.
QString lookupStatementText();

// What the agent is told when the directory cannot be reached at all.
QString unreachableText();

// The box for a failed lookup: the directory unreachable, its certificate refused, the
// configured directory account refused (a wrong password in the configuration, which only
// an administrator can change), or the lookup statement turned down. Never the statement,
// the server's own words or the account: those go to the log.
QString failureText(const DbError& error);

// The company server's address for this id and password (empty when the directory
// holds none), or nothing when no such agent exists. Throws DbError; its statement
// text is empty when the connection itself failed.
std::optional<QString> lookup(const ClientConfig& config, const QString& user,
                              const QString& password);

} // namespace directory
