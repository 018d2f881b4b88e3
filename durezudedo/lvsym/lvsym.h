// Symmetric primitives of the crypto library: block ciphers and their factory.
#ifndef LVSYM_H
#define LVSYM_H

#include "LvBc.h"
#include "LvBcFactory.h"
#include "LvDes.h"
#include "LvRc2.h"
#include "LvRijndael.h"
#include "LvSym.h"

#endif
