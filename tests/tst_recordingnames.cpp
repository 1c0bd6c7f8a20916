#include "files/recordings.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Names the server or the database give a recording, and where they would land: only a
// plain name may, and it lands inside the recordings folder.
class TestRecordingNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyPlainNamesPass_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("wave file") << u"20261220-0212345678.wav"_s << true;
        QTest::newRow("Korean") << u"홍길동 통화.mp3"_s << true;
        QTest::newRow("colon inside") << u"a:b.wav"_s << true;
        QTest::newRow("dots inside") << u"..a.wav"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << u"."_s << false;
        QTest::newRow("dot dot") << u".."_s << false;
        QTest::newRow("separator") << u"a/b"_s << false;
        QTest::newRow("backslash") << u"a\\b"_s << false;
        QTest::newRow("control character") << u"a\u0001b"_s << false;
        QTest::newRow("resource") << u":/qt-project.org/x"_s << false;
        QTest::newRow("resource without slash") << u":rec.wav"_s << false;
    }
    void onlyPlainNamesPass() {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(recordings::isPlainName(name), plain);
        if (!plain)
            return;
        // A plain name stays a file of the folder it is put in.
        const QString base = u"/tmp/base"_s;
        const QFileInfo path(recordings::recordingPath(base, u"2026-12-20"_s, name));
        QCOMPARE(path.absolutePath(), recordings::dateFolder(base, u"2026-12-20"_s));
        QCOMPARE(path.fileName(), name);
    }
};

QTEST_GUILESS_MAIN(TestRecordingNames)
#include "tst_recordingnames.moc"
