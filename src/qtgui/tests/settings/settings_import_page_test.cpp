// The import page over an engine with an open session: CRLs made by
// `openssl ca -gencrl` (accepted from the trusted CA, refused when foreign,
// tampered or no CRL, with the engine's text of the core's code), trusted
// lists signed as the trusted-list tests sign them (and one unsigned), paths
// that name no file (no PIN asked), the file dialogs, and the cache clearing
// whose confirmation follows only a successful clearing.
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/MrvGuiCtx.h"
#include "engine/auth_fixture.h"
#include "gui_support.h"
#include "mainwindow/MVGuiUtils.h"
#include "settings/SettingsImportDataWidget.h"
#include "src/api/core/calist_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/errtextapi_int.h"
#include "src/src/tests/tsl/tsl_fixture.h"
#include "src/src/tsl/tslapi.h"

namespace {

// Types the key file's password into every PIN dialog, picks `pick` in a
// file dialog (empty: cancels it) and records the message boxes.
struct Answers {
  explicit Answers(std::string p = std::string()) : pick(std::move(p)) {}
  std::string pick;
  int pinDialogs = 0;
  int fileDialogs = 0;
  // Filled when a file dialog appears and left empty otherwise. It holds the folder the dialog
  // opened in, not the folder of the picked file.
  QString fileDialogFolder;
  std::vector<QString> texts;
  std::vector<QMessageBox::Icon> icons;
  // The order of the casts matters. QMessageBox and QFileDialog are both QDialogs, so they must be
  // recognised and returned from before the general dialog branch; otherwise a message box would
  // be searched for a PIN field and reported as unexpected.
  void operator()(QWidget* w)
  {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      // Text and icon are pushed together, so texts[i] and icons[i] describe the same box, in
      // order of appearance.
      texts.push_back(box->text());
      icons.push_back(box->icon());
      box->accept();
      return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(w)) {
      ++fileDialogs;
      // Read before the selection, because selecting an absolute path can move the dialog into
      // that file's folder.
      fileDialogFolder = files->directory().absolutePath();
      if (pick.empty()) {
        files->reject();
        return;
      }
      files->selectFile(QString::fromStdString(pick));
      static_cast<QDialog*>(files)->accept();  // QFileDialog::accept, reached through the base
      return;
    }
    auto* dialog = qobject_cast<QDialog*>(w);
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("pinEdit"));
    // A dialog without a "pinEdit" field fails the test but is still closed, since the click that
    // opened it cannot return while the dialog runs.
    if (dialog == nullptr || edit == nullptr) {
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
      return;
    }
    ++pinDialogs;
    QTest::keyClicks(edit, QString::fromLatin1(authtest::kFilePass));
    QTest::keyClick(edit, Qt::Key_Return);
  }
};

// The certificates and CRLs are made once for the suite, while session and page are made anew for
// each test. Tests may therefore read the shared files but must not change them.
class ImportPage : public authtest::EngineAuth {
protected:
  // Builds two independent CAs, "root" and "other", with the same commands, so their CRLs differ
  // in issuer and key, not in form. Nothing is asserted here: the result goes to failed_, and
  // SetUp fails each test with that text.
  static void SetUpTestSuite()
  {
    EngineAuth::SetUpTestSuite();
    crls_ = new suitetest::ScratchDir;
    std::vector<std::string> commands;
    for (const char* ca : {"root", "other"}) {
      // The name prefixes every product of a CA: for "root" these are the folder root/ and the
      // files root.cnf, root.key, root.crt, root.crl.pem and root.crl. Later commands read what
      // earlier ones wrote, so the order of the pushes has to stay.
      const std::string d = ca;
      // "openssl ca" works on a database and refuses to run without one. The index is created
      // empty, so the CRLs made from it revoke nothing.
      commands.push_back("mkdir -p " + d + " && : > " + d + "/index.txt && echo 1000 > " + d + "/serial && echo 01 > " +
                         d + "/crlnumber");
      // The doubled backslashes leave \n for the shell's printf to expand. default_crl_days gives
      // the CRL its next update, and the crl_ext section is the one named by -crlexts in the
      // -gencrl command.
      commands.push_back("printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=" + d + "/index.txt\\nserial=" + d +
                         "/serial\\ncrlnumber=" + d + "/crlnumber\\nnew_certs_dir=" + d +
                         "\\ndefault_md=sha256\\npolicy=p\\ndefault_crl_days=7\\n[p]\\ncommonName=supplied\\n"
                         "[crl_ext]\\nauthorityKeyIdentifier=keyid\\n' > " + d + ".cnf");
      // The subject key identifier is required because the CRL's authorityKeyIdentifier=keyid is
      // copied from it. cRLSign is the key usage that permits the CA to sign CRLs.
      commands.push_back("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + d +
                         ".key -subj /CN=import-" + d + " -days 30 -addext basicConstraints=critical,CA:TRUE "
                         "-addext keyUsage=critical,keyCertSign,cRLSign -addext subjectKeyIdentifier=hash -out " +
                         d + ".crt");
      // The PEM output is kept beside the DER made from it: CrlAnswers installs the same CRL once
      // in each encoding.
      commands.push_back("openssl ca -config " + d + ".cnf -cert " + d + ".crt -keyfile " + d +
                         ".key -gencrl -crlexts crl_ext -out " + d + ".crl.pem");
      commands.push_back("openssl crl -in " + d + ".crl.pem -outform DER -out " + d + ".crl");
    }
    // Only the root CA gets a DER copy, which trustRoot reads. The other CA is never installed as
    // trusted, and that makes its CRL foreign.
    commands.push_back("openssl x509 -in root.crt -outform DER -out root.der");
    // One bit of the signature value changed.
    commands.push_back("cp root.crl tampered.crl && python3 -c \"import sys; b = bytearray(open('tampered.crl', 'rb')"
                       ".read()); b[-3] ^= 1; open('tampered.crl', 'wb').write(b)\"");
    commands.push_back("printf 'no CRL here' > junk.crl");
    // An empty string means that all commands succeeded; SetUp relies on this.
    failed_ = suitetest::runAll(*crls_, commands);
  }
  static void TearDownTestSuite()
  {
    delete crls_;
    crls_ = nullptr;
    EngineAuth::TearDownTestSuite();
  }
  void SetUp() override
  {
    EngineAuth::SetUp();
    // A fatal assertion or a skip in the base SetUp returns only from that function, so it has to
    // be checked here before the session is used.
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_TRUE(failed_.empty()) << failed_;
    openFile("full", 1, 0);
    ASSERT_FALSE(HasFatalFailure());
    // Created after the session is open, and TearDown destroys it before the base closes the
    // engine, so the page lives only while the engine does.
    page.reset(new SettingsImportDataWidget);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  void TearDown() override
  {
    page.reset();
    EngineAuth::TearDown();
  }
  // The session trusts the root CA.
  void trustRoot()
  {
    const QByteArray der = QByteArray::fromStdString(suitetest::readFile<std::string>(crls_->file("root.der")));
    SignedCertificate* root = nullptr;
    ASSERT_EQ(0, mrvAllocateCertFromMem(der.constData(), der.size(), &root));
    const int rc = mrvInstallRootAPI(engine->ctx, root, KM_LOCATION_CONTEXT, 0);
    // Released before the code is checked: ASSERT_EQ returns from the function, so a refused
    // install would otherwise leak the certificate.
    mrvDeleteObject(root);
    ASSERT_EQ(0, rc);
  }
  // Callers use the result at once without a null check, so the name has to be exactly the object
  // name in the page.
  QLineEdit* edit(const char* name) { return page->findChild<QLineEdit*>(QString::fromLatin1(name)); }
  // Clicks the button and returns what was shown meanwhile. The click runs the page's slot, with
  // any modal dialog in it, before it returns, so the counts are complete when the caller reads
  // them.
  Answers press(const char* button, const std::string& pick = std::string())
  {
    Answers answers(pick);
    // Passed by reference so that the counts land in the local object and not in a copy. answers
    // is declared first and so outlives the answerer that points to it.
    guitest::ModalAnswerer modal(std::ref(answers));
    QTest::mouseClick(page->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    return answers;
  }

  std::unique_ptr<SettingsImportDataWidget> page;
  static inline suitetest::ScratchDir* crls_ = nullptr;
  static inline std::string failed_;
};

TEST_F(ImportPage, CrlAnswers)
{
  // Without the trusted root, the two accepting rows would have no trusted issuer for their CRL.
  trustRoot();
  ASSERT_FALSE(HasFatalFailure());
  // The core's own verdicts on the material, so that each row shows its text.
  struct Case {
    const char* what;
    std::string file;
    int code;  // the core's answer to the install
  } cases[] = {
      {"refused: a CRL of an untrusted CA", "other.crl", 200},
      {"refused: a tampered signature", "tampered.crl", 199},
      {"refused: no CRL at all", "junk.crl", 88},
      {"accepted: the trusted CA's CRL", "root.crl", 0},
      {"accepted: the same CRL again, in PEM", "root.crl.pem", 0},
  };
  // The rows share one session, so only the first press may ask for the password. That row is a
  // refusal, which shows that the question comes before the verdict and that a refused install
  // does not undo the authentication.
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit("crlPathLineEdit")->setText(QString::fromStdString(crls_->file(c.file)));
    const Answers a = press("installCrlListButton");
    // The session authenticates first: the key file's password once.
    EXPECT_EQ(first ? 1 : 0, a.pinDialogs);
    first = false;
    // back() on an empty vector is undefined, so a press that showed no box has to stop the test
    // here.
    ASSERT_FALSE(a.texts.empty());
    if (c.code == 0) {
      EXPECT_EQ(QString::fromUtf8("Pomyślnie wczytano listę CRL"), a.texts.back());
      EXPECT_EQ(QMessageBox::Information, a.icons.back());
    } else {
      const QString text = engine->getErrorText(c.code);
      // With an empty text the comparison below would still pass for a message that gives no
      // reason.
      ASSERT_FALSE(text.isEmpty());
      EXPECT_EQ(QString::fromUtf8("Błąd podczas wczytywania listy CRL: ") + text + QStringLiteral("."),
                a.texts.back());
      EXPECT_EQ(QMessageBox::Warning, a.icons.back());
    }
    // The field keeps its text.
    EXPECT_EQ(QString::fromStdString(crls_->file(c.file)), edit("crlPathLineEdit")->text());
  }
}

TEST_F(ImportPage, PathsThatNameNoFileAskNothing)
{
  // Besides empty and missing paths, the CRL rows include an existing folder, so it is not enough
  // for the page that the path exists. A PIN dialog or a second box in any row means that the page
  // went on to the install.
  struct Case {
    const char* what;
    const char* field;
    const char* button;
    std::string path;
    const char* text;
  } cases[] = {
      {"empty CRL path", "crlPathLineEdit", "installCrlListButton", "", "Niepoprawna ścieżka do pliku z listą CRL!"},
      {"missing CRL file", "crlPathLineEdit", "installCrlListButton", crls_->file("none.crl"),
       "Niepoprawna ścieżka do pliku z listą CRL!"},
      {"a folder for the CRL", "crlPathLineEdit", "installCrlListButton", crls_->path(),
       "Niepoprawna ścieżka do pliku z listą CRL!"},
      {"empty list path", "tslPathLineEdit", "installTslButton", "", "Niepoprawna ścieżka do pliku z listą TSL!"},
      {"missing list file", "tslPathLineEdit", "installTslButton", crls_->file("none.xml"),
       "Niepoprawna ścieżka do pliku z listą TSL!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit(c.field)->setText(QString::fromStdString(c.path));
    const Answers a = press(c.button);
    EXPECT_EQ(0, a.pinDialogs);
    ASSERT_EQ(1u, a.texts.size());
    EXPECT_EQ(QString::fromUtf8(c.text), a.texts[0]);
    EXPECT_EQ(QMessageBox::Warning, a.icons[0]);
  }
}

TEST_F(ImportPage, TrustedLists)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  using namespace tsltest;
  // The lists below are signed with this key material, so the test stops if it could not be made.
  ASSERT_TRUE(Pki::get().ok());
  ManagerScope scope;
  const std::string xml = euList({Pointer{"PL", "http://127.0.0.1:9/pl.xml", {"pl"}}});
  suitetest::ScratchDir dir;
  // All three files carry the same XML; only the signature differs, so it alone can explain a
  // different verdict.
  suitetest::writeFile(dir.file("signed.xml"), signList(xml, "eu"));
  suitetest::writeFile(dir.file("unsigned.xml"), xml);
  suitetest::writeFile(dir.file("rogue.xml"), signList(xml, "rogue"));
  // The accepted list has to stay last: once it is loaded, isLoaded("EU") is true, and the refused
  // rows expect false.
  struct Case {
    const char* what;
    std::string file;
    bool ok;
  } cases[] = {
      {"an unsigned list", "unsigned.xml", false},
      {"a list signed by a stranger", "rogue.xml", false},
      {"the signed EU list", "signed.xml", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit("tslPathLineEdit")->setText(QString::fromStdString(dir.file(c.file)));
    const Answers a = press("installTslButton");
    EXPECT_EQ(0, a.pinDialogs) << "no authentication for a trusted list";
    ASSERT_EQ(1u, a.texts.size());
    if (c.ok) {
      EXPECT_EQ(QString::fromUtf8("Pomyślnie wczytano listę TSL"), a.texts[0]);
      EXPECT_EQ(QMessageBox::Information, a.icons[0]);
      EXPECT_TRUE(TSLManager::getInstance()->isLoaded("EU"));
      continue;
    }
    // A refusal is a fixed heading and, on a second line, a reason. The reason's wording is not
    // fixed here, only that there is one.
    const QStringList lines = a.texts[0].split(QLatin1Char('\n'));
    ASSERT_EQ(2, lines.size()) << a.texts[0].toStdString();
    EXPECT_EQ(QString::fromUtf8("Błąd podczas wczytywania listy TSL!"), lines[0]);
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_EQ(QMessageBox::Warning, a.icons[0]);
    EXPECT_FALSE(TSLManager::getInstance()->isLoaded("EU"));
  }
}

TEST_F(ImportPage, FileDialogsFillTheFieldsAndRememberTheFolder)
{
  // A folder other than the one remembered at the start, so that a change of the remembered folder
  // can be seen.
  suitetest::ScratchDir other;
  suitetest::writeFile(other.file("list.crl"), "x");
  suitetest::writeFile(other.file("list.xml"), "<x/>");
  MVGuiUtils::setUserLastPath(QString::fromStdString(crls_->path()));
  struct Case {
    const char* what;
    const char* button;
    const char* field;
    std::string pick;
  } cases[] = {
      {"a CRL chosen", "crlPathPushButton", "crlPathLineEdit", other.file("list.crl")},
      {"a list chosen", "tslPathPushButton", "tslPathLineEdit", other.file("list.xml")},
      {"cancelled: the field stays", "tslPathPushButton", "tslPathLineEdit", ""},
  };
  // The folder the next dialog should open in. It starts as the CRL folder for the first row;
  // after that pick it is the other folder, which the second row and the cancelled third row both
  // expect.
  std::string last = crls_->path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the cancelled row this is the path picked in the row before, so the check is made
    // against a filled field.
    const QString before = edit(c.field)->text();
    const Answers a = press(c.button, c.pick);
    EXPECT_EQ(1, a.fileDialogs);
    // Both sides are made canonical because a temporary folder may be reached through a symbolic
    // link, and the dialog may report the other spelling.
    EXPECT_EQ(QDir(QString::fromStdString(last)).canonicalPath(), QDir(a.fileDialogFolder).canonicalPath());
    if (c.pick.empty()) {
      EXPECT_EQ(before, edit(c.field)->text());
      continue;
    }
    EXPECT_EQ(QDir::toNativeSeparators(QString::fromStdString(c.pick)), edit(c.field)->text());
    last = other.path();
    EXPECT_EQ(QDir(QString::fromStdString(last)).canonicalPath(), QDir(MVGuiUtils::getUserLastPath()).canonicalPath());
  }
}

TEST_F(ImportPage, EscapeInTheCrlPathGoesNoFurther)
{
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  page->setParent(&dialog);
  // The layout makes the page a child of the dialog, although the fixture's unique_ptr owns it as
  // well.
  layout->addWidget(page.get());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QLineEdit* crl = edit("crlPathLineEdit");
  crl->setText(QStringLiteral("/some/path.crl"));
  crl->setFocus();
  QTest::keyClick(crl, Qt::Key_Escape);
  // A QDialog closes on Escape by default, so a dialog still visible shows that the field consumed
  // the key. The text stays too, unlike in the proxy page's fields, which Escape empties.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(QStringLiteral("/some/path.crl"), crl->text());
  // The list path has no such filter: Escape reaches the dialog.
  QLineEdit* tsl = edit("tslPathLineEdit");
  tsl->setFocus();
  QTest::keyClick(tsl, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  // Taken out before the dialog is destroyed: the dialog deletes its children, and the unique_ptr
  // would then delete the page a second time.
  page->setParent(nullptr);
}

TEST_F(ImportPage, CacheClearingConfirmsOnlySuccess)
{
  {
    SCOPED_TRACE("a profile whose database lives in memory: nothing cleared, nothing claimed");
    ASSERT_TRUE(engine->getDatabasePath().isEmpty());
    const Answers a = press("clearCacheButton");
    // The streamed text is evaluated only when the check fails, so texts[0] is not read from an
    // empty vector.
    EXPECT_TRUE(a.texts.empty()) << a.texts[0].toStdString();
  }
  const std::string folder = home.path() + "/db";
  // From here on the profile names a database folder on disk, so the same button now has something
  // to clear.
  setText(engine->profile, MRVPROFILE_ATTR_DB_TYPE, "morvelan");
  setText(engine->profile, MRVPROFILE_ATTR_DB, folder);
  const QString db = QString::fromStdString(folder);
  ASSERT_TRUE(QDir().mkpath(db + QStringLiteral("/cache")));
  // The second round clears a database that was already cleared once, with the files put back, and
  // expects the same result.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    suitetest::writeFile(folder + "/old.crl", "x");
    suitetest::writeFile(folder + "/cache/entry", "x");
    // The clearing is selective: the CRL and the cache entry have to go, but this certificate file
    // in the same folder has to survive.
    suitetest::writeFile(folder + "/keep.pem", "x");
    const Answers a = press("clearCacheButton");
    ASSERT_EQ(1u, a.texts.size());
    EXPECT_EQ(QString::fromUtf8("Pamięć podręczna została wyczyszczona."), a.texts[0]);
    EXPECT_EQ(QMessageBox::Information, a.icons[0]);
    EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("/old.crl")));
    EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("/cache/entry")));
    EXPECT_TRUE(QFileInfo::exists(db + QStringLiteral("/keep.pem")));
  }
  // A database that cannot be made again: the engine's critical box, and no
  // claim that the cache was cleared.
  QDir(db).removeRecursively();
  // A regular file now holds the folder's name, so no directory can be created there.
  suitetest::writeFile(folder, "a file where the database folder belongs");
  const Answers a = press("clearCacheButton");
  ASSERT_EQ(1u, a.texts.size());
  // Only the beginning is compared, since what follows it is not fixed by this test.
  EXPECT_TRUE(a.texts[0].startsWith(QString::fromUtf8("Błąd konfiguracji."))) << a.texts[0].toStdString();
  EXPECT_EQ(QMessageBox::Critical, a.icons[0]);
}

}  // namespace
