#pragma once
// Activation codes made by the tests' generator (activation_codes.py) from
// recipes, one a line, encrypted under a test key.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "suite_cli.h"

namespace rezedetest {

// The codes of `recipes` under `keyHex` (32 hexadecimal digits), made in `dir`.
inline std::vector<std::string> activationCodes(suitetest::ScratchDir& dir, const std::string& keyHex,
                                                const std::vector<std::string>& recipes)
{
  std::string input;
  for (const std::string& r : recipes)
    input += r + "\n";
  suitetest::writeFile(dir.file("recipes"), input);
  std::string out;
  const std::string script = std::string(SUITE_SOURCE_DIR) + "/src/qtgui/tests/rezede/activation_codes.py";
  EXPECT_TRUE(suitetest::run(dir, "python3 '" + script + "' " + keyHex + " . < recipes > codes", out)) << out;
  std::vector<std::string> codes;
  std::stringstream lines(suitetest::readFile<std::string>(dir.file("codes")));
  for (std::string line; std::getline(lines, line);)
    codes.push_back(line);
  EXPECT_EQ(recipes.size(), codes.size());
  codes.resize(recipes.size());
  return codes;
}

}  // namespace rezedetest
