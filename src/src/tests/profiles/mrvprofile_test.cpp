// The shared settings of a signing profile: attributes answered by the base,
// the database attributes, accepted key usages, servers, proxy, remote-seal
// settings, the library list and the copy of a profile.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/src/names/conv_xml.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/profiles/mrvprofile_testutil.h"
#include "src/api/core/MrvApiException.h"
#include "src/src/tsl/tslmanager.h"

using proftest::fromLe8;
using proftest::getSized;
using proftest::le8;
using proftest::make;
using proftest::set;
using proftest::sizeQuery;

namespace {

// The code and text of the MrvApiException `f` throws; -1 when none.
int codeOf(const std::function<void()>& f, std::string* text = nullptr)
{
  try {
    f();
  } catch (const MrvApiException& e) {
    if (text)
      *text = e.what();
    return e.getCode();
  }
  return -1;
}

std::vector<std::pair<std::string, std::string>> usages(const MrvProfile& p)
{
  std::vector<std::pair<std::string, std::string>> out;
  for (long i = 0; i < p.getAcceptedExtKeyUsagesCount(); ++i) {
    std::string caption;
    ASNobjectId oid;
    p.getAcceptedExtKeyUsage(i, caption, oid);
    std::string text;
    oid.convToString(text);
    out.emplace_back(caption, text);
  }
  return out;
}

class ProfileBase : public proftest::ScratchHome, public ::testing::WithParamInterface<long> {};

INSTANTIATE_TEST_SUITE_P(AllTypes, ProfileBase, ::testing::ValuesIn(proftest::kAllTypes),
                         [](const ::testing::TestParamInfo<long>& i) { return "Type" + std::to_string(i.param); });

}  // namespace

// ---- accepted extended key usages

TEST_P(ProfileBase, NewProfileListsTheBuiltInKeyUsagesUpperCased)
{
  auto p = make(GetParam());
  const std::vector<std::pair<std::string, std::string>> expected = {
      // In caption byte order; letters outside ASCII keep their form.
      {" LOGOWANIE KARTY INTELIGENTNEJ", "1.3.6.1.4.1.311.20.2.2"},
      {"PODPISYWANIE KODU APLIKACJI", "1.3.6.1.5.5.7.3.3"},
      {"PODPISYWANIE ODPOWIEDZI OCSP", "1.3.6.1.5.5.7.3.9"},
      {"PODPISYWANIE ZNACZNIKóW CZASU", "1.3.6.1.5.5.7.3.8"},
      {"UWIERZYTELNIENIE KLIENTA SSL/TLS", "1.3.6.1.5.5.7.3.2"},
      {"UWIERZYTELNIENIE SERWERA SSL/TLS", "1.3.6.1.5.5.7.3.1"},
      {"ZABEZPIECZANIE POCZTY ELEKTRONICZNEJ (S/MIME)", "1.3.6.1.5.5.7.3.4"},
  };
  EXPECT_EQ(usages(*p), expected);
}

TEST(ProfileKeyUsages, AddDeleteAndRefusals)
{
  MemoryProfile p;
  const auto before = usages(p);
  // The same caption in another case with the same identifier changes nothing.
  p.addAcceptedExtKeyUsage("Podpisywanie kodu APLIKACJI", "1.3.6.1.5.5.7.3.3");
  EXPECT_EQ(usages(p), before);

  struct Case {
    const char* caption;
    const char* oid;
    const char* text;
  } cases[] = {
      {"podpisywanie kodu aplikacji", "1.3.6.1.5.5.7.3.4",
       "Rozszerzenie extKeyUsage o zadanej nazwie i różnej wartości już istnieje"},
      {"Nowe", "nie.oid", "Niepoprawny identyfikator rozszerzenia"},
      {"Nowe", "", "Niepoprawny identyfikator rozszerzenia"},
      {"Nowe", nullptr, "Niepoprawny identyfikator rozszerzenia"},
      // The identifier is checked before the caption.
      {"", "1..2", "Niepoprawny identyfikator rozszerzenia"},
      {"", "1.2.3", "Brak nazwy rozszerzenia"},
      {nullptr, "1.2.3", "Brak nazwy rozszerzenia"},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(codeOf([&] { p.addAcceptedExtKeyUsage(c.caption, c.oid); }, &text), 20) << (c.caption ? c.caption : "");
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(usages(p), before);
  }

  p.addAcceptedExtKeyUsage("aaa wlasne", "1.2.840.113549.1.1.1");
  ASSERT_EQ(p.getAcceptedExtKeyUsagesCount(), 8);
  EXPECT_EQ(usages(p)[1], std::make_pair(std::string("AAA WLASNE"), std::string("1.2.840.113549.1.1.1")));
  p.delAcceptedExtKeyUsage("Aaa Wlasne");
  p.delAcceptedExtKeyUsage("nie ma takiego");
  EXPECT_EQ(usages(p), before);

  for (long index : {-1L, 7L, 100L}) {
    std::string caption, text;
    ASNobjectId oid;
    EXPECT_EQ(codeOf([&] { p.getAcceptedExtKeyUsage(index, caption, oid); }, &text), 20) << index;
    EXPECT_EQ(text, "Niepoprawny indeks");
  }
}

// ---- attributes of the base

TEST_P(ProfileBase, TextAttributesRoundTripOverRandomValues)
{
  auto p = make(GetParam());
  proftest::Rand rnd(static_cast<uint32_t>(GetParam()));
  const long ids[] = {0, 14, 15, 16, 43, 44, 46, 47, 48, 49, 50, 51, 52};
  for (long id : ids) {
    for (int round = 0; round < 8; ++round) {
      const std::size_t n = round == 0 ? 254 : round == 1 ? 0 : rnd.size(1, 254);
      const std::string value = id == 0 ? rnd.text(n) : rnd.bytes(n);
      ASSERT_EQ(set(*p, id, value), 0) << id;
      long len = -1;
      EXPECT_EQ(sizeQuery(*p, id, len), 0);
      EXPECT_EQ(len, static_cast<long>(n)) << id;
      std::string got;
      EXPECT_EQ(getSized(*p, id, static_cast<long>(n) + 5, got, &len), 0);
      EXPECT_EQ(got, value) << id;
      EXPECT_EQ(len, static_cast<long>(n));
      if (n > 1) {  // a 0-byte buffer would be a size query
        EXPECT_EQ(getSized(*p, id, static_cast<long>(n) - 1, got), 34) << id;
      }
    }
    // One byte too long is refused and the value is kept.
    const std::string kept = rnd.text(10);
    ASSERT_EQ(set(*p, id, kept), 0);
    EXPECT_EQ(set(*p, id, std::string(255, 'x')), 33) << id;
    std::string got;
    if (id != 14 && id != 15) {  // these two empty each other
      EXPECT_EQ(p->getAttr(id, got), 0);
      EXPECT_EQ(got, kept) << id;
    }
  }
}

TEST_P(ProfileBase, FlagsNeedEightByteZeroOrOne)
{
  auto p = make(GetParam());
  for (long id : {28L, 32L, 57L}) {
    std::string got;
    long len = 0;
    ASSERT_EQ(getSized(*p, id, 8, got), 0);
    EXPECT_EQ(fromLe8(got), 0) << "zero at construction, id " << id;
    for (int64_t v : {1, 0, 1}) {
      ASSERT_EQ(set(*p, id, le8(v)), 0) << id;
      // The whole buffer is zeroed, the value fills the first 8 bytes and the
      // length is left as it was.
      EXPECT_EQ(getSized(*p, id, 12, got, &len), 0);
      EXPECT_EQ(got, le8(v) + std::string(4, '\0')) << id;
      EXPECT_EQ(len, 12);
    }
    EXPECT_EQ(set(*p, id, le8(2)), 33) << id;
    EXPECT_EQ(set(*p, id, le8(-1)), 33) << id;
    EXPECT_EQ(set(*p, id, std::string("\x01\0\0\0", 4)), 33) << id;
    EXPECT_EQ(p->setAttr(id, 1L), 33) << "the text form is not 8 bytes, id " << id;
    EXPECT_EQ(getSized(*p, id, 8, got), 0);
    EXPECT_EQ(fromLe8(got), 1) << "refusals keep the value, id " << id;
    // Short buffers are refused, also for a size query; a size query with room
    // answers 0 and leaves the length.
    EXPECT_EQ(getSized(*p, id, 7, got), 34);
    EXPECT_EQ(sizeQuery(*p, id, len, 7), 34);
    EXPECT_EQ(sizeQuery(*p, id, len, 0), 34);
    EXPECT_EQ(sizeQuery(*p, id, len, 9), 0);
    EXPECT_EQ(len, 9);
    // The convenience forms start with a size query of 0 bytes.
    EXPECT_EQ(p->getAttr(id, got), 34);
    long number = 0;
    EXPECT_EQ(p->getAttr(id, number), 34);
  }
}

TEST_P(ProfileBase, IntegersTypeAndTypeText)
{
  auto p = make(GetParam());
  proftest::Rand rnd;
  std::string got;
  long len = 0;
  // Roots-empty-password: any 8-byte value.
  for (int i = 0; i < 16; ++i) {
    const int64_t v = rnd.i64();
    ASSERT_EQ(set(*p, 37, le8(v)), 0);
    EXPECT_EQ(getSized(*p, 37, 16, got, &len), 0);
    EXPECT_EQ(fromLe8(got), v);
    EXPECT_EQ(len, 8);
  }
  EXPECT_EQ(set(*p, 37, std::string(7, '\0')), 33);
  EXPECT_EQ(set(*p, 37, std::string(9, '\0')), 33);
  EXPECT_EQ(getSized(*p, 37, 7, got), 34);
  EXPECT_EQ(sizeQuery(*p, 37, len, 3), 0);
  EXPECT_EQ(len, 8);

  // The type: read only, as an integer and as decimal text.
  EXPECT_EQ(getSized(*p, 1, 8, got), 0);
  EXPECT_EQ(fromLe8(got), GetParam());
  EXPECT_EQ(sizeQuery(*p, 1, len), 0);
  EXPECT_EQ(len, 8);
  EXPECT_EQ(p->getAttr(1, got), 0) << "the text form delivers the raw integer";
  EXPECT_EQ(got, le8(GetParam()));
  EXPECT_EQ(p->getAttr(23, got), 0);
  EXPECT_EQ(got, std::to_string(GetParam()));
  long number = 0;
  EXPECT_EQ(p->getAttr(23, number), 0);
  EXPECT_EQ(number, GetParam());
  EXPECT_EQ(set(*p, 1, le8(5)), 33);
  EXPECT_EQ(set(*p, 23, "5"), 33);
  EXPECT_EQ(p->getAttr(23, got), 0);
  EXPECT_EQ(got, std::to_string(GetParam()));
}

TEST_P(ProfileBase, RefusedIdsLengthsAndValues)
{
  auto p = make(GetParam());
  std::string got;
  // Unknown ids, id 4 that no type answers, and base ids with modifier bits.
  for (long id : {4L, 58L, 1000L, -1L, 0x8000L | 14, 0x4000L | 0, 0x8000L | 28}) {
    EXPECT_EQ(set(*p, id, "x"), 33) << id;
    EXPECT_EQ(getSized(*p, id, 300, got), 33) << id;
  }
  // A null or negative length is refused by every type before anything else.
  for (long id : {0L, 1L, 5L, 9L, 10L, 38L, 53L, 55L, 100L}) {
    char buf[64];
    EXPECT_EQ(p->getAttr(id, buf, nullptr), 33) << id;
    long negative = -1;
    EXPECT_EQ(p->getAttr(id, buf, &negative), 33) << id;
  }
  // A null value with a length is refused by every setter; with length 0 it is
  // an empty value.
  for (long id = 0; id <= 57; ++id)
    EXPECT_EQ(p->setAttr(id, nullptr, 5), 33) << id;
  for (long id : {5L | 0x8000, 10L | 0x4000, 7L})
    EXPECT_EQ(p->setAttr(id, nullptr, 3), 33) << id;
  EXPECT_EQ(p->setAttr(43, nullptr, 0), 0);
  EXPECT_EQ(p->getAttr(43, got), 0);
  EXPECT_EQ(got, "");
  EXPECT_EQ(p->setAttr(43, "abc", -1), 33);
}

TEST(ProfileAttributes, NamesAProfileFileCannotKeepAreRefused)
{
  Pkcs11Profile p;
  ASSERT_EQ(set(p, 0, "abc"), 0);
  long len = 0;
  EXPECT_EQ(sizeQuery(p, 0, len), 0);
  EXPECT_EQ(len, 3);
  std::string got;
  EXPECT_EQ(getSized(p, 0, 2, got), 34);

  for (const char* name : {"a\\b", "[ab", "ab]", "a\"b", "\\"}) {
    EXPECT_EQ(set(p, 0, name), 33) << name;
    EXPECT_EQ(p.getAttr(0, got), 0);
    EXPECT_EQ(got, "abc") << name;
  }
  // White space and letters outside ASCII are kept.
  EXPECT_EQ(set(p, 0, "Mój profil 2"), 0);
  EXPECT_EQ(p.getAttr(0, got), 0);
  EXPECT_EQ(got, "Mój profil 2");
}

TEST(ProfileAttributes, RootsFileAndEntryEmptyEachOther)
{
  MemoryProfile p;
  std::string got;
  ASSERT_EQ(set(p, 14, "/roots.pem"), 0);
  ASSERT_EQ(set(p, 15, "ROOTS"), 0);
  EXPECT_EQ(p.getAttr(14, got), 0);
  EXPECT_EQ(got, "");
  // Refused for its length, the new roots file still empties the entry.
  EXPECT_EQ(set(p, 14, std::string(255, 'r')), 33);
  EXPECT_EQ(p.getAttr(15, got), 0);
  EXPECT_EQ(got, "");
  ASSERT_EQ(set(p, 14, "/a.pem"), 0);
  EXPECT_EQ(set(p, 15, std::string(300, 'r')), 33);
  EXPECT_EQ(p.getAttr(14, got), 0);
  EXPECT_EQ(got, "");
}

TEST(ProfileAttributes, ConvenienceFormsOverText)
{
  MemoryProfile p;
  struct Case {
    const char* text;
    long code;
    long value;
  } cases[] = {
      {"42", 0, 42},
      {"  -12abc", 0, -12},
      {"+7", 0, 7},
      {"abc", 28, 0},
      {"", 28, 0},
      {"99999999999999999999", 28, 0},
      {"-99999999999999999999", 28, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(set(p, 43, c.text), 0);
    long v = -555;
    EXPECT_EQ(p.getAttr(43, v), c.code) << c.text;
    if (c.code == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // A number set as an integer is stored as its decimal text.
  ASSERT_EQ(p.setAttr(44, -5L), 0);
  std::string got;
  EXPECT_EQ(p.getAttr(44, got), 0);
  EXPECT_EQ(got, "-5");
  std::vector<char> bytes{'x'};
  EXPECT_EQ(p.getAttr(44, bytes), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "-5");
  // The getter's own error passes through.
  long v = 0;
  EXPECT_EQ(p.getAttr(99, v), 33);
}

// ---- database attributes

TEST(ProfileDatabase, AttributesReachTheSelectedFactory)
{
  MemoryProfile p;
  std::string got;
  EXPECT_EQ(p.getAttr(17, got), 0);
  EXPECT_EQ(got, "morvelan");
  EXPECT_EQ(p.getAttr(2, got), 0);
  EXPECT_EQ(got, "");
  ASSERT_EQ(set(p, 2, "/var/db/Mrv"), 0);
  EXPECT_EQ(p.getAttr(2, got), 0);
  EXPECT_EQ(got, "/var/db/Mrv") << "attribute values keep their case";
  // Attributes the file database does not know.
  for (long id : {18L, 19L, 20L}) {
    EXPECT_EQ(set(p, id, "x"), 33) << id;
    EXPECT_EQ(p.getAttr(id, got), 33) << id;
  }

  ASSERT_EQ(set(p, 17, "W PAMIECI"), 0);
  EXPECT_EQ(p.getAttr(17, got), 0);
  EXPECT_EQ(got, "w pamieci");
  EXPECT_EQ(p.getAttr(2, got), 33);
  ASSERT_EQ(set(p, 18, "Pamiec1"), 0);
  EXPECT_EQ(p.getAttr(18, got), 0);
  EXPECT_EQ(got, "Pamiec1");
  // Back to files: the directory is still in the file factory.
  ASSERT_EQ(set(p, 17, "morvelan"), 0);
  EXPECT_EQ(p.getAttr(2, got), 0);
  EXPECT_EQ(got, "/var/db/Mrv");

  // An unknown type leaves no factory: every database attribute is refused.
  EXPECT_EQ(set(p, 17, "oracle"), 33);
  for (long id : {2L, 17L, 18L})
    EXPECT_EQ(p.getAttr(id, got), 33) << id;
  // Setting an attribute then selects the default type again.
  ASSERT_EQ(set(p, 2, "/d2"), 0);
  EXPECT_EQ(p.getAttr(17, got), 0);
  EXPECT_EQ(got, "morvelan");
}

// ---- copy of a profile

// A copy takes every setting of its source, over whatever the target held:
// the shared ones, the proxy's use-system-settings flag, the remote-seal
// service and the texts of ids 43 to 52; it shares nothing with the source
// afterwards. The token profile's certificate, filter and init flag name the
// token a copy is made for and stay the target's (TypedCopy).
TEST(ProfileCopy, EverySettingIsCopied)
{
  Pkcs11Profile src;
  ASSERT_EQ(set(src, 0, "ZRODLO"), 0);
  ASSERT_EQ(set(src, 15, "ROOTSREG"), 0);
  ASSERT_EQ(set(src, 16, "/lib/vorta.so"), 0);
  ASSERT_EQ(set(src, 37, le8(3)), 0);
  ASSERT_EQ(set(src, 28, le8(1)), 0);
  ASSERT_EQ(set(src, 32, le8(1)), 0);
  ASSERT_EQ(set(src, 57, le8(1)), 0);
  ASSERT_EQ(set(src, 43, "11"), 0);
  ASSERT_EQ(set(src, 52, "ostatni"), 0);
  ASSERT_EQ(set(src, 17, "w pamieci"), 0);
  ASSERT_EQ(set(src, 18, "wspolna"), 0);
  ASSERT_EQ(set(src, MRVPROFILE_ATTR_SKEY_CERT, "CERT"), 0);
  ASSERT_EQ(set(src, MRVPROFILE_ATTR_INIT_FLAG, le8(1)), 0);
  ASSERT_EQ(set(src, MRVPROFILE_ATTR_CERT_FILTER, "FILTR"), 0);
  ASSERT_EQ(set(src, MRVPROFILE_ATTR_CERT_FILTER_FIELD, le8(2)), 0);
  src.addAcceptedExtKeyUsage("Dodatkowe", "1.2.3.4");
  SrvParams s;
  s.name = "ocsp1";
  s.usage = SU_OCSP;
  s.url = "http://ocsp.example/";
  src.addSrv(s);
  src.insertProxy("proxy.src", 3128, "u", "p");
  src.setUseProxyFromSystemSettings(true);
  src.setVardoConfiguration("https://seal.src/", "SEAL1", "jan");

  Pkcs11Profile dst;
  ASSERT_EQ(set(dst, 14, "/dst/roots.pem"), 0);
  ASSERT_EQ(set(dst, 43, "22"), 0);
  ASSERT_EQ(set(dst, 52, "kept"), 0);
  ASSERT_EQ(set(dst, MRVPROFILE_ATTR_CERT_FILTER, "INNY"), 0);
  dst.setVardoConfiguration("https://seal.dst/", "SEAL2", "ewa");
  dst.setUseProxyFromSystemSettings(false);

  dst = src;
  std::string got;
  for (long id : {0L, 14L, 15L, 16L, 17L, 18L, 43L, 52L}) {
    std::string want;
    EXPECT_EQ(dst.getAttr(id, got), src.getAttr(id, want)) << id;
    if (id == 18)
      EXPECT_EQ(got, "") << "a memory database's copy starts without a name";
    else
      EXPECT_EQ(got, want) << id;
  }
  EXPECT_EQ(dst.getAttr(MRVPROFILE_ATTR_CERT_FILTER, got), 0);
  EXPECT_EQ(got, "INNY");
  for (long id : {28L, 32L, 57L, 37L}) {
    std::string want;
    EXPECT_EQ(getSized(dst, id, 8, got), 0) << id;
    getSized(src, id, 8, want);
    EXPECT_EQ(got, want) << id;
  }
  EXPECT_EQ(usages(dst), usages(src));
  SrvParams found;
  EXPECT_TRUE(dst.findSrv("OCSP1", &found));
  EXPECT_EQ(found.url, "http://ocsp.example/");
  std::string a, u, pw;
  int port = 0;
  bool system = false;
  dst.getProxy(a, port, u, pw, system);
  EXPECT_EQ(a + ":" + std::to_string(port) + ":" + u + ":" + pw, "proxy.src:3128:u:p");
  EXPECT_TRUE(system);
  std::string va, vs, vu;
  dst.getVardoConfiguration(va, vs, vu);
  EXPECT_EQ(va + "|" + vs + "|" + vu, "https://seal.src/|SEAL1|jan");
  EXPECT_TRUE(dst.isValidMrvProfile());

  // The copy is its own: its changes do not reach the source, nor the other way.
  ASSERT_EQ(set(src, 18, "zmieniona"), 0);
  ASSERT_EQ(set(dst, 18, "docelowa"), 0);
  EXPECT_EQ(src.getAttr(18, got), 0);
  EXPECT_EQ(got, "zmieniona");
  dst.setVardoConfiguration("https://seal.copy/", "SEAL3", "ola");
  ASSERT_EQ(set(dst, 43, "33"), 0);
  src.getVardoConfiguration(va, vs, vu);
  EXPECT_EQ(va + "|" + vs + "|" + vu, "https://seal.src/|SEAL1|jan");
  EXPECT_EQ(src.getAttr(43, got), 0);
  EXPECT_EQ(got, "11");
  src.deleteVardoConfiguration();
  dst.getVardoConfiguration(va, vs, vu);
  EXPECT_EQ(va + "|" + vs + "|" + vu, "https://seal.copy/|SEAL3|ola");
}

TEST(ProfileCopy, DatabaseSelectionFollowsTheSource)
{
  MemoryProfile src, dst;
  std::string got;
  // A file database keeps its directory in the copy.
  ASSERT_EQ(set(src, 2, "/baza"), 0);
  ASSERT_EQ(set(dst, 17, "brak"), 0);
  dst = src;
  EXPECT_EQ(dst.getAttr(17, got), 0);
  EXPECT_EQ(got, "morvelan");
  EXPECT_EQ(dst.getAttr(2, got), 0);
  EXPECT_EQ(got, "/baza");
  // A source without a selected type leaves none in the target.
  EXPECT_EQ(set(src, 17, "nieznany"), 33);
  dst = src;
  EXPECT_EQ(dst.getAttr(17, got), 33);
  ASSERT_EQ(set(dst, 2, "/inna"), 0) << "the default type is copied too";
  EXPECT_EQ(dst.getAttr(17, got), 0);
  EXPECT_EQ(got, "morvelan");
}

// ---- servers

namespace {

SrvParams server(const std::string& name, ServerUsage usage, const std::string& ca = "")
{
  SrvParams s;
  s.name = name;
  s.usage = usage;
  s.url = "http://" + name + ".example/";
  s.caName = ca;
  return s;
}

std::vector<std::pair<int, std::string>> order(const MrvProfile& p)
{
  std::vector<std::pair<int, std::string>> out;
  for (const auto& e : p.getServers())
    out.emplace_back(e.first, e.second.name);
  return out;
}

}  // namespace

TEST(ProfileServers, NamesCompareWithoutCase)
{
  MemoryProfile p;
  p.addSrv(server("alpha", SU_CRL));
  EXPECT_EQ(codeOf([&] { p.addSrv(server("ALPHA", SU_CRT)); }), 152);
  EXPECT_EQ(order(p), (std::vector<std::pair<int, std::string>>{{1, "ALPHA"}}));
  SrvParams found;
  EXPECT_TRUE(p.findSrv("AlPhA", &found));
  EXPECT_EQ(found.usage, SU_CRL);
  EXPECT_FALSE(p.findSrv("alph", &found));
  p.delSrv("ALPHA");
  EXPECT_TRUE(p.getServers().empty());
}

TEST(ProfileServers, RefusedNamesChangeNothing)
{
  MemoryProfile p;
  p.addSrv(server("keep", SU_CRT));
  for (const char* name : {"", "a b", "tab\there", "a\\b", "[a", "a]", "a\"b", "line\n"}) {
    std::string text;
    EXPECT_EQ(codeOf([&] { p.addSrv(server(name, SU_CRT)); }, &text), 20) << name;
    EXPECT_EQ(text, "Niedozwolony znak w nazwie serwera");
  }
  EXPECT_EQ(order(p), (std::vector<std::pair<int, std::string>>{{1, "KEEP"}}));
}

TEST(ProfileServers, SequenceNumbersOfAddAndMoves)
{
  MemoryProfile p;
  p.addSrv(server("a", SU_CRL));
  p.addSrv(server("b", SU_CRL));
  using Order = std::vector<std::pair<int, std::string>>;
  EXPECT_EQ(order(p), (Order{{1, "A"}, {2, "B"}}));
  p.moveSrvFirst("b");
  EXPECT_EQ(order(p), (Order{{0, "B"}, {1, "A"}}));
  p.moveSrvFirst("A");
  EXPECT_EQ(order(p), (Order{{-1, "A"}, {0, "B"}}));
  p.moveSrvLast("a");
  EXPECT_EQ(order(p), (Order{{0, "B"}, {1, "A"}}));
  // Numbers need not be contiguous; a new server comes after the largest.
  p.moveSrvLast("B");
  p.moveSrvLast("B");
  p.addSrv(server("c", SU_CRT));
  EXPECT_EQ(order(p), (Order{{1, "A"}, {3, "B"}, {4, "C"}}));

  // An update keeps the number and takes every field.
  SrvParams b;
  ASSERT_TRUE(p.findSrv("b", &b));
  b.url = "http://new/";
  b.period = 77;
  p.updateSrv(b);
  SrvParams again;
  ASSERT_TRUE(p.findSrv("B", &again));
  EXPECT_EQ(again.url, "http://new/");
  EXPECT_EQ(again.period, 77);
  EXPECT_EQ(order(p), (Order{{1, "A"}, {3, "B"}, {4, "C"}}));
}

TEST(ProfileServers, UnknownNamesAnswer168)
{
  MemoryProfile p;
  p.addSrv(server("a", SU_CRL));
  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"update", [&] { p.updateSrv(server("zz", SU_CRL)); }},
      {"delete", [&] { p.delSrv("zz"); }},
      {"first", [&] { p.moveSrvFirst("zz"); }},
      {"last", [&] { p.moveSrvLast("zz"); }},
      {"null", [&] { p.delSrv(nullptr); }},
  };
  for (const auto& op : ops) {
    std::string text;
    EXPECT_EQ(codeOf(op.second, &text), 168) << op.first;
    EXPECT_EQ(text, "Brak serwera o zadanej nazwie") << op.first;
  }
  EXPECT_EQ(order(p), (std::vector<std::pair<int, std::string>>{{1, "A"}}));
}

TEST(ProfileServers, SelectionsByUsageAndCa)
{
  DistinguishedName ca1, ca2;
  XmlStringToDn("CN=Centrum Jeden,O=Firma,C=PL", ca1);
  XmlStringToDn("CN=Centrum Dwa,O=Firma,C=PL", ca2);
  std::string ca1Text, ca2Text;
  DnToXmlString(&ca1, ca1Text);
  DnToXmlString(&ca2, ca2Text);

  MemoryProfile p;
  p.addSrv(server("crl1", SU_CRL, ca1Text));
  p.addSrv(server("crt1", SU_CRT, ca1Text));
  p.addSrv(server("crl2", SU_CRL, ca2Text));
  p.addSrv(server("crl0", SU_CRL));
  p.moveSrvFirst("crl2");

  // The caller's map is not emptied; entries of the same number are replaced.
  std::map<int, SrvParams> list{{100, server("old", SU_CRL)}, {1, server("stale", SU_CRL)}};
  p.getSrvListForCa(ca1Text, SU_CRL, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(1).name, "CRL1");
  EXPECT_EQ(list.at(100).name, "old");
  list.clear();
  p.getSrvListForCa("", SU_CRL, list);
  EXPECT_EQ(list.size(), 3u);

  struct Case {
    ServerUsage usage;
    const DistinguishedName* ca;
    std::vector<std::string> names;
  } cases[] = {
      {SU_CRL, nullptr, {"CRL2", "CRL1", "CRL0"}},
      {SU_CRL, &ca1, {"CRL1"}},
      {SU_CRL, &ca2, {"CRL2"}},
      {SU_CRT, &ca2, {}},
      {SU_OCSP, nullptr, {}},
  };
  for (const Case& c : cases) {
    long count = -1;
    ServerIterator* it = nullptr;
    p.getServerIterator(c.usage, c.ca, &count, &it);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(count, static_cast<long>(c.names.size()));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(p.getServer(it).name, c.names[i]) << "getServer does not advance";
      names.push_back(p.getNextServer(it).name);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(codeOf([&] { p.getNextServer(it); }), 20);
    EXPECT_EQ(codeOf([&] { p.getServer(it); }), 20);
    delete it;
  }
  long count = -1;
  p.getServerIterator(SU_CRL, nullptr, &count, nullptr);
  EXPECT_EQ(count, 3);
}

TEST(ProfileServers, ServersReadFromAProfileNode)
{
  UniversalConfMgr store;
  const std::string base = "\\P1\\";
  auto put = [&](const std::string& name, long seq, const char* usage, const char* extra) {
    const std::string k = base + "SRV\\" + name + "\\";
    store.setData((k + "SEQUENCE").c_str(), seq);
    store.setData((k + "URL").c_str(), ("http://" + name + "/").c_str());
    store.setData((k + "USAGE").c_str(), usage);
    if (extra)
      store.setData((k + "PASS").c_str(), extra);
  };
  put("stary", 5, "ocsp", "jawne haslo");  // legacy clear password, lower-case usage
  put("Nowy", 9, "CRL", nullptr);
  MemoryProfile p;
  readAllServers(&store, base.c_str(), p.getServers());
  SrvParams s;
  ASSERT_TRUE(p.findSrv("Stary", &s));
  EXPECT_EQ(s.usage, SU_OCSP);
  EXPECT_EQ(s.password, "jawne haslo");
  EXPECT_TRUE(s.legacyPassword);
  // Names from the file are upper-cased keys of the profile's own operations.
  EXPECT_EQ(codeOf([&] { p.addSrv(server("nowy", SU_CRT)); }), 152);
  p.addSrv(server("trzeci", SU_CRT));
  EXPECT_EQ(order(p), (std::vector<std::pair<int, std::string>>{{5, "STARY"}, {9, "NOWY"}, {10, "TRZECI"}}));

  // Two servers with one sequence number make the node unreadable.
  put("dubel", 9, "CRT", nullptr);
  MemoryProfile q;
  EXPECT_EQ(codeOf([&] { readAllServers(&store, base.c_str(), q.getServers()); }), 24);
}

// ---- proxy

namespace {

// A profile whose no-proxy list a test may fill (nothing on this platform does).
class NoProxyProfile : public MemoryProfile {
public:
  void setNoProxyList(const std::string& list) { m_noProxyList = list; }
};

}  // namespace

TEST(ProfileProxy, InsertComparesWithTheTrustedListManager)
{
  TSLManager* tsl = TSLManager::getInstance();
  tsl->setProxy("tsl.proxy", 8080, "tu", "tp");
  MemoryProfile p;
  p.setUseProxyFromSystemSettings(true);
  std::string a, u, pw;
  int port = 0;
  bool system = false;

  // The manager's values: only the profile changes, the flag stays.
  p.insertProxy("tsl.proxy", 8080, "tu", "tp");
  p.getProxy(a, port, u, pw, system);
  EXPECT_EQ(a + ":" + std::to_string(port) + ":" + u + ":" + pw, "tsl.proxy:8080:tu:tp");
  EXPECT_TRUE(system);

  // Any field that differs goes to the manager and clears the flag.
  struct Case {
    const char* address;
    int port;
    const char* user;
    const char* password;
    const char* expect;
  } cases[] = {
      {"tsl.proxy", 8081, "tu", "tp", "tsl.proxy:8081:tu:tp"},
      {"other", 8081, "tu", "tp", "other:8081:tu:tp"},
      {"other", 8081, "x", "tp", "other:8081:x:tp"},
      {"other", 8081, "x", "y", "other:8081:x:y"},
      {"other", 8081, nullptr, nullptr, "other:8081::"},
  };
  for (const Case& c : cases) {
    p.setUseProxyFromSystemSettings(true);
    p.insertProxy(c.address, c.port, c.user, c.password);
    p.getProxy(a, port, u, pw, system);
    EXPECT_EQ(a + ":" + std::to_string(port) + ":" + u + ":" + pw, c.expect);
    EXPECT_FALSE(system) << c.expect;
    tsl->getProxy(a, port, u, pw);
    EXPECT_EQ(a + ":" + std::to_string(port) + ":" + u + ":" + pw, c.expect);
  }

  p.setUseProxyFromSystemSettings(true);
  p.deleteProxy();
  p.getProxy(a, port, u, pw, system);
  EXPECT_EQ(a + ":" + std::to_string(port) + ":" + u + ":" + pw, ":0::");
  EXPECT_FALSE(system);
  tsl->getProxy(a, port, u, pw);
  EXPECT_EQ(a, "other") << "deleting the profile's proxy leaves the manager's";
}

TEST(ProfileProxy, ProxyForUrlIsTheSameForEveryUrl)
{
  MemoryProfile p;
  p.insertProxy("px", 1, "u", "p");
  p.setUseProxyFromSystemSettings(true);
  for (const char* url : {"", "http://a/", "https://b.example:444/x", "ldap://c/o=X"}) {
    std::string a = "?", u = "?", pw = "?";
    int port = -1;
    p.getProxyForUrl(url, a, port, u, pw);
    EXPECT_EQ(a + ":" + std::to_string(port) + ":" + u + ":" + pw, "px:1:u:p") << url;
  }
}

TEST(ProfileProxy, NoProxyListDecidesOnlyWithSystemSettings)
{
  struct Case {
    bool system;
    const char* list;
    const char* url;
    bool expect;
  } cases[] = {
      {false, "*example.com", "http://www.example.com/", true},
      {true, "", "http://www.example.com/", true},
      {true, "*example.com", "http://www.example.com/x", false},
      {true, "*example.com", "http://www-exampleXcom/", true},  // a dot matches only a dot
      {true, "*.example.com", "http://example.com/", true},
      {true, "http://intranet", "http://intranet.local/", false},
      {true, "http://intranet", "https://x/?http://intranet", true},  // without '*' the URL must begin with it
      {true, ";;*example.com;", "http://example.com/", false},        // empty pieces are dropped
      {true, "*one.pl;*two.pl", "ftp://two.pl/", false},
      {true, "a;*example.com", "http://example.com/", true},          // a lone character ends the walk
      {true, "*(nie;*example.com", "http://example.com/", true},      // a pattern that does not compile
      {true, "*", "http://anything/", false},
  };
  for (const Case& c : cases) {
    NoProxyProfile p;
    p.setNoProxyList(c.list);
    p.setUseProxyFromSystemSettings(c.system);
    EXPECT_EQ(p.useProxyForSpecifiedUrl(c.url), c.expect) << c.list << " " << c.url;
  }
  MemoryProfile plain;
  plain.setUseProxyFromSystemSettings(true);
  plain.readProxyFromSystem();
  EXPECT_TRUE(plain.useProxyForSpecifiedUrl("http://example.com/"));
}

// ---- remote-seal service

TEST(ProfileVardo, SetGetDelete)
{
  VardoProfile p;
  std::string a = "?", s = "?", u = "?";
  p.getVardoConfiguration(a, s, u);
  EXPECT_EQ(a + "|" + s + "|" + u, "||");
  p.setVardoConfiguration("https://seal/", "S1", "jan");
  p.getVardoConfiguration(a, s, u);
  EXPECT_EQ(a + "|" + s + "|" + u, "https://seal/|S1|jan");
  p.setVardoConfiguration("https://other/", nullptr, nullptr);
  p.getVardoConfiguration(a, s, u);
  EXPECT_EQ(a + "|" + s + "|" + u, "https://other/||");
  p.deleteVardoConfiguration();
  p.getVardoConfiguration(a, s, u);
  EXPECT_EQ(a + "|" + s + "|" + u, "||");
}

// ---- library lists

TEST(ProfileLibs, SplitLibs)
{
  struct Case {
    const char* list;
    std::vector<std::string> libs;
  } cases[] = {
      {"", {""}},
      {"/a.so", {"/a.so"}},
      {"/a.so;/b.so", {"/a.so", "/b.so"}},
      {"/a.so;", {"/a.so", ""}},
      {";/b.so", {"", "/b.so"}},
      {";;", {"", "", ""}},
      {"/a.so;;/c.so", {"/a.so", "", "/c.so"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MrvProfile::splitLibs(c.list), c.libs) << '"' << c.list << '"';
}
