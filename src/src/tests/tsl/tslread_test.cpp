// The trusted-list reader and the qualifications: lists written here (no
// signatures needed) for the shapes the reader must take or refuse, the text
// helpers, and criteria evaluated against certificates made by openssl.
#include <gtest/gtest.h>

#include <functional>

#include "src/src/validation/certpath.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tsl/tsl.h"
#include "src/src/tests/tsl/tsl_fixture.h"
#include "src/src/tsl/tslmanager.h"
#include "src/src/tsl/tslxml.h"

using namespace tsltest;

namespace {

std::string pointerWith(const std::string& sdis, const std::string& territory, const std::string& mime = "application/vnd.etsi.tsl+xml")
{
  return "<OtherTSLPointer>" + sdis + "<TSLLocation>http://x/" + territory + "-" + mime.substr(12, 3) +
         "</TSLLocation><AdditionalInformation><OtherInformation><SchemeTerritory>" + territory +
         "</SchemeTerritory></OtherInformation><OtherInformation><MimeType>" + mime +
         "</MimeType></OtherInformation></AdditionalInformation></OtherTSLPointer>";
}

std::string sdis(const std::string& inner) { return "<ServiceDigitalIdentities>" + inner + "</ServiceDigitalIdentities>"; }
// Holds one certificate; several results may be joined inside one identity to give a service more
// than one.
std::string digitalId(const std::string& cert) { return "<DigitalId><X509Certificate>" + Pki::get().b64(cert) + "</X509Certificate></DigitalId>"; }

// schemeHead leaves SchemeInformation and the root element open, so that the pointers can be
// placed inside; both are closed here.
std::string euWith(const std::string& pointers)
{
  return schemeHead("EU", "2099-01-01T00:00:00Z") + "<PointersToOtherTSL>" + pointers +
         "</PointersToOtherTSL></SchemeInformation></TrustServiceStatusList>";
}

// Carries two names in "pl" on purpose: the reader must keep the first one, "Dostawca", and not
// "Drugi".
std::string plWith(const std::string& services)
{
  return nationalList("PL", "<TrustServiceProvider><TSPInformation><TSPName><Name xml:lang=\"pl\">Dostawca</Name>"
                            "<Name xml:lang=\"en\">Provider</Name><Name xml:lang=\"pl\">Drugi</Name></TSPName>"
                            "</TSPInformation><TSPServices>" +
                                services + "</TSPServices></TrustServiceProvider>");
}

// Puts type, status and identity into the XML unchanged, so a case can pass an unknown status,
// surrounding blanks or a broken identity. `extra` follows the starting time and takes supply
// points or extensions.
std::string rawService(const std::string& type, const std::string& status, const std::string& identity,
                       const std::string& extra = "")
{
  return "<TSPService><ServiceInformation><ServiceTypeIdentifier>" + type + "</ServiceTypeIdentifier>" +
         "<ServiceDigitalIdentity>" + identity + "</ServiceDigitalIdentity><ServiceStatus>" + status +
         "</ServiceStatus><StatusStartingTime>2016-07-01T00:00:00Z</StatusStartingTime>" + extra +
         "</ServiceInformation></TSPService>";
}

// `error` selects how a case is judged. When it is null the list must read and `check` is called,
// so `check` must be set; otherwise `check` is not used and may be null. `xml` is a function, so
// each list is built only when its case runs.
struct ReadCase {
  const char* name;
  std::function<std::string()> xml;
  const char* error;  // expected text of the 170 failure; null: the list reads
  std::function<void(const TSL&)> check;
};

class TslRead : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running, so no list is built from missing
  // certificates.
  void SetUp() override { ASSERT_TRUE(Pki::get().ok()) << "openssl could not make the test PKI"; }
};

}  // namespace

// Each case reads one list into a fresh TSL. A refusal must give code 170 and exactly the expected
// text, first from read() and then from readAndVerify().
TEST_F(TslRead, ListShapes)
{
  const std::string b64 = Pki::get().b64("qca");
  const ReadCase cases[] = {
      {"EU list: XML pointers kept, the PDF pointer dropped, a repeated territory keeps the later",
       [] {
         // Four pointers leave two entries. PL comes as XML and as PDF, and only the XML one
         // counts. DE comes twice as XML, first with the "cz" certificate and then with "eu", and
         // the later one replaces the earlier.
         return euWith(pointerWith(sdis("<ServiceDigitalIdentity>" + digitalId("pl") + "</ServiceDigitalIdentity>"), "PL") +
                       pointerWith(sdis("<ServiceDigitalIdentity>" + digitalId("pl") + "</ServiceDigitalIdentity>"), "PL",
                                   "application/pdf") +
                       pointerWith(sdis("<ServiceDigitalIdentity>" + digitalId("cz") + "</ServiceDigitalIdentity>"), "DE") +
                       pointerWith(sdis("<ServiceDigitalIdentity>" + digitalId("eu") + "</ServiceDigitalIdentity>"), "DE"));
       },
       nullptr,
       [](const TSL& t) {
         EXPECT_EQ(t.schemeTerritory, "EU");
         EXPECT_TRUE(t.providers.empty());
         ASSERT_EQ(t.otherTslPointers.size(), 2u);
         // The ending "-vnd" proves that this is the XML pointer; the dropped one would have given
         // "PL-pdf".
         EXPECT_EQ(t.otherTslPointers.at("PL")->location, "http://x/PL-vnd");
         ASSERT_EQ(t.otherTslPointers.at("DE")->certificates.size(), 1u);
         SignedCertificate eu;
         ASSERT_GT(eu.readFromVector(Pki::get().der("eu"), 0), 0);
         // The digest tells which of the two DE pointers was kept: "eu" belongs to the later one.
         EXPECT_EQ(tslCertificateDigest(*t.otherTslPointers.at("DE")->certificates[0]), tslCertificateDigest(eu));
         EXPECT_EQ(t.nextUpdate, "2099-01-01T00:00:00Z");
         EXPECT_EQ(t.listIssueDateTime, "2026-01-01T00:00:00Z");
       }},
      {"a pointer without identities first is skipped; two DigitalIds: only the first is read",
       [] {
         return euWith("<OtherTSLPointer><TSLLocation>http://skip</TSLLocation></OtherTSLPointer>" +
                       pointerWith(sdis("<ServiceDigitalIdentity>" + digitalId("pl") + digitalId("rogue") +
                                        "</ServiceDigitalIdentity>"),
                                   "PL"));
       },
       nullptr,
       [](const TSL& t) {
         ASSERT_EQ(t.otherTslPointers.count("PL"), 1u);
         EXPECT_EQ(t.otherTslPointers.at("PL")->certificates.size(), 1u);
       }},
      {"pointer without TSLLocation", [] { return euWith("<OtherTSLPointer>" + sdis("<ServiceDigitalIdentity>" + digitalId("pl") + "</ServiceDigitalIdentity>") + "</OtherTSLPointer>"); },
       "Nie znaleziono TSLLocation", nullptr},
      {"PointersToOtherTSL holding something else first",
       [] { return euWith("<Other/>"); }, "Nie znaleziono OtherTSLPointer", nullptr},
      {"services: SKI only dropped, withdrawn kept out of the lists, TSS-QC qualified, duplicate certificate once",
       [] {
         // Four services go in and three remain, since the first has no certificate. The last has
         // blanks around its status, which must be trimmed before it is compared, and names the
         // same certificate twice.
         return plWith(rawService(kCaQc, kGranted, "<DigitalId><X509SKI>AAAA</X509SKI></DigitalId>") +
                       rawService(kCaQc, kWithdrawn, digitalId("wd")) +
                       rawService(kTssQc, kGranted, digitalId("tsa")) +
                       rawService(kCaQc, std::string("  ") + kGranted + "\n", digitalId("qca") + digitalId("qca") +
                                  "<DigitalId><X509SubjectName>CN=PL Qualified CA</X509SubjectName></DigitalId>",
                                  "<ServiceSupplyPoints><ServiceSupplyPoint>http://crl/a</ServiceSupplyPoint>"
                                  "<ServiceSupplyPoint>http://crl/b</ServiceSupplyPoint></ServiceSupplyPoints>"));
       },
       nullptr,
       [](const TSL& t) {
         ASSERT_EQ(t.providers.size(), 1u);
         const TSL::TSProvider& p = t.providers.front();
         EXPECT_EQ(p.names.at("pl"), "Dostawca");
         EXPECT_EQ(p.names.at("en"), "Provider");
         ASSERT_EQ(p.services.size(), 3u);
         // With the SKI-only service dropped, the withdrawn one is now first. It stays under its
         // provider with status 2 but is left out of caQcServices, which is why that holds one
         // entry and not two.
         EXPECT_EQ(p.services.front().status, 2);
         EXPECT_EQ(t.caQcServices.size(), 1u);
         ASSERT_EQ(t.qualifiedTsaServices.size(), 1u);
         // Compares addresses: the service must point at the provider object stored in this list,
         // not at a copy.
         EXPECT_EQ(t.qualifiedTsaServices[0]->provider, &p);
         const TSL::TSPService& ca = *t.caQcServices[0];
         // The map is keyed by digest, so the repeated "qca" certificate takes a single entry.
         EXPECT_EQ(ca.certificates.size(), 1u);
         EXPECT_EQ(ca.subjectName, "CN=PL Qualified CA");
         EXPECT_EQ(ca.supplyPoints, (std::vector<std::string>{"http://crl/a", "http://crl/b"}));
       }},
      {"a certificate named by several services, wrapped differently, is one shared object; others stay apart",
       [b64] {
         // Adds a line break after every 76 characters. The text then differs from the first
         // mention of the certificate while the decoded bytes are the same, so sharing cannot rest
         // on comparing the XML text alone.
         std::string wrapped;
         for (std::size_t i = 0; i < b64.size(); ++i)
           wrapped += b64[i] + std::string(i % 76 == 75 ? "\n" : "");
         return plWith(rawService(kCaQc, kGranted, digitalId("qca")) + rawService(kCaPkc, kGranted, digitalId("pkc")) +
                       rawService(kCaQc, kWithdrawn, "<DigitalId><X509Certificate>\n" + wrapped +
                                                         "\n</X509Certificate></DigitalId>" + digitalId("pkc")) +
                       rawService(kTssQc, kGranted, digitalId("tsa") + digitalId("qca")));
       },
       nullptr,
       [](const TSL& t) {
         ASSERT_EQ(t.providers.size(), 1u);
         // Collects the services in document order: s[0] has qca, s[1] has pkc, s[2] is withdrawn
         // with qca and pkc, and s[3] has tsa and qca.
         std::vector<const TSL::TSPService*> s;
         for (const TSL::TSPService& x : t.providers.front().services)
           s.push_back(&x);
         ASSERT_EQ(s.size(), 4u);
         SignedCertificate qca, pkc, tsa;
         ASSERT_GT(qca.readFromVector(Pki::get().der("qca"), 0), 0);
         ASSERT_GT(pkc.readFromVector(Pki::get().der("pkc"), 0), 0);
         ASSERT_GT(tsa.readFromVector(Pki::get().der("tsa"), 0), 0);
         const std::string dq = tslCertificateDigest(qca), dp = tslCertificateDigest(pkc), dt = tslCertificateDigest(tsa);
         // The sizes are asserted before the lookups below, and they also show that sharing an
         // object adds no certificate to a service that did not name it.
         ASSERT_EQ(s[0]->certificates.size(), 1u);
         ASSERT_EQ(s[1]->certificates.size(), 1u);
         ASSERT_EQ(s[2]->certificates.size(), 2u);
         ASSERT_EQ(s[3]->certificates.size(), 2u);
         // Each service keys every certificate by that certificate's own digest.
         for (const TSL::TSPService* x : s)
           for (const auto& kv : x->certificates)
             EXPECT_EQ(kv.first, tslCertificateDigest(*kv.second));
         // Raw pointers are compared from here on, because the point is that the services hold the
         // same object, not equal copies. The pointer is valid only as long as the list that owns
         // the certificate.
         const SignedCertificate* q = s[0]->certificates.at(dq).get();
         EXPECT_EQ(s[2]->certificates.at(dq).get(), q);
         EXPECT_EQ(s[3]->certificates.at(dq).get(), q);
         EXPECT_EQ(s[2]->certificates.at(dp).get(), s[1]->certificates.at(dp).get());
         EXPECT_NE(s[3]->certificates.at(dt).get(), q);
         EXPECT_NE(s[1]->certificates.at(dp).get(), q);
         // Checks the content as well: the shared object must really be the "qca" certificate and
         // not merely the same object everywhere.
         EXPECT_TRUE(q->tbsCertificate.subject == qca.tbsCertificate.subject);
       }},
      {"a certificate read well once, then again with octets after it",
       [b64] {
         // The second text begins with the certificate that was just read well. Having read that
         // one must not let the longer text through: the added octets still have to be refused.
         return plWith(rawService(kCaQc, kGranted, digitalId("qca")) +
                       rawService(kCaQc, kGranted, "<DigitalId><X509Certificate>" + b64 +
                                                       "AAAA</X509Certificate></DigitalId>"));
       },
       "Niepoprawny format certyfikatu", nullptr},
      {"an EU pointer and a later one naming the same certificate share it",
       [] {
         return euWith(pointerWith(sdis("<ServiceDigitalIdentity>" + digitalId("pl") + "</ServiceDigitalIdentity>"), "PL") +
                       pointerWith(sdis("<ServiceDigitalIdentity>" + digitalId("pl") + "</ServiceDigitalIdentity>"), "CZ"));
       },
       nullptr,
       [](const TSL& t) {
         ASSERT_EQ(t.otherTslPointers.size(), 2u);
         ASSERT_EQ(t.otherTslPointers.at("PL")->certificates.size(), 1u);
         ASSERT_EQ(t.otherTslPointers.at("CZ")->certificates.size(), 1u);
         // Sharing also works across pointers of different territories; both hold the one object
         // made for "pl".
         EXPECT_EQ(t.otherTslPointers.at("PL")->certificates[0].get(), t.otherTslPointers.at("CZ")->certificates[0].get());
       }},
      {"an unknown status fails the whole list",
       [] { return plWith(rawService(kCaQc, TSLT_SVC "Svcstatus/undersupervision", digitalId("qca"))); },
       "Nieznany status usługi TSL: " TSLT_SVC "Svcstatus/undersupervision", nullptr},
      {"Base64 with line breaks, blanks and no padding decodes",
       [b64] {
         // Puts a line break and two blanks after every 64 characters, then strips the padding at
         // the end. The reader has to remove the white space and restore the padding before it
         // decodes.
         std::string broken;
         for (std::size_t i = 0; i < b64.size(); ++i) {
           broken += b64[i];
           if (i % 64 == 63)
             broken += "\r\n  ";
         }
         while (!broken.empty() && broken.back() == '=')
           broken.pop_back();
         return plWith(rawService(kCaQc, kGranted, "<DigitalId><X509Certificate>" + broken + "</X509Certificate></DigitalId>"));
       },
       nullptr, [](const TSL& t) { EXPECT_EQ(t.caQcServices.size(), 1u); }},
      {"Base64 that decodes to nothing",
       [] { return plWith(rawService(kCaQc, kGranted, "<DigitalId><X509Certificate> = \n</X509Certificate></DigitalId>")); },
       "Błąd dekodowania B64 certyfikatu", nullptr},
      {"an empty X509Certificate", [] { return plWith(rawService(kCaQc, kGranted, "<DigitalId><X509Certificate/></DigitalId>")); },
       "Błąd dekodowania B64 certyfikatu", nullptr},
      {"a certificate with octets after it",
       [b64] { return plWith(rawService(kCaQc, kGranted, "<DigitalId><X509Certificate>" + b64 + "AAAA</X509Certificate></DigitalId>")); },
       "Niepoprawny format certyfikatu", nullptr},
      {"empty TSLType, Name and TSLLocation read as empty texts; OtherInformation without a child is skipped",
       [] {
         // Written by hand because pointerWith always fills in a location. The empty
         // OtherInformation stands before the ones that carry territory and type, so stopping at
         // it would lose the pointer.
         std::string x = euWith("<OtherTSLPointer>" + sdis("<ServiceDigitalIdentity>" + digitalId("pl") + "</ServiceDigitalIdentity>") +
                                "<TSLLocation/><AdditionalInformation><OtherInformation/><OtherInformation><SchemeTerritory>PL"
                                "</SchemeTerritory></OtherInformation><OtherInformation><MimeType>"
                                "application/vnd.etsi.tsl+xml</MimeType></OtherInformation></AdditionalInformation>"
                                "</OtherTSLPointer>");
         // "</TSLType>" has 10 characters, so b + 10 - a covers the element from its opening tag
         // to the end of its closing tag.
         const std::size_t a = x.find("<TSLType>"), b = x.find("</TSLType>");
         return x.replace(a, b + 10 - a, "<TSLType/>");
       },
       nullptr,
       [](const TSL& t) {
         EXPECT_EQ(t.tslType, "");
         ASSERT_EQ(t.otherTslPointers.count("PL"), 1u);
         EXPECT_EQ(t.otherTslPointers.at("PL")->location, "");
       }},
      {"a service without a status", [] { return plWith("<TSPService><ServiceInformation><ServiceTypeIdentifier>x</ServiceTypeIdentifier></ServiceInformation></TSPService>"); },
       "Brak elementu ServiceStatus", nullptr},
      {"a Name without lang", [] { return nationalList("PL", "<TrustServiceProvider><TSPInformation><TSPName><Name>x</Name></TSPName></TSPInformation><TSPServices/></TrustServiceProvider>"); },
       "Nie znaleziono atrybutu lang w Name", nullptr},
      {"not XML", [] { return std::string("this is <not xml"); }, "Plik wejściowy nie jest dokumentem XML", nullptr},
      {"a document type with entities", [] {
         // If the entity were expanded, the territory would read as "PL". The document must
         // instead be refused with the same text as input that is not XML.
         return std::string("<?xml version=\"1.0\"?><!DOCTYPE TrustServiceStatusList [<!ENTITY e \"PL\">]>"
                            "<TrustServiceStatusList><SchemeInformation><TSLType>t</TSLType>"
                            "<SchemeTerritory>&e;</SchemeTerritory></SchemeInformation></TrustServiceStatusList>");
       }, "Plik wejściowy nie jest dokumentem XML", nullptr},
      {"another root", [] { return std::string("<TrustServiceList/>"); }, "Nie znaleziono  TrustServiceStatusList", nullptr},
      {"no SchemeInformation first", [] { return std::string("<TrustServiceStatusList><X/></TrustServiceStatusList>"); },
       "Nie znaleziono SchemeInformation", nullptr},
      {"no SchemeTerritory", [] { return std::string("<TrustServiceStatusList><SchemeInformation><TSLType/></SchemeInformation></TrustServiceStatusList>"); },
       "Nie znaleziono SchemeTerritory", nullptr},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = c.xml();
    TSL t;
    std::string text;
    // codeOf gives 0 when the call raises no failure; otherwise it gives the failure's code and
    // stores its text.
    const int code = codeOf([&] { t.read(vec(xml)); }, &text);
    if (c.error == nullptr) {
      // Must be fatal: `check` looks into maps and vectors that a list read only in part may not
      // have filled.
      ASSERT_EQ(code, 0) << text;
      c.check(t);
    } else {
      EXPECT_EQ(code, 170);
      EXPECT_EQ(text, c.error);
      // Loading reads the tree its signature check parses, before that
      // check: the same refusal.
      MRVctx ctx;
      // A second, unused object, so that nothing left behind by the failed read() can influence
      // this result.
      TSL loaded;
      std::string loadText;
      EXPECT_EQ(codeOf([&] { loaded.readAndVerify(&ctx, vec(xml)); }, &loadText), 170);
      EXPECT_EQ(loadText, c.error);
    }
  }
}

TEST(TslText, Helpers)
{
  // Blanks at both ends are removed, but a text made of blanks alone comes back unchanged.
  struct Trim {
    const char* in;
    const char* out;
  } trims[] = {{"   ", "   "}, {" x\r\n", "x"}, {"\tab c ", "ab c"}, {"", ""}};
  for (const Trim& t : trims) {
    std::string s = t.in;
    trimString(s);
    EXPECT_EQ(s, t.out) << '"' << t.in << '"';
  }
  std::string s = "aaa";
  // Text just inserted must not be searched again: three letters become six, whereas a search
  // starting over at the replacement would never end.
  replaceAll(s, "a", "aa");
  EXPECT_EQ(s, "aaaaaa");
  s = "abc";
  // An empty search text matches at every position, so it has to leave the string as it is.
  replaceAll(s, "", "x");
  EXPECT_EQ(s, "abc");
  // Equals signs are removed wherever they stand, and padding is then added up to a multiple of
  // four. "AB C\n=D==" leaves four characters and needs none; "ABCDE" leaves five and gets three.
  EXPECT_EQ(removeWhiteChars("AB C\n=D=="), "ABCD");
  EXPECT_EQ(removeWhiteChars("ABCDE"), "ABCDE===");

  // A percent sign is kept only before two hexadecimal digits, so an address already encoded is
  // not encoded twice: "%2F" stays, while "%G4" and a lone "%4" get "%25". Characters that divide
  // an address, such as ? & = and #, are kept, and a byte above 0x7F becomes its escape.
  struct Enc {
    const char* in;
    const char* out;
  } encs[] = {{"http://h/a%2Fb", "http://h/a%2Fb"}, {"a%E4", "a%E4"}, {"a%G4", "a%25G4"}, {"a%4", "a%254"},
              {"a b", "a%20b"}, {"\xC4", "%C4"}, {"a-._~:/Z9", "a-._~:/Z9"},
              {"https://h/get?list=PL&v=2#top", "https://h/get?list=PL&v=2#top"}, {"a\"<>\\^`{|}", "a%22%3C%3E%5C%5E%60%7B%7C%7D"}};
  for (const Enc& e : encs)
    EXPECT_EQ(TSLManager::urlEncode(e.in), e.out) << e.in;

  // Changes the string in place and is stricter than urlEncode, which leaves ':' and '#' alone.
  // Here both are escaped.
  std::string p = "p@ss:w!#$";
  replaceSpecialCharacters(p);
  EXPECT_EQ(p, "p%40ss%3Aw%21%23%24");

  // The result is in seconds since the start of 1970 in UTC, so one day later gives 86400. A text
  // without the final Z, an empty one, or one with anything after the Z gives 0, which callers
  // cannot tell from the epoch itself.
  EXPECT_EQ(TSLManager::parseTime("1970-01-02T00:00:00Z"), 86400);
  EXPECT_EQ(TSLManager::parseTime("2026-01-02T00:00:00"), 0);
  EXPECT_EQ(TSLManager::parseTime(""), 0);
  EXPECT_EQ(TSLManager::parseTime("2026-01-02T00:00:00Zjunk"), 0);

  // Accepted are two capital letters and nothing more. Path characters, small letters, a third
  // letter and even a trailing line break are refused.
  for (const char* ok : {"EU", "PL", "CZ"})
    EXPECT_TRUE(isValidTslTerritory(ok)) << ok;
  for (const char* bad : {"../x", "pl", "EUX", "", "P", "P/", "UK\n"})
    EXPECT_FALSE(isValidTslTerritory(bad)) << bad;
}

// ------------------------------------------------------------ qualifications

namespace {

// The assertion goes in unchecked, so a fault case can pass a word the reader does not know. The
// result may itself be used as `inner` to nest lists.
std::string criteria(const std::string& assertion, const std::string& inner)
{
  return "<CriteriaList assert=\"" + assertion + "\">" + inner + "</CriteriaList>";
}
// Each identifier gets its own PolicyIdentifier, all within one set. Alternatives therefore need
// several sets under "atLeastOne".
std::string policySet(const std::vector<std::string>& ids)
{
  std::string x = "<PolicySet>";
  for (const std::string& i : ids)
    x += "<PolicyIdentifier><Identifier>" + i + "</Identifier></PolicyIdentifier>";
  return x + "</PolicySet>";
}
// Name and value are written as given, so that wrong spellings can reach the reader.
std::string keyUsage(const std::string& name, const std::string& value)
{
  return "<KeyUsage><KeyUsageBit name=\"" + name + "\">" + value + "</KeyUsageBit></KeyUsage>";
}
// The criteria list must follow the qualifiers; the fault cases leave it out by writing the
// element by hand.
std::string qualification(const std::vector<std::string>& qualifiers, const std::string& criteriaList)
{
  std::string x = "<QualificationElement><Qualifiers>";
  for (const std::string& q : qualifiers)
    x += "<Qualifier uri=\"" + q + "\"/>";
  return x + "</Qualifiers>" + criteriaList + "</QualificationElement>";
}
std::string extension(const std::string& elements)
{
  return "<Extension Critical=\"true\"><Qualifications>" + elements + "</Qualifications></Extension>";
}

// Reads a PL list with one CA/QC service carrying `ext`.
void readWith(TSL& t, const std::string& ext)
{
  // A failure passes straight through to the caller, so cases that expect one wrap the call in
  // codeOf.
  t.read(vec(plWith(rawService(kCaQc, kGranted, digitalId("qca"),
                               "<ServiceInformationExtensions>" + ext + "</ServiceInformationExtensions>"))));
}

std::unique_ptr<SignedCertificate> cert(const std::string& name)
{
  auto c = std::make_unique<SignedCertificate>();
  // EXPECT is used because a fatal assertion needs a function returning void. After a failure the
  // caller still gets an object, though not a usable certificate.
  EXPECT_GT(c->readFromVector(Pki::get().der(name), 0), 0) << name;
  return c;
}

}  // namespace

// Checks how criteria are combined when a pattern is met, not met, or cannot be evaluated because
// the certificate lacks the extension.
TEST_F(TslRead, CriteriaAgainstCertificates)
{
  // user: keyUsage nonRepudiation, policy 1.2.3.4, C=PL; tsa: EKU
  // timeStamping, no policies; cz: no keyUsage, no policies.
  struct Case {
    const char* name;
    std::string list;
    const char* certificate;
    bool met;
  };
  // A pattern that cannot be evaluated is left out of the count. With nothing left to count, "all"
  // and "none" are met and "atLeastOne" is not, as the three Description cases show. decipherOnly
  // is bit 8, while the encoded key usage of "user" ends with nonRepudiation, bit 1, so the
  // missing bit reads as clear. In the last case the inner "all" fails on 9.9, which is just what
  // the outer "none" asks for.
  const Case cases[] = {
      {"atLeastOne: the second policy set matches", criteria("atLeastOne", policySet({"9.9.9"}) + policySet({"1.2.3.4"})), "user", true},
      {"atLeastOne: the only policy set is missing", criteria("atLeastOne", policySet({"9.9.9"})), "user", false},
      {"all: a key-usage pattern without a KeyUsage extension is not evaluated", criteria("all", keyUsage("nonRepudiation", "true")), "cz", true},
      {"all: nonRepudiation set", criteria("all", keyUsage("nonRepudiation", "true")), "user", true},
      {"all: digitalSignature required but clear", criteria("all", keyUsage("digitalSignature", "true")), "user", false},
      {"all: a bit past the encoded string counts as clear", criteria("all", keyUsage("decipherOnly", "false")), "user", true},
      {"none: the policy is present", criteria("none", policySet({"1.2.3.4"})), "user", false},
      {"all: an empty policy set is met by any readable policies", criteria("all", "<PolicySet/>"), "user", true},
      {"atLeastOne: an empty policy set without policies is not evaluated", criteria("atLeastOne", "<PolicySet/>"), "tsa", false},
      {"a Description only: all", criteria("all", "<Description>d</Description>"), "user", true},
      {"a Description only: none", criteria("none", "<Description>d</Description>"), "user", true},
      {"a Description only: atLeastOne", criteria("atLeastOne", "<Description>d</Description>"), "user", false},
      {"urn:oid: text matches no policy", criteria("atLeastOne", policySet({"urn:oid:1.2.3.4"})), "user", false},
      {"extended key usage present",
       criteria("all", "<OtherCriteria><ExtendedKeyUsage><KeyPurposeId><Identifier>1.3.6.1.5.5.7.3.8</Identifier>"
                       "</KeyPurposeId></ExtendedKeyUsage></OtherCriteria>"),
       "tsa", true},
      {"extended key usage absent from the extension",
       criteria("all", "<OtherCriteria><ExtendedKeyUsage><KeyPurposeId><Identifier>1.3.6.1.5.5.7.3.9</Identifier>"
                       "</KeyPurposeId></ExtendedKeyUsage></OtherCriteria>"),
       "tsa", false},
      {"subject attribute C present",
       criteria("all", "<OtherCriteria><CertSubjectDNAttribute><AttributeOID><Identifier>2.5.4.6</Identifier>"
                       "</AttributeOID></CertSubjectDNAttribute></OtherCriteria>"),
       "user", true},
      {"subject attribute organizationIdentifier absent",
       criteria("all", "<OtherCriteria><CertSubjectDNAttribute><AttributeOID><Identifier>2.5.4.97</Identifier>"
                       "</AttributeOID></CertSubjectDNAttribute></OtherCriteria>"),
       "user", false},
      {"a nested list decides", criteria("all", criteria("atLeastOne", policySet({"1.2.3.4"}))), "user", true},
      {"a failing nested list under none", criteria("none", criteria("all", policySet({"9.9"}))), "user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSL t;
    std::string text;
    ASSERT_EQ(codeOf([&] { readWith(t, extension(qualification({std::string(kQual) + "QCForESig"}, c.list))); }, &text), 0)
        << text;
    // Guards the index below; the size of q is checked for the same reason.
    ASSERT_EQ(t.caQcServices.size(), 1u);
    const auto& q = t.caQcServices[0]->qualifications;
    ASSERT_EQ(q.size(), 1u);
    auto crt = cert(c.certificate);
    // The criteria are evaluated directly, without the qualifiers, so a wrong result points at the
    // criteria and not at the flags.
    EXPECT_EQ(TSL::QualificationElement::isCriteriaMet(q[0].criteria, *crt), c.met);
  }
}

// Follows the qualifiers from the list to the flags of one service, then to the flags and marks of
// a certificate path.
TEST_F(TslRead, QualifierFlagsFold)
{
  TSL t;
  // A Description gives nothing to evaluate, and "all" over nothing is met, so this matches
  // whatever the certificate is.
  const std::string matchAll = criteria("all", "<Description>any</Description>");
  // The "user" certificate does not have policy 9.9.9, so an element with this list must add no
  // flag.
  const std::string never = criteria("atLeastOne", policySet({"9.9.9"}));
  // Two elements match and one does not. The second Extension holds no Qualifications and must be
  // passed over without failing the list.
  readWith(t, extension(qualification({std::string(kQual) + "QCForESig", "http://example/unlisted"}, matchAll) +
                        qualification({std::string(kQual) + "QCWithQSCD"}, matchAll) +
                        qualification({std::string(kQual) + "NotQualified"}, never)) +
                  "<Extension><Other/></Extension>");
  ASSERT_EQ(t.caQcServices.size(), 1u);
  const TSL::TSPService& s = *t.caQcServices[0];
  ASSERT_EQ(s.qualifications.size(), 3u);
  // The URI the reader does not know is kept as text, giving two URIs, but it sets no flag: only
  // position 5, for QCForESig, is true.
  EXPECT_EQ(s.qualifications[0].qualifierUris.size(), 2u);
  EXPECT_EQ(s.qualifications[0].qualifierFlags, (std::vector<bool>{false, false, false, false, false, true, false}));
  // Starts with all seven flags clear. The two matching elements add position 5 for QCForESig and
  // position 0 for QCWithQSCD; NotQualified adds nothing because its criteria are not met.
  std::vector<bool> flags(7, false);
  s.getQualifiers(flags, *cert("user"));
  EXPECT_EQ(flags, (std::vector<bool>{true, false, false, false, false, true, false}));

  // The path takes the flags for its first certificate, and the service type
  // decides the qualified mark.
  CertificatePath path;
  // The certificate has to be in the path before setTslInfo is called, because the flags are
  // worked out from it.
  path.add(new CertificateItem(*cert("user")));
  path.setTslInfo(&s);
  EXPECT_TRUE(path.hasTslInfo);
  EXPECT_TRUE(path.qualifiedService);
  EXPECT_EQ(path.qualifiers, flags);
}

// A fault in the qualifications of a single service must fail the whole list with code 170, and
// the text must name the element or value at fault.
TEST_F(TslRead, QualificationFaults)
{
  struct Case {
    std::string ext;
    const char* error;
  };
  const std::string q = std::string(kQual) + "QCForESig";
  // Values are compared with their case: "TRUE" and "nonrepudiation" are both refused. An empty
  // CriteriaList or OtherCriteria is a fault, whereas an empty PolicySet is accepted, as the
  // criteria cases above rely on.
  const Case cases[] = {
      {extension(qualification({q}, criteria("all", keyUsage("nonRepudiation", "TRUE")))), "Nieznana wartość KeyUsageBit: TRUE"},
      {extension(qualification({q}, criteria("all", keyUsage("nonrepudiation", "true")))),
       "Nieznana wartość atrybutu name w KeyUsageBit: nonrepudiation"},
      {extension(qualification({q}, criteria("all", "<KeyUsage><KeyUsageBit>true</KeyUsageBit></KeyUsage>"))),
       "Nie znaleziono atrybutu name w KeyUsageBit"},
      {extension(qualification({q}, criteria("any", policySet({"1.2"})))), "Nieznana wartość atrybutu assert w CriteriaList: any"},
      {extension(qualification({q}, "<CriteriaList assert=\"all\"/>")), "Pusty element CriteriaList"},
      {extension(qualification({q}, criteria("all", "<OtherCriteria/>"))), "Pusty OtherCriteria"},
      {extension(qualification({q}, criteria("all", "<PolicySet><Other/></PolicySet>"))), "Nie znaleziono węzła: PolicyIdentifier"},
      {extension("<QualificationElement><Qualifiers><Qualifier/></Qualifiers></QualificationElement>"),
       "Nie znaleziono atrybutu uri w węźle Qualifier"},
      {extension("<QualificationElement><Qualifiers><Qualifier uri=\"x\"/></Qualifiers></QualificationElement>"),
       "Nie znaleziono CriteriaList"},
      {extension("<Other/>"), "Nie znaleziono QualificationElement"},
      {"<NotExtension/>", "Nie znaleziono Extension"},
  };
  for (const Case& c : cases) {
    TSL t;
    std::string text;
    EXPECT_EQ(codeOf([&] { readWith(t, c.ext); }, &text), 170) << c.error;
    EXPECT_EQ(text, c.error);
  }
  // Criteria lists nested without end are refused, not followed.
  std::string deep = policySet({"1.2"});
  // Wraps the policy set in 40 criteria lists, one inside the other. Each is well formed and a
  // single level of nesting is accepted elsewhere, so only the depth can be the cause of the
  // refusal.
  for (int i = 0; i < 40; ++i)
    deep = criteria("all", deep);
  TSL t;
  EXPECT_EQ(codeOf([&] { readWith(t, extension(qualification({q}, deep))); }), 170);
}
