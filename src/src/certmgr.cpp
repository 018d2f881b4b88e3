#include "certmgr.h"

void CertificateManager::init(MRVctx* ctx) { m_crtDb.init(ctx); }

void CertificateManager::clone(MRVctx* ctx) { m_crtDb.init(ctx); }
