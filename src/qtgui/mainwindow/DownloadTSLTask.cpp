#include "mainwindow/DownloadTSLTask.h"

#include <QByteArray>

#include "actions/MVResultEvent.h"
#include "engine/MVWorkerThreads.h"
#include "src/src/tsl/tslapi.h"

DownloadTSLTask::DownloadTSLTask() { setAutoDelete(true); }

void DownloadTSLTask::run()
{
  mvworkers::markThread();
  if (progressEmiter != nullptr && progressEmiter->isCanceled())
    return;
  const QByteArray code = countryCode.toUtf8();
  (void)mrvNetGetTSL(code.constData());
  if (progressEmiter != nullptr)
    progressEmiter->emitProgress();
}

void EndDownloadTSLTask::run()
{
  mvworkers::markThread();
  if (progressEmiter != nullptr)
    progressEmiter->emitDone();
}
