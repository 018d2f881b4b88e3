// A stateful SetCOS 4.4.1 card for tests: files under the MF, one RSA key per
// key file (generated or imported, held in libcrypto), MSE/PSO signing and
// deciphering, PIN records with PUKs and the card identification data. It
// answers APDUs as bytes (data and status word), so the scripted reader, the
// fuzz targets and the virtual-card simulator can all drive it.
#ifndef LIBSMARTCARD_TESTS_SETCOS441_CARDSIDE_H
#define LIBSMARTCARD_TESTS_SETCOS441_CARDSIDE_H

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace setcos441sim {

using Bytes = std::vector<unsigned char>;

// The ATR of the SetCOS 4.4.1 card the tests use, as hexadecimal text.
constexpr const char* kAtr = "3B 9F 00 80 1F C3 00 68 11 44 05 01 46 49 53 45 31 C8 00 90 00 00";

// A Key owns its EVP_PKEY, so erasing a File or resetting its key frees it. Raw pointers handed
// out by keyOf and seKey last no longer than that owner.
struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// Gives a key parameter as big-endian bytes without leading zeros, so 65537 becomes 01 00 01. A
// parameter the key doesn't have gives an empty result.
inline Bytes bnBytes(const EVP_PKEY* key, const char* name)
{
  BIGNUM* v = nullptr;
  // With v null, libcrypto allocates the number, so it has to be freed here once its bytes are
  // copied out.
  if (EVP_PKEY_get_bn_param(key, name, &v) != 1)
    return {};
  Bytes out(static_cast<size_t>(BN_num_bytes(v)));
  BN_bn2bin(v, out.data());
  BN_free(v);
  return out;
}

// An RSA key from p, q and e; the other parameters are derived.
inline Key keyFromPrimes(const Bytes& p, const Bytes& q, const Bytes& e)
{
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* bp = BN_bin2bn(p.data(), static_cast<int>(p.size()), nullptr);
  BIGNUM* bq = BN_bin2bn(q.data(), static_cast<int>(q.size()), nullptr);
  BIGNUM* be = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
  BIGNUM *n = BN_new(), *d = BN_new(), *p1 = BN_new(), *q1 = BN_new(), *phi = BN_new(), *dp = BN_new(),
         *dq = BN_new(), *qi = BN_new();
  // With p = 3, q = 11 and e = 3: n = 33, phi = 2 * 10 = 20, d = 7, dp = 7 mod 2 = 1, dq = 7 mod
  // 10 = 7, and qi = 2 because 11 * 2 = 22 = 1 mod 3.
  BN_mul(n, bp, bq, ctx);
  BN_sub(p1, bp, BN_value_one());
  BN_sub(q1, bq, BN_value_one());
  BN_mul(phi, p1, q1, ctx);
  Key out;
  // An inverse exists only between numbers without a common factor. An e of 5 against a phi of 20,
  // or p equal to q, fails here and leaves the returned Key empty.
  if (BN_mod_inverse(d, be, phi, ctx) != nullptr && BN_mod(dp, d, p1, ctx) && BN_mod(dq, d, q1, ctx) &&
      BN_mod_inverse(qi, bq, bp, ctx) != nullptr) {
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, bp);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, bq);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq);
    // The coefficient is q^-1 mod p, so it fits only with p as FACTOR1 and d mod (p-1) as
    // EXPONENT1. Swapping the primes means swapping all three.
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qi);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* k = nullptr;
    if (EVP_PKEY_fromdata_init(pctx) == 1 && EVP_PKEY_fromdata(pctx, &k, EVP_PKEY_KEYPAIR, params) == 1)
      out.reset(k);
    EVP_PKEY_CTX_free(pctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
  }
  // The builder refers to these numbers until OSSL_PARAM_BLD_to_param has run, so they are
  // released last. The clearing variant also wipes the private values and accepts null.
  for (BIGNUM* b : {bp, bq, be, n, d, p1, q1, phi, dp, dq, qi})
    BN_clear_free(b);
  BN_CTX_free(ctx);
  return out;
}

// x^d mod n with no padding; empty on failure.
inline Bytes rawPrivate(EVP_PKEY* key, const Bytes& in)
{
  // The unpadded decrypt operation is the bare private-key computation, so pso uses it for
  // signatures as well as for deciphering and handles the padding itself. The result keeps its
  // leading zeros up to the modulus length, which pso's padding check relies on. Input that is
  // numerically not below the modulus fails.
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  Bytes out(static_cast<size_t>(EVP_PKEY_get_size(key)));
  size_t n = out.size();
  bool ok = EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1 &&
            EVP_PKEY_decrypt(ctx, out.data(), &n, in.data(), in.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok)
    return {};
  out.resize(n);
  return out;
}

// Commands enter through handle. With tree false the card has fixed files in `files`, selected by
// `current`, plus created nodes under `root`, selected by `cur` while onTree is set. With tree
// true, after MakeBlank, just the nodes count. currentFile and seKey hide that difference, so
// reading, writing, key and signing commands share one implementation. PINs and the security
// environment are common to both modes.
class Card {
public:
  // Values shorter than 8 bytes are filled up with zeros, and trailing zeros are taken as fill
  // when a length is needed. triesLeft returns to tries after a correct VERIFY or an unblock.
  struct Pin {
    Bytes pin, puk;  // 8 bytes each, as in the record
    int tries = 3, triesLeft = 3, pukTries = 0;
    bool hasPuk = false;
  };
  // Either a transparent file with its content in data, or a key file whose data stays empty. The
  // binary commands refuse key files, and key generation refuses the others.
  struct File {
    bool keyFile = false;
    Bytes data;
    Key key;
    // 0 until the file holds a key, then 0x9200 after generation or 0x9A00 after import; GET DATA
    // reports it.
    unsigned int marker = 0;
    // Reported by GET DATA while there is no key; afterwards the size comes from the key itself.
    unsigned int modulusBits = 1024;
  };

  // While false, SELECT answers 6A82 and the next CREATE FILE has to make the MF.
  bool mfCreated = true;
  std::map<unsigned short, File> files;
  // 3F00 stands for the MF, which the constructor doesn't enter in files, so currentFile gives
  // null for it and READ BINARY answers 6986.
  unsigned short current = 0x3F00;
  std::map<unsigned char, Pin> pins;
  std::map<unsigned char, Bytes> authKeys;
  Bytes cardId = Bytes(16, 0);
  // The initial FF is neither 00 (caller's own block) nor 12 (bare hash), so without an MSE pso
  // signs the data as given inside type 1 padding.
  unsigned char seAlg = 0xFF;
  // MSE names a key by file identifier or by reference, so at most one of seFid and seRef is
  // nonzero. Both zero means the selected file's key.
  unsigned short seFid = 0;
  unsigned char seRef = 0;
  // Reference of the PIN that VERIFY accepted last; 0 means none since the last reset.
  unsigned char verified = 0;
  bool importAllowed = true;
  std::vector<Bytes> created;  // CREATE FILE data, in order

  // The blank card (MakeBlank): a file hierarchy under the MF that CREATE
  // FILE and DELETE FILE change and SELECT answers with the file's control
  // parameters; there are no files and no PINs until the commands make them.
  struct Node {
    unsigned short fid = 0x3F00;
    bool df = true;
    Bytes name;  // a DF's name
    Bytes fcp;   // the template it was created with (62 or 6F), answered on SELECT as 62
    File file;
    // Not owning: the parent's children map owns the node. It is null for the root alone, which is
    // how treeDelete recognises the MF and how walks up the hierarchy end.
    Node* parent = nullptr;
    std::map<unsigned short, std::unique_ptr<Node>> children;
  };
  bool tree = false;
  std::unique_ptr<Node> root;
  // Points into the hierarchy owned by root, so it must be moved away before its node is erased
  // and set again whenever root is replaced.
  Node* cur = nullptr;
  // The personalised card keeps its fixed files; what CREATE FILE makes on it
  // goes into the hierarchy under `root`, and `onTree` says that the
  // selection is one of those files.
  bool onTree = false;
  // Whether SELECT of the free memory (P1 09, no data) answers it on the
  // personalised card; left off, it answers without data.
  bool answersFreeMemory = false;

  // Members are initialised in the order they are declared, so root has to stay declared before
  // cur for root.get() to be valid here.
  Card() : root(std::make_unique<Node>()), cur(root.get())
  {
    files[0x5015].data = Bytes(300);
    // Byte i holds i mod 256, so byte 260 is 04 and a read at a slightly wrong offset shows in the
    // data.
    for (size_t i = 0; i < 300; ++i)
      files[0x5015].data[i] = static_cast<unsigned char>(i);
    files[0x4B01].keyFile = true;
  }

  // No file at all: the first CREATE FILE makes the MF. The ATR stays the
  // caller's.
  void MakeBlank()
  {
    tree = true;
    mfCreated = false;
    files.clear();
    pins.clear();
    authKeys.clear();
    // Replacing root destroys the old hierarchy, so cur is set again at once. The new root has no
    // template until the first CREATE FILE supplies one.
    root = std::make_unique<Node>();
    cur = root.get();
    onTree = false;
  }

  // Selected file and security state lost, as after a reset of the card.
  void ResetState()
  {
    cur = root.get();
    onTree = false;
    verified = 0;
  }

  // The fixed files win over created ones with the same identifier, even while they hold no key:
  // 4B01 gives null until a key is generated or imported. The File keeps ownership of the result.
  EVP_PKEY* keyOf(unsigned short fid)
  {
    if (tree) {
      Node* n = treeFind(fid);
      return n == nullptr ? nullptr : n->file.key.get();
    }
    auto it = files.find(fid);
    if (it != files.end())
      return it->second.key.get();
    Node* n = treeFind(fid);
    return n == nullptr || n == root.get() ? nullptr : n->file.key.get();
  }

  // Takes one short command, CLA INS P1 P2 followed by nothing, by Le, or by Lc and data, and
  // returns the answer with its two status bytes at the end.
  Bytes handle(const Bytes& c)
  {
    if (c.size() < 4)
      return sw(0x6700);
    const unsigned char cla = c[0], ins = c[1], p1 = c[2], p2 = c[3];
    Bytes data;
    // Lc is capped at the bytes really present, so a truncated command can't read past the end: 8
    // bytes with an Lc of 10 hex give 3 bytes of data.
    if (c.size() > 5)
      data.assign(c.begin() + 5, c.begin() + 5 + (c.size() - 5 < c[4] ? c.size() - 5 : c[4]));
    // Le of a case-2 command; a case-4 command under T=0 carries none.
    const unsigned int le = c.size() == 5 ? (c[4] == 0 ? 256u : c[4]) : 256u;
    if (cla != 0x00 && !(cla == 0x80 && ins == 0xAA))
      return sw(0x6E00);
    // Before the MF exists there is nothing to select, list, delete, read or write. CREATE FILE
    // and PUT DATA still pass.
    if (tree && !mfCreated && (ins == 0xA4 || ins == 0xE4 || ins == 0xAA || ins == 0xB0 || ins == 0xD6))
      return sw(0x6A82);
    // The blank card answers the hierarchy commands here. The rest falls through to the shared
    // switch below, whose methods find the selected file through currentFile.
    if (tree) {
      switch (ins) {
      case 0xA4: return treeSelect(p1, p2, data);
      case 0xE0: return treeCreate(data);
      case 0xE4: return treeDelete(data);
      case 0x44: return sw(0x9000);
      case 0xAA: return treeList();
      default: break;
      }
    }
    switch (ins) {
    case 0xA4: return flatSelect(p1, p2, data);
    case 0xB0: return readBinary(p1, p2, le);
    case 0xD6: return updateBinary(p1, p2, data);
    case 0x0E: return erase(p1, p2);
    case 0xCA: return getData(p1, p2, le);
    case 0xDA: return putData(p1, p2, data);
    case 0x22: return mse(p1, p2, data);
    case 0x2A: return pso(p1, p2, data);
    case 0x46: return generateOrImport(data);
    case 0x20: return verify(p2, data);
    case 0x24: return change(p2, data);
    case 0x2C: return unblock(p2, data);
    case 0xAA: return list();
    case 0xE0: return flatCreate(data);
    case 0xE4: return flatDelete(data);
    case 0x44: return sw(0x9000);
    default: return sw(0x6D00);
    }
  }

private:
  // High byte first, so 0x6A82 becomes 6A 82.
  static Bytes sw(unsigned int w) { return Bytes{static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)}; }
  static Bytes withSw(Bytes b, unsigned int w = 0x9000)
  {
    b.push_back(static_cast<unsigned char>(w >> 8));
    b.push_back(static_cast<unsigned char>(w));
    return b;
  }

  // Looks at the fixed files alone and uses the last two bytes of the data, so the path 3F00 5015
  // and the plain identifier 5015 select the same file. Less than two bytes succeeds without
  // changing current.
  Bytes select(unsigned char p1, const Bytes& data)
  {
    if (!mfCreated)
      return sw(0x6A82);
    if (data.size() < 2)
      return sw(0x9000);
    const unsigned short fid = static_cast<unsigned short>(data[data.size() - 2] << 8 | data.back());
    if (fid == 0x3F00 || p1 == 0x04) {
      current = 0x3F00;
      return sw(0x9000);
    }
    if (files.count(fid) == 0)
      return sw(0x6A82);
    current = fid;
    return sw(0x9000);
  }

  // The fixed files first, then the created ones; the MF and the fixed
  // files leave the MF the current directory for what is created next.
  Bytes flatSelect(unsigned char p1, unsigned char p2, const Bytes& data)
  {
    if (p1 == 0x09 && data.empty() && mfCreated && answersFreeMemory) {
      // The free memory; the selection stays.
      Node* before = cur;
      // treeSelect starts from cur. When no created file is selected, cur is set to the MF for
      // this call and put back afterwards.
      if (!onTree)
        cur = root.get();
      Bytes r = treeSelect(p1, p2, data);
      if (!onTree)
        cur = before;
      return r;
    }
    // A fixed file hides a created one with the same identifier, because the hierarchy is searched
    // only when this fails.
    Bytes r = select(p1, data);
    if (r == sw(0x9000)) {
      onTree = false;
      cur = root.get();
      return r;
    }
    if (!mfCreated)
      return r;
    if (!onTree)
      cur = root.get();
    Node* before = cur;
    r = treeSelect(p1, p2, data);
    // A successful answer can carry the file's template before the status, so the status is looked
    // for in the last two bytes and not by comparing the whole answer.
    if (r.size() >= 2 && r[r.size() - 2] == 0x90)
      onTree = true;
    else
      cur = before;
    return r;
  }

  Bytes flatCreate(const Bytes& data)
  {
    if (!onTree)
      cur = root.get();
    // Noted before the call because treeCreate sets mfCreated. Making the MF leaves the selection
    // at the root, so onTree stays false then, while any other new file is selected at once.
    const bool mf = !mfCreated;
    Bytes r = treeCreate(data);
    if (r == sw(0x9000))
      onTree = !mf;
    return r;
  }

  Bytes flatDelete(const Bytes& data)
  {
    // With no created file selected, cur becomes the MF, so a DELETE FILE without data ends in
    // 6985 and doesn't hit a node left over from an earlier selection.
    if (!onTree)
      cur = root.get();
    Bytes r = treeDelete(data);
    // treeDelete moves cur to the parent when the selected file goes. If that parent is the MF,
    // the selection leaves the hierarchy.
    onTree = cur != root.get();
    if (!onTree)
      current = 0x3F00;
    return r;
  }

  // Null when a DF or the MF is selected, which callers turn into an error status. The pointer
  // must not be kept across a CREATE or DELETE FILE.
  File* currentFile()
  {
    if (tree || onTree)
      return cur->df ? nullptr : &cur->file;
    auto it = files.find(current);
    return it == files.end() ? nullptr : &it->second;
  }

  Bytes readBinary(unsigned char p1, unsigned char p2, unsigned int le)
  {
    File* f = currentFile();
    if (f == nullptr || f->keyFile)
      return sw(0x6986);
    // The offset has 15 bits and the top bit of P1 is ignored. P1 01 P2 2C is 300, just past the
    // end of a 300-byte file, and answers 6B00.
    const unsigned int off = static_cast<unsigned int>(p1 & 0x7F) << 8 | p2;
    if (off >= f->data.size())
      return sw(0x6B00);
    // The check above keeps this subtraction from wrapping. Reading 256 bytes at offset 250 of a
    // 300-byte file returns the 50 that are left.
    const unsigned int n = static_cast<unsigned int>(f->data.size()) - off < le ? static_cast<unsigned int>(f->data.size()) - off : le;
    return withSw(Bytes(f->data.begin() + off, f->data.begin() + off + n));
  }

  Bytes updateBinary(unsigned char p1, unsigned char p2, const Bytes& data)
  {
    File* f = currentFile();
    if (f == nullptr || f->keyFile)
      return sw(0x6986);
    const unsigned int off = static_cast<unsigned int>(p1 & 0x7F) << 8 | p2;
    // A write has to fit entirely and doesn't grow the file. In 300 bytes, 4 bytes at offset 296
    // fit; 5 answer 6700 and nothing is written.
    if (off + data.size() > f->data.size())
      return sw(0x6700);
    std::copy(data.begin(), data.end(), f->data.begin() + off);
    return sw(0x9000);
  }

  // Zeroes from the offset in P1 and P2 to the end and keeps the file's size. An offset at or past
  // the end changes nothing and still answers 9000.
  Bytes erase(unsigned char p1, unsigned char p2)
  {
    File* f = currentFile();
    if (f == nullptr || f->keyFile)
      return sw(0x6986);
    const unsigned int off = static_cast<unsigned int>(p1 & 0x7F) << 8 | p2;
    for (size_t i = off; i < f->data.size(); ++i)
      f->data[i] = 0;
    return sw(0x9000);
  }

  // The map is sorted, so identifiers come out in ascending order: a newly constructed card
  // answers 4B 01 50 15 90 00.
  Bytes list()
  {
    Bytes out;
    for (const auto& f : files) {
      out.push_back(static_cast<unsigned char>(f.first >> 8));
      out.push_back(static_cast<unsigned char>(f.first));
    }
    return withSw(out);
  }

  Bytes getData(unsigned char p1, unsigned char p2, unsigned int le)
  {
    // The identification data doesn't depend on the selected file. A shorter Le cuts it, so Le 8
    // returns the first 8 bytes.
    if (p1 == 0x01 && p2 == 0x81)
      return withSw(Bytes(cardId.begin(), cardId.begin() + (le < cardId.size() ? le : cardId.size())));
    File* f = currentFile();
    if (p1 != 0x01 || f == nullptr || !f->keyFile)
      return sw(0x6A88);
    // Six bytes: marker, modulus bits and exponent bits, each high byte first. A generated
    // 2048-bit key with exponent 65537 gives 92 00 08 00 00 18. The exponent counts whole bytes,
    // hence 24 bits and not 17.
    if (p2 == 0x00) {
      unsigned int expBits = 0, modBits = f->modulusBits;
      if (f->key) {
        Bytes e = bnBytes(f->key.get(), OSSL_PKEY_PARAM_RSA_E);
        expBits = static_cast<unsigned int>(e.size() * 8);
        modBits = static_cast<unsigned int>(EVP_PKEY_get_bits(f->key.get()));
      }
      return withSw(Bytes{static_cast<unsigned char>(f->marker >> 8), static_cast<unsigned char>(f->marker),
                          static_cast<unsigned char>(modBits >> 8), static_cast<unsigned char>(modBits),
                          static_cast<unsigned char>(expBits >> 8), static_cast<unsigned char>(expBits)});
    }
    if (!f->key)
      return sw(0x6A88);
    if (p2 != 0x01 && p2 != 0x02)
      return sw(0x6A86);
    Bytes v = bnBytes(f->key.get(), p2 == 0x01 ? OSSL_PKEY_PARAM_RSA_N : OSSL_PKEY_PARAM_RSA_E);
    // The personalised card heads the value with a tag and its length in bytes. Exponent 65537
    // reads 82 03 01 00 01 here and 00 18 01 00 01 on the blank card.
    Bytes out{static_cast<unsigned char>(p2 == 0x01 ? 0x81 : 0x82), static_cast<unsigned char>(v.size())};
    if (tree) {
      // The blank card heads the value with its length in bits, which readers
      // compare with the key size they asked for.
      const unsigned int bits = p2 == 0x01 ? static_cast<unsigned int>(EVP_PKEY_get_bits(f->key.get()))
                                           : static_cast<unsigned int>(v.size() * 8);
      out = {static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
    }
    out.insert(out.end(), v.begin(), v.end());
    // The value is returned whole or not at all. For a 1024-bit modulus the answer has 2 + 128
    // bytes, so an Le of 80 hex gets 6C82, naming the length to ask for.
    if (le < out.size())
      return sw(0x6C00 | static_cast<unsigned int>(out.size() & 0xFF));
    return withSw(out);
  }

  Bytes putData(unsigned char p1, unsigned char p2, const Bytes& d)
  {
    if (p1 != 0x01)
      return sw(0x6A86);
    if (p2 == 0x11) {
      if (d.size() != 16)
        return sw(0x6700);
      cardId = d;
      return sw(0x9000);
    }
    // The record starts with the key number, followed by 16 key bytes. A number already in use is
    // refused, so a stored key isn't overwritten.
    if (p2 == 0x02) {
      if (d.size() != 24)
        return sw(0x6700);
      if (authKeys.count(d[0]))
        return sw(0x6985);
      authKeys[d[0]] = Bytes(d.begin() + 1, d.begin() + 17);
      return sw(0x9000);
    }
    // P2 01 creates a PIN record and 09 replaces an existing one. The layout is reference, 8 bytes
    // of PIN, 8 bytes of PUK, the try count at 17 and the PUK byte at 19. A PUK byte of 0A means a
    // PUK with 10 tries; 00 means no PUK.
    if (p2 == 0x01 || p2 == 0x09) {
      if (d.size() != 24)
        return sw(0x6700);
      const bool exists = pins.count(d[0]) != 0;
      if (p2 == 0x01 && exists)
        return sw(0x6985);
      if (p2 == 0x09 && !exists)
        return sw(0x6985);
      Pin p;
      p.pin.assign(d.begin() + 1, d.begin() + 9);
      p.puk.assign(d.begin() + 9, d.begin() + 17);
      p.tries = p.triesLeft = d[17];
      p.hasPuk = d[19] != 0;
      p.pukTries = d[19] & 0x0F;
      pins[d[0]] = p;
      return sw(0x9000);
    }
    return sw(0x6A86);
  }

  // Expects 80 01 algorithm, then 81 02 file identifier or 84 01 key reference. For example 80 01
  // 12 81 02 4B 01 sets seAlg to 12 and seFid to 4B01. Signing (P2 B6) and deciphering (B8) share
  // the same fields.
  Bytes mse(unsigned char p1, unsigned char p2, const Bytes& d)
  {
    if (p1 != 0x41 || (p2 != 0xB6 && p2 != 0xB8) || d.size() < 6 || d[0] != 0x80 || d[1] != 0x01)
      return sw(0x6A80);
    seAlg = d[2];
    // Both are cleared first, since seKey prefers seFid and an identifier from an earlier MSE
    // would otherwise win over a new reference.
    seFid = 0;
    seRef = 0;
    if (d[3] == 0x81 && d.size() == 7 && d[4] == 0x02)
      seFid = static_cast<unsigned short>(d[5] << 8 | d[6]);
    else if (d[3] == 0x84 && d.size() == 6 && d[4] == 0x01)
      seRef = d[5];
    else
      return sw(0x6A80);
    return sw(0x9000);
  }

  // Picks the key by identifier, then by reference, then from the selected file. Reference 2 means
  // file 4B02. The first branch covers the cases where the selected file is a node, which
  // `current` doesn't describe.
  EVP_PKEY* seKey()
  {
    if (tree || (onTree && seFid == 0 && seRef == 0))
      return seFid != 0   ? keyOf(seFid)
             : seRef != 0 ? keyOf(static_cast<unsigned short>(0x4B00 | seRef))
                          : cur->file.key.get();
    const unsigned short fid = seFid != 0 ? seFid : (seRef != 0 ? static_cast<unsigned short>(0x4B00 | seRef) : current);
    return keyOf(fid);
  }

  Bytes pso(unsigned char p1, unsigned char p2, const Bytes& d)
  {
    EVP_PKEY* key = seKey();
    if (key == nullptr)
      return sw(0x6981);
    const size_t k = static_cast<size_t>(EVP_PKEY_get_size(key));
    if (p1 == 0x9E && p2 == 0x9A) {
      Bytes t = d;
      // With algorithm 12 the data is the bare 20-byte hash, and the card puts the 15-byte prefix
      // before it, giving 35 bytes to sign.
      if (seAlg == 0x12) {
        static const unsigned char sha1Prefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                                   0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
        if (d.size() != 20)
          return sw(0x6700);
        t.assign(sha1Prefix, sha1Prefix + sizeof sha1Prefix);
        t.insert(t.end(), d.begin(), d.end());
      }
      Bytes em;
      // With algorithm 00 the caller supplies the complete block, which has to be exactly as long
      // as the modulus.
      if (seAlg == 0x00) {
        if (d.size() != k)
          return sw(0x6700);
        em = d;
      } else {
        // PKCS#1 type 1 padding needs 11 bytes: 00 01, at least eight FF and a 00. For k = 128 and
        // 35 bytes in t, the FF run fills 2 to 91, the 00 is at 92 and t starts at 93.
        if (t.size() + 11 > k)
          return sw(0x6700);
        em.assign(k, 0xFF);
        em[0] = 0x00;
        em[1] = 0x01;
        em[k - t.size() - 1] = 0x00;
        std::copy(t.begin(), t.end(), em.end() - static_cast<long>(t.size()));
      }
      Bytes s = rawPrivate(key, em);
      return s.empty() ? sw(0x6A80) : withSw(s);
    }
    if (p1 == 0x80 && p2 == 0x86) {
      // The cryptogram follows one leading 00 byte, so a 128-byte modulus needs 129 bytes of data.
      if (d.empty() || d[0] != 0x00 || d.size() - 1 != k)
        return sw(0x6A80);
      Bytes m = rawPrivate(key, Bytes(d.begin() + 1, d.end()));
      if (m.empty())
        return sw(0x6A80);
      if (seAlg == 0x00)
        return withSw(m);
      if (m[0] != 0x00 || m[1] != 0x02)
        return sw(0x6A80);
      size_t i = 2;
      while (i < m.size() && m[i] != 0)
        ++i;
      // The message follows the first zero after 00 02. Eight nonzero padding bytes are required,
      // so that zero can't come before index 10. In a 128-byte block with a 16-byte message it is
      // at 111.
      if (i >= m.size() || i < 10)
        return sw(0x6A80);
      return withSw(Bytes(m.begin() + static_cast<long>(i) + 1, m.end()));
    }
    return sw(0x6A86);
  }

  // Doesn't check the length, so callers must have made sure that d holds at + 2 bytes.
  static unsigned int get16(const Bytes& d, size_t at) { return static_cast<unsigned int>(d[at] << 8 | d[at + 1]); }

  // The data is an operation byte (92 generates, 9A imports), a byte not looked at, modulus bits,
  // exponent bits and the exponent. An import adds p and q, each after its length in bits. A file
  // that already has a key answers 6985.
  Bytes generateOrImport(const Bytes& d)
  {
    File* f = currentFile();
    if (f == nullptr || !f->keyFile)
      return sw(0x6986);
    if (f->key)
      return sw(0x6985);
    if (d.size() < 6)
      return sw(0x6700);
    const unsigned int modBits = get16(d, 2), expBits = get16(d, 4);
    // Rounded up to whole bytes, so 17 and 24 bits both mean three bytes.
    const size_t eBytes = (expBits + 7) / 8;
    if (d.size() < 6 + eBytes)
      return sw(0x6700);
    Bytes e(d.begin() + 6, d.begin() + 6 + static_cast<long>(eBytes));
    if (d[0] == 0x92) {
      // An exponent length of 0 selects 65537.
      if (e.empty())
        e = Bytes{0x01, 0x00, 0x01};
      // The last byte is the lowest one. An even exponent shares the factor 2 with phi and can't
      // have a private counterpart.
      if ((e.back() & 1) == 0)
        return sw(0x6400);
      EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
      BIGNUM* be = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
      EVP_PKEY* k = nullptr;
      bool ok = EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, static_cast<int>(modBits)) == 1 &&
                EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, be) == 1 && EVP_PKEY_keygen(ctx, &k) == 1;
      BN_free(be);
      EVP_PKEY_CTX_free(ctx);
      if (!ok)
        return sw(0x6400);
      f->key.reset(k);
      f->marker = 0x9200;
      return sw(0x9000);
    }
    if (d[0] == 0x9A) {
      if (!importAllowed)
        return sw(0x6D00);
      // `at` stands on the next length field. With a 3-byte exponent and 512-bit primes, p's
      // length is at 9, p at 11 to 74, q's length at 75 and q at 77 to 140, so the data must have
      // exactly 141 bytes.
      size_t at = 6 + eBytes;
      if (d.size() < at + 2)
        return sw(0x6700);
      const size_t pBytes = get16(d, at) / 8;
      if (d.size() < at + 2 + pBytes + 2)
        return sw(0x6700);
      Bytes p(d.begin() + static_cast<long>(at + 2), d.begin() + static_cast<long>(at + 2 + pBytes));
      at += 2 + pBytes;
      const size_t qBytes = get16(d, at) / 8;
      if (d.size() != at + 2 + qBytes)
        return sw(0x6700);
      Bytes q(d.begin() + static_cast<long>(at + 2), d.end());
      Key k = keyFromPrimes(p, q, e);
      // The product must have the announced size. Two 512-bit primes can give a modulus of 1023
      // bits, which is refused with 6400 when the header says 1024.
      if (!k || static_cast<unsigned int>(EVP_PKEY_get_bits(k.get())) != modBits)
        return sw(0x6400);
      f->key = std::move(k);
      f->marker = 0x9A00;
      return sw(0x9000);
    }
    return sw(0x6A80);
  }

  // Cuts anything past 8 bytes, so callers check the length first where an overlong value has to
  // be refused.
  static Bytes pad8(const Bytes& v)
  {
    Bytes out(v.begin(), v.begin() + static_cast<long>(v.size() < 8 ? v.size() : 8));
    out.resize(8, 0x00);
    return out;
  }

  Bytes verify(unsigned char ref, const Bytes& d)
  {
    auto it = pins.find(ref);
    if (it == pins.end())
      return sw(0x6A88);
    Pin& p = it->second;
    // Without data this is a query: it reports the tries left, such as 63C3, and uses none up.
    if (d.empty())
      return p.triesLeft == 0 ? sw(0x6983) : sw(0x63C0 | static_cast<unsigned int>(p.triesLeft));
    if (p.triesLeft == 0)
      return sw(0x6983);
    if (d.size() > 8)
      return sw(0x6700);
    // A wrong PIN costs a try before the status is built, so the first failure of three answers
    // 63C2. An overlong value was turned away above without costing one.
    if (pad8(d) != p.pin) {
      --p.triesLeft;
      return sw(0x63C0 | static_cast<unsigned int>(p.triesLeft));
    }
    p.triesLeft = p.tries;
    verified = ref;
    return sw(0x9000);
  }

  // Old and new travel concatenated: the old value is the stored one's length.
  static size_t storedLength(const Bytes& v)
  {
    // Trailing zeros are fill: 31 32 33 34 00 00 00 00 has length 4.
    size_t n = v.size();
    while (n > 0 && v[n - 1] == 0x00)
      --n;
    return n;
  }

  Bytes change(unsigned char ref, const Bytes& d)
  {
    auto it = pins.find(ref);
    if (it == pins.end())
      return sw(0x6A88);
    Pin& p = it->second;
    // The stored length is the only way to tell where the old PIN ends. With 1234 stored, the nine
    // bytes 123456789 mean old 1234 and new 56789.
    const size_t n = storedLength(p.pin);
    if (d.size() < n || pad8(Bytes(d.begin(), d.begin() + static_cast<long>(n))) != p.pin)
      return sw(0x63C0 | static_cast<unsigned int>(--p.triesLeft));
    Bytes fresh(d.begin() + static_cast<long>(n), d.end());
    // The new PIN is checked after the old one, so a bad length answers 6700 and leaves the stored
    // PIN as it was.
    if (fresh.size() < 4 || fresh.size() > 8)
      return sw(0x6700);
    p.pin = pad8(fresh);
    return sw(0x9000);
  }

  Bytes unblock(unsigned char ref, const Bytes& d)
  {
    auto it = pins.find(ref);
    if (it == pins.end())
      return sw(0x6A88);
    Pin& p = it->second;
    if (!p.hasPuk)
      return sw(0x6985);
    // The data is split as in change, with the PUK in place of the old PIN. Success sets the new
    // PIN and gives back all its tries.
    const size_t n = storedLength(p.puk);
    if (d.size() < n || pad8(Bytes(d.begin(), d.begin() + static_cast<long>(n))) != p.puk)
      return sw(0x63C0);
    Bytes fresh(d.begin() + static_cast<long>(n), d.end());
    if (fresh.size() < 4 || fresh.size() > 8)
      return sw(0x6700);
    p.pin = pad8(fresh);
    p.triesLeft = p.tries;
    return sw(0x9000);
  }

  // ---- the blank card's file hierarchy ----

  static constexpr size_t kMaxFileSize = 0x7FFF;  // offsets have 15 bits
  // Bounds the recursive searches as well as the nesting. With the MF at depth 0, treeCreate puts
  // files no deeper than 7, within reach of the searches.
  static constexpr size_t kMaxDepth = 8;

  // A selected EF stands for the DF that holds it. The root is a DF, so the result isn't null.
  Node* currentDf() { return cur->df ? cur : cur->parent; }

  static constexpr size_t kCapacity = 32000;  // bytes of file memory

  // The sizes the files were created with, in bytes.
  static size_t usedBytes(const Node* n, size_t depth)
  {
    size_t total = createdSize(n->fcp);
    for (const auto& c : n->children)
      if (depth < kMaxDepth)
        total += usedBytes(c.second.get(), depth + 1);
    return total;
  }

  static size_t createdSize(const Bytes& t)
  {
    // Starts after the outer tag and length and checks each object's bounds before reading it. 62
    // 04 80 02 01 2C gives 300; an empty template gives 0.
    for (size_t at = 2; at + 2 <= t.size() && at + 2 + t[at + 1] <= t.size(); at += 2 + t[at + 1])
      if ((t[at] == 0x80 || t[at] == 0x81) && t[at + 1] == 2)
        return static_cast<size_t>(t[at + 2] << 8 | t[at + 3]);
    return 0;
  }

  // A file of the current DF, the DF itself or its parent, a sibling of the
  // DF, or else the first file with that identifier anywhere.
  Node* treeFind(unsigned short fid)
  {
    // Near files come before distant ones, so where several DFs hold the same identifier the
    // result depends on the current DF.
    Node* df = currentDf();
    if (fid == 0x3F00)
      return root.get();
    if (df->fid == fid)
      return df;
    auto it = df->children.find(fid);
    if (it != df->children.end())
      return it->second.get();
    if (df->parent != nullptr) {
      if (df->parent->fid == fid)
        return df->parent;
      it = df->parent->children.find(fid);
      if (it != df->parent->children.end())
        return it->second.get();
    }
    return findAnywhere(root.get(), fid, 0);
  }

  // Looks into each child's whole subtree before the next child, in ascending order of
  // identifiers, which decides what "first" means for duplicates.
  static Node* findAnywhere(Node* n, unsigned short fid, size_t depth)
  {
    if (n->fid == fid)
      return n;
    if (depth >= kMaxDepth)
      return nullptr;
    for (auto& c : n->children)
      if (Node* f = findAnywhere(c.second.get(), fid, depth + 1))
        return f;
    return nullptr;
  }

  static Node* findName(Node* n, const Bytes& name, size_t depth)
  {
    // The whole name has to match, and a DF created without a name is skipped.
    if (n->df && !n->name.empty() && n->name == name)
      return n;
    if (depth >= kMaxDepth)
      return nullptr;
    for (auto& c : n->children)
      if (Node* f = findName(c.second.get(), name, depth + 1))
        return f;
    return nullptr;
  }

  Bytes selected(Node* n, unsigned char p2)
  {
    cur = n;
    // P2 with both bits of 0C set asks for no answer data, so just the status is returned.
    if ((p2 & 0x0C) == 0x0C)
      return sw(0x9000);
    // Templates created as FCI (6F) are answered as control parameters (62).
    Bytes fcp = n->fcp;
    // Changes the copy, so the stored template keeps the tag it was created with.
    fcp[0] = 0x62;
    return withSw(fcp);
  }

  Bytes treeSelect(unsigned char p1, unsigned char p2, const Bytes& data)
  {
    // Identifiers come in pairs of bytes; with P1 04 the data is a name, which may have an odd
    // length.
    if (data.size() % 2 != 0 && p1 != 0x04)
      return sw(0x6A87);
    std::vector<unsigned short> fids;
    for (size_t i = 0; p1 != 0x04 && i + 1 < data.size(); i += 2)
      fids.push_back(static_cast<unsigned short>(data[i] << 8 | data[i + 1]));
    Node* df = currentDf();
    switch (p1) {
    case 0x00: {
      if (fids.empty())
        return selected(root.get(), p2);
      if (fids.size() != 1)
        return sw(0x6A87);
      // Tries the MF, the current DF, its children, its parent and its siblings in this order.
      // Unlike treeFind it doesn't go on to the rest of the card.
      Node* n = fids[0] == 0x3F00 ? root.get() : nullptr;
      if (n == nullptr && df->fid == fids[0])
        n = df;
      if (n == nullptr && df->children.count(fids[0]))
        n = df->children[fids[0]].get();
      if (n == nullptr && df->parent != nullptr &&
          (df->parent->fid == fids[0] || df->parent->children.count(fids[0])))
        n = df->parent->fid == fids[0] ? df->parent : df->parent->children[fids[0]].get();
      return n == nullptr ? sw(0x6A82) : selected(n, p2);
    }
    case 0x01:
    case 0x02: {
      if (fids.size() != 1 || df->children.count(fids[0]) == 0)
        return sw(0x6A82);
      Node* n = df->children[fids[0]].get();
      // P1 01 accepts only a DF and P1 02 only an EF, both directly under the current DF.
      if (n->df != (p1 == 0x01))
        return sw(0x6A82);
      return selected(n, p2);
    }
    case 0x03:
      return df->parent == nullptr ? sw(0x6A82) : selected(df->parent, p2);
    case 0x04: {
      if (data.empty())
        return selected(root.get(), p2);
      Node* n = findName(root.get(), data, 0);
      return n == nullptr ? sw(0x6A82) : selected(n, p2);
    }
    case 0x08:
    case 0x09: {
      if (fids.empty() && p1 == 0x09) {
        // The current DF stays; the answer is the card's free memory.
        cur = df;
        // Stops at 0 when the created sizes exceed the capacity, as the subtraction would wrap.
        // With 300 bytes used, 31700 are left and the answer is 62 04 81 02 7B D4.
        const size_t used = usedBytes(root.get(), 0), left = used < kCapacity ? kCapacity - used : 0;
        return withSw(Bytes{0x62, 0x04, 0x81, 0x02, static_cast<unsigned char>(left >> 8),
                            static_cast<unsigned char>(left)});
      }
      if (fids.empty())
        return selected(root.get(), p2);
      // P1 08 walks down from the MF and 09 from the current DF. cur changes only when the whole
      // path is found.
      Node* n = p1 == 0x08 ? root.get() : df;
      for (size_t i = 0; i < fids.size() && n != nullptr; ++i) {
        // A path from the MF may name it first; it isn't its own child, so that step is skipped.
        if (p1 == 0x08 && i == 0 && fids[i] == 0x3F00)
          continue;
        auto it = n->children.find(fids[i]);
        n = it == n->children.end() ? nullptr : it->second.get();
      }
      return n == nullptr ? sw(0x6A82) : selected(n, p2);
    }
    default:
      return sw(0x6A86);
    }
  }

  // CREATE FILE with a control-parameter template, 62 or 6F L {80|81 size,
  // 82 descriptor, 83 identifier, 84 name, ...}, in the current DF. The
  // first one must make the MF. Descriptor 38 makes a DF, 11 an RSA key
  // file, anything else a transparent EF of the given size.
  Bytes treeCreate(const Bytes& d)
  {
    // Recorded before any check, so refused commands are in the list too.
    created.push_back(d);
    if (d.size() < 2 || (d[0] != 0x62 && d[0] != 0x6F) || d[1] != d.size() - 2)
      return sw(0x6A80);
    size_t size = 0;
    // -1 tells a missing identifier from 0000, which is a possible value.
    int fid = -1;
    unsigned char descriptor = 0;
    Bytes name;
    for (size_t at = 2; at < d.size();) {
      if (at + 2 > d.size() || at + 2 + d[at + 1] > d.size())
        return sw(0x6A80);
      const unsigned char tag = d[at], len = d[at + 1];
      const unsigned char* v = d.data() + at + 2;
      // Tag 80 wins over 81 in either order: 81 with 16 and 80 with 256 give 256. Tags not handled
      // here are skipped by their length.
      if ((tag == 0x80 || tag == 0x81) && len >= 1 && len <= 2 && (tag == 0x80 || size == 0))
        size = len == 2 ? static_cast<size_t>(v[0] << 8 | v[1]) : v[0];
      else if (tag == 0x82 && len >= 1)
        descriptor = v[0];
      else if (tag == 0x83 && len == 2)
        fid = v[0] << 8 | v[1];
      else if (tag == 0x84 && len <= 16)
        name.assign(v, v + len);
      at += 2 + len;
    }
    if (!mfCreated) {
      // The MF first, a DF of the identifier 3F00.
      if (fid != 0x3F00 || descriptor != 0x38)
        return sw(0x6A82);
      root->fcp = d;
      root->name = name;
      mfCreated = true;
      cur = root.get();
      return sw(0x9000);
    }
    // Refuses a missing identifier, the MF's own and two further values; a descriptor of 0 means
    // that tag 82 was absent or zero.
    if (fid < 0 || fid == 0x3F00 || fid == 0x3FFF || fid == 0xFFFF || descriptor == 0)
      return sw(0x6A80);
    if (size > kMaxFileSize)
      return sw(0x6A84);
    Node* df = currentDf();
    size_t depth = 0;
    for (Node* n = df; n->parent != nullptr; n = n->parent)
      ++depth;
    if (depth + 1 >= kMaxDepth)
      return sw(0x6A84);
    // Identifiers have to be unique within one DF; another DF may use the same one.
    if (df->children.count(static_cast<unsigned short>(fid)) != 0)
      return sw(0x6A89);
    auto n = std::make_unique<Node>();
    n->fid = static_cast<unsigned short>(fid);
    n->df = descriptor == 0x38;
    n->name = name;
    n->fcp = d;
    n->parent = df;
    if (descriptor == 0x11)
      n->file.keyFile = true;
    else if (!n->df)
      n->file.data.assign(size, 0x00);
    // Taken before the move, which empties n. The node itself stays where it is, so cur remains
    // valid, and the new file is now selected.
    cur = n.get();
    df->children[n->fid] = std::move(n);
    return sw(0x9000);
  }

  // DELETE FILE of a file of the current DF named in the data, or of the
  // selected file itself; the MF stays.
  Bytes treeDelete(const Bytes& d)
  {
    Node* n = cur;
    if (d.size() == 2) {
      Node* df = currentDf();
      auto it = df->children.find(static_cast<unsigned short>(d[0] << 8 | d[1]));
      if (it == df->children.end())
        return sw(0x6A82);
      n = it->second.get();
    } else if (!d.empty()) {
      return sw(0x6A80);
    }
    if (n->parent == nullptr)
      return sw(0x6985);
    Node* parent = n->parent;
    // If the doomed file is the selected one or lies above it, cur moves to the parent first,
    // because the erase below destroys the whole subtree.
    for (Node* c = cur; c != nullptr; c = c->parent)
      if (c == n)
        cur = parent;
    parent->children.erase(n->fid);
    return sw(0x9000);
  }

  // Lists the current DF's direct children in ascending order; an empty DF answers just 90 00.
  Bytes treeList()
  {
    Bytes out;
    for (const auto& c : currentDf()->children) {
      out.push_back(static_cast<unsigned char>(c.first >> 8));
      out.push_back(static_cast<unsigned char>(c.first));
    }
    return withSw(out);
  }
};

}  // namespace setcos441sim

#endif
