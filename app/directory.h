#pragma once

#include "app/config.h"

#include <QString>

#include <optional>

// The directory lookup of the login: which company server an agent belongs to.
namespace directory {

// The statement text shown when the lookup fails; the typed values are bound to it.
QString lookupStatementText();

// What the agent is told when the directory cannot be reached at all (server down, wrong
// directory account): the connection's own reason names the account, so it stays in the log.
QString unreachableText();

// The company server's address for this id and password (empty when the directory
// holds none), or nothing when no such agent exists. Throws DbError; its statement
// text is empty when the connection itself failed.
std::optional<QString> lookup(const ClientConfig& config, const QString& user,
                              const QString& password);

} // namespace directory
