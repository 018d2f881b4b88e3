#pragma once
// The "CloudIniName" entry of the PKCS#11 module's per-user configuration
// ("~/.KARVEN/pkcs11.conf"): the configuration program points it at its
// cloud-token file, so that the module lists the remote-signing tokens as
// slots. The entry is rewritten where the file holds one; none is added.
#include <QByteArray>
#include <QString>

namespace moduleconf {

// Largest per-user configuration read; a bigger file is left as it is.
constexpr qint64 kMaxConfSize = 1 << 20;

// `contents` with everything from the first "CloudIniName" up to, not
// including, the next line feed (or the end) replaced by
// "CloudIniName = " + `configPath`; unchanged when the text does not occur.
QByteArray rewriteCloudIniName(const QByteArray& contents, const QByteArray& configPath);

// What pointModuleConfig did.
enum class Outcome {
  Written,      // the file was created or replaced
  Unchanged,    // its contents already held the path (or no entry)
  UnsafePath,   // the path holds CR or LF, which would add module options
  Unreadable,   // the file exists but cannot be read, or is too large
  NotWritable,  // the folder or the file cannot be written
};

// Points `home`/.KARVEN/pkcs11.conf at `configPath`. A missing file is made
// from `templatePath` (byte for byte; nothing at all, neither file nor
// folder, when there is no template or it is empty), creating the folder one
// level deep. The file is replaced
// atomically, keeping its mode, and only when its contents change.
Outcome pointModuleConfig(const QString& home, const QString& templatePath, const QByteArray& configPath);

}  // namespace moduleconf
