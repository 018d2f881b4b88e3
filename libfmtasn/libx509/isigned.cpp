// Signing and verification through ISigned, and the certificate's and CRL's
// faces of it.
#include "isigned.h"
#include "bytedigest.h"

#if defined(SUITE_MODULE_BUILD)

#include <memory>
#include <stdexcept>
#include <string>

#include "LvException.h"
#include "LvHashFactory.h"
#include "algid.h"
#include "algmap.h"
#include "asnbitst.h"
#include "asnoids.h"
#include "crl.h"
#include "dsapukey.h"
#include "ecdomain.h"
#include "ecpubkey.h"
#include "iprivkey.h"
#include "pqalgos.h"
#include "rsapukey.h"
#include "signcert.h"
#include "subpubki.h"
#include "x509ext.h"

namespace {

// Signs and verifies certificates and CRLs through one interface, with an optional second
// signature kept in extensions. SignedCertificate and SignedCertRevList say where the signed part,
// algorithm fields, signature and extensions lie; ISigned does the rest on top of those methods.
// Signing goes from the inside out: algorithm fields, alternative signature, then the main
// signature over everything before it. Verification rebuilds the same octets and returns 1 for
// success, -1 for algorithms that do not fit, -2 for a key or parameter problem, -3 for a failed
// signature, -4 for an unsupported algorithm and -5 for a missing alternative signature.
const char* const kSignSig = "void ISigned::sign(IPrivateKey*, LvHashAlgo, IPrivateKey*, LvHashAlgo)():Line:";

// Contents of a BIT STRING begin with the count of unused bits. A minimum of 1 therefore asks for
// at least one signature octet after it, which callers need before they use getMemory() + 1.
bool hasSignatureBytes(const ASNbitstr& b, long minimum)
{
    return b.getMemory() != nullptr && b.getContentsLength() > minimum;
}

void removeExtensions(Extensions& list, const ASNobjectId& oid)
{
    // GetNext moves p on before the node is removed, so the loop never steps from a node that is
    // gone. Matching entries are all removed, not just the first.
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
        __ListPosition* at = p;
        Extension* e = Extensions::GetNext(p);
        if (e->extnID == oid) {
            list.RemoveAt(at);
            delete e;
        }
    }
}

void appendExtension(Extensions& list, const ASNobjectId& oid, const ASNobject& value)
{
    std::vector<char> der;
    // Encoding comes before AddNewTail, so a value that cannot be encoded leaves the list as it
    // was.
    if (value.writeToVector(der) <= 0)
        throw std::runtime_error("ISigned: extension value not encodable");
    Extension* e = list.AddNewTail();
    e->extnID = oid;
    e->critical = 0;  // these extensions are never critical
    if (e->extnValue.build(der.data(), der.size()) <= 0)
        throw std::bad_alloc();
}

// Reads the whole DER value of an extension into `out`.
bool readValue(const Extension& e, ASNobject& out)
{
    const char* p = e.extnValue.getMemory();
    const long n = e.extnValue.getContentsLength();
    // Comparing with n refuses octets that trail the value.
    return p != nullptr && n > 0 && out.readFromBuff(p, n, 0) == n;
}

// DER length octets in the shortest form. 100 gives the single octet 0x64; 300 is 0x012C and gives
// 0x82 0x01 0x2C, where the low bits of the first octet count those that follow.
void appendLength(std::vector<char>& out, size_t n)
{
    if (n < 0x80) {
        out.push_back(static_cast<char>(n));
        return;
    }
    std::vector<char> len;
    for (size_t v = n; v != 0; v >>= 8)
        len.insert(len.begin(), static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
}

// Joins parts that are already encoded and puts a SEQUENCE header before them. The sizes are
// summed first because the length precedes the contents; no parts, or empty ones, give 30 00.
std::vector<char> sequenceOf(const std::vector<const std::vector<char>*>& parts)
{
    size_t n = 0;
    for (const auto* p : parts)
        n += p->size();
    std::vector<char> out(1, 0x30);
    appendLength(out, n);
    for (const auto* p : parts)
        out.insert(out.end(), p->begin(), p->end());
    return out;
}

// The top-level elements of a DER SEQUENCE as (offset, length) pairs; false
// for anything but a definite-length SEQUENCE filled exactly.
bool elementsOf(const std::vector<char>& der, std::vector<std::pair<size_t, size_t>>& out)
{
    auto header = [&](size_t at, size_t& len, size_t& hdr) {
        // A tag with its low five bits set continues in further octets, which this parser does not
        // follow.
        if (at + 2 > der.size() || (static_cast<unsigned char>(der[at]) & 0x1F) == 0x1F)
            return false;
        const unsigned char l = static_cast<unsigned char>(der[at + 1]);
        hdr = 2;
        if (l < 0x80) {
            len = l;
        } else {
            const size_t k = l & 0x7F;
            // k of 0 is the indefinite form, which DER does not have; more than 4 length octets
            // are refused too. For 30 82 01 2C, k is 2, len becomes 300 and hdr 4, so the whole
            // vector must have 304 octets.
            if (k == 0 || k > 4 || at + 2 + k > der.size())
                return false;
            len = 0;
            for (size_t i = 0; i < k; ++i)
                len = (len << 8) | static_cast<unsigned char>(der[at + 2 + i]);
            hdr += k;
        }
        // The checks above ensure that at + hdr does not exceed the size, so the subtraction
        // cannot wrap.
        return len <= der.size() - at - hdr;
    };
    size_t len = 0, hdr = 0;
    if (der.empty() || der[0] != 0x30 || !header(0, len, hdr) || hdr + len != der.size())
        return false;
    // Each element adds at least its two header octets to at, so the loop ends even when elements
    // are empty. A false return may leave earlier pairs in out.
    for (size_t at = hdr; at < der.size();) {
        size_t l = 0, h = 0;
        if (!header(at, l, h))
            return false;
        out.emplace_back(at, h + l);
        at += h + l;
    }
    return true;
}

// The SEQUENCE without its element at `index`.
std::vector<char> withoutElement(const std::vector<char>& der, size_t index)
{
    // The outer header cannot be reused, since dropping an element changes the length; the kept
    // elements are copied unchanged and wrapped anew. An empty result stands for failure, as even
    // an empty SEQUENCE has two octets.
    std::vector<std::pair<size_t, size_t>> e;
    if (!elementsOf(der, e) || index >= e.size())
        return std::vector<char>();
    std::vector<char> body;
    for (size_t i = 0; i < e.size(); ++i)
        if (i != index)
            body.insert(body.end(), der.begin() + static_cast<long>(e[i].first),
                        der.begin() + static_cast<long>(e[i].first + e[i].second));
    return sequenceOf({&body});
}

// Result of SubPubKeyInfo verification as a signed-object result.
int mapKeyResult(int r)
{
    // The two numberings overlap but differ: -1 from the key becomes -2 here and -3 becomes -1.
    // Returning the key's code directly would report the wrong cause.
    switch (r) {
    case 1: return 1;
    case -1: return -2;
    case -3: return -1;
    case -4: return -4;
    default: return -3;
    }
}

// A fresh copy of a part to be signed, read back from its DER so that it is
// encoded afresh, without its altSignatureValue extensions.
template <class Tbs>
bool freshCopyWithoutAltValue(const Tbs& tbs, Tbs& copy, Extensions& (*exts)(Tbs&))
{
    std::vector<char> der;
    if (tbs.writeToVector(der) <= 0 || copy.readFromVector(der, 0) != static_cast<long>(der.size()))
        return false;
    // Just the value goes; the altSignatureAlgorithm extension stays in the copy and is covered by
    // the alternative signature.
    removeExtensions(exts(copy), OID_ALT_SIGNATURE_VALUE);
    return true;
}

// The data a signature covers; false when its hash cannot be computed here
// (an algorithm recognised but not computed).
bool dataToBeSigned(const ISigned& s, LvHashAlgo hash, bool alternative, std::vector<char>& out)
{
    try {
        out = s.getDataToBeSigned(hash, alternative);
        return true;
    } catch (const std::exception&) {  // LvException included
        return false;
    }
}

// These two accessors let freshCopyWithoutAltValue serve both structures, whose extension fields
// have different names.
Extensions& certExtensions(TBSCertificate& t) { return t.extensions.inner; }
Extensions& crlExtensions(TBSCertRevList& t) { return t.crlExtensions.inner; }

}  // namespace

// ---------------------------------------------------------------- ISigned

ISigned::~ISigned() {}

// Empty means that the structure has no alternative signature form; sign with an alternative key
// then throws.
std::vector<char> ISigned::getObjectToBeSignedWithoutSignatureAndAddSignatureField() const
{
    return std::vector<char>();
}

// Empty tells the alternative verify that there is no second form of the data to try.
std::vector<char> ISigned::getPreTbsDataToBeSigned() const { return std::vector<char>(); }

// Null makes sign with an alternative key and addAltSubPubKeyInfo throw, and verify against an
// issuer with an alternative key return -5.
Extensions* ISigned::getExtensionField() const { return nullptr; }

std::vector<char> ISigned::getDataToBeSigned(LvHashAlgo hash, bool alternative) const
{
    std::vector<char> data;
    if (alternative) {
        data = getObjectToBeSignedWithoutSignatureAndAddSignatureField();
    } else {
        const ASNobject* o = getObjectToBeSigned();
        if (o == nullptr || o->writeToVector(data) <= 0)
            throw std::runtime_error("ISigned::getDataToBeSigned: object not encodable");
    }
    // Hash 0 means no hashing: the encoding itself is returned, for keys that take the whole data.
    return static_cast<int>(hash) == 0 ? data : digestOfBytes(hash, data);
}

// Compares the algorithm identifiers by OID alone, not by parameters. An empty list throws, so
// after a call that returns, fields.front() exists.
bool ISigned::isAlgorithmIdentifiersConsistent(const std::list<AlgorithmIdentifier*>& fields) const
{
    if (fields.empty())
        throw std::runtime_error(std::string(__PRETTY_FUNCTION__) + "():Line:89:");
    const ASNobjectId& first = fields.front()->algorithm;
    for (const AlgorithmIdentifier* a : fields)
        if (!(a->algorithm == first))
            return false;
    return true;
}

void ISigned::sign(IPrivateKey* key, LvHashAlgo hash, IPrivateKey* altKey, LvHashAlgo altHash)
{
    if (key == nullptr)
        throw std::runtime_error(std::string(kSignSig) + "50:key == nullptr");
    // One of these fields lies inside the signed part, so they are filled before any data is
    // taken; setting them later would change what was signed.
    for (AlgorithmIdentifier* field : getAlgorithmIdentifierFields())
        key->getAlgorithmIdentifier(hash, *field);
    if (altKey != nullptr) {
        Extensions* exts = getExtensionField();
        if (exts == nullptr)
            throw std::runtime_error(std::string(kSignSig) + "61:exts == nullptr");
        // A structure carries one alternative signature: a former pair goes.
        removeExtensions(*exts, OID_ALT_SIGNATURE_ALGORITHM);
        removeExtensions(*exts, OID_ALT_SIGNATURE_VALUE);
        AlgorithmIdentifier altAlgorithm;
        altKey->getAlgorithmIdentifier(altHash, altAlgorithm);
        // Added before the data is collected, because the alternative signature covers its own
        // algorithm extension.
        appendExtension(*exts, OID_ALT_SIGNATURE_ALGORITHM, altAlgorithm);
        const std::vector<char> data = getObjectToBeSignedWithoutSignatureAndAddSignatureField();
        if (data.empty())
            throw std::runtime_error(std::string(kSignSig) +
                                     "73:getObjectToBeSignedWithoutSignatureAndAddSignatureField().size() == 0");
        ASNbitstr altSignature;
        altKey->sign(altHash, data, std::vector<char>(), altSignature);
        // The value goes in after its signature was computed; verification strips this extension
        // again to get back to the same octets.
        appendExtension(*exts, OID_ALT_SIGNATURE_VALUE, altSignature);
    }
    // Taken last, so the main signature also covers both alternative extensions. Hash 0 asks for
    // the plain encoding, as the key receives the hash and does the hashing itself.
    const std::vector<char> data = getDataToBeSigned(static_cast<LvHashAlgo>(0), false);
    key->sign(hash, data, std::vector<char>(), *getSignatureField());
}

// Changes the extensions, which are part of the signed data, so it has to be called before sign.
// The key added here is what verify later looks for in an issuer certificate.
void ISigned::addAltSubPubKeyInfo(const SubPubKeyInfo& altKey)
{
    Extensions* exts = getExtensionField();
    if (exts == nullptr)
        throw std::runtime_error("void ISigned::addAltSubPubKeyInfo(const SubPubKeyInfo&)():Line:374:exts == nullptr");
    appendExtension(*exts, OID_SUBJECT_ALT_PUBLIC_KEY_INFO, altKey);
}

int ISigned::verifyRSA(RSAPublicKey& key) const
{
    const std::list<AlgorithmIdentifier*> fields = getAlgorithmIdentifierFields();
    if (!isAlgorithmIdentifiersConsistent(fields))
        return -1;
    const ASNbitstr& sig = *getSignatureField();
    if (!hasSignatureBytes(sig, 1))
        return -3;
    LvHashAlgo hash = static_cast<LvHashAlgo>(0);
    int len = 0;
    // The signature OID decides the hash, so an OID this lookup does not know ends the check
    // before any digest is computed.
    if (!rsaPkcsV15SigAndDigOidToDigestParameters(fields.front()->algorithm, &len, &hash))
        return -4;
    const std::vector<char> digest = getDataToBeSigned(hash, false);
    // The + 1 and - 1 skip the unused-bits octet: contents of 257 octets carry a signature of 256.
    const int r = key.verifySignatureDigestPkcsV15(reinterpret_cast<const unsigned char*>(digest.data()),
                                                   static_cast<unsigned>(digest.size()), hash,
                                                   reinterpret_cast<const unsigned char*>(sig.getMemory() + 1),
                                                   static_cast<unsigned>(sig.getContentsLength() - 1));
    // The key reports success as 0, while this interface reports it as 1.
    switch (r) {
    case 0: return 1;
    case 2: return -2;
    case 4: return -4;
    default: return -3;
    }
}

int ISigned::verifyDSA(DSAPublicKey& key, const DSAParameters& params) const
{
    const std::list<AlgorithmIdentifier*> fields = getAlgorithmIdentifierFields();
    if (!isAlgorithmIdentifiersConsistent(fields))
        return -1;
    LvHashAlgo hash = static_cast<LvHashAlgo>(0);
    int len = 0;
    if (!dsaSigAndDigOidToDigestParameters(fields.front()->algorithm, &len, &hash))
        return -4;
    const std::vector<char> digest = getDataToBeSigned(hash, false);
    const ASNbitstr& bits = *getSignatureField();
    if (!hasSignatureBytes(bits, 1))
        return -3;
    // A DSA signature is a DER structure inside the BIT STRING, so it is parsed first; one that
    // does not parse counts as a failed signature, -3.
    DSASignature sig(0);
    if (sig.readDer(reinterpret_cast<const unsigned char*>(bits.getMemory() + 1),
                    static_cast<unsigned long>(bits.getContentsLength() - 1)) != 1)
        return -3;
    switch (key.dsaVerify(reinterpret_cast<const unsigned char*>(digest.data()), static_cast<unsigned>(digest.size()),
                          hash, params, sig)) {
    case 0: return 1;
    case 2: return -2;
    case 3: return -4;
    default: return -3;
    }
}

// Shared end of the ECDSA checks. Callers must have checked the algorithm fields, which guarantees
// that front() exists, and have set the curve on the key.
int ISigned::verifyEcdsaCommon(ECPublicKey& key) const
{
    const std::list<AlgorithmIdentifier*> fields = getAlgorithmIdentifierFields();
    const ASNbitstr& bits = *getSignatureField();
    if (!hasSignatureBytes(bits, 1))
        return -3;
    DSASignature sig(0);
    if (sig.readDer(reinterpret_cast<const unsigned char*>(bits.getMemory() + 1),
                    static_cast<unsigned long>(bits.getContentsLength() - 1)) != 1)
        return -3;
    LvHashAlgo hash = static_cast<LvHashAlgo>(0);
    int len = 0;
    if (!ecDsaSigAndDigOidToDigestParameters(fields.front()->algorithm, &len, &hash))
        return -4;
    const std::vector<char> digest = getDataToBeSigned(hash, false);
    // Here the key reports success as 1, unlike the RSA and DSA calls above, so the switches
    // cannot be shared.
    switch (key.verifySignatureDigest(reinterpret_cast<const unsigned char*>(digest.data()),
                                      static_cast<int>(digest.size()), sig)) {
    case 1: return 1;
    case -2:
    case -3: return -4;
    case -4: return -2;
    default: return -3;
    }
}

int ISigned::verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const
{
    if (!isAlgorithmIdentifiersConsistent(getAlgorithmIdentifierFields()))
        return -1;
    // The curve is stored in the caller's key and remains there after the call.
    if (!key.setKeyDomain(domain))
        return -2;
    return verifyEcdsaCommon(key);
}

int ISigned::verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const
{
    if (!isAlgorithmIdentifiersConsistent(getAlgorithmIdentifierFields()))
        return -1;
    if (!key.setKeyDomain(namedCurve))
        return -2;
    return verifyEcdsaCommon(key);
}

int ISigned::verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const
{
    // Type 1 carries explicit curve parameters and type 2 a curve OID. Any other type has no
    // usable curve and gives -2, unless the algorithm fields disagree; that is reported as -1
    // first, as in the other overloads.
    switch (params.getType()) {
    case 1: return verifyECDSA(key, params.specifiedDomain);
    case 2: return verifyECDSA(key, params.namedCurve);
    default: return isAlgorithmIdentifiersConsistent(getAlgorithmIdentifierFields()) ? -2 : -1;
    }
}

int ISigned::verify(const SubPubKeyInfo& key) const
{
    const std::list<AlgorithmIdentifier*> fields = getAlgorithmIdentifierFields();
    if (!isAlgorithmIdentifiersConsistent(fields))
        return -1;
    const AlgorithmIdentifier& first = *fields.front();
    SignatureAlgoParameters p;
    // Turns the algorithm identifier into hash and key algorithm; from here on p decides which
    // keys fit and how the data is hashed.
    if (!signatureAlgoIdToSignatureAlgoParameters(first, p))
        return -4;
    // An RSA signature of either scheme fits any RSA key; everything else
    // needs the key of its own algorithm.
    const bool rsaSignature =
        p.keyAlgorithm == SubPubKeyInfo::KEY_ALGO_RSA || p.keyAlgorithm == SubPubKeyInfo::KEY_ALGO_RSA_PSS;
    if (!(rsaSignature && SubPubKeyInfo::isRsaAnyKeyOid(key.algorithm.algorithm)) &&
        p.signatureAlgorithm != SubPubKeyInfo::getKeyAlgo(key.algorithm.algorithm))
        return -1;
    const ASNbitstr& sig = *getSignatureField();
    // A minimum of 0 is enough here, because the whole BIT STRING is handed on and no pointer is
    // moved past its first octet.
    if (!hasSignatureBytes(sig, 0))
        return -3;
    std::vector<char> data;
    if (!dataToBeSigned(*this, p.hashAlgo, false, data))
        return -4;
    // Verification works on a copy, so the caller's const key is left untouched.
    SubPubKeyInfo k;
    k = key;
    return mapKeyResult(
        k.verifySignatureDigest(first, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sig));
}

// Tries up to two forms of the signed data. The first is the one sign uses, the signed part
// together with the signature algorithm; the second is tried just when the first fails with -3,
// since other codes do not depend on the data form.
int ISigned::verify(const SubPubKeyInfo& altKey, const AlgorithmIdentifier& altAlgorithm,
                    const ASNbitstr& altSignature) const
{
    SignatureAlgoParameters p;
    if (!signatureAlgoIdToSignatureAlgoParameters(altAlgorithm, p))
        return -4;
    SubPubKeyInfo k;
    k = altKey;
    std::vector<char> data;
    if (!dataToBeSigned(*this, p.hashAlgo, true, data))
        return -4;
    const int r = mapKeyResult(k.verifySignatureDigest(altAlgorithm, reinterpret_cast<const unsigned char*>(data.data()),
                                                       data.size(), altSignature));
    if (r != -3)
        return r;
    // Other issuers sign the part to be signed without its signature field.
    std::vector<char> pre = getPreTbsDataToBeSigned();
    if (pre.empty())
        return r;
    // The second form has to be hashed like the first; with hash 0 the octets go to the key as
    // they are.
    if (static_cast<int>(p.hashAlgo) != 0) {
        try {
            pre = digestOfBytes(p.hashAlgo, pre);
        } catch (const std::exception&) {
            return r;
        }
    }
    const int r2 = mapKeyResult(
        k.verifySignatureDigest(altAlgorithm, reinterpret_cast<const unsigned char*>(pre.data()), pre.size(), altSignature));
    // Success with the second form counts; otherwise the first result is reported.
    return r2 == 1 ? 1 : r;
}

// An issuer with an alternative key requires both signatures: the alternative one is checked first
// and a failure ends the check, then the main one decides. Without such a key, just the main
// signature is checked.
int ISigned::verify(const SignedCertificate& issuer) const
{
    const Extension* keyExt = issuer.tbsCertificate.extensions.inner.findExtension(OID_SUBJECT_ALT_PUBLIC_KEY_INFO);
    if (keyExt != nullptr) {
        SubPubKeyInfo altKey;
        if (!readValue(*keyExt, altKey))
            return -3;
        const Extensions* mine = getExtensionField();
        const Extension* algExt = mine != nullptr ? mine->findExtension(OID_ALT_SIGNATURE_ALGORITHM) : nullptr;
        const Extension* valueExt = mine != nullptr ? mine->findExtension(OID_ALT_SIGNATURE_VALUE) : nullptr;
        // The issuer has an alternative key but this object lacks the matching pair, so the result
        // is -5 even if the main signature would verify.
        if (algExt == nullptr || valueExt == nullptr)
            return -5;
        AlgorithmIdentifier altAlgorithm;
        ASNbitstr altSignature;
        if (!readValue(*algExt, altAlgorithm) || !readValue(*valueExt, altSignature))
            return -3;
        const int r = verify(altKey, altAlgorithm, altSignature);
        // -4 means the alternative algorithm is not supported here; the outcome is then left to
        // the main signature.
        if (r != 1 && r != -4)
            return r;
    }
    return verify(issuer.tbsCertificate.subjectPublicKeyInfo);
}

// ---------------------------------------------------------------- certificate

const ASNobject* SignedCertificate::getObjectToBeSigned() const { return &tbsCertificate; }

// The pointer leads into this object and drops const, because sign writes through it while verify
// just reads. It is valid as long as the object exists.
ASNbitstr* SignedCertificate::getSignatureField() const { return const_cast<ASNbitstr*>(&signatureValue); }

// The outer field comes first and is the one verification takes the algorithm from; the copy
// inside the signed part must name the same OID.
std::list<AlgorithmIdentifier*> SignedCertificate::getAlgorithmIdentifierFields() const
{
    return {const_cast<AlgorithmIdentifier*>(&signatureAlgorithm),
            const_cast<AlgorithmIdentifier*>(&tbsCertificate.signature)};
}

Extensions* SignedCertificate::getExtensionField() const
{
    return const_cast<Extensions*>(&tbsCertificate.extensions.inner);
}

// Yields a SEQUENCE of the signed part and signatureAlgorithm, a certificate without its
// signatureValue. When signing, the alternative value is not there yet; when verifying, it is
// removed, so both sides get the same octets.
std::vector<char> SignedCertificate::getObjectToBeSignedWithoutSignatureAndAddSignatureField() const
{
    TBSCertificate copy;
    std::vector<char> tbs, alg;
    if (!freshCopyWithoutAltValue(tbsCertificate, copy, &certExtensions) || copy.writeToVector(tbs) <= 0 ||
        signatureAlgorithm.writeToVector(alg) <= 0)
        return std::vector<char>();
    return sequenceOf({&tbs, &alg});
}

std::vector<char> SignedCertificate::getPreTbsDataToBeSigned() const
{
    TBSCertificate copy;
    std::vector<char> tbs;
    if (!freshCopyWithoutAltValue(tbsCertificate, copy, &certExtensions) || copy.writeToVector(tbs) <= 0 ||
        tbs.size() < 3)
        return std::vector<char>();
    // version [0] EXPLICIT comes first when present; signature follows serialNumber.
    std::vector<std::pair<size_t, size_t>> e;
    if (!elementsOf(tbs, e) || e.empty())
        return std::vector<char>();
    const bool versioned = static_cast<unsigned char>(tbs[e[0].first]) == 0xA0;
    // With a version the order is version, serialNumber, signature, so index 2 goes; without it
    // serialNumber is element 0 and signature 1.
    return withoutElement(tbs, versioned ? 2 : 1);
}

// ---------------------------------------------------------------- CRL

const ASNobject* SignedCertRevList::getObjectToBeSigned() const { return &tbsCertList; }

ASNbitstr* SignedCertRevList::getSignatureField() const { return const_cast<ASNbitstr*>(&signatureValue); }

std::list<AlgorithmIdentifier*> SignedCertRevList::getAlgorithmIdentifierFields() const
{
    // As for certificates, the outer field leads and the inner one is covered by the signature.
    return {const_cast<AlgorithmIdentifier*>(&signatureAlgorithm),
            const_cast<AlgorithmIdentifier*>(&tbsCertList.signature)};
}

Extensions* SignedCertRevList::getExtensionField() const
{
    return const_cast<Extensions*>(&tbsCertList.crlExtensions.inner);
}

// The CRL counterpart of the certificate method, with the same two parts in the same order; an
// empty result makes sign throw instead of signing nothing.
std::vector<char> SignedCertRevList::getObjectToBeSignedWithoutSignatureAndAddSignatureField() const
{
    TBSCertRevList copy;
    std::vector<char> tbs, alg;
    if (!freshCopyWithoutAltValue(tbsCertList, copy, &crlExtensions) || copy.writeToVector(tbs) <= 0 ||
        signatureAlgorithm.writeToVector(alg) <= 0)
        return std::vector<char>();
    return sequenceOf({&tbs, &alg});
}

std::vector<char> SignedCertRevList::getPreTbsDataToBeSigned() const
{
    TBSCertRevList copy;
    std::vector<char> tbs;
    if (!freshCopyWithoutAltValue(tbsCertList, copy, &crlExtensions) || copy.writeToVector(tbs) <= 0)
        return std::vector<char>();
    // version INTEGER comes first when present, then signature.
    std::vector<std::pair<size_t, size_t>> e;
    if (!elementsOf(tbs, e) || e.empty())
        return std::vector<char>();
    // Here version is a plain INTEGER without a [0] wrapper, so its tag is 0x02 and not 0xA0.
    const bool versioned = tbs[e[0].first] == 0x02;
    // A CRL has no serialNumber, so signature is element 1 after a version and element 0 without
    // one.
    return withoutElement(tbs, versioned ? 1 : 0);
}

#endif
