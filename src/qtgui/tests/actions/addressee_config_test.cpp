// The recipient list file: the byte layout of Qt's data stream checked
// against a reader and a writer of that layout written here in Python, the
// recipients' names checked against openssl's printing of the certificates,
// and damaged files that keep what they hold before the damage.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actions/AddresseeConfig.h"
#include "private_tmpfs.h"
#include "suite_cli.h"
#include "suite_env.h"
#include "suite_need.h"

namespace {

// The Qt data stream forms the file is made of.
QByteArray be32(std::uint32_t v)
{
  QByteArray out;
  for (int shift = 24; shift >= 0; shift -= 8)
    out.append(static_cast<char>((v >> shift) & 0xFF));
  return out;
}

QByteArray qstr(const QString& text)
{
  QByteArray out = be32(static_cast<std::uint32_t>(text.size() * 2));
  for (const QChar c : text) {
    out.append(static_cast<char>(c.unicode() >> 8));
    out.append(static_cast<char>(c.unicode() & 0xFF));
  }
  return out;
}

const QByteArray kExample = QByteArray::fromHex("00000001"
                                                "00000008"
                                                "0043003D0050004C"
                                                "00000008"
                                                "0043004E003D0041");

// Each test gets its own home and data folder; the store is reloaded there.
class AddresseeConfigTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    home_.reset(new suitetest::EnvScope("HOME", dir.path().c_str()));
    data_.reset(new suitetest::EnvScope("XDG_DATA_HOME", dir.file("data").c_str()));
    store = AddresseeConfig::instance();
    ASSERT_TRUE(store->load());
    ASSERT_TRUE(store->items().isEmpty());
  }
  void TearDown() override
  {
    store->clean();
    dataHome_.reset();
    data_.reset();
    home_.reset();
  }

  void writeStoreFile(const QByteArray& bytes)
  {
    ASSERT_TRUE(QDir().mkpath(AddresseeConfig::folderPath()));
    QFile f(AddresseeConfig::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(bytes.size(), f.write(bytes));
  }
  QByteArray storeFile()
  {
    QFile f(AddresseeConfig::filePath());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << AddresseeConfig::filePath().toStdString();
    return f.readAll();
  }

  // Makes the certificate <name>.der with openssl (signed by `ca` when given,
  // else self-signed); returns its DER.
  std::string makeCert(const std::string& name, const std::string& subject, const std::string& ca = std::string())
  {
    const std::string key = "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + name + ".key";
    std::string sign = ca.empty() ? "openssl req -x509 -utf8 -key " + name + ".key -subj '" + subject +
                                        "' -days 30 -outform DER -out " + name + ".der"
                                  : "openssl req -new -utf8 -key " + name + ".key -subj '" + subject + "' -out " +
                                        name + ".csr && openssl x509 -req -in " + name + ".csr -CA " + ca +
                                        ".pem -CAkey " + ca + ".key -CAcreateserial -days 30 -outform DER -out " +
                                        name + ".der";
    const std::string pem = "openssl x509 -inform DER -in " + name + ".der -out " + name + ".pem";
    const std::string failed = suitetest::runAll(dir, {key, sign, pem});
    EXPECT_EQ("", failed);
    return suitetest::readFile<std::string>(dir.file(name + ".der"));
  }
  // openssl's RFC 2253 text of a name of the certificate ("subject" or "issuer").
  QString opensslName(const std::string& name, const std::string& which)
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "openssl x509 -in " + name + ".pem -noout -" + which + " -nameopt RFC2253", out))
        << out;
    const std::string prefix = which + "=";
    EXPECT_EQ(0u, out.rfind(prefix, 0)) << out;
    return QString::fromStdString(out.substr(prefix.size())).trimmed();
  }
  void add(const std::string& der) { store->add(der.data(), static_cast<int>(der.size())); }
  // The data folder moved to `folder` for the rest of the test.
  void moveDataHome(const std::string& folder) { dataHome_.reset(new suitetest::EnvScope("XDG_DATA_HOME", folder.c_str())); }

  suitetest::ScratchDir dir;
  AddresseeConfig* store = nullptr;

private:
  std::unique_ptr<suitetest::EnvScope> home_;
  std::unique_ptr<suitetest::EnvScope> data_;
  std::unique_ptr<suitetest::EnvScope> dataHome_;
};

TEST_F(AddresseeConfigTest, ExampleFileLoadsAsItsRecord)
{
  writeStoreFile(kExample);
  ASSERT_TRUE(store->load());
  ASSERT_EQ(1, store->items().size());
  EXPECT_EQ(QStringLiteral("C=PL"), store->items().first().issuerDn);
  EXPECT_EQ(QStringLiteral("CN=A"), store->items().first().subjectDn);
  // Saved again, the list gives the same bytes.
  ASSERT_TRUE(store->save());
  EXPECT_EQ(kExample.toHex().toStdString(), storeFile().toHex().toStdString());
}

TEST_F(AddresseeConfigTest, CertificateNamedLikeTheExampleSavesTheExampleBytes)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  makeCert("ca", "/C=PL");
  add(makeCert("a", "/CN=A", "ca"));
  ASSERT_EQ(1, store->items().size());
  ASSERT_TRUE(store->save());
  EXPECT_EQ(kExample.toHex().toStdString(), storeFile().toHex().toStdString());
}

TEST_F(AddresseeConfigTest, RecipientsAreNamedAsOpensslPrintsThemAndKeptOnce)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  makeCert("ca", "/C=PL/O=Novari Test/CN=Test Root CA");
  const std::string jan = makeCert("jan", "/C=PL/O=Novari Test/CN=Jan Kowalski", "ca");
  // Another key, the same issuer and subject: the same recipient.
  const std::string jan2 = makeCert("jan2", "/C=PL/O=Novari Test/CN=Jan Kowalski", "ca");
  const std::string ewa = makeCert("ewa", "/C=PL/CN=Ewa Nowak", "ca");
  add(jan);
  add(jan);
  add(jan2);
  add(ewa);
  ASSERT_EQ(2, store->items().size());
  EXPECT_EQ(opensslName("jan", "issuer"), store->items()[0].issuerDn);
  EXPECT_EQ(opensslName("jan", "subject"), store->items()[0].subjectDn);
  EXPECT_EQ(QStringLiteral("CN=Jan Kowalski,O=Novari Test,C=PL"), store->items()[0].subjectDn);
  EXPECT_EQ(opensslName("ewa", "subject"), store->items()[1].subjectDn);
  EXPECT_EQ(opensslName("ewa", "issuer"), store->items()[1].issuerDn);
}

TEST_F(AddresseeConfigTest, UndecodableCertificatesAddNothing)
{
  const std::vector<std::string> bad = {std::string("\x30\x03\x02\x01\x01", 5), std::string("not a certificate"),
                                        std::string("\x30\x84\xff\xff\xff\xff", 6)};
  for (const std::string& der : bad)
    add(der);
  store->add(nullptr, 10);
  store->add("x", 0);
  store->add("x", -5);
  EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(AddresseeConfigTest, PythonReadsWhatSaveWrites)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  SUITE_NEED_PROGRAM("python3", "python3");
  makeCert("ca", "/C=PL/O=Zakład Łódź/CN=Główne CA");
  add(makeCert("u1", "/C=PL/CN=Żaneta Ćwik", "ca"));
  add(makeCert("u2", "/C=UA/CN=Олена Коваль", "ca"));
  add(makeCert("u3", "/CN=A", "ca"));
  ASSERT_EQ(3, store->items().size());
  ASSERT_TRUE(store->save());

  // Qt's data stream as its documentation lays it out: a signed 32-bit
  // count, then per string an unsigned 32-bit byte count and UTF-16BE.
  suitetest::writeFile(dir.file("read.py"), std::string(R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
(count,) = struct.unpack_from('>i', data, 0)
pos = 4
def text():
    global pos
    (n,) = struct.unpack_from('>I', data, pos)
    pos += 4
    if n == 0xFFFFFFFF:
        return None
    s = data[pos:pos + n].decode('utf-16-be')
    pos += n
    return s
for _ in range(count):
    issuer, subject = text(), text()
    print((issuer or '').encode('utf-8').hex(), (subject or '').encode('utf-8').hex())
assert pos == len(data), (pos, len(data))
)PY"));
  std::string out;
  ASSERT_TRUE(suitetest::run(dir, "python3 read.py '" + AddresseeConfig::filePath().toStdString() + "'", out))
      << out;
  std::string expected;
  for (const AddresseeConfigItem& item : store->items())
    expected += item.issuerDn.toUtf8().toHex().toStdString() + " " + item.subjectDn.toUtf8().toHex().toStdString() +
                "\n";
  EXPECT_EQ(expected, out);
  EXPECT_TRUE(store->items()[1].subjectDn.contains(QStringLiteral("Олена Коваль")))
      << store->items()[1].subjectDn.toStdString();
}

TEST_F(AddresseeConfigTest, LoadsWhatPythonWrites)
{
  SUITE_NEED_PROGRAM("python3", "python3");
  suitetest::writeFile(dir.file("write.py"), std::string(R"PY(
import struct, sys
def text(s):
    if s is None:
        return struct.pack('>I', 0xFFFFFFFF)
    b = s.encode('utf-16-be')
    return struct.pack('>I', len(b)) + b
records = [('CN=Główne CA,C=PL', 'CN=Żaneta Ćwik,C=PL'), ('CN=\U0001F512 CA', None), ('', 'CN=B')]
out = struct.pack('>i', len(records))
for issuer, subject in records:
    out += text(issuer) + text(subject)
open(sys.argv[1], 'wb').write(out)
)PY"));
  ASSERT_TRUE(QDir().mkpath(AddresseeConfig::folderPath()));
  std::string out;
  ASSERT_TRUE(suitetest::run(dir, "python3 write.py '" + AddresseeConfig::filePath().toStdString() + "'", out))
      << out;
  ASSERT_TRUE(store->load());
  ASSERT_EQ(3, store->items().size());
  EXPECT_EQ(QStringLiteral("CN=Główne CA,C=PL"), store->items()[0].issuerDn);
  EXPECT_EQ(QStringLiteral("CN=Żaneta Ćwik,C=PL"), store->items()[0].subjectDn);
  EXPECT_EQ(QStringLiteral("CN=\U0001F512 CA"), store->items()[1].issuerDn);
  EXPECT_TRUE(store->items()[1].subjectDn.isNull());
  EXPECT_TRUE(store->items()[2].issuerDn.isEmpty());
  EXPECT_FALSE(store->items()[2].issuerDn.isNull());
  EXPECT_EQ(QStringLiteral("CN=B"), store->items()[2].subjectDn);
}

// Damaged files: the records before the damage stay, nothing after it is made up.
TEST_F(AddresseeConfigTest, DamagedFilesKeepTheRecordsReadBeforeTheDamage)
{
  const QByteArray first = qstr(QStringLiteral("C=PL")) + qstr(QStringLiteral("CN=A"));
  const QByteArray second = qstr(QStringLiteral("C=UA")) + qstr(QStringLiteral("CN=B"));
  struct Case {
    const char* name;
    QByteArray bytes;
    int records;
  } cases[] = {
      {"second record cut in its subject", be32(2) + first + second.left(second.size() - 3), 1},
      {"second record cut in a length", be32(2) + first + second.left(2), 1},
      {"count larger than the records", be32(1000) + first + second, 2},
      {"count of minus one", be32(0xFFFFFFFFu) + first + second, 0},
      {"most negative count", be32(0x80000000u) + first, 0},
      {"count cut short", QByteArray::fromHex("0000"), 0},
      {"empty file", QByteArray(), 0},
      {"odd byte count of a text", be32(1) + be32(3) + QByteArray::fromHex("004300") + qstr(QStringLiteral("CN=A")), 0},
      {"text longer than the file", be32(1) + be32(0x7FFFFFFEu) + QByteArray::fromHex("0043"), 0},
      {"count below the records", be32(1) + first + second, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeStoreFile(c.bytes);
    EXPECT_TRUE(store->load());
    ASSERT_EQ(c.records, store->items().size());
    if (c.records >= 1) {
      EXPECT_EQ(QStringLiteral("C=PL"), store->items()[0].issuerDn);
      EXPECT_EQ(QStringLiteral("CN=A"), store->items()[0].subjectDn);
    }
    if (c.records >= 2) {
      EXPECT_EQ(QStringLiteral("CN=B"), store->items()[1].subjectDn);
    }
  }
}

TEST_F(AddresseeConfigTest, FolderAndFileStates)
{
  // No data folder yet: nothing stored, not an error.
  ASSERT_FALSE(QFileInfo::exists(AddresseeConfig::folderPath()));
  EXPECT_TRUE(store->load());
  EXPECT_TRUE(store->items().isEmpty());

  // The first save makes the folder "Novari"; an empty list is the count 0.
  ASSERT_TRUE(store->save());
  EXPECT_EQ(QStringLiteral("Novari"), QFileInfo(AddresseeConfig::folderPath()).fileName());
  EXPECT_TRUE(AddresseeConfig::filePath().startsWith(QString::fromStdString(dir.file("data"))));
  EXPECT_EQ("00000000", storeFile().toHex().toStdString());

  // clean() empties the list only; the file keeps its records until saved.
  writeStoreFile(kExample);
  ASSERT_TRUE(store->load());
  ASSERT_EQ(1, store->items().size());
  store->clean();
  EXPECT_TRUE(store->items().isEmpty());
  EXPECT_EQ(kExample, storeFile());
  ASSERT_TRUE(store->save());
  EXPECT_EQ("00000000", storeFile().toHex().toStdString());

  // The folder without the file: false, and the list is emptied.
  writeStoreFile(kExample);
  ASSERT_TRUE(store->load());
  ASSERT_TRUE(QFile::remove(AddresseeConfig::filePath()));
  EXPECT_FALSE(store->load());
  EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(AddresseeConfigTest, SaveFailsWhereTheFolderCannotBeMade)
{
  // A plain file where the data folder's parent should be.
  const std::string blocker = dir.file("data");
  suitetest::writeFile(blocker, std::string("x"));
  EXPECT_FALSE(store->save());
  EXPECT_TRUE(store->load());  // the "folder" does not exist
}

// A save on a full file system fails and keeps the old list whole: the new
// list goes to a file of its own and replaces the old one only once written.
// (The half below runs in a child with a small tmpfs of its own.)
TEST(AddresseeConfigFullDisk, KeepsTheOldList)
{
  SUITE_SKIP_UNLESS(guitest::canMountPrivately(), "no private mount namespace on this kernel (unshare -m)");
  std::string output;
  EXPECT_EQ(0, guitest::runInPrivateTmpfs("AddresseeConfigTest.DISABLED_FullDiskChild", 256, output)) << output;
}

TEST_F(AddresseeConfigTest, DISABLED_FullDiskChild)
{
  const std::string fs = guitest::privateTmpfs();
  ASSERT_FALSE(fs.empty());
  moveDataHome(fs + "/data");
  writeStoreFile(kExample);
  ASSERT_TRUE(store->load());
  ASSERT_EQ(1, store->items().size());
  ASSERT_TRUE(guitest::fillUp(fs));
  store->clean();  // the new list differs from the old one
  EXPECT_FALSE(store->save());
  EXPECT_EQ(QStringLiteral("Brak miejsca na dysku."), store->lastError());
  EXPECT_EQ(kExample.toHex().toStdString(), storeFile().toHex().toStdString());
  EXPECT_EQ(QStringList{QStringLiteral("addresseecfg.dat")},
            QDir(AddresseeConfig::folderPath()).entryList(QDir::Files | QDir::Hidden));
  EXPECT_TRUE(store->load());
  EXPECT_EQ(1, store->items().size());
}

}  // namespace
