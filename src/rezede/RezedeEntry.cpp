#include "rezede/RezedeEntry.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMessageBox>
#include <QString>
#include <QTextCodec>

#include <exception>
#include <memory>

#include "cards/Pkcs11Utils.h"
#include "cardservice/RezedeificationLogger.h"
#include "mainwindow/InstallPaths.h"
#include "mainwindow/LimitSingleInstance.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/ProgramUsage.h"
#include "mainwindow/WindowPlacement.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeMainWindow.h"

namespace {

// The folder of the running program; never the working directory, from
// which Qt would load plugins.
QString programFolder(const char* argv0)
{
  const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (!target.isEmpty())
    return QFileInfo(target).absolutePath();
  return argv0 != nullptr ? QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath() : QString();
}

LimitSingleInstance& singleInstance()
{
  static LimitSingleInstance guard("MORVELAN_REZEDE_SINGLE_INSTANCE_MUTEX");
  return guard;
}

}  // namespace

int runRezede(int argc, char** argv, GuiCtx& context)
{
  const int help = programusage::help(argc, argv, kRezedeUsage, "morvelan_rezede");
  if (help >= 0)
    return help;
  RezedeificationLogger* const log = RezedeificationLogger::get();
  std::unique_ptr<QApplication> ownApp;
  if (QApplication::instance() == nullptr) {
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QString folder = programFolder(argc > 0 ? argv[0] : nullptr);
    if (!folder.isEmpty())
      QCoreApplication::addLibraryPath(folder);
    const QString lib = installpaths::libraryFolder(folder);
    if (!lib.isEmpty())
      QCoreApplication::addLibraryPath(lib);
    ownApp = std::make_unique<QApplication>(argc, argv);
  }
  windowplacement::install();
  int usage = programusage::unknownOption(argc, argv, kRezedeUsage);
  if (usage < 0)
    usage = programusage::noArguments(argc, argv, kRezedeUsage);
  if (usage >= 0)
    return usage;
  if (!context.init()) {
    log->error("main: the application context could not be initialised");
    return 1;
  }
  const QString title = QCoreApplication::translate("QObject", "MORVELAN Odnowienie certyfikatu");
  if (singleInstance().isAnotherInstanceRunning()) {
    MorvelanMessageBox box(QMessageBox::Information, title,
                           QCoreApplication::translate(
                               "QObject", "W celu uruchomienia programu należy zamknąć drugą instancję") +
                               QStringLiteral(" ") + title);
    box.exec();
    return 1;
  }
  // After the window's end (and its card work's) every module is finalised.
  const Pkcs11ModulesEnd modulesEnd;
  try {
    RezedeMainWindow window(title, nullptr);
    window.exec();
  } catch (const std::exception& e) {
    // A renewal error (its text already the user's) or a TLS set-up that
    // failed in the service client: shown once, and the program ends.
    log->error(e.what(), "main");
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::Critical, title, QString::fromUtf8(e.what()), QMessageBox::Ok);
    // A service's text, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
  return 0;
}
