#include "data/database.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// A row of a result put in place or taken out, across the blocks results are held in: the
// other rows read as before, and a copy that shared the rows keeps them.
class TestResultRows : public QObject {
    Q_OBJECT

    // Rows "a", "b", ... of two columns, in blocks of the sizes given.
    static ResultSet inBlocks(const QList<int>& sizes) {
        ResultSet all;
        char16_t name = u'a';
        for (const int size : sizes) {
            QList<QList<std::optional<QString>>> rows;
            for (int i = 0; i < size; ++i, ++name)
                rows.append(QList<std::optional<QString>>{QString(QChar(name)), std::nullopt});
            all.append(ResultSet::fromRows({u"name"_s, u"other"_s}, rows));
        }
        return all;
    }
    static QString names(const ResultSet& r) {
        QString out;
        for (int i = 0; i < r.rowCount(); ++i)
            out += r.isNull(i, 0) ? u"-"_s : r.text(i, 0);
        return out;
    }

private Q_SLOTS:
    void replaceOrDrop_data() {
        QTest::addColumn<QList<int>>("blocks");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("after");
        QTest::newRow("first of one block") << QList<int>{3} << 0 << false << u"Xbc"_s;
        QTest::newRow("last of one block") << QList<int>{3} << 2 << false << u"abX"_s;
        QTest::newRow("in the second block") << QList<int>{2, 3} << 3 << false << u"abcXe"_s;
        QTest::newRow("dropped in the first block") << QList<int>{2, 3} << 1 << true << u"acde"_s;
        QTest::newRow("dropped last") << QList<int>{2, 3} << 4 << true << u"abcd"_s;
        QTest::newRow("a block of one dropped") << QList<int>{2, 1, 2} << 2 << true << u"abde"_s;
    }
    void replaceOrDrop() {
        QFETCH(QList<int>, blocks);
        QFETCH(int, row);
        QFETCH(bool, drop);
        QFETCH(QString, after);
        ResultSet r = inBlocks(blocks);
        const ResultSet shared = r;
        const QString before = names(r);
        const ResultSet with = ResultSet::fromRows({u"name"_s, u"other"_s}, {{u"X"_s, u"7"_s}});
        r.replaceRow(row, drop ? nullptr : &with);
        QCOMPARE(names(r), after);
        QCOMPARE(r.rowCount(), after.size());
        if (!drop) {
            QVERIFY2(r.integer(row, 1) == 7, "the new row's every cell is in");
            QVERIFY2(r.isNull(row == 0 ? 1 : 0, 1), "the rows beside it kept their cells");
        }
        QVERIFY2(names(shared) == before, "a copy sharing the rows keeps them");
        // Rows added later come after the changed ones.
        r.append(ResultSet::fromRows({u"name"_s, u"other"_s}, {{u"z"_s}}));
        QCOMPARE(names(r), after + u'z');
    }
};

QTEST_MAIN(TestResultRows)
#include "tst_resultrows.moc"
