// The signing program's flows end to end, each the real MorvelanSignatureGui
// from a command line in a child process (signer_e2e_support.h): the profile
// choice between a SoftHSM token and a key file, a wrong PIN and a closed PIN
// question, the answers to an output that exists, a cancelled run and names
// that collide in an output folder. The child's plan comes from the
// environment the parent sets (FLOW_*); the parent checks the report and the
// files, the signatures with openssl.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "actions/OverwriteExtQuestionDialog.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/RenameFileDialog.h"
#include "documents/SelectProfileDialog.h"
#include "engine/auth_fixture.h"
#include "signer_e2e_support.h"

namespace {

using namespace signere2e;

// ---------------------------------------------------------------- child side

QString planValue(const char* name) { return QString::fromUtf8(std::getenv(name)); }

QStringList planList(const char* name)
{
  const QString v = planValue(name);
  return v.isEmpty() ? QStringList() : v.split(QLatin1Char(','));
}

// Answers the child's dialogs as the plan says, as a user types and clicks:
// FLOW_PROFILE the profile to pick, FLOW_PINS the PINs in order ("-" closes
// the question), FLOW_OVERWRITE the answers to outputs that exist (replace,
// all, leave, rename=PATH, stop), FLOW_OUTPUT_FOLDER a folder typed in as
// the output folder, FLOW_CANCEL_AT_QUESTION N: the progress dialog's
// cancel is pressed while the run waits at the N-th overwrite question,
// before it is answered. Anything else goes to the session's own answers.
class FlowDriver {
public:
  explicit FlowDriver(Session& s) : s_(s)
  {
    s_.answerer.reset(new guitest::ModalAnswerer([this](QWidget* w) { answer(w); }));
    watch_.setInterval(10);
    QObject::connect(&watch_, &QTimer::timeout, [this] { watchProgress(); });
    watch_.start();
  }

  // Before "&Dalej >": the output folder of the plan, typed in.
  void prepare(MorvelanAbstractActionDialog* d)
  {
    const QString folder = planValue("FLOW_OUTPUT_FOLDER");
    if (folder.isEmpty())
      return;
    auto* own = d->findChild<QRadioButton*>("userFolderRadioButton");
    auto* line = d->findChild<QLineEdit*>("selectedDirectoryLineEdit");
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, line);
    // On the round mark: the middle of a wide button misses its label.
    QTest::mouseClick(own, Qt::LeftButton, Qt::NoModifier, QPoint(8, own->height() / 2));
    line->clear();
    QTest::keyClicks(line, folder);
    s_.shots.shoot(d, QStringLiteral("output-folder"));
  }

  // The file rows, their result codes and lines, "NAME=CODE TEXT" (lines
  // joined by " ").
  void reportOutcomes(MorvelanAbstractActionDialog* d)
  {
    QtGuiSelectedFilesTreeWidget* tree = fileTree(d);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = tree->topLevelItem(i);
      QStringList lines;
      for (int c = 0; c < row->childCount(); ++c)
        lines << row->child(c)->text(0).simplified();
      const QVariant code = row->data(0, QtGuiSelectedFilesTreeWidget::ResultCodeRole);
      ChildProgram::report(QStringLiteral("outcome"), QFileInfo(tree->rowPath(row)).fileName() + '=' +
                                                          (code.isValid() ? code.toString() : QStringLiteral("none")) +
                                                          ' ' + lines.join(QLatin1Char(' ')));
    }
    ChildProgram::report(QStringLiteral("pinQuestions"), QString::number(pins_));
    ChildProgram::report(QStringLiteral("progressShown"), QString::number(progressShot_));
  }

private:
  void answer(QWidget* w)
  {
    if (auto* profiles = qobject_cast<SelectProfileDialog*>(w))
      pickProfile(profiles);
    else if (auto* pin = qobject_cast<PinDialog*>(w))
      typePin(pin);
    else if (auto* question = qobject_cast<OverwriteExtQuestionDialog*>(w))
      answerOverwrite(question);
    else if (auto* rename = qobject_cast<RenameFileDialog*>(w))
      typeNewName(rename);
    else
      s_.answer(w);
  }

  void pickProfile(SelectProfileDialog* dialog)
  {
    auto* list = dialog->findChild<QTreeWidget*>("treeWidget");
    QStringList names;
    for (int i = 0; list != nullptr && i < list->topLevelItemCount(); ++i)
      names << list->topLevelItem(i)->text(0);
    ChildProgram::report(QStringLiteral("profiles"), names.join(QLatin1Char('|')));
    const QString wanted = planValue("FLOW_PROFILE");
    const auto found = list != nullptr ? list->findItems(wanted, Qt::MatchFixedString) : QList<QTreeWidgetItem*>();
    if (found.size() != 1) {
      ChildProgram::report(QStringLiteral("unexpected"), QStringLiteral("no profile ") + wanted);
      dialog->reject();
      return;
    }
    list->setCurrentItem(found.front());
    s_.shots.shoot(dialog, QStringLiteral("profile"));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  }

  void typePin(PinDialog* dialog)
  {
    const QStringList pins = planList("FLOW_PINS");
    const QString typed = pins_ < pins.size() ? pins.at(pins_) : QString();
    ++pins_;
    ChildProgram::report(QStringLiteral("pin"), QString::number(pins_));
    auto* edit = dialog->findChild<QLineEdit*>("pinEdit");
    if (typed.isEmpty() || edit == nullptr) {
      ChildProgram::report(QStringLiteral("unexpected"), QStringLiteral("PIN question ") + QString::number(pins_));
      dialog->reject();
      return;
    }
    if (typed == QLatin1String("-")) {
      s_.shots.shoot(dialog, QStringLiteral("pin-closed"));
      dialog->reject();
      return;
    }
    QTest::keyClicks(edit, typed);
    s_.shots.shoot(dialog, QStringLiteral("pin"));
    QTest::keyClick(edit, Qt::Key_Return);
  }

  void answerOverwrite(OverwriteExtQuestionDialog* dialog)
  {
    const QStringList answers = planList("FLOW_OVERWRITE");
    const QString plan = overwrites_ < answers.size() ? answers.at(overwrites_) : QString();
    ++overwrites_;
    const auto* label = dialog->findChild<QLabel*>("messageLabel");
    ChildProgram::report(QStringLiteral("overwrite"), label != nullptr ? label->text().simplified() : QString());
    const QString name = plan.section(QLatin1Char('='), 0, 0);
    rename_ = plan.section(QLatin1Char('='), 1);
    const char* button = name == QLatin1String("replace") ? "buttonReplace"
                         : name == QLatin1String("all")   ? "buttonReplaceAll"
                         : name == QLatin1String("leave") ? "buttonLeave"
                         : name == QLatin1String("rename") ? "buttonRename"
                         : name == QLatin1String("stop")  ? "buttonInterrupt"
                                                          : nullptr;
    auto* pressed = button != nullptr ? dialog->findChild<QPushButton*>(button) : nullptr;
    if (pressed == nullptr) {
      ChildProgram::report(QStringLiteral("unexpected"), QStringLiteral("overwrite question ") + plan);
      dialog->reject();
      return;
    }
    if (planValue("FLOW_CANCEL_AT_QUESTION") == QString::number(overwrites_)) {
      QtGuiProgressDialog* progress = visibleProgress();
      QAbstractButton* cancel =
          progress != nullptr ? progress->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)
                              : nullptr;
      if (cancel == nullptr) {
        ChildProgram::report(QStringLiteral("unexpected"), QStringLiteral("no progress dialog to cancel"));
      } else {
        QTest::mouseClick(cancel, Qt::LeftButton);
        ChildProgram::report(QStringLiteral("cancelled"), QString::number(overwrites_));
        s_.shots.shoot(progress, QStringLiteral("cancelling"));
      }
    }
    s_.shots.shoot(dialog, QStringLiteral("overwrite-") + name);
    QTest::mouseClick(pressed, Qt::LeftButton);
  }

  void typeNewName(RenameFileDialog* dialog)
  {
    auto* line = dialog->findChild<QLineEdit*>("lineEditNewFileName");
    ChildProgram::report(QStringLiteral("rename"), line != nullptr ? QFileInfo(line->text()).fileName() : QString());
    QPushButton* ok = nullptr;
    if (auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox"))
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QLatin1String("OK"))
          ok = qobject_cast<QPushButton*>(b);
    if (line == nullptr || ok == nullptr || rename_.isEmpty()) {
      ChildProgram::report(QStringLiteral("unexpected"), QStringLiteral("rename dialog"));
      dialog->reject();
      return;
    }
    line->clear();
    QTest::keyClicks(line, rename_);
    s_.shots.shoot(dialog, QStringLiteral("rename"));
    QTest::mouseClick(ok, Qt::LeftButton);
  }

  static QtGuiProgressDialog* visibleProgress()
  {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<QtGuiProgressDialog*>(w))
        if (p->isVisible())
          return p;
    return nullptr;
  }

  // The progress dialog pictured once it shows.
  void watchProgress()
  {
    if (busy_)
      return;
    QtGuiProgressDialog* progress = visibleProgress();
    if (progress == nullptr)
      return;
    busy_ = true;
    if (!progressShot_) {
      progressShot_ = true;
      s_.shots.shoot(progress, QStringLiteral("progress"));
    }
    busy_ = false;
  }

  Session& s_;
  QTimer watch_;
  int pins_ = 0;
  int overwrites_ = 0;
  QString rename_;
  bool busy_ = false;
  bool progressShot_ = false;
};

// A signing flow: start, the plan's output folder, "&Dalej >" with the
// plan's answers, the results, close.
const ScriptRegistration kFlow{"flow", [](Session& s) {
                                 FlowDriver driver(s);
                                 MorvelanAbstractActionDialog* d = s.start();
                                 ASSERT_NE(nullptr, d);
                                 ASSERT_NO_FATAL_FAILURE(driver.prepare(d));
                                 s.runToResults(d);
                                 driver.reportOutcomes(d);
                                 s.closeAndEnd(d);
                               }};

// A start that is refused before any task: "&Dalej >" runs the start
// sequence with its questions and returns to the file list; the dialog's
// state after it is reported, then it closes.
const ScriptRegistration kFlowRefused{"flowRefused", [](Session& s) {
                                        FlowDriver driver(s);
                                        MorvelanAbstractActionDialog* d = s.start();
                                        ASSERT_NE(nullptr, d);
                                        ASSERT_NO_FATAL_FAILURE(driver.prepare(d));
                                        QPushButton* next =
                                            d->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton;
                                        next->click();
                                        guitest::spinUntil([] { return false; }, 300);
                                        ChildProgram::report(QStringLiteral("startView"),
                                                             QString::number(next->isVisible() && next->isEnabled()));
                                        s.shots.shoot(d, QStringLiteral("refused"));
                                        driver.reportOutcomes(d);
                                        s.closeAndEnd(d);
                                      }};

// ---------------------------------------------------------------- parent side

const char kTokenProfile[] = "E2E_TOKEN";
const char kKeyFileProfile[] = "E2E_KEY_FILE";  // SignerE2E's own profile
// The result lines of a skipped and of a signed file.
const QString kSkipped = QStringLiteral("Dokument pominięty na żądanie użytkownika");
const QString kSigned = QStringLiteral("Podpis został zapisany w pliku:");

class SignerE2EFlow : public SignerE2E {
protected:
  // The tokens are made by the first case that needs them.
  static void TearDownTestSuite()
  {
    delete tokens_;
    tokens_ = nullptr;
  }

  void SetUp() override
  {
    SignerE2E::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    mapExtension("*.TXT", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED);
  }

  // A second profile beside the key file's, over the "main" SoftHSM token,
  // and no default profile: the start asks which.
  void addTokenProfile()
  {
    SUITE_NEED_PATH(authtest::kModule, "softhsm2");
    SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
    SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
    if (tokens_ == nullptr)
      tokens_ = new authtest::Material;
    ASSERT_TRUE(tokens_->failed.empty()) << tokens_->failed;
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, p);
    const std::string db = home.path() + "/db-" + kTokenProfile;
    for (const auto& attr : std::vector<std::pair<long, std::string>>{{MRVPROFILE_ATTR_NAME, kTokenProfile},
                                                                     {MRVPROFILE_ATTR_PKCS11_LIB, authtest::kModule},
                                                                     {MRVPROFILE_ATTR_KEEP_SESSION_OPEN, authtest::le8(0)},
                                                                     {MRVPROFILE_ATTR_SKEY_TOKEN, "main"},
                                                                     {MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01')},
                                                                     {MRVPROFILE_ATTR_DB_TYPE, "morvelan"},
                                                                     {MRVPROFILE_ATTR_DB, db}})
      EXPECT_EQ(0, mrvSetProfileAttr(p, attr.first, attr.second.data(), static_cast<long>(attr.second.size())));
    const std::string store = home.path() + "/.davuzudezprofiles.conf";
    const int rc = mrvWriteProfile(p, PROFILE_MEDIA_PATH, store.c_str());
    mrvDeleteObject(p);
    ASSERT_EQ(0, rc);
    setSetting("\\GuiSigProfile", "");
  }

  static void setSetting(const char* key, const char* value)
  {
    const std::string path =
        ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().toStdString();
    UniversalConfMgr settings;
    settings.loadFromFile(path.c_str());
    settings.setData(key, value);
    settings.seveToFile(path.c_str());
  }
  static void setSetting(const char* key, long value)
  {
    const std::string path =
        ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().toStdString();
    UniversalConfMgr settings;
    settings.loadFromFile(path.c_str());
    settings.setData(key, value);
    settings.seveToFile(path.c_str());
  }

  // The child's plan: FLOW_* variables while the object lives.
  void plan(const char* name, const std::string& value)
  {
    planned_.emplace_back(new suitetest::EnvScope(name, value.c_str()));
  }

  std::string workPath(const std::string& name) const { return work.file(name); }
  bool exists(const std::string& name) const { return QFileInfo::exists(QString::fromStdString(work.file(name))); }
  QByteArray bytes(const std::string& name) const
  {
    QFile f(QString::fromStdString(work.file(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // openssl's verdict on the detached signature `signature` over `content`
  // (working folder) against the CA `caFile`; empty when it verifies.
  std::string verifyFailure(const std::string& signature, const std::string& content, const std::string& caFile)
  {
    std::string out;
    if (suitetest::run(work, "openssl cms -verify -binary -inform DER -in '" + signature + "' -content '" + content +
                                 "' -CAfile '" + caFile + "' -purpose any -out /dev/null",
                       out))
      return std::string();
    return out.empty() ? std::string("openssl cms -verify failed") : out;
  }

  // The result of a file's row: its code and its lines, "CODE TEXT".
  static QString outcome(const signertest::ChildRun& run, const QString& name)
  {
    for (const QString& line : run.values(QStringLiteral("outcome")))
      if (line.startsWith(name + '='))
        return line.mid(name.size() + 1);
    return QStringLiteral("<no row>");
  }
  static bool isSigned(const QString& outcome) { return outcome.startsWith(QStringLiteral("0 ") + kSigned); }
  // Skipped at the user's request: code -1 and its text.
  static bool isSkipped(const QString& outcome)
  {
    return outcome.startsWith(QStringLiteral("-1 ")) && outcome.endsWith(kSkipped);
  }

  static std::string dump(const signertest::ChildRun& run)
  {
    return (run.lines.join('\n') + QStringLiteral("\n--- output ---\n") + run.output.right(4000)).toStdString();
  }

  static inline authtest::Material* tokens_ = nullptr;

private:
  std::vector<std::unique_ptr<suitetest::EnvScope>> planned_;
};

// ------------------------------------------------------------ main road

struct ProfileCase {
  const char* name;
  const char* profile;
  bool token;
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class SignerE2EProfile : public SignerE2EFlow, public ::testing::WithParamInterface<ProfileCase> {};

// Two profiles and no default: the start asks which; the chosen one signs,
// its PIN typed in, and openssl verifies the signature against that
// profile's CA.
TEST_P(SignerE2EProfile, ChosenProfileSigns)
{
  const ProfileCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(addTokenProfile());
  if (IsSkipped())
    return;
  const QString input = file("umowa.txt", "Umowa o dzieło\n");
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  plan("FLOW_PROFILE", c.profile);
  plan("FLOW_PINS", c.token ? authtest::kPinMain : signertest::kKeyFilePass);
  const signertest::ChildRun run = runSigner({input}, "flow");
  ASSERT_EQ(0, run.exitCode) << dump(run);
  const QStringList listed = run.value(QStringLiteral("profiles")).split('|');
  EXPECT_EQ(2, listed.size()) << dump(run);
  EXPECT_TRUE(listed.contains(QString::fromLatin1(kTokenProfile), Qt::CaseInsensitive)) << dump(run);
  EXPECT_TRUE(listed.contains(QString::fromLatin1(kKeyFileProfile), Qt::CaseInsensitive)) << dump(run);
  EXPECT_EQ(QStringList{QStringLiteral("DialogSign")}, run.values(QStringLiteral("dialog")));
  EXPECT_EQ(QStringList{input}, run.values(QStringLiteral("file")));
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box"))) << dump(run);
  EXPECT_EQ(QStringLiteral("&Dalej >"), run.value(QStringLiteral("next")));
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << dump(run);
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("pinQuestions"))) << dump(run);
  EXPECT_TRUE(isSigned(outcome(run, QStringLiteral("umowa.txt")))) << dump(run);
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  const QStringList added = newFiles(before);
  ASSERT_EQ(1, added.size()) << added.join(',').toStdString() << "\n" << dump(run);
  const std::string ca = c.token ? tokens_->dir.file("ca.crt") : material.file("ca.crt");
  EXPECT_EQ("", verifyFailure(added.front().toStdString(), "umowa.txt", ca));
  // The other profile's CA does not vouch for it: the signer is the chosen one.
  const std::string other = c.token ? material.file("ca.crt") : tokens_->dir.file("ca.crt");
  EXPECT_NE("", verifyFailure(added.front().toStdString(), "umowa.txt", other));
  // Opened, profile, PIN, progress, results at least.
  EXPECT_LE(5, pictures());
}

INSTANTIATE_TEST_SUITE_P(Profiles, SignerE2EProfile,
                         ::testing::Values(ProfileCase{"SoftHsmToken", kTokenProfile, true},
                                           ProfileCase{"KeyFile", kKeyFileProfile, false}),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ PIN questions

struct PinCase {
  const char* name;
  bool token;             // the SoftHSM token's profile, else the key file's
  long policy;            // GuiPinQueryType: 0 keep for the run, 1 ask every time
  const char* pins;       // typed in order, "-" closes the question
  const char* box;        // the one message shown, "" for none
  int questions;          // PIN questions asked
  std::vector<bool> sign; // per file a.txt, b.txt, ...: signed, else skipped
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class SignerE2EPin : public SignerE2EFlow, public ::testing::WithParamInterface<PinCase> {};

// The start asks the password of the key file; the password typed there
// signs the first task, and with "ask every time" each following task's
// worker asks again through the question protocol. A wrong answer brings its
// message and the question again; a closed worker question skips the task
// at the user's request.
TEST_P(SignerE2EPin, AnswersDecideWhatIsSigned)
{
  const PinCase& c = GetParam();
  if (c.token) {
    ASSERT_NO_FATAL_FAILURE(addTokenProfile());
    if (IsSkipped())
      return;
    plan("FLOW_PROFILE", kTokenProfile);
  }
  setSetting("\\Settings\\GuiPinQueryType", c.policy);
  QStringList inputs;
  for (std::size_t i = 0; i < c.sign.size(); ++i)
    inputs << file(std::string(1, static_cast<char>('a' + i)) + ".txt", "plik " + std::to_string(i) + "\n");
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  QString pins = QString::fromLatin1(c.pins);
  pins.replace(QStringLiteral("RIGHT"), QString::fromLatin1(c.token ? authtest::kPinMain : signertest::kKeyFilePass));
  const std::string ca = c.token ? tokens_->dir.file("ca.crt") : material.file("ca.crt");
  plan("FLOW_PINS", pins.toStdString());
  const signertest::ChildRun run = runSigner(inputs, "flow");
  ASSERT_EQ(0, run.exitCode) << dump(run);
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << dump(run);
  const QStringList boxes = *c.box != '\0' ? QStringList{QString::fromUtf8(c.box)} : QStringList();
  EXPECT_EQ(boxes, run.values(QStringLiteral("box"))) << dump(run);
  EXPECT_EQ(QString::number(c.questions), run.value(QStringLiteral("pinQuestions"))) << dump(run);
  QStringList expected;
  for (std::size_t i = 0; i < c.sign.size(); ++i) {
    const std::string name = std::string(1, static_cast<char>('a' + i)) + ".txt";
    const QString row = outcome(run, QString::fromStdString(name));
    if (c.sign[i]) {
      EXPECT_TRUE(isSigned(row)) << name << ": " << row.toStdString() << "\n" << dump(run);
      expected << QString::fromStdString(name + ".sig");
      EXPECT_EQ("", verifyFailure(name + ".sig", name, ca));
    } else {
      EXPECT_TRUE(isSkipped(row)) << name << ": " << row.toStdString() << "\n" << dump(run);
    }
  }
  EXPECT_EQ(expected, newFiles(before)) << dump(run);
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SignerE2EPin,
    ::testing::Values(
        PinCase{"WrongPasswordAtTheStartThenTheRightOne", false, 0, "zle-haslo,RIGHT", "Wprowadzono nieprawidłowe hasło. ",
                2, {true}},
        PinCase{"WrongTokenPinAtTheStartThenTheRightOne", true, 0, "111111,RIGHT",
                "Wprowadzono nieprawidłowy PIN. ", 2, {true}},
        PinCase{"WrongTokenPinInTheWorkerThenTheRightOne", true, 1, "RIGHT,111111,RIGHT", "Błędny Pin!", 3,
                {true, true}},
        PinCase{"WrongPasswordInTheWorkerThenTheRightOne", false, 1, "RIGHT,zle-haslo,RIGHT", "Błędny Pin!", 3,
                {true, true}},
        PinCase{"WorkerQuestionsClosed", false, 1, "RIGHT,-,-", "", 3, {true, false, false}},
        PinCase{"SecondWorkerQuestionClosed", false, 1, "RIGHT,RIGHT,-", "", 3, {true, true, false}},
        PinCase{"TokenWorkerQuestionClosed", true, 1, "RIGHT,-", "", 2, {true, false}}),
    [](const ::testing::TestParamInfo<PinCase>& info) { return std::string(info.param.name); });

// The start refused at its PIN question: the file list again, no task ran
// and nothing is written.
TEST_F(SignerE2EFlow, ClosedPinQuestionAtTheStartRunsNothing)
{
  const QStringList inputs = {file("a.txt", "a\n"), file("b.txt", "b\n")};
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  plan("FLOW_PINS", "-");
  const signertest::ChildRun run = runSigner(inputs, "flowRefused");
  ASSERT_EQ(0, run.exitCode) << dump(run);
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("startView"))) << dump(run);
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("pinQuestions"))) << dump(run);
  EXPECT_EQ(QStringLiteral("0"), run.value(QStringLiteral("progressShown"))) << dump(run);
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box"))) << dump(run);
  for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")})
    EXPECT_EQ(QStringLiteral("none "), outcome(run, name)) << dump(run);
  EXPECT_EQ(QStringList(), newFiles(before)) << dump(run);
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
}

// ------------------------------------------------------------ outputs that exist

// What became of a file's existing output.
enum class Fate { Replaced, Kept, Renamed };

struct OverwriteCase {
  const char* name;
  const char* answers;  // FLOW_OVERWRITE; "NEW" stands for the renamed output's path
  int questions;
  std::vector<Fate> fates;  // a.txt, b.txt, c.txt
};

void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }

class SignerE2EOverwrite : public SignerE2EFlow, public ::testing::WithParamInterface<OverwriteCase> {};

// A second run over files whose signatures exist (marker files stand for the
// first run's outputs, so that a kept one is told from a replaced one): each
// answer of the overwrite question, checked on the files.
TEST_P(SignerE2EOverwrite, AnswerDecidesTheExistingOutput)
{
  const OverwriteCase& c = GetParam();
  const QByteArray marker("the first run's signature\n");
  QStringList inputs;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < c.fates.size(); ++i) {
    names.push_back(std::string(1, static_cast<char>('a' + i)) + ".txt");
    inputs << file(names.back(), "dokument " + names.back() + "\n");
    file(names.back() + ".sig", marker.toStdString());
  }
  const std::string renamed = workPath("a-nowy.txt.sig");
  QString answers = QString::fromLatin1(c.answers);
  answers.replace(QStringLiteral("NEW"), QString::fromStdString(renamed));
  plan("FLOW_OVERWRITE", answers.toStdString());
  plan("FLOW_PINS", signertest::kKeyFilePass);
  const signertest::ChildRun run = runSigner(inputs, "flow");
  ASSERT_EQ(0, run.exitCode) << dump(run);
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << dump(run);
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box"))) << dump(run);
  const QStringList questions = run.values(QStringLiteral("overwrite"));
  ASSERT_EQ(c.questions, questions.size()) << dump(run);
  // Each question names the output it asks about, in the order of the list.
  for (int i = 0; i < questions.size(); ++i)
    EXPECT_TRUE(questions[i].contains(QString::fromStdString(names[i] + ".sig"))) << questions[i].toStdString();
  bool renaming = false;
  for (std::size_t i = 0; i < c.fates.size(); ++i) {
    const std::string& name = names[i];
    const QString row = outcome(run, QString::fromStdString(name));
    switch (c.fates[i]) {
      case Fate::Replaced:
        EXPECT_TRUE(isSigned(row)) << name << ": " << row.toStdString();
        EXPECT_NE(marker, bytes(name + ".sig")) << name;
        EXPECT_EQ("", verifyFailure(name + ".sig", name, material.file("ca.crt"))) << name;
        break;
      case Fate::Kept:
        EXPECT_TRUE(isSkipped(row)) << name << ": " << row.toStdString();
        EXPECT_EQ(marker, bytes(name + ".sig")) << name;
        break;
      case Fate::Renamed:
        renaming = true;
        EXPECT_TRUE(isSigned(row)) << name << ": " << row.toStdString();
        EXPECT_TRUE(row.endsWith(QString::fromStdString(renamed))) << row.toStdString();
        EXPECT_EQ(QStringList{QStringLiteral("a.txt.sig")}, run.values(QStringLiteral("rename"))) << dump(run);
        EXPECT_EQ(marker, bytes(name + ".sig")) << name;
        EXPECT_EQ("", verifyFailure(renamed, name, material.file("ca.crt")));
        break;
    }
  }
  EXPECT_EQ(renaming, QFileInfo::exists(QString::fromStdString(renamed)));
  // Nothing else appears: no working file is left behind.
  QStringList expected;
  for (const std::string& name : names)
    expected << QString::fromStdString(name) << QString::fromStdString(name + ".sig");
  if (renaming)
    expected << QStringLiteral("a-nowy.txt.sig");
  expected << QStringLiteral("child.report");
  QStringList present = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  expected.sort();
  present.sort();
  EXPECT_EQ(expected, present);
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SignerE2EOverwrite,
    ::testing::Values(
        OverwriteCase{"ReplaceEach", "replace,replace,replace", 3, {Fate::Replaced, Fate::Replaced, Fate::Replaced}},
        OverwriteCase{"ReplaceAllAtTheFirst", "all", 1, {Fate::Replaced, Fate::Replaced, Fate::Replaced}},
        OverwriteCase{"LeaveTheFirstAndLast", "leave,replace,leave", 3, {Fate::Kept, Fate::Replaced, Fate::Kept}},
        OverwriteCase{"RenameTheFirst", "rename=NEW,leave,replace", 3, {Fate::Renamed, Fate::Kept, Fate::Replaced}},
        OverwriteCase{"InterruptAtTheSecond", "replace,stop", 2, {Fate::Replaced, Fate::Kept, Fate::Kept}}),
    [](const ::testing::TestParamInfo<OverwriteCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ cancel

// Cancel pressed on the progress dialog while the run waits at the second
// of three files (its output exists; the question is then answered with
// replace): the first is signed, the second and third are skipped, the
// second's output stays and the third gets none.
TEST_F(SignerE2EFlow, CancelDuringThreeFilesSkipsTheRest)
{
  const QByteArray marker("the first run's signature\n");
  const QStringList inputs = {file("a.txt", "a\n"), file("b.txt", "b\n"), file("c.txt", "c\n")};
  file("b.txt.sig", marker.toStdString());
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  plan("FLOW_PINS", signertest::kKeyFilePass);
  plan("FLOW_OVERWRITE", "replace");
  plan("FLOW_CANCEL_AT_QUESTION", "1");
  const signertest::ChildRun run = runSigner(inputs, "flow");
  ASSERT_EQ(0, run.exitCode) << dump(run);
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << dump(run);
  ASSERT_EQ(QStringList{QStringLiteral("1")}, run.values(QStringLiteral("cancelled"))) << dump(run);
  ASSERT_EQ(1, run.values(QStringLiteral("overwrite")).size()) << dump(run);
  EXPECT_TRUE(run.value(QStringLiteral("overwrite")).contains(QStringLiteral("b.txt.sig"))) << dump(run);
  EXPECT_TRUE(isSigned(outcome(run, QStringLiteral("a.txt")))) << dump(run);
  EXPECT_TRUE(isSkipped(outcome(run, QStringLiteral("b.txt")))) << dump(run);
  EXPECT_TRUE(isSkipped(outcome(run, QStringLiteral("c.txt")))) << dump(run);
  EXPECT_EQ(QStringList{QStringLiteral("a.txt.sig")}, newFiles(before)) << dump(run);
  EXPECT_EQ("", verifyFailure("a.txt.sig", "a.txt", material.file("ca.crt")));
  EXPECT_EQ(marker, bytes("b.txt.sig"));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
}

// ------------------------------------------------------------ output folder

// Two files of one name and an output folder: the start stops with a
// message that names the file, before any question, and nothing is written.
TEST_F(SignerE2EFlow, DuplicateNamesWithAnOutputFolderStopTheStart)
{
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(workPath("x"))));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(workPath("y"))));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(workPath("wyjscie"))));
  const QStringList inputs = {file("x/umowa.txt", "x\n"), file("y/umowa.txt", "y\n"), file("inny.txt", "z\n")};
  plan("FLOW_OUTPUT_FOLDER", workPath("wyjscie"));
  plan("FLOW_PINS", signertest::kKeyFilePass);
  const signertest::ChildRun run = runSigner(inputs, "flowRefused");
  ASSERT_EQ(0, run.exitCode) << dump(run);
  const QStringList boxes = run.values(QStringLiteral("box"));
  ASSERT_EQ(1, boxes.size()) << dump(run);
  EXPECT_TRUE(boxes.front().contains(QStringLiteral("<b>umowa.txt</b>"))) << boxes.front().toStdString();
  EXPECT_TRUE(boxes.front().contains(QStringLiteral("występuje na liście kilka razy"))) << boxes.front().toStdString();
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("startView"))) << dump(run);
  EXPECT_EQ(QStringLiteral("0"), run.value(QStringLiteral("pinQuestions"))) << dump(run);
  EXPECT_EQ(QStringLiteral("0"), run.value(QStringLiteral("progressShown"))) << dump(run);
  EXPECT_EQ(QStringList(), QDir(QString::fromStdString(workPath("wyjscie"))).entryList(QDir::Files | QDir::Hidden));
  for (const char* folder : {"x", "y"})
    EXPECT_EQ(QStringList{QStringLiteral("umowa.txt")},
              QDir(QString::fromStdString(workPath(folder))).entryList(QDir::Files | QDir::Hidden))
        << folder;
  EXPECT_FALSE(exists("inny.txt.sig"));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
}

}  // namespace
