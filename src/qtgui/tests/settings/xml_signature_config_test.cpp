// The XML document types and their file: the predefined type, the byte
// layout of Qt's data stream checked in both directions against Python's
// struct, damaged files that end at once with what they held before the
// damage, and a failed write that keeps the old file.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QVariant>

#include <csignal>
#include <memory>
#include <string>

#include <sys/resource.h>

#include "settings/XmlSignatureConfig.h"
#include "suite_cli.h"
#include "suite_env.h"
#include "suite_need.h"
#include "xml_types_fixture.h"

namespace {

using namespace xmltypestest;

const QString kEndOfDocument = QStringLiteral("xpointer(/*)");

class XmlSignatureConfigTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    home_.reset(new suitetest::EnvScope("HOME", dir.path().c_str()));
    data_.reset(new DataScope(dir));
    config = XmlSignatureConfig::instance();
  }
  void TearDown() override
  {
    data_.reset();
    home_.reset();
  }

  // Writes the records with Python into the file.
  void pythonWrites(const std::string& records)
  {
    ASSERT_TRUE(QDir().mkpath(XmlSignatureConfig::folderPath()));
    suitetest::writeFile(dir.file("write.py"), std::string(kPythonWriter));
    suitetest::writeFile(dir.file("records.txt"), records);
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "python3 write.py '" + XmlSignatureConfig::filePath().toStdString() +
                                        "' records.txt",
                               out))
        << out;
  }
  // Python's reading of the file, one line per record after the count.
  std::string pythonReads()
  {
    suitetest::writeFile(dir.file("read.py"), std::string(kPythonReader));
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "python3 read.py '" + XmlSignatureConfig::filePath().toStdString() + "'", out))
        << out;
    return out;
  }

  suitetest::ScratchDir dir;
  XmlSignatureConfig* config = nullptr;

private:
  std::unique_ptr<suitetest::EnvScope> home_;
  std::unique_ptr<DataScope> data_;
};

TEST_F(XmlSignatureConfigTest, FirstStartHoldsThePredefinedTypeAndTheFirstSaveWritesFourBytes)
{
  EXPECT_TRUE(config->load());
  EXPECT_FALSE(QFileInfo::exists(XmlSignatureConfig::folderPath()));
  ASSERT_EQ(1, config->getXmlSignatureConfigMap().size());
  EXPECT_EQ(1, config->predefinedCount());
  const XmlSignatureConfigItem type = config->getXmlSignatureConfigMap().value(kPredefinedName);
  EXPECT_EQ(kPredefinedName, type.name);
  EXPECT_EQ(kEndOfDocument, type.xpointer);
  EXPECT_TRUE(type.predefined);
  EXPECT_TRUE(type.reserved1.isEmpty() && type.reserved2.isEmpty());

  // The description: the sentences, the expression, and the example
  // document decoded from its Base64 form (282 bytes, CR LF lines).
  const QString head =
      QString::fromUtf8("Podpis zostanie umieszczony na końcu dokumentu xml, węwnątrz ostatniego znacznika xml.\n\n"
                        "Położenie podpisu określone za pomocą wyrażenia xpointer:\t xpointer(/*)\n\nPrzykład:\n\n");
  ASSERT_TRUE(type.description.startsWith(head)) << type.description.toStdString();
  const QString example = type.description.mid(head.size());
  EXPECT_EQ(282, example.toUtf8().size());
  EXPECT_TRUE(example.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Document ...")));
  EXPECT_TRUE(example.contains(QStringLiteral("xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"")));
  EXPECT_TRUE(example.contains(QStringLiteral("<A>...</A>\r\n    <B>...</B>\r\n  </Data>")));
  EXPECT_TRUE(example.endsWith(QStringLiteral("</ds:Signature>\r\n</Document>\r\n"))) << example.toStdString();
  EXPECT_EQ(example.count(QStringLiteral("\r\n")), example.count(QLatin1Char('\n')));

  // The predefined type is never stored: the file holds the count 0 alone.
  ASSERT_TRUE(config->save());
  EXPECT_EQ("00000000", typesFile().toHex().toStdString());
  EXPECT_TRUE(config->load());
  EXPECT_EQ(1, config->getXmlSignatureConfigMap().size());
}

struct PythonCase {
  const char* name;
  // The records as a Python literal.
  const char* records;
  // The user types expected besides the predefined one.
  Types expected;
  bool predefinedStays;
};

void PrintTo(const PythonCase& c, std::ostream* os) { *os << c.name; }

class XmlSignatureConfigPython : public XmlSignatureConfigTest, public ::testing::WithParamInterface<PythonCase> {};

TEST_P(XmlSignatureConfigPython, LoadsWhatPythonWrites)
{
  SUITE_NEED_PROGRAM("python3", "python3");
  const PythonCase& c = GetParam();
  pythonWrites(c.records);
  ASSERT_TRUE(config->load());
  Types expected = c.expected;
  if (c.predefinedStays)
    expected[kPredefinedName] = types().at(kPredefinedName);
  EXPECT_EQ(expected, types());
  if (c.predefinedStays) {
    EXPECT_TRUE(types().at(kPredefinedName).predefined);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, XmlSignatureConfigPython,
    ::testing::Values(
        PythonCase{"countZero", "[]", {}, true},
        PythonCase{"twoTypes",
                   "[('Faktura VAT', 'xpointer(/Faktura)', 'Podpis w fakturze\\r\\nna końcu'),"
                   " ('\\u0106wiczenie \\U0001F512', 'xpointer(/Document/Data)', '')]",
                   {{QStringLiteral("Faktura VAT"),
                     {QStringLiteral("xpointer(/Faktura)"), QString::fromUtf8("Podpis w fakturze\r\nna końcu"), false}},
                    {QString::fromUtf8("Ćwiczenie \U0001F512"),
                     {QStringLiteral("xpointer(/Document/Data)"), QString(), false}}},
                   true},
        PythonCase{"nullTexts", "[('A', None, None)]", {{QStringLiteral("A"), {QString(), QString(), false}}}, true},
        PythonCase{"laterRecordOfTheSameNameWins",
                   "[('A', 'xpointer(/a1)', 'one'), ('B', 'xpointer(/b)', ''), ('A', 'xpointer(/a2)', 'two')]",
                   {{QStringLiteral("A"), {QStringLiteral("xpointer(/a2)"), QStringLiteral("two"), false}},
                    {QStringLiteral("B"), {QStringLiteral("xpointer(/b)"), QString(), false}}},
                   true},
        // Written while the same language was active: the record takes the
        // predefined type's place as an ordinary type.
        PythonCase{"recordNamedLikeThePredefinedType", "[('Na końcu dokumentu xml', 'xpointer(/*/*)', 'mój')]",
                   {{kPredefinedName, {QStringLiteral("xpointer(/*/*)"), QString::fromUtf8("mój"), false}}},
                   false}),
    [](const ::testing::TestParamInfo<PythonCase>& i) { return std::string(i.param.name); });

TEST_F(XmlSignatureConfigTest, PythonReadsWhatSaveWrites)
{
  SUITE_NEED_PROGRAM("python3", "python3");
  config->addSignatureConfigItem(makeType(QString::fromUtf8("Żółć \U0001F512"), QStringLiteral("xpointer(/Z)"),
                                          QString::fromUtf8("dwie\nlinie")));
  config->addSignatureConfigItem(makeType(QStringLiteral("B"), QStringLiteral("xpointer(/B)")));
  ASSERT_TRUE(config->save());
  const std::string out = pythonReads();
  // Python prints the count, then the records in the file's order (any).
  std::string expected;
  const std::string zolc = hexOf(QString::fromUtf8("Żółć \U0001F512")) + " " + hexOf(QStringLiteral("xpointer(/Z)")) +
                           " " + hexOf(QString::fromUtf8("dwie\nlinie")) + "\n";
  const std::string b = hexOf(QStringLiteral("B")) + " " + hexOf(QStringLiteral("xpointer(/B)")) + " -\n";
  EXPECT_TRUE(out == "2\n" + zolc + b || out == "2\n" + b + zolc) << out;

  // A record named like the predefined type is stored like every user type.
  pythonWrites("[('Na końcu dokumentu xml', 'xpointer(/*/*)', '')]");
  ASSERT_TRUE(config->load());
  ASSERT_TRUE(config->save());
  EXPECT_EQ("1\n" + hexOf(kPredefinedName) + " " + hexOf(QStringLiteral("xpointer(/*/*)")) + " \n", pythonReads());
  // Deleted, it is gone for good: the next load knows the built-in type again.
  config->deleteSignatureConfigItem(makeType(kPredefinedName, QString()));
  EXPECT_TRUE(config->getXmlSignatureConfigMap().isEmpty());
  ASSERT_TRUE(config->save());
  EXPECT_EQ("00000000", typesFile().toHex().toStdString());
  ASSERT_TRUE(config->load());
  EXPECT_TRUE(types().at(kPredefinedName).predefined);
}

struct DamageCase {
  const char* name;
  QByteArray bytes;
  // The user types read before the damage.
  QStringList kept;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class XmlSignatureConfigDamage : public XmlSignatureConfigTest, public ::testing::WithParamInterface<DamageCase> {};

const QByteArray kA = record(QStringLiteral("A"), QStringLiteral("xpointer(/a)"), QStringLiteral("a"));
const QByteArray kB = record(QStringLiteral("B"), QStringLiteral("xpointer(/b)"), QString());

// A damaged file ends the read at once, false, keeping the records before the
// damage; nothing is allocated from a count or a byte count the data cannot hold.
TEST_P(XmlSignatureConfigDamage, EndsAtOnceWithTheRecordsBeforeTheDamage)
{
  const DamageCase& c = GetParam();
  writeTypesFile(c.bytes);
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(config->load());
  EXPECT_LT(timer.elapsed(), 2000);
  QStringList names;
  for (const auto& t : userTypes())
    names << t.first;
  EXPECT_EQ(c.kept, names);
  EXPECT_TRUE(types().at(kPredefinedName).predefined);
  // What is kept saves and loads cleanly.
  ASSERT_TRUE(config->save());
  EXPECT_TRUE(config->load());
  EXPECT_EQ(c.kept.size(), static_cast<int>(userTypes().size()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, XmlSignatureConfigDamage,
    ::testing::Values(
        DamageCase{"empty", QByteArray(), {}}, DamageCase{"shortCount", QByteArray::fromHex("000001"), {}},
        DamageCase{"negativeCount", be32(0xFFFFFFFFu) + kA, {}},
        DamageCase{"mostNegativeCount", be32(0x80000000u) + kA + kB, {}},
        DamageCase{"hugeCount", be32(0x7FFFFFFFu) + kA + kB, {"A", "B"}},
        DamageCase{"countAboveTheRecords", be32(3) + kA + kB, {"A", "B"}},
        DamageCase{"truncatedText", be32(2) + kA + kB.left(kB.size() - 6), {"A"}},
        DamageCase{"truncatedByteCount", be32(2) + kA + QByteArray::fromHex("0000"), {"A"}},
        DamageCase{"textLongerThanTheData", be32(2) + kA + be32(0xFFFFFFF0u) + QByteArray::fromHex("0041"), {"A"}},
        DamageCase{"textOfFourGigabytesLessTwo", be32(1) + be32(0xFFFFFFFEu) + QByteArray(64, 'x'), {}},
        DamageCase{"oddByteCount", be32(2) + kA + be32(3) + QByteArray::fromHex("004100") + kB, {"A"}}),
    [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

TEST_F(XmlSignatureConfigTest, MissingFileAndUnreadableFileKeepThePredefinedTypeAlone)
{
  ASSERT_TRUE(QDir().mkpath(XmlSignatureConfig::folderPath()));
  EXPECT_FALSE(config->load());
  EXPECT_EQ(1u, types().size());
  // A folder where the file should be cannot be read as one.
  ASSERT_TRUE(QDir().mkpath(XmlSignatureConfig::filePath()));
  EXPECT_FALSE(config->load());
  EXPECT_EQ(1u, types().size());
  EXPECT_FALSE(config->save());
}

// The file is replaced only when everything was written: a write that fails
// midway (here the file size limit, which binds root too) keeps the old file
// and leaves no partial file beside it.
TEST_F(XmlSignatureConfigTest, FailedWriteKeepsTheOldFile)
{
  config->addSignatureConfigItem(makeType(QStringLiteral("Stary"), QStringLiteral("xpointer(/old)")));
  ASSERT_TRUE(config->save());
  const QByteArray old = typesFile();
  ASSERT_FALSE(old.isEmpty());

  config->addSignatureConfigItem(
      makeType(QStringLiteral("Nowy"), QStringLiteral("xpointer(/new)"), QString(200 * 1024, QLatin1Char('d'))));
  rlimit saved{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  // Nothing is printed while the limit holds: a log file past it would break.
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  const bool written = config->save();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(old.toHex().toStdString(), typesFile().toHex().toStdString());
  EXPECT_EQ(QStringList{QStringLiteral("xmldoccfg.dat")},
            QDir(XmlSignatureConfig::folderPath()).entryList(QDir::Files | QDir::Hidden | QDir::System));
  // Without the limit the same configuration is written.
  ASSERT_TRUE(config->save());
  ASSERT_TRUE(config->load());
  EXPECT_EQ(2u, userTypes().size());
}

TEST_F(XmlSignatureConfigTest, FolderThatCannotBeMadeFailsTheSave)
{
  // The data location itself is a file, so its "Novari" folder cannot exist.
  const QString location = QFileInfo(XmlSignatureConfig::folderPath()).path();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(location).path()));
  suitetest::writeFile(location.toStdString(), std::string("not a folder"));
  config->addSignatureConfigItem(makeType(QStringLiteral("A"), QStringLiteral("xpointer(/a)")));
  EXPECT_FALSE(config->save());
  EXPECT_TRUE(config->load());
  EXPECT_EQ(1u, types().size());
}

// Adding replaces every field of a type of the same name, the predefined flag
// too; the stream reads a record's three texts and leaves the other fields.
TEST_F(XmlSignatureConfigTest, AddReplacesWholeTypesAndTheStreamKeepsTheOtherFields)
{
  XmlSignatureConfigItem replaced = makeType(kPredefinedName, QStringLiteral("xpointer(/x)"), QStringLiteral("d"));
  config->addSignatureConfigItem(replaced);
  EXPECT_EQ((TypeView{QStringLiteral("xpointer(/x)"), QStringLiteral("d"), false}), types().at(kPredefinedName));
  config->createPredefinedConfiguration();
  EXPECT_TRUE(types().at(kPredefinedName).predefined);
  EXPECT_EQ(kEndOfDocument, types().at(kPredefinedName).xpointer);
  config->deleteSignatureConfigItem(makeType(QStringLiteral("nobody"), QString()));
  EXPECT_EQ(1u, types().size());

  QByteArray bytes = record(QStringLiteral("N"), QStringLiteral("X"), QStringLiteral("D"));
  QDataStream in(&bytes, QIODevice::ReadOnly);
  XmlSignatureConfigItem item;
  item.predefined = true;
  item.reserved1 = QStringLiteral("r");
  in >> item;
  EXPECT_EQ(QDataStream::Ok, in.status());
  EXPECT_EQ(QStringLiteral("N"), item.name);
  EXPECT_EQ(QStringLiteral("X"), item.xpointer);
  EXPECT_EQ(QStringLiteral("D"), item.description);
  EXPECT_TRUE(item.predefined);
  EXPECT_EQ(QStringLiteral("r"), item.reserved1);

  // The type travels in a QVariant under its registered name.
  EXPECT_NE(0, QMetaType::type("XmlSignatureConfigItem"));
  const XmlSignatureConfigItem back = QVariant::fromValue(item).value<XmlSignatureConfigItem>();
  EXPECT_EQ(item.name, back.name);
  EXPECT_TRUE(back.predefined);
}

}  // namespace
