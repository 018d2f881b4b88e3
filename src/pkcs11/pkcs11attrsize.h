#pragma once
// The first buffer of an attribute read, before a longer value is asked for
// again: a CK_ULONG (8 bytes) for the numeric attributes, one byte for the
// flags, 4096 bytes for everything else.
#include "pkcs11.h"

CK_ULONG firstAttributeBufferSize(CK_ATTRIBUTE_TYPE type);
