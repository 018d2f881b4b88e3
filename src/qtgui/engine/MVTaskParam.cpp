#include "engine/MVTaskParam.h"

#include <QDir>

#include "src/api/core/mrvobject_int.h"

MVTaskParam::~MVTaskParam()
{
  if (msgInfo != nullptr)
    mrvDeleteObject(msgInfo);
}

bool resolveReferenceName(const QString& dir, const QString& name, QString& path)
{
  path.clear();
  if (name.isEmpty() || dir.isEmpty() || name.contains(QChar(0)) || dir.contains(QChar(0)))
    return false;
  // Windows-style separators and drive letters would mean another folder on
  // the system the file came from; here they are refused, not guessed.
  if (name.startsWith('/') || name.contains('\\'))
    return false;
  const int colon = name.indexOf(':');
  if (colon >= 0 && (name.indexOf('/') < 0 || colon < name.indexOf('/')))
    return false;  // "scheme:..." or "C:..."
  // The name's own steps are walked: ".." may undo a step of the name, never
  // one of the folder (cleaning the joined path would let "/" + ".." stand).
  QStringList steps;
  for (const QString& step : name.split('/')) {
    if (step.isEmpty() || step == QLatin1String("."))
      continue;
    if (step == QLatin1String("..")) {
      if (steps.isEmpty())
        return false;
      steps.removeLast();
      continue;
    }
    steps.append(step);
  }
  if (steps.isEmpty())
    return false;
  QString base = QDir::cleanPath(QDir(dir).absolutePath());
  if (!base.endsWith('/'))
    base += '/';
  const QString joined = base + steps.join('/');
  path = joined;
  return true;
}
