// The behaviour the signature-properties base gives every implementation: the
// display names of the forms, the list of document digest algorithms and its
// text, and the state a new object starts in. The texts of the signed
// attributes of a CMS signer in the four languages, over hand-made values and
// over the attributes openssl writes into a CAdES signature.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnobjid.h"
#include "src/api/cades/signatureproperties.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "suite_cli.h"

namespace {

// The least implementation: the base's own behaviour is what is tested.
class BareProperties : public SignatureProperties {
public:
  // Passes a null owner context and forwards the two flags, which NewObjectStartsEmpty reads back
  // from the base.
  BareProperties(bool timeStamp, bool ignoreMismatch) : SignatureProperties(nullptr, timeStamp, ignoreMismatch) {}

  // The overrides down to addLongForm exist to make the class instantiable. They return zero,
  // false or null, or do nothing, so whatever the tests observe comes from the base class.
  int analyze(ml::Lang) override { return 0; }
  bool isXmlSignature() const override { return false; }
  bool checkMessageDigests() const override { return false; }
  SignedAttributes* getSignedAttributes() override { return nullptr; }
  // Reports a length of zero and leaves the buffer alone, so a caller that reads the length sees
  // an empty signature value.
  void getSignatureValue(unsigned char*, unsigned* len) const override { *len = 0; }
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
  const std::vector<std::shared_ptr<TimeStampToken>>& getSignatureTimeStampTokens() const override { return m_sig; }
  const std::list<std::shared_ptr<TimeStampToken>>& getArchiveTimeStampTokens() const override { return m_arch; }
  void addSignatureTimeStampToken(std::shared_ptr<TimeStampToken>) override {}
  void addArchiveTimeStampToken(std::shared_ptr<TimeStampToken>) override {}
  void addArchiveForm(MRVctx*) override {}
  void addRefForm(const ItemsToArchive*) override {}
  void addLongForm(const ItemsToArchive*) override {}

private:
  // These two lists stay empty. They are members because the getters return references, which need
  // an object that lives as long as the properties do.
  std::vector<std::shared_ptr<TimeStampToken>> m_sig;
  std::list<std::shared_ptr<TimeStampToken>> m_arch;
};

// The returned array belongs to the caller and is freed with delete[] through the unique_ptr;
// copying it into a string lets the tests compare it by value.
std::string names(const SignatureProperties& p)
{
  std::unique_ptr<char[]> text(p.getDocHashAlgoNames());
  return text.get();
}

// One row gives the text expected for a form number in the CMS family and in the XML family.
struct FormCase {
  SignatureForm form;
  const char* cms;
  const char* xml;
};

// The X types print as the C form, the X-L types as the X form.
const FormCase kForms[] = {
    {-1, "Nieznany format podpisu", "Nieznany format podpisu"},
    {0, "Nieznany format podpisu", "Nieznany format podpisu"},
    {1, "Nieznany format podpisu", "Nieznany format podpisu"},
    {2, "Nieznany format podpisu", "Nieznany format podpisu"},
    {3, "CMS", "XML Signature"},
    {4, "CAdES-BES", "XAdES-BES"},
    {5, "CAdES-T", "XAdES-T"},
    {6, "CAdES-C", "XAdES-C"},
    {7, "CAdES-C", "XAdES-C"},
    {8, "CAdES-C", "XAdES-C"},
    {9, "CAdES-X", "XAdES-X"},
    {10, "CAdES-X", "XAdES-X"},
    {11, "CAdES-X", "XAdES-X"},
    {12, "CAdES-A", "XAdES-A"},
    {13, "Nieznany format podpisu", "Nieznany format podpisu"},
};

// The table also covers -1 and 13, just outside the forms 0 to 12, so numbers without a text of
// their own must give the "unknown" text instead of reading past a table.
TEST(SignatureForms, EveryFormHasItsTextInBothFamilies)
{
  for (const FormCase& c : kForms) {
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
    // addresses.
    EXPECT_STREQ(SignatureProperties::signatureFormToString(c.form, false), c.cms) << c.form;
    EXPECT_STREQ(SignatureProperties::signatureFormToString(c.form, true), c.xml) << c.form;
  }
}

// Five additions leave three entries: the second SHA-256 and the second SHA-1 are dropped, and the
// order is that of first appearance. The text joins the names with commas and no blanks, and an
// empty list reads "nieznana".
TEST(SignatureDigestAlgorithms, ListKeepsFirstAppearanceOnce)
{
  BareProperties p(false, false);
  EXPECT_EQ(names(p), "nieznana");
  p.addMsgDgstAlgorithm(LV_HASH_DHF_ALGO_SHA256);
  EXPECT_EQ(names(p), "SHA-256");
  p.addMsgDgstAlgorithm(LV_HASH_DHF_ALGO_SHA1);
  p.addMsgDgstAlgorithm(LV_HASH_DHF_ALGO_SHA256);
  p.addMsgDgstAlgorithm(LV_HASH_DHF_ALGO_SHA3_512);
  p.addMsgDgstAlgorithm(LV_HASH_DHF_ALGO_SHA1);
  ASSERT_EQ(p.msgDgstAlgorithms.size(), 3u);
  EXPECT_EQ(names(p), "SHA-256,SHA-1,SHA-3-512");
}

// After the unknown value 99 the text is still that of an empty list, and the next algorithm
// appears without a leading comma, so the nameless one leaves no gap in the output.
TEST(SignatureDigestAlgorithms, AlgorithmWithoutANameAddsNothing)
{
  BareProperties p(false, false);
  p.addMsgDgstAlgorithm(static_cast<LvHashAlgo>(99));
  EXPECT_EQ(names(p), "nieznana");
  p.addMsgDgstAlgorithm(LV_HASH_DHF_ALGO_SHA384);
  EXPECT_EQ(names(p), "SHA-384");
}

// Pins the starting values that code using a new object may count on. The nesting level is the
// exception to the zeros, as it starts at 1. A second object with both flags false shows that the
// flags follow the constructor arguments.
TEST(SignatureProperties, NewObjectStartsEmpty)
{
  BareProperties p(true, true);
  EXPECT_EQ(p.form, 0);
  EXPECT_EQ(p.signatureScheme, 0);
  EXPECT_EQ(static_cast<int>(p.digestAlgorithm), 0);
  EXPECT_EQ(p.nestingLevel, 1);
  EXPECT_EQ(p.signerCertificate, nullptr);
  EXPECT_EQ(p.ownerCtx, nullptr);
  EXPECT_TRUE(p.msgDgstAlgorithms.empty());
  EXPECT_TRUE(p.isTimeStamp);
  EXPECT_TRUE(p.ignoreDigestMismatch);
  BareProperties q(false, false);
  EXPECT_FALSE(q.isTimeStamp);
  EXPECT_FALSE(q.ignoreDigestMismatch);
}

// --- signed attribute texts ----------------------------------------------------------

using Bytes = std::vector<unsigned char>;

// Encodes one DER element. Bodies below 128 octets get a single length octet; from 128 to 255 the
// prefix 0x81 comes first, so 130 octets give the length 81 82. Larger bodies do not fit this
// helper, because the size is cut to one octet.
Bytes tlv(unsigned char tag, const Bytes& body)
{
  Bytes out{tag};
  if (body.size() >= 128)
    out.push_back(0x81);
  out.push_back(static_cast<unsigned char>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Takes the octets of the text as they are, so the source file's UTF-8 goes in unchanged and no
// terminating zero is added.
Bytes tlv(unsigned char tag, const std::string& text) { return tlv(tag, Bytes(text.begin(), text.end())); }

// Joins elements in the order given, without adding a header; wrap the result in tlv() to make it
// a SEQUENCE or SET.
Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Lets the library's own ASNobjectId write the identifier, header included, so the result can be
// put straight into cat(). The check is an EXPECT because an ASSERT macro needs a function
// returning void.
Bytes oid(const char* dotted)
{
  ASNobjectId o(dotted);
  MemFile m;
  EXPECT_GT(o.write(&m), 0) << dotted;
  return Bytes(m.pBuf, m.pBuf + m.len);
}

// Builds SEQUENCE { type, SET { values } }. The values keep the order of the argument and are not
// sorted as DER would require of a SET OF, which the case with two policy values depends on. An
// empty list gives an attribute with an empty SET.
Bytes attribute(const char* type, std::initializer_list<Bytes> values) { return tlv(0x30, cat({oid(type), tlv(0x31, cat(values))})); }

// What signedAttributeToString() hands back through its two output parameters.
struct Rendered {
  SignedAttributeType type;
  std::string text;
};

// Parses the attribute and renders it. The read must consume all the octets, so a mistake in a
// hand-made encoding shows up here and not just as a wrong text.
Rendered render(const Bytes& der, ml::Lang lang)
{
  Attribute a;
  // MemFile takes a non-const pointer, hence the cast; the data is only meant to be read here.
  MemFile in(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0, 0);
  EXPECT_EQ(a.read(&in, static_cast<long>(der.size()), 0), static_cast<long>(der.size()));
  // The type starts at -1, a value none of the expectations use, so a renderer that forgot to set
  // it would be noticed.
  Rendered r{static_cast<SignedAttributeType>(-1), std::string()};
  signedAttributeToString(&a, r.type, r.text, lang);
  return r;
}

// The SHA-256 identifier has no parameters while the SHA-384 one below carries an explicit NULL.
// Both encodings occur in practice, and the expected texts name the algorithm for either.
const Bytes kSha256Id = tlv(0x30, oid("2.16.840.1.101.3.4.2.1"));
const Bytes kSha384Id = tlv(0x30, cat({oid("2.16.840.1.101.3.4.2.2"), {0x05, 0x00}}));
// Only the contents of the policy, without the outer SEQUENCE, so that a case can append
// qualifiers before wrapping it. It uses kSha256Id and must stay below it: constants in one file
// are initialised in order of definition.
const Bytes kPolicy =
    cat({oid("1.3.6.1.4.1.32473.2.1"), tlv(0x30, cat({kSha256Id, tlv(0x04, Bytes(32, 0xAA))}))});
const Bytes kUriQualifier = tlv(0x30, cat({oid("1.2.840.113549.1.9.16.5.1"), tlv(0x16, std::string("http://p.example/x"))}));
// A user notice, which the renderer passes over without any text, unlike kOtherQualifier, whose
// identifier it reports as unknown.
const Bytes kNoticeQualifier = tlv(0x30, cat({oid("1.2.840.113549.1.9.16.5.2"), tlv(0x30, tlv(0x0C, std::string("z")))}));
const Bytes kOtherQualifier = tlv(0x30, cat({oid("1.3.6.1.4.1.32473.5"), {0x05, 0x00}}));
// The policy digest is 32 octets of 0xAA, which print as 64 letters A.
const std::string kPolicyEn = "Policy Identifier: 1.3.6.1.4.1.32473.2.1\tDigest algorithm: SHA-256. Digest: " +
                              std::string(64, 'A') + " (HEX)";

// Spells out the hexadecimal text of a run of equal octets, for example "0F" twenty times for a
// 20-octet hash.
std::string repeat(const std::string& piece, int n)
{
  std::string out;
  for (int i = 0; i < n; ++i)
    out += piece;
  return out;
}

// One attribute with the language to render it in and the exact type and text expected.
struct TextCase {
  // Becomes part of the googletest name, so it must be unique in the table and consist of letters
  // and digits without blanks.
  const char* name;
  Bytes attribute;
  ml::Lang lang;
  SignedAttributeType type;
  std::string text;
};

// Holds the expected texts character for character, including irregular blanks and spellings.
// These are the strings users see, so a change to one in the renderer has to be made here as well.
std::vector<TextCase> textCases()
{
  // Shorthands for the attribute identifiers used in the table; `sc` and `sc2` are the two
  // versions of the signing-certificate attribute, which share one type code.
  const char* md = "1.2.840.113549.1.9.4";
  const char* ct = "1.2.840.113549.1.9.3";
  const char* st = "1.2.840.113549.1.9.5";
  const char* cti = "1.2.840.113549.1.9.16.2.16";
  const char* sp = "1.2.840.113549.1.9.16.2.15";
  const char* sc = "1.2.840.113549.1.9.16.2.12";
  const char* sc2 = "1.2.840.113549.1.9.16.2.47";
  const char* fn = "1.2.616.1.113615.20.10.10.10";
  const char* sn = "1.2.840.113549.1.9.25.4";
  const char* nonce = "1.2.840.113549.1.9.25.3";
  const char* ias = "1.2.840.113549.1.9.10";
  const char* hints = "1.2.840.113549.1.9.16.2.4";
  // A certificate entry with nothing but a 20-octet hash. The first version of the attribute has
  // no algorithm field, so the expected text names no algorithm.
  const Bytes essCert = tlv(0x30, tlv(0x04, Bytes(20, 0x0F)));
  // Errors come in two wordings: a signing time with the wrong tag is an invalid format, one with
  // the right tag but an "x" among its digits is a reading error. The file name stops at the first
  // zero octet, so "a.txt", 0, "z" gives "a.txt". The serial 00 FF 01 prints as FF01 without its
  // sign octet, while the sequence number 01 00 keeps its leading zero digit. A later policy value
  // replaces the text of an earlier one, whereas an unknown attribute strings its values together:
  // an empty one and 01 02 give "Empty0102".
  return {
      {"DigestBareHex", attribute(md, {tlv(0x04, Bytes{0xDE, 0xAD})}), ml::EN, SIGATTR_PKCS9_MESSAGE_DIGEST, "DEAD"},
      {"DigestConstructed", attribute(md, {tlv(0x24, tlv(0x04, Bytes{1}))}), ml::EN, SIGATTR_PKCS9_MESSAGE_DIGEST,
       "Invalid attribute format: SIGATTR_PKCS9_MESSAGE_DIGEST"},
      {"DigestRussianRowHasItsBlank", attribute(md, {{0x05, 0x00}}), ml::RU, SIGATTR_PKCS9_MESSAGE_DIGEST,
       "Недопустимый формат атрибута (Invalid attribute format): SIGATTR_PKCS9_MESSAGE_DIGEST"},
      {"ContentTypeSignedDataPolish", attribute(ct, {oid("1.2.840.113549.1.7.2")}), ml::PL, SIGATTR_PKCS9_CONTENT_TYPE,
       "Podpisane dane ( signed data)"},
      {"ContentTypeDataRussian", attribute(ct, {oid("1.2.840.113549.1.7.1")}), ml::RU, SIGATTR_PKCS9_CONTENT_TYPE,
       "Данные(Data)"},
      {"ContentTypeOtherDotted", attribute(ct, {oid("1.2.840.113549.1.7.7")}), ml::EN, SIGATTR_PKCS9_CONTENT_TYPE,
       "1.2.840.113549.1.7.7"},
      {"ContentTypeNotAnIdentifier", attribute(ct, {tlv(0x04, Bytes{1})}), ml::UA, SIGATTR_PKCS9_CONTENT_TYPE,
       "Неправильний формат атрибута (Invalid attribute format): SIGATTR_PKCS9_CONTENT_TYPE"},
      {"SigningTimeUtc", attribute(st, {tlv(0x17, std::string("240305070809Z"))}), ml::EN, SIGATTR_PKCS9_SIGNING_TIME,
       "2024.03.05 07:08:09"},
      {"SigningTimeGeneralized", attribute(st, {tlv(0x18, std::string("20240305070809Z"))}), ml::PL,
       SIGATTR_PKCS9_SIGNING_TIME, "2024.03.05 07:08:09"},
      {"SigningTimeWrongTag", attribute(st, {tlv(0x04, std::string("240305070809Z"))}), ml::EN,
       SIGATTR_PKCS9_SIGNING_TIME, "Invalid attribute format: SIGATTR_PKCS9_SIGNING_TIME"},
      {"SigningTimeUnreadable", attribute(st, {tlv(0x17, std::string("24x305070809Z"))}), ml::EN,
       SIGATTR_PKCS9_SIGNING_TIME, "Attribute reading error: SIGATTR_PKCS9_SIGNING_TIME"},
      {"CommitmentRussian", attribute(cti, {tlv(0x30, oid("1.2.840.113549.1.9.16.6.1"))}), ml::RU,
       SIGATTR_PKCS9_COMMITMENT_TYPE_INDICATION, "Доказательство происхождения (Proof of origin)"},
      {"CommitmentApprovalUkrainian",
       attribute(cti, {tlv(0x30, cat({oid("1.2.840.113549.1.9.16.6.5"), tlv(0x30, kOtherQualifier)}))}), ml::UA,
       SIGATTR_PKCS9_COMMITMENT_TYPE_INDICATION, "Доказ схвалення (Proof of aproval)"},
      {"CommitmentUnknownPolish", attribute(cti, {tlv(0x30, oid("1.2.840.113549.1.9.16.6.7"))}), ml::PL,
       SIGATTR_PKCS9_COMMITMENT_TYPE_INDICATION, "Nieznany identyfikator. OID: 1.2.840.113549.1.9.16.6.7"},
      {"CommitmentUnreadable", attribute(cti, {{0x02, 0x01, 0x01}}), ml::EN, SIGATTR_PKCS9_COMMITMENT_TYPE_INDICATION,
       "Attribute reading error: SIGATTR_PKCS9_COMMITMENT_TYPE_INDICATION"},
      {"FileNameUpToZero", attribute(fn, {tlv(0x04, Bytes{'a', '.', 't', 'x', 't', 0, 'z'})}), ml::EN,
       SIGATTR_SIGNED_FILE_NAME, "The name of the signed file: a.txt"},
      {"FileNameNoOctetString", attribute(fn, {{0x02, 0x01, 0x01}}), ml::EN, SIGATTR_SIGNED_FILE_NAME,
       "Attribute reading error: "},
      {"IssuerAndSerial",
       attribute(ias, {tlv(0x30, cat({tlv(0x30, cat({tlv(0x31, tlv(0x30, cat({oid("2.5.4.6"), tlv(0x13, std::string("PL"))}))),
                                                     tlv(0x31, tlv(0x30, cat({oid("2.5.4.3"), tlv(0x0C, std::string("Fixture"))})))})),
                                      {0x02, 0x03, 0x00, 0xFF, 0x01}}))}),
       ml::RU, SIGATTR_PKCS9_ISSUER_AND_SERIAL_NUMBER, "DN: Kraj=PL; Nazwa powszechna=Fixture. SN: FF01 (HEX)"},
      {"IssuerAndSerialUnreadable", attribute(ias, {{0x05, 0x00}}), ml::EN, SIGATTR_PKCS9_ISSUER_AND_SERIAL_NUMBER,
       "Attribute reading error: SIGATTR_PKCS9_ISSUER_AND_SERIAL_NUMBER"},
      {"SequenceNumber", attribute(sn, {{0x02, 0x02, 0x01, 0x00}}), ml::EN, SIGATTR_PKCS9_SEQUENCE_NUMBER, "0100 (HEX)"},
      {"SequenceNumberNotInteger", attribute(sn, {{0x04, 0x01, 0x01}}), ml::EN, SIGATTR_PKCS9_SEQUENCE_NUMBER,
       "Invalid attribute format: SIGATTR_PKCS9_SEQUENCE_NUMBER"},
      {"SequenceNumberEmptyIsZero", attribute(sn, {{0x02, 0x00}}), ml::EN, SIGATTR_PKCS9_SEQUENCE_NUMBER, "00 (HEX)"},
      {"RandomNonce", attribute(nonce, {tlv(0x04, Bytes{1, 2, 0xAB})}), ml::EN, SIGATTR_PKCS9_RANDOM_NONCE,
       "0102AB (HEX)"},
      {"RandomNonceNotOctets", attribute(nonce, {{0x02, 0x01, 0x01}}), ml::EN, SIGATTR_PKCS9_RANDOM_NONCE,
       "Invalid attribute format: SIGATTR_PKCS9_RANDOM_NONCE"},
      {"SigningCertificate", attribute(sc, {tlv(0x30, tlv(0x30, essCert))}), ml::PL, SIGATTR_PKCS9_SIGNING_CERTIFICATE,
       "Skrót certyfikatu: " + repeat("0F", 20) + " (HEX)"},
      {"SigningCertificateEmptyList", attribute(sc, {tlv(0x30, tlv(0x30, Bytes{}))}), ml::EN,
       SIGATTR_PKCS9_SIGNING_CERTIFICATE, "Attribute reading error: SIGATTR_PKCS9_SIGNING_CERTIFICATE"},
      {"SigningCertificateV2",
       attribute(sc2, {tlv(0x30, tlv(0x30, tlv(0x30, cat({kSha384Id, tlv(0x04, Bytes(3, 0xAA))}))))}), ml::EN,
       SIGATTR_PKCS9_SIGNING_CERTIFICATE, "Digest algorithm: SHA-384 Certificate digest: AAAAAA (HEX)"},
      {"SigningCertificateV2EmptyList", attribute(sc2, {tlv(0x30, tlv(0x30, Bytes{}))}), ml::EN,
       SIGATTR_PKCS9_SIGNING_CERTIFICATE, "Attribute reading error: SIGATTR_PKCS9_SIGNING_CERTIFICATE V2"},
      {"PolicyImpliedPolish", attribute(sp, {{0x05, 0x00}}), ml::PL, SIGATTR_ETSI_SIG_POLICY_ID,
       "Domniemana ( implied)."},
      {"PolicyWithUri", attribute(sp, {tlv(0x30, cat({kPolicy, tlv(0x30, kUriQualifier)}))}), ml::EN,
       SIGATTR_ETSI_SIG_POLICY_ID, kPolicyEn + "\r\n\tPolicy qualifiers: \t\tURI: http://p.example/x"},
      {"PolicyNoticeShowsNothingOtherIsUnknown",
       attribute(sp, {tlv(0x30, cat({kPolicy, tlv(0x30, cat({kNoticeQualifier, kOtherQualifier}))}))}), ml::EN,
       SIGATTR_ETSI_SIG_POLICY_ID, kPolicyEn + "\r\n\tPolicy qualifiers: \t\tUnknown policy qualifier"},
      {"PolicyPolishLabelHasNoBlank", attribute(sp, {tlv(0x30, kPolicy)}), ml::PL, SIGATTR_ETSI_SIG_POLICY_ID,
       "Identyfikator polityki:1.3.6.1.4.1.32473.2.1\tAlgorytm skrótu: SHA-256. Skrót: " + std::string(64, 'A') +
           " (HEX)"},
      {"PolicyLaterValueReplaces", attribute(sp, {tlv(0x30, kPolicy), {0x05, 0x00}}), ml::EN,
       SIGATTR_ETSI_SIG_POLICY_ID, "Implied "},
      {"PolicyUnreadable", attribute(sp, {{0x02, 0x01, 0x01}}), ml::EN, SIGATTR_ETSI_SIG_POLICY_ID,
       "Attribute reading error: SIGATTR_ETSI_SIG_POLICY_ID"},
      {"ContentHints", attribute(hints, {tlv(0x30, cat({tlv(0x0C, std::string("opis")), oid("1.2.840.113549.1.7.1")}))}),
       ml::EN, SIGATTR_PKCS9_CONTENT_HINT, "OID 1.2.840.113549.1.7.1: opis"},
      {"ContentHintsWithoutDescription", attribute(hints, {tlv(0x30, oid("1.2.840.113549.1.7.1"))}), ml::EN,
       SIGATTR_PKCS9_CONTENT_HINT, "OID 1.2.840.113549.1.7.1"},
      // A signed attribute without a value: told like a value of the wrong kind.
      {"DigestWithoutValue", attribute(md, {}), ml::EN, SIGATTR_PKCS9_MESSAGE_DIGEST,
       "Invalid attribute format: SIGATTR_PKCS9_MESSAGE_DIGEST"},
      {"SigningCertificateWithoutValue", attribute(sc, {}), ml::EN, SIGATTR_PKCS9_SIGNING_CERTIFICATE,
       "Attribute reading error: SIGATTR_PKCS9_SIGNING_CERTIFICATE"},
      {"PolicyWithoutValueIsEmpty", attribute(sp, {}), ml::EN, SIGATTR_ETSI_SIG_POLICY_ID, ""},
      {"UnknownEveryValue", attribute("1.3.6.1.4.1.32473.9", {{0x04, 0x00}, {0x04, 0x02, 0x01, 0x02}}), ml::EN,
       SIGATTR_UNKNOWN, "OID 1.3.6.1.4.1.32473.9: Empty0102 (HEX)"},
  };
}

// Adds nothing to the googletest base; it ties the table rows to the test below.
class SignedAttributeText : public ::testing::TestWithParam<TextCase> {};

// Compares the type for failing attributes too, since the renderer still has to say which
// attribute it could not read.
TEST_P(SignedAttributeText, RendersCodeAndText)
{
  const TextCase& c = GetParam();
  const Rendered r = render(c.attribute, c.lang);
  EXPECT_EQ(r.type, c.type);
  EXPECT_EQ(r.text, c.text);
}

// The second argument names each instance after its row, so a failure reads as
// Attributes/SignedAttributeText.RendersCodeAndText/DigestBareHex instead of carrying a bare
// index.
INSTANTIATE_TEST_SUITE_P(Attributes, SignedAttributeText, ::testing::ValuesIn(textCases()),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

// Upper-case hexadecimal, high half of the octet first, to match the renderer's digits: 0xDE
// becomes "DE". It is written separately from the code under test, so the expectations do not
// depend on that code's own conversion.
std::string hexOf(const unsigned char* p, size_t n)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// The signed attributes openssl wrote into a CAdES signature (mkfixtures.sh).
TEST(SignedAttributeText, AttributesOfAnOutsideSignature)
{
  const std::string dir = std::string(SUITE_TESTDATA_DIR) + "/cades/";
  const Bytes leaf = suitetest::readFile<Bytes>(dir + "leaf.der");
  // An empty result would still hash without complaint and lead to a confusing mismatch further
  // down, so the test stops here.
  ASSERT_FALSE(leaf.empty());
  unsigned char h[SHA256_DIGEST_LENGTH];
  // The signing-certificate attribute holds the hash of the signer's whole certificate, so hashing
  // leaf.der independently gives the digits the text must show.
  SHA256(leaf.data(), leaf.size(), h);

  // The fixture files are named after the attribute's identifier, with underscores in place of the
  // dots.
  const Rendered cert = render(suitetest::readFile<Bytes>(dir + "sigattr_1_2_840_113549_1_9_16_2_47.der"), ml::EN);
  EXPECT_EQ(cert.type, SIGATTR_PKCS9_SIGNING_CERTIFICATE);
  EXPECT_EQ(cert.text, "Digest algorithm: SHA-256 Certificate digest: " + hexOf(h, sizeof h) + " (HEX)");

  const Rendered type = render(suitetest::readFile<Bytes>(dir + "sigattr_1_2_840_113549_1_9_3.der"), ml::EN);
  EXPECT_EQ(type.type, SIGATTR_PKCS9_CONTENT_TYPE);
  EXPECT_EQ(type.text, "Data");

  const Rendered digest = render(suitetest::readFile<Bytes>(dir + "sigattr_1_2_840_113549_1_9_4.der"), ml::EN);
  EXPECT_EQ(digest.type, SIGATTR_PKCS9_MESSAGE_DIGEST);
  const char content[] = "signed content of the fixtures\n";
  // One less than sizeof leaves out the terminating zero of the literal; the final line feed is
  // part of the signed content and stays in. The buffer `h` is reused, which is fine as the
  // certificate's digest has already been compared.
  SHA256(reinterpret_cast<const unsigned char*>(content), sizeof content - 1, h);
  EXPECT_EQ(digest.text, hexOf(h, sizeof h));

  const Rendered time = render(suitetest::readFile<Bytes>(dir + "sigattr_1_2_840_113549_1_9_5.der"), ml::EN);
  EXPECT_EQ(time.type, SIGATTR_PKCS9_SIGNING_TIME);
  // As asn1crypto reads the same value.
  int status = 0;
  // The strftime pattern copies the renderer's layout, for example "2024.03.05 07:08:09", so the
  // two strings can be compared directly.
  std::string expected = suitetest::runCommand(
      "/usr/bin/python3 -c \"from asn1crypto import cms; print(cms.CMSAttribute.load(open('" + dir +
          "sigattr_1_2_840_113549_1_9_5.der', 'rb').read())['values'][0].native.strftime('%Y.%m.%d %H:%M:%S'))\"",
      &status);
  // If Python or asn1crypto is not available the test fails here, before an empty output could be
  // taken for the expected time.
  ASSERT_EQ(status, 0);
  // print() ends its output with a line feed, which the rendered text does not have.
  while (!expected.empty() && expected.back() == '\n')
    expected.pop_back();
  EXPECT_EQ(time.text, expected);

  // S/MIME capabilities: no text of its own.
  const Rendered caps = render(suitetest::readFile<Bytes>(dir + "sigattr_1_2_840_113549_1_9_15.der"), ml::EN);
  EXPECT_EQ(caps.type, SIGATTR_UNKNOWN);
  // rfind with position 0 can match only at the start, so this is a prefix test: the identifier
  // and the first octet are checked, and the rest of the list may vary with what openssl wrote.
  EXPECT_EQ(caps.text.rfind("OID 1.2.840.113549.1.9.15: 30", 0), 0u) << caps.text;
}

// Holds a message digest at index 0 and an implied signature policy at index 1, enough to tell
// whether an index picks the right attribute.
class SignedAttributesOfASigner : public ::testing::Test {
protected:
  void SetUp() override
  {
    for (const Bytes& der : {attribute("1.2.840.113549.1.9.4", {tlv(0x04, Bytes{0xDE, 0xAD})}),
                             attribute("1.2.840.113549.1.9.16.2.15", {{0x05, 0x00}})}) {
      // The element is created inside the list and parsed in place, so the list holds the
      // attributes in the order of this loop.
      Attribute* a = m_attrs.m_attributes.AddNewTail();
      MemFile in(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0, 0);
      ASSERT_GT(a->read(&in, static_cast<long>(der.size()), 0), 0);
    }
    // The list alone is not enough: with this flag false the object reports no attributes, as the
    // last test shows.
    m_attrs.m_present = true;
  }

  SignedAttributesPkcs7 m_attrs;
};

// Covers the buffer contract of getAttribute(): on success it returns 0 and hands over an
// allocated array whose reported length includes the terminating zero.
TEST_F(SignedAttributesOfASigner, HandsOutTheTextInAZeroTerminatedBuffer)
{
  EXPECT_EQ(m_attrs.getAttributesCount(), 2);
  SignedAttributeType type = SIGATTR_UNKNOWN;
  void* buffer = nullptr;
  long length = 0;
  ASSERT_EQ(m_attrs.getAttribute(1, &type, &buffer, &length, ml::PL), 0);
  // The caller owns the buffer. Taking it over right after the successful call means that a later
  // failing ASSERT does not leak it.
  std::unique_ptr<char[]> owned(static_cast<char*>(buffer));
  const std::string expected = "Domniemana ( implied).";
  EXPECT_EQ(type, SIGATTR_ETSI_SIG_POLICY_ID);
  // The expected text has 22 characters, so the length must be 23.
  ASSERT_EQ(length, static_cast<long>(expected.size() + 1));
  EXPECT_EQ(std::string(owned.get(), expected.size()), expected);
  EXPECT_EQ(owned[expected.size()], '\0');
}

// On failure the call returns 20 and must leave all three output parameters as they were, so a
// caller can neither mistake them for a result nor free a buffer that was never allocated.
TEST_F(SignedAttributesOfASigner, BadIndexOrNoAttributesTouchesNothing)
{
  // Recognisable starting values: a type this object does not contain, a pointer that is not null
  // and a negative length. Any write by the failing calls would show in the checks at the end.
  SignedAttributeType type = SIGATTR_XADES_SIGNER_ROLE;
  void* buffer = &type;
  long length = -5;
  // With two attributes, 2 is the first index past the end; -1 tests the lower bound.
  EXPECT_EQ(m_attrs.getAttribute(2, &type, &buffer, &length, ml::EN), 20);
  EXPECT_EQ(m_attrs.getAttribute(-1, &type, &buffer, &length, ml::EN), 20);
  // The two attributes are still in the list, so the zero count and the refusal of index 0 come
  // from the flag alone.
  m_attrs.m_present = false;
  EXPECT_EQ(m_attrs.getAttributesCount(), 0);
  EXPECT_EQ(m_attrs.getAttribute(0, &type, &buffer, &length, ml::EN), 20);
  EXPECT_EQ(type, SIGATTR_XADES_SIGNER_ROLE);
  EXPECT_EQ(buffer, &type);
  EXPECT_EQ(length, -5);
}

}  // namespace
