// The TokenInfo text of the card manager's log and its formatters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libpkcs15/asnpkcs15tokeninfo.h"
#include "src/pkcs11/pkcs11impl/card/tokeninfodump.h"

namespace {

// Checks the text TokenInfoDump makes of a PKCS#15 TokenInfo, along with the integer, hex and
// bit-string formatters. The formatter tests feed raw content bytes, written as digit pairs and
// converted by hex, straight to the functions. The dump tests start from an ASNPkcs15TokenInfo,
// once decoded from a complete encoding and once with only two fields set by hand.
std::vector<unsigned char> hex(const std::string& text)
{
  std::vector<unsigned char> out;
  // Digits are taken in pairs, so a space may stand between bytes but not inside one, and a single
  // digit at the end is dropped.
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

TEST(TokenInfoText, IntegerFormats)
{
  struct Row {
    const char* bytes;
    int format;
    const char* text;
  };
  // Format 1 is decimal, 2 hex and 3 both. Bytes are read as unsigned, so 80 is 128, and leading
  // zero bytes do not count. Four significant bytes still fit decimal; five switch to hex even in
  // format 1.
  const Row rows[] = {
      {"00 00 2A", 1, "42"},          {"2A", 2, "0x2a"},
      {"01 00", 3, "256 (0x100)"},    {"", 1, "0"},
      {"FF FF FF FF", 1, "4294967295"}, {"00 01 02 03 04 05", 1, "0x0102030405"},
      {"80", 3, "128 (0x80)"},
  };
  for (const Row& r : rows) {
    const std::vector<unsigned char> b = hex(r.bytes);
    EXPECT_EQ(integerToString(b.data(), b.size(), r.format), r.text) << r.bytes;
  }
  std::string out = "x";
  // The separator goes between bytes only, not after the text already in `out`; null means none.
  const unsigned char ab[] = {0xAB, 0x01};
  binToHexStringAppend(out, ab, 2, ":");
  binToHexStringAppend(out, ab, 2, nullptr);
  EXPECT_EQ(out, "xAB:01AB01");
}

TEST(TokenInfoText, BitStrings)
{
  struct Row {
    const char* bytes;
    const char* text;
  };
  // The first byte counts the unused bits. Up to three data bytes print as binary digits; longer
  // strings, or a count above 7, print as hex, with a nonzero count named in front.
  const Row rows[] = {
      {"", "<empty>"},
      {"00", "Flags: "},
      {"06 40", "Flags: 01"},
      {"03 A5 F0", "Flags: 1010010111110"},  // 3 bytes, 3 unused bits: 13 digits
      {"00 01 02 03", "Flags: 000000010000001000000011"},
      {"00 01 02 03 04", "01020304"},
      {"02 01 02 03 04", "2 unused bits: 01020304"},
      {"09 FF", "9 unused bits: FF"},
  };
  for (const Row& r : rows) {
    const std::vector<unsigned char> b = hex(r.bytes);
    // An empty string is passed as a null pointer with length 0.
    EXPECT_EQ(bitStringToString(b.empty() ? nullptr : b.data(), b.size()), r.text) << r.bytes;
  }
}

TEST(TokenInfoText, DumpOfAFixture)
{
  // version 0, serial 0102A0FF, manufacturer "KARVEN", label [0] "Podpis",
  // two used flag bits, one seInfo with owner 1.2.3 and an AID, record info
  // [1] with oDF 16 and cDF 32, and supported algorithms [2] with one entry
  // (reference 1, CKM_RSA_PKCS, NULL parameters, compute-signature, algId
  // 1.2.840.113549.1.1.1, card reference 2). The outer length is set below.
  std::vector<unsigned char> body = hex(
      "30 00"
      " 02 01 00"
      " 04 04 01 02 A0 FF"
      " 0C 06 4B 41 52 56 45 4E"
      " 80 06 50 6F 64 70 69 73"
      " 03 02 06 C0"
      " 30 0C 30 0A 02 01 01 06 02 2A 03 04 01 A0"
      " A1 06 80 01 10 84 01 20"
      " A2 1C 30 1A 02 01 01 02 01 01 05 00 03 02 06 40 06 09 2A 86 48 86 F7 0D 01 01 01 02 01 02");
  // The length excludes the tag and length bytes: 83 bytes in all give 81. One length byte
  // suffices only up to 127.
  body[1] = static_cast<unsigned char>(body.size() - 2);
  ASNPkcs15TokenInfo ti;
  ASSERT_GT(ti.readFromBuff(reinterpret_cast<const char*>(body.data()), static_cast<long>(body.size()), 0), 0);
  const std::string want =
      "Token info version: 00"
      "\nSerial number:   0102A0FF"
      "\nManufacturer ID: KARVEN"
      "\nToken label:     Podpis"
      "\nToken flags:     Flags: 11"
      "\nSecurity Environment Info List:"
      "\n  se: 1 (0x01), owner: 1.2.3, aid: A0"
      "\nRecord info:"
      "\noDFRecordLength: 16"
      "\ncDFRecordLength: 32"
      "\nSupported Algorithm List:"
      "\n  Algo 1:"
      "\n    mechanism: CKM_RSA_PKCS"
      "\n    parameters: 05 00"
      "\n    operations: Flags: 01"
      "\n    algo id: 1.2.840.113549.1.1.1"
      "\n    card reference: 2 (0x02)";
  EXPECT_EQ(TokenInfoDump(ti), want);
}

TEST(TokenInfoText, DumpOfABareRecord)
{
  ASNPkcs15TokenInfo ti;
  ASSERT_TRUE(ti.setVersion(0));
  ASSERT_TRUE(ti.setTokenFlags(0));
  // The first 64 characters end right after "Manufacturer ID: " (23 + 24 + 17), so the value
  // behind it is not compared.
  EXPECT_EQ(TokenInfoDump(ti).substr(0, 64),
            std::string("Token info version: 00\nSerial number:   <none>\nManufacturer ID: <empty>").substr(0, 64));
  const std::string dump = TokenInfoDump(ti);
  EXPECT_NE(dump.find("\nToken label:     <empty>\nToken flags:     "), std::string::npos) << dump;
  // An absent list leaves out its heading as well.
  EXPECT_EQ(dump.find("Security Environment"), std::string::npos);
}

}  // namespace
