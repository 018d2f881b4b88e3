#pragma once
// What the tests of the XML document types share: a scratch data location
// for the configuration file (the real user's data folder is never touched),
// the Qt data stream forms the file is made of, and Python's reading and
// writing of that file as an independent oracle.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "gui_support.h"
#include "settings/XmlSignatureConfig.h"
#include "suite_cli.h"
#include "suite_env.h"

namespace xmltypestest {

inline const QString kPredefinedName = QString::fromUtf8("Na końcu dokumentu xml");

// Points XDG_DATA_HOME into `dir` while it lives and reloads the
// configuration there; at the end the configuration is reloaded once more
// from an empty folder (the predefined type alone) before the variable is
// put back, so that nothing later reads or writes the user's data folder
// with this test's types in memory.
class DataScope {
public:
  explicit DataScope(const suitetest::ScratchDir& dir) : data_(dir.file("data"))
  {
    env_.reset(new suitetest::EnvScope("XDG_DATA_HOME", data_.c_str()));
    XmlSignatureConfig::instance()->load();
  }
  ~DataScope()
  {
    QDir(QString::fromStdString(data_)).removeRecursively();
    XmlSignatureConfig::instance()->load();
    env_.reset();
  }
  DataScope(const DataScope&) = delete;
  DataScope& operator=(const DataScope&) = delete;

  const std::string& dataHome() const { return data_; }

private:
  std::string data_;
  std::unique_ptr<suitetest::EnvScope> env_;
};

inline QByteArray be32(std::uint32_t v)
{
  QByteArray out;
  for (int shift = 24; shift >= 0; shift -= 8)
    out.append(static_cast<char>((v >> shift) & 0xFF));
  return out;
}

inline QByteArray qtext(const QString& text)
{
  QByteArray out = be32(static_cast<std::uint32_t>(text.size() * 2));
  for (const QChar c : text) {
    out.append(static_cast<char>(c.unicode() >> 8));
    out.append(static_cast<char>(c.unicode() & 0xFF));
  }
  return out;
}

inline QByteArray record(const QString& name, const QString& xpointer, const QString& description)
{
  return qtext(name) + qtext(xpointer) + qtext(description);
}

inline void writeTypesFile(const QByteArray& bytes)
{
  ASSERT_TRUE(QDir().mkpath(XmlSignatureConfig::folderPath()));
  QFile f(XmlSignatureConfig::filePath());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(bytes.size(), f.write(bytes));
}

inline QByteArray typesFile()
{
  QFile f(XmlSignatureConfig::filePath());
  if (!f.open(QIODevice::ReadOnly))
    return QByteArray();
  return f.readAll();
}

// The configuration as name -> (XPointer, description, predefined), ordered.
struct TypeView {
  QString xpointer;
  QString description;
  bool predefined;
  bool operator==(const TypeView& o) const
  {
    return xpointer == o.xpointer && description == o.description && predefined == o.predefined;
  }
};
using Types = std::map<QString, TypeView>;

inline void PrintTo(const TypeView& t, std::ostream* os)
{
  *os << "{" << t.xpointer.toStdString() << ", " << t.description.toStdString() << ", " << t.predefined << "}";
}

inline Types types()
{
  Types out;
  const XmlSignatureConfig::Map& map = XmlSignatureConfig::instance()->getXmlSignatureConfigMap();
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    EXPECT_EQ(it.key(), it->name);
    out[it.key()] = TypeView{it->xpointer, it->description, it->predefined};
  }
  return out;
}

// The user types (predefined ones left out).
inline Types userTypes()
{
  Types out = types();
  for (auto it = out.begin(); it != out.end();)
    it = it->second.predefined ? out.erase(it) : std::next(it);
  return out;
}

inline XmlSignatureConfigItem makeType(const QString& name, const QString& xpointer,
                                       const QString& description = QString())
{
  XmlSignatureConfigItem item;
  item.name = name;
  item.xpointer = xpointer;
  item.description = description;
  return item;
}

// Python's reading of the file as Qt's data stream documents it: a signed
// 32-bit count, then per record three strings, each an unsigned 32-bit byte
// count (0xFFFFFFFF: null) and UTF-16BE. It prints one line per record, the
// three texts in UTF-8 hex ("-" for a null text), and fails on trailing data.
inline const char kPythonReader[] = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
(count,) = struct.unpack_from('>i', data, 0)
pos = 4
def text():
    global pos
    (n,) = struct.unpack_from('>I', data, pos)
    pos += 4
    if n == 0xFFFFFFFF:
        return '-'
    assert pos + n <= len(data), 'text past the end'
    s = data[pos:pos + n].decode('utf-16-be', 'surrogatepass')
    pos += n
    return s.encode('utf-8', 'surrogatepass').hex()
print(count)
for _ in range(count):
    print(' '.join(text() for _ in range(3)))
assert pos == len(data), (pos, len(data))
)PY";

// The same file written by Python from records given as a Python literal
// (a list of three-tuples, None for a null text).
inline const char kPythonWriter[] = R"PY(
import ast, struct, sys
records = ast.literal_eval(open(sys.argv[2], encoding='utf-8').read())
def text(s):
    if s is None:
        return struct.pack('>I', 0xFFFFFFFF)
    b = s.encode('utf-16-be')
    return struct.pack('>I', len(b)) + b
out = struct.pack('>i', len(records))
for r in records:
    out += b''.join(text(s) for s in r)
open(sys.argv[1], 'wb').write(out)
)PY";

inline std::string hexOf(const QString& text) { return text.toUtf8().toHex().toStdString(); }

}  // namespace xmltypestest
