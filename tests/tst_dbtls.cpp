/*
 * Checks which certificates a Database accepts, which it refuses and for what stated cause, and
 * what then crosses the wire. The set-up makes two authorities, starts a MariaDB server that takes
 * TLS alone with a certificate from the first, and prepares one faulty certificate of each kind in
 * m_mitm. The tests copy the server's parameters, change the mode, authority, name or port, and
 * connect. Where it matters what the client sends, an interceptor or a recording proxy stands in
 * between. Everything made in the set-up is shared by all tests, so they work on copies, and the
 * server is stopped at the end.
 */
#include "app/codec.h"
#include "app/config.h"
#include "app/inifile.h"
#include "data/database.h"
#include "tcpproxy.h"
#include "testcerts.h"
#include "testdb.h"
#include "tlsinterceptor.h"

#include <QtTest>

#include <errmsg.h>

using namespace Qt::StringLiterals;

// TLS to a real MariaDB: a server of the test's own that takes TLS alone, with a
// certificate from a private authority made here, and the shared clear server.
class TestDbTls : public QObject {
    Q_OBJECT
    TestCa m_ca{u"site"_s};
    // Serves in two ways: it signs a certificate the site's authority knows nothing of, and its
    // file is handed to a client to make the rightful server look like a stranger.
    TestCa m_otherCa{u"other"_s};
    // Holds the files of the started server and is removed with this object, after
    // cleanupTestCase() has stopped the server that uses it.
    QTemporaryDir m_serverDir{QDir::tempPath() + u"/orbtls-XXXXXX"_s};
    // One address for both servers, the interceptor and the proxy. The certificates name it as
    // well, so a check by address gives the same answer whichever port the client is sent to.
    QString m_host;
    ConnectParams m_tlsServer;    // the TLS-only server's company account
    ConnectParams m_tlsDirectory; // and its directory account
    // Set only when the start script succeeded, so that the clean-up does not try to stop a server
    // that never ran.
    bool m_started = false;
    // The interceptor's certificates, by what is wrong with them: folders of server.pem/.key.
    QMap<QString, QString> m_mitm;

    // Runs the database script for a server on port 3307 with its files in m_serverDir. The
    // settings go in through the environment of the child process alone. Its error output is
    // merged into the normal output, and the text is handed back on success and failure alike, so
    // the caller can print it.
    bool script(const QString& action, const QString& certFolder, QString* output) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ORB_DB_PORT"_s, u"3307"_s);
        env.insert(u"ORB_DB_TLS"_s, certFolder);
        env.insert(u"ORB_DB_TLS_ONLY"_s, u"1"_s);
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(ORB_TESTDB_SCRIPT), {action, m_serverDir.path()});
        // A script that cannot start or takes longer than two minutes fails the wait. The exit
        // status is asked before the exit code, because the code means nothing after a crash.
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
                        p.exitCode() == 0;
        *output = QString::fromLocal8Bit(p.readAll());
        return ok;
    }

    // Returns a changed copy, so that m_tlsServer itself stays without TLS settings, which
    // clearClientAgainstTlsOnly() depends on. Without a name the certificate is checked against
    // the address connected to.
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
        // The certificate carries both the address and a host name, so the same server can be
        // verified either way.
        const QString certs = m_ca.issueServer(u"db"_s, {u"IP:"_s + m_host, u"DNS:orbdb.test"_s});
        QVERIFY2(!certs.isEmpty(), qPrintable(m_ca.error()));
        // The script is told only of this one folder, so the authority's certificate has to lie in
        // it beside the server's own.
        QVERIFY(QFile::copy(m_ca.caFile(), certs + u"/ca.pem"_s));
        QString out;
        m_started = script(u"start"_s, certs, &out);
        QVERIFY2(m_started, qPrintable(out));
        // Read only after the start, because the folder is new and empty until the script has run.
        const IniFile ini(m_serverDir.filePath(u"orbelin.conf"_s));
        m_tlsServer.host = m_host;
        m_tlsServer.port = 3307;
        m_tlsServer.user = ini.readString(u"company"_s, u"user"_s);
        m_tlsServer.password = ini.readString(u"company"_s, u"password"_s);
        m_tlsServer.database = u"orbdata"_s;
        // Host and port are the same; only the account and the database differ.
        m_tlsDirectory = m_tlsServer;
        m_tlsDirectory.user = ini.readString(u"directory"_s, u"user"_s);
        m_tlsDirectory.password = ini.readString(u"directory"_s, u"password"_s);
        m_tlsDirectory.database = u"orb"_s;

        const QString ip = u"IP:"_s + m_host;
        // Each of these certificates has a single fault, so that a refusal can be traced to one
        // cause. This one bears the right names and only its issuer is wrong.
        m_mitm[u"other authority"_s] =
            m_otherCa.issueServer(u"mitm-ca"_s, {ip, u"DNS:orbdb.test"_s});
        // The right issuer, but a name that is neither the address nor the configured one.
        m_mitm[u"other host"_s] = m_ca.issueServer(u"mitm-host"_s, {u"DNS:other.test"_s});
        // The right issuer and names, but past its time.
        m_mitm[u"expired"_s] =
            m_ca.issueExpiredServer(u"mitm-expired"_s, {ip, u"DNS:orbdb.test"_s});
        // An empty folder name means the certificate was not made. Caught here, it is reported
        // with its reason and does not turn up later as an interceptor that will not start.
        for (auto it = m_mitm.cbegin(); it != m_mitm.cend(); ++it)
            QVERIFY2(!it->isEmpty(),
                     qPrintable(it.key() + u": "_s + m_ca.error() + m_otherCa.error()));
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
        QTest::newRow("preferred, by name") << int(TlsSettings::Mode::Preferred) << u"orbdb.test"_s;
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
        // The cipher is empty on a clear connection, as clearServer() checks, so this ties the
        // success to TLS itself.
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
        // Preferred lets a client go on in clear only where no TLS is offered. A server that
        // offers it with a certificate that fails the check is refused just as with required.
        QTest::newRow("another authority, preferred")
            << int(TlsSettings::Mode::Preferred) << true << QString();
        // The authority is the right one here, and the certificate is issued for the address and
        // orbdb.test only.
        QTest::newRow("another host name")
            << int(TlsSettings::Mode::Required) << false << u"other.test"_s;
        QTest::newRow("another host name, preferred")
            << int(TlsSettings::Mode::Preferred) << false << u"other.test"_s;
        // The name does match the certificate, so this shows that a matching name does not make up
        // for an unknown issuer.
        QTest::newRow("another authority and a configured name")
            << int(TlsSettings::Mode::Required) << true << u"orbdb.test"_s;
    }
    // The server is the rightful one throughout. What makes it a stranger is the client's side,
    // which is given the other authority's file or a name the certificate does not bear.
    void strangersAreRefused() {
        QFETCH(int, mode);
        QFETCH(bool, otherCa);
        QFETCH(QString, name);
        // Has to be announced before the connection is tried. It also works as a check, since Qt
        // Test fails a test whose expected message never comes.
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
            // The word for permission belongs to the message for a refused account, which
            // clearClientAgainstTlsOnly() expects. Here it would send the reader after the wrong
            // fault.
            QVERIFY2(!e.cause().contains(u"권한"_s), qPrintable(e.cause()));
        }
        QVERIFY(!db.isOpen());
    }

    // A man in the middle that passes the real server's greeting on and answers the
    // client's SSL request with a certificate of its own: both databases refuse it as a
    // certificate fault, and nothing of the login (the account's name, the password's
    // answer) reaches it.
    void interceptorIsRefused_data() {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("cert");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("logged");
        const int required = int(TlsSettings::Mode::Required);
        const int preferred = int(TlsSettings::Mode::Preferred);
        for (const bool directory : {true, false}) {
            const char* account = directory ? "directory" : "company";
            const auto row = [&](const char* what) {
                // Returns a pointer because a lambda's deduced return type would drop the
                // reference, and QTestData cannot be copied. The rows dereference it to stream
                // their values. The row's name may be a temporary, since newRow keeps a copy.
                return &QTest::newRow(qPrintable(
                    u"%1, %2"_s.arg(QLatin1StringView(account), QLatin1StringView(what))));
            };
            *row("another authority") << directory << u"other authority"_s << required << QString()
                                      << u"알 수 없는 기관"_s << u"refused, TLS:"_s;
            *row("another authority, preferred")
                << directory << u"other authority"_s << preferred << QString()
                << u"알 수 없는 기관"_s << u"refused, TLS:"_s;
            *row("another host") << directory << u"other host"_s << required << QString()
                                 << u"다른 서버"_s << u"refused, TLS:"_s;
            *row("another host, configured name")
                << directory << u"other host"_s << required << u"orbdb.test"_s << u"다른 서버"_s
                << u"refused, TLS:"_s;
            *row("expired") << directory << u"expired"_s << required << QString() << u"만료"_s
                            << u"refused, TLS:.*expired"_s;
            *row("expired, preferred, configured name")
                << directory << u"expired"_s << preferred << u"orbdb.test"_s << u"만료"_s
                << u"refused, TLS:.*expired"_s;
        }
    }
    void interceptorIsRefused() {
        QFETCH(bool, directory);
        QFETCH(QString, cert);
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QFETCH(QString, logged);
        const QString folder = m_mitm.value(cert);
        TlsInterceptor mitm(m_host, m_host, quint16(m_tlsServer.port), folder + u"/server.pem"_s,
                            folder + u"/server.key"_s, TlsInterceptor::Protocol::MariaDb);
        QVERIFY2(mitm.isValid(), qPrintable(mitm.error()));
        // Put together by hand because tlsParams() knows only the company account, and this test
        // covers the directory account as well.
        ConnectParams p = directory ? m_tlsDirectory : m_tlsServer;
        // Only the port changes. The host stays the same, so a check by address compares the same
        // address as with the real server.
        p.port = mitm.port();
        p.tls.mode = TlsSettings::Mode(mode);
        p.tls.caFile = m_ca.caFile();
        p.tls.verifyName = name;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
        Database db;
        try {
            db.connect(p);
            QFAIL("the interceptor's certificate must not be taken");
        } catch (const DbError& e) {
            QVERIFY2(e.certificateRefused(),
                     qPrintable(u"%1 %2"_s.arg(e.code()).arg(e.serverMessage())));
            // The one fault, not a list of every possible one.
            for (const QString& fault : {u"알 수 없는 기관"_s, u"다른 서버"_s, u"만료"_s})
                QVERIFY2(e.cause().contains(fault) == (fault == reason), qPrintable(e.cause()));
        }
        // A single connection shows that the refusal was final: no second try follows, not even
        // one in clear in the preferred mode.
        QVERIFY2(mitm.connections() == 1,
                 qPrintable(u"the client must have met the interceptor once, not %1 times"_s.arg(
                     mitm.connections())));
        // Printed in hex on a failure, as the bytes of a login need not be readable text.
        const QByteArray seen = mitm.received();
        QVERIFY2(seen.isEmpty() && !seen.contains(p.user.toUtf8()),
                 qPrintable(u"sent to the interceptor: "_s + QString::fromLatin1(seen.toHex())));
    }

    // The interceptor is a working one: a client that trusts its authority logs in through
    // it, and it reads the account's name. Without this, a refusal above could be the
    // interceptor's own fault. By a configured name, the certificate checked first is the
    // one the connector then takes.
    void interceptorReadsATrustingClient_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("by address") << QString();
        QTest::newRow("by name") << u"orbdb.test"_s;
    }
    void interceptorReadsATrustingClient() {
        QFETCH(QString, name);
        const QString folder = m_mitm.value(u"other authority"_s);
        TlsInterceptor mitm(m_host, m_host, quint16(m_tlsServer.port), folder + u"/server.pem"_s,
                            folder + u"/server.key"_s, TlsInterceptor::Protocol::MariaDb);
        QVERIFY2(mitm.isValid(), qPrintable(mitm.error()));
        // The certificate is the one refused above as coming from another authority. Here the
        // client is given that authority's file, and this alone makes it acceptable.
        ConnectParams p = tlsParams(TlsSettings::Mode::Required, m_otherCa.caFile(), name);
        p.port = mitm.port();
        Database db;
        try {
            db.connect(p);
        } catch (const DbError& e) {
            QFAIL(qPrintable(
                u"through the interceptor: %1 %2"_s.arg(e.code()).arg(e.serverMessage())));
        }
        // A query that comes back shows that the interceptor passes traffic on in both directions
        // and not just the handshake.
        QCOMPARE(db.query({u"SELECT COUNT(*) n FROM userData"_s, {}}).rowCount(), 1);
        QVERIFY2(mitm.received().contains(p.user.toUtf8()),
                 "the interceptor must read the login in clear");
    }

    // A server whose certificate is swapped after the first look: the connector takes only
    // the certificate that was checked, and sends nothing to the other.
    void certificateSwappedAfterTheCheck() {
        // Issued by the site's authority for the configured name, so the first look finds nothing
        // wrong.
        const QString right = m_ca.issueServer(u"mitm-right"_s, {u"DNS:orbdb.test"_s});
        QVERIFY2(!right.isEmpty(), qPrintable(m_ca.error()));
        TlsInterceptor mitm(m_host, m_host, quint16(m_tlsServer.port), right + u"/server.pem"_s,
                            right + u"/server.key"_s, TlsInterceptor::Protocol::MariaDb);
        QVERIFY2(mitm.isValid(), qPrintable(mitm.error()));
        // The site's own authority signed both: only the name tells them apart.
        const QString other = m_mitm.value(u"other host"_s);
        // The second connection is the one that is to meet the other certificate: the first is the
        // look at the certificate, the second the connector's own.
        mitm.swapCertificate(2, other + u"/server.pem"_s, other + u"/server.key"_s);
        // A name is configured because it is then that the certificate is looked at first and the
        // connector held to that same one.
        ConnectParams p = tlsParams(TlsSettings::Mode::Required, m_ca.caFile(), u"orbdb.test"_s);
        p.port = mitm.port();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refused, TLS:"_s));
        Database db;
        try {
            db.connect(p);
            QFAIL("a certificate other than the one checked must not be taken");
        } catch (const DbError& e) {
            QVERIFY2(e.certificateRefused(), qPrintable(e.serverMessage()));
            QVERIFY2(e.cause().contains(u"다른 서버"_s), qPrintable(e.cause()));
        }
        // With a single connection the swap would not have come into play, and the refusal would
        // say nothing about it.
        QCOMPARE(mitm.connections(), 2);
        QVERIFY2(mitm.received().isEmpty(), "nothing of the login may reach the swapped server");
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
        // This is the shared server, which offers no TLS, and not the one started by this test.
        ConnectParams p = TestDb().companyParams();
        p.tls.mode = TlsSettings::Mode(mode);
        p.tls.caFile = m_ca.caFile();
        // Announced only for the refused row: in the other no such message is expected, and
        // waiting for one in vain would fail the test.
        if (!connects)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refused, TLS:"_s));
        Database db;
        try {
            db.connect(p);
            QVERIFY2(connects, "required TLS must refuse a server without it");
            QVERIFY2(db.tlsCipher().isEmpty(), "the shared server offers no TLS");
        } catch (const DbError& e) {
            QVERIFY2(!connects, qPrintable(e.serverMessage()));
            // The same code as for a bad certificate, although no certificate was shown. The cast
            // is there because QCOMPARE wants both sides of one type.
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
        // The Latin marker reads the same in any encoding that extends ASCII, while the Korean
        // name is looked for in its CP949 bytes, so the search does not hang on the connection's
        // character set alone.
        const QString customer = u"고객 홍길동 010-9876-5432 ORBCAPTURE"_s;
        ConnectParams p = tls ? tlsParams(TlsSettings::Mode::Required, m_ca.caFile(), m_host)
                              : TestDb().companyParams();
        // The proxy relays the bytes as they are, so the client still sees the real server's
        // certificate and can verify it through the proxy's port.
        TcpProxy proxy(m_host, m_host, quint16(p.port));
        p.port = proxy.port();
        Database db;
        db.connect(p);
        // The text goes out as a parameter and comes back as the result, so it crosses the wire in
        // both directions.
        const ResultSet r = db.query({u"SELECT ? AS v"_s, {customer}});
        QCOMPARE(r.text(0, 0), customer);
        // The session is ended before the capture is read, so that it covers the whole of it.
        db.close();
        const QByteArray wire = proxy.captured();
        QVERIFY2(!wire.isEmpty(), "the proxy must have relayed the session");
        const bool seen = wire.contains("ORBCAPTURE") || wire.contains(cp949::encode(u"홍길동"_s));
        // One condition for both rows: with TLS the text must not be seen, in clear it must be. If
        // the clear row found nothing, the TLS row would prove nothing.
        QVERIFY2(seen != tls, tls ? "customer text crossed the wire in clear"
                                  : "the capture must see a clear session's text");
    }

    // An account that requires a client certificate takes the one the site configures,
    // and refuses a client without it.
    void clientCertificate() {
        const IniFile admin(m_serverDir.filePath(u"testdb.conf"_s));
        // The administrator has to use TLS as well, because this server takes no clear connection.
        ConnectParams a = tlsParams(TlsSettings::Mode::Required, m_ca.caFile());
        a.user = admin.readString(u"admin"_s, u"user"_s);
        a.password = admin.readString(u"admin"_s, u"password"_s);
        Database adminDb;
        adminDb.connect(a);
        // REQUIRE X509 asks for a valid client certificate on top of the password. OR REPLACE
        // keeps the statement from failing on an account that already exists.
        adminDb.exec(
            {u"CREATE OR REPLACE USER 'orbcert'@'%' IDENTIFIED BY 'cert-pw' REQUIRE X509"_s, {}});
        const QString client = m_ca.issueClient(u"agent"_s);
        QVERIFY2(!client.isEmpty(), qPrintable(m_ca.error()));

        ConnectParams p = tlsParams(TlsSettings::Mode::Required, m_ca.caFile());
        p.user = u"orbcert"_s;
        p.password = u"cert-pw"_s;
        // The new account has been granted no rights, so asking for a database would be refused
        // for a reason unrelated to the certificate.
        p.database.clear();
        {
            // The TLS connection itself is good here. It is the account the server refuses, with
            // 1045, access denied, and the pattern is tied to the end of the message so that no
            // other code fits.
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(u"connect to .* failed, database error 1045$"_s));
            Database db;
            QVERIFY_THROWS_EXCEPTION(DbError, db.connect(p));
        }
        // The client's files have the same names as a server's, server.pem and server.key, in a
        // folder of their own.
        p.tls.certFile = client + u"/server.pem"_s;
        p.tls.keyFile = client + u"/server.key"_s;
        // A fresh object, so that nothing of the failed attempt above can play a part in this one.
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
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"connect to .* failed, database error 1045$"_s));
        Database db;
        try {
            // Used as it stands: no test sets a TLS mode in m_tlsServer itself, so this client
            // goes out in clear.
            db.connect(m_tlsServer);
            QFAIL("a TLS-only server must refuse a clear client");
        } catch (const DbError& e) {
            QCOMPARE(e.code(), 1045u);
            // The counterpart of strangersAreRefused(): there the cause names the certificate and
            // not the permission, here the permission and no certificate fault.
            QVERIFY2(!e.certificateRefused(), "a refused account is not a certificate fault");
            QVERIFY2(e.cause().contains(u"권한"_s), qPrintable(e.cause()));
        }
    }
};

QTEST_GUILESS_MAIN(TestDbTls)
#include "tst_dbtls.moc"
