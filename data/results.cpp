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
    if (number.startsWith(QStringLiteral("*77")))
        number.remove(0, 3);
    // Digits only, as a result press registers: a number shown with hyphens (server data)
    // must find the row stored as digits, not become a second, cut-off row beside it.
    return leftCharacters(TransNumber(number), 12);
}

Statement findTargetStatement(const QString& number, const QString& ucode) {
    return {QStringLiteral("SELECT Id FROM userData WHERE number = ? AND ucode = ?"),
            {number, ucode}};
}

Statement insertTargetStatement(const QString& ucode, const QString& number,
                                const QStringList& infor) {
    Statement s{QStringLiteral("INSERT INTO userData (date, recid, ucode, number, infor1, infor2, "
                               "infor3, infor4) VALUES (CURDATE(), 0, ?, ?, ?, ?, ?, ?)"),
                {ucode, leftCharacters(number, 12)}};
    for (int i = 0; i < 4; ++i)
        s.params.emplace_back(leftCharacters(infor.value(i), 64));
    return s;
}

namespace {
// The note is joined by the client (joinNote), which keeps it within its column.
const QString kResultSet =
    QStringLiteral("result = ?, note = ?, lastcall = NOW(), callcnt = callcnt+1");
} // namespace

Statement storedNoteStatement(int id) {
    return {QStringLiteral("SELECT note FROM userdata WHERE Id = ?"), {id}};
}

Statement targetResultStatement(int id, int code, const QString& cleanedNote) {
    return {u"UPDATE userdata SET "_s + kResultSet + u" WHERE Id = ?"_s, {code, cleanedNote, id}};
}

Statement reservationResultStatement(int id, int code, const QString& cleanedNote,
                                     const QString& cleanedExnote, const QDate& day,
                                     const QTime& time) {
    return {u"UPDATE userdata SET "_s + kResultSet +
                u", exnote = ?, rdate = ?, rtime = ? WHERE Id = ?"_s,
            {code, cleanedNote, cleanedExnote, day.toString(QStringLiteral("yyyy-MM-dd")),
             time.toString(QStringLiteral("HH:mm:ss")), id}};
}

Statement prospectResultStatement(int id, int code, const QString& cleanedNote,
                                  const QString& cleanedExnote) {
    return {u"UPDATE userdata SET "_s + kResultSet + u", exnote = ? WHERE Id = ?"_s,
            {code, cleanedNote, cleanedExnote, id}};
}

Statement callDataResultStatement(int callDataId, const QString& number, int code,
                                  const QString& cleanedNote) {
    return {QStringLiteral("UPDATE callData SET result = ?, note = ? WHERE Id = ? AND number = ?"),
            {code, cleanedNote, callDataId, number}};
}

Statement callbackTakeOverStatement(int callbackId, const QString& ucode) {
    return {QStringLiteral("UPDATE callback SET ucode = ? WHERE Id = ?"), {ucode, callbackId}};
}

Statement callbackRowStatement(int callbackId) {
    return {QStringLiteral("SELECT Id FROM callback WHERE Id = ?"), {callbackId}};
}

Statement doneStatement(DoneTable table, int id) {
    QString name;
    switch (table) {
    case DoneTable::UserData:
        name = QStringLiteral("userData");
        break;
    case DoneTable::Ring:
        name = QStringLiteral("ring");
        break;
    case DoneTable::Sms:
        name = QStringLiteral("sms");
        break;
    case DoneTable::Callback:
        name = QStringLiteral("callback");
        break;
    }
    return {u"UPDATE "_s + name + u" SET done = 1 WHERE Id = ?"_s, {id}};
}

Statement deleteTargetStatement(int id) {
    return {QStringLiteral("DELETE FROM userData WHERE Id = ?"), {id}};
}

Statement insertPhoneStatement(const QString& number, const QString& group, const QString& name,
                               const QString& address, const QString& note) {
    return {QStringLiteral("INSERT INTO phone (number, grName, name, address, note) VALUES (?, ?, "
                           "?, ?, ?)"),
            {number, group, name, address, note}};
}
