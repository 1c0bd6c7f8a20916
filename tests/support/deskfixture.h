#pragma once

#include "app/dialogs.h"
#include "app/session.h"
#include "data/dbworker.h"
#include "desk/callpanel.h"
#include "desk/customerpanel.h"
#include "desk/mainwindow.h"
#include "desk/messagepanel.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "desk/worklisttabs.h"
#include "entry/client.h"
#include "files/filelink.h"
#include "link/messagingchannel.h"
#include "link/phonelink.h"
#include "work/resultrecorder.h"

#include "scriptedserver.h"
#include "testdb.h"
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QString>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

class QTemporaryDir;
class QWidget;
class WorkListGrid;

// A control of a window by its object name, searched under root (a panel, or the window
// itself). Controls are private to the window's classes: tests reach them the way a
// screen reader would, by name. A missing name ends the run with the name, since every
// later step of the test would act on nothing.
template <typename T> T* find(const QObject* root, const QString& name) {
    T* w = root ? root->findChild<T*>(name) : nullptr;
    if (!w) {
        std::fprintf(stderr, "no %s named %s\n", T::staticMetaObject.className(), qPrintable(name));
        std::abort();
    }
    return w;
}

// What every test of the desk against the private server sets up: the client's
// configuration, empty tables, a fresh session pointed at the server, and a new empty
// working folder made current (the desk keeps its settings and folders there). A test
// class holds one and calls it from its own initTestCase, init and cleanup.
class DeskFixture {
public:
    DeskFixture();
    ~DeskFixture();

    TestDb db;

    // Loads the configuration the tests run the client with; remembers the working folder.
    void initTestCase();
    // Empty tables, a new session on the server, a new working folder: at subfolder of a
    // new temporary folder when given. False when the folder could not be made current.
    bool init(const QString& subfolder = {});
    // Back to the working folder the run started in.
    void cleanup();

    // The working folder of this test, and the temporary folder it sits in.
    QString base() const { return m_base; }
    QString root() const;

    // The eight result names 1 to 8, as a company lists them.
    void addResults();

    // A click on a row's third cell, and a click followed by a double click, as an agent
    // takes a row.
    static void clickRow(WorkListGrid* g, int row);
    static void doubleClickRow(WorkListGrid* g, int row);
    // What a screen reader says a control is called.
    static QString spokenName(QWidget* w);

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_base;
    QString m_oldCwd;
};

// Waits until the desk has read every list it was asked for and every statement it ran
// has answered: both happen off the window's thread, after the event that asked.
// The boxes they lead to come after that, once the handler that asked has returned.
inline bool listsRead(const WorkListTabs* lists) {
    return QTest::qWaitFor([lists] { return !lists->isBusy() && dialogs::noticesWaiting() == 0; },
                           60000);
}

// The desk shown and logged in on the company server's channel, as at the start of a
// shift: its first frame came, the server's login reply is given, and the lists are read.
// Reading the lists may show boxes (a test that makes them fail); they are waited for too.
inline bool deskAtWork(TfmMain& w, ScriptedServer& server) {
    w.show();
    if (!server.waitForFrames(1))
        return false;
    Q_EMIT w.phoneLink()->loginAccepted();
    return listsRead(w.workLists());
}

// The desk with its windows, wired as the program wires them, at work (deskAtWork) with a
// company server of its own on the messaging channel, so that results reach it as they do
// at work.
struct WorkingDesk {
    std::unique_ptr<DeskWindows> all;
    std::unique_ptr<ScriptedServer> server;
    TfmMain* operator->() const { return &all->fmMain; }
};
inline WorkingDesk workingDesk(const QString& host) {
    WorkingDesk d;
    d.all = std::make_unique<DeskWindows>();
    d.server = std::make_unique<ScriptedServer>(host, coTCPPort);
    const bool atWork = deskAtWork(d.all->fmMain, *d.server);
    [&] {
        QVERIFY2(atWork, "the desk did not log in and read its lists");
    }();
    return d;
}

// Presses result button n as the agent does after a call: when the strip does not offer
// it (no call went on in the test), the call is first brought to its end as the phone
// would report it, a connected call for 1 to 6 and an unanswered one for 7 and 8. Then
// waits until the press has been stored (or refused) off the window's thread.
inline bool pressResult(TfmMain* w, int n) {
    auto* button = find<QPushButton>(w->callPanel(), QStringLiteral("bn%1").arg(n));
    if (!button->isEnabled() && !w->recorder().busy()) {
        PhoneLink* l = w->phoneLink();
        l->setCallStatus(n <= 6 ? csConnected : csCalling);
        l->setCallStatus(csHangUp);
        Q_EMIT l->phoneStateChanged();
    }
    if (!button->isEnabled())
        return false;
    button->click();
    // The press's boxes show once its handler has returned: wait for them too.
    return QTest::qWaitFor(
        [w] { return !w->recorder().busy() && dialogs::noticesWaiting() == 0; }, 60000);
}

// Re-runs the desk's enabling rules, as any event of the phone does.
inline void reEnable(TfmMain* w) {
    Q_EMIT w->phoneLink()->phoneStateChanged();
}

// Runs work on the desk's database worker, on its one connection, and waits for the
// outcome: what a statement of the desk would meet there.
template <typename R> DbOutcome<R> onWorker(DbWorker& worker, std::function<R(Database&)> work) {
    std::optional<DbOutcome<R>> heard;
    QObject context;
    worker.run<R>(&context, std::move(work), [&heard](const DbOutcome<R>& o) { heard = o; });
    if (!QTest::qWaitFor([&heard] { return heard.has_value(); }, 60000))
        return {};
    return *heard;
}
