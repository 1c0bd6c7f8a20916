#pragma once

#include <QString>
#include <QtGlobal>

// Where the program's log lines go besides stderr: the systemd journal when there is one,
// and a file of bounded size in the user's state folder, which an administrator can ask an
// agent for when the journal is out of reach.
namespace logsink {

struct Options {
    // The folder of orbelin.log; empty: folder() below.
    QString folder;
    // The file is started anew past this size; the one before is kept as orbelin.log.1.
    qint64 maxBytes = 1024 * 1024;
    // Lines also sent to the journal through its socket (not when stderr is the journal).
    bool journal = true;
};

// $XDG_STATE_HOME/orbelin, or ~/.local/state/orbelin without it.
QString folder();

// True when stderr is connected to the journal, as systemd tells a service or a desktop
// session's program through JOURNAL_STREAM ("device:inode" of that stream).
bool stderrIsJournal();

// Installs the program's one message handler. Lines keep going to stderr as before. Called
// again, it takes the new options.
void install(const Options& options = {});
// Puts back the handler that was there before install (tests).
void uninstall();

// The file written to now; empty when none could be opened.
QString filePath();

} // namespace logsink
