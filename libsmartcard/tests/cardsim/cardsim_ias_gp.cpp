// The IAS-ECC card's GlobalPlatform secure channel for the personalisation
// agent: the SCP02 session of cardsim_scp02, GET DATA 0066, PUT KEY of the
// session's key set and SET STATUS of the card manager.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cardsim_ias.h"

namespace cardsim {

namespace {

using Bytes = IasCard::Bytes;

Bytes status(std::uint16_t s) { return Bytes{static_cast<unsigned char>(s >> 8), static_cast<unsigned char>(s)}; }

Bytes join(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes object(unsigned char tag, const Bytes& v)
{
  Bytes out(2 + v.size());
  out[0] = tag;
  out[1] = static_cast<unsigned char>(v.size());
  std::copy(v.begin(), v.end(), out.begin() + 2);
  return out;
}

// Card Recognition Data: GlobalPlatform 2.2.1, SCP02 with i = 35.
Bytes recognitionData()
{
  const Bytes body = join({Bytes{0x06, 0x07, 0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B, 0x01},
                           object(0x60, Bytes{0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B, 0x02, 0x02, 0x02, 0x01}),
                           object(0x64, Bytes{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B, 0x04, 0x02, 0x35})});
  return object(0x66, object(0x73, body));
}

// The command data of a short APDU, and whether it ends with Le.
bool commandParts(const Bytes& apdu, Bytes* data, bool* withLe, unsigned char* le)
{
  data->clear();
  *withLe = false;
  if (apdu.size() == 5) {
    *withLe = true;
    *le = apdu[4];
    return true;
  }
  if (apdu.size() < 5)
    return apdu.size() == 4;
  const size_t lc = apdu[4];
  if (lc == 0 || (apdu.size() != 5 + lc && apdu.size() != 6 + lc))
    return false;
  data->assign(apdu.begin() + 5, apdu.begin() + 5 + static_cast<long>(lc));
  if (apdu.size() == 6 + lc) {
    *withLe = true;
    *le = apdu.back();
  }
  return true;
}

}  // namespace

void IasCard::GpFromEnvironment()
{
  const char* refuse = std::getenv("CARDSIM_IAS_REFUSE_ACTIVATE");
  m_refuseActivation = refuse != nullptr && std::strcmp(refuse, "1") == 0;
}

bool IasCard::GpCommand(const Bytes& apdu, Bytes* answer)
{
  if (apdu.size() < 4)
    return false;
  const unsigned char cla = apdu[0], ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
  Bytes data;
  bool withLe = false;
  unsigned char le = 0;
  if (cla == 0x80 && ins == 0x50) {
    *answer = commandParts(apdu, &data, &withLe, &le) ? m_gp.InitializeUpdate(p1, data) : status(0x6700);
    return true;
  }
  if (cla == 0x84 && ins == 0x82) {
    *answer = m_gp.ExternalAuthenticate(apdu);
    return true;
  }
  if ((cla & 0x0C) == 0x04) {
    // A command under the channel's C-MAC: checked, unwrapped and served as
    // the plain command, its answer with the R-MAC the level asks for.
    if (!m_gp.Authenticated()) {
      *answer = status(0x6982);
      return true;
    }
    Bytes plain;
    std::uint16_t sw = 0x9000;
    if (!commandParts(apdu, &data, &withLe, &le)) {
      *answer = status(0x6700);
      return true;
    }
    if (!m_gp.Unwrap(apdu, &plain, &sw)) {
      *answer = status(sw);
      return true;
    }
    Bytes inner{static_cast<unsigned char>(cla & ~0x04), ins, p1, p2};
    if (!plain.empty()) {
      inner.push_back(static_cast<unsigned char>(plain.size()));
      inner.insert(inner.end(), plain.begin(), plain.end());
    }
    if (withLe)
      inner.push_back(le);
    const Bytes out = GpPlain(inner);
    const Bytes body(out.begin(), out.end() - 2);
    *answer = join({m_gp.Wrap(apdu, plain, body), Bytes(out.end() - 2, out.end())});
    return true;
  }
  const bool own = (cla == 0x80 && (ins == 0xD8 || ins == 0xF0)) || ((cla & 0x7F) == 0x00 && ins == 0x44) ||
                   ((cla == 0x80 || cla == 0x00) && ins == 0xCA && p1 == 0x00 && p2 == 0x66);
  if (!own)
    return false;
  *answer = GpPlain(apdu);
  return true;
}

// A plain command, or the plain form of a wrapped one: the channel's own
// commands here, the others for the card.
Bytes IasCard::GpPlain(const Bytes& apdu)
{
  const unsigned char cla = apdu[0], ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
  Bytes data;
  bool withLe = false;
  unsigned char le = 0;
  if (!commandParts(apdu, &data, &withLe, &le))
    return status(0x6700);
  if ((cla == 0x80 || cla == 0x00) && ins == 0xCA && p1 == 0x00 && p2 == 0x66)
    return join({recognitionData(), status(0x9000)});
  if ((cla & 0x7F) == 0x00 && ins == 0x44 && m_refuseActivation)
    return status(0x6985);
  if (cla == 0x80 && ins == 0xD8)
    return m_gp.Authenticated() ? GpPutKey(p1, p2, data) : status(0x6982);
  if (cla == 0x80 && ins == 0xF0) {
    if (m_selected != SEL_CM)
      return status(0x6D00);
    return m_gp.Authenticated() ? GpSetStatus(p1, p2) : status(0x6982);
  }
  return Dispatch(apdu);
}

// PUT KEY: the new version, then per key its type (80, DES), length 16, the
// key encrypted with the session DEK and its check value. P2 names the first
// key identifier (1 ENC, 2 MAC, 3 DEK); P1 the version replaced, 0 for a new
// set. Nothing changes unless every field is sound.
Bytes IasCard::GpPutKey(unsigned char p1, unsigned char p2, const Bytes& data)
{
  const unsigned char first = p2 & 0x7F;
  if (data.empty() || first < 1 || first > 3)
    return status(0x6A80);
  if (p1 != 0 && p1 != m_gp.KeyVersion())
    return status(0x6A88);
  Bytes keys[3] = {m_gp.StaticEnc(), m_gp.StaticMac(), m_gp.StaticDek()};
  Bytes checks;
  size_t at = 1;
  unsigned int id = first;
  while (at < data.size()) {
    if (id > 3 || at + 2 + 16 + 1 + 3 > data.size() || data[at] != 0x80 || data[at + 1] != 16 || data[at + 18] != 3)
      return status(0x6A80);
    const Bytes key = Tdes(false, false, m_gp.SessionDek(), Bytes(data.begin() + static_cast<long>(at) + 2,
                                                                  data.begin() + static_cast<long>(at) + 18));
    const Bytes kcv = Tdes(true, false, key, Bytes(8, 0));
    if (key.size() != 16 || kcv.size() != 8 ||
        !std::equal(kcv.begin(), kcv.begin() + 3, data.begin() + static_cast<long>(at) + 19))
      return status(0x6A80);  // the host's check value does not match what arrived
    keys[id - 1] = key;
    checks.insert(checks.end(), kcv.begin(), kcv.begin() + 3);
    at += 2 + 16 + 1 + 3;
    ++id;
  }
  if (checks.empty())
    return status(0x6A80);
  m_gp.SetStaticKeys(keys[0], keys[1], keys[2], data[0]);
  return join({Bytes{data[0]}, checks, status(0x9000)});
}

// SET STATUS of the issuer security domain: only SECURED (0F), from
// INITIALIZED (07) or SECURED; the ATR's card-manager byte shows it from the
// next reset on.
Bytes IasCard::GpSetStatus(unsigned char p1, unsigned char p2)
{
  if (p1 != 0x80)
    return status(0x6A86);
  const unsigned char now = CardManagerState();
  if (p2 != 0x0F || (now != 0x07 && now != 0x0F) || m_atr.size() < 5)
    return status(0x6A80);
  m_atr[m_atr.size() - 4] = 0x0F;
  unsigned char tck = 0;
  for (size_t i = 1; i + 1 < m_atr.size(); ++i)
    tck ^= m_atr[i];
  m_atr.back() = tck;
  return status(0x9000);
}

}  // namespace cardsim
