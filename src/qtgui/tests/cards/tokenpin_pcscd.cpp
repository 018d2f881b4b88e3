// The change-PIN dialog over the suite's real module, pcscd, the virtual
// reader and the card simulator's personalised IAS-ECC card, with the module
// logging that the PIN windows switch on (the settings store's switch: the
// log under the home folder, the card commands logged). The PINs and the PUK
// typed in the dialog must not reach the module's log, in clear or as the
// bytes of a logged command.
#include <cctype>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "cards/ChangePinDialog.h"
#include "cards/Pkcs11Utils.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "personalised_cards.h"
#include "smoke_harness.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/pkcs11/pkcs11dev.h"

namespace {

constexpr const char* kUserPin = "1234";  // the simulated card's first values
constexpr const char* kPuk = "12345678";
constexpr const char* kNewPin = "7391";
constexpr const char* kUnblockedPin = "5820";
constexpr const char* kIasSmCardKey = "AES:00112233445566778899AABBCCDDEEFF";
constexpr const char* kIasSmKeySet =
    "AES 211 00112233445566778899AABBCCDDEEFF 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

std::string hex(const std::string& bytes, const char* separator)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0)
      out += separator;
    out += digits[static_cast<unsigned char>(bytes[i]) >> 4];
    out += digits[static_cast<unsigned char>(bytes[i]) & 0xF];
  }
  return out;
}

std::string lower(std::string s)
{
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class PinDialogLogs : public smoke::PcscdSuite<PinDialogLogs> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("qtgui_tokenpin_pcscd", {"/usr/bin/pkcs11-tool"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    ::mkdir((h.dir + "/.KARVEN").c_str(), 0700);
    const std::string sets = h.dir + "/smkeys";
    std::ofstream(sets) << kIasSmKeySet << "\n";
    ::chmod(sets.c_str(), 0600);
    // Logging stays off in the file: the windows' switch turns it on, before
    // the module first reads its settings (once per process).
    std::ofstream(h.dir + "/.KARVEN/pkcs11.conf") << "PKCS15Flags = 0x10000010\nSmKeySetFile = " << sets << "\n";
    setenv("HOME", h.dir.c_str(), 1);
    ConfManager().turnOnPkcs11Logging();
    static void* const pinned = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_NODELETE);
    (void)pinned;
  }
  void SetUp() override
  {
    smoke::PcscdSuite<PinDialogLogs>::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_NE(nullptr, qApp);
    setenv("HOME", h.dir.c_str(), 1);
    engine.reset(new MrvGuiCtx);
    engine->profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    const std::string list = KARVENP11_PATH;
    ASSERT_EQ(0, mrvSetProfileAttr(engine->profile, MRVPROFILE_ATTR_PKCS11_LIB_LIST, list.data(),
                                   static_cast<long>(list.size())));
    // What the PIN windows switch on when they are built and shown; the
    // module reads it when it is first loaded.
    engine->settings->turnOnPkcs11Logging();
  }
  void TearDown() override
  {
    p11.deinitLibrary();
    PKCS11Device::unloadHandles();
    if (engine) {
      engine->settings->turnOffPkcs11Logging();
      if (engine->profile != nullptr)
        mrvDeleteObject(engine->profile);
      engine->profile = nullptr;
    }
    engine.reset();
  }

  // The personalised card in the reader, the module loaded and its slot seen.
  void insert()
  {
    std::string error = "not tried";
    for (int attempt = 0; attempt < 3 && !error.empty(); ++attempt) {
      vicc.Stop();
      p11.deinitLibrary();
      PKCS11Device::unloadHandles();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      setenv("CARDSIM_IAS_SM_KEY", kIasSmCardKey, 1);
      const bool started = h.StartVicc(vicc, smoke::kViccPort, {"ias", "3"}, "vicc.log");
      unsetenv("CARDSIM_IAS_SM_KEY");
      ASSERT_TRUE(started);
      error = personalised::personaliseIas(smoke::kReader);
      if (error.compare(0, 6, "cannot") != 0 && error != "no card in the reader")
        break;
    }
    ASSERT_EQ("", error) << vicc.Output();
    Pkcs11Ret rc = Pkcs11Utils::P11R_NO_CARD;
    for (int i = 0; i < 40 && rc != Pkcs11Utils::P11R_OK; ++i) {
      p11.deinitLibrary();
      PKCS11Device::unloadHandles();
      ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QStringLiteral(KARVENP11_PATH)));
      QString label, serial, slot, model, maker;
      rc = p11.getTokenInfo(0, label, serial, slot, model, maker);
      if (rc == Pkcs11Utils::P11R_OK)
        tokenLabel = label;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_EQ(Pkcs11Utils::P11R_OK, rc) << vicc.Output();
  }
  // Runs the dialog on the card's token with the three fields; the texts of
  // the boxes it showed.
  std::vector<std::string> runDialog(ChangePinDialog::DialogType kind, const char* current, const char* next)
  {
    std::vector<std::string> boxes;
    QTimer answerer;
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes.push_back(box->text().toStdString());
        box->accept();
      }
    });
    answerer.start();
    ChangePinDialog dialog(nullptr);
    TokenDescription token;
    token.label = tokenLabel;
    token.libraryPath = QStringLiteral(KARVENP11_PATH);
    if (!dialog.initCustomComponents(kind, token)) {
      boxes.push_back("(not ready)");
      return boxes;
    }
    dialog.show();
    dialog.findChild<QLineEdit*>(QStringLiteral("actualCodeLineEdit"))->setText(QString::fromLatin1(current));
    dialog.findChild<QLineEdit*>(QStringLiteral("newCodeConfirmLineEdit"))->setText(QString::fromLatin1(next));
    dialog.findChild<QLineEdit*>(QStringLiteral("newCodeLineEdit"))->setText(QString::fromLatin1(next));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    return boxes;
  }
  // Everything the module logged under the home folder.
  static std::string moduleLogs(int& files)
  {
    std::string all;
    files = 0;
    const QStringList logs = QDir(QString::fromStdString(h.dir)).entryList({QStringLiteral("*.log")}, QDir::Files);
    for (const QString& name : logs) {
      if (name == QLatin1String("vicc.log") || name.startsWith(QLatin1String("pcscd")))
        continue;
      ++files;
      all += smoke::readFile(h.dir + "/" + name.toStdString());
    }
    return all;
  }
  static bool toolLogsIn(const std::string& pin)
  {
    std::string cmd = "cd '" + h.dir + "' && timeout -s KILL 60 env HOME='" + h.dir +
                      "' KARVEN_PKCS11_ENABLE_LOGGING=0 ";
    if (*TOOL_PRELOAD != '\0')
      cmd += std::string("LD_PRELOAD='") + TOOL_PRELOAD + "' ASAN_OPTIONS=detect_leaks=0 ";
    cmd += std::string("pkcs11-tool --module ") + KARVENP11_PATH + " --login --pin " + pin + " -O >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  std::unique_ptr<MrvGuiCtx> engine;
  QString tokenLabel;
};

// Where `word` stands in `text` with no letter or digit on either side.
static std::size_t findWord(const std::string& text, const std::string& word)
{
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool before = at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]));
    const std::size_t end = at + word.size();
    const bool after = end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]));
    if (!before && !after)
      return at;
  }
  return std::string::npos;
}

TEST_F(PinDialogLogs, NoPinOrPukReachesTheModuleLog)
{
  ASSERT_NO_FATAL_FAILURE(insert());
  ASSERT_FALSE(tokenLabel.isEmpty());

  // Change the PIN, block it with wrong PINs, unblock it with the PUK.
  EXPECT_EQ(std::vector<std::string>{"PIN zmieniony."},
            runDialog(ChangePinDialog::CHANGE_PIN, kUserPin, kNewPin));
  EXPECT_TRUE(toolLogsIn(kNewPin));
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QStringLiteral(KARVENP11_PATH)));
  QString label = tokenLabel, serial, slot, model, maker;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenInfo(label, serial, slot, model, maker));
  for (int i = 0; i < 3; ++i)
    p11.login(QStringLiteral("0000"), CKU_USER);
  const std::vector<std::string> unblocked = runDialog(ChangePinDialog::UNBLOCK_PIN, kPuk, kUnblockedPin);
  // The card's record of the user PIN either takes the PUK or refuses an
  // unblock; either way the PUK went to the module.
  ASSERT_FALSE(unblocked.empty());
  p11.deinitLibrary();
  PKCS11Device::unloadHandles();

  int files = 0;
  const std::string logs = moduleLogs(files);
  ASSERT_GT(files, 0) << "the switch turned the module's log on";
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(std::string::npos, logs.find("C_SetPIN")) << "the change is in the log";
  EXPECT_NE(std::string::npos, logs.find("COMMAND SENT")) << "the card commands are logged";
  for (const char* secret : {kUserPin, kPuk, kNewPin, kUnblockedPin}) {
    SCOPED_TRACE(secret);
    // The ASCII of the short card PINs also stands in ordinary numbers; their
    // bytes as a command carries them cannot.
    const std::string s = secret;
    // As a word of its own: a log's addresses, handles and process numbers
    // hold any four digits in a row.
    if (s != kUserPin) {
      const std::size_t at = findWord(logs, s);
      EXPECT_EQ(std::string::npos, at) << logs.substr(at > 120 ? at - 120 : 0, 240);
    }
    for (const char* separator : {"", " ", ":"}) {
      EXPECT_EQ(std::string::npos, logs.find(hex(s, separator))) << "as command bytes";
      EXPECT_EQ(std::string::npos, lower(logs).find(lower(hex(s, separator))));
    }
  }
}

}  // namespace
