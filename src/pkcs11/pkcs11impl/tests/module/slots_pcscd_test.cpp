// The module's slots and tokens over a real pcscd, the virtual reader driver
// and the card simulator with the maker's card, as the PKCS#11 consumers
// list them: pkcs11-tool -L, -T and -I and p11tool --list-tokens; and a
// second token query in the module sends nothing to an unchanged card.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "card_images.h"
#include "smoke_harness.h"
#include "src/pkcs11/pkcs11.h"

namespace {

class SlotsPcscd : public smoke::PcscdSuite<SlotsPcscd> {
protected:
  static void SetUpTestSuite()
  {
    skipReason = h.Setup("pcscd_vpcd_slots", {"/usr/bin/pkcs11-tool", "/usr/bin/p11tool"},
                         "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own", smoke::kReader);
    if (!skipReason.empty()) return;
    image = h.dir + "/maker.img";
    apduLog = h.dir + "/apdu.log";
    if (!cardimages::writeImage(image, cardimages::makerCard())) skipReason = "cannot write the card image";
  }
  void SetUp() override
  {
    smoke::PcscdSuite<SlotsPcscd>::SetUp();
    if (IsSkipped()) return;
    ::mkdir((h.dir + "/.KARVEN").c_str(), 0700);
    std::ofstream conf(h.dir + "/.KARVEN/pkcs11.conf");
    conf << "EnableLogging = yes\nLogFileName = " << h.dir << "/module.log\nPKCS15Flags = 0x10000010\n";
  }
  // A consumer's output, run with the test's HOME (and the sanitiser
  // runtimes first, for a sanitised module in an unsanitised program).
  static std::string tool(const std::string& args, int seconds = 30)
  {
    // With the sanitiser runtimes preloaded p11tool may wait for the C
    // library's locale lock at exit for ever: every run is bounded.
    std::string cmd = "timeout -s KILL " + std::to_string(seconds) + " env HOME='" + h.dir + "' ";
    if (*TOOL_PRELOAD) cmd += "LD_PRELOAD='" + std::string(TOOL_PRELOAD) + "' ASAN_OPTIONS=detect_leaks=0 ";
    cmd += args + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  // Runs `args` until its output holds `needle`, for at most 20 s: the
  // reader driver takes a moment to see the card.
  static std::string toolUntil(const std::string& args, const std::string& needle)
  {
    std::string out = tool(args);
    for (int i = 0; i < 20 && out.find(needle) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      out = tool(args);
    }
    return out;
  }
  static int count(const std::string& text, const std::string& what)
  {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
  static int lines(const std::string& path)
  {
    std::ifstream in(path);
    std::string l;
    int n = 0;
    while (std::getline(in, l)) ++n;
    return n;
  }
  static std::string image;
  static std::string apduLog;
};
std::string SlotsPcscd::image;
std::string SlotsPcscd::apduLog;

TEST_F(SlotsPcscd, ConsumersListThreeSlotsPerReaderAndTheMakersToken)
{
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"image=" + image, "apdulog=" + apduLog}, "vicc.log"));
  const std::string module = std::string("--module ") + KARVENP11_PATH;

  const std::string slots = toolUntil("pkcs11-tool " + module + " -L", "token label        : KARVEN");
  // Every reader of the driver has three slots, the card's token in the first.
  EXPECT_EQ(count(slots, "): Virtual PCD 00 00\n"), 3) << slots;
  EXPECT_NE(slots.find("token label        : KARVEN\n"), std::string::npos) << slots;
  EXPECT_NE(slots.find("token manufacturer : NOVARI TRELK Sp. z o.o.\n"), std::string::npos) << slots;
  EXPECT_NE(slots.find("token model        : Generic Card\n"), std::string::npos) << slots;
  EXPECT_NE(slots.find("serial num         : 0102030405060708\n"), std::string::npos) << slots;
  EXPECT_NE(slots.find("login required"), std::string::npos) << slots;
  EXPECT_NE(slots.find("token initialized"), std::string::npos) << slots;
  EXPECT_EQ(count(slots, "token label        : KARVEN\n"), 1) << slots;

  const std::string tokens = tool("pkcs11-tool " + module + " -T");
  EXPECT_EQ(count(tokens, "token label        : KARVEN\n"), 1) << tokens;

  const std::string info = tool("pkcs11-tool " + module + " -I");
  EXPECT_NE(info.find("Cryptoki version 2."), std::string::npos) << info;

  const std::string p11 = tool(std::string("p11tool --provider ") + KARVENP11_PATH + " --list-tokens", 10);
  EXPECT_NE(p11.find("Label: KARVEN\n"), std::string::npos) << p11;
  EXPECT_NE(p11.find("Serial: 0102030405060708\n"), std::string::npos) << p11;
  EXPECT_NE(p11.find("Manufacturer: NOVARI TRELK Sp. z o.o.\n"), std::string::npos) << p11;
  vicc.Stop();
}

TEST_F(SlotsPcscd, SecondTokenQuerySendsNothingToAnUnchangedCard)
{
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"image=" + image, "apdulog=" + apduLog}, "vicc2.log"));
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
  ASSERT_GE(n, 3u);
  CK_TOKEN_INFO ti;
  CK_RV rv = f->C_GetTokenInfo(ids[0], &ti);
  for (int i = 0; i < 40 && rv != CKR_OK; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rv = f->C_GetTokenInfo(ids[0], &ti);
  }
  ASSERT_EQ(rv, CKR_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ti.label), 7), "KARVEN ");
  const int before = lines(apduLog);
  EXPECT_GT(before, 0);
  ASSERT_EQ(f->C_GetTokenInfo(ids[0], &ti), CKR_OK);
  EXPECT_EQ(lines(apduLog), before);
  // The two other slots of the reader hold no token.
  EXPECT_EQ(f->C_GetTokenInfo(ids[1], &ti), CKR_TOKEN_NOT_PRESENT);
  EXPECT_EQ(f->C_GetTokenInfo(ids[2], &ti), CKR_TOKEN_NOT_PRESENT);
  EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);
  vicc.Stop();
}

}  // namespace
