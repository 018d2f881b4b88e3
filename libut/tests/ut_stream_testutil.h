// Helpers shared by the stream, Base64 and envelope tests.
#ifndef LIBUT_TESTS_UT_STREAM_TESTUTIL_H
#define LIBUT_TESTS_UT_STREAM_TESTUTIL_H

#include "GenericFile.h"
#include "MemFile.h"
#include "suite_cli.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace uttest {

// A memory stream whose reads or writes start failing after a budget of bytes.
class FlakyFile : public GenericFile {
public:
  explicit FlakyFile(std::string data = {}, std::uint64_t readBudget = ~0ULL, std::uint64_t writeBudget = ~0ULL)
      : data_(std::move(data)), readBudget_(readBudget), writeBudget_(writeBudget) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* got) override
  {
    if (got) *got = 0;
    if (count > readBudget_) return -1;
    readBudget_ -= count;
    std::uint64_t n = std::min<std::uint64_t>(count, data_.size() - pos_);
    std::memcpy(buff, data_.data() + pos_, n);
    pos_ += n;
    if (got) *got = n;
    return 0;
  }
  short write(std::uint64_t count, const void* buff) override
  {
    if (count > writeBudget_) return -1;
    writeBudget_ -= count;
    written.append(static_cast<const char*>(buff), count);
    return 0;
  }
  short set_pos(std::int64_t p) override
  {
    if (p < 0 || static_cast<std::uint64_t>(p) > data_.size()) return -1;
    pos_ = p;
    return 0;
  }
  std::int64_t get_pos() const override { return pos_; }
  std::int64_t length() const override { return data_.size(); }
  std::string written;

private:
  std::string data_;
  std::uint64_t pos_ = 0;
  std::uint64_t readBudget_, writeBudget_;
};

// Hands out at most `chunk` bytes per read, as a pipe or socket might.
class TrickleFile : public GenericFile {
public:
  TrickleFile(std::string data, std::uint64_t chunk) : data_(std::move(data)), chunk_(chunk) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* got) override
  {
    std::uint64_t n = std::min<std::uint64_t>({count, chunk_, data_.size() - pos_});
    std::memcpy(buff, data_.data() + pos_, n);
    pos_ += n;
    if (got) *got = n;
    return 0;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t p) override { pos_ = p; return 0; }
  std::int64_t get_pos() const override { return pos_; }
  std::int64_t length() const override { return data_.size(); }

private:
  std::string data_;
  std::uint64_t pos_ = 0, chunk_;
};

inline std::string memText(const MemFile& m) { return std::string(reinterpret_cast<const char*>(m.pBuf), m.len); }

inline std::string randomBytes(std::size_t n, unsigned seed)
{
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// A scratch directory removed with everything in it at the end of the test.
class TempDir {
public:
  TempDir()
  {
    char tmpl[] = "/tmp/ut_streams_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

inline void writeFile(const std::string& path, const std::string& data)
{
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string readFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a shell command and returns its standard output.
using suitetest::runCommand;

inline std::string stripWhitespace(const std::string& s)
{
  std::string r;
  for (char c : s)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') r += c;
  return r;
}

}  // namespace uttest

#endif
