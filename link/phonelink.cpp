#include "link/phonelink.h"

#include "app/guard.h"
#include "app/logging.h"
#include "app/session.h"
#include "link/envelope.h"
#include "link/messagingchannel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

PhoneLink::PhoneLink(QObject* parent)
    : QObject(parent)
    , m_channel(new MessagingChannel(this))
    , m_timer(new QTimer(this)) {
    connect(m_channel, &MessagingChannel::opened, this, guarded(this, &PhoneLink::onOpened));
    connect(m_channel, &MessagingChannel::closed, this, guarded([this] {
                // The server's light is the channel's own state; what the loss means for the
                // phone comes in order with the frames that came before it.
                Q_EMIT disconnected();
                onFrame({Frame::LinkLost, {}});
            }));
    connect(m_channel, &MessagingChannel::textReceived, this, guarded([this](const QByteArray& t) {
                onFrame({Frame::Text, t});
            }));
    connect(m_channel, &MessagingChannel::reconnecting, this, &PhoneLink::reconnecting);
    // Only an update is ever expected on this channel.
    connect(m_channel, &MessagingChannel::expectedBinaryRefused, this,
            guarded([this](qint64 limit) {
                qCWarning(lcLink) << "program update" << m_expectedUpdate << "above" << limit
                                  << "bytes refused";
                Q_EMIT updateTooLarge(m_expectedUpdate, limit);
            }));
    connect(m_channel, &MessagingChannel::tlsRefused, this, &PhoneLink::tlsRefused);
    connect(m_channel, &MessagingChannel::binaryReceived, this,
            guarded([this](const QByteArray& d) {
                onFrame({Frame::Binary, d});
            }));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, guarded(this, &PhoneLink::tmCallTimer));
}

PhoneLink::~PhoneLink() = default;

void PhoneLink::open(const QString& host) {
    m_channel->open(host, coTCPPort);
}

void PhoneLink::close() {
    m_channel->close();
}

bool PhoneLink::isOpen() const {
    return m_channel->isOpen();
}

void PhoneLink::holdEvents() {
    ++m_holds;
}

void PhoneLink::releaseEvents() {
    // Handed on from the event loop, after whatever runs now has finished; frames that
    // come meanwhile join the queue behind the held ones, so the order stays. Holds nest:
    // a box of the desk may open while the show sequence still holds, and the frames wait
    // for the last one to be let go.
    QTimer::singleShot(0, this, [this] {
        if (m_holds > 0 && --m_holds > 0)
            return;
        // Each frame under its own guard: one that fails must not keep the rest waiting.
        auto one = guarded([this](const Frame& f) { handle(f); });
        while (m_holds == 0 && !m_held.isEmpty())
            one(m_held.takeFirst());
    });
}

void PhoneLink::onFrame(const Frame& f) {
    // The channel takes a large binary frame only right after its announcement, and the
    // next frame is read as soon as this returns: the announcement is looked at here, on
    // arrival, even when it waits below to be handled.
    if (f.kind == Frame::Text && f.data.contains("updateAPP")) {
        const std::optional<Incoming> m = parseIncoming(f.data);
        if (m && classify(*m) == IncomingKind::UpdateApp && m->ucode == u"updateAPP") {
            m_expectedUpdate = m->filename;
            m_channel->expectBinary();
        }
    }
    // Behind frames still waiting too: a frame that came while the last ones were handed
    // on must not overtake them.
    if (m_holds > 0 || !m_held.isEmpty()) {
        m_held.append(f);
        return;
    }
    handle(f);
}

void PhoneLink::handle(const Frame& f) {
    switch (f.kind) {
    case Frame::Text:
        onText(f.data);
        break;
    case Frame::Binary:
        onBinary(f.data);
        break;
    case Frame::LinkLost:
        onLinkLost();
        break;
    }
}

void PhoneLink::onLinkLost() {
    // No status of a call the desk can no longer follow: "in call" with no server would
    // keep the call's controls and timer going for a call that may have ended. Counted as
    // a report, so that a result press the database refused meanwhile puts nothing back.
    const bool was = std::exchange(m_phoneLogin, false);
    if (m_state.status == csHangUp) {
        // The call is over already; only its result waits, and the database takes it with
        // the server away. Ending it here would lose the call's result for good.
        ++m_phoneEvents;
        if (was)
            Q_EMIT phoneStateChanged();
        return;
    }
    phoneEvent(PhoneEvent::Disconnected, was);
}

bool PhoneLink::multiLine(int button) const {
    return button >= 1 && button <= 8 && m_multiLine[size_t(button - 1)];
}

bool PhoneLink::send(const QByteArray& envelope) {
    if (m_channel->sendText(envelope))
        return true;
    // The kind only: a message's text or a note is the customer's business, not the log's.
    const QString kind =
        QJsonDocument::fromJson(envelope).object().value(u"cmd"_s).toString();
    qCInfo(lcLink) << "channel closed: command dropped:" << kind;
    return false;
}

QString PhoneLink::notReachedText() {
    return u"서버에 연결되어 있지 않습니다."_s;
}

void PhoneLink::onOpened() {
    // A short pause before logging in, as the server expects its peers to take.
    QTimer::singleShot(50, this, guarded([this] {
                           Q_EMIT connected();
                           send(pcLogin(session().MyPhone));
                       }));
}

void PhoneLink::onBinary(const QByteArray& data) {
    if (m_updateCode != u"updateAPP") {
        qCInfo(lcLink) << "binary frame of" << data.size() << "bytes ignored: no update announced";
        return;
    }
    qCInfo(lcLink) << "program update of" << data.size() << "bytes announced as" << m_updateName;
    Q_EMIT updateReceived(data);
}

void PhoneLink::handleLoginReply(const Incoming& m) {
    if (!loginReplyAccepted(m))
        return;
    session().MyUCode = m.v[1];
    session().MyName = m.v[2];
    m_phoneLogin = m.v[7] == u"1"_s;
    Q_EMIT loginAccepted();
}

void PhoneLink::handleResultReply(const Incoming& m) {
    const std::array<QString, 8> captions = resultButtonCaptions(m);
    const std::array<bool, 6> flags = ::multiLineFlags(m.v[7]);
    for (size_t i = 0; i < 8; ++i)
        m_multiLine[i] = i < 6 && flags[i];
    Q_EMIT resultButtonsReceived(captions);
}

void PhoneLink::phoneEvent(PhoneEvent e, bool loginChanged) {
    ++m_phoneEvents;
    const TCallStatus before = m_state.status;
    setCallStatus(statusAfter(m_state.status, e));
    // The same event again changes nothing, so a flood of them costs the desk nothing.
    if (loginChanged || m_state.status != before)
        Q_EMIT phoneStateChanged();
}

void PhoneLink::onText(const QByteArray& text) {
    const std::optional<Incoming> parsed = parseIncoming(text);
    if (!parsed) {
        qCDebug(lcLink) << "dropped a frame that is not a message";
        return;
    }
    const Incoming& m = *parsed;
    switch (classify(m)) {
    case IncomingKind::LoginReply:
        handleLoginReply(m);
        break;
    case IncomingKind::ResultReply:
        handleResultReply(m);
        break;
    case IncomingKind::ReqCallData:
        Q_EMIT callDataReceived(m.v[1], {m.v[2], m.v[3], m.v[4], m.v[5]});
        break;
    case IncomingKind::OffHook:
        phoneEvent(PhoneEvent::OffHook);
        break;
    case IncomingKind::Connect:
        phoneEvent(PhoneEvent::Connect);
        break;
    case IncomingKind::UpdateResult:
        Q_EMIT callResultStored();
        break;
    case IncomingKind::Idle:
        phoneEvent(PhoneEvent::Idle);
        Q_EMIT phoneIdle();
        break;
    case IncomingKind::PhoneLogin: {
        const bool was = std::exchange(m_phoneLogin, m.v[1] == u"1"_s);
        phoneEvent(PhoneEvent::Login, was != m_phoneLogin);
        break;
    }
    case IncomingKind::Disconnected: {
        const bool was = std::exchange(m_phoneLogin, false);
        phoneEvent(PhoneEvent::Disconnected, was);
        break;
    }
    case IncomingKind::Ring:
        Q_EMIT ringing(m.v[1]);
        break;
    case IncomingKind::Sms:
        Q_EMIT messageReceived();
        break;
    case IncomingKind::UpdateApp:
        m_updateName = m.filename;
        m_updateCode = m.ucode;
        break;
    case IncomingKind::PcOther:
    case IncomingKind::Hangup:
    case IncomingKind::Unknown:
        break;
    }
}

void PhoneLink::setCallStatus(TCallStatus next) {
    if (::setCallStatus(m_state, next))
        Q_EMIT callStatusChanged(next);
}

bool PhoneLink::restoreCallState(const CallState& state, quint64 eventsAt) {
    if (eventsAt != m_phoneEvents || state.status == m_state.status)
        return false;
    m_state.old = state.old;
    m_state.status = state.status;
    Q_EMIT callStatusChanged(m_state.status);
    Q_EMIT phoneStateChanged();
    return true;
}

EnableInputs PhoneLink::enableInputs() const {
    EnableInputs in;
    in.phoneLogin = m_phoneLogin;
    in.status = m_state.status;
    in.old = m_state.old;
    return in;
}

void PhoneLink::setTimerRunning(bool running) {
    if (running && !m_timer->isActive())
        m_timer->start();
    else if (!running)
        m_timer->stop();
}

bool PhoneLink::timerRunning() const {
    return m_timer->isActive();
}

void PhoneLink::tmCallTimer() {
    ++m_state.iSec;
    Q_EMIT secondsChanged(m_state.iSec);
}

bool PhoneLink::requestResultButtons() {
    return send(pcReqResult());
}

bool PhoneLink::call(const QString& number, int targetId) {
    return send(callCommand(session().MyUCode, number, targetId, m_twoNumber));
}

bool PhoneLink::hangup() {
    return send(hangupCommand(session().MyUCode));
}

bool PhoneLink::answer() {
    return send(answerCommand(session().MyUCode));
}

bool PhoneLink::reject() {
    return send(rejectCommand(session().MyUCode));
}

bool PhoneLink::requestCallData() {
    return send(reqCallDataCommand(session().MyUCode));
}

bool PhoneLink::sendResult(int button, const QString& note) {
    return send(buttonCommand(session().MyUCode, multiLine(button), button, note));
}

bool PhoneLink::sendTextMessage(bool lms, const QString& number, const QString& text) {
    return send(textMessageCommand(lms, session().MyUCode, number, text, m_twoNumber));
}

bool PhoneLink::sendPictureMessage(const QString& number, const QString& title, const QString& text,
                                   const QString& extName) {
    return send(mmsCommand(session().MyUCode, number, title, text, extName));
}
