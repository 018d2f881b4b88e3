/*
 * Narrows double clicks to the drawn text: the click position gives the index, the index gives the
 * extent of its text, and only a hit goes on to QTreeWidget.
 */
#include "actions/CustomTreeWidget.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMetaObject>
#include <QMouseEvent>

CustomTreeWidget::CustomTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
  // Set up as a form would be: object name, size, title, slots by name.
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("CustomTreeWidgetClass"));
  resize(600, 400);
  setWindowTitle(QCoreApplication::translate("CustomTreeWidgetClass", "CustomTreeWidget"));
  QMetaObject::connectSlotsByName(this);
}

void CustomTreeWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.model() == nullptr)
    return;
  // Both ends count as hits: with left at 20 and a text 50 pixels wide, x from 20 to 70 passes and
  // 71 is dropped.
  const int left = visualRect(index).left();
  const int width = fontMetrics().horizontalAdvance(index.data(Qt::DisplayRole).toString());
  const int x = qRound(event->localPos().x());
  if (x < left || x > left + width)
    return;
  QTreeWidget::mouseDoubleClickEvent(event);
}
