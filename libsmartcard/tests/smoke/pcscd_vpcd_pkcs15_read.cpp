// A PKCS#15 application on the generic card simulator behind a real pcscd and
// the virtual reader: an independent reader (pkcs15-tool --dump, with a
// private configuration that takes a generic card) reads the image; our
// application object finds the same token information and object directory
// over EF.DIR, writes a new label and serial number, and the next dump shows
// them. Every process is started here, stopped by its pid, and every wait is
// bounded. pcscd, the virtual reader and pkcs15-tool are needs of their
// Debian packages.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "libpkcs15/asnpkcs15dirrecord.h"
#include "libpkcs15/scpkcs15app.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::Proc;
using smoke::readFile;
using smoke::waitUntil;

using smoke::kReader;
using smoke::kViccPort;

// EF.DIR: one record, AID A0 00 00 00 63 "PKCS-15", label "Smoke", path 3F00 5015.
const char* const kDirRecord = "611B4F0CA000000063504B43532D31355005536D6F6B6551043F005015";
// EF.TokenInfo: version 0, serial 01 02 03 04, label "Smoke card", flags, then room.
const char* const kTokenInfo =
    "3018020100040401020304800A536D6F6B652063617264030100"
    "0000000000000000000000000000000000000000000000000000000000000000";
// EF.ODF: the certificates at 3F00 5015 4402.
const char* const kOdf = "A40A300804063F0050154402";

class PcscdPkcs15 : public smoke::PcscdSuite<PcscdPkcs15> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("pcscd_pkcs15", {"/usr/bin/pkcs15-tool"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    const std::string& dir = h.dir;
    std::ofstream(dir + "/opensc.conf")
      << "app default { enable_default_driver = true; card_drivers = default; "
         "framework pkcs15 { use_file_caching = no; } }\n";
    std::ofstream(dir + "/image.txt") << "EF 2F00 " << kDirRecord << "\n"
                                      << "DF 5015 A000000063504B43532D3135\n"
                                      << "EF 50155032 " << kTokenInfo << "\n"
                                      << "EF 50155031 " << kOdf << "\n"
                                      << "EF 50154402 0000\n";
    StartCardOrLack(vicc, kViccPort, {"image=" + dir + "/image.txt"});
  }

  // The output of pkcs15-tool --dump over the first reader; empty when it did
  // not end within 30 s.
  static std::string Dump()
  {
    Proc p;
    if (!p.Start({"/usr/bin/pkcs15-tool", "--reader", "0", "--dump"}, {"OPENSC_CONF=" + h.dir + "/opensc.conf"},
                 h.dir + "/dump.log"))
      return "";
    if (!p.Wait(30000))
      return "";
    return p.Output();
  }

  // A generic card over a shared connection (the card is in), attached by
  // hand: the card factory is not asked to recognise the simulator.
  static std::unique_ptr<SCCard> Connect(SCReaderPcsc& reader)
  {
    const long init = reader.Init(0);
    const long connect = init == SC_OK ? reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) : init;
    if (connect != SC_OK) {
      ADD_FAILURE() << "connecting: " << SC_GetSymbolicErrorCode(connect, nullptr, 0);
      return nullptr;
    }
    std::unique_ptr<SCCard> card(new SCCard(&reader, false));
    if (card->AttachToReader(&reader, false) != SC_OK)
      return nullptr;
    return card;
  }
};

TEST_F(PcscdPkcs15, IndependentDumpAndOurApplicationAgree)
{
  // Wait until the card is in the reader.
  std::string dump;
  waitUntil(
    [&] {
      dump = Dump();
      return dump.find("Smoke card") != std::string::npos;
    },
    20000);
  ASSERT_NE(dump.find("Smoke card"), std::string::npos) << dump << readFile(h.dir + "/vicc.log");
  EXPECT_NE(dump.find("01020304"), std::string::npos) << dump;

  SCReaderPcsc reader(kReader);
  std::unique_ptr<SCCard> owned = Connect(reader);
  ASSERT_NE(owned, nullptr);
  SCCard* card = owned.get();

  // EF.DIR through the path-backed file, its record, then the application.
  SCPkcs15PathObjectInfo dirFile(card);
  const unsigned short dirPath[] = {0x3F00, 0x2F00};
  ASSERT_TRUE(dirFile.SetPath(dirPath, 2, 0, 0));
  MemFile bytes;
  const long n = dirFile.ReadDataFromFile(&bytes, false);
  ASSERT_GT(n, 0);
  ASNPkcs15DIRRecord record;
  ASSERT_GT(record.readFromBuff(reinterpret_cast<const char*>(bytes[0]), n, 0), 0);

  SCPkcs15App app(card, &record);
  ASSERT_EQ(app.ReadProfile(false), 0);
  char label[64] = {};
  ASSERT_EQ(app.GetApplicationLabel(label, sizeof label), 10);
  EXPECT_EQ(std::string(label, 10), "Smoke card");
  unsigned char serial[16];
  ASSERT_EQ(app.GetProfileSerialNumber(serial, sizeof serial), 4);
  EXPECT_EQ(serial[3], 0x04);
  EXPECT_EQ(app.GetODF().GetCount(), 1);

  // Write a new label and serial number: the file keeps its size (the generic
  // card does not resize), the rest is zero padding.
  ASSERT_EQ(app.SetApplicationLabel("Written", -1), 0);
  const unsigned char fresh[] = {0xCA, 0xFE, 0x15};
  ASSERT_EQ(app.SetProfileSerialNumber(fresh, sizeof fresh), 0);
  ASSERT_EQ(app.GetTokenInfoFile().UpdateFile(nullptr, 0, nullptr), 0);
  reader.Disconnect(0);

  dump = Dump();
  EXPECT_NE(dump.find("Written"), std::string::npos) << dump;
  EXPECT_NE(dump.find("cafe15"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("Smoke card"), std::string::npos) << dump;
}

}  // namespace
