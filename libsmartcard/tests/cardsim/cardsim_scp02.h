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

// Two-key triple DES without padding, in ECB or CBC mode (a key whose halves
// are equal is single DES); empty when the key is not 16 bytes, the input is
// not whole blocks or libcrypto fails.
std::vector<unsigned char> Tdes(bool encrypt, bool cbc, const std::vector<unsigned char>& key16,
                                const std::vector<unsigned char>& in,
                                const std::vector<unsigned char>& iv = std::vector<unsigned char>(8, 0));

// One SCP02 session of a card's security domain (i = 35), shared by the
// cards of cardsim that offer a GlobalPlatform secure channel: INITIALIZE
// UPDATE, EXTERNAL AUTHENTICATE, and the C-MAC (C-ENC) check and R-MAC of
// the session's commands. The static keys are replaceable (PUT KEY).
class Scp02Session {
public:
  using Bytes = std::vector<unsigned char>;
  Scp02Session();
  void SetStaticKeys(const Bytes& enc, const Bytes& mac, const Bytes& dek, unsigned char version);
  const Bytes& StaticEnc() const { return m_kEnc; }
  const Bytes& StaticMac() const { return m_kMac; }
  const Bytes& StaticDek() const { return m_kDek; }
  unsigned char KeyVersion() const { return m_version; }
  // No session any more (reset, a failed check).
  void End();
  // EXTERNAL AUTHENTICATE succeeded and nothing ended the session since.
  bool Authenticated() const { return m_level >= 0; }
  int Level() const { return m_level; }
  const Bytes& SessionDek() const { return m_sDek; }
  // INITIALIZE UPDATE (80 50) with the host challenge: the answer with its
  // status word; any session before it ends.
  Bytes InitializeUpdate(unsigned char p1, const Bytes& hostChallenge);
  // EXTERNAL AUTHENTICATE (84 82), the whole command.
  Bytes ExternalAuthenticate(const Bytes& apdu);
  // A command with the secure-messaging bit in its class byte: its plain
  // data after the C-MAC check and, at a level with C-ENC, decryption. False
  // with `*sw` set when the check fails; the session ends then.
  bool Unwrap(const Bytes& apdu, Bytes* plain, std::uint16_t* sw);
  // The answer data with the R-MAC appended when the level asks for it:
  // over the plain command (own class, plain Lc), Lr and the answer.
  Bytes Wrap(const Bytes& apdu, const Bytes& plain, const Bytes& answer);

private:
  Bytes m_kEnc, m_kMac, m_kDek;
  unsigned char m_version = 0x20;
  Bytes m_host, m_seq{0x00, 0x04}, m_cardChallenge;
  Bytes m_sEnc, m_sMac, m_sRmac, m_sDek, m_icv, m_rmacIcv;
  int m_level = -1;  // -1: no session
  std::uint32_t m_counter = 0x51C0FFEEu;
};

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
  Scp02Session m_session;
  Inner m_inner;
};

// Serves the card on cardsim's line protocol (standard input and output).
int RunScp02();

}  // namespace cardsim

#endif
