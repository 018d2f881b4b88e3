#pragma once
// The list of the XML document types in their editor. Moving the current row
// is reported as two steps, so that the editor first takes over the form's
// edits into the row being left and then shows the new row.
#include <QListView>
#include <QModelIndex>

class XmlDocsConfigListView : public QListView {
  Q_OBJECT

public:
  explicit XmlDocsConfigListView(QWidget* parent = nullptr);

Q_SIGNALS:
  // The row being left (invalid when there was none).
  void modelDataSave(QModelIndex& index);
  // The row that became current (invalid when there is none).
  void modelDataSet(QModelIndex& index);

protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
};
