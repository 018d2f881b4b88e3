// The cloud-token configuration over a file of fuzzed TOML: reload, the
// object table of every token and of every table, and one write-back whose
// result must read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"

namespace {

const std::string& scratchFile()
{
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/cloud_config_fuzz.XXXXXX";
    const int fd = ::mkstemp(&templ[0]);
    if (fd < 0) std::abort();
    ::close(fd);
    return templ;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string& path = scratchFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  // The file lives only while one input runs.
  struct Remove {
    const std::string& path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove{path};

  novaricloud::CloudConfig cfg(path);
  cfg.reload(path);
  if (cfg.fileName.empty()) return 0;

  std::vector<std::string> tables = {"KarvenCloud", "tolvo", "vardo"};
  for (const auto& t : cfg.signTokens) tables.push_back(t.devId);
  for (const auto& t : cfg.sealTokens) tables.push_back(t.devId);
  for (const std::string& t : tables) {
    std::map<CK_ATTRIBUTE_TYPE, std::vector<unsigned char>> out;
    try {
      cfg.getObject(t, out);
    } catch (const std::exception&) {
    }
  }
  // A rewritten file must read as the one before did.
  const size_t signCount = cfg.signTokens.size(), sealCount = cfg.sealTokens.size();
  const unsigned char value[] = {0x30, 0x00};
  CK_ATTRIBUTE attrs[] = {{0x11, const_cast<unsigned char*>(value), sizeof value}};
  std::string error;
  if (cfg.saveObject("fuzzObject", attrs, 1, error)) {
    cfg.reload(path);
    if (cfg.signTokens.size() != signCount || cfg.sealTokens.size() != sealCount) __builtin_trap();
  }
  return 0;
}
