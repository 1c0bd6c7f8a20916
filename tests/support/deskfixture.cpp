#include "deskfixture.h"

#include "app/config.h"
#include "app/session.h"

#include <QAccessible>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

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
    const QStringList items = {QStringLiteral("가망"),     QStringLiteral("예약"),
                               QStringLiteral("통화완료"), QStringLiteral("재통화"),
                               QStringLiteral("거절"),     QStringLiteral("기타"),
                               QStringLiteral("결번"),     QStringLiteral("부재")};
    for (int i = 1; i <= 8; ++i)
        db.exec(QStringLiteral("INSERT INTO result (Id, item) VALUES (?, ?)"),
                {i, items.at(i - 1)});
}

void DeskFixture::clickRow(WorkListGrid* g, int row) {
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
