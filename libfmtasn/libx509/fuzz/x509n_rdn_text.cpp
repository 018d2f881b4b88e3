// RDN text parsing under a random RDN flag word and rendering under another;
// also the DER reading of a name from the raw input.
#include <string>

#include "dname.h"
#include "x509n_fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const unsigned long flags = takeFlags(data, size);
    const unsigned long textFlags = takeFlags(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    RDname r;
    (void)r.build(text.data(), static_cast<int>(text.size()), (flags & 0x20000) != 0, flags);
    std::string s;
    r.toString(s, textFlags);
    RDname copy(r);
    X509N_FUZZ_CHECK(copy == r);
    (void)copy.normalize();
    (void)copy.compare(r, AttributeValue::compareAsciiStringsNoCase);
    RDname f;
    (void)f.buildRfc2253(text.data(), static_cast<int>(text.size()), false);
    // The input as an encoded name: whatever reads must render and compare.
    DistinguishedName dn;
    if (dn.readFromBuff(text.data(), static_cast<long>(text.size()), 0) > 0) {
        (void)dn.toString(textFlags);
        (void)dn.toString(DistinguishedName::RFC2253_FLAGS);
        DistinguishedName c(dn);
        (void)(c == dn);
    }
    return 0;
}
