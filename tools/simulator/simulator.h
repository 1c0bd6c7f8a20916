#pragma once

#include "data/database.h"
#include "link/envelope.h"
#include "simconfig.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QWebSocketServer>

#include <map>
#include <optional>

class QTimer;
class QWebSocket;

// The company server as the client meets it, with one phone per agent: the messaging
// channel relays commands to the phone and its events back, the file channel serves
// recordings and updates, and the company database gets what the server writes (the call
// log, rings, messages, callbacks, handed-out call data).
//
// Whatever a peer sends is checked against exactly what the client writes; anything else
// is logged and ignored, so a fault in the client shows up here instead of being papered
// over. Nothing a peer sends may end the process.
class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(SimConfig config, QObject* parent = nullptr);
    ~Simulator() override;

    // Connects to the database and listens on both channels.
    bool start(QString* error);

    // One console command; the reply is one line starting with "ok" or "error: " (help:
    // the list of commands, then "ok").
    QString command(const QString& line);

    static QString commandHelp();

Q_SIGNALS:
    void quitRequested();

private:
    enum class Channel { Messaging, File };
    struct Client {
        QString id; // "m3", "f4": names the connection in the log
        Channel channel = Channel::Messaging;
        QString ucode; // messaging: the agent it logged in as; empty before
    };

    enum class PhoneState { Idle, Dialling, Talking, Ringing };
    struct Agent {
        QString ucode;
        bool phoneLoggedIn = true;
        PhoneState state = PhoneState::Idle;
        // The call in progress.
        QString number;
        int recId = 0;
        bool willAnswer = false; // a dialled number that will pick up
        QDateTime start;
        QElapsedTimer talk;
        QTimer* timer = nullptr; // the phone's next event
        // A result pressed before the call ended: its row does not exist yet.
        std::optional<std::pair<int, QString>> pendingResult;
    };

    void acceptConnections(QWebSocketServer* server, Channel channel);
    void onText(QWebSocket* socket, const QString& text);
    void onMessaging(QWebSocket* socket, Client& client, const Incoming& m);
    void onPc(QWebSocket* socket, Client& client, const Incoming& m);
    void onFile(QWebSocket* socket, const Client& client, const Incoming& m);

    void send(QWebSocket* socket, const QByteArray& text);
    void sendBinary(QWebSocket* socket, const QByteArray& data, const QString& what);
    // A message to every messaging connection of the agent; false when there is none.
    bool toAgent(const QString& ucode, const QByteArray& text);

    // The phone.
    void dial(Agent& a, const QString& number, int recId);
    void phoneTimer(Agent& a);
    void connectCall(Agent& a);
    // Ends the call in progress: writes its history row (not for a ring that was never
    // answered), then reports "idle" when notify.
    void endCall(Agent& a, std::optional<int> talkSeconds, bool notify);
    QString recordCall(const Agent& a, int talkSeconds);

    // The company database.
    QString agentName(const QString& ucode);
    void storeResult(const QString& ucode, int result, const QString& note);
    QStringList handOutCallData(const QString& ucode);

    // Console.
    std::optional<QString> resolveAgent(const QString& given, QString* error) const;
    QString consoleCommand(const QString& verb, const QString& rest, const QStringList& args);
    QString status() const;

    // Whole seconds of talk of the call in progress; 0 before it connected.
    static int talkSoFar(const Agent& a);
    static QString stateName(PhoneState s);

    SimConfig m_config;
    Database m_db;
    QWebSocketServer m_messaging;
    QWebSocketServer m_file;
    QHash<QWebSocket*, Client> m_clients;
    std::map<QString, Agent> m_agents;
    int m_nextConnection = 1;
};
