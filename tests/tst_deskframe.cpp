#include "app/application.h"
#include "app/login.h"
#include "data/dbworker.h"
#include "desk/about.h"
#include "desk/edituserdata.h"
#include "desk/mainwindow.h"
#include "desk/resultdialogs.h"
#include "desk/ringwindow.h"
#include "desk/toast.h"
#include "desk/worklisttabs.h"
#include "layoutrules.h"
#include "scripteddialogs.h"
#include "windows/phonebook.h"
#include "windows/phoneentry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Set in the copy of this program that runs one row on a screen of that row's making.
constexpr char kOnScreenVariable[] = "ORB_TEST_ON_SCREEN";

bool onScreen(const QSize& physical, double scale) {
    const QScreen* s = QGuiApplication::primaryScreen();
    return qFuzzyCompare(s->devicePixelRatio(), scale) &&
           (QSizeF(s->geometry().size()) * s->devicePixelRatio()).toSize() == physical;
}

} // namespace

// The desk's frame on the screens agents have: every control in view and apart from the
// others, a minimum size that keeps them so, the program's icon on every window, and the
// About box.
class TestDeskFrame : public QObject {
    Q_OBJECT
    using Make = std::function<std::unique_ptr<QWidget>()>;

    // Runs the current row in a copy of this program whose only screen is the row's.
    void runOnScreen(const QSize& physical, double scale) {
        if (qEnvironmentVariableIsSet(kOnScreenVariable))
            QFAIL("the copy of the test did not get the screen it was given");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString config = dir.filePath(u"screens.json"_s);
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QJsonObject screen{{u"name"_s, u"screen"_s},
                                 {u"x"_s, 0},
                                 {u"y"_s, 0},
                                 {u"width"_s, physical.width()},
                                 {u"height"_s, physical.height()},
                                 {u"logicalDpi"_s, 96},
                                 {u"logicalBaseDpi"_s, 96},
                                 {u"dpr"_s, 1}};
        f.write(QJsonDocument(QJsonObject{{u"screens"_s, QJsonArray{screen}}}).toJson());
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile="_s + config);
        // The scale of a desktop set to 150 %: Qt takes it only before it starts.
        env.insert(u"QT_SCALE_FACTOR"_s, QString::number(scale));
        env.insert(QString::fromLatin1(kOnScreenVariable), u"1"_s);
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(QTest::currentTestFunction()) + u':' +
                   QString::fromLatin1(QTest::currentDataTag())});
        QVERIFY2(run.waitForFinished(120000), "the copy of the test did not end");
        const QString output = QString::fromUtf8(run.readAll());
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 qPrintable(output));
    }

private Q_SLOTS:
    void initTestCase() {
        // The desk writes its settings and folders into the working folder.
        QVERIFY(m_base.isValid());
        QVERIFY(QDir::setCurrent(m_base.path()));
    }

    // Each tab in turn: the rows of its tool strip differ the most.
    void deskFitsTheScreen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("smallest");
        QTest::addColumn<bool>("whole");
        QTest::newRow("1366x768") << QSize(1366, 768) << 1.0 << false << true;
        QTest::newRow("1920x1080 at 150%") << QSize(1920, 1080) << 1.5 << false << true;
        QTest::newRow("smallest on 1366x768") << QSize(1366, 768) << 1.0 << true << true;
        QTest::newRow("smallest on 1920x1080 at 150%") << QSize(1920, 1080) << 1.5 << true << true;
        // Too small a screen for the desk: it scrolls as a whole, but nothing overlaps.
        QTest::newRow("800x500") << QSize(800, 500) << 1.0 << false << false;
    }
    void deskFitsTheScreen() {
        QFETCH(QSize, screen);
        QFETCH(double, scale);
        QFETCH(bool, smallest);
        QFETCH(bool, whole);
        if (!onScreen(screen, scale)) {
            runOnScreen(screen, scale);
            return;
        }
        // No server answers here: the boxes that say so are answered by the script.
        ScriptedDialogs boxes;
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        const QRect area = w.screen()->availableGeometry();
        const QSize frame = w.frameGeometry().size() - w.size();
        QVERIFY2(
            w.minimumWidth() > 400 && w.minimumHeight() > 300,
            qPrintable(
                u"the smallest window is %1x%2"_s.arg(w.minimumWidth()).arg(w.minimumHeight())));
        QVERIFY2(QRect(area.topLeft(), w.minimumSize() + frame).width() <= area.width() &&
                     w.minimumHeight() + frame.height() <= area.height(),
                 "the smallest window is larger than the screen");
        if (smallest) {
            w.resize(w.minimumSize());
            QCoreApplication::processEvents();
            QCOMPARE(w.size(), w.minimumSize());
            // One pixel less is refused: the minimum holds.
            w.resize(w.minimumSize() - QSize(1, 1));
            QCOMPARE(w.size(), w.minimumSize());
        }
        // The desk does not scroll as a whole where it has its room.
        if (whole) {
            const auto* desk = qobject_cast<QScrollArea*>(w.centralWidget());
            QVERIFY(desk);
            QVERIFY2(!desk->horizontalScrollBar()->isVisible() &&
                         !desk->verticalScrollBar()->isVisible(),
                     qPrintable(u"the desk scrolls: %1x%2 in %3x%4"_s.arg(desk->widget()->width())
                                    .arg(desk->widget()->height())
                                    .arg(desk->viewport()->width())
                                    .arg(desk->viewport()->height())));
        }
        auto* tabs = w.findChild<QTabWidget*>(u"PageControl"_s);
        QVERIFY(tabs);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            // Laid out as the event loop lays it out, without waiting for time.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            QStringList broken = layoutViolations(&w);
            if (whole)
                broken << outOfView(&w, smallest);
            QVERIFY2(broken.isEmpty(), qPrintable(u"window %1x%2, tab %3:\n"_s.arg(w.width())
                                                      .arg(w.height())
                                                      .arg(tabs->tabText(tab)) +
                                                  broken.join(u'\n')));
        }
        w.close();
    }

    // Compact mode shows the right column alone: nothing of the left one lies squeezed in
    // the strip beside it.
    void compactModeShowsTheRightColumnWhole() {
        ScriptedDialogs boxes;
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.findChild<QPushButton*>(u"bnWinSizeChange"_s)->click();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const QStringList broken = layoutViolations(&w) + outOfView(&w);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
        QVERIFY(!w.workLists()->isVisible());
        w.findChild<QPushButton*>(u"bnWinSizeChange"_s)->click();
        QVERIFY(w.workLists()->isVisible());
        w.close();
    }

    void everyWindowHasTheIcon_data() {
        QTest::addColumn<Make>("make");
        QTest::newRow("TfmMain") << Make([] { return std::make_unique<TfmMain>(); });
        QTest::newRow("TfmLogin") << Make([] { return std::make_unique<TfmLogin>(); });
        QTest::newRow("TfmRing") << Make([] { return std::make_unique<TfmRing>(); });
        QTest::newRow("TfmToast") << Make([] { return std::make_unique<TfmToast>(); });
        QTest::newRow("TfmAddPromising")
            << Make([] { return std::make_unique<TfmAddPromising>(); });
        QTest::newRow("TfmAddReserved") << Make([] { return std::make_unique<TfmAddReserved>(); });
        QTest::newRow("TfmEditUserData")
            << Make([] { return std::make_unique<TfmEditUserData>(); });
        QTest::newRow("TfmViewPhone_Add")
            << Make([] { return std::make_unique<TfmViewPhone_Add>(); });
        QTest::newRow("TfmViewPhone")
            << Make([this] { return std::make_unique<TfmViewPhone>(m_unconnected, nullptr); });
    }
    void everyWindowHasTheIcon() {
        QFETCH(Make, make);
        ScriptedDialogs boxes;
        std::unique_ptr<QWidget> w = make();
        const QIcon icon = w->windowIcon();
        QVERIFY2(!icon.isNull(), "the window has no icon");
        // Drawn for the sizes title bars and window lists ask for, not scaled from one.
        for (const int size : {16, 32, 48, 256}) {
            const QPixmap p = icon.pixmap(QSize(size, size));
            QVERIFY2(!p.isNull() && p.width() == size,
                     qPrintable(u"no picture at %1 pixels"_s.arg(size)));
        }
        QCOMPARE(icon.availableSizes().size(), 7);
    }

    // The About box: through the boxes of the program, from the desk's "정보" button.
    void aboutNamesVersionBuildAndLicences() {
        const QString before = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(u"9.8.7"_s);
        ScriptedDialogs boxes;
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        boxes.clear();
        auto* button = w.findChild<QPushButton*>(u"bnAbout"_s);
        QVERIFY(button);
        QVERIFY(button->isVisible() && button->isEnabled());
        button->click();
        QCoreApplication::setApplicationVersion(before);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Information);
        QCOMPARE(boxes.shown.first().parent, &w);
        const QString text = boxes.shown.first().text;
        const QStringList expected = {
            u"Orbelin 9.8.7"_s,
            u"Qt "_s + QString::fromLatin1(qVersion()),
#if defined(__clang__)
            u"Clang"_s,
#else
            u"GCC"_s,
#endif
            u"LGPL-3.0"_s,
            u"Qt WebSockets"_s,
            u"MariaDB Connector/C"_s,
            u"LGPL-2.1"_s,
            u"libsodium"_s,
            u"ISC"_s,
            u"libxlsxwriter"_s,
            u"BSD-2-Clause"_s,
        };
        for (const QString& part : expected)
            QVERIFY2(text.contains(part), qPrintable(u"no \"%1\" in:\n"_s.arg(part) + text));
        // Each library on a line of its own, its licence on the same line.
        const QStringList lines = text.split(u'\n');
        for (const auto& [library, licence] :
             QList<std::pair<QString, QString>>{{u"MariaDB Connector/C"_s, u"LGPL-2.1"_s},
                                                {u"libsodium"_s, u"ISC"_s},
                                                {u"libxlsxwriter"_s, u"BSD-2-Clause"_s},
                                                {u"Qt WebSockets"_s, u"LGPL-3.0"_s}}) {
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const QString& l) { return l.startsWith(library); });
            QVERIFY2(line != lines.end() && line->endsWith(licence), qPrintable(text));
        }
        w.close();
    }

private:
    QTemporaryDir m_base;
    DbWorker m_unconnected;
};

// The program's own application object: it gives every window the program's icon.
int main(int argc, char** argv) {
    OrbApplication app(argc, argv);
    TestDeskFrame test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deskframe.moc"
