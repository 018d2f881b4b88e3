// The configuration program's windows over the activation and keys doubles:
// a cloud-token file naming both (trusting the session root), the keys
// double answering each key with the PEM file an index names (read at every
// request, so a test renews a certificate by rewriting the index), and the
// certificates of the configuration tests (tolvo_config_fixture.h).
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardservice/cardsvc_fixture.h"
#include "suite_sanitizer.h"
#include "tolvo/tolvo_config_fixture.h"

namespace tolvowintest {

class WindowTest : public svctest::ServiceClientTest {
protected:
  void SetUp() override
  {
    svctest::ServiceClientTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PATH("/usr/bin/python3", "python3");
    settings().GuiHelpLine = svctest::kHelpLine;
    root = tlspeer::sessionPki().file("root.pem");
    ASSERT_TRUE(tolvocfgtest::Certs::get().ok);
    suitetest::writeFile(indexPath(), std::string());
  }

  static const tolvocfgtest::Certs& certs() { return tolvocfgtest::Certs::get(); }
  std::string configPath() const { return dir.file("novariCloud.ini"); }
  std::string indexPath() const { return dir.file("keys.index"); }
  // The keys double answers `keyId` with the PEM certificate `name`.
  void answer(const std::string& keyId, const char* name)
  {
    suitetest::writeFile(indexPath(), keyId + " " + certs().dir.file(name + std::string(".pem")) + "\n");
  }
  svctest::DoubleOptions keysOptions() const
  {
    svctest::DoubleOptions o;
    o.script["getCertificateByKeyId"] = "index:" + indexPath();
    return o;
  }
  // Both services on their doubles, `tokens` before their tables.
  void writeConfig(const svctest::ServiceDouble& a, const svctest::ServiceDouble& k, const std::string& tokens = "")
  {
    auto table = [&](const char* name, const std::string& url) {
      return std::string("[") + name + "]\nURL = \"" + url + "\"\nTLS_CERT = \"" + root + "\"\nTLS_SUB2 = \"" +
             dir.file("absent2.cer") + "\"\n";
    };
    suitetest::writeFile(configPath(), tokens + table("tolvoActivation", a.url("web-service/activation")) +
                                           table("tolvoKeys", k.url("web-service/keys")) +
                                           "[tolvo]\nURL = \"https://s.test/\"\nTLS_SUB2 = \"" +
                                           dir.file("absent2.cer") + "\"\n"
                                           "[KarvenCloud]\nURL = \"https://c.test/\"\n");
  }
  // "DEV_ID=CRT" of every token of the file, as tomllib reads it, one a line,
  // in sorted order.
  std::string tokens()
  {
    suitetest::writeFile(dir.file("tokens.py"),
                         "import sys, tomllib\nd = tomllib.load(open(sys.argv[1], 'rb'))\n"
                         "for t in sorted(t['DEV_ID'] + '=' + t['CRT'] for t in d.get('tolvoToken', [])): print(t)\n");
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "python3 tokens.py '" + configPath() + "'", out)) << out;
    return out;
  }
  // The DER certificate `name` in one line of Base64, as openssl writes it.
  static std::string derBase64(const char* name)
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(certs().dir, std::string("openssl x509 -in ") + name +
                                                ".pem -outform DER | base64 -w0", out))
        << out;
    return out;
  }
  // Types into a line edit and presses Return from the dialog's own loop,
  // not from the answering timer (whose tick would otherwise hold the
  // dialogs that follow).
  static void typeAndEnter(QLineEdit* edit)
  {
    QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); });
  }

  // pkcs11-tool's output over the suite's module, run in the test's home
  // with the sanitizers' runtimes the module was built with.
  std::string tool(const std::string& args) const
  {
    const std::string runtimes = suitetest::sanitizerRuntimes();
    std::string out;
    suitetest::run(home, "HOME='" + home.path() + "' ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD='" + runtimes +
                             "' pkcs11-tool --module '" KARVENP11_PATH "' " + args + " 2>&1", out);
    return out;
  }

  suitetest::ScratchDir dir;
  std::string root;
};

inline bool contains(const std::string& text, const std::string& sought)
{
  return text.find(sought) != std::string::npos;
}

}  // namespace tolvowintest
