// The card object and PINs on the generic card simulator behind a real pcscd
// and the virtual reader, against an independent reader (pkcs15-tool with a
// private configuration that takes a generic card): the applications we
// list from EF.DIR are the ones it lists, the PIN we find is the one it
// lists, and PINs we change or unblock verify with it and the reverse. Every
// process is started here, stopped by its pid, and every wait is bounded.
// pcscd, the virtual reader and pkcs15-tool are needs of their Debian
// packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "libpkcs15/scpkcs15card.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::Proc;
using smoke::readFile;
using smoke::waitUntil;

using smoke::kReader;
using smoke::kViccPort;

// EF.DIR: "Smoke" (PKCS#15) at 3F00 5015 and "Second" (an ISO/IEC 7816-15
// identifier, E8 28 BD 08 0F "KARVEN") at 3F00 5016.
const char* const kDir =
    "611B4F0CA000000063504B43532D31355005536D6F6B6551043F005015"
    "611B4F0BE828BD080F4B415256454E50065365636F6E6451043F005016";
const char* const kTokenInfo = "3018020100040401020304800A536D6F6B652063617264030100";
// EF.ODF: the PINs at 3F00 5015 4401.
const char* const kOdf = "A80A300804063F0050154401";
// "User PIN": id 01, case-sensitive, initialised, needs padding; 4..8
// characters stored in 8, padded with FF; card reference 0x81.
const char* const kAodf =
    "3030300E0C08557365722050494E030207803003040101A11930170302028C0A0101020104020108020108800200810401FF";

std::string lower(std::string s)
{
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

class PcscdPkcs15Card : public smoke::PcscdSuite<PcscdPkcs15Card> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("pcscd_pkcs15_card", {"/usr/bin/pkcs15-tool"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    const std::string& dir = h.dir;
    std::ofstream(dir + "/opensc.conf")
      << "app default { enable_default_driver = true; card_drivers = default; "
         "framework pkcs15 { use_file_caching = no; } }\n";
    std::ofstream(dir + "/image.txt") << "EF 2F00 " << kDir << "\n"
                                      << "DF 5015 A000000063504B43532D3135\n"
                                      << "DF 5016 E828BD080F4B415256454E\n"
                                      << "EF 50155032 " << kTokenInfo << "\n"
                                      << "EF 50155031 " << kOdf << "\n"
                                      << "EF 50154401 " << kAodf << "\n";
    StartCardOrLack(vicc, kViccPort, {"image=" + dir + "/image.txt"});
  }

  // pkcs15-tool over the first reader with the given arguments; its output,
  // empty when it did not end within 30 s.
  static std::string Tool(const std::vector<std::string>& args)
  {
    std::vector<std::string> argv{"/usr/bin/pkcs15-tool", "--reader", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    Proc p;
    if (!p.Start(argv, {"OPENSC_CONF=" + h.dir + "/opensc.conf"}, h.dir + "/tool.log"))
      return "";
    if (!p.Wait(30000))
      return "";
    return p.Output();
  }

  // Our card object over a shared connection, the generic driver attached by
  // hand (the factory is not asked to recognise the simulator).
  struct Session {
    SCReaderPcsc reader{kReader};
    std::unique_ptr<SCCard> card;
    std::unique_ptr<SCPkcs15Card> p15;
    bool Open()
    {
      const long init = reader.Init(0);
      const long connect = init == SC_OK ? reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) : init;
      if (connect != SC_OK)
        return false;
      card.reset(new SCCard(&reader, false));
      if (card->AttachToReader(&reader, false) != SC_OK)
        return false;
      p15.reset(new SCPkcs15Card(card.get()));
      return p15->ReadProfileList() == 0;
    }
    ~Session()
    {
      p15.reset();
      card.reset();
      reader.Disconnect(0);
    }
    SCPkcs15App* App()
    {
      SCPkcs15App* app = p15->GetProfile(0);
      return app != nullptr && app->ReadProfile(false) == 0 ? app : nullptr;
    }
    SCPkcs15AuthObject* UserPin()
    {
      SCPkcs15App* app = App();
      SCPkcs15AuthObject* pin = nullptr;
      return app != nullptr && app->FindAuthObject(0, &pin) == 0 ? pin : nullptr;
    }
  };
};

TEST_F(PcscdPkcs15Card, ApplicationsPinsAndPinChangesAgree)
{
  std::string apps;
  waitUntil(
    [&] {
      apps = Tool({"--list-applications"});
      return apps.find("Second") != std::string::npos;
    },
    20000);
  ASSERT_NE(apps.find("Second"), std::string::npos) << apps << readFile(h.dir + "/vicc.log");

  {
    Session s;
    ASSERT_TRUE(s.Open());
    ASSERT_EQ(s.p15->GetProfileCount(), 2);
    // Each of our applications, label and identifier, in the same order as
    // the other's list.
    size_t at = 0;
    for (int i = 0; i < 2; ++i) {
      const ASNPkcs15DIRRecord* r = s.p15->GetProfile(i)->GetDirRecord();
      ASSERT_NE(r, nullptr);
      const std::string label(r->label.getMemory(), static_cast<size_t>(r->label.getContentsLength()));
      std::string aid;
      char cell[4];
      for (long k = 0; k < r->aid.getContentsLength(); ++k) {
        std::snprintf(cell, sizeof cell, "%02x", static_cast<unsigned char>(r->aid.getMemory()[k]));
        aid += cell;
      }
      const size_t l = apps.find("'" + label + "'", at);
      ASSERT_NE(l, std::string::npos) << label << "\n" << apps;
      EXPECT_NE(lower(apps).find(aid, l), std::string::npos) << aid << "\n" << apps;
      at = l + 1;
    }

    // The user PIN we find is the one listed.
    SCPkcs15AuthObject* pin = s.UserPin();
    ASSERT_NE(pin, nullptr);
    const std::string pins = Tool({"--list-pins"});
    const auto& l = pin->commonObjectAttributes.label;
    EXPECT_NE(pins.find(std::string(l.getMemory(), static_cast<size_t>(l.getContentsLength()))), std::string::npos)
      << pins;
    EXPECT_NE(pins.find("129"), std::string::npos) << "reference 0x81\n" << pins;
  }

  // We change the PIN (padded to 8 with FF); the other verifies the new one.
  {
    Session s;
    ASSERT_TRUE(s.Open());
    SCPkcs15AuthObject* pin = s.UserPin();
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(s.App()->VerifyPin(pin, "1234", true, nullptr), 0);
    EXPECT_EQ(s.App()->ChangePin(pin, "1234", "5678"), 0);
    EXPECT_EQ(s.App()->VerifyPin(pin, "123456789", false, nullptr), SC_E_BAD_PARAMS) << "too long: refused";
  }
  std::string out = Tool({"--verify-pin", "--auth-id", "01", "--pin", "5678"});
  EXPECT_EQ(lower(out).find("incorrect"), std::string::npos) << out;
  EXPECT_EQ(lower(out).find("error"), std::string::npos) << out;
  out = Tool({"--verify-pin", "--auth-id", "01", "--pin", "0000"});
  EXPECT_NE(lower(out).find("incorrect"), std::string::npos) << "a wrong PIN is told apart\n" << out;

  // The other changes it; we verify the new one, see the tries fall, block
  // it, and unblock it with the unblocking code.
  out = Tool({"--change-pin", "--auth-id", "01", "--pin", "5678", "--new-pin", "1357"});
  EXPECT_EQ(lower(out).find("error"), std::string::npos) << out;
  {
    Session s;
    ASSERT_TRUE(s.Open());
    SCPkcs15AuthObject* pin = s.UserPin();
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(s.App()->VerifyPin(pin, "1357", true, nullptr), 0);
    EXPECT_EQ(s.App()->VerifyPin(pin, "0000", true, nullptr), SC_E_VERIFY_FAILED);
    EXPECT_FALSE(s.App()->IsPinRemembered(pin)) << "a failed verification forgets the value";
    EXPECT_EQ(s.App()->GetPinStatus(pin), 2) << "tries left";
    EXPECT_EQ(s.App()->VerifyPin(pin, "0000", false, nullptr), SC_E_VERIFY_FAILED);
    EXPECT_EQ(s.App()->VerifyPin(pin, "0000", false, nullptr), SC_E_PIN_BLOCKED);
    EXPECT_EQ(s.App()->GetPinStatus(pin), SC_E_PIN_BLOCKED);
    EXPECT_EQ(s.App()->UnblockPin(pin, "12345678", "2468"), 0);
  }
  out = Tool({"--verify-pin", "--auth-id", "01", "--pin", "2468"});
  EXPECT_EQ(lower(out).find("incorrect"), std::string::npos) << out;
  EXPECT_EQ(lower(out).find("error"), std::string::npos) << out;

  // The other unblocks it; we verify the value it set.
  out = Tool({"--unblock-pin", "--auth-id", "01", "--puk", "12345678", "--new-pin", "8642"});
  EXPECT_EQ(lower(out).find("error"), std::string::npos) << out;
  {
    Session s;
    ASSERT_TRUE(s.Open());
    SCPkcs15AuthObject* pin = s.UserPin();
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(s.App()->VerifyPin(pin, "8642", false, nullptr), 0);
  }
}

}  // namespace
