#include "app/application.h"
#include "app/guard.h"
#include "data/database.h"
#include "scripteddialogs.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

// The general error report: an error that escapes a handler is shown, and the program
// and its window go on.
class TestApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorsFromHandlersAreShownAndSurvived_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("database") << 0 << u"UPDATE userdata SET note = ? WHERE Id = ?"_s;
        QTest::newRow("app error") << 1 << u"무언가 잘못되었습니다"_s;
        QTest::newRow("std exception") << 2 << u"bad thing"_s;
        QTest::newRow("anything else") << 3 << u"오류가 발생했습니다."_s;
    }
    void errorsFromHandlersAreShownAndSurvived() {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        ScriptedDialogs boxes;
        QWidget window;
        auto* button = new QPushButton(u"버튼"_s, &window);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, guarded([&] {
                             if (++clicks > 1)
                                 return;
                             switch (kind) {
                             case 0:
                                 throw DbError(shown, 1146, u"Table doesn't exist"_s);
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
        QCOMPARE(boxes.texts(), QStringList{shown});
        // Still working: the next click is handled normally.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCOMPARE(boxes.shown.size(), 1);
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
