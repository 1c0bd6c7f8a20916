// The work lists' own buttons: done and confirm, delete, edit, copy to the phone book,
// play a recording. Each acts on the list's current row, which need not be the working
// record; the statements run on the database worker and the list is read again after.
#include "app/dialogs.h"
#include "app/helpers.h"
#include "data/dbworker.h"
#include "data/editstatement.h"
#include "data/results.h"
#include "desk/edituserdata.h"
#include "desk/worklistmodel.h"
#include "desk/worklisttabs.h"

#include <QPointer>

using namespace Qt::StringLiterals;

void WorkListTabs::afterAction(WorkList list, const DbOutcome<quint64>& outcome) {
    if (!outcome.ok()) {
        // Nothing is read again: what the list shows is what the agent acted on.
        tellFailure(*outcome.error);
        return;
    }
    ReRead(list);
}

void WorkListTabs::bnDoneClick(WorkList list) {
    const int row = currentRow(list);
    if (row < 0 || !m_worker)
        return;
    static const std::array<DoneTable, kWorkListCount> tables = {
        DoneTable::UserData, DoneTable::UserData, DoneTable::UserData, DoneTable::UserData,
        DoneTable::Ring,     DoneTable::Sms,      DoneTable::Callback};
    const int id = int(model(list)->rows().integer(row, u"Id"_s, -1));
    const Statement s = doneStatement(tables[size_t(list)], id);
    m_worker->run<quint64>(
        this, [s](Database& db) { return db.exec(s); },
        [this, list](const DbOutcome<quint64>& o) { afterAction(list, o); });
}

void WorkListTabs::bnDelete_UserDataClick() {
    const int row = currentRow(wlUserData);
    if (row < 0 || !m_worker)
        return;
    const WorkListModel* m = model(wlUserData);
    const QString number = m->value(row, u"number"_s);
    // Taken before the question: while it is asked the list may be read again and its
    // rows move, and the answer is about this customer, not the row now in that place.
    const int id = int(m->rows().integer(row, u"Id"_s, -1));
    if (!dialogs::confirm(window(),
                          u"정말로 [%1]번호를 삭제하시겠습니까?"_s.arg(number)))
        return;
    const Statement s = deleteTargetStatement(id);
    m_worker->run<quint64>(
        this, [s](Database& db) { return db.exec(s); },
        [this](const DbOutcome<quint64>& o) { afterAction(wlUserData, o); });
}

void WorkListTabs::bnEdit_UserDataClick() {
    if (!m_fmEditUserData || !m_worker)
        return;
    const int row = currentRow(wlUserData);
    const WorkListModel* m = model(wlUserData);
    auto field = [&](const QString& name) {
        return row < 0 ? QString() : m->value(row, name);
    };
    // The row's Id before the dialog: the list may be read again while it is open.
    const int id = row < 0 ? -1 : int(m->rows().integer(row, u"Id"_s, -1));
    const QString note = field(u"note"_s);
    editUserData(id, field(u"number"_s),
                 {field(u"infor1"_s), field(u"infor2"_s), field(u"infor3"_s), field(u"infor4"_s)},
                 note, note, std::nullopt);
}

void WorkListTabs::editUserData(int id, const QString& number, const QStringList& infor,
                                const QString& note, const QString& noteAsRead,
                                const std::optional<std::array<int, 5>>& marks) {
    TfmEditUserData& d = *m_fmEditUserData;
    d.fill(AddToHiphone(number), infor, note);
    if (marks)
        d.keepMarks(*marks);
    if (d.exec() != QDialog::Accepted)
        return;
    const std::array<int, 5> changed = d.Changed;
    const QStringList entered = d.infors();
    const QString enteredNote = d.note();
    if (editUserDataStatement(id, changed, entered, enteredNote, noteAsRead).text.isEmpty()) {
        ReRead(wlUserData);
        return;
    }
    // A failure is told; the list is read again either way, as it was after the dialog.
    m_worker->run<EditOutcome>(
        this,
        [id, changed, entered, enteredNote, noteAsRead](Database& db) {
            return applyEdit(db, id, changed, entered, enteredNote, noteAsRead);
        },
        [this, id, number, changed, entered, enteredNote](const DbOutcome<EditOutcome>& o) {
            ReRead(wlUserData);
            if (!o.ok()) {
                tellFailure(*o.error);
                return;
            }
            constexpr qsizetype kShown = 300;
            const auto shown = [](QString text) {
                return text.size() > kShown ? u"…"_s + text.right(kShown) : text;
            };
            if (o.value->kind == EditOutcome::Kind::RowGone) {
                // Nowhere to store it: the agent is told, with what they entered, so that
                // nothing typed is lost without a word.
                dialogs::warningLater(
                    window(),
                    u"이 고객 자료는 그 사이에 다른 곳에서 삭제되어 입력하신 내용을 저장하지 "
                    "못했습니다.\n\n입력하신 메모:\n%1"_s.arg(
                        enteredNote.isEmpty() ? u"(없음)"_s : shown(enteredNote)));
                return;
            }
            if (o.value->kind != EditOutcome::Kind::NoteChanged)
                return;
            // Nothing was written: the agent sees the note as it is now, and gets back what
            // they entered, to store again or to leave.
            const QString stored = shown(o.value->storedNote);
            const QString text =
                u"이 고객의 메모를 그 사이에 다른 곳(다른 자리나 결과 저장)에서 바꾸어, "
                "입력하신 내용을 저장하지 않았습니다.\n\n지금 저장된 메모:\n%1\n\n"
                "입력하신 내용은 그대로 다시 열어 드립니다. 확인하고 다시 저장해 주십시오."_s.arg(
                    stored.isEmpty() ? u"(없음)"_s : stored);
            const QPointer<WorkListTabs> self(this);
            const QString storedNote = o.value->storedNote;
            dialogs::warningLater(
                window(), text, [self, id, number, changed, entered, enteredNote, storedNote] {
                    if (self && self->m_fmEditUserData)
                        self->editUserData(id, number, entered, enteredNote, storedNote, changed);
                });
        });
}

void WorkListTabs::bnAddPhone_CallBackClick() {
    const int row = currentRow(wlCallback);
    if (row < 0)
        return;
    const WorkListModel* m = model(wlCallback);
    Q_EMIT addPhoneRequested(m->value(row, u"number"_s),
                             m->value(row, u"callnote"_s));
}

void WorkListTabs::bnPlayRecFile_CalledClick() {
    const int row = currentRow(wlCalled);
    if (row < 0)
        return;
    const WorkListModel* m = model(wlCalled);
    Q_EMIT playRecordingRequested(m->value(row, u"date"_s),
                                  m->value(row, u"recfile"_s));
}
