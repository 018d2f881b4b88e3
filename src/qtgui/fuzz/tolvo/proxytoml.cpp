// The proxy-table editor of the cloud-token configuration over arbitrary
// files and values. Input: one flag byte (bit 0 the use-system switch, bit 1
// no file at all), four bytes of the port (little-endian), then the host, the
// user and the password, each ended by a NUL, and the rest is the file.
// Whenever the editor reports success, the file parses with the module's
// parser and gives back exactly the values written, in a table of five keys;
// a readable file without a proxy table keeps every byte it had; on failure
// the file is left as it was; a written file has mode 0600 (it holds the
// proxy password).
#include <cpptoml.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"
#include "tolvo/TolvoConfig.h"
#include "scratch_file.h"


namespace {

const std::string& scratchFile() { return tolvofuzz::scratchFile("proxytoml"); }

bool readFile(const std::string& path, std::string& out)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// The next NUL-ended field of the input; the rest when no NUL follows.
std::string field(const char*& p, const char* end)
{
  const char* start = p;
  while (p < end && *p != '\0')
    ++p;
  std::string f(start, p);
  if (p < end)
    ++p;
  return f;
}

// Well-formed UTF-8 (no overlong forms, no surrogates), written apart from
// the editor's own check.
bool utf8(const std::string& s)
{
  size_t i = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  while (i < s.size()) {
    unsigned c = b[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size())
      return false;
    unsigned cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      if ((b[i + k] & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 5 || size > 65536)
    return 0;
  const bool useSystem = (data[0] & 1) != 0;
  const bool noFile = (data[0] & 2) != 0;
  const int port = static_cast<int>(static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                                    static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24);
  const char* p = reinterpret_cast<const char*>(data) + 5;
  const char* end = reinterpret_cast<const char*>(data) + size;
  const std::string host = field(p, end);
  const std::string user = field(p, end);
  const std::string password = field(p, end);
  const std::string original(p, end);

  const std::string& path = scratchFile();
  ::unlink(path.c_str());
  if (!noFile) {
    std::ofstream out(path, std::ios::binary);
    out.write(original.data(), static_cast<std::streamsize>(original.size()));
    out.close();
    FUZZ_CHECK(::chmod(path.c_str(), 0640) == 0);
  }

  // What the old file holds, when it reads: the editor must then succeed
  // unless the file already names a proxy key in a form it cannot replace.
  bool plainFile = noFile;
  if (!noFile) {
    try {
      const auto root = novaricloud::parseCloudConfigText(original);
      plainFile = !root->contains("CloudProxy");
    } catch (const std::exception&) {
    }
  }

  TolvoConfig config(path, std::string(), std::string(), std::string(), false);
  const bool ok = config.updateProxyInConfiguration(useSystem, host, port, user, password);

  std::string now;
  const bool present = readFile(path, now);
  struct stat st;
  if (!ok) {
    FUZZ_CHECK(present == !noFile);
    FUZZ_CHECK(!present || now == original);
  } else {
    FUZZ_CHECK(present);
    FUZZ_CHECK(::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == 0600);
    std::shared_ptr<cpptoml::table> root;
    try {
      root = novaricloud::parseCloudConfigText(now);
    } catch (const std::exception&) {
      FUZZ_CHECK(false);
    }
    const std::string t = "CloudProxy";
    FUZZ_CHECK(root->get_qualified_as<std::string>(t + ".USE_PROXY_FROM_SYSTEM").value_or("") ==
               (useSystem ? "1" : "0"));
    FUZZ_CHECK(root->get_qualified_as<std::string>(t + ".HOST").value_or("\x01") == (useSystem ? "" : host));
    FUZZ_CHECK(root->get_qualified_as<std::string>(t + ".USER").value_or("\x01") == (useSystem ? "" : user));
    FUZZ_CHECK(root->get_qualified_as<std::string>(t + ".PASSWORD").value_or("\x01") ==
               (useSystem ? "" : password));
    FUZZ_CHECK(root->get_qualified_as<int64_t>(t + ".PORT").value_or(-1) == (useSystem ? 0 : port));
    const auto table = root->get_table(t);
    FUZZ_CHECK(table && std::distance(table->begin(), table->end()) == 5);
    if (plainFile && !noFile)
      FUZZ_CHECK(now.compare(0, original.size(), original) == 0);
  }
  if (plainFile && (useSystem || (utf8(host) && utf8(user) && utf8(password))))
    FUZZ_CHECK(ok);
  return 0;
}
