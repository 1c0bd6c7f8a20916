#pragma once

#include "work/playback.h"

#include <QWidget>

class QAudioDecoder;
class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QToolButton;

// The loudness outline of a recording, the part played so far darker, the position as a
// line. A click or a drag puts the position there, so the agent jumps to where the speech
// is.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    explicit WaveformView(QWidget* parent = nullptr);
    void setPeaks(const QList<float>& peaks);
    const QList<float>& peaks() const { return m_peaks; }
    void setPosition(qint64 ms, qint64 durationMs);
    QSize sizeHint() const override;

Q_SIGNALS:
    void seekRequested(qint64 ms);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void seekTo(int x);
    QList<float> m_peaks;
    qint64 m_position = 0;
    qint64 m_duration = 0;
};

// The desk's own player for a call recording: play and pause, a position slider with the
// time, jumps of five seconds, three speeds, the volume, and the outline to jump by. Every
// control has its key, named in its tooltip; the state is said in words. The desktop's own
// program is a button away.
class RecordingPlayer : public QWidget {
    Q_OBJECT
public:
    explicit RecordingPlayer(QWidget* parent = nullptr);
    ~RecordingPlayer() override;

    // Whether this machine can play at all: without an audio output, recordings go to the
    // desktop's program as they always have.
    static bool canPlay();

    // Loads the recording (a whole file on disk), at its start and paused; open() plays it.
    void load(const QString& path);
    void open(const QString& path);
    QString path() const { return m_path; }

    PlaybackModel* model() const { return m_model; }
    WaveformView* waveform() const { return m_wave; }

    // Hands the recording to the desktop's program for its type; false when there is none
    // (the agent is told).
    static bool openOutside(QWidget* parent, const QString& path);

Q_SIGNALS:
    // The outline of the recording now loaded is drawn (or could not be made).
    void waveformReady();

private:
    void togglePlay();
    void seek(qint64 ms);
    void showState();
    void readOutline();
    void decodeOutline();

    PlaybackModel* m_model;
    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    QAudioDecoder* m_decoder = nullptr;
    std::optional<playback::PeakGatherer> m_gatherer;
    QString m_path;
    int m_generation = 0;
    QString m_problem;
    QString m_said; // what the state label last told a screen reader

    QLabel* m_title;
    WaveformView* m_wave;
    QSlider* m_slider;
    QLabel* m_time;
    QToolButton* m_back;
    QToolButton* m_play;
    QToolButton* m_forward;
    QToolButton* m_speed;
    QSlider* m_volume;
    QPushButton* m_outside;
    QLabel* m_state;
};

// Where the desk sends a recording that has arrived whole at path: into its own player when
// the machine has an audio output and path is a file, to the desktop's program otherwise
// (a folder, when the server sent the recording without its date, is opened as before).
void showRecording(QWidget* desk, const QString& path);
