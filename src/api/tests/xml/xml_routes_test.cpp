// XML documents and detached XML signatures through the message operations:
// time-stamping, verifying a detached signature against its data, adding a
// further signer, and the long and archive forms. The time-stamp authority
// is `openssl ts -reply` behind the HTTP double, the signer's status comes
// from an OCSP responder double; xmlsec1 and `openssl ts -verify` judge what
// we write.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "dbconfig.h"
#include "signcert.h"
#include "src/api/messages/detachedapi.h"
#include "src/api/messages/longformapi.h"
#include "src/api/core/mrvobject.h"
#include "src/api/messages/msginfo.h"
#include "src/api/xml/mvxmlapi.h"
#include "src/api/messages/siginfo.h"
#include "src/api/messages/tsapi.h"
#include "src/src/tests/net/tsclient_support.h"
#include "suite_cli.h"

extern "C" int mrvDeleteBuffer(void* buffer, long length) noexcept;

namespace {

using suitetest::Bytes;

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

const char kXmlsec[] =
    "xmlsec1 --verify --trusted-pem ca.crt --id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties ";

class MemoryDb {
public:
  explicit MemoryDb(MRVctx& ctx) : m_ctx(ctx)
  {
    m_config.setAttr("dbtype", "w pamieci");
    m_config.setAttr("dbname", "xmlroutes");
    m_ctx.dbManager.init(&m_config);
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
  }
  ~MemoryDb() { m_ctx.dbManager.deinit(); }

private:
  MRVctx& m_ctx;
  DbConfig m_config;
};

std::string take(void* buf, long len)
{
  std::string s(static_cast<const char*>(buf), static_cast<std::size_t>(len));
  mrvDeleteBuffer(buf, len);
  return s;
}

struct Verdict {
  int code = -1;
  std::vector<long long> status;
  std::vector<int> form;
};

class XmlRoutes : public ::testing::Test {
protected:
  XmlRoutes() : ocsp(new nettest::HttpDouble(dir.path())) {}

  void SetUp() override
  {
    ASSERT_TRUE(tstest::TsaWorld::get().ready) << "making the authority failed";
    ASSERT_NE(0, ocsp->port());
    net = tstest::TsaWorld::get().context();
    suitetest::writeFile(dir.file("ca.cnf"),
                         "[v3ca]\nbasicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\n"
                         "[ocsp]\nextendedKeyUsage=OCSPSigning\n[signer]\nbasicConstraints=CA:FALSE\n"
                         "keyUsage=digitalSignature,nonRepudiation\nauthorityInfoAccess=OCSP;URI:" +
                             ocsp->url("/ocsp") + "\n");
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
    suitetest::writeFile(dir.file("data.bin"), std::string(kData, sizeof kData - 1));
    MRVctx& c = net->ctx;
    const Bytes key = suitetest::readFile(dir.file("s.p8"));
    ASSERT_EQ(0, c.keyManager.loadSoftwareKey(key.data(), key.size()));
    const Bytes der = suitetest::readFile(dir.file("s.der"));
    auto cert = std::make_shared<SignedCertificate>();
    ASSERT_GT(cert->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
    c.keyManager.signCert = cert;
    c.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
    c.keyManager.keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
    c.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
    c.initDone = 1;
    c.authDone = 1;
    c.funAvailable = 0x7;
    const Bytes ca = suitetest::readFile(dir.file("ca.der"));
    auto root = std::make_shared<SignedCertificate>();
    ASSERT_GT(root->readFromBuff(reinterpret_cast<const char*>(ca.data()), static_cast<long>(ca.size()), 0), 0);
    c.keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
    db.reset(new MemoryDb(c));
  }

  void addTsa() { net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa")); }

  // A XAdES document signed through the XML interface: enveloped over an XML
  // document, or detached over data.bin.
  std::string sign(bool detached, int timeStamp)
  {
    MVxmlCtx* x = nullptr;
    EXPECT_EQ(0, mvXmlCreateCtx(&x));
    MVxmlDoc* d = nullptr;
    MVxmlRef* ref = nullptr;
    int rc = -1;
    if (detached) {
      EXPECT_EQ(0, mvXmlLoadDocMem(x, kData, sizeof kData - 1, "data.bin", XML_DOC_BINARY, &d));
      EXPECT_EQ(0, mvXmlAddDetachedRef(d, "data.bin", &ref));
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
    if (rc == 0 && mvXmlSaveMem(x, &buf, &len) == 0)
      text = take(buf, static_cast<long>(len));
    mvXmlFreeCtx(x);
    return text;
  }

  // Our verdict on an enveloped document, one entry per signature.
  Verdict oursEnveloped(const std::string& text)
  {
    Verdict v;
    MVxmlCtx* y = nullptr;
    EXPECT_EQ(0, mvXmlCreateCtx(&y));
    MVxmlDoc* s = nullptr;
    EXPECT_EQ(0, mvXmlLoadDocMem(y, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
    MsgInfoXml* info = nullptr;
    v.code = mvXmlVerify(&net->ctx, y, s, nullptr, &info);
    if (v.code == 0)
      collect(info, v);
    delete info;
    mvXmlFreeCtx(y);
    return v;
  }

  // Our verdict on a detached signature through the message operation.
  Verdict oursDetached(const std::string& data, const std::string& sig)
  {
    Verdict v;
    MsgInfo* info = nullptr;
    v.code = mrvVerifyDetachedSignatureMemAPI(&net->ctx, data.data(), static_cast<long>(data.size()), sig.data(),
                                              static_cast<long>(sig.size()), &info);
    if (v.code <= 10 && info != nullptr)
      collect(info, v);
    (void)mrvDeleteObjectAPI(info);
    return v;
  }

  static void collect(MsgInfo* info, Verdict& v)
  {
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
    suitetest::writeFile(dir.file("all.xml"), text);
    if (enveloped)
      return suitetest::run(dir, std::string(kXmlsec) + "all.xml 2>&1", log) ? 1 : -2;
    std::string count;
    if (!suitetest::run(dir, "rm -f sig*.xml && /usr/bin/python3 split.py all.xml", count))
      return -1;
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
    const tstest::TsaWorld& w = tstest::TsaWorld::get();
    suitetest::writeFile(dir.file("t.xml"), text);
    std::string digest;
    if (!suitetest::run(dir, "/usr/bin/python3 stamp.py t.xml value.c14n token.der && "
                             "openssl dgst -sha256 -r value.c14n", digest))
      return false;
    digest = digest.substr(0, digest.find(' '));
    return digest.size() == 64 &&
           suitetest::run(dir, "openssl ts -verify -digest " + digest + " -in token.der -token_in -CAfile " +
                                   w.file("root.pem") + " -untrusted " + w.file("tsa.pem") + " 2>&1", log);
  }

  suitetest::ScratchDir dir;
  std::unique_ptr<nettest::HttpDouble> ocsp;
  std::unique_ptr<nettest::NetContext> net;
  std::unique_ptr<MemoryDb> db;
};

const std::string kDataText(kData, sizeof kData - 1);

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
    std::string in = sign(r.detachedInput, 0);
    ASSERT_FALSE(in.empty());
    if (r.base64) {
      suitetest::writeFile(dir.file("plain.xml"), in);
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
      for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos)
          end = out.size();
        const std::size_t cr = end > at && out[end - 1] == '\r' ? 1 : 0;
        ASSERT_LE(end - at - cr, 64u) << "a Base64 line is longer than 64";
      }
      suitetest::writeFile(dir.file("b64.txt"), out);
      ASSERT_TRUE(suitetest::run(dir, "openssl base64 -d -in b64.txt", out));
    }
    std::string log;
    EXPECT_EQ(1, xmlsecAll(out, log, !r.detachedInput)) << log << "\n" << out;
    EXPECT_TRUE(tokenVerifies(out, log)) << log;
    const Verdict v = r.detachedInput ? oursDetached(kDataText, out) : oursEnveloped(out);
    ASSERT_EQ(0, v.code) << net->report();
    ASSERT_EQ(1u, v.status.size());
    EXPECT_EQ(4, v.status[0]) << net->report();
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
  ASSERT_TRUE(suitetest::run(dir, "xmlsec1 --sign --privkey-pem s.key,s.crt --output xs.xml tmpl.xml 2>&1", log))
      << log;
  const std::string theirs = suitetest::readFile<std::string>(dir.file("xs.xml"));
  suitetest::writeFile(dir.file("ours.xml"), ours);
  suitetest::writeFile(dir.file("changed.bin"), "detached octets\x01\x03\n");
  ASSERT_TRUE(suitetest::run(dir, "openssl base64 -in ours.xml -out ours.b64", log)) << log;
  // Detached data that is itself XML, signed as its octets by xmlsec1.
  suitetest::writeFile(dir.file("data.xml"), std::string("<Order  id='7'>\n  <Item>one</Item>\n</Order>\n"));
  std::string xmlTmpl = suitetest::readFile<std::string>(dir.file("tmpl.xml"));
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
  ASSERT_EQ(0, mrvAddDetachedSignatureMemAPI(&net->ctx, kData, sizeof kData - 1, first.data(),
                                             static_cast<long>(first.size()), &buf, &len, 0))
      << net->report();
  const std::string both = take(buf, len);
  std::string log;
  EXPECT_EQ(2, xmlsecAll(both, log)) << log << "\n" << both;
  Verdict v = oursDetached(kDataText, both);
  ASSERT_EQ(0, v.code) << net->report();
  EXPECT_EQ((std::vector<long long>{4, 4}), v.status) << net->report();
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
    const std::string t = sign(r.detached, 1);
    ASSERT_FALSE(t.empty());
    void* buf = nullptr;
    long len = 0;
    int rc = r.detached ? mrvAddDetachedLongFormMemAPI(&net->ctx, kData, sizeof kData - 1, t.data(),
                                                       static_cast<long>(t.size()), &buf, &len)
                        : mrvAddLongFormMemAPI(&net->ctx, t.data(), static_cast<long>(t.size()), &buf, &len);
    ASSERT_LE(rc, 10) << net->report();
    const std::string xl = take(buf, len);
    buf = nullptr;
    len = 0;
    rc = r.detached ? mrvAddDetachedArchiveFormMemAPI(&net->ctx, kData, sizeof kData - 1, xl.data(),
                                                      static_cast<long>(xl.size()), &buf, &len, nullptr)
                    : mrvAddArchiveFormMemAPI(&net->ctx, xl.data(), static_cast<long>(xl.size()), &buf, &len, nullptr);
    ASSERT_LE(rc, 10) << net->report();
    const std::string a = take(buf, len);
    std::string log;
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
    EXPECT_EQ(nullptr, info);
    if (buf != nullptr)
      mrvDeleteBuffer(buf, len);
  }
}

}  // namespace
