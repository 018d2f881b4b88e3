#include "cards/PinDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/MVSecret.h"

namespace {

QString promptFor(int kind, bool pinWording)
{
  switch (kind) {
  case 2: return PinDialog::tr("Podaj hasło do klucza deszyfrującego:");
  case 8: return PinDialog::tr("Podaj hasło do nośnika punktu zaufania:");
  case 16: return PinDialog::tr("Podaj PIN do dodatkowego klucza podpisującego:");
  case 64: return PinDialog::tr("Podaj hasło do pieczęci:");
  default: return pinWording ? PinDialog::tr("Podaj PIN:") : PinDialog::tr("Podaj hasło:");
  }
}

}  // namespace

PinDialog::PinDialog(int /*profileType*/, int kind, QWidget* parent, bool pinWording, QString title)
    : QDialog(parent), edit_(new QLineEdit(this)), ok_(nullptr)
{
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(promptFor(kind, pinWording), this));
  edit_->setObjectName(QStringLiteral("pinEdit"));
  edit_->setEchoMode(QLineEdit::Password);
  layout->addWidget(edit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setEnabled(false);
  // A blank entry cannot be accepted.
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) { ok_->setEnabled(mvHasNonBlank(t)); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

PinDialog::~PinDialog() { mvWipeEntry(edit_); }

QString PinDialog::getPassword() const { return edit_->text().trimmed(); }

void PinDialog::done(int result)
{
  if (result == QDialog::Accepted && !mvHasNonBlank(edit_->text()))
    return;
  QDialog::done(result);
}
