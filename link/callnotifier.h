#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

// The ringing call as a notification of the desktop (org.freedesktop.Notifications), for
// an agent whose desk is minimised or behind another program: the caller's number with
// "응답" and "거부" where the notification server offers actions. No widget: the desk
// shows and withdraws it with its ring window and acts on the agent's choice. Without a
// notification service nothing is shown and the ring window alone tells of the call.
class CallNotifier : public QObject {
    Q_OBJECT
public:
    explicit CallNotifier(QObject* parent = nullptr);
    explicit CallNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    // A call from number rings; a notification already up is replaced in place.
    void showRing(const QString& number);
    // Answered, rejected or over: the notification goes away.
    void withdraw();
    // Whether a notification is up or on its way to the server.
    bool showing() const { return m_wanted; }

    static constexpr char kAnswerAction[] = "answer";
    static constexpr char kRejectAction[] = "reject";

Q_SIGNALS:
    // The agent chose in the notification; the number is the one it showed.
    void answerRequested(const QString& number);
    void rejectRequested();

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    void sendNotify();
    void close(uint id);

    QDBusConnection m_bus;
    QString m_number;
    // The server's id of the notification up; 0 while none is, or its id is not known yet.
    uint m_id = 0;
    bool m_wanted = false;
    bool m_pending = false;
    // Whether the server shows actions; asked once, on the first ring.
    enum class Actions { Unknown, Asking, Offered, NotOffered } m_actions = Actions::Unknown;
    bool m_ringWhileAsking = false;
};
