// Certificates from hostile input, with the DER-or-DUD read hook installed as
// at start-up. The first octet picks the form: a certificate read through the
// hook (DER kept and written back verbatim, or DUD text decoded), a certificate
// decoded without keeping its encoding, a body, or a validity. Whatever reads
// writes, measures and re-reads to the same DER.
#include <cstring>

#include "signcert.h"
#include "x509c_fuzz_util.h"

namespace {

const bool kHooks = SignedCertificate::setReadBinAndBase64Callback();

// A decoded certificate's DER reads back to the same DER and compares equal.
void checkDecoded(const SignedCertificate& c)
{
    MemFile out;
    try {
        X509C_FUZZ_CHECK(c.write(&out) > 0);
    } catch (const ASNexception&) {
        // A character string outside its set is read but not written.
        X509C_FUZZ_CHECK(!(c == c));
        return;
    }
    X509C_FUZZ_CHECK(c.getLength() == static_cast<long>(out.len));
    SignedCertificate again;
    MemFile in(out.pBuf, static_cast<long>(out.len), 0, 0);
    X509C_FUZZ_CHECK(again.readDer(&in, static_cast<long>(out.len), 0) == static_cast<long>(out.len));
    MemFile out2;
    X509C_FUZZ_CHECK(again.write(&out2) > 0);
    X509C_FUZZ_CHECK(out2.len == out.len && std::memcmp(out.pBuf, out2.pBuf, static_cast<size_t>(out.len)) == 0);
    X509C_FUZZ_CHECK(again == c);
    // A field-by-field copy may clear the unused bits of a BIT STRING that
    // were not zero, so its DER is compared only through the body's fields.
    SignedCertificate copy;
    copy = c;
    X509C_FUZZ_CHECK(copy.tbsCertificate == c.tbsCertificate);
    X509C_FUZZ_CHECK(copy.signatureAlgorithm == c.signatureAlgorithm);
    (void)c.isCaCrt();
    (void)c.tbsCertificate.timeVerify(0L);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    X509C_FUZZ_CHECK(kHooks);
    if (size < 1)
        return 0;
    const uint8_t* p = data + 1;
    const size_t n = size - 1;
    MemFile in(const_cast<uint8_t*>(p), static_cast<long>(n), 0, 0);
    switch (data[0] % 4) {
    case 0: {
        SignedCertificate c;
        const long r = c.read(&in, static_cast<long>(n), 0);
        if (r <= 0)
            break;
        X509C_FUZZ_CHECK(r <= static_cast<long>(n));
        X509C_FUZZ_CHECK(in.get_pos() == r);
        MemFile out;
        X509C_FUZZ_CHECK(c.write(&out) > 0);
        if (c.flags & ASN_FLAG_CONST) {
            // The kept encoding is exactly what was consumed.
            X509C_FUZZ_CHECK(static_cast<long>(out.len) == r && std::memcmp(out.pBuf, p, static_cast<size_t>(r)) == 0);
            SignedCertificate copy(c);
            X509C_FUZZ_CHECK(copy == c);
        } else {
            checkDecoded(c);
        }
        break;
    }
    case 1: {
        SignedCertificate c;
        if (c.readDer(&in, static_cast<long>(n), 0) > 0)
            checkDecoded(c);
        break;
    }
    case 2:
        x509cRoundTrip<TBSCertificate>(p, n, 0);
        break;
    default:
        x509cRoundTrip<Validity>(p, n, 0);
        break;
    }
    return 0;
}
