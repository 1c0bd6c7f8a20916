#pragma once

#include "app/codec.h"
#include "desk/notes.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
struct Enabled;

// The message panel: the caption bar "문자전송" (bnSMSSend, bnMMSSend, and bnSMSFileOpen,
// bnSMSFileSave for text files in the sms folder), the message mmSend and its code-page
// byte count lbMsgDown under lbMsgUp. The text is kept in db/send.txt between runs.
class MessagePanel : public QWidget {
    Q_OBJECT
public:
    explicit MessagePanel(QWidget* parent = nullptr);

    QString text() const;
    void clear();

    // The enabling rules' share of this panel.
    void applyEnabled(const Enabled& e);
    // After an edit of the message the send buttons follow their own rule.
    void setSendEnabled(bool enabled);

    // The caption and the byte count share the counter column's height evenly.
    void balanceCounter();
    // The height the message body asks for; it has it whenever the window has room.
    int bodyHeight() const;
    void setBodyHeight(int height);

    void LoadTextFile(const QString& base);
    // What could not be written, for the one box the close shows.
    std::optional<notes::SaveFailure> SaveTextFile(const QString& base) const;
    // Replaces the message by a text file the agent picks; writes it to one the agent names.
    void bnSMSFileOpenClick();
    void bnSMSFileSaveClick();

Q_SIGNALS:
    void textChanged();
    void smsClicked();
    void mmsClicked();

private:
    void showBytes();

    QPushButton* m_bnSMSSend;
    QPushButton* m_bnMMSSend;
    QPushButton* m_bnSMSFileOpen;
    QPushButton* m_bnSMSFileSave;
    QWidget* m_pnSMS;
    QLabel* m_lbMsgUp;
    QLabel* m_lbMsgDown;
    QPlainTextEdit* m_mmSend;
    textfile::Encoding m_sendEncoding = textfile::Encoding::Cp949;
};
