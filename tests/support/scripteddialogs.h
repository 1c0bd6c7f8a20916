#pragma once

#include "app/dialogs.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

// Stands in for the desktop's boxes: records every box shown and answers questions from
// a queue the test fills. Installed for its lifetime.
class ScriptedDialogs final : public DialogHost {
public:
    enum class Kind { Message, Warning, Information, Confirm, OpenFile, SaveFile };
    struct Shown {
        Kind kind;
        QString text;
        QPointer<QWidget> parent;
    };

    ScriptedDialogs() { dialogs::setHost(this); }
    ~ScriptedDialogs() override { dialogs::setHost(nullptr); }

    QList<Shown> shown;
    QList<bool> confirmAnswers;               // Yes = true; an empty queue answers Cancel
    QStringList fileAnswers;                  // empty queue answers "cancelled"
    std::function<void(const Shown&)> onShow; // runs while the "box" is up
    QList<QUrl> opened;                       // what was handed to the desktop, in order
    bool openAnswer = true;                   // whether the desktop had a program for it

    QStringList texts() const {
        QStringList t;
        for (const Shown& s : shown)
            t << s.text;
        return t;
    }
    // Empty when the boxes came one for each of `expected`, in order, where an entry is
    // either a box's whole text (a question) or a failed statement: that box then shows
    // none of it, and the log holds it. Otherwise what was wrong, for the test's message.
    QString failedStatementsLogged(const QStringList& expected, const QString& log) const {
        if (shown.size() != expected.size())
            return QStringLiteral("%1 boxes for %2 expected: %3")
                .arg(shown.size())
                .arg(expected.size())
                .arg(texts().join(QLatin1Char('|')));
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QString& box = shown.at(i).text;
            if (box == expected.at(i))
                continue;
            if (box.contains(expected.at(i)) || box.contains(QStringLiteral("SELECT")) ||
                box.contains(QStringLiteral("UPDATE")) || box.contains(QStringLiteral("INSERT")))
                return QStringLiteral("box %1 shows a statement: %2").arg(i).arg(box);
            if (!log.contains(QStringLiteral("statement: ") + expected.at(i)))
                return QStringLiteral("not in the log: %1\n%2").arg(expected.at(i), log);
        }
        return {};
    }
    // Whether every plain box (what a failed statement shows) says why it failed.
    bool everyStatementHasACause() const {
        for (const Shown& s : shown) {
            if (s.kind == Kind::Message && !s.text.contains(QStringLiteral("데이터베이스")))
                return false;
        }
        return true;
    }
    void clear() { shown.clear(); }

    void message(QWidget* p, const QString& t) override { record(Kind::Message, t, p); }
    void warning(QWidget* p, const QString& t) override { record(Kind::Warning, t, p); }
    void information(QWidget* p, const QString& t) override { record(Kind::Information, t, p); }
    bool confirm(QWidget* p, const QString& t) override {
        record(Kind::Confirm, t, p);
        return !confirmAnswers.isEmpty() && confirmAnswers.takeFirst();
    }
    QString openFileName(QWidget* p, const QString& title, const QString&,
                         const QString&) override {
        record(Kind::OpenFile, title, p);
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }
    QString saveFileName(QWidget* p, const QString& title, const QString&,
                         const QString&) override {
        record(Kind::SaveFile, title, p);
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }

    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return openAnswer;
    }

private:
    void record(Kind k, const QString& t, QWidget* p) {
        shown.append({k, t, p});
        if (onShow)
            onShow(shown.last());
    }
};
