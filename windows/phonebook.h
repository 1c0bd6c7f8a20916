#pragma once

#include "data/database.h"
#include "data/phonebookstatements.h"

#include <optional>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>

class DbWorker;
class QLabel;
class QPushButton;
class TfmViewPhone_Add;
class WorkListGrid;
class WorkListModel;

template <typename R> struct DbOutcome;

// The company's phone book: lists every entry, adds, changes and deletes entries through
// the entry dialog, and hands a double-clicked entry to the desk. Created once, shown
// modally by the desk; it reads the table each time it is shown and lets go of the rows
// when it closes.
//
// Every statement runs on the desk's database worker; the window goes on answering while
// it runs. The list fills when its rows arrive; a change reads the list again on the same
// job. While a change has not answered, adding, changing and deleting are refused (their
// buttons are off), so one press never writes twice; a reading asked for meanwhile waits
// for it, and only the latest one asked for is shown.
class TfmViewPhone : public QDialog {
    Q_OBJECT
public:
    // db is the desk's worker, on whose connection every statement of this window runs.
    TfmViewPhone(DbWorker& db, QWidget* mainWindow);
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

    // Reads the list again; when the rows arrive, the entry with keepId, when it is still
    // there, becomes the current row, otherwise the first. On failure the list stays as it
    // was.
    void Query(qint64 keepId = -1);
    // A statement of this window has not answered yet.
    bool isBusy() const { return m_running > 0; }
    // A change (insert, update, delete) has not answered yet.
    bool isChanging() const { return m_changing; }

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
    struct Answer;
    // Runs change, when given (an insert when inserted), then reads the list, in one job on
    // the worker: the new entry's Id is its connection's, and nothing else runs between.
    // A failure of either shows its text.
    void submit(const std::optional<Statement>& change, bool inserted, qint64 keepId);
    void answered(quint64 request, bool changed, const DbOutcome<Answer>& outcome);
    void fill(ResultSet rows, qint64 keepId);
    // Where a failure's box goes: this window, or the desk once it is closed.
    QWidget* boxParent();

    DbWorker& m_db;
    WorkListModel* m_model = nullptr;
    QPointer<TfmViewPhone_Add> m_entry;
    // Only when the desk has given none.
    TfmViewPhone_Add* m_ownEntry = nullptr;
    bool m_read = false;
    // Jobs of this window on the worker, and whether one of them changes the table.
    int m_running = 0;
    bool m_changing = false;
    // The latest list asked for; an answer to an older one is out of date. Closing counts
    // as asking for none.
    quint64 m_asked = 0;
    // A reading asked for while a job ran, with the entry to keep.
    std::optional<qint64> m_queuedRead;
};
