// The visible signature's image: its size from the appearance and the chosen
// graphic, the graphic beside or alone, the bound on its size, the SVG of the
// text block with names that need escaping, the date and time texts, and the
// options file that only the user's private folder may hold.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include "sig_image_fixture.h"

namespace {

using sigimagetest::count;
using sigimagetest::ink;
using sigimagetest::rasterGraphicSize;
using sigimagetest::SigImageTest;
using sigimagetest::svgGraphicSize;
using sigimagetest::textOnlySize;
using sigimagetest::writeText;

const QString kName = QStringLiteral("Jan Kowalski");

// What every signature image is: opaque 32-bit RGB, white where nothing is
// drawn (its corners), with ink somewhere.
void expectSignatureImage(const QImage& image)
{
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(QImage::Format_RGB32, image.format());
  EXPECT_FALSE(image.hasAlphaChannel());
  const int r = image.width() - 1, b = image.height() - 1;
  for (const QPoint& p : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b)})
    EXPECT_EQ(0xffffffffu, image.pixel(p)) << p.x() << "," << p.y();
}

// The text half of an image: ink, and not of the graphic's colour.
QRect rightHalf(const QImage& image) { return QRect(image.width() / 2, 0, image.width() / 2, image.height()); }

TEST_F(SigImageTest, TextOnlyIsTheFullWidthsFormula)
{
  // 200 x 60: half 100, f = (512 + 32 sqrt 60) / 60, W = 1266, H = 759.
  const QImage image = engine.makeImageFromTxt(200, 60, kName, false);
  expectSignatureImage(image);
  EXPECT_EQ(QSize(2532, 759), image.size());
  EXPECT_EQ(textOnlySize(200, 60), image.size());
  EXPECT_GT(ink(image, image.rect()), 200);
  // The text block is centred: ink on both sides of the middle.
  EXPECT_GT(ink(image, QRect(0, 0, image.width() / 2, image.height())), 50);
  EXPECT_GT(ink(image, rightHalf(image)), 50);
}

// The options file's lines, the appearance, and where the graphic must show.
enum class Expect { TextOnly, SvgBeside, SvgAlone, PngBeside, PngAlone };
struct LayoutCase {
  const char* name;
  const char* options;  // "%png" and "%svg" stand for the graphics' paths
  int width, height;
  Expect expect;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class SigImageLayout : public SigImageTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SigImageLayout, SizeAndPlaceOfTheGraphic)
{
  const LayoutCase& c = GetParam();
  std::string upper = scratch.file("LOGO.SVG");
  ASSERT_TRUE(writeText(upper, kBlueSvg));
  if (c.options != nullptr) {
    QByteArray options(c.options);
    options.replace("%png", QByteArray::fromStdString(png));
    options.replace("%svg", QByteArray::fromStdString(svg));
    options.replace("%SVG", QByteArray::fromStdString(upper));
    options.replace("%none", QByteArray::fromStdString(scratch.file("missing.png")));
    writeOptionsFile(options);
  }

  MrvGuiCtx::ImageText text;
  const QImage image = engine.makeImageFromTxt(c.width, c.height, kName, false, &text);
  expectSignatureImage(image);
  // The lines the picture shows are the ones its text layer carries: none
  // for a graphic alone, the four (the signer's name second) where the
  // picture draws them, in its right half beside a graphic.
  if (c.expect == Expect::SvgAlone || c.expect == Expect::PngAlone) {
    EXPECT_TRUE(text.lines.isEmpty()) << text.lines.join('|').toStdString();
  } else {
    ASSERT_EQ(4, text.lines.size());
    EXPECT_EQ(kName, text.lines.at(1));
    EXPECT_GT(text.box.width(), 0);
    EXPECT_GT(text.box.height(), 0);
    if (c.expect != Expect::TextOnly)
      EXPECT_GE(text.box.left(), 0.5);
  }
  const int w = image.width() / 2, h = image.height();
  const QPoint leftMiddle(w / 2, h / 2), middle(w, h / 2), leftEdge(w / 8, h / 2);
  switch (c.expect) {
  case Expect::TextOnly:
    EXPECT_EQ(textOnlySize(c.width, c.height), image.size());
    EXPECT_EQ(0, count(image, image.rect(), kRed) + count(image, image.rect(), kBlue));
    break;
  case Expect::SvgBeside:
  case Expect::SvgAlone:
    EXPECT_EQ(svgGraphicSize(c.width, c.height), image.size());
    break;
  case Expect::PngBeside:
  case Expect::PngAlone:
    EXPECT_EQ(rasterGraphicSize(c.width, c.height, 40, 30), image.size());
    break;
  }
  const QRgb colour = c.expect == Expect::SvgBeside || c.expect == Expect::SvgAlone ? kBlue : kRed;
  if (c.expect == Expect::SvgBeside || c.expect == Expect::PngBeside) {
    // The graphic centred in the left half, the text in the right one.
    EXPECT_EQ(colour, image.pixel(leftMiddle) | 0xff000000u);
    EXPECT_EQ(0, count(image, rightHalf(image), colour));
    EXPECT_GT(ink(image, rightHalf(image)), 50);
  }
  if (c.expect == Expect::SvgAlone || c.expect == Expect::PngAlone) {
    // The graphic alone, centred in the whole image: no text anywhere (every
    // pixel white, the graphic's colour or a blend of the two at its edges).
    EXPECT_EQ(colour, image.pixel(middle) | 0xff000000u);
    EXPECT_EQ(0xffffffffu, image.pixel(leftEdge));
    int other = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        other += (colour == kRed ? qRed(p) : qBlue(p)) == 255 && qGreen(p) == (colour == kRed ? qBlue(p) : qRed(p))
                     ? 0 : 1;
      }
    EXPECT_EQ(0, other);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, SigImageLayout,
    ::testing::Values(LayoutCase{"NoFile", nullptr, 200, 60, Expect::TextOnly},
                      LayoutCase{"EmptyFile", "", 200, 60, Expect::TextOnly},
                      LayoutCase{"EmptyLine1", "\ntrue\n", 200, 60, Expect::TextOnly},
                      LayoutCase{"GraphicOff", "false\ntrue\n", 200, 60, Expect::TextOnly},
                      LayoutCase{"GraphicMissing", "%none\ntrue\n", 200, 60, Expect::TextOnly},
                      LayoutCase{"SvgBeside", "%svg\ntrue\n", 100, 60, Expect::SvgBeside},
                      LayoutCase{"SvgAlone", "%svg\nfalse\n", 100, 60, Expect::SvgAlone},
                      LayoutCase{"SvgUpperCase", "%SVG\ntrue\n", 100, 60, Expect::SvgBeside},
                      LayoutCase{"PngBeside", "%png\ntrue\n", 200, 60, Expect::PngBeside},
                      LayoutCase{"PngWithoutLine2", "%png\n", 200, 60, Expect::PngBeside},
                      LayoutCase{"PngWithoutLineEnd", "%png", 200, 60, Expect::PngBeside},
                      LayoutCase{"PngCrLf", "%png\r\ntrue\r\n", 200, 60, Expect::PngBeside},
                      LayoutCase{"PngLine2CapitalTrue", "%png\nTrue\n", 200, 60, Expect::PngAlone},
                      LayoutCase{"PngAlone", "%png\nfalse\n", 200, 60, Expect::PngAlone}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

TEST_F(SigImageTest, SizesOfTheLiteralExamples)
{
  // 100 x 60 with the SVG: half 50, f = (512 + 32 sqrt 50) / 50, W 738, H 885.
  writeOptionsFile(QByteArray::fromStdString(svg) + "\ntrue\n");
  EXPECT_EQ(QSize(1476, 885), engine.makeImageFromTxt(100, 60, kName, true).size());
  // 200 x 60 with the 40 x 30 PNG: r = 0.5, f = (2 + 1) * 0.5, W 150, H 90.
  writeOptionsFile(QByteArray::fromStdString(png) + "\ntrue\n");
  EXPECT_EQ(QSize(300, 90), engine.makeImageFromTxt(200, 60, kName, true).size());
}

// The longer side of the whole image stays within 4096 pixels, the factor
// lowered for both sides alike.
struct CapCase {
  const char* name;
  int width, height;
  bool png;
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class SigImageCap : public SigImageTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(SigImageCap, LongerSideAt4096)
{
  if (GetParam().png)
    writeOptionsFile(QByteArray::fromStdString(png) + "\ntrue\n");
  const int width = GetParam().width, height = GetParam().height;
  const QImage image = engine.makeImageFromTxt(width, height, kName, false);
  expectSignatureImage(image);
  const int half = width / 2;
  const double factor = 4096.0 / std::max(2.0 * half, double(height));
  EXPECT_EQ(QSize(2 * static_cast<int>(half * factor), static_cast<int>(height * factor)), image.size());
  EXPECT_LE(std::max(image.width(), image.height()), 4096);
  EXPECT_GE(std::max(image.width(), image.height()), 4094);
  // Something drawn where the text or the graphic is large enough to show.
  if (GetParam().png || image.width() > image.height()) {
    EXPECT_GT(ink(image, image.rect()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SigImageCap,
    ::testing::Values(CapCase{"WideText", 100000, 30000, false}, CapCase{"TallText", 200, 100000, false},
                      CapCase{"WidePng", 100000, 30000, true}, CapCase{"TallPng", 3000, 100000, true},
                      CapCase{"LargestInt", 2147483647, 2147483647, false}),
    [](const ::testing::TestParamInfo<CapCase>& i) { return std::string(i.param.name); });

TEST_F(SigImageTest, NoSideBelowOnePixel)
{
  for (const QSize& s : {QSize(0, 60), QSize(200, 0), QSize(1, 60), QSize(-200, 60), QSize(200, -1),
                         QSize(-2147483647 - 1, 60)})
    EXPECT_TRUE(engine.makeImageFromTxt(s.width(), s.height(), kName, false).isNull()) << s.width() << "x" << s.height();
  writeOptionsFile(QByteArray::fromStdString(png) + "\ntrue\n");
  EXPECT_TRUE(engine.makeImageFromTxt(0, 60, kName, false).isNull());
  EXPECT_TRUE(engine.makeImageFromTxt(200, 0, kName, false).isNull());
  // The blocks themselves: a side below 1 or above the bound is no image.
  EXPECT_TRUE(engine.makeSignInBorder(0.9, 10, 0).isNull());
  EXPECT_TRUE(engine.makeSignInBorder(10, 0, 0).isNull());
  EXPECT_TRUE(engine.makeSignInBorder(4097, 10, 0).isNull());
  EXPECT_TRUE(engine.makeSignInBorder(std::nan(""), 10, 0).isNull());
  EXPECT_EQ(QSize(4096, 1), engine.makeSignInBorder(4096.9, 1.5, 0).size());
}

TEST_F(SigImageTest, FramesIncludeBothCorners)
{
  // 10 x 8 with two frames: (0,0)-(8,6) and (1,1)-(7,5); the last column and
  // row stay white.
  const QImage image = engine.makeSignInBorder(10.7, 8.2, 2);
  ASSERT_EQ(QSize(10, 8), image.size());
  const QRgb black = 0xff000000u, white = 0xffffffffu;
  for (const QPoint& p : {QPoint(0, 0), QPoint(8, 0), QPoint(0, 6), QPoint(8, 6), QPoint(1, 1), QPoint(7, 5),
                          QPoint(4, 0), QPoint(4, 5)})
    EXPECT_EQ(black, image.pixel(p)) << p.x() << "," << p.y();
  for (const QPoint& p : {QPoint(9, 0), QPoint(0, 7), QPoint(9, 7), QPoint(2, 2), QPoint(6, 4)})
    EXPECT_EQ(white, image.pixel(p)) << p.x() << "," << p.y();
  // No frames (the dialog passes -1): all white; more frames than fit end.
  EXPECT_EQ(0, ink(engine.makeSignInBorder(10, 8, -1), QRect(0, 0, 10, 8)));
  EXPECT_EQ(0, ink(engine.makeSignInBorder(10, 8, 0), QRect(0, 0, 10, 8)));
  EXPECT_EQ(QSize(10, 8), engine.makeSignInBorder(10, 8, 2147483647).size());
}

// The texts of the SVG element by element, as an XML reader reads them.
QStringList textContents(const QString& svg, bool& wellFormed)
{
  QXmlStreamReader reader(svg);
  QStringList texts;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement() && reader.name() == QLatin1String("text"))
      texts << reader.readElementText();
  }
  wellFormed = !reader.hasError();
  return texts;
}

TEST_F(SigImageTest, SvgTextLayout)
{
  const QString svg = MrvGuiCtx::svgTextFromLines("A", "B", "C", "D");
  const QString row = QStringLiteral(
      "\" font-size=\"6.6\" font-family=\"Arial\" transform=\"translate(50)\" text-anchor=\"middle\">");
  EXPECT_EQ(QStringLiteral("<svg id=\"canvas\" viewBox=\"0 0 100 32\">\n"
                           "<text x=\"0\" y=\"7") + row + "A</text>\n"
                "<text x=\"0\" y=\"14.5" + row + "B</text>\n"
                "<text x=\"0\" y=\"22" + row + "C</text>\n"
                "<text x=\"0\" y=\"29.5" + row + "D</text>\n"
                "</svg>",
            svg);
}

// The size the first two lines get: the largest of 6.6, 6.1, ... that fits
// both in 125 pixels, 1 point at the least; lines 3 and 4 do not count.
TEST_F(SigImageTest, SvgFontFitting)
{
  auto sizeOf = [](const QString& svg) {
    const QRegularExpressionMatch m = QRegularExpression("font-size=\"([0-9.]+)\"").match(svg);
    return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
  };
  auto width = [](const QString& text, double points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    return QFontMetrics(font).horizontalAdvance(text);
  };
  const QString wide(400, 'W');
  EXPECT_EQ(6.6, sizeOf(MrvGuiCtx::svgTextFromLines("a", "b", wide, wide)));
  EXPECT_EQ(1.0, sizeOf(MrvGuiCtx::svgTextFromLines(wide, "b", "", "")));
  EXPECT_EQ(1.0, sizeOf(MrvGuiCtx::svgTextFromLines("a", wide, "", "")));
  EXPECT_TRUE(MrvGuiCtx::svgTextFromLines("a", wide, "", "").contains("font-size=\"1\""));
  for (const QString& line : {QStringLiteral("Podpisany elektronicznie przez"), QString(40, 'M'),
                              QStringLiteral("Pieczęć elektroniczna złożona przez Zakład")}) {
    const double s = sizeOf(MrvGuiCtx::svgTextFromLines("x", line, "", ""));
    const std::string shown = line.toStdString();
    ASSERT_GT(s, 1.0) << shown;
    EXPECT_LE(width(line, s), 125) << shown;
    if (s < 6.6) {
      EXPECT_GT(width(line, s + 0.5), 125) << shown;
    }
    // Written in its shortest form: 6.1, 5.6, ... never 6.1000000001.
    EXPECT_TRUE(MrvGuiCtx::svgTextFromLines("x", line, "", "").contains("font-size=\"" + QString::number(s) + "\""));
  }
}

TEST_F(SigImageTest, NamesThatNeedEscaping)
{
  const QStringList lines = {QStringLiteral("A & B <label>"), QStringLiteral("Kowalski & <Syn> \"Sp\" 'k'"),
                             QStringLiteral("05.03.2024 > <"), QStringLiteral("9:05:07 +01'00' &amp;")};
  const QString svg = MrvGuiCtx::svgTextFromLines(lines[0], lines[1], lines[2], lines[3]);
  EXPECT_TRUE(svg.contains("Kowalski &amp; &lt;Syn&gt; \"Sp\" 'k'")) << svg.toStdString();
  EXPECT_TRUE(svg.contains(">A &amp; B &lt;label&gt;</text>"));
  EXPECT_TRUE(svg.contains("&amp;amp;"));
  bool wellFormed = false;
  EXPECT_EQ(lines, textContents(svg, wellFormed));
  EXPECT_TRUE(wellFormed);
  QSvgRenderer renderer;
  EXPECT_TRUE(MrvGuiCtx::createSVGFromText(lines[0], lines[1], lines[2], lines[3], &renderer));
  EXPECT_TRUE(renderer.isValid());
  // Signed by that name: an image with its text.
  const QImage image = engine.makeImageFromTxt(200, 60, lines[1], false);
  expectSignatureImage(image);
  EXPECT_GT(ink(image, image.rect()), 200);
}

TEST_F(SigImageTest, CharactersXmlCannotCarry)
{
  // A carriage return survives as a reference, controls become U+FFFD.
  const QString odd = QStringLiteral("a\rb") + QChar(1) + QChar(0xFFFE) + QChar(0xD800) + "c\td";
  bool wellFormed = false;
  const QStringList texts = textContents(MrvGuiCtx::svgTextFromLines(odd, "", "", ""), wellFormed);
  EXPECT_TRUE(wellFormed);
  ASSERT_EQ(4, texts.size());
  EXPECT_EQ(QStringLiteral("a\rb") + QChar(0xFFFD) + QChar(0xFFFD) + QChar(0xFFFD) + "c\td", texts[0]);
}

TEST_F(SigImageTest, SizeFactor)
{
  EXPECT_DOUBLE_EQ((512 + 32 * std::sqrt(60.0)) / 60, engine.calculateSizeFactor(true, 100, 60));
  EXPECT_DOUBLE_EQ((512 + 32 * std::sqrt(60.0)) / 60, engine.calculateSizeFactor(true, 60, 100));
  // r = max(40/100, 30/60) = 0.5, floor(sqrt 6) = 2.
  EXPECT_DOUBLE_EQ(1.5, engine.calculateSizeFactor(false, 100, 60, 40, 30));
  // r = 3: floor(sqrt 1) + 1 = 2.
  EXPECT_DOUBLE_EQ(6, engine.calculateSizeFactor(false, 100, 60, 300, 10));
  EXPECT_EQ(0, engine.calculateSizeFactor(true, 0, 60));
  EXPECT_EQ(0, engine.calculateSizeFactor(false, 0, 60, 40, 30));
}

TEST_F(SigImageTest, AdjustFontToTheLongestLine)
{
  QImage canvas(800, 100, QImage::Format_RGB32);
  QPainter painter(&canvas);
  // From the default Arial (as the painter resolves it) the result is the
  // fitted size.
  painter.setFont(QFont(QStringLiteral("Arial")));
  const QFont start = painter.font();
  const QString text = QStringLiteral("ab\nthe longest line\n\nxyz");
  const double before = painter.fontMetrics().horizontalAdvance(QStringLiteral("the longest line"));
  engine.adjustFont(text, QRect(0, 0, 800, 100), &painter);
  // Scaled up to about 0.8 of the width, normal weight.
  EXPECT_NEAR(start.pointSizeF() * 0.8 * 800 / before, painter.font().pointSizeF(), 0.01);
  EXPECT_EQ(QFont::Normal, painter.font().weight());
  EXPECT_NEAR(640, painter.fontMetrics().horizontalAdvance(QStringLiteral("the longest line")), 64);
  // A line that already fills 0.8 to 1 of it: the default Arial.
  painter.setFont(start);
  const QRect fits(0, 0, static_cast<int>(before / 0.8 * 1.1), 100);
  engine.adjustFont(QStringLiteral("the longest line"), fits, &painter);
  EXPECT_EQ(start.pointSizeF(), painter.font().pointSizeF());
  // Nothing to measure: the default Arial, no division by zero.
  painter.setFont(start);
  engine.adjustFont(QString(), QRect(0, 0, 800, 100), &painter);
  EXPECT_EQ(QStringLiteral("Arial"), painter.font().family());
  // A line far too wide: never below 1 point.
  engine.adjustFont(QString(5000, 'W'), QRect(0, 0, 1, 1), &painter);
  EXPECT_GE(painter.font().pointSizeF(), 1.0);
}

// TZ for a scope, taken up by the C library at once and put back after.
class TzScope {
public:
  explicit TzScope(const char* tz) : env_(new suitetest::EnvScope("TZ", tz)) { ::tzset(); }
  ~TzScope()
  {
    env_.reset();
    ::tzset();
  }

private:
  std::unique_ptr<suitetest::EnvScope> env_;
};

struct ClockCase {
  const char* name;
  const char* tz;
  QDate date;
  QTime time;
  const char* dateText;
  const char* timeText;
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class SigImageClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(SigImageClock, DateAndTimeTexts)
{
  const ClockCase& c = GetParam();
  SUITE_NEED_PATH(std::string("/usr/share/zoneinfo/") + c.tz, "tzdata");
  TzScope tz(c.tz);
  const QDateTime at(c.date, c.time, Qt::LocalTime);
  EXPECT_EQ(QString::fromUtf8(c.dateText), MrvGuiCtx::dateToImg(at));
  EXPECT_EQ(QString::fromUtf8(c.timeText), MrvGuiCtx::timeToImg(at));
}

INSTANTIATE_TEST_SUITE_P(
    Zones, SigImageClock,
    ::testing::Values(
        ClockCase{"Utc", "UTC", QDate(2024, 3, 5), QTime(14, 30, 0), "05.03.2024", "14:30:00 +00'00'"},
        // A zero offset outside UTC too reads "+" (the PDF date form).
        ClockCase{"LondonWinter", "Europe/London", QDate(2024, 1, 15), QTime(8, 0, 0), "15.01.2024",
                  "8:00:00 +00'00'"},
        ClockCase{"StJohns", "America/St_Johns", QDate(2024, 1, 15), QTime(8, 0, 0), "15.01.2024",
                  "8:00:00 -03'30'"},
        ClockCase{"WarsawWinter", "Europe/Warsaw", QDate(2024, 1, 15), QTime(9, 5, 7), "15.01.2024",
                  "9:05:07 +01'00'"},
        ClockCase{"WarsawSummer", "Europe/Warsaw", QDate(2024, 7, 1), QTime(0, 0, 9), "01.07.2024",
                  "0:00:09 +02'00'"},
        ClockCase{"NewYork", "America/New_York", QDate(2024, 12, 31), QTime(23, 59, 59), "31.12.2024",
                  "23:59:59 -05'00'"},
        ClockCase{"Kolkata", "Asia/Kolkata", QDate(2025, 2, 3), QTime(10, 0, 0), "03.02.2025",
                  "10:00:00 +05'30'"}),
    [](const ::testing::TestParamInfo<ClockCase>& i) { return std::string(i.param.name); });

TEST(SigImageNow, CurrentDateAndTime)
{
  SUITE_NEED_PATH("/usr/share/zoneinfo/Europe/Warsaw", "tzdata");
  MrvGuiCtx engine;
  const QRegularExpression shape(QStringLiteral("^([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] [+-][0-9]{2}'[0-9]{2}'$"));
  {
    TzScope tz("UTC");
    const QString time = engine.getCurrentTimeToImg();
    EXPECT_TRUE(shape.match(time).hasMatch()) << time.toStdString();
    EXPECT_TRUE(time.endsWith(" +00'00'")) << time.toStdString();
    EXPECT_EQ(QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("dd.MM.yyyy")),
              engine.getCurrentDateToImg());
  }
  {
    TzScope tz("Europe/Warsaw");
    const QString time = engine.getCurrentTimeToImg();
    EXPECT_TRUE(shape.match(time).hasMatch()) << time.toStdString();
    const bool summer = QDateTime::currentDateTime().offsetFromUtc() == 7200;
    EXPECT_TRUE(time.endsWith(summer ? " +02'00'" : " +01'00'")) << time.toStdString();
  }
}

// ---- The options file and its folder ----

namespace gso = graphicalsignature;

QByteArray fileBytes(const std::string& path)
{
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST_F(SigImageTest, WriterLinesAndFolder)
{
  // No folder yet: none to read from.
  EXPECT_TRUE(gso::optionsFolder(false).isEmpty());
  ASSERT_TRUE(gso::writeOptions(QString::fromStdString(png), true));
  EXPECT_EQ(QString::fromStdString(folder), gso::optionsFolder(false));
  EXPECT_EQ(QString::fromStdString(folder + "/Options.txt"), gso::optionsFilePath(false));
  EXPECT_EQ(QByteArray::fromStdString(png) + "\ntrue\n", fileBytes(folder + "/Options.txt"));
  struct stat st {};
  ASSERT_EQ(0, ::lstat(folder.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);
  ASSERT_EQ(0, ::lstat((folder + "/Options.txt").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  QStringList lines;
  ASSERT_TRUE(gso::readOptions(lines));
  EXPECT_EQ(QStringList({QString::fromStdString(png), "true"}), lines);
  // The engine takes it: the graphic beside the text.
  EXPECT_EQ(QSize(300, 90), engine.makeImageFromTxt(200, 60, kName, false).size());

  ASSERT_TRUE(gso::writeOptions(QStringLiteral("false"), false));
  EXPECT_EQ(QByteArray("false\nfalse\n"), fileBytes(folder + "/Options.txt"));
  ASSERT_TRUE(gso::writeOptions(QString(), true));
  EXPECT_EQ(QByteArray("\ntrue\n"), fileBytes(folder + "/Options.txt"));
  // A path that would break the lines is refused, the file left as it was.
  EXPECT_FALSE(gso::writeOptions(QStringLiteral("/a\nfalse"), true));
  EXPECT_FALSE(gso::writeOptions(QStringLiteral("/a\rb"), true));
  EXPECT_EQ(QByteArray("\ntrue\n"), fileBytes(folder + "/Options.txt"));
  // No leftovers of the replacement beside the file.
  EXPECT_EQ(QStringList({"Options.txt"}), QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden));
}

TEST_F(SigImageTest, WriterReplacesALinkWithoutFollowing)
{
  ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
  const std::string victim = scratch.file("victim");
  ASSERT_TRUE(writeText(victim, "keep"));
  ASSERT_EQ(0, ::symlink(victim.c_str(), (folder + "/Options.txt").c_str()));
  ASSERT_TRUE(gso::writeOptions(QString::fromStdString(png), true));
  EXPECT_EQ(QByteArray("keep"), fileBytes(victim));
  struct stat st {};
  ASSERT_EQ(0, ::lstat((folder + "/Options.txt").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(SigImageTest, FallbackFolderInTheTemporaryDirectory)
{
  const std::string fallback = tmp + "/MORVELAN-" + std::to_string(::geteuid());
  for (const char* runtimeDir : {static_cast<const char*>(nullptr), "", "relative/dir", "/nonexistent-runtime"}) {
    suitetest::EnvScope env("XDG_RUNTIME_DIR", runtimeDir);
    EXPECT_EQ(QString::fromStdString(fallback), gso::optionsFolder(true)) << (runtimeDir ? runtimeDir : "unset");
  }
  // A runtime folder that others may enter is not taken either.
  const std::string open = scratch.file("open-runtime");
  ASSERT_EQ(0, ::mkdir(open.c_str(), 0700));
  ASSERT_EQ(0, ::chmod(open.c_str(), 0755));
  suitetest::EnvScope env("XDG_RUNTIME_DIR", open.c_str());
  EXPECT_EQ(QString::fromStdString(fallback), gso::optionsFolder(false));
  struct stat st {};
  ASSERT_EQ(0, ::lstat(fallback.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);
  ASSERT_TRUE(gso::writeOptions(QString::fromStdString(png), true));
  EXPECT_EQ(QByteArray::fromStdString(png) + "\ntrue\n", fileBytes(fallback + "/Options.txt"));
  EXPECT_EQ(QSize(300, 90), engine.makeImageFromTxt(200, 60, kName, false).size());
}

// Options nobody but the user may have written are not taken: the image has
// text only, and the writer refuses the folder.
enum class Plant { FileLink, FolderLink, OpenFolder, OthersFolder, OthersFile, Fifo, TooLarge };
struct PlantCase {
  const char* name;
  Plant plant;
  bool writerRefuses;
};

void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

class SigImagePlanted : public SigImageTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(SigImagePlanted, IgnoredForTextOnly)
{
  const QByteArray chosen = QByteArray::fromStdString(png) + "\ntrue\n";
  const std::string file = folder + "/Options.txt";
  const std::string elsewhere = scratch.file("elsewhere");
  ASSERT_EQ(0, ::mkdir(elsewhere.c_str(), 0700));
  ASSERT_TRUE(writeText(elsewhere + "/Options.txt", chosen));
  const uid_t nobody = 65534;
  switch (GetParam().plant) {
  case Plant::FileLink:
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, ::symlink((elsewhere + "/Options.txt").c_str(), file.c_str()));
    break;
  case Plant::FolderLink:
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), folder.c_str()));
    break;
  case Plant::OpenFolder:
    writeOptionsFile(chosen);
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0777));
    break;
  case Plant::OthersFolder:
    SUITE_NEED(::geteuid() == 0, "root, to give a folder to another user", "");
    writeOptionsFile(chosen);
    ASSERT_EQ(0, ::chown(folder.c_str(), nobody, nobody));
    break;
  case Plant::OthersFile:
    SUITE_NEED(::geteuid() == 0, "root, to give a file to another user", "");
    writeOptionsFile(chosen);
    ASSERT_EQ(0, ::chown(file.c_str(), nobody, nobody));
    break;
  case Plant::Fifo:
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600));
    break;
  case Plant::TooLarge:
    writeOptionsFile(chosen + QByteArray(64 * 1024, '\n'));
    break;
  }
  QStringList lines;
  EXPECT_FALSE(gso::readOptions(lines));
  EXPECT_TRUE(lines.isEmpty());
  const QImage image = engine.makeImageFromTxt(200, 60, kName, false);
  expectSignatureImage(image);
  EXPECT_EQ(textOnlySize(200, 60), image.size());
  EXPECT_EQ(0, count(image, image.rect(), kRed));
  if (GetParam().writerRefuses) {
    EXPECT_FALSE(gso::writeOptions(QString::fromStdString(png), true));
    EXPECT_TRUE(gso::optionsFolder(true).isEmpty());
  }
  EXPECT_EQ(chosen, fileBytes(elsewhere + "/Options.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, SigImagePlanted,
    ::testing::Values(PlantCase{"FileIsALink", Plant::FileLink, false},
                      PlantCase{"FolderIsALink", Plant::FolderLink, true},
                      PlantCase{"FolderMode0777", Plant::OpenFolder, true},
                      PlantCase{"FolderOfAnotherUser", Plant::OthersFolder, true},
                      PlantCase{"FileOfAnotherUser", Plant::OthersFile, false},
                      PlantCase{"FileIsAFifo", Plant::Fifo, false},
                      PlantCase{"FileOver64KiB", Plant::TooLarge, false}),
    [](const ::testing::TestParamInfo<PlantCase>& i) { return std::string(i.param.name); });

}  // namespace
