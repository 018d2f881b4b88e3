// A foreign authority's renewal resumed from its signed application
// (completed in place by the renewal flow).
#include "rezede/RezedeificationManager.h"

void RezedeificationManager::recertifyWithAgreement()
{
  recertify();
}

bool RezedeificationManager::getAndVerifyAgreement(QByteArray&, QString&, QByteArray&)
{
  return false;
}
