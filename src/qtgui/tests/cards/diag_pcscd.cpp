// The card diagnostics over a real pcscd with the virtual reader driver (two
// readers) and cardsim's personalised IAS-ECC card in the first:
//  - the PC/SC tree against `pcsc_scan -r` (reader names, in order) and
//    `opensc-tool -r N -a` (the ATR), the empty reader, the card taken out and
//    no reader service at all;
//  - the diagnostics window over the suite's real module, step by step with
//    a screenshot of each, against pkcs11-tool and openssl.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "cards/CardDiagnosticMainWindow.h"
#include "cards/Pkcs11Utils.h"
#include "diag_window_support.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "personalised_cards.h"
#include "sc_atr_readerop.h"
#include "sc_reader.h"
#include "smoke_harness.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/pkcs11/pkcs11dev.h"
#include "cards/pcscd/module_tool.h"

namespace {

// The secure-messaging key of the simulated IAS-ECC card and the module's key
// set that opens the channel with it.
constexpr const char* kIasSmCardKey = "AES:00112233445566778899AABBCCDDEEFF";
constexpr const char* kIasSmKeySet =
    "AES 211 00112233445566778899AABBCCDDEEFF 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

// A program's output (stdout and stderr) and whether it ended with 0.
bool run(const std::string& dir, const std::string& command, std::string& out, bool preload = false)
{
  return pcscdtest::runTool(dir, dir, command, out, preload);
}

// The reader names `pcsc_scan -r` lists ("N: name" lines), in order.
QStringList scannedReaders(const std::string& dir)
{
  std::string out;
  run(dir, "pcsc_scan -r", out);
  QStringList names;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const QString l = QString::fromUtf8(line.c_str()).trimmed();
    const int colon = l.indexOf(QStringLiteral(": "));
    bool number = false;
    if (colon > 0)
      l.left(colon).toInt(&number);
    if (number)
      names << l.mid(colon + 2).trimmed();
  }
  return names;
}

// opensc-tool's ATR of the card in reader `n`, as the tree shows ATRs (upper
// case, no separators); empty when it cannot connect.
QString openscAtr(const std::string& dir, int n)
{
  std::string out;
  if (!run(dir, "opensc-tool -r " + std::to_string(n) + " -a", out))
    return QString();
  QString atr = QString::fromStdString(out).trimmed().section(QLatin1Char('\n'), -1).trimmed();
  atr.remove(QLatin1Char(':'));
  return atr.toUpper();
}

bool present(const char* name)
{
  SCReader* reader = nullptr;
  long r = SelectReaderByName(&reader, name);
  if (r < 0 || reader == nullptr)
    return false;
  r = reader->GetState(false);
  DisconnectCard(*reader, 0, true);
  return r >= 0 && (r & SC_RS_PRESENT) != 0;
}

QStringList childTexts(const QStandardItem* item)
{
  QStringList out;
  for (int r = 0; item != nullptr && r < item->rowCount(); ++r)
    if (item->child(r) != nullptr)
      out << item->child(r)->text();
  return out;
}

// The personalised card behind the first reader, with the module's
// configuration (its secure-messaging keys) under the suite's home.
template <class Suite>
class CardSuite : public smoke::PcscdSuite<Suite> {
protected:
  using Base = smoke::PcscdSuite<Suite>;
  static void StartSuite(const std::string& prefix)
  {
    if (!Base::SetupOrLack(prefix, {"/usr/bin/pcsc_scan", "/usr/bin/opensc-tool", "/usr/bin/pkcs11-tool"},
                           "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    // Held loaded for the process: what the module keeps stays reachable for
    // the leak checker when the window's refreshes unload it.
    static void* const pinned = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_NODELETE);
    (void)pinned;
    ::mkdir((Base::h.dir + "/.KARVEN").c_str(), 0700);
    const std::string sets = Base::h.dir + "/smkeys";
    std::ofstream(sets) << kIasSmKeySet << "\n";
    ::chmod(sets.c_str(), 0600);
    std::ofstream(Base::h.dir + "/.KARVEN/pkcs11.conf") << "SmKeySetFile = " << sets << "\n";
  }
  void SetUp() override
  {
    Base::SetUp();
    if (this->Ended())
      return;
    this->NeedPcscdRunning();
    if (this->Ended())
      return;
    home.reset(new suitetest::EnvScope("HOME", Base::h.dir.c_str()));
  }
  void TearDown() override
  {
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    Base::vicc.Stop();
    home.reset();
  }

  // Puts the personalised card into the first reader; true once the reader
  // shows it.
  ::testing::AssertionResult insertCard()
  {
    std::string error = "not tried";
    for (int attempt = 0; attempt < 3 && !error.empty(); ++attempt) {
      Base::vicc.Stop();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      setenv("CARDSIM_IAS_SM_KEY", kIasSmCardKey, 1);
      const bool started = Base::h.StartVicc(Base::vicc, smoke::kViccPort, {"ias", "3"}, "vicc.log");
      unsetenv("CARDSIM_IAS_SM_KEY");
      if (!started)
        return ::testing::AssertionFailure() << "cardsim did not start";
      error = personalised::personaliseIas(smoke::kReader);
      if (error.compare(0, 6, "cannot") != 0 && error != "no card in the reader")
        break;
    }
    if (!error.empty())
      return ::testing::AssertionFailure() << error << " " << Base::vicc.Output();
    if (!smoke::waitUntil([] { return present(smoke::kReader); }, 15000))
      return ::testing::AssertionFailure() << "the reader does not show the card";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult removeCard()
  {
    Base::vicc.Stop();
    if (!smoke::waitUntil([] { return !present(smoke::kReader); }, 15000))
      return ::testing::AssertionFailure() << "the card stays in the reader";
    return ::testing::AssertionSuccess();
  }

  std::unique_ptr<suitetest::EnvScope> home;
};

class DiagPcsc : public CardSuite<DiagPcsc> {
protected:
  static void SetUpTestSuite() { StartSuite("diag_pcsc"); }
};

// Both readers in pcsc_scan's order; the card's row names it and holds its
// serial number and opensc-tool's ATR; the empty reader says "Brak karty".
// Afterwards no reader is held: opensc-tool reads the ATR again. With the
// card taken out both readers say "Brak karty".
TEST_F(DiagPcsc, ReadersAndCardAsPcscToolsSeeThem)
{
  ASSERT_TRUE(insertCard());
  QSharedPointer<QStandardItemModel> model;
  ASSERT_TRUE(Pkcs11Utils::readPcscInfo(model, nullptr));
  ASSERT_TRUE(model);
  QStringList rows;
  for (int r = 0; r < model->rowCount(); ++r)
    rows << model->item(r)->text();
  const QStringList scanned = scannedReaders(h.dir);
  EXPECT_EQ(scanned, rows);
  ASSERT_EQ(2, model->rowCount());
  ASSERT_EQ(QString::fromLatin1(smoke::kReader), rows[0]);

  QStandardItem* reader = model->item(0);
  ASSERT_EQ(1, reader->rowCount()) << childTexts(reader).join(QLatin1Char('|')).toStdString();
  QStandardItem* card = reader->child(0);
  EXPECT_TRUE(card->text().startsWith(QLatin1String("Karta : "))) << card->text().toStdString();
  EXPECT_GT(card->text().size(), 8);
  const QStringList details = childTexts(card);
  ASSERT_EQ(2, details.size());
  EXPECT_TRUE(details[0].startsWith(QLatin1String("Numer seryjny : ")));
  const QString serial = details[0].mid(16);
  EXPECT_FALSE(serial.isEmpty());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2})+$")).match(serial).hasMatch()) << serial.toStdString();
  const QString atr = openscAtr(h.dir, 0);
  ASSERT_FALSE(atr.isEmpty()) << "opensc-tool cannot connect to the card";
  EXPECT_EQ(QStringLiteral("ATR : ") + atr, details[1]);
  EXPECT_EQ(QStringList{QStringLiteral("Brak karty")}, childTexts(model->item(1)));
  EXPECT_EQ(atr, openscAtr(h.dir, 0)) << "the card is still held";

  ASSERT_TRUE(removeCard());
  ASSERT_TRUE(Pkcs11Utils::readPcscInfo(model, nullptr));
  ASSERT_EQ(2, model->rowCount());
  for (int r = 0; r < 2; ++r)
    EXPECT_EQ(QStringList{QStringLiteral("Brak karty")}, childTexts(model->item(r))) << r;
}

// No reader service (pcscd stopped): the list cannot be read, false, and the
// caller's model is the one it had. pcscd is started again for the tests
// after this one.
TEST_F(DiagPcsc, NoReaderService)
{
  QSharedPointer<QStandardItemModel> model(new QStandardItemModel);
  model->appendRow(new QStandardItem(QStringLiteral("earlier")));
  const QStandardItemModel* before = model.data();
  h.pcscd.Stop();
  const bool read = Pkcs11Utils::readPcscInfo(model, nullptr);
  const bool restarted = h.StartPcscd() && h.WaitForReader(smoke::kReader);
  EXPECT_FALSE(read);
  EXPECT_EQ(before, model.data());
  EXPECT_EQ(1, model->rowCount());
  EXPECT_TRUE(restarted) << h.PcscdLogTail();
}

// The diagnostics window as the user meets it over the simulated card and
// the suite's module, a picture per step.
class CardDiagnosticsE2E : public CardSuite<CardDiagnosticsE2E> {
protected:
  static void SetUpTestSuite() { StartSuite("card_diag_e2e"); }
  void SetUp() override
  {
    CardSuite<CardDiagnosticsE2E>::SetUp();
    if (Ended())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    ASSERT_NE(nullptr, qApp);
    engine.reset(new MrvGuiCtx);
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    engine->settings->DontUseNativeFileDialogs = true;
    profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, profile);
    engine->profile = profile;
    const std::string list = KARVENP11_PATH;
    ASSERT_EQ(0, mrvSetProfileAttr(profile, MRVPROFILE_ATTR_PKCS11_LIB_LIST, list.c_str(),
                                   static_cast<long>(list.size())));
  }
  void TearDown() override
  {
    window.reset();
    if (engine)
      engine->profile = nullptr;
    if (profile != nullptr)
      mrvDeleteObject(profile);
    engine.reset();
    CardSuite<CardDiagnosticsE2E>::TearDown();
  }
  bool tool(const std::string& args, std::string& out)
  {
    return run(h.dir, std::string("pkcs11-tool --module ") + KARVENP11_PATH + " " + args, out, true);
  }

  std::unique_ptr<MrvGuiCtx> engine;
  MrvProfile* profile = nullptr;
  QMutex mutex;
  std::unique_ptr<CardDiagnosticMainWindow> window;
};

TEST_F(CardDiagnosticsE2E, WindowOverSimulatedCard)
{
  ASSERT_TRUE(insertCard());
  std::string listing, objects;
  ASSERT_TRUE(tool("-L", listing)) << listing;
  ASSERT_TRUE(tool("-O", objects)) << objects;
  guitest::StepShots shots;
  diagtest::Answerer answerer;

  window.reset(new CardDiagnosticMainWindow(&mutex));
  diagtest::Results results(window.get());
  window->show();
  ASSERT_TRUE(results.waitFor()) << "no refresh result";
  EXPECT_STREQ("1", std::getenv("KARVEN_PKCS11_ENABLE_LOGGING"));
  auto* tree = diagtest::child<TokenTreeView>(window.get(), "treeView");
  auto* toolBar = diagtest::child<CardDiagnosticToolBar>(window.get(), "toolBar");
  ASSERT_TRUE(tree != nullptr && toolBar != nullptr);
  const QAbstractItemModel* model = tree->model();
  ASSERT_GE(model->rowCount(), 1) << listing;
  shots.shoot(window.get(), QStringLiteral("first-refresh"));

  // The reader the module shows the card in, its token as pkcs11-tool lists
  // it, and the certificates pkcs11-tool finds.
  const QModelIndex reader = model->index(0, 0);
  EXPECT_NE(std::string::npos, listing.find(reader.data().toString().toStdString())) << listing;
  ASSERT_GE(model->rowCount(reader), 1);
  const QModelIndex token = model->index(0, 0, reader);
  const QString label = token.data().toString().mid(QStringLiteral("Token: ").size());
  EXPECT_NE(std::string::npos, listing.find("token label        : " + label.toStdString())) << listing;
  ASSERT_GE(model->rowCount(token), 1) << objects;
  for (int c = 0; c < model->rowCount(token); ++c) {
    const QString cert = model->index(c, 0, token).data().toString().mid(QStringLiteral("Certyfikat : ").size());
    EXPECT_NE(std::string::npos, objects.find("label:      " + cert.toStdString())) << objects;
  }
  // The first certificate is shown, nothing is selected, saving waits for a
  // selection.
  EXPECT_EQ(QStringLiteral("certificatePage"), diagtest::currentPage(window.get()));
  EXPECT_FALSE(tree->selectionModel()->hasSelection());
  EXPECT_FALSE(toolBar->saveAction->isEnabled());
  EXPECT_TRUE(answerer.boxes.empty()) << answerer.texts().join(QLatin1Char('|')).toStdString();

  // The token page.
  diagtest::select(tree, token);
  EXPECT_EQ(QStringLiteral("tokenPage"), diagtest::currentPage(window.get()));
  EXPECT_TRUE(diagtest::child<QLabel>(window.get(), "tokenName")->text().startsWith(label));
  shots.shoot(window.get(), QStringLiteral("token"));

  // Saving the first certificate: the file holds what the card holds, as
  // openssl writes its DER.
  const QModelIndex first = model->index(0, 0, token);
  const QString certLabel = first.data().toString().mid(QStringLiteral("Certyfikat : ").size());
  diagtest::select(tree, first);
  ASSERT_TRUE(toolBar->saveAction->isEnabled());
  answerer.saveAs = QString::fromStdString(h.dir + "/saved");
  toolBar->saveAction->trigger();
  ASSERT_FALSE(answerer.boxes.empty());
  EXPECT_TRUE(answerer.boxes.back().text.startsWith(QStringLiteral("Certyfikat został poprawnie zapisany")));
  std::string out;
  ASSERT_TRUE(tool("--read-object --type cert --label '" + certLabel.toStdString() + "' -o card.der", out)) << out;
  EXPECT_TRUE(run(h.dir, "openssl x509 -inform DER -in card.der -outform DER -out card-openssl.der && "
                         "cmp card-openssl.der saved.crt", out))
      << out;
  shots.shoot(window.get(), QStringLiteral("certificate-saved"));

  // The PC/SC view: the readers pcsc_scan lists, the card's ATR as
  // opensc-tool reads it.
  diagtest::child<QAction>(window.get(), "actionPCSC")->trigger();
  toolBar->refreshAction->trigger();
  auto* pcsc = diagtest::child<TokenTreeView>(window.get(), "treeView_2");
  ASSERT_NE(nullptr, pcsc->model());
  QStringList readers;
  for (int r = 0; r < pcsc->model()->rowCount(); ++r)
    readers << pcsc->model()->index(r, 0).data().toString();
  EXPECT_EQ(scannedReaders(h.dir), readers);
  const QModelIndex card = pcsc->model()->index(0, 0, pcsc->model()->index(0, 0));
  EXPECT_EQ(QStringLiteral("ATR : ") + openscAtr(h.dir, 0), pcsc->model()->index(1, 0, card).data().toString());
  shots.shoot(window.get(), QStringLiteral("pcsc-view"));

  // The card taken out: the PKCS#11 view has nothing left to show.
  diagtest::child<QAction>(window.get(), "actionPKCS_11")->trigger();
  ASSERT_TRUE(removeCard());
  toolBar->refreshAction->trigger();
  ASSERT_TRUE(results.waitFor()) << "no refresh result";
  EXPECT_EQ(0, tree->model()->rowCount());
  EXPECT_EQ(QStringLiteral("Brak czytnika"), window->statusBar()->currentMessage());
  EXPECT_EQ(QStringLiteral("readerPage"), diagtest::currentPage(window.get()));
  shots.shoot(window.get(), QStringLiteral("card-removed"));

  window->close();
  EXPECT_EQ(nullptr, std::getenv("KARVEN_PKCS11_ENABLE_LOGGING"));
  window.reset();
}

}  // namespace
