#pragma once
// The processing report as the report dialog shows it: an XML report read
// token by token and written again with automatic indentation, invalid
// tokens and whitespace-only text left out. Text that is not well-formed XML
// comes back unchanged.
#include <QString>
#include <QVector>

QString reindentReport(const QString& report);

// One line the desktop adds to a report, of the core's message classes:
// 'I' information, 'W' warning, 'E' error.
struct ReportEntry {
  char kind;
  QString text;
};

// The root element the core gives its processing reports.
extern const char kReportRootName[];

// `report` as one well-formed XML document, indented as reindentReport does,
// with `entries` as elements of their class inside the root element, after
// what it holds (inside an element named `section` when one is given). A
// report that is empty or not well-formed XML (a text, several roots) gets a
// root of the core's name, holding the report's text (when not blank) as the
// first information entry. Text is written as character data: nothing in it
// opens or closes an element.
QString reportWithEntries(const QString& report, const QVector<ReportEntry>& entries,
                          const QString& section = QString());
