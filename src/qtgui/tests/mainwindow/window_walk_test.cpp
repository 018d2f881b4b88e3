// The window walk of the signer: its main window and the dialogs its
// buttons, menus and actions open (the settings with each of their pages,
// the signature and graphical options, the choices of profile, card and
// certificate, the PIN questions, the card windows, the viewers, the
// verification window on its file and its result page), each built
// over an engine of the test's own and checked in Polish and English on the
// screen the test runs on (window_walk.h).
#include "main_window_fixture.h"

#include <QFileInfo>
#include <QStackedWidget>

#include "actions/GraphicalSignatureOptions.h"
#include "actions/OverwriteExtQuestionDialog.h"
#include "cards/ChangePinDialog.h"
#include "cards/ChangeTokenPinWindow.h"
#include "cards/PinDialog.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/SelectProfileDialog.h"
#include "documents/SelectTokenDialog.h"
#include "documents/SelectUserCertificateDialog.h"
#include "documents/SignatureAttributesDialog.h"
#include "documents/SignatureInfoDialog.h"
#include "documents/UserSelectDetachedFilesDialog.h"
#include "documents/VerifyResultWizardPage.h"
#include "documents/VerifySignatureWizard.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsSignatureDialog.h"
#include "settings/SettingsXmlDocsConfigDialog.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"
#include "tolvo/TolvoPinDialog.h"
#include "viewers/CertDialog.h"
#include "viewers/DocumentViewDialog.h"
#include "window_walk.h"

namespace {

class WindowWalk : public mainwindowtest::MainWindowTest {};

template <class T, class... Args>
std::function<std::unique_ptr<QWidget>()> build(Args... args)
{
  return [args...] { return std::unique_ptr<QWidget>(new T(args...)); };
}

TEST_F(WindowWalk, SignerWindows)
{
  engine->settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  engine->settings->GuiCheckUpdate = false;
  engine->settings->setPredefinedExtensionsConfigIfNotSet();
  guitest::ModalAnswerer answer;
  QDialog owner;
  const QFileInfo signedFile(QString::fromStdString(home.file("umowa-najmu-lokalu-uzytkowego.pdf.xades")));
  // The settings' pages are taller than a low desktop (below 900 pixels):
  // there the dialogs take the desktop's height less a margin and their
  // pages scroll, by design. On a taller one they show them whole.
  std::set<std::string> tallPages;
  if (QGuiApplication::primaryScreen()->size().height() < 900)
    tallPages = {"scrollArea"};
  guitest::walkWindows({
      {"main", build<MorvelanMainDialog>(nullptr)},
      {"settings", build<SettingsDialog>(nullptr), tallPages},
      {"signature-options", build<SettingsSignatureDialog>(false, nullptr), tallPages},
      {"seal-options", build<SettingsSignatureDialog>(true, nullptr), tallPages},
      {"xml-documents", build<SettingsXmlDocsConfigDialog>(nullptr)},
      {"graphical-signature",
       [] { return std::unique_ptr<QWidget>(new GraphicalSignatureOptions(QStringLiteral("Jan Kowalski"), false, nullptr)); }},
      {"graphical-seal",
       [] { return std::unique_ptr<QWidget>(new GraphicalSignatureOptions(QStringLiteral("Morvelan sp. z o.o."), true, nullptr)); }},
      {"overwrite", [&] { return std::unique_ptr<QWidget>(new OverwriteExtQuestionDialog(signedFile, nullptr)); }},
      {"select-profile", build<SelectProfileDialog>(nullptr)},
      {"select-token", build<SelectTokenDialog>(nullptr)},
      {"select-certificate", build<SelectUserCertificateDialog>(nullptr)},
      {"signature-attributes", build<SignatureAttributesDialog>(nullptr)},
      {"signature-info", build<SignatureInfoDialog>(nullptr)},
      {"detached-files", build<UserSelectDetachedFilesDialog>(nullptr)},
      {"progress", build<QtGuiProgressDialog>(nullptr)},
      {"pin", [] { return std::unique_ptr<QWidget>(new PinDialog(0, 1, nullptr, true, QStringLiteral("Karta"))); }},
      {"change-pin", build<ChangePinDialog>(nullptr)},
      {"change-token-pin", build<ChangeTokenPinWindow>(nullptr)},
      {"remote-pin", [&] { return std::unique_ptr<QWidget>(new TolvoPinDialog(&owner)); }},
      {"remote-accept", build<TolvoAcceptOnDeviceDialog>(nullptr)},
      {"certificate", [] { return std::unique_ptr<QWidget>(new CertDialog(nullptr, nullptr)); }},
      {"document-view", build<DocumentViewDialog>(nullptr)},
      {"verify", [] { return std::unique_ptr<QWidget>(new VerifySignatureWizard(MRV_OP_VERIFY, nullptr)); }},
      {"verify-results",
       [] {
         auto w = std::make_unique<VerifySignatureWizard>(MRV_OP_VERIFY, nullptr);
         w->pages()->setCurrentWidget(w->verifyPage());
         return std::unique_ptr<QWidget>(std::move(w));
       }},
  });
}

}  // namespace
