// XML documents and detached XML signatures through the message operations:
// time-stamping, verifying a detached signature against its data, adding a
// further signer, counter-signing, and the long and archive forms. The time-stamp authority
// is `openssl ts -reply` behind the HTTP double, the signer's status comes
// from an OCSP responder double; xmlsec1 and `openssl ts -verify` judge what
// we write.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "dbconfig.h"
#include "signcert.h"
#include "src/api/messages/addsignapi.h"
#include "src/api/messages/resultapi.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/longformapi.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/xml/xmlroute.h"
#include "src/api/messages/siginfo.h"
#include "src/api/messages/tsapi.h"
#include "src/api/core/optapi_int.h"
#include "src/api/protect/protectapi_int.h"
#include "src/src/tests/net/tsclient_support.h"
#include "suite_cli.h"

// Releases buffers handed out by the message operations and the XML interface. It takes the length
// along with the pointer, so a caller has to keep the length exactly as it was returned. The
// declaration is written by hand and has C linkage, so the linker would not notice if its
// parameters drifted from the definition.
extern "C" int mrvDeleteBuffer(void* buffer, long length) noexcept;

namespace {

using suitetest::Bytes;

// The array carries a terminating NUL that is not part of the signed data, hence `sizeof kData -
// 1` at its uses: 15 characters of text, two control octets and a newline make 18 octets, while
// sizeof gives 19. One octet too many would change the digest and fail each detached check.
const char kData[] = "detached octets\x01\x02\n";

// Writes the canonical ds:SignatureValue and the decoded token of the first
// signature time-stamp.
const char kSplitStamp[] =
    "import base64,sys\n"
    "from lxml import etree\n"
    "d=etree.parse(sys.argv[1])\n"
    "ns={'ds':'http://www.w3.org/2000/09/xmldsig#','x':'http://uri.etsi.org/01903/v1.3.2#'}\n"
    "v=d.find('.//ds:SignatureValue',ns)\n"
    "open(sys.argv[2],'wb').write(etree.tostring(v,method='c14n',exclusive=False,with_comments=False))\n"
    "t=d.find('.//x:SignatureTimeStamp/x:EncapsulatedTimeStamp',ns)\n"
    "open(sys.argv[3],'wb').write(base64.b64decode(t.text))\n";

// Each ds:Signature that is not a counter-signature into its own file
// sigN.xml; prints their count.
const char kSplitSignatures[] =
    "import sys\n"
    "from lxml import etree\n"
    "D='{http://www.w3.org/2000/09/xmldsig#}Signature'\n"
    "C='{http://uri.etsi.org/01903/v1.3.2#}CounterSignature'\n"
    "d=etree.parse(sys.argv[1])\n"
    "s=[e for e in d.iter(D) if e.getparent() is None or e.getparent().tag!=C]\n"
    "for i,e in enumerate(s): open('sig%d.xml'%i,'wb').write(etree.tostring(e))\n"
    "print(len(s))\n";

// One line per ds:Signature in document order: its depth of counter-signing
// (0 for a signature of the document), the number of etsi:CounterSignature
// below it, "ok" when it is a signature of the document or its one
// CountersignedSignature reference names its parent's ds:SignatureValue by
// that element's Id (else "bad"), and its commitment type ("-" for none).
const char kCounterTree[] =
    "import sys\n"
    "from lxml import etree\n"
    "ns={'ds':'http://www.w3.org/2000/09/xmldsig#','x':'http://uri.etsi.org/01903/v1.3.2#'}\n"
    "D='{http://www.w3.org/2000/09/xmldsig#}Signature'\n"
    "C='{http://uri.etsi.org/01903/v1.3.2#}CounterSignature'\n"
    "T='http://uri.etsi.org/01903#CountersignedSignature'\n"
    "def parent(s):\n"
    "  p=s.getparent()\n"
    "  if p is None or p.tag!=C: return None\n"
    "  while p is not None and p.tag!=D: p=p.getparent()\n"
    "  return p\n"
    "for s in etree.parse(sys.argv[1]).iter(D):\n"
    "  depth,p=0,parent(s)\n"
    "  while p is not None: depth,p=depth+1,parent(p)\n"
    "  n=len(s.findall('ds:Object/x:QualifyingProperties/x:UnsignedProperties/x:UnsignedSignatureProperties/"
    "x:CounterSignature/ds:Signature',ns))\n"
    "  ok=True\n"
    "  p=parent(s)\n"
    "  if p is not None:\n"
    "    vid=p.find('ds:SignatureValue',ns).get('Id')\n"
    "    refs=[r for r in s.findall('ds:SignedInfo/ds:Reference',ns) if r.get('Type')==T]\n"
    "    ok=bool(vid) and len(refs)==1 and refs[0].get('URI')=='#'+vid\n"
    "  c=s.findtext('ds:Object/x:QualifyingProperties/x:SignedProperties/x:SignedDataObjectProperties/"
    "x:CommitmentTypeIndication/x:CommitmentTypeId/x:Identifier',default='-',namespaces=ns)\n"
    "  print(depth,n,'ok' if ok else 'bad',c)\n";

// xmlsec1 on the counter-signature number N (from 1, document order); its
// reference names a ds:SignatureValue by Id.
const char kXmlsecCounter[] =
    "xmlsec1 --verify --trusted-pem ca.crt --id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties "
    "--id-attr:Id http://www.w3.org/2000/09/xmldsig#:SignatureValue --node-xpath "
    "\"(//*[local-name()='CounterSignature']/*[local-name()='Signature'])[N]\" ";

// Run in the scratch directory, where ca.crt lies. Without a DTD xmlsec1 does not know that `Id`
// on SignedProperties is an identifier, so the reference to the signed properties would not
// resolve without --id-attr. The string ends in a space because callers append the file name to
// it.
const char kXmlsec[] =
    "xmlsec1 --verify --trusted-pem ca.crt --id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties ";

// Gives a context an in-memory database for the lifetime of this object. It holds the context by
// reference and calls into it from the destructor, so it has to be destroyed before the context
// is.
class MemoryDb {
public:
  explicit MemoryDb(MRVctx& ctx) : m_ctx(ctx)
  {
    // The configuration is a member and not a local because init receives its address; as a member
    // it stays valid until the destructor body, and with it deinit, has run.
    m_config.setAttr("dbtype", "w pamieci");
    m_config.setAttr("dbname", "xmlroutes");
    m_ctx.dbManager.init(&m_config);
    // An EXPECT, since the fatal ASSERT macros return from the function and cannot be used in a
    // constructor. A failure here is recorded but the test body still runs.
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
  }
  ~MemoryDb() { m_ctx.dbManager.deinit(); }

private:
  MRVctx& m_ctx;
  DbConfig m_config;
};

// Turns a library buffer into a string and frees the buffer in the same step, so the pointer is
// dead afterwards and must not be taken twice. The copy goes by length, so embedded zero octets
// survive. `len` must not be negative, as it is cast to an unsigned size.
std::string take(void* buf, long len)
{
  std::string s(static_cast<const char*>(buf), static_cast<std::size_t>(len));
  mrvDeleteBuffer(buf, len);
  return s;
}

// What one of our verifications said: the return code of the call and, for each signature, its
// status and form at the same index. When the call fails both vectors stay empty, which is why
// tests check the size before they read element 0.
struct Verdict {
  // A value the calls are not expected to return, so a verdict that was never filled in cannot be
  // mistaken for success, which is 0.
  int code = -1;
  std::vector<long long> status;
  std::vector<int> form;
};

// googletest builds a new fixture for each test, so each test has its own directory, keys,
// certificates, responder and context. Only the time-stamp authority, reached through
// TsaWorld::get(), is shared. The helpers below work on files with fixed names in the scratch
// directory, so a later call to the same helper overwrites what an earlier one left there.
class XmlRoutes : public ::testing::Test {
protected:
  // The responder needs the path of the scratch directory, which works because `dir` is declared
  // before `ocsp` and members are initialised in order of declaration.
  XmlRoutes() : ocsp(new nettest::HttpDouble(dir.path())) {}

  // Builds the whole signing world in order: keys and certificates on disk, then the context that
  // uses them, then the database. A failed ASSERT leaves SetUp early and googletest then skips the
  // test body, so the tests may rely on all of this being there.
  void SetUp() override
  {
    ASSERT_TRUE(tstest::TsaWorld::get().ready) << "making the authority failed";
    ASSERT_NE(0, ocsp->port());
    net = tstest::TsaWorld::get().context();
    // The responder must already be listening at this point, because its address with the port
    // goes into the authorityInfoAccess extension of the signer's certificate. The three sections
    // are the extensions of the CA, of the responder's certificate and of the signer's.
    suitetest::writeFile(dir.file("ca.cnf"),
                         "[v3ca]\nbasicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\n"
                         "[ocsp]\nextendedKeyUsage=OCSPSigning\n[signer]\nbasicConstraints=CA:FALSE\n"
                         "keyUsage=digitalSignature,nonRepudiation\nauthorityInfoAccess=OCSP;URI:" +
                             ocsp->url("/ocsp") + "\n");
    // One shell chain, so the first failing step fails the assertion. The loop needs its own `||
    // exit 1`, as its status would otherwise be that of the last round alone. Serial 0x71 of the
    // signer comes back as `71` in index.txt and as decimal 113 (7 * 16 + 1) in theirsEnveloped;
    // the three have to change together. In index.txt, V with an empty third field marks the
    // certificate as valid and not revoked.
    ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -subj "
                                    "/CN=routes-ca -days 2 -config ca.cnf -extensions v3ca 2>/dev/null && cp ca.crt "
                                    "ca.pem && openssl x509 -in ca.crt -outform DER -out ca.der && "
                                    "for n in s ocsp; do openssl req -new -newkey rsa:2048 -nodes -keyout $n.key -out "
                                    "$n.csr -subj /CN=routes$n 2>/dev/null || exit 1; done && openssl x509 -req -in "
                                    "s.csr -CA ca.crt -CAkey ca.key -set_serial 0x71 -days 2 -extfile ca.cnf "
                                    "-extensions signer -out s.crt 2>/dev/null && openssl x509 -req -in ocsp.csr -CA "
                                    "ca.crt -CAkey ca.key -set_serial 0x72 -days 2 -extfile ca.cnf -extensions ocsp "
                                    "-out ocsp.pem 2>/dev/null && "
                                    "openssl x509 -in s.crt -outform DER -out s.der && openssl pkcs8 -topk8 -nocrypt "
                                    "-in s.key -outform DER -out s.p8 && printf 'V\\t301231235959Z\\t\\t71\\t"
                                    "unknown\\t/CN=routess\\n' > index.txt"));
    suitetest::writeFile(dir.file("stamp.py"), std::string(kSplitStamp));
    suitetest::writeFile(dir.file("split.py"), std::string(kSplitSignatures));
    suitetest::writeFile(dir.file("tree.py"), std::string(kCounterTree));
    // The detached data also has to lie on disk, since xmlsec1 resolves the relative reference
    // `data.bin` in this directory. The explicit length leaves out the terminating NUL, so the
    // file holds the same octets as the memory forms pass.
    suitetest::writeFile(dir.file("data.bin"), std::string(kData, sizeof kData - 1));
    MRVctx& c = net->ctx;
    const Bytes key = suitetest::readFile(dir.file("s.p8"));
    ASSERT_EQ(0, c.keyManager.loadSoftwareKey(key.data(), key.size()));
    const Bytes der = suitetest::readFile(dir.file("s.der"));
    auto cert = std::make_shared<SignedCertificate>();
    // readFromBuff reports success by a positive result, unlike the calls around it that return 0,
    // so the comparison is with greater than zero.
    ASSERT_GT(cert->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
    c.keyManager.signCert = cert;
    // The scheme is derived from the certificate, so this has to follow its reading.
    c.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
    // The bits are added with `|=`, so flags the context already had stay set.
    c.keyManager.keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
    c.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
    // These fields are set by hand because the fixture itself runs no start-up or log-in call on
    // the context before the operations are tried.
    c.initDone = 1;
    c.authDone = 1;
    c.funAvailable = 0x7;
    const Bytes ca = suitetest::readFile(dir.file("ca.der"));
    auto root = std::make_shared<SignedCertificate>();
    ASSERT_GT(root->readFromBuff(reinterpret_cast<const char*>(ca.data()), static_cast<long>(ca.size()), 0), 0);
    // The signer's and the responder's certificates are issued by this CA. Putting it on the user
    // list gives the context the end of their chain, which the tests rely on when they expect
    // status 4.
    c.keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
    // Made last and declared last among the members, so it is destroyed first, while the context
    // it refers to still exists.
    db.reset(new MemoryDb(c));
  }

  // Kept out of SetUp on purpose of the order in RefusalsKeepTheirCodes, whose first rows need a
  // context without any time-stamp server. Tests that stamp have to call it before they sign with
  // `timeStamp` 1 or use a time-stamping operation.
  void addTsa() { net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa")); }

  // A XAdES document signed through the XML interface: enveloped over an XML
  // document, or detached over data.bin.
  std::string sign(bool detached, int timeStamp)
  {
    // Failures are recorded with EXPECT, because a function that returns a value cannot use
    // ASSERT. The caller gets an empty string when signing or saving failed and has to check for
    // that. `timeStamp` goes to mvXmlSign unchanged: 0 gives a signature without a time-stamp, 1
    // asks for one and so needs addTsa first.
    MVxmlCtx* x = nullptr;
    EXPECT_EQ(0, mvXmlCreateCtx(&x));
    MVxmlDoc* d = nullptr;
    MVxmlRef* ref = nullptr;
    int rc = -1;
    if (detached) {
      // The octets are loaded as binary, not as XML, and referred to by the name of the file
      // written in SetUp. xmlsec1 can then find the same octets under the same reference.
      EXPECT_EQ(0, mvXmlLoadDocMem(x, kData, sizeof kData - 1, "data.bin", XML_DOC_BINARY, &d));
      EXPECT_EQ(0, mvXmlAddDetachedRef(d, "data.bin", &ref));
      // No document and no place are given here, since a detached signature stands alone; the
      // enveloped branch passes the document and an xpointer into it.
      rc = mvXmlSign(&net->ctx, x, nullptr, nullptr, timeStamp);
    } else {
      const char doc[] = "<Doc><Data>routed data</Data></Doc>";
      EXPECT_EQ(0, mvXmlLoadDocMem(x, doc, sizeof doc - 1, "doc.xml", XML_DOC_XML, &d));
      EXPECT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
      rc = mvXmlSign(&net->ctx, x, d, "xpointer(/Doc)", timeStamp);
    }
    EXPECT_EQ(0, rc) << net->report();
    std::string text;
    void* buf = nullptr;
    unsigned long len = 0;
    // Saving is tried only after a successful signature, so `text` stays empty on either failure.
    // `buf` belongs to us once the call returns 0, and take() frees it.
    if (rc == 0 && mvXmlSaveMem(x, &buf, &len) == 0)
      text = take(buf, static_cast<long>(len));
    // Reached on success and on failure alike. The document and reference handles came from this
    // context and are not released one by one, so they must not be used after this line.
    mvXmlFreeCtx(x);
    return text;
  }

  // A XAdES signature made through the XML interface that envelops its data.
  std::string signEnveloping()
  {
    // The data travels inside the signature, so mvXmlSign gets no target document and the
    // signature is the root of the result. As in sign(), an empty string means failure.
    MVxmlCtx* x = nullptr;
    EXPECT_EQ(0, mvXmlCreateCtx(&x));
    MVxmlDoc* d = nullptr;
    MVxmlRef* ref = nullptr;
    const char doc[] = "<Order><Item>enveloped by the signature</Item></Order>";
    EXPECT_EQ(0, mvXmlLoadDocMem(x, doc, sizeof doc - 1, "order.xml", XML_DOC_XML, &d));
    EXPECT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
    const int rc = mvXmlSign(&net->ctx, x, nullptr, nullptr, 0);
    EXPECT_EQ(0, rc) << net->report();
    std::string text;
    void* buf = nullptr;
    unsigned long len = 0;
    if (rc == 0 && mvXmlSaveMem(x, &buf, &len) == 0)
      text = take(buf, static_cast<long>(len));
    mvXmlFreeCtx(x);
    return text;
  }

  // An enveloped signature by `xmlsec1 --sign`: XAdES (signing time and the
  // signer's certificate in signed properties, then `moreSigned` in the
  // signed signature properties and `dataObjects` as the signed data object
  // properties) or plain XML-DSig.
  std::string theirsEnveloped(bool xades, const std::string& moreSigned = "", const std::string& dataObjects = "",
                              std::string* signingTime = nullptr)
  {
    // Fills a template by hand and lets xmlsec1 complete it: the empty DigestValue, SignatureValue
    // and X509Certificate elements are the places xmlsec1 writes to. With `xades` false the last
    // three parameters have no effect on the signature, though `signingTime` is still set. An
    // empty result means that a tool failed, already recorded as a test failure.
    std::string digest;
    std::string now;
    if (!suitetest::run(dir, "openssl dgst -sha256 -binary s.der | openssl base64 -A", digest) ||
        !suitetest::run(dir, "date -u +%Y-%m-%dT%H:%M:%SZ", now)) {
      ADD_FAILURE() << digest << now;
      return {};
    }
    // `date` ends its output with a newline. Left in, it would become part of the SigningTime
    // element and of the text handed to the caller for comparison.
    auto trim = [](std::string& t) {
      while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    };
    trim(digest);
    trim(now);
    // The caller needs the very text that was signed; asking the clock again later could give
    // another second.
    if (signingTime != nullptr)
      *signingTime = now;
    const std::string sha256 = "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>";
    // The empty URI covers the whole document, which contains the signature itself. The
    // enveloped-signature transform takes the signature out before the digest is made; without it,
    // writing the SignatureValue would change the digested data and the signature could not
    // verify.
    std::string t =
        "<Doc><Data>signed by the other tool</Data><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
        "Id=\"xs1\"><ds:SignedInfo><ds:CanonicalizationMethod "
        "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><ds:SignatureMethod "
        "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/><ds:Reference URI=\"\"><ds:Transforms>"
        "<ds:Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/></ds:Transforms>" +
        sha256 + "<ds:DigestValue/></ds:Reference>";
    // The second reference is what makes the XAdES properties signed. Its `#xsp` must match the Id
    // given to SignedProperties further down.
    if (xades)
      t += "<ds:Reference URI=\"#xsp\" Type=\"http://uri.etsi.org/01903#SignedProperties\">" + sha256 +
           "<ds:DigestValue/></ds:Reference>";
    t += "</ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data><ds:X509Certificate/></ds:X509Data>"
         "</ds:KeyInfo>";
    // The certificate digest is filled in here because xmlsec1 does not compute it: it is ordinary
    // content of the signed properties, not a digest of a reference. The schema fixes the order of
    // the children, so `moreSigned` has to bring policy, place and role in that order after the
    // certificate. The data object properties are left out when empty.
    if (xades)
      t += "<ds:Object><xades:QualifyingProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\" "
           "Target=\"#xs1\"><xades:SignedProperties Id=\"xsp\"><xades:SignedSignatureProperties>"
           "<xades:SigningTime>" + now + "</xades:SigningTime><xades:SigningCertificate><xades:Cert>"
           "<xades:CertDigest>" + sha256 + "<ds:DigestValue>" + digest + "</ds:DigestValue></xades:CertDigest>"
           "<xades:IssuerSerial><ds:X509IssuerName>CN=routes-ca</ds:X509IssuerName><ds:X509SerialNumber>113"
           "</ds:X509SerialNumber></xades:IssuerSerial></xades:Cert></xades:SigningCertificate>" + moreSigned +
           "</xades:SignedSignatureProperties>" +
           (dataObjects.empty() ? std::string()
                                : "<xades:SignedDataObjectProperties>" + dataObjects +
                                      "</xades:SignedDataObjectProperties>") +
           "</xades:SignedProperties></xades:QualifyingProperties></ds:Object>";
    t += "</ds:Signature></Doc>";
    suitetest::writeFile(dir.file("theirs-tmpl.xml"), t);
    std::string log;
    // The key file is followed by the certificate, which is how xmlsec1 gets what it writes into
    // X509Certificate. Standard error is merged into `log`, so a failure shows its reason.
    if (!suitetest::run(dir, "xmlsec1 --sign --privkey-pem s.key,s.crt --id-attr:Id "
                             "http://uri.etsi.org/01903/v1.3.2#:SignedProperties --output theirs.xml "
                             "theirs-tmpl.xml 2>&1", log)) {
      ADD_FAILURE() << log;
      return {};
    }
    return suitetest::readFile<std::string>(dir.file("theirs.xml"));
  }

  // The counter-signature tree of `text` as tree.py prints it.
  std::string counterTree(const std::string& text)
  {
    // When the script fails, the failure is recorded and whatever it printed is returned, so the
    // caller's comparison with the expected tree fails as well instead of ending the test here.
    suitetest::writeFile(dir.file("tree.xml"), text);
    std::string out;
    if (!suitetest::run(dir, "/usr/bin/python3 tree.py tree.xml", out))
      ADD_FAILURE() << out;
    return out;
  }

  // xmlsec1 on the first `count` counter-signatures of `text`.
  bool xmlsecCounterSignatures(const std::string& text, int count, std::string& log)
  {
    // Stops at the first counter-signature that does not verify. It does not notice that a
    // document holds more than `count` of them; the number is pinned by the comparison with
    // counterTree that goes with each use.
    suitetest::writeFile(dir.file("cs.xml"), text);
    for (int i = 1; i <= count; ++i) {
      std::string command(kXmlsecCounter);
      // The command is copied afresh in each round, as the replacement uses up the placeholder.
      // For i = 2 the XPath ends in `)[2]`; the brackets around the path make the number count
      // through the whole document and not within each parent.
      command.replace(command.find("[N]"), 3, "[" + std::to_string(i) + "]");
      if (!suitetest::run(dir, command + "cs.xml 2>&1", log)) {
        log = "counter-signature " + std::to_string(i) + ": " + log;
        return false;
      }
    }
    return true;
  }

  // Our verdict on an enveloped document, one entry per signature.
  Verdict oursEnveloped(const std::string& text)
  {
    // Goes through the XML interface and not a message operation, and accepts 0 as the only good
    // code, so for other codes the vectors stay empty even if a result was made.
    Verdict v;
    MVxmlCtx* y = nullptr;
    EXPECT_EQ(0, mvXmlCreateCtx(&y));
    MVxmlDoc* s = nullptr;
    EXPECT_EQ(0, mvXmlLoadDocMem(y, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
    MsgInfoXml* info = nullptr;
    v.code = mvXmlVerify(&net->ctx, y, s, nullptr, &info);
    if (v.code == 0)
      collect(info, v);
    // The result refers to the context, so it has to go first. Deleting a null pointer is allowed,
    // which covers a verification that made no result.
    delete info;
    mvXmlFreeCtx(y);
    return v;
  }

  // Our verdict on a detached signature through the message operation.
  Verdict oursDetached(const std::string& data, const std::string& sig)
  {
    // Unlike oursEnveloped, this does not require code 0: a signature whose data do not match
    // still gives a result, and its status tells what happened.
    Verdict v;
    MsgInfo* info = nullptr;
    v.code = mrvVerifyDetachedSignatureMemAPI(&net->ctx, data.data(), static_cast<long>(data.size()), sig.data(),
                                              static_cast<long>(sig.size()), &info);
    // In these tests a code of at most 10 means that the operation came to a result, with the
    // verdict in each signature's status, while a higher code is an error. The null check is
    // needed as well, as the code alone does not show that a result was made.
    if (v.code <= 10 && info != nullptr)
      collect(info, v);
    (void)mrvDeleteObjectAPI(info);
    return v;
  }

  // Takes both kinds of result, since MsgInfoXml converts to MsgInfo. Status and form are appended
  // in the same round, which keeps their indexes in step.
  static void collect(MsgInfo* info, Verdict& v)
  {
    // Positions are turned into lookup keys by FindIndex; GetAt is not given the running number
    // itself. The entries stay the property of the result and are only read here.
    for (int i = 0; i < info->GetCount(); ++i) {
      SigInfo* si = MsgInfo::GetAt(info->FindIndex(i));
      v.status.push_back(si->status);
      v.form.push_back(static_cast<int>(si->form));
    }
  }

  // xmlsec1 on every signature of `text` (detached data beside it); their
  // count. An enveloped signature is judged in its document.
  int xmlsecAll(const std::string& text, std::string& log, bool enveloped = false)
  {
    // Returns the number of signatures that verified, -1 when splitting failed and -2 when xmlsec1
    // refused one, so callers compare with the exact count. With `enveloped` the answer is 1 for
    // the signature xmlsec1 picks, the first in the document, and not a count. Such a signature
    // must not be split off, because its empty reference covers the document around it.
    suitetest::writeFile(dir.file("all.xml"), text);
    if (enveloped)
      return suitetest::run(dir, std::string(kXmlsec) + "all.xml 2>&1", log) ? 1 : -2;
    std::string count;
    // Old sigN.xml files are removed first, so a file left by an earlier call cannot stand in for
    // a signature missing from this text.
    if (!suitetest::run(dir, "rm -f sig*.xml && /usr/bin/python3 split.py all.xml", count))
      return -1;
    // The script prints the count and a newline, and atoi stops at the newline. A document without
    // signatures gives 0, which fails the callers' comparison.
    const int n = std::atoi(count.c_str());
    for (int i = 0; i < n; ++i) {
      if (!suitetest::run(dir, std::string(kXmlsec) + "sig" + std::to_string(i) + ".xml 2>&1", log))
        return -2;
    }
    return n;
  }

  // `openssl ts -verify` on the first signature time-stamp of `text`.
  bool tokenVerifies(const std::string& text, std::string& log)
  {
    // A XAdES signature time-stamp covers the canonical SignatureValue element, not the decoded
    // signature octets. stamp.py therefore writes that element out, its SHA-256 is taken here, and
    // openssl compares it with the imprint in the token.
    const tstest::TsaWorld& w = tstest::TsaWorld::get();
    suitetest::writeFile(dir.file("t.xml"), text);
    std::string digest;
    if (!suitetest::run(dir, "/usr/bin/python3 stamp.py t.xml value.c14n token.der && "
                             "openssl dgst -sha256 -r value.c14n", digest))
      return false;
    // With -r openssl prints the digest, a space and the file name, so the text up to the first
    // space is the digest: 64 hexadecimal digits for the 32 octets of SHA-256. Anything of another
    // length is rejected before it gets into the next command.
    digest = digest.substr(0, digest.find(' '));
    // -token_in says that the input is a bare token, as XAdES embeds it, and not a whole
    // time-stamp response. The root is the trust anchor, and the authority's certificate is only
    // offered for building the chain.
    return digest.size() == 64 &&
           suitetest::run(dir, "openssl ts -verify -digest " + digest + " -in token.der -token_in -CAfile " +
                                   w.file("root.pem") + " -untrusted " + w.file("tsa.pem") + " 2>&1", log);
  }

  // The order of these members matters in both directions. The directory comes first because the
  // responder works in it, and destruction runs backwards: database, context, responder,
  // directory.
  suitetest::ScratchDir dir;
  // A pointer and not a plain member so that a test can stop the responder halfway, as
  // LongAndArchiveForms does.
  std::unique_ptr<nettest::HttpDouble> ocsp;
  std::unique_ptr<nettest::NetContext> net;
  std::unique_ptr<MemoryDb> db;
};

const std::string kDataText(kData, sizeof kData - 1);

// A verified XAdES signature lists its signed properties, one of each kind
// in the order of the kinds, with their texts: the signing time and the
// signer's certificate digest as the other tool wrote them, the commitment
// type by its name in the language asked for, the implied policy, and the
// place, role and first data object format as the signature carries them.
TEST_F(XmlRoutes, SignedPropertiesOfAnXmlSignatureAreListed)
{
  // These fragments use the prefix `xades:` without declaring it; it is bound in the template they
  // are inserted into. The report gives back the elements as they stand in the signature, so the
  // expected texts below carry the same prefix.
  const std::string place = "<xades:SignatureProductionPlace><xades:City>Gdańsk</xades:City>"
                            "<xades:CountryName>PL</xades:CountryName></xades:SignatureProductionPlace>";
  const std::string role = "<xades:SignerRole><xades:ClaimedRoles><xades:ClaimedRole>Kierownik</xades:ClaimedRole>"
                           "</xades:ClaimedRoles></xades:SignerRole>";
  const std::string format = "<xades:DataObjectFormat ObjectReference=\"#r1\"><xades:MimeType>text/xml"
                             "</xades:MimeType></xades:DataObjectFormat>";
  const std::string second = "<xades:DataObjectFormat ObjectReference=\"#r2\"><xades:MimeType>image/png"
                             "</xades:MimeType></xades:DataObjectFormat>";
  const std::string commitment =
      "<xades:CommitmentTypeIndication><xades:CommitmentTypeId><xades:Identifier>"
      "http://uri.etsi.org/01903/v1.2.2#ProofOfOrigin</xades:Identifier></xades:CommitmentTypeId>"
      "<xades:AllSignedDataObjects/></xades:CommitmentTypeIndication>";
  std::string now;
  // The commitment comes after the two formats in the document, but is expected at index 2 of the
  // list, ahead of them. That shows the list follows the order of the kinds and not that of the
  // document.
  const std::string signedText = theirsEnveloped(
      true,
      "<xades:SignaturePolicyIdentifier><xades:SignaturePolicyImplied/></xades:SignaturePolicyIdentifier>" + place +
          role,
      format + second + commitment, &now);
  ASSERT_FALSE(signedText.empty());
  std::string hex;
  // The report writes the digest in upper case, so the expected text is converted. The pipeline
  // leaves a newline after the 64 digits, which the resize to 64 cuts off.
  ASSERT_TRUE(suitetest::run(dir, "openssl dgst -sha256 -r s.der | cut -d' ' -f1 | tr a-f A-F", hex)) << hex;
  hex.resize(64);
  // 2027-01-02T10:11:12Z as the report writes times.
  const std::string when = now.substr(0, 4) + "." + now.substr(5, 2) + "." + now.substr(8, 2) + " " +
                           now.substr(11, 8);

  suitetest::writeFile(dir.file("props.xml"), signedText);
  MsgInfo* info = nullptr;
  const int rc = mrvUnprotectMessageFileAPI(&net->ctx, dir.file("props.xml").c_str(),
                                            dir.file("content.bin").c_str(), &info);
  ASSERT_LE(rc, 10) << net->report();
  ASSERT_NE(nullptr, info);
  ASSERT_EQ(1, info->GetCount());
  // `sig` points into `info`, so the result is deleted only at the end of the test, after the last
  // attribute has been read.
  SigInfo* sig = MsgInfo::GetAt(info->FindIndex(0));
  // Status 4 is what these tests expect of a signature that verifies; 2 is expected where the
  // signed data differ.
  EXPECT_EQ(4, sig->status) << net->report();

  struct Case {
    long lang;
    SignedAttributeType type;
    std::string text;  // exact, or (contains) a part of it
    bool exact;
  };
  const Case cases[] = {
      {1, SIGATTR_XADES_SIGNING_TIME, when, true},
      {1, SIGATTR_XADES_SIGNING_CERTIFICATE, "Certificate digest: " + hex + " (HEX)", true},
      {1, SIGATTR_XADES_COMMITMENT_TYPE, "Proof of origin", true},
      {1, SIGATTR_XADES_SIGNATURE_POLICY, "nieokreślona wprost (implied)", true},
      {1, SIGATTR_XADES_PRODUCTION_PLACE, "<xades:City>Gdańsk</xades:City>", false},
      {1, SIGATTR_XADES_SIGNER_ROLE, "<xades:ClaimedRole>Kierownik</xades:ClaimedRole>", false},
      {1, SIGATTR_XADES_DATA_OBJECT_FORMAT, "<xades:MimeType>text/xml</xades:MimeType>", false},
  };
  // Starts at -1 so that a call that returned 0 without writing the count would still fail the
  // next assertion. That assertion also keeps `cases[i]` below within its bounds.
  long count = -1;
  ASSERT_EQ(0, mrvGetSignatureSignedAttributesCount(sig, &count));
  ASSERT_EQ(static_cast<long>(std::size(cases)), count);
  for (long i = 0; i < count; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.type);
    SignedAttributeType type = SIGATTR_UNKNOWN;
    void* value = nullptr;
    long valueLen = 0;
    ASSERT_EQ(0, mrvGetSignatureSignedAttribute(sig, i, &type, c.lang, &value, &valueLen));
    ASSERT_GT(valueLen, 0);
    // The returned length counts the terminating NUL: `Proof of origin` has 15 characters and
    // comes with length 16. The text is therefore one shorter, but the buffer has to be released
    // with the full length.
    const std::string text(static_cast<const char*>(value), static_cast<std::size_t>(valueLen - 1));
    // Has to come before the release on the next line. It is also what allows the language checks
    // below to treat the value as a C string.
    EXPECT_EQ('\0', static_cast<const char*>(value)[valueLen - 1]);
    mrvDeleteBuffer(value, valueLen);
    EXPECT_EQ(c.type, type);
    if (c.exact)
      EXPECT_EQ(c.text, text);
    else
      EXPECT_NE(std::string::npos, text.find(c.text)) << text;
    if (type == SIGATTR_XADES_DATA_OBJECT_FORMAT)
      EXPECT_EQ(std::string::npos, text.find("image/png")) << "only the first data object format is kept";
  }
  // The other languages name the commitment in their own words.
  const std::pair<long, const char*> commitments[] = {
      {0, "Potwierdzenie pochodzenia (Proof of origin)"},
      {2, "Доказ походження (Proof of origin)"},
      {3, "Доказательство происхождения (Proof of origin)"},
  };
  for (const auto& [lang, name] : commitments) {
    SignedAttributeType type = SIGATTR_UNKNOWN;
    void* value = nullptr;
    long valueLen = 0;
    // Index 2 is the commitment type, as fixed by the table above. In these languages the name is
    // followed by the English one in brackets, whereas language 1 gives the English name alone.
    ASSERT_EQ(0, mrvGetSignatureSignedAttribute(sig, 2, &type, lang, &value, &valueLen));
    EXPECT_STREQ(name, static_cast<const char*>(value));
    mrvDeleteBuffer(value, valueLen);
  }
  SignedAttributeType type = SIGATTR_UNKNOWN;
  void* value = nullptr;
  long valueLen = 0;
  // The index is one past the end: with seven entries 0 to 6 are valid and 7 is refused. Code 20
  // is also the one CounterSignatureRefusals expects when no signature is given.
  EXPECT_EQ(20, mrvGetSignatureSignedAttribute(sig, count, &type, 1, &value, &valueLen));
  EXPECT_EQ(0, mrvDeleteObjectAPI(info));
}

TEST_F(XmlRoutes, TimeStampingAddsAVerifyingToken)
{
  addTsa();
  enum Entry { kMessage, kDetached };
  struct Row {
    const char* what;
    Entry entry;
    bool detachedInput;
    bool base64;
  };
  const Row rows[] = {
      {"signed document", kMessage, false, false},
      {"signed document as Base64 text", kMessage, false, true},
      {"detached signature", kDetached, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Signed without a time-stamp, so the token found afterwards can only come from the operation
    // under test.
    std::string in = sign(r.detachedInput, 0);
    ASSERT_FALSE(in.empty());
    if (r.base64) {
      suitetest::writeFile(dir.file("plain.xml"), in);
      // The encoded text replaces the XML in `in`. The operation has to recognise it by its
      // content, as nothing in the call says that it is Base64.
      ASSERT_TRUE(suitetest::run(dir, "openssl base64 -in plain.xml", in));
    }
    void* buf = nullptr;
    long len = 0;
    const int rc = r.entry == kMessage
                       ? mrvTimeStampMessageMemAPI(&net->ctx, nullptr, in.data(), static_cast<long>(in.size()), &buf,
                                                   &len)
                       : mrvTimeStampDetachedSignatureMemAPI(&net->ctx, nullptr, in.data(),
                                                             static_cast<long>(in.size()), &buf, &len);
    ASSERT_EQ(0, rc) << net->report();
    std::string out = take(buf, len);
    if (r.base64) {
      // Walks through the lines of the output. A carriage return before the newline is not counted
      // towards the length, and `end > at` keeps an empty line from reading the octet before it. A
      // last line without a newline ends at the end of the text, and the step to `end + 1` then
      // ends the loop.
      for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos)
          end = out.size();
        const std::size_t cr = end > at && out[end - 1] == '\r' ? 1 : 0;
        ASSERT_LE(end - at - cr, 64u) << "a Base64 line is longer than 64";
      }
      suitetest::writeFile(dir.file("b64.txt"), out);
      // Base64 input must give Base64 output. Decoding it back into `out` lets the checks below
      // treat all rows alike.
      ASSERT_TRUE(suitetest::run(dir, "openssl base64 -d -in b64.txt", out));
    }
    std::string log;
    EXPECT_EQ(1, xmlsecAll(out, log, !r.detachedInput)) << log << "\n" << out;
    EXPECT_TRUE(tokenVerifies(out, log)) << log;
    const Verdict v = r.detachedInput ? oursDetached(kDataText, out) : oursEnveloped(out);
    ASSERT_EQ(0, v.code) << net->report();
    ASSERT_EQ(1u, v.status.size());
    EXPECT_EQ(4, v.status[0]) << net->report();
    // Form 5 is a signature with a signature time-stamp; the same signature without one has form
    // 4.
    EXPECT_EQ(5, v.form[0]);
  }
}

TEST_F(XmlRoutes, DetachedSignatureVerifiesAgainstItsData)
{
  const std::string ours = sign(true, 0);
  ASSERT_FALSE(ours.empty());
  // A plain signature made by xmlsec1 over the same file.
  suitetest::writeFile(
      dir.file("tmpl.xml"),
      std::string("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                  "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                  "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
                  "<Reference URI=\"data.bin\"><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
                  "<DigestValue/></Reference></SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/>"
                  "</X509Data></KeyInfo></Signature>"));
  std::string log;
  // The template lies in the same directory as data.bin, which is how xmlsec1 finds the data of
  // the relative reference when it signs.
  ASSERT_TRUE(suitetest::run(dir, "xmlsec1 --sign --privkey-pem s.key,s.crt --output xs.xml tmpl.xml 2>&1", log))
      << log;
  const std::string theirs = suitetest::readFile<std::string>(dir.file("xs.xml"));
  suitetest::writeFile(dir.file("ours.xml"), ours);
  // One octet differs, 03 in place of 02, and the length is the same, so nothing but the digest
  // can tell the two files apart.
  suitetest::writeFile(dir.file("changed.bin"), "detached octets\x01\x03\n");
  ASSERT_TRUE(suitetest::run(dir, "openssl base64 -in ours.xml -out ours.b64", log)) << log;
  // Detached data that is itself XML, signed as its octets by xmlsec1.
  suitetest::writeFile(dir.file("data.xml"), std::string("<Order  id='7'>\n  <Item>one</Item>\n</Order>\n"));
  std::string xmlTmpl = suitetest::readFile<std::string>(dir.file("tmpl.xml"));
  // Both names have eight characters, so the same template serves for the XML data. The search has
  // to succeed: replace throws when it is given the position of a failed find.
  xmlTmpl.replace(xmlTmpl.find("data.bin"), 8, "data.xml");
  suitetest::writeFile(dir.file("tmplx.xml"), xmlTmpl);
  ASSERT_TRUE(suitetest::run(dir, "xmlsec1 --sign --privkey-pem s.key,s.crt --output xsx.xml tmplx.xml 2>&1", log))
      << log;

  struct Row {
    const char* what;
    const char* signature;  // file in the scratch directory
    const char* data;
    bool fileForm;
    long long status;
  };
  // A mismatch is not an error of the call: those rows still return a result, with status 2. The
  // last two rows guard how XML data are digested. The start tag in data.xml has two spaces and
  // single quotes, which canonicalisation would rewrite, and the reference has no transform, so a
  // verifier that parsed the data instead of taking its octets would get another digest.
  const Row rows[] = {
      {"ours, file form", "ours.xml", "data.bin", true, 4},
      {"ours, memory form", "ours.xml", "data.bin", false, 4},
      {"ours, data changed", "ours.xml", "changed.bin", true, 2},
      {"xmlsec1's, file form", "xs.xml", "data.bin", true, 4},
      {"xmlsec1's, data changed", "xs.xml", "changed.bin", false, 2},
      {"ours as Base64 text", "ours.b64", "data.bin", false, 4},
      {"xmlsec1's over XML data, file form", "xsx.xml", "data.xml", true, 4},
      {"xmlsec1's over XML data, memory form", "xsx.xml", "data.xml", false, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MsgInfo* info = nullptr;
    int rc = -1;
    if (r.fileForm) {
      rc = mrvVerifyDetachedSignatureFileAPI(&net->ctx, dir.file(r.data).c_str(), dir.file(r.signature).c_str(),
                                             &info);
    } else {
      const std::string data = suitetest::readFile<std::string>(dir.file(r.data));
      const std::string sig = suitetest::readFile<std::string>(dir.file(r.signature));
      rc = mrvVerifyDetachedSignatureMemAPI(&net->ctx, data.data(), static_cast<long>(data.size()), sig.data(),
                                            static_cast<long>(sig.size()), &info);
    }
    // The result outlives the call's streams and buffers.
    ASSERT_LE(rc, 10) << net->report();
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(1, info->GetCount());
    EXPECT_EQ(r.status, MsgInfo::GetAt(info->FindIndex(0))->status) << net->report();
    (void)mrvDeleteObjectAPI(info);
  }
}

TEST_F(XmlRoutes, AddedSignatureJoinsADetachedOne)
{
  const std::string first = sign(true, 0);
  ASSERT_FALSE(first.empty());
  void* buf = nullptr;
  long len = 0;
  // The last argument 0 adds the signature without a time-stamp, so no server is needed;
  // RefusalsKeepTheirCodes passes 1 to get the error for a missing one.
  ASSERT_EQ(0, mrvAddDetachedSignatureMemAPI(&net->ctx, kData, sizeof kData - 1, first.data(),
                                             static_cast<long>(first.size()), &buf, &len, 0))
      << net->report();
  const std::string both = take(buf, len);
  std::string log;
  EXPECT_EQ(2, xmlsecAll(both, log)) << log << "\n" << both;
  Verdict v = oursDetached(kDataText, both);
  ASSERT_EQ(0, v.code) << net->report();
  EXPECT_EQ((std::vector<long long>{4, 4}), v.status) << net->report();
  // With other data both entries must fail. This shows that the added signature covers the data
  // itself and not just the first signature.
  v = oursDetached("other octets", both);
  EXPECT_EQ((std::vector<long long>{2, 2}), v.status);
}

TEST_F(XmlRoutes, LongAndArchiveForms)
{
  addTsa();
  struct Row {
    const char* what;
    bool detached;
  };
  const Row rows[] = {{"enveloped", false}, {"detached", true}};
  std::vector<std::string> archived;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The starting point already has a time-stamp. Each step then takes the output of the one
    // before: time-stamped, long, archive.
    const std::string t = sign(r.detached, 1);
    ASSERT_FALSE(t.empty());
    void* buf = nullptr;
    long len = 0;
    int rc = r.detached ? mrvAddDetachedLongFormMemAPI(&net->ctx, kData, sizeof kData - 1, t.data(),
                                                       static_cast<long>(t.size()), &buf, &len)
                        : mrvAddLongFormMemAPI(&net->ctx, t.data(), static_cast<long>(t.size()), &buf, &len);
    ASSERT_LE(rc, 10) << net->report();
    const std::string xl = take(buf, len);
    // take() has freed the first buffer, so the pointer and length are cleared before they are
    // used for the next call's output.
    buf = nullptr;
    len = 0;
    rc = r.detached ? mrvAddDetachedArchiveFormMemAPI(&net->ctx, kData, sizeof kData - 1, xl.data(),
                                                      static_cast<long>(xl.size()), &buf, &len, nullptr)
                    : mrvAddArchiveFormMemAPI(&net->ctx, xl.data(), static_cast<long>(xl.size()), &buf, &len, nullptr);
    ASSERT_LE(rc, 10) << net->report();
    const std::string a = take(buf, len);
    std::string log;
    // Extending a signature may only add to what it does not cover, so xmlsec1 has to accept the
    // original signature after the long form and again after the archive form.
    for (const std::string* doc : {&xl, &a})
      EXPECT_EQ(1, xmlsecAll(*doc, log, !r.detached)) << log << "\n" << *doc;
    const Verdict vl = r.detached ? oursDetached(kDataText, xl) : oursEnveloped(xl);
    const Verdict va = r.detached ? oursDetached(kDataText, a) : oursEnveloped(a);
    ASSERT_EQ(1u, vl.form.size());
    ASSERT_EQ(1u, va.form.size());
    EXPECT_EQ(9, vl.form[0]) << xl;
    EXPECT_EQ(4, vl.status[0]);
    EXPECT_EQ(12, va.form[0]) << a;
    EXPECT_EQ(4, va.status[0]) << net->report();
    archived.push_back(a);
  }
  // The archive form carries what its verification needs: it still verifies
  // with the OCSP responder gone.
  ocsp.reset();
  ASSERT_EQ(2u, archived.size());
  // `archived` was filled in the order of `rows`, so one index serves both; the size check above
  // makes sure no row was skipped.
  for (std::size_t i = 0; i < archived.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const Verdict v = rows[i].detached ? oursDetached(kDataText, archived[i]) : oursEnveloped(archived[i]);
    ASSERT_EQ(1u, v.status.size());
    EXPECT_EQ(4, v.status[0]) << net->report();
    EXPECT_EQ(12, v.form[0]);
  }
}

TEST_F(XmlRoutes, RefusalsKeepTheirCodes)
{
  const std::string detached = sign(true, 0);
  const std::string enveloped = sign(false, 0);
  const std::string bare = "<Doc><Data>no signature</Data></Doc>";
  enum Op { kStamp, kAdd, kLong, kVerify };
  struct Row {
    const char* what;
    Op op;
    const std::string* input;
    int code;
    const char* report;
  };
  // The order of the rows matters, since a server once added stays for the rest of them. The
  // inputs are pointers because the loop compares them by identity to choose the time-stamp flag
  // and the moment to add the server.
  const Row rows[] = {
      {"time-stamp without a server", kStamp, &enveloped, 125, "brak zdefiniowanych serwerów znakowania"},
      {"time-stamped added signer without a server", kAdd, &detached, 125, "brak zdefiniowanych serwerów"},
      {"added signer beside a document that is no signature", kAdd, &bare, 89, nullptr},
      {"time-stamp of a document without signature", kStamp, &bare, 89, nullptr},
      {"long form of a document without signature", kLong, &bare, 89, nullptr},
      {"verification of a document without signature", kVerify, &bare, 89, nullptr},
  };
  // No time-stamp server until the rows after the first two.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // True for one row, the fourth. With a server present the missing signature decides the
    // outcome, so the expected code is 89; without one, 125 for the missing server could hide it.
    if (r.op == kStamp && r.input == &bare)
      addTsa();
    const std::string& in = *r.input;
    void* buf = nullptr;
    long len = 0;
    MsgInfo* info = nullptr;
    int rc = -1;
    switch (r.op) {
    case kStamp:
      rc = mrvTimeStampMessageMemAPI(&net->ctx, nullptr, in.data(), static_cast<long>(in.size()), &buf, &len);
      break;
    case kAdd:
      // The flag is 1 only together with the detached signature, the row that is to fail for lack
      // of a server. The row with the bare document asks for no time-stamp, so its failure comes
      // from the input.
      rc = mrvAddDetachedSignatureMemAPI(&net->ctx, kData, sizeof kData - 1, in.data(), static_cast<long>(in.size()),
                                         &buf, &len, r.input == &detached ? 1 : 0);
      break;
    case kLong:
      rc = mrvAddLongFormMemAPI(&net->ctx, in.data(), static_cast<long>(in.size()), &buf, &len);
      break;
    case kVerify:
      rc = mrvVerifyDetachedSignatureMemAPI(&net->ctx, kData, sizeof kData - 1, in.data(),
                                            static_cast<long>(in.size()), &info);
      break;
    }
    EXPECT_EQ(r.code, rc) << net->report();
    if (r.report != nullptr) {
      EXPECT_NE(std::string::npos, net->report().find(r.report)) << net->report();
    }
    // A refused verification must leave the caller nothing to release. For the other operations
    // the pointer is not passed on and this holds by itself.
    EXPECT_EQ(nullptr, info);
    if (buf != nullptr)
      mrvDeleteBuffer(buf, len);
  }
}

// Each kind of signature gets one counter-signature through the message
// operations: the signature as the verification of a message (or of a
// detached signature) designated it. The original still verifies with
// xmlsec1, the counter-signature too, over the value it names by Id; our
// verification reads it back below its signature and judges it.
TEST_F(XmlRoutes, CounterSignatureOfEachKindOfSignature)
{
  enum Kind { kOursEnveloped, kOursEnveloping, kOursDetached, kTheirsXades, kTheirsPlain };
  struct Row {
    const char* what;
    Kind kind;
    bool fileForm;
    long commitment;  // option 28
    const char* tree;
    long readBack;  // counter-signatures our verification lists
  };
  // The tree reads line by line: `0 1 ok -` is the original signature with one counter-signature,
  // `1 0 ok -` is that counter-signature with none of its own, a correct reference to its parent
  // and no commitment. For the plain signature the script finds the counter-signature in the file,
  // but our verification is expected to list none, hence `readBack` 0.
  const Row rows[] = {
      {"ours, enveloped, memory form", kOursEnveloped, false, 0, "0 1 ok -\n1 0 ok -\n", 1},
      {"ours, enveloping, file form", kOursEnveloping, true, 0, "0 1 ok -\n1 0 ok -\n", 1},
      {"ours, detached, memory form", kOursDetached, false, 0, "0 1 ok -\n1 0 ok -\n", 1},
      {"xmlsec1's XAdES, file form", kTheirsXades, true, 0, "0 1 ok -\n1 0 ok -\n", 1},
      {"xmlsec1's plain signature, memory form", kTheirsPlain, false, 0, "0 1 ok -\n1 0 ok -\n", 0},
      {"ours, enveloped, commitment proof of approval", kOursEnveloped, false, 5,
       "0 1 ok -\n1 0 ok http://uri.etsi.org/01903/v1.2.2#ProofOfApproval\n", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The option stays in the context from row to row, so each row sets it, the ones without a
    // commitment to 0.
    ASSERT_EQ(0, mrvSetOptionInt(&net->ctx, 28, r.commitment));
    const bool detached = r.kind == kOursDetached;
    std::string in;
    switch (r.kind) {
    case kOursEnveloped: in = sign(false, 0); break;
    case kOursEnveloping: in = signEnveloping(); break;
    case kOursDetached: in = sign(true, 0); break;
    case kTheirsXades: in = theirsEnveloped(true); break;
    case kTheirsPlain: in = theirsEnveloped(false); break;
    }
    ASSERT_FALSE(in.empty());
    suitetest::writeFile(dir.file("in.xml"), in);

    MsgInfo* info = nullptr;
    // The counter-signing call takes a signature out of a verification result, so the input is
    // verified first, by the operation that fits its kind. The same split returns below for
    // signing and for reading back.
    int rc = detached ? mrvVerifyDetachedSignatureMemAPI(&net->ctx, kData, sizeof kData - 1, in.data(),
                                                         static_cast<long>(in.size()), &info)
                      : mrvUnprotectMessageFileAPI(&net->ctx, dir.file("in.xml").c_str(),
                                                   dir.file("content.bin").c_str(), &info);
    ASSERT_LE(rc, 10) << net->report();
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(1, info->GetCount());
    // Points into `info`, which therefore has to live until the counter-signing call has returned.
    const SigInfo* signature = MsgInfo::GetAt(info->FindIndex(0));
    EXPECT_EQ(4, signature->status) << net->report();

    std::string out;
    if (r.fileForm) {
      // Two rows use the file form with the same output name. Without the removal a call that
      // wrote nothing could pass with the output of the earlier row.
      std::remove(dir.file("out.xml").c_str());
      rc = mrvCounterSignSignatureFileAPI(&net->ctx, signature, dir.file("in.xml").c_str(),
                                          dir.file("out.xml").c_str(), 0);
      out = suitetest::readFile<std::string>(dir.file("out.xml"));
    } else {
      void* buf = nullptr;
      long len = 0;
      rc = detached ? mrvCounterSignDetachedSignatureMemAPI(&net->ctx, signature, in.data(),
                                                            static_cast<long>(in.size()), &buf, &len, 0)
                    : mrvCounterSignSignatureMemAPI(&net->ctx, signature, in.data(), static_cast<long>(in.size()),
                                                    &buf, &len, 0);
      out = take(buf, len);
    }
    // Released before the return code is asserted, so the result is freed even when that assertion
    // ends the test.
    EXPECT_EQ(0, mrvDeleteObjectAPI(info));
    ASSERT_LE(rc, 10) << net->report();
    EXPECT_EQ(r.tree, counterTree(out)) << out;

    std::string log;
    // The flag is true for the detached row too. The outer signature comes first in the file, so
    // xmlsec1 judges that one, with data.bin found in the scratch directory; the counter-signature
    // is left to the next check.
    EXPECT_EQ(1, xmlsecAll(out, log, true)) << log << "\n" << out;
    EXPECT_TRUE(xmlsecCounterSignatures(out, 1, log)) << log << "\n" << out;

    info = nullptr;
    suitetest::writeFile(dir.file("countered.xml"), out);
    rc = detached ? mrvVerifyDetachedSignatureMemAPI(&net->ctx, kData, sizeof kData - 1, out.data(),
                                                     static_cast<long>(out.size()), &info)
                  : mrvUnprotectMessageFileAPI(&net->ctx, dir.file("countered.xml").c_str(),
                                               dir.file("content.bin").c_str(), &info);
    ASSERT_LE(rc, 10) << net->report();
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(1, info->GetCount());
    SigInfo* again = MsgInfo::GetAt(info->FindIndex(0));
    // The original must keep its status, because a counter-signature goes into the unsigned
    // properties, which the signature does not cover.
    EXPECT_EQ(4, again->status) << net->report();
    long count = -1;
    ASSERT_EQ(0, mrvGetCounterSignatureCount(again, &count));
    ASSERT_EQ(r.readBack, count);
    if (count == 1) {
      SigInfo* counter = nullptr;
      ASSERT_EQ(0, mrvGetCounterSignature(again, 0, &counter));
      ASSERT_NE(nullptr, counter);
      // The counter-signature gets its verdict from this separate call, which is why its status is
      // checked after it. `counter` belongs to the result read back and is not released here.
      EXPECT_EQ(0, mrvVerifyCounterSignature(&net->ctx, counter)) << net->report();
      EXPECT_EQ(4, counter->status) << net->report();
      EXPECT_EQ(4, counter->form);
    }
    EXPECT_EQ(0, mrvDeleteObjectAPI(info));
  }
  ASSERT_EQ(0, mrvSetOptionInt(&net->ctx, 28, 0));
}

// Every signature of a document with two signers, and then every
// counter-signature as well: all go into the one document, written once.
TEST_F(XmlRoutes, CounterSigningEverySignatureOfADocument)
{
  const std::string first = signEnveloping();
  ASSERT_FALSE(first.empty());
  void* buf = nullptr;
  long len = 0;
  // Adds a second signer beside the first. The tree that follows must show two lines of depth 0,
  // so the new signature is not a counter-signature of the old one.
  ASSERT_EQ(0, mrvAddMessageSignatureMemAPI(&net->ctx, first.data(), static_cast<long>(first.size()), &buf, &len, 0))
      << net->report();
  const std::string two = take(buf, len);
  ASSERT_EQ("0 0 ok -\n0 0 ok -\n", counterTree(two)) << two;
  suitetest::writeFile(dir.file("two.xml"), two);

  struct Round {
    const char* in;
    const char* out;
    const char* tree;
    int counterSignatures;
  };
  // The second round counter-signs the signatures and the counter-signature
  // each of them carries; it does not reach the ones it adds.
  const Round rounds[] = {
      {"two.xml", "one-each.xml", "0 1 ok -\n1 0 ok -\n0 1 ok -\n1 0 ok -\n", 2},
      {"one-each.xml", "again.xml",
       "0 2 ok -\n1 1 ok -\n2 0 ok -\n1 0 ok -\n0 2 ok -\n1 1 ok -\n2 0 ok -\n1 0 ok -\n", 6},
  };
  // The second round reads the file the first one wrote, so the rounds cannot be swapped or run
  // alone.
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.out);
    MsgInfo* info = nullptr;
    int rc = mrvUnprotectMessageFileAPI(&net->ctx, dir.file(r.in).c_str(), dir.file("content.bin").c_str(), &info);
    ASSERT_LE(rc, 10) << net->report();
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(2, info->GetCount());
    // Verified counter-signatures carry their own list; the verification of
    // the signatures alone leaves them unread.
    for (int i = 0; i < info->GetCount(); ++i) {
      SigInfo* si = MsgInfo::GetAt(info->FindIndex(i));
      long count = 0;
      ASSERT_EQ(0, mrvGetCounterSignatureCount(si, &count));
      // Does nothing in the first round, where the count is 0. In the second it reads the two
      // existing counter-signatures, which makes them part of what the call below can reach.
      for (long k = 0; k < count; ++k) {
        SigInfo* counter = nullptr;
        ASSERT_EQ(0, mrvGetCounterSignature(si, k, &counter));
        EXPECT_EQ(0, mrvVerifyCounterSignature(&net->ctx, counter)) << net->report();
        EXPECT_EQ(4, counter->status) << net->report();
      }
    }
    // Takes the whole result and not a single signature, so what gets counter-signed depends on
    // what has been read into `info` by now.
    rc = mrvCounterSignAllSignaturesFileAPI(&net->ctx, info, dir.file(r.in).c_str(), dir.file(r.out).c_str(), 0);
    EXPECT_EQ(0, mrvDeleteObjectAPI(info));
    ASSERT_LE(rc, 10) << net->report();
    const std::string out = suitetest::readFile<std::string>(dir.file(r.out));
    // In the second round each signature ends up with two counter-signatures, the old one and a
    // new one (`0 2`), and the old one has gained its own (`1 1`, then `2 0`). That makes three
    // for each signer and six in the document, the number handed to xmlsec1.
    EXPECT_EQ(r.tree, counterTree(out)) << out;
    std::string log;
    EXPECT_TRUE(xmlsecCounterSignatures(out, r.counterSignatures, log)) << log << "\n" << out;

    // Two entries, not eight: counter-signatures are not listed among the signatures of the
    // document.
    const Verdict v = oursEnveloped(out);
    ASSERT_EQ(0, v.code) << net->report();
    EXPECT_EQ((std::vector<long long>{4, 4}), v.status) << net->report();
  }
}

// Counter-signing refuses what names no signature of a kept document, and
// input that is no XML, without output.
TEST_F(XmlRoutes, CounterSignatureRefusals)
{
  const std::string in = sign(false, 0);
  ASSERT_FALSE(in.empty());
  suitetest::writeFile(dir.file("in.xml"), in);
  // A verification through the XML interface keeps no document for the
  // result; neither does a result made by hand.
  MVxmlCtx* raw = nullptr;
  ASSERT_EQ(0, mvXmlCreateCtx(&raw));
  // Released after the result that refers to it.
  const xmlroute::XmlCtxPtr y(raw);
  MVxmlDoc* d = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(y.get(), in.data(), static_cast<long>(in.size()), nullptr, XML_DOC_XML, &d));
  MsgInfoXml* loose = nullptr;
  ASSERT_EQ(0, mvXmlVerify(&net->ctx, y.get(), d, nullptr, &loose));
  // Declared after the context's owner, so it is destroyed before it. This also holds when an
  // assertion leaves the test early.
  std::unique_ptr<MsgInfoXml> looseOwner(loose);
  const SigInfo* unkept = MsgInfo::GetAt(loose->FindIndex(0));
  // Comes from no verification at all, so it designates nothing in any document.
  SigInfo bare;
  MsgInfo* info = nullptr;
  // The message operation, unlike the XML interface, keeps the document with its result, so `kept`
  // is a signature that can be counter-signed. The malformed-input rows use it so that the input
  // is the one thing wrong.
  ASSERT_LE(mrvUnprotectMessageFileAPI(&net->ctx, dir.file("in.xml").c_str(), dir.file("content.bin").c_str(), &info),
            10);
  ASSERT_NE(nullptr, info);
  const SigInfo* kept = MsgInfo::GetAt(info->FindIndex(0));
  const std::string broken = "<Doc><Data>broken <<markup</Data></Doc>";
  suitetest::writeFile(dir.file("broken.xml"), broken);

  enum Core { kAttachedFile, kDetachedFile, kAttachedMem, kDetachedMem };
  struct Row {
    const char* what;
    Core core;
    const SigInfo* signature;
    const char* input;
    bool anyError;  // a code above 10, whichever
    int code;
  };
  // Two refusals are told apart: 20 when no signature is given, 113 when one is given but its
  // result holds no document. For malformed XML any code above 10 will do, so `code` is not looked
  // at in those rows.
  const Row rows[] = {
      {"no signature designated", kAttachedFile, nullptr, "in.xml", false, 20},
      {"no signature designated, detached", kDetachedFile, nullptr, "in.xml", false, 20},
      {"a result that keeps no document", kAttachedMem, unkept, "in.xml", false, 113},
      {"a result that keeps no document, detached", kDetachedMem, unkept, "in.xml", false, 113},
      {"a result of no verification", kAttachedFile, &bare, "in.xml", false, 113},
      {"malformed XML", kAttachedMem, kept, "broken.xml", true, 0},
      {"malformed XML, detached", kDetachedFile, kept, "broken.xml", true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string text = suitetest::readFile<std::string>(dir.file(r.input));
    // The output of an earlier row is removed, so the check further down sees only what this call
    // left.
    std::remove(dir.file("out.xml").c_str());
    void* buf = nullptr;
    long len = 0;
    int rc = -1;
    switch (r.core) {
    case kAttachedFile:
      rc = mrvCounterSignSignatureFileAPI(&net->ctx, r.signature, dir.file(r.input).c_str(),
                                          dir.file("out.xml").c_str(), 0);
      break;
    case kDetachedFile:
      rc = mrvCounterSignDetachedSignatureFileAPI(&net->ctx, r.signature, dir.file(r.input).c_str(),
                                                  dir.file("out.xml").c_str(), 0);
      break;
    case kAttachedMem:
      rc = mrvCounterSignSignatureMemAPI(&net->ctx, r.signature, text.data(), static_cast<long>(text.size()), &buf,
                                         &len, 0);
      break;
    case kDetachedMem:
      rc = mrvCounterSignDetachedSignatureMemAPI(&net->ctx, r.signature, text.data(),
                                                 static_cast<long>(text.size()), &buf, &len, 0);
      break;
    }
    if (r.anyError)
      EXPECT_GT(rc, 10);
    else
      EXPECT_EQ(r.code, rc) << net->report();
    EXPECT_NE(0, ::access(dir.file("out.xml").c_str(), F_OK)) << "a refused call left its output";
    if (buf != nullptr) {
      // A refused call may still hand back a buffer. It must not contain a counter-signature, and
      // take() frees it in any case.
      EXPECT_EQ(std::string::npos, take(buf, len).find("CounterSignature"));
    }
  }
  // Nothing was added to the kept document by the refused calls.
  void* buf = nullptr;
  long len = 0;
  // Uses the same `kept` signature that the refused calls were given. Had one of them changed the
  // kept document, the tree would show more than the single counter-signature made here.
  ASSERT_LE(mrvCounterSignSignatureMemAPI(&net->ctx, kept, in.data(), static_cast<long>(in.size()), &buf, &len, 0),
            10)
      << net->report();
  EXPECT_EQ("0 1 ok -\n1 0 ok -\n", counterTree(take(buf, len)));
  EXPECT_EQ(0, mrvDeleteObjectAPI(info));
  // Malformed input never yields a result to counter-sign.
  info = nullptr;
  // `info` is set to null before the call, so the check that follows shows that a failed reading
  // leaves no result behind.
  EXPECT_GT(mrvUnprotectMessageFileAPI(&net->ctx, dir.file("broken.xml").c_str(), dir.file("content.bin").c_str(),
                                       &info),
            10);
  EXPECT_EQ(nullptr, info);
}

}  // namespace

// An enveloped XAdES signature over its document and an attachment (a
// detached reference to a file beside the document), made through the C
// interface in each form, verified with the attachment beside it, gone, and
// changed: the signature reads as its own form each time; without the
// attachment or with another one the result is a digest failure that names
// the attachment, never an unreadable structure. The long and archive forms
// are made by the file forms, which find the attachment beside the file too
// and refuse to extend a signature whose attachment is gone.
TEST_F(XmlRoutes, EnvelopedSignatureWithAnAttachmentKeepsItsForm)
{
  addTsa();
  // One row for each form, each built from the time-stamped signature by `extensions` further
  // steps. `form` is the number our verification has to report and also names the folder of the
  // row.
  struct Form {
    const char* what;
    int timeStamp;
    int extensions;  // 1 the long form, 2 then the archive form
    int form;
  } forms[] = {
      {"XAdES-BES", 0, 0, 4},
      {"XAdES-T", 1, 0, 5},
      {"long form", 1, 1, 9},
      {"archive form", 1, 2, 12},
  };
  const std::string attachmentText = "the attachment's octets\n";
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    // Each form works in its own folder, such as form9 for the long form, so the attachment that
    // one row moves, removes or changes cannot affect another.
    const std::string folder = dir.file("form" + std::to_string(f.form));
    ASSERT_TRUE(suitetest::run(dir, "mkdir -p " + folder));
    const std::string docPath = folder + "/doc.xml", attPath = folder + "/att.bin", sigPath = folder + "/signed.xml";
    suitetest::writeFile(docPath, std::string("<Doc><Data>signed with its attachment</Data></Doc>"));
    suitetest::writeFile(attPath, attachmentText);
    {
      MVxmlCtx* x = nullptr;
      ASSERT_EQ(0, mvXmlCreateCtx(&x));
      MVxmlDoc* d = nullptr;
      MVxmlDoc* a = nullptr;
      MVxmlRef* ref = nullptr;
      EXPECT_EQ(0, mvXmlLoadDocFile(x, docPath.c_str(), XML_DOC_XML, &d));
      // The first reference covers the document itself and the second, below, the attachment. Both
      // have to match, so a changed attachment alone is enough to fail the signature.
      EXPECT_EQ(0, mvXmlAddEnvelopedRef(d, "", &ref));
      EXPECT_EQ(0, mvXmlAddTransform(ref, 11, nullptr, 0));
      EXPECT_EQ(0, mvXmlLoadDocFile(x, attPath.c_str(), XML_DOC_BINARY, &a));
      // The reference is made with the full path, but the checks below look for plain `att.bin`:
      // the signature names the attachment by its file name, which is what lets it be found beside
      // the document.
      EXPECT_EQ(0, mvXmlAddDetachedRef(a, attPath.c_str(), &ref));
      EXPECT_EQ(0, mvXmlSign(&net->ctx, x, d, "xpointer(/*)", f.timeStamp)) << net->report();
      EXPECT_EQ(0, mvXmlSaveFile(x, sigPath.c_str()));
      // Everything after this works from the files alone; no state of the signing context can help
      // the extension or the verification.
      mvXmlFreeCtx(x);
    }
    std::string signedPath = sigPath;
    // Round 1 makes the long form and round 2 the archive form out of it. With `extensions` 0 the
    // loop does not run and the signature is checked as it was signed.
    for (int e = 1; e <= f.extensions; ++e) {
      const std::string next = folder + "/extended" + std::to_string(e) + ".xml";
      // Without its attachment a signature is not extended.
      ASSERT_TRUE(suitetest::run(dir, "mv " + attPath + " " + folder + "/away.bin"));
      // The attachment is moved aside for this call and put back afterwards, and the same call
      // with the same output path then has to succeed. This ties the refusal to the missing
      // attachment and to nothing else.
      EXPECT_EQ(89, e == 1 ? mrvAddLongFormFileAPI(&net->ctx, signedPath.c_str(), next.c_str())
                           : mrvAddArchiveFormFileAPI(&net->ctx, signedPath.c_str(), next.c_str(), nullptr));
      EXPECT_NE(std::string::npos, net->report().find("odłączonego pliku: att.bin")) << net->report();
      ASSERT_TRUE(suitetest::run(dir, "mv " + folder + "/away.bin " + attPath));
      ASSERT_LE(e == 1 ? mrvAddLongFormFileAPI(&net->ctx, signedPath.c_str(), next.c_str())
                       : mrvAddArchiveFormFileAPI(&net->ctx, signedPath.c_str(), next.c_str(), nullptr),
                10)
          << net->report();
      signedPath = next;
    }
    // xmlsec1 checks what we wrote, the attachment named on its command line.
    std::string log;
    // xmlsec1 runs in the scratch directory, one level above the attachment, so it would not find
    // the relative name by itself. The URL map points that name to the real path.
    EXPECT_TRUE(suitetest::run(dir, std::string(kXmlsec) + "--url-map:att.bin " + attPath + " " + signedPath + " 2>&1",
                               log))
        << log;

    // A changed and a missing attachment are both expected to give status 2 with reason 5. The
    // reason -1 means that it is not checked, as for a signature that verifies.
    struct State {
      const char* what;
      const char* attachment;  // null: no file beside the document
      long long status;
      long long reason;
    } states[] = {
        {"attachment beside the document", attachmentText.c_str(), 4, -1},
        {"attachment gone", nullptr, 2, 5},
        {"attachment changed", "other octets\n", 2, 5},
    };
    for (const State& s : states) {
      SCOPED_TRACE(s.what);
      // Starts each state from an empty place, so the order of the states does not matter. A null
      // attachment leaves it empty, while the other states write their own octets.
      ASSERT_TRUE(suitetest::run(dir, "rm -f " + attPath));
      if (s.attachment != nullptr)
        suitetest::writeFile(attPath, std::string(s.attachment));
      MsgInfo* info = nullptr;
      const int rc = mrvUnprotectMessageFileAPI(&net->ctx, signedPath.c_str(), (folder + "/content.out").c_str(), &info);
      ASSERT_LE(rc, 10) << net->report();
      ASSERT_NE(nullptr, info);
      ASSERT_EQ(1, info->GetCount());
      SigInfo* sig = MsgInfo::GetAt(info->FindIndex(0));
      // Checked in the failing states too: a digest failure must not lower the form the signature
      // is reported with.
      EXPECT_EQ(f.form, static_cast<int>(sig->form)) << net->report();
      EXPECT_EQ(s.status, sig->status) << net->report();
      if (s.reason >= 0)
        EXPECT_EQ(s.reason, sig->reason) << net->report();
      const std::string report = net->report();
      if (s.attachment == nullptr)
        EXPECT_NE(std::string::npos, report.find("odłączonego pliku: att.bin")) << report;
      if (s.status != 4)
        EXPECT_NE(std::string::npos, report.find("Niezgodność podpisu ze skrótem wiadomości")) << report;
      (void)mrvDeleteObjectAPI(info);
    }
  }
}
