/* The end of a key file's keys from C: after the wipe of the signing PIN,
   a logout or an authentication with a wrong PIN, the context signs and
   decrypts no more until the PIN is stored again and the authentication
   opens the file anew; the wipe of the other PIN types leaves the key open.

     example_c_interface_pin KEYFILE ENVELOPED SMIME DATA

   ENVELOPED (bare CMS) and SMIME (an S/MIME message) are enveloped messages
   of DATA for the key file's certificate; the key file's password comes
   from MRV_KEY_PASSWORD. Each
   row prints "row NAME: ok" or "row NAME: FAILED"; the exit code is 0 when
   every row held, 1 otherwise, 2 on a usage error. Every signature made goes
   to "pin-NAME.p7s" in the working directory (the first one to
   "pin-first.p7s"), for openssl. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "src/api/core/ctxapi.h"
#include "src/api/core/errtextapi.h"
#include "src/api/core/mrvcapi.h"
#include "src/api/core/mrventry.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/detachedapi.h"
#include "src/api/messages/resultapi.h"
#include "src/api/protect/protectapi.h"
#include "src/src/profiles/mrvprofile.h"

/* getPINInfo's operation numbers; the answers of an unauthenticated context,
   of an authentication without the signing PIN and with a wrong one. */
enum { kOperationSign = 2, kOperationDecrypt = 4, kNotAuthenticated = 22, kNoSigningPin = 35, kWrongPin = 46 };

struct Material {
  const char* password;
  void* data;
  long dataLen;
  void* env[2]; /* the bare CMS and the S/MIME message */
  long envLen[2];
};

/* A call's answer against the expected one; a mismatch is said. */
static int expect(MRVctx* ctx, const char* what, int rc, int wanted)
{
  if (rc == wanted || (wanted == 0 && rc == 10))
    return 1;
  fprintf(stderr, "  %s: %d (wanted %d) %s\n", what, rc, wanted, ctx != NULL ? mrvErrorText(ctx, rc) : "");
  return 0;
}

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

/* A detached signature of the data: with `wanted` 0 it is made and saved to
   `path`; otherwise the call answers `wanted` and hands out nothing. */
static int sign(MRVctx* ctx, const struct Material* m, int wanted, const char* path)
{
  void* sig = NULL;
  long sigLen = 0;
  const int rc = mrvDetachedSignMessageMem(ctx, m->data, m->dataLen, &sig, &sigLen, 0);
  int ok = expect(ctx, "mrvDetachedSignMessageMem", rc, wanted);
  if (wanted == 0)
    ok = ok && sig != NULL && sigLen > 0 && writeFile(path, sig, sigLen);
  else if (sig != NULL) {
    fprintf(stderr, "  a refused signature handed out %ld bytes\n", sigLen);
    ok = 0;
  }
  if (sig != NULL)
    ok = expect(ctx, "mrvDeleteBuffer", mrvDeleteBuffer(sig, sigLen), 0) && ok;
  return ok;
}

/* Both enveloped messages opened: with `wanted` 0 to the data; otherwise
   the call answers `wanted` and hands out no content. */
static int decrypt(MRVctx* ctx, const struct Material* m, int wanted)
{
  int ok = 1;
  for (int i = 0; i < 2; ++i) {
    void* out = NULL;
    long outLen = 0;
    MsgInfo* info = NULL;
    const int rc = mrvUnprotectMessageMem(ctx, m->env[i], m->envLen[i], &out, &outLen, &info);
    int one = expect(ctx, i == 0 ? "mrvUnprotectMessageMem (CMS)" : "mrvUnprotectMessageMem (S/MIME)", rc, wanted);
    if (wanted == 0)
      one = one && out != NULL && outLen == m->dataLen && memcmp(out, m->data, (size_t)outLen) == 0;
    else if (out != NULL && outLen > 0) {
      fprintf(stderr, "  a refused decryption handed out %ld bytes\n", outLen);
      one = 0;
    }
    if (out != NULL)
      one = expect(ctx, "mrvDeleteBuffer", mrvDeleteBuffer(out, outLen), 0) && one;
    if (info != NULL)
      one = expect(ctx, "mrvDeleteObject", mrvDeleteObject(info), 0) && one;
    ok = ok && one;
  }
  return ok;
}

/* Whether mrvGetPINInfo lists the signing token's PIN (type 1) as needed for
   signing and for decryption. */
static int pinNeeded(MRVctx* ctx, int wanted)
{
  int ok = 1;
  const int operations[] = {kOperationSign, kOperationDecrypt};
  for (size_t i = 0; i < sizeof operations / sizeof operations[0]; ++i) {
    long needed = 0, fileKey = 0;
    ok = expect(ctx, "mrvGetPINInfo", mrvGetPINInfo(ctx, operations[i], &needed, &fileKey), 0) && ok;
    if (((needed & MRV_PIN_SIGN_TOKEN) != 0) != wanted) {
      fprintf(stderr, "  operation %d: needed %ld\n", operations[i], needed);
      ok = 0;
    }
  }
  return ok;
}

static int storeAndAuthenticate(MRVctx* ctx, const char* pin, int wanted)
{
  return expect(ctx, "mrvStorePIN", mrvStorePIN(ctx, MRV_PIN_SIGN_TOKEN, pin), 0) &&
         expect(ctx, "mrvAuthenticateEx", mrvAuthenticateEx(ctx, 0), wanted);
}

/* The ways of ending the key's use. */
static int wipeAll(MRVctx* ctx)
{
  return expect(ctx, "mrvCleanPIN", mrvCleanPIN(ctx, MRV_PIN_ALL), 0);
}
static int wipeSigningToken(MRVctx* ctx)
{
  return expect(ctx, "mrvCleanPIN", mrvCleanPIN(ctx, MRV_PIN_SIGN_TOKEN), 0);
}
static int logout(MRVctx* ctx)
{
  return expect(ctx, "mrvLogoutDevice", mrvLogoutDevice(ctx), 0);
}
/* The wrong PIN is refused and wiped: the right one's key goes with it. */
static int wrongPin(MRVctx* ctx)
{
  return storeAndAuthenticate(ctx, "not the password", kWrongPin);
}
static int wipeOthers(MRVctx* ctx)
{
  return expect(ctx, "mrvCleanPIN",
                mrvCleanPIN(ctx, MRV_PIN_DECRYPT_TOKEN | MRV_PIN_TRUST_STORE | MRV_PIN_SIGN_KEY | MRV_PIN_SEAL), 0);
}

struct Row {
  const char* name;
  int (*end)(MRVctx*);
  int closes; /* 1: the key goes with it */
};

static const struct Row kRows[] = {
    {"wipe-all", wipeAll, 1},
    {"wipe-signing-token", wipeSigningToken, 1},
    {"logout", logout, 1},
    {"wrong-pin", wrongPin, 1},
    {"wipe-other-types", wipeOthers, 0},
};

/* One row: the key signs and decrypts; the row's call ends it (or not); a
   closed key signs and decrypts again once the PIN is stored and the
   authentication opened the file. */
static int runRow(MRVctx* ctx, const struct Material* m, const struct Row* r)
{
  char path[64];
  snprintf(path, sizeof path, "pin-%s.p7s", r->name);
  int ok = sign(ctx, m, 0, path) && decrypt(ctx, m, 0) && r->end(ctx);
  if (!r->closes)
    return ok && sign(ctx, m, 0, path) && decrypt(ctx, m, 0);
  ok = ok && pinNeeded(ctx, 1) && sign(ctx, m, kNotAuthenticated, NULL) && decrypt(ctx, m, kNotAuthenticated);
  /* Asked again without a PIN, the authentication opens nothing either. */
  ok = ok && expect(ctx, "mrvAuthenticateEx", mrvAuthenticateEx(ctx, 0), kNoSigningPin) &&
       sign(ctx, m, kNotAuthenticated, NULL);
  return ok && storeAndAuthenticate(ctx, m->password, 0) && pinNeeded(ctx, 0) && sign(ctx, m, 0, path) &&
         decrypt(ctx, m, 0);
}

static int setText(MrvProfile* p, long attr, const char* text)
{
  return mrvSetProfileAttr(p, attr, text, (long)strlen(text));
}

/* The authenticated context of the key file, off the network, writing bare
   CMS. */
static MRVctx* openContext(const char* keyFile, const char* password)
{
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  if (p == NULL)
    return NULL;
  if (!expect(NULL, "name", setText(p, MRVPROFILE_ATTR_NAME, "C_INTERFACE_PIN"), 0) ||
      !expect(NULL, "key file", setText(p, MRVPROFILE_ATTR_PKCS12_FILE, keyFile), 0) ||
      !expect(NULL, "database", setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci"), 0)) {
    expect(NULL, "mrvDeleteObject", mrvDeleteObject(p), 0);
    return NULL;
  }
  MRVctx* ctx = NULL;
  if (!expect(NULL, "mrvInitEx", mrvInitEx(&ctx, p), 0))
    return NULL;
  /* Option 18: off the network; option 7: bare CMS rather than S/MIME. */
  if (!expect(ctx, "option 18", mrvSetOption(ctx, 18, 1), 0) || !expect(ctx, "option 7", mrvSetOption(ctx, 7, 1), 0) ||
      !storeAndAuthenticate(ctx, password, 0)) {
    expect(ctx, "mrvDeinit", mrvDeinit(ctx), 0);
    return NULL;
  }
  return ctx;
}

int main(int argc, char** argv)
{
  struct Material m;
  memset(&m, 0, sizeof m);
  m.password = getenv("MRV_KEY_PASSWORD");
  if (argc != 5 || m.password == NULL) {
    fprintf(stderr, "usage: example_c_interface_pin KEYFILE ENVELOPED SMIME DATA (MRV_KEY_PASSWORD set)\n");
    return 2;
  }
  m.env[0] = readFile(argv[2], &m.envLen[0]);
  m.env[1] = readFile(argv[3], &m.envLen[1]);
  m.data = readFile(argv[4], &m.dataLen);
  MRVctx* ctx = m.env[0] != NULL && m.env[1] != NULL && m.data != NULL ? openContext(argv[1], m.password) : NULL;
  int failures = 0;
  if (ctx == NULL) {
    fprintf(stderr, "the context does not open\n");
    failures = 1;
  } else {
    const int first = sign(ctx, &m, 0, "pin-first.p7s");
    printf("row first-signature: %s\n", first ? "ok" : "FAILED");
    failures += !first;
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
      const int ok = runRow(ctx, &m, &kRows[i]);
      printf("row %s: %s\n", kRows[i].name, ok ? "ok" : "FAILED");
      failures += !ok;
    }
    failures += !expect(ctx, "mrvCleanPIN", mrvCleanPIN(ctx, MRV_PIN_ALL), 0);
    failures += !expect(ctx, "mrvDeinit", mrvDeinit(ctx), 0);
  }
  free(m.env[0]);
  free(m.env[1]);
  free(m.data);
  return failures == 0 ? 0 : 1;
}
