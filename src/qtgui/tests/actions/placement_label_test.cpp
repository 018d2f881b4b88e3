// The page image label of the visible-signature placement: a left press
// anchors the band (or grabs it by its nearest corner while the right button
// is held), the left release turns the points into the normalised rectangle
// and reports it, the selection as fractions of the label, moves set the
// cursor, the pointer tests against the label and the centred image, and
// every event reaches the dialog in the label's own coordinates.
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QFile>
#include <QRubberBand>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <vector>

#include "actions/QLabelExtended.h"
#include "gui_support.h"
#include "suite_cli.h"

namespace {

// What the dialog received from the label.
struct Seen {
  QEvent::Type type;
  // Taken from QMouseEvent::pos(), so a fractional position is already rounded to whole pixels
  // here.
  QPoint pos;
  Qt::MouseButton button;
  // The buttons still held once the event has happened: a release of the left button with nothing
  // else down carries Qt::NoButton here, while button names the one released.
  Qt::MouseButtons buttons;
};

// The placement dialog's part in a selection: it sits two levels above the
// label (dialog, frame, label), records what reaches it and, like the real
// dialog, drags the band's free corner while a selection is drawn.
class PlacementDouble : public QDialog {
public:
  // The two layers of margins put the label at (23 + 11, 17 + 7) = (34, 24) in the dialog. With
  // that offset, a position in dialog coordinates can't be mistaken for one in label coordinates.
  PlacementDouble()
  {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(23, 17, 23, 17);
    frame = new QFrame(this);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(11, 7, 11, 7);
    label = new QLabelExtended(frame);
    // The fixed size keeps the layout from stretching the label. The expected numbers in the
    // tests, such as 300 - 182 = 118 for a flipped y, rest on 400 x 300.
    label->setFixedSize(400, 300);
    label->setAlignment(Qt::AlignCenter);
    inner->addWidget(label);
    outer->addWidget(frame);
  }
  // A 200 x 100 page picture, centred in the label.
  void showPage()
  {
    // Centred in 400 x 300, the picture covers x from 100 and y from 100 of the label, and the
    // mouse positions in the tests are chosen around that.
    QPixmap page(200, 100);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(QPen(Qt::darkGray, 2));
    painter.drawRect(1, 1, 197, 97);
    for (int y = 15; y < 90; y += 12)
      painter.drawLine(15, y, 185, y);
    // Painting has to end before the label gets the pixmap, because a painter still active on it
    // would get in the way of copying it.
    painter.end();
    label->setPixmap(page);
    // The pointer test against the image goes by these two fields, not by the pixmap: the
    // OnTheDrawnImage cases set them with no pixmap at all. They must therefore match the picture
    // set above.
    label->imageWidth = 200;
    label->imageHeight = 100;
  }

  // Raw pointers suffice for both widgets, as Qt's parent chain (dialog, frame, label) deletes
  // them with the dialog.
  QFrame* frame = nullptr;
  QLabelExtended* label = nullptr;
  std::vector<Seen> seen;

protected:
  void mousePressEvent(QMouseEvent* e) override { record(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { record(e); }
  void mouseMoveEvent(QMouseEvent* e) override
  {
    record(e);
    // While the label says a selection is being drawn, the position is used as it comes, with no
    // mapping. This gives the right band only because the label hands over its own coordinates.
    // normalized() keeps the rectangle valid when the pointer moves up or left of the anchor.
    if (label->pressed) {
      label->endPoint = e->pos();
      label->rubberBand->setGeometry(QRect(label->startPoint, label->endPoint).normalized());
    }
  }

private:
  // Copies the values out, since the event is a local of send() and is gone once that returns.
  void record(QMouseEvent* e) { seen.push_back({e->type(), e->pos(), e->button(), e->buttons()}); }
};

class PlacementLabelTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    // A fatal failure or a skip in the base SetUp only returns from that function, so it has to be
    // asked for here before any window is made.
    if (HasFatalFailure() || IsSkipped())
      return;
    // The move cursor's picture, from the programs' linked resource.
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/images/images/move.svg")));
    // A new double for each test means that seen starts empty and no band or point is carried over
    // from an earlier case.
    dialog.reset(new PlacementDouble);
    dialog->move(40, 40);
    dialog->show();
    // The tests ask the band for isVisible(), which in Qt is true only when its ancestors are
    // shown too, so the window must be up before a test body runs.
    ASSERT_TRUE(guitest::spinUntil([this] { return dialog->isVisible() && dialog->label->isVisible(); }));
  }
  void TearDown() override
  {
    dialog.reset();
    guitest::GuiTest::TearDown();
  }

  // Sends straight to the label and returns after the handlers have run, so a test can check the
  // results on the next line. No window system picks the target, so positions outside the label,
  // such as (260, 350), arrive as well. The local position stays fractional to let the rounding
  // cases through.
  void send(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
  {
    QMouseEvent e(type, pos, dialog->label->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(dialog->label, &e);
  }

  std::unique_ptr<PlacementDouble> dialog;
};

// ---- The press ----

struct PressCase {
  const char* name;
  bool pixmap;
  QRect band;  // shown before the press when not null
  QPointF at;
  Qt::MouseButton button;
  Qt::MouseButtons buttons;
  bool pressed;
  QPoint start;
  QRect expectBand;  // null: the band stays hidden
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the bytes of the struct.
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class PlacementLabelPress : public PlacementLabelTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PlacementLabelPress, AnchorsTheBandAndPassesTheEventOn)
{
  const PressCase& c = GetParam();
  if (c.pixmap)
    dialog->showPage();
  QLabelExtended* label = dialog->label;
  // A case that grabs a corner needs a band on the screen before the press, so it is placed and
  // shown directly instead of by an earlier drag, which would leave more events in seen.
  if (!c.band.isNull()) {
    label->rubberBand->setGeometry(c.band);
    label->rubberBand->show();
  }
  send(QEvent::MouseButtonPress, c.at, c.button, c.buttons);

  EXPECT_EQ(c.pressed, label->pressed);
  EXPECT_EQ(c.start, label->startPoint);
  // Three outcomes are told apart. With neither rectangle given the band must stay hidden; with
  // only a starting band it must stay visible and unmoved, as for the right press alone; otherwise
  // it must have the expected geometry.
  if (c.expectBand.isNull() && c.band.isNull()) {
    EXPECT_FALSE(label->rubberBand->isVisible());
  } else {
    EXPECT_TRUE(label->rubberBand->isVisible());
    EXPECT_EQ(c.expectBand.isNull() ? c.band : c.expectBand, label->rubberBand->geometry());
  }
  // The dialog got the press itself, in the label's coordinates (the label
  // sits 34 x 24 pixels into the dialog).
  ASSERT_EQ(1u, dialog->seen.size());
  // Had Qt itself passed the event up through the parents, it would have shifted the position on
  // the way: a press at (50, 40) would arrive as (84, 64). The next check expects (50, 40).
  EXPECT_EQ(QEvent::MouseButtonPress, dialog->seen[0].type);
  EXPECT_EQ(c.at.toPoint(), dialog->seen[0].pos);
  EXPECT_EQ(c.buttons, dialog->seen[0].buttons);
  // Guards the check of the position: if the label lay at the dialog's origin, both coordinate
  // systems would agree and that check would prove nothing.
  EXPECT_NE(dialog->label->mapTo(dialog.get(), QPoint(0, 0)), QPoint(0, 0));
}

// QRect's right and bottom are inclusive, so this band runs from (100, 100) to (199, 179), and
// those are the corners the cases expect as anchors.
const QRect kBand(100, 100, 100, 80);  // middle (149, 139)

// In the grab cases the corner on the pointer's side of the middle jumps to the pointer and the
// opposite corner becomes startPoint. The pointer may be outside the band: (250, 20) is right of
// 149 and above 139, so the top right corner moves there, (100, 179) is the anchor and the band
// becomes (100, 20) to (250, 179). Without a pixmap pressed is still set, but startPoint keeps its
// (0, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementLabelPress,
    ::testing::Values(
        PressCase{"PlainLeftPressIsAOnePixelBand", true, QRect(), QPointF(50, 40), Qt::LeftButton, Qt::LeftButton,
                  true, QPoint(50, 40), QRect(50, 40, 1, 1)},
        PressCase{"PositionRoundedToTheNearestPixel", true, QRect(), QPointF(50.6, 40.4), Qt::LeftButton,
                  Qt::LeftButton, true, QPoint(51, 40), QRect(51, 40, 1, 1)},
        PressCase{"NoPixmapSelectsButLeavesTheBand", false, QRect(), QPointF(50, 40), Qt::LeftButton,
                  Qt::LeftButton, true, QPoint(0, 0), QRect()},
        PressCase{"RightHeldBelowRightGrabsBottomRight", true, kBand, QPointF(190, 170), Qt::LeftButton,
                  Qt::LeftButton | Qt::RightButton, true, QPoint(100, 100), QRect(QPoint(100, 100), QPoint(190, 170))},
        PressCase{"RightHeldAboveLeftGrabsTopLeft", true, kBand, QPointF(105, 110), Qt::LeftButton,
                  Qt::LeftButton | Qt::RightButton, true, QPoint(199, 179), QRect(QPoint(105, 110), QPoint(199, 179))},
        PressCase{"RightHeldAboveRightGrabsTopRight", true, kBand, QPointF(250, 20), Qt::LeftButton,
                  Qt::LeftButton | Qt::RightButton, true, QPoint(100, 179), QRect(QPoint(100, 20), QPoint(250, 179))},
        PressCase{"RightPressAloneOnlyReachesTheDialog", true, kBand, QPointF(190, 170), Qt::RightButton,
                  Qt::RightButton, false, QPoint(0, 0), QRect()}));

TEST_F(PlacementLabelTest, BandPaletteIsCornflowerInAllGroups)
{
  dialog->showPage();
  send(QEvent::MouseButtonPress, QPointF(120, 110), Qt::LeftButton, Qt::LeftButton);
  const QPalette p = dialog->label->rubberBand->palette();
  // Which group is used for painting depends on the state of the widget and its window, so the
  // colour has to be the same in all three.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    EXPECT_EQ(QColor(100, 149, 237), p.brush(g, QPalette::Highlight).color()) << g;
    EXPECT_EQ(Qt::SolidPattern, p.brush(g, QPalette::Highlight).style()) << g;
  }
  EXPECT_EQ(QRubberBand::Rectangle, dialog->label->rubberBand->shape());
  // Being a child of the label, the band has its geometry in label coordinates, which is why the
  // tests compare it with mouse positions directly.
  EXPECT_EQ(dialog->label, dialog->label->rubberBand->parentWidget());
}

// ---- Release, move and the drawn selection ----

TEST_F(PlacementLabelTest, DragDrawsTheBandAndReleaseReportsIt)
{
  guitest::StepShots shots;
  dialog->showPage();
  QLabelExtended* label = dialog->label;
  QSignalSpy changed(label, &QLabelExtended::areaChanged);
  shots.shoot(dialog.get(), "page");

  send(QEvent::MouseButtonPress, QPointF(120, 110), Qt::LeftButton, Qt::LeftButton);
  shots.shoot(dialog.get(), "pressed");
  // Eight steps of (15, 9) lead from (135, 119) to (240, 182), all of them on the picture, where
  // moves set the cursor.
  for (int i = 1; i <= 8; ++i)
    send(QEvent::MouseMove, QPointF(120 + 15 * i, 110 + 9 * i), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(Qt::CrossCursor, label->cursor().shape());
  // The double's move handler stretched the band, so this also shows that the label set startPoint
  // and pressed on the press and passed usable positions on.
  EXPECT_EQ(QRect(QPoint(120, 110), QPoint(240, 182)), label->rubberBand->geometry());
  EXPECT_EQ(0, changed.count());
  shots.shoot(dialog.get(), "dragged");

  // The band shows in the window's own pixels.
  const QImage picture = dialog->grab().toImage();
  // The middle of the band. The point falls between two of the page's grey lines, at y 139 and 151
  // of the label, so without the band it would be white, with blue equal to red.
  const QPoint inBand = label->mapTo(dialog.get(), QPoint(180, 146));
  const QColor c = picture.pixelColor(inBand);
  EXPECT_GT(c.blue(), c.red()) << c.name().toStdString();

  // A right release ends nothing; the left one reports the band.
  send(QEvent::MouseButtonRelease, QPointF(240, 182), Qt::RightButton, Qt::LeftButton);
  EXPECT_EQ(0, changed.count());
  // The selection must still be open here, or the left release that follows would have nothing to
  // finish.
  EXPECT_TRUE(label->pressed);
  send(QEvent::MouseButtonRelease, QPointF(240, 182), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(1, changed.count());
  EXPECT_FALSE(label->pressed);
  // Normalised on the 400 x 300 label: lower left, upper right, y upward.
  EXPECT_EQ(QPoint(120, 118), label->startPoint);
  // The release flips y by the label's height: the band's bottom 182 becomes 300 - 182 = 118 and
  // its top 110 becomes 300 - 110 = 190.
  EXPECT_EQ(QPoint(240, 190), label->endPoint);
  const std::vector<double> f = label->getParamtersOfSignatureAreaAsPercentage();
  ASSERT_EQ(4u, f.size());
  EXPECT_DOUBLE_EQ(0.3, f[0]);
  EXPECT_DOUBLE_EQ(118.0 / 300, f[1]);
  // Width and height are differences of two fractions, here 240/400 - 120/400. They measure the
  // distance between the points, 120 pixels, while the band's QRect with its inclusive edges is
  // 121 wide.
  EXPECT_DOUBLE_EQ(0.6 - 0.3, f[2]);
  EXPECT_DOUBLE_EQ(190.0 / 300 - 118.0 / 300, f[3]);
  // The band itself stays where it was drawn.
  EXPECT_EQ(QRect(QPoint(120, 110), QPoint(240, 182)), label->rubberBand->geometry());
  shots.shoot(dialog.get(), "released");

  // Every event reached the dialog, in order and in label coordinates.
  ASSERT_EQ(11u, dialog->seen.size());
  // The eleven events are one press, eight moves and two releases, so the right release that
  // changed nothing in the label was passed on too.
  EXPECT_EQ(QEvent::MouseButtonPress, dialog->seen.front().type);
  EXPECT_EQ(QPoint(135, 119), dialog->seen[1].pos);
  EXPECT_EQ(QEvent::MouseButtonRelease, dialog->seen.back().type);
  EXPECT_EQ(QPoint(240, 182), dialog->seen.back().pos);

  label->clearBorder();
  EXPECT_EQ(QPoint(0, 0), label->startPoint);
  EXPECT_EQ(QPoint(0, 0), label->endPoint);
}

// A press and a release on the 400 x 300 label, with no move between them:
// the points before the press are (5, 6) and (7, 8).
struct ReleaseCase {
  const char* name;
  bool pixmap;
  QPointF pressAt;
  QPointF releaseAt;
  Qt::MouseButton button;
  Qt::MouseButtons buttonsAfter;
  // Both points are expected as they stand after the release, normally with y counted upward from
  // the label's bottom. When the release is not the left button's, start is still the raw press
  // position.
  QPoint start;
  QPoint end;
  int emitted;
  bool pressedAfter;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class PlacementLabelRelease : public PlacementLabelTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(PlacementLabelRelease, NormalisesThePointsAndPassesTheEventOn)
{
  const ReleaseCase& c = GetParam();
  if (c.pixmap)
    dialog->showPage();
  QLabelExtended* label = dialog->label;
  // Recognisable values show which points a step writes. With a pixmap the press replaces
  // startPoint and leaves endPoint alone, so (7, 8) survives a right release; without one both
  // survive.
  label->startPoint = QPoint(5, 6);
  label->endPoint = QPoint(7, 8);
  QSignalSpy changed(label, &QLabelExtended::areaChanged);
  send(QEvent::MouseButtonPress, c.pressAt, Qt::LeftButton, Qt::LeftButton);
  // With no move in between, the double never sets endPoint, so the label has to take it from the
  // release itself.
  send(QEvent::MouseButtonRelease, c.releaseAt, c.button, c.buttonsAfter);

  EXPECT_EQ(c.start, label->startPoint);
  EXPECT_EQ(c.end, label->endPoint);
  EXPECT_EQ(c.emitted, changed.count());
  EXPECT_EQ(c.pressedAfter, label->pressed);
  // The release reached the dialog whatever the button.
  ASSERT_EQ(2u, dialog->seen.size());
  EXPECT_EQ(QEvent::MouseButtonRelease, dialog->seen[1].type);
  EXPECT_EQ(c.button, dialog->seen[1].button);
  EXPECT_EQ(c.buttonsAfter, dialog->seen[1].buttons);
}

// The presses and releases at y 110 and 190 mirror each other in a height of 300, so the flipped
// values look like the input: 300 - 190 = 110. Only y is limited to the label: 350 counts as 300
// and gives 0, -40 counts as 0 and gives 300, while x 450 stays. In the halves case (-0.5, 120.5)
// counts as (-1, 121), which gives y 300 - 121 = 179. A release on the press point still emits
// once.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementLabelRelease,
    ::testing::Values(
        ReleaseCase{"SamePointIsAnEmptyRectangle", true, QPointF(150, 120), QPointF(150, 120), Qt::LeftButton,
                    Qt::NoButton, QPoint(150, 180), QPoint(150, 180), 1, false},
        ReleaseCase{"UpperLeftToLowerRight", true, QPointF(130, 110), QPointF(260, 190), Qt::LeftButton, Qt::NoButton,
                    QPoint(130, 110), QPoint(260, 190), 1, false},
        ReleaseCase{"LowerRightToUpperLeftGivesTheSame", true, QPointF(260, 190), QPointF(130, 110), Qt::LeftButton,
                    Qt::NoButton, QPoint(130, 110), QPoint(260, 190), 1, false},
        ReleaseCase{"LowerLeftToUpperRightGivesTheSame", true, QPointF(130, 190), QPointF(260, 110), Qt::LeftButton,
                    Qt::NoButton, QPoint(130, 110), QPoint(260, 190), 1, false},
        ReleaseCase{"BelowTheLabelIsLimitedToItsBottom", true, QPointF(130, 110), QPointF(260, 350), Qt::LeftButton,
                    Qt::NoButton, QPoint(130, 0), QPoint(260, 190), 1, false},
        ReleaseCase{"AboveTheLabelIsLimitedToItsTop", true, QPointF(130, 110), QPointF(260, -40), Qt::LeftButton,
                    Qt::NoButton, QPoint(130, 190), QPoint(260, 300), 1, false},
        ReleaseCase{"XBeyondTheLabelIsKept", true, QPointF(130, 110), QPointF(450, 190), Qt::LeftButton,
                    Qt::NoButton, QPoint(130, 110), QPoint(450, 190), 1, false},
        ReleaseCase{"HalvesRoundAwayFromZero", true, QPointF(130, 110), QPointF(-0.5, 120.5), Qt::LeftButton,
                    Qt::NoButton, QPoint(-1, 179), QPoint(130, 190), 1, false},
        ReleaseCase{"RightReleaseChangesNothing", true, QPointF(130, 110), QPointF(260, 190), Qt::RightButton,
                    Qt::LeftButton, QPoint(130, 110), QPoint(7, 8), 0, true},
        ReleaseCase{"NoPixmapEmitsAndKeepsThePoints", false, QPointF(130, 110), QPointF(260, 190), Qt::LeftButton,
                    Qt::NoButton, QPoint(5, 6), QPoint(7, 8), 1, false}));

struct FractionCase {
  const char* name;
  QSize label;
  QPoint start;  // label coordinates, before the transform
  QPoint end;
  bool cleared;
  // In the order x, y, width, height, with y measured from the bottom edge.
  double expected[4];
};

void PrintTo(const FractionCase& c, std::ostream* os) { *os << c.name; }

class PlacementLabelFractions : public PlacementLabelTest, public ::testing::WithParamInterface<FractionCase> {};

TEST_P(PlacementLabelFractions, OfTheLabelsSize)
{
  const FractionCase& c = GetParam();
  QLabelExtended* label = dialog->label;
  label->setFixedSize(c.label);
  // The transform and the fractions depend on the label's current size, so the new size must have
  // taken effect before the points are converted.
  ASSERT_TRUE(guitest::spinUntil([&] { return label->size() == c.label; }));
  label->startPoint = c.start;
  label->endPoint = c.end;
  // Called directly, without mouse events, so the points may be in any order. For (300, 210) and
  // (100, 60) on 400 x 300, x runs from 100 to 300 and the flipped y from 90 to 240, which gives
  // 0.25, 0.3, 0.5 and 0.5.
  label->transformPointsToUnsignForm();
  if (c.cleared) {
    label->clearBorder();
    EXPECT_EQ(QPoint(0, 0), label->startPoint);
    EXPECT_EQ(QPoint(0, 0), label->endPoint);
  }
  const std::vector<double> f = label->getParamtersOfSignatureAreaAsPercentage();
  ASSERT_EQ(4u, f.size());
  for (int i = 0; i < 4; ++i)
    EXPECT_DOUBLE_EQ(c.expected[i], f[i]) << i;
}

// A point on the far edge counts as the full size: x 200 on a label 200 wide gives exactly 1,
// although the last pixel is 199.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementLabelFractions,
    ::testing::Values(
        FractionCase{"WholeLabelIsZeroZeroOneOne", QSize(200, 100), QPoint(0, 0), QPoint(200, 100), false,
                     {0, 0, 1, 1}},
        FractionCase{"ClearedIsFourZeros", QSize(200, 100), QPoint(30, 20), QPoint(150, 70), true, {0, 0, 0, 0}},
        FractionCase{"MiddleQuarterMeasuredFromTheBottom", QSize(400, 300), QPoint(300, 210), QPoint(100, 60),
                     false, {0.25, 0.3, 0.5, 0.5}},
        FractionCase{"TopStripOfAWideLabel", QSize(500, 100), QPoint(50, 0), QPoint(450, 25), false,
                     {0.1, 0.75, 0.8, 0.25}}));

TEST_F(PlacementLabelTest, MoveCursorFollowsButtonsOnTheImageOnly)
{
  dialog->showPage();
  QLabelExtended* label = dialog->label;
  // The right button alone on the image: the move picture, 32 x 32, hot spot
  // in its middle.
  send(QEvent::MouseMove, QPointF(200, 150), Qt::NoButton, Qt::RightButton);
  QCursor cursor = label->cursor();
  // Fatal, because the pixmap and hot spot read below belong to a bitmap cursor.
  ASSERT_EQ(Qt::BitmapCursor, cursor.shape());
  EXPECT_EQ(QSize(32, 32), cursor.pixmap().size());
  EXPECT_EQ(QPoint(16, 16), cursor.hotSpot());
  // A picture of a single colour would mean that nothing had been drawn, which the size and hot
  // spot alone would not reveal.
  EXPECT_FALSE(guitest::StepShots::oneColour(cursor.pixmap().toImage()));
  // Off the image the cursor is left as it was.
  send(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton);
  // No button is held at (10, 10), which on the image would give the cross, so an unchanged bitmap
  // cursor shows that the position was tested first.
  EXPECT_EQ(Qt::BitmapCursor, label->cursor().shape());
  // Both buttons, or none: the cross.
  send(QEvent::MouseMove, QPointF(200, 150), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
  EXPECT_EQ(Qt::CrossCursor, label->cursor().shape());
  // Brings the bitmap cursor back, so that the cross expected after the next move is a real change
  // and not left over from the previous one.
  send(QEvent::MouseMove, QPointF(200, 150), Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(Qt::BitmapCursor, label->cursor().shape());
  // Close to the lower left corner of the image, which spans x 100..300 and y 100..200, so still
  // on it.
  send(QEvent::MouseMove, QPointF(110, 195), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Qt::CrossCursor, label->cursor().shape());
  EXPECT_EQ(5u, dialog->seen.size());
}

TEST(PlacementLabelCursor, SvgCursorAndItsFallback)
{
  SUITE_NEED_PROGRAM("Xvfb", "xvfb");
  // No fixture is used here, but pixmaps and cursors need a running application object.
  ASSERT_NE(nullptr, qApp);
  // A size other than 32 x 32 and a hot spot with different x and y show that both arguments are
  // honoured and that the coordinates are not swapped.
  const QCursor drawn = makeSvgCursor(QString::fromUtf8(SUITE_SOURCE_DIR "/src/qtgui/images/move.svg"),
                                      QSize(24, 24), QPoint(3, 5));
  EXPECT_EQ(Qt::BitmapCursor, drawn.shape());
  EXPECT_EQ(QSize(24, 24), drawn.pixmap().size());
  EXPECT_EQ(QPoint(3, 5), drawn.hotSpot());
  // Transparent around the arrows, opaque on them.
  const QImage image = drawn.pixmap().toImage();
  EXPECT_EQ(0, qAlpha(image.pixel(0, 0)));
  EXPECT_EQ(255, qAlpha(image.pixel(12, 12)));
  // No drawing: a visible system cursor, not a blank one.
  suitetest::ScratchDir dir;
  // The file exists but its only tag is never closed, so reading succeeds and parsing fails,
  // unlike the missing file below.
  suitetest::writeFile(dir.file("bad.svg"), std::string("<svg"));
  EXPECT_EQ(Qt::SizeAllCursor,
            makeSvgCursor(QString::fromStdString(dir.file("missing.svg")), QSize(32, 32), QPoint(16, 16)).shape());
  {
    // Qt's SVG reader reports the broken drawing itself.
    guitest::ExpectQtWarning parseError(QStringLiteral("bad.svg"));
    EXPECT_EQ(Qt::SizeAllCursor,
              makeSvgCursor(QString::fromStdString(dir.file("bad.svg")), QSize(32, 32), QPoint(16, 16)).shape());
  }
}

// ---- Where the pointer is ----

struct InsideCase {
  const char* name;
  QSize image;
  QPointF at;
  bool inside;
};

void PrintTo(const InsideCase& c, std::ostream* os) { *os << c.name; }

class PlacementLabelInside : public PlacementLabelTest, public ::testing::WithParamInterface<InsideCase> {};

TEST_P(PlacementLabelInside, OnTheDrawnImage)
{
  // 400 x 300 label; a 200 x 100 image spans x 100..300 and y 100..200.
  const InsideCase& c = GetParam();
  dialog->label->imageWidth = c.image.width();
  dialog->label->imageHeight = c.image.height();
  // The event is never sent; it only carries the position to the overload that takes an event. Its
  // screen position stays at (0, 0) in all cases, so the answer has to come from the local one.
  QMouseEvent e(QEvent::MouseMove, c.at, QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(c.inside, dialog->label->isCursorInside(&e));
}

// Both edges count as inside, so 100 and 300 are in while 99 and 301 are out; 99.6 rounds to 100
// and 99.4 to 99. For 201 x 101 the margins are 199 / 2 = 99 both ways. For 900 x 700 they are
// negative, -250 and -200, so the whole label is covered. A size of -1 leaves no point inside, not
// even the label's middle.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementLabelInside,
    ::testing::Values(InsideCase{"TopLeftCorner", QSize(200, 100), QPointF(100, 100), true},
                      InsideCase{"BottomRightCorner", QSize(200, 100), QPointF(300, 200), true},
                      InsideCase{"JustAboveTheImage", QSize(200, 100), QPointF(200, 99), false},
                      InsideCase{"JustBelowTheImage", QSize(200, 100), QPointF(200, 201), false},
                      InsideCase{"JustLeftOfTheImage", QSize(200, 100), QPointF(99, 150), false},
                      InsideCase{"JustRightOfTheImage", QSize(200, 100), QPointF(301, 150), false},
                      InsideCase{"RoundedOntoTheEdge", QSize(200, 100), QPointF(99.6, 150), true},
                      InsideCase{"RoundedOffTheEdge", QSize(200, 100), QPointF(99.4, 150), false},
                      InsideCase{"OddSizesDivideTowardZero", QSize(201, 101), QPointF(99, 99), true},
                      InsideCase{"LargerImageCoversTheLabel", QSize(900, 700), QPointF(0, 0), true},
                      InsideCase{"LargerImageFarCorner", QSize(900, 700), QPointF(399, 299), true},
                      InsideCase{"NoImageSizeYet", QSize(-1, -1), QPointF(200, 150), false}));

// Tests the overload without an event, which needs the real pointer. The far edges are exclusive
// here, unlike those of the image: x 399 is on the label 400 wide and x 400 is not.
TEST_F(PlacementLabelTest, PointerOverTheLabel)
{
  QLabelExtended* label = dialog->label;
  const struct {
    QPoint at;
    bool inside;
  } cases[] = {{QPoint(0, 0), true}, {QPoint(399, 299), true}, {QPoint(400, 150), false}, {QPoint(-1, 10), false},
               {QPoint(200, 300), false}};
  for (const auto& c : cases) {
    const QPoint global = label->mapToGlobal(c.at);
    QCursor::setPos(global);
    // The move goes through the window system and may show up later, so the position is awaited
    // for up to five seconds before the label is asked.
    ASSERT_TRUE(guitest::spinUntil([&] { return QCursor::pos() == global; }, 5000)) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(c.inside, label->isCursorInside()) << c.at.x() << "," << c.at.y();
  }
}

}  // namespace
