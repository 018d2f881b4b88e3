// Fuzz target: content infos and SET OF read one-shot and as a stream in
// pieces of several sizes. Whatever the input, nothing may crash, and when
// both readers accept it they give the same value.
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemFile.h"
#include "asnany.h"
#include "asnocstr.h"
#include "asnsetl.h"
#include "continfo/continfo.h"
#include "tools/fuzz/roundtrip.h"

namespace {

std::vector<unsigned char> encode(const ASNobject& o) { return fuzzsupport::encoded(o); }

using fuzzsupport::streamed;

// Same value: type, presence and content. An octet string's value is its
// joined contents; how a constructed one was cut into segments may differ.
bool sameValue(const ContentInfo<ASNoctstr>& a, const ContentInfo<ASNoctstr>& b)
{
    const ASNoctstr& x = a.content.inner;
    const ASNoctstr& y = b.content.inner;
    if (!(a.contentType == b.contentType) || a.contentPresent != b.contentPresent)
        return false;
    if (!a.contentPresent)
        return true;
    return x.getContentsLength() == y.getContentsLength() &&
           (x.getContentsLength() == 0 ||
            std::memcmp(x.getMemory(), y.getMemory(), static_cast<size_t>(x.getContentsLength())) == 0);
}

bool sameValue(const ContentInfo<ASNany>& a, const ContentInfo<ASNany>& b) { return encode(a) == encode(b); }

template <class T>
void compare(const uint8_t* data, size_t size)
{
    T oneShot;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    long r = oneShot.read(&in, static_cast<long>(size), 0);
    for (size_t piece : {size_t(1), size_t(3), size_t(64)}) {
        T s;
        long rs = streamed(s, data, size, piece);
        if (r > 0 && rs > 0) {
            FUZZ_CHECK(rs == r);
            FUZZ_CHECK(sameValue(s, oneShot));
        }
    }
}

// A set read as a stream is written in DER order: compare against a one-shot
// read of the same elements, sorted.
void compareSet(const uint8_t* data, size_t size)
{
    ASNsetList<ASNany> s;
    long rs = streamed(s, data, size, 5);
    if (rs <= 0)
        return;
    // The one-shot reader refuses indefinite sets: compare in the definite form.
    s.flags &= ~static_cast<unsigned int>(ASN_FLAG_NDEF);
    std::vector<unsigned char> a = encode(s);
    FUZZ_CHECK(!a.empty());
    ASNsetList<ASNany> back;
    MemFile in(a.data(), static_cast<long>(a.size()), 0, 0);
    FUZZ_CHECK(back.read(&in, static_cast<long>(a.size()), 0) == static_cast<long>(a.size()));
    FUZZ_CHECK(encode(back) == a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    compare<ContentInfo<ASNoctstr>>(data, size);
    compare<ContentInfo<ASNany>>(data, size);
    compareSet(data, size);
    return 0;
}
