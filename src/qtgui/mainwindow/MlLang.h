#pragma once
// ml::Lang, the language of user texts (0 Polish, 1 English, 2 Ukrainian,
// 3 Russian). The GUI shares the core's one definition: the core's text
// lookups take the same values the GUI passes them.
#include "src/pkcs11/pkcs11ErrorTranslations.h"

static_assert(ml::PL == 0 && ml::EN == 1 && ml::UA == 2 && ml::RU == 3, "ml::Lang values are fixed");
