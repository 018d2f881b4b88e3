// Key objects and keys of the ClassIC applet: key-object creation within the
// free space, the public-key record file, on-card RSA generation with the
// class fallback, private-key import that removes a partial key, public-key
// import and read-back.
#include <cstring>
#include <memory>

#include "MemFile.h"
#include "sc_buffer.h"
#include "sc_card_classic.h"
#include "sc_fileheader_classic.h"

namespace {

// Rounds up to whole bytes, so 17 bits give 3 and 1025 bits give 129. Zero and negative bit counts
// give 0.
unsigned int byteLength(int bits) { return bits > 0 ? (static_cast<unsigned int>(bits) + 7u) / 8u : 0u; }

}  // namespace

// Picks component, length and space estimate by type, then creates the key object without a value.
// Type 0x70 is the public-key record file and the only type that uses fid; the others are
// addressed by keyRef, where 0xFF means none was given.
long SCCard_ClassIC::CreateKeyFile(unsigned short type, int keyBits, int exponentBits, unsigned short fid,
                                   SCFileLifeStatus, unsigned short keyFlags, unsigned long long permissions,
                                   const SCSecurityObjectInfo& info, unsigned char keyRef, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (type == 0x70)
    return CreateRsaPublicKeyTlvFile(keyBits, exponentBits, fid, permissions, info, header);
  unsigned int component, length, need;
  unsigned char typeByte;
  if (type == 0x6F || type == 0x71) {
    if (keyRef == 0xFF)
      return SC_E_BAD_PARAMS;
    // Leaves 1024, 1280, 1536, 1792 and 2048 bits.
    if (keyBits < 1024 || keyBits > 2048 || keyBits % 256 != 0)
      return SC_E_UNSUPPORTED_KEY_LENGTH;
    const unsigned int bits = static_cast<unsigned int>(keyBits);
    // Flag 0x100 selects the form with modulus and private exponent, otherwise the CRT form is
    // used, as the component numbers in RsaImportPrivateKey show. For 2048 bits the length is 256
    // here and 128 in the CRT form, whose parts are half as long. Flag 0x04 only changes the type
    // byte.
    if ((keyFlags & 0x100) != 0) {
      component = 0x4020;
      typeByte = (keyFlags & 0x04) != 0 ? 0x88 : 0x0C;
      length = bits / 8;
      need = bits / 8 * 2 + 104;
    } else {
      component = 0x4030;
      typeByte = (keyFlags & 0x04) != 0 ? 0x89 : 0x0D;
      length = (bits / 2 + 7) / 8;
      need = bits / 32 * 5 + 260;
    }
  } else if (type == 0xC9) {
    if (keyRef == 0xFF)
      return SC_E_BAD_PARAMS;
    if (keyBits != 64 && keyBits != 128 && keyBits != 192)
      return SC_E_UNSUPPORTED_KEY_LENGTH;
    component = 0x5020;
    typeByte = 3;
    length = byteLength(keyBits);
    // A key of 192 bits has a length of 24 and needs 74 bytes.
    need = static_cast<unsigned int>(keyBits) / 8 + 50;
  } else {
    return SC_E_INVALID_FILE_TYPE;
  }
  SCTransactionGuard guard(*this, true);
  // Forces a fresh figure for the check below. There, a negative result means unknown and skips
  // the check, while 0 counts as a full card.
  InvalidateFreeSpace();
  const long free = GetCardFreeSpace();
  if (free >= 0 && static_cast<unsigned long>(free) < need)
    return SC_E_NO_SPACE_ON_CARD;
  unsigned char ac[7];
  long r = BuildAccessConditionsForBSO(ac, component, permissions, info);
  if (r < 0)
    return r;
  // A header is built only if the caller asked for one; otherwise PutBsoComponent receives null
  // for it.
  std::unique_ptr<SCFileHeader_ClassIC> h(header != nullptr ? SCFileHeader_ClassIC::CreateNew(false) : nullptr);
  if (header != nullptr && !h)
    return SC_E_NO_MEMORY;
  // The value is null and only a length is given, so the component gets its size but no key data.
  r = PutBsoComponent(keyRef, component, nullptr, length, ac, typeByte, 0xFF, 0x00, 0xFF, nullptr, h.get(),
                      SM_MODE_DEFAULT);
  if (r < 0)
    return r;
  if (header != nullptr)
    *header = h.release();
  return SC_OK;
}

// Creates the variable-record file that holds modulus and exponent. Unlike the key objects, it is
// refused when the free space is unknown, because a negative figure fails the check as well.
long SCCard_ClassIC::CreateRsaPublicKeyTlvFile(int modulusBits, int exponentBits, unsigned short fid,
                                               unsigned long long permissions, const SCSecurityObjectInfo& info,
                                               SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  // For 2048 and 17 bits this gives 256 + 10 + 3 = 269 bytes. Unknown lengths are replaced by room
  // for a modulus of 256 bytes and an exponent of 32, together 298.
  const unsigned int size = (modulusBits > 0 ? byteLength(modulusBits) + 10 : 266) +
                            (exponentBits > 0 ? byteLength(exponentBits) : 32);
  SCTransactionGuard guard(*this, true);
  const long free = GetCardFreeSpace();
  if (free < 0 || static_cast<unsigned long>(free) < size)
    return SC_E_NO_SPACE_ON_CARD;
  std::unique_ptr<SCFileHeader_ClassIC> h(SCFileHeader_ClassIC::CreateNew(true));
  if (!h)
    return SC_E_NO_MEMORY;
  static const unsigned char one = 0x01;
  if (!h->SetType(SC_FT_LINEAR_VARIABLE) || !h->SetFid(fid) || !h->SetSize(static_cast<unsigned short>(size)) ||
      !h->SetDataObject(0x85, &one, 1))
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForRecordFile(permissions, info);
  if (r < 0)
    return r;
  unsigned char fcp[40];
  r = h->Write(fcp, sizeof fcp);
  if (r < 0)
    return r;
  r = CreateFile(fcp, static_cast<unsigned short>(r));
  if (r == SC_CardStatus(0x6A84))
    return SC_E_NO_SPACE_ON_CARD;
  if (r == SC_CardStatus(0x6A89))
    return SC_E_ALREADY_EXISTS;
  if (r < 0)
    return r;
  InvalidateFreeSpace();
  // The header is read back by selecting the new file, so the caller gets the one that the card
  // reports and not the one built above.
  if (header != nullptr)
    return SelectById(fid, header);
  return SC_OK;
}

// Reads from the file already selected; RsaGeneratePublicKeyPair selects it before calling. Each
// length goes in as the room in its buffer and comes out as the bytes read, and a null length
// skips that component.
long SCCard_ClassIC::RsaGetPublicKey(unsigned short* modulusLength, unsigned short* exponentLength,
                                     unsigned char* modulus, unsigned char* exponent, SCRsaKeyOrigin* origin,
                                     unsigned char)
{
  // -1 is the starting value; it is replaced only in the branches below that set
  // SC_RSA_KEY_ORIGIN_UNKNOWN.
  if (origin != nullptr)
    *origin = static_cast<SCRsaKeyOrigin>(-1);
  SCTransactionGuard guard(*this, true);
  // With neither length given, the call only tests whether a key is present. Four bytes are too
  // few for a modulus, so SC_E_INSUFFICIENT_BUFFER is the expected sign that one exists and counts
  // as success.
  if (modulusLength == nullptr && exponentLength == nullptr) {
    unsigned char probe[4];
    long r = ReadRsaPublicKeyComponent(0x10, probe, sizeof probe);
    if (origin != nullptr && (r >= 0 || r == SC_E_INSUFFICIENT_BUFFER || r == SC_E_NO_REFERENCED_DATA))
      *origin = SC_RSA_KEY_ORIGIN_UNKNOWN;
    if (r == SC_E_NO_REFERENCED_DATA || r == 0)
      return SC_E_KEY_CONTAINS_NO_DATA;
    return r == SC_E_INSUFFICIENT_BUFFER || r > 0 ? SC_OK : r;
  }
  // Reads one component, tag 0x10 for the modulus or 0x11 for the exponent. An absent and an empty
  // component both become SC_E_KEY_CONTAINS_NO_DATA, and *length changes only on success.
  auto readOne = [&](unsigned char tag, unsigned char* buffer, unsigned short* length) -> long {
    long r = ReadRsaPublicKeyComponent(tag, buffer, *length != 0 ? *length : 1u);
    if (r == SC_E_NO_REFERENCED_DATA || r == 0) {
      if (origin != nullptr)
        *origin = SC_RSA_KEY_ORIGIN_UNKNOWN;
      return SC_E_KEY_CONTAINS_NO_DATA;
    }
    if (r == SC_E_INSUFFICIENT_BUFFER || r < 0)
      return r;
    *length = static_cast<unsigned short>(r);
    return SC_OK;
  };
  if (exponentLength != nullptr) {
    long r = readOne(0x11, exponent, exponentLength);
    if (r < 0)
      return r;
  }
  if (modulusLength != nullptr) {
    long r = readOne(0x10, modulus, modulusLength);
    if (r < 0)
      return r;
  }
  return SC_OK;
}

// Generates the pair on the card, with the public part going to the file publicFid, and reads that
// part back if the caller wants it. An error after the generate command does not undo the new key
// pair.
long SCCard_ClassIC::RsaGeneratePublicKeyPair(int keyBits, unsigned short keyId, unsigned short publicFid,
                                              unsigned char keyRef, unsigned char, int exponentBits,
                                              const unsigned char* exponent, MemFile* modulusOut,
                                              MemFile* exponentOut)
{
  if (keyBits < 512 || keyBits > 2048 || keyBits % 32 != 0)
    return SC_E_UNSUPPORTED_KEY_LENGTH;
  unsigned int announce = 0;  // exponent bit length sent to the card; 0: the card's default
  unsigned int expLength = 3;
  if (exponent != nullptr) {
    unsigned int n = exponentBits > 0 ? byteLength(exponentBits) : 0;
    if (n > 1024)
      return SC_E_UNSUPPORTED_EXPONENT;
    const unsigned char* e = exponent;
    // Leading zero bytes do not count towards the length. The bytes 00 01 00 01 with 32 bits
    // shrink to 3 bytes and are then recognised as 65537 below.
    while (n != 0 && *e == 0) {
      ++e;
      --n;
    }
    // n is 0 if no bit count was given or all bytes were zero.
    if (n == 0 || n > 32)
      return SC_E_UNSUPPORTED_EXPONENT;
    // The exponent is big-endian, so its last byte shows whether it is odd; an even one cannot
    // work with RSA.
    if ((e[n - 1] & 1) == 0)
      return SC_E_INVALID_EXPONENT;
    // 65537 is left to the card's default, so announce stays 0. An exponent of 3 gives announce 8
    // and expLength 1.
    if (!(n == 3 && e[0] == 0x01 && e[1] == 0x00 && e[2] == 0x01)) {
      announce = n * 8;
      expLength = n;
    }
  }
  // Without a keyRef the low byte of keyId is the number and the class stays 0x30. With one, a
  // keyId from 256 up supplies the class in its high byte: 0x2005 with keyRef 5 gives class 0x20,
  // but with keyRef 0xFF class 0x30, number 5.
  unsigned char cls = 0x30, id = keyRef;
  if (keyRef == 0xFF)
    id = static_cast<unsigned char>(keyId & 0xFF);
  else if (keyId >= 256)
    cls = static_cast<unsigned char>(keyId >> 8);
  unsigned char cmd[8] = {cls, id, static_cast<unsigned char>(publicFid >> 8), static_cast<unsigned char>(publicFid),
                          0x00, 0x00, static_cast<unsigned char>(announce >> 8), static_cast<unsigned char>(announce)};
  // The last two bytes are sent only when an exponent length is announced.
  const unsigned short cmdLength = announce != 0 ? 8 : 6;
  SCTransactionGuard guard(*this, true);
  InvalidateFreeSpace();
  long r = SendCommand(0x00, 0x46, 0x00, 0x00, cmd, cmdLength, nullptr, nullptr);
  if (r < 0)
    return r;
  // Status 0x6A80 may mean that the key object is in the other class, so the command is repeated
  // once with 0x30 to 0x34 replaced by 0x20, or 0x20 and 0x21 by 0x30. A second 0x6A80 is put down
  // to the key length.
  if (lastSW == 0x6A80) {
    if (cls >= 0x30 && cls <= 0x34)
      cmd[0] = 0x20;
    else if (cls == 0x20 || cls == 0x21)
      cmd[0] = 0x30;
    else
      return SC_E_INVALID_KEY_LENGTH;
    r = SendCommand(0x00, 0x46, 0x00, 0x00, cmd, cmdLength, nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW == 0x6A80)
      return SC_E_INVALID_KEY_LENGTH;
  }
  switch (lastSW) {
  case 0x9000: break;
  case 0x6984: return SC_E_NO_REFERENCED_DATA;
  case 0x6A81: return SC_E_INVALID_FILE_TYPE;
  default: return StatusCode();
  }
  if (modulusOut == nullptr && exponentOut == nullptr)
    return SC_OK;
  r = SelectById(publicFid, nullptr);
  if (r < 0)
    return r;
  // Gives an output its full size before the read; a null output is skipped. If that fails, bHeap
  // tells a failed allocation from a fixed buffer that is too small.
  auto sized = [](MemFile* f, unsigned int n) -> long {
    if (f == nullptr || f->set_size(n) != 0)
      return SC_OK;
    return f->bHeap ? SC_E_NO_MEMORY : SC_E_INSUFFICIENT_BUFFER;
  };
  const unsigned int modLength = static_cast<unsigned int>(keyBits) / 8;
  if ((r = sized(modulusOut, modLength)) < 0 || (r = sized(exponentOut, expLength)) < 0)
    return r;
  unsigned short ml = static_cast<unsigned short>(modLength), el = static_cast<unsigned short>(expLength);
  // The buffer addresses are taken only now, after set_size, which may have replaced the memory.
  // ml and el return the true lengths, and both outputs are then cut to them.
  r = RsaGetPublicKey(modulusOut != nullptr ? &ml : nullptr, exponentOut != nullptr ? &el : nullptr,
                      modulusOut != nullptr ? (*modulusOut)[0] : nullptr,
                      exponentOut != nullptr ? (*exponentOut)[0] : nullptr, nullptr, 0);
  if (r < 0)
    return r;
  if (modulusOut != nullptr)
    modulusOut->set_size(ml);
  if (exponentOut != nullptr)
    exponentOut->set_size(el);
  return SC_OK;
}

// Writes the key part by part, as five CRT components or as modulus and private exponent. The
// public exponent only plays a role in the test for an empty call and is not written.
long SCCard_ClassIC::RsaImportPrivateKey(const unsigned char* modulus, int modulusBits,
                                         const unsigned char* privateExponent, int privateExponentBits,
                                         const unsigned char* publicExponent, int publicExponentBits,
                                         const unsigned char* p, int pBits, const unsigned char* q, int qBits,
                                         const unsigned char* dp, int dpBits, const unsigned char* dq, int dqBits,
                                         const unsigned char* qinv, int qinvBits, unsigned short, unsigned char keyRef,
                                         unsigned short, unsigned long long permissions,
                                         const SCSecurityObjectInfo* info)
{
  SCCardInfo_t ci;
  long r = GetCardInfo(&ci);
  if (r < 0)
    return r;
  if ((ci.capabilities[12] & 0x04) == 0)
    return SC_E_UNSUPPORTED_FEATURE;
  // With no key material at all, the call just asks whether import is supported. The answer is a
  // positive value, so a test for r < 0 sees no error, and nothing is written.
  if (!modulus && !modulusBits && !privateExponent && !privateExponentBits && !publicExponent &&
      !publicExponentBits && !p && !pBits && !q && !qBits && !dp && !dpBits && !dq && !dqBits && !qinv && !qinvBits)
    return 0xF8;
  struct Part {
    unsigned int component;
    const unsigned char* value;
    int bits;
  };
  Part parts[5];
  unsigned int count = 0, need = 0, first = 0;
  // CRT needs all five values and wins if both forms are complete. With one CRT value missing, the
  // plain form is used if it is complete; otherwise the data is insufficient.
  const bool crt = p && pBits > 0 && q && qBits > 0 && dp && dpBits > 0 && dq && dqBits > 0 && qinv && qinvBits > 0;
  const bool plain = !crt && modulus && modulusBits > 0 && privateExponent && privateExponentBits > 0;
  if (crt) {
    parts[0] = {0x4030, p, pBits};
    parts[1] = {0x4031, q, qBits};
    parts[2] = {0x4032, dp, dpBits};
    parts[3] = {0x4033, dq, dqBits};
    parts[4] = {0x4034, qinv, qinvBits};
    count = 5;
    need = 235;
    first = 0x4030;
  } else if (plain) {
    parts[0] = {0x4020, modulus, modulusBits};
    parts[1] = {0x4021, privateExponent, privateExponentBits};
    count = 2;
    need = 94;
    first = 0x4020;
  } else {
    return SC_E_INSUFFICIENT_DATA;
  }
  if (permissions == 0xFFFFFFFFull || info == nullptr || keyRef == 0xFF)
    return SC_E_BAD_PARAMS;
  // Adds the value lengths to the fixed share. A 2048-bit key needs 235 + 5 * 128 = 875 bytes in
  // CRT form and 94 + 2 * 256 = 606 in plain form.
  for (unsigned int i = 0; i < count; ++i) {
    if (byteLength(parts[i].bits) > 0xFFFF)
      return SC_E_BAD_PARAMS;
    need += byteLength(parts[i].bits);
  }
  SCTransactionGuard guard(*this, true);
  InvalidateFreeSpace();
  const long free = GetCardFreeSpace();
  if (free >= 0 && static_cast<unsigned long>(free) < need)
    return SC_E_NO_SPACE_ON_CARD;
  unsigned char ac[7];
  // Built once for the first component and used for each part, so the whole key has the same
  // conditions.
  r = BuildAccessConditionsForBSO(ac, first, permissions, *info);
  if (r < 0)
    return r;
  for (unsigned int i = 0; i < count; ++i) {
    r = PutBsoComponent(keyRef, parts[i].component, parts[i].value, byteLength(parts[i].bits), ac, 0xFF, 0xFF, 0xFF,
                        0xFF, nullptr, SM_MODE_DEFAULT);
    // 111 and 113 are the types 0x6F and 0x71 that CreateKeyFile also accepts. The result of the
    // deletion is ignored.
    if (r < 0) {
      // Remove the partial key; the write error is what the caller learns.
      DeleteKeyById(keyRef, crt ? 111 : 113);
      InvalidateFreeSpace();
      return r;
    }
  }
  return SC_OK;
}

// Writes modulus and then exponent to the current file if fid is 0xFFFF, to the existing file fid,
// or to one created for this key. info and permissions matter only in the last case, so they are
// checked only there.
long SCCard_ClassIC::RsaImportPublicKey(const unsigned char* modulus, int modulusBits, const unsigned char* exponent,
                                        int exponentBits, unsigned short fid, unsigned char, unsigned short,
                                        unsigned long long permissions, const SCSecurityObjectInfo* info)
{
  if (modulus == nullptr || modulusBits <= 0 || exponent == nullptr || exponentBits <= 0)
    return SC_E_INSUFFICIENT_DATA;
  const unsigned int ml = byteLength(modulusBits), el = byteLength(exponentBits);
  SCTransactionGuard guard(*this, true);
  if (fid == 0xFFFF) {
    long r = WriteRsaPublicKeyComponent(0x10, modulus, ml);
    return r < 0 ? r : WriteRsaPublicKeyComponent(0x11, exponent, el);
  }
  long r = SelectById(fid, nullptr);
  if (r >= 0) {
    r = WriteRsaPublicKeyComponent(0x10, modulus, ml);
    return r < 0 ? r : WriteRsaPublicKeyComponent(0x11, exponent, el);
  }
  // Only a missing file leads to creation; any other select error, such as denied access, is
  // passed on.
  if (r != SC_E_FILE_NOT_FOUND)
    return r;
  if (info == nullptr || permissions == 0xFFFFFFFFull)
    return SC_E_BAD_PARAMS;
  r = CreateRsaPublicKeyTlvFile(modulusBits, exponentBits, fid, permissions, *info, nullptr);
  if (r < 0)
    return r;
  // Creation with a null header does not select the new file, so this must happen before the
  // components are written.
  r = SelectById(fid, nullptr);
  if (r >= 0)
    r = WriteRsaPublicKeyComponent(0x10, modulus, ml);
  if (r >= 0)
    r = WriteRsaPublicKeyComponent(0x11, exponent, el);
  // Removes the file created above, so a failed import leaves no partial one behind. A file that
  // existed before is not deleted when writing to it fails, as those paths have already returned.
  if (r < 0) {
    SCCard_ClassIC::DeleteFileById(fid);
    InvalidateFreeSpace();
  }
  return r < 0 ? r : SC_OK;
}
