// Installing a certificate renewed on another computer, through the window
// against the keys double: the renewed certificate replaces the configured
// one of its key and the dialog closes; the same certificate, a service
// refusal and an empty key identifier leave the file alone and the dialog
// open; "Anuluj" asks nothing.
#include "tolvowin_fixture.h"

#include "TolvoConfigurationDialog.h"
#include "TolvoInstallCertDialog.h"
#include "tolvo/TolvoTranslator.h"

namespace {

// What one run of the installation dialog showed.
struct Install {
  std::vector<std::string> boxes;
  bool openAfterBoxes = false;
};

class TolvoInstall : public tolvowintest::WindowTest {
protected:
  // Opens the dialog from the window, types `keyId` and presses the install
  // button (or "Anuluj" when `cancel`); a dialog still open after the box is
  // noted and closed.
  Install install(TolvoConfigurationDialog& window, const QString& keyId, bool cancel = false)
  {
    Install out;
    bool pressed = false;
    guitest::ModalAnswerer answer([&](QWidget* w) {
      if (auto* d = qobject_cast<TolvoInstallCertDialog*>(w)) {
        if (pressed) {
          out.openAfterBoxes = true;
          d->reject();
          return;
        }
        pressed = true;
        d->widgets().tolvoKeyIdLineEdit->setText(keyId);
        QToolButton* b = cancel ? d->widgets().cancelButton : d->widgets().installButton;
        QTimer::singleShot(0, b, [b] { b->click(); });
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        out.boxes.push_back(box->text().toStdString());
        box->accept();
      }
    });
    window.installCertBtn_clicked();
    EXPECT_TRUE(window.findChildren<TolvoInstallCertDialog*>().isEmpty());
    return out;
  }
};

TEST_F(TolvoInstall, RenewedCertificateReplacesTheConfiguredOne)
{
  svctest::ServiceDouble a(ACTIVATION_SERVICE_DOUBLE), k(KEYS_SERVICE_DOUBLE, keysOptions());
  ASSERT_NE(0, a.port);
  ASSERT_NE(0, k.port);
  writeConfig(a, k,
              tolvocfgtest::tokenEntry("DEV-A", certs().b64("A1")) +
                  tolvocfgtest::tokenEntry("DEV-B", certs().b64("B1")));
  TolvoConfigurationDialog window(nullptr, QByteArray::fromStdString(configPath()), QByteArray(), QByteArray(),
                                  QByteArrayLiteral("pl"));
  window.show();

  answer("KEY-A", "A2");
  Install renewed = install(window, QStringLiteral("KEY-A"));
  EXPECT_EQ(std::vector<std::string>{getStringFromCommunicationCode(CC_CERTIFICATE_INSTALLED)}, renewed.boxes);
  EXPECT_FALSE(renewed.openAfterBoxes) << "the dialog stayed after the installation";
  EXPECT_EQ("DEV-A=" + derBase64("A2") + "\nDEV-B=" + certs().b64("B1") + "\n", tokens());
  EXPECT_EQ("getCertificateByKeyId keyId=KEY-A", k.lastRequest());

  // The same certificate again: nothing newer, nothing written.
  const std::string after = suitetest::readFile<std::string>(configPath());
  Install same = install(window, QStringLiteral("KEY-A"));
  EXPECT_EQ(std::vector<std::string>{getStringFromCommunicationCode(CC_NO_NEWER_CERTIFICATE)}, same.boxes);
  EXPECT_TRUE(same.openAfterBoxes);
  EXPECT_EQ(after, suitetest::readFile<std::string>(configPath()));

  // A key identifier of blanks goes to the service as typed.
  answer("KEY-A", "A2");
  install(window, QStringLiteral("  "));
  EXPECT_EQ("getCertificateByKeyId keyId=  ", k.lastRequest());
  const std::size_t asked = k.lines().size();

  // Empty: the box, and no request; "Anuluj": no request and no box.
  Install empty = install(window, QString());
  EXPECT_EQ(std::vector<std::string>{getStringFromCommunicationCode(CC_KEY_ID_REQUIRED)}, empty.boxes);
  EXPECT_TRUE(empty.openAfterBoxes);
  Install cancelled = install(window, QStringLiteral("KEY-A"), true);
  EXPECT_TRUE(cancelled.boxes.empty());
  EXPECT_FALSE(cancelled.openAfterBoxes);
  EXPECT_EQ(asked, k.lines().size());
  EXPECT_EQ(after, suitetest::readFile<std::string>(configPath()));
}

TEST_F(TolvoInstall, ServiceRefusalsAreShownAndChangeNothing)
{
  struct Case {
    const char* mode;
    std::string box;
  } cases[] = {
      {"fault:e=CERTIFICATE_NOT_FOUND/none", "Wystąpił błąd: Nie znaleziono certyfikatu dla konta!"},
      // A certificate that cannot be decoded.
      {"ok", "Wystąpił błąd: Wystąpił błąd odczytu certyfikatu!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    svctest::DoubleOptions o;
    o.script["getCertificateByKeyId"] = c.mode;
    svctest::ServiceDouble a(ACTIVATION_SERVICE_DOUBLE), k(KEYS_SERVICE_DOUBLE, o);
    ASSERT_NE(0, k.port);
    writeConfig(a, k, tolvocfgtest::tokenEntry("DEV-A", certs().b64("A1")));
    const std::string before = suitetest::readFile<std::string>(configPath());
    TolvoConfigurationDialog window(nullptr, QByteArray::fromStdString(configPath()), QByteArray(), QByteArray(),
                                    QByteArrayLiteral("pl"));
    Install r = install(window, QStringLiteral("KEY-A"));
    EXPECT_EQ(std::vector<std::string>{c.box}, r.boxes);
    EXPECT_TRUE(r.openAfterBoxes);
    EXPECT_EQ(before, suitetest::readFile<std::string>(configPath()));
  }
}

}  // namespace
