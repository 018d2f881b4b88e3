// The appearance options of the visible signature: the check boxes and the
// preview as the stored choice sets them, the two lines of "Options.txt" per
// check-box state, logos chosen as SVG and PNG files, the default logo of
// the current language, the cancel question, and the private folder that
// must hold the file (a link or another user's folder is refused: the dialog
// says so and ends Rejected).
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "actions/GraphicalSignatureOptions.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "libut/SystemRoot.h"
#include "mainwindow/ConfManager.h"
#include "suite_cli.h"

namespace {

QString systemPath(const char* path) { return QString::fromStdString(suiteSystemPath(path)); }

const QString kDefaultFolder = systemPath("/opt/morvelan_signer/data/images");

bool writeBytes(const std::string& path, const QByteArray& bytes)
{
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const std::string& path)
{
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// What the preview shows: pixels of the PNG logo's red, of the SVG logo's
// blue, and of the text's black.
struct PreviewInk {
  int red = 0, blue = 0, black = 0;
};

PreviewInk inkOf(const QImage& image)
{
  PreviewInk ink;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb p = rgb.pixel(x, y);
      ink.red += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60 ? 1 : 0;
      ink.blue += qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60 ? 1 : 0;
      ink.black += qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100 ? 1 : 0;
    }
  return ink;
}

// A private runtime folder of the test's own (the options' folder is
// MORVELAN inside it), logos to choose, and the engine with a GUI language.
class AppearanceOptionsTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    runtime = scratch.file("runtime");
    ASSERT_EQ(0, ::mkdir(runtime.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(scratch.file("tmp").c_str(), 0700));
    runtimeEnv.reset(new suitetest::EnvScope("XDG_RUNTIME_DIR", runtime.c_str()));
    tmpEnv.reset(new suitetest::EnvScope("TMPDIR", scratch.file("tmp").c_str()));
    folder = runtime + "/MORVELAN";
    file = folder + "/Options.txt";
    png = scratch.file("logo.png");
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString(png), "PNG"));
    svg = scratch.file("logo.svg");
    ASSERT_TRUE(writeBytes(svg, kBlueSvg));
    upperSvg = scratch.file("LOGO2.SVG");
    ASSERT_TRUE(writeBytes(upperSvg, kBlueSvg));
    // A language without a default logo unless a test installs one.
    engine.settings->GuiLang = QStringLiteral("xx");
    previous = mrvGuiCtx;
    mrvGuiCtx = &engine;
  }
  void TearDown() override
  {
    if (dialog)
      delete dialog.data();
    mrvGuiCtx = previous;
    tmpEnv.reset();
    runtimeEnv.reset();
    guitest::GuiTest::TearDown();
  }

  // Stores a choice by hand ("%png", "%svg" and "%SVG" stand for the logos).
  void store(const char* text)
  {
    ::mkdir(folder.c_str(), 0700);
    ASSERT_TRUE(writeBytes(file, expand(text)));
  }
  QByteArray expand(const char* text) const
  {
    QByteArray out(text);
    out.replace("%png", QByteArray::fromStdString(png));
    out.replace("%svg", QByteArray::fromStdString(svg));
    out.replace("%SVG", QByteArray::fromStdString(upperSvg));
    return out;
  }

  void open(QWidget* parent = nullptr, const QString& name = QStringLiteral("Jan Kowalski"), bool seal = false)
  {
    dialog = new GraphicalSignatureOptions(name, seal, parent);
    QObject::connect(dialog.data(), &QDialog::finished, [this](int r) { result = r; });
    dialog->show();
    ASSERT_TRUE(guitest::spinUntil([this] { return dialog && dialog->isVisible(); }));
  }
  // The dialog deleted itself (a deferred delete runs only when asked for
  // outside the event loop).
  bool gone()
  {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.isNull();
  }
  QCheckBox* logoBox() const { return dialog->findChild<QCheckBox*>("logo_checkBox"); }
  QCheckBox* textBox() const { return dialog->findChild<QCheckBox*>("electronic_signature_text_checkBox"); }
  QLabel* pathLabel() const { return dialog->findChild<QLabel*>("logo_path_label"); }
  // The logo beside its check box: a picture of it, and its file's path in
  // no text of the dialog. The picture's ink.
  PreviewInk shownLogo(const QString& path) const
  {
    EXPECT_TRUE(pathLabel()->text().isEmpty()) << pathLabel()->text().toStdString();
    for (const QLabel* any : dialog->findChildren<QLabel*>())
      EXPECT_FALSE(any->text().contains(path)) << any->objectName().toStdString();
    const QPixmap picture = pathLabel()->pixmap(Qt::ReturnByValue);
    EXPECT_FALSE(picture.isNull()) << path.toStdString();
    return inkOf(picture.toImage());
  }
  QLabel* preview() const { return dialog->findChild<QLabel*>("label"); }
  QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(name); }
  PreviewInk previewInk() const { return inkOf(preview()->pixmap(Qt::ReturnByValue).toImage()); }

  // OK: the dialog closes (and deletes itself) with the given result.
  void pressOk(int expected = QDialog::Accepted)
  {
    QTest::mouseClick(button("OkButton"), Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([this] { return gone(); }, 5000));
    EXPECT_EQ(expected, result);
  }

  static constexpr const char* kBlueSvg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\">"
      "<rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" fill=\"#0000ff\"/></svg>";

  suitetest::ScratchDir scratch;
  std::string runtime, folder, file, png, svg, upperSvg;
  std::unique_ptr<suitetest::EnvScope> runtimeEnv, tmpEnv;
  MrvGuiCtx engine;
  MrvGuiCtx* previous = nullptr;
  QPointer<GraphicalSignatureOptions> dialog;
  int result = -1;
};

// Answers the file chooser with `path` ("" cancels it) and message boxes
// with `answer`.
guitest::ModalAnswerer::Handler chooser(const std::string& path, QMessageBox::StandardButton answer = QMessageBox::Yes)
{
  return [path, answer](QWidget* w) {
    if (auto* fd = qobject_cast<QFileDialog*>(w)) {
      if (path.empty()) {
        fd->reject();
      } else {
        fd->selectFile(QString::fromStdString(path));
        // accept() is protected in QFileDialog; it is a slot all the same.
        QMetaObject::invokeMethod(fd, "accept");
      }
    } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->button(answer)->click();
    } else if (auto* d = qobject_cast<QDialog*>(w)) {
      d->reject();
    }
  };
}

// ---- The stored choice, the check boxes and the lines written ----

struct LinesCase {
  const char* name;
  const char* stored;  // null: no options file
  std::vector<const char*> clicks;  // "logo", "text"
  bool logo, text, textEnabled;  // after the clicks
  const char* written;
  bool red, blue, black;  // in the preview
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class AppearanceOptionsLines : public AppearanceOptionsTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(AppearanceOptionsLines, CheckBoxesAndOptionsFile)
{
  const LinesCase& c = GetParam();
  guitest::StepShots shots;
  if (c.stored != nullptr)
    store(c.stored);
  open();
  shots.shoot(dialog, "opened");
  for (const char* click : c.clicks) {
    (std::string(click) == "logo" ? logoBox() : textBox())->click();
    shots.shoot(dialog, QStringLiteral("clicked-") + click);
  }
  EXPECT_EQ(c.logo, logoBox()->isChecked());
  EXPECT_EQ(c.text, textBox()->isChecked());
  EXPECT_EQ(c.textEnabled, textBox()->isEnabled());
  EXPECT_EQ(c.logo, pathLabel()->isVisible());
  EXPECT_EQ(c.logo, button("logoSelectButton")->isEnabled());
  const PreviewInk ink = previewInk();
  EXPECT_EQ(c.red, ink.red > 100) << ink.red;
  EXPECT_EQ(c.blue, ink.blue > 100) << ink.blue;
  EXPECT_EQ(c.black, ink.black > 30) << ink.black;
  pressOk();
  EXPECT_EQ(expand(c.written), readBytes(file));
  struct stat st {};
  ASSERT_EQ(0, ::lstat(file.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppearanceOptionsLines,
    ::testing::Values(
        LinesCase{"PngLogoAndText", "%png\ntrue\n", {}, true, true, true, "%png\ntrue\n", true, false, true},
        LinesCase{"TextUnchecked", "%png\ntrue\n", {"text"}, true, false, true, "%png\nfalse\n", true, false, false},
        LinesCase{"TextBackOn", "%png\nfalse\n", {"text"}, true, true, true, "%png\ntrue\n", true, false, true},
        LinesCase{"LogoOffRechecksText", "%png\nfalse\n", {"logo"}, false, true, false, "false\ntrue\n", false,
                  false, true},
        LinesCase{"StoredFalseOpensTextOnly", "false\nfalse\n", {}, false, true, false, "false\ntrue\n", false, false,
                  true},
        LinesCase{"OneLineMeansText", "%svg\n", {}, true, true, true, "%svg\ntrue\n", false, true, true},
        LinesCase{"SvgLogoAlone", "%svg\nfalse\n", {}, true, false, true, "%svg\nfalse\n", false, true, false},
        LinesCase{"SvgSuffixInCapitals", "%SVG\ntrue\n", {}, true, true, true, "%SVG\ntrue\n", false, true, true},
        LinesCase{"CrLfLines", "%png\r\nfalse\r\n", {}, true, false, true, "%png\nfalse\n", true, false, false},
        LinesCase{"TrueIsCaseSensitive", "%png\nTRUE\n", {}, true, false, true, "%png\nfalse\n", true, false, false},
        // No stored choice and no default logo for the language: text only.
        LinesCase{"NothingStoredNoDefault", nullptr, {}, false, true, false, "false\ntrue\n", false, false, true},
        LinesCase{"StoredLogoMissing", "/nonexistent/logo.png\nfalse\n", {}, false, true, false, "false\ntrue\n",
                  false, false, true}));

TEST_F(AppearanceOptionsTest, FormTitleAndFixedSize)
{
  QWidget parent;
  parent.setWindowTitle(QStringLiteral("Podpisywanie"));
  store("%png\ntrue\n");
  open(&parent);
  EXPECT_EQ(QStringLiteral("Podpisywanie"), dialog->windowTitle());
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_GE(dialog->width(), 662);
  EXPECT_GE(dialog->height(), 456);
  // The preview at the layout's width, 264/306 as high; the whole preview
  // within the dialog.
  const QLabel* p = preview();
  EXPECT_GE(p->width(), 500);
  EXPECT_EQ(static_cast<int>(p->width() * (264.0f / 306.0f)), p->height());
  EXPECT_TRUE(dialog->rect().contains(QRect(p->mapTo(dialog, QPoint(0, 0)), p->size())));
  EXPECT_GT(shownLogo(QString::fromStdString(png)).red, 10);
  EXPECT_EQ(QStringLiteral("Dodaj logo"), logoBox()->text());
  EXPECT_EQ(QStringLiteral("Dodaj napis \"Podpisany elektronicznie przez ...\""), textBox()->text());
  EXPECT_EQ(QStringLiteral("Wybierz obraz"), button("logoSelectButton")->text());
  // The logo on the left half, the text on the right one.
  const QImage shown = p->pixmap(Qt::ReturnByValue).toImage();
  const PreviewInk left = inkOf(shown.copy(0, 0, shown.width() / 2, shown.height()));
  const PreviewInk right = inkOf(shown.copy(shown.width() / 2, 0, shown.width() / 2, shown.height()));
  EXPECT_GT(left.red, 100);
  EXPECT_EQ(0, right.red);
  EXPECT_GT(right.black, 30);
  EXPECT_EQ(0, left.black);
  guitest::ModalAnswerer answer(chooser("", QMessageBox::Yes));
  dialog->close();
  EXPECT_EQ(1u, answer.boxes.size());
}

// The preview's text lines: the label, the signer's name, the date and the
// time fields. A name not known yet (a key file before its password) shows
// its field's placeholder, never a blank line; a known one is drawn itself.
TEST_F(AppearanceOptionsTest, PreviewShowsTheSignersNameOrItsField)
{
  store("\ntrue\n");
  const auto shownWith = [this](const QString& name, bool seal) {
    open(nullptr, name, seal);
    const QImage shown = preview()->pixmap(Qt::ReturnByValue).toImage();
    delete dialog.data();
    return shown;
  };
  struct Case {
    const char* what;
    bool seal;
    QString placeholder;
  } cases[] = {
      {"signature", false, QStringLiteral("<imię i nazwisko podpisującego>")},
      {"seal", true, QStringLiteral("<nazwa właściciela pieczęci>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QImage unknown = shownWith(QString(), c.seal);
    ASSERT_FALSE(unknown.isNull());
    EXPECT_EQ(shownWith(c.placeholder, c.seal), unknown);
    EXPECT_EQ(unknown, shownWith(QStringLiteral("  "), c.seal));
    const QImage known = shownWith(QStringLiteral("Jan Kowalski"), c.seal);
    EXPECT_NE(unknown, known);
    EXPECT_GT(inkOf(known).black, 30);
  }
}

// ---- Logos chosen by the user ----

TEST_F(AppearanceOptionsTest, ChosenPngThenSvgLogo)
{
  guitest::StepShots shots;
  store("false\ntrue\n");
  open();
  shots.shoot(dialog, "text-only");
  {
    // Logo on: no default logo for the language, so the chooser asks.
    guitest::ModalAnswerer answer(chooser(png));
    logoBox()->click();
    EXPECT_EQ(1, answer.dialogs);
  }
  EXPECT_TRUE(logoBox()->isChecked());
  EXPECT_TRUE(textBox()->isEnabled());
  EXPECT_GT(shownLogo(QString::fromStdString(png)).red, 10);
  EXPECT_GT(previewInk().red, 100);
  shots.shoot(dialog, "png-logo");
  {
    guitest::ModalAnswerer answer(chooser(svg));
    QTest::mouseClick(button("logoSelectButton"), Qt::LeftButton);
    EXPECT_EQ(1, answer.dialogs);
  }
  EXPECT_GT(shownLogo(QString::fromStdString(svg)).blue, 10);
  EXPECT_EQ(0, previewInk().red);
  EXPECT_GT(previewInk().blue, 100);
  shots.shoot(dialog, "svg-logo");
  pressOk();
  EXPECT_EQ(expand("%svg\ntrue\n"), readBytes(file));
}

TEST_F(AppearanceOptionsTest, CancelledChooserEmptiesThePathAndKeepsThePreview)
{
  store("%png\ntrue\n");
  open();
  const QImage before = preview()->pixmap(Qt::ReturnByValue).toImage();
  {
    guitest::ModalAnswerer answer(chooser(""));
    QTest::mouseClick(button("logoSelectButton"), Qt::LeftButton);
    EXPECT_EQ(1, answer.dialogs);
  }
  EXPECT_TRUE(dialog->currentLogoPath().isEmpty());
  EXPECT_TRUE(logoBox()->isChecked());
  EXPECT_EQ(before, preview()->pixmap(Qt::ReturnByValue).toImage());
  // The box is on but the logo cannot be loaded: an empty line 1.
  pressOk();
  EXPECT_EQ(QByteArray("\ntrue\n"), readBytes(file));
}

TEST_F(AppearanceOptionsTest, LogoBackOnWithoutDefaultAndChooserCancelled)
{
  store("%png\nfalse\n");
  open();
  logoBox()->click();
  EXPECT_FALSE(logoBox()->isChecked());
  EXPECT_TRUE(textBox()->isChecked());
  {
    guitest::ModalAnswerer answer(chooser(""));
    logoBox()->click();
    EXPECT_EQ(1, answer.dialogs);
  }
  // Nothing loads: the logo stays off and the text stays on.
  EXPECT_FALSE(logoBox()->isChecked());
  EXPECT_FALSE(pathLabel()->isVisible());
  EXPECT_TRUE(textBox()->isChecked());
  EXPECT_FALSE(textBox()->isEnabled());
  EXPECT_GT(previewInk().black, 30);
  pressOk();
  EXPECT_EQ(QByteArray("false\ntrue\n"), readBytes(file));
}

// ---- Cancel ----

TEST_F(AppearanceOptionsTest, CancelAsksAndNoKeepsTheDialog)
{
  guitest::StepShots shots;
  store("%png\ntrue\n");
  open();
  {
    guitest::ModalAnswerer answer(chooser("", QMessageBox::No));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_EQ(1u, answer.boxes.size());
    EXPECT_EQ(QStringLiteral("Czy chcesz anulować wszystkie podpisy?"), answer.boxes[0].text);
    EXPECT_EQ(QStringLiteral("MORVELAN Signature"), answer.boxes[0].title);
  }
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isVisible());
  shots.shoot(dialog, "kept-after-no");
  {
    guitest::ModalAnswerer answer(chooser("", QMessageBox::Yes));
    dialog->close();
    EXPECT_EQ(1u, answer.boxes.size());
  }
  ASSERT_TRUE(guitest::spinUntil([this] { return gone(); }, 5000));
  EXPECT_EQ(QDialog::Rejected, result);
  EXPECT_EQ(expand("%png\ntrue\n"), readBytes(file));
}

// ---- The private folder ----

enum class Plant { FolderLink, OthersFolder, OpenFolder };
struct PrivateCase {
  const char* name;
  Plant plant;
};

void PrintTo(const PrivateCase& c, std::ostream* os) { *os << c.name; }

class AppearanceOptionsPrivate : public AppearanceOptionsTest, public ::testing::WithParamInterface<PrivateCase> {
protected:
  // Makes the options' folder unusable; the planted choice lies in `elsewhere`.
  void plant()
  {
    elsewhere = scratch.file("elsewhere");
    ASSERT_EQ(0, ::mkdir(elsewhere.c_str(), 0700));
    ASSERT_TRUE(writeBytes(elsewhere + "/Options.txt", expand("%png\ntrue\n")));
    switch (GetParam().plant) {
    case Plant::FolderLink:
      ::rmdir(folder.c_str());
      ASSERT_EQ(0, ::symlink(elsewhere.c_str(), folder.c_str()));
      break;
    case Plant::OthersFolder:
      SUITE_NEED(::geteuid() == 0, "root, to give a folder to another user", "");
      store("%png\ntrue\n");
      ASSERT_EQ(0, ::chown(folder.c_str(), 65534, 65534));
      break;
    case Plant::OpenFolder:
      store("%png\ntrue\n");
      ASSERT_EQ(0, ::chmod(folder.c_str(), 0755));
      break;
    }
  }
  std::string elsewhere;
};

TEST_P(AppearanceOptionsPrivate, RefusedAtTheStart)
{
  plant();
  if (HasFatalFailure() || IsSkipped())
    return;
  guitest::StepShots shots;
  dialog = new GraphicalSignatureOptions(QStringLiteral("Jan Kowalski"), false, nullptr);
  // The planted choice is not taken.
  EXPECT_FALSE(logoBox()->isChecked());
  int code = -1;
  {
    guitest::ModalAnswerer answer([&shots](QWidget* w) {
      shots.shoot(nullptr, "refused");
      qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    code = dialog->exec();
    ASSERT_EQ(1u, answer.boxes.size());
    EXPECT_TRUE(answer.boxes[0].text.contains(QStringLiteral("prywatnego folderu"))) << answer.boxes[0].text.toStdString();
  }
  EXPECT_EQ(QDialog::Rejected, code);
  ASSERT_TRUE(guitest::spinUntil([this] { return gone(); }, 5000));
  // Nothing written through the link or into the foreign folder.
  EXPECT_EQ(expand("%png\ntrue\n"), readBytes(elsewhere + "/Options.txt"));
  if (GetParam().plant != Plant::FolderLink) {
    EXPECT_EQ(expand("%png\ntrue\n"), readBytes(file));
  }
}

TEST_P(AppearanceOptionsPrivate, RefusedAtOk)
{
  store("%svg\nfalse\n");
  open();
  ASSERT_TRUE(logoBox()->isChecked());
  // The folder is replaced while the dialog is open.
  ASSERT_EQ(0, ::unlink(file.c_str()));
  ASSERT_EQ(0, ::rmdir(folder.c_str()));
  plant();
  if (HasFatalFailure() || IsSkipped())
    return;
  {
    guitest::ModalAnswerer answer(chooser("", QMessageBox::Ok));
    pressOk(QDialog::Rejected);
    EXPECT_EQ(1u, answer.boxes.size());
  }
  EXPECT_EQ(expand("%png\ntrue\n"), readBytes(elsewhere + "/Options.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, AppearanceOptionsPrivate,
                         ::testing::Values(PrivateCase{"FolderIsALink", Plant::FolderLink},
                                           PrivateCase{"AnotherUsersFolder", Plant::OthersFolder},
                                           PrivateCase{"FolderOpenToOthers", Plant::OpenFolder}));

// ---- The default logos in the installed data folder ----

// Puts the project's default logos into the installed data folder where they
// are missing, and removes exactly what it put there. These tests run alone
// (they share the system folder with the settings store's tests).
class AppearanceOptionsDefaultLogo : public AppearanceOptionsTest {
protected:
  void SetUp() override
  {
    AppearanceOptionsTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    // The tree's own system folder, when it has one, stays in place.
    if (*suiteSystemRoot())
      ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(suiteSystemRoot())));
    const std::string top = *suiteSystemRoot() ? suiteSystemRoot() : "/opt";
    SUITE_NEED(::access(top.c_str(), W_OK) == 0, "a writable " + top + ", to install the default logos", "");
    for (const QString& d : {systemPath("/opt"), systemPath("/opt/morvelan_signer"),
                             systemPath("/opt/morvelan_signer/data"), kDefaultFolder}) {
      if (!QDir(d).exists()) {
        ASSERT_TRUE(QDir().mkdir(d)) << d.toStdString();
        madeDirs.insert(madeDirs.begin(), d);
      }
    }
    for (const char* lang : {"pl", "en"}) {
      const QString target = kDefaultFolder + QStringLiteral("/dalvon_") + lang + QStringLiteral(".svg");
      if (QFile::exists(target))
        continue;
      ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_SOURCE_DIR "/src/qtgui/actions/logos/dalvon_") + lang +
                                  QStringLiteral(".svg"),
                              target));
      madeFiles.push_back(target);
    }
  }
  void TearDown() override
  {
    for (const QString& f : madeFiles)
      QFile::remove(f);
    for (const QString& d : madeDirs)
      QDir().rmdir(d);
    AppearanceOptionsTest::TearDown();
  }
  static QString logo(const char* lang) { return kDefaultFolder + QStringLiteral("/dalvon_") + lang + ".svg"; }

  std::vector<QString> madeFiles, madeDirs;
};

TEST_F(AppearanceOptionsDefaultLogo, OtherLanguagesLogoBecomesTheCurrentOnes)
{
  guitest::StepShots shots;
  engine.settings->GuiLang = QStringLiteral("en");
  const struct {
    const char* name;
    QByteArray stored;  // empty: no file
    const char* text;
  } cases[] = {
      {"nothing-stored", QByteArray(), "true"},
      {"polish-logo-stored", logo("pl").toUtf8() + "\nfalse\n", "false"},
      {"english-logo-stored", logo("en").toUtf8() + "\ntrue\n", "true"},
      {"missing-logo-stored", QByteArray("/nonexistent/logo.png\ntrue\n"), "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(file.c_str());
    if (!c.stored.isEmpty())
      store(c.stored.constData());
    open();
    shots.shoot(dialog, c.name);
    EXPECT_TRUE(logoBox()->isChecked());
    shownLogo(logo("en"));
    EXPECT_EQ(logo("en"), dialog->currentLogoPath());
    EXPECT_EQ(QString::fromLatin1(c.text) == "true", textBox()->isChecked());
    pressOk();
    EXPECT_EQ(logo("en").toUtf8() + '\n' + c.text + '\n', readBytes(file));
  }
}

TEST_F(AppearanceOptionsDefaultLogo, LogoOffAndOnTakesTheDefault)
{
  engine.settings->GuiLang = QStringLiteral("pl");
  store("%png\ntrue\n");
  open();
  EXPECT_GT(shownLogo(QString::fromStdString(png)).red, 10);
  logoBox()->click();
  EXPECT_FALSE(logoBox()->isChecked());
  {
    // The default loads: no chooser.
    guitest::ModalAnswerer answer(chooser(""));
    logoBox()->click();
    EXPECT_EQ(0, answer.dialogs);
  }
  EXPECT_TRUE(logoBox()->isChecked());
  shownLogo(logo("pl"));
  EXPECT_TRUE(textBox()->isEnabled());
  pressOk();
  EXPECT_EQ(logo("pl").toUtf8() + "\ntrue\n", readBytes(file));
}

}  // namespace
