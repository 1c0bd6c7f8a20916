// The desk's file channel: the second connection to the company server, which brings the
// call recordings on request and carries the version check.

#include "app/dialogs.h"
#include "app/guard.h"
#include "app/logging.h"
#include "app/session.h"
#include "data/worklists.h"
#include "desk/mainwindow.h"
#include "desk/worklistmodel.h"
#include "files/recordings.h"
#include "link/messagingchannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

void TfmMain::buildFileChannel() {
    WSUpdateClient = new MessagingChannel(this);
    // Nothing happens when the file channel closes: it has no indicator and no reconnection.
    connect(WSUpdateClient, &MessagingChannel::opened, this,
            guarded(this, &TfmMain::WSUpdateClientConnect));
    connect(WSUpdateClient, &MessagingChannel::textReceived, this,
            guarded([this](const QByteArray& t) { WSUpdateClientMessage(t); }));
    connect(WSUpdateClient, &MessagingChannel::binaryReceived, this,
            guarded([this](const QByteArray& d) { WSUpdateClientBinary(d); }));
    connect(bnPlayRecFile_Called, &QPushButton::clicked, this,
            guarded(this, &TfmMain::bnPlayRecFile_CalledClick));
}

void TfmMain::StartWebSocketUpdateClient() {
    WSUpdateClient->open(session().MyHost, coFilePort);
}

void TfmMain::WSUpdateClientConnect() {
    // The same short pause the messaging channel takes before its first message.
    QTimer::singleShot(
        50, this, guarded([this] {
            const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
            const QFileInfo program(QDir(session().CurDir).filePath(name.toLower()));
            // Without the program file beside the base folder there is no
            // stamp to report: no check this run.
            if (!program.isFile()) {
                qCDebug(lcFiles) << "no program file" << program.filePath() << ": no version check";
                return;
            }
            WSUpdateClient->sendText(recordings::versionCheckMessage(name, program.lastModified()));
        }));
}

void TfmMain::WSUpdateClientMessage(const QByteArray& text) {
    const std::optional<recordings::Announcement> a = recordings::parseAnnouncement(text);
    if (!a) {
        qCDebug(lcFiles) << "file channel: message ignored";
        return;
    }
    // An empty name announces nothing; the frame still expected keeps the earlier pair.
    if (a->filename.isEmpty())
        return;
    FilePendingName = a->filename;
    FilePendingCode = a->ucode;
}

void TfmMain::WSUpdateClientBinary(const QByteArray& data) {
    // The self-update takes these bytes over; they are never a recording.
    if (FilePendingCode == u"updateAPP")
        return;
    const auto clear = [this] {
        FilePendingName.clear();
        FilePendingCode.clear();
    };
    if (FilePendingName.isEmpty()) {
        clear();
        return;
    }
    // The name and folder come from the server: one that would leave the recordings folder
    // is dropped with its frame rather than written anywhere.
    if (!recordings::isPlainName(FilePendingName) ||
        (!FilePendingCode.isEmpty() && !recordings::isPlainName(FilePendingCode))) {
        qCWarning(lcFiles) << "file channel: unsafe file name dropped:" << FilePendingCode
                           << FilePendingName;
        clear();
        return;
    }
    const QString base = session().CurDir;
    const QString path = recordings::recordingPath(base, FilePendingCode, FilePendingName);
    // The folders are not made here: the request made the date folder, and a frame for a
    // date never asked for has nowhere to go.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        qCDebug(lcFiles) << "recording not stored:" << path << f.errorString();
        return;
    }
    f.close();
    // A recording without a date folder is shown in its folder instead of being played.
    dialogs::openUrl(
        QUrl::fromLocalFile(FilePendingCode.isEmpty() ? recordings::recFolder(base) : path));
    clear();
}

void TfmMain::bnPlayRecFile_CalledClick() {
    const int row = currentRow(wlCalled);
    if (row < 0)
        return;
    const WorkListModel* m = model(wlCalled);
    const QDate day = QDate::fromString(m->value(row, QStringLiteral("date")).left(10),
                                        QStringLiteral("yyyy-MM-dd"));
    const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString recfile = m->value(row, QStringLiteral("recfile"));
    // The row's values become a path: anything that could leave the folder is not used.
    if (!day.isValid() || !recordings::isPlainName(recfile)) {
        qCWarning(lcFiles) << "recording name not usable:" << date << recfile;
        return;
    }
    const QString base = session().CurDir;
    const QString path = recordings::recordingPath(base, date, recfile);
    // The folders are a cache: a recording that came once is never asked for again.
    if (QFileInfo(path).isFile()) {
        dialogs::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    QDir().mkpath(recordings::dateFolder(base, date));
    // Dropped without notice when the channel is closed; another press asks again.
    WSUpdateClient->sendText(recordings::requestMessage(recfile, date));
}
