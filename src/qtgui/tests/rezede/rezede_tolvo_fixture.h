#pragma once
// The old carrier of a renewal on the same remote-signing token: the suite's
// module with a signing token "KARVEN tolvo" of the cloud services' double,
// whose key is the old key of the "Dalvon" material (the double signs with
// it and asks for its own PIN), and a second token whose certificate is not
// qualified. The cloud-token configuration file lies where the module reads
// it; the renewal reaches it through the setting "GuiTolvoConfigurationPath".
// The carrier knows nothing of the run: a manager-level test and a run of the
// whole program share it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "engine/remote_fixture.h"
#include "mainwindow/ConfManager.h"
#include "rezede/MailDialog.h"
#include "rezede_flow_fixture.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"
#include "tolvo/TolvoPinDialog.h"

namespace tolvoflowtest {

// The token's label: the renewal offers only tokens whose label begins with
// "KARVEN". The double approves the device "accept" at its first poll.
constexpr const char* kTokenName = "KARVEN tolvo";
constexpr const char* kDevId = "accept";
// A second token of the file; its certificate is not a "Dalvon" one.
constexpr const char* kSpareTokenName = "KARVEN zapas";

// Paths and values in two configuration files, parsed by tomllib: one line
// "dotted.path=new value" for each value that differs (a value missing on
// one side shows as <missing>).
inline const char kConfigDiff[] = R"PY(
import json, sys, tomllib
old = tomllib.load(open(sys.argv[1], 'rb'))
new = tomllib.load(open(sys.argv[2], 'rb'))
missing = object()
out = []
def show(v):
    return '<missing>' if v is missing else v if isinstance(v, str) else json.dumps(v)
def walk(a, b, path):
    if isinstance(a, dict) and isinstance(b, dict):
        for k in sorted(set(a) | set(b)):
            walk(a.get(k, missing), b.get(k, missing), path + [str(k)])
    elif isinstance(a, list) and isinstance(b, list) and len(a) == len(b):
        for i, (x, y) in enumerate(zip(a, b)):
            walk(x, y, path + [str(i)])
    elif type(a) is not type(b) or a != b:
        out.append('.'.join(path) + '=' + show(b))
walk(old, new, [])
print('\n'.join(out))
)PY";

class TolvoCarrier {
public:
  // The module is pinned and its configuration named before the first test
  // changes HOME: call from SetUpTestSuite.
  static void prepareModule() { remotetest::RemoteMaterial::get(); }

#ifdef CLOUD_SERVICE_DOUBLE
  // In `dir`: the material of makeDalvonMaterial (the old certificate ends
  // in `daysLeft` days), the double started on the old key, the
  // configuration file written and kept as it was (config-before.ini), and
  // `home`'s pkcs11.conf naming the file.
  void setUp(const suitetest::ScratchDir& dir, const suitetest::ScratchDir& home, int daysLeft = 200)
  {
    dir_ = &dir;
    ASSERT_TRUE(remotetest::RemoteMaterial::get().made);
    flowtest::makeDalvonMaterial(dir, daysLeft);
    if (::testing::Test::HasFatalFailure())
      return;
    keyIdHex_ = suitetest::readFile<std::string>(dir.file("old.id"));
    ASSERT_EQ(40u, keyIdHex_.size());
    ASSERT_EQ("", suitetest::runAll(dir, {"openssl base64 -A -in old.der -out old.b64"}));
    service_ = std::make_unique<CloudServiceDouble>(std::vector<std::string>{
        "--key", dir.file("old.key"), "--pin", remotetest::kRemotePin, "--polls", "1", "--count", "200"});
    ASSERT_NE(0, service_->port) << "the cloud services' double did not start";
    const remotetest::RemoteMaterial& m = remotetest::RemoteMaterial::get();
    ASSERT_EQ("", suitetest::runAll(dir, {"cp '" + tlspeer::sessionPki().file("root.pem") + "' cloud-root.pem",
                                          "mkdir -p '" + home.file(".KARVEN") + "'"}));
    // Complete, as the configuration program leaves it: loading it adds no
    // default table or key, so that a renewal's only edit shows.
    const std::string root = "\"" + dir.file("cloud-root.pem") + "\"";
    const auto token = [](const std::string& devId, const std::string& crt, const std::string& name) {
      return "\n[[tolvoToken]]\nDEV_ID = \"" + devId + "\"\nCRT = \"" + crt + "\"\nTOKEN_NAME = \"" + name + "\"\n";
    };
    const std::string text =
        "# Remote-signing tokens of this computer.\n"
        "[KarvenCloud]\nURL = \"https://127.0.0.1:1/services/\"\nNO_NET = 1\n"
        "[tolvoActivation]\nURL = \"https://127.0.0.1:1/activation\"\nTLS_SUB2 = " + root + "\n"
        "[tolvoKeys]\nURL = \"https://127.0.0.1:1/keys\"\nTLS_SUB2 = " + root + "\n"
        "[tolvo]\nURL = \"" + service_->url("sign") + "\"\nTLS_CERT = " + root + "\nTLS_SUB2 = " + root + "\n" +
        token(kDevId, suitetest::readFile<std::string>(dir.file("old.b64")), kTokenName) +
        token("spare", suitetest::readFile<std::string>(m.dir.file("user.b64")), kSpareTokenName);
    suitetest::writeFile(configPath(), text);
    suitetest::writeFile(dir.file("config-before.ini"), text);
    suitetest::writeFile(home.file(".KARVEN/pkcs11.conf"), "CloudIniName = " + configPath() + "\n");
  }

  const CloudServiceDouble& service() const { return *service_; }
  // The double's request lines of `operation`.
  std::vector<std::string> requests(const std::string& operation) const
  {
    std::vector<std::string> out;
    for (const std::string& r : service_->lines())
      if (r.compare(0, operation.size() + 1, operation + " ") == 0 || r == operation)
        out.push_back(r);
    return out;
  }
#endif

  static std::string modulePath()
  {
#ifdef KARVENP11_PATH
    return KARVENP11_PATH;
#else
    return std::string();
#endif
  }
  // The file the module reads (fixed for the test program's life).
  static std::string configPath() { return remotetest::RemoteMaterial::get().dir.file("novariCloud.ini"); }
  static const char* pin() { return remotetest::kRemotePin; }
  // The token key's SHA-1 identifier (its CKA_ID), as hexadecimal.
  const std::string& keyIdHex() const { return keyIdHex_; }
  // The renewed certificate for the token's key, and one for another key.
  std::string renewedPem() const { return dir_->file("renewed.pem"); }
  std::string renewedDer() const { return dir_->file("renewed.der"); }
  std::string wrongKeyPem() const { return dir_->file("wrongkey.pem"); }
  std::string oldDer() const { return dir_->file("old.der"); }
  std::string configBefore() const { return suitetest::readFile<std::string>(dir_->file("config-before.ini")); }
  std::string config() const { return suitetest::readFile<std::string>(configPath()); }

  // Points the renewal at the configuration file, in `settings` and in the
  // settings file they were loaded from (a later start of the program reads
  // it there).
  static void pointSettings(ConfManager& settings)
  {
    settings.GuiTolvoConfigurationPath = configPath();
    EXPECT_TRUE(settings.saveTolvoConfig());
  }

  // What tomllib finds changed in the configuration file at `path` (the
  // module's by default) against the file setUp wrote.
  std::string configChanges(const std::string& path = configPath()) const
  {
    suitetest::writeFile(dir_->file("diff.py"), kConfigDiff);
    std::string out;
    EXPECT_TRUE(suitetest::run(*dir_, "python3 diff.py config-before.ini '" + path + "'", out)) << out;
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  }

  // Answers the remote-signing dialogs: the next of `pins` (then the right
  // PIN) typed into TolvoPinDialog, the wait for the phone left open (it
  // closes when the login ends). False for every other dialog. The
  // contact-data dialog is only noted.
  bool answer(QWidget* w)
  {
    if (auto* mail = qobject_cast<MailDialog*>(w)) {
      mailPhoneOptional.push_back(mail->phoneOptional);
      return false;
    }
    if (qobject_cast<TolvoAcceptOnDeviceDialog*>(w) != nullptr) {
      ++confirmations;
      return true;
    }
    if (qobject_cast<TolvoPinDialog*>(w) == nullptr)
      return false;
    ++pinDialogs;
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("passwordLineEdit"));
    EXPECT_NE(nullptr, edit);
    if (edit == nullptr) {
      static_cast<QDialog*>(w)->reject();
      return true;
    }
    const std::string typed = static_cast<std::size_t>(pinDialogs) <= pins.size() ? pins[pinDialogs - 1] : pin();
    QTest::keyClicks(edit, QString::fromStdString(typed));
    QTest::keyClick(edit, Qt::Key_Return);
    return true;
  }

  std::vector<std::string> pins;
  int pinDialogs = 0;
  int confirmations = 0;
  std::vector<bool> mailPhoneOptional;

private:
  const suitetest::ScratchDir* dir_ = nullptr;
  std::string keyIdHex_;
#ifdef CLOUD_SERVICE_DOUBLE
  std::unique_ptr<CloudServiceDouble> service_;
#endif
};

// A renewal flow over the suite's module and the cloud services' double:
// the module is pinned before the first test's home replaces the program's,
// and each test's manager and program go before the module is let go.
class CloudFlowTest : public flowtest::FlowTest {
protected:
  static void SetUpTestSuite() { TolvoCarrier::prepareModule(); }

  void SetUp() override
  {
    flowtest::FlowTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
#ifndef CLOUD_SERVICE_DOUBLE
    FAIL() << "built without the suite's module and the cloud services' double";
#endif
  }
  void TearDown() override
  {
    manager.reset();
    gui.reset();
    Pkcs11Utils::Instance().deinitLibrary();
    flowtest::FlowTest::TearDown();
  }
};

}  // namespace tolvoflowtest
