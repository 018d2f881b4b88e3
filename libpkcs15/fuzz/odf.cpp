// EF.ODF files from hostile bytes: what reads writes, reads back to the same
// entries and writes the same octets again.
#include <cstdlib>
#include <new>
#include <vector>

#include "MemFile.h"
#include "libpkcs15/scpkcs15odf.h"

namespace {

// Copies the octets into out, as m and its buffer end with this call. False means a refused write
// or a returned length that disagrees with the buffer.
bool writeAll(const SCPkcs15ODF& odf, std::vector<unsigned char>& out)
{
    MemFile m;
    long n = odf.WriteObjects(&m);
    if (n < 0)
        return false;
    out.assign(m.pBuf, m.pBuf + m.length());
    return static_cast<long>(out.size()) == n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535)
        return 0;
    try {
        SCPkcs15ODF odf(nullptr);
        MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
        // Most hostile input may stop here; the checks below apply only to files the reader
        // accepts.
        if (odf.ReadObjects(&in, static_cast<unsigned int>(size)) < 0)
            return 0;
        std::vector<unsigned char> first, second;
        if (!writeAll(odf, first))
            abort();
        SCPkcs15ODF again(nullptr);
        MemFile in2(first.data(), static_cast<long>(first.size()), 0, 0);
        if (again.ReadObjects(&in2, static_cast<unsigned int>(first.size())) < 0)
            abort();
        // Unrecognised entries are counted apart from GetCount, so one that changed sides between
        // the two reads would be noticed.
        if (again.GetCount() != odf.GetCount() ||
            again.Entries().Unrecognised().GetCount() != odf.Entries().Unrecognised().GetCount())
            abort();
        if (!writeAll(again, second) || second != first)
            abort();
        // pos carries each search on from the last match. It is not reset between tags, so a tag's
        // first search starts from whatever the previous failed one left.
        __ListPosition* pos = nullptr;
        for (unsigned char tag = 0xA0; tag <= 0xA8; ++tag)
            while (odf.SearchObjectByTag(tag, pos) != nullptr) {
            }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
