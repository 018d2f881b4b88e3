// RSAPublicKey: encoding, conversions to and from the crypto library's key,
// and the kept key.
#define ASN_UNIT "libfmtasn/libx509/rsapukey"
#include "rsapukey.h"

#include <new>

#include "LvOctMem.h"
#include "asnassert.h"
#include "keyfields.h"

using namespace keyfields;

namespace {

// Largest modulus the key structures hand to the crypto library: 16384 bits.
const std::size_t MAX_MODULUS_OCTETS = 2048;

}  // namespace

// Holds a public key as two ASN.1 integers and converts it to and from the crypto library's key.
// The converted key sits in a shared holder that ensureKey() fills on first use. The methods that
// change a field swap in a new holder instead of emptying the old one, so copies still sharing the
// old one are unaffected. Assignment and shareKeptKey() let equal keys use one holder. Code that
// writes the public fields directly must call cachePubKey() afterwards, or an earlier conversion
// stays in use.
RSAPublicKey::RSAPublicKey(unsigned char t)
    : ASNsequenceF(t), modulus(), publicExponent(), dataHash(nullptr),
      pkcs1Scheme(), rawScheme(), kept(std::make_shared<KeptKey>())
{
}

RSAPublicKey::~RSAPublicKey()
{
    // The object owns dataHash; deleting a null pointer does nothing, so no test is needed.
    delete dataHash;
    dataHash = nullptr;
}

void RSAPublicKey::clean()
{
    modulus.clean();
    publicExponent.clean();
    modulus.flags &= ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY);
    publicExponent.flags &= ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY);
    renewKeptKey();
}

long RSAPublicKey::read_contents(GenericFile* file, long length)
{
    // Replaced before reading, so that a read failing halfway cannot leave a conversion of the
    // previous fields in use.
    renewKeptKey();
    // Reading, writing, length and digest must list the same fields in the same order, or the
    // length and digest would not match the octets written.
    ASNobject* const fields[] = {&modulus, &publicExponent};
    return readFields(*this, file, length, fields, 2);
}

long RSAPublicKey::write_contents(GenericFile* file) const
{
    const ASNobject* const fields[] = {&modulus, &publicExponent};
    return writeFields(file, fields, 2);
}

long RSAPublicKey::lenOfBody() const
{
    const ASNobject* const fields[] = {&modulus, &publicExponent};
    return lengthOfFields(fields, 2);
}

void RSAPublicKey::digestOfBody(LvHash* hash) const
{
    const ASNobject* const fields[] = {&modulus, &publicExponent};
    digestFields(hash, fields, 2);
}

bool RSAPublicKey::setModulus(const ASNinteger& n)
{
    renewKeptKey();
    return copyInteger(modulus, n);
}

bool RSAPublicKey::setPublicExponent(const ASNinteger& e)
{
    renewKeptKey();
    return copyInteger(publicExponent, e);
}

bool RSAPublicKey::setModulus(const unsigned char* octets, unsigned long count)
{
    renewKeptKey();
    return modulus.buildNonNegative(octets, count) == 1;
}

bool RSAPublicKey::setPublicExponent(const unsigned char* octets, unsigned long count)
{
    renewKeptKey();
    return publicExponent.buildNonNegative(octets, count) == 1;
}

// Goes through the octet setters, so the sign is not kept: the single octet 80, which is -128 as
// an INTEGER, is stored as 128. If the second step fails, the new modulus stays in place.
bool RSAPublicKey::build(const ASNinteger& n, const ASNinteger& e)
{
    if (!setModulus(octetsOf(n), countOf(n)))
        return false;
    return setPublicExponent(octetsOf(e), countOf(e));
}

bool RSAPublicKey::build(const LvRsaPublicKey& key)
{
    try {
        const unsigned int len = key.getKeyOctets();
        if (len < 1)
            return false;
        renewKeptKey();
        // One buffer serves both values, which is why the modulus is stored before the exponent is
        // fetched over it.
        LvOctMem scratch(len);
        unsigned int got = key.getN(scratch, len);
        if (got == 0 || !setModulus(scratch, got))
            return false;
        got = key.getE(scratch, len);
        if (got == 0 || !setPublicExponent(scratch, got))
            return false;
        return true;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

// After false, `key` may already hold the modulus, so it is usable only after true.
bool RSAPublicKey::pubExport(LvRsaPublicKey& key) const
{
    // A hostile modulus beyond the supported size is refused before any arithmetic.
    if (significantOctets(modulus) > MAX_MODULUS_OCTETS)
        return false;
    try {
        key.setN(octetsOf(modulus), countOf(modulus));
        key.setE(octetsOf(publicExponent), countOf(publicExponent));
        return key.isReady();
    } catch (const LvWrongSyntaxException&) {
        return false;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

void RSAPublicKey::renewKeptKey() { kept = std::make_shared<KeptKey>(); }

bool RSAPublicKey::cachePubKey()
{
    renewKeptKey();
    return ensureKey();
}

bool RSAPublicKey::ensureKey()
{
    if (!kept)
        renewKeptKey();
    KeptKey& k = *kept;
    // The acquire load pairs with the release store below: a thread that sees `built` set also
    // sees `usable` and `key` without taking the lock. A false result is kept too, so an unusable
    // key is not converted again until the holder is replaced.
    if (k.built.load(std::memory_order_acquire))
        return k.usable;
    std::lock_guard<std::mutex> guard(k.lock);
    // Tested again under the lock, since another thread may have finished the build while this one
    // waited. Relaxed order is enough because the mutex already orders the two.
    if (!k.built.load(std::memory_order_relaxed)) {
        std::unique_ptr<LvRsaPublicKey> key(new LvRsaPublicKey());
        // An exception leaves the key unbuilt: the next use tries again.
        k.usable = pubExport(*key);
        k.key = std::move(key);
        k.built.store(true, std::memory_order_release);
    }
    return k.usable;
}

void RSAPublicKey::shareKeptKey(const RSAPublicKey& other)
{
    // The holder is taken over without any later comparison, so differing fields must be turned
    // away here.
    if (this == &other || !other.kept || !(*this == other))
        return;
    kept = other.kept;
}

int RSAPublicKey::keyBytes() const
{
    const std::size_t n = significantOctets(modulus);
    // A modulus without significant octets still counts as one octet.
    return n == 0 ? 1 : static_cast<int>(n);
}

// Counts whole octets, not the exact bit length: a 1025-bit modulus takes 129 octets and gives
// 1032.
int RSAPublicKey::keyBits() const { return keyBytes() * 8; }

RSAPublicKey& RSAPublicKey::operator=(const RSAPublicKey& other)
{
    if (this == &other)
        return *this;
    modulus = other.modulus;
    publicExponent = other.publicExponent;
    // Comes before the sharing, which does nothing when the source has no holder; the conversion
    // of the old fields would then remain.
    renewKeptKey();
    shareKeptKey(other);
    takeLengthForms(other);
    return *this;
}

bool RSAPublicKey::operator==(const RSAPublicKey& other) const
{
    return sameOctets(modulus, other.modulus) && sameOctets(publicExponent, other.publicExponent);
}
