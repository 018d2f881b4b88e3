#pragma once
// Shared pieces of the message-context tests: the core fixture's material
// plus a key file whose RSA certificate also enciphers keys (serial 256), an
// authenticated context for each profile, and the stream calls driven over a
// whole content in chosen step sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "src/api/tests/core/ctx_fixture.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/cms/smimectx.h"
#include "suite_cli.h"

namespace msgctxtest {

using suitetest::Bytes;

class MsgCtxBase : public ctxtest::CoreCtx {
protected:
  static void SetUpTestSuite()
  {
    ctxtest::CoreCtx::SetUpTestSuite();
    if (!material_->failed.empty())
      return;
    const std::vector<std::string> commands = {
        "printf 'keyUsage=digitalSignature,keyEncipherment\\n' > encext.cnf",
        "openssl req -new -newkey rsa:2048 -nodes -keyout enc.key -subj /CN=carol -out enc.csr",
        "openssl x509 -req -in enc.csr -CA ca.crt -CAkey ca.key -days 30 -set_serial 256 -extfile encext.cnf "
        "-out enc.pem",
        "openssl x509 -in enc.pem -outform DER -out enc.der",
        "openssl x509 -in soft.pem -outform DER -out soft.der",
        "openssl x509 -in cert.der -inform DER -out cert.pem",
        std::string("openssl pkcs12 -export -legacy -in enc.pem -inkey enc.key -passout pass:") + ctxtest::kPin +
            " -out enc.p12",
        "openssl pkey -in soft.key -pubout -out soft.pub",
        "openssl pkey -in pub.pem -pubin -out token.pub",
    };
    for (const std::string& c : commands) {
      std::string out;
      if (!suitetest::run(material_->dir, c, out)) {
        material_->failed = c + "\n" + out;
        return;
      }
    }
  }

  static MrvProfile* encProfile()
  {
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS12);
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("MSG_CTX_ENC")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, material_->dir.file("enc.p12")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
    return p;
  }

  // An authenticated context of `p` (the key file or the token); null after a
  // failed assertion.
  // `rootsPin`, when given, opens the profile's roots file, which the log-in
  // reads.
  MRVctx* authenticated(MrvProfile* p, int initResult = -1, const char* rootsPin = nullptr)
  {
    MRVctx* ctx = nullptr;
    const int rc0 = mrvInitEx(&ctx, p);
    if (ctx != nullptr)
      live.push_back(ctx);
    if (initResult >= 0) {
      EXPECT_EQ(initResult, rc0);
    }
    if (ctx == nullptr)
      return nullptr;
    auto storePins = [&] {
      EXPECT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
      EXPECT_EQ(0, mrvStorePIN(ctx, 2, ctxtest::kPin));
      if (rootsPin != nullptr) {
        EXPECT_EQ(0, mrvStorePIN(ctx, 8, rootsPin));
      }
    };
    storePins();
    int rc = mrvAuthenticateEx(ctx, 0);
    if (rc == 158) {
      EXPECT_EQ(1, ctx->dbManager.createDb());
      storePins();
      rc = mrvAuthenticateEx(ctx, 0);
    }
    EXPECT_EQ(0, rc) << ctxtest::reportOf(ctx);
    // The token's PIN is asked for again when the signature is made.
    (void)mrvStorePIN(ctx, 1, ctxtest::kPin);
    (void)mrvStorePIN(ctx, 2, ctxtest::kPin);
    return rc == 0 ? ctx : nullptr;
  }

  std::string caFile() const { return material_->dir.file("ca.crt"); }
  std::string materialFile(const std::string& name) const { return material_->dir.file(name); }
};

// Takes a buffer handed out by the interface into a byte vector and releases it.
inline Bytes take(void* buffer, long length)
{
  Bytes b;
  if (buffer != nullptr && length > 0)
    b.assign(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
  BufferGuard guard(buffer, length);
  return b;
}

// Content of `n` bytes from a fixed seed, every byte value included.
inline Bytes content(std::size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b)
    c = static_cast<std::uint8_t>(rng());
  return b;
}

// Step sizes over `total` bytes: 0, tiny and odd steps, sizes around the
// engine's chunk, from a fixed seed.
inline std::vector<std::size_t> steps(std::size_t total, unsigned seed)
{
  std::mt19937 rng(seed);
  const std::size_t picks[] = {0, 1, 3, 4095, 4096, 4097, 9000};
  std::vector<std::size_t> out;
  std::size_t done = 0;
  while (done < total) {
    std::size_t n = picks[rng() % 7];
    if (rng() % 3 == 0)
      n = rng() % 20000;
    if (n > total - done)
      n = total - done;
    out.push_back(n);
    done += n;
  }
  out.push_back(0);
  return out;
}

// Start, steps over `data` and finish of a message context; the output of
// every call appended to `out`. The first result above 10, else 0.
inline int stream(SMIMEctx* m, int mode, const Bytes& data, unsigned seed, Bytes* out = nullptr)
{
  int rc = mrvProcessMsgInit(m, mode);
  if (rc > 10)
    return rc;
  std::size_t at = 0;
  static const std::uint8_t none = 0;
  for (std::size_t n : steps(data.size(), seed)) {
    void* ob = nullptr;
    long ol = 0;
    void* in = n > 0 ? const_cast<std::uint8_t*>(data.data() + at) : const_cast<std::uint8_t*>(&none);
    rc = mrvProcessMsgStep(m, in, static_cast<long>(n), &ob, &ol);
    const Bytes piece = take(ob, ol);
    if (rc > 10)
      return rc;
    if (out != nullptr)
      out->insert(out->end(), piece.begin(), piece.end());
    at += n;
  }
  void* ob = nullptr;
  long ol = 0;
  rc = mrvProcessMsgFinish(m, &ob, &ol);
  const Bytes last = take(ob, ol);
  if (out != nullptr)
    out->insert(out->end(), last.begin(), last.end());
  return rc;
}

// A message context released at the end of the scope.
class MsgCtxHandle {
public:
  explicit MsgCtxHandle(MRVctx* ctx) { rc = mrvCreateMsgCtx(&m, ctx); }
  ~MsgCtxHandle()
  {
    if (m != nullptr) {
      EXPECT_EQ(0, mrvDeleteObject(m));
    }
  }
  MsgCtxHandle(const MsgCtxHandle&) = delete;
  MsgCtxHandle& operator=(const MsgCtxHandle&) = delete;
  SMIMEctx* get() const { return m; }
  SMIMEctx* m = nullptr;
  int rc = -1;
};

inline Bytes signatureOf(SMIMEctx* m, int* rc)
{
  void* sb = nullptr;
  long sl = 0;
  *rc = mrvCreateMsgSignature(m, &sb, &sl);
  return take(sb, sl);
}

}  // namespace msgctxtest
