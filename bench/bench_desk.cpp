// What the agent waits for when the call-target list holds N targets: the reading,
// the grid taking the rows, scrolling through them and the desk's whole re-read, against
// the mariadb command-line client fetching the same statement in the same run.
//
//   QT_QPA_PLATFORM=offscreen bench_desk DIR [N [filled]]
//
// DIR is a private server's folder made by scripts/testdb.sh (its testdb.conf and
// orbelin.conf); its company tables are emptied and filled for N targets (100,000 unless
// given) as bench_lists fills them, or taken as they are with "filled".
// Run it through bench/run-bench.sh, which starts and stops that server. It prints times
// only: nothing here passes or fails on a number.

#include "app/application.h"
#include "app/config.h"
#include "app/dialogs.h"
#include "app/session.h"
#include "bench/benchdata.h"
#include "bench/fataldialogs.h"
#include "data/database.h"
#include "data/dbworker.h"
#include "data/worklists.h"
#include "desk/mainwindow.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "desk/worklisttabs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;
using namespace orbbench;

namespace {

// Positions the scroll bar is set to, top to bottom, per sweep.
constexpr int kFrames = 50;
// A full-HD desktop: the desk's own size (the whole width, 95 % of the height) there,
// rather than the small screen the offscreen platform pretends to have.
const QSize kDeskSize(1920, 1026);

// A statement on the desk's own connection answers: the desk has reached the server.
bool deskReachesTheServer(TfmMain& desk) {
    std::optional<bool> answered;
    QEventLoop wait;
    QObject context;
    desk.database().run<qint64>(
        &context,
        [](Database& db) {
            return db.query({u"SELECT 1"_s, {}}).integer(0, 0);
        },
        [&](const DbOutcome<qint64>& o) {
            answered = o.ok() && *o.value == 1;
            wait.quit();
        });
    if (!answered)
        wait.exec();
    return *answered;
}

// Counts the paints a widget receives, to tell that a measured stretch painted at all.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// One line of the table: a time and its ratio to the reference.
struct Row {
    QString what;
    double ms;
};

QString fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

void printTable(const QList<Row>& rows, double referenceMs) {
    int width = 0;
    for (const Row& r : rows)
        width = qMax(width, int(r.what.size()));
    out() << "\n"
          << u"what"_s.leftJustified(width) << "  " << u"ms"_s.rightJustified(9) << "  "
          << u"x client"_s.rightJustified(9) << "\n";
    for (const Row& r : rows) {
        out() << r.what.leftJustified(width) << "  " << fixed(r.ms, 1).rightJustified(9) << "  "
              << fixed(r.ms / referenceMs, 3).rightJustified(9) << "\n";
    }
    out().flush();
}

// The grid's viewport painted whole into an image, as a frame of the screen would be.
void renderFrame(WorkListGrid& grid, QImage& frame) {
    grid.viewport()->render(&frame);
}

} // namespace

int main(int argc, char** argv) {
    OrbApplication app(argc, argv);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr,
                     "usage: %s DIR [N [filled]] (a folder made by scripts/testdb.sh start)\n",
                     argv[0]);
        return 2;
    }
    const int targets = argc > 2 ? std::atoi(argv[2]) : 100000;
    const bool filled = argc > 3 && std::strcmp(argv[3], "filled") == 0;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const Server server = readServer(dir);

    FatalDialogs boxes;
    dialogs::setHost(&boxes);
    // The desk keeps its settings file and folders in the working folder; the bench's
    // own, so no agent's settings are touched.
    QTemporaryDir base;
    if (!base.isValid() || !QDir::setCurrent(base.path()))
        qFatal("cannot make a working folder");

    try {
        setConfig(ClientConfig::load(dir.filePath(u"orbelin.conf"_s)));
        session().MyHost = server.company.host;
        session().MyUCode = kAgent;

        Database adminDb;
        adminDb.connect(server.admin);
        if (!filled) {
            out() << "filling the company tables...\n";
            out().flush();
            fill(adminDb, targets);
        }

        // The desk first: its filters are the ones QueryUserdata() reads with, so every
        // measurement runs the very statement the agent's desk runs.
        TfmMain desk;
        desk.resize(kDeskSize);
        desk.show();
        QCoreApplication::processEvents();
        if (!deskReachesTheServer(desk))
            qFatal("the desk did not open the company database");
        const Statement statement =
            workListStatement(wlUserData, desk.workLists()->currentFilters());

        Database db;
        db.connect(server.company);
        Client client(server.company);

        std::vector<qint64> starts;
        for (int i = 0; i < kRuns; ++i)
            starts.push_back(timeOnce([&] { client.run(u"SELECT 1"_s); }));

        // 1. The reference, after one reading that warms the server's caches for all.
        ResultSet rows = db.query(statement);
        const QString filled = inlineValues(statement);
        std::vector<qint64> reference;
        for (int i = 0; i < kRuns; ++i)
            reference.push_back(timeOnce([&] { client.run(filled); }));

        // 2. Our reading.
        std::vector<qint64> reading;
        for (int i = 0; i < kRuns; ++i)
            reading.push_back(timeOnce([&] { rows = db.query(statement); }));
        out() << "list 0: " << rows.rowCount() << " rows of " << rows.columnCount()
              << " columns, agent " << kAgent << "\n";

        // 3. The desk's own list-0 model and grid taking the rows: the reset reaches the
        // desk's handlers too (tab caption, current row, buttons), as after a real reading.
        WorkListModel& model = *desk.workLists()->model(WorkList(wlUserData));
        WorkListGrid& grid = *desk.workLists()->grid(WorkList(wlUserData));
        QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        out() << "grid viewport " << frame.width() << "x" << frame.height() << " px\n";
        out().flush();

        PaintCounter painted;
        grid.viewport()->installEventFilter(&painted);
        std::vector<qint64> setRows, layout, resetRepaint;
        for (int i = 0; i < kRuns; ++i) {
            // The copy is the bench's, not the agent's: the desk hands over what it read.
            ResultSet copy = rows;
            setRows.push_back(timeOnce([&] { model.setRows(std::move(copy)); }));
            // The layout the reset put off to the event loop: scroll ranges, the headers.
            layout.push_back(timeOnce([&] { grid.doItemsLayout(); }));
            // Then the event loop's repaint of what the reset touched, through the window's
            // backing store as on screen.
            resetRepaint.push_back(timeOnce([] { QCoreApplication::sendPostedEvents(); }));
        }
        out() << "after the resets the grid painted " << painted.paints << " times in " << kRuns
              << " runs\n";

        // 4. Scrolling: whole frames at evenly spread positions, then a jump to the end.
        QScrollBar* bar = grid.verticalScrollBar();
        const int top = bar->minimum(), bottom = bar->maximum();
        std::vector<qint64> sweepMedians, sweepWorsts, allFrames, jumps;
        for (int sweep = 0; sweep < kRuns; ++sweep) {
            std::vector<qint64> frames;
            for (int f = 0; f < kFrames; ++f) {
                const int value = top + int(qint64(bottom - top) * f / (kFrames - 1));
                frames.push_back(timeOnce([&] {
                    bar->setValue(value);
                    renderFrame(grid, frame);
                }));
            }
            sweepMedians.push_back(qint64(medianMs(frames) * 1e6));
            sweepWorsts.push_back(qint64(worstMs(frames) * 1e6));
            allFrames.insert(allFrames.end(), frames.begin(), frames.end());

            grid.scrollToTop();
            renderFrame(grid, frame);
            jumps.push_back(timeOnce([&] {
                grid.scrollToBottom();
                renderFrame(grid, frame);
            }));
        }
        const int lastShown = grid.rowAt(grid.viewport()->height() - 1);
        out() << "scroll bar " << top << ".." << bottom << "; after the jump the last row shown is "
              << (lastShown < 0 ? model.rowCount() : lastShown + 1) << " of " << model.rowCount()
              << "\n";

        // 5. The desk's re-read as the agent meets it: pressed, then the window going on
        // while the rows come from the reader's thread. A 1 ms timer ticks through it all;
        // the longest gap between ticks (or between the press and the first tick) is the
        // longest the window did not answer. Press-to-rows runs to the first rows shown and
        // to the last row in and painted.
        // The updates the sweeps left pending belong to them, not to the first re-read.
        QCoreApplication::processEvents();
        painted.paints = 0;
        std::vector<qint64> firstRows, allRows, frozen;
        for (int i = 0; i < kRuns; ++i) {
            QElapsedTimer t;
            qint64 first = -1, lastTick = 0, worst = 0;
            const auto shown = [&] {
                if (first < 0 && model.rowCount() > 0)
                    first = t.nsecsElapsed();
            };
            const QMetaObject::Connection reset =
                QObject::connect(&model, &QAbstractItemModel::modelReset, shown);
            QTimer tick;
            tick.setInterval(1);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const qint64 now = t.nsecsElapsed();
                worst = std::max(worst, now - lastTick);
                lastTick = now;
            });
            t.start();
            tick.start();
            desk.workLists()->query(wlUserData);
            while (desk.workLists()->isReading(wlUserData))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents();
            allRows.push_back(t.nsecsElapsed());
            worst = std::max(worst, t.nsecsElapsed() - lastTick);
            tick.stop();
            QObject::disconnect(reset);
            firstRows.push_back(first);
            frozen.push_back(worst);
        }
        out() << "desk: list 0 holds " << desk.workLists()->model(WorkList(wlUserData))->rowCount()
              << " rows; its grid "
              << "painted " << painted.paints << " times in " << kRuns << " re-reads\n";

        const double referenceMs = medianMs(reference);
        out() << "mariadb client start and login alone: about " << fixed(medianMs(starts), 1)
              << " ms\nmedians of " << kRuns << " runs; scroll frames: " << kFrames
              << " positions per sweep, " << kRuns << " sweeps\n";
        printTable({{u"1. mariadb client, list 0 to /dev/null"_s, referenceMs},
                    {u"2. Database::query"_s, medianMs(reading)},
                    {u"3. WorkListModel::setRows"_s, medianMs(setRows)},
                    {u"3. grid layout after the reset"_s, medianMs(layout)},
                    {u"3. repaint after the reset"_s, medianMs(resetRepaint)},
                    {u"4. scroll frame, median"_s, medianMs(sweepMedians)},
                    {u"4. scroll frame, worst of a sweep"_s, medianMs(sweepWorsts)},
                    {u"4. scroll frame, worst of all"_s, worstMs(allFrames)},
                    {u"4. jump to the last row"_s, medianMs(jumps)},
                    {u"5. re-read pressed to the first rows shown"_s, medianMs(firstRows)},
                    {u"5. re-read pressed to every row in and painted"_s, medianMs(allRows)},
                    {u"5. longest the window did not answer, median"_s, medianMs(frozen)},
                    {u"5. longest the window did not answer, worst"_s, worstMs(frozen)}},
                   referenceMs);
    } catch (const DbError& e) {
        std::fprintf(stderr, "database error %u: %s\n  in: %s\n", e.code(),
                     qPrintable(e.serverMessage()), qPrintable(e.statement()));
        return 1;
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    dialogs::setHost(nullptr);
    return 0;
}
