// The entry of morvelan_rezede: everything runs in runRezede.
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeEntry.h"

namespace {

// The program's one application context, for the whole process.
GuiCtx programContext(GuiCtx::Rezede);

}  // namespace

int main(int argc, char** argv) { return runRezede(argc, argv, programContext); }
