/* The C interface from C: every public header included, the operations of
   the guide run from a table on one context.

     example_c_interface_ops KEYFILE ROOTS CRL USERCERT INPUT

   The key file's password comes from MRV_KEY_PASSWORD. Each operation prints
   "op NAME: rc N ok" or "op NAME: rc N FAILED ..."; the exit code is 0 when
   every operation answered as expected, 1 otherwise, 2 on a usage error. The
   detached signature goes to "ops.p7s" and the enveloped message to
   "ops.p7m" in the working directory, for the peers' command lines. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "src/api/core/calist.h"
#include "src/api/core/crlapi.h"
#include "src/api/core/crtapi.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/errtextapi.h"
#include "src/api/core/installapi.h"
#include "src/api/core/mrvcapi.h"
#include "src/api/core/mrventry.h"
#include "src/api/core/mrvlog.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/addrlist.h"
#include "src/api/messages/cmssigapi.h"
#include "src/api/messages/detachedapi.h"
#include "src/api/messages/msgctxapi.h"
#include "src/api/messages/resultapi.h"
#include "src/api/protect/protectapi.h"
#include "src/src/keys/msgflags.h"
#include "src/src/profiles/mrvprofile.h"

/* What the operations share: the context, the input and what earlier rows
   made from it. */
struct Ops {
  MRVctx* ctx;
  const char* userCert;
  const char* input;
  void* data;
  long dataLen;
  void* sig;
  long sigLen;
  void* env;
  long envLen;
};

static int writeFile(const char* path, const void* p, long n)
{
  FILE* f = fopen(path, "wb");
  if (f == NULL)
    return 0;
  const int ok = fwrite(p, 1, (size_t)n, f) == (size_t)n;
  return fclose(f) == 0 && ok;
}

static void* readFile(const char* path, long* len)
{
  FILE* f = fopen(path, "rb");
  if (f == NULL)
    return NULL;
  char* buf = NULL;
  long n = 0;
  if (fseek(f, 0, SEEK_END) == 0 && (n = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0) {
    buf = malloc((size_t)n + 1);
    if (buf != NULL && fread(buf, 1, (size_t)n, f) != (size_t)n) {
      free(buf);
      buf = NULL;
    }
  }
  fclose(f);
  *len = n;
  return buf;
}

static int success(int rc) { return rc == 0 || rc == 10; }

/* Release and wipe calls answer 0; any other answer is counted and said. */
static int gReleaseFailures;
static void released(const char* what, int rc)
{
  if (rc != 0) {
    fprintf(stderr, "%s: %d\n", what, rc);
    ++gReleaseFailures;
  }
}

/* The lowest signature status of a result; -1 when it cannot be read. */
static long statusOf(MsgInfo* info)
{
  long status = -1;
  long count = 0;
  if (info == NULL || mrvMsgStatus(info, &status) != 0 || mrvGetMessageSignatureCount(info, &count) != 0 ||
      count < 1)
    return -1;
  return status;
}

/* Each operation answers its result code and sets *ok. */
static int opSign(struct Ops* o, int* ok)
{
  const int rc = mrvDetachedSignMessageMem(o->ctx, o->data, o->dataLen, &o->sig, &o->sigLen, 0);
  *ok = success(rc) && o->sig != NULL && o->sigLen > 0 && writeFile("ops.p7s", o->sig, o->sigLen);
  return rc;
}

/* Good apart from the CRL that predates the signature (status 3, reason 11). */
static int opVerify(struct Ops* o, int* ok)
{
  MsgInfo* info = NULL;
  const int rc = mrvVerifyDetachedSignatureMem(o->ctx, o->data, o->dataLen, o->sig, o->sigLen, &info);
  SigInfo* sig = NULL;
  long status = -1, qual = 0, reason = 0;
  *ok = success(rc) && mrvGetMessageSignature(info, 0, &sig) == 0 &&
        mrvSignatureStatus(sig, &status, &qual, &reason) == 0 &&
        (status == 4 || (status == 3 && reason == 11));
  if (info != NULL)
    released("mrvDeleteObject", mrvDeleteObject(info));
  return rc;
}

/* Changed data: the call still succeeds, the verdict is negative (2). */
static int opVerifyChanged(struct Ops* o, int* ok)
{
  ((char*)o->data)[0] ^= 1;
  MsgInfo* info = NULL;
  const int rc = mrvVerifyDetachedSignatureMem(o->ctx, o->data, o->dataLen, o->sig, o->sigLen, &info);
  ((char*)o->data)[0] ^= 1;
  *ok = success(rc) && statusOf(info) == 2;
  if (info != NULL)
    released("mrvDeleteObject", mrvDeleteObject(info));
  return rc;
}

static int opEncrypt(struct Ops* o, int* ok)
{
  char* list = NULL;
  const int size = 4096;
  int rc = mrvAllocateAdrList(&list, size);
  if (rc == 0)
    rc = mrvAddCertToAdrListFile(list, size, o->userCert);
  if (rc == 0)
    rc = mrvProtectMessageMem(o->ctx, list, o->data, o->dataLen, &o->env, &o->envLen, MSG_ENCRYPT);
  if (list != NULL)
    released("mrvDeleteBuffer", mrvDeleteBuffer(list, size));
  *ok = success(rc) && o->envLen > 0 && writeFile("ops.p7m", o->env, o->envLen);
  return rc;
}

static int opDecrypt(struct Ops* o, int* ok)
{
  void* out = NULL;
  long outLen = 0;
  MsgInfo* info = NULL;
  const int rc = mrvUnprotectMessageMem(o->ctx, o->env, o->envLen, &out, &outLen, &info);
  *ok = success(rc) && outLen == o->dataLen && memcmp(out, o->data, (size_t)outLen) == 0;
  if (out != NULL)
    released("mrvDeleteBuffer", mrvDeleteBuffer(out, outLen));
  if (info != NULL)
    released("mrvDeleteObject", mrvDeleteObject(info));
  return rc;
}

/* Runs `data` through a message context started in `mode`, in two steps. */
static int streamThrough(SMIMEctx* m, int mode, char* data, long len)
{
  void* out = NULL;
  long outLen = 0;
  const long half = len / 2;
  int rc = mrvProcessMsgInit(m, mode);
  for (int step = 0; step < 2 && success(rc); ++step) {
    rc = mrvProcessMsgStep(m, data + (step ? half : 0), step ? len - half : half, &out, &outLen);
    if (out != NULL)
      released("mrvDeleteBuffer", mrvDeleteBuffer(out, outLen));
    out = NULL;
  }
  if (success(rc))
    rc = mrvProcessMsgFinish(m, &out, &outLen);
  if (out != NULL)
    released("mrvDeleteBuffer", mrvDeleteBuffer(out, outLen));
  return rc;
}

/* The streaming forms: a signature made in two steps, verified on a second
   message context fed the same way. */
static int opStream(struct Ops* o, int* ok)
{
  SMIMEctx* m = NULL;
  void* sig = NULL;
  long sigLen = 0;
  *ok = 0;
  int rc = mrvCreateMsgCtx(&m, o->ctx);
  if (rc == 0)
    rc = streamThrough(m, MSG_SIGN, o->data, o->dataLen);
  if (success(rc))
    rc = mrvCreateMsgSignature(m, &sig, &sigLen);
  if (m != NULL)
    released("mrvDeleteObject", mrvDeleteObject(m));
  m = NULL;
  if (!success(rc)) {
    if (sig != NULL)
      released("mrvDeleteBuffer", mrvDeleteBuffer(sig, sigLen));
    return rc;
  }
  SigInfo* info = NULL;
  int vrc = mrvCreateMsgCtx(&m, o->ctx);
  if (vrc == 0)
    vrc = mrvSetDigestAlgoFromMsgSignature(m, sig, sigLen);
  if (success(vrc))
    vrc = streamThrough(m, MSG_VER_SIGN, o->data, o->dataLen);
  if (success(vrc))
    vrc = mrvVerifyMsgSignature(m, sig, sigLen, &info);
  long status = -1, qual = 0, reason = 0;
  *ok = success(vrc) && mrvSignatureStatus(info, &status, &qual, &reason) == 0 &&
        (status == 4 || (status == 3 && reason == 11));
  if (!*ok)
    fprintf(stderr, "stream verification: rc %d, status %ld, reason %ld\n", vrc, status, reason);
  if (info != NULL)
    released("mrvDeleteObject", mrvDeleteObject(info));
  if (m != NULL)
    released("mrvDeleteObject", mrvDeleteObject(m));
  released("mrvDeleteBuffer", mrvDeleteBuffer(sig, sigLen));
  return rc;
}

/* No time-stamp server in the profile: 125, and nothing handed out. */
static int opTimeStamp(struct Ops* o, int* ok)
{
  void* out = NULL;
  long outLen = 0;
  const int rc = mrvTimeStampDetachedSignatureMem(o->ctx, NULL, o->sig, o->sigLen, &out, &outLen);
  *ok = rc == 125 && out == NULL;
  if (out != NULL)
    released("mrvDeleteBuffer", mrvDeleteBuffer(out, outLen));
  return rc;
}

/* An XML document without a signature: no message of a known format (89). */
static int opXml(struct Ops* o, int* ok)
{
  static const char xml[] = "<?xml version=\"1.0\"?><doc><item>no signature</item></doc>";
  void* out = NULL;
  long outLen = 0;
  MsgInfo* info = NULL;
  const int rc = mrvUnprotectMessageMem(o->ctx, xml, (long)(sizeof xml - 1), &out, &outLen, &info);
  *ok = rc == 89 && info == NULL;
  if (out != NULL)
    released("mrvDeleteBuffer", mrvDeleteBuffer(out, outLen));
  if (info != NULL)
    released("mrvDeleteObject", mrvDeleteObject(info));
  return rc;
}

/* A PDF cannot be enveloped: the type is refused before the document is
   read. */
static int opPdf(struct Ops* o, int* ok)
{
  static const char pdf[] = "%PDF-1.4\n%%EOF\n";
  void* out = NULL;
  long outLen = 0;
  const int rc = mrvProtectPdfMem(o->ctx, NULL, pdf, (long)(sizeof pdf - 1), &out, &outLen, MSG_ENCRYPT, NULL);
  *ok = rc == 20 && out == NULL;
  return rc;
}

/* The sized trusted-list file name: 120 when the buffer is too short, 20
   without one. */
static int opTslFilename(struct Ops* o, int* ok)
{
  char small[4];
  (void)o;
  const int rc = mrvGetTSLFilenameEx("PL", small, (long)sizeof small);
  *ok = rc == 120 && mrvGetTSLFilenameEx("PL", NULL, 16) == 20;
  return rc;
}

static const struct {
  const char* name;
  int (*run)(struct Ops*, int*);
} kOps[] = {
    {"sign", opSign},         {"verify", opVerify},       {"verify-changed", opVerifyChanged},
    {"encrypt", opEncrypt},   {"decrypt", opDecrypt},     {"stream-sign", opStream},
    {"time-stamp", opTimeStamp}, {"xml", opXml},          {"pdf", opPdf},
    {"tsl-filename", opTslFilename},
};

static int setText(MrvProfile* p, long attr, const char* text)
{
  return mrvSetProfileAttr(p, attr, text, (long)strlen(text));
}

/* The context of the key file, authenticated, with the roots and the CRL. */
static MRVctx* openContext(const char* keyFile, const char* roots, const char* crl, const char* password)
{
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  if (p == NULL)
    return NULL;
  if (setText(p, MRVPROFILE_ATTR_NAME, "C_INTERFACE_OPS") != 0 || setText(p, MRVPROFILE_ATTR_PKCS12_FILE, keyFile) != 0 ||
      setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci") != 0) {
    released("mrvDeleteObject", mrvDeleteObject(p));
    return NULL;
  }
  MRVctx* ctx = NULL;
  int rc = mrvInitEx(&ctx, p);
  if (!success(rc)) {
    fprintf(stderr, "mrvInitEx: %d\n", rc);
    return NULL;
  }
  CertificateList* list = NULL;
  long n = 0;
  /* Option 18: off the network; option 7: bare CMS rather than S/MIME. */
  if (mrvSetOption(ctx, 18, 1) != 0 || mrvSetOption(ctx, 7, 1) != 0 || mrvStorePIN(ctx, MRV_PIN_SIGN_TOKEN, password) != 0 ||
      mrvStorePIN(ctx, MRV_PIN_DECRYPT_TOKEN, password) != 0 ||
      !success(rc = mrvAuthenticateEx(ctx, 0)) || mrvAllocateCertsFromFile(roots, 1, &list) != 0 ||
      mrvNofCertsOnList(list, &n) != 0 || n < 1) {
    fprintf(stderr, "setting up the context: %d %s\n", rc, mrvErrorText(ctx, rc));
    if (list != NULL)
      released("mrvDeleteObject", mrvDeleteObject(list));
    released("mrvDeinit", mrvDeinit(ctx));
    return NULL;
  }
  for (long i = 0; i < n && rc == 0; ++i) {
    SignedCertificate* c = NULL;
    rc = mrvGetCopyOfCertFromList(list, i, &c);
    if (rc == 0) {
      rc = mrvInstallRoot(ctx, c, KM_LOCATION_CONTEXT, 0);
      released("mrvDeleteObject", mrvDeleteObject(c));
    }
  }
  released("mrvDeleteObject", mrvDeleteObject(list));
  if (rc != 0 || (rc = mrvInstallFileCrl(ctx, crl, 1)) != 0) {
    fprintf(stderr, "roots and CRL: %d %s\n", rc, mrvErrorText(ctx, rc));
    released("mrvDeinit", mrvDeinit(ctx));
    return NULL;
  }
  return ctx;
}

int main(int argc, char** argv)
{
  const char* password = getenv("MRV_KEY_PASSWORD");
  if (argc != 6 || password == NULL) {
    fprintf(stderr, "usage: example_c_interface_ops KEYFILE ROOTS CRL USERCERT INPUT (MRV_KEY_PASSWORD set)\n");
    return 2;
  }
  struct Ops o;
  memset(&o, 0, sizeof o);
  o.userCert = argv[4];
  o.input = argv[5];
  o.data = readFile(o.input, &o.dataLen);
  if (o.data == NULL || o.dataLen < 2) {
    fprintf(stderr, "cannot read %s\n", o.input);
    return 1;
  }
  o.ctx = openContext(argv[1], argv[2], argv[3], password);
  if (o.ctx == NULL) {
    free(o.data);
    return 1;
  }
  int failures = 0;
  for (size_t i = 0; i < sizeof kOps / sizeof kOps[0]; ++i) {
    int ok = 0;
    const int rc = kOps[i].run(&o, &ok);
    if (ok)
      printf("op %s: rc %d ok\n", kOps[i].name, rc);
    else
      printf("op %s: rc %d FAILED %s\n", kOps[i].name, rc, mrvErrorText(o.ctx, rc));
    failures += !ok;
  }
  if (o.sig != NULL)
    released("mrvDeleteBuffer", mrvDeleteBuffer(o.sig, o.sigLen));
  if (o.env != NULL)
    released("mrvDeleteBuffer", mrvDeleteBuffer(o.env, o.envLen));
  /* Wipe the stored PINs: every type. */
  released("mrvCleanPIN", mrvCleanPIN(o.ctx, MRV_PIN_ALL));
  released("mrvDeinit", mrvDeinit(o.ctx));
  failures += gReleaseFailures;
  free(o.data);
  return failures == 0 ? 0 : 1;
}
