// The entry of morvelan_rezede: the locale codec and the library paths, the
// application object, the application context (settings, profile, core and
// TLS context), then the main window run modally. No command-line options.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QString>
#include <QTextCodec>

#include <exception>

#include "cardservice/RezedeificationLogger.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/LimitSingleInstance.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "rezede/GuiCtx.h"
#include "rezede/RezedeMainWindow.h"

LimitSingleInstance limitSingleInstance("MORVELAN_REZEDE_SINGLE_INSTANCE_MUTEX");
GuiCtx guiCtx(GuiCtx::Rezede);

namespace {

RezedeificationLogger* const rezedeLogger = RezedeificationLogger::get();

// The folder of the running program; never the working directory, from
// which Qt would load plugins.
QString programFolder(const char* argv0)
{
  const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (!target.isEmpty())
    return QFileInfo(target).absolutePath();
  return argv0 != nullptr ? QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath() : QString();
}

}  // namespace

int main(int argc, char** argv)
{
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
  const QString folder = programFolder(argc > 0 ? argv[0] : nullptr);
  if (!folder.isEmpty())
    QCoreApplication::addLibraryPath(folder);
  if (QFileInfo::exists(QStringLiteral("/opt/morvelan_signer/lib")))
    QCoreApplication::addLibraryPath(QStringLiteral("/opt/morvelan_signer/lib"));

  QApplication app(argc, argv);
  if (!guiCtx.init()) {
    rezedeLogger->error("main: the application context could not be initialised");
    return 1;
  }
  const QString title = QCoreApplication::translate("QObject", "MORVELAN Odnowienie certyfikatu");
  if (limitSingleInstance.isAnotherInstanceRunning()) {
    MorvelanMessageBox box(QMessageBox::Information, title,
                           QCoreApplication::translate(
                               "QObject", "W celu uruchomienia programu należy zamknąć drugą instancję") +
                               QStringLiteral(" ") + title);
    box.exec();
    return 1;
  }
  try {
    RezedeMainWindow window(title, nullptr);
    window.exec();
  } catch (const std::exception& e) {
    // A renewal error (its text already the user's) or a TLS set-up that
    // failed in the service client: shown once, and the program ends.
    rezedeLogger->error(e.what(), "main");
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::Critical, title, QString::fromUtf8(e.what()), QMessageBox::Ok);
    // A service's text, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
  return 0;
}
