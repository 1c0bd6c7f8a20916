#include "desk/ringalerts.h"

#include "desk/ringwindow.h"
#include "link/callnotifier.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>
#include <QWindow>

#include <utility>

using namespace Qt::StringLiterals;

RingAlerts::RingAlerts(TfmRing* ring, QWidget* desk, QObject* parent)
    : QObject(parent)
    , m_ring(ring)
    , m_desk(desk)
    , m_notifier(new CallNotifier(this)) {
    setSound(true);
    connect(ring, &TfmRing::ringStarted, this, &RingAlerts::start);
    connect(ring, &TfmRing::ringEnded, this, &RingAlerts::stop);
    // The notification's choice is the window's: the same signals, the window withdrawn.
    connect(m_notifier, &CallNotifier::answerRequested, this, [this](const QString& number) {
        if (m_ring && m_ring->ringing() && m_ring->number() == number)
            m_ring->bnAnswerClick();
    });
    connect(m_notifier, &CallNotifier::rejectRequested, this, [this] {
        if (m_ring && m_ring->ringing())
            m_ring->bnRejectClick();
    });
}

void RingAlerts::setSound(bool on) {
    m_soundOn = on;
    if (!on)
        delete std::exchange(m_sound, nullptr);
    else if (m_ring && m_ring->ringing())
        playSound();
}

void RingAlerts::playSound() {
    // Made at the first ring: the audio system is asked for nothing before a call needs it.
    if (!m_sound) {
        m_sound = new QSoundEffect(this);
        m_sound->setSource(QUrl(u"qrc:/orbelin/sounds/ring.wav"_s));
        m_sound->setLoopCount(QSoundEffect::Infinite);
    }
    if (!m_sound->isPlaying())
        m_sound->play();
}

void RingAlerts::start(const QString& number) {
    m_notifier->showRing(number);
    if (m_soundOn)
        playSound();
    // Until the desk is in front again or the ring is over.
    if (m_desk)
        QApplication::alert(m_desk->window(), 0);
}

void RingAlerts::stop() {
    m_notifier->withdraw();
    if (m_sound)
        m_sound->stop();
    // Qt clears the hint only when the window is activated or the time given runs out;
    // the ring being over must clear it too.
    if (m_desk && m_desk->window()->windowHandle())
        QMetaObject::invokeMethod(m_desk->window()->windowHandle(), "_q_clearAlert");
}
