#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>

#include "app/config.h"

class QSslError;
class QTimer;
class QWebSocket;

// One WebSocket connection to the company server: plain TCP, path "/", no
// authentication. Every event reaches the user-interface thread in arrival order.
//
// The link keeps itself up: once open() is called it connects again after every loss,
// waiting 1 s, then twice as long each time up to the longest wait, until close(). A link
// from which nothing has come for the pong deadline counts as lost, so a server that
// stopped behind a live TCP connection is noticed: pings ask for a sign of life, and every
// byte that arrives is one, so a long frame still arriving keeps the link (a pong cannot
// overtake it).
//
// Frames past the limits are refused where the socket first sees them, with a line in the
// log. A frame's header tells its size but not yet whether it is text, so the socket takes
// nothing above the text limit unless the owner has been told that a binary message comes
// next (expectBinary()); then the binary limit holds for that one message.
//
// A frame written while the connection is not open is not sent: sendText says so, and
// the owner tells the agent.
class MessagingChannel : public QObject {
    Q_OBJECT
public:
    struct Settings {
        // Waits between attempts to connect again: the first, and the longest it grows to.
        int firstRetryMs = 1000;
        int longestRetryMs = 30 * 1000;
        // A ping goes out every third of this; nothing heard for this long and the link is
        // lost.
        int pongDeadlineMs = 15 * 1000;
        // Largest text message taken; no server message comes near it.
        qint64 maxTextBytes = 1024 * 1024;
        // Largest binary message (and frame) taken: recordings and program updates.
        qint64 maxBinaryBytes = 128 * 1024 * 1024;
        // wss:// on the same port when enabled; off is the clear ws:// of every site so far.
        TlsSettings tls;
    };
    // Which of the company server's two channels this is: each has its own TLS settings.
    enum class Kind { Messaging, File };
    // Settings from the administrator's configuration.
    static Settings configuredSettings(Kind kind = Kind::Messaging);

    explicit MessagingChannel(QObject* parent = nullptr, Kind kind = Kind::Messaging);
    ~MessagingChannel() override;

    // Takes effect from the next connection.
    void setSettings(const Settings& settings);
    const Settings& settings() const { return m_settings; }

    // Connects now and keeps connecting again after every loss until close().
    void open(const QString& host, quint16 port);
    // Ends the link for good: no further attempt is made.
    void close();
    bool isOpen() const;
    // Closed, but another attempt is scheduled.
    bool isReconnecting() const;

    // Not sent when the channel is not open; true when it was handed to the socket.
    bool sendText(const QByteArray& utf8);

    // The next message may be binary and as large as the binary limit: for the owner's
    // handler of an announcing text message, which runs before the next frame is read.
    // Any message that arrives ends it.
    void expectBinary();

Q_SIGNALS:
    // The link is up: at the first connection and again after each reconnection.
    void opened();
    // The link went down (closed by the server, lost on the network or by the pong
    // deadline, or by close()).
    void closed();
    // After a loss: the next attempt comes in that many milliseconds.
    void reconnecting(int delayMs);
    void textReceived(const QByteArray& utf8);
    void binaryReceived(const QByteArray& data);
    // The message expected after an announcement was larger than the binary limit: the
    // socket refused it and the link closes (closed() follows). limitBytes is the limit.
    void expectedBinaryRefused(qint64 limitBytes);
    // The server's certificate failed its check and the connection was refused; reason is
    // for the agent, the detail is in the log. Attempts go on: the administrator may fix it.
    void tlsRefused(const QString& reason);

private:
    void connectNow();
    void onConnected();
    void onDisconnected();
    void onTextFrame(const QString& frame, bool isLastFrame);
    void onTextMessage(const QString& text);
    void onBinaryMessage(const QByteArray& data);
    void setExpectingBinary(bool expecting);
    void watchIncomingBytes();
    void alive() { m_sinceAlive.restart(); }
    void checkDeadline();
    void onSslErrors(const QList<QSslError>& errors);

    Settings m_settings;
    QWebSocket* m_socket;
    QTimer* m_retryTimer;
    QTimer* m_pingTimer;
    // Fires when the deadline would run out if nothing came since it was set.
    QTimer* m_deadlineTimer;
    QElapsedTimer m_sinceAlive;
    bool m_expectingBinary = false;
    QUrl m_url;
    bool m_wanted = false;  // open() called and close() not since
    bool m_wasOpen = false; // the last connection reached the open state
    int m_nextRetryMs = 0;
    qint64 m_textSoFar = 0; // size of the text message being assembled
    bool m_refusingText = false;
    // Preferred TLS met a server that speaks clear: the next attempt uses ws://.
    bool m_clearFallback = false;
    bool m_certificateRefused = false; // this attempt's certificate failed its check
};

// What the agent reads when a server's certificate is refused, by its first fault.
QString tlsRefusalText(const QList<QSslError>& errors);
