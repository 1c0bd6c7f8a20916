/*
 * Builds the seven list tabs with their filters, buttons, models and grids, and drives their
 * reading through one database worker. Filter changes, header clicks and F5 normally lead to
 * readList(), which remembers the statement and passes it to the worker. The worker's signals then
 * clear the model, append the batches and end the reading, after which listRead and listChanged
 * tell the rest of the desk. Arrays indexed by list number hold each list's last statement,
 * reading flag, arrived rows and reading count. A single customer row can be refreshed by a job of
 * its own, which falls back to a whole reading when the shortcut would not give the same list.
 */
#include "desk/worklisttabs.h"

#include "app/dialogs.h"
#include "app/guard.h"
#include "app/logging.h"
#include "app/session.h"
#include "data/companydb.h"
#include "data/dbworker.h"
#include "desk/deskkit.h"
#include "desk/gridlooks.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Indexed by list number, like kGridNames and the switch in the constructor; the order of all
// three has to stay in step with WorkList.
const char* const kTabCaptions[kWorkListCount] = {"호출자료", "통화내역", "가망고객", "상담예약",
                                                  "수신전화", "수신문자", "콜백내역"};
const char* const kGridNames[kWorkListCount] = {
    "G1_UserData", "G1_Called", "G1_Promising", "G1_Reserved", "G1_Ring", "G1_SMS", "G1_Callback"};

} // namespace

QWidget* WorkListTabs::toolbar(int list, QWidget* tab) {
    QWidget* strip = deskkit::band(tab, u"pnToolbar%1"_s.arg(list), 36);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 3, 2, 3);
    row->setSpacing(6);
    auto* view = deskkit::label(u"보기조건"_s, strip);
    QFont bold = view->font();
    bold.setBold(true);
    view->setFont(bold);
    view->setMinimumWidth(78);
    view->setMaximumWidth(100);
    row->addWidget(view);
    return strip;
}

// All tabs are built before the filter signals are connected at the end, so setting the first
// values here starts no reading.
WorkListTabs::WorkListTabs(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"WorkListTabs"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_PageControl = new QTabWidget(this);
    m_PageControl->setObjectName(u"PageControl"_s);
    m_PageControl->setStyleSheet(u"QTabBar::tab { height: 27px; padding: 0 10px; } "
                                                "QTabBar::tab:selected { font-weight: bold; }"_s);
    layout->addWidget(m_PageControl);

    for (int list = 0; list < kWorkListCount; ++list) {
        auto* tab = new QWidget(m_PageControl);
        auto* column = new QVBoxLayout(tab);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QWidget* strip = toolbar(list, tab);
        // The cast is unchecked and relies on toolbar() giving the strip a QHBoxLayout.
        auto* row = static_cast<QHBoxLayout*>(strip->layout());
        // Unlike the other helpers this one adds nothing to the row: the buttons are collected in
        // a list and laid out at the right end after the switch.
        auto button = [&](const QString& caption, const QString& name) {
            auto* b = deskkit::button(caption, name, strip, 80, 30);
            return b;
        };
        // Takes the two members by reference, since it creates both pickers of a range and has
        // only return values for none.
        auto period = [&](QDateEdit*& from, QDateEdit*& to, const QString& fromName,
                          const QString& toName) {
            row->addWidget(deskkit::label(u"기간"_s, strip));
            from = deskkit::datePicker(fromName, u"기간"_s, strip);
            row->addWidget(from);
            row->addWidget(deskkit::label(u"~"_s, strip));
            to = deskkit::datePicker(toName, u"기간 끝"_s, strip);
            row->addWidget(to);
        };
        // Radio buttons with the same parent exclude one another, so the strip as parent makes
        // each tab's buttons one group.
        auto radio = [&](const QString& caption, const QString& name) {
            auto* r = new QRadioButton(caption, strip);
            r->setObjectName(name);
            r->setAccessibleName(caption);
            row->addWidget(r);
            return r;
        };
        auto resultFilter = [&](const QString& label, const QString& name, int width) {
            row->addWidget(deskkit::label(label, strip));
            auto* c = new QComboBox(strip);
            c->setObjectName(name);
            c->setAccessibleName(label);
            c->setEditable(false);
            c->setFixedWidth(width);
            row->addWidget(c);
            return c;
        };
        QList<QPushButton*> buttons;
        switch (list) {
        case 0:
            m_cbResult_UserData =
                resultFilter(u"최근결과"_s, u"cbResult_UserData"_s, 100);
            m_rbViewUnCheck_UserData =
                radio(u"미완료만 보기"_s, u"rbViewUnCheck_UserData"_s);
            m_rbViewAll_UserData =
                radio(u"전체자료보기"_s, u"rbViewAll_UserData"_s);
            m_rbViewUnCheck_UserData->setChecked(true);
            m_bnEdit_UserData =
                button(u"자료수정"_s, u"bnEdit_UserData"_s);
            m_bnDelete_UserData =
                button(u"자료삭제"_s, u"bnDelete_UserData"_s);
            m_bnDone_UserData =
                button(u"완료처리"_s, u"bnDone_UserData"_s);
            buttons = {m_bnEdit_UserData, m_bnDelete_UserData, m_bnDone_UserData};
            break;
        case 1:
            period(m_dpCalledFrom, m_dpCalledTo, u"dpCalledFrom"_s,
                   u"dpCalledTo"_s);
            m_cbResult_Called =
                resultFilter(u"콜결과"_s, u"cbResult_Called"_s, 110);
            m_bnPlayRecFile_Called =
                button(u"녹취듣기"_s, u"bnPlayRecFile_Called"_s);
            // Stays off until applyListButtons() finds a row that allows it.
            m_bnPlayRecFile_Called->setEnabled(false);
            buttons = {m_bnPlayRecFile_Called};
            break;
        case 2:
            m_rbViewUncheck_Prospect = radio(u"미확인자료만 보기"_s,
                                             u"rbViewUncheck_Prospect"_s);
            m_rbViewAll_Prospect =
                radio(u"전체자료보기"_s, u"rbViewAll_Prospect"_s);
            m_rbViewUncheck_Prospect->setChecked(true);
            m_bnDone_Promising =
                button(u"확인처리"_s, u"bnDone_Promising"_s);
            buttons = {m_bnDone_Promising};
            break;
        case 3:
            m_cbViewToday_Reserve =
                radio(u"금일예약자료만 보기"_s, u"cbViewToday_Reserve"_s);
            m_cbViewAllday_Reserve =
                radio(u"전체예약자료 보기"_s, u"cbViewAllday_Reserve"_s);
            m_cbViewAll_Reserve = radio(u"전체예약(확인처리포함)자료 보기"_s,
                                        u"cbViewAll_Reserve"_s);
            m_cbViewToday_Reserve->setChecked(true);
            m_bnDone_Reserve = button(u"확인처리"_s, u"bnDone_Reserve"_s);
            buttons = {m_bnDone_Reserve};
            break;
        case 4:
            period(m_dpRingFrom, m_dpRingTo, u"dpRingFrom"_s,
                   u"dpRingTo"_s);
            m_bnDone_ring = button(u"확인처리"_s, u"bnDone_ring"_s);
            buttons = {m_bnDone_ring};
            break;
        case 5:
            period(m_dpSMSFrom, m_dpSMSTo, u"dpSMSFrom"_s, u"dpSMSTo"_s);
            m_bnDone_SMS = button(u"확인처리"_s, u"bnDone_SMS"_s);
            buttons = {m_bnDone_SMS};
            break;
        case 6:
            period(m_dpCallbackFrom, m_dpCallbackTo, u"dpCallbackFrom"_s,
                   u"dpCallbackTo"_s);
            m_bnAddPhone_CallBack =
                button(u"연락처추가"_s, u"bnAddPhone_CallBack"_s);
            m_bnAddPhone_CallBack->setEnabled(false);
            m_bnDone_CallBack =
                button(u"확인처리"_s, u"bnDone_CallBack"_s);
            buttons = {m_bnAddPhone_CallBack, m_bnDone_CallBack};
            break;
        }
        // The stretch takes the free width and so pushes the record buttons to the right edge.
        row->addStretch(1);
        row->setSpacing(6);
        auto* right = new QHBoxLayout;
        right->setSpacing(1);
        for (QPushButton* b : buttons)
            right->addWidget(b);
        row->addLayout(right);
        column->addWidget(new deskkit::SidewaysStrip(strip, tab));

        const QString caption = QString::fromUtf8(kTabCaptions[list]);
        // Model and grid get the looks of the same list, so column i means the same to both.
        auto* m = new WorkListModel(gridLooks(list), this);
        auto* g = new WorkListGrid(gridLooks(list), tab);
        g->setObjectName(QString::fromLatin1(kGridNames[list]));
        // Has to come before selectionModel() is used below: setting a model gives the view a new
        // selection model, and connections to an earlier one would be lost.
        g->setModel(m);
        g->setAccessibleName(caption);
        column->addWidget(g, 1);
        m_models[size_t(list)] = m;
        m_grids[size_t(list)] = g;
        m_PageControl->addTab(tab, caption);

        const auto wl = WorkList(list);
        // Both signals are needed: the first batch of a reading reaches the view as a reset, the
        // later ones as insertions. Removed rows are not connected; reReadTargetRow() calls
        // listDataChange() itself.
        connect(m, &QAbstractItemModel::modelReset, this, [this, wl] { listDataChange(wl); });
        connect(m, &QAbstractItemModel::rowsInserted, this, [this, wl] { listDataChange(wl); });
        connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, wl] { listDataChange(wl); });
        // Received calls and messages are never taken.
        if (wl != wlRing && wl != wlSMS) {
            connect(g, &WorkListGrid::cellDoubleClicked, this,
                    [this, wl](int row) { Q_EMIT rowDoubleClicked(wl, row); });
        }
    }
    // A QShortcut works in its parent's whole window by default, so both keys also act while a
    // filter or a button has the focus.
    auto* take = new QShortcut(QKeySequence(Qt::Key_F4), this);
    connect(take, &QShortcut::activated, this, &WorkListTabs::takeCurrentRow);
    auto* reRead = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reRead, &QShortcut::activated, this, &WorkListTabs::reReadCurrentList);
    for (int list = 0; list < kWorkListCount; ++list)
        m_PageControl->setTabToolTip(
            list, list == wlRing || list == wlSMS
                      ? u"F5: 목록 다시 읽기"_s
                      : u"Enter 또는 F4: 현재 행 가져오기, F5: 목록 다시 읽기"_s);
    connect(grid(wlUserData), &WorkListGrid::cellSelected, this,
            &WorkListTabs::userDataCellSelected);
    connect(grid(wlUserData), &WorkListGrid::headerClicked, this,
            &WorkListTabs::G1_UserDataHeaderClick);
    connect(grid(wlCalled), &WorkListGrid::headerClicked, this,
            &WorkListTabs::G1_CalledHeaderClick);
    // WorkListGrid hides the sort arrow; these two lists show it because their header clicks
    // change the order.
    for (WorkList list : {wlUserData, wlCalled}) {
        grid(list)->horizontalHeader()->setSortIndicatorShown(true);
        showSort(list);
    }

    // Filter events.
    for (QRadioButton* r : {m_rbViewUnCheck_UserData, m_rbViewAll_UserData})
        connect(r, &QRadioButton::clicked, this, [this] { query(wlUserData); });
    // This signal also fires when code changes the index, which is why setResultFilterItems()
    // blocks it.
    connect(m_cbResult_UserData, &QComboBox::currentIndexChanged, this,
            [this] { query(wlUserData); });
    // Fires on setDate() too, so resetFilters() blocks the pickers while it fills them.
    for (QDateEdit* d : {m_dpCalledFrom, m_dpCalledTo})
        connect(d, &QDateEdit::dateChanged, this, [this] { query(wlCalled); });
    connect(m_cbResult_Called, &QComboBox::currentIndexChanged, this, [this] { query(wlCalled); });
    // clicked comes once for a press, while toggled would also come from the button that loses its
    // mark and read the list twice.
    for (QRadioButton* r : {m_rbViewUncheck_Prospect, m_rbViewAll_Prospect})
        connect(r, &QRadioButton::clicked, this, [this] { query(wlPromising); });
    for (QRadioButton* r : {m_cbViewToday_Reserve, m_cbViewAllday_Reserve, m_cbViewAll_Reserve})
        connect(r, &QRadioButton::clicked, this, [this] { query(wlReserved); });
    for (QDateEdit* d : {m_dpRingFrom, m_dpRingTo})
        connect(d, &QDateEdit::dateChanged, this, [this] { query(wlRing); });
    for (QDateEdit* d : {m_dpSMSFrom, m_dpSMSTo})
        connect(d, &QDateEdit::dateChanged, this, [this] { query(wlSMS); });
    for (QDateEdit* d : {m_dpCallbackFrom, m_dpCallbackTo})
        connect(d, &QDateEdit::dateChanged, this, [this] { query(wlCallback); });

    // Record buttons.
    const std::array<std::pair<QPushButton*, WorkList>, 6> done = {
        std::pair{m_bnDone_UserData, wlUserData}, std::pair{m_bnDone_Promising, wlPromising},
        std::pair{m_bnDone_Reserve, wlReserved},  std::pair{m_bnDone_ring, wlRing},
        std::pair{m_bnDone_SMS, wlSMS},           std::pair{m_bnDone_CallBack, wlCallback}};
    // The init capture copies the list number, because a structured binding cannot be captured
    // directly before C++20.
    for (const auto& [button, list] : done)
        connect(button, &QPushButton::clicked, this, guarded([this, list = list] {
                    if (settled(list))
                        bnDoneClick(list);
                }));
    // A list's buttons act on its current row: while the list is read, that row may be one
    // that is about to go, so the agent is asked to press again once it is in.
    const auto settledAction = [this](WorkList list, void (WorkListTabs::*action)()) {
        // The list and the member pointer are captured by value: the slot runs long after the
        // constructor's locals are gone.
        return guarded([this, list, action] {
            if (settled(list))
                (this->*action)();
        });
    };
    connect(m_bnDelete_UserData, &QPushButton::clicked, this,
            settledAction(wlUserData, &WorkListTabs::bnDelete_UserDataClick));
    connect(m_bnEdit_UserData, &QPushButton::clicked, this,
            settledAction(wlUserData, &WorkListTabs::bnEdit_UserDataClick));
    connect(m_bnPlayRecFile_Called, &QPushButton::clicked, this,
            settledAction(wlCalled, &WorkListTabs::bnPlayRecFile_CalledClick));
    connect(m_bnAddPhone_CallBack, &QPushButton::clicked, this,
            settledAction(wlCallback, &WorkListTabs::bnAddPhone_CallBackClick));
}

// Returns -1 when nothing is current or the index lies beyond the rows the model now holds, so
// callers need only test for a negative row.
int WorkListTabs::currentRow(WorkList list) const {
    const QModelIndex i = grid(list)->selectionModel()->currentIndex();
    return i.isValid() && i.row() < model(list)->rowCount() ? i.row() : -1;
}

WorkList WorkListTabs::currentList() const {
    // Holds because the constructor adds the tabs in list order.
    return WorkList(m_PageControl->currentIndex());
}

void WorkListTabs::setCurrentList(WorkList list) {
    m_PageControl->setCurrentIndex(list);
}

// Puts the date ranges on yesterday and today, so with 15 May as today they run from 14 to 15 May,
// and returns to the default orders and the first tab. The radio buttons and result boxes stay as
// they are, and nothing is read: that is left to the caller.
void WorkListTabs::resetFilters(const QDate& today) {
    for (auto [from, to] :
         {std::pair{m_dpCalledFrom, m_dpCalledTo}, std::pair{m_dpRingFrom, m_dpRingTo},
          std::pair{m_dpSMSFrom, m_dpSMSTo}, std::pair{m_dpCallbackFrom, m_dpCallbackTo}}) {
        // Without the blockers each changed date would start a reading of its own, up to eight in
        // all.
        const QSignalBlocker b1(from);
        const QSignalBlocker b2(to);
        from->setDate(today.addDays(-1));
        to->setDate(today);
    }
    m_userDataSort = m_calledSort = m_reserveSort = SortState{};
    showSort(wlUserData);
    showSort(wlCalled);
    m_PageControl->setCurrentIndex(0);
}

void WorkListTabs::setResultFilterItems(const QStringList& items) {
    // The captions come again after every reconnection: a filter in use stays what the
    // list was read with, so what the box shows and what the list holds agree. The filter
    // is the result's code, its position in the box.
    for (QComboBox* c : {m_cbResult_UserData, m_cbResult_Called}) {
        const int was = c->currentIndex();
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(items);
        // Position 3 survives when five items come, but falls back to 0 when only three do. An
        // empty box reports -1 and also ends at 0.
        c->setCurrentIndex(was > 0 && was < items.size() ? was : 0);
    }
}

void WorkListTabs::setFieldCaption(const QString& field, const QString& caption) {
    for (WorkList list : {wlUserData, wlPromising, wlReserved})
        model(list)->setFieldCaption(field, caption);
}

// Takes the filters as the widgets stand now. The result filters are box positions, which are -1
// while a box has no items.
WorkListFilters WorkListTabs::currentFilters() const {
    WorkListFilters f;
    f.ucode = session().MyUCode;
    f.userDataOpenOnly = m_rbViewUnCheck_UserData->isChecked();
    f.userDataResult = m_cbResult_UserData->currentIndex();
    f.called = {m_dpCalledFrom->date(), m_dpCalledTo->date()};
    f.calledResult = m_cbResult_Called->currentIndex();
    f.prospectUnconfirmedOnly = m_rbViewUncheck_Prospect->isChecked();
    // The three buttons exclude one another, so when neither of the first two is marked the third
    // view is meant.
    f.reserveView = m_cbViewToday_Reserve->isChecked()    ? ReserveView::Today
                    : m_cbViewAllday_Reserve->isChecked() ? ReserveView::AllOpen
                                                          : ReserveView::All;
    f.ring = {m_dpRingFrom->date(), m_dpRingTo->date()};
    f.sms = {m_dpSMSFrom->date(), m_dpSMSTo->date()};
    f.callback = {m_dpCallbackFrom->date(), m_dpCallbackTo->date()};
    f.userDataSort = m_userDataSort;
    f.calledSort = m_calledSort;
    f.reserveSort = m_reserveSort;
    return f;
}

void WorkListTabs::setWorker(DbWorker* worker) {
    m_worker = worker;
    // The rows go when the worker starts the job, not when readList() asks for it, so the agent
    // keeps the old list while the job waits. With this as context object, the slots run in this
    // object's thread and are cut off when it is destroyed.
    connect(worker, &DbWorker::started, this, [this](int list) {
        // The rows shown are out of date: they go before the new ones come, so a list is
        // never held twice.
        model(WorkList(list))->clear();
    });
    connect(worker, &DbWorker::rowsArrived, this,
            [this](int list, quint64, const ResultSet& rows, int total) {
                onRowsArrived(list, rows, total);
            });
    connect(worker, &DbWorker::finished, this, [this](int list) { onReadEnded(list, true); });
    connect(worker, &DbWorker::failed, this,
            [this](int list, quint64, const QString& statement, unsigned code,
                   const QString& serverMessage, bool timedOut) {
                // Batches that arrived before the failure are thrown away, so half a list never
                // passes for a whole one. Clearing comes first, so that the caption and the
                // listChanged slots in onReadEnded() find the list empty.
                model(WorkList(list))->clear();
                onReadEnded(list, false);
                tellFailure(DbError(statement, code, serverMessage, timedOut));
            });
}

void WorkListTabs::tellFailure(const DbError& error) {
    // Why, and that the list is empty until it is read again; the statement is in the log.
    // With the server away every list fails at once: the boxes come one after another, the
    // same one once.
    qCWarning(lcDesk).noquote() << "list not read," << error.detail();
    dialogs::messageLater(window(), error.cause() +
                                        u"\n목록을 읽지 못했습니다. 잠시 뒤에 다시 읽어 "
                                        "주십시오. 계속되면 관리자에게 알려 주십시오."_s);
}

// Guards the record buttons: true lets the action go on, false means the agent has already been
// told to wait and the caller must do nothing.
bool WorkListTabs::settled(WorkList list) {
    if (!isReading(list))
        return true;
    dialogs::message(window(),
                     u"목록을 읽는 중입니다. 다 읽은 뒤에 다시 해 주십시오."_s);
    return false;
}

bool WorkListTabs::isReading(WorkList list) const {
    return m_reading[size_t(list)];
}

bool WorkListTabs::isReadingAny() const {
    return std::find(m_reading.begin(), m_reading.end(), true) != m_reading.end();
}

bool WorkListTabs::isBusy() const {
    // The second test covers the time when no list is marked as reading but the worker still has
    // jobs pending.
    return isReadingAny() || (m_worker && m_worker->pendingJobs() > 0);
}

void WorkListTabs::readList(WorkList list, const Statement& statement) {
    // Remembered and counted even without a worker, so a later ReRead() can send the same
    // statement. The raised count also makes a single-row refresh under way drop its answer.
    m_lastStatement[size_t(list)] = statement;
    ++m_readings[size_t(list)];
    // Before the company server is known nothing is read: the lists stay empty.
    if (!m_worker)
        return;
    const bool was = m_reading[size_t(list)];
    // The state is set before the job is handed over, so the worker's signals find it ready.
    m_reading[size_t(list)] = true;
    m_arrived[size_t(list)] = 0;
    m_worker->read(list, statement);
    showCaption(list);
    // Asking again during a reading starts the row count anew but does not announce the start a
    // second time.
    if (!was)
        Q_EMIT readingChanged(list, true);
}

void WorkListTabs::lookForCallbackTable() {
    // One lookup at a time: query() and ReRead() both come here while the table's presence is
    // unknown, and further calls wait for the answer under way.
    if (!m_worker || m_callbackLooking)
        return;
    m_callbackLooking = true;
    // The first function runs the check on the worker's database, the second receives its outcome.
    m_worker->run<bool>(
        this, [](Database& db) { return companydb::callbackTableExists(db); },
        [this](const DbOutcome<bool>& o) {
            m_callbackLooking = false;
            // Still out of reach: the other lists' readings say so; this one waits for the
            // next time it is asked for.
            if (!o.ok())
                return;
            // query() tests the callback flags before it reads, so the answer has to be passed on
            // first.
            setCallbackEnabled(*o.value);
            if (*o.value)
                query(wlCallback);
        });
}

void WorkListTabs::onRowsArrived(int list, const ResultSet& rows, int total) {
    // The total already covers the earlier batches and replaces the old figure. It is stored
    // before appendRows(), whose signals lead through listDataChange() to showCaption().
    m_arrived[size_t(list)] = total;
    model(WorkList(list))->appendRows(rows);
    showCaption(WorkList(list));
}

void WorkListTabs::onReadEnded(int list, bool read) {
    // Cleared first, so the caption shows the final count and slots that call isReading() or
    // settled() find the list free.
    m_reading[size_t(list)] = false;
    showCaption(WorkList(list));
    Q_EMIT readingChanged(WorkList(list), false);
    // A reading that failed says nothing of the rows: not announced as read.
    if (read)
        Q_EMIT listRead(WorkList(list));
    // The buttons' rules see the list whole only now.
    Q_EMIT listChanged(WorkList(list));
}

void WorkListTabs::showCaption(WorkList list) {
    const QString name = QString::fromUtf8(kTabCaptions[list]);
    if (m_reading[size_t(list)]) {
        // How far the reading is: the rows so far, and that more are coming.
        const int n = m_arrived[size_t(list)];
        // During a reading with 1200 rows in, the tab shows "통화내역(1200…)"; before the first rows
        // it shows the waiting text, and after the end the plain count, such as "통화내역(1534)".
        m_PageControl->setTabText(list, n > 0 ? u"%1(%2…)"_s.arg(name).arg(n)
                                              : u"%1(읽는 중…)"_s.arg(name));
    } else {
        m_PageControl->setTabText(list,
                                  u"%1(%2)"_s.arg(name).arg(model(list)->rowCount()));
    }
}

// Reads a list by the filters as they stand now, unlike ReRead(), which repeats the last
// statement. The callback list is read only once its table is known to exist; until then the
// request turns into a lookup, which calls back here if the table is found.
void WorkListTabs::query(WorkList list) {
    if (list == wlCallback && m_callbackUnknown) {
        lookForCallbackTable();
        return;
    }
    if (list == wlCallback && !m_callbackEnabled)
        return;
    const WorkListFilters filters = currentFilters();
    if (list == wlUserData)
        m_userDataFilters = filters;
    readList(list, workListStatement(list, filters));
}

void WorkListTabs::queryAll() {
    for (int list = 0; list < kWorkListCount; ++list)
        query(WorkList(list));
}

// Gathers requests made in one turn of the event loop: three requests for two lists set two flags
// and one timer, and so cause two readings.
void WorkListTabs::requestReRead(WorkList list) {
    m_reReadPending[size_t(list)] = true;
    if (m_reReadScheduled)
        return;
    m_reReadScheduled = true;
    QTimer::singleShot(0, this, guarded([this] {
                           // Cleared before the loop, so a request made while the lists are being
                           // re-read can schedule another turn.
                           m_reReadScheduled = false;
                           for (int list = 0; list < kWorkListCount; ++list) {
                               if (m_reReadPending[size_t(list)])
                                   ReRead(WorkList(list));
                           }
                       }));
}

void WorkListTabs::ReRead(WorkList list) {
    // A reading now also answers a notice's request still waiting.
    m_reReadPending[size_t(list)] = false;
    if (list == wlCallback && m_callbackUnknown) {
        lookForCallbackTable();
        return;
    }
    if (list == wlCallback && !m_callbackEnabled)
        return;
    // Repeating the statement keeps the list on the filters it was last read with. It is empty
    // until readList() has run once for this list.
    const auto& last = m_lastStatement[size_t(list)];
    // A list never read yet is read from its filters: a server notice may come first.
    if (last)
        readList(list, *last);
    else
        query(list);
}

namespace {

// Ordered by a column a result press leaves as it was, the pressed row keeps its place.
bool pressKeepsOrder(const SortState& sort) {
    // A sortable column missing from this list makes reReadTargetRow() read the whole list, since
    // the record may belong elsewhere afterwards.
    static const QStringList kept = {u"Id"_s,     u"date"_s,   u"number"_s,
                                     u"infor1"_s, u"infor2"_s, u"infor3"_s};
    // A column the list does not sort by is read as the Id order.
    return kept.contains(sort.column) || !sortableColumns(wlUserData).contains(sort.column);
}

} // namespace

// Refreshes one customer row without reading the whole list. The shortcut is taken only with a
// worker and known filters, no reading under way or requested, an order the change cannot disturb,
// and the row present in the list; otherwise ReRead() does the work.
void WorkListTabs::reReadTargetRow(int id) {
    const WorkList list = wlUserData;
    if (!m_worker || !m_userDataFilters || isReading(list) || m_reReadPending[size_t(list)] ||
        !pressKeepsOrder(m_userDataFilters->userDataSort) || rowOfId(model(list)->rows(), id) < 0) {
        ReRead(list);
        return;
    }
    // Compared again when the answer comes: if the count was 7 here and is 8 by then, a newer
    // reading was asked for and the answer is dropped.
    const quint64 reading = m_readings[size_t(list)];
    const Statement statement = targetRowStatement(*m_userDataFilters, id);
    // The statement is copied into the job, because it runs after this method has returned.
    m_worker->run<ResultSet>(
        this, [statement](Database& db) { return db.query(statement); },
        [this, list, id, reading](const DbOutcome<ResultSet>& o) {
            // A reading asked for since brings the row as it is now.
            if (m_readings[size_t(list)] != reading || isReading(list))
                return;
            WorkListModel* m = model(list);
            // Looked up anew, since an earlier refresh may have dropped a row and moved this one
            // while the job ran.
            const int row = rowOfId(m->rows(), id);
            // Whatever cannot be fitted in as one row is left to a whole reading: a failed query,
            // a row no longer held, several rows, or other columns, which would not match the
            // positions the model has bound.
            if (!o.ok() || row < 0 || o.value->rowCount() > 1 ||
                (o.value->rowCount() == 1 && o.value->columns() != m->rows().columns())) {
                ReRead(list);
                return;
            }
            // The statement is built from the list's filters, so no row back is taken to mean that
            // the record no longer meets them and leaves the list.
            if (o.value->rowCount() == 0)
                m->dropRow(row);
            else
                m->replaceRow(row, *o.value);
            // The agent sees what a whole reading leaves: the list at its top, its first row
            // current.
            {
                QItemSelectionModel* sel = grid(list)->selectionModel();
                // Blocked so that losing the current row does not call listDataChange(), which
                // would pick a row and announce the change too early. The inner scope lifts the
                // block before the signals below.
                const QSignalBlocker block(sel);
                sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            }
            grid(list)->scrollToTop();
            // As after a whole reading: the record follows its row, the buttons its values.
            Q_EMIT listRead(list);
            // Also makes the first row current again and corrects the count on the tab, which a
            // dropped row does not do by itself.
            listDataChange(list);
        });
}

void WorkListTabs::takeCurrentRow() {
    const WorkList list = currentList();
    // An empty list gives -1, and the key then does nothing.
    const int row = currentRow(list);
    // Received calls and messages are never taken, by key as by mouse.
    if (row >= 0 && list != wlRing && list != wlSMS)
        Q_EMIT rowDoubleClicked(list, row);
}

void WorkListTabs::reReadCurrentList() {
    ReRead(currentList());
}

// Runs after a reset, an insertion and each move of the current row, to bring the caption, the
// current row and the buttons' rules up to date.
void WorkListTabs::listDataChange(WorkList list) {
    WorkListModel* m = model(list);
    const int n = m->rowCount();
    showCaption(list);
    QItemSelectionModel* sel = grid(list)->selectionModel();
    if (n > 0 && !sel->currentIndex().isValid()) {
        // A filled list always has a current row, the first until the agent moves it.
        const QSignalBlocker block(sel);
        // The blocker keeps currentRowChanged from calling this method again; listChanged below
        // reports the change once. NoUpdate makes the row current without selecting it.
        sel->setCurrentIndex(m->index(0, 0), QItemSelectionModel::NoUpdate);
    }
    Q_EMIT listChanged(list);
}

// Each list takes only the fields that concern it. The edit button for customer data is not ruled
// here, and the confirm buttons of received calls and messages keep their state.
void WorkListTabs::applyListButtons(WorkList list, const ListButtons& b) {
    switch (list) {
    case wlUserData:
        m_bnDelete_UserData->setEnabled(b.deleteUserData);
        m_bnDone_UserData->setEnabled(b.doneUserData);
        break;
    case wlCalled:
        m_bnPlayRecFile_Called->setEnabled(b.playRecFile);
        break;
    case wlPromising:
        m_bnDone_Promising->setEnabled(b.doneList);
        break;
    case wlReserved:
        m_bnDone_Reserve->setEnabled(b.doneList);
        break;
    case wlCallback:
        m_bnAddPhone_CallBack->setEnabled(b.addPhone);
        m_bnDone_CallBack->setEnabled(b.doneList);
        break;
    case wlRing:
    case wlSMS:
        break;
    }
}

// Sets the same two buttons as the wlUserData case of applyListButtons(), so whichever call comes
// last decides.
void WorkListTabs::setUserDataRowActions(bool enabled) {
    m_bnDelete_UserData->setEnabled(enabled);
    m_bnDone_UserData->setEnabled(enabled);
}

void WorkListTabs::G1_UserDataHeaderClick(int ACol) {
    // Stored before query(), which reads the order back through currentFilters(). The arrow is
    // moved first as well, so the header answers the click before the rows come.
    m_userDataSort = headerClickSort(wlUserData, ACol, m_userDataSort);
    showSort(wlUserData);
    query(wlUserData);
}

void WorkListTabs::G1_CalledHeaderClick(int ACol) {
    m_calledSort = headerClickSort(wlCalled, ACol, m_calledSort);
    showSort(wlCalled);
    query(wlCalled);
}

namespace {

// The first header section whose click orders by column, -1 for none.
int sortSection(WorkList list, const QString& column, int sections) {
    // Tries the click rule on each section instead of keeping a second table of columns. The fresh
    // SortState keeps the order now in use from influencing the trial.
    for (int section = 0; section < sections; ++section) {
        if (headerClickSort(list, section, SortState{}).column == column)
            return section;
    }
    return -1;
}

} // namespace

SortState WorkListTabs::sortState(WorkList list) const {
    switch (list) {
    case wlUserData:
        return m_userDataSort;
    case wlCalled:
        return m_calledSort;
    // The reservation list has an order of its own, though no header click or setSortState() call
    // changes it here.
    case wlReserved:
        return m_reserveSort;
    default:
        return SortState{};
    }
}

// Takes over an order for the two lists sorted by header and ignores the call for others. It moves
// the arrow but reads nothing, so the caller has to query afterwards.
void WorkListTabs::setSortState(WorkList list, const SortState& sort) {
    SortState* target = list == wlUserData ? &m_userDataSort
                        : list == wlCalled ? &m_calledSort
                                           : nullptr;
    if (!target)
        return;
    const int sections = grid(list)->horizontalHeader()->count();
    // The column must be one that some header click can give, and the direction one of these exact
    // spellings: "DESC" or "down" falls back to the default order.
    const bool known =
        sortSection(list, sort.column, sections) >= 0 &&
        QStringList{u"ASC"_s, u"asc"_s, u"desc"_s}.contains(
            sort.direction);
    *target = known ? sort : SortState{};
    showSort(list);
}

void WorkListTabs::showSort(WorkList list) {
    QHeaderView* header = grid(list)->horizontalHeader();
    const SortState sort = sortState(list);
    const int section = sortSection(list, sort.column, header->count());
    // Only the arrow changes, as WorkListGrid keeps the view's own sorting off and the order comes
    // from the statement. Section -1 shows no arrow, and a direction other than "desc" counts as
    // ascending.
    header->setSortIndicator(section, sort.direction == u"desc"_s
                                          ? Qt::DescendingOrder
                                          : Qt::AscendingOrder);
}
