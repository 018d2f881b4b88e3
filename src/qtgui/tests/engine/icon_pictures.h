#pragma once
// Pictures of one colour each, registered under the resource paths of the
// result tree's icons (this program links no pictures of its own), so that
// tests can tell the icons of an item apart.
#include <QColor>
#include <QIcon>
#include <QTreeWidgetItem>
#include <QVariant>

#include <map>
#include <string>

#include "suite_cli.h"
#include "test_pictures.h"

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

// The same pictures by their file names.
inline const picturetest::Pictures& iconFiles()
{
  static const picturetest::Pictures files = [] {
    picturetest::Pictures f;
    for (const auto& c : iconColours())
      f[c.first + ".png"] = c.second;
    return f;
  }();
  return files;
}

// Registers the pictures once per process; false, with the reason in `log`,
// when they cannot be made.
inline bool registerIcons(std::string& log)
{
  static suitetest::ScratchDir dir;
  static const std::string failure = picturetest::registerPictures(dir, "icons", iconFiles(), 16);
  log = failure;
  return failure.empty();
}

// The name of the icon an item shows in role 1 ("" when it has none).
inline std::string iconOf(const QTreeWidgetItem* item)
{
  const QVariant v = item->data(0, Qt::DecorationRole);
  if (!v.isValid() || v.userType() != QMetaType::QIcon)
    return "";
  std::string name = picturetest::pictureOf(v.value<QIcon>(), iconFiles(), 16);
  const std::string png = ".png";
  if (name.size() > png.size() && name.compare(name.size() - png.size(), png.size(), png) == 0)
    name.resize(name.size() - png.size());
  return name;
}

}  // namespace icontest
