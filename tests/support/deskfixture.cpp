/*
 * Gives each test a fresh state and drives the grid with simulated mouse events. initTestCase runs
 * first, because it records the folder that cleanup returns to. init then replaces what the last
 * test left: tables, session and temporary folder.
 */
#include "deskfixture.h"

#include "app/config.h"
#include "app/session.h"

#include <QAccessible>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Defined here, where QTemporaryDir is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
DeskFixture::DeskFixture() = default;
DeskFixture::~DeskFixture() = default;

void DeskFixture::initTestCase() {
    setConfig(ClientConfig::load(TestDb::configPath()));
    m_oldCwd = QDir::currentPath();
}

bool DeskFixture::init(const QString& subfolder) {
    db.reset();
    session() = Session{};
    session().MyHost = db.host();
    // Replacing m_root deletes the previous test's folder and its files; cleanup has to have left
    // that folder first.
    m_root = std::make_unique<QTemporaryDir>();
    m_base = subfolder.isEmpty() ? m_root->path() : QDir(m_root->path()).filePath(subfolder);
    return m_root->isValid() && QDir().mkpath(m_base) && QDir::setCurrent(m_base);
}

void DeskFixture::cleanup() {
    QDir::setCurrent(m_oldCwd);
}

QString DeskFixture::root() const {
    return m_root ? m_root->path() : QString();
}

void DeskFixture::addResults() {
    const QStringList items = {u"가망"_s,     u"예약"_s,
                               u"통화완료"_s, u"재통화"_s,
                               u"거절"_s,     u"기타"_s,
                               u"결번"_s,     u"부재"_s};
    for (int i = 1; i <= 8; ++i)
        db.exec(u"INSERT INTO result (Id, item) VALUES (?, ?)"_s,
                {i, items.at(i - 1)});
}

void DeskFixture::clickRow(WorkListGrid* g, int row) {
    // visualRect answers in viewport coordinates, so the click goes to the viewport.
    const QRect r = g->visualRect(g->model()->index(row, 2));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
}

void DeskFixture::doubleClickRow(WorkListGrid* g, int row) {
    const QRect r = g->visualRect(g->model()->index(row, 2));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, r.center());
}

QString DeskFixture::spokenName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}
