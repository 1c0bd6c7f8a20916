/*
 * Plays a call recording in a window of its own and draws its loudness outline, from which the
 * agent can jump. Keys, buttons, slider and outline all jump through seek(), which sets the model
 * first and then the media player; the player's signals go back into the model, and the model's
 * signals refresh the labels, slider and outline. The outline is read apart from playback: a pool
 * thread tries the file as WAV, and an audio decoder takes over when that fails. Each load raises
 * m_generation, and outline results carrying an older number are dropped. showRecording() is the
 * way in and keeps one player for each desk.
 */
#include "desk/recordingplayer.h"

#include "app/dialogs.h"

#include <QAction>
#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QThreadPool>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace {

// Stretches of the outline: about one for each pixel of a wide window.
constexpr int kBuckets = 1200;

QString keyName(const QKeySequence& k) {
    return k.toString(QKeySequence::NativeText);
}

} // namespace

// ---- the outline ---------------------------------------------------------------------------

WaveformView::WaveformView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"waveform"_s);
    setMinimumHeight(60);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"녹취 파형"_s);
    setToolTip(u"누른 곳부터 재생합니다"_s);
}

void WaveformView::setPeaks(const QList<float>& peaks) {
    m_peaks = peaks;
    update();
}

// Called from showState() at each position change. update() only asks for a repaint, and Qt merges
// several requests into one, so frequent calls stay cheap.
void WaveformView::setPosition(qint64 ms, qint64 durationMs) {
    m_position = ms;
    m_duration = durationMs;
    update();
}

QSize WaveformView::sizeHint() const {
    return {480, 80};
}

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const int w = width(), h = height(), mid = h / 2;
    // With no length known yet the line stands at the left edge, which also avoids dividing by
    // zero.
    const int playedX = m_duration > 0 ? int(double(m_position) / double(m_duration) * w) : 0;
    if (!m_peaks.isEmpty()) {
        const QColor played = palette().highlight().color();
        const QColor ahead = palette().mid().color();
        for (int x = 0; x < w; ++x) {
            // The loudest stretch under each pixel, so a short word is not lost between two.
            const qsizetype from = qsizetype(qint64(x) * m_peaks.size() / w);
            // At least one stretch for each pixel, even when the view is wider than the list. With
            // 1200 peaks and 480 pixels, pixel 1 covers stretches 2 to 4; with 2400 pixels, pixels
            // 0 and 1 both show stretch 0.
            const qsizetype to = std::max(from + 1, qsizetype(qint64(x + 1) * m_peaks.size() / w));
            float peak = 0;
            for (qsizetype i = from; i < to && i < m_peaks.size(); ++i)
                peak = std::max(peak, m_peaks[i]);
            // Half the height of the stroke, at least 1 so that silence still leaves a thin line.
            // In a view 80 high mid is 40, so a peak of 0.5 gives 19 and a stroke from 21 to 61.
            const int half = std::max(1, int(peak * float(mid - 2)));
            p.setPen(x < playedX ? played : ahead);
            p.drawLine(x, mid - half, x, mid + half);
        }
    }
    // Drawn outside the test for peaks, so the position shows while the outline is still being
    // read, or when none could be made.
    p.setPen(palette().text().color());
    p.drawLine(playedX, 0, playedX, h);
}

void WaveformView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        seekTo(int(event->position().x()));
}

void WaveformView::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no button of its own, so button() would not do here; buttons() tells
    // what is held down during the drag.
    if (event->buttons() & Qt::LeftButton)
        seekTo(int(event->position().x()));
}

// Turns a pixel into a time and only asks for the jump; the line moves when the player answers
// through setPosition().
void WaveformView::seekTo(int x) {
    if (m_duration <= 0 || width() <= 0)
        return;
    // A drag can leave the widget, so x is held to its width first. Multiplying before dividing
    // keeps the fraction, and qint64 gives the product room: x 120 of 480 in a recording of 60000
    // ms is 15000 ms.
    Q_EMIT seekRequested(qint64(std::clamp(x, 0, width())) * m_duration / width());
}

// ---- the player ----------------------------------------------------------------------------

RecordingPlayer::RecordingPlayer(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_model(new PlaybackModel(this))
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this)) {
    // showRecording() looks for the player under this very name; if the two differ, each recording
    // gets another window.
    setObjectName(u"recordingPlayer"_s);
    setWindowTitle(u"녹취 듣기"_s);
    m_player->setAudioOutput(m_output);

    m_title = new QLabel(this);
    m_title->setObjectName(u"lbRecording"_s);
    // A file name is shown as it is written, never read as rich text; the same holds for the state
    // label, which can carry the back-end's error text.
    m_title->setTextFormat(Qt::PlainText);
    m_wave = new WaveformView(this);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(u"slPosition"_s);
    m_slider->setAccessibleName(u"재생 위치"_s);
    // The keys belong to the player's own jumps, not to the slider's small steps.
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_time = new QLabel(this);
    m_time->setObjectName(u"lbTime"_s);

    const auto button = [this](const QString& name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setText(text);
        return b;
    };
    m_back = button(u"bnBack"_s, u"◀ 5초"_s);
    m_play = button(u"bnPlay"_s, u"재생"_s);
    m_forward = button(u"bnForward"_s, u"5초 ▶"_s);
    m_speed = button(u"bnSpeed"_s, m_model->speedText());
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(u"slVolume"_s);
    m_volume->setRange(0, 100);
    m_volume->setValue(m_model->volume());
    m_volume->setFocusPolicy(Qt::NoFocus);
    m_volume->setMaximumWidth(120);
    m_outside = new QPushButton(u"외부 프로그램으로 열기"_s, this);
    m_outside->setObjectName(u"bnOutside"_s);
    m_state = new QLabel(this);
    m_state->setObjectName(u"lbState"_s);
    m_state->setTextFormat(Qt::PlainText);
    m_state->setAccessibleName(u"재생 상태"_s);

    // Each action with its key, the key named where the agent looks for it.
    const auto action = [this](QWidget* on, const QString& what, const QKeySequence& key,
                               auto slot) {
        // The action is added to the window itself, so its key works whichever control has the
        // focus. The widget in "on" only receives the hint; its click is connected separately
        // below.
        auto* a = new QAction(what, this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        const QString tip = u"%1 (%2)"_s.arg(what, keyName(key));
        on->setToolTip(tip);
        on->setAccessibleDescription(tip);
        return a;
    };
    action(m_play, u"재생/일시 정지"_s, QKeySequence(Qt::Key_Space), [this] { togglePlay(); });
    action(m_back, u"5초 뒤로"_s, QKeySequence(Qt::Key_Left),
           [this] { seek(m_model->position() - PlaybackModel::kJumpMs); });
    action(m_forward, u"5초 앞으로"_s, QKeySequence(Qt::Key_Right),
           [this] { seek(m_model->position() + PlaybackModel::kJumpMs); });
    action(m_speed, u"재생 속도 바꾸기"_s, QKeySequence(Qt::Key_S),
           [this] { m_model->nextSpeed(); });
    action(m_volume, u"소리 크게"_s, QKeySequence(Qt::Key_Up),
           [this] { m_model->setVolume(m_model->volume() + 10); });
    action(m_volume, u"소리 작게"_s, QKeySequence(Qt::Key_Down),
           [this] { m_model->setVolume(m_model->volume() - 10); });
    // Must follow the two volume actions: each of them sets the tooltip of m_volume, and the
    // second would leave only the Down key named.
    m_volume->setToolTip(u"소리 크기 (%1, %2)"_s.arg(keyName(QKeySequence(Qt::Key_Up)),
                                                     keyName(QKeySequence(Qt::Key_Down))));
    m_volume->setAccessibleName(u"소리 크기"_s);
    m_slider->setToolTip(u"재생 위치 (%1, %2: 5초씩)"_s.arg(keyName(QKeySequence(Qt::Key_Left)),
                                                            keyName(QKeySequence(Qt::Key_Right))));
    connect(m_back, &QToolButton::clicked, this,
            [this] { seek(m_model->position() - PlaybackModel::kJumpMs); });
    connect(m_forward, &QToolButton::clicked, this,
            [this] { seek(m_model->position() + PlaybackModel::kJumpMs); });
    connect(m_play, &QToolButton::clicked, this, [this] { togglePlay(); });
    connect(m_speed, &QToolButton::clicked, m_model, &PlaybackModel::nextSpeed);
    connect(m_volume, &QSlider::valueChanged, m_model, &PlaybackModel::setVolume);
    // sliderMoved rather than valueChanged: the slider's value is also set from playback, and
    // valueChanged would send each of those updates back as a seek.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int ms) { seek(ms); });
    connect(m_wave, &WaveformView::seekRequested, this, &RecordingPlayer::seek);
    // Space belongs to play and pause wherever the focus is, so this button has a key too.
    const auto outside = [this] {
        // Paused first, so that the recording does not go on sounding here while the other program
        // plays it.
        m_player->pause();
        openOutside(this, m_path);
    };
    action(m_outside, u"외부 프로그램으로 열기"_s, QKeySequence(Qt::Key_O), outside);
    connect(m_outside, &QPushButton::clicked, this, outside);

    // The back-end's word is what the agent hears; the model follows it.
    connect(m_player, &QMediaPlayer::durationChanged, m_model, [this](qint64 ms) {
        // A length of 0 tells nothing and would wipe out one already taken from the WAV reading.
        if (ms > 0)
            m_model->setDuration(ms);
    });
    connect(m_player, &QMediaPlayer::positionChanged, m_model,
            [this](qint64 ms) { m_model->setPosition(ms); });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState s) {
                // Stopped and paused both count as paused here, except after the end: the player
                // also stops there, and whichever signal comes first, Ended must remain.
                if (s == QMediaPlayer::PlayingState)
                    m_model->setState(PlaybackModel::State::Playing);
                else if (m_model->state() != PlaybackModel::State::Ended)
                    m_model->setState(PlaybackModel::State::Paused);
            });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia) {
            // The last reported position can fall short of the end, so the model is put exactly on
            // it before the state changes.
            m_model->setPosition(m_model->duration());
            m_model->setState(PlaybackModel::State::Ended);
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) {
                // Kept in m_problem, which showState() prefers to the model's own words until the
                // next load clears it.
                m_problem = u"재생할 수 없습니다: %1"_s.arg(text);
                showState();
            });

    connect(m_model, &PlaybackModel::durationChanged, this, [this](qint64 ms) {
        // The slider counts in int while times are qint64, so both range and value are capped at
        // INT_MAX, which is about 24 days in milliseconds.
        m_slider->setRange(0, int(std::min<qint64>(ms, INT_MAX)));
        showState();
    });
    connect(m_model, &PlaybackModel::positionChanged, this, [this](qint64 ms) {
        // While the agent holds the handle playback must not pull it away; setting the value then
        // would also emit sliderMoved and so cause a seek.
        if (!m_slider->isSliderDown())
            m_slider->setValue(int(std::min<qint64>(ms, INT_MAX)));
        showState();
    });
    connect(m_model, &PlaybackModel::stateChanged, this, [this] { showState(); });
    connect(m_model, &PlaybackModel::speedChanged, this, [this](double speed) {
        m_player->setPlaybackRate(speed);
        showState();
    });
    connect(m_model, &PlaybackModel::volumeChanged, this, [this](int volume) {
        m_output->setVolume(float(volume) / 100.0f);
        // Brings the slider along when the volume was changed by key. A change that began at the
        // slider ends here, since setting the value it already has emits nothing.
        m_volume->setValue(volume);
        m_volume->setAccessibleDescription(u"%1%"_s.arg(volume));
    });
    // The model had its starting volume before the connection above was made, so the output is
    // given it by hand. The model counts from 0 to 100, the output from 0 to 1.
    m_output->setVolume(float(m_model->volume()) / 100.0f);

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_back);
    controls->addWidget(m_play);
    controls->addWidget(m_forward);
    controls->addWidget(m_speed);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(u"소리"_s, this));
    controls->addWidget(m_volume);
    controls->addStretch();
    controls->addWidget(m_outside);
    auto* position = new QHBoxLayout;
    position->addWidget(m_slider, 1);
    position->addWidget(m_time);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_wave, 1);
    layout->addLayout(position);
    layout->addLayout(controls);
    layout->addWidget(m_state);
    setFocusPolicy(Qt::StrongFocus);
    // Comes last because it writes to the labels, the outline and the buttons, which must all
    // exist by then.
    showState();
}

RecordingPlayer::~RecordingPlayer() {
    // Stopped while the model and the labels are still there, because the state change this causes
    // runs handlers that use them.
    m_player->stop();
}

bool RecordingPlayer::canPlay() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

// Static, since showRecording() needs it when there is no player at all; parent only carries the
// warning.
bool RecordingPlayer::openOutside(QWidget* parent, const QString& path) {
    if (dialogs::openUrl(QUrl::fromLocalFile(path)))
        return true;
    dialogs::warning(parent, u"녹취 파일을 열 프로그램이 없습니다: %1"_s.arg(path));
    return false;
}

void RecordingPlayer::open(const QString& path) {
    load(path);
    // Only asks for playback; the model turns to Playing when the player reports it.
    m_player->play();
}

// The order matters: the old playback stops first, then the generation is raised so that late
// outline results miss, and the model is reset before the new source is set. Were the source set
// first, a length it reported at once would be lost in the reset.
void RecordingPlayer::load(const QString& path) {
    m_player->stop();
    m_path = path;
    m_problem.clear();
    ++m_generation;
    if (m_decoder)
        m_decoder->stop();
    m_title->setText(QFileInfo(path).fileName());
    m_wave->setPeaks({});
    m_model->load(0);
    m_player->setSource(QUrl::fromLocalFile(path));
    readOutline();
    // Given directly, without waiting for speedChanged, so that the new source runs at the speed
    // the button shows.
    m_player->setPlaybackRate(m_model->speed());
}

void RecordingPlayer::togglePlay() {
    if (m_path.isEmpty())
        return;
    if (m_model->state() == PlaybackModel::State::Playing) {
        m_player->pause();
        return;
    }
    // At the end, playing again starts from the beginning.
    if (m_model->state() == PlaybackModel::State::Ended ||
        (m_model->duration() > 0 && m_model->position() >= m_model->duration())) {
        // Set before the jump because seek() leaves Ended by itself only when the new position
        // lies below the length, which 0 does not while the length is unknown.
        m_model->setState(PlaybackModel::State::Paused);
        seek(0);
    }
    m_player->play();
}

void RecordingPlayer::seek(qint64 ms) {
    if (m_path.isEmpty())
        return;
    // The player is sent the position the model returns, not the one asked for, so that the two
    // agree when a jump asks for a time outside the recording, such as 5 seconds back from second
    // 2.
    const qint64 at = m_model->setPosition(ms);
    // Leaving the end by a jump must also leave the Ended state, or the next play would start from
    // the beginning instead of from here.
    if (m_model->state() == PlaybackModel::State::Ended && at < m_model->duration())
        m_model->setState(PlaybackModel::State::Paused);
    m_player->setPosition(at);
}

void RecordingPlayer::showState() {
    m_time->setText(m_model->positionText());
    m_wave->setPosition(m_model->position(), m_model->duration());
    const bool playing = m_model->state() == PlaybackModel::State::Playing;
    m_play->setText(playing ? u"일시 정지"_s : u"재생"_s);
    m_speed->setText(m_model->speedText());
    m_speed->setAccessibleName(u"재생 속도 %1"_s.arg(m_model->speedText()));
    const QString text = m_problem.isEmpty() ? m_model->stateText() : m_problem;
    m_state->setText(text);
    // The position moves many times a second: a screen reader is given the state when its
    // words change (playing, paused, the speed, a problem), not every tick of the clock.
    const QString said =
        m_problem + u'|' + QString::number(int(m_model->state())) + u'|' + m_model->speedText();
    if (said != m_said) {
        m_said = said;
        m_state->setAccessibleDescription(text);
    }
}

// The worker gets copies of the path and the generation and never touches the player; self is
// looked at only after the result is back on the application's thread.
void RecordingPlayer::readOutline() {
    const int generation = m_generation;
    const QString path = m_path;
    QPointer<RecordingPlayer> self(this);
    // A long recording takes a moment to read; the window does not wait for it.
    QThreadPool::globalInstance()->start([self, generation, path]() mutable {
        QString error;
        std::optional<playback::Waveform> w = playback::readWavFile(path, kBuckets, &error);
        // Posted to the application object because the player may be deleted while the file is
        // read; the QPointer then turns null and the result is dropped.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), generation, w = std::move(w)] {
                if (!self || self->m_generation != generation)
                    return;
                if (w) {
                    // The length from the media player comes first; the one from the file serves
                    // only while none is known, since without it clicks on the outline do nothing.
                    if (self->m_model->duration() == 0)
                        self->m_model->setDuration(w->durationMs);
                    self->m_wave->setPeaks(w->peaks);
                    Q_EMIT self->waveformReady();
                } else {
                    self->decodeOutline();
                }
            },
            Qt::QueuedConnection);
    });
}

void RecordingPlayer::decodeOutline() {
    // Not PCM WAV: the outline from what Qt Multimedia decodes, where it can.
    delete m_decoder;
    // This runs from the posted result of readOutline(), not from a signal of the decoder, so the
    // old one can be deleted outright. m_path is still the file that was tried, as the generation
    // has just been compared.
    m_decoder = new QAudioDecoder(this);
    m_gatherer.reset();
    const int generation = m_generation;
    connect(m_decoder, &QAudioDecoder::bufferReady, this, [this, generation] {
        if (generation != m_generation)
            return;
        const QAudioBuffer b = m_decoder->read();
        const QAudioFormat f = b.format();
        if (!b.isValid() || f.channelCount() < 1)
            return;
        // Made at the first buffer, when the sample rate is known. The expected number of frames
        // sets the scale: 90000 ms at 8000 Hz is 720000 frames, spread over kBuckets stretches.
        if (!m_gatherer) {
            const qint64 ms =
                m_decoder->duration() > 0 ? m_decoder->duration() : m_model->duration();
            if (ms <= 0)
                return;
            m_gatherer.emplace(ms * f.sampleRate() / 1000, kBuckets);
        }
        // One value for each channel of each frame, interleaved, and scaled to the range from -1
        // to 1 whatever the format. Unsigned bytes have their silence at 128, so 0 becomes -1 and
        // 192 becomes 0.5.
        QList<float> samples(b.sampleCount());
        for (qsizetype i = 0; i < samples.size(); ++i) {
            switch (f.sampleFormat()) {
            case QAudioFormat::UInt8:
                samples[i] = (float(b.constData<quint8>()[i]) - 128.0f) / 128.0f;
                break;
            case QAudioFormat::Int16:
                samples[i] = float(b.constData<qint16>()[i]) / 32768.0f;
                break;
            case QAudioFormat::Int32:
                // Divided as double, since a float cannot hold all the digits of a 32-bit sample.
                samples[i] = float(double(b.constData<qint32>()[i]) / 2147483648.0);
                break;
            case QAudioFormat::Float:
                samples[i] = b.constData<float>()[i];
                break;
            default:
                return;
            }
        }
        m_gatherer->add(samples.constData(), b.frameCount(), f.channelCount());
    });
    const auto done = [this, generation] {
        if (generation != m_generation)
            return;
        // Serves both a finished and a failed decoding: what was gathered up to an error is still
        // drawn. With nothing gathered the outline stays empty as load() left it, and
        // waveformReady is emitted all the same.
        if (m_gatherer)
            m_wave->setPeaks(m_gatherer->peaks());
        Q_EMIT waveformReady();
    };
    connect(m_decoder, &QAudioDecoder::finished, this, done);
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this, done);
    m_decoder->setSource(QUrl::fromLocalFile(m_path));
    m_decoder->start();
}

void showRecording(QWidget* desk, const QString& path) {
    if (!QFileInfo(path).isFile() || !RecordingPlayer::canPlay()) {
        RecordingPlayer::openOutside(desk, path);
        return;
    }
    // Only direct children are searched, so a player belonging to another window is not taken. One
    // found is used again, and its recording is replaced by the new one.
    auto* player =
        desk->findChild<RecordingPlayer*>(u"recordingPlayer"_s, Qt::FindDirectChildrenOnly);
    if (!player)
        player = new RecordingPlayer(desk);
    player->open(path);
    player->show();
    player->raise();
    player->activateWindow();
}
