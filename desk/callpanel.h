#pragma once

#include "app/codec.h"
#include "desk/notes.h"
#include "link/callstatus.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
struct Enabled;

// The call panel: the caption bar "전화걸기" (bnTwoNumber, bnCall, bnCallHangup, bnInfor),
// the note templates (bnAddToNote, bnDeleteToNote, cbNote, kept in db/note.txt), the call
// note mmNote with the call timer lbCallDown under lbCallUp, and the result strip pnResult.
// The result buttons are numbered by the result code they send: bn1 to bn6 are the
// server's results of a connected call, captioned by it; bn7 "결번" and bn8 "부재" are the
// results of a call that never connected.
class CallPanel : public QWidget {
    Q_OBJECT
public:
    explicit CallPanel(QWidget* parent = nullptr);

    QString note() const;
    void clearNote();

    // The server's captions of bn1 to bn8; a multi-line caption wraps where its words break.
    void setResultCaptions(const std::array<QString, 8>& captions,
                           const std::array<bool, 8>& multiLine);
    // The enabling rules' share of this panel; lit result buttons turn red.
    void applyEnabled(const Enabled& e);
    bool callEnabled() const;
    void showTwoNumber(bool on);

    // The timer label: its count, and its look for the status (blinking while the phone
    // dials or talks). A new status shows its count at once; the blinking starts from there.
    // The timer label's description carries the status in words with the count, for
    // example "통화중 00:00:43": colour and blinking alone say nothing to a screen reader.
    void showSeconds(int seconds);
    void showCallStatus(TCallStatus status);

    // Where the keyboard goes for the next step: the note while a call is dialled, the
    // first result on offer once it has ended. False when no result is on offer.
    void focusNote();
    bool focusResults();
    // Whether the keyboard is in the note (the agent is typing it).
    bool noteHasFocus() const;

    // The eight result buttons share the strip's width.
    void ReSizeButtons();
    // The caption and the timer share the counter column's height evenly.
    void balanceCounter();
    // The panel below the caption bar, whose height the message panel shares.
    int bodyHeight() const;

    // Note templates, kept in db/note.txt of the base folder in the encoding read.
    void LoadTextFile(const QString& base);
    // What could not be written, for the one box the close shows.
    std::optional<notes::SaveFailure> SaveTextFile(const QString& base) const;
    QStringList noteTemplates() const;

Q_SIGNALS:
    void callClicked();
    void hangupClicked();
    void twoNumberClicked();
    void inforClicked();
    // Result button 1 to 8.
    void resultClicked(int button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mmNoteChange();
    void bnAddToNoteClick();
    void cbNoteSelect();
    void bnDeleteToNoteClick();
    void blinkTick();
    void paintTimer();
    void describeTimer();

    QPushButton* m_bnTwoNumber;
    QPushButton* m_bnCall;
    QPushButton* m_bnCallHangup;
    QPushButton* m_bnInfor;
    QWidget* m_pnCall;
    QPushButton* m_bnAddToNote;
    QPushButton* m_bnDeleteToNote;
    QComboBox* m_cbNote;
    QLabel* m_lbCallUp;
    QLabel* m_lbCallDown;
    QLabel* m_lbCallState;
    QPlainTextEdit* m_mmNote;
    QWidget* m_pnResult;
    std::array<QPushButton*, 8> m_bn{};

    QTimer* m_blink;
    bool m_blinkHidden = false;
    QColor m_timerColor = Qt::black;
    TCallStatus m_status = csNone;
    textfile::Encoding m_noteEncoding = textfile::Encoding::Cp949;
};
