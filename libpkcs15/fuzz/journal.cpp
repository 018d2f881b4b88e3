// Change journals from hostile bytes: the entries read are exactly the bytes
// they were read from, written again, and read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "libpkcs15/scpkcs15journal.h"

namespace {

std::vector<unsigned char> writeAll(const std::vector<p15journal::Entry>& entries)
{
    std::vector<unsigned char> out{p15journal::kJournalMark};
    for (const p15journal::Entry& e : entries) {
        const size_t before = out.size();
        p15journal::addAnyEntry(out, e);
        // Every entry read is one the writers take.
        if (out.size() == before)
            abort();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535)
        return 0;
    try {
        const std::vector<p15journal::Entry> entries =
            p15journal::readEntries(size != 0 ? data : nullptr, static_cast<unsigned int>(size));
        if (entries.empty())
            return 0;
        const std::vector<unsigned char> again = writeAll(entries);
        // The entries cover the start of the input, byte for byte.
        if (again.size() > size || std::memcmp(again.data(), data, again.size()) != 0)
            abort();
        const std::vector<p15journal::Entry> back =
            p15journal::readEntries(again.data(), static_cast<unsigned int>(again.size()));
        if (back.size() != entries.size() || writeAll(back) != again)
            abort();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
