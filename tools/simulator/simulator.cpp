/*
 * Plays a server with two WebSocket channels and one phone per agent on top of a database. start()
 * opens the database before the listeners. Frames pass through onText(), which checks their form
 * and hands them to the handler of their channel; console lines enter through command(). Both
 * drive the same Agent records: a phone leaves Idle by dialling or ringing, may reach Talking, and
 * returns to Idle only through endCall(), which writes the call log. m_clients ties each socket to
 * the agent logged in on it, and toAgent() uses it to report what the phone does.
 */
#include "simulator.h"

#include "app/helpers.h"
#include "files/update.h"
#include "simlog.h"
#include "wav.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Past the largest frame that is still read (and dropped by parseIncoming), a peer is
// cut off by the socket itself rather than buffered without end.
constexpr qint64 kMaxFrameRead = 4 * kMaxIncomingFrame;

// The log line of a pushed update. The server passes on what the publisher signed (orbsign)
// and signs nothing itself; a file without a signature block is still sent, since a client
// must be seen refusing it, but the log says so.
QString updateLabel(const QString& file, const QByteArray& data) {
    return u"update "_s + file +
           (update::hasBlock(data) ? QString() : u" (unsigned: clients refuse it)"_s);
}

// Only ASCII digits count and at least one is needed, so an empty slot and "010-1234" both fail.
bool isDigits(const QString& s) {
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    return digits.match(s).hasMatch();
}

bool isFlag(const QString& s) {
    return s == u"0" || s == u"1";
}

// Slots vN and after are all empty, as the client leaves every slot a command does not use.
bool emptyFrom(const Incoming& m, int n) {
    for (int i = n - 1; i < 8; ++i) {
        if (!m.v[i].isEmpty())
            return false;
    }
    return true;
}

QStringList slotValues(const Incoming& m) {
    return QStringList(m.v.begin(), m.v.end());
}

// A name that stays inside the folder it is looked up in.
bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name.size() > 255 || name.startsWith(u'.'))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20)
            return false;
    }
    return true;
}

// The pattern fixes the width and the parse checks the calendar: "2024-2-3" fails the first,
// "2024-02-30" the second. onFile() uses the text as a folder name, so it has to match the form
// recordCall() writes.
bool isDate(const QString& s) {
    static const QRegularExpression form(u"^[0-9]{4}-[0-9]{2}-[0-9]{2}$"_s);
    return form.match(s).hasMatch() && QDate::fromString(s, u"yyyy-MM-dd"_s).isValid();
}

// The program stamp of the version check: local time on the two-second grid of a
// file-system date stamp.
bool isProgramStamp(const QString& s) {
    static const QRegularExpression form(
        u"^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$"_s);
    if (!form.match(s).hasMatch())
        return false;
    // The pattern alone would accept a 13th month; the parse turns that down. A time ending in :31
    // is refused for its odd second, one ending in :30 passes.
    const QDateTime t = QDateTime::fromString(s, u"yyyy-MM-dd HH:mm:ss"_s);
    return t.isValid() && t.time().second() % 2 == 0;
}

// Message texts are cut at 120 characters here, well below the log's own limit, so that several of
// them fit on one line.
QString callNote(const QString& text) {
    return simlog::oneLine(text, 120);
}

} // namespace

// The servers take their mode from m_config because the parameter has been moved from by then;
// m_config must therefore be declared before them in the class. Nothing listens yet: that waits
// for start().
Simulator::Simulator(SimConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_messaging(u"orbsim messaging"_s, m_config.tlsCertFile.isEmpty()
                                             ? QWebSocketServer::NonSecureMode
                                             : QWebSocketServer::SecureMode)
    , m_file(u"orbsim file"_s, m_config.tlsCertFile.isEmpty() ? QWebSocketServer::NonSecureMode
                                                              : QWebSocketServer::SecureMode) {
    for (const QString& ucode : m_config.ucodes()) {
        // This is the only place where agents are added. A connection's user code comes from the
        // same configuration, so later at() calls with it find their entry.
        Agent& a = m_agents[ucode];
        a.ucode = ucode;
        a.timer = new QTimer(this);
        a.timer->setSingleShot(true);
        // The slot keeps the user code and looks the agent up when it fires. An exception must not
        // leave a slot and pass through Qt's event loop, so it ends in the log here.
        connect(a.timer, &QTimer::timeout, this, [this, ucode] {
            try {
                phoneTimer(m_agents.at(ucode));
            } catch (const std::exception& e) {
                simlog::note(u"phone of %1: %2"_s.arg(ucode, QString::fromUtf8(e.what())));
            }
        });
    }
    acceptConnections(&m_messaging, Channel::Messaging);
    acceptConnections(&m_file, Channel::File);
}

Simulator::~Simulator() {
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        // abort() can emit disconnected at once, and that handler removes the entry from
        // m_clients. Cutting the connections to this object first keeps the map unchanged during
        // the loop.
        it.key()->disconnect(this);
        it.key()->abort();
    }
    m_messaging.close();
    m_file.close();
}

bool Simulator::start(QString* error) {
    try {
        // The database comes first, so no client can connect before there is something to answer
        // it from.
        m_db.connect(m_config.database);
    } catch (const DbError& e) {
        // The server's text can name the account, never the password.
        *error = u"cannot connect to the company database at %1:%2 (%3)"_s.arg(
            m_config.database.host, QString::number(m_config.database.port), e.serverMessage());
        return false;
    }
    if (!m_config.tlsCertFile.isEmpty()) {
        QFile certFile(m_config.tlsCertFile);
        QFile keyFile(m_config.tlsKeyFile);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = u"cannot read the TLS certificate %1 or key %2"_s.arg(m_config.tlsCertFile,
                                                                           m_config.tlsKeyFile);
            return false;
        }
        // The file may hold the chain after the server's own certificate.
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll());
        const QByteArray keyPem = keyFile.readAll();
        // QSslKey has to be told the algorithm, so the PEM text is tried as RSA and then as EC.
        // The key counts as unreadable only if both attempts give a null key.
        const QSslKey key(keyPem, QSsl::Rsa);
        const QSslKey ecKey = key.isNull() ? QSslKey(keyPem, QSsl::Ec) : QSslKey();
        if (chain.isEmpty() || (key.isNull() && ecKey.isNull())) {
            *error = u"no PEM certificate in %1 or no RSA/EC key in %2"_s.arg(m_config.tlsCertFile,
                                                                              m_config.tlsKeyFile);
            return false;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key.isNull() ? ecKey : key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificate
        // The TLS settings are in place before listen() is called below, so the first connection
        // already gets the certificate.
        m_messaging.setSslConfiguration(tls);
        m_file.setSslConfiguration(tls);
        connect(&m_messaging, &QWebSocketServer::peerVerifyError, this,
                [](const QSslError& e) { simlog::note(u"TLS: "_s + e.errorString()); });
        connect(&m_messaging, &QWebSocketServer::sslErrors, this,
                [](const QList<QSslError>& errors) {
                    for (const QSslError& e : errors)
                        simlog::note(u"TLS: "_s + e.errorString());
                });
    }
    const QHostAddress host(m_config.listenHost);
    // On failure the caller gets the address and the reason in *error. Success is logged only once
    // both channels listen, so that log line tells a driving test that clients may connect.
    if (!m_messaging.listen(host, m_config.messagingPort)) {
        *error = u"cannot listen on %1:%2: %3"_s.arg(m_config.listenHost)
                     .arg(m_config.messagingPort)
                     .arg(m_messaging.errorString());
        return false;
    }
    if (!m_file.listen(host, m_config.filePort)) {
        *error = u"cannot listen on %1:%2: %3"_s.arg(m_config.listenHost)
                     .arg(m_config.filePort)
                     .arg(m_file.errorString());
        return false;
    }
    simlog::note(u"listening on %1: messaging channel %2, file channel %3; recordings in %4"_s
                     .arg(m_config.listenHost)
                     .arg(m_config.messagingPort)
                     .arg(m_config.filePort)
                     .arg(m_config.recordingsFolder));
    if (!m_config.tlsCertFile.isEmpty())
        simlog::note(u"both channels serve wss:// with %1"_s.arg(m_config.tlsCertFile));
    return true;
}

// ---------------------------------------------------------------------------------------
// Connections

void Simulator::acceptConnections(QWebSocketServer* server, Channel channel) {
    connect(server, &QWebSocketServer::newConnection, this, [this, server, channel] {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // gives null.
        while (QWebSocket* s = server->nextPendingConnection()) {
            // The socket would otherwise belong to the server object; as a child of the Simulator
            // it lives until its disconnected handler or the Simulator deletes it.
            s->setParent(this);
            s->setMaxAllowedIncomingMessageSize(quint64(kMaxFrameRead));
            Client c;
            c.channel = channel;
            // Both channels draw from one counter, so a number occurs only once in the log: after
            // "m4" the next file connection is "f5".
            c.id = (channel == Channel::Messaging ? u"m"_s : u"f"_s) +
                   QString::number(m_nextConnection++);
            const QUrl url = s->requestUrl();
            simlog::note(u"%1 connected from %2:%3 to %4"_s.arg(c.id, s->peerAddress().toString())
                             .arg(s->peerPort())
                             .arg(url.toString()));
            // Connected before the refusal below, so refused sockets are also logged, removed and
            // deleted. deleteLater() is needed because the socket is still emitting its own signal
            // here.
            connect(s, &QWebSocket::disconnected, this, [this, s] {
                simlog::note(u"%1 closed"_s.arg(m_clients.value(s).id));
                m_clients.remove(s);
                s->deleteLater();
            });
            // The client opens "/" with no query; anything else is not our client.
            if (url.path() != u"/" || url.hasQuery()) {
                simlog::note(u"%1 refused: resource %2 is not \"/\""_s.arg(c.id, url.toString()));
                // A refused socket is entered all the same, so that the closing line can show its
                // id. It gets no message handler, so whatever it still sends is not acted on.
                m_clients.insert(s, c);
                s->close(QWebSocketProtocol::CloseCodePolicyViolated);
                continue;
            }
            m_clients.insert(s, c);
            connect(s, &QWebSocket::textMessageReceived, this,
                    [this, s](const QString& text) { onText(s, text); });
            connect(s, &QWebSocket::binaryMessageReceived, this, [this, s](const QByteArray& b) {
                simlog::note(u"%1 ignored a binary frame of %2 bytes: the client sends none"_s
                                 .arg(m_clients.value(s).id)
                                 .arg(b.size()));
            });
        }
    });
}

void Simulator::onText(QWebSocket* socket, const QString& text) {
    if (!m_clients.contains(socket))
        return;
    // A reference, not a copy: a login handled further down stores the user code in this very
    // entry.
    Client& client = m_clients[socket];
    const QByteArray utf8 = text.toUtf8();
    simlog::received(client.id, utf8);
    const std::optional<Incoming> m = parseIncoming(utf8);
    if (!m) {
        simlog::note(client.id + u" ignored: not a JSON object (or too large)"_s);
        return;
    }
    try {
        if (client.channel == Channel::Messaging) {
            // The client writes exactly this form: all nine members as strings, in order,
            // compact. Re-encoding what was read and comparing catches any departure.
            if (envelope(m->cmd, slotValues(*m)) != utf8) {
                simlog::note(client.id +
                             u" ignored: not the envelope the client writes (cmd, v1 to v8, "
                             u"strings only, in this order, compact)"_s);
                return;
            }
            onMessaging(socket, client, *m);
        } else {
            // The same comparison by encoding again as on the messaging channel, with the three
            // members of this channel in their fixed order.
            if (writeOrdered(
                    {{u"filename"_s, m->filename}, {u"ucode"_s, m->ucode}, {u"cmd"_s, m->cmd}}) !=
                utf8) {
                simlog::note(client.id +
                             u" ignored: not the file channel's message (filename, ucode, cmd, "
                             u"strings only, in this order, compact)"_s);
                return;
            }
            onFile(socket, client, *m);
        }
    } catch (const DbError& e) {
        // A failed statement costs only the request that caused it: the connection stays open and
        // the client gets no error reply. The text is filled in last, in one call, so "%" signs in
        // the statement are left alone.
        simlog::note(u"%1: database error %2 (%3) in: %4"_s.arg(client.id).arg(e.code()).arg(
            e.serverMessage(), e.statement()));
    } catch (const std::exception& e) {
        simlog::note(u"%1: %2"_s.arg(client.id, QString::fromUtf8(e.what())));
    }
}

void Simulator::send(QWebSocket* socket, const QByteArray& text) {
    simlog::sent(m_clients.value(socket).id, text);
    socket->sendTextMessage(QString::fromUtf8(text));
}

void Simulator::sendBinary(QWebSocket* socket, const QByteArray& data, const QString& what) {
    simlog::sentBinary(m_clients.value(socket).id, data.size(), what);
    socket->sendBinaryMessage(data);
}

// An agent may be logged in on several messaging connections, and each of them gets the message.
// The result is false when there is none, which the console reports as "no client to tell".
bool Simulator::toAgent(const QString& ucode, const QByteArray& text) {
    bool any = false;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it->channel == Channel::Messaging && it->ucode == ucode) {
            send(it.key(), text);
            any = true;
        }
    }
    return any;
}

// ---------------------------------------------------------------------------------------
// Messaging channel

void Simulator::onMessaging(QWebSocket* socket, Client& client, const Incoming& m) {
    const auto ignore = [&](const QString& why) {
        simlog::note(client.id + u" ignored \""_s + m.cmd + u"\": "_s + why);
    };
    // "pc" is handled before the login test below because it carries the login itself.
    if (m.cmd == u"pc") {
        onPc(socket, client, m);
        return;
    }
    static const QStringList known{u"call"_s,   u"hangup"_s, u"answer"_s,
                                   u"reject"_s, u"button"_s, u"reqcalldata"_s,
                                   u"reqsms"_s, u"reqlms"_s, u"reqmms"_s};
    if (!known.contains(m.cmd)) {
        ignore(u"no such command"_s);
        return;
    }
    if (client.ucode.isEmpty()) {
        ignore(u"this connection has not logged in"_s);
        return;
    }
    // The user code in the message must be the one this connection logged in with, so a client
    // cannot act on another agent's phone.
    if (m.v[0] != client.ucode) {
        ignore(u"v1 must be the agent's user code %1"_s.arg(client.ucode));
        return;
    }
    Agent& a = m_agents.at(client.ucode);

    if (m.cmd == u"call") {
        // At most nine digits fit an int, and leading zeros are refused: "0" and "42" pass, "042"
        // does not.
        static const QRegularExpression id(u"^(0|[1-9][0-9]{0,8})$"_s);
        if (!isDigits(m.v[1]))
            return ignore(u"v2 must be the number's digits"_s);
        if (!id.match(m.v[2]).hasMatch())
            return ignore(u"v3 must be a call-target id (decimal, 0 for none)"_s);
        if (!isFlag(m.v[3]) || !emptyFrom(m, 5))
            return ignore(u"v4 must be \"0\" or \"1\" and v5 to v8 empty"_s);
        // The form of the message is tested before the state of the phone, so a malformed call is
        // reported as malformed even when the phone is busy.
        if (!a.phoneLoggedIn)
            return ignore(u"the phone of %1 is not logged in"_s.arg(a.ucode));
        if (a.state != PhoneState::Idle)
            return ignore(u"the phone is %1"_s.arg(stateName(a.state)));
        dial(a, m.v[1], m.v[2].toInt());
        return;
    }
    if (m.cmd == u"button") {
        static const QRegularExpression button(u"^[1-8]$"_s);
        if (!isFlag(m.v[1]) || !button.match(m.v[2]).hasMatch() || !emptyFrom(m, 5))
            return ignore(u"v2 must be \"0\" or \"1\", v3 \"1\" to \"8\", v5 to v8 empty"_s);
        // A second press during the same call replaces the first, so the last one is what
        // endCall() stores. In any other state, ringing included, the result goes to the agent's
        // latest row in the call log.
        if (a.state == PhoneState::Dialling || a.state == PhoneState::Talking) {
            // The call is logged when it ends: the result goes on its row then, never on
            // an earlier call of the agent's, which may be another customer's.
            a.pendingResult = std::make_pair(m.v[2].toInt(), m.v[3]);
            simlog::note(u"%1 result %2 kept for the call in progress"_s.arg(a.ucode, m.v[2]));
            return;
        }
        storeResult(a.ucode, m.v[2].toInt(), m.v[3]);
        return;
    }
    if (m.cmd == u"reqsms" || m.cmd == u"reqlms") {
        if (!isDigits(m.v[1]) || !isFlag(m.v[3]) || !emptyFrom(m, 5))
            return ignore(u"v2 must be digits, v4 \"0\" or \"1\", v5 to v8 empty"_s);
        // Nothing is sent or stored for a text message; the log line is its whole effect, and the
        // client gets no answer.
        simlog::note(
            u"%1 phone of %2 sends %3 to %4 (%5 characters%6): %7"_s
                .arg(client.id, a.ucode, m.cmd == u"reqsms" ? u"an SMS"_s : u"an LMS"_s, m.v[1])
                .arg(m.v[2].size())
                .arg(m.v[3] == u"1" ? u", second number"_s : QString())
                .arg(callNote(m.v[2])));
        return;
    }
    if (m.cmd == u"reqmms") {
        if (m.v[1].isEmpty() || !emptyFrom(m, 6))
            return ignore(u"v2 must hold the number and v6 to v8 be empty"_s);
        simlog::note(u"%1 phone of %2 sends an MMS to %3, title \"%4\", pictures \"%5\": %6"_s.arg(
            client.id, a.ucode, m.v[1], callNote(m.v[2]), callNote(m.v[4]), callNote(m.v[3])));
        return;
    }

    // hangup, answer, reject, reqcalldata carry nothing but the user code.
    if (!emptyFrom(m, 2))
        return ignore(u"v2 to v8 must be empty"_s);
    if (m.cmd == u"reqcalldata") {
        // The answer is the user code followed by five values, the number and four fields, all
        // five empty when no row could be handed out.
        QStringList v{a.ucode};
        v += handOutCallData(a.ucode);
        send(socket, envelope(u"reqcalldata"_s, v));
        return;
    }
    if (m.cmd == u"hangup") {
        switch (a.state) {
        case PhoneState::Idle:
            return ignore(u"the phone is idle"_s);
        case PhoneState::Ringing: // hanging up on a ringing phone turns the caller away
            endCall(a, std::nullopt, true);
            return;
        case PhoneState::Dialling:
            // A call that was never connected is logged with 0 seconds and no recording.
            endCall(a, 0, true);
            return;
        case PhoneState::Talking:
            // The seconds are worked out before endCall() changes the state, since talkSoFar()
            // gives 0 for a phone that is not talking.
            endCall(a, talkSoFar(a), true);
            return;
        }
        return;
    }
    if (a.state != PhoneState::Ringing)
        return ignore(u"the phone is %1, not ringing"_s.arg(stateName(a.state)));
    if (m.cmd == u"answer")
        connectCall(a);
    else
        endCall(a, std::nullopt, true);
}

void Simulator::onPc(QWebSocket* socket, Client& client, const Incoming& m) {
    const auto ignore = [&](const QString& why) {
        simlog::note(client.id + u" ignored \"pc\" / \""_s + m.v[0] + u"\": "_s + why);
    };
    if (m.v[0] == u"login") {
        if (m.v[1].isEmpty() || !emptyFrom(m, 3))
            return ignore(u"v2 must hold the mobile number and v3 to v8 be empty"_s);
        const QString ucode = m_config.ucodeForMobile(m.v[1]);
        if (ucode.isEmpty()) {
            // A failed login also ends an earlier one on this connection, which from then on gets
            // no phone events and may send no commands.
            client.ucode.clear();
            simlog::note(u"%1 mobile number %2 belongs to no agent"_s.arg(client.id, m.v[1]));
            send(socket, envelope(u"pc"_s, {u"login"_s, {}, {}, {}, {}, {}, u"1"_s, u"0"_s}));
            return;
        }
        client.ucode = ucode;
        const Agent& a = m_agents.at(ucode);
        // v7 tells whether the login failed, "0" for success and "1" for an unknown number, and v8
        // whether the phone is logged in. The name may be empty without making the login fail.
        send(socket, envelope(u"pc"_s, {u"login"_s,
                                        ucode,
                                        agentName(ucode),
                                        {},
                                        {},
                                        {},
                                        u"0"_s,
                                        a.phoneLoggedIn ? u"1"_s : u"0"_s}));
        return;
    }
    if (m.v[0] == u"reqresult") {
        if (!emptyFrom(m, 2))
            return ignore(u"v2 to v8 must be empty"_s);
        if (client.ucode.isEmpty())
            return ignore(u"this connection has not logged in"_s);
        // The list has eight slots: the operation, six button texts and the flags. An item's Id is
        // its index, so Id 3 lands in v[3], which is v4. The range in the query keeps the first
        // and last slots from being overwritten, and missing rows leave their slot empty.
        QStringList v{u"reqresult"_s, {}, {}, {}, {}, {}, {}, m_config.resultFlags};
        const ResultSet r =
            m_db.query({u"SELECT `Id`, `item` FROM result WHERE `Id` BETWEEN 1 AND 6"_s, {}});
        for (int row = 0; row < r.rowCount(); ++row)
            v[int(r.integer(row, 0))] = r.text(row, 1);
        send(socket, envelope(u"pc"_s, v));
        return;
    }
    ignore(u"no such operation"_s);
}

// ---------------------------------------------------------------------------------------
// File channel

void Simulator::onFile(QWebSocket* socket, const Client& client, const Incoming& m) {
    const auto ignore = [&](const QString& why) {
        simlog::note(client.id + u" ignored \""_s + m.cmd + u"\": "_s + why);
    };
    // On this channel "ucode" carries no user code: here it is the stamp of the client's program,
    // for a recording it is the date of the call.
    if (m.cmd == u"updateAPP") {
        if (!isPlainFileName(m.filename) || m.filename != m.filename.toLower())
            return ignore(u"filename must be the program's file name in lower case"_s);
        if (!isProgramStamp(m.ucode))
            return ignore(
                u"ucode must be a file stamp \"yyyy-mm-dd HH:nn:ss\" with even seconds"_s);
        if (m_config.updateFile.isEmpty()) {
            simlog::note(client.id + u" no update is configured: nothing is offered"_s);
            return;
        }
        // Both stamps have the same fixed width, so comparing text compares times. An equal stamp
        // counts as current; without a configured version this test is skipped.
        if (!m_config.updateVersion.isEmpty() && m.ucode >= m_config.updateVersion) {
            simlog::note(u"%1 %2 of %3 is current"_s.arg(client.id, m.filename, m.ucode));
            return;
        }
        QFile f(m_config.updateFile);
        if (!f.open(QIODevice::ReadOnly)) {
            simlog::note(u"%1 update file %2 cannot be read: %3"_s.arg(
                client.id, m_config.updateFile, f.errorString()));
            return;
        }
        const QByteArray data = f.readAll();
        // The text frame announces the file and the binary frame with its bytes follows directly.
        // The name returned is the one the client asked for, whatever the configured file is
        // called.
        send(socket, writeOrdered({{u"filename"_s, m.filename},
                                   {u"ucode"_s, u"updateAPP"_s},
                                   {u"cmd"_s, u"updateAPP"_s}}));
        sendBinary(socket, data, updateLabel(m_config.updateFile, data));
        return;
    }
    if (m.cmd == u"recordfile") {
        if (!isPlainFileName(m.filename))
            return ignore(u"filename must be a recording's file name"_s);
        if (!isDate(m.ucode))
            return ignore(u"ucode must be the call's date as yyyy-mm-dd"_s);
        // This is the layout recordCall() writes: a folder for the date, then the name stored in
        // the call log, as in 2024-05-01/20240501_102030_01012345678.wav.
        const QString path = QDir(m_config.recordingsFolder).filePath(m.ucode + u'/' + m.filename);
        QFile f(path);
        if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
            // The client waits for nothing: a recording the server lacks just never comes.
            simlog::note(u"%1 has no recording %2: nothing is sent"_s.arg(client.id, path));
            return;
        }
        const QByteArray data = f.readAll();
        send(socket, writeOrdered({{u"filename"_s, m.filename},
                                   {u"ucode"_s, m.ucode},
                                   {u"cmd"_s, u"recordfile"_s}}));
        sendBinary(socket, data, path);
        return;
    }
    ignore(u"no such request"_s);
}

// ---------------------------------------------------------------------------------------
// The phone

void Simulator::dial(Agent& a, const QString& number, int recId) {
    a.state = PhoneState::Dialling;
    a.number = number;
    a.recId = recId;
    a.start = QDateTime::currentDateTime();
    // A fixed rule instead of chance, so that tests and demos know what a number does.
    a.willAnswer = !number.endsWith(u'0');
    toAgent(a.ucode, envelope(u"offhook"_s, {a.ucode}));
    // An unanswered number rings twice as long before the phone gives up: with ring_ms=2000, a
    // number ending in 5 connects after 2 s and one ending in 0 ends after 4 s.
    a.timer->start(a.willAnswer ? m_config.ringMs : 2 * m_config.ringMs);
}

// One timer serves both the wait for an answer and the length of the talk, so the state decides
// what its end means. An incoming ring has no time limit: it lasts until someone answers, rejects
// or hangs up, or the phone leaves.
void Simulator::phoneTimer(Agent& a) {
    switch (a.state) {
    case PhoneState::Dialling:
        if (a.willAnswer)
            connectCall(a);
        else
            endCall(a, 0, true);
        return;
    case PhoneState::Talking:
        // The far end hangs up after exactly the configured talk.
        endCall(a, m_config.talkMs / 1000, true);
        return;
    case PhoneState::Idle:
    case PhoneState::Ringing:
        return;
    }
}

// Shared by a dialled number that answers and an incoming ring that is picked up. Starting the
// timer again replaces its former interval; with talk_ms=0 it stays off and the call lasts until
// someone hangs up or the phone leaves.
void Simulator::connectCall(Agent& a) {
    a.state = PhoneState::Talking;
    a.talk.start();
    toAgent(a.ucode, envelope(u"connect"_s, {a.ucode}));
    if (m_config.talkMs > 0)
        a.timer->start(m_config.talkMs);
    else
        a.timer->stop();
}

void Simulator::endCall(Agent& a, std::optional<int> talkSeconds, bool notify) {
    // Stopped first, so a timer set for this call cannot fire into the next one.
    a.timer->stop();
    const PhoneState was = a.state;
    // The phone is idle before the database is touched, so a failed write cannot leave it stuck in
    // a call. An already idle phone returns without a row or a message, which lets "logout" call
    // this in any state.
    a.state = PhoneState::Idle;
    if (was == PhoneState::Idle)
        return;
    // Taking the result out here empties the slot on every path, even when the row cannot be
    // written, so it never reaches a later call.
    const std::optional<std::pair<int, QString>> pending = std::exchange(a.pendingResult, {});
    // A ring that was turned away leaves only its ring row.
    if (was != PhoneState::Ringing) {
        // Talk time and a recording exist only for a call that was connected. A missing value
        // counts as 0 seconds.
        const int seconds = was == PhoneState::Talking ? talkSeconds.value_or(0) : 0;
        const QString recfile = was == PhoneState::Talking ? recordCall(a, seconds) : QString();
        try {
            m_db.exec(
                {u"INSERT INTO called (`date`, `time`, `ucode`, `number`, `recId`, "
                 u"`calltime`, `recfile`, `result`, `note`) "
                 u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                 {a.start.date().toString(u"yyyy-MM-dd"_s), a.start.time().toString(u"HH:mm:ss"_s),
                  a.ucode, a.number, a.recId, seconds, recfile,
                  pending ? SqlValue(qint64(pending->first)) : SqlValue(),
                  pending ? SqlValue(pending->second) : SqlValue()}});
            simlog::note(u"%1 call with %2 ended after %3 s of talk: called row %4%5"_s
                             .arg(a.ucode, a.number)
                             .arg(seconds)
                             .arg(m_db.lastInsertId())
                             .arg(recfile.isEmpty() ? QString() : u", recording "_s + recfile));
            // The result went in with the row itself, so no later update is needed. The client is
            // told of it before the "idle" that ends the call.
            if (pending) {
                simlog::note(u"%1 result %2 stored on called row %3"_s.arg(a.ucode)
                                 .arg(pending->first)
                                 .arg(m_db.lastInsertId()));
                toAgent(a.ucode, envelope(u"updateresult"_s, {a.ucode}));
            }
        } catch (const DbError& e) {
            // Caught here rather than by the caller, so that "idle" still goes out and the client
            // does not go on showing a call that is over.
            simlog::note(u"%1 call with %2: the call log could not be written: %3"_s.arg(
                a.ucode, a.number, e.serverMessage()));
        }
    }
    if (notify)
        toAgent(a.ucode, envelope(u"idle"_s, {a.ucode}));
}

// Returns the bare file name for the call log, or an empty string if the file could not be made;
// the call is then logged without a recording. The folder is not part of the result because the
// call's date gives it.
QString Simulator::recordCall(const Agent& a, int talkSeconds) {
    const QString day = a.start.date().toString(u"yyyy-MM-dd"_s);
    const QString name =
        a.start.toString(u"yyyyMMdd_HHmmss"_s) + u'_' + TransNumber(a.number) + u".wav"_s;
    const QDir folder(m_config.recordingsFolder);
    if (!folder.mkpath(day)) {
        simlog::note(u"cannot create the recordings folder %1"_s.arg(folder.filePath(day)));
        return {};
    }
    // QSaveFile puts the file in place only on commit(), so a client asking for it never gets a
    // half-written one.
    QSaveFile f(folder.filePath(day + u'/' + name));
    // The tone's length is held between 1 and 5 whatever the talk was: 0 seconds gives 1 and 8
    // gives 5, while the call log keeps the real figure.
    if (!f.open(QIODevice::WriteOnly) || f.write(wav::tone(std::clamp(talkSeconds, 1, 5))) < 0 ||
        !f.commit()) {
        simlog::note(u"cannot write the recording %1: %2"_s.arg(f.fileName(), f.errorString()));
        return {};
    }
    return name;
}

// ---------------------------------------------------------------------------------------
// Company database

QString Simulator::agentName(const QString& ucode) {
    const ResultSet r =
        m_db.query({u"SELECT `name` FROM `user` WHERE `ucode` = ? LIMIT 1"_s, {ucode}});
    if (r.rowCount() == 0) {
        simlog::note(u"agent %1 has no row in table user: the name is empty"_s.arg(ucode));
        return {};
    }
    return r.text(0, 0);
}

void Simulator::storeResult(const QString& ucode, int result, const QString& note) {
    // The highest Id is the agent's latest call, incoming or outgoing. An earlier result on that
    // row is overwritten.
    const ResultSet last = m_db.query(
        {u"SELECT `Id` FROM called WHERE `ucode` = ? ORDER BY `Id` DESC LIMIT 1"_s, {ucode}});
    if (last.rowCount() == 0) {
        simlog::note(
            u"%1 has no call in the call log: result %2 is not stored"_s.arg(ucode).arg(result));
        // With no row to carry the result the client gets no "updateresult", since nothing has
        // changed.
        return;
    }
    const qint64 id = last.integer(0, 0);
    m_db.exec({u"UPDATE called SET `result` = ?, `note` = ? WHERE `Id` = ?"_s, {result, note, id}});
    simlog::note(u"%1 result %2 stored on called row %3"_s.arg(ucode).arg(result).arg(id));
    toAgent(ucode, envelope(u"updateresult"_s, {ucode}));
}

QStringList Simulator::handOutCallData(const QString& ucode) {
    // Taking the row is conditional on it still being free, so two agents asking at once
    // never get the same row.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The lowest free Id goes first, so rows are handed out in the order in which they were
        // added.
        const ResultSet r = m_db.query(
            {u"SELECT `Id`, `number`, `infor1`, `infor2`, `infor3`, `infor4` FROM callData "
             u"WHERE `handed` = 0 ORDER BY `Id` LIMIT 1"_s,
             {}});
        if (r.rowCount() == 0) {
            simlog::note(u"no call data left for %1"_s.arg(ucode));
            return {{}, {}, {}, {}, {}};
        }
        const qint64 id = r.integer(0, 0);
        // The count of changed rows decides who has the row. If another connection took Id 7 after
        // the query above, this update changes 0 rows and the next attempt looks for a new free
        // one; five lost attempts give up.
        if (m_db.exec({u"UPDATE callData SET `handed` = 1, `ucode` = ? "
                       u"WHERE `Id` = ? AND `handed` = 0"_s,
                       {ucode, id}}) != 1)
            continue;
        // Column 0 is the Id, so the number is column 1 and the four fields are columns 2 to 5.
        // The same five values go into the agent's userData row and back to the client.
        const QStringList v{r.text(0, 1), r.text(0, 2), r.text(0, 3), r.text(0, 4), r.text(0, 5)};
        m_db.exec({u"INSERT INTO userData (`date`, `recId`, `ucode`, `number`, `infor1`, "
                   u"`infor2`, `infor3`, `infor4`, `done`, `callcnt`, `note`) "
                   u"VALUES (CURDATE(), ?, ?, ?, ?, ?, ?, ?, 0, 0, '')"_s,
                   {id, ucode, v[0], v[1], v[2], v[3], v[4]}});
        simlog::note(u"call data %1 handed to %2 as call target %3"_s.arg(id).arg(ucode).arg(
            m_db.lastInsertId()));
        return v;
    }
    simlog::note(u"call data for %1: every free row was taken meanwhile"_s.arg(ucode));
    return {{}, {}, {}, {}, {}};
}

// ---------------------------------------------------------------------------------------
// Console

QString Simulator::commandHelp() {
    return u"Console commands (standard input, one a line; each answers \"ok ...\" or "
           u"\"error: ...\"):\n"
           u"  ring <number> [ucode]       an incoming call: a ring row, \"ring\" to the client\n"
           u"  answer [ucode]              the agent answers the ringing phone on the phone "
           u"itself\n"
           u"  hangup [ucode]              the other party hangs up (a caller gives up "
           u"ringing)\n"
           u"  sms <number> <text...>      a received text message: an sms row, \"sms\" to the "
           u"client\n"
           u"  callback <number> <req>     a callback request row (req 0 ignored, 1 voice "
           u"guidance, "
           u"2 text sent, 3 put through)\n"
           u"  calldata <number> [infor1 [infor2 [infor3 [infor4]]]]\n"
           u"                              a callData row for \"reqcalldata\" to hand out\n"
           u"  logout [ucode]              the phone logs out (\"login\" with v2 \"0\")\n"
           u"  login [ucode]               the phone logs in (\"login\" with v2 \"1\")\n"
           u"  gone [ucode]                the phone's link is lost (\"disconnected\")\n"
           u"  drop [messaging|file]       close the clients' connections of a channel (both "
           u"without)\n"
           u"  update <file> [name]        push \"updateAPP\" and the file on the messaging "
           u"channel\n"
           u"  status                      connections and phones\n"
           u"  help                        this list, then \"ok\"\n"
           u"  quit                        end the simulator\n"
           u"Without ucode the command goes to the one agent that is logged in (or the only "
           u"one configured).\n"
           u"Dialled numbers ending in 0 are never answered; the others answer after "
           u"[phone] ring_ms."_s;
}

QString Simulator::command(const QString& line) {
    static const QRegularExpression space(u"\\s+"_s);
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return u"error: empty command"_s;
    const qsizetype cut = trimmed.indexOf(space);
    const QString verb = cut < 0 ? trimmed : trimmed.left(cut);
    // The rest is kept unsplit beside the argument list because a message text needs its inner
    // spaces: "SMS 010 hi  there" gives the verb "sms", the rest "010 hi  there" and three
    // arguments.
    const QString rest = cut < 0 ? QString() : trimmed.mid(cut).trimmed();
    const QStringList args = rest.split(space, Qt::SkipEmptyParts);
    // Each failure becomes an "error:" reply, so a driving test gets an answer to every command
    // and does not wait in vain.
    try {
        return consoleCommand(verb.toLower(), rest, args);
    } catch (const DbError& e) {
        return u"error: database: %1"_s.arg(e.serverMessage());
    } catch (const std::exception& e) {
        return u"error: %1"_s.arg(QString::fromUtf8(e.what()));
    }
}

// A named agent only has to be configured, not connected. Without a name the choice must be
// unambiguous, otherwise *error gets the complete reply text.
std::optional<QString> Simulator::resolveAgent(const QString& given, QString* error) const {
    if (!given.isEmpty()) {
        if (m_agents.count(given) == 0) {
            *error = u"error: no agent %1 in [agents]"_s.arg(given);
            return std::nullopt;
        }
        return given;
    }
    QStringList connected;
    for (const Client& c : m_clients) {
        // Two connections of the same agent count as one agent, so a second client does not make
        // the choice ambiguous.
        if (c.channel == Channel::Messaging && !c.ucode.isEmpty() && !connected.contains(c.ucode))
            connected.append(c.ucode);
    }
    if (connected.size() == 1)
        return connected.first();
    // With nobody connected the single configured agent is taken, so rows can be made before a
    // client logs in. With several configured the caller has to name one.
    if (connected.isEmpty() && m_agents.size() == 1)
        return m_agents.begin()->first;
    *error = u"error: name the agent: %1 are logged in"_s.arg(
        connected.isEmpty() ? u"none"_s : connected.join(u", "_s));
    return std::nullopt;
}

QString Simulator::consoleCommand(const QString& verb, const QString& rest,
                                  const QStringList& args) {
    QString error;
    // A missing argument becomes an empty string, which resolveAgent() takes as a request to
    // choose the agent itself.
    const auto agentArg = [&](int index) {
        return args.size() > index ? args.at(index) : QString();
    };

    if (verb == u"help")
        return commandHelp() + u"\nok"_s;
    if (verb == u"status")
        return status();
    if (verb == u"quit") {
        // The reply is returned after the signal is emitted; main() connects the signal queued, so
        // "ok" is written before the event loop ends.
        Q_EMIT quitRequested();
        return u"ok"_s;
    }

    if (verb == u"ring") {
        if (args.isEmpty() || args.size() > 2 || !isDigits(args.at(0)))
            return u"error: usage: ring <number digits> [ucode]"_s;
        const auto ucode = resolveAgent(agentArg(1), &error);
        if (!ucode)
            return error;
        Agent& a = m_agents.at(*ucode);
        if (!a.phoneLoggedIn)
            return u"error: the phone of %1 is not logged in"_s.arg(a.ucode);
        if (a.state != PhoneState::Idle)
            return u"error: the phone of %1 is %2"_s.arg(a.ucode, stateName(a.state));
        const QDateTime t = QDateTime::currentDateTime();
        // The row is written before the phone changes: if the database fails, the exception leaves
        // the phone idle and the command answers with an error.
        m_db.exec({u"INSERT INTO ring (`date`, `time`, `number`, `ucode`, `done`) "
                   u"VALUES (?, ?, ?, ?, 0)"_s,
                   {t.date().toString(u"yyyy-MM-dd"_s), t.time().toString(u"HH:mm:ss"_s),
                    args.at(0), a.ucode}});
        const quint64 row = m_db.lastInsertId();
        a.state = PhoneState::Ringing;
        a.number = args.at(0);
        a.recId = -1; // what marks an incoming call in the call log
        a.start = t;
        a.timer->stop();
        // The ring counts even without a client to tell; the reply mentions it, and the phone can
        // still be answered from the console.
        const bool told = toAgent(a.ucode, envelope(u"ring"_s, {a.ucode, a.number}));
        return u"ok ring row %1%2"_s.arg(row).arg(told ? QString() : u", no client to tell"_s);
    }

    if (verb == u"answer" || verb == u"hangup") {
        if (args.size() > 1)
            return u"error: usage: %1 [ucode]"_s.arg(verb);
        const auto ucode = resolveAgent(agentArg(0), &error);
        if (!ucode)
            return error;
        Agent& a = m_agents.at(*ucode);
        if (verb == u"answer") {
            if (a.state != PhoneState::Ringing)
                return u"error: the phone of %1 is %2, not ringing"_s.arg(a.ucode,
                                                                          stateName(a.state));
            connectCall(a);
            return u"ok"_s;
        }
        // Any state but idle will do: a caller gives up, a dialled party goes away or a talk ends.
        // Only a talk has seconds to log, the others give 0.
        if (a.state == PhoneState::Idle)
            return u"error: the phone of %1 is idle"_s.arg(a.ucode);
        endCall(a, talkSoFar(a), true);
        return u"ok"_s;
    }

    if (verb == u"sms") {
        static const QRegularExpression form(u"^(\\S+)\\s+(.+)$"_s);
        const QRegularExpressionMatch match = form.match(rest);
        if (!match.hasMatch())
            return u"error: usage: sms <number> <text...>"_s;
        // The agent cannot be named here, because everything after the number belongs to the text.
        // With two agents logged in the command answers with an error.
        const auto ucode = resolveAgent({}, &error);
        if (!ucode)
            return error;
        const QDateTime t = QDateTime::currentDateTime();
        const QString number = match.captured(1);
        const QString text = match.captured(2);
        m_db.exec({u"INSERT INTO sms (`date`, `time`, `number`, `content`, `ucode`, `done`) "
                   u"VALUES (?, ?, ?, ?, ?, 0)"_s,
                   {t.date().toString(u"yyyy-MM-dd"_s), t.time().toString(u"HH:mm:ss"_s), number,
                    text, *ucode}});
        const quint64 row = m_db.lastInsertId();
        const bool told = toAgent(*ucode, envelope(u"sms"_s, {*ucode, number, text}));
        return u"ok sms row %1%2"_s.arg(row).arg(told ? QString() : u", no client to tell"_s);
    }

    if (verb == u"callback") {
        bool ok = false;
        // ok stays false unless there are exactly two arguments, so the one test below covers both
        // a wrong count and a second argument that is no number.
        const int req = args.size() == 2 ? args.at(1).toInt(&ok) : 0;
        if (!ok)
            return u"error: usage: callback <number> <req 0 to 3>"_s;
        const QDateTime t = QDateTime::currentDateTime();
        // The row is tied to no agent, so no client gets a message about it.
        m_db.exec({u"INSERT INTO callback (`date`, `time`, `number`, `req`, `ucode`, `done`) "
                   u"VALUES (?, ?, ?, ?, NULL, 0)"_s,
                   {t.date().toString(u"yyyy-MM-dd"_s), t.time().toString(u"HH:mm:ss"_s),
                    args.at(0), req}});
        return u"ok callback row %1"_s.arg(m_db.lastInsertId());
    }

    if (verb == u"calldata") {
        if (args.isEmpty() || args.size() > 5)
            return u"error: usage: calldata <number> [infor1 [infor2 [infor3 [infor4]]]]"_s;
        std::vector<SqlValue> values;
        // Absent fields are filled up, so the five placeholders always have five values: "calldata
        // 0101 kim" sets the number and infor1 and leaves three blank.
        for (int i = 0; i < 5; ++i)
            values.emplace_back(i < args.size() ? args.at(i) : QString());
        m_db.exec({u"INSERT INTO callData (`number`, `infor1`, `infor2`, `infor3`, `infor4`, "
                   u"`handed`) VALUES (?, ?, ?, ?, ?, 0)"_s,
                   std::move(values)});
        return u"ok callData row %1"_s.arg(m_db.lastInsertId());
    }

    if (verb == u"logout" || verb == u"login" || verb == u"gone") {
        if (args.size() > 1)
            return u"error: usage: %1 [ucode]"_s.arg(verb);
        const auto ucode = resolveAgent(agentArg(0), &error);
        if (!ucode)
            return error;
        Agent& a = m_agents.at(*ucode);
        const bool in = verb == u"login";
        // A phone that leaves ends its call; the client learns of it from the login state.
        if (!in)
            endCall(a, talkSoFar(a), false);
        a.phoneLoggedIn = in;
        // "logout" and "gone" leave the phone in the same state and differ only in the message the
        // client gets.
        const QByteArray message = verb == u"gone"
                                       ? envelope(u"disconnected"_s, {a.ucode})
                                       : envelope(u"login"_s, {a.ucode, in ? u"1"_s : u"0"_s});
        const bool told = toAgent(a.ucode, message);
        return told ? u"ok"_s : u"ok, no client to tell"_s;
    }

    if (verb == u"drop") {
        if (args.size() > 1 ||
            (args.size() == 1 && args.at(0) != u"messaging" && args.at(0) != u"file"))
            return u"error: usage: drop [messaging|file]"_s;
        // The sockets are collected first because closing one can run the handler that removes it
        // from m_clients, which must not happen while the map is being walked.
        QList<QWebSocket*> victims;
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
            const bool messaging = it->channel == Channel::Messaging;
            // With "file" the left side is false, so exactly the connections that are not
            // messaging match; without an argument all of them do.
            if (args.isEmpty() || (args.at(0) == u"messaging") == messaging)
                victims.append(it.key());
        }
        for (QWebSocket* s : victims)
            s->close(QWebSocketProtocol::CloseCodeGoingAway);
        return u"ok %1 closed"_s.arg(victims.size());
    }

    if (verb == u"update") {
        if (args.isEmpty() || args.size() > 2)
            return u"error: usage: update <file> [name]"_s;
        QFile f(args.at(0));
        if (!f.open(QIODevice::ReadOnly))
            return u"error: cannot read %1: %2"_s.arg(args.at(0), f.errorString());
        const QByteArray data = f.readAll();
        const QString name = args.size() > 1 ? args.at(1) : QFileInfo(args.at(0)).fileName();
        const QByteArray announce = writeOrdered(
            {{u"filename"_s, name}, {u"ucode"_s, u"updateAPP"_s}, {u"cmd"_s, u"updateAPP"_s}});
        int count = 0;
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
            // Each messaging connection gets the update, logged in or not, as the announcing text
            // frame followed by the bytes. No version is compared here, unlike at the file
            // channel's check.
            if (it->channel != Channel::Messaging)
                continue;
            send(it.key(), announce);
            sendBinary(it.key(), data, updateLabel(args.at(0), data));
            ++count;
        }
        return u"ok sent to %1"_s.arg(count);
    }

    return u"error: unknown command \"%1\" (try help)"_s.arg(verb);
}

// Gives one line for a test to parse, such as "ok messaging=1 file=0
// kim:in,talking,clients=1,with=0105555". The other party's number is shown only during a call,
// because the agent keeps the old number afterwards.
QString Simulator::status() const {
    int messaging = 0;
    int file = 0;
    for (const Client& c : m_clients)
        ++(c.channel == Channel::Messaging ? messaging : file);
    QString out = u"ok messaging=%1 file=%2"_s.arg(messaging).arg(file);
    for (const auto& [ucode, a] : m_agents) {
        int clients = 0;
        for (const Client& c : m_clients)
            clients += c.channel == Channel::Messaging && c.ucode == ucode;
        out += u" %1:%2,%3,clients=%4"_s
                   .arg(ucode, a.phoneLoggedIn ? u"in"_s : u"out"_s, stateName(a.state))
                   .arg(clients);
        if (a.state != PhoneState::Idle)
            out += u",with="_s + a.number;
    }
    return out;
}

// Whole seconds, cut off and not rounded: 7999 ms gives 7. Outside a talk the clock may still hold
// an earlier call's start, so the state is tested first.
int Simulator::talkSoFar(const Agent& a) {
    return a.state == PhoneState::Talking ? int(a.talk.elapsed() / 1000) : 0;
}

// These words appear in console replies, in "status" and in the log, so a test that reads them
// depends on their spelling.
QString Simulator::stateName(PhoneState s) {
    switch (s) {
    case PhoneState::Idle:
        return u"idle"_s;
    case PhoneState::Dialling:
        return u"dialling"_s;
    case PhoneState::Talking:
        return u"talking"_s;
    case PhoneState::Ringing:
        return u"ringing"_s;
    }
    return {};
}
