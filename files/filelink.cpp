#include "files/filelink.h"

#include "app/guard.h"
#include "app/logging.h"
#include "app/ownerfiles.h"
#include "app/savefile.h"
#include "app/session.h"
#include "files/recordings.h"
#include "files/update.h"
#include "link/messagingchannel.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

FileLink::FileLink(QObject* parent)
    : QObject(parent)
    , m_channel(new MessagingChannel(this, MessagingChannel::Kind::File))
    , m_writerThread(new QThread(this))
    , m_writer(new QObject) {
    m_writerThread->setObjectName(u"orb-recordings"_s);
    m_writer->moveToThread(m_writerThread);
    connect(m_writerThread, &QThread::finished, m_writer, &QObject::deleteLater);
    m_writerThread->start();
    connect(m_channel, &MessagingChannel::opened, this, guarded(this, &FileLink::onOpened));
    connect(m_channel, &MessagingChannel::textReceived, this,
            guarded([this](const QByteArray& t) { onText(t); }));
    connect(m_channel, &MessagingChannel::binaryReceived, this,
            guarded([this](const QByteArray& d) { onBinary(d); }));
    connect(m_channel, &MessagingChannel::expectedBinaryRefused, this,
            guarded([this](qint64 limit) { onExpectedRefused(limit); }));
    connect(m_channel, &MessagingChannel::tlsRefused, this, &FileLink::tlsRefused);
}

FileLink::~FileLink() {
    // A recording being written is finished whole before the program goes on closing.
    m_writerThread->quit();
    m_writerThread->wait();
}

void FileLink::open(const QString& host) {
    m_channel->open(host, coFilePort);
}

void FileLink::close() {
    m_channel->close();
}

bool FileLink::isOpen() const {
    return m_channel->isOpen();
}

void FileLink::onOpened() {
    // The same short pause the messaging channel takes before its first message.
    QTimer::singleShot(50, this, guarded([this] {
                           if (m_updateRefused) {
                               qCInfo(lcFiles) << "an update was refused for its size this "
                                                  "run: no version check";
                               return;
                           }
                           const QString name =
                               QFileInfo(QCoreApplication::applicationFilePath()).fileName();
                           const std::optional<QByteArray> check =
                               update::versionCheck(session().CurDir, name);
                           // Without the program file in the base folder there is no stamp to
                           // report: no check this run.
                           if (!check) {
                               qCDebug(lcFiles) << "no program file" << name << "in"
                                                << session().CurDir << ": no version check";
                               return;
                           }
                           m_channel->sendText(*check);
                       }));
}

void FileLink::onText(const QByteArray& text) {
    const std::optional<recordings::Announcement> a = recordings::parseAnnouncement(text);
    if (!a) {
        qCDebug(lcFiles) << "file channel: message ignored";
        return;
    }
    // An empty name announces nothing; the frame still expected keeps the earlier pair.
    if (!a->filename.isEmpty()) {
        m_pendingName = a->filename;
        m_pendingCode = a->ucode;
    }
    // A recording or an update is larger than any text: the channel takes it only when
    // told, before it reads the next frame.
    if (!m_pendingName.isEmpty())
        m_channel->expectBinary();
}

void FileLink::onBinary(const QByteArray& data) {
    // The update code alone decides; the pending pair stays, the program is closing.
    if (m_pendingCode == u"updateAPP") {
        qCInfo(lcFiles) << "program update of" << data.size() << "bytes announced as"
                        << m_pendingName;
        Q_EMIT updateReceived(data);
        return;
    }
    const auto clear = [this] {
        m_pendingName.clear();
        m_pendingCode.clear();
    };
    if (m_pendingName.isEmpty()) {
        clear();
        return;
    }
    // The name and folder come from the server: one that would leave the recordings folder
    // is dropped with its frame rather than written anywhere. A request's name and date are
    // plain, so such a frame is never the one asked for: the log has it, the agent is not told.
    if (!recordings::isPlainName(m_pendingName) ||
        (!m_pendingCode.isEmpty() && !recordings::isPlainName(m_pendingCode))) {
        qCWarning(lcFiles) << "file channel: unsafe file name dropped:" << m_pendingCode
                           << m_pendingName;
        clear();
        return;
    }
    const QString base = session().CurDir;
    const QString path = recordings::recordingPath(base, m_pendingCode, m_pendingName);
    // The folders are not made here: the request made the date folder, and a frame for a
    // date never asked for has nowhere to go.
    // Whole or not at all: a recording cut short would be played as if complete by every
    // later press, which never asks the server again.
    // A recording without a date folder is shown in its folder instead of being played.
    const QString shown = m_pendingCode.isEmpty() ? recordings::recFolder(base) : path;
    const QString name = m_pendingName;
    const QString code = m_pendingCode;
    // The server answers a request with its date folder, or with none. The request is spent
    // by its frame, stored or not: a frame sent again under the same name tells nobody.
    const bool asked =
        m_requested && m_requested->name == name && (code.isEmpty() || code == m_requested->date);
    if (asked)
        m_requested.reset();
    // The pair is spent with its frame; one that cannot be stored gives it back below.
    clear();
    QMetaObject::invokeMethod(m_writer, [this, path, data, name, code, shown, asked] {
        QString error;
        const bool stored = savefile::write(path, data, &error);
        QMetaObject::invokeMethod(this, guarded([this, name, code, shown, asked, stored, error] {
                                      onStored(name, code, shown, asked, stored, error);
                                  }),
                                  Qt::QueuedConnection);
    });
}

void FileLink::onExpectedRefused(qint64 limitBytes) {
    const QString name = m_pendingName;
    const bool update = m_pendingCode == u"updateAPP";
    // The frame is gone with the link; nothing follows for this pair.
    m_pendingName.clear();
    m_pendingCode.clear();
    if (!update) {
        qCWarning(lcFiles) << "recording" << name << "above" << limitBytes << "bytes refused";
        return;
    }
    qCWarning(lcFiles) << "program update" << name << "above" << limitBytes << "bytes refused";
    m_updateRefused = true;
    Q_EMIT updateTooLarge(name, limitBytes);
}

void FileLink::onStored(const QString& name, const QString& code, const QString& shown, bool asked,
                        bool stored, const QString& error) {
    if (!stored) {
        qCWarning(lcFiles) << "recording not stored:" << name << error;
        // As before the writing moved off the window: the announcement stays for a frame
        // sent again, unless a newer one came meanwhile.
        if (m_pendingName.isEmpty()) {
            m_pendingName = name;
            m_pendingCode = code;
        }
        if (asked)
            Q_EMIT problem(
                u"녹취 파일 [%1]을(를) 저장할 수 없습니다: %2"_s.arg(name, error));
        return;
    }
    if (!asked) {
        // Kept for a later press, which then plays it without asking again.
        qCInfo(lcFiles) << "recording stored that was not asked for:" << name;
        return;
    }
    Q_EMIT recordingReady(shown);
}

void FileLink::playRecording(const QString& dateValue, const QString& recfile) {
    // The agent waits for this recording now, whatever becomes of it.
    m_requested.reset();
    const QDate day = QDate::fromString(dateValue.left(10), u"yyyy-MM-dd"_s);
    const QString date = day.toString(u"yyyy-MM-dd"_s);
    // The row's values become a path: anything that could leave the folder is not used.
    if (!day.isValid() || !recordings::isPlainName(recfile)) {
        qCWarning(lcFiles) << "recording name not usable:" << date << recfile;
        Q_EMIT problem(u"녹취 파일 이름 [%1]은(는) 쓸 수 없는 이름이라 재생할 수 "
                                      "없습니다."_s
                           .arg(recfile));
        return;
    }
    const QString base = session().CurDir;
    const QString path = recordings::recordingPath(base, date, recfile);
    // The folders are a cache: a recording that came once is never asked for again.
    if (QFileInfo(path).isFile()) {
        Q_EMIT recordingReady(path);
        return;
    }
    ownerfiles::makeFolder(recordings::dateFolder(base, date));
    // Another press asks again once the link is back.
    if (!m_channel->sendText(recordings::requestMessage(recfile, date))) {
        Q_EMIT problem(u"서버와 연결되어 있지 않아 녹취를 받을 수 "
                                      "없습니다. 연결이 돌아오면 다시 하십시오."_s);
        return;
    }
    m_requested = Request{recfile, date};
}
