#pragma once

#include "app/config.h"
#include "data/database.h"

// The company database on the agent's company server.
namespace companydb {

ConnectParams connectParams(const QString& host, const ClientConfig& config);

// The check for the optional callback table, as its text is fixed.
QString callbackCheckText();

// Whether the optional table "callback" exists. Throws DbError.
bool callbackTableExists(Database& db);

// Connects and answers whether the optional table "callback" exists. Throws DbError; the
// database keeps the parameters even then, so a later statement connects again.
bool open(Database& db, const ConnectParams& params);

} // namespace companydb
