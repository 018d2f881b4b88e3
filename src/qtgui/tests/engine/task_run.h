#pragma once
// The dialog's side of a whole run through workers, for end-to-end tests:
// the queue started one task at a time on the global thread pool (the next
// one when the previous one's progress event arrives), the questions
// answered from prepared answers, and what the workers reported, in order.
#include <QDialog>
#include <QThreadPool>
#include <QTreeWidgetItem>
#include <QWidget>

#include <functional>
#include <list>
#include <vector>

#include <gtest/gtest.h>

#include "actions/MVResultEvent.h"
#include "actions/MorvelanAbstractActionQThread.h"
#include "documents/QuestionEvents.h"
#include "engine/MVTaskParam.h"

namespace tasktest {

// The dialog's part of a run: the queue, the worker factory, the answers to
// the questions and what the workers reported, in order.
class TaskRun : public QWidget {
public:
  explicit TaskRun(MorvelanAbstractActionQThreadFactory* factory) : factory_(factory) {}

  std::list<QSharedPointer<MVTaskParam>> queue;
  // Answers to the overwrite questions, in order; the rename answers.
  std::vector<int> overwriteAnswers;
  QStringList renameAnswers;
  // Called on the GUI thread before task `i` (0-based) starts, and when the
  // overwrite question of task `i` comes (before it is answered).
  std::function<void(int)> beforeTask;
  std::function<void(int)> onOverwrite;
  QString password;

  struct Progress {
    int value;
    QString fileName;
  };
  std::vector<Progress> progress;
  std::vector<QSharedPointer<MVTaskParam>> results;  // the tasks of the result events
  std::vector<QString> overwriteAsked;               // the files the questions named
  bool done = false;
  int pinQuestions = 0;

  void start()
  {
    total_ = static_cast<int>(queue.size());
    startNext();
  }

  bool event(QEvent* e) override
  {
    switch (static_cast<int>(e->type())) {
      case 1001: {
        auto* r = static_cast<MVResultEvent*>(e);
        results.push_back(r->task);
        delete r->treeItem;  // the files tree would adopt it
        r->treeItem = nullptr;
        return true;
      }
      case 1002: {
        auto* p = static_cast<ProgressBarEvent*>(e);
        progress.push_back({p->value, p->fileName});
        startNext();
        return true;
      }
      case 1003: {
        auto* q = static_cast<ShowOverwriteExtQuestionDialogEvent*>(e);
        overwriteAsked.push_back(q->file.absoluteFilePath());
        if (onOverwrite)
          onOverwrite(started_ - 1);
        *q->answer = next_ < overwriteAnswers.size() ? overwriteAnswers[next_++] : 0;
        q->setAnswered();
        return true;
      }
      case 1004: {
        auto* q = static_cast<ShowRenameDialogEvent*>(e);
        *q->newPath = renameAnswers.isEmpty() ? QString() : renameAnswers.takeFirst();
        q->setAnswered();
        return true;
      }
      case 1005: {
        auto* q = static_cast<ShowPinDialogEvent*>(e);
        ++pinQuestions;
        *q->result = QDialog::Accepted;
        q->pin->append(password);
        q->setAnswered();
        return true;
      }
      case 1006: {
        auto* q = static_cast<ShowMessageBoxEvent*>(e);
        ADD_FAILURE() << "message: " << q->text.toStdString();
        *q->result = 0;
        q->setAnswered();
        return true;
      }
      default:
        return QWidget::event(e);
    }
  }

private:
  void startNext()
  {
    if (queue.empty()) {
      done = true;
      return;
    }
    QSharedPointer<MVTaskParam> task = queue.front();
    queue.pop_front();
    if (beforeTask)
      beforeTask(started_);
    ++started_;
    MorvelanAbstractActionQThread* worker = factory_->createQThread(this);
    worker->setTaskParams(task);
    double share = 100.0 * started_ / total_;
    worker->setEstimatedTime(share);
    QThreadPool::globalInstance()->start(worker);
  }

  MorvelanAbstractActionQThreadFactory* factory_;
  std::size_t next_ = 0;
  int total_ = 0;
  int started_ = 0;
};

}  // namespace tasktest
