/* The C interface from C, header by header, as a caller goes through it:
   XML signatures (enveloped, enveloping, detached) and XML encryption, a
   visible PDF signature (on page 1, and on the last page of two documents
   of different lengths), a time-stamp from a time-stamping authority through
   a time-stamp context of its own, password encryption, format detection,
   the PIN wipe, the error texts of two contexts failing on two threads, the
   process-wide report text, the seal calls and the bulk CRL download.
   Every answer is checked here; what the calls wrote is left for the peers'
   command lines.

     example_c_interface_peers KEYFILE ROOTS CRL USERCERT TSAURL INPUTPDF ARTPDF THREEPAGES FIVEPAGES

   The key file's password comes from MRV_KEY_PASSWORD. Each step prints
   "step NAME: ok" or "step NAME: FAILED ..."; the exit code is 0 when every
   step held, 1 otherwise, 2 on a usage error. Files written in the working
   directory: enveloped.xml, enveloping.xml, detached.xml, xpath-*.xml,
   encrypted.xml, decrypted.xml, visible.pdf, last-of-3.pdf, last-of-5.pdf,
   stamped.p7s, password.bin. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>

#include "src/api/core/crlapi.h"
#include "src/api/core/crtapi.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/errtextapi.h"
#include "src/api/core/mrvcapi.h"
#include "src/api/core/mrvenums.h"
#include "src/api/core/mrvlog.h"
#include "src/api/core/mrvnet.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/core/reporttext.h"
#include "src/api/messages/addrlist.h"
#include "src/api/messages/detachedapi.h"
#include "src/api/messages/resultapi.h"
#include "src/api/protect/protdetect.h"
#include "src/api/protect/protectapi.h"
#include "src/api/protect/pwdcrypt.h"
#include "src/api/seals/sealapi.h"
#include "src/api/xml/mvxmlapi.h"
#include "src/src/keys/msgflags.h"
#include "src/src/profiles/mrvprofile.h"

/* Option 7: bare CMS rather than S/MIME. Time-stamp servers have usage 3. */
enum { kOptionBareCms = 7, kUsageTimeStamp = 3 };
/* getPINInfo's operation number for signing. */
enum { kOperationSign = 2 };

static int gFailures;

/* A call's answer against what the step expects; a mismatch is said with
   the call and counted. */
static int expect(MRVctx* ctx, const char* call, int rc, int wanted)
{
  if (rc == wanted)
    return 1;
  fprintf(stderr, "  %s: %d (wanted %d) %s\n", call, rc, wanted, ctx != NULL ? mrvErrorText(ctx, rc) : "");
  const char* report = ctx != NULL ? mrvReportText(ctx) : NULL;
  if (report != NULL && report[0] != '\0')
    fprintf(stderr, "  report: %s\n", report);
  return 0;
}
static int good(MRVctx* ctx, const char* call, int rc)
{
  if (rc == 0 || rc == 10)
    return 1;
  return expect(ctx, call, rc, 0);
}
#define CHECK(ctx, call) good((ctx), #call, (call))
#define CHECK_RC(ctx, call, wanted) expect((ctx), #call, (call), (wanted))

static void step(const char* name, int ok)
{
  printf("step %s: %s\n", name, ok ? "ok" : "FAILED");
  gFailures += !ok;
}

static int writeFile(const char* path, const void* p, long n)
{
  FILE* f = fopen(path, "wb");
  if (f == NULL)
    return 0;
  const int ok = fwrite(p, 1, (size_t)n, f) == (size_t)n;
  return fclose(f) == 0 && ok;
}

static int contains(const void* p, long n, const char* needle)
{
  const size_t k = strlen(needle);
  const char* s = (const char*)p;
  for (long i = 0; n >= 0 && (size_t)n >= k && i <= n - (long)k; ++i)
    if (memcmp(s + i, needle, k) == 0)
      return 1;
  return 0;
}

/* The result's first signature is good: positive, or incomplete only for a
   CRL issued before the signing time (reason 11). */
static int positive(MsgInfo* info)
{
  SigInfo* sig = NULL;
  long count = 0, status = -1, qual = 0, reason = 0;
  if (info == NULL || mrvGetMessageSignatureCount(info, &count) != 0 || count < 1 ||
      mrvGetMessageSignature(info, 0, &sig) != 0 || mrvSignatureStatus(sig, &status, &qual, &reason) != 0)
    return 0;
  if (status == 4 || (status == 3 && reason == 11))
    return 1;
  fprintf(stderr, "  signature status %ld, reason %ld\n", status, reason);
  return 0;
}

/* Saves the XML context's output to `path` and reads it back (the caller
   releases it with mrvDeleteBuffer). */
static void* savedXml(MRVctx* ctx, MVxmlCtx* x, const char* path, unsigned long* len)
{
  void* out = NULL;
  *len = 0;
  if (!CHECK(ctx, mvXmlSaveFile(x, path)) || !CHECK(ctx, mvXmlSaveMem(x, &out, len)))
    return NULL;
  return out;
}

/* Our own verification of a saved XML signature: one positive result. */
static int xmlVerifies(MRVctx* ctx, const void* text, unsigned long len)
{
  MVxmlCtx* y = NULL;
  MVxmlDoc* d = NULL;
  MsgInfoXml* info = NULL;
  MsgInfo* view = NULL;
  int ok = CHECK(ctx, mvXmlCreateCtx(&y)) && CHECK(ctx, mvXmlLoadDocMem(y, text, (long)len, NULL, XML_DOC_XML, &d)) &&
           CHECK(ctx, mvXmlVerify(ctx, y, d, NULL, &info)) && CHECK(ctx, mvXmlGetMsgInfo(info, &view)) &&
           positive(view);
  if (info != NULL)
    ok = CHECK(ctx, mrvDeleteObject(info)) && ok;
  if (y != NULL)
    ok = CHECK(ctx, mvXmlFreeCtx(y)) && ok;
  return ok;
}

/* kind 0 enveloped, 1 enveloping, 2 detached (a reference to an element of
   the document by its Id, the signature beside it). */
static int xmlSign(MRVctx* ctx, int kind, const char* path)
{
  static const char doc[] = "<Doc><Data Id=\"part\">signed from C</Data><Other>beside</Other></Doc>";
  MVxmlCtx* x = NULL;
  MVxmlDoc* d = NULL;
  MVxmlRef* ref = NULL;
  const int plain = 0;
  int ok = CHECK(ctx, mvXmlCreateCtx(&x)) &&
           CHECK(ctx, mvXmlSetOption(x, MVXML_OPT_SIGNATURE_KIND, &plain, (long)sizeof plain)) &&
           CHECK(ctx, mvXmlLoadDocMem(x, doc, (long)(sizeof doc - 1), "doc.xml", XML_DOC_XML, &d));
  if (ok && kind == 0)
    ok = CHECK(ctx, mvXmlAddEnvelopedRef(d, NULL, &ref)) && CHECK(ctx, mvXmlSign(ctx, x, d, "xpointer(/Doc)", 0));
  else if (ok && kind == 1)
    ok = CHECK(ctx, mvXmlAddEnvelopingRef(d, 0, &ref)) && CHECK(ctx, mvXmlSign(ctx, x, NULL, NULL, 0));
  else if (ok)
    ok = CHECK(ctx, mvXmlAddDetachedRef(d, "#part", &ref)) && CHECK(ctx, mvXmlSign(ctx, x, d, "xpointer(/Doc)", 0));
  unsigned long len = 0;
  void* text = ok ? savedXml(ctx, x, path, &len) : NULL;
  ok = ok && text != NULL && contains(text, (long)len, "SignatureValue") && xmlVerifies(ctx, text, len);
  if (text != NULL)
    ok = CHECK(ctx, mrvDeleteBuffer(text, (long)len)) && ok;
  if (x != NULL)
    ok = CHECK(ctx, mvXmlFreeCtx(x)) && ok;
  return ok;
}

/* Enveloped signatures under the element a node expression of each form
   names, written to the row's file; an expression that names no element or
   does not parse answers 243, one naming two elements 138, and neither
   leaves an output. */
static int xmlSignByExpression(MRVctx* ctx)
{
  static const char doc[] = "<Doc Id=\"d\"><Part Id=\"p1\">first</Part><Part Id=\"p2\">second</Part></Doc>";
  static const struct {
    const char* xpath;
    const char* file; /* NULL: refused with rc */
    int rc;
  } rows[] = {
      {"xpointer(/*)", "xpath-xpointer.xml", 0},
      {"/", "xpath-document.xml", 0},
      {"/*", "xpath-root.xml", 0},
      {"/Doc/Part[2]", "xpath-path.xml", 0},
      {"//*[local-name()='Doc']", "xpath-local-name.xml", 0},
      {"//Part[@Id='p1']", "xpath-predicate.xml", 0},
      {"//Missing", NULL, 243},
      {"/Doc[", NULL, 243},
      {"/Doc/Part", NULL, 138},
  };
  const int plain = 0;
  int ok = 1;
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    MVxmlCtx* x = NULL;
    MVxmlDoc* d = NULL;
    MVxmlRef* ref = NULL;
    int row = CHECK(ctx, mvXmlCreateCtx(&x)) &&
              CHECK(ctx, mvXmlSetOption(x, MVXML_OPT_SIGNATURE_KIND, &plain, (long)sizeof plain)) &&
              CHECK(ctx, mvXmlLoadDocMem(x, doc, (long)(sizeof doc - 1), "doc.xml", XML_DOC_XML, &d)) &&
              CHECK(ctx, mvXmlAddEnvelopedRef(d, NULL, &ref)) &&
              expect(ctx, rows[i].xpath, mvXmlSign(ctx, x, d, rows[i].xpath, 0), rows[i].rc);
    void* text = NULL;
    unsigned long len = 0;
    if (row && rows[i].file != NULL) {
      text = savedXml(ctx, x, rows[i].file, &len);
      row = text != NULL && contains(text, (long)len, "SignatureValue") && xmlVerifies(ctx, text, len);
    } else if (row) {
      row = CHECK_RC(ctx, mvXmlSaveMem(x, &text, &len), 20) && text == NULL;
    }
    if (text != NULL)
      row = CHECK(ctx, mrvDeleteBuffer(text, (long)len)) && row;
    if (x != NULL)
      row = CHECK(ctx, mvXmlFreeCtx(x)) && row;
    if (!row)
      fprintf(stderr, "  expression %s\n", rows[i].xpath);
    ok = ok && row;
  }
  return ok;
}

/* XML Encryption of one element for the user's certificate, then its
   decryption on a second context. */
static int xmlEncryptDecrypt(MRVctx* ctx, const char* userCert)
{
  static const char doc[] = "<Doc><Secret Id=\"s\">hidden words</Secret><Open>x</Open></Doc>";
  char* list = NULL;
  const int size = 4096;
  MVxmlCtx* x = NULL;
  MVxmlDoc* d = NULL;
  MVxmlRef* ref = NULL;
  int ok = CHECK(ctx, mrvAllocateAdrList(&list, size)) && CHECK(ctx, mrvAddCertToAdrListFile(list, size, userCert)) &&
           CHECK(ctx, mvXmlCreateCtx(&x)) &&
           CHECK(ctx, mvXmlLoadDocMem(x, doc, (long)(sizeof doc - 1), "doc.xml", XML_DOC_XML, &d)) &&
           CHECK(ctx, mvXmlAddEncRef(d, "#s", 0, &ref)) && CHECK(ctx, mvXmlEncrypt(ctx, x, list));
  unsigned long len = 0;
  void* text = ok ? savedXml(ctx, x, "encrypted.xml", &len) : NULL;
  ok = ok && text != NULL && !contains(text, (long)len, "hidden words") && contains(text, (long)len, "CipherValue");
  if (list != NULL)
    ok = CHECK(ctx, mrvDeleteBuffer(list, size)) && ok;
  if (x != NULL)
    ok = CHECK(ctx, mvXmlFreeCtx(x)) && ok;
  MVxmlCtx* y = NULL;
  MVxmlDoc* e = NULL;
  ok = ok && CHECK(ctx, mvXmlCreateCtx(&y)) &&
       CHECK(ctx, mvXmlLoadDocMem(y, text, (long)len, NULL, XML_DOC_XML, &e)) &&
       CHECK(ctx, mvXmlDecrypt(ctx, y, e, NULL));
  unsigned long plainLen = 0;
  void* plain = ok ? savedXml(ctx, y, "decrypted.xml", &plainLen) : NULL;
  ok = ok && plain != NULL && contains(plain, (long)plainLen, "<Secret Id=\"s\">hidden words</Secret>");
  if (plain != NULL)
    ok = CHECK(ctx, mrvDeleteBuffer(plain, (long)plainLen)) && ok;
  if (text != NULL)
    ok = CHECK(ctx, mrvDeleteBuffer(text, (long)len)) && ok;
  if (y != NULL)
    ok = CHECK(ctx, mvXmlFreeCtx(y)) && ok;
  return ok;
}

/* The bytes of a file (at most 1 MiB) in `buf`; their number, or -1. */
static long readFile(const char* path, char* buf, long size)
{
  FILE* f = fopen(path, "rb");
  if (f == NULL)
    return -1;
  const size_t n = fread(buf, 1, (size_t)size, f);
  const int whole = feof(f) != 0;
  fclose(f);
  return whole ? (long)n : -1;
}

/* An appearance context drawing a one-page PDF as its artwork in a
   rectangle of 200 x 60; null when it cannot be made. */
static PdfSigAppCtx* appearance(MRVctx* ctx, const char* artPdf)
{
  static char art[1 << 20];
  const long artLen = readFile(artPdf, art, (long)sizeof art);
  PdfSigAppCtx* app = NULL;
  if (artLen <= 0 || !CHECK(ctx, mrvCreatePdfSigAppCtx(&app)))
    return NULL;
  if (!CHECK(ctx, mrvSetPdfSigAppVectorDoc(app, art, artLen)) ||
      !CHECK(ctx, mrvSetPdfSigAppRect(app, 40, 40, 200, 60))) {
    CHECK(ctx, mrvDeleteObject(app));
    return NULL;
  }
  return app;
}

/* A visible signature on page 1 of the input PDF. */
static int pdfVisible(MRVctx* ctx, const char* inPdf, const char* artPdf)
{
  PdfSigAppCtx* app = appearance(ctx, artPdf);
  int ok = app != NULL &&
           CHECK(ctx, mrvSetPdfSigAppOption(app, PDF_SIG_APP_PAGE, 1)) &&
           CHECK(ctx, mrvProtectPdfFile(ctx, NULL, inPdf, "visible.pdf", MSG_SIGN, app));
  if (app != NULL)
    ok = CHECK(ctx, mrvDeleteObject(app)) && ok;
  return ok;
}

/* Page -1: one appearance context signs the last page of a three-page and
   then of a five-page document. */
static int pdfLastPage(MRVctx* ctx, const char* artPdf, const char* threePages, const char* fivePages)
{
  PdfSigAppCtx* app = appearance(ctx, artPdf);
  int ok = app != NULL &&
           CHECK(ctx, mrvSetPdfSigAppOption(app, PDF_SIG_APP_PAGE, -1)) &&
           CHECK(ctx, mrvProtectPdfFile(ctx, NULL, threePages, "last-of-3.pdf", MSG_SIGN, app)) &&
           CHECK(ctx, mrvProtectPdfFile(ctx, NULL, fivePages, "last-of-5.pdf", MSG_SIGN, app));
  if (app != NULL)
    ok = CHECK(ctx, mrvDeleteObject(app)) && ok;
  return ok;
}

/* A signature time-stamp from the authority the time-stamp context names:
   the signing context names no time-stamp server, so it answers 125 alone;
   given the time-stamp context, the token comes from that context's
   authority, is verified by our client in the signing context and is written
   inside the signature for the peer. */
static int timeStamp(MRVctx* ctx, MRVctx* tsaCtx, const void* data, long len)
{
  void* sig = NULL;
  long sigLen = 0;
  void* stamped = NULL;
  long stampedLen = 0;
  MsgInfo* info = NULL;
  int ok = CHECK(ctx, mrvDetachedSignMessageMem(ctx, data, len, &sig, &sigLen, 0)) &&
           CHECK_RC(ctx, mrvTimeStampDetachedSignatureMem(ctx, NULL, sig, sigLen, &stamped, &stampedLen), 125) &&
           stamped == NULL &&
           CHECK(ctx, mrvTimeStampDetachedSignatureMem(ctx, tsaCtx, sig, sigLen, &stamped, &stampedLen)) &&
           writeFile("stamped.p7s", stamped, stampedLen) &&
           CHECK(ctx, mrvVerifyDetachedSignatureMem(ctx, data, len, stamped, stampedLen, &info));
  SigInfo* si = NULL;
  TimeStampToken* token = NULL;
  long count = 0, verified = 0, status = -1, qual = 0, reason = 0;
  ok = ok && CHECK(ctx, mrvGetMessageSignature(info, 0, &si)) &&
       CHECK(ctx, mrvGetSignatureTimeStampCount(si, &count)) && count == 1 &&
       CHECK(ctx, mrvGetSignatureTimeStamp(si, 0, &token)) &&
       CHECK(ctx, mrvTimeStampStatus(token, &verified, &status, &qual, &reason));
  if (ok && (verified == 0 || status != 4)) {
    fprintf(stderr, "  time-stamp verified %ld, status %ld, reason %ld\n", verified, status, reason);
    ok = 0;
  }
  if (info != NULL)
    ok = CHECK(ctx, mrvDeleteObject(info)) && ok;
  if (stamped != NULL)
    ok = CHECK(ctx, mrvDeleteBuffer(stamped, stampedLen)) && ok;
  if (sig != NULL)
    ok = CHECK(ctx, mrvDeleteBuffer(sig, sigLen)) && ok;
  return ok;
}

/* Password encryption in the system's own form and back; a wrong password
   answers 46 and hands nothing out. The password record of the stream
   forms is built and wiped on the side. */
static int passwordCrypt(const void* data, long len)
{
  static const char kPassword[] = "a password of the C caller";
  char* enc = NULL;
  long encLen = 0;
  char* dec = NULL;
  long decLen = 0;
  char* wrong = NULL;
  long wrongLen = 0;
  int ok = CHECK(NULL, mrvEncryptMem((const char*)data, len, &enc, &encLen, kPassword)) && encLen > len &&
           writeFile("password.bin", enc, encLen) && CHECK(NULL, mrvDecryptMem(enc, encLen, &dec, &decLen, kPassword)) &&
           decLen == len && memcmp(dec, data, (size_t)len) == 0 &&
           CHECK_RC(NULL, mrvDecryptMem(enc, encLen, &wrong, &wrongLen, "another password"), 46) && wrong == NULL;
  struct Password pw;
  memset(&pw, 0, sizeof pw);
  ok = ok && CHECK(NULL, mrvInitPassword(&pw)) && CHECK(NULL, mrvBuildPassword(kPassword, &pw)) &&
       CHECK(NULL, mrvFinalPassword(&pw)) && CHECK(NULL, mrvCleanPassword(&pw)) && pw.md5Ctx == NULL &&
       CHECK_RC(NULL, mrvUpdatePassword('x', &pw), 20);
  if (enc != NULL)
    ok = CHECK(NULL, mrvDeleteBuffer(enc, encLen)) && ok;
  if (dec != NULL)
    ok = CHECK(NULL, mrvDeleteBuffer(dec, decLen)) && ok;
  return ok;
}

/* Detection of what each kind of file holds, with its kind and Base64 flag. */
/* The process-wide report text: set, read back, cleared. */
static int reportTextNoCtx(void)
{
  static const char kText[] = "a text of the caller's";
  char* text = NULL;
  long len = -1;
  mrvSetReportTextNoCtx(kText);
  int ok = CHECK(NULL, mrvGetReportTextNoCtx(&text, &len)) && text != NULL && len == (long)strlen(kText) &&
           strcmp(text, kText) == 0;
  if (text != NULL)
    ok = CHECK(NULL, mrvDeleteBuffer(text, len)) && ok;
  text = NULL;
  mrvClearReportTextNoCtx();
  ok = CHECK(NULL, mrvGetReportTextNoCtx(&text, &len)) && ok && text != NULL && len == 0 && text[0] == '\0';
  if (text != NULL)
    ok = CHECK(NULL, mrvDeleteBuffer(text, len)) && ok;
  return CHECK_RC(NULL, mrvGetReportTextNoCtx(NULL, &len), 20) && ok;
}

/* The seal calls on a context whose profile configures no seal service:
   an output naming the input is refused before anything is opened (57), a
   missing certificate object is a bad argument (20), and without a service
   address the connection test answers 214. */
static int sealCalls(MRVctx* ctx, const char* inPdf)
{
  return CHECK_RC(ctx, mrvSignSeal(ctx, inPdf, inPdf, "PADES", "ENVELOPED", "BES", NULL), 57) &&
         CHECK_RC(ctx, mrvGetSealCertificate(ctx, 0, NULL), 20) &&
         CHECK_RC(ctx, mrvTestVardoConnection(ctx, 0), 214);
}

/* A bulk CRL download over a hierarchy whose authority names no
   distribution point: nothing to download, and the report is the network
   operation's own. */
static int networkCrls(MRVctx* ctx)
{
  long count = -1;
  const int rc = mrvNetGetAllCRLs(ctx, &count, 2000);
  const char* report = mrvReportText(ctx);
  const int ok = rc <= 10 && count == 0 && report != NULL && strstr(report, "RaportOperacjiSieciowej") != NULL;
  if (!ok)
    fprintf(stderr, "  mrvNetGetAllCRLs: %d, count %ld, report %s\n", rc, count, report != NULL ? report : "(none)");
  return ok;
}

static int detection(MRVctx* ctx)
{
  static const struct {
    const char* file;
    int format;
    int kind;
  } rows[] = {
      {"stamped.p7s", SIG_PKCS7_SIGNED_DATA, 2},
      {"enveloped.xml", SIG_XML, 0},
      {"visible.pdf", SIG_PDF, 0},
  };
  int ok = 1;
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    SignatureFileFormat format = SIG_UNKNOWN;
    int kind = -1, base64 = -1;
    ReferenceList* refs = NULL;
    const int rc = mrvGetMessageProtTypeEx(ctx, rows[i].file, &format, &kind, &base64, &refs);
    const int row = expect(ctx, rows[i].file, rc, 0) && format == rows[i].format && base64 == 0 &&
                    (rows[i].kind == 0 || kind == rows[i].kind);
    if (!row)
      fprintf(stderr, "  %s: format %d, kind %d, base64 %d\n", rows[i].file, (int)format, kind, base64);
    if (refs != NULL)
      ok = CHECK(ctx, mrvDeleteObject(refs)) && ok;
    SignatureFileFormat again = SIG_UNKNOWN;
    ok = ok && row && CHECK(ctx, mrvGetMessageProtType(ctx, rows[i].file, &again, NULL)) && again == format;
  }
  static const char text[] = "plain text, no protection";
  SignatureFileFormat none = SIG_UNKNOWN;
  return CHECK_RC(ctx, mrvGetMessageProtTypeMem(ctx, text, (long)(sizeof text - 1), &none, NULL), 89) && ok;
}

/* After the wipe of every type the signing PIN is needed again: the PIN
   information says so, authentication fails without it, and once the caller
   gives it again, authentication and signing go as before. */
static int pinWipe(MRVctx* ctx, const char* password, const void* data, long len)
{
  long needed = 0, fileKey = 0;
  void* sig = NULL;
  long sigLen = 0;
  int ok = CHECK(ctx, mrvGetPINInfo(ctx, kOperationSign, &needed, &fileKey)) && (needed & MRV_PIN_SIGN_TOKEN) == 0 &&
           CHECK(ctx, mrvCleanPIN(ctx, MRV_PIN_ALL)) &&
           CHECK(ctx, mrvGetPINInfo(ctx, kOperationSign, &needed, &fileKey)) && (needed & MRV_PIN_SIGN_TOKEN) != 0;
  if (ok) {
    const int rc = mrvAuthenticateEx(ctx, 0);
    if (rc == 0 || rc == 10) {
      fprintf(stderr, "  authentication without the PIN answered %d\n", rc);
      ok = 0;
    }
  }
  ok = ok && CHECK(ctx, mrvStorePIN(ctx, MRV_PIN_SIGN_TOKEN, password)) &&
       CHECK(ctx, mrvStorePIN(ctx, MRV_PIN_DECRYPT_TOKEN, password)) && CHECK(ctx, mrvAuthenticateEx(ctx, 0)) &&
       CHECK(ctx, mrvDetachedSignMessageMem(ctx, data, len, &sig, &sigLen, 0)) && sigLen > 0;
  if (sig != NULL)
    ok = CHECK(ctx, mrvDeleteBuffer(sig, sigLen)) && ok;
  return CHECK_RC(ctx, mrvCleanPIN(ctx, 0), 20) && ok;
}

/* One thread's failure on its own context and the texts it reads for it,
   after the other thread has failed too. */
struct ThreadFailure {
  MRVctx* ctx;
  int which; /* 0: the profile check, 1: the token iterator */
  int rc;
  char text[512];
  char success[512];
};

static mtx_t gMeeting;
static cnd_t gMet;
static int gFailed;

/* Both threads have failed before either reads its text, so that a text
   shared between them would show. */
static void meet(void)
{
  mtx_lock(&gMeeting);
  ++gFailed;
  cnd_broadcast(&gMet);
  while (gFailed < 2)
    cnd_wait(&gMet, &gMeeting);
  mtx_unlock(&gMeeting);
}

static int failOnThread(void* arg)
{
  struct ThreadFailure* f = arg;
  f->rc = f->which == 0 ? mrvCheckIfCardMatchesProfile(f->ctx) : mrvPkcs11GetTokenIterator(f->ctx, NULL);
  meet();
  const char* text = mrvErrorText(f->ctx, f->rc);
  snprintf(f->text, sizeof f->text, "%s", text != NULL ? text : "");
  text = mrvErrorText(f->ctx, 0);
  snprintf(f->success, sizeof f->success, "%s", text != NULL ? text : "");
  return 0;
}

/* Error texts of two contexts failing differently on two threads at once:
   the profile check of a key-file context answers 21 with its reason, the
   token iterator without a place for it 141 with its own. Each text names
   its own failure only, and code 0 gives "OK" alone. */
static int errorTexts(MRVctx* first, MRVctx* second)
{
  static const char kProfileReason[] = "Profil nie jest profilem PKCS#11";
  static const char kIteratorReason[] = "it == NULL";
  struct ThreadFailure f[2];
  memset(f, 0, sizeof f);
  f[0].ctx = first;
  f[0].which = 0;
  f[1].ctx = second;
  f[1].which = 1;
  gFailed = 0;
  if (mtx_init(&gMeeting, mtx_plain) != thrd_success || cnd_init(&gMet) != thrd_success)
    return 0;
  thrd_t t[2];
  int started = 0;
  for (; started < 2; ++started)
    if (thrd_create(&t[started], failOnThread, &f[started]) != thrd_success)
      break;
  if (started < 2) {
    /* The one that started must not wait for a partner that never comes. */
    mtx_lock(&gMeeting);
    gFailed = 2;
    cnd_broadcast(&gMet);
    mtx_unlock(&gMeeting);
  }
  for (int i = 0; i < started; ++i)
    thrd_join(t[i], NULL);
  cnd_destroy(&gMet);
  mtx_destroy(&gMeeting);
  if (started < 2)
    return 0;
  int ok = expect(first, "mrvCheckIfCardMatchesProfile", f[0].rc, 21) &&
           expect(second, "mrvPkcs11GetTokenIterator", f[1].rc, 141);
  ok = ok && strstr(f[0].text, "Błędny kontekst podany funkcji API") == f[0].text &&
       strstr(f[0].text, kProfileReason) != NULL && strstr(f[0].text, kIteratorReason) == NULL;
  ok = ok && strstr(f[1].text, "Wewnętrzny błąd Morvelan") == f[1].text &&
       strstr(f[1].text, kIteratorReason) != NULL && strstr(f[1].text, kProfileReason) == NULL;
  ok = ok && strcmp(f[0].success, "OK") == 0 && strcmp(f[1].success, "OK") == 0;
  /* Each context asked for the other's code: that code's own text. */
  const char* cross = mrvErrorText(first, 141);
  ok = ok && cross != NULL && strcmp(cross, "Wewnętrzny błąd Morvelan !!!") == 0;
  cross = mrvErrorText(second, 21);
  ok = ok && cross != NULL && strcmp(cross, "Błędny kontekst podany funkcji API !!!") == 0;
  if (!ok)
    fprintf(stderr, "  texts: [%s] [%s], success: [%s] [%s]\n", f[0].text, f[1].text, f[0].success,
            f[1].success);
  return ok;
}

static int setText(MrvProfile* p, long attr, const char* text)
{
  return mrvSetProfileAttr(p, attr, text, (long)strlen(text));
}

/* A context of the key file, authenticated, with the roots and the CRL;
   when `tsaUrl` is given its profile names that time-stamp server, the one
   peer it reaches over the network (there is nothing else to download). */
static MRVctx* openContext(const char* keyFile, const char* roots, const char* crl, const char* password,
                           const char* tsaUrl)
{
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  if (p == NULL)
    return NULL;
  if (!CHECK(NULL, setText(p, MRVPROFILE_ATTR_NAME, "C_INTERFACE_PEERS")) ||
      !CHECK(NULL, setText(p, MRVPROFILE_ATTR_PKCS12_FILE, keyFile)) ||
      !CHECK(NULL, setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci")) ||
      (tsaUrl != NULL && !CHECK(NULL, mrvAddServer(p, kUsageTimeStamp, NULL, "tsa", tsaUrl, NULL, NULL)))) {
    CHECK(NULL, mrvDeleteObject(p));
    return NULL;
  }
  MRVctx* ctx = NULL;
  if (!CHECK(NULL, mrvInitEx(&ctx, p)))
    return NULL;
  CertificateList* list = NULL;
  long n = 0;
  int ok = CHECK(ctx, mrvSetOption(ctx, kOptionBareCms, 1)) &&
           CHECK(ctx, mrvStorePIN(ctx, MRV_PIN_SIGN_TOKEN, password)) &&
           CHECK(ctx, mrvStorePIN(ctx, MRV_PIN_DECRYPT_TOKEN, password)) && CHECK(ctx, mrvAuthenticateEx(ctx, 0)) &&
           CHECK(ctx, mrvAllocateCertsFromFile(roots, MRV_CERT_LIST_CONCATENATED, &list)) &&
           CHECK(ctx, mrvNofCertsOnList(list, &n)) && n > 0;
  for (long i = 0; ok && i < n; ++i) {
    SignedCertificate* c = NULL;
    ok = CHECK(ctx, mrvGetCopyOfCertFromList(list, i, &c)) && CHECK(ctx, mrvInstallRoot(ctx, c, KM_LOCATION_CONTEXT, 0));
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

int main(int argc, char** argv)
{
  const char* password = getenv("MRV_KEY_PASSWORD");
  if (argc != 10 || password == NULL) {
    fprintf(stderr, "usage: example_c_interface_peers KEYFILE ROOTS CRL USERCERT TSAURL INPUTPDF ARTPDF "
                    "THREEPAGES FIVEPAGES (MRV_KEY_PASSWORD set)\n");
    return 2;
  }
  static const char data[] = "The data a C caller signs, time-stamps and encrypts.\n";
  const long dataLen = (long)(sizeof data - 1);
  mvXmlInit();
  /* The signing context names no time-stamp server; the time-stamp
     context, of the same key file, names the authority and signs its
     requests with its own key. */
  MRVctx* ctx = openContext(argv[1], argv[2], argv[3], password, NULL);
  MRVctx* tsaCtx = ctx != NULL ? openContext(argv[1], argv[2], argv[3], password, argv[5]) : NULL;
  if (ctx == NULL || tsaCtx == NULL) {
    fprintf(stderr, "the context does not open\n");
    if (ctx != NULL)
      CHECK(ctx, mrvDeinit(ctx));
    return 1;
  }
  step("xml-enveloped", xmlSign(ctx, 0, "enveloped.xml"));
  step("xml-enveloping", xmlSign(ctx, 1, "enveloping.xml"));
  step("xml-detached", xmlSign(ctx, 2, "detached.xml"));
  step("xml-xpath", xmlSignByExpression(ctx));
  step("xml-encryption", xmlEncryptDecrypt(ctx, argv[4]));
  step("pdf-visible", pdfVisible(ctx, argv[6], argv[7]));
  step("pdf-last-page", pdfLastPage(ctx, argv[7], argv[8], argv[9]));
  step("time-stamp", timeStamp(ctx, tsaCtx, data, dataLen));
  step("password", passwordCrypt(data, dataLen));
  step("detection", detection(ctx));
  step("pin-wipe", pinWipe(ctx, password, data, dataLen));
  step("error-texts", errorTexts(ctx, tsaCtx));
  step("report-text", reportTextNoCtx());
  step("seal", sealCalls(ctx, argv[6]));
  step("network-crls", networkCrls(ctx));
  step("release", CHECK(tsaCtx, mrvDeinit(tsaCtx)) && CHECK(ctx, mrvDeinit(ctx)));
  mvXmlDeinit();
  return gFailures == 0 ? 0 : 1;
}
