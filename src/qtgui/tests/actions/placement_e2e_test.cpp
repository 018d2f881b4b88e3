// The visible signature from the user's hands to the signed file: the signing
// dialog over the key-file profile gets a test-made PDF (three pages: A4
// portrait, A4 turned by /Rotate 90, A4 landscape), "Dalej" opens the
// placement dialog, the test pages and zooms with its buttons and draws the
// band with mouse press, moves and release on the page view (through the
// window, as the pointer does), OK, the appearance options (OK), the
// password, the signing. The peers judge the result: pdfsig (the test CA
// trusted in an NSS database) finds one valid signature over the whole
// file, qpdf checks the file, the signature widget's /Rect (qpdf --json) is
// the drawn part of the chosen page within 1 pt, and pdftoppm's picture of
// that page has ink inside it where the unsigned page has none. Skipping
// signs without a visible widget; a confirmed cancel signs nothing.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QXmlStreamReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "actions/GraphicalSignature.h"
#include "actions/GraphicalSignatureOptionsFile.h"
#include "actions/GraphicalSignatureOptions.h"
#include "actions/QLabelExtended.h"
#include "cardservice/PleaseWaitDialog.h"
#include "mainwindow/GuiConstants.h"
#include "placement_e2e_fixture.h"
#include "suite_env.h"

namespace {

using namespace placemente2e;
using authtest::kFilePass;

const char kSavedPrefix[] = "Podpis został zapisany w pliku: \n";
const char kCancelQuestion[] = "Czy chcesz anulować wszystkie podpisy?";
const char kSkipQuestion[] = "Czy chcesz pominąć dodawanie efektu graficznego dla bieżącego dokumentu?";

// What the test does in the placement dialog.
struct VisibleCase {
  int page;     // 1-based, reached with the next-page button
  int zoomIns;  // presses of the zoom-in button before drawing
  // Opposite corners of the band as fractions of the displayed page, from
  // the page's left and top edges (the band is drawn from `from` to `to`).
  QPointF from, to;
  // Then, before drawing: arrow keys pressed on the dialog, and a drag with
  // the right button by this vector (none when null); both move a page
  // larger than the view.
  std::vector<Qt::Key> keys = {};
  QPoint pan = {};
};

class PlacementE2E : public PlacementE2EFixture {
protected:
  template <class T>
  static T* child(QWidget* w, const char* name)
  {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, c) << "no " << name;
    return c;
  }

  // Clicks `button` once the current handler has returned, so that a modal
  // window it opens is answered by the answerer's next tick.
  static void clickLater(QAbstractButton* button)
  {
    QTimer::singleShot(0, button, [button] { button->click(); });
  }

  // Answers the modal windows of a run: the placement dialog through
  // `place`, the appearance options with OK, message boxes with the queued
  // answers (a failure when none is left), PIN dialogs with the password; the
  // wait box is left to close itself.
  struct Script {
    std::function<void(GraphicalSignature*)> place;
    std::deque<QMessageBox::StandardButton> answers;
    int placements = 0;
    int options = 0;
    // Set when a failed step made the test cancel the placement.
    bool abandoned = false;
    QPointer<GraphicalSignature> lastPlacement;
    authtest::PinTyper typer{{kFilePass, kFilePass, kFilePass}};
  };
  void answer(QWidget* w, Script& s, guitest::StepShots& shots)
  {
    // The wait box of the page rendering closes itself.
    if (qobject_cast<PleaseWaitDialog*>(w) != nullptr)
      return;
    if (auto* gs = qobject_cast<GraphicalSignature*>(w)) {
      // The placement is active again after each of its own questions: it
      // is handled once.
      if (s.lastPlacement == gs)
        return;
      s.lastPlacement = gs;
      ++s.placements;
      s.place(gs);
      return;
    }
    if (auto* options = qobject_cast<GraphicalSignatureOptions*>(w)) {
      ++s.options;
      shots.shoot(options, QStringLiteral("options"));
      if (QPushButton* ok = child<QPushButton>(options, "OkButton"))
        ok->click();
      else
        options->reject();
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      shots.shoot(box, QStringLiteral("question"));
      if (s.answers.empty()) {
        ADD_FAILURE() << "unexpected message: " << box->text().toStdString();
        box->reject();
        return;
      }
      QAbstractButton* b = box->button(s.answers.front());
      s.answers.pop_front();
      EXPECT_NE(nullptr, b) << "no such button in: " << box->text().toStdString();
      if (b != nullptr)
        b->click();
      else
        box->reject();
      return;
    }
    if (qobject_cast<QDialog*>(w) != nullptr && w->findChild<QLineEdit*>("pinEdit") != nullptr)
      shots.shoot(w, QStringLiteral("pin"));
    s.typer(w);
  }

  // Ends a placement whose steps failed, through its cancel question, so
  // that the start ends instead of waiting for a person.
  static void abandon(GraphicalSignature* gs, Script& s)
  {
    s.abandoned = true;
    s.answers.push_back(QMessageBox::Yes);
    if (auto* cancel = gs->findChild<QPushButton*>(QStringLiteral("cancelPushButton")))
      clickLater(cancel);
    else
      QTimer::singleShot(0, gs, [gs] { gs->done(QDialog::Rejected); });
  }

  // Presses "Dalej": the start runs the placement dialog (answered by the
  // script) before it returns; then the run is awaited until the results
  // are shown and the pool is idle. A start that never opened the placement
  // fails at once.
  void pressNextThroughPlacement(const Script& s)
  {
    QTest::mouseClick(buttons()->nextButton, Qt::LeftButton);
    ASSERT_EQ(1, s.placements) << "the placement dialog did not open";
    ASSERT_FALSE(s.abandoned) << "the placement was cancelled after a failed step";
    ASSERT_TRUE(guitest::spinUntil([&] { return dialog->displayed > 0; }, 120000)) << "the run did not end";
    QThreadPool::globalInstance()->waitForDone(20000);
    for (int i = 0; i < 5; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // The placement dialog shown: its view holds a page picture.
  static QLabelExtended* readyView(GraphicalSignature* gs)
  {
    QLabelExtended* view = child<QLabelExtended>(gs, "labelImage");
    if (view == nullptr)
      return nullptr;
    const bool shown = guitest::spinUntil(
        [&] { return !view->pixmap(Qt::ReturnByValue).isNull() && view->isVisible(); }, 20000);
    EXPECT_TRUE(shown) << "the placement dialog shows no page";
    // Let a resize after showing settle the picture.
    for (int i = 0; i < 10; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return shown ? view : nullptr;
  }

  // The next-page button pressed until `page` is current; the counter says so.
  static void goToPage(GraphicalSignature* gs, int page, int pages)
  {
    QPushButton* next = child<QPushButton>(gs, "nextPagePushButton");
    QLabel* counter = child<QLabel>(gs, "pageLabel");
    ASSERT_TRUE(next != nullptr && counter != nullptr);
    EXPECT_EQ(QStringLiteral("1/%1").arg(pages), counter->text());
    for (int p = 2; p <= page; ++p) {
      ASSERT_TRUE(next->isEnabled()) << "next page disabled on page " << p - 1;
      QTest::mouseClick(next, Qt::LeftButton);
      QApplication::processEvents();
    }
    EXPECT_EQ(QStringLiteral("%1/%2").arg(page).arg(pages), counter->text());
  }

  // A drag with `button` from `a` to `b` (view coordinates) through the
  // window of the dialog `gs`: press, moves in steps, release.
  static void drag(QWidget* gs, QWidget* view, QPoint a, QPoint b, Qt::MouseButton button = Qt::LeftButton)
  {
    QWindow* window = gs->windowHandle();
    ASSERT_NE(nullptr, window);
    const auto at = [&](QPoint p) { return view->mapTo(gs, p); };
    QTest::mouseMove(window, at(a));
    QTest::mousePress(window, button, Qt::NoModifier, at(a));
    const int steps = 6;
    for (int i = 1; i <= steps; ++i)
      QTest::mouseMove(window, at(a + (b - a) * i / steps));
    QTest::mouseRelease(window, button, Qt::NoModifier, at(b));
    QApplication::processEvents();
  }

  // The band drawn as `c` says on the page shown; returns the user-space
  // rectangle the drawn pixels cover (empty when the view could not be
  // measured).
  QRectF drawBand(GraphicalSignature* gs, const VisibleCase& c, guitest::StepShots& shots)
  {
    QLabelExtended* view = readyView(gs);
    if (view == nullptr)
      return QRectF();
    goToPage(gs, c.page, static_cast<int>(threePages().size()));
    if (HasFatalFailure())
      return QRectF();
    QToolButton* zoomIn = child<QToolButton>(gs, "zoomInToolButton");
    for (int i = 0; i < c.zoomIns && zoomIn != nullptr; ++i) {
      QTest::mouseClick(zoomIn, Qt::LeftButton);
      QApplication::processEvents();
    }
    for (Qt::Key key : c.keys)
      QTest::keyClick(gs, key);
    if (!c.pan.isNull()) {
      const QPoint centre = view->rect().center();
      drag(gs, view, centre, centre + c.pan, Qt::RightButton);
    }
    shots.shoot(gs, QStringLiteral("page-shown"));
    const ViewMeasure m = measureView(view->grab().toImage());
    EXPECT_TRUE(m.ok) << m.why;
    if (!m.ok)
      return QRectF();
    const QPointF fa = m.viewPoint(c.from), fb = m.viewPoint(c.to);
    const QPoint a(static_cast<int>(std::lround(fa.x())), static_cast<int>(std::lround(fa.y())));
    const QPoint b(static_cast<int>(std::lround(fb.x())), static_cast<int>(std::lround(fb.y())));
    EXPECT_TRUE(view->rect().contains(a) && view->rect().contains(b))
        << "the band's corners lie outside the view: " << a.x() << "," << a.y() << " " << b.x() << "," << b.y();
    QPushButton* ok = child<QPushButton>(gs, "OkButton");
    if (ok != nullptr) {
      EXPECT_FALSE(ok->isEnabled()) << "OK before any band";
    }
    drag(gs, view, a, b);
    if (ok != nullptr) {
      EXPECT_TRUE(ok->isEnabled()) << "OK stays disabled after the band";
    }
    shots.shoot(gs, QStringLiteral("band-drawn"));
    // The pixels from the press to the release, both included.
    const QPointF topLeft = m.fraction(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())));
    const QPointF bottomRight = m.fraction(QPointF(std::max(a.x(), b.x()) + 1, std::max(a.y(), b.y()) + 1));
    return displayRectToUser(threePages()[static_cast<std::size_t>(c.page - 1)], topLeft, bottomRight);
  }

  // One visible signing of the three-page document on the case's page.
  void signVisible(const VisibleCase& c)
  {
    guitest::StepShots shots;
    const QString pdf = makePdfFile("visible/doc.pdf");
    ASSERT_FALSE(HasFailure());
    suitetest::writeFile(file("unsigned.pdf"), suitetest::readFile<std::string>(pdf.toStdString()));
    QRectF drawn;
    Script s;
    s.place = [&](GraphicalSignature* gs) {
      if (s.placements > 1) {
        ADD_FAILURE() << "the placement dialog came up again";
        abandon(gs, s);
        return;
      }
      drawn = drawBand(gs, c, shots);
      QPushButton* ok = child<QPushButton>(gs, "OkButton");
      if (drawn.isEmpty() || ok == nullptr || !ok->isEnabled())
        abandon(gs, s);
      else
        clickLater(ok);
    };
    guitest::ModalAnswerer answerer([&](QWidget* w) { answer(w, s, shots); });
    makeDialog();
    dialog->addFileList({pdf});
    shots.shoot(dialog.get(), QStringLiteral("files"));
    ASSERT_NO_FATAL_FAILURE(pressNextThroughPlacement(s));
    EXPECT_EQ(1, s.options);
    EXPECT_GE(s.typer.pinDialogs, 1);
    EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();
    shots.shoot(dialog.get(), QStringLiteral("results"));
    ASSERT_FALSE(drawn.isEmpty()) << "no band was drawn";
    // The signed document replaces the input.
    ASSERT_EQ(QString::fromUtf8(kSavedPrefix) + pdf, resultLine(pdf));

    expectVisible(pdf, QString::fromStdString(file("unsigned.pdf")), c.page, drawn,
                  shots.dir() + QStringLiteral("/signed-page.png"));
  }
};

// The test pages as poppler shows them: the marks lie where the page puts
// them on the displayed (turned) page, and measured through the marks the
// picture's corners are the page's corners. This holds the tests' own
// geometry (the writer, the /Rotate mapping, the mark finder) to a peer.
TEST(PlacementE2EPages, MarksMeasureThePagesAsPopplerShowsThem)
{
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  SUITE_NEED_PROGRAM("pdftoppm", "poppler-utils");
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("pages.pdf"), makePdf(threePages()));
  std::string log;
  ASSERT_TRUE(suitetest::run(dir, "qpdf --check pages.pdf", log)) << log;
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const TestPage& p = threePages()[static_cast<std::size_t>(page - 1)];
    // The first zoom levels' resolutions.
    for (int dpi : {50, 62, 78}) {
      SCOPED_TRACE(dpi);
      const std::string n = std::to_string(page), stem = "p" + n + "-" + std::to_string(dpi);
      ASSERT_TRUE(suitetest::run(
          dir, "pdftoppm -png -singlefile -r " + std::to_string(dpi) + " -f " + n + " -l " + n + " pages.pdf " + stem,
          log))
          << log;
      const QImage picture(QString::fromStdString(dir.file(stem + ".png")));
      ASSERT_FALSE(picture.isNull());
      // Turned pages are shown with their sides swapped.
      const bool turned = p.rotate % 180 != 0;
      EXPECT_NEAR((turned ? p.height : p.width) * dpi / 72, picture.width(), 1);
      EXPECT_NEAR((turned ? p.width : p.height) * dpi / 72, picture.height(), 1);
      const ViewMeasure m = measureView(picture);
      ASSERT_TRUE(m.ok) << m.why;
      // The page's own scale: the picture's size is rounded up to whole pixels.
      const QSizeF shown((turned ? p.height : p.width) * dpi / 72, (turned ? p.width : p.height) * dpi / 72);
      EXPECT_NEAR(kMarkA.x() * shown.width(), m.a.x(), 0.2);
      EXPECT_NEAR(kMarkA.y() * shown.height(), m.a.y(), 0.2);
      EXPECT_NEAR(kMarkB.x() * shown.width(), m.b.x(), 0.2);
      EXPECT_NEAR(kMarkB.y() * shown.height(), m.b.y(), 0.2);
      const QPointF origin = m.fraction(QPointF(0, 0));
      const QPointF end = m.fraction(QPointF(shown.width(), shown.height()));
      EXPECT_NEAR(0, origin.x(), 0.001);
      EXPECT_NEAR(0, origin.y(), 0.001);
      EXPECT_NEAR(1, end.x(), 0.001);
      EXPECT_NEAR(1, end.y(), 0.001);
    }
    // A display rectangle goes to user space and back.
    const QRectF u = displayRectToUser(p, QPointF(0.2, 0.3), QPointF(0.5, 0.4));
    const QRect back = pictureRect(p, u, QSize(1000, 1000), 0);
    EXPECT_NEAR(200, back.left(), 1);
    EXPECT_NEAR(300, back.top(), 1);
    EXPECT_NEAR(500, back.right() + 1, 1);
    EXPECT_NEAR(400, back.bottom() + 1, 1);
  }
}

// The second half of the road without the dialog: a placement record as the
// placement dialog writes it (page, and the rectangle in fractions of the
// displayed page measured from its lower-left corner), signed by the engine
// on each of the three pages. The widget lands where a viewer shows that part
// of the page, also on the page turned by /Rotate 90.
class PlacementE2ESigner : public PeerViews<signtest::EngineSign> {
protected:
  void SetUp() override
  {
    signtest::EngineSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    needPeers();
  }
};

TEST_F(PlacementE2ESigner, FractionsLandOnTheDisplayedPage)
{
  const struct {
    int page;
    QPointF from, to;  // upper-left and lower-right corners, from the left and top edges
  } cases[] = {{1, QPointF(0.38, 0.45), QPointF(0.62, 0.53)},
               {2, QPointF(0.40, 0.42), QPointF(0.60, 0.56)},
               {3, QPointF(0.40, 0.44), QPointF(0.58, 0.56)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string name = "signer-" + std::to_string(c.page) + ".pdf";
    const QString pdf = makePdfFile(name);
    auto in = dialogTask(name, SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, 4);
    in->appearance.page = c.page;
    in->appearance.x = c.from.x();
    in->appearance.width = c.to.x() - c.from.x();
    in->appearance.y = 1 - c.to.y();
    in->appearance.height = c.to.y() - c.from.y();
    in->appearanceSet = true;
    auto tasks = build({in});
    ASSERT_EQ(1u, tasks.size());
    MVResultEvent event;
    ASSERT_LE(engine->sign(tasks.front(), &event), 10) << report();
    const QRectF expected = displayRectToUser(threePages()[static_cast<std::size_t>(c.page - 1)], c.from, c.to);
    expectVisible(tasks.front()->temporary, pdf, c.page, expected);
  }
}

// The default stamp (the default logo beside the text) on a one-page
// document: the picture in the signed file is stored at no more than 200 dpi
// of the rectangle it prints in, not many times larger, so the signed
// document stays below 50 KB and within twice the size of that picture; the
// signature is valid, qpdf finds no fault, and the page's text names no
// language.
TEST_F(PlacementE2ESigner, DefaultStampIsStoredAtItsPrintedResolution)
{
  SUITE_NEED_PROGRAM("pdfimages", "poppler-utils");
  suitetest::ScratchDir runtime;
  ASSERT_EQ(0, ::chmod(runtime.path().c_str(), 0700));
  suitetest::EnvScope runtimeEnv("XDG_RUNTIME_DIR", runtime.path().c_str());
  ASSERT_TRUE(graphicalsignature::writeOptions(
      QStringLiteral(SUITE_SOURCE_DIR "/src/qtgui/actions/logos/dalvon_pl.svg"), true));

  const QString pdf = makePdfFile("one-page.pdf", {{595, 842, 0}});
  auto in = dialogTask("one-page.pdf", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, 4);
  // A wide stamp in the lower half: 0.45 x 0.14 of the page.
  in->appearance.page = 1;
  in->appearance.x = 0.45;
  in->appearance.width = 0.45;
  in->appearance.y = 0.10;
  in->appearance.height = 0.14;
  in->appearanceSet = true;
  auto tasks = build({in});
  ASSERT_EQ(1u, tasks.size());
  MVResultEvent event;
  ASSERT_LE(engine->sign(tasks.front(), &event), 10) << report();
  const QString signedPdf = tasks.front()->temporary;
  EXPECT_EQ("", pdfsigVerdict(signedPdf));
  EXPECT_EQ("", qpdfCheck(signedPdf));
  const qint64 signedSize = QFileInfo(signedPdf).size();
  EXPECT_LT(signedSize, 50000) << "the unsigned document has " << QFileInfo(pdf).size() << " bytes";
  const std::vector<SigWidget> widgets = sigWidgets(signedPdf);
  ASSERT_EQ(1u, widgets.size());
  const double widthPt = widgets[0].x2 - widgets[0].x1, heightPt = widgets[0].y2 - widgets[0].y1;
  ASSERT_GT(widthPt, 100);
  ASSERT_GT(heightPt, 50);

  // pdfimages: "page num type width height color comp bpc enc interp object
  // ID x-ppi y-ppi size ratio", two header lines.
  std::string listing;
  ASSERT_TRUE(sh("pdfimages -list '" + signedPdf.toStdString() + "' | tail -n +3", &listing)) << listing;
  std::istringstream rows(listing);
  std::string page, num, type, color, comp, bpc, enc, interp, object, id;
  int width = 0, height = 0;
  double xppi = 0, yppi = 0;
  ASSERT_TRUE(rows >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >> id >>
              xppi >> yppi)
      << listing;
  const int printedWidth = static_cast<int>(std::ceil(widthPt * 200 / 72));
  const int printedHeight = static_cast<int>(std::ceil(heightPt * 200 / 72));
  EXPECT_LE(width, printedWidth + 1) << listing;
  EXPECT_LE(height, printedHeight + 1) << listing;
  EXPECT_LE(xppi, 201) << listing;
  EXPECT_LE(yppi, 201) << listing;
  // Not so small that it prints coarse.
  EXPECT_GE(std::max(xppi, yppi), 150) << listing;

  // The stamp's picture at its printed resolution: the stored picture
  // brought to that size and encoded as the signer encodes it.
  ASSERT_TRUE(sh("pdfimages -j '" + signedPdf.toStdString() + "' stamp", &listing)) << listing;
  const QImage stored(QString::fromStdString(file("stamp-000.jpg")));
  ASSERT_FALSE(stored.isNull());
  QByteArray reference;
  {
    QBuffer buffer(&reference);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(stored.scaled(printedWidth, printedHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .save(&buffer, "JPG", 100));
  }
  EXPECT_LE(signedSize, 2 * reference.size())
      << "signed " << signedSize << " bytes, the stamp's picture at " << printedWidth << " x " << printedHeight
      << " px " << reference.size() << " bytes; stored " << width << " x " << height;

  // The stamp's text layer: the label, the signer, no language code.
  const std::string text = pageText(signedPdf, 1);
  std::istringstream words(text);
  for (std::string word; words >> word;)
    for (const char* language : {"pl", "en", "uk", "ru", "PL", "EN", "UK", "RU"})
      EXPECT_NE(language, word) << text;
}

// The default stamp on a one-page document, at its default size and larger:
// the /Contents slot is sized to the signature made, not a fixed 16 KB, so
// the signed file stays under 50 KB and, with the larger stamp, under 60 KB.
// pdfsig finds the signature valid and openssl verifies the CMS signature
// taken from /Contents over the byte ranges.
TEST_F(PlacementE2ESigner, StampSizesKeepTheSignedFileSmall)
{
  suitetest::ScratchDir runtime;
  ASSERT_EQ(0, ::chmod(runtime.path().c_str(), 0700));
  suitetest::EnvScope runtimeEnv("XDG_RUNTIME_DIR", runtime.path().c_str());
  ASSERT_TRUE(graphicalsignature::writeOptions(
      QStringLiteral(SUITE_SOURCE_DIR "/src/qtgui/actions/logos/dalvon_pl.svg"), true));
  const struct Case {
    const char* what;
    double x, y, width, height;  // of the page, from its lower-left corner
    qint64 below;
  } cases[] = {
      {"the default size", 0.45, 0.10, 0.45, 0.14, 50000},
      // Twice the default's area: some 53 KB with a fixed 16 KB slot.
      {"a larger stamp", 0.20, 0.05, 0.60, 0.20, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("stamp-") + (c.below == 50000 ? "default" : "large") + ".pdf";
    makePdfFile(name, {{595, 842, 0}});
    auto in = dialogTask(name, SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, 4);
    in->appearance.page = 1;
    in->appearance.x = c.x;
    in->appearance.y = c.y;
    in->appearance.width = c.width;
    in->appearance.height = c.height;
    in->appearanceSet = true;
    auto tasks = build({in});
    ASSERT_EQ(1u, tasks.size());
    MVResultEvent event;
    ASSERT_LE(engine->sign(tasks.front(), &event), 10) << report();
    const QString signedPdf = tasks.front()->temporary;
    EXPECT_EQ("", pdfsigVerdict(signedPdf));
    EXPECT_EQ("", qpdfCheck(signedPdf));
    const std::string data = suitetest::readFile<std::string>(signedPdf.toStdString());
    EXPECT_LT(static_cast<qint64>(data.size()), c.below);

    // The one signature's byte ranges, its /Contents between them.
    const std::size_t at = data.rfind("/ByteRange");
    ASSERT_NE(std::string::npos, at);
    long r[4] = {};
    ASSERT_EQ(4, std::sscanf(data.c_str() + at, "/ByteRange [%ld %ld %ld %ld", &r[0], &r[1], &r[2], &r[3]));
    ASSERT_EQ(0, r[0]);
    ASSERT_EQ(static_cast<long>(data.size()), r[2] + r[3]);
    ASSERT_LT(r[1] + 2, r[2]);
    const std::string hex = data.substr(static_cast<std::size_t>(r[1] + 1), static_cast<std::size_t>(r[2] - r[1] - 2));
    const QByteArray der = QByteArray::fromHex(QByteArray::fromStdString(hex));
    suitetest::writeFile(file("sig.der"), der.toStdString());
    suitetest::writeFile(file("ranges.bin"),
                         data.substr(0, static_cast<std::size_t>(r[1])) + data.substr(static_cast<std::size_t>(r[2])));
    std::string log;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in sig.der -content ranges.bin -CAfile " + ca() +
                       " -purpose any -out /dev/null 2>&1",
                   &log))
        << log;
    // The slot's hex digits beyond the signature's: a few kilobytes, not the
    // 13 KB of padding a fixed slot adds.
    ASSERT_TRUE(sh("openssl asn1parse -inform DER -in sig.der | head -1", &log)) << log;
    const std::size_t header = log.find("hl="), length = log.find(" l=");
    ASSERT_NE(std::string::npos, header) << log;
    ASSERT_NE(std::string::npos, length) << log;
    const long derLength = std::atol(log.c_str() + header + 3) + std::atol(log.c_str() + length + 3);
    EXPECT_LT(static_cast<long>(hex.size()) - 2 * derLength, 8192)
        << "slot " << hex.size() << " digits for " << derLength << " DER octets; file " << data.size() << " bytes";
  }
}

// The default logos the stamp shows by language carry no text of the
// language's code: the stamp is the same in every language.
TEST(PlacementDefaultLogos, NameNoLanguage)
{
  for (const char* language : {"pl", "en", "uk", "ru"}) {
    SCOPED_TRACE(language);
    QFile logo(QStringLiteral(SUITE_SOURCE_DIR "/src/qtgui/actions/logos/dalvon_") + QLatin1String(language) +
               QStringLiteral(".svg"));
    ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&logo);
    QStringList texts;
    while (!xml.atEnd())
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
        texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    for (const QString& t : texts)
      for (const char* code : {"pl", "en", "uk", "ru"})
        EXPECT_NE(0, t.compare(QLatin1String(code), Qt::CaseInsensitive)) << t.toStdString();
  }
}

// The band on the portrait first page at the fitted zoom, drawn from its
// upper-left corner to its lower-right one.
TEST_F(PlacementE2E, VisibleOnPortraitPage)
{
  signVisible({1, 0, QPointF(0.38, 0.45), QPointF(0.62, 0.53)});
}

// The band on the page turned by /Rotate 90 (shown landscape) one zoom step
// above the fitted one, the view moved with the arrow keys, drawn from its
// lower-right corner to its upper-left one.
TEST_F(PlacementE2E, VisibleOnRotatedPage)
{
  signVisible({2, 1, QPointF(0.60, 0.56), QPointF(0.40, 0.42), {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down}});
}

// The band on the landscape page one zoom step above the fitted one, the
// page dragged with the right button, drawn from its lower-left corner to its
// upper-right one.
TEST_F(PlacementE2E, VisibleOnLandscapePage)
{
  signVisible({3, 1, QPointF(0.40, 0.56), QPointF(0.58, 0.44), {}, QPoint(50, 30)});
}

// A wide band on the landscape page at the zoom it opens with (one step above
// zoom 0, so its picture is not at the base resolution): the widget still
// spans what was drawn, edge to edge, within 1 pt.
TEST_F(PlacementE2E, VisibleOnLandscapePageAtItsFittedZoom)
{
  signVisible({3, 0, QPointF(0.30, 0.56), QPointF(0.70, 0.44)});
}

// "Pomiń" answered Yes: the document is signed, but without a visible
// widget, and its pages look as before.
TEST_F(PlacementE2E, SkipSignsInvisibly)
{
  guitest::StepShots shots;
  const QString pdf = makePdfFile("skip/doc.pdf");
  ASSERT_FALSE(HasFailure());
  suitetest::writeFile(file("unsigned.pdf"), suitetest::readFile<std::string>(pdf.toStdString()));
  Script s;
  s.answers = {QMessageBox::Yes};
  s.place = [&](GraphicalSignature* gs) {
    if (readyView(gs) != nullptr)
      shots.shoot(gs, QStringLiteral("placement"));
    if (QPushButton* skip = child<QPushButton>(gs, "skipPushButton"))
      clickLater(skip);
    else
      abandon(gs, s);
  };
  guitest::ModalAnswerer answerer([&](QWidget* w) { answer(w, s, shots); });
  makeDialog();
  dialog->addFileList({pdf});
  ASSERT_NO_FATAL_FAILURE(pressNextThroughPlacement(s));
  EXPECT_EQ(1, s.options);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QString::fromUtf8(kSkipQuestion), answerer.boxes[0].text);
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
  shots.shoot(dialog.get(), QStringLiteral("results"));
  ASSERT_EQ(QString::fromUtf8(kSavedPrefix) + pdf, resultLine(pdf));

  EXPECT_EQ("", pdfsigVerdict(pdf));
  EXPECT_EQ("", qpdfCheck(pdf));
  for (const SigWidget& w : sigWidgets(pdf))
    EXPECT_TRUE(w.empty()) << "a visible widget on page " << w.page << ": " << w.x1 << " " << w.y1 << " " << w.x2
                           << " " << w.y2;
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const QImage before = renderPage(QString::fromStdString(file("unsigned.pdf")), page, 36, "before");
    const QImage after = renderPage(pdf, page, 36, "after");
    EXPECT_FALSE(before.isNull());
    EXPECT_EQ(before, after);
  }
}

// Cancel answered No keeps the placement open; answered Yes it ends the
// start: no password is asked, the document keeps its bytes and no file is
// written beside it.
TEST_F(PlacementE2E, ConfirmedCancelSignsNothing)
{
  guitest::StepShots shots;
  const QString pdf = makePdfFile("cancel/doc.pdf");
  ASSERT_FALSE(HasFailure());
  const std::string original = suitetest::readFile<std::string>(pdf.toStdString());
  const QStringList before = QFileInfo(pdf).dir().entryList(QDir::Files | QDir::Hidden);
  Script s;
  s.answers = {QMessageBox::No, QMessageBox::Yes};
  bool stayedOpen = false;
  s.place = [&](GraphicalSignature* gs) {
    const QRectF drawn = drawBand(gs, {1, 0, QPointF(0.40, 0.45), QPointF(0.60, 0.52)}, shots);
    EXPECT_FALSE(drawn.isEmpty());
    QPushButton* cancel = child<QPushButton>(gs, "cancelPushButton");
    if (cancel == nullptr) {
      QTimer::singleShot(0, gs, [gs] { gs->done(QDialog::Rejected); });
      return;
    }
    // The first question answered No: the dialog stays, then the second Yes.
    QTimer::singleShot(0, cancel, [&, cancel, gs] {
      cancel->click();
      stayedOpen = gs->isVisible();
      if (stayedOpen)
        shots.shoot(gs, QStringLiteral("still-open"));
      clickLater(cancel);
    });
  };
  guitest::ModalAnswerer answerer([&](QWidget* w) { answer(w, s, shots); });
  makeDialog();
  dialog->addFileList({pdf});
  pressNext();
  ASSERT_EQ(1, s.placements) << "the placement dialog did not open";
  ASSERT_TRUE(guitest::spinUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 30000));
  QThreadPool::globalInstance()->waitForDone(20000);
  shots.shoot(dialog.get(), QStringLiteral("after-cancel"));
  EXPECT_TRUE(stayedOpen) << "the placement closed on No";
  ASSERT_EQ(2u, answerer.boxes.size());
  for (const guitest::SeenBox& b : answerer.boxes) {
    EXPECT_EQ(QString::fromUtf8(kCancelQuestion), b.text);
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), b.title);
  }
  EXPECT_TRUE(s.answers.empty());
  EXPECT_EQ(0, s.options);
  EXPECT_EQ(0, s.typer.pinDialogs);
  EXPECT_EQ(0, dialog->displayed);
  EXPECT_EQ(QString(), resultLine(pdf));
  EXPECT_EQ(original, suitetest::readFile<std::string>(pdf.toStdString()));
  EXPECT_EQ(before, QFileInfo(pdf).dir().entryList(QDir::Files | QDir::Hidden));
  EXPECT_TRUE(buttons()->optionsButton->isEnabled());
}

}  // namespace
