#include "app/logsink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <sys/stat.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace logsink {

namespace {

struct Sink {
    std::mutex lock;
    bool installed = false;
    QtMessageHandler previous = nullptr;
    Options options;
    QFile file;
    bool toJournal = false;
    bool stderrJournal = false;
};

Sink& sink() {
    static Sink s;
    return s;
}

// syslog's levels, which the journal keeps as PRIORITY.
int priority(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 2;
    }
    return 6;
}

char letter(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return 'D';
    case QtInfoMsg:
        return 'I';
    case QtWarningMsg:
        return 'W';
    case QtCriticalMsg:
        return 'C';
    case QtFatalMsg:
        return 'F';
    }
    return '?';
}

// The folder holds what the client logs, which is nobody else's to read.
bool openFile(Sink& s) {
    s.file.close();
    const QString& dir = s.options.folder;
    if (!QDir().mkpath(dir))
        return false;
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    s.file.setFileName(QDir(dir).filePath(u"orbelin.log"_s));
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append, owner))
        return false;
    // A file left by an earlier version or copied in keeps its own mode otherwise.
    s.file.setPermissions(owner);
    return true;
}

// Before a line would take the file past its bound: the old file becomes orbelin.log.1
// (the one before it goes) and a new one begins, so the two never hold more than twice
// the bound.
void rotateFor(Sink& s, qint64 lineBytes) {
    if (!s.file.isOpen() || s.file.size() == 0 || s.file.size() + lineBytes <= s.options.maxBytes)
        return;
    const QString name = s.file.fileName();
    s.file.close();
    const QString old = name + u".1"_s;
    QFile::remove(old);
    QFile::rename(name, old);
    openFile(s);
}

// Set while this thread writes a line: a warning Qt gives from inside the file's calls
// goes to stderr alone instead of waiting for the lock this thread holds.
thread_local bool writing = false;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    Sink& s = sink();
    const char* category = context.category ? context.category : "default";
    if (!writing) {
        writing = true;
        const std::lock_guard guard(s.lock);
        if (s.file.isOpen()) {
            const QByteArray line =
                QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s).toUtf8() + ' ' +
                letter(type) + ' ' + category + ": " + message.toUtf8() + '\n';
            rotateFor(s, line.size());
            if (s.file.isOpen()) {
                s.file.write(line);
                s.file.flush();
            }
        }
        if (s.toJournal) {
            const QByteArray text = message.toUtf8();
            sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%i", priority(type),
                            "ORB_CATEGORY=%s", category, "SYSLOG_IDENTIFIER=orbelin", nullptr);
        }
        writing = false;
    }
    QByteArray out = qFormatLogMessage(type, context, message).toLocal8Bit();
    // The journal reads a "<N>" at the start of a line as the line's priority.
    if (s.stderrJournal)
        out.prepend('<' + QByteArray::number(priority(type)) + '>');
    out += '\n';
    // One write per line: lines of two threads do not interleave.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, out.constData(), out.size());
}

} // namespace

QString folder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // Relative paths are to be ignored, as the XDG base directory rules say.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::home().filePath(u".local/state"_s);
    return QDir(base).filePath(u"orbelin"_s);
}

bool stderrIsJournal() {
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    if (colon <= 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    struct stat st {};
    if (!deviceOk || !inodeOk || ::fstat(STDERR_FILENO, &st) != 0)
        return false;
    // Only the stream systemd handed over: a program started from a terminal of that
    // session inherits the variable with another stderr.
    return qulonglong(st.st_dev) == device && qulonglong(st.st_ino) == inode;
}

void install(const Options& options) {
    Sink& s = sink();
    {
        const std::lock_guard guard(s.lock);
        s.options = options;
        // Resolved once: a rotation later opens the file where the first one was.
        if (s.options.folder.isEmpty())
            s.options.folder = folder();
        s.stderrJournal = stderrIsJournal();
        s.toJournal = options.journal && !s.stderrJournal &&
                      QFileInfo::exists(u"/run/systemd/journal/socket"_s);
        openFile(s);
    }
    if (!s.installed) {
        s.previous = qInstallMessageHandler(&handle);
        s.installed = true;
    }
}

void uninstall() {
    Sink& s = sink();
    if (!s.installed)
        return;
    qInstallMessageHandler(s.previous);
    const std::lock_guard guard(s.lock);
    s.installed = false;
    s.file.close();
}

QString filePath() {
    Sink& s = sink();
    const std::lock_guard guard(s.lock);
    return s.file.isOpen() ? s.file.fileName() : QString();
}

} // namespace logsink
