#pragma once

#include <QObject>

class QSocketNotifier;

// A session's logout sends SIGTERM, a closed terminal SIGHUP: either must end the client
// by its ordinary closing steps, not in the middle of them. The handler itself only
// writes the signal's number into a pipe; the pipe's notifier brings it to the event
// loop, where arrived() can be acted on like any other event. One object at a time: it
// owns the two signals' handlers while it lives and gives back the earlier ones after.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

Q_SIGNALS:
    void arrived(int signal);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
