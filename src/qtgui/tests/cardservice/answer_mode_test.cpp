// The multi-reference seed of the recertification service's answer target
// (an element whose href names an id that a later element carries), read the
// way the target reads it: in the clients' input mode, as an XML tree, it
// reads cleanly; in the mode the clients once used (without the tree mode, so
// with the runtime's id table), the runtime copies the id onto itself, which
// AddressSanitizer reports as overlapping strncpy arguments. So the seed
// keeps that fault in the corpus. (The card service target's seed of the
// same name does not reach that copy.)
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "RezedeServiceRezedeEndpointSoapBindingProxy.h"
#include "src/qtgui/fuzz/cardservice/soap_answer.h"

#if defined(__SANITIZE_ADDRESS__)
#define ANSWER_MODE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ANSWER_MODE_TEST_ASAN 1
#endif
#endif

namespace {

std::string seed(const char* target)
{
  std::ifstream in(std::string(SUITE_SOURCE_DIR "/src/qtgui/fuzz/cardservice/corpus/") + target + "/multiref-ids",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the seed's answer (after its operation byte, 0: openRezedeSessionNew)
// as its target does; `treeMode` false takes the tree mode off the clients'
// mode. The runtime's code.
int readSeed(const std::string& s, bool treeMode)
{
  struct soap ctx;
  soap_init(&ctx);
  int rc;
  {
    RezedeService::RezedeEndpointSoapBindingProxy proxy(&ctx);
    fuzzanswer::Input in{reinterpret_cast<const uint8_t*>(s.data()) + 1, s.size() - 1, 0};
    fuzzanswer::attach(&ctx, in);
    if (!treeMode)
      soap_clr_imode(&ctx, SOAP_XML_TREE);
    RezedeService::_ns1__openRezedeSessionNewResponse r;
    rc = proxy.recv_openRezedeSessionNew(&r);
    soap_destroy(&ctx);
    soap_end(&ctx);
  }
  soap_done(&ctx);
  return rc;
}

}  // namespace

TEST(ServiceAnswerMode, MultiReferenceSeedOverlapsOnlyWithoutTheTreeMode)
{
  const std::string s = seed("rezede_soap_answer");
  ASSERT_GT(s.size(), 1u);
  ASSERT_EQ('\0', s[0]);
  ASSERT_NE(std::string::npos, s.find("href=\"#id1\""));

  // In this process: a report here ends the test binary.
  (void)readSeed(s, true);

#ifdef ANSWER_MODE_TEST_ASAN
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        (void)readSeed(s, false);
        std::exit(0);
      },
      "strncpy-param-overlap");
#endif
}
