/*
 * Carries a certificate chain in a TLS Certificate message and decides whether the peer's chain is
 * acceptable. On the sending side build() encodes a path into the message and write() serializes
 * it; on the receiving side read() splits the list into raw entries and getCertificates() decodes
 * them. The decoded list then goes to validatePeerCertificate(), which derives the key
 * requirements from the session and leaves the verdict to judge(). The stored length must follow
 * each change of the certificate list, because write() takes the list length from it.
 */
#include "src/src/tls/certificatemsg.h"

#include <memory>

#include "asnoids.h"
#include "libut/MemFile.h"
#include "src/src/validation/certpath.h"
#include "src/src/tls/sessionparameters.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/messages/certinfo.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/signatureverifier.h"

namespace TLSAPI {

namespace {

// Reads `total` bytes of certificate entries; each is a 3-byte length and
// that many bytes. The entries must end exactly at `total`.
IOStatus readCertificateList(InputBuffer& in, std::size_t total, std::vector<TLSCertificateBytes>& out) {
    // Counts the 3-byte length fields as well as the certificates: one entry of 2 bytes brings sum
    // to 5.
    std::size_t sum = 0;
    while (sum < total) {
        if (total - sum < 3) return IO_DECODE_ERROR;
        VarLenInt<3> len;
        if (len.read(in) != 0) return IO_MORE_INPUT;
        if (len.value == 0) return IO_MORE_INPUT;  // an empty certificate
        // The check above ensures that at least 3 bytes are left, so this subtraction cannot wrap.
        // With total 10 and sum 0, a length of 8 exceeds the 7 bytes left and is a decode error.
        // Testing this before in.remaining() keeps a wrong length from being taken for missing
        // input.
        if (len.value > total - sum - 3) return IO_DECODE_ERROR;
        if (in.remaining() < len.value) return IO_MORE_INPUT;
        out.emplace_back();
        out.back().assign(in.current(), len.value);
        in.pos += len.value;
        sum += 3 + len.value;
    }
    return IO_OK;
}

bool isRsaKeyOid(const ASNobjectId& oid) { return oid == OID_RSA_ENC || oid == OID_RSA; }
bool isEcKeyOid(const ASNobjectId& oid) { return oid == OID_EC_PUBLIC_KEY; }

// keyUsage: true when the bit is set, or when there is no keyUsage that
// decodes (then nothing is required).
bool keyUsageAllows(const SignedCertificate& cert, int bit) {
    const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(OID_KEY_USAGE);
    if (ext == nullptr) return true;
    ASNbitstr bits;
    if (bits.readFromOctStr(&ext->extnValue, 0) <= 0) return true;
    return bits[bit] == 1;
}

// extendedKeyUsage: an end-entity certificate that carries it must name the
// purpose the peer plays here, or anyExtendedKeyUsage.
bool extendedKeyUsageAllows(const SignedCertificate& cert, TLSConnectionEnd localSide) {
    const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(OID_EXT_KEY_USAGE);
    if (ext == nullptr) return true;
    ASNsequenceList<ASNobjectId> purposes;
    // Stricter than keyUsageAllows: an extension that is present but does not decode refuses the
    // certificate here, while there it requires nothing.
    if (purposes.readFromOctStr(&ext->extnValue, 0) <= 0) return false;
    static const ASNobjectId anyPurpose("2.5.29.37.0");
    // localSide is our own end, so the purpose wanted is the opposite one: a client looks for
    // server authentication.
    const ASNobjectId& wanted = localSide == TLS_END_CLIENT ? OID_EKU_SERVER_AUTH : OID_EKU_CLIENT_AUTH;
    for (__ListPosition* p = purposes.GetHeadPosition(); p != nullptr;) {
        const ASNobjectId* oid = purposes.GetNext(p);
        if (oid != nullptr && (*oid == wanted || *oid == anyPurpose)) return true;
    }
    return false;
}

// The reasons that judge() reports as a missing or outdated CRL and that ignoreCrlCheck can waive.
bool isRevocationDataReason(int reason) { return reason >= 9 && reason <= 14; }

}  // namespace

// The context is kept as a pointer and not owned. Only judge() uses it, and it needs a non-null
// one. updateLength() gives the empty message its length of 3, the size of the list's own length
// field.
CertificateMsg::CertificateMsg(MRVctx* context) : HandshakeMsg(HT_CERTIFICATE), ctx(context) {
    updateLength();
}

CertificateMsg::~CertificateMsg() = default;

void CertificateMsg::updateLength() {
    std::size_t n = 0;
    for (const TLSCertificateBytes& c : certificates) n += c.getSize();
    length.convert(3 + n);
}

void CertificateMsg::write(OutputBuffer& out) const {
    out.ensure(getSize());
    HandshakeMsg::write(out);
    // The message length includes the 3 bytes of this prefix, which the prefix itself must not
    // count. An empty list has length 3 and is written with a prefix of 0.
    writeLengthPrefix<3>(out, std::size_t(length.value) - 3);
    for (const TLSCertificateBytes& c : certificates) c.writeTLS(out);
}

// Replaces the earlier certificates. Only IO_OK leaves the list and the length in step; after an
// error the list may hold the entries read up to that point.
IOStatus CertificateMsg::read(InputBuffer& in) {
    VarLenInt<3> total;
    if (total.read(in) != 0) return IO_MORE_INPUT;
    certificates.clear();
    const IOStatus r = readCertificateList(in, total.value, certificates);
    if (r != IO_OK) return r;
    updateLength();
    return IO_OK;
}

void CertificateMsg::addCertificate(const unsigned char* bytes, std::size_t n) {
    certificates.emplace_back();
    certificates.back().assign(bytes, n);
    updateLength();
}

void CertificateMsg::clear() {
    certificates.clear();
    updateLength();
}

bool CertificateMsg::empty() const { return certificates.empty(); }

IOStatus CertificateMsg::build(const CertificatePath& path) {
    clear();
    // The entries keep the order of the path. A receiver takes the first one as the end-entity
    // certificate, as judge() does, so the path must start with it.
    for (int i = 0; i < path.GetCount(); ++i) {
        const CertificateItem* item = path.at(i);
        MemFile der;
        if (item == nullptr || item->certificate.write(&der) <= 0 || der.len <= 0) {
            updateLength();
            return IO_INTERNAL_ERROR;
        }
        addCertificate(der.pBuf, static_cast<std::size_t>(der.len));
    }
    updateLength();
    return IO_OK;
}

void CertificateMsg::certificateBytes(std::vector<const TLSCertificateBytes*>& out) const {
    // Appends without emptying out. The pointers refer to elements of the vector and hold only
    // until the certificates are next changed.
    for (const TLSCertificateBytes& c : certificates) out.push_back(&c);
}

int CertificateMsg::getCertificates(ASNsequenceList<SignedCertificate>& list) const {
    std::vector<const TLSCertificateBytes*> all;
    certificateBytes(all);
    // With nothing to decode, the caller's list is left as it was; otherwise it is emptied first.
    if (all.empty()) return 0;
    list.clean();
    for (const TLSCertificateBytes* c : all) {
        std::unique_ptr<SignedCertificate> cert(new SignedCertificate());
        const long used = cert->readFromBuff(reinterpret_cast<const char*>(c->bytes()), static_cast<long>(c->size()), 0);
        // An entry that does not decode is skipped, so the count returned can be lower than the
        // number of entries, and the first certificate in the list need not be the first one sent.
        if (used <= 0) continue;
        // Added before release(), so that the certificate is still freed if adding it throws.
        list.AddTail(cert.get());
        cert.release();
    }
    return static_cast<int>(list.GetCount());
}

int CertificateMsg::validatePeerCertificate(uint64_t ignoreCrlCheck, TLSConnectionEnd localSide,
                                            TLSKeyExchangeAlgorithm keyExchange,
                                            ASNsequenceList<SignedCertificate>& received,
                                            ASNsequenceList<SignedCertificate>& peerCertificates,
                                            TlsPublicKey& peerKey, const SessionParameters& session,
                                            std::string& errorText) {
    // The server's key is bound to the suite; a client may authenticate with
    // an RSA or an EC key under any suite.
    int selected = 0;
    int usage = 0;  // digitalSignature
    if (localSide == TLS_END_CLIENT) {
        selected = session.getSelectedSignatureAlgorithm();
        if (selected != SIG_RSA && selected != SIG_ECDSA) selected = -1;
        if (keyExchange == KEX_RSA) usage = 2;  // keyEncipherment
    }
    return judge(ignoreCrlCheck, localSide, selected, usage, received, peerCertificates, peerKey, errorText);
}

// Checks the end-entity certificate by itself first (not a CA, key type, purposes, key usage) and
// only then has the core build and verify the path. peerKey and peerCertificates are written only
// when the result is PEER_CRT_OK.
int CertificateMsg::judge(uint64_t ignoreCrlCheck, TLSConnectionEnd localSide, int selectedSignature,
                          int requiredUsage, ASNsequenceList<SignedCertificate>& received,
                          ASNsequenceList<SignedCertificate>& peerCertificates, TlsPublicKey& peerKey,
                          std::string& errorText) {
    if (received.GetCount() == 0) return PEER_CRT_INTERNAL;
    const SignedCertificate* ee =
        received.GetHeadPosition() != nullptr ? received.GetAt(received.GetHeadPosition()) : nullptr;
    if (ee == nullptr) return PEER_CRT_INTERNAL;

    if (ee->isCaCrt()) return PEER_CRT_BAD;

    const ASNobjectId& keyOid = ee->tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm;
    const bool rsa = isRsaKeyOid(keyOid);
    const bool ec = isEcKeyOid(keyOid);
    // Reads as three cases: SIG_RSA needs an RSA key, SIG_ECDSA an EC key, and any other value
    // passes only if it is 0 and the key is one of the two kinds.
    if (selectedSignature == SIG_RSA ? !rsa : selectedSignature == SIG_ECDSA ? !ec
                                                                             : selectedSignature != 0 || (!rsa && !ec))
        return PEER_CRT_UNSUPPORTED;
    if (!extendedKeyUsageAllows(*ee, localSide)) return PEER_CRT_UNSUPPORTED;

    if (!keyUsageAllows(*ee, requiredUsage)) return PEER_CRT_BAD;

    std::unique_ptr<CertInfo> info(new CertInfo());
    try {
        SignatureVerifier verifier(ctx);
        verifier.includeSystemCerts = ctx->cfgManager.getIntOpt(55) != 0;
        verifier.ignoreRevocationTime = true;
        verifier.verifyCrtStatus(info.get(), ee, nullptr, nullptr);
    } catch (const MrvApiException& e) {
        if (e.getCode() == 73) return PEER_CRT_BAD;
        // A context without a certificate database (one not made by the
        // library's initialisation) cannot reach a trust anchor through the
        // store: the issuer is unknown. A failing database of a real context
        // stays an internal error.
        if (e.getCode() == mrvrc::kDb && ctx->dbManager.openIfNeeded() == 0) {
            errorText = "Brak bazy certyfikatów do zbudowania ścieżki certyfikacji";
            return PEER_CRT_UNKNOWN_CA;
        }
        return PEER_CRT_INTERNAL;
    } catch (const std::exception& e) {
        // Nothing of the core leaves a TLS operation as an exception.
        errorText = std::string("CertificateMsg::validatePeerCertificate. ") + e.what();
        return PEER_CRT_INTERNAL;
    }

    // The flag waives reasons 9 to 14 and 22 of an incomplete result and nothing else. A negative
    // result, such as a revoked certificate, and a suspended one (reason 15) are refused whatever
    // its value.
    const bool ignoreCrl = ignoreCrlCheck != 0;
    switch (info->status) {
    case CertInfo::STATUS_POSITIVE:
        break;
    case CertInfo::STATUS_NEGATIVE:
        if (info->reason == 6) return PEER_CRT_REVOKED;
        if (info->reason == 7) return PEER_CRT_EXPIRED;
        return PEER_CRT_BAD;
    case CertInfo::STATUS_INCOMPLETE:
        if (isRevocationDataReason(info->reason)) {
            if (ignoreCrl) break;
            errorText = "Brak lub przeterminowana lista CRL lub ARL";
            return PEER_CRT_UNKNOWN;
        }
        if (info->reason == 15) {
            errorText = "Certyfikat na ścieżce jest zawieszony";
            return PEER_CRT_UNKNOWN;
        }
        if (info->reason == 22) {
            if (ignoreCrl) break;
            errorText = "Certyfikat użytkownika jest przeterminowany i brak listy CRL/ARL z jego okresu ważności";
            return PEER_CRT_EXPIRED;
        }
        errorText = "Certyfikat nie w pełni zweryfikowany";
        return PEER_CRT_UNKNOWN;
    case CertInfo::STATUS_NOT_POSSIBLE:
        return PEER_CRT_UNKNOWN_CA;
    default:
        return PEER_CRT_BAD;
    }

    // Accepted: the key of the end-entity certificate, and the path the core
    // built (which may hold certificates the peer never sent).
    const SubPubKeyInfo& spki = ee->tbsCertificate.subjectPublicKeyInfo;
    // Decoded into locals first, so that a key that cannot be read leaves the caller's peerKey
    // unchanged.
    RSAPublicKey rsaKey;
    ECPublicKey ecKey;
    ECDomainParameters ecParams;
    if (rsa ? !spki.getRSA(rsaKey, nullptr) : !spki.getEC(ecKey, &ecParams)) return PEER_CRT_BAD;
    ASNsequenceList<SignedCertificate> path;
    for (int i = 0; i < info->path.GetCount(); ++i) {
        const CertificateItem* item = info->path.at(i);
        if (item == nullptr) continue;
        // A full copy, because info owns the path and is destroyed when this method returns.
        SignedCertificate* copy = asnAddNewElement<SignedCertificate>(path);
        *copy = item->certificate;
    }
    // Set in place: binding an EC key to its domain builds the curve, so the
    // key is bound once, in the holder that keeps it.
    if (rsa) {
        // The other kind of key is reset in both branches; otherwise a key left from an earlier
        // use of peerKey would stay beside the new one.
        peerKey.ec = ECPublicKey();
        peerKey.ecDomain = ECDomainParameters();
        peerKey.setRsaKey(rsaKey);
    } else {
        peerKey.rsa = RSAPublicKey();
        peerKey.setEcKey(ecKey, ecParams);
    }
    // Done last, as no later step can fail with a verdict. The elements are moved from the local
    // list and not copied again, so peerCertificates becomes their owner.
    peerCertificates.clean();
    while (path.GetCount() > 0) peerCertificates.AddTail(static_cast<SignedCertificate*>(path.RemoveHead()));
    return PEER_CRT_OK;
}

}  // namespace TLSAPI
