// The shell's helpers: serial numbers and names of the system's CA
// certificates as openssl and python3-cryptography read them, the fixed
// texts, the PIN checks, file copies (also when the copy fails), the last
// directory, certificate release, and the remote-signing address from
// cloud-token files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZirizException.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libx509/attrvalue.h"
#include "libfmtasn/libx509/oraddress.h"
#include "libfmtasn/libx509/signcert.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/PinValidationUtils.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/src/names/dnutils.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"
#include "suite_cli.h"
#include "tolvo/TolvoConfig.h"

namespace {

void setInteger(ASNinteger& value, const std::vector<unsigned char>& bytes)
{
  if (!bytes.empty())
    value.build(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
}

// ---------------------------------------------------------------- the system's CA certificates

// What the independent readers say of each certificate of the system store:
// openssl's serial, and the subject's attribute values in order from
// python3-cryptography; the DER beside it for the core.
struct StoreCertificate {
  std::string der;
  std::string serial;               // as "openssl x509 -serial" prints it
  std::vector<std::string> values;  // subject attribute values, DN order
  bool exactValues = false;         // only string types both sides decode alike
};

class SystemStore : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    certificates_ = new std::vector<StoreCertificate>;
    failed_ = new std::string;
    dir_ = new suitetest::ScratchDir;
    // One line per certificate: index, serial, exact flag, then the values
    // (hex of their UTF-8) separated by blanks.
    const char* script = R"PY(
import glob, subprocess, sys, warnings
warnings.simplefilter('ignore')
out = open('store.txt', 'w')
from cryptography import x509
from cryptography.hazmat.primitives.serialization import Encoding
from cryptography.x509.name import _ASN1Type
plain = {_ASN1Type.UTF8String, _ASN1Type.PrintableString, _ASN1Type.IA5String, _ASN1Type.BMPString,
         _ASN1Type.UniversalString}
for i, path in enumerate(sorted(glob.glob('/etc/ssl/certs/*.pem'))):
    pem = open(path, 'rb').read()
    try:
        cert = x509.load_pem_x509_certificate(pem)
    except Exception:
        continue
    serial = subprocess.run(['openssl', 'x509', '-noout', '-serial', '-in', path], capture_output=True,
                            text=True, check=True).stdout.strip()
    open('%d.der' % i, 'wb').write(cert.public_bytes(Encoding.DER))
    attrs = [a for rdn in cert.subject.rdns for a in rdn]
    exact = all(a._type in plain for a in attrs) and all(len(rdn) == 1 for rdn in cert.subject.rdns)
    out.write(' '.join([str(i), serial.split('=', 1)[1], str(int(exact))] +
                       [a.value.encode().hex() or '-' for a in attrs]) + '\n')
)PY";
    suitetest::writeFile(dir_->file("store.py"), script);
    std::string out;
    if (!suitetest::run(*dir_, "python3 store.py", out)) {
      *failed_ = out;
      return;
    }
    std::istringstream lines(suitetest::readFile<std::string>(dir_->file("store.txt")));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string index, flag, value;
      StoreCertificate c;
      words >> index >> c.serial >> flag;
      c.exactValues = flag == "1";
      while (words >> value) {
        std::string text;
        for (std::size_t i = 0; value != "-" && i + 1 < value.size(); i += 2)
          text += static_cast<char>(std::strtol(value.substr(i, 2).c_str(), nullptr, 16));
        c.values.push_back(text);
      }
      c.der = suitetest::readFile<std::string>(dir_->file(index + ".der"));
      certificates_->push_back(c);
    }
  }
  static void TearDownTestSuite()
  {
    delete certificates_;
    delete failed_;
    delete dir_;
  }
  void SetUp() override
  {
    SUITE_NEED_PROGRAM("openssl", "openssl");
    SUITE_NEED(std::system("python3 -c 'import cryptography' >/dev/null 2>&1") == 0, "python3-cryptography",
               "python3-cryptography");
    SUITE_NEED_PATH("/etc/ssl/certs", "ca-certificates");
    ASSERT_EQ("", *failed_);
    ASSERT_GE(certificates_->size(), 10u) << "too few certificates in /etc/ssl/certs";
  }

  static std::unique_ptr<SignedCertificate> read(const StoreCertificate& c)
  {
    auto cert = std::make_unique<SignedCertificate>();
    std::vector<char> der(c.der.begin(), c.der.end());
    if (cert->readFromVector(der, 0) <= 0)
      return nullptr;
    return cert;
  }

  inline static std::vector<StoreCertificate>* certificates_ = nullptr;
  inline static std::string* failed_ = nullptr;
  inline static suitetest::ScratchDir* dir_ = nullptr;
};

// Every serial as the certificate viewers show it (width 46, no padding)
// reads as openssl prints it: upper case, the DER sign byte gone.
TEST_F(SystemStore, SerialsAsOpensslPrintsThem)
{
  for (const StoreCertificate& c : *certificates_) {
    std::unique_ptr<SignedCertificate> cert = read(c);
    ASSERT_NE(nullptr, cert) << c.serial;
    QString text = QStringLiteral("stale");
    ASSERT_TRUE(MVGuiUtils::asnIntToHex(cert->tbsCertificate.serialNumber, 46, text, 0)) << c.serial;
    EXPECT_EQ(QString::fromStdString(c.serial), text);
  }
}

// The subject split into one item per attribute, "label=value", every item
// after the first behind one blank; with CR LF all in one element.
TEST_F(SystemStore, SubjectSplitsIntoAttributes)
{
  int exact = 0;
  for (const StoreCertificate& c : *certificates_) {
    std::unique_ptr<SignedCertificate> cert = read(c);
    ASSERT_NE(nullptr, cert);
    DistinguishedName& subject = cert->tbsCertificate.subject;
    QStringList items = {QStringLiteral("stale")};
    ASSERT_TRUE(MVGuiUtils::convertDnToQStringList(&subject, items, false, true)) << c.serial;
    bool semicolon = false;
    for (const std::string& v : c.values)
      semicolon = semicolon || v.find(';') != std::string::npos;
    if (semicolon)
      continue;
    ASSERT_EQ(static_cast<int>(c.values.size()), items.size()) << items.join('|').toStdString();
    for (int i = 0; i < items.size(); ++i) {
      const QString item = items[i];
      EXPECT_EQ(i > 0, item.startsWith(' ')) << item.toStdString();
      const int eq = item.indexOf('=');
      ASSERT_GT(eq, 0) << item.toStdString();
      if (c.exactValues) {
        EXPECT_EQ(QString::fromStdString(c.values[static_cast<std::size_t>(i)]), item.mid(eq + 1)) << c.serial;
      }
    }
    exact += c.exactValues;

    Name name;
    name.dn = subject;
    QStringList again;
    ASSERT_TRUE(MVGuiUtils::convertNameToQStringList(name, again, false, true));
    EXPECT_EQ(items, again);

    QStringList lines;
    ASSERT_TRUE(MVGuiUtils::convertDnToQStringList(&subject, lines, true, true));
    ASSERT_EQ(1, lines.size());
    EXPECT_EQ(static_cast<int>(c.values.size()) - 1, lines[0].count(QStringLiteral("\r\n")));

    // The first relative name alone, appended to what the text holds.
    QString rdn = QStringLiteral(">");
    ASSERT_TRUE(MVGuiUtils::RDNToQString(DistinguishedName::GetAt(subject.GetHeadPosition()), rdn, false, true));
    EXPECT_EQ(QStringLiteral(">") + items[0], rdn);
  }
  EXPECT_GT(exact, 0) << "no certificate whose values both sides decode alike";
}

TEST(GuiNames, NullAndEmptyValues)
{
  QStringList list = {QStringLiteral("kept")};
  EXPECT_FALSE(MVGuiUtils::convertDnToQStringList(nullptr, list, false, true));
  EXPECT_EQ(QStringList{QStringLiteral("kept")}, list);

  QString text = QStringLiteral("kept");
  EXPECT_THROW(MVGuiUtils::RDNToQString(nullptr, text, false, true), ZirizException);
  EXPECT_EQ(QStringLiteral("kept"), text);

  // A common name of no characters: the text is emptied, still a success.
  AttributeValue value;
  const unsigned char none = 0;
  ASSERT_TRUE(value.build(AttributeValue::ATTR_CN, 12, &none, 0));
  long code = -1;
  text = QStringLiteral("stale");
  EXPECT_TRUE(MVGuiUtils::attrValueToQString(value, &code, text));
  EXPECT_EQ(QString(), text);

  DistinguishedName named;
  ASSERT_EQ(0, addFieldToDN(named, 'n', "Zażółć", static_cast<long>(std::strlen("Zażółć")), 1, 0));
  text = QStringLiteral(">");
  EXPECT_TRUE(MVGuiUtils::attrValueToQString(*named.getAttributeAtIndex(0), &code, text));
  EXPECT_EQ(QString::fromUtf8(">Zażółć"), text);
  EXPECT_EQ('n', code);
}

// ---------------------------------------------------------------- hex

TEST(GuiHex, SerialNumbers)
{
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    int width, pad;
    const char* text;  // null: refused, the text left alone
  } cases[] = {
      {"sign byte dropped", {0x00, 0x8F}, 46, 0, "8F"},
      {"zero", {0x00}, 46, 0, "00"},
      {"no content", {}, 46, 0, "00"},
      {"inner zeros kept", {0x01, 0x00, 0x0A}, 46, 0, "01000A"},
      {"padded to the width", {0x05}, 4, 1, "0005"},
      {"padded, sign byte kept", {0x00, 0x8F}, 6, 1, "00008F"},
      {"padded, full width", {0xAB, 0xCD}, 4, 1, "ABCD"},
      {"odd width", {0x05}, 3, 0, nullptr},
      {"odd width, padded", {0x05}, 3, 1, nullptr},
      {"longer than half the width", {0x01, 0x02, 0x03}, 4, 0, nullptr},
      {"longer, padded", {0x01, 0x02, 0x03}, 4, 1, nullptr},
      {"negative width", {0x01}, -2, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASNinteger value;
    setInteger(value, c.bytes);
    ASSERT_EQ(static_cast<long>(c.bytes.size()), value.getContentsLength());
    QString text = QStringLiteral("stale");
    EXPECT_EQ(c.text != nullptr, MVGuiUtils::asnIntToHex(value, c.width, text, c.pad));
    EXPECT_EQ(QString::fromUtf8(c.text != nullptr ? c.text : "stale"), text);
  }
}

TEST(GuiHex, BytesReplaceTheText)
{
  const unsigned char bytes[] = {0x0A, 0xFF, 0x00, 0x7c};
  QString q = QStringLiteral("stale");
  std::string s = "stale";
  MVGuiUtils::bytesToHex(bytes, 2, q);
  MVGuiUtils::bytesToHex(bytes, 2, s);
  EXPECT_EQ(QStringLiteral("0AFF"), q);
  EXPECT_EQ("0AFF", s);
  MVGuiUtils::bytesToHex(bytes, 4, s);
  EXPECT_EQ("0AFF007C", s);
  MVGuiUtils::bytesToHex(bytes, 0, q);
  MVGuiUtils::bytesToHex(nullptr, 0, s);
  EXPECT_EQ(QString(), q);
  EXPECT_EQ("", s);
}

// ---------------------------------------------------------------- fixed texts

TEST(GuiTexts, FormatsAndPackagings)
{
  struct Case {
    int value;
    const char* format;  // null: no name
    const char* typeShort;
  } cases[] = {
      {-1, nullptr, nullptr},         {0, "XAdES", nullptr},         {1, "CAdES CMS", "otaczający"},
      {2, "CAdES S/MIME", "odłączony"}, {3, "PAdES", "otoczony"},     {4, "ASiC", nullptr},
      {5, "PAdES Graficzny", nullptr}, {6, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    QString text = QStringLiteral("stale");
    EXPECT_EQ(c.format != nullptr, MVGuiUtils::getSignatureFormatText(static_cast<SgnFormatGui>(c.value), text));
    EXPECT_EQ(QString::fromUtf8(c.format ? c.format : ""), text) << c.value;
    text = QStringLiteral("stale");
    EXPECT_EQ(c.typeShort != nullptr,
              MVGuiUtils::getSignatureTypeTextShort(static_cast<SgnTypeGui>(c.value), text));
    EXPECT_EQ(QString::fromUtf8(c.typeShort ? c.typeShort : ""), text) << c.value;
  }
  // Plain CMS or XML signatures (form 3) have no form name, and that is no
  // failure.
  QString form = QStringLiteral("stale");
  EXPECT_TRUE(MVGuiUtils::getSignatureFormText(3, form));
  EXPECT_EQ(QString(), form);
}

TEST(GuiTexts, InstallationDirectoryIsNotKnown)
{
  QString dir = QStringLiteral("stale");
  EXPECT_FALSE(MVGuiUtils::getInstDir(dir));
  EXPECT_EQ(QString(), dir);
}

// ---------------------------------------------------------------- PIN checks

TEST(GuiPinChecks, RefusedCharacters)
{
  struct Case {
    const char* what;
    QString text;
    bool space, nonAscii, refused;
  } cases[] = {
      {"empty", QString(), false, false, false},
      {"four digits", QStringLiteral("1234"), false, false, false},
      {"printable ASCII", QStringLiteral("!~aZ09"), false, false, false},
      {"trailing blank", QStringLiteral("1234 "), true, false, true},
      {"tab", QStringLiteral("12\t34"), true, false, true},
      {"vertical tab", QStringLiteral("12\v34"), true, false, true},
      {"no-break space", QString::fromUtf8("12\u00A034"), true, true, true},
      {"next line 0x85", QString(QChar(0x85)), true, true, true},
      {"ideographic space", QString(QChar(0x3000)), true, true, true},
      {"Polish letter", QString::fromUtf8("12ł4"), false, true, true},
      {"DEL is ASCII", QString(QChar(0x7F)), false, false, false},
      {"first non-ASCII", QString(QChar(0x80)), false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.space, PinValidationUtils::containsWhitespace(c.text));
    EXPECT_EQ(c.nonAscii, PinValidationUtils::containsNonAsciiChars(c.text));
    EXPECT_EQ(c.refused, PinValidationUtils::validatePinField(c.text));
  }
}

// ---------------------------------------------------------------- copyFile

// Runs `call` on a thread of its own without CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH (effective and permitted), so that file modes bind a
// root test as they bind a user. The capabilities end with the thread.
void withoutDacOverride(const std::function<void()>& call, std::string& error)
{
  std::thread thread([&] {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
      error = std::string("capget: ") + std::strerror(errno);
      return;
    }
    for (const unsigned cap : {unsigned(CAP_DAC_OVERRIDE), unsigned(CAP_DAC_READ_SEARCH)}) {
      data[cap / 32].effective &= ~(1u << (cap % 32));
      data[cap / 32].permitted &= ~(1u << (cap % 32));
      data[cap / 32].inheritable &= ~(1u << (cap % 32));
    }
    if (::syscall(SYS_capset, &header, data) != 0) {
      error = std::string("capset: ") + std::strerror(errno);
      return;
    }
    call();
  });
  thread.join();
}

class GuiCopyFile : public ::testing::Test {
protected:
  std::string text(const std::string& name) { return suitetest::readFile<std::string>(dir.file(name)); }
  QString path(const std::string& name) { return QString::fromStdString(dir.file(name)); }
  // Names in the folder besides the given ones: a temporary copy left over.
  QStringList others(const QString& folder, const QStringList& known)
  {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& k : known)
      names.removeAll(k);
    return names;
  }
  suitetest::ScratchDir dir;
};

TEST_F(GuiCopyFile, ResultCodes)
{
  suitetest::writeFile(dir.file("src"), std::string("new content\n"));
  struct Case {
    const char* what;
    const char* from;  // relative to the folder; "" an empty path
    const char* to;
    bool keep;
    bool targetBefore;
    int rc;
    const char* targetAfter;  // null: no target
  } cases[] = {
      {"empty source path", "", "dst", false, false, 3, nullptr},
      {"empty target path", "src", "", false, false, 3, nullptr},
      {"empty path before a missing source", "missing", "", false, false, 3, nullptr},
      {"missing source", "missing", "dst", false, true, 2, "old"},
      {"source is a folder", "sub", "dst", false, true, 2, "old"},
      {"kept target", "src", "dst", true, true, 1, "old"},
      {"new target", "src", "dst", true, false, 0, "new content\n"},
      {"replaced target", "src", "dst", false, true, 0, "new content\n"},
      {"target in a missing folder", "src", "nofolder/dst", false, false, 5, nullptr},
  };
  QDir().mkpath(path("sub"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(path("dst"));
    if (c.targetBefore)
      suitetest::writeFile(dir.file("dst"), std::string("old"));
    const QString from = *c.from ? path(c.from) : QString();
    const QString to = *c.to ? path(c.to) : QString();
    EXPECT_EQ(c.rc, MVGuiUtils::copyFile(from, to, c.keep));
    const std::string target = *c.to ? c.to : "dst";
    if (c.targetAfter != nullptr)
      EXPECT_EQ(c.targetAfter, text(target));
    else
      EXPECT_FALSE(QFileInfo::exists(path(target)));
    EXPECT_EQ("new content\n", text("src"));
    EXPECT_EQ(QStringList(), others(path(""), {"src", "dst"}));
  }
}

TEST_F(GuiCopyFile, CopyKeepsTheModeAndLargeContent)
{
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 131 % 251);
  suitetest::writeFile(dir.file("src"), big);
  ASSERT_EQ(0, ::chmod(dir.file("src").c_str(), 0640));
  ASSERT_EQ(0, MVGuiUtils::copyFile(path("src"), path("dst"), false));
  EXPECT_EQ(big, text("dst"));
  EXPECT_EQ(QFile::permissions(path("src")), MVGuiUtils::getFilePermissions(path("dst")));
  MVGuiUtils::setFilePermissions(path("dst"), QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_EQ(QFile::ReadOwner | QFile::WriteOwner, QFile::permissions(path("dst")) & 0xF000);
}

// A copy that cannot be made gives 5 and leaves the old target whole, with
// nothing left beside it: a source that cannot be read, and a folder where
// no new file can be made (the old target itself is writable).
TEST_F(GuiCopyFile, FailedCopyKeepsTheOldTarget)
{
  QDir().mkpath(path("ro"));
  suitetest::writeFile(dir.file("src"), std::string("new"));
  suitetest::writeFile(dir.file("secret"), std::string("unreadable"));
  suitetest::writeFile(dir.file("dst"), std::string("old target"));
  suitetest::writeFile(dir.file("ro/dst"), std::string("old target"));
  ASSERT_EQ(0, ::chmod(dir.file("secret").c_str(), 0200));
  ASSERT_EQ(0, ::chmod(dir.file("ro/dst").c_str(), 0666));
  ASSERT_EQ(0, ::chmod(dir.file("ro").c_str(), 0555));
  struct Case {
    const char* what;
    const char* from;
    const char* to;
  } cases[] = {{"unreadable source", "secret", "dst"}, {"read-only folder", "src", "ro/dst"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int rc = -1;
    bool refused = false;
    std::string error;
    withoutDacOverride(
        [&] {
          refused = ::access(dir.file(c.to).c_str(), W_OK) == 0 && ::access(dir.file(c.from).c_str(), R_OK) != 0;
          refused = refused || ::access(dir.file("ro").c_str(), W_OK) != 0;
          rc = MVGuiUtils::copyFile(path(c.from), path(c.to), false);
        },
        error);
    ASSERT_EQ("", error);
    ASSERT_TRUE(refused) << "the file modes do not bind this thread";
    EXPECT_EQ(5, rc);
    EXPECT_EQ("old target", text(c.to));
  }
  EXPECT_EQ(QStringList(), others(path(""), {"src", "secret", "dst"}));
  EXPECT_EQ(QStringList(), others(path("ro"), {"dst"}));
  ::chmod(dir.file("ro").c_str(), 0755);
}

// ---------------------------------------------------------------- last directory

class GuiLastPath : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    QDir().mkpath(documents);
    saved = userLastPath;
  }
  void TearDown() override
  {
    userLastPath = saved;
    guitest::GuiTest::TearDown();
  }
  QString documents;
  QDir saved;
};

TEST_F(GuiLastPath, MissingOrEmptyBecomesDocuments)
{
  const QString chosen = QString::fromStdString(home.file("chosen"));
  QDir().mkpath(chosen);
  MVGuiUtils::setUserLastPath(chosen);
  EXPECT_EQ(chosen, MVGuiUtils::getUserLastPath());

  MVGuiUtils::setUserLastPath(QString());
  EXPECT_EQ(QDir(documents).absolutePath(), MVGuiUtils::getUserLastPath());

  MVGuiUtils::setUserLastPath(QString::fromStdString(home.file("no/such/folder")));
  EXPECT_EQ(QDir(documents).absolutePath(), MVGuiUtils::getUserLastPath());

  // A relative path is taken against the working folder and given back whole.
  MVGuiUtils::setUserLastPath(chosen + QStringLiteral("/../chosen"));
  EXPECT_EQ(chosen, MVGuiUtils::getUserLastPath());

  // Removed after it was stored: replaced at the next reading.
  const QString gone = QString::fromStdString(home.file("gone"));
  QDir().mkpath(gone);
  MVGuiUtils::setUserLastPath(gone);
  ASSERT_TRUE(QDir(gone).removeRecursively());
  EXPECT_EQ(QDir(documents).absolutePath(), MVGuiUtils::getUserLastPath());
}

// ---------------------------------------------------------------- certificates and windows

// Each profile kind gets its certificates released the right way; a wrong
// one is a leak or a bad free that the sanitizers report.
TEST(GuiCertificates, DeletedAsTheProfileMadeThem)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  suitetest::ScratchDir dir;
  std::string out;
  ASSERT_TRUE(suitetest::run(dir,
                             "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem "
                             "-subj /CN=del -days 2 -outform DER -out c.der",
                             out))
      << out;
  std::vector<char> der = suitetest::readFile<std::vector<char>>(dir.file("c.der"));
  MrvGuiCtx engine;
  ASSERT_EQ(&engine, mrvGuiCtx);

  engine.profileType = MRVPROFILE_TYPE_PKCS11;
  auto* own = new SignedCertificate;
  ASSERT_GT(own->readFromVector(der, 0), 0);
  MVGuiUtils::deleteCertificate(own);

  engine.profileType = 0;
  SignedCertificate* api = nullptr;
  ASSERT_LE(mrvAllocateCertFromMem(der.data(), static_cast<long>(der.size()), &api), 10);
  ASSERT_NE(nullptr, api);
  MVGuiUtils::deleteCertificate(api);
  MVGuiUtils::deleteCertificate(nullptr);
}

class GuiWindows : public guitest::GuiTest {};

TEST_F(GuiWindows, MainWindowCentredOnTheDefaultScreen)
{
  QMainWindow window;
  window.resize(401, 301);
  window.move(3, 5);
  window.show();
  ASSERT_TRUE(guitest::spinUntil([&] { return window.isVisible(); }));
  const QRect frame = window.frameGeometry();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  MVGuiUtils::centerQMainWindow(&window);
  EXPECT_EQ(QRect((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2, frame.width(),
                  frame.height()),
            window.geometry());
}

// ---------------------------------------------------------------- remote-signing address

class GuiTolvoAddress : public guitest::GuiTest {};

TEST_F(GuiTolvoAddress, FromThePerUserFile)
{
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // Loading completes a missing or empty signing address with the default
  // table's address, in the file.
  const char* const kDefaultSigning = "https://tolvo.morvelan.eu/tolvo/ws/tolvo";
  struct Case {
    const char* what;
    std::string file;  // "-": no file
    bool found;
    const char* address;  // what `address` holds after
  } cases[] = {
      {"no file", "-", false, "left over"},
      {"signing table", "[tolvo]\nURL = \"https://sign.test/ws\"\n", true, "https://sign.test/ws"},
      {"UTF-8 address", "[tolvo]\nURL = \"https://zażółć.test/\"\n", true, "https://zażółć.test/"},
      {"other tables only",
       "[tolvoActivation]\nURL = \"https://act.test/\"\n[tolvoKeys]\nURL = \"https://keys.test/\"\n"
       "[KarvenCloud]\nURL = \"https://common.test/\"\n",
       true, kDefaultSigning},
      {"signing table without URL", "[tolvo]\nTLS_CERT = \"/x.pem\"\n", true, kDefaultSigning},
      {"URL not a string", "[tolvo]\nURL = 5\n", false, ""},
      {"empty URL", "[tolvo]\nURL = \"\"\n", true, kDefaultSigning},
      {"not TOML", "[tolvo\nURL = \"https://x/\"\n", false, ""},
      {"empty file", "", true, kDefaultSigning},
      {"nested too deep", "a = " + deep + "\n[tolvo]\nURL = \"https://deep.test/\"\n", false, ""},
      {"larger than the parser takes",
       "[tolvo]\nURL = \"https://big.test/\"\n#" + std::string(novaricloud::CloudConfig::MaxFileSize, 'x') + "\n",
       false, ""},
  };
  const std::string file = home.file(".novariCloud.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(file.c_str());
    if (c.file != "-")
      suitetest::writeFile(file, c.file);
    QString address = QStringLiteral("left over");
    EXPECT_EQ(c.found, MVGuiUtils::getTolvoAdressFromConfig(address));
    EXPECT_EQ(QString::fromUtf8(c.address), address);
  }
}

// The three service tables and their TLS files, as the model reads them.
TEST(GuiTolvoConfig, ServiceTables)
{
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("c.ini"),
                       "[tolvoActivation]\nURL = \"https://act.test/\"\nTLS_SUB2 = \"/sub2.pem\"\n"
                       "[tolvoKeys]\nURL = \"https://keys.test/\"\nCA_CRT = \"/ca.pem\"\n"
                       "[tolvo]\nURL = \"https://sign.test/\"\nTLS_CERT = \"/tls.pem\"\nTLS_SUB = \"/sub.pem\"\n"
                       "[[tolvoToken]]\nDEV_ID = \"d\"\nCRT = \"AA==\"\n");
  using T = TolvoConfig::ConfigType;
  TolvoConfig config(dir.file("c.ini"), "", "", "", true);
  EXPECT_TRUE(config.validCofiguration());
  EXPECT_EQ("https://act.test/", config.getUrl(T::Activation));
  EXPECT_EQ("https://keys.test/", config.getUrl(T::Keys));
  EXPECT_EQ("https://sign.test/", config.getUrl(T::Signing));
  EXPECT_EQ("/sub2.pem", config.getTlsSub2(T::Activation));
  EXPECT_EQ("/ca.pem", config.getCaCrt(T::Keys));
  EXPECT_EQ("/tls.pem", config.getTlsCert(T::Signing));
  EXPECT_EQ("/sub.pem", config.getTlsSub(T::Signing));
  EXPECT_EQ("", config.getCaCrt(T::Signing));
  EXPECT_EQ("", config.getUrl(static_cast<T>(3)));

  // Without loading nothing is read; a file that stops parsing empties all.
  TolvoConfig idle(dir.file("c.ini"), "", "", "", false);
  EXPECT_EQ("", idle.getUrl(T::Signing));
  EXPECT_FALSE(idle.validCofiguration());
  suitetest::writeFile(dir.file("c.ini"), std::string("[tolvo\n"));
  EXPECT_FALSE(config.reload(dir.file("c.ini"), "", "", ""));
  EXPECT_EQ("", config.getUrl(T::Signing));
  EXPECT_EQ("", config.getUrl(T::Activation));
}

}  // namespace
