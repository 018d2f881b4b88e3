// PKCS#12 password-based encryption: password encodings, key derivation over
// any hash, the PBES1 and PBES2 encryptors and the decryptor.
#include "p12pbe.h"

#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>

#include "Charset.h"
#include "LvException.h"
#include "LvHashFactory.h"
#include "LvMgf.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "asnany.h"
#include "asnint.h"
#include "asnoids.h"

namespace {

// Assertion failures of the PBES2 encryptor name its unit.
[[noreturn]] void pbes2AssertFalse(int line)
{
    throw ZirizException("Assertion false failed in libfmtasn/libpkcs12/pfxpbes2encryption", line);
}

// Zeroes the elements in use and leaves the size as it is. The byte count is scaled by the element
// size, because the function also serves wide strings. An empty container is skipped, as its data
// pointer may be null.
template <class V>
void wipe(V& v)
{
    if (!v.empty())
        ZeroizeMemory(v.data(), v.size() * sizeof(v[0]));
}

// A vector of secret octets, zeroed when it goes.
template <class T>
class Secret {
public:
    explicit Secret(std::size_t n = 0) : v(n, 0) {}
    ~Secret() { wipe(v); }
    // Not copyable, so that a secret does not gain a second holder by accident.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    std::vector<T> v;
};

// The UTF-8 form of PBES2 passwords: each 16-bit value as one to three octets.
std::vector<char> utf8Password(const std::wstring& password)
{
    if (password.empty())
        return {};
    const int count = static_cast<int>(password.size());
    // The first call has no output buffer and only yields the size needed; the second one fills a
    // buffer of that size. A result of zero or less from either call ends as an empty password.
    int n = unicodeLeToUtf8(password.data(), count, nullptr, 0);
    if (n <= 0)
        return {};
    std::vector<char> out(static_cast<std::size_t>(n));
    int m = unicodeLeToUtf8(password.data(), count, out.data(), n);
    out.resize(m > 0 ? static_cast<std::size_t>(m) : 0);
    return out;
}

// The text whose UTF-8 form is exactly `octets`, 16-bit characters only
// (shortest forms, no surrogate halves); false for anything else.
bool textOfUtf8(const std::vector<unsigned char>& octets, std::wstring& out)
{
    out.clear();
    // Each character takes at least one octet, so this capacity is enough for the whole text. The
    // string therefore never reallocates while it grows, and the caller's wipe reaches the only
    // buffer that held the password.
    out.reserve(octets.size());
    for (std::size_t i = 0; i < octets.size();) {
        // The lead octet fixes the sequence length n and gives the top bits of v. For C5 82, n is
        // 2 and v starts as 05; the continuation octet makes it (05 << 6) | 02 = 0x142. Stray
        // continuation octets and leads of four-octet forms end in the last branch and are
        // refused.
        const unsigned b = octets[i];
        unsigned v, n;
        if (b < 0x80) {
            v = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            v = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            v = b & 0x0F;
            n = 3;
        } else {
            return false;
        }
        // Checked before the continuation octets are read, so a sequence cut off at the end is
        // refused, not read past the buffer.
        if (octets.size() - i < n)
            return false;
        for (unsigned k = 1; k < n; ++k) {
            if ((octets[i + k] & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (octets[i + k] & 0x3F);
        }
        // Refuses overlong forms, such as C0 80 for zero, and surrogate halves, such as ED A0 80
        // for 0xD800. Without this, different octet strings could give the same text. On failure
        // `out` may hold the part decoded so far, so the caller has to wipe it in both cases.
        if ((n == 2 && v < 0x80) || (n == 3 && v < 0x800) || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        out.push_back(static_cast<wchar_t>(v));
        i += n;
    }
    return true;
}

// Returns the full digest, so the result's length depends on the hash and not on the input. The
// salt and IV steps below use it to turn the old value into the next one.
std::vector<char> digestOf(LvHash& hash, const std::vector<char>& data)
{
    hash.process(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned int>(data.size()));
    std::vector<char> d(hash.getHashOctets());
    hash.getHash(static_cast<unsigned int>(d.size()), reinterpret_cast<unsigned char*>(d.data()));
    return d;
}

// Reads a value of type T from the contents of a raw element: 1, 0 no match
// (-3 to the callers), or the reader's negative code (-1 to the callers). Only
// a positive result of the reader counts as success.
int readParams(ASNobject& value, const ASNany& raw)
{
    int r;
    try {
        // Exceptions other than a failed allocation are not turned into a code here and pass
        // through to the caller.
        r = value.readAny(&raw);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (r > 0)
        return 1;
    return r == 0 ? -3 : -1;
}

// A small non-negative INTEGER (at most 2^31 - 1); false for anything else.
bool smallInteger(const ASNinteger& v, long& out)
{
    const long n = v.getContentsLength();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.getMemory());
    // A set top bit in the first octet means a negative INTEGER. An empty value is refused as
    // well, and `out` stays untouched on every failure.
    if (n <= 0 || p == nullptr || (p[0] & 0x80) != 0)
        return false;
    unsigned long long x = 0;
    for (long i = 0; i < n; ++i) {
        x = (x << 8) | p[i];
        // Testing after each octet keeps x below 2^31 before the next shift, so the 64-bit value
        // cannot overflow however long the INTEGER is. Leading zeros do no harm: 00 A0 gives 160.
        if (x > static_cast<unsigned long long>(INT_MAX))
            return false;
    }
    out = static_cast<long>(x);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Password encodings

std::vector<char> detail::convertToUTF16BEImpl(bool bigEndian, const std::wstring& text, bool terminator)
{
    std::vector<char> out;
    // The exact final size is reserved up front, so a password being converted leaves no partial
    // copies behind in reallocated buffers.
    out.reserve(text.size() * 2 + (terminator ? 2 : 0));
    for (wchar_t c : text) {
        // Keeps the low 16 bits only, which matters where wchar_t is wider than that.
        const unsigned v = static_cast<unsigned>(c) & 0xFFFFu;
        const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    if (terminator) {
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

std::vector<char> detail::ConvertUtils::convertUtf16LePasswordToUtf16Be(const std::wstring& password)
{
    // The PKCS#12 derivation takes the two zero octets of the terminator as part of the password.
    // An empty password thus becomes 00 00 and not an empty string.
    return convertToUTF16BEImpl(true, password, true);
}

std::vector<char> detail::ConvertUtils::convertToUTF16BE(bool bigEndian, const std::wstring& text)
{
    return convertToUTF16BEImpl(bigEndian, text, false);
}

// ---------------------------------------------------------------------------
// Key derivation

void pbeWithCustomHash(char* out, int outLen, PbeId id, const std::vector<char>& password,
                       const std::vector<char>& salt, int iterations, LvHash& hash)
{
    // The derivation needs the input block size of the hash, which is worked out here from the
    // digest size: 64 octets for digests up to 32, and 128 for the 48 and 64 octets of SHA-384 and
    // SHA-512. An unlisted digest size throws, even when no output is asked for.
    const unsigned int u = hash.getHashOctets();
    unsigned int v;
    if (u == 16 || u == 20 || u == 28 || u == 32)
        v = 64;
    else if (u == 48 || u == 64)
        v = 128;
    else
        throw ZirizException("Nieprawidłowa wartość bajtów funkcji hashującej!");
    if (outLen <= 0)
        return;
    // `id` is mixed into the derivation, so that one password and salt give unrelated octets for a
    // key, an IV and a MAC key.
    pkcs12DeriveKey(hash, v, reinterpret_cast<unsigned char*>(out), static_cast<unsigned int>(outLen),
                    static_cast<unsigned char>(id), reinterpret_cast<const unsigned char*>(password.data()),
                    password.size(), reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), iterations);
}

// ---------------------------------------------------------------------------
// Configurations

PfxPbes2Config::PfxPbes2Config(std::shared_ptr<std::vector<char>> ivSeed)
    : prf(HmacSha256), algo(Aes256Cbc), iterations(2048), iv(std::move(ivSeed))
{
}

// The IV seed is shared and not copied. Encryption overwrites the buffer with the IV it used, so
// every holder of the pointer sees the change.
PfxPbes2Config::PfxPbes2Config(Prf p, Algo a, int n, std::shared_ptr<std::vector<char>> ivSeed)
    : prf(p), algo(a), iterations(n), iv(std::move(ivSeed))
{
}

// `type` tells which of the two configurations is valid: 0 for PBES1 and 1 for PBES2. The other
// member only gets a filler value, and its getter throws.
PfxPbeConfig::PfxPbeConfig(const PfxPbes1Config& config)
    : type(0), pbes1(config), pbes2(std::shared_ptr<std::vector<char>>())
{
}

PfxPbeConfig::PfxPbeConfig(const PfxPbes2Config& config)
    : type(1), pbes1(0, PfxPbes1Config::TripleDes), pbes2(config)
{
}

const PfxPbes1Config& PfxPbeConfig::getPbes1Config() const
{
    if (type != 0)
        throw std::logic_error("Nieprawidłowa wartość PbeConfig");
    return pbes1;
}

const PfxPbes2Config& PfxPbeConfig::getPbes2Config() const
{
    if (type != 1)
        throw std::logic_error("Nieprawidłowa wartość PbeConfig");
    return pbes2;
}

// ---------------------------------------------------------------------------
// Encryptors

PfxEncryption::PfxEncryption(std::vector<char>& s) : salt(s) {}

PfxEncryption::~PfxEncryption() {}

// Both overloads renew the salt before the derived class encrypts. Successive calls on one
// encryptor therefore do not repeat a salt, but each is determined by the one before. encryptImpl
// relies on this order, since it uses the salt both for the key and in the output parameters.
std::unique_ptr<EncryptedData> PfxEncryption::encrypt(const ASNobject& content)
{
    hashSalt();
    return encryptImpl(content);
}

std::unique_ptr<EncryptedPrivateKeyInfo> PfxEncryption::encrypt(const PrivateKeyInfo& key)
{
    hashSalt();
    return encryptImpl(key);
}

PfxPbes1Encryption::PfxPbes1Encryption(PfxPbes1Config c, const std::wstring& pw, std::vector<char>& s)
    : PfxEncryption(s), config(c), password(detail::ConvertUtils::convertUtf16LePasswordToUtf16Be(pw)),
      keyLength(24), bcAlgo(LV_BC_ALGO_TDES)
{
    // Key lengths are in octets: 128 bits are 16 and 40 bits are 5. The two RC2 variants share a
    // cipher and differ only in this length.
    switch (config.algo) {
    case PfxPbes1Config::TripleDes:
        keyLength = 24;
        bcAlgo = LV_BC_ALGO_TDES;
        break;
    case PfxPbes1Config::Rc2With128Bits:
        keyLength = 16;
        bcAlgo = LV_BC_ALGO_RC2;
        break;
    case PfxPbes1Config::Rc2With40Bits:
        keyLength = 5;
        bcAlgo = LV_BC_ALGO_RC2;
        break;
    default:
        ZIRIZ_ASSERT(false);
    }
}

PfxPbes1Encryption::~PfxPbes1Encryption() { wipe(password); }

// The new salt is the whole SHA-1 digest of the old one, so it has 20 octets whatever the length
// of the initial salt.
void PfxPbes1Encryption::hashSalt()
{
    std::unique_ptr<LvHash> h(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA1));
    salt = digestOf(*h, salt);
}

// Returns null when the encryption does not report 1, where the PBES2 counterpart throws. Callers
// of PfxEncryption::encrypt have to be ready for both.
std::unique_ptr<EncryptedData> PfxPbes1Encryption::encryptImpl(const ASNobject& content)
{
    std::unique_ptr<EncryptedData> ed(new EncryptedData());
    ed->version = 0u;
    if (ed->encryptedContentInfo.encryptBcWithSha1(bcAlgo, keyLength, password.data(),
                                                   static_cast<int>(password.size()), salt.data(),
                                                   static_cast<int>(salt.size()), config.iterations, content) != 1)
        return nullptr;
    return ed;
}

std::unique_ptr<EncryptedPrivateKeyInfo> PfxPbes1Encryption::encryptImpl(const PrivateKeyInfo& key)
{
    std::unique_ptr<EncryptedPrivateKeyInfo> e(new EncryptedPrivateKeyInfo());
    if (e->encryptBcWithSha1(bcAlgo, keyLength, password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), config.iterations, key) != 1)
        return nullptr;
    return e;
}

// The password is kept as UTF-8 without a terminator, unlike the UTF-16 form of PBES1. `iv` still
// points to the buffer shared with the configuration's other holders.
PfxPbes2Encryption::PfxPbes2Encryption(PfxPbes2Config c, const std::wstring& pw, std::vector<char>& s)
    : PfxEncryption(s), iv(std::move(c.iv)), prf(c.prf), algo(c.algo), iterations(c.iterations),
      password(utf8Password(pw))
{
}

PfxPbes2Encryption::~PfxPbes2Encryption() { wipe(password); }

LvHashAlgo PfxPbes2Encryption::getPrfHashAlgo() const
{
    switch (prf) {
    case PfxPbes2Config::HmacSha1:
        return LV_HASH_DHF_ALGO_SHA1;
    case PfxPbes2Config::HmacSha224:
        return LV_HASH_DHF_ALGO_SHA224;
    case PfxPbes2Config::HmacSha256:
        return LV_HASH_DHF_ALGO_SHA256;
    case PfxPbes2Config::HmacSha384:
        return LV_HASH_DHF_ALGO_SHA384;
    case PfxPbes2Config::HmacSha512:
        return LV_HASH_DHF_ALGO_SHA512;
    }
    pbes2AssertFalse(__LINE__);
}

std::unique_ptr<LvHash> PfxPbes2Encryption::getHashFromPrf() const
{
    // The cast turns a negative value into a large one, so a single comparison covers both ends of
    // the range. It also gives a bad value its own message, ahead of the assertion in
    // getPrfHashAlgo.
    if (static_cast<unsigned>(prf) > 4)
        throw ZirizException("Invalid PfxPbes2Config::Prf!");
    return std::unique_ptr<LvHash>(lvHashCreateObject(getPrfHashAlgo()));
}

const ASNobjectId& PfxPbes2Encryption::getPrfAlgoId() const
{
    switch (prf) {
    case PfxPbes2Config::HmacSha1:
        return OID_HMAC_WITH_SHA1;
    case PfxPbes2Config::HmacSha224:
        return OID_HMAC_WITH_SHA224;
    case PfxPbes2Config::HmacSha256:
        return OID_HMAC_WITH_SHA256;
    case PfxPbes2Config::HmacSha384:
        return OID_HMAC_WITH_SHA384;
    case PfxPbes2Config::HmacSha512:
        return OID_HMAC_WITH_SHA512;
    }
    throw ZirizException("Invalid PfxPbes2Config::Prf!");
}

// Both RC2 variants share one identifier. A reader tells them apart by the version number that
// createRc2Parameters writes.
const ASNobjectId& PfxPbes2Encryption::getEncryptionSchemeAlgoOid() const
{
    switch (algo) {
    case PfxPbes2Config::Aes128Cbc:
        return OID_AES128_CBC;
    case PfxPbes2Config::Aes192Cbc:
        return OID_AES192_CBC;
    case PfxPbes2Config::Aes256Cbc:
        return OID_AES256_CBC;
    case PfxPbes2Config::DesCbc:
        return OID_DES_CBC;
    case PfxPbes2Config::DesEde3Cbc:
        return OID_DES_EDE3_CBC;
    case PfxPbes2Config::Rc2Cbc40:
    case PfxPbes2Config::Rc2Cbc64:
        return OID_RC2_CBC;
    }
    throw ZirizException("Invalid EncryptionSchemeAlgorithm!");
}

// Length in octets, used for the derivation and also written into the PBKDF2 parameters. The two
// uses must agree for the result to be decryptable.
int PfxPbes2Encryption::getKeyLength() const
{
    switch (algo) {
    case PfxPbes2Config::Aes128Cbc:
        return 16;
    case PfxPbes2Config::Aes192Cbc:
        return 24;
    case PfxPbes2Config::Aes256Cbc:
        return 32;
    case PfxPbes2Config::DesCbc:
        return 8;
    case PfxPbes2Config::DesEde3Cbc:
        return 24;
    case PfxPbes2Config::Rc2Cbc40:
        return 5;
    case PfxPbes2Config::Rc2Cbc64:
        return 8;
    }
    throw ZirizException("Invalid PfxPbes2Config::Algo!");
}

LvBcAlgo PfxPbes2Encryption::getBcAlgo() const
{
    switch (algo) {
    case PfxPbes2Config::Aes128Cbc:
    case PfxPbes2Config::Aes192Cbc:
    case PfxPbes2Config::Aes256Cbc:
        return LV_BC_ALGO_AES;
    case PfxPbes2Config::DesCbc:
        return LV_BC_ALGO_DES;
    case PfxPbes2Config::DesEde3Cbc:
        return LV_BC_ALGO_TDES;
    case PfxPbes2Config::Rc2Cbc40:
    case PfxPbes2Config::Rc2Cbc64:
        return LV_BC_ALGO_RC2;
    }
    pbes2AssertFalse(__LINE__);
}

// The IV is the first n octets of the PRF hash of the current buffer, and it replaces the buffer's
// contents. encryptData later reads the IV from there, so the stored parameter and the IV in use
// are the same, and the next encryption starts from this one.
std::unique_ptr<ASNoctstr> PfxPbes2Encryption::createIvAsnStr(int n)
{
    if (!iv || iv->empty())
        throw std::runtime_error("Initialization vector is empty!");
    std::unique_ptr<LvHash> h = getHashFromPrf();
    std::vector<char> d = digestOf(*h, *iv);
    // The digest must supply n octets. The shortest one offered, SHA-1 with 20, still covers the
    // 16 of AES.
    if (n < 0 || static_cast<std::size_t>(n) > d.size())
        pbes2AssertFalse(__LINE__);
    iv->assign(d.begin(), d.begin() + n);
    std::unique_ptr<ASNoctstr> o(new ASNoctstr(0));
    if (o->build(iv->data(), iv->size()) != 1)
        throw std::bad_alloc();
    return o;
}

std::unique_ptr<ASNoctstr> PfxPbes2Encryption::createIvParam()
{
    switch (algo) {
    case PfxPbes2Config::Aes128Cbc:
    case PfxPbes2Config::Aes192Cbc:
    case PfxPbes2Config::Aes256Cbc:
        return createIvAsnStr(16);
    case PfxPbes2Config::DesCbc:
    case PfxPbes2Config::DesEde3Cbc:
        return createIvAsnStr(8);
    // RC2 does not come this way: its IV travels inside the structure made by createRc2Parameters.
    default:
        pbes2AssertFalse(__LINE__);
    }
}

// The version number is a code and not a bit count: 160 stands for 40 effective bits and 120 for
// 64. decodeRc2EffectiveKeyBits holds the reverse mapping, so the two must be changed together.
std::unique_ptr<Rc2CbcParameter> PfxPbes2Encryption::createRc2Parameters()
{
    int version;
    if (algo == PfxPbes2Config::Rc2Cbc40)
        version = 160;
    else if (algo == PfxPbes2Config::Rc2Cbc64)
        version = 120;
    else
        pbes2AssertFalse(__LINE__);
    std::unique_ptr<Rc2CbcParameter> p(new Rc2CbcParameter());
    p->rc2ParameterVersion.reset(new ASNinteger());
    *p->rc2ParameterVersion = static_cast<unsigned long long>(version);
    std::unique_ptr<ASNoctstr> ivStr = createIvAsnStr(8);
    p->iv = *ivStr;
    return p;
}

std::unique_ptr<_Salt> PfxPbes2Encryption::createPbkdf2ParamsSalt() const
{
    std::unique_ptr<_Salt> s(new _Salt());
    if (s->specified.build(salt.data(), salt.size()) != 1)
        throw std::bad_alloc();
    // Selects the alternative just filled. The decryptor accepts only a salt given in this
    // `specified` form.
    s->setChosenIndex(0);
    return s;
}

AlgorithmIdentifier PfxPbes2Encryption::createPrf() const
{
    AlgorithmIdentifier id(0x30);
    id.build(getPrfAlgoId(), nullptr);
    id.setNullParameters();
    return id;
}

// Salt, iteration count, key length and PRF written here must be the ones
// createEncryptionAlgoObject derives with. Both read the same members, so nothing may change those
// between the two calls.
std::unique_ptr<Pbkdf2Params> PfxPbes2Encryption::createPbkdf2Params() const
{
    std::unique_ptr<Pbkdf2Params> p(new Pbkdf2Params());
    std::unique_ptr<_Salt> s = createPbkdf2ParamsSalt();
    p->salt = *s;
    p->iterationCount = static_cast<unsigned long long>(iterations);
    p->keyLength.reset(new ASNinteger());
    *p->keyLength = static_cast<unsigned long long>(getKeyLength());
    p->prf.value = createPrf();
    return p;
}

AlgorithmIdentifier PfxPbes2Encryption::createKeyDerivationFuncId() const
{
    std::unique_ptr<Pbkdf2Params> p = createPbkdf2Params();
    AlgorithmIdentifier id(0x30);
    if (!id.build(OID_pBKDF2, p.get()))
        throw std::bad_alloc();
    return id;
}

// Not const, because building the parameters replaces the contents of the IV buffer. The parameter
// is a structure for RC2 and a bare OCTET STRING holding the IV for the other ciphers.
AlgorithmIdentifier PfxPbes2Encryption::createEncryptionSchemeId()
{
    AlgorithmIdentifier id(0x30);
    bool ok;
    if (algo == PfxPbes2Config::Rc2Cbc40 || algo == PfxPbes2Config::Rc2Cbc64) {
        std::unique_ptr<Rc2CbcParameter> p = createRc2Parameters();
        ok = id.build(getEncryptionSchemeAlgoOid(), p.get());
    } else {
        std::unique_ptr<ASNoctstr> p = createIvParam();
        ok = id.build(getEncryptionSchemeAlgoOid(), p.get());
    }
    if (!ok)
        throw std::bad_alloc();
    return id;
}

std::unique_ptr<Pbe2Parameters> PfxPbes2Encryption::createPbe2Parameters()
{
    std::unique_ptr<Pbe2Parameters> p(new Pbe2Parameters());
    // The scheme, with its IV, first: the IV derivation advances the IV buffer.
    p->encryptionScheme = createEncryptionSchemeId();
    p->keyDerivationFunc = createKeyDerivationFuncId();
    return p;
}

// Call this once for each encryption and before encryptData. A second call would move the IV
// buffer on, and the identifier from the first would no longer match the ciphertext.
AlgorithmIdentifier PfxPbes2Encryption::createPbes2AlgoIdentifier()
{
    std::unique_ptr<Pbe2Parameters> p = createPbe2Parameters();
    AlgorithmIdentifier id(0x30);
    if (!id.build(OID_pkcs5PBES2, p.get()))
        throw std::bad_alloc();
    return id;
}

// Derives the key with PBKDF2 and returns a cipher holding it. Password, salt and key sit in
// Secret objects, so the working copies are zeroed on return and also when the derivation throws.
std::unique_ptr<LvCbc> PfxPbes2Encryption::createEncryptionAlgoObject() const
{
    std::unique_ptr<LvCbc> cbc(new LvCbc(getBcAlgo(), LV_SYM_ENC_PAD_PKCS7));
    Secret<unsigned char> pw;
    pw.v.assign(password.begin(), password.end());
    Secret<unsigned char> s;
    s.v.assign(salt.begin(), salt.end());
    Secret<unsigned char> key;
    LvPBKDF2::pbkdf2(getPrfHashAlgo(), pw.v, s.v, iterations, getKeyLength(), key.v);
    cbc->setKey(key.v.data(), static_cast<unsigned int>(key.v.size()));
    return cbc;
}

std::unique_ptr<ASNoctstr> PfxPbes2Encryption::encryptData(const ASNoctstr& plain)
{
    std::unique_ptr<ASNoctstr> out;
    try {
        std::unique_ptr<LvCbc> cbc = createEncryptionAlgoObject();
        const long n = plain.getContentsLength();
        // PKCS#7 padding adds between one octet and a full block, so one spare block is always
        // enough: with 16-octet blocks, 16 octets of plaintext give 32 of ciphertext.
        Secret<unsigned char> buf(static_cast<std::size_t>(n) + cbc->getBlockOctets());
        // Needs an IV buffer already set to one block by the parameter builders; it is not checked
        // for null here.
        unsigned int m = cbc->process(LV_SYM_ENC_DIR_ENCRYPT, reinterpret_cast<const LvOctet*>(iv->data()),
                                      static_cast<unsigned int>(iv->size()),
                                      reinterpret_cast<const LvOctet*>(plain.getMemory()),
                                      static_cast<unsigned int>(n), buf.v.data());
        out.reset(new ASNoctstr(0));
        if (out->build(reinterpret_cast<const char*>(buf.v.data()), m) != 1)
            out.reset();
    } catch (const LvEncryptionDecryptionException& e) {
        throw std::runtime_error(e.what());
    } catch (const ZirizException&) {
        // Caught ahead of the general handler so that it leaves unchanged.
        throw;
    } catch (const std::exception& e) {
        throw ZirizException(e.what());
    } catch (...) {
        throw ZirizException("Nierozpoznany wyjątek");
    }
    // A failed build of the output ends here, so callers never receive null.
    if (!out)
        throw std::runtime_error("Błąd podczas szyfrowania danych Pfx za pomocą PBES2");
    return out;
}

void PfxPbes2Encryption::refuseIterationsAboveLimit() const
{
    // Nothing is written that the decryptor under the same limit would refuse.
    if (pbeIterationsAboveLimit(iterations))
        throw std::runtime_error("Błąd podczas szyfrowania danych Pfx za pomocą PBES2");
}

// The salt's new length follows the PRF's hash: 32 octets for SHA-256, 64 for SHA-512.
void PfxPbes2Encryption::hashSalt()
{
    std::unique_ptr<LvHash> h = getHashFromPrf();
    salt = digestOf(*h, salt);
}

std::unique_ptr<EncryptedData> PfxPbes2Encryption::encryptImpl(const ASNobject& content)
{
    refuseIterationsAboveLimit();
    std::unique_ptr<EncryptedData> ed(new EncryptedData());
    ed->version = 0u;
    EncryptedContentInfo& eci = ed->encryptedContentInfo;
    eci.contentType = OID_PKCS7_DATA;
    // The identifier comes before encryptData because building it sets the IV that the encryption
    // reads.
    eci.contentEncryptionAlgorithm = createPbes2AlgoIdentifier();
    ASNoctstr der(0);
    if (content.writeToOctStr(&der) <= 0)
        throw std::runtime_error("Błąd podczas szyfrowania danych Pfx za pomocą PBES2");
    // What is encrypted is the full DER encoding of `content`, tag and length included.
    std::unique_ptr<ASNoctstr> enc = encryptData(der);
    eci.encryptedContent = *enc;
    eci.encryptedContentPresent = true;
    return ed;
}

std::unique_ptr<EncryptedPrivateKeyInfo> PfxPbes2Encryption::encryptImpl(const PrivateKeyInfo& key)
{
    // Refusing first leaves the IV buffer as it was; the salt has already been renewed by encrypt.
    refuseIterationsAboveLimit();
    ASNoctstr der(0);
    if (key.writeToOctStr(&der) <= 0)
        throw std::runtime_error("Błąd podczas szyfrowania danych Pfx za pomocą PBES2");
    std::unique_ptr<EncryptedPrivateKeyInfo> e(new EncryptedPrivateKeyInfo());
    e->encryptionAlgorithm = createPbes2AlgoIdentifier();
    std::unique_ptr<ASNoctstr> enc = encryptData(der);
    e->encryptedData = *enc;
    // The DER of the key is plaintext key material.
    if (der.getContentsLength() > 0)
        ZeroizeMemory(const_cast<char*>(der.getMemory()), static_cast<std::size_t>(der.getContentsLength()));
    return e;
}

// ---------------------------------------------------------------------------
// Decryptor

PfxDecryption::PfxDecryption() : keyLength(-1), bcAlgo(LV_BC_ALGO_AES) {}

PfxDecryption::~PfxDecryption() { wipeIv(); }

// Zeroes the old octets but keeps the size. It is called before each new IV is assigned, because
// the assignment may move to another buffer and leave the old one behind.
void PfxDecryption::wipeIv() { wipe(iv); }

// Both overloads wrap the password in a Password with exactly one pointer set, and the code below
// branches on `text`. The pointers borrow the caller's object for the length of the call. A result
// of 1 means ready for decryptBc; anything else is a failure.
int PfxDecryption::init(const AlgorithmIdentifier& algorithm, const std::wstring& password)
{
    return recognizeAndSetEncAlgo(algorithm, Password{&password, nullptr});
}

int PfxDecryption::init(const AlgorithmIdentifier& algorithm, const std::vector<unsigned char>& password)
{
    return recognizeAndSetEncAlgo(algorithm, Password{nullptr, &password});
}

int PfxDecryption::recognizeAndSetEncAlgo(const AlgorithmIdentifier& algorithm, const std::wstring& password)
{
    return recognizeAndSetEncAlgo(algorithm, Password{&password, nullptr});
}

// Everything that is not PBES2 is tried as a PKCS#12 PBES1 scheme, which answers -2 for an
// identifier it does not know.
int PfxDecryption::recognizeAndSetEncAlgo(const AlgorithmIdentifier& algorithm, const Password& password)
{
    if (algorithm.algorithm == OID_pkcs5PBES2) {
        if (!algorithm.parametersPresent)
            return -1;
        return recognizeAndSetPbes2Algoritm(algorithm.parameters, password);
    }
    return recognizeAndSetPbeAlgoritm(algorithm, password);
}

// Sets key length and cipher together, so the later steps can ask the cipher for its IV size. An
// unknown identifier returns before any member changes.
int PfxDecryption::recognizePbeAlgoritm(const ASNobjectId& oid)
{
    if (oid == OID_pbeWithSHAAnd3_KeyTripleDES_CBC) {
        keyLength = 24;
        bcAlgo = LV_BC_ALGO_TDES;
    } else if (oid == OID_pbeWithSHAAnd128BitRC2) {
        keyLength = 16;
        bcAlgo = LV_BC_ALGO_RC2;
    } else if (oid == OID_pbeWithSHAAnd40BitRC2_CBC) {
        keyLength = 5;
        bcAlgo = LV_BC_ALGO_RC2;
    } else {
        return -2;
    }
    cipher.reset(new LvCbc(bcAlgo, LV_SYM_ENC_PAD_PKCS7));
    return 1;
}

int PfxDecryption::recognizeAndSetPbeAlgoritm(const AlgorithmIdentifier& algorithm, const std::wstring& password)
{
    return recognizeAndSetPbeAlgoritm(algorithm, Password{&password, nullptr});
}

int PfxDecryption::recognizeAndSetPbeAlgoritm(const AlgorithmIdentifier& algorithm, const Password& password)
{
    // The algorithm is recognised before the parameters are looked at: an unknown one gives -2
    // even without parameters, and a known one without them gives -1.
    int r = recognizePbeAlgoritm(algorithm.algorithm);
    if (r != 1)
        return r;
    if (!algorithm.parametersPresent)
        return -1;
    PbeParameters params;
    r = readParams(params, algorithm.parameters);
    if (r != 1)
        return r;
    return loadPbes1KeyAndIv(params, password);
}

int PfxDecryption::loadPbes1KeyAndIv(const PbeParameters& params, const std::wstring& password)
{
    return loadPbes1KeyAndIv(params, Password{&password, nullptr});
}

int PfxDecryption::loadPbes1KeyAndIv(const PbeParameters& params, const Password& password)
{
    // Refused before any derivation: an empty salt, or a count that would stall.
    int iterations = 0;
    // The upper bound protects the casts to int below, since long may be wider than int.
    const long saltLength = params.salt.getContentsLength();
    if (saltLength <= 0 || saltLength > INT_MAX || !pbeIterationsFromAsn(params.iterations, iterations))
        return -2;
    // The PKCS#12 derivation runs over the BMPString form: octets must be text.
    std::vector<char> pw;
    if (password.text != nullptr) {
        pw = detail::ConvertUtils::convertUtf16LePasswordToUtf16Be(*password.text);
    } else {
        // PBES1 cannot use raw octets as they are, so they are decoded as UTF-8 first. Octets that
        // are not such text give -2, after the partly decoded text has been wiped.
        std::wstring text;
        const bool isText = textOfUtf8(*password.octets, text);
        if (isText)
            pw = detail::ConvertUtils::convertUtf16LePasswordToUtf16Be(text);
        wipe(text);
        if (!isText)
            return -2;
    }
    wipeIv();
    // PBES1 parameters carry no IV. The buffer is only sized here, and the second derivation below
    // fills it.
    iv.assign(cipher->getIvOctets(), 0);
    Secret<char> key(static_cast<std::size_t>(keyLength));
    try {
        // Key and IV come from the same password, salt and count; only the id differs.
        pbeWithSHA1(key.v.data(), keyLength, static_cast<char>(PbeId::Key), pw.data(), static_cast<int>(pw.size()),
                    params.salt.getMemory(), static_cast<int>(saltLength), iterations);
        pbeWithSHA1(iv.data(), static_cast<int>(iv.size()), static_cast<char>(PbeId::Iv), pw.data(),
                    static_cast<int>(pw.size()), params.salt.getMemory(), static_cast<int>(saltLength), iterations);
        wipe(pw);
        cipher->setKey(reinterpret_cast<const LvOctet*>(key.v.data()), static_cast<unsigned int>(keyLength));
    } catch (...) {
        wipe(pw);
        // After wiping the password the exception goes on to the caller, whereas the PBES2 path
        // turns it into the result 0.
        throw;
    }
    return 1;
}

int PfxDecryption::recognizeAndSetPbes2Algoritm(const ASNany& parameters, const std::wstring& password)
{
    return recognizeAndSetPbes2Algoritm(parameters, Password{&password, nullptr});
}

int PfxDecryption::recognizeAndSetPbes2Algoritm(const ASNany& parameters, const Password& password)
{
    Pbe2Parameters pbe2;
    int r = readParams(pbe2, parameters);
    if (r != 1)
        return r;
    // The scheme is handled before the key derivation, because loadPbes2KeyAndParams needs the
    // scheme's key length as its default and the cipher's key limits.
    r = recognizePbes2EncryptionScheme(pbe2.encryptionScheme);
    if (r != 1)
        return r;
    if (pbe2.keyDerivationFunc.algorithm != OID_pBKDF2)
        return -1;
    if (!pbe2.keyDerivationFunc.parametersPresent)
        return -1;
    Pbkdf2Params kdf;
    r = readParams(kdf, pbe2.keyDerivationFunc.parameters);
    if (r != 1)
        return r;
    return loadPbes2KeyAndParams(kdf, password);
}

int PfxDecryption::recognizePbes2EncryptionScheme(const AlgorithmIdentifier& scheme)
{
    const ASNobjectId& oid = scheme.algorithm;
    if (oid == OID_AES128_CBC) {
        keyLength = 16;
        bcAlgo = LV_BC_ALGO_AES;
    } else if (oid == OID_AES192_CBC) {
        keyLength = 24;
        bcAlgo = LV_BC_ALGO_AES;
    } else if (oid == OID_AES256_CBC) {
        keyLength = 32;
        bcAlgo = LV_BC_ALGO_AES;
    } else if (oid == OID_DES_CBC) {
        keyLength = 8;
        bcAlgo = LV_BC_ALGO_DES;
    } else if (oid == OID_DES_EDE3_CBC) {
        keyLength = 24;
        bcAlgo = LV_BC_ALGO_TDES;
    } else if (oid == OID_RC2_CBC) {
        // No key length is set here; for RC2 it comes from the parameters read below.
        bcAlgo = LV_BC_ALGO_RC2;
    } else {
        return -2;
    }
    // Needs bcAlgo to be set already, since that decides how the parameters are parsed.
    int r = recognizeEncryptionSchemeParameters(scheme);
    if (r != 1)
        return r;
    cipher.reset(new LvCbc(bcAlgo, LV_SYM_ENC_PAD_PKCS7));
    // The IV must be exactly one block of the cipher.
    if (iv.size() != cipher->getBlockOctets())
        return -2;
    return 1;
}

int PfxDecryption::recognizeEncryptionSchemeParameters(const AlgorithmIdentifier& scheme)
{
    if (!scheme.parametersPresent)
        return -1;
    if (bcAlgo == LV_BC_ALGO_RC2)
        return recognizeRc2Parameters(scheme.parameters);
    return getIvParam(scheme.parameters);
}

int PfxDecryption::recognizeRc2Parameters(const ASNany& parameters)
{
    Rc2CbcParameter p;
    int r = readParams(p, parameters);
    if (r != 1)
        return r;
    if (p.rc2ParameterVersion) {
        long version = 0;
        if (!smallInteger(*p.rc2ParameterVersion, version))
            return -2;
        // The version gives effective bits, and dividing by 8 gives octets: 160 decodes to 40 bits
        // and 5 octets, 58 to 128 bits and 16 octets.
        keyLength = decodeRc2EffectiveKeyBits(static_cast<int>(version)) / 8;
    } else {
        // Without a version the default is 32 effective bits, which is 4 octets.
        keyLength = 4;
    }
    wipeIv();
    const long n = p.iv.getContentsLength();
    iv.assign(p.iv.getMemory(), p.iv.getMemory() + (n > 0 ? n : 0));
    return 1;
}

// Takes the parameter as a bare OCTET STRING. Its length is not judged here:
// recognizePbes2EncryptionScheme compares it with the block size once the cipher exists.
int PfxDecryption::getIvParam(const ASNany& parameters)
{
    ASNoctstr ivStr(0);
    int r = readParams(ivStr, parameters);
    if (r != 1)
        return r;
    wipeIv();
    const long n = ivStr.getContentsLength();
    iv.assign(ivStr.getMemory(), ivStr.getMemory() + (n > 0 ? n : 0));
    return 1;
}

// Looks the PRF up by the text form of its identifier. Zero means not found or not convertible,
// and the caller turns it into -2.
LvHashAlgo PfxDecryption::recognizeHashAlgo(const AlgorithmIdentifier& prf)
{
    // Built once, under the language's thread-safe initialisation of statics.
    static const std::map<std::string, LvHashAlgo> table = {
        {OID_HMAC_WITH_SHA1_TXT, LV_HASH_DHF_ALGO_SHA1},     {OID_HMAC_WITH_SHA224_TXT, LV_HASH_DHF_ALGO_SHA224},
        {OID_HMAC_WITH_SHA256_TXT, LV_HASH_DHF_ALGO_SHA256}, {OID_HMAC_WITH_SHA384_TXT, LV_HASH_DHF_ALGO_SHA384},
        {OID_HMAC_WITH_SHA512_TXT, LV_HASH_DHF_ALGO_SHA512},
    };
    std::string text;
    if (!prf.algorithm.convToString(text))
        return static_cast<LvHashAlgo>(0);
    auto it = table.find(text);
    return it == table.end() ? static_cast<LvHashAlgo>(0) : it->second;
}

int PfxDecryption::decodeRc2EffectiveKeyBits(int version)
{
    switch (version) {
    case 160:
        return 40;
    case 120:
        return 64;
    case 58:
        return 128;
    default:
        // Other values are taken as the bit count itself, so 256 means 256 bits.
        return version;
    }
}

int PfxDecryption::loadPbes2KeyAndParams(const Pbkdf2Params& params, const std::wstring& password)
{
    return loadPbes2KeyAndParams(params, Password{&password, nullptr});
}

int PfxDecryption::loadPbes2KeyAndParams(const Pbkdf2Params& params, const Password& password)
{
    // Only a salt given directly as octets can be used.
    if (params.salt.getChosen() != &params.salt.specified)
        return -2;
    const LvHashAlgo hashAlgo = recognizeHashAlgo(params.prf.value);
    if (hashAlgo == 0)
        return -2;
    // Starts from the scheme's length; a length in the parameters replaces it if it is a small
    // non-negative INTEGER. The range test below then applies to either.
    long length = keyLength;
    if (params.keyLength && !smallInteger(*params.keyLength, length))
        return -2;
    int iterations = 0;
    const long saltLength = params.salt.specified.getContentsLength();
    if (saltLength <= 0 || !pbeIterationsFromAsn(params.iterationCount, iterations))
        return -2;
    // A key length the cipher cannot take is refused before the derivation,
    // which would otherwise run for as many octets as the file asks.
    if (length <= 0 || static_cast<unsigned long>(length) < cipher->getKeyMinOctets() ||
        static_cast<unsigned long>(length) > cipher->getKeyMaxOctets())
        return -2;
    // Stored only after all checks have passed, so a refused length does not alter the member.
    keyLength = static_cast<int>(length);
    try {
        // RFC 8018 derives from the password's octets: a text password is
        // taken as its UTF-8 form, octets as they are.
        Secret<unsigned char> pw;
        if (password.text != nullptr) {
            std::vector<char> u8 = utf8Password(*password.text);
            pw.v.assign(u8.begin(), u8.end());
            wipe(u8);
        } else {
            pw.v = *password.octets;
        }
        Secret<unsigned char> salt;
        salt.v.assign(params.salt.specified.getMemory(), params.salt.specified.getMemory() + saltLength);
        Secret<unsigned char> key;
        LvPBKDF2::pbkdf2(hashAlgo, pw.v, salt.v, iterations, keyLength, key.v);
        cipher->setKey(key.v.data(), static_cast<unsigned int>(key.v.size()));
    } catch (...) {
        // Whatever the derivation or the key setup throws is reported as 0, and the Secret objects
        // have already been zeroed during unwinding.
        return 0;
    }
    return 1;
}

// The first value is 1 with the plaintext, 0 when no algorithm is set or decryption fails, and -3
// when memory runs out; the pointer is null in the last two cases. Other errors throw
// ZirizException. Needs a successful init first, which supplies cipher, key and IV.
std::pair<int, std::unique_ptr<ASNoctstr>> PfxDecryption::decryptBc(const ASNoctstr& encrypted)
{
    if (!cipher)
        return {0, nullptr};
    const long n = encrypted.getContentsLength();
    try {
        // Holds the plaintext, so it is a Secret and is zeroed on every way out. The extra block
        // leaves the cipher room beyond the input length.
        Secret<unsigned char> buf(static_cast<std::size_t>(n > 0 ? n : 0) + cipher->getBlockOctets());
        unsigned int m = cipher->process(LV_SYM_ENC_DIR_DECRYPT, reinterpret_cast<const LvOctet*>(iv.data()),
                                         static_cast<unsigned int>(iv.size()),
                                         reinterpret_cast<const LvOctet*>(encrypted.getMemory()),
                                         static_cast<unsigned int>(n > 0 ? n : 0), buf.v.data());
        std::unique_ptr<ASNoctstr> plain(new ASNoctstr(0));
        if (plain->build(reinterpret_cast<const char*>(buf.v.data()), m) != 1)
            return {-3, nullptr};
        return {1, std::move(plain)};
    } catch (const LvEncryptionDecryptionException&) {
        return {0, nullptr};
    } catch (const LvMemException&) {
        return {-3, nullptr};
    } catch (const std::bad_alloc&) {
        return {-3, nullptr};
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    } catch (...) {
        throw ZirizException("Nierozpoznany wyjątek");
    }
}
