// Clones of one authenticated key-file session sign at the same time: each
// thread works on a clone of its own, as the interface promises independent
// contexts, and signs detached CAdES over many files of its own; every
// signature verifies with openssl over its own content, and the source
// session still signs afterwards. The clones are made before the threads
// start, while the others sign, or by the threads themselves from one source
// all at once; no two generators draw the same stream.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/optapi.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/errtextapi.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/protect/protectapi.h"
#include "src/api/messages/detachedapi_int.h"
#include "suite_cli.h"

#include "src/api/tests/core/ctx_fixture.h"

namespace {

using ctxtest::CoreCtx;
using ctxtest::kPin;
using ctxtest::reportOf;

// The bare CMS option of the desktop engine's CAdES signatures.
constexpr long kOptPlainCms = 7;

// The content of file `file` of thread `thread`: distinct per file, so that a
// signature over another thread's buffer cannot verify.
std::string content(int thread, int file)
{
  std::string s = "thread " + std::to_string(thread) + " file " + std::to_string(file) + "\n";
  while (s.size() < 3000)
    s += static_cast<char>('a' + (s.size() * 7 + static_cast<std::size_t>(thread * 31 + file)) % 26);
  return s;
}

TEST_F(CoreCtx, ClonesOfOneKeyFileSessionSignDetachedAtOnce)
{
  struct Row {
    const char* name;
    int threads;
    int files;
    // Each clone made and authenticated while the threads of the clones
    // before it already sign, rather than all before the threads start
    // together.
    bool cloneWhileSigning;
    // The clones made from a clone of the first context (as the desktop
    // engine keeps its session) rather than from the first context.
    bool ofAClone;
    // Each thread makes its own clone of the one source, all at once.
    bool cloneInThreads;
  } rows[] = {
      {"clones made first", 4, 12, false, false, false},
      {"clones made while the others sign", 4, 12, true, false, false},
      {"clones of a clone", 8, 10, false, true, false},
      {"clones made at once by the threads", 8, 4, false, false, true},
      {"clones of a clone made at once by the threads", 8, 4, false, true, true},
  };
  MRVctx* first = init(fileProfile(), 0);
  ASSERT_NE(nullptr, first);
  ASSERT_EQ(0, mrvStorePIN(first, 1, kPin));
  ASSERT_EQ(0, mrvAuthenticateEx(first, 0)) << reportOf(first);
  ASSERT_EQ(0, mrvSetOption(first, kOptPlainCms, 1));
  // The session of the desktop engine: a clone with its options.
  MRVctx* session = nullptr;
  ASSERT_EQ(0, mrvCloneCtx(first, &session));
  live.push_back(session);
  const long options[][2] = {{12, 1}, {27, 0}, {23, 0}, {15, 4}, {30, 0}, {kOptPlainCms, 1}};
  for (const auto& o : options)
    ASSERT_LE(mrvSetOption(session, o[0], o[1]), 10) << o[0];
  ASSERT_EQ(0, mrvAuthenticateEx(session, 0)) << reportOf(session);

  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MRVctx* source = r.ofAClone ? session : first;
    std::vector<MRVctx*> clones(static_cast<std::size_t>(r.threads), nullptr);
    auto cloneOne = [&](int t) -> int {
      MRVctx* c = nullptr;
      int rc = mrvCloneCtx(source, &c);
      if (rc > 10)
        return rc;
      clones[static_cast<std::size_t>(t)] = c;
      rc = mrvAuthenticateEx(c, 0);
      return rc > 10 ? rc : 0;
    };
    std::vector<int> cloneRc(static_cast<std::size_t>(r.threads), 0);
    if (!r.cloneWhileSigning && !r.cloneInThreads)
      for (int t = 0; t < r.threads; ++t)
        cloneRc[static_cast<std::size_t>(t)] = cloneOne(t);

    for (int t = 0; t < r.threads; ++t)
      for (int f = 0; f < r.files; ++f)
        suitetest::writeFile(scratch.file("in-" + std::to_string(t) + "-" + std::to_string(f)), content(t, f));

    // One code per file (0 when signed).
    std::vector<std::vector<int>> signRc(static_cast<std::size_t>(r.threads),
                                         std::vector<int>(static_cast<std::size_t>(r.files), -1));
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < r.threads; ++t) {
      const std::size_t ti = static_cast<std::size_t>(t);
      // The source is used by this thread only: the next clone is made while
      // the threads started so far sign.
      if (r.cloneWhileSigning)
        cloneRc[ti] = cloneOne(t);
      if (!r.cloneInThreads && (cloneRc[ti] != 0 || clones[ti] == nullptr))
        break;
      pool.emplace_back([&, t, ti] {
        while (!r.cloneWhileSigning && !go.load())
          std::this_thread::yield();
        if (r.cloneInThreads) {
          cloneRc[ti] = cloneOne(t);
          if (cloneRc[ti] != 0)
            return;
        }
        for (int f = 0; f < r.files; ++f) {
          const std::string name = std::to_string(t) + "-" + std::to_string(f);
          const int rc = mrvDetachedSignMessageFile(clones[ti], scratch.file("in-" + name).c_str(),
                                                    scratch.file("sig-" + name).c_str(), 0);
          signRc[ti][static_cast<std::size_t>(f)] = rc > 10 ? rc : 0;
        }
      });
    }
    go.store(true);
    for (std::thread& th : pool)
      th.join();
    for (MRVctx* c : clones)
      if (c != nullptr)
        live.push_back(c);
    // No two clones draw the same stream, nor a clone its source's.
    std::vector<std::vector<unsigned char>> streams;
    for (MRVctx* c : clones) {
      if (c == nullptr)
        continue;
      std::vector<unsigned char> bytes(32, 0);
      ASSERT_EQ(0, c->keyManager.rbgFill(bytes.data(), 32));
      streams.push_back(bytes);
    }
    {
      std::vector<unsigned char> bytes(32, 0);
      ASSERT_EQ(0, source->keyManager.rbgFill(bytes.data(), 32));
      streams.push_back(bytes);
    }
    for (std::size_t i = 0; i < streams.size(); ++i)
      for (std::size_t j = i + 1; j < streams.size(); ++j)
        EXPECT_NE(streams[i], streams[j]) << i << " and " << j;

    for (int t = 0; t < r.threads; ++t) {
      const std::size_t ti = static_cast<std::size_t>(t);
      ASSERT_EQ(0, cloneRc[ti]) << "clone " << t << ": "
                                << (clones[ti] != nullptr ? reportOf(clones[ti]) : std::string());
      for (int f = 0; f < r.files; ++f)
        EXPECT_EQ(0, signRc[ti][static_cast<std::size_t>(f)]) << "thread " << t << " file " << f << ": "
                                                              << reportOf(clones[ti]);
    }
    // Each signature over its own content, and over no other thread's.
    std::string out;
    for (int t = 0; t < r.threads; ++t) {
      for (int f = 0; f < r.files; ++f) {
        const std::string name = std::to_string(t) + "-" + std::to_string(f);
        EXPECT_TRUE(suitetest::run(scratch,
                                   "openssl cms -verify -binary -inform DER -in sig-" + name + " -content in-" + name +
                                       " -CAfile " + material_->dir.file("ca.crt") + " -out /dev/null",
                                   out))
            << name << ": " << out;
      }
      const std::string other = std::to_string((t + 1) % r.threads) + "-0";
      EXPECT_FALSE(suitetest::run(scratch,
                                  "openssl cms -verify -binary -inform DER -in sig-" + std::to_string(t) +
                                      "-0 -content in-" + other + " -CAfile " + material_->dir.file("ca.crt") +
                                      " -out /dev/null",
                                  out));
    }
    for (MRVctx* c : clones) {
      if (c == nullptr)
        continue;
      EXPECT_EQ(0, mrvDeinit(c));
      live.pop_back();
    }
  }
  // The sources outlive their clones and still sign.
  suitetest::writeFile(scratch.file("after"), content(99, 0));
  for (MRVctx* source : {first, session}) {
    const int rc =
        mrvDetachedSignMessageFile(source, scratch.file("after").c_str(), scratch.file("after.p7s").c_str(), 0);
    EXPECT_LE(rc, 10) << reportOf(source);
  }
}

// A clone of an authenticated key-file context carries the PINs, not the keys
// the file gave: it signs and decrypts only once it authenticates itself
// (and then as its source does), and until then both answer 22 (with the text that asks for the PIN), as a
// context whose PIN was wiped does.
TEST_F(CoreCtx, CloneOfAKeyFileSessionAuthenticatesOnce)
{
  MRVctx* source = init(fileProfile(), 0);
  ASSERT_NE(nullptr, source);
  ASSERT_EQ(0, mrvStorePIN(source, 1, kPin));
  ASSERT_EQ(0, mrvStorePIN(source, 2, kPin));
  ASSERT_EQ(0, mrvAuthenticateEx(source, 0)) << reportOf(source);
  ASSERT_EQ(0, mrvSetOption(source, 18, 1));
  MRVctx* clone = nullptr;
  ASSERT_EQ(0, mrvCloneCtx(source, &clone));
  live.push_back(clone);

  // A message for the key file's certificate, enveloped by openssl.
  suitetest::writeFile(scratch.file("plain"), content(1, 1));
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl cms -encrypt -binary -aes256 -outform DER -in plain -out enveloped " +
                                 material_->dir.file("soft.pem"),
                             out))
      << out;
  const auto sign = [&](MRVctx* c) {
    const int rc = mrvDetachedSignMessageFile(c, scratch.file("plain").c_str(), scratch.file("plain.p7s").c_str(), 0);
    return rc == 10 ? 0 : rc;
  };
  const auto decrypt = [&](MRVctx* c) {
    MsgInfo* info = nullptr;
    const int rc =
        mrvUnprotectMessageFile(c, scratch.file("enveloped").c_str(), scratch.file("opened").c_str(), &info);
    if (info != nullptr)
      EXPECT_EQ(0, mrvDeleteObject(info));
    return rc == 10 ? 0 : rc;
  };
  EXPECT_EQ(22, sign(clone)) << reportOf(clone);
  EXPECT_EQ(22, decrypt(clone)) << reportOf(clone);
  EXPECT_STREQ(mrvErrorText(clone, 22),
               "Kontekst nie jest uwierzytelniony: zapisz PIN (mrvStorePIN) i wywołaj mrvAuthenticateEx !!!");
  // The source keeps its keys.
  EXPECT_EQ(0, sign(source)) << reportOf(source);

  ASSERT_EQ(0, mrvAuthenticateEx(clone, 0)) << reportOf(clone);
  ASSERT_EQ(0, sign(clone)) << reportOf(clone);
  EXPECT_TRUE(suitetest::run(scratch,
                             "openssl cms -verify -binary -inform DER -in plain.p7s -content plain -CAfile " +
                                 material_->dir.file("ca.crt") + " -out /dev/null",
                             out))
      << out;
  // Authenticated, the clone decrypts as its source does (the key file's
  // certificate decides whether it may).
  EXPECT_EQ(decrypt(source), decrypt(clone)) << reportOf(clone);
}

}  // namespace
