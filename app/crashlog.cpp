#include "app/crashlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr const char* kNames[] = {"SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT"};
constexpr int kCount = int(sizeof kSignals / sizeof kSignals[0]);

// Filled before the handlers are installed, only read by them.
char g_logFile[4096];
char g_program[128]; // "orbelin <version>: "
struct sigaction g_previous[kCount];
// A stack overflow leaves no stack to run the handler on.
alignas(16) char g_altStack[64 * 1024];

struct Line {
    char text[512];
    size_t size = 0;

    void add(const char* s) {
        while (*s && size < sizeof text - 1)
            text[size++] = *s++;
    }
    void add(long value, int width = 1) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long v = negative ? 0UL - (unsigned long)value : (unsigned long)value;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < int(sizeof digits));
        while (n < width && n < int(sizeof digits))
            digits[n++] = '0';
        if (negative)
            add("-");
        while (n > 0 && size < sizeof text - 1)
            text[size++] = digits[--n];
    }
};

// UTC from the epoch by arithmetic alone: gmtime and localtime may lock or allocate.
void addUtc(Line& line, time_t now) {
    long days = long(now / 86400);
    long secs = long(now % 86400);
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Days to a civil date (proleptic Gregorian), after Howard Hinnant's algorithm.
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = days - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long day = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    line.add(year, 4);
    line.add("-");
    line.add(month, 2);
    line.add("-");
    line.add(day, 2);
    line.add(" ");
    line.add(secs / 3600, 2);
    line.add(":");
    line.add(secs / 60 % 60, 2);
    line.add(":");
    line.add(secs % 60, 2);
    line.add(" UTC");
}

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void onFatalSignal(int signal) {
    const int saved = errno;
    int index = 0;
    while (index < kCount && kSignals[index] != signal)
        ++index;

    Line line;
    addUtc(line, ::time(nullptr));
    line.add(" ");
    line.add(g_program);
    line.add("신호 ");
    line.add(long(signal));
    line.add(" (");
    line.add(index < kCount ? kNames[index] : "?");
    line.add(")로 비정상 종료되었습니다\n");

    writeAll(STDERR_FILENO, line.text, line.size);
    if (g_logFile[0]) {
        const int fd = ::open(g_logFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeAll(fd, line.text, line.size);
            ::close(fd);
        }
    }

    // The signal's own course: whoever handled it before (the default, or a sanitizer)
    // sees it again as soon as this handler returns.
    if (index < kCount)
        ::sigaction(signal, &g_previous[index], nullptr);
    else
        ::signal(signal, SIG_DFL);
    errno = saved;
    ::raise(signal);
}

} // namespace

namespace crashlog {

QString fileIn(const QString& baseFolder) {
    return QDir(baseFolder).filePath(u"orbelin-crash.log"_s);
}

namespace {

// The log's size when the agent was last told, beside the log: the log only grows by
// whole lines, so any other size means a crash since.
QString toldFile(const QString& logFile) {
    return logFile + u".told"_s;
}

} // namespace

bool untold(const QString& logFile) {
    const QFileInfo log(logFile);
    if (!log.exists() || log.size() == 0)
        return false;
    QFile told(toldFile(logFile));
    if (!told.open(QIODevice::ReadOnly))
        return true;
    bool ok = false;
    const qint64 size = told.readAll().trimmed().toLongLong(&ok);
    return !ok || size != log.size();
}

void markTold(const QString& logFile) {
    QSaveFile told(toldFile(logFile));
    if (told.open(QIODevice::WriteOnly)) {
        told.write(QByteArray::number(QFileInfo(logFile).size()) + '\n');
        told.commit();
    }
}

QString notice(const QString& logFile) {
    return u"지난번에 프로그램이 비정상 종료되었습니다. 기록: %1"_s
        .arg(QDir::toNativeSeparators(QFileInfo(logFile).absoluteFilePath()));
}

void install(const QString& logFile) {
    const QByteArray program =
        "orbelin " + QCoreApplication::applicationVersion().toUtf8().left(64) + ": ";
    std::memcpy(g_program, program.constData(), size_t(program.size()) + 1);

    const QByteArray path = QFile::encodeName(QDir::current().absoluteFilePath(logFile));
    if (size_t(path.size()) < sizeof g_logFile)
        std::memcpy(g_logFile, path.constData(), size_t(path.size()) + 1);
    else
        g_logFile[0] = '\0'; // too long to keep: the line still goes to standard error

    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t ours{};
        ours.ss_sp = g_altStack;
        ours.ss_size = sizeof g_altStack;
        ::sigaltstack(&ours, nullptr);
    }

    for (int i = 0; i < kCount; ++i) {
        struct sigaction action {};
        action.sa_handler = onFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

} // namespace crashlog
