#pragma once
// A tree widget that passes a double click on only when it lands on the text
// of an item: a double click on the empty part of a row neither expands,
// collapses nor activates the item. The certificate details views build on it.
#include <QTreeWidget>

class QMouseEvent;

class CustomTreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  explicit CustomTreeWidget(QWidget* parent = nullptr);

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
