#include "app/dialogs.h"

#include "app/guard.h"

#include <QApplication>
#include <QPointer>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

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
        QMessageBox b(icon, QApplication::applicationDisplayName(), text, buttons, parent);
        return b.exec();
    }
};

DesktopDialogs& desktop() {
    static DesktopDialogs d;
    return d;
}

DialogHost* g_host = nullptr;

template <typename Show> void later(QWidget* parent, Show show) {
    QPointer<QWidget> over(parent);
    QMetaObject::invokeMethod(
        qApp, [over, show] { show(over ? over.data() : QApplication::activeWindow()); },
        Qt::QueuedConnection);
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

void messageLater(QWidget* parent, const QString& text) {
    later(parent, [text](QWidget* w) { message(w, text); });
}

void warningLater(QWidget* parent, const QString& text) {
    later(parent, [text](QWidget* w) { warning(w, text); });
}

} // namespace dialogs
