// The version of this program file. Compiled into each program rather than into the
// libraries, so that two builds of the same sources can carry different versions; set
// before main() runs, so the log's first line and everything after it can name it.

#include "files/update.h"

#include <QCoreApplication>

#ifndef ORB_VERSION
#error "ORB_VERSION must name the program's version"
#endif

namespace {

// The stamp orbsign reads the version from, kept in the file even though only its end is
// read here.
[[gnu::used]] constexpr char kStamp[] = ORB_VERSION_STAMP_PREFIX ORB_VERSION;

const bool versionSet = [] {
    QCoreApplication::setApplicationVersion(
        QString::fromLatin1(kStamp + sizeof(ORB_VERSION_STAMP_PREFIX) - 1));
    return true;
}();

} // namespace
