// The suite's device class and the utility service over a module whose every
// answer comes from the input (fake/karven_pins_fake.cpp): slot and token
// records, PIN lists of any length, PIN records, statuses, vendor call
// results and token data. Whatever the module answers, the PIN list stays
// within its arrays, the PIN state and limits stay in range and every code
// is one the service knows.
#include <dlfcn.h>

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "cards/KarvenPKCS11Device.h"
#include "cards/Pkcs11Utils.h"
#include "tools/fuzz/roundtrip.h"

namespace {

using FeedFn = void (*)(const unsigned char*, std::size_t);

FeedFn loadFake()
{
  // Kept for the process: the module table and the device hold its functions.
  void* fake = dlopen(KARVEN_PINS_FAKE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  FUZZ_CHECK(fake != nullptr);
  auto feed = reinterpret_cast<FeedFn>(dlsym(fake, "karven_pins_feed"));
  FUZZ_CHECK(feed != nullptr);
  feed(nullptr, 0);
  FUZZ_CHECK(Pkcs11Utils::Instance().initLibrary(QStringLiteral(KARVEN_PINS_FAKE)) == Pkcs11Utils::P11R_OK);
  FUZZ_CHECK(Pkcs11Utils::Instance().isKarvenModule());
  return feed;
}

bool known(Pkcs11Ret code) { return code == 0 || (code >= 2 && code <= 18); }

bool inRange(PKCS11Device::PINState state)
{
  return state >= PKCS11Device::PINSTATE_OK && state <= PKCS11Device::PINSTATE_EXPIRED;
}

// The PIN lists the device read: within their arrays, and the administrator
// PIN (when there is one before the last place) moved to the end.
void checkLists(const KarvenPKCS11Device& device, int slots)
{
  for (int slot = 0; slot < slots; ++slot) {
    const KP11_PINInfo* list = device.pinInfo(slot);
    if (list == nullptr)
      continue;
    FUZZ_CHECK(list->count <= list->capacity);
    FUZZ_CHECK(list->count <= KarvenPKCS11Device::kMaxPins);
    for (unsigned long i = 0; i + 1 < list->count; ++i)
      FUZZ_CHECK(list->infos[i].userType != CKU_SO || list->infos[list->count - 1].userType == CKU_SO);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 4096)
    return 0;
  static const FeedFn feed = loadFake();
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();

  // The service: PIN state and limits, token data and the token list.
  feed(data, size);
  int count = 0;
  const Pkcs11Ret listed = p11.initSlots(count);
  FUZZ_CHECK(known(listed));
  for (int slot = 0; slot < count; ++slot) {
    QString label, serial, description, model, maker;
    FUZZ_CHECK(known(p11.getTokenInfo(slot, label, serial, description, model, maker)));
    int minLen = -1, maxLen = -1, tries = -1;
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
    bool cannotUnblock = false;
    const Pkcs11Ret info = p11.getPinInfo(minLen, maxLen, state, tries, cannotUnblock);
    FUZZ_CHECK(known(info));
    if (info == Pkcs11Utils::P11R_OK) {
      FUZZ_CHECK(inRange(state));
      FUZZ_CHECK(minLen >= 0 && minLen <= 255 && maxLen >= 0 && maxLen <= 255);
      FUZZ_CHECK(tries >= 0);
      FUZZ_CHECK(tries == 0 || state == PKCS11Device::PINSTATE_OK || state == PKCS11Device::PINSTATE_EXPIRED);
    }
    bool notActivated = false, agent = false, cloud = false;
    FUZZ_CHECK(known(p11.getTokenData(notActivated, agent, cloud)));
  }
  QList<TokenDescription> tokens;
  FUZZ_CHECK(known(p11.getTokenList(tokens, (size & 1) != 0, (size & 2) != 0)));
  FUZZ_CHECK(tokens.size() <= count || listed != Pkcs11Utils::P11R_OK);

  // The device on its own: PIN lists, statuses, unblocking and card set-up
  // (without the service's message boxes).
  static KarvenPKCS11Device device;
  static const bool loaded = device.initLib(KARVEN_PINS_FAKE) == 0;
  FUZZ_CHECK(loaded);
  feed(data, size);
  if (device.initSlots(1) != 0 || device.slotNum <= 0)
    return 0;
  const int slots = device.slotNum;
  if (device.openSession(0, false) == 0) {
    (void)device.getPINList();
    checkLists(device, slots);
    unsigned long status = 0;
    (void)device.unlockPin("12345678", "1234", 0, &status);
    checkLists(device, slots);
    bool expired = false;
    (void)device.initCard("000000", "1234", "12345678", 0, &status, &expired);
    checkLists(device, slots);
  }
  (void)device.closeSession();
  return 0;
}
