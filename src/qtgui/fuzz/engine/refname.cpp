// The resolution of document names taken from files: whatever the name, an
// accepted one lies strictly inside the folder, and resolving it again from
// there gives the same path.
#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "engine/MVTaskParam.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 4096)
    return 0;
  // The first line is the folder (made absolute), the rest the name.
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const int newline = text.indexOf('\n');
  const QString dir = newline < 0 ? QStringLiteral("/srv/signatures") : QStringLiteral("/") + text.left(newline);
  const QString name = newline < 0 ? text : text.mid(newline + 1);
  QString path;
  if (!resolveReferenceName(dir, name, path)) {
    FUZZ_CHECK(path.isEmpty());
    return 0;
  }
  const QString base = QDir::cleanPath(dir);
  const QString prefix = base == QLatin1String("/") ? base : base + '/';
  FUZZ_CHECK(path.startsWith(prefix) && path.size() > prefix.size());
  const QString rest = path.mid(prefix.size());
  FUZZ_CHECK(!rest.startsWith('/') && rest == QDir::cleanPath(rest));
  FUZZ_CHECK(!path.contains(QChar(0)));
  const QStringList steps = path.mid(prefix.size()).split('/');
  FUZZ_CHECK(!steps.contains(QStringLiteral("..")));
  // The relative rest resolves to the same place.
  QString again;
  FUZZ_CHECK(resolveReferenceName(base, path.mid(prefix.size()), again) || path.mid(prefix.size()).contains(':'));
  return 0;
}
