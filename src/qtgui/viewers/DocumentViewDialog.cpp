#include "viewers/DocumentViewDialog.h"

DocumentViewDialog::DocumentViewDialog(QWidget* parent) : QDialog(parent) {}

DocumentViewDialog::~DocumentViewDialog() = default;

void DocumentViewDialog::setSignatureFile(const QString& path) { signatureFile = path; }

void DocumentViewDialog::analyzeSignatureFile() {}

void DocumentViewDialog::presentDocument() {}

void DocumentViewDialog::extractDocument() {}

void DocumentViewDialog::onCloseButtonClicked() { done(0); }
