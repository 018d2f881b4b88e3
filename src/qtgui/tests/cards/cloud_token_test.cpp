// The suite's real module with its remote-signing ("tolvo") token of the cloud
// services' double (engine/remote_fixture.h): the token data the service
// reads of it mark it as a cloud token and nothing else.
#include <QList>
#include <QString>

#include "cards/Pkcs11Utils.h"
#include "engine/remote_fixture.h"

namespace {

#ifdef CLOUD_SERVICE_DOUBLE
class CloudTokenData : public remotetest::RemoteToken {
protected:
  void TearDown() override
  {
    Pkcs11Utils::Instance().deinitLibrary();
    remotetest::RemoteToken::TearDown();
  }
};

TEST_F(CloudTokenData, OnlyTheCloudFlagIsSet)
{
  ASSERT_NO_FATAL_FAILURE(start({}));
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QStringLiteral(KARVENP11_PATH)));
  ASSERT_TRUE(p11.isKarvenModule());
  QList<TokenDescription> tokens;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(tokens, false, false));
  int cloud = 0;
  for (const TokenDescription& t : tokens) {
    if (!t.slotDescription.startsWith(QStringLiteral("tolvo")) && t.model != QStringLiteral("tolvo"))
      continue;
    ++cloud;
    SCOPED_TRACE(t.label.toStdString());
    EXPECT_TRUE(t.cloudToken);
    EXPECT_FALSE(t.notActivated);
    EXPECT_FALSE(t.agentAuthenticated);
    EXPECT_EQ(QStringLiteral(KARVENP11_PATH), t.libraryPath);
  }
  EXPECT_EQ(1, cloud) << "the configuration's one remote token";
}
#endif

}  // namespace
