// Keeps the eight numbers of an RSA private key as optional members, using a pointer table in tag
// order and a presence word with one byte per number. Decoding, encoding, length, digest and
// comparison loop over the table and consult the presence word, so a number counts only once its
// byte is set. Keys come in from raw big-endian bytes or a PKCS#1 key, and go out to public or
// private key objects when the needed numbers are present.
#define ASN_UNIT "libpkcs15/asnpkcs15rsaprivatekeyobject"
#include "asnpkcs15rsaprivatekeyobject.h"

#include <array>
#include <new>
#include <type_traits>
#include <vector>

#include "asnpkcs15util.h"
#include "libfmtasn/libx509/rsaprkey.h"
#include "libfmtasn/libx509/rsapukey.h"

// Table position i must match tag 0x80 + i, because read_contents() derives the tag from the
// position. The table can take the members' addresses here since it is declared after them.
ASNPkcs15RSAPrivateKeyObject::ASNPkcs15RSAPrivateKeyObject(unsigned char tag)
    : ASNsequenceF(tag), modulus(0x80), publicExponent(0x81), privateExponent(0x82), prime1(0x83), prime2(0x84),
      exponent1(0x85), exponent2(0x86), coefficient(0x87), presence(0),
      list{&modulus, &publicExponent, &privateExponent, &prime1, &prime2, &exponent1, &exponent2, &coefficient}
{
}

ASNPkcs15RSAPrivateKeyObject::~ASNPkcs15RSAPrivateKeyObject()
{
    // Private key material: wipe before the members free it.
    clean();
}

ASNinteger* const* ASNPkcs15RSAPrivateKeyObject::components() { return list; }

// Setting writes 1 into byte i, while clearing zeroes the whole byte. For i = 2, setting ORs in
// 0x10000 and clearing masks out 0xFF0000. The index must be 0 to 7; a larger one would shift past
// the 64 bits.
void ASNPkcs15RSAPrivateKeyObject::setPresent(int i, bool present)
{
    const std::uint64_t bit = std::uint64_t(1) << (8 * i);
    presence = present ? (presence | bit) : (presence & ~(std::uint64_t(0xFF) << (8 * i)));
}

void ASNPkcs15RSAPrivateKeyObject::clean()
{
    for (ASNinteger* c : list)
        c->clean();
    presence = 0;
}

long ASNPkcs15RSAPrivateKeyObject::read_contents(GenericFile* file, long length)
{
    presence = 0;
    Pkcs15Cursor cur(file, length);
    bool was[COMPONENTS] = {};
    Pkcs15Optional m[COMPONENTS];
    // Each number is emptied first, so one missing from the encoding does not keep its earlier
    // value. The tag follows from the index: i = 3 gives 0x83, which is prime1.
    for (int i = 0; i < COMPONENTS; ++i) {
        list[i]->clean();
        m[i] = {static_cast<unsigned char>(0x80 + i), 0, list[i], &was[i], false, nullptr, nullptr};
    }
    long r = pkcs15ReadOptionals(cur, m, COMPONENTS, COMPONENTS);
    // Runs whatever the result was, so after a failed read the flags reflect what the reader
    // reported in `was`.
    for (int i = 0; i < COMPONENTS; ++i)
        setPresent(i, was[i]);
    return r;
}

long ASNPkcs15RSAPrivateKeyObject::write_contents(GenericFile* file) const
{
    for (int i = 0; i < COMPONENTS; ++i) {
        long r = pkcs15Write(*list[i], isPresent(i), file);
        if (r <= 0)
            return r;
    }
    // Also reached when no number is present, in which case the body is empty.
    return 1;
}

long ASNPkcs15RSAPrivateKeyObject::lenOfBody() const
{
    long n = 0;
    for (int i = 0; i < COMPONENTS; ++i)
        n += pkcs15Len(*list[i], isPresent(i));
    return n;
}

void ASNPkcs15RSAPrivateKeyObject::digestOfBody(LvHash* hash) const
{
    for (int i = 0; i < COMPONENTS; ++i)
        if (isPresent(i))
            list[i]->computeDigest(hash);
}

int ASNPkcs15RSAPrivateKeyObject::build(const unsigned char* n, unsigned long nLen, const unsigned char* e,
                                        unsigned long eLen, const unsigned char* d, unsigned long dLen,
                                        const unsigned char* p, unsigned long pLen, const unsigned char* q,
                                        unsigned long qLen, const unsigned char* dp, unsigned long dpLen,
                                        const unsigned char* dq, unsigned long dqLen, const unsigned char* qi,
                                        unsigned long qiLen)
{
    // The argument order n, e, d, p, q, dp, dq, qi matches the table order, so one index serves
    // bytes, lengths and members. The old contents are dropped before anything is stored; after a
    // return of 0, numbers stored so far remain and are marked present.
    PKCS15_ASSERT_NOT_CONST();
    const unsigned char* bytes[COMPONENTS] = {n, e, d, p, q, dp, dq, qi};
    const unsigned long lengths[COMPONENTS] = {nLen, eLen, dLen, pLen, qLen, dpLen, dqLen, qiLen};
    clean();
    for (int i = 0; i < COMPONENTS; ++i) {
        if (bytes[i] == nullptr || lengths[i] == 0)
            continue;
        // Leaves room for the padding octet: 0x7FFFFFFE + 1 is 0x7FFFFFFF, which still fits a
        // 32-bit signed long.
        if (lengths[i] > 0x7FFFFFFEUL)
            return 0;
        // A leading zero octet keeps a value with its top bit set non-negative.
        const bool pad = (bytes[i][0] & 0x80) != 0;
        char* c = list[i]->allocate(static_cast<long>(lengths[i] + (pad ? 1 : 0)));
        if (c == nullptr)
            return 0;
        // Provides the padding octet. With pad set, the bytes C1 05 become 00 C1 05; without it,
        // the loop overwrites this zero with the first byte, so 41 05 stays 41 05.
        c[0] = 0;
        for (unsigned long k = 0; k < lengths[i]; ++k)
            c[k + (pad ? 1 : 0)] = static_cast<char>(bytes[i][k]);
        setPresent(i, true);
    }
    return 1;
}

// Copies the numbers one by one and leaves the table alone, since its pointers must keep referring
// to this object's own members. Numbers absent in the source end up empty because of the clean()
// before the loop.
ASNPkcs15RSAPrivateKeyObject& ASNPkcs15RSAPrivateKeyObject::operator=(const ASNPkcs15RSAPrivateKeyObject& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    for (int i = 0; i < COMPONENTS; ++i)
        if (other.isPresent(i))
            *list[i] = *other.list[i];
    presence = other.presence;
    return *this;
}

// The presence words must match first; after that, checking the flag on one side covers both.
// Values of absent numbers are not compared.
bool ASNPkcs15RSAPrivateKeyObject::operator==(const ASNPkcs15RSAPrivateKeyObject& other) const
{
    if (presence != other.presence)
        return false;
    for (int i = 0; i < COMPONENTS; ++i)
        if (isPresent(i) && !(static_cast<const ASNoctstr&>(*list[i]) == *other.list[i]))
            return false;
    return true;
}

namespace {

// The PKCS#1 key's components in the order of the eight [0] to [7].
template <class K>
auto pkcs1Components(K& key)
{
    using I = std::conditional_t<std::is_const<K>::value, const ASNinteger*, ASNinteger*>;
    // The element type follows the constness of the key, so build() gets read-only pointers and
    // prvExport() writable ones. The order must stay that of the member table, as both callers
    // pair entries by index.
    return std::array<I, ASNPkcs15RSAPrivateKeyObject::COMPONENTS>{
        &key.modulus, &key.publicExponent, &key.privateExponent, &key.prime1,
        &key.prime2,  &key.exponent1,      &key.exponent2,       &key.coefficient};
}

}  // namespace

bool ASNPkcs15RSAPrivateKeyObject::build(const RSAPrivateKey& key)
{
    PKCS15_ASSERT_NOT_CONST();
    clean();
    auto src = pkcs1Components(key);
    for (int i = 0; i < COMPONENTS; ++i) {
        *list[i] = *src[i];
        setPresent(i, true);
    }
    return true;
}

bool ASNPkcs15RSAPrivateKeyObject::pubExport(RSAPublicKey& key) const
{
    // Index 0 is the modulus and index 1 the public exponent.
    if (!isPresent(0) || !isPresent(1))
        return false;
    // The exponent is not set if setting the modulus fails.
    return key.setModulus(modulus) && key.setPublicExponent(publicExponent);
}

bool ASNPkcs15RSAPrivateKeyObject::prvExport(RSAPrivateKey& key) const
{
    // All flags are checked before the first copy, so a missing number cannot leave the target key
    // half overwritten.
    for (int i = 0; i < COMPONENTS; ++i)
        if (!isPresent(i))
            return false;
    auto dst = pkcs1Components(key);
    for (int i = 0; i < COMPONENTS; ++i) {
        *dst[i] = *list[i];
        // The key's converted form no longer matches its components.
        key.cachedKeyReady = false;
    }
    return true;
}
