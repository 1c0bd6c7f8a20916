// How long storing a downloaded recording takes: written whole (a temporary file renamed
// over the name), the time a thread would be held by it. The desk writes on a thread of its
// own, so this is what the window no longer waits for.
//
//   bench_recording [DIR]
//
// DIR is the folder written in (the build folder unless given; it should sit on the disk
// the recordings folder will). It prints times only: nothing here passes or fails on a
// number.

#include "app/savefile.h"
#include "bench/benchdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

using namespace orbbench;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString where = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir(QDir(where).filePath(u"bench-recording-XXXXXX"_s));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no folder to write in under %s\n", qPrintable(where));
        return 1;
    }
    out() << "recording stored whole, medians and worst of " << kRuns << " runs\n";
    for (const int mb : {1, 10, 50}) {
        // Sound does not compress; neither do random bytes.
        QByteArray bytes(qsizetype(mb) * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator gen(mb);
        gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        std::vector<qint64> runs;
        for (int i = 0; i < kRuns; ++i) {
            const QString path = dir.filePath(u"rec-%1-%2.wav"_s.arg(mb).arg(i));
            QString error;
            bool stored = false;
            runs.push_back(timeOnce([&] { stored = savefile::write(path, bytes, &error); }));
            if (!stored) {
                std::fprintf(stderr, "not stored: %s\n", qPrintable(error));
                return 1;
            }
        }
        out() << "  " << mb << " MB: " << medianMs(runs) << " ms (worst " << worstMs(runs)
              << " ms)\n";
    }
    out().flush();
    return 0;
}
