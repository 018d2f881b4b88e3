// The signature information model of one signed file.
#include "engine/MrvGuiCtx.h"

void MrvGuiCtx::buidModelSignedDocument(const QString&, QStandardItem*) {}

void MrvGuiCtx::buildModelContrSignature(const SigInfo*, QStandardItem*, int) {}

QList<QPair<QString, QString>> MrvGuiCtx::getSignatureSignedAttributes(const SigInfo*) { return {}; }
