// The exceptions that carry a result code of the C interface; they are
// defined below the layers that throw them.
#ifndef MRV_API_EXCEPTION_H
#define MRV_API_EXCEPTION_H

#include "libut/ResultCodeException.h"

#endif
