#include "data/results.h"
#include "data/worklists.h"
#include "testdb.h"
#include "work/resultrecorder.h"

#include <QtTest>

#include <latch>
#include <map>
#include <thread>

using namespace Qt::StringLiterals;

// Many desks storing results on the same call targets at once, each through its own
// connection and the client's own write path: a row is written by a second desk of the
// agent, an administrator's tool or the server too, and no result may lose another's note.
class TestConcurrency : public QObject {
    Q_OBJECT
    TestDb m_db;

    // A bigger run than the default is asked for by the environment.
    static int setting(const char* name, int fallback) {
        bool ok = false;
        const int v = qEnvironmentVariableIntValue(name, &ok);
        return ok && v > 0 ? v : fallback;
    }

    // The note of one press: who pressed it and which press it was. Hangul in it, so that
    // the note's bytes in the code page and its characters differ.
    static QString token(int desk, int press) { return u"통화%1-%2"_s.arg(desk).arg(press); }

private Q_SLOTS:
    void init() { m_db.reset(); }

    void concurrentResultsKeepEveryNote() {
        const int desks = setting("ORB_CONCURRENCY_DESKS", 50);
        const int presses = setting("ORB_CONCURRENCY_PRESSES", 100);
        const int rowCount = setting("ORB_CONCURRENCY_ROWS", 5);
        // A NULL note as the server writes it, an empty one, one with history.
        std::vector<int> rows;
        for (int i = 0; i < rowCount; ++i) {
            const SqlValue note =
                i % 3 == 0 ? SqlValue() : SqlValue(i % 3 == 1 ? u""_s : u"옛 메모"_s);
            m_db.exec(
                u"INSERT INTO userData (date, ucode, number, note) VALUES (CURDATE(), 'U001', ?, ?)"_s,
                {u"0101111%1"_s.arg(i, 4, 10, QChar(u'0')), note});
            rows.push_back(int(m_db.admin().lastInsertId()));
        }
        const auto rowOf = [&](int desk, int press) {
            return rows[std::size_t((desk + press) % rowCount)];
        };

        // What went wrong on a desk, told on the test's thread afterwards.
        std::vector<QStringList> failures(std::size_t(desks), QStringList{});
        std::latch start(desks);
        std::vector<std::thread> threads;
        const ConnectParams params = m_db.companyParams();
        for (int desk = 0; desk < desks; ++desk) {
            threads.emplace_back([&, desk] {
                Database db;
                db.setParams(params);
                StoreJob job;
                job.list = wlUserData;
                job.ucode = u"U001"_s;
                job.press.code = 3;
                start.arrive_and_wait(); // every desk presses at once
                for (int press = 0; press < presses; ++press) {
                    job.page = TPage{0, rowOf(desk, press), 0};
                    job.press.note = token(desk, press);
                    const PressResult r = storeResult(db, job);
                    if (r.outcome != PressOutcome::Stored)
                        failures[std::size_t(desk)]
                            << u"press %1: outcome %2 %3"_s.arg(press)
                                   .arg(int(r.outcome))
                                   .arg(r.error ? r.error->report() : QString());
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        for (const QStringList& f : failures)
            QVERIFY2(f.isEmpty(), qPrintable(f.join(u"; "_s)));

        // Where each token is, by row, and in which order a desk's tokens lie on a row.
        std::map<QString, int> found; // token -> times seen
        int misplaced = 0;
        int outOfOrder = 0;
        int countsOff = 0;
        QStringList countReport;
        for (int i = 0; i < rowCount; ++i) {
            const int id = rows[std::size_t(i)];
            const ResultSet r = m_db.query(
                u"SELECT note, callcnt, OCTET_LENGTH(note) FROM userData WHERE Id = ?"_s, {id});
            QCOMPARE(r.rowCount(), 1);
            QVERIFY2(r.integer(0, 2) < kNoteColumnBytes,
                     "a note reached its column's size: fewer presses per row, or more rows");
            // What the row held before the presses stays at its front.
            if (i % 3 == 2)
                QVERIFY2(r.text(0, 0).startsWith(u"옛 메모/"_s), qPrintable(r.text(0, 0).left(40)));
            std::map<int, int> lastPress; // desk -> its latest press seen on this row
            for (const QString& part : r.text(0, 0).split(u'/', Qt::SkipEmptyParts)) {
                if (!part.startsWith(u"통화"_s))
                    continue; // the row's own history
                ++found[part];
                const QStringList numbers = part.mid(2).split(u'-');
                const int desk = numbers.value(0).toInt();
                const int press = numbers.value(1).toInt();
                if (rowOf(desk, press) != id)
                    ++misplaced;
                if (lastPress.contains(desk) && lastPress[desk] >= press)
                    ++outOfOrder;
                lastPress[desk] = press;
            }
            int expected = 0;
            for (int desk = 0; desk < desks; ++desk)
                for (int press = 0; press < presses; ++press)
                    expected += rowOf(desk, press) == id ? 1 : 0;
            if (r.integer(0, 1) != expected) {
                ++countsOff;
                countReport << u"row %1: callcnt %2, presses %3"_s.arg(id)
                                   .arg(r.integer(0, 1))
                                   .arg(expected);
            }
        }
        int lost = 0;
        int doubled = 0;
        for (int desk = 0; desk < desks; ++desk) {
            for (int press = 0; press < presses; ++press) {
                const auto it = found.find(token(desk, press));
                if (it == found.end())
                    ++lost;
                else if (it->second > 1)
                    ++doubled;
            }
        }
        const QString summary =
            u"%1 desks x %2 presses on %3 rows: %4 notes lost, %5 doubled, %6 "
            "on another row, %7 out of their desk's order; %8"_s.arg(desks)
                .arg(presses)
                .arg(rowCount)
                .arg(lost)
                .arg(doubled)
                .arg(misplaced)
                .arg(outOfOrder)
                .arg(countsOff ? countReport.join(u", "_s) : u"callcnt exact"_s);
        qInfo("%s", qPrintable(summary));
        QVERIFY2(lost == 0 && doubled == 0 && misplaced == 0 && outOfOrder == 0 && countsOff == 0,
                 qPrintable(summary));
    }

    // The same number registered by a result press on several desks of the agent at once:
    // one row, holding one desk's result; every other desk is told it is registered.
    void oneRegistrationOfANumber() {
        const int desks = setting("ORB_CONCURRENCY_DESKS", 50);
        const int rounds = 10; // a number each, so that the race is run more than once
        std::vector<std::vector<PressResult>> results{std::size_t(desks)};
        std::latch start(desks);
        std::vector<std::thread> threads;
        const ConnectParams params = m_db.companyParams();
        for (int desk = 0; desk < desks; ++desk) {
            threads.emplace_back([&, desk] {
                Database db;
                db.setParams(params);
                StoreJob job;
                job.list = -1;
                job.ucode = u"U001"_s;
                job.press.code = 8;
                start.arrive_and_wait();
                for (int round = 0; round < rounds; ++round) {
                    job.press.number = u"0102000%1"_s.arg(round, 4, 10, QChar(u'0'));
                    job.press.note = token(desk, round);
                    results[std::size_t(desk)].push_back(storeResult(db, job));
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        QStringList rowCounts;
        int extraRows = 0;
        for (int round = 0; round < rounds; ++round) {
            const int n = int(m_db.query(u"SELECT COUNT(*) FROM userData WHERE number = ?"_s,
                                         {u"0102000%1"_s.arg(round, 4, 10, QChar(u'0'))})
                                  .integer(0, 0));
            rowCounts << QString::number(n);
            extraRows += std::max(0, n - 1);
        }
        const QString summary = u"%1 desks registering %2 numbers at once: %3 rows too many (rows "
                                "per number %4)"_s.arg(desks)
                                    .arg(rounds)
                                    .arg(extraRows)
                                    .arg(rowCounts.join(u' '));
        qInfo("%s", qPrintable(summary));
        QVERIFY2(rowCounts == QStringList(rounds, u"1"_s), qPrintable(summary));
        for (int round = 0; round < rounds; ++round) {
            const QString number = u"0102000%1"_s.arg(round, 4, 10, QChar(u'0'));
            const ResultSet r = m_db.query(
                u"SELECT Id, note, callcnt FROM userData WHERE number = ? AND ucode = 'U001'"_s,
                {number});
            int registered = 0;
            QStringList others;
            for (int desk = 0; desk < desks; ++desk) {
                const PressResult& p = results[std::size_t(desk)][std::size_t(round)];
                if (p.outcome == PressOutcome::Stored) {
                    ++registered;
                    QCOMPARE(p.registeredId, int(r.integer(0, 0)));
                    QCOMPARE(r.text(0, 1), u"/"_s + token(desk, round));
                } else if (p.outcome != PressOutcome::AlreadyRegistered) {
                    others << u"desk %1: outcome %2 %3"_s.arg(desk)
                                  .arg(int(p.outcome))
                                  .arg(p.error ? p.error->report() : QString());
                }
            }
            QVERIFY2(others.isEmpty(), qPrintable(others.join(u"; "_s)));
            QCOMPARE(registered, 1);
            QCOMPARE(r.integer(0, 2), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestConcurrency)
#include "tst_concurrency.moc"
