// The ClassIC card simulator pulled from the reader at every command of a key
// generation, a key import and a new data object (also one that grows the
// ODF, with and without a journal, and a generation that names its new list
// in the room the ODF grew with), each on a personalised card (default
// profile, an RSA key of openssl with its certificate record):
// once the card is back and the application is read afresh, the lists are
// those of before the call or those of a complete call, never a mix, the
// card holds the files and security objects of that state and nothing else
// (no key, key directory or directory file copy left behind), and the card's
// own key still signs what openssl verifies.
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cardsim_classic.h"
#include "classic_sim_fixture.h"
#include "libsmartcard/sc_card_classic.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "pcscd/rsa_components.h"
#include "pkcs15_pulled_support.h"
#include "scpkcs15card.h"
#include "scpkcs15objectlist.h"

namespace {

using Bytes = std::vector<unsigned char>;

const char* const kSo = "87654321";
const char* const kUser = "4711";
const char* const kCardKey = "Card key";
const char* const kNew = "Pulled";

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// The card's key: openssl's, with its components in the import's order.
struct CardKey {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey;
    std::vector<Bytes> parts;  // n, e, d, p, q, dp, dq, qinv
};

const CardKey& cardKey()
{
    static CardKey k = [] {
        CardKey c;
        c.pkey.reset(EVP_RSA_gen(1024));
        if (!c.pkey)
            return c;
        for (const char* name : {"n", "e", "d", "rsa-factor1", "rsa-factor2", "rsa-exponent1", "rsa-exponent2",
                                 "rsa-coefficient1"}) {
            BIGNUM* bn = nullptr;
            if (EVP_PKEY_get_bn_param(c.pkey.get(), name, &bn) != 1)
                break;
            Bytes v(static_cast<size_t>(BN_num_bytes(bn)));
            BN_bn2bin(bn, v.data());
            BN_clear_free(bn);
            c.parts.push_back(v);
        }
        return c;
    }();
    return k;
}

long importKey(SCPkcs15App* app, const char* label, unsigned char id, const std::vector<Bytes>& parts)
{
    SCPkcs15ObjectAttributeList key;
    key.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
    key.AddStringAttribute(SC_ATTR_LABEL, label, static_cast<unsigned int>(std::strlen(label)));
    key.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    const SCPkcs15AttributeType order[] = {
        SC_ATTR_RSA_PRKEY_MODULUS,   SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT,
        SC_ATTR_RSA_PRKEY_PRIME1,    SC_ATTR_RSA_PRKEY_PRIME2,          SC_ATTR_RSA_PRKEY_EXPONENT1,
        SC_ATTR_RSA_PRKEY_EXPONENT2, SC_ATTR_RSA_PRKEY_COEFFICIENT,
    };
    for (size_t i = 0; i < 8; ++i)
        key.AddIntegerAttribute(order[i], parts[i].data(), static_cast<unsigned int>(parts[i].size()));
    void* handle = nullptr;
    return app->CreateObject(&key, &handle, 0);
}

long generate(SCPkcs15App* app)
{
    const unsigned char id = 0x71;
    SCPkcs15ObjectAttributeList prv, pub;
    prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
    prv.AddStringAttribute(SC_ATTR_LABEL, kNew, 6);
    prv.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 1024);
    pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
    pub.AddStringAttribute(SC_ATTR_LABEL, kNew, 6);
    pub.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    void* hPrv = nullptr;
    void* hPub = nullptr;
    return app->RsaGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0);
}

long newDataObject(SCPkcs15App* app)
{
    SCPkcs15ObjectAttributeList data;
    data.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_OPAQUE_DATA);
    data.AddStringAttribute(SC_ATTR_LABEL, kNew, 6);
    const char value[] = "pulled data";
    data.AddBinaryAttribute(SC_ATTR_DATA_VALUE, reinterpret_cast<const unsigned char*>(value), sizeof value - 1);
    void* handle = nullptr;
    return app->CreateObject(&data, &handle, 0);
}

// CREATE FILE of the journal.
bool makesJournal(const cardsim::ClassicCard::Bytes& apdu)
{
    static const unsigned char fid[] = {0x83, 0x02, 0x5F, 0xF0};
    return apdu.size() > 5 && apdu[1] == 0xE0 &&
           std::search(apdu.begin() + 5, apdu.end(), std::begin(fid), std::end(fid)) != apdu.end();
}

struct Operation {
    const char* name;
    std::function<long(SCPkcs15App*)> run;
    // Run on the card whose ODF names no data-object list and has no room
    // for another entry: the change makes a directory file and grows the
    // ODF to name it.
    bool tightOdf = false;
    // Run with the card refusing the journal.
    bool withoutJournal = false;
    // Run on the card whose ODF grew once already (a data object made on a
    // card whose ODF named neither the data-object nor the public key list)
    // and has room for another entry: a generation makes the public key list
    // and names it in that room, in place.
    bool roomyOdf = false;
};

const Operation kOperations[] = {
    {"generation", generate},
    {"import in the card's format",
     [](SCPkcs15App* app) {
         static const std::vector<Bytes> parts = pcscdkeys::rsaComponents(1024);
         return parts.size() == 8 ? importKey(app, kNew, 0x72, parts) : SC_E_BAD_PARAMS;
     }},
    {"data object", newDataObject},
    {"data object growing the ODF", newDataObject, true},
    {"data object growing the ODF without a journal", newDataObject, true, true},
    {"generation naming its new list in the ODF's room", generate, false, false, true},
    {"generation without a journal", generate, false, true},
    {"import in the card's format without a journal",
     [](SCPkcs15App* app) {
         static const std::vector<Bytes> parts = pcscdkeys::rsaComponents(1024);
         return parts.size() == 8 ? importKey(app, kNew, 0x72, parts) : SC_E_BAD_PARAMS;
     },
     false, true},
    {"data object without a journal", newDataObject, false, true},
};

class ClassicPulled : public ClassicSimFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachClassicSim());
        const CardKey& k = cardKey();
        ASSERT_EQ(k.parts.size(), 8u) << "openssl made no key";
        SCSecurityObjectInfo info;
        info.extAuthKeyRef = 0x01;
        info.soPinRef = 0x02;
        info.userPinRef = 0x03;
        info.admObjectRef = 0x04;
        SCCard::PinInitParams soInit;
        soInit.pinTryLimit = 3;
        ASSERT_EQ(card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "PULLED", 6, nullptr, 0, kSo, &soInit,
                                       nullptr, nullptr, nullptr, 0),
                  SC_OK);
        std::unique_ptr<SCPkcs15Card> issuer(new SCPkcs15Card(card.get()));
        SCPkcs15App* made = nullptr;
        ASSERT_EQ(issuer->CreateNewDefaultPkcs15Profile(&made, info, "Pulled Token"), 0);
        SCCard::PinInitParams user, so;
        user.pinTryLimit = 3;
        so.pinTryLimit = 3;
        ASSERT_EQ(issuer->WritePkcs15Profile(made, kUser, &user, kSo, &so), 0);
        SCPkcs15AuthObject* pin = nullptr;
        ASSERT_EQ(made->FindAuthObject(0, &pin), 0);
        ASSERT_EQ(made->VerifyPin(pin, kUser, true, nullptr), 0);
        ASSERT_EQ(importKey(made, kCardKey, 0x45, k.parts), 0);
        issuer.reset();
        personalised = *sim;
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        ASSERT_EQ(pulledtest::DropDataObjectEntry(card.get(), app), "");
        tight = *sim;
        *sim = personalised;
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        ASSERT_EQ(pulledtest::DropDataObjectEntry(card.get(), app, {0xA1, 0xA7}), "");
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        ASSERT_EQ(newDataObject(app), 0);
        roomy = *sim;
        *sim = personalised;
    }
    void TearDown() override
    {
        p15.reset();
        card.reset();
        ReaderFixture::TearDown();
    }

    // The card taken out and put back (powered afresh), a new driver on it.
    void Reconnect()
    {
        p15.reset();
        app = nullptr;
        card.reset();
        scripted::script().gone = 0;
        auto s = sim;
        scripted::script().fallback = [s](const scripted::Bytes& c) { return s->Process(c); };
        sim->Reset();
        SCCard* made = nullptr;
        ASSERT_EQ(SCCard_ClassIC::CreateClassIfRecognizedCard(m_reader, &made), SC_OK);
        card.reset(dynamic_cast<SCCard_ClassIC*>(made));
        ASSERT_NE(card, nullptr);
        ASSERT_EQ(card->AttachToReader(m_reader, false), SC_OK);
    }

    // The application read afresh, as on every new connection, the user
    // logged in.
    void ReadApplication()
    {
        p15.reset(new SCPkcs15Card(card.get()));
        ASSERT_EQ(p15->ReadProfileList(), 0);
        app = p15->GetProfile(0);
        ASSERT_NE(app, nullptr);
        ASSERT_EQ(app->ReadProfile(true), 0);
        SCPkcs15AuthObject* pin = nullptr;
        ASSERT_EQ(app->FindAuthObject(0, &pin), 0);
        ASSERT_EQ(app->VerifyPin(pin, kUser, true, nullptr), 0);
    }

    // The labels of the objects of each class, sorted.
    std::vector<std::string> Listing() { return pulledtest::Listing(app, false); }

    // The card's own key signs, and openssl verifies the signature.
    void CardKeySigns() { pulledtest::ExpectKeySigns(app, kCardKey, cardKey().pkey.get(), 256); }

    static std::string Show(const std::vector<std::string>& lines) { return pulledtest::Show(lines); }
    // The card's files and objects; a file of zeros only reads as no file
    // (an empty list) and is left out.
    std::vector<std::string> Held() const
    {
        std::vector<std::string> out;
        for (const std::string& l : sim->Contents())
            if (l.size() < 6 || l.compare(l.size() - 6, 6, " blank") != 0)
                out.push_back(l);
        return out;
    }

    cardsim::ClassicCard personalised{false};
    // The personalised card with its ODF tight (see Operation).
    cardsim::ClassicCard tight{false};
    // The personalised card whose ODF grew once and has room (see Operation).
    cardsim::ClassicCard roomy{false};
    const cardsim::ClassicCard& Start(const Operation& op) const
    {
        return op.roomyOdf ? roomy : op.tightOdf ? tight : personalised;
    }
    std::unique_ptr<SCPkcs15Card> p15;
    SCPkcs15App* app = nullptr;
};

TEST_F(ClassicPulled, EveryCommandLeavesTheStateOfBeforeOrAfter)
{
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        const auto refuse = [&op](const cardsim::ClassicCard::Bytes& apdu) -> std::uint16_t {
            return op.withoutJournal && makesJournal(apdu) ? 0x6982 : 0;
        };
        // The complete call, for its commands and the state it leaves.
        *sim = Start(op);
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> listedBefore = Listing(), heldBefore = Held();
        const size_t mark = scripted::script().sent.size();
        sim->fault = refuse;
        ASSERT_EQ(op.run(app), 0);
        sim->fault = nullptr;
        const size_t commands = scripted::script().sent.size() - mark;
        // The ODF's room takes the new entry where it is: no copy is made.
        if (op.roomyOdf)
            for (size_t c = mark; c < scripted::script().sent.size(); ++c) {
                const scripted::Bytes& apdu = scripted::script().sent[c];
                static const unsigned char kCopy[] = {0x83, 0x02, 0x50, 0xB1};
                EXPECT_FALSE(apdu.size() > 5 && apdu[1] == 0xE0 &&
                             std::search(apdu.begin() + 5, apdu.end(), std::begin(kCopy), std::end(kCopy)) != apdu.end())
                    << "the ODF grew through a copy: " << scripted::toHex(apdu);
            }
        if (std::getenv("CLASSIC_PULLED_SHOW") != nullptr)
            for (size_t i = mark; i < scripted::script().sent.size(); ++i)
                std::printf("%zu: %s\n", i - mark + 1, scripted::toHex(scripted::script().sent[i]).c_str());
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> listedAfter = Listing(), heldAfter = Held();
        ASSERT_NE(listedAfter, listedBefore) << "the complete call lists nothing new";

        // A pulled call may send more commands than the complete one (a
        // reading the driver had cached): pulled at each until one completes.
        for (size_t at = 1;; ++at) {
            ASSERT_LE(at, pulledtest::kPullBound * commands) << "no pulled call completes";
            SCOPED_TRACE("pulled at command " + std::to_string(at) + " of " + std::to_string(commands));
            *sim = Start(op);
            ASSERT_NO_FATAL_FAILURE(Reconnect());
            ASSERT_NO_FATAL_FAILURE(ReadApplication());
            sim->fault = refuse;
            size_t count = 0;
            auto s = sim;
            scripted::script().fallback = [s, &count, at](const scripted::Bytes& c) {
                if (++count == at) {
                    scripted::script().gone = SC_E_CARD_REMOVED;
                    return scripted::Bytes();
                }
                return s->Process(c);
            };
            const long result = op.run(app);
            sim->fault = nullptr;
            if (count < at)
                break;
            ASSERT_NO_FATAL_FAILURE(Reconnect());
            ASSERT_NO_FATAL_FAILURE(ReadApplication());
            const std::vector<std::string> listed = Listing();
            const bool before = listed == listedBefore;
            // Without a journal a change made before the pull (only an old
            // file left to delete) is a success.
            if (op.withoutJournal)
                EXPECT_TRUE(result < 0 || !before) << "success reported, the change not made";
            else
                EXPECT_LT(result, 0) << "the call reported success with the card pulled";
            EXPECT_TRUE(before || listed == listedAfter) << "listed:\n" << Show(listed) << "before:\n"
                                                         << Show(listedBefore) << "after:\n" << Show(listedAfter);
            const std::vector<std::string> held = Held();
            const std::vector<std::string>& state = before ? heldBefore : heldAfter;
            // With a journal the cut change is taken back; without one the
            // next connection's sweep deletes what it made and no list names
            // (a key, its key directory, a value file, a directory file's
            // copy): either way the card holds the state its lists name.
            EXPECT_EQ(Show(held), Show(state)) << "the card holds what the lists do not name";
            // What the cut change left does not stop the call made again.
            if (op.withoutJournal && before) {
                sim->fault = refuse;
                EXPECT_EQ(op.run(app), 0) << "the call made again after the pull failed";
                sim->fault = nullptr;
                ASSERT_NO_FATAL_FAILURE(Reconnect());
                ASSERT_NO_FATAL_FAILURE(ReadApplication());
                EXPECT_EQ(Show(Listing()), Show(listedAfter));
            }
            ASSERT_NO_FATAL_FAILURE(CardKeySigns());
        }
    }
}

// A card that refuses the clean-up until a PIN is verified: at the next
// connection the lists are whole already and the leftovers of the pulled
// generation stay; the user's login clears them.
TEST_F(ClassicPulled, CleanUpRefusedBeforeLoginRunsAfterIt)
{
    *sim = personalised;
    ASSERT_NO_FATAL_FAILURE(Reconnect());
    ASSERT_NO_FATAL_FAILURE(ReadApplication());
    const std::vector<std::string> listedBefore = Listing(), heldBefore = Held();
    // Pulled at the command after the key generation: the key is on the
    // card, no list names it yet.
    bool generated = false;
    auto s = sim;
    scripted::script().fallback = [s, &generated](const scripted::Bytes& c) {
        if (generated) {
            scripted::script().gone = SC_E_CARD_REMOVED;
            return scripted::Bytes();
        }
        generated = c.size() > 1 && c[1] == 0x46;
        return s->Process(c);
    };
    ASSERT_LT(kOperations[0].run(app), 0);
    ASSERT_TRUE(generated);
    ASSERT_NO_FATAL_FAILURE(Reconnect());
    bool verified = false;
    sim->fault = [&verified](const cardsim::ClassicCard::Bytes& apdu) -> std::uint16_t {
        if (apdu.size() > 5 && apdu[1] == 0x20 && apdu[3] == 0x03)
            verified = true;
        return !verified && apdu.size() > 1 && apdu[1] == 0xE4 ? 0x6982 : 0;
    };
    p15.reset(new SCPkcs15Card(card.get()));
    ASSERT_EQ(p15->ReadProfileList(), 0);
    app = p15->GetProfile(0);
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->ReadProfile(true), 0);
    EXPECT_EQ(Listing(), listedBefore);
    EXPECT_NE(Show(Held()), Show(heldBefore)) << "nothing was left to clean up";
    SCPkcs15AuthObject* pin = nullptr;
    ASSERT_EQ(app->FindAuthObject(0, &pin), 0);
    ASSERT_EQ(app->VerifyPin(pin, kUser, true, nullptr), 0);
    EXPECT_EQ(Show(Held()), Show(heldBefore)) << "the leftovers stay after the login";
    EXPECT_EQ(Listing(), listedBefore);
    sim->fault = nullptr;
    ASSERT_NO_FATAL_FAILURE(CardKeySigns());
}

// The card pulled once the ODF's grown copy is whole, before the ODF is
// made again, on a card that refuses every write until a PIN is verified:
// at the next connection the lists are read from the copy (the new data
// object listed), and the user's login writes the ODF again and deletes the
// copy, which leaves the card as the complete call does.
TEST_F(ClassicPulled, OdfCutWhileGrowingReadsFromItsCopyUntilLogin)
{
    const Operation& op = kOperations[3];
    ASSERT_TRUE(op.tightOdf);
    *sim = tight;
    ASSERT_NO_FATAL_FAILURE(Reconnect());
    ASSERT_NO_FATAL_FAILURE(ReadApplication());
    const std::vector<std::string> listedBefore = Listing();
    ASSERT_EQ(op.run(app), 0);
    ASSERT_NO_FATAL_FAILURE(Reconnect());
    ASSERT_NO_FATAL_FAILURE(ReadApplication());
    const std::vector<std::string> listedAfter = Listing(), heldAfter = Held();
    ASSERT_NE(listedAfter, listedBefore);

    *sim = tight;
    ASSERT_NO_FATAL_FAILURE(Reconnect());
    ASSERT_NO_FATAL_FAILURE(ReadApplication());
    // The copy's first byte, written last, is the sign that it is whole.
    bool whole = false;
    auto s = sim;
    scripted::script().fallback = [s, &whole](const scripted::Bytes& c) {
        if (whole) {
            scripted::script().gone = SC_E_CARD_REMOVED;
            return scripted::Bytes();
        }
        whole = c.size() == 6 && c[1] == 0xD6 && c[2] == 0 && c[3] == 0 && c[4] == 1;
        return s->Process(c);
    };
    ASSERT_LT(op.run(app), 0);
    ASSERT_TRUE(whole) << "the ODF grew without a copy";
    ASSERT_NO_FATAL_FAILURE(Reconnect());
    bool verified = false;
    sim->fault = [&verified](const cardsim::ClassicCard::Bytes& apdu) -> std::uint16_t {
        if (apdu.size() > 5 && apdu[1] == 0x20 && apdu[3] == 0x03)
            verified = true;
        const bool writes = apdu.size() > 1 && (apdu[1] == 0xD6 || apdu[1] == 0xE0 || apdu[1] == 0xE4);
        return !verified && writes ? 0x6982 : 0;
    };
    p15.reset(new SCPkcs15Card(card.get()));
    ASSERT_EQ(p15->ReadProfileList(), 0);
    app = p15->GetProfile(0);
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->ReadProfile(true), 0);
    EXPECT_EQ(Show(Listing()), Show(listedAfter)) << "the lists are not read from the ODF's copy";
    EXPECT_NE(Show(Held()), Show(heldAfter)) << "nothing was left to write again";
    SCPkcs15AuthObject* pin = nullptr;
    ASSERT_EQ(app->FindAuthObject(0, &pin), 0);
    ASSERT_EQ(app->VerifyPin(pin, kUser, true, nullptr), 0);
    EXPECT_EQ(Show(Held()), Show(heldAfter)) << "the ODF's copy stays after the login";
    sim->fault = nullptr;
    ASSERT_NO_FATAL_FAILURE(Reconnect());
    ASSERT_NO_FATAL_FAILURE(ReadApplication());
    EXPECT_EQ(Show(Listing()), Show(listedAfter));
    EXPECT_EQ(Show(Held()), Show(heldAfter));
    ASSERT_NO_FATAL_FAILURE(CardKeySigns());
}

// A card that refuses to make the journal file (security status not
// satisfied): the generation and the import go on without a journal, send
// nothing to the journal they could not make, complete, and leave no
// journal on the card; the new key is listed once and the card key signs.
TEST_F(ClassicPulled, RefusedJournalLetsTheChangeGoOnWithoutIt)
{
    for (size_t i = 0; i < 2; ++i) {
        const Operation& op = kOperations[i];
        SCOPED_TRACE(op.name);
        *sim = personalised;
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> listedBefore = Listing(), heldBefore = Held();
        int refused = 0;
        sim->fault = [&](const cardsim::ClassicCard::Bytes& apdu) -> std::uint16_t {
            if (!makesJournal(apdu))
                return 0;
            ++refused;
            return 0x6982;
        };
        const size_t mark = scripted::script().sent.size();
        ASSERT_EQ(op.run(app), 0) << "the refused journal ended the call";
        EXPECT_EQ(refused, 1) << "the journal asked for other than once in the call";
        for (size_t c = mark; c < scripted::script().sent.size(); ++c) {
            const scripted::Bytes& apdu = scripted::script().sent[c];
            const bool selectsJournal = apdu.size() >= 7 && apdu[1] == 0xA4 && apdu[apdu.size() - 2] == 0x5F &&
                                        apdu[apdu.size() - 1] == 0xF0;
            EXPECT_FALSE(selectsJournal) << "command " << c - mark + 1 << " goes to a journal the card refused: "
                                         << scripted::toHex(apdu);
        }
        sim->fault = nullptr;
        for (const std::string& l : Held())
            EXPECT_EQ(l.find("5FF0"), std::string::npos) << "a journal is on the card: " << l;
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(ReadApplication());
        const std::vector<std::string> listed = Listing();
        EXPECT_NE(listed, listedBefore) << "the call lists nothing new";
        EXPECT_EQ(std::count(listed.begin(), listed.end(), std::string("private ") + kNew), 1) << Show(listed);
        ASSERT_NO_FATAL_FAILURE(CardKeySigns());
    }
}

}  // namespace
