// The counter-signature wizard end to end: files, "&Dalej >", the
// verification results, "Dodaj kontrasygnatę", the PIN, the result page and
// each page's buttons; a cancel of the verification; the options; and the
// program's own starts from "-c" and from the main window's button (a child
// process). The peers judge the outputs: openssl prints and verifies the
// CMS files, asn1crypto checks the counter-signature's digest, xmlsec1
// verifies the XML one.
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidgetItem>

#include "actions/ContrSignResultWizardPage.h"
#include "countersign_wizard_fixture.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/SelectFilesWizardPage.h"
#include "documents/VerifyResultWizardPage.h"
#include "mainwindow/MorvelanMainDialog.h"
#include "mainwindow/signer_e2e_support.h"
#include "settings/SettingsSignatureDialog.h"

namespace {

using cswizardtest::WizardE2E;
using cswizardtest::counterSignatureScript;
using cswizardtest::settle;
using cswizardtest::visibleButtons;

constexpr const char* kSignedPropertiesId = " --id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties ";

// The texts of the rows under each top-level row of a tree.
QStringList resultLines(QTreeWidget* tree)
{
  QStringList lines;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
      lines << tree->topLevelItem(i)->child(c)->text(0);
  return lines;
}

}  // namespace

// A CAdES file: the counter-signature is written beside it and sits over
// the signer's value; openssl still verifies every signer.
TEST_F(WizardE2E, CmsCounterSignatureOverTheSignersValue)
{
  guitest::StepShots shots;
  opensslSign("in.sig", false);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = bytes("in.sig");
  ASSERT_NO_FATAL_FAILURE(open({"in.sig"}));
  EXPECT_EQ(QString::fromUtf8("Składanie kontrasygnaty"), wizard->textLabel()->text());
  EXPECT_EQ(QString::fromUtf8("Lista plików"), title(wizard->selectFilesPage()));
  EXPECT_EQ(QStringList{qfile("in.sig")}, wizard->selectFilesPage()->filesTree()->topLevelPaths());
  ASSERT_NO_FATAL_FAILURE(verify(shots));
  EXPECT_EQ(QString::fromUtf8("Weryfikacja zakończona"), title(wizard->verifyPage()));
  EXPECT_EQ(QStringList{qfile("in.sig")}, wizard->verifyPage()->verifiedFiles());
  ASSERT_EQ(1, wizard->verifyPage()->filesTree()->topLevelItemCount());
  EXPECT_EQ(qfile("in.sig"), wizard->verifyPage()->filesTree()->topLevelItem(0)->text(0));
  int pins = 0;
  ASSERT_NO_FATAL_FAILURE(countersign(shots, pins));
  EXPECT_EQ(1, pins);
  EXPECT_EQ(QString::fromUtf8("Zakończono dodawanie kontrasygnaty"), title(wizard->resultPage()));
  const QStringList lines = resultLines(wizard->resultPage()->filesTree());
  ASSERT_EQ(1, lines.size()) << lines.join('\n').toStdString();
  // The counter-signed file takes the place of the signature.
  EXPECT_EQ(QString::fromUtf8("Kontrpodpisy zostały zapisane w pliku: ") + qfile("in.sig"), lines[0]);
  // The counter-signed signatures were let go.
  EXPECT_TRUE(wizard->verifyPage()->verifiedFiles().isEmpty());

  EXPECT_NE(before, bytes("in.sig"));
  EXPECT_FALSE(exists("in.sig.rpr"));
  const std::string der = derOfCms("in.sig");
  ASSERT_FALSE(der.empty());
  std::string printed;
  ASSERT_TRUE(sh("openssl cms -cmsout -print -inform DER -in " + der, &printed)) << printed;
  EXPECT_NE(std::string::npos, printed.find("unsignedAttrs:\n            object: countersignature (1.2.840.113549.1.9.6)")) << printed;
  EXPECT_EQ("1 1\n", python(counterSignatureScript(der)));
  EXPECT_EQ("", opensslVerifyLog(der, false));
  EXPECT_EQ(content, bytes("got.bin"));

  // Cancel is no longer the wizard's; Close ends it, rejected.
  QSignalSpy finished(wizard.get(), &QDialog::finished);
  box()->cancelButton->click();
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_EQ(0, finished.count());
  QTest::mouseClick(box()->closeButton, Qt::LeftButton);
  ASSERT_EQ(1, finished.count());
  EXPECT_EQ(0, finished.at(0).at(0).toInt());
}

// An enveloped XAdES signature: xmlsec1 still verifies the counter-signed
// file, which holds the counter-signature.
TEST_F(WizardE2E, XadesCounterSignatureKeepsTheParentValid)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  guitest::StepShots shots;
  suitetest::writeFile(file("doc.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc><a>jeden</a></doc>\n");
  coreSignXml("doc.xml", "in.xml");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NO_FATAL_FAILURE(open({"in.xml"}));
  ASSERT_NO_FATAL_FAILURE(verify(shots));
  int pins = 0;
  ASSERT_NO_FATAL_FAILURE(countersign(shots, pins));
  EXPECT_EQ(QStringList{QString::fromUtf8("Kontrpodpisy zostały zapisane w pliku: ") + qfile("in.xml")},
            resultLines(wizard->resultPage()->filesTree()));
  EXPECT_FALSE(exists("in.xml.rpr"));
  const std::string out = bytes("in.xml");
  EXPECT_NE(std::string::npos, out.find("CounterSignature>")) << out;
  std::string log;
  EXPECT_TRUE(sh("xmlsec1 --verify --trusted-pem " + ca() + kSignedPropertiesId + "in.xml 2>&1", &log)) << log;
}

// A cancel while the first of three files is verified: the wizard stays on
// the file page, the result page gets nothing; the next "&Dalej >" verifies
// all three and moves on.
TEST_F(WizardE2E, CancelDuringVerificationStaysAndASecondRunCompletes)
{
  guitest::StepShots shots;
  for (const char* name : {"a.sig", "b.sig", "c.sig"}) {
    opensslSign(name, false);
    ASSERT_FALSE(HasFatalFailure());
  }
  ASSERT_NO_FATAL_FAILURE(open({"a.sig", "b.sig", "c.sig"}));
  SelectFilesWizardPage* files = wizard->selectFilesPage();
  bool cancelled = false;
  // The user cancels as soon as the first file is under way.
  QMetaObject::Connection once = QObject::connect(files, &BasicTypeWizardPage::processedFileName, [&] {
    if (cancelled)
      return;
    cancelled = true;
    QtGuiProgressDialog* progress = files->runProgressDialog();
    ASSERT_NE(nullptr, progress);
    shots.shoot(progress, "verifying");
    QPushButton* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(nullptr, cancel);
    cancel->click();
  });
  QTest::mouseClick(box()->verifyButton, Qt::LeftButton);
  ASSERT_TRUE(cancelled);
  ASSERT_TRUE(guitest::spinUntil([&] { return !files->isRunning(); }, 30000)) << "the progress dialog stayed";
  settle();
  QObject::disconnect(once);
  shots.shoot(wizard.get(), "cancelled");
  EXPECT_EQ(0, page());
  EXPECT_EQ(1, files->startedTasks());
  EXPECT_EQ(0u, wizard->verifyPage()->storedResults());
  EXPECT_EQ("CV", visibleButtons(box()));

  // The first file's document was extracted before the cancel: the user
  // lets it be replaced.
  int overwrites = 0;
  ASSERT_NO_FATAL_FAILURE(verify(shots, &overwrites));
  EXPECT_LE(overwrites, 1);
  EXPECT_EQ(3, wizard->verifyPage()->filesTree()->topLevelItemCount());
  EXPECT_EQ(3, wizard->verifyPage()->verifiedFiles().size());
}

// The options of the verification page show the commitment type only.
TEST_F(WizardE2E, OptionsShowOnlyTheCommitmentType)
{
  guitest::StepShots shots;
  opensslSign("in.sig", false);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NO_FATAL_FAILURE(open({"in.sig"}));
  ASSERT_NO_FATAL_FAILURE(verify(shots));
  int seen = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* dialog = qobject_cast<SettingsSignatureDialog*>(w);
    if (dialog == nullptr) {
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
      return;
    }
    ++seen;
    shots.shoot(dialog, "options");
    const auto shown = [&](const char* name) {
      QWidget* c = dialog->findChild<QWidget*>(QString::fromLatin1(name));
      EXPECT_NE(nullptr, c) << name;
      return c != nullptr && c->isVisible();
    };
    EXPECT_TRUE(shown("commitmentComboBox"));
    EXPECT_TRUE(shown("addCommitmentCheckBox"));
    EXPECT_FALSE(shown("groupBox_FormatPodpisu"));
    EXPECT_FALSE(shown("rozszerzenia"));
    dialog->reject();
  });
  QTest::mouseClick(box()->optionsButton, Qt::LeftButton);
  EXPECT_EQ(1, seen);
  EXPECT_EQ(1, page());
}

// The file dialog's first two filters offer no PDF; files named at the start
// show on the first page; a PDF is refused by the verification and the
// result page shows why.
TEST_F(WizardE2E, FiltersAndRefusedFiles)
{
  const QStringList filters = SelectFilesWizardPage::buildFileFilter(true, false);
  EXPECT_EQ((QStringList{QString::fromUtf8("Pliki z podpisami (*.pem *.sig *.xades *.p7s *.eml *.asics *.asice *.xml)"),
                         QStringLiteral("Dokumenty xml (*.xml)"), QStringLiteral("Wszystkie pliki (*.*)")}),
            filters);
  guitest::StepShots shots;
  suitetest::writeFile(file("plain.txt"), "nothing signed\n");
  ASSERT_NO_FATAL_FAILURE(open({"plain.txt"}));
  EXPECT_EQ(filters.join(QStringLiteral(";;")), wizard->selectFilesPage()->filesTree()->getFileFilterString());
  ASSERT_NO_FATAL_FAILURE(verify(shots));
  const QStringList lines = resultLines(wizard->verifyPage()->filesTree());
  ASSERT_EQ(1, lines.size());
  EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8("Błąd weryfikacji podpisu: "))) << lines[0].toStdString();
  EXPECT_TRUE(wizard->verifyPage()->verifiedFiles().isEmpty());
  // Nothing to counter-sign: the user is told, no PIN is asked.
  guitest::ModalAnswerer answerer;
  QTest::mouseClick(box()->verifyButton, Qt::LeftButton);
  ASSERT_TRUE(guitest::spinUntil([&] { return !answerer.boxes.empty(); }, 5000));
  EXPECT_EQ(1, page());
  EXPECT_EQ(1, answerer.dialogs);
}

// ---------------------------------------------------------------- the program

namespace {

using signere2e::ChildProgram;
using signere2e::Session;


// The child half: the wizard from the command line or from the main
// window's button, its three pages run through, then closed.
void runWizardScript(Session& s)
{
  ContrSignatureWizard* w = cswizardtest::startWizardFromProgram<ContrSignatureWizard>(s, "ContrSignatureButton");
  if (w == nullptr)
    return;
  MorvelanMainDialog* main = s.program.app->mainDialog();
  ChildProgram::report(QStringLiteral("mainHidden"), QString::number(main == nullptr || !main->isVisible()));
  // Opened from the button the wizard has no file yet: the user adds one.
  const QString added = QString::fromLocal8Bit(qgetenv("WIZARD_ADD_FILE"));
  if (w->selectFilesPage()->filesTree()->topLevelPaths().isEmpty() && !added.isEmpty())
    w->addFileList({added});
  for (const QString& f : w->selectFilesPage()->filesTree()->topLevelPaths())
    ChildProgram::report(QStringLiteral("file"), f);
  s.shots.shoot(w, QStringLiteral("files"));
  QtGuiSignDialogButtonBox* box = w->buttonBox();
  const auto step = [&](const char* name, int page) {
    ChildProgram::report(QStringLiteral("press"), box->verifyButton->text());
    box->verifyButton->click();
    const bool reached = guitest::spinUntil([&] { return w->pages()->currentIndex() == page; }, 60000);
    settle();
    ChildProgram::report(QString::fromLatin1(name), QString::number(reached));
    ChildProgram::report(QString::fromLatin1(name) + QStringLiteral("Buttons"),
                         QString::fromStdString(visibleButtons(box)));
    s.shots.shoot(w, QString::fromLatin1(name));
  };
  step("verified", 1);
  step("countersigned", 2);
  ChildProgram::report(QStringLiteral("pinDialogs"), QString::number(s.pinDialogs));
  for (const QString& line : resultLines(w->resultPage()->filesTree()))
    ChildProgram::report(QStringLiteral("result"), line);
  QTimer::singleShot(100, w, [&s, box] {
    box->closeButton->click();
    // From the main window the wizard's end shows the window again; its
    // "Zamknij" ends the program.
    if (MorvelanMainDialog* m = s.program.app->mainDialog())
      QTimer::singleShot(300, m, [m] {
        ChildProgram::report(QStringLiteral("mainBack"), QString::number(m->isVisible()));
        m->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
      });
  });
  QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
  ChildProgram::report(QStringLiteral("exit"), QString::number(s.program.app->exec()));
}

const signere2e::ScriptRegistration kWizardScript{"countersignWizard", runWizardScript};

struct StartCase {
  const char* name;
  bool commandLine;  // "-c FILE", else the main window's button
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class WizardE2EStart : public WizardE2E, public ::testing::WithParamInterface<StartCase> {};

}  // namespace

TEST_P(WizardE2EStart, CounterSignsThroughTheProgram)
{
  const StartCase& c = GetParam();
  guitest::StepShots shots;
  suitetest::ScratchDir material;
  const std::string failed = signertest::makeKeyFile(material);
  ASSERT_TRUE(failed.empty()) << failed;
  ASSERT_NO_FATAL_FAILURE(signertest::writeKeyFileProfile(home.path(), "WIZARD_KEY_FILE", material.file("user.p12")));
  suitetest::writeFile(file("umowa.txt"), content);
  std::string log;
  ASSERT_TRUE(sh("openssl cms -sign -cades -binary -md sha256 -nodetach -in umowa.txt -signer " +
                     material.file("user.pem") + " -inkey " + material.file("user.key") + " -certfile " +
                     material.file("ca.crt") + " -outform DER -out umowa.sig",
                 &log))
      << log;
  const QString input = qfile("umowa.sig");
  // The child's wizard opens a session of its own on the same profile.
  QStringList args;
  if (c.commandLine)
    args << QStringLiteral("-c") << input;
  const signertest::ChildRun run = signertest::runChildHalf(
      "SignerE2EChild.DISABLED_Run", args, file("child.report"),
      {{QStringLiteral("SIGNER_E2E_SCRIPT"), QStringLiteral("countersignWizard")},
       {QStringLiteral("SIGNER_CHILD_SHOTS"), shots.dir()},
       {QStringLiteral("WIZARD_ADD_FILE"), c.commandLine ? QString() : input}});
  const std::string lines = run.lines.join('\n').toStdString() + "\n" + run.output.toStdString();
  ASSERT_EQ(0, run.exitCode) << lines;
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("unexpected"))) << lines;
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box"))) << lines;
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("wizard"))) << lines;
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("mainHidden")));
  // Back from the wizard the main window shows again.
  EXPECT_EQ(c.commandLine ? QStringList() : QStringList{QStringLiteral("1")}, run.values(QStringLiteral("mainBack")));
  EXPECT_EQ(QStringList{input}, run.values(QStringLiteral("file")));
  EXPECT_EQ((QStringList{QStringLiteral("&Dalej >"), QString::fromUtf8("Dodaj kontrasygnatę")}),
            run.values(QStringLiteral("press")));
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("verified"))) << lines;
  EXPECT_EQ(QStringLiteral("OZV"), run.value(QStringLiteral("verifiedButtons")));
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("countersigned"))) << lines;
  EXPECT_EQ(QStringLiteral("Z"), run.value(QStringLiteral("countersignedButtons")));
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("pinDialogs")));
  EXPECT_EQ(QStringList{QString::fromUtf8("Kontrpodpisy zostały zapisane w pliku: ") + input},
            run.values(QStringLiteral("result")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  EXPECT_FALSE(exists("umowa.sig.rpr"));
  const std::string der = derOfCms("umowa.sig");
  ASSERT_FALSE(der.empty());
  std::string printed;
  ASSERT_TRUE(sh("openssl cms -cmsout -print -inform DER -in " + der, &printed)) << printed;
  EXPECT_NE(std::string::npos, printed.find("unsignedAttrs:\n            object: countersignature (1.2.840.113549.1.9.6)")) << printed;
  EXPECT_EQ("1 1\n", python(counterSignatureScript(der)));
  ASSERT_TRUE(sh("openssl cms -verify -binary -inform DER -in " + der + " -CAfile " + material.file("ca.crt") +
                     " -purpose any -out got.bin",
                 &log))
      << log;
  EXPECT_EQ(content, bytes("got.bin"));
}

INSTANTIATE_TEST_SUITE_P(WizardE2E, WizardE2EStart,
                         ::testing::Values(StartCase{"CommandLine", true}, StartCase{"MainWindowButton", false}),
                         [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });
