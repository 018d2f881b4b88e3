#include "rezede/RezedeificationTimeDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "cardservice/BlueDialogStyle.h"

RezedeificationTimeDialog::RezedeificationTimeDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("RezedeificationTimeDialog"));
  setWindowTitle(QCoreApplication::translate("QObject", "MORVELAN Odnowienie certyfikatu"));
  setStyleSheet(QString::fromUtf8(kBlueDialogStyle));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* question = new QLabel(tr("Od kiedy ma obowiązywać nowy certyfikat?"), this);
  question->setWordWrap(true);
  layout->addWidget(question);
  m_now = new QRadioButton(tr("Od teraz"), this);
  m_now->setObjectName(QStringLiteral("nowButton"));
  m_now->setChecked(true);
  layout->addWidget(m_now);
  m_afterEnd = new QRadioButton(tr("Od końca ważności obecnego certyfikatu"), this);
  m_afterEnd->setObjectName(QStringLiteral("afterEndButton"));
  layout->addWidget(m_afterEnd);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->button(QDialogButtonBox::Ok)->setText(tr("Dalej"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("Anuluj"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

RezedeificationTimeDialog::~RezedeificationTimeDialog() = default;

RezedeificationParameters::DateChoice RezedeificationTimeDialog::getDateChoice() const
{
  return m_afterEnd->isChecked() ? RezedeificationParameters::AFTER_END_PREVIOUS : RezedeificationParameters::NOW;
}
