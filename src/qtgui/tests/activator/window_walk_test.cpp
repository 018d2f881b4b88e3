// The window walk of the card activation program: its window over a card in
// its transport state, the activation code's dialog (typed code and file,
// activation and certificate import), the PIN questions and the code set-up
// of the second card family, each checked in Polish and English on the
// screen the test runs on (window_walk.h).
#include "activator_fixture.h"

#include "cards/PinDialog.h"
#include "cardservice/ActivationCodeDialog.h"
#include "cardservice/IdPrimeChangePinDialog.h"
#include "window_walk.h"

namespace {

class WindowWalk : public activatortest::ActivatorTest {};

TEST_F(WindowWalk, ActivatorWindows)
{
  ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
  const std::string code = codes({";AGENT;{iv};{cert:JanKowalski};fake token"}).front();
  const std::string file = dir.file("card.cac");
  suitetest::writeFile(file, code);
  auto codeDialog = [&](bool fromFile, bool install) {
    auto d = std::make_unique<ActivationCodeDialog>();
    if (fromFile)
      d->setActivationCodeFilePath(QString::fromStdString(file));
    if (install)
      d->setInstallCertMode();
    return std::unique_ptr<QWidget>(std::move(d));
  };
  guitest::walkWindows({
      {"activation",
       [&] {
         auto w = std::make_unique<ActivateCardDialog>();
         EXPECT_TRUE(w->initCustomComponents());
         guitest::ModalAnswerer answerer(answer(code));
         showAndRefresh(*w);
         return std::unique_ptr<QWidget>(std::move(w));
       },
       // The certificate's fields, of any length, scroll in their tree.
       {"certificateTreeWidget"}},
      {"code-typed", [&] { return codeDialog(false, false); }},
      {"code-file", [&] { return codeDialog(true, false); }},
      {"code-import", [&] { return codeDialog(false, true); }},
      {"pin", [&] { return std::unique_ptr<QWidget>(new PinDialog(0, 1, nullptr, true, QStringLiteral("fake token"))); }},
      {"puk", [&] { return std::unique_ptr<QWidget>(new PinDialog(0, 32, nullptr, true, QStringLiteral("fake token"))); }},
      // The codes of the second card family, as its dialog comes up (one PIN)
      // and with the advanced options and their warning shown.
      {"idprime-codes", [] { return std::unique_ptr<QWidget>(new IdPrimeChangePinDialog); }},
      {"idprime-codes-advanced",
       [] {
         auto d = std::make_unique<IdPrimeChangePinDialog>();
         d->findChild<QCheckBox*>(QStringLiteral("advancedOptionsCheckBox"))->click();
         return std::unique_ptr<QWidget>(std::move(d));
       }},
  });
}

}  // namespace
