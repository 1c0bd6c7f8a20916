#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

// What travels on the two channels: JSON objects of string members in a fixed order, one
// per text frame. The order is part of what the server reads, and QJsonObject sorts its
// keys, so everything we send goes through writeOrdered; only parsing uses Qt's JSON.

// An object of string members in the given order, compact (no white space), standard JSON
// escaping of '"', '\\' and the characters below U+0020 ("\u001f" for U+001F); "/" and
// everything from U+0020 up, non-ASCII included, written as it is. UTF-8. A surrogate
// without its partner, which UTF-8 cannot hold, is escaped ("\udddd"), so that a reader
// gets the same UTF-16 text back.
QByteArray writeOrdered(const QList<std::pair<QString, QString>>& members);

// The messaging channel's envelope: "cmd", then "v1" to "v8", always all nine; a slot
// that v does not fill is the empty string, slots past the eighth are not sent.
QByteArray envelope(const QString& cmd, const QStringList& v);

// The note as the server and the database receive it: memo line breaks (LF) become CR LF,
// every "'" a blank and then every "%" U+001F. The server keeps "'" and "%" for itself.
QString cleanNote(const QString& note);

// One builder per command the client sends. "ucode" is MyUCode; "et1Text" is the number
// field's text as shown (hyphens and all); memo texts come as the memo gives them (LF line
// breaks) and are brought to CR LF here.

// "pc" / "login": the channel has opened.
QByteArray pcLogin(const QString& myPhone);
// "pc" / "reqresult": ask for the result-button captions.
QByteArray pcReqResult();
// "call": the digits of the number, the call target's id (see callTargetId) and the
// two-number toggle.
QByteArray callCommand(const QString& ucode, const QString& et1Text, int targetId, bool twoNumber);
// v3 of "call": the working record's id when it was taken from the call-target list (0),
// otherwise 0.
int callTargetId(int selectedPage, int userDataId);
QByteArray hangupCommand(const QString& ucode);
QByteArray answerCommand(const QString& ucode);
QByteArray rejectCommand(const QString& ucode);
// "button": result button "button" (1 to 8) with its multi-line flag and the cleaned note.
QByteArray buttonCommand(const QString& ucode, bool multiLine, int button, const QString& note);
QByteArray reqCallDataCommand(const QString& ucode);
// "reqsms", or "reqlms" when lms (the caller measures the text): the digits of the number,
// the text in full (CR LF line breaks, nothing trimmed) and the two-number toggle.
QByteArray textMessageCommand(bool lms, const QString& ucode, const QString& et1Text,
                              const QString& text, bool twoNumber);
// "reqmms": the number field trimmed but with its hyphens, the title, the text trimmed with
// each line break as U+0010, and the picture file-name pattern.
QByteArray mmsCommand(const QString& ucode, const QString& et1Text, const QString& title,
                      const QString& text, const QString& extName);

// A message from the server as read. Members that are missing or not strings read as empty;
// values are compared as exact text.
struct Incoming {
    QString cmd;
    std::array<QString, 8> v; // v[0] is "v1"
    QString filename;         // "updateAPP" only
    QString ucode;            // "updateAPP" only
};

// No server message comes near this; a larger frame is dropped unread, so a faulty or
// hostile peer cannot make the desk parse megabytes on its one thread.
constexpr qsizetype kMaxIncomingFrame = 1024 * 1024;

// nullopt for a frame that is too large, not JSON, or not a JSON object.
std::optional<Incoming> parseIncoming(const QByteArray& frame);

enum class IncomingKind {
    LoginReply,  // "pc" / "login"
    ResultReply, // "pc" / "reqresult"
    PcOther,     // "pc" with any other v1: nothing to do
    ReqCallData, // call data handed out by the server
    OffHook,     // phone events ...
    Connect,
    UpdateResult, // the call history changed
    Idle,
    Hangup,       // nothing to do: a call ends with "idle"
    PhoneLogin,   // "login": the phone's login state in v2
    Disconnected, // the phone has gone
    Ring,         // incoming call from v2
    Sms,          // a text message has been received
    UpdateApp,    // a program update follows as a binary frame
    Unknown,      // nothing to do
};

IncomingKind classify(const Incoming& m);

// A login reply with v7 "1" is ignored altogether; anything else in v7 is accepted.
bool loginReplyAccepted(const Incoming& m);

// Multi-line flags of result buttons 1 to 6: the K-th character of v8 is "1". A shorter v8
// leaves the rest false.
std::array<bool, 6> multiLineFlags(const QString& v8);

// Captions of bn1 to bn8 from a result-button reply: v2 to v7, then the two fixed ones.
std::array<QString, 8> resultButtonCaptions(const Incoming& m);

// Items of both result filters: "전체", then the eight captions, empty ones included, so
// that item K names result code K.
QStringList resultFilterItems(const std::array<QString, 8>& captions);
