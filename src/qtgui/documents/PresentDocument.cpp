#include "documents/PresentDocument.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QFileInfo>
#include <QMessageBox>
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
  warning.setWindowTitle(QString::fromUtf8(APP_DISPLAY_NAME));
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

  // Programs, scripts and libraries are never handed to the opener.
  const QFileInfo info(path);
  if (info.isExecutable())
    return PRESENT_REFUSED;
  const QString suffix = info.suffix();
  if (suffix == QLatin1String("sh") || suffix == QLatin1String("bin") || suffix == QLatin1String("so"))
    return PRESENT_REFUSED;

  return runOpener(path) == 0 ? PRESENT_DONE : PRESENT_NOT_OPENED;
}
