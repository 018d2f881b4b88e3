#include "settings/XmlSignatureConfig.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QObject>
#include <QStandardPaths>
#include <QStringList>

#include <cstring>

#include "mainwindow/AtomicFileWriter.h"
#include "src/api/core/base64api.h"
#include "src/api/core/profileapi_int.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

// The example under the predefined type's description: a document whose
// signature is the last child of its root element (282 bytes, CR LF lines).
const char kExampleDocument[] =
    "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0idXRmLTgiPz4NCjxEb2N1bWVudCAuLi4geG1sbnM6ZHM9Imh0dHA6Ly93"
    "d3cudzMub3JnLzIwMDAvMDkveG1sZHNpZyMiIHhtbG5zPSJodHRwOi8vd3d3LmV4YW1wbGUuY29tL3NjaGVtYS9kb2N1bWVu"
    "dC92MS4wIj4NCiAgPERhdGE+DQogICAgPEE+Li4uPC9BPg0KICAgIDxCPi4uLjwvQj4NCiAgPC9EYXRhPg0KICA8ZHM6U2ln"
    "bmF0dXJlIElkPSJTaWduYXR1cmUxIj4NCiAgICAuLi4NCiAgPC9kczpTaWduYXR1cmU+DQo8L0RvY3VtZW50Pg0K";

QString exampleDocument()
{
  void* data = nullptr;
  long length = 0;
  if (mrvBase64DecodeMem(kExampleDocument, static_cast<long>(std::strlen(kExampleDocument)), &data, &length) != 0 ||
      data == nullptr)
    return QString();
  const QString text = QString::fromLocal8Bit(static_cast<const char*>(data), static_cast<int>(length));
  mrvDeleteBuffer(data, length);
  return text;
}

constexpr quint32 kNullText = 0xFFFFFFFFu;
// Texts are read in pieces of this size, so that memory grows with the data
// that arrives and never with the byte count the file claims.
constexpr qint64 kReadStep = 64 * 1024;

// One Qt data stream string, checked field by field: the byte count is read
// and checked against the data left before anything is allocated.
void readText(QDataStream& in, QString& text)
{
  quint32 bytes = 0;
  in >> bytes;
  if (in.status() != QDataStream::Ok)
    return;
  if (bytes == kNullText) {
    text = QString();
    return;
  }
  if ((bytes & 1u) != 0) {
    in.setStatus(QDataStream::ReadCorruptData);
    return;
  }
  QIODevice* device = in.device();
  if (device == nullptr || (!device->isSequential() && static_cast<qint64>(bytes) > device->bytesAvailable())) {
    in.setStatus(QDataStream::ReadPastEnd);
    return;
  }
  QByteArray raw;
  while (raw.size() < static_cast<int>(bytes)) {
    const int step = static_cast<int>(qMin<qint64>(kReadStep, static_cast<qint64>(bytes) - raw.size()));
    const int at = raw.size();
    raw.resize(at + step);
    if (in.readRawData(raw.data() + at, step) != step) {
      in.setStatus(QDataStream::ReadPastEnd);
      return;
    }
  }
  const bool bigEndian = in.byteOrder() == QDataStream::BigEndian;
  const auto* p = reinterpret_cast<const uchar*>(raw.constData());
  QString out(raw.size() / 2, Qt::Uninitialized);
  for (int i = 0; i < out.size(); ++i, p += 2)
    out[i] = QChar(bigEndian ? static_cast<ushort>((p[0] << 8) | p[1]) : static_cast<ushort>((p[1] << 8) | p[0]));
  text = out.isNull() ? QString(QLatin1String("")) : out;
}

}  // namespace

QDataStream& operator<<(QDataStream& out, const XmlSignatureConfigItem& item)
{
  out << item.name << item.xpointer << item.description;
  return out;
}

QDataStream& operator>>(QDataStream& in, XmlSignatureConfigItem& item)
{
  for (QString* field : {&item.name, &item.xpointer, &item.description}) {
    readText(in, *field);
    if (in.status() != QDataStream::Ok)
      break;
  }
  return in;
}

XmlSignatureConfig::XmlSignatureConfig()
{
  qRegisterMetaType<XmlSignatureConfigItem>("XmlSignatureConfigItem");
  load();
}

XmlSignatureConfig* XmlSignatureConfig::instance()
{
  static XmlSignatureConfig config;
  return &config;
}

void XmlSignatureConfig::addSignatureConfigItem(const XmlSignatureConfigItem& item) { configMap[item.name] = item; }

void XmlSignatureConfig::deleteSignatureConfigItem(const XmlSignatureConfigItem& item) { configMap.remove(item.name); }

void XmlSignatureConfig::createPredefinedConfiguration()
{
  predefinedTypes = 0;
  // Translated now: the type keeps the name of the language active at its
  // first use, so entries shown before a change of language still find it.
  XmlSignatureConfigItem item;
  item.name = QObject::tr("Na końcu dokumentu xml");
  item.xpointer = QStringLiteral("xpointer(/*)");
  item.description =
      QObject::tr("Podpis zostanie umieszczony na końcu dokumentu xml, węwnątrz ostatniego znacznika xml.\n\n") +
      QObject::tr("Położenie podpisu określone za pomocą wyrażenia xpointer:") + QStringLiteral("\t xpointer(/*)\n\n") +
      QObject::tr("Przykład:\n\n") + exampleDocument();
  item.predefined = true;
  addSignatureConfigItem(item);
  ++predefinedTypes;
}

QString XmlSignatureConfig::folderPath() { return MVGuiUtils::userDataFolder(); }

QString XmlSignatureConfig::filePath() { return folderPath() + QDir::separator() + QStringLiteral("xmldoccfg.dat"); }

bool XmlSignatureConfig::load()
{
  configMap.clear();
  createPredefinedConfiguration();
  if (!QDir(folderPath()).exists())
    return true;
  QFile file(filePath());
  if (!file.open(QIODevice::ReadOnly))
    return false;
  QDataStream in(&file);
  qint32 count = 0;
  in >> count;
  if (in.status() != QDataStream::Ok || count < 0)
    return false;
  // The count is not trusted: every record holds three byte counts, so a
  // count above the records present ends at the end of the data.
  for (qint32 i = 0; i < count; ++i) {
    XmlSignatureConfigItem item;
    in >> item;
    if (in.status() != QDataStream::Ok)
      return false;
    item.predefined = false;
    // A later record replaces an earlier one of the same name; one named like
    // the predefined type takes its place as an ordinary type.
    addSignatureConfigItem(item);
  }
  return true;
}

bool XmlSignatureConfig::save()
{
  const QString folder = folderPath();
  if (!QDir(folder).exists() && !QDir().mkpath(folder))
    return false;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  qint32 count = 0;
  for (const XmlSignatureConfigItem& item : configMap)
    if (!item.predefined)
      ++count;
  out << count;
  for (const XmlSignatureConfigItem& item : configMap)
    if (!item.predefined)
      out << item;
  if (out.status() != QDataStream::Ok)
    return false;
  return AtomicFileWriter::writeFile(filePath(), bytes);
}
