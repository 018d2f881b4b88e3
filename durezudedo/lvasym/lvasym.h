// Public headers of the asymmetric keys and schemes.
#ifndef LVASYM_H
#define LVASYM_H

#include "lvaeswrap.h"
#include "lvasymbase.h"
#include "lvdhgfp.h"
#include "lvdsa.h"
#include "lvgeneraldh.h"
#include "lvgeneraldsa.h"
#include "lvgeneraldsakeydomain.h"
#include "lvgfpkeydomain.h"
#include "lvprime/lvprime.h"
#include "lvrsacipher.h"
#include "lvrsakeygen.h"
#include "lvrsakeys.h"
#include "lvrsasig.h"
#include "lvstandarizedecckeydomains.h"

#endif
