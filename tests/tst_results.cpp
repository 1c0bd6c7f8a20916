#include "app/session.h"
#include "data/database.h"
#include "data/dbworker.h"
#include "data/results.h"
#include "data/worklists.h"
#include "testdb.h"
#include "work/resultrecorder.h"
#include "work/workingrecord.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kNumber = u"01011112222"_s;
const QString kAgent = u"U001"_s;

QDateTime tomorrowAtTwo() {
    return QDateTime(QDate::currentDate().addDays(1), QTime(14, 0));
}

QString dayTime(const QDateTime& when) {
    return when.toString(u"yyyy-MM-dd|HH:mm:ss"_s);
}

// Answers the press's questions as the row says, and writes down each question with what
// it was opened with.
class ScriptedQuestions final : public ResultQuestions {
public:
    bool registrationAnswer = true;
    // What the agent leaves in the dialog; nothing: it is closed as it opened.
    std::optional<ReservationAnswer> reservation;
    std::optional<QString> prospectMemo;
    // Runs once, while the next question is up (the desk's dialogs run an event loop).
    std::function<void()> whileAsked;
    QStringList asked;

    bool confirmRegistration(const QString& number) override {
        asked << u"confirm %1"_s.arg(number);
        up();
        return registrationAnswer;
    }
    void askReservation(ReservationAnswer& answer) override {
        asked << u"reservation %1 [%2]"_s.arg(dayTime(answer.when), answer.memo);
        up();
        if (reservation)
            answer = *reservation;
    }
    void askProspect(QString& memo) override {
        asked << u"prospect [%1]"_s.arg(memo);
        up();
        if (prospectMemo)
            memo = *prospectMemo;
    }

private:
    void up() {
        if (whileAsked)
            std::exchange(whileAsked, nullptr)();
    }
};

// The agent's work as the desk holds it, without the desk: the working record, the one
// company connection on its thread, the recorder between them.
struct Bench {
    explicit Bench(const ConnectParams& company)
        : worker(company) {
        QObject::connect(&recorder, &ResultRecorder::finished,
                         [this](const PressResult& r, const ResultPress&) { heard << r; });
    }
    WorkingRecord record;
    DbWorker worker;
    ScriptedQuestions questions;
    ResultRecorder recorder{record, worker, questions};
    QList<PressResult> heard;

    // Presses and waits for the outcome; none when the press was refused or never ended.
    std::optional<PressResult> press(const ResultPress& p) {
        const qsizetype before = heard.size();
        if (!recorder.press(p))
            return std::nullopt;
        if (!QTest::qWaitFor([&] { return heard.size() > before && !recorder.busy(); }, 60000))
            return std::nullopt;
        return heard.last();
    }
};

ResultPress pressOf(const QString& note, int code = 3) {
    ResultPress p;
    p.code = code;
    p.number = kNumber;
    p.numberAsShown = kNumber;
    p.infor = {u"고객"_s, u"서울"_s, QString(), u"구분"_s};
    p.note = note;
    return p;
}

QString outcomeName(PressOutcome o) {
    switch (o) {
    case PressOutcome::Stored:
        return u"Stored"_s;
    case PressOutcome::Declined:
        return u"Declined"_s;
    case PressOutcome::AlreadyRegistered:
        return u"AlreadyRegistered"_s;
    case PressOutcome::HistoryOnly:
        return u"HistoryOnly"_s;
    case PressOutcome::RecordGone:
        return u"RecordGone"_s;
    case PressOutcome::Failed:
        return u"Failed"_s;
    case PressOutcome::Unknown:
        return u"Unknown"_s;
    case PressOutcome::Undetermined:
        return u"Undetermined"_s;
    }
    return u"?"_s;
}

QList<int> lists(const QList<WorkList>& l) {
    QList<int> out;
    for (const WorkList w : l)
        out << int(w);
    return out;
}

QString listsText(const QList<int>& l) {
    QStringList out;
    for (const int i : l)
        out << QString::number(i);
    return u"{"_s + out.join(u',') + u"}"_s;
}

// A call target row as read back: ucode|number|result|note|callcnt|exnote|rdate|rtime.
QString targetRow(const QString& result, const QString& note, int callcnt,
                  const QString& exnote = u"NULL"_s, const QString& when = u"NULL|NULL"_s,
                  const QString& ucode = kAgent) {
    return QStringList{ucode, kNumber, result, note, QString::number(callcnt), exnote, when}.join(
        u'|');
}

} // namespace

// How one press is laid out: where the working record is from and how it stands, what
// the agent answers.
struct Given {
    int list = 0; // -1: no working record
    int recId = 0;
    QString dataNumber = kNumber;               // call-data row 57's number
    std::optional<QString> storedNote = u"a"_s; // the target's note before
    QString note = u"b"_s;                      // the call's note as typed
    bool gone = false;                          // the record deleted before the press
    QString registeredBy{};                     // no record: who has the number already
    bool confirm = true;
    std::optional<ReservationAnswer> reservation{};
    std::optional<QString> prospectMemo{};
    QString callbackOwner = u"U002"_s;
    QString refuse{}; // "table.column" renamed while the press is stored
};

// What the press came to, read back from the database and the outcome.
struct Expected {
    PressOutcome outcome = PressOutcome::Stored;
    bool reports = true;
    QList<int> reRead{};
    QStringList asked{};
    QStringList targets{};                // every userData row, by Id
    QString callData = u"NULL|옛 메모"_s; // row 57: result|note
    QString callback{};                   // the callback row's ucode
    bool registered = false;
    QString error{};         // the statement the press failed on
    QString callDataError{}; // the call-data statement that failed, the press standing
};

Q_DECLARE_METATYPE(Given)
Q_DECLARE_METATYPE(Expected)

// The result press without a window, against the real company database: what each kind
// of working record stores, what the agent is asked, and what reaches the server.
class TestResults : public QObject {
    Q_OBJECT
    TestDb m_db;

    int addTarget(const std::optional<QString>& note, const SqlValue& result = {}, int recId = 0,
                  const QString& ucode = kAgent) {
        m_db.exec(u"INSERT INTO userData (date, recId, ucode, number, infor1, note, result) "
                  "VALUES (CURDATE(), ?, ?, ?, '고객', ?, ?)"_s,
                  {recId, ucode, kNumber, note ? SqlValue(*note) : SqlValue(), result});
        return int(m_db.admin().lastInsertId());
    }
    QStringList targets() {
        const ResultSet r =
            m_db.query(u"SELECT ucode, number, result, note, callcnt, exnote, rdate, rtime "
                       "FROM orbdata.userData ORDER BY Id"_s);
        QStringList out;
        for (int row = 0; row < r.rowCount(); ++row) {
            QStringList cells;
            for (int c = 0; c < r.columnCount(); ++c)
                cells << (r.isNull(row, c) ? u"NULL"_s : r.text(row, c));
            out << cells.join(u'|');
        }
        return out;
    }
    QString cells(const QString& sql, std::vector<SqlValue> params = {}) {
        const ResultSet r = m_db.query(sql, std::move(params));
        if (r.rowCount() == 0)
            return {};
        QStringList cells;
        for (int c = 0; c < r.columnCount(); ++c)
            cells << (r.isNull(0, c) ? u"NULL"_s : r.text(0, c));
        return cells.join(u'|');
    }
    // The rows a double click meets in a list, with the columns the record is taken by:
    // of lists 0, 2 and 3 every call target of the agent, whatever the list's filter.
    ResultSet rowsOf(int list, const QString& order = u"Id"_s) {
        switch (list) {
        case wlCalled:
            return m_db.query(u"SELECT Id, number FROM orbdata.called ORDER BY "_s + order);
        case wlCallback:
            return m_db.query(u"SELECT Id, number FROM orbdata.callback ORDER BY "_s + order);
        default:
            return m_db.query(
                u"SELECT Id, recId, number FROM orbdata.userData WHERE ucode = ? ORDER BY "_s +
                    order,
                {kAgent});
        }
    }
    void take(Bench& b, int list, int row) {
        const ResultSet rows = rowsOf(list);
        QVERIFY2(b.record.toggle(WorkList(list), row, rows) == WorkingRecord::Toggle::Taken,
                 qPrintable(u"row %1 of list %2 (%3 rows) is taken"_s.arg(row).arg(list).arg(
                     rows.rowCount())));
    }

    // A column renamed for as long as it lives: a statement the database refuses.
    class Refusal {
    public:
        Refusal(TestDb& db, const QString& tableColumn)
            : m_db(db)
            , m_table(tableColumn.section(u'.', 0, 0))
            , m_column(tableColumn.section(u'.', 1)) {
            if (!m_column.isEmpty())
                rename(m_column, m_column + u'9');
        }
        ~Refusal() { restore(); }
        void restore() {
            if (!m_column.isEmpty())
                rename(m_column + u'9', m_column);
            m_column.clear();
        }

    private:
        void rename(const QString& from, const QString& to) {
            m_db.exec(u"ALTER TABLE orbdata.%1 RENAME COLUMN %2 TO %3"_s.arg(m_table, from, to));
        }
        TestDb& m_db;
        QString m_table;
        QString m_column;
    };

    // An open transaction of the administrator holding a target's row: the worker's update
    // of it waits on the server until released.
    class RowHold {
    public:
        RowHold(TestDb& db, int id)
            : m_db(db) {
            m_db.exec(u"START TRANSACTION"_s);
            m_db.query(u"SELECT Id FROM orbdata.userData WHERE Id = ? FOR UPDATE"_s, {id});
        }
        ~RowHold() { release(); }
        void release() {
            if (std::exchange(m_held, false))
                m_db.exec(u"COMMIT"_s);
        }
        // The worker's update of the row is on the server, waiting for it.
        bool updateWaits() {
            // The press locks its row first (the count it checks a lost commit against),
            // then updates it: either waits on the held row.
            return m_db.query(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                              "ID <> CONNECTION_ID() AND (INFO LIKE 'UPDATE userdata %' OR "
                              "INFO LIKE '%FOR UPDATE%')"_s)
                       .integer(0, 0) > 0;
        }

    private:
        TestDb& m_db;
        bool m_held = true;
    };

private Q_SLOTS:
    void initTestCase() {
        qRegisterMetaType<Given>();
        qRegisterMetaType<Expected>();
    }
    void init() {
        m_db.reset();
        m_db.exec(
            u"INSERT INTO user (ucode, name) VALUES ('U001', '김상담'), ('U002', '이상담')"_s);
        session().MyUCode = kAgent;
    }

    void press_data() {
        QTest::addColumn<Given>("given");
        QTest::addColumn<Expected>("expected");
        const QString opened = u"reservation %1 []"_s.arg(dayTime(tomorrowAtTwo()));
        const QDateTime chosen(QDate::currentDate().addDays(2), QTime(9, 30));
        const QString before0 = targetRow(u"NULL"_s, u"a"_s, 0);
        const QString targetStatement = targetResultStatement(0, 0, {}).text;

        // List 0: the call target, and the call-data record it came from.
        QTest::newRow("list 0") << Given{}
                                << Expected{.reRead = {0},
                                            .targets = {targetRow(u"3"_s, u"a/b"_s, 1)}};
        QTest::newRow("list 0, recId 57: its call data too")
            << Given{.recId = 57}
            << Expected{.reRead = {0},
                        .targets = {targetRow(u"3"_s, u"a/b"_s, 1)},
                        .callData = u"3|b"_s};
        QTest::newRow("list 0, recId 57 holding another number")
            << Given{.recId = 57, .dataNumber = u"01099999999"_s}
            << Expected{.reRead = {0}, .targets = {targetRow(u"3"_s, u"a/b"_s, 1)}};
        QTest::newRow("list 0, recId 57, its call data refused")
            << Given{.recId = 57, .refuse = u"callData.note"_s}
            << Expected{.reRead = {0},
                        .targets = {targetRow(u"3"_s, u"a/b"_s, 1)},
                        .callDataError = callDataResultStatement(0, {}, 0, {}).text};
        QTest::newRow("list 0, note cleaned")
            << Given{.recId = 57, .storedNote = u""_s, .note = u"it's 100%"_s}
            << Expected{.reRead = {0},
                        .targets = {targetRow(u"3"_s, u"/it s 100\u001f"_s, 1)},
                        .callData = u"3|it s 100\u001f"_s};
        // Rows written by the server may hold NULL: the agent's note must not vanish.
        QTest::newRow("list 0, NULL stored note")
            << Given{.storedNote = std::nullopt}
            << Expected{.reRead = {0}, .targets = {targetRow(u"3"_s, u"/b"_s, 1)}};
        QTest::newRow("list 0, two lines")
            << Given{.storedNote = u"x"_s, .note = u"첫줄\n둘째줄"_s}
            << Expected{.reRead = {0}, .targets = {targetRow(u"3"_s, u"x/첫줄\r\n둘째줄"_s, 1)}};
        QTest::newRow("list 0, gone")
            << Given{.recId = 57, .gone = true}
            << Expected{.outcome = PressOutcome::RecordGone, .reports = false, .reRead = {0}};
        QTest::newRow("list 0, refused") << Given{.recId = 57, .refuse = u"userData.lastcall"_s}
                                         << Expected{.outcome = PressOutcome::Failed,
                                                     .reports = false,
                                                     .targets = {before0},
                                                     .error = targetStatement};

        // List 1: the server's record of the call is all there is.
        QTest::newRow("list 1") << Given{.list = 1}
                                << Expected{.outcome = PressOutcome::HistoryOnly,
                                            .targets = {before0}};

        // List 2: a prospect, asked for its reservation.
        QTest::newRow("list 2, as chosen")
            << Given{.list = 2, .reservation = ReservationAnswer{chosen, u"오후 '확정'"_s}}
            << Expected{
                   .reRead = {3},
                   .asked = {opened},
                   .targets = {targetRow(u"3"_s, u"a/b"_s, 1, u"오후  확정 "_s, dayTime(chosen))}};
        QTest::newRow("list 2, closed as opened")
            << Given{.list = 2}
            << Expected{
                   .reRead = {3},
                   .asked = {opened},
                   .targets = {targetRow(u"3"_s, u"a/b"_s, 1, u""_s, dayTime(tomorrowAtTwo()))}};
        QTest::newRow("list 2, gone") << Given{.list = 2, .gone = true}
                                      << Expected{.outcome = PressOutcome::RecordGone,
                                                  .reports = false,
                                                  .reRead = {3},
                                                  .asked = {opened}};
        QTest::newRow("list 2, refused")
            << Given{.list = 2, .refuse = u"userData.exnote"_s}
            << Expected{.outcome = PressOutcome::Failed,
                        .reports = false,
                        .asked = {opened},
                        .targets = {targetRow(u"1"_s, u"a"_s, 0)},
                        .error = reservationResultStatement(0, 0, {}, {}, {}, {}).text};

        // List 3: a reservation, asked for its prospect's memo.
        QTest::newRow("list 3") << Given{.list = 3, .prospectMemo = u"구매 의향 100%"_s}
                                << Expected{.reRead = {2},
                                            .asked = {u"prospect []"_s},
                                            .targets = {targetRow(u"3"_s, u"a/b"_s, 1,
                                                                  u"구매 의향 100\u001f"_s)}};
        QTest::newRow("list 3, gone") << Given{.list = 3, .gone = true}
                                      << Expected{.outcome = PressOutcome::RecordGone,
                                                  .reports = false,
                                                  .reRead = {2},
                                                  .asked = {u"prospect []"_s}};
        QTest::newRow("list 3, refused")
            << Given{.list = 3, .refuse = u"userData.exnote"_s}
            << Expected{.outcome = PressOutcome::Failed,
                        .reports = false,
                        .asked = {u"prospect []"_s},
                        .targets = {targetRow(u"2"_s, u"a"_s, 0)},
                        .error = prospectResultStatement(0, 0, {}, {}).text};

        // List 6: the agent takes the callback over.
        QTest::newRow("list 6, another agent's")
            << Given{.list = 6} << Expected{.reRead = {6}, .callback = kAgent};
        // Changes no row, and is no loss.
        QTest::newRow("list 6, the agent's own") << Given{.list = 6, .callbackOwner = kAgent}
                                                 << Expected{.reRead = {6}, .callback = kAgent};
        QTest::newRow("list 6, gone")
            << Given{.list = 6, .gone = true}
            << Expected{.outcome = PressOutcome::RecordGone, .reports = false, .reRead = {6}};
        QTest::newRow("list 6, refused")
            << Given{.list = 6, .refuse = u"callback.ucode"_s}
            << Expected{.outcome = PressOutcome::Failed,
                        .reports = false,
                        .callback = u"U002"_s,
                        .error = callbackTakeOverStatement(0, {}).text};

        // No working record: the number is registered first, if the agent wants it.
        const QString confirm = u"confirm "_s + kNumber;
        QTest::newRow("none, declined")
            << Given{.list = -1, .confirm = false}
            << Expected{.outcome = PressOutcome::Declined, .asked = {confirm}};
        QTest::newRow("none, already the agent's")
            << Given{.list = -1, .registeredBy = kAgent}
            << Expected{.outcome = PressOutcome::AlreadyRegistered,
                        .asked = {confirm},
                        .targets = {before0}};
        QTest::newRow("none, registered") << Given{.list = -1}
                                          << Expected{.reRead = {0},
                                                      .asked = {confirm},
                                                      .targets = {targetRow(u"3"_s, u"/b"_s, 1)},
                                                      .registered = true};
        // Another agent's row of the number is not the agent's call target.
        QTest::newRow("none, another agent's number")
            << Given{.list = -1, .registeredBy = u"U002"_s}
            << Expected{.reRead = {0},
                        .asked = {confirm},
                        .targets = {targetRow(u"NULL"_s, u"a"_s, 0, u"NULL"_s, u"NULL|NULL"_s,
                                              u"U002"_s),
                                    targetRow(u"3"_s, u"/b"_s, 1)},
                        .registered = true};
        // One press, one transaction: a result refused takes its registration back with it,
        // so the next press asks again instead of finding a half-stored customer.
        QTest::newRow("none, registered, the result refused")
            << Given{.list = -1, .refuse = u"userData.lastcall"_s}
            << Expected{.outcome = PressOutcome::Failed,
                        .reports = false,
                        .reRead = {0},
                        .asked = {confirm},
                        .targets = {},
                        .registered = false,
                        .error = targetStatement};
        QTest::newRow("none, registration refused")
            << Given{.list = -1, .refuse = u"userData.infor4"_s}
            << Expected{.outcome = PressOutcome::Failed,
                        .reports = false,
                        .reRead = {0},
                        .asked = {confirm},
                        .error = registerTargetStatement({}, {}, {}).text};
    }
    void press() {
        QFETCH(Given, given);
        QFETCH(Expected, expected);
        m_db.exec(u"INSERT INTO callData (Id, number, result, note) VALUES (57, ?, NULL, "
                  "'옛 메모')"_s,
                  {given.dataNumber});
        int id = -1;
        if (given.list == wlCallback) {
            m_db.exec(u"INSERT INTO callback (date, time, number, req, ucode) VALUES "
                      "(CURDATE(), '10:00:00', ?, 2, ?)"_s,
                      {kNumber, given.callbackOwner});
            id = int(m_db.admin().lastInsertId());
        } else if (given.list >= 0) {
            const int result = given.list == wlPromising ? 1 : given.list == wlReserved ? 2 : 0;
            id = addTarget(given.storedNote, result ? SqlValue(qint64(result)) : SqlValue(),
                           given.recId);
        } else if (!given.registeredBy.isEmpty()) {
            addTarget(given.storedNote, {}, 0, given.registeredBy);
        }
        if (given.list == wlCalled)
            m_db.exec(u"INSERT INTO called (date, time, ucode, number) VALUES (CURDATE(), "
                      "'10:00:00', ?, ?)"_s,
                      {kAgent, kNumber});

        Bench b(m_db.companyParams());
        if (given.list >= 0)
            take(b, given.list, 0);
        if (given.gone)
            m_db.exec(u"DELETE FROM orbdata.%1 WHERE Id = ?"_s.arg(
                          given.list == wlCallback ? u"callback"_s : u"userData"_s),
                      {id});
        b.questions.registrationAnswer = given.confirm;
        b.questions.reservation = given.reservation;
        b.questions.prospectMemo = given.prospectMemo;

        Refusal refusal(m_db, given.refuse);
        const std::optional<PressResult> r = b.press(pressOf(given.note));
        refusal.restore();
        QVERIFY2(r, "the press is taken and ends");

        QVERIFY2(r->outcome == expected.outcome, qPrintable(outcomeName(r->outcome)));
        QVERIFY2(r->reportsToServer() == expected.reports,
                 qPrintable(u"reports: %1"_s.arg(r->reportsToServer())));
        QVERIFY2(lists(r->reRead) == expected.reRead, qPrintable(listsText(lists(r->reRead))));
        QVERIFY2(b.questions.asked == expected.asked, qPrintable(b.questions.asked.join(u" | "_s)));
        const QStringList after = targets();
        QVERIFY2(after == expected.targets, qPrintable(after.join(u" / "_s)));
        const QString callData = cells(u"SELECT result, note FROM orbdata.callData"_s);
        QVERIFY2(callData == expected.callData, qPrintable(callData));
        const QString callback = cells(u"SELECT ucode FROM orbdata.callback"_s);
        QVERIFY2(callback == expected.callback, qPrintable(callback));

        QVERIFY2((r->registeredId >= 0) == expected.registered,
                 qPrintable(u"registered Id %1"_s.arg(r->registeredId)));
        if (expected.registered) {
            const ResultSet mine = m_db.query(
                u"SELECT Id, recId, infor1, infor2, infor3, infor4 FROM orbdata.userData "
                "WHERE ucode = ?"_s,
                {kAgent});
            QVERIFY2(mine.rowCount() == 1 && mine.integer(0, 0) == r->registeredId,
                     "the registered Id is the agent's new row");
            const QString infor = QStringList{mine.text(0, 1), mine.text(0, 2), mine.text(0, 3),
                                              mine.text(0, 4), mine.text(0, 5)}
                                      .join(u'|');
            QVERIFY2(infor == u"0|고객|서울||구분"_s, qPrintable(infor));
        }
        const QString error = r->error ? r->error->statement() : QString();
        QVERIFY2(error == expected.error, qPrintable(error));
        if (r->error)
            QVERIFY2(r->error->code() == 1054, qPrintable(r->error->cause())); // unknown column
        const QString callDataError = r->callDataError ? r->callDataError->statement() : QString();
        QVERIFY2(callDataError == expected.callDataError, qPrintable(callDataError));
        // The recorder stores; what the record becomes is the desk's.
        QCOMPARE(b.record.list(), given.list);
    }

    // What the reservation and prospect dialogs open with at the next press. A press the
    // database refused is asked again as it was answered; what was entered for one customer
    // stays with that customer and is never offered for (or stored on) the next one.
    void nextOpening_data() {
        QTest::addColumn<int>("list");          // 2 or 3: where the first press is made
        QTest::addColumn<bool>("refused");      // the first press was not stored
        QTest::addColumn<QString>("between");   // nothing, another row, another list, rows moved
        QTest::addColumn<QString>("opened");    // the second question as it opened
        QTest::addColumn<QString>("secondRow"); // the row of the second press, read back
        const QDateTime chosen(QDate::currentDate().addDays(3), QTime(10, 30));
        const QString memo = u"첫 고객 메모"_s;
        const QString tomorrow = dayTime(tomorrowAtTwo());
        const QString again = u"reservation %1 [%2]"_s;
        // After a refusal the same record shows the date chosen the first time.
        QTest::newRow("list 2, refused, same record")
            << 2 << true << u"nothing"_s << again.arg(dayTime(chosen), memo)
            << targetRow(u"3"_s, u"a/b"_s, 1, memo, dayTime(chosen));
        QTest::newRow("list 2, stored, same record")
            << 2 << false << u"nothing"_s << again.arg(tomorrow, memo)
            << targetRow(u"3"_s, u"a/b/b"_s, 2, memo, tomorrow);
        QTest::newRow("list 2, stored, rows moved")
            << 2 << false << u"rows moved"_s << again.arg(tomorrow, memo)
            << targetRow(u"3"_s, u"a/b/b"_s, 2, memo, tomorrow);
        // The next customer: neither the date nor the memo of the one before.
        QTest::newRow("list 2, refused, another row")
            << 2 << true << u"another row"_s << again.arg(tomorrow, QString())
            << targetRow(u"3"_s, u"a/b"_s, 1, u""_s, tomorrow);
        QTest::newRow("list 2, stored, another row")
            << 2 << false << u"another row"_s << again.arg(tomorrow, QString())
            << targetRow(u"3"_s, u"a/b"_s, 1, u""_s, tomorrow);
        QTest::newRow("list 3, refused, same record")
            << 3 << true << u"nothing"_s << u"prospect [%1]"_s.arg(memo)
            << targetRow(u"3"_s, u"a/b"_s, 1, memo);
        QTest::newRow("list 3, stored, same record")
            << 3 << false << u"nothing"_s << u"prospect [%1]"_s.arg(memo)
            << targetRow(u"3"_s, u"a/b/b"_s, 2, memo);
        QTest::newRow("list 3, stored, another row")
            << 3 << false << u"another row"_s << u"prospect []"_s
            << targetRow(u"3"_s, u"a/b"_s, 1, u""_s);
        QTest::newRow("list 2, stored, then a reservation")
            << 2 << false << u"another list"_s << u"prospect []"_s
            << targetRow(u"3"_s, u"a/b"_s, 1, u""_s);
        QTest::newRow("list 3, refused, then a prospect")
            << 3 << true << u"another list"_s << again.arg(tomorrow, QString())
            << targetRow(u"3"_s, u"a/b"_s, 1, u""_s, tomorrow);
    }
    void nextOpening() {
        QFETCH(int, list);
        QFETCH(bool, refused);
        QFETCH(QString, between);
        QFETCH(QString, opened);
        QFETCH(QString, secondRow);
        const int other = list == wlPromising ? wlReserved : wlPromising;
        const int first = addTarget(u"a"_s, list == wlPromising ? 1 : 2);
        const int second =
            addTarget(u"a"_s, (between == u"another list") == (list == wlPromising) ? 2 : 1);
        Bench b(m_db.companyParams());
        take(b, list, 0);
        b.questions.reservation = ReservationAnswer{
            QDateTime(QDate::currentDate().addDays(3), QTime(10, 30)), u"첫 고객 메모"_s};
        b.questions.prospectMemo = u"첫 고객 메모"_s;
        {
            Refusal refusal(m_db, refused ? u"userData.exnote"_s : QString());
            const std::optional<PressResult> r = b.press(pressOf(u"b"_s));
            QVERIFY2(r && r->outcome == (refused ? PressOutcome::Failed : PressOutcome::Stored),
                     r ? qPrintable(outcomeName(r->outcome)) : "no outcome");
        }
        const QString firstAfter =
            cells(u"SELECT exnote FROM orbdata.userData WHERE Id = ?"_s, {first});

        if (between == u"another row")
            take(b, list, 1);
        else if (between == u"another list")
            take(b, other, 1);
        else if (between == u"rows moved") {
            // Read again in another order: the record is on row 1 now.
            const quint64 generation = b.record.generation();
            b.record.follow(WorkList(list), rowsOf(list, u"Id DESC"_s));
            QVERIFY2(b.record.current().GridRow == 1 && b.record.generation() == generation,
                     "the same record on another row");
        }
        // Closed as it opens, this time.
        b.questions.asked.clear();
        b.questions.reservation.reset();
        b.questions.prospectMemo.reset();
        const std::optional<PressResult> r = b.press(pressOf(u"b"_s));
        QVERIFY2(r && r->outcome == PressOutcome::Stored,
                 r ? qPrintable(outcomeName(r->outcome)) : "no outcome");
        QVERIFY2(b.questions.asked == QStringList{opened},
                 qPrintable(b.questions.asked.join(u" | "_s)));
        const int pressed = between == u"nothing" || between == u"rows moved" ? first : second;
        const QStringList after = targets();
        const QString row = after.value(pressed == first ? 0 : 1);
        QVERIFY2(row == secondRow, qPrintable(row));
        // The first customer keeps what the first press left.
        if (pressed == second) {
            const QString firstNow =
                cells(u"SELECT exnote FROM orbdata.userData WHERE Id = ?"_s, {first});
            QVERIFY2(firstNow == firstAfter, qPrintable(firstNow));
        }
    }

    // One press at a time: a press or a registration while a press is being stored, or
    // while its question is up, is refused without a question, and stores nothing.
    void oneAtATime_data() {
        QTest::addColumn<QString>("second"); // press, register
        QTest::addColumn<bool>("fromQuestion");
        QTest::newRow("press while stored") << u"press"_s << false;
        QTest::newRow("registration while stored") << u"register"_s << false;
        // The desk's dialogs run an event loop: whatever arrives there must wait too.
        QTest::newRow("press while asked") << u"press"_s << true;
        QTest::newRow("registration while asked") << u"register"_s << true;
    }
    void oneAtATime() {
        QFETCH(QString, second);
        QFETCH(bool, fromQuestion);
        const int id = addTarget(u"a"_s, 1); // a prospect: the press asks
        Bench b(m_db.companyParams());
        take(b, wlPromising, 0);
        std::optional<bool> secondTaken;
        const auto trySecond = [&] {
            secondTaken = second == u"press" ? b.recorder.press(pressOf(u"둘째"_s, 4))
                                             : b.recorder.registerNumber(u"01055556666"_s, {});
        };
        QSignalSpy registrations(&b.recorder, &ResultRecorder::registrationFinished);
        std::unique_ptr<RowHold> hold;
        if (fromQuestion) {
            b.questions.whileAsked = trySecond;
            QVERIFY2(b.recorder.press(pressOf(u"첫째"_s)), "the first press is taken");
        } else {
            hold = std::make_unique<RowHold>(m_db, id);
            QVERIFY2(b.recorder.press(pressOf(u"첫째"_s)), "the first press is taken");
            QVERIFY2(QTest::qWaitFor([&] { return hold->updateWaits(); }, 60000),
                     "the first press waits on the server for the row");
            QVERIFY2(b.recorder.busy(), "busy while it waits");
            trySecond();
            hold->release();
        }
        QVERIFY2(QTest::qWaitFor([&] { return !b.recorder.busy() && !b.heard.isEmpty(); }, 60000),
                 "the first press ends");
        QVERIFY2(secondTaken.has_value(), "the second was tried");
        QVERIFY2(!*secondTaken, "the second is refused");
        QVERIFY2(b.questions.asked.size() == 1, qPrintable(b.questions.asked.join(u" | "_s)));
        QCOMPARE(b.heard.size(), 1);
        QVERIFY2(b.heard.first().outcome == PressOutcome::Stored,
                 qPrintable(outcomeName(b.heard.first().outcome)));
        QCOMPARE(registrations.size(), 0);
        const QStringList after = targets();
        QVERIFY2(after == QStringList{targetRow(u"3"_s, u"a/첫째"_s, 1, u""_s,
                                                dayTime(tomorrowAtTwo()))},
                 qPrintable(after.join(u" / "_s)));
        // Refused, not lost for good: the next press is taken.
        const std::optional<PressResult> r = b.press(pressOf(u"셋째"_s));
        QVERIFY2(r && r->outcome == PressOutcome::Stored, "a press after the first is taken");
    }

    // "내역등록": the number as it is, once per agent.
    void registerNumber_data() {
        QTest::addColumn<QString>("registeredBy"); // who has the number already
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("rows"); // the agent's rows after
        QTest::newRow("new") << QString() << QString() << true << QString() << 1;
        QTest::newRow("the agent's already") << kAgent << QString() << false << QString() << 1;
        QTest::newRow("another agent's") << u"U002"_s << QString() << true << QString() << 1;
        QTest::newRow("refused") << QString() << u"userData.infor1"_s << false
                                 << registerTargetStatement({}, {}, {}).text << 0;
    }
    void registerNumber() {
        QFETCH(QString, registeredBy);
        QFETCH(QString, refuse);
        QFETCH(bool, registered);
        QFETCH(QString, error);
        QFETCH(int, rows);
        if (!registeredBy.isEmpty())
            addTarget(u"a"_s, {}, 0, registeredBy);
        Bench b(m_db.companyParams());
        QSignalSpy done(&b.recorder, &ResultRecorder::registrationFinished);
        Refusal refusal(m_db, refuse);
        QVERIFY2(b.recorder.registerNumber(kNumber, {QString(70, u'가'), u"주소"_s}),
                 "the registration is taken");
        QVERIFY2(QTest::qWaitFor([&] { return done.size() == 1 && !b.recorder.busy(); }, 60000),
                 "the registration ends");
        refusal.restore();
        QCOMPARE(done.first().at(0).toBool(), registered);
        const auto heardError = done.first().at(1).value<std::optional<DbError>>();
        const QString statement = heardError ? heardError->statement() : QString();
        QVERIFY2(statement == error, qPrintable(statement));
        const ResultSet mine = m_db.query(
            u"SELECT number, infor1, infor2, recId, note FROM orbdata.userData WHERE ucode = ?"_s,
            {kAgent});
        QCOMPARE(mine.rowCount(), rows);
        if (registered) {
            QCOMPARE(mine.text(0, 0), kNumber);
            QCOMPARE(mine.text(0, 1), QString(64, u'가'));
            QCOMPARE(mine.text(0, 2), u"주소"_s);
            QCOMPARE(mine.integer(0, 3), 0);
        }
        QVERIFY2(b.heard.isEmpty(), "a registration is no result press");
    }
};

QTEST_GUILESS_MAIN(TestResults)
#include "tst_results.moc"
