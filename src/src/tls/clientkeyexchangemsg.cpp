#include "src/src/tls/clientkeyexchangemsg.h"

#include <string.h>

#include <exception>
#include <vector>

#include "LvRbgHashIso18031.h"
#include "libut/MemFile.h"
#include "lvdhgfp.h"
#include "lvgeneraldsa.h"
#include "rsapukey.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tlsciphersuite.h"

namespace TLSAPI {

namespace {

// Byte buffer that is zero-filled when released.
struct WipedBytes {
    explicit WipedBytes(std::size_t n) : v(n, 0) {}
    ~WipedBytes() {
        if (!v.empty()) explicit_bzero(v.data(), v.size());
    }
    unsigned char* data() { return v.data(); }
    std::size_t size() const { return v.size(); }
    std::vector<unsigned char> v;
};

// All ones when a == b, else 0, without a branch on the values.
inline unsigned char ctEqMask(unsigned a, unsigned b) {
    const unsigned x = a ^ b;
    return static_cast<unsigned char>(((x | (0u - x)) >> (sizeof(unsigned) * 8 - 1)) - 1u);
}

// Retries of the encryption after the generator reported a repeated block.
constexpr int kEncryptAttempts = 4;

}  // namespace

ClientKeyExchangeMsg::ClientKeyExchangeMsg(TLSKeyExchangeAlgorithm kx, MRVctx* context)
    : HandshakeMsg(HT_CLIENT_KEY_EXCHANGE), ctx(context), keyExchange(kx) {
    updateLength();
}

ClientKeyExchangeMsg::~ClientKeyExchangeMsg() { encryptedPreMasterSecret.wipe(); }

void ClientKeyExchangeMsg::updateLength() {
    switch (keyExchange) {
    case KEX_RSA: length.convert(encryptedPreMasterSecret.getSize()); break;
    case KEX_DHE: length.convert(dhPublic.getSize()); break;
    case KEX_ECDHE: length.convert(ecdhPoint.getSize()); break;
    default: break;
    }
}

void ClientKeyExchangeMsg::write(OutputBuffer& out) const {
    out.ensure(getSize());
    HandshakeMsg::write(out);
    switch (keyExchange) {
    case KEX_RSA: encryptedPreMasterSecret.writeTLS(out); break;
    case KEX_DHE: dhPublic.writeTLS(out); break;
    case KEX_ECDHE: ecdhPoint.writeTLS(out); break;
    default: break;
    }
}

IOStatus ClientKeyExchangeMsg::read(InputBuffer& in) {
    IOStatus r;
    switch (keyExchange) {
    case KEX_RSA: r = encryptedPreMasterSecret.read(in); break;
    case KEX_DHE: r = dhPublic.read(in); break;
    case KEX_ECDHE: r = ecdhPoint.read(in); break;
    default: return IO_INTERNAL_ERROR;
    }
    if (r != IO_OK) return r;
    updateLength();
    return IO_OK;
}

bool ClientKeyExchangeMsg::setDHPublicKey(const LvDhGFpPublicKey_CTLSV1* key) {
    if (keyExchange != KEX_DHE || key == nullptr) return false;
    try {
        WipedBytes y(key->getKeyOctets());
        const unsigned n = key->getY(y.data(), static_cast<unsigned>(y.size()));
        if (n == 0 || n > y.size() || n > 65535) return false;
        dhPublic.assign(y.data(), n);
    } catch (const std::exception&) {
        return false;
    }
    updateLength();
    return true;
}

bool ClientKeyExchangeMsg::setECDHPublicKey(const LvGeneralDsaPublicKey* key) {
    if (keyExchange != KEX_ECDHE || key == nullptr) return false;
    try {
        std::vector<unsigned char> point(key->getKeyOctets());
        const unsigned n = key->getH(point.data(), static_cast<unsigned>(point.size()));
        if (n == 0 || n > point.size() || n > 255) return false;
        ecdhPoint.assign(point.data(), n);
    } catch (const std::exception&) {
        return false;
    }
    updateLength();
    return true;
}

bool ClientKeyExchangeMsg::generate(RSAPublicKey& serverKey, const OutputBuffer& preMasterSecret) {
    if (keyExchange != KEX_RSA) return false;
    if (!publicKeyEncrypt(serverKey, preMasterSecret)) return false;
    updateLength();
    return true;
}

bool ClientKeyExchangeMsg::publicKeyEncrypt(RSAPublicKey& serverKey, const OutputBuffer& plain) {
    if (ctx == nullptr || plain.empty()) return false;
    for (int attempt = 0; attempt < kEncryptAttempts; ++attempt) {
        WipedBytes seed(64);
        if (ctx->keyManager.rbgFill(seed.data(), 64) != 0) return false;
        int rc;
        MemFile cipher;
        try {
            LvRbgHashIso18031 rbg;
            rbg.init(seed.data(), 64);
            rc = serverKey.encryptRSAPkcsV15(plain.data.data(), static_cast<unsigned>(plain.size()), rbg, cipher);
        } catch (const std::exception&) {
            return false;
        }
        if (rc == 6) continue;  // the generator repeated a block: reseed
        if (rc != 0 || cipher.len <= 0 || cipher.len > 65535) return false;
        encryptedPreMasterSecret.assign(cipher.pBuf, static_cast<std::size_t>(cipher.len));
        return true;
    }
    return false;
}

IOStatus ClientKeyExchangeMsg::decryptPreMasterSecret(TLSCipherSuiteBase* suite, unsigned char* out,
                                                      std::size_t expectedLength, const VarLenInt<2>& offeredVersion) {
    if (keyExchange != KEX_RSA || suite == nullptr || out == nullptr || expectedLength < 2) return IO_INTERNAL_ERROR;
    // The key manager that decrypts also draws the substitute.
    MRVctx* const keys = suite->context() != nullptr ? suite->context() : ctx;
    if (keys == nullptr) return IO_INTERNAL_ERROR;
    // The substitute is drawn first, so that every ciphertext costs the same.
    WipedBytes substitute(expectedLength);
    if (keys->keyManager.rbgFill(substitute.data(), static_cast<int>(expectedLength)) != 0) return IO_INTERNAL_ERROR;
    memcpy(out, substitute.data(), expectedLength);
    if (encryptedPreMasterSecret.empty()) return IO_VERIFY_FAILED;

    // Every outcome of the decryption (bad padding, a message of another
    // length, a ciphertext the key or its token refuses) leaves the
    // substitute in `plain`; only a key that cannot be used at all fails, and
    // that whatever the ciphertext.
    WipedBytes plain(expectedLength);
    if (suite->decryptPreMaster(encryptedPreMasterSecret.bytes(), encryptedPreMasterSecret.size(),
                                substitute.data(), plain.data(), expectedLength) != IO_OK)
        return IO_INTERNAL_ERROR;
    // The leading version must be the one the ClientHello offered; the
    // substitute stands in for a wrong one as for a bad padding.
    unsigned char good = ctEqMask(plain.data()[0], static_cast<unsigned>(offeredVersion.value >> 8));
    good &= ctEqMask(plain.data()[1], static_cast<unsigned>(offeredVersion.value & 0xFF));
    for (std::size_t i = 0; i < expectedLength; ++i)
        out[i] = static_cast<unsigned char>((plain.data()[i] & good) | (substitute.data()[i] & ~good));
    return IO_OK;
}

}  // namespace TLSAPI
