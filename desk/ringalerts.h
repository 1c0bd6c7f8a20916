#pragma once

#include <QObject>
#include <QPointer>

class CallNotifier;
class QSoundEffect;
class QWidget;
class TfmRing;

// What reaches an agent whose desk is minimised or behind another program while a call
// rings: the desktop's notification (answer and reject there act like the ring window's
// buttons), the urgency hint on the desk, and the ring sound unless the agent turned it
// off. All of it starts with the ring window's call and is withdrawn when the call is
// answered, rejected or over.
class RingAlerts : public QObject {
    Q_OBJECT
public:
    // The section and key of the agent's settings file that turn the sound off (0).
    static constexpr char kSection[] = "ring";
    static constexpr char kSoundKey[] = "sound";

    RingAlerts(TfmRing* ring, QWidget* desk, QObject* parent = nullptr);

    // The agent's choice of the settings file; on by default. Turned off while a call
    // rings, the sound stops at once.
    void setSound(bool on);

    CallNotifier* notifier() const { return m_notifier; }
    // The ring sound, from the first ring on; null while the sound is off.
    QSoundEffect* sound() const { return m_sound; }

private:
    void start(const QString& number);
    void stop();
    void playSound();

    QPointer<TfmRing> m_ring;
    QPointer<QWidget> m_desk;
    CallNotifier* m_notifier;
    QSoundEffect* m_sound = nullptr;
    bool m_soundOn = true;
};
