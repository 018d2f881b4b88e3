// Test support of the trusted lists: a small PKI made once by the openssl
// command line (list signers, one of them a CA certificate, listed CAs, TSA
// and OCSP certificates, users and CRLs), builders of EU and national lists
// as XML text, signing with xmlsec1 (which must also verify what it signed),
// and a scope that points the process-wide manager at a fresh database
// directory.
#ifndef TSL_FIXTURE_H
#define TSL_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/api/core/MrvApiException.h"
#include "suite_cli.h"
#include "src/src/tsl/tslmanager.h"

namespace tsltest {

const char kNs[] = "http://uri.etsi.org/02231/v2#";
#define TSLT_SVC "http://uri.etsi.org/TrstSvc/"
const char kCaQc[] = TSLT_SVC "Svctype/CA/QC";
const char kCaPkc[] = TSLT_SVC "Svctype/CA/PKC";
const char kQtst[] = TSLT_SVC "Svctype/TSA/QTST";
const char kTssQc[] = TSLT_SVC "Svctype/TSA/TSS-QC";
const char kOcspQc[] = TSLT_SVC "Svctype/Certstatus/OCSP/QC";
const char kGranted[] = TSLT_SVC "TrustedList/Svcstatus/granted";
const char kWithdrawn[] = TSLT_SVC "TrustedList/Svcstatus/withdrawn";
const char kQual[] = TSLT_SVC "TrustedList/SvcInfoExt/";

// Keys and certificates are files in one scratch directory, named after the short name the script
// gives them: "qca" has qca.key and qca.crt. The accessors paste that name into a shell command,
// so pass only names the script makes.
class Pki {
public:
  // The first call generates all the keys; later calls share them, so a certificate and its digest
  // stay the same for the whole test process.
  static Pki& get()
  {
    static Pki p;
    return p;
  }
  // False when a command of the script failed. The accessors do not look at it, so a test that
  // needs the PKI asserts it first.
  bool ok() const { return m_ok; }
  const suitetest::ScratchDir& dir() const { return m_dir; }
  std::string file(const std::string& name) const { return m_dir.file(name); }
  // Base64 of a certificate's DER, one line.
  std::string b64(const std::string& name) const
  {
    std::string out;
    suitetest::run(m_dir, "openssl x509 -outform DER -in " + name + ".crt | base64 -w0", out);
    return out;
  }
  std::vector<char> der(const std::string& name) const
  {
    std::string out;
    suitetest::run(m_dir, "openssl x509 -outform DER -in " + name + ".crt > " + name + ".der");
    return suitetest::readFile<std::vector<char>>(file(name + ".der"));
  }
  std::vector<char> bytes(const std::string& fileName) const
  {
    return suitetest::readFile<std::vector<char>>(file(fileName));
  }
  // SHA-256 of the DER as 32 raw bytes.
  std::string sha256(const std::string& name) const
  {
    std::string hex;
    suitetest::run(m_dir, "openssl x509 -outform DER -in " + name + ".crt | openssl dgst -sha256 -r | cut -c1-64", hex);
    std::string raw;
    // Two digits make one byte: "0aff" gives 0x0a and 0xff. The limit of 32 and the test of i + 1
    // keep the trailing newline out of the conversion. stoi throws on text that does not start as
    // a hex number.
    for (std::size_t i = 0; i + 1 < hex.size() && raw.size() < 32; i += 2)
      raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return raw;
  }

private:
  Pki()
  {
    // A raw literal, so \n reaches printf unexpanded. set -e stops at the first failing command,
    // and the order matters: extension files and CAs come before the certificates that issue makes
    // from them, and crl.py runs last because it loads the qca, pkc and rogue files. issue takes a
    // name, subject, CA name and extension file. signer leaves $3 unquoted so that the EC key
    // options split into separate arguments. forged.crl bears qca's name as issuer but is signed
    // with the rogue key.
    const std::string script = R"(set -e
printf 'keyUsage=critical,nonRepudiation\ncertificatePolicies=1.2.3.4\nauthorityKeyIdentifier=keyid\n' > user.ext
printf 'keyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\nauthorityKeyIdentifier=keyid\n' > tsa.ext
printf 'keyUsage=critical,digitalSignature\nextendedKeyUsage=OCSPSigning\nauthorityKeyIdentifier=keyid\n' > ocsp.ext
mk() { openssl req -x509 -newkey rsa:2048 -nodes -keyout $1.key -out $1.crt -subj "$2" -days 30 -addext keyUsage=critical,keyCertSign,cRLSign,digitalSignature; }
issue() { openssl req -newkey rsa:2048 -nodes -keyout $1.key -out $1.csr -subj "$2"; openssl x509 -req -in $1.csr -CA $3.crt -CAkey $3.key -CAcreateserial -days 30 -out $1.crt -extfile $4; }
printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n' > signer.ext
signer() { openssl req -new $3 -nodes -keyout $1.key -out $1.csr -subj "$2"; openssl x509 -req -in $1.csr -signkey $1.key -days 30 -out $1.crt -extfile signer.ext; }
signer eu "/C=BE/CN=EU list signer" "-newkey rsa:2048"
signer eu2 "/C=BE/CN=Other EU signer" "-newkey rsa:2048"
signer pl "/C=PL/CN=PL list signer" "-newkey rsa:2048"
signer cz "/C=CZ/CN=CZ list signer" "-newkey ec -pkeyopt ec_paramgen_curve:P-256"
signer rogue "/C=PL/CN=Rogue signer" "-newkey rsa:2048"
# An EU list signer that is a CA certificate (basicConstraints cA true).
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,nonRepudiation,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\n' > casigner.ext
openssl req -new -newkey rsa:2048 -nodes -keyout euca.key -out euca.csr -subj "/C=BE/CN=EU list signing CA"
openssl x509 -req -in euca.csr -signkey euca.key -days 30 -out euca.crt -extfile casigner.ext
mk qca "/C=PL/O=Test/CN=PL Qualified CA"
mk pkc "/C=PL/O=Test/CN=PL Plain CA"
mk wd "/C=PL/O=Test/CN=PL Withdrawn CA"
mk tss "/C=PL/O=Test/CN=PL TSS CA"
mk czca "/C=CZ/O=Test/CN=CZ Qualified CA"
mk usca "/C=US/O=Test/CN=US CA"
mk noc "/O=Test/CN=No country CA"
issue user "/C=PL/CN=Jan Kowalski" qca user.ext
issue user2 "/C=PL/CN=Plain User" pkc user.ext
issue user3 "/C=PL/CN=Withdrawn User" wd user.ext
issue viatss "/C=PL/CN=Via TSS" tss user.ext
issue czuser "/C=CZ/CN=Jan Novak" czca user.ext
issue ususer "/C=US/CN=John" usca user.ext
issue nocuser "/CN=Nobody" noc user.ext
issue tsa "/C=PL/CN=PL TSA" qca tsa.ext
issue ocsp "/C=PL/CN=PL OCSP" qca ocsp.ext
cat > crl.py <<'EOF'
import datetime, sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
def load(n):
    return (x509.load_pem_x509_certificate(open(n + ".crt", "rb").read()),
            serialization.load_pem_private_key(open(n + ".key", "rb").read(), None))
def crl(issuer, key, out):
    now = datetime.datetime.utcnow()
    b = x509.CertificateRevocationListBuilder().issuer_name(issuer.subject)
    b = b.last_update(now - datetime.timedelta(hours=1)).next_update(now + datetime.timedelta(days=7))
    open(out, "wb").write(b.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER))
q, qk = load("qca"); p, pk = load("pkc"); r, rk = load("rogue")
crl(q, qk, "qca.crl"); crl(p, pk, "pkc.crl"); crl(q, rk, "forged.crl")
EOF
/usr/bin/python3 crl.py
)";
    suitetest::writeFile(m_dir.file("make.sh"), script);
    m_ok = suitetest::run(m_dir, "bash make.sh");
  }
  suitetest::ScratchDir m_dir;
  bool m_ok = false;
};

// ---- list builders

struct Service {
  // Tests fill these members by position, as in Service{kCaQc, kGranted, {"qca"}, {}, ""}, so a
  // new member belongs at the end.
  std::string type;
  std::string status = kGranted;
  std::vector<std::string> certs;  // Pki names
  std::vector<std::string> supplyPoints;
  std::string extensions;          // ServiceInformationExtensions content
};

// Values are joined without XML escaping. That lets the extensions carry markup, but a supply
// point containing an ampersand must arrive already escaped. Each certificate costs one openssl
// run.
inline std::string serviceXml(const Service& s)
{
  std::string x = "<TSPService><ServiceInformation><ServiceTypeIdentifier>" + s.type +
                  "</ServiceTypeIdentifier><ServiceName><Name xml:lang=\"en\">svc</Name></ServiceName>"
                  "<ServiceDigitalIdentity>";
  for (const std::string& c : s.certs)
    x += "<DigitalId><X509Certificate>" + Pki::get().b64(c) + "</X509Certificate></DigitalId>";
  x += "</ServiceDigitalIdentity><ServiceStatus>" + s.status +
       "</ServiceStatus><StatusStartingTime>2016-07-01T00:00:00Z</StatusStartingTime>";
  // With no supply points the element is left out altogether, not written empty; the extensions
  // below work the same way.
  if (!s.supplyPoints.empty()) {
    x += "<ServiceSupplyPoints>";
    for (const std::string& p : s.supplyPoints)
      x += "<ServiceSupplyPoint>" + p + "</ServiceSupplyPoint>";
    x += "</ServiceSupplyPoints>";
  }
  if (!s.extensions.empty())
    x += "<ServiceInformationExtensions>" + s.extensions + "</ServiceInformationExtensions>";
  return x + "</ServiceInformation></TSPService>";
}

inline std::string providerXml(const std::string& name, const std::vector<Service>& services)
{
  std::string x = "<TrustServiceProvider><TSPInformation><TSPName><Name xml:lang=\"en\">" + name +
                  "</Name></TSPName></TSPInformation><TSPServices>";
  for (const Service& s : services)
    x += serviceXml(s);
  return x + "</TSPServices></TrustServiceProvider>";
}

// Leaves SchemeInformation and the root element open: nationalList and euList must add their
// content and close both. The Ids "tsl" and "si" written here are the targets of signList's
// references.
inline std::string schemeHead(const std::string& territory, const std::string& nextUpdate)
{
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TrustServiceStatusList xmlns=\"") + kNs +
         "\" Id=\"tsl\"><SchemeInformation Id=\"si\"><TSLVersionIdentifier>5</TSLVersionIdentifier>"
         "<TSLSequenceNumber>1</TSLSequenceNumber>"
         "<TSLType>http://uri.etsi.org/TrstSvc/TrustedList/TSLType/EUgeneric</TSLType>"
         "<SchemeTerritory>" +
         territory + "</SchemeTerritory><ListIssueDateTime>2026-01-01T00:00:00Z</ListIssueDateTime>" +
         "<NextUpdate><dateTime>" + nextUpdate + "</dateTime></NextUpdate>";
}

// The default next update lies far ahead, so a list is current unless the test passes an earlier
// time. Several providerXml results can be joined into the providers text.
inline std::string nationalList(const std::string& territory, const std::string& providers,
                                 const std::string& nextUpdate = "2099-01-01T00:00:00Z")
{
  return schemeHead(territory, nextUpdate) + "</SchemeInformation><TrustServiceProviderList>" + providers +
         "</TrustServiceProviderList></TrustServiceStatusList>\n";
}

struct Pointer {
  std::string territory;
  std::string location;
  // Pki names of the certificates that may sign the list at this location; a test signs that list
  // with one of them when it should be accepted.
  std::vector<std::string> certs;
  std::string mime = "application/vnd.etsi.tsl+xml";
};

// Unlike serviceXml, which puts all certificates into one ServiceDigitalIdentity, this gives each
// certificate its own. MimeType belongs to another namespace, so its prefix is declared on the
// element itself.
inline std::string pointerXml(const Pointer& p)
{
  std::string x = "<OtherTSLPointer><ServiceDigitalIdentities>";
  for (const std::string& c : p.certs)
    x += "<ServiceDigitalIdentity><DigitalId><X509Certificate>" + Pki::get().b64(c) +
         "</X509Certificate></DigitalId></ServiceDigitalIdentity>";
  return x + "</ServiceDigitalIdentities><TSLLocation>" + p.location +
         "</TSLLocation><AdditionalInformation><OtherInformation><SchemeTerritory>" + p.territory +
         "</SchemeTerritory></OtherInformation><OtherInformation><ns3:MimeType "
         "xmlns:ns3=\"http://uri.etsi.org/02231/v2/additionaltypes#\">" +
         p.mime + "</ns3:MimeType></OtherInformation></AdditionalInformation></OtherTSLPointer>";
}

inline std::string euList(const std::vector<Pointer>& pointers, const std::string& nextUpdate = "2099-01-01T00:00:00Z")
{
  std::string x = schemeHead("EU", nextUpdate) + "<PointersToOtherTSL>";
  for (const Pointer& p : pointers)
    x += pointerXml(p);
  return x + "</PointersToOtherTSL></SchemeInformation></TrustServiceStatusList>\n";
}

// ---- signing

enum class RefForm { Whole, RootId, SubElement };

// xmlsec1's enveloped signature of `xml` by the key and certificate `signer`
// (ECDSA for an EC key); empty when it cannot sign or does not verify its
// own output.
inline std::string signList(const std::string& xml, const std::string& signer, bool exclusive = true,
                            RefForm ref = RefForm::Whole)
{
  const Pki& pki = Pki::get();
  std::string keyType;
  // For a named-curve EC key openssl prints an "ASN1 OID" line, which the text of an RSA key
  // lacks. Of the script's list signers only cz has an EC key.
  suitetest::run(pki.dir(), "openssl pkey -in " + signer + ".key -noout -text", keyType);
  const bool ec = keyType.find("ASN1 OID") != std::string::npos;
  const std::string method = ec ? "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256"
                                : "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
  const std::string c14n =
      exclusive ? "http://www.w3.org/2001/10/xml-exc-c14n#" : "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
  // An empty URI covers the whole document, and "#tsl" the root element by its Id. "#si" covers
  // SchemeInformation alone: such a signature verifies although the provider list lies outside it.
  const std::string uri = ref == RefForm::Whole ? "" : ref == RefForm::RootId ? "#tsl" : "#si";
  // A template: xmlsec1 fills in the empty DigestValue, SignatureValue and X509Data. The enveloped
  // transform comes before canonicalization because it takes the Signature element out of the
  // nodes to be digested.
  const std::string sig =
      "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo><ds:CanonicalizationMethod "
      "Algorithm=\"" +
      c14n + "\"/><ds:SignatureMethod Algorithm=\"" + method + "\"/><ds:Reference URI=\"" + uri +
      "\"><ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
      "<ds:Transform Algorithm=\"" +
      c14n +
      "\"/></ds:Transforms><ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
      "<ds:DigestValue/></ds:Reference></ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/>"
      "</ds:KeyInfo></ds:Signature>";
  std::string t = xml;
  // Searching from the end finds the root's closing tag despite the newline after it, and the
  // signature becomes the root's last child. Text without that tag gives an empty result.
  const std::size_t end = t.rfind("</TrustServiceStatusList>");
  if (end == std::string::npos)
    return std::string();
  t.insert(end, sig);
  // One counter for the whole process, as the function is inline: sign1.xml, sign2.xml and so on
  // do not overwrite each other in the shared directory.
  static int serial = 0;
  const std::string base = "sign" + std::to_string(++serial);
  suitetest::writeFile(pki.file(base + ".xml"), t);
  // Without a DTD the parser does not know that Id is an ID attribute, so xmlsec1 is told for both
  // elements that a reference may name. The spaces at the ends separate this from the neighbouring
  // arguments.
  const std::string ids = std::string(" --id-attr:Id ") + kNs + ":TrustServiceStatusList --id-attr:Id " + kNs +
                          ":SchemeInformation ";
  std::string out;
  if (!suitetest::run(pki.dir(), "xmlsec1 --sign --privkey-pem " + signer + ".key," + signer + ".crt" + ids +
                                     "--output " + base + ".signed " + base + ".xml",
                      out))
    return std::string();
  // The signer's certificate can be its own trust anchor because the script makes the list signers
  // self-signed.
  if (!suitetest::run(pki.dir(), "xmlsec1 --verify --trusted-pem " + signer + ".crt" + ids + base + ".signed", out))
    return std::string();
  return suitetest::readFile<std::string>(pki.file(base + ".signed"));
}

// xmlsec1's verdict on a signed list.
inline bool xmlsecVerifies(const std::string& signedXml, const std::string& signer)
{
  const Pki& pki = Pki::get();
  suitetest::writeFile(pki.file("check.xml"), signedXml);
  const std::string ids = std::string(" --id-attr:Id ") + kNs + ":TrustServiceStatusList --id-attr:Id " + kNs +
                          ":SchemeInformation ";
  return suitetest::run(pki.dir(), "xmlsec1 --verify --trusted-pem " + signer + ".crt" + ids + "check.xml");
}

inline std::vector<char> vec(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// The code of a MrvApiException thrown by `f`, 0 when none.
template <class F>
int codeOf(F&& f, std::string* text = nullptr)
{
  // Only MrvApiException is turned into a code; another type passes through to the test. The text
  // is written only when an exception was caught.
  try {
    f();
  } catch (const MrvApiException& e) {
    if (text != nullptr)
      *text = e.what();
    return e.getCode();
  }
  return 0;
}

// Points the manager at a fresh database directory, with the test PKI's EU
// signer configured, and puts everything back at the end.
class ManagerScope {
public:
  ManagerScope()
  {
    TSLManager* m = TSLManager::getInstance();
    m_url = m->getEuListUrl();
    clear();
    m->setMrvDbDir(m_db.path().c_str());
    // The one configured signer is eu, given as raw digest bytes, so a list signed by eu2, euca or
    // rogue comes from a signer the manager was not told of.
    m->setEuListSigners({Pki::get().sha256("eu")});
    // A loopback address, so a test that sets no URL of its own does not go out to the real list.
    m->setEuListUrl("http://127.0.0.1:9/none");
    m->setUseWget(false);
    // A profile read by an earlier test of this process may have left its
    // proxy with the manager: the doubles are reached directly.
    m->getProxy(m_proxy[0], m_proxyPort, m_proxy[1], m_proxy[2]);
    m->setProxy(nullptr, 0, nullptr, nullptr);
  }
  // Runs also when an ASSERT leaves the test early. The URL and proxy return to their saved
  // values, but the directory, signers and wget switch get fixed ones, so do not open a scope
  // inside another: its end would strip the outer one of its settings.
  ~ManagerScope()
  {
    clear();
    TSLManager* m = TSLManager::getInstance();
    m->setMrvDbDir("");
    m->setEuListSigners({});
    m->setEuListUrl(m_url);
    m->setUseWget(false);
    m->setProxy(m_proxy[0].c_str(), m_proxyPort, m_proxy[1].c_str(), m_proxy[2].c_str());
  }
  // Covers just these four territories; a test that loads another must remove it itself. Static,
  // so a test can also empty the manager in mid-scope.
  static void clear()
  {
    for (const char* c : {"EU", "PL", "CZ", "DE"})
      TSLManager::getInstance()->removeTSL(c);
  }
  const suitetest::ScratchDir& db() const { return m_db; }
  std::string tslFile(const std::string& cc) const { return m_db.file("tsl/" + cc + ".xml"); }

private:
  suitetest::ScratchDir m_db;
  std::string m_url;
  std::string m_proxy[3];
  int m_proxyPort = 0;
};

}  // namespace tsltest

#endif
