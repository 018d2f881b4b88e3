// Attribute texts under a random value text flag word, value decoding, the
// RFC 2253 form and rendering; the raw input also as an encoded value.
#include <string>

#include "attrvalue.h"
#include "x509n_fuzz_util.h"

// The input is spent front to back: up to four octets for the parse flags, up to four for the
// render flags, and the rest as text that each later step reuses. A 10-octet input leaves two
// octets of text; eight or fewer leave none.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const unsigned long flags = takeFlags(data, size);
    const unsigned long renderFlags = takeFlags(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int n = static_cast<int>(text.size());
    AttributeValue a;
    // Bit 0x8000000 travels as the separate bool, and the mask drops it from the flag argument, so
    // 0x8000001 is passed as true and 1.
    if (a.build(text.data(), n, (flags & 0x8000000) != 0, flags & 0x3FFFFFF)) {
        std::string s;
        a.toString(s, renderFlags);
        // With no buffer the call only measures, so it must be given the same renderFlags as the
        // string form.
        int count = a.toString(nullptr, 0, false, renderFlags);
        X509N_FUZZ_CHECK(count == static_cast<int>(s.size()));
        AttributeValue b(a);
        (void)b.normalize();
        (void)a.compare(b, AttributeValue::compareUtf8StringsNoCase);
    }
    std::string out;
    (void)AttributeValue::decodeValue(out, text.data(), n, flags);
    AttributeValue r;
    (void)r.buildRfc2253(text.data(), n, false, (flags & 1) != 0);
    ASNany any(TAG_ANY);
    if (any.readFromBuff(text.data(), n, 0) > 0) {
        std::string v;
        AttributeValue::attrValueToString(any, v, renderFlags);
        char buf[8];
        unsigned long sz = sizeof buf;
        (void)AttributeValue::AsnStringToUtf8(any, buf, &sz);
        ASNany c(any);
        (void)normalizeValue(c);
    }
    ASNanySequence parts;
    (void)AttributeValue::decodeMultiValue(parts, text.data(), n, false, flags);
    (void)AttributeValue::compareUtf8StringsNoCase(text.data(), n, text.data(), n / 2);
    return 0;
}
