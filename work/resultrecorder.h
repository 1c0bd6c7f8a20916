#pragma once

#include "data/database.h"
#include "data/worklists.h"
#include "work/selection.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <optional>

class DbWorker;
class WorkingRecord;

// What a result press took from the panels at the press.
struct ResultPress {
    int code = 0;          // the button, 1 to 8
    QString number;        // digits of the number field, at most 12
    QString numberAsShown; // the number field as it stood
    QStringList infor;     // the four information fields
    QString note;          // the call's note as typed (cleaned where it is stored)
};

// The reservation a result on a prospect asks for.
struct ReservationAnswer {
    QDateTime when;
    QString memo;
};

// The questions a result press may ask the agent. The desk answers them with its boxes
// and dialogs; tests answer them from a script.
class ResultQuestions {
public:
    virtual ~ResultQuestions() = default;
    // "전화번호[%1]를 호출자료에 등록하시겠습니까?": true only for Yes.
    virtual bool confirmRegistration(const QString& number) = 0;
    // The reservation dialog, opened with answer and closed either way; answer holds what
    // the agent left in it.
    virtual void askReservation(ReservationAnswer& answer) = 0;
    // The prospect dialog, likewise.
    virtual void askProspect(QString& memo) = 0;
};

// How a press ended.
enum class PressOutcome {
    Stored,            // the database holds the result
    Declined,          // no working record, and the agent did not register the number
    AlreadyRegistered, // no working record, and the number is the agent's call target already
    HistoryOnly,       // a record of the call history: the server's record is all there is
    RecordGone,        // the record was deleted since it was taken: nothing could be stored
    Failed,            // the database did not take it; error says why
    // The server took the commit and did not answer it, and could not be asked since:
    // stored or not, nobody knows yet. The record takes no press until it is settled.
    Unknown,
    // Asked later, the row had been written by someone else as well, so that its state
    // no longer tells whether the press took: nobody will know. The record takes presses
    // again; the agent looks at it before pressing.
    Undetermined,
};

// What settles a press whose commit went unanswered: the connection that sent it, and the
// state its row was in before, read under the transaction's lock.
struct PressCheck {
    quint64 connection = 0;
    QString peer;            // the server's name for the client's end of it, host:port
    int list = -1;           // the list the result went to; -1 while registering
    int rowId = -1;          // the userData row, or the callback row
    qint64 callsBefore = -1; // the row's callcnt before the press
    QString number;          // a registration: the number and the agent
    QString ucode;
};

struct PressResult {
    PressOutcome outcome = PressOutcome::Failed;
    std::optional<DbError> error;
    // The call-data record of the target did not take the result; the target did.
    std::optional<DbError> callDataError;
    // Lists whose rows changed and are read again.
    QList<WorkList> reRead;
    // The number the press registered: the new call target's Id, the record of list 0.
    int registeredId = -1;
    // With Unknown: how to find out later.
    std::optional<PressCheck> check;
    // The press was made by an earlier run of the program: its call is long over, and a
    // press that asked about it stored nothing of its own.
    bool earlierRun = false;
    // Whether "button" goes to the server: the server never holds a result the database
    // could have held and does not.
    bool reportsToServer() const {
        return outcome != PressOutcome::RecordGone && outcome != PressOutcome::Failed &&
               outcome != PressOutcome::Unknown && outcome != PressOutcome::Undetermined;
    }
};

// What is stored for one press, worked out before any statement runs.
struct StoreJob {
    int list = -1; // the working record's list; -1 registers the number first
    TPage page;
    ResultPress press;
    QString ucode;
    ReservationAnswer reservation; // list 2
    QString prospectMemo;          // list 3
};

// A press whose outcome is not known yet: what settles it, and what it was, for the record
// it was made on. Kept in a file too, so that a press is never stored twice across a
// restart of the program.
struct UnsettledPress {
    int list = -1;
    TPage page;
    QString number; // a registration's
    PressCheck check;
    ResultPress press;
};

// The statements of one press, in order, on one connection. Throws DbError when the
// database does not take the result; the registration's re-read is still asked for then.
PressResult storeResult(Database& db, const StoreJob& job);

// storeResult in one transaction, its outcome made certain: a failure before the commit
// rolls everything back (Failed); a commit the server did not answer is stopped on the
// server and its effect read back on a new connection (Stored or Failed), or, when the
// server cannot be asked, Unknown with the check to settle it by. Throws DbError only when
// the transaction could not begin: nothing was stored then.
PressResult storeSettled(Database& db, const StoreJob& job);

// Settles a press left Unknown, on a connection of its own to where params lead: ends the
// press's connection on the server if it still runs, waits until it is gone, and reads
// back the row. Stored, Failed, RecordGone, Undetermined when the row's state cannot tell
// (another write came in between), or Unknown when the press's connection would not end.
// Throws DbError when the server cannot be asked.
PressResult settlePress(const ConnectParams& params, const PressCheck& check);

// The one registration of a number as the agent's call target, for the result press and
// for "내역등록": nothing when the agent has the number already (false), else the new row's
// Id. Throws DbError.
std::optional<int> registerTarget(Database& db, const QString& ucode, const QString& number,
                                  const QStringList& infor);

// One result press in, one outcome out. The questions are asked at the press, on the
// caller's thread; the statements run on the database worker, and finished() hands back
// the outcome. One press at a time: a press while one is asked about or stored is refused.
class ResultRecorder : public QObject {
    Q_OBJECT
public:
    ResultRecorder(WorkingRecord& record, DbWorker& db, ResultQuestions& questions,
                   QObject* parent = nullptr);
    // Waits for a check of an unsettled press still running.
    ~ResultRecorder() override;

    // A press or registration is being stored.
    bool busy() const { return m_busy; }
    // False, and nothing asked or stored, while another press is asked about or stored.
    bool press(const ResultPress& press);
    // "내역등록": the number registered as it is, or found registered already. Refused
    // like a press.
    bool registerNumber(const QString& number, const QStringList& infor);

    // Keeps the presses not settled yet in path, and takes those an earlier run of the
    // program left there for the agent now logged in: they are settled in the background
    // and refuse presses of their records until then, as in the run that made them.
    // Presses of other agents in the file stay there for their agents.
    void keepUnsettledIn(const QString& path);

    // What the reservation dialog opens with for the current record: the memo of the last
    // opening for the same record, and after a press the database did not take, its date.
    ReservationAnswer reservationFor() const;
    QString prospectMemoFor() const;

Q_SIGNALS:
    void busyChanged(bool busy);
    void finished(const PressResult& result, const ResultPress& press);
    // registered: false when the number was the agent's already; error when it failed.
    void registrationFinished(bool registered, const std::optional<DbError>& error);
    // A press left Unknown was found out without being pressed again, once the server
    // answered: Stored, Failed or RecordGone, once for each such press.
    void settledLater(const PressResult& result, const ResultPress& press);

private:
    void setBusy(bool busy);
    // The press's questions, their answers into job; false when the agent declined.
    bool ask(StoreJob& job);

    WorkingRecord& m_record;
    DbWorker& m_db;
    ResultQuestions& m_questions;
    bool m_busy = false;
    bool m_asking = false;
    // The dialogs' answers, for the record they were given for.
    quint64 m_answersFor = 0;
    ReservationAnswer m_reservation;
    QString m_prospectMemo;
    // The last press for that record was not stored: its date is asked again as it was.
    bool m_retry = false;
    // Presses whose outcome is not known yet, and the record each was for.
    struct Unsettled : UnsettledPress {
        bool earlierRun = false; // taken from the file at login
        bool settling = false;   // being asked about now
        bool pressed = false;  // and a press of the record waits for the answer
    };
    QList<Unsettled> m_unsettled;
    // Where they are kept, and the other agents' presses found there.
    QString m_keptIn;
    QList<UnsettledPress> m_othersKept;
    void keepUnsettled() const;
    // Settles the press: asked by a press of its record again (finished tells), or by the
    // retry timer (settledLater tells, and nothing while it stays unknown).
    void settle(qsizetype index, bool background);
    // What a check found, for the press it was made for.
    void settled(const PressCheck& check, PressResult result);
    QPointer<QThread> m_settleThread; // the timer's check, while it runs
    // Asks again after the retry interval, each unanswered try doubling it up to a limit, so
    // that a server away for long is not asked in a tight loop.
    void scheduleSettle();
    void retrySettle();
    QTimer m_settleTimer;
    int m_retryMs = 0;
};

Q_DECLARE_METATYPE(PressResult)
Q_DECLARE_METATYPE(ResultPress)
