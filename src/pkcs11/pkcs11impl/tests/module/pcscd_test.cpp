// The module over a real pcscd with the virtual reader driver and the card
// simulator behind it: a card that leaves ends its sessions, a new card
// opens them again.
#include <dlfcn.h>

#include <chrono>
#include <thread>

#include "card_images.h"
#include "smoke_harness.h"
#include "src/pkcs11/pkcs11.h"

namespace {

class ModulePcscd : public smoke::PcscdSuite<ModulePcscd> {
protected:
  static void SetUpTestSuite()
  {
    SetupOrLack("karvenp11_pcscd", {}, "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own");
  }
};

// Polls `call` every 100 ms for at most `ms` until it answers `want`.
template <class F>
CK_RV waitFor(F call, CK_RV want, int ms)
{
  CK_RV rv = call();
  for (int waited = 0; rv != want && waited < ms; waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rv = call();
  }
  return rv;
}

TEST_F(ModulePcscd, CardRemovedAndInsertedAgain)
{
  // A card with the maker's application: the module serves it as a token.
  const std::string image = h.dir + "/maker.img";
  ASSERT_TRUE(cardimages::writeImage(image, cardimages::makerCard()));
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"image=" + image}, "vicc.log"));
  // The module's user configuration lives in the harness's directory.
  ::mkdir((h.dir + "/.KARVEN").c_str(), 0700);
  {
    std::ofstream conf(h.dir + "/.KARVEN/pkcs11.conf");
    conf << "EnableLogging = yes\nLogFileName = " << h.dir << "/module.log\nPKCS15Flags = 0x10000010\n";
  }
  setenv("HOME", h.dir.c_str(), 1);
  void* lib = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
  CK_FUNCTION_LIST* f = nullptr;
  ASSERT_EQ(get(&f), CKR_OK);
  ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);

  CK_SLOT_ID ids[16];
  CK_ULONG n = 16;
  ASSERT_EQ(f->C_GetSlotList(CK_FALSE, ids, &n), CKR_OK);
  CK_SLOT_ID slot = ~0UL;
  // The reader's first slot: the one of the card's first application.
  for (CK_ULONG i = 0; i < n && slot == ~0UL; ++i) {
    CK_SLOT_INFO si;
    ASSERT_EQ(f->C_GetSlotInfo(ids[i], &si), CKR_OK);
    if (std::string(reinterpret_cast<char*>(si.slotDescription), 17) == smoke::kReader) slot = ids[i];
  }
  ASSERT_NE(slot, ~0UL) << "the virtual reader is no slot";
  CK_SESSION_HANDLE s = 0;
  ASSERT_EQ(waitFor([&] { return f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &s); }, CKR_OK, 20000),
            CKR_OK);
  CK_TOKEN_INFO ti;
  ASSERT_EQ(f->C_GetTokenInfo(slot, &ti), CKR_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ti.label), 6), "KARVEN");

  vicc.Stop();
  CK_SESSION_INFO info;
  EXPECT_EQ(waitFor([&] { return f->C_GetSessionInfo(s, &info); }, CKR_SESSION_CLOSED, 20000), CKR_SESSION_CLOSED);
  EXPECT_EQ(f->C_GetSessionInfo(s, &info), CKR_SESSION_HANDLE_INVALID);

  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"image=" + image}, "vicc2.log"));
  EXPECT_EQ(waitFor([&] { return f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &s); }, CKR_OK, 20000),
            CKR_OK);
  EXPECT_EQ(f->C_GetSessionInfo(s, &info), CKR_OK);
  EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);
}

}  // namespace
