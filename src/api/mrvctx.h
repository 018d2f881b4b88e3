#pragma once
// The context of the core: what one session of the API works with. It holds the
// database manager, the configuration manager and the signing profile it works
// for; later work adds the context's other managers.
// Header-only, so that every library above the database can include it without
// linking the API.
#include <memory>
#include <string>
#include <vector>

#include "src/db/dbmanager.h"
#include "src/src/certmgr.h"
#include "src/src/pathcache.h"
#include "src/src/cfgmgr.h"
#include "src/src/revmgr.h"
#include "libut/MemFile.h"
#include "src/src/report/infofile.h"
#include "src/src/netmgr.h"
#include "src/api/mrvrbg.h"
#include "src/src/certstore.h"
#include "src/src/keymgr.h"
#include "libut/ZirizException.h"

class MrvProfile;

struct MRVctx {
  MRVctx() { certManager.init(this); netManager.init(this); revManager.init(this); }
  MRVctx(const MRVctx&) = delete;
  MRVctx& operator=(const MRVctx&) = delete;

  // The operation report: an InfoFile over the context's memory stream. Declared
  // first so that it outlives the managers, which write to it.
  MemFile reportMem;
  InfoFile report{&reportMem};
  // The net store: certificates fetched from the network or taken from OCSP
  // responses, owned by the store.
  ListCertificateStore netStore;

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
  // The network manager: every network query of the context.
  NetworkManager netManager;
  // The key manager: the user's private-key operations and key-generation seed.
  KeyManager keyManager;
  // The state of an external PDF signature between its two calls; null unless
  // one is under way (the signature operations set and release it).
  struct ExternalSigCtx* extSigCtx = nullptr;
  // The verified-path cache (used while option 23 is on).
  CrtCache crtCache{this};
  // Server mode: recipients taken without path checks, no path by issuer and
  // serial number from local stores, no network download API.
  bool serverMode = false;
  // CRLs recorded in the net store. Held as copies: the revocation manager
  // deletes superseded CRLs of its lists, which must not leave this list
  // pointing at them.
  std::vector<std::shared_ptr<SignedCertRevList>> netStoreCrls;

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

  // PINs stored for the key manager, by kind: 1 signing token, 2 decryption
  // token, 8 additional trusted-CA store, 16 signing key. A PIN marked external
  // is entered outside the program (PIN pad, module). Never logged.
  struct StoredPin {
    KMPin value;
    bool stored = false;
    bool external = false;
  };
  StoredPin pins[4];
  // Seconds a PIN stays remembered after use; 0: forgotten once handed out.
  long pinRememberSeconds = 0;
  // Marks of the key manager: keep the cached signing PIN after use (set when
  // profile initialisation found it), user certificates present, profile ready.
  bool keepSignPin = false;
  bool userCertsPresent = false;
  bool profileReady = false;
  // The 20-byte seed of the key store.
  unsigned char seed[20] = {};

  ~MRVctx() { removePINs(); }

  static int pinSlot(int kind)
  {
    switch (kind) {
    case 1: return 0;
    case 2: return 1;
    case 8: return 2;
    case 16: return 3;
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
    pins[i].stored = pin != nullptr;
    if (pin != nullptr)
      pins[i].value.assign(pin, length);
    return true;
  }
  bool setPinExternal(int kind, bool external)
  {
    const int i = pinSlot(kind);
    if (i < 0 || kind == 8)
      return false;
    pins[i].external = external;
    return true;
  }
  // 0 with the stored PIN copied into `pin`, 0 with `external` set for a PIN
  // entered outside the program, 41 when none is stored. Unless `keep` (or
  // the signing PIN's mark, or a remembering time) holds, the stored PIN is
  // wiped once handed out.
  int getPIN(int kind, KMPin& pin, bool* external, bool keep)
  {
    const int i = pinSlot(kind);
    if (i < 0)
      throw ZirizException("Assertion 0 failed in src/api/mrvctx");
    StoredPin& p = pins[i];
    if (external != nullptr)
      *external = false;
    kmWipe(pin);
    if (p.external) {
      if (external != nullptr)
        *external = true;
      return 0;
    }
    if (!p.stored)
      return 41;
    pin.assign(p.value.data(), p.value.size());
    if (!keep && pinRememberSeconds == 0 && !(kind == 1 && keepSignPin)) {
      kmWipe(p.value);
      p.stored = false;
    }
    return 0;
  }
  // Wipes and forgets every stored PIN.
  void removePINs()
  {
    for (StoredPin& p : pins) {
      kmWipe(p.value);
      p.stored = false;
    }
  }
};
