// The recertification engine's state and lifecycle against the services'
// doubles: the program-version check (numbers part by part) and how often
// init asks the service, the main window's start with the version warning,
// the language and renewal-type tables, PIN wiping, the cancel loops of the
// insert-card and date prompts, what deinit keeps and clears, and the start
// of the remote-signing configuration program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QThread>

#include <string>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "mainwindow/GuiConstants.h"
#include "rezede/RezedeMainWindow.h"
#include "rezede/RezedeificationTimeDialog.h"
#include "rezede_manager_fixture.h"
#include "src/api/core/ctxapi_int.h"

namespace {

using rezedetest::labelTexts;

class RezedeManager : public rezedetest::RezedeEngineTest {};

std::string thrownText(const std::function<void()>& f)
{
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST(RezedeManagerVersion, NumbersComparedPartByPart)
{
  const struct {
    const char* minimum;
    const char* program;
    bool allowed;
  } rows[] = {
      {"3.9.26.31", "3.9.26.31", true},   // equal
      {"3.9.26.32", "3.9.26.31", false},  // a higher last number
      {"3.9.26.30", "3.9.26.31", true},   // a lower last number
      {"", "3.9.26.31", true},            // none demanded
      {"3.9.26.4", "3.9.26.31", true},    // 4 < 31, although "4" > "3" as text
      {"3.9.26.31", "3.9.26.4", false},
      {"3.10", "3.9.26.31", false},  // 10 > 9
      {"3.9", "3.9.26.31", true},    // missing parts count as 0
      {"3.9.26.31.1", "3.9.26.31", false},
      {"4", "3.9.26.31", false},
      {"3.9.x", "3.9.26.31", false},  // a part that is no number never passes
      {" 3.9.26.31 ", "3.9.26.31", true},
  };
  for (const auto& r : rows)
    EXPECT_EQ(r.allowed, RezedeificationManager::versionAllows(r.minimum, r.program))
        << r.minimum << " vs " << r.program;
}

// A refused version and a failed call leave the manager uninitialised, so
// every init asks again; after a pass init asks no more.
TEST_F(RezedeManager, InitAsksTheServiceUntilItPasses)
{
  svctest::DoubleOptions newer;
  newer.script["getRezedeificationParameters"] = "version:3.9.26.32";
  start(newer);
  EXPECT_FALSE(manager->init());
  EXPECT_FALSE(manager->init());
  EXPECT_FALSE(manager->m_initialized);
  EXPECT_EQ(2u, requests("getRezedeificationParameters").size());
  // The qualified set was asked.
  for (const std::string& h : rezede->lines("HTTP "))
    EXPECT_EQ("path=/ws/rezede action=urn:getRezedeificationParameters", h);

  svctest::DoubleOptions refusing;
  refusing.script["getRezedeificationParameters"] = "fault:e=OPERATION_ERROR/down";
  start(refusing);
  EXPECT_NE("(nothing thrown)", thrownText([&] { manager->init(); }));
  EXPECT_FALSE(manager->m_initialized);
  EXPECT_NE("(nothing thrown)", thrownText([&] { manager->init(); }));
  EXPECT_EQ(2u, requests("getRezedeificationParameters").size());

  svctest::DoubleOptions current;
  current.script["getRezedeificationParameters"] = "version:3.9.26.4";
  start(current);
  EXPECT_TRUE(manager->init());
  EXPECT_TRUE(manager->init());
  EXPECT_TRUE(manager->m_initialized);
  EXPECT_EQ(1u, requests("getRezedeificationParameters").size());
  EXPECT_EQ(90, manager->m_maxAdditionalPeriod);
  EXPECT_EQ(45, manager->m_maxAdditionalPeriodForeignCa);
  EXPECT_TRUE(contains(logText(), "RezedeificationManager inited"));
}

// The main window runs init when it is built: a refused version shows the
// warning once; an unreachable service lets the exception out.
TEST_F(RezedeManager, MainWindowStartsWithTheVersionCheck)
{
  guitest::StepShots shots;
  const struct {
    const char* version;
    std::size_t warnings;
  } rows[] = {{"version:3.9.26.31", 0}, {"version:3.10", 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.version);
    svctest::DoubleOptions o;
    o.script["getRezedeificationParameters"] = r.version;
    start(o);
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      shots.shoot(w, QStringLiteral("version-warning"));
      qobject_cast<QMessageBox*>(w)->accept();
    });
    RezedeMainWindow window(QStringLiteral("MORVELAN Odnowienie certyfikatu"));
    ASSERT_EQ(r.warnings, answerer.boxes.size());
    if (r.warnings != 0) {
      EXPECT_EQ(std::string("Aby móc odnowić swój certyfikat zainstaluj najnowszą wersję MORVELAN Signature ze "
                            "strony ") + DALVON_DOWNLOAD_PAGE,
                answerer.boxes[0].text.toStdString());
    }
    EXPECT_EQ(&window, window.manager().m_parent);
    window.show();
    shots.shoot(&window, QStringLiteral("start-page"));
  }
  gui->confManager()->GuiRezedeificationHost = "https://127.0.0.1:1/ws/rezede";
  EXPECT_NE("(nothing thrown)",
            thrownText([&] { RezedeMainWindow window(QStringLiteral("MORVELAN Odnowienie certyfikatu")); }));
}

TEST_F(RezedeManager, LanguageAndRenewalTypeTables)
{
  RezedeificationManager m(gui.get());
  const struct {
    const char* code;
    RezedeificationParameters::Language language;
  } languages[] = {
      {"pl", RezedeificationParameters::POLISH},    {"PL", RezedeificationParameters::POLISH},
      {"EN", RezedeificationParameters::ENGLISH},   {"de", RezedeificationParameters::ENGLISH},
      {"", RezedeificationParameters::ENGLISH},     {"uk", RezedeificationParameters::UKRAINIAN},
      {"RU", RezedeificationParameters::RUSSIAN},   {"plx", RezedeificationParameters::ENGLISH},
  };
  for (const auto& r : languages) {
    m.m_language = QString::fromLatin1(r.code);
    EXPECT_EQ(r.language, m.getLanguage()) << r.code;
  }
  const struct {
    int carrier;
    bool oldIsTolvo;
    int type;
  } types[] = {
      {RezedeificationServiceConnector::WITHOUT_CHANGES, false, RezedeificationParameters::SAME_CARD},
      {RezedeificationServiceConnector::WITHOUT_CHANGES, true, RezedeificationParameters::SAME_TOLVO},
      {RezedeificationServiceConnector::NEW_CARD, false, RezedeificationParameters::NEW_CARD_TYPE},
      {RezedeificationServiceConnector::NEW_CARD, true, RezedeificationParameters::NEW_CARD_TYPE},
      {RezedeificationServiceConnector::NEW_TOLVO, true, RezedeificationParameters::NEW_TOLVO},
      {7, false, RezedeificationParameters::NEW_CARD_TYPE},
  };
  for (const auto& r : types) {
    m.m_carrierType = r.carrier;
    m.m_oldIsTolvo = r.oldIsTolvo;
    EXPECT_EQ(r.type, m.getRezedeificationType()) << r.carrier << " " << r.oldIsTolvo;
  }
}

// A dictionary that cannot be had is told in the information dialog; the
// language stays changed.
TEST_F(RezedeManager, LanguageChangeDownloadsTheDictionary)
{
  svctest::DoubleOptions o;
  o.script["getDictionary"] = "fault:e=OPERATION_ERROR/down";
  start(o);
  manager->setQualSession();
  std::vector<std::string> told;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    told.push_back(labelTexts(w));
    qobject_cast<QDialog*>(w)->reject();
  });
  manager->setLanguage(QStringLiteral("uk"));
  EXPECT_EQ(RezedeificationParameters::UKRAINIAN, manager->getLanguage());
  EXPECT_EQ(1u, requests("getDictionary").size());
  ASSERT_EQ(1u, told.size());
  EXPECT_TRUE(contains(told[0], "Wystąpił błąd podczas recertyfikacji!down")) << told[0];

  start();
  manager->setQualSession();
  told.clear();
  manager->setLanguage(QStringLiteral("en"));
  EXPECT_EQ(RezedeificationParameters::ENGLISH, manager->getLanguage());
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(1u, requests("getDictionary").size());
}

TEST_F(RezedeManager, ErasePinLeavesZerosOfTheSameLength)
{
  RezedeificationManager m(gui.get());
  m.erasePin(true);
  EXPECT_TRUE(m.m_oldCardKnownPin.isEmpty());
  m.m_oldCardKnownPin = QStringLiteral("1234");
  m.m_newCardKnownPin = QStringLiteral("98765");
  m.erasePin(true);
  EXPECT_EQ(QString(4, QChar(0)), m.m_oldCardKnownPin);
  EXPECT_EQ(QStringLiteral("98765"), m.m_newCardKnownPin);
  m.erasePin(false);
  EXPECT_EQ(QString(5, QChar(0)), m.m_newCardKnownPin);
}

// The known PIN is zeroed in the buffer that holds it, also while another
// string shares that buffer (the copy here keeps it readable): zeroing a
// detached copy would leave the PIN where the sharer reads it.
TEST_F(RezedeManager, ErasePinZeroesTheSharedBufferItself)
{
  for (const bool old : {true, false}) {
    SCOPED_TRACE(old ? "old card" : "new card");
    RezedeificationManager m(gui.get());
    QString& pin = old ? m.m_oldCardKnownPin : m.m_newCardKnownPin;
    pin = QString::fromLatin1("2468");
    const QString sharer = pin;
    const QChar* stored = pin.constData();
    ASSERT_EQ(stored, sharer.constData());
    m.erasePin(old);
    EXPECT_EQ(stored, sharer.constData());
    EXPECT_EQ(QString(4, QChar(0)), sharer);
    EXPECT_EQ(QString(4, QChar(0)), pin);
  }
}

// The insert prompt: closed, then No to the cancel question, shows the
// prompt again (BEGIN logged again); closed and Yes ends it with false.
TEST_F(RezedeManager, InsertCardAndDatePromptsLoopUntilCancelled)
{
  RezedeificationManager m(gui.get());
  guitest::StepShots shots;
  std::vector<std::string> script;  // what to do with each dialog in turn
  std::vector<std::string> seen;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    const std::string step = script.empty() ? "reject" : script.front();
    if (!script.empty())
      script.erase(script.begin());
    seen.push_back(w->metaObject()->className());
    shots.shoot(w, QString::fromLatin1(w->metaObject()->className()));
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      seen.back() += ":" + box->text().toStdString();
      box->button(step == "yes" ? QMessageBox::Yes : QMessageBox::No)->click();
      return;
    }
    seen.back() += ":" + labelTexts(w);
    if (step == "afterEnd") {
      w->findChild<QToolButton*>(QStringLiteral("oldCertEndDateButton"))->click();
      return;
    }
    if (step == "accept")
      qobject_cast<QDialog*>(w)->accept();
    else
      qobject_cast<QDialog*>(w)->reject();
  });

  script = {"reject", "no", "accept"};
  EXPECT_TRUE(m.showInsertCard(RezedeificationParameters::NEW_CARD));
  ASSERT_EQ(3u, seen.size());
  EXPECT_TRUE(contains(seen[0], "Proszę włożyć nową kartę.")) << seen[0];
  EXPECT_EQ("MorvelanMessageBox:Czy chcesz anulować recertyfikację?", seen[1]);
  EXPECT_TRUE(contains(seen[2], "Proszę włożyć nową kartę."));
  std::string log = logText();
  std::size_t begins = 0;
  for (std::size_t at = log.find("showInsertCard(). BEGIN"); at != std::string::npos;
       at = log.find("showInsertCard(). BEGIN", at + 1))
    ++begins;
  EXPECT_EQ(2u, begins);

  seen.clear();
  script = {"reject", "yes"};
  EXPECT_FALSE(m.showInsertCard(RezedeificationParameters::OLD_CARD));
  ASSERT_EQ(2u, seen.size());
  EXPECT_TRUE(contains(seen[0], "Włóż dotychczasową kartę z certyfikatem do odnowienia")) << seen[0];
  EXPECT_TRUE(contains(logText(), "RezedeificationManager::showInsertCard(). Rezedeification cancelled"));

  seen.clear();
  script = {"reject", "no", "afterEnd"};
  EXPECT_EQ(RezedeificationParameters::AFTER_END_PREVIOUS, m.getRezedeificationDateChoice());
  EXPECT_EQ(3u, seen.size());
  script = {"accept"};
  EXPECT_EQ(RezedeificationParameters::NOW, m.getRezedeificationDateChoice());
  script = {"reject", "yes"};
  EXPECT_EQ("Anulowano operację.", thrownText([&] { m.getRezedeificationDateChoice(); }));
  EXPECT_TRUE(contains(logText(), "RezedeificationManager getRezedeificationDateChoice(). END "));
}

// deinit clears the login flags, the PINs, the contact data, the session
// and the key ids, and releases the new card's context; the code and the
// carriers stay for the next renewal.
TEST_F(RezedeManager, DeinitKeepsCodeAndTokens)
{
  RezedeificationManager m(gui.get());
  m.m_oldCardLoggedIn = m.m_newCardLoggedIn = m.m_oldCardBaseLoggedIn = m.m_newCardBaseLoggedIn = true;
  m.m_recertificationCode = QStringLiteral("RC-1234567");
  for (QString* s : {&m.m_oldCardKnownPin, &m.m_oldCardPin, &m.m_newCardKnownPin, &m.m_newCardPin, &m.m_mail,
                     &m.m_phoneNumber, &m.m_installTolvoCode})
    *s = QStringLiteral("secret");
  m.m_sessionId = "sess-1";
  m.m_oldKeyId = "old-key";
  m.m_newKeyId = "new-key";
  m.m_oldToken.label = QStringLiteral("KARVEN old");
  m.m_newToken.serialNumber = QStringLiteral("0042");
  m.m_oldCertDer = "der";
  m.m_oldIsTolvo = true;
  m.m_initialized = true;
  // A context of its own for the new card; leaving it would be a leak the
  // sanitizer reports when the program ends.
  // Replacing one releases the one before.
  for (int i = 0; i < 2; ++i) {
    MRVctx* clone = nullptr;
    ASSERT_LE(mrvCloneCtx(gui->ctx(), &clone), 10);
    ASSERT_NE(nullptr, clone);
    m.setNewCardCtx(clone);
    EXPECT_EQ(clone, m.m_newCardCtx);
  }

  m.deinit();
  EXPECT_FALSE(m.m_oldCardLoggedIn || m.m_newCardLoggedIn || m.m_oldCardBaseLoggedIn || m.m_newCardBaseLoggedIn);
  for (QString* s : {&m.m_oldCardKnownPin, &m.m_oldCardPin, &m.m_newCardKnownPin, &m.m_newCardPin, &m.m_mail,
                     &m.m_phoneNumber, &m.m_installTolvoCode})
    EXPECT_TRUE(s->isEmpty());
  EXPECT_TRUE(m.m_sessionId.isEmpty());
  EXPECT_TRUE(m.m_oldKeyId.isEmpty());
  EXPECT_TRUE(m.m_newKeyId.isEmpty());
  EXPECT_EQ(nullptr, m.m_newCardCtx);
  // The recertification code is a secret of the session: it goes with it.
  EXPECT_TRUE(m.m_recertificationCode.isEmpty());
  EXPECT_EQ(QStringLiteral("KARVEN old"), m.m_oldToken.label);
  EXPECT_EQ(QStringLiteral("0042"), m.m_newToken.serialNumber);
  EXPECT_EQ(QByteArray("der"), m.m_oldCertDer);
  EXPECT_TRUE(m.m_oldIsTolvo);
  EXPECT_TRUE(m.m_initialized);
  EXPECT_TRUE(Pkcs11Utils::Instance().loadedLibraryPath().isEmpty());
}

// The configuration program is started as a program of its own (no shell:
// the blank in its path and the "&" stay part of the name); a start that
// fails is told.
TEST_F(RezedeManager, RunTolvoConfigurationStartsTheProgram)
{
  suitetest::ScratchDir dir;
  const std::string program = dir.file("tolvo conf &");
  const std::string mark = dir.file("started");
  suitetest::writeFile(program, "#!/bin/sh\necho \"$#\" > '" + mark + "'\n");
  ASSERT_TRUE(suitetest::run(dir, "chmod +x 'tolvo conf &'"));
  guitest::ModalAnswerer answerer;
  runTolvoConfiguration(QStringLiteral("Tytuł"), QString::fromStdString(program));
  EXPECT_TRUE(guitest::spinUntil([&] { return QFileInfo::exists(QString::fromStdString(mark)); }, 10000));
  EXPECT_TRUE(answerer.boxes.empty());
  QThread::msleep(100);
  EXPECT_EQ("0\n", suitetest::readFile<std::string>(mark));

  runTolvoConfiguration(QStringLiteral("Tytuł"), QString::fromStdString(dir.file("missing")));
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ("Wystąpił błąd przy uruchamianiu MORVELAN Tolvo Konfiguracja!!!", answerer.boxes[0].text.toStdString());
}

// A module that cannot be loaded throws; a token that is not there is told
// and answers false.
TEST_F(RezedeManager, CardInReader)
{
  RezedeificationManager m(gui.get());
  m.m_oldToken.libraryPath = QStringLiteral("/nonexistent/libnothing.so");
  EXPECT_EQ("Nie udało sie zainicjować biblioteki PKCS#11",
            thrownText([&] { m.cardIsInReader(RezedeificationParameters::OLD_CARD); }));
  m.m_newToken.libraryPath = QStringLiteral(FAKEP11_PATH);
  m.m_newToken.label = QStringLiteral("no such token");
  guitest::ModalAnswerer answerer;
  EXPECT_FALSE(m.cardIsInReader(RezedeificationParameters::NEW_CARD));
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ("Nie udało się wybrać tokenu. Włóż nową kartę, na której został rozpoczęty proces odnowienia.",
            answerer.boxes[0].text.toStdString());
  Pkcs11Utils::Instance().deinitLibrary();
}

}  // namespace
