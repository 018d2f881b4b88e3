#include "EnvLocale.h"

namespace {

// Built once from LC_ALL / LC_* / LANG; a broken environment keeps the current
// locale (null handle).
locale_t environmentLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

EnvLocaleScope::EnvLocaleScope() : m_previous(static_cast<locale_t>(0))
{
    const locale_t loc = environmentLocale();
    if (loc != static_cast<locale_t>(0))
        m_previous = uselocale(loc);
}

EnvLocaleScope::~EnvLocaleScope()
{
    if (m_previous != static_cast<locale_t>(0))
        uselocale(m_previous);
}
