// ATR analysis: structure (TS, T0, the TD chain), baud rate from TA1,
// historical bytes and their card-service object, and protocol names.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cardsim_card.h"
#include "sc_atr.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Parsing is checked by a table of valid and malformed ATRs that Analysis feeds to SCAnalyzeAtr,
// comparing the outputs with the fields below. The outputs of a refused ATR are not compared, so
// those rows hold zeros. Two further tests put the simulated card's own ATR through the parser and
// map protocol flags to names.
struct AtrCase {
  const char* what;
  Bytes atr;
  bool ok;
  unsigned long protocols;
  // 0 when there is no TA1 or when its Fi value is reserved.
  unsigned long baud;
  Bytes historical;
  // The card service byte, from a historical object such as 31 E0: tag 3, length 1, value E0. An
  // object that claims more than remains, like 32 C0, gives 0 but does not make the ATR invalid.
  unsigned char service;
};

// The high nibble of T0 announces TA1, TB1, TC1 and TD1, and the low nibble counts the historical
// bytes. In the TA1 96 row, T0 99 means TA1, TD1 and nine historical bytes. Fi 9 stands for 512
// and Di 6 for 32, so the rate is 3571200 * 32 / 512 = 223200.
const AtrCase kAtrCases[] = {
  {"T=1 by TD1, no historical bytes", {0x3B, 0x80, 0x01}, true, SC_ATR_PROTO_T1, 0, {}, 0},
  {"inverse convention accepted", {0x3F, 0x80, 0x01}, true, SC_ATR_PROTO_T1, 0, {}, 0},
  {"TS 3C refused", {0x3C, 0x80, 0x01}, false, 0, 0, {}, 0},
  {"one byte only", {0x3B}, false, 0, 0, {}, 0},
  {"no interface bytes, no TD: no protocol named", {0x3B, 0x00}, true, 0, 0, {}, 0},
  {"TA1 96 with every byte there",
   {0x3B, 0x99, 0x96, 0x00, 0x80, 0x31, 0xE0, 0x73, 0x80, 0x21, 0x40, 0x65, 0xB0},
   true, SC_ATR_PROTO_T0, 223200, {0x80, 0x31, 0xE0, 0x73, 0x80, 0x21, 0x40, 0x65, 0xB0}, 0xE0},
  {"TA1 11: 9600 baud at 3.5712 MHz", {0x3B, 0x10, 0x11}, true, 0, 9600, {}, 0},
  {"TA1 with a reserved Fi", {0x3B, 0x10, 0x71}, true, 0, 0, {}, 0},
  {"T=0 and T=1 through TD1 and TD2, TCK after the historical bytes",
   {0x3B, 0x82, 0x80, 0x01, 0x80, 0x31, 0x00 /* TCK, not historical */}, true, SC_ATR_PROTO_T0 | SC_ATR_PROTO_T1, 0,
   {0x80, 0x31}, 0},
  {"T0 announces more historical bytes than remain", {0x3B, 0x05, 0x01, 0x02, 0x03}, false, 0, 0, {}, 0},
  {"TD1 announces TA2 that is missing", {0x3B, 0x80, 0x11}, false, 0, 0, {}, 0},
  {"TD1 announced but missing", {0x3B, 0x80}, false, 0, 0, {}, 0},
  {"TB1 TC1 skipped", {0x3B, 0x61, 0x00, 0xFF, 0x80}, true, 0, 0, {0x80}, 0},
  {"card service after category 00, status bytes kept out",
   {0x3B, 0x06, 0x00, 0x31, 0xC0, 0x80, 0x90, 0x00}, true, 0, 0, {0x00, 0x31, 0xC0, 0x80, 0x90, 0x00}, 0xC0},
  {"historical bytes without a category byte", {0x3B, 0x06, 0x31, 0xC0, 0x73, 0xF8, 0x21, 0x80}, true, 0, 0,
   {0x31, 0xC0, 0x73, 0xF8, 0x21, 0x80}, 0xC0},
  {"card service object running past the end", {0x3B, 0x03, 0x80, 0x32, 0xC0}, true, 0, 0, {0x80, 0x32, 0xC0}, 0},
};

TEST(Atr, Analysis)
{
  for (const AtrCase& c : kAtrCases) {
    SCOPED_TRACE(c.what);
    // An exact-size copy, so that the sanitizer sees any read past the end.
    std::unique_ptr<unsigned char[]> atr(new unsigned char[c.atr.size()]);
    std::copy(c.atr.begin(), c.atr.end(), atr.get());
    // The outputs start with values that no row expects, so an output left unwritten shows up,
    // including a missing null for an ATR without historical bytes.
    const unsigned char* hist = reinterpret_cast<const unsigned char*>(1);
    std::size_t k = 99;
    unsigned long protocols = 99, baud = 99;
    unsigned char service = 99;
    ASSERT_EQ(SCAnalyzeAtr(atr.get(), c.atr.size(), &hist, &k, &protocols, &baud, &service), c.ok);
    if (!c.ok)
      continue;
    EXPECT_EQ(protocols, c.protocols);
    EXPECT_EQ(baud, c.baud);
    EXPECT_EQ(k, c.historical.size());
    if (c.historical.empty()) {
      EXPECT_EQ(hist, nullptr);
    } else {
      EXPECT_EQ(Bytes(hist, hist + k), c.historical);
    }
    EXPECT_EQ(service, c.service);
    // Every output may be left out.
    EXPECT_TRUE(SCAnalyzeAtr(atr.get(), c.atr.size(), nullptr, nullptr, nullptr, nullptr, nullptr));
  }
}

TEST(Atr, TheSimulatedCardsAtrIsValidAndItsTckChecks)
{
  cardsim::Card card;
  const Bytes& atr = card.Atr();
  unsigned long protocols = 0;
  unsigned char service = 0;
  ASSERT_TRUE(SCAnalyzeAtr(atr.data(), atr.size(), nullptr, nullptr, &protocols, nullptr, &service));
  EXPECT_EQ(protocols, SC_ATR_PROTO_T1);
  EXPECT_EQ(service, 0xE0);
  unsigned char x = 0;
  // Starts at 1 because the check byte does not cover TS.
  for (std::size_t i = 1; i < atr.size(); ++i)
    x ^= atr[i];
  EXPECT_EQ(x, 0);  // T0 to TCK XOR to zero
}

TEST(Atr, ProtocolNames)
{
  // Bits 16 to 19 choose the name. 0x123420000 has 2 there and gives T=1 whatever stands above,
  // while 0x50000 gives 5, which has no name and is printed as a number.
  struct Case {
    unsigned long flags;
    const char* name;
  } cases[] = {
    {0x10000, "T=0"},      {0x20000, "T=1"},         {0x30000, "T=0|T=1"},      {0x40000, "Raw"},
    {0x80000, "T=CL"},     {0x50000, "0x00000005"}, {0, "0x00000000"},        {0x123420000, "T=1"},
  };
  for (const Case& c : cases) {
    char buf[40];
    EXPECT_STREQ(getProtocolName(buf, c.flags), c.name);
  }
}

}  // namespace
