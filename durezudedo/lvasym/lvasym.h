// Public headers of the asymmetric keys and schemes.
#ifndef LVASYM_H
#define LVASYM_H

#include "lvasymbase.h"
#include "lvprime/lvprime.h"
#include "lvrsacipher.h"
#include "lvrsakeygen.h"
#include "lvrsakeys.h"
#include "lvrsasig.h"

#endif
