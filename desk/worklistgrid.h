#pragma once

#include "desk/gridlooks.h"

#include <QTableView>

// One work-list grid with the designed looks of its list: fixed row and header heights,
// silver grid lines, whole-row single selection, the designed column widths with one
// column taking the width left over, and the working record (the model's marked row)
// drawn pure red in place of the background and the selection.
class WorkListGrid : public QTableView {
    Q_OBJECT
public:
    explicit WorkListGrid(const GridLooks& looks, QWidget* parent = nullptr);

    // Applies the column widths, hidden columns and resize modes to the model's columns.
    void setModel(QAbstractItemModel* model) override;

    const GridLooks& looks() const { return m_looks; }

    // The width of every column, the hidden one at its designed width.
    QList<int> columnWidths() const;
    // Widths kept from an earlier run. A list of another length (the columns changed since)
    // is ignored; the fill column keeps taking what is left over.
    void setColumnWidths(const QList<int>& widths);

Q_SIGNALS:
    // A double click on a row, or Enter on the current row.
    void cellDoubleClicked(int row);
    // A mouse press on a row, after it became the current row.
    void cellSelected(int row);
    // The section counted from 0 among all columns, the hidden one included.
    void headerClicked(int column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Enter on the current row does what a double click on it does.
    void keyPressEvent(QKeyEvent* event) override;
    // The accessible table holds only the columns shown: focus and selection are told by
    // its positions, not by those of the model's columns that QTableView would send.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    void applyColumns();
    void fitFillColumn();
    bool m_fitting = false;

    GridLooks m_looks;
};
