// The desk's player without a sound card: the loudness outline read from WAV files made
// here, sample by sample, and the position, jumps and speeds the agent moves through.

#include "work/playback.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Writes the low byte first whatever the host's own byte order, as WAV headers and samples need.
// The length goes to append() explicitly because either byte may be zero.
void put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Writes id, size, body and, after an odd body, one pad byte. The size field holds the unpadded
// length, so a reader has to round it up itself to find the next chunk. id must have at least four
// characters.
void putChunk(QByteArray& out, const char* id, const QByteArray& body) {
    out.append(id, 4);
    put32(out, quint32(body.size()));
    out.append(body);
    if (body.size() & 1)
        out.append('\0');
}

// One sample of magnitude level (0..1) at the given width, its sign alternating with i.
void putSample(QByteArray& out, int bits, double level, qint64 i) {
    // Even frames go positive and odd ones negative, so an outline built from absolute values sees
    // the same loudness in both.
    const double v = (i % 2 ? -level : level);
    switch (bits) {
    case 8:
        // 8-bit samples are unsigned with silence at 128: level 0.2 gives 25 steps, stored as 153
        // on even frames and 103 on odd ones.
        out.append(char(std::clamp(128 + int(std::lround(v * 127)), 0, 255)));
        break;
    case 16:
        put16(out, quint16(qint16(std::lround(v * 32767))));
        break;
    case 24: {
        // Full scale is 2^23 - 1. The three low bytes of the two's complement value are written,
        // lowest first; the dropped top byte only repeats the sign.
        const auto s = qint32(std::lround(v * 8388607));
        out.append(char(s & 0xFF));
        out.append(char((s >> 8) & 0xFF));
        out.append(char((s >> 16) & 0xFF));
        break;
    }
    default:
        put32(out, quint32(qint32(std::llround(v * 2147483647.0))));
    }
}

// Describes one generated recording. The table rows fill it with designated initializers, which
// have to follow the order of declaration, so moving a field breaks them.
struct Fixture {
    int channels = 1;
    int bits = 16;
    int rate = 8000;
    qint64 frames = 8000;
    // Stretches to ask the reader for; makeWav() does not write this into the file.
    int buckets = 4;
    bool extensible = false;
    bool chunkBefore = false; // an odd-sized chunk before "fmt "
    bool chunkAfter = false;  // a chunk after the samples
    qint64 cutData = 0;       // bytes missing from the end of the samples
    int strayBytes = 0;       // bytes of a frame begun and not finished
};

// The loudness the fixture gives the stretch: a quarter of the recording at 0.2, the next at
// 0.4 and so on; in stereo the loud channel changes from stretch to stretch, the other at a
// tenth, so a reader that looks at one channel only gets half the stretches wrong.
double levelOf(qint64 frame, qint64 frames, int channel, int channels) {
    // Quarters are counted from 0: of 8000 frames, frame 1999 gives 0 and frame 2000 gives 1.
    // frames must not be zero, and frame has to stay below it to keep the level at 0.8 or less.
    const qint64 stretch = frame * 4 / frames;
    const double level = 0.2 * double(stretch + 1);
    if (channels == 1 || channel == stretch % channels)
        return level;
    return level / 10;
}

// Builds the file from the inside out: the format and sample bodies first, then the chunks around
// them, then the RIFF header, since each size field needs the finished length of what it covers.
QByteArray makeWav(const Fixture& f) {
    QByteArray fmt;
    // The format tag: 1 is plain PCM, 0xFFFE the extensible form, whose real format stands in the
    // GUID further on.
    put16(fmt, f.extensible ? 0xFFFE : 1);
    put16(fmt, quint16(f.channels));
    put32(fmt, quint32(f.rate));
    put32(fmt, quint32(f.rate * f.channels * f.bits / 8));
    put16(fmt, quint16(f.channels * f.bits / 8));
    put16(fmt, quint16(f.bits));
    if (f.extensible) {
        // Size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of
        // GUID make 22, so the body grows from 16 to 40 bytes.
        put16(fmt, 22);
        put16(fmt, quint16(f.bits));
        put32(fmt, 0); // channel mask
        // KSDATAFORMAT_SUBTYPE_PCM
        fmt.append(QByteArray::fromHex("0100000000001000800000aa00389b71"));
    }
    QByteArray data;
    for (qint64 i = 0; i < f.frames; ++i) {
        for (int c = 0; c < f.channels; ++c)
            putSample(data, f.bits, levelOf(i, f.frames, c, f.channels), i);
    }
    // Added before the chunk is wrapped, so the data size counts these bytes too and is no longer
    // a whole number of frames.
    data.append(f.strayBytes, '\x7F');
    QByteArray body("WAVE");
    // The body is 4 + 4 + 4 + 3 = 15 bytes, odd, so putChunk() pads it. The length is given
    // explicitly because the literal holds zero bytes.
    if (f.chunkBefore)
        putChunk(body, "LIST", QByteArray("INFOISFT\x03\0\0\0abc", 15));
    putChunk(body, "fmt ", fmt);
    putChunk(body, "data", data);
    if (f.chunkAfter)
        putChunk(body, "LIST", QByteArray("INFOICMT\x01\0\0\0x", 13));
    QByteArray out("RIFF");
    // Counts the "WAVE" tag and the chunks with their headers and pad bytes, but not the eight
    // bytes of "RIFF" and this size.
    put32(out, quint32(body.size()));
    out.append(body);
    // Cut only after the sizes are written, so the headers still promise the full length. The
    // bytes come off the end of the file, which is the end of the samples only while chunkAfter is
    // off and no pad byte follows.
    if (f.cutData)
        out.chop(f.cutData);
    return out;
}

} // namespace

// Lets Fixture be a column type in the test tables. The macro specializes a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Fixture)

class TestPlayback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test, except that a slot ending in _data fills the table
    // for the slot of the same name, which then runs once per row.
    void outlineOfGeneratedWav_data();
    void outlineOfGeneratedWav();
    void refusedWav_data();
    void refusedWav();
    void outlineFromAFile();
    void gatheredOutline();
    void jumpsStayInTheRecording_data();
    void jumpsStayInTheRecording();
    void shorterDurationPullsThePositionIn();
    void speedsStepAndWrap();
    void stateInWords_data();
    void stateInWords();
    void timeText_data();
    void timeText();
};

// The frames and durationMs columns hold what the reader should report, which can differ from what
// the fixture asked for. Durations are rounded down: 7999 frames at 8000 Hz last 999.875 ms and
// count as 999.
void TestPlayback::outlineOfGeneratedWav_data() {
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<qint64>("durationMs");

    QTest::newRow("mono 16-bit, as the server sends") << Fixture{} << qint64(8000) << qint64(1000);
    QTest::newRow("mono 8-bit") << Fixture{.bits = 8} << qint64(8000) << qint64(1000);
    QTest::newRow("stereo 16-bit") << Fixture{.channels = 2} << qint64(8000) << qint64(1000);
    QTest::newRow("stereo 8-bit, 44.1 kHz")
        << Fixture{.channels = 2, .bits = 8, .rate = 44100, .frames = 22050} << qint64(22050)
        << qint64(500);
    QTest::newRow("24-bit") << Fixture{.bits = 24} << qint64(8000) << qint64(1000);
    QTest::newRow("32-bit stereo")
        << Fixture{.channels = 2, .bits = 32} << qint64(8000) << qint64(1000);
    QTest::newRow("extensible header")
        << Fixture{.extensible = true} << qint64(8000) << qint64(1000);
    // An odd count of 8-bit samples pads the chunk; the reader must step over the pad to
    // find what follows, and over odd chunks before the format as well.
    QTest::newRow("odd length, chunks around")
        << Fixture{.bits = 8, .frames = 7999, .chunkBefore = true, .chunkAfter = true}
        << qint64(7999) << qint64(999);
    // 4001 frames of 4 bytes plus 3 stray ones give 16007 bytes. The unfinished frame must not be
    // counted, and 500.125 ms becomes 500.
    QTest::newRow("odd length 16-bit stereo, a frame begun")
        << Fixture{.channels = 2, .frames = 4001, .strayBytes = 3} << qint64(4001) << qint64(500);
    // A recorder stopped early: the header promises more than the file holds.
    QTest::newRow("samples cut short")
        << Fixture{.cutData = 2 * 100} << qint64(7900) << qint64(987);
    // Three frames can fill only three stretches, and their 0.375 ms round down to 0.
    QTest::newRow("more stretches asked than frames")
        << Fixture{.frames = 3, .buckets = 100} << qint64(3) << qint64(0);
}

void TestPlayback::outlineOfGeneratedWav() {
    QFETCH(Fixture, fixture);
    QFETCH(qint64, frames);
    QFETCH(qint64, durationMs);

    QByteArray bytes = makeWav(fixture);
    // QBuffer works on the array it is pointed at, so bytes has to outlive it.
    QBuffer in(&bytes);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QString error;
    const std::optional<playback::Waveform> w = playback::readWav(in, fixture.buckets, &error);
    // A failed check returns from the test here, so the lines below can use w without testing it
    // again.
    QVERIFY2(w, qPrintable(error));
    QCOMPARE(w->channels, fixture.channels);
    QCOMPARE(w->sampleRate, fixture.rate);
    QCOMPARE(w->bitsPerSample, fixture.bits);
    QCOMPARE(w->frames, frames);
    QCOMPARE(w->durationMs, durationMs);
    // No stretch may be empty, so the outline is never longer than the number of frames.
    const qint64 buckets = std::min<qint64>(fixture.buckets, frames);
    QCOMPARE(w->peaks.size(), buckets);
    // Each stretch of the frames the file holds as loud as the fixture made its loudest
    // frame; 8-bit samples are coarse.
    const double tolerance = fixture.bits == 8 ? 1.0 / 100 : 1.0 / 10000;
    // Bounds multiply before dividing, so the stretches meet without gaps: 7900 frames in 4
    // stretches break at 1975, 3950 and 5925. The level still comes from fixture.frames, since the
    // fixture laid out its quarters over the uncut length.
    for (qint64 b = 0; b < buckets; ++b) {
        double expected = 0;
        for (qint64 i = b * frames / buckets; i < (b + 1) * frames / buckets; ++i) {
            for (int c = 0; c < fixture.channels; ++c)
                expected = std::max(expected, levelOf(i, fixture.frames, c, fixture.channels));
        }
        QVERIFY2(
            std::abs(w->peaks[b] - expected) < tolerance,
            qPrintable(u"stretch %1: %2 instead of %3"_s.arg(b).arg(w->peaks[b]).arg(expected)));
    }
}

// Each row damages a good file in one place and names a fragment of the expected message, so a
// refusal for another reason fails too. In the good file the format body starts at byte 20 and the
// data chunk at byte 36.
void TestPlayback::refusedWav_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QByteArray good = makeWav(Fixture{});
    QTest::newRow("empty") << QByteArray() << u"잘렸습니다"_s;
    QTest::newRow("RIFF only") << good.left(4) << u"잘렸습니다"_s;
    // Keeps the RIFF header, the chunk header and 10 of the 16 format bytes.
    QTest::newRow("cut in the format") << good.left(12 + 8 + 10) << u"잘렸습니다"_s;
    // Ends after the "data" id, before its size: the format is complete, but the chunk header is
    // not.
    QTest::newRow("cut before the samples' header")
        << good.left(12 + 8 + 16 + 4) << u"소리 부분이 없습니다"_s;
    // Repeated to 80 bytes so that the file is long enough to be refused for its signature and not
    // for its length.
    QTest::newRow("not RIFF") << QByteArray("ID3\x04").repeated(20)
                              << u"WAV 녹취 파일이 아닙니다"_s;
    QByteArray alaw = good;
    alaw[20] = 6; // G.711 A-law
    QTest::newRow("A-law") << alaw << u"PCM이 아닌"_s;
    QByteArray twelve = good;
    // Byte 34 is the low byte of the bits per sample, 14 bytes into the format body. The frame
    // size still says 2 bytes.
    twelve[34] = 12;
    QTest::newRow("12-bit samples") << twelve << u"맞지 않습니다"_s;
    QByteArray noChannels = good;
    // Byte 22 is the low byte of the channel count; the high byte is already zero.
    noChannels[22] = 0;
    QTest::newRow("no channels") << noChannels << u"맞지 않습니다"_s;
    QByteArray dataFirst("RIFF\0\0\0\0WAVE", 12);
    putChunk(dataFirst, "data", QByteArray(16, '\0'));
    QTest::newRow("samples before the format") << dataFirst << u"형식 정보가 없습니다"_s;
}

void TestPlayback::refusedWav() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QBuffer in(&bytes);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QString error;
    const std::optional<playback::Waveform> w = playback::readWav(in, 100, &error);
    QVERIFY2(!w, "read although it should have been refused");
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestPlayback::outlineFromAFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"rec.wav"_s);
    QFile f(path);
    // The file has to be closed before readWavFile() opens it by path, or buffered bytes might not
    // be on disk yet.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(makeWav(Fixture{.frames = 16000, .buckets = 4}));
    f.close();
    QString error;
    const std::optional<playback::Waveform> w = playback::readWavFile(path, 4, &error);
    QVERIFY2(w, qPrintable(error));
    QCOMPARE(w->durationMs, 2000);
    QCOMPARE(w->peaks.size(), 4);
    QVERIFY2(w->peaks[0] < w->peaks[3], "the loud end not found");

    QVERIFY(!playback::readWavFile(dir.filePath(u"missing.wav"_s), 4, &error));
    QVERIFY2(error.contains(u"열 수 없습니다"_s), qPrintable(error));
}

// Ten announced frames in five stretches make two frames each. The extra frames must go into the
// last stretch: it would be 0.2 from frames 8 and 9, and frame 10 raises it to 0.6.
void TestPlayback::gatheredOutline() {
    // Ten stereo frames in two deliveries, and two more than announced at the end.
    playback::PeakGatherer g(10, 5);
    const float first[] = {0.1f, -0.2f, 0.05f, 0.0f, -0.9f, 0.3f, 0.0f, 0.0f};
    const float second[] = {0.4f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.7f,
                            0.1f, 0.1f, 0.2f, 0.0f,  0.6f, 0.0f, 0.0f, 0.0f};
    // The second argument counts frames, not floats: 8 interleaved values in stereo are 4 frames.
    // The first delivery fills stretches 0 and 1, and the second has to carry on at stretch 2.
    g.add(first, 4, 2);
    g.add(second, 8, 2);
    const QList<float> expected = {0.2f, 0.9f, 0.5f, 0.7f, 0.6f};
    QCOMPARE(g.peaks(), expected);
}

void TestPlayback::jumpsStayInTheRecording_data() {
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("forward") << qint64(60000) << qint64(1000) << qint64(5000) << qint64(6000);
    QTest::newRow("back") << qint64(60000) << qint64(20000) << qint64(-5000) << qint64(15000);
    QTest::newRow("back past the start")
        << qint64(60000) << qint64(3000) << qint64(-5000) << qint64(0);
    QTest::newRow("forward past the end")
        << qint64(60000) << qint64(58000) << qint64(5000) << qint64(60000);
    QTest::newRow("recording shorter than a jump")
        << qint64(2000) << qint64(0) << qint64(5000) << qint64(2000);
    QTest::newRow("no length yet") << qint64(0) << qint64(0) << qint64(5000) << qint64(0);
}

void TestPlayback::jumpsStayInTheRecording() {
    QFETCH(qint64, duration);
    QFETCH(qint64, start);
    QFETCH(qint64, delta);
    QFETCH(qint64, expected);

    PlaybackModel m;
    m.load(duration);
    QCOMPARE(m.setPosition(start), start);
    // Attached after the start position is set, so it counts only what the jump emits. A jump that
    // ends where it began, as with no length yet, must emit nothing.
    QSignalSpy moved(&m, &PlaybackModel::positionChanged);
    QCOMPARE(m.jump(delta), expected);
    QCOMPARE(m.position(), expected);
    QCOMPARE(moved.size(), expected == start ? 0 : 1);
    // A position set from outside is held to the same bounds.
    QCOMPARE(m.setPosition(duration + 1), duration);
    QCOMPARE(m.setPosition(-1), 0);
}

void TestPlayback::shorterDurationPullsThePositionIn() {
    PlaybackModel m;
    m.load(90000);
    m.setPosition(80000);
    // The back-end finds the file shorter than its header said.
    m.setDuration(70000);
    QCOMPARE(m.position(), 70000);
    // A new recording starts at its beginning, paused.
    m.setState(PlaybackModel::State::Playing);
    // Loaded while playing at 70000, so neither the old position nor the old state may survive.
    m.load(30000);
    QCOMPARE(m.position(), 0);
    QCOMPARE(m.state(), PlaybackModel::State::Paused);
}

void TestPlayback::speedsStepAndWrap() {
    PlaybackModel m;
    QSignalSpy changed(&m, &PlaybackModel::speedChanged);
    QCOMPARE(m.speed(), 1.0);
    m.nextSpeed();
    QCOMPARE(m.speed(), 1.25);
    m.nextSpeed();
    QCOMPARE(m.speed(), 1.5);
    m.nextSpeed();
    QCOMPARE(m.speed(), 1.0);
    // Three steps, the wrap to 1.0 included, each signal once. Checked before setSpeedIndex(),
    // which could add to the count.
    QCOMPARE(changed.size(), 3);
    // The speeds have indexes 0 to 2. Too high an index is held at the last one; wrapping 7 round
    // would give index 1 and 1.25 instead.
    m.setSpeedIndex(7);
    QCOMPARE(m.speed(), 1.5);
    m.setVolume(140);
    QCOMPARE(m.volume(), 100);
    m.setVolume(-3);
    QCOMPARE(m.volume(), 0);
}

// The state travels as an int and is cast back in the test. The position of 12500 ms must read
// 0:12, so seconds are cut off and not rounded.
void TestPlayback::stateInWords_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<QString>("text");

    QTest::newRow("playing") << int(PlaybackModel::State::Playing) << 1
                             << u"재생 중, 0:12 / 1:30, 1.25배 속도"_s;
    QTest::newRow("paused") << int(PlaybackModel::State::Paused) << 0
                            << u"일시 정지, 0:12 / 1:30, 1배 속도"_s;
    QTest::newRow("ended") << int(PlaybackModel::State::Ended) << 2
                           << u"끝까지 재생함, 0:12 / 1:30, 1.5배 속도"_s;
}

void TestPlayback::stateInWords() {
    QFETCH(int, state);
    QFETCH(int, speedIndex);
    QFETCH(QString, text);
    PlaybackModel m;
    // Before load() the text says only that there is no recording, without times or speed.
    QCOMPARE(m.stateText(), u"녹취 없음"_s);
    m.load(90000);
    m.setPosition(12500);
    m.setSpeedIndex(speedIndex);
    // Set after load(), which puts the model back to Paused.
    m.setState(PlaybackModel::State(state));
    QCOMPARE(m.stateText(), text);
    // Only Playing leads to Paused; Paused and Ended both lead to Playing.
    QCOMPARE(m.toggled(), m.state() == PlaybackModel::State::Playing
                              ? PlaybackModel::State::Paused
                              : PlaybackModel::State::Playing);
}

// Seconds have two digits, and minutes get two only behind an hour: 3723 s is 1:02:03, but 65 s is
// 1:05. Negative times are shown as zero.
void TestPlayback::timeText_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"0:00"_s;
    QTest::newRow("under a second") << qint64(999) << u"0:00"_s;
    QTest::newRow("a minute and five") << qint64(65000) << u"1:05"_s;
    QTest::newRow("an hour") << qint64(3723000) << u"1:02:03"_s;
    QTest::newRow("negative") << qint64(-5000) << u"0:00"_s;
}

void TestPlayback::timeText() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(playback::timeText(ms), text);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it has
// to stay because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPlayback)
#include "tst_playback.moc"
