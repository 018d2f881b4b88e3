// The time-stamp and counter-signature trees under a verified signature.
#include "engine/MrvGuiCtx.h"

int MrvGuiCtx::analyseTimeStamps(const SigInfo*, QTreeWidgetItem*, long& count, long& highestStatus)
{
  count = 0;
  highestStatus = 1;
  return 0;
}

int MrvGuiCtx::analyseArchiveTimeStamps(const SigInfo*, QTreeWidgetItem*, long& count)
{
  count = 0;
  return 0;
}

int MrvGuiCtx::analyseContrSignatures(const SigInfo*, QTreeWidgetItem*, int&, bool&, long&, int) { return 0; }
