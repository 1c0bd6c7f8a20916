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
    // The request for a recording reads back as the names it was made of, whatever text
    // the row held: the file channel's writer is the messaging channel's.
    void requestReadsBackAsItsNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        QTest::newRow("plain") << u"20261220-0212345678.wav"_s << u"2026-12-20"_s;
        QTest::newRow("quote and backslash") << u"a\"b\\c.wav"_s << u"2026-12-20"_s;
        QTest::newRow("lone low surrogate") << QString(QChar(0xDDDD)) << u"2026-12-20"_s;
        QTest::newRow("lone high surrogate in the date")
            << u"a.wav"_s << (u"2026-12-2"_s + QChar(0xD800));
        QTest::newRow("pair outside the BMP") << u"😀.wav"_s << QString();
    }
    void requestReadsBackAsItsNames() {
        QFETCH(QString, name);
        QFETCH(QString, date);
        const QByteArray request = recordings::requestMessage(name, date);
        const std::optional<recordings::Announcement> back = recordings::parseAnnouncement(request);
        QVERIFY2(back.has_value(), request.constData());
        QVERIFY2(back->filename == name, request.constData());
        QVERIFY2(back->ucode == date, request.constData());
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
