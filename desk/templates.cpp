#include "app/accessible.h"
#include "app/dialogs.h"
#include "app/logging.h"
#include "app/session.h"
#include "desk/mainwindow.h"
#include "desk/notes.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// A file the agent picked that could not be read or written: where, and the system's reason.
QString fileError(const QString& path, const QString& reason) {
    return QDir::toNativeSeparators(path) + QStringLiteral("\n") + reason;
}

// A start-up file that cannot be read would fail again at every start; it goes, and the
// list or text starts empty. Only a file is removed, never a folder of that name.
void dropUnreadable(const QString& path, const QString& reason) {
    qCWarning(lcDesk) << "dropping unreadable" << path << reason;
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

} // namespace

void TfmMain::connectTemplates() {
    bnAddToNote->setEnabled(false);
    bnDeleteToNote->setEnabled(false);
    bnAddToNote->setToolTip(QStringLiteral("현재 문자를 리스트에 추가하기"));
    bnDeleteToNote->setToolTip(QStringLiteral("현재 문자를 리스트에서 삭제하기"));
    cbNote->setEditable(false);
    // Only the agent's pick counts as choosing; filling or emptying the list does not.
    connect(cbNote, &QComboBox::activated, this, &TfmMain::cbNoteSelect);
    connect(bnAddToNote, &QPushButton::clicked, this, &TfmMain::bnAddToNoteClick);
    connect(bnDeleteToNote, &QPushButton::clicked, this, &TfmMain::bnDeleteToNoteClick);
    connect(mmNote, &QPlainTextEdit::textChanged, this, &TfmMain::mmNoteChange);
    connect(mmSend, &QPlainTextEdit::textChanged, this, &TfmMain::mmSendChange);
    connect(bnSMSFileOpen, &QPushButton::clicked, this, &TfmMain::bnSMSFileOpenClick);
    connect(bnSMSFileSave, &QPushButton::clicked, this, &TfmMain::bnSMSFileSaveClick);
}

QStringList TfmMain::noteTemplates() const {
    QStringList items;
    items.reserve(cbNote->count());
    for (int i = 0; i < cbNote->count(); ++i)
        items << cbNote->itemText(i);
    return items;
}

void TfmMain::LoadTextFile() {
    const QString base = session().CurDir;
    QString error;
    const QString note = notes::noteFile(base);
    if (QFileInfo::exists(note)) {
        if (const auto read = notes::readLines(note, &error)) {
            cbNote->addItems(read->lines);
            // A filled drop-down selects its first entry by itself; nothing is chosen yet.
            cbNote->setCurrentIndex(-1);
            NoteEncoding = read->encoding;
        } else {
            dropUnreadable(note, error);
        }
    }
    const QString send = notes::sendFile(base);
    if (QFileInfo::exists(send)) {
        if (const auto read = notes::readLines(send, &error)) {
            SendEncoding = read->encoding;
            mmSend->setPlainText(notes::messageText(read->lines));
        } else {
            dropUnreadable(send, error);
        }
    }
}

void TfmMain::SaveTextFile() {
    const QString base = session().CurDir;
    QString error;
    // The window is closing: there is no one left to tell, the log keeps the reason.
    const QString note = notes::noteFile(base);
    if (!notes::writeFile(note, notes::encodeTemplates(noteTemplates(), NoteEncoding), &error))
        qCWarning(lcDesk) << "cannot write" << note << error;
    const QString send = notes::sendFile(base);
    if (!notes::writeFile(send, notes::encodeMessage(mmSend->toPlainText(), SendEncoding), &error))
        qCWarning(lcDesk) << "cannot write" << send << error;
}

void TfmMain::mmNoteChange() {
    bnAddToNote->setEnabled(notes::canAddTemplate(noteTemplates(), mmNote->toPlainText()));
}

void TfmMain::bnAddToNoteClick() {
    const int selected = cbNote->currentIndex();
    cbNote->addItem(mmNote->toPlainText());
    // Adding to an empty drop-down would select the new entry; the selection stays as it was.
    cbNote->setCurrentIndex(selected);
    bnAddToNote->setEnabled(false);
}

void TfmMain::cbNoteSelect() {
    const int selected = cbNote->currentIndex();
    if (selected >= 0)
        mmNote->setPlainText(cbNote->itemText(selected));
    bnDeleteToNote->setEnabled(selected >= 0);
    mmNote->setFocus();
}

void TfmMain::bnDeleteToNoteClick() {
    const int selected = cbNote->currentIndex();
    if (selected < 0)
        return;
    cbNote->removeItem(selected);
    cbNote->setCurrentIndex(-1);
    bnDeleteToNote->setEnabled(false);
    cbNote->setFocus();
}

void TfmMain::mmSendChange() {
    const QString text = mmSend->toPlainText();
    const bool send =
        notes::sendEnabledAfterMessageEdit(PhoneLoginYN, CallStatus, et1->text(), text);
    bnSMSSend->setEnabled(send);
    bnMMSSend->setEnabled(send);
    showValue(lbMsgDown, QString::number(notes::messageBytes(text)));
}

void TfmMain::bnSMSFileOpenClick() {
    const QString path = dialogs::host().openFileName(
        this, QString(), notes::smsFolder(session().CurDir), QStringLiteral("텍스트 파일(*.txt)"));
    if (path.isEmpty())
        return;
    mmSend->clear();
    QString error;
    if (const auto read = notes::readLines(path, &error)) {
        SendEncoding = read->encoding;
        mmSend->setPlainText(notes::messageText(read->lines));
    } else {
        dialogs::warning(this, fileError(path, error));
    }
}

void TfmMain::bnSMSFileSaveClick() {
    // The agent types the name in front of the extension; whatever is typed is kept as is.
    const QString path = dialogs::host().saveFileName(
        this, QStringLiteral("텍스트 저장"),
        notes::smsFolder(session().CurDir) + QStringLiteral("/.txt"), QString());
    if (path.isEmpty())
        return;
    QString error;
    if (!notes::writeFile(path, notes::encodeMessage(mmSend->toPlainText(), SendEncoding), &error))
        dialogs::warning(this, fileError(path, error));
}
