#include "app/inifile.h"
#include "files/filelink.h"
#include "link/messagingchannel.h"
#include "link/phonelink.h"
#include "scriptedserver.h"
#include "tcpproxy.h"
#include "testcerts.h"
#include "testdb.h"
#include "tlsinterceptor.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Both channels in wss:// against the simulator serving TLS with a certificate from a
// private authority made here, and against a server that speaks clear.
class TestLinkTls : public QObject {
    Q_OBJECT
    TestDb m_db;
    TestCa m_ca{u"site"_s};
    TestCa m_otherCa{u"other"_s};
    QTemporaryDir m_dir;
    QProcess m_sim;
    // The interceptor's certificates, by what is wrong with them: folders of server.pem/.key.
    QMap<QString, QString> m_mitm;

    static constexpr quint16 kMessagingPort = 5907;
    static constexpr quint16 kFilePort = 5909;

    // One attempt per test: the next would come long after the test has looked.
    static MessagingChannel::Settings settings(TlsSettings::Mode mode, const QString& ca,
                                               const QString& name = {}) {
        MessagingChannel::Settings s;
        s.firstRetryMs = 60000;
        s.longestRetryMs = 60000;
        s.tls.mode = mode;
        s.tls.caFile = ca;
        s.tls.verifyName = name;
        return s;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(m_ca.isValid(), qPrintable(m_ca.error()));
        QVERIFY2(m_otherCa.isValid(), qPrintable(m_otherCa.error()));
        const QString certs =
            m_ca.issueServer(u"sim"_s, {u"IP:"_s + m_db.host(), u"DNS:orbsim.test"_s});
        QVERIFY2(!certs.isEmpty(), qPrintable(m_ca.error()));
        const QString ip = u"IP:"_s + m_db.host();
        m_mitm[u"other authority"_s] =
            m_otherCa.issueServer(u"mitm-ca"_s, {ip, u"DNS:orbsim.test"_s});
        m_mitm[u"other host"_s] = m_ca.issueServer(u"mitm-host"_s, {u"DNS:other.test"_s});
        m_mitm[u"expired"_s] =
            m_ca.issueExpiredServer(u"mitm-expired"_s, {ip, u"DNS:orbsim.test"_s});
        for (auto it = m_mitm.cbegin(); it != m_mitm.cend(); ++it)
            QVERIFY2(!it->isEmpty(),
                     qPrintable(it.key() + u": "_s + m_ca.error() + m_otherCa.error()));

        const IniFile admin(qEnvironmentVariable("ORB_TESTDB_CONF"));
        const auto a = [&](const char* key) {
            return admin.readString(u"admin"_s, QString::fromLatin1(key));
        };
        QFile config(m_dir.filePath(u"sim.conf"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(u"[listen]\nhost=%1\n[database]\nhost=%2\nport=%3\nuser=%4\npassword=%5\n"
                     u"[agents]\n01012345678=U001\n[recordings]\nfolder=rec\n"_s
                         .arg(m_db.host(), a("host"), a("port"), a("user"), a("password"))
                         .toUtf8());
        config.close();

        m_sim.setProcessChannelMode(QProcess::ForwardedChannels);
        m_sim.start(QString::fromUtf8(ORBSIM_PATH),
                    {u"--config"_s, config.fileName(), u"--tls-cert"_s, certs + u"/server.pem"_s,
                     u"--tls-key"_s, certs + u"/server.key"_s});
        QVERIFY2(m_sim.waitForStarted(), qPrintable(m_sim.errorString()));
        // Up once a verified channel opens; a start that fails ends the process instead.
        MessagingChannel probe;
        probe.setSettings(settings(TlsSettings::Mode::Required, m_ca.caFile()));
        QSignalSpy opened(&probe, &MessagingChannel::opened);
        QElapsedTimer t;
        t.start();
        while (opened.isEmpty() && m_sim.state() == QProcess::Running && t.elapsed() < 30000) {
            probe.close();
            probe.open(m_db.host(), kMessagingPort);
            opened.wait(1000);
        }
        QVERIFY2(!opened.isEmpty(), "orbsim did not come up with TLS");
    }

    void cleanupTestCase() {
        if (m_sim.state() != QProcess::Running)
            return;
        m_sim.write("quit\n");
        QVERIFY(m_sim.waitForFinished(10000));
        QCOMPARE(m_sim.exitCode(), 0);
    }

    // The site's authority vouches for the server, by the address connected to or by the
    // name the site configures for it; both channels.
    // Preferred takes TLS where the server offers it: the wire shows a TLS handshake, not
    // the WebSocket request in clear.
    void verifiedChannelsOpen_data() {
        QTest::addColumn<quint16>("port");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        const int required = int(TlsSettings::Mode::Required);
        const int preferred = int(TlsSettings::Mode::Preferred);
        QTest::newRow("messaging, by address") << kMessagingPort << QString() << required;
        QTest::newRow("file, by address") << kFilePort << QString() << required;
        QTest::newRow("messaging, by name") << kMessagingPort << u"orbsim.test"_s << required;
        QTest::newRow("file, by name") << kFilePort << u"orbsim.test"_s << required;
        QTest::newRow("messaging, preferred") << kMessagingPort << QString() << preferred;
        QTest::newRow("file, preferred, by name") << kFilePort << u"orbsim.test"_s << preferred;
    }
    void verifiedChannelsOpen() {
        QFETCH(quint16, port);
        QFETCH(QString, name);
        QFETCH(int, mode);
        TcpProxy wire(m_db.host(), m_db.host(), port);
        MessagingChannel channel;
        channel.setSettings(settings(TlsSettings::Mode(mode), m_ca.caFile(), name));
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy refused(&channel, &MessagingChannel::tlsRefused);
        channel.open(m_db.host(), wire.port());
        QVERIFY2(opened.wait(10000), "a verified server must be reached");
        QVERIFY2(refused.isEmpty(), "nothing was wrong with the certificate");
        QVERIFY(channel.sendText(u"{}"_s.toUtf8()));
        const QByteArray bytes = wire.captured();
        QVERIFY2(bytes.startsWith("\x16\x03") && !bytes.contains("HTTP/1.1"),
                 "the channel must run in TLS");
    }

    // A channel left in clear against a server that takes TLS alone fails as it always did:
    // a lost link that keeps trying, never a certificate's refusal.
    void clearChannelAgainstTls_data() {
        QTest::addColumn<quint16>("port");
        QTest::newRow("messaging") << kMessagingPort;
        QTest::newRow("file") << kFilePort;
    }
    void clearChannelAgainstTls() {
        QFETCH(quint16, port);
        MessagingChannel channel;
        channel.setSettings(settings(TlsSettings::Mode::Off, m_ca.caFile()));
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy refused(&channel, &MessagingChannel::tlsRefused);
        QSignalSpy retry(&channel, &MessagingChannel::reconnecting);
        channel.open(m_db.host(), port);
        QVERIFY2(retry.wait(30000), "the attempt must end and another be planned");
        QVERIFY2(opened.isEmpty(), "a TLS-only server must not be reached in clear");
        QVERIFY2(refused.isEmpty(), "a clear channel has no certificate to refuse");
    }

    // A server another authority vouches for, or one whose certificate names another
    // host, is refused, in both modes, and the agent is told why.
    void strangersAreRefused_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherCa");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another authority")
            << int(TlsSettings::Mode::Required) << true << QString() << u"알 수 없는 기관"_s;
        QTest::newRow("another authority, preferred")
            << int(TlsSettings::Mode::Preferred) << true << QString() << u"알 수 없는 기관"_s;
        QTest::newRow("another host name")
            << int(TlsSettings::Mode::Required) << false << u"other.test"_s << u"다른 서버"_s;
        QTest::newRow("another host name, preferred")
            << int(TlsSettings::Mode::Preferred) << false << u"other.test"_s << u"다른 서버"_s;
        QTest::newRow("a configured name from another authority")
            << int(TlsSettings::Mode::Required) << true << u"orbsim.test"_s << u"알 수 없는 기관"_s;
    }
    void strangersAreRefused() {
        QFETCH(int, mode);
        QFETCH(bool, otherCa);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        MessagingChannel channel;
        channel.setSettings(
            settings(TlsSettings::Mode(mode), otherCa ? m_otherCa.caFile() : m_ca.caFile(), name));
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy refused(&channel, &MessagingChannel::tlsRefused);
        QSignalSpy retry(&channel, &MessagingChannel::reconnecting);
        channel.open(m_db.host(), kMessagingPort);
        QVERIFY2(retry.wait(30000), "the attempt must end");
        QVERIFY2(opened.isEmpty(), "a stranger's certificate must not be taken");
        QCOMPARE(refused.size(), 1);
        const QString text = refused.first().first().toString();
        QVERIFY2(text.contains(reason), qPrintable(text));
    }

    // A man in the middle ending TLS with a certificate of its own, in front of the real
    // server: each channel refuses it, the link the desk listens to says why, and nothing
    // of the session (not even the WebSocket request) reaches the interceptor.
    void interceptorIsRefused_data() {
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("cert");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("logged");
        const int required = int(TlsSettings::Mode::Required);
        const int preferred = int(TlsSettings::Mode::Preferred);
        for (const bool file : {false, true}) {
            const char* channel = file ? "file" : "messaging";
            const auto row = [&](const char* what) {
                return &QTest::newRow(qPrintable(
                    u"%1, %2"_s.arg(QLatin1StringView(channel), QLatin1StringView(what))));
            };
            *row("another authority") << file << u"other authority"_s << required << QString()
                                      << u"알 수 없는 기관"_s << u"certificate refused"_s;
            *row("another authority, preferred")
                << file << u"other authority"_s << preferred << QString() << u"알 수 없는 기관"_s
                << u"certificate refused"_s;
            *row("another host") << file << u"other host"_s << required << QString()
                                 << u"다른 서버"_s << u"certificate refused"_s;
            *row("another host, configured name")
                << file << u"other host"_s << required << u"orbsim.test"_s << u"다른 서버"_s
                << u"certificate refused"_s;
            *row("expired") << file << u"expired"_s << required << QString() << u"유효 기간"_s
                            << u"certificate refused:.*expired"_s;
            *row("expired, preferred, configured name")
                << file << u"expired"_s << preferred << u"orbsim.test"_s << u"유효 기간"_s
                << u"certificate refused:.*expired"_s;
        }
    }
    void interceptorIsRefused() {
        QFETCH(bool, file);
        QFETCH(QString, cert);
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QFETCH(QString, logged);
        const QString folder = m_mitm.value(cert);
        TlsInterceptor mitm(m_db.host(), m_db.host(), file ? kFilePort : kMessagingPort,
                            folder + u"/server.pem"_s, folder + u"/server.key"_s);
        QVERIFY2(mitm.isValid(), qPrintable(mitm.error()));

        // The links the desk owns, so that what it is told is what is checked.
        std::unique_ptr<QObject> link;
        MessagingChannel* channel = nullptr;
        std::unique_ptr<QSignalSpy> refused;
        if (file) {
            auto* f = new FileLink;
            link.reset(f);
            channel = f->channel();
            refused = std::make_unique<QSignalSpy>(f, &FileLink::tlsRefused);
        } else {
            auto* p = new PhoneLink;
            link.reset(p);
            channel = p->channel();
            refused = std::make_unique<QSignalSpy>(p, &PhoneLink::tlsRefused);
        }
        channel->setSettings(settings(TlsSettings::Mode(mode), m_ca.caFile(), name));
        QSignalSpy opened(channel, &MessagingChannel::opened);
        QSignalSpy retry(channel, &MessagingChannel::reconnecting);
        // The administrator's detail: which fault, in the log.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
        channel->open(m_db.host(), mitm.port());
        QVERIFY2(retry.wait(30000), "the attempt must end");
        QVERIFY2(mitm.connections() >= 1, "the channel must have met the interceptor");
        QVERIFY2(opened.isEmpty(), "the interceptor's certificate must not be taken");
        QCOMPARE(refused->size(), 1);
        const QString text = refused->first().first().toString();
        // The one fault, not a list of every possible one.
        for (const QString& fault : {u"알 수 없는 기관"_s, u"다른 서버"_s, u"유효 기간"_s})
            QVERIFY2(text.contains(fault) == (fault == reason), qPrintable(text));
        QVERIFY2(mitm.received().isEmpty(),
                 qPrintable(u"sent to the interceptor: "_s + QString::fromUtf8(mitm.received())));
    }

    // The interceptor is a working one: a client that trusts its authority goes through it
    // to the real server and the interceptor reads the session. Without this, a refusal
    // above could be the interceptor's own fault.
    void interceptorReadsATrustingClient_data() {
        QTest::addColumn<quint16>("port");
        QTest::newRow("messaging") << kMessagingPort;
        QTest::newRow("file") << kFilePort;
    }
    void interceptorReadsATrustingClient() {
        QFETCH(quint16, port);
        const QString folder = m_mitm.value(u"other authority"_s);
        TlsInterceptor mitm(m_db.host(), m_db.host(), port, folder + u"/server.pem"_s,
                            folder + u"/server.key"_s);
        QVERIFY2(mitm.isValid(), qPrintable(mitm.error()));
        MessagingChannel channel;
        channel.setSettings(settings(TlsSettings::Mode::Required, m_otherCa.caFile()));
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        channel.open(m_db.host(), mitm.port());
        QVERIFY2(opened.wait(10000), "a client trusting the interceptor must reach the server");
        QVERIFY2(mitm.received().startsWith("GET / HTTP/1.1"),
                 "the interceptor must read the request in clear");
    }

    // On the wire: with TLS nothing of the customer's or agent's text shows; in clear it
    // does, which shows the capture would see it. What the server sends is compared: the
    // client's own frames are masked even in clear.
    void captureShowsNoCustomerText_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("TLS") << true;
        QTest::newRow("clear") << false;
    }
    void captureShowsNoCustomerText() {
        QFETCH(bool, tls);
        const QString name = u"김캡처"_s;
        m_db.reset();
        m_db.exec(u"INSERT INTO `user` (ucode, name) VALUES ('U001', ?)"_s, {name});
        ScriptedServer clear(m_db.host(), 0);
        TcpProxy proxy(m_db.host(), m_db.host(), tls ? kMessagingPort : clear.port());
        MessagingChannel channel;
        channel.setSettings(
            settings(tls ? TlsSettings::Mode::Required : TlsSettings::Mode::Off, m_ca.caFile()));
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy received(&channel, &MessagingChannel::textReceived);
        channel.open(m_db.host(), proxy.port());
        QVERIFY2(opened.wait(10000), "the channel must open through the proxy");
        if (tls) {
            // The simulator answers a login with the agent's name from the company database.
            QVERIFY(channel.sendText(R"({"cmd":"pc","v1":"login","v2":"01012345678","v3":"",)"
                                     R"("v4":"","v5":"","v6":"","v7":"","v8":""})"));
        } else {
            QVERIFY(clear.waitForClient());
            clear.sendEnvelope(u"pc"_s, {u"login"_s, u"U001"_s, name});
        }
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 10000);
        QVERIFY2(QString::fromUtf8(received.first().first().toByteArray()).contains(name),
                 "the name must have crossed the wire");
        const bool seen = proxy.captured().contains(name.toUtf8());
        QVERIFY2(seen != tls, tls ? "the agent's name crossed the wire in clear"
                                  : "the capture must see a clear channel's text");
    }

    // Required never talks in clear to a server that does; preferred does.
    void clearServer_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("opens");
        QTest::newRow("required") << int(TlsSettings::Mode::Required) << false;
        QTest::newRow("preferred") << int(TlsSettings::Mode::Preferred) << true;
    }
    void clearServer() {
        QFETCH(int, mode);
        QFETCH(bool, opens);
        ScriptedServer clear(m_db.host(), 0);
        QVERIFY2(clear.isListening(), "the clear server must listen");
        MessagingChannel channel;
        MessagingChannel::Settings s = settings(TlsSettings::Mode(mode), m_ca.caFile());
        s.firstRetryMs = 50; // preferred's attempt in clear follows the failed one
        channel.setSettings(s);
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy retry(&channel, &MessagingChannel::reconnecting);
        channel.open(m_db.host(), clear.port());
        if (opens) {
            // The clear server gives up on the TLS greeting after its handshake time-out.
            QVERIFY2(opened.wait(60000), "preferred must take a clear server");
            QVERIFY(clear.waitForClient());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(retry.size() >= 2, 60000);
            QVERIFY2(opened.isEmpty() && !clear.hasClient(),
                     "required must never fall back to ws://");
        }
    }
};

QTEST_GUILESS_MAIN(TestLinkTls)
#include "tst_linktls.moc"
