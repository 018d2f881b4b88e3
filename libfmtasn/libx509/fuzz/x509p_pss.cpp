// Fuzz target: RSASSA-PSS and RSAES-OAEP parameters and DigestInfo from
// hostile input, and the identifier-to-scheme mappings over them. Nothing may
// crash; a value that reads writes back what it read.
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemFile.h"
#include "algmap.h"
#include "asnoids.h"
#include "rsaparam.h"
#include "tools/fuzz/roundtrip.h"

namespace {

// Returns false when the input does not read, which is a normal outcome; a failed check aborts
// instead. On true, value stays filled for the caller to map further. Octets left over after the
// value are accepted, because r is not compared with size, and the second reading is compared as a
// value, not octet by octet.
template <class T>
bool readBack(const uint8_t* data, size_t size, T& value)
{
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    long r = value.read(&in, static_cast<long>(size), 0);
    if (r <= 0)
        return false;
    MemFile out;
    long w = value.write(&out);
    FUZZ_CHECK(w > 0 && w == value.getLength());
    T again;
    MemFile back(out.pBuf, static_cast<long>(out.len), 0, 0);
    FUZZ_CHECK(again.read(&back, static_cast<long>(out.len), 0) == w);
    FUZZ_CHECK(again == value);
    return true;
}

}  // namespace

// No selector octet is taken: the same whole input goes to each reader in turn, through a MemFile
// of its own, and a type that does not read just skips its block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RsaPssParams pss;
    if (readBack(data, size, pss)) {
        LvHashAlgo h, mh;
        unsigned long salt, trailer;
        LvMgfAlgo mgf;
        rsaPssAlgoIdToSignatureParams(&pss, &h, &salt, &mgf, &mh, &trailer);
        // The same mapping again with each output pointer null, as from a caller that wants none
        // of the results.
        rsaPssAlgoIdToSignatureParams(&pss, nullptr, nullptr, nullptr, nullptr, nullptr);
        AlgorithmIdentifier id;
        if (id.build(OID_RSASSA_PSS, &pss)) {
            unsigned int len;
            signatureAlgoIdToDigestParameters(id, &h, &len);
        }
    }
    RsaOaepParams oaep;
    if (readBack(data, size, oaep)) {
        LvHashAlgo h, mh;
        LvMgfAlgo mgf;
        const unsigned char* label;
        unsigned long n;
        // The n > 0 test comes first because label[n - 1] with n at 0 would wrap to a huge index.
        // The volatile sink keeps both reads from being optimised away, so a memory checker sees
        // the two ends of the label; with n at 1 both touch label[0].
        if (rsaOaepAlgoIdToEncryptionParams(&oaep, &h, &mgf, &mh, &label, &n) && n > 0) {
            volatile unsigned char sink = label[0];
            sink = label[n - 1];
            (void)sink;
        }
        AlgorithmIdentifier id;
        std::vector<unsigned char> copy;
        if (id.build(OID_RSAES_OAEP, &oaep))
            rsaOaepAlgoIdToEncryptionParams(id, &h, &mgf, &mh, &copy);
    }
    AlgorithmIdentifier any;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    if (any.read(&in, static_cast<long>(size), 0) > 0) {
        LvHashAlgo h;
        unsigned int len;
        signatureAlgoIdToDigestParameters(any, &h, &len);
        int block, key;
        LvBcAlgo c;
        bool dev;
        bcOidToParameters(any.algorithm, &block, &c, &dev, &key);
    }
    PKCS1DigestEnv di;
    MemFile in2(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    if (di.read(&in2, static_cast<long>(size), 0) > 0) {
        MemFile out;
        // Here only the written length is held against the measured one; the output is not read
        // again.
        FUZZ_CHECK(di.write(&out) == di.getLength());
    }
    return 0;
}
