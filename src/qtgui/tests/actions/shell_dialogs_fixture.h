#pragma once
// What the shell's dialog tests share: one fixture for the suite
// ShellDialogsE2E (its tests live in several files), and pictures registered
// under the resource paths the dialogs name (this program links no program
// resources), so that window icons and tool buttons show something and a
// test can tell which picture an icon is.
#include <QColor>
#include <QIcon>

#include <map>
#include <string>

#include "gui_support.h"
#include "test_pictures.h"
#include "suite_cli.h"

namespace shelltest {

// The pictures by file name under ":/images/images/", each with a colour of
// its own.
inline const std::map<std::string, QColor>& pictureColours()
{
  static const std::map<std::string, QColor> colours = {
      {"app_icon.png", QColor(10, 20, 200)},
      {"warning.png", QColor(250, 200, 0)},
      {"dodaj_plik_32.png", QColor(200, 0, 0)},
      {"folder_32.png", QColor(0, 200, 0)},
      {"usun_plik_32.png", QColor(0, 0, 201)},
      {"delete-32.png", QColor(200, 200, 0)},
      {"spinacz.png", QColor(200, 0, 200)},
      {"help.png", QColor(0, 200, 200)},
      {"document-48.png", QColor(100, 0, 0)},
      {"pen-48.png", QColor(0, 100, 0)},
      {"cert-42.png", QColor(0, 0, 100)},
      {"long.png", QColor(100, 100, 0)},
      {"raport-nostatus.png", QColor(100, 0, 100)},
      {"raport-global-nostatus.png", QColor(0, 100, 100)},
      {"directory.png", QColor(50, 150, 250)},
      {"raport-pdf.png", QColor(250, 150, 50)},
  };
  return colours;
}

// Registers the pictures once per process; false, with the reason in `log`,
// when they cannot be made.
inline bool registerPictures(std::string& log)
{
  static suitetest::ScratchDir dir;
  static const std::string failure = picturetest::registerPictures(dir, "shell", pictureColours(), 32);
  log = failure;
  return failure.empty();
}

// The picture an icon shows ("" for a null icon, else its file name or the
// colour it does not know).
inline std::string pictureOf(const QIcon& icon) { return picturetest::pictureOf(icon, pictureColours(), 32); }

}  // namespace shelltest

// The shell's dialogs on real X11 windows, with the pictures registered.
class ShellDialogsE2E : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    std::string log;
    ASSERT_TRUE(shelltest::registerPictures(log)) << log;
  }
};
