// SignedData: adding a complete signer with a key behind a key interface
// (digest and signature identifiers, signer identifier, the signed
// attributes a signature needs, the signature itself), and verifying the
// signers against a certificate or an EC public key and the content.
#define ASN_UNIT "libfmtasn/libcms/sgndata"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <stdexcept>

#include "LvException.h"
#include "LvHashFactory.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "algmap.h"
#include "asnoids.h"
#include "dsapukey.h"
#include "essattr.h"
#include "rsaparam.h"
#include "signeddata.h"
#include "x509time.h"

namespace {

unsigned int digestOctets(LvHashAlgo hash)
{
    try {
        return LvGenericHash::getGenericHashOctets(hash);
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

bool isSha2(LvHashAlgo hash) { return hash >= LV_HASH_DHF_ALGO_SHA224 && hash <= LV_HASH_DHF_ALGO_SHA512; }

// The digest of any number of octets: the hash objects take at most 4 GiB per
// step, so longer data goes in pieces.
std::vector<unsigned char> digestOf(LvHashAlgo hash, const unsigned char* data, unsigned long length)
{
    std::vector<unsigned char> out;
    try {
        LvGenericHash gh(hash);
        gh.selectedHash->init();
        const unsigned long piece = 0x40000000UL;
        while (length > 0) {
            const unsigned long n = length < piece ? length : piece;
            gh.selectedHash->step(data, static_cast<unsigned int>(n));
            data += n;
            length -= n;
        }
        gh.selectedHash->finish();
        out.resize(gh.selectedHash->getHashOctets());
        gh.selectedHash->getHash(static_cast<unsigned int>(out.size()), out.data());
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
    return out;
}

// The digest of the signed attributes as they are signed (DER order, kept).
std::vector<char> signedAttrsDigest(SignerInfo* signer, LvHashAlgo hash)
{
    std::vector<char> digest(digestOctets(hash));
    signer->digestSignedAttrs(hash, reinterpret_cast<unsigned char*>(digest.data()),
                              static_cast<long>(digest.size()), true);
    return digest;
}

void storeSignature(SignerInfo* signer, const std::vector<char>& sig, const char* error)
{
    // An empty answer is a key that failed without saying so.
    if (sig.empty() || signer->signature.build(sig.data(), sig.size()) <= 0)
        throw std::runtime_error(error);
}

// The certificate's RSASSA-PSS restrictions. False when its key is not an
// RSASSA-PSS key with parameters; throws `error` when they do not decode.
bool certificatePssParams(const SignedCertificate* cert, LvHashAlgo& hash, LvMgfAlgo& mgf, LvHashAlgo& mgfHash,
                          unsigned long& salt, const char* error)
{
    if (cert == nullptr)
        return false;
    const AlgorithmIdentifier& key = cert->tbsCertificate.subjectPublicKeyInfo.algorithm;
    if (!(key.algorithm == OID_RSASSA_PSS) || !key.parametersPresent)
        return false;
    unsigned long trailer = 0;
    bool present = false;
    if (!rsaPssAlgoIdToSignatureParams(key, &hash, &salt, &mgf, &mgfHash, &trailer, &present) || trailer != 1 ||
        salt > 0x7FFFFFFFUL)
        throw std::runtime_error(error);
    return true;
}

// The signature identifier to verify with. A signer that names only the key
// algorithm (rsaEncryption) signs with the hash of its digestAlgorithm
// (RFC 3370, 3.2).
AlgorithmIdentifier verificationAlgorithm(const SignerInfo& signer)
{
    AlgorithmIdentifier algo(signer.signatureAlgorithm);
    if (signer.signatureAlgorithm.algorithm == OID_rsaEncryption) {
        int len = 0;
        LvHashAlgo hash;
        if (digestOidToParameters(signer.digestAlgorithm.algorithm, &len, &hash) != nullptr)
            algo.buildRsaPkcsV15SignAlgoId(hash);
    }
    return algo;
}

// The single messageDigest value of the signed attributes: 1, or 0 when the
// attribute is missing, holds another number of values or no OCTET STRING.
int messageDigestOf(const SignerInfo& signer, ASNoctstr& value)
{
    const Attribute* a = findAttribute(signer.signedAttrs, OID_PKCS9_MESSAGE_DIGEST);
    if (a == nullptr || a->getValueCount() != 1 || !a->getValue(value, 0))
        return 0;
    return 1;
}

std::string octetsOf(const ASNoctstr& o)
{
    const char* m = o.getMemory();
    const long n = o.getContentsLength();
    return m != nullptr && n > 0 ? std::string(m, static_cast<std::size_t>(n)) : std::string();
}

bool constantTimeEqual(const std::string& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char d = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
        d |= static_cast<unsigned char>(a[i]) ^ b[i];
    return d == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hashing

void SignedData::countHash(LvHashAlgo hash, unsigned char* data, unsigned int length, unsigned char& digest,
                           unsigned int& digestLength)
{
    try {
        LvGenericHash gh(hash);
        gh.selectedHash->init();
        gh.selectedHash->step(data, length);
        gh.selectedHash->finish();
        gh.selectedHash->getHash(digestLength, &digest);
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

// ---------------------------------------------------------------------------
// Algorithm identifiers

void SignedData::addDigestAlgorithmToSignedData(LvHashAlgo hash)
{
    ASNobjectId oid;
    int len = 0;
    // A hash without a digest identifier adds nothing: the signature
    // identifier step refuses that hash next.
    if (digestToOidAndLen(hash, &oid, &len) == nullptr)
        return;
    for (__ListPosition* p = digestAlgorithms.GetHeadPosition(); p != nullptr;)
        if (digestAlgorithms.GetNext(p)->algorithm == oid)
            return;
    std::unique_ptr<AlgorithmIdentifier> algo(new AlgorithmIdentifier());
    try {
        if (!algo->build(oid, nullptr))
            throw std::bad_alloc();
        algo->setNullParameters();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("SignedData::addDigestAlgorithmToSignedData Zle zbudowany algorith identifire "
                                 "paramters");
    }
    if (digestAlgorithms.Add(algo.get()) != 1)
        throw std::bad_alloc();
    algo.release();
}

void SignedData::attrForPkcs(SignerInfo* signer, LvHashAlgo hash)
{
    ASNobjectId oid;
    int len = 0;
    if (!digestToRsaPkcsV15SigAndDigOidAndLen(hash, &oid, &len))
        throw std::runtime_error(
            "SignedData::attrForPkcs Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego");
    try {
        if (!signer->signatureAlgorithm.build(oid, nullptr))
            throw std::bad_alloc();
        signer->signatureAlgorithm.setNullParameters();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("SignedData::attrForPkcs Zle zbudowany digestEncryptionAlgorithm");
    }
}

void SignedData::attrForECDsa(SignerInfo* signer, LvHashAlgo hash)
{
    ASNobjectId oid;
    int len = 0;
    if (!digestToECDsaSigAndDigOidAndLen(hash, &oid, &len) || !signer->signatureAlgorithm.build(oid, nullptr))
        throw std::runtime_error(
            "SignedData::attrForECDsa Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego");
}

void SignedData::attrForPss(SignerInfo* signer, LvHashAlgo hash, const SignedCertificate* certificate, LvMgfAlgo mgf)
{
    LvHashAlgo pssHash = hash;
    LvMgfAlgo pssMgf = mgf;
    LvHashAlgo mgfHash = hash;
    unsigned long salt = digestOctets(hash);
    LvHashAlgo cHash = hash, cMgfHash = hash;
    LvMgfAlgo cMgf = mgf;
    unsigned long cSalt = 0;
    if (certificatePssParams(certificate, cHash, cMgf, cMgfHash, cSalt,
                             "SignedData::attrForPss Niepoprawne parametry podpisu RSA-PSS w certyfikacie "
                             "użytkownika")) {
        pssHash = cHash;
        pssMgf = cMgf;
        mgfHash = cMgfHash;
        if (cSalt > salt)
            salt = cSalt;
    }
    RsaPssParams params;
    if (!params.build(pssHash, pssMgf, mgfHash, salt, 1))
        throw std::runtime_error(
            "SignedData::attrForPss Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego");
    if (!signer->signatureAlgorithm.build(OID_RSASSA_PSS, &params))
        throw std::runtime_error("SignedData::attrForPss Zle zbudowany digestEncryptionAlgorithm");
}

// ---------------------------------------------------------------------------
// Signer contents

namespace {

// The messageDigest attribute over the attached content; a detached
// signature needs the caller's.
void putMessageDigest(SignedData& sd, SignerInfo* signer, LvHashAlgo hash)
{
    if (sd.encapContentInfo.contentPresent) {
        const ASNoctstr& content = sd.encapContentInfo.content.inner;
        const std::vector<unsigned char> d =
            digestOf(hash, reinterpret_cast<const unsigned char*>(content.getMemory()),
                     static_cast<unsigned long>(content.getContentsLength()));
        ASNoctstr value;
        if (value.build(reinterpret_cast<const char*>(d.data()), d.size()) <= 0 ||
            !addAttribute(signer->signedAttrs, OID_PKCS9_MESSAGE_DIGEST, value, true))
            throw std::bad_alloc();
        signer->signedAttrsPresent = 1;
        return;
    }
    if (findAttribute(signer->signedAttrs, OID_PKCS9_MESSAGE_DIGEST) == nullptr)
        throw std::runtime_error("SignedData::newSignerInfo brak skrotu");
    signer->signedAttrsPresent = 1;
}

// A content-type attribute equal to eContentType, unless the caller gave one
// (RFC 5652, 5.3: required whenever signed attributes are present).
void putContentType(SignedData& sd, SignerInfo* signer)
{
    if (findAttribute(signer->signedAttrs, OID_PKCS9_CONTENT_TYPE) != nullptr)
        return;
    if (!addAttribute(signer->signedAttrs, OID_PKCS9_CONTENT_TYPE, sd.encapContentInfo.contentType, true))
        throw std::bad_alloc();
}

void fillIssuerSerial(IssuerSerial& is, const DistinguishedName& issuer, const ASNinteger& serial)
{
    GeneralName* name = asnAddNewElement<GeneralName>(is.issuer);
    name->build(issuer);
    is.serial = serial;
}

void putDigestAlgorithm(SignerInfo* signer, LvHashAlgo hash)
{
    if (!signer->digestAlgorithm.buildDigestAlgoId(hash))
        throw std::runtime_error(
            "SignedData::newSignerInfo Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego");
}

}  // namespace

void SignedData::newSignerInfo(SignerInfo* signer, LvHashAlgo hash, const DistinguishedName& issuer,
                               std::vector<char> certDigest, const ASNinteger& serial)
{
    signer->version = 1ULL;
    putDigestAlgorithm(signer, hash);
    signer->issuerAndSerialNumber.issuer = issuer;
    signer->issuerAndSerialNumber.serialNumber = serial;
    signer->sidIsKeyId = 0;

    putMessageDigest(*this, signer, hash);

    const bool hasSigningCert = findAttribute(signer->signedAttrs, OID_PKCS9_signingCertificate) != nullptr ||
                                findAttribute(signer->signedAttrs, OID_PKCS9_signingCertificateV2) != nullptr;
    if (!hasSigningCert) {
        if (isSha2(hash)) {
            SigningCertificateV2 sc;
            ESSCertIDV2* id = asnAddNewElement<ESSCertIDV2>(sc.certs);
            ASNobjectId oid;
            int len = 0;
            if (digestToOidAndLen(hash, &oid, &len) == nullptr || !id->hashAlgorithm.build(oid, nullptr) ||
                id->certHash.build(certDigest.data(), certDigest.size()) <= 0)
                throw std::bad_alloc();
            fillIssuerSerial(id->issuerSerial, issuer, serial);
            id->issuerSerialPresent = true;
            if (!addAttribute(signer->signedAttrs, OID_PKCS9_signingCertificateV2, sc, true))
                throw std::bad_alloc();
        } else {
            SigningCertificate sc;
            ESSCertID* id = asnAddNewElement<ESSCertID>(sc.certs);
            const std::size_t n = certDigest.size() < 20 ? certDigest.size() : 20;
            if (id->certHash.build(certDigest.data(), n) <= 0)
                throw std::bad_alloc();
            fillIssuerSerial(id->issuerSerial, issuer, serial);
            id->issuerSerialPresent = true;
            if (!addAttribute(signer->signedAttrs, OID_PKCS9_signingCertificate, sc, true))
                throw std::bad_alloc();
        }
        if (findAttribute(signer->signedAttrs, OID_PKCS9_signingTime) == nullptr) {
            X509time now(TAG_UTCT_TIME);
            now.build(static_cast<long>(std::time(nullptr)), true);
            if (!addAttribute(signer->signedAttrs, OID_PKCS9_signingTime, now, true))
                throw std::bad_alloc();
        }
    }
    putContentType(*this, signer);
}

void SignedData::newSignerInfo(SignerInfo* signer, LvHashAlgo hash, const ASNoctstr& subjectKeyId)
{
    signer->version = 3ULL;
    putDigestAlgorithm(signer, hash);
    signer->subjectKeyIdentifier = subjectKeyId;
    signer->sidIsKeyId = 1;
    putMessageDigest(*this, signer, hash);
    putContentType(*this, signer);
}

// ---------------------------------------------------------------------------
// Signatures

void SignedData::createSignaturePkcs(const IRSAPrivateKey& key, SignerInfo* signer, LvHashAlgo hash)
{
    const std::vector<char> digest = signedAttrsDigest(signer, hash);
    storeSignature(signer, key.signPkcs(hash, digest), "SignedData::createSignaturePkcs Zle zbudowany encyrptedDigest");
}

void SignedData::createSignaturePss(const IRSAPrivateKey& key, SignerInfo* signer, LvHashAlgo hash, LvMgfAlgo mgf)
{
    // The signature follows its own identifier: hash, mask generation and
    // salt length as written there.
    LvHashAlgo pssHash = hash;
    LvMgfAlgo pssMgf = mgf;
    LvHashAlgo mgfHash = hash;
    unsigned long salt = digestOctets(hash);
    if (signer->signatureAlgorithm.algorithm == OID_RSASSA_PSS) {
        unsigned long trailer = 0;
        bool present = false;
        if (!rsaPssAlgoIdToSignatureParams(signer->signatureAlgorithm, &pssHash, &salt, &pssMgf, &mgfHash, &trailer,
                                           &present) ||
            trailer != 1 || salt > 0x7FFFFFFFUL)
            throw std::runtime_error("SignedData::createSignaturePss Zle parametry");
        // The key interface masks with the signature's own hash only.
        if (mgfHash != pssHash)
            throw std::runtime_error(
                "SignedData::createSignaturePss Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego");
    }
    const std::vector<char> digest = signedAttrsDigest(signer, pssHash);
    storeSignature(signer, key.signPss(pssHash, digest, pssMgf, salt),
                   "SignedData::createSignaturePss zle zbudowany encryptedDigest");
}

void SignedData::createSignatureECDsa(const IECDSAPrivateKey& key, SignerInfo* signer, LvHashAlgo hash)
{
    const std::vector<char> digest = signedAttrsDigest(signer, hash);
    storeSignature(signer, key.sign(hash, digest), "SignedData::createSignatureECDsa Zle zbudowany encyrptedDigest");
}

void SignedData::createSignaturePkcs(const IECDSAPrivateKey& key, SignerInfo* signer, LvHashAlgo hash)
{
    const std::vector<char> digest = signedAttrsDigest(signer, hash);
    storeSignature(signer, key.sign(hash, digest), "SignedData::createSignaturePkcs Zle zbudowany encyrptedDigest");
}

// ---------------------------------------------------------------------------
// Complete signers

namespace {

enum class Scheme { Pkcs, Pss, ECDsa };

std::vector<char> certificateDigest(const SignedCertificate& cert, LvHashAlgo hash)
{
    const LvHashAlgo h = isSha2(hash) ? hash : LV_HASH_DHF_ALGO_SHA1;
    std::vector<char> d(digestOctets(h));
    cert.computeDigest(h, reinterpret_cast<unsigned char*>(d.data()), static_cast<long>(d.size()));
    return d;
}

std::unique_ptr<SignerInfo> newSigner(ASNsetList<Attribute>* signedAttributes,
                                      ASNsetList<Attribute>* unsignedAttributes)
{
    std::unique_ptr<SignerInfo> si(new SignerInfo());
    if (signedAttributes != nullptr) {
        si->signedAttrs = *signedAttributes;
        si->signedAttrsPresent = 1;
    }
    if (unsignedAttributes != nullptr) {
        si->unsignedAttrs = *unsignedAttributes;
        si->unsignedAttrsPresent = 1;
    }
    return si;
}

}  // namespace

// The steps shared by the three certificate forms.
#define SIGN_FOR_CERTIFICATE(ATTR_STEP, SIGN_STEP)                                                       \
    do {                                                                                                 \
        const std::vector<char> certDigest = certificateDigest(certificate, hash);                       \
        addDigestAlgorithmToSignedData(hash);                                                            \
        std::unique_ptr<SignerInfo> si = newSigner(signedAttributes, unsignedAttributes);                \
        ATTR_STEP;                                                                                       \
        newSignerInfo(si.get(), hash, certificate.tbsCertificate.issuer, certDigest,                     \
                      certificate.tbsCertificate.serialNumber);                                          \
        std::unique_ptr<SignedCertificate> copy(new SignedCertificate(certificate));                     \
        if (certificates.Add(copy.get()) != 1)                                                           \
            throw std::bad_alloc();                                                                      \
        copy.release();                                                                                  \
        certificatesPresent = true;                                                                      \
        SIGN_STEP;                                                                                       \
        if (signerInfos.Add(si.get()) != 1)                                                              \
            throw std::bad_alloc();                                                                      \
        si.release();                                                                                    \
    } while (0)

void SignedData::signPkcs(const IRSAPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                          ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes)
{
    SIGN_FOR_CERTIFICATE(attrForPkcs(si.get(), hash), createSignaturePkcs(key, si.get(), hash));
}

void SignedData::signPss(const IRSAPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                         LvMgfAlgo mgf, ASNsetList<Attribute>* signedAttributes,
                         ASNsetList<Attribute>* unsignedAttributes)
{
    LvHashAlgo cHash = hash, cMgfHash = hash;
    LvMgfAlgo cMgf = mgf;
    unsigned long cSalt = 0;
    certificatePssParams(&certificate, cHash, cMgf, cMgfHash, cSalt,
                         "SignedData::signPss Niepoprawne parametry podpisu RSA-PSS w certyfikacie użytkownika");
    SIGN_FOR_CERTIFICATE(attrForPss(si.get(), hash, &certificate, mgf), createSignaturePss(key, si.get(), hash, mgf));
}

void SignedData::signECDsa(const IECDSAPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                           ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes)
{
    SIGN_FOR_CERTIFICATE(attrForECDsa(si.get(), hash), createSignatureECDsa(key, si.get(), hash));
}

#undef SIGN_FOR_CERTIFICATE

void SignedData::signPkcs(const IECDSAPrivateKey& key, LvHashAlgo hash, const ASNoctstr& subjectKeyId,
                          ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes)
{
    addDigestAlgorithmToSignedData(hash);
    std::unique_ptr<SignerInfo> si = newSigner(signedAttributes, unsignedAttributes);
    attrForECDsa(si.get(), hash);
    newSignerInfo(si.get(), hash, subjectKeyId);
    createSignaturePkcs(key, si.get(), hash);
    if (signerInfos.Add(si.get()) != 1)
        throw std::bad_alloc();
    si.release();
}

// ---------------------------------------------------------------------------
// Verification

namespace {

// The encapsulated content when its octets are held here; null when it is
// absent, and also when a streamed read moved its octets out: then it is
// marked present, but nothing here can be digested.
const ASNoctstr* heldContent(const SignedData& sd)
{
    if (!sd.encapContentInfo.contentPresent)
        return nullptr;
    const ASNoctstr& content = sd.encapContentInfo.content.inner;
    if (content.getContentsLength() < 0 || (content.getContentsLength() > 0 && content.getMemory() == nullptr))
        return nullptr;
    return &content;
}

// The content check of a signer whose signature verified.
int checkContent(const SignedData& sd, const SignerInfo& signer, const std::string& messageDigest)
{
    const ASNoctstr* content = heldContent(sd);
    if (content == nullptr)
        return -5;
    int len = 0;
    LvHashAlgo hash;
    if (digestOidToParameters(signer.digestAlgorithm.algorithm, &len, &hash) == nullptr)
        return -5;
    const std::vector<unsigned char> d = digestOf(hash, reinterpret_cast<const unsigned char*>(content->getMemory()),
                                                  static_cast<unsigned long>(content->getContentsLength()));
    return constantTimeEqual(messageDigest, d) ? 1 : -6;
}

// The octets a signer's signature covers: the DER SET of its signed
// attributes in held order.
bool signedAttrsEncoding(SignerInfo& signer, MemFile& out) { return signer.encodeSignedAttrs(&out, false) > 0; }

// A signer without signed attributes signs the content itself (RFC 5652,
// 5.4): its digest under the signature's hash, or empty without content.
std::vector<unsigned char> contentDigestFor(const SignedData& sd, LvHashAlgo hash)
{
    const ASNoctstr* content = heldContent(sd);
    if (content == nullptr)
        return std::vector<unsigned char>();
    return digestOf(hash, reinterpret_cast<const unsigned char*>(content->getMemory()),
                    static_cast<unsigned long>(content->getContentsLength()));
}

}  // namespace

int SignedData::verify(SignedCertificate* certificate, std::string& messageDigest)
{
    if (certificate == nullptr || signerInfos.GetCount() == 0)
        return 0;
    SubPubKeyInfo& key = certificate->tbsCertificate.subjectPublicKeyInfo;
    bool contentMissing = false;
    for (__ListPosition* p = signerInfos.GetHeadPosition(); p != nullptr;) {
        SignerInfo* si = signerInfos.GetNext(p);
        const AlgorithmIdentifier algo = verificationAlgorithm(*si);
        const unsigned char* sig = reinterpret_cast<const unsigned char*>(si->signature.getMemory());
        const unsigned long sigLen = static_cast<unsigned long>(si->signature.getContentsLength());
        if (!si->signedAttrsPresent) {
            LvHashAlgo hash;
            unsigned int dlen = 0;
            if (!signatureAlgoIdToDigestParameters(algo, &hash, &dlen))
                continue;
            const std::vector<unsigned char> d = contentDigestFor(*this, hash);
            if (d.empty()) {
                contentMissing = true;
                continue;
            }
            if (sig == nullptr ||
                key.verifySignatureDigest(algo, d.data(), static_cast<unsigned long>(d.size()), sig, sigLen) != 1)
                continue;
            messageDigest.assign(reinterpret_cast<const char*>(d.data()), d.size());
            return 1;
        }
        ASNoctstr md;
        if (messageDigestOf(*si, md) != 1)
            return 0;
        MemFile enc;
        if (sig == nullptr || !signedAttrsEncoding(*si, enc))
            continue;
        if (key.verifySignature(algo, enc.pBuf, static_cast<unsigned long>(enc.len), sig, sigLen) != 1)
            continue;
        messageDigest = octetsOf(md);
        return checkContent(*this, *si, messageDigest);
    }
    return contentMissing ? -5 : 0;
}

int SignedData::verify(ECPublicKey* key, std::string& messageDigest)
{
    if (key == nullptr)
        return -1;
    if (signerInfos.GetCount() == 0)
        return 0;
    bool contentMissing = false;
    for (__ListPosition* p = signerInfos.GetHeadPosition(); p != nullptr;) {
        SignerInfo* si = signerInfos.GetNext(p);
        ASNoctstr md;
        if (si->signedAttrsPresent && messageDigestOf(*si, md) != 1)
            return 0;

        const long sigLen = si->signature.getContentsLength();
        if (si->signature.getMemory() == nullptr || sigLen <= 0)
            continue;
        // Only the DER of the value is verified, as through the certificate's key.
        DSASignature sig;
        const long r = sig.readDer(reinterpret_cast<const unsigned char*>(si->signature.getMemory()),
                                   static_cast<unsigned long>(sigLen));
        if (r == EASN_FILE || r == EASN_MEM)
            return -2;
        if (r == EASN_INCOMPLETE || r == EASN_NDEF)
            return 0;
        if (r != 1)
            continue;

        LvHashAlgo hash;
        unsigned int dlen = 0;
        if (!signatureAlgoIdToDigestParameters(si->signatureAlgorithm, &hash, &dlen))
            return -4;
        std::vector<unsigned char> digest;
        if (si->signedAttrsPresent) {
            MemFile enc;
            if (!signedAttrsEncoding(*si, enc) || enc.len > 0xFFFFFFFFL)
                continue;
            digest.resize(dlen);
            countHash(hash, enc.pBuf, static_cast<unsigned int>(enc.len), digest[0], dlen);
        } else {
            digest = contentDigestFor(*this, hash);
            if (digest.empty()) {
                contentMissing = true;
                continue;
            }
        }
        if (key->verifySignatureDigest(digest.data(), static_cast<int>(digest.size()), si->signatureAlgorithm.algorithm,
                                       sig) != 1)
            continue;
        if (!si->signedAttrsPresent) {
            messageDigest.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
            return 1;
        }
        messageDigest = octetsOf(md);
        return checkContent(*this, *si, messageDigest);
    }
    return contentMissing ? -5 : 0;
}

// ---------------------------------------------------------------------------
// Signers through IPrivateKey (the module's build)

#if defined(SUITE_MODULE_BUILD)

void SignedData::createSignature(IPrivateKey& key, SignerInfo* signer, LvHashAlgo hash)
{
    MemFile der;
    if (signer->encodeSignedAttrs(&der, true) <= 0 || der.len <= 0)
        throw std::runtime_error("SignedData::createSignaturePkcs Zle zbudowany encyrptedDigest");
    const std::vector<char> data(der.pBuf, der.pBuf + der.len);
    storeSignature(signer, key.sign(hash, data, std::vector<char>()),
                   "SignedData::createSignaturePkcs Zle zbudowany encyrptedDigest");
}

namespace {

// A SHA-2 hash must have its digest identifier.
void requireDigestOid(LvHashAlgo hash, const char* error)
{
    if (!isSha2(hash))
        return;
    ASNobjectId oid;
    int len = 0;
    if (digestToOidAndLen(hash, &oid, &len) == nullptr || len <= 0)
        throw std::runtime_error(error);
}

}  // namespace

void SignedData::signPkcs(IPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                          ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes)
{
    requireDigestOid(hash, "SignedData::signPkcs Niepoprawna wartość algorytmu funkcji skrótu");
    std::vector<char> certDigest;
    try {
        certDigest = certificateDigest(certificate, hash);
    } catch (const std::exception&) {
        throw std::runtime_error("SignedData::signPkcs Zle policzony skrot");
    }
    signWithKey(key, hash, certificate, certDigest, signedAttributes, unsignedAttributes);
}

void SignedData::signPss(IPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                         ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes)
{
    LvHashAlgo cHash = hash, cMgfHash = hash;
    LvMgfAlgo cMgf = LV_MGF_ALGO_MGF1;
    unsigned long cSalt = 0;
    certificatePssParams(&certificate, cHash, cMgf, cMgfHash, cSalt,
                         "SignedData::signPss Niepoprawne parametry podpisu RSA-PSS w certyfikacie użytkownika");
    requireDigestOid(hash, "SignedData::signPss Niepoprawna wartość algorytmu funkcji skrótu");
    signWithKey(key, hash, certificate, certificateDigest(certificate, hash), signedAttributes, unsignedAttributes);
}

void SignedData::signECDsa(IPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                           ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes)
{
    requireDigestOid(hash, "SignedData::signECDsa Niepoprawna wartość algorytmu funkcji skrótu");
    signWithKey(key, hash, certificate, certificateDigest(certificate, hash), signedAttributes, unsignedAttributes);
}

void SignedData::signWithKey(IPrivateKey& key, LvHashAlgo hash, const SignedCertificate& certificate,
                             const std::vector<char>& certDigest, ASNsetList<Attribute>* signedAttributes,
                             ASNsetList<Attribute>* unsignedAttributes)
{
    addDigestAlgorithmToSignedData(hash);
    std::unique_ptr<SignerInfo> si = newSigner(signedAttributes, unsignedAttributes);
    key.getAlgorithmIdentifier(hash, si->signatureAlgorithm);
    newSignerInfo(si.get(), hash, certificate.tbsCertificate.issuer, certDigest,
                  certificate.tbsCertificate.serialNumber);
    std::unique_ptr<SignedCertificate> copy(new SignedCertificate(certificate));
    if (certificates.Add(copy.get()) != 1)
        throw std::bad_alloc();
    copy.release();
    certificatesPresent = true;
    createSignature(key, si.get(), hash);
    if (signerInfos.Add(si.get()) != 1)
        throw std::bad_alloc();
    si.release();
}

void SignedData::signPkcs(IPrivateKey& key, LvHashAlgo hash, const ASNoctstr& keyIdentifier,
                          ASNsetList<Attribute>* signedAttributes, ASNsetList<Attribute>* unsignedAttributes)
{
    requireDigestOid(hash, "SignedData::signPkcs Niepoprawna wartość algorytmu funkcji skrótu");
    addDigestAlgorithmToSignedData(hash);
    std::unique_ptr<SignerInfo> si = newSigner(signedAttributes, unsignedAttributes);
    // The key names its own algorithm, whatever its kind.
    key.getAlgorithmIdentifier(hash, si->signatureAlgorithm);
    newSignerInfo(si.get(), hash, keyIdentifier);
    createSignature(key, si.get(), hash);
    if (signerInfos.Add(si.get()) != 1)
        throw std::bad_alloc();
    si.release();
}

#endif
