#include "documents/RenameFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "ui_RenameFileDialog.h"

RenameFileDialog::RenameFileDialog(QWidget* parent) : QDialog(parent), ui(new Ui_RenameFileDialogClass)
{
  ui->setupUi(this);
  setWindowTitle(appDisplayName());
  // Action role: the box's own accepted and rejected signals never fire, so
  // OK can refuse a name without the box closing the dialog.
  QPushButton* ok = ui->buttonBox->addButton(tr("OK"), QDialogButtonBox::ActionRole);
  QPushButton* cancel = ui->buttonBox->addButton(tr("Anuluj"), QDialogButtonBox::ActionRole);
  connect(ok, &QPushButton::clicked, this, &RenameFileDialog::my_on_buttonBox_accepted);
  connect(cancel, &QPushButton::clicked, this, &RenameFileDialog::my_on_buttonBox_rejected);
  adjustSize();
}

RenameFileDialog::~RenameFileDialog() = default;

void RenameFileDialog::setNewFileName(const QString& name) { ui->lineEditNewFileName->setText(name); }

void RenameFileDialog::setActualFileName(const QString& name) { ui->actualFileName->setText(name); }

QString RenameFileDialog::getNewFileName() const { return ui->lineEditNewFileName->text(); }

void RenameFileDialog::my_on_buttonBox_accepted()
{
  if (QFileInfo(ui->lineEditNewFileName->text()).exists()) {
    ui->labelErrorText->setText(tr("Wskazany plik już istnieje.\nPodaj nazwę jeszcze nie istniejącego pliku."));
    return;
  }
  accept();
}

void RenameFileDialog::my_on_buttonBox_rejected() { reject(); }

void RenameFileDialog::on_buttonSelect_clicked()
{
  QFileDialog::Options options = QFileDialog::DontResolveSymlinks | QFileDialog::DontConfirmOverwrite;
  if (mrvGuiCtx == nullptr || mrvGuiCtx->settings == nullptr || mrvGuiCtx->settings->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  const QString name = QFileDialog::getSaveFileName(this, tr("Zapisz plik"), MVGuiUtils::getUserLastPath(),
                                                    tr("Wszystkie pliki (*.*)"), nullptr, options);
  if (name.isEmpty())
    return;
  ui->lineEditNewFileName->setText(name);
  ui->labelErrorText->clear();
  MVGuiUtils::setUserLastPath(QFileInfo(name).absolutePath());
}
