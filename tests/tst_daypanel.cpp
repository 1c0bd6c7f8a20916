// The day at a glance on the desk: the table a screen reader reads holds the chart's own
// figures, the desk reads them for the logged-in agent and again after a result, and the
// agent's choice to hide the panel comes back at the next start.

#include "app/session.h"
#include "data/worklists.h"
#include "desk/daypanel.h"
#include "desk/layoutmemory.h"
#include "desk/mainwindow.h"
#include "deskfixture.h"
#include "scripteddialogs.h"
#include "scriptedserver.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

// QTest keeps each data column in a QVariant, so the struct must be a declared metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(DayStats)

namespace {

QString cell(const QTableWidget* t, int row, int column) {
    const QTableWidgetItem* item = t->item(row, column);
    return item ? item->text() : u"<none>"_s;
}

QString rowHeader(const QTableWidget* t, int row) {
    const QTableWidgetItem* item = t->verticalHeaderItem(row);
    return item ? item->text() : u"<none>"_s;
}

// The row of the figures table by its header.
int figureRow(const QTableWidget* t, const QString& header) {
    for (int r = 0; r < t->rowCount(); ++r) {
        if (rowHeader(t, r) == header)
            return r;
    }
    return -1;
}

// Calls made and received add up to the total, and the answered ones are counted over both: 2
// made, 2 received and 3 answered stand for 3 of 4. The median is a double because an even number
// of calls can put it between two whole seconds.
DayFigures figures(int made, int received, int answered, qint64 talk, double median,
                   QList<ResultCount> results) {
    DayFigures f;
    f.made = made;
    f.received = received;
    f.answered = answered;
    f.talkSeconds = talk;
    f.medianTalkSeconds = median;
    f.results = std::move(results);
    return f;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so m_fx is set up
// again for every one of them and no test may count on rows another has added.
class TestDayPanel : public QObject {
    Q_OBJECT
    DeskFixture m_fx;

    // Works out the layout file from the fixture's folder and the test's own executable, so that
    // hiddenStaysHidden() can look at the stored choice without going through a window.
    QString layoutPath() const {
        return layoutmemory::fileFor(
            settingsFileFor(m_fx.base(), QCoreApplication::applicationFilePath()));
    }

    // Waits until the window is exposed and active, because hiddenStaysHidden() sends it real key
    // presses. A wait that runs out only warns: QVERIFY returns without a value and cannot stand
    // in a function that returns one. The caller owns the window, and letting it go ends that run
    // of the desk.
    std::unique_ptr<TfmMain> desk() {
        auto w = std::make_unique<TfmMain>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("the desk was not shown");
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("the desk did not take the keyboard");
        return w;
    }

    // The day is pasted into the statement because it is an SQL expression such as CURDATE(),
    // which a bound parameter would turn into plain text. The other values are bound, and a result
    // of nullopt is stored as NULL. A recId of -1 makes the call a received one, and a calltime of
    // 0 an unanswered one.
    void addCall(const QString& dayExpression, int recId, int calltime, std::optional<int> result) {
        m_fx.db.exec(u"INSERT INTO orbdata.called (date, time, ucode, number, recId, calltime, "
                     "recfile, result, note) VALUES ("_s +
                         dayExpression + u", '10:00:00', 'U001', '0101', ?, ?, '', ?, '')"_s,
                     {recId, calltime, result ? SqlValue(*result) : SqlValue()});
    }

private Q_SLOTS:
    void initTestCase() { m_fx.initTestCase(); }
    // The agent's code has to be the one addCall() writes, U001, or the desk would read the day of
    // somebody without calls.
    void init() {
        QVERIFY(m_fx.init());
        m_fx.addResults();
        session().MyUCode = u"U001"_s;
    }
    void cleanup() { m_fx.cleanup(); }

    void textAlternativeHoldsTheChartsFigures_data() {
        QTest::addColumn<DayStats>("stats");
        QTest::addColumn<QStringList>("todayColumn"); // the figures table, top to bottom
        QTest::addColumn<QStringList>("weekColumn");

        DayStats busy;
        busy.day = QDate(2026, 12, 16);
        busy.weekStart = QDate(2026, 12, 14);
        // 2 made and 2 received with 3 answered give 75% (3/4), 380 seconds give 6 minutes 20, and
        // a median of 120 gives 2 minutes 0. Kind 3 is left out here but present in the week, so
        // the panel has to fill in a 0 for it.
        busy.today =
            figures(2, 2, 3, 380, 120, {{1, u"가망"_s, 0}, {2, u"예약"_s, 2}, {9, u"결과 9"_s, 1}});
        // 6 answered of 5 + 3 calls give 75% (6/8), 3725 seconds are 1 hour, 2 minutes and 5
        // seconds, and the median of 52.5 is shown rounded up to 53.
        busy.week = figures(
            5, 3, 6, 3725, 52.5,
            {{1, u"가망"_s, 1}, {2, u"예약"_s, 2}, {3, u"통화완료"_s, 2}, {9, u"결과 9"_s, 1}});
        // These two counts belong to today alone, so their cells in the week column are expected
        // to be empty.
        busy.reservationsToday = 2;
        busy.overdueCallbacks = 3;
        QTest::newRow("a busy day")
            << busy << QStringList{u"2건"_s,     u"2건"_s, u"75% (3/4)"_s, u"6분 20초"_s,
                                   u"2분 0초"_s, u"2건"_s, u"3건"_s}
            << QStringList{u"5건"_s,  u"3건"_s,  u"75% (6/8)"_s, u"1시간 2분 5초"_s,
                           u"53초"_s, QString(), QString()};

        // With no calls there is nothing to divide by, so the share and the median show a dash.
        // The overdue callbacks are left unset, which must also show a dash and not a 0, while the
        // reservations were counted and show 0.
        DayStats quiet;
        quiet.day = QDate(2026, 12, 14);
        quiet.weekStart = QDate(2026, 12, 14);
        quiet.today = figures(0, 0, 0, 0, 0, {{1, u"가망"_s, 0}});
        quiet.week = quiet.today;
        QTest::newRow("no calls, no callback table")
            << quiet << QStringList{u"0건"_s, u"0건"_s, u"-"_s, u"0초"_s, u"-"_s, u"0건"_s, u"-"_s}
            << QStringList{u"0건"_s, u"0건"_s, u"-"_s, u"0초"_s, u"-"_s, QString(), QString()};
    }

    void textAlternativeHoldsTheChartsFigures() {
        QFETCH(DayStats, stats);
        QFETCH(QStringList, todayColumn);
        QFETCH(QStringList, weekColumn);
        DayPanel panel;
        panel.showStats(stats);

        auto* table = find<QTableWidget>(&panel, u"tbDayFigures"_s);
        QCOMPARE(table->rowCount(), todayColumn.size());
        for (int r = 0; r < table->rowCount(); ++r) {
            QVERIFY2(cell(table, r, 0) == todayColumn[r] && cell(table, r, 1) == weekColumn[r],
                     qPrintable(u"%1: %2 | %3, expected %4 | %5"_s.arg(
                         rowHeader(table, r), cell(table, r, 0), cell(table, r, 1), todayColumn[r],
                         weekColumn[r])));
        }

        // The bars and the table beside them: the same kinds in the same order, the same
        // counts, and those the figures'.
        auto* results = find<QTableWidget>(&panel, u"tbDayResults"_s);
        auto* view = find<QChartView>(&panel, u"chDayResults"_s);
        QVERIFY2(!view->accessibleDescription().isEmpty(), "the chart points to its table");
        const QList<QAbstractSeries*> series = view->chart()->series();
        QCOMPARE(series.size(), 1);
        // A failed cast, like value(0) on an empty list of axes below, gives a null pointer, so a
        // chart built differently fails with a message instead of a crash.
        auto* bars = qobject_cast<QBarSeries*>(series.first());
        QVERIFY2(bars && bars->count() == 2, "one set of bars for today, one for the week");
        auto* axis = qobject_cast<QBarCategoryAxis*>(view->chart()->axes(Qt::Horizontal).value(0));
        QVERIFY2(axis, "the kinds are the chart's categories");
        // The week's list sets the rows, since it holds every kind that today's list has in both
        // data rows.
        const QList<ResultCount>& kinds = stats.week.results;
        QCOMPARE(results->rowCount(), kinds.size());
        QCOMPARE(axis->categories().size(), kinds.size());
        for (int r = 0; r < kinds.size(); ++r) {
            // Stays 0 when today's list lacks the kind, as with kind 3 on the busy day.
            int today = 0;
            for (const ResultCount& t : stats.today.results)
                today = t.id == kinds[r].id ? t.count : today;
            const QString what =
                u"%1: table %2 | %3, bars %4 | %5, figures %6 | %7"_s
                    .arg(kinds[r].caption, cell(results, r, 0), cell(results, r, 1))
                    .arg(bars->barSets()[0]->at(r))
                    .arg(bars->barSets()[1]->at(r))
                    .arg(today)
                    .arg(kinds[r].count);
            QVERIFY2(rowHeader(results, r) == kinds[r].caption &&
                         axis->categories().at(r) == kinds[r].caption,
                     qPrintable(what));
            QVERIFY2(cell(results, r, 0) == u"%1건"_s.arg(today) &&
                         cell(results, r, 1) == u"%1건"_s.arg(kinds[r].count),
                     qPrintable(what));
            // The first set of bars is today and the second the week, the same order as the
            // table's columns.
            QVERIFY2(bars->barSets()[0]->at(r) == today &&
                         bars->barSets()[1]->at(r) == kinds[r].count,
                     qPrintable(what));
        }
    }

    // Logged in, the desk reads the agent's day; a result the server stored reads it again.
    void deskReadsTheDayAndAfterAResult() {
        ScriptedDialogs boxes;
        addCall(u"CURDATE()"_s, 3, 65, 3);
        addCall(u"CURDATE()"_s, -1, 0, std::nullopt);
        // Eight days back lies before this week's Monday even when the test runs on a Sunday,
        // whose Monday is six days back.
        addCall(u"CURDATE() - INTERVAL 8 DAY"_s, 3, 10, 3); // never this week
        auto w = desk();
        DayPanel* panel = w->dayPanel();
        // The spy has to exist before the signal is sent, or a reading that finished early would
        // be missed.
        QSignalSpy read(panel, &DayPanel::readingDone);
        Q_EMIT w->phoneLink()->loginAccepted();
        QVERIFY2(read.wait(10000), "the day is read after the login");
        QCOMPARE(read.takeFirst().at(0).toBool(), true);
        auto* table = find<QTableWidget>(panel, u"tbDayFigures"_s);
        const int made = figureRow(table, u"걸은 통화"_s);
        // The call made was answered and the one received was not, hence 1 of 2. The answered call
        // added later makes it 2 of 3, which rounds to 67%.
        const int share = figureRow(table, u"연결 비율"_s);
        QCOMPARE(cell(table, made, 0), u"1건"_s);
        QCOMPARE(cell(table, share, 0), u"50% (1/2)"_s);

        // The row is written directly and the signal sent by hand, so this checks only the answer
        // to the signal. aStoredResultReadsTheDayAgain() goes through the desk's own storing.
        addCall(u"CURDATE()"_s, 5, 30, 2);
        Q_EMIT w->phoneLink()->callResultStored();
        QVERIFY2(read.wait(10000), "a stored result reads the day again");
        QCOMPARE(cell(table, made, 0), u"2건"_s);
        QCOMPARE(cell(table, share, 0), u"67% (2/3)"_s);
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    }

    // A result the desk stored reads the day again: the reservation it replaced is due no
    // more. Nothing else asks for a reading here: the scripted server sends no notice.
    void aStoredResultReadsTheDayAgain() {
        ScriptedDialogs boxes;
        ScriptedServer server(m_fx.db.host(), coTCPPort);
        QVERIFY(server.isListening());
        // A reservation counts as due today through its result 2, today's rdate and done 0
        // together. Pressing result 3 later takes the first of these away.
        m_fx.db.exec(u"INSERT INTO orbdata.userData (date, recId, ucode, number, infor1, note, "
                     "result, rdate, rtime, done) VALUES (CURDATE(), 0, 'U001', '01011112222', "
                     "'고객', '', 2, CURDATE(), '10:00:00', 0)"_s);
        auto w = desk();
        QVERIFY(server.waitForFrames(1));
        DayPanel* panel = w->dayPanel();
        QSignalSpy read(panel, &DayPanel::readingDone);
        Q_EMIT w->phoneLink()->loginAccepted();
        QVERIFY2(listsRead(w->workLists()), "the lists are read");
        // More than one reading may follow the login, so the table is trusted only once one has
        // finished and none is running.
        QTRY_VERIFY2(!read.isEmpty() && !panel->isReading(), "the day is read after the login");
        auto* table = find<QTableWidget>(panel, u"tbDayFigures"_s);
        const int due = figureRow(table, u"오늘 예약"_s);
        QCOMPARE(cell(table, due, 0), u"1건"_s);

        // Emptied so that the wait below can be met only by a reading that ends after this point.
        read.clear();
        find<QTabWidget>(w->workLists(), u"PageControl"_s)->setCurrentIndex(wlUserData);
        DeskFixture::doubleClickRow(w->workLists()->grid(wlUserData), 0);
        QVERIFY2(pressResult(w.get(), 3), "the result is pressed");
        QTRY_VERIFY2(!read.isEmpty() && !panel->isReading(), "the stored result reads the day");
        QCOMPARE(cell(table, due, 0), u"0건"_s);
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    }

    // F9 hides the panel; the next start keeps it hidden; F9 brings it back and reads.
    void hiddenStaysHidden() {
        {
            // The inner scope destroys this desk, so the second one has nothing but the stored
            // file to learn the choice from.
            auto w = desk();
            QVERIFY2(w->dayPanel()->isVisible(), "the panel shows by default");
            QTest::keyClick(w.get(), Qt::Key_F9);
            QVERIFY2(!w->dayPanel()->isVisible(), "F9 hides the panel");
            // Looked up while the desk is still open, so a choice written only on closing would
            // fail here.
            QVERIFY2(!layoutmemory::panelShown(layoutPath(), u"pnDay"_s),
                     "the choice is kept at once");
            w->close();
        }
        auto w = desk();
        QVERIFY2(!w->dayPanel()->isVisible(), "the panel stays hidden at the next start");
        Q_EMIT w->phoneLink()->loginAccepted();
        QVERIFY2(!w->dayPanel()->isReading(), "a hidden panel reads nothing");
        // Created after the login, so that the one reading it waits for is the one F9 starts.
        QSignalSpy read(w->dayPanel(), &DayPanel::readingDone);
        QTest::keyClick(w.get(), Qt::Key_F9);
        QVERIFY2(w->dayPanel()->isVisible(), "F9 shows it again");
        QVERIFY2(read.wait(10000), "shown again, it reads the day");
        QVERIFY2(layoutmemory::panelShown(layoutPath(), u"pnDay"_s), "and that is kept");
    }
};

QTEST_MAIN(TestDayPanel)
#include "tst_daypanel.moc"
