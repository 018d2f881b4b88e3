// The picture check of the end-to-end tests: a blank picture must be told
// from one that shows something, down to a single pixel.
#include "gui_support.h"

#include <QLabel>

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
