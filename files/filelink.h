#pragma once

#include <QObject>
#include <QString>

#include <optional>

class MessagingChannel;
class QThread;

// The second connection to the company server: it brings the call recordings on request,
// carries the version check at each opening, and hands on the program updates the server
// sends after it (a frame announced with the code "updateAPP" is never a recording).
// It shows nothing itself: what the agent is to see or be told leaves as a signal, and the
// window decides when. A frame nobody asked for is never told to the agent, so a server that
// sends them by the hundred costs log lines, not boxes.
class FileLink : public QObject {
    Q_OBJECT
public:
    explicit FileLink(QObject* parent = nullptr);
    ~FileLink() override;

    // Connects to the file port of host and keeps connecting again after every loss, with
    // the version check at each opening. It has no indicator of its own.
    void open(const QString& host);
    void close();
    bool isOpen() const;

    // Plays the recording of a call-history row (its "date" and "recfile" values): from
    // the recordings folder when it came once, or asked of the server, which sends it back
    // announced by name. Values that could leave the folder are refused with a log line and
    // a problem. Only the latest request is waited for: a new one replaces it.
    void playRecording(const QString& date, const QString& recfile);

    // The channel, for tests that watch it.
    MessagingChannel* channel() const { return m_channel; }

Q_SIGNALS:
    // A binary frame announced with the code "updateAPP": the bytes of a program update.
    void updateReceived(const QByteArray& data);
    // The recording the agent asked for is on disk at path (or, when the server sent it
    // without a date folder, path is the folder it lies in): the desktop is to open it.
    void recordingReady(const QString& path);
    // What the agent is to be told about the recording they asked for, in their words.
    // Emitted from inside a handler (the press, the writer's answer): a box belongs after it.
    void problem(const QString& text);
    // An announced update was larger than the largest binary message the channel takes
    // (limitBytes): refused unread. The version check that brought it is not sent again
    // this run, so that the same update is not pushed at every reconnection.
    void updateTooLarge(const QString& name, qint64 limitBytes);
    // The server's certificate was refused on this channel; reason is for the agent.
    // Attempts go on, each refused alike.
    void tlsRefused(const QString& reason);

private:
    void onOpened();
    void onText(const QByteArray& text);
    void onBinary(const QByteArray& data);
    void onExpectedRefused(qint64 limitBytes);
    // The writer's answer for one recording, in the order the frames came; asked says
    // whether it was the recording the agent was waiting for when its frame came.
    void onStored(const QString& name, const QString& code, const QString& shown, bool asked,
                  bool stored, const QString& error);

    MessagingChannel* m_channel;
    // Recordings are written here, one after another: a large one written where its frame
    // arrives would hold the window for as long as the disk takes.
    QThread* m_writerThread;
    QObject* m_writer;
    // The last announcement, held for the binary frame that follows.
    QString m_pendingName;
    QString m_pendingCode;
    // The recording the agent asked the server for and has not had yet.
    struct Request {
        QString name;
        QString date;
    };
    std::optional<Request> m_requested;
    // An update was refused for its size: no version check asks for it again.
    bool m_updateRefused = false;
};
