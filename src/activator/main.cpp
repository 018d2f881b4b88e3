// The entry of morvelan_activator: everything runs in runActivator.
#include "activator/ActivatorEntry.h"
#include "rezedeification/GuiCtx.h"

namespace {

// The program's one application context, for the whole process.
GuiCtx programContext(GuiCtx::Activator);

}  // namespace

int main(int argc, char** argv) { return runActivator(argc, argv, programContext); }
