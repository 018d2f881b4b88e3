// Server URLs and descriptors over arbitrary bytes. The first byte chooses the
// usage; the rest is the URL, a line break, then the CA name in its stored text
// form. The URL grammar either refuses the URL with code 20 or splits it so
// that the descriptor agrees with it; a descriptor that reads gives a record,
// and whatever that record holds reads or is refused again with code 20. The
// same bytes are also offered as the DER of a CA name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/api/core/MrvApiException.h"
#include "src/src/net/srvdsc.h"
#include "src/src/profiles/srvparams.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& url)
{
  std::fprintf(stderr, "%s: %s\n", what, url.c_str());
  std::abort();
}

bool isHttp(SrvTypes t) { return t == ST_HTTP || t == ST_HTTP_TS || t == ST_HTTPS; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const ServerUsage usage = ServerUsage(data[0] % 6);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t newline = text.find('\n');
  SrvParams record;
  record.usage = usage;
  record.url = text.substr(0, newline);
  if (newline != std::string::npos)
    record.caName = text.substr(newline + 1);

  SrvTypes type = ST_NONE;
  std::string host, rest;
  int port = 0;
  bool grammarOk = true;
  try {
    parseBeginOfUrl(record.url, usage, type, host, port, rest);
  } catch (const MrvApiException& e) {
    if (e.getCode() != 20)
      fail("grammar refused with another code", record.url);
    grammarOk = false;
  }
  if (grammarOk && !rest.empty() && rest[0] != '/')
    fail("rest does not start at a slash", record.url);
  std::string errText;
  for (SrvTypes expected : {ST_DC, ST_FTP, ST_HTTP, ST_HTTP_TS, ST_LDAP, ST_HTTPS})
    if (checkUrlProtocol(record.url, expected, errText) && !grammarOk)
      fail("protocol check accepted what the grammar refused", record.url);

  try {
    SrvDsc d(record);
    if (!grammarOk)
      fail("descriptor accepted what the grammar refused", record.url);
    if (d.type != type || d.port != port || d.address != (isHttp(type) ? record.url : host))
      fail("descriptor disagrees with the grammar", record.url);
    if (!record.caName.empty() && d.caDnHash.size() != 20)
      fail("CA name without its hash", record.url);
    try {
      const SrvParams back(d);
      const SrvDsc again(back);
    } catch (const MrvApiException& e) {
      if (e.getCode() != 20 && !(e.getCode() == 89 && !record.caName.empty()))
        fail("record refused with another code", record.url);
    }
  } catch (const MrvApiException& e) {
    // 89: a CA name whose text does not parse.
    if (e.getCode() != 20 && !(e.getCode() == 89 && !record.caName.empty()))
      fail("descriptor refused with another code", record.url);
  }

  SrvDsc fromDer;
  const std::vector<char> der(text.begin(), text.end());
  if (fromDer.setCaDn(der) && !der.empty() && fromDer.caDnHash.size() != 20)
    fail("DER name without its hash", record.url);
  return 0;
}
