// RSAPrivateKey, RSAPublicKey and DSASignature (and the DSA private key and
// the Diffie-Hellman groups, whose optional elements are looked ahead) read from hostile BER under
// each read-flag set: what reads writes back, measures and digests
// consistently, re-reads to an equal value, and converts to the crypto
// library's key without a fault; a signature value read as DER only is the
// input's own encoding; a public key also checks a PKCS#1 v1.5
// SHA-256 signature, which gives a result code whatever the key (also one too
// short for the DigestInfo). The first input octet picks the structure and
// the flags.
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemFile.h"
#include "dhparam.h"
#include "dsapukey.h"
#include "rsaprkey.h"
#include "rsapukey.h"
#include "tools/fuzz/roundtrip.h"

namespace {

const unsigned char kFlags[3] = {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY};

// Keys up to this many modulus octets are also converted (bounds the run time).
const int kConvertOctets = 512;

using fuzzsupport::checkDigest;

std::vector<char> encodeOf(const ASNobject& o) { return fuzzsupport::encodeChecked(o); }

// Reads `in` into a fresh T; the written form reads back to an equal value.
template <class T>
bool readAndCheck(T& value, std::vector<char>& in, unsigned char flags)
{
    MemFile m(in.data(), static_cast<long>(in.size()), 0, 0);
    const long r = value.read(&m, static_cast<long>(in.size()), flags);
    if (r <= 0)
        return false;
    FUZZ_CHECK(r <= static_cast<long>(in.size()));
    std::vector<char> out = encodeOf(value);
    if (flags & ASN_FLAG_CONST)
        FUZZ_CHECK(out.size() == static_cast<size_t>(r) && std::memcmp(out.data(), in.data(), out.size()) == 0);
    checkDigest(value, out);
    T again;
    MemFile m2(out.data(), static_cast<long>(out.size()), 0, 0);
    FUZZ_CHECK(again.read(&m2, static_cast<long>(out.size()), 0) == static_cast<long>(out.size()));
    FUZZ_CHECK(again == value);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned char flags = kFlags[data[0] % 3];
    const int kind = (data[0] / 3) % 6;
    std::vector<char> in(data + 1, data + size);
    try {
        if (kind == 0) {
            RSAPrivateKey k;
            if (!readAndCheck(k, in, flags))
                return 0;
            const int status = k.getKeyStatus();
            FUZZ_CHECK(status >= -1 && status <= 2);
            if (k.keyBytes() <= kConvertOctets) {
                k.cachePrvKey();
                RSAPublicKey pub;
                if (k.pubExport(pub))
                    pub.cachePubKey();
            }
        } else if (kind == 1) {
            RSAPublicKey k;
            if (!readAndCheck(k, in, flags))
                return 0;
            if (k.keyBytes() <= kConvertOctets && k.cachePubKey()) {
                const unsigned char sig[4] = {1, 2, 3, 4};
                const unsigned char digest[32] = {0};
                const int r = k.verifySignatureDigestPkcsV15(digest, 32, LV_HASH_DHF_ALGO_SHA256, sig, 4);
                FUZZ_CHECK(r >= 0 && r <= 3);
            }
        } else if (kind == 3) {
            X942DomainParameters d;
            if (readAndCheck(d, in, flags))
                FUZZ_CHECK(d.hasJ || d.hasValidationParms || d.getLength() > 0);
        } else if (kind == 4) {
            Pkcs3DHParameter d;
            readAndCheck(d, in, flags);
        } else if (kind == 5) {
            DSAPrivateKey k;
            if (readAndCheck(k, in, flags))
                FUZZ_CHECK((k.getKeyStatus() & ~7) == 0);
        } else {
            // The DER reader takes only a value's own DER: what it takes writes
            // back to the input, and what it refuses leaves no number behind.
            DSASignature der;
            if (der.readDer(reinterpret_cast<const unsigned char*>(in.data()), in.size()) == 1)
                FUZZ_CHECK(encodeOf(der) == in);
            else
                FUZZ_CHECK(der.r.getContentsLength() <= 0 && der.s.getContentsLength() <= 0);
            DSASignature s;
            if (!readAndCheck(s, in, flags))
                return 0;
            // The library form converts both ways.
            const unsigned int n = s.getRequiredExportBufLen();
            std::vector<unsigned char> buf(n + 1);
            FUZZ_CHECK(s.signExport(buf.data(), n) == 1);
            FUZZ_CHECK(s.signExport(buf.data(), n - 1) != 1);
            DSASignature back;
            FUZZ_CHECK(back.build(buf.data(), n));
            FUZZ_CHECK(back == s);
            FUZZ_CHECK(!back.build(buf.data(), n + 1));
        }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
