/*
 * Signs with RSA and EC keys held in memory, and supplies the default signing steps of the key
 * interfaces. A call that starts from data follows one path: the data is hashed with
 * digestOfBytes, the digest goes to the signer of the scheme, and the bit-string form wraps the
 * octets that come back. Failures surface as exceptions, not as result codes. The random generator
 * is a borrowed pointer that must be set before the first signature and stay alive as long as the
 * key signs.
 */
#include "softprivkey.h"
#include "bytedigest.h"

#if defined(SUITE_MODULE_BUILD)

#include <memory>
#include <stdexcept>

#include "LvException.h"
#include "LvHashFactory.h"
#include "MemFile.h"
#include "algid.h"
#include "asnbitst.h"
#include "dsapukey.h"
#include "pqalgos.h"
#include "rsaparam.h"

namespace {

// An empty result counts as a failure and leaves out untouched, so an RSA signer that returns
// normally never hands back an empty vector.
bool copyOut(const MemFile& m, std::vector<char>& out)
{
    if (m.len <= 0 || m.pBuf == nullptr)
        return false;
    out.assign(m.pBuf, m.pBuf + m.len);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- IPrivateKey

void IPrivateKey::sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>& context,
                       ASNbitstr& out)
{
    // This resolves to the three-argument form that the concrete key overrides, so the scheme is
    // chosen there. The 0 passed to build below means no unused bits, as a signature is made of
    // whole octets.
    const std::vector<char> sig = sign(hash, data, context);
    if (out.build(sig.data(), static_cast<long>(sig.size()), 0) <= 0)
        throw std::bad_alloc();
}

void IPrivateKey::sign(LvHashAlgo hash, const std::vector<char>& data, ASNbitstr& out)
{
    sign(hash, data, std::vector<char>(), out);
}

std::vector<char> IRSAPrivateKey::sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>&)
{
    return signPkcs(hash, digestOfBytes(hash, data));
}

void IRSAPrivateKey::getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const
{
    getAlgorithmIdentifier4RSA(hash, false, out);
}

std::vector<char> IECDSAPrivateKey::sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>&)
{
    // The two-argument overload expects a finished digest, so the hashing has to happen here,
    // exactly once.
    return sign(hash, digestOfBytes(hash, data));
}

void IECDSAPrivateKey::getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const
{
    getAlgorithmIdentifier4ECDSA(hash, out);
}

// ---------------------------------------------------------------- RSA

SoftIRSAPrivateKey::SoftIRSAPrivateKey() : rbg(nullptr), usePss(false), mgfAlgo(LV_MGF_ALGO_MGF1) {}

SoftIRSAPrivateKey::~SoftIRSAPrivateKey() {}

std::vector<char> SoftIRSAPrivateKey::sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>&)
{
    const std::vector<char> digest = digestOfBytes(hash, data);
    // The MGF and salt arguments only fill the signature: signPss leaves both parameters unnamed
    // and uses mgfAlgo and its own salt rule.
    return usePss ? signPss(hash, digest, LV_MGF_ALGO_MGF1, 0) : signPkcs(hash, digest);
}

// The identifier has to describe exactly what signPss produces, or a verifier would check against
// other padding. So one hash serves message and MGF, and the salt is as long as the digest:
// SHA-256 gives salt length 32, with trailer field 1.
void SoftIRSAPrivateKey::getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const
{
    if (!usePss) {
        getAlgorithmIdentifier4RSA(hash, false, out);
        return;
    }
    RsaPssParams p;
    bool ok = false;
    try {
        // An unknown hash throws LvException here. It ends in the same std::runtime_error as a
        // failed build, so callers meet one exception for both.
        const unsigned int len = LvGenericHash::getGenericHashOctets(hash);
        ok = p.build(hash, mgfAlgo, hash, len, 1) && out.build(ASNobjectId("1.2.840.113549.1.1.10"), &p);
    } catch (const LvException&) {
        ok = false;
    }
    if (!ok)
        throw std::runtime_error(
            "SignedData::attrForPss Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego");
}

std::vector<char> SoftIRSAPrivateKey::signPkcs(LvHashAlgo hash, const std::vector<char>& digest) const
{
    if (rbg == nullptr)
        throw std::runtime_error("SoftIRSAPrivateKey::signPkcs() lvrbgPtr == nullptr ");
    MemFile out;
    // The RSA key calls answer 0 for success, unlike createSignature in the EC class, which
    // answers 1.
    if (key.signRsaPkcs(reinterpret_cast<const unsigned char*>(digest.data()),
                        static_cast<unsigned int>(digest.size()), hash, *rbg, out) != 0)
        throw std::runtime_error("SoftRSAPrivateKey::signPkcs Nie udalo sie wykonac podpisu");
    std::vector<char> sig;
    if (!copyOut(out, sig))
        throw std::runtime_error("SoftRSAPrivateKey::signPkcs Nie udalo sie zapisac danych do wektora");
    return sig;
}

std::vector<char> SoftIRSAPrivateKey::signPss(LvHashAlgo hash, const std::vector<char>& digest, LvMgfAlgo,
                                              unsigned long) const
{
    if (rbg == nullptr)
        throw std::runtime_error("SoftIRSAPrivateKey::signPss() lvrbgPtr == nullptr ");
    MemFile out;
    // The key's call reads salt length 0 as the digest length, not as an empty salt, so a 32-octet
    // digest gets a 32-octet salt. This must stay in step with the length written by
    // getAlgorithmIdentifier.
    if (key.signRsaPss(reinterpret_cast<const unsigned char*>(digest.data()), static_cast<unsigned int>(digest.size()),
                       hash, *rbg, out, mgfAlgo, hash, 0) != 0)
        throw std::runtime_error("SoftRSAPrivateKey::signPss Nie udalo sie wykonac podpisu");
    std::vector<char> sig;
    if (!copyOut(out, sig))
        throw std::runtime_error("SoftRSAPrivateKey::signPss Nie udalo sie zapisac danych do wektora");
    return sig;
}

std::vector<char> SoftIRSAPrivateKey::decrypt(const unsigned char* data, int length) const
{
    MemFile out;
    // The sign is tested before the cast, since a length of -1 would turn into 4294967295.
    // Decryption does not need the random generator.
    if (data == nullptr || length < 0 || key.decryptRsaPkcs(data, static_cast<unsigned int>(length), out) != 0)
        throw std::runtime_error("SoftRSAPrivateKey::decrypt Nie udalo sie odszyfrowac danych");
    std::vector<char> plain;
    if (!copyOut(out, plain))
        throw std::runtime_error("SoftRSAPrivateKey::decrypt Nie udalo sie zapisac do wektora");
    return plain;
}

long SoftIRSAPrivateKey::getKeyLength() const { return key.keyBits(); }

// ---------------------------------------------------------------- EC

SoftIECDSAPrivateKey::SoftIECDSAPrivateKey() : rbg(nullptr) {}

// A null generator is accepted here and refused only by signHash, at the first signature.
SoftIECDSAPrivateKey::SoftIECDSAPrivateKey(const LvGeneralDsaPrivateKey& dsaKey, LvRbg* r) : rbg(r)
{
    // A key without its curve could never sign: refused here, not at first use.
    if (dsaKey.getDomain() == nullptr || !key.build(dsaKey))
        throw std::runtime_error("Could not build ECDSA private key from dsaPK");
    // The scalar alone is copied: the curve comes from the crypto-library key.
    key.lvDomain = dsaKey.getDomain();
}

SoftIECDSAPrivateKey::~SoftIECDSAPrivateKey() {}

std::vector<char> SoftIECDSAPrivateKey::sign(LvHashAlgo hash, const std::vector<char>& data,
                                             const std::vector<char>&)
{
    return signHash(hash, digestOfBytes(hash, data));
}

std::vector<char> SoftIECDSAPrivateKey::sign(LvHashAlgo hash, const std::vector<char>& digest) const
{
    return signHash(hash, digest);
}

void SoftIECDSAPrivateKey::getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const
{
    getAlgorithmIdentifier4ECDSA(hash, out);
}

std::vector<char> SoftIECDSAPrivateKey::signHash(LvHashAlgo hash, const std::vector<char>& digest) const
{
    if (rbg == nullptr)
        throw std::runtime_error("SoftIECDSAPrivateKey::sign() lvrbgPtr == nullptr ");
    DSASignature sig;
    if (key.createSignature(reinterpret_cast<const unsigned char*>(digest.data()), static_cast<int>(digest.size()),
                            hash, rbg, sig) != 1)
        throw std::runtime_error("SoftECDSAPrivateKey::sign Nie udalo sie wykonac podpisu ");
    std::vector<char> der;
    // The DER length varies with the values of r and s, so callers must take the size from the
    // vector and not assume a fixed one.
    if (sig.writeToVector(der) <= 0 || der.empty())
        throw std::runtime_error("SoftECDSAPrivateKey::sign Nie udalo sie zapisac danych do wektora");
    return der;
}

// Points at the member itself: it is valid only as long as this object, and changes made through
// it affect later signatures. The member is mutable, which lets a const method return it.
ECPrivateKey* SoftIECDSAPrivateKey::getKey() const { return &key; }

#endif
