// Raw holders over hostile BER: read under each flag set, write back, measure,
// digest, and decode the holder as each primitive type.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZirizException.h"
#include "asn_fuzz_util.h"
#include "asnany.h"
#include "asnbitst.h"
#include "asnbool.h"
#include "asngent.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnstr.h"

namespace {

template <class T>
void decodeAs(const ASNany& holder)
{
    T value(0);
    if (value.readAny(&holder) != 1)
        return;
    long w = 0;
    std::vector<char> out;
    try {
        out = fuzzEncode(value, &w);
    } catch (const ASNexception&) {
        return;  // IA5 text outside its set is refused when written
    }
    if (w <= 0)
        return;
    FUZZ_CHECK(static_cast<long>(out.size()) == w);
    FUZZ_CHECK(value.getLength() == w);
    checkDigest(value, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned char flags = kReadFlags[data[0] % 3];
    std::vector<char> in(data + 1, data + size);
    ASNany any(TAG_ANY);
    MemFile m(in.data(), static_cast<long>(in.size()), 0, 0);
    long r = any.read(&m, static_cast<long>(in.size()), flags);
    if (r <= 0)
        return 0;
    FUZZ_CHECK(r <= static_cast<long>(in.size()));
    FUZZ_CHECK(m.get_pos() == r);
    long w = 0;
    std::vector<char> out = fuzzEncode(any, &w);
    FUZZ_CHECK(w > 0);
    FUZZ_CHECK(static_cast<long>(out.size()) == w);
    FUZZ_CHECK(any.getLength() == w);
    if (flags & ASN_FLAG_CONST)
        FUZZ_CHECK(w == r && std::memcmp(out.data(), in.data(), static_cast<std::size_t>(r)) == 0);
    checkDigest(any, out);

    // What we write reads back in full; written without a kept encoding it is
    // a fixed point (kept values may carry non-minimal lengths, which are then
    // normalised once).
    ASNany again(TAG_ANY);
    MemFile m2(out.data(), static_cast<long>(out.size()), 0, 0);
    FUZZ_CHECK(again.read(&m2, static_cast<long>(out.size()), 0) == w);
    long w2 = 0;
    std::vector<char> out2 = fuzzEncode(again, &w2);
    FUZZ_CHECK(w2 > 0);
    if (!(flags & ASN_FLAG_CONST))
        FUZZ_CHECK(out2 == out);
    ASNany third(TAG_ANY);
    MemFile m4(out2.data(), static_cast<long>(out2.size()), 0, 0);
    FUZZ_CHECK(third.read(&m4, static_cast<long>(out2.size()), 0) == w2);
    long w3 = 0;
    FUZZ_CHECK(fuzzEncode(third, &w3) == out2);

    // A copy of a kept value stays valid after the source is gone.
    ASNany copy(TAG_ANY);
    if (copy.copyObject(&any, flags) == 1) {
        long wc = 0;
        std::vector<char> oc = fuzzEncode(copy, &wc);
        FUZZ_CHECK(wc > 0);
    }

    decodeAs<ASNbool>(any);
    decodeAs<ASNnull>(any);
    decodeAs<ASNinteger>(any);
    decodeAs<ASNenum>(any);
    decodeAs<ASNbitstr>(any);
    decodeAs<ASNoctstr>(any);
    decodeAs<ASNobjectId>(any);
    decodeAs<ASNgenTime>(any);
    decodeAs<ASNprintableString>(any);
    decodeAs<ASNUtf8String>(any);
    decodeAs<IA5String>(any);

    // The typed readers straight from the input, under the same flags.
    ASNoctstr oct(0);
    MemFile m3(in.data(), static_cast<long>(in.size()), 0, 0);
    long ro = oct.read(&m3, static_cast<long>(in.size()), flags);
    if (ro > 0) {
        long wo = 0;
        std::vector<char> oo = fuzzEncode(oct, &wo);
        FUZZ_CHECK(wo == oct.getLength());
        if (flags & ASN_FLAG_CONST)
            FUZZ_CHECK(wo == ro);
    }
    return 0;
}
