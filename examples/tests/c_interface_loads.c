/* What a C caller's process maps: a detached CMS signature with a key file,
   then an enveloped XAdES signature, in one process. After each it prints
   every SOAP, XML, XSLT and ICU library mapped (from /proc/self/maps), one
   "mapped STAGE FILE" line each, and "step NAME: ok" or "step NAME: FAILED".

     example_c_interface_loads KEYFILE INPUT

   The key file's password comes from MRV_KEY_PASSWORD. Writes cms.p7s and
   xades.xml in the working directory. Exit code 0 when both signatures were
   made, 1 otherwise, 2 on a usage error. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "src/api/core/ctxapi.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/detachedapi.h"
#include "src/api/xml/mvxmlapi.h"
#include "src/src/profiles/mrvprofile.h"

/* Option 7: bare CMS rather than S/MIME; option 18: no network. */
enum { kOptionBareCms = 7, kOptionNoNetwork = 18 };

static int success(int rc) { return rc == 0 || rc == 10; }

static int setText(MrvProfile* p, long attr, const char* text)
{
  return mrvSetProfileAttr(p, attr, text, (long)strlen(text));
}

/* The libraries that a CMS signature has no use for. */
static int watched(const char* file)
{
  static const char* const prefixes[] = {"libgsoap", "libxml2.", "libxslt.", "libexslt.", "libicu"};
  for (size_t i = 0; i < sizeof prefixes / sizeof prefixes[0]; ++i)
    if (strncmp(file, prefixes[i], strlen(prefixes[i])) == 0)
      return 1;
  return 0;
}

/* Prints each watched library once (a library has several mappings). */
static void printMapped(const char* stage)
{
  FILE* maps = fopen("/proc/self/maps", "r");
  char line[4096];
  char seen[64][256];
  int nseen = 0;
  if (maps == NULL) {
    printf("mapped %s /proc/self/maps-unreadable\n", stage);
    return;
  }
  while (fgets(line, sizeof line, maps) != NULL) {
    char* path = strchr(line, '/');
    if (path == NULL)
      continue;
    path[strcspn(path, "\n")] = '\0';
    const char* slash = strrchr(path, '/');
    const char* file = slash + 1;
    int known = 0;
    for (int i = 0; i < nseen && !known; ++i)
      known = strcmp(seen[i], file) == 0;
    if (known || !watched(file) || nseen == 64 || strlen(file) >= sizeof seen[0])
      continue;
    strcpy(seen[nseen++], file);
    printf("mapped %s %s\n", stage, file);
  }
  fclose(maps);
}

static void step(const char* name, int ok)
{
  printf("step %s: %s\n", name, ok ? "ok" : "FAILED");
  fflush(stdout);
}

static int xadesSign(MRVctx* ctx)
{
  static const char doc[] = "<Doc><Data>signed from C</Data></Doc>";
  MVxmlCtx* x = NULL;
  MVxmlDoc* d = NULL;
  MVxmlRef* ref = NULL;
  mvXmlInit();
  int ok = mvXmlCreateCtx(&x) == 0 && mvXmlLoadDocMem(x, doc, (long)(sizeof doc - 1), "doc.xml", XML_DOC_XML, &d) == 0 &&
           mvXmlAddEnvelopedRef(d, NULL, &ref) == 0 && success(mvXmlSign(ctx, x, d, "xpointer(/Doc)", 0)) &&
           mvXmlSaveFile(x, "xades.xml") == 0;
  if (x != NULL)
    ok = mvXmlFreeCtx(x) == 0 && ok;
  mvXmlDeinit();
  return ok;
}

int main(int argc, char** argv)
{
  const char* password = getenv("MRV_KEY_PASSWORD");
  if (argc != 3 || password == NULL) {
    fprintf(stderr, "usage: example_c_interface_loads KEYFILE INPUT (MRV_KEY_PASSWORD set)\n");
    return 2;
  }
  MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  if (profile == NULL || setText(profile, MRVPROFILE_ATTR_NAME, "C_INTERFACE_LOADS") != 0 ||
      setText(profile, MRVPROFILE_ATTR_PKCS12_FILE, argv[1]) != 0 ||
      setText(profile, MRVPROFILE_ATTR_DB_TYPE, "w pamieci") != 0) {
    fprintf(stderr, "the profile cannot be made\n");
    return 1;
  }
  MRVctx* ctx = NULL;
  /* 2 to 5 are successes for devices and services a key file never uses. */
  const int init = mrvInitEx(&ctx, profile);
  if (init > 10 || ctx == NULL) {
    fprintf(stderr, "the context does not open: %d\n", init);
    return 1;
  }
  const int opened = mrvSetOption(ctx, kOptionNoNetwork, 1) == 0 && mrvSetOption(ctx, kOptionBareCms, 1) == 0 &&
                     mrvStorePIN(ctx, MRV_PIN_SIGN_TOKEN, password) == 0 && success(mrvAuthenticateEx(ctx, 0));
  const int cms = opened && success(mrvDetachedSignMessageFile(ctx, argv[2], "cms.p7s", 0));
  step("cms", cms);
  printMapped("after-cms");
  const int xades = cms && xadesSign(ctx);
  step("xades", xades);
  printMapped("after-xades");
  mrvCleanPIN(ctx, 0xff);
  const int end = mrvDeinit(ctx);
  return cms && xades && end == 0 ? 0 : 1;
}
