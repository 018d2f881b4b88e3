#pragma once
// The start-up of the remote-signing configuration program: settings,
// profile and core through the operation engine, then the configuration
// window until it closes, then the cloud-token file's path into the settings
// when none was stored.
class LimitSingleInstance;
class MrvGuiCtx;

// The program's exit code (0 after the window closed, 1 when start-up
// failed). Creates the application object unless one exists already, and
// then destroys it again before returning.
int tolvoConfigurationMain(int& argc, char** argv, MrvGuiCtx& ctx, const LimitSingleInstance& guard);
