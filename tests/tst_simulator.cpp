/*
 * Runs orbsim as a separate process against a test database and checks what it sends, stores and
 * records. Setup fills the tables, writes the configuration, script, update file and one recording
 * into a temporary folder, then starts the process and polls its messaging port until a connection
 * is taken. Test functions then speak to it through Peer objects, which queue incoming frames, and
 * through command(), which uses the process's standard input and output; results are read back
 * with SQL or from the recordings folder. One process and one database serve the whole run, so
 * rows and the phone's state carry over from one test to the next.
 */
#include "app/inifile.h"
#include "link/envelope.h"
#include "testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The configuration written in initTestCase names a host but no port, so these two must agree with
// the ports the server opens by itself.
constexpr quint16 kMessagingPort = 5907;
constexpr quint16 kFilePort = 5909;
// Upper bound for a single wait, not an expected duration: the polling loops leave as soon as
// their condition holds, so a large value costs time only when something fails.
constexpr int kWaitMs = 10000;
constexpr int kRingMs = 300;
// Has to stay well above the 1100 ms that answeredCallIsLoggedAndRecorded talks, or the far end
// would hang up before the test does. It is also a whole number of seconds, because
// farEndHangsUpAfterTalk expects exactly kTalkMs / 1000 = 3 in the log.
constexpr int kTalkMs = 3000;

// The date folder and file the test places for the file channel to serve.
const QString kProbeDate = u"2026-01-02"_s;
const QString kProbeFile = u"probe.wav"_s;
// Not a playable recording. The file channel tests compare only the bytes, so the probe does not
// have to pass wavProblem.
const QByteArray kProbeBytes = "RIFF-probe-bytes";

// Text frames are kept as UTF-8, so both kinds can be compared as plain bytes; the flag is what
// still tells them apart.
struct Frame {
    bool binary = false;
    QByteArray data;
};

// One connection as the client opens it, keeping every frame the server sends in order.
class Peer {
public:
    // Connects the two signals before opening, so that no early frame is missed. Opening is
    // asynchronous: the constructor returns before the handshake is done, and waitConnected has to
    // follow before anything is sent.
    Peer(const QString& host, quint16 port, const QString& resource = u"/"_s) {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
                         [this](const QString& t) {
                             m_frames.append({false, t.toUtf8()});
                         });
        QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, &m_socket,
                         [this](const QByteArray& b) {
                             m_frames.append({true, b});
                         });
        QUrl url;
        url.setScheme(u"ws"_s);
        url.setHost(host);
        url.setPort(port);
        // The query has to be split off, since setPath would percent-encode a '?'. For "/?v=1" q
        // is 1, giving path "/" and query "v=1"; without a '?' q is -1 and left(-1) returns the
        // whole string.
        const qsizetype q = resource.indexOf(u'?');
        url.setPath(resource.left(q));
        if (q >= 0)
            url.setQuery(resource.mid(q + 1));
        m_socket.open(url);
    }

    // Spins the event loop until the handshake ends either way. A refused connection drops back to
    // the unconnected state and ends the loop at once, which lets initTestCase retry quickly
    // instead of spending kWaitMs on each attempt.
    bool waitConnected() {
        QElapsedTimer t;
        t.start();
        while (m_socket.state() != QAbstractSocket::ConnectedState && t.elapsed() < kWaitMs &&
               m_socket.state() != QAbstractSocket::UnconnectedState)
            QTest::qWait(10);
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    // Also true for a connection that was never established, which is what otherResourceIsRefused
    // needs: a failed handshake and a close right after it both count.
    bool waitDisconnected() {
        QElapsedTimer t;
        t.start();
        while (m_socket.state() != QAbstractSocket::UnconnectedState && t.elapsed() < kWaitMs)
            QTest::qWait(10);
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }

    void send(const QByteArray& utf8) { m_socket.sendTextMessage(QString::fromUtf8(utf8)); }
    void sendBinary(const QByteArray& data) { m_socket.sendBinaryMessage(data); }

    // The next frame the server sent, waiting a bounded time for it.
    std::optional<Frame> next() {
        // qWait runs the event loop, and only there do the socket's signals fill the queue.
        // Several frames may arrive in one pass; they stay queued in order, and each call takes
        // one off.
        QElapsedTimer t;
        t.start();
        while (m_frames.isEmpty() && t.elapsed() < kWaitMs)
            QTest::qWait(5);
        if (m_frames.isEmpty())
            return std::nullopt;
        return m_frames.takeFirst();
    }
    // The next frame as a message; nullopt when none came, it was binary or no JSON.
    std::optional<Incoming> nextMessage() {
        // The frame is off the queue even when nullopt comes back for a binary one or for text
        // that does not parse. A test that needs to see the body of a file has to call next()
        // instead.
        const std::optional<Frame> f = next();
        if (!f || f->binary)
            return std::nullopt;
        return parseIncoming(f->data);
    }

private:
    QWebSocket m_socket;
    QList<Frame> m_frames;
};

// The member order is part of the format: the same members sorted by key are among the frames the
// server has to ignore. The ucode slot carries whatever the request needs, a date folder for a
// recording and a version stamp for an update check.
QByteArray fileMessage(const QString& filename, const QString& ucode, const QString& cmd) {
    return writeOrdered({{u"filename"_s, filename}, {u"ucode"_s, ucode}, {u"cmd"_s, cmd}});
}

// What a player needs to take the file: RIFF/WAVE with one PCM format chunk for 8 kHz
// mono 16-bit, sizes that match the file. Returns the reason it is not, empty when it is.
QString wavProblem(const QByteArray& f) {
    // Reads without a bounds check; the size test further down has to come before the first use.
    const auto u32 = [&](int at) {
        return qFromLittleEndian<quint32>(f.constData() + at);
    };
    const auto u16 = [&](int at) {
        return qFromLittleEndian<quint16>(f.constData() + at);
    };
    // 44 bytes are the 12-byte RIFF header, the 24-byte format chunk and the 8-byte data chunk
    // header. The reads below reach byte 43, so a shorter file must be turned away here.
    if (f.size() < 44)
        return u"shorter than a header"_s;
    if (f.left(4) != "RIFF" || f.mid(8, 4) != "WAVE" || f.mid(12, 4) != "fmt ")
        return u"no RIFF/WAVE/fmt"_s;
    // The RIFF size leaves out its own field and the four letters before it: a file of 16044 bytes
    // has to say 16036.
    if (u32(4) != quint32(f.size() - 8))
        return u"RIFF size %1 for a file of %2"_s.arg(u32(4)).arg(f.size());
    // In order: format chunk of 16 bytes, PCM, one channel, 8000 samples a second, 8000 * 2 =
    // 16000 bytes a second, 2 bytes a sample frame, 16 bits a sample.
    if (u32(16) != 16 || u16(20) != 1 || u16(22) != 1 || u32(24) != 8000 || u32(28) != 16000 ||
        u16(32) != 2 || u16(34) != 16)
        return u"not PCM 8 kHz mono 16-bit"_s;
    // The samples must start right after the format chunk and run to the end of the file, so an
    // extra chunk before or after them counts as a problem too.
    if (f.mid(36, 4) != "data" || u32(40) != quint32(f.size() - 44))
        return u"data chunk size %1 for %2 bytes of samples"_s.arg(u32(40)).arg(f.size() - 44);
    // 8000 samples of 2 bytes make 16000 bytes for one second. The caller has talked for at least
    // 1100 ms, so a shorter file means sound was lost.
    if (u32(40) < 8000 * 2)
        return u"less than a second of sound"_s;
    return {};
}

} // namespace

// orbsim as the client meets it: a real process on the fixed ports of the private server's
// address, driven through both channels with the client's own envelopes and through its
// console, its writes checked in the company database.
class TestSimulator : public QObject {
    Q_OBJECT
    TestDb m_db;
    // Declared before m_sim and so destroyed after it: QProcess kills a process that still runs in
    // its destructor, and only then is the folder with its files removed.
    QTemporaryDir m_dir;
    QProcess m_sim;
    QString m_updateBytesPath;
    // The exact contents of the update file, kept to compare with the binary frames of
    // versionCheck and updatePushedOnMessagingChannel.
    QByteArray m_updateBytes;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Must match the folder entry in the [recordings] section. That entry is just "rec" and the
    // process gets no working directory of its own, so the tests expect the server to resolve it
    // beside its configuration file.
    QString recordings() const { return m_dir.filePath(u"rec"_s); }

    // A console command and its one-line reply.
    QString command(const QString& line) {
        // Commands and replies go strictly in step: one line is written, one is read. Waiting on
        // the process does not run the test's event loop, so frames the command causes on a
        // WebSocket are seen only in the next Peer wait. If the process ends or time runs out, the
        // reply comes back empty or cut short and fails the caller's comparison.
        m_sim.write(line.toUtf8() + '\n');
        QElapsedTimer t;
        t.start();
        while (!m_sim.canReadLine() && t.elapsed() < kWaitMs && m_sim.state() == QProcess::Running)
            m_sim.waitForReadyRead(50);
        return QString::fromUtf8(m_sim.readLine()).trimmed();
    }

    // Gives nullptr when the connection is not made in time. The caller owns the connection, and
    // letting go of the pointer ends it, so a test must hold it for as long as the server should
    // see a client.
    std::unique_ptr<Peer> open(quint16 port) {
        auto p = std::make_unique<Peer>(m_db.host(), port);
        return p->waitConnected() ? std::move(p) : nullptr;
    }

    // A messaging connection whose login the server has answered (reply dropped).
    std::unique_ptr<Peer> loggedIn(const QString& mobile = u"01012345678"_s) {
        // Taking the reply off the queue matters: the next frame a test reads then belongs to its
        // own request. Only the kind of reply is checked, not whether the login was accepted,
        // since an unknown number is answered with a LoginReply as well.
        std::unique_ptr<Peer> p = open(kMessagingPort);
        if (!p)
            return nullptr;
        p->send(pcLogin(mobile));
        const std::optional<Incoming> reply = p->nextMessage();
        if (!reply || classify(*reply) != IncomingKind::LoginReply)
            return nullptr;
        return p;
    }

    // The text goes into the statement as it stands, because a table name cannot be bound. That
    // also lets a caller append a condition, as in "callData WHERE ucode = 'U002'". Pass literals
    // only.
    qint64 count(const QString& table) {
        return m_db.query(u"SELECT COUNT(*) FROM "_s + table).integer(0, 0);
    }

    // The last row of the agent's call log.
    ResultSet lastCall(const QString& ucode = u"U001"_s) {
        // Callers address the columns by position: 0 Id, 1 date, 2 time, 3 number, 4 recId, 5
        // calltime, 6 recfile, 7 result, 8 note. Sorting goes by Id and not by date, because some
        // tests insert rows with dates far in the future.
        return m_db.query(u"SELECT `Id`, `date`, DATE_FORMAT(`time`, '%H:%i:%s'), `number`, "
                          u"`recId`, `calltime`, `recfile`, `result`, `note` FROM called "
                          u"WHERE `ucode` = ? ORDER BY `Id` DESC LIMIT 1"_s,
                          {ucode});
    }

    // Nothing else may come before the reply to a request made afterwards: that is how a
    // frame the server had to ignore is shown to have been ignored, without waiting on a
    // clock.
    static void expectProbeAnswerNext(Peer& messaging) {
        // Frames on one connection arrive in order, so an answer to the earlier frame would be at
        // the head of the queue and fail the comparison here. A failed check returns from this
        // helper only; the calling test goes on, already marked as failed.
        messaging.send(pcReqResult());
        const std::optional<Incoming> m = messaging.nextMessage();
        QVERIFY2(m, "no answer to the probe");
        QCOMPARE(m->cmd, u"pc"_s);
        QCOMPARE(m->v[0], u"reqresult"_s);
    }
    // The phone's events, in this order and nothing between them.
    static void expectEvents(Peer& messaging, std::initializer_list<IncomingKind> kinds) {
        // Takes one frame for each kind listed, so an unexpected event in between fails the
        // comparison at that place. Frames after the last kind stay queued for the test.
        for (const IncomingKind expected : kinds) {
            const std::optional<Incoming> m = messaging.nextMessage();
            QVERIFY2(m, "an event did not come");
            QCOMPARE(classify(*m), expected);
        }
    }
    // The file channel's counterpart of expectProbeAnswerNext, asking for the recording placed in
    // initTestCase. The server answers with two frames, a text frame that repeats the request and
    // then the file's bytes as a binary one.
    static void expectRecordingProbeNext(Peer& file) {
        file.send(fileMessage(kProbeFile, kProbeDate, u"recordfile"_s));
        const std::optional<Frame> announce = file.next();
        QVERIFY2(announce, "no answer to the recording probe");
        QCOMPARE(announce->data, fileMessage(kProbeFile, kProbeDate, u"recordfile"_s));
        const std::optional<Frame> body = file.next();
        QVERIFY(body && body->binary);
        QCOMPARE(body->data, kProbeBytes);
    }

private Q_SLOTS:
    // The order matters: tables, update file, recording, configuration and script must be in place
    // before the process starts.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_db.reset();
        // U003 appears in the configuration below but gets no row here on purpose: the login test
        // expects such an agent to be let in with an empty name.
        m_db.exec(u"INSERT INTO `user` (ucode, name) VALUES ('U001', '김상담'), "
                  u"('U002', '박똠펲')"_s);
        // The reply to a caption request carries rows 1 to 6 only, yet 7 and 8 are needed as well,
        // since a button press may store result 8.
        m_db.exec(u"INSERT INTO result (Id, item) VALUES (1, '가망'), (2, '예약'), "
                  u"(3, '통화완료'), (4, '재통화'), (5, '거절'), (6, '기타'), (7, '결번'), "
                  u"(8, '부재')"_s);

        // The server is given the same database account that the [admin] section of this file
        // holds, so both sides work on one server.
        const IniFile admin(qEnvironmentVariable("ORB_TESTDB_CONF"));
        const auto a = [&](const char* key) {
            return admin.readString(u"admin"_s, QString::fromLatin1(key));
        };

        // The length is given because the text contains a zero byte that would otherwise end it:
        // 13 characters and 4 bytes make 17, and 100 repeats make 1700. The zero and 0xff bytes
        // would not survive being handled as text, so the comparison shows the file travels as raw
        // bytes.
        m_updateBytes = QByteArray("ORBELIN-BUILD\0\x01\x02\xff", 17).repeated(100);
        m_updateBytesPath = path(u"orbelin.new"_s);
        QFile update(m_updateBytesPath);
        QVERIFY(update.open(QIODevice::WriteOnly));
        update.write(m_updateBytes);
        update.close();

        // The layout the file channel serves from: one folder per date below the recordings
        // folder, with the file name inside it.
        QVERIFY(QDir().mkpath(recordings() + u'/' + kProbeDate));
        QFile probe(recordings() + u'/' + kProbeDate + u'/' + kProbeFile);
        QVERIFY(probe.open(QIODevice::WriteOnly));
        probe.write(kProbeBytes);
        probe.close();

        QFile config(path(u"sim.conf"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The first arg call fills %1 to %5 in one go, and the other two then fill %6 and %7, the
        // lowest markers left. Several tests lean on these lines: one agent's number is written
        // with hyphens, ring_ms has a comment behind its value, multiline comes back in the
        // caption reply, and version is the stamp versionCheck compares against.
        config.write(u"[listen]\nhost=%1\n"
                     u"[database]\nhost=%2\nport=%3\nuser=%4\npassword=%5\n"
                     u"[agents]\n; agents as the client's login gives their numbers\n"
                     u"01012345678=U001\n010-2222-3333=U002\n01033334444=U003\n"
                     u"[phone]\nring_ms=%6        ; fast, for the test\ntalk_ms=%7\n"
                     u"[results]\nmultiline=101000\n"
                     u"[recordings]\nfolder=rec\n"
                     u"[update]\nfile=orbelin.new\nversion=2026-06-01 00:00:00\n"_s
                         .arg(m_db.host(), a("host"), a("port"), a("user"), a("password"))
                         .arg(kRingMs)
                         .arg(kTalkMs)
                         .toUtf8());
        config.close();

        QFile script(path(u"start.script"_s));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // No other test may use this callback number: scriptRunsAtItsTime finds the row by it and
        // expects exactly one.
        script.write("# a callback request as soon as the server is up\n"
                     "0 callback 0215881234 2\n");
        script.close();

        // Errors go straight to the test's own error output. Standard output is left to the
        // console replies, which command() reads line by line.
        m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_sim.start(QString::fromUtf8(ORBSIM_PATH),
                    {u"--config"_s, path(u"sim.conf"_s), u"--script"_s, path(u"start.script"_s)});
        QVERIFY2(m_sim.waitForStarted(), qPrintable(m_sim.errorString()));

        // Up once the messaging channel takes a connection; a start that fails (the port
        // taken, the database unreachable) ends the process instead.
        QElapsedTimer t;
        // Each attempt drops its connection at once. The loop allows 30 s, more than kWaitMs,
        // because it covers the whole start of the server and not a single answer.
        t.start();
        bool up = false;
        while (!up && m_sim.state() == QProcess::Running && t.elapsed() < 30000) {
            up = open(kMessagingPort) != nullptr;
            if (!up)
                QTest::qWait(100);
        }
        QVERIFY2(up, qPrintable(u"orbsim did not come up; exit code %1"_s.arg(m_sim.exitCode())));
    }

    // Without a running process there is nobody to answer "quit". Otherwise the server has to
    // confirm the command first and then end by itself, within the usual wait.
    void cleanupTestCase() {
        if (m_sim.state() != QProcess::Running)
            return;
        QCOMPARE(command(u"quit"_s), u"ok"_s);
        QVERIFY(m_sim.waitForFinished(kWaitMs));
        // Non-zero also when the sanitizers found a fault or a leak on the way out.
        QCOMPARE(m_sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_sim.exitCode(), 0);
    }

    // The row is written by another process at a moment the test cannot observe, so the table is
    // polled. Running out of time leaves the result empty, and the row count check reports it.
    void scriptRunsAtItsTime() {
        QElapsedTimer t;
        t.start();
        ResultSet r;
        for (;;) {
            r = m_db.query(u"SELECT req, ucode IS NULL, done FROM callback WHERE number = ?"_s,
                           {u"0215881234"_s});
            if (r.rowCount() > 0 || t.elapsed() > kWaitMs)
                break;
            QTest::qWait(50);
        }
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.integer(0, 0), 2);
        // The column is the SQL test "ucode IS NULL", so 1 means that the callback belongs to no
        // agent yet.
        QCOMPARE(r.integer(0, 1), 1);
        QCOMPARE(r.integer(0, 2), 0);
    }

    // v7 is 0 for a number the configuration knows and 1 for one it does not; v8 is the state of
    // the agent's phone. The known agents expect 1 there, so these rows rely on running before a
    // test has logged the phone out.
    void login_data() {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("ucode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("v7");
        QTest::addColumn<QString>("v8");
        QTest::newRow("known") << u"01012345678"_s << u"U001"_s << u"김상담"_s << u"0"_s << u"1"_s;
        QTest::newRow("typed with hyphens")
            << u"010-1234-5678"_s << u"U001"_s << u"김상담"_s << u"0"_s << u"1"_s;
        QTest::newRow("configured with hyphens, name outside KS X 1001")
            << u"01022223333"_s << u"U002"_s << u"박똠펲"_s << u"0"_s << u"1"_s;
        QTest::newRow("agent without a user row")
            << u"01033334444"_s << u"U003"_s << QString() << u"0"_s << u"1"_s;
        QTest::newRow("unknown number")
            << u"01099998888"_s << QString() << QString() << u"1"_s << u"0"_s;
    }
    void login() {
        QFETCH(QString, mobile);
        std::unique_ptr<Peer> p = open(kMessagingPort);
        QVERIFY(p);
        p->send(pcLogin(mobile));
        const std::optional<Incoming> m = p->nextMessage();
        QVERIFY(m);
        QCOMPARE(classify(*m), IncomingKind::LoginReply);
        // The list counts from 0 and the envelope's members from 1: v[1] is v2, and v[6] and v[7]
        // are v7 and v8.
        QTEST(m->v[1], "ucode");
        QTEST(m->v[2], "name");
        QTEST(m->v[6], "v7");
        QTEST(m->v[7], "v8");
    }

    void resultCaptions_data() {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("all six, seven and eight not sent")
            << QString()
            << QStringList{u"가망"_s, u"예약"_s, u"통화완료"_s, u"재통화"_s, u"거절"_s, u"기타"_s};
        QTest::newRow("no row 4: empty caption in its place")
            << u"4"_s
            << QStringList{u"가망"_s, u"예약"_s, u"통화완료"_s, QString(), u"거절"_s, u"기타"_s};
    }
    // The caption row is deleted while the server runs, so the test also shows that captions are
    // read from the database for the request and not kept from the start.
    void resultCaptions() {
        QFETCH(QString, missing);
        QFETCH(QStringList, captions);
        if (!missing.isEmpty())
            m_db.exec(u"DELETE FROM result WHERE Id = ?"_s, {missing.toInt()});
        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        p->send(pcReqResult());
        const std::optional<Incoming> m = p->nextMessage();
        // Put back before the reply is checked, so that a failed check does not leave the table
        // short for later tests. The statement restores row 4 only; a data row that removes
        // another one needs its own restoring.
        if (!missing.isEmpty())
            m_db.exec(u"INSERT INTO result (Id, item) VALUES (4, '재통화')"_s);
        QVERIFY(m);
        QCOMPARE(classify(*m), IncomingKind::ResultReply);
        // v2 to v7 hold the six captions, as the end of the range is exclusive. A missing row must
        // leave an empty slot, or the captions after it would move onto the wrong buttons. v8
        // repeats the multiline setting.
        QCOMPARE(QStringList(m->v.begin() + 1, m->v.begin() + 7), captions);
        QCOMPARE(m->v[7], u"101000"_s);
    }

    // Brackets the talk time from both sides. sinceCall starts before dialling and so includes the
    // ringing, which makes it too long; sinceConnect starts once the Connect event has been read
    // and stops before the hangup is sent, so it cannot exceed the real talk.
    void answeredCallIsLoggedAndRecorded() {
        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        QElapsedTimer sinceCall;
        sinceCall.start();
        p->send(callCommand(u"U001"_s, u"010-5555-0001"_s, 4711, false));
        expectEvents(*p, {IncomingKind::OffHook, IncomingKind::Connect});
        QElapsedTimer sinceConnect;
        sinceConnect.start();
        // Long enough for a full second of talk and sound, and short enough to hang up before the
        // far end does at kTalkMs.
        QTest::qWait(1100);
        const qint64 talkedAtLeast = sinceConnect.elapsed();
        p->send(hangupCommand(u"U001"_s));
        expectEvents(*p, {IncomingKind::Idle});
        const qint64 talkedAtMost = sinceCall.elapsed();

        // Read without polling, so the server must have written the row before it sends Idle.
        const ResultSet r = lastCall();
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.text(0, 3), u"01055550001"_s);
        QCOMPARE(r.integer(0, 4), 4711);
        // Talk seconds as measured by the server lie within what the test saw around it.
        const qint64 seconds = r.integer(0, 5);
        // The lower bound rounds down and the upper one up, so the server may round either way.
        // With 1100 ms of talk and 1500 ms in all, 1100 / 1000 = 1 and (1500 + 999) / 1000 = 2,
        // and both 1 and 2 pass.
        QVERIFY2(seconds >= 1 && seconds >= talkedAtLeast / 1000 &&
                     seconds <= (talkedAtMost + 999) / 1000,
                 qPrintable(u"calltime %1 s"_s.arg(seconds)));
        // Result and note stay NULL until the agent presses a button, so a call without a result
        // can be told from one with an empty note.
        QVERIFY(r.isNull(0, 7));
        QVERIFY(r.isNull(0, 8));

        const QString date = r.text(0, 1);
        const QString recfile = r.text(0, 6);
        // The name is built from the row's own date and time: a call on 2026-01-02 at 10:11:12
        // gives 20260102_101112_01055550001.wav. The copies are needed because remove() changes
        // the string it is called on.
        QCOMPARE(recfile, QString(date).remove(u'-') + u'_' + QString(r.text(0, 2)).remove(u':') +
                              u"_01055550001.wav"_s);
        QFile wav(recordings() + u'/' + date + u'/' + recfile);
        QVERIFY2(wav.open(QIODevice::ReadOnly), qPrintable(wav.fileName()));
        const QByteArray bytes = wav.readAll();
        QCOMPARE(wavProblem(bytes), QString());

        // The client fetches it over the file channel by the row's date and file name.
        std::unique_ptr<Peer> f = open(kFilePort);
        QVERIFY(f);
        f->send(fileMessage(recfile, date, u"recordfile"_s));
        const std::optional<Frame> announce = f->next();
        QVERIFY(announce && !announce->binary);
        const std::optional<Incoming> a = parseIncoming(announce->data);
        QVERIFY(a);
        QCOMPARE(a->filename, recfile);
        // In the announcement the ucode member repeats the date folder and not an agent's code.
        QCOMPARE(a->ucode, date);
        const std::optional<Frame> body = f->next();
        QVERIFY(body && body->binary);
        QCOMPARE(body->data, bytes);
    }

    // No hangup is sent here: Idle has to come from the server when talk_ms has passed. As that
    // end is timed by the server itself, calltime is compared exactly, 3000 / 1000 = 3.
    void farEndHangsUpAfterTalk() {
        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        p->send(callCommand(u"U001"_s, u"0215550011"_s, 0, true));
        expectEvents(*p, {IncomingKind::OffHook, IncomingKind::Connect, IncomingKind::Idle});
        const ResultSet r = lastCall();
        QCOMPARE(r.text(0, 3), u"0215550011"_s);
        QCOMPARE(r.integer(0, 4), 0);
        QCOMPARE(r.integer(0, 5), kTalkMs / 1000);
        QVERIFY(QFile::exists(recordings() + u'/' + r.text(0, 1) + u'/' + r.text(0, 6)));
    }

    // The last digit selects this case: the number ends in 0, so no Connect comes between OffHook
    // and Idle. An unanswered outgoing call is still logged, with no talk time and no recording.
    void numberEndingInZeroIsNeverAnswered() {
        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        const qint64 before = count(u"called"_s);
        p->send(callCommand(u"U001"_s, u"010-5555-0010"_s, 12, false));
        expectEvents(*p, {IncomingKind::OffHook, IncomingKind::Idle});

        QCOMPARE(count(u"called"_s), before + 1);
        const ResultSet r = lastCall();
        QCOMPARE(r.text(0, 3), u"01055550010"_s);
        QCOMPARE(r.integer(0, 4), 12);
        QCOMPARE(r.integer(0, 5), 0);
        QCOMPARE(r.text(0, 6), QString());
        // An empty and a null QString compare equal, so the check above would accept NULL too.
        // This one requires a stored empty string.
        QVERIFY(!r.isNull(0, 6));
        QVERIFY(r.isNull(0, 7));
    }

    // The stored column is what must end up in the row: in "it's 100%" the quote turns into a
    // space and the percent sign into the character 0x1f, and a plain line feed becomes a carriage
    // return with line feed.
    void buttonStoresOnTheAgentsLastCall_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Korean") << u"통화 좋음 똠"_s << true << 3 << u"통화 좋음 똠"_s;
        QTest::newRow("cleaned quote and percent")
            << u"it's 100%"_s << false << 1 << u"it s 100\x1f"_s;
        QTest::newRow("two lines") << u"첫째\n둘째"_s << false << 6 << u"첫째\r\n둘째"_s;
        QTest::newRow("no note, no answer") << QString() << false << 8 << QString();
    }
    void buttonStoresOnTheAgentsLastCall() {
        QFETCH(QString, note);
        QFETCH(bool, multiLine);
        QFETCH(int, button);
        QFETCH(QString, stored);
        // An older row of the agent dated later, the agent's last row, another agent's
        // row after it: only the middle one is the agent's last call by Id.
        const QString insert = u"INSERT INTO called (`date`, `time`, ucode, number, recId) "
                               u"VALUES (?, '10:00:00', ?, '0101', 0)"_s;
        m_db.exec(insert, {u"2031-01-01"_s, u"U001"_s});
        // Has to be read right after its insert, as the next insert replaces it.
        const qint64 older = qint64(m_db.admin().lastInsertId());
        m_db.exec(insert, {u"2026-12-01"_s, u"U001"_s});
        const qint64 last = qint64(m_db.admin().lastInsertId());
        m_db.exec(insert, {u"2026-12-01"_s, u"U002"_s});
        const qint64 other = qint64(m_db.admin().lastInsertId());

        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        p->send(buttonCommand(u"U001"_s, multiLine, button, note));
        const std::optional<Incoming> m = p->nextMessage();
        QVERIFY(m);
        QCOMPARE(classify(*m), IncomingKind::UpdateResult);

        const ResultSet r =
            m_db.query(u"SELECT Id, result, note FROM called WHERE Id IN (?, ?, ?) ORDER BY Id"_s,
                       {older, last, other});
        // Sorted by Id, the rows come back in the order they were inserted: 0 is the agent's older
        // row, 1 the last one and 2 the other agent's. Only row 1 may have changed.
        QCOMPARE(r.rowCount(), 3);
        QVERIFY(r.isNull(0, 1) && r.isNull(0, 2));
        QCOMPARE(r.integer(1, 1), button);
        QCOMPARE(r.text(1, 2), stored);
        QVERIFY(!r.isNull(1, 2));
        QVERIFY(r.isNull(2, 1) && r.isNull(2, 2));
    }

    // A result pressed while the call still runs belongs to that call, whose row is written
    // when it ends: never to the agent's call before it, another customer's.
    void buttonDuringACallWaitsForItsRow() {
        m_db.exec(u"INSERT INTO called (`date`, `time`, ucode, number, recId) "
                  u"VALUES ('2026-12-01', '10:00:00', 'U001', '0101', 0)"_s);
        const qint64 earlier = qint64(m_db.admin().lastInsertId());
        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        p->send(callCommand(u"U001"_s, u"010-5555-0002"_s, 77, false));
        expectEvents(*p, {IncomingKind::OffHook, IncomingKind::Connect});
        p->send(buttonCommand(u"U001"_s, false, 5, u"통화 중 결과"_s));
        p->send(hangupCommand(u"U001"_s));
        // The button is confirmed at once, before Idle and so before the call has a row. The
        // server has to hold result and note until it writes that row.
        expectEvents(*p, {IncomingKind::UpdateResult, IncomingKind::Idle});

        const ResultSet r = lastCall();
        QCOMPARE(r.text(0, 3), u"01055550002"_s);
        QCOMPARE(r.integer(0, 7), 5);
        QCOMPARE(r.text(0, 8), u"통화 중 결과"_s);
        const ResultSet before =
            m_db.query(u"SELECT result, note FROM called WHERE Id = ?"_s, {earlier});
        QVERIFY2(before.isNull(0, 0) && before.isNull(0, 1),
                 "the result went on the agent's earlier call");
    }

    // Both tables are emptied first, because the test counts rows exactly and rows left by others
    // would be handed out before its own.
    void reqCallDataHandsOutFreeRowsInTurn() {
        m_db.exec(u"DELETE FROM callData"_s);
        m_db.exec(u"DELETE FROM userData"_s);
        // This row has the lowest Id but is already marked as handed, so it must be passed over.
        // Its count at the end shows that it still belongs to U002.
        m_db.exec(u"INSERT INTO callData (number, infor1, handed, ucode) "
                  u"VALUES ('01077770001', '이미 줌', 1, 'U002')"_s);
        // One row has an empty string and the other a NULL among the infor columns; the client
        // gets an empty slot for both.
        m_db.exec(u"INSERT INTO callData (number, infor1, infor2, infor3, infor4, handed) "
                  u"VALUES ('01077770002', '김철수', '부산', 'VIP', '', 0), "
                  u"('01077770003', '이영희', NULL, '똠', '4', 0)"_s);
        const ResultSet ids = m_db.query(u"SELECT Id FROM callData WHERE handed = 0 ORDER BY Id"_s);
        QCOMPARE(ids.rowCount(), 2);

        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        const QList<QStringList> expected{
            {u"01077770002"_s, u"김철수"_s, u"부산"_s, u"VIP"_s, QString()},
            {u"01077770003"_s, u"이영희"_s, QString(), u"똠"_s, u"4"_s},
        };
        // One request moves one row: the client gets number and infor1 to infor4, the source row
        // is marked with the agent, and a userData row is made whose recId is the Id of the source
        // row. The tables are read straight after the reply, so the changes must be stored before
        // it is sent.
        for (int i = 0; i < 2; ++i) {
            p->send(reqCallDataCommand(u"U001"_s));
            const std::optional<Incoming> m = p->nextMessage();
            QVERIFY(m);
            QCOMPARE(classify(*m), IncomingKind::ReqCallData);
            QCOMPARE(m->v[0], u"U001"_s);
            QCOMPARE(QStringList(m->v.begin() + 1, m->v.begin() + 6), expected.at(i));

            const qint64 id = ids.integer(i, 0);
            const ResultSet c =
                m_db.query(u"SELECT handed, ucode FROM callData WHERE Id = ?"_s, {id});
            QCOMPARE(c.integer(0, 0), 1);
            QCOMPARE(c.text(0, 1), u"U001"_s);
            const ResultSet u = m_db.query(
                u"SELECT ucode, number, infor1, infor2, infor3, infor4, done, callcnt, note, "
                u"`date` = CURDATE() FROM userData WHERE recId = ?"_s,
                {id});
            QCOMPARE(u.rowCount(), 1);
            QCOMPARE(u.text(0, 0), u"U001"_s);
            QCOMPARE(
                (QStringList{u.text(0, 1), u.text(0, 2), u.text(0, 3), u.text(0, 4), u.text(0, 5)}),
                expected.at(i));
            QCOMPARE(u.integer(0, 6), 0);
            QCOMPARE(u.integer(0, 7), 0);
            // The note has to start as an empty string and not as NULL; the text comparison alone
            // could not tell the two apart.
            QVERIFY(!u.isNull(0, 8));
            QCOMPARE(u.text(0, 8), QString());
            QCOMPARE(u.integer(0, 9), 1);
        }

        // None left: the reply still comes, with empty slots, and no call target is made.
        p->send(reqCallDataCommand(u"U001"_s));
        const std::optional<Incoming> m = p->nextMessage();
        QVERIFY(m);
        QCOMPARE(classify(*m), IncomingKind::ReqCallData);
        QCOMPARE(m->v[0], u"U001"_s);
        // QStringList(5) is a list of five empty strings, one for the number and four for the
        // infor slots.
        QCOMPARE(QStringList(m->v.begin() + 1, m->v.begin() + 6), QStringList(5));
        QCOMPARE(count(u"userData"_s), 2);
        QCOMPARE(count(u"callData WHERE ucode = 'U002'"_s), 1);
    }

    // Each row uses its own number, because the ring table is searched by number and must hold
    // exactly one match.
    void incomingCall_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("talked");
        QTest::newRow("answered at the desk") << u"0318889991"_s << u"answer"_s << true;
        QTest::newRow("answered on the phone") << u"0318889992"_s << u"console answer"_s << true;
        QTest::newRow("rejected at the desk") << u"0318889993"_s << u"reject"_s << false;
        QTest::newRow("caller gives up") << u"0318889994"_s << u"console hangup"_s << false;
    }
    void incomingCall() {
        QFETCH(QString, number);
        QFETCH(QString, how);
        QFETCH(bool, talked);
        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        const qint64 callsBefore = count(u"called"_s);

        // Without a user code the ring goes to the one agent logged in.
        QVERIFY(command(u"ring "_s + number).startsWith(u"ok"_s));
        std::optional<Incoming> m = p->nextMessage();
        QVERIFY(m);
        QCOMPARE(classify(*m), IncomingKind::Ring);
        QCOMPARE(m->v[0], u"U001"_s);
        QCOMPARE(m->v[1], number);
        // Read right after the Ring event, so the row must already exist when the client is told.
        // The date is compared inside the database, by its own clock.
        const ResultSet ring = m_db.query(
            u"SELECT ucode, done, `date` = CURDATE() FROM ring WHERE number = ?"_s, {number});
        QCOMPARE(ring.rowCount(), 1);
        QCOMPARE(ring.text(0, 0), u"U001"_s);
        QCOMPARE(ring.integer(0, 1), 0);
        QCOMPARE(ring.integer(0, 2), 1);

        // Desk cases send the client's command over the socket, while the others go to the console
        // as if done on the phone. mid(8) cuts off "console ", so "console answer" becomes
        // "answer".
        if (how == u"answer")
            p->send(answerCommand(u"U001"_s));
        else if (how == u"reject")
            p->send(rejectCommand(u"U001"_s));
        else
            QCOMPARE(command(how.mid(8)), u"ok"_s);
        // Only an answered call reports Connect and needs a hangup. A rejected or abandoned one
        // goes straight from Ring to Idle.
        if (talked) {
            m = p->nextMessage();
            QVERIFY(m);
            QCOMPARE(classify(*m), IncomingKind::Connect);
            p->send(hangupCommand(u"U001"_s));
        }
        m = p->nextMessage();
        QVERIFY(m);
        QCOMPARE(classify(*m), IncomingKind::Idle);

        // Unlike an unanswered outgoing call, an incoming call that nobody took adds no row to the
        // call log.
        QCOMPARE(count(u"called"_s), callsBefore + (talked ? 1 : 0));
        if (talked) {
            const ResultSet r = lastCall();
            QCOMPARE(r.text(0, 3), number);
            // A negative recId marks an incoming call here; outgoing calls carry the target's Id,
            // or 0 when there is none.
            QVERIFY(r.integer(0, 4) < 0);
            QVERIFY(!r.text(0, 6).isEmpty());
        }
    }

    // The rows depend on their order, as each starts from the state the one before it left: logged
    // out, in, gone and in again. The last one must leave the phone logged in, because later tests
    // dial with it.
    void phoneLoginState_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<QString>("v2");
        QTest::addColumn<QString>("replyV8");
        QTest::newRow("logout") << u"logout"_s << u"login"_s << u"0"_s << u"0"_s;
        QTest::newRow("login") << u"login U001"_s << u"login"_s << u"1"_s << u"1"_s;
        QTest::newRow("gone") << u"gone"_s << u"disconnected"_s << QString() << u"0"_s;
        QTest::newRow("back") << u"login"_s << u"login"_s << u"1"_s << u"1"_s;
    }
    void phoneLoginState() {
        QFETCH(QString, command);
        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        // The fetched column hides the member function of the same name, hence this->.
        QCOMPARE(this->command(command), u"ok"_s);
        const std::optional<Incoming> m = p->nextMessage();
        QVERIFY(m);
        QTEST(m->cmd, "cmd");
        QCOMPARE(m->v[0], u"U001"_s);
        QTEST(m->v[1], "v2");
        // A client that logs in now is told the phone's state in the reply.
        std::unique_ptr<Peer> later = open(kMessagingPort);
        QVERIFY(later);
        later->send(pcLogin(u"01012345678"_s));
        const std::optional<Incoming> reply = later->nextMessage();
        QVERIFY(reply);
        QTEST(reply->v[7], "replyV8");
    }

    void dialWhilePhoneLoggedOutIsIgnored() {
        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        QCOMPARE(command(u"logout"_s), u"ok"_s);
        std::optional<Incoming> m = p->nextMessage();
        QVERIFY(m);
        // This would be a valid call with the phone logged in. An OffHook for it would arrive
        // ahead of the probe's answer and fail the check.
        p->send(callCommand(u"U001"_s, u"01011112221"_s, 0, false));
        expectProbeAnswerNext(*p);
        // Brings the phone back for the tests that follow, and its event is taken off the queue to
        // confirm it.
        QCOMPARE(command(u"login"_s), u"ok"_s);
        m = p->nextMessage();
        QVERIFY(m);
        QCOMPARE(m->v[1], u"1"_s);
    }

    // The sms text keeps its double space and percent sign, so everything after the number is
    // taken as it stands, while calldata splits its words into the infor columns. IFNULL shows a
    // missing agent as "-", which keeps NULL distinct from an empty code.
    void consoleAddsRows_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message"); // what the client is told; empty: nothing
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("sms") << u"sms 01055554444 안녕하세요  고객님 100%"_s << u"sms"_s
                             << u"SELECT number, content, ucode, done, `date` = CURDATE() "
                                u"FROM sms ORDER BY Id DESC LIMIT 1"_s
                             << QStringList{u"01055554444"_s, u"안녕하세요  고객님 100%"_s,
                                            u"U001"_s, u"0"_s, u"1"_s};
        QTest::newRow("callback") << u"callback 0215440000 3"_s << QString()
                                  << u"SELECT number, req, IFNULL(ucode, '-'), done, "
                                     u"`date` = CURDATE() FROM callback ORDER BY Id DESC LIMIT 1"_s
                                  << QStringList{u"0215440000"_s, u"3"_s, u"-"_s, u"0"_s, u"1"_s};
        QTest::newRow("call data")
            << u"calldata 01066667777 홍길동 서울"_s << QString()
            << u"SELECT number, infor1, infor2, infor3, handed FROM callData "
               u"ORDER BY Id DESC LIMIT 1"_s
            << QStringList{u"01066667777"_s, u"홍길동"_s, u"서울"_s, QString(), u"0"_s};
    }
    void consoleAddsRows() {
        QFETCH(QString, command);
        QFETCH(QString, message);
        QFETCH(QString, query);
        QFETCH(QStringList, row);
        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        QVERIFY(this->command(command).startsWith(u"ok"_s));
        // A command without a message must leave the client untold, so the probe's answer has to
        // be the very next frame.
        if (message.isEmpty()) {
            expectProbeAnswerNext(*p);
        } else {
            const std::optional<Incoming> m = p->nextMessage();
            QVERIFY(m);
            QCOMPARE(m->cmd, message);
            QCOMPARE(m->v[0], u"U001"_s);
        }
        const ResultSet r = m_db.query(query);
        QCOMPARE(r.rowCount(), 1);
        QStringList got;
        for (int c = 0; c < r.columnCount(); ++c)
            got.append(r.text(0, c));
        QCOMPARE(got, row);
    }

    // The reply column holds only the beginning of the expected line, so the rest of an error text
    // can change without breaking the test.
    void consoleErrors_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reply");
        QTest::newRow("unknown") << u"frobnicate now"_s << u"error: unknown command"_s;
        QTest::newRow("ring without number") << u"ring"_s << u"error: usage"_s;
        QTest::newRow("ring with hyphens") << u"ring 031-888-9999"_s << u"error: usage"_s;
        QTest::newRow("ring unknown agent") << u"ring 0318889999 U999"_s << u"error: no agent"_s;
        QTest::newRow("answer when idle") << u"answer U002"_s << u"error: the phone"_s;
        QTest::newRow("callback without req") << u"callback 0215440000 soon"_s << u"error: usage"_s;
        QTest::newRow("sms without text") << u"sms 01055554444"_s << u"error: usage"_s;
        QTest::newRow("drop what") << u"drop everything"_s << u"error: usage"_s;
        QTest::newRow("update missing file")
            << u"update /nonexistent/orbelin"_s << u"error: cannot read"_s;
    }
    void consoleErrors() {
        QFETCH(QString, command);
        QFETCH(QString, reply);
        // Counted before and after, because a refused command must not leave a ring or callback
        // row behind.
        const qint64 rings = count(u"ring"_s);
        const qint64 callbacks = count(u"callback"_s);
        const QString got = this->command(command);
        QVERIFY2(got.startsWith(reply), qPrintable(got));
        QCOMPARE(count(u"ring"_s), rings);
        QCOMPARE(count(u"callback"_s), callbacks);
    }

    // The configured version is 2026-06-01 00:00:00, and only an older stamp gets the file. The
    // older one ends in 58 because a stamp with odd seconds is ignored altogether, as
    // badInputIsIgnored checks.
    void versionCheck_data() {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<bool>("offered");
        QTest::newRow("older program") << u"2026-05-31 23:59:58"_s << true;
        QTest::newRow("same stamp") << u"2026-06-01 00:00:00"_s << false;
        QTest::newRow("newer program") << u"2027-01-01 10:00:00"_s << false;
    }
    void versionCheck() {
        QFETCH(QString, stamp);
        QFETCH(bool, offered);
        std::unique_ptr<Peer> f = open(kFilePort);
        QVERIFY(f);
        f->send(fileMessage(u"orbelin"_s, stamp, u"updateAPP"_s));
        if (offered) {
            const std::optional<Frame> announce = f->next();
            QVERIFY(announce && !announce->binary);
            // The announcement has updateAPP in the ucode member too, where the request had the
            // program's stamp.
            QCOMPARE(announce->data, fileMessage(u"orbelin"_s, u"updateAPP"_s, u"updateAPP"_s));
            const std::optional<Frame> body = f->next();
            QVERIFY(body && body->binary);
            QCOMPARE(body->data, m_updateBytes);
        }
        // Covers both cases: with no offer the probe's answer must be the first frame, and after
        // an offer nothing may follow the file.
        expectRecordingProbeNext(*f);
    }

    // The same two frames as on the file channel, but sent without a request and to a client on
    // the messaging channel. The word after the path is the name the client is told.
    void updatePushedOnMessagingChannel() {
        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        QVERIFY(
            command(u"update "_s + m_updateBytesPath + u" Orbelin"_s).startsWith(u"ok sent to"_s));
        const std::optional<Frame> announce = p->next();
        QVERIFY(announce && !announce->binary);
        const std::optional<Incoming> m = parseIncoming(announce->data);
        QVERIFY(m);
        QCOMPARE(classify(*m), IncomingKind::UpdateApp);
        QCOMPARE(m->filename, u"Orbelin"_s);
        QCOMPARE(m->ucode, u"updateAPP"_s);
        const std::optional<Frame> body = p->next();
        QVERIFY(body && body->binary);
        QCOMPARE(body->data, m_updateBytes);
    }

    // Most rows start from a valid frame and spoil one thing, so that a row fails for the reason
    // it names. The two lambdas add text frames for one channel each; the binary rows are added by
    // hand.
    void badInputIsIgnored_data() {
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QByteArray>("frame");
        const auto messaging = [](const char* name, const QByteArray& frame) {
            QTest::newRow(name) << false << false << frame;
        };
        const auto file = [](const char* name, const QByteArray& frame) {
            QTest::newRow(name) << true << false << frame;
        };
        const QByteArray call = callCommand(u"U001"_s, u"01011112221"_s, 0, false);

        messaging("not JSON", "call 01011112221");
        messaging("JSON array", "[\"call\",\"U001\"]");
        messaging("empty object", "{}");
        // Should the pattern no longer match, the valid call would go out unchanged, and its
        // events would fail the probe. The replacements below are guarded the same way.
        messaging("members out of order",
                  QByteArray(call).replace("{\"cmd\":\"call\",\"v1\":\"U001\"",
                                           "{\"v1\":\"U001\",\"cmd\":\"call\""));
        messaging("v8 missing", QByteArray(call).replace(",\"v8\":\"\"", ""));
        // The leading zero goes as well, because JSON does not allow one in a number. The frame is
        // therefore still valid JSON and differs only in the type of the member.
        messaging("number as a JSON number",
                  QByteArray(call).replace("\"01011112221\"", "1011112221"));
        messaging("white space", QJsonDocument::fromJson(call).toJson(QJsonDocument::Indented));
        messaging("unknown command", envelope(u"dial"_s, {u"U001"_s, u"01011112221"_s}));
        messaging("call with hyphens",
                  envelope(u"call"_s, {u"U001"_s, u"010-1111-2221"_s, u"0"_s, u"0"_s}));
        messaging("call with no number", envelope(u"call"_s, {u"U001"_s, {}, u"0"_s, u"0"_s}));
        messaging("call for another agent", callCommand(u"U002"_s, u"01011112221"_s, 0, false));
        messaging("call with a negative target",
                  envelope(u"call"_s, {u"U001"_s, u"01011112221"_s, u"-5"_s, u"0"_s}));
        messaging("call with flag 2",
                  envelope(u"call"_s, {u"U001"_s, u"01011112221"_s, u"0"_s, u"2"_s}));
        messaging("call with v5",
                  envelope(u"call"_s, {u"U001"_s, u"01011112221"_s, u"0"_s, u"0"_s, u"x"_s}));
        messaging("hangup while idle", hangupCommand(u"U001"_s));
        messaging("answer while idle", answerCommand(u"U001"_s));
        messaging("reject while idle", rejectCommand(u"U001"_s));
        messaging("button 9", envelope(u"button"_s, {u"U001"_s, u"0"_s, u"9"_s, u"x"_s}));
        messaging("reqcalldata with a slot",
                  envelope(u"reqcalldata"_s, {u"U001"_s, u"01011112221"_s}));
        messaging("pc with another operation", envelope(u"pc"_s, {u"logout"_s}));
        messaging("login without a number", envelope(u"pc"_s, {u"login"_s}));
        // 2 << 20 is 2 * 1048576 = 2097152 digits of one byte each. The connection must survive
        // the frame, since the probe follows on the same one.
        messaging("two megabytes", envelope(u"call"_s, {u"U001"_s, QString(2 << 20, u'1')}));
        QTest::newRow("binary on messaging") << false << true << call;

        const QByteArray probe = fileMessage(kProbeFile, kProbeDate, u"recordfile"_s);
        file("file: not JSON", "recordfile probe.wav");
        file("file: the messaging envelope", envelope(u"recordfile"_s, {kProbeFile, kProbeDate}));
        // QJsonObject sorts its keys, which gives cmd, filename, ucode in place of filename,
        // ucode, cmd. The contents are otherwise those of the valid probe.
        file("file: members sorted",
             QJsonDocument(QJsonDocument::fromJson(probe).object()).toJson(QJsonDocument::Compact));
        file("file: cmd missing",
             writeOrdered({{u"filename"_s, kProbeFile}, {u"ucode"_s, kProbeDate}}));
        // Seen from rec/2026-01-02 this path leads to the test's own sim.conf, and so does the
        // next row's date "..". Because the file exists, silence shows that the path was refused
        // and not merely that nothing was found.
        file("file: climbing out by name",
             fileMessage(u"../../sim.conf"_s, kProbeDate, u"recordfile"_s));
        file("file: climbing out by date", fileMessage(u"sim.conf"_s, u".."_s, u"recordfile"_s));
        file("file: date not a date", fileMessage(kProbeFile, u"2026-13-02"_s, u"recordfile"_s));
        file("file: missing recording", fileMessage(u"nothing.wav"_s, kProbeDate, u"recordfile"_s));
        // Both version checks carry a stamp older than the configured one, so a server that
        // overlooked the odd seconds or the capital letter would answer with the update file.
        file("file: version check with odd seconds",
             fileMessage(u"orbelin"_s, u"2026-05-31 23:59:59"_s, u"updateAPP"_s));
        file("file: version check with capitals",
             fileMessage(u"Orbelin"_s, u"2026-05-31 23:59:58"_s, u"updateAPP"_s));
        file("file: unknown request", fileMessage(kProbeFile, kProbeDate, u"deletefile"_s));
        QTest::newRow("binary on file") << true << true << probe;
    }
    void badInputIsIgnored() {
        QFETCH(bool, file);
        QFETCH(bool, binary);
        QFETCH(QByteArray, frame);
        std::unique_ptr<Peer> p = file ? open(kFilePort) : loggedIn();
        QVERIFY(p);
        if (binary)
            p->sendBinary(frame);
        else
            p->send(frame);
        // Still there, still on the same connection, and nothing was sent for the frame.
        if (file)
            expectRecordingProbeNext(*p);
        else
            expectProbeAnswerNext(*p);
        // The process is shared, so one that ended here would take the remaining tests down with
        // it.
        QCOMPARE(m_sim.state(), QProcess::Running);
    }

    void otherResourceIsRefused_data() {
        QTest::addColumn<quint16>("port");
        QTest::addColumn<QString>("resource");
        QTest::newRow("messaging, other path") << kMessagingPort << u"/phone"_s;
        QTest::newRow("file, with a query") << kFilePort << u"/?v=1"_s;
    }
    // Makes the Peer directly and not through open(), which would give back nullptr for a
    // connection that is not established and leave nothing to look at.
    void otherResourceIsRefused() {
        QFETCH(quint16, port);
        QFETCH(QString, resource);
        Peer p(m_db.host(), port, resource);
        QVERIFY(p.waitDisconnected());
        // Whatever the handshake made of it, the server still takes the client's "/".
        std::unique_ptr<Peer> fine = loggedIn();
        QVERIFY(fine);
    }

    void dropClosesOnlyTheNamedChannel() {
        std::unique_ptr<Peer> p = loggedIn();
        QVERIFY(p);
        std::unique_ptr<Peer> f = open(kFilePort);
        QVERIFY(f);
        QVERIFY(command(u"drop messaging"_s).startsWith(u"ok"_s));
        QVERIFY(p->waitDisconnected());
        // The file connection was opened before the drop, so an answer on it shows that it was
        // left alone and not merely that a new one can be made.
        expectRecordingProbeNext(*f);
    }
};

// Gives the test an event loop without a GUI and runs the private slots in the order they are
// declared, which the tests sharing state depend on. The moc output has to be included below
// because the Q_OBJECT class lives in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
