#include "link/callnotifier.h"

#include "app/logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;
const QString kInterface = u"org.freedesktop.Notifications"_s;

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

CallNotifier::CallNotifier(QObject* parent)
    : CallNotifier(QDBusConnection::sessionBus(), parent) {}

CallNotifier::CallNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus) {
    if (!m_bus.isConnected())
        return;
    m_bus.connect(kService, kPath, kInterface, u"ActionInvoked"_s, this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, u"NotificationClosed"_s, this,
                  SLOT(onClosed(uint, uint)));
}

void CallNotifier::showRing(const QString& number) {
    m_number = number;
    m_wanted = true;
    if (!m_bus.isConnected())
        return;
    if (m_actions == Actions::Unknown) {
        // Actions offered by a server that cannot show them would hide the number behind
        // buttons nobody sees; asked first, and every call waits for the answer.
        m_actions = Actions::Asking;
        m_ringWhileAsking = false;
        auto* w = new QDBusPendingCallWatcher(m_bus.asyncCall(call(u"GetCapabilities"_s)), this);
        connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<QStringList> reply = *w;
            if (reply.isError()) {
                // No server now (a desktop still starting, none at all): the next ring asks
                // again.
                qCInfo(lcLink) << "no desktop notifications:" << reply.error().name();
                m_actions = Actions::Unknown;
                // A ring that came while the question travelled may find a server by now.
                if (std::exchange(m_ringWhileAsking, false) && m_wanted)
                    showRing(m_number);
                return;
            }
            m_actions =
                reply.value().contains(u"actions"_s) ? Actions::Offered : Actions::NotOffered;
            if (m_wanted)
                sendNotify();
        });
        return;
    }
    if (m_actions == Actions::Asking)
        m_ringWhileAsking = true;
    else
        sendNotify();
}

void CallNotifier::sendNotify() {
    // One call at a time: the id of the one up is needed to replace it, and a withdrawal
    // while it travels is done once its id is known.
    if (m_pending)
        return;
    m_pending = true;
    QStringList actions;
    if (m_actions == Actions::Offered)
        actions = {QString::fromLatin1(kAnswerAction), u"응답"_s,
                   QString::fromLatin1(kRejectAction), u"거부"_s};
    QVariantMap hints;
    // Critical: the server keeps it up until the desk withdraws it, as a ringing phone does.
    hints.insert(u"urgency"_s, QVariant::fromValue(uchar(2)));
    hints.insert(u"category"_s, u"im.received"_s);
    hints.insert(u"desktop-entry"_s, u"orbelin"_s);
    hints.insert(u"resident"_s, true);
    QDBusMessage m = call(u"Notify"_s);
    const QString shown = m_number;
    m << u"Orbelin"_s << m_id << u"orbelin"_s << u"전화왔습니다"_s << shown << actions << hints
      << int(0);
    auto* w = new QDBusPendingCallWatcher(m_bus.asyncCall(m), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, shown](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_pending = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCInfo(lcLink) << "ring notification not shown:" << reply.error().name();
            return;
        }
        m_id = reply.value();
        if (!m_wanted)
            close(std::exchange(m_id, 0));
        else if (shown != m_number)
            sendNotify();
    });
}

void CallNotifier::withdraw() {
    m_wanted = false;
    if (m_id != 0 && m_bus.isConnected())
        close(std::exchange(m_id, 0));
}

void CallNotifier::close(uint id) {
    QDBusMessage m = call(u"CloseNotification"_s);
    m << id;
    m_bus.asyncCall(m);
}

void CallNotifier::onActionInvoked(uint id, const QString& action) {
    if (id == 0 || id != m_id || !m_wanted)
        return;
    if (action == QLatin1String(kAnswerAction))
        Q_EMIT answerRequested(m_number);
    else if (action == QLatin1String(kRejectAction))
        Q_EMIT rejectRequested();
}

void CallNotifier::onClosed(uint id, uint) {
    // Dismissed by the agent or by the server: the phone still rings, the ring window
    // still shows it; a later ring shows a new notification.
    if (id != 0 && id == m_id)
        m_id = 0;
}
