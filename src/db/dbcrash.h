#pragma once
// Crash hook for the crash-safety tests of the stores. A store calls it between its durable
// write steps. It does nothing unless the environment variable MRV_DB_CRASH_AT names `step`
// or is "any:<n>" and this is the n-th call (counting from 1); then the process ends at once
// (_exit(99)), as if it had been killed there. The variable is read once, on the first
// call; a forked child reads it again on its own first call.
void dbCrashPoint(const char* step);
