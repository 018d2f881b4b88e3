// The IAS-ECC defaults of the security information: the seven static
// environments name the SO PIN (SE 2) and the user PINs and PUKs, in a form
// the card driver reads, so that the access rules it writes for the files
// and directories of a new profile carry the rows of the SO and user PINs,
// and the simulated card that holds such rules lets the SO PIN, and nobody
// without a PIN, create and write the profile's files.
#include <gtest/gtest.h>

#include <string>

#include <memory>

#include "cardsim_ias.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/sc_fileheader_ias.h"
#include "libsmartcard/tests/scripted_ias.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "scpkcs15app.h"

namespace {

// The rule value a new file or directory gets (the value of its A1 object).
std::string ruleOf(unsigned long long templ, bool dir, const SCSecurityObjectInfo& info)
{
    SCFileHeader_IAS h(0x62);
    if (!h.SetType(dir ? 1 : 2))
        return "no type";
    const long r = dir ? h.SetAccessConditionsForDir(templ, info) : h.SetAccessConditionsForBinaryFile(templ, info);
    if (r != SC_OK)
        return "error";
    unsigned short n = 0;
    const unsigned char* v = h.GetAccessConditions(&n);
    return v == nullptr ? "none" : scripted::toHex(v, n);
}

TEST(IasDefaultSecurityInfo, EnvironmentsNameTheirPinsForTheDriver)
{
    SCSecurityObjectInfo info;
    ASSERT_TRUE(SCPkcs15App::BuildDefaultSecurityInfo(7, info, 0));
    ASSERT_EQ(info.getSoPinRef(), 0x01);
    ASSERT_EQ(info.getUserPinRef(), 0x02);
    // A copy (every file keeps one) reads the same.
    const SCSecurityObjectInfo copy = info;
    for (const SCSecurityObjectInfo* i : {static_cast<const SCSecurityObjectInfo*>(&info), &copy}) {
        struct Case {
            unsigned short reference;
            int se;  // the environment's tag, -1 for none
        } cases[] = {
            {0xC001, 0xBFFB02},  // SO PIN
            {0xC002, 0xBFFB03},  // user PIN of profile 0
            {0xC012, 0xBFFB04},  // its PUK
            {0xC016, 0xBFFB08},
            {0xC003, -1},
            {0x8001, -1},        // the system key has no environment
        };
        for (const Case& c : cases)
            EXPECT_EQ(SCFileHeader_IAS::GetSSERefFromSDORef(c.reference, i->objects), c.se) << std::hex << c.reference;
    }
}

// The rules of the profile's files and directories: a file under the system
// template is read by anybody and updated and deleted after the SO PIN
// (SE 2); a profile directory lets the user PIN (SE 3) create files and the
// SO PIN create and delete.
TEST(IasDefaultSecurityInfo, ProfileFilesGetTheRowsOfTheirPins)
{
    SCSecurityObjectInfo info;
    ASSERT_TRUE(SCPkcs15App::BuildDefaultSecurityInfo(7, info, 0));
    struct Case {
        const char* name;
        unsigned long long templ;
        bool dir;
        const char* rule;
    } cases[] = {
        {"system template file", 0xBB01, false, "8C 06 01 00 43 12 12 12"},
        {"user list template file", 0x88B1, false, "8C 08 01 00 43 13 13 13 40 12"},
        {"profile directory", 0x80000021, true, "8C 09 07 13 13 13 47 12 12 12 12"},
        {"user directory", 0x80000025, true, "8C 06 07 13 13 13 40 12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ruleOf(c.templ, c.dir, info), c.rule) << c.name;
}

// On the simulated card that holds the access rules of the files it
// creates: the MF objects of the defaults (environments, SO PIN 1) and a
// profile directory are written by the driver; in that directory nobody
// creates a file without a PIN, the SO PIN creates and writes one, and after
// a reset anybody reads it and nobody writes it without the SO PIN.
class IasDefaultsOnTheCard : public scripted::IasSimFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        sim.reset(new cardsim::IasCard(0));
        sim->SetEnforceRules(true);
        InsertIas();
    }
};

TEST_F(IasDefaultsOnTheCard, ProfileDirectoryAndFileRulesHold)
{
    const char* const soPin = "87654321";
    SCSecurityObjectInfo info;
    ASSERT_TRUE(SCPkcs15App::BuildDefaultSecurityInfo(7, info, 0));
    SCCard::PinInitParams so;
    ASSERT_EQ(card->CreateMfObjects(info, nullptr, 0, nullptr, soPin, -1, &so), SC_OK);
    const unsigned char name[] = {'A', 'P', 'P'};
    ASSERT_EQ(card->CreateDir(0x7F, 0x5015, name, sizeof name, SC_FLS_ACTIVATED, 0x80000021ull, info, nullptr), SC_OK);
    const unsigned short dir[] = {0x3F00, 0x5015};
    const unsigned short file[] = {0x3F00, 0x5015, 0x5031};
    const unsigned char data[4] = {0xA8, 0x02, 0x30, 0x00};
    ASSERT_EQ(card->SelectFileByPath(dir, 2, nullptr), SC_OK);
    EXPECT_EQ(card->CreateBinaryFile(sizeof data, 0x5031, SC_FLS_ACTIVATED, 0xBB01, info, nullptr),
              SC_E_ACCESS_DENIED)
        << "created without a PIN";
    ASSERT_EQ(card->VerifyPin(0x01, soPin, -1), SC_OK);
    ASSERT_EQ(card->SelectFileByPath(dir, 2, nullptr), SC_OK);
    ASSERT_EQ(card->CreateBinaryFile(sizeof data, 0x5031, SC_FLS_ACTIVATED, 0xBB01, info, nullptr), SC_OK);
    ASSERT_EQ(card->SelectFileByPath(file, 3, nullptr), SC_OK);
    ASSERT_EQ(card->WriteBinaryFile(data, sizeof data), SC_OK);

    sim->Reset();
    ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
    ASSERT_EQ(card->SelectFileByPath(file, 3, nullptr), SC_OK);
    unsigned char back[sizeof data] = {};
    EXPECT_EQ(card->ReadBinaryFile(back, sizeof back), static_cast<long>(sizeof back));
    EXPECT_EQ(scripted::toHex(back, sizeof back), scripted::toHex(data, sizeof data));
    EXPECT_EQ(card->WriteBinaryFile(data, sizeof data), SC_E_ACCESS_DENIED) << "written without the SO PIN";
}

}  // namespace
