/*
 * Checks how a list becomes an xlsx workbook, from the writer itself up to the export a user
 * starts with PrintGrid. A workbook is written to disk and turned into JSON by a Python process,
 * and its cells are then looked up by reference such as B2. One phone book is written before the
 * other tests and kept in m_book, which the tests of cells, widths and styles share and only read.
 * Tests that call PrintGrid first set up a Desktop, which redirects the environment to temporary
 * folders, and then a ScriptedDialogs, whose record of boxes and opened files they compare.
 */
#include "app/helpers.h"
#include "data/database.h"
#include "desk/export.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Reads a workbook back as the spreadsheet program would see it, independently of the
// library that wrote it: sheet names, column widths and each cell with its resolved style.
const char* const kReader = R"PY(
import json, sys, zipfile, xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
wb = ET.fromstring(z.read('xl/workbook.xml'))
sheets = [s.get('name') for s in wb.find('m:sheets', ns)]
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
        shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
st = ET.fromstring(z.read('xl/styles.xml'))
fonts = []
for f in st.find('m:fonts', ns):
    sz = f.find('m:sz', ns); c = f.find('m:color', ns)
    fonts.append({'size': float(sz.get('val')) if sz is not None else None,
                  'color': c.get('rgb') if c is not None else None})
fills = []
for f in st.find('m:fills', ns):
    p = f.find('m:patternFill', ns); fg = p.find('m:fgColor', ns) if p is not None else None
    fills.append(fg.get('rgb') if fg is not None else None)
xfs = []
for x in st.find('m:cellXfs', ns):
    a = x.find('m:alignment', ns)
    xfs.append({'font': fonts[int(x.get('fontId', 0))], 'fill': fills[int(x.get('fillId', 0))],
                'halign': a.get('horizontal') if a is not None else None})
ws = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
cols = {}
ce = ws.find('m:cols', ns)
for c in (ce if ce is not None else []):
    for i in range(int(c.get('min')), int(c.get('max')) + 1):
        cols[str(i)] = float(c.get('width'))
cells = {}
for c in ws.iter('{%s}c' % ns['m']):
    v = c.find('m:v', ns); t = c.get('t', 'n')
    val = None if v is None else (shared[int(v.text)] if t == 's' else v.text)
    if t == 'inlineStr':
        # Written in place rather than through the shared table: the same text cell.
        t = 's'; val = ''.join(x.text or '' for x in c.iter('{%s}t' % ns['m']))
    s = xfs[int(c.get('s', 0))]
    cells[c.get('r')] = {'type': t, 'value': val, 'size': s['font']['size'],
                         'color': s['font']['color'], 'fill': s['fill'], 'halign': s['halign']}
print(json.dumps({'sheets': sheets, 'cols': cols, 'cells': cells,
                  'styles': z.read('xl/styles.xml').decode()}))
)PY";

// Returns an empty object on any failure, whether Python did not start, the script raised an error
// or its output was not JSON. A caller then fails on its own comparison, with Python's error
// output logged as a warning.
QJsonObject readBack(const QString& path) {
    QProcess p;
    // The interpreter is named by its full path, so it does not matter that Desktop replaces PATH.
    // With -c, the argument after the script arrives as sys.argv[1].
    p.start(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(kReader), path});
    // -1 waits without a time limit. The call also returns false when the process could not be
    // started, in which case the exit code would mean nothing.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Each entry is a heading, the field it takes its value from and a width. The first has no field:
// its cells hold the row number, counted from 1.
QList<ExportColumn> phoneColumns() {
    return {{u"#"_s, QString(), 60},        {u"전화번호"_s, u"number"_s, 100},
            {u"이름"_s, u"name"_s, 150},    {u"그룹"_s, u"grname"_s, 100},
            {u"주소"_s, u"address"_s, 200}, {u"노트"_s, u"note"_s, 235}};
}

// Values are found by field name and not by position, so Id, which no column asks for, stays out
// of the workbook. Its value 7 also differs from the row number 1, so mixing up the two would
// show. The missing note stands for a NULL in the database.
ResultSet onePhoneEntry() {
    return ResultSet::fromRows(
        {u"Id"_s, u"number"_s, u"name"_s, u"grname"_s, u"address"_s, u"note"_s},
        {{u"7"_s, u"01012345678"_s, u"홍길동"_s, u"친구"_s, u"서울시 중구"_s, std::nullopt}});
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QJsonObject m_book; // the phone book of one entry, written once and read back

private Q_SLOTS:
    // QTest calls this before the other tests and runs none of them if it fails, so they can rely
    // on m_book being filled.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(u"phone.xlsx"_s);
        QString error;
        QVERIFY2(writeWorkbook(path, GetLDate5Str(0), phoneColumns(), onePhoneEntry(), &error),
                 qPrintable(error));
        m_book = readBack(path);
        // readBack reports failure as an empty object; without this check every later test would
        // fail with a less helpful message.
        QVERIFY(!m_book.isEmpty());
    }

    void sheetIsNamedAfterToday() {
        // The date is formatted here without GetLDate5Str, so this also fixes the form that
        // function returns. Comparing whole arrays shows that there is exactly one sheet.
        QCOMPARE(m_book[u"sheets"_s].toArray(),
                 QJsonArray{QDate::currentDate().toString(u"yyyy-MM-dd"_s)});
    }

    // Covers the twelve cells of the table except F2, whose empty value has its own test.
    void cells_data() {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("type"); // "s" text, "n" number
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("header");
        QTest::newRow("# header") << u"A1"_s << u"s"_s << u"#"_s << true;
        QTest::newRow("number header") << u"B1"_s << u"s"_s << u"전화번호"_s << true;
        QTest::newRow("name header") << u"C1"_s << u"s"_s << u"이름"_s << true;
        QTest::newRow("group header") << u"D1"_s << u"s"_s << u"그룹"_s << true;
        QTest::newRow("address header") << u"E1"_s << u"s"_s << u"주소"_s << true;
        QTest::newRow("note header") << u"F1"_s << u"s"_s << u"노트"_s << true;
        QTest::newRow("row number") << u"A2"_s << u"n"_s << u"1"_s << false;
        // Text, so the leading zero survives; no apostrophe is written into the text.
        QTest::newRow("number keeps zero") << u"B2"_s << u"s"_s << u"01012345678"_s << false;
        QTest::newRow("name") << u"C2"_s << u"s"_s << u"홍길동"_s << false;
        QTest::newRow("group") << u"D2"_s << u"s"_s << u"친구"_s << false;
        QTest::newRow("address") << u"E2"_s << u"s"_s << u"서울시 중구"_s << false;
    }
    void cells() {
        QFETCH(QString, ref);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(bool, header);
        const QJsonObject cell = m_book[u"cells"_s][ref].toObject();
        // Looking up a reference that is not in the sheet gives an empty object, so a missing cell
        // is reported by name.
        QVERIFY2(!cell.isEmpty(), qPrintable(ref));
        QCOMPARE(cell[u"type"_s].toString(), type);
        // The reader passes a number on as the text in the file, which may be spelled in more than
        // one way, so it is compared by value.
        if (type == u"n"_s)
            QCOMPARE(cell[u"value"_s].toString().toDouble(), value.toDouble());
        else
            QCOMPARE(cell[u"value"_s].toString(), value);
        QCOMPARE(cell[u"size"_s].toDouble(), 9.0);
        QCOMPARE(cell[u"halign"_s].toString(), u"center"_s);
        // Cells under the heading must have no fill or font colour of their own. The reader
        // reports that as null, and toString turns it into an empty string.
        QCOMPARE(cell[u"fill"_s].toString(), header ? u"FF808080"_s : QString());
        QCOMPARE(cell[u"color"_s].toString(), header ? u"FFFFFFFF"_s : QString());
    }

    void emptyFieldStillFormatted() {
        // A NULL note is an empty cell of the table, still size 9 and centred.
        const QJsonObject cell = m_book[u"cells"_s][u"F2"_s].toObject();
        QVERIFY(!cell.isEmpty());
        QCOMPARE(cell[u"size"_s].toDouble(), 9.0);
        QCOMPARE(cell[u"halign"_s].toString(), u"center"_s);
        // isNull holds for a JSON null but not for a missing member, so the cell must exist
        // without a value. An empty string written as text would fail.
        QVERIFY(cell[u"value"_s].isNull());
    }

    void nothingBeyondTheTable() {
        const QStringList refs = m_book[u"cells"_s].toObject().keys();
        // Two rows of six columns, counting the empty but formatted F2. A formatted cell outside
        // the table would raise the number.
        QCOMPARE(refs.size(), 12);
    }

    // Searches the raw XML of the style sheet, so it depends on how the library spells its
    // attributes. The cells test looks at the same styles after they are resolved for each cell.
    void stylesHoldGreyFillAndWhiteFont() {
        const QString styles = m_book[u"styles"_s].toString();
        QVERIFY(styles.contains(u"rgb=\"FF808080\""_s));
        QVERIFY(styles.contains(u"<color rgb=\"FFFFFFFF\"/>"_s));
        QVERIFY(styles.contains(u"<sz val=\"9\"/>"_s));
    }

    // The width given for a column is divided by ten and cut, not rounded: 235 gives 23
    // characters, not 24.
    void widths_data() {
        QTest::addColumn<int>("column"); // from 1
        QTest::addColumn<int>("chars");
        QTest::newRow("# 60") << 1 << 6;
        QTest::newRow("number 100") << 2 << 10;
        QTest::newRow("name 150") << 3 << 15;
        QTest::newRow("address 200") << 5 << 20;
        QTest::newRow("note 235") << 6 << 23;
    }
    void widths() {
        QFETCH(int, column);
        QFETCH(int, chars);
        // The file stores the width with the program's padding added (23 -> 23.71...).
        const double stored = m_book[u"cols"_s][QString::number(column)].toDouble();
        // Rounding down removes the padding, which is less than one character. A column without a
        // stored width reads as 0 and fails.
        QCOMPARE(int(std::floor(stored)), chars);
    }

    void wideTables_data() {
        // More than 26 columns is supported: the format names them AA, AB, ...
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("lastHeader");
        QTest::addColumn<QString>("lastValue");
        // 26 is the last count that fits single letters. After that, 52 ends the A series at AZ,
        // and 60 is 2 × 26 + 8, which gives BH.
        QTest::newRow("26") << 26 << u"Z1"_s << u"Z2"_s;
        QTest::newRow("27") << 27 << u"AA1"_s << u"AA2"_s;
        QTest::newRow("52") << 52 << u"AZ1"_s << u"AZ2"_s;
        QTest::newRow("60") << 60 << u"BH1"_s << u"BH2"_s;
    }
    void wideTables() {
        QFETCH(int, count);
        QFETCH(QString, lastHeader);
        QFETCH(QString, lastValue);
        QList<ExportColumn> columns;
        QStringList fields;
        QList<std::optional<QString>> row;
        // Heading, field and value all carry the column's index, so a column that is shifted or
        // repeated shows up in the last cell.
        for (int i = 0; i < count; ++i) {
            fields << u"f%1"_s.arg(i);
            row << u"v%1"_s.arg(i);
            columns.append({u"h%1"_s.arg(i), fields.last(), 50});
        }
        const QString path = m_dir.filePath(u"wide%1.xlsx"_s.arg(count));
        QString error;
        QVERIFY2(
            writeWorkbook(path, u"wide"_s, columns, ResultSet::fromRows(fields, {row}), &error),
            qPrintable(error));
        const QJsonObject cells = readBack(path)[u"cells"_s].toObject();
        // One heading row and one data row, so 60 columns must give 120 cells; columns that
        // overwrote each other would leave fewer.
        QCOMPARE(cells.size(), 2 * count);
        QCOMPARE(cells[lastHeader][u"value"_s].toString(), u"h%1"_s.arg(count - 1));
        QCOMPARE(cells[lastValue][u"value"_s].toString(), u"v%1"_s.arg(count - 1));
    }

    void refusals_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("field");
        // The column asks for a field that the result set does not have.
        QTest::newRow("no such field") << u"s"_s << u"nosuch"_s;
        // A slash is not allowed in a sheet name. The field is a valid one here, so only the name
        // can cause the refusal.
        QTest::newRow("bad sheet name") << u"a/b"_s << u"number"_s;
    }
    void refusals() {
        QFETCH(QString, sheet);
        QFETCH(QString, field);
        const QString path = m_dir.filePath(u"refused.xlsx"_s);
        QString error;
        QVERIFY(!writeWorkbook(path, sheet, {{u"x"_s, field, 50}}, onePhoneEntry(), &error));
        QVERIFY(!error.isEmpty());
        // Looks for at least one character in the Unicode block of Hangul syllables, U+AC00 to
        // U+D7A3. The wording may change freely as long as it stays Korean.
        const bool korean = std::any_of(error.cbegin(), error.cend(), [](QChar c) {
            return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
        });
        QVERIFY2(korean, qPrintable(u"told in Korean: "_s + error));
        // A refusal must not leave a partly written file behind. Both rows use the same path, so
        // one left by the first row would fail the second too.
        QVERIFY(!QFile::exists(path));
    }

    void missingProgramWritesNothing_data() {
        QTest::addColumn<QString>("xdgMime"); // the stand-in's script; empty: none on PATH
        QTest::newRow("no xdg-mime") << QString();
        QTest::newRow("nothing registered") << u"#!/bin/sh\nexit 0\n"_s;
        // The query prints a program name but exits with 4. The exit status must count, since
        // going by the output alone would take the program as present.
        QTest::newRow("query fails") << u"#!/bin/sh\necho x.desktop\nexit 4\n"_s;
    }
    void missingProgramWritesNothing() {
        QFETCH(QString, xdgMime);
        Desktop desktop;
        QVERIFY(desktop.isValid());
        if (!xdgMime.isEmpty())
            desktop.tool(u"xdg-mime"_s, xdgMime);
        // Created after Desktop, so it is destroyed first, while the redirected environment is
        // still in place.
        ScriptedDialogs boxes;
        PrintGrid(nullptr, u"내연락처"_s, phoneColumns(), onePhoneEntry());
        // Comparing the whole list shows that this is the only box: the export stops here instead
        // of going on to report further errors.
        QCOMPARE(boxes.texts(), QStringList{u"Excel이 설치되어 있지 않습니다!!!"_s});
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Message);
        QVERIFY(desktop.written().isEmpty());
    }

    // The workbook is the agent's: it goes to the documents folder under the list's name and
    // the time, never to the temporary folder, and a second export never overwrites the first.
    void exportGoesToTheDocumentsFolder() {
        Desktop desktop;
        QVERIFY(desktop.isValid());
        desktop.tool(u"xdg-mime"_s, u"#!/bin/sh\necho calc.desktop\n"_s);
        ScriptedDialogs boxes;
        PrintGrid(nullptr, u"내연락처"_s, phoneColumns(), onePhoneEntry());
        // The name is exact only to the second, and two calls in a row usually fall within the
        // same one. The second file must then get a different name, which the optional number at
        // the end of the pattern below allows for.
        PrintGrid(nullptr, u"내연락처"_s, phoneColumns(), onePhoneEntry());
        const QString folder = desktop.home.filePath(u"Documents/Orbelin"_s);
        // exportFolder follows the home folder that Desktop has set, so the files are looked for
        // where the export should really have put them.
        QCOMPARE(exportFolder(), folder);
        const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        const QRegularExpression named(u"^내연락처-\\d{8}-\\d{6}(-\\d+)?\\.xlsx$"_s);
        for (const QString& f : files) {
            QVERIFY2(named.match(f).hasMatch(), qPrintable(f));
            QCOMPARE(readBack(QDir(folder).filePath(f))[u"sheets"_s].toArray(),
                     QJsonArray{GetLDate5Str(0)});
        }
        QVERIFY2(QDir(desktop.tmp.path()).isEmpty(), "nothing is left in the temporary folder");
        // A successful export says nothing; if a box did appear, its text is shown as the failure
        // message.
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u" | "_s)));
        // Each workbook is handed to the desktop from where it was written.
        QStringList opened;
        for (const QUrl& u : boxes.opened)
            opened << u.toLocalFile();
        // Both lists are sorted because only the set of opened files matters, not the order of
        // opening.
        opened.sort();
        QStringList expected;
        for (const QString& f : files)
            expected << QDir(folder).filePath(f);
        expected.sort();
        QCOMPARE(opened, expected);
    }

    void exportNameOfListAndTime() {
        const QDateTime when(QDate(2026, 12, 20), QTime(9, 15, 12));
        // Month, day and hour are padded to two digits, so 09:15:12 becomes 091512 and the names
        // of one list sort by time.
        QCOMPARE(exportFileName(u"내연락처"_s, when), u"내연락처-20261220-091512.xlsx"_s);
        // A separator would make the name a path into another folder.
        QCOMPARE(exportFileName(u"a/b"_s, when), u"a_b-20261220-091512.xlsx"_s);
    }

    // Every way the export can fail is told in Korean, like the rest of the desk.
    void failuresAreToldInKorean() {
        Desktop desktop;
        QVERIFY(desktop.isValid());
        // With a program registered, the folder is the first thing that can fail. Without this
        // line the message about the missing program would come instead.
        desktop.tool(u"xdg-mime"_s, u"#!/bin/sh\necho calc.desktop\n"_s);
        // A file where the documents folder should be: no folder can be made in it.
        QFile blocker(desktop.home.filePath(u"Documents"_s));
        // Opening the file for writing is enough to create it; it stays empty.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScriptedDialogs boxes;
        PrintGrid(nullptr, u"내연락처"_s, phoneColumns(), onePhoneEntry());
        QCOMPARE(boxes.shown.size(), 1);
        // A failed export is a Warning, while a missing program is told as a plain Message.
        QCOMPARE(boxes.shown.first().kind, ScriptedDialogs::Kind::Warning);
        QVERIFY2(boxes.texts().first().startsWith(u"내보낼 폴더를 만들 수 없습니다"_s),
                 qPrintable(boxes.texts().first()));
        // The export must not fall back to the temporary folder when the documents folder cannot
        // be used.
        QVERIFY(QDir(desktop.tmp.path()).isEmpty());
    }

private:
    // A desktop of the test's own: home and temporary folders, and stand-ins for the
    // desktop's tools on PATH. The environment comes back when it goes.
    struct Desktop {
        // These folders are created before the constructor's body changes TMPDIR, so they lie in
        // the real temporary folder and not inside each other.
        QTemporaryDir home, tmp, bin;
        // Member initialisers run before the constructor's body, so these hold the values from
        // before the changes.
        QByteArray oldPath = qgetenv("PATH"), oldTmp = qgetenv("TMPDIR"), oldHome = qgetenv("HOME"),
                   oldConfig = qgetenv("XDG_CONFIG_HOME");
        Desktop() {
            qputenv("PATH", QFile::encodeName(bin.path()) + ":/usr/bin:/bin");
            qputenv("TMPDIR", QFile::encodeName(tmp.path()));
            qputenv("HOME", QFile::encodeName(home.path()));
            // Qt looks up the user's folders in the configuration directory. A value inherited
            // from the session could point the documents folder at the real one.
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u".config"_s)));
        }
        ~Desktop() {
            qputenv("PATH", oldPath);
            qputenv("TMPDIR", oldTmp);
            qputenv("HOME", oldHome);
            // qgetenv gives a null array for a variable that was not set. It is removed again
            // here, because setting it to an empty value is not the same as leaving it unset.
            if (oldConfig.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", oldConfig);
        }
        bool isValid() const { return home.isValid() && tmp.isValid() && bin.isValid(); }
        // The file is closed before it is made executable, so the script is complete on disk when
        // something runs it.
        void tool(const QString& name, const QString& script) {
            QFile f(bin.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(script.toUtf8());
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Every file under home and tmp, the stand-ins' own records aside.
        QStringList written() const {
            QStringList found;
            for (const QTemporaryDir* d : {&home, &tmp}) {
                // The Hidden flag is needed to count files whose names start with a dot. Only
                // files are listed, so an empty folder does not count as something written.
                QDirIterator it(d->path(), QDir::Files | QDir::Hidden,
                                QDirIterator::Subdirectories);
                while (it.hasNext())
                    found << it.next();
            }
            return found;
        }
    };
};

// Unlike an appless main, this creates an application object before the tests run.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
