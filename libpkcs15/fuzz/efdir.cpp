// EF.DIR files from hostile bytes: what reads writes, reads back to the same
// applications, other records and SigG template, and writes the same octets
// again; deleting every application record leaves a file that still reads.
#include <cstdlib>
#include <new>
#include <vector>

#include "MemFile.h"
#include "libpkcs15/scpkcs15carddir.h"

namespace {

// Fails on a negative return and also when the returned length differs from the bytes buffered, so
// callers can rely on out.size() as the length written.
bool efdirWrite(const SCPkcs15CardDir& dir, std::vector<unsigned char>& out)
{
    MemFile m;
    const long n = dir.WriteObjects(&m);
    if (n < 0)
        return false;
    out.assign(m.pBuf, m.pBuf + m.length());
    return static_cast<long>(out.size()) == n;
}

// Hands back the reader's own result, which lets the caller check how many bytes were consumed as
// well as whether the read failed.
long efdirRead(SCPkcs15CardDir& dir, std::vector<unsigned char>& bytes)
{
    MemFile in(bytes.data(), static_cast<long>(bytes.size()), 0, 0);
    return dir.ReadObjects(&in, static_cast<unsigned int>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535)
        return 0;
    try {
        SCPkcs15CardDir dir(nullptr);
        MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
        const long r = dir.ReadObjects(&in, static_cast<unsigned int>(size));
        // A refused file must leave nothing half-read in the directory.
        if (r < 0) {
            if (!dir.IsEmpty())
                abort();
            return 0;
        }
        std::vector<unsigned char> first, second;
        if (!efdirWrite(dir, first))
            abort();
        SCPkcs15CardDir again(nullptr);
        // The read must consume every byte written. When nothing was written, the read is skipped
        // and again stays as constructed, so the comparisons below then require dir to match a new
        // directory.
        if (!first.empty() && efdirRead(again, first) != static_cast<long>(first.size()))
            abort();
        // HasSigG compares presence only; a difference in the template's content would show in the
        // octets compared next.
        if (again.Records().GetCount() != dir.Records().GetCount() ||
            again.OtherRecords().GetCount() != dir.OtherRecords().GetCount() || again.HasSigG() != dir.HasSigG())
            abort();
        if (!efdirWrite(again, second) || second != first)
            abort();
        // The head is fetched afresh each round because DeleteRecord changes the list, and the
        // loop ends only if each call really removes the record. The comparisons with dir are
        // finished, so again can be altered.
        while (!again.Records().IsEmpty())
            again.DeleteRecord(static_cast<ASNPkcs15DIRRecord*>(again.Records().GetHeadPosition()->pElement));
        std::vector<unsigned char> rest;
        if (!efdirWrite(again, rest))
            abort();
        SCPkcs15CardDir last(nullptr);
        // Here any non-negative result will do, unlike the exact length asked for above.
        if (!rest.empty() && efdirRead(last, rest) < 0)
            abort();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
