// What the agent arranged on the desk comes back at the next start in the same base
// folder: the window's place, the lists' column widths, the order of the sorted lists and
// their headers' arrows; a missing or damaged record of it gives the designed layout.

#include "app/inifile.h"
#include "app/session.h"
#include "data/worklists.h"
#include "desk/layoutmemory.h"
#include "desk/mainwindow.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "desk/worklisttabs.h"
#include "deskfixture.h"
#include "scripteddialogs.h"

#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// True only if the file opened and took all the bytes. The old content is dropped, and the file is
// closed when f goes out of scope, so a desk started afterwards reads the complete text.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QRect area() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The section of a grid's column by its field.
int column(const WorkListGrid* g, const QString& field) {
    // The index in looks().columns is also used as the header's section number, so the result can
    // go straight to resizeSection() or be compared with sortIndicatorSection(). Case is ignored;
    // an unknown field gives -1.
    const auto& cols = g->looks().columns;
    for (int c = 0; c < cols.size(); ++c) {
        if (cols.at(c).field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

// The widths an agent can set: the fill column follows the window.
QList<int> settableWidths(const WorkListGrid* g) {
    // The fill column is set to -1 and not removed, so positions and the number of columns still
    // count in a comparison. With the last column filling, 40, 151, 300 becomes 40, 151, -1.
    QList<int> widths = g->columnWidths();
    for (int c = 0; c < widths.size(); ++c) {
        if (g->looks().columns.at(c).fills)
            widths[c] = -1;
    }
    return widths;
}

} // namespace

// A test plays two starts of the program by building two desks one after the other over the same
// base folder. What the second one shows can then only come from the files the first one left or
// the test wrote.
class TestLayoutMemory : public QObject {
    Q_OBJECT
    DeskFixture m_fx;

    QString iniPath() const {
        return settingsFileFor(m_fx.base(), QCoreApplication::applicationFilePath());
    }
    QString layoutPath() const { return layoutmemory::fileFor(iniPath()); }

    // Without read, the desk is shown but no login takes place. With it, the login signal is
    // emitted by hand and the lists are awaited. Failures only warn, because QVERIFY returns
    // without a value and cannot be used in a function that returns one.
    std::unique_ptr<TfmMain> desk(bool read = false) {
        auto w = std::make_unique<TfmMain>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("the desk was not shown");
        if (read) {
            Q_EMIT w->phoneLink()->loginAccepted();
            if (!listsRead(w->workLists()))
                qWarning("the lists were not read in time");
        }
        return w;
    }

    static WorkListGrid* grid(TfmMain* w, WorkList list) { return w->workLists()->grid(list); }

    void clickHeader(TfmMain* w, WorkList list, int section) {
        QHeaderView* header = grid(w, list)->horizontalHeader();
        // The middle of the section, away from the edges, where a press would start a resize. A
        // section at 100 that is 50 wide is clicked at 125.
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        // Waiting here keeps a following click from arriving while the list is still being read.
        QVERIFY2(listsRead(w->workLists()), "the list is read again");
    }

    int addTarget(const QString& number) {
        // The row belongs to U001, the agent that init() puts into the session.
        m_fx.db.exec(u"INSERT INTO userData (date, recId, ucode, number, infor1, done, callcnt) "
                     "VALUES (CURDATE(), 0, 'U001', ?, '이름', 0, 0)"_s,
                     {number});
        return int(m_fx.db.admin().lastInsertId());
    }

private Q_SLOTS:
    void initTestCase() { m_fx.initTestCase(); }
    // Runs before every test and again before every data row, so no row sees a layout file left by
    // another.
    void init() {
        QVERIFY(m_fx.init());
        m_fx.addResults();
        session().MyUCode = u"U001"_s;
    }
    void cleanup() { m_fx.cleanup(); }

    void layoutComesBack() {
        ScriptedDialogs boxes;
        // Kept smaller than the screen so that the place can come back unchanged and the frame has
        // room. On an area of 1024 by 600 it is 944 by 540, with 40 pixels free on the left and
        // right.
        const QRect placed(area().left() + 40, area().top() + 30, qMin(1000, area().width() - 80),
                           qMin(650, area().height() - 60));
        QList<int> userData, called, ring;
        {
            auto w = desk();
            w->setGeometry(placed);
            // A window manager may apply the geometry late. Closing before it has arrived would
            // keep some other place.
            QTRY_COMPARE(w->geometry(), placed);
            WorkListGrid* g0 = grid(w.get(), wlUserData);
            g0->horizontalHeader()->resizeSection(column(g0, u"number"_s), 151);
            g0->horizontalHeader()->resizeSection(column(g0, u"callcnt"_s), 33);
            WorkListGrid* g1 = grid(w.get(), wlCalled);
            g1->horizontalHeader()->resizeSection(column(g1, u"date"_s), 177);
            WorkListGrid* g4 = grid(w.get(), wlRing);
            g4->horizontalHeader()->resizeSection(1, 123);
            // Two clicks on one column end in descending order, and the single click on the other
            // list below ends in ascending. Each list has to bring back its own direction.
            clickHeader(w.get(), wlUserData, column(g0, u"number"_s));
            clickHeader(w.get(), wlUserData, column(g0, u"number"_s));
            clickHeader(w.get(), wlCalled, column(g1, u"date"_s));
            userData = settableWidths(g0);
            called = settableWidths(g1);
            ring = settableWidths(g4);
            // Makes sure the resize took effect. Otherwise the comparison after the restart could
            // pass with nothing but designed widths on both sides.
            QCOMPARE(userData.at(column(g0, u"number"_s)), 151);
            // Closing is what writes the layout, so it has to come before the second desk is
            // built; destroying the window is not enough.
            w->close();
        }
        auto w = desk();
        QCOMPARE(w->geometry(), placed);
        QVERIFY2(area().contains(w->frameGeometry()), "the window lies within the screen");
        QCOMPARE(settableWidths(grid(w.get(), wlUserData)), userData);
        QCOMPARE(settableWidths(grid(w.get(), wlCalled)), called);
        QCOMPARE(settableWidths(grid(w.get(), wlRing)), ring);
        // This desk was opened without reading the lists, so the order and the arrow are already
        // set before any data arrives.
        QCOMPARE(w->workLists()->sortState(wlUserData), (SortState{u"number"_s, u"desc"_s}));
        QCOMPARE(w->workLists()->sortState(wlCalled), (SortState{u"date"_s, u"asc"_s}));
        QHeaderView* h0 = grid(w.get(), wlUserData)->horizontalHeader();
        QVERIFY2(h0->isSortIndicatorShown(), "the sorted list shows its arrow");
        QCOMPARE(h0->sortIndicatorSection(), column(grid(w.get(), wlUserData), u"number"_s));
        QCOMPARE(h0->sortIndicatorOrder(), Qt::DescendingOrder);
        QHeaderView* h1 = grid(w.get(), wlCalled)->horizontalHeader();
        QCOMPARE(h1->sortIndicatorSection(), column(grid(w.get(), wlCalled), u"date"_s));
        QCOMPARE(h1->sortIndicatorOrder(), Qt::AscendingOrder);
        QVERIFY2(!grid(w.get(), wlRing)->horizontalHeader()->isSortIndicatorShown(),
                 "a list its headers do not sort shows no arrow");
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    }

    void arrowFollowsEveryClick() {
        auto w = desk();
        WorkListGrid* g = grid(w.get(), wlCalled);
        QHeaderView* h = g->horizontalHeader();
        QCOMPARE(h->sortIndicatorSection(), 0); // by Id, the row number's column
        QCOMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
        const int number = column(g, u"number"_s);
        const int time = column(g, u"time"_s);
        // The direction turns at every click, onto another column too.
        const QList<std::pair<int, Qt::SortOrder>> clicks = {
            {number, Qt::AscendingOrder}, {number, Qt::DescendingOrder},
            {number, Qt::AscendingOrder}, {time, Qt::DescendingOrder},
            {time, Qt::AscendingOrder},   {number, Qt::DescendingOrder}};
        // The direction belongs to the list and not to the column: number goes ascending,
        // descending, ascending, then the first click on time gives descending. The very first
        // click gives ascending although the arrow already stood so on section 0, as no order had
        // been chosen yet.
        for (const auto& [section, order] : clicks) {
            clickHeader(w.get(), wlCalled, section);
            QCOMPARE(h->sortIndicatorSection(), section);
            QCOMPARE(h->sortIndicatorOrder(), order);
            const SortState s = w->workLists()->sortState(wlCalled);
            // The arrow and the order the list is sorted by are separate states, so both are
            // checked after each click.
            QCOMPARE(s.direction, order == Qt::AscendingOrder ? u"asc"_s : u"desc"_s);
        }
    }

    void listsAreFirstReadInTheKeptOrder() {
        // Added in the order 2222, 3333, 1111, which is neither ascending nor descending by
        // number. The expected result cannot come from the order of insertion, forwards or
        // backwards.
        addTarget(u"01022220000"_s);
        addTarget(u"01033330000"_s);
        addTarget(u"01011110000"_s);
        // Written before the desk exists, because the layout is taken up at the start. The record
        // has no window place and no widths, and the order alone must still be used.
        QVERIFY(writeBytes(layoutPath(), "[G1_UserData]\nsort=number\ndirection=desc\n"));
        auto w = desk(true);
        WorkListModel* m = w->workLists()->model(wlUserData);
        QStringList numbers;
        for (int r = 0; r < m->rowCount(); ++r)
            numbers << m->value(r, u"number"_s);
        QCOMPARE(numbers, (QStringList{u"01033330000"_s, u"01022220000"_s, u"01011110000"_s}));
        QHeaderView* h = grid(w.get(), wlUserData)->horizontalHeader();
        QCOMPARE(h->sortIndicatorSection(), column(grid(w.get(), wlUserData), u"number"_s));
        QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void unusableLayoutGivesTheDesignedOne_data() {
        QTest::addColumn<QByteArray>("content");
        // A null array means that no file is written at all; the other rows hold content, which
        // isNull() tells apart.
        QTest::newRow("missing") << QByteArray();
        // The content starts with a zero byte, so its length is given explicitly; a constructor
        // that looks for the end of the string would yield an empty array. The 1 taken off is the
        // literal's own terminator.
        static const char binary[] = "\x00\xff\xfe[Window\x01\nleft=\x80\x81";
        QTest::newRow("binary") << QByteArray(binary, sizeof binary - 1);
        // One bad part spoils its whole setting: 40 and 80 are not applied around the x, and date
        // is not used as the order when its direction is unknown. A sort value has to be a field
        // name and nothing more.
        QTest::newRow("not numbers")
            << QByteArray("[Window]\nleft=a\ntop=b\nwidth=wide\nheight=\nmaximized=x\n"
                          "[G1_UserData]\nwidths=40,x,80\nsort=number; DROP TABLE userData\n"
                          "direction=desc\n[G1_Called]\nsort=date\ndirection=sideways\n");
        // Lists of 3 and 14 widths are well-formed numbers but do not fit the columns. They are
        // dropped as a whole, not applied to the first columns.
        QTest::newRow("other columns") << QByteArray("[G1_UserData]\nwidths=10,20,30\n"
                                                     "[G1_Called]\nwidths=1,2,3,4,5,6,7,8,9,10,"
                                                     "11,12,13,14\nsort=\ndirection=\n");
        // Left and top are usable here, yet the window must not move to 5, 5: an impossible size
        // discards the place along with it.
        QTest::newRow("zero size") << QByteArray("[Window]\nleft=5\ntop=5\nwidth=0\nheight=-3\n");
    }
    void unusableLayoutGivesTheDesignedOne() {
        QFETCH(QByteArray, content);
        // The designed layout, from a base folder without the file.
        QRect designed;
        std::array<QList<int>, kWorkListCount> widths;
        {
            auto w = desk();
            designed = w->geometry();
            for (int i = 0; i < kWorkListCount; ++i)
                widths[size_t(i)] = settableWidths(grid(w.get(), WorkList(i)));
            w->hide(); // not closed: nothing is kept
        }
        // Proves that the measuring desk left nothing behind; otherwise the "missing" row would
        // start with a file.
        QVERIFY2(!QFile::exists(layoutPath()), "only a close writes the layout");
        if (!content.isNull())
            QVERIFY(writeBytes(layoutPath(), content));
        ScriptedDialogs boxes;
        auto w = desk();
        QCOMPARE(w->geometry(), designed);
        for (int i = 0; i < kWorkListCount; ++i)
            QCOMPARE(settableWidths(grid(w.get(), WorkList(i))), widths[size_t(i)]);
        for (WorkList list : {wlUserData, wlCalled}) {
            QCOMPARE(w->workLists()->sortState(list), SortState{});
            QCOMPARE(grid(w.get(), list)->horizontalHeader()->sortIndicatorSection(), 0);
        }
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
        // The damaged file is replaced by a good one at close.
        w->close();
        auto again = desk();
        // The close above wrote a record of the designed place, and reading it back must not shift
        // the window.
        QCOMPARE(again->geometry(), designed);
    }

    void placeOffTheScreenComesOnIt_data() {
        QTest::addColumn<QPoint>("at");
        // Both coordinates are far outside the screen, and the two rows take opposite directions
        // on each axis.
        QTest::newRow("far left, below") << QPoint(-50000, 90000);
        QTest::newRow("far right, above") << QPoint(70000, -4000);
    }
    void placeOffTheScreenComesOnIt() {
        QFETCH(QPoint, at);
        // At least 40 pixels smaller than the available area each way, so the window can be
        // brought back by moving it alone. That is why the size must come back exactly.
        const QSize size(qMin(700, area().width() - 40), qMin(500, area().height() - 40));
        IniFile ini(layoutPath());
        ini.writeInteger(u"Window"_s, u"left"_s, at.x());
        ini.writeInteger(u"Window"_s, u"top"_s, at.y());
        ini.writeInteger(u"Window"_s, u"width"_s, size.width());
        ini.writeInteger(u"Window"_s, u"height"_s, size.height());
        QVERIFY(ini.save());
        auto w = desk();
        // The frame counts and not just the content, so the title bar stays within reach too. It
        // is polled because the frame may be known only after the window is shown.
        QTRY_VERIFY2(area().contains(w->frameGeometry()), "the window is brought onto the screen");
        QCOMPARE(w->size(), size);
    }

    void largerThanTheScreenIsFitted() {
        IniFile ini(layoutPath());
        ini.writeInteger(u"Window"_s, u"left"_s, area().left());
        ini.writeInteger(u"Window"_s, u"top"_s, area().top());
        // The corner is valid and only the size is at fault, three times the area each way. The
        // resulting size is left open; the test asks only that the frame fits.
        ini.writeInteger(u"Window"_s, u"width"_s, area().width() * 3);
        ini.writeInteger(u"Window"_s, u"height"_s, area().height() * 3);
        QVERIFY(ini.save());
        auto w = desk();
        QTRY_VERIFY2(area().contains(w->frameGeometry()), "the window fits the screen");
    }

    void maximizedComesBack() {
        {
            auto w = desk();
            w->showMaximized();
            // The window must really be maximised before it is closed, as its state at that moment
            // is what is kept.
            QTRY_VERIFY(w->isMaximized());
            w->close();
        }
        auto w = desk();
        QVERIFY2(w->isMaximized(), "the window opens maximised again");
    }

    void settingsFileKeepsItsKeys() {
        // A comment line and several sections, so that a comment lost or a key reordered by the
        // desk would show up in the byte comparison.
        const QByteArray settings = "; agent's settings\n[login]\nuser=agent01\n[ACC]\nsec=5\n"
                                    "[RightWin]\nwidth=530\n[mms]\ntitle=title\nextname=*.png\n";
        QVERIFY(writeBytes(iniPath(), settings));
        {
            auto w = desk();
            WorkListGrid* g0 = grid(w.get(), wlUserData);
            g0->horizontalHeader()->resizeSection(column(g0, u"number"_s), 140);
            clickHeader(w.get(), wlUserData, column(g0, u"number"_s));
            w->setGeometry(QRect(area().topLeft() + QPoint(10, 10), QSize(900, 600)));
            QTRY_COMPARE(w->size(), QSize(900, 600));
            w->close();
        }
        // Only the right column's width may have moved with the window.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString expected = dir.filePath(u"expected.ini"_s);
        QVERIFY(writeBytes(expected, settings));
        // The expected file goes through the same IniFile class with just that one value taken
        // over from the real file. Any other difference between the two must then come from the
        // desk.
        IniFile edit(expected);
        edit.writeString(u"RightWin"_s, u"width"_s,
                         IniFile(iniPath()).readString(u"RightWin"_s, u"width"_s));
        QVERIFY(edit.save());
        QCOMPARE(bytesOf(iniPath()), bytesOf(expected));
        QVERIFY2(QFile::exists(layoutPath()), "the layout went to its own file");
        // One click on the number header is enough to record the order, and it must turn up here
        // and not in the settings file.
        QCOMPARE(IniFile(layoutPath()).readString(u"G1_UserData"_s, u"sort"_s), u"number"_s);
    }
};

QTEST_MAIN(TestLayoutMemory)
#include "tst_layoutmemory.moc"
