// Card round trips of reading an application, counted at the simulator:
// listing the applications and reading every directory file of the card
// sends no more SELECT and READ BINARY commands than an independent reader
// (pkcs15-tool --dump) sends for the same card, and an unforced second read
// of the profile sends none. The generic card simulator runs behind a real
// pcscd and the virtual reader; every process is started here and stopped
// by its pid, every wait bounded; pcscd, the virtual reader and
// pkcs15-tool are needs of their Debian packages.
#include <gtest/gtest.h>

#include <cstdio>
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

const char* const kDir = "611B4F0CA000000063504B43532D31355005536D6F6B6551043F005015";
const char* const kTokenInfo = "3018020100040401020304800A536D6F6B652063617264030100";
// EF.ODF: PINs at 4401, private keys at 4402, certificates at 4403.
const char* const kOdf = "A80A300804063F0050154401A00A300804063F0050154402A40A300804063F0050154403";
const char* const kAodf =
    "3030300E0C08557365722050494E030207803003040101A11930170302028C0A0101020104020108020108800200810401FF";

struct Counts {
  int select = 0;
  int read = 0;
};

class PcscdPkcs15Economy : public smoke::PcscdSuite<PcscdPkcs15Economy> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("pcscd_pkcs15_economy", {"/usr/bin/pkcs15-tool"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    const std::string& dir = h.dir;
    std::ofstream(dir + "/opensc.conf")
      << "app default { enable_default_driver = true; card_drivers = default; "
         "framework pkcs15 { use_file_caching = no; } }\n";
    std::ofstream(dir + "/image.txt") << "EF 2F00 " << kDir << "\n"
                                      << "DF 5015 A000000063504B43532D3135\n"
                                      << "EF 50155032 " << kTokenInfo << "\n"
                                      << "EF 50155031 " << kOdf << "\n"
                                      << "EF 50154401 " << kAodf << "\n"
                                      << "EF 50154402 0000\n"
                                      << "EF 50154403 0000\n";
    StartCardOrLack(vicc, kViccPort, {"image=" + dir + "/image.txt", "apdulog=" + dir + "/apdu.log"});
  }

  // SELECT and READ BINARY commands logged since the last call.
  static Counts Take()
  {
    Counts c;
    std::ifstream in(h.dir + "/apdu.log");
    std::string line;
    while (std::getline(in, line)) {
      c.select += line == "A4";
      c.read += line == "B0";
    }
    std::ofstream(h.dir + "/apdu.log", std::ios::trunc);
    return c;
  }
};

TEST_F(PcscdPkcs15Economy, NoMoreRoundTripsThanAnIndependentReader)
{
  std::string dump;
  waitUntil(
    [&] {
      Proc p;
      if (!p.Start({"/usr/bin/pkcs15-tool", "--reader", "0", "--dump"}, {"OPENSC_CONF=" + h.dir + "/opensc.conf"},
                   h.dir + "/dump.log") ||
          !p.Wait(30000))
        return false;
      dump = p.Output();
      return dump.find("Smoke card") != std::string::npos;
    },
    20000);
  ASSERT_NE(dump.find("Smoke card"), std::string::npos) << dump << readFile(h.dir + "/vicc.log");
  // The last dump alone: earlier tries may have met a card still arriving.
  Take();
  {
    Proc p;
    ASSERT_TRUE(p.Start({"/usr/bin/pkcs15-tool", "--reader", "0", "--dump"}, {"OPENSC_CONF=" + h.dir + "/opensc.conf"},
                        h.dir + "/dump.log"));
    ASSERT_TRUE(p.Wait(30000));
  }
  const Counts theirs = Take();
  ASSERT_GT(theirs.select, 0);

  SCReaderPcsc reader(kReader);
  ASSERT_EQ(reader.Init(0), SC_OK);
  ASSERT_EQ(reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  std::unique_ptr<SCCard> card(new SCCard(&reader, false));
  ASSERT_EQ(card->AttachToReader(&reader, false), SC_OK);
  Take();
  {
    SCPkcs15Card p15(card.get());
    ASSERT_EQ(p15.ReadProfileList(), 0);
    ASSERT_EQ(p15.GetProfileCount(), 1);
    SCPkcs15App* app = p15.GetProfile(0);
    ASSERT_EQ(app->ReadProfile(false), 0);
    for (unsigned char kind = 0xA0; kind <= 0xA8; ++kind) {
      auto* files = app->GetDirectoryList(kind);
      for (__ListPosition* p = files->GetHeadPosition(); p != nullptr;)
        TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->ReadFromFile(false);
    }
    const Counts ours = Take();
    std::printf("round trips: ours %d SELECT %d READ BINARY, theirs %d SELECT %d READ BINARY\n", ours.select,
                ours.read, theirs.select, theirs.read);
    EXPECT_LE(ours.select, theirs.select) << "ours " << ours.select << " SELECT, theirs " << theirs.select;
    EXPECT_LE(ours.read, theirs.read) << "ours " << ours.read << " READ BINARY, theirs " << theirs.read;

    // Read once: the second unforced read sends no file command.
    EXPECT_EQ(app->ReadProfile(false), 0);
    const Counts again = Take();
    EXPECT_EQ(again.select, 0);
    EXPECT_EQ(again.read, 0);
  }
  card.reset();
  reader.Disconnect(0);
}

}  // namespace
