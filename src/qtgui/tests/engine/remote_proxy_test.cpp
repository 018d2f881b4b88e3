// The proxy step before the user's certificate is read from the suite's
// module: the remote-signing service's address from the module's cloud-token
// configuration, the core's proxy for it, and the module's answer.
#include "remote_fixture.h"
#include "mainwindow/MVGuiUtils.h"

namespace remotetest {
namespace {

class CloudAddress : public guitest::GuiTest {};

TEST_F(CloudAddress, FromTheFileThePkcs11ConfigurationNames)
{
  struct Case {
    const char* what;
    const char* pkcs11conf;  // null: no pkcs11.conf
    const char* cloud;       // null: no cloud-token file
    const char* address;     // expected; null: none
  } cases[] = {
      {"the remote-signing table", "CloudIniName = @/cloud.ini\n", "[tolvo]\nURL = \"https://sign.test/ws\"\n"
       "[[tolvoToken]]\nDEV_ID = \"d\"\nCRT = \"AA==\"\n", "https://sign.test/ws"},
      {"the common table", "CloudIniName = @/cloud.ini\n", "[KarvenCloud]\nURL = \"https://both.test/\"\n"
       "[[tolvoToken]]\nDEV_ID = \"d\"\nCRT = \"AA==\"\n", "https://both.test/"},
      {"the seal table only", "CloudIniName = @/cloud.ini\n", "[vardo]\nURL = \"https://seal.test/\"\n", nullptr},
      {"a file that does not parse", "CloudIniName = @/cloud.ini\n", "[tolvo\nURL = \"https://x/\"\n", nullptr},
      {"no such file", "CloudIniName = @/missing.ini\n", nullptr, nullptr},
      {"no configuration", nullptr, nullptr, nullptr},
  };
  const std::string h = home.path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    ASSERT_TRUE(suitetest::run(home, "rm -rf .KARVEN cloud.ini && mkdir .KARVEN", out)) << out;
    if (c.pkcs11conf != nullptr) {
      std::string text = c.pkcs11conf;
      text.replace(text.find('@'), 1, h);
      suitetest::writeFile(home.file(".KARVEN/pkcs11.conf"), text);
    }
    if (c.cloud != nullptr)
      suitetest::writeFile(home.file("cloud.ini"), c.cloud);
    QString address = QStringLiteral("left over");
    EXPECT_EQ(c.address != nullptr, MVGuiUtils::getTolvoAdressFromConfig(address));
    EXPECT_EQ(QString::fromUtf8(c.address ? c.address : ""), address);
  }
}

TEST_F(CloudAddress, ProxyTheCoreWouldUse)
{
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
  ASSERT_NE(nullptr, p);
  QString host = QStringLiteral("x"), user = QStringLiteral("x"), password = QStringLiteral("x");
  int port = -1;
  ASSERT_TRUE(MVGuiUtils::getProxyForUrl(QStringLiteral("https://sign.test/ws"), host, &port, user, password, p));
  EXPECT_TRUE(host.isEmpty());
  EXPECT_EQ(0, port);

  ASSERT_EQ(0, mrvAddProxy(p, "proxy.test", 3128, "puser", "ppass"));
  ASSERT_TRUE(MVGuiUtils::getProxyForUrl(QStringLiteral("https://sign.test/ws"), host, &port, user, password, p));
  EXPECT_EQ(QStringLiteral("proxy.test"), host);
  EXPECT_EQ(3128, port);
  EXPECT_EQ(QStringLiteral("puser"), user);
  EXPECT_EQ(QStringLiteral("ppass"), password);

  // Nothing to ask about: no answer, and no stale outputs.
  EXPECT_FALSE(MVGuiUtils::getProxyForUrl(QString(), host, &port, user, password, p));
  EXPECT_TRUE(host.isEmpty() && user.isEmpty() && password.isEmpty());
  EXPECT_EQ(0, port);
  EXPECT_FALSE(MVGuiUtils::getProxyForUrl(QStringLiteral("https://sign.test/"), host, &port, user, password, nullptr));
  mrvDeleteProxy(p);
  mrvDeleteObject(p);
}

#ifdef CLOUD_SERVICE_DOUBLE

// The module takes no proxy from a program: a proxy for the service's address
// is refused with a warning, and the certificate is still asked for (the
// user's PIN dialog follows).
TEST_F(RemoteToken, ProxyThatCannotBeSetIsShownAndGetUserCrtGoesOn)
{
  for (const bool proxy : {false, true}) {
    SCOPED_TRACE(proxy ? "proxy" : "no proxy");
    start({"--polls", "1"});
    ASSERT_FALSE(HasFatalFailure());
    if (proxy) {
      ASSERT_EQ(0, mrvAddProxy(engine->profile, "proxy.test", 3128, nullptr, nullptr));
    }
    std::vector<std::string> seen;
    authtest::PinTyper typer{{""}};
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      seen.push_back(w->metaObject()->className());
      typer(w);
    });
    SignedCertificate* out = reinterpret_cast<SignedCertificate*>(1);
    EXPECT_EQ(209, engine->getUserCrt(&out, 1, false, true));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(1, typer.pinDialogs);
    std::vector<std::string> want;
    if (proxy) {
      ASSERT_EQ(1u, answerer.boxes.size());
      EXPECT_EQ(QStringLiteral("Nie można ustawić proxy."), answerer.boxes[0].text);
      want.push_back("QMessageBox");
    } else {
      EXPECT_TRUE(answerer.boxes.empty());
    }
    want.push_back("TolvoPinDialog");
    EXPECT_EQ(want, seen);
    if (proxy)
      mrvDeleteProxy(engine->profile);
    stop();
  }
}

#endif

}  // namespace
}  // namespace remotetest
