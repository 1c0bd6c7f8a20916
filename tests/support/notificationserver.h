/*
 * Records the notification requests that reach it over D-Bus and hands out ids, so a test can read
 * afterwards what was asked. Calls land in the slots and fill the public lists. With holdNotify
 * set, Notify parks its message in held until answerHeld() replies; both ways of answering draw
 * new ids from the same counter.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// What a notification server was asked to show.
struct Shown {
    uint replaces = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// A notification server that records what it is asked; it may hold its answers to Notify.
class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};
    QList<Shown> shown;
    QList<uint> closed;
    bool holdNotify = false;
    QList<QDBusMessage> held;
    // Raised before use, so the first new id is 42.
    uint nextId = 41;

    void answerHeld(const QDBusConnection& bus) {
        for (const QDBusMessage& m : std::as_const(held))
            bus.send(m.createReply(QVariant::fromValue(++nextId)));
        held.clear();
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        shown << Shown{replaces, summary, body, actions, hints};
        if (holdNotify) {
            // Qt then sends no reply of its own, so the 0 returned below never reaches the caller.
            setDelayedReply(true);
            held << message();
            return 0;
        }
        return replaces != 0 ? replaces : ++nextId;
    }
    void CloseNotification(uint id) { closed << id; }
};
