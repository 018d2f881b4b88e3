#include "mainwindow/MVGuiUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTranslator>
#include <QCoreApplication>
#include <QObject>
#include <QTemporaryFile>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/MVSecret.h"
#include "mainwindow/GuiConstants.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/resultapi.h"
#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"
#include "src/pkcs11/pkcs11impl/front/config.h"

namespace {

// Takes a text the core allocated and releases it, wiped (it may be a
// password).
QString takeCoreText(char*& text)
{
  if (text == nullptr)
    return QString();
  const std::size_t n = std::strlen(text);
  QString out = QString::fromUtf8(text, static_cast<int>(n));
  std::memset(text, 0, n);
  mrvDeleteBuffer(text, static_cast<long>(n));
  text = nullptr;
  return out;
}

}  // namespace

QString MVGuiUtils::cloudConfigPath()
{
  const char* name = CfgPkcs11ApiConfig::kDefaultCloudIniName;
  if (QFileInfo(QString::fromUtf8(name)).isFile())
    return QString::fromUtf8(name);
  std::string path = name;
  CfgPkcs11ApiConfig config;
  if (config.InitializeOptions() && config.ReadConfig()) {
    const char* value = nullptr;
    if (config.GetOptionStringValue("CloudIniName", value) && value != nullptr)
      path = value;
    // The section of this program, as the module reads it, wins.
    const std::string app = config.FindApplicationSection(false);
    if (!app.empty() && config.GetOptionStringValue("CloudIniName", value, app.c_str()) && value != nullptr)
      path = value;
  }
  return QString::fromStdString(path);
}

bool MVGuiUtils::getTolvoAdressFromConfig(QString& address)
{
  address.clear();
  const QString path = cloudConfigPath();
  if (!QFileInfo(path).isFile())
    return false;
  // The module's own reader: a file it would refuse gives no address.
  novaricloud::CloudConfig config(path.toStdString());
  address = QString::fromStdString(config.getUrl(novaricloud::SIGN));
  return !address.isEmpty();
}

bool MVGuiUtils::getProxyForUrl(const QString& url, QString& host, int* port, QString& user, QString& password,
                                MrvProfile* profile)
{
  host.clear();
  user.clear();
  mvWipe(password);
  if (port != nullptr)
    *port = 0;
  if (profile == nullptr || url.isEmpty())
    return false;
  char* h = nullptr;
  char* u = nullptr;
  char* p = nullptr;
  int n = 0;
  const int rc = mrvGetProxyForUrl(profile, url.toUtf8().constData(), &h, &n, &u, &p);
  const QString gotHost = takeCoreText(h);
  const QString gotUser = takeCoreText(u);
  QString gotPassword = takeCoreText(p);
  if (rc > 10) {
    mvWipe(gotPassword);
    return false;
  }
  host = gotHost;
  user = gotUser;
  mvAppendCopy(password, gotPassword);
  mvWipe(gotPassword);
  if (port != nullptr)
    *port = n;
  return true;
}

QString MVGuiUtils::getFullSignType(int fileFormat, int form, int signatureFormat)
{
  if (fileFormat == -1 || form == 0)
    return QStringLiteral("Błąd weryfikacji typu podpisu");
  static const char* const kSuffixes[] = {"-BES",       "-T",         "-C",   "-X Typ 1", "-X Typ 2",
                                          "-X-L",       "-X-L Typ 1", "-X-L Typ 2", "-A"};
  const QString suffix = form >= 4 && form <= 12 ? QString::fromUtf8(kSuffixes[form - 4]) : QString();
  static const char* const kNames[] = {"XAdES", "CAdES", "MIME", "PAdES", "ASiC", "PAdES"};
  QString name = signatureFormat >= 0 && signatureFormat <= 5 ? QString::fromUtf8(kNames[signatureFormat])
                                                               : QStringLiteral("Nieznany");
  if (signatureFormat == 0 || signatureFormat == 1) {
    if (fileFormat == 6)
      name = QStringLiteral("PAdES");
    else if (fileFormat == 7)
      name = QStringLiteral("ASiC");
  }
  return name + suffix;
}

void MVGuiUtils::bytesToHex(const unsigned char* bytes, int length, std::string& out)
{
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
}

int MVGuiUtils::copyFile(const QString& from, const QString& to, bool keepExisting)
{
  if (from.isEmpty() || to.isEmpty())
    return 3;
  if (!QFileInfo(from).isFile())
    return 2;
  if (QFileInfo::exists(to) && keepExisting)
    return 1;
  // The copy is made under a unique name in the target's folder, then
  // renamed over the target (rename(2) replaces it in one step).
  QTemporaryFile part(to + QStringLiteral(".XXXXXX.part"));
  QFile source(from);
  if (!part.open() || !source.open(QIODevice::ReadOnly))
    return 5;
  char buffer[65536];
  for (;;) {
    const qint64 n = source.read(buffer, sizeof buffer);
    if (n < 0)
      return 5;
    if (n == 0)
      break;
    if (part.write(buffer, n) != n)
      return 5;
  }
  if (!part.flush())
    return 5;
  part.setPermissions(source.permissions());
  if (::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
    return 5;
  part.setAutoRemove(false);
  return 0;
}

bool MVGuiUtils::getSignatureFileFormatText(SignatureFileFormat format, QString& text)
{
  text.clear();
  switch (format) {
    case SIG_SMIME: text = QStringLiteral("CAdES, S/MIME"); return true;
    case SIG_PKCS7_ENVELOPED_DATA:
    case SIG_PKCS7_SIGNED_DATA: text = QStringLiteral("CAdES, CMS"); return true;
    case SIG_XML: text = QStringLiteral("XAdES"); return true;
    case SIG_DUD: text = QStringLiteral("MORVELAN 3.0"); return true;
    case SIG_PDF: text = QStringLiteral("PAdES"); return true;
    case SIG_ASIC: text = QStringLiteral("ASiC"); return true;
    default: return false;
  }
}

void MVGuiUtils::getSignatureFormText(const SignatureForm& form, QString& text)
{
  // The short name of each form from BES (4) to the archive form (12) and
  // the description that follows it; BES carries its description in one text.
  struct FormName {
    const char* shortName;
    const char* description;
  };
  static constexpr FormName kNames[] = {
      {"BES (basic)", ""},         {"T", " (timestamped)"},      {"C", " (complete)"},
      {"X Type 1", " (extended)"}, {"X Type 2", " (extended)"},  {"X-L", " (long)"},
      {"X-L Type 1", " (long)"},   {"X-L Type 2", " (long)"},    {"A", " (archive)"},
  };
  text.clear();
  if (form < 4 || form > 12)
    return;
  const FormName& name = kNames[form - 4];
  text = QString::fromLatin1(name.shortName) + QString::fromLatin1(name.description);
}

bool MVGuiUtils::getSignatureTypeText(SgnTypeGui type, QString& text)
{
  text.clear();
  switch (type) {
    case SGN_TYPE_ENVELOPING: text = QObject::tr("podpis otaczający"); return true;
    case SGN_TYPE_DETACHED: text = QObject::tr("podpis odłączony"); return true;
    case SGN_TYPE_ENVELOPED: text = QObject::tr("podpis otoczony"); return true;
    default: return false;
  }
}

void MVGuiUtils::buildLabelSignedAttributes(const QList<QPair<QString, QString>>& attributes, QString& text)
{
  for (const QPair<QString, QString>& attribute : attributes)
    text += attribute.first.trimmed() + QLatin1Char('\n') + QLatin1Char('\t') + attribute.second.trimmed() +
            QLatin1Char('\n');
}

namespace {

QString documentsLocation() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

}  // namespace

QString MVGuiUtils::getUserLastPath()
{
  if (!userLastPath.exists())
    userLastPath.setPath(documentsLocation());
  return userLastPath.absolutePath();
}

void MVGuiUtils::setUserLastPath(const QString& path)
{
  userLastPath.setPath(path.isEmpty() ? documentsLocation() : path);
  if (!userLastPath.exists())
    userLastPath.setPath(documentsLocation());
}

bool MVGuiUtils::switchTranslator(QTranslator& translator, const QString& fileName)
{
  QCoreApplication::removeTranslator(&translator);
  if (!translator.load(QStringLiteral(":/trans/") + fileName))
    return false;
  QCoreApplication::installTranslator(&translator);
  return true;
}
