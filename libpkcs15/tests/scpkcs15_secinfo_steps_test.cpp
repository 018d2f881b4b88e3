// The whole security record of an application read from its card: the
// system key is kept only when TokenInfo's access conditions name it for
// deleting or writing, and TokenInfo's file object takes over the record it
// then creates and judges its access with.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15app.h"

namespace {

using p15test::Bytes;
using p15test::FakeCard;

// A card that answers access questions from a table of conditions per
// access kind (1 update, 4 create, 7 delete; an unlisted kind: never) and
// keeps the security record each question came with.
class AccessCard : public FakeCard {
public:
    std::map<std::uint32_t, std::vector<std::uint16_t>> conditions;
    std::vector<SCSecurityObjectInfo> seen;

    long AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* infos,
                                 int infoCount, SCFileHeader**, int, bool,
                                 const SCSecurityObjectInfo* securityInfo) override
    {
        if (fs.find(Path(path, path + count)) == fs.end())
            return SC_E_FILE_NOT_FOUND;
        seen.push_back(securityInfo != nullptr ? *securityInfo : SCSecurityObjectInfo());
        for (int i = 0; i < infoCount; ++i) {
            auto it = conditions.find(infos[i].operation);
            if (it == conditions.end() || it->second.empty())
                infos[i].SetConditionNever();
            else
                infos[i].SetConditions(it->second.data(), static_cast<int>(it->second.size()));
        }
        return 0;
    }
};

const char* const kSysKeyOwner = "1.3.6.1.4.1.32473.9.2.9.3.1";
const char* const kX942Owner = "1.3.6.1.4.1.32473.9.2.9.5.1.1";

// TokenInfo from the openssl generator: version 0, serial 01 02 03, flags 0,
// the given seInfo entries and, with `dh`, one X9.42 DH group.
Bytes tokenInfo(const std::vector<std::pair<const char*, int>>& owners, bool dh)
{
    std::string conf = "asn1=SEQUENCE:ti\n[ti]\nv=INTEGER:0\nsn=FORMAT:HEX,OCTETSTRING:010203\n"
                       "flags=FORMAT:HEX,BITSTRING:00\n";
    if (!owners.empty())
        conf += "se=SEQUENCE:seinfo\n";
    if (dh)
        conf += "algs=IMPLICIT:2C,SEQUENCE:algs\n";
    if (!owners.empty()) {
        conf += "[seinfo]\n";
        for (size_t i = 0; i < owners.size(); ++i)
            conf += "e" + std::to_string(i) + "=SEQUENCE:e" + std::to_string(i) + "\n";
        for (size_t i = 0; i < owners.size(); ++i)
            conf += "[e" + std::to_string(i) + "]\nse=INTEGER:" + std::to_string(owners[i].second) +
                    "\nowner=OID:" + owners[i].first + "\n";
    }
    if (dh)
        conf += "[algs]\na1=SEQUENCE:a1\n[a1]\nref=INTEGER:1\nalg=INTEGER:49\nparams=SEQUENCE:dh\n"
                "ops=FORMAT:BITLIST,BITSTRING:3\n[dh]\np=INTEGER:0xC0" +
                std::string(250, 'A') + "01\ng=INTEGER:2\nq=INTEGER:0xF1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1\n";
    return p15test::genconf(conf);
}

// An application whose profile has been read: TokenInfo 3F00 5015 5032 and
// an ODF naming an empty PIN directory file.
struct StepsApp {
    AccessCard card;
    ASNPkcs15DIRRecord record;
    std::unique_ptr<SCPkcs15App> app;

    StepsApp(int cardType, const Bytes& ti, bool read = true)
    {
        card.cardType = cardType;
        card.addDir({0x3F00, 0x5015});
        card.addFile({0x3F00, 0x5015, 0x5032}, ti);
        card.addFile({0x3F00, 0x5015, 0x5031}, suitetest::unhex("A8 06 30 04 04 02 44 01"));
        card.addFile({0x3F00, 0x5015, 0x4401}, Bytes{0x00, 0x00});
        const unsigned short path[2] = {0x3F00, 0x5015};
        record.build(path, 2, "App");
        app.reset(new SCPkcs15App(&card, &record));
        if (read) {
            EXPECT_EQ(app->ReadProfile(false), 0);
        }
        card.seen.clear();
    }
};

std::string hexOf(const SCBigNum& n)
{
    return n.isEmpty() ? "" : suitetest::hexOf(Bytes(n.getStoredNumber(), n.getStoredNumber() + n.getStoredLength()));
}

std::string tags(const SCFileHeaderList& list)
{
    std::string s;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
        s += std::to_string(SCFileHeaderList::GetNext(p)->GetHeaderType()) + ",";
    return s;
}

// Every part of a record the copy has to carry, in one comparable text.
std::string describe(const SCSecurityObjectInfo& i)
{
    const unsigned char refs[] = {i.soPinRef,
                                  i.userPinRef,
                                  i.otpPinRef,
                                  i.soPukRef,
                                  i.userPukRef,
                                  i.otpPukRef,
                                  i.extAuthKeyRef,
                                  i.intAuthKeyRef,
                                  i.libAuthKeyRef,
                                  i.cryptKeyRef,
                                  i.extAuthMacKeyRef,
                                  i.extAuthEncKeyRef,
                                  i.admObjectRef,
                                  i.userOrAdmObjectRef,
                                  i.userOrSoPinRef,
                                  i.userOrSysObjectRef,
                                  i.soPinOrUserPukObjectRef,
                                  i.userPinAndOtpPinObjectRef,
                                  i.userPinChangeObjectRef,
                                  i.soPinChangeObjectRef,
                                  i.defaultSecurityEnvironment,
                                  i.smDhParamsRef,
                                  i.admSecEnvRef};
    return "refs " + suitetest::hexOf(Bytes(refs, refs + sizeof refs)) + " se [" + tags(i.objects) + "] keys [" +
           tags(i.objects2) + "] p " + hexOf(i.smDhParams.P) + " q " + hexOf(i.smDhParams.Q) + " g " +
           hexOf(i.smDhParams.G) + " hash " + std::to_string(static_cast<int>(i.smDhHashAlgo)) + " contact " +
           std::to_string(i.contactInterfaceAllowed) + " contactless " + std::to_string(i.contactlessInterfaceAllowed);
}

TEST(Pkcs15SecurityInfoSteps, SystemKeyKeptOnlyWhenTokenInfoNamesIt)
{
    using Conditions = std::map<std::uint32_t, std::vector<std::uint16_t>>;
    struct Case {
        const char* name;
        int cardType;
        int tokenInfoKey;  // system key stored in TokenInfo, -1: none
        bool writableCard;
        Conditions conditions;
        unsigned char want;
        bool asked;
    };
    const Case cases[] = {
        {"ClassIC: delete with its key 10", 4, -1, true, {{7, {0xC001, 0x8010}}}, 0x10, true},
        {"ClassIC: delete always allowed", 4, -1, true, {{7, {0}}}, 0x10, true},
        {"ClassIC: write and delete with the key", 4, -1, true, {{1, {0x8010}}, {4, {0x8010}}, {7, {0x8010}}}, 0x10,
         true},
        {"ClassIC: only the SO PIN may delete or write", 4, -1, true,
         {{1, {0xC001}}, {4, {0xC001}}, {7, {0xC001}}}, SC_REF_NONE, true},
        {"ClassIC: another key", 4, -1, true, {{7, {0x8001}}}, SC_REF_NONE, true},
        {"ClassIC: PIN 10 is not key 10", 4, -1, true, {{7, {0xC010}}}, SC_REF_NONE, true},
        {"ClassIC: the card writes no files", 4, -1, false, {{7, {0x8010}}}, SC_REF_NONE, false},
        {"ClassIC: TokenInfo's key 05 named", 4, 5, true, {{7, {0x8005}}}, 0x05, true},
        {"ClassIC: TokenInfo's key 05, the file names the default 10", 4, 5, true, {{7, {0x8010}}}, SC_REF_NONE,
         true},
        {"SetCOS 4.4.1: its key 01", 1, -1, true, {{7, {0x8001}}}, 0x01, true},
        {"SetCOS 4.4.1: ClassIC's key 10", 1, -1, true, {{7, {0x8010}}}, SC_REF_NONE, true},
        {"IAS-ECC: its key 01", 7, -1, true, {{7, {0x8001}}}, 0x01, true},
        {"IAS-ECC: SO PIN only", 7, -1, true, {{7, {0xC001}}}, SC_REF_NONE, true},
        {"CosmopolIC: no system key, nothing asked", 3, -1, true, {{7, {0}}}, SC_REF_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<const char*, int>> owners;
        if (c.tokenInfoKey >= 0)
            owners.push_back({kSysKeyOwner, c.tokenInfoKey});
        const Bytes ti = tokenInfo(owners, false);
        ASSERT_FALSE(ti.empty());
        StepsApp a(c.cardType, ti);
        a.card.writableCard = c.writableCard;
        a.card.conditions = c.conditions;
        SCSecurityObjectInfo info;
        EXPECT_TRUE(a.app->ReadSecurityInfo(info));
        EXPECT_EQ(info.getSysKeyRef(), c.want);
        EXPECT_EQ(!a.card.seen.empty(), c.asked);
    }
}

// TokenInfo not read: the references come from the defaults and the SDOs
// alone; the card's access conditions are not asked.
TEST(Pkcs15SecurityInfoSteps, UnreadTokenInfoKeepsTheDefaultSystemKey)
{
    StepsApp a(4, tokenInfo({}, false), false);
    a.card.conditions = {{7, {0xC001}}};
    SCSecurityObjectInfo info;
    EXPECT_TRUE(a.app->ReadSecurityInfo(info));
    EXPECT_EQ(info.getSysKeyRef(), 0x10);
    EXPECT_TRUE(a.card.seen.empty());
}

// Afterwards TokenInfo's own questions come with the record just read: its
// references, header lists, DH group and the settings a caller left in it.
TEST(Pkcs15SecurityInfoSteps, TokenInfoFileTakesOverTheRecord)
{
    struct Case {
        const char* name;
        int cardType;
        size_t environments;
    };
    const Case cases[] = {{"ClassIC", 4, 0}, {"SetCOS 4.4.1", 1, 0}, {"IAS-ECC: default environments", 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes ti = tokenInfo({{kSysKeyOwner, 5}, {kX942Owner, 7}}, true);
        ASSERT_FALSE(ti.empty());
        StepsApp a(c.cardType, ti);
        a.card.conditions = {{7, {0x8005}}};
        SCSecurityObjectInfo info;
        info.setSmDhHashAlgo(SC_HASH_ALGO_SHA256);
        info.prohibitContactInterface();
        info.allowContactlessInterface();
        EXPECT_TRUE(a.app->ReadSecurityInfo(info));
        ASSERT_EQ(a.card.seen.size(), 1u) << "the system-key question";
        EXPECT_EQ(info.getSysKeyRef(), 0x05);
        EXPECT_EQ(info.smDhParams.Q.getBitLength(), 160u) << "the X9.42 group was taken";
        EXPECT_EQ(static_cast<size_t>(info.objects.GetCount()), c.environments);

        a.card.seen.clear();
        EXPECT_TRUE(a.app->GetTokenInfoFile().IsDeletable(0x8005));
        ASSERT_EQ(a.card.seen.size(), 1u);
        EXPECT_EQ(describe(a.card.seen[0]), describe(info));
    }
}

// A system key that loses the check is not carried into TokenInfo's record
// either, so the file is not recreated with it.
TEST(Pkcs15SecurityInfoSteps, DroppedSystemKeyIsDroppedInTokenInfoToo)
{
    StepsApp a(4, tokenInfo({}, false));
    a.card.conditions = {{7, {0xC001}}};
    SCSecurityObjectInfo info;
    EXPECT_TRUE(a.app->ReadSecurityInfo(info));
    ASSERT_EQ(info.getSysKeyRef(), SC_REF_NONE);
    a.card.seen.clear();
    a.app->GetTokenInfoFile().IsDeletable(0x8010);
    ASSERT_EQ(a.card.seen.size(), 1u);
    EXPECT_EQ(a.card.seen[0].getSysKeyRef(), SC_REF_NONE);
    EXPECT_EQ(a.card.seen[0].userPinRef, info.userPinRef);
}

}  // namespace
