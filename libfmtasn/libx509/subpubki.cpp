// SubjectPublicKeyInfo: encoding, key classification and decoding, sizes, key
// identifiers and the signature verification entry point.
#include "subpubki.h"

#include <cstring>
#include <memory>
#include <new>

#include "LvException.h"
#include "LvHashFactory.h"
#include "ZirizException.h"
#include "algmap.h"
#include "asnany.h"
#include "asnoids.h"
#include "ecstdtab.h"
#include "keyfields.h"
#if defined(SUITE_MODULE_BUILD)
#include "pqalgos.h"
#endif

// Models an X.509 SubjectPublicKeyInfo as two encoded fields, the algorithm identifier and the key
// bit string, next to decoded copies of the key and its parameters. Reading fills the encoded
// fields and then runs decodeKey, which picks a decoder by algorithm OID and fills the matching
// decoded members. The builders work towards the same state, either by encoding first and decoding
// back or by setting both sides themselves. Sizes and signature checks mostly use the decoded
// members, while key identifiers, equality and encoding use the encoded fields. Both halves
// therefore have to change together, and a key must be read or built before it can verify
// anything.
const char* oidGost2001Txt = "1.2.643.2.2.19";
const char* oidGost94Txt = "1.2.643.2.2.20";
// These repeat the dotted strings above, and algoRows pairs each object with its text, so a change
// to one has to be made to the other.
const ASNobjectId oidGost2001("1.2.643.2.2.19");
const ASNobjectId oidGost94("1.2.643.2.2.20");

namespace {

// Folds any positive result of write into 1, so that callers can pass it on as their own success
// code. Zero and negative results go through unchanged.
long writeOpt(GenericFile* file, const ASNobject& o)
{
    long r = o.write(file);
    return r > 0 ? 1 : r;
}

// One link between an algorithm code, its OID and its dotted text. The row holds addresses, so the
// OID objects are not copied and the text pointer is read only at lookup time.
struct AlgoRow {
    SubPubKeyInfo::KeyAlgo algo;
    const ASNobjectId* oid;
    const char* const* text;
};

// Returns the table and stores its length in count. Being local to the function, the table is set
// up on the first call and then shared by later ones.
const AlgoRow* algoRows(int& count)
{
    static const AlgoRow rows[] = {
        {SubPubKeyInfo::KEY_ALGO_RSA, &OID_RSA_ENC, &OID_RSA_ENC_TXT},
        {SubPubKeyInfo::KEY_ALGO_DSA, &OID_DSA, &OID_DSA_TXT},
        {SubPubKeyInfo::KEY_ALGO_EC, &OID_EC_PUBLIC_KEY, &OID_EC_PUBLIC_KEY_TXT},
        {SubPubKeyInfo::KEY_ALGO_RSA_PSS, &OID_RSASSA_PSS, &OID_RSASSA_PSS_TXT},
        {SubPubKeyInfo::KEY_ALGO_RSA_OAEP, &OID_RSAES_OAEP, &OID_RSAES_OAEP_TXT},
        {SubPubKeyInfo::KEY_ALGO_ECDH, &OID_EC_DH, &OID_EC_DH_TXT},
        {SubPubKeyInfo::KEY_ALGO_ECMQV, &OID_EC_MQV, &OID_EC_MQV_TXT},
        {SubPubKeyInfo::KEY_ALGO_DH_PKCS3, &OID_DHKEY_PKCS3, &OID_DHKEY_PKCS3_TXT},
        {SubPubKeyInfo::KEY_ALGO_DH_X942, &OID_DHKEY_X942, &OID_DHKEY_X942_TXT},
        {SubPubKeyInfo::KEY_ALGO_KEA, &OID_KEA, &OID_KEA_TXT},
        {SubPubKeyInfo::KEY_ALGO_GOST94, &oidGost94, &oidGost94Txt},
        {SubPubKeyInfo::KEY_ALGO_GOST2001, &oidGost2001, &oidGost2001Txt},
    };
    count = static_cast<int>(sizeof rows / sizeof rows[0]);
    return rows;
}

// Linear search by code. A code without a row, KEY_ALGO_UNKNOWN included, gives nullptr, and the
// OID and text lookups pass that on.
const AlgoRow* rowOf(SubPubKeyInfo::KeyAlgo algo)
{
    int n = 0;
    const AlgoRow* rows = algoRows(n);
    for (int i = 0; i < n; ++i)
        if (rows[i].algo == algo)
            return &rows[i];
    return nullptr;
}

// Significant octets of an integer, times 8.
int bitsOfSignificant(const ASNinteger& v) { return static_cast<int>(8 * keyfields::significantOctets(v)); }

}  // namespace

// ecParams starts with the SEQUENCE tag 0x30, the form that clean() returns it to by choosing
// specifiedDomain.
SubPubKeyInfo::SubPubKeyInfo(unsigned char tag)
    : ASNsequenceF(tag), algorithm(0x30), subjectPublicKey(0), rsaKey(0), dsaKey(0), dsaParams(0), ecKey(0),
      ecParams(0x30)
{
    // A tag below 0x40 is of the universal class and becomes plain SEQUENCE, 0x30. Any other tag
    // replaces it, with the constructed bit 0x20 added because the contents are still two nested
    // fields: 0x80 becomes 0xA0.
    if (tag < 0x40)
        this->tag = 0x30;
    else
        this->tag = static_cast<unsigned char>(tag | 0x20);
}

SubPubKeyInfo::~SubPubKeyInfo() = default;

// Empties the encoded fields and the decoded members together, so that nothing decoded from an
// earlier key survives next to a new encoding.
void SubPubKeyInfo::clean()
{
    algorithm.clean();
    subjectPublicKey.clean();
    rsaKey.clean();
    dsaKey.clean();
    dsaParams.clean();
    ecKey.cleanEC();
    // The choice is set back to specifiedDomain before that member is emptied, so the parameters
    // end up in one known form whichever alternative was held before.
    ecParams.setChosen(&ecParams.specifiedDomain);
    ecParams.specifiedDomain.clean();
#if defined(SUITE_MODULE_BUILD)
    mldsaKey.clean();
#endif
}

// Gives a view into subjectPublicKey, not a copy, so the pointer is good only while that field is
// unchanged. The first content octet of a BIT STRING counts the unused bits and is skipped: 66
// content octets give a count of 65. With that octet alone the result is non-null and count is 0,
// so callers that index the octets must check count too.
const unsigned char* SubPubKeyInfo::keyOctets(unsigned long& count) const
{
    const long n = subjectPublicKey.getContentsLength();
    const char* m = subjectPublicKey.getMemory();
    if (n < 1 || m == nullptr) {
        count = 0;
        return nullptr;
    }
    count = static_cast<unsigned long>(n - 1);
    return reinterpret_cast<const unsigned char*>(m + 1);
}

// Reads the two fields in their encoded order, with consumed adding up the octets used. A zero or
// negative result from a field is returned as it is.
long SubPubKeyInfo::read_contents(GenericFile* file, long length)
{
    long consumed = 0;
    long r = keyfields::readField(*this, file, length, algorithm, consumed);
    if (r <= 0)
        return r;
    r = keyfields::readField(*this, file, length, subjectPublicKey, consumed);
    if (r <= 0)
        return r;
    // The key is decoded during the read, so a structure whose key does not fit its algorithm is
    // refused here and not at first use.
    if (!decodeKey())
        return EASN_NOMATCH;
    // Both fields together must fill the sequence exactly; octets left after the bit string make
    // it a mismatch.
    return consumed == length ? 1 : EASN_NOMATCH;
}

long SubPubKeyInfo::write_contents(GenericFile* file) const
{
    long r = writeOpt(file, algorithm);
    if (r <= 0)
        return r;
    return writeOpt(file, subjectPublicKey);
}

// Has to cover the same two fields that write_contents emits, since the length is encoded ahead of
// the body.
long SubPubKeyInfo::lenOfBody() const { return algorithm.getLength() + subjectPublicKey.getLength(); }

// Feeds the fields to the hash in the order in which they are written. The decoded members take no
// part.
void SubPubKeyInfo::digestOfBody(LvHash* hash) const
{
    algorithm.computeDigest(hash);
    subjectPublicKey.computeDigest(hash);
}

// Fills the decoded members from the encoded fields, choosing by OID. RSA parameters are not
// looked at here, while an EC key without parameters fails because getEC demands them. In a build
// without the suite module, an algorithm outside these families counts as success and leaves the
// decoded members alone.
bool SubPubKeyInfo::decodeKey()
{
    const ASNobjectId& oid = algorithm.algorithm;
    try {
        if (isRsaAnyKeyOid(oid))
            return getRSA(rsaKey, nullptr);
        // A DSA key without parameters of its own uses its issuer's (RFC 3279
        // 2.3.2): the holder of the path supplies them.
        if (oid == OID_DSA)
            return getDSA(dsaKey, algorithm.parametersPresent ? &dsaParams : nullptr);
        if (isEcAnyKeyOid(oid))
            return getEC(ecKey, &ecParams);
#if defined(SUITE_MODULE_BUILD)
        return decodePQKey();
#endif
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- classification

SubPubKeyInfo::KeyAlgo SubPubKeyInfo::getKeyAlgo(const ASNobjectId& oid)
{
    // OID_RSA and OID_RSA_ENC share one code, so the mapping does not always round-trip:
    // getKeyAlgoOID(KEY_ALGO_RSA) gives OID_RSA_ENC for both.
    if (oid == OID_RSASSA_PSS)
        return KEY_ALGO_RSA_PSS;
    if (oid == OID_RSAES_OAEP)
        return KEY_ALGO_RSA_OAEP;
    if (oid == OID_RSA || oid == OID_RSA_ENC)
        return KEY_ALGO_RSA;
    if (oid == OID_DSA)
        return KEY_ALGO_DSA;
    if (oid == OID_EC_PUBLIC_KEY)
        return KEY_ALGO_EC;
    if (oid == OID_DHKEY_PKCS3)
        return KEY_ALGO_DH_PKCS3;
    if (oid == OID_DHKEY_X942)
        return KEY_ALGO_DH_X942;
    if (oid == OID_EC_DH)
        return KEY_ALGO_ECDH;
    if (oid == OID_EC_MQV)
        return KEY_ALGO_ECMQV;
    if (oid == OID_KEA)
        return KEY_ALGO_KEA;
    if (oid == oidGost2001)
        return KEY_ALGO_GOST2001;
    if (oid == oidGost94)
        return KEY_ALGO_GOST94;
#if defined(SUITE_MODULE_BUILD)
    return pqKeyAlgoOfOid(oid);
#else
    return KEY_ALGO_UNKNOWN;
#endif
}

SubPubKeyInfo::KeyAlgo SubPubKeyInfo::getKeyAlgo(const char* dotted)
{
    // Null text and text that does not parse as an OID both end as KEY_ALGO_UNKNOWN, the same
    // answer an unlisted OID can get.
    if (dotted == nullptr)
        return KEY_ALGO_UNKNOWN;
    ASNobjectId oid(0);
    if (oid.build(dotted) <= 0)
        return KEY_ALGO_UNKNOWN;
    return getKeyAlgo(oid);
}

const ASNobjectId* SubPubKeyInfo::getKeyAlgoOID(KeyAlgo algo)
{
    const AlgoRow* r = rowOf(algo);
    return r == nullptr ? nullptr : r->oid;
}

const char* SubPubKeyInfo::getKeyAlgoOIDTxt(KeyAlgo algo)
{
    const AlgoRow* r = rowOf(algo);
    return r == nullptr ? nullptr : *r->text;
}

bool SubPubKeyInfo::isRsaAnyKeyOid(const ASNobjectId& oid)
{
    return oid == OID_RSA || oid == OID_RSA_ENC || oid == OID_RSAES_OAEP || oid == OID_RSASSA_PSS;
}

bool SubPubKeyInfo::isRsaAnyKeyOid(const char* dotted)
{
    // Null is tested before build, and the short circuit turns bad text into false without a
    // separate error.
    ASNobjectId oid(0);
    return dotted != nullptr && oid.build(dotted) > 0 && isRsaAnyKeyOid(oid);
}

bool SubPubKeyInfo::isEcAnyKeyOid(const ASNobjectId& oid)
{
    return oid == OID_EC_PUBLIC_KEY || oid == OID_EC_DH || oid == OID_EC_MQV;
}

bool SubPubKeyInfo::isEcAnyKeyOid(const char* dotted)
{
    ASNobjectId oid(0);
    return dotted != nullptr && oid.build(dotted) > 0 && isEcAnyKeyOid(oid);
}

bool SubPubKeyInfo::isDsaKey() const { return algorithm.algorithm == OID_DSA; }
bool SubPubKeyInfo::isDhKey() const { return algorithm.algorithm == OID_DHKEY_PKCS3; }
bool SubPubKeyInfo::isX942DhKey() const { return algorithm.algorithm == OID_DHKEY_X942; }
bool SubPubKeyInfo::isKeaKey() const { return algorithm.algorithm == OID_KEA; }

// Works out the kind of key by trial decoding instead of trusting the OID alone. The order
// matters, because the first structure that reads successfully wins. Each trial has its own scope
// and fresh objects, so a half-filled result from a failed attempt cannot leak into the next one.
SubPubKeyInfo::KeyAlgo SubPubKeyInfo::getKeyContentsType() const
{
    try {
        {
            RSAPublicKey k(0);
            // Null parameters mean that only the key octets are tested, so an RSA key is
            // recognised whatever its parameters are.
            if (getRSA(k, nullptr))
                return KEY_ALGO_RSA;
        }
        {
            ASNinteger y(0);
            DSAParameters p(0);
            if (getDSA(y, &p)) {
                // DSA and X9.42 parameters both begin with three integers, and the public value is
                // an integer in either case, so the structure cannot always tell them apart. The
                // OID settles it, with DSA as the answer when it names neither DH form.
                if (algorithm.algorithm == OID_DHKEY_PKCS3)
                    return KEY_ALGO_DH_PKCS3;
                if (algorithm.algorithm == OID_DHKEY_X942)
                    return KEY_ALGO_DH_X942;
                return KEY_ALGO_DSA;
            }
        }
        {
            ASNinteger y(0);
            Pkcs3DHParameter p(0);
            if (getPkcs3DH(y, &p))
                return KEY_ALGO_DH_PKCS3;
        }
        {
            ASNinteger y(0);
            X942DomainParameters p(0);
            if (getX942DH(y, &p))
                return KEY_ALGO_DH_X942;
        }
        {
            ECPublicKey k(0);
            ECDomainParameters p(0x30);
            if (getEC(k, &p))
                return KEY_ALGO_EC;
        }
    } catch (const std::bad_alloc&) {
        return KEY_ALGO_UNKNOWN;
    }
    // KEA parameters are an OCTET STRING (tag 0x04) holding an identifier of 10 octets, the size
    // computeKEAKeyId produces. An octet string of another length stays unknown.
    if (algorithm.parametersPresent && algorithm.parameters.tag == 0x04)
        return algorithm.parameters.lenOfBody() == 10 ? KEY_ALGO_KEA : KEY_ALGO_UNKNOWN;
    return KEY_ALGO_UNKNOWN;
}

// ---------------------------------------------------------------- getters

bool SubPubKeyInfo::readParams(ASNobject& params) const
{
    return algorithm.parametersPresent && params.readAny(&algorithm.parameters) == 1;
}

// Here a non-null parameters argument makes the parameters mandatory: if the algorithm identifier
// has none, the call fails. Pass nullptr to ignore them. They are read before the key, so they may
// already be overwritten when the call returns false.
bool SubPubKeyInfo::getAnyKey(ASNobject& key, ASNobject* parameters) const
{
    unsigned long n = 0;
    const unsigned char* k = keyOctets(n);
    if (k == nullptr)
        return false;
    if (parameters != nullptr && !readParams(*parameters))
        return false;
    // The cast only satisfies the MemFile constructor; the view is used for reading, and it must
    // not outlive subjectPublicKey.
    MemFile view(const_cast<unsigned char*>(k), static_cast<long>(n), 0, 0);
    return key.read(&view, static_cast<long>(n), 0) > 0;
}

// Unlike the overload above, this one accepts missing parameters. It reports them through
// parametersPresent and leaves the caller's object untouched; parameters that are present but
// unreadable still fail.
bool SubPubKeyInfo::getAnyKey(ASNobject& key, ASNobject* parameters, bool& parametersPresent) const
{
    parametersPresent = algorithm.parametersPresent;
    unsigned long n = 0;
    const unsigned char* k = keyOctets(n);
    if (k == nullptr)
        return false;
    if (parameters != nullptr && parametersPresent && parameters->readAny(&algorithm.parameters) != 1)
        return false;
    MemFile view(const_cast<unsigned char*>(k), static_cast<long>(n), 0, 0);
    return key.read(&view, static_cast<long>(n), 0) > 0;
}

bool SubPubKeyInfo::getRSA(RSAPublicKey& key, ASNobject* parameters) const { return getAnyKey(key, parameters); }

// PSS parameters may be absent from a key, so absence is not an error here. The flag is dropped,
// and a caller that must tell absent parameters from default ones has to look at
// algorithm.parametersPresent.
bool SubPubKeyInfo::getRSAPss(RSAPublicKey& key, RsaPssParams* params) const
{
    bool present = false;
    return getAnyKey(key, params, present);
}

bool SubPubKeyInfo::getRSAOaep(RSAPublicKey& key, RsaOaepParams* params) const
{
    bool present = false;
    return getAnyKey(key, params, present);
}

bool SubPubKeyInfo::getDSA(DSAPublicKey& y, DSAParameters* params) const { return getAnyKey(y, params); }
bool SubPubKeyInfo::getDSA(ASNinteger& y, DSAParameters* params) const { return getAnyKey(y, params); }
bool SubPubKeyInfo::getPkcs3DH(ASNinteger& y, Pkcs3DHParameter* params) const { return getAnyKey(y, params); }
bool SubPubKeyInfo::getX942DH(ASNinteger& y, X942DomainParameters* params) const { return getAnyKey(y, params); }

bool SubPubKeyInfo::getKEA(ASNinteger& y, ASNoctstr* identifier) const
{
    // The shape is tested only when parameters exist. If they are absent, getAnyKey decides: it
    // fails when an identifier was asked for and succeeds when that argument is null.
    if (algorithm.parametersPresent && (algorithm.parameters.tag != 0x04 || algorithm.parameters.lenOfBody() != 10))
        return false;
    return getAnyKey(y, identifier);
}

// An EC point sits in the bit string directly, with no inner ASN.1 object, so it cannot go through
// getAnyKey. The bits are copied into key and the parameters are read on the way, even if the
// caller does not want them, because the size test at the end needs them.
bool SubPubKeyInfo::getEC(ECPublicKey& key, ECDomainParameters* params) const
{
    unsigned long n = 0;
    const unsigned char* k = keyOctets(n);
    if (k == nullptr || !algorithm.parametersPresent)
        return false;
    ECDomainParameters tmp(0x30);
    ECDomainParameters& p = params != nullptr ? *params : tmp;
    if (p.readAny(&algorithm.parameters) != 1)
        return false;
    // keyOctets skipped the count of unused bits, so it is fetched again to rebuild the same bit
    // string in key. The null test above ensures that this octet exists.
    const int unused = static_cast<unsigned char>(subjectPublicKey.getMemory()[0]);
    if (key.ASNbitstr::build(reinterpret_cast<const char*>(k), static_cast<long>(n), unused) != 1)
        return false;
    // The raw bits were just replaced, so anything loaded from the previous ones must not be taken
    // as current.
    key.keyLoaded = false;
    // With an EC OID the content is accepted as it stands. The checks below serve
    // getKeyContentsType, which calls this for keys of any algorithm.
    if (isEcAnyKeyOid(algorithm.algorithm))
        return true;
    // Probing a key of another algorithm: the octets must look like a point.
    if (n == 0 || k[0] > 0x0F)
        return false;
    const unsigned char f = k[0];
    if (f == 0x04 || f == 0x06 || f == 0x07 || f == 0x0E || f == 0x0F) {
        // These forms need an odd length: one leading octet plus two coordinates of equal size. An
        // uncompressed point on a 256-bit curve has 1 + 32 + 32 = 65 octets.
        if (n % 2 == 0)
            return false;
    } else if (!(f == 0x01 || f == 0x02 || f == 0x03 || f == 0x0A || f == 0x0B)) {
        return false;
    }
    // The field size from the parameters must match the size the key reports. A size of 0 means
    // the parameters give none to compare, and the point is then accepted.
    const int pb = p.keyBytes();
    return pb == 0 || pb == key.keyBytes();
}

// Hands out the point as plain octets, leaving out the count of unused bits. No check is made on
// the OID or the form of the point, so the caller must already know that this is an EC key.
bool SubPubKeyInfo::getEC(ASNoctstr& point, ECDomainParameters* params) const
{
    unsigned long n = 0;
    const unsigned char* k = keyOctets(n);
    if (k == nullptr || !algorithm.parametersPresent)
        return false;
    ECDomainParameters tmp(0x30);
    ECDomainParameters& p = params != nullptr ? *params : tmp;
    if (p.readAny(&algorithm.parameters) != 1)
        return false;
    return point.build(reinterpret_cast<const char*>(k), n) > 0;
}

// ---------------------------------------------------------------- builders

bool SubPubKeyInfo::build(const ASNobjectId& oid, const ASNobject& key, const ASNobject* parameters)
{
    // This runs before the arguments are read, so oid, key and parameters must not refer to
    // members of this same object.
    clean();
    try {
        if (!algorithm.build(oid, parameters))
            return false;
        // An EC key, or any key already tagged BIT STRING (0x03), must not be wrapped a second
        // time. Its content is taken over as it is: m[0] is the count of unused bits and the n - 1
        // octets after it are the key.
        if (isEcAnyKeyOid(oid) || key.getTag() == 0x03) {
            ASNany raw(TAG_ANY);
            raw = key;
            const long n = raw.lenOfBody();
            if (n <= 0 || raw.getMemory() == nullptr)
                return false;
            const char* m = raw.getMemory();
            if (subjectPublicKey.build(m + 1, n - 1, static_cast<unsigned char>(m[0])) != 1)
                return false;
        } else if (subjectPublicKey.build(key) != 1) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Decoding what was just encoded fills the typed members and also rejects a key or parameters
    // that do not fit the OID.
    return decodeKey();
}

bool SubPubKeyInfo::build(const AlgorithmIdentifier& algo, const ASNobject& key)
{
    // The parameters are copied first because build() takes a pointer to an object, or nullptr
    // when the identifier has none; an absent field must not turn into an empty one.
    ASNany params(TAG_ANY);
    if (algo.parametersPresent) {
        params = algo.parameters;
        return build(algo.algorithm, key, &params);
    }
    return build(algo.algorithm, key, nullptr);
}

bool SubPubKeyInfo::build(KeyAlgo algo, const ASNobject& key, const ASNobject* parameters)
{
    const ASNobjectId* oid = getKeyAlgoOID(algo);
    // A code without a table row fails here, before anything in this object is changed.
    return oid != nullptr && build(*oid, key, parameters);
}

bool SubPubKeyInfo::buildEC(const ECPublicKey& key, const ECDomainParameters& params)
{
    return build(OID_EC_PUBLIC_KEY, key, &params);
}

bool SubPubKeyInfo::buildECDSA(const ECPublicKey& key, const ECDomainParameters& params) { return buildEC(key, params); }

bool SubPubKeyInfo::buildECDH(const ECPublicKey& key, const ECDomainParameters& params)
{
    return build(OID_EC_DH, key, &params);
}

bool SubPubKeyInfo::buildECMQV(const ECPublicKey& key, const ECDomainParameters& params)
{
    return build(OID_EC_MQV, key, &params);
}

bool SubPubKeyInfo::buildPkcs3DH(const ASNinteger& y, const Pkcs3DHParameter& params)
{
    return build(OID_DHKEY_PKCS3, y, &params);
}

bool SubPubKeyInfo::buildX942DH(const ASNinteger& y, const X942DomainParameters& params)
{
    return build(OID_DHKEY_X942, y, &params);
}

// Takes the finished content of the bit string, such as an encoded RSA key or an EC point, with no
// unused bits. decodeKey then checks that it suits the algorithm.
bool SubPubKeyInfo::build(const ASNobjectId& oid, const unsigned char* key, unsigned long len,
                          const ASNobject* parameters)
{
    try {
        if (!algorithm.build(oid, parameters))
            return false;
        if (subjectPublicKey.build(reinterpret_cast<const char*>(key), static_cast<long>(len), 0) != 1)
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return decodeKey();
}

bool SubPubKeyInfo::build(const AlgorithmIdentifier& algo, const unsigned char* key, unsigned long len)
{
    ASNany params(TAG_ANY);
    if (algo.parametersPresent) {
        params = algo.parameters;
        return build(algo.algorithm, key, len, &params);
    }
    return build(algo.algorithm, key, len, nullptr);
}

bool SubPubKeyInfo::buildEC(const ASNoctstr& point, const ECDomainParameters& params)
{
    // An empty point is refused before the object is touched.
    if (point.getContentsLength() <= 0)
        return false;
    return build(OID_EC_PUBLIC_KEY, reinterpret_cast<const unsigned char*>(point.getMemory()),
                 static_cast<unsigned long>(point.getContentsLength()), &params);
}

// Shared end of the RSA builders. It fills rsaKey first and encodes the bit string from it, so the
// decoded and encoded forms agree without a call to decodeKey. On failure the object may be partly
// changed and should not be used.
bool SubPubKeyInfo::buildRsaCommon(const ASNobjectId& oid, const ASNobject* params, const unsigned char* n,
                                   unsigned long nLen, const unsigned char* e, unsigned long eLen)
{
    try {
        if (!rsaKey.setModulus(n, nLen) || !rsaKey.setPublicExponent(e, eLen))
            return false;
        // Plain RSA takes its identifier from buildRsaPublicKeyAlgoId and ignores params; PSS and
        // OAEP carry the caller's params, which may be null.
        if (oid == OID_RSA_ENC) {
            if (!algorithm.buildRsaPublicKeyAlgoId())
                return false;
        } else if (!algorithm.build(oid, params)) {
            return false;
        }
        return subjectPublicKey.build(rsaKey) == 1;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SubPubKeyInfo::buildRSA(const unsigned char* n, unsigned long nLen, const unsigned char* e, unsigned long eLen)
{
    return buildRsaCommon(OID_RSA_ENC, nullptr, n, nLen, e, eLen);
}

bool SubPubKeyInfo::buildRSA(const ASNinteger& n, const ASNinteger& e)
{
    return buildRsaCommon(OID_RSA_ENC, nullptr, keyfields::octetsOf(n), keyfields::countOf(n),
                          keyfields::octetsOf(e), keyfields::countOf(e));
}

bool SubPubKeyInfo::buildRSA(const RSAPublicKey& key) { return buildRSA(key.modulus, key.publicExponent); }

bool SubPubKeyInfo::buildRSAPss(const unsigned char* n, unsigned long nLen, const unsigned char* e,
                                unsigned long eLen, const RsaPssParams* params)
{
    return buildRsaCommon(OID_RSASSA_PSS, params, n, nLen, e, eLen);
}

bool SubPubKeyInfo::buildRSAPss(const ASNinteger& n, const ASNinteger& e, const RsaPssParams* params)
{
    return buildRsaCommon(OID_RSASSA_PSS, params, keyfields::octetsOf(n), keyfields::countOf(n),
                          keyfields::octetsOf(e), keyfields::countOf(e));
}

bool SubPubKeyInfo::buildRSAPss(const RSAPublicKey& key, const RsaPssParams* params)
{
    return buildRSAPss(key.modulus, key.publicExponent, params);
}

bool SubPubKeyInfo::buildRSAOaep(const unsigned char* n, unsigned long nLen, const unsigned char* e,
                                 unsigned long eLen, const RsaOaepParams* params)
{
    return buildRsaCommon(OID_RSAES_OAEP, params, n, nLen, e, eLen);
}

bool SubPubKeyInfo::buildRSAOaep(const ASNinteger& n, const ASNinteger& e, const RsaOaepParams* params)
{
    return buildRsaCommon(OID_RSAES_OAEP, params, keyfields::octetsOf(n), keyfields::countOf(n),
                          keyfields::octetsOf(e), keyfields::countOf(e));
}

bool SubPubKeyInfo::buildRSAOaep(const RSAPublicKey& key, const RsaOaepParams* params)
{
    return buildRSAOaep(key.modulus, key.publicExponent, params);
}

bool SubPubKeyInfo::buildDSA(const ASNinteger& y, const DSAParameters& params)
{
    try {
        // The cast assigns the integer part of the DSA key alone, since y is a plain ASNinteger.
        static_cast<ASNinteger&>(dsaKey) = y;
        dsaParams = params;
        if (!algorithm.build(OID_DSA, &params))
            return false;
        return subjectPublicKey.build(static_cast<const ASNobject&>(dsaKey)) == 1;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SubPubKeyInfo::buildDSA(const DSAPublicKey& y, const DSAParameters& params)
{
    return buildDSA(static_cast<const ASNinteger&>(y), params);
}

bool SubPubKeyInfo::buildKEA(const ASNinteger& y, const unsigned char* identifier, unsigned long len)
{
    try {
        // The identifier is put together by hand because the parameter is a bare OCTET STRING made
        // from raw octets. parametersPresent is set only once that has succeeded.
        algorithm.algorithm = OID_KEA;
        if (algorithm.parameters.build(0x04, reinterpret_cast<const char*>(identifier), static_cast<long>(len)) != 1)
            return false;
        algorithm.parametersPresent = true;
        return subjectPublicKey.build(y) == 1;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SubPubKeyInfo::buildKEA(const ASNinteger& y, const ASNoctstr& identifier)
{
    return buildKEA(y, reinterpret_cast<const unsigned char*>(identifier.getMemory()),
                    static_cast<unsigned long>(identifier.getContentsLength()));
}

// Derives the 10-octet identifier from the domain parameters, so keys that share parameters also
// share the identifier.
bool SubPubKeyInfo::buildKEA(const ASNinteger& y, const DSAParameters& params)
{
    unsigned char id[10];
    computeKEAKeyId(params, id);
    return buildKEA(y, id, sizeof id);
}

// ---------------------------------------------------------------- sizes and identifiers

int SubPubKeyInfo::keyBits() const
{
    const KeyAlgo code = getKeyAlgo();
    if (isRsaAnyKeyOid(algorithm.algorithm)) {
        // An INTEGER (tag 0x02) as the RSA parameter is taken as the declared key size and wins
        // over the modulus. A value that cannot be read, does not convert or exceeds the range of
        // int falls through to the size of the modulus.
        if (code == KEY_ALGO_RSA && algorithm.parametersPresent && algorithm.parameters.tag == 0x02) {
            ASNinteger bits(0);
            if (bits.readAny(&algorithm.parameters) == 1) {
                try {
                    const unsigned long long v = static_cast<unsigned long long>(bits);
                    if (v <= 0x7FFFFFFFull)
                        return static_cast<int>(v);
                } catch (const std::exception&) {
                }
            }
        }
        return rsaKey.keyBits();
    }
    // Without parameters of its own the key can only report the size of its public value.
    if (code == KEY_ALGO_DSA)
        return algorithm.parametersPresent ? dsaParams.keyBits() : dsaKey.keyBits();
    if (isEcAnyKeyOid(algorithm.algorithm)) {
        if (algorithm.parametersPresent) {
            // The curve decides the size; 0 means the parameters give none, and the encoded point
            // is measured instead.
            const int b = ecParams.keyBits();
            return b != 0 ? b : ecKey.keyBits();
        }
        return ecKey.keyBits();
    }
    try {
        if (code == KEY_ALGO_DH_PKCS3) {
            ASNinteger y(0);
            Pkcs3DHParameter p(0);
            if (!getPkcs3DH(y, &p))
                return 0;
            // The size comes from the parameters where they give one. Otherwise it is estimated
            // from the public value in whole octets, so a value with 255 significant octets
            // reports 2040.
            const int b = p.keyBits();
            return b != 0 ? b : bitsOfSignificant(y);
        }
        if (code == KEY_ALGO_DH_X942) {
            ASNinteger y(0);
            X942DomainParameters p(0);
            if (!getX942DH(y, &p))
                return 0;
            const int b = p.keyBits();
            return b != 0 ? b : bitsOfSignificant(y);
        }
        if (code == KEY_ALGO_KEA) {
            unsigned long n = 0;
            keyOctets(n);
            return static_cast<int>(8 * n);
        }
        // For any other algorithm the content is tried as an RSA key, and 0 means that the size is
        // unknown.
        RSAPublicKey k(0);
        return getRSA(k, nullptr) ? k.keyBits() : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Gives 0 for keys that are not EC. Without parameters the size of the key stands in for the
// order.
int SubPubKeyInfo::getCurveOrder() const
{
    if (!isEcAnyKeyOid(algorithm.algorithm))
        return 0;
    if (algorithm.parametersPresent)
        return ecParams.getGenOrder();
    return ecKey.keyBits();
}

// Hashes the key octets alone, without tag, length or the count of unused bits, as in the first
// key identifier method of RFC 5280. A missing key or hash object returns false, whereas a failure
// inside the hash is rethrown as ZirizException, so callers have two outcomes to handle.
bool SubPubKeyInfo::computeKeyIdentifierSha1Hash(unsigned char output[20]) const
{
    unsigned long n = 0;
    const unsigned char* k = keyOctets(n);
    if (k == nullptr)
        return false;
    // step takes an unsigned int, so a longer count would be cut short by the cast and hash only
    // part of the key.
    if (n > 0xFFFFFFFFul)
        return false;
    std::unique_ptr<LvHash> h(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA1));
    if (!h)
        return false;
    try {
        h->init();
        h->step(k, static_cast<unsigned int>(n));
        h->finish();
        h->getHash(20, output);
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
    return true;
}

bool SubPubKeyInfo::computeKeyIdentifierSha1Hash64(unsigned char output[8]) const
{
    unsigned char d[20];
    if (!computeKeyIdentifierSha1Hash(d))
        return false;
    std::memcpy(output, d + 12, 8);
    // Keeps the last 64 bits of the hash, octets 12 to 19, and overwrites the top four bits with
    // 0100. With d[12] = 0xB7 the first octet becomes 0x47.
    output[0] = static_cast<unsigned char>(0x40 | (d[12] & 0x0F));
    return true;
}

void SubPubKeyInfo::computeKEAKeyId(const DSAParameters& params, unsigned char output[10])
{
    unsigned char h[20];
    params.computeDigest(LV_HASH_DHF_ALGO_SHA1, h, sizeof h);
    // Folds the 20-octet SHA-1 value in half: octet i is XORed with octet i + 10, so 0xA5 and 0x0F
    // give 0xAA.
    for (int i = 0; i < 10; ++i)
        output[i] = static_cast<unsigned char>(h[i] ^ h[i + 10]);
}

bool SubPubKeyInfo::computeKEAKeyId(const DSAParameters& params, ASNoctstr& output)
{
    unsigned char id[10];
    computeKEAKeyId(params, id);
    return output.build(reinterpret_cast<const char*>(id), sizeof id) > 0;
}

// ---------------------------------------------------------------- verification

int SubPubKeyInfo::verifySignatureDigest(const AlgorithmIdentifier& sigAlg, const unsigned char* digest,
                                         unsigned long len, const unsigned char* signature, unsigned long sigLen)
{
    const ASNobjectId& sa = sigAlg.algorithm;
    // The lengths are narrowed to smaller types below, so values that would not survive the casts
    // are turned away first.
    if (len > 0xFFFFFFFFul || sigLen > 0x7FFFFFFFul)
        return 0;
#if defined(SUITE_MODULE_BUILD)
    if (isPQSignatureAlgo(sigAlg)) {
        ASNbitstr bits;
        if (bits.build(reinterpret_cast<const char*>(signature), static_cast<long>(sigLen), 0) <= 0)
            return 0;
        return verifySignatureDigest(sigAlg, digest, len, bits);
    }
#endif
    if (isRsaPkcsV15SigAndDigOid(sa) || isRsaPkcsPssSigAndDigOid(sa) || sa == OID_RSASSA_PSS) {
        if (!isRsaKey())
            return -3;
        // A PSS key with parameters limits the signatures it may verify. Hash, mask function, its
        // hash and the trailer must be equal, and the salt may be longer than the key states but
        // not shorter: a key with 32 accepts 32 or 64 and answers -3 to 20.
        if (algorithm.algorithm == OID_RSASSA_PSS && sa == OID_RSASSA_PSS && algorithm.parametersPresent) {
            LvHashAlgo kh, sh, kmh, smh;
            unsigned long ks, ss, kt, st;
            LvMgfAlgo km, sm;
            bool kp = false, sp = false;
            if (!rsaPssAlgoIdToSignatureParams(algorithm, &kh, &ks, &km, &kmh, &kt, &kp) ||
                !rsaPssAlgoIdToSignatureParams(sigAlg, &sh, &ss, &sm, &smh, &st, &sp))
                return -4;
            if (kh != sh || ss < ks || km != sm || kmh != smh || kt != st)
                return -3;
        }
        const int r = rsaKey.verifySignatureDigest(digest, static_cast<unsigned int>(len), sigAlg, signature,
                                                   static_cast<unsigned int>(sigLen));
        // rsaKey reports success as 0, the reverse of this method, so its codes must be translated
        // and not returned directly.
        switch (r) {
        case 0:
            return 1;
        case 2:
            return -1;
        case 4:
            return -4;
        default:
            return 0;
        }
    }
    const bool dsa = isDsaSigAndDigOid(sa);
    const bool ecdsa = !dsa && isECDsaSigAndDigOid(sa);
    if (!dsa && !ecdsa)
        return -4;
    if (dsa ? !(algorithm.algorithm == OID_DSA) : !isEcKey())
        return -3;
    // hash is set and read only on the DSA path; the EC key is handed the signature OID instead.
    LvHashAlgo hash;
    int dlen = 0;
    if (dsa && !dsaSigAndDigOidToDigestParameters(sa, &dlen, &hash))
        return -4;
    DSASignature sig(0);
    const long rr = sig.readDer(signature, sigLen);
    // Running out of memory or failing to read says nothing about the signature, so it is reported
    // as an error and not as a mismatch.
    if (rr == EASN_FILE || rr == EASN_MEM)
        return -2;
    // A signature value that is not DER, or leaves octets over, is not verified.
    if (rr != 1)
        return 0;
    if (dsa) {
        // dsaParams must be filled by now. For a key that carries no parameters, decodeKey leaves
        // them for the holder to set.
        const int r = dsaKey.dsaVerify(digest, static_cast<unsigned int>(len), hash, dsaParams, sig);
        return r == 0 ? 1 : (r == 2 ? -1 : 0);
    }
    // The point has no curve of its own, so the domain has to be attached before verifying. This
    // changes ecKey.
    if (!ecKey.setKeyDomain(ecParams))
        return -1;
    const int r = ecKey.verifySignatureDigest(digest, static_cast<int>(len), sa, sig);
    switch (r) {
    case 1:
        return 1;
    case 0:
        return -2;
    case -3:
        return -4;
    case -4:
        return -1;
    default:
        return 0;
    }
}

int SubPubKeyInfo::verifySignature(const AlgorithmIdentifier& sigAlg, const ASNobject& obj,
                                   const unsigned char* signature, unsigned long sigLen)
{
#if defined(SUITE_MODULE_BUILD)
    // These algorithms go to the overload that takes the signature as a bit string, before any
    // digest is chosen for the object.
    if (isPQSignatureAlgo(sigAlg)) {
        ASNbitstr bits;
        if (sigLen > 0x7FFFFFFFul ||
            bits.build(reinterpret_cast<const char*>(signature), static_cast<long>(sigLen), 0) <= 0)
            return 0;
        return verifySignature(sigAlg, obj, bits);
    }
#endif
    LvHashAlgo hash;
    unsigned int dlen = 0;
    // The digest must fit the 64-octet buffer below, so a larger one is reported as unsupported.
    if (!signatureAlgoIdToDigestParameters(sigAlg, &hash, &dlen) || dlen > 64)
        return -4;
    unsigned char digest[64];
    obj.computeDigest(hash, digest, sizeof digest);
    return verifySignatureDigest(sigAlg, digest, dlen, signature, sigLen);
}

int SubPubKeyInfo::verifySignature(const AlgorithmIdentifier& sigAlg, const unsigned char* data, unsigned long len,
                                   const unsigned char* signature, unsigned long sigLen)
{
#if defined(SUITE_MODULE_BUILD)
    if (isPQSignatureAlgo(sigAlg)) {
        ASNbitstr bits;
        if (sigLen > 0x7FFFFFFFul ||
            bits.build(reinterpret_cast<const char*>(signature), static_cast<long>(sigLen), 0) <= 0)
            return 0;
        return verifySignature(sigAlg, data, len, bits);
    }
#endif
    LvHashAlgo hash;
    unsigned int dlen = 0;
    if (!signatureAlgoIdToDigestParameters(sigAlg, &hash, &dlen) || dlen > 64)
        return -4;
    if (len > 0xFFFFFFFFul)
        return 0;
    unsigned char digest[64];
    // The lambda returns 1 only after the whole hash has been computed; any other value means that
    // digest is not filled, and it becomes the result before digest is read.
    const int hashed = keyfields::verifyOrInvalid(0, [&] {
        LvGenericHash gh(hash);
        gh.selectedHash->init();
        gh.selectedHash->step(data, static_cast<unsigned int>(len));
        gh.selectedHash->finish();
        gh.selectedHash->getHash(dlen, digest);
        return 1;
    });
    if (hashed != 1)
        return hashed;
    return verifySignatureDigest(sigAlg, digest, dlen, signature, sigLen);
}

// ---------------------------------------------------------------- object operations

bool SubPubKeyInfo::operator==(const SubPubKeyInfo& other) const
{
    return algorithm == other.algorithm && subjectPublicKey == other.subjectPublicKey;
}

SubPubKeyInfo& SubPubKeyInfo::operator=(const SubPubKeyInfo& other)
{
    if (this == &other)
        return *this;
    // The decoded members are copied along with the encoded fields, so the copy can be used
    // without decoding again and also keeps DSA parameters that were supplied from outside. A new
    // decoded member has to be added here and in clean().
    algorithm = other.algorithm;
    subjectPublicKey = other.subjectPublicKey;
    rsaKey = other.rsaKey;
    dsaKey = other.dsaKey;
    dsaParams = other.dsaParams;
    ecKey = other.ecKey;
    ecParams = other.ecParams;
#if defined(SUITE_MODULE_BUILD)
    mldsaKey = other.mldsaKey;
#endif
    takeLengthForms(other);
    return *this;
}
