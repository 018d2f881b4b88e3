// Readers that tell their components apart by the identifier octet compare the
// whole octet: class, constructed bit and number. An element that only shares
// a component's tag number is refused, and what reads writes back the same
// octets and reads again to them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "accuracy.h"
#include "certpol.h"
#include "distpoint.h"
#include "ecprvkey.h"
#include "essattr.h"
#include "suite_asn.h"
#include "x509ext.h"

namespace {

using suitetest::Bytes;
using suitetest::encode;
using suitetest::hexOf;
using suitetest::readAll;
using suitetest::unhex;

using Make = std::function<std::unique_ptr<ASNobject>()>;

template <class T>
Make make()
{
    return [] { return std::unique_ptr<ASNobject>(new T()); };
}

struct Case {
    const char* name;
    Make reader;
    const char* hex;
    bool reads;  // false: the input carries a wrong identifier and is refused
};

// The named curve P-256 as ECParameters, inside [0] of an ECPrivateKey.
#define P256 "06 08 2A 86 48 CE 3D 03 01 07"
// A private key of 32 octets.
#define KEY32 "04 20 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
// SHA-256 without parameters, the hash algorithm of an ESSCertIDV2.
#define SHA256_ALG "30 0B 06 09 60 86 48 01 65 03 04 02 01"

TEST(ComponentIdentifiers, WholeOctetDecides)
{
    const Case cases[] = {
        // ESSCertIDV2: a SEQUENCE (hashAlgorithm) or an OCTET STRING (certHash) first.
        {"ESSCertIDV2 with hash algorithm", make<ESSCertIDV2>(), "30 13 " SHA256_ALG " 04 04 01 02 03 04", true},
        {"ESSCertIDV2 hash as [4]", make<ESSCertIDV2>(), "30 02 84 00", false},
        {"ESSCertIDV2 hash as application 4", make<ESSCertIDV2>(), "30 03 44 01 00", false},
        {"ESSCertIDV2 hash constructed", make<ESSCertIDV2>(), "30 05 24 03 04 01 00", false},
        {"ESSCertIDV2 algorithm as [16]", make<ESSCertIDV2>(), "30 13 B0 0B 06 09 60 86 48 01 65 03 04 02 01 04 04 01 02 03 04",
         false},

        // ECPrivateKey: [0] and [1] are explicit.
        {"ECPrivateKey with [0]", make<ECPrivateKey>(), "30 31 02 01 01 " KEY32 " A0 0A " P256, true},
        {"ECPrivateKey [0] primitive", make<ECPrivateKey>(), "30 31 02 01 01 " KEY32 " 80 0A " P256, false},
        {"ECPrivateKey [0] application", make<ECPrivateKey>(), "30 31 02 01 01 " KEY32 " 60 0A " P256, false},
        {"ECPrivateKey [1] primitive", make<ECPrivateKey>(), "30 2A 02 01 01 " KEY32 " 81 03 03 01 00", false},

        // UserNotice: a SEQUENCE or one of the universal strings.
        {"UserNotice text", make<UserNoticeQualifier>(), "30 05 0C 03 61 62 63", true},
        {"UserNotice text as [22]", make<UserNoticeQualifier>(), "30 05 96 03 61 62 63", false},
        {"UserNotice text as application 12", make<UserNoticeQualifier>(), "30 05 4C 03 61 62 63", false},
        {"UserNotice reference as [16]", make<UserNoticeQualifier>(), "30 0A B0 08 16 01 61 30 03 02 01 01", false},

        // PolicyConstraints: [0] and [1] IMPLICIT INTEGER.
        {"PolicyConstraints", make<PolicyConstraints>(), "30 06 80 01 00 81 01 02", true},
        {"PolicyConstraints [0] constructed", make<PolicyConstraints>(), "30 05 A0 03 02 01 00", false},
        {"PolicyConstraints [1] application", make<PolicyConstraints>(), "30 03 41 01 02", false},

        // DistributionPoint: [0] a CHOICE, [1] BIT STRING, [2] SEQUENCE OF.
        {"DistributionPoint", make<DistributionPoint>(), "30 0C A0 06 A0 04 82 02 61 62 81 02 05 A0", true},
        {"DistributionPoint name primitive", make<DistributionPoint>(), "30 08 80 06 A0 04 82 02 61 62", false},
        {"DistributionPoint issuer primitive", make<DistributionPoint>(), "30 06 82 04 82 02 61 62", false},
        {"DistributionPoint reasons application", make<DistributionPoint>(), "30 04 41 02 05 A0", false},

        // IssuingDistributionPoint: BOOLEANs [1], [2], [4] and BIT STRING [3], primitive.
        {"IssuingDistributionPoint", make<IssuingDistributionPoint>(), "30 06 82 01 FF 84 01 FF", true},
        {"IssuingDistributionPoint [2] application", make<IssuingDistributionPoint>(), "30 03 42 01 FF", false},
        {"IssuingDistributionPoint [4] private", make<IssuingDistributionPoint>(), "30 03 C4 01 FF", false},
        {"IssuingDistributionPoint [0] primitive", make<IssuingDistributionPoint>(), "30 06 80 04 A0 02 82 00", false},

        // AuthorityKeyIdentifier: [0] and [2] primitive, [1] constructed.
        {"AuthorityKeyIdentifier", make<AuthorityKeyIdentifier>(), "30 0E 80 02 01 02 A1 04 82 02 61 62 82 02 00 05",
         true},
        {"AuthorityKeyIdentifier [0] constructed", make<AuthorityKeyIdentifier>(), "30 06 A0 04 04 02 01 02", false},
        {"AuthorityKeyIdentifier [0] application", make<AuthorityKeyIdentifier>(), "30 04 40 02 01 02", false},

        // Accuracy: seconds INTEGER, [0] and [1] IMPLICIT INTEGER.
        {"Accuracy", make<Accuracy>(), "30 09 02 01 01 80 01 02 81 01 03", true},
        {"Accuracy millis application", make<Accuracy>(), "30 03 40 01 05", false},
        {"Accuracy micros constructed", make<Accuracy>(), "30 05 A1 03 02 01 05", false},
        {"Accuracy seconds as [2]", make<Accuracy>(), "30 03 82 01 01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes in = unhex(c.hex);
        std::unique_ptr<ASNobject> v = c.reader();
        const long r = readAll(*v, in);
        if (!c.reads) {
            EXPECT_LE(r, 0);
            continue;
        }
        ASSERT_EQ(r, static_cast<long>(in.size()));
        const Bytes out = encode(*v);
        EXPECT_EQ(hexOf(out), hexOf(in));
        std::unique_ptr<ASNobject> again = c.reader();
        ASSERT_EQ(readAll(*again, out), static_cast<long>(out.size()));
        EXPECT_EQ(hexOf(encode(*again)), hexOf(out));
    }
}

}  // namespace
