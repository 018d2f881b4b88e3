// The entry of morvelan_tolvoconfiguration; the program's whole start-up is
// the library's, so that the tests run it in process.
#include "TolvoConfigurationEntry.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/LimitSingleInstance.h"

// Named apart from the signing application's guard, which the GUI library
// that this program links defines.
LimitSingleInstance tolvoSingleInstance("MORVELAN_TOLVO_CONFIGURATION_SINGLE_INSTANCE_MUTEX");
MrvGuiCtx mrvGuiCtxObject;

int main(int argc, char** argv) { return tolvoConfigurationMain(argc, argv, mrvGuiCtxObject, tolvoSingleInstance); }
