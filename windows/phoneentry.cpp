#include "windows/phoneentry.h"

#include "app/dialogs.h"
#include "app/formkit.h"
#include "app/guard.h"
#include "app/helpers.h"
#include "app/logging.h"
#include "data/dbworker.h"
#include "data/phonebookstatements.h"
#include "data/results.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMargin = 10;
constexpr int kRowHeight = 29;
constexpr int kRowGap = 6;
constexpr int kLabelWidth = 80;
constexpr int kEditHeight = 23;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 31;
constexpr int kStripHeight = 51;
constexpr int kFieldLeft = kMargin + kLabelWidth + 4;
constexpr int kFieldRight = TfmViewPhone_Add::kClientWidth - kMargin;
constexpr int kFieldWidth = kFieldRight - kFieldLeft;
constexpr int kPickerWidth = 160;
constexpr int kGroupButtonWidth = 27;
constexpr int kGroupButtonHeight = 25;

constexpr int rowTop(int row) {
    return kMargin + row * (kRowHeight + kRowGap);
}

constexpr int editTop(int row) {
    return rowTop(row) + (kRowHeight - kEditHeight) / 2;
}

// The caption of a row, centred in the label column; the fields here are given no other
// name, so the caption is also what a screen reader says for the field.
QLabel* rowLabel(QWidget* parent, const QString& caption, QWidget* buddy, int top, int height) {
    buddy->setAccessibleName(caption);
    return formkit::rowLabel(parent, caption, buddy, QRect(kMargin, top, kLabelWidth, height),
                             Qt::AlignCenter);
}

QLineEdit* lineEdit(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// A plus or a minus sign drawn here, so the small buttons need no image files.
QIcon signIcon(bool plus) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(plus ? QColor(0x1e, 0x7b, 0x34) : QColor(0xc6, 0x28, 0x28), 2.5, Qt::SolidLine,
                  Qt::RoundCap));
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
    if (plus)
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
    p.end();
    return QIcon(pixmap);
}

QPushButton* groupButton(QWidget* parent, const QString& caption, const QString& name, bool plus) {
    // The sign is the face; the caption is spoken and shown as a tip.
    QPushButton* b = formkit::stripButton(parent, QString(), name,
                                          QSize(kGroupButtonWidth, kGroupButtonHeight), true);
    b->setAccessibleName(caption);
    b->setToolTip(caption);
    b->setIcon(signIcon(plus));
    b->setEnabled(false);
    return b;
}

} // namespace

TfmViewPhone_Add::TfmViewPhone_Add(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(u"fmViewPhone_Add"_s);
    setFont(QFont(u"맑은 고딕"_s, 9));
    setFixedSize(kClientWidth, kClientHeight);

    etNumber = lineEdit(this, u"etNumber"_s);
    etNumber->setGeometry(kFieldLeft, editTop(0), kFieldWidth, kEditHeight);
    rowLabel(this, u"전화번호"_s, etNumber, rowTop(0), kRowHeight);

    etName = lineEdit(this, u"etName"_s);
    etName->setGeometry(kFieldLeft, editTop(1), kFieldWidth, kEditHeight);
    rowLabel(this, u"이름"_s, etName, rowTop(1), kRowHeight);

    // The group row, from the left: picker, text box, add, remove.
    cbGrName = new QComboBox(this);
    cbGrName->setObjectName(u"cbGrName"_s);
    cbGrName->setEditable(false);
    cbGrName->setGeometry(kFieldLeft, editTop(2), kPickerWidth, kEditHeight);
    cbGrName->setAccessibleName(u"그룹 목록"_s);
    const int deleteLeft = kFieldRight - kGroupButtonWidth;
    const int addLeft = deleteLeft - 2 - kGroupButtonWidth;
    const int groupTextLeft = kFieldLeft + kPickerWidth + 4;
    etGrName = lineEdit(this, u"etGrName"_s);
    etGrName->setGeometry(groupTextLeft, editTop(2), addLeft - 4 - groupTextLeft, kEditHeight);
    rowLabel(this, u"그룹"_s, etGrName, rowTop(2), kRowHeight);
    const int groupButtonTop = rowTop(2) + (kRowHeight - kGroupButtonHeight) / 2;
    bnAddGroup = groupButton(this, u"그룹추가"_s, u"bnAddGroup"_s, true);
    bnAddGroup->move(addLeft, groupButtonTop);
    bnDeleteGroup = groupButton(this, u"그룹삭제"_s, u"bnDeleteGroup"_s, false);
    bnDeleteGroup->move(deleteLeft, groupButtonTop);

    etAddress = lineEdit(this, u"etAddress"_s);
    etAddress->setGeometry(kFieldLeft, editTop(3), kFieldWidth, kEditHeight);
    rowLabel(this, u"주소"_s, etAddress, rowTop(3), kRowHeight);

    // The note takes what the rows above and the buttons below leave.
    const int stripTop = kClientHeight - kStripHeight;
    const int noteTop = rowTop(4);
    const int noteHeight = stripTop - kRowGap - noteTop;
    mmNote = new QPlainTextEdit(this);
    mmNote->setObjectName(u"mmNote"_s);
    mmNote->setTabChangesFocus(true);
    mmNote->setGeometry(kFieldLeft, noteTop, kFieldWidth, noteHeight);
    rowLabel(this, u"노트"_s, mmNote, noteTop, noteHeight);

    const int buttonTop = stripTop + (kStripHeight - kButtonHeight) / 2;
    // Enter never confirms: only a deliberate click or Space on a button does.
    const QSize buttonSize(kButtonWidth, kButtonHeight);
    bnOK = formkit::stripButton(this, u"확인"_s, u"bnOK"_s, buttonSize, true);
    bnOK->move(kMargin, buttonTop);
    bnCancel = formkit::stripButton(this, u"취소"_s, u"bnCancel"_s, buttonSize, true);
    bnCancel->move(kMargin + kButtonWidth + 1, buttonTop);

    connect(etNumber, &QLineEdit::textChanged, this, [this] { markChanged(mkNumber); });
    connect(etName, &QLineEdit::textChanged, this, [this] { markChanged(mkName); });
    connect(etGrName, &QLineEdit::textChanged, this, &TfmViewPhone_Add::etGrNameChange);
    connect(etAddress, &QLineEdit::textChanged, this, [this] { markChanged(mkAddress); });
    connect(mmNote, &QPlainTextEdit::textChanged, this, [this] { markChanged(mkNote); });
    // Only the agent's choice copies; the picker following the text box does not.
    connect(cbGrName, &QComboBox::activated, this, &TfmViewPhone_Add::cbGrNameSelect);
    connect(bnAddGroup, &QPushButton::clicked, this, &TfmViewPhone_Add::bnAddGroupClick);
    connect(bnDeleteGroup, &QPushButton::clicked, this, &TfmViewPhone_Add::bnDeleteGroupClick);
    connect(bnOK, &QPushButton::clicked, this, &TfmViewPhone_Add::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TfmViewPhone_Add::bnCancelClick);

    setTabOrder(etNumber, etName);
    setTabOrder(etName, cbGrName);
    setTabOrder(cbGrName, etGrName);
    setTabOrder(etGrName, bnAddGroup);
    setTabOrder(bnAddGroup, bnDeleteGroup);
    setTabOrder(bnDeleteGroup, etAddress);
    setTabOrder(etAddress, mmNote);
    setTabOrder(mmNote, bnOK);
    setTabOrder(bnOK, bnCancel);
}

void TfmViewPhone_Add::setOpener(QWidget* opener) {
    m_opener = opener;
}

void TfmViewPhone_Add::setGroups(const QStringList& groups) {
    cbGrName->clear();
    for (const QString& g : groups) {
        if (!Trim(g).isEmpty() && cbGrName->findText(g) < 0)
            cbGrName->addItem(g);
    }
    followGroupName();
}

QStringList TfmViewPhone_Add::groups() const {
    QStringList list;
    for (int i = 0; i < cbGrName->count(); ++i)
        list << cbGrName->itemText(i);
    return list;
}

void TfmViewPhone_Add::setNumber(const QString& text) {
    etNumber->setText(text);
}

QString TfmViewPhone_Add::number() const {
    return etNumber->text();
}

void TfmViewPhone_Add::setName(const QString& text) {
    etName->setText(text);
}

QString TfmViewPhone_Add::name() const {
    return etName->text();
}

void TfmViewPhone_Add::setGroupName(const QString& text) {
    etGrName->setText(text);
    // Setting the same text again emits nothing; the picker must still follow it.
    followGroupName();
}

QString TfmViewPhone_Add::groupName() const {
    return etGrName->text();
}

void TfmViewPhone_Add::setAddress(const QString& text) {
    etAddress->setText(text);
}

QString TfmViewPhone_Add::address() const {
    return etAddress->text();
}

void TfmViewPhone_Add::setNote(const QString& text) {
    mmNote->setPlainText(fromCrLf(text));
}

QString TfmViewPhone_Add::note() const {
    return toCrLf(mmNote->toPlainText());
}

void TfmViewPhone_Add::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfmViewPhone_Add::FormShow() {
    formkit::centreOver(this, m_opener ? m_opener.data() : parentWidget());
    // What the caller filled in is the starting point; only what follows counts.
    Changed.fill(0);
    bnOK->setEnabled(false);
    updateGroupButtons();
    etNumber->setFocus();
}

void TfmViewPhone_Add::setVisible(bool visible) {
    QDialog::setVisible(visible);
    // The caller may start the number ("010" for a new entry): the agent types on after it
    // rather than over it. Here, not in FormShow, because showing a dialog gives its focus
    // widget a Tab focus-in afterwards, which selects the whole text.
    if (visible) {
        etNumber->deselect();
        etNumber->end(false);
    }
}

void TfmViewPhone_Add::markChanged(Mark mark) {
    Changed[std::size_t(mark)] = 1;
    bnOK->setEnabled(true);
}

void TfmViewPhone_Add::cbGrNameSelect(int index) {
    if (index < 0 || index >= cbGrName->count())
        return;
    etGrName->setText(cbGrName->itemText(index));
}

void TfmViewPhone_Add::etGrNameChange() {
    markChanged(mkGrName);
    followGroupName();
}

void TfmViewPhone_Add::followGroupName() {
    // setCurrentIndex does not emit activated, so this never copies back.
    cbGrName->setCurrentIndex(cbGrName->findText(etGrName->text()));
    updateGroupButtons();
}

void TfmViewPhone_Add::updateGroupButtons() {
    // Names are compared exactly as typed, the way they are stored; a blank name is none.
    const QString name = etGrName->text();
    bnAddGroup->setEnabled(!Trim(name).isEmpty() && cbGrName->findText(name) < 0);
    bnDeleteGroup->setEnabled(cbGrName->currentIndex() >= 0);
}

void TfmViewPhone_Add::bnAddGroupClick() {
    const QString name = etGrName->text();
    if (Trim(name).isEmpty() || cbGrName->findText(name) >= 0)
        return;
    cbGrName->addItem(name);
    cbGrName->setCurrentIndex(cbGrName->count() - 1);
    updateGroupButtons();
}

void TfmViewPhone_Add::bnDeleteGroupClick() {
    const int index = cbGrName->currentIndex();
    if (index < 0)
        return;
    cbGrName->removeItem(index);
    // The entry keeps its group; the picker just no longer offers it.
    cbGrName->setCurrentIndex(-1);
    updateGroupButtons();
}

void TfmViewPhone_Add::bnOKClick() {
    accept();
}

void TfmViewPhone_Add::bnCancelClick() {
    reject();
}

void addCallbackToPhoneBook(TfmViewPhone_Add& d, DbWorker& db, QWidget* parent,
                            const QString& number, const QString& note) {
    if (d.m_copying) {
        qCInfo(lcWindows) << "a callback's copy is still on its way; the press is refused";
        return;
    }
    d.m_copying = true;
    const QPointer<DbWorker> worker(&db);
    const QPointer<QWidget> over(parent);
    const auto entered = [&d, worker, over, number, note](const QStringList& groups) {
        if (d.isVisible()) {
            // The phone book opened the dialog for an entry of its own meanwhile: its texts
            // are the agent's; this copy is dropped.
            qCInfo(lcWindows) << "the entry dialog is in use; the callback's copy is dropped";
            d.m_copying = false;
            return;
        }
        d.setWindowTitle(u"연락처추가"_s);
        d.setNumber(number);
        d.setName(QString());
        d.setGroupName(QString());
        d.setAddress(QString());
        d.setNote(note);
        d.setGroups(groups);
        if (d.exec() != QDialog::Accepted || !worker) {
            d.m_copying = false;
            return;
        }
        const Statement s =
            insertPhoneStatement(d.number(), d.groupName(), d.name(), d.address(), d.note());
        worker->run<bool>(
            &d,
            [s](Database& c) {
                c.exec(s);
                return true;
            },
            [&d, over](const DbOutcome<bool>& o) {
                d.m_copying = false;
                if (o.error)
                    dialogs::message(over, o.error->report());
            });
    };
    db.run<QStringList>(
        &d,
        [](Database& c) {
            QStringList groups;
            const ResultSet g = c.query(phonebook::groupNamesStatement());
            for (int i = 0; i < g.rowCount(); ++i)
                groups << g.text(i, 0);
            return groups;
        },
        [&d, entered](const DbOutcome<QStringList>& o) {
            if (!o.ok()) {
                d.m_copying = false;
                if (o.error)
                    reportError(*o.error);
                return;
            }
            // The dialog is modal: it opens once this handler has returned, not inside it.
            QMetaObject::invokeMethod(&d,
                                      guarded([entered, groups = *o.value] { entered(groups); }),
                                      Qt::QueuedConnection);
        });
}
