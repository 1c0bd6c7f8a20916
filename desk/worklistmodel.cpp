/*
 * Feeds one list's result set to a table view. The constructor turns the column looks into
 * ready-made variants and captions. A change of the whole result then binds the columns to result
 * positions by field name, and data() reads cells through those positions. Rows added, dropped or
 * replaced one by one keep that binding and send just the matching Qt signals. The working-record
 * mark is a bare row number held beside the rows, so dropRow() has to shift it by hand.
 */
#include "desk/worklistmodel.h"

#include "app/helpers.h"

#include <QBrush>
#include <QDate>

using namespace Qt::StringLiterals;

namespace {

// The designed cell font; the desktop falls back to a Korean face when it is missing.
const QString kCellFamily = u"맑은 고딕"_s;

// "hh:mm:ss" (the server's text form of TIME, possibly with fractions or more than 24
// hours) shown to the minute.
QString toMinutes(const QString& time) {
    // "09:05:30" has its colons at 2 and 5, so the first five characters, "09:05", remain;
    // "123:04:05" becomes "123:04". Text with fewer than two colons comes back unchanged.
    const qsizetype first = time.indexOf(u':');
    if (first < 0)
        return time;
    const qsizetype second = time.indexOf(u':', first + 1);
    return second < 0 ? time : time.left(second);
}

} // namespace

WorkListModel::WorkListModel(const GridLooks& looks, QObject* parent)
    : QAbstractTableModel(parent)
    , m_looks(looks) {
    QFont font9(kCellFamily, 9);
    QFont font10(kCellFamily, 10);
    m_columns.reserve(m_looks.columns.size());
    for (const ColumnLooks& s : std::as_const(m_looks.columns)) {
        Column c;
        c.kind = s.kind;
        c.alignment = int(s.alignment);
        // Two sizes exist here: looks of 10 points or more get the 10-point font, smaller ones the
        // 9-point font.
        c.font = s.pointSize >= 10 ? font10 : font9;
        if (s.color.isValid())
            c.foreground = QBrush(s.color);
        m_columns.append(c);
        m_captions.append(s.caption);
    }
}

// Has to run whenever m_rows is exchanged as a whole: a position found in the old result may name
// another column in the new one.
void WorkListModel::resolveSources() {
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        const QString& field = m_looks.columns.at(i).field;
        m_columns[i].source = field.isEmpty() ? -1 : m_rows.columnIndex(field);
    }
}

void WorkListModel::setRows(ResultSet rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // Done before endResetModel(), because views may ask for cells as soon as the reset ends.
    resolveSources();
    endResetModel();
}

void WorkListModel::appendRows(ResultSet rows) {
    // An empty batch is dropped once the columns are known. While they are not, it goes on to
    // setRows(), so a list without rows still learns its columns and sends modelReset.
    if (rows.rowCount() == 0 && m_rows.columnCount() > 0)
        return;
    if (m_rows.rowCount() == 0) {
        // The first rows also name the columns the grid's fields come from.
        setRows(std::move(rows));
        return;
    }
    const int first = m_rows.rowCount();
    // Qt wants the last row inclusive: with 100 rows held and 50 coming, the range is 100 to 149.
    // It is worked out before the batch is moved from.
    beginInsertRows(QModelIndex(), first, first + rows.rowCount() - 1);
    m_rows.append(std::move(rows));
    endInsertRows();
}

void WorkListModel::replaceRow(int row, const ResultSet& fresh) {
    if (row < 0 || row >= m_rows.rowCount() || fresh.rowCount() == 0)
        return;
    m_rows.replaceRow(row, &fresh);
    emitRowChanged(row);
}

void WorkListModel::dropRow(int row) {
    if (row < 0 || row >= m_rows.rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // A null replacement takes the row out of the result.
    m_rows.replaceRow(row, nullptr);
    // With the mark on row 5, dropping row 5 clears it, dropping row 3 moves it to 4, and dropping
    // row 7 leaves it. This happens before endRemoveRows(), so slots of that signal read the new
    // mark.
    if (m_markedRow == row)
        m_markedRow = -1;
    else if (m_markedRow > row)
        --m_markedRow;
    endRemoveRows();
    // The row numbers below it count one less.
    if (row < m_rows.rowCount())
        Q_EMIT dataChanged(index(row, 0), index(m_rows.rowCount() - 1, columnCount() - 1));
}

void WorkListModel::clear() {
    setRows(ResultSet());
}

QString WorkListModel::value(int row, const QString& field) const {
    if (row < 0 || row >= m_rows.rowCount())
        return QString();
    return m_rows.text(row, field);
}

void WorkListModel::setCaption(int column, const QString& caption) {
    if (column < 0 || column >= m_captions.size() || m_captions.at(column) == caption)
        return;
    m_captions[column] = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void WorkListModel::setFieldCaption(const QString& field, const QString& caption) {
    for (qsizetype i = 0; i < m_looks.columns.size(); ++i) {
        if (m_looks.columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            setCaption(int(i), caption);
    }
}

QString WorkListModel::caption(int column) const {
    return column >= 0 && column < m_captions.size() ? m_captions.at(column) : QString();
}

void WorkListModel::emitRowChanged(int row) {
    // The mark may be -1 or lie beyond the rows now held, since setRows() keeps it; such a row has
    // no cells to repaint.
    if (row >= 0 && row < rowCount() && columnCount() > 0)
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void WorkListModel::setMarkedRow(int row) {
    if (row < 0)
        row = -1;
    if (row == m_markedRow)
        return;
    const int before = m_markedRow;
    m_markedRow = row;
    // The new mark is already stored, so when views ask again the old row answers false and the
    // new one true.
    emitRowChanged(before);
    emitRowChanged(row);
}

int WorkListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows.rowCount();
}

int WorkListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString WorkListModel::display(const Column& c, int row) const {
    // Comes before the source test because the number is made from the position, not from a field:
    // row 0 shows "1".
    if (c.kind == ColumnKind::RowNumber)
        return QString::number(row + 1);
    if (c.source < 0 || c.kind == ColumnKind::Check)
        return QString();
    const QString text = m_rows.text(row, c.source);
    switch (c.kind) {
    case ColumnKind::Date: {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        // A value that is no calendar date ("0000-00-00") is shown as stored.
        return date.isValid() ? shortDateText(date) : text;
    }
    case ColumnKind::Time:
        return toMinutes(text);
    default:
        return text;
    }
}

QVariant WorkListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.rowCount() || index.column() >= m_columns.size())
        return QVariant();
    const Column& c = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return display(c, index.row());
    case Qt::CheckStateRole:
        if (c.kind != ColumnKind::Check)
            return QVariant();
        // Only a stored 1 counts as ticked; other numbers and a column missing from the result
        // show an empty box.
        return c.source >= 0 && m_rows.integer(index.row(), c.source) == 1 ? Qt::Checked
                                                                           : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return c.alignment;
    case Qt::FontRole:
        return c.font;
    case Qt::ForegroundRole:
        return c.foreground;
    case MarkedRole:
        return index.row() == m_markedRow;
    case KindRole:
        return int(c.kind);
    default:
        return QVariant();
    }
}

QVariant WorkListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_captions.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return m_captions.at(section);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return QVariant();
    }
}

Qt::ItemFlags WorkListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Nothing is edited in place, not even the check boxes: the list buttons set the flags.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
