/*
 * Checks the work lists' model and grid from three sides: the values the model hands out, the
 * geometry and pixels of a shown grid, and what accessibility and mouse clicks report. Tests build
 * a ResultSet in memory, put it into a WorkListModel made from the looks of one list number, and
 * read back the model or the WorkListGrid over it. Column positions are looked up by field name
 * through the helpers, so most tests do not depend on a list's column order. Tests that need real
 * painting, clicks or accessible children use ShownGrid, and the others work on the bare model or
 * an unshown grid. The rows must be set before a cell is looked up, clicked or grabbed.
 */
#include "data/database.h"
#include "desk/gridaccessible.h"
#include "desk/gridlooks.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"

#include <QAccessible>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

using Cells = QList<std::optional<QString>>;

namespace {

// The grid column bound to field, as the lists' readers look them up.
int columnOf(int list, const QString& field) {
    // The index found here is also the model's column, since the model is built from the same
    // looks. The comparison is exact, so callers pass the grid's own spelling: "callNote" finds a
    // column where "callnote" would give -1.
    const QVector<ColumnLooks>& columns = gridLooks(list).columns;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).field == field)
            return i;
    }
    return -1;
}

// Finds the first column marked to take the spare width, or -1 when a list has none. The result
// goes straight into sectionSize() or index(), so it is meant for lists known to have such a
// column.
int fillColumn(int list) {
    const QVector<ColumnLooks>& columns = gridLooks(list).columns;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).fills)
            return i;
    }
    return -1;
}

// A list of n rows holding the columns every list has.
ResultSet numberedRows(int n) {
    // Every value follows from the row index, so tests can predict any cell: row 2 gets Id "102",
    // number "010-1234-0002" and done "0". Odd rows are done and even rows open. Other fields are
    // left out and show as empty cells.
    QList<Cells> rows;
    for (int i = 0; i < n; ++i)
        rows.append({QString::number(100 + i), u"010-1234-%1"_s.arg(i, 4, 10, QChar(u'0')),
                     i % 2 ? u"1"_s : u"0"_s});
    return ResultSet::fromRows({u"Id"_s, u"number"_s, u"done"_s}, rows);
}

// A grid in a window of its own, shown, so geometry and painting are real.
struct ShownGrid {
    // The window is declared before the model and so is destroyed after it. The grid is a plain
    // pointer to a child of the window, which deletes it; nothing here may delete it again.
    QWidget window;
    WorkListModel model;
    WorkListGrid* grid;

    // The window is 40 pixels larger than the grid each way, and the grid sits at (10, 10), so 30
    // pixels stay free on the right and below. Tests can then resize the grid itself without any
    // layout interfering.
    explicit ShownGrid(int list, int width = 1400, int height = 400)
        : model(gridLooks(list))
        , grid(new WorkListGrid(gridLooks(list), &window)) {
        grid->setModel(&model);
        window.resize(width + 40, height + 40);
        grid->setGeometry(10, 10, width, height);
        window.show();
    }

    // The point is in viewport coordinates, so clicks must go to the grid's viewport and not to
    // the grid. The cell has to be scrolled into view for the click to land on it.
    QPoint cellCentre(int row, int column) const {
        return grid->visualRect(model.index(row, column)).center();
    }
    // A pixel inside the row, clear of the "#" column's centred text and grid lines.
    QColor rowBackground(const QImage& image, int row) const {
        // The image must be a grab of the viewport taken after the last change, with the grid not
        // scrolled sideways, since x = 3 is meant to fall in the first column.
        return image.pixelColor(3, grid->rowViewportPosition(row) + 3);
    }
};

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data first supplies the table
// for its namesake, which then runs once per row. QFETCH reads the current row by column name, so
// the names and types in both slots must agree.
class TestWorkListGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The statements spell some columns differently from the grids (resultStr against
    // resultstr, callnote against callNote); the server resolves names without case, and
    // so must the grid, or the column shows nothing.
    void fieldsMatchWithoutCase_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("resultColumn");
        QTest::addColumn<QString>("gridField");
        QTest::addColumn<QString>("value");
        // Each row gives the list, the name the result uses, the grid's own name and the cell's
        // value. The value is Hangul in most rows, so text beyond ASCII is also seen to come
        // through unchanged.
        QTest::newRow("call targets: resultStr")
            << 0 << u"resultStr"_s << u"resultstr"_s << u"가망"_s;
        QTest::newRow("call targets: Id") << 0 << u"Id"_s << u"id"_s << u"4711"_s;
        QTest::newRow("prospects: NOTE") << 2 << u"NOTE"_s << u"note"_s << u"/다시 전화"_s;
        QTest::newRow("received calls: callnote")
            << 4 << u"callnote"_s << u"callNote"_s << u"부재중"_s;
        QTest::newRow("callbacks: callnote")
            << 6 << u"callnote"_s << u"callNote"_s << u"똠방각하 펲"_s;
        QTest::newRow("call history: exact") << 1 << u"resultStr"_s << u"resultStr"_s << u"예약"_s;
    }
    void fieldsMatchWithoutCase() {
        QFETCH(int, list);
        QFETCH(QString, resultColumn);
        QFETCH(QString, gridField);
        QFETCH(QString, value);
        WorkListModel model(gridLooks(list));
        // The result holds only two columns, in an order of its own, so a cell is right only if
        // the model matches columns by name and not by position.
        model.setRows(ResultSet::fromRows({u"number"_s, resultColumn}, {{u"0101"_s, value}}));
        const int column = columnOf(list, gridField);
        // Stops here on a misspelt field; otherwise -1 would make an invalid index and the later
        // comparison would fail with a misleading message.
        QVERIFY(column >= 0);
        QCOMPARE(model.data(model.index(0, column)).toString(), value);
        // Lookup by name must ignore case as well: "callNote" is asked for as "CALLNOTE" and as
        // "callnote", and both give the same value.
        QCOMPARE(model.value(0, gridField.toUpper()), value);
        QCOMPARE(model.value(0, gridField.toLower()), value);
    }

    void nullAndMissingCellsAreEmpty_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("field");
        QTest::newRow("text") << 0 << u"infor1"_s;
        QTest::newRow("number") << 0 << u"callcnt"_s;
        QTest::newRow("date") << 1 << u"date"_s;
        QTest::newRow("time") << 4 << u"time"_s;
        QTest::newRow("fill column") << 6 << u"callNote"_s;
    }
    void nullAndMissingCellsAreEmpty() {
        QFETCH(int, list);
        QFETCH(QString, field);
        const int column = columnOf(list, field);
        QVERIFY(column >= 0);
        WorkListModel model(gridLooks(list));
        // A std::nullopt cell stands for a database NULL. The number beside it is filled, so the
        // row exists and only this one cell is empty.
        model.setRows(ResultSet::fromRows({field, u"number"_s}, {{std::nullopt, u"0101"_s}}));
        // Compares the whole QVariant, so the model must return an empty string here; an invalid
        // QVariant would not be equal to it.
        QCOMPARE(model.data(model.index(0, column)), QVariant(QString()));
        QCOMPARE(model.value(0, field), QString());
        QCOMPARE(model.data(model.index(0, columnOf(list, u"number"_s))).toString(), u"0101"_s);
        // A statement without the column at all shows the same empty cell.
        model.setRows(ResultSet::fromRows({u"number"_s}, {{u"0101"_s}}));
        QCOMPARE(model.data(model.index(0, column)).toString(), QString());
    }

    void rowNumbersCountFromOne() {
        WorkListModel model(gridLooks(1));
        // The rows carry Ids 100 to 102, so the expected 1, 2, 3 can only come from the row's
        // position, which is what the "#" column shows.
        model.setRows(numberedRows(3));
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.data(model.index(row, 0)).toString();
        QCOMPARE(shown, (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), u"#"_s);
    }

    void checkColumnsShowTheFlag_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Qt::CheckState>("state");
        QTest::newRow("done") << 0 << u"1"_s << Qt::Checked;
        QTest::newRow("open") << 0 << u"0"_s << Qt::Unchecked;
        QTest::newRow("received, confirmed") << 4 << u"1"_s << Qt::Checked;
        QTest::newRow("callback, not confirmed") << 6 << u"0"_s << Qt::Unchecked;
    }
    void checkColumnsShowTheFlag() {
        QFETCH(int, list);
        QFETCH(QString, stored);
        QFETCH(Qt::CheckState, state);
        WorkListModel model(gridLooks(list));
        // The result spells the field "DONE" while the grid knows it as "done", so the flag too
        // has to be found without regard to case.
        model.setRows(ResultSet::fromRows({u"DONE"_s}, {{stored}}));
        const QModelIndex cell = model.index(0, columnOf(list, u"done"_s));
        QCOMPARE(model.data(cell, Qt::CheckStateRole).value<Qt::CheckState>(), state);
        // The display text stays empty, otherwise the stored "1" or "0" would be drawn beside the
        // check box.
        QCOMPARE(model.data(cell).toString(), QString());
        // The flag is set by the list buttons, never by a click in the grid.
        QVERIFY(!model.flags(cell).testFlag(Qt::ItemIsUserCheckable));
        QVERIFY(!model.flags(cell).testFlag(Qt::ItemIsEditable));
        // Other columns carry no check box.
        QVERIFY(!model.data(model.index(0, 0), Qt::CheckStateRole).isValid());
    }

    void timesShownToTheMinute_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("call history") << 1 << u"09:05:33"_s << u"09:05"_s;
        QTest::newRow("received calls") << 4 << u"23:59:59"_s << u"23:59"_s;
        QTest::newRow("received messages") << 5 << u"00:00:00"_s << u"00:00"_s;
        // Everything from the second colon on is dropped, seconds and fraction alike:
        // "14:30:01.250" becomes "14:30".
        QTest::newRow("callbacks, fractions") << 6 << u"14:30:01.250"_s << u"14:30"_s;
        // Hours may have more than two digits and exceed a day. Keeping a fixed five characters
        // would give "105:1", and reading the text as a time of day would fail, so the expected
        // "105:10" rules out both.
        QTest::newRow("over a day") << 1 << u"105:10:00"_s << u"105:10"_s;
    }
    void timesShownToTheMinute() {
        QFETCH(int, list);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        WorkListModel model(gridLooks(list));
        model.setRows(ResultSet::fromRows({u"time"_s}, {{stored}}));
        QCOMPARE(model.data(model.index(0, columnOf(list, u"time"_s))).toString(), shown);
        // The stored value stays as it came, for whoever reads the row.
        QCOMPARE(model.value(0, u"time"_s), stored);
    }

    void datesShownInTheShortForm_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("call targets, Korean")
            << 0 << u"2024-03-05"_s << u"ko_KR"_s << u"2024-03-05"_s;
        QTest::newRow("call history, English")
            << 1 << u"2023-12-31"_s << u"en_GB"_s << u"2023-12-31"_s;
        QTest::newRow("received calls, German")
            << 4 << u"2026-12-11"_s << u"de_DE"_s << u"2026-12-11"_s;
        // This is no valid QDate, yet it must be shown as stored and not turned into an empty
        // cell.
        QTest::newRow("not a calendar date")
            << 4 << u"0000-00-00"_s << u"ko_KR"_s << u"0000-00-00"_s;
    }
    // One date form in every grid, whatever the locale: "yyyy-MM-dd", as beside it the
    // "yyyy-MM-dd HH:mm" columns show.
    void datesShownInTheShortForm() {
        QFETCH(int, list);
        QFETCH(QString, stored);
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        // Keeps the default locale, which is shared by the whole process, so it can be put back
        // once the text has been read.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        WorkListModel model(gridLooks(list));
        model.setRows(ResultSet::fromRows({u"date"_s}, {{stored}}));
        const QString text = model.data(model.index(0, columnOf(list, u"date"_s))).toString();
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once
        // and later tests would then run under the wrong locale.
        QLocale::setDefault(before);
        QCOMPARE(text, shown);
        QCOMPARE(model.value(0, u"date"_s), stored);
    }

    void fillColumnTakesTheWidthLeftOver_data() {
        QTest::addColumn<int>("list");
        QTest::newRow("call targets") << 0;
        QTest::newRow("call history") << 1;
        QTest::newRow("reservations") << 3;
        QTest::newRow("received messages") << 5;
        QTest::newRow("callbacks") << 6;
    }
    void fillColumnTakesTheWidthLeftOver() {
        QFETCH(int, list);
        // The grid starts wide enough for the fill column to receive spare width; the rest of the
        // test measures how that share changes with the grid.
        ShownGrid g(list, 1500);
        g.model.setRows(numberedRows(2));
        const GridLooks& looks = gridLooks(list);
        const int fill = fillColumn(list);
        QVERIFY(fill >= 0);
        QHeaderView* header = g.grid->horizontalHeader();
        // Adds up all sections but the fill column. A hidden section has size 0 and so takes
        // nothing from the space to be shared.
        int others = 0;
        for (int i = 0; i < looks.columns.size(); ++i) {
            if (i == fill)
                continue;
            // The designed widths survive the reading's reset.
            QCOMPARE(header->sectionSize(i),
                     looks.columns.at(i).hidden ? 0 : looks.columns.at(i).width);
            others += header->sectionSize(i);
        }
        const int before = header->sectionSize(fill);
        // The fill column gets exactly the rest: with a viewport of 1480 and other columns
        // totalling 1100, it would be 380 wide.
        QCOMPARE(before, g.grid->viewport()->width() - others);

        // All 200 added pixels must go to the fill column, as the second comparison against the
        // sum of the others confirms.
        g.grid->resize(g.grid->width() + 200, g.grid->height());
        QCOMPARE(header->sectionSize(fill), before + 200);
        QCOMPARE(header->sectionSize(fill), g.grid->viewport()->width() - others);

        // Too narrow for the designed widths: the fill column keeps its own and the grid
        // scrolls instead of squeezing it.
        g.grid->resize(others / 2, g.grid->height());
        QCOMPARE(header->sectionSize(fill), looks.columns.at(fill).width);
        QVERIFY(g.grid->horizontalScrollBar()->maximum() > 0);
    }

    void onlyTheIdColumnIsHidden_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<QList<int>>("hidden");
        // The numbers are model columns. Where a list has its id in the grid, it sits in column 1
        // and is hidden; lists 1 and 4 expect no hidden column at all.
        QTest::newRow("call targets") << 0 << QList<int>{1};
        QTest::newRow("prospects") << 2 << QList<int>{1};
        QTest::newRow("call history") << 1 << QList<int>{};
        QTest::newRow("received calls") << 4 << QList<int>{};
    }
    void onlyTheIdColumnIsHidden() {
        QFETCH(int, list);
        QFETCH(QList<int>, hidden);
        WorkListModel model(gridLooks(list));
        WorkListGrid grid(gridLooks(list));
        grid.setModel(&model);
        // Rows are set after the grid has its model, so the hidden state has to survive the reset
        // that comes with a new reading.
        model.setRows(numberedRows(1));
        QList<int> shownHidden;
        for (int i = 0; i < model.columnCount(); ++i) {
            if (grid.isColumnHidden(i))
                shownHidden << i;
        }
        QCOMPARE(shownHidden, hidden);
        for (int i : hidden) {
            QCOMPARE(model.headerData(i, Qt::Horizontal).toString(), u"id"_s);
            // Hidden, yet there for the actions that address rows by it.
            QCOMPARE(model.data(model.index(0, i)).toString(), u"100"_s);
        }
        QVERIFY(grid.verticalHeader()->isHidden());
    }

    // A screen reader gets the columns the agent sees and nothing of the hidden Id: as the
    // table's columns, as header cells and as cells among the grid's children, while the
    // model keeps the Id for the code.
    void accessibleTableHoldsTheShownColumns_data() {
        QTest::addColumn<int>("list");
        // Runs for every list number the tests use, 0 to 6, since hidden columns differ between
        // lists and shift the accessible numbering.
        for (int list = 0; list < 7; ++list)
            QTest::addRow("list %d", list) << list;
    }
    void accessibleTableHoldsTheShownColumns() {
        QFETCH(int, list);
        ShownGrid g(list);
        g.model.setRows(numberedRows(3));
        // Maps an accessible column to its model column: entry c is the model column of the c-th
        // visible one. With column 1 hidden the list begins 0, 2, 3, so accessible column 1 is
        // model column 2.
        QList<int> shown;
        for (int i = 0; i < g.model.columnCount(); ++i) {
            if (!g.grid->isColumnHidden(i))
                shown << i;
        }
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(g.grid);
        QVERIFY(grid);
        QAccessibleTableInterface* table = grid->tableInterface();
        QVERIFY2(table, "the grid has no accessible table");
        QCOMPARE(table->columnCount(), shown.size());
        QCOMPARE(table->rowCount(), 3);
        // The children are one row of column headers followed by three rows of cells, hence four
        // times the shown columns. The hidden vertical header adds none.
        QCOMPARE(grid->childCount(), 4 * shown.size());
        for (int c = 0; c < shown.size(); ++c) {
            const QString caption = g.model.headerData(shown.at(c), Qt::Horizontal).toString();
            QVERIFY2(caption != u"id"_s, "a hidden column is shown");
            QCOMPARE(table->columnDescription(c), caption);
            QAccessibleInterface* header = grid->child(c);
            QCOMPARE(header->role(), QAccessible::ColumnHeader);
            QCOMPARE(header->text(QAccessible::Name), caption);
            for (int r = 0; r < 3; ++r) {
                // Children run row by row after the headers. With 10 shown columns, the cell at
                // row 1, column 2 is child 2 * 10 + 2 = 22.
                QAccessibleInterface* cell = grid->child((r + 1) * int(shown.size()) + c);
                QVERIFY(cell);
                // Compares pointers, so both ways of reaching a cell must give the same interface
                // object, not merely two with equal text.
                QCOMPARE(cell, table->cellAt(r, c));
                QCOMPARE(cell->text(QAccessible::Name),
                         g.model.index(r, shown.at(c)).data().toString());
                QCOMPARE(grid->indexOfChild(cell), (r + 1) * int(shown.size()) + c);
                QAccessibleTableCellInterface* place = cell->tableCellInterface();
                QVERIFY(place);
                // The cell reports its row without counting the header row, and its column among
                // the shown ones, unlike its child index, which includes the headers.
                QCOMPARE(place->rowIndex(), r);
                QCOMPARE(place->columnIndex(), c);
                QCOMPARE(place->columnHeaderCells().value(0), header);
            }
        }
        // Cells stand for what the rows hold now: a list read again is read again.
        g.model.setRows(numberedRows(1));
        QCOMPARE(grid->childCount(), 2 * shown.size());
        // The model column has to be turned into an accessible one through the shown list: with
        // column 1 hidden, model column 3 is accessible column 2.
        QCOMPARE(table->cellAt(0, int(shown.indexOf(columnOf(list, u"number"_s))))
                     ->text(QAccessible::Name),
                 u"010-1234-0000"_s);
    }

    // Focus and selection events name a cell by its place among the grid's accessible
    // children: that place holds the cell of the model's index, and the hidden Id has none.
    void eventsNameTheShownCell() {
        ShownGrid g(0);
        g.model.setRows(numberedRows(4));
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(g.grid);
        const QModelIndex number = g.model.index(2, columnOf(0, u"number"_s));
        // Turns a model index into the child position in the accessible grid, which skips the
        // header row and leaves out hidden columns. Going back through child() must lead to the
        // same row and text.
        const int place = accessibleChildOf(g.grid, number);
        QVERIFY(place >= 0);
        QCOMPARE(grid->child(place)->text(QAccessible::Name), u"010-1234-0002"_s);
        QCOMPARE(grid->child(place)->tableCellInterface()->rowIndex(), 2);
        const QModelIndex id = g.model.index(2, columnOf(0, u"id"_s));
        QVERIFY(g.grid->isColumnHidden(id.column()));
        // A hidden cell gives -1, so it can never be mistaken for the visible neighbour that
        // follows it.
        QCOMPARE(accessibleChildOf(g.grid, id), -1);
    }

    // The working record is pure red whatever else the row is; every other row shows the
    // list's selected-row colour when selected and its background otherwise.
    void workingRecordIsRedEvenWhenSelected_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("selected");
        QTest::newRow("call targets") << 0 << QColor(255, 255, 255) << QColor(65, 147, 205);
        QTest::newRow("reservations") << 3 << QColor(255, 255, 255) << QColor(0x41, 0x93, 0xCD);
        // The invalid QColor says that this list has no background of its own to expect; the test
        // replaces it with the palette's window colour once the grid exists.
        QTest::newRow("call history") << 1 << QColor() << QColor(128, 128, 128);
    }
    void workingRecordIsRedEvenWhenSelected() {
        QFETCH(int, list);
        QFETCH(QColor, background);
        QFETCH(QColor, selected);
        const QColor red(255, 0, 0);
        ShownGrid g(list);
        if (!background.isValid())
            background = g.grid->palette().color(QPalette::Window);
        g.model.setRows(numberedRows(4));
        // The mark is a row index counted from zero, so this is the third row. It is set before
        // the same row is selected, which puts both colours in competition for row 2.
        g.model.setMarkedRow(2);
        QCOMPARE(g.model.markedRow(), 2);

        g.grid->selectRow(2);
        QImage image = g.grid->viewport()->grab().toImage();
        QCOMPARE(g.rowBackground(image, 2), red);
        QCOMPARE(g.rowBackground(image, 1), background);
        // Across the whole row, not only the first cell.
        const QRect note = g.grid->visualRect(g.model.index(2, fillColumn(list)));
        QCOMPARE(image.pixelColor(note.left() + 2, note.top() + 2), red);
        // Grid lines are silver, here the right edge of the "#" column.
        const int edge = g.grid->columnViewportPosition(0) + g.grid->columnWidth(0) - 1;
        QCOMPARE(image.pixelColor(edge, g.grid->rowViewportPosition(0) + 3),
                 QColor(0xC0, 0xC0, 0xC0));

        // Selection moves to row 1 while the mark stays on row 2, so one image shows all three
        // cases: selected, marked and plain.
        g.grid->selectRow(1);
        image = g.grid->viewport()->grab().toImage();
        QCOMPARE(g.rowBackground(image, 1), selected);
        QCOMPARE(g.rowBackground(image, 2), red);
        QCOMPARE(g.rowBackground(image, 0), background);

        // Released: the row is drawn normally again.
        g.model.setMarkedRow(-1);
        // Each image is a snapshot, so it has to be grabbed again after every change. A marked row
        // of -1 means none, and the selection on row 1 must outlast the release.
        image = g.grid->viewport()->grab().toImage();
        QCOMPARE(g.rowBackground(image, 2), background);
        QCOMPARE(g.rowBackground(image, 1), selected);
    }

    void checkBoxTickIsDrawn() {
        ShownGrid g(0);
        g.model.setRows(numberedRows(2)); // row 0 open, row 1 done
        const int column = columnOf(0, u"done"_s);
        const QImage image = g.grid->viewport()->grab().toImage();
        // Both cuttings have the same size and the same white background, as neither row is
        // selected or marked, so any difference comes from the tick.
        const QImage open = image.copy(g.grid->visualRect(g.model.index(0, column)));
        const QImage done = image.copy(g.grid->visualRect(g.model.index(1, column)));
        QVERIFY(open != done);
        // Both show a box in the middle of the cell, not just background.
        const QColor white(255, 255, 255);
        // Walks along the middle line of the open cell and stops at the first pixel that is not
        // white, which belongs to the box's frame.
        bool boxDrawn = false;
        for (int x = 0; x < open.width() && !boxDrawn; ++x)
            boxDrawn = open.pixelColor(x, open.height() / 2) != white;
        QVERIFY(boxDrawn);
        // Two pixels from the left edge it must still be white, so the box is not pushed against
        // the side of the cell.
        QCOMPARE(open.pixelColor(2, open.height() / 2), white);
    }

    void informationCaptionsReplaceHeaders_data() {
        QTest::addColumn<int>("list");
        QTest::newRow("call targets") << 0;
        QTest::newRow("prospects") << 2;
        QTest::newRow("reservations") << 3;
    }
    void informationCaptionsReplaceHeaders() {
        QFETCH(int, list);
        WorkListModel model(gridLooks(list));
        // The spy is created before the captions change, so it counts one headerDataChanged for
        // each of the two calls below; without that signal the header would not repaint.
        QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
        const int infor1 = columnOf(list, u"infor1"_s);
        const int infor3 = columnOf(list, u"infor3"_s);
        QCOMPARE(model.headerData(infor1, Qt::Horizontal).toString(), u"정보1"_s);
        // One caption is set by field name, here in another case than the grid's, and the next by
        // column index, so both ways are covered.
        model.setFieldCaption(u"INFOR1"_s, u"고객명"_s);
        model.setCaption(infor3, u"주소"_s);
        QCOMPARE(model.headerData(infor1, Qt::Horizontal).toString(), u"고객명"_s);
        QCOMPARE(model.headerData(infor3, Qt::Horizontal).toString(), u"주소"_s);
        // The column between the two changed ones keeps its designed caption, so a change touches
        // only its own column.
        QCOMPARE(model.headerData(infor1 + 1, Qt::Horizontal).toString(), u"정보2"_s);
        QCOMPARE(changed.size(), 2);
        // A new reading keeps them.
        model.setRows(numberedRows(1));
        QCOMPARE(model.headerData(infor1, Qt::Horizontal).toString(), u"고객명"_s);
    }

    // Sorting names the field of the clicked column, so the section must count the
    // hidden "id" column too.
    void headerClicksReportTheSection_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("section");
        QTest::newRow("row number") << 0 << 0;
        QTest::newRow("number, after the hidden id") << 0 << 3;
        QTest::newRow("calls") << 0 << 8;
        QTest::newRow("call history time") << 1 << 2;
    }
    void headerClicksReportTheSection() {
        QFETCH(int, list);
        QFETCH(int, section);
        ShownGrid g(list);
        g.model.setRows(numberedRows(3));
        QSignalSpy clicked(g.grid, &WorkListGrid::headerClicked);
        QHeaderView* header = g.grid->horizontalHeader();
        // Aims at the middle of the section, in the header viewport's coordinates, well away from
        // the edges where a press could start a resize instead of a click.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.size(), 1);
        // The reported number is the section's index in the full column list. Counting only
        // visible columns would turn section 3 of list 0 into 2 and sort by the wrong field.
        QCOMPARE(clicked.at(0).at(0).toInt(), section);
    }

    void clicksAndDoubleClicksReportTheRow_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("row");
        QTest::newRow("call targets, first") << 0 << 0;
        QTest::newRow("call targets, third") << 0 << 2;
        QTest::newRow("callbacks") << 6 << 1;
    }
    void clicksAndDoubleClicksReportTheRow() {
        QFETCH(int, list);
        QFETCH(int, row);
        ShownGrid g(list);
        g.model.setRows(numberedRows(4));
        QList<int> selectedRows;
        // Starts at -2 because an invalid current index has row -1; the two cases "signal never
        // came" and "no current row yet" stay apart.
        int currentWhenSelected = -2;
        // Reads the current row while the signal is being delivered. It must already be the
        // clicked one, so that a receiver can rely on currentIndex() in its slot.
        connect(g.grid, &WorkListGrid::cellSelected, this, [&](int r) {
            selectedRows << r;
            currentWhenSelected = g.grid->currentIndex().row();
        });
        QSignalSpy doubled(g.grid, &WorkListGrid::cellDoubleClicked);

        const int column = columnOf(list, u"number"_s);
        QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.cellCentre(row, column));
        // Compares the whole list, so a single click must report its row exactly once.
        QCOMPARE(selectedRows, QList<int>{row});
        QCOMPARE(currentWhenSelected, row);
        // selectedRows() lists only rows selected across all columns, so this also shows that
        // clicking one cell selects its entire row.
        QCOMPARE(g.grid->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(g.grid->selectionModel()->selectedRows().at(0).row(), row);
        QCOMPARE(doubled.size(), 0);

        // Picks another row, so that the second part cannot pass on what the first click left
        // behind. The remainder keeps it within the four rows: row 2 leads to 3.
        const int other = (row + 1) % 4;
        // What the desktop delivers for a double click: a click, then the double click.
        const QPoint at = g.cellCentre(other, column);
        QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(g.grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(g.grid->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(doubled.size(), 1);
        // The signal's first argument is the row, and one double click must give one signal
        // despite the single click before it.
        QCOMPARE(doubled.at(0).at(0).toInt(), other);
        // A double click opens no editor.
        QVERIFY(g.grid->viewport()->findChildren<QWidget*>().isEmpty());
        QCOMPARE(g.model.value(other, u"number"_s),
                 u"010-1234-%1"_s.arg(other, 4, 10, QChar(u'0')));
    }

    void hundredThousandRows() {
        constexpr int n = 100000;
        ShownGrid g(0);
        // Index 99999 is the last row. Its position shows as "100000", its number has all five
        // digits because the padding to four is only a minimum, and being odd it is done.
        g.model.setRows(numberedRows(n));
        QCOMPARE(g.model.rowCount(), n);
        const int last = n - 1;
        QCOMPARE(g.model.data(g.model.index(last, 0)).toString(), u"100000"_s);
        QCOMPARE(g.model.data(g.model.index(last, columnOf(0, u"number"_s))).toString(),
                 u"010-1234-99999"_s);
        QCOMPARE(g.model.data(g.model.index(last, columnOf(0, u"done"_s)), Qt::CheckStateRole)
                     .value<Qt::CheckState>(),
                 Qt::Checked);
        // Uniform rows: the view places the last row by arithmetic.
        QCOMPARE(g.grid->verticalHeader()->length(), n * gridLooks(0).rowHeight);
        g.grid->scrollToBottom();
        // Two pixels above the lower edge, which after scrolling to the end must lie in the last
        // row.
        const int y = g.grid->viewport()->height() - 2;
        QCOMPARE(g.grid->rowAt(y), last);
        // Marks the row after scrolling, so the grab shows that the red also reaches a row far
        // down the list and not only the first screenful.
        g.model.setMarkedRow(last);
        const QImage image = g.grid->viewport()->grab().toImage();
        QCOMPARE(image.pixelColor(3, g.grid->rowViewportPosition(last) + 3), QColor(255, 0, 0));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file, and its generated code has to see
// that definition.
QTEST_MAIN(TestWorkListGrid)
#include "tst_worklistgrid.moc"
