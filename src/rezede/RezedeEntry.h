#pragma once
// The recertification program's start: the application context, the
// single-instance guard and the main window run modally. The program's main
// only calls it, so that tests run the program in process.
class GuiCtx;

// Always 0 once the context is up (a renewal's end, a closed window or a
// service that could not be reached, whose text was shown); 1 when the
// context fails or another instance runs. An application object is created
// unless one exists already.
int runRezede(int argc, char** argv, GuiCtx& context);
