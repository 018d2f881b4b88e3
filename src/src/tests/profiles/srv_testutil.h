// Helpers of the server, proxy and password tests: a temporary directory, an
// installation key file with a known key, and running command-line oracles.
#ifndef SRV_TESTUTIL_H
#define SRV_TESTUTIL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "src/src/keys/instkey.h"

namespace srvtest {

class TempDir {
public:
  TempDir()
  {
    char tmpl[] = "/tmp/srv_test_XXXXXX";
    m_path = ::mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  ~TempDir()
  {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& n) const { return m_path + "/" + n; }
  const std::string& path() const { return m_path; }

private:
  std::string m_path;
};

inline std::string readBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string hex(const std::string& bytes)
{
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Runs a shell command; its standard output, and its exit status in `status`.
inline std::string run(const std::string& command, int* status = nullptr)
{
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    if (status)
      *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  const int rc = ::pclose(p);
  if (status)
    *status = rc;
  return out;
}

// The known installation key every test of a fixture works under, in a key file
// of its own temporary directory.
class KeyFileTest : public ::testing::Test {
protected:
  static constexpr const char* kKey = "\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff";

  void SetUp() override
  {
    m_key.assign(kKey, 16);
    m_keyFile = m_dir.file("install.key");
    writeBytes(m_keyFile, m_key);
    setInstallationKeyFile(m_keyFile.c_str());
  }
  void TearDown() override { setInstallationKeyFile(nullptr); }

  const std::string& knownKey() const { return m_key; }
  std::string keyHex() const { return hex(m_key); }

  TempDir m_dir;
  std::string m_key;
  std::string m_keyFile;
};

}  // namespace srvtest

#endif
