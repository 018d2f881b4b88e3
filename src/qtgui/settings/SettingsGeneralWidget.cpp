#include "settings/SettingsGeneralWidget.h"

#include <QEvent>
#include <QLocale>
#include <QStandardItemModel>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "settings/Languages.h"
#include "ui_SettingsGeneralWidget.h"

SettingsGeneralWidget::SettingsGeneralWidget(QWidget* parent) : QWidget(parent), ui(new Ui_SettingsGeneralWidget)
{
  ui->setupUi(this);
  auto* model = new QStandardItemModel(ui->languageComboBox);
  Languages::prepareModel(model);
  ui->languageComboBox->setModel(model);
  Languages::fitList(ui->languageComboBox);
  // The stored language; without one (or with a code the list does not
  // hold) the one in use, which the program made the default locale when it
  // installed its catalogue: the field is never blank.
  QString shown = mrvGuiCtx != nullptr ? mrvGuiCtx->settings->GuiLang : QString();
  if (Languages::getIndexOfLang(shown) < 0)
    shown = QLocale().name().section(QLatin1Char('_'), 0, 0);
  if (Languages::getIndexOfLang(shown) < 0)
    shown = Languages::getSystemLang();
  ui->languageComboBox->setCurrentIndex(Languages::getIndexOfLang(shown));
  acceptedLanguage = shown;
  ui->dontUseNativeFileDialogsCheckBox->setChecked(mrvGuiCtx != nullptr &&
                                                   mrvGuiCtx->settings->DontUseNativeFileDialogs);
  // Connected after the stored values are shown: only the user's choices act.
  connect(ui->languageComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &SettingsGeneralWidget::languageCurrentIndexChanged);
  connect(ui->dontUseNativeFileDialogsCheckBox, &QCheckBox::clicked, this,
          &SettingsGeneralWidget::dontUseNativeFileDialogsClicked);
}

SettingsGeneralWidget::~SettingsGeneralWidget()
{
  delete ui;
}

QString SettingsGeneralWidget::currentLanguage() const
{
  return Languages::getLangAtIndex(ui->languageComboBox->currentIndex());
}

void SettingsGeneralWidget::languageCurrentIndexChanged(int idx)
{
  if (idx >= 0)
    Q_EMIT languageChanged(currentLanguage());
}

void SettingsGeneralWidget::dontUseNativeFileDialogsClicked(bool checked)
{
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->settings->DontUseNativeFileDialogs = checked;
}

bool SettingsGeneralWidget::acceptSettings()
{
  acceptedLanguage = currentLanguage();
  return true;
}

void SettingsGeneralWidget::cancel()
{
  if (currentLanguage() != acceptedLanguage)
    Q_EMIT languageChanged(acceptedLanguage);
}

void SettingsGeneralWidget::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange)
    return;
  setWindowTitle(tr("SettingsGeneralWidget"));
  ui->guiSettingsGroupBox->setTitle(tr("Ustawienia GUI"));
  ui->languageLabel->setText(tr("Język"));
  ui->dontUseNativeFileDialogsCheckBox->setText(tr("Użyj wbudowanych okien wyboru pliku"));
}
