// The checks a verification makes before it trusts a public key: DSA groups
// and values (sizes, primes, the subgroup), elliptic-curve points (their first
// octet and length) and explicit curve domains (cofactor, coefficients, base
// point). The DSA groups built here sign with their own arithmetic (libcrypto's
// big numbers): a group that breaks a rule and still computes gives signatures
// that its equation accepts, so only the checks of the key can refuse them.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/sha.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "algid.h"
#include "asnoids.h"
#include "dsapukey.h"
#include "ecdomain.h"
#include "ecpubkey.h"
#include "eck_util.h"
#include "keys_testutil.h"
#include "signcert.h"
#include "subpubki.h"

using keystest::Bytes;
using keystest::digestOf;
using keystest::encode;
using keystest::readAll;

namespace {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

Bn bnOf(unsigned long w)
{
    Bn b(BN_new());
    BN_set_word(b.get(), w);
    return b;
}

Bn copyOf(const BIGNUM* b) { return Bn(BN_dup(b)); }

Bytes bytesOf(const BIGNUM* b)
{
    Bytes out(static_cast<size_t>(BN_num_bytes(b)));
    BN_bn2bin(b, out.data());
    return out.empty() ? Bytes{0} : out;
}

// A prime of exactly `bits` bits, 1 modulo `add` when given.
Bn primeOf(int bits, const BIGNUM* add = nullptr)
{
    Bn p(BN_new());
    for (int i = 0; i < 100; ++i) {
        Bn one = bnOf(1);
        EXPECT_EQ(BN_generate_prime_ex(p.get(), bits, 0, add, add ? one.get() : nullptr, nullptr), 1);
        if (BN_num_bits(p.get()) == bits)
            return p;
    }
    ADD_FAILURE() << "no prime of " << bits << " bits";
    return p;
}

// p, q, g, the private x and y = g^x mod p.
struct DsaKey {
    Bn p, q, g, x, y;
};

// An element of order dividing q modulo the prime r (q | r - 1), not 1.
Bn subgroupElement(const BIGNUM* r, const BIGNUM* q, BN_CTX* ctx)
{
    Bn e(BN_new()), rm1(BN_dup(r)), g(BN_new());
    BN_sub_word(rm1.get(), 1);
    BN_div(e.get(), nullptr, rm1.get(), q, ctx);
    for (unsigned long h = 2; h < 1000; ++h) {
        Bn hb = bnOf(h);
        BN_mod_exp(g.get(), hb.get(), e.get(), r, ctx);
        if (!BN_is_one(g.get()))
            return g;
    }
    ADD_FAILURE() << "no element of order q";
    return g;
}

void finishKey(DsaKey& k, BN_CTX* ctx)
{
    k.x.reset(BN_new());
    do
        BN_rand_range(k.x.get(), k.q.get());
    while (BN_is_zero(k.x.get()) || BN_is_one(k.x.get()));
    k.y.reset(BN_new());
    BN_mod_exp(k.y.get(), k.g.get(), k.x.get(), k.p.get(), ctx);
}

// A group of L and N bits: q prime, p = 2kq + 1 prime, g of order q.
DsaKey soundKey(int L, int N)
{
    BnCtx ctx(BN_CTX_new());
    DsaKey k;
    k.q = primeOf(N);
    Bn twoQ(BN_new());
    BN_lshift1(twoQ.get(), k.q.get());
    k.p = primeOf(L, twoQ.get());
    k.g = subgroupElement(k.p.get(), k.q.get(), ctx.get());
    finishKey(k, ctx.get());
    return k;
}

// As soundKey(1024, 160), but q the product of two 80-bit primes.
DsaKey compositeQKey()
{
    BnCtx ctx(BN_CTX_new());
    DsaKey k;
    do {
        Bn a = primeOf(80), b = primeOf(80);
        k.q.reset(BN_new());
        BN_mul(k.q.get(), a.get(), b.get(), ctx.get());
    } while (BN_num_bits(k.q.get()) != 160);
    Bn twoQ(BN_new());
    BN_lshift1(twoQ.get(), k.q.get());
    k.p = primeOf(1024, twoQ.get());
    k.g = subgroupElement(k.p.get(), k.q.get(), ctx.get());
    finishKey(k, ctx.get());
    return k;
}

// A 1024-bit p = r1·r2 of two primes with q | r1 - 1 and q | r2 - 1 (so q
// divides p - 1), and g of order q modulo both: every equation of the group
// holds, only p is no prime.
DsaKey compositePKey()
{
    BnCtx ctx(BN_CTX_new());
    DsaKey k;
    k.q = primeOf(160);
    Bn twoQ(BN_new());
    BN_lshift1(twoQ.get(), k.q.get());
    Bn r1, r2;
    k.p.reset(BN_new());
    do {
        r1 = primeOf(512, twoQ.get());
        r2 = primeOf(512, twoQ.get());
        BN_mul(k.p.get(), r1.get(), r2.get(), ctx.get());
    } while (BN_num_bits(k.p.get()) != 1024);
    Bn g1 = subgroupElement(r1.get(), k.q.get(), ctx.get()), g2 = subgroupElement(r2.get(), k.q.get(), ctx.get());
    // g = g1 mod r1 and g2 mod r2: g1 + r1·((g2 - g1)·r1^-1 mod r2).
    Bn inv(BN_mod_inverse(nullptr, r1.get(), r2.get(), ctx.get())), t(BN_new());
    BN_mod_sub(t.get(), g2.get(), g1.get(), r2.get(), ctx.get());
    BN_mod_mul(t.get(), t.get(), inv.get(), r2.get(), ctx.get());
    k.g.reset(BN_new());
    BN_mul(k.g.get(), t.get(), r1.get(), ctx.get());
    BN_add(k.g.get(), k.g.get(), g1.get());
    finishKey(k, ctx.get());
    return k;
}

// p = 9, q = 3, g = 4 (4^3 = 64 = 1 mod 9).
DsaKey toyKey()
{
    BnCtx ctx(BN_CTX_new());
    DsaKey k;
    k.p = bnOf(9);
    k.q = bnOf(3);
    k.g = bnOf(4);
    k.x = bnOf(2);
    k.y.reset(BN_new());
    BN_mod_exp(k.y.get(), k.g.get(), k.x.get(), k.p.get(), ctx.get());
    return k;
}

// r = (g^k mod p) mod q, s = k^-1·(H + x·r) mod q with H the leftmost bits of
// the digest: the signature the group's own arithmetic accepts.
void dsaSign(const DsaKey& key, const Bytes& digest, DSASignature& sig)
{
    BnCtx ctx(BN_CTX_new());
    Bn H(BN_bin2bn(digest.data(), static_cast<int>(digest.size()), nullptr));
    const int N = BN_num_bits(key.q.get());
    if (N < static_cast<int>(8 * digest.size()))
        BN_rshift(H.get(), H.get(), static_cast<int>(8 * digest.size()) - N);
    Bn k(BN_new()), r(BN_new()), s(BN_new());
    for (int i = 0; i < 1000; ++i) {
        BN_rand_range(k.get(), key.q.get());
        if (BN_is_zero(k.get()))
            continue;
        BN_mod_exp(r.get(), key.g.get(), k.get(), key.p.get(), ctx.get());
        BN_mod(r.get(), r.get(), key.q.get(), ctx.get());
        Bn kinv(BN_mod_inverse(nullptr, k.get(), key.q.get(), ctx.get()));
        if (BN_is_zero(r.get()) || !kinv)
            continue;
        BN_mod_mul(s.get(), key.x.get(), r.get(), key.q.get(), ctx.get());
        BN_mod_add(s.get(), s.get(), H.get(), key.q.get(), ctx.get());
        BN_mod_mul(s.get(), s.get(), kinv.get(), key.q.get(), ctx.get());
        Bn sinv(BN_mod_inverse(nullptr, s.get(), key.q.get(), ctx.get()));
        if (!BN_is_zero(s.get()) && sinv)
            break;
    }
    const Bytes rb = bytesOf(r.get()), sb = bytesOf(s.get());
    EXPECT_EQ(sig.r.buildNonNegative(rb.data(), rb.size()), 1);
    EXPECT_EQ(sig.s.buildNonNegative(sb.data(), sb.size()), 1);
}

void setInteger(ASNinteger& field, const BIGNUM* v)
{
    const Bytes b = bytesOf(v);
    ASSERT_EQ(field.buildNonNegative(b.data(), b.size()), 1);
}

// The group and value as the certificate code holds them.
struct DsaFields {
    DSAParameters params;
    DSAPublicKey y;
    explicit DsaFields(const DsaKey& k)
    {
        setInteger(params.p, k.p.get());
        setInteger(params.q, k.q.get());
        setInteger(params.g, k.g.get());
        setInteger(y, k.y.get());
    }
};

const LvHashAlgo kSha256 = LV_HASH_DHF_ALGO_SHA256;

// One sound 1024/160 key for all rows that change a single value of it.
DsaKey sound1024()
{
    static const DsaKey k = soundKey(1024, 160);
    DsaKey c;
    c.p = copyOf(k.p.get());
    c.q = copyOf(k.q.get());
    c.g = copyOf(k.g.get());
    c.x = copyOf(k.x.get());
    c.y = copyOf(k.y.get());
    return c;
}

}  // namespace

// Each group or value breaks one rule; the signature is made over the group
// before the change. The verification refuses the key as unusable (2) before
// it looks at the equation.
TEST(KeysPublicChecksDsa, BrokenGroupsAndValuesAreUnusable)
{
    const Bytes digest = digestOf(3, Bytes{'d', 's', 'a'});
    using Change = std::function<void(DsaKey&)>;
    auto plus = [](Bn& v, const BIGNUM* w) { BN_add(v.get(), v.get(), w); };
    auto minusOne = [](const BIGNUM* p) {
        Bn v(BN_dup(p));
        BN_sub_word(v.get(), 1);
        return v;
    };
    struct Case {
        const char* what;
        std::function<DsaKey()> make;
        Change change;  // applied after signing; null for none
        int result;
    } cases[] = {
        {"(1024, 160), sound", sound1024, nullptr, 0},
        {"p = 9, q = 3", toyKey, nullptr, 2},
        {"(512, 160)", [] { return soundKey(512, 160); }, nullptr, 2},
        {"(1024, 224), what key tools make by default", [] { return soundKey(1024, 224); }, nullptr, 0},
        {"(1024, 256)", [] { return soundKey(1024, 256); }, nullptr, 2},
        {"(1024, 159)", [] { return soundKey(1024, 159); }, nullptr, 2},
        {"q not prime", compositeQKey, nullptr, 2},
        {"p not prime, q divides p - 1", compositePKey, nullptr, 2},
        {"q does not divide p - 1", sound1024, [](DsaKey& k) { k.q = primeOf(160); }, 2},
        {"g = 1", sound1024, [](DsaKey& k) { k.g = bnOf(1); }, 2},
        {"g = p - 1, of order 2", sound1024, [&](DsaKey& k) { k.g = minusOne(k.p.get()); }, 2},
        {"g = p", sound1024, [](DsaKey& k) { k.g = copyOf(k.p.get()); }, 2},
        {"g + p in place of g", sound1024, [&](DsaKey& k) { plus(k.g, k.p.get()); }, 2},
        {"y = 1", sound1024, [](DsaKey& k) { k.y = bnOf(1); }, 2},
        {"y = p - 1, of order 2", sound1024, [&](DsaKey& k) { k.y = minusOne(k.p.get()); }, 2},
        {"y + p in place of y", sound1024, [&](DsaKey& k) { plus(k.y, k.p.get()); }, 2},
        // -y: of order 2q.
        {"y outside the subgroup", sound1024, [](DsaKey& k) { BN_sub(k.y.get(), k.p.get(), k.y.get()); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DsaKey k = c.make();
        DSASignature sig;
        dsaSign(k, digest, sig);
        if (c.change)
            c.change(k);
        DsaFields f(k);
        int r = -1;
        EXPECT_NO_THROW(r = f.y.dsaVerify(digest.data(), 32, kSha256, f.params, sig));
        EXPECT_EQ(r, c.result);
        // The same answer from the kept check.
        EXPECT_EQ(f.y.dsaVerify(digest.data(), 32, kSha256, f.params, sig), c.result);
    }
}

// A key object keeps the values it has checked, and only those: another
// group or another value under the same object is checked afresh.
TEST(KeysPublicChecksDsa, TheKeptCheckFollowsTheValues)
{
    const Bytes digest = digestOf(3, Bytes{'k', 'e', 'p', 't'});
    DsaKey k = sound1024();
    DSASignature sig;
    dsaSign(k, digest, sig);
    DsaFields f(k);
    ASSERT_EQ(f.y.dsaVerify(digest.data(), 32, kSha256, f.params, sig), 0);
    // g = p - 1 passes every check of the crypto library's key: only the
    // group check refuses it.
    DsaKey broken = sound1024();
    BN_sub(broken.g.get(), broken.p.get(), BN_value_one());
    DsaFields other(broken);
    EXPECT_EQ(f.y.dsaVerify(digest.data(), 32, kSha256, other.params, sig), 2);
    EXPECT_EQ(f.y.dsaVerify(digest.data(), 32, kSha256, f.params, sig), 0);
    Bn minusY(BN_new());
    BN_sub(minusY.get(), k.p.get(), k.y.get());
    setInteger(f.y, minusY.get());
    EXPECT_EQ(f.y.dsaVerify(digest.data(), 32, kSha256, f.params, sig), 2);
}

namespace {

// A certificate whose issuer holds `key`, signed with it (dsa-with-SHA1, the
// identifier the certificate code writes).
struct DsaIssuedCert {
    SubPubKeyInfo issuer;
    SignedCertificate cert;

    explicit DsaIssuedCert(const DsaKey& key)
    {
        DsaFields f(key);
        EXPECT_TRUE(issuer.buildDSA(f.y, f.params));
        AlgorithmIdentifier algo;
        EXPECT_TRUE(algo.buildDsaSignAlgoId(LV_HASH_DHF_ALGO_SHA1));
        TBSCertificate& t = cert.tbsCertificate;
        t.version.inner = 2ULL;
        t.serialNumber = 11ULL;
        EXPECT_TRUE(t.issuer.buildRfc2253("CN=DSA Issuer,C=PL", -1, false));
        EXPECT_TRUE(t.subject.buildRfc2253("CN=Subject,C=PL", -1, false));
        t.validity.notBefore.build(2024, 1, 2, 3, 4, 5, 0, true);
        t.validity.notAfter.build(2034, 1, 2, 3, 4, 5, 0, true);
        t.subjectPublicKeyInfo = issuer;
        t.signature = algo;
        cert.signatureAlgorithm = algo;
        DSASignature sig;
        dsaSign(key, digestOf(1, encode(t)), sig);
        const Bytes value = encode(sig);
        EXPECT_EQ(cert.signatureValue.build(reinterpret_cast<const char*>(value.data()),
                                            static_cast<long>(value.size()), 0),
                  1);
    }
};

}  // namespace

// The same checks under a certificate: one signed by a sound key verifies,
// one signed by a key of a broken group does not.
TEST(KeysPublicChecksDsa, CertificateOfABrokenGroupDoesNotVerify)
{
    DsaIssuedCert good(sound1024());
    EXPECT_EQ(good.cert.verify(good.issuer), 1);
    struct Case {
        const char* what;
        std::function<DsaKey()> make;
    } cases[] = {
        {"p = 9, q = 3", toyKey},
        {"q not prime", compositeQKey},
        {"(512, 160)", [] { return soundKey(512, 160); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DsaIssuedCert bad(c.make());
        int r = 1;
        EXPECT_NO_THROW(r = bad.cert.verify(bad.issuer));
        EXPECT_EQ(r, -2);  // a failure, not a mismatch (-3): the issuer's key is unusable
    }
}

namespace {

using GroupPtr = std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)>;
using PointPtr = std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)>;

Bytes pointForm(const EC_GROUP* g, const EC_POINT* p, point_conversion_form_t form)
{
    Bytes out(EC_POINT_point2oct(g, p, form, nullptr, 0, nullptr));
    EC_POINT_point2oct(g, p, form, out.data(), out.size(), nullptr);
    return out;
}

Bytes withFirst(Bytes b, uint8_t first)
{
    b[0] = first;
    return b;
}

Bytes resized(Bytes b, size_t n)
{
    b.resize(n, 0x01);
    return b;
}

DSASignature& readSignature(DSASignature& sig, const Bytes& der)
{
    EXPECT_EQ(readAll(sig, der), static_cast<long>(der.size()));
    return sig;
}

}  // namespace

// The point of a P-256 key in every form, with a signature libcrypto made:
// the three forms of the point verify it, the other parity of the compressed
// form is another key, and everything else is no key (-3).
TEST(KeysPublicChecksEc, PointFormsOfAPublicKey)
{
    ecktest::Pkey key = ecktest::genEcKey("P-256", false);
    ASSERT_TRUE(key);
    const Bytes spki = ecktest::spkiOf(key.get());
    SubPubKeyInfo info;
    ASSERT_EQ(readAll(info, spki), static_cast<long>(spki.size()));
    unsigned long n = 0;
    const unsigned char* k = info.keyOctets(n);
    ASSERT_NE(k, nullptr);
    const Bytes full(k, k + n);
    GroupPtr group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), EC_GROUP_free);
    PointPtr point(EC_POINT_new(group.get()), EC_POINT_free);
    ASSERT_EQ(EC_POINT_oct2point(group.get(), point.get(), full.data(), full.size(), nullptr), 1);
    const Bytes comp = pointForm(group.get(), point.get(), POINT_CONVERSION_COMPRESSED);
    const Bytes hybrid = pointForm(group.get(), point.get(), POINT_CONVERSION_HYBRID);

    Bytes digest(32);
    SHA256(reinterpret_cast<const unsigned char*>("point forms"), 11, digest.data());
    DSASignature sig;
    readSignature(sig, ecktest::osslSignDigest(key.get(), digest));

    struct Case {
        const char* what;
        Bytes point;
        unsigned char unusedBits;
        int result;
    } cases[] = {
        {"uncompressed", full, 0, 1},
        {"compressed", comp, 0, 1},
        {"hybrid with the parity of y", hybrid, 0, 1},
        {"compressed, the other y", withFirst(comp, comp[0] ^ 1), 0, -1},
        {"hybrid with the other parity", withFirst(hybrid, hybrid[0] ^ 1), 0, -3},
        {"the identity, 00", Bytes{0x00}, 0, -3},
        {"00 before x and y", withFirst(full, 0x00), 0, -3},
        {"01 before x and y", withFirst(full, 0x01), 0, -3},
        {"05 before x and y", withFirst(full, 0x05), 0, -3},
        {"0C before x and y", withFirst(full, 0x0C), 0, -3},
        {"01 before x", withFirst(comp, 0x01), 0, -3},
        {"02 before x and y", withFirst(full, comp[0]), 0, -3},
        {"04 before x", withFirst(comp, 0x04), 0, -3},
        {"uncompressed, one octet short", resized(full, full.size() - 1), 0, -3},
        {"uncompressed, one octet more", resized(full, full.size() + 1), 0, -3},
        {"compressed, one octet more", resized(comp, comp.size() + 1), 0, -3},
        {"uncompressed, bits left unused", full, 1, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ECPublicKey pub;
        ASSERT_EQ(pub.ASNbitstr::build(reinterpret_cast<const char*>(c.point.data()),
                                       static_cast<long>(c.point.size()), c.unusedBits),
                  1);
        ASSERT_TRUE(pub.setKeyDomain(OID_CERTICOM_ECC_EP_256_R1));
        int r = 0;
        EXPECT_NO_THROW(r = pub.verifySignatureDigest(digest.data(), 32, kSha256, sig));
        EXPECT_EQ(r, c.result);
    }
}

namespace {

// Explicit parameters of P-256 with 2G as base point: a valid curve, no
// standard one, so that only the full validation can take it.
Bytes p256With2G()
{
    GroupPtr std(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), EC_GROUP_free);
    GroupPtr other(EC_GROUP_dup(std.get()), EC_GROUP_free);
    PointPtr g2(EC_POINT_new(std.get()), EC_POINT_free);
    EXPECT_EQ(EC_POINT_dbl(std.get(), g2.get(), EC_GROUP_get0_generator(std.get()), nullptr), 1);
    EXPECT_EQ(EC_GROUP_set_generator(other.get(), g2.get(), EC_GROUP_get0_order(std.get()),
                                     EC_GROUP_get0_cofactor(std.get())),
              1);
    EC_GROUP_set_curve_name(other.get(), NID_undef);
    EC_GROUP_set_asn1_flag(other.get(), OPENSSL_EC_EXPLICIT_CURVE);
    EC_GROUP_set_point_conversion_form(other.get(), POINT_CONVERSION_UNCOMPRESSED);
    unsigned char* out = nullptr;
    const int n = i2d_ECPKParameters(other.get(), &out);
    Bytes der = n > 0 ? Bytes(out, out + n) : Bytes();
    OPENSSL_free(out);
    return der;
}

// The base point of explicit parameters in a form libcrypto writes.
Bytes basePoint(const Bytes& params, point_conversion_form_t form)
{
    const unsigned char* p = params.data();
    GroupPtr g(d2i_ECPKParameters(nullptr, &p, static_cast<long>(params.size())), EC_GROUP_free);
    return g ? pointForm(g.get(), EC_GROUP_get0_generator(g.get()), form) : Bytes();
}

// The field element plus p, as octets.
Bytes plusPrime(const ASNoctstr& element, const Bytes& params)
{
    const unsigned char* d = params.data();
    GroupPtr g(d2i_ECPKParameters(nullptr, &d, static_cast<long>(params.size())), EC_GROUP_free);
    Bn p(BN_new());
    EC_GROUP_get_curve(g.get(), p.get(), nullptr, nullptr, nullptr);
    Bn v(BN_bin2bn(reinterpret_cast<const unsigned char*>(element.getMemory()),
                   static_cast<int>(element.getContentsLength()), nullptr));
    BN_add(v.get(), v.get(), p.get());
    return bytesOf(v.get());
}

void setOctets(ASNoctstr& field, const Bytes& v)
{
    ASSERT_GT(field.build(reinterpret_cast<const char*>(v.data()), static_cast<long>(v.size())), 0);
}

}  // namespace

// Explicit domains as read from a key's parameters: a standard curve is taken
// with its own cofactor only, any other curve after the full validation, and
// coefficients, base point and cofactor must be what they claim.
TEST(KeysPublicChecksEc, ExplicitDomains)
{
    const Bytes p256 = ecktest::explicitParams(NID_X9_62_prime256v1);
    const Bytes b163 = ecktest::explicitParams(NID_sect163r2);
    const Bytes custom = p256With2G();
    ASSERT_FALSE(p256.empty());
    ASSERT_FALSE(b163.empty());
    ASSERT_FALSE(custom.empty());
    using Change = std::function<void(ECSpecifiedDomain&)>;
    auto base = [](Bytes point) { return Change([point](ECSpecifiedDomain& d) { setOctets(d.base, point); }); };
    const Bytes g = basePoint(p256, POINT_CONVERSION_UNCOMPRESSED);
    const Bytes gHybrid = basePoint(p256, POINT_CONVERSION_HYBRID);
    Bytes gOff = g;
    gOff.back() ^= 1;
    struct Case {
        const char* what;
        const Bytes* params;
        Change change;
        bool ok;
    } cases[] = {
        {"P-256 as given", &p256, nullptr, true},
        {"P-256 without its cofactor", &p256, [](ECSpecifiedDomain& d) { d.hasCofactor = false; }, false},
        {"P-256, cofactor 0", &p256, [](ECSpecifiedDomain& d) { d.cofactor = 0ULL; }, false},
        {"P-256, cofactor 2", &p256, [](ECSpecifiedDomain& d) { d.cofactor = 2ULL; }, false},
        {"P-256, base point compressed", &p256, base(basePoint(p256, POINT_CONVERSION_COMPRESSED)), true},
        {"P-256, base point hybrid", &p256, base(gHybrid), true},
        {"P-256, base point hybrid of the other parity", &p256, base(withFirst(gHybrid, gHybrid[0] ^ 1)), false},
        {"P-256, base point with first octet 05", &p256, base(withFirst(g, 0x05)), false},
        {"P-256, base point off the curve", &p256, base(gOff), false},
        {"P-256, base point the identity", &p256, base(Bytes{0x00}), false},
        {"P-256, a + p in place of a", &p256,
         [&](ECSpecifiedDomain& d) { setOctets(d.curve.a, plusPrime(d.curve.a, p256)); }, false},
        {"P-256, b + p in place of b", &p256,
         [&](ECSpecifiedDomain& d) { setOctets(d.curve.b, plusPrime(d.curve.b, p256)); }, false},
        {"P-256 with base point 2G", &custom, nullptr, true},
        {"P-256 with base point 2G, cofactor 2", &custom, [](ECSpecifiedDomain& d) { d.cofactor = 2ULL; }, false},
        {"P-256 with base point 2G, without cofactor", &custom, [](ECSpecifiedDomain& d) { d.hasCofactor = false; },
         false},
        {"B-163 as given", &b163, nullptr, true},
        {"B-163 without its cofactor", &b163, [](ECSpecifiedDomain& d) { d.hasCofactor = false; }, false},
        {"B-163, cofactor 1", &b163, [](ECSpecifiedDomain& d) { d.cofactor = 1ULL; }, false},
        {"B-163, cofactor 4", &b163, [](ECSpecifiedDomain& d) { d.cofactor = 4ULL; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes der = *c.params;
        if (c.change) {
            ECSpecifiedDomain d(0x30);
            ASSERT_GT(readAll(d, der), 0);
            c.change(d);
            der = encode(d);
        }
        ECDomainParameters read(0x30);
        const long r = readAll(read, der);
        EXPECT_EQ(r > 0, c.ok);
        EXPECT_EQ(read.getLvDomain() != nullptr, c.ok);
    }
}
