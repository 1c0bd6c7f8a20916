#include "work/resultrecorder.h"

#include "app/logging.h"
#include "app/session.h"
#include "data/dbworker.h"
#include "data/results.h"
#include "link/envelope.h"
#include "work/unsettledfile.h"
#include "work/workingrecord.h"

#include <QThread>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Tomorrow at 14:00, the reservation dialog's first proposal.
QDateTime defaultReservation() {
    return QDateTime(QDate::currentDate().addDays(1), QTime(14, 0));
}

// How soon an unknown press is asked about again: at first soon, since the server is often
// back after a moment, then less and less often while it stays away.
constexpr int kFirstRetryMs = 1000;
constexpr int kLastRetryMs = 60000;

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
    m_settleTimer.setSingleShot(true);
    connect(&m_settleTimer, &QTimer::timeout, this, &ResultRecorder::retrySettle);
}

void ResultRecorder::scheduleSettle() {
    if (m_unsettled.isEmpty()) {
        m_settleTimer.stop();
        m_retryMs = 0;
        return;
    }
    m_retryMs = m_retryMs == 0 ? kFirstRetryMs : std::min(m_retryMs * 2, kLastRetryMs);
    m_settleTimer.start(m_retryMs);
}

void ResultRecorder::retrySettle() {
    // Beside presses of other records: the worker runs their statements one after another.
    if (!m_unsettled.isEmpty() && !m_unsettled.first().settling)
        settle(0, true);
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
            if (u.settling) {
                // Asked about already: the press takes that answer.
                m_unsettled[i].pressed = true;
                setBusy(true);
            } else {
                settle(i, false);
            }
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
            if (r.outcome == PressOutcome::Unknown && r.check) {
                Unsettled u;
                u.list = job.list;
                u.page = job.page;
                u.number = job.press.number;
                u.check = *r.check;
                u.press = press;
                m_unsettled.append(u);
                keepUnsettled();
                if (!m_settleTimer.isActive())
                    scheduleSettle();
            }
            m_retry = r.outcome == PressOutcome::Failed && m_answersFor == generation;
            if (r.outcome != PressOutcome::Failed)
                qCInfo(lcWork) << "result" << press.code << "press ended:" << int(r.outcome);
            setBusy(false);
            Q_EMIT finished(r, press);
        });
    return true;
}

namespace {

PressResult settleNow(const ConnectParams& params, const PressCheck& check) {
    try {
        return settlePress(params, check);
    } catch (const DbError& e) {
        PressResult r;
        r.outcome = PressOutcome::Unknown;
        r.error = e;
        return r;
    }
}

} // namespace

ResultRecorder::~ResultRecorder() {
    // Its answer would come to nobody; the check itself ends within its time-outs.
    if (m_settleThread)
        m_settleThread->wait();
}

void ResultRecorder::settle(qsizetype index, bool background) {
    m_settleTimer.stop();
    Unsettled& u = m_unsettled[index];
    u.settling = true;
    u.pressed = !background;
    const PressCheck check = u.check;
    if (background) {
        // A retry of the timer's keeps the buttons, and runs beside the worker: it connects
        // afresh, and while the server is away each try waits out the connect time-out,
        // which the agent's own statements must not queue behind.
        const ConnectParams params = m_db.params();
        QThread* thread = QThread::create([this, params, check] {
            const PressResult r = settleNow(params, check);
            QMetaObject::invokeMethod(
                this, [this, check, r] { settled(check, r); }, Qt::QueuedConnection);
        });
        thread->setObjectName(u"orb-settle"_s);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        m_settleThread = thread;
        thread->start();
        return;
    }
    // The agent waits for this one: it goes with the record's other statements.
    setBusy(true);
    m_db.run<PressResult>(
        this, [check](Database& db) { return settleNow(db.params(), check); },
        [this, check](const DbOutcome<PressResult>& o) {
            PressResult r = o.value.value_or(PressResult{});
            if (!o.ok()) {
                r.outcome = PressOutcome::Unknown;
                r.error = o.error;
            }
            settled(check, r);
        });
}

void ResultRecorder::settled(const PressCheck& check, PressResult r) {
    // Undetermined is as far as anyone will get: it is told, and not asked again.
    const bool known = r.outcome != PressOutcome::Unknown;
    ResultPress press;
    bool pressed = false;
    bool earlierRun = false;
    for (qsizetype i = 0; i < m_unsettled.size(); ++i) {
        Unsettled& e = m_unsettled[i];
        if (e.check.connection != check.connection || e.check.peer != check.peer)
            continue;
        press = e.press;
        pressed = e.pressed;
        earlierRun = e.earlierRun;
        e.settling = false;
        e.pressed = false;
        if (known) {
            m_unsettled.removeAt(i);
            keepUnsettled();
        }
        break;
    }
    r.earlierRun = earlierRun;
    qCInfo(lcWork) << "unsettled press of result" << press.code << "settled:" << int(r.outcome)
                   << (pressed ? "" : "(retry)");
    // A known outcome starts the next press's tries from the first interval.
    if (known)
        m_retryMs = 0;
    scheduleSettle();
    if (pressed) {
        setBusy(false);
        // A press found stored ends as it would have: the server hears of it now.
        Q_EMIT finished(r, press);
    } else if (known) {
        // The agent was told once that it is not known; now once what it is.
        Q_EMIT settledLater(r, press);
    }
}

void ResultRecorder::keepUnsettledIn(const QString& path) {
    m_keptIn = path;
    m_othersKept.clear();
    const QString ucode = session().MyUCode;
    for (const UnsettledPress& kept : unsettledfile::read(path)) {
        const bool known =
            std::any_of(m_unsettled.cbegin(), m_unsettled.cend(), [&kept](const Unsettled& u) {
                return u.check.connection == kept.check.connection &&
                       u.check.peer == kept.check.peer;
            });
        if (known)
            continue;
        if (kept.check.ucode != ucode) {
            m_othersKept.append(kept);
            continue;
        }
        Unsettled u;
        static_cast<UnsettledPress&>(u) = kept;
        u.earlierRun = true;
        m_unsettled.append(u);
        qCInfo(lcWork) << "a press of result" << kept.press.code
                       << "left unsettled by an earlier run is settled now";
    }
    keepUnsettled();
    if (!m_unsettled.isEmpty() && !m_settleTimer.isActive() &&
        std::none_of(m_unsettled.cbegin(), m_unsettled.cend(),
                     [](const Unsettled& u) { return u.settling; }))
        scheduleSettle();
}

void ResultRecorder::keepUnsettled() const {
    if (m_keptIn.isEmpty())
        return;
    QList<UnsettledPress> all(m_unsettled.cbegin(), m_unsettled.cend());
    all.append(m_othersKept);
    if (!unsettledfile::write(m_keptIn, all))
        qCWarning(lcWork) << "the unsettled presses could not be kept in" << m_keptIn;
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
