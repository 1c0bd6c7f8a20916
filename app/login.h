#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The agent's login: user id, password and the mobile number that will do the calling.
class TfmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfmLogin(QWidget* parent = nullptr);

    QLineEdit* etId;
    QLineEdit* etPassword;
    QLineEdit* etPhone;
    QCheckBox* cbSaveLogin;
    QWidget* pnMenu;
    QPushButton* bnOK;
    QPushButton* bnCancel;

    static constexpr int kClientWidth = 228;
    static constexpr int kClientHeight = 216;

public Q_SLOTS:
    void bnOKClick();
    void bnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
};
