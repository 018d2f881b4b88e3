// Generated PINs and PUKs: random octets from the card, or from a freshly
// seeded software generator, turned into characters of a set by repeated
// division so that no octet is discarded whatever the set's size.
#include <time.h>

#include <cstring>
#include <vector>

#include "LvRbg.h"
#include "LvRbgOfb.h"
#include "StrUtils.h"
#include "libsmartcard/sc_card.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/card/tokentemplate.h"

namespace {

constexpr unsigned kMaxPassOctets = 128;
constexpr std::int32_t kCardTypeIasEcc = 7;
constexpr unsigned kOsSeedOctets = 32;

template <class T>
void wipeVector(std::vector<T>& v)
{
  if (!v.empty()) ZeroizeMemory(v.data(), v.size() * sizeof(T));
  v.clear();
}

void putWord(unsigned char* dst, std::uint64_t v)
{
  for (int i = 7; i >= 0; --i) {
    dst[i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}

// n octets from a new AES-OFB generator. The seed holds the two clocks, the
// count of characters already made and operating-system entropy; the
// generator mixes a further block of entropy in at init. False when the
// system gives no entropy.
bool softwareOctets(unsigned char* dst, unsigned n, unsigned long produced)
{
  unsigned char os[kOsSeedOctets];
  unsigned char seed[48];
  bool ok = false;
  try {
    lvRbgOsEntropy(os, sizeof os);
    timespec mono{}, real{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    clock_gettime(CLOCK_REALTIME, &real);
    putWord(seed, static_cast<std::uint64_t>(mono.tv_sec) * 1000u +
                      static_cast<std::uint64_t>(mono.tv_nsec) / 1000000u);
    putWord(seed + 8, static_cast<std::uint64_t>(real.tv_sec));
    putWord(seed + 16, produced);
    std::memcpy(seed + 24, os, 24);
    // The remaining entropy octets are folded into the clock words.
    for (unsigned i = 24; i < sizeof os; ++i) seed[i - 24] ^= os[i];
    LvRbgOfb rbg;
    rbg.setBlockCipher(LV_BC_ALGO_AES);
    rbg.init(seed, sizeof seed);
    rbg.fillOctets(dst, n);
    ok = true;
  } catch (...) {
    ok = false;
  }
  ZeroizeMemory(os, sizeof os);
  ZeroizeMemory(seed, sizeof seed);
  return ok;
}

// N = N / g over a big-endian octet string; answers N mod g.
std::uint32_t divide(std::vector<unsigned char>& n, std::uint32_t g)
{
  std::uint64_t rem = 0;
  for (unsigned char& b : n) {
    std::uint64_t cur = (rem << 8) | b;
    b = static_cast<unsigned char>(cur / g);
    rem = cur % g;
  }
  return static_cast<std::uint32_t>(rem);
}

bool isZero(const std::vector<unsigned char>& n)
{
  for (unsigned char b : n)
    if (b) return false;
  return true;
}

}  // namespace

CK_RV SCardManager::GenerateRandomPin(SCReaderInfo* info, unsigned char* buffer, unsigned long* length,
                                      unsigned long count, const char* chars)
{
  if (!length) return CKR_ARGUMENTS_BAD;
  std::vector<std::uint32_t> table;
  bool multiOctet = false;
  tokentemplate::SplitCharSet(chars && *chars ? chars : tokentemplate::kDigits, table, multiOctet);
  const unsigned long capacity = *length;
  if (table.size() == 1 || capacity < count || (count && !buffer)) {
    wipeVector(table);
    return CKR_ARGUMENTS_BAD;
  }
  if (count == 0) {
    wipeVector(table);
    *length = 0;
    return CKR_OK;
  }
  const std::uint32_t g = static_cast<std::uint32_t>(table.size());
  unsigned bits = 0;
  while ((1ull << bits) < g) ++bits;

  SCCard* card = cardOf(info);
  if (card) {
    SCCardInfo_t ci;
    std::memset(&ci, 0, sizeof ci);
    card->GetCardInfo(&ci);
    if (ci.cardType == kCardTypeIasEcc) card = nullptr;
  }

  // Room for the whole PIN at once: a vector that grew would leave the
  // characters picked so far in its freed storage.
  std::vector<std::uint32_t> picked;
  picked.reserve(count);
  std::vector<unsigned char> pool;
  CK_RV rv = CKR_OK;
  while (picked.size() < count) {
    unsigned long missing = count - picked.size();
    unsigned long want = (static_cast<unsigned long long>(bits) * missing + 7) / 8;
    unsigned n = static_cast<unsigned>(want < kMaxPassOctets ? want : kMaxPassOctets);
    if (n == 0) n = 1;
    pool.assign(n + 1, 0);
    pool[0] = 1;
    bool fromCard = false;
    if (card) {
      long r = SC_E_TRANSMISSION_FAILED;
      try {
        r = card->GenerateRandomData(pool.data() + 1, n);
      } catch (...) {
        r = SC_E_TRANSMISSION_FAILED;  // a card that went away mid-call
      }
      if (r == SC_E_UNSUPPORTED_FEATURE) {
        card = nullptr;
      } else if (r < 0) {
        rv = MapToPkcs11Error(r, false);
        break;
      } else {
        fromCard = true;
      }
    }
    if (!fromCard && !softwareOctets(pool.data() + 1, n, picked.size())) {
      rv = CKR_FUNCTION_FAILED;
      break;
    }
    // A capped pool serves only the characters its random bits cover; the
    // rest come from the next pass rather than from the leading one.
    unsigned long take = missing;
    if (static_cast<unsigned long long>(bits) * take > 8ull * n) take = bits ? (8ull * n) / bits : missing;
    if (take == 0) take = 1;
    for (unsigned long i = 0; i < take && !isZero(pool); ++i) picked.push_back(table[divide(pool, g)]);
    wipeVector(pool);
  }
  wipeVector(pool);
  wipeVector(table);
  if (rv != CKR_OK) {
    wipeVector(picked);
    return rv;
  }

  if (!multiOctet) {
    for (unsigned long i = 0; i < count; ++i) buffer[i] = static_cast<unsigned char>(picked[i]);
    *length = count;
    wipeVector(picked);
    return CKR_OK;
  }
  unsigned long total = 0;
  std::string one;
  for (std::uint32_t cp : picked) {
    unsigned len = tokentemplate::EncodeUtf8(cp, one);
    if (total + len <= capacity) std::memcpy(buffer + total, one.data(), len);
    total += len;
    tokentemplate::Wipe(one);
  }
  wipeVector(picked);
  *length = total;
  if (total > capacity) {
    ZeroizeMemory(buffer, capacity);  // no partial PIN is left behind
    return CKR_BUFFER_TOO_SMALL;
  }
  return CKR_OK;
}
