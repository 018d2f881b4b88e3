// The service clients' tests: a service double started per test on
// 127.0.0.1 (doubles/service_double.cpp, scripted per operation, its requests
// saved), the engine with an in-memory profile and the session PKI's TLS
// context, the clients' log, and the check of a saved request against the
// services' schema with xmllint.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTextCodec>

#include <algorithm>
#include <chrono>
#include <thread>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cardservice/RezedeificationLogger.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/tests/tls/tls_peer.h"
#include "suite_cli.h"

namespace svctest {

// Options of a double: its scripted answers and its TLS.
struct DoubleOptions {
  std::map<std::string, std::string> script;
  int tls = 0;         // 12 or 13: only that version
  bool ecKey = false;  // the P-256 leaf instead of the RSA one
  std::string pem;     // key and certificate to serve instead of a session leaf
};

// Key and certificate (PEM) of a server named `name` only, issued by the
// session root, in `dir`; empty when openssl failed.
inline std::string foreignLeaf(const suitetest::ScratchDir& dir, const std::string& name)
{
  tlspeer::SessionPki& pki = tlspeer::sessionPki();
  suitetest::writeFile(dir.file("ext.cnf"), "subjectAltName=DNS:" + name + "\nextendedKeyUsage=serverAuth\n");
  const bool ok = suitetest::run(
      dir, "openssl req -newkey rsa:2048 -nodes -keyout other.key -out other.csr -subj /CN=" + name +
               " && openssl x509 -req -in other.csr -CA '" + pki.file("root.pem") + "' -CAkey '" +
               pki.file("root.key") + "' -CAcreateserial -days 2 -sha256 -extfile ext.cnf -out other.pem");
  if (!ok)
    return std::string();
  suitetest::writeFile(dir.file("other-all.pem"), suitetest::readFile<std::string>(dir.file("other.key")) +
                                                      suitetest::readFile<std::string>(dir.file("other.pem")));
  return dir.file("other-all.pem");
}

class ServiceDouble {
public:
  ServiceDouble(const char* program, const DoubleOptions& options = {})
      : log(dir.file("double.out")), requestDir(dir.file("requests"))
  {
    QDir().mkpath(QString::fromStdString(requestDir));
    tlspeer::SessionPki& pki = tlspeer::sessionPki();
    const std::string leaf = options.ecKey ? "srv-ec" : "srv-rsa";
    std::string pem = options.pem;
    if (pem.empty()) {
      pem = dir.file("srv.pem");
      suitetest::writeFile(pem, suitetest::readFile<std::string>(pki.file(leaf + ".key")) +
                                    suitetest::readFile<std::string>(pki.file(leaf + ".pem")));
    }
    std::string script;
    for (const auto& row : options.script)
      script += row.first + " " + row.second + "\n";
    suitetest::writeFile(dir.file("script.txt"), script);
    std::vector<std::string> argv = {program,      "--cert",  pem, "--script", dir.file("script.txt"),
                                     "--requests", requestDir};
    if (options.tls != 0) {
      argv.push_back("--tls");
      argv.push_back(std::to_string(options.tls));
    }
    process = std::make_unique<tlspeer::Process>(argv, log);
    const std::string line = tlspeer::waitForLine(log, "PORT ", 10000);
    if (!line.empty())
      port = std::stoi(line.substr(line.find("PORT ") + 5));
  }
  ~ServiceDouble() { process->stop(); }

  std::string url(const std::string& path = "ws/service", const char* host = "localhost") const
  {
    return "https://" + std::string(host) + ":" + std::to_string(port) + "/" + path;
  }
  // The double's lines that begin with `prefix`, the prefix cut.
  std::vector<std::string> lines(const std::string& prefix = "REQUEST ") const
  {
    std::vector<std::string> out;
    std::ifstream f(log);
    std::string line;
    while (std::getline(f, line))
      if (line.compare(0, prefix.size(), prefix) == 0)
        out.push_back(line.substr(prefix.size()));
    return out;
  }
  std::string lastRequest() const
  {
    const std::vector<std::string> r = lines();
    return r.empty() ? std::string() : r.back();
  }
  // The saved requests' files, oldest first.
  std::vector<std::string> requestFiles() const
  {
    std::vector<std::string> out;
    for (const QString& name : QDir(QString::fromStdString(requestDir)).entryList(QDir::Files, QDir::Name))
      out.push_back(requestDir + "/" + name.toStdString());
    return out;
  }
  std::string lastRequestXml() const
  {
    const std::vector<std::string> f = requestFiles();
    return f.empty() ? std::string() : suitetest::readFile<std::string>(f.back());
  }

  suitetest::ScratchDir dir;
  std::string log;
  std::string requestDir;
  std::unique_ptr<tlspeer::Process> process;
  int port = 0;
};

// The raw answers' double (doubles/raw_double.py): every POST gets the bytes
// of `reply`, or no answer when `reply` is empty.
class RawDouble {
public:
  explicit RawDouble(const std::string& reply) : log(dir.file("raw.out"))
  {
    tlspeer::SessionPki& pki = tlspeer::sessionPki();
    const std::string pem = dir.file("srv.pem");
    suitetest::writeFile(pem, suitetest::readFile<std::string>(pki.file("srv-rsa.key")) +
                                  suitetest::readFile<std::string>(pki.file("srv-rsa.pem")));
    std::vector<std::string> argv = {"python3", std::string(SERVICE_SCHEMA_DIR) + "/../doubles/raw_double.py", "--cert",
                                     pem};
    if (reply.empty()) {
      argv.push_back("--silent");
    } else {
      suitetest::writeFile(dir.file("reply.bin"), reply);
      argv.push_back("--reply");
      argv.push_back(dir.file("reply.bin"));
    }
    process = std::make_unique<tlspeer::Process>(argv, log);
    const std::string line = tlspeer::waitForLine(log, "PORT ", 10000);
    if (!line.empty())
      port = std::stoi(line.substr(line.find("PORT ") + 5));
  }
  ~RawDouble() { process->stop(); }
  std::string url(const std::string& path = "ws/rezede") const
  {
    return "https://localhost:" + std::to_string(port) + "/" + path;
  }

  suitetest::ScratchDir dir;
  std::string log;
  std::unique_ptr<tlspeer::Process> process;
  int port = 0;
};

// A SOAP 1.1 fault envelope whose detail holds `detail` as it stands.
inline std::string faultEnvelope(const std::string& detail)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><SOAP-ENV:Fault>"
         "<faultcode>SOAP-ENV:Server</faultcode><faultstring>raw refusal</faultstring><detail>" +
         detail + "</detail></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// tinyproxy on a free loopback port, tunnelling only to `target`; its
// connection log in `log`.
struct Tinyproxy {
  explicit Tinyproxy(int target)
  {
    {
      tlspeer::Socket probe = tlspeer::Socket::listenLoopback(port);
    }
    const std::string conf = dir.file("tinyproxy.conf");
    log = dir.file("tinyproxy.log");
    suitetest::writeFile(conf, "Port " + std::to_string(port) +
                                   "\nListen 127.0.0.1\nTimeout 20\nMaxClients 4\n"
                                   "Allow 127.0.0.1\nConnectPort " +
                                   std::to_string(target) + "\nLogLevel Connect\nLogFile \"" + log + "\"\n");
    proc = std::make_unique<tlspeer::Process>(std::vector<std::string>{"tinyproxy", "-d", "-c", conf},
                                              dir.file("tinyproxy.out"));
    for (int i = 0; i < 100 && !ready; ++i) {
      tlspeer::Socket s = tlspeer::Socket::connectLoopback(port);
      ready = s.ok();
      if (!ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Tinyproxy() { proc->stop(); }
  suitetest::ScratchDir dir;
  std::string log;
  uint16_t port = 0;
  bool ready = false;
  std::unique_ptr<tlspeer::Process> proc;
};

// The output of xmllint checking `file` against the services' schema
// `schema`; empty when it is valid.
inline std::string schemaErrors(const suitetest::ScratchDir& dir, const std::string& schema, const std::string& file)
{
  std::string out;
  if (suitetest::run(
          dir,
          "xmllint --noout --nonet --schema '" + std::string(SERVICE_SCHEMA_DIR) + "/" + schema + "' '" + file + "'",
          out))
    return std::string();
  return out.empty() ? std::string("xmllint failed") : out;
}

// The engine the clients read their settings, profile and TLS context from:
// an in-memory profile (no proxy unless a test adds one) and the session
// PKI's context, which trusts the doubles' root.
class ServiceClientTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    SUITE_NEED_PROGRAM("xmllint", "libxml2-utils");
    // The programs set the UTF-8 locale codec at start-up; the clients'
    // exception texts are in that encoding.
    savedCodec = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    core = std::make_unique<tlspeer::SessionCore>();
    engine = std::make_unique<MrvGuiCtx>();
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    engine->profile = mrvCreateProfile(MRVPROFILE_TYPE_MEMORY);
    ASSERT_NE(nullptr, engine->profile);
    engine->tlsCtx = &core->ctx;
    engine->tlsCtxReady = true;
    logPath = home.file("service.log");
    engine->initLog(QString::fromStdString(logPath));
    // The clients write to the programs' own log, which the process shares:
    // a test reads what was added after its start.
    logStart = suitetest::readFile<std::string>(RezedeificationLogger::get()->path()).size();
  }
  void TearDown() override
  {
    if (engine) {
      engine->deinitLog();
      engine->tlsCtx = nullptr;
      engine->tlsCtxReady = false;
      if (engine->profile != nullptr)
        mrvDeleteObject(engine->profile);
      engine->profile = nullptr;
      engine.reset();
    }
    core.reset();
    if (savedCodec != nullptr)
      QTextCodec::setCodecForLocale(savedCodec);
    guitest::GuiTest::TearDown();
  }
  ConfManager& settings() { return *engine->settings; }
  std::string logText() const
  {
    const std::string all = suitetest::readFile<std::string>(RezedeificationLogger::get()->path());
    return all.size() >= logStart ? all.substr(logStart) : all;
  }

  std::unique_ptr<tlspeer::SessionCore> core;
  std::unique_ptr<MrvGuiCtx> engine;
  std::string logPath;
  std::size_t logStart = 0;
  QTextCodec* savedCodec = nullptr;
};

// The help line the tests set, and the texts built from it.
constexpr const char* kHelpLine = "+48 11 222 33 44|pomoc@test.invalid";
inline std::string helpDesk()
{
  return "Skontaktuj się z infolinią Dalvon pod numerem tel. +48 11 222 33 44 lub wysyłając mail na adres "
         "pomoc@test.invalid.";
}
inline std::string communication()
{
  return "Błąd podczas komunikacji z serwerem. " + helpDesk();
}

}  // namespace svctest
