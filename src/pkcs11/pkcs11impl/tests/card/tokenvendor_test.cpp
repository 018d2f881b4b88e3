// The card token's vendor data: token data items on blank, not activated and
// initialised cards, activation (and a card that does not move on), the
// qualified-part characteristics and the end of a card's use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/slotmgr_sim.h"
#include "src/pkcs11/pkcs11impl/tests/card/template_card.h"
#include "src/pkcs11/pkcs11impl/tests/card/tokeninit_card.h"

namespace {

constexpr int kSetcos = 1;
constexpr int kIas = 7;

class TokenVendorTest : public slotsim::Fixture {
protected:
  void insert(int type, long lifeStatus, unsigned char soRef, unsigned char terminator = 0,
              const char* name = "Vendor Reader")
  {
    info = SCardManager::GetInstance().GetReaders().AddCardInfo(name);
    ASSERT_NE(info, nullptr);
    card = initcard::attach(*info, type, soRef, terminator);
    card->lifeStatus = lifeStatus;
    if (type == kIas) {
      // A personalised IAS-ECC card answers the directory selection with a
      // status word of its own before activation.
      card->failSelect[{0x3F00, 0x2F00}] = sc_detail::code(0xE000000000016A86ULL);
    }
    ASSERT_EQ(token.Setup(name, 0), 0);
  }
  // One byte read into a buffer of one byte.
  CK_RV readBool(CK_ATTRIBUTE_TYPE type, CK_BBOOL* value)
  {
    CK_ULONG len = 1;
    *value = 0x55;
    const CK_RV rv = token.GetTokenAttribute(type, value, &len);
    if (rv == CKR_OK) {
      EXPECT_EQ(len, 1u);
    }
    return rv;
  }
  CK_RV writeBool(CK_ATTRIBUTE_TYPE type, CK_BBOOL value) { return token.SetTokenAttribute(type, &value, 1); }

  SCReaderInfo* info = nullptr;
  initcard::InitCard* card = nullptr;
  CPkcs15Token token;
};

TEST_F(TokenVendorTest, UnboundAndAbsentTokens)
{
  CK_ULONG len = 1, flags = 7;
  CK_BYTE b = 0;
  CPkcs15Token unbound;
  EXPECT_EQ(unbound.GetTokenAttribute(CKA_KARVEN_NOT_ACTIVATED, &b, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(unbound.GetTokenAttribute(CKA_KARVEN_NOT_ACTIVATED, &b, &len), CKR_GENERAL_ERROR);
  EXPECT_EQ(unbound.SetTokenAttribute(CKA_KARVEN_NOT_ACTIVATED, &b, 1), CKR_GENERAL_ERROR);
  EXPECT_EQ(unbound.GetAdditionalCharacteristics(1, &flags), CKR_GENERAL_ERROR);
  EXPECT_EQ(unbound.GetAdditionalCharacteristics(3, &flags), CKR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(unbound.TerminateUsage(nullptr, 0), CKR_GENERAL_ERROR);
  EXPECT_EQ(unbound.Activate(0, 0), CKR_FUNCTION_NOT_SUPPORTED);
  CPkcs15Token absent;
  ASSERT_EQ(absent.Setup("No Such Reader", 0), 0);
  EXPECT_EQ(absent.GetTokenAttribute(CKA_KARVEN_NOT_ACTIVATED, &b, &len), CKR_TOKEN_NOT_PRESENT);
  EXPECT_EQ(absent.TerminateUsage(nullptr, 0), CKR_TOKEN_NOT_PRESENT);
}

TEST_F(TokenVendorTest, BlankCard)
{
  insert(kSetcos, 3, 2);
  ASSERT_EQ(token.IsTokenPresent(), CKR_INTERNAL_CARD_NOT_INITIALIZED);
  struct Case {
    CK_ATTRIBUTE_TYPE type;
    CK_RV rv;
    CK_BBOOL value;  // for CKR_OK
  };
  const Case reads[] = {
      {CKA_KARVEN_NOT_ACTIVATED, CKR_OK, CK_FALSE},
      {CKA_KARVEN_NOVARI_TOKEN, CKR_OK, CK_TRUE},  // a blank card counts as the maker's
      {CKA_KARVEN_AGENT_AUTHENTICATED, CKR_OK, CK_FALSE},
      {CKA_KARVEN_ACTIVATE_FOLLOWS_INITIALIZE, CKR_OK, CK_FALSE},
      {CKA_KARVEN_SECURE_MESSAGING_AVAILABLE, CKR_OK, CK_FALSE},
      {CKA_KARVEN_SECURE_MESSAGING_ENABLED, CKR_OK, CK_FALSE},
      {CKA_KARVEN_SYSAUTH_KEY_DERIVATION_DATA, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {CKA_KARVEN_QUALIFIED_OBJECT, CKR_ATTRIBUTE_TYPE_INVALID, 0},
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(c.type);
    CK_BBOOL v = 0;
    EXPECT_EQ(readBool(c.type, &v), c.rv);
    if (c.rv == CKR_OK) {
      EXPECT_EQ(v, c.value);
    }
  }
  // The agent key is sensitive while no agent is authenticated.
  unsigned char key[48];
  CK_ULONG keyLen = sizeof key;
  EXPECT_EQ(token.GetTokenAttribute(CKA_KARVEN_SYSAUTH_KEY, key, &keyLen), CKR_ATTRIBUTE_SENSITIVE);
  // Two-call form: a buffer of length 0 learns the length.
  CK_BBOOL b = 0;
  CK_ULONG len = 0;
  EXPECT_EQ(token.GetTokenAttribute(CKA_KARVEN_NOT_ACTIVATED, &b, &len), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 1u);
  len = 0;
  EXPECT_EQ(token.GetTokenAttribute(CKA_KARVEN_NOT_ACTIVATED, nullptr, &len), CKR_OK);
  EXPECT_EQ(len, 1u);
  // Only reading goes on with a card that holds no application.
  CK_ULONG flags = 0;
  EXPECT_EQ(writeBool(CKA_KARVEN_NOT_ACTIVATED, CK_FALSE), CKR_INTERNAL_CARD_NOT_INITIALIZED);
  EXPECT_EQ(token.GetAdditionalCharacteristics(1, &flags), CKR_INTERNAL_CARD_NOT_INITIALIZED);
  EXPECT_EQ(token.TerminateUsage(nullptr, 0), CKR_INTERNAL_CARD_NOT_INITIALIZED);
  EXPECT_EQ(card->writes(), "");
}

TEST_F(TokenVendorTest, ActivationOfANotActivatedCard)
{
  struct Case {
    const char* name;
    bool cardMovesOn;
    CK_RV rv;
    long stateAfter;
  };
  const Case cases[] = {
      {"the card is activated", true, CKR_OK, 3},
      // The card manager reports success whatever the card did: the state
      // read back decides.
      {"the card stays not activated", false, CKR_FUNCTION_FAILED, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    insert(kIas, 2, 0, 0, c.name);
    card->activationWorks = c.cardMovesOn;
    ASSERT_EQ(token.IsTokenPresent(), CKR_INTERNAL_CARD_NOT_ACTIVATED);
    CK_BBOOL v = 0;
    ASSERT_EQ(readBool(CKA_KARVEN_NOT_ACTIVATED, &v), CKR_OK);
    EXPECT_EQ(v, CK_TRUE);
    ASSERT_EQ(readBool(CKA_KARVEN_NOVARI_TOKEN, &v), CKR_OK);
    EXPECT_EQ(v, CK_TRUE);
    const CK_BBOOL twoBytes[2] = {0, 0};
    EXPECT_EQ(token.SetTokenAttribute(CKA_KARVEN_NOT_ACTIVATED, const_cast<CK_BBOOL*>(twoBytes), 2),
              CKR_ATTRIBUTE_VALUE_INVALID);
    EXPECT_EQ(writeBool(CKA_KARVEN_AGENT_AUTHENTICATED, CK_TRUE), CKR_ATTRIBUTE_READ_ONLY);
    EXPECT_EQ(writeBool(CKA_KARVEN_NOT_ACTIVATED, CK_TRUE), CKR_OK);
    EXPECT_EQ(card->writes(), "") << "TRUE changes nothing";
    token.m_loggedInUser = CKU_KARVEN_PERSONALIZATION_AGENT;
    EXPECT_EQ(writeBool(CKA_KARVEN_NOT_ACTIVATED, CK_FALSE), c.rv);
    EXPECT_EQ(card->writes(), "ACTIVATE");
    EXPECT_EQ(card->lifeStatus, c.stateAfter);
    if (c.rv == CKR_OK) {
      EXPECT_EQ(token.m_loggedInUser, ~0UL) << "activation ends every login";
    }
  }
}

// The agent's key is taken on the card it is for, one that is not
// activated yet: the refresh's "not activated" does not answer for it. (The
// double is no GlobalPlatform card, so a key of the right length ends at
// the missing channel.)
TEST_F(TokenVendorTest, AgentKeyOnANotActivatedCard)
{
  insert(kIas, 2, 0, 0, "Agent Reader");
  ASSERT_EQ(token.IsTokenPresent(), CKR_INTERNAL_CARD_NOT_ACTIVATED);
  unsigned char key[48] = {1, 2, 3};
  EXPECT_EQ(token.SetTokenAttribute(CKA_KARVEN_SYSAUTH_KEY, key, 16), CKR_KEY_FUNCTION_NOT_PERMITTED);
  EXPECT_EQ(token.SetTokenAttribute(CKA_KARVEN_SYSAUTH_KEY, key, 48), CKR_KEY_FUNCTION_NOT_PERMITTED);
  EXPECT_EQ(card->writes(), "");
}

TEST_F(TokenVendorTest, InitialisedCard)
{
  insert(kSetcos, 3, 2, 1);
  initcard::setPin(card, 2, "87654321", true);
  ASSERT_EQ(token.IsTokenPresent(), CKR_INTERNAL_CARD_NOT_INITIALIZED);
  templatecard::Template t("SoPin = 87654321\n[A]\nUserPin = 1234\nUserPinIsLocal = no\n");
  ASSERT_TRUE(t.ok());
  ASSERT_EQ(SCardManager::GetInstance().AddParametrizedToken(info, 0, &t.sections(), nullptr, 0), CKR_OK);
  SCardManager::GetInstance().RefreshReaderInfo(info, -1, true);
  ASSERT_EQ(token.IsTokenPresent(), CKR_OK);

  // Token data of an activated card with the maker's application.
  CK_BBOOL v = 0;
  ASSERT_EQ(readBool(CKA_KARVEN_NOT_ACTIVATED, &v), CKR_OK);
  EXPECT_EQ(v, CK_FALSE);
  ASSERT_EQ(readBool(CKA_KARVEN_NOVARI_TOKEN, &v), CKR_OK);
  EXPECT_EQ(v, CK_TRUE);
  for (CK_ATTRIBUTE_TYPE type : {CKA_KARVEN_NOT_ACTIVATED, CKA_KARVEN_AGENT_AUTHENTICATED, CKA_KARVEN_NOVARI_TOKEN,
                                 CKA_KARVEN_SECURE_MESSAGING_ENABLED}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(writeBool(type, CK_FALSE), CKR_ATTRIBUTE_READ_ONLY);
  }
  EXPECT_EQ(writeBool(CKA_KARVEN_QUALIFIED_OBJECT, CK_FALSE), CKR_ATTRIBUTE_TYPE_INVALID);
  // The double is no GlobalPlatform card: no agent can authenticate to it.
  unsigned char key[16] = {1, 2, 3};
  EXPECT_EQ(token.SetTokenAttribute(CKA_KARVEN_SYSAUTH_KEY, key, sizeof key), CKR_KEY_FUNCTION_NOT_PERMITTED);
  CK_ULONG keyLen = sizeof key;
  EXPECT_EQ(token.GetTokenAttribute(CKA_KARVEN_SYSAUTH_KEY, key, &keyLen), CKR_ATTRIBUTE_SENSITIVE);

  if (!info->GetMfHeader() || SCReaderInfo::IsMfHeaderAbsent(info->GetMfHeader()))
    info->SetMfHeader(new initcard::MfHeader(2, 1));
  card->clearLog();
  ASSERT_EQ(token.TerminateUsage(nullptr, 0), CKR_OK) << card->log();
  EXPECT_EQ(card->writes(), "") << "a null PIN leaves the card as it is";
  CK_UTF8CHAR wrong[] = "9999";
  EXPECT_EQ(token.TerminateUsage(wrong, 4), CKR_PIN_INCORRECT);
  EXPECT_EQ(card->writes(), "");
  // A PIN longer than the short buffer takes the other way to the card.
  std::string longPin(40, '7');
  EXPECT_EQ(token.TerminateUsage(reinterpret_cast<CK_UTF8CHAR*>(&longPin[0]), 40), CKR_PIN_INCORRECT);
  CK_UTF8CHAR right[] = "1234";
  EXPECT_EQ(token.TerminateUsage(right, ~0UL), CKR_PIN_LEN_RANGE);
  EXPECT_EQ(card->writes(), "");
  EXPECT_EQ(token.TerminateUsage(right, 4), CKR_OK);
  EXPECT_EQ(card->writes(), "TERMINATE");
  CK_ULONG flags = 9;
  EXPECT_EQ(token.GetAdditionalCharacteristics(2, &flags), CKR_OK);
}

}  // namespace
