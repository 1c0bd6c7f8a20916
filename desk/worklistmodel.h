#pragma once

#include "data/database.h"
#include "desk/gridlooks.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QVariant>
#include <QVector>

// The rows of one work list as its grid shows them. The rows stay as the database
// returned them (code page bytes); a cell is decoded only when the grid asks for it,
// and everything else a cell needs (font, colour, alignment, the column it comes from)
// is worked out once per reading, so a list of 100,000 rows paints as fast as ten.
class WorkListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // True for every cell of the working record's row.
    static constexpr int MarkedRole = Qt::UserRole + 1;
    // The column's ColumnKind, as an int.
    static constexpr int KindRole = Qt::UserRole + 2;

    explicit WorkListModel(const GridLooks& looks, QObject* parent = nullptr);

    const GridLooks& looks() const { return m_looks; }

    // Replaces the rows; the model is reset. The working-record mark stays on its row
    // position, as the grid's mark follows positions, not records.
    void setRows(ResultSet rows);
    // Adds rows after those the model holds, taking over their storage: rows still
    // arriving appear as they come, and none is copied.
    void appendRows(ResultSet rows);
    const ResultSet& rows() const { return m_rows; }
    // Row row as it reads now: row 0 of fresh, a result with the same columns. The other
    // rows, and where every row stands, stay.
    void replaceRow(int row, const ResultSet& fresh);
    // Takes row row out; the rows after it move up, the working-record mark with them.
    void dropRow(int row);
    // No rows, as after a reading that failed.
    void clear();

    // A cell by the statement's column name, matched without regard to case; NULL and
    // unknown columns read as empty text.
    QString value(int row, const QString& field) const;

    // Header captions: the information-field captions replace the designed ones.
    void setCaption(int column, const QString& caption);
    // Sets the caption of every column bound to field (matched without regard to case).
    void setFieldCaption(const QString& field, const QString& caption);
    QString caption(int column) const;

    // The working record, drawn red; -1 for none.
    void setMarkedRow(int row);
    int markedRow() const { return m_markedRow; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // What data() needs of a column, ready to hand out.
    struct Column {
        ColumnKind kind;
        int source = -1; // index in m_rows, -1 when the statement lacks the field
        QVariant alignment;
        QVariant font;
        QVariant foreground; // invalid: the view's text colour
    };
    void resolveSources();
    QString display(const Column& c, int row) const;
    void emitRowChanged(int row);

    GridLooks m_looks;
    QVector<Column> m_columns;
    QStringList m_captions;
    ResultSet m_rows;
    int m_markedRow = -1;
};
