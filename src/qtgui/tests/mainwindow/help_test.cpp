// The user guide: which file is searched and opened for a language, and the
// boxes when none exists, under Xvfb. The opener the programs start is
// replaced on the search path by one of the test, which records the file.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "actions/shell_dialogs_fixture.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MVHelp.h"
#include "suite_env.h"

namespace {

const char kNotFound[] = "Plik z pomocą nie został odnaleziony.";

// An opener first on the search path while it lives, which records every
// file handed to it, one a line, and ends as one that found its program.
struct HelpUrls {
  HelpUrls() : path_("PATH", (bin_.path() + ":" + std::getenv("PATH")).c_str())
  {
    suitetest::writeFile(bin_.file("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log() + "'\n");
    ::chmod(bin_.file("xdg-open").c_str(), 0755);
  }
  // The files opened so far as URLs, once `expected` of them came (at most
  // after 10 s, as a GUI event loop runs).
  std::vector<QUrl> opened(std::size_t expected)
  {
    guitest::spinUntil([&] { return static_cast<std::size_t>(lines().size()) >= expected; }, 10000);
    std::vector<QUrl> urls;
    for (const QString& line : lines())
      urls.push_back(QUrl::fromLocalFile(line));
    return urls;
  }
  void clear() { QFile::remove(QString::fromStdString(log())); }

private:
  std::string log() const { return bin_.file("opened.log"); }
  QStringList lines() const
  {
    QFile f(QString::fromStdString(log()));
    if (!f.open(QIODevice::ReadOnly))
      return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  suitetest::ScratchDir bin_;
  suitetest::EnvScope path_;
};

// A file of a scratch folder, made.
QString makeGuide(const suitetest::ScratchDir& dir, const std::string& name)
{
  const std::string path = dir.file(name);
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
  suitetest::writeFile(path, std::string("%PDF-1.4\n"));
  return QString::fromStdString(path);
}

class HelpTest : public guitest::GuiTest {
protected:
  QString guide(const std::string& name) { return makeGuide(home, name); }
};

// The guides where the program looks for them, "../doc" beside the program's
// folder; made for the test and removed after it (only those it made).
class InstalledGuides {
public:
  InstalledGuides()
  {
    dir_ = QCoreApplication::applicationDirPath() + QStringLiteral("/../doc");
    madeDir_ = !QFileInfo::exists(dir_);
    QDir().mkpath(dir_);
    for (const char* suffix : {"PL", "EN", "UKR", "RU"}) {
      const QString path = file(suffix);
      if (!QFileInfo::exists(path)) {
        suitetest::writeFile(path.toStdString(), std::string("%PDF-1.4\n"));
        made_.push_back(path);
      }
    }
  }
  ~InstalledGuides()
  {
    for (const QString& path : made_)
      QFile::remove(path);
    if (madeDir_)
      QDir().rmdir(dir_);
  }
  // As the program names it: relative to its folder, ".." kept.
  QString file(const char* suffix) const
  {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../doc/MV Signature Users Guide ") +
           QString::fromLatin1(suffix) + QStringLiteral(".pdf");
  }

private:
  QString dir_;
  bool madeDir_ = false;
  std::vector<QString> made_;
};

// Holds keys down on the X server through the XTest extension, so that
// QGuiApplication::queryKeyboardModifiers (which asks the server) sees them.
class HeldKeys {
public:
  HeldKeys()
  {
    x11_ = dlopen("libX11.so.6", RTLD_NOW);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
    if (x11_ == nullptr || xtst_ == nullptr)
      return;
    open_ = reinterpret_cast<OpenFn>(dlsym(x11_, "XOpenDisplay"));
    close_ = reinterpret_cast<CloseFn>(dlsym(x11_, "XCloseDisplay"));
    code_ = reinterpret_cast<CodeFn>(dlsym(x11_, "XKeysymToKeycode"));
    sync_ = reinterpret_cast<SyncFn>(dlsym(x11_, "XSync"));
    fake_ = reinterpret_cast<FakeFn>(dlsym(xtst_, "XTestFakeKeyEvent"));
    if (open_ && close_ && code_ && sync_ && fake_)
      display_ = open_(nullptr);
  }
  ~HeldKeys()
  {
    for (unsigned code : held_)
      fake_(display_, code, 0, 0);
    if (display_ != nullptr) {
      sync_(display_, 0);
      close_(display_);
    }
    if (xtst_ != nullptr)
      dlclose(xtst_);
    if (x11_ != nullptr)
      dlclose(x11_);
  }
  bool usable() const { return display_ != nullptr; }
  void press(unsigned long keysym)
  {
    const unsigned code = code_(display_, keysym);
    fake_(display_, code, 1, 0);
    sync_(display_, 0);
    held_.push_back(code);
  }

private:
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using CodeFn = unsigned char (*)(void*, unsigned long);
  using SyncFn = int (*)(void*, int);
  using FakeFn = int (*)(void*, unsigned, int, unsigned long);
  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  OpenFn open_ = nullptr;
  CloseFn close_ = nullptr;
  CodeFn code_ = nullptr;
  SyncFn sync_ = nullptr;
  FakeFn fake_ = nullptr;
  std::vector<unsigned> held_;
};

// The engine's GUI language picks the guide; every code but "pl", "uk" and
// "ru" (compared as written) asks for the English one. The URL handed to the
// desktop is the local file's URL, blanks and all.
TEST_F(ShellDialogsE2E, HelpForTheGuiLanguage)
{
  HelpUrls help;
  InstalledGuides guides;
  MrvGuiCtx engine;
  ASSERT_EQ(&engine, mrvGuiCtx);
  const struct {
    const char* code;
    const char* guide;
  } cases[] = {{"de", "EN"}, {"pl", "PL"}, {"uk", "UKR"}, {"ru", "RU"}, {"en", "EN"}, {"", "EN"}, {"PL", "EN"}};
  guitest::ModalAnswerer answerer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    engine.settings->GuiLang = c.code;
    help.clear();
    MVGuiUtils::displayMorvelanHelp();
    const std::vector<QUrl> urls = help.opened(1);
    ASSERT_EQ(1u, urls.size());
    const QUrl want = QUrl::fromLocalFile(guides.file(c.guide));
    EXPECT_EQ(want, urls[0]);
    EXPECT_TRUE(urls[0].isLocalFile());
    EXPECT_EQ(guides.file(c.guide), urls[0].toLocalFile());
    EXPECT_FALSE(urls[0].toString().startsWith(QStringLiteral("file:////")));
  }
  EXPECT_TRUE(answerer.boxes.empty());
}

TEST_F(ShellDialogsE2E, MissingGuideShowsItsBox)
{
  HelpUrls help;
  guitest::StepShots shots;
  QMessageBox* shown = nullptr;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    shown = qobject_cast<QMessageBox*>(w);
    shots.shoot(w, QStringLiteral("not-found"));
    if (shown != nullptr)
      shown->accept();
  });
  const QString missing = QString::fromStdString(home.file("no/guide.pdf"));
  EXPECT_TRUE(MVHelp::showHelp(missing + QStringLiteral(";;") + missing, ml::PL));
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("MORVELAN Signature"), answerer.boxes[0].title);
  EXPECT_EQ(QString::fromUtf8(kNotFound), answerer.boxes[0].text);
  EXPECT_TRUE(help.opened(0).empty());
}

// No program to show the guide: neither an opener on the search path, nor
// one that finds a viewer (it fails, saying so only on its error output). A
// box names the file, and its button copies the path.
TEST_F(ShellDialogsE2E, GuideWithoutAViewerIsSaid)
{
  const QString found = makeGuide(home, "guide PL.pdf");
  suitetest::ScratchDir failing;
  suitetest::writeFile(failing.file("xdg-open"), "#!/bin/sh\necho 'no method available' >&2\nexit 3\n");
  ASSERT_EQ(0, ::chmod(failing.file("xdg-open").c_str(), 0755));
  suitetest::ScratchDir empty;
  const struct {
    const char* what;
    std::string path;
  } cases[] = {{"no opener", empty.path()}, {"opener without a viewer", failing.path() + ":/usr/bin:/bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    suitetest::EnvScope path("PATH", c.path.c_str());
    QApplication::clipboard()->clear();
    guitest::ModalAnswerer answerer([](QWidget* w) {
      if (auto* copy = w->findChild<QPushButton*>(QStringLiteral("copyPathButton")))
        copy->click();
      else
        w->close();
    });
    EXPECT_FALSE(MVHelp::showHelp(found, ml::PL));
    ASSERT_TRUE(guitest::spinUntil([&] { return !answerer.boxes.empty(); }, 10000));
    ASSERT_EQ(1u, answerer.boxes.size());
    EXPECT_TRUE(answerer.boxes[0].text.contains(found)) << answerer.boxes[0].text.toStdString();
    EXPECT_EQ(found, QApplication::clipboard()->text());
  }
}

// With Shift and Ctrl held the places searched come first (the given list,
// one a line), and the guide is opened after.
TEST_F(ShellDialogsE2E, ShiftCtrlShowsTheSearchedPlacesFirst)
{
  HelpUrls help;
  HeldKeys keys;
  SUITE_NEED(keys.usable(), "libXtst.so.6 and an X display", "libxtst6");
  const QString first = QString::fromStdString(home.file("nowhere.pdf"));
  const QString found = makeGuide(home, "guide PL.pdf");
  keys.press(0xffe1);  // Shift_L
  keys.press(0xffe3);  // Control_L
  ASSERT_TRUE(guitest::spinUntil([] {
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    return (m & Qt::ShiftModifier) && (m & Qt::ControlModifier);
  }, 5000));
  guitest::StepShots shots;
  std::vector<QUrl> seenWhenBoxShown;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    seenWhenBoxShown = help.opened(0);
    shots.shoot(w, QStringLiteral("places"));
    if (auto* box = qobject_cast<QMessageBox*>(w))
      box->accept();
  });
  EXPECT_FALSE(MVHelp::showHelp(first + QStringLiteral(";") + found, ml::PL));
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("MORVELAN Signature"), answerer.boxes[0].title);
  EXPECT_EQ(QStringLiteral("Lista wyszukiwanych lokalizacji z plikiem pomocy:\n\n") + first + '\n' + found,
            answerer.boxes[0].text);
  EXPECT_TRUE(seenWhenBoxShown.empty()) << "the guide was opened before the places were shown";
  const std::vector<QUrl> urls = help.opened(1);
  ASSERT_EQ(1u, urls.size());
  EXPECT_EQ(QUrl::fromLocalFile(found), urls[0]);
}

// ---------------------------------------------------------------- the search

class HelpSearch : public HelpTest {};

TEST_F(HelpSearch, FirstExistingCandidateWins)
{
  const QString a = guide("a/guide.pdf");
  const QString b = guide("b/guide.pdf");
  const QString none = QString::fromStdString(home.file("none.pdf"));
  const QString folder = QString::fromStdString(home.file("a"));
  struct Case {
    const char* what;
    QString paths;
    QString found;
  } cases[] = {
      {"first of two", a + ';' + b, a},
      {"missing ones skipped", none + ';' + b + ';' + a, b},
      {"empty parts skipped", QStringLiteral(";;") + b + QStringLiteral(";;"), b},
      {"a folder is no guide", folder + ';' + b, b},
      {"only separators", QStringLiteral(";;"), QString()},
      {"none exists", none, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.found, MVHelp::findHelpFile(c.paths, ml::EN));
  }
}

// A relative candidate is taken next to the program, not in the working
// folder, and ".." stays in the path found.
TEST_F(HelpSearch, RelativeCandidatesNextToTheProgram)
{
  const QString appDir = QCoreApplication::applicationDirPath();
  const QString file = guide("rel/guide.pdf");
  const QString relative = QDir(appDir).relativeFilePath(file);
  ASSERT_TRUE(QDir::isRelativePath(relative));
  ASSERT_TRUE(relative.startsWith(QStringLiteral(".."))) << relative.toStdString();
  EXPECT_EQ(appDir + '/' + relative, MVHelp::findHelpFile(relative, ml::EN));

  // A file only the working folder holds is not found.
  guide("cwd/only-here.pdf");
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(home.file("cwd"))));
  EXPECT_EQ(QString(), MVHelp::findHelpFile(QStringLiteral("only-here.pdf"), ml::EN));
  QDir::setCurrent(saved);
}

// The guides the build renders, one per GUI language, are found and opened
// where the programs look for them ("../doc" beside bin/): in the build tree,
// which is laid out as installed (this test program lies at its top), and
// under a prefix the guides are installed into.
TEST_F(HelpSearch, ShippedGuidesOpenInEveryLanguage)
{
  SUITE_NEED_PROGRAM("pdftotext", "poppler-utils");
  SUITE_NEED_PROGRAM("cmake", "cmake");
  const QString buildTree = QCoreApplication::applicationDirPath();
  suitetest::ScratchDir prefix;
  std::string out;
  ASSERT_TRUE(suitetest::run(prefix, "cmake --install '" + buildTree.toStdString() + "' --prefix '" + prefix.path() +
                                         "' --component morvelan_guide",
                             out))
      << out;
  // An installed tree has its bin/, through which "../doc" is reached.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(prefix.file("bin"))));
  HelpUrls help;
  const struct {
    ml::Lang lang;
    const char* heading;
  } cases[] = {{ml::PL, "Podręcznik użytkownika"},
               {ml::EN, "User guide"},
               {ml::UA, "Посібник користувача"},
               {ml::RU, "Руководство пользователя"}};
  for (const QString& bin : {buildTree + QStringLiteral("/bin"), QString::fromStdString(prefix.file("bin"))}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(bin.toStdString() + " " + c.heading);
      const QString guide = bin + '/' + MVHelp::defaultHelpPath(c.lang);
      EXPECT_EQ(guide, MVHelp::findHelpFile(guide, c.lang));
      help.clear();
      guitest::ModalAnswerer answerer;
      EXPECT_FALSE(MVHelp::showHelp(guide, c.lang));
      const std::vector<QUrl> urls = help.opened(1);
      EXPECT_TRUE(answerer.boxes.empty());
      ASSERT_EQ(1u, urls.size());
      EXPECT_EQ(QUrl::fromLocalFile(guide), urls[0]);
      // A PDF in the language asked for.
      std::string text;
      ASSERT_TRUE(suitetest::run(prefix, "pdftotext '" + guide.toStdString() + "' -", text)) << text;
      EXPECT_NE(std::string::npos, text.find("MORVELAN Signature")) << text;
      EXPECT_NE(std::string::npos, text.find(c.heading)) << text;
    }
  }
}

}  // namespace

