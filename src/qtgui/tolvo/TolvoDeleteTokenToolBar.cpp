/*
 * Builds a bar of two icon-only actions and passes their triggers on as the bar's own signals, so
 * a window can connect to the bar and keep the work itself. Both actions stay reachable as
 * members, for example to disable one.
 */
#include "tolvo/TolvoDeleteTokenToolBar.h"

#include <QAction>
#include <QIcon>
#include <QStyle>

TolvoDeleteTokenToolBar::TolvoDeleteTokenToolBar(QWidget* parent) : QToolBar(parent)
{
  setObjectName(QStringLiteral("toolBar"));
  setWindowTitle(QStringLiteral("toolBar"));
  setIconSize(QSize(32, 32));
  setOrientation(Qt::Horizontal);
  setAttribute(Qt::WA_AlwaysShowToolTips, true);

  addSeparator();
  refreshAction = addAction(QIcon(QStringLiteral(":/images/images/reload-32.png")), QString());
  refreshAction->setToolTip(tr("Odśwież widok"));
  connect(refreshAction, &QAction::triggered, this, &TolvoDeleteTokenToolBar::refreshViewSlot);
  addSeparator();
  // The action has no text: without its picture in the resources it would
  // be an empty button, so the style's waste-bin stands in.
  QIcon deleteIcon(QStringLiteral(":/images/images/delete-30.png"));
  // An icon made from a missing file need not be null, so the test asks for usable sizes instead.
  if (deleteIcon.availableSizes().isEmpty())
    deleteIcon = style()->standardIcon(QStyle::SP_TrashIcon);
  deleteAction = addAction(deleteIcon, QString());
  deleteAction->setToolTip(tr("Skasuj token"));
  connect(deleteAction, &QAction::triggered, this, &TolvoDeleteTokenToolBar::tolvoDeleteTokenSlot);
}

void TolvoDeleteTokenToolBar::refreshViewSlot() { Q_EMIT viewRefresh(); }

void TolvoDeleteTokenToolBar::tolvoDeleteTokenSlot() { Q_EMIT tolvoDeleteToken(); }
