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

  // The corner the band is anchored at (set on a left press) and the
  // opposite one, which the dialog moves with the pointer.
  QPoint selectionStart;
  QPoint selectionEnd;
  // Owned by the label (also its Qt child).
  QRubberBand* band = nullptr;
  // From a left press until the left release.
  bool selecting = false;
  // The page image's size, set by the dialog after each image change.
  int imageWidth = -1;
  int imageHeight = -1;

Q_SIGNALS:
  // A left release ended a selection.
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
