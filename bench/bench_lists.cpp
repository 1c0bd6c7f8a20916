// Reading the big work lists and exporting a big list, each against its floor in the same
// run: the lists 0 (for an agent owning most targets, a sixth and a hundredth of them), 2,
// 4, 5 and 6 (whole and short) and the call list of a number (of three calls and of a busy
// one) through our wrapper, through a minimal C reader on Connector/C's text protocol
// (bench_rawreader) and through the mariadb command-line client, each under the server's
// defaults and with MariaDB's lateral derived tables off, as servers without them plan;
// the export against libxlsxwriter alone writing the same cells. Every contestant is a
// process of its own, so its peak memory is its own.
//
//   bench_lists DIR N          fills the company tables for N call targets and reports
//   bench_lists DIR N export   the same, the export only (its line as the report has it)
//
// With ORB_BENCH_KEEP_EXPORT=FOLDER the two workbooks of the last export run are kept there
// (ours.xlsx, library.xlsx), so their sheets can be compared.
//
// DIR is a private server's folder made by scripts/testdb.sh (testdb.conf, orbelin.conf).
// Run it through bench/run-bench.sh. It prints figures only; nothing passes or fails here.
// The child modes (--ours, --export-ours, --export-lib) are what the report starts; the
// plans of every case are printed as the server's EXPLAIN gives them.

#include "app/codec.h"
#include "bench/benchdata.h"
#include "data/database.h"
#include "data/phonebookstatements.h"
#include "data/worklists.h"
#include "desk/export.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

using namespace Qt::StringLiterals;
using namespace orbbench;

extern char** environ;

namespace {

// Resident memory of this process now, in bytes.
qint64 rssNow() {
    QFile f(u"/proc/self/statm"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The most this process has held since it started, in bytes (VmHWM: unlike the kernel's
// maximum for a child, it leaves out what the parent held when the child was made).
qint64 peakRss() {
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The filters the desk starts with, the periods wide enough for every row the fill made.
WorkListFilters benchFilters(const QDate& today) {
    WorkListFilters f;
    f.ucode = kAgent;
    f.ring = f.sms = f.callback = {today.addDays(-7), today};
    f.called = {today.addDays(-1), today};
    return f;
}

// One reading the report measures: a list for an agent, or the call list of a number.
constexpr int kCallList = -1;
struct ListCase {
    const char* name;
    int list; // a WorkList, or kCallList
    QString ucode;
    bool shortList; // the fill's short lists of kShortList rows
    QString number; // the call list's
};
const std::vector<ListCase>& listCases() {
    static const std::vector<ListCase> cases = {
        {"0 most", wlUserData, kAgent, false, {}},
        {"0 sixth", wlUserData, kMinority, false, {}},
        {"0 hundredth", wlUserData, kFew, false, {}},
        {"2", wlPromising, kAgent, false, {}},
        {"4", wlRing, kAgent, false, {}},
        {"4 short", wlRing, kMinority, true, {}},
        {"5", wlSMS, kAgent, false, {}},
        {"5 short", wlSMS, kMinority, true, {}},
        {"6", wlCallback, kAgent, false, {}},
        {"6 short", wlCallback, kAgent, true, {}},
        {"calls", kCallList, {}, false, u"01000000007"_s},
        {"calls busy", kCallList, {}, false, kBusyNumber},
    };
    return cases;
}

Statement caseStatement(const ListCase& c, const QDate& today) {
    if (c.list == kCallList)
        return callListStatement(c.number);
    WorkListFilters f = benchFilters(today);
    f.ucode = c.ucode;
    if (c.shortList && c.list == wlCallback)
        f.callback = {today.addDays(-20), today.addDays(-20)};
    return workListStatement(WorkList(c.list), f);
}

// The two ways of planning every case is read under: the server's defaults, and without
// MariaDB's lateral derived tables (split_materialized), as servers that lack them plan.
struct Profile {
    const char* name;
    const char* session; // run first on the connection, or nullptr
};
const Profile kProfiles[] = {
    {"defaults", nullptr},
    {"no lateral", "SET SESSION optimizer_switch='split_materialized=off'"},
};

void setProfile(Database& db, const Profile& p) {
    if (p.session)
        db.exec({QString::fromLatin1(p.session), {}});
}

QDate serverToday(Database& db) {
    return QDate::fromString(db.query({u"SELECT CURDATE()"_s, {}}).text(0, 0), Qt::ISODate);
}

// "key=value key=value" as the children print them.
std::map<QString, double> parse(const QByteArray& out) {
    std::map<QString, double> m;
    for (const QByteArray& word : out.simplified().split(' ')) {
        const qsizetype eq = word.indexOf('=');
        if (eq > 0)
            m[QString::fromLatin1(word.left(eq))] = word.mid(eq + 1).toDouble();
    }
    return m;
}

struct Child {
    double wallMs = 0;
    double cpuMs = 0;
    qint64 peakBytes = 0;
    std::map<QString, double> said;
};

// Runs a program to its end, its input from a file, and measures it as the kernel saw it.
Child run(const QStringList& args, const QString& input = QString()) {
    QTemporaryFile output;
    if (!output.open())
        qFatal("no temporary file");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray in = QFile::encodeName(input.isEmpty() ? u"/dev/null"_s : input);
    const QByteArray outName = QFile::encodeName(output.fileName());
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outName.constData(), O_WRONLY | O_TRUNC, 0);
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        qFatal("cannot start %s", argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    Child c;
    c.wallMs = double(wall.nsecsElapsed()) / 1e6;
    c.cpuMs = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
              double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    c.peakBytes = qint64(u.ru_maxrss) * 1024;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s failed", argv[0]);
    c.said = parse(output.readAll());
    return c;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

QString fixed(double v, int decimals = 1) {
    return QString::number(v, 'f', decimals);
}
QString mb(double bytes) {
    return fixed(bytes / 1e6, 1) + u" MB"_s;
}

// ---- the children ----------------------------------------------------------------------

// Reads one list as the desk does, then again the way the desk re-reads (the rows it held
// are let go first), and says what each took.
int oursChild(const Server& server, const ListCase& c, const Profile& profile) {
    Database db;
    db.connect(server.company);
    setProfile(db, profile);
    const Statement s = caseStatement(c, serverToday(db));
    const qint64 before = rssNow();
    const double cpu0 = cpuMs();
    QElapsedTimer t;
    t.start();
    ResultSet rows = db.query(s);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const double cpu = cpuMs() - cpu0;
    const qint64 loaded = rssNow() - before;
    const qint64 held = rows.memoryUsed();
    const qint64 peakBefore = peakRss();
    rows = ResultSet();
    rows = db.query(s);
    const qint64 reread = peakRss() - peakBefore;
    std::printf("ms=%.3f cpu=%.3f rows=%d held=%lld loaded=%lld rereadgrowth=%lld peak=%lld\n", ms,
                cpu, rows.rowCount(), (long long)held, (long long)loaded, (long long)reread,
                (long long)peakRss());
    return 0;
}

// The phone book as its window exports it.
const QList<ExportColumn>& phoneColumns() {
    static const QList<ExportColumn> c = {
        {u"#"_s, QString(), 60},        {u"전화번호"_s, u"number"_s, 100},
        {u"이름"_s, u"name"_s, 150},    {u"그룹"_s, u"grName"_s, 100},
        {u"주소"_s, u"address"_s, 200}, {u"노트"_s, u"note"_s, 235}};
    return c;
}

int exportChild(const Server& server, bool ours) {
    Database db;
    db.connect(server.company);
    const ResultSet rows = db.query(phonebook::listStatement(u"Id"_s, QString()));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"export.xlsx"_s);
    const QList<ExportColumn>& columns = phoneColumns();

    // The library alone gets the cells ready made, in its own text form, before the clock.
    std::vector<std::string> cells;
    std::vector<int> fields;
    for (const ExportColumn& c : columns)
        fields.push_back(c.field.isEmpty() ? -1 : rows.columnIndex(c.field));
    if (!ours) {
        cells.reserve(std::size_t(rows.rowCount()) * fields.size());
        for (int r = 0; r < rows.rowCount(); ++r) {
            for (const int f : fields)
                cells.push_back(f < 0 ? std::string() : rows.text(r, f).toStdString());
        }
    }
    const qint64 before = rssNow();
    const double cpuBefore = cpuMs();
    QElapsedTimer t;
    t.start();
    if (ours) {
        QString error;
        if (!writeWorkbook(path, u"2026-12-20"_s, columns, rows, &error))
            qFatal("export failed: %s", qPrintable(error));
    } else {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        const QByteArray file = QFile::encodeName(path);
        lxw_workbook* book = workbook_new_opt(file.constData(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(book, "2026-12-20");
        lxw_format* head = workbook_add_format(book);
        format_set_pattern(head, LXW_PATTERN_SOLID);
        format_set_bg_color(head, 0x808080);
        format_set_font_color(head, LXW_COLOR_WHITE);
        format_set_font_size(head, 9);
        format_set_align(head, LXW_ALIGN_CENTER);
        lxw_format* body = workbook_add_format(book);
        format_set_font_size(body, 9);
        format_set_align(body, LXW_ALIGN_CENTER);
        for (int i = 0; i < columns.size(); ++i) {
            worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), columns[i].widthPixels / 10,
                                 nullptr);
            worksheet_write_string(ws, 0, lxw_col_t(i), columns[i].header.toUtf8().constData(),
                                   head);
        }
        std::size_t k = 0;
        for (int r = 0; r < rows.rowCount(); ++r) {
            for (std::size_t i = 0; i < fields.size(); ++i, ++k) {
                if (fields[i] < 0)
                    worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(i), r + 1, body);
                else
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(i), cells[k].c_str(),
                                           body);
            }
        }
        if (workbook_close(book) != LXW_NO_ERROR)
            qFatal("libxlsxwriter failed");
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const double cpu = cpuMs() - cpuBefore;
    // Kept for comparing the two sheets byte for byte, when asked.
    if (const QString keep = qEnvironmentVariable("ORB_BENCH_KEEP_EXPORT"); !keep.isEmpty()) {
        const QString kept = QDir(keep).filePath(ours ? u"ours.xlsx"_s : u"library.xlsx"_s);
        QFile::remove(kept);
        QFile::copy(path, kept);
    }
    std::printf("ms=%.3f cpu=%.3f rows=%d growth=%lld size=%lld\n", ms, cpu, rows.rowCount(),
                (long long)(peakRss() - before), (long long)QFileInfo(path).size());
    return 0;
}

// ---- the report ------------------------------------------------------------------------

struct ListFigures {
    QString name;
    QString profile;
    int rows = 0;
    double textBytes = 0;
    double raw = 0, ours = 0, cli = 0, rawCpu = 0, oursCpu = 0;
    double held = 0, loaded = 0, reread = 0, oursPeak = 0, rawPeak = 0;
    QString plan;
};

void printLists(int n, int runs, int exportRuns, const QList<ListFigures>& figures);

// The server's plan, one step per table: the table, how it is read, the index, and a sort
// where there is one.
QString planOf(Database& db, const Statement& s) {
    const ResultSet plan = db.query({u"EXPLAIN "_s + s.text, s.params});
    QStringList steps;
    for (int r = 0; r < plan.rowCount(); ++r) {
        QString step = plan.text(r, u"table"_s) + u' ' + plan.text(r, u"type"_s);
        const QString key = plan.text(r, u"key"_s);
        if (!key.isEmpty())
            step += u' ' + key;
        if (plan.text(r, u"Extra"_s).contains(u"filesort"_s))
            step += u" +sort"_s;
        steps << step;
    }
    return steps.join(u", "_s);
}

int report(const QString& self, const QDir& dir, const Server& server, int n, bool exportOnly) {
    Database admin;
    admin.connect(server.admin);
    out() << "filling the company tables for " << n << " call targets...\n";
    out().flush();
    const qint64 fillNs = timeOnce([&] { fill(admin, n); });
    out() << "  filled in " << fixed(double(fillNs) / 1e9) << " s\n";

    // The client's own account, as the desk has it, in an option file only we can read.
    QTemporaryFile options(QDir::temp().filePath(u"orbbench-XXXXXX.cnf"_s));
    if (!options.open())
        qFatal("no option file");
    options.write(u"[client]\nhost=%1\nport=%2\nuser=%3\npassword=%4\n"_s.arg(server.company.host)
                      .arg(server.company.port)
                      .arg(server.company.user, server.company.password)
                      .toUtf8());
    options.flush();
    const QString rawReader = QFileInfo(self).dir().filePath(u"bench_rawreader"_s);

    const int runs = n >= 1000000 ? 3 : 5;
    const QDate today = serverToday(admin);
    Database company;
    company.connect(server.company);
    QList<ListFigures> figures;
    for (std::size_t ci = 0; ci < (exportOnly ? 0 : listCases().size()); ++ci) {
        const ListCase& c = listCases()[ci];
        const Statement statement = caseStatement(c, today);
        // The statement with its values written in, in the connection's code page: what
        // the two others send; the command-line client gets the session's setting first.
        QTemporaryFile sql;
        if (!sql.open())
            qFatal("no statement file");
        sql.write(cp949::encode(inlineValues(statement)));
        sql.flush();
        for (int pi = 0; pi < int(std::size(kProfiles)); ++pi) {
            const Profile& profile = kProfiles[pi];
            ListFigures fig;
            fig.name = QString::fromLatin1(c.name);
            fig.profile = QString::fromLatin1(profile.name);
            setProfile(company, profile);
            fig.plan = planOf(company, statement);
            company.exec({u"SET SESSION optimizer_switch='default'"_s, {}});
            QStringList rawArgs = {rawReader, options.fileName(), sql.fileName()};
            if (profile.session)
                rawArgs << QString::fromLatin1(profile.session);
            QTemporaryFile cliSql;
            if (!cliSql.open())
                qFatal("no statement file");
            if (profile.session)
                cliSql.write(QByteArray(profile.session) + ";\n");
            cliSql.write(cp949::encode(inlineValues(statement)) + ";\n");
            cliSql.flush();
            std::vector<double> raw, ours, cli, rawCpu, oursCpu;
            // One reading first warms the server's caches for all three.
            run(rawArgs);
            for (int i = 0; i < runs; ++i) {
                const Child r = run(rawArgs);
                raw.push_back(r.said.at(u"ms"_s));
                rawCpu.push_back(r.said.at(u"cpu"_s));
                fig.rows = int(r.said.at(u"rows"_s));
                fig.textBytes = r.said.at(u"bytes"_s);
                fig.rawPeak = r.said.at(u"peak"_s);
                const Child o =
                    run({self, u"--ours"_s, dir.path(), QString::number(ci), QString::number(pi)});
                ours.push_back(o.said.at(u"ms"_s));
                oursCpu.push_back(o.said.at(u"cpu"_s));
                if (int(o.said.at(u"rows"_s)) != fig.rows)
                    qFatal("%s: ours read %d rows, the C reader %d", c.name,
                           int(o.said.at(u"rows"_s)), fig.rows);
                fig.held = o.said.at(u"held"_s);
                fig.loaded = o.said.at(u"loaded"_s);
                fig.reread = o.said.at(u"rereadgrowth"_s);
                fig.oursPeak = o.said.at(u"peak"_s);
                cli.push_back(run({u"mariadb"_s, u"--defaults-extra-file="_s + options.fileName(),
                                   u"--default-character-set=euckr"_s, u"--batch"_s, u"--quick"_s,
                                   u"orbdata"_s},
                                  cliSql.fileName())
                                  .wallMs);
            }
            fig.raw = median(raw);
            fig.ours = median(ours);
            fig.cli = median(cli);
            fig.rawCpu = median(rawCpu);
            fig.oursCpu = median(oursCpu);
            figures << fig;
            out() << "  list " << fig.name << ", " << fig.profile << ": " << fig.rows
                  << " rows read\n";
            out().flush();
        }
    }

    // The export of the phone book, every entry, against the library alone.
    std::vector<double> exOurs, exLib;
    double exRows = 0, exOursGrowth = 0, exLibGrowth = 0;
    const int exportRuns = n >= 1000000 ? 1 : 3;
    for (int i = 0; i < exportRuns; ++i) {
        const Child o = run({self, u"--export-ours"_s, dir.path()});
        const Child l = run({self, u"--export-lib"_s, dir.path()});
        exOurs.push_back(o.said.at(u"ms"_s));
        exLib.push_back(l.said.at(u"ms"_s));
        exRows = o.said.at(u"rows"_s);
        exOursGrowth = o.said.at(u"growth"_s);
        exLibGrowth = l.said.at(u"growth"_s);
    }

    if (exportOnly) {
        out() << "\n" << n << " call targets; medians of " << exportRuns << " runs\n";
    } else {
        printLists(n, runs, exportRuns, figures);
    }
    out() << "export of " << int(exRows) << " phone-book entries: ours " << fixed(median(exOurs))
          << " ms, libxlsxwriter alone " << fixed(median(exLib)) << " ms, ratio "
          << fixed(median(exOurs) / median(exLib), 2) << "; memory growth ours " << mb(exOursGrowth)
          << ", library alone " << mb(exLibGrowth) << "\n\n";
    out().flush();
    return 0;
}

// The list table and the plans.
void printLists(int n, int runs, int exportRuns, const QList<ListFigures>& figures) {
    out() << "\n"
          << n << " call targets; medians of " << runs << " runs (export: " << exportRuns
          << "); times in ms inside each program, the client's whole run\n";
    out() << "list         profile     rows      ours    raw C   ours/C  CLI       CPU ours/C"
             "        text      held    held/text  re-read growth\n";
    for (const ListFigures& f : std::as_const(figures)) {
        out() << f.name.leftJustified(12) << " " << f.profile.leftJustified(10)
              << QString::number(f.rows).rightJustified(8) << "  "
              << fixed(f.ours).rightJustified(8) << " " << fixed(f.raw).rightJustified(8) << "  "
              << fixed(f.ours / f.raw, 2).rightJustified(5) << "  "
              << fixed(f.cli).rightJustified(8) << "  "
              << QString(fixed(f.oursCpu, 0) + u"/"_s + fixed(f.rawCpu, 0)).rightJustified(12)
              << "  " << mb(f.textBytes).rightJustified(9) << " " << mb(f.held).rightJustified(9)
              << "  " << fixed(f.held / qMax(1.0, f.textBytes), 2).rightJustified(5) << "  "
              << mb(f.reread).rightJustified(9) << "\n";
    }
    out() << "plans (EXPLAIN: table, access, index, +sort where the rows are sorted):\n";
    for (const ListFigures& f : std::as_const(figures))
        out() << "  " << f.name.leftJustified(12) << " " << f.profile.leftJustified(10) << " "
              << f.plan << "\n";
    out() << "peak of the whole process, list 0: ours " << mb(figures[0].oursPeak) << ", raw C "
          << mb(figures[0].rawPeak) << " (ours read the list twice, letting go of the first "
          << "rows before the second reading)\n";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 5 && args[1] == u"--ours"_s) {
            return oursChild(readServer(QDir(args[2])), listCases().at(args[3].toUInt()),
                             kProfiles[args[4].toInt() == 1 ? 1 : 0]);
        }
        if (args.size() == 3 && (args[1] == u"--export-ours"_s || args[1] == u"--export-lib"_s))
            return exportChild(readServer(QDir(args[2])), args[1] == u"--export-ours"_s);
        if (args.size() == 3 || (args.size() == 4 && args[3] == u"export"_s)) {
            const QDir dir(args[1]);
            return report(QCoreApplication::applicationFilePath(), dir, readServer(dir),
                          args[2].toInt(), args.size() == 4);
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "database error %u: %s\n  in: %s\n", e.code(),
                     qPrintable(e.serverMessage()), qPrintable(e.statement()));
        return 1;
    }
    std::fprintf(stderr, "usage: %s DIR N (a folder made by scripts/testdb.sh start)\n", argv[0]);
    return 2;
}
