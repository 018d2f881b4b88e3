// Security data objects of an IAS-ECC card read into an application's
// security information, against the card simulator: the SSEs and keys the
// TokenInfo names, the default SSEs without such entries, failures that
// make the result false without ending the walk, and other cards left alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cardsim_ias.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/sc_fileheader_ias.h"
#include "libsmartcard/tests/scripted_ias.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "pkcs15_fakecard.h"
#include "scpkcs15app.h"

namespace {

using scripted::Bytes;
using scripted::script;

// The owner OID decides how an entry is read: with this one, the entry's se number is the SSE to
// read, and it shows up as the last byte of the header tag, so 2 gives 0xBFFB02.
const char* const kStaticSe = "1.3.6.1.4.1.32473.9.2.9.1.2";
// Entries with this owner name a key. The OID ending in 3.1 in the cases below differs only in its
// last arc, yet is passed over without an error.
const char* const kCryptKey = "1.3.6.1.4.1.32473.9.2.9.3.4";

class IasSdoInfo : public scripted::IasSimFixture {
protected:
    void SetUp() override
    {
        // The base set-up is called by name and the card inserted here, because the writes below
        // already need `card`.
        ReaderFixture::SetUp();
        InsertIas();
        // SSEs 2 and 5 exist on the card.
        ASSERT_EQ(card->PutDataSdoSseAt(0x02, 0x81, 0x08, 0x00, 0x12, 0x34), SC_OK);
        ASSERT_EQ(card->PutDataSdoSseAt(0x05, 0x81, 0x08, 0x00, 0x12, 0x34), SC_OK);
    }
    // Appends one entry, so the call order is the order of the walk. A null owner leaves the owner
    // unset. A failed ASSERT_EQ leaves only this helper, not the calling test.
    static void addEntry(ASNPkcs15TokenInfo& ti, const char* owner, unsigned long long se)
    {
        ASNPkcs15SecEnvInfo* e = new ASNPkcs15SecEnvInfo(0x30);
        e->se = se;
        if (owner != nullptr) {
            ASSERT_EQ(e->owner.build(owner), 1);
            e->wasOwner = true;
        }
        ti.seInfo.AddTail(e);
        ti.wasSeInfo = true;
    }
    // Returns the header tags in list order, so the comparisons check order and duplicates too.
    // GetNext advances `p`, which is why the loop header has no step.
    static std::vector<unsigned int> tags(const SCFileHeaderList& list)
    {
        std::vector<unsigned int> out;
        for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
            out.push_back(TypedPointerList<SCFileHeader>::GetNext(p)->GetHeaderType());
        return out;
    }
    size_t countSelects() const
    {
        size_t n = 0;
        // Counts SELECT commands (INS A4) with P1 04, selection by application name. The size test
        // comes first so that shorter commands are not indexed past their end.
        for (const Bytes& c : script().sent)
            n += c.size() > 3 && c[1] == 0xA4 && c[2] == 0x04 ? 1 : 0;
        return n;
    }

};

TEST_F(IasSdoInfo, EntriesOfTokenInfo)
{
    struct Entry {
        const char* owner;
        unsigned long long se;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool result;
        std::vector<unsigned int> sse;
    };
    const Case cases[] = {
        {"two SSE entries, one without owner", {{kStaticSe, 2}, {nullptr, 5}}, true, {0xBFFB02, 0xBFFB05}},
        {"a missing SSE fails, the walk goes on", {{kStaticSe, 3}, {kStaticSe, 5}}, false, {0xBFFB05}},
        {"other owners are not SDOs", {{"1.3.6.1.4.1.32473.9.2.9.3.1", 2}, {kStaticSe, 2}}, true, {0xBFFB02}},
        {"a key entry with neither key fails", {{kCryptKey, 7}, {kStaticSe, 2}}, false, {0xBFFB02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app and a new info for each case keep selection state and objects of one case out
        // of the next.
        SCPkcs15App app(card.get(), nullptr);
        ASNPkcs15TokenInfo ti;
        for (const Entry& e : c.entries)
            addEntry(ti, e.owner, e.se);
        SCSecurityObjectInfo info;
        EXPECT_EQ(app.ReadSecurityInfoObjectsFromCard(info, &ti), c.result);
        EXPECT_EQ(tags(info.objects), c.sse);
        EXPECT_TRUE(info.objects2.IsEmpty());
    }
}

// Trace: the first entry selects, 5 and 3 reuse that selection, and the failure on 3 makes the
// last entry select again, giving two. SSE 2 is listed twice because repeated entries are not
// merged.
TEST_F(IasSdoInfo, SameApplicationIsSelectedOnce)
{
    SCPkcs15App app(card.get(), nullptr);
    ASNPkcs15TokenInfo ti;
    addEntry(ti, kStaticSe, 2);
    addEntry(ti, kStaticSe, 5);
    addEntry(ti, kStaticSe, 3);  // missing: the next entry selects again
    addEntry(ti, kStaticSe, 2);
    SCSecurityObjectInfo info;
    // Drops the commands sent during set-up, which could otherwise be counted as selects.
    script().sent.clear();
    EXPECT_FALSE(app.ReadSecurityInfoObjectsFromCard(info, &ti));
    EXPECT_EQ(countSelects(), 2u);
    EXPECT_EQ(tags(info.objects), (std::vector<unsigned int>{0xBFFB02, 0xBFFB05, 0xBFFB02}));
}

// An empty TokenInfo and a null one must behave alike. The result is false because five of the
// seven defaults are missing, though the two found are still delivered.
TEST_F(IasSdoInfo, DefaultSsesWithoutEntries)
{
    SCPkcs15App app(card.get(), nullptr);
    ASNPkcs15TokenInfo empty;
    SCSecurityObjectInfo info;
    // Of the seven default SSEs (2 to 8) the card holds two.
    EXPECT_FALSE(app.ReadSecurityInfoObjectsFromCard(info, &empty));
    EXPECT_EQ(tags(info.objects), (std::vector<unsigned int>{0xBFFB02, 0xBFFB05}));
    SCSecurityObjectInfo again;
    EXPECT_FALSE(app.ReadSecurityInfoObjectsFromCard(again, nullptr));
    EXPECT_EQ(tags(again.objects), (std::vector<unsigned int>{0xBFFB02, 0xBFFB05}));
}

TEST(SdoInfoOtherCards, NothingChanges)
{
    p15test::FakeCard fake;
    fake.cardType = 4;
    SCPkcs15App app(&fake, nullptr);
    SCSecurityObjectInfo info;
    // A non-zero marker, so that a reset of the field would be noticed.
    info.soPinRef = 0x11;
    EXPECT_TRUE(app.ReadSecurityInfoObjectsFromCard(info, nullptr));
    EXPECT_EQ(info.soPinRef, 0x11);
    EXPECT_TRUE(info.objects.IsEmpty());
    // An empty log shows that the fake recorded no card call.
    EXPECT_EQ(fake.log(), "");
}

}  // namespace
