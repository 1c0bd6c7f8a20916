/*
 * Lets the agent write a text message, shows its byte count, and loads and saves it as a text
 * file. The two send buttons only raise signals, so the sending is left to whoever connects to
 * them, while the two file buttons are handled here. A change of the message, typed or loaded,
 * raises textChanged and then refreshes the count. A successful read also sets the encoding that
 * later saves use, both for a file the agent names and for db/send.txt.
 */
#include "desk/messagepanel.h"

#include "app/accessible.h"
#include "app/dialogs.h"
#include "app/formkit.h"
#include "app/logging.h"
#include "app/session.h"
#include "desk/deskkit.h"
#include "desk/notes.h"
#include "link/callrules.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A file the agent picked that could not be read or written: which, why in the agent's
// words, and what to do instead.
QString fileError(const QString& what, const QString& path, const QString& reason,
                  const QString& next) {
    // All four values go in with one arg call, which substitutes in a single pass, so a percent
    // sign and digit in the path is not mistaken for a placeholder.
    return u"%1: %2\n%3. %4"_s.arg(what, QDir::toNativeSeparators(path), reason, next);
}

} // namespace

MessagePanel::MessagePanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"MessagePanel"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bnSMSSend = deskkit::button(u"SMS발송"_s, u"bnSMSSend"_s, this);
    m_bnMMSSend = deskkit::button(u"MMS발송"_s, u"bnMMSSend"_s, this);
    m_bnSMSFileOpen =
        deskkit::button(u"화일입력"_s, u"bnSMSFileOpen"_s, this);
    m_bnSMSFileSave =
        deskkit::button(u"내용저장"_s, u"bnSMSFileSave"_s, this);
    deskkit::captionBar(this, column, u"pnSMSTitle"_s, u"문자전송"_s,
                        {m_bnSMSSend, m_bnMMSSend, m_bnSMSFileOpen, m_bnSMSFileSave});
    formkit::giveKey(m_bnSMSSend, QKeySequence(Qt::Key_F6));
    formkit::giveKey(m_bnMMSSend, QKeySequence(Qt::Key_F7));

    m_pnSMS = new deskkit::Band(this, u"pnSMS"_s, 225);
    // This call fills in the two label pointers and the editor pointer, so it has to come before
    // the connect on m_mmSend below.
    QHBoxLayout* row = deskkit::memoWithCounter(
        m_pnSMS,
        {u"메시지"_s, u"lbMsgUp"_s, u"lbMsgDown"_s,
         u"바이트"_s, u"mmSend"_s},
        m_lbMsgUp, m_lbMsgDown, m_mmSend);
    row->setContentsMargins(4, 2, 4, 4);
    m_pnSMS->setLayout(row);
    column->addWidget(m_pnSMS);

    connect(m_bnSMSSend, &QPushButton::clicked, this, &MessagePanel::smsClicked);
    connect(m_bnMMSSend, &QPushButton::clicked, this, &MessagePanel::mmsClicked);
    connect(m_bnSMSFileOpen, &QPushButton::clicked, this, &MessagePanel::bnSMSFileOpenClick);
    connect(m_bnSMSFileSave, &QPushButton::clicked, this, &MessagePanel::bnSMSFileSaveClick);
    // Setting or clearing the text from code arrives here too, so loading a file needs no separate
    // call to refresh the count.
    connect(m_mmSend, &QPlainTextEdit::textChanged, this, [this] {
        Q_EMIT textChanged();
        showBytes();
    });
}

QString MessagePanel::text() const {
    return m_mmSend->toPlainText();
}

void MessagePanel::clear() {
    m_mmSend->clear();
}

// Sets the send buttons separately, whereas setSendEnabled gives both the same state. The two
// methods write to the same buttons, so the later call wins.
void MessagePanel::applyEnabled(const Enabled& e) {
    m_bnSMSSend->setEnabled(e.smsSend);
    m_bnMMSSend->setEnabled(e.mmsSend);
    m_bnSMSFileOpen->setEnabled(e.smsFileOpen);
    m_bnSMSFileSave->setEnabled(e.smsFileSave);
}

void MessagePanel::setSendEnabled(bool enabled) {
    m_bnSMSSend->setEnabled(enabled);
    m_bnMMSSend->setEnabled(enabled);
}

// The count is of the encoded message with its line breaks as CR LF, so it can be higher than the
// number of characters on screen.
void MessagePanel::showBytes() {
    showValue(m_lbMsgDown, QString::number(notes::messageBytes(m_mmSend->toPlainText())));
}

void MessagePanel::balanceCounter() {
    deskkit::balanceCounter(m_lbMsgUp, m_lbMsgDown);
}

// The cast holds because the constructor makes m_pnSMS a Band; the header keeps it as a plain
// QWidget pointer.
int MessagePanel::bodyHeight() const {
    // Before its first layout the band's height is not yet its own.
    return static_cast<const deskkit::Band*>(m_pnSMS)->wanted();
}

// Zero or a negative height is raised to 1.
void MessagePanel::setBodyHeight(int height) {
    static_cast<deskkit::Band*>(m_pnSMS)->setWanted(qMax(1, height));
}

// A missing file is no error: the text and the encoding stay as they are and nothing is reported.
void MessagePanel::LoadTextFile(const QString& base) {
    const QString send = notes::sendFile(base);
    if (!QFileInfo::exists(send))
        return;
    QString error;
    if (const auto read = notes::readLines(send, &error)) {
        // Remembered so that the text is written back in the encoding it was read in. Until a read
        // succeeds this is Cp949.
        m_sendEncoding = read->encoding;
        m_mmSend->setPlainText(notes::messageText(read->lines));
    } else {
        deskkit::setAsideUnreadable(window(), send, error);
    }
}

// An empty result means the file was written. A failure is logged here but not shown, since the
// caller gets the path and the reason to tell the agent.
std::optional<notes::SaveFailure> MessagePanel::SaveTextFile(const QString& base) const {
    QString error;
    const QString send = notes::sendFile(base);
    if (notes::writeFile(send, notes::encodeMessage(m_mmSend->toPlainText(), m_sendEncoding),
                         &error))
        return std::nullopt;
    qCWarning(lcDesk) << "cannot write" << send << error;
    return notes::SaveFailure{send, error};
}

// Cancelling the dialog returns before the message is touched. After a good read the picked file's
// encoding replaces the remembered one, so it also applies to the next SaveTextFile.
void MessagePanel::bnSMSFileOpenClick() {
    const QString path = dialogs::host().openFileName(
        this, QString(), notes::smsFolder(session().CurDir), u"텍스트 파일(*.txt)"_s);
    if (path.isEmpty())
        return;
    m_mmSend->clear();
    QString error;
    if (const auto read = notes::readLines(path, &error)) {
        m_sendEncoding = read->encoding;
        m_mmSend->setPlainText(notes::messageText(read->lines));
    } else {
        dialogs::warning(this, fileError(u"파일을 읽지 못했습니다"_s, path, error,
                                         u"다른 파일을 골라 주십시오."_s));
    }
}

void MessagePanel::bnSMSFileSaveClick() {
    // The agent types the name in front of the extension; whatever is typed is kept as is.
    const QString path = dialogs::host().saveFileName(
        this, u"텍스트 저장"_s,
        notes::smsFolder(session().CurDir) + u"/.txt"_s, QString());
    if (path.isEmpty())
        return;
    QString error;
    // The encoding is that of the last file read, whatever file name the agent gives here.
    if (!notes::writeFile(path, notes::encodeMessage(m_mmSend->toPlainText(), m_sendEncoding),
                          &error))
        dialogs::warning(this, fileError(u"파일을 저장하지 못했습니다"_s, path, error,
                                         u"쓰던 문자는 그대로 있으니 다른 폴더나 이름으로 다시 "
                                         "저장해 주십시오."_s));
}
