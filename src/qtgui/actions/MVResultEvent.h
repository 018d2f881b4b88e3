#pragma once
// The events a worker posts to the dialog or page that started it: the
// task's results (1001) and the run's progress (1002), and the event that
// adds a task to a running queue (1007). The results live in the task record,
// so every copy of an event and every holder of the task sees one list.
// Also the progress reporter of the trusted-list downloads and the status
// record of one verified signature.
#include <QEvent>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <cstdint>

#include "engine/MVTaskParam.h"

class QTreeWidgetItem;

class MVResultEvent : public QEvent {
public:
  static constexpr Type kType = static_cast<Type>(1001);
  MVResultEvent() : QEvent(kType) {}
  MVResultEvent(const MVResultEvent& other) = default;
  MVResultEvent& operator=(const MVResultEvent& other) = default;
  ~MVResultEvent() override = default;

  // Appends (or, `atFront`, puts in front) a result with a new shared copy of
  // `text`; false, storing nothing, without a task.
  bool addResult(const int& code, const QString& text, MrvOpType opType, bool atFront);
  // The code of entry `index`; -20 without a task or outside the list.
  int getResultCode(int index) const;
  // A copy of entry `index` (sharing its text); outside the list `notFound`
  // is set and the result is {-20, operation 4, empty text}.
  MVTaskResult getResult(int index, bool& notFound) const;
  int getTaskResultsCount() const;
  // The texts of all entries in list order, joined without separator.
  QSharedPointer<QString> getRaport() const;

  // A subtree for the file's row of the processed-files tree; the tree adopts
  // it, the event never frees it.
  QTreeWidgetItem* treeItem = nullptr;
  QSharedPointer<MVTaskParam> task;
};

class ProgressBarEvent : public QEvent {
public:
  static constexpr Type kType = static_cast<Type>(1002);
  ProgressBarEvent() : QEvent(kType) {}
  ProgressBarEvent(const ProgressBarEvent& other) = default;
  ProgressBarEvent& operator=(const ProgressBarEvent& other) = default;
  ~ProgressBarEvent() override = default;

  void setValue(const int& v) { value = v; }
  void setFileName(const QString& name) { fileName = name; }

  std::int32_t value = 0;  // percent
  QString fileName;
  std::int32_t failure = 0;  // a code of the C interface a step failed with; 0: none
};

// Adds one task to a running queue of a one-page action dialog.
class MorvelanEventAddGuiTask : public QEvent {
public:
  static constexpr Type kType = static_cast<Type>(1007);
  MorvelanEventAddGuiTask() : QEvent(kType) {}
  ~MorvelanEventAddGuiTask() override = default;

  QSharedPointer<MVTaskParam> task;
};

// Reports the progress of the trusted-list downloads to one receiver: 0 after
// each download, 100 when the last one is done. The cancel flag and the
// receiver are set on the GUI thread and read by the download tasks on pool
// threads; once the receiver is set to null no further event reaches the old
// one.
class ProgressEmiter : public QObject {
  Q_OBJECT
public:
  explicit ProgressEmiter(QObject* parent = nullptr) : QObject(parent) {}
  // Not owned; the events go nowhere while it is null.
  void setEventReceiver(QObject* receiver)
  {
    QMutexLocker lock(&receiverMutex);
    eventReceiver = receiver;
  }
  void setCanceled(bool value) { canceled.store(value); }
  bool isCanceled() const { return canceled.load(); }

public Q_SLOTS:
  void emitProgress();
  void emitDone();
  // A step that failed with a code of the C interface, for the user to read.
  void emitFailure(int code);

private:
  void post(int value, int failure = 0);
  QMutex receiverMutex;
  QObject* eventReceiver = nullptr;
  std::atomic<bool> canceled{false};
};

// The status of one verified signature or countersignature as the GUI keeps
// it (stored in a QVariant under the meta-type name "GuiSignatureStatus").
struct GuiSignatureStatus {
  GuiSignatureStatus() = default;
  GuiSignatureStatus(long s, long f, long r, long t) : status(s), flags(f), reason(r), evidenceTime(t) {}

  std::int64_t status = 0;        // 1 not verifiable, 2 invalid, 3 not fully verified, 4 valid
  std::int64_t flags = 0;         // bit 0: the signer's certificate is qualified
  std::int64_t reason = 0;        // a code of the core's verification reason table
  std::int64_t evidenceTime = 0;  // seconds since 1970 UTC; > 0: evidential value before it
};
Q_DECLARE_METATYPE(GuiSignatureStatus)

// The meta-type id of GuiSignatureStatus, registered under its name (done
// once at start-up as well).
int guiSignatureStatusTypeId();
