#pragma once

#include "app/config.h"

#include <QByteArray>
#include <QString>

// The connector checks a server's certificate against the address it connects to, never
// against another name, and a name check after its login would come too late: the
// account's name and the password's answer would already be with whoever holds that
// certificate. So a site that names its database server otherwise has the certificate
// checked first, in a handshake of the client's own that goes no further than TLS; the
// connector then takes only a certificate with the same fingerprint.
struct TlsProbe {
    enum class Outcome {
        Verified,   // the certificate checks out: fingerprint holds it
        NotOffered, // the server's greeting offers no TLS
        Refused,    // the certificate failed its check: problem says how
        Unreachable // no greeting: the connector will meet the same and say so
    };
    Outcome outcome = Outcome::Unreachable;
    QByteArray fingerprint; // SHA-1 of the certificate, 40 hex digits
    QString problem;

    static TlsProbe run(const QString& host, quint16 port, const TlsSettings& tls, int timeoutSec);
};
