#pragma once
// What the file and memory forms share when they route an XML document to the
// XML signature engine: the context's owner, an added XAdES signer, and Base64
// text read and answered around the work.
#include <memory>

#include "libut/Base64File.h"
#include "libut/MemFile.h"
#include "src/api/messages/fileforms.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/core/optapi_int.h"
#include "src/db/ServerUsage.h"

namespace xmlroute {

struct XmlCtxFree {
  void operator()(MVxmlCtx* c) const { (void)mvXmlFreeCtx(c); }
};
using XmlCtxPtr = std::unique_ptr<MVxmlCtx, XmlCtxFree>;

// A context for an added signer: XAdES, the signer's certificate in KeyInfo,
// and the commitment type of option 28 when it is set.
inline int newSignerCtx(MRVctx* ctx, XmlCtxPtr& xml)
{
  constexpr long kOptCommitmentType = 28;
  MVxmlCtx* raw = nullptr;
  int rc = mvXmlCreateCtx(&raw);
  if (rc != 0)
    return rc;
  xml.reset(raw);
  const int xades = 1;
  const int keyInfo = 6;
  if ((rc = mvXmlSetOption(xml.get(), 0, &xades, sizeof xades)) != 0 ||
      (rc = mvXmlSetOption(xml.get(), 1, &keyInfo, sizeof keyInfo)) != 0)
    return rc;
  long commitment = 0;
  if ((rc = mrvGetOptionInt(ctx, kOptCommitmentType, &commitment)) != 0)
    return rc;
  if (commitment != 0) {
    const int value = static_cast<int>(commitment);
    if ((rc = mvXmlSetOption(xml.get(), 3, &value, sizeof value)) != 0)
      return rc;
  }
  return 0;
}

// The XML layer's checks of an added signature, then the signature under a
// key session. Made here rather than through the layer's entry point, which
// would start the report afresh inside the calling operation's report.
inline int addSigner(MRVctx* ctx, MVxmlCtx* xml, MVxmlDoc* doc, int timeStampSignature)
{
  if ((ctx->funAvailable & 0x2) == 0)
    return 25;
  if ((ctx->keyManager.keyFlags & (KMF_SIGN_KEY | KMF_SIGN_CRT)) != (KMF_SIGN_KEY | KMF_SIGN_CRT))
    return 30;
  if (timeStampSignature != 0 && !ctx->netManager.isAvailable(static_cast<ServerUsage>(3), nullptr)) {
    reportFormError(ctx, "Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem.");
    return 125;
  }
  std::unique_ptr<SessionGuard> guard;
  int rc = openKeySession(ctx, MSG_SIGN, guard);
  if (rc != 0)
    return rc;
  return xml->addSign(ctx, doc, timeStampSignature != 0);
}

// Base64 text in: the input is read through a decoder and the result encoded
// in lines of 64 once it is complete.
template <class F>
int throughBase64(bool base64, GenericFile* in, GenericFile* out, F&& run)
{
  if (!base64)
    return run(in, out);
  Base64File decoder(in, 64, 0);
  MemFile binary;
  const int rc = run(&decoder, &binary);
  if (rc > 10)
    return rc;
  Base64File encoder(out, 64, 0);
  if (binary.set_pos(0) != 0 || binary.copyTo(encoder) != 0 || encoder.flush() != 0)
    return 62;
  return rc;
}

}  // namespace xmlroute
