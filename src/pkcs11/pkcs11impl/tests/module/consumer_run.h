// What the pkcs11-tool and p11tool tests share: a consumer run with the
// test's HOME (and the sanitiser runtimes first, for a sanitised module in
// an unsanitised program), bounded in time, and the values openssl checks.
#ifndef PKCS11IMPL_TESTS_MODULE_CONSUMER_RUN_H
#define PKCS11IMPL_TESTS_MODULE_CONSUMER_RUN_H

#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace consumer {

using Bytes = std::vector<unsigned char>;

// The output of `args` run in `dir` with HOME=`dir`, ended after `seconds`.
inline std::string run(const std::string& dir, const std::string& preload, const std::string& args, int seconds)
{
  std::string cmd = "cd '" + dir + "' && timeout -s KILL " + std::to_string(seconds) + " env HOME='" + dir + "' ";
  if (!preload.empty()) cmd += "LD_PRELOAD='" + preload + "' ASAN_OPTIONS=detect_leaks=0 ";
  cmd += args + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// `once` again every half second until its output holds `needle` (at most
// ten seconds): pcscd shows a new card a moment after it is put in.
template <class Run>
std::string until(Run once, const std::string& needle)
{
  std::string out = once();
  for (int i = 0; i < 20 && out.find(needle) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    out = once();
  }
  return out;
}

inline Bytes sha256(const Bytes& data)
{
  Bytes out(32);
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_sha256(), nullptr);
  return out;
}

// An EMSA-PSS encoding (SHA-256, MGF1 with SHA-256, the given salt) of
// `data` for a modulus of `bits` bits.
inline Bytes emsaPss(const Bytes& data, const Bytes& salt, std::size_t bits)
{
  const std::size_t emLen = (bits - 1 + 7) / 8, hLen = 32;
  Bytes m(8, 0);
  const Bytes mHash = sha256(data);
  m.insert(m.end(), mHash.begin(), mHash.end());
  m.insert(m.end(), salt.begin(), salt.end());
  const Bytes hash = sha256(m);
  Bytes db(emLen - hLen - 1 - salt.size() - 1, 0);
  db.push_back(0x01);
  db.insert(db.end(), salt.begin(), salt.end());
  Bytes mask;
  for (std::uint32_t counter = 0; mask.size() < db.size(); ++counter) {
    Bytes seed = hash;
    for (int s = 24; s >= 0; s -= 8) seed.push_back(static_cast<unsigned char>(counter >> s));
    const Bytes block = sha256(seed);
    mask.insert(mask.end(), block.begin(), block.end());
  }
  for (std::size_t i = 0; i < db.size(); ++i) db[i] ^= mask[i];
  db[0] &= static_cast<unsigned char>(0xFF >> (8 * emLen - (bits - 1)));
  db.insert(db.end(), hash.begin(), hash.end());
  db.push_back(0xBC);
  return db;
}

// The DigestInfo prefix of a SHA-256 hash.
inline const Bytes& sha256DigestInfo()
{
  static const Bytes prefix = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                               0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  return prefix;
}

}  // namespace consumer

#endif
