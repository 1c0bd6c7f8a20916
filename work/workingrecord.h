#pragma once

#include "data/database.h"
#include "data/worklists.h"
#include "work/selection.h"

#include <QObject>
#include <QString>

// The record the agent works on: which row of which list was taken into the customer
// panel, the number it was taken with, and the last row taken in each list. The one owner
// of that state: the list's red mark, the panel's lock and the enabling rules follow its
// changed() signal instead of being kept in step by hand.
class WorkingRecord : public QObject {
    Q_OBJECT
public:
    explicit WorkingRecord(QObject* parent = nullptr);

    const WorkSelection& selection() const { return m_sel; }
    // The list the record is from, -1 for none (Selectedpage).
    int list() const { return m_sel.Selectedpage; }
    bool selected() const { return m_sel.SelectedRowYN; }
    // The record's entry; all -1 when there is none.
    TPage current() const;
    QString number() const { return m_sel.number; }
    // Changes with every change of which record is worked on, never otherwise: what was
    // kept for one customer (a dialog's memo, an unstored answer) is known by it.
    quint64 generation() const { return m_generation; }
    int markedRowOfList0() const { return m_sel.markedRowOfList0(); }
    bool isWorkingRecord(int list, int row) const { return m_sel.isWorkingRecord(list, row); }
    bool isForeignNumber(const QString& panelNumber) const {
        return m_sel.isForeignNumber(panelNumber);
    }

    // A double click on row of list (rows: the list's rows as shown). The row last taken in
    // that list again releases the record; another row becomes the record. Lists 0, 2 and
    // 3 know a row by the call target's Id and its recId, lists 1 and 6 by the row's own Id;
    // the others take no record. Returns whether a record is held afterwards.
    enum class Toggle { Taken, Released, Ignored };
    Toggle toggle(WorkList list, int row, const ResultSet& rows);
    // Ends the record, if any; what the panel shows is the desk's.
    void release();
    // The panel's clear: ends the record, a registered one not shown yet too.
    void clear();
    // A number registered by a result press becomes the record of list 0. Its row is found
    // when the list has been read again (follow).
    void takeRegistered(int userDataId, const QString& number);
    // After a list was read again: the record's row is found by its Id, and a record the
    // list no longer holds is released. Rows move when a list is read again; Ids do not.
    void follow(WorkList list, const ResultSet& rows);

Q_SIGNALS:
    void changed();

private:
    void touch(bool recordChanged);

    WorkSelection m_sel;
    quint64 m_generation = 0;
};
