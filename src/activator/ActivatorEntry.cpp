/*
 * Runs the activation program from its arguments to an exit code: 0 when the dialog is accepted, 1
 * when start-up fails, another instance runs or the dialog is not accepted, 2 for too many
 * arguments. Help and unknown options end the run earlier with the code their check returns. The
 * context is initialised before the instance check, and the dialog is built only after both
 * succeed.
 */
#include "activator/ActivatorEntry.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QString>
#include <QTextCodec>

#include <cstdio>
#include <memory>

#include "activation/ActivateCardDialog.h"
#include "cards/Pkcs11Utils.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/LimitSingleInstance.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/ProgramUsage.h"
#include "mainwindow/WindowPlacement.h"
#include "rezedeification/GuiCtx.h"

namespace {

// The folder of the running program; never the working directory, from
// which Qt would load plugins.
QString programFolder()
{
  // The link is resolved to the real executable; an empty result means it could not be, and
  // runActivator then adds no library path.
  const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
}

LimitSingleInstance& singleInstance()
{
  // Built on the first call and kept until the process exits, so the guard outlasts runActivator.
  static LimitSingleInstance guard("MORVELAN_ACTIVATOR_SINGLE_INSTANCE_MUTEX");
  return guard;
}

}  // namespace

GuiCtx* activatorGuiCtx = nullptr;

int runActivator(int argc, char** argv, GuiCtx& context)
{
  const int help = programusage::help(argc, argv, kActivatorHelp, "morvelan_activator");
  if (help >= 0)
    return help;
  std::unique_ptr<QApplication> ownApp;
  // An application that already exists is reused. Otherwise the library path is added first,
  // because the QApplication constructor already loads the platform plugin.
  if (QApplication::instance() == nullptr) {
    const QString folder = programFolder();
    if (!folder.isEmpty())
      QCoreApplication::addLibraryPath(folder);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    ownApp = std::make_unique<QApplication>(argc, argv);
  }
  windowplacement::install();
  const int unknown = programusage::unknownOption(argc, argv, kActivatorUsage);
  if (unknown >= 0)
    return unknown;
  activatorGuiCtx = &context;
  if (!context.init())
    return 1;
  const QString title = appDisplayName();
  MorvelanMessageBox box;
  if (singleInstance().isAnotherInstanceRunning()) {
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(title);
    box.setText(QCoreApplication::translate("QObject", "W celu uruchomienia programu należy zamknąć drugą instancję") +
                QStringLiteral(" ") + title);
    box.exec();
    return 1;
  }
  // After the window's end (and its card work's) every module is finalised.
  const Pkcs11ModulesEnd modulesEnd;
  ActivateCardDialog window(nullptr);
  const bool ready = window.initCustomComponents();
  // argc counts the program name, so 3 means two arguments. This test precedes the one on ready,
  // so the usage text appears even when the dialog's set-up failed.
  if (argc > 2) {
    std::fputs(kActivatorUsage, stdout);
    std::fflush(stdout);
    return 2;
  }
  if (argc == 2)
    window.setActivationCodeFilePath(QString::fromUtf8(argv[1]));
  if (!ready)
    return 1;
  return window.exec() == QDialog::Accepted ? 0 : 1;
}
