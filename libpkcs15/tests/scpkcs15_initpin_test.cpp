// PIN initialisation over the driver double, per card type: the check-only
// pass first, PINs set up without a value, values too long for the PIN,
// create-only on an existing PIN, the ClassIC and CosmopolIC recoveries, and
// the PIN record rewritten only when it changed; the flag conversions both
// ways.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pkcs15_profilecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15card.h"

namespace {

using p15test::ProfileCard;

// A default profile in memory and on the card (files only), the log cleared.
struct Profile {
    // card is declared before p15, which holds a pointer to it: members are built in this order
    // and destroyed in reverse, so the card outlives the object that uses it.
    ProfileCard card;
    SCPkcs15Card p15{&card};
    SCPkcs15App* app = nullptr;
    // Builds the profile and writes its files; no PIN is set up here, so a test starts with the
    // initialized bit clear. A reference of 0xFF, as the ClassIC rows pass for the SO PIN, names
    // no PIN. The checks are EXPECT because a gtest ASSERT returns from the function and cannot
    // stand in a constructor.
    Profile(int cardType, unsigned char so, unsigned char user, unsigned char puk)
    {
        card.cardType = cardType;
        // Answers each request for a free identifier with the requested start, so identifiers are
        // the same in every run.
        card.freeId = [](unsigned short start) { return static_cast<long>(start); };
        SCSecurityObjectInfo info;
        info.soPinRef = so;
        info.userPinRef = user;
        info.userPukRef = puk;
        EXPECT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), 0);
        EXPECT_EQ(p15.WriteAllProfiles(), 0) << card.log();
        // The profile's own writes are dropped from the log; the tests that look for WRITE or for
        // an empty log depend on this.
        card.clearLog();
    }
    // Kind 0 is the user PIN and 1 the SO PIN. The pointer refers to the record the application
    // holds, so changes made through it are seen by InitPin, and a missing record gives null after
    // the failed expectation.
    SCPkcs15AuthObject* pin(int kind)
    {
        SCPkcs15AuthObject* p = nullptr;
        EXPECT_EQ(app->FindAuthObject(kind, &p), 0);
        return p;
    }
    // Reads the bit from the record in memory, not from the file on the card;
    // RecordRewrittenOnlyWhenChanged covers the written copy.
    bool initializedBit(int kind)
    {
        return (pin(kind)->typeAttributes.pinFlags.getBitFlags() & ASNPkcs15PinAttributes::PIN_INITIALIZED) != 0;
    }
};

// Fills v with 0xFF up to n characters: "1111" with n = 8 becomes four digits and four filler
// bytes. v must not be longer than n, since n - v.size() is unsigned and would wrap to a huge
// count.
std::string padded(const std::string& v, size_t n) { return v + std::string(n - v.size(), '\xFF'); }

TEST(Pkcs15InitPin, PerCardType)
{
    // One row is one InitPin call on a fresh profile. The fields up to setup describe the card and
    // the call, the rest what must hold afterwards.
    struct Case {
        const char* name;
        int cardType;
        unsigned char so, user, puk;
        int kind;  // the PIN set up: 0 user, 1 SO
        const char* authValue;
        const char* newValue;
        // Runs once the profile is on the card and just before InitPin, so a refusal it plants in
        // the double meets the set-up itself and not the writing of the profile.
        std::function<void(ProfileCard&, SCCard::PinInitParams&)> setup;
        long result;
        std::vector<std::string> commands;  // in this order, among others
        std::vector<std::string> absent;
        // An empty string means the value is not checked, for rows where the PIN never got one.
        std::string onCard;                 // the PIN's value on the card afterwards
        bool initializedBit;
        // The rows leave this at its default, so each of them requires a PIN that still has tries,
        // the recoveries that block the PIN on their way included.
        bool leftBlocked = false;           // the PIN's tries are used up afterwards
    };
    const std::string kSo = "87654321";
    const Case cases[] = {
        {"check-only pass before the set-up", 1, 0x02, 0x01, 0xFF, 0, nullptr, "1234",
         [](ProfileCard&, SCCard::PinInitParams&) {}, 0, {"INIT 01 check", "INIT 01"}, {}, "1234", true},
        {"a refused check leaves the PIN alone", 1, 0x02, 0x01, 0xFF, 0, nullptr, "1234",
         [](ProfileCard& c, SCCard::PinInitParams&) { c.checkAnswer = SC_E_BAD_PARAMS; }, SC_E_BAD_PARAMS,
         {"INIT 01 check"}, {"INIT 01"}, "", false},
        {"empty value: set up with the filler, bit clear", 1, 0x02, 0x01, 0xFF, 0, nullptr, "",
         [](ProfileCard&, SCCard::PinInitParams&) {}, 0, {"INIT 01 check", "INIT 01"}, {}, "0000", false},
        {"no tries: no value, the given one is still sent", 1, 0x02, 0x01, 0xFF, 0, nullptr, "1234",
         [](ProfileCard&, SCCard::PinInitParams& p) { p.pinTryLimit = 0; }, 0, {"INIT 01"}, {}, "1234", false},
        {"longer than the maximum: refused before the card", 1, 0x02, 0x01, 0xFF, 0, nullptr, "123456789",
         [](ProfileCard&, SCCard::PinInitParams&) {}, SC_E_BAD_PARAMS, {}, {"INIT 01 check", "INIT 01"}, "", false},
        {"create-only on an existing PIN: no recovery", 1, 0x02, 0x01, 0xFF, 0, nullptr, "1234",
         [](ProfileCard& c, SCCard::PinInitParams& p) {
             // initRefusal is keyed by PIN reference and holds the double's answer to the set-up
             // of that PIN. The check-only pass is answered separately, through checkAnswer.
             c.initRefusal[0x01] = SC_E_PIN_ALREADY_INITIALIZED;
             p.pinFlags |= 0x10000;
         },
         SC_E_PIN_ALREADY_INITIALIZED, {"INIT 01"}, {"BLOCK 01", "UNBLOCK 01", "CHANGE 01"}, "", false},
        {"ClassIC create-only: the bit follows the PIN's status", 4, 0xFF, 0x03, 0x13, 0, "1111", "2222",
         [](ProfileCard& c, SCCard::PinInitParams& p) {
             // The existing value is stored with its padding because ClassIC PINs go to the card
             // padded to 8 bytes. The call still returns an error here, yet the record changes:
             // the bit is set because the PIN turns out to be initialised already.
             c.pins[0x03].value = padded("1111", 8);
             c.initRefusal[0x03] = SC_E_PIN_ALREADY_INITIALIZED;
             p.pinFlags |= 0x10000;
         },
         SC_E_PIN_ALREADY_INITIALIZED, {"INIT 03"}, {"CHANGE 03"}, padded("1111", 8), true},
        {"ClassIC recovery A: unblocking PIN installed, PIN changed", 4, 0xFF, 0x03, 0x13, 0, "1111", "2222",
         [](ProfileCard& c, SCCard::PinInitParams& p) {
             c.pins[0x03].value = padded("1111", 8);
             // Recovery A depends on this state: the user PIN exists and its set-up is denied,
             // while unblocking PIN 0x13 is not initialised yet. The status query finds that out,
             // 0x13 is installed from pukValue, and the user PIN is then changed from "1111" to
             // "2222", both sent as 8 bytes.
             c.pins[0x13].initialised = false;
             c.initRefusal[0x03] = SC_E_ACCESS_DENIED;
             p.pukValue = "87654321";
             p.pukValueLength = -1;
             p.pukTryLimit = 3;
         },
         0, {"VERIFY 13 status", "INIT 03 check", "INIT 03", "INIT 13", "CHANGE 03 8 8"}, {"BLOCK 03"},
         padded("2222", 8), true},
        {"ClassIC recovery A needs the unblocking PIN's tries", 4, 0xFF, 0x03, 0x13, 0, "1111", "2222",
         [](ProfileCard& c, SCCard::PinInitParams& p) {
             c.pins[0x03].value = padded("1111", 8);
             c.pins[0x13].initialised = false;
             c.initRefusal[0x03] = SC_E_ACCESS_DENIED;
             p.pukValue = "87654321";
             // The one thing that stops recovery A here is the try limit of 0. The caller then
             // gets SC_E_PIN_ALREADY_INITIALIZED rather than the SC_E_ACCESS_DENIED the card gave,
             // and the old value stays.
             p.pukTryLimit = 0;
         },
         SC_E_PIN_ALREADY_INITIALIZED, {"INIT 03"}, {"INIT 13", "CHANGE 03"}, padded("1111", 8), true},
        {"CosmopolIC recovery B: blocked and unblocked with the SO PIN", 3, 0x04, 0x01, 0xFF, 0, "87654321", "2222",
         [](ProfileCard& c, SCCard::PinInitParams&) {
             c.pins[0x04].value = "87654321";
             c.pins[0x01].value = "1111";
             // The user PIN's unblocking value equals the SO PIN, which is what lets recovery B
             // block the PIN and then unblock it with a new value, using the SO PIN given as
             // authValue.
             c.pins[0x01].puk = "87654321";
             c.initRefusal[0x01] = SC_E_PIN_ALREADY_INITIALIZED;
         },
         0, {"VERIFY 04 -1", "INIT 01", "BLOCK 01", "UNBLOCK 01 -1 -1"}, {}, "2222", true},
        {"CosmopolIC recovery B: a new value the card refuses leaves the PIN unblocked", 3, 0x04, 0x01, 0xFF, 0,
         "87654321", "2222",
         [](ProfileCard& c, SCCard::PinInitParams&) {
             c.pins[0x04].value = "87654321";
             c.pins[0x01].value = "1111";
             c.pins[0x01].puk = "87654321";
             c.initRefusal[0x01] = SC_E_PIN_ALREADY_INITIALIZED;
             // The first UNBLOCK carries the new value and is refused while the PIN is already
             // blocked. A second UNBLOCK has to follow, or the user would be left with a blocked
             // PIN; afterwards the PIN has tries again and its value is still "1111".
             c.newValueRefusal = SC_E_BAD_PARAMS;
         },
         SC_E_BAD_PARAMS, {"INIT 01", "BLOCK 01", "UNBLOCK 01 -1 -1", "UNBLOCK 01 -1 -1"}, {}, "1111", false},
        {"other cards: an existing PIN stays as it is", 7, 0x81, 0x82, 0xFF, 0, "87654321", "2222",
         [](ProfileCard& c, SCCard::PinInitParams&) {
             c.pins[0x81].value = "87654321";
             c.pins[0x82].value = "1111";
             // The same refusal as in recovery B, but for a card type with no recovery: the SO PIN
             // is verified, the set-up is refused and that error goes straight back to the caller.
             c.initRefusal[0x82] = SC_E_PIN_ALREADY_INITIALIZED;
         },
         SC_E_PIN_ALREADY_INITIALIZED, {"VERIFY 81 -1", "INIT 82"}, {"BLOCK 82"}, "1111", false},
        {"a wrong authorising PIN ends before the set-up", 1, 0x02, 0x01, 0xFF, 0, "00000000", "1234",
         [](ProfileCard& c, SCCard::PinInitParams&) { c.pins[0x02].value = "87654321"; }, SC_E_VERIFY_FAILED,
         {"VERIFY 02 -1"}, {"INIT 01 check"}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile p(c.cardType, c.so, c.user, c.puk);
        SCCard::PinInitParams params;
        c.setup(p.card, params);
        SCPkcs15AuthObject* pin = p.pin(c.kind);
        std::vector<char> before;
        // The encoded record is kept as bytes, so a change to any encoded field shows in the
        // comparison after the call.
        pin->writeToVector(before);
        SCPath used;
        EXPECT_EQ(p.app->InitPin(pin, c.authValue, c.newValue, params, &used), c.result) << p.card.log();
        // Closing the last entry with a semicolon lets every search match up to the end of an
        // entry. "INIT 01;" is then not found in "INIT 01 check;", which keeps the check-only pass
        // apart from the real set-up.
        const std::string log = p.card.log() + ";";
        size_t at = 0;
        for (const std::string& cmd : c.commands) {
            const size_t next = log.find(cmd + ";", at);
            EXPECT_NE(next, std::string::npos) << cmd << " in " << log;
            // The next search starts behind this match. That enforces the order and makes a
            // command listed twice, like the two UNBLOCK entries of recovery B, need two separate
            // entries in the log.
            if (next != std::string::npos)
                at = next + cmd.size();
        }
        for (const std::string& cmd : c.absent)
            EXPECT_EQ(log.find(cmd + ";"), std::string::npos) << cmd << " in " << log;
        const unsigned char ref = static_cast<unsigned char>(p.app->GetPinReference(pin));
        if (!c.onCard.empty()) {
            EXPECT_EQ(p.card.pins[ref].value, c.onCard);
        }
        EXPECT_EQ(p.initializedBit(c.kind), c.initializedBit);
        // A PIN that was never set up may have no entry in the double, so its presence is tested
        // before its tries are read.
        if (p.card.pins.count(ref) != 0) {
            EXPECT_EQ(p.card.pins[ref].tries == 0, c.leftBlocked) << "tries left: " << p.card.pins[ref].tries;
        }
        // Failed rows that expect the bit set are left out: on ClassIC a refused set-up may still
        // record that the PIN is initialised, and the bytes then differ rightly.
        if (c.result != 0 && !c.initializedBit) {
            std::vector<char> after;
            pin->writeToVector(after);
            EXPECT_EQ(before, after) << "a failed set-up changed the record";
        }
        // No PIN value in the command log.
        for (const char* v : {c.authValue, c.newValue})
            if (v != nullptr && *v != '\0') {
                // Null and empty values are skipped above: find must not be given a null pointer,
                // and an empty string is found at position 0 of any log.
                EXPECT_EQ(p.card.log().find(v), std::string::npos);
            }
    }
}

// Recovery B with the remembered SO PIN: a value the card no longer takes is
// found before the user PIN is blocked.
TEST(Pkcs15InitPin, CosmopolicRecoveryChecksTheRememberedValueFirst)
{
    Profile p(3, 0x04, 0x01, 0xFF);
    p.card.pins[0x04].value = "87654321";
    p.card.pins[0x01].value = "1111";
    p.card.pins[0x01].puk = "87654321";
    p.card.initRefusal[0x01] = SC_E_PIN_ALREADY_INITIALIZED;
    // A wrong SO PIN is accepted for remembering; it only comes to light when InitPin presents it
    // to the card.
    ASSERT_TRUE(p.app->RememberPin(p.pin(1), "11111111", -1, false));
    SCCard::PinInitParams params;
    // With no authValue the remembered SO PIN is the only one that can authorise the recovery.
    EXPECT_EQ(p.app->InitPin(p.pin(0), nullptr, "2222", params, nullptr), SC_E_VERIFY_FAILED) << p.card.log();
    // Searched without the closing semicolon, so the text would also be found inside "UNBLOCK 01
    // -1 -1": neither command may have been sent.
    EXPECT_EQ(p.card.log().find("BLOCK 01"), std::string::npos) << p.card.log();
    EXPECT_EQ(p.card.pins[0x01].tries, p.card.pins[0x01].maxTries);
    EXPECT_EQ(p.card.pins[0x01].value, "1111");

    // With the right value remembered the recovery runs.
    ASSERT_TRUE(p.app->RememberPin(p.pin(1), "87654321", -1, false));
    // InitPin writes into the parameters it is given, as CosmopolicSoPinKeepsOnlyItsSoFlag shows
    // for the flags, so the second run gets a set of its own.
    SCCard::PinInitParams again;
    EXPECT_EQ(p.app->InitPin(p.pin(0), nullptr, "2222", again, nullptr), 0) << p.card.log();
    EXPECT_EQ(p.card.pins[0x01].value, "2222");
    EXPECT_GT(p.card.pins[0x01].tries, 0);
}

// EF.DIR names a new application only once its PINs are set up: a set-up
// that fails leaves no application listed (and no PIN blocked), and running
// it again completes it.
TEST(Pkcs15InitPin, ApplicationListedOnlyAfterItsPins)
{
    struct Case {
        const char* name;
        std::function<void(ProfileCard&)> fault;  // undone before the second run
    } cases[] = {
        {"the user PIN refused", [](ProfileCard& c) { c.initRefusal[0x01] = SC_E_ACCESS_DENIED; }},
        {"recovery B refuses the new value",
         [](ProfileCard& c) {
             c.pins[0x01].value = "1111";
             c.pins[0x01].puk = "87654321";
             c.initRefusal[0x01] = SC_E_PIN_ALREADY_INITIALIZED;
             c.newValueRefusal = SC_E_BAD_PARAMS;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileCard card;
        card.cardType = 3;
        card.freeId = [](unsigned short start) { return static_cast<long>(start); };
        // The fault is in place before anything is written, because here the writing of the
        // profile and the PIN set-up happen in the same call, WritePkcs15Profile.
        c.fault(card);
        SCPkcs15Card p15(&card);
        SCPkcs15App* app = nullptr;
        SCSecurityObjectInfo info;
        info.soPinRef = 0x04;
        info.userPinRef = 0x01;
        ASSERT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), 0);
        SCCard::PinInitParams user, so;
        EXPECT_LT(p15.WritePkcs15Profile(app, "2222", &user, "87654321", &so), 0) << card.log();
        // 3F00/2F00 is the path of EF.DIR, and the double gives null for a file that does not
        // exist. Here nothing wrote the profile beforehand, so the file can only come from the
        // call above.
        EXPECT_EQ(card.file({0x3F00, 0x2F00}), nullptr) << "EF.DIR written before the PINs were set up";
        if (card.pins.count(0x01) != 0) {
            EXPECT_GT(card.pins[0x01].tries, 0) << "the user PIN is left blocked";
        }
        // Only the planted answers are removed. Files and PINs from the failed run stay on the
        // card, so the second run has to cope with a half-finished application.
        card.initRefusal.clear();
        card.newValueRefusal = 0;
        SCCard::PinInitParams user2, so2;
        EXPECT_EQ(p15.WritePkcs15Profile(app, "2222", &user2, "87654321", &so2), 0) << card.log();
        EXPECT_NE(card.file({0x3F00, 0x2F00}), nullptr);
        EXPECT_EQ(card.pins[0x01].value, "2222");
        EXPECT_GT(card.pins[0x01].tries, 0);
    }
}

TEST(Pkcs15InitPin, LengthsNoPadBufferHolds)
{
    // A record whose padded length exceeds what a pad buffer holds is
    // refused before anything reaches the card.
    Profile p(1, 0x02, 0x01, 0xFF);
    SCPkcs15AuthObject* pin = p.pin(0);
    pin->typeAttributes.storedLength = 255ull;
    // 0x20 is the needs-padding flag of PKCS#15. With it set, storedLength decides how many bytes
    // are sent, so the four digits of "1234" would be filled up to 255 and later to 300.
    unsigned long f = static_cast<unsigned long>(pin->typeAttributes.pinFlags.getBitFlags()) | 0x20;
    // The old bit string is cleared before the new one is built from the combined value, which
    // still holds the flags read above.
    pin->typeAttributes.pinFlags.clean();
    pin->typeAttributes.pinFlags.build(f);
    SCCard::PinInitParams params;
    EXPECT_EQ(p.app->InitPin(pin, nullptr, "1234", params, nullptr), 0) << "255 still fits";
    pin->typeAttributes.storedLength = 300ull;
    p.card.clearLog();
    SCCard::PinInitParams again;
    EXPECT_EQ(p.app->InitPin(pin, nullptr, "1234", again, nullptr), SC_E_BAD_PARAMS);
    // "INIT" alone also matches the check-only entry, so not even that pass may have reached the
    // card.
    EXPECT_EQ(p.card.log().find("INIT"), std::string::npos) << p.card.log();
}

TEST(Pkcs15InitPin, RecordRewrittenOnlyWhenChanged)
{
    Profile p(1, 0x02, 0x01, 0xFF);
    SCCard::PinInitParams params;
    ASSERT_EQ(p.app->InitPin(p.pin(0), nullptr, "1234", params, nullptr), 0);
    // The initialized bit was new: the PIN file was written. The user PIN
    // of a system PIN file is not verified; an SO PIN would be.
    EXPECT_EQ(p.card.log().find("VERIFY 01 -1"), std::string::npos) << p.card.log();
    EXPECT_NE(p.card.log().find("WRITE"), std::string::npos) << p.card.log();
    p.card.clearLog();
    SCCard::PinInitParams again;
    // The value changes from "1234" to "5678" but the record does not: it holds no PIN value and
    // its initialized bit is already set, so no file is written.
    ASSERT_EQ(p.app->InitPin(p.pin(0), nullptr, "5678", again, nullptr), 0);
    EXPECT_EQ(p.card.log().find("WRITE"), std::string::npos) << p.card.log();
    EXPECT_EQ(p.card.pins[0x01].value, "5678");
    // What was written reads back with the bit set.
    SCPkcs15Card reread(&p.card);
    ASSERT_EQ(reread.ReadProfileList(), 0);
    ASSERT_EQ(reread.GetProfile(0)->ReadProfile(true), 0);
    SCPkcs15AuthObject* user = nullptr;
    ASSERT_EQ(reread.GetProfile(0)->FindAuthObject(0, &user), 0);
    EXPECT_NE(user->typeAttributes.pinFlags.getBitFlags() & ASNPkcs15PinAttributes::PIN_INITIALIZED, 0);
}

TEST(Pkcs15InitPin, RememberedValueFollowsTheSetUp)
{
    Profile p(1, 0x02, 0x01, 0xFF);
    p.card.pins[0x01].value = "1111";
    // Verifying with the third argument true makes the application remember "1111" and treat the
    // user PIN as the current one. Without this there would be no remembered value for InitPin to
    // replace.
    ASSERT_EQ(p.app->VerifyPin(p.pin(0), "1111", true, nullptr), 0);
    ASSERT_EQ(p.app->GetCurrentAuthObject(), p.pin(0));
    SCCard::PinInitParams params;
    ASSERT_EQ(p.app->InitPin(p.pin(0), nullptr, "2222", params, nullptr), 0);
    EXPECT_STREQ(p.app->GetPinValueForAuthObject(p.pin(0)), "2222");
    // Set up without a value: the remembered value goes.
    SCCard::PinInitParams empty;
    ASSERT_EQ(p.app->InitPin(p.pin(0), nullptr, "", empty, nullptr), 0);
    EXPECT_FALSE(p.app->IsPinRemembered(p.pin(0)));
}

TEST(Pkcs15InitPin, InvalidHandleTouchesNothing)
{
    Profile p(1, 0x02, 0x01, 0xFF);
    SCCard::PinInitParams params;
    // A record that belongs to no list of this application. It is refused before the first
    // command, so the log stays empty.
    SCPkcs15AuthObject stray;
    EXPECT_EQ(p.app->InitPin(&stray, nullptr, "1234", params, nullptr), SC_E_PKCS15_INVALID_HANDLE);
    EXPECT_EQ(p.card.log(), "");
}

TEST(Pkcs15InitPin, CosmopolicSoPinKeepsOnlyItsSoFlag)
{
    Profile p(3, 0x04, 0x01, 0xFF);
    SCCard::PinInitParams params;
    ASSERT_EQ(p.app->InitPin(p.pin(1), nullptr, "87654321", params, nullptr), 0) << p.card.log();
    // Sent with both flags, written back with the SO flag alone.
    EXPECT_EQ(static_cast<std::uint32_t>(p.card.lastParams[0x04].pinFlags) & 0x0300u, 0x0300u);
    EXPECT_EQ(static_cast<std::uint32_t>(params.pinFlags) & 0x0300u, 0x0200u);
    const int f = p.pin(1)->typeAttributes.pinFlags.getBitFlags();
    EXPECT_NE(f & ASNPkcs15PinAttributes::PIN_SO_PIN, 0);
    EXPECT_EQ(f & ASNPkcs15PinAttributes::PIN_UNBLOCKING_PIN, 0);
}

TEST(Pkcs15InitPin, FlagConversionsRoundTrip)
{
    // pinFlags values over the seven mapped bits (and a bit they leave).
    const unsigned long values[] = {0x000, 0x001, 0x004, 0x008, 0x020, 0x040, 0x080, 0x800, 0x8AD, 0x010, 0x9ED};
    for (unsigned long v : values) {
        SCOPED_TRACE(v);
        unsigned int flags = 0;
        SCPkcs15App::BuildPinInitParamsFlags(v, flags);
        // The conversion back only touches the mapped bits, so the others must be there
        // beforehand. For 0x9ED, back starts as 0x100 and the seven mapped bits are added to it.
        unsigned long back = v & ~0x8EDul;  // unmapped bits stay
        SCPkcs15App::BuildPkcs15PinFlags(flags, back);
        EXPECT_EQ(back, v);
        unsigned int same = flags;
        // The return value tells whether the target word changed. Repeating a conversion on its
        // own result must give false, which is how callers can tell that nothing needs rewriting.
        EXPECT_FALSE(SCPkcs15App::BuildPinInitParamsFlags(v, same));
        unsigned long sameBack = v;
        EXPECT_FALSE(SCPkcs15App::BuildPkcs15PinFlags(flags, sameBack));
    }
    // Case sensitivity is inverted.
    unsigned int flags = 0;
    // PKCS#15 flags a PIN as case sensitive, while the card parameters flag the opposite with
    // 0x0004. An empty PKCS#15 word therefore sets that bit, and the call below clears it again.
    EXPECT_TRUE(SCPkcs15App::BuildPinInitParamsFlags(0, flags));
    EXPECT_EQ(flags, 0x0004u);
    EXPECT_TRUE(SCPkcs15App::BuildPinInitParamsFlags(ASNPkcs15PinAttributes::PIN_CASE_SENSITIVE, flags));
    EXPECT_EQ(flags, 0u);
    // Bits of the other word are left alone.
    unsigned int other = 0x10020;
    SCPkcs15App::BuildPinInitParamsFlags(ASNPkcs15PinAttributes::PIN_CASE_SENSITIVE, other);
    EXPECT_EQ(other, 0x10020u);
}

TEST(Pkcs15InitPin, AttributesFromParametersAndBack)
{
    Profile p(4, 0xFF, 0x03, 0x13);
    SCPkcs15AuthObject* user = p.pin(0);
    SCPkcs15AuthObject* puk = nullptr;
    // The unblocking PIN is found through the user PIN's record; both records are needed because
    // the parameters carry fields for each.
    ASSERT_EQ(p.app->FindProtectingAuthObject(user, &puk, true), 0);
    ASSERT_NE(puk, nullptr);
    SCCard::PinInitParams params;
    SCPkcs15App::UpdatePinInitParams(params, user, puk);
    EXPECT_EQ(params.pinMaxLength, 8);  // padded: the stored length
    EXPECT_EQ(params.pinPadding, 0xFF);
    EXPECT_EQ(params.pinMinLength, 4);
    EXPECT_NE(static_cast<std::uint32_t>(params.pinFlags) & 0x0008u, 0u);
    EXPECT_EQ(params.pukReference, 0x13);
    EXPECT_EQ(params.pukMaxLength, 8);
    // Written back once, a padded record drops its maxLength (the stored
    // length is the maximum); then unchanged parameters change nothing and a
    // changed unblocking-PIN field alone is a change.
    EXPECT_TRUE(SCPkcs15App::UpdatePkcs15PinAttrs(params, user, puk));
    EXPECT_FALSE(user->typeAttributes.wasMaxLength);
    EXPECT_EQ(static_cast<unsigned long long>(user->typeAttributes.storedLength), 8u);
    EXPECT_FALSE(SCPkcs15App::UpdatePkcs15PinAttrs(params, user, puk));
    // Only a field of the unblocking PIN differs now, so a true result shows that both records are
    // compared, and the new minimum lands in puk and not in user.
    params.pukMinLength = 6;
    EXPECT_TRUE(SCPkcs15App::UpdatePkcs15PinAttrs(params, user, puk));
    EXPECT_EQ(static_cast<unsigned long long>(puk->typeAttributes.minLength), 6u);
    // Unblock disabled: no unblocking PIN is named and its record stays.
    SCCard::PinInitParams disabled;
    disabled.pinFlags = 0x0002;
    SCPkcs15AuthObject copy;
    // The flag is set on a copy, so the user PIN's record in the profile keeps its flags.
    copy = *user;
    unsigned long f = static_cast<unsigned long>(copy.typeAttributes.pinFlags.getBitFlags()) |
                      ASNPkcs15PinAttributes::PIN_UNBLOCK_DISABLED;
    copy.typeAttributes.pinFlags.clean();
    copy.typeAttributes.pinFlags.build(f);
    // puk is passed although unblocking is disabled: the flag in the PIN's record decides, and the
    // fields then say none, 0xFF for the reference and -1 for the length.
    SCPkcs15App::UpdatePinInitParams(disabled, &copy, puk);
    EXPECT_EQ(disabled.pukReference, 0xFF);
    EXPECT_EQ(disabled.pukMaxLength, -1);
}

TEST(Pkcs15CreatePinObject, LengthsAndFlagsFromTheCard)
{
    // minPin, maxPin and flagWord are what the card reports; minLength and flags are what the
    // caller asks for. The last fields are the attributes expected in the record, where a stored
    // length of 0 means that none is given.
    struct Case {
        const char* name;
        int cardType;
        unsigned char minPin, maxPin;
        std::uint32_t flagWord;
        int minLength;
        unsigned long flags;
        int wantMin, wantStored, wantMax;  // -1: maxLength absent
        bool padChar;
    };
    // The minimum is the largest of 4, the card's and the caller's, capped by the maximum: 12
    // asked with a maximum of 8 gives 8, and 2 asked where the card says 1 gives 4. The maximum is
    // the card's, except that ClassIC caps 100 to 64 and the CosmopolIC SO PIN gets 16 though the
    // card reports 8.
    const Case cases[] = {
        {"plain PIN: no stored length, maximum given", 1, 4, 8, 0x1, 0, 0, 4, 0, 8, false},
        {"minimum never below 4", 1, 1, 8, 0x1, 2, 0, 4, 0, 8, false},
        {"minimum raised by the caller, not above the maximum", 1, 4, 8, 0x1, 12, 0, 8, 0, 8, false},
        {"card pads: stored length is the maximum", 1, 4, 12, 0x1001, 0, 0, 4, 12, 12, true},
        {"ClassIC: always padded, at most 64", 4, 4, 100, 0x1, 0, 0, 4, 64, 64, true},
        {"CosmopolIC SO PIN: 16", 3, 4, 8, 0x1, 0, 0x1000, 4, 0, 16, false},
        {"no maximum on the card: maxLength left out", 1, 4, 0, 0x1, 0, 0, 4, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileCard card;
        card.cardType = c.cardType;
        card.minPin = c.minPin;
        card.maxPin = c.maxPin;
        card.flagWord = c.flagWord;
        SCPkcs15App app(&card, nullptr);
        SCPkcs15AuthObjectList list(&card);
        // The list starts out as matching the card, so the changed flag tested below can only come
        // from CreatePinObject adding to it.
        list.SetStateFlags(SCPkcs15PathObjectInfo::STATE_IN_STEP);
        SCPkcs15AuthObject* pin = nullptr;
        ASSERT_EQ(app.CreatePinObject("P", 0x05, 3, 0, c.minLength, c.flags, &pin, nullptr, 0, &list), 0);
        ASSERT_NE(pin, nullptr);
        const ASNPkcs15PinAttributes& a = pin->typeAttributes;
        EXPECT_EQ(static_cast<unsigned long long>(a.minLength), static_cast<unsigned long long>(c.wantMin));
        EXPECT_EQ(static_cast<unsigned long long>(a.storedLength), static_cast<unsigned long long>(c.wantStored));
        // maxLength is optional in the encoding, so its presence is checked first and its value
        // only when one is expected.
        EXPECT_EQ(a.wasMaxLength, c.wantMax >= 0);
        if (c.wantMax >= 0) {
            EXPECT_EQ(static_cast<unsigned long long>(a.maxLength), static_cast<unsigned long long>(c.wantMax));
        }
        EXPECT_EQ(a.wasPadChar, c.padChar);
        EXPECT_FALSE(a.wasPath);
        EXPECT_NE(list.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED, 0u);
        // What we build, the openssl parser reads.
        std::vector<char> der;
        ASSERT_GT(pin->writeToVector(der), 0);
        EXPECT_TRUE(p15test::opensslParses(p15test::Bytes(der.begin(), der.end())));
    }
}

}  // namespace
