// A stateful card with the AuthentIC applet for tests: the applet SELECT and
// its loss, files created from FCP headers, PIN objects with PUK blocks, RSA
// keys generated or assembled from components (libcrypto), MSE/PSO signing
// and chained deciphering, public components and the card data objects.
// With `tree` set the card keeps its files in directories: SELECT follows the
// selection mode and answers the file's header when asked for it, CREATE FILE
// makes the file a child of the current DF and selects it, UPDATE BINARY
// writes, and the listing and deletion work in the current DF.
#ifndef LIBSMARTCARD_TESTS_COSMOPOLIC_CARDSIDE_H
#define LIBSMARTCARD_TESTS_COSMOPOLIC_CARDSIDE_H

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <map>
#include <vector>

#include "sc_buffer.h"
#include "sc_fileheader_cosmopolic.h"
#include "setcos441_cardside.h"

namespace cosmopolicsim {

using Bytes = std::vector<unsigned char>;
using setcos441sim::Key;

// Simulates the card in memory: Card::handle takes one command APDU and returns the answer data
// with its status word. It cuts out the command data, insists on a selected applet for nearly
// everything, and dispatches on INS, with the tree-mode versions tried first when tree is set. The
// file commands and the key component commands work on the file named by current, which the SELECT
// commands move. Signing and deciphering instead use the key file and algorithm that mse stored,
// so mse has to come before pso. State lives in public members, so a test can prepare or inspect
// it directly.
inline const Bytes& appletAid()
{
  static const Bytes aid = {0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x03, 0x03, 0x00, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x00, 0x02};
  return aid;
}

// A key from n, e and d alone (no CRT values).
inline Key keyFromModulus(const Bytes& n, const Bytes& e, const Bytes& d)
{
  // The builder refers to these numbers until OSSL_PARAM_BLD_to_param has run, so they are freed
  // at the very end.
  BIGNUM* bn = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
  BIGNUM* be = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
  BIGNUM* bd = BN_bin2bn(d.data(), static_cast<int>(d.size()), nullptr);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, bd);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* k = nullptr;
  Key out;
  // On success the returned Key owns k; when libcrypto refuses the numbers the Key comes back
  // empty, and callers see a file without a key.
  if (EVP_PKEY_fromdata_init(ctx) == 1 && EVP_PKEY_fromdata(ctx, &k, EVP_PKEY_KEYPAIR, params) == 1)
    out.reset(k);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(bn);
  BN_free(be);
  BN_clear_free(bd);
  return out;
}

// One simulated card. State lasts as long as the object; there is no reset method, so a caller
// that wants the applet lost has to clear appletSelected or select with an empty name.
class Card {
public:
  // A PIN is compared as a whole block, padding included, so its length is fixed when it is
  // created.
  struct Pin {
    Bytes block;
    std::vector<Bytes> puks;
    // tries is the limit and left what remains of it; a correct verify or an unblock sets left
    // back to tries.
    int tries = 3, left = 3;
  };
  struct File {
    // 1 is a directory and 2 a file with readable data; types from 111 up hold keys: 111 is built
    // from primes, 112 from modulus and public exponent, 113 from modulus and private exponent.
    unsigned short type = 2;
    Bytes data;
    Key key;
    std::map<int, Bytes> parts;  // components written, by P1
    unsigned short parent = 0x3F00;  // tree mode
    Bytes header;                    // tree mode: the CREATE FILE data
  };

  bool appletSelected = false;
  // The map is ordered, so the listings come out by ascending file identifier, and a pointer to
  // one File stays valid while others are added or erased.
  std::map<unsigned short, File> files;
  unsigned short current = 0x3F00;
  std::map<unsigned char, Pin> pins;
  Bytes cplc;
  // Cryptogram pieces collected by pso until the last one of the chain arrives.
  Bytes chainBuffer;
  // Pieces of one key component, collected by putComponent until the last one arrives.
  Bytes keyChain;
  unsigned char seAlg = 0;
  unsigned short seFid = 0;
  // The data of each CREATE FILE that reached create, in order, refused ones included, for tests
  // to inspect.
  std::vector<Bytes> created;
  // getData answers the low 16 bits.
  unsigned int freeSpace = 0x1234;
  // 65537, used by generate when the command brings no exponent and by putComponent for private
  // keys.
  Bytes defaultExponent = {0x01, 0x00, 0x01};
  // Files in directories (see the top of the file); file identifiers stay
  // unique on the whole card.
  bool tree = false;

  Card()
  {
    files[0x3F00].type = 1;
    files[0x5015].data = Bytes(300);
    // The pattern i * 7 modulo 256 makes a wrong offset visible: byte 37 is 259 - 256 = 3. It
    // repeats after 256 bytes.
    for (size_t i = 0; i < 300; ++i)
      files[0x5015].data[i] = static_cast<unsigned char>(i * 7);
    cplc.assign(42, 0);
    for (size_t i = 0; i < 42; ++i)
      cplc[i] = static_cast<unsigned char>(0xC0 + i);
  }

  // The pointer is borrowed from the file and ends with its key; null stands for a missing file as
  // well as for a file without a key.
  EVP_PKEY* keyOf(unsigned short fid)
  {
    auto it = files.find(fid);
    return it == files.end() ? nullptr : it->second.key.get();
  }

  Bytes handle(const Bytes& c)
  {
    if (c.size() < 4)
      return sw(0x6700);
    const unsigned char cla = c[0], ins = c[1], p1 = c[2], p2 = c[3];
    Bytes data;
    // The data is cut at Lc, which drops a trailing Le; when fewer bytes follow than Lc says, what
    // is there is taken. A five-byte command has no data, its last byte being Le.
    if (c.size() > 5)
      data.assign(c.begin() + 5, c.begin() + 5 + (c.size() - 5 < c[4] ? c.size() - 5 : c[4]));
    // Comes before the applet check because this is the command that selects the applet.
    if (ins == 0xA4 && p1 == 0x04)
      return selectByName(data);
    if (ins == 0xCA && p1 == 0x9F)
      return getData(p1, p2);  // the card manager answers this one too
    if (!appletSelected)
      return sw(0x6A86);
    // These five replace or add to the flat commands; the others break out and are served by the
    // switch below, on the same files and current.
    if (tree) {
      switch (ins) {
      case 0xA4: return selectInTree(p1, p2, data);
      case 0x34: return listInTree();
      case 0xD6: return update(p1, p2, data);
      case 0xE4: return removeInTree(data);
      case 0xE0: return createInTree(data);
      default: break;
      }
    }
    switch (ins) {
    case 0xA4: return select(data);
    case 0xCA: return getData(p1, p2);
    case 0x34: return list();
    // Le is read from five-byte commands and 00 means 256; a command of another length is treated
    // as asking for 256.
    case 0xB0: return read(p1, p2, c.size() == 5 ? (c[4] == 0 ? 256u : c[4]) : 256u);
    case 0xD4: return resize(p1, p2);
    case 0xE4: return remove(data);
    case 0xE0: return create(data);
    case 0x20: return verify(p2, data);
    // One INS serves two purposes: P1 01 creates the PIN object, another P1 changes an existing
    // PIN.
    case 0x24: return p1 == 0x01 ? createPin(p2, data) : change(p2, data);
    case 0x2C: return unblock(p1, p2, data);
    case 0x2E: return sw(0x9000);
    case 0x22: return mse(data);
    case 0x2A: return pso(cla, p1, p2, data);
    case 0xB4: return component(p1, p2, c.size() == 5 ? (c[4] == 0 ? 256u : c[4]) : 256u);
    // Unlike READ BINARY, a command without Le passes 0 here, which challenge refuses.
    case 0x84: return challenge(p1, p2, c.size() == 5 ? (c[4] == 0 ? 256u : c[4]) : 0u);
    case 0x46: return generate(data);
    case 0xD8: return putComponent(cla, p1, data);
    default: return sw(0x6D00);
    }
  }

private:
  static Bytes sw(unsigned int w) { return Bytes{static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)}; }
  static Bytes withSw(Bytes b, unsigned int w = 0x9000)
  {
    b.push_back(static_cast<unsigned char>(w >> 8));
    b.push_back(static_cast<unsigned char>(w));
    return b;
  }
  File* cur()
  {
    auto it = files.find(current);
    return it == files.end() ? nullptr : &it->second;
  }

  Bytes selectByName(const Bytes& aid)
  {
    // An unknown name leaves the present selection as it was. An empty name succeeds but deselects
    // the applet, after which most commands answer 6A86.
    if (!aid.empty() && aid != appletAid())
      return sw(0x6A82);
    appletSelected = !aid.empty();
    current = 0x3F00;
    return sw(0x9000);
  }

  Bytes select(const Bytes& d)
  {
    if (d.size() < 2)
      return sw(0x9000);
    // Just the last two bytes count, so the path 3F00 5015 selects 5015 wherever the file lies.
    // Shorter data succeeds and changes nothing.
    const unsigned short fid = static_cast<unsigned short>(d[d.size() - 2] << 8 | d.back());
    if (files.count(fid) == 0)
      return sw(0x6A82);
    current = fid;
    return sw(0x9000);
  }

  Bytes getData(unsigned char p1, unsigned char p2)
  {
    // Tag, length and value, so a freeSpace of 0x1234 answers DF 64 02 12 34 and 9000.
    if (p1 == 0xDF && p2 == 0x64)
      return withSw(Bytes{0xDF, 0x64, 0x02, static_cast<unsigned char>(freeSpace >> 8), static_cast<unsigned char>(freeSpace)});
    if (p1 == 0xDF && p2 == 0x65)
      return withSw(Bytes{0xDF, 0x65, 0x02, 0x03, 0x21});
    if (p1 == 0x9F && p2 == 0x7F) {
      Bytes out{0x9F, 0x7F, static_cast<unsigned char>(cplc.size())};
      out.insert(out.end(), cplc.begin(), cplc.end());
      return withSw(out);
    }
    return sw(0x6A88);
  }

  Bytes list()
  {
    Bytes out;
    for (const auto& f : files)
      if (f.first != 0x3F00) {
        out.push_back(static_cast<unsigned char>(f.first >> 8));
        out.push_back(static_cast<unsigned char>(f.first));
      }
    return withSw(out);
  }

  Bytes read(unsigned char p1, unsigned char p2, unsigned int le)
  {
    File* f = cur();
    if (f == nullptr || f->type != 2)
      return sw(0x6981);
    const unsigned int off = static_cast<unsigned int>(p1) << 8 | p2;
    // An offset at the very end is already outside, so reading an empty file answers 6B00 too.
    if (off >= f->data.size())
      return sw(0x6B00);
    // A read across the end is shortened, not refused: offset 250 with Le 256 in a file of 300
    // bytes gives 50 bytes.
    const unsigned int n = static_cast<unsigned int>(f->data.size()) - off < le ? static_cast<unsigned int>(f->data.size()) - off : le;
    return withSw(Bytes(f->data.begin() + off, f->data.begin() + off + n));
  }

  Bytes resize(unsigned char p1, unsigned char p2)
  {
    File* f = cur();
    if (f == nullptr || f->type != 2)
      return sw(0x6981);
    // P1 P2 is the new size. Growing fills with zeros, shrinking drops the tail.
    f->data.resize(static_cast<size_t>(p1) << 8 | p2);
    return sw(0x9000);
  }

  Bytes remove(const Bytes& d)
  {
    if (d.size() != 2)
      return sw(0x6700);
    const unsigned short fid = static_cast<unsigned short>(d[0] << 8 | d[1]);
    // current is not moved. If it named the removed file, cur() returns null from then on and
    // reads answer 6981 until another SELECT.
    return files.erase(fid) != 0 ? sw(0x9000) : sw(0x6A82);
  }

  Bytes create(const Bytes& d)
  {
    // Recorded ahead of the checks, so a header that the parser rejects can still be looked at.
    created.push_back(d);
    SCFileHeader_CosmopolIC h(true);
    if (h.Read(d.data(), static_cast<unsigned int>(d.size())) < 0)
      return sw(0x6A80);
    const unsigned short fid = h.GetFid();
    if (files.count(fid) != 0)
      return sw(0x6A89);
    // The new file is not selected here; createInTree does that itself. Type 2 files start as
    // zeros of the size in the header, others get no data.
    File& f = files[fid];
    f.type = h.GetType();
    if (f.type == 2)
      f.data.assign(h.GetSize(), 0);
    return sw(0x9000);
  }

  // ---- tree mode ----------------------------------------------------------

  unsigned short currentDf()
  {
    // With a file selected the current directory is its parent, with a directory selected it is
    // that directory; if current names nothing, the MF stands in.
    File* f = cur();
    if (f == nullptr)
      return 0x3F00;
    return f->type == 1 ? current : f->parent;
  }

  bool isChild(unsigned short fid, unsigned short df)
  {
    auto it = files.find(fid);
    // The MF's parent field holds its own identifier, 3F00. Without the first test it would be its
    // own child, would list itself, and eraseTree would recurse without end.
    return fid != 0x3F00 && it != files.end() && it->second.parent == df;
  }

  // The header SELECT answers: the creation data with the file's present
  // size; the MF's is built here and lets everybody do everything.
  Bytes headerOf(unsigned short fid)
  {
    SCFileHeader_CosmopolIC h(true);
    File& f = files[fid];
    if (f.header.empty() || h.Read(f.header.data(), static_cast<unsigned int>(f.header.size())) < 0) {
      SCSecurityObjectInfo open;
      if (!h.SetType(SC_FT_DF) || !h.SetFid(fid) || !h.SetDirCapacity(127) ||
          h.SetAccessConditionsForDir(0x80000020, open) < 0)
        return Bytes();
    } else if (f.type == 2 && !h.SetSize(static_cast<unsigned short>(f.data.size()))) {
      return Bytes();
    }
    unsigned char out[64];
    // A header that cannot be written gives empty bytes, and SELECT then answers the status word
    // alone.
    const long n = h.Write(out, sizeof out);
    return n < 0 ? Bytes() : Bytes(out, out + n);
  }

  Bytes selectInTree(unsigned char p1, unsigned char p2, const Bytes& d)
  {
    if (d.size() % 2 != 0 || (p2 != 0x00 && p2 != 0x0C))
      return sw(0x6A86);
    std::vector<unsigned short> ids;
    for (size_t i = 0; i < d.size(); i += 2)
      ids.push_back(static_cast<unsigned short>(d[i] << 8 | d[i + 1]));
    // Taken once from the present selection; the cases below judge children and parents against
    // it.
    const unsigned short df = currentDf();
    unsigned short at = df;
    // Follows the identifiers down from a starting directory, leaving the last one reached in at.
    // A step fails when at is no directory or the next identifier is not its direct child, so 5000
    // 5001 from the MF needs 5000 under 3F00 and 5001 under 5000.
    auto walk = [&](unsigned short from) {
      at = from;
      for (unsigned short id : ids) {
        if (files[at].type != 1 || !isChild(id, at))
          return false;
        at = id;
      }
      return true;
    };
    bool found;
    switch (p1) {
    case 0x00:  // the MF, a child of the current DF, the DF itself or its parent
      if (ids.size() > 1)
        return sw(0x6A86);
      // No data means the MF. The candidate is then checked against the current directory, so a
      // file deeper in the tree is not found by its identifier alone.
      at = ids.empty() ? 0x3F00 : ids[0];
      found = at == 0x3F00 || at == df || isChild(at, df) || (df != 0x3F00 && at == files[df].parent);
      break;
    case 0x02:  // an EF of the current DF
      at = ids.size() == 1 ? ids[0] : 0;
      found = isChild(at, df) && files[at].type != 1;
      break;
    case 0x03:
      // The MF has no parent to go to, so from there the answer is 6A82.
      at = df == 0x3F00 ? df : files[df].parent;
      found = df != 0x3F00;
      break;
    case 0x08: found = !ids.empty() && walk(0x3F00); break;
    case 0x09: found = !ids.empty() && walk(df); break;
    default: return sw(0x6A86);
    }
    if (!found)
      return sw(0x6A82);
    // Assigned after the checks, so a failed SELECT keeps the previous file, even when walk
    // stopped halfway.
    current = at;
    return p2 == 0x0C ? sw(0x9000) : withSw(headerOf(at));
  }

  Bytes listInTree()
  {
    const unsigned short df = currentDf();
    Bytes out;
    // Direct children of the current directory; what lies below them is not listed.
    for (const auto& f : files)
      if (isChild(f.first, df)) {
        out.push_back(static_cast<unsigned char>(f.first >> 8));
        out.push_back(static_cast<unsigned char>(f.first));
      }
    return withSw(out);
  }

  Bytes update(unsigned char p1, unsigned char p2, const Bytes& d)
  {
    File* f = cur();
    if (f == nullptr || f->type != 2)
      return sw(0x6981);
    // The top bit of P1 is masked off, so the offset has 15 bits: P1 81 and P2 10 give 0x0110, or
    // 272.
    const size_t off = static_cast<size_t>(p1 & 0x7F) << 8 | p2;
    if (off > f->data.size())
      return sw(0x6B00);
    // Writing never enlarges the file: 10 bytes at offset 290 just fit a file of 300, while 11 are
    // refused and nothing is written.
    if (d.empty() || off + d.size() > f->data.size())
      return sw(0x6700);
    std::copy(d.begin(), d.end(), f->data.begin() + static_cast<long>(off));
    return sw(0x9000);
  }

  void eraseTree(unsigned short fid)
  {
    // The children are collected first because erasing while the loop walks the map would
    // invalidate its iterator.
    std::vector<unsigned short> children;
    for (const auto& f : files)
      if (isChild(f.first, fid))
        children.push_back(f.first);
    for (unsigned short c : children)
      eraseTree(c);
    files.erase(fid);
  }

  Bytes removeInTree(const Bytes& d)
  {
    if (d.size() != 2)
      return sw(0x6700);
    const unsigned short fid = static_cast<unsigned short>(d[0] << 8 | d[1]);
    // Worked out before the deletion: current may be the file that goes, and its parent could not
    // be looked up afterwards. current then falls back to this directory.
    const unsigned short df = currentDf();
    if (!isChild(fid, df))
      return sw(0x6A82);
    eraseTree(fid);
    current = df;
    return sw(0x9000);
  }

  Bytes createInTree(const Bytes& d)
  {
    // The parent is the directory current before the new file is selected. After creating a
    // directory the next file lands inside it; after creating an ordinary file the next one
    // becomes its sibling.
    const unsigned short df = currentDf();
    const Bytes answer = create(d);
    if (answer != sw(0x9000))
      return answer;
    SCFileHeader_CosmopolIC h(true);
    h.Read(d.data(), static_cast<unsigned int>(d.size()));
    File& f = files[h.GetFid()];
    f.parent = df;
    // Kept for headerOf, which answers SELECT from it, and for generate, which takes the key size
    // from it.
    f.header = d;
    current = h.GetFid();
    return answer;
  }

  Bytes verify(unsigned char ref, const Bytes& d)
  {
    auto it = pins.find(ref);
    if (it == pins.end())
      return sw(0x6A88);
    Pin& p = it->second;
    // Empty data asks for the state without spending a try: with 3 left the answer is 63C3. Wrong
    // lengths cost nothing either.
    if (d.empty())
      return sw(0x63C0 | static_cast<unsigned int>(p.left));
    if (d.size() != p.block.size())
      return sw(0x6700);
    // Once no tries are left even the right PIN is refused; unblock brings the counter back.
    if (p.left == 0)
      return sw(0x6983);
    if (d != p.block) {
      // The answer carries what is left after this failure, so the first wrong PIN of three
      // answers 63C2.
      --p.left;
      return sw(0x63C0 | static_cast<unsigned int>(p.left));
    }
    p.left = p.tries;
    return sw(0x9000);
  }

  Bytes createPin(unsigned char ref, const Bytes& d)
  {
    if (pins.count(ref))
      return sw(0x6A81);
    // The data is the try limit, the block length and the block: 03 04 31 32 33 34 sets 3 tries
    // and a block of 4 bytes.
    if (d.size() < 2 || d.size() < 2u + d[1])
      return sw(0x6A80);
    Pin p;
    p.tries = p.left = d[0];
    p.block.assign(d.begin() + 2, d.begin() + 2 + d[1]);
    size_t at = 2u + d[1];
    // PUKs may follow as one byte that is not looked at, a count, and 16 bytes for each. After the
    // 6 bytes of the example above one PUK adds 2 + 16, so the data must be exactly 24 bytes long.
    if (at < d.size()) {
      if (d.size() < at + 2 || d.size() != at + 2 + 16u * d[at + 1])
        return sw(0x6A80);
      for (unsigned int i = 0; i < d[at + 1]; ++i)
        p.puks.emplace_back(d.begin() + static_cast<long>(at + 2 + 16 * i), d.begin() + static_cast<long>(at + 18 + 16 * i));
    }
    // Stored at the end, so malformed data leaves no half-made PIN behind.
    pins[ref] = p;
    return sw(0x9000);
  }

  Bytes change(unsigned char ref, const Bytes& d)
  {
    auto it = pins.find(ref);
    if (it == pins.end())
      return sw(0x6A88);
    Pin& p = it->second;
    const size_t l = p.block.size();
    // Old and new block follow each other and share the stored length, so a change cannot alter
    // how long the PIN is.
    if (d.size() != 2 * l)
      return sw(0x6700);
    if (!std::equal(p.block.begin(), p.block.end(), d.begin()))
      return sw(0x63C0 | static_cast<unsigned int>(--p.left));
    p.block.assign(d.begin() + static_cast<long>(l), d.end());
    return sw(0x9000);
  }

  Bytes unblock(unsigned char p1, unsigned char ref, const Bytes& d)
  {
    auto it = pins.find(ref);
    if (it == pins.end())
      return sw(0x6A88);
    Pin& p = it->second;
    if (p.puks.empty())
      return sw(0x6985);
    // The first PUK is the one compared, against the first 16 bytes of the data; the others are
    // stored but not used here. A wrong PUK is not counted.
    if (d.size() < 16 || !std::equal(p.puks[0].begin(), p.puks[0].end(), d.begin()))
      return sw(0x63C0);
    // P1 00 also sets a new PIN of the same length after the PUK; with another P1 the old PIN
    // stays and just the counter is restored.
    if (p1 == 0x00) {
      if (d.size() != 16 + p.block.size())
        return sw(0x6700);
      p.block.assign(d.begin() + 16, d.end());
    }
    p.left = p.tries;
    return sw(0x9000);
  }

  Bytes mse(const Bytes& d)
  {
    if (d.size() < 6 || d[0] != 0x80 || d[1] != 0x01)
      return sw(0x6A80);
    seAlg = d[2];
    // The key is named by its file, tag 81, whose last two bytes count, or by a one-byte
    // reference, tag 84, placed in the 4B00 range. 81 02 4B 01 and 84 01 01 both lead to file
    // 4B01.
    if (d[3] == 0x81 && d.size() == 5u + d[4] && d[4] >= 2)
      seFid = static_cast<unsigned short>(d[d.size() - 2] << 8 | d.back());
    else if (d[3] == 0x84 && d.size() == 6)
      seFid = static_cast<unsigned short>(0x4B00 | d[5]);
    else
      return sw(0x6A80);
    return sw(0x9000);
  }

  Bytes pso(unsigned char cla, unsigned char p1, unsigned char p2, const Bytes& d)
  {
    EVP_PKEY* key = keyOf(seFid);
    if (key == nullptr)
      return sw(0x6981);
    const size_t k = static_cast<size_t>(EVP_PKEY_get_size(key));
    if (p1 == 0x9E && p2 == 0x9A) {
      // PKCS #1 v1.5 padding takes at least 11 bytes: 00 01, eight FF and a 00. A 1024-bit key
      // thus signs at most 117 bytes.
      if (d.size() + 11 > k)
        return sw(0x6700);
      Bytes em(k, 0xFF);
      em[0] = 0x00;
      em[1] = 0x01;
      // The zero separates padding from data: with k = 128 and 35 data bytes it stands at index
      // 92, after 90 bytes of FF.
      em[k - d.size() - 1] = 0x00;
      std::copy(d.begin(), d.end(), em.end() - static_cast<long>(d.size()));
      Bytes s = setcos441sim::rawPrivate(key, em);
      return s.empty() ? sw(0x6A80) : withSw(s);
    }
    if (p1 == 0x80 && p2 == 0x86) {
      // Class 10 marks a piece with more to follow. A 2048-bit cryptogram has 256 bytes and a
      // one-byte Lc reaches 255, so it needs at least two commands.
      chainBuffer.insert(chainBuffer.end(), d.begin(), d.end());
      if (cla == 0x10)
        return sw(0x9000);
      Bytes in;
      // Swapping empties the buffer before the checks, so a cryptogram of the wrong length does
      // not spoil the next one.
      in.swap(chainBuffer);
      if (in.size() != k)
        return sw(0x6985);
      Bytes m = setcos441sim::rawPrivate(key, in);
      if (m.empty())
        return sw(0x6A80);
      // With this algorithm the whole block goes back, padding and all; for the others the padding
      // is checked and removed below.
      if (seAlg == 0x12)
        return withSw(m);
      if (m[0] != 0x00 || m[1] != 0x02)
        return sw(0x6A80);
      size_t i = 2;
      while (i < m.size() && m[i] != 0)
        ++i;
      // The separator has to exist and come after at least eight nonzero bytes, which start at
      // index 2, so index 10 is the earliest accepted.
      if (i >= m.size() || i < 10)
        return sw(0x6A80);
      return withSw(Bytes(m.begin() + static_cast<long>(i) + 1, m.end()));
    }
    return sw(0x6A86);
  }

  // READ PUBLIC COMPONENT from offset P2, at most Le bytes (a short answer
  // holds 256 at most).
  Bytes component(unsigned char p1, unsigned char off, unsigned int le)
  {
    File* f = cur();
    if (f == nullptr || f->type < 111)
      return sw(0x6981);
    if (!f->key)
      return sw(0x6A81);
    Bytes v = setcos441sim::bnBytes(f->key.get(), p1 == 1 ? OSSL_PKEY_PARAM_RSA_N : OSSL_PKEY_PARAM_RSA_E);
    if (p1 != 1 && p1 != 2)
      return sw(0x6A86);
    // A 1024-bit modulus is answered as 129 bytes with 00 in front, while a 2048-bit one already
    // fills 256 and stays as it is. Offsets count from that added byte.
    if (v.size() < 256)
      v.insert(v.begin(), 0x00);  // the card keeps a leading zero byte where it fits
    if (off >= v.size())
      return sw(0x6B00);
    const size_t n = v.size() - off < le ? v.size() - off : le;
    return withSw(Bytes(v.begin() + off, v.begin() + static_cast<long>(off + n)));
  }

  // GET CHALLENGE: Le random bytes.
  Bytes challenge(unsigned char p1, unsigned char p2, unsigned int le)
  {
    if (p1 != 0 || p2 != 0)
      return sw(0x6A86);
    // handle passes 0 when the command has no Le; an Le byte of 00 arrives as 256.
    if (le == 0)
      return sw(0x6700);
    Bytes r(le);
    if (RAND_bytes(r.data(), static_cast<int>(r.size())) != 1)
      return sw(0x6F00);
    return withSw(r);
  }

  Bytes generate(const Bytes& d)
  {
    if (d.size() < 4)
      return sw(0x6700);
    const unsigned short pub = static_cast<unsigned short>(d[0] << 8 | d[1]);
    const unsigned short priv = static_cast<unsigned short>(d[2] << 8 | d[3]);
    // Both files must exist beforehand, since generating fills key files and does not create them.
    if (files.count(pub) == 0 || files.count(priv) == 0)
      return sw(0x6A88);
    // An existing private key is not replaced; the file has to be deleted and created again first.
    if (files[priv].key)
      return sw(0x6A81);
    Bytes e = defaultExponent;
    if (d.size() > 4) {
      // An exponent follows as a length and its bytes: 03 01 00 01 after the two identifiers makes
      // 8 bytes, which is 5 + 3.
      if (d.size() != 5u + d[4])
        return sw(0x6700);
      e.assign(d.begin() + 5, d.end());
    }
    // The size the key file was created for (tree mode keeps its header), else 1024 bits.
    int bits = 1024;
    SCFileHeader_CosmopolIC h(true);
    const Bytes& made = files[priv].header;
    // Flat mode stores no header, so its keys have 1024 bits; a size outside 512 to 2048 in the
    // header falls back to that too.
    if (!made.empty() && h.Read(made.data(), static_cast<unsigned int>(made.size())) >= 0 && h.GetKeyBits() >= 512 &&
        h.GetKeyBits() <= 2048)
      bits = static_cast<int>(h.GetKeyBits());
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    BIGNUM* be = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
    EVP_PKEY* k = nullptr;
    bool ok = EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) == 1 &&
              EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, be) == 1 && EVP_PKEY_keygen(ctx, &k) == 1;
    BN_free(be);
    EVP_PKEY_CTX_free(ctx);
    if (!ok)
      return sw(0x6A80);
    // Two files will own the same key and each frees it, so a second reference is needed; with
    // one, deleting either file would leave the other with a freed key.
    EVP_PKEY_up_ref(k);
    files[priv].key.reset(k);
    files[pub].key.reset(k);
    return sw(0x9000);
  }

  Bytes putComponent(unsigned char cla, unsigned char p1, const Bytes& d)
  {
    File* f = cur();
    if (f == nullptr || f->type < 111)
      return sw(0x6981);
    // One byte that is not looked at, a length, that many bytes and a closing 00. The length
    // covers one piece, so a long component is spread over several commands.
    if (d.size() < 3 || d.size() != 3u + d[1] || d.back() != 0x00)
      return sw(0x6700);
    keyChain.insert(keyChain.end(), d.begin() + 2, d.end() - 1);
    // Class 90 says that more pieces follow; another class ends the component, which is then
    // stored under P1.
    if (cla == 0x90)
      return sw(0x9000);
    f->parts[p1] = keyChain;
    keyChain.clear();
    const Bytes e = defaultExponent;
    // The key is built once the expected number of different components is in; writing the same P1
    // twice replaces the part and does not raise the count. Of the five for this type, parts 1 and
    // 2 are used, as the primes.
    if (f->type == 111 && f->parts.size() == 5)
      f->key = setcos441sim::keyFromPrimes(f->parts[1], f->parts[2], e);
    else if (f->type == 113 && f->parts.size() == 2)
      f->key = keyFromModulus(f->parts[1], e, f->parts[2]);
    else if (f->type == 112 && f->parts.size() == 2)
      f->key = keyFromModulus(f->parts[1], f->parts[2], Bytes{0x01});
    return sw(0x9000);
  }
};

}  // namespace cosmopolicsim

#endif
