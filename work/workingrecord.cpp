#include "work/workingrecord.h"

using namespace Qt::StringLiterals;

WorkingRecord::WorkingRecord(QObject* parent)
    : QObject(parent) {}

TPage WorkingRecord::current() const {
    return m_sel.Selectedpage >= 0 ? m_sel.Page[size_t(m_sel.Selectedpage)] : TPage{};
}

void WorkingRecord::touch(bool recordChanged) {
    if (recordChanged)
        ++m_generation;
    Q_EMIT changed();
}

WorkingRecord::Toggle WorkingRecord::toggle(WorkList list, int row, const ResultSet& rows) {
    const bool target = list == wlUserData || list == wlPromising || list == wlReserved;
    const bool history = list == wlCalled || list == wlCallback;
    if ((!target && !history) || row < 0 || row >= rows.rowCount())
        return Toggle::Ignored;
    TPage& e = m_sel.Page[size_t(list)];
    if (row == e.GridRow) {
        // The row recorded for this list, wherever the record is now: released. An entry
        // left behind releases again when nothing is held: the entry goes, no record does.
        const bool held = m_sel.Selectedpage >= 0;
        e.clear();
        m_sel.Selectedpage = -1;
        m_sel.SelectedRowYN = false;
        m_sel.number.clear();
        touch(held);
        return Toggle::Released;
    }
    m_sel.Selectedpage = list;
    if (target) {
        e.UserDataId = int(rows.integer(row, u"Id"_s, -1));
        e.UsingId = int(rows.integer(row, u"recId"_s, 0));
    } else {
        e.UserDataId = 0;
        e.UsingId = int(rows.integer(row, u"Id"_s, -1));
    }
    e.GridRow = row;
    m_sel.number = rows.text(row, u"number"_s);
    m_sel.SelectedRowYN = true;
    touch(true);
    return Toggle::Taken;
}

void WorkingRecord::release() {
    if (m_sel.Selectedpage < 0)
        return;
    m_sel.Page[size_t(m_sel.Selectedpage)].clear();
    m_sel.Selectedpage = -1;
    m_sel.SelectedRowYN = false;
    m_sel.number.clear();
    touch(true);
}

void WorkingRecord::clear() {
    // A registered number is a record before its list shows its row: cleared all the same.
    release();
}

void WorkingRecord::takeRegistered(int userDataId, const QString& number) {
    m_sel.Selectedpage = wlUserData;
    TPage& e = m_sel.Page[wlUserData];
    e.UserDataId = userDataId;
    e.UsingId = 0;
    // Not shown yet: the list's next reading places it.
    e.GridRow = -1;
    m_sel.number = number;
    touch(true);
}

void WorkingRecord::follow(WorkList list, const ResultSet& rows) {
    if (m_sel.Selectedpage != list)
        return;
    TPage& e = m_sel.Page[size_t(list)];
    const int row = rowOfId(rows, m_sel.workingId());
    if (row < 0) {
        // Gone, or a registered number the list does not show (its result filter): either
        // way no row the agent could release it by.
        release();
        return;
    }
    if (row == e.GridRow)
        return;
    // The same record on another row: only the mark moves.
    e.GridRow = row;
    touch(false);
}
