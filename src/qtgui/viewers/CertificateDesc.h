#pragma once
// One certificate found on a token: where it lives (slot, token, module), the
// identifier of its key, its DER and the parsed certificate. A plain value:
// copying copies every field, the certificate included.
#include <string>
#include <vector>

#include "signcert.h"

struct CertificateDesc {
  // Fixed-size fields as the module gives them: blank-padded, no terminator.
  char slotDescription[64] = {};
  char tokenManufacturer[32] = {};
  char tokenLabel[32] = {};
  char tokenModel[16] = {};
  char tokenSerialNumber[16] = {};
  // The CKA_ID bytes, any values, exact length.
  std::string keyId;
  std::vector<char> certificateDer;
  // As the interface delivers it: the path and its terminating zero byte.
  std::string modulePath;
  SignedCertificate certificate;
};
