#pragma once

#include "data/database.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

// The statements that record a call's result and register numbers, and the number rules
// they rely on. Every value is bound; only CURDATE(), NOW(), callcnt+1 and the joining of
// the client's own rule for the call target's note (joinNote) decides what it becomes.

// The number a result press registers: the digits of the trimmed field, at most 12.
QString resultPressNumber(const QString& et1Text);
// The number "내역등록" registers: the digits of the trimmed field, after a leading "*77"
// those of the rest; cut to the 12 characters that will be stored, so that the duplicate
// check looks for exactly what the insert writes.
QString registerButtonNumber(const QString& et1Text);
// At most n characters, never splitting a character in two.
QString leftCharacters(const QString& s, int n);

// Rows of the agent's call targets with this number.
Statement findTargetStatement(const QString& number, const QString& ucode);
// A new call target registered by the agent: today, recId 0, information cut to 64.
Statement insertTargetStatement(const QString& ucode, const QString& number,
                                const QStringList& infor);

// The call target's note as stored, to join the call's note on (joinNote); NULL, which
// rows written by the server may hold, reads as empty.
Statement storedNoteStatement(int id);
// The result on a call target, with its whole new note (the stored one joined with the
// call's cleaned note).
Statement targetResultStatement(int id, int code, const QString& joinedNote);
// The same, with the reservation's note, day and time ("hh:mm:ss").
Statement reservationResultStatement(int id, int code, const QString& joinedNote,
                                     const QString& cleanedExnote, const QDate& day,
                                     const QTime& time);
// The same, with the prospect's note.
Statement prospectResultStatement(int id, int code, const QString& joinedNote,
                                  const QString& cleanedExnote);
// The call-data record the target came from, only while its number still matches.
Statement callDataResultStatement(int callDataId, const QString& number, int code,
                                  const QString& cleanedNote);
// The agent takes a callback over.
Statement callbackTakeOverStatement(int callbackId, const QString& ucode);
// The callback row itself, to tell a row already the agent's from one that is gone.
Statement callbackRowStatement(int callbackId);

// Record actions of the work lists.
enum class DoneTable { UserData, Ring, Sms, Callback };
Statement doneStatement(DoneTable table, int id);
Statement deleteTargetStatement(int id);
Statement insertPhoneStatement(const QString& number, const QString& group, const QString& name,
                               const QString& address, const QString& note);
