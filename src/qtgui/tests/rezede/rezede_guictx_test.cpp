// The application context of the recertification and card activation
// programs over the real core and the scripted PKCS#11 module: the choice of
// the signing profile (one, several, a default, the selection dialog), the
// database type, the core's answers (195 warned once, any other failure
// stops the start), the TLS context and its trust entries (a root, an
// intermediate CA, a file that is no certificate), the activator's two
// differences, the module list and the language numbers.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/card_tls_fixture.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "rezedeification/GuiCtx.h"
#include "rezede_profiles.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/misc/copyrigh.h"
#include "src/src/config/univcfgmgr.h"
#include "src/src/profiles/mrvprofile_int.h"

// The profile store keeps no request for a module that signs remotely
// (profile attribute 57). While a row asks for one, the core's
// initialisation sees it set on the signing profile it is given, as a
// profile made in memory carries it; the core itself then decides. Every
// other call passes unchanged (the test program links with
// --wrap=mrvInitEx).
static bool askForRemoteModule = false;
extern "C" int __real_mrvInitEx(MRVctx** out, MrvProfile* profile) noexcept;
extern "C" int __wrap_mrvInitEx(MRVctx** out, MrvProfile* profile) noexcept
{
  if (askForRemoteModule && profile != nullptr) {
    const std::int64_t one = 1;
    (void)mrvSetProfileAttr(profile, MRVPROFILE_ATTR_SELECT_TOLVO_LIB, reinterpret_cast<const char*>(&one),
                            static_cast<long>(sizeof one));
  }
  return __real_mrvInitEx(out, profile);
}

namespace {

using rezedetest::ProfileSpec;
using rezedetest::SettingsSpec;

class RezedeGuiCtx : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure())
      return;
    SUITE_NEED_PATH(FAKEP11_PATH, "the scripted PKCS#11 module of the test tree");
  }

  void TearDown() override
  {
    rowEnv_.reset();
    rowHome_.reset();
    guitest::GuiTest::TearDown();
  }

  // A home of its own for one row of a table (the context reads its files
  // from HOME when it is made).
  void freshHome()
  {
    rowEnv_.reset();
    rowHome_.reset(new suitetest::ScratchDir);
    rowEnv_.reset(new suitetest::EnvScope("HOME", rowHome_->path().c_str()));
  }
  std::string homeFile(const std::string& name) const
  {
    return rowHome_ ? rowHome_->file(name) : home.file(name);
  }

  void writeProfiles(const std::vector<ProfileSpec>& profiles) { rezedetest::writeProfiles(homeFile(""), profiles); }
  void writeSettings(const SettingsSpec& s) { rezedetest::writeSettings(s); }

  // Answers the profile selection with `choose` (empty: cancels it) and
  // notes the names it offered; message boxes are recorded and accepted.
  guitest::ModalAnswerer* answerer(const QString& choose)
  {
    answerer_.reset(new guitest::ModalAnswerer([this, choose](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        box->accept();
        return;
      }
      auto* tree = w->findChild<QTreeWidget*>();
      auto* buttons = w->findChild<QDialogButtonBox*>();
      if (tree == nullptr || buttons == nullptr) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        qobject_cast<QDialog*>(w)->reject();
        return;
      }
      ++selections;
      offered.clear();
      for (int i = 0; i < tree->topLevelItemCount(); ++i)
        offered << tree->topLevelItem(i)->text(0);
      const QList<QTreeWidgetItem*> found = tree->findItems(choose, Qt::MatchExactly);
      if (choose.isEmpty() || found.isEmpty()) {
        buttons->button(QDialogButtonBox::Cancel)->click();
        return;
      }
      tree->setCurrentItem(found.front());
      buttons->button(QDialogButtonBox::Ok)->click();
    }));
    return answerer_.get();
  }

  int selections = 0;
  QStringList offered;

private:
  std::unique_ptr<guitest::ModalAnswerer> answerer_;
  std::unique_ptr<suitetest::ScratchDir> rowHome_;
  std::unique_ptr<suitetest::EnvScope> rowEnv_;
};

// Which profile a start takes: one whose name differs from the default only
// in case; the default among several without a question; the selection
// dialog whenever no default applies (NoDefaultProfile set, whatever
// GuiSigProfile says); a cancelled selection ends without a message.
TEST_F(RezedeGuiCtx, ChoosesTheSigningProfile)
{
  struct Row {
    const char* what;
    std::vector<std::string> names;
    SettingsSpec settings;
    QString choose;  // the answer to the selection dialog
    bool ok;
    int selections;
    QString chosen;
    QStringList boxes;  // texts of the boxes shown
  };
  // The store keeps profile names in capitals.
  const Row rows[] = {
      {"one profile, default in other case", {"KARTA"}, {false, "karta"}, QString(), true, 0, "KARTA", {}},
      {"one profile, another default", {"KARTA"}, {false, "Inna"}, QString(), false, 0, QString(),
       {QString::fromUtf8("Błąd konfiguracji.\n(Błąd odczytu profilu : Inna)")}},
      {"one profile, no default", {"KARTA"}, {true, "Inna"}, QString(), true, 0, "KARTA", {}},
      {"the default among several", {"PIERWSZY", "DRUGI"}, {false, "DRUGI"}, QString(), true, 0, "DRUGI", {}},
      {"a missing default among several", {"PIERWSZY", "DRUGI"}, {false, "TRZECI"}, QString(), false, 0, QString(),
       {QString::fromUtf8("Błąd odczytu profilu TRZECI")}},
      {"no default: the user chooses", {"PIERWSZY", "DRUGI"}, {true, "PIERWSZY"}, "DRUGI", true, 1, "DRUGI", {}},
      {"no default: the user cancels", {"PIERWSZY", "DRUGI"}, {true, ""}, QString(), false, 1, QString(), {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    freshHome();
    std::vector<ProfileSpec> profiles;
    for (const std::string& n : r.names)
      profiles.push_back(ProfileSpec(n));
    writeProfiles(profiles);
    writeSettings(r.settings);
    selections = 0;
    guitest::ModalAnswerer* boxes = answerer(r.choose);
    GuiCtx gui;
    EXPECT_EQ(r.ok, gui.load());
    EXPECT_EQ(r.selections, selections);
    if (r.selections > 0) {
      QStringList all;
      for (const std::string& n : r.names)
        all << QString::fromStdString(n);
      all.sort();
      offered.sort();
      EXPECT_EQ(all, offered);
    }
    if (r.ok) {
      EXPECT_EQ(r.chosen, gui.profileName());
      EXPECT_EQ(QString::fromUtf8(FAKEP11_PATH), gui.getPkcs11Library());
    }
    QStringList shown;
    for (const guitest::SeenBox& b : boxes->boxes)
      shown << b.text;
    EXPECT_EQ(r.boxes, shown);
  }
}

// The database type is compared without regard to case; any other type,
// and an empty store, stop the start with their message.
TEST_F(RezedeGuiCtx, DatabaseTypeAndEmptyStore)
{
  struct Row {
    const char* what;
    const char* dbType;  // null: no profile at all
    bool ok;
    const char* box;
  };
  const Row rows[] = {
      {"capitals", "MORVELAN", true, nullptr},
      {"mixed case", "Morvelan", true, nullptr},
      {"in memory", "w pamieci", false, "Błąd konfiguracji.\nNieobsługiwany typ bazy danych."},
      {"no profile", nullptr, false, "Konfiguracja pakietu nie zawiera żadnego profilu."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    freshHome();
    if (r.dbType != nullptr) {
      ProfileSpec p("Karta");
      p.dbType = r.dbType;
      writeProfiles({p});
    }
    writeSettings({false, "Karta"});
    guitest::ModalAnswerer* boxes = answerer(QString());
    GuiCtx gui;
    EXPECT_EQ(r.ok, gui.load());
    if (r.box == nullptr) {
      EXPECT_TRUE(boxes->boxes.empty()) << boxes->boxes.front().text.toStdString();
      EXPECT_TRUE(QFileInfo(QString::fromStdString(homeFile("db-Karta"))).isDir()) << "no database made";
    } else {
      ASSERT_EQ(1u, boxes->boxes.size());
      EXPECT_EQ(QString::fromUtf8(r.box), boxes->boxes[0].text);
    }
  }
}

// A profile whose keys are in a file (the demonstration profile) cannot
// serve the card programs: one sentence says what they need and where it
// comes from, instead of the attribute read's code.
TEST_F(RezedeGuiCtx, KeyFileProfileNeedsACardProfile)
{
  for (GuiCtx::Program program : {GuiCtx::Rezede, GuiCtx::Activator}) {
    SCOPED_TRACE(program == GuiCtx::Rezede ? "rezede" : "activator");
    freshHome();
    rezedetest::writeKeyFileProfile(homeFile(""), "PROFIL_DEMONSTRACYJNY");
    writeSettings({false, "PROFIL_DEMONSTRACYJNY"});
    guitest::ModalAnswerer* boxes = answerer(QString());
    GuiCtx gui(program);
    EXPECT_FALSE(gui.init());
    ASSERT_EQ(1u, boxes->boxes.size());
    const QString want = QString::fromUtf8(
                             "Ten program działa tylko z kartą kryptograficzną, a profil „PROFIL_DEMONSTRACYJNY” "
                             "jej nie używa: dodaj profil karty (PKCS#11) do pliku profili %1, instalując pakiet z "
                             "obsługą karty.")
                             .arg(ConfManager::getProfileCfgFileName(PROFILE_MEDIA_SYSTEM, QString()));
    EXPECT_EQ(want, boxes->boxes[0].text);
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), boxes->boxes[0].title);
  }
}

// The core's answers at start: 195 (no module of the list signs remotely)
// is a warning shown once and the start goes on; in the activator it passes
// silently and no TLS context is made. Another failure stops the start with
// the code in its message.
TEST_F(RezedeGuiCtx, CoreAnswersAtStart)
{
  struct Row {
    const char* what;
    GuiCtx::Program program;
    bool chooseRemote;
    std::string module;
    bool ok;
    int warnings;  // boxes with the text of 195
    bool tls;
  };
  const std::string missing = home.file("no-such-module.so");
  const Row rows[] = {
      {"plain start", GuiCtx::Rezede, false, "", true, 0, true},
      {"195 warned once", GuiCtx::Rezede, true, "", true, 1, true},
      {"activator: plain start", GuiCtx::Activator, false, "", true, 0, false},
      {"activator: 195 silent", GuiCtx::Activator, true, "", true, 0, false},
      {"a module that does not load", GuiCtx::Rezede, false, missing, false, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    freshHome();
    ProfileSpec p("Karta");
    askForRemoteModule = r.chooseRemote;
    // The list the core searches for a module that signs remotely.
    if (r.chooseRemote)
      p.moduleList = FAKEP11_PATH;
    p.module = r.module;
    writeProfiles({p});
    writeSettings({false, "Karta"});
    guitest::ModalAnswerer* boxes = answerer(QString());
    GuiCtx gui(r.program);
    EXPECT_EQ(r.ok, gui.init());
    askForRemoteModule = false;
    const QString tolvoText = gui.getErrorText(195);
    EXPECT_FALSE(tolvoText.isEmpty());
    int warnings = 0;
    for (const guitest::SeenBox& b : boxes->boxes) {
      if (b.text == tolvoText) {
        ++warnings;
        EXPECT_EQ(QString::fromUtf8("Błąd!"), b.title);
      }
    }
    EXPECT_EQ(r.warnings, warnings);
    EXPECT_EQ(r.ok, gui.ctx() != nullptr);
    EXPECT_EQ(r.tls, gui.tlsCtx() != nullptr);
    if (!r.ok) {
      ASSERT_EQ(1u, boxes->boxes.size());
      EXPECT_TRUE(boxes->boxes[0].text.contains(QStringLiteral("(mrvInitEx kod błędu : ") +
                                                 QString::number(gui.lastResult()) + QStringLiteral(")")))
          << boxes->boxes[0].text.toStdString();
      EXPECT_GT(gui.lastResult(), 10);
      EXPECT_EQ(nullptr, gui.profile()) << "the failed context took the profile";
    } else {
      EXPECT_EQ(static_cast<std::size_t>(r.warnings), boxes->boxes.size());
      // A second call loads the settings again and keeps the contexts.
      MRVctx* signing = gui.ctx();
      EXPECT_TRUE(gui.init());
      EXPECT_EQ(signing, gui.ctx());
      EXPECT_EQ(static_cast<std::size_t>(r.warnings), boxes->boxes.size());
    }
  }
}

// The trust entries of the TLS context decide the handshake with a server
// that sends only its own certificate: the root becomes a trusted root, the
// intermediate CA (not self-signed) an ordinary certificate that completes
// the path; no entries give a context without trust. A file that is no
// certificate stops the start with the loading message.
TEST_F(RezedeGuiCtx, TlsTrustEntries)
{
  tlstest::CardPki pki;
  ASSERT_TRUE(pki.failed.empty()) << pki.failed;
  tlstest::CardServer server(pki);
  ASSERT_NE(0, server.port());
  const std::string junk = home.file("junk.pem");
  suitetest::writeFile(junk, std::string("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
  struct Row {
    const char* what;
    std::string paths;
    bool ok;
    bool handshake;
    const char* box;  // the start of the one message
  };
  // The contexts of a process share one database in memory: the rows that
  // must not find the intermediate there come first.
  const Row rows[] = {
      {"no entries", "", true, false, nullptr},
      {"the root alone", pki.file("root.pem"), true, false, nullptr},
      {"root and intermediate", pki.file("root.pem") + "|" + pki.file("int.pem"), true, true, nullptr},
      {"intermediate, root, then junk", pki.file("int.pem") + "|" + pki.file("root.pem") + "|" + junk, false, false,
       "Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: "},
      {"a missing file", home.file("missing.pem"), false, false,
       "Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    freshHome();
    writeProfiles({ProfileSpec("Karta")});
    SettingsSpec s{false, "Karta"};
    s.tlsCertPath = r.paths;
    writeSettings(s);
    guitest::ModalAnswerer* boxes = answerer(QString());
    GuiCtx gui;
    EXPECT_EQ(r.ok, gui.init());
    if (r.box == nullptr) {
      EXPECT_TRUE(boxes->boxes.empty()) << boxes->boxes.front().text.toStdString();
      ASSERT_NE(nullptr, gui.tlsCtx());
      bool handshook = false;
      const std::string answer = tlstest::requestOver(gui.tlsCtx(), server.port(), handshook);
      EXPECT_EQ(r.handshake, handshook) << answer;
      if (r.handshake) {
        EXPECT_EQ("HTTP/1.0 200 ok", answer);
      }
    } else {
      ASSERT_EQ(1u, boxes->boxes.size());
      EXPECT_EQ(QString::fromUtf8("Błąd!"), boxes->boxes[0].title);
      const QString text = QString::fromUtf8(r.box);
      EXPECT_TRUE(boxes->boxes[0].text.startsWith(text)) << boxes->boxes[0].text.toStdString();
      bool number = false;
      EXPECT_GT(boxes->boxes[0].text.mid(text.size()).toInt(&number), 10);
      EXPECT_TRUE(number);
    }
  }
}

// The module list keeps empty parts; setPkcs11Library moves the profile and
// the context to another module.
TEST_F(RezedeGuiCtx, ModuleListAndModuleChange)
{
  struct Row {
    std::string list;
    QStringList parts;
  };
  const std::string a = FAKEP11_PATH;
  const std::string b = home.file("b.so");
  const Row rows[] = {
      {a + ";;" + b, {QString::fromStdString(a), QString(), QString::fromStdString(b)}},
      {a, {QString::fromStdString(a)}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.list);
    freshHome();
    ProfileSpec p("Karta");
    p.moduleList = r.list;
    writeProfiles({p});
    writeSettings({false, "Karta"});
    guitest::ModalAnswerer* boxes = answerer(QString());
    GuiCtx gui(GuiCtx::Activator);
    ASSERT_TRUE(gui.init());
    EXPECT_EQ(r.parts, gui.getPkcs11LibraryList());
    EXPECT_TRUE(boxes->boxes.empty());
  }
  GuiCtx gui(GuiCtx::Activator);
  guitest::ModalAnswerer boxes;
  ASSERT_TRUE(gui.init());
  gui.setPkcs11Library(QString::fromStdString(a));
  EXPECT_EQ(QString::fromStdString(a), gui.getPkcs11Library());
  char value[512] = {};
  long length = sizeof value - 1;
  ASSERT_LE(mrvGetProfileAttr(mrvGetProfileFromCtx(gui.ctx()), MRVPROFILE_ATTR_PKCS11_LIB, value, &length), 10);
  EXPECT_EQ(a, std::string(value));
}

// The language code as the services number it; error texts of the
// program's table come before the core's.
TEST_F(RezedeGuiCtx, LanguageNumbersAndErrorTexts)
{
  GuiCtx gui;
  const struct {
    const char* code;
    RezedeificationParameters::Language number;
  } rows[] = {
      {"xxPLyy", RezedeificationParameters::POLISH}, {"", RezedeificationParameters::ENGLISH},
      {"en", RezedeificationParameters::ENGLISH},    {"uk", RezedeificationParameters::UKRAINIAN},
      {"RU", RezedeificationParameters::RUSSIAN},    {"de", RezedeificationParameters::ENGLISH},
  };
  for (const auto& r : rows) {
    gui.setLanguage(QString::fromLatin1(r.code));
    EXPECT_EQ(r.number, gui.getLanguageNumber()) << r.code;
  }
  EXPECT_EQ(QString::fromUtf8("Proszę włożyć kartę do czytnika"), gui.getErrorText(43));
  EXPECT_EQ(QString::fromUtf8("Nie można usunąć pliku wejściowego "), gui.getErrorText(-5));
  EXPECT_EQ(QString::fromUtf8(mrvErrorText(nullptr, 195)), gui.getErrorText(195));
}

}  // namespace
