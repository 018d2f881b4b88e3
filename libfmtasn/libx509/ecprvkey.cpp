// EC private key: encoding, public-point derivation and ECDSA signing.
#include "ecprvkey.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "LvException.h"
#include "LvHashFactory.h"
#include "ZirizException.h"
#include "asnany.h"

namespace {

const char kUnit[] = "libfmtasn/libx509/ecprvkey";

// Throws instead of ending the process. The line number is whatever the caller passes, so it
// serves as a fixed label for the failed check and need not match the position in the source.
[[noreturn]] void assertFailed(const char* expr, int line)
{
    throw ZirizException(std::string("Assertion ") + expr + " failed in " + kUnit, line);
}

// A buffer for key octets, wiped when it goes.
struct WipedBuf {
    // The vector starts out as all zero octets, and ECPrivateKey::build relies on that for its
    // left padding. The size is never changed afterwards: growing would move the octets and leave
    // an unwiped copy behind.
    explicit WipedBuf(std::size_t n) : v(n) {}
    ~WipedBuf()
    {
        // Writes through a volatile pointer have to be carried out; plain writes to memory that is
        // about to be freed could be optimised away.
        volatile unsigned char* p = v.data();
        for (std::size_t i = 0; i < v.size(); ++i)
            p[i] = 0;
    }
    unsigned char* data() { return v.data(); }
    std::vector<unsigned char> v;
};

const unsigned char* uoct(const ASNoctstr& v) { return reinterpret_cast<const unsigned char*>(v.getMemory()); }
unsigned int ulen(const ASNoctstr& v) { return static_cast<unsigned int>(v.getContentsLength()); }

// Folds every positive result into 1 and passes zero and negative ones on unchanged, so that
// callers need a single test, r <= 0.
long writeOpt(GenericFile* file, const ASNobject& o)
{
    long r = o.write(file);
    return r > 0 ? 1 : r;
}

}  // namespace

ECPrivateKey::ECPrivateKey(unsigned char tag)
    : ASNsequenceF(tag), lvDomain(nullptr), explicitDomain(0x30), keyLoaded(false), version(0), privateKey(0),
      parameters(0xA0), publicKey(0xA1), hasParameters(false), hasPublicKey(false)
{
    version = 1ull;
    // An EXPLICIT tag wraps a complete inner element and is therefore constructed: 0xA0 is context
    // class 0x80 plus constructed bit 0x20 plus number 0, and 0xA1 the same with number 1.
    parameters.flags |= ASN_FLAG_TAGGED | ASN_FLAG_CONSTRUCTED;
    publicKey.flags |= ASN_FLAG_TAGGED | ASN_FLAG_CONSTRUCTED;
}

ECPrivateKey::~ECPrivateKey() = default;

// The inner values of parameters and publicKey stay in memory, but with both flags false they are
// not written, digested or compared. Clearing lvDomain and keyLoaded makes the next signature set
// up its crypto form anew.
void ECPrivateKey::cleanEC()
{
    version = 1ull;
    privateKey.clean();
    keyLoaded = false;
    hasParameters = false;
    hasPublicKey = false;
    lvDomain = nullptr;
}

void ECPrivateKey::clean() { cleanEC(); }

// Reads the two mandatory elements, then the tagged optional ones, counting octets in consumed.
// Success is 1, and only when the elements fill the announced length exactly.
long ECPrivateKey::read_contents(GenericFile* file, long length)
{
    // Old state goes first, so that a read that fails halfway cannot leave a cached domain or key,
    // or a presence flag, from the previous contents.
    lvDomain = nullptr;
    keyLoaded = false;
    hasParameters = false;
    hasPublicKey = false;
    const unsigned char rf = static_cast<unsigned char>(flags & 0xFF);
    long consumed = 0;
    for (ASNobject* f : {static_cast<ASNobject*>(&version), static_cast<ASNobject*>(&privateKey)}) {
        // The body ended before both mandatory elements were seen.
        if (consumed >= length)
            return EASN_NOMATCH;
        long r = f->read(file, length - consumed, rf);
        if (r <= 0)
            return r;
        consumed += r;
    }
    while (consumed < length) {
        // The target depends on the tag, so the element is first taken in as ANY and its body is
        // then parsed into the matching member.
        ASNany any(TAG_ANY);
        long r = any.read(file, length - consumed, rf);
        if (r <= 0)
            return r;
        consumed += r;
        // [0] and [1] are EXPLICIT: only their constructed context identifiers.
        const int number = any.tag == 0xA0 ? 0 : any.tag == 0xA1 ? 1 : -1;
        ASNobject* inner;
        if (number == 0) {
            // A second [0] is refused rather than allowed to overwrite the first; the same goes
            // for [1] below.
            if (hasParameters)
                return EASN_NOMATCH;
            inner = &parameters.inner;
        } else if (number == 1) {
            if (hasPublicKey)
                return EASN_NOMATCH;
            inner = &publicKey.inner;
        } else {
            return EASN_NOMATCH;
        }
        const long n = any.lenOfBody();
        if (n <= 0)
            return EASN_NOMATCH;
        MemFile view(const_cast<char*>(any.getMemory()), n, 0, 0);
        long ri = inner->read(&view, n, 0);
        // Running out of memory is reported as such; other failures of the inner read count as
        // malformed input.
        if (ri == EASN_MEM)
            return EASN_MEM;
        // The inner element must fill its wrapper: if the wrapper holds 12 octets and the element
        // uses 10, the two left over make the key invalid.
        if (ri <= 0 || ri != n)
            return EASN_NOMATCH;
        // Set only after the inner value was read in full, so a true flag never stands for a
        // half-read member.
        if (number == 0)
            hasParameters = true;
        else
            hasPublicKey = true;
    }
    return consumed == length ? 1 : EASN_NOMATCH;
}

long ECPrivateKey::write_contents(GenericFile* file) const
{
    long r = writeOpt(file, version);
    if (r <= 0)
        return r;
    if ((r = writeOpt(file, privateKey)) <= 0)
        return r;
    if (hasParameters && (r = writeOpt(file, parameters)) <= 0)
        return r;
    if (hasPublicKey && (r = writeOpt(file, publicKey)) <= 0)
        return r;
    return 1;
}

// Must count the same elements under the same conditions as write_contents, because the length
// goes out ahead of the body in DER.
long ECPrivateKey::lenOfBody() const
{
    return version.getLength() + privateKey.getLength() + (hasParameters ? parameters.getLength() : 0) +
           (hasPublicKey ? publicKey.getLength() : 0);
}

// Feeds the elements in the order in which write_contents writes them; a new element has to be
// added to both and to lenOfBody.
void ECPrivateKey::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    privateKey.computeDigest(hash);
    if (hasParameters)
        parameters.computeDigest(hash);
    if (hasPublicKey)
        publicKey.computeDigest(hash);
}

// Without params the scalar is stored as given and both optional parts are dropped. With params it
// is brought to the curve's length, the curve is stored and the public point is derived.
bool ECPrivateKey::build(const unsigned char* d, unsigned long len, const ECDomainParameters* params)
{
    keyLoaded = false;
    if (params == nullptr) {
        hasParameters = false;
        hasPublicKey = false;
        return privateKey.build(reinterpret_cast<const char*>(d), len) > 0;
    }
    const int n = params->keyBytes();
    if (n > 0) {
        // With n = 32, a 33-octet scalar that begins with 00 loses that octet and fits, while a
        // 31-octet one gets a zero in front. A scalar still longer than n after stripping is
        // refused.
        while (len > 0 && d != nullptr && *d == 0) {
            ++d;
            --len;
        }
        if (len > static_cast<unsigned long>(n))
            return false;
        WipedBuf buf(static_cast<std::size_t>(n));
        // When nothing is left to copy, d may be null, which memcpy does not allow even for zero
        // octets.
        if (len > 0)
            std::memcpy(buf.data() + (n - len), d, len);
        if (privateKey.build(reinterpret_cast<const char*>(buf.data()), static_cast<unsigned long>(n)) <= 0)
            return false;
    } else if (privateKey.build(reinterpret_cast<const char*>(d), len) <= 0) {
        return false;
    }
    try {
        parameters.inner = *params;
    } catch (const std::exception&) {
        return false;
    }
    // The order matters: pubExport falls back on the stored parameters only if hasParameters is
    // true, and would hand back the previous public key if hasPublicKey were still true.
    hasParameters = true;
    hasPublicKey = false;
    lvDomain = nullptr;
    // The result is deliberately not part of the outcome: where the parameters yield no curve
    // domain, the key is still built, just without a public point.
    restorePublicKey(nullptr);
    return true;
}

bool ECPrivateKey::build(const ASNoctstr& d, const ECDomainParameters* params)
{
    return build(uoct(d), static_cast<unsigned long>(d.getContentsLength()), params);
}

// The contents of a positive INTEGER carry an extra 00 when the top bit is set, as 128 is held as
// 00 80; with curve parameters the called overload strips it.
bool ECPrivateKey::build(const ASNinteger& d, const ECDomainParameters* params)
{
    return build(uoct(d), static_cast<unsigned long>(d.getContentsLength()), params);
}

// Takes over the scalar alone, at the length the library writes it. The curve of the given key is
// not carried over, so parameters have to come from elsewhere before signing.
bool ECPrivateKey::build(const LvGeneralDsaPrivateKey& key)
{
    keyLoaded = false;
    hasParameters = false;
    hasPublicKey = false;
    try {
        WipedBuf buf(2048);
        const unsigned int n = key.getLogH(buf.data(), 2048);
        if (n == 0)
            return false;
        return privateKey.build(reinterpret_cast<const char*>(buf.data()), n) > 0;
    } catch (const LvException&) {
        return false;
    }
}

// Only the two listed exceptions become result codes. Other library exceptions pass through, which
// is why pubExport calls this inside its own try block.
int ECPrivateKey::prvExport(LvGeneralDsaPrivateKey& key) const
{
    try {
        key.setLogH(uoct(privateKey), ulen(privateKey));
    } catch (const LvMemException&) {
        return 1;
    } catch (const LvWrongSyntaxException&) {
        return 2;
    }
    return 0;
}

// A stored public key is returned at once, even if params is given. Otherwise the point is
// computed on the curve from params, or on the key's own when params is null.
bool ECPrivateKey::pubExport(ECPublicKey& out, const ECDomainParameters* params) const
{
    if (hasPublicKey) {
        out = publicKey.inner;
        return true;
    }
    const ECDomainParameters* p = params != nullptr ? params : (hasParameters ? &parameters.inner : nullptr);
    if (p == nullptr)
        return false;
    try {
        LvGeneralDsaPrivateKey k;
        if (prvExport(k) != 0)
            return false;
        const LvGeneralDsaKeyDomain* d = p->getLvDomain();
        if (d == nullptr)
            return false;
        k.setDomain(d);
        if (d->getGroup() == nullptr || d->getGen() == nullptr)
            return false;
        // The public point is the generator multiplied by the private scalar. The unique_ptr owns
        // the result, which stays alive until its octets have been written out below.
        std::unique_ptr<LvGroupElem> q(d->getGroup()->createMultiple(k.getLogH(), d->getGen()));
        if (!q)
            return false;
        k.setH(q.get());
        if (k.getH() == nullptr)
            return false;
        std::vector<unsigned char> buf(2048);
        const unsigned int n = k.getH(buf.data(), 2048);
        if (n == 0)
            return false;
        // Turns the hybrid forms 06 and 07 into the uncompressed form 04, which has the same x and
        // y after it: 07 & 4 is nonzero, so 07 becomes 04. The compressed forms 02 and 03 lack
        // that bit and stay.
        if (buf[0] & 4)
            buf[0] = 4;
        out.keyLoaded = false;
        return out.ASNbitstr::build(reinterpret_cast<const char*>(buf.data()), n, 0) == 1;
    } catch (const LvException&) {
        return false;
    }
}

bool ECPrivateKey::pubExport(ASNoctstr& out, const ECDomainParameters* params) const
{
    ECPublicKey tmp;
    return pubExport(tmp, params) && tmp.pubExport(out);
}

// Here the exporting call on the public key reports success as 0, unlike the bool overload used
// above.
bool ECPrivateKey::pubExport(LvGeneralDsaPublicKey& out) const
{
    ECPublicKey tmp;
    return pubExport(tmp, nullptr) && tmp.pubExport(out) == 0;
}

// Works on a temporary, so a failure leaves publicKey and its flag alone. While hasPublicKey is
// true, pubExport returns the stored point and nothing is recomputed; build clears the flag first
// for that reason.
bool ECPrivateKey::restorePublicKey(const ECDomainParameters* params)
{
    ECPublicKey tmp;
    if (!pubExport(tmp, params))
        return false;
    publicKey.inner = tmp;
    hasPublicKey = true;
    return true;
}

bool ECPrivateKey::resolveDomain()
{
    // One key may sign for several threads at once (a server key, many
    // connections): its crypto form is built once, under the lock.
    static std::mutex building;
    std::lock_guard<std::mutex> hold(building);
    // A domain already set, for instance by bindExplicit, takes precedence over the key's own
    // parameters.
    if (lvDomain == nullptr && hasParameters)
        lvDomain = parameters.inner.getLvDomain();
    if (lvDomain == nullptr)
        return false;
    // keyLoaded is set last: if a library call throws, it remains false and the next attempt
    // starts over. Code that changes privateKey or lvDomain must reset it, or signing would go on
    // with the old scalar or curve.
    if (!keyLoaded) {
        lvKey.setLogH(uoct(privateKey), ulen(privateKey));
        lvKey.setDomain(lvDomain);
        signer.setPrivateKey(&lvKey);
        keyLoaded = true;
    }
    return true;
}

// Does the costly set-up ahead of the first signature and tells whether the key could sign;
// library exceptions become false.
bool ECPrivateKey::loadDomain()
{
    try {
        if (!resolveDomain())
            return false;
        return lvKey.isReadyToPrivate();
    } catch (const LvException&) {
        return false;
    }
}

// The other overloads all end here. Results follow the table in the class declaration, except that
// a null digest throws; that check stands before the try block.
int ECPrivateKey::createSignature(const unsigned char* digest, int len, LvRbg* rbg, DSASignature& sig)
{
    if (digest == nullptr)
        assertFailed("digest != NULL", 695);
    if (len < 0)
        return -3;
    try {
        if (!resolveDomain())
            return -4;
        if (!lvKey.isReadyToPrivate())
            return -3;
        // With the caller's generator the scheme lives per call, so that
        // concurrent signers never swap generators; without one the key's
        // own scheme keeps the generator it was last given.
        LvGeneralDsaSig own;
        LvGeneralDsaSig* scheme = &signer;
        if (rbg != nullptr) {
            own.setPrivateKey(&lvKey);
            own.setRbg(rbg);
            scheme = &own;
        }
        // Room for two integers as long as the group order, plus 16 octets: a 32-octet order gives
        // 2 * 32 + 16 = 80.
        const unsigned int cap = 2 * static_cast<const LvN&>(lvDomain->getGenOrder()).octets() + 16;
        std::vector<unsigned char> buf;
        try {
            // Caught on its own so that exhausted memory gives 0 and not the -3 used for library
            // failures.
            buf.resize(cap);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        // Without a generator the library refuses to sign: a nonce is never
        // made up from predictable data.
        const unsigned int n = scheme->sign(digest, static_cast<unsigned int>(len), buf.data(), cap);
        return sig.build(buf.data(), n) ? 1 : 0;
    } catch (const LvException&) {
        return -3;
    }
}

int ECPrivateKey::createSignature(const unsigned char* digest, int len, LvHashAlgo algo, LvRbg* rbg,
                                  DSASignature& sig)
{
    // A 20-octet digest passed with a 32-octet hash algorithm gives -1 before any key is touched.
    if (len < 0 || static_cast<unsigned int>(len) != LvGenericHash::getGenericHashOctets(algo))
        return -1;
    return createSignature(digest, len, rbg, sig);
}

int ECPrivateKey::digestOf(const ASNobject* obj, LvHashAlgo algo, unsigned char* out, int line,
                           unsigned int& n) const
{
    if (obj == nullptr)
        assertFailed("objToDigest != NULL", line);
    n = LvGenericHash::getGenericHashOctets(algo);
    // Callers provide 64 octets, so an algorithm with a longer digest, or one of unknown length 0,
    // is turned away before anything is written.
    if (n == 0 || n > 64)
        return -1;
    obj->computeDigest(algo, out, 64);
    return 1;
}

int ECPrivateKey::createSignature(const ASNobject* objToDigest, LvHashAlgo algo, LvRbg* rbg, DSASignature& sig)
{
    unsigned char digest[64];
    unsigned int n = 0;
    int r = digestOf(objToDigest, algo, digest, 585, n);
    if (r != 1)
        return r;
    // The overload without an algorithm is enough, since n was taken from the algorithm itself.
    return createSignature(digest, static_cast<int>(n), rbg, sig);
}

int ECPrivateKey::toBitString(int r, const DSASignature& tmp, ASNbitstr& sig)
{
    if (r != 1)
        return r;
    return sig.build(tmp) == 1 ? 1 : 0;
}

int ECPrivateKey::createSignature(const unsigned char* digest, int len, LvRbg* rbg, ASNbitstr& sig)
{
    DSASignature tmp;
    // toBitString receives tmp by reference, so it sees the finished signature in whichever order
    // the arguments are evaluated.
    return toBitString(createSignature(digest, len, rbg, tmp), tmp, sig);
}

int ECPrivateKey::createSignature(const unsigned char* digest, int len, LvHashAlgo algo, LvRbg* rbg,
                                  ASNbitstr& sig)
{
    DSASignature tmp;
    return toBitString(createSignature(digest, len, algo, rbg, tmp), tmp, sig);
}

int ECPrivateKey::createSignature(const ASNobject* objToDigest, LvHashAlgo algo, LvRbg* rbg, ASNbitstr& sig)
{
    unsigned char digest[64];
    unsigned int n = 0;
    int r = digestOf(objToDigest, algo, digest, 872, n);
    if (r != 1)
        return r;
    DSASignature tmp;
    return toBitString(createSignature(digest, static_cast<int>(n), rbg, tmp), tmp, sig);
}

// Copies the domain into the key, so that the pointer kept in lvDomain does not depend on the
// caller's object. The binding outlasts the call: later signatures without a domain argument use
// this curve until lvDomain is reset or another domain is bound.
int ECPrivateKey::bindExplicit(const ECSpecifiedDomain& d)
{
    try {
        explicitDomain = d;
    } catch (const std::exception&) {
        // With the copy incomplete, the key is left without a bound domain instead of pointing
        // into a half-assigned one.
        lvDomain = nullptr;
        keyLoaded = false;
        return 0;
    }
    // The scalar may have been loaded for another curve, so it is loaded again with the new
    // domain.
    keyLoaded = false;
    lvDomain = explicitDomain.getLvDomain();
    return lvDomain == nullptr ? -5 : 1;
}

int ECPrivateKey::createSignature(const ECSpecifiedDomain& d, const unsigned char* digest, int len, LvRbg* rbg,
                                  DSASignature& sig)
{
    int r = bindExplicit(d);
    return r != 1 ? r : createSignature(digest, len, rbg, sig);
}

int ECPrivateKey::createSignature(const ECSpecifiedDomain& d, const unsigned char* digest, int len, LvHashAlgo algo,
                                  LvRbg* rbg, DSASignature& sig)
{
    int r = bindExplicit(d);
    return r != 1 ? r : createSignature(digest, len, algo, rbg, sig);
}

int ECPrivateKey::createSignature(const ECSpecifiedDomain& d, const ASNobject* objToDigest, LvHashAlgo algo,
                                  LvRbg* rbg, DSASignature& sig)
{
    // A failed binding returns 0 or -5 here, before the object is digested.
    int r = bindExplicit(d);
    return r != 1 ? r : createSignature(objToDigest, algo, rbg, sig);
}

int ECPrivateKey::createSignature(const ECSpecifiedDomain& d, const unsigned char* digest, int len, LvRbg* rbg,
                                  ASNbitstr& sig)
{
    int r = bindExplicit(d);
    return r != 1 ? r : createSignature(digest, len, rbg, sig);
}

int ECPrivateKey::createSignature(const ECSpecifiedDomain& d, const unsigned char* digest, int len, LvHashAlgo algo,
                                  LvRbg* rbg, ASNbitstr& sig)
{
    int r = bindExplicit(d);
    return r != 1 ? r : createSignature(digest, len, algo, rbg, sig);
}

int ECPrivateKey::createSignature(const ECSpecifiedDomain& d, const ASNobject* objToDigest, LvHashAlgo algo,
                                  LvRbg* rbg, ASNbitstr& sig)
{
    int r = bindExplicit(d);
    return r != 1 ? r : createSignature(objToDigest, algo, rbg, sig);
}

// Prefers the curve's size, then the public key's. The last resort counts stored octets and can
// exceed the curve size: a 521-bit key kept in 66 octets gives 528.
int ECPrivateKey::keyBits() const
{
    if (hasParameters)
        return parameters.inner.keyBits();
    if (hasPublicKey)
        return publicKey.inner.keyBits();
    return prvKeyBits();
}

ECPrivateKey& ECPrivateKey::operator=(const ECPrivateKey& other)
{
    if (this == &other)
        return *this;
    version = other.version;
    privateKey = other.privateKey;
    hasParameters = other.hasParameters;
    hasPublicKey = other.hasPublicKey;
    if (hasParameters)
        parameters.inner = other.parameters.inner;
    if (hasPublicKey)
        publicKey.inner = other.publicKey.inner;
    keyLoaded = false;
    // The other key's lvDomain may belong to its explicitDomain and end with it, so it is not
    // copied. A curve bound through bindExplicit is thus lost in the copy, which resolves its
    // domain from its parameters.
    lvDomain = nullptr;
    takeLengthForms(other);
    return *this;
}

// Compares the encoded fields only, not the crypto state. Two keys with the same scalar differ if
// just one of them carries a public key or parameters.
bool ECPrivateKey::operator==(const ECPrivateKey& other) const
{
    if (!(version == other.version) || !(privateKey == other.privateKey))
        return false;
    if (hasParameters != other.hasParameters || hasPublicKey != other.hasPublicKey)
        return false;
    if (hasParameters && !(parameters.inner == other.parameters.inner))
        return false;
    if (hasPublicKey && !(publicKey.inner == other.publicKey.inner))
        return false;
    return true;
}
