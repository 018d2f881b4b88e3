// Attribute and the attribute-list operations: value order (received order
// after a whole read, DER SET OF order after a change or a streamed read),
// the list operations in both list forms, and PKCS#10 attributes made and
// read by libcrypto.
#include <gtest/gtest.h>

#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnstr.h"
#include "attribute.h"
#include "x509q_util.h"

using x509q::der;
using x509q::hex;
using x509q::readDer;
using x509q::toHex;

namespace {

const char* const kType = "1.2.840.113549.1.9.7";
const char* const kOther = "1.2.840.113549.1.9.2";

// Two OCTET STRING values: A (04 01 01) sorts before B (04 01 02).
struct Oct : ASNoctstr {
    explicit Oct(char c) : ASNoctstr(0) { build(&c, 1); }
};

// SEQUENCE { OID 1.2.840.113549.1.9.7, SET { values } }.
std::vector<char> attributeHex(const char* values)
{
    std::vector<char> v = hex(values);
    std::vector<char> out = hex("06 09 2A 86 48 86 F7 0D 01 09 07");
    out.push_back(0x31);
    out.push_back(static_cast<char>(v.size()));
    out.insert(out.end(), v.begin(), v.end());
    out.insert(out.begin(), static_cast<char>(out.size()));
    out.insert(out.begin(), 0x30);
    return out;
}

// A value whose writing fails.
struct Unwritable : ASNoctstr {
    Unwritable() : ASNoctstr(0) { build("x", 1); }
    long write_contents(GenericFile*) const override { return EASN_FILE; }
};

std::string valuesHex(const Attribute& a)
{
    return toHex(der(a.attrValues));
}

TEST(X509qAttribute, ValueOrderFollowsReadOrChange)
{
    const Oct a(1), b(2);

    Attribute built;
    ASSERT_TRUE(built.build(kType, b));
    ASSERT_TRUE(built.addValue(a));
    EXPECT_EQ(valuesHex(built), "31 06 04 01 01 04 01 02");

    // A whole read keeps the received order B, A ...
    const std::vector<char> in = attributeHex("04 01 02 04 01 01");
    Attribute read;
    ASSERT_EQ(readDer(read, in), static_cast<long>(in.size()));
    EXPECT_EQ(der(read), in);
    // ... and the digest covers exactly what is written.
    unsigned char ours[32], theirs[32];
    ASSERT_EQ(read.computeDigest(LV_HASH_DHF_ALGO_SHA256, ours, 32), 1);
    SHA256(reinterpret_cast<const unsigned char*>(in.data()), in.size(), theirs);
    EXPECT_EQ(std::memcmp(ours, theirs, 32), 0);

    // ... until a value is added.
    const Oct c(0);
    ASSERT_TRUE(read.addValue(c));
    EXPECT_EQ(valuesHex(read), "31 09 04 01 00 04 01 01 04 01 02");

    // A streamed read writes in DER order.
    Attribute streamed;
    EXPECT_EQ(x509q::streamRead(streamed, in, 3), static_cast<long>(in.size()));
    EXPECT_EQ(valuesHex(streamed), "31 06 04 01 01 04 01 02");
    EXPECT_EQ(streamed.getValueCount(), 2u);

    // A copy takes the order state with it.
    Attribute copy;
    copy = read;
    EXPECT_EQ(der(copy), der(read));
    Attribute copyOfRead;
    Attribute again;
    ASSERT_EQ(readDer(again, in), static_cast<long>(in.size()));
    copyOfRead = again;
    EXPECT_EQ(der(copyOfRead), in);
}

TEST(X509qAttribute, EqualityIgnoresValueOrder)
{
    Attribute x, y, z;
    ASSERT_TRUE(x.build(kType, Oct(1)));
    ASSERT_TRUE(x.addValue(Oct(2)));
    ASSERT_EQ(readDer(y, attributeHex("04 01 02 04 01 01")), 21);
    EXPECT_TRUE(x == y);
    ASSERT_EQ(readDer(z, attributeHex("04 01 02 04 01 01 04 01 03")), 24);
    EXPECT_FALSE(x == z);
    EXPECT_FALSE(z == x);
    Attribute w;
    ASSERT_TRUE(w.build(kOther, Oct(1)));
    ASSERT_TRUE(w.addValue(Oct(2)));
    EXPECT_FALSE(x == w);
    // Same count, one value differs.
    Attribute v;
    ASSERT_EQ(readDer(v, attributeHex("04 01 02 04 01 03")), 21);
    EXPECT_FALSE(x == v);
}

TEST(X509qAttribute, GetValueDecodesByIndex)
{
    Attribute a;
    ASNinteger n(0);
    n = 300ULL;
    ASSERT_TRUE(a.build(kType, n));
    ASSERT_TRUE(a.addValue(Oct(7)));
    ASNinteger got(0);
    EXPECT_TRUE(a.getValue(got, 0));
    EXPECT_EQ(static_cast<unsigned long long>(got), 300ULL);
    ASNoctstr o(0);
    EXPECT_TRUE(a.getValue(o, 1));
    EXPECT_EQ(o.getContentsLength(), 1);
    EXPECT_FALSE(a.getValue(o, 2));
    // A value of another type does not decode.
    ASNobjectId oid(0);
    EXPECT_FALSE(a.getValue(oid, 0));
    // setValue leaves exactly one value.
    ASSERT_TRUE(a.setValue(Oct(9)));
    EXPECT_EQ(a.getValueCount(), 1u);
    EXPECT_FALSE(a.build(static_cast<const char*>(nullptr), n));
    EXPECT_FALSE(a.build("not an oid", n));
}

TEST(X509qAttribute, ReadRefusals)
{
    struct Case {
        const char* name;
        const char* input;
        long expected;
    } cases[] = {
        {"indefinite length", "30 80 06 03 2A 03 04 31 03 04 01 01 00 00", 0},
        {"type only", "30 05 06 03 2A 03 04", 0},
        {"trailing octet", "30 0B 06 03 2A 03 04 31 03 04 01 01 05", 0},
        {"values not a set", "30 0A 06 03 2A 03 04 30 03 04 01 01", 0},
        {"value overruns set", "30 0A 06 03 2A 03 04 31 03 04 02 01", 0},
        {"empty value set", "30 07 06 03 2A 03 04 31 00", 9},
        // Nothing after an empty attribute may be taken for its type.
        {"empty contents", "30 00 06 03 2A 03 04", 0},
    };
    for (const Case& c : cases) {
        Attribute a;
        EXPECT_EQ(readDer(a, hex(c.input)), c.expected) << c.name;
    }
}

TEST(X509qAttribute, StreamingRead)
{
    // Indefinite lengths, outer and inner, are accepted by the streamed read;
    // the values are then written in DER order (the lengths stay indefinite).
    const std::vector<char> ndef = hex("30 80 06 03 2A 03 04 31 80 04 01 02 04 01 01 00 00 00 00");
    for (std::size_t chunk : {1u, 2u, 5u, 64u}) {
        Attribute a;
        EXPECT_EQ(x509q::streamRead(a, ndef, chunk), static_cast<long>(ndef.size())) << chunk;
        EXPECT_EQ(toHex(der(a)), "30 80 06 03 2A 03 04 31 80 04 01 01 04 01 02 00 00 00 00") << chunk;
        EXPECT_EQ(a.getValueCount(), 2u);
    }
    // Zero-length contents complete at once.
    Attribute empty;
    EXPECT_EQ(x509q::streamRead(empty, hex("30 00"), 1), 2);
    EXPECT_EQ(empty.getValueCount(), 0u);
    // Definite lengths that do not add up are refused.
    for (const char* bad : {"30 0B 06 03 2A 03 04 31 03 04 01 01 05", "30 05 06 03 2A 03 04 31 00"}) {
        Attribute a;
        EXPECT_EQ(x509q::streamRead(a, hex(bad), 1), 0) << bad;
    }
    // Input that ends early asks for more.
    Attribute part;
    EXPECT_EQ(x509q::streamRead(part, hex("30 0A 06 03 2A 03 04 31 03 04"), 4), EASN_INCOMPLETE);
}

TEST(X509qAttribute, StreamingWithoutStateIsAnAssertion)
{
    Attribute a;
    MemFile in, out;
    try {
        a.doReadContents(&in, 3, &out);
        FAIL() << "no exception";
    } catch (const ZirizException& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("streamCtx != NULL"), std::string::npos) << what;
        EXPECT_NE(what.find("libfmtasn/libx509/attribut"), std::string::npos) << what;
    }
}

// The list operations, run over both list forms.
template <class List>
void listOperations()
{
    List list;
    EXPECT_EQ(findAttribute(list, kType), nullptr);
    ASNoctstr out(0);
    EXPECT_FALSE(getAttribute(list, kType, out, 0));
    EXPECT_FALSE(removeAttribute(list, kType));

    ASSERT_TRUE(addAttribute(list, kType, Oct(2), false));
    ASSERT_TRUE(addAttribute(list, kType, Oct(1), false));
    ASSERT_EQ(list.GetCount(), 1);
    Attribute* a = findAttribute(list, kType);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getValueCount(), 2u);
    EXPECT_TRUE(getAttribute(list, kType, out, 1));
    EXPECT_EQ(out.getMemory()[0], 1);
    EXPECT_FALSE(getAttribute(list, kType, out, 2));

    ASSERT_TRUE(addAttribute(list, kOther, Oct(5), true));
    ASSERT_TRUE(addAttribute(list, kType, Oct(3), true));
    EXPECT_EQ(list.GetCount(), 2);
    // Replacing leaves the attribute in its place, with one value.
    EXPECT_EQ(list.GetAt(list.GetHeadPosition()), a);
    EXPECT_EQ(a->getValueCount(), 1u);
    ASNobjectId oid(0);
    oid = kOther;
    EXPECT_NE(findAttribute(list, oid), nullptr);
    EXPECT_EQ(findAttribute(list, "1.2.3"), nullptr);
    EXPECT_EQ(findAttribute(list, "junk"), nullptr);
    EXPECT_FALSE(addAttribute(list, "junk", Oct(1), false));

    EXPECT_TRUE(removeAttribute(list, kType));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(findAttribute(list, kType), nullptr);
    EXPECT_TRUE(removeAttribute(list, oid));
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(X509qAttributeList, PointerListForm) { listOperations<TypedPointerList<Attribute>>(); }

TEST(X509qAttributeList, SetForm) { listOperations<ASNsetList<Attribute>>(); }

TEST(X509qAttributeList, ValueThatCannotBeEncodedAddsNothing)
{
    Unwritable none;
    TypedPointerList<Attribute> plain;
    EXPECT_FALSE(addAttribute(plain, kType, none, false));
    EXPECT_EQ(plain.GetCount(), 0);
    ASNsetList<Attribute> set;
    EXPECT_FALSE(addAttribute(set, kType, none, false));
    EXPECT_EQ(set.GetCount(), 0);
}

TEST(X509qAttributeList, RemovalFromSetWritesDerOrder)
{
    // SET { attr(9.7 ...), attr(9.2 ...), attr(9.3 ...) }: not in DER order.
    std::vector<char> a7 = attributeHex("04 01 01");
    std::vector<char> a2 = hex("30 0D 06 09 2A 86 48 86 F7 0D 01 09 02 31 00");
    std::vector<char> a3 = hex("30 0D 06 09 2A 86 48 86 F7 0D 01 09 03 31 00");
    std::vector<char> body;
    for (const auto* p : {&a7, &a2, &a3})
        body.insert(body.end(), p->begin(), p->end());
    std::vector<char> in = {0x31, static_cast<char>(body.size())};
    in.insert(in.end(), body.begin(), body.end());

    ASNsetList<Attribute> set;
    ASSERT_EQ(readDer(set, in), static_cast<long>(in.size()));
    EXPECT_EQ(der(set), in);
    EXPECT_TRUE(removeAttribute(set, kOther));
    std::vector<char> expect = {0x31, static_cast<char>(a3.size() + a7.size())};
    expect.insert(expect.end(), a3.begin(), a3.end());
    expect.insert(expect.end(), a7.begin(), a7.end());
    EXPECT_EQ(toHex(der(set)), toHex(expect));
}

// PKCS#10 attributes written by openssl read as they are and write back to the
// same octets; ours read by libcrypto give the same values, in DER order.
TEST(X509qAttributeOracle, RequestAttributes)
{
    x509q::TempDir dir;
    dir.write("req.cnf",
              "[req]\nprompt = no\ndistinguished_name = dn\nattributes = attrs\n"
              "[dn]\nCN = qcdp\n"
              "[attrs]\nchallengePassword = secret123\nunstructuredName = Unit Name\n");
    ASSERT_TRUE(dir.run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem"
                        " -config req.cnf -outform DER -out req.der"))
        << dir.log();
    FILE* f = std::fopen(dir.file("req.der").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    X509_REQ* req = d2i_X509_REQ_fp(f, nullptr);
    std::fclose(f);
    ASSERT_NE(req, nullptr);
    ASSERT_EQ(X509_REQ_get_attr_count(req), 2);
    TypedPointerList<Attribute> list;
    for (int i = 0; i < 2; ++i) {
        X509_ATTRIBUTE* xa = X509_REQ_get_attr(req, i);
        unsigned char* p = nullptr;
        int n = i2d_X509_ATTRIBUTE(xa, &p);
        ASSERT_GT(n, 0);
        std::vector<char> enc(reinterpret_cast<char*>(p), reinterpret_cast<char*>(p) + n);
        OPENSSL_free(p);
        Attribute* a = list.AddNewTail();
        ASSERT_EQ(readDer(*a, enc), n);
        EXPECT_EQ(der(*a), enc);
        char oid[64];
        OBJ_obj2txt(oid, sizeof oid, X509_ATTRIBUTE_get0_object(xa), 1);
        std::string ours;
        a->attrType.convToString(ours);
        EXPECT_EQ(ours, oid);
    }
    X509_REQ_free(req);

    ASNUtf8String v;
    ASSERT_TRUE(getAttribute(list, "1.2.840.113549.1.9.7", v, 0));
    EXPECT_EQ(std::string(v.getMemory(), v.getContentsLength()), "secret123");
    ASSERT_TRUE(getAttribute(list, "1.2.840.113549.1.9.2", v, 0));
    EXPECT_EQ(std::string(v.getMemory(), v.getContentsLength()), "Unit Name");

    // Three values added out of order: libcrypto re-encodes its SET OF in DER
    // order and must produce our octets.
    Attribute mine;
    ASNUtf8String s1, s2, s3;
    s1 = "zeta";
    s2 = "alpha";
    s3 = "mid";
    ASSERT_TRUE(mine.build(kOther, s1));
    ASSERT_TRUE(mine.addValue(s2));
    ASSERT_TRUE(mine.addValue(s3));
    std::vector<char> enc = der(mine);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(enc.data());
    X509_ATTRIBUTE* xa = d2i_X509_ATTRIBUTE(nullptr, &q, static_cast<long>(enc.size()));
    ASSERT_NE(xa, nullptr);
    EXPECT_EQ(X509_ATTRIBUTE_count(xa), 3);
    unsigned char* p = nullptr;
    int n = i2d_X509_ATTRIBUTE(xa, &p);
    ASSERT_GT(n, 0);
    EXPECT_EQ(toHex(std::vector<char>(reinterpret_cast<char*>(p), reinterpret_cast<char*>(p) + n)), toHex(enc));
    OPENSSL_free(p);
    X509_ATTRIBUTE_free(xa);
}

}  // namespace
