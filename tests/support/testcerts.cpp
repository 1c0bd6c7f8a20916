/*
 * Drives the openssl command line to make a throwaway certificate authority and the certificates
 * it signs, all in one temporary folder. The constructor makes the self-signed authority and notes
 * whether that worked; issue() gives up without it, else makes a key and a signing request and has
 * the authority sign it. Both go through run(), which keeps a failed command and its output in
 * m_error.
 */
#include "testcerts.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

TestCa::TestCa(const QString& name)
    : m_name(name) {
    if (!m_dir.isValid()) {
        m_error = u"no temporary folder"_s;
        return;
    }
    const QString key = m_dir.filePath(m_name + u"-ca.key"_s);
    m_valid = run({u"req"_s, u"-x509"_s, u"-newkey"_s,
                   u"rsa:2048"_s, u"-nodes"_s, u"-days"_s,
                   u"2"_s, u"-subj"_s,
                   u"/CN=Orbelin test CA "_s + m_name, u"-keyout"_s, key,
                   u"-out"_s, caFile()});
}

bool TestCa::run(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(u"openssl"_s, args);
    // The exit status is checked besides the code, because the code of a crashed process means
    // nothing.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = u"openssl %1: %2"_s
                      .arg(args.join(u' '), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

QString TestCa::issue(const QString& leaf, const QStringList& altNames, bool client, int days) {
    if (!m_valid)
        return {};
    const QString folder = m_dir.filePath(leaf);
    QDir().mkpath(folder);
    // A client's files get the server.* names too, so callers look for the same names either way.
    const QString key = folder + u"/server.key"_s;
    const QString csr = folder + u"/server.csr"_s;
    const QString cert = folder + u"/server.pem"_s;
    const QString ext = folder + u"/server.ext"_s;
    QFile e(ext);
    if (!e.open(QIODevice::WriteOnly))
        return {};
    e.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=" +
            QByteArray(client ? "clientAuth" : "serverAuth") +
            "\nsubjectAltName=" + altNames.join(u',').toLatin1() + "\n");
    // Closing flushes the text to disk before openssl reads it.
    e.close();
    if (!run({u"req"_s, u"-newkey"_s, u"rsa:2048"_s,
              u"-nodes"_s, u"-subj"_s, u"/CN="_s + leaf,
              u"-keyout"_s, key, u"-out"_s, csr}) ||
        !run({u"x509"_s, u"-req"_s, u"-in"_s, csr, u"-CA"_s, caFile(), u"-CAkey"_s,
              m_dir.filePath(m_name + u"-ca.key"_s), u"-CAcreateserial"_s, u"-days"_s,
              QString::number(days), u"-extfile"_s, ext, u"-out"_s, cert}))
        return {};
    return folder;
}
