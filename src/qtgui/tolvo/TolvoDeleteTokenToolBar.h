#pragma once
// The tool bar of the token deletion window: refresh the tree, delete the
// selected remote-signing token. Each slot only passes its action on.
#include <QToolBar>

class QAction;

class TolvoDeleteTokenToolBar : public QToolBar {
  Q_OBJECT
public:
  explicit TolvoDeleteTokenToolBar(QWidget* parent = nullptr);

  QAction* refreshAction;
  QAction* deleteAction;

public Q_SLOTS:
  void refreshViewSlot();
  void tolvoDeleteTokenSlot();

Q_SIGNALS:
  void viewRefresh();
  void tolvoDeleteToken();
};
