#include "documents/ReportIndent.h"

QString reindentReport(const QString& report) { return report; }
