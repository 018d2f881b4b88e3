#include "actions/QLabelExtended.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRubberBand>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

// The dialog's own event handler, called as such (not through the
// application's delivery, which would map the position into the dialog and
// pass an ignored event further up).
struct EventAccess : QWidget {
  using QWidget::event;
};

// Whole pixels, halves away from zero (qRound takes -0.5 to 0; a release
// left of the label can lie there).
QPoint rounded(const QMouseEvent* event)
{
  return QPoint(static_cast<int>(std::lround(event->localPos().x())),
                static_cast<int>(std::lround(event->localPos().y())));
}

}  // namespace

QCursor makeSvgCursor(const QString& svgPath, QSize size, QPoint hotSpot)
{
  // A missing drawing is the fallback's case, not one for the SVG reader.
  if (!QFileInfo(svgPath).isFile() || size.isEmpty())
    return QCursor(Qt::SizeAllCursor);
  QSvgRenderer renderer(svgPath);
  if (!renderer.isValid())
    return QCursor(Qt::SizeAllCursor);
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  renderer.render(&painter);
  painter.end();
  return QCursor(pixmap, hotSpot.x(), hotSpot.y());
}

QLabelExtended::QLabelExtended(QWidget* parent)
    : QLabel(parent), startPoint(0, 0), endPoint(0, 0), rubberBand(new QRubberBand(QRubberBand::Rectangle, this))
{
  // Moves without a button pressed set the cursor too.
  setMouseTracking(true);
  applyBandPalette();
}

QLabelExtended::~QLabelExtended()
{
  delete rubberBand;
}

void QLabelExtended::applyBandPalette()
{
  QPalette palette = rubberBand->palette();
  palette.setBrush(QPalette::All, QPalette::Highlight, QBrush(QColor(100, 149, 237), Qt::SolidPattern));
  rubberBand->setPalette(palette);
}

bool QLabelExtended::isCursorInside() const
{
  const QPoint p = mapFromGlobal(QCursor::pos());
  return QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)).contains(p);
}

bool QLabelExtended::isCursorInside(const QMouseEvent* event) const
{
  if (event == nullptr || imageWidth < 0 || imageHeight < 0)
    return false;
  const QPoint p = rounded(event);
  const int top = (height() - imageHeight) / 2;
  const int bottom = height() - top;
  const int left = (width() - imageWidth) / 2;
  const int right = width() - left;
  return left <= p.x() && p.x() <= right && top <= p.y() && p.y() <= bottom;
}

void QLabelExtended::clearBorder()
{
  startPoint = QPoint(0, 0);
  endPoint = QPoint(0, 0);
}

void QLabelExtended::mousePressEvent(QMouseEvent* event)
{
  if (event->button() == Qt::LeftButton) {
    pressed = true;
    if (!pixmap(Qt::ReturnByValue).isNull()) {
      const QPoint at = rounded(event);
      startPoint = at;
      if (event->buttons() & Qt::RightButton) {
        // Grab the band by the corner nearest the pointer: it stays anchored
        // at the opposite one.
        const QRect r = rubberBand->geometry();
        startPoint.setX(at.x() < (r.left() + r.right()) / 2 ? r.right() : r.left());
        startPoint.setY(at.y() < (r.top() + r.bottom()) / 2 ? r.bottom() : r.top());
      }
      rubberBand->setGeometry(QRect(startPoint, event->pos()).normalized());
      applyBandPalette();
      rubberBand->show();
    }
  }
  passToDialog(event);
}

void QLabelExtended::mouseMoveEvent(QMouseEvent* event)
{
  if (isCursorInside(event)) {
    if (event->buttons() == Qt::RightButton) {
      if (!haveMoveCursor) {
        moveCursor = makeSvgCursor(QStringLiteral(":/images/images/move.svg"), QSize(32, 32), QPoint(16, 16));
        haveMoveCursor = true;
      }
      setCursor(moveCursor);
    } else {
      setCursor(Qt::CrossCursor);
    }
  }
  passToDialog(event);
}

void QLabelExtended::mouseReleaseEvent(QMouseEvent* event)
{
  // Only a release whose press the label had ends a selection: one handed on
  // after the press went elsewhere (a wait box's cancel that closed) is not.
  if (event->button() == Qt::LeftButton && pressed) {
    pressed = false;
    if (!pixmap(Qt::ReturnByValue).isNull()) {
      setEndPointWithLimitation(rounded(event));
      transformPointsToUnsignForm();
    }
    Q_EMIT areaChanged();
  }
  passToDialog(event);
}

void QLabelExtended::setEndPointWithLimitation(QPoint point)
{
  // The label's own height: the dialog's frame around it also holds the
  // tool buttons, whose height would let y leave the label.
  endPoint = QPoint(point.x(), std::max(0, std::min(point.y(), height())));
}

void QLabelExtended::transformPointsToUnsignForm()
{
  const int h = height();
  const int left = std::min(startPoint.x(), endPoint.x());
  const int right = std::max(startPoint.x(), endPoint.x());
  const int top = std::min(startPoint.y(), endPoint.y());
  const int bottom = std::max(startPoint.y(), endPoint.y());
  startPoint = QPoint(left, h - bottom);
  endPoint = QPoint(right, h - top);
}

std::vector<double> QLabelExtended::getParamtersOfSignatureAreaAsPercentage() const
{
  // A label that was never laid out has no size to measure against.
  if (width() <= 0 || height() <= 0)
    return {0.0, 0.0, 0.0, 0.0};
  const double w = width();
  const double h = height();
  const double x0 = startPoint.x() / w;
  const double y0 = startPoint.y() / h;
  return {x0, y0, endPoint.x() / w - x0, endPoint.y() / h - y0};
}

void QLabelExtended::passToDialog(QMouseEvent* event)
{
  QWidget* frame = parentWidget();
  QWidget* dialog = frame != nullptr ? frame->parentWidget() : nullptr;
  if (dialog != nullptr)
    (dialog->*(&EventAccess::event))(event);
}
