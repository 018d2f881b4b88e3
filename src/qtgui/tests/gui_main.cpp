// The GUI test program: one QApplication on the X display the wrapper gives
// it. Listing the tests needs no display, and without one (no Xvfb) the
// tests report their missing need instead of the program aborting. A Qt
// warning fails the test it comes in (guitest::QtWarningGate), from the
// application object's start on.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "gui_support.h"

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  guitest::QtWarningGate::install();
  std::unique_ptr<QApplication> app;
  const char* display = std::getenv("DISPLAY");
  if (!::testing::GTEST_FLAG(list_tests) && display != nullptr && *display != '\0')
    app.reset(new QApplication(argc, argv));
  return RUN_ALL_TESTS();
}
