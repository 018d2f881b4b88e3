#include "src/src/tls/serverkeyexchangemsg.h"

#include <string.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "src/src/tls/tlsciphersuite.h"
#include "src/src/tls/tlsecdsa.h"
#include "src/src/tls/tlspublickey.h"
#include "src/src/tls/tlsrsa.h"
#include "src/src/tls/tlssecurityparameters.h"

namespace TLSAPI {

namespace {

const char kUnsupported[] = "ServerKeyExchangeMsg::verifySignature. Serwer wysłał nieobsługiwany rodzaj podpisu.";

bool isEcdsaSuite(uint32_t suite) { return suite == 0xC023 || suite == 0xC024 || suite == 0xC02B || suite == 0xC02C; }

bool fail(TLSAlertLevel& level, TLSAlertDescription& description, TLSAlertDescription d) {
    level = ALERT_LEVEL_FATAL;
    description = d;
    return false;
}

uint8_t codeOfHash(LvHashAlgo hash) {
    for (const auto& e : TLSCipherSuiteBase::lvHashAlgoMap)
        if (e.second == hash) return e.first;
    return 0;
}

LvHashAlgo hashOfCode(uint8_t code) {
    const auto it = TLSCipherSuiteBase::lvHashAlgoMap.find(code);
    return it == TLSCipherSuiteBase::lvHashAlgoMap.end() ? LvHashAlgo(0) : it->second;
}

struct SignatureBuffer {
    SignatureBuffer() : v(CertificateVerifyMsg::SIGNATURE_BUFFER, 0) {}
    ~SignatureBuffer() { explicit_bzero(v.data(), v.size()); }
    std::vector<unsigned char> v;
};

}  // namespace

ServerKeyExchangeMsg::ServerKeyExchangeMsg(TLSKeyExchangeAlgorithm kx, const VarLenInt<2>* v)
    : HandshakeMsg(HT_SERVER_KEY_EXCHANGE), keyExchange(kx), version(v) {
    signature.items.reserve(CertificateVerifyMsg::SIGNATURE_BUFFER);
    updateLength();
}

ServerKeyExchangeMsg::~ServerKeyExchangeMsg() = default;

void ServerKeyExchangeMsg::updateLength() { length.convert(paramsSize() + (tls12() ? 2 : 0) + signature.getSize()); }

void ServerKeyExchangeMsg::write(OutputBuffer& out) const {
    out.ensure(getSize());
    HandshakeMsg::write(out);
    writeParams(out);
    if (tls12()) signatureAlgorithm.writeTLS(out);
    signature.writeTLS(out);
}

IOStatus ServerKeyExchangeMsg::read(InputBuffer& in) {
    const IOStatus p = keyExchange == KEX_DHE ? dhParams.read(in) : ecdhParams.read(in);
    if (p != IO_OK) return p;
    if (tls12() && signatureAlgorithm.read(in) != 0) return IO_MORE_INPUT;
    const IOStatus s = signature.read(in);
    if (s != IO_OK) return s;
    updateLength();
    return IO_OK;
}

void ServerKeyExchangeMsg::setECDomain(TLSSupportedEllipticCurves curve) {
    ecdhParams.curveParams.setDomain(curve);
    updateLength();
}

bool ServerKeyExchangeMsg::generateExchangeKey(TLSCipherSuiteBase* suite, TLSAlertLevel& level,
                                               TLSAlertDescription& description) {
    if (suite == nullptr) return fail(level, description, ALERT_INTERNAL_ERROR);
    const IOStatus r = keyExchange == KEX_DHE ? suite->generateExchangeKey(&dhParams)
                                              : suite->generateExchangeKey(&ecdhParams);
    if (r == IO_OK) {
        updateLength();
        return true;
    }
    // The client's check of the server's values: an empty one is malformed,
    // a group, public value or point that fails validation illegal.
    return fail(level, description,
                r == IO_OUT_OF_BOUNDS ? ALERT_DECODE_ERROR
                                      : r == IO_DECODE_ERROR ? ALERT_ILLEGAL_PARAMETER : ALERT_INTERNAL_ERROR);
}

void ServerKeyExchangeMsg::getDataToHash(const TLSSecurityParameters* sp, OutputBuffer& out) const {
    out.ensure(64 + paramsSize());
    out.write_fragment(sp->clientRandom, 32);
    out.write_fragment(sp->serverRandom, 32);
    writeParams(out);
}

void ServerKeyExchangeMsg::calculateHash(const TLSSecurityParameters* sp, LvHashAlgo algo, unsigned char* digest) const {
    switch (algo) {
    case LV_HASH_DHF_ALGO_SHA1:
    case LV_HASH_DHF_ALGO_SHA256:
    case LV_HASH_DHF_ALGO_SHA384:
    case LV_HASH_DHF_ALGO_SHA512:
    case LV_HASH_DHF_ALGO_MD5:
        break;
    default:
        throw std::runtime_error("ServerKeyExchangeMsg::calculateHash. todo hashAlgo");
    }
    OutputBuffer data;
    getDataToHash(sp, data);
    try {
        std::unique_ptr<LvHash> h(makeHashAlgorithm(algo));
        h->init();
        h->step(data.data.data(), static_cast<unsigned>(data.size()));
        h->finish();
        h->getHash(h->getHashOctets(), digest);
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

bool ServerKeyExchangeMsg::createSignature(TLSCipherSuiteBase* suite, const TLSSecurityParameters* sp,
                                           TLSAlertLevel& level, TLSAlertDescription& description, std::string& error,
                                           const SignatureSchemeList* clientSchemes) {
    if (suite == nullptr || sp == nullptr) return fail(level, description, ALERT_INTERNAL_ERROR);
    SignatureBuffer out;
    std::size_t produced = out.v.size();
    unsigned char digest[64 + 20];
    IOStatus rc;
    SignatureAndHashAlgorithm chosen = signatureAlgorithm;
    const uint32_t suiteNumber = sp->session.cipherSuite;
    try {
        if (suiteNumber == 0xFF33) {
            OutputBuffer data;
            getDataToHash(sp, data);
            rc = suite->sign(data.data.data(), data.size(), LvHashAlgo(0), out.v.data(), produced, error);
        } else if (sp->session.version == TLS_VERSION_33) {
            const bool ec = isEcdsaSuite(suiteNumber);
            const uint8_t first = codeOfHash(suite->getHash());
            // RFC 9155: SHA-1 signs no ServerKeyExchange, and a client that
            // listed no schemes would take only the SHA-1 default, so it
            // gets none.
            if (clientSchemes == nullptr) return fail(level, description, ALERT_HANDSHAKE_FAILURE);
            std::vector<uint8_t> preference;
            if (first == 4 || first == 5 || first == 6) preference.push_back(first);
            for (uint8_t h : {4, 5, 6})
                if (h != first) preference.push_back(h);
            if (!tlsChooseScheme12(ec ? SIG_ECDSA : SIG_RSA, preference, clientSchemes, chosen))
                return fail(level, description, ALERT_HANDSHAKE_FAILURE);
            const LvHashAlgo h = hashOfCode(chosen.hash);
            if (h == 0) {
                error = "ServerKeyExchangeMsg::createSignature. Nieznany algorytm hashujacy.";
                return fail(level, description, ALERT_INTERNAL_ERROR);
            }
            calculateHash(sp, h, digest);
            const std::size_t n = TLSCipherSuiteBase::availableHashAlgo.at(h);
            rc = ec ? suite->sign(digest, n, h, out.v.data(), produced, error)
                    : suite->signPkcs1(h, digest, n, out.v.data(), produced, error);
        } else {
            calculateHash(sp, LV_HASH_DHF_ALGO_MD5, digest);
            calculateHash(sp, LV_HASH_DHF_ALGO_SHA1, digest + 16);
            if (isEcdsaSuite(suiteNumber))
                rc = suite->sign(digest + 16, 20, LV_HASH_DHF_ALGO_SHA1, out.v.data(), produced, error);
            else
                rc = suite->sign(digest, 36, LvHashAlgo(0), out.v.data(), produced, error);
        }
    } catch (const std::exception& e) {
        error = e.what();
        return fail(level, description, ALERT_INTERNAL_ERROR);
    }
    explicit_bzero(digest, sizeof digest);
    if (rc == IO_OK) {
        signatureAlgorithm = chosen;
        signature.assign(out.v.data(), produced);
        updateLength();
        return true;
    }
    if (rc != IO_OUT_OF_BOUNDS && rc != IO_INTERNAL_ERROR)
        error = "ServerKeyExchangeMsg::createSignature. cipherSuite->sign error IOStatus: " + std::to_string(rc);
    return fail(level, description, ALERT_INTERNAL_ERROR);
}

bool ServerKeyExchangeMsg::verifySignature(TLSCipherSuiteBase* suite, TlsPublicKey& peerKey,
                                           const TLSSecurityParameters* sp, TLSAlertLevel& level,
                                           TLSAlertDescription& description, std::string& error,
                                           const SignatureSchemeList& offered) {
    if (suite == nullptr || sp == nullptr) return fail(level, description, ALERT_INTERNAL_ERROR);
    if (signature.empty()) {
        error = "ServerKeyExchangeMsg::verifySignature. Serwer wysłał pusty podpis.";
        return fail(level, description, ALERT_ILLEGAL_PARAMETER);
    }
    const uint8_t keyAlgo = peerKey.getKeyAlgo();
    const bool tls12Session = sp->session.version == TLS_VERSION_33;
    if (tls12Session && (!tlsSchemeAccepted(signatureAlgorithm, false) || !tlsSchemeListed(signatureAlgorithm, offered) ||
                         !tlsSchemeFitsKey(signatureAlgorithm, keyAlgo))) {
        error = kUnsupported;
        return fail(level, description, ALERT_ILLEGAL_PARAMETER);
    }
    const uint32_t suiteNumber = sp->session.cipherSuite;
    // The suite fixes the kind of the server's key.
    if (keyAlgo != (isEcdsaSuite(suiteNumber) ? SIG_ECDSA : SIG_RSA)) return fail(level, description, ALERT_INTERNAL_ERROR);
    TLSRsa rsa(suite->context());
    TLSEcDsa ecdsa(suite->context());
    unsigned char digest[64 + 20];
    IOStatus rc;
    try {
        if (suiteNumber == 0xFF33) {
            OutputBuffer data;
            getDataToHash(sp, data);
            rc = rsa.verify(peerKey.getRsa(), data.data.data(), data.size(), signature.bytes(), signature.size());
        } else if (tls12Session) {
            const LvHashAlgo h = hashOfCode(signatureAlgorithm.hash);
            if (h == 0) {
                error = "ServerKeyExchangeMsg::verifySignature. Nieznany algorytm hashujacy.";
                return fail(level, description, ALERT_INTERNAL_ERROR);
            }
            calculateHash(sp, h, digest);
            const std::size_t n = TLSCipherSuiteBase::availableHashAlgo.at(h);
            if (keyAlgo == SIG_ECDSA)
                rc = ecdsa.verify(peerKey.getEc(), h, digest, n, signature.bytes(), signature.size());
            else if (signatureAlgorithm.signature == SIG_RSA_PSS_RSAE)
                rc = rsa.verifyPss(peerKey.getRsa(), h, digest, n, signature.bytes(), signature.size());
            else
                rc = rsa.verifyPkcs1(peerKey.getRsa(), h, digest, n, signature.bytes(), signature.size());
        } else {
            calculateHash(sp, LV_HASH_DHF_ALGO_MD5, digest);
            calculateHash(sp, LV_HASH_DHF_ALGO_SHA1, digest + 16);
            if (keyAlgo == SIG_ECDSA)
                rc = ecdsa.verify(peerKey.getEc(), LV_HASH_DHF_ALGO_SHA1, digest + 16, 20, signature.bytes(),
                                  signature.size());
            else
                rc = rsa.verify(peerKey.getRsa(), digest, 36, signature.bytes(), signature.size());
        }
    } catch (const std::exception& e) {
        error = e.what();
        return fail(level, description, ALERT_INTERNAL_ERROR);
    }
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    rc = IO_OK;  // fuzz builds only: mutated flights get past the signature
#endif
    if (rc == IO_OK) return true;
    return fail(level, description, rc == IO_VERIFY_FAILED ? ALERT_DECRYPT_ERROR : ALERT_INTERNAL_ERROR);
}

}  // namespace TLSAPI
