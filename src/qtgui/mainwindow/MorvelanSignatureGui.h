#pragma once
// The signing program's application object: it reads the command line into
// the engine's operation type and a file list, loads the settings, the
// language and the signing profile through the engine, and opens the first
// window. It owns the two translators of the user interface and the one
// action dialog, wizard or card diagnostics window open at a time.
#include <QApplication>
#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include "engine/MVTaskParam.h"
#include "mainwindow/LimitSingleInstance.h"

class CardDiagnosticMainWindow;
class MorvelanAbstractActionDialog;
class MorvelanAbstractActionWizard;
class MorvelanMainDialog;
class QDialog;
class QMutex;

// The signing program's guard ("MORVELAN_SIGNATURE_SINGLE_INSTANCE_MUTEX").
extern const LimitSingleInstance limitSingleInstance;

class MorvelanSignatureGui : public QApplication {
  Q_OBJECT

public:
  // Builds the application (Qt takes its own options out of argc and argv)
  // and reads the rest of the command line; the engine must exist.
  MorvelanSignatureGui(int& argc, char** argv);
  ~MorvelanSignatureGui() override;

  // Settings, language and profile, then the first window; false when
  // nothing was shown and the program must end.
  bool showGui();
  // Destroys the open action dialog, wizard and card diagnostics window and
  // drops the information dialog.
  void releaseDialogs();

  // Operations of the main window's button panel: each releases the open
  // dialogs first and opens its own, modeless, given the application.
  void startTimestampDialog();
  // The signing dialog at the height where the last one was closed; the
  // seal variant when `seal`.
  void startSignatureDialog(bool seal);
  // The signing dialog in the engine's XML-signature mode, at its default
  // position.
  void startXmlSignatureDialog();
  // The verification wizard and the counter-signature wizard.
  void startVerifyDialog();
  void startContrSignatureWizard();
  // The card diagnostics window on the module the card check left loaded.
  void startCardDiagnosticDialog();

  // The main window, null before showGui opened it or for a command-line
  // operation; the open card diagnostics window, null when none.
  MorvelanMainDialog* mainDialog() const;
  CardDiagnosticMainWindow* cardDiagnosticWindow() const;

  // The files named on the command line, in their order.
  const QStringList& commandLineFiles() const { return commandLineFiles_; }
  // The first argument when it starts with "-" but is no option of the
  // program (a usage error: showGui shows nothing), else empty.
  const QByteArray& unknownOption() const { return unknownOption_; }

  // The library search path as the program sets it before its application
  // object exists: the program's own folder, then `systemLibDir` when that
  // exists. Never the working directory, from which Qt would load plugins.
  static void addLibraryPaths(const QString& programDir,
                              const QString& systemLibDir = QStringLiteral("/opt/morvelan_signer/lib"));

public Q_SLOTS:
  void actionDialogClosed(int result);
  void actionAppClosing();
  void setLanguage(QString code);
  void onAppClosing();

private:
  void parseArguments(int& argc, char** argv);
  // Opens the window of the remembered operation: the main window when no
  // file was named or the operation is the main window's, else the action
  // dialog or wizard of the operation with the files. False when nothing
  // opened.
  bool openCommandLineWindow(MrvOpType op);
  // Takes `dialog` as the open action dialog: gives it the application and
  // shows it; its end quits the program (`endsProgram`, a command-line
  // start) or goes to actionDialogClosed.
  void holdActionDialog(MorvelanAbstractActionDialog* dialog, bool endsProgram);
  // The same for a wizard, held in p_actionWizard.
  void holdActionWizard(MorvelanAbstractActionWizard* wizard, bool endsProgram);
  // Shows a command-line information or document-view window (held in
  // p_infoDialog); its end quits the program.
  void holdInfoDialog(QDialog* dialog);

  QStringList commandLineFiles_;
  QByteArray unknownOption_;
  MorvelanMainDialog* p_mainDialog = nullptr;
  MorvelanAbstractActionDialog* p_actionDialog = nullptr;
  MorvelanAbstractActionWizard* p_actionWizard = nullptr;
  CardDiagnosticMainWindow* p_cardDiagnosticWindow = nullptr;
  QSharedPointer<QDialog> p_infoDialog;
  QMutex* refreshMutex = nullptr;
  int lastSignDialogTop = -1;
};
