// Verification of a task and the status texts of signatures.
#include <QString>

#include "actions/MVResultEvent.h"
#include "engine/MrvGuiCtx.h"

int MrvGuiCtx::verifySignature(QSharedPointer<MVTaskParam>, MVResultEvent*) { return 141; }

void MrvGuiCtx::getSigStatus(GuiSignatureStatus&, bool, QString& text) { text.clear(); }

QString MrvGuiCtx::getReasonText(int) { return QString(); }
