#include "app/inifile.h"
#include "link/messagingchannel.h"
#include "scriptedserver.h"
#include "tcpproxy.h"
#include "testcerts.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QtTest>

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
    void verifiedChannelsOpen_data() {
        QTest::addColumn<quint16>("port");
        QTest::addColumn<QString>("name");
        QTest::newRow("messaging, by address") << kMessagingPort << QString();
        QTest::newRow("file, by address") << kFilePort << QString();
        QTest::newRow("messaging, by name") << kMessagingPort << u"orbsim.test"_s;
        QTest::newRow("file, by name") << kFilePort << u"orbsim.test"_s;
    }
    void verifiedChannelsOpen() {
        QFETCH(quint16, port);
        QFETCH(QString, name);
        MessagingChannel channel;
        channel.setSettings(settings(TlsSettings::Mode::Required, m_ca.caFile(), name));
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy refused(&channel, &MessagingChannel::tlsRefused);
        channel.open(m_db.host(), port);
        QVERIFY2(opened.wait(10000), "a verified server must be reached");
        QVERIFY2(refused.isEmpty(), "nothing was wrong with the certificate");
        QVERIFY(channel.sendText(u"{}"_s.toUtf8()));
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
