#pragma once
// The one way the desktop programs write a file: the core's OutputFile, a
// temporary file in the target's folder that is synced and renamed over the
// target on commit(). A crash, a full disk or a refused write leaves the old
// file whole; a replaced file keeps its mode and (where the process may give
// it) its owner; a new file gets the mode the caller names. Every failure
// keeps its reason as a translated text for the user.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

#include "OutputFile.h"

class AtomicFileWriter {
  Q_DECLARE_TR_FUNCTIONS(AtomicFileWriter)
public:
  // `newFileMode`: the permission bits of a file that does not exist yet;
  // `wipe`: the temporary file of a failed write is overwritten before it
  // goes (for content that holds secrets).
  explicit AtomicFileWriter(unsigned newFileMode = 0600, bool wipe = false) : m_output(wipe), m_newMode(newFileMode)
  {
  }
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Starts the output for `path`; nothing on disk changes until commit().
  bool open(const QString& path)
  {
    m_error.clear();
    m_open = false;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    const bool existed = ::stat(name.constData(), &st) == 0;
    if (m_output.fopen(name.constData(), "wb") != 1)
      return fail(errno);
    if (!existed && m_output.setNewFileMode(m_newMode) != 1)
      return fail(errno);
    m_open = true;
    return true;
  }
  bool write(const char* data, qint64 size)
  {
    if (!m_open)
      return m_error.isEmpty() ? fail(EBADF) : false;
    if (size <= 0)
      return true;
    // In pieces, so that no single system call is asked for more than a
    // regular file takes at once.
    constexpr qint64 kPiece = 1 << 20;
    for (qint64 done = 0; done < size;) {
      const qint64 n = size - done < kPiece ? size - done : kPiece;
      errno = 0;
      if (m_output.write(static_cast<std::uint64_t>(n), data + done) != 0) {
        // A short write without an error code is a full medium.
        const int err = errno != 0 ? errno : ENOSPC;
        m_open = false;
        (void)m_output.fclose();
        return fail(err);
      }
      done += n;
    }
    return true;
  }
  bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
  // Syncs the output and puts it in place of the target; false (the target
  // as it was) when any step failed, also an earlier write.
  bool commit()
  {
    if (!m_open)
      return m_error.isEmpty() ? fail(EBADF) : false;
    m_open = false;
    errno = 0;
    if (m_output.commit() != 0)
      return fail(errno != 0 ? errno : EIO);
    return true;
  }
  // The translated reason of the first failure; empty while there is none.
  const QString& errorString() const { return m_error; }

  // `bytes` as the whole new content of `path`; the reason in `error`.
  static bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                        unsigned newFileMode = 0600)
  {
    AtomicFileWriter out(newFileMode);
    const bool ok = out.open(path) && out.write(bytes) && out.commit();
    if (!ok && error != nullptr)
      *error = out.errorString();
    return ok;
  }

  // The user's text of a system error code.
  static QString reasonOf(int err)
  {
    switch (err) {
    case ENOSPC: return tr("Brak miejsca na dysku.");
    case EDQUOT: return tr("Przekroczono limit miejsca na dysku.");
    case EROFS: return tr("System plików jest tylko do odczytu.");
    case EACCES:
    case EPERM: return tr("Brak praw do zapisu.");
    case ENOENT:
    case ENOTDIR: return tr("Folder docelowy nie istnieje.");
    case EISDIR: return tr("Wskazana ścieżka jest folderem.");
    case EIO: return tr("Błąd wejścia/wyjścia.");
    case EWOULDBLOCK: return tr("Plik jest zajęty przez inny program. Spróbuj ponownie.");
    default: return tr("Błąd systemu: %1").arg(QString::fromLocal8Bit(std::strerror(err)));
    }
  }

private:
  bool fail(int err)
  {
    if (m_error.isEmpty())
      m_error = reasonOf(err);
    return false;
  }

  OutputFile m_output;
  unsigned m_newMode;
  bool m_open = false;
  QString m_error;
};
