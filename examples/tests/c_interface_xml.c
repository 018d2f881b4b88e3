/* The results of XML signature verification as a C caller reads them: the
   message and each signature through the typed calls of mvxmlapi.h, then the
   signature calls of resultapi.h, with no cast anywhere.

     example_c_interface_xml KEYFILE ROOTS CRL sign SIGNED TAMPERED
     example_c_interface_xml KEYFILE ROOTS CRL verify [--at YYYYMMDDHHMMSS] FILE...

   sign writes an enveloped signature to SIGNED and the same file with its
   signed text changed to TAMPERED. verify verifies each FILE (with --at, at
   that time: mrvSetVerifyTime) and prints per signature

     FILE sig I: message M status S reason R signer DN serial HEX time T index K

   and FILE.signer.der, the signer's certificate as the result gives it (no
   signer: "signer - serial -", no file). The refusals of the typed calls
   print "refusals: ok". The key file's password comes from MRV_KEY_PASSWORD.
   Exit codes: 0 every call answered as it should, 1 otherwise, 2 a usage
   error. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "src/api/core/crlapi.h"
#include "src/api/core/crtapi.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/errtextapi.h"
#include "src/api/core/mrvcapi.h"
#include "src/api/core/mrvlog.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/resultapi.h"
#include "src/api/xml/mvxmlapi.h"
#include "src/src/profiles/mrvprofile.h"

/* Option 18: no network (no CRL or certificate downloads). */
enum { kOptionOffline = 18 };

static int gFailures;

/* A call's answer: 0 or 10 holds; anything else is said with the call and
   counted. */
static int good(MRVctx* ctx, const char* call, int rc)
{
  if (rc == 0 || rc == 10)
    return 1;
  fprintf(stderr, "  %s: %d %s\n", call, rc, ctx != NULL ? mrvErrorText(ctx, rc) : "");
  const char* report = ctx != NULL ? mrvReportText(ctx) : NULL;
  if (report != NULL && report[0] != '\0')
    fprintf(stderr, "  report: %s\n", report);
  ++gFailures;
  return 0;
}
#define CHECK(ctx, call) good((ctx), #call, (call))

/* A refusal the header names: the call answers `wanted`. */
static int refused(const char* call, int rc, int wanted)
{
  if (rc == wanted)
    return 1;
  fprintf(stderr, "  %s: %d (wanted %d)\n", call, rc, wanted);
  ++gFailures;
  return 0;
}
#define REFUSED(call, wanted) refused(#call, (call), (wanted))

static int setText(MrvProfile* p, long attr, const char* text)
{
  return mrvSetProfileAttr(p, attr, text, (long)strlen(text));
}

/* A context of the key file, authenticated and off the network, with the
   roots and the CRL. */
static MRVctx* openContext(const char* keyFile, const char* roots, const char* crl, const char* password)
{
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  if (p == NULL)
    return NULL;
  if (!CHECK(NULL, setText(p, MRVPROFILE_ATTR_NAME, "C_INTERFACE_XML")) ||
      !CHECK(NULL, setText(p, MRVPROFILE_ATTR_PKCS12_FILE, keyFile)) ||
      !CHECK(NULL, setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci"))) {
    CHECK(NULL, mrvDeleteObject(p));
    return NULL;
  }
  MRVctx* ctx = NULL;
  if (!CHECK(NULL, mrvInitEx(&ctx, p)))
    return NULL;
  CertificateList* list = NULL;
  long n = 0;
  int ok = CHECK(ctx, mrvSetOption(ctx, kOptionOffline, 1)) &&
           CHECK(ctx, mrvStorePIN(ctx, MRV_PIN_SIGN_TOKEN, password)) && CHECK(ctx, mrvAuthenticateEx(ctx, 0)) &&
           CHECK(ctx, mrvAllocateCertsFromFile(roots, MRV_CERT_LIST_CONCATENATED, &list)) &&
           CHECK(ctx, mrvNofCertsOnList(list, &n)) && n > 0;
  for (long i = 0; ok && i < n; ++i) {
    SignedCertificate* c = NULL;
    ok = CHECK(ctx, mrvGetCopyOfCertFromList(list, i, &c)) &&
         CHECK(ctx, mrvInstallRoot(ctx, c, KM_LOCATION_CONTEXT, 0));
    if (c != NULL)
      ok = CHECK(ctx, mrvDeleteObject(c)) && ok;
  }
  if (list != NULL)
    ok = CHECK(ctx, mrvDeleteObject(list)) && ok;
  ok = ok && CHECK(ctx, mrvInstallFileCrl(ctx, crl, 1));
  if (!ok) {
    CHECK(ctx, mrvDeinit(ctx));
    return NULL;
  }
  return ctx;
}

static int writeFile(const char* path, const void* p, long n)
{
  FILE* f = fopen(path, "wb");
  if (f == NULL)
    return 0;
  const int ok = fwrite(p, 1, (size_t)n, f) == (size_t)n;
  return fclose(f) == 0 && ok;
}

/* An enveloped signature over the whole document, saved to `signedPath`;
   the same bytes with the signed text changed go to `tamperedPath`. */
static int signBoth(MRVctx* ctx, const char* signedPath, const char* tamperedPath)
{
  static const char doc[] = "<Doc><Data>signed from C</Data></Doc>";
  static const char signedText[] = "signed from C", changedText[] = "change from C";
  MVxmlCtx* x = NULL;
  MVxmlDoc* d = NULL;
  MVxmlRef* ref = NULL;
  const int plain = 0;
  void* out = NULL;
  unsigned long len = 0;
  int ok = CHECK(ctx, mvXmlCreateCtx(&x)) &&
           CHECK(ctx, mvXmlSetOption(x, MVXML_OPT_SIGNATURE_KIND, &plain, (long)sizeof plain)) &&
           CHECK(ctx, mvXmlLoadDocMem(x, doc, (long)(sizeof doc - 1), "doc.xml", XML_DOC_XML, &d)) &&
           CHECK(ctx, mvXmlAddEnvelopedRef(d, NULL, &ref)) && CHECK(ctx, mvXmlSign(ctx, x, d, "xpointer(/Doc)", 0)) &&
           CHECK(ctx, mvXmlSaveMem(x, &out, &len)) && writeFile(signedPath, out, (long)len);
  char* text = (char*)out;
  char* at = NULL;
  for (unsigned long i = 0; ok && at == NULL && i + sizeof signedText - 1 <= len; ++i)
    if (memcmp(text + i, signedText, sizeof signedText - 1) == 0)
      at = text + i;
  if (at != NULL)
    memcpy(at, changedText, sizeof changedText - 1);
  ok = ok && at != NULL && writeFile(tamperedPath, out, (long)len);
  if (!ok)
    fprintf(stderr, "  the signed files are not written\n");
  if (out != NULL)
    ok = CHECK(ctx, mrvDeleteBuffer(out, (long)len)) && ok;
  if (x != NULL)
    ok = CHECK(ctx, mvXmlFreeCtx(x)) && ok;
  return ok;
}

/* One signature's line: status, reason, signer, serial and signing time, as
   the signature calls give them; the signer's certificate to PATH.signer.der. */
static int printSignature(const char* path, long index, long messageStatus, SigInfo* sig)
{
  long status = -1, qual = 0, reason = -1;
  if (!CHECK(NULL, mrvSignatureStatus(sig, &status, &qual, &reason)))
    return 0;
  printf("%s sig %ld: message %ld status %ld reason %ld", path, index, messageStatus, status, reason);
  DistinguishedName* dn = NULL;
  SignedCertificate* cert = NULL;
  if (mrvGetSenderDN(sig, &dn) == 0 && mrvGetSenderCertificate(sig, &cert) == 0) {
    void* text = NULL;
    long textLen = 0;
    char serial[64];
    long serialLen = (long)sizeof serial;
    void* der = NULL;
    long derLen = 0;
    char file[4096];
    int ok = CHECK(NULL, mrvGetDNMemEx(dn, &text, &textLen, 3)) &&
             CHECK(NULL, mrvGetSenderCertificateSerial(sig, serial, &serialLen)) &&
             CHECK(NULL, mrvGetCrtMem(cert, &der, &derLen)) &&
             snprintf(file, sizeof file, "%s.signer.der", path) < (int)sizeof file && writeFile(file, der, derLen);
    if (ok) {
      printf(" signer %.*s serial ", (int)textLen, (const char*)text);
      for (long i = 0; i < serialLen; ++i)
        printf("%02X", (unsigned)(unsigned char)serial[i]);
    }
    if (text != NULL)
      ok = CHECK(NULL, mrvDeleteBuffer(text, textLen)) && ok;
    if (der != NULL)
      ok = CHECK(NULL, mrvDeleteBuffer(der, derLen)) && ok;
    if (!ok)
      return 0;
  } else {
    printf(" signer - serial -");
  }
  long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ts = 0;
  if (!CHECK(NULL, mrvGetSignatureTime(sig, &y, &mo, &d, &h, &mi, &s, &ts)))
    return 0;
  printf(" time %04ld-%02ld-%02ld %02ld:%02ld:%02ld index %ld\n", y, mo, d, h, mi, s, ts);
  return 1;
}

/* Verifies one file and prints its signatures; the message's other view
   (mvXmlGetMsgInfo) answers as the typed calls do. */
static int verifyFile(MRVctx* ctx, const char* path)
{
  MVxmlCtx* y = NULL;
  MVxmlDoc* d = NULL;
  MsgInfoXml* info = NULL;
  MsgInfo* view = NULL;
  long messageStatus = -1, count = 0, viewStatus = -2, viewCount = -1, type = -1;
  int ok = CHECK(ctx, mvXmlCreateCtx(&y)) && CHECK(ctx, mvXmlLoadDocFile(y, path, XML_DOC_XML, &d)) &&
           CHECK(ctx, mvXmlVerify(ctx, y, d, NULL, &info)) && CHECK(ctx, mvXmlMsgStatus(info, &messageStatus)) &&
           CHECK(ctx, mvXmlGetMessageSignatureCount(info, &count)) && CHECK(ctx, mvXmlGetMsgInfo(info, &view)) &&
           CHECK(ctx, mrvMsgStatus(view, &viewStatus)) && CHECK(ctx, mrvGetMessageSignatureCount(view, &viewCount)) &&
           CHECK(ctx, mrvMsgType(view, &type));
  if (ok && (viewStatus != messageStatus || viewCount != count || count < 1)) {
    fprintf(stderr, "  %s: status %ld / %ld, count %ld / %ld\n", path, messageStatus, viewStatus, count, viewCount);
    ok = 0;
    ++gFailures;
  }
  for (long i = 0; ok && i < count; ++i) {
    SigInfo* sig = NULL;
    ok = CHECK(ctx, mvXmlGetMessageSignature(info, i, &sig)) && printSignature(path, i, messageStatus, sig);
  }
  if (info != NULL)
    ok = CHECK(ctx, mrvDeleteObject(info)) && ok;
  if (y != NULL)
    ok = CHECK(ctx, mvXmlFreeCtx(y)) && ok;
  return ok;
}

/* The typed calls refuse what is no live result of an XML verification
   with 20 and write nothing: a null handle or output, an index out of
   range, a result already released. */
static int refusals(MRVctx* ctx, const char* path)
{
  MVxmlCtx* y = NULL;
  MVxmlDoc* d = NULL;
  MsgInfoXml* info = NULL;
  long value = -7;
  SigInfo* sig = NULL;
  MsgInfo* view = NULL;
  int ok = CHECK(ctx, mvXmlCreateCtx(&y)) && CHECK(ctx, mvXmlLoadDocFile(y, path, XML_DOC_XML, &d)) &&
           CHECK(ctx, mvXmlVerify(ctx, y, d, NULL, &info));
  long count = 0;
  ok = ok && CHECK(ctx, mvXmlGetMessageSignatureCount(info, &count)) && REFUSED(mvXmlMsgStatus(NULL, &value), 20) &&
       REFUSED(mvXmlMsgStatus(info, NULL), 20) && REFUSED(mvXmlGetMessageSignatureCount(NULL, &value), 20) &&
       REFUSED(mvXmlGetMessageSignature(info, count, &sig), 20) &&
       REFUSED(mvXmlGetMessageSignature(info, -1, &sig), 20) &&
       REFUSED(mvXmlGetMessageSignature(info, 0, NULL), 20) && REFUSED(mvXmlGetMsgInfo(NULL, &view), 20) &&
       REFUSED(mvXmlGetMsgInfo(info, NULL), 20) && value == -7 && sig == NULL && view == NULL;
  if (info != NULL)
    ok = CHECK(ctx, mrvDeleteObject(info)) && ok;
  /* The handle is no longer live: it is refused, not read. */
  ok = ok && REFUSED(mvXmlMsgStatus(info, &value), 20) && REFUSED(mvXmlGetMessageSignatureCount(info, &value), 20) &&
       REFUSED(mvXmlGetMessageSignature(info, 0, &sig), 20) && REFUSED(mvXmlGetMsgInfo(info, &view), 20) &&
       value == -7 && sig == NULL && view == NULL;
  if (y != NULL)
    ok = CHECK(ctx, mvXmlFreeCtx(y)) && ok;
  return ok;
}

/* YYYYMMDDHHMMSS into the verification time of the context. */
static int setTime(MRVctx* ctx, const char* text)
{
  long f[6];
  static const int widths[6] = {4, 2, 2, 2, 2, 2};
  if (strlen(text) != 14)
    return 0;
  for (int i = 0, at = 0; i < 6; at += widths[i], ++i) {
    char part[5] = {0};
    memcpy(part, text + at, (size_t)widths[i]);
    f[i] = strtol(part, NULL, 10);
  }
  return CHECK(ctx, mrvSetVerifyTime(ctx, f[0], f[1], f[2], f[3], f[4], f[5]));
}

int main(int argc, char** argv)
{
  const char* password = getenv("MRV_KEY_PASSWORD");
  const int signing = argc == 7 && strcmp(argv[4], "sign") == 0;
  const int verifying = argc >= 6 && strcmp(argv[4], "verify") == 0;
  if (password == NULL || (!signing && !verifying)) {
    fprintf(stderr, "usage: example_c_interface_xml KEYFILE ROOTS CRL sign SIGNED TAMPERED\n"
                    "       example_c_interface_xml KEYFILE ROOTS CRL verify [--at YYYYMMDDHHMMSS] FILE...\n"
                    "(MRV_KEY_PASSWORD set)\n");
    return 2;
  }
  mvXmlInit();
  MRVctx* ctx = openContext(argv[1], argv[2], argv[3], password);
  if (ctx == NULL) {
    fprintf(stderr, "the context does not open\n");
    return 1;
  }
  if (signing) {
    signBoth(ctx, argv[5], argv[6]);
  } else {
    int first = 5;
    if (strcmp(argv[5], "--at") == 0) {
      if (argc < 8 || !setTime(ctx, argv[6])) {
        fprintf(stderr, "--at takes YYYYMMDDHHMMSS and is followed by files\n");
        CHECK(ctx, mrvDeinit(ctx));
        return 2;
      }
      first = 7;
    }
    for (int i = first; i < argc; ++i)
      verifyFile(ctx, argv[i]);
    if (refusals(ctx, argv[first]))
      printf("refusals: ok\n");
  }
  CHECK(ctx, mrvDeinit(ctx));
  mvXmlDeinit();
  return gFailures == 0 ? 0 : 1;
}
