// Public headers of the crypto library's foundation.
#ifndef LVBASIC_H
#define LVBASIC_H

#include "LvTypes.h"
#include "LvException.h"
#include "LvOctMem.h"
#include "LvWordMem.h"
#include "LvConv.h"
#include "LvDer.h"
#include "LvCryptoMech.h"

#endif
