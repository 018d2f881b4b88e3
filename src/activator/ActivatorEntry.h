#pragma once
// The card activation program's start: the application context, the
// single-instance guard and the card activation window run modally. The
// program's main only calls it, so that tests run the program in process.
class GuiCtx;

// The application context of the running program (the card set-up dialogs
// reach it by this name); set by runActivator.
extern GuiCtx* activatorGuiCtx;

// The usage line written for a wrong command line.
inline constexpr const char kActivatorUsage[] = "Usage: morvelan_activator [activation code file path]\n";
// What "--help" prints: the usage line and what it means.
inline constexpr const char kActivatorHelp[] =
    "Usage: morvelan_activator [activation code file path]\n"
    "Activates a new card: decrypts the activation code (the file named, else asked for),\n"
    "sets the new PINs and imports the certificates.\n"
    "  -h, --help  print this help and exit\n"
    "  --version  print the program's name and version and exit\n";

// Exit codes: 0 the card was activated (the window ended accepted), 1 a
// failure or a closed window, 2 a usage error (more than one argument, or an
// unknown option); "--help" prints the help and gives 0. An application object is
// created unless one exists already.
int runActivator(int argc, char** argv, GuiCtx& context);
