// The C interface as a C caller meets it: a C11 program runs the guide's
// operations (openssl checks what it wrote), gcc and g++ compile every public
// header alone as C11 and C++17 with every warning an error, and every entry
// point the guide names or a public header declares is defined unmangled in
// the interface's static libraries.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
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

// Every public header compiles on its own as strict C11 (gcc) and as C++17
// (g++), and so do both C programs; an internal C++ header, which the check
// must refuse, shows that it would catch one. A failure names the header.
TEST(CInterfaceHeaders, CompileAloneAsC11AndCxx17)
{
  SUITE_NEED_PROGRAM("gcc", "gcc");
  SUITE_NEED_PROGRAM("g++", "g++");
  const std::string flags = std::string(" -Wall -Wextra -Werror -pedantic -fsyntax-only -I'") + SUITE_SOURCE_DIR + "' ";
  const std::string gcc = "gcc -std=c11" + flags + "-x c ";
  const std::string gxx = "g++ -std=c++17" + flags + "-x c++ ";
  const std::vector<std::string> headers = splitList(SUITE_API_PUBLIC_HEADERS, ':');
  ASSERT_FALSE(headers.empty());
  for (const std::string& h : headers)
    for (const std::string* compiler : {&gcc, &gxx}) {
      int status = -1;
      const std::string out =
          suitetest::runCommand("printf '#include \"%s\"\\n' '" + h + "' | " + *compiler + "- 2>&1", &status);
      EXPECT_EQ(0, status) << h << " does not compile alone (" << compiler->substr(0, compiler->find(' ')) << ")\n"
                           << out;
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

// The names the guide gives in code (mrv... and mv..., not the working
// functions with the suffix API) and every function each public header
// declares, as the C preprocessor sees it (the entry table's rows expanded),
// are defined in the interface's libraries with C linkage (an unmangled text
// symbol), and none of them has a C++-mangled twin there. A failure names
// the symbol and the header that declares it.
TEST(CInterfaceLinkage, EntryPointsAreUnmangled)
{
  SUITE_NEED_PROGRAM("nm", "binutils");
  SUITE_NEED_PROGRAM("gcc", "gcc");
  std::ifstream guide(std::string(SUITE_SOURCE_DIR) + "/docs/c-interface.md");
  ASSERT_TRUE(guide.good());
  std::stringstream text;
  text << guide.rdbuf();
  const std::string doc = text.str();
  // name -> where it is declared or named
  std::map<std::string, std::string> names;
  const std::regex name("\\b(mrv|mv)[A-Z][A-Za-z0-9_]*");
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), name); it != std::sregex_iterator(); ++it) {
    const std::string n = it->str();
    if (n.size() < 3 || n.compare(n.size() - 3, 3, "API") != 0)
      names.emplace(n, "docs/c-interface.md");
  }
  // The guide's own calls, as a guard against a pattern that finds nothing.
  ASSERT_EQ(1u, names.count("mrvInitEx"));
  ASSERT_EQ(1u, names.count("mrvDetachedSignMessageFile"));
  const std::size_t guideNames = names.size();
  const std::regex declaration("\\b((mrv|mv)[A-Za-z0-9_]+)\\s*\\(");
  for (const std::string& h : splitList(SUITE_API_PUBLIC_HEADERS, ':')) {
    int ppStatus = -1;
    const std::string declared = suitetest::runCommand(
        "printf '#include \"%s\"\\n' '" + h + "' | gcc -std=c11 -E -P -I'" + SUITE_SOURCE_DIR + "' -x c - 2>&1",
        &ppStatus);
    ASSERT_EQ(0, ppStatus) << h << "\n" << declared;
    for (auto it = std::sregex_iterator(declared.begin(), declared.end(), declaration); it != std::sregex_iterator();
         ++it)
      names.emplace((*it)[1].str(), h);
  }
  ASSERT_GT(names.size(), guideNames) << "no declaration found in the headers";
  // The XML signature calls, as a guard that their header is in the set.
  ASSERT_EQ(1u, names.count("mvXmlSign"));

  std::set<std::string> defined;
  std::map<std::string, std::string> mangled;
  for (const std::string& library : splitList(SUITE_INTERFACE_LIBRARIES, ':')) {
    int status = -1;
    const std::string out =
        suitetest::runCommand("nm -g --defined-only '" + library + "' 2>/dev/null", &status);
    ASSERT_EQ(0, status) << library;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string address, kind, symbol;
      if (!(fields >> address >> kind >> symbol) || kind != "T")
        continue;
      defined.insert(symbol);
      std::smatch m;
      static const std::regex cxx("^_Z([0-9]+)((mrv|mv)[A-Za-z0-9_]+)");
      if (std::regex_search(symbol, m, cxx) && std::stoul(m[1]) <= static_cast<unsigned long>(m[2].length()))
        mangled.emplace(m[2].str().substr(0, std::stoul(m[1])), symbol);
    }
  }
  for (const auto& [n, where] : names) {
    EXPECT_EQ(1u, defined.count(n)) << n << " (" << where << ") is not defined with C linkage";
    const auto twin = mangled.find(n);
    EXPECT_TRUE(twin == mangled.end()) << n << " (" << where << ") is also defined with C++ linkage as "
                                       << (twin == mangled.end() ? "" : twin->second);
  }
}

}  // namespace
