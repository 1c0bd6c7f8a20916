#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The incoming-call window: the caller's number and the earlier calls from that number,
// with answer and reject for the call that is ringing on the agent's phone. Created once
// and shown and hidden, never modal; it knows nothing of the desk and reports the agent's
// choice by signals. A dialog to assistive technology, which announces its title and the
// caller's number; F2 answers and F3 rejects, as on the desk F2 dials and F3 hangs up.
class TfmRing : public QDialog {
    Q_OBJECT
public:
    // mainWindow owns the window and is the one it is centred over when it appears.
    explicit TfmRing(QWidget* mainWindow = nullptr);

    QLabel* lbTitle;
    QLabel* lbNumber;
    QLabel* lbCallList;
    QWidget* pnMenu;
    QPushButton* bnAnswer;
    QPushButton* bnReject;
    QLabel* lbAnswerKey;
    QLabel* lbRejectKey;

    static constexpr int kClientWidth = 327;
    static constexpr int kClientHeight = 410;

    // Shows the ringing number and its call list (lines ended by CR LF); while the window
    // already shows, replaces both texts in place. The window comes to the front and takes
    // the keyboard, unless the agent is answering a dialog of the program: then it only
    // comes to the front.
    void showCall(const QString& number, const QString& callList);
    // The call list of number, read after the window appeared; nothing when the window
    // shows another call by now.
    void showCallList(const QString& number, const QString& callList);
    // The phone went idle: the caller gave up or the call ended. Nothing is sent.
    void closeFromIdle();
    // A call rings until it is answered, rejected or over, whether the window shows or the
    // agent put it away.
    bool ringing() const { return m_ringing; }
    QString number() const;
    // Shows the ringing call again after the agent put it away.
    void bringBack();

Q_SIGNALS:
    // The number exactly as the window shows it.
    void answerRequested(const QString& number);
    void rejectRequested();
    // The agent put the window away while the phone keeps ringing (Escape, the close box).
    void putAway(const QString& number);
    // A call rings and the window shows it (again for each new number while it rings).
    void ringStarted(const QString& number);
    // Answered, rejected or over: nothing rings any more.
    void ringEnded();

public Q_SLOTS:
    void bnAnswerClick();
    void bnRejectClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void putAwayRinging();
    void endRinging();

    QPointer<QWidget> m_mainWindow;
    bool m_ringing = false;
};
