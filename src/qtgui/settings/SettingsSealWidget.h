#pragma once
// The seal page of the format settings: the extension mapping for seals with
// the format and packaging of each pattern (no ASiC), the time-stamp and the
// seal's hash algorithm. In operation mode (inside SettingsSignatureDialog)
// it also reads a task record's options and writes the chosen ones back.
// Like the signature page, its FileExtListView tells it to save the row left
// and show the row entered.
#include <QModelIndex>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "engine/MVTaskParam.h"

class QCheckBox;
class QStandardItemModel;
class Ui_SettingsSealWidget;

class SettingsSealWidget : public QWidget {
  Q_OBJECT
public:
  static constexpr int kEntryRole = Qt::UserRole + 1;
  static constexpr int kRemovingRole = Qt::UserRole + 5;

  explicit SettingsSealWidget(QWidget* parent = nullptr);
  ~SettingsSealWidget() override;

  void fillSettingsView(bool settingsMode);
  // Saves the page into the settings store and the core context; false after
  // the message when the core refused the hash or on an exception.
  bool acceptSettings();
  QModelIndex setModelFromFilepath(const QString& path);
  void getMVTaskParam(QSharedPointer<MVTaskParam>& task);
  void fillParams(QSharedPointer<MVTaskParam>& task);
  void setXadesEnvelopedEnabled(bool enabled);
  void enableEditButtons(bool enabled);
  // Forms 5 to 9 check the time-stamp box.
  void setSgnForm(int form);
  int getSgnForm() const { return sgnForm; }
  void retranslate() {}
  static void setReadOnly(QCheckBox* box, bool readOnly);

  void showOptionsFormatRozszerzeniaPodpisu(bool show);
  void showOptionsRozszerzenie(bool show);
  void enableOptionsFormatPodpisu(bool enable);
  void enableOptionsFormatRozszerzeniaPodpisu(bool enable);
  void enableOptionsRozszerzenie(bool enable);

public Q_SLOTS:
  void on_xadesRadioButton_toggled(bool checked);
  void on_cmsRadioButton_toggled(bool checked);
  void on_xadesEnvelopingCheckBox_toggled(bool checked);
  void on_xadesEnvelopedCheckBox_toggled(bool checked);
  void on_xadesDetachedCheckBox_toggled(bool checked);
  void onModelDataSave(QModelIndex& index);
  void onModelDataSet(QModelIndex& index);

protected:
  void changeEvent(QEvent* event) override;

private:
  void xadesPackagingChecked(QCheckBox* box, bool checked);

  std::unique_ptr<Ui_SettingsSealWidget> ui;
  std::unique_ptr<QStandardItemModel> model;
  int sgnForm = 4;
  bool settingsMode = false;
};
