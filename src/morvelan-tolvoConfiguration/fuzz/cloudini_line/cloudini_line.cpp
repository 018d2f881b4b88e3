// The module configuration's "CloudIniName" rewrite over arbitrary input: the
// bytes up to the first NUL are the cloud-token path, the rest the per-user
// file. The rewrite keeps every byte outside the entry's line, and the file
// written by the configuration program is exactly that rewrite, or the old
// file when the path holds a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "ModuleConfPointer.h"
#include "tools/fuzz/fuzz_check.h"

namespace {

// A home of its own, removed when the process ends.
struct ScratchHome {
  QString path;
  ~ScratchHome() { QDir(path).removeRecursively(); }
};

const QString& scratchHome()
{
  static const ScratchHome home{[] {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/cloudini.XXXXXX";
    char* made = mkdtemp(&t[0]);
    FUZZ_CHECK(made != nullptr);
    QDir().mkdir(QString::fromLocal8Bit(made) + QStringLiteral("/.KARVEN"));
    return QString::fromLocal8Bit(made);
  }()};
  return home.path;
}

QByteArray readBack(const QString& path)
{
  QFile f(path);
  FUZZ_CHECK(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 1 << 16)
    return 0;
  const QByteArray all(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const int nul = all.indexOf('\0');
  const QByteArray path = nul < 0 ? QByteArray() : all.left(nul);
  const QByteArray contents = nul < 0 ? all : all.mid(nul + 1);

  const QByteArray out = moduleconf::rewriteCloudIniName(contents, path);
  const int at = contents.indexOf("CloudIniName");
  if (at < 0) {
    FUZZ_CHECK(out == contents);
  } else {
    const int lineEnd = contents.indexOf('\n', at);
    const QByteArray rest = lineEnd < 0 ? QByteArray() : contents.mid(lineEnd);
    FUZZ_CHECK(out == contents.left(at) + "CloudIniName = " + path + rest);
  }

  const QString conf = scratchHome() + QStringLiteral("/.KARVEN/pkcs11.conf");
  QFile f(conf);
  FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  FUZZ_CHECK(f.write(contents) == contents.size());
  f.close();
  const moduleconf::Outcome r = moduleconf::pointModuleConfig(scratchHome(), QString(), path);
  const bool unsafe = path.contains('\n') || path.contains('\r');
  FUZZ_CHECK(unsafe == (r == moduleconf::Outcome::UnsafePath));
  FUZZ_CHECK(readBack(conf) == (unsafe ? contents : out));
  return 0;
}
