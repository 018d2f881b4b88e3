// The value types of the CAdES attributes: what asn1crypto and openssl build
// (tests/data/cades, made by mkfixtures.sh) reads, writes back byte for byte
// and digests as its encoding; the choices, optional members, tolerated
// forms and refusals of the readers; what the suite builds, asn1crypto reads.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnoids.h"
#include "src/api/cades/commitmenttypeindication.h"
#include "src/api/cades/crlcrtrefs.h"
#include "src/api/cades/crlcrtvalues.h"
#include "src/api/cades/othersigningcertificate.h"
#include "src/api/cades/signaturepolicyid.h"
#include "src/api/cades/sigrefs.h"
#include "src/api/cades/sigvalues.h"
#include "suite_cli.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The trailing slash matters: file names are appended directly, and parsedByReference also hands
// this directory to python as the place to import cadesasn from.
const std::string kData = std::string(SUITE_TESTDATA_DIR) + "/cades/";

// An empty file raises a non-fatal failure that carries the fixture's name. The empty buffer is
// still returned, so callers put their own ASSERT on the read that follows.
Bytes fixture(const std::string& name)
{
  Bytes b = suitetest::readFile<Bytes>(kData + name + ".der");
  EXPECT_FALSE(b.empty()) << name;
  return b;
}

// Presents the vector as an in-memory file and returns the result of `read` unchanged. The tests
// rely on two outcomes: the full size of the input when a value was accepted, and 0 when it was
// refused. The const_cast is there because MemFile takes a non-const pointer.
long readFrom(ASNobject& v, const Bytes& der)
{
  MemFile in(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0, 0);
  return v.read(&in, static_cast<long>(der.size()), 0);
}

// A failed write yields an empty vector, so a comparison with a non-empty expected encoding fails
// instead of reading a half-filled buffer.
Bytes encode(const ASNobject& v)
{
  MemFile out;
  if (v.write(&out) <= 0)
    return Bytes();
  return Bytes(out.pBuf, out.pBuf + out.len);
}

Bytes sha256(const Bytes& b)
{
  Bytes h(SHA256_DIGEST_LENGTH);
  SHA256(b.data(), b.size(), h.data());
  return h;
}

// The return value of computeDigest is not looked at here. The buffer starts as 32 zero octets,
// and the callers' comparison with an independently computed SHA-256 is what decides.
Bytes ownDigest(const ASNobject& v)
{
  Bytes h(32);
  v.computeDigest(LV_HASH_DHF_ALGO_SHA256, h.data(), 32);
  return h;
}

// A TLV with a short or long definite length.
Bytes tlv(unsigned char tag, const Bytes& body)
{
  // The length form follows the body size: 20 octets give 04 14, 200 give 81 C8 after the tag, and
  // 300 give 82 01 2C. Two length octets are the most it writes, so bodies have to stay below
  // 65536 octets.
  Bytes out{tag};
  const size_t n = body.size();
  if (n < 128) {
    out.push_back(static_cast<unsigned char>(n));
  } else if (n < 256) {
    out.push_back(0x81);
    out.push_back(static_cast<unsigned char>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(n >> 8));
    out.push_back(static_cast<unsigned char>(n));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The content octets of a definite-length TLV.
Bytes contentsOf(const Bytes& der)
{
  // With a long form the low seven bits of the second octet count the length octets that follow:
  // 0x82 gives a header of 2 + 2 = 4. The tag must be a single octet and the input at least two
  // octets long.
  const size_t h = der[1] < 0x80 ? 2 : 2 + (der[1] & 0x7F);
  return Bytes(der.begin() + static_cast<long>(h), der.end());
}

// Gives the stored element itself, not a copy, so changes through the pointer reach the list, and
// the pointer is good only while the list keeps that element. An empty list gives nullptr.
template <class T>
T* head(const TypedPointerList<T>& list)
{
  return list.GetHeadPosition() ? TypedPointerList<T>::GetAt(list.GetHeadPosition()) : nullptr;
}

template <class T>
T* tail(const TypedPointerList<T>& list)
{
  return list.GetTailPosition() ? TypedPointerList<T>::GetAt(list.GetTailPosition()) : nullptr;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// These constants are built from one another and are initialised from top to bottom, so a constant
// has to stay below those it uses. This one is 04 14 and 20 octets, 22 in all, and doubles as a
// key hash in kOcspIdentifier.
const Bytes kSha1Value = tlv(0x04, Bytes(20, 0xAB));
// AlgorithmIdentifier sha256 without parameters, then a 32-octet value.
const Bytes kOtherHash =
    tlv(0x30, cat({tlv(0x30, {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}), tlv(0x04, Bytes(32, 0x5A))}));
const Bytes kInteger = {0x02, 0x01, 0x07};
// From the inside out the three SEQUENCEs are one CrlValidatedID holding just a hash, the list of
// such ids, and the structure around the list. The 22 octets of the hash grow to 24, 26 and 28.
const Bytes kCrlListID = tlv(0x30, tlv(0x30, tlv(0x30, kSha1Value)));
const Bytes kGenTime = tlv(0x18, {'2', '0', '2', '4', '0', '1', '0', '2', '0', '3', '0', '4', '0', '5', 'Z'});
// The responder is given by key, under tag [2], followed by the production time. That is 24 + 17
// octets of content, 43 with the header.
const Bytes kOcspIdentifier = tlv(0x30, cat({tlv(0xA2, kSha1Value), kGenTime}));
const Bytes kOcspListID = tlv(0x30, tlv(0x30, tlv(0x30, kOcspIdentifier)));

// --- every type over the outside fixtures ------------------------------------------

struct FixtureCase {
  const char* file;
  // A factory instead of an instance, because the test needs two fresh objects for each file: one
  // read from the octets, the other loaded from a generic value.
  std::function<std::unique_ptr<ASNobject>()> make;
  // False for the RC2 parameter, for which the digest comparison is skipped.
  bool hasDigest;
};

template <class T>
std::unique_ptr<ASNobject> make()
{
  return std::make_unique<T>();
}

const FixtureCase kFixtures[] = {
    {"crlocspref_both", make<CrlOcspRef>, true},
    {"crlocspref_ocsp_only", make<CrlOcspRef>, true},
    {"crlocspref_sha1_gentime", make<CrlOcspRef>, true},
    {"crlocspref_empty", make<CrlOcspRef>, true},
    {"revrefs", make<ASNsequenceList<CrlOcspRef>>, true},
    {"certrefs", make<ASNsequenceList<OtherCertID>>, true},
    {"osc_sha1", make<OtherSigningCertificate>, true},
    {"osc_policies", make<OtherSigningCertificate>, true},
    {"revvalues_both", make<RevocationValues>, true},
    {"revvalues_crl", make<RevocationValues>, true},
    {"revvalues_ocsp", make<RevocationValues>, true},
    {"revvalues_empty", make<RevocationValues>, true},
    {"sigpolicy_plain", make<SignaturePolicyId>, true},
    {"sigpolicy_qualifiers", make<SignaturePolicyId>, true},
    {"commitment_plain", make<CommitmentTypeIndication>, true},
    {"commitment_qualifiers", make<CommitmentTypeIndication>, true},
    {"rc2param", make<RC2CBCParameter>, false},
};

class CadesFixture : public ::testing::TestWithParam<FixtureCase> {};

// Two routes have to end in the same octets: reading the encoding directly, and reading it into an
// ASNany that is then loaded with operator<<. Checking getLength and the digest against the same
// input ties the measuring, writing and hashing code to each other.
TEST_P(CadesFixture, ReadsWritesBackIdenticalAndDigestsWhatItWrites)
{
  const FixtureCase& c = GetParam();
  const Bytes der = fixture(c.file);
  std::unique_ptr<ASNobject> v = c.make();
  ASSERT_EQ(readFrom(*v, der), static_cast<long>(der.size()));
  EXPECT_EQ(encode(*v), der);
  EXPECT_EQ(v->getLength(), static_cast<long>(der.size()));
  if (c.hasDigest) {
    EXPECT_EQ(ownDigest(*v), sha256(der));
  }

  // Loaded from a generic value, as the attribute readers do.
  ASNany any(TAG_ANY);
  ASSERT_GT(readFrom(any, der), 0);
  std::unique_ptr<ASNobject> loaded = c.make();
  // The operator returns 1 on success. On a value it can't convert, the revocation tests further
  // down expect -1, not the 0 that `read` gives.
  ASSERT_EQ(*loaded << any, 1);
  EXPECT_EQ(encode(*loaded), der);
}

// The file name becomes the test name, and googletest accepts just letters, digits and underscores
// there, without duplicates. New fixture files have to be named accordingly.
INSTANTIATE_TEST_SUITE_P(All, CadesFixture, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureCase>& i) { return std::string(i.param.file); });

TEST(CadesRefs, ReadTheMembersTheFixtureHolds)
{
  const Bytes crlDer = suitetest::readFile<Bytes>(kData + "revvalues_crl.der");
  CrlOcspRef ref;
  ASSERT_GT(readFrom(ref, fixture("crlocspref_both")), 0);
  ASSERT_TRUE(ref.crlidsPresent && ref.ocspidsPresent);
  // Fatal on purpose: head() returns nullptr for an empty list, and the lines below dereference
  // its result.
  ASSERT_EQ(ref.crlids.inner.crls.GetCount(), 1);
  const CrlValidatedID* crl = head(ref.crlids.inner.crls);
  EXPECT_EQ(crl->crlHashChoice, otherhash::OTHER_HASH);
  EXPECT_TRUE(crl->crlHashOther.hashAlgorithm.algorithm == OID_SHA256);
  ASSERT_TRUE(crl->crlIdentifierPresent);
  EXPECT_TRUE(crl->crlIdentifier.crlNumberPresent);
  EXPECT_TRUE(crl->crlIdentifier.crlNumber == 0x1000);
  EXPECT_EQ(crl->crlIdentifier.crlIssuedTime.getType(), X509time::UTC_TIME);

  // The reference's hash is that of the CRL the values fixture carries.
  RevocationValues values;
  ASSERT_GT(readFrom(values, crlDer), 0);
  const SignedCertRevList* theCrl = head(values.crlVals.inner);
  // Hashing the re-encoded CRL works because reading and writing keep the octets identical. If the
  // writer normalised anything, the comparison below would fail although the reference is right.
  const Bytes crlEncoding = encode(*theCrl);
  // Copies 32 octets, the size of a SHA-256 value, matching the algorithm checked above.
  const Bytes refHash(reinterpret_cast<const unsigned char*>(crl->crlHashOther.hashValue.getMemory()),
                      reinterpret_cast<const unsigned char*>(crl->crlHashOther.hashValue.getMemory()) + 32);
  EXPECT_EQ(refHash, sha256(crlEncoding));

  ASSERT_EQ(ref.ocspids.inner.ocspResponses.GetCount(), 2);
  const OcspResponsesID* byName = head(ref.ocspids.inner.ocspResponses);
  const OcspResponsesID* byKey = tail(ref.ocspids.inner.ocspResponses);
  // Index 0 of the responder choice is the name, index 1 the key hash. refTo further down depends
  // on the same numbering.
  EXPECT_EQ(byName->ocspIdentifier.ocspResponderID.getChosenIndex(), 0);
  EXPECT_TRUE(byName->ocspRepHashPresent);
  EXPECT_EQ(byName->ocspRepHashChoice, otherhash::SHA1_HASH);
  EXPECT_EQ(byKey->ocspIdentifier.ocspResponderID.getChosenIndex(), 1);
  EXPECT_EQ(byKey->ocspRepHashChoice, otherhash::OTHER_HASH);
}

// The type of the time has to survive reading, since writing a GeneralizedTime back as UTCTime
// would change the octets and with them the digest. The fixture's first entry also covers a
// reference that consists of a hash alone.
TEST(CadesRefs, IssueTimeKeepsTheGeneralizedForm)
{
  CrlOcspRef ref;
  ASSERT_GT(readFrom(ref, fixture("crlocspref_sha1_gentime")), 0);
  ASSERT_EQ(ref.crlids.inner.crls.GetCount(), 2);
  const CrlValidatedID* first = head(ref.crlids.inner.crls);
  const CrlValidatedID* second = tail(ref.crlids.inner.crls);
  EXPECT_EQ(first->crlHashChoice, otherhash::SHA1_HASH);
  EXPECT_FALSE(first->crlIdentifierPresent);
  ASSERT_TRUE(second->crlIdentifierPresent);
  EXPECT_EQ(second->crlIdentifier.crlIssuedTime.getType(), X509time::GENERALIZED_TIME);
  EXPECT_FALSE(second->crlIdentifier.crlNumberPresent);
}

// --- the tagged bodies ---------------------------------------------------------------

struct TaggedCase {
  const char* name;
  Bytes body;
  // The table puts 1 for success. The test merely asks whether this is 0 and takes the length to
  // expect from `body`.
  long expect;   // read result: 0 mismatch, else the whole length
  Bytes written; // for a successful read: what is written back (empty: the input)
};

// Elements may come in either order and may repeat, up to three of them, but are written once each
// with [0] first. Four are refused even when each tag is known. The remaining refusals cover a
// foreign tag number, the wrong tag class, surplus octets or a wrong type inside the tag, and an
// indefinite length.
std::vector<TaggedCase> crlOcspRefCases()
{
  // c0 takes 30 octets and c1 takes 51. A body with both is therefore 81 octets and still has a
  // one-octet length, while the case with four elements has 162 and needs the long form.
  const Bytes c0 = tlv(0xA0, kCrlListID);
  const Bytes c1 = tlv(0xA1, kOcspListID);
  return {
      {"OnlyOcsp", tlv(0x30, c1), 1, {}},
      {"OcspBeforeCrlIsWrittenInOrder", tlv(0x30, cat({c1, c0})), 1, tlv(0x30, cat({c0, c1}))},
      {"EmptyBody", {0x30, 0x00}, 1, {}},
      {"RepeatedElementLastWins", tlv(0x30, cat({c0, c1, c0})), 1, tlv(0x30, cat({c0, c1}))},
      {"OtherRevElement", tlv(0x30, cat({c0, tlv(0xA2, kCrlListID)})), 0, {}},
      {"UniversalClassElement", tlv(0x30, kCrlListID), 0, {}},
      {"PrivateClassElement", tlv(0x30, tlv(0xE0, kCrlListID)), 0, {}},
      {"FourElements", tlv(0x30, cat({c0, c1, c0, c1})), 0, {}},
      {"OctetsAfterTheInnerValue", tlv(0x30, tlv(0xA0, cat({kCrlListID, {0x05, 0x00}}))), 0, {}},
      {"InnerValueOfTheWrongType", tlv(0x30, tlv(0xA0, kOcspListID)), 0, {}},
      {"IndefiniteLengthBody", cat({{0x30, 0x80}, c0, {0x00, 0x00}}), 0, {}},
  };
}

class CadesCrlOcspRef : public ::testing::TestWithParam<TaggedCase> {};

TEST_P(CadesCrlOcspRef, ReadsTheTaggedElements)
{
  const TaggedCase& c = GetParam();
  CrlOcspRef ref;
  const long r = readFrom(ref, c.body);
  // A refused body must give exactly 0. The object is not examined afterwards, since nothing is
  // promised about its members after a failed read.
  if (c.expect == 0) {
    EXPECT_EQ(r, 0);
    return;
  }
  ASSERT_EQ(r, static_cast<long>(c.body.size()));
  const Bytes out = encode(ref);
  EXPECT_EQ(out, c.written.empty() ? c.body : c.written);
  // Length and digest follow the written form, not the input. For the repeated element the read
  // consumes 113 octets, but the value measures and hashes as the 83 octets it writes.
  EXPECT_EQ(ref.getLength(), static_cast<long>(out.size()));
  EXPECT_EQ(ownDigest(ref), sha256(out));
}

INSTANTIATE_TEST_SUITE_P(Bodies, CadesCrlOcspRef, ::testing::ValuesIn(crlOcspRefCases()),
                         [](const ::testing::TestParamInfo<TaggedCase>& i) { return std::string(i.param.name); });

// The round trips above compare octets; this checks the presence flags themselves, which code
// using the type reads to decide whether a member counts.
TEST(CadesRefs, OnlyOcspSetsOnlyItsFlag)
{
  CrlOcspRef ref;
  ASSERT_GT(readFrom(ref, tlv(0x30, tlv(0xA1, kOcspListID))), 0);
  EXPECT_EQ(ref.crlidsPresent, 0);
  EXPECT_EQ(ref.ocspidsPresent, 1);
  CrlOcspRef empty;
  ASSERT_GT(readFrom(empty, Bytes{0x30, 0x00}), 0);
  EXPECT_EQ(empty.crlidsPresent, 0);
  EXPECT_EQ(empty.ocspidsPresent, 0);
}

// --- OtherHash in its three holders ----------------------------------------------

struct HashCase {
  const char* name;
  Bytes hash;
  long selector; // -1: the read fails
};

// The tag alone picks the alternative: 04 is the bare SHA-1 value, 30 the pair of algorithm and
// value. The last entry holds 20 octets like a SHA-1 value but under a context tag, and must not
// pass as one.
const HashCase kHashes[] = {
    {"Sha1Hash", kSha1Value, otherhash::SHA1_HASH},
    {"OtherHash", kOtherHash, otherhash::OTHER_HASH},
    {"Integer", kInteger, -1},
    {"TaggedOctetString", tlv(0x84, Bytes(20, 1)), -1},
};

class CadesOtherHash : public ::testing::TestWithParam<HashCase> {};

// The three holders name their selector member differently, so the caller passes an accessor. T
// has to be spelled out at the call, because it can't be deduced from a lambda passed as a
// std::function.
template <class T>
void checkHolder(const Bytes& der, long selector, const std::function<std::int32_t(const T&)>& choice)
{
  T v;
  const long r = readFrom(v, der);
  if (selector < 0) {
    EXPECT_EQ(r, 0);
    return;
  }
  ASSERT_EQ(r, static_cast<long>(der.size()));
  EXPECT_EQ(choice(v), selector);
  EXPECT_EQ(encode(v), der);
  EXPECT_EQ(ownDigest(v), sha256(der));
}

TEST_P(CadesOtherHash, SelectsTheAlternativeByItsTag)
{
  const HashCase& c = GetParam();
  checkHolder<CrlValidatedID>(tlv(0x30, c.hash), c.selector, [](const CrlValidatedID& v) { return v.crlHashChoice; });
  checkHolder<OtherCertID>(tlv(0x30, c.hash), c.selector, [](const OtherCertID& v) { return v.otherCertHashChoice; });
  // Here the hash comes second and is optional, so the identifier has to precede it. An unsuitable
  // element after the identifier must fail the read rather than count as an absent hash.
  checkHolder<OcspResponsesID>(tlv(0x30, cat({kOcspIdentifier, c.hash})), c.selector,
                               [](const OcspResponsesID& v) { return v.ocspRepHashChoice; });
}

INSTANTIATE_TEST_SUITE_P(Alternatives, CadesOtherHash, ::testing::ValuesIn(kHashes),
                         [](const ::testing::TestParamInfo<HashCase>& i) { return std::string(i.param.name); });

TEST(CadesRefs, OcspResponsesIdWithoutHashMeasuresTheIdentifierAlone)
{
  const Bytes der = tlv(0x30, kOcspIdentifier);
  OcspResponsesID v;
  ASSERT_EQ(readFrom(v, der), static_cast<long>(der.size()));
  EXPECT_EQ(v.ocspRepHashPresent, 0);
  // The body is the 43 octets of the identifier. A length that still counted the absent hash would
  // put a wrong size in the SEQUENCE header.
  EXPECT_EQ(v.lenOfBody(), static_cast<long>(kOcspIdentifier.size()));
  EXPECT_EQ(encode(v), der);
}

TEST(CadesRefs, CrlIdentifierRefusesAThirdElementThatIsNoInteger)
{
  CrlOcspRef ref;
  ASSERT_GT(readFrom(ref, fixture("crlocspref_both")), 0);
  // A reference into `ref`, which therefore has to outlive the two encodings taken from it.
  const CrlIdentifier& id = head(ref.crlids.inner.crls)->crlIdentifier;
  const Bytes name = encode(id.crlissuer);
  const Bytes time = encode(id.crlIssuedTime);
  CrlIdentifier good, bad;
  const Bytes withNumber = tlv(0x30, cat({name, time, kInteger}));
  ASSERT_EQ(readFrom(good, withNumber), static_cast<long>(withNumber.size()));
  EXPECT_TRUE(good.crlNumberPresent && good.crlNumber == 7);
  // The third element has the same length and content octet as kInteger, 01 07, and differs in its
  // tag alone. An optional number of the wrong type must fail the read, not be passed over.
  EXPECT_EQ(readFrom(bad, tlv(0x30, cat({name, time, {0x04, 0x01, 0x07}}))), 0);
}

// --- revocation values -------------------------------------------------------------

TEST(CadesRevocationValues, CompleteResponsesAreKeptAsTheirBasicResponses)
{
  RevocationValues v;
  const Bytes complete = fixture("revvalues_complete");
  // The read reports the size of the complete form it consumed, although the object then holds,
  // writes and hashes the shorter basic form. The input size can't serve as the size of what will
  // be written.
  ASSERT_EQ(readFrom(v, complete), static_cast<long>(complete.size()));
  EXPECT_TRUE(v.crlValsPresent && v.ocspValsPresent);
  EXPECT_EQ(v.ocspVals.inner.GetCount(), 2);
  const Bytes basic = fixture("revvalues_both");
  EXPECT_EQ(encode(v), basic);
  EXPECT_EQ(ownDigest(v), sha256(basic));
}

// The generic value reads without trouble because the octets are well formed. The failure has to
// come from unwrapping the response, and it shows as 0 from `read` and as -1 from operator<<.
TEST(CadesRevocationValues, CompleteResponseWithoutABasicResponseFailsTheRead)
{
  for (const char* name : {"revvalues_complete_nobytes", "revvalues_complete_notbasic"}) {
    RevocationValues v;
    EXPECT_EQ(readFrom(v, fixture(name)), 0) << name;
    ASNany any(TAG_ANY);
    ASSERT_GT(readFrom(any, fixture(name)), 0);
    RevocationValues loaded;
    EXPECT_EQ(loaded << any, -1) << name;
  }
}

TEST(CadesRevocationValues, RefusesWhatTheReferencesRefuse)
{
  const Bytes crls = fixture("revvalues_crl");
  // The [0] element of the fixture, then bodies around it.
  const Bytes c0 = contentsOf(crls);
  // The bodies below reuse these contents as one complete [0] element, so the fixture must start
  // with that tag. Otherwise the refusals could have another cause.
  ASSERT_EQ(c0[0], 0xA0);
  // In order: an unknown [2] element, four elements, an element without a context tag, and a [1]
  // list whose entry is an INTEGER instead of a response.
  const Bytes cases[] = {
      tlv(0x30, cat({c0, tlv(0xA2, {0x30, 0x00})})),
      tlv(0x30, cat({c0, c0, c0, c0})),
      tlv(0x30, tlv(0x30, {})),
      tlv(0x30, tlv(0xA1, tlv(0x30, kInteger))),
  };
  for (const Bytes& body : cases) {
    RevocationValues v;
    EXPECT_EQ(readFrom(v, body), 0);
  }
}

// --- commitment type and signature policy -------------------------------------------

const Bytes kProofOfOrigin = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x06, 0x01};

TEST(CadesCommitmentType, EmptyQualifierListIsReadAndDropped)
{
  CommitmentTypeIndication v;
  const Bytes der = tlv(0x30, cat({kProofOfOrigin, {0x30, 0x00}}));
  ASSERT_EQ(readFrom(v, der), static_cast<long>(der.size()));
  EXPECT_EQ(v.commitmentTypeQualifier.GetCount(), 0);
  // The written form loses the two octets of the empty list: 17 octets are read and 15 written.
  // The digest is that of the 15, so it differs from a hash over the input.
  EXPECT_EQ(encode(v), tlv(0x30, kProofOfOrigin));
  EXPECT_EQ(ownDigest(v), sha256(tlv(0x30, kProofOfOrigin)));

  CommitmentTypeIndication trailing;
  // A NULL after the qualifier list makes the content longer than the type allows, and the whole
  // read is refused.
  EXPECT_EQ(readFrom(trailing, tlv(0x30, cat({kProofOfOrigin, {0x30, 0x00}, {0x05, 0x00}}))), 0);
}

TEST(CadesCommitmentType, CopiesAndComparesTheQualifiers)
{
  CommitmentTypeIndication withTwo;
  ASSERT_GT(readFrom(withTwo, fixture("commitment_qualifiers")), 0);
  ASSERT_EQ(withTwo.commitmentTypeQualifier.GetCount(), 2);

  CommitmentTypeIndication copy;
  // The target is filled first, so the assignment has to replace an existing identifier and list,
  // not just fill an empty object.
  ASSERT_GT(readFrom(copy, fixture("commitment_plain")), 0);
  copy = withTwo;
  EXPECT_TRUE(copy == withTwo);
  EXPECT_EQ(encode(copy), fixture("commitment_qualifiers"));

  // Same identifier, one qualifier fewer.
  CommitmentTypeIndication shorter;
  shorter = withTwo;
  // Taking an element from the copy must leave `withTwo` alone. If the two shared one list, they
  // would still compare equal and the next line would fail.
  shorter.commitmentTypeQualifier.DeleteTail();
  EXPECT_FALSE(shorter == withTwo);
  // Same length, another qualifier value.
  CommitmentTypeIndication changed;
  changed = withTwo;
  // Changes the stored qualifier through head(). 0x0C is the UTF8String tag and 11 the number of
  // octets in the text.
  head(changed.commitmentTypeQualifier)->qualifier.build(0x0C, "zatwierdzan", 11);
  EXPECT_FALSE(changed == withTwo);

  // Without qualifiers on either side, the identifier alone decides equality.
  CommitmentTypeIndication a, b;
  a.commitmentTypeId = "1.2.840.113549.1.9.16.6.1";
  b.commitmentTypeId = "1.2.840.113549.1.9.16.6.1";
  EXPECT_TRUE(a == b);
  b.commitmentTypeId = "1.2.840.113549.1.9.16.6.2";
  EXPECT_FALSE(a == b);
}

// Unlike the commitment type, which drops an empty qualifier list, this type remembers through its
// flag that the list was there. Dropping it would change the encoding and so the digest of the
// policy attribute.
TEST(CadesSignaturePolicy, EmptyQualifierListThatWasReadIsWrittenAgain)
{
  SignaturePolicyId plain;
  const Bytes plainDer = fixture("sigpolicy_plain");
  ASSERT_GT(readFrom(plain, plainDer), 0);
  // Appends the empty list to the contents of the plain fixture and wraps them again, so the outer
  // length is computed afresh.
  const Bytes withEmpty = tlv(0x30, cat({contentsOf(plainDer), {0x30, 0x00}}));
  SignaturePolicyId v;
  ASSERT_EQ(readFrom(v, withEmpty), static_cast<long>(withEmpty.size()));
  EXPECT_TRUE(v.sigPolicyQualifiersPresent);
  EXPECT_EQ(encode(v), withEmpty);
}

TEST(CadesSignaturePolicy, AssignmentWithoutQualifiersDropsTheTargets)
{
  SignaturePolicyId target, source;
  ASSERT_GT(readFrom(target, fixture("sigpolicy_qualifiers")), 0);
  ASSERT_GT(readFrom(source, fixture("sigpolicy_plain")), 0);
  target = source;
  EXPECT_FALSE(target.sigPolicyQualifiersPresent);
  EXPECT_EQ(encode(target), fixture("sigpolicy_plain"));

  // The other direction: an object without qualifiers receives them from `full`, so both the flag
  // and the list have to be carried over.
  SignaturePolicyId back;
  back = target;
  SignaturePolicyId full;
  ASSERT_GT(readFrom(full, fixture("sigpolicy_qualifiers")), 0);
  back = full;
  EXPECT_EQ(encode(back), fixture("sigpolicy_qualifiers"));
}

// --- what the suite builds, asn1crypto reads -----------------------------------------

// Parses `der` with the reference module as `type` and prints `expr` over it (`v`).
std::string parsedByReference(const Bytes& der, const std::string& type, const std::string& expr)
{
  // Stays in scope until the command has finished, because python opens the file inside it.
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("v.der"), suitetest::Bytes(der.begin(), der.end()));
  // The script is passed to the shell inside double quotes, so `type` and `expr` may use single
  // quotes only and no dollar sign, backtick or backslash. asn1crypto parses lazily: strict=True
  // refuses trailing octets, and touching v.native forces the nested values to be decoded before
  // anything is printed.
  const std::string script = "import sys; sys.path.insert(0, '" + kData +
                             "'); import cadesasn as c; v = c." + type + ".load(open('" + dir.file("v.der") +
                             "', 'rb').read(), strict=True); v.native; print(" + expr + ")";
  int status = 0;
  // Error output is merged into the result, so a python traceback shows up in the failure message
  // below.
  std::string out = suitetest::runCommand("/usr/bin/python3 -c \"" + script + "\" 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

TEST(CadesBuilt, ReferencesBuiltHereReadOutside)
{
  CrlOcspRef ref;
  // The new element belongs to the list, and the pointer is used to fill it in place. The presence
  // flags are set by hand along with the members they stand for.
  CrlValidatedID* crl = asnAddNewElement(ref.crlids.inner.crls);
  crl->crlHashChoice = otherhash::OTHER_HASH;
  crl->crlHashOther.hashAlgorithm.algorithm = OID_SHA256;
  crl->crlHashOther.hashValue.build(std::string(32, '\x11'));
  crl->crlIdentifierPresent = 1;
  crl->crlIdentifier.crlissuer = DistinguishedName("CN=Built CA", -1, false, false);
  ASSERT_GT(crl->crlIdentifier.crlIssuedTime.decodeUTCTime("240305070809Z", -1), 0);
  crl->crlIdentifier.crlNumber = 4660ULL;
  crl->crlIdentifier.crlNumberPresent = 1;
  ref.crlidsPresent = 1;
  OcspResponsesID* ocsp = asnAddNewElement(ref.ocspids.inner.ocspResponses);
  ocsp->ocspIdentifier.ocspResponderID.byKey.inner.build(std::string(20, '\x22'));
  ocsp->ocspIdentifier.ocspResponderID.setChosenIndex(1);
  ocsp->ocspIdentifier.producedAt.build(2024, 3, 5, 7, 8, 9, 0, 0);
  // The hash choice is not set here, in contrast to the CRL above. The expected name sha1_hash
  // therefore also checks that a new element starts with the SHA-1 alternative.
  ocsp->ocspRepHashSha1.build(std::string(20, '\x33'));
  ocsp->ocspRepHashPresent = 1;
  ref.ocspidsPresent = 1;

  const Bytes der = encode(ref);
  ASSERT_FALSE(der.empty());
  EXPECT_EQ(ref.getLength(), static_cast<long>(der.size()));
  EXPECT_EQ(ownDigest(ref), sha256(der));
  const std::string crlIds = "v['crlids']['crls'][0]";
  const std::string ocspIds = "v['ocspids']['ocsp_responses'][0]";
  // Python prints the six expressions separated by single spaces, in the order given here. The key
  // of 20 octets 0x22 appears as forty digits 2, and both times come out as the same instant, one
  // built from UTCTime and the other from its parts.
  EXPECT_EQ(parsedByReference(der, "CrlOcspRef",
                              crlIds + "['crl_hash'].chosen['hash_algorithm']['algorithm'].native, " + crlIds +
                                  "['crl_identifier']['crl_number'].native, " + crlIds +
                                  "['crl_identifier']['crl_issued_time'].native.isoformat(), " + ocspIds +
                                  "['ocsp_identifier']['ocsp_responder_id'].chosen.native.hex(), " + ocspIds +
                                  "['ocsp_identifier']['produced_at'].native.isoformat(), " + ocspIds +
                                  "['ocsp_rep_hash'].name"),
            "sha256 4660 2024-03-05T07:08:09+00:00 " + std::string(40, '2') + " 2024-03-05T07:08:09+00:00 sha1_hash");
}

TEST(CadesBuilt, SigningCertificateAndPolicyBuiltHereReadOutside)
{
  // No policies are added, so the reference module has to report them as None, which shows that
  // nothing is written for an empty optional list.
  OtherSigningCertificate osc;
  OtherCertID* id = asnAddNewElement(osc.certs);
  id->otherCertHashChoice = otherhash::OTHER_HASH;
  id->otherCertHashOther.hashAlgorithm.algorithm = OID_SHA256;
  id->otherCertHashOther.hashValue.build(std::string(32, '\x44'));
  const Bytes der = encode(osc);
  EXPECT_EQ(parsedByReference(der, "OtherSigningCertificate",
                              "len(v['certs']), v['certs'][0]['other_cert_hash'].chosen['hash_value'].native.hex(), "
                              "v['policies'].native"),
            "1 " + std::string(64, '4') + " None");

  SignaturePolicyId policy;
  policy.sigPolicyId = "1.3.6.1.4.1.32473.2.9";
  policy.sigPolicyHash.hashAlgorithm.algorithm = OID_SHA256;
  policy.sigPolicyHash.hashValue.build(std::string(32, '\x55'));
  SigPolicyQualifierInfo* q = asnAddNewElement(policy.sigPolicyQualifiers);
  q->sigPolicyQualifierId = "1.2.840.113549.1.9.16.5.1";
  const char uri[] = "http://pki.example/p";
  // 0x16 is the IA5String tag, and the minus one leaves out the terminating NUL. The remaining 20
  // octets need a single length octet, which is why the expression below can strip the header with
  // dump()[2:].
  q->sigQualifier.build(0x16, uri, static_cast<long>(sizeof uri - 1));
  policy.sigPolicyQualifiersPresent = true;
  EXPECT_EQ(parsedByReference(encode(policy), "SignaturePolicyId",
                              "v['sig_policy_id'].native, v['sig_policy_qualifiers'][0]['sig_qualifier'].dump()[2:]"),
            "1.3.6.1.4.1.32473.2.9 b'http://pki.example/p'");
}

// --- the reference records and what they designate -----------------------------------

std::vector<unsigned char> digestOf(const Bytes& der, bool sha1 = false)
{
  // The vector gets the exact size of the hash, 20 or 32 octets, because the records also compare
  // the length of their digest.
  std::vector<unsigned char> h(sha1 ? SHA_DIGEST_LENGTH : SHA256_DIGEST_LENGTH);
  if (sha1)
    SHA1(der.data(), der.size(), h.data());
  else
    SHA256(der.data(), der.size(), h.data());
  return h;
}

// The fixtures' CRL, its two basic responses (by name, by key) and the
// complete responses around them.
class CadesReferenceRecords : public ::testing::Test {
protected:
  // A failed ASSERT in here keeps the test body from running, so the tests can use the three
  // pointers without checking them.
  void SetUp() override
  {
    const Bytes leafDer = suitetest::readFile<Bytes>(kData + "leaf.der");
    ASSERT_GT(readFrom(leaf, leafDer), 0);
    leafEncoding = leafDer;
    ASSERT_GT(readFrom(values, fixture("revvalues_both")), 0);
    crl = head(values.crlVals.inner);
    byName = head(values.ocspVals.inner);
    byKey = tail(values.ocspVals.inner);
    // The [1] element of the complete fixture holds the complete responses.
    ASNany whole(TAG_ANY);
    ASSERT_GT(readFrom(whole, fixture("revvalues_complete")), 0);
    // Lays a file over the contents of `whole`, inside its outer header. The two reads share its
    // position, so the [0] element has to be read first to arrive at [1].
    MemFile body(const_cast<char*>(whole.getMemory()), whole.lenOfBody(), 0, 0);
    ASNany c0(TAG_ANY), c1(TAG_ANY);
    ASSERT_GT(c0.read(&body, whole.lenOfBody(), 0), 0);
    ASSERT_GT(c1.read(&body, whole.lenOfBody(), 0), 0);
    ASSERT_EQ(cadestagged::decodeContents(c1, complete), 1);
    // The tests pair the first complete response with the first basic one, so both fixtures have
    // to list the responses in the same order.
    ASSERT_EQ(complete.GetCount(), 2);
  }

  // Builds a reference from the response's own time and responder, in whichever form the response
  // uses. No digest is set, so a test can add one over the form it wants to match.
  SignatureOcspRef refTo(const BasicOCSPResponse& r) const
  {
    SignatureOcspRef ref;
    const ResponseData& d = r.tbsResponseData;
    ref.producedAt = d.producedAt;
    ref.byName = d.responderID.getChosenIndex() == 0;
    if (ref.byName) {
      ref.responderName = d.responderID.byName.inner;
    } else {
      const ASNoctstr& k = d.responderID.byKey.inner;
      ref.responderKey.assign(k.getMemory(), k.getMemory() + k.getContentsLength());
    }
    return ref;
  }

  SignedCertificate leaf;
  Bytes leafEncoding;
  RevocationValues values;
  // These three point into lists owned by `values`, which must not be read again or modified while
  // they are in use.
  const SignedCertRevList* crl = nullptr;
  const BasicOCSPResponse* byName = nullptr;
  const BasicOCSPResponse* byKey = nullptr;
  ASNsequenceList<OCSPResponse> complete;
};

TEST_F(CadesReferenceRecords, CertificateByDigestAndIssuerSerial)
{
  SignatureCrtRef ref;
  // The hash member is left at its initial value, and the match below shows that this is SHA-256.
  ref.digest = digestOf(leafEncoding);
  EXPECT_TRUE(ref.isReferenceOf(&leaf));
  ref.hasIssuerSerial = true;
  ref.issuer = leaf.tbsCertificate.issuer;
  ref.serial = leaf.tbsCertificate.serialNumber;
  EXPECT_TRUE(ref.isReferenceOf(&leaf));
  // The digest still agrees, so the refusal comes from the serial number alone: once issuer and
  // serial are given, they have to match as well.
  ref.serial = 7ULL;
  EXPECT_FALSE(ref.isReferenceOf(&leaf));

  SignatureCrtRef sha1;
  sha1.hash = LV_HASH_DHF_ALGO_SHA1;
  sha1.digest = digestOf(leafEncoding, true);
  EXPECT_TRUE(sha1.isReferenceOf(&leaf));
  // A value cut short matches nothing, even when what is there agrees.
  sha1.digest.pop_back();
  EXPECT_FALSE(sha1.isReferenceOf(&leaf));
  EXPECT_FALSE(sha1.isReferenceOf(nullptr));
}

TEST_F(CadesReferenceRecords, CrlByIdentifierNumberAndDigest)
{
  SignatureCrlRef ref;
  ref.digest = digestOf(encode(*crl));
  EXPECT_TRUE(ref.isReferenceOf(crl));
  // Each flag adds a condition to the digest: first issuer and issue time, then the CRL number.
  // The fixture's CRL has number 0x1000, so 0x1001 is refused although everything else agrees.
  ref.hasIdentifier = true;
  ref.issuer = crl->tbsCertList.issuer;
  ref.issuedTime = crl->tbsCertList.thisUpdate;
  EXPECT_TRUE(ref.isReferenceOf(crl));
  ref.hasNumber = true;
  ref.number = 0x1000ULL;
  EXPECT_TRUE(ref.isReferenceOf(crl));
  ref.number = 0x1001ULL;
  EXPECT_FALSE(ref.isReferenceOf(crl));

  SignatureCrlRef shortValue;
  shortValue.digest = digestOf(encode(*crl));
  // The first 16 of 32 octets are correct, and that must not be enough: a comparison over the
  // shorter length would accept it.
  shortValue.digest.resize(16);
  EXPECT_FALSE(shortValue.isReferenceOf(crl));
}

TEST_F(CadesReferenceRecords, OcspByResponderFormAndDigest)
{
  SignatureOcspRef name = refTo(*byName);
  SignatureOcspRef key = refTo(*byKey);
  EXPECT_TRUE(name.isReferenceOf(byName));
  EXPECT_TRUE(key.isReferenceOf(byKey));
  // A reference by name never takes a response that names its responder by key.
  SignatureOcspRef nameAtKeyTime = name;
  // Takes over the other response's time, so that the difference in responder form is what remains
  // to refuse the match.
  nameAtKeyTime.producedAt = byKey->tbsResponseData.producedAt;
  EXPECT_FALSE(nameAtKeyTime.isReferenceOf(byKey));

  // The digest over the basic response serves the basic form only, the one
  // over the complete response the complete form only.
  const OCSPResponse* completeByName = head(complete);
  SignatureOcspRef basicDigest = name;
  basicDigest.hasDigest = true;
  basicDigest.digest = digestOf(encode(*byName));
  SignatureOcspRef completeDigest = name;
  completeDigest.hasDigest = true;
  completeDigest.digest = digestOf(encode(*completeByName));
  EXPECT_TRUE(basicDigest.isReferenceOf(byName));
  EXPECT_FALSE(basicDigest.isReferenceOf(completeByName));
  EXPECT_TRUE(completeDigest.isReferenceOf(completeByName));
  EXPECT_FALSE(completeDigest.isReferenceOf(byName));
  // Without a digest, responder and time decide, and the same reference then also accepts the
  // complete form around that response.
  EXPECT_TRUE(name.isReferenceOf(completeByName));

  OCSPResponse error;
  // A response made up of status 3 alone, with no response bytes. It has no responder or time to
  // compare, so it must be refused and not looked into.
  ASSERT_GT(readFrom(error, Bytes{0x30, 0x03, 0x0A, 0x01, 0x03}), 0);
  EXPECT_FALSE(name.isReferenceOf(&error));
}

}  // namespace
