/*
 * Feeds argument lists to CommandLine::parse and checks the action, folder and text it returns,
 * then asks windowSystemReachable whether a parsed command line and a set of environment variables
 * lead to a display. Both tests are tables: the _data slot adds the rows and the slot of the same
 * name runs once for each. The home folder and, for the display check, the environment are handed
 * in as values, so the account and desktop the test runs under do not sway a result.
 */
#include "app/commandline.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Action = CommandLine::Action;

// The command line as read before any window: what each start is asked to do.
class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("baseFolder");
        QTest::addColumn<QString>("textHas");
        const QString p = u"/usr/bin/orbelin"_s;
        QTest::newRow("nothing: the working directory")
            << QStringList{p} << int(Action::Run) << QString() << QString();
        QTest::newRow("--help") << QStringList{p, u"--help"_s} << int(Action::Help) << QString()
                                << u"--base-folder"_s;
        QTest::newRow("-h names the program")
            << QStringList{p, u"-h"_s} << int(Action::Help) << QString() << u"orbelin [옵션]"_s;
        QTest::newRow("help names the variable")
            << QStringList{p, u"--help"_s} << int(Action::Help) << QString() << u"ORBELIN_CONFIG"_s;
        QTest::newRow("help names the system file")
            << QStringList{p, u"--help"_s} << int(Action::Help) << QString()
            << u"/etc/orbelin/orbelin.conf"_s;
        QTest::newRow("help names the file beside the program")
            << QStringList{p, u"--help"_s} << int(Action::Help) << QString()
            << u"같은 폴더의 orbelin.conf"_s;
        QTest::newRow("help is in Korean")
            << QStringList{p, u"--help"_s} << int(Action::Help) << QString() << u"옵션:"_s;
        QTest::newRow("--version") << QStringList{p, u"--version"_s} << int(Action::Version)
                                   << QString() << u"Orbelin "_s + programVersion();
        // The folder given first is dropped: baseFolder stays empty and the help text comes back.
        QTest::newRow("help wins over a folder")
            << QStringList{p, u"--base-folder"_s, u"/x"_s, u"--help"_s} << int(Action::Help)
            << QString() << u"--version"_s;
        QTest::newRow("base folder") << QStringList{p, u"--base-folder"_s, u"/srv/agent"_s}
                                     << int(Action::Run) << u"/srv/agent"_s << QString();
        // A relative folder comes back as typed; parse does not resolve it against the working
        // directory.
        QTest::newRow("base folder with =") << QStringList{p, u"--base-folder=rel/dir"_s}
                                            << int(Action::Run) << u"rel/dir"_s << QString();
        QTest::newRow("~ of a desktop entry")
            << QStringList{p, u"--base-folder"_s, u"~/.local/share/orbelin"_s} << int(Action::Run)
            << u"/home/agent/.local/share/orbelin"_s << QString();
        // A ~ further into the path is an ordinary character, so the home folder is not put in.
        QTest::newRow("~ inside a name stays") << QStringList{p, u"--base-folder"_s, u"/a/~b"_s}
                                               << int(Action::Run) << u"/a/~b"_s << QString();
        // The value after -platform must not be taken for a stray argument, as the bare file.txt
        // is in the last row; -reverse takes no value.
        QTest::newRow("Qt's own options pass")
            << QStringList{p, u"-platform"_s, u"offscreen"_s, u"-reverse"_s} << int(Action::Run)
            << QString() << QString();
        // A shortened name is refused, not matched to --base-folder, and the text points to
        // --help.
        QTest::newRow("unknown option") << QStringList{p, u"--base"_s, u"x"_s} << int(Action::Error)
                                        << QString() << u"--help"_s;
        QTest::newRow("folder missing its value")
            << QStringList{p, u"--base-folder"_s} << int(Action::Error) << QString()
            << u"base-folder"_s;
        // An explicit empty value is an error, unlike leaving the option out, which means the
        // working directory.
        QTest::newRow("empty folder") << QStringList{p, u"--base-folder="_s} << int(Action::Error)
                                      << QString() << u"--base-folder"_s;
        QTest::newRow("stray argument")
            << QStringList{p, u"file.txt"_s} << int(Action::Error) << QString() << u"file.txt"_s;
    }
    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, baseFolder);
        QFETCH(QString, textHas);
        const CommandLine c = CommandLine::parse(arguments, u"/home/agent"_s);
        QCOMPARE(int(c.action), action);
        QCOMPARE(c.baseFolder, baseFolder);
        // contains() is true for an empty needle, so rows without textHas pass here; they are the
        // Run rows, held to an empty text below.
        QVERIFY2(c.text.contains(textHas), qPrintable(c.text));
        if (c.action == Action::Run)
            QVERIFY2(c.text.isEmpty(), qPrintable(c.text));
    }

    void windowSystem_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("reachable");
        const QString p = u"orbelin"_s;
        QTest::newRow("nothing at all") << QStringList{p} << QStringList{} << false;
        QTest::newRow("an X display") << QStringList{p} << QStringList{u"DISPLAY=:0"_s} << true;
        QTest::newRow("a Wayland display")
            << QStringList{p} << QStringList{u"WAYLAND_DISPLAY=wayland-0"_s} << true;
        // A variable that is set but empty counts as no display.
        QTest::newRow("empty DISPLAY") << QStringList{p} << QStringList{u"DISPLAY="_s} << false;
        QTest::newRow("offscreen by environment")
            << QStringList{p} << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << true;
        QTest::newRow("offscreen by option")
            << QStringList{p, u"-platform"_s, u"offscreen"_s} << QStringList{} << true;
        // xcb needs an X display and none is set, so the result is false; had the environment's
        // offscreen been used, it would be true.
        QTest::newRow("option wins over environment")
            << QStringList{p, u"-platform"_s, u"xcb"_s}
            << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << false;
        QTest::newRow("xcb without X, with Wayland")
            << QStringList{p} << QStringList{u"QT_QPA_PLATFORM=xcb"_s, u"WAYLAND_DISPLAY=w"_s}
            << false;
        QTest::newRow("wayland without Wayland")
            << QStringList{p} << QStringList{u"QT_QPA_PLATFORM=wayland"_s, u"DISPLAY=:0"_s}
            << false;
        // Platforms separated by ; are alternatives: wayland has no WAYLAND_DISPLAY, xcb finds
        // DISPLAY=:0, and one usable entry is enough.
        QTest::newRow("a list falls through to X")
            << QStringList{p} << QStringList{u"QT_QPA_PLATFORM=wayland;xcb"_s, u"DISPLAY=:0"_s}
            << true;
        QTest::newRow("-display names X")
            << QStringList{p, u"-display"_s, u":1"_s} << QStringList{} << true;
        QTest::newRow("minimal with options")
            << QStringList{p} << QStringList{u"QT_QPA_PLATFORM=minimal:enable_fonts"_s} << true;
    }
    void windowSystem() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(bool, reachable);
        QProcessEnvironment env(QProcessEnvironment::InheritFromParent);
        env.clear();
        // Splits at the first = and keeps later ones in the value: "DISPLAY=" inserts DISPLAY with
        // an empty value, "DISPLAY=:0" inserts ":0".
        for (const QString& pair : environment)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        const CommandLine c = CommandLine::parse(arguments, u"/home/agent"_s);
        QCOMPARE(int(c.action), int(Action::Run));
        QVERIFY2(windowSystemReachable(c, env) == reachable, qPrintable(environment.join(u' ')));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
