// Module-level state of the shared library and its one-time global
// initialisation from the configuration files and KARVEN_PKCS11_* variables.
#ifndef PKCS11IMPL_MAIN_H
#define PKCS11IMPL_MAIN_H

#include <atomic>

#include "src/pkcs11/pkcs11impl/front/config.h"

extern CfgPkcs11ApiConfig& GetModuleConfig();
extern std::atomic<int> initialized;
extern bool bInitDelayed;

// 1 when the initialisation has run (now or before), 0 for the skipped,
// delayed run at load.
int Pkcs11InitializeGlobalData();
void dumpInitInfoEntry(int state, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#endif
