#include "work/resultrecorder.h"

#include "app/logging.h"
#include "app/session.h"
#include "data/dbworker.h"
#include "data/results.h"
#include "link/envelope.h"
#include "work/workingrecord.h"

namespace {

// Tomorrow at 14:00, the reservation dialog's first proposal.
QDateTime defaultReservation() {
    return QDateTime(QDate::currentDate().addDays(1), QTime(14, 0));
}

} // namespace

std::optional<int> registerTarget(Database& db, const QString& ucode, const QString& number,
                                  const QStringList& infor) {
    // Desks registering the same number at once may deadlock on the check's locks: the one
    // turned back stored nothing, and its next try finds the other desk's row.
    constexpr int kTries = 5;
    for (int tried = 1;; ++tried) {
        try {
            if (db.exec(registerTargetStatement(ucode, number, infor)) == 0)
                return std::nullopt;
            return int(db.lastInsertId());
        } catch (const DbError& error) {
            if (!error.deadlocked() || tried == kTries)
                throw;
        }
    }
}

PressResult storeResult(Database& db, const StoreJob& job) {
    PressResult r;
    int list = job.list;
    TPage e = job.page;
    const QString note = cleanNote(job.press.note);
    if (list < 0) {
        std::optional<int> id;
        try {
            id = registerTarget(db, job.ucode, job.press.number, job.press.infor);
        } catch (const DbError& error) {
            // The insert may have gone in before the failure was seen: the list shows it.
            r.error = error;
            r.reRead = {wlUserData};
            return r;
        }
        if (!id) {
            r.outcome = PressOutcome::AlreadyRegistered;
            return r;
        }
        list = wlUserData;
        e = TPage{-1, *id, 0};
        r.registeredId = *id;
        r.reRead = {wlUserData};
    }

    quint64 changed = 0;
    try {
        switch (list) {
        case wlUserData:
            changed = db.exec(targetResultStatement(e.UserDataId, job.press.code, note));
            r.reRead = {wlUserData};
            // The call target holds the result now: a failure here is told, the press stands.
            if (changed > 0 && e.UsingId > 0) {
                try {
                    db.exec(callDataResultStatement(e.UsingId, job.press.numberAsShown,
                                                    job.press.code, note));
                } catch (const DbError& error) {
                    r.callDataError = error;
                }
            }
            break;
        case wlPromising:
            changed = db.exec(reservationResultStatement(
                e.UserDataId, job.press.code, note, cleanNote(job.reservation.memo),
                job.reservation.when.date(), job.reservation.when.time()));
            r.reRead = {wlReserved};
            break;
        case wlReserved:
            changed = db.exec(prospectResultStatement(e.UserDataId, job.press.code, note,
                                                      cleanNote(job.prospectMemo)));
            r.reRead = {wlPromising};
            break;
        case wlCallback:
            // Taking over one's own callback changes nothing and is no loss: only a row that
            // is gone counts.
            if (db.exec(callbackTakeOverStatement(e.UsingId, job.ucode)) > 0 ||
                db.query(callbackRowStatement(e.UsingId)).rowCount() > 0)
                changed = 1;
            r.reRead = {wlCallback};
            break;
        default: // the call history: the server has it, nothing more to store
            r.outcome = PressOutcome::HistoryOnly;
            return r;
        }
    } catch (const DbError& error) {
        r.outcome = PressOutcome::Failed;
        r.error = error;
        return r;
    }
    // Deleted since it was taken (by the agent on another desk, by an administrator): the
    // result has nowhere to go.
    r.outcome = changed > 0 ? PressOutcome::Stored : PressOutcome::RecordGone;
    return r;
}

ResultRecorder::ResultRecorder(WorkingRecord& record, DbWorker& db, ResultQuestions& questions,
                               QObject* parent)
    : QObject(parent)
    , m_record(record)
    , m_db(db)
    , m_questions(questions) {
    qRegisterMetaType<PressResult>();
    qRegisterMetaType<ResultPress>();
}

void ResultRecorder::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

bool ResultRecorder::ask(StoreJob& job) {
    if (job.list < 0)
        return m_questions.confirmRegistration(job.press.number);
    if (job.list != wlPromising && job.list != wlReserved)
        return true;
    // The dialogs keep what was entered for the same record, and lose it with the record.
    const quint64 generation = m_record.generation();
    if (job.list == wlPromising) {
        job.reservation = reservationFor();
        m_questions.askReservation(job.reservation);
    } else {
        job.prospectMemo = prospectMemoFor();
        m_questions.askProspect(job.prospectMemo);
    }
    if (m_answersFor != generation) {
        m_reservation = {};
        m_prospectMemo.clear();
    }
    m_answersFor = generation;
    if (job.list == wlPromising)
        m_reservation = job.reservation;
    else
        m_prospectMemo = job.prospectMemo;
    return true;
}

ReservationAnswer ResultRecorder::reservationFor() const {
    if (m_answersFor != m_record.generation())
        return {defaultReservation(), QString()};
    return {m_retry ? m_reservation.when : defaultReservation(), m_reservation.memo};
}

QString ResultRecorder::prospectMemoFor() const {
    return m_answersFor == m_record.generation() ? m_prospectMemo : QString();
}

bool ResultRecorder::press(const ResultPress& press) {
    if (m_busy || m_asking)
        return false;
    StoreJob job;
    job.list = m_record.list();
    job.page = m_record.current();
    job.press = press;
    job.ucode = session().MyUCode;

    // A record whose last press may have been stored takes none until that is known: the
    // press is answered by what the database holds, never stored a second time.
    for (qsizetype i = 0; i < m_unsettled.size(); ++i) {
        const Unsettled& u = m_unsettled.at(i);
        const bool same =
            u.list == job.list && (job.list < 0 ? u.number == job.press.number
                                                : u.page.UserDataId == job.page.UserDataId &&
                                                      u.page.UsingId == job.page.UsingId);
        if (same) {
            settle(i);
            return true;
        }
    }

    // The questions may run an event loop (the desk's dialogs do): a press or a registration
    // arriving there waits for this one, as one arriving while it is stored does.
    const quint64 generation = m_record.generation();
    m_asking = true;
    const bool go = ask(job);
    m_asking = false;
    if (!go) {
        PressResult r;
        r.outcome = PressOutcome::Declined;
        Q_EMIT finished(r, press);
        return true;
    }

    setBusy(true);
    m_db.run<PressResult>(
        this, [job](Database& db) { return storeSettled(db, job); },
        [this, press, generation, job](const DbOutcome<PressResult>& o) {
            PressResult r = o.value.value_or(PressResult{});
            if (!o.ok())
                r.error = o.error;
            if (r.outcome == PressOutcome::Unknown && r.check)
                m_unsettled.append({job.list, job.page, job.press.number, *r.check, press});
            m_retry = r.outcome == PressOutcome::Failed && m_answersFor == generation;
            if (r.outcome != PressOutcome::Failed)
                qCInfo(lcWork) << "result" << press.code << "press ended:" << int(r.outcome);
            setBusy(false);
            Q_EMIT finished(r, press);
        });
    return true;
}

void ResultRecorder::settle(qsizetype index) {
    setBusy(true);
    const PressCheck check = m_unsettled.at(index).check;
    m_db.run<PressResult>(
        this,
        [check](Database& db) {
            try {
                return settlePress(db.params(), check);
            } catch (const DbError& e) {
                PressResult r;
                r.outcome = PressOutcome::Unknown;
                r.error = e;
                return r;
            }
        },
        [this, check](const DbOutcome<PressResult>& o) {
            PressResult r = o.value.value_or(PressResult{});
            if (!o.ok()) {
                r.outcome = PressOutcome::Unknown;
                r.error = o.error;
            }
            ResultPress press;
            for (qsizetype i = 0; i < m_unsettled.size(); ++i) {
                if (m_unsettled.at(i).check.connection != check.connection)
                    continue;
                press = m_unsettled.at(i).press;
                if (r.outcome != PressOutcome::Unknown)
                    m_unsettled.removeAt(i);
                break;
            }
            qCInfo(lcWork) << "unsettled press of result" << press.code
                           << "settled:" << int(r.outcome);
            setBusy(false);
            // A press found stored ends as it would have: the server hears of it now.
            Q_EMIT finished(r, press);
        });
}

bool ResultRecorder::registerNumber(const QString& number, const QStringList& infor) {
    if (m_busy || m_asking)
        return false;
    setBusy(true);
    const QString ucode = session().MyUCode;
    m_db.run<bool>(
        this,
        [ucode, number, infor](Database& db) {
            return registerTarget(db, ucode, number, infor).has_value();
        },
        [this](const DbOutcome<bool>& o) {
            setBusy(false);
            Q_EMIT registrationFinished(o.value.value_or(false), o.error);
        });
    return true;
}
