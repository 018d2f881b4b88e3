// The XML document types' file over arbitrary bytes: loading ends without a
// crash or hang, never yields more types than the bytes can hold (twelve a
// record at least, besides the predefined type), and what save() writes loads
// back cleanly to the same types.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "settings/XmlSignatureConfig.h"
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

bool sameTypes(const XmlSignatureConfig::Map& a, const XmlSignatureConfig::Map& b)
{
  if (a.size() != b.size())
    return false;
  for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
    const auto other = b.constFind(it.key());
    if (other == b.constEnd() || other->name != it->name || other->xpointer != it->xpointer ||
        other->description != it->description || other->predefined != it->predefined)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 65536)
    return 0;
  scratch();
  XmlSignatureConfig* config = XmlSignatureConfig::instance();
  FUZZ_CHECK(QDir().mkpath(XmlSignatureConfig::folderPath()));
  {
    QFile f(XmlSignatureConfig::filePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  const bool whole = config->load();
  const XmlSignatureConfig::Map first = config->getXmlSignatureConfigMap();
  FUZZ_CHECK(size >= 4 || !whole);
  FUZZ_CHECK(!first.isEmpty());
  FUZZ_CHECK(static_cast<size_t>(first.size()) <= 1 + (size < 4 ? 0 : (size - 4) / 12));
  for (const XmlSignatureConfigItem& item : first)
    FUZZ_CHECK(item.reserved1.isEmpty() && item.reserved2.isEmpty());

  FUZZ_CHECK(config->save());
  FUZZ_CHECK(config->load());
  FUZZ_CHECK(sameTypes(config->getXmlSignatureConfigMap(), first));
  return 0;
}
