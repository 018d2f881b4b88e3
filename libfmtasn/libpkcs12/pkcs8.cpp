// PrivateKeyInfo: encoding, the builders that wrap the typed key structures,
// the algorithm queries and the attribute operations.
#include "pkcs8.h"

#include <new>
#include <stdexcept>

#include "asnbool.h"
#include "asnoids.h"
#include "pkcs9attr.h"

// The universal SEQUENCE tag 0x30 is fixed for the algorithm identifier. The attributes start with
// 0xA0, the constructed context tag [0], because IMPLICIT tagging replaces the SET tag instead of
// wrapping it.
PrivateKeyInfo::PrivateKeyInfo(unsigned char t)
    : ASNsequenceF(t), version(0), privateKeyAlgorithm(0x30), privateKey(0), attributes(0xA0)
{
}

PrivateKeyInfo::~PrivateKeyInfo() {}

void PrivateKeyInfo::clean()
{
    version.clean();
    privateKeyAlgorithm.clean();
    privateKey.clean();
    attributes.clean();
}

// Succeeds with 1 only when the fields use up exactly `length` octets. With length 30 and fields
// of 3, 15 and 12 octets the value ends without attributes; with length 40 the last 10 octets must
// be a single [0] element. The version number is not judged here: isVersionZero does that.
long PrivateKeyInfo::read_contents(GenericFile* file, long length)
{
    // Cleared first, so that an object read a second time does not keep the attributes of the
    // earlier value when the new one has none. The tag is restored as well, since a read can
    // change it.
    attributes.clean();
    attributes.tag = 0xA0;
    const unsigned char rf = static_cast<unsigned char>(flags & 0xFF);
    ASNobject* const fields[] = {&version, &privateKeyAlgorithm, &privateKey};
    long consumed = 0;
    for (ASNobject* f : fields) {
        // The three fields are mandatory. If the contents end after a version of 3 octets, the
        // second pass finds 3 >= 3 and reports no match instead of reading past the end.
        if (consumed >= length)
            return EASN_NOMATCH;
        const long r = f->read(file, length - consumed, rf);
        if (r <= 0)
            return r;
        consumed += r;
    }
    // Nothing left over is the normal case of a key without attributes.
    if (consumed == length)
        return 1;
    const long r = attributes.read(file, length - consumed, rf);
    // A failed read may have filled part of the list, so it is emptied before the reader's code is
    // passed on. The three fields before it keep what was read.
    if (r <= 0) {
        attributes.clean();
        attributes.tag = 0xA0;
        return r;
    }
    // The reader takes any context tag; only [0] is the attribute set.
    if (attributes.tag != 0xA0 || consumed + r != length) {
        // The tag must go back to [0], or a later write of this object would use the foreign one.
        // Octets left behind the set end here too.
        attributes.tag = 0xA0;
        attributes.clean();
        return EASN_NOMATCH;
    }
    return 1;
}

// Writes the fields in the order in which read_contents expects them. The first result of 0 or
// less stops the writing and is returned unchanged.
long PrivateKeyInfo::write_contents(GenericFile* file) const
{
    const ASNobject* const fields[] = {&version, &privateKeyAlgorithm, &privateKey};
    for (const ASNobject* f : fields) {
        const long r = f->write(file);
        if (r <= 0)
            return r;
    }
    // An empty list is left out altogether, not written as A0 00. lenOfBody and digestOfBody make
    // the same test, and the three must change together: otherwise the announced length or the
    // digest would no longer match the octets written.
    if (attributes.GetCount() > 0) {
        const long r = attributes.write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

// Must give exactly the number of octets that write_contents produces, because the enclosing
// header is written from it.
long PrivateKeyInfo::lenOfBody() const
{
    long n = version.getLength() + privateKeyAlgorithm.getLength() + privateKey.getLength();
    if (attributes.GetCount() > 0)
        n += attributes.getLength();
    return n;
}

// Feeds the hash element by element in encoding order, so no encoded copy of the private key is
// needed.
void PrivateKeyInfo::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    privateKeyAlgorithm.computeDigest(hash);
    privateKey.computeDigest(hash);
    if (attributes.GetCount() > 0)
        attributes.computeDigest(hash);
}

// ---------------------------------------------------------------- building

namespace {

// The DER of `key` as the contents of `out`; false when it cannot be written.
bool storeKey(const ASNobject& key, ASNoctstr& out)
{
    try {
        // The length is asked for before writing, so that the stored result can be compared with
        // it.
        const long n = key.getLength();
        if (n <= 0)
            return false;
        // A positive status alone is not enough: if 120 octets were announced and 118 stored, the
        // key counts as not written.
        return key.writeToOctStr(&out) > 0 && out.getContentsLength() == n;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

// The typed builders other than the EC ones end in one of the two forms that take an OID. The
// steps run in the order version, algorithm, key, so a false result can leave a new algorithm
// beside the old key octets; the object must then not be used as a key.
bool PrivateKeyInfo::build(const ASNobjectId& alg, const ASNobject& key, const ASNobject* params)
{
    try {
        version = 0ULL;
        if (!privateKeyAlgorithm.build(alg, params))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return storeKey(key, privateKey);
}

bool PrivateKeyInfo::build(const char* algOidText, const ASNobject& key, const ASNobject* params)
{
    try {
        version = 0ULL;
        if (!privateKeyAlgorithm.build(algOidText, params))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return storeKey(key, privateKey);
}

// Takes over a finished identifier, parameters included, where the other two forms assemble one.
bool PrivateKeyInfo::build(const AlgorithmIdentifier& alg, const ASNobject& key)
{
    try {
        version = 0ULL;
        privateKeyAlgorithm = alg;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return storeKey(key, privateKey);
}

// rsaEncryption calls for explicit NULL parameters, hence the ASNnull object and not a null
// pointer.
bool PrivateKeyInfo::buildRSA(const RSAPrivateKey& key)
{
    const ASNnull null;
    return build(OID_RSA_ENC, key, &null);
}

bool PrivateKeyInfo::buildRSAPss(const RSAPrivateKey& key, const RsaPssParams* params)
{
    return build(OID_RSASSA_PSS, key, params);
}

bool PrivateKeyInfo::buildRSAOaep(const RSAPrivateKey& key, const RsaOaepParams* params)
{
    return build(OID_RSAES_OAEP, key, params);
}

bool PrivateKeyInfo::buildDSA(const ASNinteger& x, const DSAParameters* params)
{
    return build(OID_DSA, x, params);
}

// The group goes into the algorithm identifier and only x into the key octets. If the group cannot
// be exported, this object is still unchanged.
bool PrivateKeyInfo::buildDSA(const DSAPrivateKey& key)
{
    DSAParameters params;
    if (!key.exportGroup(params))
        return false;
    return build(OID_DSA, key.x, &params);
}

// Uses the same OID as buildDSA, so the algorithm does not tell the two forms apart: here the
// parameters are NULL and p, q and g sit inside the key octets.
bool PrivateKeyInfo::buildDSAWithoutParams(const DSAPrivateKey& key)
{
    const ASNnull null;
    return build(OID_DSA, key, &null);
}

bool PrivateKeyInfo::buildDSAWithoutParams(const ASNinteger& x, const DSAParameters* params, const ASNinteger* y)
{
    // The group has no other place in this form than the key structure, so it cannot be omitted. A
    // null y is handed on to DSAPrivateKey::build.
    if (params == nullptr)
        return false;
    DSAPrivateKey key;
    try {
        if (!key.build(x, *params, y))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return buildDSAWithoutParams(key);
}

bool PrivateKeyInfo::buildPkcs3DH(const ASNinteger& x, const Pkcs3DHParameter* params)
{
    return build(OID_DHKEY_PKCS3, x, params);
}

bool PrivateKeyInfo::buildX942DH(const ASNinteger& x, const X942DomainParameters* params)
{
    return build(OID_DHKEY_X942, x, params);
}

bool PrivateKeyInfo::buildKEA(const ASNinteger& x, const DSAParameters* params) { return build(OID_KEA, x, params); }

// Both KEA forms share one OID and differ in the type of the parameters: an OCTET STRING here, the
// DSA group in the form above.
bool PrivateKeyInfo::buildKEA(const ASNinteger& x, const ASNoctstr& keyId) { return build(OID_KEA, x, &keyId); }

bool PrivateKeyInfo::buildKEA(const ASNinteger& x, const unsigned char* keyId, unsigned long length)
{
    ASNoctstr id;
    try {
        if (id.build(reinterpret_cast<const char*>(keyId), length) <= 0)
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return buildKEA(x, id);
}

bool PrivateKeyInfo::buildEC(const ASNoctstr& d, const ECDomainParameters* params, const ASNoctstr* publicPoint)
{
    try {
        if (params != nullptr) {
            if (!privateKeyAlgorithm.build(OID_EC_PUBLIC_KEY, params))
                return false;
        } else {
            // Without domain parameters the identifier carries NULL, which leaves the curve to be
            // known from elsewhere.
            privateKeyAlgorithm.algorithm = OID_EC_PUBLIC_KEY;
            privateKeyAlgorithm.setNullParameters();
        }
        ECPrivateKey key;
        key.version = 1ULL;
        // The scalar is padded to the length of the group order when the
        // parameters tell it.
        if (!key.build(d, params))
            return false;
        // Only a named curve is repeated inside the key (RFC 5915); explicit
        // and implicit parameters travel in the algorithm identifier alone.
        key.hasParameters = params != nullptr && params->getType() == 2;
        // The flag is raised only after the point has been stored, so the key never announces a
        // public key that it does not hold.
        key.hasPublicKey = false;
        if (publicPoint != nullptr) {
            // The point arrives as an OCTET STRING, but ECPrivateKey carries it as a BIT STRING,
            // so its octets are rebuilt in the other type.
            if (key.publicKey.inner.ASNbitstr::build(publicPoint->getMemory(), publicPoint->getContentsLength(),
                                                     0) <= 0)
                return false;
            key.hasPublicKey = true;
        }
        version = 0ULL;
        return storeKey(key, privateKey);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::logic_error&) {
        return false;
    }
}

bool PrivateKeyInfo::buildEC(const ASNoctstr& d, const ECDomainParameters* params, const ECPublicKey& publicKey)
{
    // The point is exported before anything is built, so a failure here leaves this object as it
    // was.
    ASNoctstr point;
    if (!publicKey.pubExport(point))
        return false;
    return buildEC(d, params, &point);
}

bool PrivateKeyInfo::buildEC(const ECPrivateKey& key, bool withPublicKey)
{
    // Points into `key`, so nothing is copied. The key is rebuilt from its parts rather than
    // stored as it stands, which lets buildEC move the parameters to the algorithm identifier and
    // repeat them only for a named curve.
    const ECDomainParameters* params = key.hasParameters ? &key.parameters.inner : nullptr;
    if (!withPublicKey)
        return buildEC(key.privateKey, params, static_cast<const ASNoctstr*>(nullptr));
    ASNoctstr point;
    if (!key.pubExport(point, params))
        return false;
    return buildEC(key.privateKey, params, &point);
}

// Asks for the public point in every case, so a key whose point cannot be exported is refused.
bool PrivateKeyInfo::buildECDSA(const ECPrivateKey& key) { return buildEC(key, true); }

bool PrivateKeyInfo::computeKEAKeyId(const DSAParameters& params, ASNoctstr& keyId)
{
    return SubPubKeyInfo::computeKEAKeyId(params, keyId);
}

// ---------------------------------------------------------------- queries

SubPubKeyInfo::KeyAlgo PrivateKeyInfo::getKeyAlgo() const
{
    // Decided by the OID alone; neither the parameters nor the key octets are looked at.
    return SubPubKeyInfo::getKeyAlgo(privateKeyAlgorithm.algorithm);
}

// For RSA and EC the set of accepted OIDs is kept in SubPubKeyInfo. The tests further down each
// compare with a single OID.
bool PrivateKeyInfo::isRsaKey() const { return SubPubKeyInfo::isRsaAnyKeyOid(privateKeyAlgorithm.algorithm); }
bool PrivateKeyInfo::isEcKey() const { return SubPubKeyInfo::isEcAnyKeyOid(privateKeyAlgorithm.algorithm); }
bool PrivateKeyInfo::isDsaKey() const { return privateKeyAlgorithm.algorithm == OID_DSA; }
bool PrivateKeyInfo::isDhKey() const { return privateKeyAlgorithm.algorithm == OID_DHKEY_PKCS3; }
bool PrivateKeyInfo::isX942DhKey() const { return privateKeyAlgorithm.algorithm == OID_DHKEY_X942; }
bool PrivateKeyInfo::isKeaKey() const { return privateKeyAlgorithm.algorithm == OID_KEA; }

bool PrivateKeyInfo::isVersionZero() const
{
    // Empty contents count as version 0. This test has to come first, because the next one reads
    // the first octet. Contents of 00 give true, 01 gives false, and 80, which is -128, is refused
    // by its sign bit.
    if (version.getContentsLength() == 0)
        return true;
    // A negative INTEGER is not 0 whatever its other octets.
    if (static_cast<unsigned char>(version.getMemory()[0]) & 0x80)
        return false;
    return version == 0;
}

// ---------------------------------------------------------------- attributes

bool PrivateKeyInfo::addAttribute(const ASNobjectId& type, const ASNobject& value, bool replace)
{
    // The leading :: is needed: inside the class the member of the same name hides the free
    // function that works on an attribute list.
    return ::addAttribute(attributes, type, value, replace);
}

bool PrivateKeyInfo::removeAttribute(const ASNobjectId& type) { return ::removeAttribute(attributes, type); }

bool PrivateKeyInfo::getAttribute(const ASNobjectId& type, ASNobject& out, unsigned index) const
{
    return ::getAttribute(attributes, type, out, index);
}

// Null means that no attribute of this type was found. The caller does not own the result; the
// presence tests below simply drop it.
Attribute* PrivateKeyInfo::findAttribute(const ASNobjectId& type) const { return ::findAttribute(attributes, type); }

bool PrivateKeyInfo::addFriendlyNameAttribute(const char* utf8, int length)
{
    return addAttributeFriendlyName(attributes, utf8, length);
}

bool PrivateKeyInfo::getFriendlyNameAttribute(std::string& utf8) const
{
    return getAttributeFriendlyName(attributes, utf8);
}

bool PrivateKeyInfo::removeFriendlyNameAttribute() { return removeAttribute(OID_friendlyName); }

// Tells only that the attribute exists. Reading its value with the getter can still fail.
bool PrivateKeyInfo::isFriendlyNameAttributePresent() const { return findAttribute(OID_friendlyName) != nullptr; }

bool PrivateKeyInfo::addLocalKeyIdAttribute(const unsigned char* bytes, unsigned long length)
{
    return addAttributeLocalKeyId(attributes, bytes, length);
}

bool PrivateKeyInfo::getLocalKeyIdAttribute(std::string& bytes) const
{
    // The identifier is binary and may contain zero octets, so callers must go by the size of the
    // string and not treat it as text.
    return getAttributeLocalKeyId(attributes, bytes);
}

bool PrivateKeyInfo::removeLocalKeyIdAttribute() { return removeAttribute(OID_localKeyID); }

bool PrivateKeyInfo::isLocalKeyIdAttributePresent() const { return findAttribute(OID_localKeyID) != nullptr; }
