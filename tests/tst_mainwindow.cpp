/*
 * Opens the desk window against a real database and checks what the agent would see: sizes,
 * captions, list contents and the record being worked on. A test first writes its rows, then opens
 * a window through desk(), which by default also plays the accepted login so that the lists are
 * read. Input is simulated by clicking widgets found by object name, and results are read back
 * from the models, the selection or the tables. Lists are filled from another thread, so after an
 * action that starts a reading the test waits with listsRead() before it looks. The fixture, its
 * database and the session are shared by the tests and prepared again by init() before each run.
 */
#include "app/config.h"
#include "app/helpers.h"
#include "app/inifile.h"
#include "app/session.h"
#include "data/worklists.h"
#include "desk/mainwindow.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "deskfixture.h"
#include "logcapture.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

// The desk against the real company database: frame, settings, lists and the working
// record.
class TestMainWindow : public QObject {
    Q_OBJECT
    DeskFixture m_fx;
    // Another name for the fixture's own database, not a second connection. It stands after m_fx
    // because members are initialised in the order of their declaration.
    TestDb& m_db = m_fx.db;
    ClientConfig m_config;
    // The statement that creates the callback table, taken while the table still exists, so that
    // init() can put it back after the test that drops it.
    QString m_callbackDdl;

    // Worked out from the fixture's base folder and the path of the running test program, so a
    // test reads the same file that the desk under test writes.
    QString iniPath() const {
        return settingsFileFor(m_fx.base(), QCoreApplication::applicationFilePath());
    }

    // A desk as after the server accepted the login: shown, database open, lists read.
    std::unique_ptr<TfmMain> desk(bool read = true) {
        // With read set to false the window is shown but no login is signalled, so the lists stay
        // unread and the captions keep their initial text. A test that needs rows or counts has to
        // insert its data first and leave read at true.
        auto w = std::make_unique<TfmMain>();
        w->show();
        // A reading that takes too long gives a warning and the window is still returned, because
        // QVERIFY contains a plain return and cannot be used in a function that returns a value.
        // The caller's own checks then fail.
        if (read) {
            // As the server's login reply does: the captions and every list.
            Q_EMIT w->phoneLink()->loginAccepted();
            // The lists arrive from the reader's thread, after the events that ask.
            if (!listsRead(w->workLists()))
                qWarning("the lists were not read in time");
        }
        return w;
    }

    // Adds one row dated today to the table behind the call list and returns its Id. By default it
    // is an open row of agent U001, the agent that init() puts into the session. A result of 0 is
    // stored as NULL, meaning no result yet; infor2 to infor4 and callcnt get fixed values that
    // some tests compare with.
    int addTarget(const QString& number, const QString& name, int done = 0, int result = 0,
                  const QString& ucode = u"U001"_s, int recId = 0) {
        // The values are bound in the order of the placeholders, which differs from the order of
        // the parameters: recId and ucode come first, then number and name. Adding a column means
        // keeping both lists in step.
        m_db.exec(u"INSERT INTO userData (date, recId, ucode, number, infor1, infor2, infor3, "
                  "infor4, done, result, callcnt) VALUES (CURDATE(), ?, ?, ?, ?, '서울', '메모', "
                  "'구분', ?, ?, 0)"_s,
                  {recId, ucode, number, name, done, result == 0 ? SqlValue() : SqlValue(result)});
        // Has to be read directly after the insert, as a further insert on the connection would
        // replace the value.
        return int(m_db.admin().lastInsertId());
    }

private Q_SLOTS:
    // Runs once, before the first test. The configuration is loaded and made current before the
    // fixture starts.
    void initTestCase() {
        m_config = ClientConfig::load(TestDb::configPath());
        setConfig(m_config);
        m_fx.initTestCase();
        // SHOW CREATE TABLE answers with one row: column 0 is the table's name and column 1 the
        // statement, hence text(0, 1).
        m_callbackDdl = m_db.query(u"SHOW CREATE TABLE orbdata.callback"_s).text(0, 1);
    }
    // Qt Test calls this before each test function, and again for each data row. If the check on
    // the fixture fails, the test function itself is not run.
    void init() {
        QVERIFY(m_fx.init());
        // The test that drops the callback table does not restore it, so its presence is checked
        // here. Without this, the tests after it would find no callback list and their inserts
        // into the table would fail.
        if (m_db.query(u"SHOW TABLES FROM orbdata LIKE 'callback'"_s).rowCount() == 0)
            m_db.exec(m_callbackDdl);
        m_fx.addResults();
        // Matches the default ucode of addTarget(), so rows added without naming an agent belong
        // to the one who is logged in.
        session().MyUCode = u"U001"_s;
    }
    void cleanup() { m_fx.cleanup(); }

    // Checks the window as it stands before any login: sizes, initial captions without counts,
    // disabled result buttons and accessible names.
    void frame() {
        ScriptedDialogs boxes;
        auto w = desk(false);
        QCOMPARE(w->windowTitle(), u"Orbelin-"_s);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The screen's width and 95 % of its height, less what the frame needs to fit.
        const QSize frame = w->frameGeometry().size() - w->size();
        // Qt's width() and height() leave out the title bar and borders, so the frame is
        // subtracted to compare with the screen.
        QCOMPARE(w->width(), screen.width() - frame.width());
        // The smaller value wins. On a screen 1000 high, a frame of 30 gives min(950, 970) = 950,
        // while a frame of 60 gives min(950, 940) = 940.
        QCOMPARE(w->height(), qMin(screen.height() * 95 / 100, screen.height() - frame.height()));
        QVERIFY(screen.contains(w->frameGeometry()));
        QCOMPARE(find<QWidget>(w->window(), u"pnRight"_s)->width(), 530);
        QCOMPARE(find<QSplitter>(w->window(), u"Splitter2"_s)->handleWidth(), 4);
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->count(), 7);
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->currentIndex(),
                 0);
        // The position in this list is both the tab index and the WorkList value, from 0 for the
        // call list to 6 for callbacks. Later tests rely on the two numberings being the same when
        // they cast an index to WorkList.
        const QStringList tabs = {u"호출자료"_s, u"통화내역"_s, u"가망고객"_s, u"상담예약"_s,
                                  u"수신전화"_s, u"수신문자"_s, u"콜백내역"_s};
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(i),
                     tabs.at(i));
            QCOMPARE(w->workLists()->grid(WorkList(i))->accessibleName(), tabs.at(i));
        }
        QCOMPARE(find<QLabel>(w->window(), u"lnUserInfor"_s)->text(), u"-"_s);
        QCOMPARE(find<QLabel>(w->window(), u"ledServer"_s)->size(), QSize(30, 15));
        QCOMPARE(find<QWidget>(w->customerPanel(), u"pnUser"_s)->height(), 317);
        QCOMPARE(find<QWidget>(w->callPanel(), u"pnResult"_s)->height(), 34);
        QCOMPARE(find<QLabel>(w->customerPanel(), u"lbCallList"_s)->height(), 102);
        QCOMPARE(find<QPushButton>(w->window(), u"bnWinSizeChange"_s)->text(),
                 u"최소화면"_s);
        QCOMPARE(find<QPushButton>(w->window(), u"bnWinSizeChange"_s)->size(),
                 QSize(85, 31));
        // Without a login the first six buttons show a dash, while the seventh and eighth already
        // have their fixed captions.
        const QStringList captions = {u"-"_s, u"-"_s, u"-"_s,    u"-"_s,
                                      u"-"_s, u"-"_s, u"결번"_s, u"부재"_s};
        // The object names and the tag property count from 1, the captions here from 0: index 6 is
        // the button bn7 with tag 7.
        for (int i = 0; i < 8; ++i) {
            QPushButton* b =
                find<QPushButton>(w->callPanel(), u"bn%1"_s.arg(int(size_t(i)) + 1));
            QCOMPARE(b->text(), captions.at(i));
            QCOMPARE(b->property("tag").toInt(), i + 1);
            QVERIFY(!b->isEnabled());
            QVERIFY(b->font().bold());
        }
        // Inputs are named by their row labels for assistive technology.
        const QList<std::pair<QLineEdit*, QString>> fields = {
            {find<QLineEdit>(w->customerPanel(), u"et1"_s), u"전화번호"_s},
            {find<QLineEdit>(w->customerPanel(), u"et2"_s), u"정보1"_s},
            {find<QLineEdit>(w->customerPanel(), u"et5"_s), u"정보4"_s}};
        for (const auto& [edit, name] : fields)
            QCOMPARE(edit->accessibleName(), name);
        // Searches the whole widget tree, so a button added anywhere in the window without an
        // accessible name fails here, and the message gives its object name.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
        QVERIFY(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s)
                    ->toPlainText()
                    .isEmpty());
        // Opening the desk without a login must not bring up a dialog.
        QVERIFY(boxes.shown.isEmpty());
        // The date ranges start at yesterday to today.
        QCOMPARE(find<QDateEdit>(w->workLists(), u"dpCalledFrom"_s)->date(),
                 QDate::currentDate().addDays(-1));
        QCOMPARE(find<QDateEdit>(w->workLists(), u"dpCallbackTo"_s)->date(),
                 QDate::currentDate());
    }

    // The width of one button is an eighth of the strip, rounded down: 500 / 8 gives 62 and 507 /
    // 8 gives 63. With 8 pixels there is exactly one for each button.
    void resultButtonsShareTheStrip_data() {
        QTest::addColumn<int>("strip");
        QTest::addColumn<int>("each");
        QTest::newRow("500") << 500 << 62;
        QTest::newRow("507") << 507 << 63;
        QTest::newRow("8") << 8 << 1;
    }
    // Seven buttons get the same width and the eighth takes what is left, so that the division
    // leaves no gap at the end. For 500 that is 7 * 62 = 434 and a last button of 66.
    void resultButtonsShareTheStrip() {
        QFETCH(int, strip);
        QFETCH(int, each);
        auto w = desk(false);
        find<QWidget>(w->callPanel(), u"pnResult"_s)->setFixedWidth(strip);
        // Called directly after the strip is resized, so the result does not depend on when the
        // window would next be laid out.
        w->callPanel()->ReSizeButtons();
        for (int i = 0; i < 7; ++i)
            QCOMPARE(
                find<QPushButton>(w->callPanel(), u"bn%1"_s.arg(int(size_t(i)) + 1))
                    ->width(),
                each);
        QCOMPARE(find<QPushButton>(w->callPanel(), u"bn%1"_s.arg(int(7) + 1))->width(),
                 strip - 7 * each);
        // QRect::right() is left + width - 1, so a last button that fills the strip of 500 ends at
        // 499.
        QCOMPARE(find<QPushButton>(w->callPanel(), u"bn%1"_s.arg(int(7) + 1))
                     ->geometry()
                     .right(),
                 strip - 1);
    }

    // Goes through two starts of the desk with one settings file. The first shows the defaults and
    // writes them out on closing; the second must take over the changed width, cope with an
    // unusable number and leave a foreign section alone.
    void settingsDefaultsAndWriteBack() {
        {
            auto w = desk(false);
            QCOMPARE(w->mmsTitle(), u"휴대폰오토콜오벨린입니다"_s);
            QCOMPARE(w->mmsExtName(), u"*.jpg"_s);
            QCOMPARE(w->delayAccSec(), 3);
            // The agent moves the splitter: the right column becomes 600 wide.
            const int total = find<QSplitter>(w->window(), u"Splitter2"_s)->width();
            // The 4 is the width of the splitter's handle, which belongs to neither side. With a
            // total of 1900 the left side gets 1296 and the right 600.
            find<QSplitter>(w->window(), u"Splitter2"_s)
                ->setSizes({total - 4 - 600, 600});
            QCOMPARE(find<QWidget>(w->window(), u"pnRight"_s)->width(), 600);
            // Closing writes the settings, and the surrounding block then destroys this window
            // before the file is read and a second desk opens.
            w->close();
        }
        const IniFile ini(iniPath());
        // The test did not set this value, so finding it shows that defaults are written to the
        // file as well.
        QCOMPARE(ini.readString(u"ACC"_s, u"sec"_s), u"3"_s);
        QCOMPARE(ini.readString(u"RightWin"_s, u"width"_s), u"600"_s);
        QCOMPARE(ini.readString(u"mms"_s, u"title"_s), u"휴대폰오토콜오벨린입니다"_s);
        QCOMPARE(ini.readString(u"mms"_s, u"extname"_s), u"*.jpg"_s);
        // The next start opens with that width; other sections are kept.
        IniFile edit(iniPath());
        edit.writeString(u"login"_s, u"user"_s, u"agent01"_s);
        // Saved before the second desk is created, since that is the start meant to meet the
        // unusable value.
        edit.writeString(u"ACC"_s, u"sec"_s, u"abc"_s);
        QVERIFY(edit.save());
        auto w = desk(false);
        QCOMPARE(find<QWidget>(w->window(), u"pnRight"_s)->width(), 600);
        QCOMPARE(w->delayAccSec(), 3); // not an integer: the default
        w->close();
        // Read from the file anew after the second close, so the entry must have survived the desk
        // writing its own settings.
        QCOMPARE(IniFile(iniPath()).readString(u"login"_s, u"user"_s), u"agent01"_s);
    }

    // No login is signalled, so both folders and the session's current folder have to be in place
    // once the window is open.
    void localFolders() {
        auto w = desk(false);
        QVERIFY(QFileInfo(QDir(m_fx.base()).filePath(u"db"_s)).isDir());
        QVERIFY(QFileInfo(QDir(m_fx.base()).filePath(u"sms"_s)).isDir());
        QCOMPARE(session().CurDir, m_fx.base());
    }

    // The button switches between the full window and a narrow one at the right edge of the
    // screen. Its caption names the size the next click leads to, so it changes with each click.
    void compactMode() {
        auto w = desk(false);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Height and right column are noted before the first click, because both must be the same
        // in the narrow window and after the way back.
        const int height = w->height();
        const int right = find<QWidget>(w->window(), u"pnRight"_s)->width();
        find<QPushButton>(w->window(), u"bnWinSizeChange"_s)->click();
        QCOMPARE(find<QPushButton>(w->window(), u"bnWinSizeChange"_s)->text(),
                 u"최대화면"_s);
        // The narrow window is the right column plus 25 pixels; with the default column of 530
        // that makes 555.
        QCOMPARE(w->width(), right + 25);
        QCOMPARE(w->geometry().right(), screen.right());
        QCOMPARE(w->height(), height);
        QCOMPARE(find<QWidget>(w->window(), u"pnRight"_s)->width(), right);
        find<QPushButton>(w->window(), u"bnWinSizeChange"_s)->click();
        QCOMPARE(find<QPushButton>(w->window(), u"bnWinSizeChange"_s)->text(),
                 u"최소화면"_s);
        QCOMPARE(w->width(), screen.width());
        QCOMPARE(w->geometry().left(), screen.left());
        QCOMPARE(w->height(), height);
        QCOMPARE(find<QWidget>(w->window(), u"pnRight"_s)->width(), right);
    }

    // F1 anywhere in the desk and the "사용설명" button open the same manual.
    void f1OpensTheManual_data() {
        QTest::addColumn<QString>("from");
        QTest::newRow("button") << u"bnInfor"_s;
        QTest::newRow("F1 on the number") << u"et1"_s;
        QTest::newRow("F1 on the note") << u"mmNote"_s;
    }
    void f1OpensTheManual() {
        QFETCH(QString, from);
        ScriptedDialogs boxes;
        auto w = desk(false);
        w->activateWindow();
        // Keyboard focus needs an active window, so the test waits for that before it gives a
        // field the focus and sends the key.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        if (from == u"bnInfor"_s) {
            find<QPushButton>(w->window(), from)->click();
        } else {
            // Looked up as a plain QWidget because the two names belong to different classes, a
            // line edit and a text edit.
            QWidget* target = find<QWidget>(w->window(), from);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_F1);
        }
        // The path is joined to helpUrl without a slash in between, so the configured address is
        // expected to end with one.
        const QUrl manual(m_config.helpUrl + u"help/orb/velto/user/manual.pdf"_s);
        // Comparing the whole list also catches a manual opened twice, or some other address
        // opened beside it.
        QVERIFY2(boxes.opened == QList<QUrl>{manual},
                 qPrintable(QUrl::toStringList(boxes.opened).join(u", "_s)));
    }

    // A message code other than the close request must leave the window open. The events are
    // processed before the check, so that the first message has been delivered by then.
    void deferredCloseRequest() {
        auto w = desk(false);
        w->postUserMessage(0x8008);
        QCoreApplication::processEvents();
        QVERIFY(w->isVisible());
        w->postUserMessage(TfmMain::kCloseRequestCode);
        QVERIFY(w->isVisible()); // only after the current event
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(QFile::exists(iniPath())); // closed the way the agent would: settings written
    }

    // Three rows are enough to tell the filters apart: one open, one done and one of another
    // agent. The call list therefore counts 1 with open rows only, 2 with done rows included and 1
    // again; the third row is not counted in either view.
    void listsAreReadWithCounts() {
        addTarget(u"01011112222"_s, u"김철수"_s);
        addTarget(u"01033334444"_s, u"이영희"_s, 1);
        addTarget(u"01055556666"_s, u"박민수"_s, 0, 0, u"U999"_s); // another agent's
        ScriptedDialogs boxes;
        auto w = desk();
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(0),
                 u"호출자료(1)"_s);
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(1),
                 u"통화내역(0)"_s);
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(6),
                 u"콜백내역(0)"_s);
        QCOMPARE(w->workLists()->model(WorkList(0))->value(0, u"infor1"_s), u"김철수"_s);
        // "전체자료보기" shows the done row too.
        find<QRadioButton>(w->workLists(), u"rbViewAll_UserData"_s)->click();
        // The click only starts the reading. The new count can be relied on once the reader has
        // delivered its rows.
        QVERIFY2(listsRead(w->workLists()), "the lists are read");
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(0),
                 u"호출자료(2)"_s);
        find<QRadioButton>(w->workLists(), u"rbViewUnCheck_UserData"_s)->click();
        QVERIFY2(listsRead(w->workLists()), "the lists are read");
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(0),
                 u"호출자료(1)"_s);
        QVERIFY(boxes.shown.isEmpty());
    }

    // A tab that has not been read shows its bare name, whereas one that was read and found empty
    // shows "(0)". The row is inserted to show that it stays unseen without a login.
    void listsStayEmptyUntilRead() {
        addTarget(u"01011112222"_s, u"김철수"_s);
        auto w = desk(false);
        QCOMPARE(w->workLists()->model(WorkList(0))->rowCount(), 0);
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(0),
                 u"호출자료"_s);
    }

    void withoutCallbackTableTheListIsNeverRead() {
        // Dropped before the desk opens, so the table is already missing when the login starts the
        // readings. init() creates it again for the next test.
        m_db.exec(u"DROP TABLE orbdata.callback"_s);
        ScriptedDialogs boxes;
        auto w = desk();
        QVERIFY(!w->workLists()->callbackEnabled());
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(6),
                 u"콜백내역"_s);
        find<QDateEdit>(w->workLists(), u"dpCallbackFrom"_s)
            ->setDate(QDate::currentDate().addDays(-5));
        // Neither the changed date nor an explicit request may send a statement to the missing
        // table. It would fail and bring up a dialog, and the tab would gain a count.
        w->workLists()->ReRead(WorkList(wlCallback));
        QVERIFY2(listsRead(w->workLists()), "the lists are read");
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(6),
                 u"콜백내역"_s);
        QVERIFY(boxes.shown.isEmpty());
        // The other lists are still read: the call list has its count, which is 0 here.
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(0),
                 u"호출자료(0)"_s);
    }

    // Makes one reading fail on the server and checks three things: the user is told why, the log
    // holds the failed statement, and the old rows are gone instead of passing for current ones.
    void failingListLogsItsStatementAndEmpties() {
        addTarget(u"01011112222"_s, u"김철수"_s);
        ScriptedDialogs boxes;
        LogCapture log;
        auto w = desk();
        QCOMPARE(w->workLists()->model(WorkList(0))->rowCount(), 1);
        // Renaming a column that the statement uses makes the server refuse it with error 1054,
        // unknown column, which the dialog text must contain.
        m_db.exec(u"ALTER TABLE orbdata.userData RENAME COLUMN lastcall TO lastcall9"_s);
        w->workLists()->query(wlUserData);
        // The wait has to come before the column gets its name back, because the statement runs on
        // the reader's thread and could otherwise still succeed.
        QVERIFY2(listsRead(w->workLists()), "the lists are read");
        m_db.exec(u"ALTER TABLE orbdata.userData RENAME COLUMN lastcall9 TO lastcall"_s);
        // The expected statement is built from the filters currently set, by workListStatement(),
        // so the test need not repeat the SQL. An empty answer means that nothing was wrong.
        const QString wrong = boxes.failedStatementsLogged(
            {workListStatement(wlUserData, w->workLists()->currentFilters()).text}, log.text());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(boxes.everyStatementHasACause(), qPrintable(boxes.texts().join(u'|')));
        QVERIFY2(boxes.texts().first().contains(u"목록을 읽지 못했습니다"_s),
                 qPrintable(boxes.texts().first()));
        QVERIFY2(boxes.texts().first().contains(u"1054"_s), qPrintable(boxes.texts().first()));
        QCOMPARE(w->workLists()->model(WorkList(0))->rowCount(), 0);
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(0),
                 u"호출자료(0)"_s);
        // The next event reads the list again.
        w->workLists()->query(wlUserData);
        QVERIFY2(listsRead(w->workLists()), "the lists are read");
        QCOMPARE(w->workLists()->model(WorkList(0))->rowCount(), 1);
    }

    // Holds a reading open with a table lock, so that the state in between can be checked without
    // depending on timing. The sequence is lock, start reading, try two actions, unlock, wait, and
    // repeat one action.
    void listBeingReadRefusesItsActions() {
        const int id = addTarget(u"01011112222"_s, u"김철수"_s);
        ScriptedDialogs boxes;
        auto w = desk();
        QCOMPARE(w->workLists()->model(WorkList(0))->rowCount(), 1);
        // The server holds the reading back until the table is let go.
        m_db.exec(u"LOCK TABLES orbdata.userData WRITE"_s);
        // Returns while the server is still waiting for the lock. If it waited for the rows, the
        // test could not get as far as unlocking the table.
        w->workLists()->ReRead(wlUserData);
        QVERIFY(w->workLists()->isReading(wlUserData));
        auto* tabs = find<QTabWidget>(w->workLists(), u"PageControl"_s);
        QCOMPARE(tabs->tabText(0), u"호출자료(읽는 중…)"_s);
        // The window goes on answering, and the list's buttons and rows wait with a word.
        find<QPushButton>(w->workLists(), u"bnDone_UserData"_s)->click();
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w->workLists(), u"G1_UserData"_s), 0);
        const QString word = u"목록을 읽는 중입니다. 다 읽은 뒤에 다시 해 주십시오."_s;
        // One message for the button and one for the double click, and nothing else.
        QCOMPARE(boxes.texts(), (QStringList{word, word}));
        QCOMPARE(w->selection().Selectedpage, -1);
        m_db.exec(u"UNLOCK TABLES"_s);
        QVERIFY2(listsRead(w->workLists()), "the list is read once the table is free");
        QCOMPARE(tabs->tabText(0), u"호출자료(1)"_s);
        // Still 0 after the reading has ended, so the refused click was dropped and not kept for
        // later.
        QCOMPARE(
            m_db.query(u"SELECT done FROM orbdata.userData WHERE Id = ?"_s, {id}).integer(0, 0), 0);
        // Read whole, the same press does its work.
        find<QPushButton>(w->workLists(), u"bnDone_UserData"_s)->click();
        QVERIFY2(listsRead(w->workLists()), "the list is read again");
        QCOMPARE(
            m_db.query(u"SELECT done FROM orbdata.userData WHERE Id = ?"_s, {id}).integer(0, 0), 1);
        // The row is done now and leaves the list, which shows open rows only.
        QCOMPARE(tabs->tabText(0), u"호출자료(0)"_s);
        // Still the two messages from before: the accepted click brought up none.
        QCOMPARE(boxes.shown.size(), 2);
    }

    void rowsOfABigListArriveInBatches() {
        // seq_1_to_3000 is a virtual table of MariaDB's sequence engine and yields the numbers 1
        // to 3000. Each is padded to eight digits after 010, so 3000 becomes 01000003000, the
        // number expected in row 2999.
        m_db.exec(u"INSERT INTO userData (date, ucode, number, infor1, done) SELECT CURDATE(), "
                  "'U001', CONCAT('010', LPAD(seq, 8, '0')), '고객', 0 FROM seq_1_to_3000"_s);
        // Opened without a login, so that no reading has begun before the signals are connected
        // and the first one recorded belongs to the query below.
        auto w = desk(false);
        // Takes the model's row count at each reset or insertion. The run must begin with 0, end
        // with 3000 and hold at least one more entry between the two, which shows that the rows
        // did not come in one piece.
        QList<int> counts;
        WorkListModel* m = w->workLists()->model(WorkList(0));
        connect(m, &QAbstractItemModel::rowsInserted, this,
                [&counts, m] { counts << m->rowCount(); });
        connect(m, &QAbstractItemModel::modelReset, this,
                [&counts, m] { counts << m->rowCount(); });
        w->workLists()->query(wlUserData);
        QVERIFY2(listsRead(w->workLists()), "the list is read");
        QCOMPARE(m->rowCount(), 3000);
        // Emptied first, so two copies are never held, then filled as the rows came.
        QCOMPARE(counts.first(), 0);
        QVERIFY2(counts.size() >= 3, "the first rows came before the rest");
        QCOMPARE(counts.last(), 3000);
        QCOMPARE(m->value(2999, u"number"_s), u"01000003000"_s);
        QCOMPARE(find<QTabWidget>(w->workLists(), u"PageControl"_s)->tabText(0),
                 u"호출자료(3000)"_s);
    }

    // A repeated reading uses the statement of the last one and does not look at the filter
    // buttons again. Built from the buttons, it would return both new rows, the open and the done
    // one, and the count would be 2.
    void reReadRepeatsTheLastStatement() {
        auto w = desk();
        addTarget(u"01011112222"_s, u"김철수"_s);
        find<QRadioButton>(w->workLists(), u"rbViewAll_UserData"_s)
            ->setChecked(true); // changed without its click event
        addTarget(u"01033334444"_s, u"이영희"_s, 1);
        w->workLists()->ReRead(WorkList(wlUserData));
        QVERIFY2(listsRead(w->workLists()), "the lists are read");
        // Still the open-only statement of the last reading, with the new open row.
        QCOMPARE(w->workLists()->model(WorkList(0))->rowCount(), 1);
    }

    // The row in cnt replaces the default names of the four information fields. It is inserted
    // before the login, which is when the captions are read.
    void captionsFromCnt() {
        m_db.exec(
            u"INSERT INTO cnt (infor1, infor2, infor3, infor4) VALUES ('이름', '주소', '메모', '구분')"_s);
        auto w = desk();
        // The labels are one ahead of the columns, since the first row of the panel is the phone
        // number: lb2 shows infor1 and lb5 shows infor4.
        QCOMPARE(find<QLabel>(w->customerPanel(), u"lb2"_s)->text(), u"이름"_s);
        QCOMPARE(find<QLabel>(w->customerPanel(), u"lb5"_s)->text(), u"구분"_s);
        QCOMPARE(find<QLineEdit>(w->customerPanel(), u"et2"_s)->accessibleName(),
                 u"이름"_s);
        // These three lists have columns for the information fields, so their headers must follow
        // the same names and keep no default.
        for (int list : {0, 2, 3}) {
            QStringList headers;
            for (int c = 0; c < w->workLists()->model(WorkList(list))->columnCount(); ++c)
                headers << w->workLists()
                               ->model(WorkList(list))
                               ->headerData(c, Qt::Horizontal)
                               .toString();
            QVERIFY(headers.contains(u"이름"_s));
            QVERIFY(headers.contains(u"메모"_s));
            QVERIFY(!headers.contains(u"정보1"_s));
        }
    }

    void captionsStayWithoutCnt() {
        auto w = desk();
        QCOMPARE(find<QLabel>(w->customerPanel(), u"lb2"_s)->text(), u"정보1"_s);
        QCOMPARE(find<QLabel>(w->customerPanel(), u"lb5"_s)->text(), u"정보4"_s);
    }

    // Follows one record from taking to releasing. A double click on a row fills the customer
    // panel, marks the row and records it in the selection; a second double click on the same row
    // undoes all of that.
    void takingAndReleasingARowOfList0() {
        addTarget(u"01011112222"_s, u"김철수"_s);
        // The recId of 57 differs from the row's own Id, so the checks can tell UserDataId, which
        // is the row's Id, from UsingId, which is the recId.
        const int id = addTarget(u"010-3333-4444"_s, u"이영희"_s, 0, 0, u"U001"_s, 57);
        auto w = desk();
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w->workLists(), u"G1_UserData"_s), 1);
        QCOMPARE(w->selection().Selectedpage, 0);
        QVERIFY(w->selection().SelectedRowYN);
        QCOMPARE(w->selection().Page[0].GridRow, 1);
        QCOMPARE(w->selection().Page[0].UserDataId, id);
        QCOMPARE(w->selection().Page[0].UsingId, 57);
        QCOMPARE(find<QLineEdit>(w->customerPanel(), u"et1"_s)->text(),
                 u"010-3333-4444"_s);
        QCOMPARE(find<QLineEdit>(w->customerPanel(), u"et2"_s)->text(), u"이영희"_s);
        QCOMPARE(find<QLineEdit>(w->customerPanel(), u"et5"_s)->text(), u"구분"_s);
        // The number cannot be edited while a record is held, and becomes editable again on
        // release.
        QVERIFY(!find<QLineEdit>(w->customerPanel(), u"et1"_s)->isEnabled());
        QVERIFY(!find<QLabel>(w->customerPanel(), u"lb1"_s)->isEnabled());
        QCOMPARE(w->workLists()->model(WorkList(0))->markedRow(), 1);
        // Its own row can be neither deleted nor marked done.
        QVERIFY(
            !find<QPushButton>(w->workLists(), u"bnDelete_UserData"_s)->isEnabled());
        QVERIFY(!find<QPushButton>(w->workLists(), u"bnDone_UserData"_s)->isEnabled());
        // Another row offers both again.
        DeskFixture::clickRow(find<WorkListGrid>(w->workLists(), u"G1_UserData"_s), 0);
        QVERIFY(
            find<QPushButton>(w->workLists(), u"bnDelete_UserData"_s)->isEnabled());
        QVERIFY(find<QPushButton>(w->workLists(), u"bnDone_UserData"_s)->isEnabled());

        // The single click on row 0 did not move the working record, so this double click on row 1
        // still counts as the second one and releases it.
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w->workLists(), u"G1_UserData"_s), 1);
        QCOMPARE(w->selection().Selectedpage, -1);
        QVERIFY(!w->selection().SelectedRowYN);
        QCOMPARE(w->selection().Page[0].GridRow, -1);
        QCOMPARE(w->workLists()->model(WorkList(0))->markedRow(), -1);
        QVERIFY(find<QLineEdit>(w->customerPanel(), u"et1"_s)->text().isEmpty());
        QVERIFY(find<QLineEdit>(w->customerPanel(), u"et2"_s)->text().isEmpty());
        QVERIFY(find<QLineEdit>(w->customerPanel(), u"et1"_s)->isEnabled());
    }

    // Covers a change of record without releasing the old one first, within a list and between two
    // lists. The selection keeps one entry per list, while Selectedpage tells which list holds the
    // working record.
    void movingTheWorkingRecord() {
        for (int i = 0; i < 6; ++i)
            addTarget(u"0101111000%1"_s.arg(i), u"고객%1"_s.arg(i));
        // The result of 1 is what puts this row into list 2, as the row count below confirms.
        const int prospect = addTarget(u"01099990000"_s, u"가망고객"_s, 0, 1);
        auto w = desk();
        QCOMPARE(w->workLists()->model(WorkList(2))->rowCount(), 1);
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w->workLists(), u"G1_UserData"_s), 3);
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w->workLists(), u"G1_UserData"_s), 5);
        QCOMPARE(w->selection().Page[0].GridRow, 5);
        QCOMPARE(w->workLists()->model(WorkList(0))->markedRow(), 5);
        // A row of list 2 takes over; list 0 is no longer red but keeps its entry.
        find<QTabWidget>(w->workLists(), u"PageControl"_s)->setCurrentIndex(2);
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w->workLists(), u"G1_Promising"_s), 0);
        QCOMPARE(w->selection().Selectedpage, 2);
        QCOMPARE(w->selection().Page[2].UserDataId, prospect);
        QCOMPARE(w->workLists()->model(WorkList(0))->markedRow(), -1);
        QCOMPARE(w->selection().Page[0].GridRow, 5);
        QCOMPARE(find<QLineEdit>(w->customerPanel(), u"et2"_s)->text(), u"가망고객"_s);
        // Double-clicking the list-0 row recorded earlier releases the working record.
        find<QTabWidget>(w->workLists(), u"PageControl"_s)->setCurrentIndex(0);
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w->workLists(), u"G1_UserData"_s), 5);
        // Row 5 matches the entry that list 0 kept, so the double click releases the record
        // instead of taking the row again, although list 2 was the active one.
        QVERIFY(!w->selection().SelectedRowYN);
        QCOMPARE(w->selection().Selectedpage, -1);
        QVERIFY(find<QLineEdit>(w->customerPanel(), u"et1"_s)->text().isEmpty());
    }

    // The enum values travel as int in the test table and are cast back to TCallStatus in the
    // test.
    void noTakingDuringACall_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("calling") << int(csCalling);
        QTest::newRow("connected") << int(csConnected);
        QTest::newRow("hung up") << int(csHangUp);
    }
    void noTakingDuringACall() {
        QFETCH(int, status);
        addTarget(u"01011112222"_s, u"김철수"_s);
        auto w = desk();
        // Set after the lists are read and just before the double click, so the call status is
        // what keeps the row from being taken.
        w->phoneLink()->setCallStatus(TCallStatus(status));
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w->workLists(), u"G1_UserData"_s), 0);
        QCOMPARE(w->selection().Selectedpage, -1);
        QVERIFY(find<QLineEdit>(w->customerPanel(), u"et1"_s)->text().isEmpty());
    }

    // Takes records from the call history and the callback list, which supply a number but no
    // information fields.
    void callHistoryAndCallbackRows() {
        m_db.exec(u"INSERT INTO called (date, time, ucode, number, recId, calltime, recfile, "
                  "result, note) VALUES (CURDATE(), '10:00:00', 'U001', '0212345678', 0, 30, "
                  "'a.wav', 3, '통화')"_s);
        const int callbackId = int(
            m_db.exec(u"INSERT INTO callback (date, time, number, req, ucode) VALUES (CURDATE(), "
                      "'11:00:00', '0311112222', 1, 'U001')"_s));
        Q_UNUSED(callbackId);
        // Read before another insert can follow, so this is the Id of the callback row, which the
        // selection is later expected to hold as UsingId.
        const int cbId = int(m_db.admin().lastInsertId());
        auto w = desk();
        // Text put in beforehand, to show that taking a history row sets the number and leaves
        // this field as it is.
        find<QLineEdit>(w->customerPanel(), u"et2"_s)->setText(u"남은값"_s);
        find<QTabWidget>(w->workLists(), u"PageControl"_s)->setCurrentIndex(1);
        DeskFixture::doubleClickRow(find<WorkListGrid>(w->workLists(), u"G1_Called"_s),
                                    0);
        // The caption is the program's title whichever list the record came from.
        QCOMPARE(w->windowTitle(), u"Orbelin-"_s);
        QCOMPARE(w->selection().Selectedpage, 1);
        QCOMPARE(w->selection().Page[1].UserDataId, 0);
        QCOMPARE(find<QLineEdit>(w->customerPanel(), u"et1"_s)->text(),
                 u"0212345678"_s);
        QCOMPARE(find<QLineEdit>(w->customerPanel(), u"et2"_s)->text(),
                 u"남은값"_s); // the information fields keep their text
        // The row taken names a recording, a.wav, and its play button is offered.
        QVERIFY(
            find<QPushButton>(w->workLists(), u"bnPlayRecFile_Called"_s)->isEnabled());

        find<QTabWidget>(w->workLists(), u"PageControl"_s)->setCurrentIndex(6);
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w->workLists(), u"G1_Callback"_s), 0);
        QCOMPARE(w->windowTitle(), u"Orbelin-"_s);
        QCOMPARE(w->selection().Page[6].UsingId, cbId);
        QCOMPARE(find<QLineEdit>(w->customerPanel(), u"et1"_s)->text(),
                 u"0311112222"_s);
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w->workLists(), u"G1_Callback"_s), 0);
        QVERIFY(!w->selection().SelectedRowYN);
        QCOMPARE(w->windowTitle(), u"Orbelin-"_s);
    }

    // Lists 4 and 5 show received calls and messages. Each gets one row, so the double click lands
    // on a real row and its having no effect means something.
    void receivedCallsAndMessagesCannotBeTaken() {
        m_db.exec(u"INSERT INTO ring (date, time, number, ucode) VALUES (CURDATE(), '09:00:00', "
                  "'01012340000', 'U001')"_s);
        m_db.exec(u"INSERT INTO sms (date, time, number, content, ucode) VALUES (CURDATE(), "
                  "'09:00:00', '01012340001', '안녕하세요', 'U001')"_s);
        auto w = desk();
        for (int list : {4, 5}) {
            find<QTabWidget>(w->workLists(), u"PageControl"_s)->setCurrentIndex(list);
            QCOMPARE(w->workLists()->model(WorkList(list))->rowCount(), 1);
            DeskFixture::doubleClickRow(w->workLists()->grid(WorkList(list)), 0);
            QCOMPARE(w->selection().Selectedpage, -1);
            QVERIFY(find<QLineEdit>(w->customerPanel(), u"et1"_s)->text().isEmpty());
        }
    }

    // The clear button must leave the same state as releasing by a second double click: no
    // selected list, no recorded row, no marked row and an empty panel whose number can be edited.
    void clearInforEndsTheWorkingRecord() {
        addTarget(u"01011112222"_s, u"김철수"_s);
        auto w = desk();
        w->phoneLink()->setPhoneLogin(
            true); // the clear button is offered while the phone is logged in
        DeskFixture::doubleClickRow(
            find<WorkListGrid>(w->workLists(), u"G1_UserData"_s), 0);
        QVERIFY(w->customerPanel()->ExistInfor());
        QVERIFY(find<QPushButton>(w->customerPanel(), u"bnUserClear"_s)->isEnabled());
        find<QPushButton>(w->customerPanel(), u"bnUserClear"_s)->click();
        QVERIFY(!w->selection().SelectedRowYN);
        QCOMPARE(w->selection().Selectedpage, -1);
        QCOMPARE(w->selection().Page[0].GridRow, -1);
        QCOMPARE(w->workLists()->model(WorkList(0))->markedRow(), -1);
        QVERIFY(!w->customerPanel()->ExistInfor());
        QVERIFY(find<QLineEdit>(w->customerPanel(), u"et1"_s)->isEnabled());
    }

    void headerClicksSortList0() {
        addTarget(u"01033330000"_s, u"가"_s);
        addTarget(u"01011110000"_s, u"나"_s);
        addTarget(u"01022220000"_s, u"다"_s);
        // The other two rows keep the callcnt of 0 from addTarget(), so this one has to come last
        // in ascending order.
        m_db.exec(u"UPDATE userData SET callcnt = 5 WHERE number = '01011110000'"_s);
        auto w = desk();
        auto numbers = [&] {
            QStringList n;
            for (int r = 0; r < w->workLists()->model(WorkList(0))->rowCount(); ++r)
                n << w->workLists()->model(WorkList(0))->value(r, u"number"_s);
            return n;
        };
        // Finds a column's position by its field name, so the test does not depend on the order of
        // the columns. Gives -1 when there is no such field.
        auto column = [&](const QString& field) {
            const auto& cols = w->workLists()->model(WorkList(0))->looks().columns;
            for (int c = 0; c < cols.size(); ++c) {
                if (cols.at(c).field.compare(field, Qt::CaseInsensitive) == 0)
                    return c;
            }
            return -1;
        };
        QHeaderView* header =
            find<WorkListGrid>(w->workLists(), u"G1_UserData"_s)->horizontalHeader();
        // Clicks the middle of a header section, in the coordinates of the header's viewport: a
        // section starting at 120 and 80 wide is clicked at 160. Sorting reads the list again, so
        // the helper waits. A failed check ends only this helper, but still marks the test as
        // failed.
        auto clickHeader = [&](int section) {
            const int x =
                header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(x, header->height() / 2));
            QVERIFY2(listsRead(w->workLists()), "the list is read again");
        };
        clickHeader(column(u"number"_s));
        QCOMPARE(numbers(), (QStringList{u"01011110000"_s, u"01022220000"_s, u"01033330000"_s}));
        // A second click on the same column turns the order round, while a click on a different
        // column starts ascending again.
        clickHeader(column(u"number"_s));
        QCOMPARE(numbers(), (QStringList{u"01033330000"_s, u"01022220000"_s, u"01011110000"_s}));
        clickHeader(column(u"callcnt"_s));
        QCOMPARE(w->workLists()->currentFilters().userDataSort.column, u"callcnt"_s);
        QCOMPARE(w->workLists()->currentFilters().userDataSort.direction, u"asc"_s);
        // Only the last row is compared, because the other two have equal counts and their order
        // among themselves is not fixed by the sort.
        QCOMPARE(numbers().last(), u"01011110000"_s);
    }

    // Checks the text of a number's call history, first from the statement and the formatter
    // alone, then as shown by the panel.
    void callListOfANumber() {
        m_db.exec(u"INSERT INTO called (date, time, ucode, number, result, note) VALUES "
                  "('2026-03-05', '09:07:00', 'U001', '01011112222', 3, '첫 통화'),"
                  "('2026-03-06', '14:30:59', 'U002', '01011112222', NULL, NULL)"_s);
        auto w = desk();
        Database& db = m_db.admin();
        const QString list = formatCallList(db.query(callListStatement(u"01011112222"_s)));
        // One line per call, the older first, with calls of other agents included. The seconds are
        // cut off, so 14:30:59 becomes 14:30. A missing result or note leaves its place empty but
        // keeps the separating spaces, hence the two blanks after U002.
        QCOMPARE(list, u"2026-03-05 09:07 U001 통화완료 첫 통화\r\n"
                       u"2026-03-06 14:30 U002  \r\n"_s);
        // Server data shows the number with hyphens: its calls are the same calls.
        QCOMPARE(formatCallList(db.query(callListStatement(u"010-1111-2222"_s))), list);
        // And the panel shows them as soon as it holds such a number, read off the window's
        // thread.
        w->phoneLink()->setPhoneLogin(true);
        reEnable(w.get());
        w->customerPanel()->setNumber(u"010-1111-2222"_s);
        // The panel fetches the list in the background, so the comparison is repeated until it
        // holds or time runs out. fromCrLf() adapts the expected text to the line ends of the
        // label.
        QTRY_COMPARE(find<QLabel>(w->customerPanel(), u"lbCallList"_s)->text(),
                     fromCrLf(list));
    }
};

// Supplies main() with an application object and runs the private slots as tests. The include
// after it is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
