// Symmetric primitives of the crypto library: block ciphers and their factory.
#ifndef LVSYM_H
#define LVSYM_H

#include "LvBc.h"
#include "LvBcFactory.h"
#include "LvDes.h"
#include "LvRc2.h"
#include "LvRijndael.h"
#include "LvSym.h"
#include "LvMac.h"
#include "LvHmac.h"
#include "LvBcMac.h"
#include "LvMacFactory.h"
#include "LvSymEnc.h"
#include "LvEcbCbc.h"
#include "LvFeedbackModes.h"
#include "LvGcm128.h"
#include "LvSc.h"
#include "LvMgf.h"
#include "LvSymEncFactory.h"

#endif
