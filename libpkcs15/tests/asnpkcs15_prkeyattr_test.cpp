// RSA key components of a private-key entry against real PKCS#1 keys from
// openssl: taking all eight from a key, giving them back as a PKCS#1 private
// key and as the public key, each compared with openssl's own encodings.
#include <gtest/gtest.h>

#include "libfmtasn/libx509/rsaprkey.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "libpkcs15/asnpkcs15rsaprivatekeyobject.h"
#include "pkcs15_testutil.h"

using namespace p15test;
using suitetest::Bytes;
using suitetest::hexOf;

namespace {

struct OpensslRsaKey {
    Bytes pkcs1;   // RSAPrivateKey
    Bytes public1; // RSAPublicKey
};

OpensslRsaKey makeKey(suitetest::ScratchDir& dir)
{
    OpensslRsaKey k;
    if (!suitetest::run(dir, "timeout 120 openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out k.pem "
                             "2>/dev/null && openssl pkey -in k.pem -traditional -outform DER -out k1.der && "
                             "openssl rsa -in k.pem -RSAPublicKey_out -outform DER -out p1.der 2>/dev/null"))
        return k;
    k.pkcs1 = suitetest::readFile(dir.file("k1.der"));
    k.public1 = suitetest::readFile(dir.file("p1.der"));
    return k;
}

}  // namespace

TEST(Pkcs15RSAPrivateKeyObject, ComponentsOfAnOpensslKey)
{
    suitetest::ScratchDir dir;
    const OpensslRsaKey k = makeKey(dir);
    ASSERT_FALSE(k.pkcs1.empty());
    ASSERT_FALSE(k.public1.empty());
    RSAPrivateKey key;
    ASSERT_GT(readHex(key, hexOf(k.pkcs1)), 0);

    ASNPkcs15RSAPrivateKeyObject v;
    ASSERT_TRUE(v.build(key));
    for (int i = 0; i < ASNPkcs15RSAPrivateKeyObject::COMPONENTS; ++i)
        EXPECT_TRUE(v.isPresent(i)) << i;
    // [0] to [7] in order, each an implicitly tagged INTEGER, and it reads back.
    const Bytes der = suitetest::written(v);
    EXPECT_TRUE(opensslParses(der));
    ASNPkcs15RSAPrivateKeyObject again;
    ASSERT_GT(readHex(again, hexOf(der)), 0);
    EXPECT_TRUE(again == v);
    for (int i = 0; i < ASNPkcs15RSAPrivateKeyObject::COMPONENTS; ++i)
        EXPECT_EQ(again.component(i).getTag() & 0xDF, 0x80 + i);

    RSAPrivateKey back;
    // The version is the caller's: the entry holds only the components.
    back.version = 0ULL;
    ASSERT_TRUE(again.prvExport(back));
    EXPECT_EQ(hexOut(back), hexOf(k.pkcs1));
    // The exported key signs: its converted form follows the new components.
    EXPECT_TRUE(back.checkComponents());
    EXPECT_EQ(back.getKeyStatus(), 2);

    RSAPublicKey pub;
    ASSERT_TRUE(again.pubExport(pub));
    EXPECT_EQ(hexOut(pub), hexOf(k.public1));
}

TEST(Pkcs15RSAPrivateKeyObject, ExportsNeedTheirComponents)
{
    const unsigned char one[] = {0x01};
    const unsigned char top[] = {0x80, 0x01};
    struct Case {
        const char* name;
        bool withExponent;
        bool withCoefficient;
        bool pub;
        bool prv;
    } cases[] = {
        {"all eight", true, true, true, true},
        {"no coefficient", true, false, true, false},
        {"no public exponent", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNPkcs15RSAPrivateKeyObject v;
        ASSERT_EQ(v.build(top, 2, c.withExponent ? one : nullptr, 1, one, 1, one, 1, one, 1, one, 1, one, 1,
                          c.withCoefficient ? one : nullptr, c.withCoefficient ? 1 : 0),
                  1);
        EXPECT_EQ(v.isPresent(7), c.withCoefficient);
        // A modulus with its top bit set is stored non-negative.
        EXPECT_EQ(hexOut(v.modulus), "8003008001");
        RSAPublicKey pub;
        ASSERT_TRUE(pub.setModulus(one, 1));
        const std::string pubBefore = hexOut(pub);
        EXPECT_EQ(v.pubExport(pub), c.pub);
        if (!c.pub) {
            EXPECT_EQ(hexOut(pub), pubBefore);
        }
        RSAPrivateKey prv;
        const std::string prvBefore = hexOut(prv);
        EXPECT_EQ(v.prvExport(prv), c.prv);
        if (!c.prv) {
            EXPECT_EQ(hexOut(prv), prvBefore);
        }
    }
}
