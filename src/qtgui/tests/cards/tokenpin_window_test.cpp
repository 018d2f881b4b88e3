// The token PIN window: its tree read on the worker, the PIN change through
// the change-PIN dialog and, for an IDPrime card, the offer to change the
// other token's PIN alike. SoftHSM behind the IDPrime stand-in (its readers
// named per card, the signature PIN's reader with the suffix the cards show),
// pkcs11-tool on SoftHSM as the independent check.
#include <QAction>
#include <QStatusBar>
#include <QStandardItemModel>
#include <QTest>

#include <string>
#include <vector>

#include "cards/ChangeTokenPinWindow.h"
#include "cards/Pkcs11Utils.h"
#include "changepin_fixture.h"
#include "documents/TokenTreeView.h"
#include "idprime_module_fixture.h"
#include "mainwindow/GuiConstants.h"
#include "signcert.h"
#include "vendor_module_fixture.h"

namespace {

using changepintest::Box;
using changepintest::type;

constexpr const char* kCardPin = "111111";
constexpr const char* kSignaturePin = "222222";

// The stand-in with reader names: "<card> Reader" for the card PIN's token
// and "<card> Reader (Digital Signature Pin)" for the signature PIN's.
std::string withReaders()
{
  std::string source = cardtest::kIdPrimeSource;
  const std::string slotInfo = R"C(
static CK_RV slotInfo(CK_SLOT_ID slot, CK_SLOT_INFO *info) {
  CK_RV rv = real.C_GetSlotInfo(slot, info);
  CK_TOKEN_INFO t;
  if (rv != CKR_OK || !(info->flags & CKF_TOKEN_PRESENT) || real.C_GetTokenInfo(slot, &t) != CKR_OK) return rv;
  char label[33]; memcpy(label, t.label, 32); label[32] = 0;
  for (int i = 31; i >= 0 && label[i] == ' '; --i) label[i] = 0;
  size_t n = strlen(label);
  int sig = n > 4 && strcmp(label + n - 4, "-sig") == 0;
  if (sig) label[n - 4] = 0;
  char shown[80]; snprintf(shown, sizeof shown, sig ? "%s Reader (Digital Signature Pin)" : "%s Reader", label);
  put(info->slotDescription, sizeof info->slotDescription, shown);
  return CKR_OK;
}
)C";
  const std::string anchor = "static unsigned char extList[400];";
  source.insert(source.find(anchor), slotInfo);
  const std::string wire = "ours.C_SetPIN = setPin;";
  source.insert(source.find(wire) + wire.size(), " ours.C_GetSlotInfo = slotInfo;");
  return source;
}

// Answers the window's dialogs: the change-PIN dialog gets the PINs and OK,
// the question `answer`, every other box OK; everything is recorded.
struct Answers {
  QString oldPin, newPin;
  QMessageBox::StandardButton answer = QMessageBox::Yes;
  bool cancel = false;  // the dialog is cancelled instead
  std::vector<Box> boxes;
  int dialogs = 0;

  guitest::ModalAnswerer::Handler handler()
  {
    return [this](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        boxes.push_back(changepintest::seen(box));
        if (box->standardButtons() & QMessageBox::Yes) {
          EXPECT_EQ(QMessageBox::Yes, box->standardButton(box->defaultButton()));
          box->button(answer)->click();
        } else {
          box->accept();
        }
        return;
      }
      if (auto* dialog = qobject_cast<ChangePinDialog*>(w)) {
        ++dialogs;
        if (cancel) {
          QTimer::singleShot(0, dialog, [dialog] {
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
          });
          return;
        }
        type(dialog, oldPin, newPin, newPin);
        QTimer::singleShot(0, changepintest::okButton(dialog), &QPushButton::click);
      }
      // The window itself and its wait dialog stay.
    };
  }
};

// A shown window whose first refresh has been applied.
std::unique_ptr<ChangeTokenPinWindow> openWindow()
{
  std::unique_ptr<ChangeTokenPinWindow> window(new ChangeTokenPinWindow(nullptr));
  window->show();
  auto* tree = window->findChild<TokenTreeView*>(QStringLiteral("treeView"));
  EXPECT_TRUE(guitest::spinUntil([&] {
    bool waiting = false;
    for (QWidget* w : QApplication::topLevelWidgets())
      waiting = waiting || (qobject_cast<PleaseWaitDialog*>(w) != nullptr && w->isVisible());
    return !waiting && tree->model() != nullptr && tree->model()->rowCount() > 0;
  }));
  return window;
}

// Selects the row of the token of that label, as the user clicks it.
::testing::AssertionResult selectToken(ChangeTokenPinWindow& window, const QString& tokenLabel)
{
  auto* tree = window.findChild<TokenTreeView*>(QStringLiteral("treeView"));
  QAbstractItemModel* model = tree->model();
  for (int r = 0; r < model->rowCount(); ++r) {
    const QModelIndex slot = model->index(r, 0);
    for (int t = 0; t < model->rowCount(slot); ++t) {
      const QModelIndex token = model->index(t, 0, slot);
      const auto info = token.data(tokentree::TokenInfoRole).value<QSharedPointer<CK_TOKEN_INFO>>();
      if (info && QString::fromUtf8(reinterpret_cast<const char*>(info->label), sizeof info->label).trimmed() ==
                      tokenLabel) {
        tree->selectionModel()->setCurrentIndex(token, QItemSelectionModel::ClearAndSelect);
        return ::testing::AssertionSuccess();
      }
    }
  }
  return ::testing::AssertionFailure() << "no token " << tokenLabel.toStdString();
}

QAction* changePinAction(ChangeTokenPinWindow& window)
{
  return window.findChild<QAction*>(QStringLiteral("changePinAction"));
}

class TokenPinIdPrime : public cardtest::IdPrimeModule {
protected:
  void SetUp() override
  {
    cardtest::IdPrimeModule::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    suitetest::writeFile(dir.file("readers.c"), withReaders());
    readersPath = dir.file("libIDPrimePKCS11-readers.so");
    std::string out;
    ASSERT_TRUE(suitetest::run(dir,
                               std::string("cc -shared -fPIC -O1 -w -I/usr/include/p11-kit-1 -o '") + readersPath +
                                   "' readers.c -DSOFTHSM_PATH='\"" + cardtest::kSoftHsm + "\"' -ldl",
                               out))
        << out;
    readers = dlopen(readersPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(nullptr, readers) << dlerror();
    set = reinterpret_cast<void (*)(const char*, long)>(dlsym(readers, "idp_set"));
    get = reinterpret_cast<long (*)(const char*)>(dlsym(readers, "idp_get"));
    ASSERT_TRUE(set != nullptr && get != nullptr);
    engine.reset(new changepintest::ProfileEngine);
    ASSERT_TRUE(engine->setModules(readersPath));
    engine->engine->pkcs11LibraryPath = QString::fromStdString(readersPath);
  }
  void TearDown() override
  {
    engine.reset();
    cardtest::IdPrimeModule::TearDown();
  }
  // pkcs11-tool logs in on SoftHSM's token of exactly that label (its
  // --token-label takes the first label that begins so).
  bool logsIn(const std::string& softHsmLabel, const std::string& pin)
  {
    std::string listing;
    const std::string slot = tool("-L", listing) ? changepintest::slotOfLabel(listing, softHsmLabel) : std::string();
    EXPECT_FALSE(slot.empty()) << "no SoftHSM token " << softHsmLabel << "\n" << listing;
    return !slot.empty() && tool("--slot " + slot + " --login --pin '" + pin + "' -O");
  }

  std::string readersPath;
  void* readers = nullptr;
  std::unique_ptr<changepintest::ProfileEngine> engine;
};

TEST_F(TokenPinIdPrime, SecondPinOfTheCardIsOfferedAndChangedAlike)
{
  const std::string tail =
      "\nJeśli nie użyłeś opcji „zaawansowanych” przy aktywacji karty, to oba PINy są takie same. Jeśli chcesz, "
      "aby tak pozostało kliknij TAK.";
  struct Case {
    const char* what;
    const char* chosen;        // the token the user changes, on a card "card"
    const char* otherPin;      // the other token's PIN before
    QMessageBox::StandardButton answer;
    std::string question, result;
    const char* otherAfter;    // the other token's PIN after
  };
  const Case cases[] = {
      {"card PIN, yes, same PINs", "card", kCardPin, QMessageBox::Yes,
       "Zmieniłeś PIN do karty. Czy chcesz też zmienić PIN do podpisu?", "PIN'y do podpisu i karty zostały zmienione",
       "333333"},
      {"card PIN, yes, signature PIN differs", "card", kSignaturePin, QMessageBox::Yes,
       "Zmieniłeś PIN do karty. Czy chcesz też zmienić PIN do podpisu?",
       "Nie zmieniono PINu do podpisu, ponieważ ma on inną wartość niż PIN do karty. Jeśli znasz PIN do podpisu, "
       "możesz go zmienić poprzez klawisz \"Zmień PIN\"",
       kSignaturePin},
      {"card PIN, no", "card", kCardPin, QMessageBox::No,
       "Zmieniłeś PIN do karty. Czy chcesz też zmienić PIN do podpisu?",
       "Zmieniono PIN do karty. Karta jest zabezpieczona również PINem do podpisu, który nie został zmieniony.",
       kCardPin},
      {"signature PIN, yes, card PIN differs", "card (Digital", kSignaturePin, QMessageBox::Yes,
       "Zmieniłeś PIN do podpisu. Czy chcesz też zmienić PIN do karty?",
       "Nie zmieniono PINu do karty, ponieważ ma on inną wartość niż PIN do podpisu. Jeśli znasz PIN do karty, "
       "możesz go zmienić poprzez klawisz \"Zmień PIN\"",
       kSignaturePin},
  };
  guitest::StepShots shots;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 23 characters: the signature PIN's token label, cut to the token
    // record's 32 bytes, ends in " (Digital" as on the cards.
    std::string name = "card-" + std::to_string(++n);
    name.resize(23, 'x');
    const bool signatureFirst = std::string(c.chosen).find("Digital") != std::string::npos;
    // The chosen token's PIN is 111111; the other one's as the case says.
    ASSERT_TRUE(signatureFirst ? makeCard(name, c.otherPin, kCardPin) : makeCard(name, kCardPin, c.otherPin));
    const std::string chosen = signatureFirst ? name + " (Digital" : name;
    const std::string chosenSoftHsm = signatureFirst ? name + "-sig" : name;
    const std::string otherSoftHsm = signatureFirst ? name : name + "-sig";

    auto window = openWindow();
    ASSERT_TRUE(selectToken(*window, QString::fromStdString(chosen)));
    ASSERT_TRUE(changePinAction(*window)->isEnabled());
    if (n == 1)
      shots.shoot(window.get(), QStringLiteral("token-selected"));
    Answers answers;
    answers.oldPin = QString::fromLatin1(kCardPin);
    answers.newPin = QStringLiteral("333333");
    answers.answer = c.answer;
    {
      guitest::ModalAnswerer answerer(answers.handler());
      changePinAction(*window)->trigger();
    }
    EXPECT_EQ(1, answers.dialogs);
    ASSERT_EQ(3u, answers.boxes.size());
    EXPECT_EQ("PIN zmieniony.", answers.boxes[0].text);
    EXPECT_EQ(c.question + tail, answers.boxes[1].text);
    EXPECT_EQ(QMessageBox::Question, answers.boxes[1].icon);
    EXPECT_EQ(c.result, answers.boxes[2].text);
    EXPECT_EQ(QMessageBox::Information, answers.boxes[2].icon);
    window->close();
    window.reset();
    p11.deinitLibrary();
    PKCS11Device::unloadHandles();

    EXPECT_TRUE(logsIn(chosenSoftHsm, "333333"));
    EXPECT_TRUE(logsIn(otherSoftHsm, c.otherAfter));
  }
}

TEST_F(TokenPinIdPrime, TreeSelectionDecidesWhetherThePinCanBeChanged)
{
  ASSERT_TRUE(makeCard("tree", kCardPin, kSignaturePin));
  auto window = openWindow();
  auto* tree = window->findChild<TokenTreeView*>(QStringLiteral("treeView"));
  QAbstractItemModel* model = tree->model();
  // Fully expanded, a reader with its token selected.
  const QModelIndex first = model->index(0, 0);
  EXPECT_TRUE(tree->isExpanded(first));
  ASSERT_TRUE(tree->currentIndex().isValid());
  EXPECT_TRUE(tree->currentIndex().parent().isValid()) << "the token under the first reader is current";
  // The window opens on the card's token, not on SoftHSM's free slot (a
  // token without a name): its page shows the token's name.
  const auto opened = tree->currentIndex().data(tokentree::TokenInfoRole).value<QSharedPointer<CK_TOKEN_INFO>>();
  ASSERT_TRUE(opened);
  EXPECT_NE(0u, opened->flags & CKF_TOKEN_INITIALIZED);
  const QString openedLabel =
      QString::fromUtf8(reinterpret_cast<const char*>(opened->label), sizeof opened->label).trimmed();
  EXPECT_FALSE(openedLabel.isEmpty());
  EXPECT_EQ(openedLabel, changepintest::label(window.get(), "tokenName")->text());
  EXPECT_TRUE(changePinAction(*window)->isEnabled());

  ASSERT_TRUE(selectToken(*window, QStringLiteral("tree")));
  EXPECT_TRUE(changePinAction(*window)->isEnabled());
  EXPECT_EQ(QStringLiteral("tree"), changepintest::label(window.get(), "tokenName")->text());
  EXPECT_EQ(QStringLiteral("IDP0000000000000"), changepintest::label(window.get(), "serialNumber")->text());
  // SoftHSM knows none of its memory sizes (CK_UNAVAILABLE_INFORMATION): a
  // dash, never the value as a number of bytes.
  for (const char* memory : {"privateMemoryTotal", "privateMemoryFree", "publicMemoryTotal", "publicMemoryFree"})
    EXPECT_EQ(QStringLiteral("-"), changepintest::label(window.get(), memory)->text()) << memory;
  EXPECT_EQ(QStringLiteral("4"), changepintest::label(window.get(), "pinMinLength")->text());
  // A reader disables it.
  const QModelIndex reader = tree->currentIndex().parent();
  ASSERT_TRUE(reader.isValid());
  tree->selectionModel()->setCurrentIndex(reader, QItemSelectionModel::ClearAndSelect);
  EXPECT_FALSE(changePinAction(*window)->isEnabled());
  EXPECT_EQ(QStringLiteral("tree Reader"), changepintest::label(window.get(), "slotDescription")->text());
}

TEST_F(TokenPinIdPrime, ModuleThatDoesNotLoadIsToldOnceInTheWindowsLife)
{
  ASSERT_TRUE(makeCard("warn", kCardPin, kSignaturePin));
  const std::string page = DALVON_DOWNLOAD_PAGE;
  struct Case {
    const char* what;
    std::string modules;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"IDPrime module first", "/nonexistent/libIDPrimePKCS11.so;/nonexistent/libkarvenp11.so;" + readersPath,
       {"Błąd podczas inicjowania biblioteki PKCS#11. /nonexistent/libIDPrimePKCS11.so. Proszę zainstalować "
        "oprogramowanie SAC ze strony " + page}},
      {"the suite's module", "/nonexistent/libkarvenp11.so;" + readersPath,
       {"Błąd podczas inicjowania biblioteki PKCS#11. /nonexistent/libkarvenp11.so. Proszę zainstalować "
        "oprogramowanie KARVEN ze strony " + page}},
      // Another module takes the one warning without a word.
      {"another module first", "missing.so;/nonexistent/libkarvenp11.so;" + readersPath, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(engine->setModules(c.modules));
    std::vector<Box> boxes;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        boxes.push_back(changepintest::seen(box));
        box->accept();
      }
    });
    auto window = openWindow();
    // Later refreshes stay silent.
    window->findChild<QAction*>(QStringLiteral("refreshAction"))->trigger();
    guitest::spinUntil([] { return false; }, 1500);
    std::vector<std::string> texts;
    for (const Box& b : boxes)
      texts.push_back(b.text);
    EXPECT_EQ(c.warnings, texts);
    for (const Box& b : boxes)
      EXPECT_EQ(QMessageBox::Warning, b.icon);
    window->close();
  }
}

TEST_F(TokenPinIdPrime, ClosingDuringTheFirstRefreshDropsItsResult)
{
  ASSERT_TRUE(makeCard("late", kCardPin, kSignaturePin));
  std::unique_ptr<ChangeTokenPinWindow> window(new ChangeTokenPinWindow(nullptr));
  window->show();
  EXPECT_EQ(QByteArray("1"), qgetenv("KARVEN_PKCS11_ENABLE_LOGGING")) << "showing switches the logging on";
  // Closed before the event loop delivered the first refresh.
  window->close();
  EXPECT_TRUE(qgetenv("KARVEN_PKCS11_ENABLE_LOGGING").isEmpty());
  EXPECT_TRUE(qgetenv("KARVEN_PKCS11_LOG_FILE_NAME").isEmpty());
  // The late result changes nothing, and the wait dialog still goes.
  EXPECT_TRUE(guitest::spinUntil([] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<PleaseWaitDialog*>(w) != nullptr)
        return false;
    return true;
  }));
  auto* tree = window->findChild<TokenTreeView*>(QStringLiteral("treeView"));
  EXPECT_TRUE(tree->model() == nullptr || tree->model()->rowCount() == 0);
  EXPECT_EQ(QStringLiteral("Brak karty"), window->statusBar()->currentMessage());
}

// The suite's module: the dialog changes the PIN and the window asks nothing.
class TokenPinKarven : public cardtest::VendorModule {
protected:
  void prepare() override
  {
    engine.reset(new changepintest::ProfileEngine);
    ASSERT_TRUE(engine->setModules(path));
    engine->engine->pkcs11LibraryPath = QString::fromStdString(path);
    usualCard(3);
  }
  void TearDown() override
  {
    engine.reset();
    cardtest::VendorModule::TearDown();
  }
  std::unique_ptr<changepintest::ProfileEngine> engine;
};

CK_RV pinChanged(CK_SESSION_HANDLE, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR, CK_ULONG) { return CKR_OK; }

TEST_F(TokenPinKarven, ChangeEndsWithTheDialog)
{
  auto window = openWindow();
  std::shared_ptr<PKCS11LibInfo> record;
  ASSERT_TRUE(PKCS11Device::getHandle(path.c_str(), record) && record);
  record->functions.C_SetPIN = &pinChanged;
  ASSERT_TRUE(selectToken(*window, QStringLiteral("fake token")));
  Answers answers;
  answers.oldPin = QStringLiteral("1234");
  answers.newPin = QStringLiteral("5678");
  {
    guitest::ModalAnswerer answerer(answers.handler());
    changePinAction(*window)->trigger();
  }
  EXPECT_EQ(1, answers.dialogs);
  ASSERT_EQ(1u, answers.boxes.size());
  EXPECT_EQ("PIN zmieniony.", answers.boxes[0].text);
  // The periodic refresh runs again after the change.
  QTimer* refresh = nullptr;
  for (QTimer* t : window->findChildren<QTimer*>())
    if (t->interval() == 50000)
      refresh = t;
  ASSERT_NE(nullptr, refresh);
  EXPECT_TRUE(refresh->isActive());

  // Cancelled: nothing is asked, and the refresh runs on.
  Answers cancelled;
  cancelled.cancel = true;
  {
    guitest::ModalAnswerer answerer(cancelled.handler());
    changePinAction(*window)->trigger();
  }
  EXPECT_EQ(1, cancelled.dialogs);
  EXPECT_TRUE(cancelled.boxes.empty());
  EXPECT_TRUE(refresh->isActive());
}

// Another maker's module (SoftHSM) in the profile: the PIN of the token the
// window shows is changed through the dialog, which finds that token in the
// module the window found it in; pkcs11-tool logs in with the new PIN only.
class TokenPinSoftHsm : public cardtest::SoftHsmTest {
protected:
  void SetUp() override
  {
    cardtest::SoftHsmTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    engine.reset(new changepintest::ProfileEngine);
    ASSERT_TRUE(engine->setModules(cardtest::kSoftHsm));
    engine->engine->pkcs11LibraryPath = hsmPath;
    ASSERT_TRUE(makeToken("zmiana", "123456"));
  }
  void TearDown() override
  {
    engine.reset();
    cardtest::SoftHsmTest::TearDown();
  }
  std::unique_ptr<changepintest::ProfileEngine> engine;
};

TEST_F(TokenPinSoftHsm, PinOfTheShownTokenIsChanged)
{
  auto window = openWindow();
  ASSERT_TRUE(selectToken(*window, QStringLiteral("zmiana")));
  ASSERT_TRUE(changePinAction(*window)->isEnabled());
  Answers answers;
  answers.oldPin = QStringLiteral("123456");
  answers.newPin = QStringLiteral("654321");
  {
    guitest::ModalAnswerer answerer(answers.handler());
    changePinAction(*window)->trigger();
  }
  EXPECT_EQ(1, answers.dialogs);
  ASSERT_EQ(1u, answers.boxes.size());
  EXPECT_EQ("PIN zmieniony.", answers.boxes[0].text);
  window->close();
  window.reset();
  Pkcs11Utils::Instance().deinitLibrary();
  PKCS11Device::unloadHandles();
  EXPECT_TRUE(tool("--token-label zmiana --login --pin 654321 -O"));
  EXPECT_FALSE(tool("--token-label zmiana --login --pin 123456 -O"));
}

// The window's own PIN helpers reach the token through the client's PIN
// operations: a change logs in with the new PIN only, a wrong or missing PIN
// changes nothing, and the PUK (the security officer's PIN) sets a new one.
class TokenPinHelpers : public cardtest::SoftHsmTest {};

TEST_F(TokenPinHelpers, ChangeAndUnblockGoThroughTheClient)
{
  ASSERT_TRUE(makeToken("helpers", "1111"));
  auto logsIn = [&](const char* pin) {
    return tool(std::string("--token-label helpers --login --pin ") + pin + " -O");
  };
  struct Case {
    const char* what;
    bool unblock;
    const char* secret;  // current PIN, or the PUK
    const char* next;
    int code;
    const char* pinAfter;
  };
  const Case cases[] = {
      {"change", false, "1111", "2222", P11U_OK, "2222"},
      {"change with a wrong PIN", false, "1111", "3333", 3, "2222"},
      {"change without a new PIN", false, "2222", "", P11U_ERROR, "2222"},
      {"unblock with a wrong PUK", true, "00000000", "4444", 3, "2222"},
      {"unblock with the PUK", true, cardtest::kSoftHsmSoPin, "4444", P11U_OK, "4444"},
  };
  std::string previous = "1111";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray secret(c.secret), next(c.next);
    const int rc = c.unblock ? cardwindows::unblockUserPin(hsmPath, 0, secret, next)
                             : cardwindows::changeUserPin(hsmPath, 0, secret, next);
    EXPECT_EQ(c.code, rc);
    PKCS11Device::unloadHandles();
    EXPECT_TRUE(logsIn(c.pinAfter));
    if (previous != c.pinAfter) {
      EXPECT_FALSE(logsIn(previous.c_str()));
    }
    previous = c.pinAfter;
  }
  EXPECT_EQ(P11U_NO_CARD, cardwindows::changeUserPin(hsmPath, 3, "4444", "5555"));
  PKCS11Device::unloadHandles();
  EXPECT_TRUE(logsIn("4444"));
}

}  // namespace
