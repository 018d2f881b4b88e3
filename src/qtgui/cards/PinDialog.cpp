#include "cards/PinDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

#include "engine/MVSecret.h"
#include "ui_PinDialog.h"

namespace {

struct Texts {
  QString title;
  QString message;
};

Texts textsFor(int type, bool pinMode)
{
  switch (type) {
  case 1:
    if (pinMode)
      return {PinDialog::tr("Wprowadzanie PIN-u"), PinDialog::tr("Podaj PIN chroniący klucz do podpisywania")};
    return {PinDialog::tr("Wprowadzanie hasła"), PinDialog::tr("Podaj hasło chroniące klucz do podpisywania")};
  case 2: return {PinDialog::tr("Wprowadzanie hasła"), PinDialog::tr("Podaj hasło chroniące klucz do szyfrowania")};
  case 8:
    return {PinDialog::tr("Wprowadzanie hasła"), PinDialog::tr("Podaj hasło chroniące nośnik punktów zaufania")};
  case 16:
    return {PinDialog::tr("Wprowadzanie PIN-u"),
            PinDialog::tr("Podaj dodatkowy PIN chroniący klucz do podpisywania")};
  case 32:
    return {PinDialog::tr("Wprowadzanie PIN-u"),
            PinDialog::tr("Podaj PIN#1 (PIN do karty). Jest on taki sam jak PIN do podpisu jeżeli podczas aktywacji "
                          "karty użyto ustawień domyślnych.")};
  case 64: return {PinDialog::tr("Wprowadzanie hasła do pieczęci"), PinDialog::tr("Podaj hasło do pieczęci.")};
  default: return {};
  }
}

}  // namespace

PinDialog::PinDialog(int /*context*/, int type, QWidget* parent, bool pinMode, QString windowTitle)
    : QDialog(parent), ui(new Ui_PinDialog)
{
  ui->setupUi(this);
  // The name every PIN field of the programs shares, so that scripted
  // answers find the field of either PIN dialog.
  ui->passwordLineEdit->setObjectName(QStringLiteral("pinEdit"));
  setWindowTitle(windowTitle);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  const Texts texts = textsFor(type, pinMode);
  ui->labelTitle->setText(texts.title);
  ui->labelMessage->setText(texts.message);

  ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Anuluj"));
  QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
  ok->setEnabled(false);
  // A blank entry cannot be accepted.
  connect(ui->passwordLineEdit, &QLineEdit::textChanged, this,
          [ok](const QString& text) { ok->setEnabled(mvHasNonBlank(text)); });
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &PinDialog::pin_accepted);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &PinDialog::pin_rejected);

  // A busy cursor set by the caller must not stay over the question.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  if (parent != nullptr) {
    const QRect p = parent->geometry();
    setGeometry(p.x() + (p.width() - width()) / 2, p.y() + (p.height() - height()) / 2, width(), height());
  }
}

PinDialog::~PinDialog()
{
  mvWipeEntry(ui->passwordLineEdit);
  mvWipeInPlace(accepted_);
  delete ui;
}

QString PinDialog::getPassword() const
{
  if (!accepted_.isEmpty())
    return accepted_;
  return ui->passwordLineEdit->text().trimmed();
}

void PinDialog::pin_accepted()
{
  // Without a trimmed copy: one would be left unwiped.
  if (!mvHasNonBlank(ui->passwordLineEdit->text()))
    return;
  accept();
}

void PinDialog::pin_rejected() { reject(); }

void PinDialog::done(int result)
{
  if (result == QDialog::Accepted && !mvHasNonBlank(ui->passwordLineEdit->text()))
    return;
  // A trimmed text is a copy apart from the field's buffer: the dialog keeps
  // it, and overwrites it when it goes, so that no caller's copy is left
  // behind unwiped.
  mvWipeInPlace(accepted_);
  accepted_.clear();
  if (result == QDialog::Accepted) {
    QString typed = ui->passwordLineEdit->text().trimmed();
    mvAppendCopy(accepted_, typed);
    mvWipe(typed);
  } else {
    mvWipeEntry(ui->passwordLineEdit);
  }
  QDialog::done(result);
}

void PinDialog::changeEvent(QEvent* event)
{
  QDialog::changeEvent(event);
  // The form's own texts come back; the heading and prompt of the type are
  // not applied again (the language is set before any PIN is asked).
  if (event->type() == QEvent::LanguageChange)
    ui->retranslateUi(this);
}
