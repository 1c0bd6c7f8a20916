/*
 * Drives the phone book window and its entry dialog with simulated clicks and keys against a real
 * database, then checks what is shown, what is stored and which statements are built. The window's
 * statements run on a worker thread, so a test acts, waits in answered() and compares afterwards.
 * A separate administrator connection prepares rows, reads results back, plays the part of other
 * agents, and can hold a lock that keeps the worker waiting. Dialogs block the click that opens
 * them, so their answers are arranged beforehand: the entry dialog's by a queued timer, the
 * message boxes' by ScriptedDialogs.
 */
#include "app/config.h"
#include "app/helpers.h"
#include "data/companydb.h"
#include "data/dbworker.h"
#include "data/results.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "logcapture.h"
#include "scripteddialogs.h"
#include "testdb.h"
#include "windows/phonebook.h"
#include "windows/phoneentry.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Tests fill this by position, so the order counts: number, name, group, address, note. addEntry
// maps it to the column order of its INSERT, where the group comes before the name.
struct Entry {
    QString number, name, group, address, note;
};

// The administrator holds it; a statement on the worker that asks for it waits, and with it
// everything asked for after it on the same connection.
const QString kHeldLock = u"orb_phonebook_test"_s;

} // namespace

// The phone book against the real company database.
class TestPhoneBook : public QObject {
    Q_OBJECT
    TestDb m_db;
    // The worker is made first and released last, because the window is given a reference to it
    // and asks it for rows.
    std::unique_ptr<DbWorker> m_worker;
    std::unique_ptr<TfmViewPhone_Add> m_entry;
    std::unique_ptr<TfmViewPhone> m_book;

    // Stores a row behind the window's back. The new id is read from the administrator's
    // connection, the one that did the insert, as the last insert id belongs to a connection.
    int addEntry(const Entry& e) {
        m_db.exec(u"INSERT INTO orbdata.phone (number, grName, name, address, note) "
                  "VALUES (?, ?, ?, ?, ?)"_s,
                  {e.number, e.group, e.name, e.address, e.note});
        return int(m_db.admin().lastInsertId());
    }
    // The columns come in the order of the entry dialog's marks, number to note, so a mark can
    // serve as a column index in the edit test.
    ResultSet stored(int id) {
        return m_db.query(u"SELECT number, name, grName, address, note FROM orbdata.phone "
                          "WHERE Id = ?"_s,
                          {id});
    }
    // Counts in the table itself, so a test can compare what is stored with what the window shows.
    int storedCount() {
        return int(m_db.query(u"SELECT COUNT(*) FROM orbdata.phone"_s).integer(0, 0));
    }
    // Waits until every statement the phone book asked for has answered: they run on the
    // worker's thread, after the event that asked.
    bool answered() const {
        // qWaitFor keeps the event loop running, which lets the worker's answers reach the window.
        // A plain sleep would block them and isBusy() would not change. False means a minute
        // passed.
        return QTest::qWaitFor([this] { return !m_book->isBusy(); }, 60000);
    }
    // Showing the window is what starts the reading. A timeout only warns here, and the checks
    // that follow in the test then fail on the missing rows.
    TfmViewPhone& book() {
        m_book->show();
        if (!answered())
            qWarning("the phone book was not read in time");
        return *m_book;
    }
    QString shown(int row, int column) const {
        return m_book->model()->index(row, column).data().toString();
    }
    // Top to bottom as displayed, so comparing the list checks the order and the number of rows at
    // once.
    QStringList columnTexts(int column) const {
        QStringList texts;
        for (int r = 0; r < m_book->model()->rowCount(); ++r)
            texts << shown(r, column);
        return texts;
    }
    // visualRect answers in the viewport's coordinates, so clicks made with this point go to the
    // viewport, not to the grid. The row has to be scrolled into view for the point to hit it.
    QPoint cellCentre(int row, int column) const {
        return m_book->G2->visualRect(m_book->model()->index(row, column)).center();
    }
    void clickRow(int row, int column = TfmViewPhone::colName) {
        QTest::mouseClick(m_book->G2->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
    }
    // Aims at the middle of the section: near an edge the press would start resizing the column
    // instead of clicking it.
    void clickHeader(int column) {
        QHeaderView* h = m_book->G2->horizontalHeader();
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                        h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
    // Holds the worker's connection until letGo(): a job waits there for the
    // administrator's lock.
    void holdWorker(QObject* context) {
        // A timeout of 0 returns at once, and 1 means the lock was granted. The lock belongs to
        // the administrator's connection until letGo() or the end of that connection.
        QCOMPARE(m_db.query(u"SELECT GET_LOCK(?, 0)"_s, {kHeldLock}).integer(0, 0), 1);
        m_worker->run<bool>(
            context,
            [](Database& db) {
                // Waits up to 60 seconds for the lock and gives it back in the same statement. The
                // worker thus keeps nothing, and a test can call holdWorker again later.
                db.query({u"SELECT GET_LOCK(?, 60), RELEASE_LOCK(?)"_s, {kHeldLock, kHeldLock}});
                return true;
            },
            [](const DbOutcome<bool>&) {});
    }
    // Releasing a lock that is not held is no error to the server, so the scope guards and
    // cleanup() may repeat this after a test has already let go.
    void letGo() { m_db.query(u"SELECT RELEASE_LOCK(?)"_s, {kHeldLock}); }
    // Answers the entry dialog while it is up.
    static void answer(std::function<void(TfmViewPhone_Add&)> f) {
        // Must be called before the click that opens the dialog, since that click does not return
        // until the dialog closes. The timer fires inside the dialog's own event loop. The
        // function is captured by value because answer() has long returned by then.
        QTimer::singleShot(0, [f] {
            auto* d = qobject_cast<TfmViewPhone_Add*>(QApplication::activeModalWidget());
            QVERIFY(d);
            f(*d);
        });
    }

private Q_SLOTS:
    // Has to run before the first init(), which reads config() for the connection.
    void initTestCase() { setConfig(ClientConfig::load(TestDb::configPath())); }
    // Runs before each row of each test: empty tables first, then a new worker, window and dialog,
    // so neither a sort order nor a pending job passes from one row to the next.
    void init() {
        m_db.reset();
        m_worker = std::make_unique<DbWorker>(companydb::connectParams(m_db.host(), config()));
        m_book = std::make_unique<TfmViewPhone>(*m_worker, nullptr);
        m_entry = std::make_unique<TfmViewPhone_Add>(m_book.get());
        // The window opens this dialog for both adding and editing, so it is handed over before a
        // test can click.
        m_book->setEntryDialog(m_entry.get());
    }
    // Lets go of the lock first, so that a job still waiting for it can finish before the worker
    // is destroyed. Then the dialog goes before the window it was made on, and the window before
    // its worker.
    void cleanup() {
        letGo();
        m_entry.reset();
        m_book.reset();
        m_worker.reset();
    }

    void looks() {
        QCOMPARE(m_book->windowTitle(), u"내연락처"_s);
        QCOMPARE(m_book->size(), QSize(TfmViewPhone::kClientWidth, TfmViewPhone::kClientHeight));
        // Equal limits would fix the size; different ones leave the window resizable.
        QVERIFY(m_book->minimumSize() != m_book->maximumSize());
        QCOMPARE(m_book->G2->accessibleName(), u"내연락처"_s);
        QCOMPARE(m_book->G2->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(m_book->G2->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(m_book->G2->verticalHeader()->defaultSectionSize(), 22);
        QCOMPARE(m_book->G2->horizontalHeader()->height(), 24);
        // Left to right as the strip shows them, each spoken by its caption.
        const QList<QPushButton*> buttons = {m_book->bnAdd, m_book->bnEdit, m_book->bnDelete,
                                             m_book->pnSaveToExcel};
        const QStringList captions = {u"번호추가"_s, u"내역수정"_s, u"번호삭제"_s, u"엑셀출력"_s};
        // Shown first so that the layout has placed the buttons; their positions are compared
        // below.
        m_book->show();
        // Each button has to start further right than the one before it, which checks the visible
        // order and not just the captions.
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons.at(i)->accessibleName(), captions.at(i));
            if (i > 0)
                QVERIFY(buttons.at(i)->x() > buttons.at(i - 1)->x());
        }
        QCOMPARE(m_book->model()->headerData(TfmViewPhone::colNote, Qt::Horizontal).toString(),
                 u"노트"_s);
    }

    // Numbers are stored as bare digits and get their hyphens for display, with groups that depend
    // on the kind of number: 3-4-4 for 01012345678, 2-4-4 for 0212345678 and 4-4 for 15881234.
    void listReadOnShow_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("display");
        QTest::newRow("mobile") << u"01012345678"_s << u"010-1234-5678"_s;
        QTest::newRow("Seoul") << u"0212345678"_s << u"02-1234-5678"_s;
        QTest::newRow("company number") << u"15881234"_s << u"1588-1234"_s;
    }
    void listReadOnShow() {
        QFETCH(QString, number);
        QFETCH(QString, display);
        addEntry({number, u"홍길동"_s, u"친구"_s, u"서울 종로구"_s, u"메모"_s});
        // Before the window is first shown nothing has been read: no rows, and "-" in place of a
        // count.
        QCOMPARE(m_book->lbCounter1->text(), u"-"_s);
        QCOMPARE(m_book->model()->rowCount(), 0);
        book();
        QCOMPARE(m_book->model()->rowCount(), 1);
        QCOMPARE(columnTexts(TfmViewPhone::colRow), QStringList{u"1"_s});
        QCOMPARE(columnTexts(TfmViewPhone::colNumber), QStringList{display});
        QCOMPARE(columnTexts(TfmViewPhone::colName), QStringList{u"홍길동"_s});
        QCOMPARE(columnTexts(TfmViewPhone::colGrName), QStringList{u"친구"_s});
        QCOMPARE(columnTexts(TfmViewPhone::colAddress), QStringList{u"서울 종로구"_s});
        QCOMPARE(columnTexts(TfmViewPhone::colNote), QStringList{u"메모"_s});
        // Current row, then total. The first row has become current without a click, which is also
        // why edit and delete are enabled right after the reading.
        QCOMPARE(m_book->lbCounter1->text(), u"1/1"_s);
        QVERIFY(m_book->bnEdit->isEnabled());
        QVERIFY(m_book->bnDelete->isEnabled());
        QVERIFY(m_book->pnSaveToExcel->isEnabled());
    }

    // "0/0" says the table was read and is empty, whereas "-" says it was not read. Adding is the
    // one action that needs no row, so it alone stays enabled.
    void emptyBook() {
        book();
        QCOMPARE(m_book->lbCounter1->text(), u"0/0"_s);
        QVERIFY(m_book->bnAdd->isEnabled());
        QVERIFY(!m_book->bnEdit->isEnabled());
        QVERIFY(!m_book->bnDelete->isEnabled());
        QVERIFY(!m_book->pnSaveToExcel->isEnabled());
    }

    void counterWithThousandsSeparators() {
        // seq_1_to_1234 is a table the MariaDB sequence engine supplies on the fly, one row per
        // number. LPAD makes each a full mobile number: 1 becomes 01000000001.
        m_db.exec(u"INSERT INTO orbdata.phone (number, name) "
                  "SELECT CONCAT('010', LPAD(seq, 8, '0')), CONCAT('이름', seq) "
                  "FROM seq_1_to_1234"_s);
        book();
        QCOMPARE(m_book->lbCounter1->text(), u"1/1,234"_s);
        // Row indexes start at 0 and the counter at 1, so index 11 shows as 12.
        clickRow(11);
        QCOMPARE(m_book->currentRow(), 11);
        QCOMPARE(m_book->lbCounter1->text(), u"12/1,234"_s);
        // Ctrl+End moves to the last row, where both halves of the counter need the separator.
        QTest::keyClick(m_book->G2, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_book->lbCounter1->text(), u"1,234/1,234"_s);
    }

    // The direction is one toggle shared by the columns, starting as ascending and flipped by each
    // click before reading. The first click therefore sorts descending, and a click on another
    // column flips on from there. The "#" column is the exception: it sets Id ascending and clears
    // the toggle.
    void sortByHeader_data() {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QStringList>("names");
        // Entries in Id order: 가 (부산), 다 (대구), 나 (서울).
        QTest::newRow("none") << QList<int>{} << u"Id"_s << QString()
                              << QStringList{u"가"_s, u"다"_s, u"나"_s};
        QTest::newRow("name starts descending")
            << QList<int>{TfmViewPhone::colName} << u"name"_s << u"desc"_s
            << QStringList{u"다"_s, u"나"_s, u"가"_s};
        // Name turns the toggle to desc and address turns it back, so the addresses ascend: 대구,
        // 부산, 서울, which are the entries 다, 가, 나.
        QTest::newRow("next column carries the toggle on")
            << QList<int>{TfmViewPhone::colName, TfmViewPhone::colAddress} << u"address"_s
            << QString() << QStringList{u"다"_s, u"가"_s, u"나"_s};
        QTest::newRow("same column twice")
            << QList<int>{TfmViewPhone::colName, TfmViewPhone::colName} << u"name"_s << QString()
            << QStringList{u"가"_s, u"나"_s, u"다"_s};
        QTest::newRow("# orders by Id ascending")
            << QList<int>{TfmViewPhone::colName, TfmViewPhone::colRow} << u"Id"_s << QString()
            << QStringList{u"가"_s, u"다"_s, u"나"_s};
        // Name sets desc, "#" clears it, and address sets desc again: 서울, 부산, 대구, which are 나, 가,
        // 다. Without the reset the last click would sort ascending.
        QTest::newRow("# resets the toggle")
            << QList<int>{TfmViewPhone::colName, TfmViewPhone::colRow, TfmViewPhone::colAddress}
            << u"address"_s << u"desc"_s << QStringList{u"나"_s, u"가"_s, u"다"_s};
    }
    void sortByHeader() {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, key);
        QFETCH(QString, direction);
        QFETCH(QStringList, names);
        // The three are stored so that the orders by Id, by name and by address all differ; a
        // click that sorted by the wrong column would show.
        addEntry({u"0511112222"_s, u"가"_s, QString(), u"부산"_s, QString()});
        addEntry({u"0531112222"_s, u"다"_s, QString(), u"대구"_s, QString()});
        addEntry({u"0211112222"_s, u"나"_s, QString(), u"서울"_s, QString()});
        book();
        // Each click asks while the one before may still be reading: the last one is shown.
        for (int c : std::as_const(clicks))
            clickHeader(c);
        // The window stays busy until the last of the readings asked for has answered, so one wait
        // covers several clicks.
        QVERIFY2(answered(), "the list is read again");
        QCOMPARE(m_book->Key_Sort, key);
        QCOMPARE(m_book->Id_Sort, direction);
        QCOMPARE(columnTexts(TfmViewPhone::colName), names);
        // The row numbers follow the positions, not the entries.
        QCOMPARE(columnTexts(TfmViewPhone::colRow), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    }

    void sortResetOnShow() {
        addEntry({u"0511112222"_s, u"가"_s, QString(), QString(), QString()});
        addEntry({u"0211112222"_s, u"나"_s, QString(), QString(), QString()});
        book();
        clickHeader(TfmViewPhone::colName);
        QVERIFY2(answered(), "the list is read again");
        QCOMPARE(columnTexts(TfmViewPhone::colName), (QStringList{u"나"_s, u"가"_s}));
        // No wait is needed before the next checks: hiding clears the rows and the counter
        // directly.
        m_book->hide();
        // Closing lets go of the rows; the next opening reads the table afresh.
        QCOMPARE(m_book->model()->rowCount(), 0);
        QCOMPARE(m_book->lbCounter1->text(), u"-"_s);
        // Added while the window is closed, so it can appear only if the next opening reads the
        // table again.
        addEntry({u"0311112222"_s, u"다"_s, QString(), QString(), QString()});
        book();
        // The descending name order from before is gone; otherwise 다 would come first.
        QCOMPARE(m_book->Key_Sort, u"Id"_s);
        QCOMPARE(m_book->Id_Sort, QString());
        QCOMPARE(columnTexts(TfmViewPhone::colName), (QStringList{u"가"_s, u"나"_s, u"다"_s}));
    }

    // A column name or direction cannot be bound as a parameter, so both go into the statement's
    // text. That is why listStatement accepts just the known values and replaces others.
    void orderingOnlyFromTheFixedSet_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("text");
        QTest::newRow("name desc")
            << u"name"_s << u"desc"_s << u"SELECT * FROM phone ORDER BY name desc"_s;
        QTest::newRow("note ascending")
            << u"note"_s << QString() << u"SELECT * FROM phone ORDER BY note"_s;
        // A direction other than "desc" counts as ascending, while the known column is kept.
        QTest::newRow("unknown direction") << u"grname"_s << u"desc; DROP TABLE phone"_s
                                           << u"SELECT * FROM phone ORDER BY grname"_s;
        // An unknown column falls back to Id, and the direction goes with it: "desc" was asked for
        // but is not in the text.
        QTest::newRow("unknown column")
            << u"name, (SELECT 1)"_s << u"desc"_s << u"SELECT * FROM phone ORDER BY Id"_s;
        QTest::newRow("empty column")
            << QString() << QString() << u"SELECT * FROM phone ORDER BY Id"_s;
    }
    void orderingOnlyFromTheFixedSet() {
        QFETCH(QString, key);
        QFETCH(QString, direction);
        QFETCH(QString, text);
        const Statement s = phonebook::listStatement(key, direction);
        QCOMPARE(s.text, text);
        // Nothing is left to bind, as column and direction are already part of the text.
        QVERIFY(s.params.empty());
    }

    void addThroughTheEntryDialog_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void addThroughTheEntryDialog() {
        QFETCH(bool, confirm);
        addEntry({u"0511112222"_s, u"가"_s, u"친구"_s, QString(), QString()});
        addEntry({u"0211112222"_s, u"나"_s, u"가족"_s, QString(), QString()});
        book();
        QString caption, startNumber;
        QStringList offered;
        // Capturing the locals by reference works because the click on bnAdd below returns only
        // after the dialog has closed.
        answer([&](TfmViewPhone_Add& d) {
            caption = d.windowTitle();
            startNumber = d.etNumber->text();
            offered = d.groups();
            d.etNumber->setText(u"01055556666"_s);
            d.etName->setText(u"새 사람"_s);
            // Setting the index from code does not emit the signal QComboBox sends when a user
            // picks an item, so the handler is called by hand to take over the chosen group.
            d.cbGrName->setCurrentIndex(d.cbGrName->findText(u"가족"_s));
            d.cbGrNameSelect(d.cbGrName->currentIndex());
            d.etAddress->setText(u"인천"_s);
            d.mmNote->setPlainText(u"첫줄\n둘째줄"_s);
            (confirm ? d.bnOK : d.bnCancel)->click();
        });
        m_book->bnAdd->click();
        QVERIFY2(answered(), "the insert and the reading answered");
        QCOMPARE(caption, u"번호추가"_s);
        // A new entry does not start blank: the number field already holds the mobile prefix.
        QCOMPARE(startNumber, u"010"_s);
        // The groups come sorted, not in the order stored, where 친구 was first.
        QCOMPARE(offered, (QStringList{u"가족"_s, u"친구"_s}));
        if (!confirm) {
            // Cancelling must leave the worker idle and the list as it was, so this branch ends
            // before the checks on the new row.
            QVERIFY2(!m_book->isBusy(), "a cancelled entry runs nothing");
            QCOMPARE(storedCount(), 2);
            QCOMPARE(m_book->model()->rowCount(), 2);
            return;
        }
        const ResultSet r = m_db.query(u"SELECT number, name, grName, address, note "
                                       "FROM orbdata.phone WHERE name = '새 사람'"_s);
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.text(0, 0), u"01055556666"_s);
        QCOMPARE(r.text(0, 2), u"가족"_s);
        QCOMPARE(r.text(0, 3), u"인천"_s);
        // The editor's line break is LF; the table receives CR LF.
        QCOMPARE(r.text(0, 4), u"첫줄\r\n둘째줄"_s);
        // Read again, with the new entry as the current row.
        QCOMPARE(m_book->model()->rowCount(), 3);
        // In Id order the newest entry is last, index 2 of three rows, and the counter shows it as
        // 3/3.
        QCOMPARE(m_book->currentRow(), 2);
        QCOMPARE(shown(2, TfmViewPhone::colNumber), u"010-5555-6666"_s);
        QCOMPARE(m_book->lbCounter1->text(), u"3/3"_s);
    }

    // The mark says which field is typed into and, as an index, which column may change.
    void editWritesOnlyChangedColumns_data() {
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("typed");
        QTest::newRow("number") << int(TfmViewPhone_Add::mkNumber) << u"0319998888"_s;
        QTest::newRow("name") << int(TfmViewPhone_Add::mkName) << u"김철수"_s;
        QTest::newRow("group") << int(TfmViewPhone_Add::mkGrName) << u"거래처"_s;
        QTest::newRow("address") << int(TfmViewPhone_Add::mkAddress) << u"대전"_s;
        QTest::newRow("note") << int(TfmViewPhone_Add::mkNote) << u"새 메모"_s;
        // Clearing a field is a change like any other and has to be written, not mistaken for
        // "nothing typed".
        QTest::newRow("note emptied") << int(TfmViewPhone_Add::mkNote) << QString();
    }
    // Edits one field while another agent changes the same row, then checks that four columns keep
    // the other agent's values and one has the typed value. An update that wrote the whole form
    // back would restore the old texts and fail.
    void editWritesOnlyChangedColumns() {
        QFETCH(int, mark);
        QFETCH(QString, typed);
        const int id = addEntry({u"0311112222"_s, u"홍길동"_s, u"친구"_s, u"서울"_s, u"메모"_s});
        book();
        // What another agent stores while this one edits: only what this one changes may
        // replace it.
        const QStringList other = {u"0399999999"_s, u"다른이름"_s, u"다른그룹"_s, u"부산"_s,
                                   u"다른메모"_s};
        QStringList shownTexts;
        answer([&](TfmViewPhone_Add& d) {
            // Read before the other agent's update, and compared later with the original entry to
            // show that the dialog was filled from the selected row.
            shownTexts = {d.number(), d.name(), d.groupName(), d.address(), d.note()};
            // Runs while the dialog is open, between filling it and pressing OK, the moment at
            // which two edits overlap.
            m_db.exec(u"UPDATE orbdata.phone SET number = ?, name = ?, grName = ?, "
                      "address = ?, note = ? WHERE Id = ?"_s,
                      {other[0], other[1], other[2], other[3], other[4], id});
            switch (mark) {
            case TfmViewPhone_Add::mkNumber:
                d.etNumber->setText(typed);
                break;
            case TfmViewPhone_Add::mkName:
                d.etName->setText(typed);
                break;
            case TfmViewPhone_Add::mkGrName:
                d.etGrName->setText(typed);
                break;
            case TfmViewPhone_Add::mkAddress:
                d.etAddress->setText(typed);
                break;
            default:
                d.mmNote->setPlainText(typed);
            }
            d.bnOK->click();
        });
        m_book->bnEdit->click();
        QVERIFY2(answered(), "the update and the reading answered");
        QCOMPARE(m_entry->windowTitle(), u"내역수정"_s);
        QCOMPARE(shownTexts,
                 (QStringList{u"0311112222"_s, u"홍길동"_s, u"친구"_s, u"서울"_s, u"메모"_s}));
        QStringList expected = other;
        // For the mark of the name, for example, the expected row is 0399999999, 김철수, 다른그룹, 부산,
        // 다른메모.
        expected[mark] = typed;
        const ResultSet r = stored(id);
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(r.text(0, c), expected.at(c));
            // An emptied note has to be stored as empty text, not as NULL, which text() alone
            // might not tell apart.
            QVERIFY(!r.isNull(0, c));
        }
        // Read again: the list shows what is stored.
        QCOMPARE(shown(0, TfmViewPhone::colName), expected.at(TfmViewPhone_Add::mkName));
    }

    void editCancelledWritesAndReadsNothing() {
        const int id = addEntry({u"0311112222"_s, u"홍길동"_s, u"친구"_s, u"서울"_s, u"메모"_s});
        book();
        answer([&](TfmViewPhone_Add& d) {
            d.etName->setText(u"바뀜"_s);
            d.bnCancel->click();
        });
        // Another agent's entry arrives meanwhile; a cancelled edit does not read the list.
        addEntry({u"0211112222"_s, u"나"_s, QString(), QString(), QString()});
        m_book->bnEdit->click();
        QVERIFY2(!m_book->isBusy(), "a cancelled edit runs nothing");
        QCOMPARE(stored(id).text(0, 1), u"홍길동"_s);
        // The table now holds two entries; one row in the list shows that it was not read again.
        QCOMPARE(m_book->model()->rowCount(), 1);
    }

    // The marks switch columns on, in the fixed order number, name, grName, address, note, and the
    // parameters follow that order with the Id last. All five marks give 5 + 1 = 6 parameters, two
    // give 3.
    void editStatementOfTheMarks_data() {
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("params");
        // With no mark set the text is empty, so there is no statement to run, rather than an
        // UPDATE without columns.
        QTest::newRow("none") << QList<int>{0, 0, 0, 0, 0} << QString() << 0;
        QTest::newRow("all")
            << QList<int>{1, 1, 1, 1, 1}
            << u"UPDATE phone SET number = ?, name = ?, grName = ?, address = ?, note = ? "
               "WHERE Id = ?"_s
            << 6;
        QTest::newRow("name and note")
            << QList<int>{0, 1, 0, 0, 1} << u"UPDATE phone SET name = ?, note = ? WHERE Id = ?"_s
            << 3;
    }
    void editStatementOfTheMarks() {
        QFETCH(QList<int>, marks);
        QFETCH(QString, text);
        QFETCH(int, params);
        std::array<int, 5> changed{};
        for (int i = 0; i < 5; ++i)
            changed[std::size_t(i)] = marks.at(i);
        // The five texts are passed in whatever the marks say; those of unmarked columns must not
        // reach the parameters.
        const Statement s =
            phonebook::editStatement(7, changed, {u"n"_s, u"a"_s, u"g"_s, u"d"_s, u"o"_s});
        QCOMPARE(s.text, text);
        QCOMPARE(int(s.params.size()), params);
        // The Id belongs to the last placeholder, the one in WHERE. Out of place, it would be
        // written into a column and another value would select the row.
        if (params > 0)
            QCOMPARE(s.params.back(), SqlValue(7));
    }

    void deleteAsksWithTheStoredNumber_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("Cancel") << false;
    }
    void deleteAsksWithTheStoredNumber() {
        QFETCH(bool, yes);
        addEntry({u"0211112222"_s, u"가"_s, QString(), QString(), QString()});
        const int id = addEntry({u"01012345678"_s, u"나"_s, QString(), QString(), QString()});
        addEntry({u"0311112222"_s, u"다"_s, QString(), QString(), QString()});
        book();
        // Selects the middle entry, so that deleting the wrong neighbour or the first row by
        // default would be noticed.
        clickRow(1);
        ScriptedDialogs boxes;
        // The answer is set before the click, because the question is asked and answered inside
        // it.
        boxes.confirmAnswers = {yes};
        m_book->bnDelete->click();
        QVERIFY2(answered(), "the delete and the reading answered");
        // The question quotes the number as stored, 01012345678, not with the hyphens the list
        // shows.
        QCOMPARE(boxes.texts(), QStringList{u"정말로 전화번호[01012345678]를 삭제하시겠습니까?"_s});
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Confirm);
        QCOMPARE(stored(id).rowCount(), yes ? 0 : 1);
        QCOMPARE(columnTexts(TfmViewPhone::colName),
                 yes ? (QStringList{u"가"_s, u"다"_s}) : (QStringList{u"가"_s, u"나"_s, u"다"_s}));
        // The entry that moves up into the deleted row's place becomes the current one, so the
        // selection does not jump back to the top.
        if (yes)
            QCOMPARE(shown(m_book->currentRow(), TfmViewPhone::colName), u"다"_s);
    }

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("selected");
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << 3;
        QTest::newRow("A alone") << int(Qt::Key_A) << int(Qt::NoModifier) << 1;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, selected);
        // Latin names, and the entry starting with "a" is last: if the grid searched by typed
        // letters, pressing A would move the current row from 0 to 2.
        addEntry({u"0211112222"_s, u"zulu"_s, QString(), QString(), QString()});
        addEntry({u"0311112222"_s, u"bravo"_s, QString(), QString(), QString()});
        addEntry({u"0511112222"_s, u"alpha"_s, QString(), QString(), QString()});
        book();
        clickRow(0);
        m_book->G2->setFocus();
        QTest::keyClick(m_book->G2, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Ctrl+A selects the three rows and leaves the current row alone; the plain letter leaves
        // just the clicked row selected.
        QCOMPARE(int(m_book->G2->selectionModel()->selectedRows().size()), selected);
        // A letter never jumps to an entry starting with it.
        QCOMPARE(m_book->currentRow(), 0);
    }

    void doubleClickHandsTheEntryToTheDesk() {
        addEntry({u"0211112222"_s, u"가"_s, QString(), QString(), QString()});
        addEntry({u"01012345678"_s, u"홍길동"_s, u"친구"_s, u"서울 종로구"_s, u"메모\r\n둘째"_s});
        book();
        // The spy has to be connected before the double click, as it records only signals sent
        // after that.
        QSignalSpy chosen(m_book.get(), &TfmViewPhone::entryChosen);
        // The first press of a double click, as the mouse sends it.
        clickRow(1, TfmViewPhone::colAddress);
        QTest::mouseDClick(m_book->G2->viewport(), Qt::LeftButton, {},
                           cellCentre(1, TfmViewPhone::colAddress));
        QCOMPARE(chosen.size(), 1);
        const QList<QVariant> a = chosen.first();
        // The signal carries number, name, group, address and note in this order. The number comes
        // as stored, without the hyphens of the list, and the note keeps its CR LF.
        QCOMPARE(a.at(0).toString(), u"01012345678"_s);
        QCOMPARE(a.at(1).toString(), u"홍길동"_s);
        QCOMPARE(a.at(2).toString(), u"친구"_s);
        QCOMPARE(a.at(3).toString(), u"서울 종로구"_s);
        QCOMPARE(a.at(4).toString(), u"메모\r\n둘째"_s);
        // Choosing an entry does not close the phone book.
        QVERIFY(m_book->isVisible());
    }

    void exportAsksFirst_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("Cancel") << false;
    }
    void exportAsksFirst() {
        QFETCH(bool, yes);
        addEntry({u"0211112222"_s, u"가"_s, QString(), QString(), QString()});
        book();
        // No spreadsheet program can be found on an empty PATH, so Yes goes as far as that
        // message and never starts a real program.
        QTemporaryDir bin;
        // The real PATH is kept and put back directly after the click, before a check can fail and
        // leave the rest of the run with an empty one.
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        ScriptedDialogs boxes;
        boxes.confirmAnswers = {yes};
        m_book->pnSaveToExcel->click();
        qputenv("PATH", oldPath);
        QStringList expected{u"전체 자료를 엑셀 저장하시겠습니까?"_s};
        // Cancel ends at the question; Yes goes on to look for the program and reports that it is
        // missing.
        if (yes)
            expected << u"Excel이 설치되어 있지 않습니다!!!"_s;
        QCOMPARE(boxes.texts(), expected);
        QCOMPARE(storedCount(), 1);
        QVERIFY(m_book->isVisible());
    }

    // Holds the worker back to check what the window does in the meantime: it opens, takes a sort
    // click and one new entry, and refuses a second change until the first has answered.
    void answersWhileItsStatementsWait() {
        addEntry({u"0211112222"_s, u"가"_s, QString(), QString(), QString()});
        addEntry({u"0311112222"_s, u"나"_s, QString(), QString(), QString()});
        QObject held;
        holdWorker(&held);
        // A failing check returns from the test early; the guard frees the worker in that case
        // too.
        auto release = qScopeGuard([this] { letGo(); });
        m_book->show();
        // Open at once, its reading still waiting.
        QVERIFY(m_book->isVisible());
        QVERIFY(m_book->isBusy());
        QCOMPARE(m_book->model()->rowCount(), 0);
        QCOMPARE(m_book->lbCounter1->text(), u"-"_s);
        // A header click is taken meanwhile; its reading waits for the one running.
        clickHeader(TfmViewPhone::colName);
        // Key and direction change with the click itself, before the reading that uses them has
        // run.
        QCOMPARE(m_book->Key_Sort, u"name"_s);
        QCOMPARE(m_book->Id_Sort, u"desc"_s);
        int opened = 0;
        answer([&](TfmViewPhone_Add& d) {
            ++opened;
            d.etName->setText(u"가가"_s);
            d.bnOK->click();
        });
        // Reading still waits, yet adding is open: the dialog appears and OK queues the insert
        // behind the lock.
        m_book->bnAdd->click();
        QCOMPARE(opened, 1);
        // Until the insert answers, nothing more is written.
        QVERIFY2(!m_book->bnAdd->isEnabled() && !m_book->bnEdit->isEnabled() &&
                     !m_book->bnDelete->isEnabled(),
                 "the changes are refused while one waits");
        // Noted before the second attempt, so an extra insert or reading would show as a higher
        // number.
        const int waiting = m_worker->pendingJobs();
        // Unlike answer(), this accepts that no dialog is up, which is the expected outcome.
        // Should one open, it is counted and cancelled, so the test fails instead of hanging.
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<TfmViewPhone_Add*>(QApplication::activeModalWidget())) {
                ++opened;
                d->bnCancel->click();
            }
        });
        // Called directly because a disabled button ignores clicks; the refusal has to hold in the
        // handler as well.
        m_book->bnAddClick();
        // Lets the timer above fire. Without it the count of opened dialogs could not have changed
        // yet.
        QCoreApplication::processEvents();
        QCOMPARE(opened, 1);
        QCOMPARE(m_worker->pendingJobs(), waiting);
        QCOMPARE(m_book->model()->rowCount(), 0);
        letGo();
        QVERIFY2(answered(), "every statement answered");
        // One insert; the list in the order clicked, the new entry current.
        QCOMPARE(storedCount(), 3);
        // Descending by name, as clicked during the wait: 나, 가가, 가. The new entry is at index 1,
        // so the counter reads 2/3.
        QCOMPARE(columnTexts(TfmViewPhone::colName), (QStringList{u"나"_s, u"가가"_s, u"가"_s}));
        QCOMPARE(m_book->currentRow(), 1);
        QCOMPARE(m_book->lbCounter1->text(), u"2/3"_s);
        QVERIFY(m_book->bnAdd->isEnabled());
        QVERIFY(m_book->bnDelete->isEnabled());
    }

    void rowsArrivingAfterTheCloseAreNotKept() {
        addEntry({u"0211112222"_s, u"가"_s, QString(), QString(), QString()});
        QObject held;
        holdWorker(&held);
        auto release = qScopeGuard([this] { letGo(); });
        // Shown and hidden while the worker is held, so the reading can answer only after the
        // window has closed. Its rows must then be dropped, not put into the cleared list.
        m_book->show();
        m_book->hide();
        letGo();
        QVERIFY2(answered(), "the reading answered");
        QCOMPARE(m_book->model()->rowCount(), 0);
        QCOMPARE(m_book->lbCounter1->text(), u"-"_s);
        // Opened again while a reading of the last opening still waits: the new one is shown.
        holdWorker(&held);
        m_book->show();
        m_book->hide();
        // Stored between the two openings, so the list shown at the end must contain it.
        addEntry({u"0311112222"_s, u"나"_s, QString(), QString(), QString()});
        m_book->show();
        letGo();
        QVERIFY2(answered(), "the readings answered");
        QCOMPARE(columnTexts(TfmViewPhone::colName), (QStringList{u"가"_s, u"나"_s}));
        QCOMPARE(m_book->lbCounter1->text(), u"1/2"_s);
    }

    void failingStatementShowsItsText_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("header click") << u"header"_s;
        QTest::newRow("add") << u"add"_s;
        QTest::newRow("delete") << u"delete"_s;
    }
    void failingStatementShowsItsText() {
        QFETCH(QString, action);
        addEntry({u"0211112222"_s, u"가"_s, QString(), QString(), QString()});
        addEntry({u"0311112222"_s, u"나"_s, QString(), QString(), QString()});
        book();
        ScriptedDialogs boxes;
        LogCapture log;
        boxes.confirmAnswers = {true};
        // With the table renamed, the statements on it fail at the server, while the connection
        // itself stays good.
        m_db.exec(u"RENAME TABLE orbdata.phone TO orbdata.phone9"_s);
        QStringList expected;
        if (action == u"header"_s) {
            clickHeader(TfmViewPhone::colAddress);
            // The first header click sorts descending, hence "desc" in the expected text.
            expected << phonebook::listStatement(u"address"_s, u"desc"_s).text;
        } else if (action == u"add"_s) {
            answer([](TfmViewPhone_Add& d) {
                d.etName->setText(u"새 사람"_s);
                d.bnOK->click();
            });
            m_book->bnAdd->click();
            // A failed insert is still followed by a reading, so two statements fail, in this
            // order.
            expected << insertPhoneStatement({}, {}, {}, {}, {}).text
                     << phonebook::listStatement(u"Id"_s, QString()).text;
        } else {
            // No row was clicked: the first one is current after the reading, which gives the
            // number in the question. After it the delete and then the reading fail.
            m_book->bnDelete->click();
            expected << u"정말로 전화번호[0211112222]를 삭제하시겠습니까?"_s
                     << phonebook::deleteStatement(0).text
                     << phonebook::listStatement(u"Id"_s, QString()).text;
        }
        QVERIFY2(answered(), "the failing statements answered");
        // Named back before the checks, so a failing one does not leave the table missing for the
        // tests after it.
        m_db.exec(u"RENAME TABLE orbdata.phone9 TO orbdata.phone"_s);
        // An empty answer means that the expected texts match what was shown and logged; otherwise
        // it describes the difference and becomes the failure message.
        const QString wrong = boxes.failedStatementsLogged(expected, log.text());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(boxes.everyStatementHasACause(), qPrintable(boxes.texts().join(u'|')));
        QCOMPARE(boxes.shown.last().kind, ScriptedDialogs::Kind::Message);
        // The list stays as it was, and the window usable.
        QCOMPARE(columnTexts(TfmViewPhone::colName), (QStringList{u"가"_s, u"나"_s}));
        QVERIFY(m_book->isVisible());
        // With the table back, one click is enough to read again: an earlier failure must not
        // leave the window busy or blocked.
        clickHeader(TfmViewPhone::colRow);
        QVERIFY2(answered(), "the list is read again");
        QCOMPARE(m_book->model()->rowCount(), storedCount());
    }
};

// Starts a full QApplication, which the widgets, clicks and modal dialogs here need.
QTEST_MAIN(TestPhoneBook)
#include "tst_phonebook.moc"
