// The secure-messaging context of a card object, with the symmetric building
// blocks of protection: a block-cipher encryption context and a MAC context,
// each keeping its algorithms, key, IV and running state together.
#ifndef LIBSMARTCARD_SC_SMCTX_H
#define LIBSMARTCARD_SC_SMCTX_H

#include <cstdint>
#include <vector>

#include "sc_crypto.h"
#include "sc_cryptotypes.h"

class LvSymEnc;
class LvMac;

class SCSmCtx {
public:
  enum SMMode : std::int32_t {
    mode_default = 0,
    mode_iso7816 = 1,
    mode_icao = 2,
    mode_gp_scp01 = 3,
    mode_gp_scp02 = 4,
    mode_gp_scp03 = 5,
  };
  enum SMModeImpl : std::int32_t { impl_default = -1 };
  enum SecLevel : std::int32_t {
    level_keep = -2,
    level_default = -1,
    level_none = 0,
    level_cmac = 0x01,
    level_cenc = 0x02,
    level_rmac = 0x10,
  };

  // An owned byte buffer that is wiped before it is released or replaced.
  class SecretBuf {
  public:
    SecretBuf() = default;
    SecretBuf(const SecretBuf& o) { set(o.data(), o.size()); }
    SecretBuf& operator=(const SecretBuf& o) {
      if (this != &o) set(o.data(), o.size());
      return *this;
    }
    ~SecretBuf() { clear(); }
    // A null source with a non-zero length gives zero bytes; length 0 releases.
    void set(const unsigned char* p, unsigned int n);
    void clear();
    const unsigned char* data() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    unsigned char* data() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    unsigned int size() const { return static_cast<unsigned int>(m_bytes.size()); }

  private:
    std::vector<unsigned char> m_bytes;
  };

  // Block-cipher encryption (ECB or CBC) with streaming and padding.
  class EncCtx {
  public:
    EncCtx(SCEncAlgo enc = SC_ENC_ALGO_CBC, SCBcAlgo bc = SC_BC_ALGO_NONE, SCPadAlgo pad = SC_PAD_ALGO_NONE);
    ~EncCtx();
    EncCtx(const EncCtx&) = delete;
    EncCtx& operator=(const EncCtx&) = delete;

    bool setup(SCEncAlgo enc, SCBcAlgo bc, SCPadAlgo pad, const unsigned char* key, unsigned int keyLen,
               const unsigned char* iv, unsigned int ivLen);
    bool setupEnc(SCEncAlgo enc, SCBcAlgo bc, SCPadAlgo pad);
    bool setKey(const unsigned char* key, unsigned int len);
    bool setIv(const unsigned char* iv, unsigned int len);
    void setEncAlgo(SCEncAlgo enc);
    void setBcAlgo(SCBcAlgo bc);
    void setPadAlgo(SCPadAlgo pad);
    void setRc2EffectiveKeyBits(unsigned int bits) { m_rc2Bits = bits; }
    unsigned int getRc2EffectiveKeyBits() const { return m_rc2Bits; }

    SCEncAlgo getEncAlgo() const { return m_enc; }
    SCBcAlgo getBcAlgo() const { return m_bc; }
    SCPadAlgo getPadAlgo() const { return m_pad; }
    const unsigned char* getKey() const { return m_key.data(); }
    unsigned int getKeyLength() const { return m_key.size(); }
    const unsigned char* getIv() const { return m_iv.data(); }
    unsigned int getIvLength() const { return m_iv.size(); }
    int getDirection() const { return m_dir; }
    unsigned int getFedBytes() const { return m_fed; }
    unsigned int getPendingBytes() const { return m_pending; }

    unsigned int getBcAlgoBlockBytes() const { return scGetBcBlockBytes(m_bc); }
    static unsigned int getBcAlgoBlockBytes(SCBcAlgo bc) { return scGetBcBlockBytes(bc); }
    unsigned int getBcAlgoKeyBytes() const { return scGetBcKeyBytes(m_bc); }
    static unsigned int getBcAlgoKeyBytes(SCBcAlgo bc) { return scGetBcKeyBytes(bc); }
    unsigned int getRequiredLenForEncrypt(unsigned int n) const { return getRequiredLenForEncrypt(n, m_bc, m_pad); }
    static unsigned int getRequiredLenForEncrypt(unsigned int n, SCBcAlgo bc, SCPadAlgo pad);
    unsigned int getRequiredLenForDecrypt(unsigned int n) const { return getRequiredLenForDecrypt(n, m_bc, m_pad); }
    static unsigned int getRequiredLenForDecrypt(unsigned int n, SCBcAlgo bc, SCPadAlgo pad);

    // Results are byte counts, 0 on failure. A step may report more bytes than
    // cap (only cap were copied); callers compare.
    bool encryptInit();
    unsigned int encryptStep(const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap);
    unsigned int encryptFinish(unsigned char* out, unsigned int cap);
    unsigned int encrypt(const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap);
    bool decryptInit();
    unsigned int decryptStep(const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap);
    unsigned int decryptFinish(unsigned char* out, unsigned int cap);
    unsigned int decrypt(const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap);
    // Feeds padding through the running direction; k 0: up to the next block boundary.
    unsigned int padStep(unsigned char* out, unsigned int cap, unsigned int k = 0, int pad = -1);
    unsigned int pad(const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap) const;
    static unsigned int addPadding(SCPadAlgo pad, const unsigned char* in, unsigned int n, unsigned char* out,
                                   unsigned int cap, unsigned int block);

    static void setKeyOddParity(unsigned char* buf, unsigned int n);
    static bool hasKeyOddParity(const unsigned char* buf, unsigned int n);
    bool setKeyOddParity(bool force = false);
    bool hasKeyOddParity(bool force = false) const;
    static bool isWeakKey(SCBcAlgo bc, const unsigned char* key, unsigned int len);
    bool isWeakKey() const { return isWeakKey(m_bc, m_key.data(), m_key.size()); }

    void cleanCtx();
    void cleanKey();
    void cleanIv();
    void clean();
    bool CopyFrom(const EncCtx& other);
    bool CloneFrom(const EncCtx& other);

  private:
    bool start(int dir);
    unsigned int stepDir(int dir, const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap);
    bool finishDir(int dir, unsigned char* out, unsigned int cap, unsigned int& produced);

    SCEncAlgo m_enc;
    SCBcAlgo m_bc;
    SCPadAlgo m_pad;
    SecretBuf m_key;
    SecretBuf m_iv;
    unsigned int m_fed = 0;
    unsigned int m_pending = 0;
    unsigned int m_rc2Bits = 0;
    LvSymEnc* m_cipher = nullptr;
    int m_dir = -1;
    SecretBuf m_scratch;
  };

  // Block-cipher MACs (retail MAC, CBC-MAC, CMAC, EMAC) and HMAC.
  class MacCtx {
  public:
    MacCtx();
    // Refused set-ups raise the construction assertion.
    MacCtx(SCMacAlgo mac, SCBcAlgo bc, SCPadAlgo pad, unsigned int macLen = 0);
    MacCtx(SCHashAlgo hash, SCPadAlgo pad, unsigned int macLen = 0);
    ~MacCtx();
    MacCtx(const MacCtx&) = delete;
    MacCtx& operator=(const MacCtx&) = delete;

    bool setupCBCMac(SCMacAlgo mac, SCBcAlgo bc, SCPadAlgo pad, unsigned int macLen);
    bool setupHMac(SCHashAlgo hash, SCPadAlgo pad, unsigned int macLen);
    bool setup(SCMacAlgo mac, SCBcAlgo bc, SCPadAlgo pad, unsigned int macLen, const unsigned char* key,
               unsigned int keyLen, const unsigned char* icv, unsigned int icvLen);
    bool setup(SCHashAlgo hash, SCPadAlgo pad, unsigned int macLen, const unsigned char* key, unsigned int keyLen,
               const unsigned char* icv, unsigned int icvLen);
    bool setKey(const unsigned char* key, unsigned int len);
    bool setIv(const unsigned char* icv, unsigned int len);
    void setMacAlgo(SCMacAlgo mac);
    void setBcAlgo(SCBcAlgo bc);
    void setHashAlgo(SCHashAlgo hash);
    void setPadAlgo(SCPadAlgo pad);
    void setMacLength(unsigned int len) { m_macLen = len; }

    SCMacAlgo getMacAlgo() const { return m_mac; }
    SCBcAlgo getBcAlgo() const { return m_bc; }
    SCPadAlgo getPadAlgo() const { return m_pad; }
    SCHashAlgo getHashAlgo() const { return m_hash; }
    unsigned int getMacLength() const { return m_macLen; }
    const unsigned char* getKey() const { return m_key.data(); }
    unsigned int getKeyLength() const { return m_key.size(); }
    const unsigned char* getIv() const { return m_icv.data(); }
    unsigned int getIvLength() const { return m_icv.size(); }
    unsigned int getFedBytes() const { return m_fed; }
    unsigned int getMacBlockBytes() const;
    unsigned int getMacBytes() const;

    bool init(const unsigned char* icv, unsigned int icvLen);
    bool init() { return init(m_icv.data(), m_icv.size()); }
    bool step(const unsigned char* data, unsigned int n);
    bool padStep(int pad = -1, unsigned int k = 0);
    unsigned int finish(unsigned char* out, unsigned int cap);
    bool finishVerify(const unsigned char* mac, unsigned int n);
    unsigned int process(const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap,
                         const unsigned char* icv, unsigned int icvLen);
    bool verify(const unsigned char* in, unsigned int n, const unsigned char* mac, unsigned int macLen,
                const unsigned char* icv, unsigned int icvLen);
    unsigned int pad(const unsigned char* in, unsigned int n, unsigned char* out, unsigned int cap) const;

    void cleanCtx();
    void cleanKey();
    void cleanIv();
    void clean();
    bool CopyFrom(const MacCtx& other);
    bool CloneFrom(const MacCtx& other);

  private:
    bool create();

    SCMacAlgo m_mac = SC_MAC_ALGO_NONE;
    SCBcAlgo m_bc = SC_BC_ALGO_NONE;
    SCPadAlgo m_pad = SC_PAD_ALGO_NONE;
    SCHashAlgo m_hash = SC_HASH_ALGO_NONE;
    SecretBuf m_key;
    SecretBuf m_icv;
    unsigned int m_fed = 0;
    LvMac* m_macObj = nullptr;
    unsigned int m_macLen = 0;
    bool m_open = false;  // a MAC session is running
  };

  // The Diffie-Hellman state kept for re-establishing a DH-based session: the
  // domain (P, Q, G), four working values, the KDF hash and the card's
  // parameters reference (255: none).
  class DhCtx : public SCDssParams {
  public:
    DhCtx() = default;
    DhCtx(const DhCtx& o) { *this = o; }
    DhCtx& operator=(const DhCtx& o);
    ~DhCtx() { clean(); }

    void cleanEphemeralData();
    void clean();
    bool generateParams(unsigned int pBits, unsigned int qBits, LvRbg* rbg);
    bool generateParams(unsigned int pBits, unsigned int qBits, const unsigned char* seed, int seedLen);
    bool generateKeyPair(SCBigNum& priv, SCBigNum& pub, LvRbg* rbg) const;
    bool generateSecret(const SCBigNum& priv, const SCBigNum& peerPub, SCBigNum& secret) const;
    bool deriveKeyKdf1(unsigned char* out, int outLen, const unsigned char* z, unsigned int zLen,
                       unsigned int counterStart, const unsigned char* otherInfo, unsigned int otherInfoLen) const;
    bool deriveKeyKdf3(unsigned char* out, int outLen, const unsigned char* z, int zLen,
                       const unsigned char* counter, unsigned int counterLen, const unsigned char* otherInfo,
                       int otherInfoLen) const;
    bool deriveKeyKdf3(unsigned char* out, int outLen, const unsigned char* z, unsigned int zLen, int counterStart,
                       unsigned int counterSize, const unsigned char* otherInfo, int otherInfoLen) const;

    SCBigNum work[4];
    SCHashAlgo hash = SC_HASH_ALGO_NONE;
    unsigned char reference = 255;
  };

  // Switches SM on (mode 1) or off (mode 2) for a scope and restores the
  // state it found; any other mode changes nothing.
  class SMOperationModeGuard {
  public:
    enum { op_keep = 0, op_sm_on = 1, op_sm_off = 2 };
    explicit SMOperationModeGuard(SCSmCtx* ctx = nullptr, int mode = op_keep) { setup(ctx, mode); }
    ~SMOperationModeGuard() { release(); }
    SMOperationModeGuard(const SMOperationModeGuard&) = delete;
    SMOperationModeGuard& operator=(const SMOperationModeGuard&) = delete;
    void setup(SCSmCtx* ctx, int mode);
    void change(int mode);
    void release();

  private:
    SCSmCtx* m_ctx = nullptr;
    bool m_saved = true;
  };

  SCSmCtx(SMMode mode, SMModeImpl impl) : m_mode(mode), m_impl(impl) {}
  ~SCSmCtx() { Clean(); }
  SCSmCtx(const SCSmCtx& o) : m_mode(o.m_mode), m_impl(o.m_impl) { Clone(o); }
  SCSmCtx& operator=(const SCSmCtx& o) {
    if (this != &o) Clone(o);
    return *this;
  }
  // Clone keeps the running state of the cipher and MAC contexts; the crypto
  // library cannot fork a running chain, so a context in the middle of an
  // operation is refused (false). Copy sets the contexts up afresh.
  bool Clone(const SCSmCtx& o);
  bool Copy(const SCSmCtx& o);

  SMMode GetMode() const { return m_mode; }
  SMModeImpl GetModeImpl() const { return m_impl; }
  bool SetupMode(SMMode mode, SMModeImpl impl, bool keepKeys);
  // Wipes keys, IVs, counter and cipher state; level and flags become 0.
  void Clean();

  // Flags word: bit 0 initiated, bit 15 suspended; bits 8 to 31 are the user flags.
  bool IsInitiated() const { return (m_flags & 0x1u) != 0; }
  void SetInitiated(bool on) { m_flags = on ? (m_flags | 0x1u) : (m_flags & ~0x1u); }
  bool IsActive() const { return (m_flags & 0x8000u) == 0; }
  void SetActive(bool on) { m_flags = on ? (m_flags & ~0x8000u) : (m_flags | 0x8000u); }
  bool IsAutoSmEnabled() const { return (m_flags & 0x10000u) != 0; }
  void SetAutoSmEnabled(bool on) { setFlag(0x10000u, on); }
  bool IsAutoAuthEnabled() const { return (m_flags & 0x20000u) != 0; }
  void SetAutoAuthEnabled(bool on) { setFlag(0x20000u, on); }
  bool IsReAuthRequired() const { return (m_flags & 0x40000u) != 0; }
  void SetReAuthRequired(bool on) { setFlag(0x40000u, on); }
  bool IsReSetupSmRequired() const { return (m_flags & 0x80000u) != 0; }
  void SetReSetupSmRequired(bool on) { setFlag(0x80000u, on); }
  std::uint32_t GetUserFlags() const { return m_flags & ~0xFFu; }
  void SetUserFlags(std::uint32_t f) { m_flags = (m_flags & 0xFFu) | (f & ~0xFFu); }

  std::int32_t GetSecurityLevel() const { return m_level; }
  void SetSecurityLevel(std::int32_t level) { m_level = level; }
  bool IsMacEnabled() const { return m_level > 0 && (m_level & level_cmac) != 0; }
  bool IsEncEnabled() const { return m_level > 0 && (m_level & level_cenc) != 0; }
  bool IsRMacEnabled() const { return m_level > 0 && (m_level & level_rmac) != 0; }
  bool IsCMacActive() const { return IsMacEnabled() && m_cmac.getMacAlgo() > 0 && m_cmac.getKeyLength() > 0; }
  bool IsEncActive() const { return IsEncEnabled() && m_enc.getEncAlgo() > 0 && m_enc.getKeyLength() > 0; }
  bool IsDekActive() const { return m_dek.getEncAlgo() > 0 && m_dek.getKeyLength() > 0; }
  bool IsRMacActive() const;

  // Session set-up; results are SC codes, 0 on success.
  long Setup(std::int32_t level, SCMacAlgo mac, SCBcAlgo macBc, SCPadAlgo macPad, const unsigned char* macKey,
             unsigned int macKeyLen, const unsigned char* macIv, unsigned int macIvLen, const unsigned char* counter,
             unsigned int counterLen, SCEncAlgo enc, SCBcAlgo encBc, SCPadAlgo encPad, const unsigned char* encKey,
             unsigned int encKeyLen, const unsigned char* encIv, unsigned int encIvLen, SCEncAlgo dekAlgo,
             SCBcAlgo dekBc, SCPadAlgo dekPad, const unsigned char* dekKey, unsigned int dekKeyLen,
             const unsigned char* dekIv, unsigned int dekIvLen);
  long SetupIso7816(std::int32_t level, SCMacAlgo mac, SCBcAlgo macBc, SCPadAlgo macPad, const unsigned char* macKey,
                    unsigned int macKeyLen, const unsigned char* counter, unsigned int counterLen, SCEncAlgo enc,
                    SCBcAlgo encBc, SCPadAlgo encPad, const unsigned char* encKey, unsigned int encKeyLen,
                    const unsigned char* encIv, unsigned int encIvLen);
  long SetupIcao(const unsigned char* macKey, unsigned int macKeyLen, const unsigned char* counter,
                 unsigned int counterLen, const unsigned char* encKey, unsigned int encKeyLen,
                 const unsigned char* encIv, unsigned int encIvLen);
  // Keys of 16 bytes, ICV of 8 bytes; null keys are absent.
  long SetupGlobalPlatformScp01(std::int32_t level, const unsigned char* macKey, const unsigned char* encKey,
                                const unsigned char* dekKey, const unsigned char* icv);
  long SetupGlobalPlatformScp02(std::int32_t level, const unsigned char* cmacKey, const unsigned char* encKey,
                                const unsigned char* dekKey, const unsigned char* icv, const unsigned char* rmacKey);
  static std::int32_t GetMaximumGPSCP01SecLevel(std::int32_t available);
  static std::int32_t GetMaximumGPSCP02SecLevelByImpl(std::int32_t impl, std::int32_t available);

  // Wrapping. outLen carries the capacity in and the length out; out null
  // asks for the length only.
  long ProtectCommand(unsigned char& cla, unsigned char& ins, unsigned char& p1, unsigned char& p2,
                      unsigned int& le, const unsigned char* data, unsigned int dataLen, unsigned char* out,
                      unsigned int& outLen);
  // The response field without the status word. The MAC is checked over the
  // whole field before anything is decrypted or copied out; on any failure
  // the output is wiped.
  long UnprotectResponse(const unsigned char* resp, unsigned int respLen, unsigned char* out, unsigned int& outLen,
                         unsigned short& sw);
  long EncryptSensitiveData(const unsigned char* data, unsigned int len, unsigned char* out, unsigned int& outLen);
  long DecryptSensitiveData(const unsigned char* data, unsigned int len, unsigned char* out, unsigned int& outLen);
  unsigned short GetSMCommandOverhead(unsigned short dataLen, unsigned short le) const;
  unsigned short GetSMResponseOverhead(unsigned short len) const;

  // Algorithm getters of the session (HMAC has a hash and no cipher).
  SCMacAlgo GetMacAlgo() const { return m_cmac.getMacAlgo(); }
  SCBcAlgo GetMacBcAlgo() const { return m_cmac.getMacAlgo() == SC_MAC_ALGO_HMAC ? SC_BC_ALGO_NONE : m_cmac.getBcAlgo(); }
  SCHashAlgo GetMacHashAlgo() const { return m_cmac.getMacAlgo() == SC_MAC_ALGO_HMAC ? m_cmac.getHashAlgo() : SC_HASH_ALGO_NONE; }
  SCPadAlgo GetMacPadAlgo() const { return m_cmac.getPadAlgo(); }
  const unsigned char* GetMacKey(unsigned int* len = nullptr) const {
    if (len) *len = m_cmac.getKeyLength();
    return m_cmac.getKey();
  }
  SCEncAlgo GetEncAlgo() const { return m_enc.getEncAlgo(); }
  SCBcAlgo GetEncBcAlgo() const { return m_enc.getBcAlgo(); }
  SCPadAlgo GetEncPadAlgo() const { return m_enc.getPadAlgo(); }
  const unsigned char* GetEncKey(unsigned int* len = nullptr) const {
    if (len) *len = m_enc.getKeyLength();
    return m_enc.getKey();
  }

  // Static keys and what a re-setup needs. The ENC and DEK getters fall back
  // to the MAC-or-base key when their own is empty.
  const unsigned char* GetStaticMacOrBaseKey(unsigned int* len = nullptr) const { return get(m_staticMac, len); }
  void SetupStaticMacOrBaseKey(const unsigned char* k, unsigned int len) { m_staticMac.set(k, len); }
  void CleanStaticMacOrBaseKey() { m_staticMac.clear(); }
  const unsigned char* GetStaticEncKey(unsigned int* len = nullptr) const {
    return get(m_staticEnc.size() ? m_staticEnc : m_staticMac, len);
  }
  void SetupStaticEncKey(const unsigned char* k, unsigned int len) { m_staticEnc.set(k, len); }
  void CleanStaticEncKey() { m_staticEnc.clear(); }
  const unsigned char* GetStaticDekKey(unsigned int* len = nullptr) const {
    return get(m_staticDek.size() ? m_staticDek : m_staticMac, len);
  }
  void SetupStaticDekKey(const unsigned char* k, unsigned int len) { m_staticDek.set(k, len); }
  void CleanStaticDekKey() { m_staticDek.clear(); }
  const unsigned char* GetStaticAuthKey(unsigned int* len = nullptr) const { return GetStaticMacOrBaseKey(len); }
  void SetupStaticAuthKey(const unsigned char* k, unsigned int len) { SetupStaticMacOrBaseKey(k, len); }
  void CleanStaticAuthKey() { CleanStaticMacOrBaseKey(); }
  unsigned char GetStaticKeyIndex() const { return m_keyIndex; }
  void SetStaticKeyIndex(unsigned char i) { m_keyIndex = i; }
  unsigned char GetStaticKeyVersion() const { return m_keyVersion; }
  void SetStaticKeyVersion(unsigned char v) { m_keyVersion = v; }
  unsigned char GetStaticAuthKeyRef() const { return m_keyVersion; }
  void SetStaticAuthKeyRef(unsigned char v) { m_keyVersion = v; }
  const unsigned char* GetLastCardChallenge(unsigned int* len = nullptr) const { return get(m_lastChallenge, len); }
  void SetupLastCardChallenge(const unsigned char* c, unsigned int len) { m_lastChallenge.set(c, len); }
  void CleanLastCardChallenge() { m_lastChallenge.clear(); }

  // Creates the DH context or cleans the existing one; copies P, Q and G
  // when params are given.
  bool SetupDhContext(const SCDssParams* params, unsigned char reference, SCHashAlgo hash);
  void CleanDhContext(bool release);
  const DhCtx* GetDhContext() const { return m_dh; }
  DhCtx* GetDhContext() { return m_dh; }
  bool IsDhContextValid() const;

  const MacCtx& GetMacCtx() const { return m_cmac; }
  const MacCtx& GetRMacCtx() const { return m_rmac; }
  const EncCtx& GetEncCtx() const { return m_enc; }
  const EncCtx& GetDekCtx() const { return m_dek; }
  const unsigned char* GetMacCounter(unsigned int* len = nullptr) const {
    if (len) *len = m_counter.size();
    return m_counter.data();
  }
  void SetMacCounter(const unsigned char* c, unsigned int len) { m_counter.set(c, len); }
  void IncrementMacCounterBE() { scIncrementBlockBe(m_counter.data(), m_counter.size()); }
  const unsigned char* GetMacIv(unsigned int* len = nullptr) const {
    if (len) *len = m_cmac.getIvLength();
    return m_cmac.getIv();
  }

  // ---- Key establishment computations (sc_smkeys.cpp) ----
  // ICAO basic access control.
  static void ComputeIcaoKdf(const unsigned char* seed, unsigned int seedLen, unsigned char* encKey,
                             unsigned int encKeyLen, unsigned char* macKey, unsigned int macKeyLen);
  static long PrepareIcaoExtAuthData(const unsigned char* rndIcc, unsigned int rndIccLen, const unsigned char* kSeed,
                                     unsigned int kSeedLen, unsigned char* out, unsigned int& outLen,
                                     const unsigned char* randomData, unsigned int randomDataLen);
  static long VerifyIcaoExtAuthData(const unsigned char* iccAuthData, unsigned int iccLen,
                                    const unsigned char* ifdAuthData, unsigned int ifdLen, const unsigned char* kSeed,
                                    unsigned int kSeedLen, unsigned char* keyCC, unsigned int& keyCCLen,
                                    unsigned char* keyCG, unsigned int& keyCGLen, unsigned char* counter,
                                    unsigned int& counterLen);
  long VerifyIcaoExtAuthDataAndSetup(const unsigned char* iccAuthData, unsigned int iccLen,
                                     const unsigned char* ifdAuthData, unsigned int ifdLen,
                                     const unsigned char* kSeed, unsigned int kSeedLen);
  // GlobalPlatform SCP01/SCP02: keys 16 bytes, challenges and cryptograms 8
  // (SCP02 card challenge 6, sequence counter 2).
  static void ComputeGPSCP01SessionKey(const unsigned char* hostChallenge, const unsigned char* cardChallenge,
                                       const unsigned char* staticKey, unsigned char* out);
  static void ComputeGPSCP01CardCryptogram(const unsigned char* sessionEncKey, const unsigned char* hostChallenge,
                                           const unsigned char* cardChallenge, unsigned char* out);
  static void ComputeGPSCP01HostCryptogram(const unsigned char* sessionEncKey, const unsigned char* hostChallenge,
                                           const unsigned char* cardChallenge, unsigned char* out);
  static void ComputeGPSCP02SessionKey(const unsigned char* constant, const unsigned char* sequenceCounter,
                                       const unsigned char* staticKey, unsigned char* out);
  static void ComputeGPSCP02SessionKeys(const unsigned char* sequenceCounter, const unsigned char* baseKey,
                                        unsigned char* cmacOut, unsigned char* rmacOut, unsigned char* encOut,
                                        unsigned char* dekOut);
  static void ComputeGPSCP02CardCryptogram(const unsigned char* sessionEncKey, const unsigned char* sequenceCounter,
                                           const unsigned char* cardChallenge, const unsigned char* hostChallenge,
                                           unsigned char* out);
  static void ComputeGPSCP02HostCryptogram(const unsigned char* sessionEncKey, const unsigned char* sequenceCounter,
                                           const unsigned char* cardChallenge, const unsigned char* hostChallenge,
                                           unsigned char* out);
  static long VerifyAndPrepareGPSCP02ExtAuthData(std::int32_t impl, const unsigned char* hostChallenge,
                                                 const unsigned char* sequenceCounter,
                                                 const unsigned char* cardChallenge,
                                                 const unsigned char* staticMacOrBaseKey,
                                                 const unsigned char* staticEncKey, const unsigned char* staticDekKey,
                                                 const unsigned char* cardCryptogram, unsigned char* hostCryptogramOut,
                                                 unsigned char* cmacOut, unsigned char* rmacOut, unsigned char* encOut,
                                                 unsigned char* dekOut, unsigned char* extAuthMacOut,
                                                 std::int32_t level);
  static long VerifyAndPrepareGPSCP01ExtAuthData(const unsigned char* hostChallenge, const unsigned char* cardChallenge,
                                                 const unsigned char* staticMacKey, const unsigned char* staticEncKey,
                                                 const unsigned char* cardCryptogram, unsigned char* hostCryptogramOut,
                                                 unsigned char* sessionMacOut, unsigned char* sessionEncOut,
                                                 unsigned char* extAuthMacOut, std::int32_t level);
  static void ComputeGPSCP02CardChallengeOverAID(const unsigned char* aid, unsigned int aidLen,
                                                 const unsigned char* key, unsigned char* out);
  // type 1: EMV CPS 1.1, type 2: VISA2; kdd is the 10-byte diversification data.
  static bool ComputeGPDiversificationKey(int type, const unsigned char* kdd, unsigned char keyNumber,
                                          const unsigned char* masterKey, unsigned char* out);
  // Keys 1 (ENC), 2 (MAC) and 3 (DEK); a missing ENC or DEK master is the base master.
  static bool ComputeGPDiversificationKeys(int type, const unsigned char* kdd, const unsigned char* macOrBaseMaster,
                                           const unsigned char* encMaster, const unsigned char* dekMaster,
                                           unsigned char* macOut, unsigned char* encOut, unsigned char* dekOut);

  // ISO/IEC 7816-4 static-key authentication (sc_smauth.cpp).
  static long PrepareIso7816ExtAuthData(SCBcAlgo bc, const unsigned char* key, unsigned int keyLen,
                                        const unsigned char* challenge, unsigned int challengeLen,
                                        const unsigned char* hostData, unsigned int hostDataLen, unsigned char* out,
                                        unsigned int& outLen);
  static long VerifyIso7816ExtAuthData(SCBcAlgo bc, const unsigned char* key, unsigned int keyLen,
                                       const unsigned char* cardData, unsigned int cardDataLen,
                                       const unsigned char* expected, unsigned int expectedLen,
                                       unsigned char* firstBlockOut, unsigned int firstBlockLen,
                                       unsigned char* macKeyOut, unsigned int macKeyLen, unsigned char* encKeyOut,
                                       unsigned int encKeyLen, bool expectedAsSent);
  long VerifyIso7816ExtAuthDataAndSetup(std::int32_t level, const unsigned char* cardData, unsigned int cardDataLen,
                                        const unsigned char* hostData, unsigned int hostDataLen,
                                        const unsigned char* key, unsigned int keyLen, SCBcAlgo authCipher,
                                        SCMacAlgo mac, SCBcAlgo macBc, SCPadAlgo macPad, SCEncAlgo enc,
                                        SCBcAlgo encBc, SCPadAlgo encPad, bool expectedAsSent);
  // IAS-ECC: card data E_ICC || M_ICC, host data the plaintext the host sent.
  static long VerifyIso7816IasEccMutualAuthData(SCAlgorithm algo, const unsigned char* encKey, unsigned int encKeyLen,
                                                const unsigned char* macKey, unsigned int macKeyLen,
                                                const unsigned char* cardData, unsigned int cardDataLen,
                                                const unsigned char* hostData, unsigned int hostDataLen,
                                                unsigned char* sscOut, unsigned int sscLen, unsigned char* kEncOut,
                                                unsigned int kEncLen, unsigned char* kMacOut, unsigned int kMacLen,
                                                unsigned char* kMac2Out, unsigned int kMac2Len);

  // The two 65 536-byte buffers of the protected exchange (command, raw
  // answer), made on first use and kept for the context's lifetime.
  unsigned char* ExchangeBuffer(int which);
  static const unsigned int kExchangeBytes = 65536;

private:
  void setFlag(std::uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
  static const unsigned char* get(const SecretBuf& b, unsigned int* len) {
    if (len) *len = b.size();
    return b.data();
  }
  bool copyFrom(const SCSmCtx& o, bool running);
  long protectIso(unsigned char& cla, unsigned char ins, unsigned char p1, unsigned char p2, unsigned int le,
                  const unsigned char* data, unsigned int n, unsigned char* out, unsigned int& outLen);
  long unprotectIso(const unsigned char* resp, unsigned int n, unsigned char* out, unsigned int& outLen,
                    unsigned short& sw);
  long protectGp(unsigned char& cla, unsigned char ins, unsigned char p1, unsigned char p2,
                 const unsigned char* data, unsigned int n, unsigned char* out, unsigned int& outLen);
  long unprotectGp(const unsigned char* resp, unsigned int n, unsigned char* out, unsigned int& outLen,
                   unsigned short& sw);
  bool startMac(MacCtx& mac, const unsigned char* icv, unsigned int icvLen);
  bool aesVariantIv(unsigned char* iv, unsigned int& ivLen);
  unsigned int encryptedLen(unsigned int n) const;

  SMMode m_mode;
  SMModeImpl m_impl;
  std::int32_t m_level = 0;
  MacCtx m_cmac;
  SecretBuf m_counter;
  EncCtx m_enc;
  EncCtx m_dek;
  MacCtx m_rmac;
  std::uint32_t m_flags = 0;
  // The plain command of the last GlobalPlatform exchange, for the response MAC.
  SecretBuf m_lastCommand;
  EncCtx m_ivEnc{SC_ENC_ALGO_CBC, SC_BC_ALGO_NONE, SC_PAD_ALGO_NOPAD};  // E(K, SSC) of the AES variant
  SecretBuf m_staticMac;
  SecretBuf m_staticEnc;
  SecretBuf m_staticDek;
  unsigned char m_keyIndex = 0;
  unsigned char m_keyVersion = 0;
  SecretBuf m_lastChallenge;
  DhCtx* m_dh = nullptr;
  SecretBuf m_scratch;
  SecretBuf m_exchange[2];
};

#endif
