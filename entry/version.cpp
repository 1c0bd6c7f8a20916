// The version of this program file. Compiled into each program rather than into the
// libraries, so that two builds of the same sources can carry different versions; set
// before main() runs, so the log's first line and everything after it can name it.

#include <QCoreApplication>

#ifndef ORB_VERSION
#error "ORB_VERSION must name the program's version"
#endif

namespace {

const bool versionSet = [] {
    QCoreApplication::setApplicationVersion(QStringLiteral(ORB_VERSION));
    return true;
}();

} // namespace
