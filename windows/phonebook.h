#pragma once

#include "data/database.h"
#include "data/phonebookstatements.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>

class QLabel;
class QPushButton;
class TfmViewPhone_Add;
class WorkListGrid;
class WorkListModel;

// The company's phone book: lists every entry, adds, changes and deletes entries through
// the entry dialog, and hands a double-clicked entry to the desk. Created once, shown
// modally by the desk; it reads the table each time it is shown and lets go of the rows
// when it closes.
class TfmViewPhone : public QDialog {
    Q_OBJECT
public:
    // db is the desk's company connection, used for every statement of this window.
    TfmViewPhone(Database& db, QWidget* mainWindow);
    ~TfmViewPhone() override;

    // The entry dialog shared with the desk; not owned.
    void setEntryDialog(TfmViewPhone_Add* dialog);

    static constexpr int kClientWidth = 857;
    static constexpr int kClientHeight = 691;

    // The list's columns, as the header shows them.
    enum Column { colRow = 0, colNumber, colName, colGrName, colAddress, colNote };

    QPushButton* bnAdd = nullptr;
    QPushButton* bnEdit = nullptr;
    QPushButton* bnDelete = nullptr;
    QPushButton* pnSaveToExcel = nullptr;
    WorkListGrid* G2 = nullptr;
    QLabel* lbCounter1 = nullptr;

    // The sort state: a column name of sortKeys() and "" or "desc".
    QString Key_Sort = QStringLiteral("Id");
    QString Id_Sort;

    WorkListModel* model() const { return m_model; }
    // The row the buttons act on; -1 when the list has none.
    int currentRow() const;

    // Reads the list again; the entry with keepId, when it is still there, becomes the
    // current row, otherwise the first. On failure the list stays as it was.
    void Query(qint64 keepId = -1);

Q_SIGNALS:
    // A double-clicked entry, every text as stored, for the desk's customer panel.
    void entryChosen(const QString& number, const QString& name, const QString& group,
                     const QString& address, const QString& note);

public Q_SLOTS:
    void S2DataChange();
    void G2SelectCell(int row);
    void G2HeaderClick(int column);
    void G2KeyUp(int key, Qt::KeyboardModifiers modifiers);
    void G2CellDblClick(int row);
    void bnAddClick();
    void bnEditClick();
    void bnDeleteClick();
    void pnSaveToExcelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void showCounter(int position);
    QString field(int row, const QString& name) const;
    qint64 idOf(int row) const;
    QStringList groups() const;
    TfmViewPhone_Add& entryDialog();
    // Runs a statement that changes the table; a failure shows its text.
    void change(const Statement& statement);

    Database& m_db;
    WorkListModel* m_model = nullptr;
    QPointer<TfmViewPhone_Add> m_entry;
    // Only when the desk has given none.
    TfmViewPhone_Add* m_ownEntry = nullptr;
    bool m_read = false;
};
