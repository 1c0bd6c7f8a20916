/*
 * Turns the arguments of a start into a CommandLine and acts on it. answerCommandLine() decodes
 * argv, lets parse() choose an action, prints and ends for help, version or an error, and
 * otherwise asks windowSystemReachable() before it enters the base folder. parse() itself neither
 * prints nor changes folders; it reports through action and text, which leaves output and exit
 * status to its caller.
 */
#include "app/commandline.h"

#include "app/ownerfiles.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString kBaseFolder = u"base-folder"_s;

// The window system's own options, which QApplication takes off the command line after
// this parser has seen it: they must not count as unknown here.
const QStringList kQtValueOptions = {
    u"platform"_s, u"platformpluginpath"_s, u"platformtheme"_s, u"plugin"_s,
    u"display"_s,  u"qwindowgeometry"_s,    u"qwindowicon"_s,   u"qwindowtitle"_s,
    u"style"_s,    u"stylesheet"_s,         u"session"_s,
};
// These take no value. Listed among the value options, one of them would swallow the argument
// after it.
const QStringList kQtFlagOptions = {u"reverse"_s, u"nograb"_s, u"dograb"_s, u"sync"_s,
                                    u"widgetcount"_s};

// Only "~" alone or before a slash is expanded: with home "/home/a", "~/calls" becomes
// "/home/a/calls", while "~b/calls" comes back unchanged and is later taken as a relative path.
QString expandHome(const QString& path, const QString& home) {
    if (path == u"~"_s)
        return home;
    if (path.startsWith(u"~/"_s))
        return QDir(home).filePath(path.mid(2));
    return path;
}

void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    if (!text.endsWith(u'\n'))
        std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

QString programVersion() {
    // Each program file carries its own version, set before main() runs.
    return QCoreApplication::applicationVersion();
}

CommandLine CommandLine::parse(const QStringList& arguments, const QString& home) {
    QCommandLineParser parser;
    // "-platform offscreen", as Qt writes its own options, is one option, not eight.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        u"Orbelin: 상담원의 휴대폰으로 전화를 걸고 받는 콜센터 상담 프로그램"_s);
    const QCommandLineOption help({u"h"_s, u"help"_s}, u"이 도움말을 보여 주고 끝냅니다."_s);
    const QCommandLineOption version({u"v"_s, u"version"_s}, u"판 번호를 보여 주고 끝냅니다."_s);
    const QCommandLineOption base(
        kBaseFolder,
        u"설정 파일, 노트, 녹음과 문자 파일을 둘 기준 폴더(없으면 만듭니다). 주지 않으면 "
        u"시작한 작업 폴더가 기준 폴더입니다."_s,
        u"DIR"_s);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(base);
    for (const QString& name : kQtValueOptions) {
        QCommandLineOption o(name, QString(), u"value"_s);
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
    for (const QString& name : kQtFlagOptions) {
        QCommandLineOption o(name);
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }

    CommandLine c;
    const QString program = arguments.isEmpty() ? u"orbelin"_s : arguments.first();
    // parse() returns false on a bad option, where process() would print and exit by itself. An
    // unknown option is therefore an error even beside --help.
    if (!parser.parse(arguments)) {
        c.action = Action::Error;
        c.text = program + u": "_s + parser.errorText() + u"\n"_s + program +
                 u" --help 로 쓰는 법을 봅니다."_s;
        return c;
    }
    // Help goes before version, and both before the check for stray arguments, so "--help
    // --version extra" still shows the help.
    if (parser.isSet(help)) {
        c.action = Action::Help;
        // The usage line names the program by its file name: Qt would use the path as
        // typed, or a placeholder while no application object exists yet.
        QString text = parser.helpText();
        // Drops the parser's own usage line but keeps the line break after it, which then ends the
        // usage line put in front below.
        text = text.mid(text.indexOf(u'\n'));
        text.replace(u"\nOptions:\n"_s, u"\n옵션:\n"_s);
        c.text = u"사용법: "_s + QFileInfo(program).fileName() + u" [옵션]"_s + text +
                 u"\n설정 파일은 이 순서로 찾아 처음 있는 것을 씁니다:\n"
                 u"  1. 환경 변수 ORBELIN_CONFIG 에 적힌 경로\n"
                 u"  2. 프로그램 파일과 같은 폴더의 orbelin.conf\n"
                 u"  3. /etc/orbelin/orbelin.conf\n"
                 u"보기 파일: /usr/share/doc/orbelin/examples/orbelin.conf\n"
                 u"자세한 내용: man orbelin\n"_s;
        return c;
    }
    if (parser.isSet(version)) {
        c.action = Action::Version;
        c.text = u"Orbelin "_s + programVersion();
        return c;
    }
    c.platform = parser.value(u"platform"_s);
    c.display = parser.value(u"display"_s);
    if (!parser.positionalArguments().isEmpty()) {
        c.action = Action::Error;
        c.text = program + u": 알 수 없는 인자: "_s + parser.positionalArguments().join(u' ');
        return c;
    }
    // "--base-folder=" is set but empty. Since an empty baseFolder means the option was not given,
    // it is refused here rather than silently using the working directory.
    if (parser.isSet(base)) {
        c.baseFolder = expandHome(parser.value(base), home);
        if (c.baseFolder.isEmpty()) {
            c.action = Action::Error;
            c.text = program + u": --base-folder 에 폴더를 주십시오."_s;
        }
    }
    return c;
}

// The command line's platform goes before QT_QPA_PLATFORM. No connection is opened: true means
// that a display is named, not that it answers.
bool windowSystemReachable(const CommandLine& c, const QProcessEnvironment& env) {
    const QString platform = c.platform.isEmpty() ? env.value(u"QT_QPA_PLATFORM"_s) : c.platform;
    const bool x11 = !c.display.isEmpty() || !env.value(u"DISPLAY"_s).isEmpty();
    const bool wayland = !env.value(u"WAYLAND_DISPLAY"_s).isEmpty();
    if (platform.isEmpty())
        return x11 || wayland;
    // Qt tries a list such as "wayland;xcb" in its order; one reachable entry is enough.
    for (const QString& entry : platform.split(u';', Qt::SkipEmptyParts)) {
        // What follows a colon is the plugin's parameters and is cut off. With only DISPLAY set,
        // "wayland;xcb" fails at its first entry and succeeds at the second; a list of nothing but
        // semicolons has no entry and gives false.
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (name == u"xcb"_s) {
            if (x11)
                return true;
        } else if (name.startsWith(u"wayland"_s)) {
            if (wayland)
                return true;
        } else {
            return true;
        }
    }
    return false;
}

std::optional<int> answerCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine c = CommandLine::parse(arguments, QDir::homePath());
    switch (c.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        print(stdout, c.text);
        return 0;
    case CommandLine::Action::Error:
        print(stderr, c.text);
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    // Asked before the folder is made, so a start that ends here leaves no new folder behind.
    if (!windowSystemReachable(c, QProcessEnvironment::systemEnvironment())) {
        print(stderr, u"orbelin: 화면(디스플레이)이 없어 시작할 수 없습니다. 데스크톱에 "
                      u"로그인한 상태에서 실행하십시오."_s);
        return 1;
    }
    if (!c.baseFolder.isEmpty()) {
        // Resolved against the old working directory, before it changes: from "/srv/app",
        // "../data" gives "/srv/data". The message below can then show the full path.
        const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(c.baseFolder));
        // The folder has to exist before setCurrent() can enter it. The change holds for the whole
        // process, so relative paths used afterwards start from the new folder.
        if (!ownerfiles::makeFolder(folder) || !QDir::setCurrent(folder)) {
            print(stderr, u"orbelin: 기준 폴더를 만들거나 열 수 없습니다: "_s + folder);
            return 1;
        }
    }
    return std::nullopt;
}
