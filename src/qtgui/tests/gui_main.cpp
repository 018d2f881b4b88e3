// The GUI test program: one QApplication on the X display the wrapper gives
// it. Listing the tests needs no display, and without one (no Xvfb) the
// tests report their missing need instead of the program aborting.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QApplication> app;
  const char* display = std::getenv("DISPLAY");
  if (!::testing::GTEST_FLAG(list_tests) && display != nullptr && *display != '\0')
    app.reset(new QApplication(argc, argv));
  return RUN_ALL_TESTS();
}
