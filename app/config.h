#pragma once

#include <QString>

// What an administrator sets for every agent of a site: where the directory is, the
// database accounts, the help server and the update publisher's key. Kept apart from the
// agent's settings file; none of it is ever shown to the agent or logged.
struct ClientConfig {
    QString path; // the file it came from, for error messages

    QString directoryHost;
    QString directoryUser;
    QString directoryPassword;
    int connectTimeoutSec = 5; // an unreachable directory fails in seconds, not minutes

    QString companyUser;
    QString companyPassword;
    // Seconds one read or write on the company database may wait before the statement
    // fails: a stopped server costs the agent this long, not minutes.
    int companyTimeoutSec = 10;

    // Both channels to the company server: the longest wait between attempts to connect
    // again, how long the server may leave a ping unanswered before the link counts as lost,
    // and the largest binary message taken (recordings, program updates).
    int linkRetryMaxSec = 30;
    int linkPongTimeoutSec = 15;
    int linkMaxBinaryMiB = 128;

    QString helpUrl;
    QString updatePublicKey; // Base64 of the publisher's Ed25519 public key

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
