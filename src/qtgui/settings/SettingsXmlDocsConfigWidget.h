#pragma once
// The editor page of the XML document types: the list of configured types
// beside a form with the selected type's name, XPointer and description.
// Browsing, the form edits the selected user type (the predefined type is
// read-only) and its edits are taken over when another row is selected;
// adding, the list is locked and the form collects a new type until "Dodaj"
// or "Anuluj". Changes go into XmlSignatureConfig at once; the file is
// written when the page is closed with its dialog or destroyed.
#include <QModelIndex>
#include <QWidget>

#include <memory>

class Ui_SettingsXmlDocsConfigWidget;
class QEvent;

class SettingsXmlDocsConfigWidget : public QWidget {
  Q_OBJECT

public:
  explicit SettingsXmlDocsConfigWidget(QWidget* parent = nullptr);
  // Writes the configuration unless the dialog already did after the last change.
  ~SettingsXmlDocsConfigWidget() override;

  // Makes the row current and shows its type in the form.
  void setElemSelected(int row, int column);
  // Trims the name and XPointer fields in place and checks them: neither
  // empty, and with `checkUnique` a name no type has yet. With
  // `showMessages` the first failing check is shown as a warning.
  bool verifyUserInput(bool checkUnique, bool showMessages);
  // Writes the configuration file; false when it could not be written.
  bool saveConfiguration();

public Q_SLOTS:
  // Lists the configured types by name and selects the first.
  void buildView();
  // Takes the form's edits over into the type of the row being left.
  void onModelDataSave(QModelIndex& index);
  // Shows the type of the row that became current.
  void onModelDataSet(QModelIndex& index);
  void onAddAction();
  void onDeleteAction();
  void on_buttonBoxNewConfig_accepted();
  void on_buttonBoxNewConfig_rejected();

protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void setButtonTexts();
  void leaveAdding();

  std::unique_ptr<Ui_SettingsXmlDocsConfigWidget> ui;
  // True while the file holds what memory holds (after a successful save).
  bool saved = false;
};
