// The recertification program's main window against the services' doubles:
// the languages it starts in (stored, from the system, unknown) and their
// switch, stored as "GuiLang"; a program version the service refuses; the
// renewal's code dialog asked again after refusals without the start page
// in between, a cancel and the renewal's exception each told in their box;
// the installation's card prompt cancelled before any request; the update
// check against an update server of the test's own (current, newer, a
// redirection); and a service that cannot be reached, in the window and in
// the program itself (no window, the text shown, exit code 0).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cardservice/InformationDialog.h"
#include "catalogue_words.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVUpdateAccess.h"
#include "rezede/MailDialog.h"
#include "rezede/RezedeMainWindow.h"
#include "rezede/RezedeificationCodeDialog.h"
#include "rezede/RezedeificationParametersDialog.h"
#include "rezede_manager_fixture.h"
#include "src/src/config/univcfgmgr.h"
#include "suite_cli.h"

namespace {

const char kTitle[] = "MORVELAN Odnowienie certyfikatu";
const char kStartTitle[] = "Co chcesz zrobić?";
const char kRezedeText[] = "Chcę odnowić mój certyfikat";
const char kInstallText[] = "Mój nowy certyfikat czeka na mnie na serwerze,\nchcę go zapisać na karcie";

// What a window shows of its view: the start page, or one procedure alone.
struct View {
  bool title, language, rezede, install;
  QString rezedeText, installText;
};

View viewOf(RezedeMainWindow& w)
{
  const auto visible = [&w](const char* name) { return w.findChild<QWidget*>(QLatin1String(name))->isVisible(); };
  return {visible("titleLabel"),
          visible("languageComboBox") && visible("languageLabel"),
          visible("rezedeButton"),
          visible("installCertButton"),
          w.findChild<QToolButton*>(QStringLiteral("rezedeButton"))->text(),
          w.findChild<QToolButton*>(QStringLiteral("installCertButton"))->text()};
}

void expectStartView(RezedeMainWindow& w)
{
  const View v = viewOf(w);
  EXPECT_TRUE(v.title && v.language && v.rezede && v.install);
  EXPECT_EQ(QString::fromUtf8(kRezedeText), v.rezedeText);
  EXPECT_EQ(QString::fromUtf8(kInstallText), v.installText);
}

// The "GuiLang" the per-user settings file holds now.
std::string storedLanguage()
{
  UniversalConfMgr settings;
  settings.loadFromFile(
      ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().constData());
  std::string lang = "(none)";
  settings.getData("\\Settings\\GuiLang", lang, false);
  return lang;
}

class WizWindowTest : public rezedetest::RezedeEngineTest {
protected:
  void TearDown() override
  {
    QLocale::setDefault(savedLocale);
    while (QApplication::overrideCursor() != nullptr)
      QApplication::restoreOverrideCursor();
    rezedetest::RezedeEngineTest::TearDown();
  }
  // The doubles, the service naming a minimum version this program meets
  // unless the test scripts another.
  void begin(svctest::DoubleOptions o = {})
  {
    o.script.emplace("getRezedeificationParameters", "version:3.9.26.31");
    start(o);
  }
  std::size_t count(const std::string& operation) const { return requests(operation).size(); }

  QLocale savedLocale;
};

// ---- languages at the start, and their switch

class WizWindowLanguage : public WizWindowTest {};

TEST_F(WizWindowLanguage, InitTrueFillsTheLanguages)
{
  const struct {
    const char* stored;      // "GuiLang" before the start
    const char* system;      // LC_ALL, for an empty stored language
    int index;               // the combo box's entry
    const char* applied;     // the code applied and stored
    int dictionary;          // the service dictionary's language
    const char* startTitle;  // the title label in that language
  } rows[] = {
      {"pl", nullptr, 0, "pl", 0, kStartTitle},
      {"en", nullptr, 1, "en", 1, "What would you like to do?"},
      {"uk", nullptr, 2, "uk", 2, "Що ви хочете зробити?"},
      {"ru", nullptr, 3, "ru", 3, "Что вы хотите сделать?"},
      // Nothing stored: the system's language, English when it has none.
      {"", "ru_RU.UTF-8", 3, "ru", 3, "Что вы хотите сделать?"},
      {"", "de_DE.UTF-8", 1, "en", 1, "What would you like to do?"},
      // A code outside the table: the first entry shown, the code applied,
      // no catalogue for it, the English dictionary.
      {"xx", nullptr, 0, "xx", 1, kStartTitle},
  };
  guitest::StepShots shots;
  const guitest::CatalogueWords words = guitest::catalogueWords();
  ASSERT_TRUE(words.error.isEmpty()) << words.error.toStdString();
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string("stored \"") + r.stored + "\"");
    begin();
    suitetest::EnvScope lcAll("LC_ALL", r.system);
    gui->setLanguageInSignerUserConfig(QString::fromLatin1(r.stored));
    guitest::ModalAnswerer answerer;
    RezedeMainWindow window(QString::fromUtf8(kTitle));
    EXPECT_TRUE(answerer.boxes.empty());
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("languageComboBox"));
    ASSERT_EQ(4, combo->count());
    const char* names[] = {"Polski", "English", "Українська", "Русский"};
    const char* ids[] = {"polski", "english", "ukrainian", "russian"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(QString::fromUtf8(names[i]), combo->itemText(i));
      EXPECT_EQ(QString::fromLatin1(ids[i]), combo->itemData(i, Qt::AccessibleTextRole).toString());
      EXPECT_FALSE(combo->itemIcon(i).isNull()) << i;
    }
    EXPECT_EQ(r.index, combo->currentIndex());
    // An entry other than the first applied its own code first.
    const std::vector<std::string> dictionaries = requests("getDictionary");
    ASSERT_EQ(r.index == 0 ? 1u : 2u, dictionaries.size());
    EXPECT_EQ("getDictionary dictionaryId=REZEDE_TRANSLATOR language=" + std::to_string(r.dictionary),
              dictionaries.back());
    EXPECT_EQ(QString::fromLatin1(r.applied), window.manager().m_language);
    EXPECT_EQ(r.applied, storedLanguage());
    EXPECT_EQ(QLocale(QString::fromLatin1(r.applied)).name(), QLocale().name());
    EXPECT_EQ(QString::fromUtf8(r.startTitle),
              window.findChild<QLabel*>(QStringLiteral("titleLabel"))->text());
    EXPECT_EQ(&window, window.manager().m_parent);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowContextHelpButtonHint);
    window.show();
    shots.shoot(&window, QStringLiteral("start-") + QString::fromLatin1(r.applied));
    const QString applied = QString::fromLatin1(r.applied);
    if (applied == QLatin1String("en") || applied == QLatin1String("pl")) {
      const QStringList texts = guitest::shownTexts(&window);
      EXPECT_EQ(QStringList(),
                guitest::textsWithForeignWords(texts, applied == QLatin1String("en") ? words.polish : words.english));
    }
    // The language's longer texts widened the window: nothing is cut short.
    for (const char* name : {"rezedeButton", "installCertButton"}) {
      auto* b = window.findChild<QToolButton*>(QLatin1String(name));
      EXPECT_GE(b->width(), b->sizeHint().width()) << name;
    }
  }
}

// Picking an entry applies its language at once and stores it; the title of
// the error boxes stays the one the window was given.
TEST_F(WizWindowLanguage, TheComboBoxSwitchesAndStores)
{
  begin();
  guitest::ModalAnswerer answerer;
  RezedeMainWindow window(QStringLiteral("Tytuł błędów"));
  window.show();
  guitest::StepShots shots;
  auto* combo = window.findChild<QComboBox*>(QStringLiteral("languageComboBox"));
  auto* heading = window.findChild<QLabel*>(QStringLiteral("titleLabel"));
  const struct {
    int index;
    const char* code;
    int dictionary;
    const char* startTitle;
  } rows[] = {{3, "ru", 3, "Что вы хотите сделать?"},
              {1, "en", 1, "What would you like to do?"},
              {0, "pl", 0, kStartTitle}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    const std::size_t before = count("getDictionary");
    combo->setCurrentIndex(r.index);
    ASSERT_EQ(before + 1, count("getDictionary"));
    EXPECT_EQ("getDictionary dictionaryId=REZEDE_TRANSLATOR language=" + std::to_string(r.dictionary),
              requests("getDictionary").back());
    EXPECT_EQ(r.code, storedLanguage());
    EXPECT_EQ(QString::fromLatin1(r.code), gui->getLanguageFromSignerUserConfig());
    EXPECT_EQ(QString::fromUtf8(r.startTitle), heading->text());
    shots.shoot(&window, QStringLiteral("language-") + QString::fromLatin1(r.code));
  }
  EXPECT_TRUE(answerer.boxes.empty());
}

// A program older than the service demands: the warning at the start and at
// every renewal click, no languages, no code dialog; the window and its
// warning in the home's language all the same (here English).
TEST_F(WizWindowLanguage, RefusedVersionWarnsInTheHomesLanguage)
{
  svctest::DoubleOptions o;
  o.script["getRezedeificationParameters"] = "version:3.10";
  begin(o);
  gui->setLanguageInSignerUserConfig(QStringLiteral("en"));
  guitest::StepShots shots;
  std::vector<QWidget*> parents;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(nullptr, box) << w->metaObject()->className();
    parents.push_back(box->parentWidget());
    EXPECT_EQ(Qt::PlainText, box->textFormat());
    EXPECT_EQ(QMessageBox::Warning, box->icon());
    shots.shoot(box, QStringLiteral("version-warning"));
    box->accept();
  });
  RezedeMainWindow window(QString::fromUtf8(kTitle));
  const QString warning =
      QStringLiteral("To renew your certificate, install the newest version of MORVELAN Signature from ") +
      QString::fromLatin1(DALVON_DOWNLOAD_PAGE);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(warning, answerer.boxes[0].text);
  EXPECT_EQ(QStringLiteral("MORVELAN Certificate renewal"), answerer.boxes[0].title);
  EXPECT_EQ(0, window.findChild<QComboBox*>(QStringLiteral("languageComboBox"))->count());
  EXPECT_EQ(QStringLiteral("What would you like to do?"),
            window.findChild<QLabel*>(QStringLiteral("titleLabel"))->text());
  EXPECT_EQ(0u, count("getDictionary"));
  EXPECT_EQ("en", storedLanguage()) << "no language was applied";
  window.show();
  shots.shoot(&window, QStringLiteral("start-refused"));
  // The English texts widened the window: nothing is cut short.
  for (const char* name : {"rezedeButton", "installCertButton"}) {
    auto* b = window.findChild<QToolButton*>(QLatin1String(name));
    EXPECT_GE(b->width(), b->sizeHint().width()) << name;
  }

  window.findChild<QToolButton*>(QStringLiteral("rezedeButton"))->click();
  ASSERT_EQ(2u, answerer.boxes.size());
  EXPECT_EQ(warning, answerer.boxes[1].text);
  EXPECT_EQ(2, answerer.dialogs) << "a code dialog came up";
  EXPECT_EQ(2u, count("getRezedeificationParameters"));
  EXPECT_EQ(0u, count("openRezedeSessionNew"));
  ASSERT_EQ(2u, parents.size());
  EXPECT_EQ(&window, parents[0]);
  EXPECT_EQ(&window, parents[1]);
  const View v = viewOf(window);
  EXPECT_TRUE(v.title && v.language && v.rezede && v.install);
  // No Polish word of ours in the window or its boxes.
  const guitest::CatalogueWords words = guitest::catalogueWords();
  ASSERT_TRUE(words.error.isEmpty()) << words.error.toStdString();
  QStringList texts = guitest::shownTexts(&window);
  for (const guitest::SeenBox& b : answerer.boxes)
    texts << b.title << b.text;
  EXPECT_EQ(QStringList(), guitest::textsWithForeignWords(texts, words.polish));
}

// ---- the renewal

class WizWindowRenewal : public WizWindowTest {};

// The renewal a session starts is cancelled at its first steps: No to
// resuming a signed application (the double's session is a foreign
// authority's), the parameters dialog closed, the cancel question answered
// Yes. True when `w` was one of them.
bool cancelTheRenewal(QWidget* w)
{
  if (auto* parameters = qobject_cast<RezedeificationParametersDialog*>(w)) {
    parameters->reject();
    return true;
  }
  auto* box = qobject_cast<QMessageBox*>(w);
  if (box == nullptr)
    return false;
  if (box->text().startsWith(QString::fromUtf8("Czy kontynuujesz rozpoczęty wcześniej proces"))) {
    box->button(QMessageBox::No)->click();
    return true;
  }
  if (box->text() != QString::fromUtf8("Czy chcesz anulować recertyfikację?"))
    return false;
  box->button(QMessageBox::Yes)->click();
  return true;
}

// A cancelled code dialog is told in a warning over the window; a session
// that opens runs the renewal, whose exception comes in the critical box
// (no parent, the window's title) under the arrow. Both end on the start page.
TEST_F(WizWindowRenewal, CancelAndTheRenewalsExceptionAreTold)
{
  const struct {
    const char* what;
    bool cancel;
    QMessageBox::Icon icon;
    bool parentIsWindow;
    const char* boxTitle;
    std::size_t sessions;
  } rows[] = {
      {"cancel", true, QMessageBox::Warning, true, kTitle, 0},
      {"renewal", false, QMessageBox::Critical, false, "Tytuł błędów", 1},
  };
  guitest::StepShots shots;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    begin();
    std::unique_ptr<RezedeMainWindow> window;
    {
      guitest::ModalAnswerer quiet;
      window = std::make_unique<RezedeMainWindow>(QString::fromUtf8("Tytuł błędów"));
    }
    window->show();
    struct Seen {
      QMessageBox::Icon icon;
      QWidget* parent;
      bool arrow;
    };
    std::vector<Seen> seen;
    int codeDialogs = 0;
    View during{};
    std::vector<guitest::SeenBox> boxes;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (cancelTheRenewal(w))
        return;
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        boxes.push_back({box->windowTitle(), box->text()});
        const QCursor* c = QApplication::overrideCursor();
        seen.push_back({box->icon(), box->parentWidget(), c != nullptr && c->shape() == Qt::ArrowCursor});
        EXPECT_EQ(Qt::PlainText, box->textFormat());
        shots.shoot(box, QStringLiteral("box-") + QString::fromLatin1(r.what));
        box->accept();
        return;
      }
      auto* dialog = qobject_cast<RezedeificationCodeDialog*>(w);
      ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
      ++codeDialogs;
      during = viewOf(*window);
      shots.shoot(window.get(), QStringLiteral("renewal-view"));
      if (r.cancel) {
        w->findChild<QToolButton*>(QStringLiteral("cancelButton"))->click();
        return;
      }
      w->findChild<QLineEdit*>(QStringLiteral("textEditRezedeificationCode"))->setText(QStringLiteral("RC-1"));
      w->findChild<QToolButton*>(QStringLiteral("continueButton"))->click();
    });
    window->findChild<QToolButton*>(QStringLiteral("rezedeButton"))->click();
    EXPECT_EQ(1, codeDialogs);
    EXPECT_FALSE(during.title || during.language || during.install);
    EXPECT_TRUE(during.rezede);
    EXPECT_EQ(QStringLiteral("Trwa procedura odnowienia certyfikatu"), during.rezedeText);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(QString::fromUtf8("Anulowano operację."), boxes[0].text);
    EXPECT_EQ(QString::fromUtf8(r.boxTitle), boxes[0].title);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(r.icon, seen[0].icon);
    EXPECT_EQ(r.parentIsWindow ? window.get() : nullptr, seen[0].parent);
    if (!r.cancel) {
      EXPECT_TRUE(seen[0].arrow) << "no arrow over the renewal's error";
    }
    EXPECT_EQ(r.sessions, count("openRezedeSessionNew"));
    expectStartView(*window);
    EXPECT_TRUE(window->manager().m_sessionId.isEmpty()) << "the start page ends the run";
    shots.shoot(window.get(), QStringLiteral("back-") + QString::fromLatin1(r.what));
  }
}

// Three codes the non-qualified set refuses (its reason shown each time),
// then a qualified one: four code dialogs in a row, the view never back on
// the start page in between, the partner code hidden after a non-qualified code.
TEST_F(WizWindowRenewal, ACodeRefusedThreeTimesAsksFourTimes)
{
  begin();
  svctest::DoubleOptions refusing;
  refusing.script["openRezedeSessionNew"] = "fault:e=OPERATION_ERROR/ Sesja wygasła.";
  svctest::ServiceDouble nonQualified(REZEDE_SERVICE_DOUBLE, refusing);
  ASSERT_NE(0, nonQualified.port);
  gui->confManager()->GuiRezedeificationHostNonQual = nonQualified.url("ws/rezede-nq");
  std::unique_ptr<RezedeMainWindow> window;
  {
    guitest::ModalAnswerer quiet;
    window = std::make_unique<RezedeMainWindow>(QString::fromUtf8("Tytuł błędów"));
  }
  window->show();
  logStart = suitetest::readFile<std::string>(RezedeificationLogger::get()->path()).size();
  guitest::StepShots shots;
  std::vector<bool> pokShown;
  std::vector<View> views;
  std::vector<guitest::SeenBox> boxes;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (cancelTheRenewal(w))
      return;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      boxes.push_back({box->windowTitle(), box->text()});
      box->accept();
      return;
    }
    auto* dialog = qobject_cast<RezedeificationCodeDialog*>(w);
    ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
    views.push_back(viewOf(*window));
    pokShown.push_back(w->findChild<QLineEdit*>(QStringLiteral("textEditPok"))->isVisible());
    const QString code = pokShown.size() < 4 ? QStringLiteral("UNQUAL-%1").arg(pokShown.size())
                                             : QStringLiteral("RC-OK-4");
    w->findChild<QLineEdit*>(QStringLiteral("textEditRezedeificationCode"))->setText(code);
    shots.shoot(w, QStringLiteral("code-%1").arg(pokShown.size()));
    w->findChild<QToolButton*>(QStringLiteral("continueButton"))->click();
  });
  window->findChild<QToolButton*>(QStringLiteral("rezedeButton"))->click();

  ASSERT_EQ(4u, pokShown.size());
  EXPECT_EQ((std::vector<bool>{true, false, false, false}), pokShown);
  for (const View& v : views) {
    EXPECT_FALSE(v.title || v.language || v.install);
    EXPECT_EQ(QStringLiteral("Trwa procedura odnowienia certyfikatu"), v.rezedeText);
  }
  std::vector<std::string> refused;
  for (const std::string& line : nonQualified.lines())
    if (line.rfind("openRezedeSessionNew ", 0) == 0)
      refused.push_back(line);
  EXPECT_EQ((std::vector<std::string>{"openRezedeSessionNew rezedeCode=UNQUAL-1 partnerName=",
                                      "openRezedeSessionNew rezedeCode=UNQUAL-2 partnerName=",
                                      "openRezedeSessionNew rezedeCode=UNQUAL-3 partnerName="}),
            refused);
  EXPECT_EQ((std::vector<std::string>{"openRezedeSessionNew rezedeCode=RC-OK-4 partnerName="}),
            requests("openRezedeSessionNew"));
  // The three reasons, then the renewal's end.
  ASSERT_EQ(4u, boxes.size());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(QString::fromUtf8("Wystąpił błąd podczas recertyfikacji! Sesja wygasła."), boxes[i].text);
  EXPECT_EQ(QString::fromUtf8("Anulowano operację."), boxes[3].text);
  EXPECT_EQ(QString::fromUtf8("Tytuł błędów"), boxes[3].title);
  // One return to the start page: after the renewal only.
  const std::string log = logText();
  std::size_t deinits = 0;
  for (std::size_t at = log.find("RezedeificationManager::deinit(). END"); at != std::string::npos;
       at = log.find("RezedeificationManager::deinit(). END", at + 1))
    ++deinits;
  EXPECT_EQ(1u, deinits) << log;
  expectStartView(*window);
}

// ---- the installation of a waiting certificate

class WizWindowInstall : public WizWindowTest {};

TEST_F(WizWindowInstall, CancellingTheCardPromptSendsNothing)
{
  begin();
  std::unique_ptr<RezedeMainWindow> window;
  {
    guitest::ModalAnswerer quiet;
    window = std::make_unique<RezedeMainWindow>(QString::fromUtf8(kTitle));
  }
  window->show();
  const std::size_t before = rezede->lines("HTTP ").size();
  guitest::StepShots shots;
  View during{};
  std::string told;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* prompt = qobject_cast<InformationDialog*>(w);
    ASSERT_NE(nullptr, prompt) << w->metaObject()->className();
    during = viewOf(*window);
    told = rezedetest::labelTexts(w);
    shots.shoot(w, QStringLiteral("card-prompt"));
    prompt->reject();
  });
  window->findChild<QToolButton*>(QStringLiteral("installCertButton"))->click();
  EXPECT_EQ(1, answerer.dialogs);
  EXPECT_NE(std::string::npos, told.find("Proszę włożyć kartę.")) << told;
  EXPECT_FALSE(during.title || during.language || during.rezede);
  EXPECT_TRUE(during.install);
  EXPECT_EQ(QStringLiteral("Trwa procedura instalacji certyfikatu"), during.installText);
  EXPECT_TRUE(certificate->lines("HTTP ").empty()) << "the certificate service was asked";
  EXPECT_EQ(before, rezede->lines("HTTP ").size());
  expectStartView(*window);
  shots.shoot(window.get(), QStringLiteral("back"));
}

// ---- the update check

// Answers every POST by its path; one log line per request: path and body.
const char kUpdateServer[] = R"PY(
import http.server, sys, threading
log = open(sys.argv[1], "a", buffering=1)
ANSWERS = {
  "/current": (200, [("DalvonResponseStatus", "false")], "Oprogramowanie aktualne".encode()),
  "/newer": (200, [("DalvonResponseStatus", "true")], b"4.0"),
  "/moved": (302, [("Location", "/newer")], b""),
  "/moved-current": (307, [("Location", "/current")], b""),
}
class H(http.server.BaseHTTPRequestHandler):
  protocol_version = "HTTP/1.0"
  def log_message(self, *a): pass
  def do_POST(self):
    n = int(self.headers.get("Content-Length", "0"))
    body = self.rfile.read(min(n, 65536)).decode("latin-1")
    log.write("%s\t%s\n" % (self.path, body))
    code, fields, data = ANSWERS.get(self.path, (404, [], b""))
    self.send_response(code)
    for k, v in fields: self.send_header(k, v)
    self.send_header("Content-Length", str(len(data)))
    self.end_headers()
    self.wfile.write(data)
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
print("PORT %d" % s.server_address[1], flush=True)
threading.Timer(120, s.shutdown).start()
s.serve_forever()
)PY";

class WizWindowUpdate : public WizWindowTest {
protected:
  void SetUp() override
  {
    WizWindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("python3", "python3");
    ASSERT_TRUE(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("update.py")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(kUpdateServer);
    script.close();
    server.start(QStringLiteral("python3"), {script.fileName(), logPath()});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray first;
    ASSERT_TRUE(guitest::spinUntil(
        [&] {
          first += server.readAllStandardOutput();
          return first.contains('\n') || server.state() == QProcess::NotRunning;
        },
        15000));
    ASSERT_TRUE(first.startsWith("PORT ")) << first.toStdString();
    port = first.mid(5).trimmed().toInt();
    ASSERT_GT(port, 0);
  }
  void TearDown() override
  {
    server.kill();
    server.waitForFinished(5000);
    WizWindowTest::TearDown();
  }
  QString logPath() const { return dir.filePath(QStringLiteral("requests.log")); }
  // The paths posted to, in order, and their bodies.
  std::vector<std::pair<std::string, std::string>> posts() const
  {
    std::vector<std::pair<std::string, std::string>> out;
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly))
      return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
      const int tab = line.indexOf('\t');
      if (tab > 0)
        out.emplace_back(line.left(tab).toStdString(), line.mid(tab + 1).toStdString());
    }
    return out;
  }

  QTemporaryDir dir;
  QProcess server;
  int port = 0;
};

TEST_F(WizWindowUpdate, CurrentNewerAndRedirected)
{
  const struct {
    const char* doc;
    std::vector<std::string> paths;  // posted to, in order
    bool told;                       // the information box comes up
  } rows[] = {
      {"/current", {"/current"}, false},
      {"/newer", {"/newer"}, true},
      {"/moved", {"/moved", "/newer"}, true},
      {"/moved-current", {"/moved-current", "/current"}, false},
  };
  guitest::StepShots shots;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.doc);
    begin();
    gui->confManager()->GuiUpdateHost = "127.0.0.1:" + std::to_string(port);
    gui->confManager()->GuiUpdateDoc = r.doc;
    const std::size_t earlier = posts().size();
    std::vector<QMessageBox*> boxes;
    std::vector<QWidget*> parents;
    std::vector<Qt::TextFormat> formats;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(nullptr, box) << w->metaObject()->className();
      parents.push_back(box->parentWidget());
      formats.push_back(box->textFormat());
      shots.shoot(box, QStringLiteral("update-box"));
      box->accept();
    });
    RezedeMainWindow window(QString::fromUtf8("Tytuł błędów"));
    window.show();
    ASSERT_NE(nullptr, window.findChild<MVUpdateAccessManager*>());
    // The answers may arrive while the window is still being built (its
    // service calls run the event loop): the server's log and the box tell.
    ASSERT_TRUE(guitest::spinUntil([&] { return posts().size() >= earlier + r.paths.size(); }, 40000))
        << "posts: " << posts().size() - earlier << (answerer.boxes.empty() ? "" : ", told: ")
        << (answerer.boxes.empty() ? std::string() : answerer.boxes[0].text.toStdString());
    if (r.told)
      EXPECT_TRUE(guitest::spinUntil([&] { return !answerer.boxes.empty(); }, 20000)) << "no box came";
    else
      guitest::spinUntil([] { return false; }, 1000);
    auto sent = posts();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(earlier));
    ASSERT_EQ(r.paths.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(r.paths[i], sent[i].first);
      EXPECT_EQ(0u, sent[i].second.rfind("progname=", 0)) << sent[i].second;
      EXPECT_NE(std::string::npos, sent[i].second.find("&progvers=")) << sent[i].second;
    }
    ASSERT_EQ(r.told ? 1u : 0u, answerer.boxes.size());
    if (r.told) {
      EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
      EXPECT_TRUE(answerer.boxes[0].text.startsWith(
          QString::fromUtf8("Istnieje już nowsza wersja oprogramowania MORVELAN Signer")))
          << answerer.boxes[0].text.toStdString();
      EXPECT_EQ(nullptr, parents[0]);
      EXPECT_EQ(Qt::PlainText, formats[0]) << "the update message is shown as text";
    }
    shots.shoot(&window, QStringLiteral("after-") + QString::fromLatin1(r.doc + 1));
  }
}

// ---- the authority's pages in the contact step's personal-data information

// The pages come from the settings file (the user's values, an empty one
// keeping the default) and show as text, markup included.
class WizMailPages : public WizWindowTest {};

TEST_F(WizMailPages, TheSettingsNameThePages)
{
  const std::string withdrawalDefault = ConfManager::kDalvonConsentWithdrawalUrl;
  const std::string privacyDefault = ConfManager::kDalvonPrivacyPolicyUrl;
  const struct {
    const char* what;
    const char* withdrawal;  // stored; null: not stored
    const char* privacy;
    std::string shownWithdrawal, shownPrivacy;
  } rows[] = {
      {"defaults", nullptr, nullptr, withdrawalDefault, privacyDefault},
      {"stored", "https://ca.example.test/zgody?a=1&b=<b>2</b>", "https://ca.example.test/prywatnosc",
       "https://ca.example.test/zgody?a=1&b=<b>2</b>", "https://ca.example.test/prywatnosc"},
      {"empty", "", "", withdrawalDefault, privacyDefault},
  };
  guitest::StepShots shots;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    rezedetest::SettingsSpec base(false, "Karta");
    base.tlsCertPath = tlspeer::sessionPki().file("root.pem");
    rezedetest::writeSettings(base);
    {
      UniversalConfMgr settings;
      const QByteArray file = ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit();
      settings.loadFromFile(file.constData());
      if (r.withdrawal != nullptr)
        settings.setData("\\GuiDalvonConsentWithdrawalUrl", r.withdrawal);
      if (r.privacy != nullptr)
        settings.setData("\\GuiDalvonPrivacyPolicyUrl", r.privacy);
      settings.seveToFile(file.constData());
    }
    gui.reset();
    gui = std::make_unique<GuiCtx>();
    ASSERT_TRUE(gui->init());
    EXPECT_EQ(r.shownWithdrawal, gui->confManager()->GuiDalvonConsentWithdrawalUrl);
    EXPECT_EQ(r.shownPrivacy, gui->confManager()->GuiDalvonPrivacyPolicyUrl);

    MailDialog dialog(MailDialog::MailAndPhone, true, true);
    dialog.show();
    std::vector<Qt::TextFormat> formats;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr)
        return;  // the dialog itself, shown for the click
      formats.push_back(box->textFormat());
      shots.shoot(box, QStringLiteral("pages-") + QString::fromLatin1(r.what));
      box->accept();
    });
    dialog.ui.userDataToolButton->click();
    ASSERT_EQ(1u, answerer.boxes.size());
    const QString text = answerer.boxes[0].text;
    EXPECT_TRUE(text.contains(QString::fromStdString("centrum certyfikacji Dalvon: " + r.shownWithdrawal + ". ")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromStdString("centrum certyfikacji Dalvon: " + r.shownPrivacy + ".")))
        << text.toStdString();
    EXPECT_EQ(QString::fromUtf8(kTitle), answerer.boxes[0].title);
    ASSERT_EQ(1u, formats.size());
    EXPECT_EQ(Qt::PlainText, formats[0]);
  }
}

// ---- a service that cannot be reached

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int closedPort()
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

class WizWindowUnreachable : public WizWindowTest {};

TEST_F(WizWindowUnreachable, NoWindowAndTheTextIsShown)
{
  SUITE_NEED_PROGRAM("xdotool", "xdotool");
  const int port = closedPort();
  ASSERT_NE(0, port);
  const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/ws/rezede";

  // In the process: the constructor lets the service's text out, and no
  // window is left.
  begin();
  gui->confManager()->GuiRezedeificationHost = address;
  std::string text;
  {
    guitest::ModalAnswerer answerer;
    try {
      RezedeMainWindow window(QString::fromUtf8(kTitle));
      ADD_FAILURE() << "the window was built";
    } catch (const RezedeificationException& e) {
      text = e.what();
    }
    EXPECT_TRUE(answerer.boxes.empty()) << "the window told it itself";
  }
  ASSERT_FALSE(text.empty());
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_EQ(nullptr, qobject_cast<RezedeMainWindow*>(w));

  // The program: one box, not the window; its text in the log; exit code 0.
  suitetest::ScratchDir userHome;
  rezedetest::writeProfiles(userHome.path() + "/", {rezedetest::ProfileSpec("Karta")});
  {
    suitetest::EnvScope scoped("HOME", userHome.path().c_str());
    rezedetest::SettingsSpec s(false, "Karta");
    s.tlsCertPath = tlspeer::sessionPki().file("root.pem");
    s.rezedeHost = address;
    s.certificateHost = address;
    rezedetest::writeSettings(s);
    // The help line the service's text names, as in this process.
    UniversalConfMgr settings;
    const QByteArray file = ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit();
    settings.loadFromFile(file.constData());
    settings.setData("\\GuiHelpLine", gui->confManager()->GuiHelpLine.c_str());
    settings.seveToFile(file.constData());
  }
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), QString::fromStdString(userHome.path()));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(MORVELAN_REZEDE_PATH), QStringList());
  ASSERT_TRUE(program.waitForStarted(30000));
  struct Stop {
    QProcess& p;
    ~Stop()
    {
      if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
      }
    }
  } stop{program};
  const std::string list = "xdotool search --onlyvisible --pid " + std::to_string(program.processId());
  std::string ids;
  for (int i = 0; i < 600 && ids.empty() && program.state() == QProcess::Running; ++i) {
    QThread::msleep(100);
    ids = suitetest::runCommand(list + " 2>/dev/null");
  }
  ASSERT_FALSE(ids.empty()) << "nothing came up: " << program.readAll().toStdString();
  QThread::msleep(300);
  guitest::StepShots shots;
  shots.shoot(nullptr, QStringLiteral("unreachable-box"));
  const std::string id = ids.substr(0, ids.find('\n'));
  EXPECT_EQ(id.size() + 1, ids.size()) << "more than one window: " << ids;
  EXPECT_EQ(std::string(kTitle) + "\n", suitetest::runCommand("xdotool getwindowname " + id + " 2>&1"));
  // A message box, far smaller than the window's two 200-pixel buttons.
  const std::string geometry = suitetest::runCommand("xdotool getwindowgeometry " + id + " 2>&1");
  const std::size_t at = geometry.find("Geometry: ");
  ASSERT_NE(std::string::npos, at) << geometry;
  const int height = std::stoi(geometry.substr(geometry.find('x', at) + 1));
  EXPECT_LT(height, 400) << geometry;
  suitetest::runCommand("xdotool windowfocus " + id + " 2>&1; sleep 0.3; xdotool key Return 2>&1");
  ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end";
  EXPECT_EQ(QProcess::NormalExit, program.exitStatus());
  EXPECT_EQ(0, program.exitCode());
  const std::string log = suitetest::readFile<std::string>(userHome.file("MVRezedeificationLogs.txt"));
  EXPECT_NE(std::string::npos, log.find(text)) << log;
  EXPECT_EQ(std::string::npos, log.find("RezedeificationManager::init(). return true END")) << log;
}

}  // namespace
