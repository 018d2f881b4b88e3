// PINs of an application over a driver double: verification with padding,
// the cache of verified values, change, unblock, status and forgetting, the
// one retry of a refused read with the remembered PIN, and PIN records
// whose lengths no PIN has.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15app.h"

namespace {

using p15test::Bytes;
using p15test::FakeCard;
using Ids = std::vector<unsigned short>;

struct PinDef {
    std::string label;
    std::string authId;      // hex
    std::string protectedBy; // hex, empty: none
    std::string flags;       // bit numbers
    int stored;
    int maxLength;           // -1: absent
    int reference;
    std::string padChar;     // hex, "-": absent
};

// One PIN object from the openssl generator, with sections named by `n`.
std::string pinObject(const PinDef& d, int n)
{
    const std::string o = std::to_string(n);
    std::string s = "pin" + o + "=SEQUENCE:obj" + o + "\n";
    std::string sec = "[obj" + o + "]\ncommon=SEQUENCE:co" + o + "\nauth=SEQUENCE:ca" + o +
                      "\ntype=EXPLICIT:1C,SEQUENCE:pa" + o + "\n";
    sec += "[co" + o + "]\nlabel=UTF8String:" + d.label + "\n";
    if (!d.protectedBy.empty())
        sec += "authId=FORMAT:HEX,OCTETSTRING:" + d.protectedBy + "\n";
    sec += "[ca" + o + "]\nid=FORMAT:HEX,OCTETSTRING:" + d.authId + "\n";
    sec += "[pa" + o + "]\nflags=FORMAT:BITLIST,BITSTRING:" + d.flags + "\ntype=ENUMERATED:1\nmin=INTEGER:4\n";
    sec += "stored=INTEGER:" + std::to_string(d.stored) + "\n";
    if (d.maxLength >= 0)
        sec += "max=INTEGER:" + std::to_string(d.maxLength) + "\n";
    sec += "ref=IMPLICIT:0C,INTEGER:" + std::to_string(d.reference) + "\n";
    if (d.padChar != "-")
        sec += "pad=FORMAT:HEX,OCTETSTRING:" + d.padChar + "\n";
    return s + "\x01" + sec;
}

// A file of concatenated PIN objects.
Bytes aodf(const std::vector<PinDef>& defs)
{
    std::string fields, sections;
    for (size_t i = 0; i < defs.size(); ++i) {
        const std::string both = pinObject(defs[i], static_cast<int>(i));
        const size_t cut = both.find('\x01');
        fields += both.substr(0, cut);
        sections += both.substr(cut + 1);
    }
    const Bytes outer = p15test::genconf("asn1=SEQUENCE:top\n[top]\n" + fields + sections);
    if (outer.size() < 2)
        return Bytes();
    const size_t hdr = outer[1] < 0x80 ? 2 : 2 + (outer[1] & 0x7F);
    return Bytes(outer.begin() + static_cast<long>(hdr), outer.end());
}

// User PIN (padded with 00) unblocked by the PUK (padded, no pad char: FF),
// an SO PIN without padding, and a PIN whose stored length no PIN has.
const std::vector<PinDef> kPins = {
    {"User", "01", "02", "4,5", 8, 8, 0x81, "00"},
    {"PUK", "02", "", "4,5,6", 8, 8, 0x82, "-"},
    {"SO", "03", "", "4,7", 8, 8, 0x83, "-"},
    {"Huge", "04", "", "4,5", 300, 8, 0x84, "00"},
    {"HugeMax", "05", "", "4", 8, 1000, 0x85, "00"},
};

struct PinApp {
    FakeCard card;
    ASNPkcs15DIRRecord record;
    std::unique_ptr<SCPkcs15App> app;

    explicit PinApp(int cardType = 0)
    {
        card.cardType = cardType;
        card.addDir({0x3F00, 0x5015});
        card.addFile({0x3F00, 0x5015, 0x5032},
                     suitetest::unhex("30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00"));
        // [8] 4401 (PINs), [4] 4403 (certificates, read only after the user PIN)
        card.addFile({0x3F00, 0x5015, 0x5031},
                     suitetest::unhex("A8 06 30 04 04 02 44 01 A4 06 30 04 04 02 44 03"));
        card.addFile({0x3F00, 0x5015, 0x4401}, aodf(kPins));
        card.addFile({0x3F00, 0x5015, 0x4403}, Bytes{0x00, 0x00});
        card.readPin[{0x3F00, 0x5015, 0x4403}] = 0x81;
        card.pins[0x81] = {pad("1234", '\0'), pad("87654321", '\xFF')};
        card.pins[0x82] = {pad("87654321", '\xFF'), ""};
        card.pins[0x83] = {"5678", pad("11112222", '\xFF')};
        const Ids path{0x3F00, 0x5015};
        record.build(path.data(), 2, "App");
        app.reset(new SCPkcs15App(&card, &record));
        EXPECT_EQ(app->ReadProfile(false), 0);
        card.clearLog();
        card.pinData.clear();
    }
    static std::string pad(const std::string& v, char c) { return v + std::string(8 - v.size(), c); }

    SCPkcs15AuthObject* pin(const std::string& label)
    {
        auto* files = app->GetDirectoryList(0xA8);
        for (__ListPosition* p = files->GetHeadPosition(); p != nullptr;) {
            PointerList* objects = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->GetObjectList();
            for (__ListPosition* q = objects->GetHeadPosition(); q != nullptr;) {
                auto* o = static_cast<SCPkcs15AuthObject*>(PointerList::GetNext(q));
                const auto& l = o->commonObjectAttributes.label;
                if (std::string(l.getMemory(), static_cast<size_t>(l.getContentsLength())) == label)
                    return o;
            }
        }
        return nullptr;
    }
};

std::string hexOf(const std::string& s) { return suitetest::hexOf(Bytes(s.begin(), s.end())); }

// The remembered value of a PIN with its remembered length; empty when none.
std::string rememberedHex(const SCPkcs15App& app, const SCPkcs15AuthObject* pin)
{
    const char* v = app.GetPinValueForAuthObject(pin);
    if (v == nullptr)
        return "";
    const int n = app.GetPinLengthForAuthObject(pin);
    return hexOf(std::string(v, n < 0 ? std::strlen(v) : static_cast<size_t>(n)));
}

TEST(Pkcs15Pins, VerifyTable)
{
    ASSERT_FALSE(aodf(kPins).empty()) << "openssl asn1parse -genconf failed";
    struct Case {
        const char* name;
        const char* pin;
        const char* value;  // null: status
        long result;
        std::string log;
        std::string sentHex;
        bool remembered;
    };
    const Case cases[] = {
        {"padded with the pad char", "User", "1234", 0, "VERIFY 81 8", "3132333400000000", true},
        {"padded with FF without a pad char", "PUK", "87654321", 0, "VERIFY 82 8", "3837363534333231", true},
        {"value longer than the stored length is refused", "User", "123456789", SC_E_BAD_PARAMS, "", "", false},
        {"value of exactly the stored length", "PUK", "8765432", SC_E_VERIFY_FAILED, "VERIFY 82 8",
         "38373635343332FF", false},
        {"plain value", "SO", "5678", 0, "VERIFY 83 -1", "35363738", true},
        {"empty plain value never reaches the card", "SO", "", SC_E_VERIFY_FAILED, "", "", false},
        {"wrong value", "User", "9999", SC_E_VERIFY_FAILED, "VERIFY 81 8", "3939393900000000", false},
        {"status: tries left", "User", nullptr, 3, "VERIFY 81 status", "", false},
        {"stored length above 256", "Huge", "1234", SC_E_PKCS15_INVALID_ATTR_VALUE, "", "", false},
        {"maximum length above 256", "HugeMax", "1234", SC_E_PKCS15_INVALID_ATTR_VALUE, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PinApp a;
        SCPkcs15AuthObject* pin = a.pin(c.pin);
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(a.app->VerifyPin(pin, c.value, true, nullptr), c.result);
        EXPECT_EQ(a.card.log(), c.log);
        EXPECT_EQ(a.card.pinData.empty() ? "" : hexOf(a.card.pinData.back()), c.sentHex);
        EXPECT_EQ(a.app->IsPinRemembered(pin), c.remembered);
        if (c.remembered) {
            EXPECT_EQ(a.app->GetCurrentAuthObject(), pin);
            EXPECT_EQ(rememberedHex(*a.app, pin), c.sentHex) << "remembered as sent";
        }
    }
    PinApp a;
    int foreign = 0;
    EXPECT_EQ(a.app->VerifyPin(&foreign, "1234", true, nullptr), SC_E_PKCS15_INVALID_HANDLE);
    EXPECT_EQ(a.app->VerifyPin(nullptr, "1234", true, nullptr), SC_E_PKCS15_INVALID_HANDLE);
}

TEST(Pkcs15Pins, CacheFollowsVerification)
{
    PinApp a;
    SCPkcs15AuthObject* user = a.pin("User");
    SCPkcs15AuthObject* so = a.pin("SO");
    EXPECT_FALSE(a.app->IsPinRemembered(static_cast<const SCPkcs15AuthObject*>(nullptr)));
    EXPECT_EQ(a.app->VerifyPinIfObjectMatch(user, nullptr), SC_E_PKCS15_NOT_LOGGED_IN);

    // Not asked to remember: nothing kept.
    EXPECT_EQ(a.app->VerifyPin(user, "1234", false, nullptr), 0);
    EXPECT_FALSE(a.app->IsPinRemembered(user));
    ASSERT_EQ(a.app->VerifyPin(user, "1234", true, nullptr), 0);
    EXPECT_TRUE(a.app->IsPinRemembered(static_cast<const SCPkcs15AuthObject*>(nullptr)));
    EXPECT_EQ(a.app->GetCurrentAuthPinLength(), 8);
    EXPECT_EQ(a.app->VerifyPinIfObjectMatch(so, nullptr), SC_E_PKCS15_PIN_UNKNOWN);

    // A status query leaves the cache alone, even for the current PIN.
    a.card.verified.clear();
    EXPECT_EQ(a.app->GetPinStatus(user), 3);
    EXPECT_TRUE(a.app->IsPinRemembered(user));

    // The remembered value verifies again as it was sent.
    a.card.clearLog();
    EXPECT_EQ(a.app->VerifyPinIfObjectMatch(user, nullptr), 0);
    EXPECT_EQ(a.card.log(), "VERIFY 81 8");

    // The current PIN is always remembered: a failure forgets it.
    EXPECT_EQ(a.app->VerifyPin(user, "0000", false, nullptr), SC_E_VERIFY_FAILED);
    EXPECT_FALSE(a.app->IsPinRemembered(user));
    EXPECT_EQ(a.app->GetCurrentAuthObject(), nullptr);

    // Remembering twice replaces the value; -1 means a NUL-terminated one.
    ASSERT_TRUE(a.app->RememberPin(so, "abc", -1, false));
    ASSERT_TRUE(a.app->RememberPin(so, "5678", -1, true));
    EXPECT_STREQ(a.app->GetPinValueForAuthObject(so), "5678");
    EXPECT_EQ(a.app->GetPinLengthForAuthObject(so), -1);
    EXPECT_EQ(a.app->GetCurrentAuthObject(), so);
    EXPECT_TRUE(a.app->IsPinRemembered(static_cast<void*>(so)));
    int foreign = 0;
    EXPECT_FALSE(a.app->IsPinRemembered(static_cast<void*>(&foreign)));

    // Forgetting: the current PIN by null, then all.
    ASSERT_TRUE(a.app->RememberPin(user, "x", 1, false));
    a.app->ForgetRememberedPin(nullptr);
    EXPECT_FALSE(a.app->IsPinRemembered(so));
    EXPECT_TRUE(a.app->IsPinRemembered(user));
    EXPECT_EQ(a.app->GetCurrentAuthObject(), nullptr);
    EXPECT_EQ(a.app->ForgetAllPins(false), 0);
    EXPECT_FALSE(a.app->IsPinRemembered(user));

    // Re-reading the profile destroys the PIN objects: the cache empties.
    ASSERT_TRUE(a.app->RememberPin(user, "x", 1, true));
    EXPECT_EQ(a.app->ReadProfile(true), 0);
    EXPECT_FALSE(a.app->IsPinRemembered(static_cast<const SCPkcs15AuthObject*>(nullptr)));
}

TEST(Pkcs15Pins, RefusedReadIsRetriedOnceWithTheRememberedPin)
{
    PinApp a;
    auto* certs = static_cast<SCPkcs15PathObjectInfo*>(a.app->GetDirectoryList(0xA4)->GetHeadPosition()->pElement);
    EXPECT_EQ(certs->ReadFromFile(true), SC_E_ACCESS_DENIED) << "no PIN remembered: no retry";
    EXPECT_EQ(a.card.log().find("VERIFY"), std::string::npos);

    ASSERT_EQ(a.app->VerifyPin(a.pin("User"), "1234", true, nullptr), 0);
    a.card.verified.clear();  // the card forgot, as after a reset
    a.card.clearLog();
    EXPECT_EQ(certs->ReadFromFile(true), 0);
    const std::string log = a.card.log();
    const size_t v = log.find("VERIFY 81 8");
    ASSERT_NE(v, std::string::npos) << log;
    EXPECT_NE(log.find("READ", v), std::string::npos) << "read again after the verification: " << log;

    // A remembered value the card no longer takes: one verification, then
    // the refusal, and the value is forgotten.
    a.card.verified.clear();
    a.card.pins[0x81].value = "other";
    a.card.clearLog();
    EXPECT_EQ(certs->ReadFromFile(true), SC_E_VERIFY_FAILED);
    EXPECT_FALSE(a.app->IsPinRemembered(a.pin("User")));
}

TEST(Pkcs15Pins, ChangeTable)
{
    struct Case {
        const char* name;
        const char* pin;
        const char* oldValue;
        const char* newValue;
        bool current;
        long result;
        std::string log;
        std::string rememberedHex;  // empty: not remembered afterwards
    };
    const Case cases[] = {
        {"padded, current PIN remembers the new value", "User", "1234", "4321", true, 0, "CHANGE 81 8 8",
         "3433323100000000"},
        {"not current: cache untouched", "User", "1234", "4321", false, 0, "CHANGE 81 8 8", ""},
        {"new value too long", "User", "1234", "123456789", true, SC_E_BAD_PARAMS, "", "3132333400000000"},
        {"old value too long", "User", "123456789", "1234", true, SC_E_BAD_PARAMS, "", "3132333400000000"},
        {"wrong old value forgets the current PIN", "User", "9999", "4321", true, SC_E_VERIFY_FAILED,
         "CHANGE 81 8 8", ""},
        {"plain values", "SO", "5678", "8765", false, 0, "CHANGE 83 -1 -1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PinApp a;
        SCPkcs15AuthObject* pin = a.pin(c.pin);
        if (c.current) {
            ASSERT_EQ(a.app->VerifyPin(pin, c.oldValue[0] == '9' || strlen(c.oldValue) > 8 ? "1234" : c.oldValue,
                                       true, nullptr),
                      0);
            a.card.clearLog();
        }
        EXPECT_EQ(a.app->ChangePin(pin, c.oldValue, c.newValue), c.result);
        EXPECT_EQ(a.card.log(), c.log);
        EXPECT_EQ(rememberedHex(*a.app, pin), c.rememberedHex);
        if (c.result == 0) {
            // The card now takes the new value.
            EXPECT_EQ(a.app->VerifyPin(pin, c.newValue, false, nullptr), 0);
        }
    }
}

TEST(Pkcs15Pins, UnblockTable)
{
    struct Case {
        const char* name;
        int cardType;
        const char* pin;
        const char* puk;
        const char* newValue;
        long result;
        std::string log;
        std::string pukSentHex;
    };
    const Case cases[] = {
        {"user PIN with its unblocking PIN's padding", 0, "User", "87654321", "2468", 0, "UNBLOCK 81 8 8",
         "3837363534333231"},
        {"short unblocking value padded with FF", 0, "User", "8765", nullptr, SC_E_VERIFY_FAILED, "UNBLOCK 81 8 0",
         "38373635FFFFFFFF"},
        {"without an unblocking PIN the PIN's own record serves", 0, "SO", "11112222", "1357", 0,
         "UNBLOCK 83 8 4", ""},
        {"unblocking value too long", 0, "User", "876543210", "2468", SC_E_BAD_PARAMS, "", ""},
        {"new value too long", 0, "User", "87654321", "123456789", SC_E_BAD_PARAMS, "", ""},
        {"no unblocking value", 0, "User", nullptr, "2468", SC_E_BAD_PARAMS, "", ""},
        {"ClassIC: reset first, then set, then forget the unblocking PIN", 4, "User", "87654321", "2468", 0,
         "UNBLOCK 81 8 0; UNBLOCK 81 8 8; FORGET 82", "3837363534333231"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PinApp a(c.cardType);
        SCPkcs15AuthObject* pin = a.pin(c.pin);
        EXPECT_EQ(a.app->UnblockPin(pin, c.puk, c.newValue), c.result);
        EXPECT_EQ(a.card.log(), c.log);
        if (!c.pukSentHex.empty()) {
            ASSERT_FALSE(a.card.pinData.empty());
            EXPECT_EQ(hexOf(a.card.pinData.front()), c.pukSentHex);
        }
        if (c.result == 0 && c.newValue != nullptr) {
            EXPECT_EQ(a.app->VerifyPin(pin, c.newValue, false, nullptr), 0);
        }
    }
}

TEST(Pkcs15Pins, ForgetPin)
{
    {
        PinApp a;
        EXPECT_EQ(a.app->ForgetPin(nullptr, true), 0);
        EXPECT_EQ(a.card.log(), "") << "no current PIN: nothing sent";
        int foreign = 0;
        EXPECT_EQ(a.app->ForgetPin(&foreign, false), SC_E_PKCS15_INVALID_HANDLE);
    }
    {
        PinApp a;
        SCPkcs15AuthObject* user = a.pin("User");
        ASSERT_EQ(a.app->VerifyPin(user, "1234", true, nullptr), 0);
        a.card.clearLog();
        EXPECT_EQ(a.app->ForgetPin(nullptr, false), 0);
        EXPECT_EQ(a.card.log(), "FORGET 81");
        EXPECT_EQ(a.card.verified.count(0x81), 0u);
        EXPECT_FALSE(a.app->IsPinRemembered(user));
    }
    {
        // A card that cannot forget: only asked to, it leaves nothing to do.
        PinApp a;
        a.card.canForget = false;
        EXPECT_EQ(a.app->ForgetPin(a.pin("SO"), false), 0);
        EXPECT_EQ(a.card.log(), "FORGET 83");
    }
}

}  // namespace

namespace {

// The references of an application come from its PIN objects over the
// defaults: the user PIN 0x81 with its unblocking PIN 0x82, the SO PIN 0x83
// without one.
TEST(Pkcs15Pins, SecurityInfoFromPinObjects)
{
    PinApp a(4);
    SCSecurityObjectInfo info;
    EXPECT_TRUE(a.app->ReadSecurityInfo(info));
    EXPECT_EQ(info.userPinRef, 0x81);
    EXPECT_EQ(info.userPukRef, 0x82);
    EXPECT_EQ(info.soPinRef, 0x83);
    EXPECT_EQ(info.soPukRef, SC_REF_NONE);
    EXPECT_EQ(info.cryptKeyRef, 0x0F) << "the card type's defaults stay where no object speaks";
    EXPECT_EQ(a.card.log().find("VERIFY"), std::string::npos) << "no PIN is presented for this";
}

// A profile read once is not read again: an unforced second read only asks
// whether the card is still there.
TEST(Pkcs15Pins, UnforcedSecondReadSendsNoFileCommand)
{
    PinApp a;
    EXPECT_EQ(a.app->ReadProfile(false), 0);
    EXPECT_EQ(a.card.log(), "");
    EXPECT_EQ(a.app->ReadProfile(true), 0);
    EXPECT_NE(a.card.log().find("READ"), std::string::npos);
}

}  // namespace
