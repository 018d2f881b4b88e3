// The card activation program's window over the suite's real module: pcscd
// with the virtual reader and the card simulator's IAS-ECC card in transport
// state (its transport code is the personalisation agent's key in Base64),
// with one application or with two ("KARVEN" and "KARVEN 2", a user PIN
// each), a ".cac" code whose certificates openssl made, and pkcs11-tool on
// the same module as the independent client of the PINs and the
// certificates the activation wrote.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "activation/ActivateCardDialog.h"
#include "activation/ActivateCardDialogForm.h"
#include "cards/Pkcs11Utils.h"
#include "gui_support.h"
#include "libpkcs11obj/pkcs11karven.h"
#include "mainwindow/ConfManager.h"
#include "personalised_cards.h"
#include "rezedeification/GuiCtx.h"
#include "smoke_harness.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "mainwindow/MVGuiUtils.h"
#include "src/misc/copyrigh.h"
#include "src/pkcs11/pkcs11dev.h"
#include "src/src/config/univcfgmgr.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "cards/pcscd/module_tool.h"

namespace {

constexpr const char* kAgentKey = "QEFCQ0RFRkdISUpLTE1OTw==";
constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0e0f";
constexpr const char* kIasSmCardKey = "AES:00112233445566778899AABBCCDDEEFF";
constexpr const char* kIasSmKeySet =
    "AES 211 00112233445566778899AABBCCDDEEFF 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

// AES-128-CBC with PKCS #7 padding by libcrypto, the code issuer's cipher.
std::string aesCbc(const std::string& key, const std::string& iv, const std::string& plain)
{
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  std::string out(plain.size() + 16, '\0');
  int n = 0, tail = 0;
  EVP_EncryptInit_ex(c, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_EncryptUpdate(c, reinterpret_cast<unsigned char*>(&out[0]), &n,
                    reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(c, reinterpret_cast<unsigned char*>(&out[0]) + n, &tail);
  EVP_CIPHER_CTX_free(c);
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

std::string base64(const std::string& bytes)
{
  return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// The second application's directory files in DF 5016, shaped as the first
// one's: its user PIN (the card's PIN reference 3) that the card's one PUK
// unblocks, the PUK also as administrator PIN, and a certificate list with
// one certificate. The card in `reader` carries the second application.
std::string writeSecondApplication(const char* reader)
{
  using personalised::Bytes;
  using personalised::cat;
  using personalised::pathOf;
  using personalised::tlv;
  using personalised::utf8;
  personalised::Connection con;
  const std::string error = con.Open(reader);
  if (!error.empty())
    return error;
  auto* c = dynamic_cast<SCCard_IAS*>(con.card);
  if (c == nullptr)
    return "the card got no IAS-ECC driver";
  if (c->SelectIASApplet(nullptr) != SC_OK)
    return "no IAS-ECC applet";
  const Bytes cert = personalised::iasCertificate(cardsim::IasCard::kEcP256, "KARVEN 2 EC");
  if (cert.empty())
    return "openssl cannot make the certificate";
  auto pinEntry = [](const char* label, unsigned char authId, const Bytes& common, const Bytes& flags,
                     unsigned char maxLength, unsigned char reference) {
    const Bytes attributes = cat({tlv(0x03, flags), tlv(0x0A, {0x01}), tlv(0x02, {0x04}), tlv(0x02, {0x08}),
                                  tlv(0x02, {maxLength}), tlv(0x80, {reference})});
    return tlv(0x30, cat({tlv(0x30, cat({utf8(label), tlv(0x03, {0x06, 0x40}), common})),
                          tlv(0x30, tlv(0x04, {authId})), tlv(0xA1, tlv(0x30, attributes))}));
  };
  // User PIN authId 1 unblocked by the PUK (authId 3); PUK and administrator
  // PIN are the card's reference 2.
  const Bytes aodf = cat({pinEntry("User PIN", 0x01, tlv(0x04, {0x03}), {0x03, 0x88}, 0x08,
                                   cardsim::IasCard::kSecondUserPin),
                          pinEntry("PUK", 0x03, {}, {0x01, 0x8A}, 0x10, cardsim::IasCard::kPuk),
                          pinEntry("Admin PIN", 0x02, {}, {0x00, 0x89}, 0x10, cardsim::IasCard::kPuk)});
  const Bytes cdf =
      tlv(0x30, cat({tlv(0x30, cat({utf8("KARVEN 2 EC cert"), tlv(0x03, {0x00})})), tlv(0x30, tlv(0x04, {0x47})),
                     tlv(0xA1, tlv(0x30, pathOf({0x3F00, 0x5016, 0x4702})))}));
  const Bytes odf = cat({tlv(0xA8, pathOf({0x3F00, 0x5016, 0x4401})), tlv(0xA4, pathOf({0x3F00, 0x5016, 0x4404}))});
  const unsigned short app[] = {0x3F00, 0x5016};
  SCSecurityObjectInfo info;
  const std::pair<unsigned short, const Bytes*> files[] = {{0x4401, &aodf}, {0x4404, &cdf}, {0x4702, &cert},
                                                           {0x5031, &odf}};
  for (const auto& f : files) {
    if (c->ChangeDirByPath(app, 2, nullptr) != SC_OK)
      return "no DF 5016";
    SCFileHeader* header = nullptr;
    long rc = c->CreateBinaryFile(static_cast<int>(f.second->size()), f.first, SC_FLS_ACTIVATED, 0, info, &header);
    SCFileHeader::Destroy(header);
    if (rc == SC_OK)
      rc = c->WriteBinaryFile(f.second->data(), static_cast<unsigned short>(f.second->size()));
    if (rc != SC_OK)
      return "file " + std::to_string(f.first) + " not written: " + std::to_string(rc);
  }
  return "";
}

// The label of the certificate object of a `pkcs11-tool -O` listing whose
// label starts with `start`; empty when there is none.
std::string certificateLabel(const std::string& listing, const std::string& start)
{
  std::istringstream lines(listing);
  bool inCertificate = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Object;") != std::string::npos)
      inCertificate = line.find("Certificate Object") != std::string::npos;
    const std::size_t at = line.find("label:");
    if (!inCertificate || at == std::string::npos)
      continue;
    std::string label = line.substr(at + 6);
    label.erase(0, label.find_first_not_of(' '));
    if (label.compare(0, start.size(), start) == 0)
      return label;
  }
  return "";
}

class ActivatorCard : public smoke::PcscdSuite<ActivatorCard> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("activator_karven_e2e", {"/usr/bin/pkcs11-tool", "/usr/bin/openssl"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    static void* const pinned = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_NODELETE);
    (void)pinned;
    ::mkdir((h.dir + "/.KARVEN").c_str(), 0700);
    const std::string sets = h.dir + "/smkeys";
    std::ofstream(sets) << kIasSmKeySet << "\n";
    ::chmod(sets.c_str(), 0600);
    std::ofstream(h.dir + "/.KARVEN/pkcs11.conf") << "EnableLogging = yes\nLogFileName = " << h.dir
                                                  << "/module.log\nPKCS15Flags = 0x10000010\nSmKeySetFile = " << sets
                                                  << "\n";
  }
  void SetUp() override
  {
    smoke::PcscdSuite<ActivatorCard>::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    setenv("HOME", h.dir.c_str(), 1);
    // The one signing profile over the real module, the settings naming it
    // and the codes' key.
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, p);
    const std::pair<long, std::string> attrs[] = {{MRVPROFILE_ATTR_NAME, "Karta"},
                                                  {MRVPROFILE_ATTR_PKCS11_LIB, KARVENP11_PATH},
                                                  {MRVPROFILE_ATTR_PKCS11_LIB_LIST, KARVENP11_PATH},
                                                  {MRVPROFILE_ATTR_DB_TYPE, "morvelan"},
                                                  {MRVPROFILE_ATTR_DB, h.dir + "/db-Karta"}};
    for (const auto& a : attrs)
      EXPECT_EQ(0, mrvSetProfileAttr(p, a.first, a.second.data(), static_cast<long>(a.second.size())));
    const std::string store = h.dir + "/.davuzudezprofiles.conf";
    ASSERT_EQ(0, mrvWriteProfile(p, PROFILE_MEDIA_PATH, store.c_str()));
    mrvDeleteObject(p);
    UniversalConfMgr settings;
    settings.setData("\\Settings\\NoDefaultProfile", 0L);
    settings.setData("\\GuiSigProfile", "Karta");
    settings.setData("\\Settings\\GuiLang", "pl");
    settings.setData("\\GuiActivationCodeKey", kKeyHex);
    settings.setData("\\Settings\\GuiLastVersionLabel", kProgramVersion);
    settings.setData("\\Settings\\GuiLastConfigUpdate", ConfManager::configVersion());
    settings.seveToFile(ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().constData());
  }
  void TearDown() override
  {
    if (HasFailure()) {
      std::istringstream log(smoke::readFile(h.dir + "/module.log"));
      for (std::string line; std::getline(log, line);)
        if (line.find("CKR_") != std::string::npos && line.find("CKR_OK") == std::string::npos)
          std::fprintf(stderr, "%s\n", line.substr(0, 300).c_str());
    }
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    while (QApplication::overrideCursor() != nullptr)
      QApplication::restoreOverrideCursor();
  }
  // The card in transport state (model 4; 3 for an activated one), with
  // the second application when `twoApplications`.
  void insert(bool twoApplications = false, const char* model = "4")
  {
    std::string error = "not tried";
    for (int attempt = 0; attempt < 3 && !error.empty(); ++attempt) {
      vicc.Stop();
      Pkcs11Utils::Instance().deinitLibrary();
      PKCS11Device::unloadHandles();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      setenv("CARDSIM_IAS_SM_KEY", kIasSmCardKey, 1);
      std::vector<std::string> args = {"ias", model};
      if (twoApplications)
        args.emplace_back("two");
      const bool started = h.StartVicc(vicc, smoke::kViccPort, args, "vicc.log");
      unsetenv("CARDSIM_IAS_SM_KEY");
      ASSERT_TRUE(started);
      error = personalised::personaliseIas(smoke::kReader, true);
      if (error.empty() && twoApplications)
        error = writeSecondApplication(smoke::kReader);
      if (error.compare(0, 6, "cannot") != 0 && error != "no card in the reader")
        break;
    }
    ASSERT_EQ("", error) << vicc.Output();
    // The module sees the card a moment after pcscd does.
    Pkcs11Ret rc = Pkcs11Utils::P11R_NO_CARD;
    for (int i = 0; i < 40 && rc != Pkcs11Utils::P11R_OK; ++i) {
      Pkcs11Utils::Instance().deinitLibrary();
      PKCS11Device::unloadHandles();
      ASSERT_EQ(Pkcs11Utils::P11R_OK, Pkcs11Utils::Instance().initLibrary(QStringLiteral(KARVENP11_PATH)));
      QString label, serial, slot, model, maker;
      rc = Pkcs11Utils::Instance().getTokenInfo(0, label, serial, slot, model, maker);
      tokenLabel = label;
      tokenSerial = serial;
      if (rc != Pkcs11Utils::P11R_OK)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_EQ(Pkcs11Utils::P11R_OK, rc) << vicc.Output();
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
  }
  static bool tool(const std::string& args, std::string& out)
  {
    return pcscdtest::moduleTool(h.dir, h.dir, args, out);
  }
  static bool shell(const std::string& command)
  {
    return std::system(("cd '" + h.dir + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
  }

  // The module's tokens, label and slot description, in slot order.
  static std::vector<std::pair<std::string, std::string>> tokens()
  {
    Pkcs11Utils& p11 = Pkcs11Utils::Instance();
    std::vector<std::pair<std::string, std::string>> out;
    QList<TokenDescription> list;
    if (p11.initLibrary(QStringLiteral(KARVENP11_PATH)) == Pkcs11Utils::P11R_OK)
      (void)p11.getTokenList(list, false, false);
    for (const TokenDescription& t : list)
      out.emplace_back(t.label.trimmed().toStdString(), t.slotDescription.trimmed().toStdString());
    return out;
  }

  QString tokenLabel;
  QString tokenSerial;
};

// A reader without a card: the window's token load says so and loads
// nothing; once the card is in, the same load finds it.
TEST_F(ActivatorCard, ReaderWithoutCard)
{
  vicc.Stop();
  GuiCtx gui(GuiCtx::Activator);
  ASSERT_TRUE(gui.init());
  std::vector<std::string> seen;
  guitest::ModalAnswerer answerer([&](QWidget* d) {
    if (auto* box = qobject_cast<QMessageBox*>(d)) {
      seen.push_back(box->text().toStdString());
      box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click() : box->reject();
    }
  });
  bool loaded = true;
  // pcscd notices the card's removal within a few seconds.
  for (int i = 0; i < 20 && (loaded || seen.empty()); ++i) {
    seen.clear();
    ActivateCardDialog w;
    w.withoutView = true;
    w.libraryPath = QStringLiteral(KARVENP11_PATH);
    loaded = w.loadToken();
    if (!loaded) {
      EXPECT_TRUE(w.tokenName.isEmpty());
    }
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    if (loaded)
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_FALSE(loaded);
  EXPECT_EQ(std::vector<std::string>{"Nie znaleziono karty"}, seen);

  ASSERT_NO_FATAL_FAILURE(insert());
  seen.clear();
  ActivateCardDialog w;
  w.withoutView = true;
  w.libraryPath = QStringLiteral(KARVENP11_PATH);
  EXPECT_TRUE(w.loadToken()) << testing::PrintToString(seen);
  EXPECT_EQ(tokenLabel, w.form()->tokenInfo->text());
}

// A transport code that is not the card's: the card's refusal is the
// module's wrong PIN, and the window asks for the code again instead of
// closing. The refused try leaves the card as it was: the agent's key still
// opens it.
TEST_F(ActivatorCard, WrongTransportCodeAsksAgain)
{
  ASSERT_NO_FATAL_FAILURE(insert());
  const std::string key = QByteArray::fromHex(kKeyHex).toStdString();
  const std::string iv(16, '\x11');
  ASSERT_TRUE(shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout other.key "
                    "-subj '/CN=Jan Nowak' -days 30 -outform DER -out other.der"));
  const std::string cert = base64(aesCbc(key, iv, smoke::readFile(h.dir + "/other.der")));
  const std::string wrong = ";" + base64(std::string(16, 'A')) + ";" + base64(iv) + ";" + cert + ";" +
                            tokenLabel.toStdString();

  GuiCtx gui(GuiCtx::Activator);
  ASSERT_TRUE(gui.init());
  guitest::StepShots shots;
  ActivateCardDialog w;
  ASSERT_TRUE(w.initCustomComponents());
  std::vector<std::string> seen;
  bool result = true;
  {
    guitest::ModalAnswerer answerer([&](QWidget* d) {
      if (auto* box = qobject_cast<QMessageBox*>(d)) {
        seen.push_back(box->text().toStdString());
        box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click() : box->reject();
        return;
      }
      if (std::string(d->metaObject()->className()) != "ActivationCodeDialog")
        return;
      seen.push_back("ActivationCodeDialog");
      if (seen.size() > 1) {
        shots.shoot(d, QStringLiteral("asked-again"));
        static_cast<QDialog*>(d)->reject();
        return;
      }
      d->findChild<QTextEdit*>(QStringLiteral("textEditActivationCode"))->setPlainText(QString::fromStdString(wrong));
      shots.shoot(d, QStringLiteral("wrong-code"));
      d->findChild<QPushButton*>(QStringLiteral("buttonContinue"))->click();
    });
    result = w.refreshView();
  }
  EXPECT_FALSE(result);
  const std::vector<std::string> want = {"ActivationCodeDialog", "Nieprawidłowy kod aktywacyjny!",
                                         "ActivationCodeDialog"};
  EXPECT_EQ(want, seen);
  Pkcs11Utils::Instance().deinitLibrary();
  PKCS11Device::unloadHandles();
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QStringLiteral(KARVENP11_PATH)));
  QString label, serial, slot, model, maker;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenInfo(label, serial, slot, model, maker));
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.login(QString::fromLatin1(kAgentKey), CKU_KARVEN_PERSONALIZATION_AGENT));
}

// The window run as the program runs it: the ".cac" code loaded, the PIN
// state and the certificate shown, the new PIN and PUK typed, "Aktywuj";
// pkcs11-tool then logs in with the new PIN and reads the certificate back,
// byte for byte openssl's, labelled with its common name.
TEST_F(ActivatorCard, WindowActivatesTheCard)
{
  ASSERT_NO_FATAL_FAILURE(insert());
  ASSERT_TRUE(shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout holder.key "
                    "-subj '/CN=Jan Kowalski' -days 30 -outform DER -out holder.der"));
  const std::string der = smoke::readFile(h.dir + "/holder.der");
  ASSERT_FALSE(der.empty());
  const std::string key = QByteArray::fromHex(kKeyHex).toStdString();
  const std::string iv(16, '\x11');
  const std::string code = ";" + std::string(kAgentKey) + ";" + base64(iv) + ";" + base64(aesCbc(key, iv, der)) +
                           ";" + tokenLabel.toStdString();
  const std::string cac = h.dir + "/code.cac";
  std::ofstream(cac) << code;

  GuiCtx gui(GuiCtx::Activator);
  ASSERT_TRUE(gui.init());
  guitest::StepShots shots;
  ActivateCardDialog w;
  ASSERT_TRUE(w.initCustomComponents());
  w.setActivationCodeFilePath(QString::fromStdString(cac));
  std::vector<std::string> seen;
  guitest::ModalAnswerer answerer([&](QWidget* d) {
    if (auto* box = qobject_cast<QMessageBox*>(d)) {
      seen.push_back(box->text().toStdString());
      box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click() : box->reject();
      return;
    }
    if (std::string(d->metaObject()->className()) == "ActivationCodeDialog") {
      seen.push_back("ActivationCodeDialog");
      shots.shoot(d, QStringLiteral("01-code"));
      d->findChild<QPushButton*>(QStringLiteral("buttonContinue"))->click();
    }
  });
  w.show();
  ASSERT_TRUE(guitest::spinUntil([&] { return w.inputAllowed; }, 60000)) << testing::PrintToString(seen);
  Ui_ActivateCardDialog* ui = w.form();
  EXPECT_EQ(QStringLiteral("dobry, transportowy"), ui->pinStatusLabelValue->text());
  EXPECT_EQ(QStringLiteral("odczytany"), ui->crtStatusLabelValue->text());
  shots.shoot(&w, QStringLiteral("02-loaded"));
  for (QLineEdit* e : {ui->pinLineEdit, ui->pinConfirmLineEdit})
    e->setText(QStringLiteral("5678"));
  for (QLineEdit* e : {ui->pukLineEdit, ui->pukConfirmLineEdit})
    e->setText(QStringLiteral("24681357"));
  ASSERT_TRUE(ui->btnActivate->isEnabled());
  shots.shoot(&w, QStringLiteral("03-filled"));
  ui->btnActivate->click();
  ASSERT_TRUE(guitest::spinUntil([&] { return !w.isVisible(); }, 60000));
  EXPECT_EQ(QDialog::Accepted, w.result());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ("Karta aktywowana.", seen.back()) << testing::PrintToString(seen);
  Pkcs11Utils::Instance().deinitLibrary();
  PKCS11Device::unloadHandles();

  std::string out;
  EXPECT_TRUE(tool("--login --pin 5678 -O", out)) << out;
  EXPECT_NE(std::string::npos, out.find("Jan Kowalski")) << out;
  // The certificate's label starts with the common name (the key usage
  // follows): its line of the listing.
  const std::size_t name = out.find("Jan Kowalski");
  ASSERT_NE(std::string::npos, name) << out;
  const std::size_t lineStart = out.rfind('\n', name) + 1;
  const std::string line = out.substr(lineStart, out.find('\n', name) - lineStart);
  ASSERT_NE(std::string::npos, line.find("label:")) << line;
  std::string label = line.substr(line.find("label:") + 6);
  label.erase(0, label.find_first_not_of(' '));
  EXPECT_EQ(0u, label.find("Jan Kowalski")) << label;
  EXPECT_TRUE(tool("--login --pin 5678 --read-object --type cert --label '" + label + "' -o read.der", out)) << out;
  EXPECT_EQ(der, smoke::readFile(h.dir + "/read.der"));
  // The transport state is over: the agent's login no longer opens the card.
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QStringLiteral(KARVENP11_PATH)));
  QString tokenLabel2, serial, slot, model, maker;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenInfo(tokenLabel2, serial, slot, model, maker));
  EXPECT_NE(Pkcs11Utils::P11R_OK,
            p11.login(QString::fromLatin1(kAgentKey), CKU_KARVEN_PERSONALIZATION_AGENT));
  // The module's log holds none of the secrets.
  const std::string log = smoke::readFile(h.dir + "/module.log");
  for (const char* secret : {"5678", "24681357", kAgentKey})
    EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
}

// The card with two applications, already activated: the module shows one
// token per application, each with its own PIN and its own certificate
// list; pkcs11-tool sees the same.
TEST_F(ActivatorCard, TwoApplicationCardShowsTwoTokens)
{
  ASSERT_NO_FATAL_FAILURE(insert(true, "3"));
  const auto seen = tokens();
  Pkcs11Utils::Instance().deinitLibrary();
  PKCS11Device::unloadHandles();
  ASSERT_EQ(2u, seen.size()) << testing::PrintToString(seen);
  EXPECT_EQ("KARVEN", seen[0].first);
  EXPECT_EQ("KARVEN 2", seen[1].first);
  std::string out;
  ASSERT_TRUE(tool("-L", out)) << out;
  for (const char* label : {"token label        : KARVEN\n", "token label        : KARVEN 2\n"})
    EXPECT_NE(std::string::npos, out.find(label)) << label << out;
  struct Row {
    const char* token;
    const char* cert;   // on this token
    const char* other;  // on the other token only
  };
  const Row rows[] = {{"KARVEN", "IAS EC cert", "KARVEN 2 EC cert"}, {"KARVEN 2", "KARVEN 2 EC cert", "IAS RSA cert"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.token);
    ASSERT_TRUE(tool(std::string("--token-label '") + row.token + "' --login --pin 1234 -O", out)) << out;
    EXPECT_EQ(row.cert, certificateLabel(out, row.cert)) << out;
    EXPECT_EQ("", certificateLabel(out, row.other)) << out;
  }
}

// The window over the card in transport state with two applications: a
// versioned code naming both tokens with a certificate each, both PIN
// pairs, "Aktywuj". Each token then opens with its own new PIN (and not
// with the other's) and holds its certificate, byte for byte openssl's:
// the first labelled with its common name, the second "SEAL". The agent's
// login opens neither token any more.
TEST_F(ActivatorCard, WindowActivatesTheTwoTokenCard)
{
  ASSERT_NO_FATAL_FAILURE(insert(true));
  struct Holder {
    const char* token;
    const char* subject;
    const char* pin;
    const char* label;  // what the object's label starts with
  };
  const Holder holders[] = {{"KARVEN", "/CN=Jan Kowalski", "5678", "Jan Kowalski"},
                            {"KARVEN 2", "/CN=Kowalski Pieczec", "86420", "SEAL"}};
  const std::string key = QByteArray::fromHex(kKeyHex).toStdString();
  const std::string iv(16, '\x11');
  std::string code = ";V2;" + tokenSerial.toStdString() + ";" + kAgentKey + ";" + base64(iv);
  std::vector<std::string> ders;
  for (const Holder& holder : holders) {
    const std::string name = std::string("holder") + std::to_string(ders.size());
    ASSERT_TRUE(shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
                      ".key -subj '" + holder.subject + "' -days 30 -outform DER -out " + name + ".der"));
    ders.push_back(smoke::readFile(h.dir + "/" + name + ".der"));
    ASSERT_FALSE(ders.back().empty());
    code += ";" + base64(aesCbc(key, iv, ders.back())) + ";" + holder.token;
  }
  // The issuer's versioned codes end with ";": the empty certificate field
  // after the last pair ends the list (eight fields would be refused).
  code += ";";
  const std::string cac = h.dir + "/code.cac";
  std::ofstream(cac) << code;

  GuiCtx gui(GuiCtx::Activator);
  ASSERT_TRUE(gui.init());
  guitest::StepShots shots;
  ActivateCardDialog w;
  ASSERT_TRUE(w.initCustomComponents());
  w.setActivationCodeFilePath(QString::fromStdString(cac));
  std::vector<std::string> seen;
  guitest::ModalAnswerer answerer([&](QWidget* d) {
    if (auto* box = qobject_cast<QMessageBox*>(d)) {
      seen.push_back(box->text().toStdString());
      box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click() : box->reject();
      return;
    }
    seen.push_back(d->metaObject()->className());
    if (qobject_cast<QDialog*>(d) == nullptr)
      return;
    if (seen.back() == "ActivationCodeDialog") {
      shots.shoot(d, QStringLiteral("01-code"));
      d->findChild<QPushButton*>(QStringLiteral("buttonContinue"))->click();
    } else {
      static_cast<QDialog*>(d)->reject();
    }
  });
  w.show();
  ASSERT_TRUE(guitest::spinUntil([&] { return w.inputAllowed; }, 60000)) << testing::PrintToString(seen);
  Ui_ActivateCardDialog* ui = w.form();
  EXPECT_EQ(QStringLiteral("dobry, transportowy"), ui->pinStatusLabelValue->text());
  ASSERT_TRUE(ui->pinLineEdit2->isVisible()) << "the code names two tokens";
  shots.shoot(&w, QStringLiteral("02-loaded"));
  for (QLineEdit* e : {ui->pinLineEdit, ui->pinConfirmLineEdit})
    e->setText(QString::fromLatin1(holders[0].pin));
  for (QLineEdit* e : {ui->pinLineEdit2, ui->pinConfirmLineEdit2})
    e->setText(QString::fromLatin1(holders[1].pin));
  for (QLineEdit* e : {ui->pukLineEdit, ui->pukConfirmLineEdit})
    e->setText(QStringLiteral("24681357"));
  ASSERT_TRUE(ui->btnActivate->isEnabled());
  shots.shoot(&w, QStringLiteral("03-filled"));
  ui->btnActivate->click();
  ASSERT_TRUE(guitest::spinUntil([&] { return !w.isVisible(); }, 90000)) << testing::PrintToString(seen);
  EXPECT_EQ(QDialog::Accepted, w.result());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ("Karta aktywowana.", seen.back()) << testing::PrintToString(seen);
  Pkcs11Utils::Instance().deinitLibrary();
  PKCS11Device::unloadHandles();

  std::string out;
  for (std::size_t i = 0; i < 2; ++i) {
    const Holder& holder = holders[i];
    SCOPED_TRACE(holder.token);
    const std::string token = std::string("--token-label '") + holder.token + "' ";
    ASSERT_TRUE(tool(token + "--login --pin " + holder.pin + " -O", out)) << out;
    const std::string label = certificateLabel(out, holder.label);
    ASSERT_FALSE(label.empty()) << out;
    EXPECT_TRUE(tool(token + "--login --pin " + holder.pin + " --read-object --type cert --label '" + label +
                         "' -o read.der",
                     out))
        << out;
    EXPECT_EQ(ders[i], smoke::readFile(h.dir + "/read.der"));
    EXPECT_FALSE(tool(token + "--login --pin " + holders[1 - i].pin + " -O", out)) << "the other token's PIN";
  }
  // The transport state is over: the agent's login opens neither token.
  const auto list = tokens();
  ASSERT_EQ(2u, list.size()) << testing::PrintToString(list);
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  for (const auto& t : list) {
    SCOPED_TRACE(t.first);
    ASSERT_TRUE(p11.selectTokenByName(QString::fromStdString(t.first), QString::fromStdString(t.second)));
    EXPECT_NE(Pkcs11Utils::P11R_OK, p11.login(QString::fromLatin1(kAgentKey), CKU_KARVEN_PERSONALIZATION_AGENT));
  }
  const std::string log = smoke::readFile(h.dir + "/module.log");
  for (const char* secret : {holders[0].pin, holders[1].pin, "24681357", kAgentKey})
    EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
}

}  // namespace
