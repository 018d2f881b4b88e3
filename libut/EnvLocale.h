// Internal to libut: runs a scope under the locale that the environment names,
// switched for the calling thread only (uselocale), so that conversions never
// change the process-wide locale while other threads use it.
#ifndef LIBUT_ENVLOCALE_H
#define LIBUT_ENVLOCALE_H

#include <locale.h>

class EnvLocaleScope {
public:
    EnvLocaleScope();
    ~EnvLocaleScope();
    EnvLocaleScope(const EnvLocaleScope&) = delete;
    EnvLocaleScope& operator=(const EnvLocaleScope&) = delete;

private:
    locale_t m_previous;
};

#endif
