// RSASSA-PSS and RSAES-OAEP parameters and DigestInfo.
#include "rsaparam.h"

#include <cstring>
#include <stdexcept>

#include "algmap.h"
#include "asnany.h"
#include "asnoids.h"

namespace {

// The identifier of a digest with NULL parameters.
bool buildDigestId(AlgorithmIdentifier& id, LvHashAlgo hash) { return id.buildDigestAlgoId(hash); }

// { id-mgf1, the digest identifier of `mgfHash` }.
bool buildMgf1(AlgorithmIdentifier& id, LvHashAlgo mgfHash)
{
    // The inner identifier is completed first, so `id` stays untouched when the digest cannot be
    // expressed.
    AlgorithmIdentifier inner;
    if (!buildDigestId(inner, mgfHash))
        return false;
    return id.build(OID_MGF1, &inner);
}

// An absent field stands for its DEFAULT, SHA-1. A present field whose OID is not a known digest
// gives 0, which keeps it distinct from the default.
LvHashAlgo hashOfField(bool present, const AlgorithmIdentifier& id)
{
    if (!present)
        return LV_HASH_DHF_ALGO_SHA1;
    LvHashAlgo h = static_cast<LvHashAlgo>(0);
    if (digestOidToParameters(id.algorithm, nullptr, &h) == nullptr)
        return static_cast<LvHashAlgo>(0);
    return h;
}

// Resolves the mask generation field in three stages: absence means MGF1 with SHA-1, a present
// field must carry the MGF1 OID together with parameters, and those parameters must name a known
// digest. `mgfHash` is written only on success.
int mgfOfField(bool present, const AlgorithmIdentifier& id, LvHashAlgo* mgfHash)
{
    if (!present) {
        if (mgfHash)
            *mgfHash = LV_HASH_DHF_ALGO_SHA1;
        return LV_MGF_ALGO_MGF1;
    }
    if (!(id.algorithm == OID_MGF1) || !id.parametersPresent)
        return -1;
    AlgorithmIdentifier inner;
    // The parameters are held as an untyped element, so they have to be parsed again as an
    // AlgorithmIdentifier before the digest OID can be looked at.
    if (inner.readAny(&id.parameters) != 1)
        return -1;
    LvHashAlgo h = static_cast<LvHashAlgo>(0);
    if (digestOidToParameters(inner.algorithm, nullptr, &h) == nullptr)
        return -1;
    if (mgfHash) {
        *mgfHash = h;
        return LV_MGF_ALGO_MGF1;
    }
    // A caller that passes no pointer cannot learn which digest was found, so anything but the
    // default SHA-1 is reported as unsupported instead of being silently accepted.
    return h == LV_HASH_DHF_ALGO_SHA1 ? LV_MGF_ALGO_MGF1 : -1;
}

// Gives `def` for an absent field, and -1 when the conversion of the stored integer raises
// overflow_error, so that exception does not leave the getters.
long integerValue(bool present, const ASNinteger& v, long def)
{
    if (!present)
        return def;
    try {
        return static_cast<long>(static_cast<unsigned long long>(v));
    } catch (const std::overflow_error&) {
        return -1;
    }
}

// The explicit fields of a parameter structure in their order.
struct FieldRef {
    // Both pointers lead into the parameter object the array was built from. FieldRef owns
    // neither, so the array must not outlive that object.
    ASNobject* wrapper;
    bool* present;
};

// Reads up to `count` context-tagged elements [0].. in ascending order.
long readFields(ASNobject& self, GenericFile* file, long length, FieldRef* fields, int count)
{
    // Clearing first resets every presence flag, so a field missing from this input cannot survive
    // from an earlier read into the same object.
    self.clean();
    // An empty SEQUENCE is valid: every field takes its DEFAULT.
    if (length == 0)
        return 1;
    if (length < 0)
        return EASN_NOMATCH;
    const unsigned char f = static_cast<unsigned char>(self.flags & 0xFF);
    long consumed = 0;
    // Lowest field index still allowed. It moves past each field that was read, which enforces
    // both the order and the absence of repeats.
    int next = 0;
    for (int n = 0; n < count && consumed < length; ++n) {
        // Read as an untyped element because only its tag tells which field it belongs to; the
        // wrapper then parses it from there.
        ASNany element(TAG_ANY);
        long r = element.read(file, length - consumed, f);
        if (r <= 0)
            return r;
        // The tag maps straight to the array index: 0xA2 gives 2. A universal tag such as 0x30
        // gives a negative index and fails the next test.
        int index = element.tag - 0xA0;
        // After 0xA0 and 0xA2, `next` is 3, so a following 0xA1 (index 1) or a second 0xA2 (index
        // 2) is refused. An index of `count` or more names a field the structure does not have.
        if (index < next || index >= count)
            return EASN_NOMATCH;
        int ar = fields[index].wrapper->readAny(&element);
        if (ar <= 0)
            return ar;
        *fields[index].present = true;
        next = index + 1;
        consumed += r;
    }
    // The loop also ends after `count` elements, so octets left over at that point make the input
    // a mismatch.
    return consumed == length ? 1 : EASN_NOMATCH;
}

// Writes the present fields in array order, which is ascending tag order. A field that was read
// with an explicit default value stays present and is therefore written again. With no field
// present nothing is written and the result is still 1.
long writeFields(GenericFile* file, const FieldRef* fields, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!*fields[i].present)
            continue;
        long r = fields[i].wrapper->write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

// Must select the same fields as writeFields, otherwise the length announced for the SEQUENCE
// would not match the octets that follow.
long lengthOfFields(const FieldRef* fields, int count)
{
    long n = 0;
    for (int i = 0; i < count; ++i)
        if (*fields[i].present)
            n += fields[i].wrapper->getLength();
    return n;
}

// Feeds the hash the same fields in the same order as writeFields, so the digest follows the
// encoding.
void digestFields(LvHash* hash, const FieldRef* fields, int count)
{
    for (int i = 0; i < count; ++i)
        if (*fields[i].present)
            fields[i].wrapper->computeDigest(hash);
}

template <class T>
void copyField(ASNexpl<T>& to, const ASNexpl<T>& from)
{
    ASNEXPL_ASSERT(!(to.flags & ASN_FLAG_CONST), "!( flags & ASN_FLAG_CONST )");
    to.tag = from.tag;
    // The const and copy bits describe the source object rather than its value, so the target does
    // not inherit them.
    to.flags = from.flags & ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_OWNCOPY);
    to.inner = from.inner;
}

// Compares the tag and the wrapped value; flags are left out, so two fields that differ only in
// those bits are equal.
bool sameAlgo(const ASNexpl<AlgorithmIdentifier>& a, const ASNexpl<AlgorithmIdentifier>& b)
{
    return a.tag == b.tag && a.inner == b.inner;
}

bool sameInt(const ASNexpl<ASNinteger>& a, const ASNexpl<ASNinteger>& b)
{
    return a.tag == b.tag && a.inner == b.inner;
}

}  // namespace

// ---------------------------------------------------------------------------

RsaPssParams::RsaPssParams(unsigned char t)
    : ASNsequenceF(t), hashAlgorithm(0xA0), maskGenAlgorithm(0xA1), saltLength(0xA2), trailerField(0xA3),
      hashAlgorithmPresent(false), maskGenAlgorithmPresent(false), saltLengthPresent(false),
      trailerFieldPresent(false)
{
}

RsaPssParams::~RsaPssParams() {}

// Declares a local array `fields` in the calling method. The position in the array must equal the
// context tag number, because readFields computes the index from the tag: saltLength sits at 2 and
// is tagged 0xA2.
#define PSS_FIELDS(obj)                                                                                     \
    FieldRef fields[4] = {{&(obj).hashAlgorithm, &(obj).hashAlgorithmPresent},                              \
                          {&(obj).maskGenAlgorithm, &(obj).maskGenAlgorithmPresent},                        \
                          {&(obj).saltLength, &(obj).saltLengthPresent},                                    \
                          {&(obj).trailerField, &(obj).trailerFieldPresent}}

bool RsaPssParams::build(LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash, unsigned long salt,
                         unsigned long trailer)
{
    // A value equal to its DEFAULT is left out of the encoding, as DER requires. The old
    // identifier is cleaned as well as marked absent.
    if (hash == LV_HASH_DHF_ALGO_SHA1) {
        hashAlgorithm.inner.clean();
        hashAlgorithmPresent = false;
    } else {
        if (!buildDigestId(hashAlgorithm.inner, hash))
            return false;
        hashAlgorithmPresent = true;
    }
    // The DEFAULT covers the pair, so MGF1 with any digest other than SHA-1 has to be written out.
    if (mgf == LV_MGF_ALGO_MGF1 && mgfHash == LV_HASH_DHF_ALGO_SHA1) {
        maskGenAlgorithm.inner.clean();
        maskGenAlgorithmPresent = false;
    } else {
        if (!buildMgf1(maskGenAlgorithm.inner, mgfHash))
            return false;
        maskGenAlgorithmPresent = true;
    }
    // 20 is the DEFAULT salt length: 20 is omitted, 32 is stored and encoded. The trailer field
    // below follows the same rule with its DEFAULT of 1.
    saltLengthPresent = salt != 20;
    if (saltLengthPresent)
        saltLength.inner = static_cast<unsigned long long>(salt);
    trailerFieldPresent = trailer != 1;
    if (trailerFieldPresent)
        trailerField.inner = static_cast<unsigned long long>(trailer);
    return true;
}

LvHashAlgo RsaPssParams::getHashAlgorithm() const { return hashOfField(hashAlgorithmPresent, hashAlgorithm.inner); }

int RsaPssParams::getMaskGenAlgorithm(LvHashAlgo* mgfHash) const
{
    return mgfOfField(maskGenAlgorithmPresent, maskGenAlgorithm.inner, mgfHash);
}

// The fallback of 20 must stay equal to the value build omits, or an omitted salt length would
// read back as a different number.
long RsaPssParams::getSaltLength() const { return integerValue(saltLengthPresent, saltLength.inner, 20); }

long RsaPssParams::getTrailerField() const { return integerValue(trailerFieldPresent, trailerField.inner, 1); }

RsaPssParams& RsaPssParams::operator=(const RsaPssParams& other)
{
    if (this == &other)
        return *this;
    // All presence flags are copied, but values only where the source has them. A value left
    // behind in an absent field is never looked at, since the readers test the flag first.
    hashAlgorithmPresent = other.hashAlgorithmPresent;
    maskGenAlgorithmPresent = other.maskGenAlgorithmPresent;
    saltLengthPresent = other.saltLengthPresent;
    trailerFieldPresent = other.trailerFieldPresent;
    if (hashAlgorithmPresent)
        copyField(hashAlgorithm, other.hashAlgorithm);
    if (maskGenAlgorithmPresent)
        copyField(maskGenAlgorithm, other.maskGenAlgorithm);
    if (saltLengthPresent)
        copyField(saltLength, other.saltLength);
    if (trailerFieldPresent)
        copyField(trailerField, other.trailerField);
    takeLengthForms(other);
    return *this;
}

// Compares what is encoded, not what it means: an explicit salt length of 20 differs from an
// omitted one although getSaltLength returns 20 for both.
bool RsaPssParams::operator==(const RsaPssParams& o) const
{
    if (hashAlgorithmPresent != o.hashAlgorithmPresent || maskGenAlgorithmPresent != o.maskGenAlgorithmPresent ||
        saltLengthPresent != o.saltLengthPresent || trailerFieldPresent != o.trailerFieldPresent)
        return false;
    return (!hashAlgorithmPresent || sameAlgo(hashAlgorithm, o.hashAlgorithm)) &&
           (!maskGenAlgorithmPresent || sameAlgo(maskGenAlgorithm, o.maskGenAlgorithm)) &&
           (!saltLengthPresent || sameInt(saltLength, o.saltLength)) &&
           (!trailerFieldPresent || sameInt(trailerField, o.trailerField));
}

// Absence is decided by the flags, so resetting them is what returns the structure to its
// defaults. readFields relies on this before it fills anything in.
void RsaPssParams::clean()
{
    hashAlgorithmPresent = maskGenAlgorithmPresent = saltLengthPresent = trailerFieldPresent = false;
    hashAlgorithm.inner.clean();
    maskGenAlgorithm.inner.clean();
}

long RsaPssParams::read_contents(GenericFile* file, long length)
{
    PSS_FIELDS(*this);
    return readFields(*this, file, length, fields, 4);
}

long RsaPssParams::write_contents(GenericFile* file) const
{
    // FieldRef holds non-const pointers because readFields needs them; the cast only satisfies
    // that type. The write, length and digest helpers leave the presence flags alone.
    RsaPssParams& self = const_cast<RsaPssParams&>(*this);
    PSS_FIELDS(self);
    return writeFields(file, fields, 4);
}

long RsaPssParams::lenOfBody() const
{
    RsaPssParams& self = const_cast<RsaPssParams&>(*this);
    PSS_FIELDS(self);
    return lengthOfFields(fields, 4);
}

void RsaPssParams::digestOfBody(LvHash* hash) const
{
    RsaPssParams& self = const_cast<RsaPssParams&>(*this);
    PSS_FIELDS(self);
    digestFields(hash, fields, 4);
}

// ---------------------------------------------------------------------------

RsaOaepParams::RsaOaepParams(unsigned char t)
    : ASNsequenceF(t), hashFunc(0xA0), maskGenFunc(0xA1), pSourceFunc(0xA2), hashFuncPresent(false),
      maskGenFuncPresent(false), pSourceFuncPresent(false)
{
}

RsaOaepParams::~RsaOaepParams() {}

// Same contract as PSS_FIELDS with three entries, tags 0xA0 to 0xA2. An element tagged 0xA3 thus
// reaches index 3 and readFields refuses it.
#define OAEP_FIELDS(obj)                                                  \
    FieldRef fields[3] = {{&(obj).hashFunc, &(obj).hashFuncPresent},      \
                          {&(obj).maskGenFunc, &(obj).maskGenFuncPresent}, \
                          {&(obj).pSourceFunc, &(obj).pSourceFuncPresent}}

bool RsaOaepParams::build(LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash, const unsigned char* label,
                          unsigned long labelLength)
{
    if (hash == LV_HASH_DHF_ALGO_SHA1) {
        hashFunc.inner.clean();
        hashFuncPresent = false;
    } else {
        if (!buildDigestId(hashFunc.inner, hash))
            return false;
        hashFuncPresent = true;
    }
    if (mgf == LV_MGF_ALGO_MGF1 && mgfHash == LV_HASH_DHF_ALGO_SHA1) {
        maskGenFunc.inner.clean();
        maskGenFuncPresent = false;
    } else {
        if (!buildMgf1(maskGenFunc.inner, mgfHash))
            return false;
        maskGenFuncPresent = true;
    }
    // A null or zero-length label is the DEFAULT empty label, so the field is omitted. Any other
    // label is wrapped in an OCTET STRING, which becomes the parameter of the pSpecified
    // identifier.
    if (label != nullptr && labelLength > 0) {
        ASNoctstr value;
        if (value.build(reinterpret_cast<const char*>(label), labelLength) != 1)
            return false;
        if (!pSourceFunc.inner.build(OID_PSOURCE_SPECIFIED, &value))
            return false;
        pSourceFuncPresent = true;
    } else {
        pSourceFunc.inner.clean();
        pSourceFuncPresent = false;
    }
    return true;
}

LvHashAlgo RsaOaepParams::getHashAlgorithm() const { return hashOfField(hashFuncPresent, hashFunc.inner); }

int RsaOaepParams::getMaskGenAlgorithm(LvHashAlgo* mgfHash) const
{
    return mgfOfField(maskGenFuncPresent, maskGenFunc.inner, mgfHash);
}

// Returns null for an absent field, for another source algorithm and for missing parameters alike.
// The memory belongs to the stored parameters, so the pointer should not be used after this object
// changes or is destroyed.
const unsigned char* RsaOaepParams::getPSourceMemory() const
{
    if (!pSourceFuncPresent || !(pSourceFunc.inner.algorithm == OID_PSOURCE_SPECIFIED) ||
        !pSourceFunc.inner.parametersPresent)
        return nullptr;
    return reinterpret_cast<const unsigned char*>(pSourceFunc.inner.parameters.getMemory());
}

unsigned long RsaOaepParams::getPSourceMemoryLen() const
{
    // Going through getPSourceMemory applies the same conditions, so a null pointer is always
    // paired with a count of 0.
    if (getPSourceMemory() == nullptr)
        return 0;
    return static_cast<unsigned long>(pSourceFunc.inner.parameters.lenOfBody());
}

RsaOaepParams& RsaOaepParams::operator=(const RsaOaepParams& other)
{
    if (this == &other)
        return *this;
    hashFuncPresent = other.hashFuncPresent;
    maskGenFuncPresent = other.maskGenFuncPresent;
    pSourceFuncPresent = other.pSourceFuncPresent;
    if (hashFuncPresent)
        copyField(hashFunc, other.hashFunc);
    if (maskGenFuncPresent)
        copyField(maskGenFunc, other.maskGenFunc);
    if (pSourceFuncPresent)
        copyField(pSourceFunc, other.pSourceFunc);
    takeLengthForms(other);
    return *this;
}

// Presence must agree before values are compared, so values left in absent fields cannot influence
// the result.
bool RsaOaepParams::operator==(const RsaOaepParams& o) const
{
    if (hashFuncPresent != o.hashFuncPresent || maskGenFuncPresent != o.maskGenFuncPresent ||
        pSourceFuncPresent != o.pSourceFuncPresent)
        return false;
    return (!hashFuncPresent || sameAlgo(hashFunc, o.hashFunc)) &&
           (!maskGenFuncPresent || sameAlgo(maskGenFunc, o.maskGenFunc)) &&
           (!pSourceFuncPresent || sameAlgo(pSourceFunc, o.pSourceFunc));
}

void RsaOaepParams::clean()
{
    hashFuncPresent = maskGenFuncPresent = pSourceFuncPresent = false;
    hashFunc.inner.clean();
    maskGenFunc.inner.clean();
    pSourceFunc.inner.clean();
}

long RsaOaepParams::read_contents(GenericFile* file, long length)
{
    OAEP_FIELDS(*this);
    return readFields(*this, file, length, fields, 3);
}

long RsaOaepParams::write_contents(GenericFile* file) const
{
    RsaOaepParams& self = const_cast<RsaOaepParams&>(*this);
    OAEP_FIELDS(self);
    return writeFields(file, fields, 3);
}

long RsaOaepParams::lenOfBody() const
{
    RsaOaepParams& self = const_cast<RsaOaepParams&>(*this);
    OAEP_FIELDS(self);
    return lengthOfFields(fields, 3);
}

void RsaOaepParams::digestOfBody(LvHash* hash) const
{
    RsaOaepParams& self = const_cast<RsaOaepParams&>(*this);
    OAEP_FIELDS(self);
    digestFields(hash, fields, 3);
}

// ---------------------------------------------------------------------------

PKCS1DigestEnv::PKCS1DigestEnv(unsigned char t)
{
    // A non-universal tag is kept, constructed, as for any SEQUENCE.
    if (t & 0xC0) {
        tag = static_cast<unsigned char>(t | 0x20);
        flags |= ASN_FLAG_TAGGED;
    }
}

PKCS1DigestEnv::~PKCS1DigestEnv() {}

bool PKCS1DigestEnv::operator==(const unsigned char* text) const
{
    const long n = digest.getContentsLength();
    if (text == nullptr)
        return n == 0;
    const std::size_t len = std::strlen(reinterpret_cast<const char*>(text));
    // Lengths are settled before any octet is compared, so memcmp stays within both buffers; for
    // two empty values it is not called at all.
    if (static_cast<long>(len) != n)
        return false;
    return n == 0 || std::memcmp(digest.getMemory(), text, len) == 0;
}
