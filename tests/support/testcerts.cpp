#include "testcerts.h"

#include <QDir>
#include <QFile>
#include <QProcess>

TestCa::TestCa(const QString& name)
    : m_name(name) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString key = m_dir.filePath(m_name + QStringLiteral("-ca.key"));
    m_valid = run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=Orbelin test CA ") + m_name, QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), caFile()});
}

bool TestCa::run(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2")
                      .arg(args.join(u' '), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

QString TestCa::issue(const QString& leaf, const QStringList& altNames, bool client) {
    if (!m_valid)
        return {};
    const QString folder = m_dir.filePath(leaf);
    QDir().mkpath(folder);
    const QString key = folder + QStringLiteral("/server.key");
    const QString csr = folder + QStringLiteral("/server.csr");
    const QString cert = folder + QStringLiteral("/server.pem");
    const QString ext = folder + QStringLiteral("/server.ext");
    QFile e(ext);
    if (!e.open(QIODevice::WriteOnly))
        return {};
    e.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=" +
            QByteArray(client ? "clientAuth" : "serverAuth") +
            "\nsubjectAltName=" + altNames.join(u',').toLatin1() + "\n");
    e.close();
    if (!run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
              QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=") + leaf,
              QStringLiteral("-keyout"), key, QStringLiteral("-out"), csr}) ||
        !run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
              QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"),
              m_dir.filePath(m_name + QStringLiteral("-ca.key")), QStringLiteral("-CAcreateserial"),
              QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), ext,
              QStringLiteral("-out"), cert}))
        return {};
    return folder;
}
