#include "actions/MVResultEvent.h"

#include <QCoreApplication>

bool MVResultEvent::addResult(const int& code, const QString& text, MrvOpType opType, bool atFront)
{
  if (task.isNull())
    return false;
  MVTaskResult r;
  r.code = code;
  r.opType = opType;
  r.text = QSharedPointer<QString>::create(text);
  if (atFront)
    task->taskResults.prepend(r);
  else
    task->taskResults.append(r);
  return true;
}

int MVResultEvent::getResultCode(int index) const
{
  if (task.isNull() || index < 0 || index >= task->taskResults.size())
    return -20;
  return task->taskResults.at(index).code;
}

MVTaskResult MVResultEvent::getResult(int index, bool& notFound) const
{
  if (task.isNull() || index < 0 || index >= task->taskResults.size()) {
    notFound = true;
    MVTaskResult r;
    r.code = -20;
    r.opType = MRV_OP_MAIN_WINDOW;
    r.text = QSharedPointer<QString>::create();
    return r;
  }
  notFound = false;
  return task->taskResults.at(index);
}

int MVResultEvent::getTaskResultsCount() const
{
  return task.isNull() ? 0 : task->taskResults.size();
}

QSharedPointer<QString> MVResultEvent::getRaport() const
{
  auto out = QSharedPointer<QString>::create();
  if (task.isNull())
    return out;
  for (const MVTaskResult& r : task->taskResults)
    if (!r.text.isNull())
      out->append(*r.text);
  return out;
}

void ProgressEmiter::post(int value, int failure)
{
  QMutexLocker lock(&receiverMutex);
  if (eventReceiver == nullptr)
    return;
  auto* e = new ProgressBarEvent;
  e->setValue(value);
  e->failure = failure;
  QCoreApplication::postEvent(eventReceiver, e, Qt::NormalEventPriority);
}

void ProgressEmiter::emitProgress() { post(0); }
void ProgressEmiter::emitDone() { post(100); }
void ProgressEmiter::emitFailure(int code) { post(0, code); }

int guiSignatureStatusTypeId()
{
  static const int id = qRegisterMetaType<GuiSignatureStatus>("GuiSignatureStatus");
  return id;
}

namespace {
// The engine stores the record in tree items before any code asks for its id.
[[maybe_unused]] const int registeredAtStart = guiSignatureStatusTypeId();
}  // namespace
