#pragma once

#include "link/callrules.h"
#include "link/callstatus.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

class MessagingChannel;
class QTimer;
struct Incoming;

// The phone as the desk reaches it through the company server's messaging channel: the
// channel itself, the call status and its timer, and the phone's login. Incoming messages
// become typed signals; outgoing commands are functions. It holds no widget: the desk
// connects its panels to the signals.
class PhoneLink : public QObject {
    Q_OBJECT
public:
    explicit PhoneLink(QObject* parent = nullptr);
    ~PhoneLink() override;

    // Connects to the messaging port of host and keeps connecting again after every loss
    // until close(); each opening logs in again.
    void open(const QString& host);
    void close();
    bool isOpen() const;

    // While the desk is not ready for the server's messages (its show sequence, a box of
    // its own), incoming frames wait in order instead of running inside it; released, they
    // are handled from the event loop as if they had just come.
    void holdEvents();
    void releaseEvents();

    TCallStatus callStatus() const { return m_state.status; }
    TCallStatus oldCallStatus() const { return m_state.old; }
    // Seconds counted since the last entry into csCalling or csConnected.
    int seconds() const { return m_state.iSec; }
    bool phoneLogin() const { return m_phoneLogin; }
    // The phone's login as it was last reported; the channel's messages set it.
    void setPhoneLogin(bool on) { m_phoneLogin = on; }
    bool twoNumber() const { return m_twoNumber; }
    void toggleTwoNumber() { m_twoNumber = !m_twoNumber; }
    // Whether result button 1 to 8 was announced with a caption of several lines.
    bool multiLine(int button) const;
    const std::array<bool, 8>& multiLineFlags() const { return m_multiLine; }

    // Moves the status by the call rules; callStatusChanged only when it moved.
    void setCallStatus(TCallStatus next);
    CallState callState() const { return m_state; }
    // Counts the phone's reports that move the status (offhook, connect, idle, login,
    // disconnected) and the link's losses, whatever they changed.
    quint64 phoneEventCount() const { return m_phoneEvents; }
    // Puts back a status the desk left itself (a result press the database did not take),
    // only if the phone has reported nothing since eventsAt: the phone's word wins.
    bool restoreCallState(const CallState& state, quint64 eventsAt);
    // The link's part of the enabling inputs; the desk adds what its panels hold.
    EnableInputs enableInputs() const;
    // Starts or stops the one-second count, as the enabling rules decide.
    void setTimerRunning(bool running);
    bool timerRunning() const;
    // One second of the call timer.
    void tmCallTimer();

    // Outgoing commands. Each answers whether it went out: while the channel is closed it
    // is dropped with a log line naming its kind (never its content), and the caller tells
    // the agent (notReachedText()).
    bool requestResultButtons();
    bool call(const QString& number, int targetId);
    bool hangup();
    bool answer();
    bool reject();
    bool requestCallData();
    // The result of button 1 to 8 with the call's note.
    bool sendResult(int button, const QString& note);
    bool sendTextMessage(bool lms, const QString& number, const QString& text);
    bool sendPictureMessage(const QString& number, const QString& title, const QString& text,
                            const QString& extName);

    // Why a command did not go out, in the agent's words.
    static QString notReachedText();

    // The channel, for tests that watch it close.
    MessagingChannel* channel() const { return m_channel; }

Q_SIGNALS:
    // The channel is open and the login is on its way; closed again. After a loss the
    // channel tries again by itself: reconnecting tells when the next attempt comes, and
    // connected follows when it succeeds, with the login sent again.
    //
    // Without the server nothing is known of the phone: on a loss the phone's login reads
    // as off and a call as over (csNone), as when the server reports the phone gone, with
    // phoneStateChanged; in order behind frames still held. The login reply and the phone's
    // next reports set them again.
    void connected();
    void disconnected();
    void reconnecting(int delayMs);
    // The server's certificate was refused; reason is for the agent.
    void tlsRefused(const QString& reason);
    // The server accepted the agent: the session holds the agent's code and name.
    void loginAccepted();
    // The captions of the result buttons 1 to 8; multiLine() tells their wrapping.
    void resultButtonsReceived(const std::array<QString, 8>& captions);
    // The server's record for the current call: the number as shown and infor1 to infor4.
    void callDataReceived(const QString& number, const QStringList& infor);
    // The call status or the phone's login moved: enabling is due again.
    void phoneStateChanged();
    void callStatusChanged(TCallStatus status);
    void secondsChanged(int seconds);
    // The phone went idle (after phoneStateChanged).
    void phoneIdle();
    // The server stored a call's result in the call history.
    void callResultStored();
    void ringing(const QString& number);
    void messageReceived();
    // A binary frame after an "updateAPP" announcement: the bytes of a program update.
    void updateReceived(const QByteArray& data);
    // An announced update was larger than the largest binary message the channel takes
    // (limitBytes, the administrator's max_binary_mb): refused unread, the link closes and
    // comes back.
    void updateTooLarge(const QString& name, qint64 limitBytes);

private:
    void onOpened();
    struct Frame {
        enum Kind { Text, Binary, LinkLost } kind = Text;
        QByteArray data;
    };
    void onFrame(const Frame& f);
    void handle(const Frame& f);
    void onLinkLost();
    void onText(const QByteArray& text);
    // A binary frame is a program update exactly when the last "updateAPP" announcement
    // carried the code "updateAPP"; any other frame is ignored. The announced name is not
    // used.
    void onBinary(const QByteArray& data);
    void handleLoginReply(const Incoming& m);
    void handleResultReply(const Incoming& m);
    void phoneEvent(PhoneEvent e, bool loginChanged = false);
    bool send(const QByteArray& envelope);

    MessagingChannel* m_channel;
    int m_holds = 0;
    QList<Frame> m_held;
    QTimer* m_timer;
    CallState m_state;
    quint64 m_phoneEvents = 0;
    bool m_phoneLogin = false;
    bool m_twoNumber = false;
    std::array<bool, 8> m_multiLine{};
    // The last update announcement, held for the binary frame that follows.
    QString m_updateName;
    QString m_updateCode;
    // The name of the update the channel was last told to expect, as it arrived.
    QString m_expectedUpdate;
};
