// Internal to libut: runs a scope under the character set that the environment
// names (its LC_CTYPE category, the others those of the C locale),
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
