// The window walk of the signer: its main window and the dialogs its
// buttons, menus and actions open (the settings with each of their pages,
// the signature and graphical options (also a file's own), the choices of profile, card and
// certificate, the PIN questions, the card windows, the viewers, the
// verification window on its file and its result page), each built
// over an engine of the test's own and checked in Polish and English on the
// screen the test runs on (window_walk.h). The card windows over a SoftHSM
// token (the diagnostics, the change-PIN and unblock dialogs prepared for
// it), the report window with a report and the certificate window with a
// certificate the openssl command line made are walked as well.
#include "main_window_fixture.h"

#include <QMutex>

#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include "actions/GraphicalSignatureOptions.h"
#include "actions/MorvelanAbstractActionDialog.h"
#include "actions/MVResultEvent.h"
#include "actions/OverwriteExtQuestionDialog.h"
#include "cards/CardDiagnosticMainWindow.h"
#include "cards/ChangePinDialog.h"
#include "cards/ChangeTokenPinWindow.h"
#include "cards/PinDialog.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/RaportDialog.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/SelectProfileDialog.h"
#include "documents/SelectTokenDialog.h"
#include "documents/SelectUserCertificateDialog.h"
#include "documents/SignatureAttributesDialog.h"
#include "documents/SignatureInfoDialog.h"
#include "documents/UserSelectDetachedFilesDialog.h"
#include "documents/VerifyResultWizardPage.h"
#include "documents/VerifySignatureWizard.h"
#include "engine/MrvGuiCtx.h"
#include "engine/MVTaskParam.h"
#include "mainwindow/WindowPlacement.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsSignatureDialog.h"
#include "settings/SettingsXmlDocsConfigDialog.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"
#include "tolvo/TolvoPinDialog.h"
#include "viewers/CertDialog.h"
#include "viewers/DocumentViewDialog.h"
#include "viewers/viewers_fixture.h"
#include "window_walk.h"

namespace {

class WindowWalk : public mainwindowtest::MainWindowTest {};

template <class T, class... Args>
std::function<std::unique_ptr<QWidget>()> build(Args... args)
{
  return [args...] { return std::unique_ptr<QWidget>(new T(args...)); };
}

// The main window turned to another view of its side bar, as its button
// there turns it.
std::function<std::unique_ptr<QWidget>()> mainView(const char* button)
{
  return [button] {
    auto w = std::make_unique<MorvelanMainDialog>(nullptr);
    auto* b = w->findChild<QPushButton*>(QString::fromLatin1(button));
    EXPECT_NE(nullptr, b) << button;
    if (b != nullptr)
      b->click();
    return std::unique_ptr<QWidget>(std::move(w));
  };
}

// The options of one file of the sign list, as its "Opcje..." opens them:
// the commitment type and the signature's format and its extension's, no
// file extension.
std::unique_ptr<QWidget> perFileOptions(bool seal, const QString& path)
{
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->opType = seal ? MRV_OP_SEAL : MRV_OP_SIGN;
  auto options = std::make_unique<SettingsSignatureDialog>(seal, nullptr);
  options->showOptionsRodzajZobowiazania(true, true);
  options->showOptionsRozszerzenie(false, false);
  options->showOptionsFormatPodpisu(true, true);
  options->showOptionsFormatRozszerzeniaPodpisu(true, true);
  options->setModelFromFilepath(path);
  return options;
}

TEST_F(WindowWalk, SignerWindows)
{
  engine->settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  engine->settings->GuiCheckUpdate = false;
  engine->settings->setPredefinedExtensionsConfigIfNotSet();
  guitest::ModalAnswerer answer;
  QDialog owner;
  const QFileInfo signedFile(QString::fromStdString(home.file("umowa-najmu-lokalu-uzytkowego.pdf.xades")));
  const QString document = QString::fromStdString(home.file("umowa-najmu-lokalu-uzytkowego.pdf"));
  // The settings' pages are taller than a low desktop (below 900 pixels):
  // there the dialogs take the desktop's height less a margin and their
  // pages scroll, by design. On a taller one they show them whole.
  std::set<std::string> tallPages;
  if (QGuiApplication::primaryScreen()->size().height() < 900)
    tallPages = {"scrollArea"};
  // The side bar's advanced and card views hold more buttons than the main
  // window's height: the bar scrolls, by design.
  const std::set<std::string> sideBar = {"scrollArea"};
  guitest::walkWindows({
      {"main", build<MorvelanMainDialog>(nullptr)},
      {"main-advanced", mainView("advancedViewButton"), sideBar},
      {"main-cards", mainView("cardsOperationsButton"), sideBar},
      {"settings", build<SettingsDialog>(nullptr), tallPages},
      {"signature-options", build<SettingsSignatureDialog>(false, nullptr), tallPages},
      {"seal-options", build<SettingsSignatureDialog>(true, nullptr), tallPages},
      {"per-file-options", [&] { return perFileOptions(false, document); }},
      {"per-file-seal-options", [&] { return perFileOptions(true, document); }},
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
      // As a program opens its first wizard: where the last one was left
      // (the walk's previous row) is not kept.
      {"verify",
       [] {
         MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
         return std::unique_ptr<QWidget>(new VerifySignatureWizard(MRV_OP_VERIFY, nullptr));
       }},
      {"verify-results",
       [] {
         MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
         auto w = std::make_unique<VerifySignatureWizard>(MRV_OP_VERIFY, nullptr);
         w->pages()->setCurrentWidget(w->verifyPage());
         return std::unique_ptr<QWidget>(std::move(w));
       }},
  });
}

// The windows that show a token, a report or a certificate, each over what
// it shows: the diagnostics window over a SoftHSM token (its refresh run),
// the change-PIN and unblock dialogs prepared for that token, the report
// window holding a verification report, the certificate window over a
// certificate with many extensions.
TEST_F(WindowWalk, CardReportAndCertificateWindows)
{
  SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
  SUITE_NEED_PROGRAM("openssl", "openssl");
  loadSoftHsm();
  if (HasFatalFailure() || IsSkipped())
    return;
  Pkcs11Utils::Instance().deinitLibrary();
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch, "softhsm2-util --init-token --free --label 'Karta podpisu' --so-pin 12345678 "
                                      "--pin 11111111", log)) << log;
  suitetest::writeFile(scratch.file("cert.cnf"), std::string("[req]\ndistinguished_name=dn\nx509_extensions=ext\n"
                                                             "[dn]\n[ext]\nbasicConstraints=critical,CA:false\n"
                                                             "keyUsage=critical,digitalSignature,nonRepudiation\n"
                                                             "subjectAltName=email:jan.kowalski@example.org\n"
                                                             "crlDistributionPoints=URI:http://example.org/ca.crl\n"));
  ASSERT_TRUE(suitetest::run(scratch, "openssl req -x509 -config cert.cnf -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                                      "-nodes -keyout cert.key -subj '/C=PL/O=Urz\xc4\x85" "d Testowy/CN=Jan Kowalski' "
                                      "-days 30 -outform DER -out cert.der", log)) << log;
  const std::unique_ptr<SignedCertificate> cert = viewerstest::loadDer(scratch, "cert.der");
  ASSERT_NE(nullptr, cert);
  // The diagnostics window reads the modules of the signing profile.
  MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
  ASSERT_NE(nullptr, profile);
  const std::string modules = mainwindowtest::kSoftHsm;
  ASSERT_EQ(0, mrvSetProfileAttr(profile, MRVPROFILE_ATTR_PKCS11_LIB_LIST, modules.data(),
                                 static_cast<long>(modules.size())));
  MrvProfile* before = engine->profile;
  engine->profile = profile;
  QMutex refresh;
  TokenDescription token;
  token.label = QStringLiteral("Karta podpisu");
  token.libraryPath = QString::fromLatin1(mainwindowtest::kSoftHsm);
  auto pinDialog = [token](ChangePinDialog::DialogType kind) {
    return [token, kind] {
      auto dialog = std::make_unique<ChangePinDialog>(nullptr);
      guitest::ModalAnswerer answerer;
      EXPECT_TRUE(dialog->initCustomComponents(kind, token));
      for (const guitest::SeenBox& box : answerer.boxes)
        ADD_FAILURE() << "a box while the PIN dialog was prepared: " << box.text.toStdString();
      return std::unique_ptr<QWidget>(std::move(dialog));
    };
  };
  const QString report = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<raport>\n  <plik>/home/uzytkownik/Dokumenty/umowy/2026/"
      "umowa-najmu-lokalu-uzytkowego-przy-ulicy-dlugiej-12-lokal-3.pdf.xades</plik>\n  <podpis>\n"
      "    <status>Podpis jest poprawny</status>\n    <podpisujacy>Jan Kowalski</podpisujacy>\n  </podpis>\n"
      "</raport>\n");
  guitest::walkWindows({
      {"card-diagnostics",
       [&refresh] { return std::unique_ptr<QWidget>(new CardDiagnosticMainWindow(&refresh, nullptr)); }},
      {"change-pin-token", pinDialog(ChangePinDialog::CHANGE_PIN)},
      {"unblock-pin-token", pinDialog(ChangePinDialog::UNBLOCK_PIN)},
      {"report",
       [report] {
         auto w = std::make_unique<RaportDialog>(nullptr);
         w->setRaportIcon(RaportDialog::RaportOk);
         w->appendRaport(report);
         return std::unique_ptr<QWidget>(std::move(w));
       },
       {"textEdit"}},
      {"certificate-of-a-signer", [&cert] { return std::unique_ptr<QWidget>(new CertDialog(cert.get(), nullptr)); }},
  });
  engine->profile = before;
  mrvDeleteObject(profile);
}

// Dialogs opened over a window that stands off the screen's centre: each
// opens centred on that window's frame (title bar included), also the
// options dialogs that grow to their pages as they show.
TEST_F(WindowWalk, DialogsOverAWindowOffCentre)
{
  engine->settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  engine->settings->GuiCheckUpdate = false;
  guitest::ModalAnswerer answer;
  QWidget parent;
  parent.setWindowTitle(QStringLiteral("okno"));
  parent.setProperty(windowplacement::kPlacesItself, true);
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  // Its centre left of and above the screen's: on a large screen the
  // dialogs fit around it; on a low one they are kept inside the screen.
  const QSize size(360, 260);
  parent.setGeometry(QRect(avail.topLeft() + QPoint(avail.width() * 2 / 5, avail.height() * 9 / 20) -
                               QPoint(size.width() / 2, size.height() / 2),
                           size));
  parent.show();
  // Framed, under a window manager, before any dialog opens over it.
  const bool managed = !guitest::walkWindowManager().empty();
  ASSERT_TRUE(guitest::spinUntil(
      [&] { return parent.isVisible() && (!managed || !guitest::xFrameOf(&parent).isNull()); }, 5000));
  std::set<std::string> tallPages;
  if (QGuiApplication::primaryScreen()->size().height() < 900)
    tallPages = {"scrollArea"};
  guitest::walkWindows({
      {"signature-options-over-a-window", build<SettingsSignatureDialog>(false, &parent), tallPages},
      {"seal-options-over-a-window", build<SettingsSignatureDialog>(true, &parent), tallPages},
      {"report-over-a-window", build<RaportDialog>(&parent)},
  });
}

// A live switch from English to Polish fits the side bar's buttons to their
// new texts, as a start in Polish does: in each view with fitted buttons
// every text is whole.
TEST_F(WindowWalk, SideBarFitsItsTextsAfterALanguageSwitch)
{
  engine->settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  engine->settings->GuiCheckUpdate = false;
  guitest::StepShots shots;
  for (const char* view : {"advancedViewButton", "cardsOperationsButton"}) {
    SCOPED_TRACE(view);
    auto english = std::make_unique<guitest::WalkTranslation>(guitest::walkLanguages().at(1));
    MorvelanMainDialog window(nullptr);
    auto* viewButton = window.findChild<QPushButton*>(QString::fromLatin1(view));
    ASSERT_NE(nullptr, viewButton);
    viewButton->click();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* stamp = window.findChild<QPushButton*>(QStringLiteral("TimeStampLoginButton"));
    ASSERT_NE(nullptr, stamp);
    const QString englishText = stamp->text();
    english.reset();
    for (int i = 0; i < 10; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_NE(englishText, stamp->text()) << "the side bar kept its English texts";
    ASSERT_TRUE(stamp->text().contains(QStringLiteral("znakowania czasem")));
    QWidget* bar = window.findChild<QWidget*>(QStringLiteral("buttonsWidget"));
    ASSERT_NE(nullptr, bar);
    std::vector<std::string> faults;
    guitest::spinUntil([&] {
      faults.clear();
      for (QPushButton* b : bar->findChildren<QPushButton*>())
        if (b->isVisibleTo(&window))
          for (const std::string& f : guitest::widgetFaults(b, {"scrollArea"}))
            faults.push_back(f);
      return faults.empty();
    }, 3000);
    shots.shoot(&window, QStringLiteral("pl-after-en-") + QLatin1String(view));
    for (const std::string& f : faults)
      ADD_FAILURE() << f;
    window.hide();
  }
}

// The verification's results at the window's default size on the screen the
// test runs on, in each language: a status line that ends in the advice on a
// missing trust point, and a long path, wrap (each row as tall as its wrapped
// lines, no scroll bar across) and give their whole text as their tool tip.
TEST_F(WindowWalk, VerifyResultLinesWrapAtTheDefaultSize)
{
  engine->settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  guitest::ModalAnswerer answer;
  guitest::StepShots shots;
  const QString path = QStringLiteral("/home/uzytkownik/Dokumenty/umowy/2026/umowa-najmu-lokalu-uzytkowego-"
                                      "przy-ulicy-dlugiej-12-lokal-3.pdf.xades");
  for (const guitest::WalkLanguage& lang : guitest::walkLanguages()) {
    SCOPED_TRACE(lang.code);
    guitest::WalkTranslation translation(lang);
    VerifySignatureWizard wizard(MRV_OP_VERIFY, nullptr);
    wizard.pages()->setCurrentWidget(wizard.verifyPage());
    QtGuiSelectedFilesTreeWidget* tree = wizard.verifyPage()->filesTree();
    GuiSignatureStatus untrusted(3, 0, 2, 0);
    QString status;
    MrvGuiCtx::getSigStatus(untrusted, false, status);
    ASSERT_TRUE(status.contains(MrvGuiCtx::noRootHint()));
    auto* row = new QTreeWidgetItem(QtGuiSelectedFilesTreeWidget::SignedFileItem);
    auto* count = new QTreeWidgetItem(row, QtGuiSelectedFilesTreeWidget::SignatureListItem);
    count->setText(0, QStringLiteral("Liczba podpisów: 1"));
    auto* signature = new QTreeWidgetItem(count, QtGuiSelectedFilesTreeWidget::SignatureItem);
    signature->setText(0, status);
    MVResultEvent result;
    result.task = QSharedPointer<MVTaskParam>(new MVTaskParam(MRV_OP_VERIFY));
    result.task->input = path;
    result.treeItem = row;
    tree->setResult(&result);
    tree->expandAll();
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    const QFontMetrics fm(tree->font());
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    const auto wrapsWhole = [&](QTreeWidgetItem* item) {
      const QRect cell = tree->visualItemRect(item);
      const int iconRoom = item->icon(0).isNull() ? 0 : tree->iconSize().width() + 2 * margin;
      const QRect need = fm.boundingRect(QRect(0, 0, cell.width() - 2 * margin - iconRoom, 100000),
                                         Qt::TextWordWrap, item->text(0));
      return cell.height() >= need.height();
    };
    const bool settled = guitest::spinUntil([&] { return wrapsWhole(signature) && wrapsWhole(row); }, 3000);
    shots.shoot(&wizard, QStringLiteral("verify-result-lines-") + QLatin1String(lang.code));
    EXPECT_TRUE(settled) << "row heights " << tree->visualItemRect(row).height() << ", "
                         << tree->visualItemRect(signature).height() << " at width "
                         << tree->visualItemRect(signature).width();
    EXPECT_FALSE(tree->horizontalScrollBar()->isVisible());
    EXPECT_EQ(status, signature->toolTip(0));
    EXPECT_EQ(path, row->toolTip(0));
    for (const std::string& f : guitest::itemFaults(tree))
      ADD_FAILURE() << f;
    wizard.hide();
  }
}

}  // namespace
