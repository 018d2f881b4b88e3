#pragma once
// The events a worker posts to the dialog or page that started it: the
// task's results (1001) and the run's progress (1002). The results live in
// the task record, so every copy of an event and every holder of the task
// sees one list.
#include <QEvent>
#include <QSharedPointer>
#include <QString>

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
};
