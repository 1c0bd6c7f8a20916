#include "data/editstatement.h"

using namespace Qt::StringLiterals;

Statement editUserDataStatement(int id, const std::array<int, 5>& changed, const QStringList& infor,
                                const QString& note, const QString& noteAsRead) {
    static const std::array<QString, 5> columns = {u"infor1"_s, u"infor2"_s, u"infor3"_s,
                                                   u"infor4"_s, u"note"_s};
    Statement s;
    QStringList assignments;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (changed[i] == 0)
            continue;
        assignments << columns[i] + u" = ?"_s;
        if (i < 4)
            s.params.emplace_back(infor.value(qsizetype(i)));
        else
            s.params.emplace_back(note);
    }
    if (assignments.isEmpty())
        return {};
    s.text = u"UPDATE userdata SET "_s + assignments.join(u", "_s) + u" WHERE Id = ?"_s;
    s.params.emplace_back(id);
    if (changed[4] != 0) {
        // Compared as bytes: the column's collation would take a change of case or of
        // trailing spaces for no change at all.
        s.text += u" AND BINARY COALESCE(note, '') = BINARY ?"_s;
        s.params.emplace_back(noteAsRead);
    }
    return s;
}

EditOutcome applyEdit(Database& db, int id, const std::array<int, 5>& changed,
                      const QStringList& infor, const QString& note, const QString& noteAsRead) {
    const Statement edit = editUserDataStatement(id, changed, infor, note, noteAsRead);
    if (edit.text.isEmpty() || db.exec(edit) > 0)
        return {};
    // No row changed: the row is gone, its note is another one now, or it held every
    // value already (the server counts changed rows, not found ones).
    const ResultSet row = db.query({u"SELECT note FROM userdata WHERE Id = ?"_s, {id}});
    if (row.rowCount() == 0)
        return {EditOutcome::Kind::RowGone, {}};
    const QString stored = row.text(0, 0);
    if (changed[4] == 0)
        return {};
    if (stored != note)
        return {EditOutcome::Kind::NoteChanged, stored};
    // Another writer left the very note the agent entered: the other fields still go in,
    // on the same condition, against the note as it is now.
    db.exec(editUserDataStatement(id, changed, infor, note, stored));
    return {};
}
