#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Collects every log line while it lives, from any thread (statements fail on the
// database worker's), and hands them on to the handler that was there before, so the
// test's own log still shows them. One at a time.
class LogCapture {
public:
    LogCapture() {
        s_self = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const {
        const QMutexLocker locker(&m_lock);
        return m_lines;
    }
    QString text() const { return lines().join(u'\n'); }
    bool contains(const QString& s) const { return text().contains(s); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& m) {
        LogCapture* self = s_self;
        if (!self)
            return;
        {
            const QMutexLocker locker(&self->m_lock);
            self->m_lines.append(m);
        }
        if (self->m_previous)
            self->m_previous(type, context, m);
    }

    static inline LogCapture* s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_lock;
    QStringList m_lines;
};
