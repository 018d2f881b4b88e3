#pragma once
// The label that shows a page image in the visible-signature placement
// dialog and carries the selection band in which the user marks where the
// signature goes. Every mouse event it handles is passed on to the dialog
// (the label's grandparent: the label sits in the dialog's frame) with the
// position in the label's own coordinates.
#include <QCursor>
#include <QLabel>
#include <QPoint>
#include <QSize>
#include <QString>

#include <vector>

class QMouseEvent;
class QRubberBand;

// A cursor drawn from the SVG file `svgPath` into a transparent pixmap of
// `size`, with `hotSpot`; the move cursor of the system when the file is no
// valid SVG (a blank cursor would hide the pointer).
QCursor makeSvgCursor(const QString& svgPath, QSize size, QPoint hotSpot);

class QLabelExtended : public QLabel {
  Q_OBJECT
public:
  explicit QLabelExtended(QWidget* parent = nullptr);
  ~QLabelExtended() override;

  // The pointer lies on the label.
  bool isCursorInside() const;
  // The event's position lies on the drawn image, which is centred in the
  // label (the whole label where the image is larger). False while the
  // dialog has set no image size.
  bool isCursorInside(const QMouseEvent* event) const;
  // Forgets the stored corners of the selection.
  void clearBorder();

  // Sets the end point from `point` with its y limited to the label's
  // height (0 .. height()), so that the transformed y stays on the label.
  void setEndPointWithLimitation(QPoint point);
  // Turns the two points into the normalised rectangle: the start point the
  // lower-left and the end point the upper-right corner, y counted upward
  // from the label's bottom edge.
  void transformPointsToUnsignForm();
  // Start x, start y, width and height of the selection as fractions of the
  // label's width and height (0 .. 1 inside the label), in that order.
  std::vector<double> getParamtersOfSignatureAreaAsPercentage() const;

  // Label coordinates (origin top left) from a left press until its
  // release: the corner the band is anchored at and the opposite one, which
  // the dialog moves with the pointer. After the release they hold the
  // normalised rectangle (transformPointsToUnsignForm).
  QPoint startPoint;
  QPoint endPoint;
  // Owned by the label (also its Qt child).
  QRubberBand* rubberBand = nullptr;
  // From a left press until the left release.
  bool pressed = false;
  // The page image's size, set by the dialog after each image change.
  int imageWidth = -1;
  int imageHeight = -1;

Q_SIGNALS:
  // A left release ended a selection the label's own press began (also when
  // no image is shown).
  void areaChanged();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void applyBandPalette();
  void passToDialog(QMouseEvent* event);

  // Made on first use: the label may be built before its resources are.
  QCursor moveCursor;
  bool haveMoveCursor = false;
};
