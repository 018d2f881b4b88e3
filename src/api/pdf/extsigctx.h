#pragma once
// The state of a PDF signature whose value is made outside the system,
// between its two calls; held by MRVctx::extSigCtx.
#include <ctime>
#include <memory>
#include <string>

#include "signerinfo.h"

class SignedCertificate;

struct ExternalSigCtx {
  // The signer information under construction.
  std::unique_ptr<SignerInfo> signerInfo;
  const SignedCertificate* certificate = nullptr;
  // The digest the engine leaves for the outside signer in the document flow.
  std::string digestForExternalSignature;
  // The outside signature value, set before the second run of that flow.
  std::string externalSignature;
  // 0 until the first signing run stores it; later runs reuse it.
  std::time_t signingTime = 0;
  // Made by the document flow (the digest of a whole prepared update, then
  // the update again with the outside value): only then does a PDF signing
  // through the context capture or complete instead of signing itself.
  bool documentFlow = false;
};
