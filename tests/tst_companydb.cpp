#include "app/config.h"
#include "app/session.h"
#include "data/companydb.h"
#include "desk/mainwindow.h"
#include "deskfixture.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Opening the company database from the desk: the callback table check and the one box
// of a failed connection.
class TestCompanyDb : public QObject {
    Q_OBJECT
    TestDb m_db;
    ClientConfig m_config;
    QString m_callbackDdl;

    void dropCallback() { m_db.exec(u"DROP TABLE orbdata.callback"_s); }
    void restoreCallback() {
        if (m_db.query(u"SHOW TABLES FROM orbdata LIKE 'callback'"_s).rowCount() == 0)
            m_db.exec(m_callbackDdl);
    }

private Q_SLOTS:
    void initTestCase() {
        m_config = ClientConfig::load(TestDb::configPath());
        m_callbackDdl = m_db.query(u"SHOW CREATE TABLE orbdata.callback"_s).text(0, 1);
        QVERIFY(!m_callbackDdl.isEmpty());
    }
    void init() {
        // Empty tables whatever ran before: the end-to-end tests leave their company behind.
        m_db.reset();
        setConfig(m_config);
        restoreCallback();
        session().MyHost = m_db.host();
    }
    void cleanupTestCase() { restoreCallback(); }

    void callbackCheck_data() {
        QTest::addColumn<bool>("withTable");
        QTest::newRow("with callback") << true;
        QTest::newRow("without callback") << false;
    }
    void callbackCheck() {
        QFETCH(bool, withTable);
        if (!withTable)
            dropCallback();
        ScriptedDialogs boxes;
        TfmMain w;
        w.show();
        // Looked for on the worker, off the window's thread.
        QTRY_COMPARE(w.workLists()->callbackEnabled(), withTable);
        QTRY_COMPARE(w.database().pendingJobs(), 0);
        QVERIFY(boxes.shown.isEmpty());
        // The connection is the euckr one the lists read through.
        const DbOutcome<QString> charset = onWorker<QString>(w.database(), [](Database& db) {
            return db.query({u"SELECT @@character_set_connection"_s, {}}).text(0, 0);
        });
        QCOMPARE(charset.value.value_or(QString()), u"euckr"_s);
    }

    void failureIsOneBoxAndTheWindowStays_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("password");
        QTest::newRow("server unreachable") << u"127.0.0.79"_s << QString();
        QTest::newRow("empty host (NULL ip)") << QString() << QString();
        QTest::newRow("wrong account") << u"<db>"_s << u"wrong-password"_s;
    }
    void failureIsOneBoxAndTheWindowStays() {
        QFETCH(QString, host);
        QFETCH(QString, password);
        session().MyHost = host == u"<db>"_s ? m_db.host() : host;
        ClientConfig c = m_config;
        c.connectTimeoutSec = 2;
        if (!password.isEmpty())
            c.companyPassword = password;
        setConfig(c);
        ScriptedDialogs boxes;
        TfmMain w;
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{u"MySQL 서버에 연결할 수 없습니다."_s},
                                  30000);
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Message);
        QVERIFY(w.isVisible());
        QVERIFY(w.workLists()->callbackEnabled()); // keeps its state from the start
    }

    void laterStatementsConnectOnceTheServerIsBack() {
        // The first connect fails (as with a database restarting); once the account works
        // again, the next statement connects by itself.
        m_db.exec(u"ALTER USER IF EXISTS 'orbapp'@'%' ACCOUNT LOCK"_s);
        ScriptedDialogs boxes;
        TfmMain w;
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.size(), 1, 30000);
        m_db.exec(u"ALTER USER IF EXISTS 'orbapp'@'%' ACCOUNT UNLOCK"_s);
        const DbOutcome<QString> count = onWorker<QString>(w.database(), [](Database& db) {
            return db.query({u"SELECT COUNT(*) FROM userData"_s, {}}).text(0, 0);
        });
        QCOMPARE(count.value.value_or(QString()), u"0"_s);
    }

    // Out of reach at the first connection: the callback table is looked for once the
    // database answers, so a company without one gets no failing callback list.
    void callbackCheckedOnceTheServerIsBack_data() {
        QTest::addColumn<bool>("withTable");
        QTest::newRow("with callback") << true;
        QTest::newRow("without callback") << false;
    }
    void callbackCheckedOnceTheServerIsBack() {
        QFETCH(bool, withTable);
        if (!withTable)
            dropCallback();
        m_db.exec(u"ALTER USER IF EXISTS 'orbapp'@'%' ACCOUNT LOCK"_s);
        ScriptedDialogs boxes;
        TfmMain w;
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{u"MySQL 서버에 연결할 수 없습니다."_s},
                                  30000);
        m_db.exec(u"ALTER USER IF EXISTS 'orbapp'@'%' ACCOUNT UNLOCK"_s);
        w.workLists()->queryAll(); // as the server's login reply has the lists read
        QTRY_COMPARE(w.database().pendingJobs(), 0);
        QVERIFY2(listsRead(w.workLists()), "the lists are read");
        QVERIFY2(boxes.shown.size() == 1, qPrintable(boxes.texts().join(u" | "_s)));
        QCOMPARE(w.workLists()->callbackEnabled(), withTable);
    }

    void statementTextOfTheCheck() {
        QCOMPARE(companydb::callbackCheckText(),
                 u"SELECT COUNT(*) cnt FROM Information_schema.tables WHERE table_schema = "
                 "'orbdata' AND table_name = 'callback';"_s);
    }
};

QTEST_MAIN(TestCompanyDb)
#include "tst_companydb.moc"
