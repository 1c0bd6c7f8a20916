#pragma once

#include "data/database.h"
#include "data/dbworker.h"
#include "data/worklists.h"
#include "work/selection.h"

#include <QWidget>

#include <array>
#include <optional>

class DbWorker;
class TfmEditUserData;
class QComboBox;
class QDateEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class WorkListGrid;
class WorkListModel;

// The seven work lists as tabs (PageControl), indexed by WorkList. Each tab has a toolbar
// of view filters and record buttons over its grid (G1_UserData ... G1_Callback); the tabs
// read each list from the company database with the filters shown and read it again when
// asked. Which row is the working record is the desk's to say: it hears of every change
// of a list's rows or current row and sets the record buttons.
class WorkListTabs : public QWidget {
    Q_OBJECT
public:
    explicit WorkListTabs(QWidget* parent = nullptr);

    WorkListModel* model(WorkList list) const { return m_models[size_t(list)]; }
    WorkListGrid* grid(WorkList list) const { return m_grids[size_t(list)]; }
    // The list's current row (its grid's cursor), -1 when it has none.
    int currentRow(WorkList list) const;
    WorkList currentList() const;
    void setCurrentList(WorkList list);
    WorkListFilters currentFilters() const;

    // Periods from yesterday to today, the default sorts, the first tab.
    void resetFilters(const QDate& today);
    // The order of a list its headers sort (0 and 1; the default for the others). Setting
    // takes only a column and direction a header click could give, else the default, and
    // moves the header's arrow; the list is read in that order from its next reading.
    SortState sortState(WorkList list) const;
    void setSortState(WorkList list, const SortState& sort);

    // "전체" and the result names, for the result filters of lists 0 and 1.
    void setResultFilterItems(const QStringList& items);
    // The caption of infor1 to infor3 in the headers of the lists of call targets.
    void setFieldCaption(const QString& field, const QString& caption);

    // Without a callback table list 6 is never read.
    void setCallbackEnabled(bool enabled) {
        m_callbackEnabled = enabled;
        m_callbackUnknown = false;
    }
    bool callbackEnabled() const { return m_callbackEnabled; }
    // The database was out of reach when the table would have been looked for: it is
    // looked for before list 6 is first read, once the database answers.
    void setCallbackUnknown() { m_callbackUnknown = true; }

    // The lists are read, and the rows' actions stored, through the desk's database worker,
    // so that the window answers while a list of any length arrives; until it is given
    // nothing is read.
    void setWorker(DbWorker* worker);
    // The dialog of "자료수정", created beside the desk.
    void setEditDialog(TfmEditUserData* dialog) { m_fmEditUserData = dialog; }
    // Between asking for a list and its last row: its rows are not yet the fresh ones.
    bool isReading(WorkList list) const;
    bool isReadingAny() const;
    // A list is read, or a statement of the desk waits for its answer.
    bool isBusy() const;

    // Reads a list from its filters; a failure shows the statement and empties the list.
    void query(WorkList list);
    // Every list, in tab order.
    void queryAll();
    // Runs a list's last statement again with the values it had.
    void ReRead(WorkList list);
    // A re-read asked for by a server notice: done once the events waiting now have been
    // handled, and one asked for while it waits joins it, so that a burst of notices costs
    // one reading instead of one per notice.
    void requestReRead(WorkList list);
    // After a result stored on the call target id of list 0: its row alone is read and put
    // in its place, or taken out when the list no longer shows it. The list is read whole
    // instead whenever the row alone could leave it other than a whole reading would: its
    // order may change, the row is not there, or the list is being read.
    void reReadTargetRow(int id);
    // The keyboard's F4 (as Enter on a grid) and F5: the current list's current row taken
    // as a double click takes it, the current list read again.
    void takeCurrentRow();
    void reReadCurrentList();

    // The record buttons of a list after the desk applied the list-button rules.
    void applyListButtons(WorkList list, const ListButtons& b);
    // "자료삭제" and "완료처리" of list 0, off while the current row is the working record.
    void setUserDataRowActions(bool enabled);

Q_SIGNALS:
    // A list's rows or current row changed; its caption already shows the count.
    void listChanged(WorkList list);
    // A list was read again: its rows may have moved. A reading that failed says nothing
    // of the rows, so it is not announced.
    void listRead(WorkList list);
    // A reading of the list began or ended (its last row came, or it failed).
    void readingChanged(WorkList list, bool reading);
    void rowDoubleClicked(WorkList list, int row);
    void userDataCellSelected(int row);
    // A callback's number and note, to be copied into the phone book.
    void addPhoneRequested(const QString& number, const QString& note);
    // The recording of a call-history row (its "date" and "recfile").
    void playRecordingRequested(const QString& date, const QString& recfile);

private:
    QWidget* toolbar(int list, QWidget* tab);
    void readList(WorkList list, const Statement& statement);
    void showCaption(WorkList list);
    void onRowsArrived(int list, const ResultSet& rows, int total);
    void onReadEnded(int list, bool read);
    void listDataChange(WorkList list);
    void G1_UserDataHeaderClick(int ACol);
    void G1_CalledHeaderClick(int ACol);
    // The arrow on the header of the column a sorted list is ordered by.
    void showSort(WorkList list);

    // False, with a word to the agent, while the list is being read.
    bool settled(WorkList list);
    // Looks for the optional callback table, then reads list 6 when it exists.
    void lookForCallbackTable();
    // A failed statement's box, never over another one.
    void tellFailure(const DbError& error);
    // After a row action's statement: the list read again, or the failure told.
    void afterAction(WorkList list, const DbOutcome<quint64>& outcome);

    // The record actions on the list's current row, which need not be the working record.
    void bnDoneClick(WorkList list);
    void bnDelete_UserDataClick();
    void bnEdit_UserDataClick();
    // The edit dialog over a call target, filled with these texts; noteAsRead is the note the
    // row held when they were taken, marks the changed marks to keep over the opening.
    void editUserData(int id, const QString& number, const QStringList& infor, const QString& note,
                      const QString& noteAsRead, const std::optional<std::array<int, 5>>& marks);
    void bnAddPhone_CallBackClick();
    void bnPlayRecFile_CalledClick();

    DbWorker* m_worker = nullptr;
    TfmEditUserData* m_fmEditUserData = nullptr;
    bool m_callbackLooking = false;
    std::array<bool, kWorkListCount> m_reading{};
    // Rows come so far, while a list is read.
    std::array<int, kWorkListCount> m_arrived{};
    bool m_callbackEnabled = true;
    bool m_callbackUnknown = false;
    std::array<WorkListModel*, kWorkListCount> m_models{};
    std::array<WorkListGrid*, kWorkListCount> m_grids{};
    std::array<std::optional<Statement>, kWorkListCount> m_lastStatement{};
    // The filters list 0 was last read with, which its one-row reading shares.
    std::optional<WorkListFilters> m_userDataFilters;
    // Readings asked for per list: a row read before a newer reading is not put in.
    std::array<quint64, kWorkListCount> m_readings{};
    std::array<bool, kWorkListCount> m_reReadPending{};
    bool m_reReadScheduled = false;
    // Sort state of lists 0, 1 and 3.
    SortState m_userDataSort;
    SortState m_calledSort;
    SortState m_reserveSort;

    QTabWidget* m_PageControl;
    QComboBox* m_cbResult_UserData;
    QRadioButton* m_rbViewUnCheck_UserData;
    QRadioButton* m_rbViewAll_UserData;
    QPushButton* m_bnEdit_UserData;
    QPushButton* m_bnDelete_UserData;
    QPushButton* m_bnDone_UserData;
    QDateEdit* m_dpCalledFrom;
    QDateEdit* m_dpCalledTo;
    QComboBox* m_cbResult_Called;
    QPushButton* m_bnPlayRecFile_Called;
    QRadioButton* m_rbViewUncheck_Prospect;
    QRadioButton* m_rbViewAll_Prospect;
    QPushButton* m_bnDone_Promising;
    QRadioButton* m_cbViewToday_Reserve;
    QRadioButton* m_cbViewAllday_Reserve;
    QRadioButton* m_cbViewAll_Reserve;
    QPushButton* m_bnDone_Reserve;
    QDateEdit* m_dpRingFrom;
    QDateEdit* m_dpRingTo;
    QPushButton* m_bnDone_ring;
    QDateEdit* m_dpSMSFrom;
    QDateEdit* m_dpSMSTo;
    QPushButton* m_bnDone_SMS;
    QDateEdit* m_dpCallbackFrom;
    QDateEdit* m_dpCallbackTo;
    QPushButton* m_bnAddPhone_CallBack;
    QPushButton* m_bnDone_CallBack;
};
