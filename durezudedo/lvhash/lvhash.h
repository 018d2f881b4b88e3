// Public headers of the hash library.
#ifndef LVHASH_H
#define LVHASH_H

#include "LvException.h"
#include "LvHash.h"
#include "LvMd5.h"
#include "LvRipemd.h"
#include "LvSha1.h"
#include "LvSha2.h"
#include "LvSha3.h"
#include "LvShake.h"
#include "LvGhash128.h"
#include "LvHashFactory.h"

#endif
