#pragma once

#include <QList>
#include <QSslError>

// What a refused certificate means to the people who have to act on it. The databases'
// probe and the company server's channels tell the agent the same fault for the same
// certificate.
enum class CertFault { UnknownIssuer, Expired, OtherHost, Other };

CertFault certFault(QSslError::SslError error);

// The one the agent is told of among several: an unknown authority makes the rest
// meaningless, and an expired certificate is a fault whatever it names. A default
// QSslError (NoError) when there are none.
QSslError mainCertError(const QList<QSslError>& errors);
