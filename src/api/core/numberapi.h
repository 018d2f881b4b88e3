#pragma once
// Big integers (serial numbers) read from and written to memory for the C
// interface, in three layouts: 0 DER INTEGER, 1 upper-case hexadecimal text,
// 2 an unsigned 64-bit integer of 8 bytes in the machine's byte order.
#include "asnint.h"
#include "src/api/core/mrvenums.h"


// A new number from `len` bytes of `data` (released with mrvDeleteNumberAPI):
// 0, or 20 for null arguments, a length below 1, text or DER that does not
// read, or 8 bytes missing in format 2.
int mrvReadNumberFromMemAPI(ASNinteger** out, NumberFormat format, const char* data, long len);
// The number into `buf` of size `*len`; `*len` receives the size written or
// needed. 120 when `buf` is too small (format 1 and 0), 20 for bad
// arguments; format 2 needs `*len` 8 and gives 141 for a number above 64 bits.
int mrvWriteNumberToMemAPI(const ASNinteger* number, NumberFormat format, char* buf, long* len);
// 20 when null, else deletes the number.
int mrvDeleteNumberAPI(ASNinteger* number);
