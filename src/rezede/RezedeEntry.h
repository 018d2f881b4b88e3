#pragma once
// The recertification program's start: the application context, the
// single-instance guard and the main window run modally. The program's main
// only calls it, so that tests run the program in process.
class GuiCtx;

// Always 0 once the context is up (a renewal's end, a closed window or a
// service that could not be reached, whose text was shown); 1 when the
// context fails or another instance runs. An application object is created
// unless one exists already.
// "--help" prints the usage and gives 0; an argument (the program takes
// none) prints it on the error output and gives 2.
int runRezede(int argc, char** argv, GuiCtx& context);

inline constexpr const char kRezedeUsage[] =
    "Usage: morvelan_rezede\n"
    "Renews the qualified certificate on a card through the certification authority's services\n"
    "and activates new cards; takes no arguments.\n"
    "  -h, --help  print this help and exit\n"
    "  --version  print the program's name and version and exit\n";
