// The proxy page over an engine with an open session and a profile file: the
// states it opens in for the profile's proxy, the port filter, the clearing
// keys, the check's rules, and what an accepted change writes into the
// profile (read back from its file through the core) and, on Yes, into
// "~/.novariCloud.ini" (read back by Python's tomllib); and the texts of the
// settings pages after a language change.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/MrvGuiCtx.h"
#include "engine/auth_fixture.h"
#include "gui_support.h"
#include "settings/SettingsImportDataWidget.h"
#include "settings/SettingsMrvSealWidget.h"
#include "settings/SettingsProxyWidget.h"
#include "settings/SettingsTSLListWidget.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/tsl/tslmanager.h"

namespace {

// The name stored() looks up in the profile file, so it has to match the profile that the
// fixture's session saves.
constexpr const char* kProfile = "GUI_AUTH_FILE";

// Owns one string that the core allocates through &p and gives it back in the destructor. It must
// not be copied, as both copies would free the same buffer.
struct Out {
  char* p = nullptr;
  ~Out()
  {
    // The length passed includes the terminating zero: for "jan" it is 4.
    if (p != nullptr)
      mrvDeleteBuffer(p, static_cast<long>(std::strlen(p)) + 1);
  }
  std::string str() const { return p != nullptr ? p : ""; }
};

// A profile's proxy as the core reads it.
struct Proxy {
  // The defaults are values no test expects from a good read: code -1, port -1 and system settings
  // on. A profile that could not be read therefore fails on rc instead of looking like one without
  // a proxy.
  int rc = -1;
  std::string host, user, password;
  int port = -1;
  bool useSystem = true;
};
Proxy proxyOf(MrvProfile* p)
{
  Proxy r;
  // The strings are copied into the result before these holders free the core's buffers at the end
  // of the function. A pointer left null becomes an empty string.
  Out h, u, w;
  r.rc = mrvGetProxy(p, &h.p, &r.port, &u.p, &w.p, &r.useSystem);
  r.host = h.str();
  r.user = u.str();
  r.password = w.str();
  return r;
}

// A profile's proxy change also sets the trusted-list manager's proxy for the
// process; the tests after this one get theirs back.
class TslProxyScope {
public:
  TslProxyScope() { TSLManager::getInstance()->getProxy(address_, port_, user_, password_); }
  ~TslProxyScope() { TSLManager::getInstance()->setProxy(address_.c_str(), port_, user_.c_str(), password_.c_str()); }

private:
  std::string address_, user_, password_;
  int port_ = 0;
};

// Answers the question about the cloud-token file and records every box.
struct Answer {
  explicit Answer(QMessageBox::StandardButton b) : button(b) {}
  QMessageBox::StandardButton button;
  int questions = 0;
  std::vector<QString> texts;
  std::vector<QMessageBox::Icon> icons;
  // Tells a question from a notice by its Yes button. Both kinds are recorded, so when a warning
  // follows the question it is texts[1].
  void operator()(QWidget* w)
  {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(nullptr, box) << w->metaObject()->className();
    texts.push_back(box->text());
    icons.push_back(box->icon());
    if (box->button(QMessageBox::Yes) != nullptr) {
      ++questions;
      // The real button is clicked so that the box reports it as the user's choice; accept() would
      // close the box without naming a button.
      box->button(button)->click();
    } else {
      box->accept();
    }
  }
};

class ProxyPage : public authtest::EngineAuth {
protected:
  void SetUp() override
  {
    EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    // Taken before the session opens and released last in TearDown, after page and engine are
    // gone, so that nothing they do to the process-wide proxy outlasts the test.
    tslProxy_.reset(new TslProxyScope);
    openFile("full", 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    engine->profileMedia = PROFILE_MEDIA_PATH;
    // Only the name is set; the file is not created here. Tests use its absence to show that
    // nothing was saved, and stored() reads it once an acceptance has written it.
    file = home.file("profiles.cfg");
    engine->profileCfgFileName = QString::fromStdString(file);
  }
  void TearDown() override
  {
    page.reset();
    EngineAuth::TearDown();
    tslProxy_.reset();
  }

  // Changes the session's profile in memory only, not the file. It has to be called before make(),
  // because the page shows the proxy it finds when it is built.
  void setProxy(const char* host, int port, const char* user, const char* password, bool useSystem = false)
  {
    ASSERT_EQ(0, mrvAddProxy(engine->profile, host, port, user, password));
    // Set explicitly after the host and port, so each test starts from a known flag whatever the
    // profile held before.
    ASSERT_EQ(0, mrvSetUseSystemProxySettings(engine->profile, useSystem));
  }
  // May be called repeatedly in one test: each call replaces the page with a new one that reads
  // the profile again.
  void make()
  {
    page.reset(new SettingsProxyWidget);
    page->resize(680, 590);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  template <class W>
  W* child(const char* name)
  {
    W* w = page->findChild<W*>(QString::fromLatin1(name));
    // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal form. A
    // wrong name is reported here, and the caller gets null.
    EXPECT_NE(nullptr, w) << name;
    return w;
  }
  QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
  QCheckBox* box(const char* name) { return child<QCheckBox>(name); }
  // Asks whether the widget would show if the page did, so a hidden group box counts for
  // everything inside it, whatever the state of the window itself.
  bool shown(const char* name) { return child<QWidget>(name)->isVisibleTo(page.get()); }

  // The proxy the profile file holds now.
  Proxy stored() const
  {
    // Reads a separate profile object from the file instead of looking at engine->profile, so the
    // tests see what was really saved. Without a readable profile the result keeps rc -1.
    MrvProfile* p = mrvReadProfile(PROFILE_MEDIA_PATH, file.c_str(), kProfile);
    if (p == nullptr)
      return Proxy();
    Proxy r = proxyOf(p);
    mrvDeleteObject(p);
    return r;
  }
  // Tests write and inspect this file in the test's home folder, where the page is expected to
  // find it under "~".
  std::string cloudFile() const { return home.file(".novariCloud.ini"); }

  std::string file;
  std::unique_ptr<SettingsProxyWidget> page;

private:
  std::unique_ptr<TslProxyScope> tslProxy_;
};

TEST_F(ProxyPage, OpensInTheProfilesState)
{
  {
    SCOPED_TRACE("host and port, no user");
    // Each block sets the proxy and builds a new page, since a page already open would still show
    // the earlier state.
    setProxy("proxy.local", 3128, "", "");
    make();
    EXPECT_TRUE(box("useProxyCheckBox")->isChecked());
    EXPECT_TRUE(shown("useProxyQGroupBox"));
    EXPECT_EQ(QStringLiteral("proxy.local"), edit("proxyAddressLineEdit")->text());
    EXPECT_EQ(QStringLiteral("3128"), edit("proxyPortLineEdit")->text());
    EXPECT_FALSE(box("useAuthCheckBox")->isChecked());
    EXPECT_FALSE(shown("authenticationGroupBox"));
    EXPECT_FALSE(box("useSystemCheckBox")->isEnabled());
    EXPECT_EQ(QLineEdit::Password, edit("proxyPasswordLineEdit")->echoMode());
  }
  {
    SCOPED_TRACE("with a user and password");
    setProxy("proxy.local", 8080, "jan", "tajne");
    make();
    EXPECT_TRUE(box("useAuthCheckBox")->isChecked());
    EXPECT_TRUE(shown("authenticationGroupBox"));
    EXPECT_EQ(QStringLiteral("jan"), edit("proxyLoginLineEdit")->text());
    EXPECT_EQ(QStringLiteral("tajne"), edit("proxyPasswordLineEdit")->text());
  }
  {
    SCOPED_TRACE("no proxy");
    // An empty host with port 0 is how a profile without a proxy is written. The settings group
    // stays visible then, and only the inner proxy group is hidden.
    setProxy("", 0, "", "");
    make();
    EXPECT_FALSE(box("useProxyCheckBox")->isChecked());
    EXPECT_FALSE(shown("useProxyQGroupBox"));
    EXPECT_TRUE(shown("proxySettingQGropuBox"));
  }
}

TEST_F(ProxyPage, SystemSettingsBecomeNoProxyOnAccept)
{
  // Host, user and password are stored beside the system flag, so the empty values expected at the
  // end show that the acceptance really removed them.
  setProxy("proxy.local", 3128, "jan", "tajne", true);
  make();
  EXPECT_FALSE(shown("proxySettingQGropuBox"));
  EXPECT_TRUE(shown("useSystemCheckBox"));
  EXPECT_FALSE(box("useSystemCheckBox")->isEnabled());
  EXPECT_FALSE(box("useSystemCheckBox")->isChecked());
  Answer answer(QMessageBox::No);
  {
    guitest::ModalAnswerer boxes(std::ref(answer));
    EXPECT_TRUE(page->checkSettings());
    // No field was touched, yet this counts as a change: the page cannot offer the system setting,
    // so it asks its question once and saves a profile with no proxy and the flag off.
    EXPECT_TRUE(page->acceptSettings());
  }
  EXPECT_EQ(1, answer.questions);
  const Proxy p = stored();
  ASSERT_EQ(0, p.rc);
  EXPECT_FALSE(p.useSystem);
  EXPECT_EQ("", p.host);
  EXPECT_EQ(0, p.port);
  EXPECT_EQ("", p.user);
  EXPECT_EQ("", p.password);
}

TEST_F(ProxyPage, CheckRules)
{
  setProxy("", 0, "", "");
  make();
  // The rows try the port at both edges, 0 and 1, then 65535 and 65536, and each half of the login
  // pair without the other. The last row keeps a bad port and an empty login to show that nothing
  // is checked once the proxy is off.
  struct Case {
    const char* what;
    bool useProxy;
    const char* port;
    const char* address;
    bool auth;
    const char* login;
    const char* password;
    bool ok;
  } cases[] = {
      {"port 0", true, "0", "p.local", false, "", "", false},
      {"port 1", true, "1", "p.local", false, "", "", true},
      {"port 65535", true, "65535", "p.local", false, "", "", true},
      {"port 65536", true, "65536", "p.local", false, "", "", false},
      {"no port", true, "", "p.local", false, "", "", false},
      {"empty address", true, "3128", "", false, "", "", false},
      {"blank address passes untrimmed", true, "3128", " ", false, "", "", true},
      {"login without password", true, "3128", "p.local", true, "jan", "", false},
      {"password without login", true, "3128", "p.local", true, "", "x", false},
      {"login and password", true, "3128", "p.local", true, "jan", "x", true},
      {"no proxy, whatever the fields", false, "99999", "", true, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the authentication box, because unticking the proxy box also unticks
    // authentication and would undo the row's value.
    box("useProxyCheckBox")->setChecked(c.useProxy);
    edit("proxyPortLineEdit")->setText(QString::fromLatin1(c.port));
    edit("proxyAddressLineEdit")->setText(QString::fromLatin1(c.address));
    box("useAuthCheckBox")->setChecked(c.auth);
    edit("proxyLoginLineEdit")->setText(QString::fromLatin1(c.login));
    edit("proxyPasswordLineEdit")->setText(QString::fromLatin1(c.password));
    // Given no handler of its own, the answerer records the boxes: a refusal has to show exactly
    // one, a pass none.
    guitest::ModalAnswerer boxes;
    EXPECT_EQ(c.ok, page->checkSettings());
    ASSERT_EQ(c.ok ? 0u : 1u, boxes.boxes.size());
    if (!c.ok) {
      EXPECT_EQ(QString::fromUtf8("Niepoprawne ustawienia proxy!"), boxes.boxes[0].text);
    }
    // The check changes no field.
    EXPECT_EQ(QString::fromLatin1(c.port), edit("proxyPortLineEdit")->text());
  }
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file))) << "the check wrote the profile";
}

TEST_F(ProxyPage, PortFilterAndClearingKeys)
{
  setProxy("proxy.local", 3128, "jan", "tajne");
  make();
  QLineEdit* port = edit("proxyPortLineEdit");
  port->clear();
  // The field keeps its text up to the first character that is not a digit, so "31a" becomes "31".
  QTest::keyClicks(port, QStringLiteral("31a"));
  EXPECT_EQ(QStringLiteral("31"), port->text());
  QTest::keyClicks(port, QStringLiteral("28"));
  EXPECT_EQ(QStringLiteral("3128"), port->text());
  // The same rule with the cursor at the start: "x" makes "x3128", which has no leading digit, so
  // the whole field is emptied and not just the "x" dropped.
  port->setCursorPosition(0);
  QTest::keyClicks(port, QStringLiteral("x"));
  EXPECT_EQ(QString(), port->text());
  // Pasted text follows the rule too: "80x81" leaves "80", and "y80" further down leaves nothing.
  QApplication::clipboard()->setText(QStringLiteral("80x81"));
  QTest::keySequence(port, QKeySequence::Paste);
  EXPECT_EQ(QStringLiteral("80"), port->text());
  port->clear();
  QApplication::clipboard()->setText(QStringLiteral("y80"));
  QTest::keySequence(port, QKeySequence::Paste);
  EXPECT_EQ(QString(), port->text());

  // The page inside a dialog: a consumed Escape never closes it.
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  page->setParent(&dialog);
  // The dialog becomes the page's parent while the fixture still owns the page, so the page has to
  // be detached again at the end of the test.
  layout->addWidget(page.get());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  struct Key {
    const char* field;
    Qt::Key key;
  } keys[] = {{"proxyPasswordLineEdit", Qt::Key_Backspace}, {"proxyPasswordLineEdit", Qt::Key_Return},
              {"proxyPasswordLineEdit", Qt::Key_Enter},     {"proxyPasswordLineEdit", Qt::Key_Escape},
              {"proxyAddressLineEdit", Qt::Key_Escape},     {"proxyPortLineEdit", Qt::Key_Escape},
              {"proxyLoginLineEdit", Qt::Key_Escape}};
  for (const Key& k : keys) {
    SCOPED_TRACE(std::string(k.field) + " " + std::to_string(k.key));
    QLineEdit* e = edit(k.field);
    e->setText(QStringLiteral("abc"));
    // With the cursor after the last letter an ordinary Backspace would leave "ab"; an empty
    // password field shows that the key clears it all.
    e->setCursorPosition(3);
    e->setFocus();
    QTest::keyClick(e, k.key);
    EXPECT_EQ(QString(), e->text());
    EXPECT_TRUE(dialog.isVisible());
  }
  // Other keys still edit.
  QTest::keyClicks(edit("proxyPasswordLineEdit"), QStringLiteral("xy"));
  EXPECT_EQ(QStringLiteral("xy"), edit("proxyPasswordLineEdit")->text());
  // Without this the dialog's destructor would delete the page, and the fixture would delete it
  // again.
  page->setParent(nullptr);
}

// The proxy password ends in its own buffer: the field's text, read through
// a string that shares it, holds zeros once a clearing key empties the
// field, the page goes, or an acceptance without authentication drops it.
TEST_F(ProxyPage, PasswordIsOverwrittenWhereItsUseEnds)
{
  setProxy("proxy.local", 8080, "jan", "tajne");
  // Each entry is one way for the password's use to end. The loop builds a new page for each,
  // because the second action destroys the page.
  const std::pair<const char*, std::function<void()>> ends[] = {
      {"a clearing key",
       [&] {
         QLineEdit* e = edit("proxyPasswordLineEdit");
         e->setFocus();
         QTest::keyClick(e, Qt::Key_Backspace);
         EXPECT_EQ(QString(), e->text());
       }},
      {"the page goes", [&] { page.reset(); }},
      // Last: the acceptance writes the profile without the password.
      {"accepted without authentication",
       [&] {
         box("useAuthCheckBox")->setChecked(false);
         Answer answer(QMessageBox::No);
         guitest::ModalAnswerer boxes(std::ref(answer));
         EXPECT_TRUE(page->acceptSettings());
       }},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.first);
    // A failed ASSERT inside make() returns only from make(), so the macro is needed to stop this
    // test as well.
    ASSERT_NO_FATAL_FAILURE(make());
    // This copy shares the field's buffer as long as neither side detaches. It must only be read:
    // a write would give it a buffer of its own, and the check below would no longer see the
    // field's.
    const QString field = edit("proxyPasswordLineEdit")->text();
    ASSERT_EQ(QStringLiteral("tajne"), field);
    e.second();
    // "tajne" has five characters, so five zeros are expected: the buffer is overwritten in place
    // and the shared string keeps its length. Had the field merely dropped its text, this copy
    // would still read "tajne".
    EXPECT_EQ(QString(5, QChar(0)), field);
  }
  EXPECT_EQ("", stored().password);
}

TEST_F(ProxyPage, VisibilityFollowsTheBoxes)
{
  setProxy("proxy.local", 3128, "jan", "tajne");
  make();
  // Turning the proxy off also unticks authentication. That is why ticking it again, a few lines
  // down, shows the proxy group but not the authentication group.
  box("useProxyCheckBox")->setChecked(false);
  EXPECT_FALSE(shown("useProxyQGroupBox"));
  EXPECT_FALSE(box("useAuthCheckBox")->isChecked());
  EXPECT_FALSE(shown("authenticationGroupBox"));
  box("useProxyCheckBox")->setChecked(true);
  EXPECT_TRUE(shown("useProxyQGroupBox"));
  EXPECT_FALSE(shown("authenticationGroupBox"));
  box("useAuthCheckBox")->setChecked(true);
  EXPECT_TRUE(shown("authenticationGroupBox"));
  // The slot is called directly, as the page keeps the system box disabled and a click would do
  // nothing. The argument is a Qt::CheckState: 2 is checked, 0 unchecked.
  page->on_useSystemCheckBox_stateChanged(2);
  EXPECT_FALSE(shown("proxySettingQGropuBox"));
  EXPECT_FALSE(box("useProxyCheckBox")->isChecked());
  EXPECT_FALSE(box("useAuthCheckBox")->isChecked());
  page->on_useSystemCheckBox_stateChanged(0);
  EXPECT_TRUE(shown("proxySettingQGropuBox"));
}

TEST_F(ProxyPage, AcceptWritesProfileAndCloudFile)
{
  // The proxy table stands between two others, so a rewrite that damages what comes before or
  // after it is noticed.
  const std::string others = "[tolvoActivation]\nURL = \"https://act.example/api\"\n\n[CloudProxy]\n"
                             "USE_PROXY_FROM_SYSTEM = \"0\"\nHOST = \"old\"\nPORT = 1\nUSER = \"\"\nPASSWORD = \"\"\n\n"
                             "[tolvoKeys]\nURL = \"https://keys.example/api\"\n";
  // An answer of Yes writes only into a cloud file that already exists; cloudWritten is the
  // expected outcome, separate from the profile, which is saved in every row.
  struct Case {
    const char* what;
    QMessageBox::StandardButton answer;
    bool cloudFileExists;
    bool auth;
    QString password;
    bool cloudWritten;
    // The profile store's own handling of double quotes is not this page's
    // matter: only the cloud file is checked then.
    bool checkProfile = true;
  } cases[] = {
      {"No leaves the file", QMessageBox::No, true, true, QStringLiteral("p'w\\x"), false},
      {"Yes rewrites the proxy table", QMessageBox::Yes, true, true, QString::fromUtf8("pa'ss\\wórd\\"), true},
      {"Yes without a file warns", QMessageBox::Yes, false, true, QStringLiteral("x"), false},
      {"authentication off stores no user", QMessageBox::Yes, true, false, QStringLiteral("ignored"), true},
      {"double quotes and backslashes reach the cloud file exactly", QMessageBox::Yes, true, true,
       QStringLiteral("p\"w\"\\"), true, false},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(cloudFile().c_str());
    if (c.cloudFileExists) {
      suitetest::writeFile(cloudFile(), others);
      // A narrow mode is set so that the end of the loop can check that the rewrite keeps it.
      ASSERT_EQ(0, ::chmod(cloudFile().c_str(), 0600));
    }
    setProxy("", 0, "", "");
    make();
    // The host is new in every row, proxy-1.local, then proxy-2.local and so on, so values left
    // over from an earlier row cannot pass for this row's.
    const QString host = QStringLiteral("proxy-%1.local").arg(++run);
    box("useProxyCheckBox")->setChecked(true);
    edit("proxyAddressLineEdit")->setText(host);
    edit("proxyPortLineEdit")->setText(QStringLiteral("3128"));
    // Ticked first whatever the row says, so that login and password are filled in. Then the row's
    // own value is set, which leaves text in the fields of the row without authentication, and
    // that text must not be stored.
    box("useAuthCheckBox")->setChecked(true);
    edit("proxyLoginLineEdit")->setText(QString::fromUtf8("jan \\k"));
    edit("proxyPasswordLineEdit")->setText(c.password);
    box("useAuthCheckBox")->setChecked(c.auth);
    Answer answer(c.answer);
    {
      guitest::ModalAnswerer boxes(std::ref(answer));
      ASSERT_TRUE(page->checkSettings());
      EXPECT_TRUE(page->acceptSettings());
    }
    // The question is asked once even when there is no cloud file; the warning comes only after
    // the answer.
    EXPECT_EQ(1, answer.questions);
    const std::string user = c.auth ? "jan \\k" : "";
    const std::string password = c.auth ? c.password.toStdString() : "";
    // The profile holds the new proxy whatever the answer.
    const Proxy p = stored();
    ASSERT_EQ(0, p.rc);
    if (c.checkProfile) {
      EXPECT_EQ(host.toStdString(), p.host);
      EXPECT_EQ(3128, p.port);
      EXPECT_EQ(user, p.user);
      // The core hands the password over in the local 8-bit encoding, while the expected text is
      // UTF-8, so both are compared as QStrings.
      EXPECT_EQ(QString::fromStdString(password), QString::fromLocal8Bit(p.password.c_str()));
      EXPECT_FALSE(p.useSystem);
    }
    if (!c.cloudFileExists) {
      // The question and then the warning. The file must not have been created by the attempt.
      ASSERT_EQ(2u, answer.texts.size());
      EXPECT_EQ(QString::fromUtf8("Nie zapisano ustawień proxy dla tolvo. Plik z konfiguracją tolvo nie istnieje."),
                answer.texts[1]);
      EXPECT_EQ(QMessageBox::Warning, answer.icons[1]);
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(cloudFile())));
      continue;
    }
    ASSERT_EQ(1u, answer.texts.size());
    if (!c.cloudWritten) {
      // After No the file has to be the same byte for byte, not merely equal in meaning.
      EXPECT_EQ(others, suitetest::readFile<std::string>(cloudFile()));
      continue;
    }
    // The script parses the whole file, takes the proxy table out and compares it, then requires
    // the rest to be exactly the two other tables. The port has to be an integer and the system
    // flag a string, and wrongly escaped quotes or backslashes fail the parse or the comparison.
    suitetest::writeFile(home.file("check.py"),
                         "import sys, tomllib\n"
                         "d = tomllib.load(open(sys.argv[1], 'rb'))\n"
                         "p = d.pop('CloudProxy')\n"
                         "want = {'USE_PROXY_FROM_SYSTEM': '0', 'HOST': sys.argv[2], 'PORT': 3128,\n"
                         "        'USER': sys.argv[3], 'PASSWORD': sys.argv[4]}\n"
                         "assert p == want, (p, want)\n"
                         "assert d == {'tolvoActivation': {'URL': 'https://act.example/api'},\n"
                         "             'tolvoKeys': {'URL': 'https://keys.example/api'}}, d\n");
    // Quotes an argument for the shell. Inside single quotes only the quote itself is special, so
    // it closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
    // Backslashes and double quotes pass unchanged.
    auto quote = [](const std::string& s) {
      std::string q = "'";
      for (char ch : s)
        q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
      return q + "'";
    };
    std::string out;
    EXPECT_TRUE(suitetest::run(home, "python3 check.py .novariCloud.ini " + quote(host.toStdString()) + " " +
                                         quote(user) + " " + quote(c.auth ? c.password.toUtf8().toStdString() : ""),
                               out))
        << out;
    struct stat st;
    ASSERT_EQ(0, ::stat(cloudFile().c_str(), &st));
    // The mask drops the file type from st_mode and leaves the permission bits.
    EXPECT_EQ(0600u, st.st_mode & 07777);
  }
}

TEST_F(ProxyPage, NoChangeAsksAndWritesNothing)
{
  setProxy("proxy.local", 3128, "jan", "tajne");
  make();
  // This file has no proxy table, so even an added one would show in the comparison below.
  suitetest::writeFile(cloudFile(), "[a]\nX = 1\n");
  {
    guitest::ModalAnswerer boxes;
    EXPECT_TRUE(page->acceptSettings());
    EXPECT_EQ(0, boxes.dialogs);
  }
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file))) << "the profile was written";
  EXPECT_EQ("[a]\nX = 1\n", suitetest::readFile<std::string>(cloudFile()));
  // A second acceptance after a change, then none: one question only.
  edit("proxyPortLineEdit")->setText(QStringLiteral("3129"));
  // No is enough here: it keeps the cloud file out of the test, while the profile is saved
  // whatever the answer.
  Answer answer(QMessageBox::No);
  {
    guitest::ModalAnswerer again(std::ref(answer));
    EXPECT_TRUE(page->acceptSettings());
    // The first acceptance makes port 3129 the state to compare with, so the second finds no
    // difference and neither asks nor saves.
    EXPECT_TRUE(page->acceptSettings());
  }
  EXPECT_EQ(1, answer.questions);
  EXPECT_EQ(3129, stored().port);
}

// Every page sets its texts again on a language change: the proxy, remote
// seal, import and trusted-list pages in English, then in Polish again.
class PagesLanguage : public guitest::GuiTest {};

TEST_F(PagesLanguage, TextsFollowTheTranslator)
{
  // The pages are made by functions, so each is built inside its own round, with no translator
  // installed, and starts in Polish.
  struct Case {
    std::function<QWidget*()> make;
    const char* child;
    const char* polish;
    const char* english;
  } cases[] = {
      {[] { return new SettingsProxyWidget; }, "proxyAddressLabel", "Serwer proxy HTTP:", "HTTP proxy server:"},
      {[] { return new SettingsMrvSealWidget; }, "testConncectionButton", "Przetestuj połączenie", "Test connection"},
      {[] { return new SettingsImportDataWidget; }, "clearCacheButton", "Wyczyść pamięć podręczną", "Clear the cache"},
      {[] { return new SettingsTSLListWidget; }, "downloadTslListsButton", "Pobierz Listy TSL",
       "Download trusted lists"},
  };
  // QWidget has no text of its own, so labels and buttons are asked by type. Any other widget
  // gives an empty string, which fails the comparison.
  auto text = [](QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w))
      return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
      return button->text();
    return QString();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    std::unique_ptr<QWidget> page(c.make());
    QWidget* w = page->findChild<QWidget*>(QString::fromLatin1(c.child));
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(QString::fromUtf8(c.polish), text(w));
    QTranslator english;
    // The translation comes from the program's resources, so they have to be linked into the test;
    // a failed load ends the test here.
    ASSERT_TRUE(english.load(QStringLiteral(":/trans/morvelan_en.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&english));
    // The language change travels to the widgets as events, so the queue has to be processed
    // before the texts are read. The same holds after the translator is removed.
    QCoreApplication::processEvents();
    EXPECT_EQ(QString::fromUtf8(c.english), text(w));
    // Removed within the round, both to check the way back to Polish and so that the next page is
    // not built in English.
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::processEvents();
    EXPECT_EQ(QString::fromUtf8(c.polish), text(w));
  }
}

}  // namespace
