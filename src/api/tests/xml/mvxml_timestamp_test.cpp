// XAdES-T through the XML signature interface: the signature time-stamp comes
// from `openssl ts -reply` behind the HTTP double through the suite's own
// time-stamp client. The token passes `openssl ts -verify -digest` over the
// time-stamped data recomputed with python3-lxml's C14N; xmlsec1 verifies
// the signature; our verification reads form 5.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MemFile.h"
#include "dbconfig.h"
#include "signcert.h"
#include "src/api/messages/msginfo.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/messages/siginfo.h"
#include "src/api/core/optapi_int.h"
#include "src/api/tests/core/ctx_fixture.h"
#include "src/src/profiles/srvparams.h"
#include "src/src/tests/net/tsclient_support.h"
#include "suite_cli.h"

extern "C" int mrvDeleteBuffer(void* buffer, long length) noexcept;

namespace {

using suitetest::Bytes;

// Writes the canonical ds:SignatureValue (the time-stamped data) and the
// decoded EncapsulatedTimeStamp of the first signature time-stamp.
const char kSplit[] =
    "import base64,sys\n"
    "from lxml import etree\n"
    "d=etree.parse(sys.argv[1])\n"
    "ns={'ds':'http://www.w3.org/2000/09/xmldsig#','x':'http://uri.etsi.org/01903/v1.3.2#'}\n"
    "v=d.find('.//ds:SignatureValue',ns)\n"
    "exc=len(sys.argv)>4 and sys.argv[4]=='exc'\n"
    "open(sys.argv[2],'wb').write(etree.tostring(v,method='c14n',exclusive=exc,with_comments=False))\n"
    "t=d.find('.//x:SignatureTimeStamp/x:EncapsulatedTimeStamp',ns)\n"
    "open(sys.argv[3],'wb').write(base64.b64decode(t.text))\n";

// An in-memory certificate database for the verifier's path search.
class MemoryDb {
public:
  explicit MemoryDb(MRVctx& ctx) : m_ctx(ctx)
  {
    m_config.setAttr("dbtype", "w pamieci");
    m_config.setAttr("dbname", "mvxmlstamp");
    m_ctx.dbManager.init(&m_config);
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
  }
  ~MemoryDb() { m_ctx.dbManager.deinit(); }

private:
  MRVctx& m_ctx;
  DbConfig m_config;
};

// The signer's CA is trusted; the signer's status comes from the OCSP
// responder its certificate names (openssl behind a double of this test).
class MvXmlTimeStamp : public ::testing::Test {
protected:
  MvXmlTimeStamp() : ocsp(dir.path()) {}

  void SetUp() override
  {
    ASSERT_TRUE(tstest::TsaWorld::get().ready) << "making the authority failed";
    ASSERT_NE(0, ocsp.port());
    net = tstest::TsaWorld::get().context();
    suitetest::writeFile(dir.file("ca.cnf"),
                         "[v3ca]\nbasicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\n"
                         "[ocsp]\nextendedKeyUsage=OCSPSigning\n[signer]\nbasicConstraints=CA:FALSE\n"
                         "keyUsage=digitalSignature,nonRepudiation\nauthorityInfoAccess=OCSP;URI:" +
                             ocsp.url("/ocsp") + "\n");
    ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -subj "
                                    "/CN=stamp-ca -days 2 -config ca.cnf -extensions v3ca 2>/dev/null && cp ca.crt "
                                    "ca.pem && openssl x509 -in ca.crt -outform DER -out ca.der && "
                                    "for n in s ocsp; do openssl req -new -newkey rsa:2048 -nodes -keyout $n.key -out "
                                    "$n.csr -subj /CN=stamped$n 2>/dev/null || exit 1; done && openssl x509 -req -in "
                                    "s.csr -CA ca.crt -CAkey ca.key -set_serial 0x61 -days 2 -extfile ca.cnf "
                                    "-extensions signer -out s.crt 2>/dev/null && openssl x509 -req -in ocsp.csr -CA "
                                    "ca.crt -CAkey ca.key -set_serial 0x62 -days 2 -extfile ca.cnf -extensions ocsp "
                                    "-out ocsp.pem 2>/dev/null && "
                                    "openssl x509 -in s.crt -outform DER -out s.der && openssl pkcs8 -topk8 -nocrypt "
                                    "-in s.key -outform DER -out s.p8 && printf 'V\\t301231235959Z\\t\\t61\\t"
                                    "unknown\\t/CN=stampeds\\n' > index.txt"));
    suitetest::writeFile(dir.file("split.py"), std::string(kSplit));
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

  // Signs one XAdES-T document, enveloping or enveloped, SignedInfo in
  // `canon` (0: the default); the saved text.
  std::string signT(bool enveloped, int* code, int canon = 0)
  {
    MVxmlCtx* x = nullptr;
    EXPECT_EQ(0, mvXmlCreateCtx(&x));
    if (canon != 0) {
      EXPECT_EQ(0, mvXmlSetSignedInfoCanonMethod(x, canon, nullptr));
    }
    const char data[] = "<Doc><Data>stamped data</Data></Doc>";
    MVxmlDoc* d = nullptr;
    EXPECT_EQ(0, mvXmlLoadDocMem(x, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    if (enveloped)
      EXPECT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
    else
      EXPECT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
    *code = enveloped ? mvXmlSign(&net->ctx, x, d, "xpointer(/Doc)", 1) : mvXmlSign(&net->ctx, x, nullptr, nullptr, 1);
    std::string text;
    void* buf = nullptr;
    unsigned long len = 0;
    if (*code == 0 && mvXmlSaveMem(x, &buf, &len) == 0) {
      text.assign(static_cast<const char*>(buf), len);
      mrvDeleteBuffer(buf, static_cast<long>(len));
    }
    mvXmlFreeCtx(x);
    return text;
  }

  // An enveloped XAdES-BES document signed without a time-stamp; the saved text.
  std::string signBes()
  {
    MVxmlCtx* x = nullptr;
    EXPECT_EQ(0, mvXmlCreateCtx(&x));
    const char data[] = "<Doc><Data>stamped later</Data></Doc>";
    MVxmlDoc* d = nullptr;
    EXPECT_EQ(0, mvXmlLoadDocMem(x, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    EXPECT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
    std::string text;
    if (mvXmlSign(&net->ctx, x, d, "xpointer(/Doc)", 0) == 0) {
      void* buf = nullptr;
      unsigned long len = 0;
      if (mvXmlSaveMem(x, &buf, &len) == 0) {
        text.assign(static_cast<const char*>(buf), len);
        mrvDeleteBuffer(buf, static_cast<long>(len));
      }
    }
    EXPECT_FALSE(text.empty()) << net->report();
    mvXmlFreeCtx(x);
    return text;
  }

  // Our verification: status and form of the only signature.
  void ours(const std::string& text, long long* status, int* form)
  {
    MVxmlCtx* y = nullptr;
    ASSERT_EQ(0, mvXmlCreateCtx(&y));
    MVxmlDoc* s = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
    MsgInfoXml* info = nullptr;
    ASSERT_EQ(0, mvXmlVerify(&net->ctx, y, s, nullptr, &info));
    ASSERT_EQ(1, info->GetCount());
    last = net->report();
    SigInfo* si = MsgInfo::GetAt(info->FindIndex(0));
    *status = si->status;
    *form = static_cast<int>(si->form);
    delete info;
    mvXmlFreeCtx(y);
  }

  // SHA-256 (hex) of the time-stamped data python wrote.
  std::string xmltestDigest()
  {
    std::string out;
    if (!suitetest::run(dir, "openssl dgst -sha256 -r value.c14n", out))
      return std::string();
    return out.substr(0, out.find(' '));
  }

  suitetest::ScratchDir dir;
  nettest::HttpDouble ocsp;
  std::unique_ptr<nettest::NetContext> net;
  std::unique_ptr<MemoryDb> db;
  std::string last;
};

TEST_F(MvXmlTimeStamp, TokenCoversTheSignatureValueAndVerifies)
{
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  for (bool enveloped : {false, true}) {
    SCOPED_TRACE(enveloped ? "enveloped" : "enveloping");
    int code = -1;
    const std::string text = signT(enveloped, &code);
    ASSERT_EQ(0, code) << net->report();
    suitetest::writeFile(dir.file("t.xml"), text);
    std::string log;
    EXPECT_TRUE(suitetest::run(dir, "xmlsec1 --verify --trusted-pem ca.crt --id-attr:Id "
                                    "http://uri.etsi.org/01903/v1.3.2#:SignedProperties --id-attr:Id "
                                    "http://www.w3.org/2000/09/xmldsig#:Object t.xml", log))
        << log << "\n" << text;
    ASSERT_TRUE(suitetest::run(dir, "/usr/bin/python3 split.py t.xml value.c14n token.der", log)) << log;
    const std::string digest = xmltestDigest();
    ASSERT_EQ(64u, digest.size());
    EXPECT_TRUE(suitetest::run(dir, "openssl ts -verify -digest " + digest + " -in token.der -token_in -CAfile " +
                                        w.file("root.pem") + " -untrusted " + w.file("tsa.pem"), log))
        << log;
    long long status = 0;
    int form = 0;
    ours(text, &status, &form);
    EXPECT_EQ(4, status) << last;
    EXPECT_EQ(5, form);

    // The signing time is signed: a changed one fails both.
    std::string bad = text;
    const std::size_t at = bad.find("SigningTime>");
    ASSERT_NE(std::string::npos, at);
    char& digit = bad[at + 12 + 18];
    digit = digit == '9' ? '8' : static_cast<char>(digit + 1);
    suitetest::writeFile(dir.file("b.xml"), bad);
    EXPECT_FALSE(suitetest::run(dir, "xmlsec1 --verify --trusted-pem ca.crt --id-attr:Id "
                                     "http://uri.etsi.org/01903/v1.3.2#:SignedProperties --id-attr:Id "
                                     "http://www.w3.org/2000/09/xmldsig#:Object b.xml"));
    ours(bad, &status, &form);
    EXPECT_EQ(2, status);
  }
}

// The stamp canonicalises the value as SignedInfo does, and says so; the
// reader follows what the stamp names.
TEST_F(MvXmlTimeStamp, StampFollowsTheSignedInfoCanonicalisation)
{
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  int code = -1;
  const std::string text = signT(true, &code, XML_TRANSFORM_EXC_C14N);
  ASSERT_EQ(0, code) << net->report();
  const std::size_t stamp = text.find("SignatureTimeStamp");
  ASSERT_NE(std::string::npos, stamp);
  EXPECT_NE(std::string::npos,
            text.find("<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>", stamp))
      << text;
  suitetest::writeFile(dir.file("t.xml"), text);
  std::string log;
  ASSERT_TRUE(suitetest::run(dir, "/usr/bin/python3 split.py t.xml value.c14n token.der exc", log)) << log;
  const std::string digest = xmltestDigest();
  ASSERT_EQ(64u, digest.size());
  EXPECT_TRUE(suitetest::run(dir, "openssl ts -verify -digest " + digest + " -in token.der -token_in -CAfile " +
                                      w.file("root.pem") + " -untrusted " + w.file("tsa.pem"), log))
      << log;
  long long status = 0;
  int form = 0;
  ours(text, &status, &form);
  EXPECT_EQ(4, status) << last;
  EXPECT_EQ(5, form);
}

TEST_F(MvXmlTimeStamp, NoServerRefusesBeforeTheKey)
{
  int code = -1;
  EXPECT_EQ("", signT(false, &code));
  EXPECT_EQ(125, code);
  EXPECT_NE(std::string::npos, net->report().find("brak zdefiniowanych serwerów znakowania czasem")) << net->report();
}

TEST_F(MvXmlTimeStamp, StampingAnExistingSignature)
{
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  struct Row {
    const char* what;
    int signatureKind;  // option 0: 1 XAdES, 0 plain XML-DSig
    int code;
    int form;
  };
  const Row rows[] = {{"XAdES-BES", 1, 0, 5}, {"plain XML-DSig", 0, 89, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string text;
    {
      MVxmlCtx* x = nullptr;
      ASSERT_EQ(0, mvXmlCreateCtx(&x));
      const char data[] = "<Doc><Data>stamped later</Data></Doc>";
      MVxmlDoc* d = nullptr;
      ASSERT_EQ(0, mvXmlLoadDocMem(x, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
      ASSERT_EQ(0, mvXmlSetOption(x, 0, &r.signatureKind, 4));
      MVxmlRef* ref = nullptr;
      ASSERT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
      ASSERT_EQ(0, mvXmlSign(&net->ctx, x, d, "xpointer(/Doc)", 0)) << net->report();
      void* buf = nullptr;
      unsigned long len = 0;
      ASSERT_EQ(0, mvXmlSaveMem(x, &buf, &len));
      text.assign(static_cast<const char*>(buf), len);
      mrvDeleteBuffer(buf, static_cast<long>(len));
      mvXmlFreeCtx(x);
    }
    MVxmlCtx* y = nullptr;
    ASSERT_EQ(0, mvXmlCreateCtx(&y));
    MVxmlDoc* s = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
    EXPECT_EQ(r.code, mvXmlAddTimeStamp(&net->ctx, y, nullptr, s, nullptr)) << net->report();
    if (r.code != 0) {
      EXPECT_NE(std::string::npos, net->report().find("Błąd znakowania czasem: błędna forma podpisu XML"))
          << net->report();
    }
    void* buf = nullptr;
    unsigned long len = 0;
    ASSERT_EQ(0, mvXmlSaveMem(y, &buf, &len));
    const std::string stamped(static_cast<const char*>(buf), len);
    mrvDeleteBuffer(buf, static_cast<long>(len));
    mvXmlFreeCtx(y);
    long long status = 0;
    int form = 0;
    ours(stamped, &status, &form);
    EXPECT_EQ(4, status) << last;
    EXPECT_EQ(r.form, form);
    if (r.code != 0) {
      EXPECT_EQ(text, stamped);
      continue;
    }
    suitetest::writeFile(dir.file("t.xml"), stamped);
    std::string log;
    EXPECT_TRUE(suitetest::run(dir, "xmlsec1 --verify --trusted-pem ca.crt --id-attr:Id "
                                    "http://uri.etsi.org/01903/v1.3.2#:SignedProperties t.xml", log))
        << log;
    ASSERT_TRUE(suitetest::run(dir, "/usr/bin/python3 split.py t.xml value.c14n token.der", log)) << log;
    const std::string digest = xmltestDigest();
    ASSERT_EQ(64u, digest.size());
    EXPECT_TRUE(suitetest::run(dir, "openssl ts -verify -digest " + digest + " -in token.der -token_in -CAfile " +
                                        w.file("root.pem") + " -untrusted " + w.file("tsa.pem"), log))
        << log;
  }
}

// Checks the shape of a 1.1.1 signature time-stamp and writes the canonical
// ds:SignatureValue it names and its decoded token.
const char kSplit111[] =
    "import base64,sys\n"
    "from lxml import etree\n"
    "D='http://www.w3.org/2000/09/xmldsig#'\n"
    "X='http://uri.etsi.org/01903/v1.1.1#'\n"
    "d=etree.parse(sys.argv[1])\n"
    "v=d.find('.//{%s}SignatureValue'%D)\n"
    "st=d.findall('.//{%s}UnsignedSignatureProperties/{%s}SignatureTimeStamp'%(X,X))\n"
    "assert len(st)==1, 'one stamp'\n"
    "kids=[c.tag for c in st[0]]\n"
    "assert kids==['{%s}HashDataInfo'%X,'{%s}EncapsulatedTimeStamp'%X], kids\n"
    "h=st[0][0]\n"
    "assert v.get('Id') and h.get('URI')=='#'+v.get('Id'), (v.get('Id'),h.get('URI'))\n"
    "t=h.findall('{%s}Transforms/{%s}Transform'%(D,D))\n"
    "assert [x.get('Algorithm') for x in t]==['http://www.w3.org/TR/2001/REC-xml-c14n-20010315']\n"
    "open(sys.argv[2],'wb').write(etree.tostring(v,method='c14n',exclusive=False,with_comments=False))\n"
    "open(sys.argv[3],'wb').write(base64.b64decode(st[0][1].text))\n";

TEST_F(MvXmlTimeStamp, OlderVersionSignatureGetsItsOwnTimeStampShape)
{
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  suitetest::writeFile(dir.file("split111.py"), std::string(kSplit111));
  int code = -1;
  std::string text;
  {
    MVxmlCtx* x = nullptr;
    ASSERT_EQ(0, mvXmlCreateCtx(&x));
    const char data[] = "<Doc><Data>stamped the old way</Data></Doc>";
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
    code = mvXmlSign(&net->ctx, x, d, "xpointer(/Doc)", 0);
    ASSERT_EQ(0, code) << net->report();
    void* buf = nullptr;
    unsigned long len = 0;
    ASSERT_EQ(0, mvXmlSaveMem(x, &buf, &len));
    text.assign(static_cast<const char*>(buf), len);
    mrvDeleteBuffer(buf, static_cast<long>(len));
    mvXmlFreeCtx(x);
  }
  // The same properties under the older namespace (the stamp does not verify
  // the signature; it only needs its structure).
  const std::string from = "http://uri.etsi.org/01903/v1.3.2#";
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), "http://uri.etsi.org/01903/v1.1.1#");
  // There the certificate digest's method and value are XAdES elements too.
  const std::size_t certDigest = text.find("CertDigest>");
  ASSERT_NE(std::string::npos, certDigest) << text;
  const std::size_t certDigestEnd = text.find("CertDigest>", certDigest + 1);
  std::string inner = text.substr(certDigest, certDigestEnd - certDigest);
  for (std::size_t at = inner.find("ds:Digest"); at != std::string::npos; at = inner.find("ds:Digest", at))
    inner.replace(at, 2, "xades");
  text.replace(certDigest, certDigestEnd - certDigest, inner);
  MVxmlCtx* y = nullptr;
  ASSERT_EQ(0, mvXmlCreateCtx(&y));
  MVxmlDoc* s = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(y, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
  ASSERT_EQ(0, mvXmlAddTimeStamp(&net->ctx, y, nullptr, s, nullptr)) << net->report();
  void* buf = nullptr;
  unsigned long len = 0;
  ASSERT_EQ(0, mvXmlSaveMem(y, &buf, &len));
  const std::string stamped(static_cast<const char*>(buf), len);
  mrvDeleteBuffer(buf, static_cast<long>(len));
  mvXmlFreeCtx(y);
  EXPECT_EQ(std::string::npos, stamped.find("v1.3.2")) << stamped;

  suitetest::writeFile(dir.file("t.xml"), stamped);
  std::string log;
  ASSERT_TRUE(suitetest::run(dir, "/usr/bin/python3 split111.py t.xml value.c14n token.der 2>&1", log))
      << log << "\n" << stamped;
  const std::string digest = xmltestDigest();
  ASSERT_EQ(64u, digest.size());
  EXPECT_TRUE(suitetest::run(dir, "openssl ts -verify -digest " + digest + " -in token.der -token_in -CAfile " +
                                      w.file("root.pem") + " -untrusted " + w.file("tsa.pem"), log))
      << log;
  long long status = 0;
  int form = 0;
  ours(stamped, &status, &form);
  EXPECT_EQ(5, form) << last;
}

// The time-stamp context is a token profile whose signing PIN is not at hand.
// Stamping opens its session for a time-stamp, not for a signature: no PIN is
// needed unless the profile signs its requests (option 3).
class MvXmlTimeStampOnToken : public MvXmlTimeStamp {
protected:
  static void SetUpTestSuite() { material_ = new ctxtest::Material; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override
  {
    SUITE_NEED_PATH(ctxtest::kModule, "softhsm2");
    SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
    SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
    ASSERT_TRUE(material_->failed.empty()) << material_->failed;
    MvXmlTimeStamp::SetUp();
    home_.reset(new suitetest::EnvScope("HOME", scratch.path().c_str()));
    run_.reset(new suitetest::EnvScope("XDG_RUNTIME_DIR", scratch.path().c_str()));
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr)
      oldCwd_ = buf;
    ASSERT_EQ(0, chdir(scratch.path().c_str()));
  }
  void TearDown() override
  {
    if (token != nullptr)
      EXPECT_EQ(0, mrvDeinit(token));
    PKCS11Device::unloadHandles();
    if (!oldCwd_.empty())
      (void)chdir(oldCwd_.c_str());
  }

  // The token context, authenticated and then without its PIN, the
  // authority its only time-stamp server.
  MRVctx* tokenWithoutPin()
  {
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS11);
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("XML_STAMP_TOKEN")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB, std::string(ctxtest::kModule)));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, ctxtest::le8(0)));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, std::string("main")));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01')));
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci")));
    EXPECT_EQ(2, mrvInitEx(&token, p));
    if (token == nullptr)
      return nullptr;
    EXPECT_EQ(0, mrvStorePIN(token, 1, ctxtest::kPin));
    EXPECT_EQ(0, mrvAuthenticateEx(token, 0));
    EXPECT_EQ(0, mrvCleanPIN(token, 1));
    SrvParams s;
    s.name = "tsa";
    s.usage = SU_DAT;
    s.url = tstest::TsaWorld::get().url("/tsa");
    token->profile->addSrv(s);
    return token;
  }

  static inline ctxtest::Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
  MRVctx* token = nullptr;

private:
  std::unique_ptr<suitetest::EnvScope> home_, run_;
  std::string oldCwd_;
};

TEST_F(MvXmlTimeStampOnToken, SessionIsOpenedForATimeStamp)
{
  struct Row {
    const char* what;
    long signRequests;  // option 3 of the time-stamp context
    int code;
    int form;
  };
  const Row rows[] = {
      {"requests unsigned: no PIN asked for", 0, 0, 5},
      {"requests signed: the signing PIN is missing", 1, 35, 4},
  };
  const std::string text = signBes();
  ASSERT_FALSE(text.empty());
  MRVctx* tsa = tokenWithoutPin();
  ASSERT_NE(nullptr, tsa);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(0, mrvSetOptionInt(tsa, 3, r.signRequests));
    MVxmlCtx* y = nullptr;
    ASSERT_EQ(0, mvXmlCreateCtx(&y));
    MVxmlDoc* s = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
    EXPECT_EQ(r.code, mvXmlAddTimeStamp(&net->ctx, y, tsa, s, nullptr))
        << net->report() << ctxtest::reportOf(tsa);
    void* buf = nullptr;
    unsigned long len = 0;
    ASSERT_EQ(0, mvXmlSaveMem(y, &buf, &len));
    const std::string stamped(static_cast<const char*>(buf), len);
    mrvDeleteBuffer(buf, static_cast<long>(len));
    mvXmlFreeCtx(y);
    long long status = 0;
    int form = 0;
    ours(stamped, &status, &form);
    EXPECT_EQ(4, status) << last;
    EXPECT_EQ(r.form, form);
  }
}

}  // namespace
