#include "mainwindow/MorvelanSignatureGui.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QMutex>
#include <QStyle>
#include <QStyleFactory>

#include "actions/ContrSignatureWizard.h"
#include "actions/DialogAddSignature.h"
#include "actions/DialogSign.h"
#include "actions/DialogTimestamp.h"
#include "cards/CardDiagnosticMainWindow.h"
#include "cards/Pkcs11Utils.h"
#include "documents/SignatureInfoDialog.h"
#include "documents/VerifySignatureWizard.h"
#include "engine/MrvGuiCtx.h"
#include "libut/Logger.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMainDialog.h"
#include "mainwindow/WindowPlacement.h"
#include "settings/Languages.h"
#include "viewers/DocumentViewDialog.h"

const LimitSingleInstance limitSingleInstance("MORVELAN_SIGNATURE_SINGLE_INSTANCE_MUTEX");

namespace {

// The operation of a two-character option's letter; false for a letter
// without one.
bool operationOfOption(char letter, MrvOpType& op)
{
  switch (letter) {
    case 'c': op = MRV_OP_COUNTERSIGN; return true;
    case 'd': op = MRV_OP_VERIFY; return true;
    case 'e': op = MRV_OP_PROTECT; return true;
    case 'p': op = MRV_OP_ADD_SIGNATURE; return true;
    case 't': op = MRV_OP_TIMESTAMP; return true;
    case 'u': op = MRV_OP_DECRYPT_VERIFY; return true;
    case 'x': op = MRV_OP_DOCUMENT_VIEW; return true;
    case 'z': op = MRV_OP_SIGNATURE_INFO; return true;
    default: return false;
  }
}

// The operations that open a window when files are named; protection has
// none.
bool hasCommandLineWindow(MrvOpType op)
{
  switch (op) {
    case MRV_OP_SIGN:
    case MRV_OP_VERIFY:
    case MRV_OP_DECRYPT_VERIFY:
    case MRV_OP_ADD_SIGNATURE:
    case MRV_OP_TIMESTAMP:
    case MRV_OP_COUNTERSIGN:
    case MRV_OP_SIGNATURE_INFO:
    case MRV_OP_DOCUMENT_VIEW:
      return true;
    default:
      return false;
  }
}

}  // namespace

MorvelanSignatureGui::MorvelanSignatureGui(int& argc, char** argv) : QApplication(argc, argv)
{
  setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  // A style named on the command line is the user's choice; otherwise the GTK
  // style gives way to Cleanlooks where that style exists.
  if (!arguments().contains(QStringLiteral("-style"))) {
    const QString current = style() != nullptr ? style()->objectName() : QString();
    if (current.compare(QStringLiteral("gtk"), Qt::CaseInsensitive) == 0 ||
        current.compare(QStringLiteral("gtk+"), Qt::CaseInsensitive) == 0) {
      if (QStyle* cleanlooks = QStyleFactory::create(QStringLiteral("Cleanlooks")))
        setStyle(cleanlooks);
    }
  }
  windowplacement::install();
  mrvGuiCtx->opType = MRV_OP_MAIN_WINDOW;
  parseArguments(argc, argv);
  connect(this, &QCoreApplication::aboutToQuit, this, &MorvelanSignatureGui::onAppClosing);
  refreshMutex = new QMutex;
}

MorvelanSignatureGui::~MorvelanSignatureGui()
{
  // The windows end their card workers with them; then every module the
  // process loaded is finalised before the program ends.
  releaseDialogs();
  delete p_mainDialog;
  p_mainDialog = nullptr;
  Pkcs11Utils::Instance().finalizeModules();
  delete refreshMutex;
}

void MorvelanSignatureGui::parseArguments(int& argc, char** argv)
{
  // Qt has taken its own options out of argv already.
  if (argc < 2)
    return;
  int first = 1;
  const QByteArray option(argv[1]);
  if (option.startsWith('-')) {
    MrvOpType op = MRV_OP_MAIN_WINDOW;
    if (option.size() != 2 || !operationOfOption(option.at(1), op)) {
      // Not an option of the program: no window, no file (a lone "-" is no
      // option, it opens the main window).
      if (option.size() > 1)
        unknownOption_ = option;
      return;
    }
    mrvGuiCtx->opType = op;
    first = 2;
  } else {
    mrvGuiCtx->opType = MRV_OP_SIGN;
  }
  // Every further argument is a file, also one that starts with "-"; the
  // dialogs check them.
  for (int i = first; i < argc; ++i)
    commandLineFiles_.append(QDir::fromNativeSeparators(QString::fromLocal8Bit(argv[i])));
}

void MorvelanSignatureGui::addLibraryPaths(const QString& programDir, const QString& systemLibDir)
{
  if (!programDir.isEmpty())
    addLibraryPath(programDir);
  if (QFileInfo::exists(systemLibDir))
    addLibraryPath(systemLibDir);
}

bool MorvelanSignatureGui::showGui()
{
  if (!unknownOption_.isEmpty())
    return false;
  const MrvOpType op = mrvGuiCtx->opType;
  // The home's language before the program's first text: the boxes and the
  // profile choice of the load below.
  MVGuiUtils::applyLanguage(MVGuiUtils::startLanguage(ConfManager::homeLanguage()));
  if (!mrvGuiCtx->load())
    return false;
  setLanguage(MVGuiUtils::startLanguage(mrvGuiCtx->getLanguageFromUserConfig()));
  if (limitSingleInstance.isAnotherInstanceRunning())
    return false;
  mrvGuiCtx->prepareProfile(false);
  // A failed initialisation has shown its reason; the window opens all the
  // same.
  mrvGuiCtx->init();
  const bool mainWindow = commandLineFiles_.isEmpty() || op == MRV_OP_MAIN_WINDOW;
  if (!mainWindow && !hasCommandLineWindow(op))
    return false;
  return openCommandLineWindow(op);
}

bool MorvelanSignatureGui::openCommandLineWindow(MrvOpType op)
{
  if (commandLineFiles_.isEmpty() || op == MRV_OP_MAIN_WINDOW) {
    p_mainDialog = new MorvelanMainDialog(nullptr);
    p_mainDialog->setApp(this);
    p_mainDialog->show();
    connect(p_mainDialog, &MorvelanMainDialog::dialogFinished, this, &MorvelanSignatureGui::actionAppClosing);
    connect(p_mainDialog, &MorvelanMainDialog::languageChanged, this, &MorvelanSignatureGui::setLanguage);
    return true;
  }
  if (op == MRV_OP_COUNTERSIGN || op == MRV_OP_VERIFY || op == MRV_OP_DECRYPT_VERIFY) {
    MorvelanAbstractActionWizard* wizard = nullptr;
    if (op == MRV_OP_COUNTERSIGN) {
      wizard = new ContrSignatureWizard(nullptr);
    } else {
      auto* verify = new VerifySignatureWizard(op, nullptr);
      verify->setForceVerifyAskPin(op == MRV_OP_DECRYPT_VERIFY);
      wizard = verify;
    }
    wizard->addFileList(commandLineFiles_);
    holdActionWizard(wizard, true);
    return true;
  }
  // The information and document-view windows take the first file only.
  if (op == MRV_OP_SIGNATURE_INFO) {
    auto* info = new SignatureInfoDialog(nullptr);
    p_infoDialog.reset(info);
    info->buildView(commandLineFiles_.front());
    holdInfoDialog(info);
    return true;
  }
  if (op == MRV_OP_DOCUMENT_VIEW) {
    auto* view = new DocumentViewDialog(nullptr);
    p_infoDialog.reset(view);
    view->setSignatureFile(commandLineFiles_.front());
    view->analyzeSignatureFile();
    holdInfoDialog(view);
    return true;
  }
  MorvelanAbstractActionDialog* dialog = nullptr;
  switch (op) {
    case MRV_OP_SIGN: dialog = new DialogSign(nullptr, -1, false); break;
    case MRV_OP_ADD_SIGNATURE: dialog = new DialogAddSignature(nullptr); break;
    case MRV_OP_TIMESTAMP: dialog = new DialogTimestamp(nullptr); break;
    default: return false;
  }
  dialog->addFileList(commandLineFiles_);
  holdActionDialog(dialog, true);
  return true;
}

void MorvelanSignatureGui::holdActionDialog(MorvelanAbstractActionDialog* dialog, bool endsProgram)
{
  p_actionDialog = dialog;
  dialog->setApp(this);
  dialog->show();
  if (endsProgram)
    connect(dialog, &QDialog::finished, this, &MorvelanSignatureGui::actionAppClosing);
  else
    connect(dialog, &QDialog::finished, this, &MorvelanSignatureGui::actionDialogClosed);
}

void MorvelanSignatureGui::holdActionWizard(MorvelanAbstractActionWizard* wizard, bool endsProgram)
{
  p_actionWizard = wizard;
  wizard->setApp(this);
  wizard->show();
  if (endsProgram)
    connect(wizard, &QDialog::finished, this, &MorvelanSignatureGui::actionAppClosing);
  else
    connect(wizard, &QDialog::finished, this, &MorvelanSignatureGui::actionDialogClosed);
}

void MorvelanSignatureGui::holdInfoDialog(QDialog* dialog)
{
  dialog->show();
  connect(dialog, &QDialog::finished, this, &MorvelanSignatureGui::actionAppClosing);
}

void MorvelanSignatureGui::startTimestampDialog()
{
  releaseDialogs();
  holdActionDialog(new DialogTimestamp(nullptr), false);
}

void MorvelanSignatureGui::startSignatureDialog(bool seal)
{
  releaseDialogs();
  holdActionDialog(new DialogSign(nullptr, lastSignDialogTop, seal), false);
}

void MorvelanSignatureGui::startXmlSignatureDialog()
{
  releaseDialogs();
  mrvGuiCtx->xmlSignatureMode = true;
  holdActionDialog(new DialogSign(nullptr, -1, false), false);
}

void MorvelanSignatureGui::startVerifyDialog()
{
  releaseDialogs();
  holdActionWizard(new VerifySignatureWizard(MRV_OP_VERIFY, nullptr), false);
}

void MorvelanSignatureGui::startContrSignatureWizard()
{
  releaseDialogs();
  holdActionWizard(new ContrSignatureWizard(nullptr), false);
}

void MorvelanSignatureGui::startCardDiagnosticDialog()
{
  releaseDialogs();
  try {
    p_cardDiagnosticWindow = new CardDiagnosticMainWindow(refreshMutex, nullptr);
    p_cardDiagnosticWindow->show();
  } catch (...) {
    // A window that cannot be built opens nothing; it has said why.
    p_cardDiagnosticWindow = nullptr;
  }
}

MorvelanMainDialog* MorvelanSignatureGui::mainDialog() const
{
  return p_mainDialog;
}

CardDiagnosticMainWindow* MorvelanSignatureGui::cardDiagnosticWindow() const
{
  return p_cardDiagnosticWindow;
}

void MorvelanSignatureGui::releaseDialogs()
{
  if (MorvelanAbstractActionDialog* dialog = p_actionDialog) {
    p_actionDialog = nullptr;
    dialog->disconnect(this);
    // From the dialog's own finished() (actionDialogClosed) QDialog::done
    // still runs on it after this returns: it goes when control is back in
    // the event loop. Elsewhere at once, so that its end of the engine's
    // per-run state comes before the next dialog starts.
    if (sender() == dialog)
      dialog->deleteLater();
    else
      delete dialog;
  }
  if (MorvelanAbstractActionWizard* wizard = p_actionWizard) {
    p_actionWizard = nullptr;
    wizard->disconnect(this);
    // As for the dialog: from its own finished() it goes later.
    if (sender() == wizard)
      wizard->deleteLater();
    else
      delete wizard;
  }
  delete p_cardDiagnosticWindow;
  p_cardDiagnosticWindow = nullptr;
  p_infoDialog.reset();
}

void MorvelanSignatureGui::actionDialogClosed(int result)
{
  (void)result;
  if (auto* sign = qobject_cast<DialogSign*>(p_actionDialog))
    lastSignDialogTop = sign->geometry().y();
  Logger& log = Logger::get();
  log.info("MorvelanSignatureGui::actionDialogClosed start");
  if (p_mainDialog == nullptr) {
    log.error("MorvelanSignatureGui::actionDialogClosed p_mainDialog == NULL");
    quit();
    return;
  }
  releaseDialogs();
  mrvGuiCtx->xmlSignatureMode = false;
  log.error("MorvelanSignatureGui::actionDialogClosed setting p_mainDialogVisible");
  p_mainDialog->setMainWindowVisible(true);
}

void MorvelanSignatureGui::actionAppClosing()
{
  quit();
}

void MorvelanSignatureGui::setLanguage(QString code)
{
  MVGuiUtils::applyLanguage(code);
  if (mrvGuiCtx->settings != nullptr && !mrvGuiCtx->settings->saveLanguageToSignerUserConfig(code))
    QMessageBox::critical(nullptr, appDisplayName(),
                          tr("Nie udało się zapisać ustawień.\n%1").arg(mrvGuiCtx->settings->lastSaveError),
                          QMessageBox::Ok);
}

void MorvelanSignatureGui::onAppClosing()
{
  mrvGuiCtx->savePinPolicy();
  mrvGuiCtx->resetGuiContext();
  mrvGuiCtx->deinit(false);
  Pkcs11Utils::Instance().deinitLibrary();
}
