#include "sc_atr.h"

#include <cstdio>
#include <cstring>

#include "bertlv.h"

namespace {

// Clock-rate conversion factors Fi and baud-rate adjustment factors Di, by the
// high and low nibble of TA1; reserved entries are 0.
constexpr unsigned int kFi[16] = {372, 372, 558, 744, 1116, 1488, 1860, 0, 0, 512, 768, 1024, 1536, 2048, 0, 0};
constexpr unsigned int kDi[16] = {0, 1, 2, 4, 8, 16, 32, 64, 12, 20, 0, 0, 0, 0, 0, 0};

unsigned int bitCount(unsigned int nibble)
{
  return (nibble & 1) + ((nibble >> 1) & 1) + ((nibble >> 2) & 1) + ((nibble >> 3) & 1);
}

}  // namespace

bool SCAnalyzeAtr(const unsigned char* atr, std::size_t length, const unsigned char** historical,
                  std::size_t* historicalLength, unsigned long* protocols, unsigned long* baudRate,
                  unsigned char* cardService)
{
  if (atr == nullptr || length < 2 || (atr[0] != 0x3B && atr[0] != 0x3F))
    return false;
  const unsigned int t0 = atr[1];
  const std::size_t k = t0 & 0x0F;
  std::size_t pos = 2;

  if ((t0 & 0x10) != 0 && baudRate != nullptr) {
    if (length <= pos)
      return false;
    const unsigned int fi = kFi[atr[pos] >> 4];
    const unsigned int di = kDi[atr[pos] & 0x0F];
    *baudRate = fi == 0 || di == 0 ? 0 : static_cast<unsigned long>(di) * 3571200ul / fi;
  } else if (baudRate != nullptr) {
    *baudRate = 0;
  }

  // TA1, TB1, TC1 are skipped; TD1 opens the chain. The chain is at most as
  // long as the ATR, since every TDi takes a byte of it.
  unsigned int indicator = t0 >> 4;
  unsigned long found = 0;
  while (true) {
    const unsigned int before = bitCount(indicator & 0x7);
    if (before > length - pos)
      return false;
    pos += before;
    if ((indicator & 0x8) == 0)
      break;
    if (pos >= length)
      return false;
    const unsigned int td = atr[pos++];
    if ((td & 0x0F) == 0)
      found |= SC_ATR_PROTO_T0;
    else if ((td & 0x0F) == 1)
      found |= SC_ATR_PROTO_T1;
    indicator = td >> 4;
  }

  if (k > length - pos)
    return false;
  const unsigned char* hist = k != 0 ? atr + pos : nullptr;
  if (historical != nullptr)
    *historical = hist;
  if (historicalLength != nullptr)
    *historicalLength = k;
  if (cardService != nullptr) {
    *cardService = 0;
    if (hist != nullptr) {
      // After a category indicator 00 or 80 the objects start at the second
      // byte; 00 keeps a three-byte status indicator at the end.
      const unsigned char* objects = hist;
      std::size_t n = k;
      if (hist[0] == 0x80) {
        objects = hist + 1;
        n = k - 1;
      } else if (hist[0] == 0x00) {
        objects = hist + 1;
        n = k >= 4 ? k - 4 : 0;
      }
      std::size_t valueLength = 0;
      const unsigned char* value = asnCompactTlvFindObject(objects, n, 3, &valueLength);
      if (value != nullptr && valueLength != 0)
        *cardService = value[0];
    }
  }
  if (protocols != nullptr)
    *protocols = found;
  return true;
}

char* getProtocolName(char* buffer, unsigned long flags)
{
  const unsigned long p = flags & 0xF0000ul;
  switch (p) {
  case SC_ATR_PROTO_T0: std::strcpy(buffer, "T=0"); break;
  case SC_ATR_PROTO_T1: std::strcpy(buffer, "T=1"); break;
  case SC_ATR_PROTO_T0 | SC_ATR_PROTO_T1: std::strcpy(buffer, "T=0|T=1"); break;
  case SC_ATR_PROTO_RAW: std::strcpy(buffer, "Raw"); break;
  case SC_ATR_PROTO_TCL: std::strcpy(buffer, "T=CL"); break;
  default: std::snprintf(buffer, 40, "0x%08lX", p >> 16); break;
  }
  return buffer;
}
