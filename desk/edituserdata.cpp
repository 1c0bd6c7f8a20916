/*
 * Lays out a fixed-size dialog by computed coordinates and records which of its five editable
 * texts were touched. One use runs from fill, optionally keepMarks, to showing the dialog, where
 * the marks are cleared or restored. After that each text change sets its mark and enables the OK
 * button. The buttons only close the dialog with a result; the texts and marks stay in it to be
 * read until the next filling and showing.
 */
#include "desk/edituserdata.h"

#include "app/formkit.h"
#include "app/helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMargin = 10;
constexpr int kRowHeight = 29;
constexpr int kRowGap = 6;
constexpr int kLabelWidth = 80;
constexpr int kEditHeight = 23;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 31;
constexpr int kStripHeight = 67;
constexpr int kFieldLeft = kMargin + kLabelWidth + 4;
// With a client width of 540 the field starts at 10 + 80 + 4 = 94 and is 540 - 10 - 94 = 436 wide,
// which leaves the same margin on the right as on the left.
constexpr int kFieldWidth = TfmEditUserData::kClientWidth - kMargin - kFieldLeft;

// Rows count from 0 and lie 35 apart: row 0 starts at 10, row 1 at 45 and row 5 at 185.
constexpr int rowTop(int row) {
    return kMargin + row * (kRowHeight + kRowGap);
}

// The caption of a row, centred in the label column; buddy is the row's field.
QLabel* rowLabel(QWidget* parent, const QString& caption, QWidget* buddy, int top, int height) {
    return formkit::rowLabel(parent, caption, buddy, QRect(kMargin, top, kLabelWidth, height),
                             Qt::AlignCenter);
}

} // namespace

TfmEditUserData::TfmEditUserData(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_mainWindow(mainWindow) {
    setObjectName(u"fmEditUserData"_s);
    setWindowTitle(u"자료수정"_s);
    setFont(QFont(u"맑은 고딕"_s, 9));
    setFixedSize(kClientWidth, kClientHeight);

    lbNumber = formkit::dataLabel(this, u"lbNumber"_s, u"전화번호"_s);
    lbNumber->setAlignment(Qt::AlignCenter);
    lbNumber->setGeometry(kFieldLeft, rowTop(0), kFieldWidth, kRowHeight);
    rowLabel(this, u"전화번호"_s, lbNumber, rowTop(0), kRowHeight);

    // The label names run one ahead of the field names: lb2 belongs to etInfor1 and lb5 to
    // etInfor4.
    const std::array<QString, 4> labelNames = {u"lb2"_s, u"lb3"_s, u"lb4"_s, u"lb5"_s};
    std::array<QLineEdit*, 4> edits{};
    std::array<QLabel*, 4> labels{};
    for (int i = 0; i < 4; ++i) {
        const QString caption = u"정보"_s + QString::number(i + 1);
        const int top = rowTop(i + 1);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(u"etInfor"_s + QString::number(i + 1));
        edit->setAccessibleName(caption);
        // The field is lower than its row and is centred in it: (29 - 23) / 2 = 3, so etInfor1
        // starts at 45 + 3 = 48.
        edit->setGeometry(kFieldLeft, top + (kRowHeight - kEditHeight) / 2, kFieldWidth,
                          kEditHeight);
        QLabel* label = rowLabel(this, caption, edit, top, kRowHeight);
        label->setObjectName(labelNames[std::size_t(i)]);
        // The index is captured by value, since the loop variable is gone when the signal fires.
        // It is also the field's place in Changed.
        connect(edit, &QLineEdit::textChanged, this, [this, i] { etChange(i); });
        edits[std::size_t(i)] = edit;
        labels[std::size_t(i)] = label;
    }
    etInfor1 = edits[0];
    etInfor2 = edits[1];
    etInfor3 = edits[2];
    etInfor4 = edits[3];
    lb2 = labels[0];
    lb3 = labels[1];
    lb4 = labels[2];
    lb5 = labels[3];

    // The note row takes what the five rows and the button strip leave.
    const int stripTop = kClientHeight - kStripHeight;
    const int noteTop = rowTop(5);
    // The strip starts at 401 - 67 = 334 and the note at 185, so the note is 334 - 6 - 185 = 143
    // high. A taller strip or another row comes out of this height.
    const int noteHeight = stripTop - kRowGap - noteTop;
    mmNote = new QPlainTextEdit(this);
    mmNote->setObjectName(u"mmNote"_s);
    mmNote->setAccessibleName(u"최근메모"_s);
    mmNote->setTabChangesFocus(true);
    mmNote->setGeometry(kFieldLeft, noteTop, kFieldWidth, noteHeight);
    rowLabel(this, u"최근메모"_s, mmNote, noteTop, noteHeight);
    connect(mmNote, &QPlainTextEdit::textChanged, this, &TfmEditUserData::mmNoteChange);

    pnMenu = new QWidget(this);
    pnMenu->setObjectName(u"pnMenu"_s);
    pnMenu->setGeometry(0, stripTop, kClientWidth, kStripHeight);
    // Enter never confirms: only a deliberate click or Space on a button does.
    const QSize buttonSize(kButtonWidth, kButtonHeight);
    bnOK = formkit::stripButton(pnMenu, u"확인"_s, u"bnOK"_s, buttonSize, true);
    bnCancel = formkit::stripButton(pnMenu, u"취소"_s, u"bnCancel"_s, buttonSize, true);
    // The strip never changes size, so the pair is centred once, here.
    formkit::centrePair(pnMenu, bnOK, bnCancel);
    connect(bnOK, &QPushButton::clicked, this, &TfmEditUserData::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TfmEditUserData::bnCancelClick);

    // Each call starts from the widget the one before ended with; keep the chain in this order
    // when adding a field.
    setTabOrder(etInfor1, etInfor2);
    setTabOrder(etInfor2, etInfor3);
    setTabOrder(etInfor3, etInfor4);
    setTabOrder(etInfor4, mmNote);
    setTabOrder(mmNote, bnOK);
    setTabOrder(bnOK, bnCancel);
}

void TfmEditUserData::setCaptions(const QStringList& captions) {
    const auto labels = captionLabels();
    const auto edits = fields();
    // Stops at the shorter of the two lists. The label and the accessible name change together, so
    // the screen reader says what is on screen.
    for (std::size_t i = 0; i < labels.size() && qsizetype(i) < captions.size(); ++i) {
        labels[i]->setText(captions[qsizetype(i)]);
        edits[i]->setAccessibleName(captions[qsizetype(i)]);
    }
}

// Call it before showing: setting the texts fires the same change signals as typing, and only the
// showing that follows clears those marks.
void TfmEditUserData::fill(const QString& numberWithHyphens, const QStringList& infor,
                           const QString& note) {
    lbNumber->setText(numberWithHyphens);
    const auto edits = fields();
    for (std::size_t i = 0; i < edits.size(); ++i)
        edits[i]->setText(infor.value(qsizetype(i)));
    mmNote->setPlainText(fromCrLf(note));
}

QString TfmEditUserData::infor(int i) const {
    if (i < 0 || i >= 4)
        return {};
    return fields()[std::size_t(i)]->text();
}

// The order matches the first four places of Changed, so text and mark can be paired by index.
QStringList TfmEditUserData::infors() const {
    return {etInfor1->text(), etInfor2->text(), etInfor3->text(), etInfor4->text()};
}

QString TfmEditUserData::note() const {
    return toCrLf(mmNote->toPlainText());
}

void TfmEditUserData::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored;
    // running FormShow then would lose the marks of an edit in progress.
    if (!event->spontaneous())
        FormShow();
}

void TfmEditUserData::FormShow() {
    formkit::centreOver(this, m_mainWindow);
    // What the desk filled in is the starting point; only what follows counts as a change.
    Changed.fill(0);
    // Taking the kept marks out also empties them, so the opening after this one starts clear
    // again.
    if (m_keptMarks)
        Changed = *std::exchange(m_keptMarks, std::nullopt);
    // Kept marks such as 0, 1, 0, 0, 0 enable the button at once; with all zeros it stays disabled
    // until the first edit. Only the value 1 counts as a mark.
    bnOK->setEnabled(std::find(Changed.cbegin(), Changed.cend(), 1) != Changed.cend());
    // The dialog is reused and would otherwise keep the focus where the last opening left it.
    etInfor1->setFocus();
}

// The text is not compared with what was filled in: typing a letter and deleting it still leaves
// the field marked. Index 4 is refused here because mmNoteChange sets that mark.
void TfmEditUserData::etChange(int index) {
    if (index < 0 || index >= 4)
        return;
    Changed[std::size_t(index)] = 1;
    bnOK->setEnabled(true);
}

void TfmEditUserData::mmNoteChange() {
    Changed[4] = 1;
    bnOK->setEnabled(true);
}

// Nothing is stored here; the caller learns of the accepted result and reads the texts and marks
// itself.
void TfmEditUserData::bnOKClick() {
    accept();
}

// The edited texts are not put back; the next fill replaces them.
void TfmEditUserData::bnCancelClick() {
    reject();
}
