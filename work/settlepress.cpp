#include "app/logging.h"
#include "data/results.h"
#include "work/resultrecorder.h"

#include <QThread>

#include <errmsg.h>

using namespace Qt::StringLiterals;

namespace {

// Errors that leave no transaction behind on the server's side of this connection.
bool connectionGone(const DbError& e) {
    return e.timedOut() || e.code() == CR_SERVER_GONE_ERROR || e.code() == CR_SERVER_LOST;
}

constexpr unsigned kUnknownThread = 1094;   // ER_NO_SUCH_THREAD
constexpr unsigned kUnknownVariable = 1193; // ER_UNKNOWN_SYSTEM_VARIABLE

// How long a stopped connection may take to end on the server: its rollback runs first.
constexpr int kGonePolls = 100;
constexpr unsigned long kGonePollMs = 50;

bool userDataList(int list) {
    return list == wlUserData || list == wlPromising || list == wlReserved;
}

// The call target's row, locked for the press: nothing changes it until the press's
// transaction ends, so what is read here is what the press found, and a row held by another
// session fails here, on the server's lock wait, before anything is written.
Statement lockTargetStatement(int id) {
    return {u"SELECT callcnt FROM userdata WHERE Id = ? FOR UPDATE"_s, {id}};
}

// Waits for the row's writers: a locking read sees the last committed state.
Statement targetCallsStatement(int id) {
    return {u"SELECT callcnt FROM userdata WHERE Id = ? LOCK IN SHARE MODE"_s, {id}};
}

Statement callbackOwnerStatement(int id) {
    return {u"SELECT ucode FROM callback WHERE Id = ? LOCK IN SHARE MODE"_s, {id}};
}

void rollBack(Database& db) {
    try {
        db.rollback();
    } catch (const DbError& e) {
        // A connection that went while rolling back rolls back on the server by itself.
        qCWarning(lcWork) << "rollback failed, error" << e.code();
        db.close();
    }
}

} // namespace

PressResult storeSettled(Database& db, const StoreJob& job) {
    // A record of the call history stores nothing: no transaction, and no server needed.
    if (job.list >= 0 && !userDataList(job.list) && job.list != wlCallback)
        return storeResult(db, job);
    db.begin();
    PressCheck check;
    check.connection = db.connectionId();
    check.list = job.list;
    check.ucode = job.ucode;
    PressResult r;
    try {
        const ResultSet self =
            db.query({u"SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = ?"_s,
                      {qint64(check.connection)}});
        check.peer = self.text(0, 0);
        if (userDataList(job.list)) {
            check.rowId = job.page.UserDataId;
            const ResultSet row = db.query(lockTargetStatement(job.page.UserDataId));
            if (row.rowCount() > 0)
                check.callsBefore = row.integer(0, 0);
        } else if (job.list == wlCallback) {
            check.rowId = job.page.UsingId;
        } else if (job.list < 0) {
            check.number = job.press.number;
        }
        r = storeResult(db, job);
    } catch (const DbError& e) {
        rollBack(db);
        r.outcome = PressOutcome::Failed;
        r.error = e;
        return r;
    } catch (...) {
        rollBack(db);
        throw;
    }
    if (r.outcome != PressOutcome::Stored) {
        // Nothing of it is kept: what failed, or found nothing to store, leaves no trace.
        rollBack(db);
        if (r.outcome == PressOutcome::Failed && job.list < 0)
            r.registeredId = -1;
        return r;
    }
    if (!db.isOpen()) {
        // The connection went before the commit: the server rolled back what it held.
        rollBack(db);
        r.outcome = PressOutcome::Failed;
        r.registeredId = -1;
        return r;
    }
    try {
        db.commit();
        return r;
    } catch (const DbError& e) {
        r.error = e;
        if (!connectionGone(e)) {
            // The server answered the commit with an error: it did not commit.
            r.outcome = PressOutcome::Failed;
            r.registeredId = -1;
            return r;
        }
    }
    // The commit was sent and not answered: stop it where it may still run, then look.
    qCWarning(lcWork) << "commit unanswered on connection" << check.connection;
    PressResult settled;
    try {
        settled = settlePress(db.params(), check);
    } catch (const DbError& e) {
        qCWarning(lcWork) << "the press cannot be settled now, error" << e.code();
        settled.outcome = PressOutcome::Unknown;
    }
    settled.error = r.error;
    settled.reRead = r.reRead;
    settled.callDataError = r.callDataError;
    if (settled.outcome == PressOutcome::Unknown) {
        settled.check = check;
        // The server cannot be asked: reading the lists now would only fail again.
        settled.reRead.clear();
    }
    return settled;
}

PressResult settlePress(const ConnectParams& params, const PressCheck& check) {
    Database db;
    db.connect(params);
    // Behind a cluster's fixed address this may be another node than the press's: one that
    // has certified the press's commit but not applied it yet would read the count before
    // it. Its reads wait until it has applied what the cluster committed before them. A
    // server of no cluster has no such setting, and nothing to wait for.
    try {
        db.exec({u"SET SESSION wsrep_sync_wait = 1"_s, {}});
    } catch (const DbError& e) {
        if (e.code() != kUnknownVariable)
            throw;
    }
    if (check.connection != 0) {
        // Connection numbers start again with the server: the press's is known by the
        // client's address and port the server saw too, so that after a restart no other
        // agent's connection is ended in its place (the restart ended the press's).
        const Statement running{
            u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ? AND HOST = ?"_s,
            {qint64(check.connection), check.peer}};
        if (db.query(running).integer(0, 0) > 0) {
            try {
                db.exec({u"KILL CONNECTION ?"_s, {qint64(check.connection)}});
            } catch (const DbError& e) {
                if (e.code() != kUnknownThread)
                    throw;
            }
        }
        // Its transaction is over, committed or rolled back, only once it is gone.
        for (int i = 0; db.query(running).integer(0, 0) > 0; ++i) {
            if (i == kGonePolls) {
                PressResult r;
                r.outcome = PressOutcome::Unknown;
                return r;
            }
            QThread::msleep(kGonePollMs);
        }
    }

    PressResult r;
    if (check.list < 0) {
        // The number's row came with the press's transaction, or not at all.
        const ResultSet found = db.query(findTargetStatement(check.number, check.ucode));
        r.reRead = {wlUserData};
        if (found.rowCount() == 0) {
            r.outcome = PressOutcome::Failed;
        } else {
            r.outcome = PressOutcome::Stored;
            r.registeredId = int(found.integer(0, 0));
        }
        return r;
    }
    if (check.list == wlCallback) {
        // Taking over is the same write however often it runs: the owner tells.
        const ResultSet row = db.query(callbackOwnerStatement(check.rowId));
        r.reRead = {wlCallback};
        if (row.rowCount() == 0)
            r.outcome = PressOutcome::RecordGone;
        else
            r.outcome = row.text(0, 0) == check.ucode ? PressOutcome::Stored : PressOutcome::Failed;
        return r;
    }
    // Every result counts one call: the press, and only the press, held the row from the
    // count it read to its commit, so one more is the press's and the same count is none.
    const ResultSet row = db.query(targetCallsStatement(check.rowId));
    // The lists a stored press changes, as the press names them: whatever the outcome, the
    // agent sees the row as it is now.
    r.reRead = {check.list == wlPromising  ? wlReserved
                : check.list == wlReserved ? wlPromising
                                           : wlUserData};
    if (row.rowCount() == 0) {
        r.outcome = PressOutcome::RecordGone;
        return r;
    }
    const qint64 calls = row.integer(0, 0);
    if (check.callsBefore >= 0 && calls == check.callsBefore)
        r.outcome = PressOutcome::Failed;
    else if (check.callsBefore >= 0 && calls == check.callsBefore + 1)
        r.outcome = PressOutcome::Stored;
    else
        r.outcome = PressOutcome::Undetermined;
    return r;
}
