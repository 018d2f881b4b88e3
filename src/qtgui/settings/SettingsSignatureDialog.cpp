#include "settings/SettingsSignatureDialog.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/WindowPlacement.h"
#include "settings/SettingsSealWidget.h"
#include "settings/SettingsSignatureWidget.h"
#include "ui_SettingsSignatureDialog.h"

namespace {

// A desktop at most this high gets a dialog that leaves room for panels.
constexpr int kLowDesktopHeight = 899;
constexpr int kDesktopReserve = 120;
// Grown to its page's content, the dialog leaves room for its title bar
// only: the screen's free area already leaves out the desktop's panels.
constexpr int kTitleBarReserve = 40;

// Grows `dialog` to its page's content and centres it again as it opened
// (on its parent or the screen's free area), inside that area. Not about
// where it stands: just after the show Qt's record of a window's place can
// still be an earlier one than the window manager's, and a dialog placed
// from it would open in the screen's corner.
void growAndKeepOnScreen(QWidget* dialog)
{
  const QSize before = dialog->size();
  MVGuiUtils::growToScrolledContent(dialog, kTitleBarReserve);
  if (dialog->size() != before)
    windowplacement::centre(dialog);
}

}  // namespace

SettingsSignatureDialog::SettingsSignatureDialog(bool sealPage, QWidget* parent)
    : QDialog(parent, Qt::WindowFlags()), ui(new Ui_SettingsSignatureDialog), sealPage(sealPage)
{
  ui->setupUi(this);
  setWindowTitle(appDisplayName());
  setAttribute(Qt::WA_AlwaysShowToolTips);
  // No dialog flags: the window manager's plain window. A dialog given a
  // parent stays a window of its own.
  setWindowFlags(parent != nullptr ? Qt::Window : Qt::WindowFlags());

  if (sealPage) {
    ui->settingsSignatureWidget->hide();
    ui->settingsSealWidget->setAttribute(Qt::WA_AlwaysShowToolTips);
    ui->settingsSealWidget->fillSettingsView(false);
    ui->settingsSealWidget->enableEditButtons(false);
  } else {
    ui->settingsSealWidget->hide();
    ui->settingsSignatureWidget->setAttribute(Qt::WA_AlwaysShowToolTips);
    ui->settingsSignatureWidget->fillSettingsView(false);
    ui->settingsSignatureWidget->enableEditButtons(false);
    if (mrvGuiCtx != nullptr && mrvGuiCtx->opType == MRV_OP_SIGN) {
      // The page keeps the symmetric algorithm hidden anyway; signing never
      // shows it.
      if (auto* label = ui->settingsSignatureWidget->findChild<QWidget*>(QStringLiteral("symAlgLabel")))
        label->hide();
      if (auto* combo = ui->settingsSignatureWidget->findChild<QWidget*>(QStringLiteral("symAlgComboBox")))
        combo->hide();
    }
  }
  if (QPushButton* cancel = ui->buttonBox->button(QDialogButtonBox::Cancel))
    cancel->setText(tr("Anuluj"));

  const int desktopHeight = QApplication::desktop()->geometry().height();
  if (desktopHeight <= kLowDesktopHeight) {
    setMinimumHeight(desktopHeight - kDesktopReserve);
    adjustSize();
  }
}

void SettingsSignatureDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  if (!shownOnce) {
    growAndKeepOnScreen(this);
    // The options a file's own dialog shows or fills in after it was built
    // (its formats, the hash row) reach the page's layout only once the
    // pending events have run: each new layout of a page is measured again.
    for (QScrollArea* area : findChildren<QScrollArea*>())
      if (area->widget() != nullptr)
        area->widget()->installEventFilter(this);
  }
  shownOnce = true;
}

bool SettingsSignatureDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::LayoutRequest && !growQueued && isVisible()) {
    growQueued = true;
    QTimer::singleShot(0, this, [this] {
      growQueued = false;
      growAndKeepOnScreen(this);
    });
  }
  return QDialog::eventFilter(watched, event);
}

SettingsSignatureDialog::~SettingsSignatureDialog() = default;

void SettingsSignatureDialog::showOptionsFormaPodpisu(bool show, bool enable)
{
  if (sealPage)
    return;
  ui->settingsSignatureWidget->showOptionsFormaPodpisu(show);
  ui->settingsSignatureWidget->enableOptionsFormaPodpisu(enable);
}

void SettingsSignatureDialog::showOptionsFormatPodpisu(bool show, bool enable)
{
  if (sealPage)
    return;
  ui->settingsSignatureWidget->showOptionsFormatPodpisu(show);
  ui->settingsSignatureWidget->enableOptionsFormatPodpisu(enable);
}

void SettingsSignatureDialog::showOptionsRodzajZobowiazania(bool show, bool enable)
{
  if (sealPage)
    return;
  ui->settingsSignatureWidget->showOptionsCommitmentType(show);
  ui->settingsSignatureWidget->enableOptionsCommitmentType(enable);
}

void SettingsSignatureDialog::showOptionsFormatRozszerzeniaPodpisu(bool show, bool enable)
{
  if (sealPage) {
    ui->settingsSealWidget->showOptionsFormatRozszerzeniaPodpisu(show);
    ui->settingsSealWidget->enableOptionsFormatRozszerzeniaPodpisu(enable);
  } else {
    ui->settingsSignatureWidget->showOptionsFormatRozszerzeniaPodpisu(show);
    ui->settingsSignatureWidget->enableOptionsFormatRozszerzeniaPodpisu(enable);
  }
}

void SettingsSignatureDialog::showOptionsRozszerzenie(bool show, bool enable)
{
  if (sealPage) {
    ui->settingsSealWidget->showOptionsRozszerzenie(show);
    ui->settingsSealWidget->enableOptionsRozszerzenie(enable);
  } else {
    ui->settingsSignatureWidget->showOptionsRozszerzenie(show);
    ui->settingsSignatureWidget->enableOptionsRozszerzenie(enable);
  }
}

QModelIndex SettingsSignatureDialog::setModelFromFilepath(const QString& path)
{
  return sealPage ? ui->settingsSealWidget->setModelFromFilepath(path)
                  : ui->settingsSignatureWidget->setModelFromFilepath(path);
}

void SettingsSignatureDialog::getMVTaskParam(QSharedPointer<MVTaskParam>& task)
{
  if (sealPage)
    ui->settingsSealWidget->getMVTaskParam(task);
  else
    ui->settingsSignatureWidget->getMVTaskParam(task);
}

void SettingsSignatureDialog::fillParams(QSharedPointer<MVTaskParam>& task)
{
  if (sealPage)
    ui->settingsSealWidget->fillParams(task);
  else
    ui->settingsSignatureWidget->fillParams(task);
}

void SettingsSignatureDialog::setXadesEnvelopedEnabled(bool enabled)
{
  if (sealPage)
    ui->settingsSealWidget->setXadesEnvelopedEnabled(enabled);
  else
    ui->settingsSignatureWidget->setXadesEnvelopedEnabled(enabled);
}

void SettingsSignatureDialog::adjust(QWidget* parent)
{
  adjustSize();
  adjustPosition(parent);
}

void SettingsSignatureDialog::on_buttonBox_accepted()
{
  const bool saved =
      sealPage ? ui->settingsSealWidget->acceptSettings() : ui->settingsSignatureWidget->acceptSettings();
  if (saved)
    accept();
}

void SettingsSignatureDialog::on_buttonBox_rejected() { reject(); }

void SettingsSignatureDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange) {
    ui->labelIcon->setText(QString());
    ui->labelTitle->setText(tr("Ustawienia"));
  }
  QDialog::changeEvent(event);
}
