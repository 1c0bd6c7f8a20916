// The note templates and the message text on the desk: loaded when the window is shown,
// saved when it closes, the template buttons, the byte counter and the two file buttons.
// No database: the desk's one box about it is answered and set aside.

#include "app/codec.h"
#include "app/dialogs.h"
#include "app/session.h"
#include "desk/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Answers the file dialogs from a queue and keeps every argument they were given, which
// the shared scripted host does not.
class FileDialogs final : public DialogHost {
public:
    struct Call {
        QString kind, title, folderOrName, filter;
    };
    QList<Call> calls;
    QStringList answers; // an empty queue cancels
    QStringList boxes;   // texts of every box, the database's included

    FileDialogs() { dialogs::setHost(this); }
    ~FileDialogs() override { dialogs::setHost(nullptr); }

    void message(QWidget*, const QString& t) override { boxes << t; }
    void warning(QWidget*, const QString& t) override { boxes << t; }
    void information(QWidget*, const QString& t) override { boxes << t; }
    bool confirm(QWidget*, const QString& t) override {
        boxes << t;
        return false;
    }
    QString openFileName(QWidget*, const QString& title, const QString& folder,
                         const QString& filter) override {
        calls.append({u"open"_s, title, folder, filter});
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

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray utf16le(const QString& s) {
    QStringEncoder e(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(e.encode(s));
}

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

} // namespace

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
        m_dialogs->boxes.clear();
        return w;
    }
    static QStringList items(const TfmMain& w) { return w.noteTemplates(); }

    // The agent picks entry i from the closed drop-down with the arrow key.
    static void choose(TfmMain& w, int i) {
        w.cbNote->setCurrentIndex(i - 1);
        QTest::keyClick(w.cbNote, Qt::Key_Down);
        QCOMPARE(w.cbNote->currentIndex(), i);
    }
    // ASCII by keys, Korean as the input method commits it.
    static void typeInto(QPlainTextEdit* memo, const QString& text) {
        memo->moveCursor(QTextCursor::End);
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(memo, QString(c));
            } else {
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
        QVERIFY(QDir(base()).mkpath(u"db"_s));
        m_dialogs = std::make_unique<FileDialogs>();
    }
    void cleanup() {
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
        QTest::newRow("CP949") << QByteArray("a\r\n\x8c\x63\r\n") << QByteArray("\xb0\xa1\r\nb")
                               << QStringList{u"a"_s, u"똠"_s} << u"가\nb"_s << u"5"_s
                               << QByteArray("a\r\n\x8c\x63\r\n") << QByteArray("\xb0\xa1\r\nb");
        QTest::newRow("UTF-8 marks, lone LF")
            << kUtf8Bom + "x\ny" << kUtf8Bom + u"😀"_s.toUtf8() << QStringList{u"x"_s, u"y"_s}
            << u"😀"_s << u"1"_s << kUtf8Bom + "x\r\ny\r\n"
            << kUtf8Bom + u"😀"_s.toUtf8();
        QTest::newRow("UTF-16 message, CP949 templates, lone CR")
            << QByteArray("a\r\rb\r") << utf16le(u"똠\r\n"_s)
            << QStringList{u"a"_s, QString(), u"b"_s} << u"똠"_s << u"2"_s
            << QByteArray("a\r\n\r\nb\r\n") << utf16le(u"똠"_s);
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
        if (!noteBytes.isEmpty())
            writeBytes(note(), noteBytes);
        if (!sendBytes.isEmpty())
            writeBytes(send(), sendBytes);
        auto w = desk();
        QCOMPARE(items(*w), templates);
        QCOMPARE(w->cbNote->currentIndex(), -1);
        QVERIFY(w->cbNote->currentText().isEmpty());
        QCOMPARE(w->mmSend->toPlainText(), message);
        // Reading the message is a change of it: the counter shows from the start.
        QCOMPARE(w->lbMsgDown->text(), counter);
        QCOMPARE(w->lbMsgDown->accessibleDescription(), counter == u"-"_s ? QString() : counter);
        QVERIFY(!w->bnAddToNote->isEnabled());
        QVERIFY(!w->bnDeleteToNote->isEnabled());
        // Until the window closes the files are not touched.
        QCOMPARE(QFile::exists(note()), !noteBytes.isEmpty());
        w->close();
        QCOMPARE(bytesOf(note()), noteAfter);
        QCOMPARE(bytesOf(send()), sendAfter);
        QVERIFY(m_dialogs->boxes.isEmpty());
    }

    void changesLiveUntilCloseAndComeBack() {
        writeBytes(note(), kUtf8Bom + "old\r\n");
        {
            auto w = desk();
            typeInto(w->mmNote, u"첫줄"_s);
            QTest::keyClick(w->mmNote, Qt::Key_Return);
            typeInto(w->mmNote, u"둘째"_s);
            QVERIFY(w->bnAddToNote->isEnabled());
            QTest::mouseClick(w->bnAddToNote, Qt::LeftButton);
            w->mmSend->setPlainText(u"문자\n끝"_s);
            QCOMPARE(items(*w), (QStringList{u"old"_s, u"첫줄\n둘째"_s}));
            QCOMPARE(bytesOf(note()), kUtf8Bom + "old\r\n");
            QVERIFY(!QFile::exists(send()));
            w->close();
        }
        QCOMPARE(bytesOf(note()), kUtf8Bom + u"old\r\n첫줄\r\n둘째\r\n"_s.toUtf8());
        QCOMPARE(bytesOf(send()), cp949::encode(u"문자\r\n끝"));
        auto w = desk();
        // The template of two lines is two templates now.
        QCOMPARE(items(*w), (QStringList{u"old"_s, u"첫줄"_s, u"둘째"_s}));
        QCOMPARE(w->mmSend->toPlainText(), u"문자\n끝"_s);
        QCOMPARE(w->lbMsgDown->text(), u"8"_s);
    }

    void unreadableStartFilesGiveEmptyTexts() {
        // A folder where a file should be cannot be read; no box, nothing removed that is
        // not a file.
        QVERIFY(QDir(base()).mkpath(u"db/note.txt"_s));
        QVERIFY(QDir(base()).mkpath(u"db/send.txt"_s));
        auto w = desk();
        QVERIFY(items(*w).isEmpty());
        QVERIFY(w->mmSend->toPlainText().isEmpty());
        QCOMPARE(w->lbMsgDown->text(), u"-"_s);
        QVERIFY(QFileInfo(note()).isDir());
        w->close();
        QVERIFY(m_dialogs->boxes.isEmpty());
    }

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
        typeInto(w->mmNote, typed);
        QCOMPARE(w->bnAddToNote->isEnabled(), enabled);
        // Emptying the note by the keyboard disables it again.
        QTest::keyClick(w->mmNote, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->mmNote, Qt::Key_Delete);
        QVERIFY(w->mmNote->toPlainText().isEmpty());
        QVERIFY(!w->bnAddToNote->isEnabled());
    }

    void addKeepsSelectionAndNote() {
        writeBytes(note(), QByteArray("a\r\nb\r\n"));
        auto w = desk();
        choose(*w, 1);
        QCOMPARE(w->mmNote->toPlainText(), u"b"_s);
        typeInto(w->mmNote, u"c"_s);
        QVERIFY(w->bnAddToNote->isEnabled());
        QTest::mouseClick(w->bnAddToNote, Qt::LeftButton);
        QCOMPARE(items(*w), (QStringList{u"a"_s, u"b"_s, u"bc"_s}));
        QCOMPARE(w->cbNote->currentIndex(), 1);
        QCOMPARE(w->mmNote->toPlainText(), u"bc"_s);
        QVERIFY(!w->bnAddToNote->isEnabled());
    }

    void addToAnEmptyListSelectsNothing() {
        auto w = desk();
        typeInto(w->mmNote, u"x"_s);
        QTest::mouseClick(w->bnAddToNote, Qt::LeftButton);
        QCOMPARE(items(*w), QStringList{u"x"_s});
        QCOMPARE(w->cbNote->currentIndex(), -1);
        QVERIFY(!w->bnDeleteToNote->isEnabled());
    }

    void chooseTemplate_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("noteAfter");
        QTest::newRow("first") << 0 << u"부재중"_s;
        QTest::newRow("empty entry empties the note") << 1 << QString();
        QTest::newRow("last") << 2 << u"재통화 요망"_s;
    }
    void chooseTemplate() {
        QFETCH(int, index);
        QFETCH(QString, noteAfter);
        writeBytes(note(), cp949::encode(u"부재중\r\n\r\n재통화 요망\r\n"));
        auto w = desk();
        typeInto(w->mmNote, u"지금 쓰던 노트"_s);
        QVERIFY(w->bnAddToNote->isEnabled());
        choose(*w, index);
        QCOMPARE(w->mmNote->toPlainText(), noteAfter);
        QVERIFY(!w->bnAddToNote->isEnabled());
        QVERIFY(w->bnDeleteToNote->isEnabled());
        QCOMPARE(w->focusWidget(), w->mmNote);
    }

    void deleteTemplate() {
        writeBytes(note(), QByteArray("a\r\nb\r\nc\r\n"));
        auto w = desk();
        choose(*w, 1);
        QCOMPARE(w->mmNote->toPlainText(), u"b"_s);
        QTest::mouseClick(w->bnDeleteToNote, Qt::LeftButton);
        QCOMPARE(items(*w), (QStringList{u"a"_s, u"c"_s}));
        QCOMPARE(w->cbNote->currentIndex(), -1);
        QVERIFY(w->cbNote->currentText().isEmpty());
        QVERIFY(!w->bnDeleteToNote->isEnabled());
        QCOMPARE(w->focusWidget(), w->cbNote);
        // The note stays, and the add button waits for the next edit of it.
        QCOMPARE(w->mmNote->toPlainText(), u"b"_s);
        QVERIFY(!w->bnAddToNote->isEnabled());
        typeInto(w->mmNote, u"x"_s);
        QTest::keyClick(w->mmNote, Qt::Key_Backspace);
        QCOMPARE(w->mmNote->toPlainText(), u"b"_s);
        QVERIFY(w->bnAddToNote->isEnabled());
        w->close();
        QCOMPARE(bytesOf(note()), QByteArray("a\r\nc\r\n"));
    }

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
        QCOMPARE(w->lbMsgDown->text(), u"-"_s);
        w->mmSend->setPlainText(text);
        QCOMPARE(w->lbMsgDown->text(), shown);
        QCOMPARE(w->lbMsgDown->accessibleDescription(), shown);
        w->mmSend->clear();
        QCOMPARE(w->lbMsgDown->text(), u"0"_s);
    }

    void counterWhileTyping() {
        auto w = desk();
        typeInto(w->mmSend, u"a"_s);
        QCOMPARE(w->lbMsgDown->text(), u"1"_s);
        QTest::keyClick(w->mmSend, Qt::Key_Return);
        QCOMPARE(w->lbMsgDown->text(), u"3"_s);
        typeInto(w->mmSend, u"b"_s);
        QCOMPARE(w->lbMsgDown->text(), u"4"_s);
    }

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
        QTest::newRow("9 characters: the edit disables")
            << u"010123456"_s << true << int(csNone) << u"m"_s << true << false << true;
        QTest::newRow("first character enables, save waits")
            << u"01012345678"_s << true << int(csNone) << QString() << false << true << false;
        QTest::newRow("phone not logged in")
            << u"01012345678"_s << false << int(csNone) << u"m"_s << false << false << false;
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
        w->mmSend->setPlainText(before);
        w->PhoneLoginYN = login;
        w->CallStatus = TCallStatus(status);
        w->et1->setText(number);
        w->ButtonsEnabled();
        QCOMPARE(w->bnSMSSend->isEnabled(), sendBefore);
        QCOMPARE(w->bnSMSFileSave->isEnabled(), saveBefore);
        typeInto(w->mmSend, u"x"_s);
        QCOMPARE(w->bnSMSSend->isEnabled(), sendAfter);
        QCOMPARE(w->bnMMSSend->isEnabled(), sendAfter);
        // The save button follows only the general rules.
        QCOMPARE(w->bnSMSFileSave->isEnabled(), saveBefore);
    }

    void openFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QByteArray>("sendAfter");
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
        writeBytes(path, bytes);
        w->mmSend->setPlainText(u"before"_s);
        m_dialogs->answers = {path};
        // "화일입력" is offered while the phone is logged in.
        w->PhoneLoginYN = true;
        w->ButtonsEnabled();
        QVERIFY(w->bnSMSFileOpen->isEnabled());
        QTest::mouseClick(w->bnSMSFileOpen, Qt::LeftButton);
        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(m_dialogs->calls[0].kind, u"open"_s);
        QCOMPARE(m_dialogs->calls[0].folderOrName, base() + u"/sms"_s);
        QCOMPARE(m_dialogs->calls[0].filter, u"텍스트 파일(*.txt)"_s);
        QCOMPARE(w->mmSend->toPlainText(), memo);
        QCOMPARE(w->lbMsgDown->text(), counter);
        w->close();
        QCOMPARE(bytesOf(send()), sendAfter);
        QVERIFY(m_dialogs->boxes.isEmpty());
    }

    void openCancelledChangesNothing() {
        auto w = desk();
        w->mmSend->setPlainText(u"keep"_s);
        w->bnSMSFileOpenClick();
        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(w->mmSend->toPlainText(), u"keep"_s);
        QVERIFY(m_dialogs->boxes.isEmpty());
    }

    void openUnreadableClearsAndReports() {
        auto w = desk();
        w->mmSend->setPlainText(u"keep"_s);
        const QString path = base() + u"/sms/gone.txt"_s;
        m_dialogs->answers = {path};
        w->bnSMSFileOpenClick();
        QVERIFY(w->mmSend->toPlainText().isEmpty());
        QCOMPARE(w->lbMsgDown->text(), u"0"_s);
        QCOMPARE(m_dialogs->boxes.size(), 1);
        QVERIFY2(m_dialogs->boxes[0].contains(path), qPrintable(m_dialogs->boxes[0]));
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
        writeBytes(path, QByteArray("an older and longer text"));
        w->mmSend->setPlainText(u"가\nb"_s);
        m_dialogs->answers = {path};
        w->bnSMSFileSaveClick();
        QCOMPARE(m_dialogs->calls.size(), 1);
        QCOMPARE(m_dialogs->calls[0].kind, u"save"_s);
        QCOMPARE(m_dialogs->calls[0].title, u"텍스트 저장"_s);
        QCOMPARE(m_dialogs->calls[0].folderOrName, base() + u"/sms/.txt"_s);
        QVERIFY(m_dialogs->calls[0].filter.isEmpty());
        // Replaced without a question, under exactly the name typed.
        QVERIFY(m_dialogs->boxes.isEmpty());
        QCOMPARE(bytesOf(path), QByteArray("\xb0\xa1\r\nb"));
        QCOMPARE(QDir(base() + u"/sms"_s).entryList(QDir::Files), QStringList{name});
        QCOMPARE(w->mmSend->toPlainText(), u"가\nb"_s);
    }

    void saveKeepsTheEncodingTheTextCameIn() {
        auto w = desk();
        const QString in = base() + u"/sms/in.txt"_s;
        const QString out = base() + u"/sms/out.txt"_s;
        writeBytes(in, utf16le(u"똠"_s));
        m_dialogs->answers = {in, out};
        w->bnSMSFileOpenClick();
        typeInto(w->mmSend, u"a"_s);
        w->bnSMSFileSaveClick();
        QCOMPARE(bytesOf(out), utf16le(u"똠a"_s));
    }

    void saveCancelledOrFailing() {
        auto w = desk();
        w->mmSend->setPlainText(u"text"_s);
        w->bnSMSFileSaveClick();
        QVERIFY(QDir(base() + u"/sms"_s).entryList(QDir::Files).isEmpty());
        QVERIFY(m_dialogs->boxes.isEmpty());
        const QString path = base() + u"/missing/x.txt"_s;
        m_dialogs->answers = {path};
        w->bnSMSFileSaveClick();
        QCOMPARE(m_dialogs->boxes.size(), 1);
        QVERIFY2(m_dialogs->boxes[0].contains(path), qPrintable(m_dialogs->boxes[0]));
        QCOMPARE(w->mmSend->toPlainText(), u"text"_s);
    }
};

QTEST_MAIN(TestTemplates)
#include "tst_templates.moc"
