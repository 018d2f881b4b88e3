#pragma once
// The trusted-list utilities of the settings dialog: the table of country
// names, the download of every national list on a pool of its own with one
// thread (so that the lists are fetched strictly one after another in the
// order they were queued), and the model of the list view.
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>

struct MRVctx;
class ProgressEmiter;
class QStandardItemModel;

// The state of one national list as the core reports it.
enum TslListStatus : std::int64_t {
  TslListMissing = 0,    // no file in the trusted-list cache
  TslListLoaded = 1,     // loaded in the trusted-list manager
  TslListNotLoaded = 2,  // its file is cached, the list is not loaded
};

// The record of one national list; copied as a value into the model.
class TslListInfo : public QObject {
  Q_OBJECT
public:
  TslListInfo() = default;
  TslListInfo(const TslListInfo& other);
  TslListInfo& operator=(const TslListInfo& other);
  ~TslListInfo() override = default;

  void setCountryCode(const QString& code) { countryCode = code; }
  void setUrl(const QString& address) { url = address; }
  void setStatus(std::int64_t value) { status = value; }
  void setTimeDiff(std::int64_t value) { timeDiff = value; }

  QString countryCode;
  QString url;
  std::int64_t status = TslListMissing;
  // Seconds since the list's file was last written; -1 when unknown.
  std::int64_t timeDiff = -1;
};
Q_DECLARE_METATYPE(TslListInfo)

class TSLUtils : public QObject {
  Q_OBJECT
public:
  // The item data role under which the model keeps each row's TslListInfo.
  static constexpr int kTslListInfoRole = Qt::UserRole + 18;

  explicit TSLUtils(QObject* parent = nullptr);
  // Waits until every queued task has run (the pool's destructor does).
  ~TSLUtils() override = default;
  TSLUtils(const TSLUtils&) = delete;
  TSLUtils& operator=(const TSLUtils&) = delete;

  // `name` becomes the country's name (empty for a code the table lacks);
  // true when it is not empty.
  bool getCountryNameForCountyCode(const QString& code, QString& name) const;
  // `text` becomes the shown text of a list state.
  static void getTslListStatusDescription(std::int64_t status, QString& text);

  // Downloads the EU list of lists on the calling thread (a worker: it
  // can take as long as the network), then queues one
  // DownloadTSLTask per national list it names and one EndDownloadTSLTask,
  // and returns. A failed EU list is posted to `emitter` (emitFailure with
  // its code) before the lists the cache names are queued; the end task is
  // queued whatever happened, so `emitter` always gets its 100. The context and the emitter
  // are not owned and must outlive the queued tasks.
  // With `cancelled` set when the EU list has been fetched, nothing is
  // queued.
  void downloadTSLIntoContext(MRVctx* context, ProgressEmiter* emitter,
                              const std::atomic<bool>* cancelled = nullptr);

  // Appends one row per national list the core enumerates, its text built
  // from the country, state, file time and address, and sorts the model by
  // that text (UTF-16 code units, case-sensitive).
  void buildTSLListDataModel(MRVctx* context, QStandardItemModel* model) const;

  // Blocks until the pool has run every queued task, at most `ms` (-1: no
  // limit); true when it has.
  bool waitForPool(int ms = -1);

private:
  QThreadPool pool;
  QMap<QString, QString> countries;
};
