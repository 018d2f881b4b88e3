#pragma once
// The choice of the signing profile at start-up when several exist.
#include <QDialog>
#include <QStringList>

class QListWidget;

class SelectProfileDialog : public QDialog {
  Q_OBJECT
public:
  explicit SelectProfileDialog(QWidget* parent);
  void setProfileNameList(const QStringList& names);
  // The chosen name; empty when none is selected.
  QString getSelectedProfileName() const;

private:
  QListWidget* list_;
};
