// The certificate database front over 100,000 stored certificates: finds by
// issuer and serial number against an NSS sql: database, finds by subject name
// against an `openssl rehash` directory read through a fresh X509_STORE per
// lookup, inserts of new certificates against NSS, and the resident memory of a
// wildcard e-mail search over the whole store.
//
// The certificates, both populated stores and the hashed directory are made
// once per build tree under DB_BENCH_FIXTURES and reused by later runs. Each
// run copies the stores into a scratch directory of the build tree, so that the
// inserts always add new certificates and are durable on the same file system
// for both sides.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <dirent.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define CRT_BENCH_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CRT_BENCH_HEAP_HOOKS 1
#endif
#endif
#ifdef CRT_BENCH_HEAP_HOOKS
#include <sanitizer/allocator_interface.h>

#include <atomic>
#endif

#include "bench/bench_smoke.h"
#include "crt_nss.h"
#include "src/src/certstore/crtdb.h"
#include "src/src/certstore/crtfind.h"
#include "dbconfig.h"
#include "src/src/certstore/dbsearchfilter.h"
#include "src/src/certstore/dbwander.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"

#ifndef DB_BENCH_FIXTURES
#define DB_BENCH_FIXTURES "bench-fixtures"
#endif

namespace {

// Leaves in every store; 2,000 in the smoke run, whose stores are kept apart.
const int kStored = benchsmoke::size(100000, 2000);
constexpr int kPool = 4096;      // new leaves for the insert benchmarks
constexpr int kSample = 16384;   // random lookup keys
constexpr const char* kFixtureVersion = "crt-v1";

using Der = std::vector<unsigned char>;

void note(const std::string& text) { std::fprintf(stderr, "db_bench: %s\n", text.c_str()); }

bool sh(const std::string& command)
{
  const std::string line = "(" + command + ") >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

bool writeMarker(const std::string& path)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << kFixtureVersion << "\n";
  return static_cast<bool>(out);
}

bool hasMarker(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::string line;
  return std::getline(in, line) && line == kFixtureVersion;
}

// Certificates as one file: a 4-byte little-endian length before each encoding.
bool saveDers(const std::string& path, const std::vector<Der>& ders)
{
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    for (const Der& d : ders) {
      const uint32_t n = static_cast<uint32_t>(d.size());
      const unsigned char len[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                    static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
      out.write(reinterpret_cast<const char*>(len), 4);
      out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    }
    if (!out)
      return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::vector<Der> loadDers(const std::string& path)
{
  std::vector<Der> ders;
  std::ifstream in(path, std::ios::binary);
  unsigned char len[4];
  while (in.read(reinterpret_cast<char*>(len), 4)) {
    const uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) | (static_cast<uint32_t>(len[3]) << 24);
    if (n > (1u << 20))
      return {};
    Der d(n);
    if (!in.read(reinterpret_cast<char*>(d.data()), n))
      return {};
    ders.push_back(std::move(d));
  }
  return ders;
}

// ---------------------------------------------------------------- generation

struct EvpKey {
  EVP_PKEY* k = nullptr;
  ~EvpKey() { EVP_PKEY_free(k); }
};

bool addExt(X509* cert, X509V3_CTX* ctx, int nid, const char* value)
{
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (!ext)
    return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `key` named `cn` (O=Bench), signed by the CA (self-signed
// when ca is null). `serialPrefix` and `index` make the serial unique; random
// bits in between make it unpredictable.
Der makeCert(EVP_PKEY* key, const std::string& cn, const std::string& email, X509* ca, EVP_PKEY* caKey,
             unsigned serialPrefix, uint32_t index, std::mt19937_64& rng)
{
  Der der;
  X509* x = X509_new();
  BIGNUM* bn = BN_new();
  unsigned char serial[9];
  const uint64_t r = rng();
  serial[0] = static_cast<unsigned char>(serialPrefix);
  for (int i = 0; i < 4; ++i)
    serial[1 + i] = static_cast<unsigned char>(r >> (8 * i));
  for (int i = 0; i < 4; ++i)
    serial[5 + i] = static_cast<unsigned char>(index >> (24 - 8 * i));
  X509_NAME* name = X509_NAME_new();
  bool ok = x && bn && name && BN_bin2bn(serial, sizeof serial, bn) &&
            BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x)) && X509_set_version(x, 2) &&
            X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("Bench"), -1, -1, 0) &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0) &&
            X509_set_subject_name(x, name) && X509_set_issuer_name(x, ca ? X509_get_subject_name(ca) : name) &&
            X509_gmtime_adj(X509_getm_notBefore(x), -86400) &&
            X509_gmtime_adj(X509_getm_notAfter(x), 20L * 365 * 86400) && X509_set_pubkey(x, key);
  if (ok) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, ca ? ca : x, x, nullptr, nullptr, 0);
    ok = addExt(x, &ctx, NID_subject_key_identifier, "hash") &&
         addExt(x, &ctx, NID_authority_key_identifier, "keyid:always");
    if (ok && !ca)
      ok = addExt(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    if (ok && ca)
      ok = addExt(x, &ctx, NID_key_usage, "digitalSignature,keyEncipherment") &&
           addExt(x, &ctx, NID_subject_alt_name, ("email:" + email).c_str());
  }
  if (ok)
    ok = X509_sign(x, caKey ? caKey : key, EVP_sha256()) > 0;
  if (ok) {
    const int n = i2d_X509(x, nullptr);
    if (n > 0) {
      der.resize(static_cast<size_t>(n));
      unsigned char* p = der.data();
      i2d_X509(x, &p);
    }
  }
  X509_NAME_free(name);
  BN_free(bn);
  X509_free(x);
  return der;
}

// The CA first, then kStored leaves; and kPool further leaves never stored.
bool generateCerts(const std::string& storedPath, const std::string& poolPath)
{
  std::mt19937_64 rng(std::random_device{}());
  EvpKey caKey;
  caKey.k = EVP_EC_gen("P-256");
  if (!caKey.k)
    return false;
  std::vector<Der> stored;
  stored.push_back(makeCert(caKey.k, "Bench CA", "", nullptr, nullptr, 0x10, 0, rng));
  const unsigned char* p = stored[0].data();
  X509* ca = d2i_X509(nullptr, &p, static_cast<long>(stored[0].size()));
  if (!ca)
    return false;
  auto leaves = [&](std::vector<Der>& out, int count, const char* prefix, unsigned serialPrefix) {
    for (int i = 0; i < count; ++i) {
      EvpKey k;
      k.k = EVP_EC_gen("P-256");
      if (!k.k)
        return false;
      const std::string id = std::string(prefix) + std::to_string(i);
      out.push_back(makeCert(k.k, "Bench " + id, id + "@example.com", ca, caKey.k, serialPrefix,
                             static_cast<uint32_t>(i), rng));
      if (out.back().empty())
        return false;
    }
    return true;
  };
  std::vector<Der> pool;
  const bool ok = leaves(stored, kStored, "leaf", 0x11) && leaves(pool, kPool, "new", 0x22);
  X509_free(ca);
  return ok && saveDers(storedPath, stored) && saveDers(poolPath, pool);
}

// Runs `work` in a child process, so that what it allocates and the libraries
// it initialises stay out of the benchmark process.
bool inChild(bool (*work)(const std::string&), const std::string& arg, pid_t& pid)
{
  std::fflush(nullptr);
  pid = ::fork();
  if (pid < 0)
    return false;
  if (pid == 0)
    ::_exit(work(arg) ? 0 : 1);
  return true;
}

bool waitChild(pid_t pid)
{
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Our store: filled in a tmpfs directory, where a commit costs no disk flush,
// then copied with the manager's own copy into the fixture directory. The API
// has no bulk insert; every insert is one journaled commit.
bool populateOurs(const std::string& fixtures)
{
  const std::vector<Der> ders = loadDers(fixtures + "/certs.bin");
  if (ders.size() != static_cast<size_t>(kStored) + 1)
    return false;
  char shmTempl[] = "/dev/shm/db_bench.XXXXXX";
  const char* shm = ::mkdtemp(shmTempl);
  if (!shm)
    return false;
  const std::string work = std::string(shm) + "/db/";
  bool ok = false;
  {
    DbConfig config;
    config.setAttr("dbtype", "morvelan");
    config.setAttr("db", work.c_str());
    MRVctx ctx;
    ctx.dbManager.init(&config);
    if (ctx.dbManager.createDb() == 1) {
      CrtDb db;
      db.init(&ctx);
      ok = true;
      const auto t0 = std::chrono::steady_clock::now();
      for (size_t i = 1; ok && i < ders.size(); ++i) {
        SignedCertificate cert;
        ok = cert.readFromBuff(reinterpret_cast<const char*>(ders[i].data()), static_cast<long>(ders[i].size()),
                               0) > 0 &&
             db.insert(cert) == 1;
      }
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      note("our store filled in " + std::to_string(s) + " s (tmpfs)");
    }
    ctx.dbManager.deinit();
    if (ok) {
      DbConfig target;
      target.setAttr("dbtype", "morvelan");
      const std::string dir = fixtures + "/ours/";
      target.setAttr("db", dir.c_str());
      MRVctx tctx;
      tctx.dbManager.init(&target);
      sh("rm -rf '" + fixtures + "/ours'");
      ok = tctx.dbManager.copyDb(work.c_str()) == 1 && tctx.dbManager.isDbCreated() == 0;
      tctx.dbManager.deinit();
    }
  }
  sh(std::string("rm -rf '") + shm + "'");
  ::sync();
  return ok && writeMarker(fixtures + "/ours.ok");
}

// The NSS database: likewise filled in tmpfs, then copied.
bool populateNss(const std::string& fixtures)
{
  const std::vector<Der> ders = loadDers(fixtures + "/certs.bin");
  if (ders.size() != static_cast<size_t>(kStored) + 1)
    return false;
  char shmTempl[] = "/dev/shm/db_bench.XXXXXX";
  const char* shm = ::mkdtemp(shmTempl);
  if (!shm)
    return false;
  // NSS indexes its objects by issuer but not by issuer and serial number, so
  // with one issuer every import scans all rows stored so far. A temporary
  // index on both, dropped afterwards, keeps the filling linear; the database
  // the benchmarks open is NSS's own schema.
  const std::string file = std::string(shm) + "/cert9.db";
  bool ok = crtnss::open(shm);
  crtnss::close();
  // Without the index the filling would take hours: give up instead.
  ok = ok && sh("sqlite3 '" + file + "' 'CREATE INDEX bench_issuer_serial ON nssPublic (a81, a82)'");
  if (!ok)
    note("cannot index the new NSS database (is the sqlite3 program installed?)");
  ok = ok && crtnss::open(shm);
  const auto t0 = std::chrono::steady_clock::now();
  for (size_t i = 1; ok && i < ders.size(); ++i)
    ok = crtnss::import(ders[i], "leaf" + std::to_string(i - 1));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (ok)
    note("NSS database filled in " + std::to_string(s) + " s (tmpfs)");
  crtnss::close();
  ok = ok && sh("sqlite3 '" + file + "' 'DROP INDEX bench_issuer_serial; VACUUM;'");
  ok = ok && sh("rm -rf '" + fixtures + "/nss' && mkdir -p '" + fixtures + "/nss' && cp -p '" + shm +
                "'/*.db '" + fixtures + "/nss/'");
  sh(std::string("rm -rf '") + shm + "'");
  ::sync();
  return ok && writeMarker(fixtures + "/nss.ok");
}

// The hashed directory: one PEM file per leaf, then `openssl rehash`.
bool populateHashed(const std::string& fixtures)
{
  const std::vector<Der> ders = loadDers(fixtures + "/certs.bin");
  if (ders.size() != static_cast<size_t>(kStored) + 1)
    return false;
  const std::string dir = fixtures + "/hashed";
  if (!sh("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"))
    return false;
  for (size_t i = 1; i < ders.size(); ++i) {
    const unsigned char* p = ders[i].data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(ders[i].size()));
    FILE* f = x ? std::fopen((dir + "/c" + std::to_string(i - 1) + ".pem").c_str(), "wb") : nullptr;
    const bool ok = f && PEM_write_X509(f, x) == 1;
    if (f)
      std::fclose(f);
    X509_free(x);
    if (!ok)
      return false;
  }
  return sh("openssl rehash '" + dir + "'") && writeMarker(fixtures + "/hashed.ok");
}

bool generateAll(const std::string& fixtures)
{
  if (!sh("mkdir -p '" + fixtures + "'"))
    return false;
  const std::string certs = fixtures + "/certs.bin";
  if (!hasMarker(fixtures + "/certs.ok")) {
    note("generating " + std::to_string(kStored) + " certificates in " + fixtures);
    for (const char* m : {"/ours.ok", "/nss.ok", "/hashed.ok"})
      std::remove((fixtures + m).c_str());
    if (!generateCerts(certs, fixtures + "/pool.bin") || !writeMarker(fixtures + "/certs.ok"))
      return false;
  }
  // The three stores are independent: fill them side by side.
  bool (*const steps[])(const std::string&) = {populateOurs, populateNss, populateHashed};
  const char* const markers[] = {"/ours.ok", "/nss.ok", "/hashed.ok"};
  const char* const names[] = {"our store", "NSS database", "hashed directory"};
  std::vector<pid_t> pids;
  for (size_t i = 0; i < 3; ++i) {
    if (hasMarker(fixtures + markers[i]))
      continue;
    note(std::string("filling the ") + names[i]);
    pid_t pid;
    if (!inChild(steps[i], fixtures, pid))
      return false;
    pids.push_back(pid);
  }
  for (pid_t pid : pids)
    waitChild(pid);
  // The NSS database may be missing: only its benchmarks are skipped then.
  return hasMarker(fixtures + "/ours.ok") && hasMarker(fixtures + "/hashed.ok");
}

// ------------------------------------------------------------------ fixture

// The encoding of a part of a certificate as OpenSSL writes it.
template <class T>
Der encodePart(const T* part, int (*i2d)(const T*, unsigned char**))
{
  Der d(static_cast<size_t>(i2d(part, nullptr)));
  unsigned char* p = d.data();
  i2d(part, &p);
  return d;
}

// One lookup key: the parts of a stored leaf in the forms each side takes.
struct Key {
  Der issuer;        // DER of the issuer name
  Der subject;       // DER of the subject name
  Der serialDer;     // DER of the serial number INTEGER
  Der serialValue;   // its contents octets (what NSS takes)
  DistinguishedName ourIssuer;
  DistinguishedName ourSubject;
  ASNinteger ourSerial;
  X509_NAME* sslSubject = nullptr;
};

struct Fixture {
  std::string fixtures = DB_BENCH_FIXTURES;
  std::string scratch;  // this run's copies, in the build tree
  std::string hashed;
  std::vector<std::unique_ptr<Key>> keys;
  std::vector<Der> pool;
  std::vector<std::unique_ptr<SignedCertificate>> ourPool;
  DbConfig readConfig, writeConfig;
  MRVctx readCtx, writeCtx;
  CrtDb readDb, writeDb;
  bool ok = false;
  bool nssUp = false;
  std::string error;
  std::string nssError;

  Fixture()
  {
    if (const char* env = std::getenv("DB_BENCH_FIXTURES"))
      fixtures = env;
    if (benchsmoke::on())
      fixtures += "/smoke";
    hashed = fixtures + "/hashed";
    const auto t0 = std::chrono::steady_clock::now();
    if (!generateAll(fixtures)) {
      error = "fixture generation failed";
      return;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s > 1)
      note("fixtures ready after " + std::to_string(s) + " s");
    if (!loadKeys() || !loadPool())
      return;
    removeStaleScratch();
    scratch = fixtures + "/run." + std::to_string(::getpid());
    if (!sh("rm -rf '" + scratch + "' && mkdir '" + scratch + "'")) {
      scratch.clear();
      error = "no scratch directory";
      return;
    }

    readConfig.setAttr("dbtype", "morvelan");
    const std::string readDir = fixtures + "/ours/";
    readConfig.setAttr("db", readDir.c_str());
    readCtx.dbManager.init(&readConfig);
    readDb.init(&readCtx);

    writeConfig.setAttr("dbtype", "morvelan");
    const std::string writeDir = scratch + "/ours/";
    writeConfig.setAttr("db", writeDir.c_str());
    writeCtx.dbManager.init(&writeConfig);
    writeDb.init(&writeCtx);
    if (writeCtx.dbManager.copyDb(readDir.c_str()) != 1 || writeCtx.dbManager.isDbCreated() != 0) {
      error = "copy of our store failed";
      return;
    }
    if (!hasMarker(fixtures + "/nss.ok"))
      nssError = "NSS database not filled";
    else if (!sh("cp -rp '" + fixtures + "/nss' '" + scratch + "/nss'"))
      nssError = "copy of the NSS database failed";
    // Flush the copies now, so that the first durable insert does not pay for them.
    ::sync();
    if (nssError.empty()) {
      nssUp = crtnss::open(scratch + "/nss");
      if (!nssUp)
        nssError = "NSS_Initialize failed";
    }
    ok = true;
  }

  ~Fixture()
  {
    for (auto& k : keys)
      X509_NAME_free(k->sslSubject);
    readCtx.dbManager.deinit();
    writeCtx.dbManager.deinit();
    if (nssUp)
      crtnss::close();
    if (!scratch.empty())
      sh("rm -rf '" + scratch + "'");
  }

  // Scratch directories of runs that ended without cleaning up (run.<pid>).
  void removeStaleScratch()
  {
    DIR* d = ::opendir(fixtures.c_str());
    if (!d)
      return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
      if (std::strncmp(e->d_name, "run.", 4) != 0)
        continue;
      const long pid = std::strtol(e->d_name + 4, nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        stale.push_back(fixtures + "/" + e->d_name);
    }
    ::closedir(d);
    for (const std::string& dir : stale)
      sh("rm -rf '" + dir + "'");
  }

  bool loadKeys()
  {
    std::vector<Der> ders = loadDers(fixtures + "/certs.bin");
    if (ders.size() != static_cast<size_t>(kStored) + 1) {
      error = "certificate file unreadable";
      return false;
    }
    std::mt19937_64 rng(std::random_device{}());
    std::uniform_int_distribution<int> pick(1, kStored);
    for (int n = 0; n < kSample; ++n) {
      keys.push_back(std::make_unique<Key>());
      Key& k = *keys.back();
      const Der& der = ders[static_cast<size_t>(pick(rng))];
      const unsigned char* p = der.data();
      X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
      if (!x) {
        error = "certificate does not decode";
        return false;
      }
      k.issuer = encodePart(X509_get_issuer_name(x), i2d_X509_NAME);
      k.subject = encodePart(X509_get_subject_name(x), i2d_X509_NAME);
      k.serialDer = encodePart(X509_get_serialNumber(x), i2d_ASN1_INTEGER);
      k.serialValue.assign(k.serialDer.begin() + 2, k.serialDer.end());  // short form length
      k.sslSubject = X509_NAME_dup(X509_get_subject_name(x));
      X509_free(x);
      auto asVector = [](const Der& d) { return std::vector<char>(d.begin(), d.end()); };
      if (k.ourIssuer.readFromVector(asVector(k.issuer), 0) <= 0 ||
          k.ourSubject.readFromVector(asVector(k.subject), 0) <= 0 ||
          k.ourSerial.readFromVector(asVector(k.serialDer), 0) <= 0) {
        error = "key does not decode";
        return false;
      }
    }
    return true;
  }

  bool loadPool()
  {
    pool = loadDers(fixtures + "/pool.bin");
    if (pool.size() != static_cast<size_t>(kPool)) {
      error = "pool file unreadable";
      return false;
    }
    for (const Der& d : pool) {
      auto cert = std::make_unique<SignedCertificate>();
      if (cert->readFromBuff(reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()), 0) <= 0) {
        error = "pool certificate does not decode";
        return false;
      }
      ourPool.push_back(std::move(cert));
    }
    return true;
  }
};

Fixture& fixture()
{
  static Fixture f;
  return f;
}

bool ready(benchmark::State& state)
{
  Fixture& f = fixture();
  if (!f.ok)
    state.SkipWithError(f.error.empty() ? "fixture failed" : f.error.c_str());
  return f.ok;
}

bool nssReady(benchmark::State& state)
{
  if (!ready(state))
    return false;
  Fixture& f = fixture();
  if (!f.nssUp)
    state.SkipWithError(f.nssError.c_str());
  return f.nssUp;
}

// --------------------------------------------------------------- benchmarks

void BM_CrtFindByIssuerSerial_Ours(benchmark::State& state)
{
  if (!ready(state))
    return;
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    const Key& k = *f.keys[i];
    SignedCertificate found;
    long id = 0;
    if (f.readDb.find(found, &id, k.ourIssuer, k.ourSerial) != 1) {
      state.SkipWithError("not found");
      break;
    }
    benchmark::DoNotOptimize(id);
    i = (i + 1) % f.keys.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CrtFindByIssuerSerial_Nss(benchmark::State& state)
{
  if (!nssReady(state))
    return;
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    const Key& k = *f.keys[i];
    if (!crtnss::findByIssuerSerial(k.issuer, k.serialValue)) {
      state.SkipWithError("not found");
      break;
    }
    i = (i + 1) % f.keys.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CrtFindBySubject_Ours(benchmark::State& state)
{
  if (!ready(state))
    return;
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    ASNsequenceList<SignedCertificate> found;
    if (f.readDb.find(found, nullptr, f.keys[i]->ourSubject, 0) != 1 || found.GetCount() != 1) {
      state.SkipWithError("not found");
      break;
    }
    benchmark::DoNotOptimize(found);
    i = (i + 1) % f.keys.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CrtFindBySubject_OpenSSL(benchmark::State& state)
{
  if (!ready(state))
    return;
  Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    X509_STORE* store = X509_STORE_new();
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
    X509_LOOKUP_add_dir(lookup, f.hashed.c_str(), X509_FILETYPE_PEM);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, nullptr, nullptr);
    STACK_OF(X509)* certs = X509_STORE_CTX_get1_certs(ctx, f.keys[i]->sslSubject);
    const bool found = certs && sk_X509_num(certs) == 1;
    benchmark::DoNotOptimize(certs);
    sk_X509_pop_free(certs, X509_free);
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    if (!found) {
      state.SkipWithError("not found");
      break;
    }
    i = (i + 1) % f.keys.size();
  }
  state.SetItemsProcessed(state.iterations());
}

// Both inserts take the pool in order across all runs of a benchmark, so every
// certificate is new to its store.
void BM_CrtInsert_Ours(benchmark::State& state)
{
  if (!ready(state))
    return;
  Fixture& f = fixture();
  static size_t next = 0;
  for (auto _ : state) {
    if (next >= f.ourPool.size()) {
      state.SkipWithError("pool used up");
      break;
    }
    if (f.writeDb.insert(*f.ourPool[next++]) != 1) {
      state.SkipWithError("insert failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CrtInsert_Nss(benchmark::State& state)
{
  if (!nssReady(state))
    return;
  Fixture& f = fixture();
  static size_t next = 0;
  for (auto _ : state) {
    if (next >= f.pool.size()) {
      state.SkipWithError("pool used up");
      break;
    }
    const size_t i = next++;
    if (!crtnss::import(f.pool[i], "new" + std::to_string(i))) {
      state.SkipWithError("import failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

#ifndef CRT_BENCH_HEAP_HOOKS
// A field of /proc/self/status in kB; -1 when absent.
long statusKb(const char* field)
{
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::strtol(line.c_str() + n + 1, nullptr, 10);
  return -1;
}

// Resets VmHWM to the current resident size.
bool resetPeak()
{
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}
#endif

#ifdef CRT_BENCH_HEAP_HOOKS
// Under the address sanitizer freed blocks stay resident in its quarantine, so
// the resident size measures the quarantine. The heap's own peak of live bytes
// is followed through the sanitizer's allocation hooks instead.
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void onMalloc(const volatile void*, size_t size)
{
  const long long now = liveBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed) +
                        static_cast<long long>(size);
  long long peak = peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void onFree(const volatile void* p)
{
  if (p != nullptr && __sanitizer_get_ownership(p) != 0)
    liveBytes.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

// The growth is counted from when the hooks are in: blocks made before and
// freed during the search lower the count, which only makes the bound stricter
// for what the search itself holds at its peak.
bool heapHooksInstalled()
{
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  return installed;
}

// Starts a measure: the current live count becomes the base and the peak.
long heapMarkKb()
{
  if (!heapHooksInstalled())
    return -1;
  peakBytes.store(liveBytes.load());
  return static_cast<long>(liveBytes.load() / 1024);
}

long heapPeakKb() { return static_cast<long>(peakBytes.load() / 1024); }
#endif

void BM_CrtSearchWildcardEmail_Ours(benchmark::State& state)
{
  if (!ready(state))
    return;
  Fixture& f = fixture();
  constexpr long kBoundKb = 64 * 1024;
  long worstKb = 0;
  size_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
#ifdef CRT_BENCH_HEAP_HOOKS
    const long before = heapMarkKb();
    const bool reset = before >= 0;
#else
    ::malloc_trim(0);  // freed heap pages would hide what the search allocates
    const long before = statusKb("VmRSS");
    const bool reset = resetPeak();
#endif
    state.ResumeTiming();

    DbSearchFilter filter;
    filter.emailFilter.on = true;
    filter.emailFilter.email = "*@example.com";
    SearchWander cursor;
    const bool ok = findCertsInDb(&f.readCtx, &cursor, &filter);

    state.PauseTiming();
#ifdef CRT_BENCH_HEAP_HOOKS
    const long peak = heapPeakKb();
#else
    const long peak = statusKb("VmHWM");
#endif
    hits = cursor.ids.size();
    state.ResumeTiming();
    if (!ok || hits != static_cast<size_t>(kStored)) {
      state.SkipWithError("search failed or missed certificates");
      break;
    }
    if (!reset || before < 0 || peak < 0) {
      state.SkipWithError("resident size not readable");
      break;
    }
    worstKb = std::max(worstKb, peak - before);
  }
  state.counters["rss_growth_MB"] = static_cast<double>(worstKb) / 1024.0;
  state.counters["hits"] = static_cast<double>(hits);
  state.SetItemsProcessed(state.iterations() * kStored);
  if (worstKb > kBoundKb)
    state.SkipWithError("resident memory grew by more than 64 MB");
}

// Wall-clock rates: file reads and the disk flushes of the inserts are part of
// the cost on both sides.
BENCHMARK(BM_CrtFindByIssuerSerial_Ours)->UseRealTime();
BENCHMARK(BM_CrtFindByIssuerSerial_Nss)->UseRealTime();
BENCHMARK(BM_CrtFindBySubject_Ours)->UseRealTime();
BENCHMARK(BM_CrtFindBySubject_OpenSSL)->UseRealTime();
BENCHMARK(BM_CrtInsert_Ours)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrtInsert_Nss)->UseRealTime()->Unit(benchmark::kMillisecond);
// One search over the whole store takes seconds: one iteration.
BENCHMARK(BM_CrtSearchWildcardEmail_Ours)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
