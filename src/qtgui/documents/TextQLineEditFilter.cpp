/*
 * Swallows an Escape key press on the watched object and emits a signal in its place.
 */
#include "documents/TextQLineEditFilter.h"

#include <QEvent>
#include <QKeyEvent>

TextQLineEditFilter::TextQLineEditFilter(QObject* parent) : QObject(parent) {}

bool TextQLineEditFilter::eventFilter(QObject* watched, QEvent* event)
{
  // The type is tested first, since the cast holds for key events only.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    Q_EMIT requireLineCleared();
    return true;
  }
  return QObject::eventFilter(watched, event);
}
