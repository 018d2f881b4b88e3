#include "documents/DialogParts.h"

#include <QPalette>

namespace dialogparts {

QFrame* greyLine(QWidget* parent, const char* name)
{
  auto* line = new QFrame(parent);
  line->setObjectName(QLatin1String(name));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setStyleSheet(QStringLiteral("color: grey;"));
  return line;
}

QWidget* whiteBand(QWidget* parent, QHBoxLayout*& band)
{
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("widget"));
  header->setFixedHeight(64);
  header->setAutoFillBackground(true);
  QPalette white = header->palette();
  white.setColor(QPalette::Window, Qt::white);
  header->setPalette(white);
  band = new QHBoxLayout(header);
  return header;
}

}  // namespace dialogparts
