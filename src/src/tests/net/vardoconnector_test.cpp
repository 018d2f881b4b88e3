// The remote-seal client's address normalisation and its table of the
// service's error code numbers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "src/src/net/vardoconnector.h"

namespace {

TEST(VardoUrl, NormalisationTable)
{
  struct Case {
    const char* in;
    const char* out;
    bool tls;
  } cases[] = {
      {"https://seal.example/signService", "http://seal.example:443/signService", true},
      {"https://seal.example:8443/signService", "http://seal.example:8443/signService", true},
      {"https://seal.example/", "http://seal.example:443/", true},
      {"https://10.0.0.1/a/b?c=d", "http://10.0.0.1:443/a/b?c=d", true},
      {"https://[::1]/s", "http://[::1]:443/s", true},
      {"https://[::1]:9443/s", "http://[::1]:9443/s", true},
      // A port-like text in the path is not the host's port.
      {"https://seal.example/path:12/x", "http://seal.example:443/path:12/x", true},
      {"http://seal.example/signService", "http://seal.example/signService", false},
      {"http://seal.example:80/s", "http://seal.example:80/s", false},
      {"HTTPS://seal.example/s", "HTTPS://seal.example/s", false},
      {"seal.example/s", "seal.example/s", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched fails
    // the row.
    bool tls = !c.tls;
    EXPECT_EQ(c.out, vardoNormalizeUrl(c.in, tls)) << c.in;
    EXPECT_EQ(c.tls, tls) << c.in;
  }
}

TEST(VardoUrl, HttpsWithoutPathIsRefused)
{
  // The last address has its only later slash inside the query, which does not count as a path.
  for (const char* in : {"https://seal.example", "https://seal.example:8443", "https://", "https://h?x=/"}) {
    bool tls = false;
    try {
      vardoNormalizeUrl(in, tls);
      ADD_FAILURE() << in << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("invalid address", e.what()) << in;
    }
  }
}

TEST(VardoCodes, TypedFaultTable)
{
  // 0-8 and 13-18 map to the number plus one; 9-12 all to 9.
  for (int n = 0; n <= 18; ++n) {
    const int want = n >= 9 && n <= 12 ? 9 : n + 1;
    EXPECT_EQ(want, static_cast<int>(vardoErrorFromCode(n))) << n;
  }
  // Numbers on either side of the table share the result 7, which code 6 gives as well.
  for (int n : {-1, 19, 255, 1000})
    EXPECT_EQ(7, static_cast<int>(vardoErrorFromCode(n))) << n;
}

}  // namespace
