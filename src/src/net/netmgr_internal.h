// Helpers shared by the network manager's units: report entries of the four
// classes, the log-level test, and the parts of a request's set-up.
#ifndef SRC_NETMGR_INTERNAL_H
#define SRC_NETMGR_INTERNAL_H

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>

#include "Logger.h"
#include "src/src/net/netmgr.h"
#include "src/api/core/mrvctx.h"

namespace netmgr_detail {

// Whether a server address is four decimal numbers of at most 255 separated
// by dots and nothing else (the directory protocol takes no host names).
inline bool isDottedQuad(const std::string& address)
{
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t digits = 0;
    int value = 0;
    while (i < address.size() && std::isdigit(static_cast<unsigned char>(address[i])) && digits < 4) {
      value = value * 10 + (address[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255)
      return false;
    ++parts;
    if (parts < 4) {
      if (i >= address.size() || address[i] != '.')
        return false;
      ++i;
    }
  }
  return i == address.size();
}

inline InfoFile::Tag classTag(const char* caption, int msgClass)
{
  InfoFile::Tag t(caption);
  t.msgClass = msgClass;
  return t;
}

inline void reportError(MRVctx* ctx, const std::string& text) { ctx->report << classTag("E", 2) << text; }
inline void reportWarning(MRVctx* ctx, const std::string& text) { ctx->report << classTag("W", 3) << text; }
inline void reportInfo(MRVctx* ctx, const std::string& text) { ctx->report << classTag("I", 1) << text; }
// A plain line: text without a tag, wrapped as information.
inline void reportLine(MRVctx* ctx, const std::string& text) { ctx->report << text.c_str(); }

// Whether the process log writes lines of this severity (4 debug, 1 error).
inline bool logAt(int severity)
{
  const Logger& log = Logger::get();
  return log.enabled && log.level >= severity;
}
inline void logDebug(const std::string& text) { Logger::get().debug(text.c_str()); }
inline void logError(const std::string& text) { Logger::get().error(text.c_str()); }

// The URL without the user information of its authority ("user:password@"),
// so that credentials in a URL reach neither the request line nor the report.
std::string stripUrlCredentials(const std::string& url);

// The description of a request's proxy as the report and the log show it; the
// password itself never appears. `form` chooses the trailing blanks of the
// lines of HTTP, OCSP and time-stamp requests.
enum class ProxyTextForm { Http, Ocsp, TimeStamp };
std::string proxyDescription(const char* address, int port, const char* user, const char* password,
                             ProxyTextForm form);

}  // namespace netmgr_detail

// What one request holds besides the client: its socket and proxy.
struct NetworkManager::Request {
  std::unique_ptr<ZUDAVARUVO::Abs_Socket> socket;
  std::string proxyAddress;
  int proxyPort = 0;
  std::string proxyUser;
  std::string proxyPassword;
  ~Request();
};

#endif
