/*
 * Builds the SQL text and bound values for the phone book and keeps the list's sort state; running
 * the statements is left to the caller. headerClick turns a click into two sort words, and
 * listStatement checks them again before they enter the text.
 */
#include "data/phonebookstatements.h"

using namespace Qt::StringLiterals;

namespace phonebook {

const QStringList& sortKeys() {
    // By column of the list: "#" orders by the key.
    static const QStringList keys = {u"Id"_s,     u"number"_s,  u"name"_s,
                                     u"grname"_s, u"address"_s, u"note"_s};
    return keys;
}

Statement listStatement(const QString& keySort, const QString& idSort) {
    // Both words are written into the statement text, so only known ones get there.
    const QString key = sortKeys().contains(keySort) ? keySort : sortKeys().first();
    QString text = u"SELECT * FROM phone ORDER BY "_s + key;
    // An unknown key drops the direction too, so "city" with "desc" still gives ORDER BY Id.
    if (key != keySort || idSort.isEmpty())
        return {text, {}};
    if (idSort == u"desc"_s)
        text += u" desc"_s;
    return {text, {}};
}

void headerClick(int column, QString& keySort, QString& idSort) {
    if (column <= 0 || column >= sortKeys().size()) {
        keySort = sortKeys().first();
        idSort.clear();
        return;
    }
    keySort = sortKeys().at(column);
    // From an empty direction, a click on column 2 gives name desc; the next click, on any
    // sortable column, clears the direction.
    idSort = idSort.isEmpty() ? u"desc"_s : QString();
}

Statement editStatement(qint64 id, const std::array<int, 5>& changed, const EntryTexts& texts) {
    // In the order of the entry dialog's marks.
    const std::array<std::pair<QString, const QString*>, 5> columns = {
        std::pair{u"number"_s, &texts.number}, std::pair{u"name"_s, &texts.name},
        std::pair{u"grName"_s, &texts.group}, std::pair{u"address"_s, &texts.address},
        std::pair{u"note"_s, &texts.note}};
    QStringList sets;
    Statement s;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (changed[i] != 1)
            continue;
        sets << columns[i].first + u" = ?"_s;
        // Appended in step with sets, so values meet their placeholders: marks 0,1,0,0,1 bind
        // name, note, then id.
        s.params.emplace_back(*columns[i].second);
    }
    if (sets.isEmpty())
        return {};
    s.text = u"UPDATE phone SET "_s + sets.join(u", "_s) + u" WHERE Id = ?"_s;
    s.params.emplace_back(id);
    return s;
}

Statement deleteStatement(qint64 id) {
    return {u"DELETE FROM phone WHERE Id = ?"_s, {id}};
}

Statement groupNamesStatement() {
    // The comparison also leaves out NULL names, as NULL <> '' is not true.
    return {u"SELECT DISTINCT grName FROM phone WHERE grName <> '' ORDER BY grName"_s, {}};
}

} // namespace phonebook
