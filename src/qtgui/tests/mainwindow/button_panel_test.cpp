// The main window's button panel: its views and button fonts, the picture
// buttons, the card check on SoftHSM and OpenSC's module, the card windows
// it opens, the remote-seal refusal, the time-stamp login box and the
// companion programs.
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <set>
#include <QListWidget>
#include <QDialogButtonBox>

#include "cards/CardDiagnosticMainWindow.h"
#include "cards/ChangePinDialog.h"
#include "cards/Pkcs11Utils.h"
#include "libut/SystemRoot.h"
#include "mainwindow/WindowPlacement.h"
#include "mainwindow/button_panel_fixture.h"
#include "mainwindow/GuiConstants.h"
#include "cards/changepin_fixture.h"
#include "cards/idprime_module_fixture.h"
#include "documents/TokenTreeView.h"
#include "documents/SelectTokenDialog.h"
#include "documents/TokenListWidget.h"

namespace {

using paneltest::kNoCardModule;

// Object names of the twelve buttons the view tests look at. Each must match the button's
// objectName, since the tests find buttons by it. A new panel button has to be added here and to
// one of the three sets below, or the view comparisons do not notice it.
const char* const kAllButtons[] = {"SignatureButton",      "SealButton",           "VerifySignatureButton",
                                   "ContrSignatureButton", "TimestampButton",      "ChangePinButton",
                                   "UnlockCardButton",     "TimeStampLoginButton", "XmlSignatureButton",
                                   "CardDiagnosticButton", "RezedeButton",         "TolvoActivationButton"};

// Collects the names of the listed buttons that are not hidden. A name the panel does not know
// fails the test but does not stop the loop, so one renamed button still leaves a useful
// comparison of the others.
std::set<std::string> shownButtons(MorvelanMainGBox& panel)
{
  std::set<std::string> out;
  for (const char* name : kAllButtons) {
    auto* b = panel.findChild<MenuCustomButton*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, b) << name;
    // isHidden() tells whether the button itself was hidden, while isVisible() would also be false
    // for a button whose panel is not on screen. The result therefore depends on the chosen view
    // and not on whether the panel was shown.
    if (b != nullptr && !b->isHidden())
      out.insert(name);
  }
  return out;
}

// The three sets split kAllButtons without overlap: 3 basic, 4 advanced and 5 card buttons make
// the 12 names. A view is compared with its whole set, so a button left over from another view
// fails as surely as a missing one.
const std::set<std::string> kBasic = {"SignatureButton", "SealButton", "VerifySignatureButton"};
const std::set<std::string> kAdvanced = {"ContrSignatureButton", "TimestampButton", "TimeStampLoginButton",
                                         "XmlSignatureButton"};
const std::set<std::string> kCards = {"ChangePinButton", "UnlockCardButton", "CardDiagnosticButton", "RezedeButton",
                                      "TolvoActivationButton"};

}  // namespace

// ---------------------------------------------------------------- views and fonts

class MainWindowE2EPanel : public guitest::GuiTest {};

// Walks one panel through a chain of views and compares the complete set of shown buttons after
// each step, with a picture of each.
TEST_F(MainWindowE2EPanel, EachViewShowsExactlyItsButtons)
{
  guitest::StepShots shots;
  MorvelanMainGBox panel;
  panel.resize(190, 760);
  panel.show();
  EXPECT_EQ(kBasic, shownButtons(panel)) << "a new panel starts in the basic view";
  shots.shoot(&panel, QStringLiteral("start"));

  struct Case {
    int view;
    const char* shot;
    const std::set<std::string>* expected;  // null: the previous view stays
  };
  // The order matters: an unknown number comes straight after a known view, so that "nothing
  // changed" can be checked. 7 follows the advanced view and -1 follows the cards view. The last
  // step returns to view 0 from the basic view, which shows that a view can be entered more than
  // once.
  const Case cases[] = {
      {0, "advanced", &kAdvanced}, {7, "unknown-view-keeps-advanced", nullptr}, {2, "cards", &kCards},
      {-1, "negative-view-keeps-cards", nullptr}, {1, "basic", &kBasic},      {0, "advanced-again", &kAdvanced},
  };
  std::set<std::string> previous = kBasic;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    panel.showView(c.view);
    const std::set<std::string> now = shownButtons(panel);
    // For a null expectation the set read in the step before is the wanted one. After case 0
    // `previous` holds the advanced set, so case 7 passes only if these four buttons are still the
    // ones shown.
    EXPECT_EQ(c.expected != nullptr ? *c.expected : previous, now);
    previous = now;
    shots.shoot(&panel, QString::fromLatin1(c.shot));
  }
}

// Compares pixels, so the panel needs no show(): the pictures are read from the buttons and not
// from the screen.
TEST_F(MainWindowE2EPanel, EveryButtonCarriesItsPicture)
{
  MorvelanMainGBox panel;
  const std::pair<const char*, const char*> pictures[] = {
      {"SignatureButton", "Podpisz.svg"},
      {"SealButton", "Pieczetuj.svg"},
      {"VerifySignatureButton", "Weryfikuj.svg"},
      {"ContrSignatureButton", "Kontrasygnata.svg"},
      {"TimestampButton", "Znakuj czasem.svg"},
      {"ChangePinButton", "Zmien pin.svg"},
      {"UnlockCardButton", "Odblokuj.svg"},
      {"TimeStampLoginButton", "Znacznik Login.svg"},
      {"XmlSignatureButton", "Podpisz z zalacznikiem.svg"},
      {"CardDiagnosticButton", "Diagnostyka.svg"},
      {"RezedeButton", "Odnowienie certyfikatu.svg"},
      {"TolvoActivationButton", "mobile.svg"},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.first);
    const QString path = QStringLiteral(":/images/images/") + QString::fromUtf8(p.second);
    const QPixmap resource(path);
    // The resource is loaded on its own first. A picture missing from the program's resources is
    // then reported as that, and not as a fault of the button.
    ASSERT_FALSE(resource.isNull()) << "the resource " << p.second << " is missing or unreadable";
    auto* b = panel.findChild<MenuCustomButton*>(QString::fromLatin1(p.first));
    ASSERT_NE(nullptr, b);
    EXPECT_TRUE(b->imageSet());
    ASSERT_FALSE(b->image().isNull());
    // The shorter side is 64 pixels whatever the source's proportions. The comparison after it
    // scales the resource to the button's own picture size with the smooth filter; a button that
    // scaled with another filter would differ in its pixels and fail.
    EXPECT_EQ(64, std::min(b->image().width(), b->image().height()));
    // The button's picture is this resource, not another one.
    EXPECT_EQ(resource.scaled(b->image().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage(),
              b->image().toImage());
  }
}

// The limit under test is a size hint of 150 pixels, starting from a 12 point font. The basic view
// ignores the limit, and the other two shrink a button's font until it fits.
TEST_F(MainWindowE2EPanel, FontsShrinkOnlyInTheAdvancedAndCardsViews)
{
  guitest::StepShots shots;
  MorvelanMainGBox panel;
  panel.resize(190, 760);
  panel.show();
  auto* signature = panel.findChild<MenuCustomButton*>(QStringLiteral("SignatureButton"));
  auto* login = panel.findChild<MenuCustomButton*>(QStringLiteral("TimeStampLoginButton"));
  auto* rezede = panel.findChild<MenuCustomButton*>(QStringLiteral("RezedeButton"));
  ASSERT_TRUE(signature && login && rezede);

  // A basic button with a text far wider than 150 pixels keeps its font.
  signature->setText(QStringLiteral("Podpisz bardzo długi dokument z wieloma stronami"));
  // Precondition of the check below: if the text fitted into 150 pixels anyway, an unchanged font
  // would prove nothing.
  ASSERT_GT(signature->sizeHint().width(), 150);
  panel.showView(1);
  EXPECT_EQ(12, signature->font().pointSize());
  EXPECT_GT(signature->sizeHint().width(), 150);

  struct Case {
    int view;
    MenuCustomButton* wide;  // a text that does not fit at 12 points
    const char* shot;
  };
  // One button of each shrinking view is followed closely: the login button in view 0 and the
  // certificate renewal button in view 2. Both must still have 12 points here, so no earlier step
  // may have shown these views on this panel.
  for (const Case& c : {Case{0, login, "advanced"}, Case{2, rezede, "cards"}}) {
    SCOPED_TRACE(c.shot);
    const QFont before = c.wide->font();
    ASSERT_EQ(12, before.pointSize());
    ASSERT_GT(c.wide->sizeHint().width(), 150) << "the case needs a text wider than 150 pixels at 12 points";
    panel.showView(c.view);
    EXPECT_LT(c.wide->font().pointSize(), 12);
    EXPECT_LE(c.wide->sizeHint().width(), 150);
    // One point larger would not fit: the font shrank no further than needed.
    const QFont fitted = c.wide->font();
    // The upper bound of the shrinking is tested by trying it. If the fitted size is 9, for
    // example, the font is set to 10 and the size hint must exceed 150 again. A shrink that went
    // on to 8 would fail, since 9 would still fit.
    QFont larger = fitted;
    larger.setPointSize(fitted.pointSize() + 1);
    c.wide->setFont(larger);
    EXPECT_GT(c.wide->sizeHint().width(), 150);
    // The fitted font goes back before the loop below measures the view's buttons, this one among
    // them, and before the picture is taken.
    c.wide->setFont(fitted);
    // The shrunk font must differ in size only; building a new font from a size alone would lose
    // the bold face.
    EXPECT_TRUE(c.wide->font().bold());
    // Every shown button of the view fits.
    for (const char* name : kAllButtons) {
      auto* b = panel.findChild<MenuCustomButton*>(QString::fromLatin1(name));
      if (!b->isHidden()) {
        EXPECT_LE(b->sizeHint().width(), 150) << name;
      }
    }
    shots.shoot(&panel, QString::fromLatin1(c.shot));
  }
  panel.showView(1);
  // The signature button still carries its overlong text, so this shows that coming back from the
  // shrinking views does not apply their limit to the basic one.
  EXPECT_EQ(12, signature->font().pointSize()) << "back in the basic view nothing shrinks";
}

// A shrinking loop needs a floor as well as the width limit. 400 wide letters are far beyond 150
// pixels, so the loop has to end by its point size, which must stay at 1 or more.
TEST_F(MainWindowE2EPanel, ButtonSizeCheckEndsForATextThatNeverFits)
{
  QPushButton button;
  button.setText(QString(400, QLatin1Char('W')));
  MorvelanMainGBox::checkButtonSize(&button);
  EXPECT_GE(button.font().pointSize(), 1);
  // No expectation follows, because returning at all is the result: a null button must be
  // accepted.
  MorvelanMainGBox::checkButtonSize(nullptr);
}

// ---------------------------------------------------------------- picture button

class MenuCustomButtonTest : public guitest::GuiTest {};

// The factor is 64 divided by the shorter side, and the longer side follows it. 200x100 is scaled
// by 0.64 to 128x64, 50x200 by 1.28 to 64x256, and 32x8 by 8 to 256x64. Small pictures are thus
// enlarged, and the longer side has no limit of its own.
TEST_F(MenuCustomButtonTest, PictureScalesToA64PixelShorterSide)
{
  struct Case {
    const char* what;
    int w, h;
    QSize expected;
  };
  const Case cases[] = {
      {"wide", 200, 100, {128, 64}},
      {"tall", 50, 200, {64, 256}},
      {"square-small", 30, 30, {64, 64}},
      {"wide-small", 32, 8, {256, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pictures go into the test's scratch home, one file for each case, named after it.
    const std::string file = home.file(std::string(c.what) + ".png");
    QImage image(c.w, c.h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
    MenuCustomButton button;
    button.custom_setImage(QString::fromStdString(file));
    EXPECT_TRUE(button.imageSet());
    EXPECT_EQ(c.expected, button.image().size());
  }
}

TEST_F(MenuCustomButtonTest, UnreadablePictureLeavesNoImage)
{
  suitetest::writeFile(home.file("garbage.png"), "this is no picture");
  // Three ways to have no picture: a path without a file, a file whose bytes are no image, and an
  // empty path. Each must leave a null image and a button that can still be painted.
  for (const std::string& path : {home.file("missing.png"), home.file("garbage.png"), std::string()}) {
    SCOPED_TRACE(path);
    MenuCustomButton button;
    button.custom_setImage(QString::fromStdString(path));
    EXPECT_TRUE(button.image().isNull());
    button.resize(160, 120);
    button.show();
    // grab() renders the button at once, so its paint code runs with the null picture here and not
    // at some later event.
    const QImage shot = button.grab().toImage();  // paints without a picture
    EXPECT_FALSE(shot.isNull());
  }
}

// The picture is drawn at (width / 2 - 32, 4), two pixels further right under
// the pointer; the button takes no focus.
TEST_F(MenuCustomButtonTest, PicturePositionFollowsTheHover)
{
  // The picture is pure red because redBox() below searches for exactly that colour to find where
  // the button drew it.
  const std::string file = home.file("red.png");
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(QColor(255, 0, 0));
  ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
  MenuCustomButton button;
  EXPECT_EQ(Qt::NoFocus, button.focusPolicy());
  EXPECT_TRUE(button.testAttribute(Qt::WA_Hover));
  // A white background without a border keeps the style's own frame and shading out of the search,
  // so that the red pixels are the picture's.
  button.setStyleSheet(QStringLiteral("background: white; border: none;"));
  button.custom_setImage(QString::fromStdString(file));
  button.resize(180, 120);
  // Away from the pointer, which the X server keeps at the screen's centre:
  // the test places the window itself.
  button.setProperty(windowplacement::kPlacesItself, true);
  button.move(0, 0);
  button.show();
  // The window has to be up before the hover is measured, so that its first show and paint do not
  // fall between two measurements.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

  // Returns the bounding box of the pure red pixels: each one is united as a 1x1 rectangle,
  // starting from a null one. A picture that is moved, cut off or scaled changes the box; without
  // red pixels it stays null.
  auto redBox = [&] {
    // RGB32 drops the alpha channel's variations, so that pixel() can be compared directly with
    // qRgb(), which is opaque.
    const QImage shot = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, y) == qRgb(255, 0, 0))
          box |= QRect(x, y, 1, 1);
    return box;
  };
  // With a width of 180 the picture starts at 180 / 2 - 32 = 58; under the pointer it starts at
  // 60. The vertical position and the size stay the same in both states.
  EXPECT_EQ(QRect(180 / 2 - 32, 4, 64, 64), redBox());
  // The enter and leave events are sent directly, so the test depends neither on the real pointer
  // nor on the server delivering its movements.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.hovered());
  EXPECT_EQ(QRect(180 / 2 - 30, 4, 64, 64), redBox());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&button, &leave);
  EXPECT_FALSE(button.hovered());
  EXPECT_EQ(QRect(180 / 2 - 32, 4, 64, 64), redBox());
}

// ---------------------------------------------------------------- buttons that open dialogs

TEST_F(MainWindowE2EPanel, ActionButtonsHideTheMainWindowFirst)
{
  MorvelanMainGBox panel;
  panel.setApp(nullptr);  // no application object: only the request goes out
  panel.show();
  // Both views are tried with one list of names, and a button hidden in the current view is
  // skipped. View 1 thus clicks the signature and verification buttons, and view 0 the other
  // three.
  for (int view : {1, 0}) {
    panel.showView(view);
    for (const char* name : {"SignatureButton", "VerifySignatureButton", "ContrSignatureButton", "TimestampButton",
                             "XmlSignatureButton"}) {
      auto* b = panel.findChild<MenuCustomButton*>(QString::fromLatin1(name));
      if (b->isHidden())
        continue;
      SCOPED_TRACE(name);
      // A new spy for each click: a request counted here belongs to this button and not to the one
      // before.
      QSignalSpy visible(&panel, &MorvelanMainGBox::mainWindowVisibleRequest);
      QTest::mouseClick(b, Qt::LeftButton);
      // Must be an ASSERT, because the next line reads the first recorded signal, which does not
      // exist when the count is 0.
      ASSERT_EQ(1, visible.count());
      // The signal's argument is the wanted visibility, so false asks the main window to hide.
      EXPECT_FALSE(visible.at(0).at(0).toBool());
      EXPECT_EQ(Qt::NoFocus, b->focusPolicy());
    }
  }
}

// ---------------------------------------------------------------- companion programs

TEST_F(MainWindowE2EPanel, CompanionProgramsStartDetachedOrShowTheirBox)
{
  guitest::StepShots shots;
  MorvelanMainGBox panel;
  panel.resize(190, 760);
  panel.show();
  panel.showView(2);
  // The programs folder is static and would stay changed for later tests. The destructor resets it
  // on each way out, also when a failed ASSERT returns early.
  struct ProgramsFolderScope {
    ~ProgramsFolderScope() { MorvelanMainGBox::setProgramsFolder(QString()); }
  } restore;
  // Checked before the first setProgramsFolder() call, while the built-in default still applies.
  // The path goes through suiteSystemPath(), so the expectation holds under a relocated system
  // root too.
  EXPECT_EQ(QString::fromStdString(suiteSystemPath("/opt/morvelan_signer/bin")), MorvelanMainGBox::programsFolder());

  struct Case {
    const char* button;
    const char* program;
    const char* failure;
  };
  const Case cases[] = {
      {"RezedeButton", "morvelan_rezede", "Wystąpił błąd podczas uruchamiania MORVELAN Odnowienie Certyfikatu!!!"},
      {"TolvoActivationButton", "morvelan_tolvoconfiguration",
       "Wystąpił błąd podczas uruchamiania MORVELAN Tolvo Konfiguracja!!!"},
  };
  // Two folders stand for the two situations: one never gets a program, and the other receives the
  // script of the case at hand.
  const std::string empty = home.file("no-programs");
  const std::string present = home.file("programs");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(empty)));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(present)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    auto* b = panel.findChild<MenuCustomButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(nullptr, b);

    // Missing: the box, and the main window stays.
    MorvelanMainGBox::setProgramsFolder(QString::fromStdString(empty));
    {
      QSignalSpy visible(&panel, &MorvelanMainGBox::mainWindowVisibleRequest);
      bool shot = false;
      // The answerer records a message box before it calls the handler, so boxes.boxes is filled
      // although the handler does the closing. The handler has to close the box, or the click
      // would not return.
      guitest::ModalAnswerer boxes([&](QWidget* w) {
        if (!shot) {
          shots.shoot(nullptr, QStringLiteral("%1-missing").arg(QString::fromLatin1(c.program)));
          shot = true;
        }
        static_cast<QMessageBox*>(w)->accept();
      });
      // The box is modal and answered by the timer while the click is still being handled, which
      // is why its text can be compared directly afterwards.
      QTest::mouseClick(b, Qt::LeftButton);
      ASSERT_EQ(1u, boxes.boxes.size());
      EXPECT_EQ(QString::fromUtf8(c.failure), boxes.boxes[0].text);
      EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), boxes.boxes[0].title);
      // After a failed start the main window must not be asked to hide: the user would be left
      // with no window at all.
      EXPECT_EQ(0, visible.count());
    }

    // Present: started in the background; the click does not wait for it.
    const std::string marker = home.file(std::string(c.program) + ".ran");
    // The script sleeps 2 seconds before it writes the marker. The marker's absence right after
    // the click and its later appearance together show that the program ran on its own.
    const std::string script = present + "/" + c.program;
    suitetest::writeFile(script, "#!/bin/sh\nsleep 2\necho \"$0\" > '" + marker + "'\n");
    // Without the execute bit the start would fail, and this half of the test would see the error
    // box instead.
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(script),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    MorvelanMainGBox::setProgramsFolder(QString::fromStdString(present));
    {
      QSignalSpy visible(&panel, &MorvelanMainGBox::mainWindowVisibleRequest);
      // No box is expected, but one that came up would block the click. The default answerer
      // accepts and records it, so the failure shows as an expectation and not as a hang.
      guitest::ModalAnswerer boxes;
      QElapsedTimer clock;
      clock.start();
      QTest::mouseClick(b, Qt::LeftButton);
      // The bound lies below the script's 2 second sleep: a click that waited for the program to
      // end would take longer than 1500 ms.
      EXPECT_LT(clock.elapsed(), 1500) << "the click waited for the program";
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(marker)));
      EXPECT_TRUE(guitest::spinUntil([&] { return QFileInfo::exists(QString::fromStdString(marker)); }, 15000));
      EXPECT_TRUE(boxes.boxes.empty());
      EXPECT_EQ(0, visible.count());
    }
  }
}

// ---------------------------------------------------------------- card check

class MainWindowE2ECards : public paneltest::ButtonPanel {};

// Runs the card check over a table of module lists and compares the whole sequence of what the
// user saw. One panel serves all cases, so the test also shows that a finished check leaves
// nothing behind for the next.
TEST_F(MainWindowE2ECards, CheckOpensThePinWindowOnlyWhenAModuleShowsACard)
{
  SUITE_NEED_PATH(kNoCardModule, "opensc-pkcs11");
  const QString download = QString::fromLatin1(DALVON_DOWNLOAD_PAGE);
  ASSERT_TRUE(download.endsWith(QLatin1String("/pobierz/oprogramowanie/")));
  const std::string loadFailure = Pkcs11Utils::getErrorText(P11U_LOAD).toStdString();
  const std::string installTail = " i uruchomić ponownie MORVELAN Signature.<br>Brak instalacji tego oprogramowania "
                                  "może spowodować, że karta nie będzie widoczna.";
  const std::string link = "<a href=\"" + download.toStdString() + "\">Dalvon</a>";
  const std::string noLibrary = "box:Nie znaleziono żadnej biblioteki. Proszę zainstalować oprogramowanie SAC i "
                                "KARVEN ze strony " + download.toStdString();
  const std::string noCard = std::string("box:Nie znaleziono karty. Dla biblioteki ") + kNoCardModule;
  const std::string hsm = authtest::kModule;
  // The PIN window's own refresh tells once of a module of the suite or of
  // IDPrime cards that does not load, naming the entry as the list holds it.
  auto windowWarning = [&](const std::string& path, const std::string& software) {
    return "box:" + loadFailure + " " + path + ". Proszę zainstalować oprogramowanie " + software + " ze strony " +
           download.toStdString();
  };

  // `modules` is the profile's list, separated by semicolons. `seen` is the wanted log in the
  // notation of SeenLog, with the PIN window's own warnings placed among the check's entries for
  // reading only, as they are compared apart.
  struct Case {
    const char* what;
    std::string modules;
    std::vector<std::string> seen;
  };
  // The check goes on after a module that fails: each one that does not load brings its own
  // message, and the next is tried. Empty entries are skipped and blanks around a path ignored, so
  // ";;" counts as an empty list. The file name chooses the advice: KARVEN, SAC for IDPrime, or
  // none for a name such as missing.so. A loaded module without a card gets a box of its own, and
  // a later module can still succeed.
  const std::vector<Case> cases = {
      {"softhsm", hsm, {"wait+", "wait-", "pin-window"}},
      {"missing-then-softhsm",
       "missing.so;" + hsm,
       {"wait+", "morvelan:" + loadFailure + "<br>" + installTail, "wait-", "pin-window"}},
      {"karven-missing-then-softhsm",
       "/nonexistent/libkarvenp11.so;" + hsm,
       {"wait+", "morvelan:" + loadFailure + "<br>Proszę zainstalować oprogramowanie KARVEN ze strony " + link +
                     installTail,
        "wait-", windowWarning("/nonexistent/libkarvenp11.so", "KARVEN"), "pin-window"}},
      {"idprime-missing-then-softhsm",
       " /nonexistent/IDPrimePKCS11.so ;;" + hsm,
       {"wait+", "morvelan:" + loadFailure + "<br>Proszę zainstalować oprogramowanie SAC ze strony Dalvon " + link +
                     installTail,
        "wait-", windowWarning(" /nonexistent/IDPrimePKCS11.so ", "SAC"), "pin-window"}},
      {"only-separators", ";;", {"wait+", noLibrary, "wait-"}},
      {"empty", "", {"wait+", noLibrary, "wait-"}},
      {"no-card", kNoCardModule, {"wait+", noCard, "wait-"}},
      {"no-card-then-softhsm", std::string(kNoCardModule) + ";" + hsm, {"wait+", noCard, "wait-", "pin-window"}},
      {"two-missing", "a.so;b.so",
       {"wait+", "morvelan:" + loadFailure + "<br>" + installTail, "morvelan:" + loadFailure + "<br>" + installTail,
        noLibrary, "wait-"}},
  };
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  makePanel();
  panel->showView(2);
  guitest::StepShots shots;
  shots.shoot(panel.get(), QStringLiteral("cards-view"));
  auto* button = child<MenuCustomButton>("ChangePinButton");
  ASSERT_NE(nullptr, button);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log, the recorded path and the checked module would otherwise carry over from the case
    // before, and a PIN window of that case could pass for one of this.
    log.items.clear();
    pinWindowModule.clear();
    cardwindows::setCheckedModulePath(QString());
    // For the "empty" case this stores an empty list of length 0, which is not the same as leaving
    // the attribute unset; setModules() does the latter for a null pointer.
    setModules(c.modules.c_str());
    guitest::ModalAnswerer answerer(answerAll());
    QSignalSpy visible(panel.get(), &MorvelanMainGBox::mainWindowVisibleRequest);
    clickAndSettle(button);
    // The PIN window's warnings come from its own refresh, at a time of
    // their own: they are compared apart.
    auto fromWindow = [&](const std::string& item) { return item.rfind("box:" + loadFailure, 0) == 0; };
    // Both the log and the expectation are split by the same rule, so the order inside each part
    // is still checked while the order between the two parts is left open.
    std::vector<std::string> checkSeen, windowSeen, checkWanted, windowWanted;
    // The check reports a load failure in the application's own message box, logged as
    // "morvelan:", and the PIN window in a plain one, logged as "box:". The prefix alone tells the
    // two sources of the same text apart.
    for (const std::string& item : log.items)
      (fromWindow(item) ? windowSeen : checkSeen).push_back(item);
    for (const std::string& item : c.seen)
      (fromWindow(item) ? windowWanted : checkWanted).push_back(item);
    EXPECT_EQ(checkWanted, checkSeen) << log.joined();
    EXPECT_EQ(windowWanted, windowSeen) << log.joined();
    EXPECT_EQ(0, visible.count()) << "card buttons leave the main window visible";
    // In each case that opens the window the SoftHSM module is the last entry, after those that
    // failed, so the window must have been given that path and not the list's first.
    if (log.count("pin-window") == 1) {
      EXPECT_EQ(QString::fromStdString(hsm), pinWindowModule);
    }
  }
}

// Two modules that do not load and one that works give two messages and then the window. The test
// checks that these come one after another and do not pile up.
TEST_F(MainWindowE2ECards, MessagesWaitForEachOtherAndForThePinWindow)
{
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  makePanel();
  panel->showView(2);
  setModules(("x.so;y.so;" + std::string(authtest::kModule)).c_str());
  guitest::StepShots shots;
  int shotsTaken = 0;
  auto answer = answerAll();
  // Wraps the usual handler to look at the screen before anything is closed. The wait dialog is no
  // message box, so it does not count towards the limit of one.
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    // Only the newest box is open: the next one waits for it.
    int open = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
      open += qobject_cast<QMessageBox*>(top) != nullptr && top->isVisible() ? 1 : 0;
    EXPECT_LE(open, 1);
    // Three pictures are enough for the two messages and the PIN window. The wait dialog is left
    // out, as it would use up one of them.
    if (qobject_cast<PleaseWaitDialog*>(w) == nullptr && shotsTaken < 3)
      shots.shoot(nullptr, QStringLiteral("step-%1").arg(++shotsTaken));
    answer(w);
  });
  clickAndSettle(child<MenuCustomButton>("ChangePinButton"));
  EXPECT_EQ(2, log.count("morvelan:")) << log.joined();
  ASSERT_FALSE(log.items.empty());
  // The PIN window must be the last entry: had it come up before the messages were answered, one
  // of them would follow it in the log.
  EXPECT_EQ("pin-window", log.items.back()) << log.joined();
}

// Both card buttons run the same check and differ in what happens when it succeeds. A failed PIN
// check must not leave its follow-up connected, or the next successful check, started for the
// diagnostics, would open the PIN window as well.
TEST_F(MainWindowE2ECards, DiagnosticsAfterAFailedPinCheckOpensNoPinWindow)
{
  SUITE_NEED_PATH(kNoCardModule, "opensc-pkcs11");
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  makePanel();
  panel->showView(2);
  guitest::ModalAnswerer answerer(answerAll());
  // Counts successful checks: it stays at 0 after the module without a card and reaches 1 after
  // the SoftHSM one.
  QSignalSpy finished(panel.get(), &MorvelanMainGBox::finishedCheckIfCardIsAvaliable);

  setModules(kNoCardModule);
  clickAndSettle(child<MenuCustomButton>("ChangePinButton"));
  EXPECT_EQ(0, finished.count());
  EXPECT_EQ(0, log.count("pin-window"));
  // A check without success leaves no module path for the card windows to work on.
  EXPECT_TRUE(cardwindows::checkedModulePath().isEmpty());

  log.items.clear();
  setModules(authtest::kModule);
  clickAndSettle(child<MenuCustomButton>("CardDiagnosticButton"));
  EXPECT_EQ(1, finished.count());
  const std::vector<std::string> seen = {"wait+", "wait-"};
  EXPECT_EQ(seen, log.items) << "the PIN window's binding went with its check: " << log.joined();
  EXPECT_EQ(nullptr, paneltest::openPinWindow());
  EXPECT_EQ(QString::fromLatin1(authtest::kModule), cardwindows::checkedModulePath());

  // The diagnostics window, as the application object opens it, lists the
  // tokens pkcs11-tool sees on the profile's module once its first refresh
  // is in (not shown: the answerer closes any other modal window).
  QMutex refresh;
  // The window gets a pointer to the mutex, so the mutex is declared first: locals are destroyed
  // in reverse order, and it outlives the window.
  CardDiagnosticMainWindow window(&refresh);
  QSignalSpy applied(&window, &CardDiagnosticMainWindow::hideWait);
  // The signal marks the end of the first refresh; before it the tree may have no rows to compare.
  ASSERT_TRUE(guitest::spinUntil([&] { return applied.count() > 0; }, 60000));
  auto* tree = window.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_TRUE(tree != nullptr && tree->model() != nullptr);
  std::string listing;
  ASSERT_TRUE(suitetest::run(material_->dir, std::string("pkcs11-tool --module ") + authtest::kModule + " -L",
                             listing))
      << listing;
  std::set<std::string> labels;
  const QAbstractItemModel* model = tree->model();
  // The model has two levels, readers at the top and their tokens below, so tokens are read as
  // children of each reader's row.
  for (int r = 0; r < model->rowCount(); ++r) {
    const QModelIndex reader = model->index(r, 0);
    for (int t = 0; t < model->rowCount(reader); ++t) {
      // The first seven characters of the cell's text stand before the label and are cut off; the
      // rest is what pkcs11-tool prints as the token's label.
      const std::string l = model->index(t, 0, reader).data().toString().mid(7).toStdString();
      labels.insert(l);
      // A free slot's token has no label and is named as not initialised.
      if (l == "niezainicjowany")
        EXPECT_NE(std::string::npos, listing.find("uninitialized")) << listing;
      else
        EXPECT_NE(std::string::npos, listing.find("token label        : " + l)) << listing;
    }
  }
  // The loop above proves that each token shown is a listed one, which an empty tree would pass
  // too. This asks for the fixture's three tokens by name.
  for (const char* l : {"main", "second", "spare"})
    EXPECT_EQ(1u, labels.count(l)) << l;
  guitest::StepShots shots;
  shots.shoot(&window, QStringLiteral("diagnostics"));
}

TEST_F(MainWindowE2ECards, CardButtonsRefuseAProfileWithoutPkcs11)
{
  // The engine is opened on a key file here, so the profile has no PKCS#11 device and a card
  // button has nothing to check.
  openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  makePanel();
  panel->showView(2);
  for (const char* name : {"ChangePinButton", "CardDiagnosticButton", "UnlockCardButton"}) {
    SCOPED_TRACE(name);
    log.items.clear();
    guitest::ModalAnswerer answerer(answerAll());
    QTest::mouseClick(child<MenuCustomButton>(name), Qt::LeftButton);
    // The first wait ends with the first entry, and the second gives a further box 300 ms to
    // appear, since one coming late would otherwise be missed.
    guitest::spinUntil([&] { return !log.items.empty(); }, 5000);
    guitest::spinUntil([] { return false; }, 300);
    const std::vector<std::string> seen = {
        "box:Opcje karty są dostępne tylko dla profilu używającego urządzenia PKCS#11."};
    // The whole log is compared, so a "wait+" would fail as well: the refusal has to come before
    // any card check starts.
    EXPECT_EQ(seen, log.items);
    ASSERT_EQ(1u, answerer.boxes.size());
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
  }
}

// ---------------------------------------------------------------- card windows

// The PIN window changes PINs on the suite's module and on IDPrime cards: the
// profile's SoftHSM tokens are reached through the IDPrime stand-in (a module
// named so, passing the calls to SoftHSM), and pkcs11-tool checks SoftHSM.
TEST_F(MainWindowE2ECards, PinWindowChangesTheTokenPin)
{
  SUITE_NEED_PROGRAM("cc", "gcc");
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  makePanel();
  const std::string standIn = material_->dir.file("libIDPrimePKCS11.so");
  if (!QFileInfo::exists(QString::fromStdString(standIn))) {
    suitetest::writeFile(material_->dir.file("idprime.c"), cardtest::kIdPrimeSource);
    std::string out;
    ASSERT_TRUE(suitetest::run(material_->dir,
                               std::string("cc -shared -fPIC -O1 -w -I/usr/include/p11-kit-1 -o '") + standIn +
                                   "' idprime.c -DSOFTHSM_PATH='\"" + cardtest::kSoftHsm + "\"' -ldl",
                               out))
        << out;
  }
  setModules(standIn.c_str());
  {
    // The block ends this answerer before the steps below create their own. Two of them alive at
    // once would both answer the same dialog.
    guitest::ModalAnswerer answerer(answerAll());
    clickAndSettle(child<MenuCustomButton>("ChangePinButton"));
  }
  ASSERT_EQ(1, log.count("pin-window")) << log.joined();

  const std::string newPin = "246813";
  auto pkcs11Login = [&](const std::string& pin) {
    std::string out;
    return suitetest::run(material_->dir, std::string("pkcs11-tool --module ") + authtest::kModule +
                                              " --token-label spare --login --pin " + pin + " -O",
                          out);
  };
  // The window the check opened, over the module it checked: its first
  // refresh lists the profile's tokens.
  std::unique_ptr<ChangeTokenPinWindow> window(new ChangeTokenPinWindow(nullptr));
  window->show();
  auto* tree = window->findChild<TokenTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(nullptr, tree);
  // Both conditions are needed: the wait dialog may not be up yet at the first look, and rows
  // alone do not tell that the refresh is over.
  ASSERT_TRUE(guitest::spinUntil([&] {
    return !paneltest::waitDialogVisible() && tree->model() != nullptr && tree->model()->rowCount() > 0;
  }, 60000));
  // Finds the token below its reader by the end of its text and makes it the sole selection. The
  // model is asked for anew at each call, because an index from before a refresh may no longer be
  // valid.
  auto selectSpare = [&] {
    QAbstractItemModel* model = tree->model();
    for (int r = 0; r < model->rowCount(); ++r)
      for (int t = 0; t < model->rowCount(model->index(r, 0)); ++t) {
        const QModelIndex token = model->index(t, 0, model->index(r, 0));
        if (token.data().toString().endsWith(QLatin1String("spare"))) {
          tree->selectionModel()->setCurrentIndex(token, QItemSelectionModel::ClearAndSelect);
          return true;
        }
      }
    return false;
  };
  struct Step {
    const char* what;
    std::string oldPin, newPin;
  };
  // The second step starts from the PIN the first one set, so it succeeds only if that change was
  // real. It also leaves the token with its original PIN for whatever uses it next.
  const Step steps[] = {
      {"changed", authtest::kPinSpare, newPin},
      {"changed-back", newPin, authtest::kPinSpare},
  };
  guitest::StepShots shots;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(selectSpare());
    auto* change = window->findChild<QAction*>(QStringLiteral("changePinAction"));
    ASSERT_NE(nullptr, change);
    // The action depends on the selected token, and trigger() on a disabled action does nothing,
    // which would show only as missing dialogs.
    ASSERT_TRUE(change->isEnabled());
    std::vector<std::string> boxes;
    int dialogs = 0;
    {
      guitest::ModalAnswerer answerer([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
          boxes.push_back(box->text().toStdString());
          // A box with a No button is the question about the card's other PIN. Declining it leads
          // to the third text expected below; the remaining boxes are plain messages and are
          // accepted.
          if (box->standardButtons() & QMessageBox::No)
            box->button(QMessageBox::No)->click();
          else
            box->accept();
        } else if (auto* dialog = qobject_cast<ChangePinDialog*>(w)) {
          ++dialogs;
          changepintest::type(dialog, QString::fromStdString(s.oldPin), QString::fromStdString(s.newPin),
                              QString::fromStdString(s.newPin));
          if (dialogs == 1)
            shots.shoot(dialog, QStringLiteral("%1-dialog").arg(QString::fromLatin1(s.what)));
          // The click waits for the next turn of the event loop, so the handler and the answerer's
          // tick return first. The boxes that the PIN change opens are then answered by later
          // ticks.
          QTimer::singleShot(0, changepintest::okButton(dialog), &QPushButton::click);
        }
      });
      change->trigger();
    }
    EXPECT_EQ(1, dialogs);
    // The stand-in shows every token with one serial number: the window
    // offers to change the other PIN of the card alike, and says it was not.
    const std::vector<std::string> told = {
        "PIN zmieniony.",
        "Zmieniłeś PIN do karty. Czy chcesz też zmienić PIN do podpisu?\nJeśli nie użyłeś opcji „zaawansowanych” "
        "przy aktywacji karty, to oba PINy są takie same. Jeśli chcesz, aby tak pozostało kliknij TAK.",
        "Zmieniono PIN do karty. Karta jest zabezpieczona również PINem do podpisu, który nie został zmieniony."};
    EXPECT_EQ(told, boxes);
    // Both directions are checked: the new PIN opens the token and the old one no longer does. A
    // change that was reported but not made fails here.
    EXPECT_TRUE(pkcs11Login(s.newPin));
    EXPECT_FALSE(pkcs11Login(s.oldPin));
    // After a change the window may read its tokens again; the next step selects in the tree and
    // needs that to be over.
    ASSERT_TRUE(guitest::spinUntil([&] { return !paneltest::waitDialogVisible(); }, 60000));
  }
  shots.shoot(window.get(), QStringLiteral("after"));
}

// The unlock button opens the unblock dialog over the profile's tokens: the
// user chooses among the tokens the modules show (as pkcs11-tool lists them).
// The unblock itself serves the suite's module and IDPrime cards (the
// change-PIN dialog's tests run it on both); a token of another module is
// refused and keeps its PIN.
TEST_F(MainWindowE2ECards, UnlockButtonOffersTheProfilesTokens)
{
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  makePanel();
  panel->showView(2);
  // The leading semicolon makes an empty first entry, which the dialog has to skip on its way to
  // the real module.
  setModules((std::string(";") + authtest::kModule).c_str());

  std::string listing;
  ASSERT_TRUE(suitetest::run(material_->dir, std::string("pkcs11-tool --module ") + authtest::kModule + " -T",
                             listing));
  std::set<std::string> listed;
  const std::string key = "token label        : ";
  // Takes the text after each label key up to the end of its line. Token labels are padded with
  // blanks to a fixed length, so the trailing ones are removed before they are compared with the
  // dialog's.
  for (std::size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1)) {
    std::string l = listing.substr(at + key.size(), listing.find('\n', at) - at - key.size());
    while (!l.empty() && l.back() == ' ')
      l.pop_back();
    listed.insert(l);
  }
  // Guards the parsing: if the tool's output had another form, both sets could be empty and the
  // comparison below would pass without meaning.
  ASSERT_EQ(3u, listed.size()) << listing;

  std::set<std::string> offered;
  std::vector<std::string> infos;
  guitest::StepShots shots;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      infos.push_back(box->text().toStdString());
      box->accept();
      return;
    }
    auto* choice = qobject_cast<SelectTokenDialog*>(w);
    if (choice == nullptr) {
      ADD_FAILURE() << "unexpected " << w->metaObject()->className();
      w->close();
      return;
    }
    auto* list = choice->findChild<QListWidget*>();
    ASSERT_NE(nullptr, list);
    // The label is read from the token description stored in the item and not from the text shown,
    // which may hold more than the label.
    for (int i = 0; i < list->count(); ++i)
      offered.insert(list->item(i)
                         ->data(TokenListWidget::kTokenDescriptionRole)
                         .value<TokenDescription>()
                         .label.toStdString());
    shots.shoot(choice, QStringLiteral("unlock-choice"));
    if (list->count() > 0)
      list->item(0)->setSelected(true);
    // The OK click is posted for after the handler, with the dialog as its context, so it is
    // dropped if the dialog is gone by then.
    QTimer::singleShot(0, choice, [choice] {
      choice->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
  });
  QTest::mouseClick(child<MenuCustomButton>("UnlockCardButton"), Qt::LeftButton);
  // The dialog and its message were answered while the click was being handled, so both
  // collections are complete at this point.
  EXPECT_EQ(listed, offered);
  EXPECT_EQ(std::vector<std::string>{"Nie znaleziono tokenu."}, infos);
  std::string out;
  // The refused unblock must not have touched the token: "main" still opens with its original PIN.
  EXPECT_TRUE(suitetest::run(material_->dir, std::string("pkcs11-tool --module ") + authtest::kModule +
                                                 " --token-label main --login --pin " + authtest::kPinMain + " -O",
                             out))
      << out;

  // No module with a token: the dialog says so and is not run.
  setModules(";;");
  // The answerer is still alive and appends to the same vector, so the message of the first part
  // is removed before the second.
  infos.clear();
  ChangePinDialog dialog(nullptr);
  // False means that there is nothing to choose from and the caller must not run the dialog. The
  // message has already been shown inside this call.
  EXPECT_FALSE(dialog.initCustomComponents(ChangePinDialog::UnblockPin, TokenDescription()));
  EXPECT_EQ(std::vector<std::string>{"Nie znaleziono tokenu."}, infos);
}

// ---------------------------------------------------------------- remote seal and login data

TEST_F(MainWindowE2ECards, SealWithoutRemoteSealConfigurationIsRefused)
{
  openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  makePanel();
  QSignalSpy visible(panel.get(), &MorvelanMainGBox::mainWindowVisibleRequest);
  QMessageBox::StandardButtons buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  guitest::StepShots shots;
  // The box's buttons and icon are copied while it is open, because only its title and text are
  // recorded and the box may no longer exist when the expectations run.
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(nullptr, box);
    buttons = box->standardButtons();
    icon = box->icon();
    shots.shoot(nullptr, QStringLiteral("seal-refused"));
    // Rejecting takes the way of the Cancel button, the single button the box is expected to
    // offer.
    box->reject();
  });
  QTest::mouseClick(child<MenuCustomButton>("SealButton"), Qt::LeftButton);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Pieczęć zdalna nie jest skonfigurowana. Jeśli chcesz skonfigurować pieczęć zdalną "
                           "naciśnij przycisk „Anuluj”, a później wejdź do ustawień programu i w zakładce „mrvSeal” "
                           "wprowadź dane konfiguracyjne.\nJeśli masz pieczęć na karcie użyj klawisza Podpisz."),
            answerer.boxes[0].text);
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
  EXPECT_EQ(QMessageBox::StandardButtons(QMessageBox::Cancel), buttons);
  EXPECT_EQ(QMessageBox::Critical, icon);
  EXPECT_EQ(0, visible.count()) << "the main window stays";
}

// Tests of the time-stamp login box. They build their own certificate, because the expected login
// is derived from its serial and end date.
class MainWindowE2ELogin : public paneltest::ButtonPanel {
protected:
  // A key file whose certificate has a serial that starts with known digits.
  void makeKeyFile()
  {
    const std::string pass = authtest::kFilePass;
    // The order is fixed, as each command needs files of the ones before: the issuer, the
    // extension file, the request, the signed certificate and then the PKCS#12 file. The chosen
    // serial starts with four decimal digits, followed by hex letters, so the digits taken for the
    // login are known.
    const std::string failed = suitetest::runAll(
        home, {"openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=tsca -days 30 -out ca.crt",
               "printf 'keyUsage=digitalSignature,nonRepudiation\\nbasicConstraints=CA:FALSE\\n' > ext.cnf",
               "openssl req -new -newkey rsa:2048 -nodes -keyout u.key -subj '/CN=Ewa Lis/GN=Ewa/SN=Lis' -out u.csr",
               "openssl x509 -req -in u.csr -CA ca.crt -CAkey ca.key -set_serial 0x1234ABCDEF01 -days 47 "
               "-extfile ext.cnf -out u.pem",
               "openssl pkcs12 -export -legacy -in u.pem -inkey u.key -certfile ca.crt -passout pass:" + pass +
                   " -out u.p12"});
    ASSERT_TRUE(failed.empty()) << failed;
  }
  // The login and password as the service derives them, from openssl's view
  // of the certificate: the serial's first four digits and the end date, and
  // the first eight hex digits of SHA-256 over the service text and login.
  void expectedLogin(std::string& login, std::string& password)
  {
    std::string serial, end;
    ASSERT_TRUE(suitetest::run(home, "openssl x509 -in u.pem -noout -serial", serial)) << serial;
    ASSERT_TRUE(suitetest::run(home, "openssl x509 -in u.pem -noout -enddate -dateopt iso_8601", end)) << end;
    // These two checks fix the form of openssl's output before the fixed offsets below cut into
    // it.
    ASSERT_EQ(0u, serial.rfind("serial=1234ABCDEF01", 0)) << serial;
    ASSERT_EQ(0u, end.rfind("notAfter=", 0)) << end;
    // "notAfter=" is nine characters long, so the date starts at offset 9. Its parts are joined
    // without the hyphens, and 1234 with yyyy-mm-dd becomes the twelve digits 1234yyyymmdd.
    const std::string date = end.substr(9, 10);  // yyyy-mm-dd
    login = "1234" + date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
    // The hash is turned into hex text before it is cut, so the password is eight characters,
    // which stand for the first four bytes of the hash.
    password = QCryptographicHash::hash(QByteArray("DalvonTimeStampService#01") + QByteArray::fromStdString(login),
                                        QCryptographicHash::Sha256)
                   .toHex()
                   .left(8)
                   .toStdString();
  }
};

TEST_F(MainWindowE2ELogin, LoginBoxShowsTheDerivedLoginPasswordAndAddress)
{
  makeKeyFile();
  ASSERT_FALSE(HasFatalFailure());
  std::string login, password;
  expectedLogin(login, password);
  ASSERT_FALSE(HasFatalFailure());

  struct Case {
    const char* what;
    const char* server;  // a time-stamp server of the profile; null: none
    const char* shownAddress;
  };
  // The address line depends on the profile's server: the first case shows it, while a server
  // elsewhere or none at all leaves only the login and password in the box.
  const Case cases[] = {
      {"with-address", "https://tsa.dalvon.pl/tsp", "https://tsa.dalvon.pl/tsp"},
      {"other-server-only", "https://ts.example.org/tsp", nullptr},
      {"no-server", nullptr, nullptr},
  };
  guitest::StepShots shots;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
    ASSERT_NE(nullptr, p);
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_TS_LOGIN");
    setText(p, MRVPROFILE_ATTR_PKCS12_FILE, home.file("u.p12"));
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    if (c.server != nullptr) {
      ASSERT_EQ(0, mrvAddServer(p, 3, nullptr, "DAT_TEST", c.server, "", ""));
    }
    open(p, MRVPROFILE_TYPE_PKCS12, 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    makePanel();

    std::vector<std::string> shown;
    int pinDialogs = 0;
    bool selectable = false;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        // The prefix records which class of box came up. Without it a plain message box with the
        // same text would pass.
        shown.push_back(std::string(qobject_cast<MorvelanMessageBox*>(w) ? "morvelan:" : "box:") +
                        box->text().toStdString());
        // The user has to copy these values into another program, so the text must be selectable
        // with the mouse.
        selectable = (box->textInteractionFlags() & Qt::TextSelectableByMouse) != 0;
        if (qobject_cast<MorvelanMessageBox*>(w))
          shots.shoot(nullptr, QStringLiteral("login-%1").arg(QString::fromLatin1(c.what)));
        box->accept();
        return;
      }
      // A window that is no message box is recognised as the PIN question by its "pinEdit" line;
      // typing and Return answer it as a user does. Anything else is an unexpected window and
      // fails.
      if (auto* edit = w->findChild<QLineEdit*>(QStringLiteral("pinEdit"))) {
        ++pinDialogs;
        QTest::keyClicks(edit, QString::fromLatin1(authtest::kFilePass));
        QTest::keyClick(edit, Qt::Key_Return);
        return;
      }
      ADD_FAILURE() << "unexpected " << w->metaObject()->className();
      w->close();
    });
    QSignalSpy visible(panel.get(), &MorvelanMainGBox::mainWindowVisibleRequest);
    QTest::mouseClick(child<MenuCustomButton>("TimeStampLoginButton"), Qt::LeftButton);
    std::string expected = "morvelan:Dane do logowania do serwera znakowania czasem: \n";
    if (c.shownAddress != nullptr)
      expected += std::string("Adres: ") + c.shownAddress + "\n";
    expected += "Login: " + login + "\nHasło: " + password;
    // The list must hold exactly one entry, so an extra error box fails the case as well.
    EXPECT_EQ(std::vector<std::string>{expected}, shown);
    EXPECT_TRUE(selectable);
    EXPECT_EQ(0, visible.count());
    // The login needs the certificate only for a moment: neither the core context nor the signing
    // certificate may stay with the engine after the box is closed.
    EXPECT_EQ(nullptr, engine->ctx) << "the core context is closed afterwards";
    EXPECT_EQ(nullptr, engine->userSigCert);
    // The panel works on the engine, so it goes first. The engine is then closed and replaced by a
    // new one, so that each case opens its profile on a fresh context.
    panel.reset();
    closeEngine();
    engine.reset(new MrvGuiCtx);
  }
}

// A cancelled PIN question is no error: no box follows it.
TEST_F(MainWindowE2ELogin, CancelledPinShowsNoBox)
{
  openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  makePanel();
  std::vector<std::string> shown;
  int pinQuestions = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    // A message box is a QDialog too, so it has to be tested for first, or it would be counted and
    // rejected as a possible PIN question.
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      shown.push_back(box->text().toStdString());
      box->accept();
    } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
      // The comparison adds 1 for a dialog with a PIN line and 0 for another, so a second question
      // after the cancelled one raises the count to 2 and fails.
      pinQuestions += dialog->findChild<QLineEdit*>(QStringLiteral("pinEdit")) != nullptr;
      dialog->reject();  // the PIN question cancelled
    } else {
      w->close();
    }
  });
  QTest::mouseClick(child<MenuCustomButton>("TimeStampLoginButton"), Qt::LeftButton);
  EXPECT_EQ(1, pinQuestions) << "the PIN was asked and cancelled";
  // The first text is read only when the expectation fails, and then the list is not empty: gtest
  // evaluates the streamed message on failure alone.
  EXPECT_TRUE(shown.empty()) << shown.front();
  EXPECT_EQ(nullptr, engine->userSigCert);
}
