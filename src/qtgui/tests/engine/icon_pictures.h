#pragma once
// Pictures of one colour each, registered under the resource paths of the
// result tree's icons (this program links no pictures of its own), so that
// tests can tell the icons of an item apart.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QResource>
#include <QTreeWidgetItem>
#include <QVariant>

#include <map>
#include <string>

#include "suite_cli.h"

namespace icontest {

// The icons by their file name without ".png", and their colours.
inline const std::map<std::string, QColor>& iconColours()
{
  static const std::map<std::string, QColor> colours = {
      {"clock_red", QColor(255, 0, 0)},    {"clock_yellow", QColor(255, 255, 0)}, {"clock_green", QColor(0, 255, 0)},
      {"pen_red", QColor(128, 0, 0)},      {"pen_yellow", QColor(128, 128, 0)},   {"pen_green", QColor(0, 128, 0)},
      {"doc_red", QColor(255, 0, 255)},    {"doc_yellow", QColor(128, 0, 128)},   {"doc_green", QColor(0, 0, 255)},
  };
  return colours;
}

// Registers the pictures once per process; false, with the reason in `log`,
// when they cannot be made.
inline bool registerIcons(std::string& log)
{
  static suitetest::ScratchDir dir;
  static const std::string failure = [] {
    std::string qrc = "<RCC><qresource prefix=\"/images\">\n";
    for (const auto& c : iconColours()) {
      QImage image(16, 16, QImage::Format_RGB32);
      image.fill(c.second);
      if (!image.save(QString::fromStdString(dir.file(c.first + ".png")), "PNG"))
        return "cannot write " + c.first;
      qrc += "<file alias=\"images/" + c.first + ".png\">" + c.first + ".png</file>\n";
    }
    qrc += "</qresource></RCC>\n";
    suitetest::writeFile(dir.file("icons.qrc"), qrc);
    std::string out;
    if (!suitetest::run(dir, "rcc -binary icons.qrc -o icons.rcc 2>&1", out))
      return "rcc: " + out;
    if (!QResource::registerResource(QString::fromStdString(dir.file("icons.rcc"))))
      return std::string("the icons do not register");
    return std::string();
  }();
  log = failure;
  return failure.empty();
}

// The name of the icon an item shows in role 1 ("" when it has none).
inline std::string iconOf(const QTreeWidgetItem* item)
{
  const QVariant v = item->data(0, Qt::DecorationRole);
  if (!v.isValid() || v.userType() != QMetaType::QIcon)
    return "";
  const QImage image = v.value<QIcon>().pixmap(16, 16).toImage();
  if (image.isNull())
    return "null icon";
  const QColor colour = image.pixelColor(8, 8);
  for (const auto& c : iconColours())
    if (c.second == colour)
      return c.first;
  return "unknown colour " + colour.name().toStdString();
}

}  // namespace icontest
