#include "src/src/tls/certificateverifymsg.h"

#include <string.h>

#include <memory>
#include <stdexcept>

#include "asnoids.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tlsciphersuite.h"
#include "src/src/tls/tlsecdsa.h"
#include "src/src/tls/tlspublickey.h"
#include "src/src/tls/tlsrsa.h"
#include "src/src/tls/tlssecurityparameters.h"

namespace TLSAPI {

namespace {

const char kUnsupported[] = "CertificateVerifyMsg::verifySignature. Serwer wysłał nieobsługiwany rodzaj podpisu.";
const char kUnknownScheme[] = "CertificateVerifyMsg::createSignature. Nieznany/nieobsługiwany algorytm podpisu.";

// Zero-filled when released.
struct SignatureBuffer {
    SignatureBuffer() : v(CertificateVerifyMsg::SIGNATURE_BUFFER, 0) {}
    ~SignatureBuffer() { explicit_bzero(v.data(), v.size()); }
    std::vector<unsigned char> v;
};

bool fail(TLSAlertLevel& level, TLSAlertDescription& description, TLSAlertDescription d) {
    level = ALERT_LEVEL_FATAL;
    description = d;
    return false;
}

// The running transcript digest of `hash` (0 when the hash is not one the
// transcript keeps).
std::size_t transcript(TLSSecurityParameters* sp, LvHashAlgo hash, unsigned char* out) {
    switch (hash) {
    case LV_HASH_DHF_ALGO_SHA1: sp->getHandshakeHashSha1(out); return 20;
    case LV_HASH_DHF_ALGO_SHA256: sp->getHandshakeHashSha256(out); return 32;
    case LV_HASH_DHF_ALGO_SHA384: sp->getHandshakeHashSha384(out); return 48;
    case LV_HASH_DHF_ALGO_SHA512: sp->getHandshakeHashSha512(out); return 64;
    default: return 0;
    }
}

LvHashAlgo hashOfCode(uint8_t code) {
    const auto it = TLSCipherSuiteBase::lvHashAlgoMap.find(code);
    return it == TLSCipherSuiteBase::lvHashAlgoMap.end() ? LvHashAlgo(0) : it->second;
}

// The kind of the local signing key: its certificate's key when there is
// one, else what the key manager recorded.
bool localKeyIsEc(MRVctx* ctx) {
    const KeyManager& km = ctx->keyManager;
    if (km.signCert) return km.signCert->tbsCertificate.subjectPublicKeyInfo.isEcKey();
    if (km.signKeyScheme == KS_ECDSA) return true;
    if (km.signKeyScheme != KS_NONE) return false;
    // A software key loaded without a certificate: only an RSA key decrypts.
    return km.signKeyLength > 0 && km.decryptKeyLength == 0;
}

// TLS 1.3 ties each ecdsa scheme to one curve; a key on a named curve must
// be on that one.
bool tls13CurveFits(const SignatureAndHashAlgorithm& s, TlsPublicKey& key) {
    if (s.signature != SIG_ECDSA || key.ecDomain.getType() != 2) return true;
    const ASNobjectId& curve = s.hash == 4 ? OID_CERTICOM_ECC_EP_256_R1
                               : s.hash == 5 ? OID_CERTICOM_ECC_EP_384_R1
                                             : OID_CERTICOM_ECC_EP_521_R1;
    return key.ecDomain.compare(curve);
}

}  // namespace

bool tlsSchemeAccepted(const SignatureAndHashAlgorithm& s, bool tls13) {
    switch (s.signature) {
    case SIG_RSA:
        // PKCS#1 v1.5 is for TLS 1.2 only, and never with SHA-1 (RFC 9155).
        return !tls13 && (s.hash == 4 || s.hash == 5 || s.hash == 6);
    case SIG_ECDSA:
    case SIG_RSA_PSS_RSAE:
        return s.hash == 4 || s.hash == 5 || s.hash == 6;
    default:
        return false;
    }
}

bool tlsSchemeListed(const SignatureAndHashAlgorithm& s, const SignatureSchemeList& offered) {
    for (const SignatureAndHashAlgorithm& o : offered)
        if (o.hash == s.hash && o.signature == s.signature) return true;
    return false;
}

bool tlsSchemeFitsKey(const SignatureAndHashAlgorithm& s, uint8_t keyAlgo) {
    if (s.signature == SIG_ECDSA) return keyAlgo == SIG_ECDSA;
    if (s.signature == SIG_RSA || s.signature == SIG_RSA_PSS_RSAE) return keyAlgo == SIG_RSA;
    return false;
}

bool tlsChooseScheme12(uint8_t signature, const std::vector<uint8_t>& preferred, const SignatureSchemeList* peerList,
                       SignatureAndHashAlgorithm& out) {
    // A peer that lists nothing gets SHA-256, not the SHA-1 default of the
    // old rules, which is no longer used for signatures.
    if (peerList == nullptr) {
        out = SignatureAndHashAlgorithm(4, signature);
        return true;
    }
    for (uint8_t h : preferred) {
        const SignatureAndHashAlgorithm candidate(h, signature);
        if (tlsSchemeListed(candidate, *peerList)) {
            out = candidate;
            return true;
        }
    }
    return false;
}

void makeTLS13Digest(TLSConnectionEnd side, LvHashAlgo hash, unsigned char* buffer, std::size_t& length) {
    static const char kServer[] = "TLS 1.3, server CertificateVerify";
    static const char kClient[] = "TLS 1.3, client CertificateVerify";
    unsigned char prefix[98];
    memset(prefix, 0x20, 64);
    memcpy(prefix + 64, side == TLS_END_SERVER ? kServer : kClient, 33);
    prefix[97] = 0;
    std::unique_ptr<LvHash> h(makeHashAlgorithm(hash));
    h->init();
    h->step(prefix, sizeof prefix);
    h->step(buffer, static_cast<unsigned>(length));
    h->finish();
    length = h->getHashOctets();
    h->getHash(static_cast<unsigned>(length), buffer);
}

CertificateVerifyMsg::CertificateVerifyMsg(const VarLenInt<2>& v) : HandshakeMsg(HT_CERTIFICATE_VERIFY), version(&v) {
    updateLength();
}

CertificateVerifyMsg::~CertificateVerifyMsg() = default;

void CertificateVerifyMsg::updateLength() { length.convert((withScheme() ? 2 : 0) + signature.getSize()); }

void CertificateVerifyMsg::write(OutputBuffer& out) const {
    out.ensure(getSize());
    HandshakeMsg::write(out);
    if (withScheme()) algorithm.writeTLS(out);
    signature.writeTLS(out);
}

IOStatus CertificateVerifyMsg::read(InputBuffer& in) {
    if (withScheme() && algorithm.read(in) != 0) return IO_MORE_INPUT;
    const IOStatus r = signature.read(in);
    if (r != IO_OK) return r;
    updateLength();
    return IO_OK;
}

bool CertificateVerifyMsg::createSignature(TLSCipherSuiteBase* suite, TLSSecurityParameters* sp, TLSAlertLevel& level,
                                           TLSAlertDescription& description, std::string& error,
                                           const SignatureSchemeList* peerSchemes) {
    if (suite == nullptr || sp == nullptr) return fail(level, description, ALERT_INTERNAL_ERROR);
    MRVctx* ctx = suite->context();
    if (ctx == nullptr) return fail(level, description, ALERT_INTERNAL_ERROR);
    SignatureBuffer out;
    std::size_t produced = out.v.size();
    IOStatus rc;
    unsigned char digest[64 + 64];
    std::size_t n = 0;
    const bool ec = localKeyIsEc(ctx);
    TLSRsa rsa(ctx);
    TLSEcDsa ecdsa(ctx);
    TLSAsymmetricAlgorithm& signer = ec ? static_cast<TLSAsymmetricAlgorithm&>(ecdsa) : rsa;
    SignatureAndHashAlgorithm chosen = algorithm;

    if (suite->getSuite() == 0xFF33) {
        OutputBuffer* raw = sp->messages.get();
        if (raw == nullptr || raw->empty()) return fail(level, description, ALERT_INTERNAL_ERROR);
        rc = suite->sign(raw->data.data(), raw->size(), LvHashAlgo(0), out.v.data(), produced, error);
        if (rc == IO_OK) raw->data.clear();
    } else if (*version == TLS_VERSION_33) {
        // The scheme follows the local key and the server's list; SHA-1
        // signs no CertificateVerify (RFC 9155).
        static const std::vector<uint8_t> preference = {4, 5, 6};
        if (!tlsChooseScheme12(ec ? SIG_ECDSA : SIG_RSA, preference, peerSchemes, chosen))
            return fail(level, description, ALERT_HANDSHAKE_FAILURE);
        const LvHashAlgo h = hashOfCode(chosen.hash);
        n = transcript(sp, h, digest);
        if (n == 0) return fail(level, description, ALERT_INTERNAL_ERROR);
        rc = ec ? signer.sign(digest, n, h, out.v.data(), produced, error)
                : signer.signPkcs1(h, digest, n, out.v.data(), produced, error);
    } else if (*version == TLS_VERSION_34) {
        const LvHashAlgo suiteHash = suite->getHash();
        n = transcript(sp, suiteHash, digest);
        const LvHashAlgo h = hashOfCode(algorithm.hash);
        if (n == 0 || h == 0) return fail(level, description, ALERT_INTERNAL_ERROR);
        makeTLS13Digest(sp->connectionEnd, h, digest, n);
        if (algorithm.signature == SIG_ECDSA && ec && tlsSchemeAccepted(algorithm, true)) {
            rc = ecdsa.sign(digest, n, h, out.v.data(), produced, error);
        } else if (algorithm.signature == SIG_RSA_PSS_RSAE && !ec && tlsSchemeAccepted(algorithm, true)) {
            rc = rsa.signPss(h, digest, n, out.v.data(), produced, error);
        } else {
            error = kUnknownScheme;
            return fail(level, description, ALERT_INTERNAL_ERROR);
        }
    } else {
        // TLS 1.0 and 1.1: MD5 and SHA-1 of the transcript for RSA, the SHA-1
        // alone for ECDSA.
        sp->getHandshakeHashMd5(digest);
        sp->getHandshakeHashSha1(digest + 16);
        rc = ec ? ecdsa.sign(digest + 16, 20, LV_HASH_DHF_ALGO_SHA1, out.v.data(), produced, error)
                : rsa.sign(digest, 36, LvHashAlgo(0), out.v.data(), produced, error);
    }
    explicit_bzero(digest, sizeof digest);

    if (rc == IO_OK) {
        algorithm = chosen;
        signature.assign(out.v.data(), produced);
        updateLength();
        return true;
    }
    if (rc != IO_OUT_OF_BOUNDS && rc != IO_INTERNAL_ERROR)
        error = "CertificateVerifyMsg::createSignature. cipherSuite->sign error IOStatus: " + std::to_string(rc);
    return fail(level, description, ALERT_INTERNAL_ERROR);
}

bool CertificateVerifyMsg::verifySignature(TLSCipherSuiteBase* suite, TlsPublicKey& peerKey, TLSSecurityParameters* sp,
                                           TLSAlertLevel& level, TLSAlertDescription& description, std::string& error,
                                           const SignatureSchemeList& offered) {
    if (suite == nullptr || sp == nullptr) return fail(level, description, ALERT_INTERNAL_ERROR);
    if (signature.empty() || signature.size() > SIGNATURE_BUFFER) return fail(level, description, ALERT_ILLEGAL_PARAMETER);
    const bool tls13 = *version == TLS_VERSION_34;
    const uint8_t keyAlgo = peerKey.getKeyAlgo();
    if (withScheme() && (!tlsSchemeAccepted(algorithm, tls13) || !tlsSchemeListed(algorithm, offered) ||
                         !tlsSchemeFitsKey(algorithm, keyAlgo) || (tls13 && !tls13CurveFits(algorithm, peerKey)))) {
        error = kUnsupported;
        return fail(level, description, ALERT_ILLEGAL_PARAMETER);
    }
    if (keyAlgo != SIG_ECDSA && keyAlgo != SIG_RSA) return fail(level, description, ALERT_INTERNAL_ERROR);

    MRVctx* ctx = suite->context();
    TLSRsa rsa(ctx);
    TLSEcDsa ecdsa(ctx);
    unsigned char digest[64 + 64];
    std::size_t n = 0;
    IOStatus rc;
    if (suite->getSuite() == 0xFF33 && keyAlgo == SIG_RSA) {
        OutputBuffer* raw = sp->messages.get();
        if (raw == nullptr || raw->empty()) return fail(level, description, ALERT_INTERNAL_ERROR);
        rc = suite->verify(peerKey.getRsa(), raw->data.data(), raw->size(), signature.bytes(), signature.size());
        raw->data.clear();
    } else if (withScheme()) {
        // The scheme's hash signs; under TLS 1.3 over the suite's transcript.
        const LvHashAlgo h = hashOfCode(algorithm.hash);
        if (tls13) {
            n = transcript(sp, suite->getHash(), digest);
            if (n == 0) return fail(level, description, ALERT_INTERNAL_ERROR);
            const TLSConnectionEnd peer = sp->connectionEnd == TLS_END_SERVER ? TLS_END_CLIENT : TLS_END_SERVER;
            makeTLS13Digest(peer, h, digest, n);
        } else {
            n = transcript(sp, h, digest);
            if (n == 0) return fail(level, description, ALERT_INTERNAL_ERROR);
        }
        if (keyAlgo == SIG_ECDSA)
            rc = ecdsa.verify(peerKey.getEc(), h, digest, n, signature.bytes(), signature.size());
        else if (algorithm.signature == SIG_RSA_PSS_RSAE)
            rc = rsa.verifyPss(peerKey.getRsa(), h, digest, n, signature.bytes(), signature.size());
        else
            rc = rsa.verifyPkcs1(peerKey.getRsa(), h, digest, n, signature.bytes(), signature.size());
    } else {
        sp->getHandshakeHashMd5(digest);
        sp->getHandshakeHashSha1(digest + 16);
        if (keyAlgo == SIG_ECDSA)
            rc = ecdsa.verify(peerKey.getEc(), LV_HASH_DHF_ALGO_SHA1, digest + 16, 20, signature.bytes(),
                              signature.size());
        else
            rc = rsa.verify(peerKey.getRsa(), digest, 36, signature.bytes(), signature.size());
    }
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    rc = IO_OK;  // fuzz builds only: mutated flights get past the signature
#endif
    if (rc == IO_OK) return true;
    return fail(level, description, rc == IO_VERIFY_FAILED ? ALERT_DECRYPT_ERROR : ALERT_INTERNAL_ERROR);
}

}  // namespace TLSAPI
