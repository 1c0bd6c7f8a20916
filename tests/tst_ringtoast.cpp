/*
 * Drives the ring window and the toast directly as widgets, with no company server or database
 * behind them. A test fills a window through showCall() or ShowTitle(), acts on it by click, key
 * or handler call, and then checks its texts, its visibility and, for the ring, the answer and
 * reject signals. Tests that count toast ticks by hand first call detachFromClock() and then
 * Timer1Timer() once for each tick, so the result doesn't hang on the speed of the machine. One
 * test leaves the timer running to show that it reaches the same handler.
 */
#include "app/accessible.h"
#include "deskfixture.h"
#include "desk/ringwindow.h"
#include "desk/toast.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

QString spokenName(QWidget* w) {
    return DeskFixture::spokenName(w);
}

// Finds the caption of a field through the buddy link, not by position or text. Returns nullptr
// when no label names the field, so callers check before use.
QLabel* labelFor(QWidget* window, QWidget* buddy) {
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->buddy() == buddy)
            return l;
    }
    return nullptr;
}

// The fill flag counts as much as the palette: a label that doesn't fill its background would hold
// the right Window colour and never paint it. A failed check returns from this helper only, and
// the calling test goes on.
void verifyColours(QLabel* l, const QColor& text, const QColor& background) {
    QVERIFY(l->autoFillBackground());
    QCOMPARE(l->palette().color(QPalette::WindowText), text);
    QCOMPARE(l->palette().color(QPalette::Window), background);
}

// Ticks only when the test calls Timer1Timer: the wall clock never adds one.
void detachFromClock(TfmToast& toast) {
    // The timer still starts and stops as usual, so isActive() keeps its meaning; only its own
    // ticks are pushed far beyond the length of a test.
    toast.Timer1->setInterval(std::chrono::hours(1));
}

} // namespace

// The incoming-call window and the toast notice: their looks, and how each shows,
// answers and closes.
class TestRingToast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ringLayout() {
        TfmRing ring;
        QCOMPARE(ring.objectName(), u"fmRing"_s);
        QCOMPARE(ring.windowTitle(), u"전화수신"_s);
        QVERIFY(ring.isWindow());
        QCOMPARE(ring.size(), QSize(327, 410));
        // Equal minimum and maximum sizes mean that the window can't be resized, which the fixed
        // positions below rely on.
        QCOMPARE(ring.minimumSize(), ring.maximumSize());
        QCOMPARE(ring.font().family(), u"맑은 고딕"_s);
        QCOMPARE(ring.font().pointSize(), 9);
        const Qt::WindowFlags flags = ring.windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!ring.isModal());

        // The object names must find the very widgets the members point to, not merely widgets of
        // the same type.
        QCOMPARE(ring.findChild<QLabel*>(u"lbTitle"_s), ring.lbTitle);
        QCOMPARE(ring.findChild<QLabel*>(u"lbNumber"_s), ring.lbNumber);
        QCOMPARE(ring.findChild<QLabel*>(u"lbCallList"_s), ring.lbCallList);
        QCOMPARE(ring.findChild<QWidget*>(u"pnMenu"_s), ring.pnMenu);
        QCOMPARE(ring.findChild<QPushButton*>(u"bnAnswer"_s), ring.bnAnswer);
        QCOMPARE(ring.findChild<QPushButton*>(u"bnReject"_s), ring.bnReject);

        QCOMPARE(ring.lbTitle->text(), u"전화왔습니다."_s);
        QCOMPARE(ring.lbTitle->geometry(), QRect(0, 0, 327, 30));
        QCOMPARE(ring.lbTitle->alignment(), Qt::AlignCenter);
        QVERIFY(ring.lbTitle->font().bold());
        verifyColours(ring.lbTitle, Qt::white, Qt::red);

        // Both data labels: bold black on white, centred, named by their row label, which
        // is 80 wide and stands to their left.
        const QList<std::pair<QLabel*, QString>> rows = {{ring.lbNumber, u"전화번호"_s},
                                                         {ring.lbCallList, u"노트"_s}};
        for (const auto& [data, caption] : rows) {
            QVERIFY(data->font().bold());
            QVERIFY(data->alignment() & Qt::AlignHCenter);
            // The number and the note are data, so they must never be read as markup; the "markup
            // shown as text" row below checks the content.
            QCOMPARE(data->textFormat(), Qt::PlainText);
            verifyColours(data, Qt::black, Qt::white);
            QCOMPARE(spokenName(data), caption);
            QLabel* label = labelFor(&ring, data);
            QVERIFY(label);
            QCOMPARE(label->text(), caption);
            QCOMPARE(label->width(), 80);
            QCOMPARE(label->geometry().top(), data->geometry().top());
            // QRect::right() is the last pixel inside, left + width - 1, so "less than" lets the
            // two touch but not overlap.
            QVERIFY(label->geometry().right() < data->geometry().left());
            QVERIFY(data->geometry().right() < ring.width());
        }
        QVERIFY(ring.lbNumber->geometry().top() > ring.lbTitle->geometry().bottom());
        QVERIFY(ring.lbCallList->geometry().top() > ring.lbNumber->geometry().bottom());

        // The note area takes all height between the number row and the bottom bar, which
        // runs the full width at the bottom.
        QCOMPARE(ring.pnMenu->geometry().bottom(), ring.height() - 1);
        QCOMPARE(ring.pnMenu->width(), ring.width());
        // Both gaps are measured the same way, from a bottom() to the next top(), so the one-pixel
        // offset of bottom() cancels out when they are compared.
        const int gapAbove = ring.lbCallList->geometry().top() - ring.lbNumber->geometry().bottom();
        const int gapBelow = ring.pnMenu->geometry().top() - ring.lbCallList->geometry().bottom();
        QCOMPARE(gapBelow, gapAbove);
        // Equal gaps alone would also hold for a tall number row and a short note, so the note
        // must be clearly the larger.
        QVERIFY(ring.lbCallList->height() > 5 * ring.lbNumber->height());

        QCOMPARE(ring.bnAnswer->text(), u"콜응답"_s);
        QCOMPARE(ring.bnReject->text(), u"콜거부"_s);
        QCOMPARE(spokenName(ring.bnAnswer), u"콜응답"_s);
        QCOMPARE(spokenName(ring.bnReject), u"콜거부"_s);
        QCOMPARE(ring.bnAnswer->size(), QSize(70, 31));
        QCOMPARE(ring.bnReject->size(), QSize(70, 31));
        // Each button counts as 70 wide plus 1 pixel of spacing, so the pair takes 142. (327 -
        // 142) / 2 is 92 in whole numbers, and the second button starts at 92 + 71 = 163.
        QCOMPARE(ring.bnAnswer->x(), (327 - 2 * (70 + 1)) / 2);
        QCOMPARE(ring.bnReject->x(), ring.bnAnswer->x() + 71);
        QCOMPARE(ring.bnReject->y(), ring.bnAnswer->y());
        QVERIFY(ring.bnAnswer->y() >= 0);
        // Button positions are relative to the bottom bar, so they are held against the bar's
        // height and not the window's.
        QVERIFY(ring.bnAnswer->geometry().bottom() < ring.pnMenu->height());
    }

    void toastLayout() {
        TfmToast toast;
        QCOMPARE(toast.objectName(), u"fmToast"_s);
        QVERIFY(toast.isWindow());
        QCOMPARE(toast.size(), QSize(384, 95));
        QCOMPARE(toast.minimumSize(), toast.maximumSize());
        QCOMPARE(toast.font().family(), u"맑은 고딕"_s);
        const Qt::WindowFlags flags = toast.windowFlags();
        QVERIFY(flags & Qt::FramelessWindowHint);
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        // Qt::Tool shares bits with other window types, so a plain "flags & Qt::Tool" would be
        // true for an ordinary window as well. Only the masked comparison tells them apart.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);

        QCOMPARE(toast.findChild<QLabel*>(u"lbTitle"_s), toast.lbTitle);
        QCOMPARE(toast.findChild<QWidget*>(u"pnMenu"_s), toast.pnMenu);
        QCOMPARE(toast.findChild<QPushButton*>(u"bnOK"_s), toast.bnOK);
        QCOMPARE(toast.findChild<QTimer*>(u"Timer1"_s), toast.Timer1);
        QCOMPARE(toast.Timer1->interval(), 1000);
        // The timer repeats once a second and the toast counts its ticks, so a showing time of 3
        // means about three seconds. It must not run before there is a notice to show.
        QVERIFY(!toast.Timer1->isSingleShot());
        QVERIFY(!toast.Timer1->isActive());

        // The notice fills everything above the bottom bar.
        QCOMPARE(toast.lbTitle->geometry(), QRect(0, 0, 384, toast.pnMenu->geometry().top()));
        // The window is 95 high and its last pixel row is 94, so the bar ends exactly at the lower
        // edge.
        QCOMPARE(toast.pnMenu->geometry().bottom(), 94);
        QCOMPARE(toast.pnMenu->width(), 384);
        QCOMPARE(toast.lbTitle->alignment(), Qt::AlignCenter);
        QCOMPARE(toast.lbTitle->textFormat(), Qt::PlainText);
        QVERIFY(toast.lbTitle->font().bold());
        verifyColours(toast.lbTitle, Qt::white, Qt::red);

        QCOMPARE(toast.bnOK->size(), QSize(70, 31));
        QCOMPARE(toast.bnOK->x(), (384 - 70) / 2);
        QVERIFY(toast.bnOK->geometry().bottom() < toast.pnMenu->height());
        QCOMPARE(toast.bnOK->text(), u"보기"_s);
    }

    // Both windows appear over the middle of the desk, wherever the desk stands.
    void centredOverMainWindow_data() {
        // The two desks differ in place and in size, so a window centred on the screen, or put at
        // a fixed spot, can't pass both rows.
        QTest::addColumn<QRect>("desk");
        QTest::newRow("left") << QRect(10, 20, 900, 640);
        QTest::newRow("right") << QRect(700, 300, 1100, 700);
    }
    void centredOverMainWindow() {
        QFETCH(QRect, desk);
        QWidget main;
        main.setGeometry(desk);
        // The desk is placed and shown before the ring and the toast appear, because they take
        // their position from it.
        main.show();
        TfmRing ring(&main);
        TfmToast toast(&main);
        detachFromClock(toast);
        ring.showCall(u"0212345678"_s, QString());
        toast.ShowTitle(u"SMS를 발송하였습니다"_s, 3);
        for (QWidget* w : {static_cast<QWidget*>(&ring), static_cast<QWidget*>(&toast)}) {
            const QPoint offset = w->frameGeometry().center() - main.frameGeometry().center();
            // Halving an odd difference loses half a pixel: a ring 327 wide over a desk 900 wide
            // would start at 286.5. Two pixels over both axes together allow for that and no more.
            QVERIFY2(offset.manhattanLength() <= 2, qPrintable(w->objectName()));
        }
    }

    // Each kind of line end becomes one "\n": "\r\n" must not turn into two, and a lone "\r"
    // counts as well, so "a\rb\nc" is shown as "a\nb\nc". The number is shown exactly as given.
    void showCallShowsNumberAndList_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("callList");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two calls") << u"01012345678"_s
                                   << u"24. 1. 2. 10:05 S1 가망 다시 전화\r\n"
                                      u"24. 1. 3. 11:00 S2 예약 오후\r\n"_s
                                   << u"24. 1. 2. 10:05 S1 가망 다시 전화\n"
                                      u"24. 1. 3. 11:00 S2 예약 오후\n"_s;
        QTest::newRow("no calls") << u"0212345678"_s << QString() << QString();
        QTest::newRow("hyphens kept") << u"010-1234-5678"_s << u"a\r\n"_s << u"a\n"_s;
        QTest::newRow("markup shown as text")
            << u"<b>02</b>&1"_s << u"<i>note</i>\r\n"_s << u"<i>note</i>\n"_s;
        QTest::newRow("bare CR and LF") << u"1588"_s << u"a\rb\nc"_s << u"a\nb\nc"_s;
    }
    void showCallShowsNumberAndList() {
        QFETCH(QString, number);
        QFETCH(QString, callList);
        QFETCH(QString, shown);
        TfmRing ring;
        QVERIFY(!ring.isVisible());
        ring.showCall(number, callList);
        QVERIFY(ring.isVisible());
        QCOMPARE(ring.lbNumber->text(), number);
        QCOMPARE(ring.lbCallList->text(), shown);
    }

    void secondCallReplacesTextsInSameWindow() {
        TfmRing ring;
        ring.showCall(u"01011112222"_s, u"first\r\n"_s);
        // Waits until the window is really on screen, so that its first placement is over before
        // the test moves it.
        QVERIFY(QTest::qWaitForWindowExposed(&ring));
        // The agent moved the window; the next call must not pull it back.
        ring.move(ring.pos() + QPoint(37, 23));
        // Read back instead of computed, so the comparison holds even if the window didn't land
        // exactly where it was sent.
        const QPoint moved = ring.pos();
        ring.showCall(u"01033334444"_s, u"second\r\nthird\r\n"_s);
        QVERIFY(ring.isVisible());
        QCOMPARE(ring.lbNumber->text(), u"01033334444"_s);
        QCOMPARE(ring.lbCallList->text(), u"second\nthird\n"_s);
        QCOMPARE(ring.pos(), moved);
        int rings = 0;
        // Counts over the whole application, so a second ring window opened for the second call
        // would be found even though this test holds no pointer to it.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<TfmRing*>(w) && w->isVisible())
                ++rings;
        }
        QCOMPARE(rings, 1);
    }

    void answerSendsShownNumberThenHides_data() {
        QTest::addColumn<QString>("number");
        QTest::newRow("mobile") << u"01012345678"_s;
        QTest::newRow("with hyphens") << u"010-1234-5678"_s;
        QTest::newRow("international") << u"+82 10 1234 5678"_s;
    }
    void answerSendsShownNumberThenHides() {
        QFETCH(QString, number);
        TfmRing ring;
        QSignalSpy answered(&ring, &TfmRing::answerRequested);
        QSignalSpy rejected(&ring, &TfmRing::rejectRequested);
        // The window is hidden only after the answer went out, so the receiver still sees
        // it showing.
        bool visibleWhenAnswered = false;
        // Sender and receiver live in one thread, so the lambda runs inside the emission and sees
        // the window as it is at that moment. Checking after the click would be too late, as the
        // window is hidden by then.
        connect(&ring, &TfmRing::answerRequested, this,
                [&] { visibleWhenAnswered = ring.isVisible(); });
        // An earlier call is shown first, so a ring that kept its first number would answer with
        // 0299998888 and fail.
        ring.showCall(u"0299998888"_s, u"old\r\n"_s);
        ring.showCall(number, u"list\r\n"_s);
        QTest::mouseClick(ring.bnAnswer, Qt::LeftButton);
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.first().first().toString(), number);
        QCOMPARE(rejected.size(), 0);
        QVERIFY(visibleWhenAnswered);
        QVERIFY(!ring.isVisible());
    }

    // The counterpart of the answer test: one click gives one reject and no answer, and the window
    // goes.
    void rejectSendsRejectThenHides() {
        TfmRing ring;
        QSignalSpy answered(&ring, &TfmRing::answerRequested);
        QSignalSpy rejected(&ring, &TfmRing::rejectRequested);
        ring.showCall(u"01012345678"_s, QString());
        QTest::mouseClick(ring.bnReject, Qt::LeftButton);
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(answered.size(), 0);
        QVERIFY(!ring.isVisible());
    }

    // The close box and the phone going idle both put the window away without a word to
    // the phone; the window comes back for the next call.
    void closingWithoutSending_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("close box") << true;
        QTest::newRow("phone idle") << false;
    }
    void closingWithoutSending() {
        QFETCH(bool, closeBox);
        TfmRing ring;
        // Turns null if closing destroys the window. The ring is used again for the next call, so
        // closing may only hide it.
        QPointer<TfmRing> alive(&ring);
        QSignalSpy answered(&ring, &TfmRing::answerRequested);
        QSignalSpy rejected(&ring, &TfmRing::rejectRequested);
        ring.showCall(u"01012345678"_s, u"list\r\n"_s);
        QVERIFY(QTest::qWaitForWindowExposed(&ring));
        if (closeBox)
            ring.close();
        else
            ring.closeFromIdle();
        // Lets events queued by the closing run, so that a late signal or deletion would show up
        // in the checks below.
        QCoreApplication::processEvents();
        QVERIFY(alive);
        QVERIFY(!ring.isVisible());
        QCOMPARE(answered.size(), 0);
        QCOMPARE(rejected.size(), 0);

        ring.showCall(u"0311112222"_s, QString());
        QVERIFY(ring.isVisible());
        QCOMPARE(ring.lbNumber->text(), u"0311112222"_s);
    }

    // The phone may go idle before any call was shown, or after the agent has already rejected
    // one. In both cases the window stays hidden and nothing is sent: the reject count stays at
    // the 1 from the button.
    void idleWhileHiddenDoesNothing() {
        TfmRing ring;
        QSignalSpy answered(&ring, &TfmRing::answerRequested);
        QSignalSpy rejected(&ring, &TfmRing::rejectRequested);
        ring.closeFromIdle();
        QVERIFY(!ring.isVisible());
        ring.showCall(u"01012345678"_s, QString());
        ring.bnRejectClick();
        ring.closeFromIdle();
        QVERIFY(!ring.isVisible());
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(answered.size(), 0);
    }

    // The notice closes on the tick that makes the count equal to the showing time: with 3 it is
    // still up after 2 ticks and gone after 3. A time of 0 never closes by itself, which the 100
    // ticks stand for.
    void toastClosesAfterShowingTimeTicks_data() {
        QTest::addColumn<int>("showTime");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("stillShowing");
        QTest::newRow("3 after 2") << 3 << 2 << true;
        QTest::newRow("3 after 3") << 3 << 3 << false;
        QTest::newRow("1 after 1") << 1 << 1 << false;
        QTest::newRow("5 after 4") << 5 << 4 << true;
        QTest::newRow("0 after 100") << 0 << 100 << true;
    }
    void toastClosesAfterShowingTimeTicks() {
        QFETCH(int, showTime);
        QFETCH(int, ticks);
        QFETCH(bool, stillShowing);
        TfmToast toast;
        detachFromClock(toast);
        toast.ShowTitle(u"SMS를 발송하였습니다"_s, showTime);
        QVERIFY(toast.isVisible());
        QCOMPARE(toast.lbTitle->text(), u"SMS를 발송하였습니다"_s);
        QCOMPARE(toast.ShowingTime, showTime);
        QCOMPARE(toast.tickCount(), 0);
        QVERIFY(toast.Timer1->isActive());
        QCOMPARE(toast.bnOK->text(), u"보기"_s);
        for (int i = 0; i < ticks; ++i)
            toast.Timer1Timer();
        // Visibility and the running timer go together: a closed notice leaves no timer behind,
        // and an open one that isn't held keeps counting.
        QCOMPARE(toast.isVisible(), stillShowing);
        QCOMPARE(toast.Timer1->isActive(), stillShowing);
    }

    // "보기" at any tick before the last holds the notice; "닫기" then closes it.
    void viewHoldsNotice_data() {
        // ticksBefore must stay below showTime, or the notice would be gone before the click. With
        // a showing time of 0 there is no such limit, so 7 is as good as any number.
        QTest::addColumn<int>("showTime");
        QTest::addColumn<int>("ticksBefore");
        QTest::newRow("at once") << 3 << 0;
        QTest::newRow("after one") << 3 << 1;
        QTest::newRow("before the last") << 3 << 2;
        QTest::newRow("never closing") << 0 << 7;
    }
    void viewHoldsNotice() {
        QFETCH(int, showTime);
        QFETCH(int, ticksBefore);
        TfmToast toast;
        detachFromClock(toast);
        toast.ShowTitle(u"LMS를 발송하였습니다"_s, showTime);
        for (int i = 0; i < ticksBefore; ++i)
            toast.Timer1Timer();
        // The button has two stages. The first click stops the timer and changes the caption; the
        // second, at the end of the test, closes the notice. The spoken name has to follow the
        // caption.
        QTest::mouseClick(toast.bnOK, Qt::LeftButton);
        QVERIFY(toast.isVisible());
        QVERIFY(!toast.Timer1->isActive());
        QCOMPARE(toast.bnOK->text(), u"닫기"_s);
        QCOMPARE(spokenName(toast.bnOK), u"닫기"_s);
        // A new notice while held keeps the hold.
        toast.ShowTitle(u"SMS를 발송하였습니다"_s, 3);
        QCOMPARE(toast.lbTitle->text(), u"SMS를 발송하였습니다"_s);
        QVERIFY(!toast.Timer1->isActive());
        QCOMPARE(toast.bnOK->text(), u"닫기"_s);
        QTest::mouseClick(toast.bnOK, Qt::LeftButton);
        QVERIFY(!toast.isVisible());
    }

    // Two messages a second apart: the second text replaces the first, on the first's
    // schedule.
    void secondNoticeKeepsFirstSchedule() {
        TfmToast toast;
        detachFromClock(toast);
        toast.ShowTitle(u"SMS를 발송하였습니다"_s, 3);
        toast.Timer1Timer();
        toast.ShowTitle(u"LMS를 발송하였습니다"_s, 3);
        QCOMPARE(toast.lbTitle->text(), u"LMS를 발송하였습니다"_s);
        // The count isn't reset while the notice is up. It stands at 1, the next tick makes 2 and
        // the one after makes 3, so the second text is gone two ticks after it came.
        QCOMPARE(toast.tickCount(), 1);
        QCOMPARE(toast.bnOK->text(), u"보기"_s);
        toast.Timer1Timer();
        QVERIFY(toast.isVisible());
        toast.Timer1Timer();
        QVERIFY(!toast.isVisible());
    }

    // Ticks are counted even when the showing time is 0. After 5 of them the new time of 6 is
    // measured against the same count, so a single further tick closes the notice; a count begun
    // anew would need six.
    void secondNoticeTakesNewShowingTime() {
        TfmToast toast;
        detachFromClock(toast);
        toast.ShowTitle(u"a"_s, 0);
        for (int i = 0; i < 5; ++i)
            toast.Timer1Timer();
        toast.ShowTitle(u"b"_s, 6);
        QCOMPARE(toast.ShowingTime, 6);
        QVERIFY(toast.isVisible());
        toast.Timer1Timer();
        QVERIFY(!toast.isVisible());
    }

    // However the notice went away, the timer is stopped, and the next appearance counts
    // from 0 with "보기" again.
    void closingStopsTimerAndShowingAgainRestarts_data() {
        // The ways differ in who acts: the toast's own count, its button, or other code calling
        // close() or hide() on it.
        QTest::addColumn<QString>("how");
        QTest::newRow("by itself") << u"ticks"_s;
        QTest::newRow("view then close") << u"button"_s;
        QTest::newRow("closed from outside") << u"close"_s;
        QTest::newRow("hidden from outside") << u"hide"_s;
    }
    void closingStopsTimerAndShowingAgainRestarts() {
        QFETCH(QString, how);
        TfmToast toast;
        detachFromClock(toast);
        toast.ShowTitle(u"SMS를 발송하였습니다"_s, 3);
        toast.Timer1Timer();
        // One tick has already been made above, so these two bring the count to 3, the showing
        // time.
        if (how == u"ticks"_s) {
            toast.Timer1Timer();
            toast.Timer1Timer();
        } else if (how == u"button"_s) {
            // Two clicks are needed here: the first only holds the notice, the second closes it.
            toast.bnOKClick();
            toast.bnOKClick();
        } else if (how == u"close"_s) {
            toast.close();
        } else {
            // Nothing in the toast is asked to close here, so stopping the timer has to follow
            // from the window being hidden.
            toast.hide();
        }
        QVERIFY(!toast.isVisible());
        QVERIFY(!toast.Timer1->isActive());

        toast.ShowTitle(u"MMS를 발송하였습니다"_s, 3);
        QVERIFY(toast.isVisible());
        // Unlike a second notice while the first is still up, showing after a closing starts the
        // count again. The three ticks below would end too early if the old count were kept.
        QCOMPARE(toast.tickCount(), 0);
        QVERIFY(toast.Timer1->isActive());
        QCOMPARE(toast.bnOK->text(), u"보기"_s);
        QCOMPARE(spokenName(toast.bnOK), u"보기"_s);
        toast.Timer1Timer();
        toast.Timer1Timer();
        QVERIFY(toast.isVisible());
        toast.Timer1Timer();
        QVERIFY(!toast.isVisible());
    }

    // The real timer drives the same handler: a short interval lets one tick through.
    void timerTicksReachHandler() {
        TfmToast toast;
        // Set before ShowTitle() starts the timer, so the first tick comes after about 10 ms
        // instead of a second. The 10 seconds below are only an upper limit for a slow machine.
        toast.Timer1->setInterval(10);
        toast.ShowTitle(u"SMS를 발송하였습니다"_s, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!toast.isVisible(), 10000);
        // The count stays readable after the notice has closed, and a value of exactly 1 shows
        // that the timer stopped with it.
        QCOMPARE(toast.tickCount(), 1);
    }

    // F2 answers and F3 rejects, as on the desk F2 dials and F3 hangs up; both keys are
    // written on the window. Enter and Escape decide nothing.
    void keysAnswerAndReject_data() {
        // Enter and Space are listed because a push button with the focus can take them as a
        // click. An agent who is typing when a call comes in must not answer or reject it by
        // accident.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answers");
        QTest::addColumn<int>("rejects");
        QTest::addColumn<bool>("stillShowing");
        QTest::newRow("F2 answers") << int(Qt::Key_F2) << 1 << 0 << false;
        QTest::newRow("F3 rejects") << int(Qt::Key_F3) << 0 << 1 << false;
        QTest::newRow("Enter nothing") << int(Qt::Key_Return) << 0 << 0 << true;
        QTest::newRow("Space nothing") << int(Qt::Key_Space) << 0 << 0 << true;
        // Escape does what the close box does: the window goes, and neither signal is sent.
        QTest::newRow("Escape hides only") << int(Qt::Key_Escape) << 0 << 0 << false;
    }
    void keysAnswerAndReject() {
        QFETCH(int, key);
        QFETCH(int, answers);
        QFETCH(int, rejects);
        QFETCH(bool, stillShowing);
        TfmRing ring;
        QSignalSpy answered(&ring, &TfmRing::answerRequested);
        QSignalSpy rejected(&ring, &TfmRing::rejectRequested);
        ring.showCall(u"01012345678"_s, QString());
        // Keys reach the ring's shortcuts only while its window is active, so sending one earlier
        // could be lost.
        QVERIFY(QTest::qWaitForWindowActive(&ring));
        QVERIFY(ring.lbAnswerKey->text().contains(u"F2"_s));
        QVERIFY(ring.lbRejectKey->text().contains(u"F3"_s));
        QVERIFY(ring.bnAnswer->toolTip().contains(u"F2"_s));
        QVERIFY(ring.bnReject->toolTip().contains(u"F3"_s));
        QTest::keyClick(&ring, Qt::Key(key));
        // A fixed wait, because the rows that expect no signal have no event to wait for; it has
        // to outlast the delay of a key's click.
        QTest::qWait(300); // a key's click comes within 100 ms
        QCOMPARE(answered.size(), answers);
        QCOMPARE(rejected.size(), rejects);
        QCOMPARE(ring.isVisible(), stillShowing);
        // The rows without an answer have no first signal to look into, so the number is checked
        // only when one is expected.
        if (answers)
            QCOMPARE(answered.first().first().toString(), u"01012345678"_s);
    }

    // To assistive technology the ring window is a dialog with its title, announcing the
    // caller; the toast is an alert with its text.
    void spokenRoles() {
        installAccessibility();
        TfmRing ring;
        ring.showCall(u"01099998888"_s, QString());
        QAccessibleInterface* r = QAccessible::queryAccessibleInterface(&ring);
        QVERIFY(r);
        QCOMPARE(r->role(), QAccessible::Dialog);
        QCOMPARE(r->text(QAccessible::Name), u"전화수신"_s);
        // Only the number is looked for, so the wording around it in the description may change
        // freely.
        QVERIFY2(r->text(QAccessible::Description).contains(u"01099998888"_s),
                 qPrintable(r->text(QAccessible::Description)));

        TfmToast toast;
        detachFromClock(toast);
        toast.ShowTitle(u"SMS를 발송하였습니다"_s, 3);
        QAccessibleInterface* t = QAccessible::queryAccessibleInterface(&toast);
        QVERIFY(t);
        // The alert's name is the notice itself, so it is spoken without the user having to move
        // into the window.
        QCOMPARE(t->role(), QAccessible::AlertMessage);
        QCOMPARE(t->text(QAccessible::Name), u"SMS를 발송하였습니다"_s);
    }

    // A call comes to the front and takes the keyboard, but not from a dialog the agent is
    // answering: there it only comes to the front, asking the window system not to
    // activate it (the offscreen platform activates every window it shows regardless; the
    // end-to-end test sees the real one).
    void ringDoesNotTakeTheKeyboardFromADialog() {
        QWidget main;
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        TfmRing ring(&main);
        ring.showCall(u"01012345678"_s, QString());
        // Activation comes from the window system some time after the window is shown, so this is
        // polled and not checked at once.
        QTRY_COMPARE(QApplication::activeWindow(), &ring);
        QVERIFY(!ring.testAttribute(Qt::WA_ShowWithoutActivating));
        // Hidden first, so that the next call is a new appearance and the ring decides afresh
        // whether it may take the keyboard.
        ring.hide();

        QDialog open(&main);
        open.setModal(true);
        open.show();
        // The dialog has to be the active one before the call arrives, otherwise there would be no
        // keyboard to take from it.
        QVERIFY(QTest::qWaitForWindowActive(&open));
        ring.showCall(u"01012345678"_s, QString());
        QVERIFY(ring.isVisible());
        // The attribute is checked in place of the active window, because it is the request the
        // ring makes and doesn't depend on how the platform treats it. Above, without a dialog,
        // the same attribute has to be off.
        QVERIFY2(ring.testAttribute(Qt::WA_ShowWithoutActivating),
                 "the ring window would take the keyboard from an open dialog");
    }
};

QTEST_MAIN(TestRingToast)
#include "tst_ringtoast.moc"
