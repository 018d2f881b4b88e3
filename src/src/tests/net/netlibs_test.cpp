// The network libraries loaded on their first call: a process that makes no
// network call does not load them, the first call does, and the calls reach
// the library with their arguments intact (the variadic option setter reads
// each option's argument by its type).
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <ldap.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "src/src/net/netlibs.h"

namespace {

struct FirstCall {
  const char* name;
  NetLibrary library;
  std::function<bool()> call;  // true when the library answered
};

// In a fresh process (the death test runs the test again on its own): not
// loaded before the first call, loaded after it, and the call answered.
TEST(NetLibsTest, LoadedOnTheFirstCallOnly)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FirstCall cases[] = {
      {"libcurl", NetLibrary::Curl,
       [] {
         CURL* curl = curl_easy_init();
         if (curl == nullptr)
           return false;
         const bool set = curl_easy_setopt(curl, CURLOPT_URL, "file:///nowhere") == CURLE_OK;
         curl_easy_cleanup(curl);
         return set;
       }},
      {"libldap", NetLibrary::Ldap,
       [] {
         LDAP* ld = nullptr;
         if (ldap_initialize(&ld, "ldap://127.0.0.1:9") != LDAP_SUCCESS || ld == nullptr)
           return false;
         int version = LDAP_VERSION3;
         const bool set = ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) == LDAP_OPT_SUCCESS;
         ldap_unbind_ext_s(ld, nullptr, nullptr);
         return set;
       }},
  };
  for (const FirstCall& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          if (netLibraryLoaded(c.library))
            std::_Exit(1);
          if (!c.call())
            std::_Exit(2);
          std::_Exit(netLibraryLoaded(c.library) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* sink)
{
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

// file:// transfers through long, pointer, callback and curl_off_t options
// and a curl_off_t answer: an option that did not reach the library, or an
// argument read as another, would move the start, lose the range or the body,
// or change the answer.
TEST(NetLibsTest, OptionArgumentsReachTheLibrary)
{
  char path[] = "/tmp/netlibs_XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string content = "0123456789abcdefghij";
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
  const std::string url = std::string("file://") + path;
  struct Case {
    std::string url;
    curl_off_t resumeFrom;
    const char* range;  // null: none
    CURLcode expected;
    std::string body;
  };
  const Case cases[] = {
      {url, 0, nullptr, CURLE_OK, content},
      {url, 7, nullptr, CURLE_OK, content.substr(7)},
      {url, 0, "2-4", CURLE_OK, "234"},
      {url + ".missing", 0, nullptr, CURLE_FILE_COULDNT_READ_FILE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " from " + std::to_string(c.resumeFrom) + " range " + (c.range ? c.range : "-"));
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string body;
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_URL, c.url.c_str()), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, c.resumeFrom), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_RANGE, c.range), CURLE_OK);
    EXPECT_EQ(curl_easy_perform(curl), c.expected) << curl_easy_strerror(c.expected);
    EXPECT_EQ(body, c.body);
    curl_off_t downloaded = -1;
    EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &downloaded), CURLE_OK);
    EXPECT_EQ(downloaded, static_cast<curl_off_t>(c.body.size()));
    curl_easy_cleanup(curl);
  }
  ::unlink(path);
}

}  // namespace
