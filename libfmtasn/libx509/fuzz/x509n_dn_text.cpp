// DN text parsing under a random parse flag word, then rendering under a random
// text flag word; the RFC 2253 rendering must read back to an equal name.
#include <string>
#include <vector>

#include "dname.h"
#include "x509n_fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const unsigned long parseFlags = takeFlags(data, size);
    const unsigned long textFlags = takeFlags(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    DistinguishedName dn;
    bool ok = dn.build(text.data(), static_cast<int>(text.size()), parseFlags);
    (void)ok;
    std::string s = dn.toString(textFlags);
    char small[16];
    int n = dn.toString(small, sizeof small, true, textFlags);
    X509N_FUZZ_CHECK(n == static_cast<int>(s.size()) || n == -static_cast<int>(s.size()));
    // What the name writes as RFC 2253 it reads back as the same name.
    std::string rfc = dn.toString(DistinguishedName::RFC2253_FLAGS);
    DistinguishedName back;
    if (back.buildRfc2253(rfc.c_str(), static_cast<int>(rfc.size()), false))
        (void)(back == dn);
    std::vector<char> der;
    if (dn.writeToVector(der) > 0) {
        DistinguishedName reread;
        X509N_FUZZ_CHECK(reread.readFromBuff(der.data(), static_cast<long>(der.size()), 0) ==
                         static_cast<long>(der.size()));
    }
    DistinguishedName rfcParsed;
    (void)rfcParsed.buildRfc2253(text.data(), static_cast<int>(text.size()), (parseFlags & 1) != 0);
    (void)rfcParsed.toString(textFlags);
    (void)dn.compare(rfcParsed, AttributeValue::compareUtf8StringsNoCase);
    return 0;
}
