// Signing the renewal application with a new card's key on SoftHSM: the
// temporary certificate as openssl reads it (self-signed, the four
// extensions, seven days, both key identifiers the first 20 bytes of the
// card's identifier), the PDF as pdfsig and qpdf read it, the refusals of a
// card with no key or two keys before any login, and the file writer.
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cardservice/RezedeificationLogger.h"
#include "cards/Pkcs11Utils.h"
#include "cards/softhsm_fixture.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationManager.h"
#include "rezede_profiles.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "suite_pdf.h"

namespace {

constexpr const char* kPin = "1234";
// 24 bytes: only the first 20 reach the certificate.
constexpr const char* kLongId = "0102030405060708090a0b0c0d0e0f101112131415161718";

std::string onePagePdf()
{
  const std::string contents = "0 0 m 100 100 l S\n";
  return suitetest::pdfFromObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "\nendstream",
  });
}

std::size_t count(const std::string& text, const std::string& sought)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(sought); at != std::string::npos; at = text.find(sought, at + 1))
    ++n;
  return n;
}

class RezedeSign : public cardtest::SoftHsmTest {
protected:
  void SetUp() override
  {
    cardtest::SoftHsmTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    logStart = suitetest::readFile<std::string>(RezedeificationLogger::get()->path()).size();
  }
  void TearDown() override
  {
    manager.reset();
    gui.reset();
    cardtest::SoftHsmTest::TearDown();
  }

  // The new card `label` with a key pair for each identifier given, then the
  // context over SoftHSM and a manager whose new card is that token.
  void build(const std::vector<std::string>& ids, const std::string& label = "Nowa")
  {
    manager.reset();
    gui.reset();
    p11.deinitLibrary();
    ASSERT_TRUE(makeToken(label, kPin));
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const std::string k = label + std::to_string(i);
      ASSERT_EQ("", suitetest::runAll(dir, {"openssl genrsa -out " + k + ".key 2048",
                                            "openssl rsa -in " + k + ".key -pubout -outform DER -out " + k +
                                                ".pub"}));
      const std::string args =
          std::string("--login --pin ") + kPin + " --token-label " + label + " --id " + ids[i];
      ASSERT_TRUE(tool("--write-object " + k + ".key --type privkey " + args));
      ASSERT_TRUE(tool("--write-object " + k + ".pub --type pubkey " + args));
    }
    PKCS11Device::unloadHandles();
    rezedetest::ProfileSpec p("Karta");
    p.module = cardtest::kSoftHsm;
    rezedetest::writeProfiles(home.file(""), {p});
    rezedetest::writeSettings({false, "Karta"});
    gui = std::make_unique<GuiCtx>();
    {
      guitest::ModalAnswerer boxes;
      ASSERT_TRUE(gui->init());
    }
    manager = std::make_unique<RezedeificationManager>(gui.get());
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(hsmPath));
    QList<TokenDescription> tokens;
    p11.getTokenList(tokens, false, false);
    for (const TokenDescription& t : tokens)
      if (t.label == QString::fromStdString(label))
        manager->m_newToken = t;
    ASSERT_EQ(QString::fromStdString(label), manager->m_newToken.label);
    manager->m_newToken.libraryPath = hsmPath;
    manager->m_newCardPin = QString::fromLatin1(kPin);
  }
  // The signing context's token label (profile attribute of the token).
  std::string signingLabel() const
  {
    char buffer[128] = {};
    long length = sizeof buffer - 1;
    if (mrvGetProfileAttr(gui->profile(), MRVPROFILE_ATTR_SKEY_TOKEN, buffer, &length) != 0)
      return std::string();
    return std::string(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
  }
  // Signs with the new card; the exception's text, or empty.
  std::string sign(const QByteArray& pdf, QByteArray& signedPdf)
  {
    guitest::ModalAnswerer answer([this](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w))
        told.push_back(box->text().toStdString());
      qobject_cast<QDialog*>(w)->reject();
    });
    try {
      signedPdf = manager->signContract(pdf, RezedeificationParameters::NEW_CARD);
    } catch (const RezedeificationException& e) {
      return e.what();
    }
    return std::string();
  }
  // What the recertification log got during this test.
  std::string logText() const
  {
    const std::string all = suitetest::readFile<std::string>(RezedeificationLogger::get()->path());
    return all.size() >= logStart ? all.substr(logStart) : all;
  }
  std::string run(const std::string& command)
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, command, out)) << command << "\n" << out;
    return out;
  }

  std::unique_ptr<GuiCtx> gui;
  std::unique_ptr<RezedeificationManager> manager;
  std::vector<std::string> told;
  std::size_t logStart = 0;
};

TEST_F(RezedeSign, NewCardSignsThroughATemporaryCertificate)
{
  build({kLongId});
  const std::string labelBefore = signingLabel();
  const QByteArray pdf = QByteArray::fromStdString(onePagePdf());
  QByteArray signedPdf;
  ASSERT_EQ("", sign(pdf, signedPdf)) << logText();
  EXPECT_TRUE(told.empty());
  // The old card's signing context is left as it was.
  EXPECT_EQ(labelBefore, signingLabel());
  EXPECT_EQ(QByteArray::fromHex(kLongId), manager->m_newKeyId);

  suitetest::writeFile(dir.file("t.der"), manager->m_newCertBytes.toStdString());
  run("openssl x509 -inform DER -in t.der -out t.pem");
  EXPECT_NE(std::string::npos, run("openssl verify -CAfile t.pem t.pem").find("t.pem: OK"));
  const std::string text = run("openssl x509 -in t.pem -noout -text");
  EXPECT_NE(std::string::npos, text.find("Version: 3 (0x2)")) << text;
  EXPECT_NE(std::string::npos, text.find("Serial Number: 2 (0x2)")) << text;
  EXPECT_EQ(2u, count(text, "sha256WithRSAEncryption")) << text;
  EXPECT_NE(std::string::npos, text.find("Issuer: CN = Podpis kluczami z nowej karty")) << text;
  EXPECT_NE(std::string::npos, text.find("Subject: CN = Podpis kluczami z nowej karty")) << text;
  EXPECT_NE(std::string::npos, text.find("X509v3 Basic Constraints: critical\n                CA:TRUE\n")) << text;
  EXPECT_NE(std::string::npos, text.find("X509v3 Key Usage: \n                Digital Signature\n")) << text;
  // Both identifiers: the first 20 bytes of the 24-byte card identifier.
  const std::string first20 = "01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:0E:0F:10:11:12:13:14\n";
  EXPECT_NE(std::string::npos, text.find("X509v3 Subject Key Identifier: \n                " + first20)) << text;
  EXPECT_NE(std::string::npos, text.find("X509v3 Authority Key Identifier: \n                " + first20)) << text;
  // The extensions' heading and the four of them.
  EXPECT_EQ(5u, count(text, "X509v3 ")) << text;
  // Seven days, in UTCTime.
  const std::string dates = run("openssl asn1parse -inform DER -in t.der");
  EXPECT_EQ(2u, count(dates, "prim: UTCTIME")) << dates;
  const std::string start = run("date -u -d \"$(openssl x509 -in t.pem -noout -startdate | cut -d= -f2)\" +%s");
  const std::string end = run("date -u -d \"$(openssl x509 -in t.pem -noout -enddate | cut -d= -f2)\" +%s");
  EXPECT_EQ(7L * 86400, std::stol(end) - std::stol(start));
  // The card's public key is the certificate's.
  run("openssl x509 -in t.pem -noout -pubkey | openssl pkey -pubin -outform DER -out t.pub");
  EXPECT_EQ(suitetest::readFile<std::string>(dir.file("Nowa0.pub")),
            suitetest::readFile<std::string>(dir.file("t.pub")));

  // One more signature in the PDF, which verifies, and a sound file.
  suitetest::writeFile(dir.file("in.pdf"), pdf.toStdString());
  suitetest::writeFile(dir.file("out.pdf"), signedPdf.toStdString());
  std::string before;
  suitetest::run(dir, "pdfsig in.pdf", before);
  const std::string after = run("pdfsig out.pdf || true");
  EXPECT_EQ(0u, count(before, "Signature is Valid"));
  EXPECT_EQ(1u, count(after, "Signature Validation: Signature is Valid.")) << after;
  run("qpdf --check out.pdf");
}

// The card must hold exactly one key: anything else is told in a box and
// refused before the card is logged in to.
TEST_F(RezedeSign, KeyCountAndIdentifierRefusals)
{
  const struct Case {
    const char* what;
    const char* label;
    std::vector<std::string> ids;
    const char* error;
    bool shown;
    bool loggedIn;
  } rows[] = {
      {"no key", "Pusta", {}, "Nie udało się podpisać Wniosku. Na karcie nie ma kluczy.", true, false},
      {"two keys", "Dwa", {"01", "02"}, "Nie udało się podpisać Wniosku. Za dużo kluczy na karcie", true, false},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    told.clear();
    build(r.ids, r.label);
    QByteArray signedPdf;
    EXPECT_EQ(r.error, sign(QByteArray::fromStdString(onePagePdf()), signedPdf));
    EXPECT_EQ(r.shown ? std::vector<std::string>{r.error} : std::vector<std::string>{}, told);
    EXPECT_EQ(r.loggedIn, manager->m_newCardLoggedIn);
    EXPECT_TRUE(signedPdf.isEmpty());
  }
}

// A key the card names by an identifier shorter than 20 bytes (as a PKCS#15
// card's one-byte ID): both key identifiers of the temporary certificate are
// the key's SHA-1 identifier, as python3-cryptography computes it, and the
// application is signed.
TEST_F(RezedeSign, ShortIdentifierTakesTheKeysSha1Identifier)
{
  build({"45"}, "Krotki");
  QByteArray signedPdf;
  ASSERT_EQ("", sign(QByteArray::fromStdString(onePagePdf()), signedPdf)) << logText();
  EXPECT_FALSE(signedPdf.isEmpty());
  suitetest::writeFile(dir.file("t.der"), manager->m_newCertBytes.toStdString());
  const std::string text = run("openssl x509 -inform DER -in t.der -noout -text");
  std::string sha1 = run("python3 -c \"from cryptography import x509; "
                         "from cryptography.hazmat.primitives import serialization as s; "
                         "k = s.load_der_public_key(open('Krotki0.pub', 'rb').read()); "
                         "print(':'.join('%02X' % b for b in x509.SubjectKeyIdentifier.from_public_key(k).digest))\"");
  ASSERT_EQ(60u, sha1.size()) << sha1;
  EXPECT_NE(std::string::npos, text.find("X509v3 Subject Key Identifier: \n                " + sha1)) << text;
  EXPECT_NE(std::string::npos, text.find("X509v3 Authority Key Identifier: \n                " + sha1)) << text;
}

TEST_F(RezedeSign, SaveFileReplacesOrRefuses)
{
  suitetest::writeFile(dir.file("old.txt"), "a much longer previous content");
  const struct Case {
    const char* what;
    std::string path;
    const char* error;
  } rows[] = {
      {"existing file", dir.file("old.txt"), ""},
      {"new file", dir.file("new.txt"), ""},
      {"missing folder", dir.file("none/x.txt"), "Nie udało się otworzyć pliku do zapisu."},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    std::string error;
    try {
      RezedeificationManager::saveFile(QString::fromStdString(r.path), QByteArray("new\0bytes", 9));
    } catch (const RezedeificationException& e) {
      error = e.what();
    }
    EXPECT_EQ(r.error, error);
    if (*r.error == 0) {
      EXPECT_EQ(std::string("new\0bytes", 9), suitetest::readFile<std::string>(r.path));
    }
  }
}

}  // namespace
