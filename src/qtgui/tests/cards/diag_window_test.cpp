// The card diagnostics window over SoftHSM behind the rewriting module (its
// readers named "A reader" (alpha, two certificates), "B reader" (beta) and
// "C reader" (the free slot)): the element shown after each refresh, the
// token page's fields, the action rules, saving a certificate (checked with
// openssl), the one module warning of a window's life, the logging switch,
// the PC/SC view without a reader service, the admin-PIN download without a
// card service, closing during a forced refresh, and the window's end (no
// refresh thread left, the modules finalised).
#include <dlfcn.h>

#include <QAction>
#include <QLabel>
#include <QMutex>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>
#include <string>

#include "cards/CardDiagnosticMainWindow.h"
#include "cards/RefreshPkcs11DataWorker.h"
#include "diag_module_fixture.h"
#include "diag_window_support.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/tests/tls/tls_peer.h"
#include "window_walk.h"

namespace {

using diagtest::child;
using diagtest::currentPage;

class DiagWindow : public cardtest::DiagModule {
protected:
  void SetUp() override
  {
    cardtest::DiagModule::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    const std::string tool = std::string("pkcs11-tool --module ") + cardtest::kSoftHsm;
    const std::string failed = suitetest::runAll(
        dir, {std::string("softhsm2-util --init-token --free --label alpha --so-pin ") + cardtest::kSoftHsmSoPin +
                  " --pin 123456",
              std::string("softhsm2-util --init-token --free --label beta --so-pin ") + cardtest::kSoftHsmSoPin +
                  " --pin 123456",
              "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout a.key -subj /CN=one "
              "-days 30 -out one.pem && openssl x509 -in one.pem -outform DER -out one.der",
              "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout b.key -subj /CN=two "
              "-days 30 -out two.pem && openssl x509 -in two.pem -outform DER -out two.der",
              tool + " --token-label alpha --login --pin 123456 --write-object one.der --type cert --label second "
                     "--id 01",
              tool + " --token-label alpha --login --pin 123456 --write-object two.der --type cert --label first "
                     "--id 02"});
    ASSERT_TRUE(failed.empty()) << failed;
    // The slots' positions by their tokens, named for a fixed tree order.
    std::string listing;
    ASSERT_TRUE(tool_("-L", listing)) << listing;
    int position = 0;
    for (std::size_t at = listing.find("token label"); at != std::string::npos;
         at = listing.find("token label", at + 1), ++position) {
      const std::size_t colon = listing.find(':', at);
      const std::string label = QString::fromStdString(listing.substr(colon + 1, listing.find('\n', at) - colon - 1))
                                    .trimmed()
                                    .toStdString();
      if (label == "alpha")
        alpha = std::to_string(position);
      else if (label == "beta")
        beta = std::to_string(position);
    }
    // The free slot's token shows no label line: the position left.
    for (const char* p : {"0", "1", "2"})
      if (alpha != p && beta != p)
        freeSlot = p;
    ASSERT_TRUE(!alpha.empty() && !beta.empty() && !freeSlot.empty()) << listing;
    set("desc." + alpha, "A reader");
    set("desc." + beta, "B reader");
    set("desc." + freeSlot, "C reader");

    engine.reset(new MrvGuiCtx);
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    engine->settings->DontUseNativeFileDialogs = true;
    profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, profile);
    engine->profile = profile;
    setModules(path());
  }
  void TearDown() override
  {
    window.reset();
    if (engine)
      engine->profile = nullptr;
    if (profile != nullptr)
      mrvDeleteObject(profile);
    engine.reset();
    cardtest::DiagModule::TearDown();
  }
  bool tool_(const std::string& arguments, std::string& out) { return tool(arguments, out); }

  void setModules(const QString& list)
  {
    const QByteArray bytes = list.toUtf8();
    ASSERT_EQ(0, mrvSetProfileAttr(profile, MRVPROFILE_ATTR_PKCS11_LIB_LIST, bytes.constData(), bytes.size()));
  }

  // A shown window after its first refresh.
  void open()
  {
    window.reset(new CardDiagnosticMainWindow(&mutex));
    results.reset(new diagtest::Results(window.get()));
    window->show();
    ASSERT_TRUE(results->waitFor()) << "no refresh result";
    tree = child<TokenTreeView>(window.get(), "treeView");
    toolBar = child<CardDiagnosticToolBar>(window.get(), "toolBar");
    ASSERT_TRUE(tree != nullptr && toolBar != nullptr);
  }
  void refresh()
  {
    window->forceRefreshView();
    ASSERT_TRUE(results->waitFor()) << "no refresh result";
  }
  QModelIndex row(int reader, int token = -1, int certificate = -1) const
  {
    QModelIndex i = tree->model()->index(reader, 0);
    if (token >= 0)
      i = tree->model()->index(token, 0, i);
    if (certificate >= 0)
      i = tree->model()->index(certificate, 0, i);
    return i;
  }
  QString text(const char* label) const
  {
    auto* l = child<QLabel>(window.get(), label);
    return l != nullptr ? l->text() : QString();
  }
  bool shown(const char* label) const
  {
    auto* l = child<QLabel>(window.get(), label);
    return l != nullptr && l->isVisibleTo(window.get());
  }
  // The texts of the certificate panel's rows, joined.
  QString certificatePanel() const
  {
    QString all;
    auto* panel = child<QTreeWidget>(window.get(), "treeWidget");
    for (QTreeWidgetItemIterator it(panel); *it; ++it)
      all += (*it)->text(0) + QLatin1Char('\n');
    return all;
  }

  std::unique_ptr<MrvGuiCtx> engine;
  MrvProfile* profile = nullptr;
  QMutex mutex;
  std::unique_ptr<CardDiagnosticMainWindow> window;
  std::unique_ptr<diagtest::Results> results;
  TokenTreeView* tree = nullptr;
  CardDiagnosticToolBar* toolBar = nullptr;
  std::string alpha, beta, freeSlot;
  diagtest::Answerer answerer;
};

// After the first refresh the first certificate of the tree is shown; the
// tree has no selection and saving is off until the user selects it. The
// shown element is found again by each later refresh: certificate, token,
// slot.
TEST_F(DiagWindow, ShownElementFoundAgainAfterRefresh)
{
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), window->windowTitle());
  EXPECT_EQ(Qt::ApplicationModal, window->windowModality());
  EXPECT_FALSE(toolBar->actions().contains(toolBar->registerAction)) << "the register action is never shown";
  ASSERT_EQ(3, tree->model()->rowCount());
  EXPECT_EQ(QStringLiteral("Certyfikat : first"), row(0, 0, 0).data().toString());
  EXPECT_EQ(QStringLiteral("certificatePage"), currentPage(window.get()));
  EXPECT_TRUE(certificatePanel().contains(QLatin1String("two"))) << certificatePanel().toStdString();
  EXPECT_FALSE(tree->selectionModel()->hasSelection());
  EXPECT_FALSE(toolBar->saveAction->isEnabled());

  // The second certificate, selected, stays shown over a refresh.
  diagtest::select(tree, row(0, 0, 1));
  EXPECT_TRUE(toolBar->saveAction->isEnabled());
  EXPECT_TRUE(certificatePanel().contains(QLatin1String("one")));
  ASSERT_NO_FATAL_FAILURE(refresh());
  EXPECT_TRUE(certificatePanel().contains(QLatin1String("one"))) << certificatePanel().toStdString();
  EXPECT_FALSE(tree->selectionModel()->hasSelection());
  EXPECT_FALSE(toolBar->saveAction->isEnabled());

  diagtest::select(tree, row(1, 0));
  EXPECT_EQ(QStringLiteral("tokenPage"), currentPage(window.get()));
  ASSERT_NO_FATAL_FAILURE(refresh());
  EXPECT_EQ(QStringLiteral("tokenPage"), currentPage(window.get()));
  EXPECT_EQ(QStringLiteral("beta"), text("tokenName").section(QLatin1Char(' '), 0, 0));

  diagtest::select(tree, row(2));
  EXPECT_EQ(QStringLiteral("readerPage"), currentPage(window.get()));
  ASSERT_NO_FATAL_FAILURE(refresh());
  EXPECT_EQ(QStringLiteral("readerPage"), currentPage(window.get()));
  EXPECT_EQ(QStringLiteral("C reader"), text("slotDescription"));
  EXPECT_TRUE(answerer.boxes.empty());
}

// A token that went away: the next refresh shows the first certificate of
// the new tree; with no token left, "Brak czytnika" and the empty reader
// page.
TEST_F(DiagWindow, RemovedTokenShowsFirstElementThenNoReader)
{
  ASSERT_NO_FATAL_FAILURE(open());
  diagtest::select(tree, row(1, 0));
  ASSERT_EQ(QStringLiteral("tokenPage"), currentPage(window.get()));
  set("tokenfail." + beta);
  ASSERT_NO_FATAL_FAILURE(refresh());
  EXPECT_EQ(2, tree->model()->rowCount());
  EXPECT_EQ(QStringLiteral("certificatePage"), currentPage(window.get()));

  set("slots.nocard");
  ASSERT_NO_FATAL_FAILURE(refresh());
  EXPECT_EQ(0, tree->model()->rowCount());
  EXPECT_EQ(QStringLiteral("Brak czytnika"), window->statusBar()->currentMessage());
  EXPECT_EQ(QStringLiteral("readerPage"), currentPage(window.get()));
  EXPECT_TRUE(text("slotDescription").isEmpty());
  EXPECT_FALSE(shown("cardModelValueLabel"));
}

// The token page: numbers as unsigned values, SoftHSM's unknown size
// (CK_UNAVAILABLE_INFORMATION) as a dash without a unit, the remote-signing slot's token without
// its serial number, PIN and memory rows, and a short label without its
// padding or its maker.
TEST_F(DiagWindow, TokenPageFields)
{
  set("mem." + beta);
  set("desc." + freeSlot, "tolvo");
  set("label." + alpha, "abc");
  set("tmaker." + alpha, "xyz");
  set("memsize." + alpha, "4096");
  set("minpin." + alpha, "5");
  ASSERT_NO_FATAL_FAILURE(open());
  const QString unknown = QStringLiteral("-");

  diagtest::select(tree, row(1, 0));
  for (const char* memory : {"privateMemoryTotal", "privateMemoryFree", "publicMemoryTotal", "publicMemoryFree"})
    EXPECT_EQ(unknown, text(memory)) << memory;
  std::string listing;
  ASSERT_TRUE(tool_("-L", listing));
  EXPECT_NE(std::string::npos, listing.find("serial num         : " + text("serialNumber").toStdString()))
      << listing;
  EXPECT_TRUE(shown("pinMinLength"));

  // The label alone (without its padding), the maker in its own row: the
  // name the token PIN window and the token lists give the token.
  diagtest::select(tree, row(0, 0));
  EXPECT_EQ(QStringLiteral("abc"), text("tokenName"));
  EXPECT_EQ(QStringLiteral("xyz"), text("manufacturerName"));
  for (const char* memory : {"privateMemoryTotal", "privateMemoryFree", "publicMemoryTotal", "publicMemoryFree"})
    EXPECT_EQ(QStringLiteral("4096 bajtów"), text(memory)) << memory;
  EXPECT_EQ(QStringLiteral("5"), text("pinMinLength"));

  diagtest::select(tree, row(2, 0));
  EXPECT_EQ(QStringLiteral("tolvo"), tree->model()->index(2, 0).data().toString());
  for (const char* hidden : {"serialNumber", "pinMinLength", "pinMaxLength", "privateMemoryTotal",
                             "privateMemoryFree", "publicMemoryTotal", "publicMemoryFree"})
    EXPECT_FALSE(shown(hidden)) << hidden;
  for (const char* kept : {"tokenName", "manufacturerName", "cardModel"})
    EXPECT_TRUE(shown(kept)) << kept;
}

// Which actions a selection allows: the admin-PIN download for an IDPrime
// token whose label holds its serial number and is not the signature PIN's;
// the logging switch for the suite's maker's slots (any letter case) and
// for tokens that are not IDPrime; a Gemalto token's certificate allows
// neither registering nor logging.
TEST_F(DiagWindow, ActionRules)
{
  set("model." + alpha, "ID Prime MD 840");
  set("serial." + alpha, "IDP42");
  set("label." + alpha, "Jan IDP42");
  set("tmaker." + alpha, "Gemalto");
  set("model." + beta, "ID Prime MD 840");
  set("serial." + beta, "IDP43");
  set("maker." + beta, "novari trelk sp. z o.o.");
  set("maker." + freeSlot, "Another maker");
  ASSERT_NO_FATAL_FAILURE(open());

  struct Case {
    const char* name;
    QModelIndex index;
    bool adminPin, logging, save;
  } const cases[] = {
      {"IDPrime token with its serial", row(0, 0), true, false, false},
      {"IDPrime token without its serial", row(1, 0), false, false, false},
      {"plain token", row(2, 0), false, true, false},
      {"slot of the suite's maker", row(1), false, true, false},
      {"slot of another maker", row(2), false, false, false},
      {"Gemalto token's certificate", row(0, 0, 0), false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    diagtest::select(tree, c.index);
    EXPECT_EQ(c.adminPin, toolBar->adminPinAction->isEnabled());
    EXPECT_EQ(c.logging, toolBar->loggingAction->isEnabled());
    EXPECT_EQ(c.save, toolBar->saveAction->isEnabled());
  }
  EXPECT_FALSE(toolBar->registerAction->isEnabled());

  // The signature PIN's token of the same card offers no download.
  set("label." + alpha, "Jan IDP42 (Digital Signature Pin)");
  ASSERT_NO_FATAL_FAILURE(refresh());
  diagtest::select(tree, row(0, 0));
  EXPECT_FALSE(toolBar->adminPinAction->isEnabled());
  EXPECT_EQ(QStringLiteral("ID Prime MD 840"), text("cardModelValueLabel")) << "no card kind without a card";
}

// Saving the selected certificate: the bytes are openssl's DER of it, ".crt"
// is added unless the name ends in it (case counts), an existing file under
// the final name is asked about, and a file that cannot be opened is
// reported with the missing write permission.
TEST_F(DiagWindow, SaveCertificate)
{
  ASSERT_NO_FATAL_FAILURE(open());
  const QString folder = QString::fromStdString(dir.path());
  const auto der = suitetest::readFile(dir.file("two.der"));
  const std::string expected(der.begin(), der.end());
  ASSERT_FALSE(expected.empty());
  suitetest::writeFile(dir.file("kept.crt"), "old");
  struct Case {
    const char* typed;
    const char* written;  // null: nothing written
    bool overwrite;
    const char* box;      // the text the last box begins with
  } const cases[] = {
      {"plain", "plain.crt", true, "Certyfikat został poprawnie zapisany do pliku:\n"},
      {"upper.CRT", "upper.CRT.crt", true, "Certyfikat został poprawnie zapisany do pliku:\n"},
      {"named.crt", "named.crt", true, "Certyfikat został poprawnie zapisany do pliku:\n"},
      {"kept", nullptr, false, "Plik "},
      {"kept", "kept.crt", true, "Certyfikat został poprawnie zapisany do pliku:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    diagtest::select(tree, row(0, 0, 0));
    ASSERT_TRUE(toolBar->saveAction->isEnabled());
    answerer.boxes.clear();
    answerer.saveAs = folder + QLatin1Char('/') + QString::fromLatin1(c.typed);
    answerer.overwrite = c.overwrite;
    toolBar->saveAction->trigger();
    ASSERT_FALSE(answerer.boxes.empty());
    EXPECT_TRUE(answerer.boxes.back().text.startsWith(QString::fromUtf8(c.box)))
        << answerer.boxes.back().text.toStdString();
    if (c.written != nullptr) {
      const std::string file = dir.file(c.written);
      const auto bytes = suitetest::readFile(file);
      EXPECT_EQ(expected, std::string(bytes.begin(), bytes.end()));
      std::string out;
      EXPECT_TRUE(suitetest::run(dir, "openssl x509 -inform DER -in '" + file + "' -outform DER -out check.der && "
                                      "cmp check.der two.der", out))
          << out;
      EXPECT_TRUE(answerer.boxes.back().text.endsWith(QString::fromStdString(file)));
    } else {
      const auto bytes = suitetest::readFile(dir.file("kept.crt"));
      EXPECT_EQ("old", std::string(bytes.begin(), bytes.end())) << "replaced without the user's yes";
    }
  }

  // A folder that does not exist: the file cannot be opened.
  diagtest::select(tree, row(0, 0, 0));
  answerer.boxes.clear();
  answerer.saveAs = folder + QStringLiteral("/missing/c");
  toolBar->saveAction->trigger();
  ASSERT_FALSE(answerer.boxes.empty());
  EXPECT_EQ(QStringLiteral("Wystapił błąd podczas otwierania pliku:\n") + folder +
                QStringLiteral("/missing/c.crt\nBrak praw do zapisu"),
            answerer.boxes.back().text);

  // Cancelling the file dialog writes nothing and shows nothing.
  answerer.boxes.clear();
  answerer.saveAs.clear();
  toolBar->saveAction->trigger();
  EXPECT_TRUE(answerer.boxes.empty());
}

// Two modules that do not load, an IDPrime one first: one warning in the
// window's life, naming the first; the tokens of the module that loads are
// shown all the same.
TEST_F(DiagWindow, OneWarningForMissingModules)
{
  engine->settings->GuiUpdateHost = "upd.example.org";
  setModules(QStringLiteral("/nonexistent/libIDPrimePKCS11.so;/nonexistent/libkarvenp11.so;") + path());
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(refresh());
  ASSERT_EQ(1u, answerer.boxes.size()) << answerer.texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
  EXPECT_TRUE(answerer.boxes[0].text.contains(
      QStringLiteral(" /nonexistent/libIDPrimePKCS11.so. Proszę zainstalować oprogramowanie SAC ze strony "
                     "https://upd.example.org/pobierz/oprogramowanie/")))
      << answerer.boxes[0].text.toStdString();
  EXPECT_EQ(3, tree->model()->rowCount());
}

// The logging switch on the tool bar: enabled on a slot of the suite's
// maker, its click switches the per-user file and the action, and a new
// window reads the state back.
TEST_F(DiagWindow, LoggingSwitchOnToolBar)
{
  set("maker." + beta, "Novari TRELK Sp. z o.o.");
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_FALSE(toolBar->loggingAction->isChecked());
  diagtest::select(tree, row(1));
  ASSERT_TRUE(toolBar->loggingAction->isEnabled());
  toolBar->loggingAction->trigger();
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_TRUE(answerer.boxes[0].text.startsWith(QStringLiteral("Logowanie dla biblioteki Karven zostało włączone")))
      << answerer.boxes[0].text.toStdString();
  EXPECT_TRUE(toolBar->loggingAction->isChecked());
  const auto conf = suitetest::readFile(home.path() + "/.KARVEN/pkcs11.conf");
  EXPECT_NE(std::string::npos, std::string(conf.begin(), conf.end()).find("\nEnableLogging = true"));

  window.reset();
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(toolBar->loggingAction->isChecked());
  EXPECT_EQ(QStringLiteral("Wyłącz logowanie"), toolBar->loggingAction->toolTip());
}

// The PC/SC view with no reader service: nothing to show, "Brak czytnika";
// the certificate actions are hidden there and back on the PKCS#11 view.
TEST_F(DiagWindow, PcscViewWithoutReaderService)
{
  suitetest::EnvScope socket("PCSCLITE_CSOCK_NAME", (dir.path() + "/no-pcscd.comm").c_str());
  ASSERT_NO_FATAL_FAILURE(open());
  child<QAction>(window.get(), "actionPCSC")->trigger();
  EXPECT_EQ(QStringLiteral("widok pcsc"), window->statusBar()->currentMessage());
  EXPECT_FALSE(toolBar->saveAction->isVisible());
  toolBar->refreshAction->trigger();
  EXPECT_EQ(QStringLiteral("Brak czytnika"), window->statusBar()->currentMessage());
  EXPECT_EQ(0, child<TokenTreeView>(window.get(), "treeView_2")->model()->rowCount());
  child<QAction>(window.get(), "actionPKCS_11")->trigger();
  EXPECT_EQ(QStringLiteral("widok pkcs#11"), window->statusBar()->currentMessage());
  EXPECT_TRUE(toolBar->saveAction->isVisible());
}

// The admin-PIN download while the card service cannot be reached: each way
// ends in one critical box with its text, no wait dialog and the refresh
// timer running again.
TEST_F(DiagWindow, AdminPinDownloadFailures)
{
  set("model." + alpha, "ID Prime MD 840");
  set("serial." + alpha, "IDP42");
  set("label." + alpha, "Jan IDP42");
  struct Case {
    const char* name;
    const char* cardHost;
    bool idPrimeModule;
    QString text;
  } const cases[] = {
      {"no service address", "", true, QStringLiteral("Konfiguracja: Brak zdefiniowanego adresu serwera.")},
      {"no IDPrime module", "https://card.example.org", false,
       QStringLiteral("Nie znaleziono biblioteki IdPrimePkcs11!. Proszę zainstalować oprogramowanie SAC ze strony ") +
           QString::fromLatin1(DALVON_DOWNLOAD_PAGE)},
      // The engine has no working context here: the token scan cannot start.
      {"service request fails", "https://card.example.org", true,
       QStringLiteral("Nie udało się przeszukać dostępnych certyfikatów!")},
  };
  // The card service's client needs a TLS context before it is asked; the
  // session PKI's core stands in for the profile's.
  tlspeer::SessionCore core;
  engine->tlsCtx = &core.ctx;
  engine->tlsCtxReady = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->settings->GuiCardHost = c.cardHost;
    setModules(c.idPrimeModule ? path() + QStringLiteral(";/nonexistent/libIDPrimePKCS11.so") : path());
    ASSERT_NO_FATAL_FAILURE(open());
    answerer.boxes.clear();
    diagtest::select(tree, row(0, 0));
    ASSERT_TRUE(toolBar->adminPinAction->isEnabled());
    toolBar->adminPinAction->trigger();
    ASSERT_TRUE(guitest::spinUntil([&] { return !answerer.boxes.empty(); }, 20000));
    ASSERT_TRUE(guitest::spinUntil([] { return !diagtest::Results::waitDialogShown(); }, 5000));
    QApplication::processEvents();
    // The warning of the missing module, if the first refresh gave one, came
    // earlier: the download's box is the last.
    EXPECT_EQ(c.text, answerer.boxes.back().text);
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes.back().title);
    EXPECT_TRUE(guitest::spinUntil([&] {
      for (QTimer* t : window->findChildren<QTimer*>())
        if (t->interval() == 50000 && t->isActive())
          return true;
      return false;
    }, 5000));
    window.reset();
  }
  engine->tlsCtx = nullptr;
  engine->tlsCtxReady = false;
}

// The GUI thread's steps of the download: an empty PIN shows nothing, a PIN
// is shown in one box; an authentication the card service cannot start ends
// in a critical box and the refresh timer runs again.
TEST_F(DiagWindow, AdminPinShownAndAuthenticationRefused)
{
  ASSERT_NO_FATAL_FAILURE(open());
  answerer.boxes.clear();
  window->showAdminPinInfo(QString());
  QApplication::processEvents();
  EXPECT_TRUE(answerer.boxes.empty());
  window->showAdminPinInfo(QStringLiteral("98765432"));
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Twój PIN administratora to:\n98765432"), answerer.boxes[0].text);
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);

  QTimer* timer = nullptr;
  for (QTimer* t : window->findChildren<QTimer*>())
    if (t->interval() == 50000)
      timer = t;
  ASSERT_NE(nullptr, timer);
  timer->stop();
  engine->settings->GuiCardHost.clear();
  window->getAdminPin(QStringLiteral("/x/libIDPrimePKCS11.so"), QStringLiteral("Jan"), QStringLiteral("IDP42"));
  ASSERT_EQ(2u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Konfiguracja: Brak zdefiniowanego adresu serwera."), answerer.boxes[1].text);
  EXPECT_TRUE(timer->isActive());
  EXPECT_FALSE(diagtest::Results::waitDialogShown());
}

// The administrator PIN's last use is its box: the buffer it came in (the
// worker's and the queued call's, kept readable here by a string that shares
// it) holds zeros once the box is answered.
TEST_F(DiagWindow, AdminPinIsOverwrittenOnceShown)
{
  ASSERT_NO_FATAL_FAILURE(open());
  answerer.boxes.clear();
  QString pin = QString::fromLatin1("98765432");
  const QString sharer = pin;
  window->showAdminPinInfo(pin);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Twój PIN administratora to:\n98765432"), answerer.boxes[0].text);
  EXPECT_EQ(QString(8, QChar(0)), sharer);
}

// Closing during a forced refresh: the result that comes late changes
// nothing, the wait dialog goes, the module's logging variables leave the
// environment, and the window's end makes the engine authenticate again.
TEST_F(DiagWindow, CloseDuringForcedRefresh)
{
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_STREQ("1", std::getenv("KARVEN_PKCS11_ENABLE_LOGGING"));
  const QAbstractItemModel* before = tree->model();
  const int rows = before->rowCount();
  mutex.lock();  // the worker waits here
  window->forceRefreshView();
  EXPECT_TRUE(diagtest::Results::waitDialogShown());
  window->close();
  EXPECT_EQ(nullptr, std::getenv("KARVEN_PKCS11_ENABLE_LOGGING"));
  set("slots.nocard");
  mutex.unlock();
  ASSERT_TRUE(results->waitFor());
  EXPECT_EQ(before, tree->model()) << "the late result replaced the model";
  EXPECT_EQ(rows, tree->model()->rowCount());
  EXPECT_FALSE(diagtest::Results::waitDialogShown());
  engine->authenticated = true;
  window.reset();
  EXPECT_FALSE(engine->authenticated);
}

// The window's end: a refresh still running (or ended, its deletion still
// queued) is waited for and deleted, so that no refresh thread and no
// worker object is left; and the module the refreshes loaded is finalised.
// The scripted module counts its C_Finalize calls; it stays loaded for the
// process, so that its state stays readable.
TEST_F(DiagWindow, EndLeavesNoRefreshThreadAndFinalisesTheModule)
{
  void* fake = dlopen(FAKEP11_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(nullptr, fake) << dlerror();
  auto calls = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(fake, "fakep11_get"));
  auto reset = reinterpret_cast<void (*)()>(dlsym(fake, "fakep11_reset"));
  ASSERT_TRUE(calls != nullptr && reset != nullptr);
  reset();
  setModules(QString::fromLatin1(FAKEP11_PATH));
  const int threadsBefore = guitest::cardThreadCount();

  // A forced refresh, the window gone at once (no event loop between).
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_GT(calls("calls.C_Initialize"), 0ul) << "the refresh did not load the scripted module";
  window->forceRefreshView();
  window.reset();
  EXPECT_EQ(0, RefreshPkcs11DataWorker::liveCount()) << "a refresh worker outlived the window";
  guitest::expectCardThreadsEnded(threadsBefore, "the window's refreshes");

  // A window whose refresh is in: the worker makes no module call after
  // its result, so the window's end alone finalises the module.
  ASSERT_NO_FATAL_FAILURE(open());
  const unsigned long finalisedBefore = calls("calls.C_Finalize");
  window.reset();
  EXPECT_EQ(finalisedBefore + 1, calls("calls.C_Finalize")) << "the window's end did not finalise the module";
}

// The window at its default size, in Polish and in English, with a reader,
// its token and a certificate of it selected in turn: each page shows its
// labels and values whole (the window walk's checks).
TEST_F(DiagWindow, EachPageWholeAtTheDefaultSize)
{
  set("label." + alpha, "Karta podpisu kwalifikowanego");
  set("tmaker." + alpha, "Producent kart sp. z o.o.");
  set("memsize." + alpha, "65536");
  set("minpin." + alpha, "6");
  const QSize screen = QGuiApplication::primaryScreen()->size();
  guitest::WalkShots shots(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()));
  for (const guitest::WalkLanguage& lang : guitest::walkLanguages()) {
    SCOPED_TRACE(lang.code);
    guitest::WalkTranslation translation(lang);
    ASSERT_NO_FATAL_FAILURE(open());
    const struct {
      const char* page;
      QModelIndex index;
    } pages[] = {{"reader", row(0)}, {"token", row(0, 0)}, {"certificate", row(0, 0, 0)}};
    for (const auto& p : pages) {
      SCOPED_TRACE(p.page);
      ASSERT_TRUE(p.index.isValid());
      diagtest::select(tree, p.index);
      const std::vector<std::string> faults = guitest::settledFaults(window.get(), {});
      shots.shoot(window.get(), QStringLiteral("%1-%2").arg(QLatin1String(lang.code), QLatin1String(p.page)));
      for (const std::string& f : faults)
        ADD_FAILURE() << f;
    }
    window.reset();
  }
}

}  // namespace
