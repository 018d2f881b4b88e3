#pragma once
// GCM tags shorter than 16 octets. NIST SP 800-38D allows tags of 96 to 128 bits
// (and 64 or 32 under restrictions); the suite's GCM accepts only the full
// 16-octet tag, by design. A case with a shorter tag is therefore answered as a
// refusal, after two checks: the suite's full tag starts with the case's tag (so
// the computation agrees with the vector as far as the vector goes), and the
// suite does refuse the shortened tag.
#include <cstring>
#include <vector>

#include "LvGcm128.h"
#include "runner.h"

namespace gcmwp {

inline const char* kShortTag = "GCM tag shorter than 16 octets";

// `fullTag` is the suite's 16-octet tag of the case; `refused` whether the suite
// refused the case's shortened tag in every session it was offered to.
inline wycheproof::Result shortTagOutcome(const LvOctMem& fullTag, const std::vector<uint8_t>& tag, bool refused)
{
    const bool prefix = fullTag.length() == 16 && tag.size() < 16 &&
                        (tag.empty() || std::memcmp(static_cast<const unsigned char*>(fullTag), tag.data(), tag.size()) == 0);
    if (refused)
        return prefix ? wycheproof::refused(kShortTag) : wycheproof::Result(wycheproof::Outcome::Rejected);
    // The suite took a shortened tag: right only for the vector's own tag.
    return prefix ? wycheproof::Outcome::Accepted : wycheproof::Outcome::Rejected;
}

}  // namespace gcmwp
