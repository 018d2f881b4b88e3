// Every picture the desktop programs name loads from the pictures linked into
// them. The names are read from the sources themselves (the code, the forms
// and any resource list), so that a picture named later and forgotten in the
// tree fails here, not as an empty label in a window.
#include <QColor>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QString>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "gui_support.h"
#include "settings/Languages.h"

namespace {

namespace fs = std::filesystem;

const char kPrefix[] = ":/images/images/";

std::string readText(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Picture name to the first source that names it.
using Names = std::map<std::string, std::string>;

void addMatches(Names& names, const std::string& source, const std::string& text, const QRegularExpression& re,
                const std::string& before = std::string(), const std::string& after = std::string())
{
  auto it = re.globalMatch(QString::fromStdString(text));
  while (it.hasNext())
    names.emplace(before + it.next().captured(1).toStdString() + after, source);
}

// Full resource paths in the product's sources (the tests' own pictures
// left out), and the names that the code puts together from parts: the main
// panel's button pictures, the language flags and the phone list's flags.
Names namedPictures()
{
  Names names;
  const fs::path src = fs::path(SUITE_SOURCE_DIR) / "src";
  const QRegularExpression full(QStringLiteral(":/images/images/([^\"<>]+?\\.(?:png|svg|jpg|ico))"));
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path& p = entry.path();
    const std::string ext = p.extension().string();
    if (!entry.is_regular_file() || p.string().find("/tests/") != std::string::npos)
      continue;
    if (ext == ".cpp" || ext == ".h" || ext == ".ui" || ext == ".qrc")
      addMatches(names, fs::relative(p, src).string(), readText(p), full);
  }
  const struct {
    const char* source;
    const char* pattern;  // group 1: the name, or the part between before and after
    const char* before;
    const char* after;
  } built[] = {
      {"qtgui/mainwindow/MorvelanMainGBox.cpp", "\"([^\"/]+\\.svg)\"", "", ""},
      {"rezede/MailDialog.cpp", "QT_TRANSLATE_NOOP\\(\"MailDialog\", \"[^\"]+\"\\), \"([a-z]+)\"", "flags/", ".png"},
  };
  for (const auto& b : built)
    addMatches(names, b.source, readText(src / b.source), QRegularExpression(QString::fromLatin1(b.pattern)), b.before,
               b.after);
  for (const QStringList& row : Languages::languages)
    names.emplace("flags/" + row.at(2).toStdString() + ".png", "Languages::languages");
  return names;
}

class Pictures : public guitest::GuiTest {};

TEST_F(Pictures, EveryNamedPictureLoads)
{
  const Names names = namedPictures();
  // The walk itself: names of each kind it reads.
  for (const char* known : {"app_icon.png", "help.png", "pen_green.png", "Znakuj czasem.svg", "flags/uk.png",
                            "flags/dz.png"})
    ASSERT_EQ(1u, names.count(known)) << known << " not found among the names the sources give";
  std::set<std::string> failed;
  for (const auto& n : names) {
    SCOPED_TRACE(n.first + " (named in " + n.second + ")");
    const QString path = QString::fromLatin1(kPrefix) + QString::fromStdString(n.first);
    EXPECT_TRUE(QFile::exists(path)) << "not among the linked pictures";
    const QPixmap pixmap(path);
    EXPECT_FALSE(pixmap.isNull()) << "does not load as a picture";
    const QIcon icon(path);
    EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << "does not load as an icon";
    if (pixmap.isNull())
      failed.insert(n.first);
  }
  std::string list;
  for (const std::string& f : failed)
    list += " " + f;
  EXPECT_TRUE(failed.empty()) << "pictures that do not load:" << list;
}

// The status marks differ by colour at the size the result trees show them,
// so that green, yellow and red stay apart on the screen.
TEST_F(Pictures, StatusMarksDifferAtTreeSize)
{
  for (const char* kind : {"pen", "clock"}) {
    SCOPED_TRACE(kind);
    std::set<QRgb> seen;
    for (const char* colour : {"green", "yellow", "red"}) {
      const QImage image = QIcon(QString::fromLatin1(kPrefix) + QString::fromLatin1(kind) + '_' +
                                 QString::fromLatin1(colour) + QStringLiteral(".png"))
                               .pixmap(16, 16)
                               .toImage();
      ASSERT_FALSE(image.isNull()) << colour;
      std::map<QRgb, int> counts;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          if (c.alpha() == 255 && c.saturation() > 128)
            ++counts[c.rgb()];
        }
      ASSERT_FALSE(counts.empty()) << colour << ": no coloured pixel";
      QRgb most = counts.begin()->first;
      for (const auto& c : counts)
        if (c.second > counts[most])
          most = c.first;
      EXPECT_TRUE(seen.insert(most).second) << colour << " looks like another status";
    }
  }
}

}  // namespace
