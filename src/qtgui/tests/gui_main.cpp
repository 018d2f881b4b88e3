// The GUI test program: one QApplication on the X display the wrapper gives
// it. Listing the tests needs no display, and without one (no Xvfb) the
// tests report their missing need instead of the program aborting. A Qt
// warning fails the test it comes in (guitest::QtWarningGate), from the
// application object's start on. The module's configuration template is
// the test tree's, beside the test program (the programs themselves look
// under the install prefix, and no path of the build tree is compiled into
// them).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include <cstdlib>
#include <memory>

#include "gui_support.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/WindowPlacement.h"

namespace {

// Every test starts in Polish with the locale it found: a program's language
// is the process's, and one test's English would otherwise stay for the next.
class LanguageReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { locale_ = QLocale(); }
  void OnTestEnd(const ::testing::TestInfo&) override
  {
    if (QCoreApplication::instance() == nullptr)
      return;
    MVGuiUtils::applyLanguage(QStringLiteral("pl"));
    QLocale::setDefault(locale_);
  }
  QLocale locale_;
};

}  // namespace

// Not every GUI library holds the module's logging switch (the activator's
// does not): a weak reference, set where the switch is linked in.
void setKarvenConfigurationTemplate(const QString& path) __attribute__((weak));

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  guitest::QtWarningGate::install();
  const QString folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
  if (setKarvenConfigurationTemplate != nullptr)
    setKarvenConfigurationTemplate(folder + QStringLiteral("/KARVEN/pkcs11.conf"));
  std::unique_ptr<QApplication> app;
  const char* display = std::getenv("DISPLAY");
  if (!::testing::GTEST_FLAG(list_tests) && display != nullptr && *display != '\0')
    app.reset(new QApplication(argc, argv));
  // Where windows open, as each program places them from its start.
  if (app)
    windowplacement::install();
  // Polish, the programs' default, as they start in it: the catalogue of its
  // plural forms (the sources hold one form of each counted text).
  QTranslator polish;
  if (app && polish.load(QStringLiteral(":/trans/morvelan_pl.qm")))
    QApplication::installTranslator(&polish);
  if (app)
    ::testing::UnitTest::GetInstance()->listeners().Append(new LanguageReset);
  return RUN_ALL_TESTS();
}
