#pragma once

#include "work/resultrecorder.h"

#include <QByteArray>
#include <QString>

// A press on list 0 asks nothing: the recorder's questions for tests that press without a
// window.
struct NoQuestions : ResultQuestions {
    bool confirmRegistration(const QString&) override { return false; }
    void askReservation(ReservationAnswer&) override {}
    void askProspect(QString&) override {}
};

// The packet of a plain COMMIT as the client sends it (a query command, then its text): what
// a test proxy holds back to leave a write's outcome unknown.
inline const QByteArray kCommitPacket = QByteArrayLiteral("\x03"
                                                          "COMMIT");
