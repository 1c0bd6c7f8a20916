#pragma once

#include <QString>

#include <exception>

// The client's own failures carry a text meant for the agent's message box; the
// application's general error report shows it when a handler lets one escape. What only an
// administrator can act on (a file, a key, a statement, a server's own words) goes in the
// detail, which is logged and never shown.
class AppError : public std::exception {
public:
    explicit AppError(QString message, QString detail = {})
        : m_message(std::move(message))
        , m_detail(std::move(detail))
        , m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_detail;
    QByteArray m_utf8;
};
