// The default profile on a card that reports no serial number (a blank
// SetCOS 4.4.1 card without identification data): TokenInfo carries an
// empty serial number, so that the profile reads back, and openssl's parser
// reads the record we wrote.
#include <gtest/gtest.h>

#include <string>

#include "pkcs15_profilecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15card.h"

namespace {

using p15test::ProfileCard;

struct NoSerialCard : ProfileCard {
    long GetCardSerialNumber(unsigned char*, unsigned int) override { return SC_E_UNSUPPORTED_FEATURE; }
};

TEST(Pkcs15DefaultProfile, CardWithoutSerialNumberReadsBack)
{
    NoSerialCard card;
    card.cardType = 1;
    card.freeId = [](unsigned short start) { return static_cast<long>(start); };
    SCPkcs15Card p15(&card);
    SCPkcs15App* app = nullptr;
    SCSecurityObjectInfo info;
    info.soPinRef = 0x02;
    info.userPinRef = 0x01;
    ASSERT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), 0);
    SCCard::PinInitParams user, so;
    ASSERT_EQ(p15.WritePkcs15Profile(app, "1234", &user, "87654321", &so), 0) << card.log();

    SCPkcs15Card again(&card);
    ASSERT_EQ(again.ReadProfileList(), 0);
    ASSERT_EQ(again.GetProfileCount(), 1);
    SCPkcs15App* read = again.GetProfile(0);
    ASSERT_EQ(read->ReadProfile(true), 0) << "the profile does not read back";
    unsigned char serial[8];
    EXPECT_EQ(read->GetProfileSerialNumber(serial, sizeof serial), 0);

    const ProfileCard::File* ti = card.file({0x3F00, 0x5015, 0x5032});
    ASSERT_NE(ti, nullptr);
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("ti.der"), ti->data);
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "openssl asn1parse -inform DER -in ti.der", out)) << out;
    EXPECT_NE(out.find("l=   0 prim: OCTET STRING"), std::string::npos) << out;
    EXPECT_NE(out.find("Novari TRELK Sp. z o.o."), std::string::npos) << out;
}

}  // namespace
