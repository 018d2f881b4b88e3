// The application object over a driver double: it finds EF.TokenInfo and
// EF.ODF where its DIR record or the defaults put them, knows its label,
// number and serial number, and writes a changed token information back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MemFile.h"
#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15app.h"

namespace {

using p15test::FakeCard;
using Ids = std::vector<unsigned short>;

// TokenInfo: version 0, serial 01 02 03, label "Card", flags 0.
const char* kTokenInfo = "30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00";
// ODF: [8] 4401, [4] 4402, then padding.
const char* kOdf = "A8 06 30 04 04 02 44 01 A4 06 30 04 04 02 44 02 00 00";

// The applications built in the tests get pointers to card and record, so the fixture has to
// outlive them. The files always lie under 3F00 5015, whatever path is passed for the DIR record.
struct Fixture {
    FakeCard card;
    ASNPkcs15DIRRecord record;
    Fixture(const Ids& appPath, const char* label)
    {
        card.addDir({0x3F00, 0x5015});
        card.addFile({0x3F00, 0x5015, 0x5032}, suitetest::unhex(kTokenInfo));
        card.addFile({0x3F00, 0x5015, 0x5031}, suitetest::unhex(kOdf));
        // A user PIN in the PIN directory file: an application without one
        // counts as not fully read.
        card.addFile({0x3F00, 0x5015, 0x4401},
                     suitetest::unhex("302B300D0C08557365722050494E0401023003040101A1153013030203880A0101020104"
                                      "020108020108800101"));
        // A null label leaves the record without one.
        record.build(appPath.data(), static_cast<int>(appPath.size()), label);
    }
};

TEST(Pkcs15App, ReadsProfileAtDefaultPaths)
{
    Fixture f({0x3F00, 0x5015}, "Dir label");
    SCPkcs15App app(&f.card, &f.record);
    ASSERT_EQ(app.ReadProfile(false), 0);
    EXPECT_TRUE(app.GetFlags() & SCPkcs15App::FLAG_PROFILE_READ);
    // The two octets of padding in the ODF do not count as an entry.
    EXPECT_EQ(app.GetODF().GetCount(), 2);
    char label[16] = {};
    // A null buffer asks for the length alone.
    EXPECT_EQ(app.GetApplicationLabel(nullptr, 0), 4) << "the token label wins over the DIR label";
    // When the buffer is too small the result is the needed length, negated, and the part that
    // fits is still copied: 4 characters into 2 give -4 and "Ca". No terminator is added, hence
    // the explicit length in the next check.
    EXPECT_EQ(app.GetApplicationLabel(label, 2), -4);
    EXPECT_EQ(std::string(label, 2), "Ca");
    unsigned char serial[8];
    EXPECT_EQ(app.GetProfileSerialNumber(serial, sizeof serial), 3);
    EXPECT_EQ(app.GetProfileSerialNumber(serial, 2), -3);
    const Ids used{0x3F00, 0x5015, 0x4402};
    // The ODF holds just 4402. The match with the full path shows that relative paths are resolved
    // against the application's DF.
    EXPECT_TRUE(app.IsPathUsedInThisApp(used.data(), 3, 0x31FF, nullptr));
    // 4402 comes from the [4] entry, so a search limited to the authentication objects must not
    // find it.
    EXPECT_FALSE(app.IsPathUsedInThisApp(used.data(), 3, SCPkcs15App::LIST_AUTH_OBJECTS, nullptr));
    const Ids tokenInfo{0x3F00, 0x5015, 0x5032};
    EXPECT_TRUE(app.IsPathUsedInThisApp(tokenInfo.data(), 3, SCPkcs15App::LIST_TOKEN_INFO, nullptr));

    // A forced read goes to the card again and finds the same files.
    f.card.clearLog();
    EXPECT_EQ(app.ReadProfile(true), 0);
    // Still 2 and not 4: a forced read replaces the entries of the first one.
    EXPECT_EQ(app.GetODF().GetCount(), 2);
    // The log was cleared before the forced read, so this selection can come from that read alone.
    EXPECT_NE(f.card.log().find("SELECT_PATH 3F00 5015 5031"), std::string::npos);
}

TEST(Pkcs15App, LabelAndSerialWrittenBack)
{
    Fixture f({0x3F00, 0x5015}, nullptr);
    SCPkcs15App app(&f.card, &f.record);
    ASSERT_EQ(app.ReadProfile(false), 0);
    // With -1 the length is taken from the terminated string, here 9 characters.
    ASSERT_EQ(app.SetApplicationLabel("New label", -1), 0);
    const unsigned char serial[] = {0xCA, 0xFE};
    ASSERT_EQ(app.SetProfileSerialNumber(serial, sizeof serial), 0);
    // The setters change the object in memory and mark it; the card sees nothing until UpdateFile
    // runs.
    EXPECT_TRUE(app.GetTokenInfoFile().GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED);
    ASSERT_EQ(app.GetTokenInfoFile().UpdateFile(nullptr, 0, nullptr), 0);

    // A second application object has to read the card itself, so the values below cannot come
    // from the first object's memory.
    SCPkcs15App again(&f.card, &f.record);
    ASSERT_EQ(again.ReadProfile(false), 0);
    char label[32] = {};
    ASSERT_EQ(again.GetApplicationLabel(label, sizeof label), 9);
    EXPECT_EQ(std::string(label, 9), "New label");
    unsigned char got[4];
    ASSERT_EQ(again.GetProfileSerialNumber(got, sizeof got), 2);
    EXPECT_EQ(got[0], 0xCA);
    const FakeCard::File* file = f.card.file({0x3F00, 0x5015, 0x5032});
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(p15test::opensslParses(file->data));
}

TEST(Pkcs15App, DdoPathsAndMissingPaths)
{
    Fixture f({0x3F00, 0x5015}, nullptr);
    // The file at the default path 5032 stays in place with the same contents, so the absolute
    // path is what tells which of the two was read.
    f.card.addFile({0x3F00, 0x5015, 0x6032}, suitetest::unhex(kTokenInfo));
    f.record.wasDdo = true;
    const unsigned short ti = 0x6032;
    f.record.ddo.tokenInfoPath.setPath(&ti, 1);
    // Both presence flags are needed, the one of the ddo and the one of the path inside it.
    f.record.ddo.wasTokenInfoPath = true;
    SCPkcs15App app(&f.card, &f.record);
    ASSERT_EQ(app.ReadProfile(false), 0);
    unsigned short n = 0;
    const unsigned short* abs = app.GetTokenInfoFile().GetAbsolutePath(&n);
    ASSERT_NE(abs, nullptr);
    // The single identifier 6032 is relative and gets the application's path put before it.
    EXPECT_EQ(Ids(abs, abs + n), (Ids{0x3F00, 0x5015, 0x6032}));

    ASNPkcs15DIRRecord noPath;
    SCPkcs15App bare(&f.card, &noPath);
    SCPath path;
    EXPECT_EQ(bare.GetApplicationPath(path), SC_E_PKCS15_UNSUPPORTED_PROFILE) << "a generic card has no default";
    SCPkcs15App none(&f.card, nullptr);
    EXPECT_EQ(none.ReadProfile(false), SC_E_BAD_USAGE);
}

TEST(Pkcs15App, AppIdTable)
{
    // A leading 3F00 is dropped; the next identifier fills the low half of the number and the one
    // after it the high half. The path 3F00 5015 4401 gives 0x4401 << 16 | 0x5015 = 0x44015015,
    // and 3F00 alone leaves 0.
    struct Case {
        Ids path;
        unsigned int id;
    } cases[] = {
        {{0x3F00, 0x5015}, 0x5015},
        {{0x3F00, 0x5015, 0x4401}, 0x44015015},
        {{0x5015}, 0x5015},
        {{0x5015, 0x4401}, 0x44015015},
        {{0x3F00}, 0},
    };
    for (const Case& c : cases) {
        ASNPkcs15DIRRecord record;
        ASSERT_TRUE(record.build(c.path.data(), static_cast<int>(c.path.size()), nullptr));
        SCPkcs15App app(nullptr, &record);
        EXPECT_EQ(app.GetAppId(), c.id) << std::hex << c.path.back();
    }
}

}  // namespace

namespace {

// The file 4405 is not on the card, so the answer has to come from the creation parameters it
// would be made with.
TEST(Pkcs15App, DirectoryFilesNotYetOnTheCardByTemplate)
{
    struct Case {
        const char* name;
        unsigned long long creationTemplate;
        bool user, system;
    } cases[] = {
        {"user PIN may update", 0x80F1, true, false},
        {"SO PIN and system key may update", 0xB001, false, true},
        {"bit 31 set", 0x800000A0ull, false, false},
        {"no creation parameters", 0xFFFFFFFFull, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        card.writableCard = false;  // no access question reaches the card
        ASNPkcs15DIRRecord record;
        ASSERT_TRUE(record.build(Ids{0x3F00, 0x5015}.data(), 2, nullptr));
        SCPkcs15App app(&card, &record);
        SCPkcs15PathObjectInfo file(&card);
        // The temporary path lives until the end of the full expression, which covers the call but
        // nothing after it.
        ASSERT_TRUE(file.SetPath(Ids{0x3F00, 0x5015, 0x4405}.data(), 3, 0, 0));
        file.SetCreationParams(SC_FLS_ACTIVATED, c.creationTemplate, SCSecurityObjectInfo(1, 2, 0xFF));
        // Both outputs start with the opposite of the expected answer, so a call that leaves them
        // untouched is noticed.
        bool exists = true, sysKey = false;
        EXPECT_EQ(app.IsUserDirectoryFile(&file, &exists), c.user);
        EXPECT_FALSE(exists);
        EXPECT_EQ(app.IsSystemDirectoryFile(&file, &exists, &sysKey), c.system);
        // This holds in each row, also where the answer itself is no.
        EXPECT_TRUE(sysKey) << "without an SO PIN object only the system key can write";
        EXPECT_EQ(card.log(), "");
    }
}

}  // namespace
