#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <array>

class DbWorker;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// One phone-book entry, for adding or changing it: used by the phone book and by the desk
// to copy a callback's number. The caller sets the caption and the texts, shows it modally
// and, on OK, writes the fields whose changed mark is set (or all of them for a new entry).
//
// The group row: etGrName holds the entry's group, the text that is stored. cbGrName is
// only a picker over the groups the phone book already uses (setGroups): choosing one
// copies it into etGrName, which marks the group as changed like typing would. The picker
// follows the text box, showing the matching group or none. bnAddGroup, enabled while the
// text box names a group the picker lacks, adds that name to the picker and selects it;
// bnDeleteGroup, enabled while the picker shows a group, takes it out of the picker. The
// picker's list lives for this opening only: a group exists as long as an entry carries
// it, so neither button changes an entry or writes anything.
class TfmViewPhone_Add : public QDialog {
    Q_OBJECT
public:
    explicit TfmViewPhone_Add(QWidget* parent = nullptr);

    QLineEdit* etNumber = nullptr;
    QLineEdit* etName = nullptr;
    QComboBox* cbGrName = nullptr;
    QLineEdit* etGrName = nullptr;
    QPushButton* bnAddGroup = nullptr;
    QPushButton* bnDeleteGroup = nullptr;
    QLineEdit* etAddress = nullptr;
    QPlainTextEdit* mmNote = nullptr;
    QPushButton* bnOK = nullptr;
    QPushButton* bnCancel = nullptr;

    // Indexes into Changed.
    enum Mark { mkNumber = 0, mkName, mkGrName, mkAddress, mkNote };
    // 1 once that control's text changed since the dialog was shown.
    std::array<int, 5> Changed{};

    static constexpr int kClientWidth = 540;
    static constexpr int kClientHeight = 316;

    // The window the next opening is centred over; without one, the parent.
    void setOpener(QWidget* opener);

    // The groups the picker offers, in the given order; blanks and repeats are dropped.
    void setGroups(const QStringList& groups);
    QStringList groups() const;

    void setNumber(const QString& text);
    QString number() const;
    void setName(const QString& text);
    QString name() const;
    // The entry's group: the text box, which is what is stored.
    void setGroupName(const QString& text);
    QString groupName() const;
    void setAddress(const QString& text);
    QString address() const;
    // With CR LF line breaks, as stored.
    void setNote(const QString& text);
    QString note() const;

public Q_SLOTS:
    void cbGrNameSelect(int index);
    void etGrNameChange();
    void bnAddGroupClick();
    void bnDeleteGroupClick();
    void bnOKClick();
    void bnCancelClick();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void markChanged(Mark mark);
    void followGroupName();
    void updateGroupButtons();

    QPointer<QWidget> m_opener;
    // A callback's copy asked for and not yet answered.
    bool m_copying = false;

    friend void addCallbackToPhoneBook(TfmViewPhone_Add& d, DbWorker& db, QWidget* parent,
                                       const QString& number, const QString& note);
};

// A callback's number and note copied into the phone book through the entry dialog
// ("연락처추가"), offering the groups in use. Both statements run on the worker: the
// dialog opens when the groups have arrived, the insert runs once it is confirmed, and
// until then a second copy is refused. A failing insert shows its statement over parent;
// the group list's failure reaches the general report and opens no dialog.
void addCallbackToPhoneBook(TfmViewPhone_Add& d, DbWorker& db, QWidget* parent,
                            const QString& number, const QString& note);
