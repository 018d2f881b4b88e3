/*
 * Keeps one install prefix for the whole process and derives the paths of companion programs and
 * of the module's configuration template.
 */
#include "TolvoInstallPrefix.h"

#include <QFileInfo>

#ifndef MORVELAN_INSTALL_PREFIX
#define MORVELAN_INSTALL_PREFIX "/opt/morvelan_signer"
#endif

namespace {
QString& prefix()
{
  static QString p = QStringLiteral(MORVELAN_INSTALL_PREFIX);
  return p;
}
}  // namespace

QString tolvoInstallPrefix() { return prefix(); }

void setTolvoInstallPrefix(const QString& p) { prefix() = p; }

// The parameter hides the prefix() function, so the result depends on the arguments alone.
QStringList tolvoCompanionPaths(const QString& name, const QString& programFolder, const QString& prefix)
{
  QStringList paths;
  if (!programFolder.isEmpty())
    paths << programFolder + QLatin1Char('/') + name;
  const QString installed = prefix + QStringLiteral("/bin/") + name;
  // A program running from bin/ under the prefix yields the same path twice; it is listed once.
  if (!paths.contains(installed))
    paths << installed;
  return paths;
}

QString findTolvoCompanion(const QStringList& paths)
{
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable())
      return path;
  }
  return QString();
}

QString tolvoModuleConfTemplate()
{
#ifdef KARVEN_CONF_TEMPLATE
  return QStringLiteral(KARVEN_CONF_TEMPLATE);
#else
  return prefix() + QStringLiteral("/KARVEN/pkcs11.conf");
#endif
}
