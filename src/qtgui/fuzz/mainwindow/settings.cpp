// The settings store over arbitrary store text: whatever the tree holds,
// reading the settings and both mappings ends without a crash, keeps every
// field inside its accepted set, and what the writer saves reads back to the
// same fields.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "mainwindow/ConfManager.h"
#include "tools/fuzz/roundtrip.h"

namespace {

// One scratch home for the whole run: the version refresh writes the user's file there.
const QString& scratch()
{
  static std::unique_ptr<QTemporaryDir> dir;
  static QString path;
  if (!dir) {
    dir.reset(new QTemporaryDir);
    path = dir->path();
    ::setenv("HOME", path.toLocal8Bit().constData(), 1);
  }
  return path;
}

bool load(UniversalConfMgr& tree, const QString& file)
{
  try {
    tree.loadFromFile(file.toLocal8Bit().constData());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void checkFields(const ConfManager& s)
{
  FUZZ_CHECK(s.GuiHash >= 4 && s.GuiHash <= 6);
  FUZZ_CHECK(s.GuiSealHash >= 4 && s.GuiSealHash <= 6);
  FUZZ_CHECK(s.GuiSym == 2 || (s.GuiSym >= 4 && s.GuiSym <= 6));
  FUZZ_CHECK(s.GuiCommitmentType >= 0 && s.GuiCommitmentType <= 6);
  FUZZ_CHECK(s.GuiCadesExtenstion == 0 || s.GuiCadesExtenstion == 1);
  FUZZ_CHECK(s.GuiKeepPinMinutes % 60 == 0);
  for (const auto* mapping : {&s.signatureExtensions, &s.sealExtensions})
    for (const SignatureFileExtProfile& e : *mapping) {
      const bool builtIn = e.pattern == QLatin1String("*.*") || e.pattern == QLatin1String("*.PDF") ||
                           e.pattern == QLatin1String("*.XML");
      FUZZ_CHECK(e.predefined == builtIn);
      // The store keeps paths in capitals.
      for (const QChar c : e.pattern)
        FUZZ_CHECK(!(c >= QLatin1Char('a') && c <= QLatin1Char('z')));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 16384)
    return 0;
  const QString home = scratch();
  const QString input = home + QStringLiteral("/input.conf");
  {
    QFile f(input);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  QFile::remove(home + QStringLiteral("/.davuzudez.conf"));

  ConfManager store;
  if (!load(store.tree, input))
    return 0;
  // Both mapping reads alone, then the whole reader (the user medium: the
  // version refresh runs too).
  store.readExtensions(false);
  store.readExtensions(true);
  store.clearSgnFileExtProfileMapping();
  store.clearSealFileExtProfileMapping();
  store.readSettings();
  checkFields(store);

  // What the writer saves reads back to the same fields.
  const std::string output = (home + QStringLiteral("/output.conf")).toUtf8().toStdString();
  store.profileMedia = PROFILE_MEDIA_PATH;
  store.lastLoadedPath = output;
  if (!store.writeSettings())
    return 0;
  ConfManager back;
  back.profileMedia = PROFILE_MEDIA_PATH;
  FUZZ_CHECK(load(back.tree, QString::fromStdString(output)));
  back.readSettings();
  checkFields(back);
  FUZZ_CHECK(back.Timestamp == store.Timestamp && back.SealTimestamp == store.SealTimestamp);
  FUZZ_CHECK(back.GuiHash == store.GuiHash && back.GuiSym == store.GuiSym);
  FUZZ_CHECK(back.GuiKeepPinMinutes == store.GuiKeepPinMinutes);
  FUZZ_CHECK(back.NoDefaultProfile == store.NoDefaultProfile);
  FUZZ_CHECK(back.GuiLang == store.GuiLang);
  FUZZ_CHECK(back.signatureExtensions.size() == store.signatureExtensions.size());
  for (const SignatureFileExtProfile& e : store.signatureExtensions) {
    auto it = back.signatureExtensions.find(e);
    FUZZ_CHECK(it != back.signatureExtensions.end());
    FUZZ_CHECK(it->format == e.format && it->packaging == e.packaging);
  }
  FUZZ_CHECK(back.sealExtensions.size() == store.sealExtensions.size());
  return 0;
}
