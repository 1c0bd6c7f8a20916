// The desk's recording player as the agent meets it, on the offscreen platform: where a
// recording goes when the machine has no audio output, and the player's keys, slider,
// outline and outside-program button on a generated recording, whatever the media
// back-end makes of the sound itself.

#include "desk/recordingplayer.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QAudioDevice>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// seconds of 8 kHz mono 16-bit PCM, as the company server keeps its recordings: silent in
// the first half, a loud square wave in the second, so the outline shows where speech is.
QByteArray recording(int seconds) {
    const quint32 frames = quint32(seconds) * 8000;
    QByteArray out("RIFF");
    const auto put = [&out](quint32 v, int bytes) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, bytes);
    };
    put(36 + frames * 2, 4);
    out.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    out.append("data");
    put(frames * 2, 4);
    for (quint32 i = 0; i < frames; ++i)
        put(i < frames / 2 ? 0 : quint16(qint16(i % 2 ? 20000 : -20000)), 2);
    return out;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

class TestRecordingPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void withoutAudioOutputTheDesktopOpensIt_data();
    void withoutAudioOutputTheDesktopOpensIt();
    void keysMoveThePlayer();
    void outlineAndSliderFollowTheRecording();
    void clickOnTheOutlineSeeks();
    void outsideProgramStaysAtHand();
    void notAWavStillOpens();

private:
    QTemporaryDir m_dir;
    QString m_wav;
};

void TestRecordingPlayer::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_wav = writeFile(m_dir, u"20261220-0915-01012345678.wav"_s, recording(20));
}

void TestRecordingPlayer::withoutAudioOutputTheDesktopOpensIt_data() {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("desktopHasProgram");
    QTest::newRow("file") << false << true;
    QTest::newRow("file, no program for it") << false << false;
    // The server sent the recording without its date: the folder it lies in is shown.
    QTest::newRow("folder") << true << true;
}

void TestRecordingPlayer::withoutAudioOutputTheDesktopOpensIt() {
    QFETCH(bool, folder);
    QFETCH(bool, desktopHasProgram);
    if (!QMediaDevices::audioOutputs().isEmpty() && !folder)
        QSKIP("this machine has an audio output: the desk plays recordings itself");
    ScriptedDialogs boxes;
    boxes.openAnswer = desktopHasProgram;
    QWidget desk;
    const QString path = folder ? m_dir.path() : m_wav;
    showRecording(&desk, path);
    QCOMPARE(boxes.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    QVERIFY2(!desk.findChild<RecordingPlayer*>(), "a player was made with nothing to play on");
    if (desktopHasProgram) {
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    } else {
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY2(boxes.shown[0].text.contains(path), qPrintable(boxes.shown[0].text));
    }
}

void TestRecordingPlayer::keysMoveThePlayer() {
    ScriptedDialogs boxes;
    RecordingPlayer player;
    player.show();
    player.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&player));
    QSignalSpy outlined(&player, &RecordingPlayer::waveformReady);
    player.load(m_wav);
    QVERIFY(outlined.wait(10000));
    PlaybackModel* m = player.model();
    QCOMPARE(m->duration(), 20000);

    // The keys act wherever the focus is inside the player, a button included.
    player.findChild<QToolButton*>(u"bnBack"_s)->setFocus();
    const qint64 start = m->position();
    QTest::keyClick(&player, Qt::Key_Right);
    QCOMPARE(m->position(), std::min<qint64>(start + 5000, 20000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(m->position(), 0);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(&player, Qt::Key_Right);
    QCOMPARE(m->position(), 20000);

    QTest::keyClick(&player, Qt::Key_S);
    QCOMPARE(m->speed(), 1.25);
    auto* speed = player.findChild<QToolButton*>(u"bnSpeed"_s);
    QCOMPARE(speed->text(), u"1.25배"_s);
    QTest::keyClick(&player, Qt::Key_Down);
    QCOMPARE(m->volume(), 70);
    QCOMPARE(player.findChild<QSlider*>(u"slVolume"_s)->value(), 70);

    // Every key is named where the agent looks for it.
    QVERIFY2(player.findChild<QToolButton*>(u"bnPlay"_s)->toolTip().contains(u"Space"_s),
             qPrintable(player.findChild<QToolButton*>(u"bnPlay"_s)->toolTip()));
    QVERIFY2(player.findChild<QToolButton*>(u"bnBack"_s)->toolTip().contains(u"Left"_s),
             qPrintable(player.findChild<QToolButton*>(u"bnBack"_s)->toolTip()));
    QVERIFY2(player.findChild<QToolButton*>(u"bnForward"_s)->toolTip().contains(u"Right"_s),
             qPrintable(player.findChild<QToolButton*>(u"bnForward"_s)->toolTip()));

    // The state in words for a screen reader: where it is, how fast.
    auto* state = player.findChild<QLabel*>(u"lbState"_s);
    QVERIFY2(state->accessibleDescription().contains(u"1.25배 속도"_s) ||
                 state->accessibleDescription().contains(u"재생할 수 없습니다"_s),
             qPrintable(state->accessibleDescription()));
    QVERIFY2(state->text().contains(u"0:20 / 0:20"_s) ||
                 state->text().contains(u"재생할 수 없습니다"_s),
             qPrintable(state->text()));

    // Space plays (from the start again, being at the end) and pauses, in the back-end's
    // own word; the speed chosen before goes with it.
    QTest::keyClick(&player, Qt::Key_Space);
    QTRY_COMPARE(m->state(), PlaybackModel::State::Playing);
    QVERIFY2(m->position() < 20000, qPrintable(QString::number(m->position())));
    QCOMPARE(player.findChild<QToolButton*>(u"bnPlay"_s)->text(), u"일시 정지"_s);
    QTest::keyClick(&player, Qt::Key_Space);
    QTRY_COMPARE(m->state(), PlaybackModel::State::Paused);
    QVERIFY2(state->accessibleDescription().startsWith(u"일시 정지"_s),
             qPrintable(state->accessibleDescription()));

    // The outside program has its key as well, since Space never presses a button here.
    QTest::keyClick(&player, Qt::Key_O);
    QCOMPARE(boxes.opened, QList<QUrl>{QUrl::fromLocalFile(m_wav)});
}

void TestRecordingPlayer::outlineAndSliderFollowTheRecording() {
    ScriptedDialogs boxes;
    RecordingPlayer player;
    QSignalSpy outlined(&player, &RecordingPlayer::waveformReady);
    player.load(m_wav);
    QVERIFY(outlined.wait(10000));
    const QList<float>& peaks = player.waveform()->peaks();
    QVERIFY2(peaks.size() > 100, qPrintable(QString::number(peaks.size())));
    // Silent first half, loud second half: the agent sees where the speech begins.
    QCOMPARE(peaks.first(), 0.0f);
    QVERIFY2(peaks.last() > 0.6f, qPrintable(QString::number(peaks.last())));
    QCOMPARE(peaks[peaks.size() / 2 - 1], 0.0f);
    QVERIFY2(peaks[peaks.size() / 2 + 1] > 0.6f, "the loud half is not where it was made");

    auto* slider = player.findChild<QSlider*>(u"slPosition"_s);
    QCOMPARE(slider->maximum(), 20000);
    player.model()->setPosition(7000);
    QCOMPARE(slider->value(), 7000);
    QCOMPARE(player.findChild<QLabel*>(u"lbTime"_s)->text(), u"0:07 / 0:20"_s);
}

void TestRecordingPlayer::clickOnTheOutlineSeeks() {
    ScriptedDialogs boxes;
    RecordingPlayer player;
    player.resize(600, 240);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    QSignalSpy outlined(&player, &RecordingPlayer::waveformReady);
    player.load(m_wav);
    QVERIFY(outlined.wait(10000));
    WaveformView* wave = player.waveform();
    QTest::mouseClick(wave, Qt::LeftButton, {}, QPoint(wave->width() * 3 / 4, wave->height() / 2));
    const qint64 at = player.model()->position();
    QVERIFY2(std::abs(at - 15000) <= 20000 / wave->width() + 1,
             qPrintable(u"a click three quarters along went to %1 ms"_s.arg(at)));
}

void TestRecordingPlayer::outsideProgramStaysAtHand() {
    ScriptedDialogs boxes;
    RecordingPlayer player;
    player.load(m_wav);
    auto* outside = player.findChild<QPushButton*>(u"bnOutside"_s);
    QCOMPARE(outside->text(), u"외부 프로그램으로 열기"_s);
    outside->click();
    QCOMPARE(boxes.opened, QList<QUrl>{QUrl::fromLocalFile(m_wav)});
    QVERIFY2(outside->toolTip().contains(u"(O)"_s), qPrintable(outside->toolTip()));
    QVERIFY(boxes.shown.isEmpty());
    QVERIFY2(player.model()->state() != PlaybackModel::State::Playing,
             "still playing beside the outside program");
}

void TestRecordingPlayer::notAWavStillOpens() {
    // Another format: the outline is left to what Qt Multimedia decodes, and the player
    // says it is done with it either way, without a box.
    ScriptedDialogs boxes;
    const QString path = writeFile(m_dir, u"other.mp3"_s, QByteArray("ID3\x04\0\0\0\0\0\0", 10));
    RecordingPlayer player;
    QSignalSpy outlined(&player, &RecordingPlayer::waveformReady);
    player.load(path);
    QVERIFY(outlined.wait(10000));
    QVERIFY(player.waveform()->peaks().isEmpty());
    QVERIFY(boxes.shown.isEmpty());
    QCOMPARE(player.path(), path);
}

QTEST_MAIN(TestRecordingPlayer)
#include "tst_recordingplayer.moc"
