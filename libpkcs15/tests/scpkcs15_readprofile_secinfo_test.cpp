// The security information an application holds once its profile is read:
// the defaults of the card type, the references of its own PIN objects and
// the overrides of its TokenInfo, also handed to the ODF and TokenInfo files
// (which create files with it). Parts that cannot be read leave the defaults
// and do not fail the read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cardsim_ias.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/tests/scripted_ias.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15app.h"

namespace {

using p15test::FakeCard;

// TokenInfo: version 0, serial 01 02 03, label "Card", no tokenflags set.
const char* kTokenInfo = "30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00";
// The same with one seInfo entry: the encryption key has reference 7.
const char* kTokenInfoCryptKey7 =
    "30 27 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00"
    " 30 14 30 12 02 01 07 06 0D 2B 06 01 04 01 81 FD 59 09 02 09 03 04";
// With an seInfo entry for the default security environment: none (0xFF),
// as a profile written for a card without that environment stores it.
const char* kTokenInfoNoDefaultSe =
    "30 28 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00"
    " 30 15 30 13 02 02 00 FF 06 0D 2B 06 01 04 01 81 FD 59 09 02 09 01 01";
// The same entry naming environment 3.
const char* kTokenInfoDefaultSe3 =
    "30 27 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00"
    " 30 14 30 12 02 01 03 06 0D 2B 06 01 04 01 81 FD 59 09 02 09 01 01";
// ODF with a PIN directory file 4401 holding the user PIN (reference 1).
const char* kOdf = "A8 06 30 04 04 02 44 01";
// The same and a private-key directory file 4402 (not read with the profile).
const char* kOdfWithKeys = "A8 06 30 04 04 02 44 01 A0 06 30 04 04 02 44 02";
const char* kUserPin =
    "302B300D0C08557365722050494E0401023003040101A1153013030203880A0101020104020108020108800101";

// Reads the security information a path-backed file creates files with.
struct FileInfo : SCPkcs15PathObjectInfo {
    static const SCSecurityObjectInfo& of(SCPkcs15PathObjectInfo& file)
    {
        return file.*(&FileInfo::m_creationSecurityInfo);
    }
};

struct Fixture {
    FakeCard card;
    ASNPkcs15DIRRecord record;
    Fixture(int cardType, const char* tokenInfo, const char* odf = kOdf)
    {
        card.cardType = cardType;
        card.addDir({0x3F00, 0x5015});
        card.addFile({0x3F00, 0x5015, 0x5032}, suitetest::unhex(tokenInfo));
        card.addFile({0x3F00, 0x5015, 0x5031}, suitetest::unhex(odf));
        card.addFile({0x3F00, 0x5015, 0x4401}, suitetest::unhex(kUserPin));
        const unsigned short path[] = {0x3F00, 0x5015};
        record.build(path, 2, "App");
    }
};

TEST(Pkcs15ReadProfileSecInfo, DefaultsOfTheCardTypeAndTheUserPin)
{
    const unsigned char none = 0xFF;
    struct Case {
        const char* name;
        int cardType;
        unsigned char intAuthKey, libAuthKey, otpPin, userPuk, soPuk, userPinChange;
    };
    // The user PIN object gives reference 1 everywhere; no SO PIN object is
    // found, so the SO PIN is none; the rest are the card type's defaults.
    const Case cases[] = {
        {"SetCOS 4.4.1", 1, 0x02, 0x03, none, none, none, none},
        {"CosmopolIC", 3, none, none, 0x82, none, none, none},
        {"ClassIC, single profile", 4, 0x10, 0x0F, none, 0x12, none, 0x1C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.cardType, kTokenInfo);
        SCPkcs15App app(&f.card, &f.record);
        ASSERT_EQ(app.ReadProfile(false), 0);
        ASSERT_TRUE(app.GetFlags() & SCPkcs15App::FLAG_PROFILE_READ);
        const SCSecurityObjectInfo& info = app.GetSecurityInfo();
        EXPECT_EQ(info.getUserPinRef(), 0x01);
        EXPECT_EQ(info.getSoPinRef(), none);
        EXPECT_EQ(info.getSoPukRef(), c.soPuk);
        EXPECT_EQ(info.getIntAuthKeyRef(), c.intAuthKey);
        EXPECT_EQ(info.getLibAuthKeyRef(), c.libAuthKey);
        EXPECT_EQ(info.getOtpPinRef(), c.otpPin);
        EXPECT_EQ(info.getUserPukRef(), c.userPuk);
        EXPECT_EQ(info.userPinChangeObjectRef, c.userPinChange);
        // Both files create their files with the same references.
        for (SCPkcs15PathObjectInfo* file :
             {static_cast<SCPkcs15PathObjectInfo*>(&app.GetODF()),
              static_cast<SCPkcs15PathObjectInfo*>(&app.GetTokenInfoFile())}) {
            const SCSecurityObjectInfo& copy = FileInfo::of(*file);
            EXPECT_EQ(copy.getUserPinRef(), 0x01);
            EXPECT_EQ(copy.getIntAuthKeyRef(), c.intAuthKey);
            EXPECT_EQ(copy.getOtpPinRef(), c.otpPin);
            EXPECT_EQ(copy.getUserPukRef(), c.userPuk);
        }
    }
}

// An seInfo entry of TokenInfo overrides the card type's default.
TEST(Pkcs15ReadProfileSecInfo, TokenInfoEntriesOverrideDefaults)
{
    struct Case {
        const char* name;
        const char* tokenInfo;
        unsigned char cryptKey;
    };
    const Case cases[] = {
        {"no entry: the ClassIC default", kTokenInfo, 0x0F},
        {"entry for the encryption key", kTokenInfoCryptKey7, 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(4, c.tokenInfo);
        SCPkcs15App app(&f.card, &f.record);
        ASSERT_EQ(app.ReadProfile(false), 0);
        EXPECT_EQ(app.GetSecurityInfo().getCryptKeyRef(), c.cryptKey);
        EXPECT_EQ(FileInfo::of(app.GetODF()).getCryptKeyRef(), c.cryptKey);
        EXPECT_EQ(FileInfo::of(app.GetTokenInfoFile()).getCryptKeyRef(), c.cryptKey);
        EXPECT_EQ(app.GetSecurityInfo().getUserPinRef(), 0x01);
    }
}

// The default security environment of TokenInfo reaches every directory
// file of the application, not only the ODF and TokenInfo: the private keys
// made from the key directory restore that environment before they sign (a
// key of a profile that stores "none" must not restore the ClassIC default 0,
// which its directory does not hold).
TEST(Pkcs15ReadProfileSecInfo, DefaultSecurityEnvironmentReachesTheDirectoryFiles)
{
    struct Case {
        const char* name;
        const char* tokenInfo;
        unsigned char se;
    };
    const Case cases[] = {
        {"no entry: the ClassIC default", kTokenInfo, 0x00},
        {"entry naming none", kTokenInfoNoDefaultSe, 0xFF},
        {"entry naming environment 3", kTokenInfoDefaultSe3, 0x03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(4, c.tokenInfo, kOdfWithKeys);
        SCPkcs15App app(&f.card, &f.record);
        ASSERT_EQ(app.ReadProfile(false), 0);
        EXPECT_EQ(app.GetSecurityInfo().getDefaultSecurityEnvironment(), c.se);
        EXPECT_EQ(FileInfo::of(app.GetTokenInfoFile()).getDefaultSecurityEnvironment(), c.se);
        for (unsigned char kind : {0xA8, 0xA0}) {
            SCOPED_TRACE(static_cast<int>(kind));
            TypedPointerList<SCPkcs15PathObjectInfo>* list = app.GetDirectoryList(kind);
            ASSERT_NE(list, nullptr);
            __ListPosition* p = list->GetHeadPosition();
            ASSERT_NE(p, nullptr) << "the ODF entry made no directory file";
            SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(FileInfo::of(*file).getDefaultSecurityEnvironment(), c.se);
            EXPECT_EQ(FileInfo::of(*file).getUserPinRef(), 0x01) << "the user PIN object's reference";
        }
    }
}

// Without PIN objects (ODF missing) the profile still reads: the security
// information is the card type's defaults, user PIN included.
TEST(Pkcs15ReadProfileSecInfo, MissingOdfLeavesDefaults)
{
    Fixture f(4, kTokenInfo);
    f.card.fs.erase({0x3F00, 0x5015, 0x5031});
    SCPkcs15App app(&f.card, &f.record);
    ASSERT_EQ(app.ReadProfile(false), 0);
    EXPECT_FALSE(app.GetFlags() & SCPkcs15App::FLAG_PROFILE_READ);
    EXPECT_EQ(app.GetSecurityInfo().getUserPinRef(), 0x02);
    EXPECT_EQ(app.GetSecurityInfo().getSoPinRef(), 0xFF);
    EXPECT_EQ(app.GetSecurityInfo().getIntAuthKeyRef(), 0x10);
}

// An IAS-ECC card: the SSEs of the application are read from the card. Of
// the seven default SSEs the card holds two; the others cannot be read,
// which leaves them out without failing the profile.
class IasReadProfile : public scripted::IasSimFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        InsertIas();
        ASSERT_EQ(card->PutDataSdoSseAt(0x02, 0x81, 0x08, 0x00, 0x12, 0x34), SC_OK);
        ASSERT_EQ(card->PutDataSdoSseAt(0x05, 0x81, 0x08, 0x00, 0x12, 0x34), SC_OK);
        // TokenInfo, ODF and PIN file in the MF, named by absolute paths.
        sim->AddFile(0x5032, suitetest::unhex(kTokenInfo));
        sim->AddFile(0x5031, suitetest::unhex("A8 08 30 06 04 04 3F 00 44 01"));
        sim->AddFile(0x4401, suitetest::unhex(kUserPin));
        const unsigned short path[] = {0x3F00, 0x5015};
        record.build(path, 2, "App");
        record.wasDdo = true;
        const unsigned short ti[] = {0x3F00, 0x5032};
        const unsigned short odf[] = {0x3F00, 0x5031};
        ASSERT_TRUE(record.ddo.tokenInfoPath.setPath(ti, 2));
        record.ddo.wasTokenInfoPath = true;
        ASSERT_TRUE(record.ddo.odfPath.setPath(odf, 2));
        record.ddo.wasOdfPath = true;
    }
    static std::vector<unsigned int> tags(const SCFileHeaderList& list)
    {
        std::vector<unsigned int> out;
        for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
            out.push_back(TypedPointerList<SCFileHeader>::GetNext(p)->GetHeaderType());
        return out;
    }

    ASNPkcs15DIRRecord record;
};

TEST_F(IasReadProfile, SsesFromTheCardAndUnreadableOnesLeftOut)
{
    SCPkcs15App app(card.get(), &record);
    ASSERT_EQ(app.ReadProfile(false), 0) << "SSEs that cannot be read do not fail the profile";
    EXPECT_TRUE(app.GetFlags() & SCPkcs15App::FLAG_PROFILE_READ);
    const SCSecurityObjectInfo& info = app.GetSecurityInfo();
    EXPECT_EQ(tags(info.objects), (std::vector<unsigned int>{0xBFFB02, 0xBFFB05}));
    EXPECT_EQ(info.getUserPinRef(), 0x01);
    EXPECT_EQ(info.getSoPinRef(), 0xFF);
    EXPECT_EQ(info.admObjectRef, 0x12) << "IAS-ECC default";
    EXPECT_EQ(info.getIntAuthKeyRef(), 0x01);
    EXPECT_EQ(tags(FileInfo::of(app.GetODF()).objects), (std::vector<unsigned int>{0xBFFB02, 0xBFFB05}));
    EXPECT_EQ(FileInfo::of(app.GetTokenInfoFile()).getUserPinRef(), 0x01);
}

}  // namespace
