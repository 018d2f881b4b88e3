// A GlobalPlatform card manager for the pcscd smoke test: SELECT of the card
// manager (FCI with its DF name and Card Recognition Data naming SCP02 option
// 35), GET DATA 0066 and 9F7F, and inside an SCP02 session GET STATUS (in pages
// of two entries, 6310 between them) and PUT KEY (decrypted with the session DEK,
// answered with the key check values). The triple-DES arithmetic is libcrypto's.
#ifndef LIBSMARTCARD_TESTS_CARDSIM_GP_H
#define LIBSMARTCARD_TESTS_CARDSIM_GP_H

#include <cstdint>
#include <vector>

#include "cardsim_scp02.h"

namespace cardsim {

class GpCard {
public:
  using Bytes = std::vector<unsigned char>;
  GpCard();
  const Bytes& Atr() const { return m_scp.Atr(); }
  void Reset();
  Bytes Process(const Bytes& apdu);
  // The keys PUT KEY stored, after decryption.
  const std::vector<Bytes>& Keys() const { return m_keys; }

private:
  Bytes Inner(const Bytes& header, const Bytes& plain, const Bytes& dek, std::uint16_t& status);

  Scp02Card m_scp;
  std::vector<Bytes> m_entries;
  size_t m_statusPos = 0;
  std::vector<Bytes> m_keys;
};

// Serves the card on cardsim's line protocol.
int RunGp();

}  // namespace cardsim

#endif
