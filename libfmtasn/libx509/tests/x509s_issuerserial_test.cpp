// IssuerAndSerialNumber: encodings made by libcrypto read and written back
// unchanged; malformed input and components under another identifier refused.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "issuerserial.h"
#include "suite_asn.h"

namespace {

std::vector<char> hexBytes(const std::string& h) { return suitetest::unhex<std::vector<char>>(h); }

// Encodes a whole object, header included, so the result can be compared directly with the input
// octets.
std::vector<char> der(const ASNobject& o)
{
    std::vector<char> v;
    o.writeToVector(v);
    return v;
}

// IssuerAndSerialNumber as libcrypto encodes its parts: the name, the serial
// number, wrapped in a SEQUENCE of short length.
std::vector<char> opensslIssuerAndSerial(const char* cn, const char* serialHex)
{
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("PL"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // BN_hex2bn allocates the number because the pointer is null, which is why BN_free is called
    // below.
    BIGNUM* bn = nullptr;
    BN_hex2bn(&bn, serialHex);
    ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(bn, nullptr);
    unsigned char* p1 = nullptr;
    unsigned char* p2 = nullptr;
    // Both i2d calls allocate their own buffer. The two are joined into the body, name first,
    // before they are released.
    const int n1 = i2d_X509_NAME(name, &p1);
    const int n2 = i2d_ASN1_INTEGER(serial, &p2);
    std::vector<char> body(reinterpret_cast<char*>(p1), reinterpret_cast<char*>(p1) + n1);
    body.insert(body.end(), reinterpret_cast<char*>(p2), reinterpret_cast<char*>(p2) + n2);
    OPENSSL_free(p1);
    OPENSSL_free(p2);
    ASN1_INTEGER_free(serial);
    BN_free(bn);
    X509_NAME_free(name);
    // One length octet is enough only while the body is shorter than 128 octets. The calling test
    // asserts that the whole encoding stays below that, so a longer name in its table stops the
    // test instead of producing a wrong header.
    std::vector<char> out{0x30, static_cast<char>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

TEST(X509sIssuerAndSerial, LibcryptoEncodingsReadAndWrittenBack)
{
    // The serials go from one octet, through the largest signed 64-bit value, to twenty octets.
    // The name with Polish letters makes the UTF-8 octets of the CN pass through reading and
    // writing.
    struct Case {
        const char* cn;
        const char* serial;
    } cases[] = {
        {"Test CA", "01"},
        {"Zażółć CA", "7FFFFFFFFFFFFFFF"},
        // A 20-octet serial with its top bit set: larger than any C++ integer.
        {"Root", "80112233445566778899AABBCCDDEEFF00112233"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        const std::vector<char> in = opensslIssuerAndSerial(c.cn, c.serial);
        ASSERT_LT(in.size(), 128u);
        IssuerAndSerialNumber ias;
        EXPECT_EQ(ias.readFromBuff(in.data(), static_cast<long>(in.size()), 0), static_cast<long>(in.size()));
        // The last serial is encoded with a leading 00 octet, since its top bit would otherwise
        // make it negative. The hex text is expected without that octet.
        EXPECT_EQ(ias.serialNumber.getHex(true), c.serial);
        EXPECT_EQ(der(ias), in);
        // The length counts the tag and length octets of the outer SEQUENCE too, so it equals the
        // size of the full encoding.
        EXPECT_EQ(ias.getLength(), static_cast<long>(in.size()));

        // The copy must encode identically on its own, and its issuer must also compare equal to
        // the source's.
        IssuerAndSerialNumber copy;
        copy = ias;
        EXPECT_EQ(der(copy), in);
        EXPECT_TRUE(copy.issuer == ias.issuer);
    }
}

TEST(X509sIssuerAndSerial, MalformedInputRefused)
{
    // The cases vary one valid encoding, 30 13 with a 16-octet name and the 3-octet serial 02 01
    // 05, which makes 19. In the APPLICATION cases the tag number is still right: 0x70 is number
    // 16 like SEQUENCE, and 0x42 is number 2 like INTEGER. A reader that compared numbers and
    // ignored the class bits would accept them.
    struct Case {
        const char* what;
        const char* hex;
    } cases[] = {
        {"extra octets inside the SEQUENCE", "30 15 30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 41 42 43 02 01 05 05 00"},
        {"serial number missing", "30 10 30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 41 42 43"},
        {"serial is an OCTET STRING", "30 13 30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 41 42 43 04 01 05"},
        {"outer SET instead of SEQUENCE", "31 13 30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 41 42 43 02 01 05"},
        {"serial length past the end", "30 13 30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 41 42 43 02 05 05"},
        {"outer length past the input", "30 7F 30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 41 42 43 02 01 05"},
        {"issuer under [0]", "30 13 A0 0E 31 0C 30 0A 06 03 55 04 03 0C 03 41 42 43 02 01 05"},
        {"issuer under [APPLICATION 16]", "30 13 70 0E 31 0C 30 0A 06 03 55 04 03 0C 03 41 42 43 02 01 05"},
        {"serial under [APPLICATION 2]", "30 13 30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 41 42 43 42 01 05"},
        {"serial under [2]", "30 13 30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 41 42 43 82 01 05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<char> in = hexBytes(c.hex);
        IssuerAndSerialNumber ias;
        // A positive start value keeps a read that throws from passing the check on the result.
        long r = 1;
        EXPECT_NO_THROW(r = ias.readFromBuff(in.data(), static_cast<long>(in.size()), 0));
        EXPECT_LE(r, 0);
    }
}

namespace {
// Gives the first name of the issuer list, or null when the list is empty.
const GeneralName* firstName(const IssuerSerial& s)
{
    __ListPosition* p = s.issuer.GetHeadPosition();
    return p == nullptr ? nullptr : s.issuer.GetNext(p);
}

// Name { CN=ABC } and GeneralNames { directoryName of it }.
const char* const kName = "30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 41 42 43";
}  // namespace

TEST(X509sIssuerSerial, BothIssuerFormsReadAndWrittenBack)
{
    // The 16-octet name is wrapped whole in A4 10, because directoryName is tagged explicitly.
    // That gives 18 octets inside 30 12, and 20 + 3 = 23 = 0x17 for the outer length.
    const std::vector<char> gnForm = hexBytes(std::string("30 17 30 12 A4 10 ") + kName + " 02 01 05");
    IssuerSerial gs;
    ASSERT_EQ(gs.readFromBuff(gnForm.data(), static_cast<long>(gnForm.size()), 0), static_cast<long>(gnForm.size()));
    EXPECT_FALSE(gs.issuerIsBareName);
    EXPECT_EQ(gs.issuer.GetCount(), 1);
    EXPECT_EQ(gs.serial.getHex(true), "05");
    EXPECT_EQ(der(gs), gnForm);
    // libcrypto reads our GeneralNames as one directoryName.
    const std::vector<char> names = der(gs.issuer);
    // d2i moves this pointer past what it reads, so a separate variable is passed and the vector
    // stays untouched.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(names.data());
    GENERAL_NAMES* g = d2i_GENERAL_NAMES(nullptr, &p, static_cast<long>(names.size()));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(sk_GENERAL_NAME_num(g), 1);
    EXPECT_EQ(sk_GENERAL_NAME_value(g, 0)->type, GEN_DIRNAME);
    GENERAL_NAMES_free(g);

    // The issuer is the Name itself with no GeneralNames around it: 16 + 3 = 19 = 0x13.
    const std::vector<char> bareForm = hexBytes(std::string("30 13 ") + kName + " 02 01 05");
    IssuerSerial bs;
    ASSERT_EQ(bs.readFromBuff(bareForm.data(), static_cast<long>(bareForm.size()), 0), static_cast<long>(bareForm.size()));
    EXPECT_TRUE(bs.issuerIsBareName);
    // A bare name is still presented as a list with one directoryName, so code that walks the
    // issuer need not know the form. Only issuerIsBareName makes the writer leave the wrapping out
    // again.
    ASSERT_EQ(bs.issuer.GetCount(), 1);
    const GeneralName* gn = firstName(bs);
    ASSERT_NE(gn, nullptr);
    EXPECT_EQ(gn->getChosenType(), GeneralName::directoryName);
    EXPECT_EQ(der(bs), bareForm);
    // The listed directoryName is the same name as the GeneralNames form's.
    EXPECT_TRUE(*gn == *firstName(gs));
}

TEST(X509sIssuerSerial, MalformedInputRefused)
{
    // Where negative is set the result must be below zero; the other cases may also give zero. The
    // truncated issuer announces 18 octets and has four.
    struct Case {
        const char* what;
        std::string hex;
        bool negative;
    } cases[] = {
        {"INTEGER where the issuer belongs", "30 06 02 01 01 02 01 05", true},
        {"issuerUID after the serial", std::string("30 1B 30 12 A4 10 ") + kName + " 02 01 05 03 02 00 FF", false},
        {"serial missing", std::string("30 14 30 12 A4 10 ") + kName, false},
        {"truncated issuer", "30 06 30 12 A4 10 30 0E", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<char> in = hexBytes(c.hex);
        IssuerSerial s;
        long r = 1;
        EXPECT_NO_THROW(r = s.readFromBuff(in.data(), static_cast<long>(in.size()), 0));
        // An INTEGER in the issuer's place has to be a definite refusal, so zero is not accepted
        // for it.
        if (c.negative)
            EXPECT_LT(r, 0);
        else
            EXPECT_LE(r, 0);
    }
}

TEST(X509sIssuerSerial, AssignmentReplacesNames)
{
    IssuerSerial src;
    const char* hosts[] = {"a.example", "b.example", "c.example"};
    for (const char* h : hosts) {
        GeneralName* gn = new GeneralName();
        src.issuer.AddTail(gn);
        gn->buildFromSimpleString(GeneralName::dNSName, h);
    }
    src.serial = 77ULL;
    // The target starts with two names of its own. Assignment that appended would leave five, and
    // assignment that kept the old ones would change the encoding.
    IssuerSerial dst;
    for (int i = 0; i < 2; ++i) {
        GeneralName* gn = new GeneralName();
        dst.issuer.AddTail(gn);
        gn->buildFromSimpleString(GeneralName::dNSName, "old.example");
    }
    dst = src;
    EXPECT_EQ(dst.issuer.GetCount(), 3);
    EXPECT_EQ(der(dst), der(src));
    EXPECT_TRUE(dst.serial == 77ULL);
}
