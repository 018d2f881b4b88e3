#include "actions/AddresseeConfig.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTextCodec>

#include <string>

#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "mainwindow/AtomicFileWriter.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

// A name turned into its XML signature text (UTF-8); empty when the core refused.
QString xmlName(const DistinguishedName* dn, bool& ok)
{
  std::string bytes;
  ok = dnToXmlStringText(dn, &bytes) == 0;
  if (!ok)
    return QString();
  QTextCodec* codec = QTextCodec::codecForName("UTF-8");
  return codec->toUnicode(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

QDataStream& operator<<(QDataStream& out, const AddresseeConfigItem& item)
{
  out << item.issuerDn << item.subjectDn;
  return out;
}

QDataStream& operator>>(QDataStream& in, AddresseeConfigItem& item)
{
  in >> item.issuerDn >> item.subjectDn;
  return in;
}

AddresseeConfig::AddresseeConfig() { load(); }

AddresseeConfig* AddresseeConfig::instance()
{
  static AddresseeConfig m_Instance;
  return &m_Instance;
}

QString AddresseeConfig::folderPath() { return MVGuiUtils::userDataFolder(); }

QString AddresseeConfig::filePath() { return folderPath() + QDir::separator() + QStringLiteral("addresseecfg.dat"); }

bool AddresseeConfig::load()
{
  m_items.clear();
  if (!QDir(folderPath()).exists())
    return true;
  QFile file(filePath());
  if (!file.open(QIODevice::ReadOnly))
    return false;
  QDataStream in(&file);
  qint32 count = 0;
  in >> count;
  // The count is not trusted: records are read only while the stream holds
  // data and reads cleanly, so a short file keeps what it has and a negative
  // count reads nothing. Each record takes at least eight bytes, so the
  // loop ends with the file.
  for (qint32 i = 0; i < count && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
    AddresseeConfigItem item;
    in >> item;
    if (in.status() != QDataStream::Ok)
      break;
    m_items.append(item);
  }
  file.close();
  return true;
}

bool AddresseeConfig::save()
{
  const QString folder = folderPath();
  if (!QDir(folder).exists() && !QDir().mkpath(folder))
    return false;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << static_cast<qint32>(m_items.size());
  for (const AddresseeConfigItem& item : m_items)
    out << item;
  if (out.status() != QDataStream::Ok)
    return false;
  // Replaced whole: a crash or a full disk keeps the old list.
  return AtomicFileWriter::writeFile(filePath(), bytes, &m_lastError);
}

void AddresseeConfig::add(const char* der, int length)
{
  if (der == nullptr || length <= 0)
    return;
  SignedCertificate* certificate = nullptr;
  if (mrvAllocateCertFromMem(der, length, &certificate) > 10 || certificate == nullptr) {
    if (certificate != nullptr)
      mrvDeleteObject(certificate);
    return;
  }
  DistinguishedName* subject = nullptr;
  DistinguishedName* issuer = nullptr;
  bool ok = mrvGetCopyOfSubjectDn(certificate, &subject) <= 10 && subject != nullptr &&
            mrvGetCopyOfIssuerDn(certificate, &issuer) <= 10 && issuer != nullptr;
  AddresseeConfigItem item;
  if (ok)
    item.subjectDn = xmlName(subject, ok);
  if (ok)
    item.issuerDn = xmlName(issuer, ok);
  if (subject != nullptr)
    mrvDeleteObject(subject);
  if (issuer != nullptr)
    mrvDeleteObject(issuer);
  mrvDeleteObject(certificate);
  if (ok && !m_items.contains(item))
    m_items.append(item);
}

void AddresseeConfig::clean() { m_items.clear(); }
