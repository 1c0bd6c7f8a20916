#include "app/dialogs.h"

#include "app/guard.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

class DesktopDialogs final : public DialogHost {
public:
    void message(QWidget* parent, const QString& text) override {
        box(parent, QMessageBox::NoIcon, text, QMessageBox::Ok);
    }
    void warning(QWidget* parent, const QString& text) override {
        box(parent, QMessageBox::Warning, text, QMessageBox::Ok);
    }
    void information(QWidget* parent, const QString& text) override {
        box(parent, QMessageBox::Information, text, QMessageBox::Ok);
    }
    bool confirm(QWidget* parent, const QString& text) override {
        return box(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::Cancel) ==
               QMessageBox::Yes;
    }
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, title, folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& title, const QString& proposed,
                         const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, title, proposed, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

private:
    static int box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                   QMessageBox::StandardButtons buttons) {
        // The program's name, as the login shows it; Qt would add no name of its own.
        QMessageBox b(icon, u"Orbelin"_s, text, buttons, parent);
        return b.exec();
    }
};

DesktopDialogs& desktop() {
    static DesktopDialogs d;
    return d;
}

DialogHost* g_host = nullptr;

enum class Kind { Message, Warning, Information };

// Notices waiting for the boxes up now to close, in the order asked for.
struct Notice {
    QPointer<QWidget> parent;
    bool hadParent = false;
    Kind kind;
    QString text;
    int repeats = 0;
    std::function<void()> closed;
};
QList<Notice> g_waiting;
bool g_scheduled = false;
int g_open = 0;

void showWaiting();

void schedule() {
    if (g_scheduled || g_waiting.isEmpty())
        return;
    g_scheduled = true;
    QMetaObject::invokeMethod(qApp, showWaiting, Qt::QueuedConnection);
}

// Counts a box as up while it runs; when the last one closes, what waits comes next.
template <typename F> auto counted(F f) {
    ++g_open;
    struct Closing {
        ~Closing() {
            if (--g_open == 0)
                schedule();
        }
    } closing;
    return f();
}

void showWaiting() {
    g_scheduled = false;
    if (g_open > 0 || g_waiting.isEmpty())
        return; // the box that closes last schedules the rest
    const Notice n = g_waiting.takeFirst();
    // A notice about a window that is gone by now has no one to tell.
    if (n.hadParent && !n.parent) {
        schedule();
        return;
    }
    QWidget* over = n.parent ? n.parent.data() : QApplication::activeWindow();
    const QString text =
        n.repeats > 0
            ? n.text + u"\n\n(같은 알림이 %1번 더 있었습니다.)"_s.arg(n.repeats)
            : n.text;
    switch (n.kind) {
    case Kind::Message:
        dialogs::message(over, text);
        break;
    case Kind::Warning:
        dialogs::warning(over, text);
        break;
    case Kind::Information:
        dialogs::information(over, text);
        break;
    }
    // The box ran an event loop: the window it was about may have gone meanwhile.
    if (n.closed && n.parent)
        n.closed();
    schedule();
}

void later(QWidget* parent, Kind kind, const QString& text,
           std::function<void()> closed = nullptr) {
    for (Notice& n : g_waiting) {
        if (!closed && !n.closed && n.kind == kind && n.text == text) {
            ++n.repeats;
            return;
        }
    }
    g_waiting.append(
        Notice{QPointer<QWidget>(parent), parent != nullptr, kind, text, 0, std::move(closed)});
    schedule();
}

// Wherever the window layer is linked, the general error report ends in a box; it waits
// for the failed handler to return, which may be a socket's.
const bool reporterInstalled = [] {
    setErrorReporter([](const QString& text) { dialogs::messageLater(nullptr, text); });
    return true;
}();

} // namespace

namespace dialogs {

DialogHost& host() {
    return g_host ? *g_host : desktop();
}

void setHost(DialogHost* h) {
    g_host = h;
}

void message(QWidget* parent, const QString& text) {
    counted([&] { host().message(parent, text); });
}

void warning(QWidget* parent, const QString& text) {
    counted([&] { host().warning(parent, text); });
}

void information(QWidget* parent, const QString& text) {
    counted([&] { host().information(parent, text); });
}

bool confirm(QWidget* parent, const QString& text) {
    return counted([&] { return host().confirm(parent, text); });
}

int boxesOpen() {
    return g_open;
}

int noticesWaiting() {
    return int(g_waiting.size());
}

void messageLater(QWidget* parent, const QString& text) {
    later(parent, Kind::Message, text);
}

void warningLater(QWidget* parent, const QString& text) {
    later(parent, Kind::Warning, text);
}

void informationLater(QWidget* parent, const QString& text) {
    later(parent, Kind::Information, text);
}

void warningLater(QWidget* parent, const QString& text, std::function<void()> closed) {
    later(parent, Kind::Warning, text, std::move(closed));
}

void informationLater(QWidget* parent, const QString& text, std::function<void()> closed) {
    later(parent, Kind::Information, text, std::move(closed));
}

} // namespace dialogs
