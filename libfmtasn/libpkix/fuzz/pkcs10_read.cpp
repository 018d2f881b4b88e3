// Certification requests read from hostile BER: what reads must write,
// measure what it writes and re-read to the same octets; a request kept as
// read writes its octets back unchanged; copies compare equal; attribute
// queries, attribute edits and signature verification end in a result. The
// first octet picks the type. The DSA seed's 1024-bit p is the smallest size
// the DSA key check accepts: a smaller key ends there, short of the
// verification, and a 160-bit q in place of its 224 bits saves about a tenth
// of its run.
#include <cstdint>
#include <string>

#include "asnany.h"
#include "asnoids.h"
#include "pkcs10.h"
#include "tools/fuzz/roundtrip.h"

namespace {

void queryAttributes(CertificationRequestInfo& info)
{
    std::string text;
    unsigned long tag = 0;
    info.getChallengePasswordAttribute(text, &tag);
    Extensions exts;
    info.getExtensionRequestAttribute(exts);
    ASNany value(TAG_ANY);
    bool critical = false;
    info.getExtensionRequest(OID_KEY_USAGE, value, &critical);
    info.isExtensionRequestPresent(OID_SUBJECT_ALT_NAME);

    CertificationRequestInfo copy(info);
    FUZZ_CHECK(copy == info);
    // Edits keep the presence flag in step with the set.
    copy.removeExtensionRequest(OID_KEY_USAGE);
    copy.removeChallengePasswordAttribute();
    FUZZ_CHECK(copy.attributesPresent || copy.attributes.GetCount() == 0);
    if (copy.addChallengePasswordAttribute("x", 1))
        FUZZ_CHECK(copy.attributesPresent && copy.isChallengePasswordAttributePresent());
}

long readAll(ASNobject& obj, const uint8_t* data, size_t size, unsigned char flags)
{
    MemFile in(const_cast<char*>(reinterpret_cast<const char*>(data)), static_cast<long>(size), 0, 0);
    return obj.read(&in, static_cast<long>(size), flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t* der = data + 1;
    const size_t n = size - 1;
    if (data[0] % 2 == 0) {
        if (!fuzzsupport::roundTrip<CertificationRequest>(der, n))
            return 0;
        CertificationRequest req;
        FUZZ_CHECK(readAll(req, der, n, 0) > 0);
        queryAttributes(req.certificationRequestInfo);
        CertificationRequest copy(req);
        FUZZ_CHECK(copy == req);
#ifndef SUITE_MODULE_BUILD
        const int r = req.autoVerify();
        FUZZ_CHECK(r >= -4 && r <= 1);
#endif
        // Kept as read: the same octets again.
        CertificationRequest kept;
        const long k = readAll(kept, der, n, ASN_FLAG_CONST | ASN_FLAG_COPY);
        if (k > 0) {
            MemFile out;
            FUZZ_CHECK(kept.write(&out) == k);
            FUZZ_CHECK(std::equal(out.pBuf, out.pBuf + out.len, der));
        }
    } else {
        if (!fuzzsupport::roundTrip<CertificationRequestInfo>(der, n))
            return 0;
        CertificationRequestInfo info;
        FUZZ_CHECK(readAll(info, der, n, 0) > 0);
        queryAttributes(info);
    }
    return 0;
}
