/*
 * Fills the tool bar with icon-only actions and turns the trigger of each one into a signal of the
 * bar. The window can therefore connect to the bar alone, while the public action pointers let it
 * enable, disable or check single buttons. The bar does no work of its own.
 */
#include "cards/CardDiagnosticToolBar.h"

#include <QAction>
#include <QIcon>

namespace {

// The bar is the action's parent and deletes it. The action has no text, so the tool tip is the
// only wording the user gets. Buttons appear in the order of the calls.
QAction* makeAction(QToolBar* bar, const char* icon, const QString& toolTip)
{
  auto* action = new QAction(QIcon(QString::fromLatin1(icon)), QString(), bar);
  action->setToolTip(toolTip);
  bar->addAction(action);
  return action;
}

}  // namespace

CardDiagnosticToolBar::CardDiagnosticToolBar(QWidget* parent) : QToolBar(parent)
{
  setObjectName(QStringLiteral("toolBar"));
  setIconSize(QSize(32, 32));
  setOrientation(Qt::Horizontal);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  addSeparator();
  refreshAction = makeAction(this, ":/images/images/reload-32.png", tr("Odśwież widok"));
  addSeparator();
  registerAction = makeAction(this, ":/images/images/cert-xp-42.png", tr("Zarejestruj certyfikat w systemie"));
  saveAction = makeAction(this, ":/images/images/cert-save-42.png", tr("Zapisz certyfikat na dysku"));
  adminPinAction = makeAction(this, ":/images/images/download.png", tr("Pobierz PIN Administratora"));
  loggingAction = makeAction(this, ":/images/images/show_doc.png", tr("Włącz logowanie"));
  // Qt flips the check mark before it emits triggered. Calling setChecked from code emits toggled
  // but not triggered, so correcting the button's state does not send setLoggingForKarven again.
  loggingAction->setCheckable(true);
  refreshAction->setObjectName(QStringLiteral("refreshAction"));
  registerAction->setObjectName(QStringLiteral("registerAction"));
  saveAction->setObjectName(QStringLiteral("saveAction"));
  adminPinAction->setObjectName(QStringLiteral("adminPinAction"));
  loggingAction->setObjectName(QStringLiteral("loggingAction"));

  connect(refreshAction, &QAction::triggered, this, &CardDiagnosticToolBar::refreshViewSlot);
  connect(registerAction, &QAction::triggered, this, &CardDiagnosticToolBar::registerCertificateSlot);
  connect(saveAction, &QAction::triggered, this, &CardDiagnosticToolBar::saveCertificateSlot);
  connect(adminPinAction, &QAction::triggered, this, &CardDiagnosticToolBar::downloadPinForThalesSlot);
  connect(loggingAction, &QAction::triggered, this, &CardDiagnosticToolBar::setLoggingForKarvenSlot);
}

void CardDiagnosticToolBar::refreshViewSlot() { Q_EMIT viewRefresh(); }
void CardDiagnosticToolBar::registerCertificateSlot() { Q_EMIT selectedCertificateRegister(); }
void CardDiagnosticToolBar::saveCertificateSlot() { Q_EMIT selectedCertificateSave(); }
void CardDiagnosticToolBar::downloadPinForThalesSlot() { Q_EMIT downloadPinForCurrentToken(); }
void CardDiagnosticToolBar::setLoggingForKarvenSlot() { Q_EMIT setLoggingForKarven(); }
void CardDiagnosticToolBar::createRaportSlot() { Q_EMIT raportCreate(); }
