#pragma once
// SigInfo: the verification result of one signature: status and reason, the
// signer's certification path, the signature time stamps as the verifier
// checked them, the reference time and the form. It owns the analysed
// signature (its SignatureProperties). Header-only.
#include <memory>
#include <vector>

#include "src/api/mrvobject.h"
#include "src/api/signatureproperties.h"
#include "src/src/certpath.h"
#include "src/src/timestamptoken.h"
#include "x509time.h"

class MsgInfoXml;

class SigInfo : public MRVObject {
public:
  SigInfo() = default;
  SigInfo(const SigInfo&) = delete;
  SigInfo& operator=(const SigInfo&) = delete;
  ~SigInfo() override { delete properties; }

  CertificatePath path;
  // The XML document's result that holds this signature; not owned.
  MsgInfoXml* xmlOwner = nullptr;
  // The analysed signature; owned.
  SignatureProperties* properties = nullptr;
  // 0 not verified, 1 not possible, 2 negative, 3 incomplete, 4 positive.
  long long status = 0;
  long long reason = 0;
  // Bit 0x1 qualified certificate, 0x2 qualified signature-creation device.
  long long signatureType = 0;
  std::vector<std::shared_ptr<TimeStampToken>> signatureTimeStamps;
  X509time referenceTime{TAG_UTCT_TIME};
  SignatureForm form = 0;
};
