#include "data/database.h"
#include "data/worklists.h"
#include "testdb.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Two agents' targets made by the server: NULLs in every column the list shows, Korean text,
// results of every kind and none (one without a name), open and finished rows.
void loadTargets(TestDb& db) {
    db.exec(u"INSERT INTO result (Id, item) VALUES (1,'부재'),(2,'가망'),(3,'예약'),"
            "(4,'통화완료'),(5,'재통화')"_s);
    db.exec(u"INSERT INTO userData (date, ucode, number, infor1, infor2, infor3, infor4, lastcall, "
            "callcnt, result, note, exnote, rdate, done) SELECT "
            "IF(seq % 11 = 0, NULL, '2026-02-01' + INTERVAL (seq % 9) DAY), "
            "ELT(1 + seq % 3, 'A001', 'A001', 'B002'), "
            "IF(seq % 13 = 0, NULL, CONCAT('010', LPAD(seq % 97, 8, '0'))), "
            "IF(seq % 7 = 0, NULL, ELT(1 + seq % 4, '홍길동', '김똠펲', '이영희', '')), "
            "ELT(1 + seq % 3, '서울', '부산', NULL), '회사원', IF(seq % 2 = 0, NULL, '메모'), "
            "IF(seq % 5 = 0, NULL, '2026-03-01 09:00:00' + INTERVAL (seq % 17) HOUR), "
            "seq % 4, IF(seq % 9 = 0, NULL, 1 + seq % 6), "
            "IF(seq % 8 = 0, NULL, CONCAT('/메모 ', seq % 6)), NULL, "
            "IF(seq % 4 = 0, CURDATE(), NULL), seq % 2 FROM seq_1_to_400"_s);
}

// Where two rows differ, in words; empty when every column's name, text and NULL agree.
QString difference(const ResultSet& a, int rowA, const ResultSet& b, int rowB) {
    if (a.columns() != b.columns())
        return u"columns %1 against %2"_s.arg(a.columns().join(u','), b.columns().join(u','));
    for (int c = 0; c < a.columnCount(); ++c) {
        if (a.isNull(rowA, c) != b.isNull(rowB, c) || a.text(rowA, c) != b.text(rowB, c))
            return u"%1: '%2'%3 against '%4'%5"_s.arg(
                a.columns().at(c), a.text(rowA, c), a.isNull(rowA, c) ? u" (NULL)"_s : u""_s,
                b.text(rowB, c), b.isNull(rowB, c) ? u" (NULL)"_s : u""_s);
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(WorkListFilters)

// The one-row reading of list 0 is what a desk may read after a press in place of the whole
// list: it must give that row exactly as the list gives it, and nothing the list leaves out.
class TestWorkListRow : public QObject {
    Q_OBJECT
    TestDb m_admin;
    Database m_db;

    // Every Id of the table against the whole list under f: the row in the list comes back
    // identical, any other Id gives no row.
    void compareEveryRow(const WorkListFilters& f) {
        const ResultSet list = m_db.query(workListStatement(wlUserData, f));
        QHash<qint64, int> rowOf;
        for (int r = 0; r < list.rowCount(); ++r)
            rowOf.insert(list.integer(r, u"Id"_s, -1), r);
        const ResultSet all = m_admin.query(u"SELECT Id FROM userData"_s);
        QVERIFY2(all.rowCount() > 0, "the fixture holds no targets");
        for (int i = 0; i < all.rowCount(); ++i) {
            const int id = int(all.integer(i, 0));
            const ResultSet one = m_db.query(targetRowStatement(f, id));
            const auto inList = rowOf.constFind(id);
            if (inList == rowOf.constEnd()) {
                QVERIFY2(one.rowCount() == 0,
                         qPrintable(u"Id %1 is not in the list but was read alone"_s.arg(id)));
                continue;
            }
            QVERIFY2(
                one.rowCount() == 1,
                qPrintable(u"Id %1 of the list gave %2 rows alone"_s.arg(id).arg(one.rowCount())));
            const QString diff = difference(one, 0, list, *inList);
            QVERIFY2(diff.isEmpty(), qPrintable(u"Id %1: %2"_s.arg(id).arg(diff)));
        }
    }

private Q_SLOTS:
    void initTestCase() { m_db.connect(m_admin.companyParams()); }
    void init() {
        m_admin.reset();
        loadTargets(m_admin);
    }

    void sameRowAsTheList_data() {
        QTest::addColumn<WorkListFilters>("filters");
        const auto make = [](const QString& ucode, bool openOnly, int result) {
            WorkListFilters f;
            f.ucode = ucode;
            f.userDataOpenOnly = openOnly;
            f.userDataResult = result;
            return f;
        };
        QTest::newRow("open, every result") << make(u"A001"_s, true, 0);
        QTest::newRow("open, no item chosen") << make(u"A001"_s, true, -1);
        QTest::newRow("all records") << make(u"A001"_s, false, 0);
        QTest::newRow("one result") << make(u"A001"_s, false, 3);
        QTest::newRow("the other agent, open") << make(u"B002"_s, true, 0);
        QTest::newRow("an agent with no targets") << make(u"C003"_s, false, 0);
        WorkListFilters sorted = make(u"A001"_s, true, 0);
        sorted.userDataSort = {u"callcnt"_s, u"desc"_s};
        QTest::newRow("sorted by a changing column") << sorted;
    }
    void sameRowAsTheList() {
        QFETCH(WorkListFilters, filters);
        compareEveryRow(filters);
    }

    // After a press changed rows (count, note, result, last call, one finished, one result
    // given a new name), the row read alone is the row of a fresh whole list.
    void sameRowAfterAPress() {
        WorkListFilters f;
        f.ucode = u"A001"_s;
        f.userDataOpenOnly = true;
        f.userDataResult = 0;
        m_admin.exec(u"UPDATE userData SET callcnt = callcnt + 1, note = CONCAT(note, '/통화 똠'), "
                     "result = 2, lastcall = NOW() WHERE ucode = 'A001' AND Id % 5 = 1"_s);
        m_admin.exec(u"UPDATE userData SET done = 1 WHERE ucode = 'A001' AND Id % 7 = 2"_s);
        m_admin.exec(u"UPDATE result SET item = '관심' WHERE Id = 2"_s);
        compareEveryRow(f);
    }

    // One statement whose only changing part is a bound value: the Id is not in its text.
    void theIdIsBound() {
        WorkListFilters f;
        f.ucode = u"A001"_s;
        const Statement a = targetRowStatement(f, 123457);
        const Statement b = targetRowStatement(f, 42);
        QCOMPARE(a.text, b.text);
        QVERIFY2(!a.text.contains(u"123457"_s), qPrintable(a.text));
        QVERIFY2(a.params.size() == b.params.size() && a.params.back() == SqlValue(123457),
                 "the Id is not the last bound value");
    }
};

QTEST_GUILESS_MAIN(TestWorkListRow)
#include "tst_worklistrow.moc"
