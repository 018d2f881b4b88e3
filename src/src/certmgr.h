// The certificate manager of a context: owns the context's certificate database
// front and binds it to the context's database manager.
#ifndef SRC_CERTMGR_H
#define SRC_CERTMGR_H

#include "crtdb.h"

struct MRVctx;

class CertificateManager {
public:
  CertificateManager() = default;
  CertificateManager(const CertificateManager&) = delete;
  CertificateManager& operator=(const CertificateManager&) = delete;

  // Binds the front to the context (when the context is built).
  void init(MRVctx* ctx);
  // Binds the front to a cloned context's own database manager.
  void clone(MRVctx* ctx);

  CrtDb& crtDb() { return m_crtDb; }

private:
  CrtDb m_crtDb;
};

#endif
