#include "actions/DialogSign.h"

DialogSign::DialogSign(QWidget* parent, int top, bool seal) : MorvelanAbstractActionDialog(parent), seal(seal ? 1 : 0)
{
  (void)top;
  initCustomComponents();
}

DialogSign::~DialogSign() = default;

void DialogSign::setXmlExtendedDialog(bool on) { xmlExtended = on; }
QString DialogSign::createFileFilter() { return MorvelanAbstractActionDialog::createFileFilter(); }
void DialogSign::updateSignFormats() {}
void DialogSign::startAction() {}
void DialogSign::showOptionsDialog() {}
void DialogSign::displayResults() {}
void DialogSign::onTreeItemSelectionChanged(int) {}
