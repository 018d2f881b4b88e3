// One enveloping XML signature job as a program that starts, works and ends,
// through the C interface alone, as a caller's program runs it, so that its
// peak resident set and processor time can be taken from outside:
//
//   xml_envelop_once sign KEYFILE CONTENT OUTPUT
//       the PKCS#12 key file opened with a log-in, then an enveloping
//       signature of the binary CONTENT (SHA-256) of the kind a caller gets
//       by default (with its signed properties), made and saved;
//   xml_envelop_once verify KEYFILE ROOTS CRL SIGNED
//       the signature verified by the public verification call: its
//       references and value, the signer's path to one of ROOTS and its
//       revocation against CRL.
//
// The key file's password comes from MRV_KEY_PASSWORD; no network. A
// verification holds when every signature is positive, or incomplete only
// for want of a CRL issued after the signing time (which a fresh signature
// without a time-stamp cannot have). Exit status 0 on success, 1 otherwise,
// 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/api/core/calist.h"
#include "src/api/core/crlapi.h"
#include "src/api/core/crtapi.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/installapi.h"
#include "src/api/core/mrventry.h"
#include "src/api/core/mrvlog.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/resultapi.h"
#include "src/api/xml/mvxmlapi.h"
#include "src/src/profiles/mrvprofile.h"

namespace {

// Options: 15 the digest (4: SHA-256), 18 no network.
enum { kOptHash = 15, kHashSha256 = 4, kOptNoNetwork = 18 };
enum { kStatusIncomplete = 3, kStatusPositive = 4, kReasonCrlTooOld = 11 };

bool ok(int rc) { return rc == 0 || rc == 10; }

int say(MRVctx* ctx, const char* what, int rc)
{
  std::fprintf(stderr, "xml_envelop_once: %s: %d %s\n", what, rc, ctx != nullptr ? mrvReportText(ctx) : "");
  return 1;
}

int setText(MrvProfile* p, long attr, const char* text)
{
  return mrvSetProfileAttr(p, attr, text, static_cast<long>(std::strlen(text)));
}

// A context of the key file off the network, logged in when `logIn`.
MRVctx* open(const char* keyFile, bool logIn)
{
  const char* password = std::getenv("MRV_KEY_PASSWORD");
  MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  if (password == nullptr || profile == nullptr || setText(profile, MRVPROFILE_ATTR_NAME, "XML_ENVELOP_ONCE") != 0 ||
      setText(profile, MRVPROFILE_ATTR_PKCS12_FILE, keyFile) != 0 ||
      setText(profile, MRVPROFILE_ATTR_DB_TYPE, "w pamieci") != 0) {
    if (profile != nullptr)
      mrvDeleteObject(profile);
    return nullptr;
  }
  MRVctx* ctx = nullptr;
  if (mrvInitEx(&ctx, profile) > 10 || ctx == nullptr)
    return nullptr;
  int rc = mrvSetOption(ctx, kOptNoNetwork, 1);
  if (rc == 0 && logIn) {
    rc = mrvStorePIN(ctx, MRV_PIN_SIGN_TOKEN, password);
    if (rc == 0)
      rc = mrvAuthenticateEx(ctx, 0);
    if (ok(rc))
      rc = mrvSetOption(ctx, kOptHash, kHashSha256);
  }
  if (!ok(rc)) {
    say(ctx, "log-in", rc);
    mrvDeinit(ctx);
    return nullptr;
  }
  return ctx;
}

int sign(MRVctx* ctx, const char* content, const char* output)
{
  MVxmlCtx* x = nullptr;
  MVxmlDoc* doc = nullptr;
  MVxmlRef* ref = nullptr;
  int rc = mvXmlCreateCtx(&x);
  if (rc == 0)
    rc = mvXmlLoadDocFile(x, content, XML_DOC_BINARY, &doc);
  if (rc == 0)
    rc = mvXmlAddEnvelopingRef(doc, 0, &ref);
  if (rc == 0)
    rc = mvXmlSign(ctx, x, nullptr, nullptr, 0);
  if (ok(rc))
    rc = mvXmlSaveFile(x, output);
  if (x != nullptr)
    mvXmlFreeCtx(x);
  return ok(rc) ? 0 : say(ctx, "sign", rc);
}

int trust(MRVctx* ctx, const char* roots, const char* crl)
{
  CertificateList* list = nullptr;
  int rc = mrvAllocateCertsFromFile(roots, 1, &list);
  long n = 0;
  if (rc == 0)
    rc = mrvNofCertsOnList(list, &n);
  for (long i = 0; rc == 0 && i < n; ++i) {
    SignedCertificate* c = nullptr;
    rc = mrvGetCopyOfCertFromList(list, i, &c);
    if (rc == 0)
      rc = mrvInstallRoot(ctx, c, KM_LOCATION_CONTEXT, 0);
    if (c != nullptr)
      mrvDeleteObject(c);
  }
  if (list != nullptr)
    mrvDeleteObject(list);
  if (rc == 0)
    rc = mrvInstallFileCrl(ctx, crl, 1);
  return rc == 0 && n > 0 ? 0 : say(ctx, "roots and CRL", rc);
}

int verify(MRVctx* ctx, const char* roots, const char* crl, const char* path)
{
  if (trust(ctx, roots, crl) != 0)
    return 1;
  MVxmlCtx* x = nullptr;
  MVxmlDoc* doc = nullptr;
  MsgInfoXml* info = nullptr;
  long count = 0;
  int rc = mvXmlCreateCtx(&x);
  if (rc == 0)
    rc = mvXmlLoadDocFile(x, path, XML_DOC_XML, &doc);
  if (rc == 0)
    rc = mvXmlVerify(ctx, x, doc, nullptr, &info);
  if (rc == 0)
    rc = mvXmlGetMessageSignatureCount(info, &count);
  bool good = rc == 0 && count > 0;
  for (long i = 0; good && i < count; ++i) {
    SigInfo* sig = nullptr;
    long status = 0, qual = 0, reason = 0;
    good = mvXmlGetMessageSignature(info, i, &sig) == 0 && mrvSignatureStatus(sig, &status, &qual, &reason) == 0 &&
           (status == kStatusPositive || (status == kStatusIncomplete && reason == kReasonCrlTooOld));
    if (!good)
      std::fprintf(stderr, "xml_envelop_once: signature %ld: status %ld, reason %ld\n", i, status, reason);
  }
  if (info != nullptr)
    mrvDeleteObject(info);
  if (x != nullptr)
    mvXmlFreeCtx(x);
  return good ? 0 : say(ctx, "verify", rc);
}

}  // namespace

int main(int argc, char** argv)
{
  const bool signing = argc == 5 && std::strcmp(argv[1], "sign") == 0;
  const bool verifying = argc == 6 && std::strcmp(argv[1], "verify") == 0;
  if (!signing && !verifying) {
    std::fprintf(stderr, "usage: xml_envelop_once sign KEYFILE CONTENT OUTPUT | verify KEYFILE ROOTS CRL SIGNED\n"
                         "  (password in MRV_KEY_PASSWORD)\n");
    return 2;
  }
  MRVctx* ctx = open(argv[2], signing);
  if (ctx == nullptr)
    return 1;
  const int result = signing ? sign(ctx, argv[3], argv[4]) : verify(ctx, argv[3], argv[4], argv[5]);
  mrvCleanPIN(ctx, MRV_PIN_ALL);
  return mrvDeinit(ctx) == 0 ? result : 1;
}
