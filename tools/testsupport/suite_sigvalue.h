// Test helpers for DSA and ECDSA signature values, SEQUENCE { INTEGER r,
// INTEGER s }, inside signed objects made by libcrypto: a small DER tree to
// find and swap the value, and the values a verifier must refuse although
// they carry the numbers of a valid one or derive from them. Those come from
// the invalid cases of the Wycheproof vectors (other encodings of the file's
// valid value, moved onto a value of ours whose integers have the same
// lengths, so that every length octet around them still means what the case
// says) and from the group order (zero, the order and beyond, negative
// numbers).
#ifndef TOOLS_TESTSUPPORT_SUITE_SIGVALUE_H
#define TOOLS_TESTSUPPORT_SUITE_SIGVALUE_H

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsapukey.h"
#include "ecdomain.h"
#include "ecpubkey.h"
#include "signcert.h"
#include "subpubki.h"
#include "suite_asn.h"
#include "suite_ossl.h"
#if defined(SUITE_MODULE_BUILD)
#include "isigned.h"
#endif

namespace suitetest {
namespace sigvalue {

// One DER element: its identifier, the contents of a primitive one, the
// elements of a constructed one.
struct Der {
    uint8_t tag = 0;
    Bytes content;
    std::vector<Der> kids;
    bool constructed() const { return (tag & 0x20) != 0; }
};

// One element of definite length at `p` within [p, end); false for anything
// the objects made here do not contain.
inline bool parse(const uint8_t*& p, const uint8_t* end, Der& out, int depth = 0)
{
    if (depth > 40 || end - p < 2)
        return false;
    out = Der();
    out.tag = *p++;
    if ((out.tag & 0x1F) == 0x1F)
        return false;
    size_t n = *p++;
    if ((n & 0x80) != 0) {
        const size_t k = n & 0x7F;
        if (k == 0 || k > 4 || static_cast<size_t>(end - p) < k)
            return false;
        n = 0;
        for (size_t i = 0; i < k; ++i)
            n = (n << 8) | *p++;
    }
    if (static_cast<size_t>(end - p) < n)
        return false;
    const uint8_t* stop = p + n;
    if (!out.constructed()) {
        out.content.assign(p, stop);
        p = stop;
        return true;
    }
    while (p < stop) {
        Der kid;
        if (!parse(p, stop, kid, depth + 1))
            return false;
        out.kids.push_back(std::move(kid));
    }
    return true;
}

// The whole buffer as one element.
inline bool parse(const Bytes& der, Der& out)
{
    const uint8_t* p = der.data();
    const uint8_t* end = p + der.size();
    return parse(p, end, out) && p == end;
}

inline Bytes encode(const Der& d)
{
    if (!d.constructed())
        return tlv(d.tag, d.content);
    Bytes body;
    for (const Der& k : d.kids) {
        const Bytes e = encode(k);
        body.insert(body.end(), e.begin(), e.end());
    }
    return tlv(d.tag, body);
}

// The element reached by taking, at each level, the kid of that index
// (negative: counted from the end); null when there is none.
inline Der* at(Der& root, const std::vector<int>& path)
{
    Der* d = &root;
    for (int i : path) {
        const int n = static_cast<int>(d->kids.size());
        const int k = i < 0 ? n + i : i;
        if (k < 0 || k >= n)
            return nullptr;
        d = &d->kids[static_cast<size_t>(k)];
    }
    return d;
}

// A signed object's DER and where its signature value lies: a BIT STRING
// (certificate, revocation list, basic OCSP response) or an OCTET STRING
// (a CMS signer's signature).
struct SignedObject {
    Bytes der;
    std::vector<int> path;

    // The signature value; empty when the object does not have the shape.
    Bytes value() const
    {
        Der root;
        if (!parse(der, root))
            return {};
        const Der* d = at(root, path);
        if (d == nullptr || d->constructed())
            return {};
        if (d->tag == 0x03)
            return d->content.size() > 1 ? Bytes(d->content.begin() + 1, d->content.end()) : Bytes();
        return d->content;
    }

    // The object with `v` as its signature value; empty when it does not
    // have the shape.
    Bytes with(const Bytes& v) const
    {
        Der root;
        if (!parse(der, root))
            return {};
        Der* d = at(root, path);
        if (d == nullptr || d->constructed())
            return {};
        d->content = d->tag == 0x03 ? cat({Bytes{0x00}, v}) : v;
        return encode(root);
    }
};

// The contents octets of the two INTEGERs of a DER value.
struct Numbers {
    Bytes r;
    Bytes s;
};

inline bool numbersOf(const Bytes& value, Numbers& out)
{
    Der d;
    if (!parse(value, d) || d.tag != 0x30 || d.kids.size() != 2 || d.kids[0].tag != 0x02 || d.kids[1].tag != 0x02)
        return false;
    out.r = d.kids[0].content;
    out.s = d.kids[1].content;
    return true;
}

inline Bytes valueOf(const Bytes& r, const Bytes& s) { return tlv(0x30, cat({tlv(0x02, r), tlv(0x02, s)})); }

// A value that must not verify, and what it shows.
struct Variant {
    std::string name;
    Bytes der;
};

// ---------------------------------------------------------------------------
// The Wycheproof vectors

inline std::string vectorDir()
{
    const char* env = std::getenv("WYCHEPROOF_DIR");
    if (env != nullptr && *env != '\0')
        return env;
    return std::string(SUITE_SOURCE_DIR) + "/../shared/testvectors/wycheproof";
}

struct VectorCase {
    std::string tcId;
    std::string comment;
    std::string flags;
    std::string result;
    Bytes sig;
};

// The cases of a vector file, in order; empty when it cannot be read. Only
// the fields used here are taken: each case's "comment", "flags", "sig" and
// "result" follow its "tcId".
inline std::vector<VectorCase> vectorCases(const std::string& file)
{
    std::ifstream in(vectorDir() + "/" + file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<VectorCase> out;
    const std::string idKey = "\"tcId\"";
    size_t at = text.find(idKey);
    while (at != std::string::npos) {
        const size_t next = text.find(idKey, at + idKey.size());
        const std::string one = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        auto field = [&](const std::string& key, char open, char close) {
            const size_t k = one.find("\"" + key + "\"");
            if (k == std::string::npos)
                return std::string();
            const size_t b = one.find(open, one.find(':', k));
            const size_t e = b == std::string::npos ? b : one.find(close, b + 1);
            return e == std::string::npos ? std::string() : one.substr(b + 1, e - b - 1);
        };
        VectorCase c;
        const size_t colon = one.find(':');
        c.tcId = one.substr(colon + 1, one.find(',', colon) - colon - 1);
        c.tcId.erase(0, c.tcId.find_first_not_of(" \t"));
        c.comment = field("comment", '"', '"');
        c.flags = field("flags", '[', ']');
        c.result = field("result", '"', '"');
        c.sig = unhex(field("sig", '"', '"'));
        out.push_back(c);
        at = next;
    }
    return out;
}

// The numbers of the file's first case commented "valid": the value the
// encoding cases were made from.
inline bool vectorBase(const std::vector<VectorCase>& cases, Numbers& base)
{
    for (const VectorCase& c : cases)
        if (c.comment == "valid" && c.result == "valid")
            return numbersOf(c.sig, base);
    return false;
}

// Every invalid case that keeps both integers of `base`, with their octets
// replaced by those of `ours` (whose integers have the same lengths).
inline std::vector<Variant> vectorVariants(const std::vector<VectorCase>& cases, const Numbers& base,
                                           const Numbers& ours)
{
    std::vector<Variant> out;
    for (const VectorCase& c : cases) {
        if (c.result != "invalid")
            continue;
        Bytes moved;
        bool r = false, s = false;
        for (size_t i = 0; i < c.sig.size();) {
            auto here = [&](const Bytes& b) {
                return i + b.size() <= c.sig.size() && std::equal(b.begin(), b.end(), c.sig.begin() + i);
            };
            if (here(base.r)) {
                moved.insert(moved.end(), ours.r.begin(), ours.r.end());
                i += base.r.size();
                r = true;
            } else if (here(base.s)) {
                moved.insert(moved.end(), ours.s.begin(), ours.s.end());
                i += base.s.size();
                s = true;
            } else {
                moved.push_back(c.sig[i++]);
            }
        }
        if (r && s)
            out.push_back({"tcId " + c.tcId + " " + c.comment + " [" + c.flags + "]", moved});
    }
    return out;
}

// ---------------------------------------------------------------------------
// Values from the group order

struct BnDel {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDel>;

// The DER INTEGER contents of a (signed) number.
inline Bytes integerContents(const BIGNUM* v)
{
    ASN1_INTEGER* a = BN_to_ASN1_INTEGER(v, nullptr);
    const Bytes der = i2dBytes(a, i2d_ASN1_INTEGER);
    ASN1_INTEGER_free(a);
    Der d;
    return parse(der, d) ? d.content : Bytes();
}

inline Bn numberOf(const Bytes& nonNegativeContents)
{
    return Bn(BN_bin2bn(nonNegativeContents.data(), static_cast<int>(nonNegativeContents.size()), nullptr));
}

// Values of ours with r or s out of the range 0 < x < q, negative, or read
// without its sign octet; `q` is the order's magnitude.
inline std::vector<Variant> orderVariants(const Numbers& v, const Bytes& q)
{
    const Bn order = numberOf(q);
    auto sum = [&](const Bytes& x, int sign) {
        Bn a = numberOf(x);
        if (sign > 0)
            BN_add(a.get(), a.get(), order.get());
        else
            BN_sub(a.get(), a.get(), order.get());
        return integerContents(a.get());
    };
    auto negated = [&](const Bytes& x) {
        Bn a = numberOf(x);
        BN_set_negative(a.get(), 1);
        return integerContents(a.get());
    };
    const Bytes zero{0x00};
    const Bytes qInt = integerContents(order.get());
    std::vector<Variant> out = {
        {"r is zero", valueOf(zero, v.s)},
        {"s is zero", valueOf(v.r, zero)},
        {"r and s are zero", valueOf(zero, zero)},
        {"r is the order", valueOf(qInt, v.s)},
        {"s is the order", valueOf(v.r, qInt)},
        {"r plus the order", valueOf(sum(v.r, 1), v.s)},
        {"s plus the order", valueOf(v.r, sum(v.s, 1))},
        {"r minus the order, negative", valueOf(sum(v.r, -1), v.s)},
        {"s minus the order, negative", valueOf(v.r, sum(v.s, -1))},
        {"r negated", valueOf(negated(v.r), v.s)},
        {"s negated", valueOf(v.r, negated(v.s))},
    };
    // The same octets without the zero that keeps them positive: a negative
    // number whose unsigned reading is the right one.
    if (v.r.size() > 1 && v.r[0] == 0)
        out.push_back({"r without its sign octet", valueOf(Bytes(v.r.begin() + 1, v.r.end()), v.s)});
    if (v.s.size() > 1 && v.s[0] == 0)
        out.push_back({"s without its sign octet", valueOf(v.r, Bytes(v.s.begin() + 1, v.s.end()))});
    return out;
}

// ---------------------------------------------------------------------------
// Keys and objects of libcrypto

enum class KeyKind { Ecdsa, Dsa };

// The name of a test parameter, and its text in test listings.
inline std::string keyKindName(const ::testing::TestParamInfo<KeyKind>& i)
{
    return i.param == KeyKind::Ecdsa ? "Ecdsa" : "Dsa";
}

inline void PrintTo(KeyKind k, std::ostream* os) { *os << (k == KeyKind::Ecdsa ? "ECDSA P-256" : "DSA 2048/224"); }

// The vector file whose key has the same sizes.
inline const char* vectorFileOf(KeyKind k)
{
    return k == KeyKind::Ecdsa ? "ecdsa_secp256r1_sha256_test.json" : "dsa_2048_224_sha224_test.json";
}

// The hash the objects are signed with: for DSA SHA-1, whose identifier every
// build of the suite verifies through every verifier (the module's build knows
// no other for DSA).
inline const EVP_MD* hashOf(KeyKind k) { return k == KeyKind::Ecdsa ? EVP_sha256() : EVP_sha1(); }

// A fresh P-256 key, or the committed DSA key (2048-bit p, 224-bit q).
inline Pkey makeKey(KeyKind k)
{
    if (k == KeyKind::Ecdsa)
        return Pkey(EVP_EC_gen("P-256"));
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/libfmtasn/libx509/tests/data/keys_dsa_prv.der",
                     std::ios::binary);
    const Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const unsigned char* p = raw.data();
    return Pkey(d2i_PrivateKey(EVP_PKEY_DSA, nullptr, &p, static_cast<long>(raw.size())));
}

// The order of the key's group (n, or q) as octets; empty on failure.
inline Bytes orderOf(KeyKind k, EVP_PKEY* key)
{
    BIGNUM* q = nullptr;
    if (k == KeyKind::Ecdsa) {
        EC_GROUP* g = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
        if (g != nullptr)
            q = BN_dup(EC_GROUP_get0_order(g));
        EC_GROUP_free(g);
    } else if (EVP_PKEY_get_bn_param(key, "q", &q) != 1) {
        q = nullptr;
    }
    if (q == nullptr)
        return {};
    Bytes out(static_cast<size_t>(BN_num_bytes(q)));
    BN_bn2bin(q, out.data());
    BN_free(q);
    return out;
}

// A self-signed certificate of the key, signed with SHA-256; null on failure.
inline X509Ptr selfSigned(EVP_PKEY* key, const char* commonName)
{
    X509Ptr x(X509_new());
    X509_NAME* name = X509_NAME_new();
    const bool built =
        x && name && X509_set_version(x.get(), 2) == 1 &&
        ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 0x5151) == 1 &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                                   -1, 0) == 1 &&
        X509_set_subject_name(x.get(), name) == 1 && X509_set_issuer_name(x.get(), name) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400L * 365) != nullptr &&
        X509_set_pubkey(x.get(), key) == 1 && X509_sign(x.get(), key, EVP_sha256()) > 0;
    X509_NAME_free(name);
    return built ? std::move(x) : X509Ptr();
}

// Signs again (`signOnce` returns the object's DER) until the integers of its
// value have the lengths of `want`'s; false when that does not happen in many
// tries (the odds are about one in eleven a try for the DSA key, one in four
// for P-256).
inline bool signMatching(const std::function<Bytes()>& signOnce, SignedObject& object, const Numbers& want)
{
    for (int i = 0; i < 1000; ++i) {
        object.der = signOnce();
        Numbers got;
        if (object.der.empty() || !numbersOf(object.value(), got))
            return false;
        if (got.r.size() == want.r.size() && got.s.size() == want.s.size())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Verification

// Whether the object verifies with a certificate (a certification request
// does not).
template <class T, class = void>
struct VerifiesWithCertificate : std::false_type {};
template <class T>
struct VerifiesWithCertificate<T, std::void_t<decltype(std::declval<const T&>().verify(
                                      std::declval<SignedCertificate&>()))>> : std::true_type {};

// The results of every verifier of a signed object of ours (certificate,
// revocation list, basic OCSP response, certification request) with the
// issuer's key: its key information, its certificate, the bare key with its
// domain, and in the module's build the same through ISigned. 1 is
// "verified".
template <class Obj>
std::vector<std::pair<std::string, int>> verifierResults(const Obj& o, SignedCertificate& issuer, KeyKind kind)
{
    SubPubKeyInfo& spki = issuer.tbsCertificate.subjectPublicKeyInfo;
    std::vector<std::pair<std::string, int>> out;
    out.emplace_back("key information", o.verify(spki));
    if constexpr (VerifiesWithCertificate<Obj>::value)
        out.emplace_back("issuer certificate", o.verify(issuer));
    ECPublicKey ec;
    ECDomainParameters domain(0x30);
    DSAPublicKey y;
    DSAParameters params;
    if (kind == KeyKind::Ecdsa) {
        EXPECT_TRUE(spki.getEC(ec, &domain));
        out.emplace_back("bare key", o.verifyECDSA(ec, domain));
    } else {
        EXPECT_TRUE(spki.getDSA(y, &params));
        out.emplace_back("bare key", o.verifyDSA(y, params));
    }
#if defined(SUITE_MODULE_BUILD)
    if constexpr (std::is_base_of<ISigned, Obj>::value) {
        const ISigned& is = o;
        out.emplace_back("ISigned key information", is.verify(spki));
        out.emplace_back("ISigned issuer certificate", is.verify(issuer));
        if (kind == KeyKind::Ecdsa) {
            out.emplace_back("ISigned bare key", is.verifyECDSA(ec, domain));
        } else {
            out.emplace_back("ISigned bare key", is.verifyDSA(y, params));
        }
    }
#endif
    return out;
}

// The values of ours that must not verify: the vector file's encoding cases
// moved onto `valid`, and the order's values.
inline std::vector<Variant> variantsOf(const Bytes& valid, const std::vector<VectorCase>& cases, const Numbers& base,
                                       const Bytes& order)
{
    Numbers ours;
    EXPECT_TRUE(numbersOf(valid, ours));
    std::vector<Variant> out = vectorVariants(cases, base, ours);
    // Each file has more than a hundred encoding cases that keep its valid
    // value's integers.
    EXPECT_GE(out.size(), 100u);
    for (Variant& v : orderVariants(ours, order))
        out.push_back(std::move(v));
    for (const Variant& v : out)
        EXPECT_NE(v.der, valid) << v.name;
    return out;
}

// The object as signed verifies through every verifier; with any variant of
// its value it still reads, and verifies through none.
template <class Obj>
void expectOnlyTheDerVerifies(const SignedObject& object, SignedCertificate& issuer, KeyKind kind,
                              const std::vector<VectorCase>& cases, const Numbers& base, const Bytes& order)
{
    {
        Obj o;
        ASSERT_EQ(readAll(o, object.der), static_cast<long>(object.der.size()));
        for (const auto& v : verifierResults(o, issuer, kind))
            EXPECT_EQ(v.second, 1) << "the value as signed, through the " << v.first;
    }
    for (const Variant& v : variantsOf(object.value(), cases, base, order)) {
        SCOPED_TRACE(v.name + ": " + hexOf(v.der));
        const Bytes der = object.with(v.der);
        Obj o;
        ASSERT_EQ(readAll(o, der), static_cast<long>(der.size()));
        for (const auto& r : verifierResults(o, issuer, kind))
            EXPECT_NE(r.second, 1) << "verified through the " << r.first;
    }
}

}  // namespace sigvalue
}  // namespace suitetest

#endif
