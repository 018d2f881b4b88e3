/*
 * Puts the suite's system root before a path; null gives the root alone.
 */
#include "libut/SystemRoot.h"

std::string suiteSystemPath(const char* path) { return std::string(suiteSystemRoot()) + (path ? path : ""); }
