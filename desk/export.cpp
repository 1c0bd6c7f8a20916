#include "desk/export.h"

#include "app/dialogs.h"
#include "app/helpers.h"
#include "app/logging.h"
#include "app/savefile.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <xlsxwriter.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The library's own reason is English: it goes to the log, the agent reads what to do.
QString lxwText(lxw_error e) {
    qCWarning(lcDesk) << "workbook not written:" << lxw_strerror(e);
    return u"엑셀 파일을 끝까지 쓰지 못했습니다. 디스크의 남은 공간과 문서 폴더의 쓰기 권한을 "
           "확인한 뒤에 다시 해 주십시오."_s;
}

// The override cursor is process-wide, so it is put back on every way out.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// The desktop's answer to "which program opens .xlsx"; an empty answer or none at all
// means there is nothing to open the workbook with.
bool spreadsheetProgramRegistered() {
    const QString xdgMime = QStandardPaths::findExecutable(u"xdg-mime"_s);
    if (xdgMime.isEmpty())
        return false;
    QProcess p;
    p.start(xdgMime, {u"query"_s, u"default"_s,
                      u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s});
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    return !QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().isEmpty();
}

} // namespace

bool writeWorkbook(const QString& path, const QString& sheetName,
                   const QList<ExportColumn>& columns, const ResultSet& rows, QString* error,
                   const std::function<void(int rowsWritten)>& progress) {
    // Everything that can be refused is checked before the library creates anything, so
    // a refusal leaves no file behind.
    if (columns.isEmpty())
        return fail(error, u"내보낼 열이 없습니다."_s);
    if (columns.size() > LXW_COL_MAX)
        return fail(error,
                    u"열이 너무 많아 내보낼 수 없습니다: %1개 (최대 %2개)."_s.arg(columns.size())
                        .arg(LXW_COL_MAX));
    if (qint64(rows.rowCount()) + 1 > LXW_ROW_MAX)
        return fail(error, u"행이 너무 많아 내보낼 수 없습니다: %1개."_s.arg(rows.rowCount()));
    QList<int> fieldIndex;
    for (const ExportColumn& c : columns) {
        const int index = c.field.isEmpty() ? -1 : rows.columnIndex(c.field);
        if (!c.field.isEmpty() && index < 0)
            return fail(error, u"목록에 \"%1\" 항목이 없습니다."_s.arg(c.field));
        fieldIndex << index;
    }

    const QByteArray file = QFile::encodeName(path);
    const QByteArray sheet = sheetName.toUtf8();
    const auto closer = [](lxw_workbook* w) {
        workbook_close(w);
    };
    // Rows go out in order, so the library writes each to its temporary file as the next
    // begins instead of holding every cell of the sheet until the end.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    std::unique_ptr<lxw_workbook, decltype(closer)> book(
        workbook_new_opt(file.constData(), &options), closer);
    if (!book)
        return fail(error,
                    u"엑셀 파일을 만들 수 없습니다: %1"_s.arg(QDir::toNativeSeparators(path)));
    if (const lxw_error e = workbook_validate_sheet_name(book.get(), sheet.constData());
        e != LXW_NO_ERROR) {
        book.reset();
        QFile::remove(path);
        return fail(error, lxwText(e));
    }
    lxw_worksheet* ws = workbook_add_worksheet(book.get(), sheet.constData());

    lxw_format* head = workbook_add_format(book.get());
    format_set_pattern(head, LXW_PATTERN_SOLID);
    format_set_bg_color(head, 0x808080);
    format_set_font_color(head, LXW_COLOR_WHITE);
    format_set_font_size(head, 9);
    format_set_align(head, LXW_ALIGN_CENTER);
    lxw_format* body = workbook_add_format(book.get());
    format_set_font_size(body, 9);
    format_set_align(body, LXW_ALIGN_CENTER);

    lxw_error e = LXW_NO_ERROR;
    for (int i = 0; i < columns.size() && e == LXW_NO_ERROR; ++i) {
        const auto col = lxw_col_t(i);
        // Widths only: a column format would reach cells outside the table.
        e = worksheet_set_column(ws, col, col, double(columns[i].widthPixels / 10), nullptr);
        if (e == LXW_NO_ERROR)
            e = worksheet_write_string(ws, 0, col, columns[i].header.toUtf8().constData(), head);
    }
    // One buffer for every cell's text: the library copies what it is given.
    QByteArray cell;
    for (int r = 0; r < rows.rowCount() && e == LXW_NO_ERROR; ++r) {
        if (progress && r % 1024 == 0)
            progress(r);
        const auto row = lxw_row_t(r + 1);
        for (int i = 0; i < columns.size() && e == LXW_NO_ERROR; ++i) {
            const auto col = lxw_col_t(i);
            // A string cell keeps the stored text as it is; an empty one still carries
            // the table's format.
            if (fieldIndex[i] < 0) {
                e = worksheet_write_number(ws, row, col, double(r + 1), body);
            } else {
                rows.utf8(r, fieldIndex[i], cell);
                e = worksheet_write_string(ws, row, col, cell.constData(), body);
            }
        }
    }
    const lxw_error closed = workbook_close(book.release());
    if (e == LXW_NO_ERROR)
        e = closed;
    if (e != LXW_NO_ERROR) {
        QFile::remove(path);
        return fail(error, lxwText(e));
    }
    return true;
}

QString exportFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(u"Orbelin"_s);
}

QString exportFileName(const QString& listName, const QDateTime& when) {
    // A list name comes from the client itself, but a separator in it would make a folder.
    QString name = listName;
    name.replace(u'/', u'_');
    return u"%1-%2.xlsx"_s.arg(name, when.toString(u"yyyyMMdd-HHmmss"_s));
}

namespace {

// Takes a free name in the folder by creating the file: two exports in the same second
// get two files, and nothing the agent saved there is ever overwritten.
QString claimExportPath(const QString& folder, const QString& fileName, QString* error) {
    if (!QDir().mkpath(folder)) {
        *error = u"내보낼 폴더를 만들 수 없습니다: %1"_s.arg(QDir::toNativeSeparators(folder));
        return {};
    }
    const QFileInfo named(fileName);
    for (int n = 1; n < 100; ++n) {
        const QString candidate = QDir(folder).filePath(
            n == 1 ? fileName
                   : u"%1-%2.%3"_s.arg(named.completeBaseName()).arg(n).arg(named.suffix()));
        QFile f(candidate);
        errno = 0;
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        const int err = errno;
        if (!f.exists()) {
            qCWarning(lcDesk).noquote() << "cannot create" << candidate << ":" << f.errorString();
            *error = u"엑셀 파일을 만들 수 없습니다: %1\n%2."_s.arg(
                QDir::toNativeSeparators(candidate), savefile::problemText(err));
            return {};
        }
    }
    *error = u"엑셀 파일을 만들 수 없습니다: %1"_s.arg(QDir::toNativeSeparators(folder));
    return {};
}

// Writes the workbook on a thread of its own: the window keeps painting and answering
// while a long list goes out, and a progress box tells how far it is. Returns when the
// workbook is written, as the export always has.
bool writeInBackground(QWidget* parent, const QString& path, const QList<ExportColumn>& columns,
                       const ResultSet& rows, QString* error) {
    std::atomic<int> written{0};
    bool ok = false;
    QString failure;
    // A copy shares the rows: the list may be read again meanwhile without touching them.
    const ResultSet mine = rows;
    const QString sheet = GetLDate5Str(0);
    QProgressDialog box(u"엑셀 파일을 만드는 중입니다..."_s, QString(), 0, qMax(1, rows.rowCount()),
                        parent);
    box.setWindowTitle(u"엑셀출력"_s);
    box.setWindowModality(Qt::WindowModal);
    box.setMinimumDuration(500);
    box.setValue(0);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &box, [&] { box.setValue(written.load()); });
    poll.start(100);
    std::thread writer([&] {
        ok = writeWorkbook(path, sheet, columns, mine, &failure,
                           [&written](int n) { written.store(n); });
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    writer.join();
    if (!ok && error)
        *error = failure;
    return ok;
}

} // namespace

void PrintGrid(QWidget* parent, const QString& listName, const QList<ExportColumn>& columns,
               const ResultSet& rows) {
    if (!spreadsheetProgramRegistered()) {
        dialogs::message(parent, u"Excel이 설치되어 있지 않습니다!!!"_s);
        return;
    }
    QString error;
    QString path;
    {
        WaitCursor wait;
        // The documents folder, not the temporary one: the workbook is the agent's to keep,
        // and the spreadsheet program's "Save" writes back where it was opened.
        path = claimExportPath(exportFolder(),
                               exportFileName(listName, QDateTime::currentDateTime()), &error);
        if (!path.isEmpty() && !writeInBackground(parent, path, columns, rows, &error)) {
            QFile::remove(path);
            path.clear();
        }
    }
    if (path.isEmpty()) {
        dialogs::warning(parent, error);
        return;
    }
    if (!dialogs::openUrl(QUrl::fromLocalFile(path)))
        dialogs::warning(parent,
                         u"엑셀 파일을 열 수 없습니다: %1"_s.arg(QDir::toNativeSeparators(path)));
}
