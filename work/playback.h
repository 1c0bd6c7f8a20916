#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QIODevice;

// A call recording as the desk plays it, without a window or a sound card: where it is, how
// fast, how loud, what the agent hears it as, and the outline of its loudness that lets the
// agent find the speech.
namespace playback {

// The loudness outline of a recording: each value the loudest sample of its stretch of the
// recording, 0 (silence) to 1 (full scale), stretches of equal length from start to end.
struct Waveform {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qint64 frames = 0; // one sample of every channel
    qint64 durationMs = 0;
    QList<float> peaks;
};

// Reads a RIFF/WAVE recording of integer PCM samples (8-bit unsigned, 16-, 24- or 32-bit
// signed, any number of channels; the extensible header with a PCM sub-format as well) and
// outlines it in `buckets` stretches (fewer when the recording has fewer frames). A data chunk
// cut short is read as far as it goes; a header cut short, another coding or no data chunk
// gives nullopt with the reason in error.
std::optional<Waveform> readWav(QIODevice& in, int buckets, QString* error = nullptr);
std::optional<Waveform> readWavFile(const QString& path, int buckets, QString* error = nullptr);

// Gathers the outline from samples decoded elsewhere (formats other than PCM WAV), as they
// arrive; the whole count of frames must be known first so the stretches are even.
class PeakGatherer {
public:
    PeakGatherer(qint64 totalFrames, int buckets);
    // Interleaved samples of `channels` channels, each -1 to 1.
    void add(const float* samples, qint64 frames, int channels);
    QList<float> peaks() const { return m_peaks; }

private:
    qint64 m_total;
    qint64 m_seen = 0;
    QList<float> m_peaks;
};

// "1:05", "12:00", "1:02:03": minutes and seconds, hours when there are any.
QString timeText(qint64 ms);

} // namespace playback

// Where the agent is in a recording and how it plays: the position within [0, duration],
// jumps of a few seconds that stop at either end, the speed steps and the volume. The desk's
// player follows the media back-end's position here and sends the agent's moves from here.
class PlaybackModel : public QObject {
    Q_OBJECT
public:
    enum class State { Empty, Paused, Playing, Ended };
    static constexpr qint64 kJumpMs = 5000;

    explicit PlaybackModel(QObject* parent = nullptr);

    qint64 duration() const { return m_duration; }
    qint64 position() const { return m_position; }
    State state() const { return m_state; }
    // The speeds the agent steps through: 1×, 1.25×, 1.5×.
    static const QList<double>& speeds();
    int speedIndex() const { return m_speedIndex; }
    double speed() const { return speeds().at(m_speedIndex); }
    // 0 to 100.
    int volume() const { return m_volume; }

    // A new recording: its length, at its start, paused.
    void load(qint64 durationMs);
    // The length as the back-end learns it (a header may promise less than the file has).
    void setDuration(qint64 ms);
    // Both clamp to [0, duration] and return where the position is now.
    qint64 setPosition(qint64 ms);
    qint64 jump(qint64 deltaMs);
    qint64 jumpBack() { return jump(-kJumpMs); }
    qint64 jumpForward() { return jump(kJumpMs); }
    void setState(State s);
    // Playing becomes paused and anything else playing; at the end, playing starts over.
    State toggled() const;
    void setSpeedIndex(int index);
    // The next speed, back to 1× after the fastest.
    void nextSpeed();
    void setVolume(int volume);

    // Words for the agent and a screen reader: "재생 중, 0:12 / 1:30, 1.25배 속도".
    QString stateText() const;
    QString speedText() const;
    QString positionText() const;

Q_SIGNALS:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void stateChanged(PlaybackModel::State state);
    void speedChanged(double speed);
    void volumeChanged(int volume);

private:
    qint64 m_duration = 0;
    qint64 m_position = 0;
    State m_state = State::Empty;
    int m_speedIndex = 0;
    int m_volume = 80;
};
