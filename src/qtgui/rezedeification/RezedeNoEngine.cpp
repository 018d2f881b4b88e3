// The parts of the GUI library this program shares look for the signing
// program's operation engine through one pointer. This program has no
// engine: the pointer stays null, and those parts take their null branch.
#include "engine/MrvGuiCtx.h"

MrvGuiCtx* mrvGuiCtx = nullptr;
