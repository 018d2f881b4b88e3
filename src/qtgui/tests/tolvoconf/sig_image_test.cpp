// The configuration program's visible-signature image: a raster graphic is
// always beside the text whatever line 2 says, and of the four text lines
// only the signer's name is drawn, fitted and centred.
#include <QPainter>

#include "../engine/sig_image_fixture.h"

namespace tolvoconftest {
namespace {

using sigimagetest::count;
using sigimagetest::ink;
using sigimagetest::rasterGraphicSize;
using sigimagetest::SigImageTest;
using sigimagetest::textOnlySize;

const QString kName = QStringLiteral("Jan Kowalski");

class TolvoConfSigImage : public SigImageTest {};

TEST_F(TolvoConfSigImage, TextOnly)
{
  const QImage image = engine.makeImageFromTxt(200, 60, kName, false);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(QImage::Format_RGB32, image.format());
  EXPECT_EQ(QSize(2532, 759), image.size());
  EXPECT_EQ(textOnlySize(200, 60), image.size());
  EXPECT_EQ(0xffffffffu, image.pixel(0, 0));
  EXPECT_GT(ink(image, image.rect()), 200);
  EXPECT_TRUE(engine.makeImageFromTxt(0, 60, kName, false).isNull());
  EXPECT_TRUE(engine.makeImageFromTxt(200, 0, kName, false).isNull());
}

TEST_F(TolvoConfSigImage, GraphicAlwaysBeside)
{
  for (const char* line2 : {"true", "false", "True"}) {
    writeOptionsFile(QByteArray::fromStdString(png) + "\n" + line2 + "\n");
    const QImage image = engine.makeImageFromTxt(200, 60, kName, false);
    ASSERT_FALSE(image.isNull()) << line2;
    EXPECT_EQ(rasterGraphicSize(200, 60, 40, 30), image.size()) << line2;
    const int w = image.width() / 2, h = image.height();
    EXPECT_EQ(kRed, image.pixel(w / 2, h / 2)) << line2;
    const QRect text(w, 0, w, h);
    EXPECT_EQ(0, count(image, text, kRed)) << line2;
    EXPECT_GT(ink(image, text), 50) << line2;
  }
}

TEST_F(TolvoConfSigImage, DrawsTheNameAlone)
{
  // The label, the date and the time are not drawn: no name, no ink.
  const QImage empty = engine.makeSignInBorder(600, 200, 0, "Podpisany elektronicznie przez", "", "05.03.2024",
                                               "9:05:07 +01'00'");
  ASSERT_EQ(QSize(600, 200), empty.size());
  EXPECT_EQ(0, ink(empty, empty.rect()));
  // The name, centred both ways.
  const QImage named = engine.makeSignInBorder(600, 200, 0, "", kName, "", "");
  ASSERT_EQ(QSize(600, 200), named.size());
  QRect box;
  for (int y = 0; y < named.height(); ++y)
    for (int x = 0; x < named.width(); ++x)
      if (qGray(named.pixel(x, y)) < 128)
        box |= QRect(x, y, 1, 1);
  ASSERT_FALSE(box.isEmpty());
  EXPECT_NEAR(300, box.center().x(), 15);
  EXPECT_NEAR(100, box.center().y(), 25);
  EXPECT_GT(box.width(), 100);
  // A frame still comes first.
  const QImage framed = engine.makeSignInBorder(10, 8, 1);
  EXPECT_EQ(0xff000000u, framed.pixel(0, 0));
  EXPECT_EQ(0xff000000u, framed.pixel(8, 6));
  EXPECT_EQ(0xffffffffu, framed.pixel(9, 7));
}

}  // namespace
}  // namespace tolvoconftest
