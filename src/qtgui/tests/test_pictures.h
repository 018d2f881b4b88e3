#pragma once
// Pictures of one colour each, registered under resource paths that the
// library's widgets name, so that a test can tell which picture an icon shows
// by its colour (or, for a picture the programs link, by its content).
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QString>

#include <map>
#include <string>

#include "suite_cli.h"

namespace picturetest {

// File name (below ":/images/images/") to colour.
using Pictures = std::map<std::string, QColor>;

// Makes each picture (a square of `side` pixels: a dark frame, coloured in
// the middle), compiles them with rcc and registers the resource; "" when
// done, else the reason. The files stay in `dir` for the process.
inline std::string registerPictures(const suitetest::ScratchDir& dir, const std::string& name, const Pictures& pictures,
                                    int side)
{
  std::string qrc = "<RCC><qresource prefix=\"/images\">\n";
  for (const auto& p : pictures) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter(&image).fillRect(2, 2, side - 4, side - 4, p.second);
    if (!image.save(QString::fromStdString(dir.file(p.first)), "PNG"))
      return "cannot write " + p.first;
    qrc += "<file alias=\"images/" + p.first + "\">" + p.first + "</file>\n";
  }
  qrc += "</qresource></RCC>\n";
  suitetest::writeFile(dir.file(name + ".qrc"), qrc);
  std::string out;
  if (!suitetest::run(dir, "rcc -binary " + name + ".qrc -o " + name + ".rcc 2>&1", out))
    return "rcc: " + out;
  if (!QResource::registerResource(QString::fromStdString(dir.file(name + ".rcc"))))
    return "the pictures of " + name + " do not register";
  return std::string();
}

// The picture an icon shows at `side` pixels: "" for a null icon, else the
// file name of its colour, or the colour none of `pictures` has.
inline std::string pictureOf(const QIcon& icon, const Pictures& pictures, int side)
{
  if (icon.isNull())
    return "";
  const QImage image = icon.pixmap(side, side).toImage();
  if (image.isNull())
    return "null picture";
  const QColor colour = image.pixelColor(image.width() / 2, image.height() / 2);
  for (const auto& p : pictures)
    if (p.second == colour)
      return p.first;
  // A picture the programs link themselves wins over the test's square of
  // the same path: it is told by its content.
  for (const auto& p : pictures) {
    const QIcon linked(QStringLiteral(":/images/images/") + QString::fromStdString(p.first));
    if (!linked.isNull() && linked.pixmap(side, side).toImage() == image)
      return p.first;
  }
  return "unknown colour " + colour.name().toStdString();
}

}  // namespace picturetest
