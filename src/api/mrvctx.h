#pragma once
// The context of the core: what one session of the API works with. It holds the
// database manager, the configuration manager and the signing profile it works
// for; later work adds the context's other managers.
// Header-only, so that every library above the database can include it without
// linking the API.
#include <string>

#include "src/db/dbmanager.h"
#include "src/src/certmgr.h"
#include "src/src/cfgmgr.h"
#include "src/src/revmgr.h"
#include "libut/MemFile.h"
#include "src/src/report/infofile.h"
#include "src/src/netmgr.h"
#include "src/api/mrvrbg.h"
#include "src/src/certstore.h"
#include "src/src/keymgr.h"

class MrvProfile;

struct MRVctx {
  MRVctx() { certManager.init(this); netManager.init(this); }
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
};
