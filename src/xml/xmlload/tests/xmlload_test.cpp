// The loading layer: libxml2 and libxslt come in at their first call and
// not before, the stubs pass arguments and results through unchanged, and a
// library without a function the core calls is a std::runtime_error at that
// call, thrown through the stub to the caller.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxslt/security.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "src/xml/xmlload/xmlload.h"
#include "suite_cli.h"

namespace {

// Read while the program starts, before any test can have called a library.
const bool kXml2AtStart = xmlLibraryLoaded(XmlLibrary::libxml2);
const bool kXsltAtStart = xmlLibraryLoaded(XmlLibrary::libxslt);

TEST(XmlLoad, EachLibraryIsMappedAtItsFirstCallAndNotBefore)
{
  EXPECT_FALSE(kXml2AtStart);
  EXPECT_FALSE(kXsltAtStart);
  EXPECT_EQ(3, xmlStrlen(reinterpret_cast<const xmlChar*>("abc")));
  EXPECT_TRUE(xmlLibraryLoaded(XmlLibrary::libxml2));
  EXPECT_FALSE(xmlLibraryLoaded(XmlLibrary::libxslt));
  // Kept for the program's life, as the core keeps its own.
  static const xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
  ASSERT_NE(nullptr, prefs);
  EXPECT_TRUE(xmlLibraryLoaded(XmlLibrary::libxslt));
  EXPECT_EQ(0, xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_FILE, xsltSecurityForbid));
}

// A parse, an attribute freed through xmlFree, an XPath number and a
// serialization: what libxml2 itself answers.
TEST(XmlLoad, StubsPassArgumentsAndResultsThrough)
{
  static const char text[] = "<r x=\"v\"><a>1</a><a>2</a></r>";
  xmlDocPtr doc = xmlReadMemory(text, sizeof text - 1, "r.xml", nullptr, XML_PARSE_NONET);
  ASSERT_NE(nullptr, doc);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  ASSERT_NE(nullptr, root);
  EXPECT_STREQ("r", reinterpret_cast<const char*>(root->name));
  xmlChar* value = xmlGetProp(root, reinterpret_cast<const xmlChar*>("x"));
  ASSERT_NE(nullptr, value);
  EXPECT_STREQ("v", reinterpret_cast<const char*>(value));
  xmlFree(value);
  xmlXPathContextPtr xpath = xmlXPathNewContext(doc);
  ASSERT_NE(nullptr, xpath);
  xmlXPathObjectPtr count = xmlXPathEval(reinterpret_cast<const xmlChar*>("count(/r/a) div 4"), xpath);
  ASSERT_NE(nullptr, count);
  EXPECT_EQ(XPATH_NUMBER, count->type);
  EXPECT_DOUBLE_EQ(0.5, count->floatval);
  xmlXPathFreeObject(count);
  xmlXPathFreeContext(xpath);
  xmlBufferPtr out = xmlBufferCreate();
  ASSERT_NE(nullptr, out);
  EXPECT_GT(xmlNodeDump(out, doc, root, 0, 0), 0);
  EXPECT_EQ(std::string(text), std::string(reinterpret_cast<const char*>(xmlBufferContent(out)),
                                           static_cast<std::size_t>(xmlBufferLength(out))));
  xmlBufferFree(out);
  xmlFreeDoc(doc);
}

// The child half: the first libxml2.so.2 the loader finds is the test's own.
TEST(XmlLoadChild, DISABLED_CallIntoTheLibrary)
{
  try {
    xmlStrlen(reinterpret_cast<const xmlChar*>("abc"));
    std::printf("no exception\n");
  } catch (const std::runtime_error& e) {
    std::printf("caught: %s\n", e.what());
  }
}

// A libxml2 without the function, and a file of that name that is no
// library: the call throws, naming what is missing, and the caller catches
// it through the stub.
TEST(XmlLoad, MissingLibraryOrFunctionThrowsAtTheCall)
{
  suitetest::ScratchDir scratch;
  suitetest::writeFile(scratch.file("libxml2.so.2"), std::string("no library"));
  const struct {
    std::string folder;
    const char* said;
  } rows[] = {
      {XMLLOAD_EMPTY_LIBRARY_DIR, "caught: xmlStrlen is not in libxml2.so.2\n"},
      {scratch.path(), "caught: libxml2.so.2 could not be loaded: "},
  };
  for (const auto& row : rows) {
    const std::string command = "LD_LIBRARY_PATH='" + row.folder + "' '/proc/" + std::to_string(::getpid()) +
                                "/exe' --gtest_also_run_disabled_tests "
                                "--gtest_filter=XmlLoadChild.DISABLED_CallIntoTheLibrary 2>&1";
    FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(nullptr, child);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr)
      out += buffer;
    EXPECT_EQ(0, ::pclose(child)) << out;
    EXPECT_NE(std::string::npos, out.find(row.said)) << row.folder << "\n" << out;
  }
}

}  // namespace
