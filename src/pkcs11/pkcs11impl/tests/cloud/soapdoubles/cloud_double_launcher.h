// Launcher of the cloud services' double (soapdoubles/cloud_double.cpp, whose
// header lists what it answers): starts it on 127.0.0.1 with a certificate of
// the session PKI, waits for its port and stops it at the end, also when the
// test fails. The clients under test trust the session root (SessionCore).
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "suite_cli.h"
#include "src/src/tests/tls/tls_peer.h"

#ifdef CLOUD_SERVICE_DOUBLE

class CloudServiceDouble {
public:
  // `options`: the double's own besides --cert (--tls, --key, --pin,
  // --password, --token, --polls, --count); a --key there replaces the RSA
  // signing key "srv-rsa". port is 0 when it did not start.
  explicit CloudServiceDouble(std::vector<std::string> options = {}) : log(dir.file("cloud-double.out"))
  {
    tlspeer::SessionPki& pki = tlspeer::sessionPki();
    const std::string pem = dir.file("srv.pem");
    suitetest::writeFile(pem, suitetest::readFile<std::string>(pki.file("srv-rsa.key")) +
                                  suitetest::readFile<std::string>(pki.file("srv-rsa.pem")));
    std::vector<std::string> argv = {CLOUD_SERVICE_DOUBLE, "--cert", pem, "--key", pki.file("srv-rsa.key")};
    argv.insert(argv.end(), options.begin(), options.end());
    process = std::make_unique<tlspeer::Process>(argv, log);
    const std::string line = tlspeer::waitForLine(log, "PORT ", 10000);
    if (!line.empty())
      port = std::stoi(line.substr(line.find("PORT ") + 5));
  }
  ~CloudServiceDouble() { process->stop(); }

  std::string url(const std::string& path) const
  {
    return "https://localhost:" + std::to_string(port) + "/" + path;
  }
  // The double's lines that begin with `prefix` ("REQUEST ", "CONN ", "HTTP ").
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

  suitetest::ScratchDir dir;
  std::string log;
  std::unique_ptr<tlspeer::Process> process;
  int port = 0;
};

#endif
