// File operations around a task: checks before the operation, the move of the
// working file into place after it, and the engine's small file utilities.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "documents/QuestionEvents.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

// Task codes of these operations.
constexpr int kEmptyInput = 202;       // EMRV_EMPTY_INFILE
constexpr int kUnusableInput = 56;     // EMRV_OP_INFILE
constexpr int kCannotReplace = -18;    // the destination cannot be replaced
constexpr int kCannotRemoveOld = -5;   // an old file that must go cannot
constexpr int kMoveFailed = -6;        // the working file cannot be moved
constexpr int kCancelled = -23;        // cancelled before the result was put in place
constexpr int kTargetChanged = -24;    // the file to replace changed while the task ran

QString outputFolderOf(const ConfManager* settings)
{
  return settings == nullptr ? QString() : settings->outputFolder;
}

// Where a file is copied in the run's output folder.
QString companionTarget(const QString& folder, const QString& path)
{
  return QDir::toNativeSeparators(QDir::cleanPath(folder + QLatin1Char('/') + QFileInfo(path).fileName()));
}

QString absoluteDirOf(const QString& path) { return QDir::cleanPath(QFileInfo(path).absolutePath()); }

// Whether anything (a broken symbolic link included) is at `path`.
bool present(const QString& path)
{
  struct stat st;
  return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The same file: the same cleaned absolute path, or the same inode.
bool sameFile(const QString& a, const QString& b)
{
  if (a.isEmpty() || b.isEmpty())
    return false;
  if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
    return true;
  struct stat sa, sb;
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// 0 when the input can be used, else 202 (missing or empty) or 56 (no
// regular file, or it cannot be read). A FIFO or device is never opened.
int checkInput(const QString& path)
{
  const QFileInfo info(path);
  if (!info.exists())
    return kEmptyInput;
  if (!info.isFile())
    return kUnusableInput;
  if (info.size() < 1)
    return kEmptyInput;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return kUnusableInput;
  ::close(fd);
  return 0;
}

enum class Moved { Done, SourceFailed, TargetRefused };

// Why a rename onto `to` failed: the destination's side (it is a directory,
// its folder cannot be written, ...) or the working file's.
Moved classify(int err, const QString& from)
{
  if (!present(from))
    return Moved::SourceFailed;
  switch (err) {
    case EISDIR:
    case ENOTDIR:
    case ENOTEMPTY:
    case EEXIST:
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ENOENT:
    case ETXTBSY:
    case ELOOP:
    case ENAMETOOLONG:
      return Moved::TargetRefused;
    default:
      return Moved::SourceFailed;
  }
}

bool writeAll(int fd, const char* data, ssize_t n)
{
  while (n > 0) {
    const ssize_t w = ::write(fd, data, static_cast<size_t>(n));
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    data += w;
    n -= w;
  }
  return true;
}

// Across file systems: a complete copy of `from` is written next to `to`
// under a temporary name, then renamed over it.
Moved copyAcross(const QString& from, const QString& to)
{
  const QFileInfo target(to);
  QByteArray part = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                      QStringLiteral(".XXXXXX"));
  const int out = ::mkostemp(part.data(), O_CLOEXEC);
  if (out < 0)
    return classify(errno, from);
  const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0;
  if (ok) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      if (!writeAll(out, buffer, n)) {
        ok = false;
        break;
      }
    }
    struct stat st;
    if (ok && ::fstat(in, &st) == 0)
      (void)::fchmod(out, st.st_mode & 07777);
    ::close(in);
  }
  ok = ::fsync(out) == 0 && ok;
  ok = ::close(out) == 0 && ok;
  if (!ok) {
    ::unlink(part.constData());
    return Moved::SourceFailed;
  }
  if (::rename(part.constData(), QFile::encodeName(to).constData()) != 0) {
    const int err = errno;
    ::unlink(part.constData());
    return classify(err, from);
  }
  ::unlink(QFile::encodeName(from).constData());
  return Moved::Done;
}

// Puts `from` in the place of `to` with rename(2): an existing destination
// is replaced in one step, never removed before its replacement exists. On
// failure both files are as they were.
Moved replaceWith(const QString& from, const QString& to)
{
  if (!present(from))
    return Moved::SourceFailed;
  // The working file was made private: it takes the mode of the file it
  // replaces, and its owner and group where the process may give them (the
  // mode after the owner, whose change clears the set-ID bits).
  const QByteArray working = QFile::encodeName(from);
  struct stat old {};
  if (::lstat(QFile::encodeName(to).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
    (void)!::chown(working.constData(), old.st_uid, old.st_gid);
    (void)::chmod(working.constData(), old.st_mode & 07777);
  }
  if (::rename(working.constData(), QFile::encodeName(to).constData()) == 0)
    return Moved::Done;
  const int err = errno;
  if (err == EXDEV)
    return copyAcross(from, to);
  return classify(err, from);
}

// The operations whose result is written to `temporary` and then put in
// the place of `output`.
bool writesTemporary(MrvOpType op)
{
  switch (op) {
    case MRV_OP_SIGN:
    case MRV_OP_PROTECT:
    case MRV_OP_ADD_SIGNATURE:
    case MRV_OP_COUNTERSIGN:
    case MRV_OP_TIMESTAMP:
    case MRV_OP_ADD_LONG:
    case MRV_OP_ADD_ARCHIVE:
    case MRV_OP_SEAL:
      return true;
    default:
      return false;
  }
}

// The file the task's result takes the place of at its end.
QString destinationOf(const MVTaskParam& task)
{
  return writesTemporary(task.opType) ? task.output : task.input;
}

std::int64_t mtimeNs(const struct stat& st)
{
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// SHA-256 of a file's bytes; empty when it cannot be read or once `stop`
// is set (a large file is read block by block).
QByteArray hashOf(const QString& path, const std::atomic<bool>& stop)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QByteArray();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (;;) {
    if (stop.load())
      return QByteArray();
    const qint64 got = file.read(block.data(), block.size());
    if (got < 0)
      return QByteArray();
    if (got == 0)
      return hash.result();
    hash.addData(block.constData(), static_cast<int>(got));
  }
}

// Notes what the destination is now, to be compared before it is replaced.
void noteTarget(MVTaskParam& task, const std::atomic<bool>& stop)
{
  const QString target = destinationOf(task);
  task.targetSeen = !target.isEmpty();
  task.targetPresent = false;
  task.targetHash.clear();
  struct stat st;
  if (!task.targetSeen || ::lstat(QFile::encodeName(target).constData(), &st) != 0)
    return;
  task.targetPresent = true;
  task.targetSize = static_cast<std::int64_t>(st.st_size);
  task.targetMtimeNs = mtimeNs(st);
  if (S_ISREG(st.st_mode))
    task.targetHash = hashOf(target, stop);
}

// Whether the destination is still what noteTarget saw.
bool targetUnchanged(const MVTaskParam& task, const QString& target, const std::atomic<bool>& stop)
{
  if (!task.targetSeen)
    return true;
  struct stat st;
  const bool now = ::lstat(QFile::encodeName(target).constData(), &st) == 0;
  if (!task.targetPresent || !now)
    return now == task.targetPresent;
  if (static_cast<std::int64_t>(st.st_size) != task.targetSize || mtimeNs(st) != task.targetMtimeNs)
    return false;
  return !S_ISREG(st.st_mode) || hashOf(target, stop) == task.targetHash;
}

}  // namespace

bool MrvGuiCtx::makeWorkingFile(MVTaskParam& task)
{
  // Named after the task's base, or after the name it was given without one
  // ("doc.pdf.rpr" gives "doc.pdf.Xy12Ab.rpr").
  const QString suffix = QStringLiteral(".rpr");
  QString stem = task.workingBase;
  if (stem.isEmpty()) {
    stem = task.temporary;
    if (stem.endsWith(suffix))
      stem.chop(suffix.size());
  }
  const QString made = makeOwnFile(task, stem, suffix);
  if (made.isEmpty())
    return false;
  task.temporary = made;
  return true;
}

QString MrvGuiCtx::makeOwnFile(MVTaskParam& task, const QString& stem, const QString& suffix)
{
  if (stem.isEmpty())
    return QString();
  QByteArray name = QFile::encodeName(stem + QStringLiteral(".XXXXXX") + suffix);
  const QByteArray tail = QFile::encodeName(suffix);
  const int fd = ::mkostemps(name.data(), tail.size(), O_CLOEXEC);
  if (fd < 0)
    return QString();
  ::close(fd);
  const QString made = QFile::decodeName(name);
  task.ownFiles << made;
  return made;
}

namespace {

// An exclusive flock(2) on the folder of a path while it lives: every task
// of every process checks and replaces a file of that folder in turn.
class FolderTurn {
public:
  explicit FolderTurn(const QString& path)
  {
    fd_ = ::open(QFile::encodeName(absoluteDirOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      // No folder there: no file to keep either, and the rename fails on
      // its own.
      missing_ = errno == ENOENT || errno == ENOTDIR;
      return;
    }
    int rc;
    do
      rc = ::flock(fd_, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderTurn()
  {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FolderTurn(const FolderTurn&) = delete;
  FolderTurn& operator=(const FolderTurn&) = delete;
  bool held() const { return fd_ >= 0 || missing_; }

private:
  int fd_ = -1;
  bool missing_ = false;
};

// A signature, seal or protected message whose output replaces no file is
// written straight to the output: the core's writer puts it there under a
// temporary name of its own and renames it into place, so a working file
// beside the input would only add a second rename. An output that is there
// now keeps the working file, moved onto it at the end.
void writeNewOutputDirectly(MVTaskParam& task)
{
  const bool writesWorkingFile =
      task.opType == MRV_OP_SIGN || task.opType == MRV_OP_SEAL || task.opType == MRV_OP_PROTECT;
  if (!writesWorkingFile || !task.viaTemporary || task.skip || task.overwrite || task.replaceTarget ||
      task.outputExists || task.output.isEmpty() || sameFile(task.output, task.input) ||
      sameFile(task.output, task.chosenInput) || present(task.output))
    return;
  task.temporary = task.output;
  task.viaTemporary = 0;
}

}  // namespace

int MrvGuiCtx::fileOperationsBegin(QSharedPointer<MVTaskParam> task)
{
  const int rc = settleFiles(task);
  if (rc != 0 || task->skip || !task->viaTemporary)
    return rc;
  // The result goes through a working file of its own and replaces its
  // destination only while that is still what it is now.
  if (writesTemporary(task->opType) && (!task->temporary.isEmpty() || !task->workingBase.isEmpty()) &&
      !makeWorkingFile(*task))
    return kCannotReplace;
  noteTarget(*task, cancelRequested);
  return 0;
}

int MrvGuiCtx::settleFiles(QSharedPointer<MVTaskParam> task)
{
  int rc = checkInput(task->input);
  if (rc != 0)
    return rc;
  for (int i = 0; i < task->detachedFiles.size(); ++i) {
    // A document that was not found is a bare name, no path: the operation
    // reports it, it is never looked up in the working folder.
    if (i < task->detachedFileStatus.size() && task->detachedFileStatus[i] != 0)
      continue;
    rc = checkInput(task->detachedFiles[i]);
    if (rc != 0)
      return rc;
  }

  if (task->outputExists && task->output != task->input) {
    if (overwriteAllExisting) {
      task->overwrite = true;
    } else if (skipAllExisting) {
      task->skip = true;
    } else {
      int answer = 0;
      auto* question = new ShowOverwriteExtQuestionDialogEvent(QFileInfo(task->output), &answer, 0);
      if (task->opType == MRV_OP_VERIFY)
        question->leaveDescription = QObject::tr("Zweryfikuj bez zapisywania treści");
      sendEvent(question);
      switch (answer) {
        case 0:
          task->skip = true;
          skipAllExisting = true;
          break;
        case 1:
          task->overwrite = true;
          break;
        case 2:
          task->overwrite = true;
          overwriteAllExisting = true;
          break;
        case 4: {
          QString renamed;
          sendEvent(new ShowRenameDialogEvent(QFileInfo(task->output), &renamed));
          if (renamed.isEmpty()) {
            task->skip = true;
          } else {
            task->output = renamed;
            task->outputExists = present(renamed) ? 1 : 0;
          }
          break;
        }
        case 3:
          // The existing file stays. A verification still verifies, it
          // only writes no content; other operations skip the document.
          if (task->opType == MRV_OP_VERIFY) {
            task->output.clear();
            task->outputExists = 0;
          } else {
            task->skip = true;
          }
          break;
        default:  // anything unknown: the existing file stays
          task->skip = true;
          break;
      }
    }
  } else if (task->outputExists) {
    // The operation works on the file in place.
    task->replaceTarget = 1;
  }
  // A skipped task copies nothing.
  if (task->skip)
    return 0;

  // A detached signature made into another folder is made over a copy of
  // the document that sits next to it.
  if ((task->opType != MRV_OP_SIGN && task->opType != MRV_OP_SEAL) || task->signatureFormat == SGN_FORMAT_PADES ||
      task->signatureFormat == SGN_FORMAT_PADES_VISIBLE || task->signatureType != SGN_TYPE_DETACHED ||
      absoluteDirOf(task->input) == absoluteDirOf(task->output)) {
    writeNewOutputDirectly(*task);
    return 0;
  }
  QString from = task->input;
  QString to = companionTarget(outputFolderOf(settings), from);
  if (sameFile(from, to)) {
    writeNewOutputDirectly(*task);
    return 0;
  }
  if (!copyFileWithQuestion(from, to)) {
    // No copy to sign: the user interrupted, or the copy failed (an older
    // file of that name is never signed instead).
    if (skipAllExisting) {
      task->skip = true;
      return 0;
    }
    return kUnusableInput;
  }
  if (task->opType == MRV_OP_SIGN && task->signatureFormat == SGN_FORMAT_XADES && from != to)
    task->output = to + QStringLiteral(".xades");
  task->chosenInput = task->input;
  task->input = to;
  writeNewOutputDirectly(*task);
  return 0;
}

int MrvGuiCtx::fileOperationsEnd(QSharedPointer<MVTaskParam> task)
{
  if (!outputFolderOf(settings).isEmpty()) {
    QStringList companions;
    if (task->opType == MRV_OP_SIGN && task->signatureType == SGN_TYPE_ENVELOPED && task->xmlAttachments)
      companions = *task->xmlAttachments;
    if ((task->opType == MRV_OP_VERIFY || task->opType == MRV_OP_DECRYPT_VERIFY) && task->detached) {
      for (int i = 0; i < task->detachedFiles.size(); ++i)
        if (i >= task->detachedFileStatus.size() || task->detachedFileStatus[i] == 0)
          companions.append(task->detachedFiles[i]);
    }
    if (!companions.isEmpty())
      copyFileListWithQuestion(companions);
  }

  QString oldFile, newFile, destination;
  if (writesTemporary(task->opType)) {
    if (task->overwrite)
      task->replaceTarget = 1;
    oldFile = task->output;
    newFile = task->temporary;
    destination = task->output;
  } else {
    oldFile = task->input;
    newFile = task->output;
    destination = task->input;
  }

  // The working file takes the destination's place; on success the output
  // is the destination and no working file is left. The check that the
  // destination is still the file the task began with, the last look at
  // the cancel and the rename are one step for every task of every process
  // that writes into the folder.
  auto moveOnto = [&](int refused) {
    if (cancelRequested.load())
      return kCancelled;
    if (!present(newFile))
      return kMoveFailed;
    const FolderTurn turn(destination);
    if (!turn.held())
      return kMoveFailed;
    // A cancel stops the comparison of a large file too.
    if (!targetUnchanged(*task, destination, cancelRequested))
      return cancelRequested.load() ? kCancelled : kTargetChanged;
    if (cancelRequested.load())
      return kCancelled;
    switch (replaceWith(newFile, destination)) {
      case Moved::Done:
        break;
      case Moved::TargetRefused:
        return refused;
      case Moved::SourceFailed:
        return kMoveFailed;
    }
    task->output = destination;
    task->ownFiles.removeAll(newFile);
    if (!sameFile(task->temporary, destination) && !sameFile(task->temporary, task->input) && present(task->temporary))
      QFile::remove(task->temporary);
    return 0;
  };

  if (!task->replaceTarget)
    return task->viaTemporary ? moveOnto(kCannotReplace) : 0;

  // A task without a working file wrote its result in place (or, for a
  // detached signature's verification, wrote nothing): nothing moves and
  // nothing is removed, neither the input nor the result.
  if (!task->viaTemporary || oldFile != destination)
    return 0;
  // The old file is the destination: the working file replaces it.
  return moveOnto(kCannotRemoveOld);
}

void MrvGuiCtx::removeWorkingFiles(QSharedPointer<MVTaskParam> task)
{
  QStringList kept{task->input, task->chosenInput};
  kept << task->detachedFiles;
  if (task->outputExists)
    kept << task->output;
  for (const QString& path : task->ownFiles) {
    bool keep = path.isEmpty();
    for (const QString& k : kept)
      keep = keep || sameFile(path, k);
    if (!keep && present(path))
      ::unlink(QFile::encodeName(path).constData());
  }
  task->ownFiles.clear();
}

bool MrvGuiCtx::copyFileWithQuestion(QString& from, QString& to)
{
  if (skipAllExisting)
    return false;
  if (present(to) && !overwriteAllExisting) {
    int answer = 0;
    sendEvent(new ShowOverwriteExtQuestionDialogEvent(QFileInfo(to), &answer, 0));
    switch (answer) {
      case 0:
        skipAllExisting = true;
        return false;
      case 1:
        break;
      case 2:
        overwriteAllExisting = true;
        break;
      case 4: {
        QString renamed;
        sendEvent(new ShowRenameDialogEvent(QFileInfo(to), &renamed));
        if (renamed.isEmpty())
          return true;
        to = renamed;
        break;
      }
      default:  // 3: the existing file stays and is used
        return true;
    }
  }
  return MVGuiUtils::copyFile(from, to, false) == 0;
}

std::list<std::pair<QString, QString>> MrvGuiCtx::copyFileListWithQuestion(const QStringList& paths)
{
  std::list<std::pair<QString, QString>> pairs;
  const QString folder = outputFolderOf(settings);
  for (const QString& path : paths) {
    QString from = path;
    QString to = companionTarget(folder, path);
    if (sameFile(from, to))
      continue;
    copyFileWithQuestion(from, to);
    pairs.emplace_back(from, to);
  }
  return pairs;
}

void MrvGuiCtx::removeFiles(const QString& dir, const QString& patterns)
{
  const QStringList filters = patterns.split(QLatin1Char(';'));
  QDir folder(dir);
  const QFileInfoList files = folder.entryInfoList(filters, QDir::Files, QDir::Unsorted);
  for (const QFileInfo& file : files)
    QFile::remove(file.absoluteFilePath());
}

bool MrvGuiCtx::removeDir(const QString& path)
{
  const QFileInfo top(path);
  // A link is an entry of its own: it goes, what it names stays.
  if (top.isSymLink())
    return ::unlink(QFile::encodeName(path).constData()) == 0;
  QDir dir(path);
  if (!dir.exists())
    return true;
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
  for (const QFileInfo& entry : entries) {
    bool ok;
    if (entry.isSymLink())
      ok = ::unlink(QFile::encodeName(entry.absoluteFilePath()).constData()) == 0;
    else if (entry.isDir())
      ok = removeDir(entry.absoluteFilePath());
    else
      ok = QFile::remove(entry.absoluteFilePath());
    if (!ok)
      return false;
  }
  return dir.rmdir(dir.absolutePath());
}

