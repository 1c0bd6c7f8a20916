/*
 * Writes small configuration files into a temporary folder and checks what ClientConfig::load
 * makes of them: the values it returns, the AppError it throws and the warnings it logs. Most
 * tests start from complete(), a file that loads without complaint, append a section or insert
 * lines under a section header, then pass the text to write() and the path to load. An AppError is
 * checked on two sides: detail() names the file and the trouble, message() keeps the path out. One
 * test goes through the shared configuration behind setConfig and config(), and the last checks
 * the search order of locate().
 */
#include "app/config.h"
#include "app/errors.h"

#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The administrator's configuration: what a broken or missing file tells, and how the file is
// found.
class TestConfig : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Creates or overwrites a file in the temporary folder and returns its full path, so a table
    // can use one name for all its rows. A file that cannot be opened ends the whole program
    // through qFatal, since no later check would mean anything.
    QString write(const QString& name, const QByteArray& text) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the fixture");
        f.write(text);
        // Owner-only access whatever the umask is. With a umask of 022 the file would be 0644 and
        // load would log its "readable by every user" warning, which the tests that count log
        // messages would trip over; a group-writable file would not load at all.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    // The text holds the keys load insists on and ends in a newline, so callers can append a
    // section directly. Others search for a header such as "[company]\n" and put lines under it,
    // so the headers must keep exactly this form. The timeout is text, not a number, to let a row
    // pass a word like "soon".
    static QByteArray complete(const QByteArray& timeout = "5") {
        return "[directory]\nhost=192.0.2.10\nuser=orbdir\npassword=p,w=1\nconnect_timeout=" +
               timeout + "\n[company]\nuser=orbapp\npassword=secret\n[help]\nurl=https://h/\n";
    }

private Q_SLOTS:
    void readsEveryValue() {
        const ClientConfig c = ClientConfig::load(write(u"ok.conf"_s, complete()));
        QCOMPARE(c.directoryHost, u"192.0.2.10"_s);
        QCOMPARE(c.directoryUser, u"orbdir"_s);
        QCOMPARE(c.directoryPassword, u"p,w=1"_s); // commas and "=" belong to the value
        QCOMPARE(c.companyUser, u"orbapp"_s);
        QCOMPARE(c.companyPassword, u"secret"_s);
        QCOMPARE(c.helpUrl, u"https://h/"_s);
        QVERIFY(c.updatePublicKey.isEmpty());
        QCOMPARE(c.connectTimeoutSec, 5);
    }

    void readsThePublishersKey() {
        const ClientConfig c = ClientConfig::load(
            write(u"key.conf"_s, complete() + "[update]\npublic_key = 3q2+7w/a+b==\n"));
        // The spaces around the first = are dropped, while the two = at the end stay part of the
        // value.
        QCOMPARE(c.updatePublicKey, u"3q2+7w/a+b=="_s);
    }

    // The keyring is used unless the administrator turns it off; a word the client does not
    // know keeps the default (and is named in the log).
    void keyringChoice_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<bool>("keyring");
        QTest::newRow("not set") << QByteArray() << true;
        QTest::newRow("auto") << QByteArray("[login]\nkeyring=auto\n") << true;
        QTest::newRow("off") << QByteArray("[login]\nkeyring=off\n") << false;
        // Neither case nor blanks around the word matter: "OFF " still turns the keyring off.
        QTest::newRow("OFF, spaced") << QByteArray("[login]\nkeyring = OFF \n") << false;
        QTest::newRow("unknown word") << QByteArray("[login]\nkeyring=never\n") << true;
    }
    void keyringChoice() {
        QFETCH(QByteArray, section);
        QFETCH(bool, keyring);
        // For the "not set" row nothing is appended, so the file has no [login] section and the
        // default shows.
        QCOMPARE(ClientConfig::load(write(u"k.conf"_s, complete() + section)).loginKeyring,
                 keyring);
    }

    // A number outside 1..60 moves to the nearer bound: 0 becomes 1 and 3600 becomes 60. Text that
    // is no number has no nearer bound, so "soon" gives the default of 5.
    void connectTimeoutIsBounded_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("seconds");
        QTest::newRow("given") << QByteArray("12") << 12;
        QTest::newRow("zero would wait for ever") << QByteArray("0") << 1;
        QTest::newRow("too long") << QByteArray("3600") << 60;
        QTest::newRow("not a number") << QByteArray("soon") << 5;
    }
    void connectTimeoutIsBounded() {
        QFETCH(QByteArray, value);
        QFETCH(int, seconds);
        QCOMPARE(ClientConfig::load(write(u"t.conf"_s, complete(value))).connectTimeoutSec,
                 seconds);
    }

    void failuresNameTheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("mentions");
        // A null text, not just an empty one, tells the test to write no file at all.
        QTest::newRow("missing") << u"absent.conf"_s << QByteArray() << u"absent.conf"_s;
        QTest::newRow("no company password")
            << u"partial.conf"_s
            << QByteArray("[directory]\nhost=h\nuser=u\npassword=p\n[company]\nuser=a\n")
            << u"[company] password"_s;
        // Bytes that are not UTF-8, a line without a key and an unclosed header must not break the
        // reader. Nothing usable is found, so the complaint is the first needed key, [directory]
        // host.
        QTest::newRow("garbage") << u"garbage.conf"_s << QByteArray("\x01\x02\xff\n=\n[\n")
                                 << u"[directory] host"_s;
    }
    void failuresNameTheFile() {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QString, mentions);
        // The missing file still needs a full path in the same folder, because the detail is
        // searched for it below.
        const QString path = text.isNull() ? m_dir.filePath(name) : write(name, text);
        try {
            ClientConfig::load(path);
            // QFAIL records the failure and leaves the function, so reaching this line means that
            // load returned instead of throwing.
            QFAIL("a broken configuration must not load");
        } catch (const AppError& e) {
            // The administrator reads the file and key in the log; the agent is told whom
            // to ask.
            QVERIFY2(e.detail().contains(path), qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(mentions), qPrintable(e.detail()));
            // The text shown to the agent must hold neither the path nor the key; both belong in
            // the detail.
            QVERIFY2(!e.message().contains(path) && !e.message().contains(mentions),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(u"관리자에게 알려 주십시오"_s), qPrintable(e.message()));
        }
    }

    // Anyone who may write the file may point every agent at a server of theirs; one that
    // others may only read gives away the database passwords, which the log says.
    void fileModesAreChecked_data() {
        // The modes are octal. A write bit for group or others (020 or 002) refuses the file;
        // without one, a read bit for others (004) only brings the warning. So 0644 loads with a
        // warning and 0640 loads silently, while 0664 is refused and the warning is not expected,
        // though others may read it.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("warned");
        QTest::newRow("others may read") << 0644 << false << true;
        QTest::newRow("owner only") << 0600 << false << false;
        QTest::newRow("group may read") << 0640 << false << false;
        QTest::newRow("group may write") << 0620 << true << false;
        QTest::newRow("group may write, others read") << 0664 << true << false;
        QTest::newRow("others may write") << 0602 << true << false;
        QTest::newRow("everyone may write") << 0666 << true << false;
    }
    void fileModesAreChecked() {
        QFETCH(int, mode);
        QFETCH(bool, refused);
        QFETCH(bool, warned);
        const QString path = write(u"mode.conf"_s, complete());
        // The mode is set after write(), which leaves each file at 0600, and through chmod itself
        // so that the row's bits are applied exactly, with no umask taken off.
        QVERIFY2(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0, "chmod");
        // ignoreMessage also fails the test when the expected warning does not come. In the other
        // rows any warning at all is a failure, the refused ones included: those must speak
        // through the exception alone.
        if (warned)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"readable by every user"_s));
        else
            QTest::failOnWarning(QRegularExpression(u".*"_s));
        try {
            const ClientConfig c = ClientConfig::load(path);
            QVERIFY2(!refused, "a configuration its group or others may write must not load");
            QCOMPARE(c.companyUser, u"orbapp"_s);
        } catch (const AppError& e) {
            QVERIFY2(refused, qPrintable(e.message()));
            QVERIFY2(e.detail().contains(path), qPrintable(e.detail()));
            // The detail tells the administrator the remedy, which takes away the write bits of
            // group and others and leaves their read bits as they are.
            QVERIFY2(e.detail().contains(u"chmod go-w"_s), qPrintable(e.detail()));
            QVERIFY2(!e.message().contains(path), qPrintable(e.message()));
        }
    }

    // The company timeout has its own range, 1..300, and its own default of 10: 0 becomes 1 and
    // 86400 becomes 300.
    void companyTimeoutIsBounded_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("seconds");
        QTest::newRow("missing") << QByteArray() << 10;
        QTest::newRow("given") << QByteArray("timeout=30\n") << 30;
        QTest::newRow("zero would wait for ever") << QByteArray("timeout=0\n") << 1;
        QTest::newRow("too long") << QByteArray("timeout=86400\n") << 300;
    }
    void companyTimeoutIsBounded() {
        QFETCH(QByteArray, line);
        QFETCH(int, seconds);
        QByteArray text = complete();
        // The line goes right under the header so that it is read as part of [company]; at the end
        // of the text it would fall into [help]. With the empty line of the "missing" row the text
        // stays as it was.
        text.replace(QByteArray("[company]\n"), QByteArray(QByteArray("[company]\n") + line));
        QCOMPARE(ClientConfig::load(write(u"c.conf"_s, text)).companyTimeoutSec, seconds);
    }

    // After the login the directory's password is no longer held, the rest of the
    // configuration is.
    void directoryPasswordIsForgotten() {
        // This puts the file into the shared configuration that config() returns. The other tests
        // look at the object load returns, so what is left behind here does not reach them.
        setConfig(ClientConfig::load(write(u"f.conf"_s, complete())));
        QCOMPARE(config().directoryPassword, u"p,w=1"_s);
        forgetDirectoryPassword();
        QVERIFY(config().directoryPassword.isEmpty());
        QCOMPARE(config().companyPassword, u"secret"_s);
        QCOMPARE(config().directoryHost, u"192.0.2.10"_s);
    }

    // Without a tls key every link stays in clear, as every site had it so far.
    void transportIsClearUnlessSet() {
        const ClientConfig c = ClientConfig::load(write(u"clear.conf"_s, complete()));
        for (const TlsSettings* t : {&c.directoryTls, &c.companyTls, &c.messagingTls, &c.fileTls}) {
            QVERIFY2(t->mode == TlsSettings::Mode::Off, "a link without tls= must stay clear");
            QVERIFY(t->caFile.isEmpty() && t->verifyName.isEmpty() && t->certFile.isEmpty());
        }
    }

    // Each link reads its own section: a setting in one never protects another. [link]
    // serves both channels unless a channel's own section says otherwise.
    void tlsIsReadPerLink_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArrayList>("links"); // those the setting reaches
        QTest::newRow("directory required")
            << QByteArray("directory") << QByteArray("required") << int(TlsSettings::Mode::Required)
            << QByteArrayList{"directory"};
        // The capital letter here and the blanks around "required" in the next row are deliberate:
        // a mode is read without regard to either.
        QTest::newRow("company preferred")
            << QByteArray("company") << QByteArray("Preferred") << int(TlsSettings::Mode::Preferred)
            << QByteArrayList{"company"};
        QTest::newRow("link required, both channels")
            << QByteArray("link") << QByteArray(" required ") << int(TlsSettings::Mode::Required)
            << QByteArrayList{"messaging", "file"};
        QTest::newRow("messaging channel alone")
            << QByteArray("link.messaging") << QByteArray("required")
            << int(TlsSettings::Mode::Required) << QByteArrayList{"messaging"};
        QTest::newRow("file channel alone")
            << QByteArray("link.file") << QByteArray("preferred")
            << int(TlsSettings::Mode::Preferred) << QByteArrayList{"file"};
        // Off is written out together with an authority and a name. The mode stays Off, yet both
        // values are still read and expected in the company's settings.
        QTest::newRow("company off") << QByteArray("company") << QByteArray("off")
                                     << int(TlsSettings::Mode::Off) << QByteArrayList{"company"};
    }
    void tlsIsReadPerLink() {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, value);
        QFETCH(int, mode);
        QFETCH(QByteArrayList, links);
        // load refuses an authority file that does not exist, so a real one is needed. Its one
        // line is not a whole certificate, which shows that load does not parse it.
        const QString ca = write(u"ca.pem"_s, "-----BEGIN CERTIFICATE-----\n");
        // The empty sections give the replacement below a header to find for each row. They also
        // show that a channel's section without keys does not count as its own setting, since
        // [link] still reaches both channels.
        QByteArray text = complete() + "[link]\n[link.messaging]\n[link.file]\n";
        const QByteArray header = "[" + section + "]\n";
        // The closing bracket is part of the searched header, so "[link]" does not match inside
        // "[link.file]".
        text.replace(header, QByteArray(header + "tls=" + value + "\ntls_ca=" +
                                        QFile::encodeName(ca) + "\ntls_host=db.example.com\n"));
        // TLS keys beside tls=off have no effect on the link, so load warns about them; the row
        // fails if that warning does not come.
        if (mode == int(TlsSettings::Mode::Off))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"tls is off"_s));
        const ClientConfig c = ClientConfig::load(write(u"tls.conf"_s, text));
        const QMap<QByteArray, const TlsSettings*> all{{"directory", &c.directoryTls},
                                                       {"company", &c.companyTls},
                                                       {"messaging", &c.messagingTls},
                                                       {"file", &c.fileTls}};
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            // Every link is checked in every row: those listed must carry the setting, the others
            // must be off, without an authority.
            const bool set = links.contains(it.key());
            const TlsSettings& t = **it;
            QVERIFY2(int(t.mode) == (set ? mode : int(TlsSettings::Mode::Off)), it.key());
            QCOMPARE(t.caFile, set ? ca : QString());
            // nameFor returns tls_host where one is set and otherwise the host it is given, so an
            // untouched link is verified under the host it connects to.
            QCOMPARE(t.nameFor(u"192.0.2.7"_s), set ? u"db.example.com"_s : u"192.0.2.7"_s);
        }
    }

    // A channel's own section replaces [link]'s TLS keys whole, the other channel keeps
    // [link]'s: an authority or name set for one server never mixes with another's.
    void channelSectionReplacesLink_data() {
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<int>("mode");
        QTest::newRow("off for the file channel")
            << QByteArray("tls=off\n") << int(TlsSettings::Mode::Off);
        // The missing tls_ca is not filled in from [link]: caFile stays empty, which stands for
        // the system's store.
        QTest::newRow("preferred without a CA: the system's store")
            << QByteArray("tls=preferred\n") << int(TlsSettings::Mode::Preferred);
        // One TLS key is enough to replace all of [link]'s. As tls itself is not among the
        // channel's keys, its mode is Off and not [link]'s required.
        QTest::newRow("a name alone: tls is off there")
            << QByteArray("tls_host=files.example.com\n") << int(TlsSettings::Mode::Off);
    }
    void channelSectionReplacesLink() {
        QFETCH(QByteArray, own);
        QFETCH(int, mode);
        const QString ca = write(u"link-ca.pem"_s, "-----BEGIN CERTIFICATE-----\n");
        const QByteArray text = complete() +
                                "[link]\ntls=required\ntls_ca=" + QFile::encodeName(ca) +
                                "\ntls_host=link.example.com\n" + "[link.file]\n" + own;
        // A name without tls= does nothing, and load has to say so, naming the section
        // [link.file].
        if (own.startsWith("tls_host"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"link.file.*tls is off"_s));
        const ClientConfig c = ClientConfig::load(write(u"own.conf"_s, text));
        QVERIFY2(c.messagingTls.mode == TlsSettings::Mode::Required,
                 "the messaging channel keeps [link]'s setting");
        QCOMPARE(c.messagingTls.caFile, ca);
        QCOMPARE(c.messagingTls.verifyName, u"link.example.com"_s);
        QCOMPARE(int(c.fileTls.mode), mode);
        QVERIFY2(c.fileTls.caFile.isEmpty(), "[link]'s authority must not reach the file channel");
        QVERIFY2(c.fileTls.verifyName != u"link.example.com"_s,
                 "[link]'s name must not reach a channel with a section of its own");
    }

    // The certificate and its key are taken as a pair of paths. The files hold plain words, so
    // load accepts them without looking into their contents.
    void databasesTakeAClientCertificate() {
        const QString cert = write(u"client.pem"_s, "cert");
        const QString key = write(u"client.key"_s, "key");
        QByteArray text = complete();
        text.replace("[company]\n",
                     QByteArray("[company]\ntls=required\ntls_cert=" + QFile::encodeName(cert) +
                                "\ntls_key=" + QFile::encodeName(key) + "\n"));
        const ClientConfig c = ClientConfig::load(write(u"cc.conf"_s, text));
        QCOMPARE(c.companyTls.certFile, cert);
        QCOMPARE(c.companyTls.keyFile, key);
        QVERIFY(c.companyTls.caFile.isEmpty()); // the system's store
    }

    // A setting the client cannot honour stops it with the file, section and key named,
    // never a quiet fall back to clear.
    void badTlsSettingsAreRefused_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("mentions");
        // The blank after "tls" in the expected text matters: it keeps a complaint about tls_ca or
        // tls_key from passing for one about the mode.
        QTest::newRow("unknown mode")
            << QByteArray("company") << QByteArray("tls=yes\n") << u"[company] tls "_s;
        QTest::newRow("missing CA")
            << QByteArray("directory") << QByteArray("tls=required\ntls_ca=/nonexistent/ca.pem\n")
            << u"[directory] tls_ca"_s;
        // The path has to be absolute, so that the file meant does not depend on the folder the
        // client was started from.
        QTest::newRow("relative CA")
            << QByteArray("link") << QByteArray("tls=required\ntls_ca=ca.pem\n")
            << u"[link] tls_ca"_s;
        // The complaint names the key that is missing, tls_key, not the certificate that was
        // given.
        QTest::newRow("certificate without key")
            << QByteArray("company") << QByteArray("tls=required\ntls_cert=@CERT@\n")
            << u"[company] tls_key"_s;
        // Client certificates are for the two database links. Certificate and key are both given
        // here and exist, so the refusal can only be about their use on a channel.
        QTest::newRow("client certificate on the channels")
            << QByteArray("link") << QByteArray("tls=required\ntls_cert=@CERT@\ntls_key=@CERT@\n")
            << u"[link] tls_cert"_s;
        QTest::newRow("client certificate on the file channel")
            << QByteArray("link.file")
            << QByteArray("tls=required\ntls_cert=@CERT@\ntls_key=@CERT@\n")
            << u"[link.file] tls_cert"_s;
        QTest::newRow("unknown mode on the messaging channel")
            << QByteArray("link.messaging") << QByteArray("tls=on\n") << u"[link.messaging] tls "_s;
    }
    void badTlsSettingsAreRefused() {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, lines);
        QFETCH(QString, mentions);
        // The marker becomes the absolute path of a file that exists, so those rows do not fail
        // for a missing file. Rows without the marker are unchanged.
        lines.replace("@CERT@", QFile::encodeName(write(u"some.pem"_s, "pem")));
        QByteArray text = complete() + "[link]\n[link.messaging]\n[link.file]\n";
        const QByteArray header = "[" + section + "]\n";
        text.replace(header, QByteArray(header + lines));
        const QString path = write(u"badtls.conf"_s, text);
        try {
            ClientConfig::load(path);
            QFAIL("a TLS setting that cannot be honoured must not load");
        } catch (const AppError& e) {
            QVERIFY2(e.detail().contains(path), qPrintable(e.detail()));
            QVERIFY2(e.detail().contains(mentions), qPrintable(e.detail()));
            QVERIFY2(!e.message().contains(path), qPrintable(e.message()));
        }
    }

    // Every value the client does not take as written is named in the log once, with what
    // is used instead; an unknown key by its name only, since it may be a misspelt password.
    void replacedValuesAreLogged_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("warning"); // empty: nothing is logged
        QTest::addColumn<QString>("secret");  // never in the log
        // The row without a warning covers the empty [link] and [printer] headers and the missing
        // connect_timeout too: none of them is worth a message.
        QTest::newRow("in range") << QByteArray("company") << QByteArray("timeout=20\n")
                                  << QString() << QString();
        QTest::newRow("zero seconds")
            << QByteArray("company") << QByteArray("timeout=0\n")
            << u"[company] timeout = 0 is outside 1..300: 1 is used"_s << QString();
        QTest::newRow("too long")
            << QByteArray("directory") << QByteArray("connect_timeout=3600\n")
            << u"[directory] connect_timeout = 3600 is outside 1..60: 60 is used"_s << QString();
        // Text that is no number gives the default, 15, while a number out of range gives the
        // nearer bound, as 8 becomes 64 in the next row.
        QTest::newRow("not a number")
            << QByteArray("link") << QByteArray("pong_timeout=soon\n")
            << u"[link] pong_timeout = \"soon\" is not a whole number: 15 is used"_s << QString();
        QTest::newRow("below what an update needs")
            << QByteArray("link") << QByteArray("max_binary_mb=8\n")
            << u"[link] max_binary_mb = 8 is outside 64..4096: 64 is used"_s << QString();
        QTest::newRow("misspelt password key")
            << QByteArray("directory") << QByteArray("passwrod=hunter22\n")
            << u"[directory] passwrod is not a setting of this version: ignored"_s << u"hunter22"_s;
        QTest::newRow("unknown section")
            << QByteArray("printer") << QByteArray("name=lp0\n")
            << u"[printer] name is not a setting of this version: ignored"_s << u"lp0"_s;
        // Key names are compared without case, so Colour is the same unknown key as colour and
        // brings no second message.
        QTest::newRow("repeated unknown key, named once")
            << QByteArray("help") << QByteArray("colour=red\nColour=blue\n")
            << u"[help] colour is not a setting of this version: ignored"_s << u"blue"_s;
    }
    void replacedValuesAreLogged() {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, lines);
        QFETCH(QString, warning);
        QFETCH(QString, secret);
        // connect_timeout is taken out so that a row can set it without the key standing twice in
        // [directory]. The added headers are there for the replacement below to find.
        QByteArray text = complete().replace("connect_timeout=5\n", "") + "[link]\n[printer]\n";
        const QByteArray header = "[" + section + "]\n";
        text.replace(header, QByteArray(header + lines));
        const QString path = write(u"values.conf"_s, text);
        // A message handler is a plain function pointer, so the lambda cannot capture; it reaches
        // the list because that is static. A static list outlives the row, hence the clear().
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { logged.append(m); });
        const ClientConfig c = ClientConfig::load(path);
        // The earlier handler goes back before the first check, because a failed check leaves the
        // function and would otherwise leave later messages going into the list.
        qInstallMessageHandler(previous);
        const QString all = logged.join(u'\n');
        if (warning.isEmpty()) {
            QVERIFY2(logged.isEmpty(), qPrintable(all));
            QCOMPARE(c.companyTimeoutSec, 20);
            return;
        }
        // Both values are put in by one arg() call, so a % in the path cannot be mistaken for a
        // place marker.
        const QString expected = u"configuration %1 %2"_s.arg(path, warning);
        QVERIFY2(logged.count(expected) == 1, qPrintable(all));
        // The handler collects messages of every type, so a single entry means that load logged
        // the expected line and nothing else.
        QVERIFY2(logged.size() == 1, qPrintable(all));
        if (!secret.isEmpty())
            QVERIFY2(!all.contains(secret), qPrintable(all));
    }

    // A path that exists but is no regular file must end in an AppError like a missing one, not in
    // an empty configuration.
    void aFolderIsNotAConfiguration() {
        QVERIFY_THROWS_EXCEPTION(AppError, ClientConfig::load(m_dir.path()));
    }

    void foundThroughTheEnvironmentFirst() {
        const QString beside = write(u"orbelin.conf"_s, complete());
        // The variable wins even though a file lies in the program's folder and the path it names
        // is made up: locate returns it without looking whether it exists, and a wrong path shows
        // up in load.
        qputenv("ORBELIN_CONFIG", "/somewhere/else.conf");
        QCOMPARE(ClientConfig::locate(m_dir.path()), u"/somewhere/else.conf"_s);
        // The variable must be gone before the next two calls, or it would answer them as well.
        qunsetenv("ORBELIN_CONFIG");
        QCOMPARE(ClientConfig::locate(m_dir.path()), beside);
        // With neither the variable nor a file in the folder, the system path is the answer.
        QTemporaryDir empty;
        QCOMPARE(ClientConfig::locate(empty.path()), u"/etc/orbelin/orbelin.conf"_s);
    }
};

// No test here opens a window, so a QCoreApplication is enough and the program runs without a
// display.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
