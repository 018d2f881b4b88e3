// The card activation program's window over the suite's real module: pcscd
// with the virtual reader and the card simulator's IAS-ECC card in transport
// state (its transport code is the personalisation agent's key in Base64),
// a ".cac" code whose certificate openssl made, and pkcs11-tool on the same
// module as the independent client of the PIN and the certificate the
// activation wrote.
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

#include "activator/ActivateCardDialog.h"
#include "activator/ActivateCardDialogForm.h"
#include "cards/Pkcs11Utils.h"
#include "gui_support.h"
#include "libpkcs11obj/pkcs11karven.h"
#include "mainwindow/ConfManager.h"
#include "personalised_cards.h"
#include "rezede/GuiCtx.h"
#include "smoke_harness.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/profileapi.h"
#include "src/misc/copyrigh.h"
#include "src/pkcs11/pkcs11dev.h"
#include "src/src/config/univcfgmgr.h"
#include "src/src/profiles/mrvprofile.h"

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
    settings.setData("\\Settings\\GuiLastVersionLabel", Copyright()[4]);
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
  void insert()
  {
    std::string error = "not tried";
    for (int attempt = 0; attempt < 3 && !error.empty(); ++attempt) {
      vicc.Stop();
      Pkcs11Utils::Instance().deinitLibrary();
      PKCS11Device::unloadHandles();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      setenv("CARDSIM_IAS_SM_KEY", kIasSmCardKey, 1);
      const bool started = h.StartVicc(vicc, smoke::kViccPort, {"ias", "4"}, "vicc.log");
      unsetenv("CARDSIM_IAS_SM_KEY");
      ASSERT_TRUE(started);
      error = personalised::personaliseIas(smoke::kReader, true);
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
      if (rc != Pkcs11Utils::P11R_OK)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_EQ(Pkcs11Utils::P11R_OK, rc) << vicc.Output();
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
  }
  static bool tool(const std::string& args, std::string& out)
  {
    std::string cmd = "cd '" + h.dir + "' && timeout -s KILL 60 env HOME='" + h.dir + "' ";
    if (*TOOL_PRELOAD != '\0')
      cmd += std::string("LD_PRELOAD='") + TOOL_PRELOAD + "' ASAN_OPTIONS=detect_leaks=0 ";
    cmd += std::string("pkcs11-tool --module ") + KARVENP11_PATH + " " + args + " 2>&1";
    out.clear();
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
      return false;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    return pclose(p) == 0;
  }
  static bool shell(const std::string& command)
  {
    return std::system(("cd '" + h.dir + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
  }

  QString tokenLabel;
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

}  // namespace
