#include "data/database.h"
#include "data/worklists.h"
#include "work/workingrecord.h"

#include <QPoint>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The rows a list shows, by Id in order. Lists 0, 2 and 3 hold call targets (Id, recId);
// the others their own rows. Each list's Ids are its own hundreds, so that an entry shows
// which list it was taken from.
ResultSet rowsOf(int list, const QList<int>& ids) {
    const bool targets = list == wlUserData || list == wlPromising || list == wlReserved;
    QList<QList<std::optional<QString>>> rows;
    for (const int id : ids) {
        const QString number = u"010"_s + QString::number(id).rightJustified(8, u'0');
        if (targets)
            rows.append({QString::number(id), QString::number(id % 2 == 0 ? 57 : 0), number});
        else
            rows.append({QString::number(id), number});
    }
    return ResultSet::fromRows(targets ? QStringList{u"Id"_s, u"recId"_s, u"number"_s}
                                       : QStringList{u"Id"_s, u"number"_s},
                               rows);
}

// What each list shows before any re-reading: three rows, Ids list*100 + 1 to 3.
ResultSet shown(int list) {
    const int base = list * 100 + 100;
    return rowsOf(list, {base + 1, base + 2, base + 3});
}

// The whole selection as one line: which list, whether a row is selected, the number, and
// every list's entry that is not empty (row/UserDataId/UsingId).
QString describe(const WorkingRecord& r) {
    const WorkSelection& s = r.selection();
    QString out =
        u"page=%1 yn=%2 no=%3 |"_s.arg(s.Selectedpage).arg(int(s.SelectedRowYN)).arg(s.number);
    for (int list = 0; list < kWorkListCount; ++list) {
        const TPage& e = s.Page[size_t(list)];
        if (e.GridRow != -1 || e.UserDataId != -1 || e.UsingId != -1)
            out += u" %1:%2/%3/%4"_s.arg(list).arg(e.GridRow).arg(e.UserDataId).arg(e.UsingId);
    }
    return out;
}

QString toggled(WorkingRecord::Toggle t) {
    switch (t) {
    case WorkingRecord::Toggle::Taken:
        return u"taken"_s;
    case WorkingRecord::Toggle::Released:
        return u"released"_s;
    case WorkingRecord::Toggle::Ignored:
        return u"ignored"_s;
    }
    return {};
}

// Double clicks, each a point: x the list, y the row in what shown(list) holds.
QStringList click(WorkingRecord& r, const QList<QPoint>& clicks) {
    QStringList out;
    for (const QPoint& c : clicks)
        out << toggled(r.toggle(WorkList(c.x()), c.y(), shown(c.x())));
    return out;
}

} // namespace

// The working record alone: what a double click takes or releases, how a re-reading moves
// or ends it, and when it counts as another record.
class TestWorkingRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void doubleClicks_data() {
        QTest::addColumn<QList<QPoint>>("clicks");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("generations"); // how often the record changed
        QTest::addColumn<int>("signals");     // changed() emitted
        const QString none = u"page=-1 yn=0 no= |"_s;
        QTest::newRow("list 0: target Id and recId")
            << QList<QPoint>{{0, 1}} << QStringList{u"taken"_s}
            << u"page=0 yn=1 no=01000000102 | 0:1/102/57"_s << 1 << 1;
        QTest::newRow("list 2: target Id and recId")
            << QList<QPoint>{{2, 0}} << QStringList{u"taken"_s}
            << u"page=2 yn=1 no=01000000301 | 2:0/301/0"_s << 1 << 1;
        QTest::newRow("list 3: target Id and recId")
            << QList<QPoint>{{3, 1}} << QStringList{u"taken"_s}
            << u"page=3 yn=1 no=01000000402 | 3:1/402/57"_s << 1 << 1;
        QTest::newRow("list 1: the row's own Id")
            << QList<QPoint>{{1, 2}} << QStringList{u"taken"_s}
            << u"page=1 yn=1 no=01000000203 | 1:2/0/203"_s << 1 << 1;
        QTest::newRow("list 6: the row's own Id")
            << QList<QPoint>{{6, 0}} << QStringList{u"taken"_s}
            << u"page=6 yn=1 no=01000000701 | 6:0/0/701"_s << 1 << 1;
        QTest::newRow("received calls take nothing")
            << QList<QPoint>{{4, 0}} << QStringList{u"ignored"_s} << none << 0 << 0;
        QTest::newRow("messages take nothing")
            << QList<QPoint>{{5, 1}} << QStringList{u"ignored"_s} << none << 0 << 0;
        QTest::newRow("no row under the click")
            << QList<QPoint>{{0, -1}, {0, 3}} << QStringList{u"ignored"_s, u"ignored"_s} << none
            << 0 << 0;
        QTest::newRow("an ignored click keeps the record")
            << QList<QPoint>{{0, 1}, {4, 0}, {0, 7}}
            << QStringList{u"taken"_s, u"ignored"_s, u"ignored"_s}
            << u"page=0 yn=1 no=01000000102 | 0:1/102/57"_s << 1 << 1;
        QTest::newRow("the same row again releases")
            << QList<QPoint>{{0, 1}, {0, 1}} << QStringList{u"taken"_s, u"released"_s} << none << 2
            << 2;
        QTest::newRow("another row of the list takes over")
            << QList<QPoint>{{0, 1}, {0, 2}} << QStringList{u"taken"_s, u"taken"_s}
            << u"page=0 yn=1 no=01000000103 | 0:2/103/0"_s << 2 << 2;
        // The same row position in another list is another record.
        QTest::newRow("another list keeps the first list's entry")
            << QList<QPoint>{{0, 1}, {2, 1}} << QStringList{u"taken"_s, u"taken"_s}
            << u"page=2 yn=1 no=01000000302 | 0:1/102/57 2:1/302/57"_s << 2 << 2;
        QTest::newRow("the first list's row releases the record wherever it is")
            << QList<QPoint>{{0, 1}, {2, 0}, {0, 1}}
            << QStringList{u"taken"_s, u"taken"_s, u"released"_s}
            << u"page=-1 yn=0 no= | 2:0/301/0"_s << 3 << 3;
        // The entry list 2 kept releases again, though nothing is held: the entry goes and
        // the desk hears of it, but no record changed.
        QTest::newRow("an entry left behind releases no record")
            << QList<QPoint>{{0, 1}, {2, 0}, {0, 1}, {2, 0}}
            << QStringList{u"taken"_s, u"taken"_s, u"released"_s, u"released"_s} << none << 3 << 4;
        QTest::newRow("history and callback entries side by side")
            << QList<QPoint>{{1, 0}, {6, 2}} << QStringList{u"taken"_s, u"taken"_s}
            << u"page=6 yn=1 no=01000000703 | 1:0/0/201 6:2/0/703"_s << 2 << 2;
    }
    void doubleClicks() {
        QFETCH(QList<QPoint>, clicks);
        QFETCH(QStringList, answers);
        QFETCH(QString, state);
        QFETCH(int, generations);
        QFETCH(int, signals);
        WorkingRecord r;
        QSignalSpy changed(&r, &WorkingRecord::changed);
        const quint64 before = r.generation();
        const QStringList heard = click(r, clicks);
        QVERIFY2(heard == answers, qPrintable(heard.join(u", "_s)));
        QVERIFY2(describe(r) == state, qPrintable(describe(r)));
        QVERIFY2(r.generation() - before == quint64(generations),
                 qPrintable(u"the record changed %1 times"_s.arg(r.generation() - before)));
        QVERIFY2(changed.size() == signals, qPrintable(u"%1 signals"_s.arg(changed.size())));
        // What the accessors say agrees with the selection.
        const int page = r.selection().Selectedpage;
        QCOMPARE(r.list(), page);
        QCOMPARE(r.selected(), page >= 0);
        const TPage cur = r.current();
        QVERIFY2(page < 0 ? cur.GridRow == -1 && cur.UserDataId == -1 && cur.UsingId == -1
                          : cur.GridRow == r.selection().Page[size_t(page)].GridRow,
                 "current() is the record's entry");
        QCOMPARE(r.markedRowOfList0(), page == 0 ? cur.GridRow : -1);
        if (page >= 0)
            QVERIFY2(r.isWorkingRecord(page, cur.GridRow), "its row is the working record");
    }

    // After a re-reading the record is found by its Id: the mark moves with the row, and a
    // record the list no longer holds is released. Only the latter is another record.
    void follow_data() {
        QTest::addColumn<QPoint>("take");        // x list, y row; y -1: registered Id 102
        QTest::addColumn<int>("readList");       // the list read again
        QTest::addColumn<QList<int>>("readIds"); // its rows now
        QTest::addColumn<int>("row");            // the record's row after, -2 released
        QTest::addColumn<bool>("recordChanged");
        QTest::addColumn<int>("signals");
        QTest::newRow("moved up") << QPoint(0, 2) << 0 << QList<int>{102, 103} << 1 << false << 1;
        QTest::newRow("moved down")
            << QPoint(0, 0) << 0 << QList<int>{99, 100, 101} << 2 << false << 1;
        QTest::newRow("where it was")
            << QPoint(0, 1) << 0 << QList<int>{101, 102, 103} << 1 << false << 0;
        // Another customer now on its row is not the record.
        QTest::newRow("gone, another on its row")
            << QPoint(0, 1) << 0 << QList<int>{101, 103} << -2 << true << 1;
        QTest::newRow("list emptied") << QPoint(0, 1) << 0 << QList<int>{} << -2 << true << 1;
        QTest::newRow("another list read") << QPoint(0, 1) << 2 << QList<int>{} << 1 << false << 0;
        QTest::newRow("prospect moved")
            << QPoint(2, 0) << 2 << QList<int>{302, 301} << 1 << false << 1;
        QTest::newRow("reservation gone")
            << QPoint(3, 2) << 3 << QList<int>{401, 402} << -2 << true << 1;
        QTest::newRow("history by the row's Id")
            << QPoint(1, 0) << 1 << QList<int>{202, 201} << 1 << false << 1;
        QTest::newRow("callback gone") << QPoint(6, 1) << 6 << QList<int>{701} << -2 << true << 1;
        // A number registered by a result press: placed by the reading that shows it.
        QTest::newRow("registered, placed")
            << QPoint(0, -1) << 0 << QList<int>{101, 102} << 1 << false << 1;
        // A reading that does not show it (a result filter on the list) leaves a record
        // the agent could neither see nor release with a double click or the clear button.
        QTest::newRow("registered, not shown")
            << QPoint(0, -1) << 0 << QList<int>{101} << -2 << true << 1;
    }
    void follow() {
        QFETCH(QPoint, take);
        QFETCH(int, readList);
        QFETCH(QList<int>, readIds);
        QFETCH(int, row);
        QFETCH(bool, recordChanged);
        QFETCH(int, signals);
        WorkingRecord r;
        if (take.y() >= 0)
            QCOMPARE(r.toggle(WorkList(take.x()), take.y(), shown(take.x())),
                     WorkingRecord::Toggle::Taken);
        else
            r.takeRegistered(102, u"01012345678"_s);
        const QString before = describe(r);
        const TPage taken = r.current();
        const quint64 generation = r.generation();
        QSignalSpy changed(&r, &WorkingRecord::changed);
        r.follow(WorkList(readList), rowsOf(readList, readIds));
        const QString after = describe(r);
        if (row == -2) {
            QVERIFY2(r.list() == -1 && !r.selected(), qPrintable(after));
            QVERIFY2(r.current().GridRow == -1, qPrintable(after));
        } else {
            QVERIFY2(r.list() == take.x() && r.current().GridRow == row, qPrintable(after));
            // Only the row moved: the Ids stay.
            QVERIFY2(r.current().UserDataId == taken.UserDataId &&
                         r.current().UsingId == taken.UsingId,
                     qPrintable(u"%1 -> %2"_s.arg(before, after)));
        }
        QVERIFY2((r.generation() != generation) == recordChanged,
                 qPrintable(u"%1 -> %2"_s.arg(before, after)));
        QVERIFY2(changed.size() == signals, qPrintable(u"%1 signals"_s.arg(changed.size())));
    }

    // The clear button and a release end a held record, the one just registered too, and
    // are no change when nothing is held.
    void clearAndRelease_data() {
        QTest::addColumn<QString>("held"); // taken, registered, none, left behind
        QTest::addColumn<bool>("clear");   // else release()
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("recordChanged");
        const QString none = u"page=-1 yn=0 no= |"_s;
        for (const bool clear : {true, false}) {
            const char* how = clear ? "clear" : "release";
            QTest::addRow("taken, %s", how) << u"taken"_s << clear << none << true;
            // Before the list was read again: no row yet, but a record all the same.
            QTest::addRow("registered, %s", how) << u"registered"_s << clear << none << true;
            QTest::addRow("none, %s", how) << u"none"_s << clear << none << false;
            QTest::addRow("an entry left behind, %s", how)
                << u"left behind"_s << clear << u"page=-1 yn=0 no= | 2:0/301/0"_s << false;
        }
    }
    void clearAndRelease() {
        QFETCH(QString, held);
        QFETCH(bool, clear);
        QFETCH(QString, state);
        QFETCH(bool, recordChanged);
        WorkingRecord r;
        if (held == u"taken")
            click(r, {{0, 1}});
        else if (held == u"registered")
            r.takeRegistered(104, u"01012345678"_s);
        else if (held == u"left behind")
            click(r, {{0, 1}, {2, 0}, {0, 1}});
        const quint64 generation = r.generation();
        QSignalSpy changed(&r, &WorkingRecord::changed);
        if (clear)
            r.clear();
        else
            r.release();
        QVERIFY2(describe(r) == state, qPrintable(describe(r)));
        QVERIFY2((r.generation() != generation) == recordChanged,
                 qPrintable(u"generation %1 -> %2"_s.arg(generation).arg(r.generation())));
        QVERIFY2(changed.size() == (recordChanged ? 1 : 0),
                 qPrintable(u"%1 signals"_s.arg(changed.size())));
    }

    // A registered number is list 0's record without a selected row: its row may be deleted
    // and marked done like any other (SelectedRowYN stays false), and it is released by a
    // double click on its row once the list shows it.
    void takeRegistered() {
        WorkingRecord r;
        QSignalSpy changed(&r, &WorkingRecord::changed);
        r.takeRegistered(102, u"01012345678"_s);
        QVERIFY2(describe(r) == u"page=0 yn=0 no=01012345678 | 0:-1/102/0"_s,
                 qPrintable(describe(r)));
        QCOMPARE(r.generation(), quint64(1));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(r.markedRowOfList0(), -1);
        QVERIFY2(!r.isWorkingRecord(0, -1), "no row is the working record yet");
        QVERIFY2(!r.isForeignNumber(u"010-1234-5678"_s), "its own number, as shown");
        QVERIFY2(r.isForeignNumber(u"01099998888"_s), "another number is another customer");

        r.follow(wlUserData, shown(0)); // 101, 102, 103
        QVERIFY2(describe(r) == u"page=0 yn=0 no=01012345678 | 0:1/102/0"_s,
                 qPrintable(describe(r)));
        QCOMPARE(r.markedRowOfList0(), 1);
        QVERIFY2(!r.selected(), "SelectedRowYN keeps its value");
        QVERIFY2(!r.isWorkingRecord(0, 1), "without a selected row, its row is not guarded");
        QCOMPARE(r.generation(), quint64(1));

        QCOMPARE(r.toggle(wlUserData, 1, shown(0)), WorkingRecord::Toggle::Released);
        QVERIFY2(describe(r) == u"page=-1 yn=0 no= |"_s, qPrintable(describe(r)));
        QCOMPARE(r.generation(), quint64(2));
    }
};

QTEST_GUILESS_MAIN(TestWorkingRecord)
#include "tst_workingrecord.moc"
