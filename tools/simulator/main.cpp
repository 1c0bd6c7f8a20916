// orbsim: the company server and the agents' phones, for the demo and end-to-end tests.

#include "console.h"
#include "simconfig.h"
#include "simlog.h"
#include "simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The command list comes from Simulator::commandHelp(), the same text the console's "help" prints,
// so the two cannot drift apart. It is called on the class because no Simulator exists yet when
// the options are parsed.
QString description() {
    return u"Plays the company server (messaging channel, file channel) and one phone per "
           u"agent against the real company database.\n\n"
           u"Configuration (INI):\n"
           u"  [listen]     host=<IP address>  (messaging_port=5907, file_port=5909)\n"
           u"  [database]   host=, port=3306, user=, password=, name=orbdata\n"
           u"  [agents]     <mobile number>=<user code>, one a line (digits compared)\n"
           u"  [phone]      ring_ms=2000, talk_ms=8000 (0: the far end never hangs up)\n"
           u"  [results]    multiline=000000 (v8 of the result-button reply)\n"
           u"  [recordings] folder=recordings (relative to the configuration file)\n"
           u"  [update]     file=, version=yyyy-mm-dd HH:nn:ss (offered to older clients; "
           u"empty: to all)\n\n"
           u"Every frame received is logged on standard error as \"> \", every frame sent as "
           u"\"< \". Standard input ends the simulator when it closes, if it is a terminal or "
           u"a pipe.\n\n"_s +
           Simulator::commandHelp() +
           u"\n\nScript (--script): lines \"<milliseconds after start> <command>\"; replies "
           u"go to the log."_s;
}

} // namespace

int main(int argc, char** argv) {
    // A reader of our output that goes away must not take the simulator with it.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orbsim"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    parser.addHelpOption();
    const QCommandLineOption configOption({u"c"_s, u"config"_s}, u"The configuration file."_s,
                                          u"file"_s);
    const QCommandLineOption scriptOption({u"s"_s, u"script"_s}, u"A script of timed commands."_s,
                                          u"file"_s);
    const QCommandLineOption tlsCertOption(
        u"tls-cert"_s, u"Serve wss:// with this PEM certificate (and chain)."_s, u"file"_s);
    const QCommandLineOption tlsKeyOption(u"tls-key"_s, u"The PEM key of --tls-cert."_s, u"file"_s);
    parser.addOption(configOption);
    parser.addOption(scriptOption);
    parser.addOption(tlsCertOption);
    parser.addOption(tlsKeyOption);
    parser.addPositionalArgument(u"config"_s, u"The configuration file (instead of --config)."_s,
                                 u"[config]"_s);
    parser.process(app);

    QString configPath = parser.value(configOption);
    const QStringList positional = parser.positionalArguments();
    // The positional form counts only when it is the sole one; with two of them configPath stays
    // empty and the usage line follows.
    if (configPath.isEmpty() && positional.size() == 1)
        configPath = positional.first();
    // With --config no positional argument is allowed, without it one is: "orbsim a.ini" passes,
    // "orbsim --config a.ini b.ini" gives 1 > 0 and ends in the usage line.
    if (configPath.isEmpty() || positional.size() > (parser.isSet(configOption) ? 0 : 1)) {
        simlog::note(
            u"usage: orbsim --config FILE [--script FILE] [--tls-cert FILE --tls-key FILE] (see --help)"_s);
        return 2;
    }

    QString error;
    // Mistakes in arguments, configuration or script end with 2; a start that fails on the
    // database, the TLS files or a port ends with 1, so a calling script can tell them apart.
    std::optional<SimConfig> config = SimConfig::load(configPath, &error);
    if (!config) {
        simlog::note(u"configuration: "_s + error);
        return 2;
    }

    if (parser.isSet(tlsCertOption) != parser.isSet(tlsKeyOption)) {
        simlog::note(u"--tls-cert and --tls-key go together"_s);
        return 2;
    }
    // The certificate paths must be in the configuration before it is moved into the Simulator,
    // whose constructor picks secure or plain servers from them.
    config->tlsCertFile = parser.value(tlsCertOption);
    config->tlsKeyFile = parser.value(tlsKeyOption);
    Simulator simulator(std::move(*config));
    // Declared after the simulator it points to, so it is destroyed first and its pointer stays
    // valid for its whole life.
    Console console(&simulator);
    // The script is read before the simulator starts, so a bad line is reported before the
    // database is contacted or a port is opened.
    if (parser.isSet(scriptOption) && !console.loadScript(parser.value(scriptOption), &error)) {
        simlog::note(error);
        return 2;
    }
    if (!simulator.start(&error)) {
        simlog::note(error);
        return 1;
    }
    // Quit after the reply to "quit" has gone out.
    QObject::connect(&simulator, &Simulator::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // The queued form also matters at start: console.start() can run a "quit" due at 0 ms before
    // exec() is entered, and a direct quit() would have no event loop to end.
    QObject::connect(&console, &Console::inputClosed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    console.start();
    return QCoreApplication::exec();
}
