/*
 * Runs the settings window around the pages in settingsWidget: the constructor readies the shared
 * mrvGuiCtx before building them, and the destructor calls deinit() on it. Saving goes through
 * checking, accepting and storing in turn, and leaves the window open whether or not it succeeds.
 * Closing the window takes the same path as the cancel button.
 */
#include "settings/SettingsDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QEvent>
#include <QMessageBox>
#include <QShowEvent>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "settings/SettingsTabWidget.h"
#include "ui_SettingsDialog.h"

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent, Qt::WindowFlags()), ui(new Ui_SettingsDialog)
{
  // The pages read the profile and the core context when they are built; a
  // failure has shown its reason, and the dialog opens all the same.
  if (mrvGuiCtx != nullptr) {
    mrvGuiCtx->prepareProfile(false);
    mrvGuiCtx->init();
  }
  ui->setupUi(this);
  setWindowTitle(appDisplayName());
  retranslate();
  connect(ui->saveButton, &QPushButton::clicked, this, &SettingsDialog::saveButtonCliked);
  connect(ui->cancelButton, &QPushButton::clicked, this, &SettingsDialog::cancelButtonCliked);
  setWindowFlags(Qt::WindowFlags());
  setAttribute(Qt::WA_AlwaysShowToolTips);
  ui->centralWidget->setAttribute(Qt::WA_AlwaysShowToolTips);
  ui->settingsWidget->setAttribute(Qt::WA_AlwaysShowToolTips);

  // Small screens: the dialog shrinks to what its pages need.
  const QRect desktop = QApplication::desktop()->geometry();
  // QRect::bottom() is top + height - 1, hence the + 1. A desktop 1080 high counts as tall, one of
  // 768 only shrinks the dialog, and one of 720 also sets the minimum of 510.
  const int height = desktop.bottom() - desktop.top() + 1;
  adjustPosition(parentWidget());
  if (height <= 899) {
    adjustSize();
    if (height <= 729) {
      setMinimumHeight(510);
      adjustSize();
    }
  }
  tallDesktop = height > 899;
  connect(ui->settingsWidget, &SettingsTabWidget::languageChanged, this, &SettingsDialog::languageChanged);
}

void SettingsDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  // Growth happens on the first show only, so later shows keep the size the dialog has by then.
  if (tallDesktop && !shownOnce)
    MVGuiUtils::growToScrolledContent(this, 120);
  shownOnce = true;
}

SettingsDialog::~SettingsDialog()
{
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->deinit(false);
  // This frees only the struct of pointers; the widgets are children of the dialog and go later,
  // in the QWidget destructor, so they outlive the deinit() above.
  delete ui;
}

int SettingsDialog::execDialog()
{
  // 0 equals QDialog::Rejected, so to the caller a PKCS#12 profile without a core context looks
  // like a cancelled dialog.
  if (mrvGuiCtx != nullptr && mrvGuiCtx->profileType == MRVPROFILE_TYPE_PKCS12 && mrvGuiCtx->ctx == nullptr)
    return 0;
  return exec();
}

void SettingsDialog::retranslate()
{
  ui->labelTitle->setText(tr("Ustawienia"));
  ui->cancelButton->setText(tr("Zamknij"));
  ui->saveButton->setText(tr("Zapisz"));
}

void SettingsDialog::saveButtonCliked()
{
  if (!ui->settingsWidget->checkSettings())
    return;
  if (!ui->settingsWidget->acceptSettings())
    return;
  if (mrvGuiCtx != nullptr && !mrvGuiCtx->saveSettings()) {
    QMessageBox::critical(nullptr, appDisplayName(),
                          tr("Nie udało się zapisać ustawień.\n%1").arg(mrvGuiCtx->saveSettingsError()),
                          QMessageBox::Ok);
    return;
  }
  QMessageBox::information(nullptr, appDisplayName(), tr("Ustawienia zostały zapisane"),
                           QMessageBox::Ok);
}

void SettingsDialog::cancelButtonCliked()
{
  ui->settingsWidget->cancel();
  ui->settingsWidget->onPendingActionsCanceled();
  reject();
}

void SettingsDialog::closeEvent(QCloseEvent* event)
{
  cancelButtonCliked();
  // reject() has already hidden the dialog, so the base handler does not reject it a second time.
  QDialog::closeEvent(event);
}

void SettingsDialog::changeEvent(QEvent* event)
{
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    // The form's own texts, then the dialog's ("Zamknij" over "Anuluj").
    ui->labelIcon->setText(QString());
    ui->labelTitle->setText(tr("Ustawienia"));
    ui->cancelButton->setText(tr("Anuluj"));
    ui->saveButton->setText(tr("Zapisz"));
    // This has to stay last, as it puts "Zamknij" back over the "Anuluj" just set.
    retranslate();
  }
}
