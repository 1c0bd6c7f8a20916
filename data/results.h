#pragma once

#include "data/database.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

// The statements that record a call's result and register numbers, and the number rules
// they rely on. Every value is bound; only CURDATE(), NOW(), callcnt+1 and the note's
// joining are worked out by the server, on the row as it is when the statement runs.

// What a TEXT column holds, in bytes of the code page the company's columns use (euckr,
// which takes code page 949's characters).
constexpr qsizetype kNoteColumnBytes = 65535;

// The number a result press registers: the digits of the trimmed field, at most 12.
QString resultPressNumber(const QString& et1Text);
// The number "내역등록" registers: the digits of the trimmed field, after a leading "*77"
// those of the rest; cut to the 12 characters that will be stored, so that the duplicate
// check looks for exactly what the insert writes.
QString registerButtonNumber(const QString& et1Text);
// At most n characters, never splitting a character in two.
QString leftCharacters(const QString& s, int n);

// A new call target registered by the agent: today, recId 0, the number cut to 12 and the
// information to 64; only while the agent has no call target with that number, checked
// in the same statement (one row inserted, or none), so that two desks registering the
// number at once do not both add it.
// Rows of the agent's call targets with this number.
Statement findTargetStatement(const QString& number, const QString& ucode);
Statement registerTargetStatement(const QString& ucode, const QString& number,
                                  const QStringList& infor);

// The result on a call target. Its note becomes the stored note, "/", the call's cleaned
// note, joined by the server in the one statement, so that results written at once by
// several desks each keep their note. A NULL stored note, which rows written by the
// server may hold, counts as empty. When the joined note would not fit limitBytes (in
// euckr bytes, as the column measures), the oldest part is dropped, one whole character
// at a time, so the newest notes and the result are always stored instead of the update
// failing for good.
Statement targetResultStatement(int id, int code, const QString& cleanedNote,
                                qsizetype limitBytes = kNoteColumnBytes);
// The same, with the reservation's note, day and time ("hh:mm:ss").
Statement reservationResultStatement(int id, int code, const QString& cleanedNote,
                                     const QString& cleanedExnote, const QDate& day,
                                     const QTime& time, qsizetype limitBytes = kNoteColumnBytes);
// The same, with the prospect's note.
Statement prospectResultStatement(int id, int code, const QString& cleanedNote,
                                  const QString& cleanedExnote,
                                  qsizetype limitBytes = kNoteColumnBytes);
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
