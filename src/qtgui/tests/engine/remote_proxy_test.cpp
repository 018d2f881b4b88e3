// The proxy step before the user's certificate is read from the suite's
// module: the remote-signing service's address from the per-user cloud-token
// configuration, the core's proxy for it, and the module's answer.
#include "remote_fixture.h"
#include "mainwindow/MVGuiUtils.h"

namespace remotetest {
namespace {

class CloudAddress : public guitest::GuiTest {};

// The proxy of the engine's current profile.
TEST_F(CloudAddress, ProxyTheCoreWouldUse)
{
  MrvGuiCtx engine;
  ASSERT_EQ(&engine, mrvGuiCtx);
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
  ASSERT_NE(nullptr, p);
  engine.profile = p;
  QString host = QStringLiteral("x"), user = QStringLiteral("x"), password = QStringLiteral("x");
  int port = -1;
  ASSERT_TRUE(MVGuiUtils::getProxyForUrl(QStringLiteral("https://sign.test/ws"), host, &port, user, password));
  EXPECT_TRUE(host.isEmpty());
  EXPECT_EQ(0, port);

  ASSERT_EQ(0, mrvAddProxy(p, "proxy.test", 3128, "puser", "ppass"));
  ASSERT_TRUE(MVGuiUtils::getProxyForUrl(QStringLiteral("https://sign.test/ws"), host, &port, user, password));
  EXPECT_EQ(QStringLiteral("proxy.test"), host);
  EXPECT_EQ(3128, port);
  EXPECT_EQ(QStringLiteral("puser"), user);
  EXPECT_EQ(QStringLiteral("ppass"), password);

  // No profile loaded: no answer, no stale outputs, the port left alone.
  engine.profile = nullptr;
  port = 77;
  EXPECT_FALSE(MVGuiUtils::getProxyForUrl(QStringLiteral("https://sign.test/"), host, &port, user, password));
  EXPECT_TRUE(host.isEmpty() && user.isEmpty() && password.isEmpty());
  EXPECT_EQ(77, port);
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
    // The per-user cloud-token file, where the GUI reads the service's address.
    suitetest::writeFile(home.file(".novariCloud.ini"), suitetest::readFile<std::string>(configPath));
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
