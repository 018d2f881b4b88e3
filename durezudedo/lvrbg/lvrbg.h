// Public headers of the random bit generators.
#ifndef LVRBG_H
#define LVRBG_H

#include "LvException.h"
#include "LvRbg.h"
#include "LvRbgDss.h"
#include "LvRbgHashIso18031.h"
#include "LvRbgOfb.h"

#endif
