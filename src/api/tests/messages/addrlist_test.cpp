// Recipient address lists: the layouts the appenders and the builder write
// (the documented examples byte for byte, DER checked against libcrypto), the
// size and kind rules, hostile lists that must leave the buffer untouched,
// and the readers' view of what was built.
#include <gtest/gtest.h>

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "signcert.h"
#include "src/api/messages/addrlist_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/src/keys/recipients.h"
#include "suite_cli.h"
#include "suite_ossl.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string le8(std::uint64_t v)
{
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i)
    s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string hex(const std::string& s)
{
  static const char d[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
    out += ' ';
  }
  return out;
}

// A list buffer of `size` bytes, filled with a marker so that writes past
// what a function may touch show up.
struct ListBuf {
  explicit ListBuf(std::size_t size, char fill = '\x5A') : bytes(size, fill) {}
  char* data() { return &bytes[0]; }
  int size() const { return static_cast<int>(bytes.size()); }
  std::string head(std::size_t n) const { return bytes.substr(0, n); }
  std::string bytes;
};

// A CA-issued certificate made by the openssl command line, with its DER,
// the DER of its subject name and the subject in the XML text form.
class Material {
public:
  Material()
  {
    ok = suitetest::run(dir,
                        "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj '/C=PL/O=Org/CN=Jan Kowalski' "
                        "-days 30 -outform DER -out c.der");
    if (!ok)
      return;
    certDer = suitetest::readFile<std::string>(dir.file("c.der"));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(certDer.data());
    suitetest::X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(certDer.size())));
    ok = x != nullptr;
    if (ok)
      nameDer = suitetest::i2dBytes<std::string>(X509_get_subject_name(x.get()), i2d_X509_NAME);
  }
  suitetest::ScratchDir dir;
  bool ok = false;
  std::string certDer;
  std::string nameDer;
};

Material& material()
{
  static Material m;
  return m;
}

// The entries a reader finds in the list, with their types.
std::vector<adrlist::Entry> readAll(const std::string& list)
{
  std::vector<adrlist::Entry> out;
  std::size_t pos = 0;
  while (pos + 1 < list.size() && list[pos] == 0 && list[pos + 1] != 0) {
    adrlist::Entry e;
    std::size_t used = 0;
    if (adrlist::readEntry(list.data() + pos, list.size() - pos, e, used) != adrlist::ENTRY_OK || used == 0)
      break;
    out.push_back(e);
    pos += used;
  }
  return out;
}

TEST(AddressList, DocumentedExamplesByteForByte)
{
  {
    ListBuf l(32);
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 0, nullptr));
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 'n', "Jan"));
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 'c', "PL"));
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 1, nullptr));
    const std::string want("\x00\x02\x6E\x03\x4A\x61\x6E\x63\x02\x50\x4C\x00\x00", 13);
    EXPECT_EQ(hex(want), hex(l.head(13)));
    EXPECT_EQ('\x5A', l.bytes[13]) << "nothing written past the list";
  }
  {
    ListBuf l(18);
    ASSERT_EQ(0, mrvInitAdrList(l.data(), l.size()));
    ASSERT_EQ(0, mrvAddSubjectToAdrList(l.data(), l.size(), "CN=Jan"));
    const std::string want("\x00\x06\x06\x00\x00\x00\x00\x00\x00\x00\x43\x4E\x3D\x4A\x61\x6E\x00\x00", 18);
    EXPECT_EQ(hex(want), hex(l.bytes));
  }
}

// Every appender on an empty list: the exact layout, the DER re-encoded as
// libcrypto encodes the same name and certificate.
TEST(AddressList, AppendersWriteTheirLayouts)
{
  Material& m = material();
  ASSERT_TRUE(m.ok);
  suitetest::writeFile(m.dir.file("name.der"), Bytes(m.nameDer.begin(), m.nameDer.end()));
  ASSERT_TRUE(suitetest::run(m.dir, "openssl x509 -inform DER -in c.der -out c.pem"));
  const std::string pem = suitetest::readFile<std::string>(m.dir.file("c.pem"));
  const std::string zeroSpace = "0 is where the numbering starts\n" + pem;
  const std::string zeroWide = std::string("0\xC5\x82\xC3\xB3" "d\xC5\xBA, Jan\n") + pem + "\n";
  suitetest::writeFile(m.dir.file("zero.pem"), Bytes(zeroSpace.begin(), zeroSpace.end()));

  const std::string dnEntry = std::string("\x00\x03", 2) + le8(m.nameDer.size()) + m.nameDer;
  const std::string certEntry = std::string("\x00\x04", 2) + le8(m.certDer.size()) + m.certDer;
  const std::string end("\x00\x00", 2);
  struct Case {
    const char* name;
    std::function<int(char*, int)> append;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"dn from memory",
       [&](char* l, int n) { return mrvAddDnToAdrListMem(l, n, m.nameDer.data(), static_cast<long>(m.nameDer.size())); },
       dnEntry + end},
      {"dn from file", [&](char* l, int n) { return mrvAddDnToAdrListFile(l, n, m.dir.file("name.der").c_str()); },
       dnEntry + end},
      {"certificate from memory",
       [&](char* l, int n) {
         return mrvAddCertToAdrListMem(l, n, m.certDer.data(), static_cast<long>(m.certDer.size()));
       },
       certEntry + end},
      {"certificate from a DER file",
       [&](char* l, int n) { return mrvAddCertToAdrListFile(l, n, m.dir.file("c.der").c_str()); }, certEntry + end},
      {"certificate from a DUD file",
       [&](char* l, int n) { return mrvAddCertToAdrListFile(l, n, m.dir.file("c.pem").c_str()); }, certEntry + end},
      // Explanatory text that starts with "0" (the first octet of a DER
      // SEQUENCE) before the block is still DUD text.
      {"DUD text after a line starting with 0 and a space",
       [&](char* l, int n) {
         return mrvAddCertToAdrListMem(l, n, zeroSpace.data(), static_cast<long>(zeroSpace.size()));
       },
       certEntry + end},
      {"DUD text after a line starting with 0 and a letter beyond ASCII",
       [&](char* l, int n) {
         return mrvAddCertToAdrListMem(l, n, zeroWide.data(), static_cast<long>(zeroWide.size()));
       },
       certEntry + end},
      {"DUD file after a line starting with 0",
       [&](char* l, int n) { return mrvAddCertToAdrListFile(l, n, m.dir.file("zero.pem").c_str()); }, certEntry + end},
      {"issuer and subject",
       [&](char* l, int n) { return mrvAddIssuerSubjectToAdrList(l, n, "CN=CA,C=PL", "CN=Jan"); },
       std::string("\x00\x05", 2) + le8(10) + le8(6) + "CN=CA,C=PLCN=Jan" + end},
      {"issuer and empty subject", [&](char* l, int n) { return mrvAddIssuerSubjectToAdrList(l, n, "CN=CA", ""); },
       std::string("\x00\x05", 2) + le8(5) + le8(0) + "CN=CA" + end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListBuf l(4096);
    ASSERT_EQ(0, mrvInitAdrList(l.data(), l.size()));
    ASSERT_EQ(0, c.append(l.data(), l.size()));
    EXPECT_EQ(hex(c.want), hex(l.head(c.want.size())));
    EXPECT_EQ('\x5A', l.bytes[c.want.size()]);
  }
}

TEST(AddressList, AppendedEntriesChainAndReadersFindThemAll)
{
  ListBuf l(256);
  ASSERT_EQ(0, mrvInitAdrList(l.data(), l.size()));
  ASSERT_EQ(0, mrvAddIssuerSubjectToAdrList(l.data(), l.size(), "CN=CA", "CN=Jan"));
  ASSERT_EQ(0, mrvAddIssuerSubjectToAdrList(l.data(), l.size(), "CN=CA2", "CN=Ewa,O=X"));
  const std::vector<adrlist::Entry> found = readAll(l.bytes);
  ASSERT_EQ(2u, found.size());
  EXPECT_EQ("CN=CA", found[0].issuerText);
  EXPECT_EQ("CN=Jan", found[0].subjectText);
  EXPECT_EQ("CN=CA2", found[1].issuerText);
  EXPECT_EQ("CN=Ewa,O=X", found[1].subjectText);

  ListBuf s(64);
  ASSERT_EQ(0, mrvInitAdrList(s.data(), s.size()));
  for (const char* subject : {"CN=A", "CN=Bb", "CN=Ccc"})
    ASSERT_EQ(0, mrvAddSubjectToAdrList(s.data(), s.size(), subject));
  const std::vector<adrlist::Entry> subjects = readAll(s.bytes);
  ASSERT_EQ(3u, subjects.size());
  EXPECT_EQ("CN=Ccc", subjects[2].subjectText);
}

// The entry plus the closing 00 00 must fit: 12 + L bytes for the first
// kind-6 entry; the size check alone lets 10 and 11 through.
TEST(AddressList, SizeRulesOfTheAppenders)
{
  struct Case {
    int size;
    const char* subject;
    int result;
  };
  const Case cases[] = {
      {9, "", 20},       {10, "", 20},     {11, "", 20},      {12, "", 0},       {17, "CN=Jan", 20},
      {18, "CN=Jan", 0}, {-5, "CN=J", 20}, {0, "CN=J", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ListBuf l(c.size > 0 ? static_cast<std::size_t>(c.size) : 16);
    l.bytes[0] = 0;
    l.bytes[1] = 0;
    const std::string before = l.bytes;
    EXPECT_EQ(c.result, mrvAddSubjectToAdrList(l.data(), c.size, c.subject));
    if (c.result != 0) {
      EXPECT_EQ(before, l.bytes);
    }
  }
  // Kind 5 needs 19 + L1 + L2 bytes after an empty list's first byte.
  ListBuf five(21);
  ASSERT_EQ(0, mrvInitAdrList(five.data(), five.size()));
  EXPECT_EQ(20, mrvAddIssuerSubjectToAdrList(five.data(), five.size(), "A", "B"));
  EXPECT_EQ(0, mrvAddIssuerSubjectToAdrList(five.data(), five.size(), "A", ""));
}

TEST(AddressList, ArgumentsAndKindsAreChecked)
{
  Material& m = material();
  ASSERT_TRUE(m.ok);
  const long nameLen = static_cast<long>(m.nameDer.size());
  const long certLen = static_cast<long>(m.certDer.size());

  EXPECT_EQ(20, mrvInitAdrList(nullptr, 16));
  EXPECT_EQ(20, mrvInitAdrList(ListBuf(2).data(), 1));
  EXPECT_EQ(20, initAdrList(nullptr, 2));
  EXPECT_EQ(20, mrvAddSubjectToAdrList(nullptr, 64, "CN=J"));
  EXPECT_EQ(20, mrvAddSubjectToAdrList(ListBuf(64).data(), 64, nullptr));
  EXPECT_EQ(20, mrvAddIssuerSubjectToAdrList(ListBuf(64).data(), 64, "CN=J", nullptr));
  EXPECT_EQ(20, mrvAddDnToAdrListMem(ListBuf(64).data(), 64, nullptr, 5));
  EXPECT_EQ(20, mrvAddCertToAdrListMem(ListBuf(64).data(), 64, m.certDer.data(), -1));
  EXPECT_EQ(56, mrvAddDnToAdrListFile(ListBuf(64).data(), 64, m.dir.file("missing").c_str()));
  EXPECT_EQ(56, mrvAddCertToAdrListFile(ListBuf(64).data(), 64, m.dir.file("missing").c_str()));

  // Bytes that are no name, no certificate, or carry trailing bytes.
  ListBuf l(4096);
  ASSERT_EQ(0, mrvInitAdrList(l.data(), l.size()));
  const std::string trailing = m.nameDer + "x";
  const std::string certTrailing = m.certDer + "x";
  EXPECT_EQ(20, mrvAddDnToAdrListMem(l.data(), l.size(), "\x30\x05\x31", 3));
  EXPECT_EQ(20, mrvAddDnToAdrListMem(l.data(), l.size(), trailing.data(), static_cast<long>(trailing.size())));
  EXPECT_EQ(20, mrvAddCertToAdrListMem(l.data(), l.size(), m.nameDer.data(), nameLen));
  EXPECT_EQ(20, mrvAddCertToAdrListMem(l.data(), l.size(), certTrailing.data(), static_cast<long>(certTrailing.size())));
  EXPECT_EQ(std::string(2, '\0'), l.head(2));
  EXPECT_EQ('\x5A', l.bytes[2]);

  // One kind per list: every appender refuses a list of another kind and
  // leaves it as it was.
  ListBuf dn(4096);
  ASSERT_EQ(0, mrvInitAdrList(dn.data(), dn.size()));
  ASSERT_EQ(0, mrvAddDnToAdrListMem(dn.data(), dn.size(), m.nameDer.data(), nameLen));
  const std::string before = dn.bytes;
  EXPECT_EQ(20, mrvAddCertToAdrListMem(dn.data(), dn.size(), m.certDer.data(), certLen));
  EXPECT_EQ(20, mrvAddSubjectToAdrList(dn.data(), dn.size(), "CN=J"));
  EXPECT_EQ(20, mrvAddIssuerSubjectToAdrList(dn.data(), dn.size(), "CN=I", "CN=J"));
  EXPECT_EQ(20, mrvBuildDnAdrList(dn.data(), dn.size(), 'n', "Jan"));
  EXPECT_EQ(before, dn.bytes);
  EXPECT_EQ(0, mrvAddDnToAdrListMem(dn.data(), dn.size(), m.nameDer.data(), nameLen));
  EXPECT_EQ(2u, readAll(dn.bytes).size());

  // A text-form list is not a list the appenders extend.
  ListBuf text(64);
  std::memcpy(text.data(), "a@b.pl", 7);
  EXPECT_EQ(20, mrvAddSubjectToAdrList(text.data(), text.size(), "CN=J"));
}

// Lists whose own lengths are hostile: entries that run past the buffer,
// lengths that wrap when added, a missing terminator, a foreign kind after
// an entry. Every appender refuses them and writes nothing.
TEST(AddressList, HostileListsAreRefusedUntouched)
{
  const std::uint64_t huge = ~std::uint64_t(0);
  struct Case {
    const char* name;
    std::string list;
    unsigned char kind;  // 5 or 6: the appender run over it
  };
  const std::vector<Case> cases = {
      {"length past the buffer", std::string("\x00\x06", 2) + le8(200) + "CN=J", 6},
      {"length of all ones", std::string("\x00\x06", 2) + le8(huge) + "CN=J", 6},
      {"length wrapping to the next entry", std::string("\x00\x06", 2) + le8(huge - 9) + "CN=J", 6},
      {"length ending exactly at the buffer", std::string("\x00\x06", 2) + le8(54), 6},
      {"no terminator after the entry", std::string("\x00\x06", 2) + le8(1) + "X" + "\x01\x01", 6},
      {"another kind after the entry", std::string("\x00\x06", 2) + le8(1) + "X" + std::string("\x00\x04", 2), 6},
      {"an open name after the entry", std::string("\x00\x06", 2) + le8(1) + "X" + std::string("\x00\x01", 2), 6},
      {"two lengths that wrap", std::string("\x00\x05", 2) + le8(huge) + le8(2) + "AB", 5},
      {"second length past the first", std::string("\x00\x05", 2) + le8(2) + le8(huge - 1) + "AB", 5},
      {"kind-5 header cut by the buffer", std::string("\x00\x05", 2) + le8(0), 5},
      {"first byte not zero", std::string("\x01\x06", 2) + le8(0), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListBuf l(64, '\x7F');
    l.bytes.replace(0, c.list.size(), c.list);
    const std::string before = l.bytes;
    if (c.kind == 6)
      EXPECT_EQ(20, mrvAddSubjectToAdrList(l.data(), l.size(), "CN=New"));
    else
      EXPECT_EQ(20, mrvAddIssuerSubjectToAdrList(l.data(), l.size(), "CN=I", "CN=New"));
    EXPECT_EQ(before, l.bytes);
  }
}

TEST(AddressList, BuilderRulesAndEdges)
{
  const std::string v128(128, 'a'), v129(129, 'a');
  {
    ListBuf l(300);
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 0, nullptr));
    EXPECT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 'n', v128.c_str()));
    const std::string before = l.bytes;
    EXPECT_EQ(20, mrvBuildDnAdrList(l.data(), l.size(), 'o', v129.c_str()));
    // An empty value cannot be stored (its length byte would read as a marker),
    // nor a code that is no attribute of the table.
    EXPECT_EQ(20, mrvBuildDnAdrList(l.data(), l.size(), 'o', ""));
    EXPECT_EQ(20, mrvBuildDnAdrList(l.data(), l.size(), 'v', "x"));
    EXPECT_EQ(20, mrvBuildDnAdrList(l.data(), l.size(), 0x16E, "x"));
    EXPECT_EQ(20, mrvBuildDnAdrList(l.data(), l.size(), 'o', nullptr));
    EXPECT_EQ(before, l.bytes);
    // A list left open ends with the marker 00 01, on which the readers
    // fail; closed, it reads.
    adrlist::Entry first;
    std::size_t used = 0;
    ASSERT_EQ(adrlist::ENTRY_OK, adrlist::readEntry(l.data(), l.bytes.size(), first, used));
    ASSERT_EQ(132u, used);
    EXPECT_EQ(std::string("\x00\x01", 2), l.bytes.substr(used, 2));
    adrlist::Entry marker;
    EXPECT_EQ(adrlist::ENTRY_BAD, adrlist::readEntry(l.data() + used, l.bytes.size() - used, marker, used));
    EXPECT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 1, nullptr));
    const std::vector<adrlist::Entry> e = readAll(l.bytes);
    ASSERT_EQ(1u, e.size());
    ASSERT_EQ(1u, e[0].fields.size());
    EXPECT_EQ(v128, e[0].fields[0].value);
  }
  {
    // Closing an empty list changes nothing.
    ListBuf l(8);
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 0, nullptr));
    EXPECT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 1, nullptr));
    EXPECT_EQ(std::string(2, '\0'), l.head(2));
  }
  {
    // The item with its marker must fit: "Jan" after 00 02 needs 9 bytes.
    ListBuf l(8);
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 0, nullptr));
    const std::string before = l.bytes;
    EXPECT_EQ(20, mrvBuildDnAdrList(l.data(), l.size(), 'n', "Jan"));
    EXPECT_EQ(before, l.bytes);
    ListBuf fits(9);
    ASSERT_EQ(0, mrvBuildDnAdrList(fits.data(), fits.size(), 0, nullptr));
    EXPECT_EQ(0, mrvBuildDnAdrList(fits.data(), fits.size(), 'n', "Jan"));
  }
  {
    // Two names one after the other in one list; the readers see both.
    ListBuf l(64);
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 0, nullptr));
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 'n', "Jan"));
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 1, nullptr));
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 'n', "Ewa"));
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 'o', "Firma"));
    ASSERT_EQ(0, mrvBuildDnAdrList(l.data(), l.size(), 1, nullptr));
    const std::vector<adrlist::Entry> e = readAll(l.bytes);
    ASSERT_EQ(2u, e.size());
    EXPECT_EQ(1u, e[0].fields.size());
    EXPECT_EQ(2u, e[1].fields.size());
  }
  EXPECT_EQ(20, mrvBuildDnAdrList(nullptr, 64, 0, nullptr));
  EXPECT_EQ(20, mrvBuildDnAdrList(ListBuf(3).data(), 3, 0, nullptr));
  // A list of no kind the builder makes: nothing open, no end found.
  ListBuf noEnd(16, 'x');
  noEnd.bytes[0] = 0;
  noEnd.bytes[1] = 2;
  EXPECT_EQ(20, mrvBuildDnAdrList(noEnd.data(), noEnd.size(), 'n', "J"));
}

TEST(AddressList, AllocatedListIsEmptyAndReleasable)
{
  char* list = nullptr;
  EXPECT_EQ(20, mrvAllocateAdrList(nullptr, 16));
  EXPECT_EQ(20, mrvAllocateAdrList(&list, 0));
  ASSERT_EQ(0, mrvAllocateAdrList(&list, 32));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(0, mrvAddSubjectToAdrList(list, 32, "CN=J"));
  EXPECT_EQ(0, mrvDeleteBufferAPI(list, 32));
}

// Names built attribute by attribute, read back by libcrypto.
TEST(AddressList, BuiltNamesCarryTheirStringTypes)
{
  DistinguishedName* dn = nullptr;
  EXPECT_EQ(20, mrvBuildDnInit(nullptr));
  ASSERT_EQ(0, mrvBuildDnInit(&dn));
  EXPECT_EQ(0, mrvBuildDn(dn, 'c', "PL", 2));
  EXPECT_EQ(0, mrvBuildDn(dn, 'e', "jan@example.pl", 14));
  EXPECT_EQ(0, mrvBuildDn(dn, 'k', "\x01\x02", 2));
  EXPECT_EQ(0, mrvBuildDn(dn, 'n', "Zażółć", 10));
  EXPECT_EQ(20, mrvBuildDn(dn, 'v', "x", 1));
  EXPECT_EQ(20, mrvBuildDn(dn, 'n', "x", 0));
  EXPECT_EQ(20, mrvBuildDn(dn, 'n', nullptr, 1));
  EXPECT_EQ(20, mrvBuildDn(nullptr, 'n', "x", 1));

  std::vector<char> der;
  ASSERT_GT(dn->writeToVector(der), 0);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509_NAME* name = d2i_X509_NAME(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(nullptr, name);
  ASSERT_EQ(4, X509_NAME_entry_count(name));
  struct Want {
    int nid;
    int type;
  };
  const Want want[] = {{NID_countryName, V_ASN1_PRINTABLESTRING},
                       {NID_pkcs9_emailAddress, V_ASN1_IA5STRING},
                       {NID_x500UniqueIdentifier, V_ASN1_BIT_STRING},
                       {NID_commonName, V_ASN1_UTF8STRING}};
  for (int i = 0; i < 4; ++i) {
    X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
    EXPECT_EQ(want[i].nid, OBJ_obj2nid(X509_NAME_ENTRY_get_object(e))) << i;
    EXPECT_EQ(want[i].type, ASN1_STRING_type(X509_NAME_ENTRY_get_data(e))) << i;
  }
  const ASN1_STRING* bits = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 2));
  EXPECT_EQ(std::string("\x01\x02", 2),
            std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(bits)), ASN1_STRING_length(bits)));
  X509_NAME_free(name);

  // The built name goes into a list as its DER.
  ListBuf l(512);
  ASSERT_EQ(0, mrvInitAdrList(l.data(), l.size()));
  ASSERT_EQ(0, addDnToAdrList(l.data(), static_cast<unsigned>(l.size()), *dn));
  EXPECT_EQ(std::string(der.begin(), der.end()), l.bytes.substr(10, der.size()));
  EXPECT_EQ(0, mrvDeleteObjectAPI(dn));
}

TEST(AddressList, RecipientCertificatesChecksItsArguments)
{
  CertificateList* out = nullptr;
  EXPECT_EQ(20, mrvGetRecipientCertificates(nullptr, "a@b.pl", &out));
  MRVctx ctx;
  EXPECT_EQ(91, mrvGetRecipientCertificates(&ctx, nullptr, &out));
  EXPECT_EQ(20, mrvGetRecipientCertificates(&ctx, "a@b.pl", nullptr));
  EXPECT_EQ(nullptr, out);
}

// A list of certificate entries built by the appenders resolves into those
// certificates, in order, without path building.
TEST(AddressList, CertificateEntriesResolveAsTheyAre)
{
  Material& m = material();
  ASSERT_TRUE(m.ok);
  ListBuf l(4096);
  ASSERT_EQ(0, mrvInitAdrList(l.data(), l.size()));
  ASSERT_EQ(0, mrvAddCertToAdrListMem(l.data(), l.size(), m.certDer.data(), static_cast<long>(m.certDer.size())));
  ASSERT_EQ(0, mrvAddCertToAdrListMem(l.data(), l.size(), m.certDer.data(), static_cast<long>(m.certDer.size())));
  MRVctx ctx;
  CertificateList* out = nullptr;
  ASSERT_EQ(0, mrvGetRecipientCertificates(&ctx, l.data(), &out));
  ASSERT_NE(nullptr, out);
  long count = 0;
  EXPECT_EQ(0, mrvNofCertsOnListAPI(out, &count));
  EXPECT_EQ(2, count);
  SignedCertificate* first = nullptr;
  ASSERT_EQ(0, mrvGetCopyOfCertFromListAPI(out, 0, &first));
  std::vector<char> der;
  ASSERT_GT(first->writeToVector(der), 0);
  EXPECT_EQ(m.certDer, std::string(der.begin(), der.end()));
  EXPECT_EQ(0, mrvDeleteObjectAPI(first));
  EXPECT_EQ(0, mrvDeleteObjectAPI(out));
}

}  // namespace
