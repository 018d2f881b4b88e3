// A GlobalPlatform card with one SCP02 key set for the tests (i = 35: three
// keys, ICV encryption, R-MAC): INITIALIZE UPDATE, EXTERNAL AUTHENTICATE, and
// afterwards protected commands with C-MAC, C-ENC and R-MAC. It answers
// 80 E2 with the command's data reversed and 80 CA 9F 7F with 16 bytes. The
// triple-DES arithmetic is libcrypto's.
#ifndef LIBSMARTCARD_TESTS_CARDSIM_SCP02_H
#define LIBSMARTCARD_TESTS_CARDSIM_SCP02_H

#include <cstdint>
#include <functional>
#include <vector>

namespace cardsim {

class Scp02Card {
public:
  using Bytes = std::vector<unsigned char>;
  Scp02Card();
  const Bytes& Atr() const { return m_atr; }
  void Reset();
  Bytes Process(const Bytes& apdu);
  static const Bytes& StaticKey();  // 40 41 ... 4F
  // Serves the session's commands other than 80 E2 and 80 CA 9F 7F: the plain
  // command (CLA without the SM bit), its plain data and the session DEK in;
  // the answer out, its status word in `status`.
  using Inner = std::function<Bytes(const Bytes& header, const Bytes& plain, const Bytes& sessionDek,
                                    std::uint16_t& status)>;
  void SetInner(Inner inner) { m_inner = std::move(inner); }

private:
  Bytes m_atr;
  Bytes m_host, m_seq{0x00, 0x04}, m_cardChallenge;
  Bytes m_sEnc, m_sMac, m_sRmac, m_sDek, m_icv, m_rmacIcv;
  Inner m_inner;
  int m_level = -1;  // -1: no session
  std::uint32_t m_counter = 0x51C0FFEEu;
};

// Serves the card on cardsim's line protocol (standard input and output).
int RunScp02();

}  // namespace cardsim

#endif
