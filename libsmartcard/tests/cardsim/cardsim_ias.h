// An IAS-ECC card for the tests, its arithmetic on libcrypto: the applet and the
// card manager (7-byte AID, CPLC, free space), a small file system, PIN objects
// with try counters, MSE with INTERNAL AUTHENTICATE, PSO DECIPHER (RSA with
// CLA-10 chaining, ECDH), PSO COMPUTE DIGITAL SIGNATURE (ECDSA r||s), GET
// CHALLENGE, CREATE / DELETE / RESIZE / READ BINARY, a store of PUT DATA
// bodies, and GENERATE: RSA pairs of the size the key object's control
// parameters give (1024, 1536 or 2048 bits, with the host's exponent when it
// wrote one) and EC pairs on the curve of the domain parameters written for
// the key; generated keys sign, decipher and derive like the built-in ones.
// It runs behind the scripted reader and, through cardsim, behind the
// virtual reader of a real pcscd.
#ifndef LIBSMARTCARD_TESTS_CARDSIM_CARDSIM_IAS_H
#define LIBSMARTCARD_TESTS_CARDSIM_CARDSIM_IAS_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "cardsim_scp02.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace cardsim {

class IasCard {
public:
  using Bytes = std::vector<unsigned char>;

  // Key references of the card's private keys.
  static constexpr unsigned char kRsa2048 = 0x01;
  static constexpr unsigned char kRsa1024 = 0x02;
  static constexpr unsigned char kEcP256 = 0x10;
  // PIN references and their initial values ("1234" and "12345678").
  static constexpr unsigned char kUserPin = 0x01;
  static constexpr unsigned char kPuk = 0x02;
  static const std::string& UserPin();
  static const std::string& PukValue();
  static const Bytes& AppletAid();
  static const Bytes& CardManagerAid();
  static const Bytes& Cplc();  // 42 bytes
  // Each model's ATR: 0 IAS-ECC, 1 IAS-ECC V8, 2 the third maker's card;
  // models 3 and 4 (below) have the ATR of model 0.
  static Bytes ModelAtr(int model);

  explicit IasCard(int model = 0);
  const Bytes& Atr() const { return m_atr; }
  void SetAtr(const Bytes& atr) { m_atr = atr; }
  // Warm reset: selection, security status and environments cleared.
  void Reset();
  Bytes Process(const Bytes& apdu);

  // The private keys (shared by every card of the process, made once).
  static EVP_PKEY* Key(unsigned char reference);
  // The DER SubjectPublicKeyInfo of a key.
  static Bytes PublicKeyDer(unsigned char reference);

  // Test controls.
  void SetAppletInstalled(bool on) { m_installed = on; }
  void SetMfPresent(bool on) { m_mf = on; }
  void SetPersonalized(bool on) { m_personalized = on; }
  // Another application takes the selection: file commands answer 6A86 until
  // the applet is selected again.
  void DeselectApplet() { m_selected = SEL_OTHER; }
  void SetFreeSpace(std::uint32_t n) { m_freeSpace = n; }
  void SetFreeSpaceWrongLe(bool on) { m_freeSpaceWrongLe = on; }
  void AddFile(unsigned int fid, const Bytes& content);
  // A file's content (empty when there is none); with the same identifier
  // under several directories, the one nearest the master file.
  Bytes FileContent(unsigned int fid) const;
  // The content of the file at a path from the master file, e.g.
  // {0x3F00, 0x5016, 0x5032} (empty when there is none).
  Bytes FileAt(std::initializer_list<unsigned int> path) const;
  unsigned int PinTries(unsigned char reference) const;
  const std::vector<Bytes>& PutDataBodies() const { return m_puts; }
  // The stored components of one SDO part (tag -> value), empty when none.
  std::map<unsigned int, Bytes> Components(unsigned int sdoTag, unsigned int partTag) const;
  unsigned int SelectCount() const { return m_selects; }
  // The next PUT DATA that writes this component tag answers `sw`.
  void FailComponent(unsigned int componentTag, std::uint16_t sw)
  {
    m_failTag = componentTag;
    m_failSw = sw;
  }
  bool HasSdo(unsigned int sdoTag) const;
  // What the card holds, one line a thing, sorted: "F parent/fid" for each
  // file and directory, "O tag" for each security data object (keys, PINs,
  // environments), "G tag" for each key pair GENERATE made.
  std::vector<std::string> Contents() const;
  // A change of a file made from outside, as another writer or damage
  // would leave it; the file named "PPPP/FFFF" (its parent's and its own
  // identifier, as Contents names them). One line:
  //   W PPPP/FFFF HEX   the file's contents replaced by HEX (zero bytes after
  //                     it up to the length it had)
  //   K PPPP/FFFF N     the file keeps its first N records (DER objects),
  //                     zero bytes after them
  //   R PPPP/FFFF SW    READ BINARY of the file answered SW (0000: read again)
  //   B PPPP/FFFF       the file's contents as before its first change here
  // False when the line does not parse or names no file.
  bool Alter(const std::string& line);
  // The key pair GENERATE made for an SDO (null when none).
  EVP_PKEY* Generated(unsigned int sdoTag) const;
  ~IasCard();

  // Model 3: the IAS-ECC card personalised with one PKCS#15 application
  // (EF.DIR, DF 5015 with TokenInfo 5032 naming the secure-messaging key
  // kSmKeyRef in its seInfo and a supported algorithm) and a static
  // secure-messaging key: MSE SET AT for mutual authentication, GET
  // CHALLENGE, MUTUAL AUTHENTICATE and protected commands (CLA 0C) after it.
  static constexpr int kModelPersonalised = 3;
  // Model 4: model 3's card whose personalisation was never ended: GET
  // CHALLENGE answers 6A81 and READ BINARY 6982 until ACTIVATE FILE.
  static constexpr int kModelNotActivated = 4;
  // Model 5: an empty card (no applet installed, no MF) on which the access
  // rules (compact 8C rules in A1) that CREATE FILE gives a file or
  // directory hold: creating in a directory, reading, updating, resizing and
  // deleting answer 6982 unless a rule of the mode is met (SCB 00, or a user
  // authentication whose static environment names a verified PIN).
  static constexpr int kModelBlankWithRules = 5;
  // Whether the access rules of created files are enforced (model 5).
  void SetEnforceRules(bool on) { m_enforceRules = on; }
  static constexpr unsigned char kSmKeyRef = 0x05;
  // A second PKCS#15 application, as a card with a PIN per token carries it
  // (models 3 and 4): EF.DIR's second record names "KARVEN 2" in DF 5016,
  // whose DF name is the one our personalisation gives a second application
  // (SecondApplicationAid) and whose TokenInfo 5016/5032 is the first one's;
  // the card gets that application's user PIN kSecondUserPin ("1234" at
  // first). The PUK stays one for the card. Its PKCS#15 directory files are
  // the personalisation's to write, as for the first application.
  static constexpr unsigned char kSecondUserPin = 0x03;
  static const Bytes& SecondApplicationAid();
  void AddSecondApplication();
  // A directory file or an elementary file under `parent`, the first
  // directory of that identifier (the master file for 3F00).
  void AddFileUnder(unsigned int parent, unsigned int fid, const Bytes& content, bool df);
  // The same with the compact access rules `rules` (the value of its 8C
  // object), as CREATE FILE gives them; a card that enforces rules shows
  // them in the file's FCP (A1).
  void AddFileUnder(unsigned int parent, unsigned int fid, const Bytes& content, bool df, const Bytes& rules);
  // The contents of the elementary file `fid` under the first directory
  // `parent`, whether it holds access rules and those rules (the value of
  // its 8C object); false when there is no such file.
  bool FileOf(unsigned int parent, unsigned int fid, Bytes* content, bool* hasRules, Bytes* rules) const;
  // A static security environment `se` whose authentication template names
  // the PIN `pin` for user authentication (usage qualifier 08).
  void AddPinEnvironment(unsigned char se, unsigned char pin);
  // The card's static key: cipher "3DES_112", "AES" or "AES256" and the key
  // (16, 16 or 32 bytes). It replaces the key object of the SM key reference.
  bool SetSmKey(const std::string& cipher, const Bytes& key);
  // TokenInfo names Diffie-Hellman parameters (X9.42 domain parameters,
  // DER) under `reference` for secure messaging, and the static key only
  // with `withSmKey`. The card itself offers no Diffie-Hellman set-up.
  void SetDhParameters(const Bytes& x942Params, unsigned char reference, bool withSmKey);
  // How many mutual authentications succeeded, and whether a session stands.
  unsigned int MutualAuthentications() const { return m_mutualAuths; }
  bool SmActive() const { return m_sm.active; }

  // Diffie-Hellman secure messaging (cardsim_ias_dh.cpp): with an agreement
  // group set, MSE SET KAT (22 41 A6) with the host's public value under
  // `reference` opens a session and GET DATA of the key-agreement template
  // answers the card's public value; without one (the default) the card
  // offers no Diffie-Hellman set-up. A fault makes the card derive keys the
  // host cannot share, answer p - 1 as its value, or answer an empty value.
  enum class DhFault { kNone, kWrongKeys, kUnitValue, kEmptyValue };
  void SetDhAgreement(const Bytes& x942Params, unsigned char reference, DhFault fault = DhFault::kNone);
  unsigned int DhAgreements() const { return m_dhAgreements; }
  // The 1024-bit group with the 160-bit subgroup of RFC 5114 (section 2.1),
  // X9.42 domain parameters in DER.
  static const Bytes& Rfc5114Group1();
  // The 2048-bit groups of RFC 5114 with the 224-bit (section 2.2) and the
  // 256-bit (section 2.3) subgroup, X9.42 domain parameters in DER.
  static const Bytes& Rfc5114Group2048_224();
  static const Bytes& Rfc5114Group2048_256();

  // The GlobalPlatform secure channel of the personalisation agent
  // (cardsim_ias_gp.cpp): an SCP02 session (i = 35, key version 0x20, the
  // static keys of Scp02Card::StaticKey at first) opened by INITIALIZE UPDATE
  // and EXTERNAL AUTHENTICATE while the applet or the card manager is
  // selected; GET DATA 0066 answers the Card Recognition Data. Inside the
  // session (plain at level 0, with C-MAC and C-ENC above) PUT KEY replaces
  // the static keys (decrypted with the session DEK, answered with their
  // check values) and SET STATUS of the card manager to SECURED turns the
  // ATR's card-manager byte from 07 to 0F. The agent's session opens the
  // not activated card's files; a reset, another INITIALIZE UPDATE or a
  // failed check ends it. CARDSIM_IAS_REFUSE_ACTIVATE=1 makes ACTIVATE FILE
  // answer 6985.
  bool AgentAuthenticated() const { return m_gp.Authenticated(); }
  const Scp02Session& AgentSession() const { return m_gp; }
  // The card manager's life-cycle byte as the ATR shows it.
  unsigned char CardManagerState() const { return m_atr.size() >= 4 ? m_atr[m_atr.size() - 4] : 0; }
  void SetActivationRefused(bool on) { m_refuseActivation = on; }

private:
  // True when the command is the secure channel's (set-up, wrapped, PUT KEY,
  // SET STATUS, GET DATA 0066); `*answer` then holds the card's answer.
  bool GpCommand(const Bytes& apdu, Bytes* answer);
  Bytes GpPlain(const Bytes& apdu);
  Bytes GpPutKey(unsigned char p1, unsigned char p2, const Bytes& data);
  Bytes GpSetStatus(unsigned char p1, unsigned char p2);
  void GpFromEnvironment();
  Scp02Session m_gp;
  bool m_refuseActivation = false;

private:
  // True when the command belongs to the Diffie-Hellman set-up.
  bool DhCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2, const Bytes& data,
                 Bytes* answer);
  Bytes DhSetHostKey(const Bytes& data);
  Bytes DhCardPublicValue();
  // The agreement named by CARDSIM_IAS_DH (cardsim's personalised card).
  void DhFromEnvironment();
  Bytes m_dhParams;
  unsigned char m_dhRef = 0;
  DhFault m_dhFault = DhFault::kNone;
  Bytes m_dhCardPublic;
  unsigned int m_dhAgreements = 0;
  Bytes m_dhChain;  // the parts of a chained MSE SET KAT so far

private:
  enum Selected { SEL_NONE, SEL_APPLET, SEL_CM, SEL_OTHER };
  // Files are keyed by their path from the master file, two bytes a level
  // (3F00, 3F005015, 3F0050155032): one identifier may stand under several
  // directories, and a key's parent is the key shifted right by 16. Four
  // levels fit; a directory at the fourth takes no children.
  using FileKey = std::uint64_t;
  static constexpr FileKey kMfKey = 0x3F00;
  static FileKey Child(FileKey dir, unsigned int fid) { return dir << 16 | (fid & 0xFFFFu); }
  static FileKey ParentOf(FileKey key) { return key >> 16; }
  static bool TakesChildren(FileKey dir) { return (dir >> 48) == 0; }
  // The first directory of this identifier (the master file for 3F00), 0
  // when there is none.
  FileKey DirByFid(unsigned int fid) const;
  FileKey PutFile(FileKey dir, unsigned int fid, const Bytes& content, bool df);
  struct File {
    unsigned int fid = 0;
    bool df = false;
    unsigned char type = 1;  // file descriptor byte
    unsigned int size = 0;
    Bytes data;
    bool hasRules = false;  // created with an access-rule object
    Bytes rules;            // the value of its 8C object
  };
  struct Pin {
    std::string value;
    unsigned int tries = 3;
    unsigned int maxTries = 3;
    bool verified = false;
    bool noValue = false;
  };
  struct Env {
    unsigned char algorithm = 0;
    unsigned char key = 0;
  };

  Bytes SelectFile(unsigned char p1, unsigned char p2, const Bytes& data);
  Bytes Fcp(const File& f) const;
  Bytes Verify(unsigned char ref, const Bytes& data);
  Bytes Change(unsigned char p1, unsigned char ref, const Bytes& data);
  Bytes Reset(unsigned char p1, unsigned char ref, const Bytes& data);
  Bytes Decipher(const Bytes& data);
  Bytes Sign(const Bytes& data);
  Bytes InternalAuthenticate(const Bytes& data);
  Bytes ReadBinary(unsigned int offset, unsigned int le);
  Bytes Create(const Bytes& data);
  // Whether the file's rules allow the access mode (AM bit) now.
  bool Allowed(const File& f, unsigned char mode) const;
  bool ConditionMet(unsigned char scb) const;
  Bytes Dispatch(const Bytes& apdu);
  void SyncPin(unsigned int ref);
  Bytes StoreSdo(const Bytes& body);
  Bytes Generate(const Bytes& data);
  // An RSA key the host imported (the private object's CRT parts and the
  // public object's modulus and exponent under one reference): usable as a
  // generated pair once all its parts are written.
  void AdoptImportedRsa(unsigned int privateTag);
  // The EC pair of a private object that holds a scalar (88) and the
  // domain of a curve the card knows signs and derives once written; a
  // public object's point (86) that is not the scalar's keeps it unusable.
  void AdoptImportedEc(unsigned int privateTag);
  // The key an environment's reference names, of this type (EVP_PKEY_RSA or
  // EVP_PKEY_EC): a pair GENERATE made under the reference, else a built-in
  // key; null when there is none.
  EVP_PKEY* EnvKey(unsigned char templateTag, int type) const;
  bool KnownKey(unsigned char reference) const;
  EVP_PKEY* GeneratedFor(unsigned int sdoClass, unsigned char reference) const;
  Bytes ReadSdo(const Bytes& headerList);
  void Personalise();
  void WriteTokenInfo(bool smKey, const Bytes& dhParams, unsigned char dhRef, FileKey app = Child(kMfKey, 0x5015));
  Bytes MutualAuthenticate(const Bytes& data);
  Bytes Protected(const Bytes& apdu);

  // Static-key secure messaging: 0 two-key triple DES with the retail MAC,
  // 1 AES-128 and 2 AES-256 with CMAC.
  struct SmSession {
    bool active = false;
    int suite = 0;
    Bytes kEnc, kMac, ssc;
  };
  int m_smSuite = -1;
  Bytes m_smKey;
  unsigned char m_smEnvKey = 0;
  unsigned long m_smEnvAlgo = 0;
  Bytes m_challenge;
  SmSession m_sm;
  unsigned int m_mutualAuths = 0;

  Bytes m_atr;
  int m_model;
  bool m_installed = true;
  bool m_mf = true;
  bool m_personalized = true;
  Selected m_selected = SEL_NONE;
  std::map<FileKey, File> m_files;
  // Alter's refused reads and the contents before its first change.
  std::map<FileKey, std::uint16_t> m_refusedReads;
  std::map<FileKey, Bytes> m_beforeAlter;
  FileKey m_curDf = kMfKey;
  FileKey m_curEf = 0;  // 0: no elementary file selected
  std::map<unsigned char, Pin> m_pins;
  std::map<unsigned char, Env> m_env;  // by template tag (A4, B6, B8, A6)
  Bytes m_chain;
  bool m_chaining = false;
  std::uint32_t m_freeSpace = 0x00012345;
  bool m_freeSpaceWrongLe = false;
  std::vector<Bytes> m_puts;
  // SDO store: (SDO tag, part tag) -> components by tag; a part written whole
  // without components is kept under component tag 0.
  std::map<std::pair<unsigned int, unsigned int>, std::map<unsigned int, Bytes>> m_sdos;
  std::map<unsigned int, EVP_PKEY*> m_generated;
  unsigned int m_failTag = 0;
  std::uint16_t m_failSw = 0;
  Bytes m_putChain;
  Bytes m_pending;  // the rest of a long answer
  bool m_enforceRules = false;
  bool m_defaultSelected = false;  // installed with privilege 04 (model 5)
  // The directory each static environment was written in: the store is one
  // for the card, the card keeps one per directory.
  std::map<unsigned int, FileKey> m_sseDf;
  unsigned int m_selects = 0;
};

// Serves the card on cardsim's line protocol; with `twoApplications` the
// personalised card carries the second application (AddSecondApplication).
// With CARDSIM_IAS_CONTENTS naming a file, the card's Contents are written
// there after every command.
int RunIas(int model, bool twoApplications = false);

}  // namespace cardsim

#endif
