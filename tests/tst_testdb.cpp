// The private database server that scripts/testdb.sh starts for the tests:
// the client's accounts must have exactly the rights the real servers give
// them, table names must fold, and Korean text outside KS X 1001 must be
// stored as Windows code page 949 bytes. Everything goes through the stock
// mariadb client, so this test does not depend on our own database wrapper.

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using IniSections = QHash<QString, QHash<QString, QString>>;

// Just enough INI for the two files the script writes: sections, key=value,
// and # comments.
IniSections readIni(const QString& path) {
    IniSections out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QString section;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            out[section][line.left(eq)] = line.mid(eq + 1);
    }
    return out;
}

struct Account {
    QString host;
    QString port = u"3306"_s;
    QString user;
    QString password;
};

struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestDb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void configFilesArePrivate();
    void companyAccountSeesTheSchema();
    void tableNamesFoldCase();
    void directoryAccountIsReadOnly();
    void directoryLoginLookup();
    void companyAccountCannotChangeTheSchema();
    void adminAccountCanResetData();
    void cp949ExtensionRoundTrips();
    void notListeningOnOtherLoopbackAddresses();
    void schemaIsTheOneAsked();

private:
    Result run(const Account& a, const QString& database, const QByteArray& sql,
               const QString& charset = u"utf8mb4"_s);

    QString m_client;
    QString m_clientConf;
    QString m_adminConf;
    Account m_dir;
    Account m_app;
    Account m_admin;
    QString m_schema;
};

void TestDb::initTestCase() {
    m_clientConf = qEnvironmentVariable("ORBELIN_CONFIG");
    m_adminConf = qEnvironmentVariable("ORB_TESTDB_CONF");
    QVERIFY2(!m_clientConf.isEmpty(), "ORBELIN_CONFIG is not set");
    QVERIFY2(!m_adminConf.isEmpty(), "ORB_TESTDB_CONF is not set");

    m_client = QStandardPaths::findExecutable(u"mariadb"_s);
    QVERIFY2(!m_client.isEmpty(), "the mariadb client is not on PATH");

    const IniSections client = readIni(m_clientConf);
    const IniSections admin = readIni(m_adminConf);
    QVERIFY2(client.contains(u"directory"_s), qPrintable(m_clientConf));
    QVERIFY2(admin.contains(u"admin"_s), qPrintable(m_adminConf));

    const auto& d = client[u"directory"_s];
    const auto& c = client[u"company"_s];
    const auto& s = admin[u"admin"_s];
    m_dir = {d.value(u"host"_s), u"3306"_s, d.value(u"user"_s), d.value(u"password"_s)};
    // The company server's address comes from the directory at login; in the
    // test setup both databases live on the same server.
    m_app = {d.value(u"host"_s), u"3306"_s, c.value(u"user"_s), c.value(u"password"_s)};
    m_admin = {s.value(u"host"_s), s.value(u"port"_s), s.value(u"user"_s), s.value(u"password"_s)};
    m_schema = s.value(u"schema"_s);

    QCOMPARE(m_dir.user, u"orbdir"_s);
    QCOMPARE(m_app.user, u"orbapp"_s);
    QCOMPARE(m_admin.user, u"orbadmin"_s);
    QCOMPARE(m_admin.host, m_dir.host);
    QCOMPARE(m_dir.password.size(), 20);
    QVERIFY(m_app.password != m_dir.password);
    QVERIFY(m_admin.password != m_app.password);
}

Result TestDb::run(const Account& a, const QString& database, const QByteArray& sql,
                   const QString& charset) {
    QProcess p;
    // --no-defaults first: no option file of this machine may change the
    // account or the character set under test.
    p.start(m_client,
            {u"--no-defaults"_s, u"--protocol=TCP"_s, u"-h"_s, a.host, u"-P"_s, a.port, u"-u"_s,
             a.user, u"--password="_s + a.password, u"--default-character-set="_s + charset,
             u"--batch"_s, u"--skip-column-names"_s, u"--connect-timeout=5"_s, database});
    Result r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(sql);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void TestDb::configFilesArePrivate() {
    // Both files hold passwords.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString& path : {m_clientConf, m_adminConf}) {
        QFile f(path);
        QVERIFY2(f.exists(), qPrintable(path));
        const auto perms =
            f.permissions() &
            (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
             QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        QCOMPARE(perms, ownerOnly);
    }
}

void TestDb::companyAccountSeesTheSchema() {
    const Result r = run(m_app, u"orbdata"_s,
                         "SELECT COUNT(*) FROM information_schema.tables"
                         " WHERE table_schema='orbdata' AND table_name='callback';");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out.trimmed(), QByteArray("1"));

    // The account must not see the directory.
    const Result dir = run(m_app, u"orbdata"_s, "SELECT COUNT(*) FROM orb.manager;");
    QVERIFY(dir.exitCode != 0);
    QVERIFY2(dir.err.contains("denied"), dir.err.constData());
}

void TestDb::tableNamesFoldCase() {
    const Result mixed = run(m_app, u"orbdata"_s, "SELECT 1 FROM userData;");
    QVERIFY2(mixed.exitCode == 0, mixed.err.constData());
    const Result lower = run(m_app, u"orbdata"_s, "SELECT 1 FROM userdata;");
    QVERIFY2(lower.exitCode == 0, lower.err.constData());

    // A row written under one spelling is read under the other.
    const Result r = run(m_app, u"orbdata"_s,
                         "INSERT INTO userData (ucode, number) VALUES ('tst_fold', '0101234');"
                         "SELECT COUNT(*) FROM USERDATA WHERE ucode='tst_fold';"
                         "DELETE FROM userdata WHERE ucode='tst_fold';"
                         "SELECT COUNT(*) FROM userData WHERE ucode='tst_fold';");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("1\n0\n"));
}

void TestDb::directoryAccountIsReadOnly() {
    const Result read = run(
        m_dir, u"orb"_s, "SELECT COUNT(*) FROM manager m LEFT JOIN server s ON s.scode = m.scode;");
    QVERIFY2(read.exitCode == 0, read.err.constData());

    const Result write =
        run(m_dir, u"orb"_s, "INSERT INTO manager (user, password) VALUES ('tst_ro', 'x');");
    QVERIFY(write.exitCode != 0);
    QVERIFY2(write.err.contains("INSERT command denied"), write.err.constData());

    const Result other = run(m_dir, u"orb"_s, "SELECT COUNT(*) FROM orbdata.userData;");
    QVERIFY(other.exitCode != 0);
    QVERIFY2(other.err.contains("denied"), other.err.constData());
}

void TestDb::directoryLoginLookup() {
    const Result seed =
        run(m_admin, u"orb"_s,
            "DELETE FROM manager WHERE user LIKE 'tst\\_%';"
            "DELETE FROM server WHERE scode = 'TSTS';"
            "INSERT INTO server (scode, ip, company) VALUES ('TSTS', '127.0.0.99', 'tst');"
            "INSERT INTO manager (user, password, scode) VALUES"
            " ('tst_known', 'Secret12', 'TSTS'), ('tst_orphan', 'x', 'NOSUCH');");
    QVERIFY2(seed.exitCode == 0, seed.err.constData());

    // ip and company unqualified, as the login writes them.
    const auto lookup = [this](const QByteArray& user, const QByteArray& password) {
        return run(m_dir, u"orb"_s,
                   "SELECT IFNULL(ip, 'NULL'), IFNULL(company, 'NULL') FROM manager m"
                   " LEFT JOIN server s ON s.scode = m.scode"
                   " WHERE m.user = '" +
                       user + "' AND m.password = '" + password + "';");
    };
    Result r = lookup("tst_known", "Secret12");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("127.0.0.99\ttst\n"));

    // The password is compared byte for byte, the user name is not.
    r = lookup("tst_known", "secret12");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray());
    r = lookup("TST_KNOWN", "Secret12");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("127.0.0.99\ttst\n"));

    // A manager whose scode names no server still logs in, with no address.
    r = lookup("tst_orphan", "x");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("NULL\tNULL\n"));

    // The user name is unique.
    const Result twice =
        run(m_admin, u"orb"_s, "INSERT INTO manager (user, password) VALUES ('tst_known', 'y');");
    QVERIFY(twice.exitCode != 0);
    QVERIFY2(twice.err.contains("Duplicate entry"), twice.err.constData());

    const Result clean = run(m_admin, u"orb"_s,
                             "DELETE FROM manager WHERE user LIKE 'tst\\_%';"
                             "DELETE FROM server WHERE scode = 'TSTS';");
    QVERIFY2(clean.exitCode == 0, clean.err.constData());
}

void TestDb::companyAccountCannotChangeTheSchema() {
    const Result create = run(m_app, u"orbdata"_s, "CREATE TABLE tst_nope (Id INT);");
    QVERIFY(create.exitCode != 0);
    QVERIFY2(create.err.contains("CREATE command denied"), create.err.constData());

    const Result drop = run(m_app, u"orbdata"_s, "DROP TABLE phone;");
    QVERIFY(drop.exitCode != 0);
    QVERIFY2(drop.err.contains("DROP command denied"), drop.err.constData());
}

void TestDb::adminAccountCanResetData() {
    const Result r = run(m_admin, u"orbdata"_s,
                         "CREATE TABLE tst_scratch (Id INT AUTO_INCREMENT PRIMARY KEY, v INT);"
                         "INSERT INTO tst_scratch (v) VALUES (7), (8);"
                         "TRUNCATE TABLE tst_scratch;"
                         "INSERT INTO tst_scratch (v) VALUES (9);"
                         "SELECT Id, v FROM tst_scratch;"
                         "DROP TABLE tst_scratch;");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // TRUNCATE starts the database's numbering again.
    QCOMPARE(r.out, QByteArray("1\t9\n"));

    const Result dir = run(m_admin, u"orb"_s, "DELETE FROM manager WHERE user='tst_none';");
    QVERIFY2(dir.exitCode == 0, dir.err.constData());
}

void TestDb::cp949ExtensionRoundTrips() {
    // 똠 and 펲 are outside KS X 1001; code page 949 gives them 8C 63 and BC 84.
    const QByteArray cp949 = "\x8c\x63\xbc\x84 \xbb\xf3\xb4\xe3"; // 똠펲 상담
    const QByteArray utf8 = "\xeb\x98\xa0\xed\x8e\xb2 \xec\x83\x81\xeb\x8b\xb4";

    // Written as euckr bytes, the way the client sends them...
    const Result w = run(m_app, u"orbdata"_s,
                         "DELETE FROM phone WHERE grName='tst_cp949';"
                         "INSERT INTO phone (grName, name) VALUES ('tst_cp949', '" +
                             cp949 + "');",
                         u"euckr"_s);
    QVERIFY2(w.exitCode == 0, w.err.constData());

    // ...stored as those bytes and counted as characters...
    const Result stored =
        run(m_app, u"orbdata"_s,
            "SELECT HEX(name), CHAR_LENGTH(name) FROM phone WHERE grName='tst_cp949';");
    QVERIFY2(stored.exitCode == 0, stored.err.constData());
    QCOMPARE(stored.out, QByteArray("8C63BC8420BBF3B4E3\t5\n"));

    // ...read back unchanged, and understood by the server as the same text.
    const Result back =
        run(m_app, u"orbdata"_s, "SELECT name FROM phone WHERE grName='tst_cp949';", u"euckr"_s);
    QVERIFY2(back.exitCode == 0, back.err.constData());
    QCOMPARE(back.out, cp949 + '\n');

    const Result asUtf8 =
        run(m_app, u"orbdata"_s,
            "SELECT name FROM phone WHERE grName='tst_cp949';"
            "SELECT COUNT(*) FROM phone WHERE grName='tst_cp949' AND name LIKE '%" +
                utf8.left(3) +
                "%';"
                // 똠's second byte is 'c': a byte-wise LIKE would match it
                "SELECT COUNT(*) FROM phone WHERE grName='tst_cp949' AND name LIKE '%c%';"
                "DELETE FROM phone WHERE grName='tst_cp949';");
    QVERIFY2(asUtf8.exitCode == 0, asUtf8.err.constData());
    QCOMPARE(asUtf8.out, utf8 + "\n1\n0\n");
}

void TestDb::notListeningOnOtherLoopbackAddresses() {
    // The server binds its own address only, so it never stands in for (or
    // collides with) a server of the machine on 127.0.0.1.
    if (m_app.host == u"127.0.0.1"_s)
        QSKIP("the test server was put on 127.0.0.1 itself");
    Account elsewhere = m_app;
    elsewhere.host = u"127.0.0.1"_s;
    // Refused, or another server that does not know our password: either way
    // not ours, which would let orbapp in from anywhere.
    const Result r = run(elsewhere, u"orbdata"_s, "SELECT @@pid_file;");
    QVERIFY2(r.exitCode != 0, r.out.constData());
}

void TestDb::schemaIsTheOneAsked() {
    // Every table keyed by Id, whatever else the schema has.
    const Result keys = run(m_admin, u"orbdata"_s,
                            "SELECT COUNT(*) FROM information_schema.tables T WHERE "
                            "table_schema='orbdata' AND NOT EXISTS (SELECT 1 FROM "
                            "information_schema.statistics S WHERE S.table_schema='orbdata' AND "
                            "S.table_name=T.table_name AND S.index_name='PRIMARY' AND "
                            "S.column_name='Id');");
    QVERIFY2(keys.exitCode == 0, keys.err.constData());
    QCOMPARE(keys.out.trimmed(), QByteArray("0"));

    const Result r = run(m_admin, u"orbdata"_s,
                         "SELECT DISTINCT index_name FROM information_schema.statistics WHERE "
                         "table_schema='orbdata' AND index_name<>'PRIMARY';");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QStringList names = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    // The names of scripts/sql/orbdata.sql, in order, which another site's schema lacks.
    const QStringList ours = {u"callback_date"_s,        u"called_number_id"_s,
                              u"called_ucode_date"_s,    u"ring_ucode_date"_s,
                              u"sms_ucode_date"_s,       u"user_ucode"_s,
                              u"userdata_ucode_done"_s,  u"userdata_ucode_number"_s,
                              u"userdata_ucode_rdate"_s, u"userdata_ucode_result"_s};
    const QString found = names.join(u' ');
    if (m_schema.isEmpty() || m_schema == u"ours"_s) {
        QCOMPARE(names, ours);
    } else if (m_schema == u"plain"_s) {
        QVERIFY2(!names.isEmpty(), "the plain schema has indexes besides the primary keys");
        for (const QString& name : ours)
            QVERIFY2(!names.contains(name), qPrintable(found));
    } else {
        QCOMPARE(m_schema, u"bare"_s);
        QVERIFY2(names.isEmpty(), qPrintable(found));
    }
}

QTEST_GUILESS_MAIN(TestDb)
#include "tst_testdb.moc"
