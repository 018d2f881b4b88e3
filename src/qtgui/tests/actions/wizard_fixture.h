#pragma once
// Doubles of the wizard tests: a worker that reports its task without the
// engine (optionally held at a gate until released, optionally doing the
// test's work first), its factory, a page that runs a queue of such tasks,
// and a wizard of three of them.
#include <QCoreApplication>
#include <QLabel>
#include <QMutex>
#include <QStackedWidget>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <vector>

#include "actions/BasicTypeWizardPage.h"
#include "actions/MVResultEvent.h"
#include "actions/MorvelanAbstractActionQThread.h"
#include "actions/MorvelanAbstractActionWizard.h"

namespace wizardtest {

// Holds workers until released; a worker passes once per open().
class Gate {
public:
  void close()
  {
    QMutexLocker lock(&mutex);
    open_ = false;
  }
  void open()
  {
    QMutexLocker lock(&mutex);
    open_ = true;
    cond.wakeAll();
  }
  void pass()
  {
    QMutexLocker lock(&mutex);
    ++waiting;
    while (!open_)
      cond.wait(&mutex);
  }
  std::atomic<int> waiting{0};

private:
  QMutex mutex;
  QWaitCondition cond;
  bool open_ = true;
};

// Posts a result (code 0) and the progress of its share, as a real worker
// does at its end.
class ReportingWorker : public MorvelanAbstractActionQThread {
public:
  ReportingWorker(QWidget* receiver, Gate* gate, std::function<void()> work = std::function<void()>())
      : MorvelanAbstractActionQThread(receiver), gate_(gate), work_(std::move(work))
  {
  }
  void run() override
  {
    if (gate_ != nullptr)
      gate_->pass();
    if (work_)
      work_();
    auto* result = new MVResultEvent;
    result->task = taskParams;
    result->addResult(0, QStringLiteral("done"), MRV_OP_VERIFY, true);
    auto* progress = new ProgressBarEvent;
    progress->setValue(progressValue(estimatedTime.load()));
    progress->setFileName(taskParams ? taskParams->input : QString());
    if (QObject* r = receiver.data()) {
      QCoreApplication::postEvent(r, result);
      QCoreApplication::postEvent(r, progress);
    } else {
      delete result;
      delete progress;
    }
  }

private:
  Gate* gate_;
  std::function<void()> work_;
};

class ReportingFactory : public MorvelanAbstractActionQThreadFactory {
public:
  ReportingFactory(Gate* gate, std::atomic<int>* created, std::function<void()> work = std::function<void()>())
      : gate_(gate), created_(created), work_(std::move(work))
  {
  }
  MorvelanAbstractActionQThread* createQThread(QWidget* receiver) override
  {
    ++*created_;
    return new ReportingWorker(receiver, gate_, work_);
  }

private:
  Gate* gate_;
  std::atomic<int>* created_;
  std::function<void()> work_;
};

// A page that runs `n` tasks over made-up paths; it counts its hooks.
class RunPage : public BasicTypeWizardPage {
public:
  explicit RunPage(QWidget* parent = nullptr) : BasicTypeWizardPage(parent) {}
  // `work` runs on each task's worker before it reports.
  void start(int n, Gate* gate, std::function<void()> work = std::function<void()>())
  {
    tasks.clear();
    for (int i = 0; i < n; ++i) {
      QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_VERIFY));
      t->input = QStringLiteral("/nowhere/file%1.sig").arg(i + 1);
      tasks.push_back(t);
    }
    setActionThreadFactory(new ReportingFactory(gate, &created, std::move(work)));
    runTasks(QStringLiteral("Praca :"));
  }
  void initializePage() override { ++initialized; }
  void displayResults() override
  {
    shown += results.size();
    BasicTypeWizardPage::displayResults();
  }
  std::size_t shown = 0;
  void validatePage() override { ++validated; }
  int initialized = 0;
  int validated = 0;
  std::atomic<int> created{0};
};

// Three run pages, each page's tasksFinished moving the wizard on and its
// results handed to the next page; the pages it was told of, in order.
class RunWizard : public MorvelanAbstractActionWizard {
public:
  RunWizard() : MorvelanAbstractActionWizard(nullptr)
  {
    for (int i = 0; i < 3; ++i) {
      auto* page = new RunPage;
      page->setObjectName(QStringLiteral("page%1").arg(i));
      runPages.push_back(page);
      pages()->addWidget(page);
      connect(page, &BasicTypeWizardPage::tasksFinished, this, &MorvelanAbstractActionWizard::nextPage);
      if (i > 0) {
        connect(runPages[i - 1], &BasicTypeWizardPage::resultSet, page, &BasicTypeWizardPage::setResult);
        connect(runPages[i - 1], &BasicTypeWizardPage::resultClear, page, &BasicTypeWizardPage::clearResult);
      }
    }
  }
  void initializePage(int index) override { told.push_back(index); }
  std::vector<RunPage*> runPages;
  std::vector<int> told;
};

}  // namespace wizardtest
