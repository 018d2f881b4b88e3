#pragma once
// The modal editor of the XML document types: a header, the editor page and
// a Close button. Closing writes the configuration file and says so when
// that failed, so that the user's types are not lost silently.
#include <QDialog>

#include <memory>

class Ui_SettingsXmlDocsConfigDialog;
class QEvent;

class SettingsXmlDocsConfigDialog : public QDialog {
  Q_OBJECT

public:
  explicit SettingsXmlDocsConfigDialog(QWidget* parent = nullptr);
  ~SettingsXmlDocsConfigDialog() override;

  void done(int result) override;

public Q_SLOTS:
  void buildView();
  void on_buttonBox_rejected();

protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void setButtonTexts();

  std::unique_ptr<Ui_SettingsXmlDocsConfigDialog> ui;
};
