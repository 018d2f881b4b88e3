// A fresh directory for each test, removed at its end, with files written and
// read whole.
#ifndef LIBCFG_TESTS_CFG_TEMP_DIR_H
#define LIBCFG_TESTS_CFG_TEMP_DIR_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Gives each test a directory of its own: SetUp creates it and stores its path in dir, put and
// slurp write and read whole files as raw bytes, and TearDown deletes the tree.
class CfgTempDir : public ::testing::Test {
protected:
  void SetUp() override
  {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/cfgtestXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  std::string put(const std::string& name, const std::string& content)
  {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string slurp(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir;
};

#endif
