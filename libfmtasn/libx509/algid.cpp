// AlgorithmIdentifier codec, comparison and builders.
#include "algid.h"

#include <stdexcept>

#include "algmap.h"
#include "asnoids.h"

AlgorithmIdentifier::AlgorithmIdentifier(unsigned char t)
    : ASNsequenceF(t), algorithm(static_cast<unsigned char>(0)), parameters(TAG_ANY), parametersPresent(false)
{
}

AlgorithmIdentifier::AlgorithmIdentifier(const AlgorithmIdentifier& other)
    : ASNsequenceF(other.tag), algorithm(static_cast<unsigned char>(0)), parameters(TAG_ANY),
      parametersPresent(false)
{
    tag = other.tag;
    if (!build(other.algorithm, other.parametersPresent ? &other.parameters : nullptr))
        throw std::logic_error("AlgorithmIdentified::build failed");
    takeLengthForms(other);
}

AlgorithmIdentifier::~AlgorithmIdentifier() {}

AlgorithmIdentifier& AlgorithmIdentifier::operator=(const AlgorithmIdentifier& other)
{
    if (this == &other)
        return *this;
    algorithm = other.algorithm;
    parametersPresent = other.parametersPresent;
    if (parametersPresent)
        parameters = other.parameters;
    else
        parameters.clean();
    takeLengthForms(other);
    return *this;
}

bool AlgorithmIdentifier::operator==(const AlgorithmIdentifier& other) const
{
    if (!(algorithm == other.algorithm) || parametersPresent != other.parametersPresent)
        return false;
    return !parametersPresent || parameters == other.parameters;
}

void AlgorithmIdentifier::clean()
{
    algorithm.clean();
    parameters.clean();
    parametersPresent = false;
}

long AlgorithmIdentifier::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    parametersPresent = false;
    parameters.clean();
    long r = algorithm.read(file, length, f);
    if (r <= 0)
        return r;
    if (r >= length)
        return r == length ? 1 : EASN_NOMATCH;
    long r2 = parameters.read(file, length - r, f);
    if (r2 <= 0)
        return r2;
    parametersPresent = true;
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

long AlgorithmIdentifier::read_ndfl_contents(GenericFile* file, long maxLen)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    parametersPresent = false;
    parameters.clean();
    // Each part leaves room for the end-of-contents octets.
    long used = algorithm.read(file, maxLen > 0 ? maxLen - 2 : maxLen, f);
    if (used <= 0)
        return used;
    int end = isNdefEnd(file);
    if (end == 0) {
        if (maxLen > 0 && used + 4 > maxLen)
            return EASN_NOMATCH;
        long r = parameters.read(file, maxLen > 0 ? maxLen - used - 2 : maxLen, f);
        if (r <= 0)
            return r;
        parametersPresent = true;
        end = isNdefEnd(file);
    }
    if (end != 1)
        return EASN_NOMATCH;
    return file->set_pos(file->get_pos() + 2) == 0 ? 1 : EASN_FILE;
}

long AlgorithmIdentifier::write_contents(GenericFile* file) const
{
    long r = algorithm.write(file);
    if (r <= 0)
        return r;
    if (parametersPresent) {
        r = parameters.write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long AlgorithmIdentifier::lenOfBody() const
{
    long n = algorithm.getLength();
    if (parametersPresent)
        n += parameters.getLength();
    return n;
}

void AlgorithmIdentifier::digestOfBody(LvHash* hash) const
{
    algorithm.computeDigest(hash);
    if (parametersPresent)
        parameters.computeDigest(hash);
}

bool AlgorithmIdentifier::build(const ASNobjectId& oid, const ASNobject* params)
{
    if (&oid != &algorithm)
        algorithm = oid;
    if (params == nullptr) {
        parametersPresent = false;
        parameters.clean();
        return true;
    }
    if (params == &parameters) {
        parametersPresent = true;
        return true;
    }
    parametersPresent = true;
    return parameters.copyObject(params, 0) == 1;
}

bool AlgorithmIdentifier::build(const char* dottedOid, const ASNobject* params)
{
    if (dottedOid == nullptr || algorithm.build(dottedOid, nullptr) != 1)
        return false;
    return build(algorithm, params);
}

void AlgorithmIdentifier::setNullParameters()
{
    parameters.build(0x05, nullptr, 0);
    parametersPresent = true;
}

bool AlgorithmIdentifier::buildDigestAlgoId(LvHashAlgo hash)
{
    ASNobjectId oid;
    if (digestToOidAndLen(hash, &oid, nullptr) == nullptr)
        return false;
    algorithm = oid;
    setNullParameters();
    return true;
}

bool AlgorithmIdentifier::buildRsaPkcsV15SignAlgoId(LvHashAlgo hash)
{
    ASNobjectId oid;
    if (!digestToRsaPkcsV15SigAndDigOidAndLen(hash, &oid, nullptr))
        return false;
    algorithm = oid;
    setNullParameters();
    return true;
}

bool AlgorithmIdentifier::buildDsaSignAlgoId(LvHashAlgo hash)
{
    ASNobjectId oid;
    if (!digestToDsaSigAndDigOidAndLen(hash, &oid, nullptr))
        return false;
    return build(oid, nullptr);
}

bool AlgorithmIdentifier::buildEcdsaSignAlgoId(LvHashAlgo hash)
{
    ASNobjectId oid;
    if (!digestToECDsaSigAndDigOidAndLen(hash, &oid, nullptr))
        return false;
    return build(oid, nullptr);
}

bool AlgorithmIdentifier::buildKeyAlgoId(const ASNobjectId& oid, const ASNobject* params)
{
    if (params != nullptr)
        return build(oid, params);
    algorithm = oid;
    setNullParameters();
    return true;
}

bool AlgorithmIdentifier::buildRsaPublicKeyAlgoId()
{
    algorithm = OID_RSA_ENC;
    setNullParameters();
    return true;
}
