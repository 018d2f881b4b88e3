// The user PIN of a default profile written to the ClassIC card simulator,
// blocked and unblocked through the application with the SO PIN or its own
// PUK: checked afterwards by the card itself (the new value verifies, the old
// one is refused) and by the RESET RETRY COUNTER command the driver sent.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classic_sim_fixture.h"
#include "cardsim_classic.h"
#include "libsmartcard/sc_card_classic.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "scpkcs15card.h"

namespace {

class ClassicPins : public ClassicSimFixture {
protected:
    // The card with the default profile; with `puk`, the user PIN gets an
    // unblocking PIN of its own besides the SO PIN.
    void Personalise(const char* puk)
    {
        ASSERT_NO_FATAL_FAILURE(AttachClassicSim());
        info.extAuthKeyRef = 0x01;
        info.soPinRef = 0x02;
        info.userPinRef = 0x03;
        info.admObjectRef = 0x04;
        if (puk != nullptr)
            info.userPukRef = 0x05;
        SCCard::PinInitParams so;
        so.pinTryLimit = 3;
        ASSERT_EQ(card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "PIN", 3, nullptr, 0, kSo, &so, nullptr,
                                       nullptr, nullptr, 0),
                  SC_OK);
        p15.reset(new SCPkcs15Card(card.get()));
        ASSERT_EQ(p15->CreateNewDefaultPkcs15Profile(&app, info, "Pins"), 0);
        SCCard::PinInitParams user, soParams;
        user.pinTryLimit = 3;
        if (puk != nullptr) {
            user.pukValue = puk;
            user.pukValueLength = -1;
            user.pukTryLimit = 3;
        }
        soParams.pinTryLimit = 3;
        ASSERT_EQ(p15->WritePkcs15Profile(app, kUser, &user, kSo, &soParams), 0);
        ASSERT_EQ(app->FindAuthObject(0, &userPin), 0);
        ASSERT_NE(userPin, nullptr);
    }
    void SetUp() override { ReaderFixture::SetUp(); }
    void TearDown() override
    {
        p15.reset();
        card.reset();
        ReaderFixture::TearDown();
    }
    // The card's own answer to a value of the user PIN (the PIN's state is
    // restored by a right value only, so wrong ones are tried last).
    long cardVerifies(const char* value) { return card->VerifyPin(0x03, value, -1); }
    // The RESET RETRY COUNTER commands sent since the mark.
    std::vector<scripted::Bytes> resets(std::size_t from) const
    {
        std::vector<scripted::Bytes> out;
        const auto& sent = scripted::script().sent;
        for (std::size_t i = from; i < sent.size(); ++i)
            if (sent[i].size() >= 4 && (sent[i][0] & 0xF0) == 0x00 && sent[i][1] == 0x2C)
                out.push_back(sent[i]);
        return out;
    }

    static constexpr const char* kSo = "87654321";
    static constexpr const char* kUser = "4711";
    std::unique_ptr<SCPkcs15Card> p15;
    SCPkcs15App* app = nullptr;
    SCPkcs15AuthObject* userPin = nullptr;
    SCSecurityObjectInfo info;

    void Block()
    {
        for (const char* wrong : {"0000", "0001", "0002"})
            EXPECT_EQ(cardVerifies(wrong), SC_E_VERIFY_FAILED);
        EXPECT_EQ(card->VerifyPin(0x03, nullptr, 0), SC_E_PIN_BLOCKED);
    }
};

// A blocked user PIN unblocked with the SO PIN, or with its own PUK, takes
// the new value: the card verifies it and refuses the old one, and the
// command that set it carried the new PIN after the unblocking value.
TEST_F(ClassicPins, UnblockSetsTheNewValue)
{
    struct Case {
        const char* name;
        const char* puk;        // the user PUK written with the profile (null: none)
        const char* unblocking; // the value the unblock is given
    } cases[] = {
        {"SO PIN, no PUK", nullptr, kSo},
        {"user PUK", "12345678", "12345678"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh reader and card for every case.
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Personalise(c.puk));
        ASSERT_NO_FATAL_FAILURE(Block());
        const std::size_t mark = scripted::script().sent.size();
        ASSERT_EQ(app->UnblockPin(userPin, c.unblocking, "9753"), 0);
        const auto sent = resets(mark);
        ASSERT_FALSE(sent.empty());
        const scripted::Bytes& last = sent.back();
        ASSERT_GT(last.size(), 5u + 64u) << scripted::toHex(last);
        EXPECT_EQ(last[2], 0x00) << scripted::toHex(last);
        EXPECT_EQ(last[3], 0x03) << scripted::toHex(last);
        const std::string tail(last.end() - 64, last.end());
        EXPECT_EQ(tail.substr(0, 4), "9753") << scripted::toHex(last);
        EXPECT_EQ(cardVerifies("9753"), SC_OK);
        EXPECT_EQ(cardVerifies(kUser), SC_E_VERIFY_FAILED);
    }
}

// A wrong PUK leaves the PIN blocked with its old value and counts the PUK's
// tries down.
TEST_F(ClassicPins, WrongPukChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Personalise("12345678"));
    ASSERT_NO_FATAL_FAILURE(Block());
    EXPECT_EQ(app->UnblockPin(userPin, "87654320", "9753"), SC_E_VERIFY_FAILED);
    EXPECT_EQ(card->VerifyPin(0x03, nullptr, 0), SC_E_PIN_BLOCKED);
    EXPECT_EQ(card->VerifyPin(0x05, nullptr, 0), 2);
}

}  // namespace
