/*
 * Checks message boxes that wait their turn, two note dialogs, an edit dialog and a phone-book
 * entry dialog by driving real widgets with keys, mouse clicks and input-method events. Geometry,
 * marks and texts are mostly read from dialogs shown without a modal loop; openings and endings go
 * through execWith, which runs exec() and acts from inside its event loop. Slots ending in _data
 * supply the rows that the slot of the same name fetches. Each test builds its own dialogs, so
 * nothing carries over between rows, and where a test fills a dialog it does so before showing it,
 * because the change marks are expected to be clean from that moment. What the edit dialog returns
 * is then handed to editUserDataStatement, whose SQL text and parameters are compared without
 * running them.
 */
#include "app/dialogs.h"
#include "data/editstatement.h"
#include "desk/edituserdata.h"
#include "desk/resultdialogs.h"
#include "deskfixture.h"
#include "scripteddialogs.h"
#include "windows/phoneentry.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString spokenName(QWidget* w) {
    return DeskFixture::spokenName(w);
}

// Finds the label through its buddy link, not through its position or name, so a label that merely
// stands beside the control is not found. Gives null when no label has the control as buddy;
// verifyRow turns that into a failure that names the control.
QLabel* labelFor(QWidget* window, QWidget* buddy) {
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->buddy() == buddy)
            return l;
    }
    return nullptr;
}

// The dialog still stood when the test's actions were done: ended with this, so that a
// failing check never leaves the run hanging in a modal loop.
constexpr int kLeftOpen = 99;

// Runs the dialog modally; act runs once it is the application's modal window.
int execWith(QDialog& dialog, const std::function<void()>& act) {
    // A zero timer fires only once an event loop runs, which here is the one inside exec() below,
    // after the dialog has been shown. Capturing by reference works because exec() keeps this
    // frame alive until the dialog ends.
    QTimer::singleShot(0, &dialog, [&] {
        // If another window is modal, act is skipped and the dialog is ended with kLeftOpen, so a
        // caller comparing the result with Accepted or Rejected fails too.
        if (QApplication::activeModalWidget() == &dialog)
            act();
        else
            qWarning("the dialog is not the active modal window");
        // A failing QVERIFY inside act returns from act alone, so this point is still reached.
        // When act has already ended the dialog it is hidden, and its own result stands.
        if (dialog.isVisible())
            dialog.done(kLeftOpen);
    });
    return dialog.exec();
}

// A failing check in a helper like this one returns from the helper only: the failure is recorded,
// but the calling test goes on with its next line.
void verifyCloseBoxOnly(QWidget* w) {
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(w->isWindow());
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
}

// Each row label names its control, stands at its left, 80 wide.
void verifyRow(QWidget* window, QWidget* control, const QString& caption) {
    QLabel* label = labelFor(window, control);
    QVERIFY2(label, qPrintable(control->objectName()));
    QCOMPARE(label->text(), caption);
    QCOMPARE(spokenName(control), caption);
    QCOMPARE(label->width(), 80);
    // Integer centres may differ by one for heights of unlike parity: at the same y, a label 29
    // high has its centre at 14 and a control 28 high at 13.
    QVERIFY(qAbs(label->geometry().center().y() - control->geometry().center().y()) <= 1);
    // QRect::right() is x + width - 1, so a label 80 wide at x 10 ends at 89 and a control
    // starting at 90 passes. Both positions are relative to the parent widget, so the two must
    // share one.
    QVERIFY(label->geometry().right() < control->x());
    QVERIFY(control->geometry().right() < window->width());
}

// A result dialog, whichever of the two.
struct ResultDialog {
    // Owns the dialog. The raw pointers and the two functions below reach into it, so they are
    // good only as long as this struct keeps it.
    std::unique_ptr<QDialog> dialog;
    QPlainTextEdit* memo;
    QWidget* strip;
    QPushButton* ok;
    std::function<QString()> note;
    std::function<void(const QString&)> setNote;
};

// Hides that the two classes name their memo differently, so one test body can run over both. The
// braces fill ResultDialog by position: a member added or moved there has to be added or moved in
// both returns here.
ResultDialog makeResultDialog(bool reservation, QWidget* mainWindow = nullptr) {
    if (reservation) {
        auto* d = new TfmAddReserved(mainWindow);
        return {std::unique_ptr<QDialog>(d),
                d->mmRNote,
                d->pnMenu,
                d->bnOK,
                [d] { return d->note(); },
                [d](const QString& t) {
                    d->setNote(t);
                }};
    }
    auto* d = new TfmAddPromising(mainWindow);
    return {std::unique_ptr<QDialog>(d),
            d->mmPNote,
            d->pnMenu,
            d->bnOK,
            [d] { return d->note(); },
            [d](const QString& t) {
                d->setNote(t);
            }};
}

// Tomorrow at 14:00:00, as seen from either end of the check (a run across midnight).
bool isTomorrowAtTwo(const QDateTime& value, const QDate& todayBefore) {
    // If the run starts on the 10th and midnight passes before the dialog opens, it offers the
    // 12th; todayBefore gives the 11th and todayAfter the 12th, and either date is accepted. The
    // time must match to the millisecond.
    const QDate todayAfter = QDate::currentDate();
    return (value.date() == todayBefore.addDays(1) || value.date() == todayAfter.addDays(1)) &&
           value.time() == QTime(14, 0, 0);
}

// Types text as the agent does: Latin letters as keys, Hangul as the input method commits
// it, syllable by syllable.
void type(QWidget* w, const QString& text) {
    // Goes one UTF-16 unit at a time, which suits the composed Hangul syllables used here; a
    // character that needs two units would be sent as two broken halves.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            // keyClicks turns its characters into Latin-1 key events, so it can carry ASCII but
            // not Hangul.
            QTest::keyClicks(w, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            // sendEvent delivers at once and straight to the widget, whatever has the focus, so
            // the text is in place when this returns and the event can live on the stack.
            QApplication::sendEvent(w, &commit);
        }
    }
}

// Select all and delete, so the emptying reaches the widget as an edit by the user does and not as
// a text set by the program.
void emptyByKeyboard(QWidget* w) {
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
}

using Marks = std::array<int, 5>;

} // namespace

// Lets addColumn and QFETCH carry the array through Qt's meta-type system; the macro must stand at
// global scope, outside the unnamed namespace. The five places are infor1 to infor4 and the note
// for the edit dialog, and number, name, group, address and note for the phone entry.
Q_DECLARE_METATYPE(Marks)

// The small dialogs around a call target: the two result details, the edit dialog and the
// phone-book entry, and the update the edit dialog leads to.
class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Notices asked for while a box is up wait for it, come one after another, and the
    // same one asked for again is shown once with how often it came.
    void laterBoxesNeverStack() {
        ScriptedDialogs boxes;
        // The highest number of boxes open at the moment one is shown; it must end at 1, since a
        // box stacked on another would be counted as 2.
        int deepest = 0;
        boxes.onShow = [&](const ScriptedDialogs::Shown& shown) {
            deepest = std::max(deepest, dialogs::boxesOpen());
            // Only the first box asks for more, so the sequence has a known end. The repeat of A
            // comes after B on purpose of the check: equal notices must be joined even when they
            // are not neighbours.
            if (shown.text == u"첫 상자"_s) {
                dialogs::warningLater(nullptr, u"목록 A"_s);
                dialogs::messageLater(nullptr, u"목록 B"_s);
                dialogs::warningLater(nullptr, u"목록 A"_s);
                QCoreApplication::processEvents(); // the box's own event loop
                // Events have just been run, so a notice that did not wait would have appeared by
                // now. Without that, a count of 1 would prove only that nothing had had the chance
                // to run.
                QCOMPARE(boxes.shown.size(), 1);
            }
        };
        dialogs::message(nullptr, u"첫 상자"_s);
        // The waiting notices come once the first box is gone and events run again, so the
        // comparison is retried. Three requests give two boxes: A keeps its earlier place before B
        // and its text reports the 1 request beyond the first.
        QTRY_COMPARE(boxes.texts(),
                     (QStringList{u"첫 상자"_s, u"목록 A\n\n(같은 알림이 1번 더 있었습니다.)"_s,
                                  u"목록 B"_s}));
        QCOMPARE(deepest, 1);
        QCOMPARE(boxes.shown.at(1).kind, ScriptedDialogs::Kind::Warning);
        QCOMPARE(boxes.shown.at(2).kind, ScriptedDialogs::Kind::Message);
        QCOMPARE(dialogs::boxesOpen(), 0);
    }

    // The name and memoName columns hold object names, which the test looks up with findChild and
    // compares with the public members.
    void resultDialogLayout_data() {
        QTest::addColumn<bool>("reservation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("memoName");
        QTest::newRow("reservation") << true << u"fmAddReserved"_s << u"상담예약"_s << u"mmRNote"_s;
        QTest::newRow("promising") << false << u"fmAddPromising"_s << u"가망고객"_s << u"mmPNote"_s;
    }
    void resultDialogLayout() {
        QFETCH(bool, reservation);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, memoName);
        ResultDialog r = makeResultDialog(reservation);
        QDialog& d = *r.dialog;
        // Shown before anything is measured, because Qt holds back resize events and layout work
        // for a hidden widget until it is shown.
        d.show();
        QCOMPARE(d.objectName(), name);
        QCOMPARE(d.windowTitle(), caption);
        QCOMPARE(d.size(), QSize(524, 179));
        verifyCloseBoxOnly(&d);
        QCOMPARE(d.findChild<QPlainTextEdit*>(memoName), r.memo);
        QCOMPARE(d.findChild<QPushButton*>(u"bnOK"_s), r.ok);
        // OK is the only button; the other ways out are the close box and Escape.
        QCOMPARE(d.findChildren<QPushButton*>().size(), 1);

        QCOMPARE(r.ok->text(), u"확인"_s);
        QCOMPARE(spokenName(r.ok), u"확인"_s);
        QCOMPARE(r.ok->size(), QSize(84, 32));
        // QRect::bottom() is y + height - 1, so a strip that touches the lower edge of a dialog
        // 179 high ends at 178.
        QCOMPARE(r.strip->geometry().bottom(), d.height() - 1);
        QCOMPARE(r.strip->width(), d.width());
        // With the strip as wide as the dialog this is (524 - 84) / 2 = 220.
        QCOMPARE(r.ok->x(), (r.strip->width() - 84) / 2);
        QVERIFY(r.ok->y() >= 0 && r.ok->geometry().bottom() < r.strip->height());
        // A QPushButton inside a QDialog is auto-default unless that is switched off, and Enter
        // could then press it. Here Enter belongs to the memo, as resultDialogEnding checks.
        QVERIFY(!r.ok->autoDefault() && !r.ok->isDefault());

        // The memo fills the width and reaches down to the strip.
        QCOMPARE(r.memo->geometry().bottom() + 1, r.strip->y());
        // Equal margins at both sides: with x 5 the memo must end at 518, since 524 - 1 - 518 is 5
        // again.
        QCOMPARE(r.memo->x(), d.width() - 1 - r.memo->geometry().right());
        QVERIFY(r.memo->x() <= 10);
        QVERIFY(r.memo->toPlainText().isEmpty());
        QVERIFY(!spokenName(r.memo).isEmpty());

        // Only the reservation dialog has the date row, so its memo must start below the picker,
        // while the other dialog's memo starts within 10 of the top.
        if (auto* res = qobject_cast<TfmAddReserved*>(&d)) {
            QCOMPARE(res->findChild<QLabel*>(u"Label2"_s), res->Label2);
            QCOMPARE(res->findChild<QDateTimeEdit*>(u"dpDateTime"_s), res->dpDateTime);
            QCOMPARE(res->Label2->text(), u"통화예약 일시"_s);
            QCOMPARE(res->Label2->buddy(), res->dpDateTime);
            QCOMPARE(spokenName(res->dpDateTime), u"통화예약 일시"_s);
            QCOMPARE(res->dpDateTime->width(), 184);
            QVERIFY(res->dpDateTime->calendarPopup());
            // The program's one date form, whatever the locale, to the minute.
            QCOMPARE(res->dpDateTime->displayFormat(), u"yyyy-MM-dd HH:mm"_s);
            QVERIFY(res->Label2->geometry().right() < res->dpDateTime->x());
            QVERIFY(r.memo->y() > res->dpDateTime->geometry().bottom());
        } else {
            QVERIFY(r.memo->y() <= 10);
        }
    }

    // The button is centred again on every resize, the halving rounding toward zero.
    void resultDialogFollowsResize_data() {
        QTest::addColumn<bool>("reservation");
        QTest::addColumn<QSize>("size");
        // Three sizes for each of the two dialogs, six rows in all. addRow formats its name, so
        // the kind shows in the test output.
        for (bool reservation : {true, false}) {
            const char* kind = reservation ? "reservation" : "promising";
            QTest::addRow("%s wider", kind) << reservation << QSize(700, 260);
            // The row that shows the rounding: 601 - 84 is 517, and half of it is 258.
            QTest::addRow("%s odd width", kind) << reservation << QSize(601, 179);
            QTest::addRow("%s narrower", kind) << reservation << QSize(400, 150);
        }
    }
    void resultDialogFollowsResize() {
        QFETCH(bool, reservation);
        QFETCH(QSize, size);
        ResultDialog r = makeResultDialog(reservation);
        r.dialog->show();
        // Resized after being shown, so the dialog has to follow a live resize and not merely open
        // at another size.
        r.dialog->resize(size);
        // Also shows that no minimum size holds the dialog back: 400 by 150 is smaller than its
        // opening size in both directions.
        QCOMPARE(r.dialog->size(), size);
        QCOMPARE(r.strip->width(), size.width());
        QCOMPARE(r.strip->geometry().bottom(), size.height() - 1);
        QCOMPARE(r.ok->x(), (size.width() - 84) / 2);
        QCOMPARE(r.memo->geometry().bottom() + 1, r.strip->y());
        QCOMPARE(r.memo->x(), size.width() - 1 - r.memo->geometry().right());
    }

    // Every opening offers tomorrow at 14:00, even when the agent chose another time the
    // time before; the memo keeps its text from one opening to the next and has the focus.
    void reservationOpening() {
        TfmAddReserved d;
        // Taken once, before the first opening, so that isTomorrowAtTwo can compare it with the
        // date after each opening.
        const QDate today = QDate::currentDate();
        const QDateTime chosen(today.addDays(5), QTime(9, 30, 0));
        const int first = execWith(d, [&] {
            QVERIFY(isTomorrowAtTwo(d.dpDateTime->dateTime(), today));
            // focusWidget() asks the dialog which child holds its focus, which does not depend on
            // the window being the active one on the desktop.
            QCOMPARE(d.focusWidget(), d.mmRNote);
            // Five days on at 9:30 differs from the offered time in both date and time, so a value
            // left over at the second opening cannot pass for the offer.
            d.dpDateTime->setDateTime(chosen);
            type(d.mmRNote, u"오후에 다시"_s);
            // Moves the focus off the memo, so that finding it there at the second opening proves
            // that opening puts it back.
            d.dpDateTime->setFocus();
            QTest::mouseClick(d.bnOK, Qt::LeftButton);
        });
        // The cast gives QCOMPARE two values of one type, as it requires.
        QCOMPARE(first, int(QDialog::Accepted));
        QCOMPARE(d.dateTime(), chosen);
        QCOMPARE(d.note(), u"오후에 다시"_s);

        const int second = execWith(d, [&] {
            QVERIFY(isTomorrowAtTwo(d.dpDateTime->dateTime(), today));
            QCOMPARE(d.mmRNote->toPlainText(), u"오후에 다시"_s);
            QCOMPARE(d.focusWidget(), d.mmRNote);
            d.close();
        });
        QCOMPARE(second, int(QDialog::Rejected));
        QCOMPARE(d.note(), u"오후에 다시"_s);
        // Although the second run was closed without accepting, the date is the one offered at
        // that opening and not the one accepted in the first run. Callers must therefore read
        // dateTime() before opening the dialog again.
        QVERIFY(isTomorrowAtTwo(d.dateTime(), today));

        // Only a new dialog starts with an empty memo.
        TfmAddReserved fresh;
        QVERIFY(fresh.note().isEmpty());
    }

    // The same reuse of one dialog as in reservationOpening, without a date: the text stays, and
    // the focus returns to the memo after it was left on the button.
    void promisingOpening() {
        TfmAddPromising d;
        const int first = execWith(d, [&] {
            QCOMPARE(d.focusWidget(), d.mmPNote);
            type(d.mmPNote, u"관심 많음"_s);
            d.bnOK->setFocus();
            QTest::mouseClick(d.bnOK, Qt::LeftButton);
        });
        QCOMPARE(first, int(QDialog::Accepted));
        const int second = execWith(d, [&] {
            QCOMPARE(d.mmPNote->toPlainText(), u"관심 많음"_s);
            QCOMPARE(d.focusWidget(), d.mmPNote);
            QTest::mouseClick(d.bnOK, Qt::LeftButton);
        });
        QCOMPARE(second, int(QDialog::Accepted));
        QCOMPARE(d.note(), u"관심 많음"_s);
        // A new instance is asked, because the one above still holds its text.
        QVERIFY(TfmAddPromising().note().isEmpty());
    }

    // Enter writes a new line into the memo and leaves the dialog up; OK accepts, the close
    // box and Escape end it too, and the memo's text survives either way.
    void resultDialogEnding_data() {
        QTest::addColumn<bool>("reservation");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        for (bool reservation : {true, false}) {
            const char* kind = reservation ? "reservation" : "promising";
            QTest::addRow("%s OK", kind) << reservation << u"ok"_s << int(QDialog::Accepted);
            QTest::addRow("%s close box", kind)
                << reservation << u"close"_s << int(QDialog::Rejected);
            QTest::addRow("%s Escape", kind)
                << reservation << u"escape"_s << int(QDialog::Rejected);
        }
    }
    // The how column selects the ending; a value other than ok or close takes the Escape branch.
    void resultDialogEnding() {
        QFETCH(bool, reservation);
        QFETCH(QString, how);
        QFETCH(int, result);
        ResultDialog r = makeResultDialog(reservation);
        const int got = execWith(*r.dialog, [&] {
            type(r.memo, u"첫줄"_s);
            QTest::keyClick(r.memo, Qt::Key_Return);
            // Return and the keypad's Enter are separate key codes, and each must add a line.
            // Nothing is typed between them, hence the blank line in the expected text.
            QTest::keyClick(r.memo, Qt::Key_Enter, Qt::KeypadModifier);
            type(r.memo, u"끝"_s);
            // Checked before the chosen ending, so a dialog that Enter had already closed is not
            // mistaken for one closed by the row's own action.
            QVERIFY(r.dialog->isVisible());
            if (how == u"ok")
                QTest::mouseClick(r.ok, Qt::LeftButton);
            else if (how == u"close")
                r.dialog->close();
            else
                QTest::keyClick(r.memo, Qt::Key_Escape);
        });
        QCOMPARE(got, result);
        QCOMPARE(r.memo->toPlainText(), u"첫줄\n\n끝"_s);
        // The memo holds bare LF, while note() hands the text out with CR LF, so the two line
        // breaks become four characters.
        QCOMPARE(r.note(), u"첫줄\r\n\r\n끝"_s);
    }

    // Stored text is normalised and not merely preserved: CR LF shows as LF and returns as CR LF,
    // but a bare LF returns as CR LF as well, so "a\nb" comes back one character longer.
    void resultDialogNoteRoundTrip_data() {
        QTest::addColumn<bool>("reservation");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("returned");
        for (bool reservation : {true, false}) {
            const char* kind = reservation ? "reservation" : "promising";
            QTest::addRow("%s CR LF", kind)
                << reservation << u"가\r\n나\r\n"_s << u"가\n나\n"_s << u"가\r\n나\r\n"_s;
            QTest::addRow("%s bare LF", kind)
                << reservation << u"a\nb"_s << u"a\nb"_s << u"a\r\nb"_s;
            // QString compares null and empty as equal, so this row does not tell which of the two
            // note() returns.
            QTest::addRow("%s empty", kind) << reservation << QString() << QString() << QString();
        }
    }
    void resultDialogNoteRoundTrip() {
        QFETCH(bool, reservation);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, returned);
        ResultDialog r = makeResultDialog(reservation);
        r.setNote(stored);
        QCOMPARE(r.memo->toPlainText(), shown);
        QCOMPARE(r.note(), returned);
    }

    // Each dialog appears over the middle of the window it belongs to.
    void centredOverOwner_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QRect>("owner");
        const char* kinds[] = {"reservation", "promising", "edit", "phone entry"};
        // The number is the case label of the switch in centredOverOwner; kinds must stay in that
        // order or the row names will describe the wrong dialog.
        for (int kind = 0; kind < 4; ++kind) {
            QTest::addRow("%s, owner left", kinds[kind]) << kind << QRect(10, 20, 900, 640);
            QTest::addRow("%s, owner right", kinds[kind]) << kind << QRect(700, 300, 1100, 700);
        }
    }
    void centredOverOwner() {
        QFETCH(int, kind);
        QFETCH(QRect, owner);
        QWidget main;
        main.setGeometry(owner);
        main.show();
        // Declared after main, so it is destroyed first. In the other order the parent would
        // delete its child dialog and this pointer would delete it again.
        std::unique_ptr<QDialog> d;
        switch (kind) {
        case 0:
            d = std::make_unique<TfmAddReserved>(&main);
            break;
        case 1:
            d = std::make_unique<TfmAddPromising>(&main);
            break;
        case 2:
            d = std::make_unique<TfmEditUserData>(&main);
            break;
        default:
            d = std::make_unique<TfmViewPhone_Add>(&main);
            break;
        }
        d->show();
        // Frame rectangles are compared, so title bar and borders count. Halving may lose one in
        // each direction, which adds up to the 2 allowed.
        const QPoint offset = d->frameGeometry().center() - main.frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(d->objectName()));

        // Shown again after the owner moved: centred again.
        d->hide();
        // Moved while the dialog is hidden. A position kept from the first showing would now be
        // off by about 150 + 40 = 190, far beyond the 2 allowed.
        main.move(owner.topLeft() + QPoint(150, 40));
        d->show();
        const QPoint again = d->frameGeometry().center() - main.frameGeometry().center();
        QVERIFY2(again.manhattanLength() <= 2, qPrintable(d->objectName()));
    }

    // The entry dialog opened from another window than its owner appears over the opener.
    void phoneEntryCentredOverOpener() {
        QWidget owner;
        owner.setGeometry(0, 0, 800, 600);
        QWidget phoneBook;
        phoneBook.setGeometry(900, 300, 857, 691);
        owner.show();
        phoneBook.show();
        TfmViewPhone_Add d(&owner);
        // The parent stays owner; the opener decides only the position here, and is set before
        // show(). The middles lie near (399, 299) and (1328, 645), so centring over the parent
        // cannot pass by accident.
        d.setOpener(&phoneBook);
        d.show();
        const QPoint offset = d.frameGeometry().center() - phoneBook.frameGeometry().center();
        QVERIFY(offset.manhattanLength() <= 2);
    }

    void editLayout() {
        TfmEditUserData d;
        d.show();
        QCOMPARE(d.objectName(), u"fmEditUserData"_s);
        QCOMPARE(d.windowTitle(), u"자료수정"_s);
        QCOMPARE(d.size(), QSize(540, 401));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog, which is
        // why this test has no resize counterpart like the result dialogs.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        verifyCloseBoxOnly(&d);

        // Listed from top to bottom, and the order matters: the loop requires each label to begin
        // below the end of the one before.
        const QList<std::pair<QWidget*, QString>> rows = {
            {d.lbNumber, u"전화번호"_s}, {d.etInfor1, u"정보1"_s}, {d.etInfor2, u"정보2"_s},
            {d.etInfor3, u"정보3"_s},    {d.etInfor4, u"정보4"_s}, {d.mmNote, u"최근메모"_s}};
        // Starts at -1 so that a first label at y 0 would still count as lying below it.
        int previousBottom = -1;
        for (const auto& [control, caption] : rows) {
            // Looking a control up by its own object name must lead back to that control, which a
            // name given twice could break.
            QCOMPARE(d.findChild<QWidget*>(control->objectName()), control);
            verifyRow(&d, control, caption);
            QLabel* label = labelFor(&d, control);
            // The note's label is as high as its memo, so it is left out here and compared with
            // 143 further down.
            if (control != d.mmNote)
                QCOMPARE(label->height(), 29);
            QVERIFY(label->y() > previousBottom);
            previousBottom = label->geometry().bottom();
        }
        // The label numbers run one ahead of the field numbers: etInfor1 belongs to lb2.
        const QList<std::pair<QWidget*, QString>> labels = {{d.etInfor1, u"lb2"_s},
                                                            {d.etInfor2, u"lb3"_s},
                                                            {d.etInfor3, u"lb4"_s},
                                                            {d.etInfor4, u"lb5"_s}};
        for (const auto& [control, name] : labels)
            QCOMPARE(labelFor(&d, control)->objectName(), name);

        QCOMPARE(d.lbNumber->alignment(), Qt::AlignCenter);
        QCOMPARE(d.lbNumber->textFormat(), Qt::PlainText);
        // A child label paints its palette's window colour only when it fills its own background,
        // so the white checked next would not show without this.
        QVERIFY(d.lbNumber->autoFillBackground());
        QCOMPARE(d.lbNumber->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(d.lbNumber->height(), 29);

        // The note row: the memo 143 high, its label as high, down to the button strip.
        QCOMPARE(d.mmNote->height(), 143);
        QCOMPARE(labelFor(&d, d.mmNote)->height(), 143);
        QVERIFY(d.mmNote->geometry().bottom() < d.pnMenu->y());
        QCOMPARE(d.pnMenu->width(), 540);
        QCOMPARE(d.pnMenu->geometry().bottom(), 400);

        QCOMPARE(d.bnOK->text(), u"확인"_s);
        QCOMPARE(d.bnCancel->text(), u"취소"_s);
        QCOMPARE(spokenName(d.bnOK), u"확인"_s);
        QCOMPARE(spokenName(d.bnCancel), u"취소"_s);
        QCOMPARE(d.bnOK->size(), QSize(70, 31));
        QCOMPARE(d.bnCancel->size(), QSize(70, 31));
        // Each button counts as 70 plus a gap of 1, so OK stands at (540 - 142) / 2 = 199 and
        // Cancel at 270.
        QCOMPARE(d.bnOK->x(), (d.pnMenu->width() - 2 * (70 + 1)) / 2);
        QCOMPARE(d.bnCancel->x(), d.bnOK->x() + 71);
        QCOMPARE(d.bnCancel->y(), d.bnOK->y());
        QVERIFY(d.bnOK->geometry().bottom() < d.pnMenu->height());
    }

    void editCaptions_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all four") << QStringList{u"고객명"_s, u"주소"_s, u"나이"_s, u"직업"_s}
                                  << QStringList{u"고객명"_s, u"주소"_s, u"나이"_s, u"직업"_s};
        // With two captions given, the third and fourth labels keep the texts the dialog was built
        // with; a short list does not blank them.
        QTest::newRow("fewer keep the rest")
            << QStringList{u"고객명"_s, u"주소"_s}
            << QStringList{u"고객명"_s, u"주소"_s, u"정보3"_s, u"정보4"_s};
        QTest::newRow("extra ignored") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}
                                       << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    }
    void editCaptions() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        TfmEditUserData d;
        d.setCaptions(given);
        const QList<QLineEdit*> fields = {d.etInfor1, d.etInfor2, d.etInfor3, d.etInfor4};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(labelFor(&d, fields[i])->text(), expected[i]);
            // The caption must reach the name spoken for the field too, not only the visible
            // label.
            QCOMPARE(spokenName(fields[i]), expected[i]);
        }
    }

    // Filling before the opening marks nothing: each opening starts with clean marks and
    // "확인" disabled, however the dialog was used before.
    void editOpensUnchanged() {
        TfmEditUserData d;
        // The arguments are the number, the four fields in order and the note. The note's CR LF is
        // shown as LF and must come back as CR LF.
        d.fill(u"010-1234-5678"_s, {u"홍길동"_s, u"서울"_s, u"40"_s, u"교사"_s}, u"a/b\r\nc"_s);
        d.show();
        QCOMPARE(d.lbNumber->text(), u"010-1234-5678"_s);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(d.infors(), (QStringList{u"홍길동"_s, u"서울"_s, u"40"_s, u"교사"_s}));
        QCOMPARE(d.mmNote->toPlainText(), u"a/b\nc"_s);
        QCOMPARE(d.note(), u"a/b\r\nc"_s);
        QCOMPARE(d.Changed, (Marks{0, 0, 0, 0, 0}));
        QVERIFY(!d.bnOK->isEnabled());
        QVERIFY(d.bnCancel->isEnabled());

        // Two marks are set on purpose before hiding, so the second opening has something to
        // clear.
        type(d.etInfor2, u"시"_s);
        type(d.mmNote, u"x"_s);
        QVERIFY(d.bnOK->isEnabled());
        d.hide();
        d.fill(u"02-123-4567"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, QString());
        d.show();
        QCOMPARE(d.Changed, (Marks{0, 0, 0, 0, 0}));
        QVERIFY(!d.bnOK->isEnabled());
        QCOMPARE(d.infor(0), u"a"_s);
        QCOMPARE(d.infor(3), u"d"_s);
        // Valid indexes are 0 to 3. One past the end and one before the start both give a null
        // string instead of reaching outside the fields.
        QVERIFY(d.infor(4).isNull());
        QVERIFY(d.infor(-1).isNull());
    }

    // Typing into one control marks that control only and enables "확인".
    void editMarksChangedControl_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Marks>("marks");
        QTest::newRow("etInfor1") << u"etInfor1"_s << Marks{1, 0, 0, 0, 0};
        QTest::newRow("etInfor2") << u"etInfor2"_s << Marks{0, 1, 0, 0, 0};
        QTest::newRow("etInfor3") << u"etInfor3"_s << Marks{0, 0, 1, 0, 0};
        QTest::newRow("etInfor4") << u"etInfor4"_s << Marks{0, 0, 0, 1, 0};
        QTest::newRow("mmNote") << u"mmNote"_s << Marks{0, 0, 0, 0, 1};
    }
    void editMarksChangedControl() {
        QFETCH(QString, control);
        QFETCH(Marks, marks);
        TfmEditUserData d;
        // Every control starts with some text, so the marks must come from typing and not from a
        // difference between empty and filled.
        d.fill(u"010-1111-2222"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, u"old"_s);
        d.show();
        QWidget* w = d.findChild<QWidget*>(control);
        // Stops here if the name in the row finds nothing, since type() would otherwise send
        // events to a null widget.
        QVERIFY(w);
        type(w, u"z"_s);
        QCOMPARE(d.Changed, marks);
        QVERIFY(d.bnOK->isEnabled());
    }

    // Opened again with what the agent entered and could not store: the marks stay for
    // that one showing, so "확인" stores it; the next opening starts clean again.
    void editKeptMarksLastOneShowing() {
        TfmEditUserData d;
        d.fill(u"010-1111-2222"_s, {u"a"_s, u"b"_s, u"c"_s, u"새 값"_s}, u"고친 메모"_s);
        // Called after fill() and before show(): the fill supplies the texts, and this tells the
        // coming opening to keep marks for the last field and the note.
        d.keepMarks(Marks{0, 0, 0, 1, 1});
        d.show();
        QCOMPARE(d.Changed, (Marks{0, 0, 0, 1, 1}));
        QVERIFY2(d.bnOK->isEnabled(), "what the agent entered cannot be stored again");
        d.hide();
        // Filled and shown again without keepMarks, which proves that the kept marks were used up
        // by the one showing.
        d.fill(u"010-1111-2222"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, u"memo"_s);
        d.show();
        QCOMPARE(d.Changed, (Marks{0, 0, 0, 0, 0}));
        QVERIFY(!d.bnOK->isEnabled());
    }

    void editEmptiedNote() {
        TfmEditUserData d;
        d.fill(u"010-1111-2222"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, u"a/b/c"_s);
        d.show();
        emptyByKeyboard(d.mmNote);
        QCOMPARE(d.Changed, (Marks{0, 0, 0, 0, 1}));
        QVERIFY(d.bnOK->isEnabled());
        QVERIFY(d.note().isEmpty());
        // The last argument is the note as it was read. It becomes the last parameter and guards
        // the update: if the stored note has changed meanwhile, the WHERE clause matches no row.
        const Statement s = editUserDataStatement(7, d.Changed, d.infors(), d.note(), u"a/b/c"_s);
        // In SQL a NULL note equals nothing, so COALESCE turns it into empty text before
        // comparing. BINARY compares byte by byte, so a change of letter case alone counts as a
        // different note.
        QCOMPARE(s.text, u"UPDATE userdata SET note = ? WHERE Id = ? "
                         u"AND BINARY COALESCE(note, '') = BINARY ?"_s);
        QCOMPARE(s.params.size(), std::size_t(3));
        // An emptied note has to be sent as a text parameter of length zero, not as a missing
        // value.
        QVERIFY(s.params[0].isText());
        QVERIFY(s.params[0].text().isEmpty());
        QCOMPARE(s.params[1], SqlValue(7));
        QCOMPARE(s.params[2], SqlValue(u"a/b/c"_s));
    }

    // Only OK accepts, and only once something changed; Cancel, the close box and Escape
    // leave with cancel; Enter in a field does nothing. Both dialogs keep what was typed.
    void okCancelEnding_data() {
        QTest::addColumn<bool>("phoneEntry");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        for (bool phoneEntry : {false, true}) {
            const char* kind = phoneEntry ? "phone entry" : "edit";
            QTest::addRow("%s 확인", kind) << phoneEntry << u"ok"_s << int(QDialog::Accepted);
            QTest::addRow("%s 취소", kind) << phoneEntry << u"cancel"_s << int(QDialog::Rejected);
            QTest::addRow("%s close box", kind)
                << phoneEntry << u"close"_s << int(QDialog::Rejected);
            QTest::addRow("%s Escape", kind) << phoneEntry << u"escape"_s << int(QDialog::Rejected);
        }
    }
    void okCancelEnding() {
        QFETCH(bool, phoneEntry);
        QFETCH(QString, how);
        QFETCH(int, result);
        TfmEditUserData edit;
        TfmViewPhone_Add entry;
        // The cast gives both branches the common base type; the two classes are unrelated
        // otherwise. Both dialogs are built, but only the chosen one is run.
        QDialog& d = phoneEntry ? static_cast<QDialog&>(entry) : edit;
        QLineEdit* field = phoneEntry ? entry.etName : edit.etInfor1;
        QPushButton* ok = phoneEntry ? entry.bnOK : edit.bnOK;
        QPushButton* cancel = phoneEntry ? entry.bnCancel : edit.bnCancel;
        // Both are filled before the run, so that OK starts disabled and the text typed below is
        // the first change.
        edit.fill(u"010"_s, {}, QString());
        entry.setNumber(u"010"_s);
        const int got = execWith(d, [&] {
            QVERIFY(!ok->isEnabled());
            // A disabled "확인" cannot be pressed.
            QTest::mouseClick(ok, Qt::LeftButton);
            QVERIFY(d.isVisible());
            type(field, u"새값"_s);
            QTest::keyClick(field, Qt::Key_Return);
            // By now OK is enabled, so this shows that Return does not press it even when it could
            // be pressed.
            QVERIFY(d.isVisible());
            if (how == u"ok")
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (how == u"cancel")
                QTest::mouseClick(cancel, Qt::LeftButton);
            else if (how == u"close")
                d.close();
            else
                QTest::keyClick(field, Qt::Key_Escape);
        });
        QCOMPARE(got, result);
        // Holds for the cancelled rows too: the typed text stays in the dialog, so a caller must
        // go by the result of exec() and not by the contents.
        QCOMPARE(phoneEntry ? entry.name() : edit.infor(0), u"새값"_s);
    }

    // The values column lists only the changed texts, in column order; the test appends the id
    // and, for a changed note, the note as read.
    void editStatement_data() {
        QTest::addColumn<Marks>("changed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("values");
        const QStringList none;
        // No marks give an empty statement without parameters, not an UPDATE with an empty SET
        // list. A caller can tell from the empty text that there is nothing to run.
        QTest::newRow("nothing changed") << Marks{0, 0, 0, 0, 0} << QString() << none;
        QTest::newRow("only infor4")
            << Marks{0, 0, 0, 1, 0} << u"UPDATE userdata SET infor4 = ? WHERE Id = ?"_s
            << QStringList{u"넷"_s};
        QTest::newRow("infor1 and note")
            << Marks{1, 0, 0, 0, 1}
            << u"UPDATE userdata SET infor1 = ?, note = ? WHERE Id = ? "
               u"AND BINARY COALESCE(note, '') = BINARY ?"_s
            << QStringList{u"하나"_s, u"메모\r\n둘째 줄"_s};
        QTest::newRow("infor3 and infor2 in column order")
            << Marks{0, 1, 1, 0, 0} << u"UPDATE userdata SET infor2 = ?, infor3 = ? WHERE Id = ?"_s
            << QStringList{u"둘"_s, u"셋"_s};
        QTest::newRow("everything")
            << Marks{1, 1, 1, 1, 1}
            << u"UPDATE userdata SET infor1 = ?, infor2 = ?, infor3 = ?, infor4 = ?, "
               u"note = ? WHERE Id = ? AND BINARY COALESCE(note, '') = BINARY ?"_s
            << QStringList{u"하나"_s, u"둘"_s, u"셋"_s, u"넷"_s, u"메모\r\n둘째 줄"_s};
    }
    void editStatement() {
        QFETCH(Marks, changed);
        QFETCH(QString, text);
        QFETCH(QStringList, values);
        const int id = 4321;
        const QString asRead = u"메모"_s;
        // The full set of texts is passed whatever the marks say, so a row fails if an unchanged
        // field slips into the statement.
        const Statement s = editUserDataStatement(
            id, changed, {u"하나"_s, u"둘"_s, u"셋"_s, u"넷"_s}, u"메모\r\n둘째 줄"_s, asRead);
        QCOMPARE(s.text, text);
        if (text.isEmpty()) {
            QVERIFY(s.params.empty());
            return;
        }
        std::vector<SqlValue> expected(values.cbegin(), values.cend());
        // Parameters follow the placeholders from left to right. For infor1 and note that is the
        // new infor1, the new note, 4321 and the old note, four in all.
        expected.emplace_back(id);
        // A changed note is written only over the note it was made from.
        if (changed[4] != 0)
            expected.emplace_back(asRead);
        // Compared before the loop, which indexes s.params up to the expected size.
        QCOMPARE(s.params.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(s.params[i] == expected[i], qPrintable(QString::number(i)));
    }

    // What the agent types in the memo (LF) reaches the statement with CR LF.
    void editNoteTypedReachesStatementWithCrLf() {
        TfmEditUserData d;
        d.fill(u"010-2222-3333"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, QString());
        d.show();
        type(d.mmNote, u"첫째"_s);
        QTest::keyClick(d.mmNote, Qt::Key_Return);
        type(d.mmNote, u"둘째"_s);
        const Statement s = editUserDataStatement(9, d.Changed, d.infors(), d.note(), QString());
        // Only the start is compared, because a changed note adds its guard after the id.
        QVERIFY2(s.text.startsWith(u"UPDATE userdata SET note = ? WHERE Id = ?"_s),
                 qPrintable(s.text));
        QCOMPARE(s.params[0], SqlValue(u"첫째\r\n둘째"_s));
    }

    void phoneEntryLayout() {
        TfmViewPhone_Add d;
        // The title is set from outside here and must still be the same after the dialog is shown.
        d.setWindowTitle(u"번호추가"_s);
        d.show();
        QCOMPARE(d.objectName(), u"fmViewPhone_Add"_s);
        QCOMPARE(d.windowTitle(), u"번호추가"_s);
        QCOMPARE(d.size(), QSize(540, 316));
        QCOMPARE(d.minimumSize(), d.maximumSize());
        verifyCloseBoxOnly(&d);

        // The group label's buddy is the text box and not the picker beside it, so the picker's
        // spoken name is checked separately below.
        const QList<std::pair<QWidget*, QString>> rows = {{d.etNumber, u"전화번호"_s},
                                                          {d.etName, u"이름"_s},
                                                          {d.etGrName, u"그룹"_s},
                                                          {d.etAddress, u"주소"_s},
                                                          {d.mmNote, u"노트"_s}};
        int previousBottom = -1;
        for (const auto& [control, caption] : rows) {
            QCOMPARE(d.findChild<QWidget*>(control->objectName()), control);
            verifyRow(&d, control, caption);
            QVERIFY(labelFor(&d, control)->y() > previousBottom);
            previousBottom = labelFor(&d, control)->geometry().bottom();
        }
        QCOMPARE(d.findChild<QComboBox*>(u"cbGrName"_s), d.cbGrName);
        QVERIFY(!d.cbGrName->isEditable());
        QVERIFY(!spokenName(d.cbGrName).isEmpty());

        // The group row, left to right: picker, text box, add, remove, all on one line.
        const QList<QWidget*> groupRow = {d.cbGrName, d.etGrName, d.bnAddGroup, d.bnDeleteGroup};
        // Starts at 1 to compare each widget with its left neighbour. The centres must match
        // exactly here, without the 1 that verifyRow allows.
        for (qsizetype i = 1; i < groupRow.size(); ++i) {
            QVERIFY(groupRow[i - 1]->geometry().right() < groupRow[i]->x());
            QCOMPARE(groupRow[i]->geometry().center().y(), d.etGrName->geometry().center().y());
        }
        QVERIFY(d.bnDeleteGroup->geometry().right() < d.width());
        const QList<std::pair<QPushButton*, QString>> groupButtons = {
            {d.bnAddGroup, u"bnAddGroup"_s}, {d.bnDeleteGroup, u"bnDeleteGroup"_s}};
        for (const auto& [b, name] : groupButtons) {
            QCOMPARE(d.findChild<QPushButton*>(name), b);
            QVERIFY(!b->icon().isNull());
            // An icon says nothing to a screen reader, so each button needs a spoken name, and the
            // two names must differ.
            QVERIFY(!spokenName(b).isEmpty());
            // No group has been set in this test, so there is nothing to add and nothing to
            // remove.
            QVERIFY(!b->isEnabled());
        }
        QVERIFY(spokenName(d.bnAddGroup) != spokenName(d.bnDeleteGroup));

        // OK and cancel below the rows, at the left, under the labels' column.
        QCOMPARE(d.bnOK->text(), u"확인"_s);
        QCOMPARE(d.bnCancel->text(), u"취소"_s);
        QCOMPARE(spokenName(d.bnOK), u"확인"_s);
        QCOMPARE(spokenName(d.bnCancel), u"취소"_s);
        QCOMPARE(d.bnOK->x(), labelFor(&d, d.etNumber)->x());
        QCOMPARE(d.bnCancel->x(), d.bnOK->x() + d.bnOK->width() + 1);
        QCOMPARE(d.bnCancel->y(), d.bnOK->y());
        QVERIFY(d.bnOK->y() > d.mmNote->geometry().bottom());
        QVERIFY(d.bnOK->geometry().bottom() < d.height());
    }

    // Whatever the caller put in, the opening starts clean; one typed change marks its own
    // control and enables "확인".
    void phoneEntryMarks_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Marks>("marks");
        QTest::newRow("etNumber") << u"etNumber"_s << Marks{1, 0, 0, 0, 0};
        QTest::newRow("etName") << u"etName"_s << Marks{0, 1, 0, 0, 0};
        QTest::newRow("etGrName") << u"etGrName"_s << Marks{0, 0, 1, 0, 0};
        QTest::newRow("etAddress") << u"etAddress"_s << Marks{0, 0, 0, 1, 0};
        QTest::newRow("mmNote") << u"mmNote"_s << Marks{0, 0, 0, 0, 1};
    }
    void phoneEntryMarks() {
        QFETCH(QString, control);
        QFETCH(Marks, marks);
        TfmViewPhone_Add d;
        // Six setters run before the opening, and none of them may leave a mark behind. The note's
        // trailing line break is there so that a difference between CR LF and LF would have a
        // chance to count as a change.
        d.setGroups({u"가족"_s, u"회사"_s});
        d.setNumber(u"0101234"_s);
        d.setName(u"김"_s);
        d.setGroupName(u"회사"_s);
        d.setAddress(u"부산"_s);
        d.setNote(u"메모\r\n"_s);
        d.show();
        QCOMPARE(d.Changed, (Marks{0, 0, 0, 0, 0}));
        QVERIFY(!d.bnOK->isEnabled());
        QVERIFY(d.bnCancel->isEnabled());

        QWidget* w = d.findChild<QWidget*>(control);
        QVERIFY(w);
        type(w, u"9"_s);
        QCOMPARE(d.Changed, marks);
        QVERIFY(d.bnOK->isEnabled());

        // The next opening starts clean again.
        d.hide();
        // Shown again without refilling: the typed 9 is not taken back, yet the marks are clean,
        // since they count changes since the opening and not since the last fill.
        d.show();
        QCOMPARE(d.Changed, (Marks{0, 0, 0, 0, 0}));
        QVERIFY(!d.bnOK->isEnabled());
    }

    // The list takes each group once and no blanks; a group the caller sets is shown in the
    // picker when listed, without marking anything.
    void phoneEntryGroupsFilled() {
        TfmViewPhone_Add d;
        d.setGroups({u"가족"_s, u""_s, u"회사"_s, u"  "_s, u"가족"_s, u"거래처"_s});
        // Six entries shrink to three: the empty one, the one of two spaces and the second 가족 are
        // dropped, and the rest keep the order of their first appearance.
        QCOMPARE(d.groups(), (QStringList{u"가족"_s, u"회사"_s, u"거래처"_s}));
        d.setGroupName(u"회사"_s);
        d.show();
        QCOMPARE(d.cbGrName->currentText(), u"회사"_s);
        QCOMPARE(d.groupName(), u"회사"_s);
        QCOMPARE(d.Changed, (Marks{0, 0, 0, 0, 0}));
        QVERIFY(!d.bnOK->isEnabled());
        // The name in the text box decides both buttons: a listed name can be removed but not
        // added.
        QVERIFY(d.bnDeleteGroup->isEnabled());
        QVERIFY(!d.bnAddGroup->isEnabled());

        // Filled the other way round, the picker still follows.
        TfmViewPhone_Add other;
        // Group first and list second, so the picker cannot find the name until setGroups runs and
        // has to be matched then.
        other.setGroupName(u"거래처"_s);
        other.setGroups({u"회사"_s, u"거래처"_s});
        QCOMPARE(other.cbGrName->currentText(), u"거래처"_s);

        // An empty group: nothing chosen, neither button usable.
        TfmViewPhone_Add empty;
        empty.setGroups({u"회사"_s});
        empty.show();
        // QComboBox selects its first item by itself when items are added to an empty one, so -1
        // shows that this selection does not stay and 회사 is not offered as the entry's group.
        QCOMPARE(empty.cbGrName->currentIndex(), -1);
        QVERIFY(!empty.bnAddGroup->isEnabled());
        QVERIFY(!empty.bnDeleteGroup->isEnabled());
    }

    // Choosing a group in the picker puts it into the text box, marked as changed, so the
    // edit flow stores it.
    void phoneEntryChoosingGroup() {
        TfmViewPhone_Add d;
        d.setGroups({u"가족"_s, u"회사"_s});
        d.setGroupName(u"가족"_s);
        d.show();
        // Down on the closed picker moves from index 0 to index 1 without opening the list.
        QTest::keyClick(d.cbGrName, Qt::Key_Down);
        QCOMPARE(d.cbGrName->currentText(), u"회사"_s);
        QCOMPARE(d.groupName(), u"회사"_s);
        QCOMPARE(d.etGrName->text(), u"회사"_s);
        // Unlike setGroupName before the opening, a choice made by the user counts as a change,
        // and it is marked at the group's place, the third.
        QCOMPARE(d.Changed, (Marks{0, 0, 1, 0, 0}));
        QVERIFY(d.bnOK->isEnabled());
        QVERIFY(d.bnDeleteGroup->isEnabled());
        QVERIFY(!d.bnAddGroup->isEnabled());
    }

    void phoneEntryAddingGroup() {
        TfmViewPhone_Add d;
        d.setGroups({u"가족"_s, u"회사"_s});
        d.show();
        type(d.etGrName, u"거래"_s);
        // The typed name is not listed, so the picker shows no choice; that same condition enables
        // adding and disables removing.
        QCOMPARE(d.cbGrName->currentIndex(), -1);
        QVERIFY(d.bnAddGroup->isEnabled());
        QVERIFY(!d.bnDeleteGroup->isEnabled());
        QCOMPARE(d.Changed, (Marks{0, 0, 1, 0, 0}));

        QTest::mouseClick(d.bnAddGroup, Qt::LeftButton);
        // The new group goes to the end of the list and is selected at once, which swaps the two
        // buttons.
        QCOMPARE(d.groups(), (QStringList{u"가족"_s, u"회사"_s, u"거래"_s}));
        QCOMPARE(d.cbGrName->currentText(), u"거래"_s);
        QCOMPARE(d.groupName(), u"거래"_s);
        QVERIFY(!d.bnAddGroup->isEnabled());
        QVERIFY(d.bnDeleteGroup->isEnabled());

        // Typing on makes a name the list lacks again; typing a listed one selects it.
        type(d.etGrName, u"처"_s);
        QCOMPARE(d.cbGrName->currentIndex(), -1);
        QVERIFY(d.bnAddGroup->isEnabled());
        d.etGrName->clear();
        // Arrives as two commits. After the first the box reads 가, which is not listed; the second
        // completes 가족 and the picker follows.
        type(d.etGrName, u"가족"_s);
        QCOMPARE(d.cbGrName->currentText(), u"가족"_s);
        QVERIFY(!d.bnAddGroup->isEnabled());
        QVERIFY(d.bnDeleteGroup->isEnabled());

        // A blank name is no group.
        d.etGrName->clear();
        // Two spaces are not in the list either, but they must not enable adding, in line with
        // setGroups dropping blank names.
        type(d.etGrName, u"  "_s);
        QVERIFY(!d.bnAddGroup->isEnabled());
        QVERIFY(!d.bnDeleteGroup->isEnabled());
    }

    // Removing a group from the picker leaves the entry's group as it stands.
    void phoneEntryDeletingGroup() {
        TfmViewPhone_Add d;
        d.setGroups({u"가족"_s, u"회사"_s, u"친구"_s});
        d.setGroupName(u"회사"_s);
        d.show();
        QTest::mouseClick(d.bnDeleteGroup, Qt::LeftButton);
        QCOMPARE(d.groups(), (QStringList{u"가족"_s, u"친구"_s}));
        // The picker loses its choice and does not move on to a neighbour, which would put another
        // group into the entry.
        QCOMPARE(d.cbGrName->currentIndex(), -1);
        QCOMPARE(d.groupName(), u"회사"_s);
        // The text box did not change, so there is nothing to store and OK stays disabled.
        QCOMPARE(d.Changed, (Marks{0, 0, 0, 0, 0}));
        QVERIFY(!d.bnDeleteGroup->isEnabled());
        // 회사 is still in the text box but no longer in the list, so it can be added again.
        QVERIFY(d.bnAddGroup->isEnabled());
        QVERIFY(!d.bnOK->isEnabled());
    }

    void phoneEntryNoteRoundTrip_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("returned");
        // The text ends with a line break, which must survive both ways and not be trimmed.
        QTest::newRow("CR LF") << u"첫줄\r\n둘째\r\n"_s << u"첫줄\n둘째\n"_s
                               << u"첫줄\r\n둘째\r\n"_s;
        QTest::newRow("bare LF") << u"a\nb"_s << u"a\nb"_s << u"a\r\nb"_s;
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void phoneEntryNoteRoundTrip() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, returned);
        TfmViewPhone_Add d;
        d.setNote(stored);
        QCOMPARE(d.mmNote->toPlainText(), shown);
        QCOMPARE(d.note(), returned);
    }

    // The typed note, with a line break, comes back with CR LF; the other fields as typed.
    void phoneEntryTypedFields() {
        TfmViewPhone_Add d;
        d.setNumber(u"010"_s);
        d.show();
        // The number was set before the opening and the cursor stands at its end, so the typed
        // digits follow 010.
        type(d.etNumber, u"12345678"_s);
        type(d.etAddress, u"서울 중구"_s);
        type(d.mmNote, u"오전"_s);
        QTest::keyClick(d.mmNote, Qt::Key_Return);
        type(d.mmNote, u"연락"_s);
        QCOMPARE(d.number(), u"01012345678"_s);
        QCOMPARE(d.address(), u"서울 중구"_s);
        QCOMPARE(d.note(), u"오전\r\n연락"_s);
        // The name and group places stay 0: several marks can be set together, and untouched
        // controls do not join in.
        QCOMPARE(d.Changed, (Marks{1, 0, 0, 1, 1}));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots. The moc
// include has to follow because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
