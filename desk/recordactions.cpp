// The work lists' own buttons: done and confirm, delete, edit, copy to the phone book,
// play a recording. Each acts on the list's current row, which need not be the working
// record.
#include "app/dialogs.h"
#include "app/helpers.h"
#include "data/editstatement.h"
#include "data/reported.h"
#include "data/results.h"
#include "desk/customerpanel.h"
#include "desk/edituserdata.h"
#include "desk/mainwindow.h"
#include "desk/worklistmodel.h"
#include "desk/worklisttabs.h"
#include "files/filelink.h"

void TfmMain::bnMyPhoneBookClick() {
    Q_EMIT phoneBookRequested();
}

void TfmMain::takePhoneBookEntry(const QString& number, const QString& name, const QString& group,
                                 const QString& address, const QString& note) {
    // Only while the panel takes a number: phone logged in, no call going on.
    if (!m_customer->numberEnabled())
        return;
    // The number field's own handling runs on the change.
    m_customer->fill(number, {name, group, address, note});
}

void TfmMain::bnDoneClick(WorkList list) {
    const int row = m_workLists->currentRow(list);
    if (row < 0)
        return;
    static const std::array<DoneTable, kWorkListCount> tables = {
        DoneTable::UserData, DoneTable::UserData, DoneTable::UserData, DoneTable::UserData,
        DoneTable::Ring,     DoneTable::Sms,      DoneTable::Callback};
    const int id = int(m_workLists->model(list)->rows().integer(row, QStringLiteral("Id"), -1));
    // A failure is not caught here: the general report shows it and nothing is re-read.
    m_C1.exec(doneStatement(tables[size_t(list)], id));
    m_workLists->ReRead(list);
}

void TfmMain::bnDelete_UserDataClick() {
    const int row = m_workLists->currentRow(wlUserData);
    if (row < 0)
        return;
    const WorkListModel* m = m_workLists->model(wlUserData);
    const QString number = m->value(row, QStringLiteral("number"));
    // Taken before the question: while it is asked the list may be read again and its
    // rows move, and the answer is about this customer, not the row now in that place.
    const int id = int(m->rows().integer(row, QStringLiteral("Id"), -1));
    if (!dialogs::confirm(this, QStringLiteral("정말로 [%1]번호를 삭제하시겠습니까?").arg(number)))
        return;
    m_C1.exec(deleteTargetStatement(id));
    m_workLists->ReRead(wlUserData);
}

void TfmMain::bnEdit_UserDataClick() {
    if (!m_fmEditUserData)
        return;
    const int row = m_workLists->currentRow(wlUserData);
    const WorkListModel* m = m_workLists->model(wlUserData);
    auto field = [&](const QString& name) {
        return row < 0 ? QString() : m->value(row, name);
    };
    // The row's Id before the dialog: the list may be read again while it is open.
    const int id = row < 0 ? -1 : int(m->rows().integer(row, QStringLiteral("Id"), -1));
    TfmEditUserData& d = *m_fmEditUserData;
    d.fill(AddToHiphone(field(QStringLiteral("number"))),
           {field(QStringLiteral("infor1")), field(QStringLiteral("infor2")),
            field(QStringLiteral("infor3")), field(QStringLiteral("infor4"))},
           field(QStringLiteral("note")));
    if (d.exec() != QDialog::Accepted)
        return;
    const Statement s = editUserDataStatement(
        id, d.Changed, {d.infor(0), d.infor(1), d.infor(2), d.infor(3)}, d.note());
    if (!s.text.isEmpty())
        reported::exec(this, m_C1, s);
    m_workLists->ReRead(wlUserData);
}

void TfmMain::bnAddPhone_CallBackClick() {
    const int row = m_workLists->currentRow(wlCallback);
    if (row < 0)
        return;
    const WorkListModel* m = m_workLists->model(wlCallback);
    Q_EMIT addPhoneRequested(m->value(row, QStringLiteral("number")),
                             m->value(row, QStringLiteral("callnote")));
}

void TfmMain::bnPlayRecFile_CalledClick() {
    const int row = m_workLists->currentRow(wlCalled);
    if (row < 0)
        return;
    const WorkListModel* m = m_workLists->model(wlCalled);
    m_fileLink->playRecording(m->value(row, QStringLiteral("date")),
                              m->value(row, QStringLiteral("recfile")));
}
