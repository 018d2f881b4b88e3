/*
 * Plays a ClassIC smart card in memory: it takes command APDUs as bytes and returns data followed
 * by a status word. Process splits the bytes and handles applet selection and card-manager
 * commands; once the applet is selected, Applet does the work on the current directory m_df, the
 * current file m_ef and the object map keyed by directory node and class/id. A class byte with
 * secure-messaging bits leads through Protected, which unwraps the command, calls Applet again
 * with the bits cleared and wraps the answer. EXTERNAL AUTHENTICATE opens that session, and both
 * it and each protected command use up a fresh 8-byte challenge.
 */
#include "cardsim_classic.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "cardsim_card.h"
#include "cardsim_switches.h"

namespace cardsim {

namespace {

const unsigned char kAppletAid[16] = {0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x03, 0x00,
                                      0x06, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
// Used only for a card that starts out installed; an INSTALL command brings its own key instead.
const unsigned char kDefaultKey[16] = {0xe7, 0xc3, 0x1b, 0x95, 0xa0, 0xd4, 0x6f, 0x28,
                                       0xb5, 0xe9, 0xc3, 0x07, 0xa1, 0xd8, 0x4f, 0x62};

// BN_clear_free wipes the digits before releasing them, which matters because these numbers hold
// private key components.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

Bn bn(const ClassicCard::Bytes& b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }
// Pads on the left with zeros, so 0102 at width 4 becomes 00 00 01 02. A number too large for the
// width gives an empty result.
ClassicCard::Bytes bytes(const BIGNUM* b, size_t width)
{
  ClassicCard::Bytes out(width);
  if (BN_bn2binpad(b, out.data(), static_cast<int>(width)) < 0)
    out.clear();
  return out;
}
// Uses the shortest encoding, so leading zero bytes are lost; callers that need a fixed length
// must pass a width.
ClassicCard::Bytes bytes(const BIGNUM* b) { return bytes(b, static_cast<size_t>(BN_num_bytes(b))); }

// Single-byte-tag TLV objects of a header; false for a malformed one.
bool parseTlv(const ClassicCard::Bytes& d, size_t from, std::map<unsigned int, ClassicCard::Bytes>& out)
{
  // Lengths are one plain byte, 0 to 255, with no 81 form. A repeated tag keeps the last value,
  // empty input is well-formed, and objects read before a malformed one stay in the map although
  // the result is false.
  size_t at = from;
  while (at < d.size()) {
    if (at + 2 > d.size() || at + 2 + d[at + 1] > d.size())
      return false;
    out[d[at]] = ClassicCard::Bytes(d.begin() + static_cast<long>(at) + 2,
                                    d.begin() + static_cast<long>(at) + 2 + d[at + 1]);
    at += 2u + d[at + 1];
  }
  return true;
}

using Bytes16 = std::array<unsigned char, 16>;

// Encrypts exactly one 8-byte block. The full block already comes out of the update call, so no
// final call is made and n must be 8.
bool des3(const unsigned char* key16, const unsigned char* in, unsigned char* out)
{
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  int n = 0;
  bool ok = c != nullptr && EVP_EncryptInit_ex(c, EVP_des_ede_ecb(), nullptr, key16, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(c, 0) == 1 && EVP_EncryptUpdate(c, out, &n, in, 8) == 1 && n == 8;
  EVP_CIPHER_CTX_free(c);
  return ok;
}

// Raw block-cipher pass without padding (zero IV for CBC); empty on failure.
ClassicCard::Bytes cipher(const EVP_CIPHER* type, const Bytes16& key, bool enc, const ClassicCard::Bytes& in)
{
  // The spare 16 bytes are working room for the cipher calls; the vector is cut to the bytes
  // really written at the end.
  ClassicCard::Bytes out(in.size() + 16);
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  const unsigned char iv[8] = {0};
  int n = 0, f = 0;
  // With padding off, the final call fails when the input is not a whole number of blocks, so such
  // input ends as an empty result rather than a shortened one.
  const bool ok = c != nullptr && EVP_CipherInit_ex(c, type, nullptr, key.data(), iv, enc ? 1 : 0) == 1 &&
                  EVP_CIPHER_CTX_set_padding(c, 0) == 1 &&
                  EVP_CipherUpdate(c, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
                  EVP_CipherFinal_ex(c, out.data() + n, &f) == 1;
  EVP_CIPHER_CTX_free(c);
  if (!ok)
    return {};
  out.resize(static_cast<size_t>(n + f));
  return out;
}

// Single DES as two-key triple DES with equal halves.
Bytes16 desKey(const ClassicCard::Bytes& key16, size_t half)
{
  // With both halves equal, the encrypt-decrypt-encrypt sequence shrinks to one DES encryption.
  // The second argument is a byte offset, 0 for the first half of the key and 8 for the second.
  Bytes16 k{};
  std::copy(key16.begin() + static_cast<long>(half), key16.begin() + static_cast<long>(half) + 8, k.begin());
  std::copy(key16.begin() + static_cast<long>(half), key16.begin() + static_cast<long>(half) + 8, k.begin() + 8);
  return k;
}

Bytes16 key16Of(const ClassicCard::Bytes& key)
{
  Bytes16 k{};
  std::copy(key.begin(), key.begin() + 16, k.begin());
  return k;
}

// One secure-messaging data object: tag, value and the whole encoding.
struct SmObject {
  unsigned char tag = 0;
  ClassicCard::Bytes value, whole;
};

// Keeps the order and the exact encoding of the objects, because the MAC runs over the bytes as
// they were received. A length is one byte or 81 plus one byte: 87 81 90 means a 3-byte head and
// 144 bytes of value. Length forms from 82 upwards are refused.
bool readObjects(const ClassicCard::Bytes& d, std::vector<SmObject>& out)
{
  size_t at = 0;
  while (at < d.size()) {
    if (at + 2 > d.size())
      return false;
    size_t len = d[at + 1], h = 2;
    if (len == 0x81) {
      if (at + 3 > d.size())
        return false;
      len = d[at + 2];
      h = 3;
    } else if (len > 0x80) {
      return false;
    }
    if (at + h + len > d.size())
      return false;
    SmObject o;
    o.tag = d[at];
    o.whole.assign(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + h + len));
    o.value.assign(o.whole.begin() + static_cast<long>(h), o.whole.end());
    out.push_back(o);
    at += h + len;
  }
  return true;
}

// From 128 bytes on, 81 goes before the length: 144 bytes under tag 87 start with 87 81 90, while
// 16 bytes start with 87 10.
void putObject(ClassicCard::Bytes& out, unsigned char tag, const ClassicCard::Bytes& v)
{
  out.push_back(tag);
  if (v.size() >= 0x80)
    out.push_back(0x81);
  out.push_back(static_cast<unsigned char>(v.size()));
  out.insert(out.end(), v.begin(), v.end());
}

}  // namespace

// Only records whether the applet is there and selected by default. Reset turns these two flags
// into m_appletSelected.
ClassicCard::ClassicCard(bool isInstalled)
{
  // Row 0 of the ClassIC ATR table with life-cycle byte 01.
  m_atr = {0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x01, 0x00, 0x01, 0x90, 0x00};
  if (isInstalled) {
    installed = true;
    defaultSelected = true;
    systemKey.assign(kDefaultKey, kDefaultKey + 16);
  }
  // m_files is keyed by node number, not by file identifier. The master file is the one entry
  // whose node number is also its identifier; the others get theirs from m_nextNode.
  File mf;
  mf.fid = 0x3F00;
  mf.df = true;
  mf.tlv[0x82] = {0x38, 0x00, 0x00};
  mf.tlv[0x83] = {0x3F, 0x00};
  mf.tlv[0x86] = Bytes(9, 0x00);
  m_files[0x3F00] = mf;
}

// Drops what belongs to one card session: selection, half-received chains, undelivered output and
// the challenge. Files, objects, try counters and keys survive, as on a card that loses power.
void ClassicCard::Reset()
{
  // After a reset the default-selected applet takes the commands without a
  // SELECT, as the driver expects of the ClassIC applet it installs.
  m_appletSelected = installed && defaultSelected;
  m_df = 0x3F00;
  m_ef = 0;
  m_chain.clear();
  m_decipher.clear();
  m_pending.clear();
  m_challenge.clear();
  m_session = false;
  m_plainData = false;
}

// The status word goes last, high byte first. Protected relies on this when it takes the last two
// bytes off an inner answer.
ClassicCard::Bytes ClassicCard::Answer(std::uint16_t sw, const Bytes& data) const
{
  Bytes out = data;
  out.push_back(static_cast<unsigned char>(sw >> 8));
  out.push_back(static_cast<unsigned char>(sw));
  return out;
}

// Returns the node number, or 0 for no such child. Identifiers need to be unique only within one
// directory, so the search always includes the parent.
unsigned int ClassicCard::Child(unsigned int dir, unsigned int fid) const
{
  for (const auto& f : m_files)
    if (f.second.parent == dir && f.second.fid == fid && f.first != 0x3F00)
      return f.first;
  return 0;
}

// The search order is master file, children of the current directory, the directory itself, then
// its parent; 0 means not found. Siblings of the current directory are not reachable this way.
// m_df must name an existing node, since at() throws otherwise.
unsigned int ClassicCard::ByFid(unsigned int fid) const
{
  if (fid == 0x3F00)
    return 0x3F00;
  const File& current = m_files.at(m_df);
  if (const unsigned int child = Child(m_df, fid))
    return child;
  if (current.fid == fid)
    return m_df;
  if (current.parent != 0 && m_files.at(current.parent).fid == fid)
    return current.parent;
  return 0;
}

// Builds the 62 template from the stored objects. They come out in ascending tag order because the
// map is sorted, not in the order in which the host sent them.
ClassicCard::Bytes ClassicCard::Fcp(unsigned int node) const
{
  Bytes body;
  for (const auto& t : m_files.at(node).tlv) {
    body.push_back(static_cast<unsigned char>(t.first));
    body.push_back(static_cast<unsigned char>(t.second.size()));
    body.insert(body.end(), t.second.begin(), t.second.end());
  }
  Bytes out(2 + body.size());
  out[0] = 0x62;
  out[1] = static_cast<unsigned char>(body.size());
  std::copy(body.begin(), body.end(), out.begin() + 2);
  return out;
}

// Takes short APDUs only. Seven bytes 00 A4 00 00 02 3F 00 have Lc 2 and no Le; an eighth byte
// would be Le. With exactly five bytes the fifth is Le, and 00 there means 256. An absent Le
// leaves le at 0.
ClassicCard::Bytes ClassicCard::Process(const Bytes& apdu)
{
  if (apdu.size() < 4)
    return Answer(0x6700);
  const unsigned char cla = apdu[0], ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
  Bytes data;
  bool hasLe = false;
  unsigned int le = 0;
  if (apdu.size() == 5) {
    hasLe = true;
    le = apdu[4] == 0 ? 256 : apdu[4];
  } else if (apdu.size() > 5) {
    const size_t lc = apdu[4];
    if (lc == 0 || apdu.size() < 5 + lc || apdu.size() > 6 + lc)
      return Answer(0x6700);
    data.assign(apdu.begin() + 5, apdu.begin() + 5 + static_cast<long>(lc));
    if (apdu.size() == 6 + lc) {
      hasLe = true;
      le = apdu[5 + lc] == 0 ? 256 : apdu[5 + lc];
    }
  }
  // The hook sees the whole command before it has changed anything but after the length checks. A
  // nonzero status word replaces the normal answer, and zero lets the command run.
  if (fault) {
    const std::uint16_t sw = fault(apdu);
    if (sw != 0)
      return Answer(sw);
  }
  // SELECT by name: the applet, or anything else as the card manager.
  if ((cla & 0xFC) == 0x00 && ins == 0xA4 && p1 == 0x04) {
    if (data.size() == 16 && std::memcmp(data.data(), kAppletAid, 16) == 0) {
      if (!installed)
        return Answer(0x6A82);
      // Selecting the applet again returns to the master file and ends the secure-messaging
      // session, so the host has to authenticate anew.
      m_appletSelected = true;
      m_df = 0x3F00;
      m_ef = 0;
      m_session = false;
      return Answer(0x9000);
    }
    static const unsigned char kCm1[7] = {0xA0, 0x00, 0x00, 0x01, 0x51, 0x00, 0x00};
    static const unsigned char kCm2[8] = {0xA0, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
    // The first name matches as a prefix, so longer names that begin with its seven bytes are
    // accepted too; the second must match in full. An empty name also means the card manager.
    const bool cardManager = data.empty() || (data.size() >= 7 && std::memcmp(data.data(), kCm1, 7) == 0) ||
                             (data.size() == 8 && std::memcmp(data.data(), kCm2, 8) == 0);
    if (!cardManager)
      return Answer(0x6A82);
    m_appletSelected = false;
    const Bytes fci{0x6F, 0x0A, 0x84, 0x08, 0xA0, 0x00, 0x00, 0x01, 0x51, 0x00, 0x00, 0x00};
    return Answer(0x9000, hasLe ? fci : Bytes{});
  }
  if (!m_appletSelected) {
    if (cla == 0x80 && ins == 0xE6 && (p1 & 0x04) != 0) {
      // INSTALL [for install]: the parameters' C9 element carries the key.
      static const unsigned char kC9[2] = {0xC9, 0x15};
      // The element is 23 bytes long: C9 15, five leading bytes, then the 16-byte key. That is why
      // the key starts at offset 7 and fewer than 23 remaining bytes are refused.
      const auto c9 = std::search(data.begin(), data.end(), kC9, kC9 + 2);
      if (installed)
        return Answer(0x6985);
      if (c9 == data.end() || data.end() - c9 < 23)
        return Answer(0x6A80);
      // Kept whole because the key change command later reads the system key's reference from byte
      // 4.
      installParams.assign(c9, c9 + 23);
      systemKey.assign(c9 + 7, c9 + 23);
      installed = true;
      // Three length-prefixed AIDs, then the privileges (length 1).
      size_t at = 0;
      // Each step skips one length byte and its AID. With AIDs of 7, 16 and 16 bytes, the position
      // goes 8, 25, 42 and ends on the length of the privileges; bit 04 of the byte after it asks
      // for default selection.
      for (int i = 0; i < 3 && at < data.size(); ++i)
        at += 1u + data[at];
      defaultSelected = at + 1 < data.size() && data[at] == 0x01 && (data[at + 1] & 0x04) != 0;
      return Answer(0x9000);
    }
    if (cla == 0x80 && ins == 0xE4) {
      const auto at = std::search(data.begin(), data.end(), kAppletAid, kAppletAid + 16);
      if (at == data.end() || !installed)
        return Answer(0x6A88);
      installed = false;
      defaultSelected = false;
      objects.clear();
      environments.clear();
      // The master file is copied out before the map is cleared and put back afterwards, since it
      // belongs to the card and not to the applet. What the applet had added to its header is
      // taken off again.
      const File mf = m_files[0x3F00];
      m_files.clear();
      m_files[0x3F00] = mf;
      m_files[0x3F00].tlv.erase(0x84);
      m_files[0x3F00].tlv[0x86] = Bytes(9, 0x00);
      m_files[0x3F00].tlv.erase(0xCB);
      return Answer(0x9000);
    }
    if (cla == 0x80 && ins == 0xCA && p1 == 0x9F && p2 == 0x7F) {
      // The length 2A is 42, and the 42 bytes that follow simply count from 40 to 69.
      Bytes cplc{0x9F, 0x7F, 0x2A};
      for (int i = 0; i < 42; ++i)
        cplc.push_back(static_cast<unsigned char>(0x40 + i));
      return Answer(0x9000, cplc);
    }
    return Answer(0x6D00);
  }
  return Applet(cla, ins, p1, p2, data, hasLe, le);
}

// PINs are objects of class 00, so the low five bits of the reference alone form the second half
// of the map key: reference 81 looks up number 1. Returns null when there is no such object.
ClassicCard::Object* ClassicCard::Pin(unsigned char ref)
{
  auto it = objects.find({DirOf(ref), ref & 0x1Fu});
  return it == objects.end() ? nullptr : &it->second;
}

// Without data this only reports the tries left, such as 63C3 for three, and costs none. At zero
// tries even the right value is refused, because the counter is tested before the comparison.
ClassicCard::Bytes ClassicCard::Verify(unsigned char ref, const Bytes& data)
{
  Object* o = Pin(ref);
  if (o == nullptr)
    return Answer(0x6A88);
  if (data.empty())
    return Answer(static_cast<std::uint16_t>(0x63C0 | (o->tries & 0x0F)));
  if (o->tries == 0)
    return Answer(0x6983);
  // The stored value ends in its filler byte, so shorter input is extended with that byte: 31 32
  // 33 34 matches a stored 31 32 33 34 FF FF FF FF. Longer input is not cut and therefore never
  // matches.
  Bytes padded = data;
  if (padded.size() < o->value.size())
    padded.resize(o->value.size(), o->value.back());
  if (padded != o->value) {
    --o->tries;
    return Answer(static_cast<std::uint16_t>(0x63C0 | (o->tries & 0x0F)));
  }
  o->tries = o->limit;
  return Answer(0x9000);
}

ClassicCard::Bytes ClassicCard::PutObject(unsigned char cla, const Bytes& data)
{
  m_chain.insert(m_chain.end(), data.begin(), data.end());
  if ((cla & 0x10) != 0)
    return Answer(0x9000);
  // Parts sent with class bit 10 only collect in m_chain. The swap empties it before any check, so
  // a refused object leaves nothing behind for the next one.
  Bytes d;
  d.swap(m_chain);
  // 83 02 class id, 85 08 info, 86 07 conditions, [CB 10 ..], 8F L value.
  if (d.size() < 25 || d[0] != 0x83 || d[1] != 0x02 || d[4] != 0x85 || d[5] != 0x08 || d[14] != 0x86 ||
      d[15] != 0x07)
    return Answer(0x6A80);
  // The fixed head is 4 bytes for 83, 10 for 85 and 9 for 86, 23 in all. A CB element adds 2 + 16
  // = 18, which puts 8F at 41.
  size_t at = 23;
  if (d[at] == 0xCB) {
    if (d.size() < at + 18 + 2 || d[at + 1] != 0x10)
      return Answer(0x6A80);
    at += 18;
  }
  if (d[at] != 0x8F || at + 2 + d[at + 1] > d.size())
    return Answer(0x6A80);
  const unsigned char cls = d[2], id = d[3], options = d[6];
  Object o;
  // Everything before 8F is kept, conditions included. The unblock command reads byte 18, the
  // third condition byte, to find the unblocking object.
  o.header.assign(d.begin(), d.begin() + static_cast<long>(at));
  size_t from = at + 2;
  // RSA key components carry L+1 00 before the value.
  if (cls >= 0x20 && cls <= 0x36 && options != 0x83) {
    // The two extra bytes count towards the 8F length, so that must be at least 2. As it was
    // already checked against the data, this also keeps the read of the second byte in bounds.
    if (d[at + 1] < 2 || d[from + 1] != 0x00)
      return Answer(0x6A80);
    from += 2;
  }
  o.value.assign(d.begin() + static_cast<long>(from), d.end());
  o.limit = o.tries = d[7];
  // Every object costs its value plus 40 bytes, so a 128-byte value takes 168. The new object must
  // fit before the memory of the one it replaces is given back. The cost is stored in the object,
  // so that deleting it returns the same amount.
  if (o.value.size() + 40 > freeSpace)
    return Answer(0x6F00);
  o.charged = static_cast<unsigned int>(o.value.size() + 40);
  freeSpace -= o.charged;
  // An object written again gives back the memory it had.
  auto before = objects.find({m_df, static_cast<unsigned int>(cls << 8 | id)});
  if (before != objects.end())
    freeSpace += before->second.charged;
  objects[{m_df, static_cast<unsigned int>(cls << 8 | id)}] = o;
  return Answer(0x9000);
}

// Raw RSA with the private key. It uses the five CRT components 30 to 34 when all are present,
// otherwise modulus 20 and exponent 21, and returns false when neither set is complete or the
// input is not below the modulus. Each component is sought in the current directory first, then in
// the master file.
bool ClassicCard::PrivateOp(unsigned int id, const Bytes& in, Bytes& out) const
{
  auto get = [this, id](unsigned int cls) -> const Bytes* {
    auto it = objects.find({m_df, cls << 8 | id});
    if (it == objects.end())
      it = objects.find({0x3F00u, cls << 8 | id});
    return it == objects.end() ? nullptr : &it->second.value;
  };
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  Bn c = bn(in), m(BN_new());
  if (get(0x30) && get(0x31) && get(0x32) && get(0x33) && get(0x34)) {
    Bn p = bn(*get(0x30)), q = bn(*get(0x31)), dp = bn(*get(0x32)), dq = bn(*get(0x33)), qi = bn(*get(0x34));
    Bn n(BN_new()), m1(BN_new()), m2(BN_new()), h(BN_new());
    BN_mul(n.get(), p.get(), q.get(), ctx.get());
    if (BN_is_zero(p.get()) || BN_cmp(c.get(), n.get()) >= 0)
      return false;
    BN_mod_exp(m1.get(), c.get(), dp.get(), p.get(), ctx.get());
    BN_mod_exp(m2.get(), c.get(), dq.get(), q.get(), ctx.get());
    // Joins the two half results as m2 + q * (qi * (m1 - m2) mod p). With p 11, q 7, qi 8, m1 2
    // and m2 6: the difference is 7 mod 11, times 8 gives 1, times q gives 7, and the result is
    // 13, which is 2 mod 11 and 6 mod 7.
    BN_mod_sub(h.get(), m1.get(), m2.get(), p.get(), ctx.get());
    BN_mod_mul(h.get(), h.get(), qi.get(), p.get(), ctx.get());
    BN_mul(h.get(), h.get(), q.get(), ctx.get());
    BN_add(m.get(), m2.get(), h.get());
    // The result is padded to the modulus length, since a small number would otherwise lose its
    // leading zero bytes.
    out = bytes(m.get(), static_cast<size_t>(BN_num_bytes(n.get())));
    return true;
  }
  if (get(0x20) && get(0x21)) {
    Bn n = bn(*get(0x20)), d = bn(*get(0x21));
    if (BN_is_zero(n.get()) || BN_cmp(c.get(), n.get()) >= 0)
      return false;
    BN_mod_exp(m.get(), c.get(), d.get(), n.get(), ctx.get());
    out = bytes(m.get(), get(0x20)->size());
    return true;
  }
  return false;
}

// Derives the public key from the private components: n is p * q and e is the inverse of dp modulo
// p - 1. With p 11 and dp 7 this gives 3, as 21 is 1 mod 10. Looks in the given directory only;
// both halves are empty if a component is missing or no inverse exists.
std::pair<ClassicCard::Bytes, ClassicCard::Bytes> ClassicCard::PublicKey(unsigned int dir, unsigned int id) const
{
  auto get = [this, dir, id](unsigned int cls) -> const Bytes* {
    auto it = objects.find({dir, cls << 8 | id});
    return it == objects.end() ? nullptr : &it->second.value;
  };
  if (get(0x30) && get(0x31) && get(0x32)) {
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    Bn p = bn(*get(0x30)), q = bn(*get(0x31)), dp = bn(*get(0x32)), n(BN_new()), p1(BN_new()), e(BN_new());
    BN_mul(n.get(), p.get(), q.get(), ctx.get());
    BN_sub(p1.get(), p.get(), BN_value_one());
    if (BN_mod_inverse(e.get(), dp.get(), p1.get(), ctx.get()) == nullptr)
      return {};
    return {bytes(n.get()), bytes(e.get())};
  }
  return {};
}

// Gives an F line with the path for each file and an O line with the path and class/id for each
// object. Sorting the text makes the result independent of node numbers and so of the order of
// creation.
std::vector<std::string> ClassicCard::Contents() const
{
  auto pathOf = [this](unsigned int node) {
    std::vector<unsigned int> fids;
    for (unsigned int at = node; at != 0;) {
      const auto it = m_files.find(at);
      if (it == m_files.end())
        break;
      fids.insert(fids.begin(), it->second.fid);
      at = at == 0x3F00 ? 0 : it->second.parent;
    }
    std::string text;
    char cell[8];
    for (unsigned int fid : fids) {
      std::snprintf(cell, sizeof cell, "%s%04X", text.empty() ? "" : "/", fid);
      text += cell;
    }
    return text;
  };
  std::vector<std::string> out;
  for (const auto& f : m_files) {
    const Bytes& c = f.second.content;
    // A plain file counts as blank while all its bytes are zero, which is how CREATE FILE leaves
    // it. Directories, record files and files of size 0 are not marked.
    const bool blank = !f.second.df && !f.second.records && !c.empty() &&
                       std::all_of(c.begin(), c.end(), [](unsigned char b) { return b == 0; });
    out.push_back("F " + pathOf(f.first) + (blank ? " blank" : ""));
  }
  for (const auto& o : objects) {
    char cell[8];
    std::snprintf(cell, sizeof cell, "%04X", o.first.second);
    out.push_back("O " + pathOf(o.first.first) + " " + cell);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// An object of class 30 or 20 must already exist under this id in the current directory. Its size
// sets the key length and its header serves all components. The private parts become objects and
// the public key becomes records of the named file.
ClassicCard::Bytes ClassicCard::Generate(const Bytes& data)
{
  if (data.size() != 6 && data.size() != 8)
    return Answer(0x6700);
  const unsigned char cls = data[0], id = data[1];
  const unsigned int fid = static_cast<unsigned int>(data[2] << 8 | data[3]);
  auto shape = objects.find({m_df, static_cast<unsigned int>(cls << 8 | id)});
  if (shape == objects.end() || (cls != 0x30 && cls != 0x20))
    return Answer(0x6A80);
  // A class 30 object holds one prime, so 64 bytes mean 64 * 16 = 1024 bits; a class 20 object
  // holds the whole modulus, so 128 bytes mean 128 * 8 = 1024.
  const int bits = static_cast<int>(shape->second.value.size() * (cls == 0x30 ? 16 : 8));
  unsigned long e = 65537;
  if (data.size() == 8) {
    const unsigned int eb = static_cast<unsigned int>(data[6] << 8 | data[7]);
    if (eb < 2 || eb > 32)
      return Answer(0x6A80);
    // The host gives the exponent's length in bits: 17 yields 2^16 + 1 = 65537, and 2 yields 3.
    // Setting the lowest bit keeps it odd, as RSA needs.
    e = (1ul << (eb - 1)) | 1ul;
  }
  // ByFid returns 0 when nothing matches. No file has node 0, so the lookup then fails and is
  // answered like a missing file.
  auto fileIt = m_files.find(ByFid(fid));
  if (fileIt == m_files.end() || !fileIt->second.records)
    return Answer(0x6A82);
  EVP_PKEY_CTX* kc = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  EVP_PKEY* key = nullptr;
  Bn eb(BN_new());
  BN_set_word(eb.get(), e);
  if (kc == nullptr || EVP_PKEY_keygen_init(kc) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(kc, bits) <= 0 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(kc, eb.get()) <= 0 || EVP_PKEY_keygen(kc, &key) <= 0) {
    EVP_PKEY_CTX_free(kc);
    return Answer(0x6F00);
  }
  EVP_PKEY_CTX_free(kc);
  auto param = [key](const char* name) {
    BIGNUM* b = nullptr;
    EVP_PKEY_get_bn_param(key, name, &b);
    return Bn(b);
  };
  Bn n = param(OSSL_PKEY_PARAM_RSA_N), pe = param(OSSL_PKEY_PARAM_RSA_E);
  const size_t half = static_cast<size_t>(bits / 16);
  // Each component inherits the shape's limits and conditions. Byte 2 of the header is the class
  // behind 83 02, so only that byte has to change.
  auto put = [&](unsigned int c, Bytes v) {
    Object o = shape->second;
    o.value = std::move(v);
    o.header[2] = static_cast<unsigned char>(c);
    // The components beside the shape come from the shape's memory.
    if (c != cls)
      o.charged = 0;
    objects[{m_df, c << 8 | id}] = o;
  };
  if (cls == 0x30) {
    put(0x30, bytes(param(OSSL_PKEY_PARAM_RSA_FACTOR1).get(), half));
    put(0x31, bytes(param(OSSL_PKEY_PARAM_RSA_FACTOR2).get(), half));
    put(0x32, bytes(param(OSSL_PKEY_PARAM_RSA_EXPONENT1).get(), half));
    put(0x33, bytes(param(OSSL_PKEY_PARAM_RSA_EXPONENT2).get(), half));
    put(0x34, bytes(param(OSSL_PKEY_PARAM_RSA_COEFFICIENT1).get(), half));
  } else {
    put(0x20, bytes(n.get(), static_cast<size_t>(bits / 8)));
    put(0x21, bytes(param(OSSL_PKEY_PARAM_RSA_D).get(), static_cast<size_t>(bits / 8)));
  }
  EVP_PKEY_free(key);
  // Same form as an imported component: the two lengths count the bytes after them. The exponent
  // 01 00 01 under tag 11 becomes 11 05 04 00 01 00 01.
  auto record = [](unsigned char tag, const Bytes& v) {
    Bytes r(4 + v.size());
    r[0] = tag;
    r[1] = static_cast<unsigned char>(v.size() + 2);
    r[2] = static_cast<unsigned char>(v.size() + 1);
    r[3] = 0x00;
    std::copy(v.begin(), v.end(), r.begin() + 4);
    return r;
  };
  // Replaces all records of the file. READ RECORD finds them by their first byte, 10 for the
  // modulus and 11 for the exponent.
  fileIt->second.recs = {record(0x10, bytes(n.get())), record(0x11, bytes(pe.get()))};
  return Answer(0x9000);
}

ClassicCard::Bytes ClassicCard::Applet(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                                       const Bytes& data, bool, unsigned int le)
{
  // Protected calls back into this method with these two bits cleared, so the detour is taken once
  // at most.
  if ((cla & 0x0C) != 0)
    return Protected(cla, ins, p1, p2, data);
  const auto fidOf = [&data]() { return data.size() == 2 ? static_cast<unsigned int>(data[0] << 8 | data[1]) : 0u; };
  switch (ins) {
  case 0xA4: {  // SELECT
    unsigned int target = 0;
    // Goes up to the parent; in the master file, which has none, the selection stays where it is.
    if (p1 == 0x03) {
      target = m_files[m_df].parent != 0 ? m_files[m_df].parent : 0x3F00;
    } else if (p1 == 0x08 || p1 == 0x09) {
      // A path from the master file (08) or the current directory (09), one
      // identifier after the other, each a child of the one before.
      if (data.empty() || data.size() % 2 != 0)
        return Answer(0x6A80);
      unsigned int at = p1 == 0x08 ? 0x3F00u : m_df;
      // The path 3F00 5015 under P1 08 skips its first identifier, because the walk already starts
      // there, and then looks for 5015 as a child. A missing child or a plain file in the middle
      // sets the node to 0, which is answered with 6A82.
      for (size_t i = 0; i < data.size() && at != 0; i += 2) {
        const unsigned int fid = static_cast<unsigned int>(data[i] << 8 | data[i + 1]);
        if (i == 0 && p1 == 0x08 && fid == 0x3F00)
          continue;
        if (!m_files[at].df) {
          at = 0;
          break;
        }
        at = Child(at, fid);
      }
      target = at;
    } else if (p1 == 0x00 && data.empty()) {
      target = 0x3F00;
    } else {
      target = ByFid(fidOf());
    }
    if (target == 0)
      return Answer(0x6A82);
    // Choosing a directory drops the current file. Choosing a file leaves the current directory
    // alone, so later lookups by identifier still start from there.
    if (m_files[target].df) {
      m_df = target;
      m_ef = 0;
    } else {
      m_ef = target;
    }
    // The header unless P2 asks for no answer data (T=0 commands come without Le).
    return Answer(0x9000, (p2 & 0x0C) != 0x0C ? Fcp(target) : Bytes{});
  }
  case 0xE0: {  // CREATE FILE
    std::map<unsigned int, Bytes> tlv;
    // Looking up an absent tag creates an empty entry, so the size tests on 83 and 82 also catch
    // missing elements. The 62 length must cover the data exactly.
    if (data.size() < 2 || data[0] != 0x62 || data[1] + 2u != data.size() || !parseTlv(data, 2, tlv) ||
        tlv[0x83].size() != 2 || tlv[0x82].empty())
      return Answer(0x6A80);
    const unsigned int fid = static_cast<unsigned int>(tlv[0x83][0] << 8 | tlv[0x83][1]);
    // The new identifier must differ from the directory's own and from its children's, because
    // ByFid looks at both and could no longer tell them apart.
    if (fid == 0x3F00 || fid == m_files[m_df].fid || Child(m_df, fid) != 0)
      return Answer(0x6A89);
    File f;
    f.fid = fid;
    f.parent = m_df;
    f.df = tlv[0x82][0] == 0x38;
    f.records = tlv[0x82][0] == 0x05 || tlv[0x82][0] == 0x02;
    f.tlv = tlv;
    unsigned int size = tlv[0x80].size() == 2 ? static_cast<unsigned int>(tlv[0x80][0] << 8 | tlv[0x80][1]) : 0;
    // A file costs its size plus 64 bytes, so 100 bytes take 164. Without a two-byte 80 element
    // the size is 0; deletion works out its refund from the same element.
    if (size + 64 > freeSpace)
      return Answer(0x6A84);
    freeSpace -= size + 64;
    if (!f.df && !f.records)
      f.content.assign(size, 0x00);
    const unsigned int node = m_nextNode++;
    m_files[node] = f;
    if (f.df)
      m_df = node;
    else
      m_ef = node;
    return Answer(0x9000);
  }
  case 0xE4: {
    if (cla == 0x80 && p1 == 0x01 && (p2 == 0x6E || p2 == 0x6D)) {  // DELETE object or environment
      if (p2 == 0x6D)
        return environments.erase({m_df, data.empty() ? 0u : data[0]}) != 0 ? Answer(0x9000) : Answer(0x6984);
      if (data.size() != 2)
        return Answer(0x6A80);
      const unsigned int cls = data[0], id = data[1];
      // The remaining components may be absent. Success needs at least one object to have gone.
      size_t gone = 0;
      // Deleting the first component of an RSA key deletes the whole key.
      const unsigned int last = cls == 0x30 ? 0x36 : cls == 0x20 ? 0x21 : cls;
      // The objects' memory goes back to the card, as PUT DATA took it.
      for (unsigned int c = cls; c <= last; ++c) {
        auto it = objects.find({m_df, c << 8 | id});
        if (it == objects.end())
          continue;
        freeSpace += it->second.charged;
        objects.erase(it);
        ++gone;
      }
      return gone != 0 ? Answer(0x9000) : Answer(0x6984);
    }
    // Only a direct child of the current directory can be deleted, so m_df never points at a
    // removed node.
    const unsigned int node = Child(m_df, fidOf());
    auto it = m_files.find(node);
    if (node == 0 || it == m_files.end())
      return Answer(0x6A82);
    // A directory must be empty first. Files and objects refer to it by node number and would be
    // left without a parent.
    for (const auto& f : m_files)
      if (f.second.parent == node)
        return Answer(0x6985);
    for (const auto& o : objects)
      if (o.first.first == node)
        return Answer(0x6985);
    // The file's memory goes back to the card, as CREATE took it.
    const Bytes& sized = it->second.tlv[0x80];
    freeSpace += (sized.size() == 2 ? static_cast<unsigned int>(sized[0] << 8 | sized[1]) : 0u) + 64u;
    m_files.erase(it);
    if (m_ef == node)
      m_ef = 0;
    return Answer(0x9000);
  }
  case 0xDA:
    if (p1 == 0x01 && p2 == 0x6E)
      return PutObject(cla, data);
    // Only the reference in byte 2 is kept, as a key in the set; restoring an environment later
    // just checks that it exists.
    if (p1 == 0x01 && p2 == 0x6D && data.size() == 15) {
      environments.insert({m_df, data[2]});
      return Answer(0x9000);
    }
    if (p1 == 0x01 && p2 == 0x6F) {
      std::map<unsigned int, Bytes> tlv;
      if (!parseTlv(data, 0, tlv))
        return Answer(0x6A80);
      // Merges into the current directory's header: tags named here are replaced, others stay, and
      // the next SELECT returns the result.
      for (const auto& t : tlv)
        m_files[m_df].tlv[t.first] = t.second;
      return Answer(0x9000);
    }
    return Answer(0x6A86);
  case 0x22:
    if (p1 == 0xF3)
      return environments.count({m_df, p2}) != 0 ? Answer(0x9000) : Answer(0x6A88);
    if (p1 == 0xF1 && data.size() == 3 && data[0] == 0x83) {
      m_keyRef = data[2];
      return Answer(0x9000);
    }
    return Answer(0x6A80);
  case 0x20:
    return Verify(p2, data);
  case 0x24: {
    if (cla == 0x80) {  // key change
      auto it = objects.find({DirOf(p2), static_cast<unsigned int>(p1 << 8 | (p2 & 0x1F))});
      // Byte 4 of the stored INSTALL element is the system key's reference. A card that started
      // out installed has no such element and uses 1. A stored object with the same reference
      // takes precedence over the system key.
      const unsigned int systemRef = installParams.size() == 23 ? installParams[4] : 1u;
      if (it == objects.end() && p1 == 0x00 && (p2 & 0x1F) == systemRef && data.size() == 16) {
        // The installed system key is no object of its own.
        systemKey = data;
        return Answer(0x9000);
      }
      if (it == objects.end())
        return Answer(0x6A88);
      it->second.value = data;
      return Answer(0x9000);
    }
    Object* o = Pin(p2);
    if (o == nullptr)
      return Answer(0x6A88);
    // The new value is fitted to the stored length, filled with the old value's last byte: 35 36
    // 37 38 over an 8-byte PIN filled with FF is stored as 35 36 37 38 FF FF FF FF. This is the
    // form Verify compares with.
    Bytes v = data;
    v.resize(o->value.size(), o->value.empty() ? 0xFF : o->value.back());
    o->value = v;
    return Answer(0x9000);
  }
  case 0x2C: {
    Object* o = Pin(p2);
    if (o == nullptr)
      return Answer(0x6A88);
    // The unblocking object is the one the PIN's unblock condition names;
    // without one the condition is not enforced (as every other) and the
    // unblocking value has the PIN's own stored length.
    const unsigned char by = o->header.size() > 18 ? o->header[18] : 0xFF;
    Object* u = by == 0xFF ? nullptr : Pin(by);
    Bytes fresh;
    if (p1 == 0x00 || p1 == 0x01) {
      // The unblocking value comes first; with P1 00 the new PIN follows.
      const size_t n = p1 == 0x01 ? data.size() : (u != nullptr ? u : o)->value.size();
      // With P1 00, 12 bytes of data and an 8-byte unblocking value, the last 4 bytes are the new
      // PIN; at least one byte of it is required.
      if (data.size() < n || (p1 == 0x00 && data.size() == n))
        return Answer(0x6A80);
      if (u != nullptr) {
        // The unblocking object has a try counter of its own: a wrong value costs one try there,
        // and a right one restores it.
        if (u->tries == 0)
          return Answer(0x6983);
        Bytes given(data.begin(), data.begin() + static_cast<long>(n));
        if (given.size() < u->value.size())
          given.resize(u->value.size(), u->value.empty() ? 0xFF : u->value.back());
        if (given != u->value) {
          --u->tries;
          return Answer(static_cast<std::uint16_t>(0x63C0 | (u->tries & 0x0F)));
        }
        u->tries = u->limit;
      }
      // With P1 01 the unblocking value takes up all the data, so this is empty. The PIN then
      // keeps its value and only its counter is restored.
      fresh.assign(data.begin() + static_cast<long>(n), data.end());
    } else if (p1 == 0x02) {
      if (data.empty())
        return Answer(0x6A80);
      fresh = data;
    }
    if (!fresh.empty()) {
      fresh.resize(o->value.size(), o->value.empty() ? 0xFF : o->value.back());
      o->value = fresh;
    }
    o->tries = o->limit;
    return Answer(0x9000);
  }
  case 0x2E:
    return Answer(0x9000);
  // A new challenge replaces the last one. EXTERNAL AUTHENTICATE and protected commands accept
  // only 8 bytes, the length given when Le is absent.
  case 0x84: {
    m_challenge.resize(le != 0 ? le : 8);
    RAND_bytes(m_challenge.data(), static_cast<int>(m_challenge.size()));
    return Answer(0x9000, m_challenge);
  }
  case 0x82: {  // EXTERNAL AUTHENTICATE with the applet key
    Bytes key = systemKey;
    // A 16-byte object in the master file with this reference takes the place of the installed
    // system key.
    auto it = objects.find({0x3F00u, static_cast<unsigned int>(p2 & 0x1F)});
    if (it != objects.end() && it->second.value.size() == 16)
      key = it->second.value;
    unsigned char expected[8];
    if (m_challenge.size() != 8 || data.size() != 8 || key.size() != 16 ||
        !des3(key.data(), m_challenge.data(), expected) || std::memcmp(expected, data.data(), 8) != 0) {
      // The challenge is dropped on failure as well as on success, so each attempt needs a new
      // one.
      m_challenge.clear();
      return Answer(0x6300);
    }
    m_challenge.clear();
    m_session = true;
    m_plainData = false;
    // Separate session keys are used when set; otherwise the key that authenticated the host
    // serves for both MAC and encryption.
    m_sessionMac = smMacKey.empty() ? key : smMacKey;
    m_sessionEnc = smEncKey.empty() ? key : smEncKey;
    return Answer(0x9000);
  }
  case 0x46:
    return Generate(data);
  case 0x2A: {
    if (p1 == 0x9E && p2 == 0x9A) {
      // PKCS#1 v1.5 signature of the data given (a DigestInfo or raw data).
      Bytes block;
      // Signing needs the modulus length first. A CRT key gives it through the derived modulus, a
      // class 20 key through the size of that component.
      const auto pub = PublicKey(m_df, m_keyRef);
      auto it = objects.find({m_df, 0x2000u | m_keyRef});
      const size_t k = !pub.first.empty() ? pub.first.size() : it != objects.end() ? it->second.value.size() : 0;
      if (k == 0)
        return Answer(0x6984);
      // The 11 bytes are 00 01, at least eight FF and the closing 00. For a 128-byte key and 35
      // bytes of data, the block is 00 01, 90 times FF, 00 and the data.
      if (data.size() + 11 > k)
        return Answer(0x6700);
      block.assign(k, 0xFF);
      block[0] = 0x00;
      block[1] = 0x01;
      block[k - data.size() - 1] = 0x00;
      std::copy(data.begin(), data.end(), block.end() - static_cast<long>(data.size()));
      Bytes out;
      if (!PrivateOp(m_keyRef, block, out))
        return Answer(0x6984);
      return Answer(0x9000, out);
    }
    if (p1 == 0x86 && p2 == 0x80) {
      // An empty command fetches the next part of a result that is still waiting. With
      // decipherPart 100, a 128-byte result arrives as 100 bytes with 6310, then 28 with 9000; a
      // decipherPart of 0 hands it out at once.
      if (data.empty() && !m_pending.empty()) {
        const size_t n = std::min(m_pending.size(), decipherPart != 0 ? decipherPart : m_pending.size());
        Bytes part(m_pending.begin(), m_pending.begin() + static_cast<long>(n));
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(n));
        return Answer(m_pending.empty() ? 0x9000 : 0x6310, part);
      }
      m_decipher.insert(m_decipher.end(), data.begin(), data.end());
      if ((cla & 0x10) != 0)
        return Answer(0x9000);
      Bytes in;
      // Empties the chain before the key operation, so a failed one does not leave its input in
      // front of the next. The result goes out as the raw block, padding included.
      in.swap(m_decipher);
      Bytes out;
      if (!PrivateOp(m_keyRef, in, out))
        return Answer(0x6984);
      m_pending = out;
      const size_t n = std::min(m_pending.size(), decipherPart != 0 ? decipherPart : m_pending.size());
      Bytes part(m_pending.begin(), m_pending.begin() + static_cast<long>(n));
      m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(n));
      return Answer(m_pending.empty() ? 0x9000 : 0x6310, part);
    }
    return Answer(0x6A86);
  }
  case 0xCA:
    if (cla == 0x80 && p1 == 0xDF && p2 == 0x64) {
      const Bytes v{0x81, 0x02, static_cast<unsigned char>(freeSpace >> 8), static_cast<unsigned char>(freeSpace)};
      // An absent Le counts as 0 and so ends here too; the answer 6C04 tells the host the length
      // to ask for.
      if (le < v.size())
        return Answer(static_cast<std::uint16_t>(0x6C00 | v.size()));
      return Answer(0x9000, v);
    }
    return Answer(0x6A88);
  case 0xB2:
  case 0xDC:
  case 0xE2: {
    auto it = m_files.find(m_ef);
    if (it == m_files.end() || !it->second.records)
      return Answer(0x6986);
    auto& recs = it->second.recs;
    if (ins == 0xB2) {
      // P1 is compared with the record's first byte, its tag, and the first match wins. The update
      // further down uses P1 as a number counted from 1 instead.
      for (const Bytes& r : recs)
        if (!r.empty() && r[0] == p1)
          return Answer(0x9000, Bytes(r.begin(), r.begin() + static_cast<long>(std::min<size_t>(r.size(), le))));
      return Answer(0x6A83);
    }
    if (ins == 0xE2) {
      recs.push_back(data);
      return Answer(0x9000);
    }
    if (p1 == 0 || p1 > recs.size())
      return Answer(0x6A83);
    recs[p1 - 1u] = data;
    return Answer(0x9000);
  }
  case 0xB0:
  case 0xD6: {
    auto it = m_files.find(m_ef);
    if (it == m_files.end() || it->second.df || it->second.records)
      return Answer(0x6981);
    Bytes& c = it->second.content;
    const size_t off = static_cast<size_t>(p1 << 8 | p2);
    // An offset equal to the size is allowed and reads nothing. Writing never lengthens a file;
    // data reaching past the end is refused whole.
    if (off > c.size())
      return Answer(0x6B00);
    if (ins == 0xB0) {
      const size_t n = std::min<size_t>(le, c.size() - off);
      return Answer(0x9000, Bytes(c.begin() + static_cast<long>(off), c.begin() + static_cast<long>(off + n)));
    }
    if (off + data.size() > c.size())
      return Answer(0x6700);
    std::copy(data.begin(), data.end(), c.begin() + static_cast<long>(off));
    return Answer(0x9000);
  }
  default:
    return Answer(0x6D00);
  }
}

// Retail MAC (single-DES CBC under the first half, then decryption under the
// second half and encryption under the first) over the zero-padded input.
ClassicCard::Bytes ClassicCard::Mac(const Bytes& input) const
{
  Bytes padded = input;
  // Input that already fills whole blocks gets no padding, and empty input becomes one block of
  // zeros.
  while (padded.empty() || padded.size() % 8 != 0)
    padded.push_back(0x00);
  const Bytes chain = cipher(EVP_des_ede_cbc(), desKey(m_sessionMac, 0), true, padded);
  if (chain.size() < 8)
    return {};
  // Only the last block of the chain matters, since every earlier block has been mixed into it.
  Bytes m(chain.end() - 8, chain.end());
  m = cipher(EVP_des_ede_ecb(), desKey(m_sessionMac, 8), false, m);
  return cipher(EVP_des_ede_ecb(), desKey(m_sessionMac, 0), true, m);
}

// Opens a protected command (the counter is the last challenge, used once),
// runs its plain form and protects the answer: 87 (or 81 when the host sends
// its data unencrypted), 99 with the status word, 8E over both.
ClassicCard::Bytes ClassicCard::Protected(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                                          const Bytes& data)
{
  if (!m_session || m_sessionMac.size() != 16 || m_sessionEnc.size() != 16)
    return Answer(0x6882);
  Bytes counter;
  // Taking the challenge out before any check makes it good for one command, even a failing one.
  // It also lets a GET CHALLENGE inside this command store the next one without being overwritten.
  counter.swap(m_challenge);
  // This local list hides the card's own object map within this method.
  std::vector<SmObject> objects;
  if (counter.size() != 8 || !readObjects(data, objects))
    return Answer(0x6987);
  // The MAC covers the counter and the header as received, secure-messaging bits included. Four
  // zeros fill the header to a block, so 8 + 4 + 4 = 16 bytes precede the objects.
  Bytes macInput = counter;
  const unsigned char header[4] = {cla, ins, p1, p2};
  macInput.insert(macInput.end(), header, header + 4);
  macInput.insert(macInput.end(), 4, 0x00);
  Bytes gotMac, plain;
  bool hasLe = false;
  unsigned int le = 0;
  for (const SmObject& o : objects) {
    if (o.tag == 0x8E) {
      gotMac = o.value;
      continue;
    }
    macInput.insert(macInput.end(), o.whole.begin(), o.whole.end());
    // Remembered for the answers as well: they stay unencrypted until a command brings an 87
    // object or the host authenticates again. A command without data does not change it.
    if (o.tag == 0x81) {
      plain = o.value;
      m_plainData = true;
    } else if (o.tag == 0x87) {
      // The value is 01 followed by whole cipher blocks, so 9 bytes is the least: one marker and
      // one block.
      if (o.value.size() < 9 || o.value[0] != 0x01 || (o.value.size() - 1) % 8 != 0)
        return Answer(0x6988);
      plain = cipher(EVP_des_ede_cbc(), key16Of(m_sessionEnc), false, Bytes(o.value.begin() + 1, o.value.end()));
      // Strip the 80 00.. padding.
      while (!plain.empty() && plain.back() == 0x00)
        plain.pop_back();
      // A failed decryption gives empty data and is caught here as well.
      if (plain.empty() || plain.back() != 0x80)
        return Answer(0x6988);
      plain.pop_back();
      m_plainData = false;
    } else if (o.tag == 0x97) {
      hasLe = true;
      le = o.value.empty() ? 256 : o.value.back() == 0 ? 256 : o.value.back();
    } else {
      return Answer(0x6988);
    }
  }
  // The command runs only after this comparison. Mac returns nothing when the cipher fails, so
  // that is tested before eight bytes are read from it.
  const Bytes want = Mac(macInput);
  if (gotMac.size() != 8 || want.empty() || CRYPTO_memcmp(want.data(), gotMac.data(), 8) != 0)
    return Answer(0x6988);
  Bytes command{static_cast<unsigned char>(cla & ~0x0C), ins, p1, p2};
  command.insert(command.end(), plain.begin(), plain.end());
  protectedCommands.push_back(command);
  // cardsim's switches see the plain signing command and answer here.
  CommandFilter* filter = ActiveFilter();
  Bytes inner = filter != nullptr && filter->RefusesPlain(ins, p1, p2, plain.size())
                    ? Answer(ProcessSwitches().refuseSw)
                    : Applet(static_cast<unsigned char>(cla & ~0x0C), ins, p1, p2, plain, hasLe, hasLe ? le : 0);
  // The status word is split off first: it travels in the 99 object, and only the data behind it
  // may be encrypted.
  const unsigned char sw1 = inner[inner.size() - 2], sw2 = inner.back();
  inner.resize(inner.size() - 2);
  // The filter gets the data by pointer and may change it before it is protected; the status word
  // is passed by value and stays as it is.
  if (filter != nullptr && IsSigningCommand(ins, p1, p2))
    filter->AfterPlainSigning(&inner, static_cast<std::uint16_t>(sw1 << 8 | sw2));
  Bytes out;
  // An answer without data has neither 81 nor 87, just the status and the MAC.
  if (!inner.empty() && m_plainData) {
    putObject(out, 0x81, inner);
  } else if (!inner.empty()) {
    Bytes padded = inner;
    // The 80 byte is added even to full blocks, so 8 bytes of data grow to 16. Without it the
    // reader could not tell padding from data that ends in zeros.
    padded.push_back(0x80);
    while (padded.size() % 8 != 0)
      padded.push_back(0x00);
    Bytes v{0x01};
    const Bytes ct = cipher(EVP_des_ede_cbc(), key16Of(m_sessionEnc), true, padded);
    v.insert(v.end(), ct.begin(), ct.end());
    putObject(out, 0x87, v);
  }
  putObject(out, 0x99, Bytes{sw1, sw2});
  // The answer's MAC uses the same challenge as the command, which ties the two together.
  Bytes answerMac = counter;
  answerMac.insert(answerMac.end(), out.begin(), out.end());
  putObject(out, 0x8E, Mac(answerMac));
  // The outer status is 9000 even when the inner command was refused; the host has to read the
  // real one from the 99 object.
  return Answer(0x9000, out);
}

int RunClassic(bool isInstalled)
{
  ClassicCard card(isInstalled);
  // The callbacks hold the card by reference, which works because it lives in this function until
  // ServeLines returns.
  LineCard line;
  line.atr = [&card] { return card.Atr(); };
  line.reset = [&card] { card.Reset(); };
  // CARDSIM_CLASSIC_CONTENTS=FILE: what the card holds (Contents), one line
  // a thing, written anew after every command, for a test to look into.
  const char* contents = std::getenv("CARDSIM_CLASSIC_CONTENTS");
  const std::string contentsFile = contents != nullptr ? contents : "";
  line.process = [&card, contentsFile](const Bytes& apdu) {
    Bytes answer = card.Process(apdu);
    if (!contentsFile.empty()) {
      // Written beside the target and then renamed over it, so a test reading the file does not
      // meet a half-written list.
      const std::string part = contentsFile + ".part";
      if (FILE* f = std::fopen(part.c_str(), "w")) {
        for (const std::string& thing : card.Contents())
          std::fprintf(f, "%s\n", thing.c_str());
        // Buffered output may fail only at closing, so the old list is replaced only if that
        // succeeds. A failure here does not affect the card's answer.
        if (std::fclose(f) == 0)
          std::rename(part.c_str(), contentsFile.c_str());
      }
    }
    return answer;
  };
  return ServeLines(line);
}

}  // namespace cardsim
