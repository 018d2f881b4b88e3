// Key shares, EC parameters, DHE and ECDHE key exchanges against libcrypto and
// the Wycheproof ECDH vectors.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/dh.h>
#include <openssl/ec.h>
#include <openssl/ecdh.h>
#include <openssl/obj_mac.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "src/src/tls/serverdhparams.h"
#include "src/src/tls/serverecdhparams.h"
#include "src/src/tls/tls13ecdhe.h"
#include "src/src/tls/tls13keyshare.h"
#include "src/src/tls/tlsdhe.h"
#include "src/src/tls/tlsecdhe.h"
#include "src/src/tls/tlsecparameters.h"
#include "src/src/tls/tlspublickey.h"

using namespace TLSAPI;

namespace {

using Bytes = std::vector<unsigned char>;

// Takes two digits per byte and drops an odd last digit: "abc" gives the single byte 0xAB. An
// empty string gives no bytes, and std::stoi throws on a pair that does not start with a digit.
Bytes hex(const std::string& h)
{
    Bytes b;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

InputBuffer input(const Bytes& b) { return InputBuffer(b.data(), b.size()); }

Bytes bytesOf(const OutputBuffer& o) { return Bytes(o.data.begin(), o.data.end()); }

template <typename V>
Bytes bytesOfVec(const V& v)
{
    return Bytes(v.bytes(), v.bytes() + v.size());
}

// Gives the shortest big-endian form: no leading zero bytes, and no bytes at all for zero.
// Comparisons through it are therefore by value and not by the width of a field.
Bytes bnBytes(const BIGNUM* n)
{
    Bytes b(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, b.data());
    return b;
}

// ---- wire forms

TEST(TlsEcParameters, ReadsNamedCurvesOnly)
{
    struct Row {
        const char* what;
        Bytes wire;
        IOStatus rc;
        // Checked after failures too: x25519 is stored as 0x1D although it is refused, while a
        // curve whose two bytes have not both arrived stays 0.
        uint16_t curve;
        bool domain;
        // Shows what a failed read uses up. For {3, 0} the type byte is taken and the half curve
        // number is not, so the position is 1; an unsupported curve is read completely, so it is
        // 3.
        std::size_t consumed;
    } rows[] = {
        {"secp256r1", {3, 0, 23}, IO_OK, 23, true, 3},
        {"secp384r1", {3, 0, 24}, IO_OK, 24, true, 3},
        {"secp521r1", {3, 0, 25}, IO_OK, 25, true, 3},
        {"x25519 is not supported", {3, 0, 0x1D}, IO_ALERT_RECORDED, 0x1D, false, 3},
        {"explicit prime curve", {1}, IO_ALERT_RECORDED, 0, false, 1},
        {"explicit char2 curve", {2}, IO_ALERT_RECORDED, 0, false, 1},
        {"named curve cut short", {3, 0}, IO_MORE_INPUT, 0, false, 1},
        {"nothing", {}, IO_MORE_INPUT, 0, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TLSECParameters p;
        InputBuffer in = input(r.wire);
        EXPECT_EQ(r.rc, p.read(in));
        EXPECT_EQ(r.curve, p.namedCurve);
        EXPECT_EQ(r.domain, p.domain != nullptr);
        EXPECT_EQ(r.consumed, in.pos);
    }
    // The domain pointer has to differ between curves, which rules out a lookup that gives the
    // same parameters for 23 and 24.
    TLSECParameters a, b;
    InputBuffer in = input({3, 0, 23});
    ASSERT_EQ(IO_OK, a.read(in));
    b.setDomain(EC_SECP384R1);
    EXPECT_NE(a.domain, b.domain);
}

TEST(TlsEcParameters, SetDomainAndWrite)
{
    TLSECParameters p;
    p.setDomain(EC_SECP384R1);
    OutputBuffer out;
    p.writeTLS(out);
    EXPECT_EQ(Bytes({3, 0, 0x18}), bytesOf(out));
    EXPECT_EQ(3u, p.getSize());
    try {
        // 29 is x25519, which has no domain here. The cast is needed to pass a value that is not
        // one of the supported curves.
        p.setDomain(TLSSupportedEllipticCurves(29));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("TLSECParameters::setDomain unknown EC algorithm", e.what());
    }
    // The failed call must change nothing: the curve set before the exception is still 24.
    EXPECT_EQ(24, p.namedCurve);
    TLSECParameters other;
    other.curveType = 1;
    // Size follows the curve type. A named curve takes 3 bytes, one for the type and two for the
    // number; for any explicit type only the type byte is counted.
    EXPECT_EQ(1u, other.getSize());
}

TEST(TlsKeyShare, ReadsEntriesFromPartialInput)
{
    // Not a real curve point. Reading checks only the lengths; whether the bytes are a point on
    // the curve is decided later, when the key exchange takes them.
    const Bytes point = {4, 1, 2, 3, 4};
    struct Row {
        const char* what;
        Bytes wire;
        // In a HelloRetryRequest the entry is the group alone. The bytes cannot show this, so the
        // caller sets the flag before read(): {0, 24} is complete with it and needs more input
        // without it.
        bool groupOnly;
        IOStatus rc;
        uint16_t group;
        // An unsupported group is no error here, unlike in TLSECParameters. The entry is read to
        // its end with a null domain, so the entries after it in the list can still be read.
        bool domain;
        Bytes keyExchange;
    } rows[] = {
        {"P-256 entry", {0, 23, 0, 5, 4, 1, 2, 3, 4}, false, IO_OK, 23, true, point},
        {"P-521 entry", {0, 25, 0, 1, 9}, false, IO_OK, 25, true, {9}},
        {"unsupported group read completely", {0, 29, 0, 2, 7, 7}, false, IO_OK, 29, false, {7, 7}},
        {"empty key_exchange", {0, 23, 0, 0}, false, IO_OUT_OF_BOUNDS, 23, true, {}},
        {"group only, as in a retry request", {0, 24}, true, IO_OK, 24, true, {}},
        {"ordinary entry of two bytes", {0, 24}, false, IO_MORE_INPUT, 24, true, {}},
        {"length cut short", {0, 23, 0}, false, IO_MORE_INPUT, 23, true, {}},
        {"key_exchange cut short", {0, 23, 0, 5, 4, 1}, false, IO_MORE_INPUT, 23, true, {}},
        {"group cut short", {0}, false, IO_MORE_INPUT, 0, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TLS13KeyShare ks;
        ks.groupOnly = r.groupOnly;
        InputBuffer in = input(r.wire);
        EXPECT_EQ(r.rc, ks.read(in));
        EXPECT_EQ(r.group, ks.group);
        EXPECT_EQ(r.domain, ks.domain != nullptr);
        // What was read completely must write back to the same bytes, including the entry with
        // only a group and the one whose group has no domain.
        if (r.rc == IO_OK) {
            EXPECT_EQ(r.keyExchange, bytesOfVec(ks.keyExchange));
            EXPECT_EQ(r.wire.size(), in.pos);
            OutputBuffer out;
            ks.writeTLS(out);
            EXPECT_EQ(r.wire, bytesOf(out));
        }
    }
}

TEST(TlsKeyShare, DomainListAndConversion)
{
    TLS13KeyShare ks;
    ks.setDomain(EC_SECP256R1);
    const LvGeneralDsaKeyDomain* p256 = ks.domain;
    ASSERT_NE(nullptr, p256);
    try {
        ks.setDomain(TLSSupportedEllipticCurves(29));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("TLS13KeyShare::setDomain unknown EC algorithm", e.what());
    }
    // The refused group must leave both the number and the domain of the earlier call in place, so
    // the two never disagree.
    EXPECT_EQ(23, ks.group);
    EXPECT_EQ(p256, ks.domain);
    const Bytes point = {4, 5, 6};
    ks.keyExchange.assign(point.data(), point.size());
    // Two bytes of group, two of length and the three of the point.
    EXPECT_EQ(7u, ks.getSize());

    // A key_share extension body: two entries in a 2-byte vector.
    const Bytes wire = {0, 14, 0, 23, 0, 3, 4, 5, 6, 0, 25, 0, 3, 1, 2, 3};
    // The outer length 14 covers two entries of 7 bytes each.
    VarLenVector<TLS13KeyShare, 2, 0, 65535> list;
    InputBuffer in = input(wire);
    ASSERT_EQ(IO_OK, list.read(in));
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(25, list.items[1].group);
    OutputBuffer out;
    list.writeTLS(out);
    EXPECT_EQ(wire, bytesOf(out));

    // The conversion lets a TLS 1.3 share use the code written for TLS 1.2 parameters. Group,
    // domain and point must all arrive, and the curve type must be set to named, which a key share
    // does not carry itself.
    const ServerECDHParams params = ks.toECDHEParams();
    EXPECT_EQ(EC_CURVE_TYPE_NAMED, params.curveParams.curveType);
    EXPECT_EQ(23, params.curveParams.namedCurve);
    EXPECT_EQ(p256, params.curveParams.domain);
    EXPECT_EQ(point, bytesOfVec(params.point));
}

TEST(TlsParamBlocks, RoundTripAndPartialInput)
{
    ServerDHParams dh;
    // Small made-up numbers are enough: reading a block checks its framing, and the client checks
    // the group only in generateExchangeKey. On the wire each value gets a 2-byte length.
    const Bytes p = {0xC5, 0x01}, g = {2}, ys = {0x44, 0x55, 0x66};
    dh.p.assign(p.data(), p.size());
    dh.g.assign(g.data(), g.size());
    dh.Ys.assign(ys.data(), ys.size());
    OutputBuffer dhWire;
    dh.writeTLS(dhWire);
    EXPECT_EQ(Bytes({0, 2, 0xC5, 1, 0, 1, 2, 0, 3, 0x44, 0x55, 0x66}), bytesOf(dhWire));
    EXPECT_EQ(dhWire.size(), dh.getSize());

    ServerECDHParams ec;
    ec.curveParams.setDomain(EC_SECP256R1);
    const Bytes pt = {4, 9, 8, 7};
    ec.point.assign(pt.data(), pt.size());
    OutputBuffer ecWire;
    ec.writeTLS(ecWire);
    // The point has a 1-byte length, unlike the 2-byte lengths of the DH block: 3, 0, 23 for the
    // curve, then 4 and the four bytes.
    EXPECT_EQ(Bytes({3, 0, 23, 4, 4, 9, 8, 7}), bytesOf(ecWire));
    EXPECT_EQ(ecWire.size(), ec.getSize());

    // Every cut short of the whole block asks for more input.
    const Bytes dhBytes = bytesOf(dhWire), ecBytes = bytesOf(ecWire);
    // The DH block has 12 bytes, so cuts 0 to 11 have to ask for more and only cut 12 succeeds. A
    // reader that took a half-arrived length for a wrong one would fail here.
    for (std::size_t cut = 0; cut <= dhBytes.size(); ++cut) {
        ServerDHParams r;
        InputBuffer in = input(Bytes(dhBytes.begin(), dhBytes.begin() + static_cast<long>(cut)));
        EXPECT_EQ(cut == dhBytes.size() ? IO_OK : IO_MORE_INPUT, r.read(in)) << cut;
        if (cut == dhBytes.size()) {
            EXPECT_EQ(ys, bytesOfVec(r.Ys));
        }
    }
    for (std::size_t cut = 0; cut <= ecBytes.size(); ++cut) {
        ServerECDHParams r;
        InputBuffer in = input(Bytes(ecBytes.begin(), ecBytes.begin() + static_cast<long>(cut)));
        EXPECT_EQ(cut == ecBytes.size() ? IO_OK : IO_MORE_INPUT, r.read(in)) << cut;
    }
    // These blocks hold a field that no further input can mend, so the answer must not be
    // IO_MORE_INPUT. A length of zero is out of bounds, while an unsupported curve has an alert
    // recorded.
    struct Bad {
        const char* what;
        Bytes wire;
        bool ec;
        IOStatus rc;
    } bad[] = {
        {"empty p", {0, 0}, false, IO_OUT_OF_BOUNDS},
        {"empty g", {0, 1, 7, 0, 0}, false, IO_OUT_OF_BOUNDS},
        {"empty Ys", {0, 1, 7, 0, 1, 2, 0, 0}, false, IO_OUT_OF_BOUNDS},
        {"unsupported curve", {3, 0, 30, 1, 4}, true, IO_ALERT_RECORDED},
        {"empty point", {3, 0, 23, 0}, true, IO_OUT_OF_BOUNDS},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        InputBuffer in = input(b.wire);
        if (b.ec) {
            ServerECDHParams r;
            EXPECT_EQ(b.rc, r.read(in));
        } else {
            ServerDHParams r;
            EXPECT_EQ(b.rc, r.read(in));
        }
    }
}

TEST(TlsPublicKeyHolder, TellsWhichKeyIsSet)
{
    TlsPublicKey k;
    // The holder reports 255 while no key is set, which keeps it apart from a holder with an RSA
    // key.
    EXPECT_EQ(255, k.getKeyAlgo());
    RSAPublicKey rsa;
    const unsigned char n[] = {0xC3, 0x55, 0x01}, e[] = {1, 0, 1};
    rsa.setModulus(n, sizeof n);
    rsa.setPublicExponent(e, sizeof e);
    k.setRsaKey(rsa);
    EXPECT_EQ(SIG_RSA, k.getKeyAlgo());
    EXPECT_TRUE(k.getRsa() == rsa);
    // The copy must carry both the key and the mark of which kind it is.
    TlsPublicKey copy(k);
    EXPECT_EQ(SIG_RSA, copy.getKeyAlgo());
    EXPECT_TRUE(copy.getRsa() == rsa);
}

// ---- ECDHE

struct EcKeyDel {
    void operator()(EC_KEY* k) const { EC_KEY_free(k); }
};
using EcKey = std::unique_ptr<EC_KEY, EcKeyDel>;

struct Curve {
    // Also becomes the test's name suffix, and GoogleTest allows only letters, digits and
    // underscores there.
    const char* name;
    TLSSupportedEllipticCurves code;
    int nid;
    // The field size rounded up to whole bytes, for P-521 (521 + 7) / 8 = 66. It fixes the length
    // of the shared secret, and an uncompressed point has twice that plus one.
    std::size_t fieldBytes;
};

const Curve kCurves[] = {
    {"P256", EC_SECP256R1, NID_X9_62_prime256v1, 32},
    {"P384", EC_SECP384R1, NID_secp384r1, 48},
    {"P521", EC_SECP521R1, NID_secp521r1, 66},
};

EcKey opensslKey(int nid)
{
    EcKey k(EC_KEY_new_by_curve_name(nid));
    EXPECT_EQ(1, EC_KEY_generate_key(k.get()));
    return k;
}

Bytes pointOf(const EC_KEY* k)
{
    const EC_GROUP* g = EC_KEY_get0_group(k);
    const EC_POINT* p = EC_KEY_get0_public_key(k);
    // The first call has no buffer and only returns the length, 65 for P-256; the second writes
    // the point into a vector of that size.
    Bytes b(EC_POINT_point2oct(g, p, POINT_CONVERSION_UNCOMPRESSED, nullptr, 0, nullptr));
    EC_POINT_point2oct(g, p, POINT_CONVERSION_UNCOMPRESSED, b.data(), b.size(), nullptr);
    return b;
}

// libcrypto's agreement of its key with a peer point: the x-coordinate.
Bytes opensslAgree(const EC_KEY* own, const Bytes& peerPoint)
{
    const EC_GROUP* g = EC_KEY_get0_group(own);
    std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> p(EC_POINT_new(g), EC_POINT_free);
    EXPECT_EQ(1, EC_POINT_oct2point(g, p.get(), peerPoint.data(), peerPoint.size(), nullptr));
    // Without a key derivation function, ECDH_compute_key returns the x-coordinate at full field
    // width. Leading zero bytes stay, so the result is always as long as z, as TLS requires for
    // ECDHE.
    Bytes z((EC_GROUP_get_degree(g) + 7) / 8);
    const int n = ECDH_compute_key(z.data(), z.size(), p.get(), const_cast<EC_KEY*>(own), nullptr);
    EXPECT_EQ(static_cast<int>(z.size()), n);
    return z;
}

// The key is dereferenced at once, so call this only after generateExchangeKey has succeeded; an
// object of the DHE family returns null for its EC key.
Bytes pointBytes(const LvGeneralDsaPublicKey* k)
{
    WireBytes w;
    EXPECT_TRUE(tlsEncodePoint(*k, w));
    return Bytes(w.begin(), w.end());
}

// Each test runs once per curve in kCurves, with a context of its own.
class EcdheTest : public ::testing::TestWithParam<Curve> {
protected:
    MRVctx ctx;
};

TEST_P(EcdheTest, Tls12BothSidesAgreeWithOpenssl)
{
    const Curve& c = GetParam();
    // Our server, libcrypto's client.
    {
        TLSEcDhe server(TLS_END_SERVER, &ctx);
        ServerECDHParams params;
        params.curveParams.setDomain(c.code);
        // On the server this call draws the key and puts the public point into params, ready to be
        // sent. The client's point follows through setECDHClientPublicKey, and only then is there
        // a secret.
        ASSERT_EQ(IO_OK, server.generateExchangeKey(&params));
        // One format byte and two coordinates: 65 bytes for P-256, 97 for P-384 and 133 for P-521.
        ASSERT_EQ(2 * c.fieldBytes + 1, params.point.size());
        EcKey client = opensslKey(c.nid);
        const Bytes expect = opensslAgree(client.get(), bytesOfVec(params.point));
        const Bytes cpoint = pointOf(client.get());
        ASSERT_EQ(IO_OK, server.setECDHClientPublicKey(params.curveParams, cpoint.data(), cpoint.size()));
        OutputBuffer pms;
        pms.data.push_back(0xEE);  // replaced, not appended to
        ASSERT_EQ(IO_OK, server.generatePreMasterSecret(pms));
        EXPECT_EQ(expect, bytesOf(pms));
    }
    // Our client, libcrypto's server.
    {
        EcKey srv = opensslKey(c.nid);
        ServerECDHParams params;
        params.curveParams.setDomain(c.code);
        const Bytes spoint = pointOf(srv.get());
        params.point.assign(spoint.data(), spoint.size());
        TLSEcDhe client(TLS_END_CLIENT, &ctx);
        // On the client the same call reads the server's point out of params and draws the
        // client's key. Both halves are then present, so no separate call for the peer's key is
        // needed before the secret.
        ASSERT_EQ(IO_OK, client.generateExchangeKey(&params));
        const Bytes cpoint = pointBytes(client.getECDHClientPublicKey());
        OutputBuffer pms;
        ASSERT_EQ(IO_OK, client.generatePreMasterSecret(pms));
        EXPECT_EQ(opensslAgree(srv.get(), cpoint), bytesOf(pms));
        EXPECT_EQ(c.fieldBytes, pms.size());
    }
}

TEST_P(EcdheTest, Tls13BothSidesAgreeWithOpenssl)
{
    const Curve& c = GetParam();
    // Our client's share against libcrypto's server share.
    {
        TLS13EcDhe client(TLS_END_CLIENT, &ctx);
        TLS13KeyShare share;
        share.setDomain(c.code);
        // The share has a group but no key yet; the client writes its own point into it.
        ASSERT_EQ(IO_OK, client.generateExchangeKey(&share));
        EcKey srv = opensslKey(c.nid);
        const Bytes spoint = pointOf(srv.get());
        TLS13KeyShare serverShare;
        serverShare.setDomain(c.code);
        serverShare.keyExchange.assign(spoint.data(), spoint.size());
        // Despite its name, this method takes the peer's point on either side. Here the TLS 1.3
        // client receives the server's share through it.
        ASSERT_EQ(IO_OK,
                  client.setECDHClientPublicKey(serverShare.toECDHEParams().curveParams, serverShare.keyExchange));
        OutputBuffer secret;
        ASSERT_EQ(IO_OK, client.generatePreMasterSecret(secret));
        EXPECT_EQ(opensslAgree(srv.get(), bytesOfVec(share.keyExchange)), bytesOf(secret));
    }
    // Our server against libcrypto's client share.
    {
        EcKey cli = opensslKey(c.nid);
        const Bytes cpoint = pointOf(cli.get());
        TLS13KeyShare share;
        share.setDomain(c.code);
        share.keyExchange.assign(cpoint.data(), cpoint.size());
        TLS13EcDhe server(TLS_END_SERVER, &ctx);
        // For the server the share holds the client's point when the call is made. One call takes
        // that point and draws the server's key, so the secret can follow at once.
        ASSERT_EQ(IO_OK, server.generateExchangeKey(&share));
        // The getter returns the object's own public key on either side, in this case the server's
        // share.
        const Bytes spoint = pointBytes(server.getECDHClientPublicKey());
        OutputBuffer secret;
        ASSERT_EQ(IO_OK, server.generatePreMasterSecret(secret));
        EXPECT_EQ(opensslAgree(cli.get(), spoint), bytesOf(secret));
    }
}

TEST_P(EcdheTest, RefusesBadPeerPoints)
{
    const Curve& c = GetParam();
    EcKey k = opensslKey(c.nid);
    const Bytes good = pointOf(k.get());
    Bytes offCurve = good;
    // For a given x only y and p - y lie on the curve, so changing the lowest bit of y moves the
    // point off it while length and format byte stay right.
    offCurve.back() ^= 1;
    Bytes hybrid = good;  // the X9.62 hybrid form, not allowed in TLS
    // The form byte is 6 or 7 according to the parity of y, so this is a correct encoding of a
    // correct point. Only the form itself can be the reason for refusing it.
    hybrid[0] = static_cast<unsigned char>(6 | (good.back() & 1));
    // The format byte and x, 33 bytes for P-256, with 2 or 3 for the parity of y. It too names a
    // real point, so the refusal concerns the encoding alone.
    Bytes compressed(good.begin(), good.begin() + static_cast<long>(c.fieldBytes + 1));
    compressed[0] = static_cast<unsigned char>(2 | (good.back() & 1));
    const Bytes identity = {0};
    const Bytes shortPoint(good.begin(), good.end() - 1);
    // Picks a curve with another field size: P-384 for P-256 and P-521, P-256 for P-384. The
    // length is then wrong as well, for example 97 bytes where P-256 expects 65.
    EcKey other = opensslKey(c.nid == NID_secp384r1 ? NID_X9_62_prime256v1 : NID_secp384r1);
    const Bytes otherCurve = pointOf(other.get());
    struct Row {
        const char* what;
        Bytes point;
        IOStatus rc;
    } rows[] = {
        {"not on the curve", offCurve, IO_DECODE_ERROR},
        {"hybrid encoding", hybrid, IO_DECODE_ERROR},
        {"compressed encoding", compressed, IO_DECODE_ERROR},
        {"the neutral element", identity, IO_DECODE_ERROR},
        {"one byte short", shortPoint, IO_DECODE_ERROR},
        {"a point of another curve", otherCurve, IO_DECODE_ERROR},
        {"empty", {}, IO_OUT_OF_BOUNDS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ServerECDHParams params;
        params.curveParams.setDomain(c.code);
        params.point.assign(r.point.data(), r.point.size());
        // A TLS 1.2 client makes no key for a refused server point.
        TLSEcDhe client(TLS_END_CLIENT, &ctx);
        EXPECT_EQ(r.rc, client.generateExchangeKey(&params));
        OutputBuffer pms;
        // After a refusal there must be no secret at all, neither a stale nor a partial one. The
        // same holds for each object below.
        EXPECT_EQ(IO_INTERNAL_ERROR, client.generatePreMasterSecret(pms));
        // A server refuses it in ClientKeyExchange.
        TLSEcDhe server(TLS_END_SERVER, &ctx);
        // Writes the server's own point into params, replacing the bad one. That is why the next
        // call takes the point from r.point.
        ASSERT_EQ(IO_OK, server.generateExchangeKey(&params));
        EXPECT_EQ(r.rc, server.setECDHClientPublicKey(params.curveParams, r.point.data(), r.point.size()));
        EXPECT_EQ(IO_INTERNAL_ERROR, server.generatePreMasterSecret(pms));
        // And both TLS 1.3 sides in a key share.
        TLS13KeyShare share;
        share.setDomain(c.code);
        share.keyExchange.assign(r.point.data(), r.point.size());
        TLS13EcDhe s13(TLS_END_SERVER, &ctx);
        EXPECT_EQ(r.rc, s13.generateExchangeKey(&share));
        TLS13EcDhe c13(TLS_END_CLIENT, &ctx);
        TLS13KeyShare own;
        own.setDomain(c.code);
        // The client's own share is made properly first, so the refusal that follows can only come
        // from the server's point.
        ASSERT_EQ(IO_OK, c13.generateExchangeKey(&own));
        EXPECT_EQ(r.rc, c13.setECDHClientPublicKey(params.curveParams, r.point.data(), r.point.size()));
        EXPECT_EQ(IO_INTERNAL_ERROR, c13.generatePreMasterSecret(pms));
    }
}

INSTANTIATE_TEST_SUITE_P(Tls, EcdheTest, ::testing::ValuesIn(kCurves),
                         [](const ::testing::TestParamInfo<Curve>& i) { return std::string(i.param.name); });

TEST(TlsKeyExchange, OurClientAndServerAgree)
{
    MRVctx ctx;
    // DHE: ServerKeyExchange params to the client, Yc back to the server.
    {
        TLSDhe server(TLS_END_SERVER, &ctx), client(TLS_END_CLIENT, &ctx);
        ServerDHParams sp;
        // The server fills sp with p, g and Ys, and the client then reads the same object, as it
        // would after parsing ServerKeyExchange.
        ASSERT_EQ(IO_OK, server.generateExchangeKey(&sp));
        ASSERT_EQ(IO_OK, client.generateExchangeKey(&sp));
        const LvDhGFpPublicKey_CTLSV1* yc = client.getDHClientPublicKey();
        Bytes y(yc->getKeyOctets());
        // getY returns how many bytes it wrote, and the buffer is cut to that number.
        y.resize(yc->getY(y.data(), static_cast<unsigned>(y.size())));
        ASSERT_EQ(IO_OK, server.setDHClientPublicKey(y.data(), y.size()));
        OutputBuffer a, b;
        ASSERT_EQ(IO_OK, server.generatePreMasterSecret(a));
        ASSERT_EQ(IO_OK, client.generatePreMasterSecret(b));
        EXPECT_EQ(bytesOf(a), bytesOf(b));
    }
    for (const Curve& c : kCurves) {
        SCOPED_TRACE(c.name);
        // ECDHE of TLS 1.2.
        TLSEcDhe server(TLS_END_SERVER, &ctx), client(TLS_END_CLIENT, &ctx);
        ServerECDHParams params;
        params.curveParams.setDomain(c.code);
        ASSERT_EQ(IO_OK, server.generateExchangeKey(&params));
        ASSERT_EQ(IO_OK, client.generateExchangeKey(&params));
        const Bytes cpoint = pointBytes(client.getECDHClientPublicKey());
        ASSERT_EQ(IO_OK, server.setECDHClientPublicKey(params.curveParams, cpoint.data(), cpoint.size()));
        OutputBuffer a, b;
        ASSERT_EQ(IO_OK, server.generatePreMasterSecret(a));
        ASSERT_EQ(IO_OK, client.generatePreMasterSecret(b));
        EXPECT_EQ(bytesOf(a), bytesOf(b));
        EXPECT_EQ(c.fieldBytes, a.size());
        // TLS 1.3 key shares, through their wire form.
        TLS13EcDhe c13(TLS_END_CLIENT, &ctx), s13(TLS_END_SERVER, &ctx);
        TLS13KeyShare offered;
        offered.setDomain(c.code);
        ASSERT_EQ(IO_OK, c13.generateExchangeKey(&offered));
        OutputBuffer wire;
        // Writing and reading the share again tests the wire form together with the key exchange:
        // the server sees only what the bytes carried.
        offered.writeTLS(wire);
        TLS13KeyShare received;
        InputBuffer in(wire.data.data(), wire.size());
        ASSERT_EQ(IO_OK, received.read(in));
        ASSERT_EQ(IO_OK, s13.generateExchangeKey(&received));
        TLS13KeyShare answer;
        answer.setDomain(c.code);
        const Bytes spoint = pointBytes(s13.getECDHClientPublicKey());
        answer.keyExchange.assign(spoint.data(), spoint.size());
        ASSERT_EQ(IO_OK, c13.setECDHClientPublicKey(answer.toECDHEParams().curveParams, answer.keyExchange));
        OutputBuffer x, y;
        ASSERT_EQ(IO_OK, c13.generatePreMasterSecret(x));
        ASSERT_EQ(IO_OK, s13.generatePreMasterSecret(y));
        EXPECT_EQ(bytesOf(x), bytesOf(y));
    }
}

TEST(TlsEcdhe, MissingCurvesAndForeignOperations)
{
    MRVctx ctx;
    TLSEcDhe server(TLS_END_SERVER, &ctx);
    ServerECDHParams noCurve;
    // A missing curve in our own parameters is an internal error. The same gap met while taking a
    // peer's point is reported as a decode error, as the calls below show.
    EXPECT_EQ(IO_INTERNAL_ERROR, server.generateExchangeKey(&noCurve));
    // The cast picks one overload; a plain nullptr would fit each of the parameter types.
    EXPECT_EQ(IO_INTERNAL_ERROR, server.generateExchangeKey(static_cast<ServerECDHParams*>(nullptr)));
    const unsigned char pt[] = {4, 1, 2};
    EXPECT_EQ(IO_DECODE_ERROR, server.setECDHClientPublicKey(noCurve.curveParams, pt, sizeof pt));
    TLSEcDhe client(TLS_END_CLIENT, &ctx);
    // The point is filled in so that the client fails on the curve; an empty point would give
    // IO_OUT_OF_BOUNDS instead.
    noCurve.point.assign(pt, sizeof pt);
    EXPECT_EQ(IO_DECODE_ERROR, client.generateExchangeKey(&noCurve));
    TLS13EcDhe c13(TLS_END_CLIENT, &ctx);
    TLS13KeyShare share;
    EXPECT_EQ(IO_INTERNAL_ERROR, c13.generateExchangeKey(&share));
    TLS13EcDhe s13(TLS_END_SERVER, &ctx);
    // This share has neither a curve nor a key, and the empty key is noticed first. With three
    // bytes assigned, the same call goes on to fail on the curve with IO_DECODE_ERROR.
    EXPECT_EQ(IO_OUT_OF_BOUNDS, s13.generateExchangeKey(&share));
    share.keyExchange.assign(pt, sizeof pt);
    EXPECT_EQ(IO_DECODE_ERROR, s13.generateExchangeKey(&share));

    // Each object refuses the operations of the other family.
    ServerDHParams dh;
    // The classes share one interface, so a call meant for another family compiles. It has to
    // answer with an error or a null pointer, so that a wrongly chosen object stops the handshake.
    EXPECT_EQ(IO_INTERNAL_ERROR, server.generateExchangeKey(&dh));
    EXPECT_EQ(IO_INTERNAL_ERROR, server.generateExchangeKey(&share));
    EXPECT_EQ(IO_INTERNAL_ERROR, server.setDHClientPublicKey(pt, sizeof pt));
    EXPECT_EQ(nullptr, server.getDHClientPublicKey());
    EXPECT_EQ(IO_INTERNAL_ERROR, s13.generateExchangeKey(&noCurve));
    TLSDhe dhe(TLS_END_SERVER, &ctx);
    EXPECT_EQ(IO_INTERNAL_ERROR, dhe.generateExchangeKey(&noCurve));
    EXPECT_EQ(IO_INTERNAL_ERROR, dhe.generateExchangeKey(&share));
    EXPECT_EQ(IO_INTERNAL_ERROR, dhe.setECDHClientPublicKey(noCurve.curveParams, pt, sizeof pt));
    EXPECT_EQ(nullptr, dhe.getECDHClientPublicKey());
    EXPECT_EQ(KEX_DHE, dhe.getKeyExchangeAlgorithm());
    EXPECT_EQ(KEX_ECDHE, server.getKeyExchangeAlgorithm());
    EXPECT_EQ(KEX_ECDHE, s13.getKeyExchangeAlgorithm());
}

TEST(TlsEcdhe, EachHandshakeDrawsAFreshKey)
{
    MRVctx ctx;
    Bytes first;
    // Two separate objects stand for two handshakes. Equal points would mean that the key is fixed
    // or kept between them.
    for (int i = 0; i < 2; ++i) {
        TLSEcDhe server(TLS_END_SERVER, &ctx);
        ServerECDHParams params;
        params.curveParams.setDomain(EC_SECP256R1);
        ASSERT_EQ(IO_OK, server.generateExchangeKey(&params));
        if (i == 0)
            first = bytesOfVec(params.point);
        else
            EXPECT_NE(first, bytesOfVec(params.point));
    }
}

// ---- Wycheproof ECDH through the TLS 1.3 client

std::string readText(const std::string& path)
{
    // A file that cannot be opened gives an empty string, which the vector test treats as a
    // missing file.
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A tiny reader for the flat Wycheproof JSON: every test object's string fields.
struct WpCase {
    // Numbers are kept as text too, and flags is the raw array with its brackets, meant to be
    // searched for a flag's name.
    std::string tcId, pub, priv, shared, result, flags;
};

std::string field(const std::string& obj, const std::string& name)
{
    // The quotes are part of the search, so a longer name that merely contains this one does not
    // match. A field that is not there gives an empty string.
    const std::string key = "\"" + name + "\"";
    std::size_t k = obj.find(key);
    if (k == std::string::npos)
        return {};
    k = obj.find(':', k + key.size());
    std::size_t q = obj.find_first_not_of(" \t\r\n", k + 1);
    if (q == std::string::npos)
        return {};
    // Three kinds of value are told apart by their first character: a string loses its quotes, an
    // array keeps its brackets, and anything else runs to the next comma, brace or line end, so
    // `"tcId" : 7,` gives 7. Escaped quotes and nested arrays are not handled; the fields read
    // here need neither.
    if (obj[q] == '"') {
        const std::size_t e = obj.find('"', q + 1);
        return obj.substr(q + 1, e - q - 1);
    }
    if (obj[q] == '[') {
        const std::size_t e = obj.find(']', q);
        return obj.substr(q, e - q + 1);
    }
    const std::size_t e = obj.find_first_of(",}\r\n", q);
    return obj.substr(q, e - q);
}

std::vector<WpCase> wycheproofCases(const std::string& text)
{
    std::vector<WpCase> out;
    std::size_t pos = 0;
    while ((pos = text.find("\"tcId\"", pos)) != std::string::npos) {
        // Widens the hit on tcId to its object by taking the nearest brace on each side. This
        // holds only while test objects contain no inner object; searching on from the closing
        // brace then gives each object once.
        const std::size_t start = text.rfind('{', pos);
        const std::size_t end = text.find('}', pos);
        const std::string obj = text.substr(start, end - start + 1);
        out.push_back({field(obj, "tcId"), field(obj, "public"), field(obj, "private"), field(obj, "shared"),
                       field(obj, "result"), field(obj, "flags")});
        pos = end;
    }
    return out;
}

// The BIT STRING of a DER SubjectPublicKeyInfo (the point as sent), and whether
// its algorithm names exactly `curveOid`; false when the DER cannot be walked.
bool spkiPoint(const Bytes& der, const Bytes& curveOid, Bytes& point, bool& namedAsExpected)
{
    std::size_t i = 0;
    // Reads one DER tag and length at the shared cursor i. On success i stands on the first
    // content byte and all len bytes lie inside the buffer, so the caller may slice without
    // checking again. After a failure i can be anywhere, and the callers give up.
    auto header = [&](unsigned char tag, std::size_t& len) {
        if (i + 2 > der.size() || der[i] != tag)
            return false;
        std::size_t l = der[i + 1];
        i += 2;
        // The high bit marks a long length, with the low bits counting the bytes that follow: 81
        // 85 is 133. A count of 0, the indefinite form, is not DER and is refused; two bytes are
        // more than enough for these keys.
        if (l & 0x80) {
            const std::size_t n = l & 0x7F;
            if (n == 0 || n > 2 || i + n > der.size())
                return false;
            l = 0;
            for (std::size_t k = 0; k < n; ++k)
                l = (l << 8) | der[i++];
        }
        if (i + l > der.size())
            return false;
        len = l;
        return true;
    };
    std::size_t len = 0, algLen = 0;
    // The outer SEQUENCE has to fill the buffer exactly, so trailing bytes are refused. A P-256
    // key begins 30 59 and is 91 bytes long: a header of 2 and a content of 89.
    if (!header(0x30, len) || i + len != der.size() || !header(0x30, algLen))
        return false;
    const Bytes alg(der.begin() + static_cast<long>(i), der.begin() + static_cast<long>(i + algLen));
    i += algLen;
    const Bytes ecPublicKey = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
    Bytes expectAlg = ecPublicKey;
    expectAlg.insert(expectAlg.end(), curveOid.begin(), curveOid.end());
    // Compares the whole algorithm field, so explicit parameters or another curve give false. That
    // is not a failure to parse: the point is still returned and the caller decides what to do
    // with it.
    namedAsExpected = alg == expectAlg;
    // The first content byte of a BIT STRING counts unused bits and has to be 0 here. A P-256 key
    // has 03 42 00 and then the 65 bytes of the point. A length of just 1 is accepted and gives an
    // empty point.
    if (!header(0x03, len) || len < 1 || i + len != der.size() || der[i] != 0)
        return false;
    point.assign(der.begin() + static_cast<long>(i + 1), der.end());
    return true;
}

TEST(TlsEcdhe, WycheproofVectors)
{
    // The environment variable takes precedence over the vector directory next to the suite's
    // sources.
    const char* env = std::getenv("WYCHEPROOF_DIR");
    const std::string dir = env ? env : std::string(SUITE_SOURCE_DIR) + "/../shared/testvectors/wycheproof";
    struct File {
        const char* name;
        TLSSupportedEllipticCurves code;
        Bytes oid;
    } files[] = {
        {"ecdh_secp256r1_test.json", EC_SECP256R1, {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}},
        {"ecdh_secp384r1_test.json", EC_SECP384R1, {0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x22}},
    };
    MRVctx ctx;
    for (const File& f : files) {
        const std::string text = readText(dir + "/" + f.name);
        // Absent vectors count as a failure, since skipping them quietly would look like a pass.
        // The other curve's file is still run.
        if (text.empty()) {
            ADD_FAILURE() << dir << "/" << f.name << " is missing from the vector set";
            continue;
        }
        int passed = 0, failed = 0, skipped = 0;
        for (const WpCase& t : wycheproofCases(text)) {
            Bytes point;
            bool named = false;
            // Explicit or foreign curve parameters cannot travel in a TLS named
            // group; a point that claims another curve still arrives as ours.
            const bool parsed = spkiPoint(hex(t.pub), f.oid, point, named);
            if (!parsed || (!named && t.flags.find("WrongCurve") == std::string::npos)) {
                ++skipped;
                continue;
            }
            TLS13EcDhe client(TLS_END_CLIENT, &ctx);
            TLS13KeyShare own;
            own.setDomain(f.code);
            // Normally generateExchangeKey draws a random key. The vector's private key is put in
            // its place, which makes the shared secret predictable; `own` serves only to look up
            // the curve's domain.
            LvGeneralDsaPrivateKey priv;
            const Bytes d = hex(t.priv);
            priv.setDomain(own.domain);
            priv.setLogH(d.data(), static_cast<unsigned>(d.size()));
            client.setPrivateKey(priv);
            TLSECParameters params;
            params.setDomain(f.code);
            const IOStatus set = client.setECDHClientPublicKey(params, point.data(), point.size());
            OutputBuffer z;
            // The secret is asked for only if the point was accepted; otherwise `agreed` repeats
            // the refusal, so a single value tells whether the exchange as a whole succeeded.
            const IOStatus agreed = set == IO_OK ? client.generatePreMasterSecret(z) : set;
            const bool ok = agreed == IO_OK && bytesOf(z) == hex(t.shared);
            bool good;
            // A valid vector must give the exact secret. An invalid one must be refused, either
            // when the point is set, with a decode error or out of bounds for an empty point, or
            // later at the agreement; another error while setting it counts as a failure. For any
            // remaining result both the right secret and a refusal will do, but never a wrong
            // secret.
            if (t.result == "valid")
                good = ok;
            else if (t.result == "invalid")
                good = set == IO_DECODE_ERROR || (point.empty() && set == IO_OUT_OF_BOUNDS) ||
                       (set == IO_OK && agreed != IO_OK);
            else
                good = ok || agreed != IO_OK;
            if (good) {
                ++passed;
            } else {
                ++failed;
                ADD_FAILURE() << f.name << " tcId " << t.tcId << " (" << t.result << ") set " << set << " agree "
                              << agreed;
            }
        }
        std::printf("wycheproof %s: %d passed, %d failed, %d skipped\n", f.name, passed, failed, skipped);
        // Guards the test against itself: if the small parser found no cases, or nearly all were
        // skipped, there would be no failures to report and the test would pass without having
        // checked anything.
        EXPECT_GT(passed, 300);
    }
}

// ---- DHE

struct DhDel {
    void operator()(DH* d) const { DH_free(d); }
};
using DhPtr = std::unique_ptr<DH, DhDel>;

struct BnDel {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDel>;

// Reads big-endian bytes by value, so leading zeros make no difference and no bytes at all give
// zero.
Bn bn(const Bytes& b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }

// libcrypto's DH over p and g with a fresh key.
DhPtr opensslDh(const Bytes& p, const Bytes& g)
{
    DhPtr d(DH_new());
    // DH_set0_pqg takes over the numbers it is given, hence release(): with get() they would be
    // freed twice. No q is passed, so libcrypto knows only p and g.
    DH_set0_pqg(d.get(), bn(p).release(), nullptr, bn(g).release());
    EXPECT_EQ(1, DH_generate_key(d.get()));
    return d;
}

Bytes dhPublic(const DH* d) { return bnBytes(DH_get0_pub_key(d)); }

// Z = peer^x mod p, leading zero bytes removed.
Bytes dhAgree(DH* d, const Bytes& peer)
{
    Bytes z(static_cast<std::size_t>(DH_size(d)));
    const int n = DH_compute_key(z.data(), bn(peer).get(), d);
    EXPECT_GT(n, 0);
    // DH_compute_key returns the length it wrote, or a negative number on failure. The test keeps
    // that from becoming a huge size and gives an empty result instead.
    z.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return z;
}

class DheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // libcrypto's copy of the RFC 5114 group with a 256-bit q serves as the independent
        // reference. The p, q and g pointers belong to `ref`, which is freed when SetUp returns,
        // so the values are copied out as bytes.
        DhPtr ref(DH_get_2048_256());
        const BIGNUM *p, *q, *g;
        DH_get0_pqg(ref.get(), &p, &q, &g);
        rfcP = bnBytes(p);
        rfcQ = bnBytes(q);
        rfcG = bnBytes(g);
    }
    ServerDHParams paramsFrom(const Bytes& p, const Bytes& g, const Bytes& ys)
    {
        ServerDHParams sp;
        sp.p.assign(p.data(), p.size());
        sp.g.assign(g.data(), g.size());
        sp.Ys.assign(ys.data(), ys.size());
        return sp;
    }

    MRVctx ctx;
    Bytes rfcP, rfcQ, rfcG;
};

TEST_F(DheTest, ServerOffersTheBuiltInGroupAndAgreesWithOpenssl)
{
    TLSDhe server(TLS_END_SERVER, &ctx);
    ServerDHParams sp;
    ASSERT_EQ(IO_OK, server.generateExchangeKey(&sp));
    // No setGroup call was made, so this also pins down the default group.
    EXPECT_EQ(rfcP, bytesOfVec(sp.p));
    EXPECT_EQ(rfcG, bytesOfVec(sp.g));
    // Ys lies in the subgroup of order q.
    {
        std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> bctx(BN_CTX_new(), BN_CTX_free);
        Bn r(BN_new());
        // An element of the subgroup of order q gives 1 when raised to q, so Ys^q mod p = 1 shows
        // that the server built its value from the right generator.
        BN_mod_exp(r.get(), bn(bytesOfVec(sp.Ys)).get(), bn(rfcQ).get(), bn(rfcP).get(), bctx.get());
        EXPECT_TRUE(BN_is_one(r.get()));
    }
    DhPtr client = opensslDh(rfcP, rfcG);
    const Bytes yc = dhPublic(client.get());
    ASSERT_EQ(IO_OK, server.setDHClientPublicKey(yc.data(), yc.size()));
    OutputBuffer pms;
    pms.data.push_back(0xEE);
    ASSERT_EQ(IO_OK, server.generatePreMasterSecret(pms));
    EXPECT_EQ(dhAgree(client.get(), bytesOfVec(sp.Ys)), bytesOf(pms));

    // The next handshake draws another key.
    TLSDhe again(TLS_END_SERVER, &ctx);
    ServerDHParams sp2;
    ASSERT_EQ(IO_OK, again.generateExchangeKey(&sp2));
    EXPECT_NE(bytesOfVec(sp.Ys), bytesOfVec(sp2.Ys));
}

TEST_F(DheTest, ClientAgreesWithOpensslAndDropsLeadingZeros)
{
    DhPtr srv = opensslDh(rfcP, rfcG);
    ServerDHParams sp = paramsFrom(rfcP, rfcG, dhPublic(srv.get()));
    bool sawShort = false;
    // For a 2048-bit p a secret starts with a zero byte in at least about one run of 256, so
    // missing it in 4000 runs is practically impossible. The loop stops once one has been seen,
    // but not before three runs.
    for (int i = 0; i < 4000 && !(sawShort && i >= 3); ++i) {
        TLSDhe client(TLS_END_CLIENT, &ctx);
        ASSERT_EQ(IO_OK, client.generateExchangeKey(&sp));
        const LvDhGFpPublicKey_CTLSV1* yc = client.getDHClientPublicKey();
        Bytes ycBytes(yc->getKeyOctets());
        ycBytes.resize(yc->getY(ycBytes.data(), static_cast<unsigned>(ycBytes.size())));
        OutputBuffer pms;
        ASSERT_EQ(IO_OK, client.generatePreMasterSecret(pms));
        const Bytes expect = dhAgree(srv.get(), ycBytes);
        // Unlike the ECDHE secret, which has a fixed width, the DHE secret loses its leading zero
        // bytes in TLS 1.2. Sides that disagreed on this would fail only in the rare handshakes
        // where such a byte occurs.
        ASSERT_EQ(expect, bytesOf(pms));
        if (pms.size() < rfcP.size())
            sawShort = true;
    }
    EXPECT_TRUE(sawShort) << "no secret with a leading zero byte came up";
}

TEST_F(DheTest, ClientChecksTheServersGroup)
{
    // The 1024-bit MODP group: the smallest the client takes.
    Bn p1024(BN_get_rfc2409_prime_1024(nullptr));
    const Bytes p1k = bnBytes(p1024.get());
    const Bytes two = {2};
    auto minus = [](Bytes v, unsigned char d) {
        v.back() = static_cast<unsigned char>(v.back() - d);  // no borrow for these primes
        return v;
    };
    auto plus = [](Bytes v, unsigned char d) {
        v.back() = static_cast<unsigned char>(v.back() + d);
        return v;
    };
    Bytes p1023 = p1k;  // a 1023-bit odd value
    // Clears the highest bit of a 128-byte number: 8 * 128 - 1 = 1023 bits, one below the accepted
    // minimum, while the number of bytes stays the same.
    p1023[0] = 0x7F;
    Bytes even = rfcP;
    even.back() &= 0xFE;
    Bytes huge(1921, 0xFF);  // 15368 bits
    Bytes paddedP = rfcP;
    // The number is unchanged, so the group must still be accepted. The size has to be measured on
    // the value and not on the length of the field.
    paddedP.insert(paddedP.begin(), 2, 0);
    const DhPtr srv = opensslDh(rfcP, rfcG);
    const Bytes ys = dhPublic(srv.get());
    struct Row {
        const char* what;
        // The rows probe both ends of the range from 2 to p - 2 for g and Ys. The 1024-bit row
        // falls back to Ys = 2, because the 2048-bit `ys` would normally exceed that smaller p.
        Bytes p, g, ys;
        IOStatus rc;
    } rows[] = {
        {"RFC 5114 group", rfcP, rfcG, ys, IO_OK},
        {"1024-bit group", p1k, two, ys.size() < p1k.size() ? ys : two, IO_OK},
        {"p with leading zero bytes", paddedP, rfcG, ys, IO_OK},
        {"p of 1023 bits", p1023, two, {5}, IO_DECODE_ERROR},
        {"even p", even, rfcG, ys, IO_DECODE_ERROR},
        {"p beyond the exponent table", huge, two, {5}, IO_INTERNAL_ERROR},
        {"g = 0", rfcP, {0}, ys, IO_DECODE_ERROR},
        {"g = 1", rfcP, {1}, ys, IO_DECODE_ERROR},
        {"g = p - 1", rfcP, minus(rfcP, 1), ys, IO_DECODE_ERROR},
        {"g = p", rfcP, rfcP, ys, IO_DECODE_ERROR},
        {"Ys = 0", rfcP, rfcG, {0}, IO_DECODE_ERROR},
        {"Ys = 1", rfcP, rfcG, {0, 1}, IO_DECODE_ERROR},
        {"Ys = p - 1", rfcP, rfcG, minus(rfcP, 1), IO_DECODE_ERROR},
        {"Ys = p", rfcP, rfcG, rfcP, IO_DECODE_ERROR},
        {"Ys = p + 1", rfcP, rfcG, plus(rfcP, 1), IO_DECODE_ERROR},
        {"Ys = p - 2 is inside", rfcP, rfcG, minus(rfcP, 2), IO_OK},
        {"empty p", {}, rfcG, ys, IO_OUT_OF_BOUNDS},
        {"empty g", rfcP, {}, ys, IO_OUT_OF_BOUNDS},
        {"empty Ys", rfcP, rfcG, {}, IO_OUT_OF_BOUNDS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TLSDhe client(TLS_END_CLIENT, &ctx);
        ServerDHParams sp = paramsFrom(r.p, r.g, r.ys);
        EXPECT_EQ(r.rc, client.generateExchangeKey(&sp));
        OutputBuffer pms;
        // A group or value that was refused must leave the client without a secret.
        EXPECT_EQ(r.rc == IO_OK ? IO_OK : IO_INTERNAL_ERROR, client.generatePreMasterSecret(pms));
    }
}

TEST_F(DheTest, ServerChecksTheClientsValue)
{
    auto minus = [](Bytes v, unsigned char d) {
        v.back() = static_cast<unsigned char>(v.back() - d);
        return v;
    };
    // 2 generates more than the subgroup of order q.
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> bctx(BN_CTX_new(), BN_CTX_free);
    Bn r(BN_new());
    // Makes sure of the premise for the row Yc = 2: since 2^q mod p is not 1, the value lies
    // inside the range yet outside the subgroup, and only a check against q can refuse it.
    BN_mod_exp(r.get(), bn({2}).get(), bn(rfcQ).get(), bn(rfcP).get(), bctx.get());
    ASSERT_FALSE(BN_is_one(r.get()));
    struct Row {
        const char* what;
        Bytes yc;
        IOStatus rc;
    } rows[] = {
        {"Yc = 0", {0}, IO_DECODE_ERROR},
        {"Yc = 1", {1}, IO_DECODE_ERROR},
        {"Yc = p - 1", minus(rfcP, 1), IO_DECODE_ERROR},
        {"Yc = p", rfcP, IO_DECODE_ERROR},
        {"Yc outside the subgroup", {2}, IO_DECODE_ERROR},
        {"empty", {}, IO_OUT_OF_BOUNDS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TLSDhe server(TLS_END_SERVER, &ctx);
        ServerDHParams sp;
        ASSERT_EQ(IO_OK, server.generateExchangeKey(&sp));
        // The server knows q for its own group and can test membership. The client cannot do the
        // same, because ServerKeyExchange carries only p, g and Ys.
        EXPECT_EQ(row.rc, server.setDHClientPublicKey(row.yc.data(), row.yc.size()));
        OutputBuffer pms;
        EXPECT_EQ(IO_INTERNAL_ERROR, server.generatePreMasterSecret(pms));
    }
    // Nothing to agree on before the keys exist.
    TLSDhe fresh(TLS_END_SERVER, &ctx);
    OutputBuffer pms;
    EXPECT_EQ(IO_INTERNAL_ERROR, fresh.generatePreMasterSecret(pms));
    EXPECT_EQ(IO_INTERNAL_ERROR, fresh.generateExchangeKey(static_cast<ServerDHParams*>(nullptr)));
}

// The server's private exponent per group: over an RFC 7919 group at least
// the length RFC 7919 asks for and far below the length of p (a full-length
// exponent is as long as p); over the RFC 5114 group below its q. The
// client's exponent over a p of the group's size meets the same floor. Both
// sides still agree with libcrypto.
TEST_F(DheTest, ExponentLengthPerGroup)
{
    struct Row {
        const char* name;
        uint16_t code;  // 0: the RFC 5114 group
        unsigned pBits;
        unsigned least;  // RFC 7919's exponent for the group
        // The ceiling shows that a short exponent is in use: 512 of 2048 bits, and twice the floor
        // for the two larger groups. For RFC 5114 it is the 256 bits of q.
        unsigned most;
    } rows[] = {
        {"ffdhe2048", TLSDhe::FFDHE_2048, 2048, 225, 512},
        {"ffdhe3072", TLSDhe::FFDHE_3072, 3072, 275, 550},
        {"ffdhe4096", TLSDhe::FFDHE_4096, 4096, 325, 650},
        {"RFC 5114", 0, 2048, 200, 256},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TLSDhe server(TLS_END_SERVER, &ctx);
        // The group has to be chosen before the key is drawn; until then the exponent length is
        // reported as 0.
        server.setGroup(r.code);
        EXPECT_EQ(0u, server.privateExponentBits());
        ServerDHParams sp;
        ASSERT_EQ(IO_OK, server.generateExchangeKey(&sp));
        const Bytes p = bytesOfVec(sp.p), g = bytesOfVec(sp.g);
        ASSERT_EQ(r.pBits / 8, p.size());
        EXPECT_GE(server.privateExponentBits(), r.least);
        EXPECT_LE(server.privateExponentBits(), r.most);
        // lvDhTlsExponentBits sees only the size of p. Both 2048-bit rows therefore test the same
        // value, which has to lie between 225 and 256 to satisfy the two of them.
        EXPECT_GE(lvDhTlsExponentBits(r.pBits), r.least);
        EXPECT_LE(lvDhTlsExponentBits(r.pBits), r.most);

        DhPtr peer = opensslDh(p, g);
        const Bytes yc = dhPublic(peer.get());
        ASSERT_EQ(IO_OK, server.setDHClientPublicKey(yc.data(), yc.size()));
        OutputBuffer pms;
        ASSERT_EQ(IO_OK, server.generatePreMasterSecret(pms));
        EXPECT_EQ(dhAgree(peer.get(), bytesOfVec(sp.Ys)), bytesOf(pms));

        TLSDhe client(TLS_END_CLIENT, &ctx);
        // The client works from the server's own parameters, so its exponent is chosen from the
        // size of p alone, without knowing which group this is.
        ASSERT_EQ(IO_OK, client.generateExchangeKey(&sp));
        const LvDhGFpPublicKey_CTLSV1* own = client.getDHClientPublicKey();
        Bytes ycOurs(own->getKeyOctets());
        ycOurs.resize(own->getY(ycOurs.data(), static_cast<unsigned>(ycOurs.size())));
        OutputBuffer cpms;
        ASSERT_EQ(IO_OK, client.generatePreMasterSecret(cpms));
        // The server keeps its key but gets a second peer value in place of libcrypto's. The
        // secret must follow the new value, which the comparison with the client's secret shows.
        ASSERT_EQ(IO_OK, server.setDHClientPublicKey(ycOurs.data(), ycOurs.size()));
        OutputBuffer spms;
        ASSERT_EQ(IO_OK, server.generatePreMasterSecret(spms));
        EXPECT_EQ(bytesOf(spms), bytesOf(cpms));
    }
}

}  // namespace
