// The renewal of one certificate (completed in place by the renewal flow).
#include "rezede/RezedeificationManager.h"

void RezedeificationManager::recertify()
{
  throw RezedeificationException(tr("Anulowano operację."));
}

void RezedeificationManager::finishRecertification(const QByteArray&)
{
  throw RezedeificationException(tr("Anulowano operację."));
}
