#include "documents/QuestionEvents.h"

MVQuestionEvent::~MVQuestionEvent() { finish(true); }

void MVQuestionEvent::setAnswered() { finish(false); }

void MVQuestionEvent::finish(bool cancelled)
{
  if (wait_ == nullptr || finished_)
    return;
  finished_ = true;
  // The worker may return and drop its wait record as soon as the mutex is
  // released: nothing of it is touched after the locker ends.
  std::lock_guard<std::mutex> lock(*wait_->mutex);
  wait_->answered = true;
  wait_->cancelled = cancelled;
  wait_->cond->notify_all();
}

ShowOverwriteExtQuestionDialogEvent::ShowOverwriteExtQuestionDialogEvent(const QFileInfo& f, int* a, int hidden)
    : MVQuestionEvent(kType), file(f), answer(a), hiddenButtons(hidden)
{
  if (answer)
    *answer = 0;
}

ShowRenameDialogEvent::ShowRenameDialogEvent(const QFileInfo& f, QString* path)
    : MVQuestionEvent(kType), file(f), newPath(path)
{
  if (newPath)
    newPath->clear();
}

ShowPinDialogEvent::ShowPinDialogEvent(int type, int kinds, int* r, QString* p, bool remote)
    : MVQuestionEvent(kType), profileType(type), pinKinds(kinds), result(r), pin(p), remoteToken(remote)
{
  if (result)
    *result = 0;
}

ShowMessageBoxEvent::ShowMessageBoxEvent(int i, const QString& ti, const QString& te, int b, int* r)
    : MVQuestionEvent(kType), icon(i), title(ti), text(te), buttons(b), result(r)
{
  if (result)
    *result = 0;
}
