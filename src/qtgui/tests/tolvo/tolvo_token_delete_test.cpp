// Deleting a remote-signing token: the cut of its entry from the cloud-token
// text (checked with Python's tomllib and byte for byte), and the deletion
// window over the suite's real module, whose tree and slot listing are
// compared with pkcs11-tool before and after.
#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/remote_fixture.h"
#include "mainwindow/ConfManager.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "tolvo/TolvoConfig.h"
#include "tolvo/TolvoDeleteTokenMainWindow.h"
#include "tolvo_config_fixture.h"
#include "suite_caps.h"
#include "suite_sanitizer.h"

namespace {

using tolvocfgtest::js;

// The module's label of a remote token's certificate: SHA-1 of the device id,
// upper-case hexadecimal, bytes split by blanks.
std::string labelOf(const std::string& devId)
{
  return QCryptographicHash::hash(QByteArray::fromStdString(devId), QCryptographicHash::Sha1)
      .toHex(' ')
      .toUpper()
      .toStdString();
}

using suitetest::DacOverrideOff;

// A folder made read-only for the scope.
class ReadOnlyFolder {
public:
  explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) { ::chmod(path_.c_str(), 0555); }
  ~ReadOnlyFolder() { ::chmod(path_.c_str(), 0755); }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
  std::string path_;
};

// ---------------------------------------------------------------- the cut

class TolvoTokenDeleteEntry : public tolvocfgtest::ConfigFile {};

const std::string kHead = "[KarvenCloud]\nNO_NET = 1\n# the signing service\n[tolvo]\nURL = \"https://x.example/\"\n";

std::string entry(const std::string& devId, const std::string& crt, const std::string& more = std::string())
{
  return "[[tolvoToken]]\nDEV_ID = \"" + devId + "\"\nCRT = \"" + crt + "\"\n" + more;
}

// Each case: the file, the device id chosen, and the file expected after the
// cut (empty: no entry is found and the file stays).
struct CutCase {
  const char* name;
  std::string text;
  std::string devId;
  std::string expected;
};

std::vector<CutCase> cutCases()
{
  const std::string a = entry("dev-a", "QUFB");
  const std::string b = entry("dev-b", "QkJC", "TOKEN_NAME = \"b\"\n\n");
  const std::string c = entry("dev-c", "Q0ND");
  const std::string tail = "[CloudProxy]\nHOST = \"\"\n";
  const std::string bracket = entry("dev-b", "QkJC", "TOKEN_NAME = \"[[tolvoToken]] [x\"\n");
  const std::string noCrt = "[[tolvoToken]]\nDEV_ID = \"dev-b\"\nTOKEN_NAME = \"half\"\n";
  const std::string noDevId = "[[tolvoToken]]\nCRT = \"QkJC\"\n";
  const std::string sub = entry("dev-b", "QkJC") + "[tolvoToken.extra]\nX = 1\n";
  return {
      {"SecondOfThree", kHead + a + b + c + tail, "dev-b", kHead + a + c + tail},
      {"FirstBeforeTheRest", kHead + a + b + c, "dev-a", kHead + b + c},
      {"LastTableToTheEnd", kHead + a + b, "dev-b", kHead + a},
      {"BracketInsideAValue", kHead + a + bracket + c, "dev-b", kHead + a + c},
      {"EntryWithoutCrtIsPassedOver", kHead + noCrt + b + c, "dev-b", kHead + noCrt + c},
      {"EntryWithoutDevIdIsPassedOver", kHead + noDevId + a, "dev-a", kHead + noDevId},
      {"SubTablesGoWithTheirEntry", kHead + a + sub + c, "dev-b", kHead + a + c},
      {"IndentedHeader", kHead + "  " + a + c, "dev-a", kHead + c},
      {"NoSuchDevice", kHead + a + c, "dev-x", ""},
      {"OnlyEntryWithoutCrt", kHead + noCrt, "dev-b", ""},
      {"TextThatDoesNotParse", kHead + a + "[[tolvoToken]\n", "dev-a", ""},
      {"InlineTokenArray", kHead + "tolvoToken = [{DEV_ID = \"dev-a\", CRT = \"QUFB\"}]\n", "dev-a",
       ""},
      {"EmptyFile", "", "dev-a", ""},
  };
}

TEST_F(TolvoTokenDeleteEntry, CutsExactlyTheChosenEntry)
{
  for (const CutCase& c : cutCases()) {
    SCOPED_TRACE(c.name);
    write(c.text);
    tolvofile::TokenEntry found;
    const bool ok =
        tolvofile::findTokenEntry(c.text, [&](const std::string& id) { return id == c.devId; }, found);
    ASSERT_EQ(!c.expected.empty(), ok);
    if (!ok)
      continue;
    EXPECT_EQ(c.devId, found.devId);
    EXPECT_EQ(c.expected, tolvofile::withoutTokenEntry(c.text, found));
    ASSERT_TRUE(tolvofile::removeTokenEntry(path(), c.text, found));
    EXPECT_EQ(c.expected, text());
    // An independent reader: the chosen device is gone, the others stay, and
    // the diff removes lines only.
    std::set<std::string> removedLines;
    std::istringstream cut(c.text.substr(found.begin, found.end - found.begin));
    std::string list;
    for (std::string line; std::getline(cut, line);)
      list += (list.empty() ? "" : ",") + js(line);
    EXPECT_EQ("", check(c.text, "{\"values\": [[[\"tolvo\", \"URL\"], \"https://x.example/\"]], \"added\": [], "
                                "\"removed\": [" + list + "]}"));
    EXPECT_EQ(0600u, modeOf(path()));
    EXPECT_EQ("check.py\nnovariCloud.ini\nold.ini\nwant.json\n", listing());
  }
}

// A file that cannot be replaced stays as it was, and no temporary file is
// left beside it.
TEST_F(TolvoTokenDeleteEntry, FailedReplaceKeepsTheFile)
{
  const std::string original = kHead + entry("dev-a", "QUFB") + entry("dev-b", "QkJC");
  write(original);
  tolvofile::TokenEntry found;
  ASSERT_TRUE(tolvofile::findTokenEntry(original, [](const std::string& id) { return id == "dev-b"; }, found));
  bool removed = true;
  std::string error;
  {
    ReadOnlyFolder ro(dir.path());
    tolvocfgtest::withoutDacOverride([&] { removed = tolvofile::removeTokenEntry(path(), original, found); }, error);
  }
  ASSERT_EQ("", error);
  EXPECT_FALSE(removed);
  EXPECT_EQ(original, text());
  EXPECT_EQ("novariCloud.ini\n", listing());
  // A span that is not the entry's own does not reach the file either.
  tolvofile::TokenEntry wrong = found;
  wrong.begin += 1;
  EXPECT_FALSE(tolvofile::removeTokenEntry(path(), original, wrong));
  wrong = found;
  wrong.end = original.size() + 5;
  EXPECT_FALSE(tolvofile::removeTokenEntry(path(), original, wrong));
  EXPECT_EQ(original, text());
}

// The edit's last step: a text read before another program's rewrite never
// replaces the file, and the caller learns that it changed; on the current
// text the same cut goes through.
TEST_F(TolvoTokenDeleteEntry, StaleTextIsRefused)
{
  const std::string stale = kHead + entry("dev-a", "QUFB") + entry("dev-b", "QkJC");
  write(stale);
  const auto devB = [](const std::string& id) { return id == "dev-b"; };
  tolvofile::TokenEntry found;
  ASSERT_TRUE(tolvofile::findTokenEntry(stale, devB, found));
  const std::string now = stale + "[moduleState]\nLAST_SYNC = \"1\"\n";
  write(now);
  bool changed = false;
  EXPECT_FALSE(tolvofile::removeTokenEntry(path(), stale, found, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(now, text());
  ASSERT_TRUE(tolvofile::findTokenEntry(now, devB, found));
  EXPECT_TRUE(tolvofile::removeTokenEntry(path(), now, found, &changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(kHead + entry("dev-a", "QUFB") + "[moduleState]\nLAST_SYNC = \"1\"\n", text());
  EXPECT_EQ("novariCloud.ini\n", listing());
}

// ---------------------------------------------------------------- the window

#ifdef CLOUD_SERVICE_DOUBLE

struct Token {
  std::string devId;
  std::string name;
};

// Answers the window's message boxes in turn: Yes or No for a question,
// OK for the rest; every box is recorded by the answerer.
class Answers {
public:
  explicit Answers(std::deque<QMessageBox::StandardButton> replies, guitest::StepShots* shots = nullptr)
    : replies_(std::move(replies)),
      answerer([this, shots](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr)
          return;
        if (shots != nullptr)
          shots->shoot(box, QStringLiteral("%1-box").arg(++shot_ + 10));
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (box->button(QMessageBox::Yes) != nullptr) {
          const QMessageBox::StandardButton reply = replies_.empty() ? QMessageBox::No : replies_.front();
          if (!replies_.empty())
            replies_.pop_front();
          if (reply == QMessageBox::Escape) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
          }
          button = box->button(reply);
        }
        if (button != nullptr)
          button->click();
        else
          box->reject();
      })
  {
  }
  QStringList texts() const
  {
    QStringList out;
    for (const guitest::SeenBox& b : answerer.boxes)
      out << b.text;
    return out;
  }
  std::deque<QMessageBox::StandardButton> replies_;
  int shot_ = 0;
  guitest::ModalAnswerer answerer;
};

const QString kQuestion = QStringLiteral("Czy na pewno chcesz usunąć wybrany token?");
const QString kDeleted = QStringLiteral("Certyfikat został usunięty.");

class TolvoTokenDeleteWindow : public remotetest::RemoteToken {
protected:
  void SetUp() override
  {
    remotetest::RemoteToken::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
    ASSERT_NO_FATAL_FAILURE(start({}));
    const std::string original = suitetest::readFile<std::string>(configPath);
    const size_t first = original.find("[[tolvoToken]]");
    ASSERT_NE(std::string::npos, first);
    head = original.substr(0, first);
    crt = remotetest::RemoteMaterial::get().dir.file("user.b64");
    crt = suitetest::readFile<std::string>(crt);
    parent.setWindowTitle(QStringLiteral("Konfiguracja tolvo"));
  }

  void TearDown() override
  {
    window.reset();
    Pkcs11Utils::Instance().deinitLibrary();
    remotetest::RemoteToken::TearDown();
  }

  std::string entryOf(const Token& t) const
  {
    return "[[tolvoToken]]\nDEV_ID = \"" + t.devId + "\"\nCRT = \"" + crt + "\"\nTOKEN_NAME = \"" + t.name + "\"\n";
  }

  std::string fileOf(const std::vector<Token>& tokens) const
  {
    std::string text = head;
    for (const Token& t : tokens)
      text += entryOf(t);
    return text;
  }

  void writeTokens(const std::vector<Token>& tokens) { suitetest::writeFile(configPath, fileOf(tokens)); }

  std::string file() const { return suitetest::readFile<std::string>(configPath); }

  void open(const std::string& path)
  {
    guitest::ModalAnswerer boxes;
    window.reset(new TolvoDeleteTokenMainWindow(&parent, QByteArray::fromStdString(path)));
  }
  void open() { open(configPath); }

  QStandardItemModel* model() const { return qobject_cast<QStandardItemModel*>(window->widgets().treeView->model()); }

  // The token item whose text names `name`, or an invalid index.
  QModelIndex tokenItem(const std::string& name) const
  {
    const QString text = QStringLiteral("Token: ") + QString::fromStdString(name);
    QStandardItemModel* m = model();
    for (int s = 0; m != nullptr && s < m->rowCount(); ++s)
      for (int t = 0; t < m->rowCount(m->index(s, 0)); ++t) {
        const QModelIndex token = m->index(t, 0, m->index(s, 0));
        if (token.data().toString() == text)
          return token;
      }
    return QModelIndex();
  }

  std::set<std::string> treeTokenNames() const
  {
    std::set<std::string> names;
    QStandardItemModel* m = model();
    for (int s = 0; m != nullptr && s < m->rowCount(); ++s)
      for (int t = 0; t < m->rowCount(m->index(s, 0)); ++t)
        names.insert(m->index(t, 0, m->index(s, 0)).data().toString().mid(7).toStdString());
    return names;
  }

  void select(const QModelIndex& index)
  {
    QItemSelectionModel* selection = window->widgets().treeView->selectionModel();
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selection->select(index, QItemSelectionModel::ClearAndSelect);
  }

  // The key identifier the core gives the remote token's certificate.
  static std::string keyIdOfUser()
  {
    const std::string der =
        suitetest::readFile<std::string>(remotetest::RemoteMaterial::get().dir.file("user.der"));
    SignedCertificate* cert = nullptr;
    EXPECT_EQ(0, mrvAllocateCertFromMem(der.data(), static_cast<long>(der.size()), &cert));
    if (cert == nullptr)
      return std::string();
    void* id = nullptr;
    long length = 0;
    EXPECT_LE(mrvGetSubjKeyId(cert, &id, &length), 10);
    std::string out = id != nullptr ? std::string(static_cast<const char*>(id), static_cast<size_t>(length)) : "";
    if (id != nullptr)
      mrvDeleteBuffer(id, length);
    mrvDeleteObject(cert);
    EXPECT_FALSE(out.empty());
    return out;
  }

  bool deleteEnabled() const { return window->widgets().toolBar->deleteAction->isEnabled(); }

  void deleteSelected() { window->widgets().toolBar->deleteAction->trigger(); }

  // pkcs11-tool's output over the module, run in the test's home.
  std::string tool(const std::string& args) const
  {
    const std::string runtimes = suitetest::sanitizerRuntimes();
    std::string out;
    suitetest::run(home, "HOME='" + home.path() + "' ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD='" + runtimes +
                             "' pkcs11-tool --module '" KARVENP11_PATH "' " + args + " 2>&1", out);
    return out;
  }

  // The token labels of the remote slots in `pkcs11-tool -L`.
  std::set<std::string> toolTokenNames() const
  {
    std::set<std::string> names;
    std::istringstream in(tool("-L"));
    for (std::string line; std::getline(in, line);) {
      const size_t key = line.find("token label");
      if (key == std::string::npos)
        continue;
      std::string v = line.substr(line.find(':', key) + 1);
      v.erase(0, v.find_first_not_of(' '));
      v.erase(v.find_last_not_of(' ') + 1);
      names.insert(v);
    }
    return names;
  }

  QWidget parent;
  std::unique_ptr<TolvoDeleteTokenMainWindow> window;
  std::string head;
  std::string crt;
  const std::vector<Token> three{{"dev-one", "tolvo-one"}, {"dev-two", "tolvo-two"}, {"dev-three", "tolvo-three"}};
};

// The tree shows what pkcs11-tool sees: the same tokens, and under each the
// certificate the module labels with the device id's digest.
TEST_F(TolvoTokenDeleteWindow, TreeMatchesTheModule)
{
  writeTokens(three);
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(toolTokenNames(), treeTokenNames());
  for (const Token& t : three) {
    SCOPED_TRACE(t.name);
    const QModelIndex token = tokenItem(t.name);
    ASSERT_TRUE(token.isValid());
    ASSERT_EQ(1, model()->rowCount(token));
    const QString text = model()->index(0, 0, token).data().toString();
    EXPECT_EQ("Certyfikat : " + labelOf(t.devId), text.toStdString());
    const std::string objects = tool("-O --type cert --token-label " + t.name);
    EXPECT_NE(std::string::npos, objects.find(labelOf(t.devId))) << objects;
  }
  // The first certificate is selected and shown.
  const QModelIndex current = window->widgets().treeView->currentIndex();
  EXPECT_TRUE(current.data(tokentree::CertificateRole).isValid());
  EXPECT_EQ(window->widgets().certificatePage, window->widgets().stackedWidget_2->currentWidget());
  EXPECT_EQ(QStringLiteral("Konfiguracja tolvo"), window->windowTitle());
  EXPECT_EQ(30000, window->refreshTimer()->interval());
  EXPECT_TRUE(window->refreshTimer()->isActive());
}

// The delete action follows the kind of the selected element.
TEST_F(TolvoTokenDeleteWindow, DeleteActionFollowsTheSelection)
{
  writeTokens(three);
  ASSERT_NO_FATAL_FAILURE(open());
  const QModelIndex token = tokenItem("tolvo-two");
  ASSERT_TRUE(token.isValid());
  select(token.parent());
  EXPECT_FALSE(deleteEnabled()) << "slot";
  EXPECT_EQ(window->widgets().readerPage, window->widgets().stackedWidget_2->currentWidget());
  select(token);
  EXPECT_TRUE(deleteEnabled()) << "remote token";
  EXPECT_EQ(QStringLiteral("tolvo"), window->widgets().cardModel->text());
  select(token.parent());
  select(model()->index(0, 0, token));
  EXPECT_TRUE(deleteEnabled()) << "certificate of a remote token";

  // Tokens of other models, as a card module presents them.
  struct {
    const char* model;
    bool enabled;
  } const models[] = {{"tolvo", true}, {"IDPrime", false}, {"Tolvo", false}, {"tolvox", false}, {"", false}};
  for (const auto& m : models) {
    SCOPED_TRACE(m.model);
    auto info = QSharedPointer<CK_TOKEN_INFO>::create();
    std::memset(info.data(), ' ', sizeof(CK_TOKEN_INFO));
    std::memcpy(info->model, m.model, std::strlen(m.model));
    window->showSlotInfo(QSharedPointer<CK_SLOT_INFO>());
    window->showTokenInfo(info);
    EXPECT_EQ(m.enabled, deleteEnabled());
  }
  // An empty token keeps the action's state.
  window->showTokenInfo(QSharedPointer<CK_TOKEN_INFO>());
  EXPECT_FALSE(deleteEnabled());
}

// The ways out that change nothing: No to the first question, an entry the
// file no longer holds, No to the default-certificate question, no path.
TEST_F(TolvoTokenDeleteWindow, DeclinedOrUnmatchedDeletionsKeepTheFile)
{
  struct Case {
    const char* name;
    std::deque<QMessageBox::StandardButton> replies;
    bool changeDevice;  // the file's entry gets another device id after the tree was read
    bool makeDefault;   // the token's certificate is the default one
    bool emptyPath;
    QStringList boxes;
    bool refreshed;
  } const cases[] = {
      {"NoToTheQuestion", {QMessageBox::No}, false, false, false, {kQuestion}, false},
      {"EscapeToTheQuestion", {QMessageBox::Escape}, false, false, false, {kQuestion}, false},
      {"NoMatchingEntry",
       {QMessageBox::Yes},
       true,
       false,
       false,
       {kQuestion, QStringLiteral("Nie znaleziono wybranego tokenu w pliku konfiguracyjnym.")},
       true},
      {"NoToTheDefaultQuestion",
       {QMessageBox::Yes, QMessageBox::No},
       false,
       true,
       false,
       {kQuestion, QStringLiteral("Wybrany token zawiera certyfikat, który jest ustawiony jako domyślny. Czy na "
                                  "pewno chcesz usunąć wybrany token? Spowoduje to zresetowanie ustawień "
                                  "domyślnego certyfikatu.")},
       false},
      {"EmptyPath", {QMessageBox::Yes}, false, false, true, {kQuestion}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeTokens(three);
    ASSERT_NO_FATAL_FAILURE(open(c.emptyPath ? std::string() : configPath));
    select(model()->index(0, 0, tokenItem("tolvo-two")));
    if (c.makeDefault) {
      ASSERT_NE(nullptr, engine->settings);
      engine->settings->setDefaultCertificateId(keyIdOfUser());
    }
    std::string before = fileOf(three);
    if (c.changeDevice) {
      before = fileOf({three[0], {"dev-other", "tolvo-two"}, three[2]});
      suitetest::writeFile(configPath, before);
    }
    const QAbstractItemModel* shown = window->widgets().treeView->model();
    Answers answers(c.replies);
    deleteSelected();
    EXPECT_EQ(c.boxes, answers.texts());
    EXPECT_EQ(before, file());
    EXPECT_EQ(c.refreshed, window->widgets().treeView->model() != shown);
    EXPECT_EQ(Qt::ArrowCursor, window->cursor().shape());
    EXPECT_TRUE(window->refreshTimer()->isActive());
    if (c.makeDefault) {
      EXPECT_FALSE(engine->settings->defaultCertificateId.empty());
    }
    window.reset();
  }
}

// Yes to the default-certificate question: the entry goes, the settings and
// the profile forget the default, and the user is told to restart.
TEST_F(TolvoTokenDeleteWindow, DefaultCertificateIsResetOnYes)
{
  writeTokens(three);
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string id = keyIdOfUser();
  engine->settings->setDefaultCertificateId(id);
  ASSERT_EQ(0, mrvSetProfileAttr(engine->profile, MRVPROFILE_ATTR_SKEY_ID, id.data(), static_cast<long>(id.size())));
  select(model()->index(0, 0, tokenItem("tolvo-two")));
  Answers answers({QMessageBox::Yes, QMessageBox::Yes});
  deleteSelected();
  const QStringList texts = answers.texts();
  ASSERT_EQ(3, texts.size()) << texts.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(QStringLiteral("Certyfikat został usunięty oraz zresetowano ustawienia domyślnego certyfikatu. Proszę "
                           "ponownie uruchomić program MORVELAN Signature, aby zmiany zostały zastosowane."),
            texts[2]);
  EXPECT_EQ(fileOf({three[0], three[2]}), file());
  EXPECT_TRUE(engine->settings->defaultCertificateId.empty());
  EXPECT_FALSE(engine->settings->defaultCertificateSet);
  char stored[64] = {};
  long length = sizeof stored;
  const int rc = mrvGetProfileAttr(engine->profile, MRVPROFILE_ATTR_SKEY_ID, stored, &length);
  EXPECT_TRUE(rc > 10 || length == 0) << rc << " " << length;
}

// Another program rewrites the file (through a temporary file and a rename,
// as the module does) while the default-certificate question is open: the
// deletion is made again on the new text, so the token goes and the other
// program's change stays.
TEST_F(TolvoTokenDeleteWindow, ChangeWhileTheQuestionIsOpenIsKept)
{
  writeTokens(three);
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string id = keyIdOfUser();
  engine->settings->setDefaultCertificateId(id);
  select(model()->index(0, 0, tokenItem("tolvo-two")));
  const std::string added = "[moduleState]\nLAST_SYNC = \"2027-01-02\"\n";
  int questions = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(nullptr, box);
    if (box->button(QMessageBox::Yes) == nullptr) {
      box->accept();
      return;
    }
    if (++questions == 2) {
      suitetest::writeFile(configPath + ".other", fileOf(three) + added);
      ASSERT_EQ(0, ::rename((configPath + ".other").c_str(), configPath.c_str()));
    }
    box->button(QMessageBox::Yes)->click();
  });
  deleteSelected();
  ASSERT_EQ(3u, answerer.boxes.size());
  EXPECT_TRUE(answerer.boxes[1].text.contains(QStringLiteral("domyślny"))) << answerer.boxes[1].text.toStdString();
  EXPECT_EQ(QStringLiteral("Certyfikat został usunięty oraz zresetowano ustawienia domyślnego certyfikatu. Proszę "
                           "ponownie uruchomić program MORVELAN Signature, aby zmiany zostały zastosowane."),
            answerer.boxes[2].text);
  EXPECT_EQ(fileOf({three[0], three[2]}) + added, file());
}

// A file that cannot be replaced: an error, not the success message, and
// the file as it was.
TEST_F(TolvoTokenDeleteWindow, FailedWriteShowsAnError)
{
  writeTokens(three);
  ASSERT_NO_FATAL_FAILURE(open());
  select(model()->index(0, 0, tokenItem("tolvo-two")));
  Answers answers({QMessageBox::Yes});
  {
    const std::string folder = configPath.substr(0, configPath.rfind('/'));
    ReadOnlyFolder ro(folder);
    DacOverrideOff off;
    ASSERT_TRUE(off.ok());
    deleteSelected();
  }
  const QStringList texts = answers.texts();
  ASSERT_EQ(2, texts.size()) << texts.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(QStringLiteral("Nie udało się zapisać pliku konfiguracyjnego. Token nie został usunięty."), texts[1]);
  EXPECT_FALSE(texts.contains(kDeleted));
  EXPECT_EQ(fileOf(three), file());
  EXPECT_TRUE(tokenItem("tolvo-two").isValid());
}

// The timer brings the selection back to the first certificate; after the
// window has closed no refresh runs, and the module's logging is on exactly
// while the window is shown.
TEST_F(TolvoTokenDeleteWindow, TimerLoggingAndClose)
{
  writeTokens(three);
  unsetenv("KARVEN_PKCS11_ENABLE_LOGGING");
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(nullptr, std::getenv("KARVEN_PKCS11_ENABLE_LOGGING"));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_NE(nullptr, std::getenv("KARVEN_PKCS11_ENABLE_LOGGING"));
  EXPECT_STREQ("1", std::getenv("KARVEN_PKCS11_ENABLE_LOGGING"));

  const QModelIndex first = window->widgets().treeView->currentIndex();
  const QString firstText = first.data().toString();
  ASSERT_TRUE(first.data(tokentree::CertificateRole).isValid());
  select(tokenItem("tolvo-three").parent());
  ASSERT_NE(firstText, window->widgets().treeView->currentIndex().data().toString());
  window->refreshTimer()->setInterval(50);
  window->refreshTimer()->start();
  QTRY_COMPARE_WITH_TIMEOUT(window->widgets().treeView->currentIndex().data().toString(), firstText, 5000);
  EXPECT_EQ(window->widgets().certificatePage, window->widgets().stackedWidget_2->currentWidget());

  window->close();
  EXPECT_FALSE(window->refreshTimer()->isActive());
  EXPECT_EQ(nullptr, std::getenv("KARVEN_PKCS11_ENABLE_LOGGING"));
  const QAbstractItemModel* shown = window->widgets().treeView->model();
  window->refreshView();
  window->forceRefreshView();
  QTest::qWait(120);
  EXPECT_EQ(shown, window->widgets().treeView->model());
}

// A module that cannot be loaded: a critical box and the runtime error.
TEST_F(TolvoTokenDeleteWindow, ModuleThatCannotLoadThrows)
{
  engine->pkcs11LibraryPath = QStringLiteral("/nonexistent/libnothing.so");
  guitest::ModalAnswerer boxes;
  try {
    TolvoDeleteTokenMainWindow w(&parent, QByteArray::fromStdString(configPath));
    ADD_FAILURE() << "constructed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("PKCS#11 error", e.what());
  }
  ASSERT_EQ(1u, boxes.boxes.size());
  EXPECT_EQ(QStringLiteral("Konfiguracja tolvo"), boxes.boxes[0].title);
  EXPECT_FALSE(boxes.boxes[0].text.isEmpty());
}

// The end-to-end deletion: three remote tokens, the second deleted through
// the window's action; the file loses exactly its entry and neither the tree
// nor the module lists it any more.
class TolvoTokenDeleteE2E : public TolvoTokenDeleteWindow {};

TEST_F(TolvoTokenDeleteE2E, DeletesTheSecondTokenThroughTheWindow)
{
  guitest::StepShots shots;
  writeTokens(three);
  ASSERT_EQ((std::set<std::string>{"tolvo-one", "tolvo-two", "tolvo-three"}), toolTokenNames());
  ASSERT_NO_FATAL_FAILURE(open());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  shots.shoot(window.get(), QStringLiteral("01-tree"));
  EXPECT_EQ(toolTokenNames(), treeTokenNames());

  const QModelIndex token = tokenItem("tolvo-two");
  ASSERT_TRUE(token.isValid());
  select(model()->index(0, 0, token));
  ASSERT_TRUE(deleteEnabled());
  shots.shoot(window.get(), QStringLiteral("02-certificate-selected"));

  Answers answers({QMessageBox::Yes}, &shots);
  deleteSelected();
  EXPECT_EQ((QStringList{kQuestion, kDeleted}), answers.texts());
  shots.shoot(window.get(), QStringLiteral("03-deleted"));

  EXPECT_EQ(fileOf({three[0], three[2]}), file());
  EXPECT_FALSE(tokenItem("tolvo-two").isValid());
  EXPECT_TRUE(tokenItem("tolvo-one").isValid());
  EXPECT_TRUE(tokenItem("tolvo-three").isValid());
  EXPECT_EQ((std::set<std::string>{"tolvo-one", "tolvo-three"}), toolTokenNames());
  EXPECT_EQ(toolTokenNames(), treeTokenNames());
  window->close();
}

#endif

}  // namespace
