/*
 * Runs a statement and turns a DbError into a message box and a failed return value.
 */
#include "data/reported.h"

#include "app/dialogs.h"

namespace reported {

bool exec(QWidget* parent, Database& db, const Statement& s, quint64* affected) {
    try {
        // If this throws, *affected keeps its earlier value.
        const quint64 rows = db.exec(s);
        if (affected)
            *affected = rows;
        return true;
    } catch (const DbError& e) {
        dialogs::message(parent, e.report());
        return false;
    }
}

std::optional<ResultSet> query(QWidget* parent, Database& db, const Statement& s) {
    try {
        return db.query(s);
    } catch (const DbError& e) {
        dialogs::message(parent, e.report());
        // No value means failure; a query that finds no rows still returns a result set.
        return std::nullopt;
    }
}

} // namespace reported
