// The remembered login password: what goes into the settings file must never be the
// password itself, must open again only with this user's key, and anything that does
// not open must come back as it was rather than as garbage or a crash.

#include "app/vault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace

class TestVault : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void roundTrip_data();
    void roundTrip();
    void nonceDiffers();
    void clearValueUnchanged_data();
    void clearValueUnchanged();
    void otherKeyFile();
    void damaged_data();
    void damaged();
    void emptyStaysEmpty();
    void keyFileModes();
    void widenedKeyFileNarrowed_data();
    void widenedKeyFileNarrowed();
    void keyCannotBeMade();

private:
    QString keyPath(const QString& name) const { return m_dir.filePath(name + u"/login.key"_s); }

    QTemporaryDir m_dir;
};

void TestVault::roundTrip_data() {
    QTest::addColumn<QString>("password");

    QTest::newRow("ASCII") << u"Secret#2025"_s;
    QTest::newRow("one character") << u"!"_s;
    QTest::newRow("Korean") << u"비밀번호똠"_s;
    QTest::newRow("emoji and symbols") << u"p\U0001F511=,;\"'"_s;
    QTest::newRow("marker inside") << u"sbx1:sbx1:"_s;
    QTest::newRow("long") << QString(4000, u'가') + u"end"_s;
}

void TestVault::roundTrip() {
    QFETCH(QString, password);

    const PasswordVault vault(keyPath(u"round"_s));
    const QString stored = vault.protect(password);
    QVERIFY(stored.startsWith(vault.marker()));
    QVERIFY(!stored.contains(password));
    // The settings file is written in any encoding; the protected form must survive all.
    for (QChar c : stored)
        QVERIFY(c.unicode() >= 0x21 && c.unicode() < 0x7f);
    QCOMPARE(vault.unprotect(stored), password);

    // A later run of the program opens it with the same key file.
    QCOMPARE(PasswordVault(keyPath(u"round"_s)).unprotect(stored), password);
}

void TestVault::nonceDiffers() {
    const PasswordVault vault(keyPath(u"nonce"_s));
    const QString a = vault.protect(u"same password"_s);
    const QString b = vault.protect(u"same password"_s);
    QVERIFY(!a.isEmpty());
    QVERIFY(a != b);
    QCOMPARE(vault.unprotect(a), vault.unprotect(b));
}

void TestVault::clearValueUnchanged_data() {
    QTest::addColumn<QString>("stored");

    // Earlier versions kept the password in clear; it must keep working.
    QTest::newRow("ASCII") << u"Secret#2025"_s;
    QTest::newRow("Korean") << u"비밀번호"_s;
    QTest::newRow("marker not at start") << u"x sbx1:abc"_s;
    QTest::newRow("marker in other case") << u"SBX1:AAAA"_s;
    QTest::newRow("marker alone") << u"sbx1:"_s;
    QTest::newRow("marker and short text") << u"sbx1:abc"_s;
    QTest::newRow("marker, not Base64") << u"sbx1:비밀!!!!"_s;
}

void TestVault::clearValueUnchanged() {
    QFETCH(QString, stored);
    const PasswordVault vault(keyPath(u"clear"_s));
    vault.protect(u"make the key"_s);
    QCOMPARE(vault.unprotect(stored), stored);
}

void TestVault::otherKeyFile() {
    const PasswordVault mine(keyPath(u"mine"_s));
    const QString stored = mine.protect(u"Secret#2025"_s);
    QVERIFY(stored.startsWith(PasswordVault::marker()));

    // Another user's key: the value is kept as it is, never decrypted to garbage.
    const PasswordVault theirs(keyPath(u"theirs"_s));
    theirs.protect(u"their own"_s);
    QVERIFY(QFile::exists(keyPath(u"theirs"_s)));
    QCOMPARE(theirs.unprotect(stored), stored);

    // No key file at all, and reading does not make one.
    const PasswordVault none(keyPath(u"none"_s));
    QCOMPARE(none.unprotect(stored), stored);
    QVERIFY(!QFile::exists(keyPath(u"none"_s)));
}

void TestVault::damaged_data() {
    // Index of the character changed, from the end when negative; 0 (inside the
    // marker) means none. Then how many characters are cut off the end.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("chop");

    QTest::newRow("first nonce character") << 5 << 0;
    QTest::newRow("in the tag") << 45 << 0;
    QTest::newRow("last character") << -1 << 0;
    QTest::newRow("truncated by one") << 0 << 1;
    QTest::newRow("truncated by four") << 0 << 4;
    QTest::newRow("cut to the nonce") << 0 << 60;
    QTest::newRow("changed and truncated") << 20 << 8;
}

void TestVault::damaged() {
    QFETCH(int, position);
    QFETCH(int, chop);

    const PasswordVault vault(keyPath(u"damaged"_s));
    // 24 nonce + 16 tag + 29 bytes: a multiple of three, so no "=" padding at the end and
    // every character carries six bits that count.
    const QString good = vault.protect(u"Secret#2025 with some length!"_s);
    QCOMPARE(good.size(), vault.marker().size() + 92);
    QCOMPARE(vault.unprotect(good), u"Secret#2025 with some length!"_s);

    QString bad = good;
    if (position != 0) {
        const qsizetype at = position > 0 ? position : bad.size() + position;
        bad[at] = bad.at(at) == u'A' ? u'B' : u'A';
    }
    bad.chop(chop);
    QCOMPARE(vault.unprotect(bad), bad);
}

void TestVault::emptyStaysEmpty() {
    const QString key = keyPath(u"empty"_s);
    const PasswordVault vault(key);
    QVERIFY(vault.protect(QString()).isEmpty());
    QVERIFY(vault.protect(u""_s).isEmpty());
    QVERIFY(vault.unprotect(QString()).isEmpty());
    // Nothing to protect needs no key.
    QVERIFY(!QFile::exists(key));
}

void TestVault::keyFileModes() {
    const QString key = keyPath(u"modes"_s);
    QVERIFY(!QFileInfo::exists(QFileInfo(key).absolutePath()));
    QVERIFY(!PasswordVault(key).protect(u"pw"_s).isEmpty());

    QCOMPARE(modeOf(key), 0600);
    QCOMPARE(modeOf(QFileInfo(key).absolutePath()), 0700);
    QCOMPARE(QFileInfo(key).size(), 32);
}

void TestVault::widenedKeyFileNarrowed_data() {
    QTest::addColumn<bool>("byProtect"); // which use finds it widened

    QTest::newRow("protect") << true;
    QTest::newRow("unprotect") << false;
}

void TestVault::widenedKeyFileNarrowed() {
    QFETCH(bool, byProtect);

    const QString key = keyPath(byProtect ? u"wide-p"_s : u"wide-u"_s);
    const PasswordVault vault(key);
    const QString stored = vault.protect(u"pw"_s);
    QCOMPARE(modeOf(key), 0600);

    QVERIFY(QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                           QFile::ReadOther));
    QCOMPARE(modeOf(key), 0644);

    if (byProtect)
        QVERIFY(!vault.protect(u"pw2"_s).isEmpty());
    else
        QCOMPARE(vault.unprotect(stored), u"pw"_s);
    QCOMPARE(modeOf(key), 0600);
}

void TestVault::keyCannotBeMade() {
    // The key's folder would have to be made where a plain file already is.
    const QString blocker = m_dir.filePath(u"blocker"_s);
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    const PasswordVault vault(blocker + u"/login.key"_s);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot use the password key file"_s));
    // Never the password in clear as a fallback.
    QCOMPARE(vault.protect(u"Secret#2025"_s), QString());
}

QTEST_GUILESS_MAIN(TestVault)
#include "tst_vault.moc"
