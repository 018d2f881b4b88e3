#include "documents/PresentDocument.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMimeType>
#include <QObject>

#include <cerrno>

#include "mainwindow/GuiConstants.h"

extern char** environ;

LockFileList::~LockFileList() { freeAllFiles(); }

bool LockFileList::addFileLock(const QString&, bool, bool) { return false; }

bool LockFileList::freeFile(const QString&) { return true; }

bool LockFileList::freeFileLockForWrite(const QString&) { return true; }

bool LockFileList::getFileData(const QString& fileName, LockFileData& record) const
{
  const auto it = files_.constFind(fileName);
  if (it == files_.constEnd() || it.value() == nullptr)
    return false;
  record.fileName = it.value()->fileName;
  record.firstLockOption = it.value()->firstLockOption;
  record.secondLockOption = it.value()->secondLockOption;
  return true;
}

void LockFileList::freeAllFiles()
{
  qDeleteAll(files_);
  files_.clear();
}

namespace {

// Types the desktop would run rather than show: programs, libraries, scripts,
// desktop entries, Java archives and Windows programs. Their subtypes count
// too (a C-shell script is a shell script, an Android package a Java
// archive, and most scripts derive from application/x-executable).
constexpr const char* kProgramTypes[] = {
    "application/x-executable",        "application/x-pie-executable",   "application/x-sharedlib",
    "application/x-shellscript",       "application/x-perl",             "application/x-ruby",
    "text/x-python",                   "text/x-lua",                     "application/x-awk",
    "application/x-php",               "text/tcl",                       "text/vbscript",
    "application/ecmascript",          "application/javascript",         "application/x-desktop",
    "application/x-java-archive",      "application/x-ms-dos-executable", "application/x-ms-ne-executable",
    "application/x-msi",               "application/x-msdownload",       "application/x-pef-executable",
};

bool isProgramType(const QMimeType& type)
{
  if (!type.isValid())
    return false;
  // The database files JSON under JavaScript for its syntax; it is data.
  if (type.inherits(QStringLiteral("application/json")))
    return false;
  for (const char* name : kProgramTypes)
    if (type.inherits(QLatin1String(name)))
      return true;
  return false;
}

// The type by name and content together, and by content alone: a unique
// name match is taken without looking at the content, so an ELF program
// named picture.png or a shell script named notes.txt is only seen by the
// second look.
bool looksLikeProgram(const QString& path)
{
  const QMimeDatabase db;
  return isProgramType(db.mimeTypeForFile(path, QMimeDatabase::MatchDefault)) ||
         isProgramType(db.mimeTypeForFile(path, QMimeDatabase::MatchContent));
}

// Runs `xdg-open path` directly (no shell sees the path) and waits for it:
// its exit status, or -1 when it did not start or did not end normally.
int runOpener(const QString& path)
{
  QByteArray program("xdg-open");
  QByteArray argument = path.toUtf8();
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0)
    return -1;
  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

}  // namespace

int presentDocument(const QString& path, LockFileList*, bool, bool, bool, bool)
{
  QMessageBox warning;
  warning.setWindowTitle(appDisplayName());
  warning.setIcon(QMessageBox::Warning);
  warning.setText(QObject::tr("Ostrzeżenie!"));
  warning.setInformativeText(QObject::tr(
      "Prezentacja podpisywanych danych odbywa się z wykorzystaniem skojarzenia rozszerzenia pliku z przypisaną do "
      "niego w systemie operacyjnym aplikacją. Ponieważ skojarzenia te mogą zostać zmienione bez wiedzy użytkownika "
      "oraz z powodu występowania wielu formatów danych, w których aktywna zawartość (np. makra) może zmieniać "
      "sposób wyświetlania oprogramowanie MORVELAN nie odpowiada za poprawność prezentacji danych. Użytkownik "
      "aplikacji we własnym interesie jest odpowiedzialny za stosowanie takich formatów danych, których prezentacja "
      "jest uniezależniona od czasu i miejsca."));
  warning.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  warning.setDefaultButton(QMessageBox::Ok);
  if (warning.exec() != QMessageBox::Ok)
    return PRESENT_DONE;

  // Programs, scripts, libraries and folders are never handed to the opener.
  const QFileInfo info(path);
  if (info.isExecutable() || info.isDir())
    return PRESENT_REFUSED;
  const QString suffix = info.suffix();
  if (suffix.compare(QLatin1String("sh"), Qt::CaseInsensitive) == 0 ||
      suffix.compare(QLatin1String("bin"), Qt::CaseInsensitive) == 0 ||
      suffix.compare(QLatin1String("so"), Qt::CaseInsensitive) == 0)
    return PRESENT_REFUSED;
  if (looksLikeProgram(path))
    return PRESENT_REFUSED;

  // Absolute, so that the opener can never take the path for an option or a
  // URL, and the application it starts finds the file from any folder.
  return runOpener(info.absoluteFilePath()) == 0 ? PRESENT_DONE : PRESENT_NOT_OPENED;
}
