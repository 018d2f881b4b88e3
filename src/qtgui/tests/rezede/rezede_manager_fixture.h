#pragma once
// The recertification engine's tests: the application context over the
// scripted PKCS#11 module, its TLS context trusting the session PKI's root,
// and the recertification and certificate services' doubles (qualified set
// and non-qualified set, each its own path on the doubles) started per test.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTextCodec>

#include <memory>
#include <string>
#include <vector>

#include "cardservice/InformationDialog.h"
#include "cardservice/RezedeificationLogger.h"
#include "cardservice/cardsvc_fixture.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationManager.h"
#include "rezede_profiles.h"
#include "src/src/tests/tls/tls_peer.h"

namespace rezedetest {

// How often `sought` stands in `text` (overlaps counted).
inline std::size_t count(const std::string& text, const std::string& sought)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(sought); at != std::string::npos; at = text.find(sought, at + 1))
    ++n;
  return n;
}

// The texts of a dialog's labels, joined by "|", for checking what it told.
inline std::string labelTexts(QWidget* w)
{
  std::string out;
  for (QLabel* l : w->findChildren<QLabel*>())
    if (!l->text().isEmpty())
      out += (out.empty() ? "" : "|") + l->text().toStdString();
  return out;
}

// The application context of a renewal against the services' doubles: the
// signing profile "Karta" over `module` (modules listed: `moduleList`), the
// settings with the session PKI's root, the context started (its boxes
// answered) and every service address on the doubles; null when the start
// failed.
inline std::unique_ptr<GuiCtx> contextOnDoubles(const std::string& home, const std::string& module,
                                                const std::string& moduleList, const svctest::ServiceDouble& rezede,
                                                const svctest::ServiceDouble& certificate)
{
  ProfileSpec p("Karta");
  p.module = module;
  p.moduleList = moduleList;
  writeProfiles(home, {p});
  SettingsSpec s(false, "Karta");
  s.tlsCertPath = tlspeer::sessionPki().file("root.pem");
  writeSettings(s);
  auto gui = std::make_unique<GuiCtx>();
  {
    guitest::ModalAnswerer boxes;
    if (!gui->init()) {
      ADD_FAILURE() << "the application context did not start";
      return nullptr;
    }
  }
  ConfManager& c = *gui->confManager();
  c.GuiHelpLine = svctest::kHelpLine;
  c.GuiRezedeificationHost = rezede.url("ws/rezede");
  c.GuiRezedeificationHostCertificateService = certificate.url("ws/certificate");
  c.GuiRezedeificationHostNonQual = rezede.url("ws/rezede-nq");
  c.GuiRezedeificationHostNonQualCertificateService = certificate.url("ws/certificate-nq");
  c.DontUseNativeFileDialogs = true;
  return gui;
}

class RezedeEngineTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PATH(FAKEP11_PATH, "the scripted PKCS#11 module of the test tree");
    SUITE_NEED_PROGRAM("openssl", "openssl");
    savedCodec = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    writeProfiles(home.file(""), {ProfileSpec("Karta")});
    SettingsSpec s(false, "Karta");
    s.tlsCertPath = tlspeer::sessionPki().file("root.pem");
    writeSettings(s);
    gui = std::make_unique<GuiCtx>();
    ASSERT_TRUE(gui->init());
    ASSERT_NE(nullptr, gui->tlsCtx());
    logStart = suitetest::readFile<std::string>(RezedeificationLogger::get()->path()).size();
  }
  void TearDown() override
  {
    manager.reset();
    rezede.reset();
    certificate.reset();
    gui.reset();
    if (savedCodec != nullptr)
      QTextCodec::setCodecForLocale(savedCodec);
    guitest::GuiTest::TearDown();
  }

  // Both doubles with their scripts, the settings pointed at them, and a
  // manager of the context.
  void start(const svctest::DoubleOptions& rezedeOptions = {}, const svctest::DoubleOptions& certOptions = {})
  {
    manager.reset();
    rezede = std::make_unique<svctest::ServiceDouble>(REZEDE_SERVICE_DOUBLE, rezedeOptions);
    certificate = std::make_unique<svctest::ServiceDouble>(CERTIFICATE_SERVICE_DOUBLE, certOptions);
    ASSERT_NE(0, rezede->port);
    ASSERT_NE(0, certificate->port);
    ConfManager& c = *gui->confManager();
    c.GuiHelpLine = svctest::kHelpLine;
    c.GuiRezedeificationHost = rezede->url("ws/rezede");
    c.GuiRezedeificationHostCertificateService = certificate->url("ws/certificate");
    c.GuiRezedeificationHostNonQual = rezede->url("ws/rezede-nq");
    c.GuiRezedeificationHostNonQualCertificateService = certificate->url("ws/certificate-nq");
    manager = std::make_unique<RezedeificationManager>(gui.get());
  }
  // The recertification double's requests of `operation` (their fields).
  std::vector<std::string> requests(const std::string& operation) const
  {
    std::vector<std::string> out;
    for (const std::string& r : rezede->lines())
      if (r.compare(0, operation.size() + 1, operation + " ") == 0 || r == operation)
        out.push_back(r);
    return out;
  }
  std::string logText() const
  {
    const std::string all = suitetest::readFile<std::string>(RezedeificationLogger::get()->path());
    return all.size() >= logStart ? all.substr(logStart) : all;
  }
  static bool contains(const std::string& text, const std::string& sought)
  {
    return text.find(sought) != std::string::npos;
  }

  std::unique_ptr<GuiCtx> gui;
  std::unique_ptr<svctest::ServiceDouble> rezede;
  std::unique_ptr<svctest::ServiceDouble> certificate;
  std::unique_ptr<RezedeificationManager> manager;
  std::size_t logStart = 0;
  QTextCodec* savedCodec = nullptr;
};

}  // namespace rezedetest
