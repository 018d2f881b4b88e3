// What reading a profile decides about changing it: only the maker's own
// profiles (known profile identifier in the DIR record's DDO) whose token
// information does not say readOnly become writable; every other profile
// read from a card refuses changes with SC_E_WRITE_PROTECTED.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15app.h"

namespace {

using p15test::FakeCard;

// TokenInfo: version 0, serial 01 02 03, label "Card", then the tokenflags.
std::string tokenInfoWithFlags(const std::string& flagsBitString)
{
    const std::vector<unsigned char> flags = suitetest::unhex(flagsBitString);
    std::vector<unsigned char> body = suitetest::unhex("02 01 00 04 03 01 02 03 80 04 43 61 72 64");
    body.insert(body.end(), flags.begin(), flags.end());
    std::vector<unsigned char> der{0x30, static_cast<unsigned char>(body.size())};
    der.insert(der.end(), body.begin(), body.end());
    return suitetest::hexOf(der);
}

// ODF with a PIN directory file 4401 holding the user PIN.
const char* kOdf = "A8 06 30 04 04 02 44 01";
const char* kUserPin =
    "302B300D0C08557365722050494E0401023003040101A1153013030203880A0101020104020108020108800101";

struct Fixture {
    FakeCard card;
    ASNPkcs15DIRRecord record;
    Fixture(const std::string& tokenInfoHex, const char* oid)
    {
        card.addDir({0x3F00, 0x5015});
        card.addFile({0x3F00, 0x5015, 0x5032}, suitetest::unhex(tokenInfoHex));
        card.addFile({0x3F00, 0x5015, 0x5031}, suitetest::unhex(kOdf));
        card.addFile({0x3F00, 0x5015, 0x4401}, suitetest::unhex(kUserPin));
        const unsigned short path[] = {0x3F00, 0x5015};
        record.build(path, 2, "App");
        if (oid != nullptr) {
            record.wasDdo = true;
            record.ddo.oid = oid;
            record.ddo.wasOid = true;
        }
    }
};

// The answer of each write entry point tells whether the profile is writable:
// a refused write says SC_E_WRITE_PROTECTED before anything else is checked.
void expectWritable(SCPkcs15App& app, bool writable, const char* name)
{
    SCPkcs15ObjectAttributeList pinType;
    pinType.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x01000700);
    PointerList pins(4);
    ASSERT_EQ(app.FindObjects(&pinType, pins, false), 1) << name;
    SCPkcs15ObjectAttributeList none;
    // PIN records are never changed through UpdateObject, so a writable
    // profile gets past the write check and stops at the object.
    EXPECT_EQ(app.UpdateObject(PointerList::GetAt(pins.GetHeadPosition()), &none),
              writable ? SC_E_PKCS15_OBJECT_READ_ONLY : SC_E_WRITE_PROTECTED)
        << name;
    void* handle = nullptr;
    EXPECT_EQ(app.CreateObject(nullptr, &handle, 0), writable ? SC_E_BAD_PARAMS : SC_E_WRITE_PROTECTED) << name;
}

TEST(Pkcs15ReadProfileFlags, WritableOnlyForKnownProfilesNotReadOnly)
{
    struct Case {
        const char* name;
        const char* oid;  // null: no DDO
        const char* tokenFlags;
        bool known;
        bool writable;
    };
    const Case cases[] = {
        {"SetCOS 4.4.1 profile, no flags", "1.3.6.1.4.1.32473.9.2.7.1", "03 01 00", true, true},
        {"ClassIC profile, loginRequired only", "1.3.6.1.4.1.32473.9.2.7.3.1", "03 02 06 40", true, true},
        {"IAS profile v2", "1.3.6.1.4.1.32473.9.2.7.5", "03 01 00", true, true},
        {"earlier SetCOS profile", "1.3.6.1.4.1.32473.9.2.5.1", "03 01 00", true, true},
        {"known profile marked readOnly", "1.3.6.1.4.1.32473.9.2.7.1", "03 02 07 80", true, false},
        {"readOnly among other flags", "1.3.6.1.4.1.32473.9.2.7.4", "03 02 04 F0", true, false},
        {"foreign profile without DDO", nullptr, "03 01 00", false, false},
        {"unknown identifier under the maker's arc", "1.3.6.1.4.1.32473.9.2.7.9", "03 01 00", false, false},
        {"another maker's identifier", "1.2.840.113549.1.15.1", "03 01 00", false, false},
    };
    for (const Case& c : cases) {
        Fixture f(tokenInfoWithFlags(c.tokenFlags), c.oid);
        SCPkcs15App app(&f.card, &f.record);
        ASSERT_EQ(app.ReadProfile(false), 0) << c.name;
        ASSERT_TRUE(app.GetFlags() & SCPkcs15App::FLAG_PROFILE_READ) << c.name;
        EXPECT_EQ((app.GetFlags() & SCPkcs15App::FLAG_KNOWN_PROFILE) != 0, c.known) << c.name;
        EXPECT_EQ((app.GetFlags() & SCPkcs15App::FLAG_WRITABLE) != 0, c.writable) << c.name;
        expectWritable(app, c.writable, c.name);
    }
}

// A forced read decides again from what the card says now: a flag set by
// hand or by an earlier read does not survive a token that became readOnly.
TEST(Pkcs15ReadProfileFlags, ForcedReadDecidesAgain)
{
    Fixture f(tokenInfoWithFlags("03 01 00"), "1.3.6.1.4.1.32473.9.2.7.1");
    SCPkcs15App app(&f.card, &f.record);
    ASSERT_EQ(app.ReadProfile(false), 0);
    ASSERT_TRUE(app.GetFlags() & SCPkcs15App::FLAG_WRITABLE);

    f.card.addFile({0x3F00, 0x5015, 0x5032}, suitetest::unhex(tokenInfoWithFlags("03 02 07 80")));
    ASSERT_EQ(app.ReadProfile(true), 0);
    EXPECT_FALSE(app.GetFlags() & SCPkcs15App::FLAG_WRITABLE);
    expectWritable(app, false, "after the token became readOnly");

    // A foreign profile made writable by hand loses the mark on the next
    // forced read, and a token that fails to read leaves it clear.
    Fixture foreign(tokenInfoWithFlags("03 01 00"), nullptr);
    SCPkcs15App other(&foreign.card, &foreign.record);
    other.SetOptionFlags(SCPkcs15App::FLAG_WRITABLE, SCPkcs15App::FLAG_WRITABLE);
    ASSERT_EQ(other.ReadProfile(true), 0);
    EXPECT_FALSE(other.GetFlags() & SCPkcs15App::FLAG_WRITABLE);

    Fixture broken("30 03 02 01 00", "1.3.6.1.4.1.32473.9.2.7.1");
    SCPkcs15App bad(&broken.card, &broken.record);
    bad.SetOptionFlags(SCPkcs15App::FLAG_WRITABLE, SCPkcs15App::FLAG_WRITABLE);
    EXPECT_LT(bad.ReadProfile(true), 0) << "a token information without tokenflags does not read";
    EXPECT_FALSE(bad.GetFlags() & SCPkcs15App::FLAG_WRITABLE);
}

}  // namespace
