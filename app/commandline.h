#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// What one start was asked on its command line. Read before any window system is
// touched, so "--help" and "--version" answer on a terminal that has no display.
struct CommandLine {
    enum class Action {
        Run,     // start the client
        Help,    // print text on standard output and end with status 0
        Version, // likewise
        Error,   // print text on standard error and end with status 2
    };
    Action action = Action::Run;
    QString baseFolder; // empty: the working directory stays the base folder
    QString platform;   // Qt's "-platform" option, empty when not given
    QString display;    // Qt's "-display" option (an X display), likewise
    QString text;

    // arguments[0] is the program itself. home expands a leading "~" of the base folder:
    // a desktop entry's Exec line has no shell to do it.
    static CommandLine parse(const QStringList& arguments, const QString& home);
};

// Whether the window system Qt would pick can be reached. Qt ends a start without one by
// aborting, which looks like a crash; asked first, the start ends with a plain message.
// Platforms other than X11 and Wayland (offscreen, minimal, a frame buffer) need no
// display.
bool windowSystemReachable(const CommandLine& c, const QProcessEnvironment& env);

// The version compiled into this program file.
QString programVersion();

// Parses argv; answers help, version and errors on the terminal, and makes the named
// base folder the working directory (creating it), which is where the rest of the client
// finds its base folder. A start with no window system to reach ends here with status 1.
// Returns the exit status when this start ends here.
std::optional<int> answerCommandLine(int argc, char** argv);
