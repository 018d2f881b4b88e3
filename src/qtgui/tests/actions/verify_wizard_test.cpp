// The verification wizard end to end: files, "Weryfikuj", the results and
// the two conversion buttons, the conversion pages of the LONG and the
// archive form with their PIN questions, refused files on both runs,
// decrypt and verify, and the program's own starts from "-d", "-u" and the
// main window's button (a child process). The peers judge the outputs:
// openssl prints the long-term attributes and verifies the archive
// time-stamp token.
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidgetItem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "actions/ConvertLongEndWizardPage.h"
#include "countersign_wizard_fixture.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/SelectFilesWizardPage.h"
#include "documents/VerifyResultWizardPage.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMainDialog.h"
#include "mainwindow/signer_e2e_support.h"
#include "src/api/core/zirizbuffer.h"

namespace {

using cswizardtest::WizardE2E;
using cswizardtest::settle;
using cswizardtest::visibleButtons;

// The texts of the rows under each top-level row of a tree.
QStringList resultLines(QTreeWidget* tree)
{
  QStringList lines;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
      lines << tree->topLevelItem(i)->child(c)->text(0);
  return lines;
}

QStringList topTexts(QTreeWidget* tree)
{
  QStringList texts;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    texts << tree->topLevelItem(i)->text(0);
  return texts;
}

}  // namespace

// LONG: the verified files are offered checked; the one unchecked is left
// as it was; the others get certificate and revocation values, and no PIN
// is asked for them.
TEST_F(WizardE2E, LongFormOfTheCheckedFiles)
{
  guitest::StepShots shots;
  ASSERT_NO_FATAL_FAILURE(timestamped("a.sig"));
  ASSERT_NO_FATAL_FAILURE(timestamped("b.sig"));
  const std::string before = bytes("b.sig");
  ASSERT_NO_FATAL_FAILURE(openVerify({"a.sig", "b.sig"}));
  EXPECT_EQ(QString::fromUtf8("Weryfikacja podpisu"), vwiz()->textLabel()->text());
  EXPECT_EQ(QString::fromUtf8("Lista plików"), title(vwiz()->selectFilesPage()));
  EXPECT_EQ(QString::fromUtf8("&Weryfikuj"), box()->verifyButton->text());
  int verifyPins = 0;
  ASSERT_NO_FATAL_FAILURE(verifyAll(shots, verifyPins));
  // The session opened the key file with its password (the fixture's
  // log-in): the verification asks nothing.
  EXPECT_EQ(0, verifyPins);
  EXPECT_EQ(QString::fromUtf8("Weryfikacja zakończona"), title(vwiz()->verifyPage()));
  EXPECT_EQ(QString::fromUtf8("Utwórz postać LONG"), box()->verifyButton->text());
  EXPECT_EQ(QString::fromUtf8("Utwórz postać archiwalną"), box()->nextButton->text());
  EXPECT_EQ("NZV", visibleButtons(box()));
  EXPECT_TRUE(vwiz()->verifyPage()->canConvertToLongForm());
  EXPECT_TRUE(vwiz()->verifyPage()->canAddArchive());
  EXPECT_TRUE(box()->verifyButton->isEnabled());
  EXPECT_TRUE(box()->nextButton->isEnabled());

  ASSERT_NO_FATAL_FAILURE(choose(shots, false));
  QtGuiSelectedFilesTreeWidget* offered = vwiz()->convertStartPage()->filesTree();
  ASSERT_EQ((QStringList{qfile("a.sig"), qfile("b.sig")}), topTexts(offered));
  for (int i = 0; i < offered->topLevelItemCount(); ++i)
    EXPECT_EQ(Qt::Checked, offered->topLevelItem(i)->checkState(0)) << i;
  // The verified signatures were let go when the list was made.
  EXPECT_TRUE(vwiz()->verifyPage()->verifiedFiles().isEmpty());
  offered->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  shots.shoot(vwiz(), "one-unchecked");

  int pins = 0;
  int authPins = -1;
  QStringList boxes;
  ASSERT_NO_FATAL_FAILURE(convert(shots, pins, boxes, &authPins));
  // The run authenticates for verification only; a key file's password the
  // core still lacks is asked by the worker, once.
  EXPECT_EQ(0, authPins);
  EXPECT_LE(pins, 1);
  EXPECT_EQ(QStringList(), boxes);
  EXPECT_EQ(QString::fromUtf8("Zakończono konwertowanie do postaci LONG"), title(vwiz()->convertEndPage()));
  QtGuiSelectedFilesTreeWidget* end = vwiz()->convertEndPage()->filesTree();
  ASSERT_EQ(QStringList{qfile("a.sig")}, topTexts(end));
  EXPECT_EQ(end->topLevelItem(0), end->currentItem());
  const QStringList lines = resultLines(end);
  ASSERT_EQ(1, lines.size());
  ASSERT_TRUE(lines[0].startsWith(QString::fromUtf8("Postać LONG została zapisana w pliku: \n"))) << lines[0].toStdString();
  const std::string out = outputOf(lines[0]);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(before, bytes("b.sig"));
  EXPECT_EQ(9, formOf(QFileInfo(QString::fromStdString(out)).fileName().toStdString()));

  const std::string der = derOfCms(out);
  ASSERT_FALSE(der.empty());
  std::string printed;
  ASSERT_TRUE(sh("openssl cms -cmsout -print -inform DER -in " + der, &printed)) << printed;
  EXPECT_NE(std::string::npos, printed.find("ets-certValues (1.2.840.113549.1.9.16.2.23)")) << printed;
  EXPECT_NE(std::string::npos, printed.find("ets-revocationValues (1.2.840.113549.1.9.16.2.24)")) << printed;
  EXPECT_EQ("", opensslVerifyLog(der, false));

  ASSERT_NO_FATAL_FAILURE(closeRejected());
}

// The archive form: nothing checked is refused on the page; the checked
// file gets an archive time-stamp that openssl verifies, after the PIN.
TEST_F(WizardE2E, ArchiveFormAsksThePinAndItsTokenVerifies)
{
  guitest::StepShots shots;
  ASSERT_NO_FATAL_FAILURE(timestamped("a.sig"));
  ASSERT_NO_FATAL_FAILURE(openVerify({"a.sig"}));
  int verifyPins = 0;
  ASSERT_NO_FATAL_FAILURE(verifyAll(shots, verifyPins));
  ASSERT_NO_FATAL_FAILURE(choose(shots, true));
  EXPECT_EQ(QString::fromUtf8("Utwórz postać archiwalną"), box()->nextButton->text());
  QtGuiSelectedFilesTreeWidget* offered = vwiz()->convertStartPage()->filesTree();
  ASSERT_EQ(1, offered->topLevelItemCount());

  offered->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  {
    guitest::ModalAnswerer answerer;
    QTest::mouseClick(box()->nextButton, Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([&] { return !answerer.boxes.empty(); }, 5000));
    EXPECT_EQ(QString::fromUtf8("Nie wybrano żadnego dokumentu."), answerer.boxes[0].text);
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
    EXPECT_EQ(1, answerer.dialogs);
  }
  settle();
  EXPECT_EQ(2, page());
  EXPECT_EQ(nullptr, vwiz()->convertStartPage()->runProgressDialog());

  offered->topLevelItem(0)->setCheckState(0, Qt::Checked);
  int pins = 0;
  int authPins = -1;
  QStringList boxes;
  ASSERT_NO_FATAL_FAILURE(convert(shots, pins, boxes, &authPins));
  // The archive form's time-stamp request is signed: the run asks the PIN
  // before its first file, and only then.
  EXPECT_EQ(1, authPins);
  EXPECT_EQ(1, pins);
  EXPECT_EQ(QStringList(), boxes);
  EXPECT_EQ(QString::fromUtf8("Zakończono dodawanie postaci archiwalnej"), title(vwiz()->convertEndPage()));
  QtGuiSelectedFilesTreeWidget* end = vwiz()->convertEndPage()->filesTree();
  EXPECT_EQ(end->topLevelItem(0), end->currentItem());
  const QStringList lines = resultLines(end);
  ASSERT_EQ(1, lines.size());
  ASSERT_TRUE(lines[0].startsWith(QString::fromUtf8("Postać archiwalna została zapisana w pliku: \n")))
      << lines[0].toStdString();
  const std::string out = outputOf(lines[0]);
  EXPECT_EQ(12, formOf(QFileInfo(QString::fromStdString(out)).fileName().toStdString()));
  const std::string der = derOfCms(out);
  ASSERT_FALSE(der.empty());
  EXPECT_GE(verifiedArchiveTokens(der), 1);
  EXPECT_EQ("", opensslVerifyLog(der, false));
}

// Files that vanished before the conversion are refused by the engine: no
// progress dialog, the end page at once, each path with the engine's reason.
TEST_F(WizardE2E, EveryFileRefusedByTheConversion)
{
  guitest::StepShots shots;
  ASSERT_NO_FATAL_FAILURE(timestamped("a.sig"));
  ASSERT_NO_FATAL_FAILURE(timestamped("b.sig"));
  ASSERT_NO_FATAL_FAILURE(openVerify({"a.sig", "b.sig"}));
  int verifyPins = 0;
  ASSERT_NO_FATAL_FAILURE(verifyAll(shots, verifyPins));
  ASSERT_NO_FATAL_FAILURE(choose(shots, false));
  ASSERT_EQ(0, ::remove(file("a.sig").c_str()));
  ASSERT_EQ(0, ::remove(file("b.sig").c_str()));
  int pins = 0;
  QStringList boxes;
  ASSERT_NO_FATAL_FAILURE(convert(shots, pins, boxes));
  EXPECT_EQ(QStringList(), boxes);
  EXPECT_EQ(nullptr, vwiz()->convertStartPage()->runProgressDialog());
  EXPECT_EQ(0, vwiz()->convertStartPage()->startedTasks());
  QtGuiSelectedFilesTreeWidget* end = vwiz()->convertEndPage()->filesTree();
  ASSERT_EQ((QStringList{qfile("a.sig"), qfile("b.sig")}), topTexts(end));
  EXPECT_EQ(end->topLevelItem(0), end->currentItem());
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* row = end->topLevelItem(i);
    ASSERT_EQ(2, row->childCount());
    EXPECT_EQ(QString::fromUtf8("Błąd tworzenia postaci LONG."), row->child(0)->text(0));
    QTreeWidgetItem* refused = row->child(1);
    EXPECT_EQ(static_cast<int>(QtGuiSelectedFilesTreeWidget::SignedFileItem), refused->type());
    EXPECT_EQ(row->text(0), refused->text(0));
    ASSERT_EQ(1, refused->childCount());
    const QString reason = refused->child(0)->text(0);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(engine->getErrorText(row->data(0, QtGuiSelectedFilesTreeWidget::ResultCodeRole).toInt()), reason);
    EXPECT_GT(row->data(0, QtGuiSelectedFilesTreeWidget::ResultCodeRole).toInt(), 10);
  }
}

// Page 1's buttons follow what the verified files allow.
TEST_F(WizardE2E, ConversionButtonsFollowTheVerifiedForms)
{
  struct Case {
    const char* name;
    bool timestamp;     // CAdES-T, else openssl's BES
    bool refused;       // a file that is no signature
    bool longEnabled;
    bool archiveEnabled;
  };
  const Case cases[] = {
      {"bes-only", false, false, false, false},
      {"timestamped", true, false, true, true},
      {"no-signature", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::StepShots shots;
    const std::string name = std::string(c.name) + ".sig";
    if (c.refused)
      suitetest::writeFile(file(name), "nothing signed\n");
    else if (c.timestamp)
      ASSERT_NO_FATAL_FAILURE(timestamped(name));
    else
      opensslSign(name, false);
    ASSERT_NO_FATAL_FAILURE(openVerify({name}));
    int pins = 0;
    ASSERT_NO_FATAL_FAILURE(verifyAll(shots, pins));
    EXPECT_EQ("NZV", visibleButtons(box()));
    EXPECT_EQ(c.longEnabled, box()->verifyButton->isEnabled());
    EXPECT_EQ(c.archiveEnabled, box()->nextButton->isEnabled());
    QtGuiSelectedFilesTreeWidget* tree = vwiz()->verifyPage()->filesTree();
    ASSERT_EQ(1, tree->topLevelItemCount());
    if (c.refused) {
      // Refused before verification: no progress dialog, the path with the
      // engine's reason under it, once.
      EXPECT_EQ(nullptr, vwiz()->selectFilesPage()->runProgressDialog());
      QTreeWidgetItem* row = tree->topLevelItem(0);
      EXPECT_EQ(qfile(name), row->text(0));
      ASSERT_EQ(1, row->childCount());
      EXPECT_EQ(QString::fromUtf8("Nie można zweryfikować pliku ") + qfile(name) + ": " +
                    MrvGuiCtx::afterColon(engine->getErrorText(
                        row->data(0, QtGuiSelectedFilesTreeWidget::ResultCodeRole).toInt())) +
                    ".",
                row->child(0)->text(0));
      // Nothing verified correctly: accepting says so and still closes, 1.
      guitest::ModalAnswerer answerer;
      QSignalSpy finished(vwiz(), &QDialog::finished);
      vwiz()->setAccepted();
      ASSERT_EQ(1u, answerer.boxes.size());
      EXPECT_TRUE(answerer.boxes[0].text.startsWith(
          QString::fromUtf8("Żaden z podpisów nie został poprawnie zweryfikowany.")));
      ASSERT_EQ(1, finished.count());
      EXPECT_EQ(1, finished.at(0).at(0).toInt());
    }
    ASSERT_NO_FATAL_FAILURE(reopenKeyFileSession());
  }
}

namespace {

// Every text under a top-level row, depth first, one line each.
QStringList linesUnder(const QTreeWidgetItem* item)
{
  QStringList lines;
  for (int i = 0; i < item->childCount(); ++i) {
    lines << item->child(i)->text(0);
    lines << linesUnder(item->child(i));
  }
  return lines;
}

QTreeWidgetItem* rowOf(QTreeWidget* tree, const QString& path)
{
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(0) == path)
      return tree->topLevelItem(i);
  return nullptr;
}

// The text the report window shows for the row of `path`.
QString reportShown(QtGuiSelectedFilesTreeWidget* tree, const QString& path)
{
  QTreeWidgetItem* row = rowOf(tree, path);
  if (row == nullptr)
    return QStringLiteral("no row");
  tree->clearSelection();
  row->setSelected(true);
  tree->setCurrentItem(row);
  QString shown = QStringLiteral("no report window");
  guitest::ModalAnswerer answerer([&shown](QWidget* w) {
    if (auto* edit = w->findChild<QTextEdit*>(QStringLiteral("textEdit")))
      shown = edit->toPlainText();
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->reject();
    else
      w->close();
  });
  tree->onShowRaportAction();
  return shown;
}

}  // namespace

// Files that cannot be verified: each result names the file and what is
// wrong with it (damaged, empty, not a signed document, missing, not a
// readable file), with the code's text only where that is the cause, and no
// text of a failure that is not the file's.
TEST_F(WizardE2E, BadFilesAreNamedWithTheirOwnCause)
{
  guitest::StepShots shots;
  suitetest::writeFile(file("damaged.pdf"), "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R\nstream\n\x01\x02");
  suitetest::writeFile(file("empty.sig"), "");
  suitetest::writeFile(file("fake.pdf"), "just some words, no document\n");
  suitetest::writeFile(file("notes.sig"), "nothing signed here\n");
  // Not a regular file (as root every permission reads): a named pipe, held
  // open for writing so that nothing that opens it waits.
  ASSERT_EQ(0, ::mkfifo(file("pipe.sig").c_str(), 0600));
  const int holder = ::open(file("pipe.sig").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  struct Case {
    const char* name;
    const char* cause;
  };
  const Case cases[] = {
      {"damaged.pdf", "plik PDF jest uszkodzony"},
      {"empty.sig", "plik jest pusty"},
      {"fake.pdf", "plik nie jest dokumentem PDF"},
      {"notes.sig", "wskazany plik nie zawiera prawidłowego podpisu"},
      {"missing.sig", "plik nie istnieje"},
      {"pipe.sig", "nie można odczytać pliku"},
  };
  std::vector<std::string> names;
  for (const Case& c : cases)
    names.push_back(c.name);
  ASSERT_NO_FATAL_FAILURE(openVerify(names));
  // What an earlier, unrelated failure (a download without a network)
  // leaves for the next error text.
  ZirizTextBuffer::getInstance()->setZirizTxt("Błąd nawiązywania połączenia");
  int pins = 0;
  ASSERT_NO_FATAL_FAILURE(verifyAll(shots, pins));
  ::close(holder);
  QtGuiSelectedFilesTreeWidget* tree = vwiz()->verifyPage()->filesTree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTreeWidgetItem* row = rowOf(tree, qfile(c.name));
    ASSERT_NE(nullptr, row) << topTexts(tree).join(QLatin1Char('\n')).toStdString();
    const QString lines = linesUnder(row).join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Nie można zweryfikować pliku ") + qfile(c.name) + ": "))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains(QString::fromUtf8(c.cause))) << lines.toStdString();
    for (const char* foreign : {"połączenia", "Błąd odczytu pliku wejściowego"})
      EXPECT_FALSE(lines.contains(QString::fromUtf8(foreign))) << lines.toStdString();
  }
}

// The report window of a verified file holds its own XML document, once,
// also after another file of the run, and no text of a failure; that of a
// damaged file the cause its result line names, without the text an earlier
// failure left.
TEST_F(WizardE2E, ReportWindowOfAGoodAndABadFile)
{
  guitest::StepShots shots;
  ASSERT_NO_FATAL_FAILURE(timestamped("good.sig"));
  ASSERT_NO_FATAL_FAILURE(timestamped("second.sig"));
  suitetest::writeFile(file("damaged.pdf"), "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R\nstream\n\x01\x02");
  ASSERT_NO_FATAL_FAILURE(openVerify({"good.sig", "second.sig", "damaged.pdf"}));
  ZirizTextBuffer::getInstance()->setZirizTxt("Błąd nawiązywania połączenia");
  int pins = 0;
  ASSERT_NO_FATAL_FAILURE(verifyAll(shots, pins));
  QtGuiSelectedFilesTreeWidget* tree = vwiz()->verifyPage()->filesTree();
  for (const char* name : {"good.sig", "second.sig"}) {
    SCOPED_TRACE(name);
    const QString good = reportShown(tree, qfile(name));
    EXPECT_EQ(1, good.count(QStringLiteral("<?xml"))) << good.toStdString();
    EXPECT_EQ(1, good.count(QStringLiteral("Skrot SHA256 z dokumentu: "))) << good.toStdString();
    EXPECT_FALSE(good.contains(QString::fromUtf8("połączenia"))) << good.toStdString();
    EXPECT_FALSE(good.contains(QStringLiteral("OK:"))) << good.toStdString();
    EXPECT_TRUE(good.contains(QString::fromUtf8("Wszystkie podpisy zostały zweryfikowane poprawnie.")))
        << good.toStdString();
  }
  // A success's text is the code's own, whatever the core keeps.
  ZirizTextBuffer::getInstance()->setZirizTxt("Błąd nawiązywania połączenia");
  EXPECT_EQ(QStringLiteral("OK"), engine->getErrorText(0));
  const QString bad = reportShown(tree, qfile("damaged.pdf"));
  EXPECT_LE(bad.count(QStringLiteral("<?xml")), 1) << bad.toStdString();
  EXPECT_FALSE(bad.contains(QString::fromUtf8("połączenia"))) << bad.toStdString();
  // The cause the file's result line names, not the code's own text.
  EXPECT_TRUE(bad.contains(QString::fromUtf8("<E>plik PDF jest uszkodzony"))) << bad.toStdString();
  EXPECT_FALSE(bad.contains(QString::fromUtf8("Błędny format pliku PDF"))) << bad.toStdString();
  const QString line = linesUnder(rowOf(tree, qfile("damaged.pdf"))).join(QLatin1Char('\n'));
  EXPECT_TRUE(line.contains(QString::fromUtf8(": plik PDF jest uszkodzony"))) << line.toStdString();
}

// The results stand in the order of the files the user chose, refused
// files among them where they were chosen.
TEST_F(WizardE2E, ResultsInTheOrderOfTheFiles)
{
  guitest::StepShots shots;
  ASSERT_NO_FATAL_FAILURE(timestamped("good.sig"));
  ASSERT_NO_FATAL_FAILURE(timestamped("second.sig"));
  suitetest::writeFile(file("notes.sig"), "nothing signed here\n");
  suitetest::writeFile(file("damaged.pdf"), "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R\nstream\n\x01\x02");
  const std::vector<std::string> names = {"second.sig", "damaged.pdf", "good.sig", "notes.sig"};
  ASSERT_NO_FATAL_FAILURE(openVerify(names));
  int pins = 0;
  ASSERT_NO_FATAL_FAILURE(verifyAll(shots, pins));
  QStringList expected;
  for (const std::string& n : names)
    expected << qfile(n.c_str());
  EXPECT_EQ(expected, topTexts(vwiz()->verifyPage()->filesTree()));
}

// Decrypt and verify: the PIN is asked before verification, and page 1
// offers only close.
TEST_F(WizardE2E, DecryptAndVerifyShowsOnlyClose)
{
  guitest::StepShots shots;
  ASSERT_NO_FATAL_FAILURE(timestamped("a.sig"));
  ASSERT_NO_FATAL_FAILURE(openVerify({"a.sig"}, MRV_OP_DECRYPT_VERIFY, true));
  EXPECT_EQ(QString::fromUtf8("Odszyfruj i zweryfikuj"), vwiz()->textLabel()->text());
  EXPECT_TRUE(vwiz()->selectFilesPage()->isForceVerifyAskPin());
  int pins = 0;
  ASSERT_NO_FATAL_FAILURE(verifyAll(shots, pins));
  EXPECT_EQ(1, pins);
  EXPECT_EQ("Z", visibleButtons(box()));
  EXPECT_FALSE(box()->verifyButton->isEnabled());
  EXPECT_FALSE(box()->nextButton->isEnabled());
  EXPECT_EQ(1, vwiz()->verifyPage()->filesTree()->topLevelItemCount());
}

// ---------------------------------------------------------------- the program

namespace {

using signere2e::ChildProgram;
using signere2e::Session;


// The child half: the wizard from the command line or from the main
// window's button, verified, then closed.
void runVerifyScript(Session& s)
{
  VerifySignatureWizard* w = cswizardtest::startWizardFromProgram<VerifySignatureWizard>(s, "VerifySignatureButton");
  if (w == nullptr)
    return;
  ChildProgram::report(QStringLiteral("title"), w->textLabel()->text());
  ChildProgram::report(QStringLiteral("forced"), QString::number(w->selectFilesPage()->isForceVerifyAskPin()));
  const QString added = QString::fromLocal8Bit(qgetenv("WIZARD_ADD_FILE"));
  if (w->selectFilesPage()->filesTree()->topLevelPaths().isEmpty() && !added.isEmpty())
    w->addFileList({added});
  for (const QString& f : w->selectFilesPage()->filesTree()->topLevelPaths())
    ChildProgram::report(QStringLiteral("file"), f);
  s.shots.shoot(w, QStringLiteral("files"));
  QtGuiSignDialogButtonBox* box = w->buttonBox();
  ChildProgram::report(QStringLiteral("press"), box->verifyButton->text());
  box->verifyButton->click();
  const bool reached = guitest::spinUntil([&] { return w->pages()->currentIndex() == 1; }, 60000);
  settle();
  ChildProgram::report(QStringLiteral("verified"), QString::number(reached));
  ChildProgram::report(QStringLiteral("verifiedButtons"), QString::fromStdString(visibleButtons(box)));
  ChildProgram::report(QStringLiteral("pinDialogs"), QString::number(s.pinDialogs));
  ChildProgram::report(QStringLiteral("rows"),
                       QString::number(w->verifyPage()->filesTree()->topLevelItemCount()));
  s.shots.shoot(w, QStringLiteral("verified"));
  QTimer::singleShot(100, w, [&s, box] {
    box->closeButton->click();
    if (MorvelanMainDialog* m = s.program.app->mainDialog())
      QTimer::singleShot(300, m, [m] {
        ChildProgram::report(QStringLiteral("mainBack"), QString::number(m->isVisible()));
        m->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
      });
  });
  QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
  ChildProgram::report(QStringLiteral("exit"), QString::number(s.program.app->exec()));
}

const signere2e::ScriptRegistration kVerifyScript{"verifyWizard", runVerifyScript};

struct StartCase {
  const char* name;
  const char* option;  // "-d", "-u", or null for the main window's button
  const char* title;
  const char* buttons;  // on page 1
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class WizardE2EVerifyStart : public WizardE2E, public ::testing::WithParamInterface<StartCase> {};

}  // namespace

TEST_P(WizardE2EVerifyStart, VerifiesThroughTheProgram)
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
  QStringList args;
  if (c.option != nullptr)
    args << QString::fromLatin1(c.option) << input;
  const signertest::ChildRun run = signertest::runChildHalf(
      "SignerE2EChild.DISABLED_Run", args, file("child.report"),
      {{QStringLiteral("SIGNER_E2E_SCRIPT"), QStringLiteral("verifyWizard")},
       {QStringLiteral("SIGNER_CHILD_SHOTS"), shots.dir()},
       {QStringLiteral("WIZARD_ADD_FILE"), c.option != nullptr ? QString() : input}});
  const std::string lines = run.lines.join('\n').toStdString() + "\n" + run.output.toStdString();
  ASSERT_EQ(0, run.exitCode) << lines;
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("unexpected"))) << lines;
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box"))) << lines;
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("wizard"))) << lines;
  EXPECT_EQ(QString::fromUtf8(c.title), run.value(QStringLiteral("title")));
  const bool decrypt = c.option != nullptr && std::string(c.option) == "-u";
  EXPECT_EQ(QString::number(decrypt), run.value(QStringLiteral("forced")));
  EXPECT_EQ(c.option != nullptr ? QStringList() : QStringList{QStringLiteral("1")},
            run.values(QStringLiteral("mainBack")));
  EXPECT_EQ(QStringList{input}, run.values(QStringLiteral("file")));
  EXPECT_EQ(QStringList{QString::fromUtf8("&Weryfikuj")}, run.values(QStringLiteral("press")));
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("verified"))) << lines;
  EXPECT_EQ(QString::fromLatin1(c.buttons), run.value(QStringLiteral("verifiedButtons")));
  // The key-file profile asks its password for every verification.
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("pinDialogs")));
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("rows")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
}

INSTANTIATE_TEST_SUITE_P(
    WizardE2E, WizardE2EVerifyStart,
    ::testing::Values(StartCase{"VerifyOption", "-d", "Weryfikacja podpisu", "NZV"},
                      StartCase{"DecryptVerifyOption", "-u", "Odszyfruj i zweryfikuj", "Z"},
                      StartCase{"MainWindowButton", nullptr, "Weryfikacja podpisu", "NZV"}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });
