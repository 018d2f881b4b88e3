#include "documents/RaportDialog.h"

#include <QEvent>

// Stand-in until the dialog's form lands: keeps the text only.
class Ui_RaportDialog {};

RaportDialog::RaportDialog(QWidget* parent) : QDialog(parent), ui(new Ui_RaportDialog) {}

RaportDialog::~RaportDialog() = default;

void RaportDialog::setRaportIcon(RaportStatusIcon) {}

void RaportDialog::appendRaport(const QString& text)
{
  if (raport.isEmpty())
    raport = text;
}

void RaportDialog::on_buttonBox_accepted() {}

void RaportDialog::on_buttonBox_rejected() { reject(); }

void RaportDialog::changeEvent(QEvent* event) { QDialog::changeEvent(event); }
