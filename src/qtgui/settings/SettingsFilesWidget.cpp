#include "settings/SettingsFilesWidget.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>

#include "documents/TextQLineEditFilter.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"
#include "ui_SettingsFilesWidget.h"

namespace {

// One output-folder row: its widgets and its two fields of the store.
struct FolderRow {
  QCheckBox* check;
  QLineEdit* line;
  QPushButton* button;
  bool* on;
  QString* folder;
};

}  // namespace

SettingsFilesWidget::SettingsFilesWidget(QWidget* parent) : QWidget(parent), ui(new Ui_SettingsFilesWidget)
{
  ui->setupUi(this);
  ConfManager* s = mrvGuiCtx != nullptr ? mrvGuiCtx->settings : nullptr;
  const FolderRow rows[] = {
      {ui->protPathCheckBox, ui->protectPathLineEdit, ui->protectPathPushButton,
       s ? &s->ProtFilesOutDirectoryOn : nullptr, s ? &s->ProtFilesOutDirectory : nullptr},
      {ui->unprotPathCheckBox, ui->unprotectPathlineEdit, ui->unprotectPathPushButton,
       s ? &s->UnprotFilesOutDirectoryOn : nullptr, s ? &s->UnprotFilesOutDirectory : nullptr},
      {ui->sealPathCheckBox, ui->sealPathLineEdit, ui->sealPathPushButton, s ? &s->SealFilesOutDirectoryOn : nullptr,
       s ? &s->SealFilesOutDirectory : nullptr},
  };
  for (const FolderRow& r : rows) {
    // setupUi has connected the row's slots by name: checking the box sets
    // the row up the same way.
    if (r.on != nullptr && *r.on) {
      r.line->setEnabled(true);
      r.line->setReadOnly(false);
      r.line->setText(QDir::toNativeSeparators(*r.folder));
      r.button->setEnabled(true);
      r.check->setChecked(true);
    } else {
      r.button->setEnabled(false);
      r.line->setReadOnly(true);
      r.check->setChecked(false);
    }
  }
  // Escape in a folder field empties it and goes no further.
  void (SettingsFilesWidget::*clears[])() = {&SettingsFilesWidget::clearProtectPathLine,
                                             &SettingsFilesWidget::clearUnprotectPathLine,
                                             &SettingsFilesWidget::clearSealPathLine};
  for (int i = 0; i < 3; ++i) {
    auto* filter = new TextQLineEditFilter(this);
    rows[i].line->installEventFilter(filter);
    connect(filter, &TextQLineEditFilter::requireLineCleared, this, clears[i]);
  }
}

SettingsFilesWidget::~SettingsFilesWidget()
{
  delete ui;
}

void SettingsFilesWidget::rowChecked(int state, QLineEdit* line, QPushButton* button)
{
  const bool checked = state != 0;
  button->setEnabled(checked);
  line->setReadOnly(!checked);
}

void SettingsFilesWidget::on_protPathCheckBox_stateChanged(int state)
{
  rowChecked(state, ui->protectPathLineEdit, ui->protectPathPushButton);
}

void SettingsFilesWidget::on_unprotPathCheckBox_stateChanged(int state)
{
  rowChecked(state, ui->unprotectPathlineEdit, ui->unprotectPathPushButton);
}

void SettingsFilesWidget::on_sealPathCheckBox_stateChanged(int state)
{
  rowChecked(state, ui->sealPathLineEdit, ui->sealPathPushButton);
}

void SettingsFilesWidget::chooseFolder(QLineEdit* line)
{
  QFileDialog::Options options = QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks;
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  const QString dir =
      QFileDialog::getExistingDirectory(this, tr("Wybierz katalog"), MVGuiUtils::getUserLastPath(), options);
  if (dir.isEmpty())
    return;
  MVGuiUtils::setUserLastPath(dir);
  line->setText(QDir::toNativeSeparators(dir));
}

void SettingsFilesWidget::on_protectPathPushButton_clicked()
{
  chooseFolder(ui->protectPathLineEdit);
}

void SettingsFilesWidget::on_unprotectPathPushButton_clicked()
{
  chooseFolder(ui->unprotectPathlineEdit);
}

void SettingsFilesWidget::on_sealPathPushButton_clicked()
{
  chooseFolder(ui->sealPathLineEdit);
}

void SettingsFilesWidget::clearProtectPathLine()
{
  ui->protectPathLineEdit->clear();
}

void SettingsFilesWidget::clearUnprotectPathLine()
{
  ui->unprotectPathlineEdit->clear();
}

void SettingsFilesWidget::clearSealPathLine()
{
  ui->sealPathLineEdit->clear();
}

bool SettingsFilesWidget::acceptSettings()
{
  if (mrvGuiCtx == nullptr)
    return false;
  ConfManager* s = mrvGuiCtx->settings;
  const FolderRow rows[] = {
      {ui->protPathCheckBox, ui->protectPathLineEdit, ui->protectPathPushButton, &s->ProtFilesOutDirectoryOn,
       &s->ProtFilesOutDirectory},
      {ui->unprotPathCheckBox, ui->unprotectPathlineEdit, ui->unprotectPathPushButton, &s->UnprotFilesOutDirectoryOn,
       &s->UnprotFilesOutDirectory},
      {ui->sealPathCheckBox, ui->sealPathLineEdit, ui->sealPathPushButton, &s->SealFilesOutDirectoryOn,
       &s->SealFilesOutDirectory},
  };
  for (const FolderRow& r : rows)
    r.line->setText(r.line->text().trimmed());
  for (const FolderRow& r : rows) {
    const QString text = r.line->text();
    if (r.check->isChecked() && !text.isEmpty()) {
      if (!QDir(text).exists() && !QDir().mkpath(text))
        return false;
      *r.on = true;
      *r.folder = QDir::fromNativeSeparators(text);
    } else {
      // The folder text stays; switched off, it is not written.
      *r.on = false;
    }
  }
  return true;
}

void SettingsFilesWidget::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange)
    return;
  setWindowTitle(tr("Form"));
  ui->groupBox_2->setTitle(tr("Katalogi wyjściowe"));
  ui->protPathCheckBox->setText(tr("Przy składaniu podpisu, umieść dokumenty wynikowe we wskazanym katalogu :"));
  ui->unprotPathCheckBox->setText(tr("Umieść weryfikowane dokumenty we wskazanym katalogu :"));
  ui->sealPathCheckBox->setText(tr("Przy składaniu pieczęci, umieść dokumenty wynikowe we wskazanym katalogu:"));
  ui->protectPathPushButton->setText(tr("Wskaż..."));
  ui->unprotectPathPushButton->setText(tr("Wskaż..."));
  ui->sealPathPushButton->setText(tr("Wskaż..."));
}
