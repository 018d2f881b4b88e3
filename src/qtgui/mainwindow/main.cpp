// The entry of morvelan_signer: the process is prepared before the
// application object exists (high-DPI scaling, the per-user profile store,
// the library path, the C interface's log, the trusted-list manager's seed),
// then the application object reads the command line and opens the first
// window.
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <string.h>

#include <cstring>

#include <vector>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/MorvelanSignatureGui.h"
#include "mainwindow/ProgramUsage.h"
#include "settings/KeepSessionOpen.h"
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
    "  --help  print this help and exit\n";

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

}  // namespace

int main(int argc, char** argv)
{
  // Only the first argument can be an option; another unknown one opens the
  // main window, as before.
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    programusage::print(kUsage, stdout);
    return 0;
  }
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
    if (app.showGui())
      code = app.exec();
  }
  explicit_bzero(seed.data(), seed.size());
  return code;
}
