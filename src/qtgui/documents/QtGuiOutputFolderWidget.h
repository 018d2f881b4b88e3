#pragma once
// Where the outputs of the operation about to start go: next to each input
// file, or into one chosen folder. acceptSettings() validates the choice and
// puts it into the settings store's outputFolder (empty: next to the inputs),
// which the owner reads when it builds the tasks.
#include <QDir>
#include <QString>
#include <QWidget>

#include <memory>

class Ui_QtGuiOutputFolderWidget;

class QtGuiOutputFolderWidget : public QWidget {
  Q_OBJECT
public:
  explicit QtGuiOutputFolderWidget(QWidget* parent = nullptr);
  ~QtGuiOutputFolderWidget() override;

  // Texts and the starting choice for the engine's current operation; true.
  bool initCustomComponenets();
  // False, after telling the user why, keeps the dialog from starting.
  bool acceptSettings();
  // Saving next to the input files is chosen.
  bool isChecked() const;
  QString getOutputFileName() const;

public Q_SLOTS:
  void clearSelectedDirectoryLine();

Q_SIGNALS:
  void selectedDirectory(QDir selecletFolder);

private Q_SLOTS:
  void selectDirectory();
  void on_userFolderRadioButton_toggled(bool checked);

private:
  void setOutputFolder(const QString& folder);
  std::unique_ptr<Ui_QtGuiOutputFolderWidget> ui;
};
