#include "settings/SettingsXmlDocsConfigDialog.h"

#include <QDir>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

#include "mainwindow/GuiConstants.h"
#include "settings/SettingsXmlDocsConfigWidget.h"
#include "settings/XmlSignatureConfig.h"
#include "ui_SettingsXmlDocsConfigDialog.h"

SettingsXmlDocsConfigDialog::SettingsXmlDocsConfigDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_SettingsXmlDocsConfigDialog)
{
  ui->setupUi(this);
  setWindowTitle(appDisplayName());
  setButtonTexts();
}

SettingsXmlDocsConfigDialog::~SettingsXmlDocsConfigDialog() = default;

void SettingsXmlDocsConfigDialog::setButtonTexts()
{
  if (QPushButton* close = ui->buttonBox->button(QDialogButtonBox::Close))
    close->setText(tr("Zamknij"));
}

void SettingsXmlDocsConfigDialog::buildView() { ui->widget_2->buildView(); }

void SettingsXmlDocsConfigDialog::on_buttonBox_rejected() { done(0); }

void SettingsXmlDocsConfigDialog::done(int result)
{
  // Every way of closing comes here (Close, the window's button, Escape).
  if (!ui->widget_2->saveConfiguration())
    QMessageBox::critical(nullptr, appDisplayName(),
                          tr("Nie udało się zapisać konfiguracji podpisu xml w pliku:\n%1")
                              .arg(QDir::toNativeSeparators(XmlSignatureConfig::filePath())));
  QDialog::done(result);
}

bool SettingsXmlDocsConfigDialog::event(QEvent* event)
{
  const bool handled = QDialog::event(event);
  // The button box resets its standard texts when the event reaches it,
  // which is after this widget's changeEvent: our texts go on afterwards.
  if (event->type() == QEvent::LanguageChange)
    setButtonTexts();
  return handled;
}

void SettingsXmlDocsConfigDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    setWindowTitle(appDisplayName());
  }
  QDialog::changeEvent(event);
}
