// The remote-signing icon of the certificate cards over the profile's two
// modules: SoftHSM with the choice tokens (and a seal certificate added to
// one of them) beside the suite's own module, whose "tolvo" slots show the
// certificates of the cloud-token file of the test. A seal on a "tolvo" slot
// shows the remote-signing icon, a seal elsewhere the seal icon, an ordinary
// certificate the card; an expired certificate on a "tolvo" slot is not
// found by the search, so it is no remote-signing one.
#include <QLabel>
#include <QPixmap>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../documents/cert_choice_fixture.h"
#include "../engine/remote_fixture.h"
#include "documents/SelectUserCertificateDialog.h"
#include "viewers/CertificateDetailsWidget.h"
#include "viewers/CertificateListWidget.h"
#include "viewers/viewers_fixture.h"

namespace {

using choicetest::CertChoice;

// The seal certificates: QcType electronic seal, non-repudiation.
struct Seals {
  Seals()
  {
    suitetest::writeFile(dir.file("seal.cnf"),
                         "[req]\ndistinguished_name=dn\nx509_extensions=ext\n[dn]\n[ext]\nkeyUsage=nonRepudiation\n"
                         "1.3.6.1.5.5.7.1.3=DER:30153013060604008e460106300906070400" "8e46010602\n");
    for (const char* n : {"remote-seal", "local-seal"}) {
      const std::string command = std::string("openssl req -x509 -config seal.cnf -newkey ec -pkeyopt "
                                              "ec_paramgen_curve:P-256 -nodes -keyout ") +
                                  n + ".key -subj /CN=" + n + " -days 20 -outform DER -out " + n +
                                  ".der && openssl base64 -A -in " + n + ".der -out " + n + ".b64";
      std::string log;
      if (!suitetest::run(dir, command, log))
        failed += command + "\n" + log;
    }
  }
  suitetest::ScratchDir dir;
  std::string failed;
};

class CertListRemote : public CertChoice {
protected:
  static void SetUpTestSuite()
  {
    // The suite's module finds the cloud-token file through the program's
    // home of its first load: made before the first test's home.
    remotetest::RemoteMaterial::get();
    CertChoice::SetUpTestSuite();
    seals_ = new Seals;
  }
  static void TearDownTestSuite()
  {
    delete seals_;
    seals_ = nullptr;
    CertChoice::TearDownTestSuite();
  }
  void SetUp() override
  {
    CertChoice::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
#ifndef KARVENP11_PATH
    FAIL() << "built without the suite's module";
#endif
    ASSERT_TRUE(remotetest::RemoteMaterial::get().made);
    ASSERT_EQ("", seals_->failed);
  }

  static std::unique_ptr<SignedCertificate> parse(const QByteArray& der)
  {
    auto cert = std::make_unique<SignedCertificate>();
    if (der.isEmpty() || cert->readFromBuff(der.constData(), der.size(), 0) <= 0)
      return nullptr;
    return cert;
  }
  static std::string base64(const QByteArray& der) { return der.toBase64().toStdString(); }

  inline static Seals* seals_ = nullptr;
};

TEST_F(CertListRemote, RemoteSigningIconOnTolvoSlotsOnly)
{
#ifdef KARVENP11_PATH
  guitest::StepShots shots;
  const QByteArray expiredDer = tokens_->der("/CN=expired");
  const QByteArray plainDer = tokens_->der("/CN=sign-a");
  const std::string localSealFile = seals_->dir.file("local-seal.der");
  // Two tokens of the service: the seal (valid) and the expired certificate.
  remotetest::RemoteMaterial& remote = remotetest::RemoteMaterial::get();
  suitetest::writeFile(remote.dir.file("novariCloud.ini"),
                       "[KarvenCloud]\nNO_NET = 1\n[tolvo]\nURL = \"https://127.0.0.1:9/sign\"\nTLS_CERT = \"" +
                           remote.dir.file("ca.pem") + "\"\n[[tolvoToken]]\nDEV_ID = \"seal\"\nCRT = \"" +
                           suitetest::readFile<std::string>(seals_->dir.file("remote-seal.b64")) +
                           "\"\nTOKEN_NAME = \"tolvo\"\n[[tolvoToken]]\nDEV_ID = \"old\"\nCRT = \"" +
                           base64(expiredDer) + "\"\nTOKEN_NAME = \"tolvo\"\n");
  suitetest::writeFile(home.file(".KARVEN/pkcs11.conf"), "CloudIniName = " + remote.dir.file("novariCloud.ini") + "\n");
  // The local seal on a SoftHSM token.
  ASSERT_TRUE(suitetest::run(material_->dir, std::string("pkcs11-tool --module ") + authtest::kModule +
                                                 " --login --pin " + authtest::kPinSpare +
                                                 " --token-label lone --write-object " + localSealFile +
                                                 " --type cert --id 77"));

  openChoice("choice");
  ASSERT_FALSE(HasFatalFailure());
  setText(mrvGetProfileFromCtx(engine->ctx), MRVPROFILE_ATTR_PKCS11_LIB_LIST,
          std::string(authtest::kModule) + ";" + KARVENP11_PATH);
  ASSERT_FALSE(HasFatalFailure());

  auto seal = parse(QByteArray::fromStdString(suitetest::readFile<std::string>(seals_->dir.file("remote-seal.der"))));
  auto local = parse(QByteArray::fromStdString(suitetest::readFile<std::string>(localSealFile)));
  auto plain = parse(plainDer);
  auto expired = parse(expiredDer);
  ASSERT_TRUE(seal && local && plain && expired);

  // The search sees the seal on a "tolvo" slot, the local seal on SoftHSM's,
  // and not the expired certificate.
  guitest::ModalAnswerer answerer;
  std::string word;  // every token
  bool sealOnTolvo = false, localOnTolvo = false, localFound = false;
  for (const CertificateDesc& d : SelectUserCertificateDialog::findCertificates(engine->ctx, word, true, true)) {
    const bool tolvo = std::memcmp(d.slotDescription, "tolvo", 5) == 0;
    sealOnTolvo |= tolvo && d.certificate == *seal;
    localOnTolvo |= tolvo && d.certificate == *local;
    localFound |= d.certificate == *local;
    EXPECT_FALSE(d.certificate == *expired);
  }
  ASSERT_TRUE(sealOnTolvo) << "the module shows no seal on a tolvo slot";
  EXPECT_TRUE(localFound);
  EXPECT_FALSE(localOnTolvo);

  struct Case {
    const char* what;
    SignedCertificate* cert;
    bool remote;
    const char* icon;
    int side;
  };
  const Case cases[] = {
      {"seal on tolvo", seal.get(), true, ":/images/images/sign_color_small.png", 100},
      {"seal elsewhere", local.get(), false, ":/images/images/seal_color_small.png", 100},
      {"ordinary", plain.get(), false, ":/images/images/karta_color_no_text_small.png", 90},
      {"expired on tolvo", expired.get(), false, ":/images/images/karta_color_no_text_small.png", 90},
  };
  SignedCertificateList shown;
  for (const Case& c : cases) {
    EXPECT_EQ(c.remote, CertificateDetailsWidget::isTolvo(engine->ctx, c.cert)) << c.what;
    shown.append(c.cert);
  }
  CertificateListWidget list;
  list.resize(720, 700);
  list.setCertificates(shown);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  shots.shoot(&list, QStringLiteral("remote-cards"));
  ASSERT_EQ(4, list.count());
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    CertificateDetailsWidget* card = list.cardOf(list.item(i));
    ASSERT_NE(nullptr, card);
    auto* icon = card->findChild<QLabel*>(QStringLiteral("labelIcon"));
    ASSERT_TRUE(icon != nullptr && !icon->pixmap(Qt::ReturnByValue).isNull());
    const QImage expected = QPixmap(QString::fromLatin1(c.icon))
                                .scaled(c.side, c.side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                .toImage();
    EXPECT_TRUE(expected == icon->pixmap(Qt::ReturnByValue).toImage().convertToFormat(expected.format()));
  }
  EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes[0].text.toStdString();
#endif
}

}  // namespace
