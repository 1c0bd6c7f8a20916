#include "app/application.h"
#include "app/guard.h"
#include "data/database.h"
#include "logcapture.h"
#include "scripteddialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// The general error report: an error that escapes a handler is shown, and the program
// and its window go on.
class TestApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each in the agent's words; the statement, the server's words or the library's English
    // in the log.
    void errorsFromHandlersAreShownAndSurvived_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        QTest::newRow("database")
            << 0 << DbError(QString(), 1146, QString()).report()
            << u"database error 1146: Table doesn't exist; statement: UPDATE userdata SET "
               "note = ? WHERE Id = ?"_s;
        QTest::newRow("app error") << 1 << u"무언가 잘못되었습니다"_s << u"무언가 잘못되었습니다"_s;
        QTest::newRow("std exception") << 2 << internalErrorText() << u"bad thing"_s;
        QTest::newRow("anything else") << 3 << internalErrorText() << u"unknown error"_s;
    }
    void errorsFromHandlersAreShownAndSurvived() {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        ScriptedDialogs boxes;
        LogCapture log;
        QWidget window;
        auto* button = new QPushButton(u"버튼"_s, &window);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, guarded([&] {
                             if (++clicks > 1)
                                 return;
                             switch (kind) {
                             case 0:
                                 throw DbError(u"UPDATE userdata SET note = ? WHERE Id = ?"_s,
                                               1146, u"Table doesn't exist"_s);
                             case 1:
                                 throw AppError(shown);
                             case 2:
                                 throw std::runtime_error("bad thing");
                             default:
                                 throw 42;
                             }
                         }));
        window.show();
        QTest::mouseClick(button, Qt::LeftButton);
        // The box waits for the handler to return, as it would for a socket's handler.
        QVERIFY2(boxes.texts().isEmpty(), "a box opened inside the failing handler");
        QTRY_COMPARE(boxes.texts(), QStringList{shown});
        QVERIFY2(!shown.contains(u"UPDATE"_s) && !shown.contains(u"bad thing"_s),
                 qPrintable(shown));
        QVERIFY2(log.contains(logged), qPrintable(log.text()));
        // Still working: the next click is handled normally.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCoreApplication::processEvents();
        QCOMPARE(boxes.shown.size(), 1);
    }

    // Qt's own standard buttons speak Korean like the rest of the desk.
    void standardButtonsInKorean_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << u"예"_s;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << u"취소"_s;
        QTest::newRow("OK") << int(QMessageBox::Ok) << u"확인"_s;
    }
    void standardButtonsInKorean() {
        QFETCH(int, button);
        QFETCH(QString, caption);
        QVERIFY2(installQtTranslation(*qApp),
                 "qtbase_ko.qm not found (Debian package qt6-translations-l10n)");
        QMessageBox box(QMessageBox::Question, u"Orbelin"_s, u"?"_s,
                        QMessageBox::StandardButton(button));
        const QAbstractButton* b = box.button(QMessageBox::StandardButton(button));
        QVERIFY(b);
        // A mnemonic in brackets, as Korean desktops write it ("예(&Y)"), may follow.
        QVERIFY2(b->text() == caption || b->text().startsWith(caption + u"(&"_s),
                 qPrintable(b->text()));
    }

    // A box that waits for the handler and then hands on: the follow-up runs after the box
    // has closed, and only while the window it was about is still there.
    void boxThenFollowUp_data() {
        QTest::addColumn<bool>("warning");
        QTest::addColumn<int>("windowGoes"); // 0 stays, 1 before the box shows, 2 while it is up
        QTest::newRow("warning, window stays") << true << 0;
        QTest::newRow("information, window stays") << false << 0;
        QTest::newRow("window gone before the box") << false << 1;
        QTest::newRow("window gone while the box is up") << true << 2;
    }
    void boxThenFollowUp() {
        QFETCH(bool, warning);
        QFETCH(int, windowGoes);
        ScriptedDialogs boxes;
        auto window = std::make_unique<QWidget>();
        window->show();
        QStringList steps;
        boxes.onShow = [&](const ScriptedDialogs::Shown& s) {
            steps << s.text;
            if (windowGoes == 2)
                window.reset();
        };
        const auto followUp = [&] {
            steps << u"follow-up"_s;
        };
        if (warning)
            dialogs::warningLater(window.get(), u"경고"_s, followUp);
        else
            dialogs::informationLater(window.get(), u"알림"_s, followUp);
        QVERIFY2(steps.isEmpty(), "the box did not wait for the handler to return");
        if (windowGoes == 1)
            window.reset();
        const QString text = warning ? u"경고"_s : u"알림"_s;
        if (windowGoes == 1) {
            // A notice about a window that is gone has no one to tell: neither box nor step.
            QTRY_COMPARE(dialogs::noticesWaiting(), 0);
            QCoreApplication::processEvents();
            QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'|')));
            QVERIFY(steps.isEmpty());
            return;
        }
        QTRY_VERIFY(!boxes.shown.isEmpty());
        QCOMPARE(boxes.shown.first().kind,
                 warning ? ScriptedDialogs::Kind::Warning : ScriptedDialogs::Kind::Information);
        QCoreApplication::processEvents();
        QCOMPARE(steps, windowGoes == 0 ? (QStringList{text, u"follow-up"_s}) : QStringList{text});
    }

    void errorsFromTimers() {
        ScriptedDialogs boxes;
        QTimer::singleShot(0, [] { throw AppError(u"타이머"_s); });
        QTRY_COMPARE(boxes.texts(), QStringList{u"타이머"_s});
    }
};

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    OrbApplication app(argc, argv);
    TestApplication t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_application.moc"
