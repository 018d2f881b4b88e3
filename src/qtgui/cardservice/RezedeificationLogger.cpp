#include "cardservice/RezedeificationLogger.h"

#include <QString>

#include "engine/MrvGuiCtx.h"

void RezedeificationLogger::info(const char* text, const char* tag)
{
  MrvGuiCtx* engine = mrvGuiCtx;
  if (engine == nullptr || text == nullptr)
    return;
  QString line = QStringLiteral("INFO ");
  if (tag != nullptr && *tag != '\0')
    line += QLatin1Char('[') + QString::fromUtf8(tag) + QStringLiteral("] ");
  line += QString::fromUtf8(text);
  engine->writeLog(line);
}
