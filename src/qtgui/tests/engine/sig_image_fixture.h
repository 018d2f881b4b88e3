#pragma once
// What the tests of the visible signature's image share: a private runtime
// folder of their own for the appearance options, graphics to choose, the
// sizes the layout rules give, and looks at the pixels.
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>

#include <cmath>
#include <memory>
#include <string>

#include "../gui_support.h"
#include "actions/GraphicalSignatureOptionsFile.h"
#include "engine/MrvGuiCtx.h"

namespace sigimagetest {

// The whole image's size for an appearance of width x height.
inline QSize textOnlySize(int width, int height)
{
  const double m = std::min(width, height);
  const double f = (512 + 32 * std::sqrt(m)) / m;
  return QSize(2 * static_cast<int>(width / 2 * f), static_cast<int>(height * f));
}
inline QSize svgGraphicSize(int width, int height)
{
  const int half = width / 2;
  const double m = std::min(half, height);
  const double f = (512 + 32 * std::sqrt(m)) / m;
  return QSize(2 * static_cast<int>(half * f), static_cast<int>(height * f));
}
inline QSize rasterGraphicSize(int width, int height, int gw, int gh)
{
  const int half = width / 2;
  const double r = std::max(double(gw) / half, double(gh) / height);
  const double f = (std::floor(std::sqrt(3 / r)) + 1) * r;
  return QSize(2 * static_cast<int>(half * f), static_cast<int>(height * f));
}

// Pixels darker than mid-grey inside `area`.
inline int ink(const QImage& image, const QRect& area)
{
  int n = 0;
  const QRect r = area & image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
  return n;
}

// Pixels of one exact colour inside `area`.
inline int count(const QImage& image, const QRect& area, QRgb colour)
{
  int n = 0;
  const QRect r = area & image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      n += (image.pixel(x, y) | 0xff000000u) == (colour | 0xff000000u) ? 1 : 0;
  return n;
}

inline bool writeText(const std::string& path, const QByteArray& text)
{
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A test with its own runtime folder (XDG_RUNTIME_DIR, mode 0700) and
// temporary folder, and graphics to choose: a red 40 x 30 PNG and a blue
// 40 x 30 SVG drawing.
class SigImageTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    runtime = scratch.file("runtime");
    tmp = scratch.file("tmp");
    ASSERT_EQ(0, ::mkdir(runtime.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(tmp.c_str(), 0700));
    runtimeEnv.reset(new suitetest::EnvScope("XDG_RUNTIME_DIR", runtime.c_str()));
    tmpEnv.reset(new suitetest::EnvScope("TMPDIR", tmp.c_str()));
    folder = runtime + "/MORVELAN";
    png = scratch.file("logo.png");
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(kRed);
    ASSERT_TRUE(red.save(QString::fromStdString(png), "PNG"));
    svg = scratch.file("logo.svg");
    ASSERT_TRUE(writeText(svg, kBlueSvg));
  }
  void TearDown() override
  {
    tmpEnv.reset();
    runtimeEnv.reset();
    guitest::GuiTest::TearDown();
  }

  // Writes the options file by hand, making the folder when missing.
  void writeOptionsFile(const QByteArray& text)
  {
    ::mkdir(folder.c_str(), 0700);
    ASSERT_TRUE(writeText(folder + "/Options.txt", text));
  }

  static constexpr QRgb kRed = 0xffff0000u;
  static constexpr QRgb kBlue = 0xff0000ffu;
  static constexpr const char* kBlueSvg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\">"
      "<rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" fill=\"#0000ff\"/></svg>";

  suitetest::ScratchDir scratch;
  std::string runtime, tmp, folder, png, svg;
  MrvGuiCtx engine;

private:
  std::unique_ptr<suitetest::EnvScope> runtimeEnv, tmpEnv;
};

}  // namespace sigimagetest
