// The visible signature's image: the text block laid out as a small SVG
// drawing and rendered, beside or replaced by the graphic the user chose in
// the appearance options. The image is drawn larger than the appearance
// rectangle and scaled down by the PDF viewer.
#include <QCoreApplication>
#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#ifndef MORVELAN_TOLVOCONFIGURATION
#include <QSvgRenderer>
#include <QXmlStreamReader>
#endif

#include "actions/GraphicalSignatureOptionsFile.h"
#include "engine/MrvGuiCtx.h"

namespace {

// The longest side of any image made here; the factor is lowered to keep
// the signature image within it.
constexpr int kMaxSide = 4096;
// A graphic larger than this is not decoded.
constexpr qint64 kMaxGraphicSide = 16384;
constexpr qint64 kMaxGraphicPixels = 64LL * 1024 * 1024;

// A white opaque image; null when it cannot be allocated.
QImage whiteImage(int w, int h)
{
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
    return QImage();
  QImage image(w, h, QImage::Format_RGB32);
  if (!image.isNull())
    image.fill(Qt::white);
  return image;
}

// Draws `graphic` scaled to fit `canvas` (fast transformation) and centred
// on it; false when the scaled graphic cannot be made.
bool drawCentred(QImage& canvas, const QImage& graphic)
{
  const QImage scaled = graphic.scaled(canvas.width(), canvas.height(), Qt::KeepAspectRatio, Qt::FastTransformation);
  if (scaled.isNull())
    return false;
  QPainter painter(&canvas);
  painter.drawImage((canvas.width() - scaled.width()) / 2, (canvas.height() - scaled.height()) / 2, scaled);
  return true;
}

// A raster graphic in any format Qt reads; a declared size beyond the bounds
// is not decoded.
QImage loadRaster(const QString& path)
{
  QImageReader reader(path);
  const QSize declared = reader.size();
  if (declared.isValid() &&
      (declared.width() > kMaxGraphicSide || declared.height() > kMaxGraphicSide ||
       static_cast<qint64>(declared.width()) * declared.height() > kMaxGraphicPixels))
    return QImage();
  QImage image = reader.read();
  if (image.isNull() || image.width() > kMaxGraphicSide || image.height() > kMaxGraphicSide)
    return QImage();
  return image;
}

#ifndef MORVELAN_TOLVOCONFIGURATION
// `source` scaled to fit `target`, keeping its aspect ratio, centred.
QRectF fitCentred(const QSizeF& source, const QRectF& target)
{
  if (source.isEmpty())
    return target;
  QSizeF size = source;
  size.scale(target.size(), Qt::KeepAspectRatio);
  return QRectF(target.x() + (target.width() - size.width()) / 2, target.y() + (target.height() - size.height()) / 2,
                size.width(), size.height());
}

// A line as element content. "&", "<" and ">" become references; a carriage
// return too (a parser would turn it into a line feed); characters XML cannot
// carry at all (other controls, unpaired surrogates, U+FFFE and U+FFFF)
// become U+FFFD.
QString xmlContent(const QString& line)
{
  QString out;
  out.reserve(line.size() + 16);
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    const ushort u = c.unicode();
    if (c.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()) {
      out += c;
      out += line.at(++i);
    } else if (u == '&') {
      out += QLatin1String("&amp;");
    } else if (u == '<') {
      out += QLatin1String("&lt;");
    } else if (u == '>') {
      out += QLatin1String("&gt;");
    } else if (u == '\r') {
      out += QLatin1String("&#13;");
    } else if (u == '\t' || u == '\n') {
      out += c;
    } else if (u < 0x20 || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
      out += QChar(0xFFFD);
    } else {
      out += c;
    }
  }
  return out;
}
#endif

}  // namespace

double MrvGuiCtx::calculateSizeFactor(bool vector, double w, double h, double gw, double gh)
{
  if (vector) {
    const double m = std::min(w, h);
    return m > 0 ? (512 + 32 * std::sqrt(m)) / m : 0;
  }
  if (!(w > 0 && h > 0))
    return 0;
  const double r = std::max(gw / w, gh / h);
  return r > 0 ? (std::floor(std::sqrt(3 / r)) + 1) * r : 0;
}

QString MrvGuiCtx::dateToImg(const QDateTime& local)
{
  const QDate d = local.date();
  return QStringLiteral("%1.%2.%3")
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.year());
}

QString MrvGuiCtx::timeToImg(const QDateTime& local)
{
  const QTime t = local.time();
  const int offset = local.offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  return QStringLiteral("%1:%2:%3 %4%5'%6'")
      .arg(t.hour())
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.second(), 2, 10, QLatin1Char('0'))
      .arg(offset >= 0 ? QLatin1Char('+') : QLatin1Char('-'))
      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString MrvGuiCtx::getCurrentDateToImg() { return dateToImg(QDateTime::currentDateTime()); }

QString MrvGuiCtx::getCurrentTimeToImg() { return timeToImg(QDateTime::currentDateTime()); }

void MrvGuiCtx::adjustFont(const QString& text, const QRect& rect, QPainter* painter)
{
  if (painter == nullptr)
    return;
  QString longest;
  for (const QString& line : text.split('\n'))
    if (line.size() > longest.size())
      longest = line;
  const int lineWidth = painter->fontMetrics().horizontalAdvance(longest);
  painter->setFont(QFont(QStringLiteral("Arial")));
  // An empty line has no width to fit: the default font stays.
  if (lineWidth <= 0)
    return;
  const double scale = 0.8 * rect.width() / lineWidth;
  if (scale < 1 || scale > 1.25) {
    QFont font = painter->font();
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setPointSizeF(std::max(1.0, font.pointSizeF() * scale));
    font.setWeight(QFont::Normal);
    painter->setFont(font);
  }
}

#ifndef MORVELAN_TOLVOCONFIGURATION

QString MrvGuiCtx::svgTextFromLines(const QString& l1, const QString& l2, const QString& l3, const QString& l4)
{
  // The first two lines fit 125 pixels at the largest size from 6.6 points
  // down in steps of 0.5, no smaller than 1 point.
  double size = 6.6;
  auto tooWide = [&l1, &l2](double points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(l2) > 125 || metrics.horizontalAdvance(l1) > 125;
  };
  while (size > 1.0 && tooWide(size))
    size = std::max(1.0, size - 0.5);
  const QString attributes = QStringLiteral("\" font-size=\"") + QString::number(size, 'g', 6) +
                             QStringLiteral("\" font-family=\"Arial\" transform=\"translate(50)\" text-anchor=\"middle\">");
  auto text = [&attributes](const char* y, const QString& line) {
    return QStringLiteral("<text x=\"0\" y=\"") + QLatin1String(y) + attributes + xmlContent(line) +
           QStringLiteral("</text>");
  };
  return QStringLiteral("<svg id=\"canvas\" viewBox=\"0 0 100 32\">\n") + text("7", l1) + '\n' +
         text("14.5", l2) + '\n' + text("22", l3) + '\n' + text("29.5", l4) + QStringLiteral("\n</svg>");
}

bool MrvGuiCtx::createSVGFromText(const QString& l1, const QString& l2, const QString& l3, const QString& l4,
                                  QSvgRenderer* renderer)
{
  if (renderer == nullptr)
    return false;
  QXmlStreamReader reader(svgTextFromLines(l1, l2, l3, l4));
  return renderer->load(&reader) && renderer->isValid();
}

#endif

QImage MrvGuiCtx::makeSignInBorder(double w, double h, int lines, const QString& l1, const QString& l2,
                                   const QString& l3, const QString& l4)
{
  if (!(w >= 1 && h >= 1 && w < kMaxSide + 1 && h < kMaxSide + 1))
    return QImage();
  QImage image = whiteImage(static_cast<int>(w), static_cast<int>(h));
  if (image.isNull())
    return QImage();
  QPainter painter(&image);
  // Frame i has its corners at (i, i) and (w - i - 2, h - i - 2), both drawn:
  // a 1-pixel pen strokes one pixel beyond the rectangle's width and height.
  for (int i = 0; i < lines; ++i) {
    const int right = static_cast<int>(std::floor(w - i - 2));
    const int bottom = static_cast<int>(std::floor(h - i - 2));
    if (right < i || bottom < i)
      break;
    painter.drawRect(i, i, right - i, bottom - i);
  }
#ifdef MORVELAN_TOLVOCONFIGURATION
  // This program draws the signer's name alone, fitted to the image.
  (void)l1;
  (void)l3;
  (void)l4;
  painter.setPen(Qt::black);
  adjustFont(l2, image.rect(), &painter);
  painter.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
  painter.drawText(image.rect(), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, l2);
#else
  QSvgRenderer renderer;
  if (!createSVGFromText(l1, l2, l3, l4, &renderer))
    return QImage();
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  renderer.render(&painter, fitCentred(renderer.viewBoxF().size(), QRectF(image.rect())));
#endif
  painter.end();
  return image;
}

QImage MrvGuiCtx::makeImageFromTxt(int width, int height, const QString& name, bool seal, ImageText* text)
{
  if (text != nullptr)
    *text = ImageText();
  const int half = width / 2;
  if (half < 1 || height < 1)
    return QImage();

  // The user's graphic: line 1 of the options, beside the text unless line 2
  // says otherwise. No usable options file means text only.
  QStringList options;
  graphicalsignature::readOptions(options);
  const QString graphicPath = options.isEmpty() ? QString() : options.first();
  enum class Graphic { None, Svg, Raster } kind = Graphic::None;
  QImage graphic;
  double factor = 0;
#ifndef MORVELAN_TOLVOCONFIGURATION
  const bool beside = options.size() < 2 || options.at(1) == QLatin1String("true");
  const bool drawing = graphicPath.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
  QSvgRenderer svg;
  if (drawing && svg.load(graphicPath) && svg.isValid()) {
    kind = Graphic::Svg;
    factor = calculateSizeFactor(true, half, height);
  }
#else
  // This program takes any graphic as a raster image, always beside the text.
  const bool beside = true;
  const bool drawing = false;
#endif
  if (!drawing && !graphicPath.isEmpty()) {
    graphic = loadRaster(graphicPath);
    if (!graphic.isNull()) {
      kind = Graphic::Raster;
      factor = calculateSizeFactor(false, half, height, graphic.width(), graphic.height());
    }
  }
  if (kind == Graphic::None)
    factor = calculateSizeFactor(true, width, height);
  // The whole image, 2W x H, keeps its longer side within the bound.
  const double longer = std::max(2.0 * half, static_cast<double>(height));
  factor = std::min(factor, kMaxSide / longer);
  const int w = static_cast<int>(half * factor);
  const int h = static_cast<int>(height * factor);
  if (w < 1 || h < 1)
    return QImage();

#ifndef MORVELAN_TOLVOCONFIGURATION
  if (kind == Graphic::Svg) {
    graphic = whiteImage(beside ? w : 2 * w, h);
    if (graphic.isNull())
      return QImage();
    QPainter painter(&graphic);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    svg.render(&painter, fitCentred(svg.viewBoxF().size(), QRectF(graphic.rect())));
  }
#endif

  const QString label = seal ? MrvGuiCtx::tr("Pieczęć elektroniczna złożona przez") : MrvGuiCtx::tr("Podpisany elektronicznie przez");
  const QDateTime now = QDateTime::currentDateTime();
  const QString date = dateToImg(now);
  const QString time = timeToImg(now);

  // Where the lines fall: the drawing of the four lines fitted into the
  // text's half, or into the whole image without a graphic.
  const auto place = [&](const QRectF& area, const QRectF& image) {
    if (text == nullptr || image.isEmpty())
      return;
#ifndef MORVELAN_TOLVOCONFIGURATION
    text->lines = QStringList{label, name, date, time};
    const QRectF fitted = fitCentred(QSizeF(100, 32), area);
#else
    text->lines = QStringList{name};
    const QRectF fitted = area;
#endif
    text->box = QRectF(fitted.x() / image.width(), fitted.y() / image.height(), fitted.width() / image.width(),
                       fitted.height() / image.height());
  };
  if (kind == Graphic::None) {
    place(QRectF(0, 0, 2 * w, h), QRectF(0, 0, 2 * w, h));
    return makeSignInBorder(2 * w, h, 0, label, name, date, time);
  }
  if (beside)
    place(QRectF(w, 0, w, h), QRectF(0, 0, 2 * w, h));
  if (!beside) {
    QImage alone = makeSignInBorder(2 * w, h, 0);
    if (alone.isNull() || !drawCentred(alone, graphic))
      return QImage();
    return alone;
  }
  QImage left = makeSignInBorder(w, h, 0);
  const QImage right = makeSignInBorder(w, h, 0, label, name, date, time);
  QImage result = whiteImage(2 * w, h);
  if (left.isNull() || right.isNull() || result.isNull() || !drawCentred(left, graphic))
    return QImage();
  QPainter painter(&result);
  painter.drawImage(0, 0, left);
  painter.drawImage(w, 0, right);
  painter.end();
  return result;
}
