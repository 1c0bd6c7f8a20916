#pragma once

#include "data/database.h"

#include <optional>

class QWidget;

// Statements whose failure the agent is told about: the box shows the failing statement
// and its cause in words (DbError::report) through the dialog layer, and the caller learns only
// whether it ran. Failures that must reach the general report instead call the database directly.
namespace reported {

// affected, when given, gets the rows the statement changed.
bool exec(QWidget* parent, Database& db, const Statement& s, quint64* affected = nullptr);
std::optional<ResultSet> query(QWidget* parent, Database& db, const Statement& s);

} // namespace reported
