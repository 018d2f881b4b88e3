// A GlobalPlatform card manager in test code, behind the scripted reader: FCI with
// a DF name and recognition data, GET DATA (with the 6E00 path), GET STATUS in
// pages, INSTALL, DELETE, PUT KEY (decrypted with the DEK on libcrypto and
// answered with check values), SET STATUS and MANAGE CHANNEL.
#ifndef LIBSMARTCARD_TESTS_GP_CARDSIDE_H
#define LIBSMARTCARD_TESTS_GP_CARDSIDE_H

#include <string>
#include <vector>

#include "scripted_reader.h"
#include "sm_oracle.h"

namespace gpcard {

using Bytes = std::vector<unsigned char>;
using scripted::hex;

inline Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes tlv(unsigned int tag, const Bytes& v)
{
  Bytes out;
  if (tag > 0xFF)
    out.push_back(static_cast<unsigned char>(tag >> 8));
  out.push_back(static_cast<unsigned char>(tag));
  if (v.size() >= 0x80)
    out.push_back(0x81);
  out.push_back(static_cast<unsigned char>(v.size()));
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

// Card Recognition Data body: GlobalPlatform OID, version 2.1.1, SCP 02 option 15.
inline Bytes crdBody()
{
  return cat({hex("06 07 2A 86 48 86 FC 6B 01"), tlv(0x60, hex("06 0A 2A 86 48 86 FC 6B 02 02 01 01")),
              tlv(0x64, hex("06 09 2A 86 48 86 FC 6B 04 02 15"))});
}

inline const Bytes& isdAid()
{
  static const Bytes a = hex("A0 00 00 01 51 00 00");
  return a;
}

// A CPLC value of 42 bytes counting up from 0.
inline Bytes cplc() { return hex("*42"); }

struct Card {
  bool crdInFci = true;   // the FCI carries A5/73
  bool cla00Only = false;  // GET DATA answers 6E00 to class 80
  Bytes cplcValue = cplc();
  std::vector<Bytes> entries;  // E3 objects
  size_t pageSize = 0;         // entries per GET STATUS answer; 0: all
  size_t statusPos = 0;
  bool endlessPaging = false;  // 6310 without entries, for ever
  Bytes dek = hex("40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F");
  bool wrongKcv = false;
  bool plainKeys = false;  // PUT KEY values arrive in clear
  std::vector<Bytes> keys;  // PUT KEY values after decryption
  std::vector<Bytes> commands;
  unsigned char channel = 1;

  Bytes fci() const
  {
    Bytes a5 = crdInFci ? tlv(0xA5, tlv(0x73, crdBody())) : tlv(0xA5, hex("9F 65 01 FF"));
    return tlv(0x6F, cat({tlv(0x84, isdAid()), a5}));
  }

  Bytes handle(const Bytes& c)
  {
    commands.push_back(c);
    const Bytes ok = hex("90 00");
    if (c.size() < 4)
      return hex("67 00");
    const unsigned char cla = c[0], ins = c[1], p1 = c[2], p2 = c[3];
    Bytes data;
    if (c.size() > 5 && c[4] != 0 && c.size() >= 5u + c[4])
      data.assign(c.begin() + 5, c.begin() + 5 + c[4]);
    switch (ins) {
    case 0xA4:
      if (data.empty() || data == isdAid())
        return cat({fci(), ok});
      return hex("6A 82");
    case 0xCA: {
      if (cla == 0x80 && cla00Only)
        return hex("6E 00");
      unsigned int tag = static_cast<unsigned int>(p1) << 8 | p2;
      Bytes v;
      if (tag == 0x0066)
        v = tlv(0x73, crdBody());
      else if (tag == 0x9F7F)
        v = cplcValue;
      else
        return hex("6A 88");
      return cat({cla == 0x00 ? v : tlv(tag, v), ok});
    }
    case 0xF2: {
      if (endlessPaging)
        return hex("63 10");
      if ((p2 & 0x01) == 0)
        statusPos = 0;
      Bytes out;
      size_t n = pageSize == 0 ? entries.size() : pageSize;
      size_t i = statusPos;
      for (; i < entries.size() && i < statusPos + n; ++i)
        out.insert(out.end(), entries[i].begin(), entries[i].end());
      statusPos = i;
      return cat({out, statusPos < entries.size() ? hex("63 10") : ok});
    }
    case 0xD8: {
      // version, then fields: type, length, value, check-value length, check value
      Bytes answer{data.empty() ? static_cast<unsigned char>(0) : data[0]};
      size_t at = 1;
      while (at + 2 <= data.size()) {
        size_t len = data[at + 1];
        if (at + 2 + len + 1 > data.size())
          return hex("6A 80");
        Bytes enc(data.begin() + at + 2, data.begin() + at + 2 + len);
        Bytes key = plainKeys ? enc : smoracle::crypt(false, SC_BC_ALGO_3DES112, SC_ENC_ALGO_ECB, dek, {}, enc);
        keys.push_back(key);
        Bytes kcv = smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_ECB, key, {}, Bytes(8, 0));
        if (wrongKcv)
          kcv[0] ^= 1;
        answer.insert(answer.end(), kcv.begin(), kcv.begin() + 3);
        size_t kcvLen = data[at + 2 + len];
        at += 2 + len + 1 + kcvLen;
      }
      return cat({answer, ok});
    }
    case 0xE6:
      return cat({hex("00"), ok});
    case 0xE4:
      return cat({hex("00"), ok});
    case 0xF0:
      return ok;
    case 0x70:
      return (p1 & 0x80) != 0 ? ok : cat({Bytes{channel}, ok});
    default:
      return hex("6D 00");
    }
  }
};

}  // namespace gpcard

#endif
