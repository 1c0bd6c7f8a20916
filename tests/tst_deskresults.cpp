/*
 * Runs a desk window against a test database and checks which rows the agent's presses store. A
 * test seeds rows through the administrator session m_db, builds the desk, takes or clicks a row,
 * presses a button, waits with listsRead, and then compares table contents, message boxes and the
 * desk's selection. The order matters: rows go in before the desk is built, a modal dialog's
 * answer is set up before the press that opens it, and re-read lists are compared only after the
 * wait. List numbers used throughout: 0 call targets, 1 call history, 2 prospects, 3 reservations,
 * 4 ring, 6 callbacks.
 */
#include "app/config.h"
#include "app/session.h"
#include "data/results.h"
#include "desk/edituserdata.h"
#include "desk/mainwindow.h"
#include "desk/resultdialogs.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "deskfixture.h"
#include "entry/client.h"
#include "link/phonelink.h"
#include "logcapture.h"
#include "scripteddialogs.h"
#include "scriptedserver.h"
#include "testdb.h"
#include "windows/phonebook.h"
#include "windows/phoneentry.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

// Results and record actions on the desk against the real company database: what each
// press made through the windows stores.
class TestDeskResults : public QObject {
    Q_OBJECT
    DeskFixture m_fx;
    // Bound to a member of m_fx, so it has to stay declared after it.
    TestDb& m_db = m_fx.db;

    using Desk = WorkingDesk;
    // Rows meant for the first reading are inserted before this call. The tests use the lists
    // straight after it without a listsRead, so any later change made behind the desk's back needs
    // a ReRead or a press to become visible.
    Desk desk() { return workingDesk(m_db.host()); }
    static QLineEdit* field(const Desk& d, const QString& name) {
        return find<QLineEdit>(d->customerPanel(), name);
    }
    // A click on a row of a list: it becomes the current row.
    static void click(const Desk& d, int list, int row) {
        // The tab comes forward first, because the mouse event goes to the grid's viewport at a
        // position computed from its layout, as it would for an agent looking at that list.
        find<QTabWidget>(d->workLists(), u"PageControl"_s)->setCurrentIndex(list);
        WorkListGrid* g = d->workLists()->grid(WorkList(list));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(g->model()->index(row, 2)).center());
    }
    // Seeds one row dated today for agent U001, the agent that init() logs in. A result of 0 is
    // stored as NULL, meaning no result yet; 1 makes the row appear among the prospects and 2
    // among the reservations. The reservation date is today too, so a row with result 2 is already
    // visible in list 3 when the desk starts.
    int addTarget(const QString& number, const SqlValue& note = u""_s, int result = 0,
                  int recId = 0) {
        m_db.exec(u"INSERT INTO userData (date, recId, ucode, number, infor1, note, result, rdate) "
                  "VALUES (CURDATE(), ?, 'U001', ?, '고객', ?, ?, CURDATE())"_s,
                  {recId, number, note, result == 0 ? SqlValue() : SqlValue(result)});
        // Read directly after the insert, before another insert on that session can replace the
        // value.
        return int(m_db.admin().lastInsertId());
    }
    // The tests address these columns by position: 0 result, 1 note, 2 callcnt, 4 exnote, 5 and 6
    // the reservation's date and time, 8 to 11 infor1 to infor4, 13 done. A new column belongs at
    // the end, otherwise the checks silently read the wrong one. A deleted row gives a set with
    // rowCount 0.
    ResultSet target(int id) {
        return m_db.query(
            u"SELECT result, note, callcnt, lastcall, exnote, rdate, rtime, number, "
            "infor1, infor2, infor3, infor4, recId, done FROM orbdata.userData WHERE Id = ?"_s,
            {id});
    }
    // A double click, unlike click(), makes the row the working record, the one the next result
    // press is stored for.
    static void take(const Desk& d, int list, int row) {
        find<QTabWidget>(d->workLists(), u"PageControl"_s)->setCurrentIndex(list);
        DeskFixture::doubleClickRow(d->workLists()->grid(WorkList(list)), row);
    }
    // Answers the next modal dialog while it is up.
    template <typename D> static void answer(std::function<void(D&)> f) {
        // Must be called before the press. The zero timer fires in the event loop that the modal
        // dialog runs, at a moment when the press itself has not returned. QVERIFY here leaves
        // only the lambda, yet still marks the test as failed if no dialog of type D is in front.
        QTimer::singleShot(0, [f] {
            auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
            QVERIFY(d);
            f(*d);
        });
    }

    // Answers every dialog D that opens while it lives, however late: some open only once
    // what they offer has been read on the database worker.
    template <typename D> struct AnswerEach {
        // The timer belongs to the struct, so polling ends with its scope. The connected lambda
        // holds this, so an instance must stay where it was built.
        QTimer poll;
        int opened = 0;
        // f has to close the dialog it is given. One that is still up at the next tick, 10 ms
        // later, is handed to f again and counted again.
        explicit AnswerEach(std::function<void(D&)> f) {
            poll.setInterval(10);
            QObject::connect(&poll, &QTimer::timeout, [this, f] {
                auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
                // Nothing modal yet, or a dialog of another type: keep polling, where answer()
                // would fail the test.
                if (!d)
                    return;
                ++opened;
                f(*d);
            });
            poll.start();
        }
    };

private Q_SLOTS:
    void initTestCase() { m_fx.initTestCase(); }
    // Runs before each test, so each starts from its own seeded data. The two user rows supply the
    // names that the callback list shows for U001 and U002.
    void init() {
        // On failure QVERIFY returns here, and nothing is written to a database that did not come
        // up.
        QVERIFY(m_fx.init());
        m_fx.addResults();
        m_db.exec(
            u"INSERT INTO user (ucode, name) VALUES ('U001', '김상담'), ('U002', '이상담')"_s);
        // Set before a desk is built, since the lists read the rows of this agent; addTarget
        // writes the same code.
        session().MyUCode = u"U001"_s;
    }
    void cleanup() { m_fx.cleanup(); }

    // Each row gives the stored note, what the agent types, and the note expected afterwards. The
    // new text is appended behind a slash, even when nothing was stored before.
    void resultOnACallTarget_data() {
        QTest::addColumn<SqlValue>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("a plus b") << SqlValue(u"a"_s) << u"b"_s << u"a/b"_s;
        // Characters are replaced one for one: the apostrophe becomes a space and the percent sign
        // becomes U+001F. With an empty stored note, "it's 100%" therefore ends as "/it s 100"
        // followed by that control character.
        QTest::newRow("quote and percent")
            << SqlValue(u""_s) << u"it's 100%"_s << u"/it s 100\u001f"_s;
        // Rows written by the server may hold NULL: the agent's note must not vanish.
        QTest::newRow("NULL note") << SqlValue() << u"b"_s << u"/b"_s;
        // The line feed typed in the panel is stored as carriage return plus line feed.
        QTest::newRow("two lines")
            << SqlValue(u"x"_s) << u"첫줄\n둘째줄"_s << u"x/첫줄\r\n둘째줄"_s;
    }
    // The plain road of a result: take a call target, type a note, press, and find result, note,
    // call count and last call time on that same row.
    void resultOnACallTarget() {
        QFETCH(SqlValue, stored);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        const int id = addTarget(u"01011112222"_s, stored);
        Desk d = desk();
        take(d, 0, 0);
        // Typed after the row is taken, because taking a record fills the panel.
        find<QPlainTextEdit>(d->callPanel(), u"mmNote"_s)->setPlainText(typed);
        QVERIFY2(pressResult(&d.all->fmMain, 3), "the result is pressed");
        // The press starts a re-reading on the database worker. Comparing the model before it has
        // finished would see the old rows.
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        const ResultSet r = target(id);
        QCOMPARE(r.integer(0, 0), 3);
        QCOMPARE(r.text(0, 1), after);
        // The count starts at 0 for a fresh row, so one press makes it 1.
        QCOMPARE(r.integer(0, 2), 1);
        QVERIFY(!r.isNull(0, 3));
        // Once the result is stored the call counts as over. The failing case at the end of this
        // class keeps its status instead.
        QCOMPARE(d->phoneLink()->callStatus(), csNone);
        // The working record stays; the panel is empty.
        QVERIFY(d->selection().SelectedRowYN);
        QCOMPARE(d->selection().Page[0].UserDataId, id);
        QVERIFY(find<QLineEdit>(d->customerPanel(), u"et1"_s)->text().isEmpty());
        // Re-read: the list shows the result.
        QCOMPARE(d->workLists()->model(WorkList(0))->value(0, u"resultStr"_s), u"통화완료"_s);
    }

    // A call target may point through recId to a row of callData. That row is updated only when
    // both the id and the number agree, and each data row breaks or keeps one of the two
    // conditions.
    void callDataRecordOfTheTarget_data() {
        QTest::addColumn<int>("recId");
        QTest::addColumn<QString>("dataNumber");
        QTest::addColumn<bool>("updated");
        QTest::newRow("recId 0") << 0 << u"01011112222"_s << false;
        QTest::newRow("recId 57") << 57 << u"01011112222"_s << true;
        // The id matches but the number differs, so the callData row belongs to someone else and
        // must keep its note.
        QTest::newRow("recId 57, other number") << 57 << u"01099999999"_s << false;
    }
    void callDataRecordOfTheTarget() {
        QFETCH(int, recId);
        QFETCH(QString, dataNumber);
        QFETCH(bool, updated);
        // The id is given explicitly so that recId 57 points at it. The NULL result lets the check
        // tell an untouched row from an updated one.
        m_db.exec(
            u"INSERT INTO callData (Id, number, result, note) VALUES (57, ?, NULL, '옛 메모')"_s,
            {dataNumber});
        addTarget(u"01011112222"_s, u""_s, 0, recId);
        Desk d = desk();
        take(d, 0, 0);
        find<QPlainTextEdit>(d->callPanel(), u"mmNote"_s)->setPlainText(u"새 메모"_s);
        QVERIFY2(pressResult(&d.all->fmMain, 4), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        const ResultSet c =
            m_db.query(u"SELECT result, note FROM orbdata.callData WHERE Id = 57"_s);
        // The result stays NULL exactly when no update was expected.
        QCOMPARE(c.isNull(0, 0), !updated);
        // Here the note is replaced, not appended: the expected text is the new note alone,
        // without the slash that userData would get.
        QCOMPARE(c.text(0, 1), updated ? u"새 메모"_s : u"옛 메모"_s);
    }

    // Both ways of leaving the dialog are expected to store the same reservation; the close box is
    // no cancel here.
    void prospectOpensTheReservationDialog_data() {
        QTest::addColumn<bool>("byCloseBox");
        QTest::newRow("OK") << false;
        QTest::newRow("close box still stores") << true;
    }
    // Follows a prospect (result 1, list 2) that becomes a reservation (result 2, list 3),
    // including the defaults the dialog offers and the extra note it stores.
    void prospectOpensTheReservationDialog() {
        QFETCH(bool, byCloseBox);
        const int id = addTarget(u"01033334444"_s, u"a"_s, 1);
        Desk d = desk();
        QCOMPARE(d->workLists()->model(WorkList(2))->rowCount(), 1);
        take(d, 2, 0);
        find<QPlainTextEdit>(d->callPanel(), u"mmNote"_s)
            ->setPlainText(u"다시 전화"_s);
        QDateTime shown;
        // Captures locals by reference. That works because pressResult returns only after the
        // modal dialog has closed, so they are still alive when the lambda runs.
        answer<TfmAddReserved>([&](TfmAddReserved& dlg) {
            // Read before anything is changed, to catch the date and time the dialog proposes by
            // itself.
            shown = dlg.dpDateTime->dateTime();
            dlg.mmRNote->setPlainText(u"오후 상담 '확정'"_s);
            if (byCloseBox)
                dlg.close();
            else
                dlg.bnOK->click();
        });
        QVERIFY2(pressResult(&d.all->fmMain, 2), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // The proposal is tomorrow at 14:00. The test leaves it alone, so the same values must
        // turn up in rdate and rtime below.
        QCOMPARE(shown.date(), QDate::currentDate().addDays(1));
        QCOMPARE(shown.time(), QTime(14, 0, 0));
        const ResultSet r = target(id);
        QCOMPARE(r.integer(0, 0), 2);
        // The panel's note is appended to the stored "a", while the dialog's own text goes to
        // exnote.
        QCOMPARE(r.text(0, 1), u"a/다시 전화"_s);
        // Both apostrophes became spaces, which leaves two spaces in the middle and one at the
        // end.
        QCOMPARE(r.text(0, 4), u"오후 상담  확정 "_s);
        QCOMPARE(r.text(0, 5), QDate::currentDate().addDays(1).toString(u"yyyy-MM-dd"_s));
        QCOMPARE(r.text(0, 6), u"14:00:00"_s);
        // Now a reservation for tomorrow: in the open-reservations view after the re-read.
        find<QRadioButton>(d->workLists(), u"cbViewAllday_Reserve"_s)->click();
        // Changing the view starts a reading of its own, so it needs its own wait.
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(d->workLists()->model(WorkList(3))->rowCount(), 1);
    }

    // The opposite direction: a reservation taken from list 3 opens the prospect dialog and comes
    // back with result 1.
    void reservationOpensTheProspectDialog() {
        const int id = addTarget(u"01055556666"_s, u""_s, 2);
        Desk d = desk();
        // The row shows without switching the view because addTarget dates the reservation today.
        QCOMPARE(d->workLists()->model(WorkList(3))->rowCount(), 1);
        take(d, 3, 0);
        answer<TfmAddPromising>([](TfmAddPromising& dlg) {
            dlg.mmPNote->setPlainText(u"구매 의향 100%"_s);
            dlg.bnOK->click();
        });
        QVERIFY2(pressResult(&d.all->fmMain, 1), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        const ResultSet r = target(id);
        QCOMPARE(r.integer(0, 0), 1);
        // The dialog's note gets the same replacement as the panel's: the percent sign is stored
        // as U+001F.
        QCOMPARE(r.text(0, 4), u"구매 의향 100\u001f"_s);
        QCOMPARE(d->workLists()->model(WorkList(2))->rowCount(), 1); // prospects read again
    }

    // Makes the prospect update fail on a real server error and expects a message with its cause,
    // the statement in the log, and a desk that stays open.
    void failingProspectUpdateLogsTheStatement() {
        addTarget(u"01055556666"_s, u""_s, 2);
        Desk d = desk();
        take(d, 3, 0);
        // Renamed only after the row was taken, so the first reading and the double click still
        // work and the update, which writes exnote, is what fails.
        m_db.exec(u"ALTER TABLE orbdata.userData RENAME COLUMN exnote TO exnote9"_s);
        ScriptedDialogs boxes;
        LogCapture log;
        // OK is pressed without typing, since the statement fails whatever it carries.
        answer<TfmAddPromising>([](TfmAddPromising& dlg) { dlg.bnOK->click(); });
        QVERIFY2(pressResult(&d.all->fmMain, 1), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // Restored before the checks, because a failing check leaves the method at once.
        m_db.exec(u"ALTER TABLE orbdata.userData RENAME COLUMN exnote9 TO exnote"_s);
        // Built with dummy arguments because just the statement's text, with its placeholders, is
        // looked for in the log.
        const QString wrong =
            boxes.failedStatementsLogged({prospectResultStatement(0, 0, {}, {}).text}, log.text());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(boxes.everyStatementHasACause(), qPrintable(boxes.texts().join(u'|')));
        QVERIFY(d->isVisible());
    }

    // A result on a callback assigned to another agent hands it to the agent who pressed. The
    // change is checked in the table and as the name shown in the list.
    void callbackTakenOver() {
        m_db.exec(u"INSERT INTO callback (date, time, number, req, ucode) VALUES (CURDATE(), "
                  "'10:00:00', '0311112222', 2, 'U002')"_s);
        Desk d = desk();
        // The list shows the name from the user table, not the code U002.
        QCOMPARE(d->workLists()->model(WorkList(6))->value(0, u"username"_s), u"이상담"_s);
        take(d, 6, 0);
        QVERIFY2(pressResult(&d.all->fmMain, 5), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(m_db.query(u"SELECT ucode FROM orbdata.callback"_s).text(0, 0), u"U001"_s);
        QCOMPARE(d->workLists()->model(WorkList(6))->value(0, u"username"_s), u"김상담"_s);
    }

    // A record taken from the call history has no target to store into. Even a call target with
    // the very same number must not be touched.
    void callHistoryStoresNothing() {
        m_db.exec(u"INSERT INTO called (date, time, ucode, number) VALUES (CURDATE(), '10:00:00', "
                  "'U001', '01012345678')"_s);
        // Same number as the history row, so an update that searched by number would be noticed.
        const int id = addTarget(u"01012345678"_s, u"a"_s);
        Desk d = desk();
        take(d, 1, 0);
        find<QPlainTextEdit>(d->callPanel(), u"mmNote"_s)->setPlainText(u"b"_s);
        ScriptedDialogs boxes;
        QVERIFY2(pressResult(&d.all->fmMain, 3), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(target(id).text(0, 1), u"a"_s);
        // No box at all: neither an error nor the question whether to register the number.
        QVERIFY(boxes.shown.isEmpty());
    }

    // With no working record, a result press on a number in the panel offers to register it first.
    // The new row then becomes the working record and takes the result in the same press.
    void registrationByAResultPress() {
        Desk d = desk();
        ScriptedDialogs boxes;
        // Spaces and hyphens are dropped, leaving 0101234567899. That is 13 digits, so the last
        // one is cut and 010123456789 is both asked about and stored.
        find<QLineEdit>(d->customerPanel(), u"et1"_s)
            ->setText(u" 010-1234-5678-99 "_s);
        // 70 characters, to show that the stored name is cut to 64.
        find<QLineEdit>(d->customerPanel(), u"et2"_s)->setText(QString(70, u'가'));
        // The fields do not share numbers with the columns: et2 is stored as infor1, et3 as infor2
        // and et5 as infor4.
        find<QLineEdit>(d->customerPanel(), u"et5"_s)->setText(u"구분"_s);
        find<QPlainTextEdit>(d->callPanel(), u"mmNote"_s)->setPlainText(u"첫 통화"_s);
        boxes.confirmAnswers = {true};
        QVERIFY2(pressResult(&d.all->fmMain, 8), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // The question shows the number in the form in which it will be stored, not as it was
        // typed.
        QCOMPARE(boxes.texts(),
                 QStringList{u"전화번호[010123456789]를 호출자료에 등록하시겠습니까?"_s});
        const ResultSet r = m_db.query(u"SELECT Id, number, infor1, infor4, recId, note, result "
                                       "FROM orbdata.userData"_s);
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.text(0, 1), u"010123456789"_s); // digits, cut to 12
        QCOMPARE(r.text(0, 2), QString(64, u'가'));
        QCOMPARE(r.text(0, 3), u"구분"_s);
        // A number registered by hand points to no callData row.
        QCOMPARE(r.integer(0, 4), 0);
        // The new row is the working record of list 0 and took the result.
        QCOMPARE(d->selection().Selectedpage, 0);
        QCOMPARE(d->selection().Page[0].UserDataId, int(r.integer(0, 0)));
        QCOMPARE(d->selection().Page[0].GridRow, 0);
        QCOMPARE(d->selection().Page[0].UsingId, 0);
        // The registration leaves the note empty and the result appends to it, hence the leading
        // slash.
        QCOMPARE(r.text(0, 5), u"/첫 통화"_s);
        QCOMPARE(r.integer(0, 6), 8);
        QCOMPARE(d->workLists()->model(WorkList(0))->rowCount(), 1);
    }

    // Two ways in which the registration ends without a new row: the agent says no, or the number
    // is already there.
    void registrationCancelledOrDuplicate_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("Cancel stores nothing") << false;
        QTest::newRow("duplicate warns") << true;
    }
    // In both cases the panel is emptied and no working record is left behind.
    void registrationCancelledOrDuplicate() {
        QFETCH(bool, existing);
        if (existing)
            addTarget(u"01012345678"_s, u"a"_s);
        Desk d = desk();
        ScriptedDialogs boxes;
        // The flag doubles as the answer: the new number is declined, while the existing one is
        // confirmed so that the press gets as far as the duplicate check.
        boxes.confirmAnswers = {existing};
        find<QLineEdit>(d->customerPanel(), u"et1"_s)->setText(u"010-1234-5678"_s);
        QVERIFY2(pressResult(&d.all->fmMain, 7), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(m_db.query(u"SELECT COUNT(*) FROM orbdata.userData"_s).integer(0, 0),
                 existing ? 1 : 0);
        if (existing) {
            // The last box, because the question comes before the warning.
            QCOMPARE(boxes.shown.last().kind, ScriptedDialogs::Kind::Warning);
            QCOMPARE(boxes.shown.last().text, u"전화번호[01012345678]는 이미 등록되어 있습니다."_s);
            // Id 1 is the row added above, the first in a table that starts empty. The result must
            // not have reached it either.
            QCOMPARE(target(1).text(0, 1), u"a"_s);
        }
        QVERIFY(find<QLineEdit>(d->customerPanel(), u"et1"_s)
                    ->text()
                    .isEmpty()); // emptied anyway
        QCOMPARE(d->selection().Selectedpage, -1);
    }

    // Gives the panel's text and the number expected in the table. The prefix *77 is removed as a
    // whole; dropping just the asterisk would leave 7701012345678 and cut the wrong digits.
    void registerButton_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        QTest::newRow("*77 prefix") << u"*7701012345678"_s << u"01012345678"_s;
        QTest::newRow("*77 with hyphens") << u" *77010-1234-5678"_s << u"01012345678"_s;
        // Server data shows hyphens; the number is stored as a result press stores it.
        QTest::newRow("hyphens dropped") << u"010-1234-5678"_s << u"01012345678"_s;
        // The same 13 digits as in the registration by a result press, cut to the same 12, so that
        // both roads find each other's rows.
        QTest::newRow("digits cut to 12") << u"010-1234-5678-99"_s << u"010123456789"_s;
        QTest::newRow("plain") << u"0212345678"_s << u"0212345678"_s;
    }
    // Registers through the button instead of a result: no question, no result, and the panel
    // keeps what it showed.
    void registerButton() {
        QFETCH(QString, field);
        QFETCH(QString, stored);
        Desk d = desk();
        d->phoneLink()->setPhoneLogin(true); // the register button is offered
        // The login alone does not refresh the buttons. This applies the new state, and click() on
        // a disabled button would do nothing.
        reEnable(&d.all->fmMain);
        ScriptedDialogs boxes;
        find<QLineEdit>(d->customerPanel(), u"et1"_s)->setText(field);
        find<QLineEdit>(d->customerPanel(), u"et3"_s)->setText(u"주소"_s);
        find<QPushButton>(d->customerPanel(), u"bnUserInsertData"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        const ResultSet r = m_db.query(u"SELECT number, infor2 FROM orbdata.userData"_s);
        QCOMPARE(r.rowCount(), 1);
        // The row holds the normalised digits, while the panel, checked below, still shows the
        // text as it was entered.
        QCOMPARE(r.text(0, 0), stored);
        QCOMPARE(r.text(0, 1), u"주소"_s);
        QVERIFY(boxes.shown.isEmpty()); // no question before the insert
        QCOMPARE(find<QLineEdit>(d->customerPanel(), u"et1"_s)->text(),
                 field); // the panel is left as it was
        QCOMPARE(d->workLists()->model(WorkList(0))->rowCount(), 1);
        // Pressing again finds what was stored and registers nothing twice.
        find<QPushButton>(d->customerPanel(), u"bnUserInsertData"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // The second press goes through the same normalising, so even the hyphenated and the cut
        // number match the row stored by the first.
        QCOMPARE(m_db.query(u"SELECT COUNT(*) FROM orbdata.userData"_s).integer(0, 0), 1);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Warning);
    }

    // The register button finds the row stored as digits although the panel shows hyphens:
    // no second row beside the customer's own.
    void registerButtonFindsTheDigits() {
        addTarget(u"01012345678"_s, u"a"_s);
        Desk d = desk();
        d->phoneLink()->setPhoneLogin(true);
        reEnable(&d.all->fmMain);
        ScriptedDialogs boxes;
        // Hyphenated on purpose: the lookup has to compare the digits, as the row was stored
        // without hyphens.
        field(d, u"et1"_s)->setText(u"010-1234-5678"_s);
        find<QPushButton>(d->customerPanel(), u"bnUserInsertData"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // The warning names the digits, and it is the only box shown.
        QCOMPARE(boxes.texts(), QStringList{u"전화번호[01012345678]는 이미 등록되어 있습니다."_s});
        QCOMPARE(m_db.query(u"SELECT COUNT(*) FROM orbdata.userData"_s).integer(0, 0), 1);
    }

    // The working record is a customer, not a row position: when the rows move at a
    // re-reading, the mark and the guard move with the customer.
    void workingRecordFollowsItsRow() {
        addTarget(u"01011110000"_s);
        const int b = addTarget(u"01022220000"_s);
        const int c = addTarget(u"01033330000"_s);
        Desk d = desk();
        // The pointer is kept for the whole test: a re-reading changes the rows of this model, not
        // the model itself.
        WorkListModel* m = d->workLists()->model(WorkList(0));
        // Row 2 is customer c, the third one added.
        take(d, 0, 2);
        QCOMPARE(m->markedRow(), 2);
        // The first row done while only open rows show: the rows below move up.
        click(d, 0, 0);
        auto* done = find<QPushButton>(d->workLists(), u"bnDone_UserData"_s);
        auto* remove = find<QPushButton>(d->workLists(), u"bnDelete_UserData"_s);
        QVERIFY(done->isEnabled());
        // Marks the first customer done. That row drops out of the open rows, so b moves to row 0
        // and c from row 2 to row 1.
        done->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->value(1, u"number"_s), u"01033330000"_s);
        QCOMPARE(m->markedRow(), 1);
        // The selection keeps a row number besides the id, and it has to be corrected together
        // with the model's mark.
        QCOMPARE(d->selection().Page[0].GridRow, 1);
        // Its own row is still guarded; the other customer's row is not.
        click(d, 0, 1);
        QVERIFY2(!remove->isEnabled(), "the working record cannot be deleted");
        // Both buttons are off on the working record. The same guard kept to the old row number
        // would now block nobody and leave c unprotected.
        QVERIFY(!done->isEnabled());
        click(d, 0, 0);
        QVERIFY(remove->isEnabled());
        // A result lands on the working record and the record stays on its row.
        QVERIFY2(pressResult(&d.all->fmMain, 3), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // Column 2 is the call count: c was called once and its neighbour b not at all.
        QCOMPARE(target(c).integer(0, 2), 1);
        QCOMPARE(target(b).integer(0, 2), 0);
        QCOMPARE(m->markedRow(), 1);
        // Gone from the list (deleted on another desk): released at the next reading.
        m_db.exec(u"DELETE FROM orbdata.userData WHERE Id = ?"_s, {c});
        // The desk knows nothing of a deletion made elsewhere until the list is read again.
        d->workLists()->ReRead(wlUserData);
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // -1 stands for no working record. Selection, flag and mark are released together.
        QCOMPARE(d->selection().Selectedpage, -1);
        QVERIFY(!d->selection().SelectedRowYN);
        QCOMPARE(m->markedRow(), -1);
    }

    // A reading that fails (the database stumbling) shows its statement but says nothing
    // of the rows: the working record stays, and the next reading finds its row again.
    void failedReadingKeepsTheRecord() {
        addTarget(u"01011110000"_s);
        const int b = addTarget(u"01022220000"_s);
        Desk d = desk();
        take(d, 0, 1);
        ScriptedDialogs boxes;
        // The reading filters on ucode, so without that column the statement fails on the server
        // and the list gets no rows.
        m_db.exec(u"ALTER TABLE orbdata.userData RENAME COLUMN ucode TO ucode9"_s);
        d->workLists()->ReRead(wlUserData);
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // Renamed back at once, so the following reading succeeds.
        m_db.exec(u"ALTER TABLE orbdata.userData RENAME COLUMN ucode9 TO ucode"_s);
        QCOMPARE(boxes.shown.size(), 1); // the failed statement
        // The list is empty, which must not be taken for a deleted customer: a failed reading is
        // no proof that the row is gone.
        QCOMPARE(d->workLists()->model(WorkList(0))->rowCount(), 0);
        QVERIFY(d->selection().SelectedRowYN);
        QCOMPARE(d->selection().Page[0].UserDataId, b);
        d->workLists()->ReRead(wlUserData);
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // The mark was lost with the rows and is found again through the id of the working record.
        QCOMPARE(d->workLists()->model(WorkList(0))->markedRow(), 1);
        QVERIFY2(pressResult(&d.all->fmMain, 3), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(target(b).integer(0, 0), 3);
    }

    // Delete and edit act on the customer they were opened for, even when the list is read
    // again (a server notice) while their box is up.
    void deleteAndEditKeepTheirRow_data() {
        QTest::addColumn<bool>("edit");
        QTest::newRow("delete") << false;
        QTest::newRow("edit") << true;
    }
    // While the box is open, the first customer disappears and the list is read again. The action
    // must still reach b, although c now stands on the row that was clicked.
    void deleteAndEditKeepTheirRow() {
        QFETCH(bool, edit);
        const int a = addTarget(u"01011110000"_s);
        const int b = addTarget(u"01022220000"_s);
        const int c = addTarget(u"01033330000"_s);
        Desk d = desk();
        click(d, 0, 1); // the row of b
        // Deletes a and requests a reading. The rows a, b, c become b, c, so an action going by
        // row 1 would hit c.
        const auto rowsMove = [&] {
            m_db.exec(u"DELETE FROM orbdata.userData WHERE Id = ?"_s, {a});
            d->workLists()->ReRead(wlUserData); // c is on row 1 now
        };
        ScriptedDialogs boxes;
        if (edit) {
            // The rows move while the dialog is open and before OK, the moment at which a
            // remembered row number would go stale.
            answer<TfmEditUserData>([&](TfmEditUserData& dlg) {
                rowsMove();
                dlg.etInfor4->setText(u"고친 값"_s);
                dlg.bnOK->click();
            });
            find<QPushButton>(d->workLists(), u"bnEdit_UserData"_s)->click();
            QVERIFY2(listsRead(d->workLists()), "the lists are read again");
            QCOMPARE(target(b).text(0, 11), u"고친 값"_s);
            // The neighbour that moved into b's old place has to stay without the new text.
            QCOMPARE(target(c).text(0, 11), QString());
        } else {
            boxes.confirmAnswers = {true};
            // Called while the question is up, so the rows move before the answer arrives.
            boxes.onShow = [&](const ScriptedDialogs::Shown&) {
                rowsMove();
            };
            find<QPushButton>(d->workLists(), u"bnDelete_UserData"_s)->click();
            QVERIFY2(listsRead(d->workLists()), "the lists are read again");
            // The box names b's number, and b is the row that has to go.
            QCOMPARE(boxes.texts(), QStringList{u"정말로 [01022220000]번호를 삭제하시겠습니까?"_s});
            QCOMPARE(target(b).rowCount(), 0);
            QCOMPARE(target(c).rowCount(), 1);
        }
    }

    // A number registered by a result press is marked where the list shows it, and a double
    // click on another customer's row takes that customer.
    void registeredRowIsMarkedByItsId() {
        // An existing customer with a lower id holds row 0, so the newly registered one cannot be
        // there.
        const int other = addTarget(u"01099990000"_s);
        Desk d = desk();
        ScriptedDialogs boxes;
        boxes.confirmAnswers = {true};
        field(d, u"et1"_s)->setText(u"01012345678"_s);
        QVERIFY2(pressResult(&d.all->fmMain, 3), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        WorkListModel* m = d->workLists()->model(WorkList(0));
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->value(1, u"number"_s), u"01012345678"_s); // Id order: the new row is last
        QCOMPARE(m->markedRow(), 1);
        // The result press and the re-reading leave the mark on row 1, where the new customer
        // really is, and not on row 0.
        QCOMPARE(d->selection().Page[0].GridRow, 1);
        take(d, 0, 0);
        QVERIFY(d->selection().SelectedRowYN);
        // The double click must take the customer whose row it hit, even though another record was
        // being worked on.
        QCOMPARE(d->selection().Page[0].UserDataId, other);
        QCOMPARE(field(d, u"et1"_s)->text(), u"01099990000"_s);
        QCOMPARE(m->markedRow(), 0);
    }

    // Another customer's number in the panel ends the working record before anything is
    // dialled or stored: the result then takes the registration road. The record's own
    // number, however written, keeps it.
    void foreignNumberReleasesTheRecord_data() {
        // Covers the ways a number gets into the panel: typed, from an answered call, or from the
        // phone book. The last two data rows bring the record's own number and must not release
        // it.
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("released");
        QTest::newRow("typed") << u"typed"_s << u"01077778888"_s << true;
        QTest::newRow("answered call") << u"answer"_s << u"01077778888"_s << true;
        QTest::newRow("phone book") << u"phonebook"_s << u"01077778888"_s << true;
        QTest::newRow("own number with hyphens") << u"typed"_s << u"010-1111-2222"_s << false;
        QTest::newRow("own number answered") << u"answer"_s << u"01011112222"_s << false;
    }
    // Presses one result to empty the panel, brings in a number, checks whether the record was
    // released, then presses a second result to see where it goes.
    void foreignNumberReleasesTheRecord() {
        QFETCH(QString, way);
        QFETCH(QString, number);
        QFETCH(bool, released);
        const int id = addTarget(u"01011112222"_s, u"a"_s);
        Desk d = desk();
        d->phoneLink()->setPhoneLogin(true); // the panel takes a number
        take(d, 0, 0);
        QVERIFY2(
            pressResult(&d.all->fmMain, 3),
            "the result is pressed"); // the panel is emptied, the record stays for a second result
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QVERIFY(d->selection().SelectedRowYN);
        // Setting the text is enough: the release is expected at once, without any press in
        // between.
        if (way == u"typed")
            field(d, u"et1"_s)->setText(number);
        else if (way == u"answer") {
            // Answering in the ring window hands the caller's number to the panel.
            d.all->fmRing.showCall(number, {});
            d.all->fmRing.bnAnswerClick();
        } else
            d->takePhoneBookEntry(number, u"이름"_s, {}, {}, {});
        // Selection, flag and mark are checked together, since they must agree either way: all
        // released or all kept on list 0.
        QCOMPARE(d->selection().Selectedpage, released ? -1 : 0);
        QCOMPARE(d->selection().SelectedRowYN, !released);
        QCOMPARE(d->workLists()->model(WorkList(0))->markedRow(), released ? -1 : 0);
        // The next result.
        ScriptedDialogs boxes;
        // The registration question is declined, so a released record leads to no insert. If the
        // record was kept, no question comes and this answer goes unused.
        boxes.confirmAnswers = {false};
        QVERIFY2(pressResult(&d.all->fmMain, 4), "the result is pressed");
        const ResultSet r = target(id);
        // Only a kept record takes the second result: the count goes from 1 to 2 and the result
        // from 3 to 4. A released one stays at 1 and 3.
        QCOMPARE(r.integer(0, 2), released ? 1 : 2);
        QCOMPARE(r.integer(0, 0), released ? 3 : 4);
        QCOMPARE(boxes.texts(),
                 released
                     ? QStringList{u"전화번호[%1]를 호출자료에 등록하시겠습니까?"_s.arg(number)}
                     : QStringList{});
    }

    // A result for a working record that was deleted meanwhile stores nothing, and the agent
    // is told so instead of nothing at all.
    void resultOnAVanishedRecordIsTold_data() {
        // The same loss in the three lists that show userData rows, each with the result value
        // that makes the row appear there.
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("result"); // what makes the target show in the list
        QTest::newRow("call target") << 0 << 0;
        QTest::newRow("prospect") << 2 << 1;
        QTest::newRow("reservation") << 3 << 2;
    }
    // The row is deleted behind the desk's back after it was taken, so the update finds nothing to
    // change.
    void resultOnAVanishedRecordIsTold() {
        QFETCH(int, list);
        QFETCH(int, result);
        const int id = addTarget(u"01011112222"_s, u"a"_s, result);
        Desk d = desk();
        take(d, list, 0);
        QCOMPARE(d->selection().Selectedpage, list);
        m_db.exec(u"DELETE FROM orbdata.userData WHERE Id = ?"_s, {id});
        ScriptedDialogs boxes;
        // Which dialog opens depends on the list the record came from, not on the button: button 3
        // brings the reservation dialog from list 2 and the prospect dialog from list 3. A call
        // target opens none.
        if (list == 2)
            answer<TfmAddReserved>([](TfmAddReserved& dlg) { dlg.bnOK->click(); });
        if (list == 3)
            answer<TfmAddPromising>([](TfmAddPromising& dlg) { dlg.bnOK->click(); });
        QVERIFY2(pressResult(&d.all->fmMain, 3), "the result is pressed");
        QCOMPARE(boxes.texts(), QStringList{u"작업 중인 자료가 더 이상 존재하지 않습니다.\n"
                                            "결과를 저장하지 못했습니다."_s});
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Warning);
        // The lost record is released, so the next press does not aim at it again.
        QCOMPARE(d->selection().Selectedpage, -1);
        // The failed result must not bring the customer back as a new row either.
        QCOMPARE(m_db.query(u"SELECT COUNT(*) FROM orbdata.userData"_s).integer(0, 0), 0);
    }

    // The server reports changed rows, and setting U001 over U001 changes none. Zero changed rows
    // alone therefore does not mean that the callback is gone.
    void callbackAlreadyTheAgentsIsNoLoss() {
        m_db.exec(u"INSERT INTO callback (date, time, number, req, ucode) VALUES (CURDATE(), "
                  "'10:00:00', '0311112222', 2, 'U001')"_s);
        Desk d = desk();
        take(d, 6, 0);
        ScriptedDialogs boxes;
        QVERIFY2(pressResult(&d.all->fmMain, 5),
                 "the result is pressed"); // changes no row: it was the agent's already
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u" | "_s)));
        // The callback is still the working record, ready for another result.
        QCOMPARE(d->selection().Selectedpage, 6);
        // A callback that is gone, though, is told like any vanished record.
        m_db.exec(u"DELETE FROM orbdata.callback"_s);
        QVERIFY2(pressResult(&d.all->fmMain, 5), "the result is pressed");
        QCOMPARE(boxes.texts(), QStringList{u"작업 중인 자료가 더 이상 존재하지 않습니다.\n"
                                            "결과를 저장하지 못했습니다."_s});
        // Released, as with a vanished call target.
        QCOMPARE(d->selection().Selectedpage, -1);
    }

    // Goes through the done buttons of five lists. In the call targets and the open reservations
    // the finished row disappears; the view of all reservations still shows it as done.
    void doneAndConfirm() {
        const int open = addTarget(u"01011110000"_s);
        addTarget(u"01022220000"_s);
        // Counts in list 0 as well as in list 3, which is why three call targets are expected
        // below.
        addTarget(u"01044440000"_s, u""_s, 2); // a reservation for today
        m_db.exec(
            u"INSERT INTO ring (date, time, number, ucode) VALUES (CURDATE(), '09:00:00', '0101', 'U001')"_s);
        m_db.exec(
            u"INSERT INTO sms (date, time, number, content, ucode) VALUES (CURDATE(), '09:00:00', '0102', '문자', 'U001')"_s);
        m_db.exec(
            u"INSERT INTO callback (date, time, number, req, ucode) VALUES (CURDATE(), '09:00:00', '0103', 1, 'U001')"_s);
        Desk d = desk();
        QCOMPARE(d->workLists()->model(WorkList(0))->rowCount(), 3);
        find<QTabWidget>(d->workLists(), u"PageControl"_s)->setCurrentIndex(0);
        // No row was clicked: the button works on the list's current row, here the first one.
        find<QPushButton>(d->workLists(), u"bnDone_UserData"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // Done while "미완료만 보기": gone at the re-reading.
        QCOMPARE(d->workLists()->model(WorkList(0))->rowCount(), 2);
        // Column 13 is done. It is set on the first customer, whose row left the list.
        QCOMPARE(target(open).integer(0, 13), 1);

        QCOMPARE(d->workLists()->model(WorkList(3))->rowCount(), 1);
        find<QPushButton>(d->workLists(), u"bnDone_Reserve"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(d->workLists()->model(WorkList(3))->rowCount(), 0);
        // Shows finished reservations too, which proves that the row was only marked and not
        // deleted.
        find<QRadioButton>(d->workLists(), u"cbViewAll_Reserve"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(d->workLists()->model(WorkList(3))->rowCount(), 1);
        QCOMPARE(d->workLists()->model(WorkList(3))->value(0, u"done"_s), u"1"_s);

        // Pressed without bringing their tabs forward: click() needs an enabled button, not a
        // visible one. Each press waits for its own re-reading before the next.
        for (QPushButton* b :
             {find<QPushButton>(d->workLists(), u"bnDone_ring"_s),
              find<QPushButton>(d->workLists(), u"bnDone_SMS"_s),
              find<QPushButton>(d->workLists(), u"bnDone_CallBack"_s)}) {
            b->click();
            QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        }
        // Each table holds a single row, so no WHERE is needed to find it.
        for (const QString& t : {u"ring"_s, u"sms"_s, u"callback"_s})
            QCOMPARE(m_db.query(u"SELECT done FROM orbdata.%1"_s.arg(t)).integer(0, 0), 1);
        QCOMPARE(d->workLists()->model(WorkList(4))->value(0, u"done"_s), u"1"_s);
    }

    void doneWithoutRowsDoesNothing() {
        Desk d = desk();
        ScriptedDialogs boxes;
        // Always offered, even on an empty list, where it changes nothing and says nothing.
        QVERIFY(find<QPushButton>(d->workLists(), u"bnDone_ring"_s)->isEnabled());
        find<QPushButton>(d->workLists(), u"bnDone_ring"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // The same press on the empty SMS list, which must stay as silent.
        find<QPushButton>(d->workLists(), u"bnDone_SMS"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(d->workLists()->model(WorkList(4))->rowCount(), 0);
        QVERIFY(boxes.shown.isEmpty());
    }

    // The question quotes the number as the table holds it, hyphens included, unlike the
    // registration texts, which show digits.
    void deleteAsksWithTheStoredNumber() {
        addTarget(u"010-7777-8888"_s);
        Desk d = desk();
        ScriptedDialogs boxes;
        // Declined first: the row must survive. The second press is confirmed and removes it.
        boxes.confirmAnswers = {false};
        find<QPushButton>(d->workLists(), u"bnDelete_UserData"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(boxes.texts(), QStringList{u"정말로 [010-7777-8888]번호를 삭제하시겠습니까?"_s});
        QCOMPARE(d->workLists()->model(WorkList(0))->rowCount(), 1);
        boxes.confirmAnswers = {true};
        find<QPushButton>(d->workLists(), u"bnDelete_UserData"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(d->workLists()->model(WorkList(0))->rowCount(), 0);
        QCOMPARE(m_db.query(u"SELECT COUNT(*) FROM orbdata.userData"_s).integer(0, 0), 0);
    }

    // The index picks the edited input: 3 is the fourth infor field, 4 is the note.
    void editWritesOnlyTheChangedColumns_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        QTest::newRow("fourth field only") << 3 << u"새 구분"_s;
        QTest::newRow("note emptied") << 4 << QString();
    }
    // One input is edited while another desk has changed a different column. Only the edited
    // column may be written, so both changes survive.
    void editWritesOnlyTheChangedColumns() {
        QFETCH(int, which);
        QFETCH(QString, text);
        const int id = addTarget(u"01012345678"_s, u"/첫 통화/둘째"_s);
        m_db.exec(u"UPDATE orbdata.userData SET infor2 = '서울', infor4 = '옛 구분' WHERE Id = ?"_s,
                  {id});
        Desk d = desk();
        QString shownNumber;
        bool okBefore = true;
        answer<TfmEditUserData>([&](TfmEditUserData& dlg) {
            shownNumber = dlg.lbNumber->text();
            // OK is offered only once something differs from what the dialog opened with.
            okBefore = dlg.bnOK->isEnabled();
            // Indexes below 4 map to etInfor1 to etInfor4, so 3 finds etInfor4.
            if (which < 4)
                dlg.findChild<QLineEdit*>(u"etInfor%1"_s.arg(which + 1))->setText(text);
            else
                dlg.mmNote->setPlainText(text);
            dlg.bnOK->click();
        });
        // Someone else changes the row meanwhile: an untouched note must not be written
        // back over theirs, nor an untouched field.
        if (which < 4)
            m_db.exec(u"UPDATE orbdata.userData SET note = '/첫 통화/둘째/셋째' WHERE Id = ?"_s,
                      {id});
        else
            m_db.exec(u"UPDATE orbdata.userData SET infor2 = '부산' WHERE Id = ?"_s, {id});
        // The answer set up earlier runs inside this click, so the other desk's write above has
        // already happened and the desk's list still holds the older values.
        find<QPushButton>(d->workLists(), u"bnEdit_UserData"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // The dialog shows the number with hyphens, although it is stored as plain digits.
        QCOMPARE(shownNumber, u"010-1234-5678"_s);
        QVERIFY(!okBefore);
        const ResultSet r = target(id);
        if (which == 3) {
            QCOMPARE(r.text(0, 11), u"새 구분"_s);
            // The longer note of the other desk is still there, since the note was not edited in
            // the dialog.
            QCOMPARE(r.text(0, 1), u"/첫 통화/둘째/셋째"_s);
            QCOMPARE(r.text(0, 9), u"서울"_s);
        } else {
            // An emptied note is stored as an empty string and not as NULL.
            QVERIFY(!r.isNull(0, 1));
            QCOMPARE(r.text(0, 1), QString());
            QCOMPARE(r.text(0, 11), u"옛 구분"_s);
            QCOMPARE(r.text(0, 9), u"부산"_s);
        }
    }

    // The note is replaced whole by the dialog: when another desk changed it while the
    // dialog was open, nothing is written over it, the agent is told and gets the dialog
    // back with what they entered; stored again, it goes in over the note they were shown.
    // Case and trailing spaces count as a change: the column's collation would not see them.
    void editKeepsANoteChangedMeanwhile_data() {
        // The note another desk writes while the dialog is open. Every row differs from the "/첫
        // 통화" that the dialog started with.
        QTest::addColumn<QString>("otherNote");
        QTest::newRow("a result appended") << u"/첫 통화/다른 자리 통화"_s;
        QTest::newRow("only a trailing space") << u"/첫 통화 "_s;
        QTest::newRow("emptied") << QString();
    }
    // First OK: refused with a warning. Second OK: stored. The dialog reopens only after the
    // worker has answered, which is why AnswerEach is used and not a single answer.
    void editKeepsANoteChangedMeanwhile() {
        QFETCH(QString, otherNote);
        const int id = addTarget(u"01012345678"_s, u"/첫 통화"_s);
        m_db.exec(u"UPDATE orbdata.userData SET infor4 = '옛 구분' WHERE Id = ?"_s, {id});
        Desk d = desk();
        ScriptedDialogs boxes;
        QList<QPair<QString, QString>> opened; // note and infor4 at each opening
        QList<bool> okEnabled;
        AnswerEach<TfmEditUserData> agent([&](TfmEditUserData& dlg) {
            // Recorded before anything is typed, so the second entry shows what the reopened
            // dialog brings along by itself. infor(3) counts from 0 and is infor4.
            opened << qMakePair(dlg.note(), dlg.infor(3));
            okEnabled << dlg.bnOK->isEnabled();
            // Text is typed and the other note written at the first opening only. The second
            // opening just presses OK, so what gets stored comes from the texts the dialog was
            // given back.
            if (opened.size() == 1) {
                dlg.etInfor4->setText(u"새 구분"_s);
                dlg.mmNote->setPlainText(u"/첫 통화/고쳐 씀"_s);
                // Another desk's write while the dialog is open, on a session of its own.
                m_db.exec(u"UPDATE orbdata.userData SET note = ? WHERE Id = ?"_s, {otherNote, id});
            }
            dlg.bnOK->click();
        });
        find<QPushButton>(d->workLists(), u"bnEdit_UserData"_s)->click();
        // Waits for the second opening, not only for the click to return: the refusal arrives
        // later from the database worker.
        QVERIFY2(QTest::qWaitFor([&] { return opened.size() == 2; }, 20000),
                 qPrintable(u"the dialog opened %1 times; told: %2"_s.arg(opened.size()).arg(
                     boxes.texts().join(u" | "_s))));
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // The warning quotes the other desk's note, or (없음) when it was emptied. The quoted text
        // is compared trimmed, so the trailing space of the second data row need not show.
        QVERIFY2(boxes.shown.size() == 1 &&
                     boxes.shown.first().text.contains(u"저장하지 않았습니다"_s) &&
                     boxes.shown.first().text.contains(otherNote.isEmpty() ? u"(없음)"_s
                                                                           : otherNote.trimmed()),
                 qPrintable(u"told: %1"_s.arg(boxes.texts().join(u" | "_s))));
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Warning);
        // Opened again with the agent's own texts, ready to be stored.
        QCOMPARE(opened.at(1), qMakePair(u"/첫 통화/고쳐 씀"_s, u"새 구분"_s));
        // At first OK is off because nothing was changed. Reopened, it is on at once, since the
        // agent's texts already differ from the stored row.
        QCOMPARE(okEnabled, (QList<bool>{false, true}));
        // Stored at the second OK, over the note the box showed.
        const ResultSet r = target(id);
        QCOMPARE(r.text(0, 1), u"/첫 통화/고쳐 씀"_s);
        // The refused first attempt dropped nothing: the infor field goes in together with the
        // note.
        QCOMPARE(r.text(0, 11), u"새 구분"_s);
    }

    // Between the first OK and its statement the note changes once more: still nothing
    // lost, the second box shows the newer note.
    void editTellsEveryLaterChange() {
        // Starting note "가". Opening 1 meets "가/다른1" and is refused; opening 2 accepts that one
        // but meets "가/다른2" and is refused too; opening 3 is cancelled. Each refusal has to
        // compare with the note shown last, not with the first one.
        const int id = addTarget(u"01012345678"_s, u"가"_s);
        Desk d = desk();
        ScriptedDialogs boxes;
        int opened = 0;
        AnswerEach<TfmEditUserData> agent([&](TfmEditUserData& dlg) {
            ++opened;
            if (opened == 1)
                dlg.mmNote->setPlainText(u"가 고침"_s);
            // Written just before OK, so the note changes between what the agent was shown and the
            // statement that follows.
            if (opened <= 2)
                m_db.exec(u"UPDATE orbdata.userData SET note = ? WHERE Id = ?"_s,
                          {u"가/다른%1"_s.arg(opened), id});
            if (opened <= 2)
                dlg.bnOK->click();
            else
                dlg.bnCancel->click();
        });
        find<QPushButton>(d->workLists(), u"bnEdit_UserData"_s)->click();
        QVERIFY2(QTest::qWaitFor([&] { return opened == 3; }, 20000),
                 qPrintable(u"the dialog opened %1 times"_s.arg(opened)));
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // One box for each of the two refusals. The cancelled third opening adds none.
        QCOMPARE(boxes.shown.size(), 2);
        QVERIFY2(boxes.shown.at(0).text.contains(u"가/다른1"_s) &&
                     boxes.shown.at(1).text.contains(u"가/다른2"_s),
                 qPrintable(boxes.texts().join(u" | "_s)));
        // The last note of the other desk stands, and nothing the agent typed was written over it.
        QCOMPARE(target(id).text(0, 1), u"가/다른2"_s);
    }

    // Another desk deleted the row while the dialog was open: nothing is written anywhere,
    // and the agent is told so with what they typed, not left to find the row gone.
    void editOfADeletedRowIsTold() {
        const int id = addTarget(u"01012345678"_s, u"/첫 통화"_s);
        Desk d = desk();
        ScriptedDialogs boxes;
        int opened = 0;
        AnswerEach<TfmEditUserData> agent([&](TfmEditUserData& dlg) {
            ++opened;
            dlg.mmNote->setPlainText(u"/첫 통화/지워진 뒤 고침"_s);
            // Deleted while the dialog is up, so the update after OK finds no row.
            m_db.exec(u"DELETE FROM orbdata.userData WHERE Id = ?"_s, {id});
            dlg.bnOK->click();
        });
        find<QPushButton>(d->workLists(), u"bnEdit_UserData"_s)->click();
        QVERIFY2(QTest::qWaitFor([&] { return !boxes.shown.isEmpty(); }, 20000),
                 "the agent was not told");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // Opened once only: with no row left to store into, the dialog does not come back as it
        // does for a changed note.
        QCOMPARE(opened, 1);
        // The box repeats the typed note, which by now is stored nowhere else.
        QVERIFY2(boxes.shown.size() == 1 && boxes.shown.first().text.contains(u"삭제되어"_s) &&
                     boxes.shown.first().text.contains(u"/첫 통화/지워진 뒤 고침"_s),
                 qPrintable(u"told: %1"_s.arg(boxes.texts().join(u" | "_s))));
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Warning);
        QCOMPARE(target(id).rowCount(), 0);
    }

    // Cancel after typing: the note in the table stays as it was.
    void editCancelledStoresNothing() {
        const int id = addTarget(u"01012345678"_s, u"a"_s);
        Desk d = desk();
        answer<TfmEditUserData>([](TfmEditUserData& dlg) {
            dlg.mmNote->setPlainText(u"바뀜"_s);
            dlg.bnCancel->click();
        });
        find<QPushButton>(d->workLists(), u"bnEdit_UserData"_s)->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(target(id).text(0, 1), u"a"_s);
    }

    // The second data row presses the button again while the first insert is still waiting in the
    // worker's queue. No second dialog and no second entry may come of it.
    void callbackNumberToThePhoneBook_data() {
        QTest::addColumn<bool>("pressAgain");
        QTest::newRow("one press") << false;
        QTest::newRow("a second press while the insert waits copies nothing more") << true;
    }
    // Copies a callback's number into the phone book. The agent types the name, and the note comes
    // from the call history row with the same number.
    void callbackNumberToThePhoneBook() {
        QFETCH(bool, pressAgain);
        // Supplies the note expected in the new phone book entry.
        m_db.exec(u"INSERT INTO called (date, time, ucode, number, note) VALUES (CURDATE(), "
                  "'08:00:00', 'U001', '0311112222', '최근 통화 메모')"_s);
        m_db.exec(u"INSERT INTO callback (date, time, number, req, ucode) VALUES (CURDATE(), "
                  "'10:00:00', '0311112222', 2, 'U001')"_s);
        Desk d = desk();
        find<QTabWidget>(d->workLists(), u"PageControl"_s)->setCurrentIndex(6);
        QVERIFY(
            find<QPushButton>(d->workLists(), u"bnAddPhone_CallBack"_s)->isEnabled());
        const auto press = [&] {
            find<QPushButton>(d->workLists(), u"bnAddPhone_CallBack"_s)->click();
        };
        // A statement the administrator's lock holds on the desk's connection, so that the
        // insert waits behind it until the lock is let go.
        const QString lock = u"orb_results_test"_s;
        // Lets the lock go even when a check fails and returns early. Declared after the desk, it
        // runs before the desk is destroyed, so the worker is not left waiting on the lock at that
        // time.
        const auto letGo = qScopeGuard([&] { m_db.query(u"SELECT RELEASE_LOCK(?)"_s, {lock}); });
        QObject held;
        QString caption;
        AnswerEach<TfmViewPhone_Add> entry([&](TfmViewPhone_Add& dlg) {
            caption = dlg.windowTitle();
            dlg.etName->setText(u"홍길동"_s);
            if (pressAgain) {
                // Taken on the administrator's session before the worker's job is queued;
                // otherwise the worker would get the lock itself and hold up nothing.
                m_db.query(u"SELECT GET_LOCK(?, 0)"_s, {lock});
                d->database().run<bool>(
                    &held,
                    [lock](Database& db) {
                        // Waits up to 60 seconds for the lock and gives it back in the same
                        // statement, so none stays on the desk's connection.
                        db.query({u"SELECT GET_LOCK(?, 60), RELEASE_LOCK(?)"_s, {lock, lock}});
                        return true;
                    },
                    [](const DbOutcome<bool>&) {});
            }
            // Queues the insert. In the second data row it lands behind the job that is waiting
            // for the lock.
            dlg.bnOK->click();
        });
        press();
        // The dialog opens once the groups in use have been read.
        QVERIFY2(QTest::qWaitFor([&] { return entry.opened > 0; }, 60000), "the dialog opens");
        if (pressAgain) {
            // Taken before the second press. An unchanged count afterwards shows that the press
            // queued no further statement.
            const int waiting = d->database().pendingJobs();
            press();
            QVERIFY2(d->database().pendingJobs() == waiting, "the second press asks for nothing");
            // Now the held job and the insert behind it can run. The guard's release at the end
            // then finds nothing left to let go.
            m_db.query(u"SELECT RELEASE_LOCK(?)"_s, {lock});
        }
        QVERIFY2(listsRead(d->workLists()), "the insert answered");
        // Checked after the worker has caught up, when a late second dialog would have shown
        // itself.
        QCOMPARE(entry.opened, 1);
        QCOMPARE(caption, u"연락처추가"_s);
        const ResultSet r = m_db.query(u"SELECT number, name, note FROM orbdata.phone"_s);
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.text(0, 0), u"0311112222"_s);
        QCOMPARE(r.text(0, 1), u"홍길동"_s);
        QCOMPARE(r.text(0, 2), u"최근 통화 메모"_s);
    }

    // The phone's login decides whether the panel accepts the entry. Logged out, the same double
    // click must leave the fields empty.
    void phoneBookEntryFillsThePanel_data() {
        QTest::addColumn<bool>("phoneLoggedIn");
        QTest::newRow("panel open") << true;
        QTest::newRow("phone logged out: nothing changes") << false;
    }
    void phoneBookEntryFillsThePanel() {
        QFETCH(bool, phoneLoggedIn);
        m_db.exec(u"INSERT INTO phone (number, grName, name, address, note) VALUES "
                  "('01011112222', '사내', '팀장 김영수', '본사 3층', '내선 301')"_s);
        Desk d = desk();
        d->phoneLink()->setPhoneLogin(phoneLoggedIn);
        reEnable(&d.all->fmMain);
        // Written out instead of using answer(), because the dialog has to be waited for and
        // checked after the double click. The nested qWaitFor keeps events running, which the
        // worker's reply needs.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TfmViewPhone*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            // The entries arrive from the database worker after the window opens.
            QVERIFY(QTest::qWaitFor([dlg] { return !dlg->isBusy(); }, 60000));
            dlg->G2CellDblClick(0);
            QVERIFY(dlg->isVisible()); // the phone book stays open
            dlg->close();
        });
        // Returns only when the phone book has been closed, so the panel below is in its final
        // state.
        find<QPushButton>(d->customerPanel(), u"bnMyPhoneBook"_s)->click();
        // The entry spreads over the panel like this: number to et1, name to et2, group to et3 and
        // note to et5.
        QCOMPARE(find<QLineEdit>(d->customerPanel(), u"et1"_s)->text(),
                 phoneLoggedIn ? u"01011112222"_s : QString());
        QCOMPARE(find<QLineEdit>(d->customerPanel(), u"et2"_s)->text(),
                 phoneLoggedIn ? u"팀장 김영수"_s : QString());
        QCOMPARE(find<QLineEdit>(d->customerPanel(), u"et3"_s)->text(),
                 phoneLoggedIn ? u"사내"_s : QString());
        QCOMPARE(find<QLineEdit>(d->customerPanel(), u"et5"_s)->text(),
                 phoneLoggedIn ? u"내선 301"_s : QString());
    }

    // Opening the phone book must not log in to the database a second time. The ids of the company
    // account's sessions are compared with the id of the desk's connection.
    void phoneBookOnTheDesksOneConnection() {
        m_db.exec(u"INSERT INTO phone (number, name) VALUES ('01011112222', '김영수')"_s);
        Desk d = desk();
        // Runs on the desk's worker, so the id returned is that of the connection the desk itself
        // uses.
        const DbOutcome<qint64> desks = onWorker<qint64>(d->database(), [](Database& db) {
            return db.query({u"SELECT CONNECTION_ID()"_s, {}}).integer(0, 0);
        });
        QVERIFY2(desks.ok(), "the desk's connection answers");
        // Stays -1 if the dialog never opened or never finished reading, and the comparison at the
        // end then fails.
        int rows = -1;
        QList<qint64> connections;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TfmViewPhone*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            if (QTest::qWaitFor([dlg] { return !dlg->isBusy(); }, 60000))
                rows = dlg->model()->rowCount();
            // Every session of the company's account while the desk and the phone book are
            // open, the phone book having read its entries.
            const ResultSet r = m_db.query(u"SELECT ID FROM information_schema.PROCESSLIST "
                                           "WHERE USER = ?"_s,
                                           {m_db.companyParams().user});
            for (int i = 0; i < r.rowCount(); ++i)
                connections << r.integer(i, 0);
            dlg->close();
        });
        find<QPushButton>(d->customerPanel(), u"bnMyPhoneBook"_s)->click();
        QCOMPARE(rows, 1);
        // Exactly one session, and it is the desk's. A second connection would add an id to the
        // list.
        QCOMPARE(connections, QList<qint64>{*desks.value});
    }

    void failingResultGoesToTheGeneralReport() {
        addTarget(u"01011112222"_s);
        Desk d = desk();
        take(d, 0, 0);
        // The target update writes lastcall, so it fails on the server. Renamed after the row was
        // taken, to leave the first reading alone.
        m_db.exec(u"ALTER TABLE orbdata.userData RENAME COLUMN lastcall TO lastcall9"_s);
        ScriptedDialogs boxes;
        LogCapture log;
        // The press as the agent makes it: through the button and its guard.
        d->phoneLink()->setCallStatus(csConnected);
        // Button bn3, since 2 + 1 is 3. It is enabled by hand because click() ignores a disabled
        // button.
        find<QPushButton>(d->callPanel(), u"bn%1"_s.arg(int(2) + 1))->setEnabled(true);
        find<QPushButton>(d->callPanel(), u"bn%1"_s.arg(int(2) + 1))->click();
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        // Needed before the second press, which has to store for real.
        m_db.exec(u"ALTER TABLE orbdata.userData RENAME COLUMN lastcall9 TO lastcall"_s);
        // Told with its cause, the statement in the log; the call is not over, since nothing
        // went to the server.
        const QString wrong =
            boxes.failedStatementsLogged({targetResultStatement(0, 0, {}).text}, log.text());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // 1054 is the server's error number for an unknown column, so the agent sees the real
        // cause and not just that something failed.
        QVERIFY2(boxes.texts().first().contains(u"1054"_s), qPrintable(boxes.texts().first()));
        QVERIFY(d->isVisible());
        // In contrast to a stored result, the failure leaves the call connected.
        QCOMPARE(d->phoneLink()->callStatus(), csConnected);
        // Still usable: the next press stores.
        QVERIFY2(pressResult(&d.all->fmMain, 3), "the result is pressed");
        QVERIFY2(listsRead(d->workLists()), "the lists are read again");
        QCOMPARE(m_db.query(u"SELECT result FROM orbdata.userData"_s).integer(0, 0), 3);
        // The second press is stored, and only then does the call end.
        QCOMPARE(d->phoneLink()->callStatus(), csNone);
    }
};

// Supplies main() with the application object the widgets need and runs the private slots as
// tests. The moc include below is required because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestDeskResults)
#include "tst_deskresults.moc"
