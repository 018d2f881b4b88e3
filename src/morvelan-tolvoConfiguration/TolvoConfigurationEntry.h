#pragma once
// The start-up of the remote-signing configuration program: settings,
// profile and core through the operation engine, then the configuration
// window until it closes, then the cloud-token file's path into the settings
// when none was stored.
class LimitSingleInstance;
class MrvGuiCtx;

// The program's exit code (0 after the window closed, 1 when start-up
// failed, 2 for an argument: the program takes none; "--help" prints the
// usage and gives 0). Creates the application object unless one exists already, and
// then destroys it again before returning.
inline constexpr const char kTolvoConfigurationUsage[] =
    "Usage: morvelan_tolvoconfiguration\n"
    "Registers this device with the remote-signing service, fetches its keys and certificates\n"
    "into the cloud-token configuration and deletes cloud tokens; takes no arguments.\n"
    "  -h, --help  print this help and exit\n"
    "  --version  print the program's name and version and exit\n";

int tolvoConfigurationMain(int& argc, char** argv, MrvGuiCtx& ctx, const LimitSingleInstance& guard);
