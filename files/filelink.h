#pragma once

#include <QObject>
#include <QString>

class MessagingChannel;
class QThread;

// The second connection to the company server: it brings the call recordings on request,
// carries the version check at each opening, and hands on the program updates the server
// sends after it (a frame announced with the code "updateAPP" is never a recording).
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
    // announced by name. Values that could leave the folder are refused with a log line.
    void playRecording(const QString& date, const QString& recfile);

    // The channel, for tests that watch it.
    MessagingChannel* channel() const { return m_channel; }

Q_SIGNALS:
    // A binary frame announced with the code "updateAPP": the bytes of a program update.
    void updateReceived(const QByteArray& data);

private:
    void onOpened();
    void onText(const QByteArray& text);
    void onBinary(const QByteArray& data);
    // The writer's answer for one recording, in the order the frames came.
    void onStored(const QString& name, const QString& code, const QString& shown, bool stored,
                  const QString& error);
    // Hands a recording (or its folder) to the desktop's player; says so when none opens it.
    void openRecording(const QString& path);

    MessagingChannel* m_channel;
    // Recordings are written here, one after another: a large one written where its frame
    // arrives would hold the window for as long as the disk takes.
    QThread* m_writerThread;
    QObject* m_writer;
    // The last announcement, held for the binary frame that follows.
    QString m_pendingName;
    QString m_pendingCode;
};
