#pragma once
// The choice of the signing profile at start-up when several exist: one row
// per profile name, the first current. The chosen name is kept from the last
// click on a row, or from the current row when OK is pressed; callers read it
// after an Accepted result only.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QTreeWidgetItem;
class Ui_SelectProfileDialogClass;

class SelectProfileDialog : public QDialog {
  Q_OBJECT
public:
  explicit SelectProfileDialog(QWidget* parent);
  ~SelectProfileDialog() override;

  void setProfileNameList(const QStringList& names);
  // The chosen name; empty while none was chosen.
  QString getSelectedProfileName() const { return selectedProfileName; }

public Q_SLOTS:
  void on_treeWidget_itemClicked(QTreeWidgetItem* item, int column);
  void on_buttonBox_accepted();
  void on_buttonBox_rejected();

protected:
  void changeEvent(QEvent* event) override;

private:
  std::unique_ptr<Ui_SelectProfileDialogClass> ui;
  QString selectedProfileName;
};
