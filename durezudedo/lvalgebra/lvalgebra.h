// Public headers of the multiprecision arithmetic: word kernels, numbers,
// moduli and residues.
#ifndef LVALGEBRA_H
#define LVALGEBRA_H

#include "lvgroupelem.h"
#include "lvnumbers/lvlong.h"
#include "lvnumbers/lvmodulus.h"
#include "lvnumbers/lvmulfixed.h"
#include "lvnumbers/lvn.h"
#include "lvnumbers/lvspecial.h"
#include "lvnumbers/lvzn.h"

#endif
