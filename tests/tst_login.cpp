/*
 * Drives the login dialog as a user would, with mouse and key events on its real widgets, and
 * checks what it leaves behind. Qt Test runs initTestCase once and init before every test row, so
 * a row starts with a fresh directory, an empty session and the loaded configuration. A press on
 * the OK button either stops at a validation message, leaving the dialog open, or goes on to the
 * directory lookup, which closes it as accepted or rejected. The outcome is read in three places:
 * the dialog's result, the global session and the message boxes that ScriptedDialogs records.
 * Tests that read the focus widget or send keys first wait for the window to become active.
 */
#include "app/config.h"
#include "app/directory.h"
#include "app/login.h"
#include "app/session.h"
#include "logcapture.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

using namespace Qt::StringLiterals;

// The login dialog against the real directory database.
class TestLogin : public QObject {
    Q_OBJECT
    TestDb m_db;
    // The configuration as loaded. init() installs it again before each row because
    // directoryNotReachedIsSaid() puts a changed one in force.
    ClientConfig m_config;

    // Presses "확인" with these entries; the dialog's result afterwards.
    static int press(TfmLogin& dlg, const QString& id, const QString& pw, const QString& phone) {
        // The entries are set directly, so no key handling takes part. An open dialog also gives
        // Rejected, since a QDialog's result starts at that value; callers that care must check
        // isVisible() as well. The result is read straight after the click, so the whole login has
        // to finish within it.
        dlg.etId->setText(id);
        dlg.etPassword->setText(pw);
        dlg.etPhone->setText(phone);
        dlg.show();
        QTest::mouseClick(dlg.bnOK, Qt::LeftButton);
        return dlg.result();
    }

private Q_SLOTS:
    void initTestCase() {
        m_config = ClientConfig::load(TestDb::configPath());
        setConfig(m_config);
    }
    void init() {
        m_db.reset();
        // The session is global and outlives the dialog. Without this, the host of an accepted
        // login would still be there for later tests that expect MyHost to be empty.
        session() = Session{};
        setConfig(m_config);
        // Three agents that differ in what the directory knows of their server: this one has a
        // host, the next two have none, for different reasons.
        m_db.addAgent(u"agent01"_s, u"Secret#1"_s, u"S1"_s, m_db.host());
        m_db.addAgent(u"noip01"_s, u"Secret#1"_s, u"S2"_s, QString());    // server row, NULL ip
        m_db.addAgent(u"lost01"_s, u"Secret#1"_s, u"S9"_s, std::nullopt); // no server row
    }

    void layout() {
        TfmLogin dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), u"Orbelin"_s);
        QCOMPARE(dlg.size(), QSize(228, 216));
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
        QCOMPARE(dlg.font().family(), u"맑은 고딕"_s);
        QCOMPARE(dlg.font().pointSize(), 9);
        QVERIFY(!(dlg.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(dlg.windowFlags() & Qt::WindowCloseButtonHint);

        // Rows top to bottom, each with its right-aligned 80-pixel label as buddy.
        const QList<std::pair<QLineEdit*, QString>> rows = {{dlg.etId, u"아이디"_s},
                                                            {dlg.etPassword, u"패스워드"_s},
                                                            {dlg.etPhone, u"휴대폰번호"_s}};
        // Starts below zero so that a first row at the very top, at 0, would still pass the strict
        // comparison.
        int lastTop = -1;
        for (const auto& [edit, caption] : rows) {
            QCOMPARE(edit->accessibleName(), caption);
            QCOMPARE(edit->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
            QLabel* label = nullptr;
            // The label is found through its buddy link, not by name. If no label points at the
            // edit, the pointer stays null and the check after the loop stops the test before it
            // is used.
            for (QLabel* l : dlg.findChildren<QLabel*>()) {
                if (l->buddy() == edit)
                    label = l;
            }
            QVERIFY(label);
            QCOMPARE(label->text(), caption);
            QCOMPARE(label->width(), 80);
            QCOMPARE(label->height(), 28);
            QVERIFY(label->alignment() & Qt::AlignRight);
            // Geometry is relative to the parent widget, so this comparison and the ones of the
            // tops mean something only while the widgets compared share a parent.
            QVERIFY(label->geometry().right() < edit->geometry().left());
            QVERIFY(edit->geometry().top() > lastTop);
            lastTop = edit->geometry().top();
        }
        QVERIFY(dlg.cbSaveLogin->geometry().top() > lastTop);
        QCOMPARE(dlg.cbSaveLogin->text(), u"계정정보 저장"_s);

        // Password characters show as "#".
        QCOMPARE(dlg.etPassword->echoMode(), QLineEdit::Password);
        // Password echo mode alone would show the platform's own mask character. The hint is asked
        // of the edit's style with the edit passed in, so a style or style sheet set just for this
        // field counts.
        QCOMPARE(dlg.etPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                    dlg.etPassword),
                 int('#'));

        // Buttons: 70 x 31, centred in the bottom strip (left margin 33), no focus, no
        // default.
        QCOMPARE(dlg.pnMenu->width(), 208);
        QCOMPARE(dlg.bnOK->size(), QSize(70, 31));
        QCOMPARE(dlg.bnCancel->size(), QSize(70, 31));
        // With x at 33 and a width of 70, right() of bnOK is 102, so the next check lets bnCancel
        // start at 103 or later; the gap between the two is not pinned.
        QCOMPARE(dlg.bnOK->x(), 33);
        QVERIFY(dlg.bnCancel->x() > dlg.bnOK->geometry().right());
        QCOMPARE(dlg.bnOK->text(), u"확인"_s);
        QCOMPARE(dlg.bnCancel->text(), u"취소"_s);
        QVERIFY(dlg.pnMenu->geometry().top() > dlg.cbSaveLogin->geometry().bottom());
        for (QPushButton* b : {dlg.bnOK, dlg.bnCancel}) {
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
            // A push button inside a QDialog is auto-default unless told otherwise, and Enter
            // would then press it. Both properties have to be off for Enter to do nothing.
            QVERIFY(!b->isDefault());
            QVERIFY(!b->autoDefault());
        }
    }

    void focusOrder() {
        TfmLogin dlg;
        dlg.show();
        // focusWidget() is null until the application has an active window, so being exposed is
        // not enough here.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(QApplication::focusWidget(), dlg.etId);
        // Tab goes from the password to the check box and only then to the phone, although the
        // phone row stands above the check box. The last step wraps round to etId, passing over
        // the buttons.
        const QList<QWidget*> order = {dlg.etPassword, dlg.cbSaveLogin, dlg.etPhone, dlg.etId};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void enterAndEscapeDoNothing() {
        ScriptedDialogs boxes;
        TfmLogin dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // Return and the keypad's Enter are separate key codes, and a plain QDialog rejects itself
        // on Escape, so each of the three needs its own try.
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(dlg.etId, Qt::Key(key));
            QVERIFY(dlg.isVisible());
        }
        QVERIFY(boxes.shown.isEmpty()); // not even a validation message
    }

    // A keyboard way to each button that is neither Enter nor Escape, named in the
    // button's tooltip; the buttons still take no focus and neither is the default.
    void keysPressTheButtons_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<QStringList>("boxes");
        // The fields are empty here, so pressing OK ends at the first validation message and the
        // dialog stays open.
        QTest::newRow("Alt+O presses 확인")
            << QKeySequence(Qt::ALT | Qt::Key_O) << u"bnOK"_s << true
            << QStringList{u"아이디를 입력하여 주십시오"_s};
        QTest::newRow("Alt+C presses 취소")
            << QKeySequence(Qt::ALT | Qt::Key_C) << u"bnCancel"_s << false << QStringList();
    }
    void keysPressTheButtons() {
        QFETCH(QKeySequence, key);
        QFETCH(QString, button);
        QFETCH(bool, staysOpen);
        QFETCH(QStringList, boxes);
        ScriptedDialogs shown;
        TfmLogin dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto* b = dlg.findChild<QPushButton*>(button);
        QVERIFY2(b, qPrintable(button));
        QVERIFY2(b->toolTip().contains(key.toString(QKeySequence::NativeText)),
                 qPrintable(b->toolTip()));
        QVERIFY2(b->toolTip().startsWith(b->text()), qPrintable(b->toolTip()));
        int clicks = 0;
        // Counting the signal shows that the key presses this very button, once, and does not
        // merely reach the same outcome another way.
        connect(b, &QPushButton::clicked, this, [&] { ++clicks; });
        // The keys go to the id field, where the user's focus is, so the shortcut has to work
        // while a line edit is being typed in.
        QTest::keySequence(dlg.etId, key);
        // The click may come after the key event has returned, as with Qt's animated clicks, so
        // the count is polled while events run.
        QTRY_COMPARE(clicks, 1);
        QCOMPARE(dlg.isVisible(), staysOpen);
        QCOMPARE(shown.texts(), boxes);
        if (!staysOpen)
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QVERIFY(!b->isDefault());
    }

    void validation_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString okPhone = u"01012345678"_s;
        // All three entries are too short, yet only the id is complained of: the checks run id,
        // password, phone and stop at the first failure. The later rows fix the limits for the id:
        // three characters fail, four pass.
        QTest::newRow("id of 3") << u"abc"_s << u"x"_s << u"1"_s << u"아이디를 입력하여 주십시오"_s
                                 << u"etId"_s;
        QTest::newRow("id empty") << QString() << QString() << QString()
                                  << u"아이디를 입력하여 주십시오"_s << u"etId"_s;
        QTest::newRow("password of 3") << u"agent01"_s << u"Sec"_s << okPhone
                                       << u"패스워드를 입력하여 주십시오"_s << u"etPassword"_s;
        QTest::newRow("phone of 10") << u"agent01"_s << u"Secret#1"_s << u"0101234567"_s
                                     << u"휴대폰번호를 입력하여 주십시오"_s << u"etPhone"_s;
        // Spaces count: nothing is trimmed.
        QTest::newRow("id of spaces") << u"    "_s << u"abc"_s << okPhone
                                      << u"패스워드를 입력하여 주십시오"_s << u"etPassword"_s;
        // Characters, not bytes: four Hangul syllables are four characters.
        QTest::newRow("hangul id") << u"상담원일"_s << u"pw"_s << okPhone
                                   << u"패스워드를 입력하여 주십시오"_s << u"etPassword"_s;
    }
    void validation() {
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(QString, phone);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        ScriptedDialogs boxes;
        TfmLogin dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        press(dlg, id, password, phone);
        // Exactly one message, so a row with several bad entries must not bring up a box for each.
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Message);
        QCOMPARE(boxes.shown.first().parent.data(), &dlg);
        QVERIFY(dlg.isVisible()); // stays open
        // The focus has to land on the field the message is about, ready for correction.
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QVERIFY(session().MyHost.isEmpty());
    }

    void lookup_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("message");
        const QString wrong = u"아이디 또는 비밀번호 또는 폰번호를 잘못 입력하였습니다."_s;
        // The host is known only from the database at run time, so the row carries a marker that
        // lookup() replaces with m_db.host(). The phone must reach the session as typed, hyphens
        // included.
        QTest::newRow("found") << u"agent01"_s << u"Secret#1"_s << u"010-1234-5678"_s << true
                               << u"<db>"_s << QString();
        QTest::newRow("phone with spaces kept")
            << u"agent01"_s << u"Secret#1"_s << u"010 1234 5678"_s << true << u"<db>"_s
            << QString();
        // A missing address does not refuse the login: this row and the next are accepted with an
        // empty host. An empty MyHost is therefore no sign of failure; the dialog's result is.
        QTest::newRow("NULL ip") << u"noip01"_s << u"Secret#1"_s << u"01012345678"_s << true
                                 << QString() << QString();
        QTest::newRow("no server row")
            << u"lost01"_s << u"Secret#1"_s << u"01012345678"_s << true << QString() << QString();
        QTest::newRow("wrong password")
            << u"agent01"_s << u"Secret#2"_s << u"01012345678"_s << false << QString() << wrong;
        // Only the case of the first letter differs, so the password comparison has to be
        // case-sensitive.
        QTest::newRow("password case")
            << u"agent01"_s << u"secret#1"_s << u"01012345678"_s << false << QString() << wrong;
        QTest::newRow("unknown id")
            << u"nobody"_s << u"Secret#1"_s << u"01012345678"_s << false << QString() << wrong;
        // Both entries are long enough to pass validation and reach the statement. They must be
        // matched as plain text there, giving the same answer as an unknown id.
        QTest::newRow("quote in id") << u"' OR '1'='1"_s << u"' OR '1'='1"_s << u"01012345678"_s
                                     << false << QString() << wrong;
    }
    void lookup() {
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(QString, phone);
        QFETCH(bool, confirmed);
        QFETCH(QString, host);
        QFETCH(QString, message);
        if (host == u"<db>"_s)
            host = m_db.host();
        ScriptedDialogs boxes;
        TfmLogin dlg;
        const int result = press(dlg, id, password, phone);
        QCOMPARE(result, confirmed ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // Unlike a validation failure, a failed lookup closes the dialog too, so there is no
        // second try in the same one.
        QVERIFY(!dlg.isVisible());
        QCOMPARE(session().MyHost, host);
        // The phone is stored only after a confirmed login; a refused one leaves the session as
        // init() made it.
        QCOMPARE(session().MyPhone, confirmed ? phone : QString());
        QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // A directory that cannot be reached and one that refuses the configured account are
    // told apart: the first may pass, the second only an administrator can mend. The box
    // names neither the directory account nor its password; the log says why, without them
    // too, and the program then ends as after any failed login.
    void directoryNotReachedIsSaid_data() {
        QTest::addColumn<QString>("host");     // empty: the configured one
        QTest::addColumn<QString>("password"); // of the directory account; empty: configured
        QTest::addColumn<QString>("box");      // the box begins so
        QTest::addColumn<QString>("logged");
        QTest::newRow("nothing listens")
            << u"127.0.0.79"_s << QString() << u"로그인 서버에 연결할 수 없습니다.\n네트워크"_s
            << u"error 2002"_s;
        QTest::newRow("wrong directory password")
            << QString() << u"not-the-password"_s
            << u"로그인 서버가 이 프로그램의 접속을 거부했습니다."_s << u"error 1045"_s;
    }
    void directoryNotReachedIsSaid() {
        QFETCH(QString, host);
        QFETCH(QString, password);
        QFETCH(QString, box);
        QFETCH(QString, logged);
        // A copy is changed, so m_config stays as loaded and init() can restore it for the next
        // row.
        ClientConfig c = m_config;
        if (!host.isEmpty())
            c.directoryHost = host;
        if (!password.isEmpty())
            c.directoryPassword = password;
        // Keeps the wait short when the host does not answer.
        c.connectTimeoutSec = 2;
        setConfig(c);
        ScriptedDialogs boxes;
        LogCapture log;
        TfmLogin dlg;
        QCOMPARE(press(dlg, u"agent01"_s, u"Secret#1"_s, u"01012345678"_s), int(QDialog::Rejected));
        QCOMPARE(boxes.shown.size(), 1);
        const QString text = boxes.texts().first();
        QVERIFY2(text.startsWith(box), qPrintable(text));
        QVERIFY2(text.contains(u"관리자에게 알려 주십시오."_s), qPrintable(text));
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Message);
        QVERIFY2(!text.contains(c.directoryUser) && !text.contains(c.directoryPassword),
                 "the directory account is never shown");
        // Finding the expected error also shows that the capture works, which gives the search for
        // secrets below its meaning. That search covers the agent's own password as well as the
        // directory account.
        QVERIFY2(log.contains(logged), qPrintable(log.text()));
        for (const QString& secret : {c.directoryUser, c.directoryPassword, u"Secret#1"_s})
            QVERIFY2(!log.contains(secret), qPrintable(log.text()));
        QVERIFY(session().MyHost.isEmpty());
        QVERIFY(session().MyPhone.isEmpty());
    }

    // The lookup statement and the server's words go to the log; the box says the login
    // could not be checked and what to do.
    void failingStatementIsLogged() {
        // Renaming a column lets the connection succeed and the lookup statement fail on the
        // server, a different path from an unreachable or refusing directory.
        m_db.exec(u"ALTER TABLE orb.server RENAME COLUMN ip TO ipaddr"_s);
        ScriptedDialogs boxes;
        LogCapture log;
        TfmLogin dlg;
        const int result = press(dlg, u"agent01"_s, u"Secret#1"_s, u"01012345678"_s);
        // The column is renamed back before the first check, because a failing QCOMPARE returns
        // from the test at once and would leave the table altered.
        m_db.exec(u"ALTER TABLE orb.server RENAME COLUMN ipaddr TO ip"_s);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(boxes.shown.size(), 1);
        const QString text = boxes.texts().first();
        QVERIFY2(text.startsWith(u"로그인 정보를 확인하지 못했습니다.\n"_s), qPrintable(text));
        QVERIFY2(!text.contains(u"SELECT"_s) && !text.contains(u"Unknown column"_s),
                 qPrintable(text));
        QVERIFY(!text.contains(u"Secret"_s));
        // The statement is logged while the password typed must not be, so the logged text cannot
        // have the entered values filled in.
        QVERIFY2(log.contains(directory::lookupStatementText()), qPrintable(log.text()));
        QVERIFY2(log.contains(u"Unknown column"_s), qPrintable(log.text()));
        QVERIFY(!log.contains(u"Secret#1"_s));
    }

    void cancelAndCloseBox() {
        ScriptedDialogs boxes;
        TfmLogin dlg;
        // The id alone is filled in: OK would complain about the password here, but Cancel must
        // not validate anything.
        dlg.etId->setText(u"agent01"_s);
        dlg.show();
        QTest::mouseClick(dlg.bnCancel, Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        TfmLogin dlg2;
        dlg2.show();
        // Closing the window has to count as a cancel: no box, nothing in the session.
        dlg2.close();
        QCOMPARE(dlg2.result(), int(QDialog::Rejected));
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(session().MyHost.isEmpty());
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
