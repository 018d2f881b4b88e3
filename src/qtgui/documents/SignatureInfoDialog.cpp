#include "documents/SignatureInfoDialog.h"

SignatureInfoDialog::SignatureInfoDialog(QWidget* parent) : QDialog(parent) {}

SignatureInfoDialog::~SignatureInfoDialog() = default;

void SignatureInfoDialog::buildView(const QString&) {}

void SignatureInfoDialog::onCloseButtonClicked() { done(0); }
