#pragma once
// A wizard page with the file tool bar over a check-box list of files.
#include <QStringList>

#include "actions/MVToolBar.h"
#include "actions/MorvelanAbstractActionWizard.h"

class QGroupBox;
class UserSelectLongConvertDocumentsTreeWidget;

class SelectItemsTypeWizardPage : public MorvelanAbstractActionWizardPage {
  Q_OBJECT
public:
  explicit SelectItemsTypeWizardPage(QWidget* parent = nullptr);

  void setApp(QObject* app) { app_ = app; }
  QStringList getUserList() const { return userList_; }
  void setGroupBoxText(const QString& text);
  void setToolButtonEnabled(MVToolBar::ToolButtonType type, bool enabled);
  void setToolButtonVisible(MVToolBar::ToolButtonType type, bool visible);
  // One checked row per file.
  void fillView(QStringList& files);

protected:
  void changeEvent(QEvent* event) override;

private:
  void retranslateUi();

  QObject* app_ = nullptr;
  QStringList userList_;
  QGroupBox* groupBox_;
  MVToolBar* toolBar_;
  UserSelectLongConvertDocumentsTreeWidget* treeWidget_;
};
