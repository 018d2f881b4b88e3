// The certificate dialog's export beside an existing file: the name "moj"
// becomes moj.crt, and when moj.crt exists the dialog asks before writing
// (the file dialog asked about "moj" only); No keeps the file and the dialog,
// Yes writes the DER openssl gives. Without a certificate Export is disabled.
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "signcert.h"
#include "suite_cli.h"
#include "viewers/CertDialog.h"
#include "viewers/viewers_fixture.h"

namespace {

class CertDialogOverwrite : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    std::string log;
    ASSERT_TRUE(suitetest::run(dir,
                               "printf '[req]\\ndistinguished_name=dn\\n[dn]\\n' > plain.cnf && "
                               "openssl req -x509 -config plain.cnf -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                               "-nodes -keyout k.pem -subj /CN=eksport -days 5 -out c.pem && "
                               "openssl x509 -in c.pem -outform DER -out c.der",
                               log))
        << log;
    engine.reset(new MrvGuiCtx);
    engine->settings->DontUseNativeFileDialogs = true;
  }
  void TearDown() override
  {
    engine.reset();
    guitest::GuiTest::TearDown();
  }
  suitetest::ScratchDir dir;
  std::unique_ptr<MrvGuiCtx> engine;
};

static QAbstractButton* saveOf(const QWidget* dialog)
{
  auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  return box != nullptr ? box->button(QDialogButtonBox::Save) : nullptr;
}

TEST_F(CertDialogOverwrite, ExistingFinalNameIsAskedAbout)
{
  guitest::StepShots shots;
  const QString folder = QString::fromStdString(home.file("out"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString target = folder + "/moj.crt";
  const std::string oracle = suitetest::readFile<std::string>(dir.file("c.der"));
  struct Case {
    const char* name;
    bool exists;
    QMessageBox::StandardButton answer;  // to the question, when asked
    bool written;
  };
  const Case cases[] = {
      {"new", false, QMessageBox::NoButton, true},
      {"keep", true, QMessageBox::No, false},
      {"replace", true, QMessageBox::Yes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(target);
    if (c.exists)
      suitetest::writeFile(target.toStdString(), std::string("stary plik"));
    auto cert = viewerstest::loadDer(dir, "c.der");
    ASSERT_NE(nullptr, cert);
    CertDialog dialog(cert.get(), nullptr);
    int certDialogs = 0;
    std::vector<QString> questions, messages;
    guitest::ModalAnswerer answer([&](QWidget* w) {
      if (auto* files = qobject_cast<QFileDialog*>(w)) {
        guitest::typeFileName(files, folder + "/moj");
        static_cast<QDialog*>(files)->accept();
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        if (box->icon() == QMessageBox::Question) {
          questions.push_back(box->text());
          shots.shoot(w, QString::fromLatin1(c.name) + QStringLiteral("-question"));
          box->button(c.answer)->click();
        } else {
          messages.push_back(box->text());
          box->accept();
        }
      } else if (++certDialogs == 1) {
        shots.shoot(w, QString::fromLatin1(c.name) + QStringLiteral("-dialog"));
        QTimer::singleShot(0, saveOf(w), &QAbstractButton::click);
      } else {
        qobject_cast<QDialog*>(w)->reject();
      }
    });
    EXPECT_EQ(c.written ? QDialog::Accepted : QDialog::Rejected, dialog.exec());
    if (c.exists) {
      ASSERT_EQ(1u, questions.size());
      EXPECT_TRUE(questions[0].contains(target)) << questions[0].toStdString();
    } else {
      EXPECT_TRUE(questions.empty());
    }
    if (c.written) {
      EXPECT_EQ(std::vector<QString>{QString::fromUtf8("Certyfikat został poprawnie zapisany do pliku:\n") + target},
                messages);
      // The file is the DER openssl writes for the certificate.
      EXPECT_EQ(oracle, suitetest::readFile<std::string>(target.toStdString()));
    } else {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ("stary plik", suitetest::readFile<std::string>(target.toStdString()));
      EXPECT_EQ(2, certDialogs) << "the dialog stays open after No";
    }
  }
}

// Without a certificate there is nothing to export: Export is disabled and
// a click on it opens no file dialog.
TEST_F(CertDialogOverwrite, NoCertificateNoExport)
{
  CertDialog dialog(nullptr, nullptr);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QAbstractButton* save = saveOf(&dialog);
  ASSERT_NE(nullptr, save);
  EXPECT_FALSE(save->isEnabled());
  // The dialog itself is application-modal; any other modal window would be
  // the file dialog or a message.
  std::vector<QString> others;
  guitest::ModalAnswerer answer([&](QWidget* w) {
    if (w == &dialog)
      return;
    others.push_back(QString::fromLatin1(w->metaObject()->className()));
    w->close();
  });
  QTest::mouseClick(save, Qt::LeftButton);
  QTest::qWait(200);
  EXPECT_TRUE(others.empty()) << others.front().toStdString();
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
