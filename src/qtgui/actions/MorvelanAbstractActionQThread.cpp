#include "actions/MorvelanAbstractActionQThread.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>
#include <QObject>
#include <QTreeWidgetItem>
#include <QWidget>

#include <climits>
#include <cmath>
#include <exception>
#include <mutex>

#include "actions/MVResultEvent.h"
#include "documents/QuestionEvents.h"
#include "engine/MrvGuiCtx.h"
#include "engine/MVWorkerThreads.h"
#include "engine/ThreadHandoff.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/ConfManager.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/zirizbuffer.h"

namespace {

// A code of a step that ends the task: errors, and -1 (skipped) taken as
// unsigned.
bool endsTask(int code) { return static_cast<unsigned>(code) > 10; }

constexpr int kFileItemType = 1002;
constexpr int kWrongPin = 46;
constexpr int kWrongRootsPin = 146;
constexpr int kSigningPinMissing = 35;
constexpr int kCancelled = -23;

QTreeWidgetItem* fileItem(const MVTaskParam& task, bool redIcon)
{
  auto* item = new QTreeWidgetItem(kFileItemType);
  item->setText(0, task.input);
  if (redIcon)
    item->setIcon(0, QIcon(QStringLiteral(":/images/images/doc_red.png")));
  return item;
}

QTreeWidgetItem* withChild(QTreeWidgetItem* parent, const QString& text)
{
  auto* child = new QTreeWidgetItem(0);
  child->setText(0, text);
  parent->addChild(child);
  return parent;
}

QString skipText() { return QObject::tr("Dokument pominięty na żądanie użytkownika"); }

// The item of a skipped task by the run's operation; null where none is shown.
QTreeWidgetItem* skipItem(const MVTaskParam& task, MrvOpType op)
{
  switch (op) {
  case MRV_OP_VERIFY:
  case MRV_OP_DECRYPT_VERIFY:
    return withChild(fileItem(task, true), skipText());
  case MRV_OP_ADD_LONG:
  case MRV_OP_ADD_ARCHIVE:
    return withChild(fileItem(task, false), skipText());
  case MRV_OP_PROTECT:
  case MRV_OP_ADD_SIGNATURE:
  case MRV_OP_TIMESTAMP:
  case MRV_OP_COUNTERSIGN: {
    auto* item = new QTreeWidgetItem(0);
    item->setText(0, skipText());
    return item;
  }
  default:
    return nullptr;
  }
}

// The item of a failed file preparation by the run's operation; null where
// the code and report text alone tell it.
QTreeWidgetItem* errorItem(const MVTaskParam& task, MrvOpType op, const QString& errorText)
{
  switch (op) {
  case MRV_OP_VERIFY:
  case MRV_OP_DECRYPT_VERIFY:
    return withChild(fileItem(task, true), QObject::tr("Błąd weryfikacji podpisu: ") + errorText);
  case MRV_OP_ADD_LONG:
    return withChild(fileItem(task, false), QObject::tr("Błąd tworzenia postaci LONG: ") + errorText);
  case MRV_OP_ADD_ARCHIVE:
    return withChild(fileItem(task, false), QObject::tr("Błąd tworzenia postaci archiwalnej: ") + errorText);
  default:
    return nullptr;
  }
}

// Puts `item` into the event; an item of an earlier attempt of the same task
// is replaced.
void setItem(MVResultEvent* event, QTreeWidgetItem* item)
{
  if (item == nullptr)
    return;
  delete event->treeItem;
  event->treeItem = item;
}

}  // namespace

MorvelanAbstractActionQThread::MorvelanAbstractActionQThread(QWidget* r) : receiver(r) { setAutoDelete(true); }

MorvelanAbstractActionQThread::~MorvelanAbstractActionQThread() = default;

int MorvelanAbstractActionQThread::task(QSharedPointer<MVTaskParam>, MVResultEvent*) { return 0; }

int MorvelanAbstractActionQThread::progressValue(double share)
{
  if (std::isnan(share))
    return 0;
  if (share >= static_cast<double>(INT_MAX))
    return INT_MAX;
  if (share <= static_cast<double>(INT_MIN))
    return INT_MIN;
  return static_cast<int>(share);
}

int MorvelanAbstractActionQThread::fileOperationsBegin(QSharedPointer<MVTaskParam> t, MVResultEvent* event)
{
  MrvGuiCtx* engine = mrvGuiCtx;
  if (engine == nullptr || t.isNull())
    return -20;
  auto skipped = [&] { return t->skip || engine->skipAllExisting.load(); };
  if (!skipped()) {
    const int code = engine->fileOperationsBegin(t);
    if (endsTask(code)) {
      setItem(event, errorItem(*t, engine->opType, engine->getErrorText(code)));
      return code;
    }
    // The preparation may have skipped the task or cancelled the run itself.
    if (!skipped())
      return code;
    // A task skipped now leaves no working file behind.
    engine->removeWorkingFiles(t);
  }
  setItem(event, skipItem(*t, engine->opType));
  return -1;
}

int MorvelanAbstractActionQThread::fileOperationsEnd(QSharedPointer<MVTaskParam> t, MVResultEvent*)
{
  MrvGuiCtx* engine = mrvGuiCtx;
  if (engine == nullptr || t.isNull())
    return -20;
  return engine->fileOperationsEnd(t);
}

int MorvelanAbstractActionQThread::runSteps(MVResultEvent* event, bool& prepared)
{
  MrvGuiCtx* engine = mrvGuiCtx;
  auto wrongPin = [&](int code) {
    QString text;
    if (code == kSigningPinMissing) {
      text = QObject::tr("Brak Pinu tokenu do podpisu!");
    } else {
      engine->clearPinInt();
      text = QObject::tr("Błędny Pin!");
    }
    int answer = 0;
    engine->sendEvent(new ShowMessageBoxEvent(QMessageBox::Critical, appDisplayName(), text,
                                              QMessageBox::Ok, &answer));
  };
  for (;;) {
    int code = 0;
    if (coreCtx != nullptr) {
      // The tasks of a concurrent run put the kept PIN into their contexts
      // one after the other: a question, should one come, is asked once.
      static std::mutex pinsInTurn;
      std::lock_guard<std::mutex> inTurn(pinsInTurn);
      code = engine->askAndStorePins(false);
    } else {
      code = engine->askAndStorePins(false);
    }
    if (code == kWrongPin) {
      // A key file's password that does not open it: the question again.
      wrongPin(code);
      continue;
    }
    if (endsTask(code)) {
      if (code != -1)
        return code;
      // The PIN question was closed: the task is reported as skipped.
      taskParams->skip = true;
    }
    code = fileOperationsBegin(taskParams, event);
    if (endsTask(code))
      return code;
    prepared = true;
    // A run cancelled meanwhile does no further work.
    if (engine->cancelRequested.load())
      return kCancelled;
    code = task(taskParams, event);
    if (code == kWrongPin || code == kWrongRootsPin || code == kSigningPinMissing) {
      // The failed attempt's working files go; the next attempt prepares
      // its own.
      engine->removeWorkingFiles(taskParams);
      prepared = false;
      wrongPin(code);
      continue;
    }
    // A task that the cancel stopped inside the core says so.
    if (endsTask(code))
      return engine->cancelRequested.load() ? kCancelled : code;
    code = fileOperationsEnd(taskParams, event);
    if (!endsTask(code))
      prepared = false;
    return code;
  }
}

void MorvelanAbstractActionQThread::run()
{
  mvworkers::markThread();
  MrvGuiCtx* engine = mrvGuiCtx;
  // Counted until the end of run(): the engine's session is not ended
  // while this worker may still use it.
  const MrvGuiCtx::RunningWorker running(engine);
  auto* result = new MVResultEvent;
  result->task = taskParams;
  // Every core call of the task, its report and logout included, goes to
  // the task's own context; the events are posted after its last use.
  const MrvGuiCtx::CoreScope core(coreCtx);
  int code = -20;
  bool prepared = false;
  QString reportText;
  MrvOpType op = taskParams.isNull() ? MRV_OP_MAIN_WINDOW : taskParams->opType;

  if (engine != nullptr && !taskParams.isNull()) {
    // A failure text the core kept from before the task is not this task's:
    // its error texts show only what its own calls keep.
    ZirizTextBuffer::getInstance()->setZirizTxt("");
    // Nor is the report of the task before it on this thread.
    engine->resetReportText();
    // Any exception of a step ends the task as an internal error; the events
    // below are posted in every case, so the queue moves on.
    try {
      code = runSteps(result, prepared);
    } catch (const std::exception&) {
      code = -20;
    } catch (...) {
      code = -20;
    }
    try {
      // A failed, stopped or unfinished task leaves no working files behind.
      if (prepared)
        engine->removeWorkingFiles(taskParams);
      bool logout = false;
      {
        std::lock_guard<std::recursive_mutex> lock(engine->pinMutex);
        logout = engine->settings != nullptr && engine->settings->GuiPinQueryType == ConfManager::PinAskEveryTime;
      }
      if (logout && engine->ctx != nullptr)
        mrvLogoutDevice(engine->ctx);
      reportText = engine->getMrvReportText();
      op = engine->opType;
    } catch (...) {
      if (code >= 0 && code <= 10)
        code = -20;
    }
  }
  result->addResult(code, reportText, op, true);

  auto* progress = new ProgressBarEvent;
  progress->setValue(progressValue(estimatedTime.load()));
  if (!taskParams.isNull())
    progress->setFileName(taskParams->chosenInput.isEmpty() ? taskParams->input : taskParams->chosenInput);

  if (engine != nullptr) {
    // Through the engine's relay, which looks at the receiver on the GUI
    // thread: the receiver may be destroyed there at any time.
    engine->postEventTo(receiver, result);
    engine->postEventTo(receiver, progress);
    return;
  }
  QObject* to = receiver.data();
  if (to == nullptr) {
    delete result->treeItem;
    delete result;
    delete progress;
    return;
  }
  threadhandoff::Sending sending;
  QCoreApplication::postEvent(to, result, Qt::NormalEventPriority);
  QCoreApplication::postEvent(to, progress, Qt::NormalEventPriority);
}

MorvelanAbstractActionQThread* MorvelanAbstractActionQThreadFactory::createQThread(QWidget*) { return nullptr; }
