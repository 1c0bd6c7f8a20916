#pragma once

#include "data/database.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

// One column of an exported list.
struct ExportColumn {
    QString header;
    QString field; // the query column whose stored text fills the column; empty = row number
    int widthPixels = 80;
};

// Writes the list as a workbook of one sheet: the header row grey with white centred text,
// the whole table centred in font size 9, column widths of widthPixels / 10 characters.
// Field cells are text cells of the stored values (so leading zeros and dates stay as
// written); row-number columns are numbers counting from 1. Tables wider than 26 columns are
// written as they are (two-letter columns), up to the format's limit. On failure error gets
// the reason and a workbook the call had begun is removed again. progress hears of the rows
// written now and then; it is called on the thread that writes.
bool writeWorkbook(const QString& path, const QString& sheetName,
                   const QList<ExportColumn>& columns, const ResultSet& rows, QString* error,
                   const std::function<void(int rowsWritten)>& progress = {});

// Where exported workbooks go: an "Orbelin" folder in the user's documents folder.
QString exportFolder();
// The workbook's name: the list's and the time's, "전화번호부-20261220-091512.xlsx".
QString exportFileName(const QString& listName, const QDateTime& when);

// Hands the list to the desktop's spreadsheet program: a fresh workbook in the export
// folder, named by the list and the time, sheet named after today, opened by the program
// registered for .xlsx. Without such a program the agent is told so and nothing is written.
void PrintGrid(QWidget* parent, const QString& listName, const QList<ExportColumn>& columns,
               const ResultSet& rows);
