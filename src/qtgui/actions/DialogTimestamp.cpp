#include "actions/DialogTimestamp.h"

DialogTimestamp::DialogTimestamp(QWidget* parent) : MorvelanAbstractActionDialog(parent) { initCustomComponents(); }

DialogTimestamp::~DialogTimestamp() = default;

QString DialogTimestamp::createFileFilter() { return MorvelanAbstractActionDialog::createFileFilter(); }
void DialogTimestamp::startAction() {}
void DialogTimestamp::displayResults() {}
void DialogTimestamp::displayCancelResults() {}
