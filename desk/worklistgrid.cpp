#include "desk/worklistgrid.h"

#include "desk/gridaccessible.h"
#include "desk/worklistmodel.h"

#include <QAccessible>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace {

const QColor kGridLine(0xC0, 0xC0, 0xC0);
const QColor kWorkingRecord(255, 0, 0);
const QColor kSelectedText(255, 255, 255);

// QTableView takes its grid colour from the style alone; this answers silver and leaves
// everything else to the desktop's style.
class GridLineStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Table_GridLineColor)
            return int(kGridLine.rgba());
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One for all grids, living as long as the application.
QStyle* gridLineStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new GridLineStyle;
        style->setParent(qApp);
    }
    return style;
}

// Paints the row backgrounds itself, so the selected-row colour does not depend on the
// window having focus, the working record's red replaces both background and
// selection, and check boxes sit in the middle of their cells.
class WorkListDelegate : public QStyledItemDelegate {
public:
    WorkListDelegate(QColor selected, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_selected(selected) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const bool selected = opt.state.testFlag(QStyle::State_Selected);
        const bool marked = index.data(WorkListModel::MarkedRole).toBool();
        if (marked)
            painter->fillRect(opt.rect, kWorkingRecord);
        else if (selected)
            painter->fillRect(opt.rect, m_selected);
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        opt.backgroundBrush = Qt::NoBrush;
        if (selected)
            opt.palette.setColor(QPalette::Text, kSelectedText);

        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (!opt.features.testFlag(QStyleOptionViewItem::HasCheckIndicator)) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            return;
        }
        const QRect placed =
            style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        QStyleOptionViewItem box(opt);
        // The tick keeps the view's own colours: the selected row's white text would
        // vanish inside the white box.
        box.palette = option.palette;
        box.rect = QRect(QPoint(), placed.size());
        box.rect.moveCenter(opt.rect.center());
        box.state = (opt.state & ~(QStyle::State_On | QStyle::State_Off)) |
                    (opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
    }

private:
    QColor m_selected;
};

} // namespace

WorkListGrid::WorkListGrid(const GridLooks& looks, QWidget* parent)
    : QTableView(parent)
    , m_looks(looks) {
    installGridAccessibility();
    setStyle(gridLineStyle());
    QPalette p = palette();
    p.setColor(QPalette::Base,
               m_looks.background.isValid() ? m_looks.background : p.color(QPalette::Window));
    setPalette(p);

    setItemDelegate(new WorkListDelegate(m_looks.selected, this));
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSortingEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the grid for the next control; the arrows move between rows.
    setTabKeyNavigation(false);

    // The "#" column numbers the rows; uniform heights let the view place any of
    // 100,000 rows without measuring them.
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(qMin(rows->minimumSectionSize(), m_looks.rowHeight));
    rows->setDefaultSectionSize(m_looks.rowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* header = horizontalHeader();
    header->setFont(QFont(u"Tahoma"_s, 8));
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setFixedHeight(m_looks.headerHeight);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);

    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT cellDoubleClicked(index.row()); });
    connect(this, &QAbstractItemView::pressed, this,
            [this](const QModelIndex& index) { Q_EMIT cellSelected(index.row()); });
    connect(header, &QHeaderView::sectionClicked, this, &WorkListGrid::headerClicked);
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting)
            fitFillColumn();
    });
}

void WorkListGrid::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    if (model)
        applyColumns();
}

void WorkListGrid::applyColumns() {
    QHeaderView* header = horizontalHeader();
    const int n = qMin(header->count(), int(m_looks.columns.size()));
    for (int i = 0; i < n; ++i) {
        const ColumnLooks& c = m_looks.columns.at(i);
        header->resizeSection(i, c.width);
        header->setSectionResizeMode(i, QHeaderView::Interactive);
        setColumnHidden(i, c.hidden);
    }
    fitFillColumn();
}

QList<int> WorkListGrid::columnWidths() const {
    const QHeaderView* header = horizontalHeader();
    const int n = qMin(header->count(), int(m_looks.columns.size()));
    QList<int> widths;
    for (int i = 0; i < n; ++i)
        widths.append(header->isSectionHidden(i) ? m_looks.columns.at(i).width
                                                 : header->sectionSize(i));
    return widths;
}

void WorkListGrid::setColumnWidths(const QList<int>& widths) {
    QHeaderView* header = horizontalHeader();
    const int n = qMin(header->count(), int(m_looks.columns.size()));
    if (widths.size() != n)
        return;
    // A width no drag could give (a hand-edited file) must not leave a column out of reach.
    constexpr int kWidest = 2000;
    const int narrowest = qMax(header->minimumSectionSize(), 8);
    m_fitting = true;
    for (int i = 0; i < n; ++i) {
        if (header->isSectionHidden(i) || m_looks.columns.at(i).fills)
            continue;
        header->resizeSection(i, qBound(narrowest, widths.at(i), kWidest));
    }
    m_fitting = false;
    fitFillColumn();
}

void WorkListGrid::fitFillColumn() {
    // The fill column takes the width the others leave, but never less than its designed
    // width: a narrow window scrolls rather than squeezing the notes to nothing.
    QHeaderView* header = horizontalHeader();
    const int n = qMin(header->count(), int(m_looks.columns.size()));
    int fill = -1;
    int others = 0;
    for (int i = 0; i < n; ++i) {
        if (header->isSectionHidden(i))
            continue;
        if (m_looks.columns.at(i).fills)
            fill = i;
        else
            others += header->sectionSize(i);
    }
    if (fill < 0)
        return;
    const int width = qMax(m_looks.columns.at(fill).width, viewport()->width() - others);
    if (header->sectionSize(fill) != width) {
        m_fitting = true;
        header->resizeSection(fill, width);
        m_fitting = false;
    }
}

void WorkListGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitFillColumn();
}

void WorkListGrid::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QModelIndex current = currentIndex();
    if (enter && event->modifiers() == Qt::NoModifier && current.isValid()) {
        event->accept();
        Q_EMIT cellSelected(current.row());
        Q_EMIT cellDoubleClicked(current.row());
        return;
    }
    QTableView::keyPressEvent(event);
}

namespace {

// The row's first shown cell stands for a row: the grid selects whole rows.
QModelIndex shownCellOfRow(const QTableView* view, const QModelIndex& index) {
    if (!index.isValid())
        return {};
    const QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!view->isColumnHidden(logical))
            return index.siblingAtColumn(logical);
    }
    return {};
}

void tellAccessibility(QTableView* view, QAccessible::Event type, const QModelIndex& index) {
    const int child = accessibleChildOf(view, index);
    if (child < 0)
        return;
    QAccessibleEvent event(view, type);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void WorkListGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (QAccessible::isActive())
        tellAccessibility(this, QAccessible::Focus,
                          isColumnHidden(current.column()) ? shownCellOfRow(this, current)
                                                           : current);
    // QTableView's own would tell the model's positions; it does nothing else.
    QAbstractItemView::currentChanged(current, previous);
}

void WorkListGrid::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
    if (QAccessible::isActive()) {
        tellAccessibility(this, QAccessible::SelectionAdd,
                          shownCellOfRow(this, selected.indexes().value(0)));
        tellAccessibility(this, QAccessible::SelectionRemove,
                          shownCellOfRow(this, deselected.indexes().value(0)));
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}
