// Test support of the network manager: the HTTP double (http_double.py, run by
// Debian's python3 on 127.0.0.1 with a kernel-chosen port, stopped when the
// object goes away), a context over an in-memory profile with configured
// servers, and the report text.
#ifndef NETMGR_DOUBLE_H
#define NETMGR_DOUBLE_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "src/src/names/conv_xml.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/net/netmgr.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tests/profiles/srv_testutil.h"
#include "src/src/profiles/srvparams.h"
#include "src/src/tsl/tslmanager.h"
#include "src/src/tests/net/http_double_process.h"

namespace nettest {

class HttpDouble {
public:
  // Starts the double with `dir` as its working directory (responder files).
  explicit HttpDouble(const std::string& dir = "/tmp") : m_process(dir) {}

  int port() const { return m_process.port(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

  // A plain GET of the double's bookkeeping (its own small client, so that
  // the code under test is not its own oracle).
  std::string fetch(const std::string& path) const
  {
    return srvtest::run("/usr/bin/python3 -c \"import urllib.request,sys;"
                        "sys.stdout.write(urllib.request.urlopen('" +
                        url(path) + "',timeout=5).read().decode())\"");
  }
  int count(const std::string& path) const { return std::atoi(fetch("/count?p=" + path).c_str()); }
  std::string headers(const std::string& path) const { return fetch("/headers?p=" + path); }

private:
  HttpDoubleProcess m_process;
};

// A context bound to an in-memory profile; servers are added to the profile.
class NetContext {
public:
  NetContext()
  {
    TSLManager::getInstance()->getProxy(m_tslAddress, m_tslPort, m_tslUser, m_tslPassword);
    ctx.cfgManager.init(&ctx);
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_MEMORY);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) {
      p->setAttr(MRVPROFILE_ATTR_NAME, std::string("NETMGR_TEST"));
      EXPECT_EQ(0, ctx.cfgManager.setup(p, false));
    }
    ctx.netManager.timeoutMs = 2000;
    ctx.cfgManager.setIntOpt(17, 2, true);
  }
  ~NetContext()
  {
    TSLManager::getInstance()->setProxy(m_tslAddress.c_str(), m_tslPort, m_tslUser.c_str(), m_tslPassword.c_str());
  }

  void addServer(const std::string& name, ServerUsage usage, const std::string& url, const std::string& caText = "",
                 const std::string& user = "", const std::string& password = "")
  {
    SrvParams s;
    s.name = name;
    s.usage = usage;
    s.url = url;
    s.caName = caText;
    s.user = user;
    s.password = password;
    ctx.profile->addSrv(s);
  }

  // The report written so far, and an empty report for what follows.
  std::string report()
  {
    return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<size_t>(ctx.reportMem.len));
  }
  void clearReport()
  {
    ctx.reportMem.free_mem();
  }

  MRVctx ctx;

private:
  std::string m_tslAddress, m_tslUser, m_tslPassword;
  int m_tslPort = 0;
};

// A distinguished name from the text form the profile stores, and that text.
inline DistinguishedName dnOf(const std::string& text)
{
  DistinguishedName dn;
  XmlStringToDn(text, dn);
  return dn;
}
inline std::string storedCaText(const DistinguishedName& dn)
{
  std::string t;
  DnToXmlString(&dn, t);
  return t;
}

inline bool contains(const std::string& haystack, const std::string& needle)
{
  return haystack.find(needle) != std::string::npos;
}

}  // namespace nettest

#endif
