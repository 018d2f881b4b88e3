/*
 * Simulates a card whose answers depend on a named variant, so that recognition can be tried on
 * matching and conflicting values. SetVariant fills in the identifiers and completes the ATR, so
 * it has to succeed before the card is served. Process then answers each APDU from those members
 * and some fixed objects, nested with tlv() and closed with a status word by answer(). RunIdPrime
 * connects one card to the line protocol through callbacks.
 */
#include "cardsim_idprime.h"

#include <cstdio>

#include "cardsim_card.h"
#include "cardsim_switches.h"

namespace cardsim {

namespace {

using Bytes = IdPrimeCard::Bytes;

const Bytes kAid = {0xA0, 0x00, 0x00, 0x00, 0x18, 0x80, 0x00, 0x00, 0x00, 0x06, 0x62, 0x40};
// The card manager (the GlobalPlatform issuer security domain), through which
// the card library recognises the card.
const Bytes kIsd = {0xA0, 0x00, 0x00, 0x01, 0x51, 0x00, 0x00};

Bytes hex(const char* text)
{
  Bytes out;
  fromHex(text, &out);
  return out;
}

Bytes answer(Bytes data, unsigned int status)
{
  data.push_back(static_cast<unsigned char>(status >> 8));
  data.push_back(static_cast<unsigned char>(status));
  return data;
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// A BER object with a short length (all of ours are below 128 bytes).
Bytes tlv(const Bytes& tag, const Bytes& value)
{
  Bytes out = tag;
  out.push_back(static_cast<unsigned char>(value.size()));
  append(out, value);
  return out;
}

// Card recognition data: the GlobalPlatform identifier, card management
// version 2.2.1.
Bytes recognitionData()
{
  Bytes body = {0x06, 0x07, 0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B, 0x01};
  append(body, tlv({0x60}, {0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B, 0x02, 0x02, 0x02, 0x01}));
  return tlv({0x73}, body);
}

}  // namespace

bool IdPrimeCard::SetVariant(const std::string& variant)
{
  // The last four bytes of a card identifier repeat the first four of its kind's life cycle,
  // 40907897 for A and 42501611 for B; "mismatch" breaks that pairing.
  const Bytes lifeA = hex("40907897129170900400");
  const Bytes lifeB = hex("42501611198180020401");
  const Bytes lifeB2 = hex("42501611198182710401");
  const Bytes cardA = hex("B0855956010240907897");
  const Bytes cardB = hex("B0855B58010042501611");
  if (variant == "a") {
    m_lifeCycle = lifeA, m_cardId = cardA;
  } else if (variant == "b") {
    m_lifeCycle = lifeB, m_cardId = cardB;
  } else if (variant == "b2") {
    m_lifeCycle = lifeB2, m_cardId = cardB;
  } else if (variant == "mismatch") {
    m_lifeCycle = lifeB, m_cardId = cardA;
  } else if (variant == "noversion") {
    m_lifeCycle = lifeA, m_cardId = cardA, m_version = "4.4.1.A";
  } else if (variant == "nolifecycle") {
    // Only the last byte differs from kind A's value, 01 in place of 00, so comparing fewer than
    // ten bytes would still match.
    m_lifeCycle = hex("40907897129170900401"), m_cardId = cardA;
  } else {
    return false;
  }
  unsigned char tck = 0;
  // The last ATR byte is a placeholder for the check byte TCK, the XOR of all bytes after the
  // first. Dropping it first keeps it out of the sum, which comes to 4F here.
  m_atr.pop_back();
  for (std::size_t i = 1; i < m_atr.size(); ++i)
    tck ^= m_atr[i];
  m_atr.push_back(tck);
  return true;
}

Bytes IdPrimeCard::Process(const Bytes& apdu)
{
  if (apdu.size() < 4)
    return answer({}, 0x6700);
  const unsigned char cla = apdu[0], ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
  if (cla != 0x00)
    return answer({}, 0x6E00);
  Bytes data;
  // Lc counts only if that many bytes really follow; otherwise data stays empty. Bytes after the
  // data, such as Le, are ignored.
  if (apdu.size() > 5 && apdu[4] != 0 && apdu.size() >= 5u + apdu[4])
    data.assign(apdu.begin() + 5, apdu.begin() + 5 + apdu[4]);

  if (ins == 0xA4 && p1 == 0x04) {
    m_selected = data == kAid;
    if (m_selected)
      return answer(tlv({0x6F}, tlv({0x84}, kAid)), 0x9000);
    if (data.empty() || data == kIsd) {
      Bytes fci = tlv({0x84}, kIsd);
      append(fci, tlv({0xA5}, recognitionData()));
      return answer(tlv({0x6F}, fci), 0x9000);
    }
    return answer({}, 0x6A82);
  }
  if (ins == 0xCA && p1 == 0x00 && p2 == 0x66)
    return answer(tlv({0x66}, recognitionData()), 0x9000);
  if (ins == 0xCA && p1 == 0x9F && p2 == 0x7F) {
    // Life-cycle identifier, then the rest of the 42 bytes (serial, dates).
    Bytes cplc = m_lifeCycle;
    // Adds 32 filler bytes to the ten of the identifier: 11, 22 and so on up to FF, then 11 again.
    // The modulo keeps the product within one byte.
    for (unsigned char i = 0; cplc.size() < 42; ++i)
      cplc.push_back(static_cast<unsigned char>(0x11 * (i % 15 + 1)));
    return answer(tlv({0x9F, 0x7F}, cplc), 0x9000);
  }
  if (ins == 0xCA && p1 == 0x7F && p2 == 0x30) {
    const std::string name = "IAS Classic v4";
    Bytes body = tlv({0x50}, Bytes(name.begin(), name.end()));
    append(body, tlv({0x51}, Bytes(m_version.begin(), m_version.end())));
    return answer(tlv({0x7F, 0x30}, body), 0x9000);
  }
  if (ins == 0xA6 && p1 == 0x00 && p2 == 0x00)
    return answer(tlv({0x4F}, kAid), 0x9000);
  if (ins == 0xCA && p1 == 0x01 && p2 == 0x03) {
    Bytes id = {0x01, 0x03};
    append(id, m_cardId);
    append(id, hex("0000C0FFEE01"));
    return answer(tlv({0xDF, 0x30}, id), 0x9000);
  }
  // Has to stay below the other GET DATA branches: an unknown object gives 6A88, an unknown
  // instruction falls through to 6D00.
  if (ins == 0xCA)
    return answer({}, 0x6A88);
  return answer({}, 0x6D00);
}

int RunIdPrime(const std::string& variant)
{
  IdPrimeCard card;
  if (!card.SetVariant(variant)) {
    std::fprintf(stderr, "cardsim: unknown idprime variant %s\n", variant.c_str());
    return 2;
  }
  // The callbacks refer to the local card, so it has to live until ServeLines returns.
  LineCard line;
  line.atr = [&card] { return card.Atr(); };
  line.reset = [&card] { card.Reset(); };
  line.process = [&card](const Bytes& apdu) { return card.Process(apdu); };
  return ServeLines(line);
}

}  // namespace cardsim
