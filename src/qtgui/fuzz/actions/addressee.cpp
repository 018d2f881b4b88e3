// The recipient list file over arbitrary bytes: loading ends without a crash
// and never yields more records than the bytes can hold (eight a record at
// least); what save() writes loads back to the same list.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "actions/AddresseeConfig.h"
#include "tools/fuzz/roundtrip.h"

namespace {

// One scratch data folder for the whole run.
void scratch()
{
  static std::unique_ptr<QTemporaryDir> dir;
  if (!dir) {
    dir.reset(new QTemporaryDir);
    ::setenv("HOME", dir->path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", (dir->path() + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 65536)
    return 0;
  scratch();
  AddresseeConfig* store = AddresseeConfig::instance();
  FUZZ_CHECK(QDir().mkpath(AddresseeConfig::folderPath()));
  {
    QFile f(AddresseeConfig::filePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  FUZZ_CHECK(store->load());
  const QList<AddresseeConfigItem> first = store->items();
  FUZZ_CHECK(size >= 4 || first.isEmpty());
  FUZZ_CHECK(static_cast<size_t>(first.size()) <= (size < 4 ? 0 : (size - 4) / 8));

  FUZZ_CHECK(store->save());
  FUZZ_CHECK(store->load());
  FUZZ_CHECK(store->items() == first);
  return 0;
}
