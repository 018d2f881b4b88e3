#pragma once
// The trusted-list utilities of the settings dialog: the download of every
// national list on a pool of its own with one thread, so that the lists are
// fetched strictly one after another in the order they were queued.
#include <QObject>
#include <QThreadPool>

struct MRVctx;
class ProgressEmiter;

class TSLUtils : public QObject {
  Q_OBJECT
public:
  explicit TSLUtils(QObject* parent = nullptr);
  // Waits until every queued task has run (the pool's destructor does).
  ~TSLUtils() override = default;
  TSLUtils(const TSLUtils&) = delete;
  TSLUtils& operator=(const TSLUtils&) = delete;

  // Downloads the EU list of lists on the calling thread, then queues one
  // DownloadTSLTask per national list it names and one EndDownloadTSLTask,
  // and returns. Failures are only logged: the end task is queued whatever
  // happened, so `emitter` always gets its 100. The context and the emitter
  // are not owned and must outlive the queued tasks.
  void downloadTSLIntoContext(MRVctx* context, ProgressEmiter* emitter);

  // Blocks until the pool has run every queued task (no time limit).
  void waitForPool();

private:
  QThreadPool pool;
};
