#include "windows/phonebook.h"

#include "app/accessible.h"
#include "app/dialogs.h"
#include "app/formkit.h"
#include "app/guard.h"
#include "app/helpers.h"
#include "app/logging.h"
#include "data/dbworker.h"
#include "data/results.h"
#include "desk/export.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "windows/phoneentry.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStripHeight = 41;
constexpr int kCounterHeight = 25;
constexpr QSize kButtonSize(80, 31);

// The list's looks. The number column shows hyphens, which the work-list model does not
// know of; PhoneListModel adds them.
GridLooks phoneLooks() {
    const auto column = [](QString caption, QString field, ColumnKind kind, int width) {
        ColumnLooks c;
        c.caption = std::move(caption);
        c.field = std::move(field);
        c.kind = kind;
        c.width = width;
        c.alignment = Qt::AlignCenter;
        return c;
    };
    GridLooks g;
    g.rowHeight = 22;
    g.headerHeight = 24;
    g.background = QColor(255, 255, 255);
    g.selected = QColor(65, 147, 205);
    g.columns = {
        column(u"#"_s, QString(), ColumnKind::RowNumber, 60),
        column(u"전화번호"_s, u"number"_s, ColumnKind::Text, 100),
        column(u"이름"_s, u"name"_s, ColumnKind::Text, 150),
        column(u"그룹"_s, u"grname"_s, ColumnKind::Text, 100),
        column(u"주소"_s, u"address"_s, ColumnKind::Text, 200),
        column(u"노트"_s, u"note"_s, ColumnKind::Text, 235),
    };
    g.columns.last().fills = true;
    return g;
}

// Hyphens are put in as a cell is painted, never stored: the rows stay as the server sent
// them and the other columns cost nothing extra.
class PhoneListModel : public WorkListModel {
public:
    using WorkListModel::WorkListModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.column() == TfmViewPhone::colNumber)
            return AddToHiphone(WorkListModel::data(index, role).toString());
        return WorkListModel::data(index, role);
    }
};

// The list answers Ctrl+A alone among the letters: typing would otherwise jump to a row
// whose cell starts with the letter.
class PhoneGrid : public WorkListGrid {
public:
    using WorkListGrid::WorkListGrid;
    std::function<void(int, Qt::KeyboardModifiers)> keyUp;
    void keyboardSearch(const QString&) override {}

protected:
    void keyReleaseEvent(QKeyEvent* event) override {
        WorkListGrid::keyReleaseEvent(event);
        if (keyUp && !event->isAutoRepeat())
            keyUp(event->key(), event->modifiers());
    }
};

QString thousands(qint64 n) {
    // Grouped with commas whatever the desktop's language, as agents read counts here.
    static const QLocale locale(QLocale::Korean, QLocale::SouthKorea);
    return locale.toString(n);
}

} // namespace

// What a job of this window hands back: the rows read, the entry to keep current, and the
// failures of the change that ran before the reading and of the reading. Both are held
// here rather than thrown, so that a failed change's box is shown even when the reading
// after it fails too.
struct TfmViewPhone::Answer {
    ResultSet rows;
    qint64 keepId = -1;
    std::optional<DbError> changeError;
    std::optional<DbError> readError;
};

TfmViewPhone::TfmViewPhone(DbWorker& db, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint)
    , m_db(db) {
    setObjectName(u"fmViewPhone"_s);
    setWindowTitle(u"내연락처"_s);
    setFont(QFont(u"맑은 고딕"_s, 9));
    resize(kClientWidth, kClientHeight);

    auto* strip = new QWidget(this);
    strip->setObjectName(u"pnTop"_s);
    strip->setFixedHeight(kStripHeight);
    auto* title = new QLabel(u"내역"_s, strip);
    title->setObjectName(u"lbTitle"_s);
    formkit::makeBold(title);
    bnAdd = formkit::stripButton(strip, u"번호추가"_s, u"bnAdd"_s, kButtonSize, true);
    bnEdit = formkit::stripButton(strip, u"내역수정"_s, u"bnEdit"_s, kButtonSize, true);
    bnDelete = formkit::stripButton(strip, u"번호삭제"_s, u"bnDelete"_s, kButtonSize, true);
    pnSaveToExcel =
        formkit::stripButton(strip, u"엑셀출력"_s, u"pnSaveToExcel"_s, kButtonSize, true);
    bnEdit->setEnabled(false);
    bnDelete->setEnabled(false);
    pnSaveToExcel->setEnabled(false);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(10, 0, 5, 0);
    stripRow->setSpacing(1);
    stripRow->addWidget(title);
    stripRow->addStretch(1);
    for (QPushButton* b : {bnAdd, bnEdit, bnDelete, pnSaveToExcel})
        stripRow->addWidget(b);

    auto* grid = new PhoneGrid(phoneLooks(), this);
    G2 = grid;
    G2->setObjectName(u"G2"_s);
    G2->setAccessibleName(windowTitle());
    G2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_model = new PhoneListModel(G2->looks(), this);
    G2->setModel(m_model);

    lbCounter1 = new QLabel(this);
    lbCounter1->setObjectName(u"lbCounter1"_s);
    lbCounter1->setAccessibleName(u"건수"_s);
    lbCounter1->setTextFormat(Qt::PlainText);
    lbCounter1->setAlignment(Qt::AlignCenter);
    lbCounter1->setFixedHeight(kCounterHeight);
    showValue(lbCounter1, u"-"_s);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(strip);
    column->addWidget(G2, 1);
    column->addWidget(lbCounter1);

    connect(bnAdd, &QPushButton::clicked, this, guarded(this, &TfmViewPhone::bnAddClick));
    connect(bnEdit, &QPushButton::clicked, this, guarded(this, &TfmViewPhone::bnEditClick));
    connect(bnDelete, &QPushButton::clicked, this, guarded(this, &TfmViewPhone::bnDeleteClick));
    connect(pnSaveToExcel, &QPushButton::clicked, this,
            guarded(this, &TfmViewPhone::pnSaveToExcelClick));
    connect(G2, &WorkListGrid::cellSelected, this, guarded([this](int row) { G2SelectCell(row); }));
    connect(G2, &WorkListGrid::headerClicked, this,
            guarded([this](int column) { G2HeaderClick(column); }));
    connect(G2, &WorkListGrid::cellDoubleClicked, this,
            guarded([this](int row) { G2CellDblClick(row); }));
    connect(G2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfmViewPhone::S2DataChange);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TfmViewPhone::S2DataChange);
    grid->keyUp = [this](int key, Qt::KeyboardModifiers modifiers) {
        G2KeyUp(key, modifiers);
    };
}

TfmViewPhone::~TfmViewPhone() = default;

void TfmViewPhone::setEntryDialog(TfmViewPhone_Add* dialog) {
    m_entry = dialog;
}

TfmViewPhone_Add& TfmViewPhone::entryDialog() {
    if (m_entry)
        return *m_entry;
    if (!m_ownEntry)
        m_ownEntry = new TfmViewPhone_Add(this);
    return *m_ownEntry;
}

void TfmViewPhone::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfmViewPhone::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormClose();
}

void TfmViewPhone::FormShow() {
    formkit::centreOver(this, nullptr);
    Key_Sort = phonebook::sortKeys().first();
    Id_Sort.clear();
    Query();
}

void TfmViewPhone::FormClose() {
    // The next opening reads the table again; nothing of this one is kept, not even the
    // rows still on their way.
    ++m_asked;
    m_queuedRead.reset();
    m_read = false;
    m_model->clear();
}

int TfmViewPhone::currentRow() const {
    const QModelIndex current = G2->selectionModel()->currentIndex();
    return current.isValid() && current.row() < m_model->rowCount() ? current.row() : -1;
}

QString TfmViewPhone::field(int row, const QString& name) const {
    return m_model->value(row, name);
}

qint64 TfmViewPhone::idOf(int row) const {
    if (row < 0 || row >= m_model->rowCount())
        return -1;
    return m_model->rows().integer(row, u"Id"_s, -1);
}

QStringList TfmViewPhone::groups() const {
    // The groups in use are those of the entries, all of which the list holds.
    QStringList list;
    const ResultSet& rows = m_model->rows();
    const int column = rows.columnIndex(u"grName"_s);
    if (column < 0)
        return list;
    for (int i = 0; i < rows.rowCount(); ++i)
        list << rows.text(i, column);
    list.removeDuplicates();
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    return list;
}

void TfmViewPhone::Query(qint64 keepId) {
    if (m_running > 0) {
        // Read once the statement running now has answered; what it brings is out of date.
        ++m_asked;
        m_queuedRead = keepId;
        return;
    }
    submit(std::nullopt, false, keepId);
}

void TfmViewPhone::submit(const std::optional<Statement>& change, bool inserted, qint64 keepId) {
    const quint64 request = ++m_asked;
    ++m_running;
    // This job reads the list itself, in the order asked for last.
    m_queuedRead.reset();
    if (change)
        m_changing = true;
    const Statement list = phonebook::listStatement(Key_Sort, Id_Sort);
    m_db.run<Answer>(
        this,
        [change, inserted, keepId, list](Database& db) {
            Answer a;
            a.keepId = keepId;
            if (change) {
                try {
                    db.exec(*change);
                    if (inserted)
                        a.keepId = qint64(db.lastInsertId());
                } catch (const DbError& e) {
                    // The list is read all the same: the change may have gone in.
                    a.changeError = e;
                }
            }
            try {
                a.rows = db.query(list);
            } catch (const DbError& e) {
                a.readError = e;
            }
            return a;
        },
        [this, request, changed = change.has_value()](const DbOutcome<Answer>& o) {
            answered(request, changed, o);
        });
    S2DataChange();
}

void TfmViewPhone::answered(quint64 request, bool changed, const DbOutcome<Answer>& o) {
    --m_running;
    if (changed)
        m_changing = false;
    // The window is whole again before a box opens: the box runs the event loop.
    S2DataChange();
    // A fault of the job itself, not of a statement, brings neither rows nor an error: the
    // log has it, and the list stays as it was.
    const std::optional<DbError> failed = o.ok() ? o.value->readError : o.error;
    if (o.ok() && o.value->changeError)
        dialogs::message(boxParent(), o.value->changeError->report());
    if (request != m_asked) {
        if (failed)
            qCWarning(lcWindows) << "an out-of-date phone book reading failed, error"
                                 << failed->code();
    } else if (failed) {
        dialogs::message(boxParent(), failed->report());
    } else if (o.ok()) {
        fill(o.value->rows, o.value->keepId);
    }
    if (m_running == 0 && m_queuedRead) {
        const qint64 keep = *std::exchange(m_queuedRead, std::nullopt);
        submit(std::nullopt, false, keep);
    }
}

QWidget* TfmViewPhone::boxParent() {
    return isVisible() || !parentWidget() ? this : parentWidget();
}

void TfmViewPhone::fill(ResultSet rows, qint64 keepId) {
    int keep = 0;
    if (keepId >= 0) {
        const int column = rows.columnIndex(u"Id"_s);
        for (int i = 0; column >= 0 && i < rows.rowCount(); ++i) {
            if (rows.integer(i, column, -1) == keepId) {
                keep = i;
                break;
            }
        }
    }
    m_read = true;
    m_model->setRows(std::move(rows));
    if (keep < m_model->rowCount()) {
        const QModelIndex index = m_model->index(keep, 0);
        G2->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
        G2->scrollTo(index);
    }
    S2DataChange();
}

void TfmViewPhone::showCounter(int position) {
    if (!m_read) {
        showValue(lbCounter1, u"-"_s);
        return;
    }
    showValue(lbCounter1,
              u"%1/%2"_s.arg(thousands(position), thousands(qint64(m_model->rowCount()))));
}

void TfmViewPhone::S2DataChange() {
    const int row = currentRow();
    showCounter(row + 1);
    bnAdd->setEnabled(!m_changing);
    bnEdit->setEnabled(row >= 0 && !m_changing);
    bnDelete->setEnabled(row >= 0 && !m_changing);
    pnSaveToExcel->setEnabled(m_model->rowCount() > 0);
}

void TfmViewPhone::G2SelectCell(int row) {
    if (row >= 0 && row < m_model->rowCount())
        showCounter(row + 1);
}

void TfmViewPhone::G2HeaderClick(int column) {
    phonebook::headerClick(column, Key_Sort, Id_Sort);
    Query();
}

void TfmViewPhone::G2KeyUp(int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_A || !modifiers.testFlag(Qt::ControlModifier))
        return;
    G2->clearSelection();
    G2->selectAll();
}

void TfmViewPhone::G2CellDblClick(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The desk decides whether its customer panel takes the entry; this window stays open.
    Q_EMIT entryChosen(field(row, u"number"_s), field(row, u"name"_s), field(row, u"grName"_s),
                       field(row, u"address"_s), field(row, u"note"_s));
}

void TfmViewPhone::bnAddClick() {
    if (m_changing)
        return;
    TfmViewPhone_Add& d = entryDialog();
    d.setWindowTitle(u"번호추가"_s);
    d.setGroups(groups());
    d.setNumber(u"010"_s);
    d.setName(QString());
    d.setGroupName(QString());
    d.setAddress(QString());
    d.setNote(QString());
    d.setOpener(this);
    const bool ok = d.exec() == QDialog::Accepted;
    // The desk opens the same dialog over itself.
    d.setOpener(nullptr);
    if (!ok)
        return;
    submit(insertPhoneStatement(d.number(), d.groupName(), d.name(), d.address(), d.note()), true,
           -1);
}

void TfmViewPhone::bnEditClick() {
    const int row = currentRow();
    if (row < 0 || m_changing)
        return;
    const qint64 id = idOf(row);
    TfmViewPhone_Add& d = entryDialog();
    d.setWindowTitle(u"내역수정"_s);
    d.setGroups(groups());
    d.setNumber(field(row, u"number"_s));
    d.setName(field(row, u"name"_s));
    d.setGroupName(field(row, u"grName"_s));
    d.setAddress(field(row, u"address"_s));
    d.setNote(field(row, u"note"_s));
    d.setOpener(this);
    const bool ok = d.exec() == QDialog::Accepted;
    d.setOpener(nullptr);
    if (!ok)
        return;
    const Statement s = phonebook::editStatement(
        id, d.Changed, {d.number(), d.name(), d.groupName(), d.address(), d.note()});
    if (s.text.isEmpty())
        Query(id);
    else
        submit(s, false, id);
}

void TfmViewPhone::bnDeleteClick() {
    const int row = currentRow();
    if (row < 0 || m_changing)
        return;
    // Taken before the question: rows read meanwhile may arrive while it is up.
    const qint64 id = idOf(row);
    const QString number = field(row, u"number"_s);
    // The agent goes on from the entry that took the deleted one's place.
    const qint64 next = idOf(row + 1 < m_model->rowCount() ? row + 1 : row - 1);
    if (!dialogs::confirm(this, u"정말로 전화번호[%1]를 삭제하시겠습니까?"_s.arg(number)))
        return;
    submit(phonebook::deleteStatement(id), false, next);
}

void TfmViewPhone::pnSaveToExcelClick() {
    if (m_model->rowCount() == 0)
        return;
    if (!dialogs::confirm(this, u"전체 자료를 엑셀 저장하시겠습니까?"_s))
        return;
    // The export takes the grid's own columns, so headers and widths stay as designed.
    QList<ExportColumn> columns;
    for (const ColumnLooks& c : G2->looks().columns) {
        if (!c.hidden)
            columns.append({c.caption, c.field, c.width});
    }
    PrintGrid(this, windowTitle(), columns, m_model->rows());
}
