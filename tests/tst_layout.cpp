/*
 * Shows windows of the client one at a time and hands each to layoutViolations(), which returns a
 * text for every broken rule; an empty list passes. A second test turns this round: it breaks a
 * small window on purpose and expects the matching rule to be named, so that an empty list from
 * the first test carries weight. Both tests wait until the window is exposed before they measure.
 * The working folder is moved to a temporary one before any window is built.
 */
#include "app/login.h"
#include "data/dbworker.h"
#include "desk/edituserdata.h"
#include "desk/mainwindow.h"
#include "desk/resultdialogs.h"
#include "desk/ringwindow.h"
#include "desk/toast.h"
#include "layoutrules.h"
#include "scripteddialogs.h"
#include "windows/phonebook.h"
#include "windows/phoneentry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// The layout rules of tests/support/layoutrules.h on every window of the client, as each
// first shows.
class TestLayout : public QObject {
    Q_OBJECT
    using Make = std::function<std::unique_ptr<QWidget>()>;

private Q_SLOTS:
    void initTestCase() {
        // The desk writes its settings and folders into the working folder.
        QVERIFY(m_base.isValid());
        QVERIFY(QDir::setCurrent(m_base.path()));
    }

    void everyWindowKeepsTheRules_data() {
        // A row carries a function and not a finished window, so the window is built inside the
        // test, when the scripted dialogs are already in place.
        QTest::addColumn<Make>("make");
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
        QTest::newRow("TfmMain") << Make([] { return std::make_unique<TfmMain>(); });
    }
    void everyWindowKeepsTheRules() {
        QFETCH(Make, make);
        // No server answers here: the boxes that say so are answered by the script.
        ScriptedDialogs boxes;
        // Built after boxes and destroyed before it, so a message box raised in the constructor or
        // on closing still finds the script.
        std::unique_ptr<QWidget> w = make();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QStringList broken = layoutViolations(w.get());
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
        w->close();
    }

    // The rules themselves: a small window broken one way each.
    void rulesCatchBrokenLayouts_data() {
        QTest::addColumn<int>("fault");
        // The text the first violation has to start with.
        QTest::addColumn<QString>("rule");
        QTest::newRow("cut off") << 0 << u"inside:"_s;
        QTest::newRow("overlapping") << 1 << u"apart:"_s;
        QTest::newRow("nameless button") << 2 << u"captioned:"_s;
        QTest::newRow("label over its buddy") << 3 << u"buddy:"_s;
    }
    void rulesCatchBrokenLayouts() {
        QFETCH(int, fault);
        QFETCH(QString, rule);
        QWidget w;
        // The window has no layout manager, so the children stay exactly where the cases below put
        // them.
        w.resize(200, 100);
        auto* ok = new QPushButton(u"확인"_s, &w);
        ok->setGeometry(10, 10, 60, 25);
        switch (fault) {
        case 0:
            // The button is 60 wide, so at x = 170 it reaches 230 in a window 200 wide.
            ok->move(170, 10);
            break;
        // The first button covers x 10 to 70 and y 10 to 35, the second starts at 50, 20: they
        // share an area of 20 by 15.
        case 1:
            (new QPushButton(u"취소"_s, &w))->setGeometry(50, 20, 60, 25);
            break;
        case 2:
            ok->setText(QString());
            break;
        case 3: {
            auto* edit = new QLineEdit(&w);
            edit->setGeometry(100, 50, 80, 25);
            auto* label = new QLabel(u"전화번호"_s, &w);
            // The label runs from x = 40 to 110 and the field starts at 100, so the label covers
            // its first 10 pixels. The expected report is "buddy:" and not the general "apart:".
            label->setGeometry(40, 50, 70, 25);
            label->setBuddy(edit);
            break;
        }
        }
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList broken = layoutViolations(&w);
        // Only the first violation is compared; further ones may follow it. The size is tested
        // first because first() must not be called on an empty list.
        QVERIFY2(broken.size() >= 1 && broken.first().startsWith(rule),
                 qPrintable(broken.join(u'\n')));
    }

private:
    QTemporaryDir m_base;
    // Never connected in this class; it is a member so that it outlives the window that is built
    // with it.
    DbWorker m_unconnected;
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
