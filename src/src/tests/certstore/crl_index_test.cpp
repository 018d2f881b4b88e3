// The CRL index record: its empty form, items made from real CRLs (read back,
// written again byte for byte, read by openssl), the reading rules of an item,
// and the digest over exactly what is written.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "crl.h"
#include "src/src/certstore/crl_index.h"
#include "src/db/db_crl_base.h"
#include "src/db/tests/crl_make.h"
#include "suite_asn.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;
using suitetest::cat;
using suitetest::tlv;

// Encodes the object and records a test failure when nothing is written. The check is EXPECT
// because ASSERT can't be used in a function that returns a value, so the caller gets the vector
// even then.
std::vector<char> der(const ASNobject& o)
{
  std::vector<char> v;
  EXPECT_GT(o.writeToVector(v), 0);
  return v;
}

// Reads the whole vector; false unless every octet is used.
bool decodeAll(ASNobject& o, const std::vector<char>& v)
{
  return o.readFromVector(v, 0) == static_cast<long>(v.size());
}

bool readCrl(SignedCertRevList& crl, const std::vector<char>& bytes) { return decodeAll(crl, bytes); }

// The identifier octets of the elements directly inside a DER SEQUENCE.
std::vector<unsigned char> childTags(const std::vector<char>& seq)
{
  // Walks the body of the outer element one child at a time and keeps the identifier octets, so a
  // test can compare the order of members without decoding them. For the body 02 01 05 30 00 the
  // reads take 3 and 2 octets and the result is {02, 30}.
  std::vector<unsigned char> tags;
  ASNany outer(TAG_ANY);
  if (outer.readFromVector(seq, 0) <= 0)
    return tags;
  // The reader runs over the body held by `outer`, which therefore has to stay in scope until the
  // loop ends.
  MemFile in(const_cast<char*>(outer.getMemory()), outer.lenOfBody(), 0, 0);
  long left = outer.lenOfBody();
  while (left > 0) {
    ASNany e(TAG_ANY);
    const long r = e.read(&in, left, 0);
    // A read that consumes nothing would leave `left` unchanged and the loop without an end, so
    // the tags gathered so far are returned.
    if (r <= 0)
      break;
    tags.push_back(e.tag);
    left -= r;
  }
  return tags;
}

TEST(CrlIndexRecord, EmptyIndexIsTheSevenByteConstantBothWays)
{
  CrlIndex index;
  // Counter 0 and an empty list encode as 30 05 02 01 00 30 00, which is seven octets.
  EXPECT_EQ(der(index), kEmptyCrlIndexDer);

  CrlIndex back;
  // A value other than the expected 0 shows that decoding overwrites the counter and doesn't
  // merely leave a default in place.
  back.nextFileNumber = 7ULL;
  ASSERT_TRUE(decodeAll(back, kEmptyCrlIndexDer));
  int next = -1;
  ASSERT_TRUE(back.getNextFileNumber(next));
  EXPECT_EQ(next, 0);
  EXPECT_EQ(back.items.GetCount(), 0);
}

// Shares one set of CRLs among the tests, which pick them by position: 0 is v2 with extensions, 1
// has GeneralizedTime, 2 is v1. Tests decode their own copy before changing anything.
class CrlIndexFromCrls : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    dir_ = new suitetest::ScratchDir();
    crlmake::CrlSpec v2;
    v2.entries = 3;
    v2.aki = "0102030405";
    v2.idp = "user";
    crlmake::CrlSpec gen;  // GeneralizedTime thisUpdate and nextUpdate
    gen.cn = "Far Future CA";
    gen.thisUpdate = "20510101120000";
    gen.nextUpdate = "20510201120000";
    // Positions 0 and 1 follow the order of the recipes. The v1 CRL has its own builder and is
    // appended afterwards, which makes it number 2.
    crls_ = new std::vector<std::vector<char>>(crlmake::makeCrls(*dir_, {v2, gen}));
    crls_->push_back(crlmake::makeV1Crl(*dir_));
  }
  static void TearDownTestSuite()
  {
    delete crls_;
    delete dir_;
  }
  static suitetest::ScratchDir* dir_;
  static std::vector<std::vector<char>>* crls_;
};
suitetest::ScratchDir* CrlIndexFromCrls::dir_ = nullptr;
std::vector<std::vector<char>>* CrlIndexFromCrls::crls_ = nullptr;

// Builds one index from all the cases, then reads it back and compares its items with freshly
// decoded CRLs. The second loop finds the case of an item by its position, so items must be added
// in the order of the table.
TEST_F(CrlIndexFromCrls, ItemsCopyTheHeaderAndRoundTripThroughOpenssl)
{
  struct Case {
    const char* name;
    size_t crl;
    bool dropNextUpdate;  // the builder always writes one; the CRL read is changed instead
    bool versionWritten;
    unsigned char timeTag;
    bool nextUpdate;
    bool extensions;
  };
  const Case cases[] = {
      {"v2 with extensions", 0, false, true, 0x17, true, true},
      {"GeneralizedTime kept", 1, false, true, 0x18, true, true},
      {"no nextUpdate", 0, true, true, 0x17, false, true},
      {"v1 has no version element and no extensions", 2, false, false, 0x17, true, false},
  };
  CrlIndex index;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignedCertRevList crl;
    ASSERT_TRUE(readCrl(crl, (*crls_)[c.crl]));
    // Clearing the flag on the decoded object is enough: copyHeader has to carry the absence over,
    // and the item must then be written without the second time.
    if (c.dropNextUpdate)
      crl.tbsCertList.nextUpdatePresent = 0;
    CrlItem* item = asnAddNewElement<CrlItem>(index.items);
    // The new element is already counted, so the four items get 127 to 130. As a DER INTEGER 127
    // is 7F, but 128 needs 00 80 because the top bit is the sign.
    item->fileNumber = static_cast<unsigned long long>(index.items.GetCount() + 126);  // from 127 on: one and two octets
    // The number set above must survive this call, since the read-back expects i + 127.
    item->copyHeader(crl);

    const std::vector<unsigned char> tags = childTags(der(*item));
    // Expected order: file number, version if written, issuer, thisUpdate, nextUpdate if present,
    // extensions if present. The v1 case gives 02 30 17 17, the first case 02 02 30 17 17 A0.
    std::vector<unsigned char> expected = {0x02};
    if (c.versionWritten)
      expected.push_back(0x02);
    expected.push_back(0x30);
    expected.push_back(c.timeTag);
    if (c.nextUpdate)
      expected.push_back(c.timeTag);
    if (c.extensions)
      expected.push_back(0xA0);
    EXPECT_EQ(tags, expected);
  }
  index.nextFileNumber = 300ULL;

  const std::vector<char> bytes = der(index);
  const std::string path = dir_->file("index.der");
  suitetest::writeFile(path, Bytes(bytes.begin(), bytes.end()));
  EXPECT_TRUE(suitetest::run(*dir_, "openssl asn1parse -inform DER -in '" + path + "'"));

  CrlIndex back;
  ASSERT_TRUE(decodeAll(back, bytes));
  EXPECT_EQ(der(back), bytes);
  int next = 0;
  ASSERT_TRUE(back.getNextFileNumber(next));
  EXPECT_EQ(next, 300);
  // A fatal check, because the loop below indexes `cases` with the item's position and would run
  // past its end if there were more items.
  ASSERT_EQ(back.items.GetCount(), static_cast<int>(std::size(cases)));

  size_t i = 0;
  for (__ListPosition* p = back.items.GetHeadPosition(); p != nullptr; ++i) {
    const CrlItem* item = back.items.GetNext(p);
    SignedCertRevList crl;
    ASSERT_TRUE(readCrl(crl, (*crls_)[cases[i].crl]));
    if (cases[i].dropNextUpdate)
      crl.tbsCertList.nextUpdatePresent = 0;
    int number = -1;
    ASSERT_TRUE(item->getFileNumber(number));
    EXPECT_EQ(number, static_cast<int>(i + 127));
    EXPECT_TRUE(item->issuer == crl.tbsCertList.issuer);
    EXPECT_TRUE(item->thisUpdate == crl.tbsCertList.thisUpdate);
    EXPECT_EQ(item->thisUpdate.getType(), crl.tbsCertList.thisUpdate.getType());
    // Both flags are reduced to true or false first, so different nonzero values still count as
    // equal.
    EXPECT_EQ(item->nextUpdatePresent != 0, crl.tbsCertList.nextUpdatePresent != 0);
    EXPECT_EQ(item->isDefault_version(), crl.tbsCertList.isDefault_version());
    ASSERT_EQ(item->crlExtensions.inner.GetCount(), crl.tbsCertList.crlExtensions.inner.GetCount());
    EXPECT_EQ(der(item->crlExtensions.inner), der(crl.tbsCertList.crlExtensions.inner));
  }
}

TEST_F(CrlIndexFromCrls, DigestCoversExactlyTheEncoding)
{
  for (size_t k = 0; k < crls_->size(); ++k) {
    SCOPED_TRACE(k);
    SignedCertRevList crl;
    ASSERT_TRUE(readCrl(crl, (*crls_)[k]));
    CrlItem item;
    // The file number is left as constructed. The digest has to match whatever the item encodes
    // to, so its value doesn't matter here.
    item.copyHeader(crl);
    const std::vector<char> bytes = der(item);
    ASSERT_EQ(static_cast<long>(bytes.size()), item.getLength());
    unsigned char ours[32], theirs[32];
    ASSERT_EQ(item.computeDigest(LV_HASH_DHF_ALGO_SHA256, ours, sizeof ours), 1);
    // The reference digest is computed over the written octets directly, independently of the
    // item's own way of feeding the hash.
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), theirs);
    EXPECT_EQ(0, std::memcmp(ours, theirs, sizeof ours));
  }
}

TEST_F(CrlIndexFromCrls, EmptiedExtensionListWritesNoWrapper)
{
  SignedCertRevList crl;
  ASSERT_TRUE(readCrl(crl, (*crls_)[0]));
  CrlItem item;
  item.copyHeader(crl);
  // CRL 0 came with extensions. Once the list is emptied the optional [0] element has to disappear
  // as a whole, not stay as a wrapper around an empty SEQUENCE.
  item.crlExtensions.inner.Clean();
  const std::vector<unsigned char> tags = childTags(der(item));
  ASSERT_FALSE(tags.empty());
  EXPECT_NE(tags.back(), 0xA0);
}

// Hand-made items: the reading rules.
const Bytes kName = tlv(0x30, tlv(0x31, tlv(0x30, cat({tlv(0x06, {0x55, 0x04, 0x03}), tlv(0x0C, {'A'})}))));
const Bytes kUtc = tlv(0x17, Bytes{'2', '5', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z'});
const Bytes kGen = tlv(0x18, Bytes{'2', '0', '5', '1', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z'});
// Context tag [0] around a SEQUENCE holding one extension, whose OCTET STRING contains INTEGER 1.
const Bytes kExts =
    tlv(0xA0, tlv(0x30, tlv(0x30, cat({tlv(0x06, {0x55, 0x1D, 0x14}), tlv(0x04, tlv(0x02, {0x01}))}))));
const Bytes kNum = tlv(0x02, {0x05});
// X.509 counts versions from zero, so INTEGER 1 means v2.
const Bytes kV2 = tlv(0x02, {0x01});

// Tries the same item alone and then as the second entry of an index, behind a minimal item that
// reads correctly, so a refusal there comes from the item under test.
TEST(CrlIndexRecord, ItemReadingRules)
{
  struct Case {
    const char* name;
    Bytes contents;
    bool ok;
    bool canonical = true;  // written back in the same order
  };
  // Extensions ahead of nextUpdate are accepted but written back in the usual order. That case is
  // therefore marked as not canonical and left out of the byte comparison.
  const Case cases[] = {
      {"minimal v1", cat({kNum, kName, kUtc}), true},
      {"v2 with both times and extensions", cat({kNum, kV2, kName, kUtc, kGen, kExts}), true},
      {"extensions before nextUpdate", cat({kNum, kV2, kName, kUtc, kExts, kUtc}), true, false},
      {"extensions without version", cat({kNum, kName, kUtc, kExts}), false},
      {"extensions with version 0 written", cat({kNum, tlv(0x02, {0x00}), kName, kUtc, kExts}), false},
      {"two nextUpdate times", cat({kNum, kV2, kName, kUtc, kUtc, kUtc}), false},
      {"extensions twice", cat({kNum, kV2, kName, kUtc, kExts, kExts}), false},
      {"other element after thisUpdate", cat({kNum, kV2, kName, kUtc, tlv(0x01, {0xFF})}), false},
      {"thisUpdate not a time", cat({kNum, kName, tlv(0x04, {0x01})}), false},
      {"no thisUpdate", cat({kNum, kName}), false},
      {"issuer not a SEQUENCE", cat({kNum, tlv(0x31, {}), kUtc}), false},
      {"fileNumber missing", cat({kName, kUtc}), false},
      {"empty", Bytes{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes item = tlv(0x30, c.contents);
    CrlItem one;
    EXPECT_EQ(suitetest::readAll(one, item) == static_cast<long>(item.size()), c.ok);

    // An item that fails fails the whole index; one that reads, reads inside it
    // and is written back unchanged (every fixture is DER).
    const Bytes index = tlv(0x30, cat({tlv(0x02, {0x07}), tlv(0x30, cat({tlv(0x30, cat({kNum, kName, kUtc})), item}))}));
    CrlIndex whole;
    const long r = suitetest::readAll(whole, index);
    EXPECT_EQ(r == static_cast<long>(index.size()), c.ok);
    if (c.ok) {
      EXPECT_EQ(whole.items.GetCount(), 2);
      if (c.canonical) {
        EXPECT_EQ(suitetest::encode(whole), index);
      }
    }
  }
}

TEST(CrlIndexRecord, IndexNeedsBothMembersAndNothingMore)
{
  const Bytes items = tlv(0x30, {});
  // The trailing NULL lies inside the outer SEQUENCE and is covered by its length, so the index
  // reader itself has to refuse it.
  const Bytes cases[] = {
      tlv(0x30, items),                                             // no counter
      tlv(0x30, tlv(0x02, {0x00})),                                 // no item list
      tlv(0x30, cat({tlv(0x02, {0x00}), items, tlv(0x05, {})})),    // trailing element
      tlv(0x30, cat({tlv(0x02, {0x00}), tlv(0x31, {})})),           // SET instead of SEQUENCE
  };
  for (const Bytes& b : cases) {
    CrlIndex index;
    EXPECT_NE(suitetest::readAll(index, b), static_cast<long>(b.size())) << suitetest::hexOf(b);
  }
}

TEST(CrlIndexRecord, NumbersOutsideIntRangeAreRefused)
{
  struct Case {
    Bytes value;
    bool ok;
    int expected;
  };
  // The limits around int: 7FFFFFFF is the largest value, 00 80 00 00 00 is one above it, FF is
  // -1. The nine octets are 2 to the power 64, whose low 64 bits are all zero, so a conversion
  // that just cut it down would answer 0.
  const Case cases[] = {
      {{0x00}, true, 0},
      {{0x7F, 0xFF, 0xFF, 0xFF}, true, 0x7FFFFFFF},
      {{0x00, 0x80, 0x00, 0x00, 0x00}, false, 0},
      {{0xFF}, false, 0},
      {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false, 0},
  };
  for (const Case& c : cases) {
    ASNinteger v;
    const Bytes enc = tlv(0x02, c.value);
    // The INTEGER itself must decode even when it is too large; the refusal belongs to
    // crlIndexIntValue.
    ASSERT_EQ(suitetest::readAll(v, enc), static_cast<long>(enc.size()));
    int out = -5;
    EXPECT_EQ(crlIndexIntValue(v, out), c.ok) << suitetest::hexOf(enc);
    if (c.ok) {
      EXPECT_EQ(out, c.expected);
    }
  }
}

}  // namespace
