// The personalised IAS-ECC card of cardsim through pcscd and the module
// loaded into this process: secure messaging is set up at the first token
// query, and set up anew after another application resets the card. Its own
// program, so that the module is loaded and initialised here for the first
// time.
#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "smoke_harness.h"
#include "src/pkcs11/pkcs11.h"

namespace {

class IasResetPcscd : public smoke::PcscdSuite<IasResetPcscd> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("pcscd_vpcd_ias_reset", {}, "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    // The other application's script speaks PC/SC through pyscard.
    if (std::system("/usr/bin/python3 -c 'import smartcard.scard' >/dev/null 2>&1") != 0)
      Lacks("the python3 module smartcard (pyscard)", "python3-pyscard");
  }
  void SetUp() override
  {
    smoke::PcscdSuite<IasResetPcscd>::SetUp();
    if (Ended()) return;
    ::mkdir((h.dir + "/.KARVEN").c_str(), 0700);
    std::ofstream conf(h.dir + "/.KARVEN/pkcs11.conf");
    conf << "EnableLogging = yes\nLogFileName = " << h.dir << "/module.log\nPKCS15Flags = 0x10000410\n";
  }
  // Another application connects to the card and resets it on leaving.
  static bool resetCard()
  {
    const std::string script = h.dir + "/reset_ias.py";
    std::ofstream(script) << "import sys\n"
                             "from smartcard.scard import *\n"
                             "rv, ctx = SCardEstablishContext(SCARD_SCOPE_USER)\n"
                             "rv, card, proto = SCardConnect(ctx, sys.argv[1], SCARD_SHARE_SHARED,"
                             " SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)\n"
                             "print('ERR' if rv else 'OK', flush=True)\n"
                             "if not rv: SCardDisconnect(card, SCARD_RESET_CARD)\n"
                             "SCardReleaseContext(ctx)\n";
    smoke::Proc client;
    if (!client.Start({"/usr/bin/python3", script, smoke::kReader}, h.pyEnv, h.dir + "/reset_ias.log")) return false;
    if (!client.Wait(15000)) return false;
    return client.Output().find("OK") != std::string::npos;
  }
};

// What the card saw, from its command log (cmdlog: "CLA INS P1 P2 Nc").
struct CardCommands {
  int mutualAuthentications = 0;
  int protectedCommands = 0;
};

CardCommands readCommands(const std::string& path)
{
  CardCommands c;
  std::ifstream in(path);
  std::string cla, ins, rest;
  while (in >> cla >> ins && std::getline(in, rest)) {
    if (ins == "82") ++c.mutualAuthentications;
    if ((std::stoul(cla, nullptr, 16) & 0x0C) == 0x0C) ++c.protectedCommands;
  }
  return c;
}

// Another application resets the card between two token queries: the
// module sees the reset, reads the card again and authenticates anew; the
// token stays served.
TEST_F(IasResetPcscd, AuthenticatesAgainAfterAReset)
{
  const std::string log = h.dir + "/ias_reset_cmds.log";
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"ias", "3", "cmdlog=" + log}, "vicc_ias_reset.log"));
  setenv("HOME", h.dir.c_str(), 1);
  void* lib = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
  CK_FUNCTION_LIST* f = nullptr;
  ASSERT_EQ(get(&f), CKR_OK);
  ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID ids[16];
  CK_ULONG count = 16;
  ASSERT_EQ(f->C_GetSlotList(CK_FALSE, ids, &count), CKR_OK);
  ASSERT_GE(count, 1u);
  CK_TOKEN_INFO ti;
  CK_RV rv = f->C_GetTokenInfo(ids[0], &ti);
  for (int i = 0; i < 40 && rv != CKR_OK; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rv = f->C_GetTokenInfo(ids[0], &ti);
  }
  ASSERT_EQ(rv, CKR_OK) << smoke::readFile(log);
  const CardCommands first = readCommands(log);
  // The card may be seen arriving more than once (pcscd's own power-up).
  EXPECT_GE(first.mutualAuthentications, 1);
  ASSERT_TRUE(resetCard());
  ASSERT_EQ(f->C_GetTokenInfo(ids[0], &ti), CKR_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ti.label), 7), "KARVEN ");
  // Random bytes from the card, through the new session.
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(f->C_OpenSession(ids[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
  CK_BYTE random[16];
  EXPECT_EQ(f->C_GenerateRandom(session, random, sizeof random), CKR_OK);
  f->C_CloseSession(session);
  const CardCommands second = readCommands(log);
  EXPECT_GT(second.mutualAuthentications, first.mutualAuthentications);
  EXPECT_GT(second.protectedCommands, first.protectedCommands);
  EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);
  // The module initialised a second time in the same process finds the card
  // again and serves the token through a new session.
  ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
  count = 16;
  ASSERT_EQ(f->C_GetSlotList(CK_FALSE, ids, &count), CKR_OK);
  ASSERT_GE(count, 1u);
  rv = f->C_GetTokenInfo(ids[0], &ti);
  for (int i = 0; i < 20 && rv != CKR_OK; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rv = f->C_GetTokenInfo(ids[0], &ti);
  }
  ASSERT_EQ(rv, CKR_OK) << smoke::readFile(h.dir + "/module.log");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ti.label), 7), "KARVEN ");
  ASSERT_EQ(f->C_OpenSession(ids[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
  EXPECT_EQ(f->C_GenerateRandom(session, random, sizeof random), CKR_OK);
  f->C_CloseSession(session);
  const CardCommands third = readCommands(log);
  EXPECT_GT(third.protectedCommands, second.protectedCommands);
  // Reset again under that session and finalised before the module sees the
  // reset: the next initialisation authenticates anew and serves the token.
  ASSERT_TRUE(resetCard());
  EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);
  ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
  count = 16;
  ASSERT_EQ(f->C_GetSlotList(CK_FALSE, ids, &count), CKR_OK);
  ASSERT_GE(count, 1u);
  rv = f->C_GetTokenInfo(ids[0], &ti);
  for (int i = 0; i < 20 && rv != CKR_OK; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rv = f->C_GetTokenInfo(ids[0], &ti);
  }
  ASSERT_EQ(rv, CKR_OK) << smoke::readFile(h.dir + "/module.log");
  ASSERT_EQ(f->C_OpenSession(ids[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
  EXPECT_EQ(f->C_GenerateRandom(session, random, sizeof random), CKR_OK);
  f->C_CloseSession(session);
  const CardCommands fourth = readCommands(log);
  EXPECT_GT(fourth.mutualAuthentications, third.mutualAuthentications);
  EXPECT_GT(fourth.protectedCommands, third.protectedCommands);
  EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);
  vicc.Stop();
}

// The card is replaced between two initialisations in the process (the
// first card's program ends, a new one starts at once, before pcscd may
// notice that the card went): the first read of the new card can fail on a
// connection that still looks sound. That failure is not the card's answer:
// the next token query connects again and reads the new card.
TEST_F(IasResetPcscd, InitialisedAgainWithAReplacedCard)
{
  vicc.Stop();
  const std::string firstLog = h.dir + "/ias_first_cmds.log";
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"ias", "3", "cmdlog=" + firstLog}, "vicc_ias_first.log"));
  setenv("HOME", h.dir.c_str(), 1);
  void* lib = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
  CK_FUNCTION_LIST* f = nullptr;
  ASSERT_EQ(get(&f), CKR_OK);
  CK_SLOT_ID ids[16];
  CK_TOKEN_INFO ti;
  // Initialises the module and waits (at most 10 s) for the first slot's token.
  auto tokenAfterInitialize = [&]() {
    if (f->C_Initialize(nullptr) != CKR_OK) return CKR_GENERAL_ERROR;
    CK_ULONG count = 16;
    if (f->C_GetSlotList(CK_FALSE, ids, &count) != CKR_OK || count < 1) return CKR_GENERAL_ERROR;
    CK_RV rv = f->C_GetTokenInfo(ids[0], &ti);
    for (int i = 0; i < 20 && rv != CKR_OK; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      rv = f->C_GetTokenInfo(ids[0], &ti);
    }
    return rv;
  };
  ASSERT_EQ(tokenAfterInitialize(), CKR_OK) << smoke::readFile(h.dir + "/module.log");
  EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);

  vicc.Stop();
  const std::string log = h.dir + "/ias_replaced_cmds.log";
  ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"ias", "3", "cmdlog=" + log}, "vicc_ias_replaced.log"));
  ASSERT_EQ(tokenAfterInitialize(), CKR_OK) << smoke::readFile(h.dir + "/module.log");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ti.label), 7), "KARVEN ");
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(f->C_OpenSession(ids[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
  CK_BYTE random[16];
  EXPECT_EQ(f->C_GenerateRandom(session, random, sizeof random), CKR_OK);
  f->C_CloseSession(session);
  // The new card was read and authenticated, its random bytes came through
  // secure messaging.
  const CardCommands replaced = readCommands(log);
  EXPECT_GE(replaced.mutualAuthentications, 1);
  EXPECT_GT(replaced.protectedCommands, 0);
  EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);
  vicc.Stop();
}

// A card that agrees Diffie-Hellman keys under the 2048-bit group of RFC
// 5114 with the 256-bit subgroup: the module's public value goes to the card
// in a chain of two MSE SET commands (255 bytes with CLA 10, the rest with
// CLA 00), and the session protects the commands that follow.
TEST_F(IasResetPcscd, DiffieHellmanWithA2048BitGroup)
{
  vicc.Stop();
  const std::string log = h.dir + "/ias_dh2048_cmds.log";
  setenv("CARDSIM_IAS_DH", "2:2048_256", 1);
  const bool started = h.StartVicc(vicc, smoke::kViccPort, {"ias", "3", "cmdlog=" + log}, "vicc_ias_dh2048.log");
  unsetenv("CARDSIM_IAS_DH");
  ASSERT_TRUE(started);
  setenv("HOME", h.dir.c_str(), 1);
  void* lib = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
  CK_FUNCTION_LIST* f = nullptr;
  ASSERT_EQ(get(&f), CKR_OK);
  ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID ids[16];
  CK_ULONG count = 16;
  ASSERT_EQ(f->C_GetSlotList(CK_FALSE, ids, &count), CKR_OK);
  ASSERT_GE(count, 1u);
  CK_TOKEN_INFO ti;
  CK_RV rv = f->C_GetTokenInfo(ids[0], &ti);
  for (int i = 0; i < 20 && rv != CKR_OK; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rv = f->C_GetTokenInfo(ids[0], &ti);
  }
  ASSERT_EQ(rv, CKR_OK) << smoke::readFile(h.dir + "/module.log");
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(f->C_OpenSession(ids[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
  CK_BYTE random[16];
  EXPECT_EQ(f->C_GenerateRandom(session, random, sizeof random), CKR_OK);
  f->C_CloseSession(session);
  EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);
  vicc.Stop();

  // The card's log: every key agreement is a chained pair, and protected
  // commands follow; no mutual authentication with the static key.
  std::ifstream in(log);
  std::string line, previous;
  int chained = 0, unchained = 0;
  while (std::getline(in, line)) {
    if (line.size() < 13) continue;
    if (line.compare(3, 8, "22 41 A6") == 0) {
      if (line.compare(0, 2, "10") == 0) {
        EXPECT_EQ(line, "10 22 41 A6 255");
      } else if (previous.compare(0, 11, "10 22 41 A6") == 0) {
        ++chained;
      } else {
        ++unchained;
      }
    }
    previous = line;
  }
  EXPECT_GE(chained, 1) << smoke::readFile(log);
  EXPECT_EQ(unchained, 0) << smoke::readFile(log);
  const CardCommands c = readCommands(log);
  EXPECT_EQ(c.mutualAuthentications, 0);
  EXPECT_GT(c.protectedCommands, 0);
}

}  // namespace
