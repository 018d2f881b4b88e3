#include "settings/KeepSessionOpen.h"

#include <QByteArray>
#include <QFile>

void checkKeepSessionOpen()
{
  static const char kKey[] = "\\DALVON_KWALIFIKOWANY\\PKCS11KEEPSESSIONOPEN[l]";
  // Without HOME there is no user store to look at.
  const QByteArray home = qgetenv("HOME");
  if (home.isEmpty())
    return;
  QFile store(QFile::decodeName(home) + QStringLiteral("/.davuzudezprofiles.conf"));
  if (!store.exists() || !store.open(QIODevice::ReadWrite))
    return;
  // The key never spans a line break, so a line holds it exactly when the
  // file does.
  const QByteArray data = store.readAll();
  if (data.contains(kKey))
    return;
  QByteArray line;
  // A last line without its line feed would otherwise run into the key.
  if (!data.isEmpty() && !data.endsWith('\n'))
    line += '\n';
  line += kKey;
  line += " = 1\n";
  store.seek(store.size());
  store.write(line);
}
