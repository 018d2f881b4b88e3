#pragma once
// The trusted-list downloads of the settings dialog, as tasks of a pool with
// one thread: one DownloadTSLTask per national list, then one
// EndDownloadTSLTask that reports the end. Both report through a
// ProgressEmiter (0 after each list, 100 at the end) and are deleted by the
// pool after run().
#include <QRunnable>
#include <QString>

struct MRVctx;
class ProgressEmiter;

class DownloadTSLTask : public QRunnable {
public:
  DownloadTSLTask();
  ~DownloadTSLTask() override = default;
  DownloadTSLTask(const DownloadTSLTask&) = delete;
  DownloadTSLTask& operator=(const DownloadTSLTask&) = delete;

  void setCountryCode(const QString& code) { countryCode = code; }
  void setUrl(const QString& address) { url = address; }
  void setStatus(long value) { status = value; }
  void setTimeDiff(long value) { timeDiff = value; }
  // Neither is owned; both must outlive the task.
  void setMrvCtx(MRVctx* context) { mrvCtx = context; }
  void setProgressEmiter(ProgressEmiter* emitter) { progressEmiter = emitter; }

  // Unless the run was cancelled: downloads and installs the list of the
  // country through the core, then reports 0. A failed download is reported
  // as any other; the core's code is not looked at.
  void run() override;

protected:
  // What the enumeration of the lists gave; run() needs only the code and
  // the emitter, the rest travels with the task.
  QString countryCode;
  QString url;
  long status = 0;
  long timeDiff = 0;
  MRVctx* mrvCtx = nullptr;
  ProgressEmiter* progressEmiter = nullptr;
};

class EndDownloadTSLTask : public DownloadTSLTask {
public:
  EndDownloadTSLTask() = default;

  // Reports 100, also after a cancel, so that the page always leaves its
  // progress state.
  void run() override;
};
