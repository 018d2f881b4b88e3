// The cloud-token configuration model over arbitrary files and edits. Input:
// one byte of operations (bit 0 load, bit 1 add a token, bit 2 replace a
// certificate by device id, bit 3 by public key, bit 4 rewrite the proxy,
// bit 5 read the token list, bit 6 check a certificate), then the device id,
// the certificate body and the proxy host, each ended by a NUL, and the rest
// is the file. No operation may crash or hang; a file the module's parser
// reads keeps reading after every operation, and one that does not read is
// never changed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"
#include "tolvo/TolvoConfig.h"
#include "tools/fuzz/fuzz_check.h"


namespace {

const std::string& scratchFolder()
{
  static std::string path;
  if (path.empty()) {
    char dir[] = "/tmp/tolvo_config.XXXXXX";
    FUZZ_CHECK(::mkdtemp(dir) != nullptr);
    path = dir;
  }
  return path;
}

std::string readAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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

bool parses(const std::string& text)
{
  try {
    novaricloud::parseCloudConfigText(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > 65536)
    return 0;
  const unsigned ops = data[0];
  const char* p = reinterpret_cast<const char*>(data) + 1;
  const char* end = reinterpret_cast<const char*>(data) + size;
  const std::string devId = field(p, end);
  const std::string body = field(p, end);
  const std::string host = field(p, end);
  const std::string original(p, end);
  const std::string dud = "-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----\n";

  const std::string path = scratchFolder() + "/novariCloud.ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(original.data(), static_cast<std::streamsize>(original.size()));
  }
  const bool readable = parses(original);
  // The token folder, when the file names one, is the scratch folder: a
  // token file there is the input again.
  {
    std::ofstream out(scratchFolder() + "/input.tok", std::ios::binary | std::ios::trunc);
    out.write(original.data(), static_cast<std::streamsize>(original.size()));
  }

  TolvoConfig config(path, std::string(), std::string(), std::string(), false);
  auto step = [&](unsigned bit, auto&& call) {
    if ((ops & bit) == 0)
      return;
    try {
      call();
    } catch (const std::exception&) {
    }
    const std::string now = readAll(path);
    if (readable)
      FUZZ_CHECK(parses(now));
    else
      FUZZ_CHECK(now == original);
  };
  step(1, [&] { config.reload(path, host, std::string(), body); });
  step(2, [&] { config.writeToConfig(devId, dud); });
  step(4, [&] { config.updateCertificateInConfiguration(devId, dud); });
  step(8, [&] { config.updateCertificateInConfiguration(dud); });
  step(16, [&] { config.updateProxyInConfiguration((ops & 128) != 0, host, 3128, devId, body); });
  step(32, [&] { config.readTokens(); });
  step(64, [&] { config.isCertInConfiguration(nullptr); });
  return 0;
}
