// PrivateKeyInfo and EncryptedPrivateKeyInfo read from hostile BER: what reads
// writes back, measures and digests consistently and re-reads to the same
// encoding; every getter and the public-key export run to a result code
// without a fault; encrypted keys decrypt (password "pw") to a code of the
// decryptor. The first input octet picks the structure and the read flags.
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemFile.h"
#include "pbesha1.h"
#include "pkcs8.h"
#include "tools/fuzz/roundtrip.h"

namespace {

const unsigned char kFlags[3] = {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY};

// Derived values (modular powers, curve points) are computed only for inputs
// up to this size, which bounds the run time of one input.
const size_t kComputeOctets = 2048;

// Iteration counts above this are not derived here (the decryptor itself
// accepts up to 10,000,000, which is too slow for a fuzzer).
const int kMaxFuzzIterations = 64;

const char kPassword[] = {0, 'p', 0, 'w', 0, 0};

using fuzzsupport::checkDigest;

std::vector<char> encodeOf(const ASNobject& o) { return fuzzsupport::encodeChecked(o); }

// Reads `in` into `value`; its encoding is consistent and reads back, under the
// same flags, to itself (a kept encoding is written as received, BER included).
template <class T>
bool readAndCheck(T& value, std::vector<char>& in, unsigned char flags)
{
    MemFile m(in.data(), static_cast<long>(in.size()), 0, 0);
    const long r = value.read(&m, static_cast<long>(in.size()), flags);
    if (r <= 0)
        return false;
    FUZZ_CHECK(r <= static_cast<long>(in.size()));
    const std::vector<char> der = encodeOf(value);
    checkDigest(value, der);
    T again;
    std::vector<char> copy(der);
    MemFile m2(copy.data(), static_cast<long>(copy.size()), 0, 0);
    FUZZ_CHECK(again.read(&m2, static_cast<long>(copy.size()), flags) == static_cast<long>(copy.size()));
    FUZZ_CHECK(encodeOf(again) == der);
    return true;
}

bool isCode(int c) { return c >= 0 && c <= 4; }

void exerciseGetters(const PrivateKeyInfo& info, bool compute)
{
    ASNany any(TAG_ANY), params(TAG_ANY);
    FUZZ_CHECK(isCode(info.getAnyKey(any, nullptr)));
    FUZZ_CHECK(isCode(info.getAnyKey(any, &params)));
    RSAPrivateKey rsa;
    FUZZ_CHECK(isCode(info.getRSA(rsa, &params)));
    ASNinteger x, y;
    DSAParameters dsaParams;
    FUZZ_CHECK(isCode(info.getDSA(x, nullptr, nullptr)));
    ECPrivateKey ec;
    FUZZ_CHECK(isCode(info.getEC(ec)));
    ASNoctstr d, point, keyId;
    ECDomainParameters ecParams;
    FUZZ_CHECK(isCode(info.getEC(d, &ecParams, nullptr)));
    FUZZ_CHECK(isCode(info.getKEA(x, nullptr, nullptr, nullptr)));
    FUZZ_CHECK(isCode(info.getKEA(x, nullptr, nullptr, &keyId)));
    Pkcs3DHParameter dh;
    X942DomainParameters x942;
    FUZZ_CHECK(isCode(info.getPkcs3DH(x, &dh, nullptr)));
    FUZZ_CHECK(isCode(info.getX942DH(x, &x942, nullptr)));
    if (!compute)
        return;
    DSAPrivateKey dsa;
    FUZZ_CHECK(isCode(info.getDSA(dsa)));
    FUZZ_CHECK(isCode(info.getDSA(x, &dsaParams, &y)));
    FUZZ_CHECK(isCode(info.getEC(d, nullptr, &point)));
    FUZZ_CHECK(isCode(info.getKEA(x, &dsaParams, &y, &keyId)));
    FUZZ_CHECK(isCode(info.getPkcs3DH(x, nullptr, &y)));
    FUZZ_CHECK(isCode(info.getX942DH(x, nullptr, &y)));
    SubPubKeyInfo spki;
    const int c = info.exportPublic(spki);
    FUZZ_CHECK(isCode(c));
    if (c == 0)
        encodeOf(spki);
}

void fuzzEncrypted(const EncryptedPrivateKeyInfo& enc, bool compute)
{
    if (enc.encryptionAlgorithm.parametersPresent) {
        PbeParameters params;
        int iterations = 0;
        if (params.readAny(&enc.encryptionAlgorithm.parameters) == 1 &&
            pbeIterationsFromAsn(params.iterations, iterations) && iterations > kMaxFuzzIterations)
            return;
    }
    PrivateKeyInfo info;
    const int r = enc.decryptBcWithSha1(kPassword, sizeof kPassword, info);
    FUZZ_CHECK(r >= -3 && r <= 1);
    if (r == 1) {
        encodeOf(info);
        exerciseGetters(info, compute);
    }
    RSAPrivateKey rsa;
    const int t = enc.decryptBcWithSha1(kPassword, sizeof kPassword, rsa);
    FUZZ_CHECK(t >= -3 && t <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned mode = data[0] % 6;
    const unsigned char flags = kFlags[mode % 3];
    const bool compute = size <= kComputeOctets;
    // Kept encodings point into this buffer: it outlives the values.
    std::vector<char> in(data + 1, data + size);
    if (mode < 3) {
        PrivateKeyInfo info;
        if (readAndCheck(info, in, flags))
            exerciseGetters(info, compute);
    } else {
        EncryptedPrivateKeyInfo enc;
        if (readAndCheck(enc, in, flags))
            fuzzEncrypted(enc, compute);
    }
    return 0;
}
