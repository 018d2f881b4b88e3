#pragma once
// The main window's panel of large picture buttons: one group (basic,
// advanced, cards) at a time; each click opens an action dialog through the
// application object, a card window after a card check, a companion program
// or the time-stamp service's login data.
#include <QGroupBox>
#include <QMetaObject>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <future>
#include <memory>

class PleaseWaitDialog;
class QEvent;
class QMessageBox;
class QPushButton;
class Ui_MorvelanMainGBox;

class MorvelanMainGBox : public QGroupBox {
  Q_OBJECT
public:
  explicit MorvelanMainGBox(QWidget* parent = nullptr);
  ~MorvelanMainGBox() override;

  // The application object (MorvelanSignatureGui), not owned.
  void setApp(QObject* app);

  // While the button's preferred width is above 150 pixels, its font gets
  // one point smaller.
  static void checkButtonSize(QPushButton* button);

  // Runs on a worker of the global pool: loads the profile's PKCS#11 modules
  // one after another until one shows a card (true; that module stays loaded
  // in Pkcs11Utils). Reaches the GUI thread only through the signals.
  bool checkIfCardIsAvailable();

  // The folder the companion programs are started from; tests point it
  // elsewhere. An empty folder restores the installed one.
  static void setProgramsFolder(const QString& folder);
  static QString programsFolder();

public Q_SLOTS:
  // 1 basic, 0 advanced, 2 cards; any other value changes nothing.
  void showView(int view);

  void on_SignatureButton_clicked();
  void on_SealButton_clicked();
  void on_VerifySignatureButton_clicked();
  void on_ContrSignatureButton_clicked();
  void on_TimestampButton_clicked();
  void on_ChangePinButton_clicked();
  void on_UnlockCardButton_clicked();
  void on_TimeStampLoginButton_clicked();
  void on_XmlSignatureButton_clicked();
  void on_CardDiagnosticButton_clicked();
  void on_RezedeButton_clicked();
  void on_TolvoActivationButton_clicked();

  void on_startCardDiagnosticDialog();
  void on_startChangeTokenPinWindow();
  void on_showCritical(QString title, QString text);
  void on_showWarning(QString title, QString text);
  void on_showMorvelanMessageBox(QString title, QString text);
  void on_showWait();
  void on_hideWait();

Q_SIGNALS:
  void mainWindowVisibleRequest(bool visible);
  void finishedCheckIfCardIsAvaliable();
  void showCritical(QString title, QString text);
  void showWarning(QString title, QString text);
  void showMorvelanMessageBox(QString title, QString text);
  void showWait();
  void hideWait();

protected:
  void changeEvent(QEvent* event) override;

private:
  // Profile loaded, core context open and a PKCS#11 profile; otherwise the
  // refusal is shown (through showCritical when `viaSignal`) and false.
  bool cardProfileReady(bool viaSignal);
  // Starts a card check whose success runs `open` on the GUI thread.
  void startCardCheck(void (MorvelanMainGBox::*open)());
  void endCardCheck();
  bool startCompanion(const char* program);
  // What the check shows arrives queued; while one of its boxes is open,
  // later steps wait for it to close, so that the user sees them in the
  // order the check sent them (a box over a box, or a window over an
  // unanswered box, would reverse it).
  void inOrder(std::function<void()> step);
  void runBox(QMessageBox& box);
  void hideWaitNow();

  std::unique_ptr<Ui_MorvelanMainGBox> ui;
  QObject* app = nullptr;
  PleaseWaitDialog* waitDialog = nullptr;
  QMetaObject::Connection cardCheckBinding;
  // The running (or last) card check; waited for before the panel goes.
  std::future<bool> cardCheck;
  // The card checks' thread: the panel's own, ended with it, so that no
  // thread that called a module outlives the panel.
  QThreadPool cardCheckPool;
  bool boxOpen = false;
  std::deque<std::function<void()>> deferred;
};
