#include "TolvoConfigurationEntry.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextCodec>

#include <memory>
#include <string>

#include "TolvoConfigurationDialog.h"
#include "mainwindow/MVGuiUtils.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/LimitSingleInstance.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/ProgramUsage.h"
#include "mainwindow/WindowPlacement.h"
#include "tolvo/TolvoTranslator.h"

namespace {

// The folder of the running program; never the working directory, from
// which Qt would load plugins.
QString programFolder()
{
  const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
}

QByteArray utf8(const std::string& s) { return QByteArray(s.data(), static_cast<int>(s.size())); }

}  // namespace

int tolvoConfigurationMain(int& argc, char** argv, MrvGuiCtx& ctx, const LimitSingleInstance& guard)
{
  const int help = programusage::help(argc, argv, kTolvoConfigurationUsage, "morvelan_tolvoconfiguration");
  if (help >= 0)
    return help;
  const QString folder = programFolder();
  if (!folder.isEmpty())
    QCoreApplication::addLibraryPath(folder);
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
  std::unique_ptr<QApplication> ownApp;
  if (QCoreApplication::instance() == nullptr) {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    ownApp.reset(new QApplication(argc, argv));
  }
  windowplacement::install();

  int usage = programusage::unknownOption(argc, argv, kTolvoConfigurationUsage);
  if (usage < 0)
    usage = programusage::noArguments(argc, argv, kTolvoConfigurationUsage);
  if (usage >= 0)
    return usage;
  // The home's language before the program's first text: the boxes of the
  // load below.
  MVGuiUtils::applyLanguage(MVGuiUtils::startLanguage(ConfManager::homeLanguage()));
  if (!ctx.load())
    return 1;
  // The user's language before the program's next texts (the context's
  // start, the second-instance box).
  MVGuiUtils::applyLanguage(MVGuiUtils::startLanguage(ctx.getLanguageFromUserConfig()));
  ctx.prepareProfile(false);
  if (!ctx.init())
    return 1;

  {
    MorvelanMessageBox box;
    if (guard.isAnotherInstanceRunning()) {
      box.setIcon(QMessageBox::Information);
      box.setText(QString::fromUtf8(getStringFromCommunicationCode(CC_ANOTHER_INSTANCE).c_str()) +
                  QString::fromUtf8(getStringFromCommunicationCode(CC_CONFIGURATION_TITLE).c_str()));
      box.exec();
      return 1;
    }
  }

  ConfManager& settings = *ctx.settings;
  std::unique_ptr<TolvoConfigurationDialog> window(new TolvoConfigurationDialog(
      nullptr, utf8(settings.GuiTolvoConfigurationPath), utf8(settings.GuiTolvoCaCertPath),
      utf8(settings.GuiTolvoSubCaCertPath), ctx.getLanguage().toUtf8()));
  window->show();
  QEventLoop loop;
  QObject::connect(window.get(), &TolvoConfigurationDialog::closed, &loop, &QEventLoop::quit);
  loop.exec();

  if (settings.GuiTolvoConfigurationPath.empty()) {
    settings.GuiTolvoConfigurationPath = window->configurationPath().toStdString();
    settings.saveTolvoConfig();
  }
  // The window goes before the application it belongs to.
  window.reset();
  ownApp.reset();
  return 0;
}
