// Content info: the assertion texts of its unit.
#include "continfo.h"

#include <string>

#include "ZirizException.h"

void contInfoAssertFailed(const char* expr, int line)
{
    throw ZirizException(std::string("Assertion ") + expr + " failed in libfmtasn/libcms/continfo", line);
}
