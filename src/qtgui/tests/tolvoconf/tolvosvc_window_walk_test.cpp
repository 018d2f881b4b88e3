// The window walk of the remote-signing configuration program: its window
// (with and without a cloud-token file), the registration and installation
// dialogs it opens, and the token deletion window, each checked in Polish
// and English on the screen the test runs on (window_walk.h).
#include "tolvowin_fixture.h"

#include "TolvoActivationDialog.h"
#include "TolvoConfigurationDialog.h"
#include "TolvoInstallCertDialog.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "tolvo/TolvoDeleteTokenMainWindow.h"
#include "window_walk.h"

namespace {

class WindowWalk : public tolvowintest::WindowTest {};

TEST_F(WindowWalk, TolvoConfigurationWindows)
{
  // The deletion window lists the tokens of the suite's module.
  const std::string lib = KARVENP11_PATH;
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_PKCS11_LIB, lib.c_str(), static_cast<long>(lib.size())));
  ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_PKCS11_LIB_LIST, lib.c_str(), static_cast<long>(lib.size())));
  mrvDeleteObject(engine->profile);
  engine->profile = p;
  // Both services on their doubles, so that the window's configuration
  // loads as the dialogs expect it.
  svctest::ServiceDouble a(ACTIVATION_SERVICE_DOUBLE), k(KEYS_SERVICE_DOUBLE, keysOptions());
  ASSERT_NE(0, a.port);
  ASSERT_NE(0, k.port);
  writeConfig(a, k, tolvocfgtest::tokenEntry("DEV-A", certs().b64("A1")));

  guitest::ModalAnswerer answer;
  // The main window the dialogs are opened over, in the walk's language.
  std::unique_ptr<TolvoConfigurationDialog> main;
  auto window = [&](const std::string& path) {
    const QByteArray lang = QLocale().name().left(2).toLatin1();
    return std::make_unique<TolvoConfigurationDialog>(nullptr, QByteArray::fromStdString(path), QByteArray(),
                                                      QByteArray(), lang);
  };
  auto over = [&]() -> TolvoConfigurationDialog* {
    main = window(configPath());
    main->initTolvoManager();
    return main.get();
  };
  guitest::walkWindows({
      {"configuration", [&] { return std::unique_ptr<QWidget>(window(configPath())); }},
      {"configuration-no-file", [&] { return std::unique_ptr<QWidget>(window(dir.file("absent.ini"))); }},
      {"registration",
       [&] {
         TolvoConfigurationDialog* m = over();
         return std::unique_ptr<QWidget>(new TolvoActivationDialog(m, &m->manager()));
       }},
      {"installation",
       [&] {
         TolvoConfigurationDialog* m = over();
         return std::unique_ptr<QWidget>(new TolvoInstallCertDialog(m, &m->manager()));
       }},
      {"token-deletion",
       [&] {
         TolvoConfigurationDialog* m = over();
         return std::unique_ptr<QWidget>(new TolvoDeleteTokenMainWindow(m, m->configurationPath()));
       }},
  });
  for (const guitest::SeenBox& box : answer.boxes)
    ADD_FAILURE() << "message box: " << box.text.toStdString();
}

}  // namespace
