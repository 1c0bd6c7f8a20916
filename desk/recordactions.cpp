// The work lists' own buttons: done and confirm, delete, edit, copy to the phone book.
// Each acts on the list's current row, which need not be the working record.
#include "app/dialogs.h"
#include "app/guard.h"
#include "app/helpers.h"
#include "data/editstatement.h"
#include "data/phonebookstatements.h"
#include "data/reported.h"
#include "data/results.h"
#include "desk/edituserdata.h"
#include "desk/mainwindow.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "windows/phonebook.h"
#include "windows/phoneentry.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

int TfmMain::currentRow(int list) const {
    const QModelIndex i = grid(list)->selectionModel()->currentIndex();
    return i.isValid() && i.row() < model(list)->rowCount() ? i.row() : -1;
}

void TfmMain::attachDialogs(TfmAddPromising* promising, TfmAddReserved* reserved,
                            TfmEditUserData* edit, TfmViewPhone_Add* phoneAdd) {
    fmAddPromising = promising;
    fmAddReserved = reserved;
    fmEditUserData = edit;
    fmViewPhone_Add = phoneAdd;
}

void TfmMain::connectRecordActions() {
    const std::array<std::pair<QPushButton*, int>, 6> done = {
        std::pair{bnDone_UserData, int(wlUserData)}, std::pair{bnDone_Promising, int(wlPromising)},
        std::pair{bnDone_Reserve, int(wlReserved)},  std::pair{bnDone_ring, int(wlRing)},
        std::pair{bnDone_SMS, int(wlSMS)},           std::pair{bnDone_CallBack, int(wlCallback)}};
    for (const auto& [button, list] : done)
        connect(button, &QPushButton::clicked, this,
                guarded([this, list = list] { bnDoneClick(list); }));
    connect(bnDelete_UserData, &QPushButton::clicked, this,
            guarded(this, &TfmMain::bnDelete_UserDataClick));
    connect(bnEdit_UserData, &QPushButton::clicked, this,
            guarded(this, &TfmMain::bnEdit_UserDataClick));
    connect(bnAddPhone_CallBack, &QPushButton::clicked, this,
            guarded(this, &TfmMain::bnAddPhone_CallBackClick));
    connect(bnUserInsertData, &QPushButton::clicked, this,
            guarded(this, &TfmMain::bnUserInsertDataClick));
}

void TfmMain::attachPhoneBook(TfmViewPhone* phoneBook) {
    fmViewPhone = phoneBook;
    if (!fmViewPhone)
        return;
    if (fmViewPhone_Add)
        fmViewPhone->setEntryDialog(fmViewPhone_Add);
    connect(bnMyPhoneBook, &QPushButton::clicked, this,
            guarded(this, &TfmMain::bnMyPhoneBookClick));
    connect(fmViewPhone, &TfmViewPhone::entryChosen, this,
            guarded([this](const QString& number, const QString& name, const QString& group,
                           const QString& address, const QString& note) {
                // Only while the panel takes a number: phone logged in, no call going on.
                if (!et1->isEnabled())
                    return;
                et1->setText(number); // the number field's own handling runs on the change
                et2->setText(name);
                et3->setText(group);
                et4->setText(address);
                et5->setText(note);
            }));
}

void TfmMain::bnMyPhoneBookClick() {
    fmViewPhone->exec();
}

void TfmMain::bnDoneClick(int list) {
    const int row = currentRow(list);
    if (row < 0)
        return;
    static const std::array<DoneTable, kWorkListCount> tables = {
        DoneTable::UserData, DoneTable::UserData, DoneTable::UserData, DoneTable::UserData,
        DoneTable::Ring,     DoneTable::Sms,      DoneTable::Callback};
    const int id = int(model(list)->rows().integer(row, QStringLiteral("Id"), -1));
    // A failure is not caught here: the general report shows it and nothing is re-read.
    C1.exec(doneStatement(tables[size_t(list)], id));
    ReRead(list);
}

void TfmMain::bnDelete_UserDataClick() {
    const int row = currentRow(wlUserData);
    if (row < 0)
        return;
    const QString number = model(wlUserData)->value(row, QStringLiteral("number"));
    if (!dialogs::confirm(this, QStringLiteral("정말로 [%1]번호를 삭제하시겠습니까?").arg(number)))
        return;
    C1.exec(deleteTargetStatement(
        int(model(wlUserData)->rows().integer(row, QStringLiteral("Id"), -1))));
    ReRead(wlUserData);
}

void TfmMain::bnEdit_UserDataClick() {
    if (!fmEditUserData)
        return;
    const int row = currentRow(wlUserData);
    WorkListModel* m = model(wlUserData);
    auto field = [&](const QString& name) {
        return row < 0 ? QString() : m->value(row, name);
    };
    fmEditUserData->fill(AddToHiphone(field(QStringLiteral("number"))),
                         {field(QStringLiteral("infor1")), field(QStringLiteral("infor2")),
                          field(QStringLiteral("infor3")), field(QStringLiteral("infor4"))},
                         field(QStringLiteral("note")));
    if (fmEditUserData->exec() != QDialog::Accepted)
        return;
    const int id = row < 0 ? -1 : int(m->rows().integer(row, QStringLiteral("Id"), -1));
    const Statement s = editUserDataStatement(id, fmEditUserData->Changed,
                                              {fmEditUserData->infor(0), fmEditUserData->infor(1),
                                               fmEditUserData->infor(2), fmEditUserData->infor(3)},
                                              fmEditUserData->note());
    if (!s.text.isEmpty())
        reported::exec(this, C1, s);
    ReRead(wlUserData);
}

void TfmMain::bnAddPhone_CallBackClick() {
    if (!fmViewPhone_Add)
        return;
    const int row = currentRow(wlCallback);
    if (row < 0)
        return;
    WorkListModel* m = model(wlCallback);
    TfmViewPhone_Add& d = *fmViewPhone_Add;
    d.setWindowTitle(QStringLiteral("연락처추가"));
    d.setNumber(m->value(row, QStringLiteral("number")));
    d.setName(QString());
    d.setGroupName(QString());
    d.setAddress(QString());
    d.setNote(m->value(row, QStringLiteral("callnote")));
    QStringList groups;
    const ResultSet g = C1.query(phonebook::groupNamesStatement());
    for (int i = 0; i < g.rowCount(); ++i)
        groups << g.text(i, 0);
    d.setGroups(groups);
    if (d.exec() != QDialog::Accepted)
        return;
    reported::exec(
        this, C1, insertPhoneStatement(d.number(), d.groupName(), d.name(), d.address(), d.note()));
}
