#include "settings/SettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "engine/MrvGuiCtx.h"
#include "settings/Languages.h"

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent)
{
  // The pages read and write the profile through the core context; a
  // failure has shown its reason, and the dialog opens all the same.
  if (mrvGuiCtx != nullptr) {
    mrvGuiCtx->prepareProfile(false);
    mrvGuiCtx->init();
  }
  setObjectName(QStringLiteral("SettingsDialog"));

  languageModel = new QStandardItemModel(this);
  Languages::prepareModel(languageModel);
  languageComboBox = new QComboBox(this);
  languageComboBox->setObjectName(QStringLiteral("languageComboBox"));
  languageComboBox->setModel(languageModel);
  const QString current = mrvGuiCtx != nullptr ? mrvGuiCtx->getLanguage() : QString();
  const int index = Languages::getIndexOfLang(current);
  languageComboBox->setCurrentIndex(index >= 0 ? index : 0);
  // Connected after the current language is shown: only the user's choice
  // is passed on.
  connect(languageComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &SettingsDialog::onLanguageIndexChanged);

  languageLabel = new QLabel(this);
  languageLabel->setBuddy(languageComboBox);
  auto* form = new QFormLayout;
  form->addRow(languageLabel, languageComboBox);

  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch(1);
  layout->addWidget(buttonBox);
  retranslate();
}

SettingsDialog::~SettingsDialog()
{
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->deinit(false);
}

int SettingsDialog::execDialog()
{
  return exec();
}

void SettingsDialog::onLanguageIndexChanged(int index)
{
  const QString code = Languages::getLangAtIndex(index);
  if (!code.isEmpty())
    Q_EMIT languageChanged(code);
}

void SettingsDialog::changeEvent(QEvent* event)
{
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange)
    retranslate();
}

void SettingsDialog::retranslate()
{
  setWindowTitle(tr("Ustawienia"));
  languageLabel->setText(tr("Język:"));
}
