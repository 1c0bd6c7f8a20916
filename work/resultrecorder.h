#pragma once

#include "data/database.h"
#include "data/worklists.h"
#include "work/selection.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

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
    // Whether "button" goes to the server: the server never holds a result the database
    // could have held and does not.
    bool reportsToServer() const {
        return outcome != PressOutcome::RecordGone && outcome != PressOutcome::Failed;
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

// The statements of one press, in order, on one connection. Throws DbError when the
// database does not take the result; the registration's re-read is still asked for then.
PressResult storeResult(Database& db, const StoreJob& job);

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

    // A press or registration is being stored.
    bool busy() const { return m_busy; }
    // False, and nothing asked or stored, while another press is asked about or stored.
    bool press(const ResultPress& press);
    // "내역등록": the number registered as it is, or found registered already. Refused
    // like a press.
    bool registerNumber(const QString& number, const QStringList& infor);

    // What the reservation dialog opens with for the current record: the memo of the last
    // opening for the same record, and after a press the database did not take, its date.
    ReservationAnswer reservationFor() const;
    QString prospectMemoFor() const;

Q_SIGNALS:
    void busyChanged(bool busy);
    void finished(const PressResult& result, const ResultPress& press);
    // registered: false when the number was the agent's already; error when it failed.
    void registrationFinished(bool registered, const std::optional<DbError>& error);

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
};

Q_DECLARE_METATYPE(PressResult)
Q_DECLARE_METATYPE(ResultPress)
