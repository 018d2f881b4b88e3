#include "tolvo/TolvoPinDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/MVSecret.h"
#include "mainwindow/MorvelanMessageBox.h"

TolvoPinDialog::TolvoPinDialog(QDialog* parent) : QDialog(parent), edit_(new QLineEdit(this)), ok_(nullptr)
{
  setWindowTitle(QString::fromUtf8(APP_DISPLAY_NAME));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Podaj PIN podpisu z aplikacji mobilnej tolvo:"), this));
  edit_->setObjectName(QStringLiteral("pinEdit"));
  edit_->setEchoMode(QLineEdit::Password);
  layout->addWidget(edit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setEnabled(false);
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) { ok_->setEnabled(!t.isEmpty()); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TolvoPinDialog::~TolvoPinDialog() { mvWipeEntry(edit_); }

QString TolvoPinDialog::getPassword() const { return edit_->text(); }
