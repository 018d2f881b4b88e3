// The activation window over another maker's IDPrime module: the stand-in
// (SoftHSM behind it) with SoftHSM's free slot hidden, as a card reader shows
// only the card's two tokens, and a serial number per slot position where a
// test puts two cards in. pkcs11-tool on SoftHSM judges what the window wrote.
#include <QDialogButtonBox>

#include <unistd.h>

#include <sstream>

#include "activator/ActivatorEntry.h"
#include "activator_fixture.h"
#include "cards/PinDialog.h"
#include "cards/idprime_module_fixture.h"

namespace {

constexpr long kSerial = 4711;
const QString kSerialText = QStringLiteral("IDP0000000004711");
constexpr const char* kCardPin = "1234";
constexpr const char* kSignaturePin = "123456";
constexpr const char* kNewPin = "246813";
constexpr const char* kNewPuk = "87654321";

// The stand-in with the changes above: C_GetSlotList lists only slots whose
// token is initialised, and "serial.<i>" (when set) is the serial number of
// the i-th listed slot.
std::string standInSource()
{
  std::string source = cardtest::kIdPrimeSource;
  const auto insertBefore = [&source](const std::string& at, const std::string& text) {
    const std::size_t where = source.find(at);
    if (where == std::string::npos)
      return false;
    source.insert(where, text);
    return true;
  };
  const auto replace = [&source](const std::string& at, const std::string& text) {
    const std::size_t where = source.find(at);
    if (where == std::string::npos)
      return false;
    source.replace(where, at.size(), text);
    return true;
  };
  const bool patched = insertBefore("static CK_RV tokenInfo(", R"C(
static CK_RV slotList(CK_BBOOL present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
  CK_SLOT_ID ids[16], kept[16]; CK_ULONG n = 16, k = 0;
  CK_RV rv = real.C_GetSlotList(present, ids, &n);
  if (rv != CKR_OK) return rv;
  for (CK_ULONG i = 0; i < n && i < 16; ++i) {
    CK_TOKEN_INFO t;
    if (real.C_GetTokenInfo(ids[i], &t) == CKR_OK && (t.flags & CKF_TOKEN_INITIALIZED)) kept[k++] = ids[i];
  }
  if (!list) { *count = k; return CKR_OK; }
  if (*count < k) { *count = k; return CKR_BUFFER_TOO_SMALL; }
  memcpy(list, kept, k * sizeof *kept); *count = k;
  return CKR_OK;
}
static long serialOf(CK_SLOT_ID slot) {
  CK_SLOT_ID ids[16]; CK_ULONG n = 16;
  if (slotList(CK_TRUE, ids, &n) == CKR_OK)
    for (CK_ULONG i = 0; i < n; ++i) {
      char k[40]; snprintf(k, sizeof k, "serial.%lu", i);
      if (ids[i] == slot && idp_get(k)) return idp_get(k);
    }
  return idp_get("serial");
}
)C") && replace("\"IDP%013ld\", idp_get(\"serial\")", "\"IDP%013ld\", serialOf(slot)") &&
                       replace("ours.C_GetTokenInfo = tokenInfo;",
                               "ours.C_GetTokenInfo = tokenInfo; ours.C_GetSlotList = slotList;");
  return patched ? source : std::string();
}

class ActivatorIdPrime : public cardtest::IdPrimeModule {
protected:
  void SetUp() override
  {
    cardtest::IdPrimeModule::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("python3", "python3-cryptography");
    const std::string source = standInSource();
    ASSERT_FALSE(source.empty()) << "the stand-in's source no longer has the lines this test extends";
    suitetest::writeFile(dir.file("standin.c"), source);
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "mkdir -p reader && cc -shared -fPIC -O1 -w -I/usr/include/p11-kit-1 -o "
                                    "reader/libIDPrimePKCS11.so standin.c -DSOFTHSM_PATH='\"" +
                                        std::string(cardtest::kSoftHsm) + "\"' -ldl",
                               out))
        << out;
    readerModule = dir.file("reader/libIDPrimePKCS11.so");
    void* handle = dlopen(readerModule.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(nullptr, handle) << dlerror();
    rset = reinterpret_cast<void (*)(const char*, long)>(dlsym(handle, "idp_set"));
    auto reset = reinterpret_cast<void (*)()>(dlsym(handle, "idp_reset"));
    ASSERT_TRUE(rset != nullptr && reset != nullptr);
    reset();
    rset("serial", kSerial);

    rezedetest::ProfileSpec profile("Karta");
    profile.module = readerModule;
    profile.moduleList = readerModule;
    rezedetest::writeProfiles(home.file(""), {profile});
    activatortest::writeActivatorSettings();
    gui = std::make_unique<GuiCtx>(GuiCtx::Activator);
    ASSERT_TRUE(gui->init());
    gui->confManager()->GuiActivationCodeKey = activatortest::kKeyHex;
    // The program's context, as the entry sets it, for the set-up dialog.
    activatorGuiCtx = gui.get();
    unsetenv("KARVEN_PKCS11_ENABLE_LOGGING");
  }
  void TearDown() override
  {
    activatorGuiCtx = nullptr;
    gui.reset();
    while (QApplication::overrideCursor() != nullptr)
      QApplication::restoreOverrideCursor();
    cardtest::IdPrimeModule::TearDown();
  }

  // Answers the code dialog with `code`, a PIN dialog with the next of
  // `pins`, and message boxes with OK or else Yes; records what it saw.
  guitest::ModalAnswerer::Handler answer(const std::string& code)
  {
    return [this, code](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        seen.push_back(box->text().toStdString());
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (button == nullptr)
          button = box->button(QMessageBox::Yes);
        button != nullptr ? button->click() : box->reject();
        return;
      }
      const std::string name = w->metaObject()->className();
      seen.push_back(name);
      if (name == "ActivationCodeDialog") {
        w->findChild<QTextEdit*>(QStringLiteral("textEditActivationCode"))->setPlainText(QString::fromStdString(code));
        w->findChild<QAbstractButton*>(QStringLiteral("buttonContinue"))->click();
        return;
      }
      if (name == "IdPrimeChangePinDialog") {
        shots.shoot(w, QStringLiteral("setup"));
        for (const char* field : {"newPin1LineEdit", "newPin1ConfirmLineEdit"})
          w->findChild<QLineEdit*>(QString::fromLatin1(field))->setText(QString::fromLatin1(kNewPin));
        for (const char* field : {"newPin4LineEdit", "newPin4ConfirmLineEdit"})
          w->findChild<QLineEdit*>(QString::fromLatin1(field))->setText(QString::fromLatin1(kNewPuk));
        w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return;
      }
      if (auto* pin = qobject_cast<PinDialog*>(w)) {
        if (pins.empty()) {
          pin->reject();
          return;
        }
        pin->findChild<QLineEdit*>(QStringLiteral("pinEdit"))->setText(QString::fromStdString(pins.front()));
        pins.erase(pins.begin());
        pin->accept();
        return;
      }
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
    };
  }

  // The vendor's module of the card set-up (the stand-in with the changes
  // by PIN role), renamed over its path: a test running at the same time
  // keeps the file it has loaded.
  void vendor()
  {
    const std::string source = cardtest::idPrimeVendorSource(standInSource());
    ASSERT_FALSE(source.empty());
    suitetest::writeFile(dir.file("vendor.c"), source);
    const std::string path = IDPRIME_VENDOR_MODULE;
    const std::string staged = path + ".tmp" + std::to_string(::getpid());
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "mkdir -p \"$(dirname '" + path + "')\" && cc -shared -fPIC -O1 -w "
                                    "-I/usr/include/p11-kit-1 -o '" + staged + "' vendor.c -DSOFTHSM_PATH='\"" +
                                        std::string(cardtest::kSoftHsm) + "\"' -ldl && mv -f '" + staged + "' '" +
                                        path + "'",
                               out))
        << out;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto vset = reinterpret_cast<void (*)(const char*, long)>(dlsym(handle, "idp_set"));
    auto reset = reinterpret_cast<void (*)()>(dlsym(handle, "idp_reset"));
    ASSERT_TRUE(vset != nullptr && reset != nullptr);
    reset();
    vset("serial", kSerial);
  }
  // Whether `pin` opens the SoftHSM token labelled exactly `label`.
  bool pinOpens(const std::string& label, const std::string& pin)
  {
    std::string listing;
    if (!tool("-L", listing))
      return false;
    std::istringstream lines(listing);
    std::string slot;
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, 5, "Slot ") == 0) {
        const std::size_t open = line.find("(0x"), close = line.find(')', open);
        slot = open != std::string::npos && close != std::string::npos ? line.substr(open + 1, close - open - 1)
                                                                        : std::string();
      } else if (line.find("token label") != std::string::npos && !slot.empty()) {
        std::string value = line.substr(line.find(':') + 2);
        value.erase(value.find_last_not_of(' ') + 1);
        if (value == label)
          return tool("--slot " + slot + " --login --pin '" + pin + "' -O");
      }
    }
    return false;
  }

  std::string readerModule;
  guitest::StepShots shots;
  void (*rset)(const char*, long) = nullptr;
  std::unique_ptr<GuiCtx> gui;
  std::vector<std::string> seen;
  std::vector<std::string> pins;
};

// Which token of the reader the window takes: of one card's two tokens the
// signature ("Digital") token, whichever slot lists it first; two cards, or
// a lone token, are told.
TEST_F(ActivatorIdPrime, TokenOfTheCard)
{
  struct Case {
    const char* name;
    std::vector<std::string> tokens;  // SoftHSM labels ("-sig": the signature token)
    bool twoSerials;
    bool loaded;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"one card", {"Karta", "Karta-sig"}, false, true, {}},
      {"two cards", {"Karta", "Inna-sig"}, true, false, {"Pozostaw podłączoną jedynie kartę, którą chcesz aktywować"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, std::system(("rm -rf '" + dir.file("tokens") + "'/* 2>/dev/null").c_str()));
    for (const std::string& label : c.tokens)
      ASSERT_TRUE(makeToken(label, kCardPin));
    rset("serial.0", c.twoSerials ? 1 : 0);
    rset("serial.1", c.twoSerials ? 2 : 0);
    seen.clear();
    ActivateCardDialog w;
    w.withoutView = true;
    w.libraryPath = QString::fromStdString(readerModule);
    bool loaded = !c.loaded;
    {
      guitest::ModalAnswerer answerer(answer(std::string()));
      loaded = w.loadToken();
    }
    EXPECT_EQ(c.loaded, loaded);
    EXPECT_EQ(c.seen, seen);
    if (c.loaded) {
      EXPECT_EQ(QStringLiteral("Karta (Digital Signature Pin)"), w.tokenName);
      EXPECT_EQ(kSerialText, w.tokenSerial);
      EXPECT_EQ(w.tokenName, w.form()->tokenInfo->text());
    }
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
  }
}

// A card whose codes are set already: the window's activation finds its PIN
// initialised and offers to install the code's certificate; with the
// signature PIN and the card PIN typed it is written to the signature token,
// where pkcs11-tool finds it under its common name, byte for byte the code's.
TEST_F(ActivatorIdPrime, ActiveCardIsOfferedTheInstallation)
{
  ASSERT_TRUE(makeCard("Karta", kCardPin, kSignaturePin));
  suitetest::ScratchDir codeDir;
  const std::string code =
      activatortest::activationCodes(
          codeDir, {";V1;" + kSerialText.toStdString() + ";;{iv};{cert:JanKowalski};Karta (Digital Signature Pin);"
                    "{secret:1234};{secret:123456};{secret:" + std::string(cardtest::kSoftHsmSoPin) + "}"})
          .front();
  ASSERT_FALSE(code.empty());
  pins = {kSignaturePin, kCardPin};
  ActivateCardDialog w;
  ASSERT_TRUE(w.initCustomComponents());
  {
    guitest::ModalAnswerer answerer(answer(code));
    w.show();
    ASSERT_TRUE(guitest::spinUntil([&] { return !seen.empty() && seen.back() != "ActivationCodeDialog"; }, 30000));
    guitest::spinUntil([&] { return !seen.empty() && seen.back().find("nagrany") != std::string::npos; }, 30000);
    shots.shoot(&w, QStringLiteral("installed"));
  }
  EXPECT_EQ((std::vector<std::string>{"ActivationCodeDialog", "PIN użytkownika jest zainicjalizowany.",
                                      "Czy chcesz zainstalować certyfikat?", "PinDialog", "PinDialog",
                                      "Certyfikat został nagrany."}),
            seen);
  EXPECT_TRUE(pins.empty());
  EXPECT_EQ(QStringLiteral("Karta (Digital Signature Pin)"), w.tokenName);
  Pkcs11Utils::Instance().deinitLibrary();
  PKCS11Device::unloadHandles();

  std::string out;
  ASSERT_TRUE(tool("--token-label Karta-sig --login --pin " + std::string(kSignaturePin) + " -O", out)) << out;
  EXPECT_NE(std::string::npos, out.find("Certificate Object")) << out;
  EXPECT_NE(std::string::npos, out.find("label:      JanKowalski")) << out;
  // The certificate's object by its ID, as the listing shows it.
  const std::size_t at = out.find("ID:", out.find("Certificate Object"));
  ASSERT_NE(std::string::npos, at) << out;
  std::string id = out.substr(at + 3, out.find('\n', at) - at - 3);
  id.erase(0, id.find_first_not_of(' '));
  ASSERT_TRUE(tool("--token-label Karta-sig --login --pin " + std::string(kSignaturePin) +
                       " --read-object --type cert --id " + id + " -o '" + dir.file("read.der") + "'",
                   out))
      << out;
  EXPECT_EQ(suitetest::readFile<std::string>(codeDir.file("JanKowalski.der")),
            suitetest::readFile<std::string>(dir.file("read.der")));
}

// A new card: the window's activation runs the card set-up with the code's
// current codes, then logs in with the new ones and writes the certificate.
// pkcs11-tool opens both tokens with the new PIN and finds the certificate
// on the signature token.
TEST_F(ActivatorIdPrime, NewCardIsActivated)
{
  ASSERT_TRUE(makeCard("Karta", kCardPin, kSignaturePin));
  // Both tokens wait for their user PIN to be changed (SoftHSM's free slot
  // takes a position too).
  for (const char* k : {"tbc.0", "tbc.1", "tbc.2"})
    rset(k, 1);
  ASSERT_NO_FATAL_FAILURE(vendor());
  suitetest::ScratchDir codeDir;
  const std::string code =
      activatortest::activationCodes(
          codeDir, {";V1;" + kSerialText.toStdString() + ";;{iv};{cert:JanKowalski};Karta (Digital Signature Pin);"
                    "{secret:" + std::string(kCardPin) + "};{secret:" + std::string(kSignaturePin) + "};{secret:" +
                    std::string(cardtest::kSoftHsmSoPin) + "}"})
          .front();
  ActivateCardDialog w;
  ASSERT_TRUE(w.initCustomComponents());
  {
    guitest::ModalAnswerer answerer(answer(code));
    w.show();
    ASSERT_TRUE(guitest::spinUntil([&] { return !w.isVisible(); }, 30000)) << testing::PrintToString(seen);
  }
  EXPECT_EQ(QDialog::Accepted, w.result());
  EXPECT_EQ((std::vector<std::string>{"ActivationCodeDialog", "IdPrimeChangePinDialog", "Karta aktywowana."}), seen);
  Pkcs11Utils::Instance().deinitLibrary();
  PKCS11Device::unloadHandles();
  EXPECT_TRUE(pinOpens("Karta", kNewPin));
  EXPECT_TRUE(pinOpens("Karta-sig", kNewPin));
  EXPECT_FALSE(pinOpens("Karta", kCardPin));
  std::string out;
  ASSERT_TRUE(tool("--token-label Karta-sig --login --pin " + std::string(kNewPin) + " -O", out)) << out;
  EXPECT_NE(std::string::npos, out.find("label:      JanKowalski")) << out;
}

}  // namespace
