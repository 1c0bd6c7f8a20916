/*
 * Builds the client's commands as JSON text and reads the server's messages into a flat record. A
 * builder brings number and memo texts to the form its command needs, puts the values in their
 * slots and passes them to envelope, which fills up the empty slots and has writeOrdered do the
 * escaping. In the other direction parseIncoming checks a frame and extracts its strings, classify
 * names its kind, and the small functions at the end interpret the slots of login and
 * result-button replies. Nothing is kept between calls.
 */
#include "link/envelope.h"

#include "app/helpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace {

void appendJsonString(QString& out, const QString& s) {
    static constexpr char16_t hex[] = u"0123456789abcdef";
    out += u'"';
    const auto escaped = [&out](char16_t u) {
        out += u"\\u"_s;
        // Four hex digits, highest first: for U+001F the shifts 12, 8, 4 and 0 give 0, 0, 1 and f.
        for (int shift = 12; shift >= 0; shift -= 4)
            out += QChar(hex[(u >> shift) & 0xf]);
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        // A surrogate without its partner has no UTF-8 form: written as it is it would
        // become U+FFFD and the reader would get other text back. JSON's escape keeps it.
        if (c.isSurrogate()) {
            // The length test comes before s.at(i + 1), so a high surrogate at the very end is
            // escaped and nothing past the string is read.
            const bool pairedHigh =
                c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
            if (pairedHigh) {
                out += c;
                // The low half is consumed here; left for the next pass it would look unpaired and
                // be escaped.
                out += s.at(++i);
            } else {
                escaped(u);
            }
            continue;
        }
        switch (u) {
        case u'"':
            out += u"\\\""_s;
            break;
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\b':
            out += u"\\b"_s;
            break;
        case u'\f':
            out += u"\\f"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        default:
            if (u < 0x20) {
                escaped(u);
            } else {
                out += c;
            }
        }
    }
    out += u'"';
}

QString flag(bool on) {
    return on ? u"1"_s : u"0"_s;
}

} // namespace

QByteArray writeOrdered(const QList<std::pair<QString, QString>>& members) {
    QString out;
    out += u'{';
    bool first = true;
    for (const auto& [name, value] : members) {
        if (!first)
            out += u',';
        first = false;
        appendJsonString(out, name);
        out += u':';
        appendJsonString(out, value);
    }
    out += u'}';
    return out.toUtf8();
}

QByteArray envelope(const QString& cmd, const QStringList& v) {
    QList<std::pair<QString, QString>> members;
    members.reserve(9);
    members.append({u"cmd"_s, cmd});
    // A hangup with ucode "u1" becomes cmd "hangup", v1 "u1" and v2 to v8 as empty strings.
    for (int i = 0; i < 8; ++i)
        members.append({u"v"_s + QString::number(i + 1), i < v.size() ? v.at(i) : QString()});
    return writeOrdered(members);
}

QString cleanNote(const QString& note) {
    // The note "50%'s" leaves as "50", U+001F, a blank and "s". The "'" cannot be recovered
    // afterwards, as it looks like any other blank.
    QString s = toCrLf(note);
    s.replace(u'\'', u' ');
    s.replace(u'%', QChar(0x1F));
    return s;
}

QByteArray pcLogin(const QString& myPhone) {
    return envelope(u"pc"_s, {u"login"_s, myPhone});
}

QByteArray pcReqResult() {
    return envelope(u"pc"_s, {u"reqresult"_s});
}

QByteArray callCommand(const QString& ucode, const QString& et1Text, int targetId, bool twoNumber) {
    return envelope(u"call"_s,
                    {ucode, TransNumber(et1Text), QString::number(targetId), flag(twoNumber)});
}

int callTargetId(int selectedPage, int userDataId) {
    // -1 is the "no row" mark of a list's page; it must not reach the server as an id.
    return selectedPage == 0 && userDataId > 0 ? userDataId : 0;
}

QByteArray hangupCommand(const QString& ucode) {
    return envelope(u"hangup"_s, {ucode});
}

QByteArray answerCommand(const QString& ucode) {
    return envelope(u"answer"_s, {ucode});
}

QByteArray rejectCommand(const QString& ucode) {
    return envelope(u"reject"_s, {ucode});
}

QByteArray buttonCommand(const QString& ucode, bool multiLine, int button, const QString& note) {
    // The button number is not checked here, so the caller has to keep it within 1 to 8.
    return envelope(u"button"_s,
                    {ucode, flag(multiLine), QString::number(button), cleanNote(note)});
}

QByteArray reqCallDataCommand(const QString& ucode) {
    return envelope(u"reqcalldata"_s, {ucode});
}

QByteArray textMessageCommand(bool lms, const QString& ucode, const QString& et1Text,
                              const QString& text, bool twoNumber) {
    return envelope(lms ? u"reqlms"_s : u"reqsms"_s,
                    {ucode, TransNumber(et1Text), toCrLf(text), flag(twoNumber)});
}

QByteArray mmsCommand(const QString& ucode, const QString& et1Text, const QString& title,
                      const QString& text, const QString& extName) {
    // Line breaks have to be CR LF before the replacement below, which matches only that pair:
    // "a", LF, "b" becomes "a", CR LF, "b" and then "a", U+0010, "b". A bare LF would stay in the
    // text.
    QString body = Trim(toCrLf(text));
    body.replace(u"\r\n"_s, QString(QChar(0x10)));
    return envelope(u"reqmms"_s, {ucode, Trim(et1Text), title, body, extName});
}

std::optional<Incoming> parseIncoming(const QByteArray& frame) {
    // Tested before parsing, so that an oversized frame costs no parse; one of exactly
    // kMaxIncomingFrame bytes still passes.
    if (frame.size() > kMaxIncomingFrame)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(frame, &error);
    // Both tests are needed: an empty frame is a parse error, while a JSON array parses without
    // one and is stopped by isObject().
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // toString() of a missing member or one of another type is the empty string.
    Incoming m;
    m.cmd = o.value(u"cmd"_s).toString();
    for (int i = 0; i < 8; ++i)
        m.v[i] = o.value(u"v"_s + QString::number(i + 1)).toString();
    m.filename = o.value(u"filename"_s).toString();
    m.ucode = o.value(u"ucode"_s).toString();
    return m;
}

IncomingKind classify(const Incoming& m) {
    // The word "login" has two meanings: as v1 of "pc" it is the reply to pcLogin, as cmd it is
    // the phone's login state. Only the "pc" branch looks at v1.
    if (m.cmd == u"pc") {
        if (m.v[0] == u"login")
            return IncomingKind::LoginReply;
        if (m.v[0] == u"reqresult")
            return IncomingKind::ResultReply;
        return IncomingKind::PcOther;
    }
    static const std::pair<QStringView, IncomingKind> table[] = {
        {u"reqcalldata", IncomingKind::ReqCallData},
        {u"offhook", IncomingKind::OffHook},
        {u"connect", IncomingKind::Connect},
        {u"updateresult", IncomingKind::UpdateResult},
        {u"idle", IncomingKind::Idle},
        {u"hangup", IncomingKind::Hangup},
        {u"login", IncomingKind::PhoneLogin},
        {u"disconnected", IncomingKind::Disconnected},
        {u"ring", IncomingKind::Ring},
        {u"sms", IncomingKind::Sms},
        {u"updateAPP", IncomingKind::UpdateApp},
    };
    for (const auto& [cmd, kind] : table) {
        // The match is exact and case-sensitive, so "updateapp" would end as Unknown.
        if (m.cmd == cmd)
            return kind;
    }
    return IncomingKind::Unknown;
}

bool loginReplyAccepted(const Incoming& m) {
    // v[6] is v7. When the member is missing it reads as empty, and the reply is accepted.
    return m.v[6] != u"1";
}

std::array<bool, 6> multiLineFlags(const QString& v8) {
    std::array<bool, 6> flags{};
    // "101" sets the flags of buttons 1 and 3; characters past the sixth are ignored.
    for (qsizetype k = 0; k < 6 && k < v8.size(); ++k)
        flags[k] = v8.at(k) == u'1';
    return flags;
}

std::array<QString, 8> resultButtonCaptions(const Incoming& m) {
    // v[0] holds the "reqresult" mark, so the captions start at v[1]. The two fixed ones belong to
    // buttons 7 and 8, which enablingRules offers for calls that never connected.
    return {m.v[1], m.v[2], m.v[3], m.v[4], m.v[5], m.v[6], u"결번"_s, u"부재"_s};
}

QStringList resultFilterItems(const std::array<QString, 8>& captions) {
    // This first item shifts the captions by one, so captions[0] stands at index 1, the number
    // buttonCommand sends for that button.
    QStringList items{u"전체"_s};
    for (const QString& c : captions)
        items.append(c);
    return items;
}
