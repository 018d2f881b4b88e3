// Elliptic-curve domain parameters and the standard-curve table, checked
// against libcrypto's curves in both directions and against X9.62 edge cases.
#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "asnoids.h"
#include "ecdomain.h"
#include "ecstdtab.h"
#include "eck_util.h"

using namespace ecktest;

namespace {

// The libcrypto name of a row, or null when libcrypto has no such curve.
int nidOfRow(const StdECDesc& r)
{
    // Rows 34 to 48 are looked up by NIST curve name, in id order: id 36 gives index 2, "P-256",
    // and id 48 gives index 14, "B-571". The array must keep one entry for each id in that range,
    // in the same order.
    if (r.id >= 34 && r.id <= 48) {
        static const char* nist[] = {"P-192", "P-224", "P-256", "P-384", "P-521", "K-163", "B-163", "K-233",
                                     "B-233", "K-283", "B-283", "K-409", "B-409", "K-571", "B-571"};
        return EC_curve_nist2nid(nist[r.id - 34]);
    }
    // OBJ_sn2nid gives NID_undef for a name it does not know, so the lookup falls back in steps:
    // the row's name, then its alternative name, then the dotted identifier. The last two are
    // skipped when the row has none.
    int nid = OBJ_sn2nid(r.name);
    if (nid == NID_undef && r.altName != nullptr)
        nid = OBJ_sn2nid(r.altName);
    std::string dotted;
    if (nid == NID_undef && r.oid != nullptr && r.oid->convToString(dotted))
        nid = OBJ_txt2nid(dotted.c_str());
    return nid;
}

// Field, coefficients, generator, order and cofactor equal (the seed is not
// compared: libcrypto gives some curves of equal value with and without one).
bool sameCurve(const EC_GROUP* x, const EC_GROUP* y)
{
    // The ten numbers hold p, a, b of x in v[0] to v[2] and of y in v[3] to v[5], then the
    // generator of x in v[6], v[7] and of y in v[8], v[9].
    BIGNUM* v[10];
    for (BIGNUM*& b : v)
        b = BN_new();
    // The && chain fixes the order: a value is compared only after the call that fills it has
    // returned 1. A failure anywhere just makes ok false, so the loop below still frees all ten
    // numbers.
    bool ok = EC_GROUP_get_field_type(x) == EC_GROUP_get_field_type(y) &&
              EC_GROUP_get_curve(x, v[0], v[1], v[2], nullptr) == 1 &&
              EC_GROUP_get_curve(y, v[3], v[4], v[5], nullptr) == 1 && BN_cmp(v[0], v[3]) == 0 &&
              BN_cmp(v[1], v[4]) == 0 && BN_cmp(v[2], v[5]) == 0 &&
              EC_POINT_get_affine_coordinates(x, EC_GROUP_get0_generator(x), v[6], v[7], nullptr) == 1 &&
              EC_POINT_get_affine_coordinates(y, EC_GROUP_get0_generator(y), v[8], v[9], nullptr) == 1 &&
              BN_cmp(v[6], v[8]) == 0 && BN_cmp(v[7], v[9]) == 0 &&
              BN_cmp(EC_GROUP_get0_order(x), EC_GROUP_get0_order(y)) == 0 &&
              BN_cmp(EC_GROUP_get0_cofactor(x), EC_GROUP_get0_cofactor(y)) == 0;
    for (BIGNUM* b : v)
        BN_free(b);
    return ok;
}

// Patches the first occurrence of `from` in an encoding. `to` should have the same length, since
// the enclosing DER lengths are not recomputed and std::copy writes over the bytes in place. When
// `from` is not found the encoding comes back unchanged, so a test that expects a refusal then
// fails instead of passing by accident.
Bytes withReplaced(Bytes der, const Bytes& from, const Bytes& to)
{
    auto it = std::search(der.begin(), der.end(), from.begin(), from.end());
    if (it != der.end())
        std::copy(to.begin(), to.end(), it);
    return der;
}

}  // namespace

// Every row with a crypto-library domain describes the curve libcrypto gives
// for its name: libcrypto's explicit encoding reads here as that row, and the
// encoding built here from the row is libcrypto's curve.
TEST(EckStdTab, RowsMatchLibcrypto)
{
    int checked = 0;
    // The loop covers the whole id range of the table. The ids are consecutive, and each row has
    // to carry the id it was asked for by.
    for (StdECId id = 1; id <= 100; ++id) {
        const StdECDesc* row = getStdECDesc(id);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->id, id);
        const LvGeneralDsaKeyDomain* dom = getStdECDomain(row);
        if (dom == nullptr) {
            // Only these four rows may lack a crypto-library domain. They are skipped here, which
            // is why the count at the end is 100 - 4 = 96; a row that loses its domain fails both
            // checks.
            EXPECT_TRUE(id == 77 || id == 78 || id == 83 || id == 84) << id;
            continue;
        }
        const int nid = nidOfRow(*row);
        ASSERT_NE(nid, NID_undef) << row->name;
        Bytes der = explicitParams(nid);
        ASSERT_FALSE(der.empty()) << row->name;

        // Tag 0x30 selects the explicit SEQUENCE form, which getType() reports as 1.
        ECDomainParameters p(0x30);
        ASSERT_GT(readAll(p, der), 0) << row->name;
        ASSERT_EQ(p.getType(), 1);
        ASSERT_NE(p.getLvDomain(), nullptr) << row->name;
        EXPECT_TRUE(ECSpecifiedDomain::compareDomains(*dom, *p.getLvDomain())) << row->name;
        // Writing the parameters back has to reproduce libcrypto's encoding byte for byte, so
        // optional elements that were read must not be lost or reordered.
        EXPECT_EQ(encode(p), der) << row->name;

        EC_GROUP* g = EC_GROUP_new_by_curve_name(nid);
        EXPECT_EQ(getStdECDomainKeyBits(row), static_cast<unsigned long>(EC_GROUP_get_degree(g))) << row->name;

        ECSpecifiedDomain built(0x30);
        ASSERT_TRUE(buildStdECSpecifiedDomain(row, built)) << row->name;
        Bytes ours = encode(built);
        // d2i_ECPKParameters moves the pointer it is given past the bytes it reads, so it gets a
        // separate variable, and `ours` must stay alive until the call returns.
        const unsigned char* q = ours.data();
        EC_GROUP* back = d2i_ECPKParameters(nullptr, &q, static_cast<long>(ours.size()));
        ASSERT_NE(back, nullptr) << row->name;
        EXPECT_TRUE(sameCurve(g, back)) << row->name;
        EC_GROUP_free(back);
        EC_GROUP_free(g);
        ++checked;
    }
    EXPECT_EQ(checked, 96);
}

TEST(EckStdTab, Lookups)
{
    // Ids run from 1 to 100, so 0 and 101 are the nearest values outside and give null rather than
    // a neighbouring row.
    EXPECT_EQ(getStdECDesc(0), nullptr);
    EXPECT_EQ(getStdECDesc(101), nullptr);
    EXPECT_EQ(getStdECDescByOID("1.2.840.10045.3.1.7")->id, 13);
    EXPECT_EQ(getStdECDescByOID("1.2.840.10045.3.1.1")->id, 9);
    // The cast selects the overload that takes dotted text. Null and text that is no identifier
    // both give null, so callers must check the result before using the row.
    EXPECT_EQ(getStdECDescByOID(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(getStdECDescByOID("not an oid"), nullptr);

    // The same 256-bit curve appears in three rows, 13, 36 and 69, and the name decides which one
    // is returned: "SECP256R1" gives 13, "nistp256" gives 36 and "ansiX9p256r1" gives 69. The
    // names also cover long descriptive forms and mixed letter case.
    struct Case {
        const char* name;
        StdECId id;
    } cases[] = {{"SECP256R1", 13},     {"CERTICOM PRIME 256 R1", 13}, {"ansiX9p256r1", 69}, {"nistp256", 36},
                 {"c2pnb176v1", 73},    {"brainpoolP512t1", 62},      {"wap-wsg-idm-ecid-wtls12", 100},
                 {"FIPS186 BINARY B571", 48}};
    for (const Case& c : cases) {
        const StdECDesc* r = getStdECDescByName(c.name);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->id, c.id) << c.name;
    }
    EXPECT_EQ(getStdECDescByName("secp256r2"), nullptr);
    EXPECT_EQ(getStdECDescByName(nullptr), nullptr);

    // A row without a domain still reports its size and strength. Row 77 gives 96 for 191 bits,
    // although stdECStrengthOfBits(191) is 80, so its strength cannot be replaced by that rule
    // applied to its key bits.
    EXPECT_EQ(getStdECDomain(77), nullptr);
    EXPECT_EQ(getStdECDomainKeyBits(77), 191u);
    EXPECT_EQ(getStdECDomainStrength(77), 96u);
    EXPECT_EQ(getStdECDomainKeyBits(83), 239u);
    EXPECT_EQ(getStdECDomainStrength(83), 112u);
    EXPECT_EQ(getStdECDomainStrength(13), 128u);
    EXPECT_EQ(getStdECDomainStrength(15), 256u);
    // Bytes are rounded up: 521 bits need (521 + 7) / 8 = 66.
    EXPECT_EQ(getStdECDomainKeyBytes(15), 66u);
    // Row 36 has no object identifier of its own, so both overloads return null for it, even
    // though row 13 describes the same curve and has one.
    EXPECT_EQ(getStdECDomainOID(36), nullptr);
    std::string t;
    EXPECT_STREQ(getStdECDomainOID(t, 13), "1.2.840.10045.3.1.7");
    EXPECT_EQ(getStdECDomainOID(t, 36), nullptr);
    EXPECT_STREQ(getStdECNormName(55), "Brainpool");
    // The cast makes a value that names no norm; the answer is null, not an entry read from beyond
    // the names.
    EXPECT_EQ(getStdECNormName(static_cast<ECNormName>(9)), nullptr);
}

TEST(EckStdTab, StrengthRule)
{
    // The strength changes in steps and is rounded down, so the cases sit on both sides of several
    // steps: 159 gives 0 and 160 gives 80, 191 still gives 80 and 192 gives 96, 255 gives 112 and
    // 256 gives 128. Half the bit count would be wrong: 191 / 2 is 95, not 80.
    struct Case {
        unsigned long bits;
        unsigned int strength;
    } cases[] = {{0, 0},     {159, 0},    {160, 80},   {191, 80},   {192, 96},   {224, 112},
                 {255, 112}, {256, 128},  {320, 160},  {384, 192},  {511, 192},  {521, 256}};
    for (const Case& c : cases)
        EXPECT_EQ(stdECStrengthOfBits(c.bits), c.strength) << c.bits;
    // The overload for a domain object follows the same scale, 521 bits giving 256, and takes a
    // null domain as strength 0.
    EXPECT_EQ(getStdECDomainStrength(getStdECDomain(15)), 256u);
    EXPECT_EQ(getStdECDomainStrength(static_cast<const LvGeneralDsaKeyDomain*>(nullptr)), 0u);
}

TEST(EckStdTab, EquivalentRowsAndNames)
{
    // The second argument is the previous result, and 0 starts the walk. From row 13 it goes 0 to
    // 36, 36 to 69, 69 to 0, where the final 0 means that no further row is equal. The starting
    // row itself is not returned.
    EXPECT_EQ(findStdECIdByEqualValue(13, 0, true), 36);
    EXPECT_EQ(findStdECIdByEqualValue(13, 36, true), 69);
    EXPECT_EQ(findStdECIdByEqualValue(13, 69, true), 0);
    // Equal rows can have lower ids than the starting one: 94 leads back to 1. Row 2 has no equal
    // row, so its walk ends at once.
    EXPECT_EQ(findStdECIdByEqualValue(94, 0, true), 1);
    EXPECT_EQ(findStdECIdByEqualValue(2, 0, true), 0);
    // By value: every fixed class member denotes the same curve.
    EXPECT_EQ(findStdECIdByEqualValue(13, 0, false), 36);
    EXPECT_EQ(findStdECIdByEqualValue(95, 0, false), 7);
    EXPECT_EQ(findStdECIdByEqualValue(91, 0, false), 20);
    // Walks the chain of equal rows for each id and compares the domains themselves, so a wrong
    // entry in a chain shows up. Both domains are dereferenced, which requires that a row without
    // a domain, such as 77, has no equal rows.
    for (StdECId id = 1; id <= 100; ++id)
        for (StdECId e = findStdECIdByEqualValue(id, 0, true); e != 0; e = findStdECIdByEqualValue(id, e, true))
            EXPECT_TRUE(ECSpecifiedDomain::compareDomains(*getStdECDomain(id), *getStdECDomain(e))) << id << " " << e;

    std::string s;
    // Short names are collected over the equal rows and joined with slashes in the order of the
    // walk, starting with the given row: 13, 36, 69.
    ASSERT_TRUE(getStdECDomainNames(s, 13, StdECDesc::NAME_SHORT));
    EXPECT_EQ(s, "secp256r1/nistp256/prime256v1");
    ASSERT_TRUE(getStdECDomainNames(s, 69, StdECDesc::NAME_ALT));
    EXPECT_EQ(s, "ansiX9p256r1");
    s = "unchanged";
    // Row 13 fails for NAME_ALT although its equal row 69 has such a name. On failure the output
    // string keeps its old value, so the return value is the only sign.
    EXPECT_FALSE(getStdECDomainNames(s, 13, StdECDesc::NAME_ALT));
    EXPECT_EQ(s, "unchanged");
}

TEST(EckStdTab, Descriptions)
{
    std::string s;
    // With true, the norms of all equal rows are listed, in the same order as the names; with
    // false, as for rows 64 and 20 below, only one norm appears.
    ASSERT_TRUE(getStdECDomainDescription(s, 13, true, StdECDesc::LANG_EN));
    EXPECT_EQ(s, "SECG/NIST/X9.62 curve over a 256 bit prime field");
    // The Polish text changes its grammar with the number of norms: "z norm" before several and "z
    // normy" before a single one, as the row 64 case shows.
    ASSERT_TRUE(getStdECDomainDescription(s, 13, true, StdECDesc::LANG_PL));
    EXPECT_EQ(s, "Krzywa nad 256 bitowym ciałem prostym z norm SECG/NIST/X9.62");
    ASSERT_TRUE(getStdECDomainDescription(s, 64, false, StdECDesc::LANG_PL));
    EXPECT_EQ(s, "Krzywa nad 192 bitowym ciałem prostym z normy X9.62");
    ASSERT_TRUE(getStdECDomainDescription(s, 20, false, StdECDesc::LANG_EN));
    EXPECT_EQ(s, "SECG curve over a 163 bit binary field");
    // A language value outside the enumeration is refused and the string stays as it was; id 0 is
    // refused too.
    s = "x";
    EXPECT_FALSE(getStdECDomainDescription(s, 13, false, static_cast<StdECDesc::Language>(2)));
    EXPECT_EQ(s, "x");
    EXPECT_FALSE(getStdECDomainDescription(s, 0, false, StdECDesc::LANG_EN));
}

TEST(EckStdTab, NormalBasisCurves)
{
    ECSpecifiedDomain s(0x30);
    // A row can be built from its dotted identifier, its number or its name. For a normal basis
    // the fields are filled and the call succeeds, yet getLvDomain() stays null, so success here
    // does not mean that the domain can be used for arithmetic.
    ASSERT_TRUE(buildStdECSpecifiedDomain("1.2.840.10045.3.0.8", s));
    EXPECT_EQ(s.getLvDomain(), nullptr);
    EXPECT_EQ(s.keyBits(), 191);
    // The row is found again from the stored fields alone, as there is no domain object to
    // compare.
    EXPECT_EQ(findStdECIdBySpecifiedDomain(s, 0), 77);
    ECSpecifiedDomain s84(0x30);
    ASSERT_TRUE(buildStdECSpecifiedDomain(84, s84));
    EXPECT_EQ(findStdECIdBySpecifiedDomain(s84, 0), 84);
    EXPECT_FALSE(buildStdECSpecifiedDomain("no such curve", s));
    // A named form: the FIPS 186 row has no identifier, its SEC 2 twin has.
    ECSpecifiedDomain p256(0x30);
    ASSERT_TRUE(buildStdECSpecifiedDomain("nistp256", p256));
    const StdECDesc* r = getStdECDescBySpecifiedDomain(&p256, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, 13);
    // The addresses are compared, not the values: the function hands back the global identifier
    // constant, which the caller must not free.
    EXPECT_EQ(getStdECDomainOIDBySpecifiedDomain(p256, 0), &OID_CERTICOM_ECC_EP_256_R1);
}

// ---------------------------------------------------------------- domains

class EckDomain : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can index into these
    // encodings without checking that they are non-empty.
    void SetUp() override
    {
        p256 = explicitParams(NID_X9_62_prime256v1);
        b163 = explicitParams(NID_sect163r2);
        ASSERT_FALSE(p256.empty());
        ASSERT_FALSE(b163.empty());
    }
    Bytes p256, b163;
};

TEST_F(EckDomain, ReadWriteAndSizes)
{
    ECSpecifiedDomain d(0x30);
    ASSERT_GT(readAll(d, p256), 0);
    EXPECT_TRUE(d.hasCofactor);
    EXPECT_FALSE(d.hasHash);
    ASSERT_NE(d.getLvDomain(), nullptr);
    EXPECT_EQ(encode(d), p256);
    EXPECT_EQ(d.keyBits(), 256);
    ECSpecifiedDomain b(0x30);
    ASSERT_GT(readAll(b, b163), 0);
    EXPECT_EQ(b.keyBits(), 163);
    ECSpecifiedDomain p521(0x30);
    ASSERT_GT(readAll(p521, explicitParams(NID_secp521r1)), 0);
    EXPECT_EQ(p521.keyBits(), 521);
    EXPECT_EQ(p521.keyBytes(), 66);

    // Version 3 is carried unchecked.
    Bytes v3 = p256;
    // With a two-byte length field the SEQUENCE header takes bytes 0 to 2, so the version INTEGER
    // has its tag at 3, its length at 4 and its value at 5. The check on byte 3 makes sure that
    // the write below hits the version and nothing else.
    ASSERT_EQ(v3[3], 0x02);
    v3[5] = 3;
    ECSpecifiedDomain d3(0x30);
    EXPECT_GT(readAll(d3, v3), 0);
    EXPECT_EQ(encode(d3), v3);
}

TEST_F(EckDomain, TrailingElements)
{
    // Rebuild the domain's tail: the five fixed fields, then chosen trailing elements.
    ECSpecifiedDomain d(0x30);
    ASSERT_GT(readAll(d, p256), 0);
    // The flags decide what is written. With both cleared, the encoding ends after the order and
    // can serve as the start for every tail below.
    d.hasCofactor = false;
    d.hasHash = false;
    const Bytes prefix = encode(d);
    // Contents after the SEQUENCE header.
    const size_t hdr = prefix[1] & 0x80 ? 2 + (prefix[1] & 0x7F) : 2;
    Bytes fixed(prefix.begin() + hdr, prefix.end());
    const Bytes integer = {0x02, 0x01, 0x01};
    const Bytes hashSeq = {0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00};
    const Bytes octets = {0x04, 0x01, 0x00};
    // Puts a new SEQUENCE header before the fixed fields and the tail. Contents above 255 bytes
    // need two length bytes, for example 258 becomes 30 82 01 02. Contents below 128 are not
    // provided for, which holds because the fixed P-256 fields alone are longer.
    auto wrap = [&](std::initializer_list<Bytes> tail) {
        Bytes c = fixed;
        for (const Bytes& t : tail)
            c.insert(c.end(), t.begin(), t.end());
        Bytes out = {0x30, 0x81, static_cast<uint8_t>(c.size())};
        if (c.size() > 255)
            out = {0x30, 0x82, static_cast<uint8_t>(c.size() >> 8), static_cast<uint8_t>(c.size())};
        out.insert(out.end(), c.begin(), c.end());
        return out;
    };
    // The accepted tail is exactly one INTEGER, the cofactor, optionally followed by one SEQUENCE,
    // the hash. A missing cofactor, the reverse order, a repeated element and a foreign tag are
    // all refused.
    struct Case {
        std::vector<Bytes> tail;
        bool ok;
    } cases[] = {{{}, false},  // no cofactor: refused, even for the standard P-256
                 {{integer}, true},           {{integer, hashSeq}, true}, {{hashSeq}, false},
                 {{hashSeq, integer}, false}, {{integer, integer}, false}, {{hashSeq, hashSeq}, false},
                 {{octets}, false}};
    for (const Case& c : cases) {
        Bytes der;
        // wrap takes an initializer_list, which cannot be made from a vector at run time, so the
        // tail is passed on by its size. The default branch handles two elements; a case with
        // three would need a branch of its own.
        switch (c.tail.size()) {
        case 0: der = wrap({}); break;
        case 1: der = wrap({c.tail[0]}); break;
        default: der = wrap({c.tail[0], c.tail[1]}); break;
        }
        ECSpecifiedDomain r(0x30);
        const long res = readAll(r, der);
        EXPECT_EQ(res > 0, c.ok) << c.tail.size();
        if (c.ok) {
            EXPECT_EQ(encode(r), der);
        }
    }
}

TEST_F(EckDomain, RefusedFields)
{
    // An unknown field type.
    Bytes bad = withReplaced(p256, unhex("2A8648CE3D0101"), unhex("2A8648CE3D0109"));
    ECSpecifiedDomain d(0x30);
    EXPECT_EQ(readAll(d, bad), 0);

    // A normal basis: fields kept, no crypto-library domain.
    ECSpecifiedDomain n(0x30);
    ASSERT_TRUE(buildStdECSpecifiedDomain(77, n));
    Bytes nb = encode(n);
    ECSpecifiedDomain r(0x30);
    // The result 0 does not mean that nothing was stored: version, field type, order and cofactor
    // can be read afterwards. Callers must go by the result or by getLvDomain(), not by filled
    // fields.
    EXPECT_EQ(readAll(r, nb), 0);
    EXPECT_EQ(r.getLvDomain(), nullptr);
    EXPECT_EQ(r.version, 1);
    EXPECT_TRUE(r.fieldID.type == OID_EC_E2N_FIELD);
    EXPECT_TRUE(r.hasCofactor);
    EXPECT_EQ(r.order.getContentsLength(), 24);
    ECSpecifiedDomain target(0x30);
    // Assigning from a domain without a crypto-library object throws, but only after fields have
    // been copied: the curve of the target already equals the source. The assignment is not rolled
    // back.
    EXPECT_THROW(target = n, std::bad_alloc);
    EXPECT_TRUE(target.curve == n.curve);
}

// Explicit curves are never trusted on sight: a curve that is not a standard
// one is set up only when it passes the full domain validation.
TEST_F(EckDomain, UntrustedExplicitCurves)
{
    ECSpecifiedDomain good(0x30);
    ASSERT_GT(readAll(good, p256), 0);
    // b changed: the base point is no longer on the curve.
    Bytes b = Bytes(good.curve.b.getMemory(), good.curve.b.getMemory() + good.curve.b.getContentsLength());
    Bytes b2 = b;
    // Flipping the lowest bit of b keeps its length, so the encoding still parses and the curve
    // equation is what no longer holds for the base point.
    b2.back() ^= 1;
    Bytes bad = withReplaced(p256, b, b2);
    ECSpecifiedDomain d(0x30);
    EXPECT_EQ(readAll(d, bad), 0);
    EXPECT_EQ(d.getLvDomain(), nullptr);

    // The order replaced by a smaller number: refused.
    Bytes n = Bytes(good.order.getMemory(), good.order.getMemory() + good.order.getContentsLength());
    Bytes n2 = n;
    // Flipping bit 1 changes the order by two while it stays odd and equally long, so neither the
    // parity nor the DER form gives it away.
    n2[n2.size() - 1] ^= 2;
    ECSpecifiedDomain d2(0x30);
    EXPECT_EQ(readAll(d2, withReplaced(p256, n, n2)), 0);

    // A field above 1024 bits is refused before any arithmetic.
    std::string big(129, '\xFF');
    std::string one(1, '\x01');
    std::string g = "\x04" + std::string(129, '\x01') + std::string(129, '\x02');
    ECSpecifiedDomain huge(0x30);
    EXPECT_FALSE(huge.buildEpDomain(big.data(), 129, one.data(), 1, one.data(), 1, nullptr, 0, g.data(),
                                    static_cast<unsigned int>(g.size()), big.data(), 129, one.data(), 1, nullptr));
    EXPECT_EQ(huge.getLvDomain(), nullptr);

    // A standard curve given without its cofactor is refused like any other.
    Bytes e112 = explicitParams(NID_secp112r1);
    ECSpecifiedDomain s112(0x30);
    ASSERT_GT(readAll(s112, e112), 0);
    // Only the flag is cleared, after a successful read; the encoding then simply lacks the
    // cofactor.
    s112.hasCofactor = false;
    ECSpecifiedDomain back(0x30);
    EXPECT_EQ(readAll(back, encode(s112)), 0);
    EXPECT_EQ(back.getLvDomain(), nullptr);

    // P-256 with the generator 2G is no standard curve but a valid one: it is
    // taken after validation with its cofactor, and refused without one.
    EC_GROUP* p256g = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    EC_GROUP* other = EC_GROUP_dup(p256g);
    EC_POINT* g2 = EC_POINT_new(p256g);
    ASSERT_EQ(EC_POINT_dbl(p256g, g2, EC_GROUP_get0_generator(p256g), nullptr), 1);
    // The group order is an odd prime, so 2G generates the same group as G, and the order and
    // cofactor can be taken over unchanged.
    ASSERT_EQ(EC_GROUP_set_generator(other, g2, EC_GROUP_get0_order(p256g), EC_GROUP_get0_cofactor(p256g)), 1);
    // Without the curve name, and with the explicit flag, libcrypto writes out the fields instead
    // of the identifier of P-256.
    EC_GROUP_set_curve_name(other, NID_undef);
    EC_GROUP_set_asn1_flag(other, OPENSSL_EC_EXPLICIT_CURVE);
    EC_GROUP_set_point_conversion_form(other, POINT_CONVERSION_UNCOMPRESSED);
    unsigned char* out = nullptr;
    // With a null output pointer i2d allocates the buffer itself, so it must be released with
    // OPENSSL_free once the bytes are copied.
    const int customLen = i2d_ECPKParameters(other, &out);
    ASSERT_GT(customLen, 0);
    Bytes custom(out, out + customLen);
    OPENSSL_free(out);
    EC_POINT_free(g2);
    EC_GROUP_free(other);
    EC_GROUP_free(p256g);
    ECDomainParameters c(0x30);
    ASSERT_GT(readAll(c, custom), 0);
    ASSERT_NE(c.getLvDomain(), nullptr);
    // No table row matches, so the domain above can only have been accepted through validation.
    EXPECT_EQ(findStdECIdBySpecifiedDomain(c.specifiedDomain, 0), 0);
    ECSpecifiedDomain noH(0x30);
    noH = c.specifiedDomain;
    noH.hasCofactor = false;
    ECSpecifiedDomain r(0x30);
    EXPECT_EQ(readAll(r, encode(noH)), 0);
    EXPECT_EQ(r.getLvDomain(), nullptr);
}

TEST(EckDomainCompare, Points)
{
    // These coordinates belong to no particular curve: the comparison works on the octets alone.
    // AA is even and AB is odd, which is what the compressed prefixes 02 and 03 are matched
    // against.
    const Bytes X = unhex("1122334455");
    const Bytes Y_even = unhex("66778899AA");
    const Bytes Y_odd = unhex("66778899AB");
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes r;
        for (const Bytes& p : parts)
            r.insert(r.end(), p.begin(), p.end());
        return r;
    };
    // A compressed point equals an uncompressed one when x matches and the prefix agrees with the
    // parity of y. Prefix 06 carries both coordinates like 04. An unknown prefix such as 0A is
    // compared as it stands, 01 matches either parity, and an empty value differs from the single
    // zero octet of infinity.
    struct Case {
        Bytes l, r;
        bool eq;
        const char* what;
    } cases[] = {
        {cat({{0x02}, X}), cat({{0x04}, X, Y_even}), true, "02 X / 04 X Yeven"},
        {cat({{0x03}, X}), cat({{0x04}, X, Y_even}), false, "03 X / 04 X Yeven"},
        {cat({{0x03}, X}), cat({{0x04}, X, Y_odd}), true, "03 X / 04 X Yodd (parity of y)"},
        {cat({{0x02}, X}), cat({{0x04}, X, Y_odd}), false, "02 X / 04 X Yodd"},
        {cat({{0x04}, X, Y_even}), cat({{0x06}, X, Y_even}), true, "04 / 06"},
        {cat({{0x04}, X, Y_even}), cat({{0x04}, X, Y_odd}), false, "04 / 04 other y"},
        {{0x00}, {0x00}, true, "infinity"},
        {{}, {}, true, "empty"},
        {{}, {0x00}, false, "empty / infinity"},
        {cat({{0x02}, X}), cat({{0x0A}, X}), false, "02 / 0A raw"},
        {cat({{0x01}, X}), cat({{0x03}, X}), true, "01 ignores parity"},
        {cat({{0x02}, X}), cat({{0x02}, unhex("1122334466")}), false, "other x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ECSpecifiedDomain::compareECPoints(c.l.data(), c.l.size(), c.r.data(), c.r.size()), c.eq) << c.what;
        // Swapping the arguments must not change the answer, because each form can stand on either
        // side.
        EXPECT_EQ(ECSpecifiedDomain::compareECPoints(c.r.data(), c.r.size(), c.l.data(), c.l.size()), c.eq) << c.what;
    }
    const Bytes a = {0x00, 0x01}, b = {0x01}, z = {0x00};
    // Integers are compared by value: leading zero bytes do not count, so 00 01 equals 01, and a
    // single 00 equals an empty value given as null with length 0.
    EXPECT_TRUE(ECSpecifiedDomain::compareIntegers(a.data(), 2, b.data(), 1));
    EXPECT_TRUE(ECSpecifiedDomain::compareIntegers(z.data(), 1, nullptr, 0));
    EXPECT_FALSE(ECSpecifiedDomain::compareIntegers(b.data(), 1, z.data(), 1));
}

TEST(EckDomainCompare, DomainsAndCofactors)
{
    ECSpecifiedDomain p(0x30), pNoH(0x30), b(0x30), bNoH(0x30);
    ASSERT_TRUE(buildStdECSpecifiedDomain(13, p));
    ASSERT_TRUE(buildStdECSpecifiedDomain(20, b));
    LvEpDsaKeyDomain ep;
    pNoH = p;
    // The flag is cleared after the assignment, which would otherwise bring it back from p. The
    // exported domain then has no cofactor.
    pNoH.hasCofactor = false;
    ASSERT_TRUE(pNoH.exportDomain(ep));
    EXPECT_TRUE(ECSpecifiedDomain::compareDomains(*p.getLvDomain(), ep));
    LvE2nDsaKeyDomain e2;
    bNoH = b;
    bNoH.hasCofactor = false;
    ASSERT_TRUE(bNoH.exportDomain(e2));
    // A missing cofactor is tolerated for the prime-field domain above but makes the binary-field
    // domains differ, so the two field kinds must not be given one common rule.
    EXPECT_FALSE(ECSpecifiedDomain::compareDomains(*b.getLvDomain(), e2));
    EXPECT_FALSE(ECSpecifiedDomain::compareDomains(*p.getLvDomain(), *b.getLvDomain()));
    EXPECT_TRUE(p.compare(*getStdECDomain(36)));
    EXPECT_TRUE(p == p);
    ECSpecifiedDomain hashed(0x30);
    ASSERT_TRUE(buildStdECSpecifiedDomain(13, hashed));
    // The operator == takes the hash element into account, while compare() looks at the curve
    // only. Use compare() to ask whether two keys share a domain.
    hashed.hasHash = true;
    hashed.hash.build("1.3.14.3.2.26", nullptr);
    EXPECT_FALSE(p == hashed);
    EXPECT_TRUE(p.compare(hashed));
}

TEST(EckDomainParams, ChoiceAndResolution)
{
    // The tag given to the constructor selects the alternative: 0x30 explicit fields (1), 0x06 a
    // named curve (2), 0x05 NULL (3). NULL carries no curve, so it has no domain and 0 key bits.
    ECDomainParameters named(0x06), ica(0x05), fresh(0x30);
    EXPECT_EQ(named.getType(), 2);
    EXPECT_EQ(ica.getType(), 3);
    EXPECT_EQ(fresh.getType(), 1);
    EXPECT_EQ(ica.getLvDomain(), nullptr);
    EXPECT_EQ(ica.keyBits(), 0);
    named = OID_CERTICOM_ECC_EP_384_R1;
    // The same pointer is expected: a named curve refers to the shared domain of the table rather
    // than to a copy, so it must not be changed or freed through this object.
    EXPECT_EQ(named.getLvDomain(), getStdECDomain(14));
    EXPECT_EQ(named.keyBits(), 384);
    EXPECT_EQ(named.getGenOrder(), 384);
    EXPECT_EQ(encode(named), unhex("06052B81040022"));

    ECSpecifiedDomain s(0x30);
    ASSERT_TRUE(buildStdECSpecifiedDomain(14, s));
    ECDomainParameters explicitForm(0x30);
    explicitForm = s;
    // A named and an explicit form are equal when they describe the same curve, whichever side
    // each is on. The NULL form below equals nothing here, as it has no domain to compare.
    EXPECT_TRUE(explicitForm.compare(named));
    EXPECT_TRUE(named.compare(explicitForm));
    EXPECT_TRUE(named.compare(OID_CERTICOM_ECC_EP_384_R1));
    EXPECT_FALSE(named.compare(OID_CERTICOM_ECC_EP_256_R1));
    EXPECT_FALSE(ica.compare(named));
    ECDomainParameters copy(0x05);
    // Assignment also switches the alternative: an object made for NULL becomes explicit and has a
    // domain of its own kind.
    copy = explicitForm;
    EXPECT_EQ(copy.getType(), 1);
    EXPECT_TRUE(copy == explicitForm);
    EXPECT_NE(copy.getLvDomain(), nullptr);

    ECDomainParameters readNull(0x30);
    // Reading replaces the alternative chosen at construction with the one found in the data.
    ASSERT_GT(readAll(readNull, {0x05, 0x00}), 0);
    EXPECT_EQ(readNull.getType(), 3);
    ECDomainParameters unknown(0x30);
    // An unknown curve identifier still reads successfully. Only the missing domain and the 0 key
    // bits show that the key cannot be used, so callers have to check those after reading.
    ASSERT_GT(readAll(unknown, unhex("06032A0304")), 0);
    EXPECT_EQ(unknown.getLvDomain(), nullptr);
    EXPECT_EQ(unknown.keyBits(), 0);
}
