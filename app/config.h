#pragma once

#include <QString>

// How one link to a server is protected. Off is the clear transport every site had so far;
// preferred uses TLS where the server offers it; required never talks in clear.
struct TlsSettings {
    enum class Mode { Off, Preferred, Required };
    Mode mode = Mode::Off;
    QString caFile;     // PEM certificates to verify the server against; empty: the system's
    QString verifyName; // the name the certificate must carry; empty: the host connected to
    QString certFile;   // the client's own certificate and key (databases only), PEM
    QString keyFile;

    bool enabled() const { return mode != Mode::Off; }
    // The name checked against the server's certificate when connecting to host.
    QString nameFor(const QString& host) const { return verifyName.isEmpty() ? host : verifyName; }
};

// What an administrator sets for every agent of a site: where the directory is, the
// database accounts, the help server and the update publisher's key. Kept apart from the
// agent's settings file; none of it is ever shown to the agent or logged.
struct ClientConfig {
    QString path; // the file it came from, for error messages

    QString directoryHost;
    QString directoryUser;
    QString directoryPassword;
    int connectTimeoutSec = 5; // an unreachable directory fails in seconds, not minutes
    TlsSettings directoryTls;

    QString companyUser;
    QString companyPassword;
    // Seconds one read or write on the company database may wait before the statement
    // fails: a stopped server costs the agent this long, not minutes.
    int companyTimeoutSec = 10;
    TlsSettings companyTls;

    // Both channels to the company server: the longest wait between attempts to connect
    // again, how long the server may leave a ping unanswered before the link counts as lost,
    // and the largest binary message taken (recordings, program updates).
    int linkRetryMaxSec = 30;
    int linkPongTimeoutSec = 15;
    int linkMaxBinaryMiB = 128;
    // wss:// on the same ports, for each channel: from [link.messaging] and [link.file]
    // when they set any tls key, else from [link] for both, as sites had it at first.
    TlsSettings messagingTls;
    TlsSettings fileTls;

    QString helpUrl;
    QString updatePublicKey; // Base64 of the publisher's Ed25519 public key

    // [login] keyring: "auto" keeps the remembered login password in the desktop's
    // keyring where a Secret Service answers, "off" in the agent's settings file alone.
    bool loginKeyring = true;

    // ORBELIN_CONFIG when set, else "orbelin.conf" beside the program file, else
    // /etc/orbelin/orbelin.conf.
    static QString locate(const QString& programDir);

    // Throws AppError naming the file when it is missing, unreadable or lacks a
    // required key.
    static ClientConfig load(const QString& path);
};

const ClientConfig& config();
void setConfig(ClientConfig c);
// The directory's password serves the login alone: once it is confirmed, the text is
// overwritten where it lies and emptied, so that no later dump of memory holds it.
void forgetDirectoryPassword();
