#include "tolvo/TolvoPinDialog.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>

#include "engine/MVSecret.h"
#include "mainwindow/GuiConstants.h"
#include "ui_TolvoPinDialog.h"

TolvoPinDialog::TolvoPinDialog(QDialog* parent) : QDialog(parent), ui(new Ui_TolvoPinDialog)
{
  ui->setupUi(this);
#ifdef MORVELAN_REZEDE
  setWindowTitle(QObject::tr("MORVELAN Odnowienie certyfikatu"));
#else
  setWindowTitle(appDisplayName());
#endif
  // An arrow over the dialog even while the program shows the busy cursor;
  // left on the stack on purpose.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &TolvoPinDialog::pin_accepted);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &TolvoPinDialog::pin_rejected);
}

TolvoPinDialog::~TolvoPinDialog()
{
  mvWipeEntry(ui->passwordLineEdit);
  mvWipeInPlace(accepted_);
}

QString TolvoPinDialog::getPassword() const
{
  if (!accepted_.isEmpty())
    return accepted_;
  return ui->passwordLineEdit->text().trimmed();
}

void TolvoPinDialog::pin_accepted()
{
  // Without a trimmed copy: one would be left unwiped.
  if (!mvHasNonBlank(ui->passwordLineEdit->text()))
    return;
  accept();
}

void TolvoPinDialog::pin_rejected() { reject(); }

void TolvoPinDialog::done(int result)
{
  // Every way out (OK, Cancel, Escape, the title bar) passes here.
  mvWipeInPlace(accepted_);
  accepted_.clear();
  if (result == QDialog::Accepted) {
    QString typed = ui->passwordLineEdit->text().trimmed();
    mvAppendCopy(accepted_, typed);
    mvWipe(typed);
  }
  mvWipeEntry(ui->passwordLineEdit);
  QDialog::done(result);
}

void TolvoPinDialog::changeEvent(QEvent* event)
{
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    ui->headerLabel->setText(tr("Wprowadź PIN podpisu"));
    ui->textLabel->setText(
        tr("Uruchom aplikację tolvo na swoim telefonie\ni wprowadź PIN podpisu wyświetlany na ekranie."));
  }
}
