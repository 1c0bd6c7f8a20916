#include "app/codec.h"
#include "app/config.h"
#include "app/inifile.h"
#include "data/database.h"
#include "tcpproxy.h"
#include "testcerts.h"
#include "testdb.h"

#include <QtTest>

#include <errmsg.h>

using namespace Qt::StringLiterals;

// TLS to a real MariaDB: a server of the test's own that takes TLS alone, with a
// certificate from a private authority made here, and the shared clear server.
class TestDbTls : public QObject {
    Q_OBJECT
    TestCa m_ca{u"site"_s};
    TestCa m_otherCa{u"other"_s};
    QTemporaryDir m_serverDir{QDir::tempPath() + u"/orbtls-XXXXXX"_s};
    QString m_host;
    ConnectParams m_tlsServer; // the TLS-only server's company account
    bool m_started = false;

    bool script(const QString& action, const QString& certFolder, QString* output) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ORB_DB_PORT"_s, u"3307"_s);
        env.insert(u"ORB_DB_TLS"_s, certFolder);
        env.insert(u"ORB_DB_TLS_ONLY"_s, u"1"_s);
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(ORB_TESTDB_SCRIPT), {action, m_serverDir.path()});
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
                        p.exitCode() == 0;
        *output = QString::fromLocal8Bit(p.readAll());
        return ok;
    }

    ConnectParams tlsParams(TlsSettings::Mode mode, const QString& ca,
                            const QString& name = {}) const {
        ConnectParams p = m_tlsServer;
        p.tls.mode = mode;
        p.tls.caFile = ca;
        p.tls.verifyName = name;
        return p;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(m_ca.isValid(), qPrintable(m_ca.error()));
        QVERIFY2(m_otherCa.isValid(), qPrintable(m_otherCa.error()));
        m_host = TestDb().host();
        const QString certs = m_ca.issueServer(u"db"_s, {u"IP:"_s + m_host, u"DNS:orbdb.test"_s});
        QVERIFY2(!certs.isEmpty(), qPrintable(m_ca.error()));
        QVERIFY(QFile::copy(m_ca.caFile(), certs + u"/ca.pem"_s));
        QString out;
        m_started = script(u"start"_s, certs, &out);
        QVERIFY2(m_started, qPrintable(out));
        const IniFile ini(m_serverDir.filePath(u"orbelin.conf"_s));
        m_tlsServer.host = m_host;
        m_tlsServer.port = 3307;
        m_tlsServer.user = ini.readString(u"company"_s, u"user"_s);
        m_tlsServer.password = ini.readString(u"company"_s, u"password"_s);
        m_tlsServer.database = u"orbdata"_s;
    }
    void cleanupTestCase() {
        QString out;
        if (m_started && !script(u"stop"_s, QString(), &out))
            qWarning("stopping the TLS server failed: %s", qPrintable(out));
    }

    // The certificate checks out against the site's authority, by the address connected to
    // or by the name the site configures for it.
    void verifiedConnectionWorks_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("required, by address") << int(TlsSettings::Mode::Required) << QString();
        QTest::newRow("required, by name") << int(TlsSettings::Mode::Required) << u"orbdb.test"_s;
        QTest::newRow("preferred, by address") << int(TlsSettings::Mode::Preferred) << QString();
    }
    void verifiedConnectionWorks() {
        QFETCH(int, mode);
        QFETCH(QString, name);
        Database db;
        try {
            db.connect(tlsParams(TlsSettings::Mode(mode), m_ca.caFile(), name));
        } catch (const DbError& e) {
            QFAIL(qPrintable(u"a verified server must be reached: "_s + e.serverMessage()));
        }
        QVERIFY2(!db.tlsCipher().isEmpty(), "the connection must run in TLS");
        const ResultSet r = db.query({u"SELECT COUNT(*) n FROM userData"_s, {}});
        QCOMPARE(r.rowCount(), 1);
    }

    // A server whose certificate another authority issued, or that names another host, is
    // a stranger: refused as a certificate failure, not as a refused account, with the
    // detail in the log.
    void strangersAreRefused_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherCa");
        QTest::addColumn<QString>("name");
        QTest::newRow("another authority") << int(TlsSettings::Mode::Required) << true << QString();
        QTest::newRow("another authority, preferred")
            << int(TlsSettings::Mode::Preferred) << true << QString();
        QTest::newRow("another host name")
            << int(TlsSettings::Mode::Required) << false << u"other.test"_s;
        QTest::newRow("another host name, preferred")
            << int(TlsSettings::Mode::Preferred) << false << u"other.test"_s;
        QTest::newRow("another authority and a configured name")
            << int(TlsSettings::Mode::Required) << true << u"orbdb.test"_s;
    }
    void strangersAreRefused() {
        QFETCH(int, mode);
        QFETCH(bool, otherCa);
        QFETCH(QString, name);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refused, TLS:"_s));
        Database db;
        try {
            db.connect(tlsParams(TlsSettings::Mode(mode),
                                 otherCa ? m_otherCa.caFile() : m_ca.caFile(), name));
            QFAIL("a server with a stranger's certificate must not be used");
        } catch (const DbError& e) {
            QVERIFY2(e.code() == CR_SSL_CONNECTION_ERROR,
                     qPrintable(u"%1 %2"_s.arg(e.code()).arg(e.serverMessage())));
            QVERIFY2(e.certificateRefused(), "told apart from a refused account");
            QVERIFY2(e.cause().contains(u"인증서"_s), qPrintable(e.cause()));
            QVERIFY2(!e.cause().contains(u"권한"_s), qPrintable(e.cause()));
        }
        QVERIFY(!db.isOpen());
    }

    // Required never talks in clear; preferred does where TLS is not offered.
    void clearServer_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("connects");
        QTest::newRow("required") << int(TlsSettings::Mode::Required) << false;
        QTest::newRow("preferred") << int(TlsSettings::Mode::Preferred) << true;
    }
    void clearServer() {
        QFETCH(int, mode);
        QFETCH(bool, connects);
        ConnectParams p = TestDb().companyParams();
        p.tls.mode = TlsSettings::Mode(mode);
        p.tls.caFile = m_ca.caFile();
        if (!connects)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refused, TLS:"_s));
        Database db;
        try {
            db.connect(p);
            QVERIFY2(connects, "required TLS must refuse a server without it");
            QVERIFY2(db.tlsCipher().isEmpty(), "the shared server offers no TLS");
        } catch (const DbError& e) {
            QVERIFY2(!connects, qPrintable(e.serverMessage()));
            QCOMPARE(e.code(), unsigned(CR_SSL_CONNECTION_ERROR));
            QVERIFY2(e.cause().contains(u"인증서"_s), qPrintable(e.cause()));
        }
    }

    // On the wire: with TLS nothing of the customer's text shows, in clear it does (which
    // shows the capture would see it).
    void captureShowsNoCustomerText_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("TLS") << true;
        QTest::newRow("clear") << false;
    }
    void captureShowsNoCustomerText() {
        QFETCH(bool, tls);
        const QString customer = u"고객 홍길동 010-9876-5432 ORBCAPTURE"_s;
        ConnectParams p = tls ? tlsParams(TlsSettings::Mode::Required, m_ca.caFile(), m_host)
                              : TestDb().companyParams();
        TcpProxy proxy(m_host, m_host, quint16(p.port));
        p.port = proxy.port();
        Database db;
        db.connect(p);
        const ResultSet r = db.query({u"SELECT ? AS v"_s, {customer}});
        QCOMPARE(r.text(0, 0), customer);
        db.close();
        const QByteArray wire = proxy.captured();
        QVERIFY2(!wire.isEmpty(), "the proxy must have relayed the session");
        const bool seen = wire.contains("ORBCAPTURE") || wire.contains(cp949::encode(u"홍길동"_s));
        QVERIFY2(seen != tls, tls ? "customer text crossed the wire in clear"
                                  : "the capture must see a clear session's text");
    }

    // An account that requires a client certificate takes the one the site configures,
    // and refuses a client without it.
    void clientCertificate() {
        const IniFile admin(m_serverDir.filePath(u"testdb.conf"_s));
        ConnectParams a = tlsParams(TlsSettings::Mode::Required, m_ca.caFile());
        a.user = admin.readString(u"admin"_s, u"user"_s);
        a.password = admin.readString(u"admin"_s, u"password"_s);
        Database adminDb;
        adminDb.connect(a);
        adminDb.exec(
            {u"CREATE OR REPLACE USER 'orbcert'@'%' IDENTIFIED BY 'cert-pw' REQUIRE X509"_s, {}});
        const QString client = m_ca.issueClient(u"agent"_s);
        QVERIFY2(!client.isEmpty(), qPrintable(m_ca.error()));

        ConnectParams p = tlsParams(TlsSettings::Mode::Required, m_ca.caFile());
        p.user = u"orbcert"_s;
        p.password = u"cert-pw"_s;
        p.database.clear();
        {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"connect failed, error 1045"_s));
            Database db;
            QVERIFY_THROWS_EXCEPTION(DbError, db.connect(p));
        }
        p.tls.certFile = client + u"/server.pem"_s;
        p.tls.keyFile = client + u"/server.key"_s;
        Database db;
        try {
            db.connect(p);
        } catch (const DbError& e) {
            QFAIL(qPrintable(u"the client certificate must be taken: %1 %2"_s.arg(e.code()).arg(
                e.serverMessage())));
        }
        QVERIFY(!db.tlsCipher().isEmpty());
    }

    // A client left in clear against a server that takes TLS alone fails as an account
    // refused, as it always did.
    void clearClientAgainstTlsOnly() {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"connect failed, error 1045"_s));
        Database db;
        try {
            db.connect(m_tlsServer);
            QFAIL("a TLS-only server must refuse a clear client");
        } catch (const DbError& e) {
            QCOMPARE(e.code(), 1045u);
            QVERIFY2(!e.certificateRefused(), "a refused account is not a certificate fault");
            QVERIFY2(e.cause().contains(u"권한"_s), qPrintable(e.cause()));
        }
    }
};

QTEST_GUILESS_MAIN(TestDbTls)
#include "tst_dbtls.moc"
