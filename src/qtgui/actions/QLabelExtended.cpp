#include "actions/QLabelExtended.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRubberBand>
#include <QSvgRenderer>

namespace {

// The dialog's own event handler, called as such (not through the
// application's delivery, which would map the position into the dialog and
// pass an ignored event further up).
struct EventAccess : QWidget {
  using QWidget::event;
};

QPoint rounded(const QMouseEvent* event)
{
  return QPoint(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

}  // namespace

QCursor makeSvgCursor(const QString& svgPath, QSize size, QPoint hotSpot)
{
  QSvgRenderer renderer(svgPath);
  if (!renderer.isValid() || size.isEmpty())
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
    : QLabel(parent), selectionStart(0, 0), selectionEnd(0, 0), band(new QRubberBand(QRubberBand::Rectangle, this))
{
  // Moves without a button pressed set the cursor too.
  setMouseTracking(true);
  applyBandPalette();
}

QLabelExtended::~QLabelExtended()
{
  delete band;
}

void QLabelExtended::applyBandPalette()
{
  QPalette palette = band->palette();
  palette.setBrush(QPalette::All, QPalette::Highlight, QBrush(QColor(100, 149, 237), Qt::SolidPattern));
  band->setPalette(palette);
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
  selectionStart = QPoint(0, 0);
  selectionEnd = QPoint(0, 0);
}

void QLabelExtended::mousePressEvent(QMouseEvent* event)
{
  if (event->button() == Qt::LeftButton) {
    selecting = true;
    if (!pixmap(Qt::ReturnByValue).isNull()) {
      const QPoint at = rounded(event);
      selectionStart = at;
      if (event->buttons() & Qt::RightButton) {
        // Grab the band by the corner nearest the pointer: it stays anchored
        // at the opposite one.
        const QRect r = band->geometry();
        selectionStart.setX(at.x() < (r.left() + r.right()) / 2 ? r.right() : r.left());
        selectionStart.setY(at.y() < (r.top() + r.bottom()) / 2 ? r.bottom() : r.top());
      }
      band->setGeometry(QRect(selectionStart, event->pos()).normalized());
      applyBandPalette();
      band->show();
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
  if (event->button() == Qt::LeftButton) {
    selecting = false;
    Q_EMIT areaChanged();
  }
  passToDialog(event);
}

void QLabelExtended::passToDialog(QMouseEvent* event)
{
  QWidget* frame = parentWidget();
  QWidget* dialog = frame != nullptr ? frame->parentWidget() : nullptr;
  if (dialog != nullptr)
    (dialog->*(&EventAccess::event))(event);
}
