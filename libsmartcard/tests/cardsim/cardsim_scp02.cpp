/*
 * Plays the card's end of a GlobalPlatform SCP02 secure channel. INITIALIZE UPDATE derives session
 * keys from the static keys and a sequence counter, EXTERNAL AUTHENTICATE checks the host and sets
 * the security level, and protected commands then pass Unwrap, are served on their plain data and
 * leave through Wrap. The MACs are chained, each starting from the one before, so commands have to
 * be handled once and in order. A failed check in Unwrap ends the session. RunScp02 puts one such
 * card on standard input and output.
 */
#include "cardsim_scp02.h"

#include <openssl/evp.h>

#include <algorithm>

namespace cardsim {

namespace {

using Bytes = Scp02Card::Bytes;

Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes single(const Bytes& key16, bool first) {
  Bytes k(key16.begin() + (first ? 0 : 8), key16.begin() + (first ? 8 : 16));
  return cat({k, k});
}

// Aligned input still gets a whole block of padding: 8 bytes become 16, and empty input becomes 80
// and seven zeros. There is thus at least one block for lastBlock() to take.
Bytes pad(Bytes in)
{
  in.push_back(0x80);
  while (in.size() % 8)
    in.push_back(0);
  return in;
}

Bytes lastBlock(const Bytes& b) { return Bytes(b.end() - 8, b.end()); }

// Full triple-DES CBC-MAC of the cryptograms.
Bytes tdesMac(const Bytes& key, const Bytes& data) { return lastBlock(Tdes(true, true, key, pad(data))); }

// Retail MAC: single-DES CBC under K1 from the ICV, then decryption under K2
// and encryption under K1 of the last block.
Bytes retailMac(const Bytes& key, const Bytes& data, const Bytes& icv)
{
  const Bytes chain = lastBlock(Tdes(true, true, single(key, true), pad(data), icv));
  return Tdes(true, false, single(key, true), Tdes(false, false, single(key, false), chain));
}

// Encrypts the two constants, the counter and twelve zeros; both cipher blocks together are the
// session key. The first ENC key comes from 01 82 00 05 and the zeros.
Bytes sessionKey(const Bytes& key, unsigned char c1, unsigned char c2, const Bytes& seq)
{
  Bytes d(16, 0);
  d[0] = c1;
  d[1] = c2;
  d[2] = seq[0];
  d[3] = seq[1];
  return Tdes(true, true, key, d);
}

Bytes sw(std::uint16_t s) { return Bytes{static_cast<unsigned char>(s >> 8), static_cast<unsigned char>(s)}; }

}  // namespace

Bytes Tdes(bool encrypt, bool cbc, const Bytes& key16, const Bytes& in, const Bytes& iv)
{
  if (key16.size() != 16 || in.size() % 8 != 0 || (cbc && iv.size() != 8))
    return {};
  Bytes out(in.size() + 16);
  int n = 0, f = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The calls stop at the first failure. Padding is off because the callers pad by themselves; an
  // extra block from libcrypto would be the one lastBlock() takes as the MAC.
  const bool ok = ctx != nullptr &&
                  EVP_CipherInit_ex(ctx, cbc ? EVP_des_ede_cbc() : EVP_des_ede_ecb(), nullptr, key16.data(),
                                    cbc ? iv.data() : nullptr, encrypt ? 1 : 0) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                  EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
                  EVP_CipherFinal_ex(ctx, out.data() + n, &f) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok)
    return {};
  out.resize(static_cast<size_t>(n + f));
  return out;
}

// The same value serves as ENC, MAC and DEK key until SetStaticKeys replaces them; the session
// keys still differ by the constants given to sessionKey().
const Bytes& Scp02Card::StaticKey()
{
  static const Bytes k{0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
  return k;
}

// ---- the session ----------------------------------------------------------------------------------

Scp02Session::Scp02Session()
    : m_kEnc(Scp02Card::StaticKey()), m_kMac(Scp02Card::StaticKey()), m_kDek(Scp02Card::StaticKey())
{
}

// A running session keeps its derived keys; the new ones count from the next INITIALIZE UPDATE.
void Scp02Session::SetStaticKeys(const Bytes& enc, const Bytes& mac, const Bytes& dek, unsigned char version)
{
  m_kEnc = enc;
  m_kMac = mac;
  m_kDek = dek;
  m_version = version;
}

void Scp02Session::End()
{
  m_level = -1;
}

Bytes Scp02Session::InitializeUpdate(unsigned char p1, const Bytes& hostChallenge)
{
  if (hostChallenge.size() != 8)
    return sw(0x6700);
  m_level = -1;
  m_host = hostChallenge;
  // Stepped before the keys are derived, so the first session runs with 00 05.
  m_seq[1]++;
  m_cardChallenge.clear();
  // The generator has a fixed start value, so the same challenges come back in each program run.
  for (int i = 0; i < 6; ++i)
    m_cardChallenge.push_back(static_cast<unsigned char>((m_counter = m_counter * 1103515245u + 12345u) >> 16));
  m_sEnc = sessionKey(m_kEnc, 0x01, 0x82, m_seq);
  m_sMac = sessionKey(m_kMac, 0x01, 0x01, m_seq);
  m_sRmac = sessionKey(m_kMac, 0x01, 0x02, m_seq);
  m_sDek = sessionKey(m_kDek, 0x01, 0x81, m_seq);
  const Bytes kdd{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Before the status word stand 10 + 2 + 2 + 6 + 8 = 28 bytes. P1 = 0 reports the card's own key
  // version, another value is echoed.
  return cat({kdd, Bytes{p1 ? p1 : m_version, 0x02}, m_seq, m_cardChallenge,
              tdesMac(m_sEnc, cat({m_host, m_seq, m_cardChallenge})), sw(0x9000)});
}

Bytes Scp02Session::ExternalAuthenticate(const Bytes& apdu)
{
  if (m_sEnc.empty() || apdu.size() < 5 + 16 || apdu[4] != 16)
    return sw(0x6985);
  const unsigned char p1 = apdu[2];
  const Bytes hostCrypto(apdu.begin() + 5, apdu.begin() + 13), mac(apdu.begin() + 13, apdu.begin() + 21);
  // The host cryptogram has the host challenge last, the card's has it first, so one cannot stand
  // in for the other.
  if (hostCrypto != tdesMac(m_sEnc, cat({m_seq, m_cardChallenge, m_host})))
    return sw(0x6300);
  if (mac != retailMac(m_sMac, Bytes(apdu.begin(), apdu.begin() + 13), Bytes(8, 0)))
    return sw(0x6982);
  // The allowed bits are 01 (C-MAC), 02 (C-ENC) and 10 (R-MAC), in hexadecimal: 13 passes, 04 is
  // refused.
  if ((p1 & ~0x13) != 0)
    return sw(0x6A86);
  // This command's MAC starts both chains, the one for commands and the one for answers.
  m_icv = m_rmacIcv = mac;
  m_level = p1;
  return sw(0x9000);
}

bool Scp02Session::Unwrap(const Bytes& apdu, Bytes* plain, std::uint16_t* status)
{
  Bytes data;
  if (apdu.size() > 5)
    data.assign(apdu.begin() + 5, apdu.begin() + 5 + std::min<size_t>(apdu[4], apdu.size() - 5));
  // C-MAC (from the encrypted ICV) over the plain command; C-ENC when asked.
  if (m_level < 0 || data.size() < 8) {
    m_level = -1;
    *status = 0x6988;
    return false;
  }
  const Bytes mac(data.end() - 8, data.end());
  Bytes clear(data.begin(), data.end() - 8);
  if ((m_level & 0x02) && !clear.empty()) {
    if (clear.size() % 8 != 0) {
      m_level = -1;
      *status = 0x6988;
      return false;
    }
    // The IV is zero for each command. Padding comes off from the end, zeros first and then one
    // 80; without that 80 the command is refused.
    clear = Tdes(false, true, m_sEnc, clear);
    while (!clear.empty() && clear.back() == 0)
      clear.pop_back();
    if (clear.empty() || clear.back() != 0x80) {
      m_level = -1;
      *status = 0x6988;
      return false;
    }
    clear.pop_back();
  }
  const unsigned char cla = apdu[0];
  // The MAC covers the plain length plus its own 8 bytes: under C-ENC, 5 data bytes arrive with Lc
  // 16 (8 encrypted, 8 MAC) but are checked with 13.
  const Bytes header{static_cast<unsigned char>((cla & 0x80) | 0x04), apdu[1], apdu[2], apdu[3],
                     static_cast<unsigned char>(clear.size() + 8)};
  const Bytes icv = Tdes(true, false, single(m_sMac, true), m_icv);
  if (mac != retailMac(m_sMac, cat({header, clear}), icv)) {
    m_level = -1;
    *status = 0x6988;
    return false;
  }
  m_icv = mac;
  *plain = clear;
  return true;
}

Bytes Scp02Session::Wrap(const Bytes& apdu, const Bytes& plain, const Bytes& answer)
{
  if (m_level < 0 || (m_level & 0x10) == 0)
    return answer;
  const Bytes command = cat({Bytes{static_cast<unsigned char>(apdu[0] & ~0x04), apdu[1], apdu[2], apdu[3],
                                   static_cast<unsigned char>(plain.size())},
                             plain});
  // Unlike the C-MAC's, this chaining value goes in unencrypted.
  const Bytes rmac =
      retailMac(m_sRmac, cat({command, Bytes{static_cast<unsigned char>(answer.size())}, answer}), m_rmacIcv);
  m_rmacIcv = rmac;
  return cat({answer, rmac});
}

// ---- the test card --------------------------------------------------------------------------------

Scp02Card::Scp02Card() : m_atr{0x3B, 0x88, 0x80, 0x01, 0x47, 0x50, 0x53, 0x43, 0x50, 0x30, 0x32, 0x00, 0x5F} {}

// The sequence counter is kept, so the next session continues the count.
void Scp02Card::Reset()
{
  m_session.End();
}

Bytes Scp02Card::Process(const Bytes& apdu)
{
  if (apdu.size() < 4)
    return sw(0x6700);
  const unsigned char cla = apdu[0], ins = apdu[1], p1 = apdu[2];
  if (cla == 0x80 && ins == 0x50) {
    Bytes data;
    if (apdu.size() > 5)
      data.assign(apdu.begin() + 5, apdu.begin() + 5 + std::min<size_t>(apdu[4], apdu.size() - 5));
    return m_session.InitializeUpdate(p1, data);
  }
  if (cla == 0x84 && ins == 0x82)
    return m_session.ExternalAuthenticate(apdu);
  // A plain command during a session gets 6988 and leaves the session open; without a session the
  // answer is 6982.
  if ((cla & 0x04) == 0 || !m_session.Authenticated()) {
    // Outside the secure channel only INITIALIZE UPDATE is served.
    return sw(m_session.Authenticated() ? 0x6988 : 0x6982);
  }
  Bytes plain;
  std::uint16_t status = 0x9000;
  if (!m_session.Unwrap(apdu, &plain, &status))
    return sw(status);
  Bytes answer;
  if (ins == 0xE2)
    answer.assign(plain.rbegin(), plain.rend());
  else if (ins == 0xCA && p1 == 0x9F && apdu[3] == 0x7F)
    for (unsigned char i = 0; i < 16; ++i)
      answer.push_back(static_cast<unsigned char>(0xA0 + i));
  else if (m_inner)
    answer = m_inner(Bytes{static_cast<unsigned char>(cla & ~0x04), ins, p1, apdu[3]}, plain,
                     m_session.SessionDek(), status);
  else
    status = 0x6A88;
  return cat({m_session.Wrap(apdu, plain, answer), sw(status)});
}

}  // namespace cardsim

// ---- the line protocol of cardsim, for this card -------------------------------------------------

#include <iostream>
#include <string>

namespace cardsim {

std::string toHex(const std::vector<unsigned char>& b);
bool fromHex(const std::string& s, std::vector<unsigned char>* out);

int RunScp02()
{
  Scp02Card card;
  std::string line;
  while (std::getline(std::cin, line)) {
    // A full short APDU (5 + 255 + 1 bytes, 522 digits) fits with its prefix; a longer line is
    // emptied and so answered ERR.
    if (line.size() > 2 * 300)
      line.clear();
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::string out = "ERR";
    if (line == "ATR") {
      out = toHex(card.Atr());
    } else if (line == "RESET") {
      card.Reset();
      out = toHex(card.Atr());
    } else if (line == "POWERON" || line == "POWEROFF") {
      card.Reset();
      out = "OK";
    } else if (line.compare(0, 5, "APDU ") == 0) {
      Scp02Card::Bytes apdu;
      if (fromHex(line.substr(5), &apdu))
        out = toHex(card.Process(apdu));
    } else if (line == "QUIT") {
      break;
    }
    // Flushed each time, as the other side may wait for the answer before it sends the next
    // request.
    std::cout << out << '\n' << std::flush;
  }
  return 0;
}

}  // namespace cardsim
