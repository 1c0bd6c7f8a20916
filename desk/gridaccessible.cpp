/*
 * Gives the work-list grid its own accessible table. Qt asks gridFactory for the grid's interface
 * and gets a GridTable, which makes a GridCell for a row and logical column on demand, registers
 * it with QAccessible and remembers its id in m_cells. A cell stores just its position and reads
 * text, geometry and state from the view when asked, so it must be dropped once that position
 * stands for something else. Child numbers run row by row over the shown columns, starting with
 * the header row; child(), indexOfChild() and accessibleChildOf() share this numbering and have to
 * change together.
 */
#include "desk/gridaccessible.h"

#include "desk/worklistgrid.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>

#include <utility>

namespace {

// The logical columns the grid shows, in the order the agent sees them.
QList<int> shownColumns(const QTableView* view) {
    QList<int> shown;
    const QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        // The list's positions are visual, its values logical, because hiding and model access
        // both go by the logical column. With columns 0 to 3, column 1 hidden and column 3 dragged
        // to the front, the result is 3, 0, 2.
        const int logical = header->logicalIndex(visual);
        if (!view->isColumnHidden(logical))
            shown.append(logical);
    }
    return shown;
}

// Without a model there are no rows, so the range checks built on this fail before anything reads
// the model.
int rowsOf(const QTableView* view) {
    return view->model() ? view->model()->rowCount() : 0;
}

class GridTable;

// A cell of the grid, or the header of a column when its row is -1. It follows its
// column, not its position: the table drops every cell when the model changes.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // The column is the logical one, so moving a section in the header leaves the cell with its
    // column.
    GridCell(QTableView* view, int row, int column)
        : m_view(view)
        , m_row(row)
        , m_column(column) {}

    // The cast has to go through the interface type: the second base lies at another address than
    // the object itself, and the caller gets a bare void pointer.
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }
    // The QPointer turns null when the view is destroyed, which makes its remaining cells invalid
    // instead of dangling. A header cell's row of -1 passes the row test even when the list is
    // empty.
    bool isValid() const override {
        return m_view && m_view->model() && m_column < m_view->model()->columnCount() &&
               m_row < rowsOf(m_view);
    }
    // A cell has no QObject behind it; Qt knows it by the id it was registered under.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Qt keeps one interface per object, so this yields the same GridTable each time. The pointer
    // comparison in indexOfChild() relies on that.
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid())
            return {};
        const QAbstractItemModel* m = m_view->model();
        if (m_row < 0)
            return m->headerData(m_column, Qt::Horizontal).toString();
        return m->index(m_row, m_column).data().toString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        // A header cell is measured from the header's sections, since no model index exists for
        // row -1. The section position already takes horizontal scrolling into account.
        if (m_row < 0) {
            const QHeaderView* h = m_view->horizontalHeader();
            const QRect r(h->sectionViewportPosition(m_column), 0, h->sectionSize(m_column),
                          h->height());
            return QRect(h->viewport()->mapToGlobal(r.topLeft()), r.size());
        }
        // visualRect() answers in viewport coordinates, hence the mapping through the viewport and
        // not through the view, whose origin includes the headers and frame.
        const QRect r = m_view->visualRect(m_view->model()->index(m_row, m_column));
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        // Everything below reads the view and its model, so an invalid cell has to leave here.
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QRect area(m_view->viewport()->mapToGlobal(QPoint()), m_view->viewport()->size());
        s.invisible = !m_view->isVisible();
        s.offscreen = s.invisible || !area.intersects(rect());
        // Selection, focus and check state belong to model indexes, which a header cell does not
        // have.
        if (m_row < 0)
            return s;
        const QModelIndex index = m_view->model()->index(m_row, m_column);
        const QItemSelectionModel* sel = m_view->selectionModel();
        s.selectable = s.focusable = index.flags().testFlag(Qt::ItemIsSelectable);
        s.selected = sel && sel->isSelected(index);
        s.focused = sel && sel->currentIndex().row() == m_row && m_view->hasFocus() &&
                    sel->currentIndex().column() == m_column;
        // Columns without a check box return an invalid variant here and stay uncheckable, while
        // an unchecked box returns a valid 0.
        const QVariant check = index.data(Qt::CheckStateRole);
        if (check.isValid()) {
            s.checkable = true;
            s.checked = check.toInt() == Qt::Checked;
        }
        return s;
    }

    bool isSelected() const override { return state().selected; }
    // Defined after GridTable, because it calls into that class.
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // The position among the shown columns, not the logical number, to match what cellAt() and
    // columnDescription() take; -1 once the column is hidden.
    int columnIndex() const override {
        return m_view ? int(shownColumns(m_view).indexOf(m_column)) : -1;
    }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    int row() const { return m_row; }
    int column() const { return m_column; }

private:
    QPointer<QTableView> m_view;
    int m_row;
    int m_column;
};

// The grid as a table of the columns it shows, a header row above the rows. Cells are
// made when asked for and kept until the model changes or the grid goes.
class GridTable : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridTable(QTableView* view)
        : QAccessibleWidget(view, QAccessible::Table) {}
    ~GridTable() override { dropCells(); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The header row adds one: 3 rows of 4 shown columns make 16 children. An empty list still has
    // its header cells, but with no shown column there are no children at all.
    int childCount() const override {
        const qsizetype columns = shownColumns(view()).size();
        return columns == 0 ? 0 : int((rowsOf(view()) + 1) * columns);
    }
    // Undoes the row-by-row numbering. With 4 shown columns, child 9 is row 9 / 4 - 1 = 1 at
    // position 9 % 4 = 1, and children 0 to 3 are the headers, row -1. The empty check also keeps
    // the division from dividing by zero.
    QAccessibleInterface* child(int index) const override {
        const QList<int> columns = shownColumns(view());
        if (index < 0 || columns.isEmpty() || index >= childCount())
            return nullptr;
        return cell(int(index / columns.size()) - 1, columns.at(index % columns.size()));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || child->parent() != this)
            return -1;
        // The table's children are all GridCells; one that is no table cell is not among them.
        if (!const_cast<QAccessibleInterface*>(child)->tableCellInterface())
            return -1;
        // The inverse of child(): row 1 at position 1 of 4 columns gives (1 + 1) * 4 + 1 = 9. A
        // cell whose column has been hidden since it was made gives -1.
        const auto* c = static_cast<const GridCell*>(child);
        const QList<int> columns = shownColumns(view());
        const qsizetype at = columns.indexOf(c->column());
        return at < 0 ? -1 : int((c->row() + 1) * columns.size() + at);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        const QHeaderView* h = view()->horizontalHeader();
        // The header is tried first because indexAt() knows just the cells of the viewport. Both
        // branches map the screen position into the viewport they ask, and a point past the last
        // section or row yields null.
        if (h->isVisible() && QRect(h->mapToGlobal(QPoint()), h->size()).contains(global)) {
            const int column = h->logicalIndexAt(h->viewport()->mapFromGlobal(global));
            return column >= 0 ? cell(-1, column) : nullptr;
        }
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(global));
        return index.isValid() ? cell(index.row(), index.column()) : nullptr;
    }
    // The current index can stand in a hidden column, which has no accessible cell, so null is
    // returned then.
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        if (!current.isValid() || view()->isColumnHidden(current.column()))
            return nullptr;
        return cell(current.row(), current.column());
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Rows count from 0 without the header here, unlike in child(), and the column is a position
    // among the shown ones that is translated to the logical column before the lookup.
    QAccessibleInterface* cellAt(int row, int column) const override {
        const QList<int> columns = shownColumns(view());
        if (row < 0 || row >= rowsOf(view()) || column < 0 || column >= columns.size())
            return nullptr;
        return cell(row, columns.at(column));
    }
    QString columnDescription(int column) const override {
        const QList<int> columns = shownColumns(view());
        if (column < 0 || column >= columns.size() || !view()->model())
            return {};
        return view()->model()->headerData(columns.at(column), Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return int(shownColumns(view()).size()); }
    int rowCount() const override { return rowsOf(view()); }

    // The selection model lists a row here when all of its columns are selected. The other row and
    // cell selection queries of this class build on this list.
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (const QItemSelectionModel* sel = view()->selectionModel())
            for (const QModelIndex& i : sel->selectedRows())
                rows.append(i.row());
        return rows;
    }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    // The grid selects whole rows, one at a time: no column is ever selected.
    QList<int> selectedColumns() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    bool isColumnSelected(int) const override { return false; }
    // One cell for each shown column of each selected row, so the values of hidden columns stay
    // out; cells not made yet are created on the way.
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        const QList<int> columns = shownColumns(view());
        for (int row : selectedRows())
            for (int column : columns)
                cells.append(cell(row, column));
        return cells;
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    bool selectRow(int row) override {
        if (row < 0 || row >= rowsOf(view()))
            return false;
        view()->selectRow(row);
        return true;
    }
    bool unselectRow(int row) override {
        QItemSelectionModel* sel = view()->selectionModel();
        if (!sel || !isRowSelected(row))
            return false;
        // The Rows flag widens the deselection from column 0 to the whole row, so column 0 merely
        // names the row, hidden or not. isRowSelected() has already ruled out a row outside the
        // model.
        sel->select(view()->model()->index(row, 0),
                    QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // A cell reads its text when asked: changed data leaves it as it is, and rows added
    // after it (the rows of a list still arriving) do not move it. Cells at or below rows
    // that came or went in between stand for other rows now, and go.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        switch (event->modelChangeType()) {
        case QAccessibleTableModelChangeEvent::DataChanged:
            return;
        case QAccessibleTableModelChangeEvent::RowsInserted:
        case QAccessibleTableModelChangeEvent::RowsRemoved:
            // Rows inserted at 5 drop the cells of row 5 and below, while rows 0 to 4 and the
            // headers stay.
            dropCells(event->firstRow());
            return;
        default:
            // After a reset or a change of columns a logical column may mean another field, so the
            // headers go as well.
            dropCells();
            return;
        }
    }

    // The row fills the upper 32 bits of the key and the column the lower, so row 2, column 5 is
    // 0x0000000200000005. Going through quint32 turns the header row -1 into 0xFFFFFFFF. The
    // position is not checked here; callers pass one that exists. The cast back holds because the
    // ids in m_cells are those of GridCells.
    GridCell* cell(int row, int column) const {
        const quint64 key = (quint64(quint32(row)) << 32) | quint32(column);
        auto it = m_cells.constFind(key);
        if (it == m_cells.cend())
            it = m_cells.insert(
                key, QAccessible::registerAccessibleInterface(new GridCell(view(), row, column)));
        return static_cast<GridCell*>(QAccessible::accessibleInterface(*it));
    }

private:
    QTableView* view() const { return static_cast<QTableView*>(object()); }
    // Every cell from the row on; the column headers stay unless all go.
    void dropCells(int fromRow = -1) {
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            // Reads the row back through qint32, so that 0xFFFFFFFF becomes -1 again.
            const int row = int(qint32(quint32(it.key() >> 32)));
            // With the default of -1 neither condition can hold and every cell goes, headers
            // included. With 0 all rows go and the headers stay.
            if (row < fromRow || (row < 0 && fromRow >= 0)) {
                ++it;
                continue;
            }
            // Qt owns the registered cell and deletes it by its id, so this has to come before the
            // id is erased.
            QAccessible::deleteAccessibleInterface(*it);
            it = m_cells.erase(it);
        }
    }
    // Mutable because the const queries of the accessibility interfaces create cells as they are
    // asked.
    mutable QHash<quint64, QAccessible::Id> m_cells;
};

// The cast to GridTable holds because cells are made by GridTable::cell() for that table's own
// view.
QList<QAccessibleInterface*> GridCell::columnHeaderCells() const {
    if (m_row < 0 || !m_view)
        return {};
    auto* table = static_cast<GridTable*>(QAccessible::queryAccessibleInterface(m_view.data()));
    return {table->cell(-1, m_column)};
}

// Qt passes the class name it is looking for along with the object. Null leaves other classes to
// the remaining factories and to Qt's own interfaces.
QAccessibleInterface* gridFactory(const QString& key, QObject* object) {
    if (key == QString::fromLatin1(WorkListGrid::staticMetaObject.className()))
        if (auto* grid = qobject_cast<WorkListGrid*>(object))
            return new GridTable(grid);
    return nullptr;
}

} // namespace

void installGridAccessibility() {
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    QAccessible::installFactory(gridFactory);
}

// Repeats the numbering of GridTable::indexOfChild() without creating a cell. With 4 shown
// columns, the second one in row 0 is child (0 + 1) * 4 + 1 = 5, as the headers take 0 to 3.
int accessibleChildOf(const QTableView* view, const QModelIndex& index) {
    if (!index.isValid())
        return -1;
    const QList<int> columns = shownColumns(view);
    const qsizetype at = columns.indexOf(index.column());
    return at < 0 ? -1 : int((index.row() + 1) * columns.size() + at);
}
