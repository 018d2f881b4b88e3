// EC public point: encoding, curve binding and ECDSA verification.
#include "ecpubkey.h"

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "LvException.h"
#include "LvHashFactory.h"
#include "ZirizException.h"
#include "algid.h"
#include "algmap.h"
#include "asnoids.h"
#include "ecstdtab.h"
#include "keyfields.h"

namespace {

// Keeps an EC public point as BIT STRING contents, where the first octet counts unused bits and
// the rest is the encoded point, and checks ECDSA signatures with it. A caller reads or builds the
// point, binds a curve through setKeyDomain and then verifies; with no curve bound, verification
// ends with -4. The object, data and algorithm-identifier entry points reduce their input to a
// digest and meet in the first verifySignatureDigest overload. That overload builds lvKey from
// point and curve on first use and sets keyLoaded, which changes to the point or the curve reset.
const char kUnit[] = "libfmtasn/libx509/ecpubkey";

[[noreturn]] void assertFailed(const char* expr, int line)
{
    throw ZirizException(std::string("Assertion ") + expr + " failed in " + kUnit, line);
}

// The pointer refers to the integer's own storage, so v must outlive its use. The contents are
// passed on as encoded: a DER INTEGER whose top bit is set carries a leading 00, so an r for a
// 256-bit curve can be 33 octets long.
const unsigned char* octetsOf(const ASNinteger& v) { return reinterpret_cast<const unsigned char*>(v.getMemory()); }
unsigned int countOf(const ASNinteger& v) { return static_cast<unsigned int>(v.getContentsLength()); }

// The "signature invalid" result of the verification operations.
const int INVALID = -1;

// Digest length of a hash, 0 for an identifier the crypto library does not know.
unsigned int digestLength(LvHashAlgo hash)
{
    try {
        return LvGenericHash::getGenericHashOctets(hash);
    } catch (const LvException&) {
        return 0;
    }
}

}  // namespace

bool AlgorithmIdentifier::buildEcdsaPublicKeyAlgoId(const ECDomainParameters* params)
{
    return buildKeyAlgoId(OID_EC_PUBLIC_KEY, params);
}

ECPublicKey::ECPublicKey(unsigned char tag)
    : ASNbitstr(tag), lvDomain(nullptr), domain(0x30), keyLoaded(false)
{
}

// Delegating first gives lvDomain and keyLoaded defined values; the assignment then copies the bit
// string alone. The copy therefore starts with no curve and needs its own setKeyDomain call before
// it can verify.
ECPublicKey::ECPublicKey(const ECPublicKey& other) : ECPublicKey(other.tag) { *this = other; }

ECPublicKey::~ECPublicKey() = default;

void ECPublicKey::cleanEC()
{
    // lvKey is left as it was, so keyLoaded must fall here, or the next verification would still
    // use the previous point.
    keyLoaded = false;
    lvDomain = nullptr;
    ASNbitstr::clean();
}

void ECPublicKey::clean() { cleanEC(); }

long ECPublicKey::read_contents(GenericFile* file, long length)
{
    // The bit string's own read clears through the virtual clean(); the curve
    // set for this key stays.
    const LvGeneralDsaKeyDomain* keep = lvDomain;
    const long r = ASNbitstr::read_contents(file, length);
    lvDomain = keep;
    keyLoaded = false;
    return r;
}

bool ECPublicKey::buildEC(const ASNoctstr& point, const ECDomainParameters* params)
{
    keyLoaded = false;
    // The 0 is the count of unused bits, since an encoded point is whole octets. The curve is
    // bound after this step, so a clean() during the build cannot drop it.
    if (ASNbitstr::build(point.getMemory(), point.getContentsLength(), 0) != 1)
        return false;
    return params == nullptr || setKeyDomain(*params);
}

bool ECPublicKey::buildEC(const LvGeneralDsaPublicKey& key)
{
    keyLoaded = false;
    try {
        std::vector<unsigned char> buf(2048);
        const unsigned int n = key.getH(buf.data(), 2048);
        if (n == 0)
            return false;
        // Takes over the encoded point and nothing else: the curve of key is not bound here, so
        // setKeyDomain is still needed before verifying.
        return ASNbitstr::build(reinterpret_cast<const char*>(buf.data()), n, 0) == 1;
    } catch (const LvException&) {
        return false;
    }
}

int ECPublicKey::pubExport(LvGeneralDsaPublicKey& key) const
{
    const long n = getContentsLength();
    // Whole octets only, then a finite point: uncompressed, compressed or
    // hybrid. The point at infinity (00) is never a key; the library checks
    // the lengths and the curve.
    if (n <= 2 || getMemory()[0] != 0)
        return 2;
    const unsigned char first = static_cast<unsigned char>(getMemory()[1]);
    if (first != 0x02 && first != 0x03 && first != 0x04 && first != 0x06 && first != 0x07)
        return 2;
    try {
        // Skips the unused-bits octet. An uncompressed 256-bit point has n = 66, of which 65
        // octets go to the library: the format octet 04 and two coordinates of 32.
        key.setH(reinterpret_cast<const unsigned char*>(getMemory()) + 1, static_cast<unsigned int>(n - 1));
    } catch (const LvMemException&) {
        return 1;
    } catch (const LvException&) {
        return 2;
    }
    return 0;
}

bool ECPublicKey::pubExport(ASNoctstr& point) const
{
    // Unlike the overload above, this one does not look at the format octet, so 00 for the point
    // at infinity is copied out like any other point.
    const long n = getContentsLength();
    if (n <= 0 || getMemory()[0] != 0)
        return false;
    return point.build(getMemory() + 1, static_cast<unsigned long>(n - 1)) > 0;
}

bool ECPublicKey::setKeyDomain(const ECSpecifiedDomain& d)
{
    keyLoaded = false;
    try {
        domain = d;
    } catch (const std::exception&) {
        lvDomain = nullptr;
        return false;
    }
    // The pointer comes from this object's copy in domain, not from d, so it has to be fetched
    // again after each assignment to domain.
    lvDomain = domain.getLvDomain();
    return lvDomain != nullptr;
}

bool ECPublicKey::setKeyDomain(const ASNobjectId& curve)
{
    keyLoaded = false;
    // Here lvDomain points into the shared standard-curve table, while domain receives its own
    // description built from that curve.
    lvDomain = getStdECDomainByOID(curve);
    if (lvDomain == nullptr)
        return false;
    return domain.build(*lvDomain);
}

bool ECPublicKey::setKeyDomain(const ECDomainParameters& params)
{
    bool ok;
    // The two accepted forms are explicit parameters and a named curve. Any other choice carries
    // no curve to bind and returns before the present binding is touched.
    switch (params.getType()) {
    case 1:
        ok = setKeyDomain(params.specifiedDomain);
        break;
    case 2:
        ok = setKeyDomain(params.namedCurve);
        break;
    default:
        return false;
    }
    if (!ok)
        return false;
    try {
        lvKey.setDomain(lvDomain);
    } catch (const LvException&) {
        return false;
    }
    return true;
}

ECPublicKey& ECPublicKey::operator=(const ECPublicKey& other)
{
    return *this = static_cast<const ASNbitstr&>(other);
}

ECPublicKey& ECPublicKey::operator=(const ASNbitstr& other)
{
    if (this != &other)
        ASNbitstr::operator=(other);
    // The prepared lvKey still belongs to the former point, so the next verification must rebuild
    // it.
    keyLoaded = false;
    return *this;
}

bool ECPublicKey::operator==(const ECPublicKey& other) const { return ASNbitstr::operator==(other); }

// Derives the field size from the length alone, without a curve. c counts the unused-bits octet
// and the format octet besides the coordinates. With two coordinates, c = 66 gives 4 * 66 - 8 =
// 256; with one, c = 34 gives 8 * 34 - 16 = 256. The result is a multiple of 8, so a 521-bit curve
// (c = 134) reports 528.
int ECPublicKey::keyBits() const
{
    const long c = getContentsLength();
    if (c < 2)
        return 0;
    const unsigned char f = static_cast<unsigned char>(getMemory()[1]);
    if (f > 15)
        return 0;
    if (f == 4 || f == 6 || f == 7 || f == 14 || f == 15)
        return static_cast<int>(4 * c - 8);
    if (f == 1 || f == 2 || f == 3 || f == 10 || f == 11)
        return static_cast<int>(8 * c - 16);
    return 0;
}

int ECPublicKey::verifySignatureDigest(const unsigned char* digest, int len, const DSASignature& sig)
{
    if (digest == nullptr)
        assertFailed("digest != NULL", 508);
    if (len < 0)
        return -3;
    return keyfields::verifyOrInvalid(INVALID, [&] {
        {
            // One key may verify for several threads at once (a shared issuer
            // certificate): its crypto form is built once, under the lock.
            static std::mutex building;
            std::lock_guard<std::mutex> hold(building);
            if (!keyLoaded) {
                if (lvDomain == nullptr)
                    return -4;
                lvKey.setDomain(lvDomain);
                const int r = pubExport(lvKey);
                if (r == 1)
                    return 0;
                if (r == 2)
                    return -3;
                verifier.setPublicKey(&lvKey);
                // Set last: if an earlier step returns or throws, the flag stays false and the
                // next call prepares the key again.
                keyLoaded = true;
            }
        }
        // The scheme lives per call, so that concurrent verifications share
        // only the finished key.
        LvGeneralDsaSig scheme;
        scheme.setPublicKey(&lvKey);
        const bool ok = scheme.verify(digest, static_cast<unsigned int>(len), octetsOf(sig.r), countOf(sig.r),
                                      octetsOf(sig.s), countOf(sig.s));
        return ok ? 1 : -1;
    });
}

int ECPublicKey::verifySignatureDigest(const unsigned char* digest, int len, LvHashAlgo algo,
                                       const DSASignature& sig)
{
    // An unknown hash has length 0 here, so a non-empty digest is refused with -3. For SHA-256,
    // len must be 32.
    if (len < 0 || static_cast<unsigned int>(len) != digestLength(algo))
        return -3;
    return verifySignatureDigest(digest, len, sig);
}

int ECPublicKey::verifySignatureDigest(const unsigned char* digest, int len, const ASNobjectId& sigAlg,
                                       const DSASignature& sig)
{
    if (digest == nullptr)
        assertFailed("digest != NULL", 455);
    LvHashAlgo algo;
    int dlen = 0;
    if (!ecDsaSigAndDigOidToDigestParameters(sigAlg, &dlen, &algo))
        return -2;
    return verifySignatureDigest(digest, len, sig);
}

int ECPublicKey::verifySignatureData(const unsigned char* data, unsigned long len, LvHashAlgo algo,
                                     const DSASignature& sig)
{
    std::unique_ptr<LvHash> h;
    try {
        h.reset(lvHashCreateObject(algo));
    } catch (const LvArgumentRangeException&) {
        return -2;
    }
    if (!h)
        return 0;
    // process() takes a 32-bit count; without this check the cast below would hash just the low 32
    // bits of a longer length.
    if (len > 0xFFFFFFFFul)
        return -3;
    // The lambda yields 0 when hashing went through, so any other value is the failure result and
    // is returned as it stands.
    const int hashed = keyfields::verifyOrInvalid(INVALID, [&] {
        h->init();
        h->process(data, static_cast<unsigned int>(len));
        return 0;
    });
    if (hashed != 0)
        return hashed;
    return verifySignatureDigest(h->getHashPtr(), static_cast<int>(h->getHashOctets()), sig);
}

int ECPublicKey::verifySignatureData(const unsigned char* data, unsigned long len, const ASNobjectId& sigAlg,
                                     const DSASignature& sig)
{
    LvHashAlgo algo;
    int dlen = 0;
    if (!ecDsaSigAndDigOidToDigestParameters(sigAlg, &dlen, &algo))
        return -2;
    return verifySignatureData(data, len, algo, sig);
}

int ECPublicKey::verifySignature(const ASNobject* obj, const ASNobjectId& sigAlg, const DSASignature& sig)
{
    if (obj == nullptr)
        assertFailed("objToDigest != NULL", 354);
    LvHashAlgo algo;
    int dlen = 0;
    if (!ecDsaSigAndDigOidToDigestParameters(sigAlg, &dlen, &algo))
        return -2;
    return verifySignature(obj, algo, sig);
}

int ECPublicKey::verifySignature(const ASNobject* obj, LvHashAlgo algo, const DSASignature& sig)
{
    const unsigned int n = digestLength(algo);
    if (obj == nullptr)
        assertFailed("objToDigest != NULL", 354);
    // Holds the longest digest accepted here: SHA-512 with 64 octets just fits, and a hash with a
    // longer one ends with -2 before anything is written.
    unsigned char digest[64];
    if (n == 0 || n > sizeof digest)
        return -2;
    obj->computeDigest(algo, digest, sizeof digest);
    return verifySignatureDigest(digest, static_cast<int>(n), sig);
}
