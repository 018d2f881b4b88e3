#pragma once
// Scratch directories and file reading for the interface tests.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace apitest {

class TempDir {
public:
  TempDir()
  {
    char tmpl[] = "/tmp/mrvapi_test_XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    m_path = d ? d : "/tmp";
  }
  ~TempDir()
  {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return m_path + "/" + name; }
  const std::string& path() const { return m_path; }
  bool empty() const { return std::filesystem::is_empty(m_path); }

private:
  std::string m_path;
};

inline std::string slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines(const std::string& path)
{
  std::vector<std::string> out;
  std::istringstream in(slurp(path));
  for (std::string l; std::getline(in, l);)
    out.push_back(l);
  return out;
}

}  // namespace apitest
