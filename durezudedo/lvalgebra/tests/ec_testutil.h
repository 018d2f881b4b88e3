// Helpers of the elliptic-curve tests: curve parameters and points taken from
// libcrypto (the independent oracle), numbers moved between LvN and BIGNUM.
#ifndef LVALGEBRA_EC_TESTUTIL_H
#define LVALGEBRA_EC_TESTUTIL_H

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>
#include <string>
#include <vector>

#include "lvnumbers/lvn.h"

namespace ectest {

using Bytes = std::vector<unsigned char>;

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct GroupFree {
    void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
    void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;
using Group = std::unique_ptr<EC_GROUP, GroupFree>;
using Point = std::unique_ptr<EC_POINT, PointFree>;

// Big-endian, padded on the left to exactly len octets: the value 1 with len 3 gives 00 00 01. len
// must be at least BN_num_bytes(b). The buffer holds at least one octet so that data() is usable
// when len is 0, and is then cut back to empty.
inline Bytes bnBytes(const BIGNUM* b, int len) {
    Bytes out(size_t(len > 0 ? len : 1));
    BN_bn2binpad(b, out.data(), len);
    out.resize(size_t(len));
    return out;
}
inline Bytes bnBytes(const BIGNUM* b) { return bnBytes(b, BN_num_bytes(b)); }

inline LvN toLvN(const BIGNUM* b) {
    Bytes o = bnBytes(b);
    // Zero has no significant octets, so the minimal encoding is empty and zero needs its own
    // constructor call.
    if (o.empty()) return LvN(0, 1);
    return LvN(o.data(), unsigned(o.size()), 0);
}
inline Bn toBn(const LvN& n) {
    // At least one octet is reserved so that the buffer is never empty; the length returned below,
    // not the buffer size, decides how much BN_bin2bn reads.
    Bytes o(n.octets() ? n.octets() : 1);
    unsigned len = n.asOctetString(o.data(), unsigned(o.size()), false);
    return Bn(BN_bin2bn(o.data(), int(len), nullptr));
}

// The curve's domain from libcrypto: field (p or the reduction polynomial), a, b,
// the generator, the order and the cofactor.
struct Domain {
    Group group;
    Bn p, a, b, order, cofactor, gx, gy;
    Bytes pOct, aOct, bOct;
    unsigned fieldOctets = 0;

    // An unknown curve number leaves group and all the numbers null and the octet strings empty,
    // so callers check group before using anything else.
    explicit Domain(int nid) : group(EC_GROUP_new_by_curve_name(nid)) {
        if (!group) return;
        Ctx ctx(BN_CTX_new());
        p.reset(BN_new());
        a.reset(BN_new());
        b.reset(BN_new());
        gx.reset(BN_new());
        gy.reset(BN_new());
        EC_GROUP_get_curve(group.get(), p.get(), a.get(), b.get(), ctx.get());
        // The get0 functions return pointers owned by the group; the copies give the Bn members
        // something they may free.
        order.reset(BN_dup(EC_GROUP_get0_order(group.get())));
        cofactor.reset(BN_dup(EC_GROUP_get0_cofactor(group.get())));
        EC_POINT_get_affine_coordinates(group.get(), EC_GROUP_get0_generator(group.get()), gx.get(), gy.get(),
                                        ctx.get());
        // Rounds the degree in bits up to whole octets: 163 gives 21, 256 gives 32 and 521 gives
        // 66.
        fieldOctets = unsigned((EC_GROUP_get_degree(group.get()) + 7) / 8);
        pOct = bnBytes(p.get());
        // a and b are padded to the field width because they can be much shorter than it; a = 1 on
        // B-163 still takes 21 octets.
        aOct = bnBytes(a.get(), int(fieldOctets));
        bOct = bnBytes(b.get(), int(fieldOctets));
    }

    // The encoding of a point of this curve in the given form.
    Bytes encode(const EC_POINT* pt, point_conversion_form_t form) const {
        Ctx ctx(BN_CTX_new());
        // With a null buffer the call only reports the length needed, which depends on the form
        // and is 1 for the identity; the second call writes the octets.
        size_t len = EC_POINT_point2oct(group.get(), pt, form, nullptr, 0, ctx.get());
        Bytes out(len);
        EC_POINT_point2oct(group.get(), pt, form, out.data(), len, ctx.get());
        return out;
    }
    // k·G + l·Q (Q may be null) as an uncompressed encoding.
    Bytes mul(const BIGNUM* k, const EC_POINT* q, const BIGNUM* l, point_conversion_form_t form) const {
        Ctx ctx(BN_CTX_new());
        Point r(EC_POINT_new(group.get()));
        // A null q together with a null l drops the second term and leaves k·G.
        EC_POINT_mul(group.get(), r.get(), k, q, l, ctx.get());
        return encode(r.get(), form);
    }
    Point decode(const Bytes& oct) const {
        Ctx ctx(BN_CTX_new());
        Point r(EC_POINT_new(group.get()));
        // A null Point signals octets that libcrypto refuses, so callers test the result before
        // using it.
        if (!EC_POINT_oct2point(group.get(), r.get(), oct.data(), oct.size(), ctx.get())) return Point();
        return r;
    }
    bool onCurve(const Bytes& oct) const {
        Point pt = decode(oct);
        Ctx ctx(BN_CTX_new());
        // The null test must come first, and the comparison with 1 keeps an error result of −1
        // from counting as true.
        return pt && EC_POINT_is_on_curve(group.get(), pt.get(), ctx.get()) == 1;
    }
    Bytes generatorOctets() const {
        return encode(EC_GROUP_get0_generator(group.get()), POINT_CONVERSION_UNCOMPRESSED);
    }
};

// Deterministic random numbers below a bound, from libcrypto's pseudo-random BIGNUMs.
inline Bn randBelow(const BIGNUM* bound) {
    // The result lies in 0 to bound − 1, so zero is possible; bound must be positive.
    Bn r(BN_new());
    BN_rand_range(r.get(), bound);
    return r;
}

// Two lower-case digits per octet with leading zeros kept, so 0x0a becomes "0a" and equal strings
// mean equal octets.
inline std::string hex(const Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s.push_back(d[c >> 4]);
        s.push_back(d[c & 15]);
    }
    return s;
}

}  // namespace ectest

#endif
