/*
 * Resolves installed files by testing candidate paths on disk at each call, with nothing cached.
 * The lookups pass prefix() and a program tree to findIn(), whose answer may be a path that does
 * not exist, so libraryFolder() and findConfigIn() test it again.
 */
#include "mainwindow/InstallPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef MORVELAN_INSTALL_PREFIX
#define MORVELAN_INSTALL_PREFIX "/opt/morvelan_signer"
#endif

namespace installpaths {

QString prefix()
{
  QString p = QStringLiteral(MORVELAN_INSTALL_PREFIX);
  // The size test keeps a bare "/" from becoming empty; "/opt/x//" becomes "/opt/x".
  while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
    p.chop(1);
  return p;
}

QString programTree()
{
  if (QCoreApplication::instance() == nullptr)
    return QString();
  const QString folder = QCoreApplication::applicationDirPath();
  if (folder.isEmpty())
    return QString();
  // Resolved on the text alone: "/opt/x/bin/.." gives "/opt/x".
  return QDir::cleanPath(folder + QStringLiteral("/.."));
}

QString find(const QString& relative) { return findIn(relative, prefix(), programTree()); }

QString findIn(const QString& relative, const QString& prefix, const QString& tree)
{
  const QString installed = prefix + QLatin1Char('/') + relative;
  if (QFileInfo::exists(installed))
    return installed;
  // With an empty tree the candidate would be "/" + relative, at the file system's root.
  if (!tree.isEmpty()) {
    const QString beside = tree + QLatin1Char('/') + relative;
    if (QFileInfo::exists(beside))
      return beside;
  }
  return installed;
}

QString libraryFolder(const QString& programFolder)
{
  const QString tree = programFolder.isEmpty() ? QString() : QDir::cleanPath(programFolder + QStringLiteral("/.."));
  const QString lib = findIn(QStringLiteral("lib"), prefix(), tree);
  return QFileInfo(lib).isDir() ? lib : QString();
}

QString findConfig(const QString& base, const QString& system)
{
  return findConfigIn(base, prefix(), programTree(), system);
}

QString findConfigIn(const QString& base, const QString& prefix, const QString& tree, const QString& system)
{
  const QString installed = findIn(QStringLiteral("etc/") + base, prefix, tree);
  // Tells a real hit from findIn()'s fallback, which need not exist.
  if (QFileInfo::exists(installed))
    return installed;
  const QString systemFile = system + base;
  return !system.isEmpty() && QFileInfo::exists(systemFile) ? systemFile : installed;
}

}  // namespace installpaths
