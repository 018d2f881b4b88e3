// Material shared by the interface benchmarks: the generated 1 GiB content,
// the key material made once with the openssl command line, and an
// authenticated context of the key file.
#ifndef BENCH_API_API_BENCH_SUPPORT_H
#define BENCH_API_API_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <fcntl.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../bench_content.h"
#include "../bench_keys.h"
#include "../bench_process.h"
#include "../bench_rss.h"
#include "../bench_smoke.h"
#include "signcert.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/src/profiles/mrvprofile_int.h"

namespace apibench {

// 1 GiB; 4 MiB in the smoke run.
inline const std::int64_t kMsgBytes = benchsmoke::size<std::int64_t>(std::int64_t(1) << 30, std::int64_t(4) << 20);
constexpr std::size_t kStep = 64 * 1024;
constexpr const char* kKeyPin = "1234";

// One 64 KiB block, every byte value included; the content is this block
// repeated up to 1 GiB.
inline const std::vector<unsigned char>& contentBlock()
{
  static const std::vector<unsigned char> block = benchcontent::patternBlock(kStep, 0x9e3779b9u);
  return block;
}

// The file at `path` made durable (fsync), as our programs make every output
// they report written: the synced peer rows (BM_..._OpenSSLSynced) add this to
// the peer's process, which leaves its output to the page cache.
inline bool syncFile(const std::string& path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

inline bool writeContentFile(const std::string& path)
{
  return benchcontent::writeRepeated(path.c_str(), contentBlock(), kMsgBytes);
}

inline void finishMsgBench(benchmark::State& state, long baseKiB)
{
  state.SetBytesProcessed(state.iterations() * kMsgBytes);
  const long grown = benchrss::rssKiB("VmHWM") - baseKiB;
  state.counters["rss_mib"] = static_cast<double>(grown > 0 ? grown : 0) / 1024.0;
}

using benchkeys::readAll;

// The key material, made once with the openssl command line in a temporary
// directory that also serves as HOME and the runtime directory of the
// interface: a CA, an RSA-2048 signer certified by it, the signer as a
// PKCS#12 key file, and a detached libcrypto signature over the content that
// both verification benchmarks check.
struct MsgMaterial : benchkeys::KeyFiles {
  MsgMaterial()
      : KeyFiles({"api_bench", "/CN=bench-ca", "/CN=bench-signer", "keyUsage=digitalSignature,keyEncipherment\\n",
                  kKeyPin, false})
  {
  }
  std::vector<unsigned char> signature;  // detached, DER, over the 1 GiB content
};

inline MsgMaterial& msgMaterial()
{
  static MsgMaterial m;
  return m;
}

// A kind-4 address list naming the key file's own certificate.
inline std::string selfAsRecipient()
{
  X509* cert = msgMaterial().cert;
  unsigned char* der = nullptr;
  const int n = cert != nullptr ? i2d_X509(cert, &der) : 0;
  std::string list("\0\4", 2);
  for (int i = 0; i < 8; ++i)
    list.push_back(static_cast<char>((static_cast<std::uint64_t>(n > 0 ? n : 0) >> (8 * i)) & 0xFF));
  if (n > 0)
    list.append(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  list.append("\0\0", 2);
  return list;
}

// An authenticated context of the key file, signing with SHA-256, trusting
// the CA and kept off the network; null on failure.
inline MRVctx* keyFileContext(const MsgMaterial& mm)
{
  MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS12);
  if (p == nullptr)
    return nullptr;
  p->setAttr(MRVPROFILE_ATTR_NAME, std::string("API_BENCH_FILE"));
  p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, mm.dir + "/signer.p12");
  p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci"));
  MRVctx* ctx = nullptr;
  if (mrvInitEx(&ctx, p) > 10 || ctx == nullptr) {
    if (ctx != nullptr)
      mrvDeinit(ctx);
    return nullptr;
  }
  mrvStorePIN(ctx, 1, kKeyPin);
  mrvStorePIN(ctx, 2, kKeyPin);
  int rc = mrvAuthenticateEx(ctx, 0);
  if (rc == 158 && ctx->dbManager.createDb() == 1) {
    mrvStorePIN(ctx, 1, kKeyPin);
    mrvStorePIN(ctx, 2, kKeyPin);
    rc = mrvAuthenticateEx(ctx, 0);
  }
  if (rc != 0) {
    mrvDeinit(ctx);
    return nullptr;
  }
  mrvSetOptionInt(ctx, 14, 1);
  ctx->cfgManager.setIntOpt(18, 1, true);
  ctx->cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
  auto root = std::make_shared<SignedCertificate>();
  if (root->readFromBuff(reinterpret_cast<const char*>(mm.caDer.data()), static_cast<long>(mm.caDer.size()), 0) <= 0) {
    mrvDeinit(ctx);
    return nullptr;
  }
  ctx->keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
  return ctx;
}

}  // namespace apibench

#endif
