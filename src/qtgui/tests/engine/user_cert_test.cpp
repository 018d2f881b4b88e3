// The user's certificates through the engine: the signing certificate as the
// token holds it, the kept certificate and its token check, the list without
// CA certificates, the signer's name and the default certificate.
#include "auth_fixture.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/messages/resultapi_int.h"

namespace authtest {
namespace {

// Reads the MRVPROFILE_ATTR_SKEY_ID attribute as a string the tests can compare directly. A return
// code above 10 gives "<unset>", so a failed read cannot be mistaken for an identifier; pass rc to
// see the code itself.
std::string attr7(MrvProfile* p, int* rc = nullptr)
{
  char id[256] = {};
  // In: the room in the buffer, one byte short of its 256. Out: the length from which the string
  // is built, so no terminator is relied on.
  long len = sizeof id - 1;
  const int r = mrvGetProfileAttr(p, MRVPROFILE_ATTR_SKEY_ID, id, &len);
  if (rc != nullptr)
    *rc = r;
  return r > 10 ? std::string("<unset>") : std::string(id, static_cast<std::size_t>(len));
}

TEST_F(EngineAuth, SigningCertificateIsTheTokensAndIsKept)
{
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kPinMain}};
  // std::ref keeps a single PinTyper: the dialogs counted while the engine runs are the ones read
  // from typer.pinDialogs below.
  guitest::ModalAnswerer answerer(std::ref(typer));
  SignedCertificate* first = reinterpret_cast<SignedCertificate*>(1);
  ASSERT_LE(engine->getUserCrt(&first, 1, false, true), 10);
  ASSERT_NE(nullptr, first);
  const QByteArray want = material_->tokenCert("main");
  ASSERT_FALSE(want.isEmpty());
  EXPECT_EQ(want, derOf(first));
  ASSERT_NE(nullptr, engine->userSigCert);
  EXPECT_NE(first, engine->userSigCert) << "two separate objects";
  EXPECT_EQ(want, derOf(engine->userSigCert));
  EXPECT_EQ(1, typer.pinDialogs);

  // The kept certificate, found again on the token, without a dialog.
  SignedCertificate* again = nullptr;
  EXPECT_EQ(0, engine->getUserCrt(&again, 1, false, true));
  // The second call hands out the engine's own object, not a new one. That is why only first is
  // deleted at the end: deleting again would leave engine->userSigCert dangling.
  EXPECT_EQ(engine->userSigCert, again);
  EXPECT_EQ(1, typer.pinDialogs);
  EXPECT_TRUE(answerer.boxes.empty());
  mrvDeleteObject(first);
}

TEST_F(EngineAuth, KeptCertificateGoneFromItsTokenIsDropped)
{
  openToken("spare", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kPinSpare}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  SignedCertificate* first = nullptr;
  ASSERT_LE(engine->getUserCrt(&first, 1, false, true), 10);
  ASSERT_NE(nullptr, engine->userSigCert);
  mrvDeleteObject(first);

  std::string out;
  // The certificate is removed behind the engine's back, by a separate process, so
  // engine->userSigCert still holds a certificate the token no longer has. The removal lasts on
  // the token, which is why "spare" is used and not "main".
  ASSERT_TRUE(suitetest::run(material_->dir,
                             std::string("pkcs11-tool --module ") + kModule + " --login --pin " + kPinSpare +
                                 " --token-label spare --delete-object --type cert --id 01",
                             out))
      << out;
  // Starts at a non-null dummy address, so the null check below passes only if getUserCrt itself
  // clears the pointer.
  SignedCertificate* again = reinterpret_cast<SignedCertificate*>(1);
  // The loss is not reported as an error: the code is 0 and the pointer is null, so a caller has
  // to look at both.
  EXPECT_EQ(0, engine->getUserCrt(&again, 1, false, true));
  EXPECT_EQ(nullptr, again);
  EXPECT_EQ(nullptr, engine->userSigCert);
}

TEST_F(EngineAuth, KeptCertificateOfAKeyFileNeedsNoToken)
{
  openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{kFilePass}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  SignedCertificate* first = nullptr;
  ASSERT_LE(engine->getUserCrt(&first, 1, false, true), 10);
  EXPECT_EQ(material_->fileBytes("full.der"), derOf(first));
  mrvDeleteObject(first);
  // No module to load: the kept certificate comes back all the same.
  engine->pkcs11LibraryPath = QStringLiteral("/nonexistent/libnone.so");
  SignedCertificate* again = nullptr;
  EXPECT_EQ(0, engine->getUserCrt(&again, 1, false, true));
  EXPECT_EQ(engine->userSigCert, again);
  EXPECT_NE(nullptr, again);
  EXPECT_TRUE(answerer.boxes.empty());
}

TEST_F(EngineAuth, RefusedAuthenticationGivesNoCertificate)
{
  openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{""}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  SignedCertificate* out = reinterpret_cast<SignedCertificate*>(1);
  EXPECT_EQ(209, engine->getUserCrt(&out, 1, false, true));
  EXPECT_EQ(nullptr, out);

  // One null entry is put in beforehand: a size of 1 afterwards shows that the call neither added
  // to the list nor cleared it.
  std::list<SignedCertificate*> list{nullptr};
  typer.answers.push_back("");
  // Unlike getUserCrt, which returns 209 for the same refusal, this call returns 0.
  EXPECT_EQ(0, engine->getUserAllCrt(list));
  EXPECT_EQ(1u, list.size()) << "the list stays as it was";
}

// One medium to list certificates from: token picks the "main" token or the "full" key file,
// secret is what the typer enters for it, and what labels failures.
struct AllCase {
  const char* what;
  bool token;
  const char* secret;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of AllCase;
// otherwise failures show the parameter as raw bytes.
void PrintTo(const AllCase& c, std::ostream* os) { *os << c.what; }

class UserAllCerts : public EngineAuth, public ::testing::WithParamInterface<AllCase> {};

TEST_P(UserAllCerts, HoldNoCaCertificate)
{
  const AllCase& c = GetParam();
  if (c.token)
    openToken("main", 0, 0);
  else
    openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  PinTyper typer{{c.secret}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  std::list<SignedCertificate*> list;
  EXPECT_LE(engine->getUserAllCrt(list), 10) << c.what;
  const QByteArray user = c.token ? material_->tokenCert("main") : material_->fileBytes("full.der");
  const QByteArray ca = material_->fileBytes("ca.der");
  // With an empty ca every real certificate would differ from it, and the CA check in the loop
  // would prove nothing.
  ASSERT_FALSE(ca.isEmpty());
  // An empty list would also pass the CA check, so the user's own certificate must be seen at
  // least once.
  bool sawUser = false;
  for (SignedCertificate* s : list) {
    const QByteArray der = derOf(s);
    EXPECT_NE(ca, der) << c.what << ": a CA certificate in the list";
    sawUser = sawUser || der == user;
    // The caller owns the listed certificates; each is deleted once its DER bytes have been
    // compared.
    mrvDeleteObject(s);
  }
  EXPECT_TRUE(sawUser) << c.what << ": " << list.size() << " certificates";
}

// GoogleTest allows only letters, digits and underscores in these names, hence "keyFile" here
// although the label reads "key file".
INSTANTIATE_TEST_SUITE_P(Media, UserAllCerts,
                         ::testing::Values(AllCase{"token", true, kPinMain}, AllCase{"key file", false, kFilePass}),
                         [](const ::testing::TestParamInfo<AllCase>& i) { return i.param.token ? "token" : "keyFile"; });

// One key file and what its certificate's subject must give: name is the result of
// getNamefromCert, the other three are entries of the getDataFromCert map.
struct NameCase {
  const char* file;
  const char* name;
  const char* common;
  const char* given;
  const char* surname;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.file; }

class SignerName : public EngineAuth, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SignerName, FromTheSubjectOfTheSigningCertificate)
{
  const NameCase& c = GetParam();
  openFile(c.file, 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  // Without an authenticated key there is no name.
  EXPECT_TRUE(engine->getDataFromCert(nullptr, false).isEmpty());
  EXPECT_EQ(QString(), engine->getNamefromCert(false));

  PinTyper typer{{kFilePass}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  SignedCertificate* out = nullptr;
  ASSERT_LE(engine->getUserCrt(&out, 1, false, true), 10);
  // The caller's copy goes before the name is read, so the name must come from what the engine
  // keeps.
  mrvDeleteObject(out);
  EXPECT_EQ(QString::fromUtf8(c.name), engine->getNamefromCert(false)) << c.file;
  const QMap<QString, QString> data = engine->getDataFromCert(nullptr, false);
  EXPECT_EQ(QString::fromUtf8(c.common), data.value("OID_DN_COMMON", "<none>")) << c.file;
  EXPECT_EQ(QString::fromUtf8(c.given), data.value("OID_DN_GIVEN_NAME", "<none>")) << c.file;
  EXPECT_EQ(QString::fromUtf8(c.surname), data.value("OID_DN_SURNAME", "<none>")) << c.file;
}

// Without a common name the two other parts are not treated alike: "given" yields just "Anna"
// although the surname Wrona is there, and "surname" yields " Kowalski" with its leading space,
// which is part of the expected value.
INSTANTIATE_TEST_SUITE_P(Subjects, SignerName,
                         ::testing::Values(NameCase{"full", "Jan Nowak", "Jan Nowak", "Jan", "Nowak"},
                                           NameCase{"given", "Anna", "<none>", "Anna", "Wrona"},
                                           NameCase{"surname", " Kowalski", "<none>", "<none>", "Kowalski"}),
                         [](const ::testing::TestParamInfo<NameCase>& i) { return std::string(i.param.file); });

// The identifier lives in three places, checked separately: the engine's profile, the working
// profile of its context and the profile stored in the configuration file. Setting it reaches all
// three; resetting clears the first and the last only.
TEST_F(EngineAuth, DefaultCertificateSetAndReset)
{
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  MrvProfile* working = mrvGetProfileFromCtx(engine->ctx);
  ASSERT_NE(nullptr, working);
  // If both pointers were the same object, the differing expectations after the reset could not
  // hold.
  ASSERT_NE(engine->profile, working);
  const QByteArray file = engine->profileCfgFileName.toUtf8();
  // Reads the file anew on each call, so it shows what was written and not what is in memory. "<no
  // profile>" keeps a missing profile apart from one without an identifier, "<unset>".
  auto stored = [&]() {
    MrvProfile* p = mrvReadProfile(PROFILE_MEDIA_USER, file.constData(), "GUI_AUTH_TOKEN");
    if (p == nullptr)
      return std::string("<no profile>");
    const std::string id = attr7(p);
    mrvDeleteObject(p);
    return id;
  };

  EXPECT_EQ(0, engine->setDefaultCertificate("abc-01"));
  EXPECT_EQ("abc-01", engine->settings->defaultCertificateId);
  EXPECT_TRUE(engine->settings->defaultCertificateSet);
  EXPECT_EQ("abc-01", attr7(engine->profile));
  EXPECT_EQ("abc-01", attr7(working));
  EXPECT_EQ("abc-01", stored());

  EXPECT_EQ(0, engine->resetDefaultCertificate());
  EXPECT_TRUE(engine->settings->defaultCertificateId.empty());
  EXPECT_FALSE(engine->settings->defaultCertificateSet);
  EXPECT_TRUE(QFile::exists(ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString())));
  int rc = 0;
  // Only the code matters here: 133 is above 10, so the string returned is just "<unset>".
  attr7(engine->profile, &rc);
  EXPECT_EQ(133, rc) << "the GUI profile has no fixed certificate";
  EXPECT_EQ("abc-01", attr7(working)) << "the working profile keeps its identifier";
  EXPECT_EQ("<unset>", stored());
}

}  // namespace
}  // namespace authtest
