// PrivateKeyInfo: the typed key structures read back out of the envelope, and
// the matching SubjectPublicKeyInfo.
#include "pkcs8.h"

#include <new>
#include <stdexcept>

#include "asnoids.h"

namespace {

// Codes of the get functions.
enum { GET_OK = 0, GET_OTHER_ALGO = 1, GET_MALFORMED = 2, GET_READ_ERROR = 3, GET_NO_PARAMS = 4 };

// A reader result as a get code: a value that must fill `expected` octets and
// reads fewer is malformed too.
int codeOf(long r, long expected)
{
    // With expected = 120, a reader that stops after 118 octets has left two unread and gives
    // GET_MALFORMED; only exactly 120 gives GET_OK.
    if (r > 0)
        return r == expected ? GET_OK : GET_MALFORMED;
    // File and memory failures say nothing about the encoding, so they get a code of their own.
    // Every other result that is not positive, zero included, counts as malformed.
    if (r == EASN_FILE || r == EASN_MEM)
        return GET_READ_ERROR;
    return GET_MALFORMED;
}

bool isNull(const ASNany& a) { return a.tag == 0x05; }

// The parameter forms that carry no domain: absent, or NULL with empty contents.
enum ParamForm { PARAMS_NONE, PARAMS_BAD_NULL, PARAMS_VALUE };

// Both getDSA overloads choose the key layout from this result: with PARAMS_NONE the group is
// expected inside the private key, with PARAMS_VALUE in the algorithm identifier.
ParamForm paramForm(const AlgorithmIdentifier& alg)
{
    if (!alg.parametersPresent)
        return PARAMS_NONE;
    // The octets 05 00 count the same as absent parameters, while 05 01 00 is a NULL with a
    // one-octet body and gives PARAMS_BAD_NULL.
    if (isNull(alg.parameters))
        return alg.parameters.lenOfBody() == 0 ? PARAMS_NONE : PARAMS_BAD_NULL;
    return PARAMS_VALUE;
}

// Assignment may have to allocate, so bad_alloc becomes a code here and the caller can return the
// result directly.
int copyInto(ASNinteger& to, const ASNinteger& from)
{
    try {
        to = from;
    } catch (const std::bad_alloc&) {
        return GET_READ_ERROR;
    }
    return GET_OK;
}

}  // namespace

// The typed getters run this before they compare the algorithm, so a wrong version gives
// GET_MALFORMED even where GET_OTHER_ALGO would also apply.
int PrivateKeyInfo::checkVersion() const { return isVersionZero() ? GET_OK : GET_MALFORMED; }

// Decodes the octets wrapped in privateKey into whatever type the caller passes. The decoded
// object must account for all n octets, so data trailing a well-formed key is refused.
int PrivateKeyInfo::readKey(ASNobject& key) const
{
    const long n = privateKey.getContentsLength();
    if (n <= 0)
        return GET_MALFORMED;
    try {
        return codeOf(key.readFromOctStr(&privateKey, 0), n);
    } catch (const std::bad_alloc&) {
        return GET_READ_ERROR;
    }
}

int PrivateKeyInfo::readParams(ASNobject& params) const
{
    if (!privateKeyAlgorithm.parametersPresent)
        return GET_NO_PARAMS;
    try {
        const int r = params.readAny(&privateKeyAlgorithm.parameters);
        // readAny reports success as 1, not as a length. codeOf only sorts the failures here: with
        // expected = 0 no positive result can match, so a 2 would give GET_MALFORMED.
        return r == 1 ? GET_OK : codeOf(r, 0);
    } catch (const std::bad_alloc&) {
        return GET_READ_ERROR;
    }
}

// The algorithm is not looked at, so the caller must pass objects that suit it. Each step runs
// only while c is GET_OK; when the parameters fail, key has already been filled.
int PrivateKeyInfo::getAnyKey(ASNobject& key, ASNobject* params) const
{
    int c = checkVersion();
    if (c == GET_OK)
        c = readKey(key);
    if (c == GET_OK && params != nullptr)
        c = readParams(*params);
    return c;
}

int PrivateKeyInfo::getRSA(RSAPrivateKey& key) const { return getRSA(key, nullptr); }

int PrivateKeyInfo::getRSA(RSAPrivateKey& key, ASNobject* params) const
{
    int c = checkVersion();
    if (c != GET_OK)
        return c;
    if (!isRsaKey())
        return GET_OTHER_ALGO;
    // The version is checked a second time in there, which is harmless. A null params skips the
    // parameters entirely; otherwise absent ones give GET_NO_PARAMS although key has been read.
    return getAnyKey(key, params);
}

// Handles two layouts. Without parameters the octet string holds a complete DSAPrivateKey; with
// them it holds just the integer x, and the key has to be put together from x and the group.
int PrivateKeyInfo::getDSA(DSAPrivateKey& key) const
{
    int c = checkVersion();
    if (c != GET_OK)
        return c;
    if (!isDsaKey())
        return GET_OTHER_ALGO;
    switch (paramForm(privateKeyAlgorithm)) {
    case PARAMS_NONE:
        return readKey(key);
    case PARAMS_BAD_NULL:
        return GET_MALFORMED;
    case PARAMS_VALUE:
        break;
    }
    DSAParameters params;
    ASNinteger x;
    // Both parts go into locals first, so in this layout key keeps its old contents if either
    // fails to decode.
    if ((c = readParams(params)) != GET_OK || (c = readKey(x)) != GET_OK)
        return c;
    try {
        // Whatever key held before is dropped, and the version is set by hand because this layout
        // has no DSAPrivateKey structure to supply one.
        key.clean();
        key.version = 0ULL;
        if (!key.setGroup(params) || !key.setX(x))
            return GET_READ_ERROR;
    } catch (const std::bad_alloc&) {
        return GET_READ_ERROR;
    }
    // This layout carries no public value, so it is recomputed from the group and x set above,
    // which must therefore come first. Values it cannot be computed from count as malformed.
    return key.restorePublicKey() ? GET_OK : GET_MALFORMED;
}

int PrivateKeyInfo::getDSA(ASNinteger& x, DSAParameters* params, ASNinteger* y) const
{
    int c = checkVersion();
    if (c != GET_OK)
        return c;
    if (!isDsaKey())
        return GET_OTHER_ALGO;
    switch (paramForm(privateKeyAlgorithm)) {
    case PARAMS_BAD_NULL:
        return GET_MALFORMED;
    // The whole key is decoded locally and the requested pieces are copied out. x is written last,
    // so it stays unchanged if exporting the group or the public value fails.
    case PARAMS_NONE: {
        DSAPrivateKey key;
        if ((c = readKey(key)) != GET_OK)
            return c;
        try {
            if (params != nullptr && !key.exportGroup(*params))
                return GET_MALFORMED;
            if (y != nullptr && !key.exportPublic(*y))
                return GET_MALFORMED;
        } catch (const std::bad_alloc&) {
            return GET_READ_ERROR;
        }
        return copyInto(x, key.x);
    }
    case PARAMS_VALUE:
        break;
    }
    // Here x is written first, so it stays set even when a later step returns an error.
    if ((c = readKey(x)) != GET_OK)
        return c;
    if (params == nullptr && y == nullptr)
        return GET_OK;
    // Computing y needs the group even if the caller did not ask for it, so it is then read into a
    // scratch object.
    DSAParameters scratch;
    DSAParameters& p = params != nullptr ? *params : scratch;
    if ((c = readParams(p)) != GET_OK)
        return c;
    if (y != nullptr && !p.computePublicKey(x, *y))
        return GET_MALFORMED;
    return GET_OK;
}

int PrivateKeyInfo::getEC(ECPrivateKey& key) const
{
    int c = checkVersion();
    if (c != GET_OK)
        return c;
    if (!isEcKey())
        return GET_OTHER_ALGO;
    if ((c = readKey(key)) != GET_OK)
        return c;
    // Parameters in the algorithm identifier replace those read from inside the key. When they are
    // absent or NULL, the key keeps its own.
    if (privateKeyAlgorithm.parametersPresent && !isNull(privateKeyAlgorithm.parameters)) {
        if ((c = readParams(key.parameters.inner)) != GET_OK) {
            // The failed read may have left inner half filled, so the flag is cleared to keep it
            // from being taken for a usable domain.
            key.hasParameters = false;
            return c;
        }
        key.hasParameters = true;
    }
    return GET_OK;
}

int PrivateKeyInfo::getECDSA(ECPrivateKey& key) const { return getEC(key); }

int PrivateKeyInfo::getEC(ASNoctstr& d, ECDomainParameters* params, ASNoctstr* publicPoint) const
{
    int c = checkVersion();
    if (c != GET_OK)
        return c;
    if (!isEcKey())
        return GET_OTHER_ALGO;
    ECPrivateKey key;
    if ((c = readKey(key)) != GET_OK)
        return c;
    try {
        d = key.privateKey;
        if (params == nullptr && publicPoint == nullptr)
            return GET_OK;
        const bool ownParams = key.hasParameters;
        // Same precedence as in the other getEC: the algorithm identifier first, then the key's
        // own parameters.
        if (privateKeyAlgorithm.parametersPresent && !isNull(privateKeyAlgorithm.parameters)) {
            if (params != nullptr) {
                if ((c = readParams(*params)) != GET_OK)
                    return c;
            } else {
                // With no params from the caller, pubExport is handed null below, so the domain
                // has to be placed in the key itself.
                if ((c = readParams(key.parameters.inner)) != GET_OK)
                    return c;
                key.hasParameters = true;
            }
        } else if (key.hasParameters) {
            if (params != nullptr)
                *params = key.parameters.inner;
        } else if (params != nullptr) {
            // The caller asked for a domain and neither place has one. d has already been set by
            // now.
            return GET_NO_PARAMS;
        }
        if (publicPoint != nullptr && !key.pubExport(*publicPoint, params))
            return (ownParams || key.hasParameters) ? GET_MALFORMED : GET_NO_PARAMS;
    } catch (const std::bad_alloc&) {
        return GET_READ_ERROR;
    } catch (const std::logic_error&) {
        return GET_READ_ERROR;
    }
    return GET_OK;
}

// Common body for both Diffie-Hellman forms, which differ only in the algorithm test, passed as a
// member function pointer, and in the parameter type.
template <class Params>
int PrivateKeyInfo::getDH(bool (PrivateKeyInfo::*isKind)() const, ASNinteger& x, Params* params, ASNinteger* y) const
{
    int c = checkVersion();
    if (c != GET_OK)
        return c;
    if (!(this->*isKind)())
        return GET_OTHER_ALGO;
    // Returns for two reasons: the key failed to decode, or it decoded and nothing more was asked
    // for, in which case c is GET_OK.
    if ((c = readKey(x)) != GET_OK || (params == nullptr && y == nullptr))
        return c;
    Params scratch;
    Params& p = params != nullptr ? *params : scratch;
    if ((c = readParams(p)) != GET_OK)
        return c;
    return y == nullptr || p.computePublicKey(x, *y) ? GET_OK : GET_MALFORMED;
}

int PrivateKeyInfo::getPkcs3DH(ASNinteger& x, Pkcs3DHParameter* params, ASNinteger* y) const
{
    return getDH(&PrivateKeyInfo::isDhKey, x, params, y);
}

int PrivateKeyInfo::getX942DH(ASNinteger& x, X942DomainParameters* params, ASNinteger* y) const
{
    return getDH(&PrivateKeyInfo::isX942DhKey, x, params, y);
}

// The parameters come in two shapes: a SEQUENCE with the full group, from which y and the key id
// can be computed, or a bare 10-octet key id.
int PrivateKeyInfo::getKEA(ASNinteger& x, DSAParameters* params, ASNinteger* y, ASNoctstr* keyId) const
{
    int c = checkVersion();
    if (c != GET_OK)
        return c;
    if (!isKeaKey())
        return GET_OTHER_ALGO;
    if ((c = readKey(x)) != GET_OK || (params == nullptr && y == nullptr && keyId == nullptr))
        return c;
    if (!privateKeyAlgorithm.parametersPresent)
        return GET_NO_PARAMS;
    const ASNany& raw = privateKeyAlgorithm.parameters;
    try {
        if (raw.tag == 0x30) {
            DSAParameters scratch;
            DSAParameters& p = params != nullptr ? *params : scratch;
            if ((c = readParams(p)) != GET_OK)
                return c;
            if (y != nullptr && !p.computePublicKey(x, *y))
                return GET_MALFORMED;
            if (keyId != nullptr && !SubPubKeyInfo::computeKEAKeyId(p, *keyId))
                return GET_MALFORMED;
            return GET_OK;
        }
        if (raw.tag == 0x04 && raw.lenOfBody() == 10) {
            if (keyId != nullptr && keyId->build(raw.getMemory(), 10) <= 0)
                return GET_READ_ERROR;
            // The key id does not reveal the group, so asking for params or y gives GET_NO_PARAMS,
            // though x and keyId have been filled.
            return params != nullptr || y != nullptr ? GET_NO_PARAMS : GET_OK;
        }
    } catch (const std::bad_alloc&) {
        return GET_READ_ERROR;
    }
    return GET_MALFORMED;
}

// Recovers the public value through the matching typed getter and hands it to the builder. Getter
// codes are passed on unchanged; a builder that fails gives GET_READ_ERROR.
int PrivateKeyInfo::exportPublic(SubPubKeyInfo& spki) const
{
    int c;
    try {
        switch (getKeyAlgo()) {
        case SubPubKeyInfo::KEY_ALGO_RSA:
        case SubPubKeyInfo::KEY_ALGO_RSA_PSS:
        case SubPubKeyInfo::KEY_ALGO_RSA_OAEP: {
            RSAPrivateKey key;
            if ((c = getRSA(key)) != GET_OK)
                return c;
            if (!spki.buildRSA(key.modulus, key.publicExponent))
                return GET_READ_ERROR;
            // A PSS or OAEP key keeps its identifier and its parameters.
            spki.algorithm = privateKeyAlgorithm;
            return GET_OK;
        }
        case SubPubKeyInfo::KEY_ALGO_DSA: {
            ASNinteger x, y;
            DSAParameters params;
            if ((c = getDSA(x, &params, &y)) != GET_OK)
                return c;
            return spki.buildDSA(y, params) ? GET_OK : GET_READ_ERROR;
        }
        case SubPubKeyInfo::KEY_ALGO_EC:
        case SubPubKeyInfo::KEY_ALGO_ECDH:
        case SubPubKeyInfo::KEY_ALGO_ECMQV: {
            ASNoctstr d, point;
            if ((c = getEC(d, nullptr, &point)) != GET_OK)
                return c;
            return spki.build(privateKeyAlgorithm, reinterpret_cast<const unsigned char*>(point.getMemory()),
                              static_cast<unsigned long>(point.getContentsLength()))
                       ? GET_OK
                       : GET_READ_ERROR;
        }
        case SubPubKeyInfo::KEY_ALGO_DH_PKCS3: {
            ASNinteger x, y;
            Pkcs3DHParameter params;
            if ((c = getPkcs3DH(x, &params, &y)) != GET_OK)
                return c;
            return spki.buildPkcs3DH(y, params) ? GET_OK : GET_READ_ERROR;
        }
        case SubPubKeyInfo::KEY_ALGO_DH_X942: {
            ASNinteger x, y;
            X942DomainParameters params;
            if ((c = getX942DH(x, &params, &y)) != GET_OK)
                return c;
            return spki.buildX942DH(y, params) ? GET_OK : GET_READ_ERROR;
        }
        case SubPubKeyInfo::KEY_ALGO_KEA: {
            ASNinteger x, y;
            ASNoctstr keyId;
            // Because y is requested, a key whose parameters are just the 10-octet id cannot be
            // exported and ends in GET_NO_PARAMS.
            if ((c = getKEA(x, nullptr, &y, &keyId)) != GET_OK)
                return c;
            return spki.buildKEA(y, keyId) ? GET_OK : GET_READ_ERROR;
        }
        default:
            return GET_OTHER_ALGO;
        }
    } catch (const std::bad_alloc&) {
        return GET_READ_ERROR;
    } catch (const std::logic_error&) {
        return GET_READ_ERROR;
    }
}
