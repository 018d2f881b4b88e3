#include "settings/TSLUtils.h"

#include <QString>

#include <vector>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/DownloadTSLTask.h"
#include "src/src/tsl/tslapi.h"

namespace {

// More entries than territories can exist: an EU list that yields them is
// broken, and the walk over it ends there.
constexpr int kMaxLists = 1024;

struct ListEntry {
  QString code;
  QString url;
  long status;
  long timeDiff;
};

void log(const QString& line)
{
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->writeLog(line);
}

}  // namespace

TSLUtils::TSLUtils(QObject* parent) : QObject(parent) { pool.setMaxThreadCount(1); }

void TSLUtils::downloadTSLIntoContext(MRVctx* context, ProgressEmiter* emitter)
{
  int rc = mrvNetGetTSL("EU");
  if (rc != 0)
    log(QStringLiteral("TSLUtils::downloadTSLIntoContext mrvNetGetTSL(EU) error: ") + QString::number(rc));

  // The walk gives the entry after the code handed in; a null code starts it
  // and a null code returned ends it.
  std::vector<ListEntry> lists;
  const char* code = nullptr;
  for (;;) {
    const char* url = nullptr;
    int status = 0;
    long timeDiff = 0;
    rc = mrvEnumerateTSL(&code, &url, &status, &timeDiff);
    if (rc != 0) {
      log(QStringLiteral("TSLUtils::downloadTSLIntoContext mrvEnumerateTSL error: ") + QString::number(rc));
      break;
    }
    if (code == nullptr || *code == '\0')
      break;
    if (static_cast<int>(lists.size()) >= kMaxLists) {
      log(QStringLiteral("TSLUtils::downloadTSLIntoContext too many lists, the rest is passed over"));
      break;
    }
    lists.push_back({QString::fromUtf8(code), url != nullptr ? QString::fromUtf8(url) : QString(), status, timeDiff});
  }

  for (const ListEntry& entry : lists) {
    auto* task = new DownloadTSLTask;
    task->setCountryCode(entry.code);
    task->setUrl(entry.url);
    task->setStatus(entry.status);
    task->setTimeDiff(entry.timeDiff);
    task->setMrvCtx(context);
    task->setProgressEmiter(emitter);
    pool.start(task, 0);
  }
  auto* end = new EndDownloadTSLTask;
  end->setMrvCtx(context);
  end->setProgressEmiter(emitter);
  pool.start(end, 0);
}

void TSLUtils::waitForPool() { pool.waitForDone(-1); }
