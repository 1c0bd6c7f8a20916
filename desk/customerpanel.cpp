#include "desk/customerpanel.h"

#include "app/accessible.h"
#include "app/helpers.h"
#include "desk/deskkit.h"
#include "link/callrules.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

using namespace Qt::StringLiterals;

namespace {

// Only digits and backspace come from the keyboard; shortcuts (copy, select all) and the
// focus keys pass: Tab and Shift+Tab are no characters typed, they leave the field.
class NumberKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                return QObject::eventFilter(watched, event);
            const QString text = key->text();
            if (!text.isEmpty() && !(key->modifiers() & Qt::ControlModifier)) {
                for (QChar c : text) {
                    if (!numberKeyAccepted(c))
                        return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Digits are the number; anything else is left to the edit handler to clean, never
// refused outright, so a paste keeps its digits and the program's hyphens stay. Only a
// whole text set from outside (accessibility asks for an acceptable one) is refused.
class DigitsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return TransNumber(input).size() == input.size() ? Acceptable : Intermediate;
    }
};

} // namespace

CustomerPanel::CustomerPanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"CustomerPanel"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bnUserClear =
        deskkit::button(u"내역지움"_s, u"bnUserClear"_s, this);
    m_bnUserInsertData =
        deskkit::button(u"내역등록"_s, u"bnUserInsertData"_s, this);
    m_bnUserReqCallData =
        deskkit::button(u"서버자료"_s, u"bnUserReqCallData"_s, this);
    m_bnMyPhoneBook =
        deskkit::button(u"내연락처"_s, u"bnMyPhoneBook"_s, this);
    deskkit::captionBar(this, column, u"pnUserTitle"_s, u"호출자료"_s,
                        {m_bnUserClear, m_bnUserInsertData, m_bnUserReqCallData, m_bnMyPhoneBook});

    m_pnUser = new deskkit::Band(this, u"pnUser"_s, 317);
    auto* grid = new QVBoxLayout(m_pnUser);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setSpacing(2);
    QFont fieldFont = font();
    fieldFont.setBold(true);
    auto fieldRow = [&](const QString& caption, const QString& labelName, const QString& editName,
                        QLabel*& label, QLineEdit*& edit) {
        auto* row = new QHBoxLayout;
        label = deskkit::label(caption, m_pnUser, labelName);
        label->setFixedWidth(70);
        edit = new QLineEdit(m_pnUser);
        edit->setObjectName(editName);
        edit->setAccessibleName(caption);
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFont(fieldFont);
        label->setBuddy(edit);
        row->addWidget(label);
        row->addWidget(edit, 1);
        grid->addLayout(row);
    };
    fieldRow(u"전화번호"_s, u"lb1"_s, u"et1"_s, m_lb1,
             m_et1);
    fieldRow(u"정보1"_s, u"lb2"_s, u"et2"_s, m_lb2, m_et2);
    fieldRow(u"정보2"_s, u"lb3"_s, u"et3"_s, m_lb3, m_et3);
    fieldRow(u"정보3"_s, u"lb4"_s, u"et4"_s, m_lb4, m_et4);
    fieldRow(u"정보4"_s, u"lb5"_s, u"et5"_s, m_lb5, m_et5);
    {
        auto* row = new QHBoxLayout;
        auto* l = deskkit::label(u"콜내역"_s, m_pnUser);
        l->setFixedWidth(70);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_lbCallList = deskkit::label(QString(), m_pnUser, u"lbCallList"_s);
        m_lbCallList->setAccessibleName(u"콜내역"_s);
        // 102 high where the window has room; in a short one it gives way down to two lines.
        m_lbCallList->setMinimumHeight(m_lbCallList->fontMetrics().lineSpacing() * 2);
        m_lbCallList->setMaximumHeight(102);
        m_lbCallList->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        m_lbCallList->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_lbCallList->setWordWrap(true);
        m_lbCallList->setTextFormat(Qt::PlainText);
        l->setBuddy(m_lbCallList);
        row->addWidget(l);
        row->addWidget(m_lbCallList, 1);
        // The call list takes the room first; what it cannot use stays below it.
        grid->addLayout(row, 100);
    }
    grid->addStretch(1);
    column->addWidget(m_pnUser);

    m_et1->installEventFilter(new NumberKeyFilter(m_et1));
    // Keys are filtered above. Every other edit of the agent's (a paste, a drop, an input
    // method's commit) keeps only the digits it brought; text set through accessibility
    // must be digits to be taken at all. What the program puts here is left alone.
    m_et1->setValidator(new DigitsValidator(m_et1));
    connect(m_et1, &QLineEdit::textEdited, this, [this](const QString& after) {
        int cursor = 0;
        const QString kept = numberAfterAgentEdit(m_numberBefore, after, &cursor);
        if (kept == after)
            return;
        m_et1->setText(kept);
        m_et1->setCursorPosition(cursor);
    });
    connect(m_et1, &QLineEdit::textChanged, this, [this](const QString& text) {
        // After a correction the edit's own, older change still arrives: the field has
        // moved on, and the change that counts has been told already.
        if (text != m_et1->text())
            return;
        m_numberBefore = text;
        Q_EMIT numberChanged();
    });
    for (QLineEdit* e : {m_et2, m_et3, m_et4, m_et5})
        connect(e, &QLineEdit::textChanged, this, &CustomerPanel::inforChanged);
    connect(m_bnUserClear, &QPushButton::clicked, this, &CustomerPanel::clearClicked);
    connect(m_bnUserInsertData, &QPushButton::clicked, this, &CustomerPanel::insertClicked);
    connect(m_bnUserReqCallData, &QPushButton::clicked, this, &CustomerPanel::reqCallDataClicked);
    connect(m_bnMyPhoneBook, &QPushButton::clicked, this, &CustomerPanel::phoneBookClicked);
}

std::array<QLineEdit*, 5> CustomerPanel::fields() const {
    return {m_et1, m_et2, m_et3, m_et4, m_et5};
}

std::array<QLabel*, 5> CustomerPanel::labels() const {
    return {m_lb1, m_lb2, m_lb3, m_lb4, m_lb5};
}

QString CustomerPanel::number() const {
    return m_et1->text();
}

QStringList CustomerPanel::infor() const {
    return {m_et2->text(), m_et3->text(), m_et4->text(), m_et5->text()};
}

void CustomerPanel::setNumber(const QString& number) {
    m_et1->setText(number);
}

void CustomerPanel::fill(const QString& number, const QStringList& infor) {
    m_et1->setText(number);
    const std::array<QLineEdit*, 4> rest{m_et2, m_et3, m_et4, m_et5};
    for (size_t i = 0; i < rest.size(); ++i)
        rest[i]->setText(qsizetype(i) < infor.size() ? infor.at(qsizetype(i)) : QString());
}

bool CustomerPanel::ExistInfor() const {
    for (const QLineEdit* e : fields()) {
        if (!e->text().isEmpty())
            return true;
    }
    return false;
}

void CustomerPanel::SetInfor(bool AEnabled) {
    for (QLineEdit* e : fields())
        e->setEnabled(AEnabled);
    for (QLabel* l : labels())
        l->setEnabled(AEnabled);
}

void CustomerPanel::ClearLabel() {
    for (QLabel* l : labels()) {
        QFont f = l->font();
        f.setBold(false);
        l->setFont(f);
    }
}

void CustomerPanel::ClearUserItems() {
    ClearLabel();
    for (QLineEdit* e : fields())
        e->clear();
    showValue(m_lbCallList, QString());
}

void CustomerPanel::focusNumber() {
    if (m_et1->isEnabled())
        m_et1->setFocus();
}

bool CustomerPanel::numberEnabled() const {
    return m_et1->isEnabled();
}

void CustomerPanel::setCaptions(const std::array<QString, 4>& captions) {
    const std::array<QLabel*, 4> l{m_lb2, m_lb3, m_lb4, m_lb5};
    for (size_t i = 0; i < l.size(); ++i) {
        l[i]->setText(captions[i]);
        l[i]->buddy()->setAccessibleName(captions[i]);
    }
}

std::array<QString, 4> CustomerPanel::captions() const {
    return {m_lb2->text(), m_lb3->text(), m_lb4->text(), m_lb5->text()};
}

void CustomerPanel::showCallList(const QString& text) {
    showValue(m_lbCallList, text);
}

void CustomerPanel::applyEnabled(const Enabled& e) {
    m_bnUserClear->setEnabled(e.userClear);
    m_bnUserInsertData->setEnabled(e.userInsertData);
    m_bnUserReqCallData->setEnabled(e.userReqCallData);
}

void CustomerPanel::applyFieldsEnabled(const Enabled& e) {
    for (QLineEdit* f : fields())
        f->setEnabled(e.panelFields);
}
