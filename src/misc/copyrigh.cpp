#include "copyrigh.h"

#include "ZirizException.h"

namespace {

constexpr const char* kCopyrightLine = "Copyright (C) 2025 MORVELAN developers. All rights reserved.";
constexpr const char* kProductName = "MORVELAN";

#if defined(SUITE_MODULE_BUILD)
constexpr const char* kVersion = "3.9.27.7";
constexpr const char* kBuildId = "K.2025110401";
#else
constexpr const char* kVersion = "3.9.26.31";
constexpr const char* kBuildId = "K.2025112802";
#endif

}  // namespace

const char* Copyright::operator[](int index) const
{
    switch (index) {
    case 0: return kCopyrightLine;
    case 1: return kProductName;
    case 4: return kVersion;
    case 5: return kBuildId;
    default: break;
    }
    // The text of this check, line number included, is what callers report for a
    // bad index, so the line is fixed.
#line 120
    ZIRIZ_ASSERT(0);
    return nullptr;
}
