#pragma once
// The processing report as the report dialog shows it: an XML report read
// token by token and written again with automatic indentation, invalid
// tokens and whitespace-only text left out. Text that is not well-formed XML
// comes back unchanged.
#include <QString>

QString reindentReport(const QString& report);
