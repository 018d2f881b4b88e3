// The entry of morvelan_signer: the process is prepared before the
// application object exists (high-DPI scaling, the per-user profile store,
// the library path, the C interface's log, the trusted-list manager's seed),
// then the application object reads the command line and opens the first
// window.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <string.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <vector>

#include "actions/GraphicalSignature.h"
#include "cards/KarvenLoggingSwitch.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/InstallPaths.h"
#include "mainwindow/MVHelp.h"
#include "mainwindow/MorvelanMainGBox.h"
#include "mainwindow/MorvelanSignatureGui.h"
#include "mainwindow/ProgramUsage.h"
#include "settings/KeepSessionOpen.h"
#include "src/src/profiles/mrvprofile.h"
#include "src/api/core/logwriter.h"
#include "src/src/tsl/tslapi.h"

namespace {

const char kUsage[] =
    "Usage: morvelan_signer [option] [file...]\n"
    "With no file the main window opens; files alone open the signing dialog.\n"
    "Only the first argument can be an option; every further argument is a file:\n"
    "  -c  countersign the signed files\n"
    "  -d  verify the signed files\n"
    "  -e  sign and encrypt (protect) the files\n"
    "  -p  add a signature to the signed files\n"
    "  -t  time-stamp the files\n"
    "  -u  decrypt and verify the files\n"
    "  -x  view the document of the first signed file\n"
    "  -z  show the signature information of the first signed file\n"
    "  --paths  print where the installed files are found and exit\n"
    "  -h, --help  print this help and exit\n"
    "  --version  print the program's name and version and exit\n"
    "Another first argument that starts with \"-\" is a usage error.\n";

// The folder of the running program: that of the executable the kernel
// started, else of argv[0].
QString programFolder(const char* argv0)
{
  const QFileInfo self(QStringLiteral("/proc/self/exe"));
  const QString target = self.canonicalFilePath();
  if (!target.isEmpty())
    return QFileInfo(target).absolutePath();
  return argv0 != nullptr ? QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath() : QString();
}

// What the program finds of its installation (the page renderer, the
// default pictures, the user guides, the module's configuration template,
// the system profile store, the companion programs), one "name: path" a
// line, each path as the program would open it.
int printPaths(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const auto line = [](const char* name, const QString& path) {
    std::printf("%s: %s\n", name, QDir::toNativeSeparators(path).toLocal8Bit().constData());
  };
  line("renderer", GraphicalSignature::renderProgram());
  for (const char* language : {"pl", "en", "uk", "ru"})
    line((std::string("picture ") + language).c_str(),
         installpaths::find(QStringLiteral("data/images/dalvon_") + QLatin1String(language) + QStringLiteral(".svg")));
  for (const auto& [name, lang] : {std::make_pair("guide pl", ml::PL), std::make_pair("guide en", ml::EN),
                                   std::make_pair("guide uk", ml::UA), std::make_pair("guide ru", ml::RU)})
    line(name, QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(MVHelp::defaultHelpPath(lang))));
  line("module template", karvenConfigurationTemplate());
  line("system profiles", ConfManager::getProfileCfgFileName(PROFILE_MEDIA_SYSTEM, QString()));
  line("companions", MorvelanMainGBox::programsFolder());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
  // Only the first argument can be an option; an unknown one is a usage
  // error, found once Qt has taken its own options.
  const int help = programusage::help(argc, argv, kUsage, "morvelan_signer", 1);
  if (help >= 0)
    return help;
  if (argc > 1 && std::strcmp(argv[1], "--paths") == 0)
    return printPaths(argc, argv);
  // The program's engine (mrvGuiCtx) outlives the application object.
  MrvGuiCtx engine;
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  checkKeepSessionOpen();
  MorvelanSignatureGui::addLibraryPaths(programFolder(argc > 0 ? argv[0] : nullptr));
  LogWriter::Get("MORVELAN SIGNATURE");
  std::vector<char> seed = MrvGuiCtx::generateSeed(32);
  mrvInitTSLManager(seed.data(), static_cast<long>(seed.size()), nullptr);
  int code = 0;
  {
    MorvelanSignatureGui app(argc, argv);
    if (!app.unknownOption().isEmpty()) {
      std::fprintf(stderr, "morvelan_signer: unknown option %s\n", app.unknownOption().constData());
      programusage::print(kUsage, stderr);
      code = 2;
    } else if (app.showGui()) {
      code = app.exec();
    }
  }
  explicit_bzero(seed.data(), seed.size());
  return code;
}
