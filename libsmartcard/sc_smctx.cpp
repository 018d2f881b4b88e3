// Symmetric building blocks of secure messaging: the encryption and MAC
// contexts of SCSmCtx and the one-shot helpers over them. Everything that can
// fail reports false or a zero length; the crypto library's exceptions stop here.
#include "sc_smctx.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "LvBcFactory.h"
#include "LvBcMac.h"
#include "LvDes.h"
#include "LvEcbCbc.h"
#include "LvHmac.h"
#include "LvRc2.h"
#include "ZirizException.h"
#include "sc_smcipher.h"

namespace {

// Runs the cryptography of a secure channel to a smart card, from single cipher blocks up to whole
// commands and responses. EncCtx and MacCtx hold algorithm, key and IV and create their library
// object on first use; the one-shot functions wrap them. Setup and its variants load session keys
// for a mode, after which ProtectCommand and UnprotectResponse dispatch to the ISO or
// GlobalPlatform code. Both directions share the counter or the chained MAC, so calls must follow
// the order of the real exchange. SetupMode has to come before Setup, which reads the mode and
// keeps it.
void wipe(void* p, std::size_t n) {
  // Volatile writes cannot be dropped as dead stores, even when the memory is freed right after.
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

bool isPaddingAlgo(int pad) {
  // Other values, NONE and NOPAD among them, count as no padding: data must then be block-aligned.
  return pad == SC_PAD_ALGO_GUARDPAD || pad == SC_PAD_ALGO_ZEROPAD || pad == SC_PAD_ALGO_PKCS5;
}

// A mode object whose RC-2 key can carry an effective key length.
template <class Mode>
class Rc2Mode : public Mode {
public:
  using Mode::Mode;
  // Copies at the derived type, so a copied object can still be cast to Rc2Mode.
  LvSymEnc* copyObject() const override { return new Rc2Mode(*this); }
  // Goes around the mode's own setKey, so it must set the mode's key and start flags itself. The
  // cast holds just for an RC-2 cipher; EncCtx::start calls this in its RC-2 branch.
  void setRc2Key(const LvOctet* key, unsigned int n, unsigned int bits) {
    static_cast<LvRc2*>(this->bc)->setKey(key, n, bits, LV_KEY_EXPANSION_BOTH);
    this->keySet = true;
    this->started = false;
  }
};

// A block-cipher MAC that can start its chain from an initial chaining value.
template <class Mac>
class IcvMac : public Mac {
public:
  using Mac::Mac;
  LvMac* copyObject() const override { return new IcvMac(*this); }
  // Reads a full block from `icv`, so MacCtx::init checks the length first. It calls this after
  // the object's own init and before any data.
  void loadIcv(const LvOctet* icv) { std::memcpy(static_cast<LvOctet*>(this->chainValue), icv, this->blockOctets); }
};

// A new block cipher without the DES weak-key and parity refusals.
LvBc* newCipher(SCBcAlgo algo) {
  switch (algo) {
    case SC_BC_ALGO_DES: return new LvDes(false, false);
    case SC_BC_ALGO_3DES112:
    case SC_BC_ALGO_3DES: return new LvTdes(false, false);
    default: {
      // An algorithm without a library counterpart gives null, which the callers report as
      // failure.
      const int lv = scGetLvBcAlgoFromSCBcAlgo(algo);
      return lv < 0 ? nullptr : lvBcCreateObject(static_cast<LvBcAlgo>(lv));
    }
  }
}

// K1 K2 becomes K1 K2 K1.
void expandTwoKey(const unsigned char* key, unsigned char out[24]) {
  // Reads exactly 16 key bytes. The caller wipes the 24-byte result once the key is set.
  std::memcpy(out, key, 16);
  std::memcpy(out + 16, key, 8);
}

}  // namespace

// ---- SecretBuf ----

void SCSmCtx::SecretBuf::set(const unsigned char* p, unsigned int n) {
  // A zero length also releases the storage, unlike a smaller non-zero length.
  if (n == 0) {
    clear();
    return;
  }
  // Emptying before growing matters: a reallocation by the vector would free the old block with
  // the key bytes still in it.
  if (n > m_bytes.capacity()) {
    clear();
    m_bytes.reserve(n);
  }
  // Storage of the same or larger size is reused; the old bytes are wiped.
  if (!m_bytes.empty()) wipe(m_bytes.data(), m_bytes.size());
  if (p >= m_bytes.data() && p < m_bytes.data() + m_bytes.size()) p = nullptr;  // self-assignment
  // A null source gives `n` zero bytes. Work buffers and all-zero IVs are made this way.
  m_bytes.resize(n);
  if (p)
    std::memcpy(m_bytes.data(), p, n);
  else
    std::memset(m_bytes.data(), 0, n);
}

void SCSmCtx::SecretBuf::clear() {
  // Wiping size() bytes is enough, since set() wipes the old length before it shrinks. The swap
  // then frees the storage, which vector::clear would keep.
  if (!m_bytes.empty()) wipe(m_bytes.data(), m_bytes.size());
  std::vector<unsigned char>().swap(m_bytes);
}

// ---- EncCtx ----

SCSmCtx::EncCtx::EncCtx(SCEncAlgo enc, SCBcAlgo bc, SCPadAlgo pad) : m_enc(enc), m_bc(bc), m_pad(pad) {}

SCSmCtx::EncCtx::~EncCtx() { clean(); }

// Stores the values without checking them. A wrong key or IV length shows up later, when start()
// returns false.
bool SCSmCtx::EncCtx::setup(SCEncAlgo enc, SCBcAlgo bc, SCPadAlgo pad, const unsigned char* key,
                            unsigned int keyLen, const unsigned char* iv, unsigned int ivLen) {
  clean();
  m_enc = enc;
  m_bc = bc;
  m_pad = pad;
  m_key.set(key, keyLen);
  m_iv.set(iv, ivLen);
  return true;
}

// Changes the algorithms but keeps key and IV, whereas setup() replaces everything.
bool SCSmCtx::EncCtx::setupEnc(SCEncAlgo enc, SCBcAlgo bc, SCPadAlgo pad) {
  cleanCtx();
  m_enc = enc;
  m_bc = bc;
  m_pad = pad;
  m_rc2Bits = 0;
  return true;
}

bool SCSmCtx::EncCtx::setKey(const unsigned char* key, unsigned int len) {
  cleanCtx();
  // The old cipher object is dropped first because it still carries the old key. The effective
  // RC-2 length belongs to one key and goes back to 0, the full length.
  m_key.set(key, len);
  m_rc2Bits = 0;
  return true;
}

// A new IV keeps the cipher object: the next start only re-initialises it.
bool SCSmCtx::EncCtx::setIv(const unsigned char* iv, unsigned int len) {
  m_iv.set(iv, len);
  // With the direction at -1, a step on the kept cipher returns 0 until encryptInit or decryptInit
  // has been called.
  m_fed = 0;
  m_pending = 0;
  m_dir = -1;
  return true;
}

void SCSmCtx::EncCtx::setEncAlgo(SCEncAlgo enc) {
  // The cipher object was built for the old algorithm, so the next start has to make a new one.
  cleanCtx();
  m_enc = enc;
}
void SCSmCtx::EncCtx::setBcAlgo(SCBcAlgo bc) {
  cleanCtx();
  m_bc = bc;
  m_rc2Bits = 0;
}
void SCSmCtx::EncCtx::setPadAlgo(SCPadAlgo pad) {
  cleanCtx();
  m_pad = pad;
}

unsigned int SCSmCtx::EncCtx::getRequiredLenForEncrypt(unsigned int n, SCBcAlgo bc, SCPadAlgo pad) {
  const unsigned int b = scGetBcBlockBytes(bc);
  if (b == 0) return 0;
  // Padding adds at least one byte. With 8-byte blocks, 15 bytes become 16 and 16 become 24; zero
  // padding follows the same rule.
  if (isPaddingAlgo(pad)) return b * ((n + b) / b);
  // Zero stands for an unaligned length and also for empty input, so callers look at `n` as well.
  return n % b == 0 ? n : 0;
}

unsigned int SCSmCtx::EncCtx::getRequiredLenForDecrypt(unsigned int n, SCBcAlgo bc, SCPadAlgo pad) {
  // An upper bound: how much padding falls away is known after decryption.
  if (isPaddingAlgo(pad)) return n;
  const unsigned int b = scGetBcBlockBytes(bc);
  if (b == 0 || n % b != 0) return 0;
  return n;
}

bool SCSmCtx::EncCtx::start(int dir) {
  const unsigned int b = scGetBcBlockBytes(m_bc);
  // Reuse avoids a new key schedule for each message. A CBC IV of the wrong length does not pass
  // here and is refused by the checks below.
  if (m_cipher && (m_enc != SC_ENC_ALGO_CBC || m_iv.size() == 0 || m_iv.size() == b)) {
    // Same algorithms and key: restart the running object with the current IV.
    try {
      // A missing IV means an all-zero block, as on the first start.
      unsigned char zero[16] = {0};
      m_cipher->init(dir == 0 ? LV_SYM_ENC_DIR_ENCRYPT : LV_SYM_ENC_DIR_DECRYPT, m_iv.size() ? m_iv.data() : zero, b);
    } catch (...) {
      cleanCtx();
      return false;
    }
    m_fed = 0;
    m_pending = 0;
    m_dir = dir;
    return true;
  }
  cleanCtx();
  const int lvPad = scGetLvEncPadAlgoFromSCPadAlgo(m_pad);
  if (b == 0 || lvPad < 0) return false;
  if (m_enc != SC_ENC_ALGO_ECB && m_enc != SC_ENC_ALGO_CBC) return false;
  if (m_enc == SC_ENC_ALGO_CBC && m_iv.size() != 0 && m_iv.size() != b) return false;
  const unsigned int kb = scGetBcKeyBytes(m_bc);
  // RC-2 takes any key from one byte up to its maximum; all other ciphers need the exact length.
  if (m_bc == SC_BC_ALGO_RC2 ? (m_key.size() == 0 || m_key.size() > kb) : m_key.size() != kb) return false;
  try {
    std::unique_ptr<LvBc> bc(newCipher(m_bc));
    if (!bc) return false;
    const bool ecb = m_enc == SC_ENC_ALGO_ECB;
    LvSymEnc* mode = ecb ? static_cast<LvSymEnc*>(new Rc2Mode<LvEcb>(bc.get(), static_cast<LvSymEncPadAlgo>(lvPad)))
                         : static_cast<LvSymEnc*>(new Rc2Mode<LvCbc>(bc.get(), static_cast<LvSymEncPadAlgo>(lvPad)));
    // Stored at once, so that cleanCtx in the handler frees the object if setting the key throws.
    m_cipher = mode;
    if (m_bc == SC_BC_ALGO_3DES112) {
      unsigned char k[24];
      expandTwoKey(m_key.data(), k);
      mode->setKey(k, 24);
      wipe(k, sizeof k);
    } else if (m_bc == SC_BC_ALGO_RC2 && m_rc2Bits != 0 && m_rc2Bits < 8 * m_key.size()) {
      if (ecb)
        static_cast<Rc2Mode<LvEcb>*>(mode)->setRc2Key(m_key.data(), m_key.size(), m_rc2Bits);
      else
        static_cast<Rc2Mode<LvCbc>*>(mode)->setRc2Key(m_key.data(), m_key.size(), m_rc2Bits);
    } else {
      mode->setKey(m_key.data(), m_key.size());
    }
    unsigned char zero[16] = {0};
    const unsigned char* iv = m_iv.size() ? m_iv.data() : zero;
    mode->init(dir == 0 ? LV_SYM_ENC_DIR_ENCRYPT : LV_SYM_ENC_DIR_DECRYPT, iv, b);
  } catch (...) {
    cleanCtx();
    return false;
  }
  m_fed = 0;
  m_pending = 0;
  // The direction is set last, so a failed start leaves the context idle.
  m_dir = dir;
  return true;
}

bool SCSmCtx::EncCtx::encryptInit() { return start(0); }
bool SCSmCtx::EncCtx::decryptInit() { return start(1); }

// Feeds data in one direction and returns the bytes produced, which can exceed `cap`; then just
// `cap` bytes were copied. Zero can mean an error or that no block is complete yet. After an
// exception the direction is -1, which is how encrypt() and decrypt() tell the two apart.
unsigned int SCSmCtx::EncCtx::stepDir(int dir, const unsigned char* in, unsigned int n, unsigned char* out,
                                      unsigned int cap) {
  // The first step may come without an init call, since a missing cipher object is started here.
  if (!m_cipher && !start(dir)) return 0;
  if (m_dir != dir) return 0;
  if (n == 0) return 0;
  if (!in) return 0;
  const unsigned int b = scGetBcBlockBytes(m_bc);
  // The ECB and CBC modes write at most the whole blocks of pending + n.
  const unsigned int room = b ? (m_pending + n) / b * b : m_pending + n;
  // True if input and output share bytes, in-place use included. The output then goes through the
  // scratch buffer, so that no input is overwritten before it is read.
  const bool overlap = out && out < in + n && out + room > in;
  unsigned int produced = 0;
  try {
    // The library is not told `cap`, so it writes directly to the caller just when the largest
    // possible output fits.
    if (out && cap >= room && !overlap) {
      produced = m_cipher->step(in, n, out);
    } else {
      if (m_scratch.size() < room) m_scratch.set(nullptr, room);
      produced = m_cipher->step(in, n, m_scratch.data());
      if (out) std::memcpy(out, m_scratch.data(), std::min(produced, cap));
      // The scratch buffer may hold plain text and outlives this call.
      wipe(m_scratch.data(), produced);
    }
  } catch (...) {
    cleanCtx();
    return 0;
  }
  m_fed += n;
  // Counts what the mode still holds: 17 bytes in and 16 out leave 1. A block held back for the
  // padding is counted too.
  m_pending = (m_pending + n) - produced;
  return produced;
}

// Success is reported apart from the length because finishing may properly produce nothing.
bool SCSmCtx::EncCtx::finishDir(int dir, unsigned char* out, unsigned int cap, unsigned int& produced) {
  produced = 0;
  const unsigned int b = scGetBcBlockBytes(m_bc);
  if (!m_cipher || m_dir != dir || b == 0) return false;
  // Without padding a partial last block cannot be processed: fail rather than drop it.
  if (!isPaddingAlgo(m_pad) && m_pending % b != 0) {
    cleanCtx();
    return false;
  }
  // Two blocks of the largest size handled here, 16 bytes.
  unsigned char last[32];
  try {
    produced = m_cipher->finish(last);
  } catch (...) {
    wipe(last, sizeof last);
    cleanCtx();
    return false;
  }
  // Copies no more than `cap` but reports the full length, so the caller can notice the cut.
  if (out && produced) std::memcpy(out, last, std::min(produced, cap));
  wipe(last, sizeof last);
  m_pending = 0;
  // The keyed object stays for the next start, but further steps need an init first.
  m_dir = -1;
  return true;
}

unsigned int SCSmCtx::EncCtx::encryptStep(const unsigned char* in, unsigned int n, unsigned char* out,
                                          unsigned int cap) {
  return stepDir(0, in, n, out, cap);
}
unsigned int SCSmCtx::EncCtx::decryptStep(const unsigned char* in, unsigned int n, unsigned char* out,
                                          unsigned int cap) {
  return stepDir(1, in, n, out, cap);
}

unsigned int SCSmCtx::EncCtx::encryptFinish(unsigned char* out, unsigned int cap) {
  unsigned int p;
  // A failure and an empty last block both give 0 here.
  return finishDir(0, out, cap, p) ? p : 0;
}
unsigned int SCSmCtx::EncCtx::decryptFinish(unsigned char* out, unsigned int cap) {
  unsigned int p;
  return finishDir(1, out, cap, p) ? p : 0;
}


// Encrypts a whole message. With PKCS5, 8-byte blocks and 20 bytes, the step gives 16 and the
// finish 8, so 24 is returned. A result above `cap` means the output is incomplete, and when the
// step alone exceeds `cap`, the last block is not counted. Empty input gives one block of padding,
// or 0 without padding.
unsigned int SCSmCtx::EncCtx::encrypt(const unsigned char* in, unsigned int n, unsigned char* out,
                                      unsigned int cap) {
  if (!encryptInit()) return 0;
  const unsigned int s = n ? encryptStep(in, n, out, cap) : 0;
  // A zero from the step is normal for input shorter than a block. A direction no longer 0 marks a
  // real failure.
  if (m_dir != 0) return 0;
  const bool room = s <= cap;
  unsigned int f = 0;
  if (!finishDir(0, room && out ? out + s : nullptr, room ? cap - s : 0, f)) {
    // Output already written is removed, so a failed call leaves no part of a message behind.
    if (out) wipe(out, std::min(s, cap));
    return 0;
  }
  return s + (room ? f : 0);
}

// Mirrors encrypt(). If the final step fails, the plain text already written is wiped before 0 is
// returned, so callers never see unfinished data.
unsigned int SCSmCtx::EncCtx::decrypt(const unsigned char* in, unsigned int n, unsigned char* out,
                                      unsigned int cap) {
  if (!decryptInit()) return 0;
  const unsigned int s = n ? decryptStep(in, n, out, cap) : 0;
  if (m_dir != 1) return 0;
  const bool room = s <= cap;
  unsigned int f = 0;
  if (!finishDir(1, room && out ? out + s : nullptr, room ? cap - s : 0, f)) {
    if (out) wipe(out, std::min(s, cap));
    return 0;
  }
  return s + (room ? f : 0);
}

// Feeds `k` bytes of padding into a running operation and returns the output bytes. A `pad` of -1
// uses the context's own algorithm. It returns 0 when no direction is running.
unsigned int SCSmCtx::EncCtx::padStep(unsigned char* out, unsigned int cap, unsigned int k, int pad) {
  if (pad == -1) pad = m_pad;
  if (!isPaddingAlgo(pad) || m_dir < 0) return 0;
  const unsigned int b = scGetBcBlockBytes(m_bc);
  if (b == 0) return 0;
  // Fills up to the block boundary: 5 pending bytes of 8 take 3 more, and none pending takes a
  // full block of 8.
  if (k == 0) k = b - m_pending % b;
  unsigned char chunk[256];
  unsigned int total = 0;
  bool first = true;
  while (k) {
    const unsigned int c = k < sizeof chunk ? k : static_cast<unsigned int>(sizeof chunk);
    if (first) {
      // The padding of a c-byte run on its own.
      addPadding(static_cast<SCPadAlgo>(pad), nullptr, 0, chunk, c, 0);
      first = false;
    } else {
      // Just the first chunk carries the padding marker; longer runs continue with zeros.
      std::memset(chunk, 0, c);
    }
    const unsigned int room = cap > total ? cap - total : 0;
    // Once the output is full the room is 0, yet the data still passes through the cipher and is
    // counted.
    total += stepDir(m_dir, chunk, c, out ? out + std::min(total, cap) : nullptr, room);
    k -= c;
  }
  return total;
}

unsigned int SCSmCtx::EncCtx::pad(const unsigned char* in, unsigned int n, unsigned char* out,
                                  unsigned int cap) const {
  return addPadding(m_pad, in, n, out, cap, scGetBcBlockBytes(m_bc));
}

// Returns the padded length in every case and writes when `out` is given and large enough, so
// callers compare the result with `cap`. A null `in` stands for `n` zero bytes, and `in` may
// overlap `out`. With `block` 0 there is no alignment and the padding fills all of `cap`; padStep
// uses this to make a bare run of padding.
unsigned int SCSmCtx::EncCtx::addPadding(SCPadAlgo pad, const unsigned char* in, unsigned int n, unsigned char* out,
                                         unsigned int cap, unsigned int block) {
  if (!isPaddingAlgo(pad)) {
    if (out && cap >= n && n) {
      if (in)
        std::memmove(out, in, n);
      else
        std::memset(out, 0, n);
    }
    return n;
  }
  unsigned int need;
  if (block)
    need = block * ((n + block) / block);
  else
    need = pad == SC_PAD_ALGO_ZEROPAD ? n : n + 1;
  // Too little room leaves `out` untouched.
  if (cap < need || !out) return need;
  const unsigned int total = block ? need : cap;
  if (n) {
    if (in)
      std::memmove(out, in, n);
    else
      std::memset(out, 0, n);
  }
  // For 5 bytes in blocks of 8, `k` is 3: zero padding adds 00 00 00, PKCS5 adds 03 03 03 and the
  // default adds 80 00 00. For 8 bytes a full block of 8 is added.
  const unsigned int k = total - n;
  switch (pad) {
    case SC_PAD_ALGO_ZEROPAD: std::memset(out + n, 0, k); break;
    case SC_PAD_ALGO_PKCS5: std::memset(out + n, static_cast<int>(k & 0xFF), k); break;
    default:
      if (k) {
        out[n] = 0x80;
        std::memset(out + n + 1, 0, k - 1);
      }
      break;
  }
  return total;
}

void SCSmCtx::EncCtx::setKeyOddParity(unsigned char* buf, unsigned int n) {
  for (unsigned int i = 0; buf && i < n; ++i) {
    // The low bit of a DES key byte is parity, so it is cleared and worked out from the other
    // seven. The shifts fold all bits into bit 0: 0x02 has one bit set and stays 0x02, while 0x06
    // has two and becomes 0x07.
    unsigned char v = buf[i] & 0xFE;
    unsigned char p = v;
    p ^= p >> 4;
    p ^= p >> 2;
    p ^= p >> 1;
    buf[i] = static_cast<unsigned char>(v | ((p & 1) ^ 1));
  }
}

bool SCSmCtx::EncCtx::hasKeyOddParity(const unsigned char* buf, unsigned int n) {
  // A null or empty buffer counts as correct.
  for (unsigned int i = 0; buf && i < n; ++i) {
    unsigned char p = buf[i];
    p ^= p >> 4;
    p ^= p >> 2;
    p ^= p >> 1;
    if ((p & 1) == 0) return false;
  }
  return true;
}

bool SCSmCtx::EncCtx::setKeyOddParity(bool force) {
  // Without `force`, keys of other ciphers are left alone, since changing their low bits would
  // change the key itself.
  if (!force && m_bc != SC_BC_ALGO_DES && !scBcIs3Des(m_bc)) return false;
  // The key is changed in place, so a cipher keyed with the old bytes must go.
  cleanCtx();
  setKeyOddParity(m_key.data(), m_key.size());
  return true;
}

bool SCSmCtx::EncCtx::hasKeyOddParity(bool force) const {
  // Parity means nothing for other ciphers, so they pass.
  if (!force && m_bc != SC_BC_ALGO_DES && !scBcIs3Des(m_bc)) return true;
  return hasKeyOddParity(m_key.data(), m_key.size());
}

// Looks at whole 8-byte DES keys; leftover bytes are ignored. False also covers other ciphers,
// short input and a library error, so it does not vouch for the key.
bool SCSmCtx::EncCtx::isWeakKey(SCBcAlgo bc, const unsigned char* key, unsigned int len) {
  if ((bc != SC_BC_ALGO_DES && !scBcIs3Des(bc)) || !key || len < 8) return false;
  try {
    return LvDes::isWeakKey(key, len / 8);
  } catch (...) {
    return false;
  }
}

// Drops the running object but keeps algorithms, key and IV, so the next init can rebuild it.
void SCSmCtx::EncCtx::cleanCtx() {
  delete m_cipher;
  m_cipher = nullptr;
  m_fed = 0;
  m_pending = 0;
  m_dir = -1;
}
void SCSmCtx::EncCtx::cleanKey() {
  cleanCtx();
  m_key.clear();
}
void SCSmCtx::EncCtx::cleanIv() {
  cleanCtx();
  m_iv.clear();
}
// Wipes all secrets. The algorithm choice stays, and the context can be used again after setKey.
void SCSmCtx::EncCtx::clean() {
  cleanCtx();
  m_key.clear();
  m_iv.clear();
  m_scratch.clear();
  m_rc2Bits = 0;
}

// Copies settings, key and IV but not the running cipher, so the copy creates its own on first
// use.
bool SCSmCtx::EncCtx::CopyFrom(const EncCtx& other) {
  if (&other == this) return true;
  setup(other.m_enc, other.m_bc, other.m_pad, other.m_key.data(), other.m_key.size(), other.m_iv.data(),
        other.m_iv.size());
  // Must follow setup(), which resets the value to 0.
  m_rc2Bits = other.m_rc2Bits;
  return true;
}

// The crypto library's mode objects do not copy a running chain, so only an
// idle context can be cloned; a running one is refused rather than forked
// into a context that would produce different bytes.
bool SCSmCtx::EncCtx::CloneFrom(const EncCtx& other) {
  if (&other == this) return true;
  // A direction of -1 means that no message is in progress.
  if (other.m_dir != -1) return false;
  return CopyFrom(other);
}

// ---- MacCtx ----

SCSmCtx::MacCtx::MacCtx() = default;

SCSmCtx::MacCtx::MacCtx(SCMacAlgo mac, SCBcAlgo bc, SCPadAlgo pad, unsigned int macLen) {
  // The set-up call is the argument of the assertion, so the macro must evaluate it in every
  // build.
  ZIRIZ_ASSERT(setupCBCMac( mac, bc, pad, macLen ));
}

SCSmCtx::MacCtx::MacCtx(SCHashAlgo hash, SCPadAlgo pad, unsigned int macLen) {
  ZIRIZ_ASSERT(setupHMac( hash, pad, macLen ));
}

SCSmCtx::MacCtx::~MacCtx() { clean(); }

bool SCSmCtx::MacCtx::setupCBCMac(SCMacAlgo mac, SCBcAlgo bc, SCPadAlgo pad, unsigned int macLen) {
  // All checks come before the first change, so a refused combination leaves the context as it
  // was.
  if (mac == SC_MAC_ALGO_HMAC || scGetLvMacAlgoFromSCMacAlgo(mac) < 0 || scGetBcBlockBytes(bc) == 0) return false;
  // The CMAC object used here is the AES one.
  if (mac == SC_MAC_ALGO_CMAC && !scBcIsAes(bc)) return false;
  cleanCtx();
  m_mac = mac;
  m_bc = bc;
  m_pad = pad;
  m_hash = SC_HASH_ALGO_NONE;
  m_macLen = macLen;
  return true;
}

bool SCSmCtx::MacCtx::setupHMac(SCHashAlgo hash, SCPadAlgo pad, unsigned int macLen) {
  if (scGetLvHashAlgoFromSCHashAlgo(hash) == 0) return false;
  cleanCtx();
  m_mac = SC_MAC_ALGO_HMAC;
  // HMAC has no block cipher. Clearing it keeps a value from an earlier block-cipher MAC out of
  // the context.
  m_bc = SC_BC_ALGO_NONE;
  m_pad = pad;
  m_hash = hash;
  m_macLen = macLen;
  return true;
}

bool SCSmCtx::MacCtx::setup(SCMacAlgo mac, SCBcAlgo bc, SCPadAlgo pad, unsigned int macLen,
                            const unsigned char* key, unsigned int keyLen, const unsigned char* icv,
                            unsigned int icvLen) {
  // Wiping comes first, so a refused set-up leaves a context without a key rather than with the
  // old one.
  clean();
  if (!setupCBCMac(mac, bc, pad, macLen)) return false;
  m_key.set(key, keyLen);
  m_icv.set(icv, icvLen);
  return true;
}

bool SCSmCtx::MacCtx::setup(SCHashAlgo hash, SCPadAlgo pad, unsigned int macLen, const unsigned char* key,
                            unsigned int keyLen, const unsigned char* icv, unsigned int icvLen) {
  clean();
  if (!setupHMac(hash, pad, macLen)) return false;
  m_key.set(key, keyLen);
  m_icv.set(icv, icvLen);
  return true;
}

bool SCSmCtx::MacCtx::setKey(const unsigned char* key, unsigned int len) {
  cleanCtx();
  m_key.set(key, len);
  return true;
}
// Only stores the value. init() takes its chaining value as an argument, so callers must pass
// getIv() for this one to have an effect.
bool SCSmCtx::MacCtx::setIv(const unsigned char* icv, unsigned int len) {
  m_icv.set(icv, len);
  m_fed = 0;
  return true;
}
// Makes no check: Setup relies on this to switch a keyed context to NONE.
void SCSmCtx::MacCtx::setMacAlgo(SCMacAlgo mac) {
  cleanCtx();
  m_mac = mac;
}
void SCSmCtx::MacCtx::setBcAlgo(SCBcAlgo bc) {
  cleanCtx();
  m_bc = bc;
}
void SCSmCtx::MacCtx::setHashAlgo(SCHashAlgo hash) {
  cleanCtx();
  m_hash = hash;
}
void SCSmCtx::MacCtx::setPadAlgo(SCPadAlgo pad) {
  cleanCtx();
  m_pad = pad;
}

unsigned int SCSmCtx::MacCtx::getMacBlockBytes() const {
  // For HMAC the digest length takes the place of the block length, here and in the padding that
  // is based on it.
  return m_mac == SC_MAC_ALGO_HMAC ? scGetHashBytes(m_hash) : scGetBcBlockBytes(m_bc);
}

unsigned int SCSmCtx::MacCtx::getMacBytes() const {
  const unsigned int full = getMacBlockBytes();
  // A length of 0, or one not below the full MAC, means the full MAC. A limit of 8 on a 16-byte
  // AES MAC gives 8.
  return (m_macLen && m_macLen < full) ? m_macLen : full;
}

// Creates the unkeyed library object for the current algorithms; init() sets the key. Failure
// leaves no object behind.
bool SCSmCtx::MacCtx::create() {
  cleanCtx();
  const int lvPad = scGetLvMacPadAlgoFromSCPadAlgo(m_pad);
  try {
    switch (m_mac) {
      case SC_MAC_ALGO_HMAC: {
        const int h = scGetLvHashAlgoFromSCHashAlgo(m_hash);
        if (h == 0) return false;
        m_macObj = new LvHmac(static_cast<LvHashAlgo>(h));
        break;
      }
      case SC_MAC_ALGO_CMAC:
        if (!scBcIsAes(m_bc)) return false;
        m_macObj = new IcvMac<LvAesCmac>();
        break;
      case SC_MAC_ALGO_RETAIL:
      case SC_MAC_ALGO_CBC:
      case SC_MAC_ALGO_EMAC: {
        // Checked just for these types, because the CMAC and HMAC objects are made without a
        // padding argument.
        if (lvPad < 0) return false;
        std::unique_ptr<LvBc> bc(newCipher(m_bc));
        if (!bc) return false;
        const LvMacPadAlgo p = static_cast<LvMacPadAlgo>(lvPad);
        if (m_mac == SC_MAC_ALGO_RETAIL)
          m_macObj = new IcvMac<LvAnsiMac>(bc.get(), p);
        else if (m_mac == SC_MAC_ALGO_CBC)
          m_macObj = new IcvMac<LvCbcMac>(bc.get(), p);
        else
          m_macObj = new IcvMac<LvEMac>(bc.get(), p);
        break;
      }
      default: return false;
    }
  } catch (...) {
    cleanCtx();
    return false;
  }
  return true;
}

// Opens a MAC session. The object and its key are set up once, and later calls restart the keyed
// object. The chain starts from the argument, not from the stored value.
bool SCSmCtx::MacCtx::init(const unsigned char* icv, unsigned int icvLen) {
  const bool fresh = m_macObj == nullptr;
  if (fresh && !create()) return false;
  try {
    if (!fresh) {
      // Keyed already: only the session restarts.
    } else if ((m_bc == SC_BC_ALGO_3DES112 || m_bc == SC_BC_ALGO_3DES) && m_key.size() == 16 &&
        m_mac != SC_MAC_ALGO_HMAC) {
      unsigned char k[24];
      expandTwoKey(m_key.data(), k);
      m_macObj->setKey(k, 24);
      wipe(k, sizeof k);
    } else {
      m_macObj->setKey(m_key.data(), m_key.size());
    }
    m_macObj->init();
    // A chaining value of another length is passed over and the chain starts from zero. HMAC takes
    // none.
    if (m_mac != SC_MAC_ALGO_HMAC && icv && icvLen == scGetBcBlockBytes(m_bc)) {
      bool nonZero = false;
      for (unsigned int i = 0; i < icvLen; ++i) nonZero |= icv[i] != 0;
      // An all-zero value is the ordinary start and needs no loading.
      if (nonZero) {
        // Every block-cipher MAC object here is an IcvMac over LvCbcMac.
        if (m_mac == SC_MAC_ALGO_CMAC)
          static_cast<IcvMac<LvAesCmac>*>(m_macObj)->loadIcv(icv);
        else if (m_mac == SC_MAC_ALGO_RETAIL)
          static_cast<IcvMac<LvAnsiMac>*>(m_macObj)->loadIcv(icv);
        else if (m_mac == SC_MAC_ALGO_CBC)
          static_cast<IcvMac<LvCbcMac>*>(m_macObj)->loadIcv(icv);
        else
          static_cast<IcvMac<LvEMac>*>(m_macObj)->loadIcv(icv);
      }
    }
  } catch (...) {
    cleanCtx();
    return false;
  }
  m_fed = 0;
  m_open = true;
  return true;
}

bool SCSmCtx::MacCtx::step(const unsigned char* data, unsigned int n) {
  // The first step opens the session if init() was not called.
  if (!m_open && !init()) return false;
  // Empty data succeeds even with a null pointer. protectGp depends on this for commands without
  // data.
  if (n == 0) return true;
  if (!data) return false;
  try {
    m_macObj->step(data, n);
  } catch (...) {
    cleanCtx();
    return false;
  }
  // Counted so that padStep knows how far the last block is filled.
  m_fed += n;
  return true;
}

// Adds padding to the running MAC: `k` bytes, or up to the block boundary when `k` is 0. After 13
// bytes in blocks of 8 that is 3, after 16 a full 8. Without a padding algorithm it does nothing
// and succeeds.
bool SCSmCtx::MacCtx::padStep(int pad, unsigned int k) {
  if (pad == -1) pad = m_pad;
  if (!isPaddingAlgo(pad)) return true;
  const unsigned int b = getMacBlockBytes();
  if (b == 0) return false;
  if (k == 0) k = b - m_fed % b;
  unsigned char chunk[256];
  bool first = true;
  while (k) {
    const unsigned int c = k < sizeof chunk ? k : static_cast<unsigned int>(sizeof chunk);
    if (first) {
      SCSmCtx::EncCtx::addPadding(static_cast<SCPadAlgo>(pad), nullptr, 0, chunk, c, 0);
      first = false;
    } else {
      std::memset(chunk, 0, c);
    }
    if (!step(chunk, c)) return false;
    k -= c;
  }
  return true;
}

// Closes the session and returns the MAC length: the full MAC, cut to the configured length, to
// `cap` and to 64 bytes. A null `out` gives 0 but still closes the session.
unsigned int SCSmCtx::MacCtx::finish(unsigned char* out, unsigned int cap) {
  if (!m_macObj || !m_open) return 0;
  unsigned int n = 0;
  try {
    m_macObj->finish();
    n = m_macObj->getMacOctets();
    if (m_macLen && m_macLen < n) n = m_macLen;
    n = std::min({n, cap, 64u});
    if (out && n) m_macObj->getMac(n, out);
  } catch (...) {
    cleanCtx();
    return 0;
  }
  m_fed = 0;
  // The keyed object is kept, so the next init() needs no new key set-up.
  m_open = false;
  return out ? n : 0;
}

// Accepts a leading part of the MAC, so callers must check the length themselves; unprotectIso
// compares it with getMacBytes() first.
bool SCSmCtx::MacCtx::finishVerify(const unsigned char* mac, unsigned int n) {
  unsigned char buf[64];
  const unsigned int got = finish(buf, sizeof buf);
  bool ok = got != 0 && got >= n && mac;
  unsigned char diff = 0;
  // All bytes are compared without an early exit, so timing does not show how many matched.
  for (unsigned int i = 0; ok && i < n; ++i) diff |= static_cast<unsigned char>(buf[i] ^ mac[i]);
  wipe(buf, sizeof buf);
  return ok && diff == 0;
}

unsigned int SCSmCtx::MacCtx::process(const unsigned char* in, unsigned int n, unsigned char* out,
                                      unsigned int cap, const unsigned char* icv, unsigned int icvLen) {
  // Starts from the arguments; a value stored with setIv has to be passed in by the caller.
  if (!init(icv, icvLen) || !step(in, n)) return 0;
  return finish(out, cap);
}

bool SCSmCtx::MacCtx::verify(const unsigned char* in, unsigned int n, const unsigned char* mac,
                             unsigned int macLen, const unsigned char* icv, unsigned int icvLen) {
  if (!init(icv, icvLen) || !step(in, n)) return false;
  return finishVerify(mac, macLen);
}

unsigned int SCSmCtx::MacCtx::pad(const unsigned char* in, unsigned int n, unsigned char* out,
                                  unsigned int cap) const {
  return SCSmCtx::EncCtx::addPadding(m_pad, in, n, out, cap, getMacBlockBytes());
}

// Ends the session and drops the keyed object; key and chaining value stay for the next init().
void SCSmCtx::MacCtx::cleanCtx() {
  delete m_macObj;
  m_macObj = nullptr;
  m_open = false;
  m_fed = 0;
}
void SCSmCtx::MacCtx::cleanKey() {
  cleanCtx();
  m_key.clear();
}
void SCSmCtx::MacCtx::cleanIv() {
  cleanCtx();
  m_icv.clear();
}
void SCSmCtx::MacCtx::clean() {
  cleanCtx();
  m_key.clear();
  m_icv.clear();
}

bool SCSmCtx::MacCtx::CopyFrom(const MacCtx& other) {
  if (&other == this) return true;
  // The library object is not shared. The copy starts without one and builds its own.
  clean();
  m_mac = other.m_mac;
  m_bc = other.m_bc;
  m_pad = other.m_pad;
  m_hash = other.m_hash;
  m_macLen = other.m_macLen;
  m_key = other.m_key;
  m_icv = other.m_icv;
  return true;
}

// As with EncCtx, a running MAC object cannot be forked; only an idle one clones.
bool SCSmCtx::MacCtx::CloneFrom(const MacCtx& other) {
  if (&other == this) return true;
  if (other.m_open) return false;
  return CopyFrom(other);
}

// ---- One-shot functions ----

unsigned int scPadData(SCPadAlgo pad, const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap,
                       unsigned int block) {
  return SCSmCtx::EncCtx::addPadding(pad, in, n, out, cap, block);
}

unsigned int scEncrypt(SCEncAlgo enc, SCBcAlgo bc, SCPadAlgo pad, const unsigned char* key, unsigned int keyLen,
                       const unsigned char* iv, unsigned int ivLen, const unsigned char* in, unsigned int n,
                       unsigned char* out, unsigned int cap) {
  SCSmCtx::EncCtx c(enc, bc, pad);
  c.setKey(key, keyLen);
  // Without an IV the context keeps an empty one, which start() reads as an all-zero block.
  if (iv) c.setIv(iv, ivLen);
  return c.encrypt(in, n, out, cap);
}

unsigned int scDecrypt(SCEncAlgo enc, SCBcAlgo bc, SCPadAlgo pad, const unsigned char* key, unsigned int keyLen,
                       const unsigned char* iv, unsigned int ivLen, const unsigned char* in, unsigned int n,
                       unsigned char* out, unsigned int cap) {
  SCSmCtx::EncCtx c(enc, bc, pad);
  c.setKey(key, keyLen);
  if (iv) c.setIv(iv, ivLen);
  return c.decrypt(in, n, out, cap);
}

unsigned int scComputeCBCMac(SCMacAlgo mac, SCBcAlgo bc, SCPadAlgo pad, const unsigned char* key,
                             unsigned int keyLen, const unsigned char* icv, unsigned int icvLen,
                             const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap) {
  SCSmCtx::MacCtx c;
  // A length limit of 0 asks for the full MAC; `cap` may still cut it.
  if (!c.setup(mac, bc, pad, 0, key, keyLen, icv, icv ? icvLen : 0)) return 0;
  return c.process(in, n, out, cap, c.getIv(), c.getIvLength());
}

namespace {
unsigned int compareMacPrefix(const unsigned char* mac, unsigned int macLen, const unsigned char* expected,
                              unsigned int expectedLen) {
  // A computed length of 0 means that the MAC failed, and that must not match anything.
  if (macLen == 0 || !expected || expectedLen > macLen) return 0;
  unsigned char diff = 0;
  for (unsigned int i = 0; i < expectedLen; ++i) diff |= static_cast<unsigned char>(mac[i] ^ expected[i]);
  // An empty expected value also ends here with 0, so it never passes as verified.
  return diff == 0 ? expectedLen : 0;
}
}  // namespace

unsigned int scVerifyCBCMac(SCMacAlgo mac, SCBcAlgo bc, SCPadAlgo pad, const unsigned char* key,
                            unsigned int keyLen, const unsigned char* icv, unsigned int icvLen,
                            const unsigned char* in, unsigned int n, const unsigned char* expected,
                            unsigned int expectedLen) {
  unsigned char m[128];
  const unsigned int got = scComputeCBCMac(mac, bc, pad, key, keyLen, icv, icvLen, in, n, m, sizeof m);
  const unsigned int r = compareMacPrefix(m, got, expected, expectedLen);
  // The correct MAC must not stay on the stack after a mismatch.
  wipe(m, sizeof m);
  return r;
}

unsigned int scComputeHMac(SCHashAlgo hash, SCPadAlgo pad, const unsigned char* key, unsigned int keyLen,
                           const unsigned char* iv, unsigned int ivLen, const unsigned char* in, unsigned int n,
                           unsigned char* out, unsigned int cap) {
  SCSmCtx::MacCtx c;
  if (!c.setup(hash, pad, 0, key, keyLen, iv, iv ? ivLen : 0)) return 0;
  return c.process(in, n, out, cap, c.getIv(), c.getIvLength());
}

unsigned int scVerifyHMac(SCHashAlgo hash, SCPadAlgo pad, const unsigned char* key, unsigned int keyLen,
                          const unsigned char* iv, unsigned int ivLen, const unsigned char* in, unsigned int n,
                          const unsigned char* expected, unsigned int expectedLen) {
  unsigned char m[128];
  const unsigned int got = scComputeHMac(hash, pad, key, keyLen, iv, ivLen, in, n, m, sizeof m);
  const unsigned int r = compareMacPrefix(m, got, expected, expectedLen);
  wipe(m, sizeof m);
  return r;
}

// ---- The secure-messaging context ----

#include "sc_errors.h"

namespace {

// One BER-TLV object of a response field: tag (up to three bytes), header
// size and value. False when the header cannot be read or the value overruns.
struct Tlv {
  // The tag bytes joined in order: 7F 49 is read as 0x7F49.
  unsigned int tag = 0;
  unsigned int headerLen = 0;
  unsigned int len = 0;
  // Points into the response and is not a copy, so it lasts as long as that buffer.
  const unsigned char* value = nullptr;
};

bool readTlv(const unsigned char* p, unsigned int left, Tlv& t) {
  unsigned int i = 0;
  // The shortest object has a tag byte and a length byte.
  if (left < 2) return false;
  t.tag = p[i++];
  // Five low bits set announce further tag bytes. Each one with its top bit set is followed by
  // another, and a tag of more than three bytes is refused.
  if ((t.tag & 0x1F) == 0x1F) {
    for (int more = 0;; ++more) {
      if (i >= left || more == 2) return false;
      const unsigned char b = p[i++];
      t.tag = (t.tag << 8) | b;
      if ((b & 0x80) == 0) break;
    }
  }
  if (i >= left) return false;
  const unsigned char l0 = p[i++];
  if (l0 < 0x80) {
    t.len = l0;
  } else {
    // The low bits give the number of length bytes: 82 01 00 means 256. The indefinite form 0x80
    // has none and is refused, as are more than three.
    const unsigned int k = l0 & 0x7F;
    if (k == 0 || k > 3 || i + k > left) return false;
    t.len = 0;
    for (unsigned int j = 0; j < k; ++j) t.len = (t.len << 8) | p[i++];
  }
  // `i` is at most `left` here, so the subtraction cannot wrap. Adding `len` to `i` is avoided for
  // the same reason.
  if (t.len > left - i) return false;
  t.headerLen = i;
  t.value = p + i;
  return true;
}

// One tag byte plus the length field. It must agree with writeHeader, because protectIso plans the
// output with it and asserts the result.
unsigned int tlvHeaderSize(unsigned int len) { return len < 0x80 ? 2 : len < 0x100 ? 3 : len < 0x10000 ? 4 : 5; }

// Writes the shortest form: a length of 0x90 under tag 0x87 gives 87 81 90. The largest length it
// can express is 0xFFFFFF.
unsigned int writeHeader(unsigned char* p, unsigned char tag, unsigned int len) {
  p[0] = tag;
  if (len < 0x80) {
    p[1] = static_cast<unsigned char>(len);
    return 2;
  }
  if (len < 0x100) {
    p[1] = 0x81;
    p[2] = static_cast<unsigned char>(len);
    return 3;
  }
  if (len < 0x10000) {
    p[1] = 0x82;
    p[2] = static_cast<unsigned char>(len >> 8);
    p[3] = static_cast<unsigned char>(len);
    return 4;
  }
  p[1] = 0x83;
  p[2] = static_cast<unsigned char>(len >> 16);
  p[3] = static_cast<unsigned char>(len >> 8);
  p[4] = static_cast<unsigned char>(len);
  return 5;
}

bool allZero(const unsigned char* p, unsigned int n) {
  // Reads every byte, so the time does not depend on the content.
  unsigned char acc = 0;
  for (unsigned int i = 0; i < n; ++i) acc |= p[i];
  return acc == 0;
}

}  // namespace

bool SCSmCtx::SetupMode(SMMode mode, SMModeImpl impl, bool keepKeys) {
  ZIRIZ_ASSERT(mode != mode_default && impl != impl_default);
  // With `keepKeys` the level, counter and keys of the session carry over into the new mode.
  if (!keepKeys) Clean();
  m_mode = mode;
  m_impl = impl;
  return true;
}

// Wipes keys, counter, buffers and the key-agreement data. Mode and implementation are kept on
// purpose: Setup calls this first and then reads both.
void SCSmCtx::Clean() {
  m_cmac.clean();
  m_rmac.clean();
  m_enc.clean();
  m_dek.clean();
  m_level = 0;
  m_flags = 0;
  m_counter.clear();
  m_lastCommand.clear();
  m_scratch.clear();
  m_exchange[0].clear();
  m_exchange[1].clear();
  m_ivEnc.clean();
  m_staticMac.clear();
  m_staticEnc.clear();
  m_staticDek.clear();
  m_keyIndex = 0;
  m_keyVersion = 0;
  m_lastChallenge.clear();
  CleanDhContext(true);
}

// Shared by Clone and Copy. With `running` set, a context in the middle of a message makes the
// copy fail. After false the target holds a partial state and should not be used. Scratch,
// exchange and IV-cipher objects are left out, since they are rebuilt when needed.
bool SCSmCtx::copyFrom(const SCSmCtx& o, bool running) {
  if (&o == this) return true;
  Clean();
  m_mode = o.m_mode;
  m_impl = o.m_impl;
  m_level = o.m_level;
  m_counter = o.m_counter;
  bool ok = running ? (m_cmac.CloneFrom(o.m_cmac) && m_enc.CloneFrom(o.m_enc) && m_dek.CloneFrom(o.m_dek) &&
                       m_rmac.CloneFrom(o.m_rmac))
                    : (m_cmac.CopyFrom(o.m_cmac) && m_enc.CopyFrom(o.m_enc) && m_dek.CopyFrom(o.m_dek) &&
                       m_rmac.CopyFrom(o.m_rmac));
  m_lastCommand = o.m_lastCommand;
  m_staticMac = o.m_staticMac;
  m_staticEnc = o.m_staticEnc;
  m_staticDek = o.m_staticDek;
  m_keyIndex = o.m_keyIndex;
  m_keyVersion = o.m_keyVersion;
  m_lastChallenge = o.m_lastChallenge;
  if (o.m_dh) {
    m_dh = new (std::nothrow) DhCtx(*o.m_dh);
    ok = ok && m_dh != nullptr;
  }
  m_flags = o.m_flags;
  return ok;
}

bool SCSmCtx::Clone(const SCSmCtx& o) { return copyFrom(o, true); }
bool SCSmCtx::Copy(const SCSmCtx& o) { return copyFrom(o, false); }

bool SCSmCtx::SetupDhContext(const SCDssParams* params, unsigned char reference, SCHashAlgo hash) {
  // An existing object is reused after being wiped. Null `params` therefore leaves the group
  // empty, to be filled later, for instance by generateParams.
  if (m_dh)
    m_dh->clean();
  else if (!(m_dh = new (std::nothrow) DhCtx()))
    return false;
  if (params) {
    m_dh->P = params->P;
    m_dh->Q = params->Q;
    m_dh->G = params->G;
  }
  m_dh->reference = reference;
  m_dh->hash = hash;
  return true;
}

void SCSmCtx::CleanDhContext(bool release) {
  if (!m_dh) return;
  // Without `release` the emptied object stays allocated for the next SetupDhContext.
  if (release) {
    delete m_dh;
    m_dh = nullptr;
  } else {
    m_dh->clean();
  }
}

bool SCSmCtx::IsDhContextValid() const {
  // Tells whether a group is present at all; it does not test the numbers.
  return m_dh && !m_dh->P.isZero() && !m_dh->Q.isZero() && !m_dh->G.isZero();
}

// ---- DhCtx ----

SCSmCtx::DhCtx& SCSmCtx::DhCtx::operator=(const DhCtx& o) {
  if (this == &o) return *this;
  P = o.P;
  Q = o.Q;
  G = o.G;
  for (int i = 0; i < 4; ++i) work[i] = o.work[i];
  hash = o.hash;
  reference = o.reference;
  return *this;
}

// The work numbers belong to one run, while the group parameters stay.
void SCSmCtx::DhCtx::cleanEphemeralData() {
  for (SCBigNum& w : work) w.clear();
}

void SCSmCtx::DhCtx::clean() {
  cleanEphemeralData();
  // The qualified call clears the inherited group parameters.
  SCDssParams::clear();
  hash = SC_HASH_ALGO_NONE;
  reference = 255;
}

bool SCSmCtx::DhCtx::generateParams(unsigned int pBits, unsigned int qBits, LvRbg* rbg) {
  // Old work numbers were made for the previous group and have no meaning in the new one.
  cleanEphemeralData();
  return scDhGenerateParams(pBits, qBits, *this, rbg, nullptr, nullptr);
}

bool SCSmCtx::DhCtx::generateParams(unsigned int pBits, unsigned int qBits, const unsigned char* seed, int seedLen) {
  cleanEphemeralData();
  return scDhGenerateParamsFromSeed(seed, seedLen, pBits, qBits, *this, nullptr, nullptr);
}

bool SCSmCtx::DhCtx::generateKeyPair(SCBigNum& priv, SCBigNum& pub, LvRbg* rbg) const {
  // The pair goes to the caller and is not stored in the context.
  return scDhGenerateKeyPair(*this, priv, pub, rbg);
}

bool SCSmCtx::DhCtx::generateSecret(const SCBigNum& priv, const SCBigNum& peerPub, SCBigNum& secret) const {
  return scDhGenerateSecret(*this, priv, peerPub, secret);
}

bool SCSmCtx::DhCtx::deriveKeyKdf1(unsigned char* out, int outLen, const unsigned char* z, unsigned int zLen,
                                   unsigned int counterStart, const unsigned char* otherInfo,
                                   unsigned int otherInfoLen) const {
  // Uses the stored hash, so SetupDhContext must have chosen one; clean() resets it to none.
  return scDeriveKeyKdf1(out, outLen, hash, z, zLen, counterStart, otherInfo, otherInfoLen);
}

bool SCSmCtx::DhCtx::deriveKeyKdf3(unsigned char* out, int outLen, const unsigned char* z, int zLen,
                                   const unsigned char* counter, unsigned int counterLen,
                                   const unsigned char* otherInfo, int otherInfoLen) const {
  return scDeriveKeyKdf3(out, outLen, hash, z, zLen, counter, counterLen, otherInfo, otherInfoLen);
}

bool SCSmCtx::DhCtx::deriveKeyKdf3(unsigned char* out, int outLen, const unsigned char* z, unsigned int zLen,
                                   int counterStart, unsigned int counterSize, const unsigned char* otherInfo,
                                   int otherInfoLen) const {
  return scDeriveKeyKdf3Counter(out, outLen, hash, z, zLen, counterStart, counterSize, otherInfo, otherInfoLen);
}

// ---- SMOperationModeGuard ----

void SCSmCtx::SMOperationModeGuard::setup(SCSmCtx* ctx, int mode) {
  // A context guarded earlier gets its state back before the guard takes another.
  release();
  if (!ctx) return;
  m_ctx = ctx;
  // Read before change(), so that release() can restore what the caller had.
  m_saved = ctx->IsActive();
  change(mode);
}

void SCSmCtx::SMOperationModeGuard::change(int mode) {
  if (!m_ctx) return;
  // Any other mode value leaves the current state as it is.
  if (mode == op_sm_on)
    m_ctx->SetActive(true);
  else if (mode == op_sm_off)
    m_ctx->SetActive(false);
}

void SCSmCtx::SMOperationModeGuard::release() {
  if (!m_ctx) return;
  m_ctx->SetActive(m_saved);
  // Forgetting the context makes a second release do nothing.
  m_ctx = nullptr;
}

// Two lasting buffers, picked by zero or non-zero. They are made on first use and handed out again
// with their old content. Clean() frees them, so pointers must not be kept across it.
unsigned char* SCSmCtx::ExchangeBuffer(int which) {
  SecretBuf& b = m_exchange[which ? 1 : 0];
  if (b.size() != kExchangeBytes) b.set(nullptr, kExchangeBytes);
  return b.data();
}

bool SCSmCtx::IsRMacActive() const {
  // ISO and ICAO messaging protect responses with the command MAC key, so the command MAC setting
  // decides. The other modes have a level bit for responses.
  const bool enabled = (m_mode == mode_iso7816 || m_mode == mode_icao) ? IsMacEnabled() : IsRMacEnabled();
  return enabled && m_cmac.getMacAlgo() > 0 && m_cmac.getKeyLength() > 0;
}

// Loads a session: checks the level against the keys, fills the three contexts and stores counter
// and level. Level -1 asks for all protection the mode offers and needs both MAC and encryption
// key. After a failed check the old session is already gone, so the caller has to set up again.
long SCSmCtx::Setup(std::int32_t level, SCMacAlgo mac, SCBcAlgo macBc, SCPadAlgo macPad, const unsigned char* macKey,
                    unsigned int macKeyLen, const unsigned char* macIv, unsigned int macIvLen,
                    const unsigned char* counter, unsigned int counterLen, SCEncAlgo enc, SCBcAlgo encBc,
                    SCPadAlgo encPad, const unsigned char* encKey, unsigned int encKeyLen, const unsigned char* encIv,
                    unsigned int encIvLen, SCEncAlgo dekAlgo, SCBcAlgo dekBc, SCPadAlgo dekPad,
                    const unsigned char* dekKey, unsigned int dekKeyLen, const unsigned char* dekIv,
                    unsigned int dekIvLen) {
  if (m_mode == mode_gp_scp03) return SC_E_INCONSISTENT_DATA;
  // Wipes the context's own keys, so the key arguments must not point into it.
  Clean();
  const bool haveMacKey = macKey && macKeyLen;
  const bool haveEncKey = encKey && encKeyLen;
  const bool wantMac = level > 0 && (level & (level_cmac | level_rmac)) != 0;
  const bool wantEnc = (level == -1) || (level > 0 && (level & level_cenc) != 0);
  if (wantMac || level == -1) {
    if (!haveMacKey || (wantEnc && !haveEncKey)) return SC_E_BAD_PARAMS;
    // A length of 8 cuts the 16-byte AES MAC for implementation 4 of ISO mode; 0 means the full
    // MAC.
    const unsigned int macLen =
        (scBcIsAes(macBc) && m_mode == mode_iso7816 && m_impl == 4) ? 8u : 0u;
    if (!m_cmac.setup(mac, macBc, macPad, macLen, macKey, macKeyLen, macIv, macIv ? macIvLen : 0))
      return SC_E_BAD_PARAMS;
  } else {
    if (wantEnc && !haveEncKey) return SC_E_BAD_PARAMS;
    // The key is stored although no MAC is wanted. Setting the algorithm to NONE afterwards keeps
    // IsRMacActive false.
    if (haveMacKey && m_cmac.setup(mac, macBc, macPad, 0, macKey, macKeyLen, macIv, macIv ? macIvLen : 0))
      m_cmac.setMacAlgo(SC_MAC_ALGO_NONE);
  }
  // The encryption key is likewise stored even if the level does not use it.
  m_enc.setup(wantEnc ? enc : SC_ENC_ALGO_NONE, encBc, encPad, encKey, haveEncKey ? encKeyLen : 0, encIv,
              encIv ? encIvLen : 0);
  if (dekKey && dekKeyLen) m_dek.setup(dekAlgo, dekBc, dekPad, dekKey, dekKeyLen, dekIv, dekIv ? dekIvLen : 0);
  // Level 0 passes messages through unchanged, so the counter is not stored.
  if ((m_mode == mode_iso7816 || m_mode == mode_icao) && level == 0) {
    SetInitiated(true);
    m_level = 0;
    return 0;
  }
  m_counter.set(counter, counterLen);
  SetInitiated(true);
  if (level == -1) {
    // The range test needs the modes from ISO up to SCP01 to stay next to each other in the
    // enumeration.
    if (m_mode >= mode_iso7816 && m_mode <= mode_gp_scp01)
      level = level_cmac | level_cenc;
    else if (m_mode == mode_gp_scp02 || m_mode == mode_gp_scp03)
      level = level_cmac | level_cenc | level_rmac;
    else if (m_mode != 128)
      return SC_E_BAD_PARAMS;
  }
  m_level = level;
  return 0;
}

long SCSmCtx::SetupIso7816(std::int32_t level, SCMacAlgo mac, SCBcAlgo macBc, SCPadAlgo macPad,
                           const unsigned char* macKey, unsigned int macKeyLen, const unsigned char* counter,
                           unsigned int counterLen, SCEncAlgo enc, SCBcAlgo encBc, SCPadAlgo encPad,
                           const unsigned char* encKey, unsigned int encKeyLen, const unsigned char* encIv,
                           unsigned int encIvLen) {
  // No MAC start value is given: the chain begins at zero, and the counter fed in first makes
  // equal messages differ.
  return Setup(level, mac, macBc, macPad, macKey, macKeyLen, nullptr, 0, counter, counterLen, enc, encBc, encPad,
               encKey, encKeyLen, encIv, encIvLen, SC_ENC_ALGO_NONE, SC_BC_ALGO_NONE, SC_PAD_ALGO_NONE, nullptr, 0,
               nullptr, 0);
}

long SCSmCtx::SetupIcao(const unsigned char* macKey, unsigned int macKeyLen, const unsigned char* counter,
                        unsigned int counterLen, const unsigned char* encKey, unsigned int encKeyLen,
                        const unsigned char* encIv, unsigned int encIvLen) {
  // This mode uses MAC and encryption together, so both keys are required.
  if (!macKey || !macKeyLen || !encKey || !encKeyLen) return SC_E_BAD_PARAMS;
  // The retail MAC is named with single DES as its cipher and 8-byte blocks, while the encryption
  // uses two-key Triple DES.
  return Setup(level_cmac | level_cenc, SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD, macKey, macKeyLen,
               nullptr, 0, counter, counterLen, SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, encKey,
               encKeyLen, encIv, encIvLen, SC_ENC_ALGO_NONE, SC_BC_ALGO_NONE, SC_PAD_ALGO_NONE, nullptr, 0, nullptr,
               0);
}

std::int32_t SCSmCtx::GetMaximumGPSCP01SecLevel(std::int32_t available) {
  // Bit 0x01 stands for the MAC and 0x02 for encryption, which is not offered alone: 0x03 stays
  // 0x03, but 0x02 becomes 0.
  return ((available & 0x01) || !(available & 0x02)) ? (available & 0x03) : (available & 0x01);
}

std::int32_t SCSmCtx::GetMaximumGPSCP02SecLevelByImpl(std::int32_t impl, std::int32_t available) {
  std::int32_t l = available;
  // Without the command MAC, encryption (0x02) and response MAC (0x10) are removed too, so 0x12
  // becomes 0.
  if (!(l & 0x01)) l &= ~0x12;
  // The response MAC survives just for implementations with bit 0x20: 0x13 stays with it and
  // becomes 0x03 without it.
  return (impl & 0x20) ? (l & 0x13) : (l & 0x03);
}

long SCSmCtx::SetupGlobalPlatformScp01(std::int32_t level, const unsigned char* macKey, const unsigned char* encKey,
                                       const unsigned char* dekKey, const unsigned char* icv) {
  // Resolved here because Setup would demand both keys for -1. With a MAC key alone this gives
  // 0x01.
  if (level == -1) level = GetMaximumGPSCP01SecLevel((macKey ? 0x01 : 0) | (encKey ? 0x02 : 0));
  // Pointers without lengths: each key must have 16 bytes and the chaining value 8.
  return Setup(level, SC_MAC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, macKey, macKey ? 16 : 0, icv,
               icv ? 8 : 0, nullptr, 0, SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, encKey,
               encKey ? 16 : 0, nullptr, 0, SC_ENC_ALGO_ECB, SC_BC_ALGO_3DES112, SC_PAD_ALGO_NONE, dekKey,
               dekKey ? 16 : 0, nullptr, 0);
}

long SCSmCtx::SetupGlobalPlatformScp02(std::int32_t level, const unsigned char* cmacKey, const unsigned char* encKey,
                                       const unsigned char* dekKey, const unsigned char* icv,
                                       const unsigned char* rmacKey) {
  if (level == -1)
    level = GetMaximumGPSCP02SecLevelByImpl(m_impl, (cmacKey ? 0x01 : 0) | (encKey ? 0x02 : 0) |
                                                        (rmacKey ? 0x10 : 0));
  long r = Setup(level, SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD, cmacKey, cmacKey ? 16 : 0, icv,
                 icv ? 8 : 0, nullptr, 0, SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, encKey,
                 encKey ? 16 : 0, nullptr, 0, SC_ENC_ALGO_ECB, SC_BC_ALGO_3DES112, SC_PAD_ALGO_NONE, dekKey,
                 dekKey ? 16 : 0, nullptr, 0);
  if (r != 0) return r;
  // A response MAC needs the key, the level bit and an implementation that has it. Its chain
  // starts from the same value as the command MAC but runs separately from then on.
  if (rmacKey && (m_level & level_rmac) && (m_impl & 0x20)) {
    if (!m_rmac.setup(SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD, 0, rmacKey, 16, icv, icv ? 8 : 0))
      return SC_E_BAD_PARAMS;
  } else {
    m_rmac.clean();
  }
  return 0;
}

bool SCSmCtx::startMac(MacCtx& mac, const unsigned char* icv, unsigned int icvLen) {
  return mac.init(icv, icvLen);
}

// E(K_enc, SSC): the chaining start of the AES variant.
bool SCSmCtx::aesVariantIv(unsigned char* iv, unsigned int& ivLen) {
  const unsigned int b = m_enc.getBcAlgoBlockBytes();
  // One cipher object for the whole session: keyed again only when the session key changes.
  EncCtx& e = m_ivEnc;
  // The comparison with the session key spares a key set-up for every message.
  if (e.getBcAlgo() != m_enc.getBcAlgo() || e.getKeyLength() != m_enc.getKeyLength() ||
      (e.getKeyLength() && std::memcmp(e.getKey(), m_enc.getKey(), e.getKeyLength()) != 0)) {
    e.setupEnc(SC_ENC_ALGO_CBC, m_enc.getBcAlgo(), SC_PAD_ALGO_NOPAD);
    e.setKey(m_enc.getKey(), m_enc.getKeyLength());
  }
  unsigned char block[64] = {0};
  unsigned int n = m_counter.size();
  // 48 bytes plus one 16-byte block of padding just fill the 64-byte work buffer.
  if (n > 48 || b == 0) return false;
  if (n) std::memcpy(block, m_counter.data(), n);
  // An 8-byte counter is padded to one 16-byte AES block.
  if (n % b) n = EncCtx::addPadding(SC_PAD_ALGO_GUARDPAD, m_counter.data(), n, block, sizeof block, b);
  // Without a counter one block of zeros is encrypted.
  if (n == 0) n = b;
  unsigned char out[64];
  const bool ok = e.encrypt(block, n, out, sizeof out) == n;
  // The last cipher block depends on the whole counter. The counter must have been advanced
  // before, or two messages would share an IV.
  if (ok) std::memcpy(iv, out + n - b, b);
  ivLen = b;
  wipe(out, sizeof out);
  wipe(block, sizeof block);
  return ok;
}

unsigned int SCSmCtx::encryptedLen(unsigned int n) const {
  return m_enc.getRequiredLenForEncrypt(n);
}

long SCSmCtx::ProtectCommand(unsigned char& cla, unsigned char& ins, unsigned char& p1, unsigned char& p2,
                             unsigned int& le, const unsigned char* data, unsigned int dataLen, unsigned char* out,
                             unsigned int& outLen) {
  // Both implementations report the needed length for a null `out` without touching counter or
  // chain, so a size query may precede the real call.
  if (dataLen && !data) return SC_E_BAD_PARAMS;
  switch (m_mode) {
    case mode_iso7816:
    case mode_icao:
    case mode_gp_scp03: return protectIso(cla, ins, p1, p2, le, data, dataLen, out, outLen);
    // The GlobalPlatform form does not take `le`, so the caller's value stays as it is.
    case mode_gp_scp01:
    case mode_gp_scp02: return protectGp(cla, ins, p1, p2, data, dataLen, out, outLen);
    default: return SC_E_UNSUPPORTED_FEATURE;
  }
}

long SCSmCtx::UnprotectResponse(const unsigned char* resp, unsigned int respLen, unsigned char* out,
                                unsigned int& outLen, unsigned short& sw) {
  // Stays 0 unless the ISO form finds a protected status object; the GlobalPlatform form reports
  // none.
  sw = 0;
  if (respLen && !resp) return SC_E_BAD_PARAMS;
  switch (m_mode) {
    case mode_iso7816:
    case mode_icao:
    case mode_gp_scp03: return unprotectIso(resp, respLen, out, outLen, sw);
    case mode_gp_scp01:
    case mode_gp_scp02: return unprotectGp(resp, respLen, out, outLen, sw);
    default: return SC_E_UNSUPPORTED_FEATURE;
  }
}

long SCSmCtx::protectIso(unsigned char& cla, unsigned char ins, unsigned char p1, unsigned char p2, unsigned int le,
                         const unsigned char* data, unsigned int n, unsigned char* out, unsigned int& outLen) {
  // Level 0 copies the data as it is, and the class byte is not marked either.
  if (m_level == 0) {
    if (!out) {
      outLen = n;
      return 0;
    }
    if (outLen < n) {
      outLen = n;
      return SC_E_INSUFFICIENT_BUFFER;
    }
    if (n) std::memmove(out, data, n);
    outLen = n;
    return 0;
  }
  ZIRIZ_ASSERT(IsCMacActive());
  const bool variant4 = m_impl == 4;
  const bool encActive = IsEncActive();
  // Implementation 4 sends a data object even for an empty command.
  const bool withData = n > 0 || variant4;
  unsigned int objData = 0, valueLen = 0;
  if (withData) {
    if (encActive) {
      const unsigned int e = encryptedLen(n);
      if (e == 0 && n) return SC_E_BAD_PARAMS;
      // An even instruction puts a padding indicator byte before the cryptogram, an odd one does
      // not. With 5 bytes and 8-byte blocks the value is 9 or 8 bytes long.
      valueLen = (ins & 1) ? e : e + 1;
    } else {
      valueLen = n;
    }
    objData = tlvHeaderSize(valueLen) + valueLen;
  }
  // Lengths up to 256 take one byte, where 256 is written as 00; larger ones take two.
  const unsigned int objLe = le > 256 ? 4 : 3;
  const unsigned int macLen = m_cmac.getMacBytes();
  if (macLen == 0) return SC_E_BAD_PARAMS;
  const unsigned int objMac = 2 + macLen;
  // Five bytes with an even instruction, 8-byte blocks, an 8-byte MAC and `le` 256 give 11 + 3 +
  // 10 = 24.
  const unsigned int total = objData + objLe + objMac;
  if (!out) {
    outLen = total;
    return 0;
  }
  if (outLen < total) {
    outLen = total;
    return SC_E_INSUFFICIENT_BUFFER;
  }
  // Comes after the length checks, so a size query or a short buffer does not put the counter
  // ahead of the card's. Implementation 3 leaves the counter alone.
  if (m_impl != 3) IncrementMacCounterBE();

  unsigned int len = 0;
  if (withData) {
    if (encActive) {
      const unsigned char tag = (ins & 1) ? 0x85 : 0x87;
      len += writeHeader(out, tag, valueLen);
      if (tag == 0x87) out[len++] = 0x01;
      unsigned char iv[16] = {0};
      unsigned int ivLen = 0;
      // This IV is derived from the counter just advanced; the other cases start from zeros.
      if (variant4 && scBcIsAes(m_enc.getBcAlgo())) {
        if (!aesVariantIv(iv, ivLen)) return SC_E_BAD_PARAMS;
      }
      m_enc.setIv(ivLen ? iv : nullptr, ivLen);
      wipe(iv, sizeof iv);
      // Encrypted straight into the output, behind header and indicator.
      const unsigned int e = m_enc.encrypt(data, n, out + len, total - len);
      // Back to the all-zero IV; its storage is kept so that no exchange allocates.
      m_enc.setIv(nullptr, ivLen);
      if (e == 0 && n) return SC_E_BAD_PARAMS;
      len += e;
      ZIRIZ_ASSERT(len == objData);
    } else {
      len += writeHeader(out, 0x81, n);
      if (n) std::memmove(out + len, data, n);
      len += n;
      ZIRIZ_ASSERT(len == objData);
    }
  }
  out[len++] = 0x97;
  if (le > 256) {
    out[len++] = 2;
    out[len++] = static_cast<unsigned char>(le >> 8);
    out[len++] = static_cast<unsigned char>(le);
  } else {
    out[len++] = 1;
    out[len++] = static_cast<unsigned char>(le);
  }
  ZIRIZ_ASSERT(len == objData + objLe);

  // Must precede the MAC, which covers the class byte as it is sent: 00 becomes 0C. The caller
  // receives the new value through the reference.
  cla = static_cast<unsigned char>(cla | 0x0C);
  const unsigned char header[4] = {cla, ins, p1, p2};
  const unsigned int b = m_cmac.getMacBlockBytes();
  const bool padHeader = m_cmac.getPadAlgo() != SC_PAD_ALGO_NONE && m_cmac.getPadAlgo() != SC_PAD_ALGO_NOPAD;
  // The order is fixed: counter, padded header, then the data and length objects. With 8-byte
  // blocks the 4 header bytes are followed by 80 00 00 00, so the objects start on a new block.
  bool ok = startMac(m_cmac, m_cmac.getIv(), m_cmac.getIvLength()) &&
            (m_counter.size() == 0 || m_cmac.step(m_counter.data(), m_counter.size())) && m_cmac.step(header, 4) &&
            (!padHeader || b <= 4 || m_cmac.padStep(-1, b - 4)) && m_cmac.step(out, len);
  // The CMAC object gets no padding setting, so this variant adds the last padding itself.
  if (ok && variant4 && m_cmac.getMacAlgo() == SC_MAC_ALGO_CMAC && padHeader) ok = m_cmac.padStep();
  if (!ok) {
    // Removes the objects already written, since they must not go out without a MAC.
    wipe(out, total);
    return SC_E_BAD_PARAMS;
  }
  out[len++] = 0x8E;
  out[len++] = static_cast<unsigned char>(macLen);
  const unsigned int m = m_cmac.finish(out + len, macLen);
  ZIRIZ_ASSERT(len + m == objMac + objData + objLe && m == macLen);
  len += m;
  outLen = len;
  return 0;
}

// Checks and opens an ISO-protected response. At an active level each call advances the counter,
// even with a null `out` or a short buffer, so a response should be opened in one call. A buffer
// of `n` bytes is large enough, because no value is longer than its object.
long SCSmCtx::unprotectIso(const unsigned char* resp, unsigned int n, unsigned char* out, unsigned int& outLen,
                           unsigned short& sw) {
  const unsigned int cap = out ? outLen : 0;
  auto fail = [&](long code) {
    // Every rejection empties the caller's buffer and resets length and status, so nothing of a
    // refused response can be used by mistake.
    if (out && cap) wipe(out, cap);
    outLen = 0;
    sw = 0;
    return code;
  };
  if (n < 2) return fail(SC_E_INVALID_DATA_FORMAT);
  if (m_level == 0) {
    if (!out) {
      outLen = n;
      return 0;
    }
    if (outLen < n) {
      outLen = n;
      return SC_E_INSUFFICIENT_BUFFER;
    }
    std::memmove(out, resp, n);
    outLen = n;
    return 0;
  }
  ZIRIZ_ASSERT(IsRMacActive());
  if (!startMac(m_cmac, m_cmac.getIv(), m_cmac.getIvLength())) return fail(SC_E_BAD_PARAMS);
  // Mirrors the step in protectIso. It happens before the MAC is checked, so a refused response
  // uses up a counter value as well.
  if (m_impl != 3) IncrementMacCounterBE();
  if (m_counter.size() && !m_cmac.step(m_counter.data(), m_counter.size())) return fail(SC_E_BAD_PARAMS);

  // First pass: structure and MAC. Nothing is decrypted or copied before the
  // MAC over the covered objects has been checked.
  const unsigned char* macValue = nullptr;
  unsigned int macLen = 0;
  unsigned short status = 0;
  for (unsigned int off = 0; off < n;) {
    Tlv t;
    if (!readTlv(resp + off, n - off, t)) return fail(SC_E_INVALID_DATA_FORMAT);
    const unsigned int whole = t.headerLen + t.len;
    if (t.tag == 0x8E) {
      // A second MAC object is refused, since it would be unclear which one counts.
      if (macValue || t.len > 128) return fail(SC_E_INVALID_DATA_FORMAT);
      macValue = t.value;
      macLen = t.len;
    } else if (t.tag == 0x99) {
      if (t.len != 2) return fail(SC_E_INVALID_DATA_FORMAT);
      status = static_cast<unsigned short>((t.value[0] << 8) | t.value[1]);
      // The status is part of the MAC, so it is given to the caller only after the check below.
      if (!m_cmac.step(resp + off, whole)) return fail(SC_E_BAD_PARAMS);
    } else {
      // In this tag range an odd number marks an object covered by the MAC; tags outside the range
      // are covered too.
      const bool inSmRange = t.tag >= 0x80 && t.tag <= 0xBF;
      const bool covered = !inSmRange || (t.tag & 1);
      // The response MAC is active: an object outside it is never data.
      if (!covered) return fail(SC_E_INVALID_DATA_FORMAT);
      // The first value byte must be the padding indicator 0x01, followed by at least one byte of
      // cryptogram.
      if ((t.tag == 0x86 || t.tag == 0x87) && (t.len < 2 || t.value[0] != 0x01))
        return fail(SC_E_INVALID_DATA_FORMAT);
      // Without active encryption there is no usable key setting for a cryptogram.
      if (t.tag >= 0x82 && t.tag <= 0x87 && !IsEncActive()) return fail(SC_E_BAD_USAGE);
      if (!m_cmac.step(resp + off, whole)) return fail(SC_E_BAD_PARAMS);
    }
    off += whole;
  }
  // Matches the final padding that protectIso adds for this variant.
  if (m_impl == 4 && m_cmac.getMacAlgo() == SC_MAC_ALGO_CMAC && m_cmac.getPadAlgo() != SC_PAD_ALGO_NONE &&
      m_cmac.getPadAlgo() != SC_PAD_ALGO_NOPAD && !m_cmac.padStep())
    return fail(SC_E_BAD_PARAMS);
  const unsigned int want = m_cmac.getMacBytes();
  // The length must be exact, because finishVerify would accept a shortened MAC. A response
  // without a MAC object fails here too.
  if (!macValue || macLen != want || !m_cmac.finishVerify(macValue, macLen)) return fail(SC_E_CRYPT_ERROR);

  // Second pass: the covered data objects, in order.
  unsigned int total = 0;
  bool shortOut = false;
  for (unsigned int off = 0; off < n;) {
    Tlv t;
    // The result needs no check: the first pass has parsed the same bytes.
    readTlv(resp + off, n - off, t);
    off += t.headerLen + t.len;
    if (t.tag == 0x80 || t.tag == 0x81 || (t.tag >= 0xB0 && t.tag <= 0xB3)) {
      // After the first object that does not fit, the rest is just counted, so the full length can
      // be reported.
      if (out && !shortOut && t.len <= cap - total)
        std::memcpy(out + total, t.value, t.len);
      else
        shortOut = true;
      total += t.len;
    } else if (t.tag >= 0x82 && t.tag <= 0x87) {
      const unsigned char* c = t.value;
      unsigned int cl = t.len;
      if (t.tag == 0x86 || t.tag == 0x87) {
        // Steps over the padding indicator, which is not part of the cryptogram.
        ++c;
        --cl;
      }
      unsigned char iv[16] = {0};
      unsigned int ivLen = 0;
      if (m_impl == 4 && scBcIsAes(m_enc.getBcAlgo()) && !aesVariantIv(iv, ivLen)) return fail(SC_E_BAD_PARAMS);
      m_enc.setIv(ivLen ? iv : nullptr, ivLen);
      // The plain text is never longer than the cryptogram: where that fits,
      // it is decrypted in place in the caller's buffer, without a copy.
      const bool direct = out && !shortOut && cl <= cap - total;
      if (!direct && m_scratch.size() < cl + 32) m_scratch.set(nullptr, cl + 32);
      unsigned char* dest = direct ? out + total : m_scratch.data();
      const unsigned int p = m_enc.decrypt(c, cl, dest, direct ? cap - total : m_scratch.size());
      m_enc.setIv(nullptr, ivLen);
      // Nothing out of a non-empty cryptogram means that decryption failed.
      if (p == 0 && cl) {
        if (!direct) wipe(m_scratch.data(), m_scratch.size());
        return fail(SC_E_INVALID_DATA_FORMAT);
      }
      if (!direct) {
        if (out && !shortOut && p <= cap - total)
          std::memcpy(out + total, m_scratch.data(), p);
        else
          shortOut = true;
        // The scratch buffer lives as long as the context, so plain text is removed at once.
        wipe(m_scratch.data(), p);
      }
      total += p;
    }
  }
  outLen = total;
  sw = status;
  // A null `out` is a success with the length alone; a short buffer is wiped, with the needed
  // length in `outLen`.
  if (out && shortOut) {
    if (cap) wipe(out, cap);
    return SC_E_INSUFFICIENT_BUFFER;
  }
  return 0;
}

// Builds a GlobalPlatform command body: the data, encrypted if the level asks for it, followed by
// the MAC. The MAC covers the plain data, and its value starts the chain of the next command.
long SCSmCtx::protectGp(unsigned char& cla, unsigned char ins, unsigned char p1, unsigned char p2,
                        const unsigned char* data, unsigned int n, unsigned char* out, unsigned int& outLen) {
  if (m_level == 0) {
    if (!out) {
      outLen = n;
      return 0;
    }
    if (outLen < n) {
      outLen = n;
      return SC_E_INSUFFICIENT_BUFFER;
    }
    if (n) std::memmove(out, data, n);
    outLen = n;
    return 0;
  }
  ZIRIZ_ASSERT(IsCMacActive());
  const unsigned int m = m_cmac.getMacBytes();
  if (m == 0) return SC_E_BAD_PARAMS;
  const bool enc = n > 0 && IsEncActive();
  const bool scp01 = m_mode == mode_gp_scp01;
  unsigned int e = n;
  if (enc) {
    const unsigned int b = m_enc.getBcAlgoBlockBytes();
    if (b == 0) return SC_E_BAD_PARAMS;
    if (scp01)
      e = ((n + 1) % b == 0) ? n + 1 : ((n + 1) / b + 1) * b;
    else
      e = (n / b + 1) * b;
  }
  const unsigned int total = e + m;
  // The length field of the command is a single byte.
  if (total >= 256) return SC_E_SECURE_MESSAGING_TOO_LONG;
  if (!out) {
    outLen = total;
    return 0;
  }
  if (outLen < total) {
    outLen = total;
    return SC_E_INSUFFICIENT_BUFFER;
  }
  // The MAC normally covers the header as sent, with the secure-messaging bit and a length that
  // includes the MAC.
  unsigned char header[5] = {static_cast<unsigned char>((cla & 0x80) | 0x04), ins, p1, p2,
                             static_cast<unsigned char>(n + m)};
  // These implementations compute the MAC over the unmodified command, so class and length stay
  // the original ones.
  if (m_impl & 0x02) {
    header[0] = cla;
    header[4] = static_cast<unsigned char>(n);
  }
  // The ICV: the stored one, encrypted under the first MAC key half when asked.
  unsigned char icv[8] = {0};
  const unsigned char* useIcv = m_cmac.getIv();
  unsigned int icvLen = m_cmac.getIvLength();
  if ((m_impl & 0x10) && icvLen) {
    if (m_cmac.getKeyLength() < 8) return SC_E_BAD_PARAMS;
    ZIRIZ_ASSERT(icvLen == 8);
    // An all-zero value marks the start of the chain and is used without encryption.
    if (!allZero(useIcv, 8)) {
      ZIRIZ_ASSERT(8 == scEncrypt( SC_ENC_ALGO_ECB, SC_BC_ALGO_DES, SC_PAD_ALGO_NONE, m_cmac.getKey(), 8, nullptr, 0, useIcv, 8, icv, 8 ));
      useIcv = icv;
    }
  }
  // Keep the plain command for the response MAC.
  m_lastCommand.set(nullptr, 5 + n);
  std::memcpy(m_lastCommand.data(), header, 5);
  m_lastCommand.data()[0] = cla;
  m_lastCommand.data()[4] = static_cast<unsigned char>(n);
  if (n) std::memcpy(m_lastCommand.data() + 5, data, n);

  // The plain data must enter the MAC before the encryption below can overwrite it.
  const bool ok = startMac(m_cmac, useIcv, icvLen) && m_cmac.step(header, 5) && m_cmac.step(data, n);
  wipe(icv, sizeof icv);
  if (!ok) return SC_E_BAD_PARAMS;
  unsigned int len = 0;
  if (enc) {
    // Every command is encrypted from an all-zero IV; just the MAC chains between commands.
    m_enc.setIv(nullptr, 0);
    if (scp01) {
      // Length byte and data; padded only when not block-aligned.
      if (m_scratch.size() < n + 1) m_scratch.set(nullptr, n + 1);
      m_scratch.data()[0] = static_cast<unsigned char>(n);
      std::memcpy(m_scratch.data() + 1, data, n);
      const SCPadAlgo pad = ((n + 1) % m_enc.getBcAlgoBlockBytes() == 0) ? SC_PAD_ALGO_NOPAD : SC_PAD_ALGO_GUARDPAD;
      // A separate context is used because the padding changes with the length, while the session
      // context has a fixed one.
      EncCtx c(SC_ENC_ALGO_CBC, m_enc.getBcAlgo(), pad);
      c.setKey(m_enc.getKey(), m_enc.getKeyLength());
      len = c.encrypt(m_scratch.data(), n + 1, out, outLen);
      wipe(m_scratch.data(), n + 1);
    } else {
      len = m_enc.encrypt(data, n, out, outLen);
      if (len == 0) return SC_E_BAD_PARAMS;
    }
    ZIRIZ_ASSERT(len == e);
  } else {
    if (n) std::memmove(out, data, n);
    len = n;
  }
  const unsigned int got = m_cmac.finish(out + len, outLen - len);
  ZIRIZ_ASSERT(m == got);
  // The MAC chains into the next command's ICV.
  m_cmac.setIv(out + len, m);
  len += m;
  // Class bytes with bit 0x40 carry the mark in 0x20, the others in 0x04: 80 becomes 84 and 40
  // becomes 60.
  cla = static_cast<unsigned char>((cla & 0x40) ? (cla | 0x20) : (cla | 0x04));
  outLen = len;
  return 0;
}

long SCSmCtx::unprotectGp(const unsigned char* resp, unsigned int n, unsigned char* out, unsigned int& outLen,
                          unsigned short& sw) {
  sw = 0;
  unsigned int dataLen = n;
  // Without an active response MAC the data is passed on unchanged.
  if (m_mode == mode_gp_scp02 && IsRMacEnabled() && m_rmac.getMacAlgo() > 0) {
    const unsigned int m = m_rmac.getMacBytes();
    // Too short to hold a MAC. This is reported like a wrong MAC, and the output is wiped.
    if (m == 0 || n < m) {
      if (out && outLen) wipe(out, outLen);
      outLen = 0;
      return SC_E_CRYPT_ERROR;
    }
    dataLen = n - m;
    // Response MAC over the plain command, the response length and data,
    // chained from the previous response MAC.
    const unsigned char lr = static_cast<unsigned char>(dataLen);
    const bool ok = startMac(m_rmac, m_rmac.getIv(), m_rmac.getIvLength()) &&
                    m_rmac.step(m_lastCommand.data(), m_lastCommand.size()) && m_rmac.step(&lr, 1) &&
                    m_rmac.step(resp, dataLen) && m_rmac.finishVerify(resp + dataLen, m);
    if (!ok) {
      if (out && outLen) wipe(out, outLen);
      outLen = 0;
      return SC_E_CRYPT_ERROR;
    }
    // The chain moves on before the length checks below, so a verified response is used up even
    // when `out` is null or too small.
    m_rmac.setIv(resp + dataLen, m);
  }
  if (!out) {
    outLen = dataLen;
    return 0;
  }
  if (outLen < dataLen) {
    outLen = dataLen;
    return SC_E_INSUFFICIENT_BUFFER;
  }
  if (dataLen) std::memmove(out, resp, dataLen);
  outLen = dataLen;
  return 0;
}

long SCSmCtx::EncryptSensitiveData(const unsigned char* data, unsigned int len, unsigned char* out,
                                   unsigned int& outLen) {
  if (len == 0) {
    outLen = 0;
    return 0;
  }
  // A null output counts as a capacity of 0. For an unpadded 16-byte key the cipher then reports
  // 16, more than fits, which becomes the needed length.
  const unsigned int r = m_dek.encrypt(data, len, out, out ? outLen : 0);
  if (r) {
    const bool shortOut = r > outLen || !out;
    outLen = r;
    return shortOut ? SC_E_INSUFFICIENT_BUFFER : 0;
  }
  const unsigned int need = m_dek.getRequiredLenForEncrypt(len);
  if (need == 0) return SC_E_BAD_PARAMS;
  outLen = need;
  return SC_E_INSUFFICIENT_BUFFER;
}

long SCSmCtx::DecryptSensitiveData(const unsigned char* data, unsigned int len, unsigned char* out,
                                   unsigned int& outLen) {
  if (len == 0) {
    outLen = 0;
    return 0;
  }
  // As in EncryptSensitiveData, a result above the capacity shows that the output was cut.
  const unsigned int r = m_dek.decrypt(data, len, out, out ? outLen : 0);
  if (r) {
    const bool shortOut = r > outLen || !out;
    outLen = r;
    return shortOut ? SC_E_INSUFFICIENT_BUFFER : 0;
  }
  const unsigned int need = m_dek.getRequiredLenForDecrypt(len);
  if (need == 0) return SC_E_BAD_PARAMS;
  outLen = need;
  return SC_E_INSUFFICIENT_BUFFER;
}

// Gives the bytes that protection adds to `n` bytes of data. For ISO at level 0x01 with 5 bytes,
// `le` 256 and an 8-byte MAC the total is 10 + 3 + 7 = 20, so 15 are added.
unsigned short SCSmCtx::GetSMCommandOverhead(unsigned short n, unsigned short le) const {
  if (m_level == 0) return 0;
  const unsigned int macLen = m_cmac.getMacBytes();
  if (m_mode == mode_iso7816 || m_mode == mode_icao) {
    unsigned int total = 2 + macLen + (le ? (le > 256 ? 4 : 3) : 0);
    if (m_level == 0x01) {
      if (n) total += tlvHeaderSize(n) + n;
    } else if (m_level == 0x03) {
      if (n || m_impl == 4) {
        // The extra byte is the padding indicator. An odd instruction leaves it out, so the result
        // can be one too high there.
        const unsigned int e = m_enc.getRequiredLenForEncrypt(n) + 1;
        total += tlvHeaderSize(e) + e;
      }
    } else {
      return 0;
    }
    return static_cast<unsigned short>(total > n ? total - n : 0);
  }
  if (m_mode == mode_gp_scp01) {
    if (m_level == 0x01) return static_cast<unsigned short>(macLen);
    if (m_level == 0x03) {
      if (n == 0) return static_cast<unsigned short>(macLen);
      const unsigned int b = m_enc.getBcAlgoBlockBytes();
      if (b == 0) return 0;
      // The same formula as in protectGp; the two must change together.
      const unsigned int e = ((n + 1) % b == 0) ? n + 1 : ((n + 1) / b + 1) * b;
      return static_cast<unsigned short>(e + macLen - n);
    }
  }
  return 0;
}

unsigned short SCSmCtx::GetSMResponseOverhead(unsigned short n) const {
  if (n == 0 || m_level == 0) return 0;
  if (m_mode != mode_iso7816 && m_mode != mode_icao) return 0;
  const unsigned int macLen = m_cmac.getMacBytes();
  // The 6 bytes are the 4-byte status object and the 2-byte header of the MAC object. For 100
  // bytes and an 8-byte MAC, 8 + 6 + 2 = 16 are added.
  if (m_level == 0x01) return static_cast<unsigned short>(macLen + 6 + tlvHeaderSize(n));
  if (m_level == 0x03) {
    // With 8-byte blocks 100 bytes become 104, plus the indicator 105. The total is 8 + 6 + 2 +
    // 105 = 121, so 21 are added.
    const unsigned int e = m_enc.getRequiredLenForEncrypt(n) + 1;
    const unsigned int total = macLen + 6 + tlvHeaderSize(e) + e;
    return static_cast<unsigned short>(total > n ? total - n : 0);
  }
  return 0;
}
