#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QWebSocket;

// One WebSocket connection to the company server: plain TCP, path "/", no
// authentication, no keep-alive and no reconnection. Every event reaches the
// user-interface thread in arrival order. A frame written while the connection is not
// open is dropped without notice: commands are fire-and-forget.
class MessagingChannel : public QObject {
    Q_OBJECT
public:
    explicit MessagingChannel(QObject* parent = nullptr);
    ~MessagingChannel() override;

    // One attempt; a failure leaves the channel closed and says nothing.
    void open(const QString& host, quint16 port);
    void close();
    bool isOpen() const;

    // Drops the frame when the channel is not open; true when it was handed to the socket.
    bool sendText(const QByteArray& utf8);

    // Largest whole message taken from the server; larger ones close nothing but are
    // not delivered.
    static constexpr qint64 kMaxMessage = 64 * 1024 * 1024;

Q_SIGNALS:
    void opened();
    void closed();
    void textReceived(const QByteArray& utf8);
    void binaryReceived(const QByteArray& data);

private:
    QWebSocket* m_socket;
};
