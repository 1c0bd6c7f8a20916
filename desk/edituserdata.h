#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// Editing a call target's four information fields and its note. Created once and refilled
// for every opening; the changed marks tell the desk which columns the agent touched, so
// that only those are written back (editUserDataStatement).
class TfmEditUserData : public QDialog {
    Q_OBJECT
public:
    // mainWindow is the desk: the dialog belongs to it and appears over its middle.
    explicit TfmEditUserData(QWidget* mainWindow = nullptr);

    QLabel* lbNumber = nullptr;
    QLabel* lb2 = nullptr;
    QLabel* lb3 = nullptr;
    QLabel* lb4 = nullptr;
    QLabel* lb5 = nullptr;
    QLineEdit* etInfor1 = nullptr;
    QLineEdit* etInfor2 = nullptr;
    QLineEdit* etInfor3 = nullptr;
    QLineEdit* etInfor4 = nullptr;
    QPlainTextEdit* mmNote = nullptr;
    QWidget* pnMenu = nullptr;
    QPushButton* bnOK = nullptr;
    QPushButton* bnCancel = nullptr;

    // etInfor1 to etInfor4, then mmNote: 1 once the text changed since the dialog was shown.
    std::array<int, 5> Changed{};

    static constexpr int kClientWidth = 540;
    static constexpr int kClientHeight = 401;

    // The information-field captions the company gave (labels lb2 to lb5 and the fields'
    // accessible names); entries beyond the fourth are ignored, missing ones keep theirs.
    void setCaptions(const QStringList& captions);
    // Before showing: the number as displayed, the four information texts (missing ones
    // empty) and the note with CR LF. Marks set by filling are cleared when shown.
    void fill(const QString& numberWithHyphens, const QStringList& infor, const QString& note);
    // For the next showing only: the marks stay as given instead of being cleared, as when
    // the dialog opens again with what the agent entered and could not be stored.
    void keepMarks(const std::array<int, 5>& marks) { m_keptMarks = marks; }

    // i from 0 (etInfor1) to 3 (etInfor4); anything else is empty.
    QString infor(int i) const;
    QStringList infors() const;
    // The memo with CR LF line breaks, as stored.
    QString note() const;

public Q_SLOTS:
    void etChange(int index);
    void mmNoteChange();
    void bnOKClick();
    void bnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    std::array<QLineEdit*, 4> fields() const { return {etInfor1, etInfor2, etInfor3, etInfor4}; }
    std::array<QLabel*, 4> captionLabels() const { return {lb2, lb3, lb4, lb5}; }

    QPointer<QWidget> m_mainWindow;
    std::optional<std::array<int, 5>> m_keptMarks;
};
