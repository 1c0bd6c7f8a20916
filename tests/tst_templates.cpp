// The note templates and the message text on the desk: loaded when the window is shown,
// saved when it closes, the template buttons, the byte counter and the two file buttons.
// No database: the desk's one box about it is answered and set aside.

#include "app/codec.h"
#include "app/crashlog.h"
#include "app/dialogs.h"
#include "app/session.h"
#include "desk/mainwindow.h"
#include "deskfixture.h"
#include "logcapture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Answers the file dialogs from a queue and keeps every argument they were given, which
// the shared scripted host does not.
class FileDialogs final : public DialogHost {
public:
    // One request to the host. For "open" folderOrName is the starting folder, for "save" the
    // proposed file name; for "openUrl" the address is kept in title and the last two stay empty.
    struct Call {
        QString kind, title, folderOrName, filter;
    };
    QList<Call> calls;
    QStringList answers; // an empty queue cancels
    QStringList boxes;   // texts of every box, the database's included

    // Installs itself as the one host of the process, and the destructor takes it out again, so
    // two of these must not overlap in time.
    FileDialogs() { dialogs::setHost(this); }
    ~FileDialogs() override { dialogs::setHost(nullptr); }

    void message(QWidget*, const QString& t) override { boxes << t; }
    void warning(QWidget*, const QString& t) override { boxes << t; }
    void information(QWidget*, const QString& t) override { boxes << t; }
    // Each question is answered with no, so an action that asks first does not go ahead; the text
    // in boxes shows that it asked.
    bool confirm(QWidget*, const QString& t) override {
        boxes << t;
        return false;
    }
    QString openFileName(QWidget*, const QString& title, const QString& folder,
                         const QString& filter) override {
        calls.append({u"open"_s, title, folder, filter});
        // Answers are used up in the order queued. The empty string stands for a cancelled dialog,
        // as with QFileDialog.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QString saveFileName(QWidget*, const QString& title, const QString& proposed,
                         const QString& filter) override {
        calls.append({u"save"_s, title, proposed, filter});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    bool openUrl(const QUrl& url) override {
        calls.append({u"openUrl"_s, url.toString(), {}, {}});
        return true;
    }
};

// A file that cannot be opened gives "<missing>", so a test expecting an empty file fails when
// there is no file at all.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates an existing file. The folder must be there already: db is made by init(), sms by
// showing the desk.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The two mark bytes are put in by hand because QStringEncoder writes no byte order mark unless
// told to. For example 똠 (U+B620) becomes FF FE 20 B6.
QByteArray utf16le(const QString& s) {
    QStringEncoder e(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(e.encode(s));
}

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

} // namespace

// Each test gets a temporary base folder as working directory and its own FileDialogs host. The
// usual course is to write the start files, show a desk, work its widgets, close it and compare
// the bytes on disk. The order matters: the desk reads the files when shown, so anything written
// to them later is not seen and is overwritten by the close.
class TestTemplates : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_base;
    QString m_oldCwd;
    std::unique_ptr<FileDialogs> m_dialogs;

    QString base() const { return m_base->path(); }
    QString note() const { return base() + u"/db/note.txt"_s; }
    QString send() const { return base() + u"/db/send.txt"_s; }

    // A shown desk; the box about the unreachable database is the only one so far.
    std::unique_ptr<TfmMain> desk() {
        auto w = std::make_unique<TfmMain>();
        w->show();
        // Dropping the start-up boxes here lets the tests count only what their own actions bring
        // up. A test about start-up messages has to build the window itself.
        m_dialogs->boxes.clear();
        return w;
    }
    static QStringList items(const TfmMain& w) { return w.callPanel()->noteTemplates(); }

    // The agent picks entry i from the closed drop-down with the arrow key.
    static void choose(TfmMain& w, int i) {
        // Places the selection one entry earlier so that the Down key makes the final step.
        // Setting the index from code does not emit QComboBox's activated signal, a key press
        // does. For i = 0 the start is -1, nothing selected, and Down lands on the first entry.
        find<QComboBox>(w.callPanel(), u"cbNote"_s)->setCurrentIndex(i - 1);
        QTest::keyClick(find<QComboBox>(w.callPanel(), u"cbNote"_s), Qt::Key_Down);
        QCOMPARE(find<QComboBox>(w.callPanel(), u"cbNote"_s)->currentIndex(), i);
    }
    // ASCII by keys, Korean as the input method commits it.
    static void typeInto(QPlainTextEdit* memo, const QString& text) {
        // setPlainText() leaves the cursor at the start, so without this the typed text would go
        // in front of what is there.
        memo->moveCursor(QTextCursor::End);
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(memo, QString(c));
            } else {
                // Each QChar is committed alone, so the text must not hold characters that need a
                // surrogate pair; an emoji would arrive in two halves.
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(memo, &commit);
            }
        }
    }

private Q_SLOTS:
    void initTestCase() { m_oldCwd = QDir::currentPath(); }
    void init() {
        session() = Session{};
        // Nothing listens there: the database and the channel fail at once.
        session().MyHost = u"127.0.0.253"_s;
        m_base = std::make_unique<QTemporaryDir>();
        QVERIFY(m_base->isValid());
        QVERIFY(QDir::setCurrent(m_base->path()));
        // Only db is made here, for the tests that put files in it before the desk exists. The sms
        // folder is left for the desk to make.
        QVERIFY(QDir(base()).mkpath(u"db"_s));
        m_dialogs = std::make_unique<FileDialogs>();
    }
    void cleanup() {
        // The old host has to go before init() makes the next one. Otherwise the new one would
        // register first, and the old destructor would then set the host back to null.
        m_dialogs.reset();
        QDir::setCurrent(m_oldCwd);
    }

    void loadedAtShowSavedAtClose_data() {
        QTest::addColumn<QByteArray>("noteBytes");
        QTest::addColumn<QByteArray>("sendBytes");
        QTest::addColumn<QStringList>("templates");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QByteArray>("noteAfter");
        QTest::addColumn<QByteArray>("sendAfter");
        // The counter of 5 is two bytes for 가, two for the line break, counted as CR LF, and one
        // for b.
        QTest::newRow("CP949") << QByteArray("a\r\n\x8c\x63\r\n") << QByteArray("\xb0\xa1\r\nb")
                               << QStringList{u"a"_s, u"똠"_s} << u"가\nb"_s << u"5"_s
                               << QByteArray("a\r\n\x8c\x63\r\n") << QByteArray("\xb0\xa1\r\nb");
        // A lone LF parts the templates just as CR LF does, but the save writes CR LF. The mark at
        // the front decides the encoding and is written back.
        QTest::newRow("UTF-8 marks, lone LF")
            << kUtf8Bom + "x\ny" << kUtf8Bom + u"😀"_s.toUtf8() << QStringList{u"x"_s, u"y"_s}
            << u"😀"_s << u"1"_s << kUtf8Bom + "x\r\ny\r\n"
            << kUtf8Bom + u"😀"_s.toUtf8();
        // Each lone CR ends a line, so two in a row give an empty template between a and b, and it
        // survives the save. The message loses its final line break on reading and does not get it
        // back. Each file keeps its own encoding.
        QTest::newRow("UTF-16 message, CP949 templates, lone CR")
            << QByteArray("a\r\rb\r") << utf16le(u"똠\r\n"_s)
            << QStringList{u"a"_s, QString(), u"b"_s} << u"똠"_s << u"2"_s
            << QByteArray("a\r\n\r\nb\r\n") << utf16le(u"똠"_s);
        // Closing creates both files even with nothing to save: the expected bytes are empty, not
        // "<missing>".
        QTest::newRow("no files") << QByteArray() << QByteArray() << QStringList{} << QString()
                                  << u"-"_s << QByteArray() << QByteArray();
    }
    void loadedAtShowSavedAtClose() {
        QFETCH(QByteArray, noteBytes);
        QFETCH(QByteArray, sendBytes);
        QFETCH(QStringList, templates);
        QFETCH(QString, message);
        QFETCH(QString, counter);
        QFETCH(QByteArray, noteAfter);
        QFETCH(QByteArray, sendAfter);
        // Empty bytes in a row mean that the file is not there at all, not that it is empty.
        if (!noteBytes.isEmpty())
            writeBytes(note(), noteBytes);
        if (!sendBytes.isEmpty())
            writeBytes(send(), sendBytes);
        auto w = desk();
        QCOMPARE(items(*w), templates);
        // Loading the list must not select an entry, because a selection would enable the delete
        // button checked below.
        QCOMPARE(find<QComboBox>(w->callPanel(), u"cbNote"_s)->currentIndex(), -1);
        QVERIFY(find<QComboBox>(w->callPanel(), u"cbNote"_s)->currentText().isEmpty());
        QCOMPARE(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->toPlainText(),
                 message);
        // Reading the message is a change of it: the counter shows from the start.
        QCOMPARE(find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->text(), counter);
        // The dash is a sign for the eye only; the accessible description stays empty until there
        // is a number to tell.
        QCOMPARE(
            find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->accessibleDescription(),
            counter == u"-"_s ? QString() : counter);
        QVERIFY(!find<QPushButton>(w->callPanel(), u"bnAddToNote"_s)->isEnabled());
        QVERIFY(!find<QPushButton>(w->callPanel(), u"bnDeleteToNote"_s)->isEnabled());
        // Until the window closes the files are not touched.
        QCOMPARE(QFile::exists(note()), !noteBytes.isEmpty());
        w->close();
        // The save has finished when close() returns, so the files can be compared without running
        // the event loop.
        QCOMPARE(bytesOf(note()), noteAfter);
        QCOMPARE(bytesOf(send()), sendAfter);
        QVERIFY(m_dialogs->boxes.isEmpty());
    }

    void changesLiveUntilCloseAndComeBack() {
        writeBytes(note(), kUtf8Bom + "old\r\n");
        {
            // The scope destroys the first desk before the second one is made, so the second can
            // know the changes only from the files.
            auto w = desk();
            typeInto(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s), u"첫줄"_s);
            QTest::keyClick(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s),
                            Qt::Key_Return);
            typeInto(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s), u"둘째"_s);
            QVERIFY(find<QPushButton>(w->callPanel(), u"bnAddToNote"_s)->isEnabled());
            QTest::mouseClick(find<QPushButton>(w->callPanel(), u"bnAddToNote"_s),
                              Qt::LeftButton);
            find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)
                ->setPlainText(u"문자\n끝"_s);
            QCOMPARE(items(*w), (QStringList{u"old"_s, u"첫줄\n둘째"_s}));
            // The new template is in the list but not yet on disk; the file changes only with the
            // close.
            QCOMPARE(bytesOf(note()), kUtf8Bom + "old\r\n");
            QVERIFY(!QFile::exists(send()));
            w->close();
        }
        QCOMPARE(bytesOf(note()), kUtf8Bom + u"old\r\n첫줄\r\n둘째\r\n"_s.toUtf8());
        // There was no send.txt to take an encoding from, so the message goes out as CP949, while
        // note.txt keeps its UTF-8 mark.
        QCOMPARE(bytesOf(send()), cp949::encode(u"문자\r\n끝"));
        auto w = desk();
        // The template of two lines is two templates now.
        QCOMPARE(items(*w), (QStringList{u"old"_s, u"첫줄"_s, u"둘째"_s}));
        QCOMPARE(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->toPlainText(),
                 u"문자\n끝"_s);
        // Counted as 문자 4, line break 2 and 끝 2, which makes 8.
        QCOMPARE(find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->text(), u"8"_s);
    }

    // The base folder's data is the agent's alone, whatever the umask: what an earlier
    // version left open is closed when the desk starts, what it makes is made closed. Other
    // files there (the program itself, in the layout where the base folder holds it) keep
    // their mode.
    void baseFolderDataIsTheAgentsAlone() {
        // Gives the permission bits as octal text, so a failed compare reads like "644" against
        // "600". lstat looks at the entry itself and does not follow a link.
        const auto modeOf = [](const QString& path) {
            struct stat st {};
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0
                       ? QString::number(st.st_mode & 07777, 8)
                       : u"missing"_s;
        };
        // With a umask of 0 nothing is masked off new files, so closed modes can only come from
        // the desk's own doing. The umask belongs to the whole process; the destructor restores it
        // even when a failed check leaves the test early.
        struct OpenUmask {
            mode_t old = ::umask(0);
            ~OpenUmask() { ::umask(old); }
        } open0;
        const QString ini = settingsFileFor(base(), QCoreApplication::applicationFilePath());
        const QString crash = crashlog::fileIn(base());
        const QString program = base() + u"/orbelin"_s;
        const QString db = base() + u"/db"_s;
        writeBytes(note(), "old\r\n");
        writeBytes(ini, "[ACC]\r\nsec=3\r\n");
        writeBytes(crash, "an old crash\n");
        writeBytes(program, "#!/bin/sh\n");
        // Sets the open modes explicitly, so the starting point does not depend on how the files
        // were created. The program file is the counter-example whose 755 must survive.
        for (const auto& [path, mode] :
             {std::pair{db, 0755}, {note(), 0644}, {ini, 0666}, {crash, 0644}, {program, 0755}})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

        auto w = desk();
        QCOMPARE(modeOf(db), u"700"_s);
        QCOMPARE(modeOf(note()), u"600"_s);
        QCOMPARE(modeOf(ini), u"600"_s);
        QCOMPARE(modeOf(crash), u"600"_s);
        // Nothing in this test made the sms folder, so this is the mode the desk gives a folder it
        // creates.
        QCOMPARE(modeOf(base() + u"/sms"_s), u"700"_s);
        QCOMPARE(modeOf(program), u"755"_s);
        find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->setPlainText(u"문자"_s);
        w->close();
        // send.txt did not exist before the close, so this covers a new file, and the next line
        // one that was saved over.
        QCOMPARE(modeOf(send()), u"600"_s);
        QCOMPARE(modeOf(note()), u"600"_s);
    }

    // A start-up file that cannot be read (a folder in its place here: the tests run with
    // rights that read any file) is kept under a dated name and the agent is told where;
    // the list or text starts empty, and the close saves under the usual name again.
    void unreadableStartFilesAreKeptAside() {
        // Opening a folder as a file fails for every user. The inner folder serves as content, to
        // show later that the whole thing was moved and not replaced.
        QVERIFY(QDir(base()).mkpath(u"db/note.txt/inner"_s));
        QVERIFY(QDir(base()).mkpath(u"db/send.txt"_s));
        // Built without desk(), which would clear the boxes this test is about.
        auto w = std::make_unique<TfmMain>();
        w->show();
        const QDir db(base() + u"/db"_s);
        // Lists folders only, as that is what was put in the files' place. Sorted by name, the
        // note entry comes before the send entry, so aside.first() belongs to note.txt.
        const QStringList aside = db.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(aside.size(), 2);
        const QRegularExpression dated(u"^(note|send)-\\d{8}-\\d{6}\\.txt$"_s);
        for (const QString& name : aside)
            QVERIFY2(dated.match(name).hasMatch(), qPrintable(name));
        QVERIFY2(QFileInfo(db.filePath(aside.first()) + u"/inner"_s).isDir(),
                 "what stood there is kept, not deleted");
        // One word for each, naming the file and where it went.
        QStringList told;
        // The box about the database is in the list too, so the boxes are picked by how their text
        // begins.
        for (const QString& box : m_dialogs->boxes) {
            if (box.startsWith(u"파일을 읽을 수 없습니다"_s))
                told << box;
        }
        QCOMPARE(told.size(), 2);
        QVERIFY2(told.first().contains(note()) && told.first().contains(db.filePath(aside.first())),
                 qPrintable(told.first()));
        QVERIFY(items(*w).isEmpty());
        QVERIFY(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)
                    ->toPlainText()
                    .isEmpty());
        QCOMPARE(find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->text(), u"-"_s);
        m_dialogs->boxes.clear();
        w->close();
        QVERIFY2(m_dialogs->boxes.isEmpty(), qPrintable(m_dialogs->boxes.join(u" | "_s)));
        // The folders were moved out of the way at the start, so the close can create plain files
        // under the usual names.
        QVERIFY(QFileInfo(note()).isFile());
        QVERIFY(QFileInfo(send()).isFile());
    }

    // The close cannot write the two files (their folder is gone): the agent is told once,
    // with both files and why, instead of a line in a log no agent reads.
    void failedSaveAtCloseIsToldOnce() {
        auto w = desk();
        find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->setPlainText(u"문자"_s);
        // Removed after the desk is shown, since it has read its files by then and only the save
        // meets the missing folder.
        QVERIFY(QDir(base() + u"/db"_s).removeRecursively());
        w->close();
        // Two files fail but one box is expected, so the failures have to be gathered before the
        // agent is told.
        QCOMPARE(m_dialogs->boxes.size(), 1);
        const QString box = m_dialogs->boxes.first();
        QVERIFY2(box.startsWith(u"다음 파일을 저장할 수 없습니다."_s), qPrintable(box));
        QVERIFY2(box.contains(note()) && box.contains(send()), qPrintable(box));
    }

    // The button is enabled when the note is not empty and equals no template. The compare ignores
    // case but not blanks: "CALL back" matches "call back", while "call back " with a blank at the
    // end is new.
    void addButtonFollowsTheNote_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("new text") << u"재통화"_s << true;
        QTest::newRow("equal to a template") << u"부재중"_s << false;
        QTest::newRow("differs only in case") << u"CALL back"_s << false;
        QTest::newRow("differs by a trailing blank") << u"call back "_s << true;
    }
    void addButtonFollowsTheNote() {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        writeBytes(note(), cp949::encode(u"부재중\r\ncall back\r\n"));
        auto w = desk();
        typeInto(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s), typed);
        QCOMPARE(find<QPushButton>(w->callPanel(), u"bnAddToNote"_s)->isEnabled(),
                 enabled);
        // Emptying the note by the keyboard disables it again.
        QTest::keyClick(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s), Qt::Key_A,
                        Qt::ControlModifier);
        // Selecting all and pressing Delete goes through the memo's own editing, the same path as
        // an agent's keys.
        QTest::keyClick(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s),
                        Qt::Key_Delete);
        QVERIFY(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s)
                    ->toPlainText()
                    .isEmpty());
        QVERIFY(!find<QPushButton>(w->callPanel(), u"bnAddToNote"_s)->isEnabled());
    }

    void addKeepsSelectionAndNote() {
        writeBytes(note(), QByteArray("a\r\nb\r\n"));
        auto w = desk();
        choose(*w, 1);
        QCOMPARE(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s)->toPlainText(),
                 u"b"_s);
        typeInto(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s), u"c"_s);
        QVERIFY(find<QPushButton>(w->callPanel(), u"bnAddToNote"_s)->isEnabled());
        QTest::mouseClick(find<QPushButton>(w->callPanel(), u"bnAddToNote"_s),
                          Qt::LeftButton);
        // The new template goes to the end of the list, whatever entry is selected.
        QCOMPARE(items(*w), (QStringList{u"a"_s, u"b"_s, u"bc"_s}));
        // The selection stays on b although the note now reads bc: adding neither picks the new
        // entry nor reloads the note. The button goes off because the note now equals a template.
        QCOMPARE(find<QComboBox>(w->callPanel(), u"cbNote"_s)->currentIndex(), 1);
        QCOMPARE(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s)->toPlainText(),
                 u"bc"_s);
        QVERIFY(!find<QPushButton>(w->callPanel(), u"bnAddToNote"_s)->isEnabled());
    }

    void addToAnEmptyListSelectsNothing() {
        auto w = desk();
        typeInto(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s), u"x"_s);
        QTest::mouseClick(find<QPushButton>(w->callPanel(), u"bnAddToNote"_s),
                          Qt::LeftButton);
        QCOMPARE(items(*w), QStringList{u"x"_s});
        // A QComboBox without placeholder text makes the first item added to an empty list current
        // by itself, so an add that leaves this alone would select the entry and enable the delete
        // button.
        QCOMPARE(find<QComboBox>(w->callPanel(), u"cbNote"_s)->currentIndex(), -1);
        QVERIFY(!find<QPushButton>(w->callPanel(), u"bnDeleteToNote"_s)->isEnabled());
    }

    void chooseTemplate_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("noteAfter");
        QTest::newRow("first") << 0 << u"부재중"_s;
        // An empty line in the file is a template of its own. Choosing it clears the note but
        // still counts as a selection, so delete is enabled.
        QTest::newRow("empty entry empties the note") << 1 << QString();
        QTest::newRow("last") << 2 << u"재통화 요망"_s;
    }
    void chooseTemplate() {
        QFETCH(int, index);
        QFETCH(QString, noteAfter);
        writeBytes(note(), cp949::encode(u"부재중\r\n\r\n재통화 요망\r\n"));
        auto w = desk();
        // Text in progress is replaced by the chosen template without a question.
        typeInto(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s),
                 u"지금 쓰던 노트"_s);
        QVERIFY(find<QPushButton>(w->callPanel(), u"bnAddToNote"_s)->isEnabled());
        choose(*w, index);
        QCOMPARE(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s)->toPlainText(),
                 noteAfter);
        QVERIFY(!find<QPushButton>(w->callPanel(), u"bnAddToNote"_s)->isEnabled());
        QVERIFY(find<QPushButton>(w->callPanel(), u"bnDeleteToNote"_s)->isEnabled());
        // focusWidget() asks the window which child has its focus, and so does not need the window
        // to be the active one on the screen.
        QCOMPARE(w->focusWidget(), find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s));
    }

    void deleteTemplate() {
        writeBytes(note(), QByteArray("a\r\nb\r\nc\r\n"));
        auto w = desk();
        choose(*w, 1);
        QCOMPARE(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s)->toPlainText(),
                 u"b"_s);
        QTest::mouseClick(find<QPushButton>(w->callPanel(), u"bnDeleteToNote"_s),
                          Qt::LeftButton);
        QCOMPARE(items(*w), (QStringList{u"a"_s, u"c"_s}));
        // The entry after the deleted one must not move into the selection, or a second click
        // would delete c as well.
        QCOMPARE(find<QComboBox>(w->callPanel(), u"cbNote"_s)->currentIndex(), -1);
        QVERIFY(find<QComboBox>(w->callPanel(), u"cbNote"_s)->currentText().isEmpty());
        QVERIFY(!find<QPushButton>(w->callPanel(), u"bnDeleteToNote"_s)->isEnabled());
        QCOMPARE(w->focusWidget(), find<QComboBox>(w->callPanel(), u"cbNote"_s));
        // The note stays, and the add button waits for the next edit of it.
        QCOMPARE(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s)->toPlainText(),
                 u"b"_s);
        QVERIFY(!find<QPushButton>(w->callPanel(), u"bnAddToNote"_s)->isEnabled());
        typeInto(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s), u"x"_s);
        // Typing x and taking it back leaves the text as it was, but it is an edit. That makes the
        // button look at the list again, where b is no longer found.
        QTest::keyClick(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s),
                        Qt::Key_Backspace);
        QCOMPARE(find<QPlainTextEdit>(w->callPanel(), u"mmNote"_s)->toPlainText(),
                 u"b"_s);
        QVERIFY(find<QPushButton>(w->callPanel(), u"bnAddToNote"_s)->isEnabled());
        w->close();
        QCOMPARE(bytesOf(note()), QByteArray("a\r\nc\r\n"));
    }

    // The count follows the CP949 length: two for a Korean syllable, one for an ASCII letter. The
    // emoji has no CP949 form and counts 1, although it takes two UTF-16 units. 71 syllables give
    // 142, so the counter goes on past the length of a short text.
    void counter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("가") << u"가"_s << u"2"_s;
        QTest::newRow("a") << u"a"_s << u"1"_s;
        QTest::newRow("똠") << u"똠"_s << u"2"_s;
        QTest::newRow("emoji") << u"😀"_s << u"1"_s;
        QTest::newRow("71 syllables") << QString(71, u'가') << u"142"_s;
    }
    void counter() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        auto w = desk();
        QCOMPARE(find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->text(), u"-"_s);
        find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->setPlainText(text);
        QCOMPARE(find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->text(), shown);
        QCOMPARE(
            find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->accessibleDescription(),
            shown);
        find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->clear();
        // An emptied message shows 0, while the dash stands for one that has not been changed
        // since the desk was shown.
        QCOMPARE(find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->text(), u"0"_s);
    }

    void counterWhileTyping() {
        auto w = desk();
        typeInto(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s), u"a"_s);
        QCOMPARE(find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->text(), u"1"_s);
        QTest::keyClick(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s),
                        Qt::Key_Return);
        // One key press adds 2, because the break is counted as CR LF: 1 for a becomes 3, and b
        // then makes 4.
        QCOMPARE(find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->text(), u"3"_s);
        typeInto(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s), u"b"_s);
        QCOMPARE(find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->text(), u"4"_s);
    }

    // Two rules meet here. The "before" columns hold what the general update gives; sendAfter is
    // what a single typed character makes of the send buttons.
    void sendButtonsOnMessageEdit_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("login");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("sendBefore");
        QTest::addColumn<bool>("sendAfter");
        QTest::addColumn<bool>("saveBefore");
        QTest::newRow("10 characters")
            << u"0101234567"_s << true << int(csNone) << u"m"_s << true << true << true;
        // The general rules accept nine characters in the number field, the edit wants at least
        // ten, so typing turns sending off.
        QTest::newRow("9 characters: the edit disables")
            << u"010123456"_s << true << int(csNone) << u"m"_s << true << false << true;
        // With an empty message the general rules disable both sending and saving. The first
        // character enables sending at once; saving waits for the next general update.
        QTest::newRow("first character enables, save waits")
            << u"01012345678"_s << true << int(csNone) << QString() << false << true << false;
        QTest::newRow("phone not logged in")
            << u"01012345678"_s << false << int(csNone) << u"m"_s << false << false << false;
        // A call in progress blocks sending but not saving, whereas without the phone login both
        // are off.
        QTest::newRow("a call going on")
            << u"01012345678"_s << true << int(csConnected) << u"m"_s << false << false << true;
    }
    void sendButtonsOnMessageEdit() {
        QFETCH(QString, number);
        QFETCH(bool, login);
        QFETCH(int, status);
        QFETCH(QString, before);
        QFETCH(bool, sendBefore);
        QFETCH(bool, sendAfter);
        QFETCH(bool, saveBefore);
        auto w = desk();
        find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->setPlainText(before);
        w->phoneLink()->setPhoneLogin(login);
        w->phoneLink()->setCallStatus(TCallStatus(status));
        find<QLineEdit>(w->customerPanel(), u"et1"_s)->setText(number);
        // Comes after the message, login, call status and number are set, so that the buttons are
        // worked out from all of them together.
        reEnable(w.get());
        QCOMPARE(find<QPushButton>(w->messagePanel(), u"bnSMSSend"_s)->isEnabled(),
                 sendBefore);
        QCOMPARE(find<QPushButton>(w->messagePanel(), u"bnSMSFileSave"_s)->isEnabled(),
                 saveBefore);
        typeInto(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s), u"x"_s);
        QCOMPARE(find<QPushButton>(w->messagePanel(), u"bnSMSSend"_s)->isEnabled(),
                 sendAfter);
        QCOMPARE(find<QPushButton>(w->messagePanel(), u"bnMMSSend"_s)->isEnabled(),
                 sendAfter);
        // The save button follows only the general rules.
        QCOMPARE(find<QPushButton>(w->messagePanel(), u"bnSMSFileSave"_s)->isEnabled(),
                 saveBefore);
    }

    void openFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QByteArray>("sendAfter");
        // The final break is dropped on reading and stays away in send.txt; the break inside the
        // text is kept and counts 2 of the 5.
        QTest::newRow("CP949, final break") << QByteArray("\xb0\xa1\r\nb\r\n") << u"가\nb"_s
                                            << u"5"_s << QByteArray("\xb0\xa1\r\nb");
        QTest::newRow("UTF-8 mark kept at close")
            << kUtf8Bom + u"😀\n"_s.toUtf8() << u"😀"_s << u"1"_s << kUtf8Bom + u"😀"_s.toUtf8();
    }
    void openFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, memo);
        QFETCH(QString, counter);
        QFETCH(QByteArray, sendAfter);
        auto w = desk();
        const QString path = base() + u"/sms/인사.txt"_s;
        // Written after desk() because the sms folder does not exist before the desk is shown.
        writeBytes(path, bytes);
        // Text already in the memo, to show that opening replaces the message and does not append
        // to it.
        find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)
            ->setPlainText(u"before"_s);
        // Must be queued before the click, since the dialog asks for its answer while the click is
        // being handled.
        m_dialogs->answers = {path};
        // "화일입력" is offered while the phone is logged in.
        w->phoneLink()->setPhoneLogin(true);
        reEnable(w.get());
        QVERIFY(find<QPushButton>(w->messagePanel(), u"bnSMSFileOpen"_s)->isEnabled());
        QTest::mouseClick(find<QPushButton>(w->messagePanel(), u"bnSMSFileOpen"_s),
                          Qt::LeftButton);
        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(m_dialogs->calls[0].kind, u"open"_s);
        QCOMPARE(m_dialogs->calls[0].folderOrName, base() + u"/sms"_s);
        QCOMPARE(m_dialogs->calls[0].filter, u"텍스트 파일(*.txt)"_s);
        QCOMPARE(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->toPlainText(),
                 memo);
        QCOMPARE(find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->text(), counter);
        w->close();
        // The encoding of the opened file goes with the text: the close writes send.txt with the
        // mark the opened file had.
        QCOMPARE(bytesOf(send()), sendAfter);
        QVERIFY(m_dialogs->boxes.isEmpty());
    }

    void openCancelledChangesNothing() {
        auto w = desk();
        find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->setPlainText(u"keep"_s);
        // Calls the handler directly, as no phone login was set here and the button is offered
        // only with one.
        w->messagePanel()->bnSMSFileOpenClick();
        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->toPlainText(),
                 u"keep"_s);
        QVERIFY(m_dialogs->boxes.isEmpty());
    }

    // A file that cannot be read or written is told in the agent's words with what to do;
    // Qt's English reason goes to the log with the file. The tests run with rights that
    // pass every permission, so what fails here is a missing folder or a folder in the way.
    void fileFailuresAreToldInKorean_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("name"); // under the sms folder
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("next");
        QTest::newRow("open a file that is gone")
            << false << u"gone.txt"_s << u"파일이나 폴더가 없습니다."_s << u"다른 파일을"_s;
        // The empty reason matches any text, so the two folder rows check the path and the advice
        // but not the cause.
        QTest::newRow("open a folder") << false << u"folder.txt"_s << QString() << u"다른 파일을"_s;
        QTest::newRow("save into a folder that is gone")
            << true << u"nowhere/out.txt"_s << u"파일이나 폴더가 없습니다."_s
            << u"쓰던 문자는 그대로 있으니"_s;
        QTest::newRow("save over a folder")
            << true << u"folder.txt"_s << QString() << u"쓰던 문자는 그대로 있으니"_s;
    }
    void fileFailuresAreToldInKorean() {
        QFETCH(bool, save);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QFETCH(QString, next);
        auto w = desk();
        // Makes a folder whose name looks like a text file, for the rows that open it or save over
        // it.
        QVERIFY(QDir(base()).mkpath(u"sms/folder.txt"_s));
        find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->setPlainText(u"keep"_s);
        const QString path = base() + u"/sms/"_s + name;
        m_dialogs->answers = {path};
        // Set up after the desk is shown, right before the action whose log line is checked.
        LogCapture log;
        if (save)
            w->messagePanel()->bnSMSFileSaveClick();
        else
            w->messagePanel()->bnSMSFileOpenClick();
        // Opening empties the memo first, as it always has; a failed save keeps it.
        QCOMPARE(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->toPlainText(),
                 save ? u"keep"_s : QString());
        // Since opening empties the memo before it reads, a failed open leaves the counter at 0,
        // not at the dash of an untouched message.
        if (!save)
            QCOMPARE(find<QLabel>(w->messagePanel(), u"lbMsgDown"_s)->text(), u"0"_s);
        QCOMPARE(m_dialogs->boxes.size(), 1);
        const QString box = m_dialogs->boxes[0];
        QVERIFY2(box.contains(path), qPrintable(box));
        QVERIFY2(box.contains(reason) && box.contains(next), qPrintable(box));
        QString words = box;
        // The path holds Latin letters of its own and has to go before the next check. After that,
        // three Latin letters in a row mean that a system message such as "No such file or
        // directory" got into the box.
        words.remove(path);
        QVERIFY2(!words.contains(QRegularExpression(u"[A-Za-z]{3,}"_s)), qPrintable(box));
        const QString logged = log.text();
        QVERIFY2(logged.contains(save ? u"cannot write "_s : u"cannot read "_s) &&
                     logged.contains(path),
                 qPrintable(logged));
    }

    void saveFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("typed without extension") << u"메모"_s;
        QTest::newRow("in front of the extension") << u"인사.txt"_s;
    }
    void saveFile() {
        QFETCH(QString, name);
        auto w = desk();
        const QString path = base() + u"/sms/"_s + name;
        // Longer than the five bytes saved over it, so a save that does not cut the file off would
        // leave a tail behind.
        writeBytes(path, QByteArray("an older and longer text"));
        find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->setPlainText(u"가\nb"_s);
        m_dialogs->answers = {path};
        w->messagePanel()->bnSMSFileSaveClick();
        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(m_dialogs->calls[0].kind, u"save"_s);
        QCOMPARE(m_dialogs->calls[0].title, u"텍스트 저장"_s);
        // The proposed name is just the extension inside the sms folder, so the agent has only to
        // type in front of it.
        QCOMPARE(m_dialogs->calls[0].folderOrName, base() + u"/sms/.txt"_s);
        QVERIFY(m_dialogs->calls[0].filter.isEmpty());
        // Replaced without a question, under exactly the name typed.
        QVERIFY(m_dialogs->boxes.isEmpty());
        QCOMPARE(bytesOf(path), QByteArray("\xb0\xa1\r\nb"));
        // Exactly one file under the typed name: no extension is added to 메모, and nothing
        // temporary stays behind.
        QCOMPARE(QDir(base() + u"/sms"_s).entryList(QDir::Files), QStringList{name});
        QCOMPARE(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->toPlainText(),
                 u"가\nb"_s);
    }

    void saveKeepsTheEncodingTheTextCameIn() {
        auto w = desk();
        const QString in = base() + u"/sms/in.txt"_s;
        const QString out = base() + u"/sms/out.txt"_s;
        writeBytes(in, utf16le(u"똠"_s));
        // The first answer goes to the open dialog, the second to the save dialog.
        m_dialogs->answers = {in, out};
        w->messagePanel()->bnSMSFileOpenClick();
        // Editing must not reset the remembered encoding; the saved file is UTF-16 again, with one
        // mark at its front.
        typeInto(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s), u"a"_s);
        w->messagePanel()->bnSMSFileSaveClick();
        QCOMPARE(bytesOf(out), utf16le(u"똠a"_s));
    }

    void saveCancelledOrFailing() {
        auto w = desk();
        find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->setPlainText(u"text"_s);
        // No answer is queued, so this first save is cancelled and must leave neither a file nor a
        // box.
        w->messagePanel()->bnSMSFileSaveClick();
        QVERIFY(QDir(base() + u"/sms"_s).entryList(QDir::Files).isEmpty());
        QVERIFY(m_dialogs->boxes.isEmpty());
        // The missing folder is not created for the agent: the save fails with one box naming the
        // path, and the message stays in the memo.
        const QString path = base() + u"/missing/x.txt"_s;
        m_dialogs->answers = {path};
        w->messagePanel()->bnSMSFileSaveClick();
        QCOMPARE(m_dialogs->boxes.size(), 1);
        QVERIFY2(m_dialogs->boxes[0].contains(path), qPrintable(m_dialogs->boxes[0]));
        QCOMPARE(find<QPlainTextEdit>(w->messagePanel(), u"mmSend"_s)->toPlainText(),
                 u"text"_s);
    }
};

QTEST_MAIN(TestTemplates)
#include "tst_templates.moc"
