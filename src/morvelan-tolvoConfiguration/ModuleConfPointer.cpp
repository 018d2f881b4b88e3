#include "ModuleConfPointer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "mainwindow/AtomicFileWriter.h"

namespace moduleconf {
namespace {

const char kEntry[] = "CloudIniName";

bool readAll(const QString& path, QByteArray& out)
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  if (f.size() > kMaxConfSize)
    return false;
  out = f.read(kMaxConfSize + 1);
  return f.error() == QFileDevice::NoError && out.size() <= kMaxConfSize;
}

}  // namespace

QByteArray rewriteCloudIniName(const QByteArray& contents, const QByteArray& configPath)
{
  const int at = contents.indexOf(kEntry);
  if (at < 0)
    return contents;
  const int lineEnd = contents.indexOf('\n', at);
  const int end = lineEnd < 0 ? contents.size() : lineEnd;
  QByteArray out = contents.left(at);
  out += "CloudIniName = ";
  out += configPath;
  out += contents.mid(end);
  return out;
}

Outcome pointModuleConfig(const QString& home, const QString& templatePath, const QByteArray& configPath)
{
  if (configPath.contains('\n') || configPath.contains('\r'))
    return Outcome::UnsafePath;
  const QString folder = home + QStringLiteral("/.KARVEN");
  const QString path = folder + QStringLiteral("/pkcs11.conf");
  const QFileInfo info(path);

  QByteArray old;
  bool existed = info.exists();
  if (existed) {
    if (!readAll(path, old))
      return Outcome::Unreadable;
    // Probed by opening for append (nothing is written): unlike access(2),
    // this honours the process's effective rights.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
      return Outcome::NotWritable;
  } else if (QFileInfo::exists(templatePath) && !readAll(templatePath, old)) {
    old.clear();
  }

  const QByteArray updated = rewriteCloudIniName(old, configPath);
  if (existed && updated == old)
    return Outcome::Unchanged;
  // No template to start from: an empty file would only hide the module's
  // own defaults.
  if (!existed && updated.isEmpty())
    return Outcome::Unchanged;
  if (!existed && !QFileInfo::exists(folder) && !QDir().mkdir(folder))
    return Outcome::NotWritable;

  // The replaced file keeps its mode and owner; a new one is readable by
  // everyone, as the module's other configuration files are.
  if (!AtomicFileWriter::writeFile(path, updated, nullptr, 0644))
    return Outcome::NotWritable;
  return Outcome::Written;
}

}  // namespace moduleconf
