// The C interface as a C caller meets it: a C11 program runs the guide's
// operations (openssl checks what it wrote), gcc compiles every public header
// and the C programs as C11 with every warning an error, and every entry
// point the guide names is defined unmangled in the static library.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "example_material.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

constexpr char kPassword[] = "c-interface-test-pw";

std::vector<std::string> splitList(const std::string& text, char sep)
{
  std::vector<std::string> items;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, sep);)
    if (!item.empty())
      items.push_back(item);
  return items;
}

using CInterface = examplematerial::Suite<kPassword>;

// Every operation of the table answers as expected; the detached signature
// verifies with openssl over the input and the enveloped message decrypts
// with openssl to the input.
TEST_F(CInterface, OperationsTableFromC)
{
  std::string out;
  const bool ran = sh(std::string("MRV_KEY_PASSWORD=") + kPassword + " '" EXAMPLE_C_INTERFACE_OPS
                      "' user.p12 ca.pem ca.crl user.pem input.bin",
                      out);
  EXPECT_TRUE(ran) << out;
  for (const char* op : {"sign", "verify", "verify-changed", "encrypt", "decrypt", "stream-sign", "time-stamp", "xml",
                         "pdf", "tsl-filename"})
    EXPECT_TRUE(std::regex_search(out, std::regex(std::string("op ") + op + ": rc -?[0-9]+ ok\n"))) << op << "\n"
                                                                                                    << out;
  EXPECT_TRUE(
      sh("openssl cms -verify -binary -inform DER -in ops.p7s -content input.bin -CAfile ca.pem -out /dev/null", out))
      << out;
  EXPECT_TRUE(sh("openssl cms -decrypt -binary -inform DER -in ops.p7m -recip user.pem -inkey user.key "
                 "-out ops.out && cmp ops.out input.bin",
                 out))
      << out;
}

// gcc in strict C11 takes every public header on its own and both C
// programs; an internal C++ header, which the check must refuse, shows that
// it would catch one.
TEST(CInterfaceHeaders, CompileAsStrictC11WithGcc)
{
  SUITE_NEED_PROGRAM("gcc", "gcc");
  const std::string gcc = std::string("gcc -std=c11 -Wall -Wextra -Werror -pedantic -fsyntax-only -I'") +
                          SUITE_SOURCE_DIR + "' -x c ";
  const std::vector<std::string> headers = splitList(SUITE_API_PUBLIC_HEADERS, ':');
  ASSERT_FALSE(headers.empty());
  for (const std::string& h : headers) {
    int status = -1;
    const std::string out = suitetest::runCommand("printf '#include \"%s\"\\n' '" + h + "' | " + gcc + "- 2>&1", &status);
    EXPECT_EQ(0, status) << h << "\n" << out;
  }
  for (const char* program : {"examples/sign_verify.c", "examples/tests/c_interface_ops.c"}) {
    int status = -1;
    const std::string out = suitetest::runCommand(gcc + "'" + SUITE_SOURCE_DIR + "/" + program + "' 2>&1", &status);
    EXPECT_EQ(0, status) << program << "\n" << out;
  }
  int status = -1;
  (void)suitetest::runCommand("printf '#include \"src/api/core/ctxapi_int.h\"\\n' | " + gcc + "- 2>&1", &status);
  EXPECT_NE(0, status) << "a C++ header passed the C check";
}

// The names the guide gives in code (mrv..., not the working functions with
// the suffix API) and every function the public headers declare are all
// defined in libmrvapi.a with C linkage (an unmangled text symbol); the
// guide's names have no C++-mangled twin either.
TEST(CInterfaceLinkage, GuideEntryPointsAreUnmangled)
{
  SUITE_NEED_PROGRAM("nm", "binutils");
  SUITE_NEED_PROGRAM("gcc", "gcc");
  std::ifstream guide(std::string(SUITE_SOURCE_DIR) + "/docs/c-interface.md");
  ASSERT_TRUE(guide.good());
  std::stringstream text;
  text << guide.rdbuf();
  const std::string doc = text.str();
  std::set<std::string> names;
  const std::regex name("\\bmrv[A-Z][A-Za-z0-9_]*");
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), name); it != std::sregex_iterator(); ++it) {
    const std::string n = it->str();
    if (n.size() < 3 || n.compare(n.size() - 3, 3, "API") != 0)
      names.insert(n);
  }
  // The guide's own calls, as a guard against a pattern that finds nothing.
  ASSERT_EQ(1u, names.count("mrvInitEx"));
  ASSERT_EQ(1u, names.count("mrvDetachedSignMessageFile"));
  // And every function the public headers declare, as the C preprocessor
  // sees them (the table's rows expanded).
  std::string includes;
  for (const std::string& h : splitList(SUITE_API_PUBLIC_HEADERS, ':'))
    includes += "#include \"" + h + "\"\n";
  int ppStatus = -1;
  const std::string declared = suitetest::runCommand(
      "printf '%s' '" + includes + "' | gcc -std=c11 -E -P -I'" + SUITE_SOURCE_DIR + "' -x c - 2>&1", &ppStatus);
  ASSERT_EQ(0, ppStatus) << declared;
  const std::regex declaration("\\b(mrv[A-Za-z0-9_]+)\\s*\\(");
  const std::set<std::string> guideNames = names;
  for (auto it = std::sregex_iterator(declared.begin(), declared.end(), declaration); it != std::sregex_iterator();
       ++it)
    names.insert((*it)[1].str());
  ASSERT_GT(names.size(), guideNames.size()) << "no declaration found in the headers";

  int status = -1;
  const std::string out =
      suitetest::runCommand(std::string("nm -g --defined-only '") + MRVAPI_LIBRARY + "' 2>/dev/null", &status);
  ASSERT_EQ(0, status);
  std::set<std::string> defined;
  std::set<std::string> mangled;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string address, kind, symbol;
    if (!(fields >> address >> kind >> symbol) || kind != "T")
      continue;
    defined.insert(symbol);
    std::smatch m;
    static const std::regex cxx("^_Z([0-9]+)(mrv[A-Za-z0-9_]+)");
    if (std::regex_search(symbol, m, cxx) && std::stoul(m[1]) <= static_cast<unsigned long>(m[2].length()))
      mangled.insert(m[2].str().substr(0, std::stoul(m[1])));
  }
  for (const std::string& n : names)
    EXPECT_EQ(1u, defined.count(n)) << n << " is not defined with C linkage";
  // A C++ overload beside a C entry point is the suite's own (the
  // detection's longer forms); a name the guide gives has none.
  for (const std::string& n : guideNames)
    EXPECT_EQ(0u, mangled.count(n)) << n << " is also defined with C++ linkage";
}

}  // namespace
