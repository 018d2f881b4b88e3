// The user's configuration record: the defaults of an empty record, every field
// and option written and read back under its own attribute, replacement in
// place, the DER as openssl reads it, and hostile encodings.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "asnint.h"
#include "src/src/config/pcfgfile.h"
#include "suite_asn.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;
using suitetest::cat;
using suitetest::tlv;
using suitetest::unhex;

// The trailing dot lets a last arc be appended directly, so arc 24 becomes
// 1.3.6.1.4.1.32473.2.5.24. The same length is later used to cut the prefix off the OIDs that
// openssl prints.
const std::string kArc = "1.3.6.1.4.1.32473.2.5.";

// The option table as the record must answer it: option id, last arc, default.
struct OptRow {
  int id;
  int arc;
  int def;
};
// Option ids and arcs follow no common offset: option 17 is stored under arc 24 and option 39
// under arc 44. Arcs 1, 3, 5, 8, 11, 22, 30, 32 and 56 are missing here because the fields that
// are not options use them, and arc 34 is free for the test of unknown attributes.
const OptRow kOptions[] = {
    {2, 6, 1},   {3, 7, 1},   {4, 12, 0},  {5, 9, 0},   {6, 13, 0},  {7, 14, 0},     {8, 15, 0},
    {9, 16, 0},  {10, 17, 0}, {11, 18, 0}, {12, 19, 0}, {13, 20, 0}, {14, 21, 0},    {16, 23, 0},
    {17, 24, 30}, {18, 25, 0}, {19, 26, 0}, {20, 27, 0}, {22, 28, 0}, {23, 29, 0},   {24, 31, 0},
    {27, 33, 1}, {28, 35, 0}, {29, 36, 1}, {30, 37, 0}, {32, 38, 0}, {33, 39, 0},    {34, 40, 0},
    {35, 41, 1}, {37, 42, 0}, {38, 43, 1}, {39, 44, 7}, {40, 45, 300}, {41, 46, 0},  {44, 47, 0},
    {45, 48, 1}, {46, 49, 0}, {47, 50, 0}, {48, 51, 0}, {49, 52, 0}, {50, 53, 0},    {51, 54, 86400},
    {52, 55, 1}, {54, 57, 0}, {55, 58, 1},
};

// Identifiers the core uses that are no integer option of the record.
const int kNotOptions[] = {INT_MIN, -1, 0, 1, 15, 21, 25, 26, 31, 36, 42, 43, 53, 56, 1000};

// The check inside is non-fatal, so a bad dotted text marks the test as failed and still returns
// an object.
ASNobjectId oid(const std::string& dotted)
{
  ASNobjectId o;
  EXPECT_EQ(o.build(dotted.c_str()), 1) << dotted;
  return o;
}

std::string dotted(const ASNobjectId& o)
{
  std::string s;
  EXPECT_TRUE(o.convToString(s));
  return s;
}

Bytes der(const ASNobject& o) { return suitetest::encode(o); }

// An INTEGER as openssl asn1parse prints it: the magnitude in upper-case
// hexadecimal of an even number of digits, a minus sign before a negative one.
std::string opensslHex(long long v)
{
  // Sixteen hexadecimal digits and the terminator are the most a long long needs, so the buffer
  // cannot be too short.
  char buf[32];
  // The argument is a long long so that even INT_MIN can be negated without overflow. The sign is
  // put back in the return value.
  std::snprintf(buf, sizeof buf, "%llX", v < 0 ? -v : v);
  std::string digits = buf;
  // openssl prints whole octets: 340 is 154 in hexadecimal and becomes "0154", and -17 becomes
  // "-11".
  if (digits.size() % 2 != 0)
    digits = "0" + digits;
  return (v < 0 ? "-" : "") + digits;
}

// Reads the whole buffer; false unless every octet is used.
bool decodeAll(ASNobject& o, const Bytes& bytes)
{
  // readAll answers the number of octets used, or zero or less for a refused encoding. Comparing
  // with the full size therefore catches both a refusal and trailing octets.
  return suitetest::readAll(o, bytes) == static_cast<long>(bytes.size());
}

// Encodings of single values and attributes for hand-made records.
Bytes oidDer(const std::string& d)
{
  // The conversion yields only the content octets of the OID; tag and length are added by tlv.
  const std::vector<unsigned char> body = ASNobjectId::convertOidTextToBin(d.c_str());
  return tlv(0x06, Bytes(body.begin(), body.end()));
}
// Builds SEQUENCE { OID, SET { values } }. The values are joined in the order given, without DER
// sorting, and an empty list gives an empty SET, which the tests for attributes with no value rely
// on. With a one-octet INTEGER under arc 24 the result is 20 octets: 13 for the OID, 5 for the SET
// and 2 for the outer header.
Bytes attr(int arc, std::initializer_list<Bytes> values)
{
  Bytes set;
  for (const Bytes& v : values)
    set.insert(set.end(), v.begin(), v.end());
  return tlv(0x30, cat({oidDer(kArc + std::to_string(arc)), tlv(0x31, set)}));
}
// The argument is the raw content, not a number. This allows encodings a correct writer would not
// produce, such as an empty INTEGER or one with redundant sign octets.
Bytes integer(const std::string& hexBody) { return tlv(0x02, unhex(hexBody)); }
Bytes enumerated(const std::string& hexBody) { return tlv(0x0A, unhex(hexBody)); }
Bytes record(std::initializer_list<Bytes> attrs) { return tlv(0x30, cat(attrs)); }

// The dotted types of the attributes of a DER record, in encoding order, read
// with the plain attribute list rather than the record.
std::vector<std::string> typesInOrder(const Bytes& bytes)
{
  ASNsequenceList<Attribute> list;
  std::vector<std::string> out;
  // A record that does not decode gives an empty vector, which then fails the caller's comparison
  // with the expected types.
  if (!decodeAll(list, bytes))
    return out;
  // GetNext returns the current element and moves the position on, so the loop header has no step
  // of its own.
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
    out.push_back(dotted(list.GetNext(p)->attrType));
  return out;
}

// The element is already in the list when it is filled in. An empty note is accepted by build as
// well.
PolicyIdAndNote* addPolicy(ASNsequenceList<PolicyIdAndNote>& list, const char* id, const char* note)
{
  PolicyIdAndNote* p = asnAddNewElement<PolicyIdAndNote>(list);
  EXPECT_EQ(p->build(id, note), 1);
  return p;
}

template <class T>
bool sameElements(const ASNsequenceList<T>& a, const ASNsequenceList<T>& b)
{
  // The loop below tests only p, so equal counts must be established first; otherwise q could run
  // out before p does.
  if (a.GetCount() != b.GetCount())
    return false;
  for (__ListPosition *p = a.GetHeadPosition(), *q = b.GetHeadPosition(); p != nullptr;)
    if (!(*a.GetNext(p) == *b.GetNext(q)))
      return false;
  return true;
}

// Every getter of the record once. Only the documented assertion may leave
// getIntOpt and getProtMsgFmt; the answers are collected for comparisons.
std::string allAnswers(const MRVCfgFile& r)
{
  std::ostringstream s;
  for (const OptRow& o : kOptions) {
    // Only ZirizException is turned into a mark in the text. Any other exception leaves this
    // function and fails the calling test, which is why some tests call it without looking at the
    // result.
    try {
      s << o.id << '=' << r.getIntOpt(o.id) << ' ';
    } catch (const ZirizException&) {
      s << o.id << "=! ";
    }
  }
  try {
    s << "fmt=" << r.getProtMsgFmt();
  } catch (const ZirizException&) {
    s << "fmt=!";
  }
  s << " sym=" << dotted(r.getSymAlgo(false)) << '/' << dotted(r.getSymAlgo(true));
  s << " hash=" << r.getHashAlgo(true, false) << '/' << r.getHashAlgo(false, false);
  s << " seal=" << r.getHashAlgo(true, true) << '/' << r.getHashAlgo(false, true);
  AlgorithmIdentifier sig;
  const bool hasSig = r.getSignatureAlgorithmIdentifier(sig);
  s << " sig=" << hasSig;
  // The identifier is added as the hexadecimal of its DER, so two records give the same text only
  // if their signature parameters agree as well.
  if (hasSig)
    s << ':' << suitetest::hexOf(der(sig));
  ASNsequenceList<PolicyIdAndNote> pol, eku;
  ASNsequenceList<SignedCertificate> ca, qca;
  // The count after the slash has to be taken once the getter has filled the list. C++17 evaluates
  // the operands of << from left to right, which gives that order.
  s << " pol=" << r.getPolicies(pol) << '/' << pol.GetCount();
  s << " eku=" << r.getAcceptedKeyUsage(eku) << '/' << eku.GetCount();
  s << " ca=" << r.getTrustedCAs(ca) << '/' << ca.GetCount();
  s << " qca=" << r.getQualifiedTrustedCAs(qca) << '/' << qca.GetCount();
  return s.str();
}

// ---------------------------------------------------------------------------

TEST(CfgRecordDefaults, EmptyRecordAnswersEveryDefault)
{
  MRVCfgFile r;
  // An empty SEQUENCE shows that defaults are answers of the getters and are not stored as
  // attributes.
  EXPECT_EQ(der(r), unhex("30 00"));
  for (const OptRow& o : kOptions) {
    SCOPED_TRACE(o.id);
    EXPECT_TRUE(r.isSuchIntOpt(o.id));
    EXPECT_EQ(r.getIntOpt(o.id), o.def);
  }
  // Several of these ids, such as 15, 21 and 25, lie between valid ones, so a plain range check in
  // the record would not pass.
  for (int id : kNotOptions) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(r.isSuchIntOpt(id));
    EXPECT_THROW(r.getIntOpt(id), ZirizException);
    EXPECT_THROW(r.setIntOpt(id, 1), ZirizException);
  }
  // Neither the reads above nor the refused writes may have added an attribute.
  EXPECT_EQ(r.GetCount(), 0);

  EXPECT_EQ(r.getProtMsgFmt(), 1);
  // The flag changes only what is answered when no usable cipher is stored: AES-256-CBC without
  // it, DES-EDE3-CBC with it.
  EXPECT_EQ(dotted(r.getSymAlgo(false)), "2.16.840.1.101.3.4.1.42");
  EXPECT_EQ(dotted(r.getSymAlgo(true)), "1.2.840.113549.3.7");
  // The second argument selects the field, signing or seal. The first decides what an absent field
  // gives: SHA-256 when true, 0 when false, so a caller can tell "not set" from a real choice.
  for (bool seal : {false, true}) {
    EXPECT_EQ(r.getHashAlgo(true, seal), LV_HASH_DHF_ALGO_SHA256);
    EXPECT_EQ(r.getHashAlgo(false, seal), 0);
  }
  AlgorithmIdentifier sig;
  EXPECT_FALSE(r.getSignatureAlgorithmIdentifier(sig));

  // An absent list field answers 1 and leaves what the caller had.
  ASNsequenceList<PolicyIdAndNote> pol, eku;
  addPolicy(pol, "1.2.3.4", "kept");
  addPolicy(eku, "1.3.6.1.5.5.7.3.4", "kept");
  // The 1 means that nothing was wrong, not that something was read. A field that is present but
  // unreadable answers 0 instead, as the tests with hostile records show.
  EXPECT_EQ(r.getPolicies(pol), 1);
  EXPECT_EQ(r.getAcceptedKeyUsage(eku), 1);
  EXPECT_EQ(pol.GetCount(), 1);
  EXPECT_EQ(eku.GetCount(), 1);
  ASNsequenceList<SignedCertificate> ca, qca;
  asnAddNewElement<SignedCertificate>(ca);
  asnAddNewElement<SignedCertificate>(qca);
  EXPECT_EQ(r.getTrustedCAs(ca), 1);
  EXPECT_EQ(r.getQualifiedTrustedCAs(qca), 1);
  EXPECT_EQ(ca.GetCount(), 1);
  EXPECT_EQ(qca.GetCount(), 1);
}

// Each option lands in its own attribute, holds negative and large values in
// the shortest two's-complement form, and leaves every other option alone.
TEST(CfgRecordOptions, EachOptionRoundTripsUnderItsOwnArc)
{
  struct Value {
    int v;
    const char* der;
  };
  // The values sit on both sides of the points where the length changes. 127 fits one octet, while
  // 128 needs a leading 00 because 80 alone would read as -128. In the same way -128 is 80 and
  // -129 needs FF 7F. 86400 is 01 51 80.
  const Value values[] = {
      {0, "02 01 00"},          {127, "02 01 7F"},          {128, "02 02 00 80"},
      {-1, "02 01 FF"},         {-128, "02 01 80"},         {-129, "02 02 FF 7F"},
      {86400, "02 03 01 51 80"}, {INT_MAX, "02 04 7F FF FF FF"}, {INT_MIN, "02 04 80 00 00 00"},
  };
  for (const OptRow& o : kOptions) {
    for (const Value& v : values) {
      SCOPED_TRACE(std::to_string(o.id) + " <- " + std::to_string(v.v));
      // A fresh record for each pair lets the whole encoding be compared with a single attribute.
      MRVCfgFile r;
      ASSERT_EQ(r.setIntOpt(o.id, v.v), 1);
      EXPECT_EQ(r.getIntOpt(o.id), v.v);
      EXPECT_EQ(der(r), record({attr(o.arc, {unhex(v.der)})}));
      // Two options sharing an arc, or a write that reached the wrong one, would show here as a
      // changed default.
      for (const OptRow& other : kOptions) {
        if (other.id != o.id) {
          EXPECT_EQ(r.getIntOpt(other.id), other.def) << other.id;
        }
      }
      // These fields also hold integers, under arcs 5, 22 and 56, so an option written to one of
      // those arcs by mistake would change their answers.
      EXPECT_EQ(r.getProtMsgFmt(), 1);
      EXPECT_EQ(r.getHashAlgo(false, false), 0);
      EXPECT_EQ(r.getHashAlgo(false, true), 0);
    }
  }
}

TEST(CfgRecordOptions, RewriteReplacesInPlaceAndNewFieldsAppend)
{
  MRVCfgFile r;
  ASSERT_EQ(r.setIntOpt(17, 10), 1);
  ASNsequenceList<PolicyIdAndNote> pol;
  addPolicy(pol, "1.2.3.4", "first");
  ASSERT_EQ(r.setPolicies(pol), 1);
  ASSERT_EQ(r.setIntOpt(39, 3), 1);
  ASSERT_EQ(r.setIntOpt(17, 20), 1);
  ASSERT_EQ(r.setIntOpt(39, 4), 1);

  const Bytes bytes = der(r);
  // The order is that of the first writes: option 17 (arc 24), the policies (arc 1), then option
  // 39 (arc 44). The later writes to 17 and 39 must not move them.
  EXPECT_EQ(typesInOrder(bytes), (std::vector<std::string>{kArc + "24", kArc + "1", kArc + "44"}));
  // Appending the new value to the old set would leave two values here, and a reader that takes
  // the first would still see 10.
  ASSERT_EQ(r.findField(oid(kArc + "24"))->getValueCount(), 1u);
  EXPECT_EQ(r.getIntOpt(17), 20);
  EXPECT_EQ(r.getIntOpt(39), 4);
  // The first attribute is the option, holding only the second value.
  const Bytes head(bytes.begin() + 2, bytes.begin() + 2 + attr(24, {integer("14")}).size());
  // The copy starts at offset 2 to skip the record's tag and its one-octet length, which is enough
  // while the contents stay under 128 octets. 14 in hexadecimal is the 20 written second.
  EXPECT_EQ(head, attr(24, {integer("14")}));
}

TEST(CfgRecordFields, SymmetricAlgorithmCodes)
{
  struct Case {
    const char* name;
    const ASNobjectId& algo;
    const char* written;  // ENUMERATED contents
  };
  const Case cases[] = {
      {"DES-CBC", OID_DES_CBC, "01"},
      {"DES-EDE3-CBC is written as 4", OID_DES_EDE3_CBC, "04"},
      {"DES-EEE3-CBC", OID_DES_EEE3_CBC, "03"},
      {"DESX-EEE3-CBC", OID_DESX_EEE3_CBC, "05"},
      {"IDEA-CBC", OID_IDEA_CBC, "09"},
      {"RC2-CBC", OID_RC2_CBC, "0B"},
      {"own cipher", OID_NASZ1, "0C"},
      {"AES-128-CBC", OID_AES128_CBC, "0D"},
      {"AES-192-CBC", OID_AES192_CBC, "0E"},
      {"AES-256-CBC", OID_AES256_CBC, "0F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MRVCfgFile r;
    ASSERT_EQ(r.setSymAlgo(c.algo), 1);
    // The code must be stored as an ENUMERATED; the same number as an INTEGER is not accepted on
    // reading, as the stored cases below show.
    EXPECT_EQ(der(r), record({attr(3, {enumerated(c.written)})}));
    EXPECT_TRUE(r.getSymAlgo(false) == c.algo);
    // A stored cipher is answered whatever the legacy flag says.
    EXPECT_TRUE(r.getSymAlgo(true) == c.algo);
  }

  // Stored codes as another writer may have left them.
  struct Stored {
    const char* name;
    Bytes value;
    const char* plain;   // answer without the legacy flag
    const char* legacy;  // and with it
  };
  const char* aes256 = "2.16.840.1.101.3.4.1.42";
  const char* ede3 = "1.2.840.113549.3.7";
  // Anything that is not a known code falls back to the default chosen by the flag; only code 2 is
  // a real cipher here. Some values would pass if read carelessly: F3 is -13, and 01 00 00 00 0D
  // is 2^32 + 13, so dropping the sign or the high octets would give 13, which is AES-128-CBC.
  const Stored stored[] = {
      {"code 2 reads as DES-EDE3-CBC", enumerated("02"), ede3, ede3},
      {"code 6 is no cipher", enumerated("06"), aes256, ede3},
      {"code 0", enumerated("00"), aes256, ede3},
      {"code 16", enumerated("10"), aes256, ede3},
      {"negative code", enumerated("F3"), aes256, ede3},
      {"code 13 beyond an int", enumerated("01 00 00 00 0D"), aes256, ede3},
      {"INTEGER instead of ENUMERATED", integer("0D"), aes256, ede3},
      {"empty ENUMERATED", enumerated(""), aes256, ede3},
  };
  for (const Stored& s : stored) {
    SCOPED_TRACE(s.name);
    MRVCfgFile r;
    ASSERT_TRUE(decodeAll(r, record({attr(3, {s.value})})));
    EXPECT_EQ(dotted(r.getSymAlgo(false)), s.plain);
    EXPECT_EQ(dotted(r.getSymAlgo(true)), s.legacy);
  }

  MRVCfgFile r;
  ASSERT_EQ(r.setSymAlgo(OID_AES128_CBC), 1);
  // None of the three has a code: a GCM mode, a triple DES OID without the CBC mode, and an OID
  // that names a configuration field.
  for (const ASNobjectId* other : {&OID_AES128_GCM, &OID_DES_EDE3, &OID_MRV_CONFIG_SYM_ALGO})
    EXPECT_THROW(r.setSymAlgo(*other), ZirizException) << dotted(*other);
  // A refused write must leave the cipher stored before it.
  EXPECT_TRUE(r.getSymAlgo(false) == OID_AES128_CBC);
}

TEST(CfgRecordFields, SigningAndSealHashesAreSeparateFields)
{
  MRVCfgFile r;
  ASSERT_EQ(r.setHashAlgo(LV_HASH_DHF_ALGO_SHA512, false), 1);
  EXPECT_EQ(r.getHashAlgo(false, false), LV_HASH_DHF_ALGO_SHA512);
  // The unset seal hash falls back to SHA-256 and not to the signing hash, which is SHA-512 at
  // this point.
  EXPECT_EQ(r.getHashAlgo(true, true), LV_HASH_DHF_ALGO_SHA256);
  EXPECT_EQ(r.getHashAlgo(false, true), 0);

  ASSERT_EQ(r.setHashAlgo(LV_HASH_DHF_ALGO_SHA384, true), 1);
  EXPECT_EQ(r.getHashAlgo(false, true), LV_HASH_DHF_ALGO_SHA384);
  EXPECT_EQ(r.getHashAlgo(false, false), LV_HASH_DHF_ALGO_SHA512);
  // The signing hash is under arc 22 and the seal hash under arc 56. SHA-512 is stored as 5 and
  // SHA-384 as 4.
  EXPECT_EQ(der(r), record({attr(22, {integer("05")}), attr(56, {integer("04")})}));

  ASSERT_EQ(r.setHashAlgo(LV_HASH_DHF_ALGO_SHA1, false), 1);
  EXPECT_EQ(r.getHashAlgo(true, false), LV_HASH_DHF_ALGO_SHA1);
  EXPECT_EQ(r.getHashAlgo(true, true), LV_HASH_DHF_ALGO_SHA384);
}

TEST(CfgRecordFields, ProtectedMessageFormatAndSignatureAlgorithm)
{
  MRVCfgFile r;
  ASSERT_EQ(r.setProtMsgFmt(0), 1);
  EXPECT_EQ(r.getProtMsgFmt(), 0);  // a stored 0 is not the default 1
  ASSERT_EQ(r.setProtMsgFmt(2), 1);
  EXPECT_EQ(r.getProtMsgFmt(), 2);

  for (const char* which : {"RSA", "ECDSA"}) {
    SCOPED_TRACE(which);
    AlgorithmIdentifier id;
    ASSERT_TRUE(std::string(which) == "RSA" ? id.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA256)
                                            : id.buildEcdsaSignAlgoId(LV_HASH_DHF_ALGO_SHA384));
    // Both passes write to the same record, so the ECDSA identifier replaces the RSA one.
    ASSERT_EQ(r.setSignaturaAlgorithmIdentifier(id), 1);
    AlgorithmIdentifier back;
    ASSERT_TRUE(r.getSignatureAlgorithmIdentifier(back));
    EXPECT_TRUE(back == id);
    EXPECT_EQ(der(back), der(id));
  }
  // One attribute for the message format and one for the signature algorithm; repeated writes
  // added none.
  EXPECT_EQ(r.GetCount(), 2);
}

TEST(CfgRecordFields, PolicyListsAreTwoFields)
{
  MRVCfgFile r;
  ASNsequenceList<PolicyIdAndNote> pol, eku;
  addPolicy(pol, "1.2.616.1.113527.2.4.1.1", "qualified");
  addPolicy(pol, "2.5.29.32.0", "");
  addPolicy(eku, "1.3.6.1.5.5.7.3.4", "e-mail protection");
  ASSERT_EQ(r.setPolicies(pol), 1);
  ASSERT_EQ(r.setAcceptedKeyUsage(eku), 1);

  ASNsequenceList<PolicyIdAndNote> polBack, ekuBack;
  // A present field replaces the contents of the caller's list. If the getter appended, this entry
  // would make the comparison below fail.
  addPolicy(polBack, "1.2.3", "replaced by the read");
  ASSERT_EQ(r.getPolicies(polBack), 1);
  ASSERT_EQ(r.getAcceptedKeyUsage(ekuBack), 1);
  EXPECT_TRUE(sameElements(polBack, pol));
  EXPECT_TRUE(sameElements(ekuBack, eku));

  // An emptied list is a stored field, not an absent one.
  pol.Clean();
  ASSERT_EQ(r.setPolicies(pol), 1);
  ASSERT_EQ(r.getPolicies(polBack), 1);
  // The stored empty list clears polBack, which held two entries. An absent field would have left
  // them there.
  EXPECT_EQ(polBack.GetCount(), 0);
  // The emptied policies stay in first place with an empty SEQUENCE as their value, and the key
  // usages behind them are unchanged.
  EXPECT_EQ(der(r), record({attr(1, {unhex("30 00")}), attr(30, {der(eku)})}));
}

// Trusted CA certificates made by openssl.
class CfgRecordCerts : public ::testing::Test {
protected:
  // Runs once for all tests of the fixture, so the keys and certificates are generated a single
  // time. The tests only read them and must not change them.
  static void SetUpTestSuite()
  {
    dir_ = new suitetest::ScratchDir();
    certs_ = new std::vector<Bytes>();
    for (const char* cn : {"Cfg Root CA", "Cfg Qualified CA", "Cfg Second CA"}) {
      // The name comes from the count before the certificate is added, giving 0.der, 1.der and
      // 2.der, the same numbers that fill takes. The key file is overwritten each time because
      // only the certificates are used.
      const std::string name = std::to_string(certs_->size()) + ".der";
      ASSERT_TRUE(suitetest::run(*dir_, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                                        "-keyout k.pem -subj '/CN=" + std::string(cn) + "' -days 30 -outform DER -out " +
                                            name));
      certs_->push_back(suitetest::readFile(dir_->file(name)));
      ASSERT_FALSE(certs_->back().empty());
    }
  }
  static void TearDownTestSuite()
  {
    delete certs_;
    delete dir_;
  }
  // Adds the certificates with the given indices, in that order. It returns void because
  // ASSERT_TRUE needs that, and a failed assertion ends only this helper, not the test that called
  // it.
  static void fill(ASNsequenceList<SignedCertificate>& list, std::initializer_list<size_t> which)
  {
    for (size_t i : which)
      ASSERT_TRUE(decodeAll(*asnAddNewElement<SignedCertificate>(list), (*certs_)[i]));
  }
  // Static, since SetUpTestSuite has no fixture object to work on and each test gets a new one.
  static suitetest::ScratchDir* dir_;
  static std::vector<Bytes>* certs_;
};
suitetest::ScratchDir* CfgRecordCerts::dir_ = nullptr;
std::vector<Bytes>* CfgRecordCerts::certs_ = nullptr;

TEST_F(CfgRecordCerts, TrustedAndQualifiedCAsRoundTrip)
{
  MRVCfgFile r;
  ASNsequenceList<SignedCertificate> ca, qca;
  fill(ca, {0, 2});
  fill(qca, {1});
  ASSERT_EQ(r.setTrustedCAs(ca), 1);
  ASSERT_EQ(r.setQualifiedTrustedCAs(qca), 1);

  MRVCfgFile back;
  ASSERT_TRUE(decodeAll(back, der(r)));
  ASNsequenceList<SignedCertificate> caBack, qcaBack;
  ASSERT_EQ(back.getTrustedCAs(caBack), 1);
  ASSERT_EQ(back.getQualifiedTrustedCAs(qcaBack), 1);
  ASSERT_EQ(caBack.GetCount(), 2);
  ASSERT_EQ(qcaBack.GetCount(), 1);
  // Each certificate must come back octet for octet as openssl made it, since its signature covers
  // the encoded contents.
  EXPECT_EQ(der(*caBack.GetAt(caBack.FindIndex(0))), (*certs_)[0]);
  EXPECT_EQ(der(*caBack.GetAt(caBack.FindIndex(1))), (*certs_)[2]);
  EXPECT_EQ(der(*qcaBack.GetAt(qcaBack.GetHeadPosition())), (*certs_)[1]);
  EXPECT_EQ(der(r), record({attr(8, {der(ca)}), attr(11, {der(qca)})}));
}

// A record with every field and option: openssl reads it, finds our types in
// our order with the values we wrote, and our reader gives it back unchanged.
TEST_F(CfgRecordCerts, FilledRecordIsReadByOpensslAndDecodesBackEqual)
{
  MRVCfgFile r;
  ASNsequenceList<PolicyIdAndNote> pol, eku;
  addPolicy(pol, "1.2.3.4.5", "policy");
  addPolicy(eku, "1.3.6.1.5.5.7.3.2", "client");
  ASNsequenceList<SignedCertificate> ca, qca;
  fill(ca, {0});
  fill(qca, {1, 2});
  AlgorithmIdentifier sig;
  ASSERT_TRUE(sig.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA256));

  // Expected (arc, value line of openssl) in the order of the writes.
  std::vector<std::pair<int, std::string>> expected;
  ASSERT_EQ(r.setPolicies(pol), 1);
  expected.push_back({1, "SEQUENCE"});
  ASSERT_EQ(r.setSymAlgo(OID_DES_EDE3_CBC), 1);
  expected.push_back({3, "ENUMERATED:04"});
  ASSERT_EQ(r.setProtMsgFmt(2), 1);
  expected.push_back({5, "INTEGER:02"});
  ASSERT_EQ(r.setTrustedCAs(ca), 1);
  expected.push_back({8, "SEQUENCE"});
  ASSERT_EQ(r.setQualifiedTrustedCAs(qca), 1);
  expected.push_back({11, "SEQUENCE"});
  ASSERT_EQ(r.setHashAlgo(LV_HASH_DHF_ALGO_SHA384, false), 1);
  expected.push_back({22, "INTEGER:04"});
  ASSERT_EQ(r.setAcceptedKeyUsage(eku), 1);
  expected.push_back({30, "SEQUENCE"});
  ASSERT_EQ(r.setSignaturaAlgorithmIdentifier(sig), 1);
  expected.push_back({32, "SEQUENCE"});
  ASSERT_EQ(r.setHashAlgo(LV_HASH_DHF_ALGO_SHA512, true), 1);
  expected.push_back({56, "INTEGER:05"});
  std::map<int, int> values;
  for (const OptRow& o : kOptions) {
    // Gives each option a value that differs from its default and from that of the other options,
    // with both signs present. Option 40 gets 300 + 40 = 340, printed as 0154, and option 51 gets
    // -51, printed as -33. A swapped or skipped option is then visible.
    const int v = o.id % 2 == 0 ? o.def + o.id : -o.id;
    ASSERT_EQ(r.setIntOpt(o.id, v), 1);
    values[o.id] = v;
    expected.push_back({o.arc, "INTEGER:" + opensslHex(v)});
  }

  const Bytes bytes = der(r);
  suitetest::ScratchDir tmp;
  const std::string path = tmp.file("record.der");
  suitetest::writeFile(path, bytes);
  std::string out;
  ASSERT_TRUE(suitetest::run(tmp, "openssl asn1parse -inform DER -in '" + path + "'", out)) << out;

  // Attribute types are at depth 2, the first element of each value set at 3.
  std::vector<std::pair<int, std::string>> seen;
  std::istringstream lines(out);
  std::string line;
  bool wantValue = false;
  // In the listing the record is at depth 0, each attribute at 1, its OID and SET at 2 and its
  // values at 3. An OID line opens an entry in seen, and the next line at depth 3 completes it.
  while (std::getline(lines, line)) {
    std::string compact;
    // openssl pads its columns with spaces, so they are removed and the text can be searched in a
    // fixed form such as prim:INTEGER:14.
    for (char ch : line)
      if (ch != ' ')
        compact += ch;
    const size_t obj = compact.find("d=2");
    if (obj != std::string::npos && compact.find("prim:OBJECT:") != std::string::npos) {
      // 7 is the length of "OBJECT:"; what follows is the OID as text.
      const std::string text = compact.substr(compact.find("OBJECT:") + 7);
      ASSERT_EQ(text.rfind(kArc, 0), 0u) << line;
      seen.push_back({std::stoi(text.substr(kArc.size())), ""});
      wantValue = true;
    } else if (wantValue && compact.find("d=3") != std::string::npos) {
      // Both markers are five characters long, so one offset works for primitive and constructed
      // values. The flag is cleared below, so further values of the same set are skipped, and
      // contents nested deeper do not match d=3.
      const size_t kind = compact.find(compact.find("prim:") != std::string::npos ? "prim:" : "cons:");
      std::string value = compact.substr(kind + 5);
      if (value.rfind("SEQUENCE", 0) == 0)
        value = "SEQUENCE";
      seen.back().second = value;
      wantValue = false;
    }
  }
  // Comparing the whole vector checks the types, the values and the order, and also that there is
  // no additional attribute.
  EXPECT_EQ(seen, expected);

  MRVCfgFile back;
  ASSERT_TRUE(decodeAll(back, bytes));
  EXPECT_EQ(der(back), bytes);
  EXPECT_EQ(allAnswers(back), allAnswers(r));
  for (const OptRow& o : kOptions)
    EXPECT_EQ(back.getIntOpt(o.id), values[o.id]) << o.id;
  EXPECT_TRUE(back.getSymAlgo(false) == OID_DES_EDE3_CBC);
  EXPECT_EQ(back.getHashAlgo(false, true), LV_HASH_DHF_ALGO_SHA512);
  ASNsequenceList<SignedCertificate> qcaBack;
  ASSERT_EQ(back.getQualifiedTrustedCAs(qcaBack), 1);
  EXPECT_EQ(der(qcaBack), der(qca));
}

// A record read with its encoding kept writes what it holds after a change,
// not the octets it was read from.
TEST(CfgRecordRead, ChangesAfterAKeptReadAreWritten)
{
  const Bytes stored = record({attr(24, {integer("0A")}), attr(44, {integer("03")})});
  // The same steps run for a plain read and for the two ways of keeping the encoding; the result
  // must not depend on the flags.
  for (unsigned char flags : {0, ASN_FLAG_CONST | ASN_FLAG_COPY, ASN_FLAG_CONST}) {
    SCOPED_TRACE(static_cast<int>(flags));
    MRVCfgFile r;
    ASSERT_EQ(suitetest::readAll(r, stored, flags), static_cast<long>(stored.size()));
    // Before any change the record must give back exactly what it read.
    EXPECT_EQ(der(r), stored);
    ASSERT_EQ(r.setIntOpt(17, 20), 1);
    // The first write changes an attribute that is present, this one adds a new one under arc 6.
    // Both must appear in the output, the new one at the end.
    ASSERT_EQ(r.setIntOpt(2, 0), 1);
    EXPECT_EQ(suitetest::hexOf(der(r)),
              suitetest::hexOf(record({attr(24, {integer("14")}), attr(44, {integer("03")}), attr(6, {integer("00")})})));
  }
}

// Hostile records: each getter answers its default or its documented error.
TEST(CfgRecordRead, HostileRecordsAnswerDefaultsOrTheAssertion)
{
  // The content octet would be a plausible 10, so only the tag tells that this is not an integer.
  const Bytes octets = tlv(0x04, unhex("0A"));
  // This is 2^32, one octet too long for an int. Cut to 32 bits it would read as 0 rather than
  // being refused.
  const Bytes bigInt = integer("01 00 00 00 00");
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<void(const MRVCfgFile&)> check;
  };
  // The getters treat unusable values differently. Options and the message format throw, the
  // hashes act as if absent, the signature algorithm answers false, and the list getters answer 0.
  const Case cases[] = {
      {"option with no value", record({attr(24, {})}),
       [](const MRVCfgFile& r) {
         EXPECT_THROW(r.getIntOpt(17), ZirizException);
         // The damage stays with its own option: option 39 is absent and still gives its default
         // 7.
         EXPECT_EQ(r.getIntOpt(39), 7);
       }},
      {"option with two values uses the first", record({attr(24, {integer("05"), integer("09")})}),
       [](const MRVCfgFile& r) { EXPECT_EQ(r.getIntOpt(17), 5); }},
      {"option holding an OCTET STRING", record({attr(24, {octets})}),
       [](const MRVCfgFile& r) { EXPECT_THROW(r.getIntOpt(17), ZirizException); }},
      {"option holding an ENUMERATED", record({attr(24, {enumerated("05")})}),
       [](const MRVCfgFile& r) { EXPECT_THROW(r.getIntOpt(17), ZirizException); }},
      {"option beyond an int", record({attr(24, {bigInt})}),
       [](const MRVCfgFile& r) { EXPECT_THROW(r.getIntOpt(17), ZirizException); }},
      {"option with empty INTEGER", record({attr(24, {integer("")})}),
       [](const MRVCfgFile& r) { EXPECT_THROW(r.getIntOpt(17), ZirizException); }},
      {"redundant sign octets still read", record({attr(24, {integer("00 00 1E")}), attr(44, {integer("FF FF")})}),
       [](const MRVCfgFile& r) {
         // Padding does not change the value: 00 00 1E is 30, and FF FF is -1 in two's complement.
         EXPECT_EQ(r.getIntOpt(17), 30);
         EXPECT_EQ(r.getIntOpt(39), -1);
       }},
      {"second attribute of a type is not read", record({attr(24, {integer("01")}), attr(24, {integer("02")})}),
       [](const MRVCfgFile& r) { EXPECT_EQ(r.getIntOpt(17), 1); }},
      {"hashes of wrong type or size read as absent",
       record({attr(22, {octets}), attr(56, {bigInt})}),
       [](const MRVCfgFile& r) {
         EXPECT_EQ(r.getHashAlgo(true, false), LV_HASH_DHF_ALGO_SHA256);
         EXPECT_EQ(r.getHashAlgo(false, false), 0);
         EXPECT_EQ(r.getHashAlgo(true, true), LV_HASH_DHF_ALGO_SHA256);
         EXPECT_EQ(r.getHashAlgo(false, true), 0);
       }},
      {"hash with no value", record({attr(22, {})}),
       [](const MRVCfgFile& r) { EXPECT_EQ(r.getHashAlgo(true, false), LV_HASH_DHF_ALGO_SHA256); }},
      {"message format of wrong type", record({attr(5, {octets})}),
       [](const MRVCfgFile& r) { EXPECT_THROW(r.getProtMsgFmt(), ZirizException); }},
      {"message format with no value", record({attr(5, {})}),
       [](const MRVCfgFile& r) { EXPECT_THROW(r.getProtMsgFmt(), ZirizException); }},
      {"signature algorithm of wrong type", record({attr(32, {integer("01")})}),
       [](const MRVCfgFile& r) {
         AlgorithmIdentifier id;
         EXPECT_FALSE(r.getSignatureAlgorithmIdentifier(id));
       }},
      {"signature algorithm with no value", record({attr(32, {})}),
       [](const MRVCfgFile& r) {
         AlgorithmIdentifier id;
         EXPECT_FALSE(r.getSignatureAlgorithmIdentifier(id));
       }},
      {"policies as a SET leave the caller's list", record({attr(1, {tlv(0x31, {})})}),
       [](const MRVCfgFile& r) {
         ASNsequenceList<PolicyIdAndNote> pol;
         addPolicy(pol, "1.2.3", "mine");
         // The wrong outer tag is refused before the list is touched, so the caller's entry
         // survives. This is a failure with 0, unlike the 1 of an absent field.
         EXPECT_EQ(r.getPolicies(pol), 0);
         EXPECT_EQ(pol.GetCount(), 1);
       }},
      {"policies with a broken element", record({attr(1, {tlv(0x30, integer("01"))})}),
       [](const MRVCfgFile& r) {
         ASNsequenceList<PolicyIdAndNote> pol;
         EXPECT_EQ(r.getPolicies(pol), 0);
         EXPECT_EQ(pol.GetCount(), 0);
       }},
      {"key usages with no value", record({attr(30, {})}),
       [](const MRVCfgFile& r) {
         ASNsequenceList<PolicyIdAndNote> eku;
         EXPECT_EQ(r.getAcceptedKeyUsage(eku), 0);
       }},
      {"trusted CAs that are no certificates", record({attr(8, {tlv(0x30, tlv(0x30, integer("01")))}),
                                                       attr(11, {octets})}),
       [](const MRVCfgFile& r) {
         ASNsequenceList<SignedCertificate> ca, qca;
         EXPECT_EQ(r.getTrustedCAs(ca), 0);
         EXPECT_EQ(ca.GetCount(), 0);
         EXPECT_EQ(r.getQualifiedTrustedCAs(qca), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MRVCfgFile r;
    // Decoding accepts these records because a value is interpreted only when a getter asks for
    // it. The errors therefore belong to the getters and not to the read.
    ASSERT_TRUE(decodeAll(r, c.bytes));
    EXPECT_EQ(der(r), c.bytes);
    c.check(r);
    // Every other getter still answers, and what was read is written back.
    allAnswers(r);
    // Checked again after the getters have run, since reading must not repair, drop or reorder
    // anything.
    EXPECT_EQ(der(r), c.bytes);
  }
}

// Attributes the record does not know (an unassigned arc, a foreign type, the
// unused seed) are kept in place and written back; fields around them work.
TEST(CfgRecordRead, UnknownAttributesAreKept)
{
  const Bytes foreign = tlv(0x30, cat({oidDer("1.2.840.113549.1.9.3"), tlv(0x31, oidDer("1.2.3"))}));
  const Bytes stored =
      record({attr(34, {integer("01")}), attr(24, {integer("0A")}), foreign, attr(2, {tlv(0x04, unhex("AA BB"))})});
  MRVCfgFile r;
  ASSERT_TRUE(decodeAll(r, stored));
  // Unknown attributes count like the others.
  EXPECT_EQ(r.GetCount(), 4);
  EXPECT_EQ(r.getIntOpt(17), 10);
  const std::string empty = allAnswers(MRVCfgFile());
  ASSERT_EQ(r.setIntOpt(17, 30), 1);  // back to the default value
  // With option 17 set to its default 30, the answers must equal those of an empty record. The
  // three unknown attributes therefore influence no getter.
  EXPECT_EQ(allAnswers(r), empty);

  ASSERT_EQ(r.setIntOpt(39, 1), 1);
  // Option 17 keeps its second place with the new value 1E, the unknown attributes stay around it,
  // and option 39 goes to the end.
  EXPECT_EQ(der(r), record({attr(34, {integer("01")}), attr(24, {integer("1E")}), foreign,
                            attr(2, {tlv(0x04, unhex("AA BB"))}), attr(44, {integer("01")})}));
}

TEST(CfgRecordRead, MalformedEncodingsAreRefusedOrMeasured)
{
  const Bytes good = record({attr(24, {integer("0A")})});
  // Octets after the record are not part of it: the read says where it ended.
  {
    Bytes trailing = good;
    trailing.push_back(0x00);
    trailing.push_back(0x00);
    MRVCfgFile r;
    // The answer is 22, the size of the record, and not the 24 octets of the input. This is why
    // decodeAll compares sizes.
    EXPECT_EQ(suitetest::readAll(r, trailing), static_cast<long>(good.size()));
    EXPECT_EQ(r.getIntOpt(17), 10);
  }
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Each case breaks one rule of the structure itself, so the read has to refuse it and not leave
  // it to a getter. The last one announces 2147483647 octets while two follow, so the length must
  // be checked against the input.
  const Case cases[] = {
      {"truncated", Bytes(good.begin(), good.end() - 1)},
      {"octet left inside the record", tlv(0x30, cat({attr(24, {integer("0A")}), unhex("05")}))},
      {"octets after the value set", tlv(0x30, tlv(0x30, cat({oidDer(kArc + "24"), tlv(0x31, integer("0A")),
                                                                  unhex("05 00")})))},
      {"attribute without values set", tlv(0x30, tlv(0x30, oidDer(kArc + "24")))},
      {"attribute type not an OID", tlv(0x30, tlv(0x30, cat({integer("18"), tlv(0x31, integer("0A"))})))},
      {"a SET instead of the record", tlv(0x31, attr(24, {integer("0A")}))},
      {"length beyond the input", unhex("30 84 7F FF FF FF 30 00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MRVCfgFile r;
    EXPECT_LE(suitetest::readAll(r, c.bytes), 0);
    // The object must remain usable after a refused read. The answers are not compared, because
    // what is left in it is not fixed here; only an unexpected exception or a crash would fail.
    allAnswers(r);
  }
}

}  // namespace
