// Registering this computer, end to end in process against the activation
// and keys doubles: the configuration window, the activation dialog filled
// in and started with Enter, the wait while the phone has not decided, the
// success, and the new token read back by tomllib and by the suite's module
// through pkcs11-tool; then the refusals that must leave the file alone.
#include "tolvowin_fixture.h"

#include <QCryptographicHash>
#include <QDir>

#include <set>
#include <sstream>

#include <unistd.h>

#include "TolvoActivationDialog.h"
#include "TolvoActivationDialogForm.h"
#include "TolvoConfigurationDialog.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"
#include "tolvo/TolvoTranslator.h"

namespace {

using tolvowintest::contains;

std::string text(CommunicationCode code) { return getStringFromCommunicationCode(code); }

// What the activation dialog is given, and what it showed.
struct Attempt {
  QString name;
  QString keyId;
  std::vector<std::string> boxes;
  bool waitSeen = false;
  bool dialogOpenAfterBoxes = false;
};

class TolvoDevice : public tolvowintest::WindowTest {
protected:
  // Clicks "Aktywacja" and answers the dialogs: the activation dialog gets
  // `run`'s fields and Enter once, every box is recorded and accepted; the
  // activation dialog is closed after `attempts` boxes when it stays open.
  void activate(TolvoConfigurationDialog& window, Attempt& run, guitest::StepShots* shots, int attempts = 1)
  {
    bool filled = false;
    int tries = 0;
    guitest::ModalAnswerer answer([&](QWidget* w) {
      if (auto* d = qobject_cast<TolvoActivationDialog*>(w)) {
        if (!filled || (tries < attempts && run.boxes.size() == static_cast<std::size_t>(tries))) {
          filled = true;
          ++tries;
          d->widgets().friendlyComputerNameLineEdit->setText(run.name);
          d->widgets().tolvoKeyIdLineEdit->setText(run.keyId);
          if (shots != nullptr)
            shots->shoot(d, QStringLiteral("name-and-key"));
          typeAndEnter(d->widgets().tolvoKeyIdLineEdit);
        } else if (run.boxes.size() >= static_cast<std::size_t>(tries)) {
          run.dialogOpenAfterBoxes = true;
          d->reject();
        }
        // Otherwise the dialog is active again between its own steps (the
        // phone's wait ended, its box not yet shown): the box comes next.
      } else if (qobject_cast<TolvoAcceptOnDeviceDialog*>(w) != nullptr) {
        run.waitSeen = true;
        if (shots != nullptr)
          shots->shoot(nullptr, QStringLiteral("wait-for-phone"));
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        run.boxes.push_back(box->text().toStdString());
        // A service's text is never taken for markup.
        if (box->icon() == QMessageBox::Critical) {
          EXPECT_EQ(Qt::PlainText, box->textFormat()) << box->text().toStdString();
        }
        if (shots != nullptr)
          shots->shoot(box, QStringLiteral("box"));
        box->accept();
      }
    });
    window.activateBtn_clicked();
    EXPECT_TRUE(window.findChildren<TolvoActivationDialog*>().isEmpty()) << "the dialog outlived its run";
  }
};

TEST_F(TolvoDevice, RegistersThisComputerAndTheModuleListsTheToken)
{
  SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
  guitest::StepShots shots;
  svctest::DoubleOptions ao;
  ao.script["getDeviceIdByInternalId"] = "awaiting:2:generated";
  svctest::ServiceDouble a(ACTIVATION_SERVICE_DOUBLE, ao), k(KEYS_SERVICE_DOUBLE, keysOptions());
  ASSERT_NE(0, a.port);
  ASSERT_NE(0, k.port);
  answer("KEY-B", "B1");
  writeConfig(a, k, tolvocfgtest::tokenEntry("DEV-A", certs().b64("A1")));
  const std::string before = suitetest::readFile<std::string>(configPath());
  // The module's file names the cloud-token file the window is to replace.
  QDir().mkpath(QString::fromStdString(home.file(".KARVEN")));
  suitetest::writeFile(home.file(".KARVEN/pkcs11.conf"), std::string("CloudIniName = /elsewhere.ini\n"));

  TolvoConfigurationDialog window(nullptr, QByteArray::fromStdString(configPath()), QByteArray(), QByteArray(),
                                  QByteArrayLiteral("pl"));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  shots.shoot(&window, QStringLiteral("window"));
  EXPECT_EQ("CloudIniName = " + configPath() + "\n",
            suitetest::readFile<std::string>(home.file(".KARVEN/pkcs11.conf")));

  Attempt run{QStringLiteral("desk-e2e"), QStringLiteral("KEY-B"), {}, false, false};
  activate(window, run, &shots);
  shots.shoot(&window, QStringLiteral("dialog-gone"));
  EXPECT_TRUE(run.waitSeen) << "no wait while the phone had not decided";
  ASSERT_EQ(std::vector<std::string>{text(CC_ACTIVATION_SUCCEEDED)}, run.boxes);
  EXPECT_FALSE(run.dialogOpenAfterBoxes);
  const std::vector<std::string> requests = a.lines();
  ASSERT_EQ(4u, requests.size());
  EXPECT_EQ("createNewDeviceId keyId=KEY-B deviceName=desk-e2e description=", requests.front());
  EXPECT_EQ("getCertificateByKeyId keyId=KEY-B", k.lastRequest());

  // One more token, with the double's device id and the certificate's DER as
  // openssl encodes it; the rest of the file is as it was.
  const std::string devId = "DEV-int-KEY-B";
  EXPECT_EQ("DEV-A=" + certs().b64("A1") + "\n" + devId + "=" + derBase64("B1") + "\n", tokens());
  const std::string after = suitetest::readFile<std::string>(configPath());
  suitetest::writeFile(dir.file("before.ini"), before);
  suitetest::writeFile(dir.file("only_added.py"),
                       "import difflib, sys\na = open(sys.argv[1]).read().split('\\n')\n"
                       "b = open(sys.argv[2]).read().split('\\n')\n"
                       "ops = difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes()\n"
                       "bad = [o for o in ops if o[0] in ('replace', 'delete')]\n"
                       "sys.exit(repr(bad) if bad else 0)\n");
  std::string out;
  EXPECT_TRUE(suitetest::run(dir, "python3 only_added.py before.ini '" + configPath() + "'", out)) << out;

  // The module finds the token through its per-user file, and holds the
  // double's certificate under the label it gives the device.
  const std::string listed = tool("-L");
  std::vector<std::string> labels;
  std::istringstream in(listed);
  for (std::string line; std::getline(in, line);) {
    const std::size_t key = line.find("token label");
    if (key == std::string::npos)
      continue;
    std::string v = line.substr(line.find(':', key) + 1);
    v.erase(0, v.find_first_not_of(' '));
    v.erase(v.find_last_not_of(' ') + 1);
    labels.push_back(v);
  }
  ASSERT_EQ(2u, labels.size()) << listed;
  const std::string certLabel = QCryptographicHash::hash(QByteArray::fromStdString(devId), QCryptographicHash::Sha1)
                                    .toHex(' ')
                                    .toUpper()
                                    .toStdString();
  std::string objects;
  for (const std::string& l : labels)
    objects += tool("-O --type cert --token-label '" + l + "'");
  EXPECT_TRUE(contains(objects, certLabel)) << objects;
  EXPECT_TRUE(contains(objects, "user-b")) << objects;

  // The same key again: refused before any device id is asked for.
  Attempt again{QStringLiteral("desk-e2e"), QStringLiteral("KEY-B"), {}, false, false};
  activate(window, again, nullptr);
  EXPECT_EQ(std::vector<std::string>{text(CC_KEY_ALREADY_ACTIVATED)}, again.boxes);
  EXPECT_TRUE(again.dialogOpenAfterBoxes);
  EXPECT_FALSE(again.waitSeen);
  EXPECT_EQ(4u, a.lines().size()) << "the activation service was asked again";
  EXPECT_EQ(after, suitetest::readFile<std::string>(configPath()));
  window.QMainWindow::close();
}

TEST_F(TolvoDevice, PhoneRefusalLeavesTheFileAndTheDialogOpen)
{
  struct Case {
    const char* poll;
    const char* text;
  } cases[] = {
      {"awaiting:1:rejected", "Transakcja została odrzucona!"},
      {"awaiting:0:timedout", "Upłynął limit czasu oczekiwania na odpowiedź!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.poll);
    svctest::DoubleOptions ao;
    ao.script["getDeviceIdByInternalId"] = c.poll;
    svctest::ServiceDouble a(ACTIVATION_SERVICE_DOUBLE, ao), k(KEYS_SERVICE_DOUBLE, keysOptions());
    ASSERT_NE(0, a.port);
    ASSERT_NE(0, k.port);
    answer("KEY-B", "B1");
    writeConfig(a, k);
    const std::string before = suitetest::readFile<std::string>(configPath());
    TolvoConfigurationDialog window(nullptr, QByteArray::fromStdString(configPath()), QByteArray(), QByteArray(),
                                    QByteArrayLiteral("pl"));
    // Two attempts in the same dialog: the input stays and "Aktywuj" works
    // again after the refusal.
    Attempt run{QStringLiteral("desk"), QStringLiteral("KEY-B"), {}, false, false};
    activate(window, run, nullptr, 2);
    EXPECT_EQ((std::vector<std::string>{c.text, c.text}), run.boxes);
    EXPECT_TRUE(run.dialogOpenAfterBoxes);
    EXPECT_EQ(2u, a.lines("REQUEST createNewDeviceId").size());
    EXPECT_EQ(before, suitetest::readFile<std::string>(configPath()));
  }
}

TEST_F(TolvoDevice, SecondAttemptAfterARefusalSucceeds)
{
  svctest::DoubleOptions ao;
  ao.script["getDeviceIdByInternalId"] = "awaiting:0:rejected-once";
  svctest::ServiceDouble a(ACTIVATION_SERVICE_DOUBLE, ao), k(KEYS_SERVICE_DOUBLE, keysOptions());
  ASSERT_NE(0, a.port);
  ASSERT_NE(0, k.port);
  answer("KEY-B", "B1");
  writeConfig(a, k);
  TolvoConfigurationDialog window(nullptr, QByteArray::fromStdString(configPath()), QByteArray(), QByteArray(),
                                  QByteArrayLiteral("pl"));
  Attempt run{QStringLiteral("desk"), QStringLiteral("KEY-B"), {}, false, false};
  activate(window, run, nullptr, 2);
  EXPECT_EQ((std::vector<std::string>{"Transakcja została odrzucona!", text(CC_ACTIVATION_SUCCEEDED)}), run.boxes);
  EXPECT_FALSE(run.dialogOpenAfterBoxes) << "the dialog stayed after the success";
  EXPECT_EQ("DEV-int-KEY-B=" + derBase64("B1") + "\n", tokens());
}

TEST_F(TolvoDevice, EmptyFieldsAskNoService)
{
  svctest::ServiceDouble a(ACTIVATION_SERVICE_DOUBLE), k(KEYS_SERVICE_DOUBLE, keysOptions());
  ASSERT_NE(0, a.port);
  ASSERT_NE(0, k.port);
  writeConfig(a, k);
  char login[63] = {};
  const bool haveLogin = getlogin_r(login, sizeof login) == 0 && login[0] != '\0';
  struct Case {
    const char* what;
    QString name, keyId;
    std::string box;
    QString nameAfter;  // the name field after the box
  } cases[] = {
      {"empty name", QString(), QStringLiteral("KEY-B"), text(CC_FRIENDLY_NAME_REQUIRED),
       haveLogin ? QString::fromLocal8Bit(login) : QString()},
      {"empty key id", QStringLiteral("desk"), QString(), text(CC_KEY_ID_REQUIRED), QStringLiteral("desk")},
  };
  TolvoConfigurationDialog window(nullptr, QByteArray::fromStdString(configPath()), QByteArray(), QByteArray(),
                                  QByteArrayLiteral("pl"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TolvoActivationDialog dialog(&window, &window.manager());
    dialog.widgets().friendlyComputerNameLineEdit->setText(c.name);
    dialog.widgets().tolvoKeyIdLineEdit->setText(c.keyId);
    guitest::ModalAnswerer answer;
    dialog.activate();
    ASSERT_EQ(1u, answer.boxes.size());
    EXPECT_EQ(QString::fromStdString(c.box), answer.boxes[0].text);
    EXPECT_EQ(QStringLiteral("MORVELAN Konfiguracja tolvo"), answer.boxes[0].title);
    EXPECT_EQ(c.nameAfter, dialog.widgets().friendlyComputerNameLineEdit->text());
  }
  EXPECT_TRUE(a.lines().empty());
  EXPECT_TRUE(k.lines().empty());
}

}  // namespace
