// Explicit-tag wrapper: the assertion texts of its unit.
#define ASN_UNIT "libfmtasn/libasn/asnexpl"

#include "asnexpl.h"

#include <string>

#include "ZirizException.h"

void asnExplAssertFailed(const char* expr, int line)
{
    throw ZirizException(std::string("Assertion ") + expr + " failed in " ASN_UNIT, line);
}
