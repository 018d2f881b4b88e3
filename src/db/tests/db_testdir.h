/*
 * Ties a scratch directory to an object's scope, with file() building paths inside it.
 */
#pragma once
// A fresh temporary directory per test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

class DbTempDir {
public:
  DbTempDir()
  {
    // mkdtemp overwrites the X's in place, hence a writable array.
    char tmpl[] = "/tmp/db_test_XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    m_path = d ? d : "/tmp";
  }
  ~DbTempDir()
  {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string file(const std::string& name) const { return m_path + "/" + name; }
  const std::string& path() const { return m_path; }

private:
  std::string m_path;
};
