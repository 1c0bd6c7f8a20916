#pragma once

#include "app/dialogs.h"

#include <QString>
#include <QUrl>

namespace orbbench {

// A box during a run means the desk met an error; a box waits for a person, so the run
// ends with the box's text instead of hanging.
class FatalDialogs : public DialogHost {
public:
    void message(QWidget*, const QString& text) override { fail(text); }
    void warning(QWidget*, const QString& text) override { fail(text); }
    void information(QWidget*, const QString& text) override { fail(text); }
    bool confirm(QWidget*, const QString& text) override { fail(text); }
    QString openFileName(QWidget*, const QString& title, const QString&, const QString&) override {
        fail(title);
    }
    QString saveFileName(QWidget*, const QString& title, const QString&, const QString&) override {
        fail(title);
    }
    bool openUrl(const QUrl& url) override { fail(url.toString()); }

private:
    [[noreturn]] static void fail(const QString& text) {
        qFatal("the desk showed a box: %s", qPrintable(text));
    }
};

} // namespace orbbench
