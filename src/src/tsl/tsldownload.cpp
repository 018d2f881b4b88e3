// Downloading the EU list of lists and the national lists: through the
// internal context's HTTP client or the external tool "wget", installed like
// a file the user installs, and refreshed by their next-update time.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

#include "Logger.h"
#include "StrUtils.h"
#include "libut/ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvexception.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/core/zirizbuffer.h"
#include "src/src/tsl/tslmanager.h"
#include "src/src/tsl/tslxml.h"

extern char** environ;

namespace {

const char kLogTag[] = "tsl";
// Both download ways compare against this after the transfer; exactly 67108864 bytes still pass.
const long long kMaxListBytes = 64ll * 1024 * 1024;
// How long the external tool may run before it is stopped.
const int kToolSeconds = 300;

void debugLine(const std::string& text)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level > 3)
    l.debug(text.c_str(), kLogTag);
}

void errorLine(const std::string& text)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level > 0)
    l.error(text.c_str(), kLogTag);
}

// Set while the manager refreshes a list on its own behalf (refreshTSLInt).
thread_local int quietDownloads = 0;

#ifndef SUITE_MODULE_BUILD
// Anything thrown while keeping the text is swallowed, so that it cannot replace the result code
// being reported.
void keepText(const char* text)
{
  if (quietDownloads > 0)
    return;
  try {
    ZirizTextBuffer::getInstance()->setZirizTxt(text);
  } catch (...) {
  }
}
#else
// The code of the exception being handled, without keeping its text.
int quietCode() noexcept
{
  // Rethrows the exception in flight so that the handlers can sort it by type. This works only
  // when called from within a catch block; elsewhere the bare throw would end the process.
  try {
    throw;
  } catch (const MrvApiException& e) {
    return e.getCode();
  } catch (const std::bad_alloc&) {
    return 100;
  } catch (const std::exception&) {
    return 141;
  } catch (...) {
    return 161;
  }
}
#endif

// Runs a download step: exceptions become result codes, their texts kept
// (none during a refresh of the manager's own); in the module's build by the
// interface's shared mapping.
template <class Work>
int guarded(Work&& work) noexcept
{
#ifdef SUITE_MODULE_BUILD
  try {
    return work();
  } catch (...) {
    // A refresh of the manager's own must not overwrite the text kept for the caller's last call,
    // so only the code is worked out.
    if (quietDownloads > 0)
      return quietCode();
    return mrvHandleException<MrvError>();
  }
#else
  try {
    return work();
  } catch (const MrvApiException& e) {
    keepText(e.what());
    return e.getCode();
  } catch (const ZirizException& e) {
    keepText(e.what());
    return 141;
  } catch (const std::exception& e) {
    keepText(e.what());
    return 141;
  } catch (...) {
    return 161;
  }
#endif
}

bool isHttpUrl(const std::string& url)
{
  std::string head = url.substr(0, 8);
  for (char& c : head)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

void wipe(std::string& s)
{
  // The bytes are overwritten before clear(), which by itself only resets the length.
  if (!s.empty())
    ZeroizeMemory(&s[0], s.size());
  s.clear();
}

// Runs the tool with an argument vector and an environment of its own; false
// when it cannot be started. It is stopped when it runs too long.
bool runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
  // The pointers borrow from the caller's strings, which must stay unchanged until the spawn. No
  // shell is involved, so characters such as "&" or ";" in an address have no special meaning.
  std::vector<char*> a, e;
  for (const std::string& s : argv)
    a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : env)
    e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  // The tool gets /dev/null for its standard streams, so it can neither read the host program's
  // input nor write into its output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kToolSeconds);
  // The child is polled every 20 ms rather than waited for, which is what makes the time limit
  // possible. After SIGKILL a blocking waitpid collects it, so no zombie is left. A true result
  // says only that the tool ran, not that it fetched anything; the caller looks at the output file
  // for that.
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid)
      break;
    if (w < 0 && errno != EINTR)
      return false;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A tool that could not be executed at all ends with 127.
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

bool isProxyVariable(const char* entry)
{
  static const char* const names[] = {"http_proxy=", "https_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=",
                                      "ftp_proxy=",  "FTP_PROXY=",   "all_proxy=",  "ALL_PROXY="};
  // The "=" is part of each name, so only whole variable names match: "http_proxy=x" does,
  // "http_proxy_old=x" does not.
  for (const char* n : names)
    if (std::strncmp(entry, n, std::strlen(n)) == 0)
      return true;
  return false;
}

}  // namespace

// Keeps a password from being read as part of the proxy address: "p@s:1" becomes "p%40s%3A1". The
// replacements bring in none of the characters searched for later, so their order does not matter.
void replaceSpecialCharacters(std::string& text)
{
  replaceAll(text, "@", "%40");
  replaceAll(text, ":", "%3A");
  replaceAll(text, "!", "%21");
  replaceAll(text, "#", "%23");
  replaceAll(text, "$", "%24");
}

std::string TSLManager::urlEncode(const std::string& text)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Zero is tested apart because strchr also finds the terminator and would let it through
    // unescaped. "a b%20c" becomes "a%20b%20c": the space is 0x20, hence digits 2 and 0, and the
    // existing escape stays. In "%zz" no hexadecimal digits follow, which gives "%25zz".
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // RFC 3986: unreserved and reserved characters stay (a query keeps its
    // "?", "=" and "&"), as does an escape already made; the rest is escaped.
    if (c != 0 && (std::isalnum(c) || std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr)) {
      out += static_cast<char>(c);
    } else if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // Only the sign is copied here; the two digits follow as ordinary characters in the next
      // rounds.
      out += '%';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Accepts the UTC form alone: "2024-01-01T00:00:00Z" gives 1704067200. An empty text, an offset
// such as "+01:00" or trailing characters give 0, which callers comparing with the present see as
// long past.
long long TSLManager::parseTime(const std::string& text)
{
  std::tm tm{};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  if (end == nullptr || *end != '\0')
    return 0;
  return static_cast<long long>(::timegm(&tm));
}

// Takes the lock itself, so code that already holds it, such as the download steps, must call
// getUrl4TSLInt instead.
std::string TSLManager::getUrl4TSL(const std::string& CC)
{
  std::shared_lock<std::shared_mutex> g(lock);
  return getUrl4TSLInt(CC);
}

// Needs the lock held. An empty result means that the EU list is not loaded, which the download
// steps turn into 189; a country that the loaded EU list does not point to throws 20.
std::string TSLManager::getUrl4TSLInt(const std::string& CC)
{
  if (CC == TSL::euTerritoryCode)
    return getEuListUrl();
  const TSL* eu = find(TSL::euTerritoryCode);
  if (eu == nullptr)
    return std::string();
  auto it = eu->otherTslPointers.find(CC);
  if (it == eu->otherTslPointers.end())
    throw MrvApiException(20, "Niepoprawny kod kraju: " + CC);
  return urlEncode(it->second->location);
}

int TSLManager::downloadTSL(const std::string& CC)
{
  // Held for the whole transfer and installation, so trust decisions in other threads wait until
  // the download ends.
  std::unique_lock<std::shared_mutex> g(lock);
  return downloadTSLInt(CC);
}

int TSLManager::downloadTSLInt(const std::string& CC)
{
  debugLine("TSLManager::downloadTSLInt Country: " + CC);
  // Stays set until the chosen download way returns, so that checks made meanwhile turn back
  // instead of waiting for the lock.
  BusyMark busy;
  return m_useWget ? downloadTSLWget(CC) : downloadTSLMrv(CC);
}

int TSLManager::refreshTSLInt(const std::string& CC)
{
  // Counts up for the scope and down again on every way out, so nested refreshes on one thread
  // stay quiet until the outermost ends.
  struct Quiet {
    Quiet() { ++quietDownloads; }
    ~Quiet() { --quietDownloads; }
  } quiet;
  return downloadTSLInt(CC);
}

int TSLManager::downloadTSLMrv(const std::string& CC)
{
  return guarded([&]() {
    debugLine("TSLManager::downloadTSLMrv Country: " + CC);
    MRVctx* c = internalCtx();
    resetApiCtx(c);
    MrvOptionGuard mathOnly(c, 37, 1);
    // Runs inside guarded, so an unknown country thrown here comes back as result 20.
    const std::string url = getUrl4TSLInt(CC);
    if (url.empty()) {
      errorLine("TSLManager::downloadTSLMrv getUrl4TSLInt return empty url");
      return 189;
    }
    debugLine("TSLManager::downloadTSLMrv url: " + url);
    if (!isHttpUrl(url))
      throw MrvApiException(103, "Niedozwolony adres listy TSL: " + url);
    std::vector<char> bytes;
    const CommonError rc = c->netManager.httpGet(url.c_str(), bytes);
    if (rc != CE_OK) {
      const std::string text = getErrDesc(rc);
      errorLine("TSLManager::downloadTSLMrv netManager.httpGet return error: " + text);
      throw MrvApiException(103, text);
    }
    if (static_cast<long long>(bytes.size()) > kMaxListBytes)
      throw MrvApiException(103, "Lista TSL jest zbyt duża");
    installTSLInt(bytes);
    debugLine("TSLManager::downloadTSLMrv return MRV_OK");
    return 0;
  });
}

int TSLManager::downloadTSLWget(const std::string& CC)
{
  return guarded([&]() {
    debugLine("TSLManager::downloadTSLWget Country: " + CC);
    const std::string url = getUrl4TSLInt(CC);
    if (url.empty()) {
      errorLine("TSLManager::downloadTSLWget getUrl4TSLInt return empty url");
      return 189;
    }
    debugLine("TSLManager::downloadTSLWget url: " + url);
    if (!isHttpUrl(url))
      throw MrvApiException(103, "Niedozwolony adres listy TSL: " + url);
    std::string tmp, dir;
    // The temporary name comes from a checked code only.
    if (!isValidTslTerritory(CC))
      throw MrvApiException(20, "Niepoprawny kod kraju: " + CC);
    // "/var/db" and "/var/db/" both give "/var/db/tsl/".
    dir = dbDir;
    dir += (dir.empty() || dir.back() == '/') ? "tsl/" : "/tsl/";
    // A file left from an earlier run is unlinked before the start: with --no-clobber it would
    // stand in the tool's way, and the size test below could take it for the new download.
    tmp = dir + "tmp-" + CC + ".xml";
    const std::string log = tmp + ".log";
    ::unlink(tmp.c_str());

    std::vector<std::string> argv = {"wget",
                                     "--no-clobber",
                                     "--no-use-server-timestamps",
                                     "--output-document=" + tmp,
                                     "--header=Accept: text/html,text/xml,application/xhtml+xml,application/xml;"
                                     "q=0.9,*/*;q=0.8",
                                     "--user-agent=Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:65.0) "
                                     "Gecko/20100101 Firefox/65.0",
                                     "--output-file=" + log,
                                     "--tries=3",
                                     "--connect-timeout=15",
                                     "--read-timeout=60"};
    std::vector<std::string> env;
    std::string host, user, password;
    int port = 0;
    getProxy(host, port, user, password);
    std::string proxy;
    if (port != 0) {
      std::string scheme = "http://";
      if (!user.empty()) {
        if (host.find("https://") != std::string::npos) {
          scheme = "https://";
          replaceAll(host, "https://", "");
        } else if (host.find("http://") != std::string::npos) {
          replaceAll(host, "http://", "");
        }
        std::string escaped = password;
        replaceSpecialCharacters(escaped);
        proxy = scheme + user + ":" + escaped + "@" + host + ":" + std::to_string(port);
        wipe(escaped);
      } else {
        proxy = host + ":" + std::to_string(port);
      }
      argv.push_back("--execute=use_proxy=on");
    }
    // Ends the options, so that the address can only be read as an address.
    argv.push_back("--");
    argv.push_back(url);
    // The environment is passed on, but with a configured proxy the inherited proxy variables are
    // left out, as they could contradict the two added below. Without one they stay in effect.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
      if (proxy.empty() || !isProxyVariable(*e))
        env.emplace_back(*e);
    if (!proxy.empty()) {
      // Credentials reach the tool through its environment only.
      env.push_back("http_proxy=" + proxy);
      env.push_back("https_proxy=" + proxy);
    }
    const bool started = runTool(argv, env);
    // The tool has ended by now, so the strings with the password can be overwritten. This comes
    // before the check of started, so a failed start clears them as well.
    for (std::string& s : env)
      if (s.rfind("http_proxy=", 0) == 0 || s.rfind("https_proxy=", 0) == 0)
        wipe(s);
    wipe(proxy);
    wipe(password);
    if (!started)
      throw MrvApiException(103);
    // Success is judged by the file alone: it must exist and hold at least one byte, since runTool
    // does not report the tool's exit code.
    struct stat st {};
    if (::stat(tmp.c_str(), &st) != 0 || st.st_size <= 0)
      throw MrvApiException(103);
    if (st.st_size > kMaxListBytes)
      throw MrvApiException(103, "Lista TSL jest zbyt duża");
    installTSLInt(tmp);
    debugLine("TSLManager::downloadTSLWget return MRV_OK");
    return 0;
  });
}

void TSLManager::downloadEUAndPLTsl()
{
  debugLine("TSLManager::downloadEUAndPLTsl. START ");
  // The EU list goes first because the address of the Polish one is taken from it.
  for (const char* code : {TSL::euTerritoryCode, TSL::plTerritoryCode}) {
    {
      // The inner scope releases the shared lock before the exclusive one is requested; holding
      // both on one thread would block for good. A list is skipped while its next update lies
      // ahead, and an unreadable date parses to 0 and so leads to a refresh.
      std::shared_lock<std::shared_mutex> g(lock);
      const TSL* l = find(code);
      if (l != nullptr && parseTime(l->nextUpdate) >= static_cast<long long>(std::time(nullptr)))
        continue;
    }
    std::unique_lock<std::shared_mutex> g(lock);
    (void)refreshTSLInt(code);
  }
  debugLine("TSLManager::downloadEUAndPLTsl. END ");
}
