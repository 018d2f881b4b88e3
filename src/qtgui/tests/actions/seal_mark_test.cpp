// A session the engine holds authenticated for sealing (the seal password
// given; made up here, as no seal service answers) does not stand in for a
// signature: the counter-signature wizard's file page drops it, so the
// counter-signing asks the signing PIN; a session authenticated for signing
// is kept and its PIN serves. The engine's own check: asked for a signature
// over a seal session, auth authenticates again.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "actions/ContrSignResultWizardPage.h"
#include "countersign_wizard_fixture.h"

namespace {

using cswizardtest::WizardE2E;
using cswizardtest::settle;

// The session the engine keeps after a run of the given kind that asked its
// PIN (the seal password for a seal). The key file's PIN is not in the core.
void leaveAuthenticated(MrvGuiCtx& engine, bool seal)
{
  engine.authenticated = true;
  engine.askPinFlag = true;
  engine.sealAuthentication = seal;
}

}  // namespace

TEST_F(WizardE2E, FilePageDropsASealSessionBeforeCounterSigning)
{
  struct Case {
    const char* what;
    const char* file;  // the signature, one per row (no output of another)
    bool seal;
    long pinPolicy;  // 0 keeps the typed PIN for later runs, 1 never
    // After the file page: the session still counts as authenticated.
    bool keptAuthenticated;
    // PIN dialogs the counter-signing shows.
    int pins;
  };
  const Case cases[] = {
      {"after a seal run", "seal-run.sig", true, 1, false, 1},
      {"after a signing run", "sign-run.sig", false, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guitest::StepShots shots;
    opensslSign(c.file, false);
    ASSERT_FALSE(HasFatalFailure());
    // A fresh session over the signer's key file.
    ASSERT_NO_FATAL_FAILURE(openFileAt(opstest::signerKeyFile(), c.pinPolicy, 0));
    ASSERT_NO_FATAL_FAILURE(open({c.file}));
    if (c.seal) {
      leaveAuthenticated(*engine, true);
    } else {
      // A signing authentication made for real, its PIN typed.
      guitest::ModalAnswerer pin([](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>("pinEdit");
        ASSERT_NE(nullptr, edit) << w->metaObject()->className();
        QTest::keyClicks(edit, QString::fromLatin1(authtest::kFilePass));
        QTest::keyClick(edit, Qt::Key_Return);
      });
      ASSERT_TRUE(engine->auth(true, false, true, true, true, false, nullptr));
      trust(engine->ctx);
    }
    ASSERT_NO_FATAL_FAILURE(verify(shots));
    EXPECT_FALSE(engine->sealAuthentication);
    EXPECT_EQ(c.keptAuthenticated, engine->authenticated);
    int pins = 0;
    ASSERT_NO_FATAL_FAILURE(countersign(shots, pins));
    EXPECT_EQ(c.pins, pins);
    EXPECT_EQ(1, wizard->resultPage()->filesTree()->topLevelItemCount());
    EXPECT_FALSE(engine->sealAuthentication);
    settle();
    wizard.reset();
  }
}

// auth itself: a session of the other kind is authenticated again (the PIN
// asked), one of the same kind is taken as it is.
TEST_F(WizardE2E, AuthRepeatsForTheOtherKindOfRun)
{
  struct Case {
    const char* what;
    bool sessionSeal;
    int pins;
  };
  const Case cases[] = {
      {"signature over a seal session", true, 1},
      {"signature over a signing session", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(openFileAt(opstest::signerKeyFile(), 1, 0));
    leaveAuthenticated(*engine, c.sessionSeal);
    int pins = 0;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* message = qobject_cast<QMessageBox*>(w)) {
        ADD_FAILURE() << message->text().toStdString();
        message->accept();
        return;
      }
      auto* edit = w->findChild<QLineEdit*>("pinEdit");
      if (edit == nullptr) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        w->close();
        return;
      }
      ++pins;
      QTest::keyClicks(edit, QString::fromLatin1(authtest::kFilePass));
      QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_TRUE(engine->auth(true, false, true, true, true, false, nullptr));
    EXPECT_EQ(c.pins, pins);
    EXPECT_TRUE(engine->authenticated);
    EXPECT_FALSE(engine->sealAuthentication);
  }
}
