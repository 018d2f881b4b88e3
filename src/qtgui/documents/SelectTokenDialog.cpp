#include "documents/SelectTokenDialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "documents/SelectTokenWidget.h"
#include "mainwindow/WindowPlacement.h"
#include "ui_SelectTokenDialog.h"

SelectTokenDialog::SelectTokenDialog(QWidget* parent) : QDialog(parent), ui(new Ui_SelectTokenDialog)
{
  ui->setupUi(this);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SelectTokenDialog::on_buttonboxAccepted);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &SelectTokenDialog::on_buttonboxRejected);

  windowplacement::centre(this);
}

SelectTokenDialog::~SelectTokenDialog() = default;

void SelectTokenDialog::setTokens(const QList<TokenDescription>& tokens) { ui->widget->setTokens(tokens); }

TokenDescription SelectTokenDialog::getSelectedToken() const { return ui->widget->getSelectedToken(); }

void SelectTokenDialog::on_buttonboxAccepted()
{
  if (!getSelectedToken().label.isEmpty()) {
    done(QDialog::Accepted);
    return;
  }
  QMessageBox::warning(this, tr("Wybierz token"), tr("Nie wybrano tokenu"), QMessageBox::Ok);
}

void SelectTokenDialog::on_buttonboxRejected() { done(QDialog::Rejected); }

void SelectTokenDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    ui->retranslateUi(this);
  QDialog::changeEvent(event);
}
