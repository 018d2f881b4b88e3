#include "actions/DialogAddSignature.h"

DialogAddSignature::DialogAddSignature(QWidget* parent) : MorvelanAbstractActionDialog(parent) { initCustomComponents(); }

DialogAddSignature::~DialogAddSignature() = default;

QString DialogAddSignature::createFileFilter() { return MorvelanAbstractActionDialog::createFileFilter(); }
void DialogAddSignature::startAction() {}
void DialogAddSignature::displayResults() {}
void DialogAddSignature::displayCancelResults() {}
void DialogAddSignature::showOptionsDialog() {}
