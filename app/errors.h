#pragma once

#include <QString>

#include <exception>

// The client's own failures carry a text meant for the agent's message box; the
// application's general error report shows it when a handler lets one escape.
class AppError : public std::exception {
public:
    explicit AppError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
