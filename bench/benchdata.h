#pragma once

// What the benchmarks share: the filling of the private server made by scripts/testdb.sh,
// the mariadb command-line client they compare against, and their timing helpers.

#include "data/database.h"

#include <QDir>
#include <QString>
#include <QTemporaryFile>
#include <QTextStream>

#include <functional>

#include <sys/types.h>
#include <vector>

namespace orbbench {

// Runs of every measurement; the median is reported, so one stray run changes nothing.
constexpr int kRuns = 5;
// The agent most call targets belong to; kMinority holds a sixth of them, kFew a hundredth.
inline const QString kAgent = QStringLiteral("A001");
inline const QString kMinority = QStringLiteral("B002");
inline const QString kFew = QStringLiteral("C003");
// A number called n / 10 times (a company's own line, say), among the short lists' numbers.
inline const QString kBusyNumber = QStringLiteral("01099999999");
// Rows of kMinority's received calls and messages, and callbacks of the day 20 days ago: a
// short list over the whole call history.
constexpr int kShortList = 30;

QTextStream& out();

// The median of times in nanoseconds, in milliseconds.
double medianMs(std::vector<qint64> ns);
// The largest of times in nanoseconds, in milliseconds.
double worstMs(const std::vector<qint64>& ns);
// Time of one run of fn, in nanoseconds.
qint64 timeOnce(const std::function<void()>& fn);

// The two accounts of a private server's folder: its administrator's (testdb.conf) and the
// client's company account (orbelin.conf), both on the company database.
struct Server {
    ConnectParams admin;
    ConnectParams company;
};
// Ends the program when the folder lacks the settings.
Server readServer(const QDir& dir);
// The server's process, from its folder's pid file; only a mariadbd started with that very
// file, as scripts/testdb.sh checks before it signals one. Ends the program otherwise.
pid_t serverPid(const QDir& dir);

// Empties the company tables and fills them, for n call targets of kAgent: 1.2 n targets in
// all (a sixth kMinority's, a hundredth kFew's), n received calls, n received messages and n
// callbacks of the last week whose numbers have 3 n earlier calls, n / 10 calls more of
// kBusyNumber, the short lists, n phone-book entries. Made by the server from its sequence
// tables.
void fill(Database& admin, int n = 100000);

// The statement with its values written in, for the command-line client only: the values
// here are the bench's own, never anything typed or received.
QString inlineValues(const Statement& s);

// The mariadb command-line client, run once per statement with its output thrown away.
class Client {
public:
    explicit Client(const ConnectParams& p);
    void run(const QString& sql);

private:
    QTemporaryFile m_options;
};

} // namespace orbbench
