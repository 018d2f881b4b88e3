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

#include <sys/stat.h>

#include "card_images.h"
#include "smoke_harness.h"
#include "src/pkcs11/pkcs11.h"

namespace {

class SlotsPcscd : public smoke::PcscdSuite<SlotsPcscd> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("pcscd_vpcd_slots", {"/usr/bin/pkcs11-tool", "/usr/bin/p11tool"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    image = h.dir + "/maker.img";
    apduLog = h.dir + "/apdu.log";
    if (!cardimages::writeImage(image, cardimages::makerCard())) setupFault = "cannot write the card image " + image;
  }
  void SetUp() override
  {
    smoke::PcscdSuite<SlotsPcscd>::SetUp();
    if (Ended()) return;
    ASSERT_EQ(setupFault, "");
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
  static std::string setupFault;  // a failure, not a need
};
std::string SlotsPcscd::image;
std::string SlotsPcscd::apduLog;
std::string SlotsPcscd::setupFault;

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

// The personalised IAS-ECC card through pcscd: the module sets up secure
// messaging with the card's static key from the key set of its cipher (the
// built-in sets, or those of SmKeySetFile), and the consumers list the token;
// with secure messaging off, or without a set for the card's key, the token
// is served in the clear. The card records every command header (cmdlog).
struct CardCommands {
  int mutualAuthentications = 0;
  int protectedCommands = 0;
  int keyAgreements = 0;  // MSE SET with the host's Diffie-Hellman value
};

CardCommands readCommands(const std::string& path)
{
  CardCommands c;
  std::ifstream in(path);
  std::string cla, ins, rest;
  while (in >> cla >> ins && std::getline(in, rest)) {
    if (ins == "82") ++c.mutualAuthentications;
    if (ins == "22" && rest.rfind(" 41 A6", 0) == 0) ++c.keyAgreements;
    if ((std::stoul(cla, nullptr, 16) & 0x0C) == 0x0C) ++c.protectedCommands;
  }
  return c;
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

struct SmRow {
  const char* what;
  const char* cardKey;   // CIPHER:HEX for the card
  const char* setsLine;  // the key-set file's one line, or null for no SmKeySetFile
  const char* smOption;  // EnableSecureMessaging, or null
  bool protectedSession;
  const char* dh = nullptr;  // CARDSIM_IAS_DH: the card agrees Diffie-Hellman keys instead
};

// Lists the token of the personalised IAS-ECC card once per row and reads
// what the card saw: mutual authentications and protected commands.
void runSmRows(const std::vector<SmRow>& rows, smoke::PcscdHarness& h, smoke::Proc& vicc,
               std::string (*tool)(const std::string&, int),
               std::string (*toolUntil)(const std::string&, const std::string&),
               int (*count)(const std::string&, const std::string&))
{
  const std::string module = std::string("--module ") + KARVENP11_PATH;
  vicc.Stop();  // a card an earlier test left behind
  int n = 0;
  for (const SmRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string log = h.dir + "/ias_cmds" + std::to_string(n) + ".log";
    {
      std::ofstream conf(h.dir + "/.KARVEN/pkcs11.conf");
      conf << "EnableLogging = yes\nLogFileName = " << h.dir << "/sm" << n << ".log\nPKCS15Flags = 0x10000C10\n";
      if (row.smOption) conf << "EnableSecureMessaging = " << row.smOption << "\n";
      if (row.setsLine) {
        const std::string sets = h.dir + "/smkeys" + std::to_string(n);
        std::ofstream(sets) << row.setsLine << "\n";
        ::chmod(sets.c_str(), 0600);
        conf << "SmKeySetFile = " << sets << "\n";
      }
    }
    ++n;
    setenv("CARDSIM_IAS_SM_KEY", row.cardKey, 1);
    if (row.dh) setenv("CARDSIM_IAS_DH", row.dh, 1);
    ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, {"ias", "3", "cmdlog=" + log}, "vicc_ias.log"));
    unsetenv("CARDSIM_IAS_SM_KEY");
    unsetenv("CARDSIM_IAS_DH");
    const std::string tokens = toolUntil("pkcs11-tool " + module + " -T", "token label        : KARVEN\n");
    EXPECT_EQ(count(tokens, "token label        : KARVEN\n"), 1) << tokens;
    EXPECT_NE(tokens.find("serial num         : 0A0B0C0D0E0F1011\n"), std::string::npos) << tokens;
    if (n == 1) {
      const std::string p11 = tool(std::string("p11tool --provider ") + KARVENP11_PATH + " --list-tokens", 10);
      EXPECT_NE(p11.find("Label: KARVEN\n"), std::string::npos) << p11;
      EXPECT_NE(p11.find("Serial: 0A0B0C0D0E0F1011\n"), std::string::npos) << p11;
    }
    // Random bytes from the card: a command after the set-up, protected
    // when a session stands.
    const std::string random = tool("pkcs11-tool " + module + " --generate-random 16 | od -An -tx1", 30);
    const CardCommands c = readCommands(log);
    if (row.protectedSession && row.dh) {
      EXPECT_EQ(c.mutualAuthentications, 0);
      EXPECT_GE(c.keyAgreements, 1);
      EXPECT_GT(c.protectedCommands, 0) << random;
    } else if (row.protectedSession) {
      EXPECT_GE(c.mutualAuthentications, 1);
      EXPECT_GT(c.protectedCommands, 0) << random;
    } else {
      EXPECT_EQ(c.protectedCommands, 0);
    }
    if (row.smOption) {
      EXPECT_EQ(c.mutualAuthentications, 0);
    }
    vicc.Stop();
  }
}

TEST_F(SlotsPcscd, IasEccSecureMessagingRows)
{
  runSmRows({{"built-in AES set", "AES:707172737475767778797A7B7C7D7E7F", nullptr, nullptr, true},
             {"built-in 3DES_112 set", "3DES_112:404142434445464748494A4B4C4D4E4F", nullptr, nullptr, true},
             {"built-in AES256 set", "AES256:A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF",
              nullptr, nullptr, true},
             {"secure messaging off", "AES:707172737475767778797A7B7C7D7E7F", nullptr, "no", false},
             {"no set holds the card's key", "AES:00112233445566778899AABBCCDDEEFF", nullptr, nullptr, false},
             {"Diffie-Hellman with the RFC 5114 1024-bit group", "AES:707172737475767778797A7B7C7D7E7F", nullptr,
              nullptr, true, "2"},
             {"Diffie-Hellman, the card answers p - 1", "AES:707172737475767778797A7B7C7D7E7F", nullptr, nullptr,
              false, "2:unitvalue"}},
            h, vicc, tool, toolUntil, count);
}

// The key sets of the file named by SmKeySetFile replace the built-in sets.
TEST_F(SlotsPcscd, IasEccKeySetFileRows)
{
  runSmRows(
      {{"SmKeySetFile with a 3DES_112 set", "3DES_112:0123456789ABCDEFFEDCBA9876543210",
        "3DES_112 101 0123456789ABCDEFFEDCBA9876543210 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
        nullptr, true},
       {"SmKeySetFile with an AES set", "AES:00112233445566778899AABBCCDDEEFF",
        "AES 211 00112233445566778899AABBCCDDEEFF 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
        nullptr, true},
       {"SmKeySetFile with an AES256 set", "AES256:000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
        "AES256 233 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F "
        "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
        "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F",
        nullptr, true},
       {"SmKeySetFile without the card's key", "AES:707172737475767778797A7B7C7D7E7F",
        "3DES_112 101 0123456789ABCDEFFEDCBA9876543210 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
        nullptr, false}},
      h, vicc, tool, toolUntil, count);
}

// pkcs11-tool -L, -T and -I (and p11tool --list-tokens where a token is
// listed) for each kind of card: the token's label, serial number, model and
// flags as the module derives them from the card.
TEST_F(SlotsPcscd, ConsumersListEachCardKind)
{
  struct Row {
    const char* what;
    std::vector<std::string> card;  // cardsim's arguments
    const char* flags;              // PKCS15Flags
    std::vector<std::string> listed;  // lines pkcs11-tool -L shows
    std::vector<std::string> absent;  // texts it must not show
    std::vector<std::string> p11;     // lines p11tool shows (none: not run)
    const char* mfName = nullptr;     // CARDSIM_SETCOS441_MF_NAME for the blank SetCOS card
  };
  const Row rows[] = {
      {"personalised card", {"image=" + image}, "0x10000010",
       {"  token label        : KARVEN\n", "  serial num         : 0102030405060708\n",
        "  token model        : Generic Card\n", "  token flags        : login required, token initialized, readonly\n"},
       {"PIN initialized", "(token not recognized)"},
       {}},
      // The activated IAS-ECC card lists no PIN objects; its user PIN is
      // set up on the card.
      {"personalised IAS-ECC card", {"ias", "3"}, "0x10000010",
       {"  token label        : KARVEN\n", "  serial num         : 0A0B0C0D0E0F1011\n", "  token model        : IAS-ECC\n",
        "  token flags        : login required, rng, token initialized, PIN initialized\n"},
       {"readonly"},
       {"\tLabel: KARVEN\n", "\tSerial: 0A0B0C0D0E0F1011\n", "\tModel: IAS-ECC\n"}},
      {"IAS-ECC card not yet activated", {"ias", "4"}, "0x10000010",
       {"  token label        : KARVEN\n", "  token model        : IAS-ECC\n",
        "  token flags        : login required, rng, token initialized, readonly\n",
        "  serial num         : 4A4B50514C4D4E4F\n"},
       {"0A0B0C0D0E0F1011"},
       {"\tLabel: KARVEN\n", "\tSerial: 4A4B50514C4D4E4F\n"}},
      // The blank SetCOS 4.4.1 card of cardsim has no name on its master
      // file: foreign, unless cards without the maker's markings count.
      {"blank SetCOS 4.4.1 card without a name", {"setcos441-blank"}, "0x10000010",
       {"  (token not recognized)\n"}, {"token label"}, {}},
      {"blank SetCOS 4.4.1 card, other cards allowed", {"setcos441-blank"}, "0x10000018",
       {"  token state:   uninitialized\n"}, {"(token not recognized)"}, {}},
      // The maker's blank card: its master file is named "KARVEN" and holds
      // no application; a token to initialise, named after the maker.
      {"blank SetCOS 4.4.1 card named KARVEN", {"setcos441-blank"}, "0x10000010",
       {"  token state:   uninitialized\n"}, {"(token not recognized)"},
       {"\tLabel: KARVEN\n", "\tManufacturer: NOVARI TRELK Sp. z o.o.\n"}, "KARVEN"},
      // The maker's master card is no blank card, with or without other
      // cards allowed.
      {"SetCOS 4.4.1 master card", {"setcos441-blank"}, "0x10000010", {"  (token not recognized)\n"},
       {"token label", "uninitialized"}, {}, "KARVEN MASTER"},
      {"SetCOS 4.4.1 master card, other cards allowed", {"setcos441-blank"}, "0x10000018",
       {"  (token not recognized)\n"}, {"token label", "uninitialized"}, {}, "KARVEN MASTER"},
      {"unknown card", {}, "0x10000010", {"  (token not recognized)\n"}, {"token label"}, {}},
  };
  const std::string module = std::string("--module ") + KARVENP11_PATH;
  vicc.Stop();  // a card an earlier test left behind
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    {
      std::ofstream conf(h.dir + "/.KARVEN/pkcs11.conf");
      conf << "EnableLogging = yes\nLogFileName = " << h.dir << "/module.log\nPKCS15Flags = " << row.flags << "\n";
    }
    if (row.mfName) setenv("CARDSIM_SETCOS441_MF_NAME", row.mfName, 1);
    ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, row.card, "vicc_kind.log"));
    unsetenv("CARDSIM_SETCOS441_MF_NAME");
    const std::string slots = toolUntil("pkcs11-tool " + module + " -L", row.listed.front());
    for (const std::string& l : row.listed) EXPECT_NE(slots.find(l), std::string::npos) << l << slots;
    for (const std::string& a : row.absent) EXPECT_EQ(slots.find(a), std::string::npos) << a << slots;
    // -T lists the reader's first slot alone, the same way.
    const std::string tokens = tool("pkcs11-tool " + module + " -T");
    EXPECT_EQ(count(tokens, "Slot "), 1) << tokens;
    for (const std::string& l : row.listed) EXPECT_NE(tokens.find(l), std::string::npos) << l << tokens;
    const std::string info = tool("pkcs11-tool " + module + " -I");
    EXPECT_NE(info.find("Cryptoki version 2."), std::string::npos) << info;
    if (!row.p11.empty()) {
      const std::string p11 = tool(std::string("p11tool --provider ") + KARVENP11_PATH + " --list-tokens", 10);
      for (const std::string& l : row.p11) EXPECT_NE(p11.find(l), std::string::npos) << l << p11;
    }
    vicc.Stop();
  }
}

}  // namespace
