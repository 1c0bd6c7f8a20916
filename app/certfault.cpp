/*
 * Sorts Qt's certificate errors into four kinds of fault and picks from a list the one to report.
 * The order of CertFault's enumerators is the ranking, so reordering them changes which error
 * wins.
 */
#include "app/certfault.h"

#include <algorithm>

CertFault certFault(QSslError::SslError error) {
    switch (error) {
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
    case QSslError::UnableToVerifyFirstCertificate:
        return CertFault::UnknownIssuer;
    case QSslError::CertificateExpired:
    case QSslError::CertificateNotYetValid:
        return CertFault::Expired;
    case QSslError::HostNameMismatch:
        return CertFault::OtherHost;
    default:
        return CertFault::Other;
    }
}

QSslError mainCertError(const QList<QSslError>& errors) {
    // Among equals the first wins: HostNameMismatch, CertificateExpired, CertificateNotYetValid
    // rank 2, 1, 1, so CertificateExpired is returned.
    const auto most = std::min_element(
        errors.cbegin(), errors.cend(), [](const QSslError& a, const QSslError& b) {
            return int(certFault(a.error())) < int(certFault(b.error()));
        });
    return most == errors.cend() ? QSslError() : *most;
}
