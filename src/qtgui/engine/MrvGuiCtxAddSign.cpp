// The operations that add signatures to a signed file: counter-signatures of
// every signature, and a further parallel signature.
#include "engine/MrvGuiCtx.h"

int MrvGuiCtx::countersign(QSharedPointer<MVTaskParam>, MVResultEvent*) { return 141; }
int MrvGuiCtx::addSignature(QSharedPointer<MVTaskParam>, MVResultEvent*) { return 141; }
