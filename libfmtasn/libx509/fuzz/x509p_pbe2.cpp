// Fuzz target: PBES2, PBKDF2 and RC2-CBC parameters read from hostile input in
// both length forms and under each read flag. A value that reads is written,
// measured and digested consistently, and reads back from what it wrote.
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemFile.h"
#include "pbe2par.h"
#include "tools/fuzz/roundtrip.h"

namespace {

template <class T>
void exercise(const uint8_t* data, size_t size, unsigned char flags)
{
    T value;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    long r = value.read(&in, static_cast<long>(size), flags);
    if (r <= 0)
        return;
    FUZZ_CHECK(r <= static_cast<long>(size));
    MemFile out;
    long w = value.write(&out);
    FUZZ_CHECK(w > 0);
    FUZZ_CHECK(w == value.getLength());
    FUZZ_CHECK(static_cast<long>(out.len) == w);
    fuzzsupport::checkDigest(value, out.pBuf, out.len);
    // What we write reads back whole; a value kept as received may be
    // re-encoded once, after which the encoding is stable.
    T again;
    MemFile back(out.pBuf, static_cast<long>(out.len), 0, 0);
    FUZZ_CHECK(again.read(&back, static_cast<long>(out.len), 0) == w);
    MemFile out2;
    long w2 = again.write(&out2);
    FUZZ_CHECK(w2 > 0);
    if (flags == 0)
        FUZZ_CHECK(w2 == w && std::memcmp(out.pBuf, out2.pBuf, static_cast<size_t>(w)) == 0);
    T third;
    MemFile back2(out2.pBuf, static_cast<long>(out2.len), 0, 0);
    FUZZ_CHECK(third.read(&back2, static_cast<long>(out2.len), 0) == w2);
    MemFile out3;
    FUZZ_CHECK(third.write(&out3) == w2);
    FUZZ_CHECK(std::memcmp(out2.pBuf, out3.pBuf, static_cast<size_t>(w2)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const unsigned char flags[3] = {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY};
    for (unsigned char f : flags) {
        exercise<Pbe2Parameters>(data, size, f);
        exercise<Pbkdf2Params>(data, size, f);
        exercise<Rc2CbcParameter>(data, size, f);
    }
    return 0;
}
