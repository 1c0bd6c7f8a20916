#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One running client per base folder: two desks would write the same settings, note and
// message files. The first start holds a lock and listens; a later start for the same
// folder asks it to come forward and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& baseFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another process holds this base folder. It has been asked to come
    // forward, and a line on standard error says so.
    bool otherRuns() const { return m_otherRuns; }

    // Where the lock and the socket of a base folder live: the user's runtime folder when
    // it is that user's alone, named by a digest of the folder's canonical path; else
    // ".orbelin-run" in the base folder, a folder of the client's own (0700). A folder
    // that another user owns or may write is refused: the client then starts without the
    // lock and says why on standard error.
    static QString lockFileFor(const QString& baseFolder);
    static QString socketFor(const QString& baseFolder);

Q_SIGNALS:
    void forwardRequested();

private:
    void runUnlocked(const QString& folder, const QString& reason);
    void claim(const QString& baseFolder);
    void askForward(const QString& baseFolder);
    void bringForward();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_otherRuns = false;
};
