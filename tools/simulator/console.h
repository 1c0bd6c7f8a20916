#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;
class Simulator;

// Feeds the simulator its console commands: lines typed on standard input, answered on
// standard output, and a script of timed commands for tests and demos.
class Console : public QObject {
    Q_OBJECT
public:
    explicit Console(Simulator* simulator, QObject* parent = nullptr);

    // Lines "<milliseconds after start> <command>"; blank lines and lines starting with "#"
    // are skipped. False with *error naming the first bad line.
    bool loadScript(const QString& path, QString* error);
    // Starts the clock of the script and reading standard input.
    void start();

Q_SIGNALS:
    // Standard input ended where that means the operator has gone (a terminal or a
    // pipe): the simulator should not outlive whoever drove it.
    void inputClosed();

private:
    struct Step {
        qint64 atMs;
        QString command;
    };
    void readInput();
    void runDue();

    Simulator* m_simulator;
    QSocketNotifier* m_stdin = nullptr;
    QByteArray m_pending;
    bool m_quitAtEnd = false;
    QList<Step> m_script;
    qsizetype m_nextStep = 0;
    QTimer* m_scriptTimer;
    QElapsedTimer m_clock;
};
