#include "cardsim_gp.h"

#include <algorithm>
#include <iostream>
#include <string>

namespace cardsim {

std::string toHex(const std::vector<unsigned char>& b);
bool fromHex(const std::string& s, std::vector<unsigned char>* out);

namespace {

using Bytes = GpCard::Bytes;

Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes tlv(unsigned int tag, const Bytes& v)
{
  Bytes out;
  if (tag > 0xFF)
    out.push_back(static_cast<unsigned char>(tag >> 8));
  out.push_back(static_cast<unsigned char>(tag));
  out.push_back(static_cast<unsigned char>(v.size()));
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

Bytes sw(std::uint16_t s) { return Bytes{static_cast<unsigned char>(s >> 8), static_cast<unsigned char>(s)}; }

const Bytes kIsd{0xA0, 0x00, 0x00, 0x01, 0x51, 0x00, 0x00};

Bytes crdBody()
{
  return cat({Bytes{0x06, 0x07, 0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B, 0x01},
              tlv(0x60, Bytes{0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B, 0x02, 0x02, 0x01, 0x01}),
              tlv(0x64, Bytes{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B, 0x04, 0x02, 0x35})});
}

}  // namespace

GpCard::GpCard()
{
  for (unsigned char i = 0; i < 5; ++i)
    m_entries.push_back(tlv(0xE3, cat({tlv(0x4F, Bytes{0xA0, 0x00, 0x00, 0x00, 0x62, i}), tlv(0x9F70, Bytes{0x07}),
                                       tlv(0xC5, Bytes{0x00})})));
  m_scp.SetInner([this](const Bytes& h, const Bytes& p, const Bytes& dek, std::uint16_t& status) {
    return Inner(h, p, dek, status);
  });
}

void GpCard::Reset()
{
  m_scp.Reset();
  m_statusPos = 0;
}

Bytes GpCard::Inner(const Bytes& header, const Bytes& plain, const Bytes& dek, std::uint16_t& status)
{
  const unsigned char ins = header[1], p2 = header[3];
  status = 0x9000;
  if (ins == 0xF2) {
    if ((p2 & 0x01) == 0)
      m_statusPos = 0;
    Bytes out;
    size_t i = m_statusPos;
    for (; i < m_entries.size() && i < m_statusPos + 2; ++i)
      out.insert(out.end(), m_entries[i].begin(), m_entries[i].end());
    m_statusPos = i;
    if (m_statusPos < m_entries.size())
      status = 0x6310;
    return out;
  }
  if (ins == 0xD8) {
    // version, then fields: type, length, encrypted value, check-value length and value
    if (plain.empty()) {
      status = 0x6A80;
      return {};
    }
    Bytes answer{plain[0]};
    size_t at = 1;
    while (at + 2 <= plain.size()) {
      size_t len = plain[at + 1];
      if (len % 8 != 0 || at + 2 + len + 1 > plain.size()) {
        status = 0x6A80;
        return {};
      }
      Bytes key = Tdes(false, false, dek, Bytes(plain.begin() + at + 2, plain.begin() + at + 2 + len));
      Bytes kcv = Tdes(true, false, key, Bytes(8, 0));
      size_t kcvLen = plain[at + 2 + len];
      if (kcv.empty()) {
        status = 0x6A80;  // not a two-key triple-DES key
        return {};
      }
      if (kcvLen == 3 && (at + 6 + len > plain.size() || !std::equal(kcv.begin(), kcv.begin() + 3,
                                                                      plain.begin() + at + 3 + len))) {
        status = 0x6A80;  // the host's check value does not match what arrived
        return {};
      }
      m_keys.push_back(key);
      answer.insert(answer.end(), kcv.begin(), kcv.begin() + 3);
      at += 2 + len + 1 + kcvLen;
    }
    return answer;
  }
  status = 0x6D00;
  return {};
}

Bytes GpCard::Process(const Bytes& apdu)
{
  if (apdu.size() < 4)
    return sw(0x6700);
  const unsigned char cla = apdu[0], ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
  const bool secured = (cla & 0x04) != 0;
  if (!secured && ins == 0xA4) {
    Bytes data;
    if (apdu.size() > 5 && apdu[4] != 0)
      data.assign(apdu.begin() + 5, apdu.end());
    if (!data.empty() && data != kIsd)
      return sw(0x6A82);
    m_scp.Reset();
    return cat({tlv(0x6F, cat({tlv(0x84, kIsd), tlv(0xA5, tlv(0x73, crdBody()))})), sw(0x9000)});
  }
  if (!secured && ins == 0xCA) {
    const unsigned int tag = static_cast<unsigned int>(p1) << 8 | p2;
    if (tag == 0x0066)
      return cat({tlv(0x66, tlv(0x73, crdBody())), sw(0x9000)});
    if (tag == 0x9F7F) {
      Bytes cplc;
      for (unsigned char i = 0; i < 42; ++i)
        cplc.push_back(i);
      return cat({tlv(0x9F7F, cplc), sw(0x9000)});
    }
    return sw(0x6A88);
  }
  return m_scp.Process(apdu);
}

int RunGp()
{
  GpCard card;
  std::string line;
  while (std::getline(std::cin, line)) {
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
      GpCard::Bytes apdu;
      if (fromHex(line.substr(5), &apdu))
        out = toHex(card.Process(apdu));
    } else if (line == "QUIT") {
      break;
    }
    std::cout << out << '\n' << std::flush;
  }
  return 0;
}

}  // namespace cardsim
