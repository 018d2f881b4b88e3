#include "rezede/RezedeificationCodeDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "cardservice/BlueDialogStyle.h"

RezedeificationCodeDialog::RezedeificationCodeDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("RezedeificationCodeDialog"));
  setWindowTitle(QCoreApplication::translate("QObject", "MORVELAN Odnowienie certyfikatu"));
  setStyleSheet(QString::fromUtf8(kBlueDialogStyle));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(tr("Wprowadź kod recertyfikacji otrzymany z centrum certyfikacji."), this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* form = new QFormLayout;
  m_code = new QLineEdit(this);
  m_code->setObjectName(QStringLiteral("codeEdit"));
  form->addRow(tr("Kod recertyfikacji:"), m_code);
  m_pokCode = new QLineEdit(this);
  m_pokCode->setObjectName(QStringLiteral("pokCodeEdit"));
  form->addRow(tr("Kod punktu (opcjonalnie):"), m_pokCode);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  m_next = buttons->button(QDialogButtonBox::Ok);
  m_next->setText(tr("Dalej"));
  m_next->setEnabled(false);
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("Anuluj"));
  layout->addWidget(buttons);
  connect(m_code, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_next->setEnabled(!text.trimmed().isEmpty()); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

RezedeificationCodeDialog::~RezedeificationCodeDialog()
{
  // The code is an access code: the field does not keep it.
  m_code->clear();
}

void RezedeificationCodeDialog::done(int result)
{
  if (result == QDialog::Accepted && getRezedeificationCode().isEmpty())
    return;
  QDialog::done(result);
}

QString RezedeificationCodeDialog::getRezedeificationCode() const
{
  return m_code->text().trimmed();
}

QString RezedeificationCodeDialog::getPokCode() const
{
  return m_pokCode->text().trimmed();
}
