/*
 * Follows a run through its progress events, using the bar's own value as the record of whether
 * the run is over. At 100 selectProgress() announces completion and closes the dialog; before
 * that, Cancel and a request to close the window both lead to onTaskCancel(), which emits the
 * request and leaves the dialog open.
 */
#include "documents/QtGuiProgressDialog.h"

#include <QCloseEvent>
#include <QPushButton>

#include "actions/MVResultEvent.h"
#include "mainwindow/GuiConstants.h"
#include "ui_QtGuiProgressDialog.h"

QtGuiProgressDialog::QtGuiProgressDialog(QWidget* parent) : QDialog(parent), ui(new Ui_QtGuiProgressDialog)
{
  ui->setupUi(this);
  setWindowTitle(appDisplayName());
  showNormal();
  ui->progressBar->setValue(0);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QtGuiProgressDialog::onTaskCancel);
  if (QPushButton* cancel = ui->buttonBox->button(QDialogButtonBox::Cancel))
    cancel->setText(tr("Anuluj"));
  setCursor(Qt::BusyCursor);
}

QtGuiProgressDialog::~QtGuiProgressDialog() = default;

void QtGuiProgressDialog::setActionLabel(QString txt) { ui->groupBox->setTitle(txt); }

void QtGuiProgressDialog::setFileNameLabel(QString txt) { ui->fileNameLabel->setText(txt); }

void QtGuiProgressDialog::selectProgress(ProgressBarEvent progressEvent)
{
  // Has to come before close(): closeEvent() reads the bar, and with a value below 100 it would
  // cancel instead.
  ui->progressBar->setValue(progressEvent.value);
  ui->fileNameLabel->setText(progressEvent.fileName);
  if (progressEvent.value == 100) {
    Q_EMIT tasksExecutionCompleted();
    close();
  }
}

void QtGuiProgressDialog::onTaskCancel()
{
  ui->cancellingLabel->setText(tr("Anulowanie. Proszę czekać."));
  ui->buttonBox->setEnabled(false);
  Q_EMIT tasksExecutionCancelled();
}

void QtGuiProgressDialog::closeEvent(QCloseEvent* event)
{
  if (ui->progressBar->value() == 100) {
    event->accept();
    return;
  }
  onTaskCancel();
  event->ignore();
}
