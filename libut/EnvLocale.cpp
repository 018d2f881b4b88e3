#include "EnvLocale.h"

namespace {

// Built once from LC_ALL / LC_CTYPE / LANG; a broken environment keeps the
// current locale (null handle). Only the character classification is taken:
// the conversions need the character set alone, and loading every category
// would read a dozen locale files at the first conversion (a log-in's PIN)
// and fail over a category that names a locale which is not installed.
locale_t environmentLocale()
{
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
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
