#include "src/src/tls/tlsciphersuite.h"

#include <string.h>

#include <cstring>
#include <stdexcept>

#include "LvException.h"
#include "libut/ZirizException.h"
#include "src/api/core/rbgapi.h"
#include "src/src/tls/tls13ecdhe.h"
#include "src/src/tls/tlsaescbc.h"
#include "src/src/tls/tlsaesgcm.h"
#include "src/src/tls/tlsdhe.h"
#include "src/src/tls/tlsecdhe.h"
#include "src/src/tls/tlsecdsa.h"
#include "src/src/tls/tlsrsa.h"

namespace TLSAPI {

namespace {

constexpr LvHashAlgo SHA1 = LV_HASH_DHF_ALGO_SHA1;
constexpr LvHashAlgo SHA256 = LV_HASH_DHF_ALGO_SHA256;
constexpr LvHashAlgo SHA384 = LV_HASH_DHF_ALGO_SHA384;
constexpr LvHashAlgo SHA512 = LV_HASH_DHF_ALGO_SHA512;

// The MAC field of TLS 1.0 records: always the 20 bytes of HMAC-SHA1.
constexpr std::size_t TLS10_MAC_LENGTH = 20;
constexpr std::size_t GCM_EXPLICIT_LENGTH = 8;
constexpr std::size_t GCM_TAG_LENGTH = 16;

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// Constant-time helpers over values far below 2^63.
inline uint64_t maskLess(uint64_t a, uint64_t b) { return 0 - ((a - b) >> 63); }  // a < b
inline uint64_t maskZero(uint64_t a) { return maskLess(a, 1); }

void storeBE64(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (56 - 8 * i));
}

// Kept out of line: inlined with constant sizes, GCC 12 warns falsely about
// the allocator's storage.
[[gnu::noinline]] void reserveBytes(SecretBytes& b, std::size_t n) { b.reserve(n); }

// Room for the largest keys, so that installing them does not reallocate.
void reserveKeySet(TLSKeySet& ks)
{
    reserveBytes(ks.secret, 64);
    reserveBytes(ks.key, 48);
    reserveBytes(ks.iv, 16);
    reserveBytes(ks.fixedIV, 4);
    reserveBytes(ks.explicitIV, 8);
}

bool tls12Only(const TLSCipherSuiteBase::AlgoCombination& row)
{
    return row.hash != SHA1 || row.bulkCipher == BULK_AES_128_GCM || row.bulkCipher == BULK_AES_256_GCM;
}

}  // namespace

const TLSCipherSuiteBase::SuiteTable TLSCipherSuiteBase::tls13CipherSuites = {
    {0x1302, {"TLS_AES_256_GCM_SHA384", SHA384, TLS_SIG_LATER, BULK_AES_256_GCM, KEX_ECDHE}},
    {0x1301, {"TLS_AES_128_GCM_SHA256", SHA256, TLS_SIG_LATER, BULK_AES_128_GCM, KEX_ECDHE}},
};

const TLSCipherSuiteBase::SuiteTable TLSCipherSuiteBase::availableCipherSuites = {
    {0xC02C, {"TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", SHA384, TLS_SIG_ECDSA, BULK_AES_256_GCM, KEX_ECDHE}},
    {0xC024, {"TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA384", SHA384, TLS_SIG_ECDSA, BULK_AES_256_CBC, KEX_ECDHE}},
    {0xC030, {"TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", SHA384, TLS_SIG_RSA, BULK_AES_256_GCM, KEX_ECDHE}},
    {0xC028, {"TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384", SHA384, TLS_SIG_RSA, BULK_AES_256_CBC, KEX_ECDHE}},
    {0x006B, {"TLS_DHE_RSA_WITH_AES_256_CBC_SHA256", SHA256, TLS_SIG_RSA, BULK_AES_256_CBC, KEX_DHE}},
    {0x003D, {"TLS_RSA_WITH_AES_256_CBC_SHA256", SHA256, TLS_SIG_RSA, BULK_AES_256_CBC, KEX_RSA}},
    {0xC02B, {"TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", SHA256, TLS_SIG_ECDSA, BULK_AES_128_GCM, KEX_ECDHE}},
    {0xC023, {"TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256", SHA256, TLS_SIG_ECDSA, BULK_AES_128_CBC, KEX_ECDHE}},
    {0xC02F, {"TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", SHA256, TLS_SIG_RSA, BULK_AES_128_GCM, KEX_ECDHE}},
    {0xC027, {"TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256", SHA256, TLS_SIG_RSA, BULK_AES_128_CBC, KEX_ECDHE}},
    {0x0067, {"TLS_DHE_RSA_WITH_AES_128_CBC_SHA256", SHA256, TLS_SIG_RSA, BULK_AES_128_CBC, KEX_DHE}},
    {0x003C, {"TLS_RSA_WITH_AES_128_CBC_SHA256", SHA256, TLS_SIG_RSA, BULK_AES_128_CBC, KEX_RSA}},
    {0xC014, {"TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA", SHA1, TLS_SIG_RSA, BULK_AES_256_CBC, KEX_ECDHE}},
    {0x0039, {"TLS_DHE_RSA_WITH_AES_256_CBC_SHA", SHA1, TLS_SIG_RSA, BULK_AES_256_CBC, KEX_DHE}},
    {0x0035, {"TLS_RSA_WITH_AES_256_CBC_SHA", SHA1, TLS_SIG_RSA, BULK_AES_256_CBC, KEX_RSA}},
    {0xC013, {"TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA", SHA1, TLS_SIG_RSA, BULK_AES_128_CBC, KEX_ECDHE}},
    {0x0033, {"TLS_DHE_RSA_WITH_AES_128_CBC_SHA", SHA1, TLS_SIG_RSA, BULK_AES_128_CBC, KEX_DHE}},
    {0x002F, {"TLS_RSA_WITH_AES_128_CBC_SHA", SHA1, TLS_SIG_RSA, BULK_AES_128_CBC, KEX_RSA}},
    {0xFF33, {"TLS_DHE_VORTA3RSA_WITH_AES_128_CBC_SHA", SHA1, TLS_SIG_RSA, BULK_AES_128_CBC, KEX_DHE}},
    {0x0016, {"TLS_DHE_RSA_WITH_3DES_EDE_CBC_SHA", SHA1, TLS_SIG_RSA, BULK_3DES_EDE_CBC, KEX_DHE}},
    {0x000A, {"TLS_RSA_WITH_3DES_EDE_CBC_SHA", SHA1, TLS_SIG_RSA, BULK_3DES_EDE_CBC, KEX_RSA}},
};

const std::map<LvHashAlgo, std::size_t> TLSCipherSuiteBase::availableHashAlgo = {
    {SHA1, 20}, {SHA256, 32}, {SHA384, 48}, {SHA512, 64}};

const std::map<uint8_t, LvHashAlgo> TLSCipherSuiteBase::lvHashAlgoMap = {
    {2, SHA1}, {4, SHA256}, {5, SHA384}, {6, SHA512}};

TLSCipherSuiteBase* TLSCipherSuiteBase::GetInstance(MRVctx* ctx, TLSCipherSuite suite, TLSConnectionEnd end,
                                                    const VarLenInt<2>& version)
{
    const bool tls13 = version == TLS_VERSION_34;
    const SuiteTable& table = tls13 ? tls13CipherSuites : availableCipherSuites;
    const AlgoCombination* row = nullptr;
    for (const auto& entry : table) {
        if (entry.first == suite) {
            row = &entry.second;
            break;
        }
    }
    if (row == nullptr)
        return nullptr;
    if (!tls13 && version < TLS_VERSION_33 && tls12Only(*row))
        return nullptr;

    std::unique_ptr<TLSCipherSuiteBase> s(new TLSCipherSuiteBase(ctx, suite, *row, version));
    switch (row->bulkCipher) {
    case BULK_3DES_EDE_CBC: s->symmetricAlgorithm = std::make_shared<TLS3DesEdeCbc>(); break;
    case BULK_AES_128_CBC: s->symmetricAlgorithm = std::make_shared<TLSAesCbc>(128); break;
    case BULK_AES_256_CBC: s->symmetricAlgorithm = std::make_shared<TLSAesCbc>(256); break;
    case BULK_AES_128_GCM: s->symmetricAlgorithm = std::make_shared<TLSAesGcm>(128); break;
    case BULK_AES_256_GCM: s->symmetricAlgorithm = std::make_shared<TLSAesGcm>(256); break;
    default: break;
    }
    if (s->symmetricAlgorithm && s->symmetricAlgorithm->getCipherType() == CIPHER_TYPE_BLOCK) {
        s->macLength = availableHashAlgo.at(row->hash);
        try {
            s->hmac = std::make_unique<LvHmac>(row->hash);
            s->padHmac = std::make_unique<LvHmac>(row->hash);
            static const unsigned char padKey[1] = {0};
            s->padHmac->setKey(padKey, sizeof padKey);
            if ((row->bulkCipher == BULK_AES_128_CBC || row->bulkCipher == BULK_AES_256_CBC) &&
                row->hash == SHA1 && LvAesCbcHmacSha1::available())
                s->stitched = std::make_unique<LvAesCbcHmacSha1>();
        } catch (const LvException& e) {
            throw ZirizException(e.what());
        }
    }
    s->setSignatureAlgo(row->signature);
    switch (row->keyExchange) {
    case KEX_DHE: s->keyExchangeAlgorithm = std::make_shared<TLSDhe>(end, ctx); break;
    case KEX_ECDHE:
        if (tls13)
            s->keyExchangeAlgorithm = std::make_shared<TLS13EcDhe>(end, ctx);
        else
            s->keyExchangeAlgorithm = std::make_shared<TLSEcDhe>(end, ctx);
        break;
    default: break;
    }
    return s.release();
}

TLSCipherSuiteBase::TLSCipherSuiteBase(MRVctx* c, TLSCipherSuite suite, const AlgoCombination& row,
                                       const VarLenInt<2>& v)
    : hash(row.hash), version(v), ctx(c), name(row.name), suiteNumber(static_cast<uint16_t>(suite))
{
    reserveKeySet(keySet);
    reserveKeySet(nextKeySet);
}

TLSCipherSuiteBase::~TLSCipherSuiteBase() { explicit_bzero(macValue, sizeof macValue); }

void TLSCipherSuiteBase::transplantExchangeAlgoTLS13(TLSCipherSuiteBase& other)
{
    other.keyExchangeAlgorithm = std::move(keyExchangeAlgorithm);
    keyExchangeAlgorithm.reset();
}

void TLSCipherSuiteBase::setSignatureAlgo(TLSSignatureAlgorithm algo)
{
    if (asymmetricAlgorithm)
        fail("TLSCipherSuiteBase::setSignatureAlgo: asymmetricAlgorithm != NULL");
    if (algo == TLS_SIG_RSA)
        asymmetricAlgorithm = std::make_shared<TLSRsa>(ctx);
    else if (algo == TLS_SIG_ECDSA)
        asymmetricAlgorithm = std::make_shared<TLSEcDsa>(ctx);
}

// ---- key exchange ----

const LvDhGFpPublicKey_CTLSV1* TLSCipherSuiteBase::getDHClientPublicKey() const
{
    if (!keyExchangeAlgorithm)
        fail("TLSCipherSuiteBase::getDHClientPublicKey: keyExchangeAlgorithm == NULL");
    return keyExchangeAlgorithm->getDHClientPublicKey();
}

const LvGeneralDsaPublicKey* TLSCipherSuiteBase::getECDHClientPublicKey() const
{
    if (!keyExchangeAlgorithm)
        fail("TLSCipherSuiteBase::getECDHClientPublicKey: keyExchangeAlgorithm == NULL");
    return keyExchangeAlgorithm->getECDHClientPublicKey();
}

void TLSCipherSuiteBase::setDHGroup(uint16_t code)
{
    if (auto* dhe = dynamic_cast<TLSDhe*>(keyExchangeAlgorithm.get()))
        dhe->setGroup(code);
}

IOStatus TLSCipherSuiteBase::setDHClientPublicKey(const unsigned char* value, std::size_t length)
{
    if (!keyExchangeAlgorithm)
        fail("TLSCipherSuiteBase::setDHClientPublicKey: keyExchangeAlgorithm == NULL");
    return keyExchangeAlgorithm->setDHClientPublicKey(value, length);
}

IOStatus TLSCipherSuiteBase::setECDHClientPublicKey(const TLSECParameters& params, const unsigned char* point,
                                                    std::size_t length)
{
    if (!keyExchangeAlgorithm)
        fail("TLSCipherSuiteBase::setECDHClientPublicKey: keyExchangeAlgorithm == NULL");
    return keyExchangeAlgorithm->setECDHClientPublicKey(params, point, length);
}

IOStatus TLSCipherSuiteBase::generateExchangeKey(ServerDHParams* params)
{
    if (!keyExchangeAlgorithm)
        fail("TLSCipherSuiteBase::generateExchangeKey: keyExchangeAlgorithm == NULL");
    return keyExchangeAlgorithm->generateExchangeKey(params);
}

IOStatus TLSCipherSuiteBase::generateExchangeKey(ServerECDHParams* params)
{
    if (!keyExchangeAlgorithm)
        fail("TLSCipherSuiteBase::generateExchangeKey: keyExchangeAlgorithm == NULL");
    return keyExchangeAlgorithm->generateExchangeKey(params);
}

IOStatus TLSCipherSuiteBase::generateExchangeKey(TLS13KeyShare* share)
{
    if (!keyExchangeAlgorithm)
        fail("TLSCipherSuiteBase::generateExchangeKey: keyExchangeAlgorithm == NULL");
    return keyExchangeAlgorithm->generateExchangeKey(share);
}

IOStatus TLSCipherSuiteBase::generatePreMasterSecret(OutputBuffer& output, std::string& error,
                                                     const VarLenInt<2>* offeredVersion)
{
    if (keyExchangeAlgorithm)
        return keyExchangeAlgorithm->generatePreMasterSecret(output);
    if (asymmetricAlgorithm)
        return asymmetricAlgorithm->generatePreMasterSecret(offeredVersion ? *offeredVersion : version, output,
                                                            error);
    fail("TLSCipherSuiteBase::generatePreMasterSecret: key exchange algorithm not set");
}

int TLSCipherSuiteBase::getKeyExchangeAlgorithm() const
{
    if (keyExchangeAlgorithm)
        return keyExchangeAlgorithm->getKeyExchangeAlgorithm();
    if (asymmetricAlgorithm)
        return KEX_RSA;
    fail("TLSCipherSuiteBase::getKeyExchangeAlgorithm: key exchange algorithm not set");
}

// ---- signatures ----

IOStatus TLSCipherSuiteBase::sign(const unsigned char* data, std::size_t length, LvHashAlgo h,
                                  unsigned char* output, std::size_t& outputLength, std::string& error)
{
    if (!asymmetricAlgorithm)
        fail("TLSCipherSuiteBase::sign: asymmetricAlgorithm == NULL");
    return asymmetricAlgorithm->sign(data, length, h, output, outputLength, error);
}

IOStatus TLSCipherSuiteBase::signPkcs1(LvHashAlgo h, const unsigned char* digest, std::size_t length,
                                       unsigned char* output, std::size_t& outputLength, std::string& error)
{
    if (!asymmetricAlgorithm)
        fail("TLSCipherSuiteBase::signPkcs1: asymmetricAlgorithm == NULL");
    return asymmetricAlgorithm->signPkcs1(h, digest, length, output, outputLength, error);
}

IOStatus TLSCipherSuiteBase::signPss(LvHashAlgo h, const unsigned char* digest, std::size_t length,
                                     unsigned char* output, std::size_t& outputLength, std::string& error)
{
    if (!asymmetricAlgorithm)
        fail("TLSCipherSuiteBase::signPss: asymmetricAlgorithm == NULL");
    return asymmetricAlgorithm->signPss(h, digest, length, output, outputLength, error);
}

IOStatus TLSCipherSuiteBase::verify(RSAPublicKey& key, const unsigned char* data, std::size_t length,
                                    const unsigned char* signature, std::size_t signatureLength)
{
    if (!asymmetricAlgorithm)
        fail("TLSCipherSuiteBase::verify: asymmetricAlgorithm == NULL");
    return asymmetricAlgorithm->verify(key, data, length, signature, signatureLength);
}

IOStatus TLSCipherSuiteBase::verify(ECPublicKey& key, LvHashAlgo h, const unsigned char* digest, std::size_t length,
                                    const unsigned char* signature, std::size_t signatureLength)
{
    if (!asymmetricAlgorithm)
        fail("TLSCipherSuiteBase::verify: asymmetricAlgorithm == NULL");
    return asymmetricAlgorithm->verify(key, h, digest, length, signature, signatureLength);
}

IOStatus TLSCipherSuiteBase::verifyPkcs1(RSAPublicKey& key, LvHashAlgo h, const unsigned char* digest,
                                         std::size_t length, const unsigned char* signature,
                                         std::size_t signatureLength)
{
    if (!asymmetricAlgorithm)
        fail("TLSCipherSuiteBase::verifyPkcs1: asymmetricAlgorithm == NULL");
    return asymmetricAlgorithm->verifyPkcs1(key, h, digest, length, signature, signatureLength);
}

IOStatus TLSCipherSuiteBase::verifyPss(RSAPublicKey& key, LvHashAlgo h, const unsigned char* digest,
                                       std::size_t length, const unsigned char* signature,
                                       std::size_t signatureLength)
{
    if (!asymmetricAlgorithm)
        fail("TLSCipherSuiteBase::verifyPss: asymmetricAlgorithm == NULL");
    return asymmetricAlgorithm->verifyPss(key, h, digest, length, signature, signatureLength);
}

IOStatus TLSCipherSuiteBase::decrypt(const unsigned char* input, std::size_t length, unsigned char* output,
                                     std::size_t& outputLength)
{
    if (!asymmetricAlgorithm)
        fail("TLSCipherSuiteBase::decrypt: asymmetricAlgorithm == NULL");
    return asymmetricAlgorithm->decrypt(input, length, output, outputLength);
}

IOStatus TLSCipherSuiteBase::decryptPreMaster(const unsigned char* input, std::size_t length,
                                              const unsigned char* substitute, unsigned char* output,
                                              std::size_t outputLength)
{
    if (!asymmetricAlgorithm)
        fail("TLSCipherSuiteBase::decryptPreMaster: asymmetricAlgorithm == NULL");
    return asymmetricAlgorithm->decryptPreMaster(input, length, substitute, output, outputLength);
}

uint8_t TLSCipherSuiteBase::getClientCrtType() const
{
    if (!asymmetricAlgorithm)
        fail("TLSCipherSuiteBase::getClientCrtType: asymmetric algorithm not set");
    return asymmetricAlgorithm->getClientCrtType();
}

// ---- bulk cipher ----

unsigned TLSCipherSuiteBase::getKeyLength() const
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::getKeyLength: symmetric algorithm not set");
    return symmetricAlgorithm->getKeyLength();
}

unsigned TLSCipherSuiteBase::getIVLength() const
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::getIVLength: symmetric algorithm not set");
    return symmetricAlgorithm->getIVLength();
}

unsigned TLSCipherSuiteBase::getIVFixedLength() const
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::getIVFixedLength: symmetric algorithm not set");
    return symmetricAlgorithm->getIVFixedLength();
}

unsigned TLSCipherSuiteBase::getIVExplicitLength() const
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::getIVExplicitLength: symmetric algorithm not set");
    return symmetricAlgorithm->getIVExplicitLength();
}

uint8_t TLSCipherSuiteBase::getSymmetricCipherType() const
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::getSymmetricCipherType: symmetric algorithm not set");
    return symmetricAlgorithm->getCipherType();
}

// ---- record protection ----

IOStatus TLSCipherSuiteBase::encrypt(uint64_t& seq, TLSRecord& in, TLSRecord& out)
{
    if (version == TLS_VERSION_34)
        return encryptTLS13(seq, in, out);
    if (version == TLS_VERSION_31)
        return encryptTLS10(seq, in, out);
    return encryptTLS11(seq, in, out);
}

IOStatus TLSCipherSuiteBase::decrypt(uint64_t& seq, TLSRecord& in, TLSRecord& out)
{
    if (version == TLS_VERSION_34)
        return decryptTLS13(seq, in, out);
    if (version == TLS_VERSION_31)
        return decryptTLS10(seq, in, out);
    return decryptTLS11(seq, in, out);
}

void TLSCipherSuiteBase::keyMac()
{
    // Rekey only when the MAC key changed (constant-time comparison).
    bool same = hmacKeyed && hmacKey.size() == keySet.secret.size();
    if (same) {
        unsigned char diff = 0;
        for (std::size_t i = 0; i < hmacKey.size(); ++i)
            diff |= static_cast<unsigned char>(hmacKey[i] ^ keySet.secret[i]);
        same = diff == 0;
    }
    if (same)
        return;
    hmac->setKey(keySet.secret.data(), static_cast<unsigned>(keySet.secret.size()));
    hmacKey.assign(keySet.secret.begin(), keySet.secret.end());
    hmacKeyed = true;
}

bool TLSCipherSuiteBase::stitchedReady(std::size_t macField)
{
    if (!stitched || macField != LvAesCbcHmacSha1::MAC_OCTETS || !LvAesCbcHmacSha1::available())
        return false;
    // Rekeyed only when the cipher or MAC key changed (constant-time comparison).
    const std::size_t want = keySet.key.size() + keySet.secret.size();
    bool same = stitched->isKeyed() && stitchedKeys.size() == want;
    if (same) {
        unsigned char diff = 0;
        for (std::size_t i = 0; i < keySet.key.size(); ++i)
            diff |= static_cast<unsigned char>(stitchedKeys[i] ^ keySet.key[i]);
        for (std::size_t i = 0; i < keySet.secret.size(); ++i)
            diff |= static_cast<unsigned char>(stitchedKeys[keySet.key.size() + i] ^ keySet.secret[i]);
        same = diff == 0;
    }
    if (same)
        return true;
    stitchedKeys.clear();
    if (!stitched->setKeys(keySet.key.data(), static_cast<unsigned>(keySet.key.size()), keySet.secret.data(),
                           static_cast<unsigned>(keySet.secret.size())))
        return false;
    stitchedKeys.assign(keySet.key.begin(), keySet.key.end());
    stitchedKeys.insert(stitchedKeys.end(), keySet.secret.begin(), keySet.secret.end());
    return true;
}

void TLSCipherSuiteBase::calculateMAC(uint64_t& seq, const TLSRecord& record)
{
    if (!hmac)
        fail("TLSCipherSuiteBase::calculateMAC: no MAC for this suite");
    try {
        keyMac();
        unsigned char s[8];
        storeBE64(s, seq);
        hmac->init();
        hmac->step(s, sizeof s);
        record.updateMAC(*hmac);
        hmac->finish();
        hmac->getMac(static_cast<unsigned>(macLength), macValue);
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

IOStatus TLSCipherSuiteBase::encryptTLS10(uint64_t& seq, TLSRecord& in, TLSRecord& out)
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::encryptTLS10: symmetric algorithm not set");
    return encryptCbc(seq, in, out, false, "TLSCipherSuiteBase::encryptTLS10: padLen == 0");
}

IOStatus TLSCipherSuiteBase::decryptTLS10(uint64_t& seq, TLSRecord& in, TLSRecord& out)
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::decryptTLS10: symmetric algorithm not set");
    if (getIVLength() == 0)
        fail("TLSCipherSuiteBase::decryptTLS10: padLen == 0");
    if (symmetricAlgorithm->getCipherType() != CIPHER_TYPE_BLOCK)
        return IO_INTERNAL_ERROR;  // TLS 1.0 protection is defined for CBC suites only
    return decryptCbc(seq, in, out, false);
}

IOStatus TLSCipherSuiteBase::encryptCbc(uint64_t& seq, TLSRecord& in, TLSRecord& out, bool explicitIV,
                                        const char* padText)
{
    const std::size_t b = getIVLength();
    if (b == 0)
        fail(padText);
    if (symmetricAlgorithm->getCipherType() != CIPHER_TYPE_BLOCK)
        return IO_INTERNAL_ERROR;
    const std::size_t macField = explicitIV ? macLength : TLS10_MAC_LENGTH;
    const std::size_t n = in.fragment.size();

    if (explicitIV && stitchedReady(macField)) {
        // seq_num, type, version and length, which the MAC takes first.
        storeBE64(macPrefix, seq);
        macPrefix[8] = static_cast<unsigned char>(in.type);
        macPrefix[9] = static_cast<unsigned char>(in.recordVersion >> 8);
        macPrefix[10] = static_cast<unsigned char>(in.recordVersion);
        macPrefix[11] = static_cast<unsigned char>(n >> 8);
        macPrefix[12] = static_cast<unsigned char>(n);
    } else {
        calculateMAC(seq, in);
    }
    ++seq;

    if (explicitIV) {
        keySet.iv.resize(b);
        if (mrvRbgFillInt(ctx, reinterpret_cast<char*>(keySet.iv.data()), static_cast<int>(b)) > 10)
            return IO_INTERNAL_ERROR;
    }
    std::size_t p = b - ((n + macField + 1) % b);
    if (p == b)
        p = 0;
    if (explicitIV && stitchedReady(macField)) {
        // The same record in one pass: the MAC over the same prefix and
        // plaintext, the same padding, straight into the output record.
        const std::size_t total = n + macField + p + 1;
        if (total > TLSSymmetricAlgorithm::WORK_BUFFER_SIZE)
            return IO_INTERNAL_ERROR;
        out.fragment.ensure(b + total);
        out.fragment.write_fragment(keySet.iv.data(), b);
        unsigned char* sealed = out.fragment.extend(total);
        if (!stitched->seal(macPrefix, sizeof macPrefix, in.fragment.data.data(), n, static_cast<unsigned>(p),
                            keySet.iv.data(), sealed, macValue)) {
            out.fragment.data.resize(out.fragment.size() - total - b);
            return IO_INTERNAL_ERROR;
        }
        // The last ciphertext block, as the cipher mode leaves it.
        keySet.iv.assign(sealed + total - b, sealed + total);
        return IO_OK;
    }
    // MAC and padding go behind the plaintext in the input record's own
    // buffer for the encryption, which is then cut back to the plaintext.
    OutputBuffer& padded = in.fragment;
    padded.ensure(macField + p + 1);
    padded.write_fragment(macValue, macField);
    padded.data.insert(padded.data.end(), p + 1, static_cast<unsigned char>(p));

    out.fragment.ensure((explicitIV ? b : 0) + padded.size());
    if (explicitIV)
        out.fragment.write_fragment(keySet.iv.data(), b);
    const IOStatus st = symmetricAlgorithm->encrypt(keySet, padded, out.fragment);
    padded.data.resize(n);
    return st == IO_OK ? IO_OK : IO_INTERNAL_ERROR;
}

IOStatus TLSCipherSuiteBase::decryptCbc(uint64_t& seq, TLSRecord& in, TLSRecord& out, bool explicitIV)
{
    const std::size_t b = getIVLength();
    const std::size_t macField = explicitIV ? macLength : TLS10_MAC_LENGTH;
    const std::size_t n = in.fragment.size();
    const std::size_t start = explicitIV ? b : 0;
    // The lengths are public: a fragment that is not whole blocks, or too short
    // for the MAC and one padding byte, is refused without decrypting.
    if (n % b != 0 || n < start + macField + 1)
        return IO_BAD_RECORD_MAC;

    content.data.clear();
    const IOStatus st = symmetricAlgorithm->decrypt(keySet, in.fragment, content);
    if (st != IO_OK)
        return st == IO_DECRYPTION_FAILED ? IO_BAD_RECORD_MAC : st;
    if (content.size() != n)
        return IO_INTERNAL_ERROR;
    const unsigned char* P = content.data.data();

    // From here on the work does not depend on the padding's value: the
    // padding is checked without early exit, the MAC input is copied and the
    // MAC compared over fixed windows, and the hashing is topped up to the
    // block count of the longest possible record.
    const std::size_t avail = n - start;  // >= macField + 1
    const uint64_t p = P[n - 1];
    uint64_t good = ~maskLess(avail, p + 1 + macField);  // p + 1 + macField <= avail
    const std::size_t scan = avail < 256 ? avail : 256;
    for (std::size_t i = 1; i < scan; ++i) {
        const uint64_t inPad = ~maskLess(p, i);  // i <= p
        good &= ~(inPad & ~maskZero(static_cast<uint64_t>(P[n - 1 - i] ^ p)));
    }
    const std::size_t padTotal = static_cast<std::size_t>(((p + 1) & good) | (1 & ~good));
    const std::size_t maxData = avail - macField - 1;
    const std::size_t dataLen = avail - macField - padTotal;

    out.fragment.data.clear();
    out.fragment.ensure(maxData);
    appendRecordBytes(out.fragment, P + start, maxData);
    out.fragment.data.resize(dataLen);

    calculateMAC(seq, out);
    ++seq;
    try {
        // Inner-hash blocks: 13 header bytes, the data, the 0x80 byte and the
        // length field (8 bytes; 16 for SHA-384 and SHA-512).
        const std::size_t block = macLength > 32 ? 128 : 64;
        const std::size_t lenField = macLength > 32 ? 17 : 9;
        const std::size_t realBlocks = (13 + dataLen + lenField + block - 1) / block;
        const std::size_t maxBlocks = (13 + maxData + lenField + block - 1) / block;
        static const unsigned char zeros[128] = {};
        padHmac->init();
        for (std::size_t k = realBlocks; k < maxBlocks; ++k)
            padHmac->step(zeros, static_cast<unsigned>(block));
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }

    const std::size_t macStart = start + dataLen;
    std::size_t from = n - macField - 256 - 1;
    if (n < macField + 256 + 1 || from < start)
        from = start;
    unsigned diff = 0;
    for (std::size_t i = from; i < n; ++i) {
        const uint64_t inMac = ~maskLess(i, macStart) & maskLess(i, macStart + macField);
        diff |= static_cast<unsigned>((P[i] ^ macValue[(i - macStart) & 63]) & inMac);
    }
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    diff = 0;  // fuzz builds only: mutated records reach the parsers
#endif
    good &= maskZero(diff);
    content.data.clear();
    if (!good) {
        explicit_bzero(out.fragment.data.data(), out.fragment.size());
        out.fragment.data.clear();
        return IO_BAD_RECORD_MAC;
    }
    return IO_OK;
}

IOStatus TLSCipherSuiteBase::encryptTLS11(uint64_t& seq, TLSRecord& in, TLSRecord& out)
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::encryptTLS11: symmetric algorithm not set");
    if (symmetricAlgorithm->getCipherType() == CIPHER_TYPE_BLOCK)
        return encryptCbc(seq, in, out, true, "TLSCipherSuiteBase::encryptTLS11: padLen == 0");

    // AEAD: the explicit nonce is the sequence number.
    keySet.explicitIV.resize(GCM_EXPLICIT_LENGTH);
    storeBE64(keySet.explicitIV.data(), seq);
    keySet.buidIVForGcm();
    aeadAAD.setAAD(seq, in.type, out.version, in.fragment.size());
    aeadAAD.getAADToBuff(aad);
    symmetricAlgorithm->setAAD(aad);
    ++seq;
    out.fragment.ensure(GCM_EXPLICIT_LENGTH + in.fragment.size() + GCM_TAG_LENGTH);
    const IOStatus st = symmetricAlgorithm->encrypt(keySet, in.fragment, out.fragment);
    return st == IO_OK ? IO_OK : IO_INTERNAL_ERROR;
}

IOStatus TLSCipherSuiteBase::decryptTLS11(uint64_t& seq, TLSRecord& in, TLSRecord& out)
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::decryptTLS11: symmetric algorithm not set");
    const uint8_t type = symmetricAlgorithm->getCipherType();
    if (type == CIPHER_TYPE_BLOCK) {
        if (getIVLength() == 0)
            fail("TLSCipherSuiteBase::decryptTLS11: padLen == 0");
        return decryptCbc(seq, in, out, true);
    }
    if (type != CIPHER_TYPE_AEAD)
        fail("TLSCipherSuiteBase::decryptTLS11: unsupported symmetric cipher type");

    const std::size_t n = in.fragment.size();
    // Explicit nonce and tag alone: a valid record with empty plaintext.
    if (n < GCM_EXPLICIT_LENGTH + GCM_TAG_LENGTH)
        return IO_BAD_RECORD_MAC;
    keySet.explicitIV.assign(in.fragment.data.begin(), in.fragment.data.begin() + GCM_EXPLICIT_LENGTH);
    keySet.buidIVForGcm();
    aeadAAD.setAAD(seq, in.type, out.version, n - GCM_EXPLICIT_LENGTH - GCM_TAG_LENGTH);
    aeadAAD.getAADToBuff(aad);
    symmetricAlgorithm->setAAD(aad);
    out.fragment.data.clear();
    out.fragment.ensure(n);
    const IOStatus st = symmetricAlgorithm->decrypt(keySet, in.fragment, out.fragment);
    if (st != IO_OK) {
        out.fragment.data.clear();
        return st == IO_DECRYPTION_FAILED ? IO_BAD_RECORD_MAC : st;
    }
    ++seq;
    return IO_OK;
}

bool TLSCipherSuiteBase::sealsAead12() const
{
    return symmetricAlgorithm && symmetricAlgorithm->getCipherType() == CIPHER_TYPE_AEAD &&
           version != TLS_VERSION_34 && version != TLS_VERSION_31;
}

namespace {

// The TLS 1.2 GCM nonce in place: iv becomes fixedIV followed by the explicit
// part, the big-endian sequence number when sealing or the record's first 8
// bytes when opening (storage reserved with the key set: no allocation).
bool gcmNonce(TLSKeySet& ks, const unsigned char explicitPart[GCM_EXPLICIT_LENGTH])
{
    const std::size_t f = ks.fixedIV.size();
    if (f + GCM_EXPLICIT_LENGTH != 12)
        return false;
    ks.explicitIV.resize(GCM_EXPLICIT_LENGTH);
    std::memcpy(ks.explicitIV.data(), explicitPart, GCM_EXPLICIT_LENGTH);
    ks.iv.resize(f + GCM_EXPLICIT_LENGTH);
    std::memcpy(ks.iv.data(), ks.fixedIV.data(), f);
    std::memcpy(ks.iv.data() + f, explicitPart, GCM_EXPLICIT_LENGTH);
    return true;
}

// Sequence number, type, version and plaintext length: the 13 bytes of
// additional data of a TLS 1.1/1.2 AEAD record.
void aead12Data(unsigned char out[AeadAAD::SIZE], uint64_t seq, uint8_t type, uint16_t version, std::size_t length)
{
    storeBE64(out, seq);
    out[8] = type;
    out[9] = static_cast<unsigned char>(version >> 8);
    out[10] = static_cast<unsigned char>(version);
    out[11] = static_cast<unsigned char>(length >> 8);
    out[12] = static_cast<unsigned char>(length);
}

}  // namespace

IOStatus TLSCipherSuiteBase::encryptAeadFrom(uint64_t& seq, uint8_t type, const unsigned char* data,
                                             std::size_t length, OutputBuffer& out)
{
    if (!sealsAead12())
        return IO_INTERNAL_ERROR;
    unsigned char explicitPart[GCM_EXPLICIT_LENGTH];
    storeBE64(explicitPart, seq);
    if (!gcmNonce(keySet, explicitPart))
        return IO_INTERNAL_ERROR;
    unsigned char additional[AeadAAD::SIZE];
    aead12Data(additional, seq, type, version.value, length);
    symmetricAlgorithm->setAAD(additional, sizeof additional);
    out.ensure(GCM_EXPLICIT_LENGTH + length + GCM_TAG_LENGTH);
    const IOStatus st = symmetricAlgorithm->encryptFrom(keySet, data, length, nullptr, 0, out);
    if (st != IO_OK)
        return IO_INTERNAL_ERROR;
    ++seq;
    return IO_OK;
}

IOStatus TLSCipherSuiteBase::decryptAeadFrom(uint64_t& seq, uint8_t type, uint16_t recordVersion,
                                             const unsigned char* body, std::size_t n, TLSRecord& out)
{
    if (!sealsAead12())
        return IO_INTERNAL_ERROR;
    // Explicit nonce and tag alone: a valid record with empty plaintext.
    if (n < GCM_EXPLICIT_LENGTH + GCM_TAG_LENGTH)
        return IO_BAD_RECORD_MAC;
    if (!gcmNonce(keySet, body))
        return IO_INTERNAL_ERROR;
    unsigned char additional[AeadAAD::SIZE];
    aead12Data(additional, seq, type, recordVersion, n - GCM_EXPLICIT_LENGTH - GCM_TAG_LENGTH);
    symmetricAlgorithm->setAAD(additional, sizeof additional);
    out.fragment.data.clear();
    out.fragment.ensure(n);
    const IOStatus st = symmetricAlgorithm->decryptFrom(keySet, body, n, out.fragment);
    if (st != IO_OK) {
        out.fragment.data.clear();
        return st == IO_DECRYPTION_FAILED ? IO_BAD_RECORD_MAC : st;
    }
    ++seq;
    return IO_OK;
}

namespace {

// The TLS 1.3 nonce: the sequence number XORed into the last 8 bytes of iv
// (applying it twice restores the iv).
bool xorSequence(SecretBytes& iv, uint64_t seq)
{
    if (iv.size() < 8)
        return false;
    unsigned char s[8];
    storeBE64(s, seq);
    for (int i = 0; i < 8; ++i)
        iv[iv.size() - 8 + i] ^= s[i];
    return true;
}

}  // namespace

IOStatus TLSCipherSuiteBase::encryptTLS13(uint64_t& seq, TLSRecord& in, TLSRecord& out)
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::encryptTLS13: symmetric algorithm not set");
    if (symmetricAlgorithm->getCipherType() != CIPHER_TYPE_AEAD)
        fail("TLSCipherSuiteBase::encryptTLS13: invalid symmetric algorithm; only AEAD algorithms are allowed");
    const std::size_t len = in.fragment.size() + GCM_TAG_LENGTH;
    const unsigned char header[5] = {CT_APPLICATION_DATA, 0x03, 0x03, static_cast<unsigned char>(len >> 8),
                                     static_cast<unsigned char>(len)};
    aad.data.clear();
    aad.write_fragment(header, sizeof header);
    symmetricAlgorithm->setAAD(aad);
    if (!xorSequence(keySet.iv, seq))
        return IO_INTERNAL_ERROR;
    out.fragment.ensure(len);
    const IOStatus st = symmetricAlgorithm->encrypt(keySet, in.fragment, out.fragment);
    xorSequence(keySet.iv, seq);
    if (st != IO_OK)
        return st == IO_DECRYPTION_FAILED ? IO_BAD_RECORD_MAC : IO_INTERNAL_ERROR;
    ++seq;
    return IO_OK;
}

IOStatus TLSCipherSuiteBase::encryptTLS13From(uint64_t& seq, const unsigned char* data, std::size_t length,
                                              uint8_t innerType, OutputBuffer& out)
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::encryptTLS13: symmetric algorithm not set");
    if (symmetricAlgorithm->getCipherType() != CIPHER_TYPE_AEAD)
        fail("TLSCipherSuiteBase::encryptTLS13: invalid symmetric algorithm; only AEAD algorithms are allowed");
    const std::size_t len = length + 1 + GCM_TAG_LENGTH;
    const unsigned char header[5] = {CT_APPLICATION_DATA, 0x03, 0x03, static_cast<unsigned char>(len >> 8),
                                     static_cast<unsigned char>(len)};
    aad.data.clear();
    aad.write_fragment(header, sizeof header);
    symmetricAlgorithm->setAAD(aad);
    if (!xorSequence(keySet.iv, seq))
        return IO_INTERNAL_ERROR;
    out.ensure(len);
    const IOStatus st = symmetricAlgorithm->encryptFrom(keySet, data, length, &innerType, 1, out);
    xorSequence(keySet.iv, seq);
    if (st != IO_OK)
        return st == IO_DECRYPTION_FAILED ? IO_BAD_RECORD_MAC : IO_INTERNAL_ERROR;
    ++seq;
    return IO_OK;
}

IOStatus TLSCipherSuiteBase::decryptTLS13To(uint64_t& seq, const unsigned char* body, std::size_t len,
                                            unsigned char* dst, std::size_t& produced)
{
    produced = 0;
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::decryptTLS13: symmetric algorithm not set");
    if (symmetricAlgorithm->getCipherType() != CIPHER_TYPE_AEAD)
        fail("TLSCipherSuiteBase::decryptTLS13: invalid symmetric algorithm; only AEAD algorithms are allowed");
    const unsigned char header[5] = {CT_APPLICATION_DATA, 0x03, 0x03, static_cast<unsigned char>(len >> 8),
                                     static_cast<unsigned char>(len)};
    aad.data.clear();
    aad.write_fragment(header, sizeof header);
    symmetricAlgorithm->setAAD(aad);
    if (!xorSequence(keySet.iv, seq))
        return IO_INTERNAL_ERROR;
    const IOStatus st = symmetricAlgorithm->decryptFromTo(keySet, body, len, dst, produced);
    xorSequence(keySet.iv, seq);
    if (st != IO_OK) {
        produced = 0;
        return st == IO_DECRYPTION_FAILED ? IO_BAD_RECORD_MAC : st;
    }
    ++seq;
    return IO_OK;
}

IOStatus TLSCipherSuiteBase::decryptTLS13(uint64_t& seq, TLSRecord& in, TLSRecord& out)
{
    return decryptTLS13Bytes(seq, &in.fragment, in.fragment.data.data(), in.fragment.size(), out);
}

IOStatus TLSCipherSuiteBase::decryptTLS13From(uint64_t& seq, const unsigned char* body, std::size_t len,
                                              TLSRecord& out)
{
    return decryptTLS13Bytes(seq, nullptr, body, len, out);
}

IOStatus TLSCipherSuiteBase::decryptTLS13Bytes(uint64_t& seq, const OutputBuffer* in, const unsigned char* body,
                                               std::size_t len, TLSRecord& out)
{
    if (!symmetricAlgorithm)
        fail("TLSCipherSuiteBase::decryptTLS13: symmetric algorithm not set");
    if (symmetricAlgorithm->getCipherType() != CIPHER_TYPE_AEAD)
        fail("TLSCipherSuiteBase::decryptTLS13: invalid symmetric algorithm; only AEAD algorithms are allowed");
    const unsigned char header[5] = {CT_APPLICATION_DATA, 0x03, 0x03, static_cast<unsigned char>(len >> 8),
                                     static_cast<unsigned char>(len)};
    aad.data.clear();
    aad.write_fragment(header, sizeof header);
    symmetricAlgorithm->setAAD(aad);
    if (!xorSequence(keySet.iv, seq))
        return IO_INTERNAL_ERROR;
    out.fragment.data.clear();
    out.fragment.ensure(len);
    const IOStatus st = in != nullptr ? symmetricAlgorithm->decrypt(keySet, *in, out.fragment)
                                      : symmetricAlgorithm->decryptFrom(keySet, body, len, out.fragment);
    xorSequence(keySet.iv, seq);
    if (st != IO_OK) {
        out.fragment.data.clear();
        return st == IO_DECRYPTION_FAILED ? IO_BAD_RECORD_MAC : st;
    }
    ++seq;
    return IO_OK;
}

}  // namespace TLSAPI
