#include "app/login.h"

#include "app/config.h"
#include "app/dialogs.h"
#include "app/directory.h"
#include "app/formkit.h"
#include "app/logging.h"
#include "app/session.h"
#include "data/database.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Masked characters show as "#", not the desktop's bullet.
class HashPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '#';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Lengths count characters as typed, not UTF-16 units.
qsizetype characters(const QString& s) {
    return s.toUcs4().size();
}

constexpr int kMargin = 10;
constexpr int kRowHeight = 28;
constexpr int kLabelWidth = 80;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 31;

} // namespace

TfmLogin::TfmLogin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(u"fmLogin"_s);
    setWindowTitle(u"Orbelin"_s);
    setFont(QFont(u"맑은 고딕"_s, 9));
    setFixedSize(kClientWidth, kClientHeight);

    const int fieldLeft = kMargin + kLabelWidth + 4;
    const int fieldWidth = kClientWidth - kMargin - fieldLeft;
    auto addRow = [&](int row, const QString& caption, const QString& name) {
        const int top = kMargin + 4 + row * kRowHeight;
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setGeometry(fieldLeft, top + 3, fieldWidth, kRowHeight - 6);
        edit->setAlignment(Qt::AlignCenter);
        edit->setAccessibleName(caption);
        formkit::rowLabel(this, caption, edit, QRect(kMargin, top, kLabelWidth, kRowHeight));
        return edit;
    };
    etId = addRow(0, u"아이디"_s, u"etId"_s);
    etPassword = addRow(1, u"패스워드"_s, u"etPassword"_s);
    etPhone = addRow(2, u"휴대폰번호"_s, u"etPhone"_s);
    auto* hashStyle = new HashPasswordStyle;
    hashStyle->setParent(this);
    etPassword->setStyle(hashStyle);
    etPassword->setEchoMode(QLineEdit::Password);

    cbSaveLogin = new QCheckBox(u"계정정보 저장"_s, this);
    cbSaveLogin->setObjectName(u"cbSaveLogin"_s);
    cbSaveLogin->setGeometry(fieldLeft, kMargin + 4 + 3 * kRowHeight + 4, fieldWidth, 24);

    const int stripHeight = kButtonHeight + 14;
    pnMenu = new QWidget(this);
    pnMenu->setObjectName(u"pnMenu"_s);
    pnMenu->setGeometry(kMargin, kClientHeight - stripHeight - 8, kClientWidth - 2 * kMargin,
                        stripHeight);
    // Only a click answers the dialog: the keyboard stays with the three fields.
    const QSize buttonSize(kButtonWidth, kButtonHeight);
    bnOK = formkit::stripButton(pnMenu, u"확인"_s, u"bnOK"_s, buttonSize,
                                false);
    bnCancel = formkit::stripButton(pnMenu, u"취소"_s, u"bnCancel"_s,
                                    buttonSize, false);
    // The keyboard's way in is a key of its own: Enter and Escape stay inert.
    formkit::giveKey(bnOK, QKeySequence(Qt::ALT | Qt::Key_O));
    formkit::giveKey(bnCancel, QKeySequence(Qt::ALT | Qt::Key_C));
    connect(bnOK, &QPushButton::clicked, this, &TfmLogin::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TfmLogin::bnCancelClick);

    setTabOrder(etId, etPassword);
    setTabOrder(etPassword, cbSaveLogin);
    setTabOrder(cbSaveLogin, etPhone);
    etId->setFocus();
}

void TfmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfmLogin::FormShow() {
    formkit::centrePair(pnMenu, bnOK, bnCancel);
    // No desk exists yet: the dialog stands in the middle of the screen.
    formkit::centreOver(this, nullptr);
    etId->setFocus();
}

void TfmLogin::keyPressEvent(QKeyEvent* event) {
    // Neither Enter nor Escape answers the dialog: only the two buttons do.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TfmLogin::bnOKClick() {
    if (characters(etId->text()) < 4) {
        dialogs::message(this, u"아이디를 입력하여 주십시오"_s);
        etId->setFocus();
        return;
    }
    if (characters(etPassword->text()) < 4) {
        dialogs::message(this, u"패스워드를 입력하여 주십시오"_s);
        etPassword->setFocus();
        return;
    }
    if (characters(etPhone->text()) < 11) {
        dialogs::message(this, u"휴대폰번호를 입력하여 주십시오"_s);
        etPhone->setFocus();
        return;
    }

    // From here on the dialog closes when this returns, however the lookup ends.
    bool confirmedLogin = false;
    try {
        const auto host = directory::lookup(config(), etId->text(), etPassword->text());
        if (!host) {
            dialogs::message(
                this, u"아이디 또는 비밀번호 또는 폰번호를 잘못 입력하였습니다."_s);
        } else {
            session().MyHost = *host;
            session().MyPhone = etPhone->text();
            confirmedLogin = true;
        }
    } catch (const DbError& e) {
        // The agent learns what happened and whom to tell; which statement, which server
        // and its words are in the log. The account's name never is.
        qCWarning(lcApp).noquote() << "directory lookup failed," << e.detail();
        dialogs::message(this, directory::failureText(e));
    }
    if (confirmedLogin)
        accept();
    else
        reject();
}

void TfmLogin::bnCancelClick() {
    reject();
}
