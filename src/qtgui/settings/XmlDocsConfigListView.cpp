#include "settings/XmlDocsConfigListView.h"

XmlDocsConfigListView::XmlDocsConfigListView(QWidget* parent) : QListView(parent) {}

void XmlDocsConfigListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
  // The editor answers both; the base class's handling stays out, as the
  // selection already repaints the rows.
  QModelIndex left = previous;
  QModelIndex entered = current;
  Q_EMIT modelDataSave(left);
  Q_EMIT modelDataSet(entered);
}
