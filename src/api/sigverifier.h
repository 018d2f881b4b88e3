#pragma once
// The verifier of certificates and signatures, as far as the code under the
// API uses it: the status of one certificate at the current time, from the
// path the certificate manager builds and verifies. Header-only, so that the
// TLS code in src/src can call it without linking the API.
#include "src/api/MrvApiException.h"
#include "src/api/certinfo.h"
#include "src/api/mrvctx.h"

class SignatureVerifier {
public:
  explicit SignatureVerifier(MRVctx* context) : ctx(context)
  {
    if (ctx == nullptr)
      throw MrvApiException(20);
    useSystemCertificates = ctx->cfgManager.getIntOpt(54) != 0;
  }

  // Builds the certificate's path and verifies it; status and reason go into
  // `info` (4 positive, 3 incomplete, 2 negative, 1 not possible), the path
  // into its certification path. The times are not used here: the check runs
  // at the current time.
  void verifyCrtStatus(CertInfo* info, const SignedCertificate* cert, const ASNgenTime* = nullptr,
                       const ASNgenTime* = nullptr)
  {
    if (info == nullptr || cert == nullptr)
      throw MrvApiException(20);
    info->status = CertInfo::STATUS_POSITIVE;
    info->reason = CertInfo::REASON_NONE;
    info->path.clear();
    SignedCertificate subject(*cert);
    CertificateManager& cm = ctx->certManager;
    const int built = cm.findPath(info->path, subject, PATH_TYPE_CERTIFICATE, false, nullptr, useSystemCertificates);
    switch (built) {
    case CertificateManager::CM_OK:
      break;
    case CertificateManager::CM_NO_MEMORY:
      throw MrvApiException(100);
    case CertificateManager::CM_DB_ERROR:
      throw MrvApiException(158);
    case CertificateManager::CM_NO_PATH:
    case CertificateManager::CM_NOT_FOUND:
      info->status = CertInfo::STATUS_NOT_POSSIBLE;
      info->reason = CertInfo::REASON_NO_PATH;
      return;
    default:
      throw MrvApiException(141);
    }
    // In TLS mode the revocation check is not held to evidence issued after
    // the time checked.
    const int verified = cm.verifyPath(info->path, nullptr, nullptr, tlsMode == 0, PATH_TYPE_CERTIFICATE, nullptr,
                                       nullptr, false, nullptr, nullptr, nullptr);
    if (verified == CertificateManager::CM_NO_MEMORY)
      throw MrvApiException(100);
    judgeItems(*info, verified);
  }

  // Use the system's certificates while building the path.
  bool useSystemCertificates = false;
  // 1 while checking a TLS peer.
  int tlsMode = 0;

private:
  // The status from the items the path verification marked: the first item
  // that failed decides.
  static void judgeItems(CertInfo& info, int verified)
  {
    const int n = info.path.GetCount();
    for (int i = 0; i + 1 < n; ++i) {
      const CertificateItem* item = info.path.at(i);
      switch (item->certStatus) {
      case CRT_STATUS_REVOKED:
        set(info, CertInfo::STATUS_NEGATIVE, CertInfo::REASON_REVOKED);
        return;
      case CRT_STATUS_EXPIRED:
      case CRT_STATUS_NOT_YET_VALID:
        set(info, CertInfo::STATUS_NEGATIVE, CertInfo::REASON_VALIDITY);
        return;
      case CRT_STATUS_SUSPENDED:
        set(info, CertInfo::STATUS_INCOMPLETE, CertInfo::REASON_SUSPENDED);
        return;
      default:
        break;
      }
      switch (item->revocationCheck) {
      case REV_NO_EVIDENCE:
      case REV_CRL_FAILED:
        set(info, CertInfo::STATUS_INCOMPLETE, CertInfo::REASON_NO_CRL);
        return;
      case REV_EVIDENCE_EXPIRED:
        set(info, CertInfo::STATUS_INCOMPLETE, CertInfo::REASON_CRL_OUTDATED);
        return;
      case REV_EVIDENCE_TOO_OLD:
      case REV_EVIDENCE_TOO_OLD_AND_EXPIRED:
        set(info, CertInfo::STATUS_INCOMPLETE, CertInfo::REASON_CRL_TOO_OLD);
        return;
      default:
        break;
      }
      if (verified != CertificateManager::CM_OK && item->certStatus == CRT_STATUS_UNKNOWN) {
        set(info, CertInfo::STATUS_INCOMPLETE, CertInfo::REASON_OTHER);
        return;
      }
    }
    if (verified != CertificateManager::CM_OK)
      set(info, CertInfo::STATUS_NEGATIVE, CertInfo::REASON_OTHER);
  }
  static void set(CertInfo& info, int status, int reason)
  {
    info.status = status;
    info.reason = reason;
  }

  MRVctx* ctx;
};
