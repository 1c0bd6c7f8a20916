#include "data/results.h"

#include "app/helpers.h"

using namespace Qt::StringLiterals;

QString leftCharacters(const QString& s, int n) {
    if (s.size() <= n)
        return s;
    // A cut between the halves of a surrogate pair would store half a character.
    const int cut = s.at(n).isLowSurrogate() ? n - 1 : n;
    return s.left(cut);
}

QString resultPressNumber(const QString& et1Text) {
    return leftCharacters(TransNumber(Trim(et1Text)), 12);
}

QString registerButtonNumber(const QString& et1Text) {
    QString number = Trim(et1Text);
    if (number.startsWith(u"*77"_s))
        number.remove(0, 3);
    // Digits only, as a result press registers: a number shown with hyphens (server data)
    // must find the row stored as digits, not become a second, cut-off row beside it.
    return leftCharacters(TransNumber(number), 12);
}

Statement findTargetStatement(const QString& number, const QString& ucode) {
    return {u"SELECT Id FROM userData WHERE number = ? AND ucode = ?"_s,
            {number, ucode}};
}

Statement registerTargetStatement(const QString& ucode, const QString& number,
                                  const QStringList& infor) {
    // An INSERT ... SELECT reads with shared next-key locks (at InnoDB's default isolation,
    // REPEATABLE READ), so a second desk's insert of the same number waits for this one or
    // is turned back as a deadlock instead of adding the number twice.
    const QString stored = leftCharacters(number, 12);
    Statement s{u"INSERT INTO userData (date, recid, ucode, number, infor1, infor2, "
                               "infor3, infor4) SELECT CURDATE(), 0, ?, ?, ?, ?, ?, ? FROM DUAL "
                               "WHERE NOT EXISTS (SELECT 1 FROM userData WHERE number = ? AND "
                               "ucode = ?)"_s,
                {ucode, stored}};
    for (int i = 0; i < 4; ++i)
        s.params.emplace_back(leftCharacters(infor.value(i), 64));
    s.params.emplace_back(stored);
    s.params.emplace_back(ucode);
    return s;
}

namespace {

// The stored note joined with the call's, in euckr whatever the connection sends, so that
// its bytes are counted as the column counts them. Its one value: the call's note.
const QString kJoined = u"CONVERT(CONCAT(COALESCE(note, ''), '/', ?) USING euckr)"_s;
// How many bytes over the limit it is (the limit its second value); none when negative.
const QString kExcess = u"(OCTET_LENGTH("_s + kJoined + u") - ?)"_s;

// The joined note without the oldest characters that the excess bytes touch, so that it
// fits and no character is split. A prefix of the note cut at a byte could end in half a
// character, which the server refuses as text; so the front (as many characters as there
// are excess bytes, which holds at least that many bytes) is mapped to one letter a byte
// instead: "a" for a character's first byte, "b" for a second one. Its first excess letters
// without the "b"s are the characters to drop. No excess gives an empty front and the
// whole note. Values: the call's note and the limit, as kJoined and kExcess take them.
const QString kNoteSet = u"note = SUBSTRING("_s + kJoined + u", 1 + CHAR_LENGTH(REPLACE(LEFT("_s +
                         u"REGEXP_REPLACE(REGEXP_REPLACE(LEFT("_s + kJoined + u", "_s + kExcess +
                         u"), '[[:ascii:]]', 'a'), '[^a]', 'ab'), "_s + kExcess +
                         u"), 'b', '')))"_s;

const QString kResultSet =
    u"result = ?, "_s + kNoteSet + u", lastcall = NOW(), callcnt = callcnt+1"_s;

// The values of kResultSet, in order.
std::vector<SqlValue> resultValues(int code, const QString& cleanedNote, qsizetype limitBytes) {
    const qint64 limit = limitBytes;
    return {code, cleanedNote, cleanedNote, cleanedNote, limit, cleanedNote, limit};
}

Statement resultStatement(const QString& moreSets, std::vector<SqlValue> values,
                          const std::vector<SqlValue>& moreValues, int id) {
    values.insert(values.end(), moreValues.begin(), moreValues.end());
    values.emplace_back(id);
    return {u"UPDATE userdata SET "_s + kResultSet + moreSets + u" WHERE Id = ?"_s,
            std::move(values)};
}

} // namespace

Statement targetResultStatement(int id, int code, const QString& cleanedNote,
                                qsizetype limitBytes) {
    return resultStatement({}, resultValues(code, cleanedNote, limitBytes), {}, id);
}

Statement reservationResultStatement(int id, int code, const QString& cleanedNote,
                                     const QString& cleanedExnote, const QDate& day,
                                     const QTime& time, qsizetype limitBytes) {
    return resultStatement(u", exnote = ?, rdate = ?, rtime = ?"_s,
                           resultValues(code, cleanedNote, limitBytes),
                           {cleanedExnote, day.toString(u"yyyy-MM-dd"_s),
                            time.toString(u"HH:mm:ss"_s)},
                           id);
}

Statement prospectResultStatement(int id, int code, const QString& cleanedNote,
                                  const QString& cleanedExnote, qsizetype limitBytes) {
    return resultStatement(u", exnote = ?"_s, resultValues(code, cleanedNote, limitBytes),
                           {cleanedExnote}, id);
}

Statement callDataResultStatement(int callDataId, const QString& number, int code,
                                  const QString& cleanedNote) {
    return {u"UPDATE callData SET result = ?, note = ? WHERE Id = ? AND number = ?"_s,
            {code, cleanedNote, callDataId, number}};
}

Statement callbackTakeOverStatement(int callbackId, const QString& ucode) {
    return {u"UPDATE callback SET ucode = ? WHERE Id = ?"_s, {ucode, callbackId}};
}

Statement callbackRowStatement(int callbackId) {
    return {u"SELECT Id FROM callback WHERE Id = ?"_s, {callbackId}};
}

Statement doneStatement(DoneTable table, int id) {
    QString name;
    switch (table) {
    case DoneTable::UserData:
        name = u"userData"_s;
        break;
    case DoneTable::Ring:
        name = u"ring"_s;
        break;
    case DoneTable::Sms:
        name = u"sms"_s;
        break;
    case DoneTable::Callback:
        name = u"callback"_s;
        break;
    }
    return {u"UPDATE "_s + name + u" SET done = 1 WHERE Id = ?"_s, {id}};
}

Statement deleteTargetStatement(int id) {
    return {u"DELETE FROM userData WHERE Id = ?"_s, {id}};
}

Statement insertPhoneStatement(const QString& number, const QString& group, const QString& name,
                               const QString& address, const QString& note) {
    return {u"INSERT INTO phone (number, grName, name, address, note) VALUES (?, ?, "
                           "?, ?, ?)"_s,
            {number, group, name, address, note}};
}
