#include "data/phonebookstatements.h"
#include "testdb.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Statement builders of the record actions and the phone book that no other test runs
// against the real server.
class TestStatements : public QObject {
    Q_OBJECT
    TestDb m_db;

private Q_SLOTS:
    void init() { m_db.reset(); }

    void groupNamesStatement_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("each once, in order")
            << QStringList{u"친구"_s, u"가족"_s, u"친구"_s, u"회사"_s}
            << QStringList{u"가족"_s, u"친구"_s, u"회사"_s};
        QTest::newRow("the empty group is not offered")
            << QStringList{u""_s, u"가족"_s, u""_s} << QStringList{u"가족"_s};
        QTest::newRow("a quote is a name like any other")
            << QStringList{u"O'Neil"_s} << QStringList{u"O'Neil"_s};
    }
    void groupNamesStatement() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, offered);
        for (const QString& g : stored)
            m_db.exec(u"INSERT INTO phone (number, name, grName) VALUES ('010', 'x', ?)"_s, {g});
        // A row without a group at all (NULL) is never offered either.
        m_db.exec(u"INSERT INTO phone (number, name, grName) VALUES ('011', 'y', NULL)"_s);
        const ResultSet r = m_db.admin().query(phonebook::groupNamesStatement());
        QStringList got;
        for (int i = 0; i < r.rowCount(); ++i)
            got << r.text(i, 0);
        QVERIFY2(got == offered, qPrintable(got.join(u'|')));
    }
};

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
