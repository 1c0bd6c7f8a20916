#pragma once

#include "data/database.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the simulator is told at start: where to listen, the company database, which
// mobile numbers belong to which agents, how the phones behave and what update to offer.
struct SimConfig {
    QString path;

    QString listenHost;
    quint16 messagingPort = 5907;
    quint16 filePort = 5909;

    ConnectParams database;

    // Both channels serve wss:// with this certificate and key (PEM) when set, from the
    // command line: the certificates a test or the demo makes are never in a file it keeps.
    QString tlsCertFile;
    QString tlsKeyFile;

    // Digits of the mobile number (everything else dropped) and the agent's user code.
    QList<std::pair<QString, QString>> agents;

    int ringMs = 2000; // an outgoing call rings this long before it connects
    int talkMs = 8000; // the far end hangs up after this much talk; 0: never

    // v8 of the result-button reply: the multi-line flags of buttons 1 to 6 by position.
    QString resultFlags = QStringLiteral("000000");

    // Recordings live in one folder per call date below this.
    QString recordingsFolder;

    // An update offered at the file channel's version check; empty: none.
    QString updateFile;
    // Offered to a client whose program stamp ("yyyy-mm-dd HH:nn:ss") is older than this;
    // empty: offered at every check.
    QString updateVersion;

    // nullopt with *error set when the file cannot be read or lacks what is needed.
    static std::optional<SimConfig> load(const QString& path, QString* error);

    // The user code configured for a mobile number as the client sends it; empty when
    // the number belongs to no agent.
    QString ucodeForMobile(const QString& mobile) const;
    QStringList ucodes() const;
};
