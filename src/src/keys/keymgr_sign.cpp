// Message and raw signatures of the key manager on every device kind: the
// software keys (RSA PKCS#1 v1.5, RSA-PSS under the certificate's parameters,
// DSA, ECDSA), the PKCS#11 token, the Vorta device, the remote-signing service
// and the remote-seal service; and the small questions about the signing
// key's scheme.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "LvException.h"
#include "LvRbg.h"
#include "Logger.h"
#include "MemFile.h"
#include "algmap.h"
#include "algnames.h"
#include "dsapukey.h"
#include "src/src/keys/keymgr.h"
#include "src/src/keys/keymgr_digest.h"
#include "libut/Dud.h"
#include "libut/ZirizException.h"
#include "src/api/core/mrvctx.h"
#include "src/src/keys/vortaseq.h"

namespace {

constexpr int kNotAvailable = 3;     // not available for the device kind
constexpr int kNoCertificate = 38;   // no signing certificate
constexpr int kHashMismatch = 59;    // the certificate forces another hash
constexpr int kServiceError = 82;    // the remote service's answer is unusable
#if defined(SUITE_MODULE_BUILD)
constexpr int kSignException = 17;   // the signing step raised an exception (module's variant)
#endif
constexpr int kProcessModePss = 0x400;
constexpr int kRawWithMechanism = 0x10000;

[[noreturn]] void internalError(const char* what)
{
    throw ZirizException((std::string("Assertion ") + what + " failed in src/src/keymgr").c_str());
}

// The expected length of an RSA signature: the modulus octets, even.
int rsaSignatureLength(const SignedCertificate& cert)
{
    // Clearing the lowest bit rounds an odd count down to even: 257 octets become 256, while 256
    // stays 256.
    return cert.tbsCertificate.subjectPublicKeyInfo.keyBytes() & ~1;
}

// On entry outputLength is the room in the caller's buffer, on success the number of bytes
// written. An empty result and one that is too long both give EKM_BAD_ARGS, and outputLength then
// keeps its old value.
int copyOut(const MemFile& result, unsigned char* output, int& outputLength)
{
    const std::int64_t n = result.len;
    if (n <= 0 || n > outputLength)
        return EKM_BAD_ARGS;
    std::memcpy(output, result.pBuf, static_cast<std::size_t>(n));
    outputLength = static_cast<int>(n);
    return EKM_OK;
}

// A DSASignature in DER into the caller's buffer (1 when it does not fit).
int copyDer(const DSASignature& sig, unsigned char* output, int& outputLength)
{
    MemFile der;
    if (sig.write(&der) <= 0)
        return EKM_MEMORY;
    if (der.len > outputLength)
        return EKM_BAD_ARGS;
    return copyOut(der, output, outputLength);
}

// Results of the RSA and DSA operations of the crypto layer: 0 signed, 2 key
// not usable, 3 digest length, 4/5 hash object or output size, 6 cycled
// generator (handled by the caller); anything else has no code.
int mapSoftResult(int rc)
{
    switch (rc) {
    case 0: return EKM_OK;
    case 2:  // the key is not usable
    case 3:  // the digest does not fit the hash: the key refuses the data
        return EKM_KEY_REFUSED;
    case 5: return EKM_MEMORY;
    default: internalError("softSignResult == 0");
    }
}

// The value lies outside the results the operations are tested for (0 to 6 for RSA and DSA, -5 to
// 1 for ECDSA), so it cannot be mistaken for one of them.
constexpr int kCycled = -1000;  // marks a cycled generator inside withReseed

void kmLog(ILogger::Severity s, const std::string& text)
{
    Logger& l = Logger::get();
    if (l.enabled && l.level >= s)
        l.log(s, text.c_str());
}

}  // namespace

// Runs op and, if its generator reports the end of its cycle, reseeds and runs it once more. The
// cycle may arrive as LvRbgCycleException or as kCycled returned by op. When reseeding fails,
// reseedResult holds the error and the return value is just kCycled, so reseedResult has to be
// checked first. Because op can run twice, it must leave its inputs unchanged.
int KeyManager::withReseed(const std::function<int()>& op, int& reseedResult)
{
    reseedResult = EKM_OK;
    for (int round = 0;; ++round) {
        int rc;
        try {
            rc = op();
        } catch (const LvRbgCycleException&) {
            // The order of the handlers matters: the cycle exception becomes a retry, a
            // ZirizException passes through unchanged, and any other standard exception is
            // rewrapped so that callers see one type.
            rc = kCycled;
        } catch (const ZirizException&) {
            throw;
        } catch (const std::exception& e) {
            throw ZirizException(e.what());
        }
        if (rc != kCycled)
            return rc;
        // A second cycle straight after a successful reseed means that reseeding did not help, so
        // the loop ends with an exception instead of going round again.
        if (round > 0)
            internalError("rbg cycled twice");
        reseedResult = initRBGFromTheSeed();
        if (reseedResult != EKM_OK)
            return rc;
        // The blinding generator's seeded flag is dropped together with the reseed, before the
        // second attempt asks for a generator.
        blindingSeeded = false;
    }
}

// Signs a finished digest with the key held in memory. The scheme selects the key object, and a
// missing one gives EKM_KEY_REFUSED. RSA and DSA results go through mapSoftResult, while ECDSA has
// its own codes and is mapped in its branch. RSA results are copied as they are, DSA and ECDSA
// values are written as DER. A scheme outside these four throws.
int KeyManager::softMsgSignature(int scheme, const unsigned char* digest, int length, unsigned char* output,
                                 int& outputLength, LvHashAlgo hash, const AlgorithmIdentifier* certKeyAlgo)
{
    // The ISO/IEC 18031 generator blinds RSA, the DSS generator draws salts
    // and nonces; until profile initialisation seeded them, the manager's
    // blinding generator (seeded from the system) stands in.
    // (Chosen at each attempt: a reseed between attempts changes them.)
    auto iso = [this]() -> LvRbg& { return rbgSeeded ? static_cast<LvRbg&>(rbg) : *blindingRbg(); };
    auto dss = [this]() -> LvRbg* {
        return (keyFlags & KMF_RBG_READY) && rbgSeeded ? static_cast<LvRbg*>(&rbgDss) : blindingRbg();
    };
    int reseed = EKM_OK;
    if (scheme == KS_RSA || scheme == KS_RSAPSS) {
        if (!rsaKey)
            return EKM_KEY_REFUSED;
        MemFile result;
        int rc;
        if (scheme == KS_RSA) {
            rc = withReseed([&] {
                // Result 6 is the generator cycle given as a code. Turning it into kCycled lets
                // withReseed treat it like the exception; left as 6 it would reach mapSoftResult
                // and throw.
                const int r = rsaKey->signRsaPkcs(digest, static_cast<unsigned>(length), hash, iso(), result);
                return r == 6 ? kCycled : r;
            }, reseed);
        } else {
            // Without PSS parameters in the identifier, the message hash also serves MGF1 and the
            // salt is as long as the digest, for example 32 bytes for a 32-byte digest.
            LvHashAlgo pssHash = hash;
            LvHashAlgo mgfHash = hash;
            LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
            unsigned long salt = static_cast<unsigned long>(length);
            // The certificate's parameters restrict the key; without the
            // caller's identifier the signing certificate's own hold.
            const AlgorithmIdentifier* params = certKeyAlgo;
            if (params == nullptr && signCert)
                params = &signCert->tbsCertificate.subjectPublicKeyInfo.algorithm;
            // An identifier with another OID, or a PSS one without parameters, puts no limits on
            // the key, so the defaults above stay in force.
            if (params != nullptr && params->algorithm == OID_RSASSA_PSS && params->parametersPresent) {
                LvHashAlgo h = hash, mh = hash;
                LvMgfAlgo m = LV_MGF_ALGO_MGF1;
                unsigned long s = 0, trailer = 0;
                bool present = false;
                bool ok = false;
                try {
                    ok = rsaPssAlgoIdToSignatureParams(*params, &h, &s, &m, &mh, &trailer, &present);
                } catch (const std::exception&) {
                    // A decoder that throws and one that returns false are handled alike: both end
                    // in the message about bad parameters and EKM_BAD_ARGS.
                    ok = false;
                }
                if (!ok) {
                    reportError("Niepoprawne parametry podpisu RSA-PSS w certyfikacie użytkownika");
                    return EKM_BAD_ARGS;
                }
                // The digest has already been computed with hash, so a different hash demanded by
                // the certificate cannot be satisfied here and the caller gets a code of its own
                // for it.
                if (h != hash) {
                    reportError("Algorytm skrótu niezgodny z algorytmem wymuszonym w certyfikacie użytkownika");
                    return kHashMismatch;
                }
                pssHash = h;
                mgf = m;
                mgfHash = mh;
                // The certificate's salt length is a minimum, so a longer salt is allowed. With a
                // 32-byte digest, a certificate value of 20 gives 32 and a value of 64 gives 64.
                salt = std::max(s, static_cast<unsigned long>(length));
            }
            // A salt that cannot fit the modulus is the caller's setting,
            // not something to sign with.
            if (salt > 0xFFFF)
                internalError("saltLen fits the key");
            rc = withReseed([&] {
                const int r = rsaKey->signRsaPss(digest, static_cast<unsigned>(length), pssHash, iso(), result, mgf,
                                                 mgfHash, static_cast<unsigned>(salt));
                return r == 6 ? kCycled : r;
            }, reseed);
        }
        // This test must come before mapSoftResult: after a failed reseed rc is still kCycled,
        // which has no mapping.
        if (reseed != EKM_OK)
            return reseed;
        rc = mapSoftResult(rc);
        if (rc != EKM_OK)
            return rc;
        return copyOut(result, output, outputLength);
    }
    if (scheme == KS_DSA) {
        if (!dsaKey)
            return EKM_KEY_REFUSED;
        DSASignature sig;
        int rc = withReseed([&] {
            const int r = dsaKey->dsaSign(digest, static_cast<unsigned>(length), hash, sig, *dss());
            return r == 6 ? kCycled : r;
        }, reseed);
        if (reseed != EKM_OK)
            return reseed;
        rc = mapSoftResult(rc);
        if (rc != EKM_OK)
            return rc;
        return copyDer(sig, output, outputLength);
    }
    if (scheme == KS_ECDSA) {
        if (!ecKey)
            return EKM_KEY_REFUSED;
        DSASignature sig;
        const int rc = withReseed([&] {
            // createSignature reports success as 1 and has no code for a generator cycle that is
            // translated here, so a cycle reaches withReseed as an exception.
            const int r = ecKey->createSignature(digest, length, hash, dss(), sig);
            return r;
        }, reseed);
        if (reseed != EKM_OK)
            return reseed;
        // Codes -5 to -3 mean the key refuses the data and 0 is reported as a memory error.
        // Whatever is left besides 1 throws.
        if (rc >= -5 && rc <= -3)
            return EKM_KEY_REFUSED;
        if (rc == 0)
            return EKM_MEMORY;
        if (rc != 1)
            internalError("ecdsaResult == 1");
        return copyDer(sig, output, outputLength);
    }
    internalError("0");
}

// Signs on the token through a session opened for this call. The caller's outputLength is changed
// on success and stays as it was on failure.
int KeyManager::tokenMsgSignature(MsgCtx* msg, int scheme, const unsigned char* digest, unsigned char* output,
                                  int& outputLength, LvHashAlgo hash)
{
    // The token signs PKCS#1 v1.5 over the DigestInfo or ECDSA; a signature
    // that must be RSA-PSS cannot be made this way.
    if (scheme == KS_RSAPSS)
        return EKM_BAD_ALGO;
    if ((msg->processMode & MSG_TIME_STAMP_REQ) && !keyPinNeeded) {
        // At most six characters of the description are compared, without regard to case, so
        // "SETEID" followed by anything matches. The logout has to precede signOnce, whose
        // openSessionAndLogin then has to log in again.
        std::string head(sgnTokenDesc, strnlen(sgnTokenDesc, 6));
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // This token wants its PIN again for the time-stamped signature.
        if (head == "seteid")
            (void)logoutPKCS11Token();
    }
    auto signOnce = [&](int& produced) {
        int rc = openSessionAndLogin(1);
        if (rc != EKM_OK)
            return rc;
        // Each attempt starts from the full room of the caller's buffer, because the first one may
        // already have changed produced.
        produced = outputLength;
        return scheme == KS_ECDSA ? pkcs11ECDSASignDigest(digest, hash, output, produced)
                                  : pkcs11RSASignDigest(digest, hash, output, produced);
    };
    int produced = 0;
    int rc = signOnce(produced);
    if (rc == EKM_NO_SGN_TOKEN && tolvoToken) {
        // A remote-signing token loses its session when the remote one ends:
        // open it again, log in again and sign once more.
        kmLog(ILogger::Info, "KeyManager::createMsgSignature. tolvo token: reopening the session");
        rc = signOnce(produced);
    }
    // Runs after failures as well as successes, so a failed login or signature does not leave the
    // session open unless the manager is set to keep it.
    if (!keepsSessionOpen())
        (void)closeSession();
    if (rc == EKM_OK)
        outputLength = produced;
    return rc;
}

// Streams the signed attributes to the device through asnProcessCallback and takes the signature
// back. No digest is passed in, which is why createMsgSignature accepts a null one for this
// device. The signature stays in msg->deviceSig and is also copied to output. A message without
// attributes to sign throws.
int KeyManager::vortaMsgSignature(MsgCtx* msg, unsigned char* output, int& outputLength, LvHashAlgo hash)
{
    // The device hashes and signs the signed attributes itself.
    if (!msg->isAttributesToSign)
        internalError("mctx->isAttributesToSign");
    (void)msg->attributesToSign.set_pos(0);
    VortaStreamInfo info;
    info.mode = msg->processMode;
    info.remaining = msg->attributesToSign.len;
    info.progress = msg->progressCallback;
    info.progressDatum = msg->progressArg;
    MemFile sink;
    MsgProcessCallbackCtx cb;
    // The callback context points at locals of this method and at the message's attributes, so
    // they must all live until VtSignMsg returns.
    cb.msgCtx = &info;
    cb.input = &msg->attributesToSign;
    cb.output = &sink;
    std::uint32_t length = 0;
    const std::uint32_t ok =
        VtSignMsg(nullptr, tmrStatus.raw + TMR_ID_OFFSET, dhfAlgo2Vt(hash), 1, msg->deviceSig,
                  static_cast<std::uint32_t>(sizeof msg->deviceSig), &length, asnProcessCallback, &cb);
    if (ok != 0) {
        // Capping the length before the cast keeps it positive: 0xFFFFFFFF would otherwise turn
        // into -1. The capped value is then caught by the comparison with the size of deviceSig.
        msg->deviceSigLen = static_cast<std::int32_t>(std::min<std::uint32_t>(length, 0x7FFFFFFF));
    } else {
        reportError("KeyManager::createMsgSignature: VtSignMsg nie powiodlo sie");
        const std::uint32_t err = VtGetLastError();
        if (mrvCtx != nullptr)
            mrvCtx->lastDevError = err;
        // The callback stopped the stream after the last input: the device
        // has its signature.
        if ((err & 0xFFFF) != VT_ERR_CALLBACK_STOP)
            return EKM_VRT_COM;
        msg->deviceSigLen = static_cast<std::int32_t>(std::min<std::uint32_t>(length, 0x7FFFFFFF));
    }
    // Both success paths meet here. A zero length, one beyond deviceSig and one beyond the
    // caller's buffer are refused before the copy.
    if (msg->deviceSigLen <= 0 || msg->deviceSigLen > static_cast<std::int32_t>(sizeof msg->deviceSig) ||
        msg->deviceSigLen > outputLength)
        return EKM_BAD_ARGS;
    std::memcpy(output, msg->deviceSig, static_cast<std::size_t>(msg->deviceSigLen));
    outputLength = msg->deviceSigLen;
    return EKM_OK;
}

// Checks a signature returned by a remote service against the signing certificate's public key.
// The answer is a plain yes or no: a missing certificate, an unsupported scheme such as DSA, a key
// that cannot be read and an exception while decoding all give false.
bool KeyManager::remoteSignatureVerifies(const unsigned char* digest, int length, LvHashAlgo hash,
                                         const unsigned char* sig, int sigLen) const
{
    if (!signCert || sig == nullptr || sigLen <= 0)
        return false;
    const SubPubKeyInfo& spki = signCert->tbsCertificate.subjectPublicKeyInfo;
    try {
        const int scheme = getKeyScheme(*signCert);
        if (scheme == KS_RSA || scheme == KS_RSAPSS) {
            RSAPublicKey key;
            bool got = scheme == KS_RSA ? spki.getRSA(key, nullptr) : spki.getRSAPss(key, nullptr);
            if (!got || sigLen != key.keyBytes())
                return false;
            // The two verification calls report success differently: 0 means a valid signature
            // here, whereas the ECDSA call below returns 1.
            return key.verifySignatureDigestPkcsV15(digest, static_cast<unsigned>(length), hash, sig,
                                                    static_cast<unsigned>(sigLen)) == 0;
        }
        if (scheme == KS_ECDSA) {
            ECPublicKey key;
            if (!spki.getEC(key, nullptr))
                return false;
            DSASignature value;
            const long used = value.readFromBuff(reinterpret_cast<const char*>(sig), sigLen, 0);
            // The DER value must fill the whole buffer. Bytes left over after it make the
            // signature invalid even if the value itself would verify.
            if (used != sigLen)
                return false;
            return key.verifySignatureDigest(digest, length, hash, value) == 1;
        }
    } catch (const std::exception&) {
        return false;
    }
    return false;
}

// Sends the DigestInfo of the digest to the seal service and hands out the answer after it has
// verified against the certificate. Until then nothing is written to output, so a failed call
// leaves the caller's buffer and length untouched.
int KeyManager::vardoSign(const unsigned char* digest, unsigned char* output, int& outputLength, LvHashAlgo hash)
{
    // The digest's length comes from the hash algorithm.
    const int digestLen = keymgr_digest::digestLength(hash);
    if (digestLen <= 0)
        return EKM_BAD_ARGS;
    std::vector<unsigned char> info;
    if (!keymgr_digest::digestInfo(hash, digest, info))
        return EKM_MEMORY;
    if (!vardoConnector)
        return EKM_NO_P11_LIB;
    std::string signature;
    const int result = vardoConnector->sign(signature, vardoSealId, info);
    // The service's result is translated through the map. A code the map does not hold counts as
    // an unusable answer, not as success.
    const auto it = vardoErrorCodesMap.find(result);
    if (it == vardoErrorCodesMap.end())
        return kServiceError;
    if (it->second != EKM_OK)
        return it->second;
    if (signature.empty())
        return kServiceError;
    const unsigned char* sig = reinterpret_cast<const unsigned char*>(signature.data());
    // The size is limited first because the verification takes an int, and the || skips the call
    // when the limit is exceeded.
    if (signature.size() > 0xFFFF ||
        !remoteSignatureVerifies(digest, digestLen, hash, sig, static_cast<int>(signature.size())))
        return kServiceError;
    if (signature.size() > static_cast<std::size_t>(outputLength))
        return EKM_BAD_ARGS;
    std::memcpy(output, sig, signature.size());
    outputLength = static_cast<int>(signature.size());
    return EKM_OK;
}

// Entry point for message signatures: it settles the scheme, checks the buffers and passes the
// work to the method for the device kind. outputLength is the room on entry and the signature
// length on success. Bad arguments come back as codes, but a device kind without a case throws.
int KeyManager::createMsgSignature(MsgCtx* msg, const unsigned char* digest, int length, unsigned char* output,
                                   int& outputLength, LvHashAlgo hash, const AlgorithmIdentifier* certKeyAlgo)
{
    if (msg == nullptr || output == nullptr || !msg->hasMagic() || outputLength <= 0)
        return EKM_BAD_ARGS;
    const int kind = devType();
    // A manager without a certificate that holds a software key (the TLS
    // layer's) signs with that key's own scheme; the devices that sign
    // elsewhere need the certificate.
    int scheme = KS_NONE;
    if (signCert)
        scheme = getKeyScheme(*signCert);
    else if (kind != KDEV_TOLVO && kind != KDEV_VARDO && kind != KDEV_VORTA)
        scheme = rsaKey ? KS_RSA : ecKey ? KS_ECDSA : dsaKey ? KS_DSA : KS_NONE;
    if (scheme == KS_NONE && !signCert)
        return kNoCertificate;
    if (scheme == KS_RSA || scheme == KS_RSAPSS) {
        // Either the process mode, compared as a whole value, or the flag turns an RSA key to PSS.
        // The change goes one way: a key whose certificate already says PSS stays PSS.
        if (msg->processMode == kProcessModePss || (msg->opFlags & KM_SIGN_PSS))
            scheme = KS_RSAPSS;
        // RSA needs room for a whole modulus, so a 2048-bit key with 255 bytes of room is refused
        // before any device is used. With neither certificate nor key in memory the expected
        // length is 0 and this test lets the call through.
        const int expected = signCert ? rsaSignatureLength(*signCert) : (rsaKey ? rsaKey->keyBytes() & ~1 : 0);
        if (outputLength < expected)
            return EKM_BAD_ARGS;
    }
    if (kind != KDEV_VORTA && (digest == nullptr || length <= 0))
        return EKM_BAD_ARGS;
    switch (kind) {
    case KDEV_PKCS11:
        // A token profile whose key was loaded into memory signs in software.
        if (sgnTokenDesc[0] == 0 && (rsaKey || ecKey || dsaKey))
            return softMsgSignature(scheme, digest, length, output, outputLength, hash, certKeyAlgo);
        return tokenMsgSignature(msg, scheme, digest, output, outputLength, hash);
    case KDEV_SFT:
#if defined(SUITE_MODULE_BUILD)
        // The arguments of the call below carry no scheme, so the one settled above, including a
        // switch to PSS, is stored in the member first.
        msgKeyScheme = scheme;
        try {
            // In this build an exception from the signing step is logged and becomes a return
            // code. In the other build it travels on to the caller.
            return createMsgSignatureDisk(digest, static_cast<unsigned long>(length), output, &outputLength, hash,
                                          certKeyAlgo);
        } catch (const std::exception& e) {
            kmLog(ILogger::Error, std::string("KeyManager::createMsgSignature error: ") + e.what());
            return kSignException;
        }
#else
        return softMsgSignature(scheme, digest, length, output, outputLength, hash, certKeyAlgo);
#endif
    case KDEV_MEMORY:
        if (rsaKey || ecKey || dsaKey)
            return softMsgSignature(scheme, digest, length, output, outputLength, hash, certKeyAlgo);
        internalError("0");
    case KDEV_VORTA:
        return vortaMsgSignature(msg, output, outputLength, hash);
    case KDEV_CSP:
        return kNotAvailable;
    case KDEV_TOLVO:
        return tolvoSign(digest, length, output, outputLength, hash);
    case KDEV_VARDO:
        return vardoSign(digest, output, outputLength, hash);
    default:
        internalError("0");
    }
}

// Makes an RSA signature over a block chosen by the flags: the data as given, or the DigestInfo
// built from a digest. Software keys pad the block here and then apply the raw key operation,
// while the devices receive the block unpadded. With neither kind of flag the call is refused.
int KeyManager::createRSARawSignature(int flags, const unsigned char* data, int length, unsigned char* output,
                                      int& outputLength, LvHashAlgo hash)
{
    if (data == nullptr || length <= 0 || output == nullptr || outputLength <= 0)
        return EKM_BAD_ARGS;
    const bool asIs = (flags & (KM_SIGN_RAW | kRawWithMechanism)) != 0;
    // KM_SIGN_RAW wins when both flags are set: the data is still taken as it is, but the
    // signature goes the raw way and not through the mechanism call.
    const bool withMechanism = (flags & kRawWithMechanism) != 0 && (flags & KM_SIGN_RAW) == 0;
    std::vector<unsigned char> block;
    if (asIs) {
        block.assign(data, data + length);
    } else if (flags & KM_SIGN_DIGEST_INFO) {
        const int expected = keymgr_digest::digestLength(hash);
        if (expected <= 0)
            internalError("digestToOidAndLen");
        // The data must be exactly one digest of the named hash. For SHA-256 that is 32 bytes,
        // which the standard DigestInfo encoding turns into 51.
        if (length != expected)
            return EKM_BAD_ARGS;
        if (!keymgr_digest::digestInfo(hash, data, block))
            return EKM_MEMORY;
    } else {
        return EKM_BAD_ARGS;
    }
    const int kind = devType();
    const bool software = kind == KDEV_SFT || (kind == KDEV_MEMORY && rsaKey) ||
                          (kind == KDEV_PKCS11 && sgnTokenDesc[0] == 0 && rsaKey);
    if (software) {
        if (withMechanism)
            return EKM_BAD_ARGS;
        if (!rsaKey)
            return EKM_NO_KEY;
        const int modulus = signCert ? rsaSignatureLength(*signCert) : rsaKey->keyBytes();
        if (modulus <= 0 || outputLength < modulus)
            return EKM_BAD_ARGS;
        // The padded block has exactly the length of the modulus, since the raw operation works on
        // a full-size block.
        std::vector<unsigned char> padded(static_cast<std::size_t>(modulus));
        if (mic_pad(padded.data(), modulus, block.data(), static_cast<int>(block.size())) != 1)
            return EKM_KEY_REFUSED;
        auto iso = [this]() -> LvRbg& { return rbgSeeded ? static_cast<LvRbg&>(rbg) : *blindingRbg(); };
        MemFile result;
        int reseed = EKM_OK;
        int rc = withReseed([&] {
            const int r = rsaKey->signRsaRaw(padded.data(), static_cast<unsigned>(modulus), iso(), result);
            return r == 6 ? kCycled : r;
        }, reseed);
        // The padded block is wiped once withReseed has returned and not inside the operation,
        // because a second attempt reads it again.
        ZeroizeMemory(padded.data(), padded.size());
        if (reseed != EKM_OK)
            return reseed;
        rc = mapSoftResult(rc);
        if (rc != EKM_OK)
            return rc;
        return copyOut(result, output, outputLength);
    }
    switch (kind) {
    case KDEV_VORTA: {
        if (!signCert)
            return kNoCertificate;
        if (withMechanism)
            return EKM_BAD_ARGS;
        std::uint32_t n = static_cast<std::uint32_t>(rsaSignatureLength(*signCert));
        if (static_cast<int>(n) > outputLength)
            return EKM_BAD_ARGS;
        // n goes in as the expected signature length and comes back as the length produced, so it
        // is compared with the caller's room again afterwards. A return value of 0 means failure.
        if (VtSignData(nullptr, &vortaStatus, block.data(), static_cast<std::uint32_t>(block.size()), output, n, &n) ==
            0) {
            reportError("KeyManager::createRawSignature: VtSignData nie powiodlo sie");
            if (mrvCtx != nullptr)
                mrvCtx->lastDevError = VtGetLastError();
            return EKM_VRT_COM;
        }
        if (static_cast<int>(n) > outputLength)
            return EKM_BAD_ARGS;
        outputLength = static_cast<int>(n);
        return EKM_OK;
    }
    case KDEV_PKCS11: {
        int rc = openSessionAndLogin(1);
        if (rc == EKM_OK) {
            int produced = outputLength;
            // withMechanism implies that the block is an unchanged copy of the data, so both calls
            // sign the same bytes. The mechanism call is also given the hash.
            rc = withMechanism ? pkcs11RSASignWithMech(data, length, output, produced, hash)
                               : pkcs11RSASignRaw(block.data(), static_cast<int>(block.size()), output, produced);
            if (rc == EKM_OK)
                outputLength = produced;
        }
        if (!keepsSessionOpen())
            (void)closeSession();
        return rc;
    }
    case KDEV_CSP:
        return EKM_BAD_ARGS;
    case KDEV_TOLVO:
    case KDEV_VARDO:
        // The remote services sign digests only (createMsgSignature).
        return kNotAvailable;
    // A memory manager without an RSA key also ends here, because it does not count as software
    // above and has no case of its own.
    default:
        internalError("0");
    }
}

int KeyManager::ecdsaSign(const unsigned char* digest, int length, unsigned char* output, int& outputLength,
                          LvHashAlgo hash)
{
    if (!ecKey)
        return EKM_NO_KEY;
    // The certificate's algorithm identifier can be null here because the ECDSA branch does not
    // read it.
    return softMsgSignature(KS_ECDSA, digest, length, output, outputLength, hash, nullptr);
}

// The flags are ignored. Software kinds without an EC key get EKM_NO_KEY from ecdsaSign, a token
// profile without one goes to the token, and the remaining device kinds throw instead of returning
// a code.
int KeyManager::createECDSARawSignature(int, const unsigned char* digest, int length, unsigned char* output,
                                        int& outputLength, LvHashAlgo hash)
{
    if (digest == nullptr || length <= 0 || output == nullptr || outputLength <= 0)
        return EKM_BAD_ARGS;
    const int kind = devType();
    if (kind == KDEV_SFT || kind == KDEV_MEMORY || (kind == KDEV_PKCS11 && sgnTokenDesc[0] == 0 && ecKey))
        return ecdsaSign(digest, length, output, outputLength, hash);
    if (kind == KDEV_PKCS11) {
        int rc = openSessionAndLogin(1);
        if (rc == EKM_OK) {
            int produced = outputLength;
            rc = pkcs11ECDSASignDigest(digest, hash, output, produced);
            if (rc == EKM_OK)
                outputLength = produced;
        }
        if (!keepsSessionOpen())
            (void)closeSession();
        return rc;
    }
    throw ZirizException("KeyManager::createECDSARawSignature. Device type not supported.");
}

int KeyManager::getSignAlgo(const SignedCertificate* cert)
{
    if (cert == nullptr)
        return KS_NONE;
    switch (cert->tbsCertificate.subjectPublicKeyInfo.getKeyAlgo()) {
    case 1: return KS_RSA;
    case 2: return KS_DSA;
    case 3: return KS_ECDSA;
    case 4: return KS_RSAPSS;
    default: return KS_NONE;
    }
}

int KeyManager::getSignAlgo() const
{
    // The certificate takes precedence over the stored scheme, even if its key algorithm is
    // unknown and the answer is KS_NONE.
    if (signCert)
        return getSignAlgo(signCert.get());
    return signKeyScheme;
}

bool KeyManager::isHashAlgoSupportedWithSigKey(LvHashAlgo hash) const
{
    const bool holdsKey = signCert || rsaKey || ecKey || dsaKey || signKeyScheme != KS_NONE;
    // With no key, certificate or stored scheme there is nothing to restrict the hash, so every
    // hash is accepted.
    if (!holdsKey)
        return true;
    int scheme = getSignAlgo();
    // If neither certificate nor stored scheme names one, the key in memory decides, tried in the
    // order RSA, EC, DSA.
    if (scheme == KS_NONE)
        scheme = rsaKey ? KS_RSA : ecKey ? KS_ECDSA : dsaKey ? KS_DSA : KS_NONE;
    return isHashAlgoSupportedForScheme(static_cast<KeyScheme>(scheme), hash);
}

int KeyManager::getMaxCountOfCertsAndKeys() const
{
    // The larger of the two counts is returned, not their sum: 2 encryption and 3 signing
    // certificates give 3.
    return static_cast<int>(std::max(encCertCount, signCertCount));
}
