#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private certificate authority made by the test with the openssl command, and the
// server certificates it signs: nothing of it outlives the test or is ever committed.
class TestCa {
public:
    // name tells the authority's files apart when a test makes two.
    explicit TestCa(const QString& name);
    bool isValid() const { return m_valid; }
    QString error() const { return m_error; }

    // The authority's certificate, PEM: what a client is told to trust.
    QString caFile() const { return m_dir.filePath(m_name + QStringLiteral("-ca.pem")); }

    // A server certificate and key signed by this authority for the given names
    // ("IP:127.0.0.1", "DNS:orbdb.test"), written as <folder>/server.pem and server.key.
    // Returns the folder, or an empty text with error() set.
    QString issueServer(const QString& leaf, const QStringList& altNames) {
        return issue(leaf, altNames, false, 2);
    }
    // The same, but its validity ended the day before it began: expired from the start.
    QString issueExpiredServer(const QString& leaf, const QStringList& altNames) {
        return issue(leaf, altNames, false, -1);
    }
    // The same for a client's certificate (for an account that requires one).
    QString issueClient(const QString& leaf) {
        return issue(leaf, {QStringLiteral("DNS:") + leaf}, true, 2);
    }

private:
    QString issue(const QString& leaf, const QStringList& altNames, bool client, int days);
    bool run(const QStringList& args);

    QTemporaryDir m_dir;
    QString m_name;
    bool m_valid = false;
    QString m_error;
};
