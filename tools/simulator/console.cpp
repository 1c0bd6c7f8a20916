/*
 * Runs commands against one Simulator from two sources: a script sorted by time and lines arriving
 * on standard input. A script has to be loaded before start(), which starts the clock, runs the
 * steps that are due at once and only then begins to watch the descriptor. From there a
 * single-shot timer is armed again for each next step, while incoming bytes gather in m_pending
 * until they form whole lines.
 */
#include "console.h"

#include "simlog.h"
#include "simulator.h"

#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A line longer than this is not a command; it is dropped rather than buffered.
constexpr qsizetype kMaxLine = 64 * 1024;

} // namespace

Console::Console(Simulator* simulator, QObject* parent)
    : QObject(parent)
    , m_simulator(simulator)
    , m_scriptTimer(new QTimer(this)) {
    m_scriptTimer->setSingleShot(true);
    connect(m_scriptTimer, &QTimer::timeout, this, &Console::runDue);
}

bool Console::loadScript(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = u"cannot read the script %1: %2"_s.arg(path, f.errorString());
        return false;
    }
    // Nine digits at most keep a time at 999999999 ms or below, which still fits the int that
    // runDue() hands to the timer.
    static const QRegularExpression form(u"^\\s*([0-9]{1,9})\\s+(\\S.*)$"_s);
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QRegularExpressionMatch m = form.match(line);
        if (!m.hasMatch()) {
            *error = u"%1:%2: expected \"<milliseconds> <command>\""_s.arg(path).arg(lineNo);
            return false;
        }
        m_script.append({m.captured(1).toLongLong(), m.captured(2)});
    }
    // Steps at the same moment keep the order they were written in.
    std::stable_sort(m_script.begin(), m_script.end(),
                     [](const Step& a, const Step& b) { return a.atMs < b.atMs; });
    return true;
}

void Console::start() {
    m_clock.start();
    runDue();

    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0)
        return; // no standard input at all
    // A regular file or /dev/null is at its end straight away, so that end must not quit: a script
    // can then run with no operator attached.
    m_quitAtEnd = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(STDIN_FILENO);
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, &Console::readInput);
}

void Console::readInput() {
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return;
        simlog::note(u"standard input failed; console commands end here"_s);
        m_stdin->setEnabled(false);
        return;
    }
    if (n == 0) {
        // A descriptor at its end stays readable, so an enabled notifier would fire without pause.
        m_stdin->setEnabled(false);
        if (m_quitAtEnd) {
            simlog::note(u"standard input closed: quitting"_s);
            Q_EMIT inputClosed();
        }
        return;
    }
    // One read may end in the middle of a line or of a UTF-8 character, so bytes are joined here
    // and decoded only once the line is complete.
    m_pending.append(buf, qsizetype(n));
    qsizetype eol;
    while ((eol = m_pending.indexOf('\n')) >= 0) {
        QByteArray line = m_pending.left(eol);
        m_pending.remove(0, eol + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QString command = QString::fromUtf8(line);
        if (command.trimmed().isEmpty())
            continue;
        simlog::note(u"console: "_s + command);
        simlog::reply(m_simulator->command(command));
    }
    if (m_pending.size() > kMaxLine) {
        m_pending.clear();
        simlog::reply(u"error: line too long"_s);
    }
}

void Console::runDue() {
    while (m_nextStep < m_script.size() && m_script.at(m_nextStep).atMs <= m_clock.elapsed()) {
        const Step& step = m_script.at(m_nextStep++);
        // Script replies go to the log: standard output stays the console's alone.
        const QString reply = m_simulator->command(step.command);
        simlog::note(u"script at %1 ms: %2 -> %3"_s.arg(step.atMs).arg(step.command, reply));
    }
    // Commands take time, so the next step may have become due since the loop looked; the lower
    // bound of 0 keeps the interval from going negative.
    if (m_nextStep < m_script.size())
        m_scriptTimer->start(
            int(std::max<qint64>(0, m_script.at(m_nextStep).atMs - m_clock.elapsed())));
}
