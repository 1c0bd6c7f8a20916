#include "link/messagingchannel.h"
#include "scriptedserver.h"
#include "tcpproxy.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// The socket wrapper both channels use, against real WebSocket servers: a server killed and
// started again, one that stops answering behind a live TCP connection, and frames past the
// limits.
class TestMessagingChannel : public QObject {
    Q_OBJECT

    const QString m_host = qEnvironmentVariable("ORB_DB_HOST", u"127.0.0.77"_s);

    // The owner's part: this message announces a binary one.
    inline static const QByteArray kAnnouncement = R"({"cmd":"updateAPP"})";
    static void expectAfterAnnouncement(MessagingChannel& channel) {
        QObject::connect(&channel, &MessagingChannel::textReceived, &channel,
                         [&channel](const QByteArray& text) {
                             if (text == kAnnouncement)
                                 channel.expectBinary();
                         });
    }

    // Short waits, so that a test sees several attempts; the rules are the same.
    static MessagingChannel::Settings quick() {
        MessagingChannel::Settings s;
        s.firstRetryMs = 50;
        s.longestRetryMs = 400;
        s.pongDeadlineMs = 900;
        return s;
    }

private Q_SLOTS:
    // Several faults of one certificate: the agent hears the one that makes the others
    // beside the point, whatever order the TLS library lists them in.
    void refusalNamesTheDecidingFault_data() {
        QTest::addColumn<QList<QSslError>>("errors");
        QTest::addColumn<QString>("words");
        const QSslError mismatch(QSslError::HostNameMismatch);
        const QSslError selfSigned(QSslError::SelfSignedCertificate);
        const QSslError expired(QSslError::CertificateExpired);
        QTest::newRow("another CA and another name")
            << QList<QSslError>{mismatch, selfSigned} << u"알 수 없는 기관"_s;
        QTest::newRow("the same, listed the other way")
            << QList<QSslError>{selfSigned, mismatch} << u"알 수 없는 기관"_s;
        QTest::newRow("expired, another name") << QList<QSslError>{mismatch, expired}
                                               << u"유효 기간"_s;
        QTest::newRow("another name alone") << QList<QSslError>{mismatch} << u"다른 서버"_s;
        QTest::newRow("revoked") << QList<QSslError>{QSslError(QSslError::CertificateRevoked)}
                                 << u"확인할 수 없어"_s;
        QTest::newRow("none") << QList<QSslError>{} << u"확인할 수 없어"_s;
    }
    void refusalNamesTheDecidingFault() {
        QFETCH(QList<QSslError>, errors);
        QFETCH(QString, words);
        const QString text = tlsRefusalText(errors);
        QVERIFY2(text.contains(words), qPrintable(u"%1 does not say %2"_s.arg(text, words)));
    }

    void defaultsLetAnUpdateThrough() {
        const MessagingChannel::Settings s;
        QCOMPARE(s.firstRetryMs, 1000);
        QCOMPARE(s.longestRetryMs, 30000);
        QCOMPARE(s.pongDeadlineMs, 15000);
        QCOMPARE(s.maxTextBytes, 1024 * 1024);
        QVERIFY2(s.maxBinaryBytes >= 64 * 1024 * 1024, "recordings and updates must fit");
    }

    // A server that goes away and comes back: the link is found again with a growing wait,
    // and every reopening says so, so that the owner logs in again.
    void killedServerComingBackIsReconnected() {
        auto server = std::make_unique<ScriptedServer>(m_host, 0);
        QVERIFY2(server->isListening(), "the scripted server must listen");
        const quint16 port = server->port();

        MessagingChannel channel;
        channel.setSettings(quick());
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy closed(&channel, &MessagingChannel::closed);
        QSignalSpy retries(&channel, &MessagingChannel::reconnecting);
        channel.open(m_host, port);
        QTRY_COMPARE(opened.size(), 1);

        server.reset(); // killed: no close handshake
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY2(!channel.isOpen() && channel.isReconnecting(), "a lost link is tried again");
        QVERIFY2(!channel.sendText("{}"), "nothing is sent while the link is down");
        QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 5, 10000);
        QList<int> delays;
        for (const QList<QVariant>& r : retries)
            delays.append(r.at(0).toInt());
        QCOMPARE(delays.mid(0, 5), (QList<int>{50, 100, 200, 400, 400}));
        QCOMPARE(closed.size(), 1); // attempts that fail are no new loss

        server = std::make_unique<ScriptedServer>(m_host, port);
        QVERIFY2(server->isListening(), "the port must be free again");
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 10000);
        QVERIFY(channel.sendText(R"({"cmd":"pc"})"));
        QVERIFY2(server->waitForFrames(1), "the reopened link carries frames");

        // After a reopening the wait starts small again.
        retries.clear();
        server->dropClient();
        QTRY_COMPARE(closed.size(), 2);
        QTRY_VERIFY(!retries.isEmpty());
        QCOMPARE(retries.first().at(0).toInt(), 50);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 3, 10000);

        // close() is for good.
        channel.close();
        QTRY_COMPARE(closed.size(), 3);
        QVERIFY2(!channel.isReconnecting(), "a closed channel does not come back");
    }

    void serverMissingAtStartIsWaitedFor() {
        quint16 port = 0;
        {
            ScriptedServer probe(m_host, 0);
            port = probe.port();
        }
        MessagingChannel channel;
        channel.setSettings(quick());
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy retries(&channel, &MessagingChannel::reconnecting);
        channel.open(m_host, port);
        QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 2, 10000);
        ScriptedServer server(m_host, port);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
    }

    // TCP stays up but nothing comes back, as from a stopped server process: the missing
    // pong ends the link, and it comes back when the server answers again.
    void halfOpenPeerCountsAsLost() {
        ScriptedServer server(m_host, 0);
        TcpProxy proxy(m_host, m_host, server.port());
        MessagingChannel channel;
        channel.setSettings(quick());
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy closed(&channel, &MessagingChannel::closed);
        channel.open(m_host, proxy.port());
        QTRY_COMPARE(opened.size(), 1);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"gave no answer"_s));
        proxy.stall();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
        QVERIFY2(!channel.isOpen(), "a silent peer is not an open link");

        proxy.resume();
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 10000);
        QVERIFY(channel.sendText(R"({"cmd":"pc"})"));
        QVERIFY2(server.waitForFrames(1), "the link works again");
    }

    // An answering peer keeps the link: pings and pongs alone never close it, also where
    // each answer takes most of the deadline's third to come back.
    void answeringPeerStaysOpen_data() {
        QTest::addColumn<int>("latencyMs");
        QTest::newRow("direct") << 0;
        QTest::newRow("250 ms each way") << 250;
    }
    void answeringPeerStaysOpen() {
        QFETCH(int, latencyMs);
        ScriptedServer server(m_host, 0);
        TcpProxy proxy(m_host, m_host, server.port());
        proxy.shape(0, latencyMs);
        MessagingChannel channel;
        channel.setSettings(quick());
        QSignalSpy closed(&channel, &MessagingChannel::closed);
        channel.open(m_host, proxy.port());
        QTRY_VERIFY(channel.isOpen());
        // Several pong deadlines go by.
        QTest::qWait(3 * quick().pongDeadlineMs);
        QVERIFY2(closed.isEmpty() && channel.isOpen(), "an answering server keeps the link");
    }

    // A frame that takes several deadlines to arrive over a slow line is life, not silence:
    // the server cannot answer a ping inside it. Stopped halfway, it is silence again.
    void slowFrameKeepsTheLinkWhileItArrives_data() {
        QTest::addColumn<bool>("stallHalfway");
        QTest::newRow("arrives") << false;
        QTest::newRow("stops halfway") << true;
    }
    void slowFrameKeepsTheLinkWhileItArrives() {
        QFETCH(bool, stallHalfway);
        ScriptedServer server(m_host, 0);
        TcpProxy proxy(m_host, m_host, server.port());
        MessagingChannel channel;
        const MessagingChannel::Settings s = quick();
        channel.setSettings(s);
        expectAfterAnnouncement(channel);
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy closed(&channel, &MessagingChannel::closed);
        QSignalSpy binaries(&channel, &MessagingChannel::binaryReceived);
        channel.open(m_host, proxy.port());
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(server.waitForClient());

        // 1 MiB as one frame at 320 KiB/s: about 3.2 s, more than three deadlines.
        constexpr qint64 size = 1024 * 1024;
        proxy.shape(320 * 1024, 50);
        server.setOutgoingFrameSize(quint64(size) + 16);
        QElapsedTimer took;
        took.start();
        server.sendText(kAnnouncement);
        server.sendBinary(QByteArray(size, 'r'));
        if (stallHalfway) {
            QTest::qWait(1600);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"gave no answer"_s));
            proxy.stall();
            QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
            QVERIFY2(binaries.isEmpty(), "a frame cut short is not handed on");
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(binaries.size(), 1, 20000);
        QCOMPARE(binaries.first().at(0).toByteArray().size(), size);
        QVERIFY2(closed.isEmpty(), "the link held while the frame came");
        // Otherwise the line was not slow and the test showed nothing.
        QVERIFY2(took.elapsed() > 2 * s.pongDeadlineMs,
                 qPrintable(QString::number(took.elapsed())));
    }

    // A server that falls silent behind a live connection is seen lost within the deadline
    // and a second: the deadline runs from the last sign of life, not to the next ping. A
    // check made only at the pings overshoots by up to a third of the deadline, past this
    // bound in some runs of a deadline above three seconds; the times over many runs are
    // the bench's (bench_link).
    void silentPeerIsLostWithinTheDeadline() {
        ScriptedServer server(m_host, 0);
        TcpProxy proxy(m_host, m_host, server.port());
        MessagingChannel channel;
        MessagingChannel::Settings s = quick();
        s.pongDeadlineMs = 4500;
        channel.setSettings(s);
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy closed(&channel, &MessagingChannel::closed);
        channel.open(m_host, proxy.port());
        QTRY_COMPARE(opened.size(), 1);
        // A few pings answered, so that the stall falls somewhere between two of them.
        QTest::qWait(2 * s.pongDeadlineMs / 3 + 200);
        QVERIFY(closed.isEmpty());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"gave no answer"_s));
        proxy.stall();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, s.pongDeadlineMs + 1000);
    }

    // Frames past the limits are refused as the socket reads their header, before their
    // bytes are kept; a binary message is taken only where the owner was told one comes.
    // A refusal the socket makes closes the link, and it comes back.
    void oversizedFramesAreRefused_data() {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("oneFrame");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<bool>("closes");
        constexpr qint64 MiB = 1024 * 1024;
        QTest::newRow("text at the limit") << false << MiB << true << false << true << false;
        QTest::newRow("text one frame too big")
            << false << 2 * MiB << true << false << false << true;
        QTest::newRow("text in fragments too big")
            << false << 3 * MiB << false << false << false << true;
        // After an announcement the socket takes up to the binary limit; the text is still
        // not handed on.
        QTest::newRow("text too big where a binary was announced")
            << false << 2 * MiB << true << true << false << false;
        QTest::newRow("binary within, announced")
            << true << 3 * MiB << true << true << true << false;
        QTest::newRow("binary within, in fragments, announced")
            << true << 3 * MiB << false << true << true << false;
        QTest::newRow("small binary, not announced")
            << true << MiB / 2 << true << false << true << false;
        QTest::newRow("binary above the text limit, not announced")
            << true << 3 * MiB << true << false << false << true;
        QTest::newRow("binary one frame too big, announced")
            << true << 5 * MiB << true << true << false << true;
        QTest::newRow("binary in fragments too big, announced")
            << true << 5 * MiB << false << true << false << true;
    }
    void oversizedFramesAreRefused() {
        QFETCH(bool, binary);
        QFETCH(qint64, size);
        QFETCH(bool, oneFrame);
        QFETCH(bool, announced);
        QFETCH(bool, delivered);
        QFETCH(bool, closes);

        ScriptedServer server(m_host, 0);
        MessagingChannel channel;
        MessagingChannel::Settings s = quick();
        s.maxBinaryBytes = 4 * 1024 * 1024;
        channel.setSettings(s);
        expectAfterAnnouncement(channel);
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy closed(&channel, &MessagingChannel::closed);
        QSignalSpy texts(&channel, &MessagingChannel::textReceived);
        QSignalSpy binaries(&channel, &MessagingChannel::binaryReceived);
        QSignalSpy refused(&channel, &MessagingChannel::expectedBinaryRefused);
        channel.open(m_host, server.port());
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(server.waitForClient());
        server.setOutgoingFrameSize(oneFrame ? quint64(size) + 16 : 256 * 1024);

        if (!delivered)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(closes ? u"was refused"_s : u"refused"_s));
        // The announcement and the frame leave together: the limit must move between them.
        if (announced)
            server.sendText(kAnnouncement);
        if (binary)
            server.sendBinary(QByteArray(size, 'b'));
        else
            server.sendText(QByteArray(size, 't'));
        // A small message behind it shows where the big one went.
        if (!closes)
            server.sendText(R"({"cmd":"idle"})");

        const qsizetype announcements = announced ? 1 : 0;
        if (closes) {
            QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 10000); // and the link comes back
            QVERIFY2(binaries.isEmpty() && texts.size() == announcements,
                     "nothing of the refused frame");
            // Only a refused announced message is the owner's business.
            QCOMPARE(refused.size(), binary && announced ? 1 : 0);
            if (!refused.isEmpty())
                QCOMPARE(refused.first().at(0).toLongLong(), s.maxBinaryBytes);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            !texts.isEmpty() && texts.last().at(0).toByteArray() == R"({"cmd":"idle"})", 20000);
        QVERIFY2(closed.isEmpty(), "a refused text message closes nothing");
        QVERIFY(refused.isEmpty());
        if (binary) {
            QCOMPARE(binaries.size(), 1);
            QCOMPARE(binaries.first().at(0).toByteArray().size(), size);
        } else {
            QCOMPARE(texts.size(), announcements + (delivered ? 2 : 1));
            if (delivered)
                QCOMPARE(texts.at(announcements).at(0).toByteArray().size(), size);
        }
    }

    // The announcement covers one message: a text in between ends it, and a large binary
    // after that is refused like any other.
    void announcementCoversTheNextMessageOnly() {
        ScriptedServer server(m_host, 0);
        MessagingChannel channel;
        channel.setSettings(quick());
        expectAfterAnnouncement(channel);
        QSignalSpy opened(&channel, &MessagingChannel::opened);
        QSignalSpy binaries(&channel, &MessagingChannel::binaryReceived);
        QSignalSpy refused(&channel, &MessagingChannel::expectedBinaryRefused);
        channel.open(m_host, server.port());
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(server.waitForClient());
        server.setOutgoingFrameSize(8 * 1024 * 1024);
        const QByteArray big(2 * 1024 * 1024, 'u');

        server.sendText(kAnnouncement);
        server.sendBinary(big);
        QTRY_COMPARE_WITH_TIMEOUT(binaries.size(), 1, 20000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"1048576 bytes was refused"_s));
        server.sendText(kAnnouncement);
        server.sendText(R"({"cmd":"idle"})");
        server.sendBinary(big);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 20000);
        QCOMPARE(binaries.size(), 1);
        QVERIFY2(refused.isEmpty(), "the binary was not the announced message");
    }

    // What a site's program update or long recording needs passes with the defaults.
    void largeUpdatePassesWithTheDefaults() {
        ScriptedServer server(m_host, 0);
        MessagingChannel channel;
        MessagingChannel::Settings s; // the defaults, but for the first retry
        s.firstRetryMs = 50;
        channel.setSettings(s);
        expectAfterAnnouncement(channel);
        QSignalSpy binaries(&channel, &MessagingChannel::binaryReceived);
        channel.open(m_host, server.port());
        QTRY_VERIFY(channel.isOpen());
        QVERIFY(server.waitForClient());
        constexpr qint64 size = 64 * 1024 * 1024 + 1;
        server.setOutgoingFrameSize(quint64(size) + 16);
        server.sendText(kAnnouncement);
        server.sendBinary(QByteArray(size, 'u'));
        QTRY_COMPARE_WITH_TIMEOUT(binaries.size(), 1, 60000);
        QCOMPARE(binaries.first().at(0).toByteArray().size(), size);
    }
};

QTEST_GUILESS_MAIN(TestMessagingChannel)
#include "tst_messagingchannel.moc"
