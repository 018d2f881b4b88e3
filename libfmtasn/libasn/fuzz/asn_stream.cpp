// Streaming against one-shot reading: the first input octet seeds the chunk
// sizes; a value read one-shot must stream to the same size and contents.
#include <cstdint>
#include <cstring>
#include <vector>

#include "asn_fuzz_util.h"
#include "asnany.h"
#include "asnocstr.h"

namespace {

// Feeds a value to doReadData in small pieces until it finishes, fails or runs out of input, and
// returns the last result. The target reads the same octets in one call and, where that succeeds,
// compares sizes and contents. It does so for an octet string that stores its contents, one that
// passes them to the output file, and a raw element.
template <class T>
long streamIt(T& value, const std::vector<char>& in, unsigned seed, GenericFile& out)
{
    std::size_t pos = 0;
    long r = EASN_INCOMPLETE;
    unsigned s = seed | 1;
    int steps = 0;
    while (pos < in.size() && r == EASN_INCOMPLETE) {
        s = s * 1103515245u + 12345u;
        // The remainder is 0 to 16, so a piece has 1 to 17 octets, and a given seed repeats the
        // same sizes.
        std::size_t n = 1 + (s >> 16) % 17;
        if (n > in.size() - pos)
            n = in.size() - pos;
        MemFile chunk(const_cast<char*>(in.data() + pos), static_cast<long>(n), 0, 0);
        r = value.doReadData(chunk, false, out);
        FUZZ_CHECK(chunk.get_pos() >= 0 && static_cast<std::size_t>(chunk.get_pos()) <= n);
        // Only consumed octets are skipped; what the value left in the piece is offered again next
        // time.
        pos += static_cast<std::size_t>(chunk.get_pos());
        // Calls that consume nothing would otherwise loop for ever.
        FUZZ_CHECK(++steps <= static_cast<int>(in.size()) + 2);
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const unsigned seed = data[0];
    std::vector<char> in(data + 1, data + size);

    ASNoctstr one(0);
    MemFile m(in.data(), static_cast<long>(in.size()), 0, 0);
    long r = one.read(&m, static_cast<long>(in.size()), 0);

    ASNoctstr streamed(0);
    MemFile out;
    long s = streamIt(streamed, in, seed, out);
    if (r > 0) {
        FUZZ_CHECK(s == r);
        FUZZ_CHECK(streamed.getContentsLength() == one.getContentsLength());
        FUZZ_CHECK(one.getContentsLength() == 0 ||
                   std::memcmp(streamed.getMemory(), one.getMemory(), one.getContentsLength()) == 0);
    }
    // Passing the contents through gives the same octets.
    ASNoctstr moved(0);
    moved.setMoveBodyToOut(true, -1);
    MemFile passed;
    long sm = streamIt(moved, in, seed + 1, passed);
    if (r > 0) {
        FUZZ_CHECK(sm == r);
        FUZZ_CHECK(passed.len == one.getContentsLength());
        FUZZ_CHECK(passed.len == 0 || std::memcmp(passed.pBuf, one.getMemory(), passed.len) == 0);
    }

    ASNany anyOne(TAG_ANY);
    MemFile m2(in.data(), static_cast<long>(in.size()), 0, 0);
    long ra = anyOne.read(&m2, static_cast<long>(in.size()), 0);
    ASNany anyStreamed(TAG_ANY);
    MemFile out2;
    long sa = streamIt(anyStreamed, in, seed + 2, out2);
    // Values of indefinite length are left out of this comparison.
    if (ra > 0 && !(anyOne.flags & ASN_FLAG_NDEF)) {
        FUZZ_CHECK(sa == ra);
        FUZZ_CHECK(anyStreamed == anyOne);
    }
    return 0;
}
