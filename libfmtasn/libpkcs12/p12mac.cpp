// PKCS#12 integrity MAC and MacData.
#include "p12mac.h"

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvHmac.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "p12pbe.h"
#include "pbesha1.h"

namespace {

// Computes the PKCS#12 integrity MAC and reads and writes the MacData structure that carries it.
// PfxMacHandler works on the caller's salt buffer: hashSalt overwrites it with a salt derived from
// its old contents, and computeMac takes it as it stands, so a new salt needs hashSalt first.
// computeMac derives a key from password, salt and iteration count, runs the HMAC over the content
// and stores digest, salt and count in a MacData. That object then encodes itself, leaving out an
// iteration count equal to the default.
const char* const kBadHash = "Nieprawidłowy algorytm funkcji hashującej!";

LvHashAlgo hashAlgoOf(PfxMacConfig::HashAlgo a)
{
    switch (a) {
    case PfxMacConfig::Sha1:
        return LV_HASH_DHF_ALGO_SHA1;
    case PfxMacConfig::Sha224:
        return LV_HASH_DHF_ALGO_SHA224;
    case PfxMacConfig::Sha256:
        return LV_HASH_DHF_ALGO_SHA256;
    case PfxMacConfig::Sha384:
        return LV_HASH_DHF_ALGO_SHA384;
    case PfxMacConfig::Sha512:
        return LV_HASH_DHF_ALGO_SHA512;
    }
    throw ZirizException(kBadHash);
}

}  // namespace

// ---------------------------------------------------------------------------

MacData::MacData() : ASNsequenceF(0), macSalt(0), iterations(0) { iterations = 1u; }

MacData::~MacData() {}

// Compares the INTEGER octets directly, ignoring leading zeros: 01 and 00 01 are both the default,
// while 01 00 (256) fails on its first octet. An empty value is not the default.
bool MacData::isDefault_iterations() const
{
    const long n = iterations.getContentsLength();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(iterations.getMemory());
    if (n <= 0 || p == nullptr)
        return false;
    for (long i = 0; i + 1 < n; ++i)
        if (p[i] != 0)
            return false;
    return p[n - 1] == 1;
}

// Returns 1 only when the elements fill exactly `length` octets; a reader's zero or negative code
// is passed up unchanged.
long MacData::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = mac.read(file, length, f);
    if (used <= 0)
        return used;
    // The salt is mandatory, so a digest that already uses up the body is no match.
    if (used >= length)
        return EASN_NOMATCH;
    long r = macSalt.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    // Ending after the salt is valid: iterations is optional in the encoding.
    if (used == length)
        return 1;
    if (used > length)
        return EASN_NOMATCH;
    r = iterations.read(file, length - used, f);
    if (r <= 0)
        return r;
    return used + r == length ? 1 : EASN_NOMATCH;
}

long MacData::write_contents(GenericFile* file) const
{
    long r = mac.write(file);
    if (r <= 0)
        return r;
    r = macSalt.write(file);
    if (r <= 0)
        return r;
    if (!isDefault_iterations()) {
        r = iterations.write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

// Must skip iterations under the same test as write_contents, or the announced length would not
// match the octets written.
long MacData::lenOfBody() const
{
    long n = mac.getLength() + macSalt.getLength();
    if (!isDefault_iterations())
        n += iterations.getLength();
    return n;
}

// ---------------------------------------------------------------------------

PfxMacHandler::PfxMacHandler(PfxMacConfig c, const std::wstring& pw, std::vector<char>& s)
    : config(c), password(detail::ConvertUtils::convertUtf16LePasswordToUtf16Be(pw)), salt(s)
{
}

PfxMacHandler::~PfxMacHandler()
{
    if (!password.empty())
        ZeroizeMemory(password.data(), password.size());
}

std::unique_ptr<LvHash> PfxMacHandler::createHashObject() const
{
    return std::unique_ptr<LvHash>(lvHashCreateObject(hashAlgoOf(config.hashAlgo)));
}

const ASNobjectId& PfxMacHandler::getHashAlgoOid() const
{
    switch (config.hashAlgo) {
    case PfxMacConfig::Sha1:
        return OID_SHA1;
    case PfxMacConfig::Sha224:
        return OID_SHA224;
    case PfxMacConfig::Sha256:
        return OID_SHA256;
    case PfxMacConfig::Sha384:
        return OID_SHA384;
    case PfxMacConfig::Sha512:
        return OID_SHA512;
    }
    throw ZirizException(kBadHash);
}

// Writes through the reference, so the caller's buffer changes too and its length becomes
// saltLength.
void PfxMacHandler::hashSalt()
{
    ZIRIZ_ASSERT(config.saltLength > 0);
    std::unique_ptr<LvHash> h = createHashObject();
    h->process(reinterpret_cast<const unsigned char*>(salt.data()), static_cast<unsigned int>(salt.size()));
    std::vector<char> fresh(static_cast<std::size_t>(config.saltLength));
    h->getHash(static_cast<unsigned int>(fresh.size()), reinterpret_cast<unsigned char*>(fresh.data()));
    salt.swap(fresh);
}

std::unique_ptr<MacData> PfxMacHandler::computeMac(const ASNoctstr& content) const
{
    std::unique_ptr<LvHash> h = createHashObject();
    const LvHashAlgo algo = hashAlgoOf(config.hashAlgo);
    if (pbeIterationsAboveLimit(config.iterations))
        throw ZirizException("Assertion iterations <= PBE_MAX_ITERATIONS failed in libfmtasn/libpkcs12/p12mac", __LINE__);
    // Key and MAC are both as long as the digest, for example 32 octets with SHA-256.
    const unsigned int u = h->getHashOctets();
    std::vector<char> key(u);
    std::vector<unsigned char> macValue(u);
    try {
        pbeWithCustomHash(key.data(), static_cast<int>(u), PbeId::Mac, password, salt, config.iterations, *h);
        LvHmac hmac(algo);
        hmac.setKey(reinterpret_cast<const LvOctet*>(key.data()), u);
        // The HMAC object has its key by now, so the local copy is cleared before the content is
        // processed.
        ZeroizeMemory(key.data(), key.size());
        const long n = content.getContentsLength();
        // Empty content is hashed as zero octets through a non-null pointer.
        hmac.process(reinterpret_cast<const LvOctet*>(n > 0 ? content.getMemory() : ""),
                     static_cast<unsigned int>(n > 0 ? n : 0));
        hmac.getMac(u, macValue.data());
    } catch (const LvException& e) {
        ZeroizeMemory(key.data(), key.size());
        throw ZirizException(e.what());
    }
    std::unique_ptr<MacData> md(new MacData());
    if (!md->mac.digestAlgorithm.build(getHashAlgoOid(), nullptr))
        return nullptr;
    md->mac.digestAlgorithm.setNullParameters();
    if (md->mac.digest.build(reinterpret_cast<const char*>(macValue.data()), u) != 1)
        return nullptr;
    if (md->macSalt.build(salt.data(), salt.size()) != 1)
        return nullptr;
    md->iterations = static_cast<unsigned long long>(config.iterations < 0 ? 0 : config.iterations);
    return md;
}
