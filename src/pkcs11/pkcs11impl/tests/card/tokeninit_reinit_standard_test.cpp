// Reinitialising a ClassIC standard token: the default profile is written
// again and its SO and user PIN objects take over the attributes of the old
// global PIN objects on the same path; local ones are not taken over.
#include <gtest/gtest.h>

#include <string>

#include "libpkcs15/asnpkcs15pinattributes.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/tokeninit_card.h"

using initcard::Record;

namespace {

constexpr int kSetcos = 1;
constexpr int kClassic = 4;
const char* const kSoPin = "87654321";

SCardManager& mgr() { return SCardManager::GetInstance(); }

unsigned long flagsOf(const SCPkcs15AuthObject* pin)
{
  return static_cast<unsigned long>(pin->typeAttributes.pinFlags.getBitFlags());
}

long intOf(const ASNinteger& i) { return static_cast<long>(static_cast<unsigned long long>(i)); }

// A standard token written on the card double as on an empty ClassIC card;
// `changeUser` edits the user PIN object before it is written.
template <class Change>
SCPkcs15App* writeToken(Record& rec, Change changeUser, unsigned char* soReference = nullptr)
{
  SCSecurityObjectInfo security;
  SCPkcs15App::BuildDefaultSecurityInfo(kClassic, security, -1);
  SCPkcs15App* app = nullptr;
  if (rec.p15().CreateNewDefaultPkcs15Profile(&app, security, "Token") < 0 || !app) return nullptr;
  SCPkcs15AuthObject* so = nullptr;
  SCPkcs15AuthObject* user = nullptr;
  if (app->FindAuthObject(1, &so) < 0 || !so || app->FindAuthObject(0, &user) < 0 || !user) return nullptr;
  const auto soRef = static_cast<unsigned char>(app->GetPinReference(so));
  rec.pin(soRef, kSoPin);
  if (soReference) *soReference = soRef;
  changeUser(*user);
  SCCard::PinInitParams soParams, userParams;
  soParams.pinTryLimit = 10;
  soParams.adminReference = security.getAdmObjectRef();
  userParams.adminReference = security.getAdmObjectRef();
  if (rec.p15().WriteCardDir() < 0 || app->WriteProfile(nullptr, &userParams, kSoPin, &soParams) < 0) return nullptr;
  mgr().RefreshReaderInfo(&rec.info, -1, true);  // the reader record lists the new application
  return app;
}

// The user PIN object of a fresh reading of the card.
const SCPkcs15AuthObject* userPinOnCard(SCPkcs15Card& fresh)
{
  if (fresh.ReadProfileList() < 0 || fresh.GetProfileCount() < 1) return nullptr;
  SCPkcs15App* app = fresh.GetProfile(0);
  SCPkcs15AuthObject* user = nullptr;
  if (!app || app->ReadProfile(true) < 0 || app->FindAuthObject(0, &user) < 0) return nullptr;
  return user;
}

}  // namespace

TEST(ReinitStandardToken, GlobalPinAttributesAreTakenOver)
{
  constexpr unsigned long kKept = 0x92F;
  struct Case {
    const char* name;
    bool local;  // the old user PIN object is local: nothing is taken over
  } cases[] = {{"global user PIN", false}, {"local user PIN", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record rec(kClassic);
    unsigned long oldFlags = 0, defaultFlags = 0;
    long defaultMin = -1;
    unsigned char soRef = 0;
    SCPkcs15App* app = writeToken(rec, [&](SCPkcs15AuthObject& user) {
      defaultFlags = flagsOf(&user);
      defaultMin = intOf(user.typeAttributes.minLength);
      // Padding and case sensitivity toggled, a longer minimum and another
      // reference; the initialized and integrity bits are not kept.
      oldFlags = defaultFlags ^ (ASNPkcs15PinAttributes::PIN_NEEDS_PADDING | ASNPkcs15PinAttributes::PIN_CASE_SENSITIVE |
                                 ASNPkcs15PinAttributes::PIN_INITIALIZED |
                                 ASNPkcs15PinAttributes::PIN_INTEGRITY_PROTECTED);
      if (c.local) oldFlags |= ASNPkcs15PinAttributes::PIN_LOCAL;
      user.typeAttributes.pinFlags.clean();
      user.typeAttributes.pinFlags.build(oldFlags);
      user.typeAttributes.minLength = static_cast<unsigned long long>(defaultMin + 2);
      user.typeAttributes.pinReference = 0x05ull;
      user.typeAttributes.wasPinReference = true;
    }, &soRef);
    ASSERT_NE(app, nullptr) << rec.card->log();

    ASSERT_EQ(mgr().ReinitStandardToken(&rec.info, 0, "Again", kSoPin, -1), CKR_OK) << rec.card->log();
    SCPkcs15Card fresh(rec.card);
    const SCPkcs15AuthObject* user = userPinOnCard(fresh);
    ASSERT_NE(user, nullptr) << rec.card->log();
    if (c.local) {
      EXPECT_EQ(flagsOf(user), defaultFlags);
      EXPECT_EQ(intOf(user->typeAttributes.minLength), defaultMin);
    } else {
      EXPECT_EQ(flagsOf(user), (oldFlags & kKept) | (defaultFlags & ~kKept));
      EXPECT_EQ(intOf(user->typeAttributes.minLength), defaultMin + 2);
      EXPECT_EQ(intOf(user->typeAttributes.pinReference), 0x05);
    }
    char label[64] = {};
    const long n = fresh.GetProfile(0)->GetApplicationLabel(label, sizeof label - 1);
    EXPECT_EQ(std::string(label, n > 0 ? static_cast<std::size_t>(n) : 0), "Again");
    EXPECT_EQ(rec.card->pins[soRef].value, kSoPin) << "the SO PIN on the card stays";
  }
}

TEST(ReinitStandardToken, RefusalsLeaveTheCardAlone)
{
  Record rec(kClassic);
  ASSERT_NE(writeToken(rec, [](SCPkcs15AuthObject&) {}), nullptr) << rec.card->log();
  rec.card->clearLog();
  EXPECT_EQ(mgr().ReinitStandardToken(&rec.info, 0, "Again", nullptr, 0), CKR_PIN_INCORRECT);
  EXPECT_EQ(mgr().ReinitStandardToken(&rec.info, 0, "Again", "00000000", -1), CKR_PIN_INCORRECT);
  EXPECT_EQ(mgr().ReinitStandardToken(&rec.info, 3, "Again", kSoPin, -1), CKR_TOKEN_NOT_RECOGNIZED);
  EXPECT_EQ(mgr().ReinitStandardToken(nullptr, 0, "Again", kSoPin, -1), CKR_FUNCTION_FAILED);
  EXPECT_EQ(rec.card->writes(), "");

  // Another card type is not rebuilt this way.
  Record setcos(kSetcos, 2);
  setcos.pin(2, kSoPin);
  ASSERT_EQ(mgr().AddStandardToken(&setcos.info, "Token", kSoPin, -1), CKR_OK) << setcos.card->log();
  setcos.card->clearLog();
  EXPECT_EQ(mgr().ReinitStandardToken(&setcos.info, 0, "Again", kSoPin, -1), CKR_TOKEN_WRITE_PROTECTED);
  EXPECT_EQ(setcos.card->writes(), "");
}
