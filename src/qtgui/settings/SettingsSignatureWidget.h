#pragma once
// The signature page of the format settings: the extension mapping for
// signatures with the format and packaging of each pattern, the signature
// form, the commitment type and the algorithms. In operation mode (inside
// SettingsSignatureDialog) it also reads a task record's options and writes
// the chosen ones back into a record.
//
// The list is a FileExtListView over a one-column QStandardItemModel (the
// pattern as text, the entry in Qt::UserRole + 1, the removal marker in
// Qt::UserRole + 5); the view tells the page to save the row left and show
// the row entered, and edits, adds and deletes rows.
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "engine/MVTaskParam.h"

class QCheckBox;
class QComboBox;
class QStandardItemModel;
class Ui_SettingsSignatureWidget;

class SettingsSignatureWidget : public QWidget {
  Q_OBJECT
public:
  // Item roles of the extension list.
  static constexpr int kEntryRole = Qt::UserRole + 1;
  static constexpr int kRemovingRole = Qt::UserRole + 5;

  explicit SettingsSignatureWidget(QWidget* parent = nullptr);
  ~SettingsSignatureWidget() override;

  // Fills every control from the settings store and the signature mapping;
  // called once, right after construction.
  void fillSettingsView(bool settingsMode);
  // Saves the page into the settings store and the core context; false when
  // the core refused an algorithm option.
  bool acceptSettings();
  // Selects and shows the mapping entry that applies to the file `path`.
  QModelIndex setModelFromFilepath(const QString& path);
  // Writes the chosen format, packaging and form into `task`.
  void getMVTaskParam(QSharedPointer<MVTaskParam>& task);
  // Shows the format, packaging and form of `task`.
  void fillParams(QSharedPointer<MVTaskParam>& task);
  void setXadesEnvelopedEnabled(bool enabled);
  void enableEditButtons(bool enabled);
  // Remembers the form and sets the time-stamp and OCSP boxes from it.
  void setSgnForm(int form);
  int getSgnForm() const { return sgnForm; }
  // Re-sets the commitment texts in the current language.
  void retranslate();
  // A read-only box ignores the mouse and takes no focus.
  static void setReadOnly(QCheckBox* box, bool readOnly);

  void showOptionsFormaPodpisu(bool show);
  void enableOptionsFormaPodpisu(bool enable);
  void showOptionsFormatPodpisu(bool show);
  void enableOptionsFormatPodpisu(bool enable);
  void showOptionsCommitmentType(bool show);
  void enableOptionsCommitmentType(bool enable);
  void showOptionsFormatRozszerzeniaPodpisu(bool show);
  void enableOptionsFormatRozszerzeniaPodpisu(bool enable);
  void showOptionsRozszerzenie(bool show);
  void enableOptionsRozszerzenie(bool enable);
  void showOptionsCadesExtenstion(bool show);

public Q_SLOTS:
  void on_addCommitmentCheckBox_stateChanged(int state);
  void on_smimeRadioButton_toggled(bool checked);
  void on_padesRadioButton_toggled(bool checked);
  void on_padesGraphicRadioButton_toggled(bool checked);
  void on_asicRadioButton_toggled(bool checked);
  void on_xadesRadioButton_toggled(bool checked);
  void on_xadesEnvelopingCheckBox_toggled(bool checked);
  void on_xadesEnvelopedCheckBox_toggled(bool checked);
  void on_xadesDetachedCheckBox_toggled(bool checked);
  void on_cmsRadioButton_toggled(bool checked);
  void on_timestampCheckBox_toggled(bool checked);
  void onModelDataSave(QModelIndex& index);
  void onModelDataSet(QModelIndex& index);

protected:
  void changeEvent(QEvent* event) override;

private:
  bool setAlgorithm(QComboBox* box, long& setting, long option);
  // The packaging boxes of XAdES act as one choice of three.
  void xadesPackagingChecked(QCheckBox* box, bool checked);
  SgnTypeGui packagingOnPage() const;
  SgnFormatGui formatOnPage() const;
  void fillCommitmentCombo();

  std::unique_ptr<Ui_SettingsSignatureWidget> ui;
  std::unique_ptr<QStandardItemModel> model;  // lives as long as the page
  int sgnForm = 4;
  int commitmentType = 0;
  bool settingsMode = false;
};
