/*
 * Turns a push button into a picture button: the image is scaled once when it is set and drawn
 * over the finished base painting, while enter and leave events only flip a flag and ask for a
 * repaint.
 */
#include "mainwindow/MenuCustomButton.h"

#include <QPainter>

MenuCustomButton::MenuCustomButton(QWidget* parent) : QPushButton(parent)
{
  setAttribute(Qt::WA_Hover, true);
  setFocusPolicy(Qt::NoFocus);
}

void MenuCustomButton::custom_setImage(QString path)
{
  QPixmap loaded(path);
  if (loaded.isNull()) {
    image_ = QPixmap();
  } else if (loaded.width() > loaded.height()) {
    // Scaling goes by the shorter side: a 200x100 picture becomes 128x64, a 100x200 one 64x128, a
    // square one 64x64.
    image_ = loaded.scaledToHeight(64, Qt::SmoothTransformation);
  } else {
    image_ = loaded.scaledToWidth(64, Qt::SmoothTransformation);
  }
  imageSet_ = true;
  update();
}

void MenuCustomButton::enterEvent(QEvent* event)
{
  hovered_ = true;
  update();
  QPushButton::enterEvent(event);
}

void MenuCustomButton::leaveEvent(QEvent* event)
{
  hovered_ = false;
  update();
  QPushButton::leaveEvent(event);
}

void MenuCustomButton::paintEvent(QPaintEvent* event)
{
  QPushButton::paintEvent(event);
  if (!imageSet_ || image_.isNull())
    return;
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  // Two pixels to the right under the pointer.
  const int x = width() / 2 - (hovered_ ? 30 : 32);
  painter.drawPixmap(x, 4, image_);
}
