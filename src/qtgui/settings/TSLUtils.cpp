/*
 * Lists the national trusted lists known to the core in an item model and queues their download.
 * Both paths take their entries from enumerate, which walks the core's list and copies each entry
 * out. buildTSLListDataModel turns them into sorted text rows that carry a TslListInfo.
 * downloadTSLIntoContext first fetches the EU list on the calling thread, then queues one task per
 * entry and a closing task on a pool with a single thread. That single thread is what keeps the
 * closing task last.
 */
#include "settings/TSLUtils.h"

#include <QCoreApplication>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>
#include <QVariant>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "actions/MVResultEvent.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/DownloadTSLTask.h"
#include "src/src/tsl/tslapi.h"

namespace {

// More entries than territories can exist: an EU list that yields them is
// broken, and the walk over it ends there.
constexpr int kMaxLists = 1024;

// A territory code is two letters; longer codes get no file lookup.
constexpr int kMaxCodeLength = 16;
// The buffer the core writes a list's file path into.
constexpr size_t kPathBuffer = 8192;

// One step of the walk, with the strings copied so that an entry does not depend on memory of the
// core after the next call.
struct ListEntry {
  QString code;
  QString url;
  long status;
  long timeDiff;
};

struct Country {
  const char* code;
  const char* name;
};

// The names are only marked for translation here; the TSLUtils constructor translates them. Greece
// and the United Kingdom stand under EL and UK, not under the ISO 3166 codes GR and GB, so a
// lookup with those finds no name.
constexpr Country kCountries[] = {
    {"EU", QT_TRANSLATE_NOOP("TSLUtils", "Unia Europejska")},
    {"AT", QT_TRANSLATE_NOOP("TSLUtils", "Austria")},
    {"BE", QT_TRANSLATE_NOOP("TSLUtils", "Belgia")},
    {"BG", QT_TRANSLATE_NOOP("TSLUtils", "Bułgaria")},
    {"CY", QT_TRANSLATE_NOOP("TSLUtils", "Cypr")},
    {"CZ", QT_TRANSLATE_NOOP("TSLUtils", "Czechy")},
    {"DE", QT_TRANSLATE_NOOP("TSLUtils", "Niemcy")},
    {"DK", QT_TRANSLATE_NOOP("TSLUtils", "Dania")},
    {"EE", QT_TRANSLATE_NOOP("TSLUtils", "Estonia")},
    {"EL", QT_TRANSLATE_NOOP("TSLUtils", "Grecja")},
    {"ES", QT_TRANSLATE_NOOP("TSLUtils", "Hiszpania")},
    {"FI", QT_TRANSLATE_NOOP("TSLUtils", "Finlandia")},
    {"FR", QT_TRANSLATE_NOOP("TSLUtils", "Francja")},
    {"HR", QT_TRANSLATE_NOOP("TSLUtils", "Chorwacja")},
    {"HU", QT_TRANSLATE_NOOP("TSLUtils", "Węgry")},
    {"IE", QT_TRANSLATE_NOOP("TSLUtils", "Irlandia")},
    {"IS", QT_TRANSLATE_NOOP("TSLUtils", "Islandia")},
    {"IT", QT_TRANSLATE_NOOP("TSLUtils", "Włochy")},
    {"LI", QT_TRANSLATE_NOOP("TSLUtils", "Liechtenstein")},
    {"LT", QT_TRANSLATE_NOOP("TSLUtils", "Litwa")},
    {"LU", QT_TRANSLATE_NOOP("TSLUtils", "Luksemburg")},
    {"LV", QT_TRANSLATE_NOOP("TSLUtils", "Łotwa")},
    {"MT", QT_TRANSLATE_NOOP("TSLUtils", "Malta")},
    {"NL", QT_TRANSLATE_NOOP("TSLUtils", "Holandia")},
    {"NO", QT_TRANSLATE_NOOP("TSLUtils", "Norwegia")},
    {"PL", QT_TRANSLATE_NOOP("TSLUtils", "Polska")},
    {"PT", QT_TRANSLATE_NOOP("TSLUtils", "Portugalia")},
    {"RO", QT_TRANSLATE_NOOP("TSLUtils", "Rumunia")},
    {"SE", QT_TRANSLATE_NOOP("TSLUtils", "Szwecja")},
    {"SI", QT_TRANSLATE_NOOP("TSLUtils", "Słowenia")},
    {"SK", QT_TRANSLATE_NOOP("TSLUtils", "Słowacja")},
    {"UK", QT_TRANSLATE_NOOP("TSLUtils", "Anglia")},
};

void log(const QString& line)
{
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->writeLog(line);
}

// Every national list the core's enumeration gives, in its order (ascending
// codes). The walk gives the entry after the code handed in; a null code
// starts it and a null or empty code returned ends it, as does an error.
void enumerate(std::vector<ListEntry>& lists, const char* caller)
{
  const char* code = nullptr;
  for (;;) {
    const char* url = nullptr;
    int status = 0;
    long timeDiff = 0;
    // `code` goes in as the last code and comes back as the next one, so it has to keep its value
    // between rounds, while the other three are reset.
    const int rc = mrvEnumerateTSL(&code, &url, &status, &timeDiff);
    if (rc != 0) {
      log(QString::fromLatin1(caller) + QStringLiteral(" mrvEnumerateTSL error: ") + QString::number(rc));
      break;
    }
    if (code == nullptr || *code == '\0')
      break;
    // Tested before the entry is added: 1024 entries are kept, and a 1025th ends the walk with a
    // log line.
    if (static_cast<int>(lists.size()) >= kMaxLists) {
      log(QString::fromLatin1(caller) + QStringLiteral(" too many lists, the rest is passed over"));
      break;
    }
    lists.push_back({QString::fromUtf8(code), url != nullptr ? QString::fromUtf8(url) : QString(), status, timeDiff});
  }
}

}  // namespace

// QObject cannot be copied, so the copy starts as a new object without a parent and takes over the
// four values. The copy constructor is what lets the type travel inside a QVariant.
TslListInfo::TslListInfo(const TslListInfo& other)
    : QObject(nullptr), countryCode(other.countryCode), url(other.url), status(other.status),
      timeDiff(other.timeDiff)
{
}

// The QObject part, with its parent and connections, stays with the object assigned to.
TslListInfo& TslListInfo::operator=(const TslListInfo& other)
{
  countryCode = other.countryCode;
  url = other.url;
  status = other.status;
  timeDiff = other.timeDiff;
  return *this;
}

TSLUtils::TSLUtils(QObject* parent) : QObject(parent)
{
  // One thread runs the queued tasks one after another; downloadTSLIntoContext relies on this for
  // its closing task.
  pool.setMaxThreadCount(1);
  qRegisterMetaType<TslListInfo>("TslListInfo");
  // Translated once, so an object made before a language change keeps the names of the earlier
  // language.
  for (const Country& c : kCountries)
    countries.insert(QString::fromLatin1(c.code), QCoreApplication::translate("TSLUtils", c.name));
}

bool TSLUtils::getCountryNameForCountyCode(const QString& code, QString& name) const
{
  name.clear();
  // An unknown code gives an empty string and so a false result. The lookup is exact: "PL" is
  // found, "pl" is not.
  name.append(countries.value(code));
  return !name.isEmpty();
}

void TSLUtils::getTslListStatusDescription(std::int64_t status, QString& text)
{
  text.clear();
  switch (status) {
    case TslListMissing: text.append(tr("Brak listy")); break;
    case TslListLoaded: text.append(tr("Załadowana")); break;
    case TslListNotLoaded: text.append(tr("Niezaładowana")); break;
    default: text.append(tr("Nieznany")); break;
  }
}

void TSLUtils::buildTSLListDataModel(MRVctx* /*context*/, QStandardItemModel* model) const
{
  if (model == nullptr)
    return;
  std::vector<ListEntry> lists;
  enumerate(lists, "TSLUtils::buildTSLListDataModel");
  std::vector<QStandardItem*> items;
  items.reserve(lists.size());
  for (const ListEntry& entry : lists) {
    QString name;
    getCountryNameForCountyCode(entry.code, name);
    QString state;
    getTslListStatusDescription(entry.status, state);
    TslListInfo info;
    info.setCountryCode(entry.code);
    info.setUrl(entry.url);
    info.setStatus(entry.status);
    info.setTimeDiff(entry.timeDiff);

    // The core writes the path without a length; a territory code is two
    // letters, and a longer one from a hostile list gets no file lookup.
    std::time_t modified = 0;
    // The limit counts UTF-8 bytes: a code of 16 bytes is looked up, one of 17 is not.
    const QByteArray code = entry.code.toUtf8();
    if (code.size() <= kMaxCodeLength) {
      std::vector<char> path(kPathBuffer, '\0');
      struct stat st;
      if (mrvGetTSLFilename(code.constData(), path.data()) == 0 && path.back() == '\0' &&
          ::stat(path.data(), &st) == 0)
        modified = st.st_mtime;
    }

    QString text = name + QStringLiteral(" (") + entry.code + QStringLiteral(")");
    text += QStringLiteral("\n\t ") + tr("Status") + QStringLiteral(" : ") + state;
    // A missing list has no download time to show, so its row goes without that line.
    if (entry.status != TslListMissing) {
      std::tm local{};
      char when[64] = {};
      if (::localtime_r(&modified, &local) != nullptr)
        std::strftime(when, sizeof when, "%d.%m.%Y %H:%M:%S", &local);
      text += QStringLiteral("\n\t ") + tr("Ostatnio pobrana") + QStringLiteral(" : ") + QString::fromLatin1(when);
    }
    text += QStringLiteral("\n\t ") + tr("Adres listy") + QStringLiteral(" : ") + entry.url;

    auto* item = new QStandardItem(text);
    // The variant holds its own copy of `info`, which goes out of scope at the end of the round.
    item->setData(QVariant::fromValue(info), kTslListInfoRole);
    item->setEditable(false);
    items.push_back(item);
  }
  // The core's order is by code, but the rows are wanted by text, which begins with the country
  // name. The comparison goes by UTF-16 code units and not by locale, so the Polish names put
  // "Łotwa" after "Włochy".
  std::stable_sort(items.begin(), items.end(), [](const QStandardItem* a, const QStandardItem* b) {
    return QString::compare(a->text(), b->text(), Qt::CaseSensitive) < 0;
  });
  // appendRow hands the item over to the model, which deletes it from then on.
  for (QStandardItem* item : items)
    model->appendRow(item);
}

void TSLUtils::downloadTSLIntoContext(MRVctx* context, ProgressEmiter* emitter, const std::atomic<bool>* cancelled)
{
  // Blocks the calling thread until the EU list has been fetched or has failed, because the
  // enumeration below should see its result.
  int rc = mrvNetGetTSL("EU");
  // Looked at once, after the blocking fetch. A cancelled run returns with nothing queued, so the
  // closing task does not run either.
  if (cancelled != nullptr && cancelled->load())
    return;
  if (rc != 0) {
    log(QStringLiteral("TSLUtils::downloadTSLIntoContext mrvNetGetTSL(EU) error: ") + QString::number(rc));
    // Without the EU list nothing new is fetched: the user is told why.
    if (emitter != nullptr)
      emitter->emitFailure(rc);
  }

  // A failed EU fetch does not end the method: lists the core already knows are still enumerated
  // and queued.
  std::vector<ListEntry> lists;
  enumerate(lists, "TSLUtils::downloadTSLIntoContext");

  for (const ListEntry& entry : lists) {
    auto* task = new DownloadTSLTask;
    task->setCountryCode(entry.code);
    task->setUrl(entry.url);
    task->setStatus(entry.status);
    task->setTimeDiff(entry.timeDiff);
    // The tasks get plain pointers and run after this method has returned, so the context and the
    // emitter have to outlive them; waitForPool lets the owner wait for that.
    task->setMrvCtx(context);
    task->setProgressEmiter(emitter);
    pool.start(task, 0);
  }
  // Queued last with the same priority as the downloads, so on the single thread it starts once
  // they have finished, even when there were none.
  auto* end = new EndDownloadTSLTask;
  end->setMrvCtx(context);
  end->setProgressEmiter(emitter);
  pool.start(end, 0);
}

// False means that tasks were still running when the time was up; -1 waits without a limit.
bool TSLUtils::waitForPool(int ms) { return pool.waitForDone(ms); }
