#pragma once
// The question events a worker hands to the GUI thread through
// MrvGuiCtx::sendEvent, and the answered flag that ends the worker's wait.
//
// Each event carries pointers to the worker's answer variables. Its
// constructor writes the cancelled answer there first, so that an event that
// is never answered (no receiver, a receiver destroyed before delivery, a
// handler that ignores it) leaves the worker with "cancelled". The receiver's
// handler writes the answer and then calls setAnswered(); an event destroyed
// unanswered releases its worker as cancelled.
#include <QEvent>
#include <QFileInfo>
#include <QString>

#include <condition_variable>
#include <mutex>

// The worker's side of one question, guarded by the engine's eventMutex.
struct MVQuestionWait {
  std::mutex* mutex = nullptr;
  std::condition_variable* cond = nullptr;
  bool answered = false;
  bool cancelled = false;
};

class MVQuestionEvent : public QEvent {
public:
  ~MVQuestionEvent() override;
  MVQuestionEvent(const MVQuestionEvent&) = delete;
  MVQuestionEvent& operator=(const MVQuestionEvent&) = delete;

  // The handler has written the answer: sets the answered flag under the
  // engine's mutex and wakes the waiting worker. Later calls do nothing.
  void setAnswered();
  // Binds the event to a waiting worker (MrvGuiCtx::sendEvent).
  void attach(MVQuestionWait* wait) { wait_ = wait; }

protected:
  explicit MVQuestionEvent(Type type) : QEvent(type) {}

private:
  void finish(bool cancelled);
  MVQuestionWait* wait_ = nullptr;
  bool finished_ = false;
};

// 1003: an output exists; the answer is 0 "Przerwij" (also when closed),
// 1 "Zastąp", 2 "Zastąp wszystkie", 3 "Nie zastępuj", 4 "Zmień nazwę".
class ShowOverwriteExtQuestionDialogEvent : public MVQuestionEvent {
public:
  static constexpr Type kType = static_cast<Type>(1003);
  ShowOverwriteExtQuestionDialogEvent(const QFileInfo& file, int* answer, int hiddenButtons);
  QFileInfo file;
  int* answer;
  int hiddenButtons;
  // What "Nie zastępuj" does, where it does not skip the document (a
  // verification that writes no content); empty: the dialog's own text.
  QString leaveDescription;
};

// 1004: the new absolute path for an existing output; empty when cancelled.
class ShowRenameDialogEvent : public MVQuestionEvent {
public:
  static constexpr Type kType = static_cast<Type>(1004);
  ShowRenameDialogEvent(const QFileInfo& file, QString* newPath);
  QFileInfo file;
  QString* newPath;
};

// 1005: PIN entry; `result` receives the dialog's result (1 accepted), and the
// typed text is appended to `pin` when accepted.
class ShowPinDialogEvent : public MVQuestionEvent {
public:
  static constexpr Type kType = static_cast<Type>(1005);
  ShowPinDialogEvent(int profileType, int pinKinds, int* result, QString* pin, bool remoteToken);
  int profileType;
  int pinKinds;
  int* result;
  QString* pin;
  bool remoteToken;
};

// 1006: a message box; `result` receives the button pressed
// (QMessageBox::StandardButton, 0 when cancelled).
class ShowMessageBoxEvent : public MVQuestionEvent {
public:
  static constexpr Type kType = static_cast<Type>(1006);
  // `icon` and `buttons` are QMessageBox::Icon and QMessageBox::StandardButtons.
  ShowMessageBoxEvent(int icon, const QString& title, const QString& text, int buttons, int* result);
  int icon;
  QString title;
  QString text;
  int buttons;
  int* result;
};
