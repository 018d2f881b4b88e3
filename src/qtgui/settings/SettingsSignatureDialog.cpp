#include "settings/SettingsSignatureDialog.h"

#include "ui_SettingsSignatureDialog.h"

SettingsSignatureDialog::SettingsSignatureDialog(bool sealPage, QWidget* parent)
    : QDialog(parent), ui(new Ui_SettingsSignatureDialog), sealPage(sealPage)
{
  ui->setupUi(this);
}

SettingsSignatureDialog::~SettingsSignatureDialog() = default;

void SettingsSignatureDialog::showOptionsFormaPodpisu(bool, bool) {}
void SettingsSignatureDialog::showOptionsFormatPodpisu(bool, bool) {}
void SettingsSignatureDialog::showOptionsRodzajZobowiazania(bool, bool) {}
void SettingsSignatureDialog::showOptionsFormatRozszerzeniaPodpisu(bool, bool) {}
void SettingsSignatureDialog::showOptionsRozszerzenie(bool, bool) {}
QModelIndex SettingsSignatureDialog::setModelFromFilepath(const QString&) { return QModelIndex(); }
void SettingsSignatureDialog::getMVTaskParam(QSharedPointer<MVTaskParam>&) {}
void SettingsSignatureDialog::fillParams(QSharedPointer<MVTaskParam>&) {}
void SettingsSignatureDialog::setXadesEnvelopedEnabled(bool) {}
void SettingsSignatureDialog::adjust(QWidget*) {}
void SettingsSignatureDialog::on_buttonBox_accepted() { accept(); }
void SettingsSignatureDialog::on_buttonBox_rejected() { reject(); }
void SettingsSignatureDialog::changeEvent(QEvent* event) { QDialog::changeEvent(event); }
