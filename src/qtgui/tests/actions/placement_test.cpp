// The visible-signature placement dialog on PDFs made by the test, rendered
// by the installed page-render program: a band drawn with the mouse on the
// page view becomes one record per file whose page and fractions match what
// was drawn; paging, zoom (buttons and wheel), panning (right drag and arrow
// keys) keep the selection on the same page area; skip, cancel, a template
// for the remaining files, the image folder (private, only the first five
// pages at zoom 0 and 1 on opening, planted links left alone), a PDF whose
// name starts with "-", a render that hangs (killed at the time limit, or
// cancelled from the wait box while the GUI thread keeps running), a renderer
// that is not there and a page image that never came.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QImageReader>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <cerrno>
#include <cmath>
#include <functional>

#include "cardservice/PleaseWaitDialog.h"
#include "mainwindow/GuiConstants.h"
#include "placement_fixture.h"

namespace {

using placementtest::PlacementFixture;
using placementtest::mouse;
using placementtest::portraitPages;
using placementtest::threePages;
using placementtest::wheel;

const double kTolerance = 0.01;

void expectRecord(const PdfSigAppCtx& r, int page, double x, double y, double w, double h, const char* what)
{
  SCOPED_TRACE(what);
  EXPECT_EQ(page, r.page);
  EXPECT_NEAR(x, r.x, kTolerance);
  EXPECT_NEAR(y, r.y, kTolerance);
  EXPECT_NEAR(w, r.width, kTolerance);
  EXPECT_NEAR(h, r.height, kTolerance);
}

class PlacementE2EDialog : public PlacementFixture {};

TEST_F(PlacementE2EDialog, BandDrawnAndOkGiveOneRecordWithTheDrawnFractions)
{
  guitest::StepShots shots;
  const QString file = pdf(QStringLiteral("three.pdf"), threePages());
  open({file});
  ASSERT_FALSE(HasFatalFailure());
  shots.shoot(dialog, QStringLiteral("opened"));
  EXPECT_EQ(QStringLiteral("1/3"), counter());
  EXPECT_FALSE(button("OkButton")->isEnabled());
  EXPECT_FALSE(button("applyForAllPushButton")->isEnabled());
  EXPECT_FALSE(button("firstPagePushButton")->isEnabled());
  EXPECT_FALSE(button("previousPagePushButton")->isEnabled());
  EXPECT_TRUE(button("nextPagePushButton")->isEnabled());
  EXPECT_TRUE(dialog->windowTitle().endsWith(QStringLiteral("three.pdf"))) << dialog->windowTitle().toStdString();
  EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
  ASSERT_FALSE(shown().isEmpty()) << "no page image shown";

  const QPoint at = shownAt();
  const QRect drawn = QRect(at + QPoint(40, 60), at + QPoint(140, 110)).normalized();
  draw(drawn.topLeft(), drawn.bottomRight());
  shots.shoot(dialog, QStringLiteral("band-drawn"));
  EXPECT_EQ(drawn, band());
  EXPECT_TRUE(button("OkButton")->isEnabled());
  EXPECT_FALSE(button("applyForAllPushButton")->isEnabled()) << "one file: nothing to apply it to";
  const auto f = drawnFractions(band());

  okAndConfirmOptions();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(QDialog::Accepted, result);
  ASSERT_EQ(1, placements.size());
  expectRecord(placements[0], 1, f.x, f.y, f.width, f.height, "the drawn band");
  // The used images are gone, the folder stays.
  EXPECT_TRUE(QFileInfo(imageFolder).isDir());
  EXPECT_EQ(QStringList(), images().filter(QStringLiteral(".png")));
}

// OK is the default button of the placement and of the picture's options,
// and Return presses it also where another button has the keyboard focus
// (a page button just clicked, the logo's chooser): Return takes the drawn
// band, then the options as offered.
TEST_F(PlacementE2EDialog, ReturnIsOkInThePlacementAndInTheOptions)
{
  open({pdf(QStringLiteral("three.pdf"), threePages())});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(shown().isEmpty()) << "no page image shown";
  const QPoint at = shownAt();
  const QRect drawn = QRect(at + QPoint(40, 60), at + QPoint(140, 110)).normalized();
  draw(drawn.topLeft(), drawn.bottomRight());
  const auto f = drawnFractions(band());
  bool optionsSeen = false;
  QStringList others;  // other windows: another button took Return
  {
    guitest::ModalAnswerer answer([&optionsSeen, &others](QWidget* w) {
      if (auto* options = qobject_cast<GraphicalSignatureOptions*>(w)) {
        optionsSeen = true;
        QTimer::singleShot(0, options, [options] {
          QPushButton* logo = options->findChild<QPushButton*>(QStringLiteral("logoSelectButton"));
          QWidget* target = logo != nullptr ? static_cast<QWidget*>(logo) : options;
          target->setFocus();
          QTest::keyClick(target, Qt::Key_Return);
        });
      } else if (auto* other = qobject_cast<QDialog*>(w)) {
        others << QString::fromLatin1(other->metaObject()->className());
        other->reject();
      }
    });
    QPushButton* next = button("nextPagePushButton");
    ASSERT_TRUE(next->isEnabled());
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Return);
    ASSERT_TRUE(guitest::spinUntil([this] { return result >= 0; })) << "Return did not take the band";
  }
  EXPECT_TRUE(optionsSeen);
  EXPECT_EQ(QStringList(), others);
  EXPECT_EQ(QDialog::Accepted, result);
  ASSERT_EQ(1, placements.size());
  expectRecord(placements[0], 1, f.x, f.y, f.width, f.height, "the band taken by Return");
}

TEST_F(PlacementE2EDialog, PageButtonsMoveThroughTheDocumentAndTheRecordNamesThePageOfTheBand)
{
  guitest::StepShots shots;
  open({pdf(QStringLiteral("three.pdf"), threePages())});
  ASSERT_FALSE(HasFatalFailure());
  button("nextPagePushButton")->click();
  EXPECT_EQ(QStringLiteral("2/3"), counter());
  // Page 2 is turned by /Rotate 90: it shows wider than high.
  EXPECT_GT(shown().width(), shown().height());
  shots.shoot(dialog, QStringLiteral("page-2-rotated"));
  const QPoint at = shownAt();
  draw(at + QPoint(30, 20), at + QPoint(150, 90));
  const auto f = drawnFractions(band());
  EXPECT_TRUE(bandVisible());

  button("nextPagePushButton")->click();
  EXPECT_EQ(QStringLiteral("3/3"), counter());
  EXPECT_FALSE(bandVisible()) << "the band stays with page 2";
  EXPECT_FALSE(button("nextPagePushButton")->isEnabled());
  EXPECT_FALSE(button("lastPagePushButton")->isEnabled());
  shots.shoot(dialog, QStringLiteral("page-3-landscape"));
  button("previousPagePushButton")->click();
  EXPECT_EQ(QStringLiteral("2/3"), counter());
  EXPECT_TRUE(bandVisible());
  button("firstPagePushButton")->click();
  EXPECT_EQ(QStringLiteral("1/3"), counter());
  EXPECT_FALSE(bandVisible());
  button("lastPagePushButton")->click();
  EXPECT_EQ(QStringLiteral("3/3"), counter());
  shots.shoot(dialog, QStringLiteral("last-page"));

  okAndConfirmOptions();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(QDialog::Accepted, result);
  ASSERT_EQ(1, placements.size());
  expectRecord(placements[0], 2, f.x, f.y, f.width, f.height, "the band left on page 2");
}

TEST_F(PlacementE2EDialog, ZoomWheelPanAndArrowKeysKeepTheSelectionOnThePage)
{
  guitest::StepShots shots;
  open({pdf(QStringLiteral("three.pdf"), threePages())});
  ASSERT_FALSE(HasFatalFailure());
  const QSize fit = shown();
  const QPoint at = shownAt();
  draw(at + QPoint(50, 80), at + QPoint(130, 120));
  const auto f = drawnFractions(band());
  const QRect atFit = band();

  // Zooming out at the fit level changes nothing.
  dialog->findChild<QToolButton*>(QStringLiteral("zoomOutToolButton"))->click();
  EXPECT_EQ(fit, shown());
  EXPECT_EQ(atFit, band());

  QToolButton* zoomIn = dialog->findChild<QToolButton*>(QStringLiteral("zoomInToolButton"));
  for (int i = 0; i < 5; ++i)
    zoomIn->click();
  shots.shoot(dialog, QStringLiteral("zoomed-in"));
  // The view now shows a part of a larger image, the band grown with it.
  EXPECT_EQ(view()->size(), shown()) << "the image exceeds the view both ways";
  EXPECT_GT(band().width(), atFit.width() * 2);

  // Right drag: the page follows the pointer, the band with it.
  QRect before = band();
  const QPoint grab = view()->rect().center();
  mouse(view(), QEvent::MouseButtonPress, grab, Qt::RightButton, Qt::RightButton);
  mouse(view(), QEvent::MouseMove, grab + QPoint(15, 10), Qt::NoButton, Qt::RightButton);
  mouse(view(), QEvent::MouseMove, grab + QPoint(30, 20), Qt::NoButton, Qt::RightButton);
  mouse(view(), QEvent::MouseButtonRelease, grab + QPoint(30, 20), Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(before.translated(30, 20), band());
  shots.shoot(dialog, QStringLiteral("panned"));

  // Arrow keys move the view by 10 pixels.
  before = band();
  QTest::keyClick(dialog, Qt::Key_Down);
  EXPECT_EQ(before.translated(0, -10), band());
  QTest::keyClick(dialog, Qt::Key_Right);
  EXPECT_EQ(before.translated(-10, -10), band());

  // The wheel over the view zooms in towards the pointer and back out to the
  // whole page, which it shows centred.
  const QSize zoomed = shown();
  wheel(view(), dialog, view()->rect().center(), 120);
  EXPECT_EQ(zoomed, shown());
  for (int i = 0; i < 10; ++i)
    wheel(view(), dialog, view()->rect().center(), -120);
  EXPECT_EQ(fit, shown());
  EXPECT_NEAR(atFit.x(), band().x(), 2);
  EXPECT_NEAR(atFit.y(), band().y(), 2);
  shots.shoot(dialog, QStringLiteral("back-to-fit"));

  // Every zoom level rendered has the resolution 50 x 1.25^k dpi.
  for (const QString& name : images()) {
    const int k = name.section('_', 0, 0).toInt();
    if (!name.endsWith(QStringLiteral("_000001.png")))
      continue;
    const int dpi = static_cast<int>(50 * std::pow(1.25, k));
    const QSize size = QImageReader(imageFolder + '/' + name).size();
    EXPECT_NEAR(300.0 * dpi / 72, size.width(), 1.5) << name.toStdString();
    EXPECT_NEAR(400.0 * dpi / 72, size.height(), 1.5) << name.toStdString();
  }

  okAndConfirmOptions();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(1, placements.size());
  expectRecord(placements[0], 1, f.x, f.y, f.width, f.height, "the band after zoom and pan");
}

// Dragging the band's corner past the view's edge of a zoomed page pans the
// page that way and grows the band by the same amount, its far edge staying
// on the same page point; back at the fit level the band and the record span
// the grown area.
TEST_F(PlacementE2EDialog, CornerDraggedPastTheViewEdgePansAndGrowsTheBand)
{
  guitest::StepShots shots;
  open({pdf(QStringLiteral("three.pdf"), threePages())});
  ASSERT_FALSE(HasFatalFailure());
  // Zoomed in until the image exceeds the view.
  QToolButton* zoomIn = dialog->findChild<QToolButton*>(QStringLiteral("zoomInToolButton"));
  for (int i = 0; i < 4; ++i)
    zoomIn->click();
  ASSERT_EQ(view()->size(), shown()) << "the image exceeds the view both ways";

  // A new band from inside the view, its corner dragged past the right and
  // the bottom edge in steps of 20 pixels.
  QLabelExtended* v = view();
  const QPoint start(v->width() - 220, v->height() - 120);
  const QPoint corner(v->width() - 20, v->height() - 20);
  mouse(v, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  mouse(v, QEvent::MouseMove, corner, Qt::NoButton, Qt::LeftButton);
  const QRect inside = band();
  EXPECT_EQ(QRect(start, corner).normalized(), inside);
  shots.shoot(dialog, QStringLiteral("corner-inside"));
  QPoint pointer = corner;
  for (int i = 0; i < 3; ++i) {
    pointer += QPoint(i == 0 ? 40 : 20, i == 0 ? 40 : 20);
    mouse(v, QEvent::MouseMove, pointer, Qt::NoButton, Qt::LeftButton);
  }
  const QRect grown = band();
  shots.shoot(dialog, QStringLiteral("corner-past-the-edge"));
  // The view panned right and down; the band grew left and up by the same
  // amount, its bottom-right corner staying where it was on the screen.
  EXPECT_EQ(inside.bottomRight(), grown.bottomRight());
  EXPECT_GT(grown.width(), inside.width() + 30);
  EXPECT_GT(grown.height(), inside.height() + 30);
  EXPECT_EQ(grown.width() - inside.width(), inside.x() - grown.x());
  EXPECT_EQ(grown.height() - inside.height(), inside.y() - grown.y());
  // Back inside the view, the band is taken from the grown corners first.
  mouse(v, QEvent::MouseMove, corner, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(grown, band());
  mouse(v, QEvent::MouseButtonRelease, corner, Qt::LeftButton, Qt::NoButton);

  // Back at the fit level the band is placed again over the grown area, and
  // the record spans it.
  for (int i = 0; i < 10; ++i)
    wheel(view(), dialog, view()->rect().center(), -120);
  const auto f = drawnFractions(band());
  shots.shoot(dialog, QStringLiteral("back-to-fit"));
  EXPECT_GT(f.width, 0.0);
  EXPECT_LE(f.x + f.width, 1.0 + kTolerance);
  okAndConfirmOptions();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(1, placements.size());
  expectRecord(placements[0], 1, f.x, f.y, f.width, f.height, "the band grown past the view's edge");
}

// A drag released past the view's edge leaves the label's points in their
// normalised form; the next band starts afresh where the user presses.
TEST_F(PlacementE2EDialog, NewBandAfterAReleasePastTheEdgeStartsAtThePress)
{
  guitest::StepShots shots;
  open({pdf(QStringLiteral("three.pdf"), threePages())});
  ASSERT_FALSE(HasFatalFailure());
  QToolButton* zoomIn = dialog->findChild<QToolButton*>(QStringLiteral("zoomInToolButton"));
  for (int i = 0; i < 4; ++i)
    zoomIn->click();
  ASSERT_EQ(view()->size(), shown()) << "the image exceeds the view both ways";

  QLabelExtended* v = view();
  const QPoint outside(v->width() + 30, v->height() + 30);
  mouse(v, QEvent::MouseButtonPress, QPoint(v->width() - 120, v->height() - 100), Qt::LeftButton, Qt::LeftButton);
  mouse(v, QEvent::MouseMove, QPoint(v->width() - 20, v->height() - 20), Qt::NoButton, Qt::LeftButton);
  mouse(v, QEvent::MouseMove, outside, Qt::NoButton, Qt::LeftButton);
  mouse(v, QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
  shots.shoot(dialog, QStringLiteral("released-past-the-edge"));

  const QPoint from(60, 50);
  const QPoint to(180, 140);
  mouse(v, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  mouse(v, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(QRect(from, to), band());
  mouse(v, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(QRect(from, to), band());
  // The label's points: the same rectangle, y upward from its bottom.
  EXPECT_EQ(QPoint(from.x(), v->height() - to.y()), v->startPoint);
  EXPECT_EQ(QPoint(to.x(), v->height() - from.y()), v->endPoint);
  shots.shoot(dialog, QStringLiteral("new-band"));
}

TEST_F(PlacementE2EDialog, BandPastTheRightEdgeIsCutAtThePageEdge)
{
  open({pdf(QStringLiteral("three.pdf"), threePages())});
  ASSERT_FALSE(HasFatalFailure());
  const QPoint at = shownAt();
  ASSERT_GT(view()->width(), shown().width() + 60) << "the view has room beside the page";
  draw(at + QPoint(shown().width() - 40, 30), at + QPoint(shown().width() + 50, 80));
  const auto f = drawnFractions(band());
  guitest::StepShots shots;
  shots.shoot(dialog, QStringLiteral("band-past-the-edge"));
  ASSERT_GT(f.x + f.width, 1.1) << "band " << band().x() << ',' << band().width() << " image at " << at.x()
                                << " width " << shown().width() << " view " << view()->width();
  okAndConfirmOptions();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(1, placements.size());
  EXPECT_NEAR(f.x, placements[0].x, kTolerance);
  EXPECT_NEAR(1.0, placements[0].x + placements[0].width, 1e-12);
  EXPECT_NEAR(f.height, placements[0].height, kTolerance);
}

TEST_F(PlacementE2EDialog, SkipGivesAZeroSizeRecordPerFile)
{
  guitest::StepShots shots;
  open({pdf(QStringLiteral("a.pdf"), threePages()), pdf(QStringLiteral("b.pdf"), portraitPages(2))});
  ASSERT_FALSE(HasFatalFailure());
  {
    // Answered No: nothing happens.
    guitest::ModalAnswerer no(clickOnBoxes(QMessageBox::No));
    button("skipPushButton")->click();
    ASSERT_EQ(1u, no.boxes.size());
    EXPECT_EQ(QStringLiteral("Czy chcesz pominąć dodawanie efektu graficznego dla bieżącego dokumentu?"),
              no.boxes[0].text);
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), no.boxes[0].title);
  }
  EXPECT_TRUE(placements.isEmpty());
  EXPECT_EQ(QStringLiteral("1/3"), counter());
  {
    guitest::ModalAnswerer yes(clickOnBoxes(QMessageBox::Yes));
    button("skipPushButton")->click();
  }
  ASSERT_EQ(1, placements.size());
  EXPECT_EQ(QStringLiteral("1/2"), counter()) << "the second file is open";
  shots.shoot(dialog, QStringLiteral("second-file"));
  {
    guitest::ModalAnswerer yes([](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w))
        box->button(QMessageBox::Yes)->click();
      else if (auto* options = qobject_cast<GraphicalSignatureOptions*>(w))
        QMetaObject::invokeMethod(options, "ok", Qt::QueuedConnection);
    });
    button("skipPushButton")->click();
    ASSERT_TRUE(guitest::spinUntil([this] { return result >= 0; }));
  }
  EXPECT_EQ(QDialog::Accepted, result);
  ASSERT_EQ(2, placements.size());
  for (const PdfSigAppCtx& r : placements) {
    EXPECT_EQ(0, r.width);
    EXPECT_EQ(0, r.height);
  }
}

TEST_F(PlacementE2EDialog, CancelAnsweredNoChangesNothingAndYesEmptiesTheRecords)
{
  guitest::StepShots shots;
  open({pdf(QStringLiteral("a.pdf"), threePages()), pdf(QStringLiteral("b.pdf"), threePages())});
  ASSERT_FALSE(HasFatalFailure());
  const QPoint at = shownAt();
  draw(at + QPoint(10, 10), at + QPoint(110, 60));
  EXPECT_TRUE(button("applyForAllPushButton")->isEnabled()) << "a second file follows";
  button("OkButton")->click();
  ASSERT_EQ(1, placements.size());
  draw(at + QPoint(20, 20), at + QPoint(120, 70));
  const QRect drawn = band();
  shots.shoot(dialog, QStringLiteral("second-file-band"));

  struct Case {
    const char* what;
    std::function<void()> press;
  };
  const Case cases[] = {
      {"cancel button", [this] { button("cancelPushButton")->click(); }},
      {"Esc", [this] { QTest::keyClick(dialog, Qt::Key_Escape); }},
      {"window closed", [this] { dialog->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guitest::ModalAnswerer no(clickOnBoxes(QMessageBox::No));
    c.press();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(1u, no.boxes.size());
    EXPECT_EQ(QStringLiteral("Czy chcesz anulować wszystkie podpisy?"), no.boxes[0].text);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(1, placements.size());
    EXPECT_EQ(drawn, band());
    EXPECT_EQ(-1, result);
  }
  {
    guitest::ModalAnswerer yes(clickOnBoxes(QMessageBox::Yes));
    button("cancelPushButton")->click();
    ASSERT_TRUE(guitest::spinUntil([this] { return result >= 0; }));
  }
  EXPECT_EQ(QDialog::Rejected, result);
  EXPECT_TRUE(placements.isEmpty());
  EXPECT_EQ(QStringList(), images().filter(QStringLiteral(".png")));
}

TEST_F(PlacementE2EDialog, TemplateOnPage5WarnsOnAThreePageFileThenManualPlacement)
{
  guitest::StepShots shots;
  const QStringList files{pdf(QStringLiteral("six.pdf"), portraitPages(6)),
                          pdf(QStringLiteral("short.pdf"), threePages()),
                          pdf(QStringLiteral("six-again.pdf"), portraitPages(6))};
  open(files);
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 4; ++i)
    button("nextPagePushButton")->click();
  ASSERT_EQ(QStringLiteral("5/6"), counter());
  QPoint at = shownAt();
  draw(at + QPoint(30, 40), at + QPoint(120, 90));
  const auto onFive = drawnFractions(band());
  ASSERT_TRUE(button("applyForAllPushButton")->isEnabled());
  shots.shoot(dialog, QStringLiteral("template-on-page-5"));
  {
    guitest::ModalAnswerer answer;  // accepts the warning
    button("applyForAllPushButton")->click();
    ASSERT_TRUE(guitest::spinUntil([&answer] { return !answer.boxes.empty(); }, 5000));
    EXPECT_EQ(QStringLiteral("Dla pliku: short.pdf nie udało się zastosować domyślnej lokalizacji efektu "
                             "graficznego podpisu. Proszę wskazać odpowiednie miejsce"),
              answer.boxes[0].text);
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answer.boxes[0].title);
  }
  ASSERT_EQ(1, placements.size());
  EXPECT_EQ(QStringLiteral("1/3"), counter()) << "the short file waits for a manual placement";
  EXPECT_FALSE(button("applyForAllPushButton")->isEnabled());
  EXPECT_FALSE(button("OkButton")->isEnabled());
  shots.shoot(dialog, QStringLiteral("manual-placement"));
  at = shownAt();
  draw(at + QPoint(15, 25), at + QPoint(135, 85));
  const auto manual = drawnFractions(band());
  EXPECT_FALSE(button("applyForAllPushButton")->isEnabled());

  okAndConfirmOptions();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(QDialog::Accepted, result);
  ASSERT_EQ(3, placements.size());
  expectRecord(placements[0], 5, onFive.x, onFive.y, onFive.width, onFive.height, "the template");
  expectRecord(placements[1], 1, manual.x, manual.y, manual.width, manual.height, "placed by hand");
  expectRecord(placements[2], 5, onFive.x, onFive.y, onFive.width, onFive.height, "the template again");
}

TEST_F(PlacementE2EDialog, OpeningFortyPagesRendersOnlyPagesOneToFiveAtZoomZeroAndOne)
{
  guitest::StepShots shots;
  // A4 pages: the zoom-0 image fits the view, so showing page 1 renders
  // nothing more.
  open({pdf(QStringLiteral("forty.pdf"), std::vector<placementtest::Page>(40, {595, 842, 0}))});
  ASSERT_FALSE(HasFatalFailure());
  shots.shoot(dialog, QStringLiteral("opened"));
  EXPECT_EQ(QStringLiteral("1/40"), counter());
  QStringList expected;
  for (int k = 0; k <= 1; ++k)
    for (int page = 1; page <= 5; ++page)
      expected << QStringLiteral("%1_%2.png").arg(k).arg(page, 6, 10, QLatin1Char('0'));
  expected.sort();
  EXPECT_EQ(expected, images());
  // A later page is rendered when it is shown.
  button("lastPagePushButton")->click();
  EXPECT_EQ(QStringLiteral("40/40"), counter());
  EXPECT_TRUE(images().contains(QStringLiteral("0_000040.png")));
  EXPECT_FALSE(shown().isEmpty());
}

TEST_F(PlacementE2EDialog, RunByExecItIsAcceptedAndDeletesItself)
{
  const QString file = pdf(QStringLiteral("three.pdf"), threePages());
  QPointer<GraphicalSignature> run =
      new GraphicalSignature({file}, placements, QStringLiteral("Jan Kowalski"), true, &parent);
  bool drawn = false;
  guitest::ModalAnswerer answer([&](QWidget* w) {
    if (w == run.data() && !drawn) {
      drawn = true;
      auto* v = run->findChild<QLabelExtended*>(QStringLiteral("labelImage"));
      const QSize s = v->pixmap(Qt::ReturnByValue).size();
      const QPoint at((v->width() - s.width()) / 2, (v->height() - s.height()) / 2);
      mouse(v, QEvent::MouseButtonPress, at + QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
      mouse(v, QEvent::MouseMove, at + QPoint(125, 75), Qt::NoButton, Qt::LeftButton);
      mouse(v, QEvent::MouseButtonRelease, at + QPoint(125, 75), Qt::LeftButton, Qt::NoButton);
      QMetaObject::invokeMethod(run->findChild<QPushButton*>(QStringLiteral("OkButton")), "click",
                                Qt::QueuedConnection);
    } else if (auto* options = qobject_cast<GraphicalSignatureOptions*>(w)) {
      QMetaObject::invokeMethod(options, "ok", Qt::QueuedConnection);
    }
  });
  EXPECT_EQ(QDialog::Accepted, run->exec());
  EXPECT_TRUE(run.isNull()) << "exec ends with the dialog deleted";
  ASSERT_EQ(1, placements.size());
  EXPECT_GT(placements[0].width, 0);
}

// Where the image folder cannot be private the dialog says so and ends
// Rejected before anything is rendered or removed.
TEST_F(PlacementE2EDialog, ImageFolderThatIsNotPrivateIsRefused)
{
  const QString file = pdf(QStringLiteral("three.pdf"), threePages());
  const QString morvelan = runtime + QStringLiteral("/MORVELAN");
  const QString elsewhere = QString::fromStdString(scratch.file("elsewhere"));
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a link to another folder",
       [&] {
         ASSERT_EQ(0, ::mkdir(QFile::encodeName(elsewhere).constData(), 0700));
         ASSERT_TRUE(placementtest::writeFile(elsewhere + QStringLiteral("/keep.png"), "mine"));
         ASSERT_EQ(0, ::symlink(QFile::encodeName(elsewhere).constData(),
                                QFile::encodeName(imageFolder).constData()));
       }},
      {"open to group and others",
       [&] {
         ASSERT_EQ(0, ::mkdir(QFile::encodeName(imageFolder).constData(), 0700));
         ASSERT_EQ(0, ::chmod(QFile::encodeName(imageFolder).constData(), 0755));
       }},
      {"a file", [&] { ASSERT_TRUE(placementtest::writeFile(imageFolder, "not a folder")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(morvelan).removeRecursively();
    QDir(elsewhere).removeRecursively();
    ASSERT_EQ(0, ::mkdir(QFile::encodeName(morvelan).constData(), 0700));
    c.make();
    ASSERT_FALSE(HasFatalFailure());
    guitest::ModalAnswerer answer;
    QPointer<GraphicalSignature> run =
        new GraphicalSignature({file}, placements, QStringLiteral("Jan Kowalski"), false, &parent);
    EXPECT_EQ(QDialog::Rejected, run->exec());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(run.isNull());
    ASSERT_EQ(1u, answer.boxes.size());
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answer.boxes[0].title);
    EXPECT_EQ(QStringLiteral("Nie można utworzyć prywatnego katalogu na obrazy stron dokumentu."),
              answer.boxes[0].text);
    EXPECT_TRUE(placements.isEmpty());
    EXPECT_EQ(QStringList(), QDir(morvelan).entryList(QStringList{QStringLiteral("*.png")}, QDir::Files));
    if (QFileInfo::exists(elsewhere)) {
      EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/keep.png")));
    }
  }
}

TEST_F(PlacementE2EDialog, EmptyListAndUnreadablePdfAreSaid)
{
  {
    guitest::ModalAnswerer answer;
    QPointer<GraphicalSignature> run =
        new GraphicalSignature({}, placements, QStringLiteral("Jan Kowalski"), false, &parent);
    EXPECT_EQ(QDialog::Rejected, run->exec());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(run.isNull());
    ASSERT_EQ(1u, answer.boxes.size());
    EXPECT_EQ(QStringLiteral("Nie ma plików do podpisania"), answer.boxes[0].text);
    EXPECT_EQ(QString(), answer.boxes[0].title);
  }
  {
    const QString broken = QString::fromStdString(scratch.file("broken.pdf"));
    ASSERT_TRUE(placementtest::writeFile(broken, "%PDF-1.4\n1 0 obj << /Type /Catalog >>\n%%EOF\n"));
    guitest::ModalAnswerer answer;
    open({broken});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(1u, answer.boxes.size());
    EXPECT_EQ(QStringLiteral("Wystąpił błąd podczas czytania pliku PDF. Nie można odczytać liczby stron w pliku.\n") +
                  broken,
              answer.boxes[0].text);
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answer.boxes[0].title);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_FALSE(button("nextPagePushButton")->isEnabled());
    EXPECT_FALSE(button("OkButton")->isEnabled());
    EXPECT_EQ(QStringList(), images());
  }
}

TEST_F(PlacementE2EDialog, UsedImagesAreRemovedButPlantedLinksAndOtherFilesStay)
{
  ASSERT_EQ(0, ::mkdir(QFile::encodeName(runtime + QStringLiteral("/MORVELAN")).constData(), 0700));
  ASSERT_EQ(0, ::mkdir(QFile::encodeName(imageFolder).constData(), 0700));
  const QString victim = QString::fromStdString(scratch.file("victim.png"));
  ASSERT_TRUE(placementtest::writeFile(victim, "the user's own picture"));
  ASSERT_EQ(0, ::symlink(QFile::encodeName(victim).constData(),
                         QFile::encodeName(imageFolder + QStringLiteral("/planted.png")).constData()));
  ASSERT_TRUE(placementtest::writeFile(imageFolder + QStringLiteral("/notes.txt"), "x"));
  ASSERT_TRUE(placementtest::writeFile(imageFolder + QStringLiteral("/0_000009.png"), "stale"));

  open({pdf(QStringLiteral("three.pdf"), threePages())});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(images().contains(QStringLiteral("0_000009.png"))) << "a stale image is removed";
  EXPECT_TRUE(images().contains(QStringLiteral("0_000001.png")));
  {
    guitest::ModalAnswerer yes(clickOnBoxes(QMessageBox::Yes));
    button("cancelPushButton")->click();
    ASSERT_TRUE(guitest::spinUntil([this] { return result >= 0; }));
  }
  QFile kept(victim);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(QByteArray("the user's own picture"), kept.readAll());
  EXPECT_EQ((QStringList{QStringLiteral("notes.txt"), QStringLiteral("planted.png")}), images());
}

TEST_F(PlacementE2EDialog, PdfNamedLikeAnOptionInTheWorkingDirectoryRenders)
{
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(scratch.path())));
  pdf(QStringLiteral("-x.pdf"), threePages());
  open({QStringLiteral("-x.pdf")});
  QDir::setCurrent(before);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(QStringLiteral("1/3"), counter());
  EXPECT_TRUE(images().contains(QStringLiteral("0_000001.png"))) << images().join(' ').toStdString();
  EXPECT_FALSE(shown().isEmpty());
}

TEST_F(PlacementE2EDialog, RenderThatHangsIsKilledAtTheTimeLimit)
{
  const QString script = QString::fromStdString(scratch.file("hang.sh"));
  const QString pidFile = QString::fromStdString(scratch.file("hang.pid"));
  ASSERT_TRUE(placementtest::writeFile(script, "#!/bin/sh\necho $$ >> '" + QFile::encodeName(pidFile) +
                                                   "'\nexec sleep 120\n"));
  ASSERT_EQ(0, ::chmod(QFile::encodeName(script).constData(), 0700));
  GraphicalSignature::setRenderProgram(script);
  GraphicalSignature::setRenderTimeLimit(700);

  QElapsedTimer clock;
  clock.start();
  open({pdf(QStringLiteral("three.pdf"), threePages())});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_LT(clock.elapsed(), 30000);
  EXPECT_EQ(QStringLiteral("1/3"), counter()) << "the page count comes from the reader";
  EXPECT_TRUE(shown().isEmpty()) << "no page image";

  QFile pids(pidFile);
  ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = pids.readAll().trimmed().split('\n');
  EXPECT_GE(lines.size(), 2) << "zoom 0 and 1 were tried";
  for (const QByteArray& line : lines) {
    const pid_t pid = line.toInt();
    ASSERT_GT(pid, 0);
    errno = 0;
    EXPECT_EQ(-1, ::kill(pid, 0)) << "render " << pid << " still runs";
    EXPECT_EQ(ESRCH, errno);
  }
}

// No page renderer where the program looks for it: the placement says so
// (naming the path) and ends before it shows, with no record, so the start
// signs nothing.
TEST_F(PlacementE2EDialog, WithoutTheRendererPlacementSaysSoAndRefuses)
{
  const QString file = pdf(QStringLiteral("three.pdf"), threePages());
  const QString plain = QString::fromStdString(scratch.file("not-a-program"));
  ASSERT_TRUE(placementtest::writeFile(plain, "#!/bin/sh\nexit 0\n"));
  ASSERT_EQ(0, ::chmod(QFile::encodeName(plain).constData(), 0600));
  const QString folder = QString::fromStdString(scratch.file("a-folder"));
  ASSERT_EQ(0, ::mkdir(QFile::encodeName(folder).constData(), 0700));
  struct Case {
    const char* what;
    QString path;
  } cases[] = {
      {"missing", QString::fromStdString(scratch.file("missing/pdftopng"))},
      {"not executable", plain},
      {"a folder", folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphicalSignature::setRenderProgram(c.path);
    guitest::ModalAnswerer answer;
    QPointer<GraphicalSignature> run =
        new GraphicalSignature({file}, placements, QStringLiteral("Jan Kowalski"), false, &parent);
    EXPECT_EQ(QDialog::Rejected, run->exec());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(run.isNull());
    ASSERT_EQ(1u, answer.boxes.size());
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answer.boxes[0].title);
    EXPECT_EQ(QStringLiteral("Nie znaleziono programu wyświetlającego strony dokumentu PDF (%1). Nie można "
                             "wskazać miejsca podpisu graficznego: podpis nie zostanie złożony.")
                  .arg(c.path),
              answer.boxes[0].text);
    EXPECT_TRUE(placements.isEmpty());
    EXPECT_EQ(QStringList(), images().filter(QStringLiteral(".png")));
  }
}

// A renderer that runs but gives no page: whatever the user marks on the
// grey frame, OK gives no record with an empty rectangle; it says what is
// missing and the placement stays open.
TEST_F(PlacementE2EDialog, OkWithoutAPageImageGivesNoEmptyRectangle)
{
  const QString script = QString::fromStdString(scratch.file("nothing.sh"));
  ASSERT_TRUE(placementtest::writeFile(script, "#!/bin/sh\nexit 0\n"));
  ASSERT_EQ(0, ::chmod(QFile::encodeName(script).constData(), 0700));
  GraphicalSignature::setRenderProgram(script);
  open({pdf(QStringLiteral("three.pdf"), threePages())});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(shown().isEmpty()) << "no page image";
  draw(QPoint(40, 60), QPoint(140, 110));
  // The band itself may be drawn; OK then must not take it.
  guitest::ModalAnswerer answer;
  QMetaObject::invokeMethod(dialog.data(), "ok", Qt::DirectConnection);
  QApplication::processEvents();
  ASSERT_EQ(1u, answer.boxes.size());
  EXPECT_EQ(QStringLiteral("Nie wskazano miejsca podpisu graficznego na stronie dokumentu. Zaznacz obszar na "
                           "wyświetlonej stronie albo pomiń dodawanie efektu graficznego."),
            answer.boxes[0].text);
  EXPECT_TRUE(placements.isEmpty());
  EXPECT_TRUE(dialog && dialog->isVisible());
  EXPECT_LT(result, 0) << "the placement did not end";
}

// A visible signature needs an area a reader can see: a click or a band
// below the minimum (the settings', 20 x 10 mm unless set) is no placement,
// OK stays disabled and pressing it anyway takes nothing; a band at least
// the minimum is taken as drawn. Sizes are millimetres of the 300 x 400 pt
// first page.
TEST_F(PlacementE2EDialog, BandBelowTheMinimumSizeIsNoPlacement)
{
  struct Case {
    const char* what;
    double widthMm, heightMm;  // 0 x 0: a click
    long minWidthMm, minHeightMm;
    bool taken;
  };
  const Case cases[] = {
      {"a click", 0, 0, 20, 10, false},
      {"a drag below the minimum", 15, 8, 20, 10, false},
      {"wide enough but too low", 60, 8, 20, 10, false},
      {"high enough but too narrow", 15, 30, 20, 10, false},
      {"a drag above the minimum", 25, 13, 20, 10, true},
      {"the small drag under a smaller minimum", 15, 8, 10, 5, true},
  };
  const QString file = pdf(QStringLiteral("three.pdf"), threePages());
  const double pageWidthMm = 300 * 25.4 / 72;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.settings->GuiGraphSignMinWidthMm = c.minWidthMm;
    engine.settings->GuiGraphSignMinHeightMm = c.minHeightMm;
    placements.clear();
    result = -1;
    open({file});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(shown().isEmpty()) << "no page image shown";
    const double pxPerMm = shown().width() / pageWidthMm;
    const QPoint from = shownAt() + QPoint(30, 40);
    if (c.widthMm == 0) {
      mouse(view(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
      mouse(view(), QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    } else {
      // The band holds both corners' pixels.
      draw(from, from + QPoint(static_cast<int>(std::lround(c.widthMm * pxPerMm)) - 1,
                               static_cast<int>(std::lround(c.heightMm * pxPerMm)) - 1));
    }
    EXPECT_EQ(c.taken, button("OkButton")->isEnabled());
    EXPECT_EQ(c.taken, bandVisible());
    if (c.taken) {
      okAndConfirmOptions();
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_EQ(QDialog::Accepted, result);
      ASSERT_EQ(1, placements.size());
      EXPECT_NEAR(c.widthMm, placements[0].width * pageWidthMm, 1.0);
      EXPECT_NEAR(c.heightMm, placements[0].height * (400 * 25.4 / 72), 1.0);
    } else if (!button("OkButton")->isEnabled()) {
      // OK pressed anyway (Return, a queued click) takes nothing.
      guitest::ModalAnswerer answer;
      QMetaObject::invokeMethod(dialog.data(), "ok", Qt::DirectConnection);
      QApplication::processEvents();
      ASSERT_EQ(1u, answer.boxes.size());
      EXPECT_TRUE(answer.boxes[0].text.startsWith(QStringLiteral("Nie wskazano miejsca podpisu graficznego")))
          << answer.boxes[0].text.toStdString();
      EXPECT_TRUE(placements.isEmpty());
      EXPECT_LT(result, 0) << "the placement did not end";
    }
    delete dialog.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The mouse meant for a hanging render's wait box never marks the page shown
// after it (page 1, where the page change fell back): neither the release of
// the cancel's click handed on to the page once the box has gone (under a
// minimum small enough for the band the release would make of nothing), nor
// a click or a drag that reaches the page while the box is still up.
TEST_F(PlacementE2EDialog, ClickThatCancelsTheWaitBoxLeavesNoMarkOnThePage)
{
  enum class Stray { ReleaseAfterTheBox, ClickUnderTheBox, DragUnderTheBox };
  struct Case {
    const char* what;
    Stray stray;
    long minMm;  // width and height of the minimum
  };
  const Case cases[] = {
      {"the release handed on after the box closed", Stray::ReleaseAfterTheBox, 2},
      {"a click on the page while the box is up", Stray::ClickUnderTheBox, 10},
      {"a drag on the page while the box is up", Stray::DragUnderTheBox, 10},
  };
  const QString script = QString::fromStdString(scratch.file("hang.sh"));
  ASSERT_TRUE(placementtest::writeFile(script, "#!/bin/sh\nexec sleep 120\n"));
  ASSERT_EQ(0, ::chmod(QFile::encodeName(script).constData(), 0700));
  const QString six = pdf(QStringLiteral("six.pdf"), portraitPages(6));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    placements.clear();
    result = -1;
    engine.settings->GuiGraphSignMinWidthMm = c.minMm;
    engine.settings->GuiGraphSignMinHeightMm = c.minMm;
    GraphicalSignature::setRenderProgram(QString::fromLatin1(placementtest::kRenderer));
    open({six});
    ASSERT_FALSE(HasFatalFailure());
    // Pages 1 to 5 were rendered on opening; page 6 is not.
    for (int page = 2; page <= 5; ++page)
      button("nextPagePushButton")->click();
    ASSERT_EQ(QStringLiteral("5/6"), counter());
    ASSERT_FALSE(shown().isEmpty());
    const QPoint onPage = shownAt() + QPoint(60, 80);
    GraphicalSignature::setRenderProgram(script);

    bool cancelled = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (cancelled)
        return;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<PleaseWaitDialog*>(w);
        QPushButton* cancel = box != nullptr ? box->findChild<QPushButton*>(QStringLiteral("cancelButton")) : nullptr;
        if (cancel == nullptr || !box->isVisible() || !cancel->isVisible() || !cancel->isEnabled())
          continue;
        cancelled = true;
        cancel->click();
        if (c.stray != Stray::ReleaseAfterTheBox) {
          const QPoint to = c.stray == Stray::DragUnderTheBox ? onPage + QPoint(150, 80) : onPage;
          mouse(view(), QEvent::MouseButtonPress, onPage, Qt::LeftButton, Qt::LeftButton);
          mouse(view(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
          mouse(view(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        }
        return;
      }
    });
    timer.start();
    button("nextPagePushButton")->click();
    timer.stop();
    ASSERT_TRUE(cancelled) << "no wait box to cancel";
    if (c.stray == Stray::ReleaseAfterTheBox)
      mouse(view(), QEvent::MouseButtonRelease, onPage, Qt::LeftButton, Qt::NoButton);
    settle();
    EXPECT_EQ(QStringLiteral("1/6"), counter()) << "the fallback to the first page";
    EXPECT_FALSE(shown().isEmpty());
    EXPECT_FALSE(button("OkButton")->isEnabled());
    EXPECT_FALSE(button("applyForAllPushButton")->isEnabled());
    EXPECT_FALSE(bandVisible());
    if (!button("OkButton")->isEnabled()) {
      // OK pressed anyway takes nothing (an enabled one would open the
      // options and already failed above).
      guitest::ModalAnswerer answer;
      QMetaObject::invokeMethod(dialog.data(), "ok", Qt::DirectConnection);
      QApplication::processEvents();
      EXPECT_EQ(1u, answer.boxes.size()) << "OK took a placement";
    }
    EXPECT_TRUE(placements.isEmpty());
    delete dialog.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(PlacementE2EDialog, RenderThatHangsIsCancelledFromTheWaitBoxAndTheNextPageRenders)
{
  const QString script = QString::fromStdString(scratch.file("hang.sh"));
  const QString pidFile = QString::fromStdString(scratch.file("hang.pid"));
  ASSERT_TRUE(placementtest::writeFile(script, "#!/bin/sh\necho $$ >> '" + QFile::encodeName(pidFile) +
                                                   "'\nexec sleep 120\n"));
  ASSERT_EQ(0, ::chmod(QFile::encodeName(script).constData(), 0700));
  GraphicalSignature::setRenderProgram(script);
  const QString three = pdf(QStringLiteral("three.pdf"), threePages());

  // The GUI thread's timer ticks while the renderer runs; after some 300 ms
  // it presses the wait box's cancel.
  int ticks = 0;
  int ticksAtCancel = -1;
  QElapsedTimer sinceCancel;
  // Where the box stood while the dialog it waits for was being built.
  QRect boxFrame;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    if (ticksAtCancel >= 0 || ticks < 15)
      return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<PleaseWaitDialog*>(w);
      QPushButton* cancel = box != nullptr ? box->findChild<QPushButton*>(QStringLiteral("cancelButton")) : nullptr;
      if (cancel != nullptr && box->isVisible() && cancel->isVisible() && cancel->isEnabled()) {
        boxFrame = box->frameGeometry();
        ticksAtCancel = ticks;
        sinceCancel.start();
        cancel->click();
        return;
      }
    }
  });
  timer.start();
  dialog = new GraphicalSignature({three}, placements, QStringLiteral("Jan Kowalski"), false, &parent);
  const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
  timer.stop();
  ASSERT_GE(ticksAtCancel, 15) << "the timer fired " << ticks << " times and found no wait box to cancel";
  EXPECT_GE(afterCancel, 0);
  EXPECT_LT(afterCancel, 1000) << "the opening ended " << afterCancel << " ms after the cancel";

  QObject::connect(dialog.data(), &QDialog::finished, [this](int r) { result = r; });
  dialog->open();
  ASSERT_TRUE(guitest::spinUntil([this] { return dialog && dialog->isVisible() && view()->isVisible(); }));
  settle();
  EXPECT_EQ(QStringLiteral("1/3"), counter());
  EXPECT_TRUE(shown().isEmpty()) << "no page image";
  // The box waited over the middle of the dialog as it opened (centred on
  // the window it belongs to), not where the unshown dialog stood.
  const QRect frame = dialog->frameGeometry();
  EXPECT_LE((boxFrame.center() - frame.center()).manhattanLength(), 4)
      << "box " << boxFrame.x() << "," << boxFrame.y() << " " << boxFrame.width() << "x" << boxFrame.height()
      << ", dialog " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  EXPECT_TRUE(frame.contains(boxFrame));
  // The page says why it is empty, in each language.
  const char* cancelledText = "Strona nie została wygenerowana: anulowano generowanie obrazu strony.";
  EXPECT_EQ(QString::fromUtf8(cancelledText), view()->text());
  QTranslator english;
  ASSERT_TRUE(english.load(QStringLiteral(":/trans/morvelan_en.qm")));
  EXPECT_EQ(QStringLiteral("The page was not rendered: its rendering was cancelled."),
            english.translate("GraphicalSignature", cancelledText));

  // One render was started and is gone: the cancel also dropped the
  // opening's second run, and showing the dialog started none.
  QFile pids(pidFile);
  ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = pids.readAll().trimmed().split('\n');
  ASSERT_EQ(1, lines.size()) << "renders started: " << lines.size();
  const pid_t pid = lines.first().toInt();
  ASSERT_GT(pid, 0);
  errno = 0;
  EXPECT_EQ(-1, ::kill(pid, 0)) << "render " << pid << " still runs";
  EXPECT_EQ(ESRCH, errno);

  // The dialog still works: the next page renders with the real renderer.
  GraphicalSignature::setRenderProgram(QString::fromLatin1(placementtest::kRenderer));
  button("nextPagePushButton")->click();
  ASSERT_TRUE(guitest::spinUntil([this] { return !shown().isEmpty(); }, 30000));
  EXPECT_EQ(QStringLiteral("2/3"), counter());
}

}  // namespace
