// Text and picture messages: the phone sends them; the desk only asks and confirms with a
// toast. These are handlers of the main window, kept here with the rest of the phone link.
#include "app/guard.h"
#include "app/session.h"
#include "desk/mainwindow.h"
#include "desk/notes.h"
#include "link/envelope.h"
#include "link/toast.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Up to this many code page bytes a text goes out as a short message.
constexpr qsizetype kShortMessageBytes = 140;
} // namespace

void TfmMain::connectMessages() {
    connect(bnSMSSend, &QPushButton::clicked, this, guarded(this, &TfmMain::bnSMSSendClick));
    connect(bnMMSSend, &QPushButton::clicked, this, guarded(this, &TfmMain::bnMMSSendClick));
}

void TfmMain::bnSMSSendClick() {
    const QString text = mmSend->toPlainText();
    const bool lms = notes::messageBytes(text) > kShortMessageBytes;
    sendCommand(textMessageCommand(lms, session().MyUCode, et1->text(), text, TwoNumberYN));
    // Confirmed whether or not the channel took it: nothing waits for the phone's answer.
    if (fmToast)
        fmToast->ShowTitle(QStringLiteral("%1를 발송하였습니다")
                               .arg(lms ? QStringLiteral("LMS") : QStringLiteral("SMS")),
                           3);
}

void TfmMain::bnMMSSendClick() {
    sendCommand(
        mmsCommand(session().MyUCode, et1->text(), MMSTitle, mmSend->toPlainText(), MMSExtName));
    if (fmToast)
        fmToast->ShowTitle(QStringLiteral("MMS를 발송하였습니다"), 3);
}
