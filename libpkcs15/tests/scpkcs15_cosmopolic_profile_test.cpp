// A new PKCS#15 application on an empty CosmopolIC card (the AuthentIC
// applet with files in directories), whether or not the applet is selected
// when the card is reached: the profile is created and written, and its user
// PIN verifies.
#include <gtest/gtest.h>

#include "libsmartcard/tests/cosmopolic_cardside.h"
#include "libsmartcard/sc_card_cosmopolic.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "scpkcs15app.h"
#include "scpkcs15objectlist.h"
#include "scpkcs15card.h"

namespace {

class CosmopolicProfile : public scripted::ReaderFixture {
protected:
  void Open(bool appletSelected)
  {
    sim.tree = true;
    sim.files.erase(0x5015);
    sim.appletSelected = appletSelected;
    scripted::script().atr = scripted::hex("3B 7B 18 00 00 00 31 E8 54 27 E6 00 00 01 90 00");
    scripted::script().fallback = [this](const scripted::Bytes& c) { return sim.handle(c); };
    connect(SC_RF_PROTO_T0, false);
    SCReaderCardLink* link = nullptr;
    ASSERT_EQ(SCCard::CreateCard(m_reader, &link, false, false), SC_OK);
    card = dynamic_cast<SCCard_CosmopolIC*>(link);
    ASSERT_NE(card, nullptr);
  }

  void CreateAndWrite();

  cosmopolicsim::Card sim;
  SCCard_CosmopolIC* card = nullptr;  // owned by the reader
};

// A default profile created and written; the user PIN verifies.
void CosmopolicProfile::CreateAndWrite()
{
  SCPkcs15Card p15(card);
  SCSecurityObjectInfo info(0x01, 0x04, SC_REF_NONE);
  SCPkcs15App* app = nullptr;
  ASSERT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), 0);
  ASSERT_NE(app, nullptr);
  SCCard::PinInitParams user, so;
  user.pinTryLimit = 3;
  so.pinTryLimit = 3;
  ASSERT_EQ(p15.WritePkcs15Profile(app, "4711", &user, "87654321", &so), 0);
  SCPkcs15AuthObject* pin = nullptr;
  ASSERT_EQ(app->FindAuthObject(0, &pin), 0);
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(app->VerifyPin(pin, "4711", true, nullptr), 0);
  EXPECT_EQ(sim.files.count(0x5015), 1u) << "the application's directory is on the card";
}

TEST_F(CosmopolicProfile, DefaultProfileOnTheSelectedApplet)
{
  ASSERT_NO_FATAL_FAILURE(Open(true));
  CreateAndWrite();
}

// The MF selection that starts the profile finds the applet deselected
// (6A86): the driver selects it again and goes on.
TEST_F(CosmopolicProfile, DefaultProfileWhenTheAppletIsNotSelected)
{
  ASSERT_NO_FATAL_FAILURE(Open(false));
  CreateAndWrite();
  EXPECT_TRUE(sim.appletSelected);
}

}  // namespace
