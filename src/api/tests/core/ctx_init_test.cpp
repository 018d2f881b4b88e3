// Initialisation beyond the plain profile: the choice among several PKCS#11
// modules of one that signs remotely, and the creation of a certificate
// database with the trusted lists installed beside the suite.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/api/tests/core/ctx_fixture.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/db/dbconfig.h"
#include "src/db/dbmanager.h"
#include "src/src/profiles/mrvprofile_int.h"

namespace {

using ctxtest::CoreCtx;
using ctxtest::kModule;
using ctxtest::le8;

std::string profileText(const MRVctx* ctx, long id)
{
  std::string value;
  const MrvProfile* p = ctx->cfgManager.getProfile();
  if (p == nullptr || p->getAttr(id, value) != 0)
    return "<none>";
  return value;
}

// Profile attribute 57 asks for a module that signs remotely among those of
// attribute 45: the first that does becomes attribute 3; when none does the
// context is still handed out, with 195, on the last module tried.
TEST_F(CoreCtx, RemoteSigningModuleIsChosenFromTheList)
{
  void* fake = dlopen(FAKEP11_PATH, RTLD_NOW);
  ASSERT_NE(nullptr, fake);
  auto reset = reinterpret_cast<void (*)()>(dlsym(fake, "fakep11_reset"));
  auto set = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(fake, "fakep11_set"));
  ASSERT_TRUE(reset != nullptr && set != nullptr);
  const std::string own = FAKEP11_PATH;
  const std::string missing = scratch.file("missing.so");

  struct Row {
    const char* name;
    std::int64_t select;
    std::string list;
    int result;
    std::string module;  // attribute 3 afterwards
  } rows[] = {
      {"the second of three signs remotely", 1, missing + ";" + own + ";" + kModule, 2, own},
      {"none signs remotely", 1, kModule, 195, kModule},
      {"no choice asked for", 0, own, 2, kModule},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset();
    set("lib.karven", 1);
    MrvProfile* p = tokenProfile(kModule, "main");
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SELECT_TOLVO_LIB, le8(r.select)));
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB_LIST, r.list));
    MRVctx* ctx = init(p, r.result);
    ASSERT_NE(nullptr, ctx);
    EXPECT_EQ(r.module, profileText(ctx, MRVPROFILE_ATTR_PKCS11_LIB));
    EXPECT_EQ(1u, ctx->keyManager.moduleLoaded) << "a module stays loaded";
    EXPECT_EQ(0, mrvDeinit(ctx));
    live.clear();
    PKCS11Device::unloadHandles();
  }
  reset();
  dlclose(fake);
}

// A clone takes deep copies of the trusted hierarchy, the trusted roots and
// the verification time, and both contexts end on their own.
TEST_F(CoreCtx, CloneCopiesTrustListsAndVerificationTime)
{
  MRVctx* ctx = init(fileProfile(), 0);
  ASSERT_NE(nullptr, ctx);
  SignedCertificate* ca = nullptr;
  ASSERT_EQ(0, mrvAllocateCertFromFile(material_->dir.file("ca.crt").c_str(), &ca));
  CADescription* entry = ctx->caList.AddNewTail();
  entry->name = ca->tbsCertificate.subject;
  entry->rootFlag = 1;
  entry->marker = 7;
  RootDescription* root = ctx->rootList.AddNewTail();
  root->certificate = *ca;
  root->location = 4;
  EXPECT_EQ(0, mrvDeleteObject(ca));
  ctx->verifyTime = new ASNgenTime(2031, 2, 3, 4, 5, 6, 0, 0);

  MRVctx* clone = nullptr;
  ASSERT_EQ(0, mrvCloneCtx(ctx, &clone));
  live.insert(live.begin(), clone);
  ASSERT_EQ(1, clone->caList.GetCount());
  const CADescription* c = TypedPointerList<CADescription>::GetAt(clone->caList.GetHeadPosition());
  EXPECT_NE(entry, c);
  EXPECT_TRUE(c->name == entry->name);
  EXPECT_EQ(1, c->rootFlag);
  EXPECT_EQ(7, c->marker);
  ASSERT_EQ(1, clone->rootList.GetCount());
  const RootDescription* r = TypedPointerList<RootDescription>::GetAt(clone->rootList.GetHeadPosition());
  EXPECT_NE(root, r);
  EXPECT_TRUE(r->certificate == root->certificate);
  EXPECT_EQ(4u, r->location);
  ASSERT_NE(nullptr, clone->verifyTime);
  EXPECT_NE(ctx->verifyTime, clone->verifyTime);
  EXPECT_TRUE(*clone->verifyTime == *ctx->verifyTime);

  // The source ends first; the clone's copies stay readable.
  live.pop_back();
  EXPECT_EQ(0, mrvDeinit(ctx));
  EXPECT_EQ(1, c->rootFlag);
  EXPECT_TRUE(*clone->verifyTime == ASNgenTime(2031, 2, 3, 4, 5, 6, 0, 0));
}

// The remote-seal service set on a context's profile goes with its clone, as
// the rest of the profile does, and so does its absence; the clone's copy is
// its own: changing it leaves the source's, and it outlives the source.
TEST_F(CoreCtx, CloneCarriesTheRemoteSealService)
{
  struct Seal {
    std::string address, sealId, user;
  };
  auto sealOf = [](MRVctx* c) {
    Seal s;
    mrvGetProfileFromCtx(c)->getVardoConfiguration(s.address, s.sealId, s.user);
    return s;
  };
  struct Row {
    const char* name;
    bool set;
    Seal seal;
  } rows[] = {
      {"service set", true, {"https://seal.example:8443/api/", "PIECZEC-7", "operator"}},
      {"no service", false, {"", "", ""}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MRVctx* ctx = init(fileProfile(), 0);
    ASSERT_NE(nullptr, ctx);
    ASSERT_NE(nullptr, mrvGetProfileFromCtx(ctx));
    if (r.set)
      ASSERT_EQ(0, mrvSetVardoConfiguration(mrvGetProfileFromCtx(ctx), r.seal.address.c_str(), r.seal.sealId.c_str(),
                                            r.seal.user.c_str()));
    MRVctx* clone = nullptr;
    ASSERT_EQ(0, mrvCloneCtx(ctx, &clone));
    live.insert(live.begin(), clone);
    ASSERT_NE(mrvGetProfileFromCtx(ctx), mrvGetProfileFromCtx(clone));
    const Seal got = sealOf(clone);
    EXPECT_EQ(r.seal.address, got.address);
    EXPECT_EQ(r.seal.sealId, got.sealId);
    EXPECT_EQ(r.seal.user, got.user);
    char* address = nullptr;
    char* sealId = nullptr;
    char* user = nullptr;
    EXPECT_EQ(r.set ? 0 : 214, mrvGetVardoConfiguration(mrvGetProfileFromCtx(clone), &address, &sealId, &user));
    for (char* text : {address, sealId, user})
      if (text != nullptr)
        EXPECT_EQ(0, mrvDeleteBuffer(text, static_cast<long>(std::strlen(text) + 1)));

    ASSERT_EQ(0, mrvSetVardoConfiguration(mrvGetProfileFromCtx(clone), "https://other.example/", "INNA", "ktos"));
    EXPECT_EQ(r.seal.address, sealOf(ctx).address) << "the source keeps its own";
    live.pop_back();
    EXPECT_EQ(0, mrvDeinit(ctx));
    EXPECT_EQ("INNA", sealOf(clone).sealId);
    live.erase(live.begin());
    EXPECT_EQ(0, mrvDeinit(clone));
  }
}

// What the network brought in goes to the database before a clone is made or
// a context ends; while it cannot be saved, no clone is made and the context
// stays alive, to be ended again once the database is there.
TEST_F(CoreCtx, NetStoreIsSavedBeforeCloneAndEnd)
{
  const std::string dbDir = scratch.file("db");
  ASSERT_EQ(0, ::mkdir(dbDir.c_str(), 0700));
  MrvProfile* p = fileProfile();
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("morvelan")));
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB, dbDir));
  MRVctx* ctx = init(p, 0);
  ASSERT_NE(nullptr, ctx);
  SignedCertificate* ca = nullptr;
  ASSERT_EQ(0, mrvAllocateCertFromFile(material_->dir.file("ca.crt").c_str(), &ca));
  ctx->netStore.AddTail(new SignedCertificate(*ca));
  EXPECT_EQ(0, mrvDeleteObject(ca));

  MRVctx* clone = nullptr;
  EXPECT_EQ(158, mrvCloneCtx(ctx, &clone));
  EXPECT_EQ(nullptr, clone);
  EXPECT_EQ(158, mrvDeinit(ctx));
  EXPECT_EQ(0, checkMRVctx(ctx)) << "the context is still alive";
  EXPECT_FALSE(ctx->netStore.IsEmpty());

  ASSERT_EQ(0, mrvCreateDB(dbDir.c_str()));
  ASSERT_EQ(0, mrvCloneCtx(ctx, &clone));
  live.insert(live.begin(), clone);
  EXPECT_TRUE(ctx->netStore.IsEmpty()) << "moved into the database";
  EXPECT_TRUE(clone->netStore.IsEmpty());
}

class CreateDb : public ::testing::Test {
protected:
  void TearDown() override { MrvProfile::setDefaultDbInstDir(nullptr); }

  static int state(const std::string& dir)
  {
    DbConfig config;
    config.setAttr("dbtype", "morvelan");
    config.setAttr("db", dir.c_str());
    DbManager db;
    db.init(&config);
    return db.isDbCreated();
  }
  static bool exists(const std::string& path)
  {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }

  suitetest::ScratchDir scratch;
};

// A new database is created once and found the next time; a path that cannot
// hold one is refused.
TEST_F(CreateDb, CreatesOnceAndRefusesWhatCannotHoldOne)
{
  EXPECT_EQ(20, mrvCreateDB(nullptr));
  const std::string dir = scratch.file("db");
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
  EXPECT_NE(0, state(dir));
  ASSERT_EQ(0, mrvCreateDB(dir.c_str()));
  EXPECT_EQ(0, state(dir));
  EXPECT_EQ(0, mrvCreateDB(dir.c_str())) << "an existing database is kept";
  EXPECT_EQ(0, state(dir));

  suitetest::writeFile(scratch.file("plain"), std::string("a file"));
  EXPECT_EQ(158, mrvCreateDB(scratch.file("plain/db").c_str()));
}

// The installation's trusted lists seed a new database's "tsl" folder, files
// and subfolders alike (links are not followed); a folder that already holds
// "EU.xml" is left as it is.
TEST_F(CreateDb, TrustedListsAreCopiedFromTheInstallation)
{
  const std::string inst = scratch.file("inst");
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "mkdir -p inst/tsl/PL && printf eu > inst/tsl/EU.xml && printf pl > inst/tsl/PL/PL.xml "
                             "&& printf secret > outside && ln -s ../../outside inst/tsl/link.xml "
                             "&& mkdir -p fresh kept/tsl && printf mine > kept/tsl/EU.xml",
                             out))
      << out;
  MrvProfile::setDefaultDbInstDir(inst.c_str());

  ASSERT_EQ(0, mrvCreateDB(scratch.file("fresh").c_str()));
  EXPECT_EQ("eu", suitetest::readFile<std::string>(scratch.file("fresh/tsl/EU.xml")));
  EXPECT_EQ("pl", suitetest::readFile<std::string>(scratch.file("fresh/tsl/PL/PL.xml")));
  EXPECT_FALSE(exists(scratch.file("fresh/tsl/link.xml")));

  ASSERT_EQ(0, mrvCreateDB((scratch.file("kept") + "/").c_str()));
  EXPECT_EQ("mine", suitetest::readFile<std::string>(scratch.file("kept/tsl/EU.xml")));
  EXPECT_FALSE(exists(scratch.file("kept/tsl/PL")));

  // Without an installation directory nothing is copied.
  MrvProfile::setDefaultDbInstDir(nullptr);
  ASSERT_EQ(0, ::mkdir(scratch.file("bare").c_str(), 0700));
  ASSERT_EQ(0, mrvCreateDB(scratch.file("bare").c_str()));
  EXPECT_FALSE(exists(scratch.file("bare/tsl")));
}

// CopyDirTo creates the target path and answers false for a source that is
// not a directory.
TEST_F(CreateDb, CopyDirToNeedsADirectory)
{
  EXPECT_FALSE(CopyDirTo(scratch.file("nothing"), scratch.file("a/b/c")));
  EXPECT_TRUE(exists(scratch.file("a/b/c")));
  EXPECT_TRUE(CopyDirTo(scratch.file("a"), scratch.file("copy")));
  EXPECT_TRUE(exists(scratch.file("copy/b/c")));
}

}  // namespace
