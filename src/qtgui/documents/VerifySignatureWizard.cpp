#include "documents/VerifySignatureWizard.h"

#include "documents/SelectFilesWizardPage.h"
#include "engine/MrvGuiCtx.h"

VerifySignatureWizard::VerifySignatureWizard(MrvOpType op, QWidget* parent) : MorvelanAbstractActionWizard(parent)
{
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->opType = op;
}

VerifySignatureWizard::~VerifySignatureWizard()
{
  if (mrvGuiCtx != nullptr) {
    mrvGuiCtx->resetGuiContext();
    mrvGuiCtx->deinit(false);
  }
}

bool VerifySignatureWizard::getVerifiedList(QStringList& list)
{
  list.clear();
  return true;
}

void VerifySignatureWizard::addFileList(const QStringList&) {}

void VerifySignatureWizard::setForceVerifyAskPin(bool) {}

void VerifySignatureWizard::setAccepted() { done(1); }

void VerifySignatureWizard::setRejected() { done(0); }

void VerifySignatureWizard::initializePage(int) {}

void VerifySignatureWizard::nextPageArchiveForm() { archiveMode = true; }

void VerifySignatureWizard::nextPageLongForm() { archiveMode = false; }
