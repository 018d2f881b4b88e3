#include "actions/GraphicalSignatureOptionsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>

namespace graphicalsignature {
namespace {

constexpr qint64 kMaxFileSize = 64 * 1024;
const char kFileName[] = "Options.txt";

// A directory (not a link to one) of this user that group and others cannot
// reach.
bool isPrivateDir(const QByteArray& path)
{
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0)
    return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

QString optionsFolder(bool create)
{
  QString folder;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateDir(runtime))
    folder = QFile::decodeName(runtime) + QStringLiteral("/MORVELAN");
  else
    folder = QDir::tempPath() + QStringLiteral("/MORVELAN-") + QString::number(::geteuid());
  folder = QDir::cleanPath(folder);
  const QByteArray native = QFile::encodeName(folder);
  if (create && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    return QString();
  return isPrivateDir(native) ? folder : QString();
}

QString optionsFilePath(bool create)
{
  const QString folder = optionsFolder(create);
  return folder.isEmpty() ? QString() : folder + '/' + QLatin1String(kFileName);
}

bool writeOptions(const QString& graphic, bool showText)
{
  if (graphic.contains('\n') || graphic.contains('\r') || graphic.contains(QChar(0)))
    return false;
  const QString path = optionsFilePath(true);
  if (path.isEmpty())
    return false;
  const QByteArray text = graphic.toLocal8Bit() + '\n' + (showText ? "true" : "false") + '\n';
  // A new file of our own beside the old one, renamed over it: a reader sees
  // the old file or the new one whole, and a link in the old one's place is
  // replaced, never followed.
  QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  for (qint64 done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    done += ok ? n : 0;
  }
  ok = ::close(fd) == 0 && ok;
  if (ok)
    ok = ::rename(temp.constData(), QFile::encodeName(path).constData()) == 0;
  if (!ok)
    ::unlink(temp.constData());
  return ok;
}

bool readOptions(QStringList& lines)
{
  lines.clear();
  const QString path = optionsFilePath(false);
  if (path.isEmpty())
    return false;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  QByteArray text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= kMaxFileSize;
  if (ok) {
    // One byte more than allowed tells a file that grew since fstat.
    text.resize(static_cast<int>(kMaxFileSize) + 1);
    qint64 got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, static_cast<size_t>(text.size() - got));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      got += n;
    }
    ok = ok && got <= kMaxFileSize;
    text.truncate(static_cast<int>(got));
  }
  ::close(fd);
  if (!ok)
    return false;
  // Lines as a text stream reads them: "\n" or "\r\n" ends a line, and a
  // final line end adds no empty line.
  QStringList pieces = QString::fromLocal8Bit(text).split('\n');
  if (pieces.last().isEmpty())
    pieces.removeLast();
  for (QString& line : pieces)
    if (line.endsWith('\r'))
      line.chop(1);
  lines = pieces;
  return true;
}

}  // namespace graphicalsignature
