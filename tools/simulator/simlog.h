#pragma once

#include <QByteArray>
#include <QString>

// The simulator's two outputs. The log (standard error) gets one line per event: "> "
// for a frame received, "< " for a frame sent, "* " for everything else. Standard output
// carries only the replies to console commands, so a driving test can read them in turn.
namespace simlog {

void received(const QString& connection, const QByteArray& frame);
void sent(const QString& connection, const QByteArray& frame);
void sentBinary(const QString& connection, qsizetype bytes, const QString& what);
void note(const QString& text);

// One line per command; lines of a longer reply each on their own.
void reply(const QString& text);

// Control characters shown as \xNN and long texts cut, so that whatever a peer sends
// stays on one readable line.
QString oneLine(const QString& text, qsizetype max = 600);

} // namespace simlog
