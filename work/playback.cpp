/*
 * Turns recordings into a loudness outline and holds the state of their playback. For WAV data,
 * the reader walks the chunks from the start, takes the sample layout from the format chunk, which
 * must come before the samples, and then folds the samples block by block into peaks, so the
 * recording is never held in memory whole. Samples decoded elsewhere are folded the same way, with
 * a frame count carried from one batch to the next. The model is separate from both: its setters
 * bring values into range and signal real changes only, so a slot that sets the same value back
 * ends there.
 */
#include "work/playback.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace playback {

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatExtensible = 0xFFFE;

// Returns false in every case, so a caller can set the reason and leave in one statement; error
// may be null.
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// Exactly n bytes, or false when the device ends first.
bool readExactly(QIODevice& in, char* out, qint64 n) {
    qint64 got = 0;
    while (got < n) {
        // A read may deliver less than was asked for without being at the end, so only zero or a
        // negative result stops the loop.
        const qint64 r = in.read(out + got, n - got);
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

bool skip(QIODevice& in, qint64 n) {
    // A sequential device can't seek, so there the bytes are read and thrown away.
    if (!in.isSequential())
        return in.seek(in.pos() + n);
    char buf[4096];
    while (n > 0) {
        const qint64 r = in.read(buf, std::min<qint64>(n, sizeof buf));
        if (r <= 0)
            return false;
        n -= r;
    }
    return true;
}

// How loud one sample is, 0 to 1.
float loudness(const unsigned char* p, int bits) {
    switch (bits) {
    case 8:
        // Unsigned samples rest at 128: 0 gives 1.0 and 255 gives 127/128.
        return std::abs(int(p[0]) - 128) / 128.0f;
    case 16:
        // Widened to int first, so that -32768 has a positive counterpart and gives exactly 1.0.
        return std::abs(int(qFromLittleEndian<qint16>(p))) / 32768.0f;
    case 24: {
        // The three bytes fill the top of a 32-bit word and the shift back down spreads the sign:
        // FF FF FF becomes 0xFFFFFF00, then -1.
        const qint32 v =
            qint32(quint32(p[0]) << 8 | quint32(p[1]) << 16 | quint32(p[2]) << 24) >> 8;
        return std::abs(v) / 8388608.0f;
    }
    default:
        // Taken through double because the lowest 32-bit value has no positive counterpart in
        // qint32.
        return float(std::abs(double(qFromLittleEndian<qint32>(p))) / 2147483648.0);
    }
}

struct Format {
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
    int blockAlign = 0;
};

bool readFormat(QIODevice& in, quint32 size, Format* f, QString* error) {
    // The PCM header has 16 bytes, the extensible one 40; nothing honest is near 64 KiB.
    if (size < 16 || size > 65536)
        return fail(error, u"녹취 파일의 형식 정보가 맞지 않습니다."_s);
    QByteArray chunk(qsizetype(size), Qt::Uninitialized);
    if (!readExactly(in, chunk.data(), size))
        return fail(error, u"녹취 파일의 머리 부분이 잘렸습니다."_s);
    const auto* p = reinterpret_cast<const unsigned char*>(chunk.constData());
    // An extensible header too short to hold the sub-format keeps its own tag and is refused below
    // as not PCM.
    quint16 tag = qFromLittleEndian<quint16>(p);
    // The extensible header names its coding in the first two bytes of its sub-format.
    if (tag == kFormatExtensible && size >= 26)
        tag = qFromLittleEndian<quint16>(p + 24);
    f->channels = qFromLittleEndian<quint16>(p + 2);
    // A rate beyond the range of int turns negative here and fails the check below.
    f->sampleRate = int(qFromLittleEndian<quint32>(p + 4));
    f->blockAlign = qFromLittleEndian<quint16>(p + 12);
    f->bits = qFromLittleEndian<quint16>(p + 14);
    if (tag != kFormatPcm)
        return fail(error, u"PCM이 아닌 녹취 파일입니다 (형식 %1)."_s.arg(tag));
    // What passes here makes later divisions by blockAlign and sampleRate possible, and lets the
    // sample loop step through a frame exactly: stereo at 16 bits must have a blockAlign of 4.
    if (f->channels < 1 || f->sampleRate <= 0 ||
        (f->bits != 8 && f->bits != 16 && f->bits != 24 && f->bits != 32) ||
        f->blockAlign != f->channels * f->bits / 8)
        return fail(error, u"녹취 파일의 형식 정보가 맞지 않습니다."_s);
    // Chunks are padded to an even length, and the pad byte isn't counted in size.
    if (size & 1)
        skip(in, 1);
    return true;
}

} // namespace

std::optional<Waveform> readWav(QIODevice& in, int buckets, QString* error) {
    unsigned char riff[12];
    if (!readExactly(in, reinterpret_cast<char*>(riff), 12)) {
        fail(error, u"녹취 파일의 머리 부분이 잘렸습니다."_s);
        return std::nullopt;
    }
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        fail(error, u"WAV 녹취 파일이 아닙니다."_s);
        return std::nullopt;
    }
    // Stays empty until a format chunk has been read, which decides both the message at an early
    // end and whether samples can be interpreted.
    std::optional<Format> format;
    for (;;) {
        unsigned char head[8];
        if (!readExactly(in, reinterpret_cast<char*>(head), 8)) {
            fail(error, format ? u"녹취 파일에 소리 부분이 없습니다."_s
                               : u"녹취 파일의 머리 부분이 잘렸습니다."_s);
            return std::nullopt;
        }
        const quint32 size = qFromLittleEndian<quint32>(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            Format f;
            if (!readFormat(in, size, &f, error))
                return std::nullopt;
            format = f;
            continue;
        }
        if (std::memcmp(head, "data", 4) != 0) {
            // Widened before the pad byte is added, since the largest odd size would wrap to 0 in
            // 32 bits.
            if (!skip(in, qint64(size) + (size & 1))) {
                fail(error, u"녹취 파일의 머리 부분이 잘렸습니다."_s);
                return std::nullopt;
            }
            continue;
        }
        if (!format) {
            fail(error, u"녹취 파일에 형식 정보가 없습니다."_s);
            return std::nullopt;
        }
        // A recorder stopped early leaves the chunk shorter than it says (or says nothing
        // useful at all): what is there is the recording.
        qint64 bytes = size;
        // A sequential device can't tell its length, so there the declared size stands and the
        // read loop finds the real end.
        if (!in.isSequential())
            bytes = std::min<qint64>(bytes, in.size() - in.pos());
        Waveform w;
        w.channels = format->channels;
        w.sampleRate = format->sampleRate;
        w.bitsPerSample = format->bits;
        const int block = format->blockAlign;
        const int sampleBytes = format->bits / 8;
        const qint64 declaredFrames = bytes / block;
        // No more stretches than frames, so each one covers at least one frame; a negative bucket
        // count gives an empty outline.
        const qint64 n = std::min<qint64>(std::max(buckets, 0), declaredFrames);
        w.peaks.fill(0.0f, n);
        QByteArray buf(qsizetype(block) * 4096, Qt::Uninitialized);
        qint64 frame = 0;
        while (frame < declaredFrames) {
            const qint64 want = std::min<qint64>(4096, declaredFrames - frame) * block;
            const qint64 got = in.read(buf.data(), want);
            if (got <= 0)
                break;
            const qint64 frames = got / block;
            const auto* p = reinterpret_cast<const unsigned char*>(buf.constData());
            for (qint64 i = 0; i < frames; ++i, ++frame) {
                float loudest = 0;
                for (int c = 0; c < format->channels; ++c, p += sampleBytes)
                    loudest = std::max(loudest, loudness(p, format->bits));
                if (n > 0) {
                    // With 1000 frames and 4 stretches, frame 249 falls in stretch 0, frame 250 in
                    // 1 and frame 999 in 3. As frame stays below declaredFrames, the index stays
                    // below n.
                    float& peak = w.peaks[qsizetype(frame * n / declaredFrames)];
                    peak = std::max(peak, std::min(loudest, 1.0f));
                }
            }
            if (got % block) // a sequential device ended inside a frame
                break;
        }
        // Counts the frames really read; if the device ended early, the stretches after that point
        // stay at 0.
        w.frames = frame;
        w.durationMs = w.frames * 1000 / w.sampleRate;
        return w;
    }
}

std::optional<Waveform> readWavFile(const QString& path, int buckets, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(error, u"녹취 파일을 열 수 없습니다: %1"_s.arg(f.errorString()));
        return std::nullopt;
    }
    return readWav(f, buckets, error);
}

PeakGatherer::PeakGatherer(qint64 totalFrames, int buckets)
    : m_total(std::max<qint64>(totalFrames, 0)) {
    // Capped at the total, so a non-empty outline implies that m_total is above zero, which add()
    // relies on when it divides by it.
    m_peaks.fill(0.0f, std::min<qint64>(std::max(buckets, 0), m_total));
}

void PeakGatherer::add(const float* samples, qint64 frames, int channels) {
    const qint64 n = m_peaks.size();
    // m_seen runs on across calls, so batches must arrive in playing order; with an empty outline
    // nothing is counted.
    for (qint64 i = 0; i < frames && n > 0; ++i, ++m_seen) {
        float loudest = 0;
        for (int c = 0; c < channels; ++c)
            loudest = std::max(loudest, std::abs(samples[i * channels + c]));
        // A decoder may bring a few frames more than the length it announced.
        float& peak = m_peaks[qsizetype(std::min(m_seen * n / m_total, n - 1))];
        // Decoded samples may overshoot full scale, so the peak is held at 1.
        peak = std::max(peak, std::min(loudest, 1.0f));
    }
}

QString timeText(qint64 ms) {
    // Cuts off the started second, so 65999 ms shows as 1:05; negative times show as 0:00.
    const qint64 s = std::max<qint64>(ms, 0) / 1000;
    if (s >= 3600)
        return u"%1:%2:%3"_s.arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QChar(u'0'))
            .arg(s % 60, 2, 10, QChar(u'0'));
    return u"%1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

} // namespace playback

PlaybackModel::PlaybackModel(QObject* parent)
    : QObject(parent) {}

const QList<double>& PlaybackModel::speeds() {
    static const QList<double> s = {1.0, 1.25, 1.5};
    return s;
}

// Going from position 50000 to a recording of 30000 ms signals the position twice: setDuration
// first pulls it to 30000, then it goes to 0. A recording of the same length gives no
// durationChanged.
void PlaybackModel::load(qint64 durationMs) {
    setState(State::Paused);
    setDuration(durationMs);
    setPosition(0);
}

void PlaybackModel::setDuration(qint64 ms) {
    ms = std::max<qint64>(ms, 0);
    if (ms == m_duration)
        return;
    m_duration = ms;
    Q_EMIT durationChanged(ms);
    // A shorter length may leave the position beyond the end, so it is clamped again, after
    // listeners have heard of the new length.
    setPosition(m_position);
}

qint64 PlaybackModel::setPosition(qint64 ms) {
    // While the duration is 0, every position becomes 0, so the length has to be set first.
    ms = std::clamp<qint64>(ms, 0, m_duration);
    if (ms != m_position) {
        m_position = ms;
        Q_EMIT positionChanged(ms);
    }
    return m_position;
}

qint64 PlaybackModel::jump(qint64 deltaMs) {
    return setPosition(m_position + deltaMs);
}

void PlaybackModel::setState(State s) {
    if (s == m_state)
        return;
    m_state = s;
    Q_EMIT stateChanged(s);
}

// Only works out the state to go to; nothing changes until it is passed to setState.
PlaybackModel::State PlaybackModel::toggled() const {
    return m_state == State::Playing ? State::Paused : State::Playing;
}

void PlaybackModel::setSpeedIndex(int index) {
    // Keeps the index valid for the unguarded lookup in speed().
    index = std::clamp(index, 0, int(speeds().size()) - 1);
    if (index == m_speedIndex)
        return;
    m_speedIndex = index;
    Q_EMIT speedChanged(speed());
}

void PlaybackModel::nextSpeed() {
    setSpeedIndex((m_speedIndex + 1) % int(speeds().size()));
}

void PlaybackModel::setVolume(int volume) {
    volume = std::clamp(volume, 0, 100);
    if (volume == m_volume)
        return;
    m_volume = volume;
    Q_EMIT volumeChanged(volume);
}

QString PlaybackModel::speedText() const {
    // The default number format drops trailing zeros: 1.0 reads "1배", 1.25 reads "1.25배".
    return u"%1배"_s.arg(speed());
}

QString PlaybackModel::positionText() const {
    return playback::timeText(m_position) + u" / "_s + playback::timeText(m_duration);
}

QString PlaybackModel::stateText() const {
    QString state;
    switch (m_state) {
    case State::Empty:
        // Without a recording there is no position or speed worth reading out.
        return u"녹취 없음"_s;
    case State::Paused:
        state = u"일시 정지"_s;
        break;
    case State::Playing:
        state = u"재생 중"_s;
        break;
    case State::Ended:
        state = u"끝까지 재생함"_s;
        break;
    }
    // All three texts go in with one call, so none is searched for place markers itself.
    return u"%1, %2, %3 속도"_s.arg(state, positionText(), speedText());
}
