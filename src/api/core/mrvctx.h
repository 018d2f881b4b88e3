#pragma once
// The context of the core: what one session of the API works with. It holds the
// database manager, the configuration manager and the signing profile it works
// for; later work adds the context's other managers.
// Header-only, so that every library above the database can include it without
// linking the API.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "src/db/dbmanager.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/validation/pathcache.h"
#include "src/src/config/cfgmgr.h"
#include "src/src/validation/revmgr.h"
#include "libut/MemFile.h"
#include "src/src/report/infofile.h"
#include "src/src/net/netmgr.h"
#include "src/api/core/mrvrbg.h"
#include "src/src/certstore/certstore.h"
#include "src/src/keys/keymgr.h"
#include "libut/ZirizException.h"
#include "src/api/core/trustdesc.h"
#include "src/api/pdf/extsigctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/zirizbuffer.h"

class MrvProfile;
class TimeStampToken;
class SignatureCrtValues;
class SignatureRevValues;

// The tag that marks a live context: a handle whose leading zero-terminated
// string differs is not a context.
inline constexpr char API_MAGIC[17] = "MRVctx:live:tag!";

struct MRVctx {
  MRVctx()
  {
    std::memcpy(magic, API_MAGIC, sizeof magic);
    certManager.init(this);
    netManager.init(this);
    revManager.init(this);
    // Last, so that a context whose construction fails is never a handle.
    MRVObject::enterTagged(this, typeid(MRVctx));
  }
  MRVctx(const MRVctx&) = delete;
  MRVctx& operator=(const MRVctx&) = delete;

  // API_MAGIC while the context lives; first, so that a handle can be tested.
  char magic[17] = {};

  // The trusted hierarchy and trusted roots of the last listing, and the time
  // for which signatures are verified (null: now). Owned; they end last.
  TypedPointerList<CADescription> caList{true};
  TypedPointerList<RootDescription> rootList{true};
  ASNgenTime* verifyTime = nullptr;
  PointerOwner<ASNgenTime> verifyTimeOwner{verifyTime};
  // The moment of validation that stands in for the system clock (null:
  // now); owned.
  ASNgenTime* currentTime = nullptr;
  PointerOwner<ASNgenTime> currentTimeOwner{currentTime};
  // Registered XSLT stylesheets this context may run in signature transforms.
  std::set<std::string> allowedXslt;

  // The operation report: an InfoFile over the context's memory stream. Declared
  // first so that it outlives the managers, which write to it.
  MemFile reportMem;
  MemFile& reportBuf = reportMem;
  InfoFile report{&reportMem};
  // The net store: certificates fetched from the network or taken from OCSP
  // responses, owned by the store.
  ListCertificateStore netStore;
  ListCertificateStore& netCertStore = netStore;

  DbManager dbManager;
  // The configuration of the context: its bound profile (owned there, and
  // mirrored in `profile` below while bound), options and algorithms.
  ConfigurationManager cfgManager;
  // The context's signing profile (not owned here) and where it is saved when it
  // changes: medium 0 the user's profile file, 1 the system-wide one, 2 the file
  // named by profilePath.
  MrvProfile* profile = nullptr;
  int profileMedia = 2;
  std::string profilePath;
  // The certificate manager, whose certificate database front (bound to this
  // context's database manager) the cursors and the search use.
  CertificateManager certManager;
  // The revocation manager that the search's status criterion asks.
  RevocationManager revManager;
  // The context's random generator (mrvRbgFillInt), the last error code of the
  // hardware device and the buffer in which mrvErrorText builds its texts.
  MrvRbg rbg;
  unsigned long lastDevError = 0;
  char errText[512] = {};
  // What the last interface call on the context left for its error text:
  // the call's result code and, when it failed, the failure text its thread
  // kept during the call (mrvErrorText shows it for that code alone).
  int lastCallCode = 0;
  std::string lastCallDetail;
  // The network manager: every network query of the context.
  NetworkManager netManager;
  // The key manager: the user's private-key operations and key-generation seed.
  KeyManager keyManager;
  // The state of an external PDF signature between its two calls; null unless
  // one is under way (the signature operations set and release it).
  struct ExternalSigCtx* extSigCtx = nullptr;
  // The validation data of the PDF under verification (its DSS and VRI
  // entries): set by the PDF verifier around one CMS verification call and
  // offered there as extra certificates and revocation data; not owned, null
  // otherwise. With verdictByCaller (set around it too) that verification
  // leaves the signature's verdict lines to the PDF verifier, which reports
  // the final result.
  struct PdfLtvValues {
    const SignatureCrtValues* certificates = nullptr;
    const SignatureRevValues* revocations = nullptr;
    bool verdictByCaller = false;
  } pdfLtvValues;
  // The document time-stamps of the PDF under verification or extension, in
  // document order; the CMS verification takes them as archive time-stamps.
  std::vector<std::shared_ptr<TimeStampToken>> docTimeStamps;
  // The verified-path cache (used while option 23 is on).
  CrtCache crtCache{this};
  // Server mode: recipients taken without path checks, no path by issuer and
  // serial number from local stores, no network download API.
  bool serverMode = false;
  // CRLs recorded in the net store. Held as copies: the revocation manager
  // deletes superseded CRLs of its lists, which must not leave this list
  // pointing at them.
  std::vector<std::shared_ptr<SignedCertRevList>> netStoreCrls;

  // Held by mrvCloneCtx for its whole run over this context as the source:
  // clones of one context made from several threads at once take turns, since
  // each one resets the source's report, empties its net store and draws from
  // its generator.
  std::mutex cloneLock;

  // Set from any thread by mrvCancelPendingCalls: while it is true the
  // network waits of this context's calls end at once, and a call that
  // failed then answers 165.
  std::atomic<bool> callsCancelled{false};

  // The warning mask of the current call (WARN_* bits, src/api/core/mrvcodes.h).
  unsigned long warnings = 0;
  // The user's signing certificate, owned; loaded by authentication.
  SignedCertificate* userCert = nullptr;
  // 1 once initialisation built the managers; 1 once authentication succeeded
  // (operations that need keys return 22 while it is 0).
  std::int32_t initDone = 0;
  std::int32_t authDone = 0;
  // What the context can do: 0x1 verify, 0x2 sign, 0x4 encrypt, 0x8 decrypt.
  std::uint32_t funAvailable = 0;
  // Keep a PIN read from the cache after use.
  bool keepPins = false;
  // Unprotecting returns without building signature information.
  bool skipSigInfo = false;
  // The input file's base name while a file is protected (not owned), for the
  // attachment header; null otherwise.
  const char* attachName = nullptr;
  // The input file's path while a file form reads a signed file (not
  // owned), so that an XML signature finds its detached files beside it;
  // null otherwise.
  const char* inputPath = nullptr;
  // Set while the second pass of a sign-then-encrypt protection runs.
  bool secondPass = false;

  // With option 49 on, keeps a copy of a certificate fetched from the network
  // unless the net store holds one with the same issuer and serial number.
  void addCertToNetStore(SignedCertificate& cert)
  {
    if (cfgManager.getIntOpt(49) == 0)
      return;
    SignedCertificate held;
    if (netStore.find(held, cert.tbsCertificate.issuer, cert.tbsCertificate.serialNumber) == 0)
      return;
    netStore.AddTail(new SignedCertificate(cert));
  }
  void addCRLToNetStore(const SignedCertRevList* crl)
  {
    for (const auto& c : netStoreCrls)
      if (RevocationManager::compareCRL(c.get(), crl))
        return;
    auto copy = std::make_shared<SignedCertRevList>();
    *copy = *crl;
    netStoreCrls.push_back(std::move(copy));
  }
  // Moves the net store into the databases: 0, 100 or 158; what was not moved
  // stays for the next attempt (defined in src/api/core/installapi.cpp).
  int moveFromNetStoreToDB();
  // Replaces userCert with a copy of the key manager's signing certificate:
  // 0, or 72 when it holds none (defined in src/api/core/installapi.cpp).
  int loadUserCertificate();

  // PINs stored for the key manager, by kind: 1 signing token, 2 decryption
  // token, 8 additional trusted-CA store, 16 signing key, 64 remote-seal
  // password. A PIN marked external is entered outside the program (PIN pad,
  // module). Never logged.
  struct StoredPin {
    KMPin value;
    bool stored = false;
    bool external = false;
    // When the PIN was stored (seconds since the epoch), 0 when none is.
    long long storedAt = 0;
    // The signing token's label (profile attribute 5) when a signing PIN
    // (kinds 1 and 16) was stored: it serves that token only.
    std::string tokenLabel;
  };
  StoredPin pins[5];
  // When the signing PIN was first stored in this session, 0 when not.
  long long sessionStart = 0;
  // Seconds a PIN stays remembered after use; 0: forgotten once handed out.
  long pinRememberSeconds = 0;
  // Marks of the key manager: keep the cached signing PIN after use (set when
  // profile initialisation found it), user certificates present, profile ready.
  bool keepSignPin = false;
  bool userCertsPresent = false;
  bool profileReady = false;
  // The 20-byte seed of the key store.
  unsigned char seed[20] = {};

  ~MRVctx()
  {
    for (mrvframe::CallContexts* call = mrvframe::innermostCall; call != nullptr; call = call->outer)
      for (int i = 0; i < call->count; ++i)
        if (call->ctx[i] == this)
          call->ctx[i] = nullptr;
    MRVObject::leaveTagged(this);
    delete extSigCtx;
    extSigCtx = nullptr;
    delete userCert;
    userCert = nullptr;
    removePINs();
    std::memset(magic, 0, sizeof magic);
  }

  static int pinSlot(int kind)
  {
    switch (kind) {
    case 1: return 0;
    case 2: return 1;
    case 8: return 2;
    case 16: return 3;
    case 64: return 4;
    default: return -1;
    }
  }
  // Stores (a null pin removes) the PIN of a kind; false for an unknown kind.
  bool setPIN(int kind, const char* pin, std::size_t length)
  {
    const int i = pinSlot(kind);
    if (i < 0)
      return false;
    kmWipe(pins[i].value);
    keyManager.forgetPinCopy(kind);
    pins[i].stored = pin != nullptr;
    pins[i].storedAt = pin != nullptr ? static_cast<long long>(std::time(nullptr)) : 0;
    pins[i].tokenLabel = signTokenLabel();
    if (pin != nullptr)
      pins[i].value.assign(pin, length);
    return true;
  }
  // The signing token's label in the profile (attribute 5), "" without one.
  std::string signTokenLabel() const
  {
    std::string label;
    const MrvProfile* profile = cfgManager.getProfile();
    if (profile == nullptr || profile->getAttr(5, label) != 0)
      return std::string();
    return label;
  }
  // Whether the stored signing PIN of `kind` (1 or 16) was stored for another
  // token than the profile's signing token now: such a PIN is not offered.
  bool pinOfAnotherToken(int kind) const
  {
    const int i = pinSlot(kind);
    return (kind == 1 || kind == 16) && i >= 0 && pins[i].stored && pins[i].tokenLabel != signTokenLabel();
  }
  bool setPinExternal(int kind, bool external)
  {
    const int i = pinSlot(kind);
    if (i < 0 || kind == 8)
      return false;
    pins[i].external = external;
    return true;
  }
  // Whether the PIN of slot `i` was stored longer ago than the remembering
  // time allows at `now` (seconds since the epoch): option 5 in minutes less
  // the margin of option 50. A PIN that serves one use (option 5 at 0) and a
  // PIN without a storing time have no age limit here.
  bool pinOutlived(int i, long long now) const
  {
    const StoredPin& p = pins[i];
    const long long rememberMinutes = cfgManager.getIntOpt(5);
    if (!p.stored || p.storedAt == 0 || rememberMinutes == 0)
      return false;
    const long long limit = rememberMinutes * 60 - cfgManager.getIntOpt(50);
    return now - p.storedAt > limit;
  }
  // 0 with the stored PIN copied into `pin`; 0 with `external` set and `pin`
  // untouched for a PIN that the device asks for itself (the profile's PIN-pad
  // flag 21 or 22 while flag 29 leaves them to the module, or a PIN marked
  // external); 41 when none is stored. A PIN kept past its remembering time
  // (pinOutlived) is wiped and answers 41, whoever asks. Unless `keep`,
  // option 5, `keepPins` or the signing PIN's mark holds, the PIN is erased
  // once handed out, so that a PIN entered for one use serves exactly one use.
  int getPIN(int kind, KMPin& pin, bool* external, bool keep)
  {
    const int i = pinSlot(kind);
    if (i < 0)
      throw ZirizException("Assertion 0 failed in src/api/mrvctx");
    StoredPin& p = pins[i];
    if (external != nullptr)
      *external = false;
    if (kind == 1 || kind == 2 || kind == 16) {
      if (p.external || pinPadByProfile(kind == 2 ? 22 : 21)) {
        if (external != nullptr)
          *external = true;
        return 0;
      }
    }
    if (p.stored && (pinOfAnotherToken(kind) || pinOutlived(i, static_cast<long long>(std::time(nullptr))))) {
      kmWipe(p.value);
      keyManager.forgetPinCopy(kind);
      p.stored = false;
      p.storedAt = 0;
    }
    if (!p.stored)
      return 41;
    kmWipe(pin);
    pin.assign(p.value.data(), p.value.size());
    const bool kept = keep || keepPins || pinRememberSeconds != 0 || cfgManager.getIntOpt(5) != 0 ||
                      (kind == 1 && keepSignPin);
    if (!kept) {
      kmWipe(p.value);
      p.stored = false;
      p.storedAt = 0;
    }
    return 0;
  }
  // Whether the profile says that the device takes the PIN of flag `flagId`
  // (21 signing, 22 decryption) on its own PIN pad: only while flag 29 leaves
  // the two flags to the module. A flag not 8 bytes long is a fault.
  bool pinPadByProfile(long flagId) const
  {
    const MrvProfile* profile = cfgManager.getProfile();
    if (profile == nullptr)
      return false;
    auto flag = [profile](long id, bool& on) {
      char v[8] = {};
      long length = sizeof v;
      if (profile->getAttr(id, v, &length) != 0)
        return false;
      if (length != static_cast<long>(sizeof v))
        throw ZirizException("Assertion valLen == sizeof(externPinL) failed in src/api/mrvctx");
      std::int64_t x = 0;
      std::memcpy(&x, v, sizeof x);
      on = x != 0;
      return true;
    };
    bool configured = false;
    if (flag(29, configured) && configured)
      return false;
    bool pad = false;
    return flag(flagId, pad) && pad;
  }
  // Wipes and forgets every stored PIN, and the key manager's copies of them.
  void removePINs()
  {
    keyManager.forgetPinCopies();
    for (StoredPin& p : pins) {
      kmWipe(p.value);
      p.stored = false;
      p.storedAt = 0;
    }
    sessionStart = 0;
  }
};

// 20 for a null handle, 21 for one that is no live context (asked of the
// handle registry, so that no other memory is read) or whose tag is gone,
// else 0.
inline int checkMRVctx(const void* ctx)
{
  if (ctx == nullptr)
    return 20;
  const std::type_info* kind = MRVObject::kindOf(ctx);
  if (kind == nullptr || *kind != typeid(MRVctx))
    return 21;
  if (std::strncmp(static_cast<const char*>(ctx), API_MAGIC, sizeof API_MAGIC) != 0)
    return 21;
  return 0;
}

// The reset at the start of a call: the report emptied (its memory released)
// and the warning mask cleared.
inline void resetApiCtx(MRVctx* ctx)
{
  ctx->reportMem.free_mem();
  ctx->warnings = 0;
}
