// The result objects on their own: the severity order of the unsettled
// revocation reasons, the qualified-certificate statements read from a
// signer's certificate (built as raw DER by the openssl command line), the
// choice of the signing time among the time stamps, the signer's serial
// number, and the handles: a message result and a reference list are
// released through the address callers hold, once, with everything they own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "src/api/messages/msginfo.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/referencelist.h"
#include "src/api/messages/siginfo.h"
#include "src/src/tests/validation/certpath_support.h"
#include "suite_cli.h"

using namespace certpath_test;

namespace {

// DER made by `openssl asn1parse -genconf` from a generator configuration
// whose top item is "asn1"; empty when openssl refuses it.
std::string genDer(const std::string& conf)
{
  // Works in a scratch directory so that the relative names g.cnf and g.der in the command belong
  // to this call alone.
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("g.cnf"), conf);
  std::string out;
  if (!suitetest::run(dir, "openssl asn1parse -genconf g.cnf -noout -out g.der", out))
    return std::string();
  // Read in binary mode, since DER is arbitrary octets. If the file cannot be opened the iterators
  // are at their end at once, so this too gives an empty string, which callers test before using
  // the value.
  std::ifstream f(dir.file("g.der"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Two upper-case digits per octet, high half first, so the octet 0x3F becomes "3F". The loop
// variable is unsigned because a plain char may be negative from 0x80 up and would then index
// before the table.
std::string hex(const std::string& b)
{
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// A signer certificate whose qcStatements extensions hold `values` (DER of
// the SEQUENCE OF QCStatement each), in that order.
std::shared_ptr<SignedCertificate> signerWith(const std::vector<std::string>& values, long serial = 7)
{
  // Static, so the key is made on the first call and shared by every certificate built here.
  static const Key key = ecKey();
  CertSpec s = plan("QC Signer", serial, false);
  // Each value becomes an extension of its own under the same identifier. The "DER:" prefix makes
  // OpenSSL take the hex digits as the raw extension value.
  for (const std::string& v : values)
    s.extra.push_back({NID_qcStatements, "DER:" + hex(v)});
  return ours(makeCert(s, key, nullptr, nullptr));
}

// One statement's section of a generator configuration.
const char kLimitPln[] =
    "[limit]\nid = OID:0.4.0.1862.1.2\ninfo = SEQUENCE:mv\n"
    "[mv]\ncur = PRINTABLESTRING:PLN\namount = INTEGER:25000\nexp = INTEGER:-2\n";

TEST(ResultObjects, ReasonSeverityOrdersOnlyTheWeightedReasons)
{
  struct Case {
    long a, b;
    int expected;
  };
  // A result of 1 means the first reason is the more severe, -1 the second, 0 neither. Taken
  // together the rows rank 15 above 9, 9 above 12, 11 above 14 and 14 above 22. A reason without a
  // weight compares as 0 on either side, even against a weighted one such as 15.
  const Case cases[] = {
      {15, 9, 1},    // suspended outweighs a missing CRL
      {22, 14, -1},  // the lightest weight against the next one
      {10, 10, 0},
      {9, 12, 1},
      {13, 10, -1},
      {11, 14, 1},
      {5, 15, 0},  // 5 carries no weight
      {15, 0, 0},
      {6, 22, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
    EXPECT_EQ(SigInfo::reasonCmp(c.a, c.b), c.expected);
  }
}

// One row of the table: the configurations to encode and what the getters must report. Amount,
// exponent, currency and numeric are compared only when limitsRc is 0; role is compared in every
// row.
struct QcCase {
  const char* name;
  std::vector<std::string> confs;  // one extension per configuration
  int limitsRc;
  long amount, exponent;
  // Three characters with no terminator, so it must be read with an explicit length and never as a
  // C string.
  const char currency[3];
  long numeric;
  long role;
};

// Found by GoogleTest through the argument's namespace. Without it a failing case would be printed
// as a dump of the struct's bytes.
void PrintTo(const QcCase& c, std::ostream* os) { *os << c.name; }

class QcStatementsTable : public ::testing::TestWithParam<QcCase> {};

TEST_P(QcStatementsTable, RoleAndLimitFromTheSignerCertificate)
{
  const QcCase& c = GetParam();
  std::vector<std::string> values;
  for (const std::string& conf : c.confs) {
    values.push_back(genDer(conf));
    // Stops here with the configuration in the message, so that a refusal by openssl is not
    // mistaken for a wrong limit or role.
    ASSERT_FALSE(values.back().empty()) << conf;
  }
  const auto cert = signerWith(values);
  ASSERT_NE(cert, nullptr);
  SigInfo si;
  // cert is declared before si, so it is still alive while si and its path are destroyed.
  si.path.add(new CertificateItem(*cert));
  // No row expects -1, so an output that the call leaves unwritten cannot pass for a zero result.
  long amount = -1, exponent = -1, numeric = -1;
  char currency[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(si.getSenderTransactionLimits(&amount, &exponent, currency, &numeric), c.limitsRc);
  if (c.limitsRc == 0) {
    EXPECT_EQ(amount, c.amount);
    EXPECT_EQ(exponent, c.exponent);
    EXPECT_EQ(std::string(currency, 3), std::string(c.currency, 3));
    // The fourth element is a guard: the call may fill three characters and must leave this one
    // alone.
    EXPECT_EQ(currency[3], 'x') << "no terminator is written";
    EXPECT_EQ(numeric, c.numeric);
  }
  // Checked even after a limit error: the row with the nine-byte amount expects 136 for the limits
  // and still role 3.
  EXPECT_EQ(si.getSenderRole(), c.role);
}

// Rows that append kLimitPln must name a section "limit", which it defines: 25000 with exponent
// -2, that is 250.00 PLN. The range rows sit on both sides of eight content octets:
// 0x7FFFFFFFFFFFFFFF fills eight and is accepted, while 0x010000000000000000 needs nine and gives
// 136, which a later good limit does not clear. A limit lacking its exponent is different: it is
// skipped, the result stays 0 with zero values, and the role after it is still read.
const QcCase kQcCases[] = {
    {"NoStatements", {"asn1 = SEQUENCE:s\n[s]\nc = SEQUENCE:c\n[c]\nid = OID:0.4.0.1862.1.1\n"},
     0, 0, 0, {0, 0, 0}, 0, 0},
    {"LimitInZlotyAndRole",
     {std::string("asn1 = SEQUENCE:s\n[s]\na = SEQUENCE:limit\nb = SEQUENCE:role\n"
                  "[role]\nid = OID:1.2.616.1.101.3.1.1.2\ninfo = ENUMERATED:2\n") +
      kLimitPln},
     0, 25000, -2, {'P', 'L', 'N'}, 0, 2},
    {"NumericCurrency",
     {"asn1 = SEQUENCE:s\n[s]\na = SEQUENCE:limit\n[limit]\nid = OID:0.4.0.1862.1.2\ninfo = SEQUENCE:mv\n"
      "[mv]\ncur = INTEGER:985\namount = INTEGER:10\nexp = INTEGER:6\n"},
     0, 10, 6, {0, 0, 0}, 985, 0},
    {"TwoLetterCurrencyLeavesTheThirdZero",
     {"asn1 = SEQUENCE:s\n[s]\na = SEQUENCE:limit\n[limit]\nid = OID:0.4.0.1862.1.2\ninfo = SEQUENCE:mv\n"
      "[mv]\ncur = PRINTABLESTRING:EU\namount = INTEGER:1\nexp = INTEGER:0\n"},
     0, 1, 0, {'E', 'U', 0}, 0, 0},
    {"LaterStatementOverwritesEarlier",
     {std::string("asn1 = SEQUENCE:s\n[s]\na = SEQUENCE:limit\nb = SEQUENCE:limit2\n"
                  "[limit2]\nid = OID:0.4.0.1862.1.2\ninfo = SEQUENCE:mv2\n"
                  "[mv2]\ncur = PRINTABLESTRING:EUR\namount = INTEGER:7\nexp = INTEGER:3\n") +
      kLimitPln},
     0, 7, 3, {'E', 'U', 'R'}, 0, 0},
    {"NineByteAmountIsOutOfRangeDespiteALaterGoodOne",
     {std::string("asn1 = SEQUENCE:s\n[s]\na = SEQUENCE:big\nb = SEQUENCE:limit\n"
                  "c = SEQUENCE:role\n[role]\nid = OID:1.2.616.1.101.3.1.1.2\ninfo = ENUMERATED:3\n"
                  "[big]\nid = OID:0.4.0.1862.1.2\ninfo = SEQUENCE:bigmv\n"
                  "[bigmv]\ncur = PRINTABLESTRING:PLN\namount = INTEGER:0x010000000000000000\nexp = INTEGER:0\n") +
      kLimitPln},
     136, 0, 0, {0, 0, 0}, 0, 3},
    {"NineByteExponentIsOutOfRange",
     {"asn1 = SEQUENCE:s\n[s]\na = SEQUENCE:limit\n[limit]\nid = OID:0.4.0.1862.1.2\ninfo = SEQUENCE:mv\n"
      "[mv]\ncur = PRINTABLESTRING:PLN\namount = INTEGER:5\nexp = INTEGER:0x7F0000000000000000\n"},
     136, 0, 0, {0, 0, 0}, 0, 0},
    {"EightByteAmountStillFits",
     {"asn1 = SEQUENCE:s\n[s]\na = SEQUENCE:limit\n[limit]\nid = OID:0.4.0.1862.1.2\ninfo = SEQUENCE:mv\n"
      "[mv]\ncur = PRINTABLESTRING:PLN\namount = INTEGER:0x7FFFFFFFFFFFFFFF\nexp = INTEGER:0\n"},
     0, 0x7FFFFFFFFFFFFFFFL, 0, {'P', 'L', 'N'}, 0, 0},
    {"UndecodableLimitIsSkippedRoleKept",
     {"asn1 = SEQUENCE:s\n[s]\na = SEQUENCE:limit\nb = SEQUENCE:role\n"
      "[limit]\nid = OID:0.4.0.1862.1.2\ninfo = SEQUENCE:mv\n[mv]\ncur = PRINTABLESTRING:PLN\namount = INTEGER:5\n"
      "[role]\nid = OID:1.2.616.1.101.3.1.1.2\ninfo = ENUMERATED:1\n"},
     0, 0, 0, {0, 0, 0}, 0, 1},
    {"RoleThatIsNoEnumerationIsIgnored",
     {"asn1 = SEQUENCE:s\n[s]\nb = SEQUENCE:role\n[role]\nid = OID:1.2.616.1.101.3.1.1.2\ninfo = INTEGER:4\n"},
     0, 0, 0, {0, 0, 0}, 0, 0},
    {"StatementsOfTwoExtensionsAddUp",
     {std::string("asn1 = SEQUENCE:s\n[s]\na = SEQUENCE:limit\n") + kLimitPln,
      "asn1 = SEQUENCE:s\n[s]\nb = SEQUENCE:role\n[role]\nid = OID:1.2.616.1.101.3.1.1.2\ninfo = ENUMERATED:4\n"},
     0, 25000, -2, {'P', 'L', 'N'}, 0, 4},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Qc, QcStatementsTable, ::testing::ValuesIn(kQcCases),
                         [](const ::testing::TestParamInfo<QcCase>& i) { return std::string(i.param.name); });

TEST(ResultObjects, MalformedQcExtensionContributesNothing)
{
  const std::string good = genDer(std::string("asn1 = SEQUENCE:s\n[s]\na = SEQUENCE:limit\n") + kLimitPln);
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* name;
    std::string der;
  };
  // Each row breaks one encoding rule. The third announces 0x7fffffff octets, far more than
  // follow. The fourth uses the indefinite form closed by two zero octets, which BER allows and
  // DER does not. The last holds one empty statement. The literals carry explicit lengths because
  // a string built from a bare literal would end at its first zero octet.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() - 1)},
      {"trailing octet", good + std::string(1, '\0')},
      {"length beyond the value", std::string("\x30\x84\x7f\xff\xff\xff", 6) + good},
      {"indefinite length", std::string("\x30\x80", 2) + good + std::string(2, '\0')},
      {"statement without identifier", std::string("\x30\x02\x30\x00", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each row, so the zeros checked below show that a refused extension leaves
    // no partial values behind.
    QcStatementValues v;
    EXPECT_FALSE(readQcStatements(reinterpret_cast<const unsigned char*>(c.der.data()), c.der.size(), v));
    EXPECT_EQ(v.limitAmount, 0u);
    EXPECT_EQ(v.senderRole, 0);
  }
  // The unaltered encoding is accepted, which ties the refusals above to the alterations and not
  // to the base value.
  QcStatementValues v;
  EXPECT_TRUE(readQcStatements(reinterpret_cast<const unsigned char*>(good.data()), good.size(), v));
  EXPECT_EQ(v.limitAmount, 25000u);
}

TEST(ResultObjects, WithoutPathTheQcValuesAreZeroAndSenderDataMissing)
{
  SigInfo si;
  // Preset to non-zero values, so the zeros below must have been written by the call.
  long a = 1, e = 1, n = 1;
  char cur[3] = {'x', 'x', 'x'};
  EXPECT_EQ(si.getSenderTransactionLimits(&a, &e, cur, &n), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(std::string(cur, 3), std::string(3, '\0'));
  // Any non-null address would do. The pointers are never followed; they only show that the
  // getters reset them to null when they fail.
  DistinguishedName* dn = reinterpret_cast<DistinguishedName*>(&a);
  SignedCertificate* cert = reinterpret_cast<SignedCertificate*>(&a);
  EXPECT_EQ(si.getSenderDN(&dn), 14);
  EXPECT_EQ(dn, nullptr);
  EXPECT_EQ(si.getSenderCertificate(&cert), 14);
  EXPECT_EQ(cert, nullptr);
  long len = 5;
  // With a certificate in the path, a null buffer is a successful length query; without one the
  // same call reports 14.
  EXPECT_EQ(si.getSenderCertificateSerial(nullptr, &len), 14);
}

TEST(ResultObjects, SerialIsTheIntegerContentsWithItsLeadingZero)
{
  // 0x80 needs a leading zero octet to stay positive: contents 00 80.
  const auto cert = signerWith({}, 0x80);
  ASSERT_NE(cert, nullptr);
  SigInfo si;
  si.path.add(new CertificateItem(*cert));
  long len = 0;
  // The first step of the calling sequence: a null buffer asks for the length, and the answer
  // comes back through len.
  ASSERT_EQ(si.getSenderCertificateSerial(nullptr, &len), 0);
  EXPECT_EQ(len, 2);
  char buf[4] = {'x', 'x', 'x', 'x'};
  // One octet is too short for the two of the serial number: the call fails with 34 and puts the
  // needed size in len, so the caller can retry.
  len = 1;
  EXPECT_EQ(si.getSenderCertificateSerial(buf, &len), 34);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(buf[0], 'x') << "nothing is copied into a short buffer";
  // On success len changes from the buffer's capacity, 4, to the number of octets written, 2.
  len = 4;
  ASSERT_EQ(si.getSenderCertificateSerial(buf, &len), 0);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(std::string(buf, 2), std::string("\x00\x80", 2));
}

// The month, day, hour, minute and second all differ, so a getter that swaps two of them is
// noticed. The mark usedAsSignatureTime is what the choice of the signing time depends on.
std::shared_ptr<TimeStampToken> token(int year, bool valid)
{
  auto t = std::make_shared<TimeStampToken>();
  t->tstInfo.genTime.build(year, 3, 4, 5, 6, 7, 0, true);
  t->usedAsSignatureTime = valid;
  return t;
}

TEST(ResultObjects, SignatureTimeComesFromTheMarkedTokenElseTheReferenceTime)
{
  struct Case {
    const char* name;
    std::vector<bool> marks;
    long year, index;
  };
  // The token at position i is dated 2011 + i. With marks {false, true} the second token is
  // chosen, giving year 2012 and index 1; with no mark the year is the reference time's 2030 and
  // the index -1.
  const Case cases[] = {
      {"second of two marked", {false, true}, 2012, 1},
      {"first marked", {true, false}, 2011, 0},
      {"none marked", {false, false}, 2030, -1},
      {"no tokens", {}, 2030, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SigInfo si;
    si.referenceTime.build(2030, 1, 2, 3, 4, 5, 0, true);
    for (std::size_t i = 0; i < c.marks.size(); ++i)
      si.signatureTimeStamps.push_back(token(2011 + static_cast<int>(i), c.marks[i]));
    // idx starts at 99, so that the -1 for "no token" is seen to be written.
    long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, idx = 99;
    si.getSignatureTime(&y, &mo, &d, &h, &mi, &s, &idx);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(idx, c.index);
    EXPECT_EQ(si.hasValidSignatureTimestamp(), c.index >= 0);
    const std::vector<long> parts = {mo, d, h, mi, s};
    // The remaining fields must come from the same source as the year: 3, 4, 5, 6, 7 from a token,
    // 1, 2, 3, 4, 5 from the reference time.
    EXPECT_EQ(parts, c.index >= 0 ? std::vector<long>({3, 4, 5, 6, 7}) : std::vector<long>({1, 2, 3, 4, 5}));
    // The index is optional.
    si.getSignatureTime(&y, &mo, &d, &h, &mi, &s, nullptr);
    EXPECT_EQ(y, c.year);
  }
}

TEST(ResultObjects, HashNameIsUnknownWithoutProperties)
{
  // No properties are attached, so these getters must answer with defaults; "nieznana" is Polish
  // for "unknown".
  SigInfo si;
  EXPECT_EQ(si.mrvGetSigHashAlgoName(), "nieznana");
  EXPECT_EQ(si.getArchiveTimeStampsCount(), 0);
  EXPECT_EQ(si.getArchiveTimeStampToken(0), nullptr);
}

// Counts its destructions.
struct Tracked : SigInfo {
  explicit Tracked(int* deaths) : deaths(deaths) {}
  // Overrides a virtual destructor, so the count also rises when the object is deleted through a
  // pointer to its base.
  ~Tracked() override { ++*deaths; }
  // Not owned; the counter must outlive the object.
  int* deaths;
};

TEST(ResultObjects, MessageResultIsReleasedOnceThroughTheAddressCallersHold)
{
  int deaths = 0;
  auto* msg = new MsgInfoPkcs7;
  // Observes the shared value without keeping it alive, so it expires when the last signature lets
  // go.
  std::weak_ptr<const void> held;
  {
    auto shared = std::make_shared<int>(5);
    held = shared;
    // The lowest status comes in the middle, so a result that merely kept the first or the last
    // one would fail.
    for (long status : {4L, 2L, 3L}) {
      auto* s = new Tracked(&deaths);
      s->status = status;
      // When the inner scope ends the test's own reference goes, and these three copies alone keep
      // the value alive.
      s->keepAlive.push_back(shared);
      ASSERT_TRUE(msg->addSignature(s));
    }
  }
  EXPECT_EQ(msg->status, 2) << "the lowest status of the signatures";
  EXPECT_FALSE(held.expired()) << "the signatures keep what they refer to";
  void* handle = static_cast<void*>(msg);
  // The MRVObject part does not lie at the start of the message object, so the two addresses
  // differ. This makes the next check meaningful: the lookup has to translate the caller's address
  // into the base pointer.
  ASSERT_NE(handle, static_cast<void*>(static_cast<MRVObject*>(msg)));
  EXPECT_EQ(MRVObject::liveObject(handle), static_cast<MRVObject*>(msg));
  EXPECT_EQ(mrvDeleteObject(handle), 0);
  // One destruction for each of the three signatures: fewer would be a leak, more a double
  // release.
  EXPECT_EQ(deaths, 3);
  EXPECT_TRUE(held.expired());
  // The released address is no handle any more, under either name.
  EXPECT_EQ(MRVObject::liveObject(handle), nullptr);
  // A second release is answered with the code 20, and the counts above are not touched again.
  EXPECT_EQ(mrvDeleteObject(handle), 20);
}

// Properties that read the message they point into when they go.
struct Probe : SignatureProperties {
  explicit Probe(const std::string* m) : SignatureProperties(nullptr, false, false), raw(m) {}
  // Follows the raw pointer at the last possible moment, so the message must still exist when the
  // properties are destroyed.
  ~Probe() override { seen = *raw; }
  // The overrides from here to addLongForm give empty or neutral answers and never use raw, so the
  // destructor is the only reader of the message.
  int analyze(ml::Lang) override { return 0; }
  bool isXmlSignature() const override { return false; }
  bool checkMessageDigests() const override { return true; }
  SignedAttributes* getSignedAttributes() override { return nullptr; }
  void getSignatureValue(unsigned char*, unsigned*) const override {}
  unsigned getCounterSignatureCount() const override { return 0; }
  SigInfo* getCounterSignature(unsigned) override { return nullptr; }
  void getMessageDigestValue(LvHashAlgo, std::string&) const override {}
  void getSignatureDigestValue(TimeStampToken*, LvHashAlgo, std::string&) const override {}
  void getArchiveDigestValue(TimeStampToken*, LvHashAlgo, std::list<std::string>&) override {}
  IssuerAndSerialNumber* getIssuerAndSerialNumber() const override { return nullptr; }
  void replaceTimeStampToken(const TimeStampToken*, TimeStampType) override {}
  const ASNsetList<SignedCertificate>* getCertificates() const override { return nullptr; }
  SignatureCrtValues* getCrtValues() const override { return nullptr; }
  SignatureRevValues* getRevValues() const override { return nullptr; }
  SignatureCrtValues* getTstCrtValues() const override { return nullptr; }
  SignatureRevValues* getTstRevValues() const override { return nullptr; }
  SignatureCrtRefs* getCrtRefs() const override { return nullptr; }
  SignatureCrlOrOcspRefs* getCrlOrOcspRefs() const override { return nullptr; }
  const std::vector<std::shared_ptr<TimeStampToken>>& getSignatureTimeStampTokens() const override { return none; }
  const std::list<std::shared_ptr<TimeStampToken>>& getArchiveTimeStampTokens() const override { return noneA; }
  void addSignatureTimeStampToken(std::shared_ptr<TimeStampToken>) override {}
  void addArchiveTimeStampToken(std::shared_ptr<TimeStampToken>) override {}
  void addArchiveForm(MRVctx*) override {}
  void addRefForm(const ItemsToArchive*) override {}
  void addLongForm(const ItemsToArchive*) override {}

  // A raw pointer, as the CMS properties hold their signed data.
  const std::string* raw;
  // These two stay empty. They are members because the token getters return references, which need
  // an object that lives as long as the probe.
  std::vector<std::shared_ptr<TimeStampToken>> none;
  std::list<std::shared_ptr<TimeStampToken>> noneA;
  // Static, because the test reads it after the probe is gone. It is shared by all probes, so a
  // test must clear it first.
  static inline std::string seen;
};

TEST(ResultObjects, MessageContextOutlivesTheSignaturesThatPointIntoIt)
{
  // The properties of a signature point into the message its result holds;
  // whatever order the holders go in, the message goes last.
  Probe::seen.clear();
  {
    auto message = std::make_shared<std::string>("decoded message");
    auto* msg = new MsgInfoXml;
    // The result shares ownership of the message, while the probe below gets only a bare address.
    msg->xmlCtx = message;
    auto* s = new SigInfo;
    s->properties = new Probe(message.get());
    ASSERT_TRUE(msg->addSignature(s));
    // Leaves xmlCtx as the sole owner, so the message is destroyed during the release of the
    // result and its order against the properties matters.
    message.reset();
    // Under AddressSanitizer a message released before the properties fails here.
    EXPECT_EQ(mrvDeleteObject(msg), 0);
  }
  // An empty string here would mean that the properties were never destroyed.
  EXPECT_EQ(Probe::seen, "decoded message");
}

TEST(ResultObjects, ReferenceListIsAHandleOwningItsRecords)
{
  auto* list = new ReferenceList;
  for (const char* uri : {"", "data.xml"}) {
    auto* r = new Reference;
    r->uri = uri;
    // The empty URI gets type 1 and "data.xml" type 2, so the list holds one record of each kind.
    r->uriType = *uri ? 2 : 1;
    // The list takes over the record; nothing here deletes it separately.
    list->AddTail(r);
  }
  EXPECT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(mrvDeleteObject(static_cast<void*>(list)), 0);
  // As with a message result, the address stops being a handle after the first release, and the
  // second call reports 20.
  EXPECT_EQ(mrvDeleteObject(static_cast<void*>(list)), 20);
}

}  // namespace
