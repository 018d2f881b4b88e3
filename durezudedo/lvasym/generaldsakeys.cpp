// Keys over a discrete-logarithm domain, key generation and its self-test.
#include <memory>
#include <vector>

#include "LvException.h"
#include "lvcryptoep/lvcryptoep.h"
#include "lvnumbers/lvctcheck.h"
#include "lvdlinternal.h"
#include "lvgeneraldsa.h"

namespace {

// Ties a private number and a public group element to a shared domain, and generates and tests
// such pairs. A key accepts only a domain already marked valid; it keeps a pointer to it, so the
// domain has to outlive the key, while the element H is owned by the key and created by the
// domain's group. Generation draws d, computes d·G and fills both keys, then proves the pair by a
// trial signature or, for agreement keys, by recomputing d·G. Orders with the right reduction data
// take a path on fixed words that clears its temporary copies of d.
void requireValidDomain(const LvGeneralDsaKeyDomain* d, const char* func) {
    (void)func;
    // A null domain is accepted and detaches the key, after which setH() throws until a new domain
    // is set.
    if (!d) return;
    if (d->isValid() == LV_INVALID)
        LV_THROW(LvInvalidKeyException, "Key domain is INVALID.", "setDomain(const LvGeneralDsaKeyDomain*)");
    if (d->isValid() == LV_UNCHECKED)
        LV_THROW(LvInvalidKeyException, "Key domain is UNCHECKED.", "setDomain(const LvGeneralDsaKeyDomain*)");
}

// A new element decoded by (or copied into) the domain's group, checked before
// the caller releases anything.
LvGroupElem* newElement(const LvGeneralDsaKeyDomain* d, const unsigned char* oct, unsigned int len,
                        const LvGroupElem* elem, bool fromOctets) {
    // Both tests come before the group is used, and the caller still holds its old element if one
    // of them or the decoding throws.
    if (!d) LV_THROW(LvNotInitException, "Uninitialised domain.", "setH");
    if (!d->getGroup()) LV_THROW(LvNotInitException, "Uninitialised group.", "setH");
    return fromOctets ? d->getGroup()->createNew(oct, len) : d->getGroup()->createNew(elem);
}

unsigned int encodeElement(const LvGeneralDsaKeyDomain* d, const LvGroupElem* h, unsigned char* oct,
                           unsigned int len) {
    if (!d) LV_THROW(LvNotInitException, "Uninitialised domain.", "getH(unsigned char*, unsigned int) const");
    if (!d->getGroup() || !h)
        LV_THROW(LvNotInitException, "Uninitialised group or public key.", "getH(unsigned char*, unsigned int) const");
    return d->getGroup()->asOctetString(h, oct, len);
}

unsigned int elementBits(const LvGeneralDsaKeyDomain* d, const LvGroupElem* h) {
    if (!d || !d->getGroup()) LV_THROW(LvNotInitException, "Uninitialised group.", "getKeyBits() const");
    // Without a public element the generator supplies the length, so a key with only a domain
    // already reports a size.
    const LvGroupElem* e = h ? h : d->getGen();
    if (!e) return 0;
    return 8 * d->getGroup()->getOctetStringEncodingLen(e);
}

}  // namespace

// ---- private key ----

LvGeneralDsaPrivateKey::LvGeneralDsaPrivateKey() : domain(nullptr), log(0, 1), H(nullptr) {}

LvGeneralDsaPrivateKey::LvGeneralDsaPrivateKey(const LvGeneralDsaPrivateKey& other)
    : LvPrivateKey(other), domain(other.domain), log(other.log), H(nullptr) {
    // The domain is shared, but each key deletes its own H, so the copy needs a separate element.
    if (other.H && domain && domain->getGroup()) H = domain->getGroup()->createNew(other.H);
}

LvGeneralDsaPrivateKey& LvGeneralDsaPrivateKey::operator=(const LvGeneralDsaPrivateKey& other) {
    if (this == &other) return *this;
    LvCryptoMech::operator=(other);
    // Created by the other key's domain, not the present one, and before the old element is
    // deleted, so an exception leaves this key unchanged in domain, number and element.
    LvGroupElem* h = (other.H && other.domain && other.domain->getGroup())
                         ? other.domain->getGroup()->createNew(other.H)
                         : nullptr;
    delete H;
    H = h;
    domain = other.domain;
    log = other.log;
    return *this;
}

LvGeneralDsaPrivateKey::~LvGeneralDsaPrivateKey() {
    delete H;
    H = nullptr;
    log = 0u;
}

// The size of a private key is the bit length of n, whereas the public key counts the bits of its
// encoded element.
unsigned int LvGeneralDsaPrivateKey::getKeyBits() const { return domain ? domain->getGenOrder().bits() : 0; }
bool LvGeneralDsaPrivateKey::isReadyToPublic() const { return false; }
bool LvGeneralDsaPrivateKey::isReadyToPrivate() const {
    // A zero key is refused; the test shows only that.
    return !longIsZeroPublic(log.words(), log.digits()) && domain != nullptr && domain->isCompleat();
}
unsigned int LvGeneralDsaPrivateKey::getPublicKeyBits() const { return elementBits(domain, H); }

void LvGeneralDsaPrivateKey::setDomain(const LvGeneralDsaKeyDomain* d) {
    requireValidDomain(d, "LvGeneralDsaPrivateKey::setDomain");
    // Only the pointer changes. An element already held stays as the old group made it, so setH()
    // has to follow a change of group.
    domain = d;
}
const LvGeneralDsaKeyDomain* LvGeneralDsaPrivateKey::getDomain() const { return domain; }

unsigned int LvGeneralDsaPrivateKey::getLogH(unsigned char* oct, unsigned int len) const {
    // 0 reports a buffer that is too short; nothing is written then.
    if (len < log.octets()) return 0;
    return log.asOctetString(oct, len, false);
}
const LvN& LvGeneralDsaPrivateKey::getLogH() const { return log; }
// The number is stored without a range check or reduction, and it does not update H.
// isConsistentAgreementKeyPair() is the check that the two belong together.
void LvGeneralDsaPrivateKey::setLogH(const unsigned char* oct, unsigned int len) { log = LvN(oct, len, 0); }
void LvGeneralDsaPrivateKey::setLogH(const LvN& d) { log = d; }

unsigned int LvGeneralDsaPrivateKey::getH(unsigned char* oct, unsigned int len) const {
    return encodeElement(domain, H, oct, len);
}
const LvGroupElem* LvGeneralDsaPrivateKey::getH() const { return H; }

void LvGeneralDsaPrivateKey::setH(const unsigned char* oct, unsigned int len) {
    // The new element is complete before the old one is deleted, so octets that do not decode
    // leave the key as it was.
    LvGroupElem* h = newElement(domain, oct, len, nullptr, true);
    delete H;
    H = h;
}

void LvGeneralDsaPrivateKey::setH(const LvGroupElem* elem) {
    LvGroupElem* h = newElement(domain, nullptr, 0, elem, false);
    delete H;
    H = h;
}

// ---- public key ----

LvGeneralDsaPublicKey::LvGeneralDsaPublicKey() : domain(nullptr), H(nullptr) {}

LvGeneralDsaPublicKey::LvGeneralDsaPublicKey(const LvGeneralDsaPublicKey& other)
    : LvPublicKey(other), domain(other.domain), H(nullptr) {
    if (other.H && domain && domain->getGroup()) H = domain->getGroup()->createNew(other.H);
}

LvGeneralDsaPublicKey& LvGeneralDsaPublicKey::operator=(const LvGeneralDsaPublicKey& other) {
    if (this == &other) return *this;
    LvCryptoMech::operator=(other);
    // As for the private key, the element is created by the other key's group before the own one
    // is given up.
    LvGroupElem* h = (other.H && other.domain && other.domain->getGroup())
                         ? other.domain->getGroup()->createNew(other.H)
                         : nullptr;
    delete H;
    H = h;
    domain = other.domain;
    return *this;
}

LvGeneralDsaPublicKey::~LvGeneralDsaPublicKey() {
    delete H;
    H = nullptr;
}

unsigned int LvGeneralDsaPublicKey::getKeyBits() const { return elementBits(domain, H); }
bool LvGeneralDsaPublicKey::isReady() const { return domain != nullptr && domain->isCompleat() && H != nullptr; }

bool LvGeneralDsaPublicKey::isPartiallyValid() const {
    // A key that is not ready throws instead of returning false, so callers can tell missing data
    // from a bad element.
    if (!isReady())
        LV_THROW(LvNotInitException, "Public key is not properly initialised.",
                 "bool LvGeneralDsaPublicKey::isPartiallyValid() const");
    const LvGroup* g = domain->getGroup();
    // Membership is tested before the comparison with the neutral element. The order of H is left
    // open here; isValid() adds that test.
    if (!g->isMember(H)) return false;
    std::unique_ptr<LvGroupElem> o(g->createNew((const LvGroupElem*)nullptr));
    return !g->eq(H, o.get());
}

bool LvGeneralDsaPublicKey::isValid() const {
    if (!isReady())
        LV_THROW(LvNotInitException, "Public key is not properly initialised.",
                 "virtual bool LvGeneralDsaPublicKey::isValid() const");
    if (!isPartiallyValid()) return false;
    const LvGroup* g = domain->getGroup();
    // A curve that knows its number of points, equal to n: every member's
    // order divides n, so n·H is the neutral element without computing it.
    if (const LvCryptoEp* c = dynamic_cast<const LvCryptoEp*>(g))
        if (!(c->getPoints() == 0u) && c->getPoints() == LvN(domain->getGenOrder())) return true;
    std::unique_ptr<LvGroupElem> o(g->createNew((const LvGroupElem*)nullptr));
    // A member may still lie outside the generator's subgroup when the group is larger than n.
    // Modulo 2039 with n = 1019, the element 2038 is -1 and its multiple by n is -1 again, not 1,
    // so it is refused. H is public, so the public multiplication is enough.
    std::unique_ptr<LvGroupElem> m(g->createMultiplePublic(domain->getGenOrder(), H));
    return g->eq(m.get(), o.get());
}

void LvGeneralDsaPublicKey::setDomain(const LvGeneralDsaKeyDomain* d) {
    requireValidDomain(d, "LvGeneralDsaPublicKey::setDomain");
    domain = d;
}
const LvGeneralDsaKeyDomain* LvGeneralDsaPublicKey::getDomain() const { return domain; }
unsigned int LvGeneralDsaPublicKey::getH(unsigned char* oct, unsigned int len) const {
    return encodeElement(domain, H, oct, len);
}
const LvGroupElem* LvGeneralDsaPublicKey::getH() const { return H; }

void LvGeneralDsaPublicKey::setH(const unsigned char* oct, unsigned int len) {
    LvGroupElem* h = newElement(domain, oct, len, nullptr, true);
    delete H;
    H = h;
}

void LvGeneralDsaPublicKey::setH(const LvGroupElem* elem) {
    LvGroupElem* h = newElement(domain, nullptr, 0, elem, false);
    delete H;
    H = h;
}

// ---- key generation ----

// The function names the exception texts give.
#define LV_KEYGEN_FUNC \
    "void generateKeyPair(LvGeneralDsaPublicKey&, LvGeneralDsaPrivateKey&, const LvGeneralDsaKeyDomain*, LvRbg*)"
#define LV_AGREEMENT_KEYGEN_FUNC                                                                          \
    "void generateAgreementKeyPair(LvGeneralDsaPublicKey&, LvGeneralDsaPrivateKey&, const LvGeneralDsaKeyDomain*, " \
    "LvRbg*)"
// The exception of the generator in use.
#define LV_KEYGEN_THROW(agreement, cls, reason)                             \
    do {                                                                    \
        if (agreement) LV_THROW(cls, reason, LV_AGREEMENT_KEYGEN_FUNC);     \
        LV_THROW(cls, reason, LV_KEYGEN_FUNC);                              \
    } while (0)

namespace {

// d·G for d (n.digits() words) below n, Montgomery data on n: d padded by
// n to bits(n) + 1 bits on fixed words and multiplied on the secret path, the
// result made affine by the group's fixed inversion and only then published.
LvGroupElem* publicMultiple(const LvGeneralDsaKeyDomain* domain, const LvWord* d) {
    const LvModulus& n = domain->getGenOrder();
    const LvGroup* g = domain->getGroup();
    const unsigned c = n.digits();
    // One word more than n has, because the padded value is one bit longer than n and would not
    // fit when n fills its top word.
    LvWordMem pad(c + 1);
    // Adding n does not change the multiple, as n·G is neutral, but it gives each d the same bit
    // length. For n = 13 and d = 5 the padded value is 18, which has five bits, and 18·G = 5·G.
    lvdl::padNonce(pad.getWords(), d, n);
    std::unique_ptr<LvGroupElem> Q(g->createNew(static_cast<const LvGroupElem*>(nullptr)));
    // The length passed is fixed by n alone, so it tells nothing about the size of d.
    g->assignMultipleSecret(Q.get(), pad.getWords(), c + 1, n.bits() + 1, domain->getGen());
    longClear(pad.getWords(), c + 1);
    g->publishSecret(Q.get());
    // The caller takes ownership of the element.
    return Q.release();
}

// d uniform in [2, n − 2] and its public element d·G, set into both keys.
// Each draw of 2·octets(n) octets is reduced modulo n and drawn again while
// out of range; an order without Montgomery data keeps the division.
void drawKeyPair(LvGeneralDsaPublicKey& pub, LvGeneralDsaPrivateKey& priv, const LvGeneralDsaKeyDomain* domain,
                 LvRbg* rbg, bool agreement) {
    if (!domain || !domain->isCompleat()) LV_KEYGEN_THROW(agreement, LvNotInitException, "Domain is not compleat.");
    const LvModulus& n = domain->getGenOrder();
    // The range [2, n - 2] is empty for n = 3, where the loop below could not succeed, and holds a
    // single value for n = 4. From n = 5 on there is a choice, there between 2 and 3.
    if (n < 5u)
        LV_KEYGEN_THROW(agreement, LvArgumentRangeException, "Domain is too small to generate proper keys.");
    if (!rbg) LV_KEYGEN_THROW(agreement, LvNotInitException, "There is no random generator.");
    // Twice the length of n keeps the reduction nearly uniform: for a 256-bit n a draw has 512
    // bits, and the bias is around 2^-256.
    const unsigned int len = 2 * n.octets();
    LvN d(0, 1);
    std::unique_ptr<LvGroupElem> Q;
    // The same test selects the fixed-word path in isConsistentAgreementKeyPair(), so generation
    // and check treat an order alike.
    if (n.getReductionKind() == 1) {
        const unsigned c = n.digits();
        LvWordMem dw(c);
        lvdl::drawPrivate(dw.getWords(), rbg, len, n);
        Q.reset(publicMultiple(domain, dw.getWords()));
        d = lvdl::fixedNumber(dw.getWords(), c);
        // The words are cleared once both the public element and the number have been made from
        // them.
        longClear(dw.getWords(), c);
    } else {
        LvOctMem buf(len);
        // Leaves out 0, 1 and n - 1, whose public elements would be the neutral element, G and -G.
        // For n = 7 the accepted values are 2 to 5.
        const LvN upper = LvN(n) - 2u;
        unsigned draws = 0;
        do {
            lvdl::countDraw(draws);
            rbg->fillOctets(buf, len);
            d = LvN(buf, len, 0) % n;
        } while (d < 2u || d > upper);
        Q.reset(domain->getGroup()->createMultiple(d, domain->getGen()));
    }
    // setDomain() comes before setH(), which needs the group. It also throws for a domain that is
    // unchecked or invalid, a state that isCompleat() above does not look at.
    pub.setDomain(domain);
    pub.setH(Q.get());
    priv.setDomain(domain);
    // Each setH() creates an element of its own, so Q stays with the smart pointer and is freed on
    // return.
    priv.setH(Q.get());
    priv.setLogH(d);
    d = 0u;
}

}  // namespace

void generateKeyPair(LvGeneralDsaPublicKey& pub, LvGeneralDsaPrivateKey& priv, const LvGeneralDsaKeyDomain* domain,
                     LvRbg* rbg) {
    // Both keys are already filled when the test below runs, so after an exception their contents
    // are not to be used.
    drawKeyPair(pub, priv, domain, rbg, false);
    if (!isComplementaryKeyPair(pub, priv, rbg))
        LV_THROW(LvInvalidKeyException, "Key pair is not complementary.", LV_KEYGEN_FUNC);
}

// The key of one agreement signs nothing, so the signature test gives way to
// the check that the public element is d·G, a member other than the neutral
// element.
void generateAgreementKeyPair(LvGeneralDsaPublicKey& pub, LvGeneralDsaPrivateKey& priv,
                              const LvGeneralDsaKeyDomain* domain, LvRbg* rbg) {
    drawKeyPair(pub, priv, domain, rbg, true);
    if (!isConsistentAgreementKeyPair(pub, priv))
        LV_THROW(LvInvalidKeyException, "Key pair is not complementary.", LV_AGREEMENT_KEYGEN_FUNC);
}

bool isConsistentAgreementKeyPair(const LvGeneralDsaPublicKey& pub, const LvGeneralDsaPrivateKey& priv) {
    const LvGeneralDsaKeyDomain* domain = priv.getDomain();
    // The domains are compared by address: two objects with equal parameters do not count as the
    // same domain. Missing parts give false here, not an exception.
    if (!domain || pub.getDomain() != domain || !pub.getH() || !domain->getGroup() || !domain->getGen()) return false;
    const LvGroup* g = domain->getGroup();
    std::unique_ptr<LvGroupElem> o(g->createNew((const LvGroupElem*)nullptr));
    // Membership comes first, then the neutral element is ruled out, before the costlier
    // multiplication.
    if (!g->isMember(pub.getH()) || g->eq(pub.getH(), o.get())) return false;
    std::unique_ptr<LvGroupElem> q;
    const LvModulus& n = domain->getGenOrder();
    if (n.getReductionKind() == 1) {
        // The private value reduced on fixed words, as the signature reduces it.
        const unsigned c = n.digits();
        LvWordMem d(c);
        // Reduction modulo n does not change the multiple of G, and it brings the stored number
        // below n, as publicMultiple() requires.
        lvdl::reduceSecret(d.getWords(), priv.getLogH(), n);
        q.reset(publicMultiple(domain, d.getWords()));
        longClear(d.getWords(), c);
    } else {
        // Without the reduction data for fixed words the general multiplication takes the number
        // as it is stored.
        q.reset(g->createMultiple(priv.getLogH(), domain->getGen()));
    }
    return g->eq(q.get(), pub.getH());
}

bool isComplementaryKeyPair(LvGeneralDsaPublicKey& pub, LvGeneralDsaPrivateKey& priv, LvRbg* rbg) {
    // The digest is arbitrary but fixed: the test asks only whether what one key signs the other
    // accepts.
    static const unsigned char digest[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    // Two separate objects, each with one key, so the verifier sees just the public key and the
    // encoded signature.
    LvGeneralDsaSig signer, verifier;
    signer.setHashAlgo(LV_HASH_DHF_ALGO_SHA1);
    signer.setPrivateKey(&priv);
    signer.setRbg(rbg);
    verifier.setHashAlgo(LV_HASH_DHF_ALGO_SHA1);
    verifier.setPublicKey(&pub);
    verifier.setRbg(rbg);
    std::vector<unsigned char> sig(signer.getMaxSignatureOctets());
    // The buffer has the maximum size, and a signature may be shorter, so the verifier gets the
    // returned length and not the buffer size.
    const unsigned int n = signer.sign(digest, sizeof digest, sig.data(), (unsigned int)sig.size());
    return verifier.verify(digest, sizeof digest, sig.data(), n);
}
