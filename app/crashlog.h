#pragma once

#include <QString>

// A crash leaves one line, on standard error and appended to a log file in the base
// folder, naming the signal and the program's version; then the signal takes its usual
// course (a core file where allowed, a sanitizer's report in a test build).
namespace crashlog {

QString fileIn(const QString& baseFolder);

// Whether the log holds a crash the agent has not been told of: the log has changed since
// the last markTold(). The log itself stays for the administrator.
bool untold(const QString& logFile);
void markTold(const QString& logFile);
// The one line for the agent after such a crash, naming the log.
QString notice(const QString& logFile);

// Handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. Everything the handler needs
// is prepared here; the handler itself only formats into a stack buffer and calls
// async-signal-safe functions.
void install(const QString& logFile);

} // namespace crashlog
