// The picture check of the end-to-end tests: a blank picture must be told
// from one that shows something, down to a single pixel.
#include "gui_support.h"

#include <QLabel>

#include <cstring>
#include <thread>

#include <gtest/gtest-spi.h>

namespace {

TEST(GuiStepShots, OneColourPictureIsTold)
{
  QImage blank(64, 48, QImage::Format_RGB32);
  blank.fill(Qt::white);
  EXPECT_TRUE(guitest::StepShots::oneColour(blank));
  QImage dot = blank;
  dot.setPixel(63, 47, qRgb(0, 0, 0));
  EXPECT_FALSE(guitest::StepShots::oneColour(dot));
}

class GuiStepShotsWindow : public guitest::GuiTest {};

TEST_F(GuiStepShotsWindow, SavesNumberedPicturesOfAWindow)
{
  QLabel label(QStringLiteral("Podpis"));
  label.resize(200, 80);
  label.show();
  guitest::StepShots shots;
  const QString first = shots.shoot(&label, QStringLiteral("label"));
  const QString second = shots.shoot(nullptr, QStringLiteral("screen"));
  EXPECT_TRUE(first.endsWith(QStringLiteral("GuiStepShotsWindow.SavesNumberedPicturesOfAWindow/01-label.png")))
      << first.toStdString();
  EXPECT_TRUE(second.endsWith(QStringLiteral("/02-screen.png"))) << second.toStdString();
  EXPECT_FALSE(QImage(first).isNull());
  EXPECT_FALSE(QImage(second).isNull());
}

}  // namespace

namespace {

// A Qt warning fails the test it comes in; debug and information messages
// do not; a warning the test expects on purpose passes once.
TEST(GuiQtWarnings, WarningFailsTheRunningTest)
{
  EXPECT_NONFATAL_FAILURE(qWarning("a deliberate warning"), "Qt warning [default]: a deliberate warning");
  EXPECT_NONFATAL_FAILURE(qCritical("a deliberate critical message"), "a deliberate critical message");
  qDebug("a debug message");
  qInfo("an information message");
}

// Qt's own warning about a style sheet of ours is one of them.
class GuiQtWarningsWindow : public guitest::GuiTest {};

TEST_F(GuiQtWarningsWindow, StyleSheetWarningFailsTheTest)
{
  // Qt names the property once for each rule it builds from the sheet.
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    QLabel label;
    label.setStyleSheet(QStringLiteral("QLabel { \\nfont-weight: bold; }"));
    label.ensurePolished();
  }
  ASSERT_GE(failures.size(), 1);
  for (int i = 0; i < failures.size(); ++i) {
    EXPECT_TRUE(failures.GetTestPartResult(i).nonfatally_failed());
    EXPECT_NE(nullptr, std::strstr(failures.GetTestPartResult(i).message(), "Unknown property nfont-weight"))
        << failures.GetTestPartResult(i).message();
  }
}

TEST(GuiQtWarnings, WarningFromAWorkerThreadFailsTheTest)
{
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
      {
        std::thread worker([] { qWarning("a warning of a worker"); });
        worker.join();
      },
      "a warning of a worker");
}

TEST(GuiQtWarnings, ExpectedWarningPassesOnce)
{
  {
    guitest::ExpectQtWarning expected(QStringLiteral("known text"));
    qWarning("with the known text");
  }
  EXPECT_NONFATAL_FAILURE(
      {
        guitest::ExpectQtWarning expected(QStringLiteral("never said"));
      },
      "expected Qt warning not seen: never said");
}

}  // namespace
