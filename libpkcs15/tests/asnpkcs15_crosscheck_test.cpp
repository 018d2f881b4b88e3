// Cross-checks with an independent DER coder (asn1crypto, with schemas of
// these records in tests/data): what it encodes we read and write back byte
// for byte; what we build it decodes to the fields we meant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "libfmtasn/libasn/asnbool.h"
#include "libpkcs15/asnpkcs15algorithminfo.h"
#include "libpkcs15/asnpkcs15commondataobjectattributes.h"
#include "libpkcs15/asnpkcs15dataobjectattributes.h"
#include "libpkcs15/asnpkcs15dirrecord.h"
#include "libpkcs15/asnpkcs15privatekeytype.h"
#include "pkcs15_testutil.h"
#include "suite_need.h"

using namespace p15test;

namespace {

// The middle argument is the type of the optional [0] subclass element; data objects use NULL
// there.
typedef ASNPkcs15Object<ASNPkcs15CommonDataObjectAttributes, ASNnull, ASNPkcs15DataObjectAttributes> DataEntry;

// The arguments are pasted into a shell command without quoting, so they must hold no shell
// metacharacters. Standard error is merged into the result, so a Python traceback shows up in the
// compared text, and the timeout keeps a hung interpreter from blocking the run.
std::string coder(const std::string& args)
{
    return suitetest::runCommand("timeout 60 /usr/bin/python3 '" SUITE_TESTDATA_DIR "/pkcs15_schemas.py' " + args +
                                 " 2>&1");
}

// Debian's interpreter with the coder's module.
bool haveAsn1crypto() { return std::system("/usr/bin/python3 -c 'import asn1crypto' >/dev/null 2>&1") == 0; }

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// The argument is the first octet expected of the encoding: 0x30 for a SEQUENCE, 0x61 for
// [APPLICATION 1]. A kind not named here falls through to the algorithm info, so a new kind needs
// its own branch.
std::unique_ptr<ASNobject> valueOf(const std::string& kind)
{
    if (kind == "prkey")
        return std::make_unique<ASNPkcs15PrivateKeyType>(0x30);
    if (kind == "dir")
        return std::make_unique<ASNPkcs15DIRRecord>(0x61);
    if (kind == "data")
        return std::make_unique<DataEntry>(0x30);
    return std::make_unique<ASNPkcs15AlgorithmInfo>(0);
}

}  // namespace

TEST(Pkcs15CrossCheck, TheirEncodingsReadAndWriteBack)
{
    SUITE_NEED(haveAsn1crypto(), "no module asn1crypto for /usr/bin/python3", "python3-asn1crypto");
    const std::string generated = coder("gen");
    // The output must begin with a prkey line. An error text from the script fails here and is
    // printed, instead of being parsed as values.
    ASSERT_EQ(generated.find("prkey "), 0u) << generated;
    const std::vector<std::string> values = lines(generated);
    // A lower bound, so that a generator that stops early can't pass with a few values.
    ASSERT_GE(values.size(), 9u);
    for (const std::string& l : values) {
        SCOPED_TRACE(l);
        // A line is the kind, one space, then the DER in hex; the split is at the first space.
        const std::string kind = l.substr(0, l.find(' '));
        const std::string der = l.substr(l.find(' ') + 1);
        std::unique_ptr<ASNobject> v = valueOf(kind);
        ASSERT_GT(readHex(*v, der), 0);
        EXPECT_EQ(hexOut(*v), norm(der));
    }
}

TEST(Pkcs15CrossCheck, OurBuildsDecodeThere)
{
    SUITE_NEED(haveAsn1crypto(), "no module asn1crypto for /usr/bin/python3", "python3-asn1crypto");
    const unsigned short ids[] = {0x3F00, 0x5015, 0x4B01};
    ASNPkcs15Path path;
    ASSERT_TRUE(path.build(ids, 3, 0, 0));
    ECDomainParameters p256;
    // The named curve form of the parameters: the OID 1.2.840.10045.3.1.7, the curve P-256.
    ASSERT_GT(readHex(p256, "06 08 2A 86 48 CE 3D 03 01 07"), 0);
    X942DomainParameters x942;
    // Three INTEGERs, 23, 5 and 267, taking 3 + 3 + 4 = 10 octets, hence the length 0A.
    ASSERT_GT(readHex(x942, "30 0A 02 01 17 02 01 05 02 02 01 0B"), 0);
    ASNinteger seven;
    seven = 7ULL;
    ASNPkcs15CommonKeyAttributes keyAttrs;
    // iD 45 and a usage with 5 unused bits: A0 is 101 in its top three bits, so named bits 0 and 2
    // are set.
    ASSERT_GT(readHex(keyAttrs, "30 07 04 01 45 03 02 05 A0"), 0);

    // The builders capture the locals above by reference, so they may run only while this test's
    // frame lives. The fields text is the whole line expected back from the decoder.
    struct Case {
        const char* kind;
        std::function<std::unique_ptr<ASNobject>()> build;
        const char* fields;
    } cases[] = {
        {"dir", [&] { return std::unique_ptr<ASNobject>(ASNPkcs15DIRRecord::createNew(ids, 2, "Karta")); },
         "aid=A000000063504B43532D3135 label=Karta path=3F005015"},
        {"dir",
         [&] {
             const unsigned char provider[] = {0x01, 0x02};
             // The two provider octets follow the fixed prefix E828BD080F in the AID; with no path
             // and no label the decoder shows the aid alone.
             return std::unique_ptr<ASNobject>(ASNPkcs15DIRRecord::createNewIso781615(provider, 2, nullptr, 0, nullptr));
         },
         "aid=E828BD080F0102"},
        {"prkey",
         [&] {
             auto k = std::make_unique<ASNPkcs15PrivateKeyType>(0x30);
             k->buildIndirectValue(ASNPkcs15PrivateKeyType::EC, &path, 3UL);
             // The build call sets the value but takes no key attributes, so they are assigned
             // separately.
             k->getCommonKeyAttributes() = keyAttrs;
             return std::unique_ptr<ASNobject>(std::move(k));
         },
         "private_ec_key indirect=3F0050154B01 reference=3"},
        {"prkey",
         [&] {
             auto k = std::make_unique<ASNPkcs15PrivateKeyType>(0x30);
             k->buildDirectValue(ASNPkcs15PrivateKeyType::EC, seven, &p256,
                                 ASNPkcs15Operations::COMPUTE_SIGNATURE | ASNPkcs15Operations::DECIPHER);
             k->getCommonKeyAttributes() = keyAttrs;
             return std::unique_ptr<ASNobject>(std::move(k));
         },
         "private_ec_key direct=7 params=06082A8648CE3D030107 ops=compute_signature,decipher"},
        {"prkey",
         [&] {
             auto k = std::make_unique<ASNPkcs15PrivateKeyType>(0x30);
             // A reference of ~0UL means none: the expected line has no reference field, unlike
             // the EC case built with 3.
             k->buildIndirectValue(ASNPkcs15PrivateKeyType::DSA, &path, &x942, ~0UL);
             k->getCommonKeyAttributes() = keyAttrs;
             return std::unique_ptr<ASNobject>(std::move(k));
         },
         "private_dsa_key indirect=3F0050154B01 params=300A0201170201050202010B"},
        {"alg",
         [&] {
             auto a = std::make_unique<ASNPkcs15AlgorithmInfo>(0);
             // The first argument comes back as reference and the second as alg_ref; the
             // parameters are an ASN.1 NULL, 05 00.
             a->buildPkcs15AlgNull(1, 2);
             return std::unique_ptr<ASNobject>(std::move(a));
         },
         "reference=1 algorithm=-1 params=0500 ops=generate_key alg_ref=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        std::unique_ptr<ASNobject> v = c.build();
        ASSERT_NE(v, nullptr);
        // hexOut gives hex without spaces, so the value stays one word of the command line.
        const std::string out = coder(std::string("dec ") + c.kind + " " + hexOut(*v));
        // The comparison covers the full output, so even a warning printed beside the right fields
        // fails the case.
        EXPECT_EQ(out, std::string(c.fields) + "\n");
    }
}
