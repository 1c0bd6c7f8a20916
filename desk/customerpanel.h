#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
struct Enabled;

// The customer panel: the caption bar "호출자료" with its four buttons, the number and the
// four information fields with their captions, and the calls made to the number.
//   et1 / lb1  the number ("전화번호"), digits from the keyboard, hyphens from the program
//   et2..et5 / lb2..lb5  infor1 to infor4 of the call target, captioned from the "cnt" row
//   lbCallList  the number's earlier calls ("콜내역")
class CustomerPanel : public QWidget {
    Q_OBJECT
public:
    explicit CustomerPanel(QWidget* parent = nullptr);

    QString number() const;
    // infor1 to infor4 as the fields hold them.
    QStringList infor() const;
    // Only the number, the other fields as they are.
    void setNumber(const QString& number);
    // Fills the number (its own handling runs on the change) and the four fields.
    void fill(const QString& number, const QStringList& infor);

    // Whether any of the five fields holds text.
    bool ExistInfor() const;
    // Enables or disables the fields with their captions.
    void SetInfor(bool AEnabled);
    // The captions lose the bold that marks a field as filled by the server.
    void ClearLabel();
    // Empties the five fields and the call list.
    void ClearUserItems();
    // The number field takes the focus when it is enabled.
    void focusNumber();
    bool numberEnabled() const;

    // The captions of infor1 to infor4; the fields are named after them.
    void setCaptions(const std::array<QString, 4>& captions);
    std::array<QString, 4> captions() const;
    void showCallList(const QString& text);

    // The enabling rules' share of this panel: its buttons, then (applied last of the desk,
    // so that focus leaves a field only for a control already enabled) the five fields.
    void applyEnabled(const Enabled& e);
    void applyFieldsEnabled(const Enabled& e);

Q_SIGNALS:
    void numberChanged();
    // One of infor1 to infor4 changed.
    void inforChanged();
    void clearClicked();
    void insertClicked();
    void reqCallDataClicked();
    void phoneBookClicked();

private:
    std::array<QLineEdit*, 5> fields() const;
    std::array<QLabel*, 5> labels() const;

    QPushButton* m_bnUserClear;
    QPushButton* m_bnUserInsertData;
    QPushButton* m_bnUserReqCallData;
    QPushButton* m_bnMyPhoneBook;
    QWidget* m_pnUser;
    QLabel* m_lb1;
    QLabel* m_lb2;
    QLabel* m_lb3;
    QLabel* m_lb4;
    QLabel* m_lb5;
    QLineEdit* m_et1;
    QLineEdit* m_et2;
    QLineEdit* m_et3;
    QLineEdit* m_et4;
    QLineEdit* m_et5;
    QLabel* m_lbCallList;
    // The number as it stood before the edit under way, to tell what the edit brought.
    QString m_numberBefore;
};
