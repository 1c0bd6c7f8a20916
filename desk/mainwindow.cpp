#include "desk/mainwindow.h"

#include "app/config.h"
#include "app/dialogs.h"
#include "app/session.h"
#include "data/companydb.h"

#include <QCloseEvent>
#include <QDir>

TfmMain::TfmMain(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("fmMain"));
    FormCreate();
}

TfmMain::~TfmMain() = default;

void TfmMain::FormCreate() {
    session().CurDir = QDir::currentPath();
    setWindowTitle(QStringLiteral("Orbelin-"));
    setFont(QFont(QStringLiteral("맑은 고딕"), 9));
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfmMain::FormShow() {
    StartMySQL();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    FormClose();
    QMainWindow::closeEvent(event);
}

void TfmMain::FormClose() {}

void TfmMain::StartMySQL() {
    try {
        S1_CallbackEnabled =
            companydb::open(C1, companydb::connectParams(session().MyHost, config()));
    } catch (const DbError&) {
        dialogs::message(this, QStringLiteral("MySQL 서버에 연결할 수 없습니다."));
    }
}

void TfmMain::QueryAll() {}
