// Security object information: defaults per card type and profile index,
// references saved as seInfo entries of TokenInfo (checked with openssl's
// parser and read back), the PKCS#3 private-value bound, and references
// taken from the application's PIN objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "libsmartcard/sc_fileheader_ias.h"
#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15app.h"

namespace {

using p15test::Bytes;
using p15test::FakeCard;

// Version 0, serial 01 02 03, label "Card", flags 0.
const char* const kTokenInfo = "30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00";

TEST(Pkcs15SecurityInfo, DefaultsPerCardTypeAndIndex)
{
    struct Case {
        const char* name;
        int type, index;
        bool result;
        // user PIN, user PUK, user-or-adm, user-or-SO, user-or-sys, user PIN change, SO PIN, OTP PIN
        unsigned char refs[8];
    };
    const Case cases[] = {
        {"SetCOS 4.4.1", 1, 0, true, {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0xFF}},
        {"CosmopolIC, ordinary profile", 3, 0, false, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x82}},
        {"CosmopolIC, qualified profile", 3, -1, true, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x82}},
        {"ClassIC qualified", 4, -1, true, {0x02, 0x12, 0x1E, 0x1D, 0x0E, 0x1C, 0x01, 0x03}},
        {"ClassIC index 0", 4, 0, true, {0x02, 0x12, 0x1E, 0x1E, 0x1E, 0x1C, 0x01, 0xFF}},
        {"ClassIC index 2", 4, 2, true, {0x06, 0x16, 0x17, 0x17, 0x17, 0x07, 0x01, 0xFF}},
        {"IAS-ECC index 2", 7, 2, true, {0x06, 0x16, 0x16, 0x16, 0x16, 0x07, 0x01, 0xFF}},
        {"IAS-ECC index 4", 7, 4, true, {0x0A, 0x1A, 0x1A, 0x1A, 0x1A, 0x0B, 0x01, 0xFF}},
        {"ClassIC index 5 stops after the common slots", 4, 5, false, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCSecurityObjectInfo info;
        info.userPinRef = 0x55;  // replaced, not merged
        EXPECT_EQ(SCPkcs15App::BuildDefaultSecurityInfo(c.type, info, c.index), c.result);
        const unsigned char got[8] = {info.userPinRef,     info.userPukRef,         info.userOrAdmObjectRef,
                                      info.userOrSoPinRef, info.userOrSysObjectRef, info.userPinChangeObjectRef,
                                      info.soPinRef,       info.otpPinRef};
        EXPECT_EQ(Bytes(got, got + 8), Bytes(c.refs, c.refs + 8));
    }
    SCSecurityObjectInfo untouched;
    untouched.userPinRef = 0x55;
    EXPECT_FALSE(SCPkcs15App::BuildDefaultSecurityInfo(0, untouched, 0));
    EXPECT_EQ(untouched.userPinRef, 0x55) << "no defaults: the record stays";

    // IAS-ECC always carries the seven static environments, SE 2 to 8.
    SCSecurityObjectInfo ias;
    ASSERT_TRUE(SCPkcs15App::BuildDefaultSecurityInfo(7, ias, 0));
    EXPECT_EQ(ias.objects.GetCount(), 7);
    EXPECT_EQ(ias.defaultSecurityEnvironment, 0);
    SCSecurityObjectInfo classic;
    ASSERT_TRUE(SCPkcs15App::BuildDefaultSecurityInfo(4, classic, 0));
    EXPECT_EQ(classic.objects.GetCount(), 0);
    EXPECT_EQ(classic.cryptKeyRef, 0x0F);
}

// An application on a card of the given type with an empty TokenInfo.
struct SecApp {
    FakeCard card;
    ASNPkcs15DIRRecord record;
    std::unique_ptr<SCPkcs15App> app;
    explicit SecApp(int type)
    {
        card.cardType = type;
        const unsigned short path[2] = {0x3F00, 0x5015};
        record.build(path, 2, "App");
        app.reset(new SCPkcs15App(&card, &record));
    }
};

struct Entry {
    std::string owner;
    int se;
    std::string aidHex;
};

std::vector<Entry> entries(const ASNPkcs15TokenInfo& ti)
{
    std::vector<Entry> out;
    for (__ListPosition* p = ti.seInfo.GetHeadPosition(); p != nullptr;) {
        const ASNPkcs15SecEnvInfo* e = TypedPointerList<ASNPkcs15SecEnvInfo>::GetNext(p);
        std::string text;
        if (e->wasOwner)
            e->owner.convToString(text);
        std::string aid;
        if (e->wasAid)
            aid = suitetest::hexOf(Bytes(reinterpret_cast<const unsigned char*>(e->aid.getMemory()),
                                         reinterpret_cast<const unsigned char*>(e->aid.getMemory()) +
                                             e->aid.getContentsLength()));
        out.push_back({text, static_cast<int>(static_cast<unsigned long long>(e->se)), aid});
    }
    return out;
}

std::string describe(const std::vector<Entry>& v)
{
    std::string s;
    for (const Entry& e : v)
        s += e.owner + "=" + std::to_string(e.se) + (e.aidHex.empty() ? "" : "/" + e.aidHex) + "; ";
    return s;
}

Bytes encode(const ASNobject& o)
{
    MemFile m;
    o.write(&m);
    return Bytes(m[0], m[0] + m.length());
}

TEST(Pkcs15SecurityInfo, ClassicSavesWhatDiffersFromTheDefaults)
{
    SecApp a(4);
    ASNPkcs15TokenInfo ti;
    ASSERT_GT(p15test::readHex(ti, kTokenInfo), 0);
    SCSecurityObjectInfo info;
    ASSERT_TRUE(SCPkcs15App::BuildDefaultSecurityInfo(4, info, 0));
    ASSERT_TRUE(a.app->SaveSecurityInfoToTokenInfo(ti, info));
    EXPECT_EQ(describe(entries(ti)), "1.3.6.1.4.1.32473.9.2.9.3.4=15; ");

    info.extAuthKeyRef = 0x21;
    ASSERT_TRUE(a.app->SaveSecurityInfoToTokenInfo(ti, info));
    EXPECT_EQ(describe(entries(ti)), "1.3.6.1.4.1.32473.9.2.9.3.4=15; 1.3.6.1.4.1.32473.9.2.9.3.1=33; ");
    info.extAuthKeyRef = 0x22;
    ASSERT_TRUE(a.app->SaveSecurityInfoToTokenInfo(ti, info));
    EXPECT_EQ(describe(entries(ti)), "1.3.6.1.4.1.32473.9.2.9.3.4=15; 1.3.6.1.4.1.32473.9.2.9.3.1=34; ")
        << "the same owner is updated in place";

    // What we write parses to its end and reads back to the same references.
    const Bytes der = encode(ti);
    EXPECT_TRUE(p15test::opensslParses(der)) << suitetest::hexOf(der);
    ASNPkcs15TokenInfo again;
    ASSERT_GT(again.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0)
        << suitetest::hexOf(der);
    SCSecurityObjectInfo read;
    ASSERT_TRUE(SCPkcs15App::BuildDefaultSecurityInfo(4, read, 0));
    read.userOrSysObjectRef = read.userOrSoPinRef = SC_REF_NONE;
    EXPECT_TRUE(a.app->ReadSecurityInfoFromTokenInfo(read, again, false));
    EXPECT_EQ(read.extAuthKeyRef, 0x22);
    EXPECT_EQ(read.cryptKeyRef, 0x0F);
    EXPECT_EQ(read.userOrSysObjectRef, read.getUserOrAdmObjectRef()) << "ClassIC fills the unset rules";
    EXPECT_EQ(read.userOrSoPinRef, read.getUserOrAdmObjectRef());
}

TEST(Pkcs15SecurityInfo, IasStaticEnvironmentsAreNotAppendedTwice)
{
    SecApp a(7);
    ASNPkcs15TokenInfo ti;
    ASSERT_GT(p15test::readHex(ti, kTokenInfo), 0);
    SCSecurityObjectInfo info;
    const unsigned char other[] = {0xA0, 0x00, 0x00, 0x00, 0x77, 0x01};
    for (unsigned int se : {2u, 3u}) {
        auto* h = new SCFileHeader_IAS(0xBFFB00u | se);
        info.objects.AddTail(h);
    }
    auto* withAid = new SCFileHeader_IAS(0xBFFB02u);
    ASSERT_TRUE(withAid->SetAid(other, sizeof other));
    info.objects.AddTail(withAid);
    const std::string sse = "1.3.6.1.4.1.32473.9.2.9.1.2";
    const std::string want = sse + "=2; " + sse + "=3; " + sse + "=2/A00000007701; ";
    ASSERT_TRUE(a.app->SaveSecurityInfoToTokenInfo(ti, info));
    EXPECT_EQ(describe(entries(ti)), want);
    // Re-initialising the token saves the same environments again.
    ASSERT_TRUE(a.app->SaveSecurityInfoToTokenInfo(ti, info));
    EXPECT_EQ(describe(entries(ti)), want);
    EXPECT_TRUE(p15test::opensslParses(encode(ti)));
}

TEST(Pkcs15SecurityInfo, DhReferencesFromTokenInfo)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> owners;
        unsigned char ref;
    };
    const char* x942 = "1.3.6.1.4.1.32473.9.2.9.5.1.1";
    const char* pkcs3 = "1.3.6.1.4.1.32473.9.2.9.5.3.1";
    const Case cases[] = {
        {"first of two X9.42 entries", {{x942, 5}, {x942, 6}}, 5},
        {"X9.42 wins over PKCS#3", {{pkcs3, 7}, {x942, 8}}, 8},
        {"PKCS#3 alone", {{pkcs3, 7}}, 7},
        {"a reference above 255 is ignored", {{x942, 300}}, SC_REF_NONE},
        {"unknown owner ignored", {{"1.2.3.4", 9}}, SC_REF_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecApp a(0);
        ASNPkcs15TokenInfo ti;
        for (const auto& o : c.owners) {
            auto* e = new ASNPkcs15SecEnvInfo();
            ASSERT_EQ(e->owner.build(o.first), 1);
            e->wasOwner = true;
            e->se = static_cast<unsigned long long>(o.second);
            ti.seInfo.AddTail(e);
        }
        ti.wasSeInfo = true;
        SCSecurityObjectInfo info;
        EXPECT_TRUE(a.app->ReadSecurityInfoFromTokenInfo(info, ti, false));
        EXPECT_EQ(info.smDhParamsRef, c.ref);
    }
}

TEST(Pkcs15SecurityInfo, Pkcs3PrivateValueBound)
{
    struct Case {
        long l;
        bool ok;
        size_t size;
        unsigned char first;
    };
    const Case cases[] = {{0, true, 20, 0xFF}, {1020, true, 128, 0x0F}, {1, true, 1, 0x01},
                          {8191, true, 1024, 0x7F}, {8192, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.l);
        std::vector<unsigned char> q;
        EXPECT_EQ(SCPkcs15App::Pkcs3PrivateValueBound(c.l, q), c.ok);
        if (!c.ok)
            continue;
        ASSERT_EQ(q.size(), c.size);
        EXPECT_EQ(q[0], c.first);
        for (size_t i = 1; i < q.size(); ++i)
            ASSERT_EQ(q[i], 0xFF);
    }
}

}  // namespace

namespace {

// TokenInfo with one seInfo entry (owner, reference) and one supported
// algorithm carrying DH parameters, from the openssl generator.
Bytes dhTokenInfo(const char* owner, int seRef, int algorithm, const std::string& params, bool algRef)
{
    const std::string p = "C0" + std::string(250, 'A') + "01";  // 1024 bits
    std::string conf = "asn1=SEQUENCE:ti\n[ti]\nv=INTEGER:0\nsn=FORMAT:HEX,OCTETSTRING:010203\n"
                       "flags=FORMAT:HEX,BITSTRING:00\nse=SEQUENCE:seinfo\nalgs=IMPLICIT:2C,SEQUENCE:algs\n"
                       "[seinfo]\ne1=SEQUENCE:e1\n[e1]\nse=INTEGER:" +
                       std::to_string(seRef) + "\nowner=OID:" + owner +
                       "\n[algs]\na1=SEQUENCE:a1\n[a1]\nref=INTEGER:1\nalg=INTEGER:" + std::to_string(algorithm) +
                       "\nparams=SEQUENCE:dh\nops=FORMAT:BITLIST,BITSTRING:3\n" +
                       (algRef ? "algref=INTEGER:9\n" : "") + "[dh]\np=INTEGER:0x" + p + "\n" + params;
    return p15test::genconf(conf);
}

TEST(Pkcs15SecurityInfo, DhGroupFromSupportedAlgorithms)
{
    const char* pkcs3 = "1.3.6.1.4.1.32473.9.2.9.5.3.1";
    const char* x942 = "1.3.6.1.4.1.32473.9.2.9.5.1.1";
    struct Case {
        const char* name;
        const char* owner;
        int algorithm;
        std::string params;
        bool algRef;
        unsigned char ref;
        unsigned int qBits;  // 0: no group taken
    };
    const Case cases[] = {
        {"PKCS#3 without a private-value length: q of 20 bytes FF", pkcs3, 0x21, "g=INTEGER:2\n", false, 7, 160},
        {"PKCS#3 with 1020 bits: 128 bytes from 0F", pkcs3, 0x21, "g=INTEGER:2\nl=INTEGER:1020\n", false, 7, 1020},
        {"PKCS#3 with an algorithm reference is not used", pkcs3, 0x21, "g=INTEGER:2\n", true, 7, 0},
        {"PKCS#3 length beyond 8191 is skipped", pkcs3, 0x21, "g=INTEGER:2\nl=INTEGER:9000\n", false, 7, 0},
        {"PKCS#3 entry without a PKCS#3 owner", x942, 0x21, "g=INTEGER:2\n", false, 7, 0},
        {"X9.42 with its card reference", x942, 0x31, "g=INTEGER:2\nq=INTEGER:0xF1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1\n",
         false, 0, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes der = dhTokenInfo(c.owner, 7, c.algorithm, c.params, c.algRef);
        ASSERT_FALSE(der.empty());
        ASNPkcs15TokenInfo ti;
        ASSERT_GT(ti.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0)
            << suitetest::hexOf(der);
        ASSERT_TRUE(ti.wasSupportedAlgorithms);
        SecApp a(7);
        SCSecurityObjectInfo info;
        EXPECT_TRUE(a.app->ReadSecurityInfoFromTokenInfo(info, ti, false));
        EXPECT_EQ(info.smDhParamsRef, c.ref);
        EXPECT_EQ(info.smDhParams.Q.isZero() ? 0u : info.smDhParams.Q.getBitLength(), c.qBits);
    }
}

}  // namespace
