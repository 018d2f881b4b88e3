// The C interface as a C caller meets it: a C11 program runs the guide's
// operations (openssl checks what it wrote), gcc and g++ compile every public
// header alone as C11 and C++17 with every warning an error, and every entry
// point the guide names or a public header declares is defined unmangled in
// the interface's static libraries.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "example_material.h"
#include "suite_cli.h"
#include "suite_need.h"
#include "src/src/tests/net/http_double_process.h"

namespace {

constexpr char kPassword[] = "c-interface-test-pw";

std::vector<std::string> splitList(const std::string& text, char sep)
{
  std::vector<std::string> items;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, sep);)
    if (!item.empty())
      items.push_back(item);
  return items;
}

using CInterface = examplematerial::Suite<kPassword>;

// Every operation of the table answers as expected; the detached signature
// verifies with openssl over the input and the enveloped message decrypts
// with openssl to the input.
TEST_F(CInterface, OperationsTableFromC)
{
  std::string out;
  const bool ran = sh(std::string("MRV_KEY_PASSWORD=") + kPassword + " '" EXAMPLE_C_INTERFACE_OPS
                      "' user.p12 ca.pem ca.crl user.pem input.bin",
                      out);
  EXPECT_TRUE(ran) << out;
  for (const char* op : {"sign", "verify", "verify-changed", "encrypt", "decrypt", "stream-sign", "time-stamp", "xml",
                         "pdf", "tsl-filename"})
    EXPECT_TRUE(std::regex_search(out, std::regex(std::string("op ") + op + ": rc -?[0-9]+ ok\n"))) << op << "\n"
                                                                                                    << out;
  EXPECT_TRUE(
      sh("openssl cms -verify -binary -inform DER -in ops.p7s -content input.bin -CAfile ca.pem -out /dev/null", out))
      << out;
  EXPECT_TRUE(sh("openssl cms -decrypt -binary -inform DER -in ops.p7m -recip user.pem -inkey user.key "
                 "-out ops.out && cmp ops.out input.bin",
                 out))
      << out;
}

// A caller's process that makes a detached CMS signature with a key file
// maps none of the SOAP, XML, XSLT and ICU libraries: they come in at the
// first XML call, and the XAdES signature made after it in the same process
// holds (openssl and xmlsec1 verify the two signatures).
TEST_F(CInterface, CmsSignatureLoadsNoXmlSoapOrIcuLibrary)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  std::string out;
  const bool ran =
      sh(std::string("MRV_KEY_PASSWORD=") + kPassword + " '" EXAMPLE_C_INTERFACE_LOADS "' user.p12 input.bin", out);
  EXPECT_TRUE(ran) << out;
  EXPECT_NE(std::string::npos, out.find("step cms: ok\n")) << out;
  EXPECT_NE(std::string::npos, out.find("step xades: ok\n")) << out;
  std::map<std::string, std::set<std::string>> mapped;
  const std::regex line("mapped (after-[a-z]+) (\\S+)");
  for (std::sregex_iterator m(out.begin(), out.end(), line), end; m != end; ++m)
    mapped[(*m)[1]].insert((*m)[2]);
  EXPECT_TRUE(mapped["after-cms"].empty()) << out;
  std::set<std::string> kinds;
  for (const std::string& file : mapped["after-xades"])
    kinds.insert(file.substr(0, file.find_first_of(".0123456789")));
  EXPECT_TRUE(kinds.count("libxml") && kinds.count("libicuuc")) << out;
  EXPECT_TRUE(
      sh("openssl cms -verify -binary -inform DER -in cms.p7s -content input.bin -CAfile ca.pem -out /dev/null", out))
      << out;
  EXPECT_TRUE(sh("grep -q SignedProperties xades.xml && xmlsec1 --verify --trusted-pem ca.pem "
                 "--id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties xades.xml",
                 out))
      << out;
}

// A key file's keys end with the wipe of the signing PIN, the logout and an
// authentication with a wrong PIN: the C program finds signing and
// decryption refused with 22 and the PIN listed as needed, then stores the
// PIN, authenticates and signs and decrypts again; the wipe of the other
// types leaves the key open. openssl made the enveloped messages (bare CMS
// and S/MIME) the program decrypts and verifies every signature it made.
TEST_F(CInterface, KeyEndsWithItsPinFromC)
{
  std::string out;
  ASSERT_TRUE(sh("openssl cms -encrypt -binary -aes256 -outform DER -in input.bin -out pin.p7m user.pem"
                 " && openssl cms -encrypt -binary -aes256 -in input.bin -out pin.eml user.pem",
                 out))
      << out;
  std::string program;
  const bool ran = sh(std::string("MRV_KEY_PASSWORD=") + kPassword + " '" EXAMPLE_C_INTERFACE_PIN
                      "' user.p12 pin.p7m pin.eml input.bin",
                      program);
  EXPECT_TRUE(ran) << program;
  const char* rows[] = {"first-signature", "wipe-all", "wipe-signing-token", "logout", "wrong-pin", "wipe-other-types"};
  for (const char* row : rows) {
    EXPECT_NE(std::string::npos, program.find(std::string("row ") + row + ": ok\n")) << row << "\n" << program;
    const std::string file = std::string("pin-") + (std::strcmp(row, "first-signature") == 0 ? "first" : row) + ".p7s";
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in " + file +
                       " -content input.bin -CAfile ca.pem -out /dev/null",
                   out))
        << file << "\n" << out;
  }
}

// One signature's line of the XML results program.
struct XmlResult {
  long message = -1, status = -1, reason = -1, index = 0;
  std::string signer, serial, time;
};

// The lines of `out` by file name; a file without a line is missing.
std::map<std::string, XmlResult> xmlResults(const std::string& out)
{
  static const std::regex line("^(\\S+) sig 0: message (-?[0-9]+) status (-?[0-9]+) reason (-?[0-9]+) signer (.*) "
                               "serial ([0-9A-F-]+) time ([0-9-]+ [0-9:]+) index (-?[0-9]+)$");
  std::map<std::string, XmlResult> results;
  std::istringstream in(out);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (!std::regex_match(text, m, line))
      continue;
    XmlResult& r = results[m[1].str()];
    r.message = std::stol(m[2].str());
    r.status = std::stol(m[3].str());
    r.reason = std::stol(m[4].str());
    r.signer = m[5].str();
    r.serial = m[6].str();
    r.time = m[7].str();
    r.index = std::stol(m[8].str());
  }
  return results;
}

// A C program reads XML verification results through the typed calls only
// (no cast): for our enveloped signature and one xmlsec1 made, each also
// with its signed text changed, the verdicts agree with xmlsec1 --verify
// (accepted: positive, or incomplete only for reason 11; refused: negative,
// reason 5, the digest), and the signer's name, serial number and
// certificate are the ones openssl reads from user.pem. Without a time a
// CRL issued later leaves reason 11 as it is; with the signing time given
// (mrvSetVerifyTime, before that CRL) the valid ones are positive, judged at
// that time.
TEST_F(CInterface, XmlResultsFromCAgreeWithXmlsec1)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  std::string out;
  const std::string program =
      std::string("MRV_KEY_PASSWORD=") + kPassword + " '" EXAMPLE_C_INTERFACE_XML "' user.p12 ca.pem ";
  ASSERT_TRUE(sh(program + "ca.crl sign ours.xml ours-changed.xml", out)) << out;
  ASSERT_TRUE(sh("printf '%s' '<Doc><Data>signed by xmlsec1</Data>"
                 "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                 "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                 "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
                 "<Reference URI=\"\"><Transforms>"
                 "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/></Transforms>"
                 "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/></Reference>"
                 "</SignedInfo><SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature></Doc>' > peer-template.xml"
                 " && xmlsec1 --sign --privkey-pem user.key,user.pem --output peer.xml peer-template.xml"
                 " && sed 's/signed by xmlsec1/change by xmlsec1/' peer.xml > peer-changed.xml"
                 " && ! cmp -s peer.xml peer-changed.xml"
                 " && openssl x509 -in user.pem -outform DER -out user.der",
                 out))
      << out;
  std::string subject, serial;
  ASSERT_TRUE(sh("openssl x509 -in user.pem -noout -subject -nameopt RFC2253 | sed 's/^subject=//'", subject))
      << subject;
  ASSERT_TRUE(sh("openssl x509 -in user.pem -noout -serial | sed 's/^serial=//'", serial)) << serial;
  subject = subject.substr(0, subject.find('\n'));
  serial = serial.substr(0, serial.find('\n'));
  const std::string files[] = {"ours.xml", "ours-changed.xml", "peer.xml", "peer-changed.xml"};
  std::map<std::string, bool> accepted;
  for (const std::string& f : files) {
    accepted[f] = sh("xmlsec1 --verify --trusted-pem ca.pem " + f, out);
    // The material's own rows: xmlsec1 takes the signed files and refuses the changed ones.
    EXPECT_EQ(f.find("changed") == std::string::npos, accepted[f]) << f << "\n" << out;
  }
  std::string later, at;
  // A CRL issued after the user's certificate (and so after the time given below).
  ASSERT_TRUE(
      sh("sleep 1 && openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem -out later.crl 2>&1", later))
      << later;
  ASSERT_TRUE(sh("date -u -d \"$(openssl x509 -noout -startdate -in user.pem | cut -d= -f2)\" +%Y%m%d%H%M%S", at))
      << at;
  at = at.substr(0, at.find('\n'));
  ASSERT_EQ(14u, at.size()) << at;
  const std::string atText = at.substr(0, 4) + "-" + at.substr(4, 2) + "-" + at.substr(6, 2) + " " + at.substr(8, 2) +
                             ":" + at.substr(10, 2) + ":" + at.substr(12, 2);
  const std::string list = " ours.xml ours-changed.xml peer.xml peer-changed.xml";
  struct Run {
    const char* name;
    std::string args;
    bool final;  // a valid signature is positive, not incomplete
  } runs[] = {
      {"CRL of the material", "ca.crl verify" + list, false},
      {"later CRL, no time", "later.crl verify" + list, false},
      {"later CRL, signing time given", "later.crl verify --at " + at + list, true},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    std::string got;
    EXPECT_TRUE(sh(program + run.args, got)) << got;
    EXPECT_NE(std::string::npos, got.find("refusals: ok\n")) << got;
    const std::map<std::string, XmlResult> results = xmlResults(got);
    for (const std::string& f : files) {
      SCOPED_TRACE(f);
      const auto it = results.find(f);
      ASSERT_TRUE(it != results.end()) << got;
      const XmlResult& r = it->second;
      EXPECT_EQ(r.status, r.message);
      if (accepted[f] && run.final) {
        EXPECT_EQ(4, r.status) << "reason " << r.reason;
        EXPECT_EQ(0, r.reason);
      } else if (accepted[f]) {
        EXPECT_EQ(3, r.status) << "reason " << r.reason;
        EXPECT_EQ(11, r.reason);
      } else {
        EXPECT_EQ(2, r.status);
        EXPECT_EQ(5, r.reason);
      }
      EXPECT_EQ(subject, r.signer);
      // The result gives the INTEGER's content octets: a leading zero octet
      // keeps a high first bit positive, which openssl does not print.
      EXPECT_EQ(serial, r.serial.compare(0, 2, "00") == 0 && r.serial.size() > 2 ? r.serial.substr(2) : r.serial);
      EXPECT_TRUE(sh("cmp user.der " + f + ".signer.der", out)) << out;
      // No time-stamp: the signing time is the reference time (index -1),
      // the time given when there is one.
      EXPECT_EQ(-1, r.index);
      if (run.final) {
        EXPECT_EQ(atText, r.time);
      }
    }
  }
}

// The http double of the network tests on 127.0.0.1 (its port the kernel's,
// printed first), serving `openssl ts -reply` with the tsa.cnf of `dir`. It
// runs while its standard input is open; stopped when the object goes, also
// when the test fails.
using TsaDouble = nettest::HttpDoubleProcess;

// One DER element: its tag, where its contents start and how long they are.
struct Der {
  unsigned char tag = 0;
  std::size_t start = 0, header = 0, length = 0;
};

// The element at `at` of `b`; false when it does not fit.
bool derAt(const std::string& b, std::size_t at, Der& e)
{
  if (at + 2 > b.size())
    return false;
  e.tag = static_cast<unsigned char>(b[at]);
  std::size_t n = static_cast<unsigned char>(b[at + 1]);
  std::size_t h = 2;
  if (n & 0x80) {
    const std::size_t k = n & 0x7f;
    if (k == 0 || k > 4 || at + 2 + k > b.size())
      return false;
    n = 0;
    for (std::size_t i = 0; i < k; ++i)
      n = (n << 8) | static_cast<unsigned char>(b[at + 2 + i]);
    h += k;
  }
  if (at + h + n > b.size())
    return false;
  e.start = at;
  e.header = h;
  e.length = n;
  return true;
}

// The signature value and time-stamp token of the first signer of a CMS
// signature whose unsigned attributes hold one: the SignerInfo is the
// constructed element whose last child, [1], holds the attribute, and the
// child before it the signature value.
bool tokenAndSignatureValue(const std::string& b, std::size_t at, std::size_t end, std::string& token,
                            std::string& value)
{
  static const std::string kTokenOid("\x06\x0b\x2a\x86\x48\x86\xf7\x0d\x01\x09\x10\x02\x0e", 13);
  std::vector<Der> children;
  for (std::size_t p = at; p < end;) {
    Der e;
    if (!derAt(b, p, e))
      return false;
    children.push_back(e);
    p = e.start + e.header + e.length;
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Der& c = children[i];
    const std::string body = b.substr(c.start + c.header, c.length);
    if (c.tag == 0xa1 && i > 0 && children[i - 1].tag == 0x04 && body.find(kTokenOid) != std::string::npos) {
      const std::size_t oid = b.find(kTokenOid, c.start + c.header);
      Der set, tok;
      if (!derAt(b, oid + kTokenOid.size(), set) || set.tag != 0x31 || !derAt(b, set.start + set.header, tok))
        return false;
      token = b.substr(tok.start, tok.header + tok.length);
      value = b.substr(children[i - 1].start + children[i - 1].header, children[i - 1].length);
      return true;
    }
    if ((c.tag & 0x20) != 0 && tokenAndSignatureValue(b, c.start + c.header, c.start + c.header + c.length, token,
                                                      value))
      return true;
  }
  return false;
}

// A C11 program goes through each public header's main calls (XML signatures
// and encryption, a visible PDF signature on page 1 and on the last page (-1)
// of a three- and a five-page document, a time-stamp from a loopback
// authority through a time-stamp context while the signing context names no
// server, password encryption, detection, the PIN wipe, the error texts of two
// contexts failing on two threads), checking every
// answer; the peers then accept what it wrote: xmlsec1 the three XML
// signatures, those placed by each form of node expression (xmllint finds
// each under the element its expression named) and the decryption, pdfsig
// and qpdf the PDF, openssl ts the token over the signature value.
TEST_F(CInterface, PeersAcceptWhatTheCProgramWrote)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  SUITE_NEED_PROGRAM("xmllint", "libxml2-utils");
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  SUITE_NEED_PROGRAM("pdfinfo", "poppler-utils");
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  SUITE_NEED_PROGRAM("python3", "python3");
  std::string out;
  // The authority: a certificate of the example CA for time-stamping only.
  ASSERT_TRUE(sh("printf 'keyUsage=critical,digitalSignature\\nextendedKeyUsage=critical,timeStamping\\n' > tsa.ext"
                 " && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout tsa.key"
                 " -subj /CN=example-tsa -out tsa.csr"
                 " && openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -days 30 -extfile tsa.ext -out tsa.pem"
                 " && echo 01 > tsaserial"
                 " && printf '[ tsa ]\\ndefault_tsa = t\\n[ t ]\\ndir = .\\nserial = ./tsaserial\\n"
                 "crypto_device = builtin\\nsigner_cert = ./tsa.pem\\ncerts = ./ca.pem\\nsigner_key = ./tsa.key\\n"
                 "signer_digest = sha256\\ndefault_policy = 1.3.6.1.4.1.32473.1\\ndigests = sha1, sha256, sha384, "
                 "sha512\\naccuracy = secs:1\\nordering = no\\ntsa_name = no\\ness_cert_id_chain = no\\n"
                 "ess_cert_id_alg = sha256\\n' > tsa.cnf",
                 out))
      << out;
  // A one-page PDF, its cross-reference table written by qpdf.
  ASSERT_TRUE(sh("printf '%%PDF-1.4\\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\\n"
                 "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\\n"
                 "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>> endobj\\n"
                 "trailer <</Size 4/Root 1 0 R>>\\n%%%%EOF\\n' > raw.pdf"
                 " && { qpdf raw.pdf in.pdf; test $? -ne 2; } && qpdf --check in.pdf"
                 " && qpdf --empty --pages in.pdf in.pdf in.pdf -- three.pdf"
                 " && qpdf --empty --pages in.pdf in.pdf in.pdf in.pdf in.pdf -- five.pdf"
                 // The artwork: a one-page PDF that draws a line.
                 " && printf '%%PDF-1.4\\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\\n"
                 "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\\n"
                 "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 100 30]/Contents 4 0 R>> endobj\\n"
                 "4 0 obj <</Length 14>> stream\\n0 0 m 9 9 l S\\nendstream endobj\\n"
                 "trailer <</Size 5/Root 1 0 R>>\\n%%%%EOF\\n' > raw-art.pdf"
                 " && { qpdf raw-art.pdf art.pdf; test $? -ne 2; } && qpdf --check art.pdf",
                 out))
      << out;
  TsaDouble tsa(dir_->path());
  ASSERT_GT(tsa.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(tsa.port()) + "/tsa-signed";
  const bool ran = sh(std::string("MRV_KEY_PASSWORD=") + kPassword + " '" EXAMPLE_C_INTERFACE_PEERS
                      "' user.p12 ca.pem ca.crl user.pem '" + url + "' in.pdf art.pdf three.pdf five.pdf",
                      out);
  EXPECT_TRUE(ran) << out;
  for (const char* st : {"xml-enveloped", "xml-enveloping", "xml-detached", "xml-xpath", "xml-encryption",
                         "pdf-visible", "pdf-last-page", "time-stamp", "password", "detection", "pin-wipe",
                         "error-texts", "report-text", "seal", "network-crls", "release"})
    EXPECT_NE(std::string::npos, out.find(std::string("step ") + st + ": ok\n")) << st << "\n" << out;

  for (const char* file : {"enveloped.xml", "enveloping.xml", "detached.xml"})
    EXPECT_TRUE(sh(std::string("xmlsec1 --verify --trusted-pem ca.pem --id-attr:Id Data "
                               "--id-attr:Id http://www.w3.org/2000/09/xmldsig#:Object ") + file,
                   out))
        << file << "\n" << out;
  // The signatures placed by node expressions: each verifies, and its one
  // Signature is a child of the element the expression named.
  const struct {
    const char* file;
    const char* parent;
  } signedNodes[] = {
      {"xpath-xpointer.xml", "d"},   {"xpath-document.xml", "d"},   {"xpath-root.xml", "d"},
      {"xpath-path.xml", "p2"},      {"xpath-local-name.xml", "d"}, {"xpath-predicate.xml", "p1"},
  };
  for (const auto& p : signedNodes) {
    EXPECT_TRUE(sh(std::string("xmlsec1 --verify --trusted-pem ca.pem ") + p.file, out)) << p.file << "\n" << out;
    EXPECT_TRUE(sh(std::string("xmllint --xpath \"concat(count(//*[local-name()='Signature']),'|',"
                               "//*[local-name()='Signature']/../@Id)\" ") + p.file + " > placed.txt", out))
        << p.file << "\n" << out;
    EXPECT_EQ(suitetest::readFile<std::string>(dir_->file("placed.txt")), std::string("1|") + p.parent + "\n")
        << p.file;
  }
  EXPECT_TRUE(sh("xmlsec1 --decrypt --privkey-pem user.key,user.pem --output xmlsec-plain.xml encrypted.xml"
                 " && grep -q '<Secret Id=\"s\">hidden words</Secret>' xmlsec-plain.xml",
                 out))
      << out;
  // Visible, each on its page: qpdf finds the signature field's widget on
  // page 1 of the input and, for page -1, on the last page of each document
  // the one appearance context signed, with an appearance and a rectangle
  // with an area; pdfsig finds the signature valid.
  const std::pair<std::string, std::string> placed[] = {
      {"visible.pdf", "1"}, {"last-of-3.pdf", "3"}, {"last-of-5.pdf", "5"}};
  for (const auto& [file, pages] : placed) {
    EXPECT_TRUE(sh("qpdf --check " + file, out)) << file << "\n" << out;
    std::string widget;
    EXPECT_TRUE(sh("qpdf --json --json-key=acroform --json-key=qpdf " + file +
                       " | python3 -c 'import json, sys\n"
                       "d = json.load(sys.stdin)\n"
                       "for f in d[\"acroform\"][\"fields\"]:\n"
                       "  if f[\"fieldtype\"] == \"/Sig\":\n"
                       "    w = d[\"qpdf\"][1][\"obj:\" + f[\"annotation\"][\"object\"]][\"value\"]\n"
                       "    r = w[\"/Rect\"]\n"
                       "    print(f[\"pageposfrom1\"], \"/AP\" in w, r[2] > r[0] and r[3] > r[1])'",
                   widget))
        << widget;
    EXPECT_EQ(pages + " True True\n", widget) << file;
    EXPECT_TRUE(sh("pdfinfo " + file + " | grep -q -x 'Pages: *" + pages + "'", out)) << file << "\n" << out;
    EXPECT_TRUE(sh("pdfsig " + file + " > pdfsig.txt 2>&1; grep -q 'Signature is Valid' pdfsig.txt", out))
        << file << "\n" << suitetest::readFile<std::string>(dir_->file("pdfsig.txt"));
  }

  std::string token, value;
  ASSERT_TRUE(tokenAndSignatureValue(suitetest::readFile<std::string>(dir_->file("stamped.p7s")), 0,
                                     suitetest::readFile<std::string>(dir_->file("stamped.p7s")).size(), token, value))
      << "no time-stamp token in the signature";
  suitetest::writeFile(dir_->file("token.der"), token);
  suitetest::writeFile(dir_->file("sigvalue.bin"), value);
  EXPECT_TRUE(sh("openssl ts -reply -token_in -in token.der -token_out -text > token.txt"
                 " && alg=$(sed -n 's/^Hash Algorithm: //p' token.txt)"
                 " && d=$(openssl dgst -$alg -r sigvalue.bin | cut -d' ' -f1)"
                 " && openssl ts -verify -token_in -in token.der -digest $d -CAfile ca.pem -untrusted tsa.pem",
                 out))
      << out;
}

// Every public header compiles on its own as strict C11 (gcc) and as C++17
// (g++) (with one declaration of the unit's own, since the entry table's
// header holds macros alone), and so do both C programs; an internal C++ header, which the check
// must refuse, shows that it would catch one. A failure names the header.
TEST(CInterfaceHeaders, CompileAloneAsC11AndCxx17)
{
  SUITE_NEED_PROGRAM("gcc", "gcc");
  SUITE_NEED_PROGRAM("g++", "g++");
  const std::string flags = std::string(" -Wall -Wextra -Werror -pedantic -fsyntax-only -I'") + SUITE_SOURCE_DIR + "' ";
  const std::string gcc = "gcc -std=c11" + flags + "-x c ";
  const std::string gxx = "g++ -std=c++17" + flags + "-x c++ ";
  const std::vector<std::string> headers = splitList(SUITE_API_PUBLIC_HEADERS, ':');
  ASSERT_FALSE(headers.empty());
  for (const std::string& h : headers)
    for (const std::string* compiler : {&gcc, &gxx}) {
      int status = -1;
      const std::string out =
          suitetest::runCommand("printf '#include \"%s\"\\ntypedef int unit;\\n' '" + h + "' | " + *compiler + "- 2>&1",
                                &status);
      EXPECT_EQ(0, status) << h << " does not compile alone (" << compiler->substr(0, compiler->find(' ')) << ")\n"
                           << out;
    }
  for (const char* program :
       {"examples/sign_verify.c", "examples/tests/c_interface_ops.c", "examples/tests/c_interface_peers.c",
        "examples/tests/c_interface_pin.c", "examples/tests/c_interface_xml.c"}) {
    int status = -1;
    const std::string out = suitetest::runCommand(gcc + "'" + SUITE_SOURCE_DIR + "/" + program + "' 2>&1", &status);
    EXPECT_EQ(0, status) << program << "\n" << out;
  }
  int status = -1;
  (void)suitetest::runCommand("printf '#include \"src/api/core/ctxapi_int.h\"\\n' | " + gcc + "- 2>&1", &status);
  EXPECT_NE(0, status) << "a C++ header passed the C check";
}

// The public header `h` as a C caller's preprocessor sees it (gcc -E, C11).
std::string preprocessedHeader(const std::string& h, int* status)
{
  return suitetest::runCommand("printf '#include \"%s\"\\n' '" + h + "' | gcc -std=c11 -E -P -I'" + SUITE_SOURCE_DIR + "' -x c - 2>&1", status);
}

// Every integer type a public header gives a call (an enumeration, or a
// number of a plain type) has its values there as the C caller sees them:
// an enumeration NAMEValues with at least one named value, so that a caller
// never needs to write a bare number for an option, a format or an algorithm.
TEST(CInterfaceHeaders, EveryEnumerationHasItsValues)
{
  SUITE_NEED_PROGRAM("gcc", "gcc");
  const std::regex integerType("typedef\\s+(?:unsigned\\s+)?(?:int|long|short)\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*;");
  std::size_t types = 0;
  for (const std::string& h : splitList(SUITE_API_PUBLIC_HEADERS, ':')) {
    int status = -1;
    const std::string text = preprocessedHeader(h, &status);
    ASSERT_EQ(0, status) << h << "\n" << text;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), integerType); it != std::sregex_iterator(); ++it) {
      const std::string type = (*it)[1].str();
      ++types;
      const std::regex values("enum\\s+" + type + "Values\\s*\\{\\s*[A-Za-z_][A-Za-z0-9_]*\\s*=");
      EXPECT_TRUE(std::regex_search(text, values)) << type << " (seen through " << h << ") has no values";
    }
  }
  // PdfSigAppOption, HashAlgo, SignatureFileFormat, ... as a guard.
  EXPECT_GT(types, 10u);
}

// Every mrv.../mv... function the public headers declare, as the C
// preprocessor sees them (the entry table's rows expanded), with the header
// that declares it.
void publicDeclarations(std::map<std::string, std::string>* out)
{
  const std::regex declaration("\\b((mrv|mv)[A-Za-z0-9_]+)\\s*\\(");
  for (const std::string& h : splitList(SUITE_API_PUBLIC_HEADERS, ':')) {
    int ppStatus = -1;
    const std::string declared = preprocessedHeader(h, &ppStatus);
    ASSERT_EQ(0, ppStatus) << h << "\n" << declared;
    for (auto it = std::sregex_iterator(declared.begin(), declared.end(), declaration); it != std::sregex_iterator();
         ++it)
      out->emplace((*it)[1].str(), h);
  }
  ASSERT_EQ(1u, out->count("mrvInitEx")) << "no declaration found in the headers";
}

// The symbols `nm ARGS FILE` lists, "kind name" a line, as (name, kind).
std::vector<std::pair<std::string, std::string>> symbolsOf(const std::string& args, const std::string& file)
{
  int status = -1;
  const std::string out = suitetest::runCommand("nm " + args + " '" + file + "' 2>/dev/null", &status);
  EXPECT_EQ(0, status) << "nm " << args << " " << file;
  std::vector<std::pair<std::string, std::string>> symbols;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string address, kind, symbol;
    if (fields >> address >> kind >> symbol)
      symbols.emplace_back(symbol, kind);
  }
  return symbols;
}

// The names the guide gives in code (mrv... and mv..., not the working
// functions with the suffix API) and every function each public header
// declares, as the C preprocessor sees it (the entry table's rows expanded),
// are defined in the interface's libraries with C linkage (an unmangled text
// symbol), and none of them has a C++-mangled twin there; every such symbol
// the libraries define is declared by a public header. A failure names the
// symbol and the header that declares it.
TEST(CInterfaceLinkage, EntryPointsAreUnmangled)
{
  SUITE_NEED_PROGRAM("nm", "binutils");
  SUITE_NEED_PROGRAM("gcc", "gcc");
  std::ifstream guide(std::string(SUITE_SOURCE_DIR) + "/docs/c-interface.md");
  ASSERT_TRUE(guide.good());
  std::stringstream text;
  text << guide.rdbuf();
  const std::string doc = text.str();
  // name -> where it is declared or named
  std::map<std::string, std::string> names;
  const std::regex name("\\b(mrv|mv)[A-Z][A-Za-z0-9_]*");
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), name); it != std::sregex_iterator(); ++it) {
    const std::string n = it->str();
    if (n.size() < 3 || n.compare(n.size() - 3, 3, "API") != 0)
      names.emplace(n, "docs/c-interface.md");
  }
  // The guide's own calls, as a guard against a pattern that finds nothing.
  ASSERT_EQ(1u, names.count("mrvInitEx"));
  ASSERT_EQ(1u, names.count("mrvDetachedSignMessageFile"));
  const std::size_t guideNames = names.size();
  std::map<std::string, std::string> declaredBy;
  ASSERT_NO_FATAL_FAILURE(publicDeclarations(&declaredBy));
  std::set<std::string> inHeaders;
  for (const auto& [n, h] : declaredBy) {
    names.emplace(n, h);
    inHeaders.insert(n);
  }
  ASSERT_GT(names.size(), guideNames) << "no declaration found in the headers";
  // The XML signature calls, as a guard that their header is in the set.
  ASSERT_EQ(1u, names.count("mvXmlSign"));

  std::set<std::string> defined;
  std::map<std::string, std::string> mangled;
  for (const std::string& library : splitList(SUITE_INTERFACE_LIBRARIES, ':')) {
    int status = -1;
    const std::string out =
        suitetest::runCommand("nm -g --defined-only '" + library + "' 2>/dev/null", &status);
    ASSERT_EQ(0, status) << library;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string address, kind, symbol;
      if (!(fields >> address >> kind >> symbol) || kind != "T")
        continue;
      defined.insert(symbol);
      std::smatch m;
      static const std::regex cxx("^_Z([0-9]+)((mrv|mv)[A-Za-z0-9_]+)");
      if (std::regex_search(symbol, m, cxx) && std::stoul(m[1]) <= static_cast<unsigned long>(m[2].length()))
        mangled.emplace(m[2].str().substr(0, std::stoul(m[1])), symbol);
    }
  }
  // The other way round: an entry point defined with C linkage that no
  // public header declares (its header left out of the derived set).
  static const std::regex entryName("^(mrv|mv)[A-Za-z0-9_]+$");
  for (const std::string& symbol : defined)
    if (std::regex_match(symbol, entryName))
      EXPECT_EQ(1u, inHeaders.count(symbol)) << symbol << " is defined with C linkage but no public header declares it";
  for (const auto& [n, where] : names) {
    EXPECT_EQ(1u, defined.count(n)) << n << " (" << where << ") is not defined with C linkage";
    const auto twin = mangled.find(n);
    EXPECT_TRUE(twin == mangled.end()) << n << " (" << where << ") is also defined with C++ linkage as "
                                       << (twin == mangled.end() ? "" : twin->second);
  }
}

// The interface's own C++ functions keep the prefix only in the internal
// forms (the working functions ...API and ...Int, the GenericFile forms
// ...GF, and the option accessors the design names), so that no internal
// function can pass for an entry point of the interface: a C caller that
// links a name with the prefix gets a C function of a public header.
TEST(CInterfaceLinkage, InternalFunctionsTakeTheInternalForm)
{
  SUITE_NEED_PROGRAM("nm", "binutils");
  const std::set<std::string> optionAccessors = {"mrvGetCtxOption", "mrvSetCtxOption", "mrvGetGlobalOption",
                                                 "mrvSetGlobalOption"};
  static const std::regex cxx("^_Z([0-9]+)((mrv|mv)[A-Za-z0-9_]+)");
  static const std::regex internalForm("(API|Int|GF)$");
  std::size_t internal = 0;
  std::set<std::string> faults;
  for (const std::string& library : splitList(SUITE_INTERFACE_LIBRARIES, ':'))
    for (const auto& [symbol, kind] : symbolsOf("-g --defined-only", library)) {
      std::smatch m;
      if (!std::regex_search(symbol, m, cxx) || std::stoul(m[1]) > static_cast<unsigned long>(m[2].length()))
        continue;
      const std::string n = m[2].str().substr(0, std::stoul(m[1]));
      if (n.size() < 4 || !std::isupper(static_cast<unsigned char>(n[n[1] == 'v' ? 2 : 3])))
        continue;
      ++internal;
      if (!std::regex_search(n, internalForm) && optionAccessors.count(n) == 0)
        faults.insert(n + " (" + symbol + ", " + kind + ")");
    }
  // mrvGetCACountInt, mrvInstallRootAPI, ... as a guard.
  EXPECT_GT(internal, 100u);
  for (const std::string& f : faults)
    ADD_FAILURE() << "an internal C++ function with the interface's prefix: " << f;
}

// A program built on the interface exports, of the names with the
// interface's prefix, only the C functions of the public headers: nothing of
// the libraries' internals is bound at load time or can be called through
// the program's dynamic symbols.
TEST(CInterfaceLinkage, ProgramsExportOnlyPublicFunctions)
{
  SUITE_NEED_PROGRAM("nm", "binutils");
  SUITE_NEED_PROGRAM("gcc", "gcc");
  std::map<std::string, std::string> declaredBy;
  ASSERT_NO_FATAL_FAILURE(publicDeclarations(&declaredBy));
  static const std::regex prefixed("(^|[^A-Za-z])(mrv|mv)[A-Z]");
  for (const char* program : {EXAMPLE_SIGN_VERIFY, EXAMPLE_SIGN_VERIFY_C, EXAMPLE_C_INTERFACE_OPS,
                              EXAMPLE_C_INTERFACE_PEERS, EXAMPLE_C_INTERFACE_PIN, EXAMPLE_C_INTERFACE_XML}) {
    const auto symbols = symbolsOf("-D --defined-only", program);
    ASSERT_FALSE(symbols.empty()) << program << " has no dynamic symbols (not read)";
    for (const auto& [symbol, kind] : symbols)
      if (std::regex_search(symbol, prefixed))
        EXPECT_TRUE(declaredBy.count(symbol) == 1 && (kind == "T" || kind == "W"))
            << program << " exports " << symbol << " (" << kind << "), not a C function of a public header";
  }
}

}  // namespace
