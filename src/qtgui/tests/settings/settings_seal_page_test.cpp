// The remote-seal page over an engine with an open session and a profile
// file: when a save stores, stores again or deletes the configuration (read
// back from the file through the core), the address's one trailing backslash,
// and the connection test against the e-seal REST double on 127.0.0.1 with
// the password typed into the real PIN dialog, or cancelled; a service that
// never answers, with the GUI thread running and the wait box's cancel.
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cardservice/PleaseWaitDialog.h"
#include "engine/MrvGuiCtx.h"
#include "engine/auth_fixture.h"
#include "gui_support.h"
#include "settings/SettingsMrvSealWidget.h"
#include "stalled_server.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/tests/net/rest_double.h"

namespace {

constexpr const char* kProfile = "GUI_AUTH_FILE";
constexpr const char* kSealPass = "seal-word-40913";

struct Out {
  char* p = nullptr;
  ~Out()
  {
    if (p != nullptr)
      mrvDeleteBuffer(p, static_cast<long>(std::strlen(p)) + 1);
  }
  std::string str() const { return p != nullptr ? p : ""; }
};

struct Seal {
  int rc = -1;
  std::string address, id, login;
};
Seal sealOf(MrvProfile* p)
{
  Seal s;
  Out a, i, l;
  s.rc = mrvGetVardoConfiguration(p, &a.p, &i.p, &l.p);
  s.address = a.str();
  s.id = i.str();
  s.login = l.str();
  return s;
}

// Answers the PIN dialog with `password` (empty: cancels it) and records the
// message boxes with their icons.
struct Answers {
  explicit Answers(std::string p) : password(std::move(p)) {}
  std::string password;
  int pinDialogs = 0;
  std::vector<QString> texts;
  std::vector<QMessageBox::Icon> icons;
  void operator()(QWidget* w)
  {
    // The wait box of the running test closes by itself.
    if (qobject_cast<PleaseWaitDialog*>(w) != nullptr)
      return;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      texts.push_back(box->text());
      icons.push_back(box->icon());
      box->accept();
      return;
    }
    auto* dialog = qobject_cast<QDialog*>(w);
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("pinEdit"));
    if (dialog == nullptr || edit == nullptr) {
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
      return;
    }
    ++pinDialogs;
    if (password.empty()) {
      dialog->reject();
      return;
    }
    QTest::keyClicks(edit, QString::fromStdString(password));
    QTest::keyClick(edit, Qt::Key_Return);
  }
};

class SealPage : public authtest::EngineAuth {
protected:
  static void SetUpTestSuite()
  {
    EngineAuth::SetUpTestSuite();
    service_ = new resttest::RestDouble();
  }
  static void TearDownTestSuite()
  {
    delete service_;
    service_ = nullptr;
    EngineAuth::TearDownTestSuite();
  }
  void SetUp() override
  {
    EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    // Policy 1: every password is asked again.
    openFile("full", 1, 0);
    ASSERT_FALSE(HasFatalFailure());
    engine->profileMedia = PROFILE_MEDIA_PATH;
    file = home.file("profiles.cfg");
    engine->profileCfgFileName = QString::fromStdString(file);
  }
  void TearDown() override
  {
    page.reset();
    EngineAuth::TearDown();
  }
  void make()
  {
    page.reset(new SettingsMrvSealWidget);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  QLineEdit* edit(const char* name) { return page->findChild<QLineEdit*>(QString::fromLatin1(name)); }
  void fill(const std::string& address, const std::string& id, const std::string& login)
  {
    edit("vardoAddressLineEdit")->setText(QString::fromStdString(address));
    edit("vardoIdLineEdit")->setText(QString::fromStdString(id));
    edit("vardoLoginLineEdit")->setText(QString::fromStdString(login));
  }
  Seal stored() const
  {
    MrvProfile* p = mrvReadProfile(PROFILE_MEDIA_PATH, file.c_str(), kProfile);
    if (p == nullptr)
      return Seal();
    Seal s = sealOf(p);
    mrvDeleteObject(p);
    return s;
  }
  bool profileWritten() const { return QFileInfo::exists(QString::fromStdString(file)); }
  // Runs the test button; the boxes and dialogs it showed.
  Answers test(const std::string& password)
  {
    Answers answers(password);
    guitest::ModalAnswerer modal(std::ref(answers));
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("testConncectionButton")), Qt::LeftButton);
    return answers;
  }

  std::string file;
  std::unique_ptr<SettingsMrvSealWidget> page;
  static inline resttest::RestDouble* service_ = nullptr;
};

TEST_F(SealPage, StoreAndDeleteRules)
{
  struct Case {
    const char* what;
    bool storedBefore;
    bool edit;
    std::string address, id, login;
    bool clear;
    bool written;
    int rc;  // of the configuration read back
    std::string wantAddress, wantId, wantLogin;
  } cases[] = {
      {"nothing stored, nothing touched: nothing written", false, false, "", "", "", false, false, -1, "", "", ""},
      {"a stored configuration is stored again", true, false, "", "", "", false, true, 0, "https://seal.example/api",
       "seal-7", "sealer"},
      {"trimmed, one trailing backslash removed", false, true, "  https://s.example/x\\  ", " id-1 ", " jan ", false,
       true, 0, "https://s.example/x", "id-1", "jan"},
      {"of two trailing backslashes only the last goes", false, true, "https://s.example/x\\\\", "id", "u", false,
       true, 0, "https://s.example/x\\", "id", "u"},
      {"an empty address deletes whatever else is filled", true, true, "   ", "id", "u", false, true, 214, "", "",
       ""},
      {"clear deletes", true, false, "", "", "", true, true, 214, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(QString::fromStdString(file));
    if (c.storedBefore) {
      ASSERT_EQ(0, mrvSetVardoConfiguration(engine->profile, "https://seal.example/api", "seal-7", "sealer"));
    } else {
      mrvDeleteVardoConfiguration(engine->profile);
    }
    make();
    if (c.storedBefore) {
      EXPECT_EQ(QStringLiteral("https://seal.example/api"), edit("vardoAddressLineEdit")->text());
    }
    if (c.edit)
      fill(c.address, c.id, c.login);
    if (c.clear) {
      QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("clearButton")), Qt::LeftButton);
      EXPECT_EQ(QString(), edit("vardoIdLineEdit")->text());
    }
    guitest::ModalAnswerer modal;
    EXPECT_TRUE(page->acceptSettings());
    EXPECT_EQ(0, modal.dialogs);
    EXPECT_EQ(c.written, profileWritten());
    if (!c.written)
      continue;
    const Seal s = stored();
    EXPECT_EQ(c.rc, s.rc);
    EXPECT_EQ(c.wantAddress, s.address);
    EXPECT_EQ(c.wantId, s.id);
    EXPECT_EQ(c.wantLogin, s.login);
    // The page's fields keep what was typed.
    if (c.edit) {
      EXPECT_EQ(QString::fromStdString(c.address), edit("vardoAddressLineEdit")->text());
    }
  }
}

TEST_F(SealPage, ConnectionTestAgainstTheService)
{
  ASSERT_GT(service_->port(), 0);
  service_->scenario("alias", R"({"login/check-login-credentials": {"status": 400}})");
  service_->scenario("login", R"({"login/check-login-credentials": {"status": 401}})");
  service_->scenario("perm", R"({"login/check-login-credentials": {"status": 403}})");
  resttest::TestPki pki;
  SUITE_NEED(pki.ok(), "openssl could not make the test PKI", "openssl");
  resttest::RestDouble untrusted(pki.file("srv.pem"), pki.file("srv.key"));
  ASSERT_GT(untrusted.port(), 0);

  struct Case {
    const char* what;
    std::string address;
    std::string login;
    std::string password;  // empty: the PIN dialog is cancelled
    const char* text;
    QMessageBox::Icon icon;
  } cases[] = {
      {"the service answers", service_->base("ok") + "\\", "sealer", kSealPass,
       "Połączenie z serwerem pieczęci elektronicznej zostało nawiązane", QMessageBox::Information},
      {"wrong login", service_->base("login"), "sealer", kSealPass, "Błędny login lub hasło", QMessageBox::Critical},
      {"unknown key", service_->base("alias"), "sealer", kSealPass, "Błędny identyfikator klucza",
       QMessageBox::Critical},
      {"no right to the key", service_->base("perm"), "sealer", kSealPass, "Brak uprawnień do klucza",
       QMessageBox::Critical},
      {"untrusted certificate", untrusted.base("tls"), "sealer", kSealPass, "Błędny certyfikat SSL",
       QMessageBox::Critical},
      {"port out of range", "http://127.0.0.1:99999/x", "sealer", kSealPass, "Błędny format URL.",
       QMessageBox::Critical},
      {"closed port", "http://127.0.0.1:" + std::to_string(resttest::closedPort()) + "/x", "sealer", kSealPass,
       "Nie udało się rozpoznać adresu serwera.", QMessageBox::Critical},
      {"password cancelled", service_->base("cancel"), "sealer", "", "Brak hasła do pieczęci", QMessageBox::Critical},
      {"a blank user passes and goes as empty", service_->base("blank"), "   ", kSealPass,
       "Połączenie z serwerem pieczęci elektronicznej zostało nawiązane", QMessageBox::Information},
  };
  make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill(c.address, " seal-7 ", c.login);
    const Answers a = test(c.password);
    EXPECT_EQ(1, a.pinDialogs);
    ASSERT_EQ(1u, a.texts.size());
    EXPECT_EQ(QString::fromUtf8(c.text), a.texts[0]);
    EXPECT_EQ(c.icon, a.icons[0]);
  }
  // What reached the service: the trimmed key, the typed credentials, the
  // address without its backslash; nothing without a password.
  const auto seen = service_->seen("ok", "login/check-login-credentials");
  EXPECT_EQ(resttest::quoted("seal-7"), seen.at("query.alias"));
  EXPECT_EQ(std::string("[\"sealer\", \"") + kSealPass + "\"]", seen.at("auth"));
  EXPECT_EQ(std::string("[\"\", \"") + kSealPass + "\"]",
            service_->seen("blank", "login/check-login-credentials").at("auth"));
  EXPECT_EQ(0, service_->count("cancel", "login/check-login-credentials"));
  // The test writes no profile file, and the password went with the test's
  // own context: the working context holds none.
  EXPECT_FALSE(profileWritten());
  EXPECT_FALSE(engine->ctx->pins[MRVctx::pinSlot(64)].stored);
}

// The shown wait box's cancel button, while it can be clicked.
QPushButton* waitBoxCancel()
{
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<PleaseWaitDialog*>(w);
    QPushButton* button = box != nullptr ? box->findChild<QPushButton*>(QStringLiteral("cancelButton")) : nullptr;
    if (button != nullptr && box->isVisible() && button->isVisible() && button->isEnabled())
      return button;
  }
  return nullptr;
}

TEST_F(SealPage, StalledServiceLeavesTheGuiRunningAndCancelEndsTheTestThenATestWorks)
{
  guitest::StalledServer stalled;
  ASSERT_GT(stalled.port(), 0);
  make();
  fill(stalled.url("/x"), "seal-7", "sealer");
  QScreen* screen = page->screen();
  ASSERT_NE(nullptr, screen);
  const QRect area = page->frameGeometry();
  const QImage before = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();

  // Over a second of a stalled call the timer keeps firing and the screen
  // shows the wait box over the page; then its cancel is clicked.
  guitest::StepShots shots;
  int ticks = 0;
  int ticksAtBox = -1;
  QImage during;
  QElapsedTimer sinceCancel;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    QPushButton* cancel = waitBoxCancel();
    if (cancel == nullptr || sinceCancel.isValid())
      return;
    if (ticksAtBox < 0)
      ticksAtBox = ticks;
    if (ticks - ticksAtBox == 10)
      during = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    if (ticks - ticksAtBox == 50) {
      shots.shoot(nullptr, QStringLiteral("waiting"));
      sinceCancel.start();
      cancel->click();
    }
  });
  timer.start();
  const Answers a = test(kSealPass);
  const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
  timer.stop();
  EXPECT_EQ(1, a.pinDialogs);
  ASSERT_GE(ticksAtBox, 0) << "no cancellable wait box while the service stalled";
  ASSERT_GE(afterCancel, 0) << "the test ended before the cancel";
  EXPECT_LT(afterCancel, 1000) << "the test ended " << afterCancel << " ms after the cancel";
  EXPECT_GE(ticks - ticksAtBox, 50) << "the GUI thread's timer stood still";
  EXPECT_FALSE(during.isNull());
  EXPECT_NE(before, during) << "the screen did not change while the test waited";
  // A cancelled test shows no result.
  EXPECT_TRUE(a.texts.empty()) << a.texts[0].toStdString();

  // The abandoned call ends when its server goes; the next test works.
  stalled.stop();
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
  fill(service_->base("again"), "seal-7", "sealer");
  const Answers next = test(kSealPass);
  ASSERT_EQ(1u, next.texts.size());
  EXPECT_EQ(QString::fromUtf8("Połączenie z serwerem pieczęci elektronicznej zostało nawiązane"), next.texts[0]);
  EXPECT_EQ(1, service_->count("again", "login/check-login-credentials"));
}

TEST_F(SealPage, MissingFieldsAskNothing)
{
  make();
  struct Case {
    const char* what;
    std::string address, id, login;
  } cases[] = {
      {"no address", "  ", "id", "u"},
      {"no key", "http://127.0.0.1:1/x", " ", "u"},
      {"no user", "http://127.0.0.1:1/x", "id", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill(c.address, c.id, c.login);
    const Answers a = test(kSealPass);
    EXPECT_EQ(0, a.pinDialogs);
    ASSERT_EQ(1u, a.texts.size());
    EXPECT_EQ(QString::fromUtf8("Uzupełnij wszystkie pola konfiguracji serwera"), a.texts[0]);
    EXPECT_EQ(QMessageBox::Critical, a.icons[0]);
  }
}

// The page's frame names what the user configures, in no internal word.
TEST_F(SealPage, FrameTitleNamesTheSealServer)
{
  make();
  const QList<QGroupBox*> boxes = page->findChildren<QGroupBox*>();
  ASSERT_EQ(1, boxes.size());
  EXPECT_EQ(QString::fromUtf8("Konfiguracja serwera pieczęci"), boxes[0]->title());
  EXPECT_FALSE(boxes[0]->title().contains(QStringLiteral("vardo"), Qt::CaseInsensitive));
}

TEST(SealPageTexts, EveryCodeHasItsText)
{
  // 106 takes the client's full time limit against a silent peer; its text
  // is checked here with the codes the service does not produce on demand.
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {106, "Przekroczony czas oczekiwania."},   {204, "Wystąpił błąd podczas połączenia"},
      {211, "Wystąpił błąd podczas połączenia"}, {219, "Błąd połączenia przy pomocy SSL"},
      {222, "Zbyt duży rozmiar podpisu."},       {214, "Nieznany błąd"},
      {-1, "Nieznany błąd"},                     {1, "Nieznany błąd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QString::fromUtf8(c.text), SettingsMrvSealWidget::resultText(c.code)) << c.code;
}

}  // namespace
