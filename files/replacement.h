#pragma once

#include <QString>

#include <optional>

// The swap of the program file at exit. The program cannot replace a file it is still
// running from and then start it, so it starts a detached step (its own program file again,
// with a hidden first argument) and ends. The step:
//
//   1. waits until the old process has ended: it holds the read end of a pipe whose write
//      end only the old process has, and the end of file comes when that process is gone;
//      after a bound it gives up and leaves both files as they are;
//   2. checks "update.exe" against the publisher key once more, and that it is newer than
//      the version that received it, so only a signed newer file is ever started even if
//      the file was changed after it was received;
//   3. gives it the old program file's permissions (the run bit) and renames it over the
//      program file in one atomic step: the program file is always either the old or the
//      new one, never half of either;
//   4. starts the new program file, in the base folder as its working folder, in place of
//      itself.
//
// The program file is where the running program lies: beside the base folder's data when
// the client runs from its own folder, or elsewhere (a program installed in ~/.local/bin
// with its data in ~/.local/share/orbelin). It can be replaced only where this user may
// write it and its folder; an installed program in /usr/bin, which only the administrator
// may change, never can, and an update is refused before it is taken (swapProblem).
//
// Names travel as separate arguments; no shell ever sees them. Every failure goes to the
// log (standard error) and leaves the old program file as it was.
namespace replacement {

struct Plan {
    QString baseFolder;     // where "update.exe" waits, the new program's working folder
    QString programFile;    // the program file replaced: an absolute path
    QString publicKey;      // Base64, checked once more before the swap
    QString runningVersion; // what "update.exe" must be newer than
    int waitMs = 60000;     // how long the old process may take to end
};

// Why the swap cannot happen as planned, for the log; nullopt when it can: the program
// file is a regular file this user may write, in a folder this user may write (and rename
// in, when the folder is sticky), on the same file system as the base folder (a rename
// moves nothing from one to another). Asked before an update is taken, and by the step.
std::optional<QString> swapProblem(const Plan& plan);

// What the agent reads when the program cannot be replaced where it is installed.
QString cannotSwapReason();

// The hidden first argument of the step.
const char* stepArgument();

// Starts the step from the program file `helper` (in the client "/proc/self/exe", which is
// the running program even once its name has been replaced) and returns at once. The step
// waits for the end of the calling process. False with *error when it could not start.
bool start(const QString& helper, const Plan& plan, QString* error);

// First thing in main(), before any application object: when this process was started as
// the step, runs it and gives its exit status (it does not return when the new program
// starts); otherwise nullopt and nothing done.
std::optional<int> runIfAsked(int argc, char** argv);

} // namespace replacement
