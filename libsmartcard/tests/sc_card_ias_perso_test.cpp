// IAS-ECC personalisation on the card simulator: PIN and PUK objects with their
// limits, rules and existence checks, and a full personalisation of an empty
// card that ends personalised, with no PIN in the APDU log.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "cardsim_ias.h"
#include "sc_card_ias.h"
#include "scripted_ias.h"
#include "scripted_reader.h"

namespace {

using cardsim::IasCard;
using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::toHex;

class IasPerso : public scripted::IasSimFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    InsertIas(false);
  }
  void selectApplet() { ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK); }
  std::string docpRules(unsigned int sdo)
  {
    const auto docp = sim->Components(sdo, 0xA0);
    return docp.count(0xA1) != 0 ? toHex(docp.at(0xA1)) : "";
  }
};

TEST_F(IasPerso, PinLimitsAndRules)
{
  selectApplet();
  SCCard::PinInitParams params;
  EXPECT_EQ(card->InitializePinSdo(0x03, params, "123", -1, nullptr), SC_E_PIN_TOO_SHORT);
  EXPECT_TRUE(sim->PutDataBodies().empty());

  // No text: try limit 0 and no usage parameters.
  SCCard::PinInitParams empty;
  ASSERT_EQ(card->InitializePinSdo(0x03, empty, nullptr, 0, nullptr), SC_OK);
  const auto docp = sim->Components(0xBF8103, 0xA0);
  EXPECT_EQ(toHex(docp.at(0x9A)), "00");
  EXPECT_EQ(toHex(docp.at(0x9B)), "00");
  EXPECT_TRUE(sim->Components(0xBF8103, 0x7F41).empty());
  EXPECT_EQ(empty.pinTryLimit, 0);
  EXPECT_NE(empty.pinFlags & 0x20, 0);
  EXPECT_NE(empty.pinFlags & 0x02, 0) << "no second reference: no PUK";
  // Own reference as the first access reference (marked with 10).
  EXPECT_EQ(docpRules(0xBF8103), "8C 08 F3 13 00 FF FF 00 C0 13");

  // Both interfaces: the 8C rule and its 9C twin, 20 bytes; with a PUK.
  SCSecurityObjectInfo profile(0x04, SC_REF_NONE, SC_REF_NONE);
  profile.allowContactlessInterface();
  SCCard::PinInitParams withPuk;
  withPuk.unblockReference = 0x05;
  withPuk.pukReference = 0x05;
  withPuk.pukValue = "87654321";
  withPuk.pukValueLength = -1;
  withPuk.pinMaxLength = -2;
  withPuk.pukFlags = 0;  // the PUK names itself in its rule
  ASSERT_EQ(card->InitializePinSdo(0x04, withPuk, "2468", -1, &profile), SC_OK);
  EXPECT_EQ(docpRules(0xBF8104), "8C 08 F3 14 00 15 FF 00 C0 15 9C 08 F3 14 00 15 FF 00 C0 15");
  EXPECT_EQ(docpRules(0xBF8105), "8C 06 F3 15 00 FF FF 00 9C 06 F3 15 00 FF FF 00");
  EXPECT_EQ(withPuk.pukTryLimit, 3);
  EXPECT_EQ(toHex(sim->Components(0xBF8104, 0x7F41).at(0x80)), "7F") << "the card's maximum";
  EXPECT_EQ(withPuk.pinMaxLength, 127);
  EXPECT_EQ(withPuk.pinTryLimit, 3);
  // The new PIN and PUK work on the card.
  EXPECT_EQ(card->VerifyPin(0x04, "2468", -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x05, "87654321", -1), SC_OK);
}

TEST_F(IasPerso, ExistenceFlags)
{
  selectApplet();
  const size_t before = sim->PutDataBodies().size();
  SCCard::PinInitParams mustNotExist;
  mustNotExist.pinFlags = 0x10000;
  EXPECT_EQ(card->InitializePinSdo(IasCard::kUserPin, mustNotExist, "5555", -1, nullptr),
            SC_E_PIN_ALREADY_INITIALIZED);
  EXPECT_EQ(sim->PutDataBodies().size(), before) << "nothing written";
  SCCard::PinInitParams mustExist;
  mustExist.pinFlags = 0x20000;
  EXPECT_EQ(card->InitializePinSdo(0x07, mustExist, "5555", -1, nullptr), SC_E_PIN_NOT_INITIALIZED);
  EXPECT_EQ(sim->PutDataBodies().size(), before);
  // Must exist and does, but is not verified: the try count comes back.
  SCCard::PinInitParams first;
  ASSERT_EQ(card->InitializePinSdo(0x07, first, "1111", -1, nullptr), SC_OK);
  SCCard::PinInitParams replace;
  replace.pinFlags = 0x20000;
  EXPECT_EQ(card->InitializePinSdo(0x07, replace, "5555", -1, nullptr), 3);
  // Verified: replaced (the card reports the object, it is deleted and written again).
  ASSERT_EQ(card->VerifyPin(0x07, "1111", -1), SC_OK);
  SCCard::PinInitParams again;
  again.pinFlags = 0x20000;
  ASSERT_EQ(card->InitializePinSdo(0x07, again, "5555", -1, nullptr), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x07, "5555", -1), SC_OK);
  // An object without value counts as not initialised.
  SCCard::PinInitParams blank;
  ASSERT_EQ(card->InitializePinSdo(0x09, blank, nullptr, 0, nullptr), SC_OK);
  SCCard::PinInitParams needValue;
  needValue.pinFlags = 0x20000;
  EXPECT_EQ(card->InitializePinSdo(0x09, needValue, "5555", -1, nullptr), SC_E_PIN_NOT_INITIALIZED);
  // Written twice: the card reports the object, the driver deletes and writes again.
  SCCard::PinInitParams plain;
  ASSERT_EQ(card->InitializePinSdo(0x08, plain, "1111", -1, nullptr), SC_OK);
  SCCard::PinInitParams second;
  ASSERT_EQ(card->InitializePinSdo(0x08, second, "2222", -1, nullptr), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x08, "2222", -1), SC_OK);
}

TEST_F(IasPerso, EmptyCardIsPersonalised)
{
  sim->SetAppletInstalled(false);
  sim->SetMfPresent(false);
  sim->SetPersonalized(false);
  SCSecurityObjectInfo profile(0x01, SC_REF_NONE, SC_REF_NONE);
  ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(profile.objects, 2, 0x01, 0x12, 0x34));
  SCSecurityObjectInfo none(0x01, SC_REF_NONE, SC_REF_NONE);
  EXPECT_EQ(card->InitializeCard(0x80000010ULL, none, SCFileLifeStatus(3), nullptr, 0, nullptr, 0, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, 0),
            SC_E_BAD_PARAMS);

  ASSERT_EQ(card->SelectCardManagerApplet(nullptr), SC_OK);
  startLog();
  card->SetLogFlags(1);
  SCCard::PinInitParams user;
  const char* const userPin = "735911";
  ASSERT_EQ(card->InitializeCard(0x80000010ULL, profile, SCFileLifeStatus(3), nullptr, 0, nullptr, 0, nullptr,
                                 nullptr, userPin, &user, nullptr, 0),
            SC_OK);
  EXPECT_EQ(card->GetCardLifeCycleState(), SCCard_IAS::STATE_PERSONALIZED);
  // The card agrees: MF, challenge, the PIN.
  EXPECT_EQ(card->UpdateCardLifeCycleState(), SC_OK);
  EXPECT_EQ(card->GetCardLifeCycleState(), SCCard_IAS::STATE_PERSONALIZED);
  EXPECT_EQ(card->VerifyPin(0x01, userPin, -1), SC_OK);
  // The PIN-list policy names PIN 1 under environment 2.
  bool pinList = false;
  for (const Bytes& c : script().sent) {
    if (c.size() == 5 + 56 && c[1] == 0xDA && c[2] == 0x01 && c[3] == 0x00) {
      pinList = true;
      EXPECT_EQ(toHex(Bytes(c.begin() + 5 + 4, c.begin() + 5 + 8)), "01 00 00 00");
    }
  }
  EXPECT_TRUE(pinList);
  std::string all;
  for (const std::string& l : logLines())
    all += l + "\n";
  for (char& ch : all)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(all.find("37 33 35 39 31 31"), std::string::npos) << "the PIN in the log";
  EXPECT_NE(all.find("00 44 00 00"), std::string::npos) << "activation is logged";

  // Activation is left out for another life status.
  card.reset();
  sim.reset(new IasCard(0));
  sim->SetAppletInstalled(false);
  sim->SetMfPresent(false);
  sim->SetPersonalized(false);
  SCCard* made = nullptr;
  ASSERT_EQ(SCCard_IAS::CreateClassIfRecognizedCard(m_reader, &made), SC_OK);
  card.reset(static_cast<SCCard_IAS*>(made));
  ASSERT_EQ(card->AttachToReader(m_reader, false), SC_OK);
  ASSERT_EQ(card->SelectCardManagerApplet(nullptr), SC_OK);
  SCCard::PinInitParams user2;
  ASSERT_EQ(card->InitializeCard(0x80000010ULL, profile, SCFileLifeStatus(1), nullptr, 0, nullptr, 0, nullptr,
                                 nullptr, userPin, &user2, nullptr, 0),
            SC_OK);
  EXPECT_EQ(card->GetCardLifeCycleState(), SCCard_IAS::STATE_SELECTABLE);
}

TEST_F(IasPerso, MfObjectsRefuseAnUnknownHash)
{
  selectApplet();
  SCSecurityObjectInfo profile(0x01, SC_REF_NONE, SC_REF_NONE);
  profile.setSmDhParamsRef(0x02);
  profile.setSmDhHashAlgo(static_cast<SCHashAlgo>(2));
  script().sent.clear();
  EXPECT_EQ(card->CreateMfObjects(profile, nullptr, 0, nullptr, nullptr, 0, nullptr), SC_E_UNSUPPORTED_HASH_ALGO);
  EXPECT_TRUE(script().sent.empty());
}

}  // namespace
