/*
 * Runs a data-driven Qt test against a real desk window and a test database: three target rows are
 * inserted, the list is read, a result is pressed, and the model is compared cell by cell with a
 * fresh query under the same filters. Each data row also fixes whether the press may cost a whole
 * reading, counted through the database worker's started signals and the model's resets. The
 * fixture is set up and torn down around each data row, and the desk is built only after the
 * targets exist. Every wait on listsRead must finish before the model or the spies are looked at.
 */
#include "app/session.h"
#include "desk/mainwindow.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "deskfixture.h"
#include "entry/client.h"
#include "link/phonelink.h"
#include "scripteddialogs.h"
#include "scriptedserver.h"
#include "testdb.h"
#include "work/selection.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

// After a result press on the working record of list 0 the desk reads that row alone: the
// list must come out as a whole reading would give it, and be read whole whenever the row
// alone could not give that.
class TestDeskRowReRead : public QObject {
    Q_OBJECT
    DeskFixture m_fx;
    // Must stay declared after m_fx: members are initialised in declaration order and this
    // reference binds into the fixture.
    TestDb& m_db = m_fx.db;

    using Desk = WorkingDesk;
    Desk desk() { return workingDesk(m_db.host()); }
    // Adds an open row dated today for U001, the code init() gives the session, and returns its
    // Id. A result of 0 is stored as NULL rather than as the number. The Id is the connection's
    // last insert, so it has to be taken before anything else is inserted.
    int addTarget(const QString& number, int result, int callcnt) {
        m_db.exec(u"INSERT INTO userData (date, recId, ucode, number, infor1, note, result, "
                  "callcnt) VALUES (CURDATE(), 0, 'U001', ?, '고객', '', ?, ?)"_s,
                  {number, result == 0 ? SqlValue() : SqlValue(result), callcnt});
        return int(m_db.admin().lastInsertId());
    }
    // List 0 read whole now, with the filters the desk shows.
    static ResultSet freshList(const Desk& d) {
        // The statement is built here and copied into the lambda, so the worker thread never
        // touches the desk's widgets. A reading without a value becomes an empty set, which the
        // comparison then reports as a row count difference, as each case expects at least two
        // rows.
        const Statement s = workListStatement(wlUserData, d->workLists()->currentFilters());
        return onWorker<ResultSet>(d->database(), [s](Database& db) { return db.query(s); })
            .value.value_or(ResultSet());
    }
    // Describes the first mismatch, or returns an empty string when both sets agree. Row order
    // counts, since rows are compared by position. NULL and empty text are told apart by the
    // isNull check, and column names are compared only when there are rows.
    static QString differences(const ResultSet& shown, const ResultSet& fresh) {
        if (shown.rowCount() != fresh.rowCount())
            return u"%1 rows shown, %2 read"_s.arg(shown.rowCount()).arg(fresh.rowCount());
        if (shown.rowCount() > 0 && shown.columns() != fresh.columns())
            return u"other columns"_s;
        for (int r = 0; r < shown.rowCount(); ++r) {
            for (int c = 0; c < shown.columnCount(); ++c) {
                if (shown.isNull(r, c) != fresh.isNull(r, c) ||
                    shown.text(r, c) != fresh.text(r, c))
                    return u"row %1 column %2: shown '%3', read '%4'"_s.arg(r).arg(
                        shown.columns().at(c), shown.text(r, c), fresh.text(r, c));
            }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() { m_fx.initTestCase(); }
    void init() {
        // A failed QVERIFY returns from init() at once, so the rows and the session code below are
        // set only on a working fixture.
        QVERIFY(m_fx.init());
        m_fx.addResults();
        m_db.exec(u"INSERT INTO user (ucode, name) VALUES ('U001', '김상담')"_s);
        session().MyUCode = u"U001"_s;
    }
    void cleanup() { m_fx.cleanup(); }

    void listAfterAPress_data() {
        QTest::addColumn<QString>("sortColumn"); // empty: the Id order
        QTest::addColumn<int>("resultFilter");   // index of cbResult_UserData, 0 "전체"
        QTest::addColumn<bool>("doneElsewhere"); // another hand closes the row first
        QTest::addColumn<bool>("registers");     // the press registers a new number
        QTest::addColumn<bool>("oneRow");        // the row alone is read
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("result keeps the row") << u""_s << 0 << false << false << true << 3;
        // All three targets start with result 4, so filter index 4 shows them all; pressing 3
        // moves one out and leaves 2.
        QTest::newRow("result filter takes it out") << u""_s << 4 << false << false << true << 2;
        QTest::newRow("done under open only") << u""_s << 0 << true << false << true << 2;
        // The press leaves the number as it was, so the row keeps its place in this order; in the
        // next case the order rests on the call count, and a whole reading is expected.
        QTest::newRow("ordered by number") << u"number"_s << 0 << false << false << true << 3;
        QTest::newRow("ordered by call count") << u"callcnt"_s << 0 << false << false << false << 3;
        QTest::newRow("registration") << u""_s << 0 << false << true << false << 4;
    }
    void listAfterAPress() {
        QFETCH(QString, sortColumn);
        QFETCH(int, resultFilter);
        QFETCH(bool, doneElsewhere);
        QFETCH(bool, registers);
        QFETCH(bool, oneRow);
        QFETCH(int, rowsAfter);
        addTarget(u"01030000003"_s, 4, 5);
        const int id = addTarget(u"01010000001"_s, 4, 1);
        addTarget(u"01020000002"_s, 4, 3);
        Desk d = desk();
        ScriptedDialogs boxes;
        boxes.confirmAnswers = {true};
        WorkListTabs* lists = d->workLists();
        WorkListModel* model = lists->model(wlUserData);
        if (!sortColumn.isEmpty()) {
            lists->setSortState(wlUserData, SortState{sortColumn, u"asc"_s});
            lists->query(wlUserData);
        }
        if (resultFilter > 0) {
            // The names as the company server's login reply gives them.
            lists->setResultFilterItems({u"전체"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s});
            auto* filter = find<QComboBox>(lists, u"cbResult_UserData"_s);
            filter->setCurrentIndex(resultFilter);
            // QComboBox does not keep an index beyond its items, so a missing filter entry fails
            // here instead of quietly testing the wrong list.
            QVERIFY2(filter->currentIndex() == resultFilter,
                     qPrintable(u"%1 result filters offered"_s.arg(filter->count())));
        }
        QVERIFY2(listsRead(lists), "the list is read in its order and filter");
        QCOMPARE(model->rowCount(), 3);

        // A registration starts from a typed number with no row opened; the other cases first make
        // the target the working record by double-clicking it. Its row is looked up by Id because
        // it depends on the order: row 1 by Id, row 0 by number.
        if (registers) {
            find<QLineEdit>(d->customerPanel(), u"et1"_s)->setText(u"010-4000-0004"_s);
        } else {
            const int row = rowOfId(model->rows(), id);
            QVERIFY2(row >= 0, "the target is listed");
            find<QTabWidget>(lists, u"PageControl"_s)->setCurrentIndex(0);
            DeskFixture::doubleClickRow(lists->grid(wlUserData), row);
            QCOMPARE(d->selection().Page[0].UserDataId, id);
            find<QPlainTextEdit>(d->callPanel(), u"mmNote"_s)->setPlainText(u"다시"_s);
        }
        // Done after the list was read, so the model still shows the row as open when the result
        // is pressed.
        if (doneElsewhere)
            m_db.exec(u"UPDATE orbdata.userData SET done = 1 WHERE Id = ?"_s, {id});

        // The spies start only now, so the readings made while setting up are not counted.
        QSignalSpy started(&d->database(), &DbWorker::started);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QVERIFY2(pressResult(&d.all->fmMain, 3), "the result is pressed");
        QVERIFY2(listsRead(lists), "the list is brought up to date");

        int listReadings = 0;
        for (const QList<QVariant>& s : std::as_const(started))
            listReadings += s.at(0).toInt() == wlUserData ? 1 : 0;
        QVERIFY2(listReadings == (oneRow ? 0 : 1),
                 qPrintable(u"list 0 read whole %1 times"_s.arg(listReadings)));
        // For a one-row case no reset at all may occur; otherwise there must be at least one.
        QVERIFY2(oneRow == reset.isEmpty(), "the model is reset only by a whole reading");

        const ResultSet fresh = freshList(d);
        const QString diff = differences(model->rows(), fresh);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // Checked against a fixed number as well, since the comparison alone would pass if both
        // readings were wrong in the same way.
        QCOMPARE(model->rowCount(), rowsAfter);
        QCOMPARE(find<QTabWidget>(lists, u"PageControl"_s)->tabText(0),
                 u"호출자료(%1)"_s.arg(rowsAfter));

        // The working record follows its row, or is let go with it.
        const int recordId = registers ? int(fresh.integer(fresh.rowCount() - 1, u"Id"_s)) : id;
        // For a registration the record is taken from the last fresh row: that case uses the Id
        // order, where the newest Id comes last. The lookup is negative in the filter and done
        // cases, which take the second branch below.
        const int at = rowOfId(model->rows(), recordId);
        if (at >= 0) {
            QVERIFY2(d->selection().Selectedpage == 0, "the record stays while its row is listed");
            QCOMPARE(d->selection().Page[0].UserDataId, recordId);
            QCOMPARE(d->selection().Page[0].GridRow, at);
            QCOMPARE(model->markedRow(), at);
        } else {
            QVERIFY2(d->selection().Selectedpage == -1, "a record no longer listed is let go");
            QCOMPARE(model->markedRow(), -1);
        }
        // Either way the agent sees what a whole reading leaves: the first row current, the
        // list at its top.
        QVERIFY2(
            lists->currentRow(wlUserData) == 0,
            qPrintable(u"row %1 is current, not the first"_s.arg(lists->currentRow(wlUserData))));
        QCOMPARE(lists->grid(wlUserData)->verticalScrollBar()->value(), 0);
    }
};

QTEST_MAIN(TestDeskRowReRead)
#include "tst_deskrowreread.moc"
