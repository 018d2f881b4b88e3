#include "documents/SignatureAttributesDialog.h"

#include <QEvent>

// Stand-in until the dialog's form lands.
class Ui_SignatureAttributesDialog {};

SignatureAttributesDialog::SignatureAttributesDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_SignatureAttributesDialog)
{
}

SignatureAttributesDialog::~SignatureAttributesDialog() = default;

bool SignatureAttributesDialog::buildView(const SigInfo*) { return true; }

void SignatureAttributesDialog::customAdjust() {}

void SignatureAttributesDialog::changeEvent(QEvent* event) { QDialog::changeEvent(event); }
