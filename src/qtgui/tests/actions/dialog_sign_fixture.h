#pragma once
// The signing dialog's fixture: the engine of the signing tests (the
// openssl-made PKI's signer in a key file, its root trusted) opened as a
// program opens it, from a profile on disk and without a stored password, so
// that the dialog's own authentication asks for it; the mappings .txt to
// detached CAdES, .pdf to visible PAdES and everything else to detached
// XAdES; a dialog whose queue and refused files the test can see.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <string>

#include "actions/DialogSign.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "engine/sign_fixture.h"

namespace dsigntest {

// DialogSign with the base's queue and refused files in view, and a count of
// its result displays.
class SignDialog : public DialogSign {
public:
  using DialogSign::DialogSign;
  void displayResults() override
  {
    DialogSign::displayResults();
    ++displayed;
  }
  int displayed = 0;
  using MorvelanAbstractActionDialog::badFiles;
  using MorvelanAbstractActionDialog::progressDialog;
  using MorvelanAbstractActionDialog::taskSlots;
  using MorvelanAbstractActionDialog::tasks;
};

class DialogSignFixture : public signtest::EngineSign {
protected:
  void SetUp() override
  {
    signtest::EngineSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    writeSignerProfile();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_SIGN));
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
  }
  void TearDown() override
  {
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    dialog.reset();
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
    signtest::EngineSign::TearDown();
  }

  // The key-file profile under the name the session uses, where the dialog
  // reads it again when it is built.
  void writeSignerProfile()
  {
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
    ASSERT_NE(nullptr, p);
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_AUTH_FILE");
    setText(p, MRVPROFILE_ATTR_PKCS12_FILE, opstest::signerKeyFile());
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    const int rc = mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr);
    mrvDeleteObject(p);
    ASSERT_EQ(0, rc);
  }

  // A fresh engine with a session over the signer's key file, nothing
  // authenticated, and the test's mappings; `op` as a dialog of another kind
  // left it.
  void reopen(MrvOpType op)
  {
    dialog.reset();
    closeEngine();
    engine.reset(new MrvGuiCtx);
    openFileAt(opstest::signerKeyFile(), 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, engine->ctx);
    engine->profileName = QStringLiteral("GUI_AUTH_FILE");
    trust(engine->ctx);
    ConfManager* s = engine->settings;
    s->Timestamp = 0;
    s->SealTimestamp = 0;
    s->signatureExtensions.insert({"*.TXT", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED});
    s->signatureExtensions.insert({"*.*", SGN_FORMAT_XADES, SGN_TYPE_DETACHED});
    s->signatureExtensions.insert({"*.PDF", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING});
    engine->opType = op;
  }

  // The same over the SoftHSM token of the PKI's signer, its profile (with
  // the module list of the card check) on disk; the PIN is asked.
  void reopenToken()
  {
    ASSERT_TRUE(tokenFailed_.empty()) << tokenFailed_;
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, p);
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_AUTH_TOKEN");
    setText(p, MRVPROFILE_ATTR_PKCS11_LIB, authtest::kModule);
    setText(p, MRVPROFILE_ATTR_PKCS11_LIB_LIST, authtest::kModule);
    setText(p, MRVPROFILE_ATTR_KEEP_SESSION_OPEN, authtest::le8(0));
    setText(p, MRVPROFILE_ATTR_SKEY_TOKEN, signtest::kPkiToken);
    setText(p, MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01'));
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    const int rc = mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr);
    mrvDeleteObject(p);
    ASSERT_EQ(0, rc);
    dialog.reset();
    useToken();
    ASSERT_FALSE(HasFatalFailure());
    engine->profileName = QStringLiteral("GUI_AUTH_TOKEN");
    engine->settings->signatureExtensions.insert({"*.TXT", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED});
  }

  void makeDialog(bool seal = false, int top = -1)
  {
    dialog.reset(new SignDialog(nullptr, top, seal));
    QApplication::processEvents();
  }

  QtGuiSelectedFilesTreeWidget* tree() const
  {
    return dialog->findChild<QtGuiSelectedFilesTreeWidget*>("selectedFilesTreeWidget");
  }
  QtGuiSignDialogButtonBox* buttons() const { return dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox"); }
  MVToolBar* toolBar() const { return dialog->findChild<MVToolBar*>("mvFileToolbar"); }

  // A file of the test's folder (its sub-folders made) holding `text`.
  QString makeFile(const std::string& name, const std::string& text)
  {
    const QString path = qfile(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    suitetest::writeFile(path.toStdString(), text);
    return path;
  }

  // Presses "Dalej" and runs the event loop until the results are shown and
  // the pool is idle; false when the run did not end.
  bool pressNextAndWait(int ms = 120000)
  {
    QTest::mouseClick(buttons()->nextButton, Qt::LeftButton);
    const bool ended = guitest::spinUntil([&] { return dialog->displayed > 0; }, ms);
    QThreadPool::globalInstance()->waitForDone(20000);
    for (int i = 0; i < 5; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    return ended;
  }

  // Presses "Dalej" for a start that ends before any task runs.
  void pressNext()
  {
    QTest::mouseClick(buttons()->nextButton, Qt::LeftButton);
    for (int i = 0; i < 10; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // The result line under a file's row ("" when there is none).
  QString resultLine(const QString& path) const
  {
    QTreeWidgetItem* row = tree()->findRow(path);
    return row != nullptr && row->childCount() > 0 ? row->child(0)->text(0) : QString();
  }

  std::unique_ptr<SignDialog> dialog;
};

}  // namespace dsigntest
