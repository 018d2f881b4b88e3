// The configuration program's engine: start-up over the files on disk, the
// profile's own certificate, no end-of-validity warning, the
// password wording of every PIN dialog and the remote-signing token asked
// through the same dialog, authenticated without the phone.
#include <QLabel>

#include "mainwindow/MVGuiUtils.h"
#include "../documents/cert_choice_fixture.h"
#include "../engine/remote_fixture.h"
#include "documents/SelectUserCertificateDialog.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "viewers/CertificateListWidget.h"

extern "C" int mrvCheckIfCardMatchesProfile(MRVctx* mrvCtx) noexcept;

namespace tolvoconftest {
namespace {

using authtest::kPinMain;
using authtest::kWrongPin;

// What came up while the engine worked: message boxes (with their class and
// icon), the prompts of the PIN dialogs (answered with the next of `answers`,
// an empty one cancels), selection dialogs (the certificate whose entry holds
// `pick` is taken) and anything else.
struct Recorder {
  struct Box {
    QString text;
    QMessageBox::Icon icon;
    bool ours;  // a MorvelanMessageBox
  };
  explicit Recorder(std::vector<std::string> typed = {}) : answers(std::move(typed)) {}
  std::vector<std::string> answers;
  QString pick;
  std::size_t next = 0;
  std::vector<Box> boxes;
  std::vector<QString> prompts;
  int selections = 0;
  std::vector<std::string> others;

  void operator()(QWidget* w)
  {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      boxes.push_back({box->text(), box->icon(), qobject_cast<MorvelanMessageBox*>(w) != nullptr});
      box->accept();
      return;
    }
    if (auto* select = qobject_cast<SelectUserCertificateDialog*>(w)) {
      ++selections;
      choose(select);
      return;
    }
    auto* edit = w->findChild<QLineEdit*>("pinEdit");
    auto* pin = qobject_cast<PinDialog*>(w);
    if (pin == nullptr || edit == nullptr) {
      others.push_back(w->metaObject()->className());
      w->close();
      return;
    }
    QString prompt;
    for (QLabel* l : pin->findChildren<QLabel*>())
      prompt += l->text();
    prompts.push_back(prompt);
    if (next >= answers.size() || answers[next].empty()) {
      ++next;
      pin->reject();
      return;
    }
    QTest::keyClicks(edit, QString::fromStdString(answers[next++]));
    QTest::keyClick(edit, Qt::Key_Return);
  }

  void choose(SelectUserCertificateDialog* dialog)
  {
    auto* list = dialog->findChild<CertificateListWidget*>(QStringLiteral("listWidget"));
    QListWidgetItem* item = nullptr;
    for (int i = 0; list != nullptr && !pick.isEmpty() && i < list->count(); ++i)
      if (list->item(i)->text().contains(pick))
        item = list->item(i);
    if (item == nullptr) {
      dialog->reject();
      return;
    }
    QTimer::singleShot(0, dialog, [list, item] {
      list->scrollToItem(item);
      const QPoint at = list->visualItemRect(item).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    });
  }
  std::vector<QString> boxTexts() const
  {
    std::vector<QString> out;
    for (const Box& b : boxes)
      out.push_back(b.text);
    return out;
  }
};

// The card check looks at the profile's list of modules: SoftHSM's.
void checkTheModule(MRVctx* ctx)
{
  const std::string module = authtest::kModule;
  ASSERT_EQ(0, mrvSetProfileAttr(mrvGetProfileFromCtx(ctx), MRVPROFILE_ATTR_PKCS11_LIB_LIST, module.data(),
                                 static_cast<long>(module.size())));
}

const QString kPasswordPrompt = QString::fromUtf8("Wprowadzanie hasłaPodaj hasło chroniące klucz do podpisywania");

// auth(askPin, verification false, selectCertificate, checkCard true,
// checkValidityOfCert true, seal false).
bool authWith(MrvGuiCtx& e, bool askPin, bool selectCertificate)
{
  return e.auth(askPin, false, selectCertificate, true, true, false, nullptr);
}

using TolvoConfEngine = authtest::EngineAuth;
using TolvoConfChoice = choicetest::CertChoice;

TEST_F(TolvoConfEngine, LoadOverTheFilesOnDisk)
{
  writeProfileFile("KONFIGURACJA", "main", std::string());
  ASSERT_FALSE(HasFatalFailure());
  writeSettingsFile(2, 300);
  const std::string settingsFile = ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toStdString();
  loadAndInit();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(QStringLiteral("KONFIGURACJA"), engine->profileName);
  EXPECT_EQ(static_cast<int>(MRVPROFILE_TYPE_PKCS11), engine->profileType);
  EXPECT_EQ(2, engine->settings->GuiPinQueryType);
  EXPECT_EQ(300, engine->settings->GuiKeepPinMinutes);
  EXPECT_NE(nullptr, engine->ctx);
  // No upgrade in the configuration program; only the version refresh of the
  // reader (a file without the build's version text) rewrites the file.
  const std::string after = suitetest::readFile<std::string>(settingsFile);
  EXPECT_EQ(std::string::npos, after.find("GUILASTCONFIGUPDATE")) << after;
  EXPECT_EQ(std::string::npos, after.find("GUIADDGRAPHSIGN")) << after;
  EXPECT_NE(std::string::npos, after.find(std::string("\\SETTINGS\\GUILASTVERSIONLABEL[s] = \"") + kProgramVersion + "\"")) << after;
  EXPECT_NE(std::string::npos, after.find("\\SETTINGS\\GUIKEEPPINMINUTES[l] = 5")) << after;

  // The session works: the token's PIN, asked with the password wording.
  Recorder seen{{kPinMain}};
  guitest::ModalAnswerer answerer(std::ref(seen));
  ASSERT_TRUE(authWith(*engine, true, false));
  EXPECT_EQ(std::vector<QString>{kPasswordPrompt}, seen.prompts);
  EXPECT_TRUE(seen.boxes.empty()) << seen.boxes.front().text.toStdString();
}

struct FixedCase {
  const char* what;
  const char* keyId;  // attribute 7; null: not set
  int selections;
  // The core's refusal that ends the authentication without the PIN
  // question, null when it succeeds.
  const char* refusal;
};

void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.what; }

class TolvoConfFixedCertificate : public TolvoConfChoice, public ::testing::WithParamInterface<FixedCase> {};

// A token of many certificates: the profile's own certificate, even one the
// card check does not find, leaves the choice out; without one the user
// chooses. The working context is authenticated without the PIN question,
// so that a certificate the token does not hold is refused by the core's
// message at once rather than by every task.
TEST_P(TolvoConfFixedCertificate, ChoiceOnlyWithoutTheProfilesCertificate)
{
  const FixedCase& c = GetParam();
  openChoice("choice", c.keyId == nullptr ? std::string() : std::string(c.keyId));
  ASSERT_FALSE(HasFatalFailure());
  engine->settings->chosenCertificateId.clear();
  if (c.keyId != nullptr && c.keyId[0] == '\x99') {
    // The case is the card check's failure (other than a missing card).
    checkTheModule(engine->ctx);
    const int check = mrvCheckIfCardMatchesProfile(engine->ctx);
    ASSERT_NE(0, check);
    ASSERT_NE(43, check);
  }
  Recorder seen;
  seen.pick = QStringLiteral("CN=sign-a");
  guitest::ModalAnswerer answerer(std::ref(seen));
  EXPECT_EQ(c.refusal == nullptr, authWith(*engine, false, true)) << c.what;
  EXPECT_EQ(c.selections, seen.selections) << c.what;
  if (c.refusal == nullptr) {
    EXPECT_TRUE(seen.boxes.empty()) << seen.boxes.front().text.toStdString();
  } else {
    ASSERT_EQ(1u, seen.boxes.size());
    EXPECT_EQ(QString::fromUtf8(c.refusal), seen.boxes[0].text);
    EXPECT_EQ(QMessageBox::Critical, seen.boxes[0].icon);
  }
  EXPECT_TRUE(seen.prompts.empty());
  EXPECT_TRUE(seen.others.empty());
  // The profile's certificate stays; a choice is written to the profile.
  EXPECT_EQ(c.keyId == nullptr ? "\x11" : c.keyId, attr(engine->profile, MRVPROFILE_ATTR_SKEY_ID)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Attribute7, TolvoConfFixedCertificate,
                         ::testing::Values(FixedCase{"set, on the token", "\x11", 0, nullptr},
                                           FixedCase{"set, not on the token", "\x99", 0,
                                                     "Brak klucza odpowiadającego profilowi !!!: na tokenie nie ma "
                                                     "klucza do podpisywania wskazanego w profilu"},
                                           FixedCase{"not set", nullptr, 1, nullptr}),
                         [](const ::testing::TestParamInfo<FixedCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(TolvoConfChoice, NoWarningForACertificateEndingTomorrow)
{
  openChoice("exp1");
  ASSERT_FALSE(HasFatalFailure());
  engine->settings->chosenCertificateId = "\x31";
  Recorder seen;
  guitest::ModalAnswerer answerer(std::ref(seen));
  ASSERT_TRUE(authWith(*engine, false, true));
  EXPECT_TRUE(seen.boxes.empty()) << seen.boxes.front().text.toStdString();
  EXPECT_EQ(0, seen.selections) << "the key identifier chooses";
  // The certificate was chosen: it went to the profile.
  EXPECT_EQ(tokens_->der("/CN=ends-in-1").toStdString(), attr(engine->profile, MRVPROFILE_ATTR_SKEY_CERT));
}

struct WrongCase {
  const char* what;
  bool token;
  const char* right;
  const char* message;
};

void PrintTo(const WrongCase& c, std::ostream* os) { *os << c.what; }

class TolvoConfWrongPin : public TolvoConfEngine, public ::testing::WithParamInterface<WrongCase> {};

TEST_P(TolvoConfWrongPin, MessageThenThePasswordDialogAgain)
{
  const WrongCase& c = GetParam();
  if (c.token)
    openToken("main", 0, 0);
  else
    openFile("full", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  Recorder seen{{kWrongPin, c.right}};
  guitest::ModalAnswerer answerer(std::ref(seen));
  ASSERT_TRUE(authWith(*engine, true, false)) << c.what;
  EXPECT_EQ(std::vector<QString>{QString::fromUtf8(c.message)}, seen.boxTexts()) << c.what;
  EXPECT_EQ((std::vector<QString>{kPasswordPrompt, kPasswordPrompt}), seen.prompts) << c.what;
  EXPECT_EQ(QLatin1String(c.right), engine->cachedPin);
}

INSTANTIATE_TEST_SUITE_P(
    Media, TolvoConfWrongPin,
    ::testing::Values(WrongCase{"token", true, kPinMain, "Wprowadzono nieprawidłowy PIN. "},
                      WrongCase{"key file", false, authtest::kFilePass, "Wprowadzono nieprawidłowe hasło. "}),
    [](const ::testing::TestParamInfo<WrongCase>& i) { return i.param.token ? "token" : "keyFile"; });

}  // namespace
}  // namespace tolvoconftest

#ifdef CLOUD_SERVICE_DOUBLE

namespace tolvoconftest {
namespace {

using remotetest::kRemotePin;
using TolvoConfRemote = remotetest::RemoteToken;

// The remote-signing token is asked through the password dialog; the value
// the signing application refuses is a PIN like any other, and the
// authentication runs at once, without a wait dialog.
TEST_F(TolvoConfRemote, PasswordDialogAndNoApprovalOnThePhone)
{
  start({"--polls", "1"});
  ASSERT_FALSE(HasFatalFailure());
  Recorder seen{{"274905"}};
  guitest::ModalAnswerer answerer(std::ref(seen));
  ASSERT_TRUE(authSign());
  EXPECT_EQ(std::vector<QString>{kPasswordPrompt}, seen.prompts);
  EXPECT_TRUE(seen.others.empty()) << seen.others.front();
  EXPECT_TRUE(seen.boxes.empty()) << seen.boxes.front().text.toStdString();
  EXPECT_TRUE(engine->authenticated);
  EXPECT_FALSE(engine->remotePending);
  EXPECT_EQ(nullptr, engine->acceptDialog);
  // Kept as the signing application keeps a remote PIN.
  EXPECT_EQ(QStringLiteral("274905"), engine->cachedPin);
  EXPECT_EQ(2, engine->settings->GuiPinQueryType);
}

// A PIN asked on the calling thread: the password dialog too, and no wait
// dialog after it.
TEST_F(TolvoConfRemote, PinsOnTheCallingThreadThroughThePasswordDialog)
{
  start({"--polls", "1"});
  ASSERT_FALSE(HasFatalFailure());
  Recorder seen{{kRemotePin}};
  guitest::ModalAnswerer answerer(std::ref(seen));
  EXPECT_EQ(0, engine->askAndStorePins(true));
  EXPECT_EQ(std::vector<QString>{kPasswordPrompt}, seen.prompts);
  EXPECT_TRUE(seen.others.empty()) << seen.others.front();
  EXPECT_TRUE(seen.boxes.empty()) << seen.boxes.front().text.toStdString();
  EXPECT_EQ(nullptr, engine->acceptDialog);
  EXPECT_FALSE(engine->remotePending);
}

TEST_F(TolvoConfRemote, WrongPinIsAPinNotThePhonesPin)
{
  start({"--polls", "1", "--pin", kRemotePin});
  ASSERT_FALSE(HasFatalFailure());
  Recorder seen{{"118822", ""}};
  guitest::ModalAnswerer answerer(std::ref(seen));
  EXPECT_FALSE(authSign());
  EXPECT_EQ((std::vector<QString>{kPasswordPrompt, kPasswordPrompt}), seen.prompts);
  EXPECT_TRUE(seen.others.empty()) << seen.others.front();
  // The service named its refusal: the box says the service failed too.
  EXPECT_EQ(std::vector<QString>{QStringLiteral("Wprowadzono nieprawidłowy PIN. Błąd usługi podpisującej tolvo.")},
            seen.boxTexts());
  EXPECT_FALSE(engine->cachedPin.contains(QLatin1String("118822")));
  EXPECT_FALSE(engine->authenticated);
}

}  // namespace
}  // namespace tolvoconftest

#endif
