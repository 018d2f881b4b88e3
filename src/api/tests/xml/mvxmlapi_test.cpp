// The XML signature C interface: option and reference rules, document
// loading, the refusing entity loader (a SYSTEM entity reads no file and makes
// no request to a local HTTP server), signing through mvXmlSign into XAdES
// that xmlsec1 verifies, and verification into one result per signature.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "MemFile.h"
#include "src/api/tests/core/api_testutil.h"
#include "File.h"
#include "dbconfig.h"
#include "src/api/asic/asicapi.h"
#include "src/api/asic/asicwrite.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/mrvctx.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/messages/siginfo.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/xml/libxmlsignature/xmlsigcreator.h"
#include "suite_cli.h"
#include "suite_need.h"

// Declared here by hand because savedText has to give back the buffer that mvXmlSaveMem allocates.
// C linkage must match the definition, and the length handed over is the one the save reported.
extern "C" int mrvDeleteBuffer(void* buffer, long length) noexcept;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro of its own, Clang through __has_feature. The
// Clang query sits in a nested #if because a preprocessor that lacks __has_feature could not parse
// it as part of the outer condition. Both branches set the same switch, which MemoryWatch uses to
// choose how it measures.
#define MVXML_HEAP_SAMPLES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MVXML_HEAP_SAMPLES 1
#endif
#endif
#ifdef MVXML_HEAP_SAMPLES
// The sanitizer's count of live heap bytes (its quarantine not included).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using suitetest::Bytes;

// Ties one XML context to a scope. The tests keep the MVxmlDoc and MVxmlRef pointers they get from
// it as plain pointers and do not free them, so those pointers are not used past the guard's
// scope. Locals die in reverse order: a source that the context borrows has to be declared before
// the guard, as CancelDuringALargeSignatureStopsIt does.
struct CtxGuard {
  MVxmlCtx* p = nullptr;
  // EXPECT rather than ASSERT, because ASSERT returns from the enclosing function and cannot be
  // used in a constructor. After a failure the test goes on and fails again at its first use of
  // the context.
  CtxGuard() { EXPECT_EQ(0, mvXmlCreateCtx(&p)); }
  ~CtxGuard() { mvXmlFreeCtx(p); }
};

// The text of the context's report as it stands now. It is built from pointer and length, so no
// terminating zero is needed, and a report that has no buffer or a length of zero gives an empty
// string. The tests stream it into their failure messages and also search it for phrases.
std::string reportText(const MRVctx& ctx)
{
  if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

// Saves what the context holds and returns it as a string. A failed save becomes an empty string,
// so the caller notices it through missing text or a failed verification, not through a code. The
// bytes are copied before the buffer is released, and the release goes through the library's own
// function because the library allocated it.
std::string savedText(MVxmlCtx* x)
{
  void* buf = nullptr;
  unsigned long len = 0;
  if (mvXmlSaveMem(x, &buf, &len) != 0)
    return std::string();
  std::string out(static_cast<const char*>(buf), len);
  mrvDeleteBuffer(buf, static_cast<long>(len));
  return out;
}

// All rows run against one context, so a row sees what the rows before it stored. That is
// intended: the checks after the loop look at the state left by the whole sequence.
TEST(MvXmlApi, OptionsKeepTheirValueWhenRefused)
{
  CtxGuard x;
  struct Row {
    unsigned id;
    long long value;
    long size;
    int expected;
  };
  // Option 0 takes 1 and 2 but refuses 3 and -1, and a size of 1 or 8 does for it as well as 4.
  // Option 1 refuses 16 yet takes 17, and refuses sizes 3 and 0. Option 2 refuses 1 and takes 3.
  // Option 3 refuses size 8, so the value 1 is dropped and the following 5 stays. Option 7 is
  // refused.
  const Row rows[] = {
      {0, 3, 4, 20},  {0, -1, 4, 20}, {0, 2, 1, 0},    {0, 1, 8, 0},  {1, 16, 4, 20}, {1, 17, 4, 0},
      {1, 0, 2, 0},   {2, 1, 4, 20},  {2, 3, 4, 0},    {3, 1, 8, 20}, {3, 5, 4, 0},   {4, 1, 4, 0},
      {4, 0, 4, 0},   {5, 0, 1, 0},   {6, 1, 4, 0},    {7, 0, 4, 20}, {1, 4, 3, 20},  {1, 4, 0, 20},
  };
  for (const Row& r : rows) {
    unsigned char bytes[8];
    // The call reads as many bytes as the row's size says. The value -1 with size 4 arrives as
    // four 0xFF bytes, and the value 2 with size 1 as the single byte 02. The array has eight
    // bytes, so the row of size 8 stays inside it.
    std::memcpy(bytes, &r.value, sizeof bytes);  // little-endian: the low bytes first
    // Taken before the call, so that a refused row can be compared with what earlier rows had set
    // and not with the defaults.
    const std::uint32_t kind = x.p->signatureType, keyInfo = x.p->keyInfoFlags;
    EXPECT_EQ(r.expected, mvXmlSetOption(x.p, r.id, bytes, r.size)) << r.id << " " << r.value << " " << r.size;
    if (r.expected != 0) {
      EXPECT_EQ(kind, x.p->signatureType);
      EXPECT_EQ(keyInfo, x.p->keyInfoFlags);
    }
  }
  // Option 4 once on stays on; option 3 needs size 4 and is stored.
  EXPECT_TRUE(x.p->option4);
  // The rows leave option 3 at 5 (the later, accepted row), option 5 at 0 and option 6 at 1, and
  // these lines read each of them back from the context's fields.
  EXPECT_TRUE(x.p->commitmentSet);
  EXPECT_EQ(5u, x.p->commitmentType);
  EXPECT_FALSE(x.p->option5);
  EXPECT_TRUE(x.p->asicTemplate);
  int v = 1;
  // A missing context and a missing value get the same answer as a value out of range. Option 0
  // with value 1 and size 4 would otherwise be acceptable, so the null pointer is the one thing
  // wrong in each call.
  EXPECT_EQ(20, mvXmlSetOption(nullptr, 0, &v, 4));
  EXPECT_EQ(20, mvXmlSetOption(x.p, 0, nullptr, 4));
}

TEST(MvXmlApi, DetachedReferenceUris)
{
  CtxGuard x;
  MVxmlDoc* xml = nullptr;
  MVxmlDoc* bin = nullptr;
  // One document of each kind, because the same path can be accepted for one and refused for the
  // other: "#obj1" names a part inside an XML document, which a binary file does not have.
  ASSERT_EQ(0, mvXmlCreateDoc(x.p, "d.xml", XML_DOC_XML, &xml));
  ASSERT_EQ(0, mvXmlCreateDoc(x.p, "C:\\dir\\d.bin", XML_DOC_BINARY, &bin));
  // The folder part is cut off at the backslash, also where the platform separates folders with a
  // slash.
  EXPECT_EQ("d.bin", bin->name);
  struct Row {
    bool onXml;
    const char* path;
    int expected;
    const char* uri;
  };
  // A fragment needs a name after the "#" and an XML document. For a file the last path component
  // becomes the URI with a space written as %20, so "C:\dir\my file.xml" gives "my%20file.xml",
  // while "/a/b/" has nothing after its last slash and is refused. The empty path has an answer of
  // its own on the XML document, 137, and the general 20 on the binary one.
  const Row rows[] = {
      {true, "#", 20, nullptr},
      {false, "#obj1", 20, nullptr},
      {true, "#obj1", 0, "#obj1"},
      {false, "C:\\dir\\my file.xml", 0, "my%20file.xml"},
      {false, "/a/b/", 20, nullptr},
      {true, "", 137, nullptr},
      {false, "", 20, nullptr},
  };
  for (const Row& r : rows) {
    // Declared inside the loop so that a refused row cannot be compared with the reference of the
    // row before it.
    MVxmlRef* ref = nullptr;
    EXPECT_EQ(r.expected, mvXmlAddDetachedRef(r.onXml ? xml : bin, r.path, &ref)) << r.path;
    if (r.uri != nullptr && ref != nullptr) {
      EXPECT_EQ(r.uri, ref->uri) << r.path;
    }
  }
  // Every accepted reference is the signature creator's too.
  EXPECT_EQ(2, x.p->creator().references().GetCount());
  EXPECT_EQ(20, mvXmlAddDetachedRef(nullptr, "a", nullptr));
}

TEST(MvXmlApi, LoadingDocuments)
{
  apitest::TempDir dir;
  // Created and closed at once, which leaves a file of zero octets. Loading it must answer
  // differently (59) from loading a file that does not exist (56).
  std::ofstream(dir.file("empty.xml")).close();
  std::ofstream(dir.file("b.bin")) << "not xml at all";
  CtxGuard x;
  MVxmlDoc* d = nullptr;
  EXPECT_EQ(59, mvXmlLoadDocFile(x.p, dir.file("empty.xml").c_str(), XML_DOC_XML, &d));
  EXPECT_EQ(56, mvXmlLoadDocFile(x.p, dir.file("missing.xml").c_str(), XML_DOC_XML, &d));
  // Neither failed load may leave an entry behind in the context's list of documents.
  EXPECT_EQ(0, x.p->documents.GetCount());
  // With XML_DOC_DETECT the content decides. Plain words come out as binary here and "<a>text</a>"
  // as XML below, whatever type the caller might have expected.
  ASSERT_EQ(0, mvXmlLoadDocFile(x.p, dir.file("b.bin").c_str(), XML_DOC_DETECT, &d));
  EXPECT_EQ(XML_DOC_BINARY, d->type);
  EXPECT_EQ("b.bin", d->name);
  const char xml[] = "<a>text</a>";
  // sizeof minus one leaves the terminating zero of the literal out of the document; with it the
  // parser would be handed a stray zero octet after the last tag.
  ASSERT_EQ(0, mvXmlLoadDocMem(x.p, xml, sizeof xml - 1, "dir/x.xml", XML_DOC_DETECT, &d));
  EXPECT_EQ(XML_DOC_XML, d->type);
  // "dir/" has no name after its slash and is refused although the content is good. The next call
  // is refused for its length of zero.
  EXPECT_EQ(20, mvXmlLoadDocMem(x.p, xml, sizeof xml - 1, "dir/", XML_DOC_XML, &d));
  EXPECT_EQ(20, mvXmlLoadDocMem(x.p, xml, 0, nullptr, XML_DOC_XML, &d));
  // The two successful loads, b.bin and x.xml. The refused calls between and after them added
  // nothing.
  EXPECT_EQ(2, x.p->documents.GetCount());
}

// A one-shot HTTP server on 127.0.0.1 that writes every request line it
// receives to a file; stopped by PID.
class RecordingServer {
public:
  // Starting takes three steps that depend on each other: write the script, start it in a child
  // process, then wait until the child has published its port. The test must check that `port` is
  // not empty before it uses the object.
  explicit RecordingServer(const apitest::TempDir& dir) : m_log(dir.file("requests.log"))
  {
    const std::string script = dir.file("srv.py");
    // The server binds port 0 and lets the system choose a free one, so parallel runs do not
    // collide. It writes the number under a temporary name and renames the file, so the waiting
    // side sees either no port file or a complete one. With a one-second timeout and 60 rounds the
    // script ends by itself after about a minute without requests, even if it is not killed.
    std::ofstream(script) << "import http.server,sys\n"
                             "class H(http.server.BaseHTTPRequestHandler):\n"
                             "  def do_GET(self):\n"
                             "    open(sys.argv[2],'a').write(self.path+'\\n')\n"
                             "    self.send_response(200); self.end_headers(); self.wfile.write(b'LEAKED')\n"
                             "  def log_message(self,*a): pass\n"
                             "s=http.server.HTTPServer(('127.0.0.1',0),H)\n"
                             "open(sys.argv[1]+'.tmp','w').write(str(s.server_port))\n"
                             "import os; os.rename(sys.argv[1]+'.tmp',sys.argv[1])\n"
                             "s.timeout=1\n"
                             "for i in range(60): s.handle_request()\n";
    const std::string portFile = dir.file("port");
    // The child does nothing but exec. If that fails it leaves with _exit, which skips the exit
    // handlers and stream buffers inherited from the test process; a plain exit would run and
    // flush them a second time.
    m_pid = fork();
    if (m_pid == 0) {
      execl("/usr/bin/python3", "/usr/bin/python3", script.c_str(), portFile.c_str(), m_log.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Waits up to 100 times 50 ms, about five seconds. The loop counts on slurp giving an empty
    // string as long as the port file is not there, and it ends as soon as a number is read.
    for (int i = 0; i < 100 && port.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      port = apitest::slurp(portFile);
    }
  }
  ~RecordingServer()
  {
    // The test on the PID matters: kill with -1 would signal every process the user may signal,
    // and 0 the whole process group. waitpid collects the ended child so that no zombie stays
    // behind.
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  std::string requests() const { return apitest::slurp(m_log); }
  std::string port;

private:
  std::string m_log;
  pid_t m_pid = -1;
};

TEST(MvXmlApi, ExternalEntitiesLoadNothing)
{
  // Called explicitly because this test is about the process-wide parser setup and should not
  // depend on another test having run before it.
  mvXmlInit();
  apitest::TempDir dir;
  std::ofstream(dir.file("secret.txt")) << "TOPSECRET";
  RecordingServer server(dir);
  ASSERT_FALSE(server.port.empty()) << "the HTTP server did not start";
  // The same secret file as a URL and as a bare path, plus the HTTP server, since a parser can
  // reach an external entity in each of these ways.
  const std::string targets[] = {"file://" + dir.file("secret.txt"), dir.file("secret.txt"),
                                 "http://127.0.0.1:" + server.port + "/entity"};
  for (const std::string& target : targets) {
    // The entity is referenced inside the ds:Signature element. The later selection therefore
    // takes in the place where the content would appear, and saving the selection would show it.
    const std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"" + target +
                            "\">]><r><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">&e;</ds:Signature></r>";
    CtxGuard x;
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, doc.data(), static_cast<long>(doc.size()), nullptr, XML_DOC_XML, &d));
    MRVctx ctx;
    const int rc = mvCheckXMLFile(&ctx, x.p, d);
    // Either refused outright or kept without the entity's content.
    if (rc == 0) {
      // The selection is made so that there is something to save; the saved text is then searched
      // for the content of the file and for the answer of the server.
      ASSERT_EQ(0, mvXmlSelectSignatures(x.p, d, nullptr, &ctx));
      const std::string saved = savedText(x.p);
      EXPECT_EQ(std::string::npos, saved.find("TOPSECRET")) << target;
      EXPECT_EQ(std::string::npos, saved.find("LEAKED")) << target;
    } else {
      EXPECT_EQ(183, rc) << target;
    }
    // A DTD fetched from the server is refused too.
    const std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"http://127.0.0.1:" + server.port +
                            "/dtd\"><r/>";
    MVxmlDoc* d2 = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, dtd.data(), static_cast<long>(dtd.size()), nullptr, XML_DOC_XML, &d2));
    // The return code is not looked at: refusing the document and reading it without the DTD are
    // both acceptable. What counts is that the server's log stays empty.
    mvCheckXMLFile(&ctx, x.p, d2);
  }
  // Checked after all rounds, so it covers the entity and the DTD of every target. The log would
  // hold the path of each GET that reached the server.
  EXPECT_EQ("", server.requests());
}

// The signing and verifying context: a software RSA key as authentication
// leaves it, an in-memory certificate database, the CA trusted, and the
// signers' status from the OCSP responder their certificates name (openssl
// behind the HTTP double). The CA revoked "r"; "x" comes from a CA that is
// not trusted.
class MemoryDb {
public:
  // The attributes have to be set before init, and init has to come before createDb. The manager
  // receives a pointer to m_config, which is why the configuration is a member: it must live as
  // long as the database is in use.
  explicit MemoryDb(MRVctx& ctx) : m_ctx(ctx)
  {
    m_config.setAttr("dbtype", "w pamieci");
    m_config.setAttr("dbname", "mvxmlapi");
    m_ctx.dbManager.init(&m_config);
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
  }
  // The body runs before the members are destroyed, so the manager lets go of the configuration
  // while it still exists.
  ~MemoryDb() { m_ctx.dbManager.deinit(); }

private:
  MRVctx& m_ctx;
  DbConfig m_config;
};

// Keys, certificates and the HTTP double are made once for the suite, as generating the RSA keys
// is slow; each test gets a fresh context on top of them. The scratch folder is shared too, so a
// test may find files of earlier tests there and should write each input before it reads it.
class MvXmlSign : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    // The HTTP double must exist before the configuration is written, because its address goes
    // into the authorityInfoAccess extension of the signer certificates. That extension is how the
    // verification finds the responder.
    s_dir = new suitetest::ScratchDir();
    s_http = new nettest::HttpDouble(s_dir->path());
    suitetest::writeFile(s_dir->file("ca.cnf"),
                         "[v3ca]\nbasicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\n"
                         "subjectKeyIdentifier=hash\n[ocsp]\nextendedKeyUsage=OCSPSigning\n[signer]\n"
                         "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,nonRepudiation,keyEncipherment\n"
                         "authorityInfoAccess=OCSP;URI:" + s_http->url("/ocsp") + "\n"
                         "[signerca]\nbasicConstraints=critical,CA:true\n"
                         "keyUsage=critical,digitalSignature,nonRepudiation,keyCertSign\n"
                         "authorityInfoAccess=OCSP;URI:" + s_http->url("/ocsp") + "\n");
    // The order is a dependency chain: configuration, the two CAs, keys with requests,
    // certificates, DER copies, and last the responder's index. The serials in the index are the
    // hexadecimal ones from -set_serial, so 0x52 appears as 52 and is the one line marked R.
    // Changing a serial in one place means changing it in the other; "x" and "s2" have no line in
    // the index.
    const char* steps[] = {
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -subj /CN=ca -days 2 -config ca.cnf "
        "-extensions v3ca 2>/dev/null && cp ca.crt ca.pem",
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.crt -subj /CN=other -days 2 "
        "-config ca.cnf -extensions v3ca 2>/dev/null",
        // s: the signer; r: revoked; x: issued by the untrusted CA; sca: a
        // signer whose certificate says cA TRUE.
        "for n in s r x ocsp sca; do openssl req -new -newkey rsa:2048 -nodes -keyout $n.key -subj /CN=signer$n -out "
        "$n.csr 2>/dev/null && openssl pkcs8 -topk8 -nocrypt -in $n.key -outform DER -out $n.p8 || exit 1; done",
        "openssl x509 -req -in s.csr -CA ca.crt -CAkey ca.key -set_serial 0x51 -days 2 -extfile ca.cnf -extensions "
        "signer -out s.crt 2>/dev/null",
        "openssl x509 -req -in r.csr -CA ca.crt -CAkey ca.key -set_serial 0x52 -days 2 -extfile ca.cnf -extensions "
        "signer -out r.crt 2>/dev/null",
        "openssl x509 -req -in x.csr -CA other.crt -CAkey other.key -set_serial 0x53 -days 2 -extfile ca.cnf "
        "-extensions signer -out x.crt 2>/dev/null",
        // s2: a second certificate of the signer's key.
        "openssl x509 -req -in s.csr -CA ca.crt -CAkey ca.key -set_serial 0x57 -days 2 -extfile ca.cnf -extensions "
        "signer -out s2.crt 2>/dev/null",
        "openssl x509 -req -in sca.csr -CA ca.crt -CAkey ca.key -set_serial 0x54 -days 2 -extfile ca.cnf -extensions "
        "signerca -out sca.crt 2>/dev/null",
        // pss: an RSASSA-PSS key without parameters; pss256: one restricted
        // to SHA-256 with MGF1 over SHA-256 and a 32-octet salt.
        "openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -out pss.key 2>/dev/null && "
        "openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_pss_keygen_md:sha256 "
        "-pkeyopt rsa_pss_keygen_mgf1_md:sha256 -pkeyopt rsa_pss_keygen_saltlen:32 -out pss256.key 2>/dev/null",
        "openssl req -new -key pss.key -subj /CN=signerpss -out pss.csr && openssl x509 -req -in pss.csr -CA ca.crt "
        "-CAkey ca.key -set_serial 0x55 -days 2 -extfile ca.cnf -extensions signer -out pss.crt 2>/dev/null",
        "openssl req -new -key pss256.key -subj /CN=signerpss256 -out pss256.csr && openssl x509 -req -in pss256.csr "
        "-CA ca.crt -CAkey ca.key -set_serial 0x56 -days 2 -extfile ca.cnf -extensions signer -out pss256.crt "
        "2>/dev/null",
        "openssl x509 -req -in ocsp.csr -CA ca.crt -CAkey ca.key -set_serial 0x99 -days 2 -extfile ca.cnf "
        "-extensions ocsp -out ocsp.pem 2>/dev/null",
        "for n in ca s r x sca other pss pss256 s2; do openssl x509 -in $n.crt -outform DER -out $n.der || exit 1; done",
        "printf 'V\\t301231235959Z\\t\\t51\\tunknown\\t/CN=signers\\n"
        "R\\t301231235959Z\\t250101000000Z,keyCompromise\\t52\\tunknown\\t/CN=signerr\\n"
        "V\\t301231235959Z\\t\\t54\\tunknown\\t/CN=signersca\\n"
        "V\\t301231235959Z\\t\\t55\\tunknown\\t/CN=signerpss\\n"
        "V\\t301231235959Z\\t\\t56\\tunknown\\t/CN=signerpss256\\n' > index.txt",
    };
    // Port 0 means that the HTTP double did not start. After the first failure the remaining steps
    // are skipped, and the command with its output is kept, so that SetUp can show the cause in
    // every test instead of a chain of later errors.
    s_ok = s_http->port() != 0;
    for (const char* step : steps) {
      std::string log;
      if (s_ok && !suitetest::run(*s_dir, step, log)) {
        s_ok = false;
        s_failed = std::string(step) + "\n" + log;
      }
    }
  }
  static void TearDownTestSuite()
  {
    // The HTTP double was given the path of the scratch folder, so it goes first and the folder
    // after it.
    delete s_http;
    s_http = nullptr;
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override
  {
    // Stops here when the suite's preparation failed; without the certificates each later line
    // would fail for a misleading reason.
    ASSERT_TRUE(s_ok) << s_failed;
    db.reset(new MemoryDb(ctx));
    useSigner("s");
    ctx.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
    // The state a successful login would leave. Tests lower single parts of it to provoke a
    // refusal: initDone 0 leads to 22 when signing, funAvailable 1 to 25, and a cleared key flag
    // to 30. Decryption needs the further bit 0x8, which the tests concerned add themselves.
    ctx.initDone = 1;
    ctx.authDone = 1;
    ctx.funAvailable = 0x7;
    // Requests go unsigned.
    ctx.cfgManager.setIntOpt(3, 0, true);
    // Makes "ca" a root the verification may end a path at. "other" is left out on purpose: this
    // is what makes a signature by "x" end without a trusted path.
    ctx.keyManager.certsWithDesc.push_back({certificate("ca"), KeyManager::KML_USER_LIST});
  }

  // Reads the DER copy of a certificate. readFromBuff returns the number of octets it used, and
  // only the full length of the file is accepted, so trailing or missing octets give a null
  // pointer. Callers that dereference the result directly rely on the suite's preparation having
  // succeeded.
  static std::shared_ptr<SignedCertificate> certificate(const std::string& name)
  {
    const Bytes der = suitetest::readFile(s_dir->file(name + ".der"));
    auto cert = std::make_shared<SignedCertificate>();
    if (cert->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0) !=
        static_cast<long>(der.size()))
      return nullptr;
    return cert;
  }

  // Key and certificate `name` become the signing ones.
  void useSigner(const std::string& name)
  {
    // The key, its certificate and the scheme derived from the certificate are replaced together,
    // since a signature made with a key that does not belong to the embedded certificate would not
    // verify. The flags are added to what is there. The ASSERTs leave this method only, not the
    // test that called it.
    const Bytes key = suitetest::readFile(s_dir->file(name + ".p8"));
    ASSERT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
    auto cert = certificate(name);
    ASSERT_TRUE(cert != nullptr);
    ctx.keyManager.signCert = cert;
    ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
    ctx.keyManager.keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
  }

  bool xmlsecVerifies(const std::string& text)
  {
    // The text is left in v.xml, where NodeExpressionFormsPlaceTheSignature has xmllint read it
    // afterwards. The --id-attr arguments name the elements whose Id attribute counts as an
    // identifier: without a DTD xmlsec1 could not resolve a reference such as "#obj". Its output
    // lands in `last` for the failure message.
    suitetest::writeFile(s_dir->file("v.xml"), text);
    return suitetest::run(*s_dir,
                          "xmlsec1 --verify --trusted-pem ca.crt --id-attr:Id "
                          "http://uri.etsi.org/01903/v1.3.2#:SignedProperties --id-attr:Id "
                          "http://www.w3.org/2000/09/xmldsig#:Object v.xml",
                          last);
  }

  // The order of these members matters. `ctx` refers into `net`, and `db` refers to `ctx`; members
  // are destroyed from the bottom up, so the database is closed while the context is still alive.
  nettest::NetContext net;
  MRVctx& ctx = net.ctx;
  std::unique_ptr<MemoryDb> db;
  std::string last;
  static suitetest::ScratchDir* s_dir;
  static nettest::HttpDouble* s_http;
  static bool s_ok;
  static std::string s_failed;
};

suitetest::ScratchDir* MvXmlSign::s_dir = nullptr;
nettest::HttpDouble* MvXmlSign::s_http = nullptr;
bool MvXmlSign::s_ok = false;
std::string MvXmlSign::s_failed;

TEST_F(MvXmlSign, BaselinePropertiesThroughTheInterface)
{
  // Both layouts go through the same steps. An enveloped signature is placed inside the document
  // and so needs the document and an expression for the parent element; an enveloping one carries
  // the data itself and is signed with neither.
  for (bool enveloped : {false, true}) {
    CtxGuard x;
    ctx.cfgManager.setIntOpt(45, 2, true);
    const char data[] = "<Doc><Data>hello</Data><Data>again</Data></Doc>";
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    if (enveloped)
      ASSERT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
    else
      ASSERT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
    void* format = nullptr;
    // The format belongs to the reference just added, and the handle is reached through it. The
    // text/xml set here must come back as the MimeType in the saved signature, which the list of
    // parts below checks.
    ASSERT_EQ(0, mvXmlGetDataObjectFormat(ref, &format));
    ASSERT_EQ(0, mvXmlAddDataObjectFormatType(format, 2, "text/xml"));
    EXPECT_EQ(20, mvXmlAddDataObjectFormatType(format, 1, "x"));
    // The two policy calls differ in the third argument alone, 3 against 13, so that is what the
    // refusal is about. The identifier "1.2.3" is expected in the output in its URN form,
    // urn:oid:1.2.3.
    ASSERT_EQ(0, mvXmlSetSigPolicy(x.p, "1.2.3", 3, "AAAA", nullptr));
    EXPECT_EQ(20, mvXmlSetSigPolicy(x.p, "1.2.3", 13, "AAAA", nullptr));
    const int rc = enveloped ? mvXmlSign(&ctx, x.p, d, "xpointer(/Doc)", 0) : mvXmlSign(&ctx, x.p, nullptr, nullptr, 0);
    ASSERT_EQ(0, rc) << reportText(ctx);
    const std::string text = savedText(x.p);
    EXPECT_TRUE(xmlsecVerifies(text)) << last << "\n" << text;
    for (const char* part : {"<xades:SigningTime>", "<xades:SigningCertificateV2>", "<xades:IssuerSerialV2>",
                             "<xades:MimeType>text/xml</xades:MimeType>", "urn:oid:1.2.3"})
      EXPECT_NE(std::string::npos, text.find(part)) << part;

    // Our verification, through the interface.
    CtxGuard y;
    MVxmlDoc* s = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y.p, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
    MsgInfoXml* info = nullptr;
    ASSERT_EQ(0, mvXmlVerify(&ctx, y.p, s, nullptr, &info));
    ASSERT_NE(nullptr, info);
    // One result for the one signature. Status 4 is the value the tests in this suite expect for a
    // signature that holds, in the single result as well as in the summary of the whole message.
    EXPECT_EQ(1, info->GetCount());
    EXPECT_EQ(4, info->status);
    EXPECT_EQ(4, info->messageType);
    delete info;
  }
}

// Verification goes through the signature verifier: the signer's path to a
// trusted root and its revocation status decide, not the value alone.
TEST_F(MvXmlSign, VerificationJudgesTheSignersPath)
{
  struct Row {
    const char* signer;
    long long status;
    long long reason;
  };
  // The three signatures are made in the same way and are mathematically correct; only the
  // certificate behind them differs. Status and reason together tell the cases apart: 4 with 0 for
  // good, 2 with 6 for revoked, 1 with 2 when no trusted root is reached.
  const Row rows[] = {
      {"s", 4, 0},  // issued by the trusted CA, good for the responder
      {"r", 2, 6},  // revoked, the responder says
      {"x", 1, 2},  // no path to a trusted root
  };
  for (const Row& r : rows) {
    useSigner(r.signer);
    // Kept outside the inner scope, so that the signing context is gone before the text is
    // verified.
    std::string text;
    {
      CtxGuard x;
      const char data[] = "<Doc><Data>judged</Data></Doc>";
      MVxmlDoc* d = nullptr;
      ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
      MVxmlRef* ref = nullptr;
      ASSERT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
      ASSERT_EQ(0, mvXmlSign(&ctx, x.p, d, "xpointer(/Doc)", 0)) << reportText(ctx);
      text = savedText(x.p);
    }
    CtxGuard y;
    MVxmlDoc* s = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y.p, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
    MsgInfoXml* info = nullptr;
    // The return code says whether the verification could be carried out, not what it found: it is
    // 0 for the revoked and the untrusted signer too. The judgement is in the result's status.
    ASSERT_EQ(0, mvXmlVerify(&ctx, y.p, s, nullptr, &info)) << r.signer;
    ASSERT_NE(nullptr, info);
    std::unique_ptr<MsgInfoXml> owner(info);
    ASSERT_EQ(1, info->GetCount());
    SigInfo* si = MsgInfo::GetAt(info->FindIndex(0));
    EXPECT_EQ(r.status, si->status) << r.signer << "\n" << reportText(ctx);
    EXPECT_EQ(r.reason, si->reason) << r.signer;
    EXPECT_EQ(r.status, info->status) << r.signer;
    // The result keeps what the verifier read: the form, the signed
    // properties and, for a path that was built, the signer first.
    EXPECT_EQ(4, si->form) << r.signer;
    ASSERT_NE(nullptr, si->properties) << r.signer;
    ASSERT_NE(nullptr, si->properties->getSignedAttributes());
    EXPECT_EQ(1, si->properties->getSignedAttributes()->isSigningTime());
    // The path is examined for the good signer alone. The signer has to come first in it,
    // recognised by its serial number, and the Polish phrase expected in the report says that the
    // signature was verified correctly.
    if (r.status == 4) {
      ASSERT_FALSE(si->path.empty());
      EXPECT_TRUE(si->path.first()->certificate.tbsCertificate.serialNumber ==
                  certificate(r.signer)->tbsCertificate.serialNumber);
      EXPECT_NE(std::string::npos, reportText(ctx).find("Podpis poprawnie zweryfikowany"));
    }
  }
}

TEST_F(MvXmlSign, RefusalsInTheirOrder)
{
  const char data[] = "<Doc><Data>hello</Data><Data>again</Data></Doc>";
  struct Row {
    const char* what;
    const char* doc;
    const char* xpath;
    bool withDoc;
    int initDone;
    std::uint32_t fun;
    bool keys;
    int expected;
  };
  // Each row starts from a call that would succeed and spoils one thing, so the code can be traced
  // to that one cause. /Doc/Data matches both Data elements and gives 138, /Other matches nothing
  // and gives 243.
  const Row rows[] = {
      {"document without XPath", data, nullptr, true, 1, 7, true, 20},
      {"not initialised", data, nullptr, false, 0, 7, true, 22},
      {"no signing function", data, nullptr, false, 1, 1, true, 25},
      {"no key and certificate", data, nullptr, false, 1, 7, false, 30},
      {"XPath naming two nodes", data, "xpointer(/Doc/Data)", true, 1, 7, true, 138},
      {"XPath naming nothing", data, "xpointer(/Other)", true, 1, 7, true, 243},
      {"empty XPath", data, "", true, 1, 7, true, 20},
      {"not XML", "<Doc><unclosed></Doc>", "xpointer(/Doc)", true, 1, 7, true, 183},
  };
  for (const Row& r : rows) {
    CtxGuard x;
    MVxmlDoc* d = nullptr;
    // Loading succeeds even for the text with the unclosed element. The document is parsed later,
    // so that row's 183 comes out of mvXmlSign.
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, r.doc, static_cast<long>(std::strlen(r.doc)), nullptr, XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
    ctx.initDone = r.initDone;
    ctx.funAvailable = r.fun;
    if (!r.keys)
      ctx.keyManager.keyFlags &= ~static_cast<std::uint64_t>(KMF_SIGN_KEY);
    EXPECT_EQ(r.expected, mvXmlSign(&ctx, x.p, r.withDoc ? d : nullptr, r.xpath, 0)) << r.what;
    // Puts the key flag back for the next row. The other two fields are set anew by each row, and
    // the last row leaves them at 1 and 7.
    ctx.keyManager.keyFlags |= KMF_SIGN_KEY;
  }
  CtxGuard x;
  EXPECT_EQ(20, mvXmlSign(nullptr, x.p, nullptr, nullptr, 0));
  // A context whose marker octets are wiped is recognised as not being one and answers 21, while a
  // null context answers 20. The marker is written back before the object goes out of scope, so
  // that its destruction meets an ordinary context.
  MRVctx bogus;
  std::memset(bogus.magic, 0, sizeof bogus.magic);
  EXPECT_EQ(21, mvXmlSign(&bogus, x.p, nullptr, nullptr, 0));
  std::memcpy(bogus.magic, API_MAGIC, sizeof bogus.magic);
}

// Each form of node expression signs enveloped under the element it names:
// xmlsec1 verifies the output, and xmllint finds the one Signature there with
// its whole-document reference and the enveloped-signature transform.
TEST_F(MvXmlSign, NodeExpressionFormsPlaceTheSignature)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  SUITE_NEED_PROGRAM("xmllint", "libxml2-utils");
  // The Part elements are told apart by position and by Id, and the third element has a prefix
  // bound on the root, so that an expression using p: can be resolved from the document itself.
  const char data[] = "<Doc xmlns:p=\"urn:p\" Id=\"d\"><Part Id=\"p1\">one</Part><Part Id=\"p2\">two</Part>"
                      "<p:Other Id=\"o\">three</p:Other></Doc>";
  struct Row {
    const char* xpath;
    const char* parent;  // local name and Id of the Signature's parent
  };
  // "/" stands for the document and leads to its root element. "/Doc/@Id/.." goes to an attribute
  // and back up to its owner, which is an element again and so acceptable. "Doc/Part[1]" is
  // relative, and one row has blanks around the expression, which must not matter.
  const Row rows[] = {
      {"xpointer(/*)", "Doc|d"},
      {"xpointer(//Part[@Id='p2'])", "Part|p2"},
      {"/*", "Doc|d"},
      {"/", "Doc|d"},
      {"/Doc", "Doc|d"},
      {"/Doc/Part[2]", "Part|p2"},
      {"Doc/Part[1]", "Part|p1"},
      {"//*[local-name()='Doc']", "Doc|d"},
      {"//Part[@Id='p1']", "Part|p1"},
      {"//p:Other", "Other|o"},
      {" //Part[last()] ", "Part|p2"},
      {"/Doc/@Id/..", "Doc|d"},
  };
  for (const Row& r : rows) {
    CtxGuard x;
    // Option 0 at 0 asks for a plain signature. A XAdES one would add a second Reference, to its
    // signed properties, and the count of 1 below would not hold.
    int plain = 0;
    ASSERT_EQ(0, mvXmlSetOption(x.p, 0, &plain, 4));
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
    ASSERT_EQ(0, mvXmlSign(&ctx, x.p, d, r.xpath, 0)) << r.xpath << "\n" << reportText(ctx);
    const std::string text = savedText(x.p);
    EXPECT_TRUE(xmlsecVerifies(text)) << r.xpath << "\n" << last << "\n" << text;
    std::string placed;
    // This reads v.xml, so it has to follow xmlsecVerifies, which writes that file. The fields are
    // joined by bars: for the first row the result is "Doc|d|1|1||" followed by the algorithm, and
    // the gap between the two last bars is the empty URI that stands for the whole document.
    ASSERT_TRUE(suitetest::run(*s_dir,
                               "xmllint --xpath \"concat(local-name(//*[local-name()='Signature']/..),'|',"
                               "//*[local-name()='Signature']/../@Id,'|',count(//*[local-name()='Signature']),'|',"
                               "count(//*[local-name()='Reference']),'|',//*[local-name()='Reference']/@URI,'|',"
                               "//*[local-name()='Reference']//*[local-name()='Transform'][1]/@Algorithm)\" v.xml",
                               placed))
        << placed;
    EXPECT_EQ(std::string(r.parent) + "|1|1||http://www.w3.org/2000/09/xmldsig#enveloped-signature\n", placed)
        << r.xpath << "\n" << text;
  }
}

// An expression that does not parse, yields no node set or names no element
// answers 243, one naming two elements 138, never 139 (an empty transform);
// the document gets no signature and no output, and the same context signs
// it afterwards with one signature only.
TEST_F(MvXmlSign, NodeExpressionsThatNameNoElementAreRefused)
{
  const char data[] = "<Doc Id=\"d\"><Data>hello</Data><Data>again</Data></Doc>";
  struct Row {
    const char* what;
    const char* xpath;
    int expected;
  };
  // The refusals fall in three groups: text that does not parse, expressions that yield a number,
  // a string or no node, and nodes that are not elements. The bare name "d" is read as a path to a
  // child element called d, not as a look-up of the Id "d", and therefore finds nothing.
  const Row rows[] = {
      {"unclosed predicate", "/Doc[", 243},
      {"unclosed XPointer", "xpointer(/Doc", 243},
      {"unknown function", "//*[nosuch()]", 243},
      {"unbound prefix", "//q:Data", 243},
      {"a number", "count(/Doc)", 243},
      {"a string", "'Doc'", 243},
      {"no such element", "//Missing", 243},
      {"no such element, XPointer", "xpointer(//Missing)", 243},
      {"an attribute", "/Doc/@Id", 243},
      {"a text node", "//Data[1]/text()", 243},
      {"a bare name that is an Id only", "d", 243},
      {"two elements", "//Data", 138},
      {"two elements, XPointer", "xpointer(//Data)", 138},
  };
  for (const Row& r : rows) {
    CtxGuard x;
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data, sizeof data - 1, nullptr, XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
    EXPECT_EQ(r.expected, mvXmlSign(&ctx, x.p, d, r.xpath, 0)) << r.what;
    void* out = nullptr;
    unsigned long outLen = 0;
    // After the refusal there is nothing to save: the call answers 20 and leaves the pointer as it
    // was.
    EXPECT_EQ(20, mvXmlSaveMem(x.p, &out, &outLen)) << r.what;
    EXPECT_EQ(nullptr, out) << r.what;
    // The same context, document and reference are used again. If the refused call had left part
    // of a signature in the tree, the count below would come to two.
    ASSERT_EQ(0, mvXmlSign(&ctx, x.p, d, "/Doc", 0)) << r.what << "\n" << reportText(ctx);
    const std::string text = savedText(x.p);
    std::size_t count = 0;
    // The blank in the pattern makes it match an opening tag with attributes. The closing tag goes
    // on with ">" and SignatureValue with further letters, so neither is counted.
    for (std::size_t at = text.find(":Signature "); at != std::string::npos; at = text.find(":Signature ", at + 1))
      ++count;
    EXPECT_EQ(1u, count) << r.what << "\n" << text;
  }
}

// The selection of signatures to verify takes the same forms: an XPath naming
// the signature, the default, and 243 for an expression naming nothing.
TEST_F(MvXmlSign, VerificationSelectsByNodeExpression)
{
  std::string text;
  {
    CtxGuard x;
    const char data[] = "<Doc><Data>selected</Data></Doc>";
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data, sizeof data - 1, nullptr, XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
    ASSERT_EQ(0, mvXmlSign(&ctx, x.p, d, "/Doc", 0)) << reportText(ctx);
    text = savedText(x.p);
  }
  struct Row {
    const char* xpath;
    int expected;
  };
  const Row rows[] = {
      {nullptr, 0},
      {"//*[local-name()='Signature']", 0},
      {"/Doc/*[last()]", 0},
      {"xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xpointer(//ds:Signature)", 0},
      {"//*[local-name()='Nothing']", 243},
      {"//*[", 243},
      {"", 20},
  };
  for (const Row& r : rows) {
    CtxGuard y;
    MVxmlDoc* s = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y.p, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
    MsgInfoXml* info = nullptr;
    const char* shown = r.xpath != nullptr ? r.xpath : "(default)";
    ASSERT_EQ(r.expected, mvXmlVerify(&ctx, y.p, s, r.xpath, &info)) << shown << "\n" << reportText(ctx);
    // Takes the result over at once. This also holds for the refused rows, where the pointer is
    // still null and there is nothing to delete.
    std::unique_ptr<MsgInfoXml> owner(info);
    if (r.expected == 0) {
      ASSERT_NE(nullptr, info) << shown;
      EXPECT_EQ(1, info->GetCount()) << shown;
      EXPECT_EQ(4, info->status) << shown;
    } else {
      EXPECT_EQ(nullptr, info) << shown;
    }
  }
}

TEST_F(MvXmlSign, VerificationGivesOneResultPerSignature)
{
  // Two signatures; the second one's signed data is then changed.
  std::string text;
  {
    CtxGuard x;
    const char data[] = "<Doc><A Id=\"a\">one</A><B Id=\"b\">two</B></Doc>";
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data, sizeof data - 1, nullptr, XML_DOC_XML, &d));
    // Plain signatures over one element each. Because neither reference covers the whole document,
    // adding the second signature under Doc does not disturb the first one.
    int plain = 0;
    ASSERT_EQ(0, mvXmlSetOption(x.p, 0, &plain, 4));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddDetachedRef(d, "#a", &ref));
    ASSERT_EQ(0, mvXmlSign(&ctx, x.p, d, "xpointer(/Doc)", 0)) << reportText(ctx);
    text = savedText(x.p);
  }
  {
    CtxGuard x;
    MVxmlDoc* d = nullptr;
    // The second signature is added to the saved output of the first in a new context, the way a
    // second signer would receive the file.
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &d));
    int plain = 0;
    ASSERT_EQ(0, mvXmlSetOption(x.p, 0, &plain, 4));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddDetachedRef(d, "#b", &ref));
    ASSERT_EQ(0, mvXmlSign(&ctx, x.p, d, "xpointer(/Doc)", 0)) << reportText(ctx);
    text = savedText(x.p);
  }
  const std::size_t at = text.find(">two<");
  ASSERT_NE(std::string::npos, at);
  // The match starts at the ">", so one further is the "t" of "two". It becomes "T", which touches
  // the element with Id "b" and nothing that the first signature covers.
  text[at + 1] = 'T';
  CtxGuard y;
  MVxmlDoc* s = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(y.p, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
  MsgInfoXml* info = nullptr;
  ASSERT_EQ(0, mvXmlVerify(&ctx, y.p, s, nullptr, &info));
  ASSERT_NE(nullptr, info);
  ASSERT_EQ(2, info->GetCount());
  // Results come in document order: the first signature still holds, the second fails with reason
  // 5, the reason seen in this suite when a digest does not match. The summary takes the bad
  // status, so one failed signature is enough to spoil the whole.
  EXPECT_EQ(4, MsgInfo::GetAt(info->FindIndex(0))->status);
  EXPECT_EQ(2, MsgInfo::GetAt(info->FindIndex(1))->status);
  EXPECT_EQ(5, MsgInfo::GetAt(info->FindIndex(1))->reason);
  EXPECT_EQ(2, info->status);
  delete info;

  // A document without signatures.
  const char none[] = "<Doc/>";
  // Loaded into the same context as the signed document. The call must look at the document it is
  // given and answer 89, not find the signatures of the earlier one.
  MVxmlDoc* n = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(y.p, none, sizeof none - 1, nullptr, XML_DOC_XML, &n));
  info = nullptr;
  EXPECT_EQ(89, mvXmlVerify(&ctx, y.p, n, nullptr, &info));
  EXPECT_EQ(nullptr, info);
}

}  // namespace

TEST_F(MvXmlSign, FormEntriesRefuseInTheirOrder)
{
  std::string signedText;
  {
    CtxGuard x;
    const char data[] = "<Doc><Data>hello</Data></Doc>";
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
    ASSERT_EQ(0, mvXmlSign(&ctx, x.p, d, "xpointer(/Doc)", 0)) << reportText(ctx);
    signedText = savedText(x.p);
  }
  const std::string unsignedText = "<Doc><Data>hello</Data></Doc>";
  // Selects which of the three calls a row makes. They share the table because the conditions they
  // check overlap.
  enum Op { kLong, kArchive, kStamp };
  struct Row {
    const char* what;
    Op op;
    bool signedDoc;
    int initDone;
    std::uint32_t fun;
    bool keys;
    int expected;
  };
  // Without initialisation the long form answers 32 where the other two answer 22. The archive row
  // with everything in place still ends with 128, as no time-stamp server is configured in this
  // suite. The rows named "no signature" use the unsigned text and get 89.
  const Row rows[] = {
      {"long form, no configuration", kLong, true, 0, 7, true, 32},
      {"long form, no signature", kLong, false, 1, 7, true, 89},
      {"archive, not initialised", kArchive, true, 0, 7, true, 22},
      {"archive, no signing function", kArchive, true, 1, 1, true, 25},
      {"archive, no signature", kArchive, false, 1, 7, true, 89},
      {"archive, no time-stamp server", kArchive, true, 1, 7, true, 128},
      {"time stamp, not initialised", kStamp, true, 0, 7, true, 22},
      {"time stamp, no signing function", kStamp, true, 1, 1, true, 25},
      {"time stamp, no key and certificate", kStamp, true, 1, 7, false, 30},
  };
  for (const Row& r : rows) {
    CtxGuard x;
    const std::string& text = r.signedDoc ? signedText : unsignedText;
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &d));
    ctx.initDone = r.initDone;
    ctx.funAvailable = r.fun;
    if (!r.keys)
      ctx.keyManager.keyFlags &= ~static_cast<std::uint64_t>(KMF_SIGN_KEY);
    // The certificate cache is on before and after, whatever the outcome.
    ASSERT_EQ(0, mrvSetOptionInt(&ctx, 23, 1));
    const int rc = r.op == kLong      ? mvXmlAddLongForm(&ctx, x.p, d, nullptr)
                   : r.op == kArchive ? mvXmlAddArchiveForm(&ctx, x.p, nullptr, d, nullptr)
                                      : mvXmlAddTimeStamp(&ctx, x.p, nullptr, d, nullptr);
    EXPECT_EQ(r.expected, rc) << r.what << "\n" << reportText(ctx);
    long cache = 0;
    EXPECT_EQ(0, mrvGetOptionInt(&ctx, 23, &cache));
    EXPECT_EQ(1, cache) << r.what;
    // All three fields are restored here, since the calls after the loop use the same context.
    ctx.keyManager.keyFlags |= KMF_SIGN_KEY;
    ctx.initDone = 1;
    ctx.funAvailable = 0x7;
  }
  CtxGuard x;
  MVxmlDoc* d = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(x.p, signedText.data(), static_cast<long>(signedText.size()), nullptr, XML_DOC_XML, &d));
  // Here the arguments themselves are wrong: no context, no document, no XML context, and for the
  // inner archive call a third argument of 4. Each is answered with 20.
  EXPECT_EQ(20, mvXmlAddLongForm(nullptr, x.p, d, nullptr));
  EXPECT_EQ(20, mvXmlAddLongForm(&ctx, x.p, nullptr, nullptr));
  EXPECT_EQ(20, mvXmlAddArchiveForm(&ctx, nullptr, nullptr, d, nullptr));
  EXPECT_EQ(20, mvXmlAddTimeStamp(&ctx, x.p, nullptr, nullptr, nullptr));
  EXPECT_EQ(20, mvXmlArchiveInt(&ctx, x.p, 4, nullptr, d, nullptr));
}

// The typed result calls take only a live result of an XML verification:
// the result of a CMS verification, a bare message result and a signature
// handed in as one answer 20 and write nothing; a live one answers as the
// message calls do on the same object, which its MsgInfo view is.
TEST(MvXmlResults, OnlyAnXmlResultIsRead)
{
  // A result built by hand, without any verification: status 3 and reason 11 are arbitrary marks
  // that can be recognised when they are read back. The signature is handed to the result, and the
  // test does not delete it.
  MsgInfoXml xml;
  auto* sig = new SigInfo();
  sig->status = 3;
  sig->reason = 11;
  ASSERT_TRUE(xml.addSignature(sig));
  MsgInfoPkcs7 cms;
  MsgInfo plain;
  SigInfo lone;
  // Three living objects of related types. They are passed through void pointers, as a C caller
  // might mix up handles, so the calls cannot rely on the static type and must find out for
  // themselves what they were given.
  const void* foreign[] = {&cms, &plain, &lone};
  for (const void* handle : foreign) {
    auto* h = static_cast<MsgInfoXml*>(const_cast<void*>(handle));
    // A value the calls would not produce themselves. If it is still -7 after the two calls that
    // take it, neither wrote to its output before refusing.
    long value = -7;
    SigInfo* s = nullptr;
    MsgInfo* view = nullptr;
    EXPECT_EQ(20, mvXmlMsgStatus(h, &value));
    EXPECT_EQ(20, mvXmlGetMessageSignatureCount(h, &value));
    EXPECT_EQ(20, mvXmlGetMessageSignature(h, 0, &s));
    EXPECT_EQ(20, mvXmlGetMsgInfo(h, &view));
    EXPECT_EQ(-7, value);
    EXPECT_EQ(nullptr, s);
    EXPECT_EQ(nullptr, view);
  }
  long status = 0, count = 0;
  SigInfo* s = nullptr;
  MsgInfo* view = nullptr;
  ASSERT_EQ(0, mvXmlMsgStatus(&xml, &status));
  ASSERT_EQ(0, mvXmlGetMessageSignatureCount(&xml, &count));
  ASSERT_EQ(0, mvXmlGetMessageSignature(&xml, 0, &s));
  ASSERT_EQ(0, mvXmlGetMsgInfo(&xml, &view));
  EXPECT_EQ(3, status);
  EXPECT_EQ(1, count);
  // The pointer that was put in comes back, so the caller gets the stored signature and not a
  // copy; the view, too, is the same object seen as its base.
  EXPECT_EQ(sig, s);
  EXPECT_EQ(static_cast<MsgInfo*>(&xml), view);
}

// A save that fails (nothing signed yet) leaves the caller's file as it was,
// with or without the container, and no scratch file beside it.
TEST(MvXmlSave, FailedSaveLeavesTheCallersFile)
{
  for (const int asic : {0, 1}) {
    SCOPED_TRACE(asic ? "container" : "plain XML");
    suitetest::ScratchDir dir;
    const std::string path = dir.file("out.xml");
    suitetest::writeFile(path, std::string("earlier\n"));
    CtxGuard x;
    // Option 6 chooses between the bare XML file and the container, and the two ways of writing
    // are both tried.
    ASSERT_EQ(0, mvXmlSetOption(x.p, 6, &asic, 4));
    // The exact code is left open; it is enough that it is an error above 10. What matters is the
    // state of the folder afterwards.
    EXPECT_GT(mvXmlSaveFile(x.p, path.c_str()), 10);
    EXPECT_EQ("earlier\n", suitetest::readFile<std::string>(path));
    std::string listing;
    // The folder is fresh for each round, so the listing must show the one file written above. ls
    // -A also shows names that begin with a dot, which a scratch file might have.
    ASSERT_TRUE(suitetest::run(dir, "ls -A", listing));
    EXPECT_EQ("out.xml\n", listing);
  }
}

TEST_F(MvXmlSign, AsicSContainerHoldsTheDataAndAVerifyingSignature)
{
  CtxGuard x;
  const std::string data = "the signed file\n";
  MVxmlDoc* d = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data.data(), static_cast<long>(data.size()), "data.txt", XML_DOC_BINARY, &d));
  MVxmlRef* ref = nullptr;
  // The name used here has to be the name of the entry in the container, because the signature's
  // URI is resolved among the container's files.
  ASSERT_EQ(0, mvXmlAddDetachedRef(d, "data.txt", &ref));
  const int asic = 1;
  ASSERT_EQ(0, mvXmlSetOption(x.p, 6, &asic, 4));
  ASSERT_EQ(0, mvXmlSign(&ctx, x.p, nullptr, nullptr, 0)) << reportText(ctx);
  const std::string path = s_dir->file("out.asics");
  ASSERT_EQ(0, mvXmlSaveFile(x.p, path.c_str())) << reportText(ctx);
  // The signature is written to a file beside the target before it is packed. Failing to open it
  // shows that it was removed again.
  std::ifstream tmp(path + ".tmp");
  EXPECT_FALSE(tmp.good()) << "the temporary signature file stays";

  // Python's zipfile: the entries in order with their compression; mimetype
  // first and stored, its content the container type.
  std::string listing;
  // Three lines are printed: the entry names in their stored order, the compression type of the
  // first entry (0 means stored) and the text of mimetype. The order is part of the check, because
  // a reader may identify the container by looking at its first octets.
  ASSERT_TRUE(suitetest::run(*s_dir,
                             "/usr/bin/python3 -c \"import zipfile;z=zipfile.ZipFile('out.asics');"
                             "print(' '.join(i.filename for i in z.infolist()));print(z.infolist()[0].compress_type);"
                             "print(z.read('mimetype').decode())\"",
                             listing));
  EXPECT_EQ("mimetype data.txt META-INF/ META-INF/signatures.xml\n0\napplication/vnd.etsi.asic-s+zip\n", listing);

  // The extracted signature verifies with xmlsec1 against the extracted data.
  std::string log;
  // cmp compares the extracted file with the text fed in through the here-document. The data ends
  // with a line break, which the closing E on a line of its own requires.
  ASSERT_TRUE(suitetest::run(*s_dir, "rm -rf x && /usr/bin/python3 -c \"import zipfile;zipfile.ZipFile('out.asics')."
                                     "extractall('x')\" && cd x && cmp data.txt - <<'E'\n" + data + "E\n", log)) << log;
  // The signature is copied out of META-INF to stand beside data.txt, and the command runs in that
  // folder, so that the relative URI "data.txt" leads to the file.
  EXPECT_TRUE(suitetest::run(*s_dir,
                             "cd x && cp META-INF/signatures.xml s.xml && xmlsec1 --verify --trusted-pem ../ca.crt "
                             "--id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties s.xml 2>&1",
                             log))
      << log;
  EXPECT_TRUE(suitetest::run(*s_dir, "grep -q '<asic:XAdESSignatures' x/META-INF/signatures.xml", log));

  // Our own container reader lists the data entry.
  File in;
  ASSERT_EQ(0, in.open(path.c_str(), "rb"));
  // The reader leaves out mimetype and the META-INF entries, so of the four names listed above one
  // remains.
  std::list<ZipEntry> entries;
  EXPECT_EQ(0, listAsicDetachedFiles(&in, entries));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("data.txt", entries.front().name);

  // The writer's refusals.
  MVxmlDocs none(true);
  MemFile out;
  // No output gives 20, and a signature file that does not exist gives 56. The output stream must
  // still be empty, so the missing file is noticed before any octet of the container is written.
  EXPECT_EQ(20, zipXadesSignature(nullptr, s_dir->file("x/s.xml"), none));
  EXPECT_EQ(56, zipXadesSignature(&out, s_dir->file("no such signature"), none));
  EXPECT_EQ(0, out.length());
}

// xmlsec1 encrypts an element of our signed document for the signer; the
// interface decrypts before it verifies, so the signature holds again.
TEST_F(MvXmlSign, UnprotectDecryptsThenVerifies)
{
  std::string signedText;
  {
    CtxGuard x;
    const char data[] = "<Doc><Secret>hidden words</Secret><Open>x</Open></Doc>";
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
    ASSERT_EQ(0, mvXmlSign(&ctx, x.p, d, "xpointer(/Doc)", 0)) << reportText(ctx);
    signedText = savedText(x.p);
  }
  suitetest::writeFile(s_dir->file("signed.xml"), signedText);
  // An Element encryption with AES-128 whose key is wrapped for the signer's RSA key. The empty
  // CipherValue elements are filled in by xmlsec1. SERIAL is a placeholder that the next command
  // replaces.
  suitetest::writeFile(
      s_dir->file("tmpl.xml"),
      std::string("<EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\" "
                  "Type=\"http://www.w3.org/2001/04/xmlenc#Element\"><EncryptionMethod "
                  "Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/><KeyInfo "
                  "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><EncryptedKey xmlns=\"http://www.w3.org/2001/04/xmlenc#\">"
                  "<EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#rsa-1_5\"/><KeyInfo "
                  "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><X509Data><X509IssuerSerial><X509IssuerName>CN=ca"
                  "</X509IssuerName><X509SerialNumber>SERIAL</X509SerialNumber></X509IssuerSerial></X509Data>"
                  "</KeyInfo><CipherData><CipherValue/></CipherData></EncryptedKey></KeyInfo><CipherData>"
                  "<CipherValue/></CipherData></EncryptedData>"));
  std::string log;
  // The certificate prints its serial in hexadecimal while X509SerialNumber is decimal, so it is
  // converted first: 0x51 becomes 81. With the wrong notation the recipient would not match the
  // certificate.
  ASSERT_TRUE(suitetest::run(*s_dir,
                             "s=$(openssl x509 -in s.crt -noout -serial | cut -d= -f2) && "
                             "d=$(/usr/bin/python3 -c \"print(int('$s',16))\") && sed -i \"s/SERIAL/$d/\" tmpl.xml && "
                             "xmlsec1 --encrypt --pubkey-cert-pem s.crt --session-key aes-128 --xml-data signed.xml "
                             "--node-xpath /Doc/Secret --output enc.xml tmpl.xml 2>&1",
                             log))
      << log;
  const std::string encrypted = suitetest::readFile<std::string>(s_dir->file("enc.xml"));
  // Makes sure that the encryption took place. Otherwise finding the words after decryption would
  // prove nothing.
  ASSERT_EQ(std::string::npos, encrypted.find("hidden words"));

  // One key pair serves for signing and for decryption here. All three are needed: the certificate
  // by which the recipient is recognised, the flag that a decryption key is present, and the
  // function bit 0x8.
  ctx.keyManager.encCert = ctx.keyManager.signCert;
  ctx.keyManager.keyFlags |= KMF_DEC_KEY;
  ctx.funAvailable |= 0x8;
  struct Row {
    const char* what;
    const std::string* text;
    int messageType;
  };
  // The same call takes both kinds of input and tells the caller which it was: messageType 12 for
  // encrypted and signed, 4 for signed alone.
  const Row rows[] = {{"encrypted", &encrypted, 12}, {"plain", &signedText, 4}};
  for (const Row& r : rows) {
    CtxGuard y;
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y.p, r.text->data(), static_cast<long>(r.text->size()), nullptr, XML_DOC_XML, &d));
    MsgInfo* info = nullptr;
    // The signature was made before the encryption and covers the whole document, so it can only
    // hold once the Secret element is back in its place. Status 4 therefore also shows that the
    // decrypted element was restored as it had been.
    ASSERT_EQ(0, mvXmlUnprotect(&ctx, y.p, d, nullptr, &info)) << r.what << reportText(ctx);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(r.messageType, info->messageType) << r.what;
    EXPECT_EQ(4, info->status) << r.what << reportText(ctx);
    delete info;
    EXPECT_NE(std::string::npos, savedText(y.p).find("hidden words")) << r.what;
  }

  // Decryption of the element an XPath names; 243 for an expression that
  // names no element or does not parse.
  {
    CtxGuard y;
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y.p, encrypted.data(), static_cast<long>(encrypted.size()), nullptr, XML_DOC_XML, &d));
    // Three failed attempts come before the successful one on the same document, so a refusal must
    // leave the encrypted element in place.
    for (const char* wrong : {"//Missing", "//*[", "/Doc/Open/text()"})
      EXPECT_EQ(243, mvXmlDecrypt(&ctx, y.p, d, wrong)) << wrong;
    ASSERT_EQ(0, mvXmlDecrypt(&ctx, y.p, d, "/Doc/*[local-name()='EncryptedData']")) << reportText(ctx);
    EXPECT_NE(std::string::npos, savedText(y.p).find("<Secret>hidden words</Secret>"));
  }

  // Decrypt alone: the plaintext back, 89 without EncryptedData, 25 without keys.
  {
    CtxGuard y;
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y.p, encrypted.data(), static_cast<long>(encrypted.size()), nullptr, XML_DOC_XML, &d));
    EXPECT_EQ(20, mvXmlSelectEncryptedDatas(y.p, d, "", &ctx));
    ASSERT_EQ(0, mvXmlDecrypt(&ctx, y.p, d, nullptr)) << reportText(ctx);
    EXPECT_NE(std::string::npos, savedText(y.p).find("<Secret>hidden words</Secret>"));
    // The first call replaced the only EncryptedData by its plaintext in the loaded tree, so the
    // second finds none.
    EXPECT_EQ(89, mvXmlDecrypt(&ctx, y.p, d, nullptr));
    // The document no longer holds anything to decrypt, yet the answer is 25 and not 89: the right
    // to decrypt is checked before the document is searched.
    ctx.funAvailable &= ~0x8u;
    EXPECT_EQ(25, mvXmlDecrypt(&ctx, y.p, d, nullptr));
  }
}

// The interface opens xmlsec1's encryptions whose recipient is named by its
// certificate, by its subject key identifier, or not at all.
TEST_F(MvXmlSign, DecryptMatchesEveryRecipientForm)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  suitetest::writeFile(s_dir->file("plain.xml"), std::string("<Doc><Secret>hidden words</Secret></Doc>"));
  // As in the test before, the signing certificate doubles as the recipient's, with its flag and
  // function bit.
  ctx.keyManager.encCert = ctx.keyManager.signCert;
  ctx.keyManager.keyFlags |= KMF_DEC_KEY;
  ctx.funAvailable |= 0x8;
  // The empty X509Certificate and X509SKI elements are requests to xmlsec1, which writes the
  // recipient's certificate or key identifier into them. With the empty string the EncryptedKey
  // names nobody, and the interface has to manage with the key it has.
  for (const char* keyInfo : {"<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><X509Data><X509Certificate/>"
                              "</X509Data></KeyInfo>",
                              "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><X509Data><X509SKI/></X509Data>"
                              "</KeyInfo>",
                              ""}) {
    SCOPED_TRACE(keyInfo);
    // Built anew in each round, since the KeyInfo of the EncryptedKey is the one thing that
    // varies. The method aes192-cbc has to agree with the --session-key argument below.
    suitetest::writeFile(
        s_dir->file("tmpl.xml"),
        std::string("<EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\" "
                    "Type=\"http://www.w3.org/2001/04/xmlenc#Element\"><EncryptionMethod "
                    "Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes192-cbc\"/><KeyInfo "
                    "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><EncryptedKey "
                    "xmlns=\"http://www.w3.org/2001/04/xmlenc#\"><EncryptionMethod "
                    "Algorithm=\"http://www.w3.org/2001/04/xmlenc#rsa-1_5\"/>") +
            keyInfo + "<CipherData><CipherValue/></CipherData></EncryptedKey></KeyInfo><CipherData><CipherValue/>"
                      "</CipherData></EncryptedData>");
    std::string log;
    ASSERT_TRUE(suitetest::run(*s_dir,
                               "xmlsec1 --encrypt --pubkey-cert-pem s.crt --session-key aes-192 --xml-data plain.xml "
                               "--node-xpath /Doc/Secret --output enc.xml tmpl.xml 2>&1",
                               log))
        << log;
    const std::string encrypted = suitetest::readFile<std::string>(s_dir->file("enc.xml"));
    ASSERT_EQ(std::string::npos, encrypted.find("hidden words"));
    CtxGuard y;
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y.p, encrypted.data(), static_cast<long>(encrypted.size()), nullptr, XML_DOC_XML, &d));
    ASSERT_EQ(0, mvXmlDecrypt(&ctx, y.p, d, nullptr)) << reportText(ctx);
    EXPECT_NE(std::string::npos, savedText(y.p).find("<Secret>hidden words</Secret>"));
  }
}

TEST_F(MvXmlSign, ParallelSignatureOverTheSameObjects)
{
  std::string first;
  {
    CtxGuard x;
    const char data[] = "<Doc><Data>signed twice</Data></Doc>";
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
    MVxmlRef* ref = nullptr;
    // An enveloping signature, so the signed object is inside the file and a second signature can
    // refer to it without being given any data.
    ASSERT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
    ASSERT_EQ(0, mvXmlSign(&ctx, x.p, nullptr, nullptr, 0)) << reportText(ctx);
    first = savedText(x.p);
  }
  CtxGuard y;
  MVxmlDoc* s = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(y.p, first.data(), static_cast<long>(first.size()), nullptr, XML_DOC_XML, &s));
  // The document passed is the signature itself. Neither data nor references are supplied again;
  // they are taken from the signature already there.
  ASSERT_EQ(0, mvXmlAddSign(&ctx, y.p, s, 0)) << reportText(ctx);
  const std::string both = savedText(y.p);
  EXPECT_TRUE(xmlsecVerifies(both)) << last << "\n" << both;

  CtxGuard z;
  MVxmlDoc* v = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(z.p, both.data(), static_cast<long>(both.size()), nullptr, XML_DOC_XML, &v));
  MsgInfoXml* info = nullptr;
  ASSERT_EQ(0, mvXmlVerify(&ctx, z.p, v, nullptr, &info));
  ASSERT_NE(nullptr, info);
  // Both signatures are found as separate results, and the summary is good only because neither
  // fails.
  EXPECT_EQ(2, info->GetCount());
  EXPECT_EQ(4, info->status);
  delete info;

  // A document that is no signature takes no parallel one; the checks come first.
  CtxGuard w;
  const char plain[] = "<Doc/>";
  MVxmlDoc* p = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(w.p, plain, sizeof plain - 1, nullptr, XML_DOC_XML, &p));
  // The same unsigned document is used for three answers. With full rights it is 89; with the
  // function or the certificate taken away it is 25 or 30, although the document is still no
  // signature.
  EXPECT_EQ(89, mvXmlAddSign(&ctx, w.p, p, 0));
  ctx.funAvailable = 1;
  EXPECT_EQ(25, mvXmlAddSign(&ctx, w.p, p, 0));
  ctx.funAvailable = 7;
  ctx.keyManager.keyFlags &= ~static_cast<std::uint64_t>(KMF_SIGN_CRT);
  EXPECT_EQ(30, mvXmlAddSign(&ctx, w.p, p, 0));
  ctx.keyManager.keyFlags |= KMF_SIGN_CRT;
  EXPECT_EQ(20, mvXmlAddSign(&ctx, w.p, nullptr, 0));
}

namespace {

// An enveloped signature by the fixture's signer over `data`.
std::string signedDocument(MRVctx& ctx, const char* data)
{
  // EXPECT is used throughout because ASSERT needs a function without a return value; if a step
  // fails the returned text may be empty. The root element of `data` has to be called Doc, as that
  // is where the signature is placed.
  CtxGuard x;
  MVxmlDoc* d = nullptr;
  EXPECT_EQ(0, mvXmlLoadDocMem(x.p, data, static_cast<long>(std::strlen(data)), "doc.xml", XML_DOC_XML, &d));
  MVxmlRef* ref = nullptr;
  EXPECT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
  EXPECT_EQ(0, mvXmlSign(&ctx, x.p, d, "xpointer(/Doc)", 0)) << reportText(ctx);
  return savedText(x.p);
}

}  // namespace

TEST_F(MvXmlSign, CounterSignatureOfAVerifiedSignature)
{
  const std::string text = signedDocument(ctx, "<Doc><Data>counter me</Data></Doc>");
  std::string countered;
  {
    CtxGuard y;
    MVxmlDoc* s = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y.p, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
    MsgInfoXml* info = nullptr;
    ASSERT_EQ(0, mvXmlVerify(&ctx, y.p, s, nullptr, &info));
    // `si` points into this result, so the result has to stay alive until the counter-signature
    // has been added and saved.
    std::unique_ptr<MsgInfoXml> owner(info);
    SigInfo* si = MsgInfo::GetAt(info->FindIndex(0));
    ASSERT_EQ(4, si->status) << reportText(ctx);

    // Refusals: no result, a result without XML properties, a context that
    // did not read the signature, no signing function, not initialised.
    SigInfo bare;
    // A context that has not loaded the document. The counter-signature must go into the tree that
    // the verified signature was read from, so the same result that works with y is refused here.
    CtxGuard other;
    EXPECT_EQ(20, mvXmlAddCounterSignature(&ctx, y.p, nullptr, 0));
    EXPECT_EQ(20, mvXmlAddCounterSignature(&ctx, y.p, &bare, 0));
    EXPECT_EQ(20, mvXmlAddCounterSignature(&ctx, other.p, si, 0));
    // The following refusals take away one condition at a time and give it back. The successful
    // call afterwards uses the same result and context, which shows that none of them left
    // anything behind.
    ctx.funAvailable = 1;
    EXPECT_EQ(25, mvXmlAddCounterSignature(&ctx, y.p, si, 0));
    ctx.funAvailable = 7;
    ctx.initDone = 0;
    EXPECT_EQ(22, mvXmlAddCounterSignature(&ctx, y.p, si, 0));
    ctx.initDone = 1;
    ctx.keyManager.keyFlags &= ~static_cast<std::uint64_t>(KMF_SIGN_CRT);
    EXPECT_EQ(30, mvXmlAddCounterSignature(&ctx, y.p, si, 0));
    ctx.keyManager.keyFlags |= KMF_SIGN_CRT;

    // The new signature becomes part of the document held by y, so the ordinary save below returns
    // the outer signature together with it.
    ASSERT_EQ(0, mvXmlAddCounterSignature(&ctx, y.p, si, 0)) << reportText(ctx);
    countered = savedText(y.p);
  }
  ASSERT_NE(std::string::npos, countered.find("CounterSignature>")) << countered;
  // The outer signature does not cover its unsigned properties.
  EXPECT_TRUE(xmlsecVerifies(countered)) << last;

  // Read back: one signature, carrying one counter-signature that verifies
  // on request; a changed signing time of the counter-signature fails it
  // alone.
  std::string tampered = countered;
  // The first SigningTime is looked up merely to prove that the text has the expected form. The
  // second search starts behind the first "CounterSignature>", so it finds the time belonging to
  // the counter-signature and not that of the outer one.
  const std::size_t first = tampered.find("SigningTime>");
  const std::size_t second = tampered.find("SigningTime>", tampered.find("CounterSignature>"));
  ASSERT_NE(std::string::npos, first);
  ASSERT_NE(std::string::npos, second);
  // The offset leads to the fourth digit of the year. Flipping the lowest bit turns an even digit
  // into the next odd one and back, for instance 6 into 7, so the result is still a digit and the
  // document stays well-formed.
  tampered[second + std::strlen("SigningTime>") + 3] ^= 1;  // a digit of the year
  struct Row {
    const char* what;
    const std::string* text;
    long long counterStatus;
    long long counterReason;
  };
  const Row rows[] = {{"as written", &countered, 4, 0}, {"signing time changed", &tampered, 2, 5}};
  for (const Row& r : rows) {
    CtxGuard z;
    MVxmlDoc* v = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(z.p, r.text->data(), static_cast<long>(r.text->size()), nullptr, XML_DOC_XML, &v));
    MsgInfoXml* info = nullptr;
    ASSERT_EQ(0, mvXmlVerify(&ctx, z.p, v, nullptr, &info));
    std::unique_ptr<MsgInfoXml> owner(info);
    ASSERT_EQ(1, info->GetCount()) << r.what;
    SigInfo* si = MsgInfo::GetAt(info->FindIndex(0));
    // The outer signature must be good in both rows: the changed digit lies in its unsigned
    // properties.
    EXPECT_EQ(4, si->status) << r.what << reportText(ctx);
    long count = 0;
    ASSERT_EQ(0, mrvGetCounterSignatureCountAPI(si, &count));
    ASSERT_EQ(1, count) << r.what;
    SigInfo* counter = nullptr;
    ASSERT_EQ(0, mrvGetCounterSignatureAPI(si, 0, &counter));
    // Until this call the counter-signature has not been judged. It writes status and reason into
    // the object that mrvGetCounterSignatureAPI returned, which belongs to the outer signature and
    // is not deleted here.
    ASSERT_EQ(0, mrvVerifyCounterSignatureAPI(&ctx, counter));
    EXPECT_EQ(r.counterStatus, counter->status) << r.what << reportText(ctx);
    EXPECT_EQ(r.counterReason, counter->reason) << r.what;
    EXPECT_EQ(4, counter->form) << r.what;
  }
}

TEST_F(MvXmlSign, DescriptionListsTheReferences)
{
  CtxGuard x;
  const char data[] = "<Doc><A Id=\"a\">one</A></Doc>";
  MVxmlDoc* d = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
  const std::string file = "detached bytes";
  MVxmlDoc* bin = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(x.p, file.data(), static_cast<long>(file.size()), "data.bin", XML_DOC_BINARY, &bin));
  MVxmlRef* ref = nullptr;
  ASSERT_EQ(0, mvXmlAddDetachedRef(d, "#a", &ref));
  ASSERT_EQ(0, mvXmlAddDetachedRef(bin, "data.bin", &ref));
  // Two references are signed together, one to an element of the document that receives the
  // signature and one to a separate file.
  ASSERT_EQ(0, mvXmlSign(&ctx, x.p, d, "xpointer(/Doc)", 0)) << reportText(ctx);
  const std::string text = savedText(x.p);

  // Read without the detached file: the description needs no data.
  CtxGuard y;
  MVxmlDoc* s = nullptr;
  // The new context holds the signature but not data.bin. Reading the references must work all the
  // same, because no digest is recomputed.
  ASSERT_EQ(0, mvXmlLoadDocMem(y.p, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
  ReferenceList* list = nullptr;
  ASSERT_EQ(0, mvXmlGetSigType(&ctx, y.p, s, nullptr, &list)) << reportText(ctx);
  ASSERT_NE(nullptr, list);
  std::unique_ptr<ReferenceList> owner(list);
  // Three entries from two added references: the signature is XAdES unless option 0 says
  // otherwise, and its signed properties are referenced as well.
  ASSERT_EQ(3u, list->GetCount());
  std::vector<const XmlReference*> refs;
  // The list hands out the base type. The cast gives null for anything that is not an XML
  // reference, and the loop below checks this before it uses an entry.
  for (const Reference* r : *list)
    refs.push_back(dynamic_cast<const XmlReference*>(r));
  struct Row {
    const char* uri;
    int type;
  };
  // The signed data in signing order, then the signed properties.
  const Row rows[] = {{"#a", 0}, {"data.bin", 0}, {nullptr, 3}};
  for (int i = 0; i < 3; ++i) {
    const XmlReference* r = refs[static_cast<std::size_t>(i)];
    ASSERT_NE(nullptr, r) << i;
    // The URI of the signed properties is made up when signing, so the row has none to compare
    // with and its type alone is checked.
    if (rows[i].uri != nullptr) {
      EXPECT_EQ(rows[i].uri, r->uri) << i;
    }
    EXPECT_EQ(rows[i].type, r->type) << i << " " << r->uri;
    // SHA-256, set as the hash in SetUp, gives 32 octets for each of the three.
    EXPECT_EQ(32u, r->digestValue.size()) << i;
  }
  // The detached file's digest is what openssl computes.
  std::string dgst;
  suitetest::writeFile(s_dir->file("data.bin"), file);
  ASSERT_TRUE(suitetest::run(*s_dir, "openssl dgst -sha256 -binary data.bin | od -An -tx1 | tr -d ' \\n'", dgst));
  const XmlReference* detached = refs[1];
  std::string hex;
  for (unsigned char c : detached->digestValue) {
    // Two hexadecimal digits and the terminating zero. The leading zero in the format is needed to
    // match what od prints: the octet 5 has to appear as 05.
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  EXPECT_EQ(dgst, hex);

  // A document without signatures, and the argument checks.
  CtxGuard z;
  const char none[] = "<Doc/>";
  MVxmlDoc* n = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(z.p, none, sizeof none - 1, nullptr, XML_DOC_XML, &n));
  ReferenceList* nothing = nullptr;
  // A refused call must leave the list pointer null, as the caller takes over and deletes what is
  // put there.
  EXPECT_EQ(89, mvXmlGetSigType(&ctx, z.p, n, nullptr, &nothing));
  EXPECT_EQ(nullptr, nothing);
  EXPECT_EQ(20, mvXmlGetSigType(&ctx, z.p, n, nullptr, nullptr));
  EXPECT_EQ(20, mvXmlGetSigType(nullptr, z.p, n, nullptr, &nothing));
}

// Detached data left undigested never counts as matching: the general
// unprotect's skip makes such a signature negative, never positive; digested,
// the same signature verifies.
TEST_F(MvXmlSign, SkippedDetachedDataNeverMatches)
{
  CtxGuard x;
  const std::string file = "detached bytes\n";
  MVxmlDoc* bin = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(x.p, file.data(), static_cast<long>(file.size()), "data.bin", XML_DOC_BINARY, &bin));
  MVxmlRef* ref = nullptr;
  ASSERT_EQ(0, mvXmlAddDetachedRef(bin, "data.bin", &ref));
  ASSERT_EQ(0, mvXmlSign(&ctx, x.p, nullptr, nullptr, 0)) << reportText(ctx);
  const std::string text = savedText(x.p);
  for (bool skip : {false, true}) {
    CtxGuard y;
    MVxmlDoc* s = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(y.p, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &s));
    MVxmlDoc* data = nullptr;
    // The file is loaded in both rounds under the name in the URI, so the data is at hand each
    // time and the skip flag is the one difference between them.
    ASSERT_EQ(0, mvXmlLoadDocMem(y.p, file.data(), static_cast<long>(file.size()), "data.bin", XML_DOC_BINARY, &data));
    MsgInfo* info = nullptr;
    ASSERT_EQ(0, mvXmlUnprotectInt(&ctx, y.p, s, nullptr, &info, skip));
    std::unique_ptr<MsgInfo> owner(info);
    ASSERT_EQ(1, info->GetCount());
    SigInfo* si = MsgInfo::GetAt(info->FindIndex(0));
    // Without the skip the status is 4. With it the status is 2 and the reason 5, the same as for
    // a digest that does not match, so a caller cannot take unread data for verified data.
    EXPECT_EQ(skip ? 2 : 4, si->status) << skip << reportText(ctx);
    if (skip) {
      EXPECT_EQ(5, si->reason);
    }
  }
}

namespace {

// An xmlsec1 enveloping signature of two objects: an XML element and Base64
// text; a third reference names no object.
const char kTwoObjectTemplate[] =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
    "<Reference URI=\"#obj\"><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
    "<DigestValue/></Reference>"
    "<Reference URI=\"#bin\"><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
    "<DigestValue/></Reference>"
    "</SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>"
    "<Object Id=\"obj\"><Data>one &amp; two</Data></Object>"
    "<Object Id=\"bin\">aGVsbG8gd29y\nbGQK</Object></Signature>";

}  // namespace

// The signed objects of a verified signature, through the interface: counted
// (added to the caller's count), written to a stream and to a file; refusals
// before anything is written, and a failed write leaves no file of its own
// and the caller's earlier file as it was.
TEST_F(MvXmlSign, SignedObjectsOfAVerifiedSignature)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  suitetest::writeFile(s_dir->file("objs-tmpl.xml"), std::string(kTwoObjectTemplate));
  // The certificate follows the key in the --privkey-pem argument, which lets xmlsec1 fill the
  // empty X509Certificate element. Our verification then finds the signer in the file.
  ASSERT_TRUE(suitetest::run(*s_dir, "xmlsec1 --sign --privkey-pem s.key,s.crt --id-attr:Id "
                                     "http://www.w3.org/2000/09/xmldsig#:Object --output objs.xml objs-tmpl.xml 2>&1",
                             last))
      << last;
  CtxGuard x;
  MVxmlDoc* d = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocFile(x.p, s_dir->file("objs.xml").c_str(), XML_DOC_XML, &d));
  MsgInfoXml* raw = nullptr;
  ASSERT_EQ(0, mvXmlVerify(&ctx, x.p, d, nullptr, &raw)) << reportText(ctx);
  std::unique_ptr<MsgInfoXml> info(raw);
  ASSERT_EQ(1, info->GetCount());
  SigInfo* sig = MsgInfo::GetAt(info->FindIndex(0));
  EXPECT_EQ(4, sig->status) << reportText(ctx);

  long count = 0;
  ASSERT_EQ(0, mvXmlGetObjCount(x.p, sig, &count));
  EXPECT_EQ(2, count);
  // The counter is not reset by the call: starting at 3, the two objects bring it to 5. A caller
  // who wants the plain number has to start at zero.
  count = 3;
  ASSERT_EQ(0, mvXmlGetObjCount(x.p, sig, &count));
  EXPECT_EQ(5, count);

  // An object that holds an element is saved as a document of its own, with the XML header in
  // front and with "&amp;" still escaped.
  const std::string element = std::string(XML_HEADER) + "<Data>one &amp; two</Data>";
  MemFile stream;
  ASSERT_EQ(0, mvXmlSaveObjGF(x.p, sig, 0, &stream));
  EXPECT_EQ(element, std::string(reinterpret_cast<const char*>(stream.pBuf), static_cast<std::size_t>(stream.len)));

  suitetest::ScratchDir out;
  const std::string first = out.file("first.xml");
  const std::string second = out.file("second.bin");
  ASSERT_EQ(0, mvXmlSaveObjFile(x.p, sig, 0, first.c_str()));
  EXPECT_EQ(element, suitetest::readFile<std::string>(first));
  ASSERT_EQ(0, mvXmlSaveObjFile(x.p, sig, 1, second.c_str()));
  // An object that holds text is decoded from Base64, and the line break in the middle is skipped:
  // "aGVsbG8gd29y" gives "hello wor" and "bGQK" gives "ld" and a line feed.
  EXPECT_EQ("hello world\n", suitetest::readFile<std::string>(second));

  // Refusals: null arguments, a negative index, a result that is not of an
  // XML signature.
  SigInfo foreign;
  MemFile sink;
  long n = 0;
  struct Case {
    const char* what;
    int rc;
  };
  // The calls run while the table is being filled, so the loop after it only compares. All of them
  // share the counter n and the stream sink, which must both be untouched at the end. Index 2 is
  // the first one past the two objects.
  const Case cases[] = {
      {"count: no context", mvXmlGetObjCount(nullptr, sig, &n)},
      {"count: no signature", mvXmlGetObjCount(x.p, nullptr, &n)},
      {"count: no counter", mvXmlGetObjCount(x.p, sig, nullptr)},
      {"count: not an XML signature", mvXmlGetObjCount(x.p, &foreign, &n)},
      {"stream: no signature", mvXmlSaveObjGF(x.p, nullptr, 0, &sink)},
      {"stream: index past the objects", mvXmlSaveObjGF(x.p, sig, 2, &sink)},
      {"file: no context", mvXmlSaveObjFile(nullptr, sig, 0, out.file("n1").c_str())},
      {"file: no signature", mvXmlSaveObjFile(x.p, nullptr, 0, out.file("n2").c_str())},
      {"file: no path", mvXmlSaveObjFile(x.p, sig, 0, nullptr)},
      {"file: negative index", mvXmlSaveObjFile(x.p, sig, -1, out.file("n3").c_str())},
      {"file: not an XML signature", mvXmlSaveObjFile(x.p, &foreign, 0, out.file("n4").c_str())},
  };
  for (const Case& c : cases)
    EXPECT_EQ(20, c.rc) << c.what;
  EXPECT_EQ(0, n);
  EXPECT_EQ(0, sink.length());

  // The target cannot be opened as its folder does not exist; this has a code of its own, 57,
  // apart from the 20 for bad arguments.
  EXPECT_EQ(57, mvXmlSaveObjFile(x.p, sig, 0, out.file("no such folder/o.xml").c_str()));

  // Opened, then the write fails (no object 2): nothing new stays, and an
  // earlier file keeps its content.
  EXPECT_EQ(20, mvXmlSaveObjFile(x.p, sig, 2, out.file("third.xml").c_str()));
  // first.xml holds the object saved earlier. Writing straight into it would have emptied it
  // before the missing object was noticed.
  EXPECT_EQ(20, mvXmlSaveObjFile(x.p, sig, 2, first.c_str()));
  EXPECT_EQ(element, suitetest::readFile<std::string>(first));
  std::string listing;
  ASSERT_TRUE(suitetest::run(out, "ls -A", listing));
  EXPECT_EQ("first.xml\nsecond.bin\n", listing);
}

namespace {

// Content of `size` bytes, every byte value included, written to `path`.
void writeContent(const std::string& path, std::size_t size, unsigned seed)
{
  // A linear congruential generator, so the same size and seed give the same content in each run.
  // The multiplication wraps at 32 bits by design, and bits 16 to 23 are used because the low bits
  // of such a generator repeat quickly. With seed 7 the first state is 3429651764, and the first
  // octet comes out as 108.
  std::string data(size, '\0');
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = static_cast<char>(x >> 16);
  }
  suitetest::writeFile(path, data);
}

// The text of the ds:Object of a saved signature that holds Base64 content.
std::string objectText(const std::string& text)
{
  // `open` is the start of an Object tag and `start` its closing bracket. A XAdES signature has
  // another Object for its properties, whose tag has no Encoding attribute; the loop passes over
  // it to the next one. When a search fails, npos is carried through to the end and the result is
  // empty.
  std::size_t open = text.find("<ds:Object");
  std::size_t start = open == std::string::npos ? open : text.find('>', open);
  while (start != std::string::npos && text.substr(open, start - open).find("Encoding=") == std::string::npos) {
    open = text.find("<ds:Object", start);
    start = open == std::string::npos ? open : text.find('>', open);
  }
  const std::size_t end = start == std::string::npos ? start : text.find("</ds:Object>", start);
  if (end == std::string::npos)
    return std::string();
  // From the character after the ">" up to the one before the "<" of the end tag, without
  // trimming, so stray blanks or line breaks would show up in the comparison.
  return text.substr(start + 1, end - start - 1);
}

}  // namespace

// Enveloping signatures of binary content larger than the encoder's block,
// in lengths that end a Base64 group early, on a block boundary and between:
// the saved Object holds the whole content's Base64 (coreutils' base64 the
// oracle), xmlsec1 verifies the signature and so do we; a changed byte of the
// content fails both.
TEST_F(MvXmlSign, EnvelopingBinaryContentAboveTheBlockSize)
{
  // A block of 49152 octets is a multiple of 3 and so makes 65536 Base64 characters with no
  // padding. Blocks encoded one after another therefore join up to the same text as encoding the
  // whole at once.
  const std::size_t kBlock = 48 * 1024;
  struct Row {
    std::size_t size;
    std::uint32_t type;  // option 0: plain or XAdES
  };
  // 3 MiB is exactly 64 blocks. One octet more leaves a rest that needs "==", two more leave one
  // that needs "=", three more make a full group in a new block, and the last row is a single
  // octet, far below one block.
  const Row rows[] = {
      {3 * 1024 * 1024 + 1, 0}, {3 * 1024 * 1024 + 2, 1}, {64 * kBlock, 0}, {64 * kBlock + 3, 1}, {1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.size) + " bytes, type " + std::to_string(r.type));
    const std::string content = s_dir->file("content.bin");
    writeContent(content, r.size, static_cast<unsigned>(r.size));
    std::string expected;
    // -w0 keeps the output on one line; by default base64 breaks it after 76 characters, and the
    // comparison would fail.
    ASSERT_TRUE(suitetest::run(*s_dir, "base64 -w0 content.bin", expected)) << expected;

    CtxGuard x;
    ASSERT_EQ(0, mvXmlSetOption(x.p, 0, &r.type, 4));
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocFile(x.p, content.c_str(), XML_DOC_BINARY, &d));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
    ASSERT_EQ(0, mvXmlSign(&ctx, x.p, nullptr, nullptr, 0)) << reportText(ctx);
    const std::string signedPath = s_dir->file("signed.xml");
    ASSERT_EQ(0, mvXmlSaveFile(x.p, signedPath.c_str()));
    const std::string text = suitetest::readFile<std::string>(signedPath);
    EXPECT_EQ(std::string::npos, text.find("mvxmlstream"));
    // The comparison is wrapped in EXPECT_TRUE so that a failure prints the length and not
    // megabytes of Base64.
    EXPECT_TRUE(objectText(text) == expected) << "Object text of " << objectText(text).size() << " characters";
    // Saved twice, the same text.
    EXPECT_TRUE(savedText(x.p) == text);
    EXPECT_TRUE(xmlsecVerifies(text)) << last;

    CtxGuard y;
    MVxmlDoc* s = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocFile(y.p, signedPath.c_str(), XML_DOC_XML, &s));
    MsgInfoXml* info = nullptr;
    ASSERT_EQ(0, mvXmlVerify(&ctx, y.p, s, nullptr, &info)) << reportText(ctx);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(4, info->status);
    delete info;

    // One character of the content changed.
    std::string bad = text;
    const std::size_t v = bad.find(expected.substr(0, 64));
    ASSERT_NE(std::string::npos, v);
    // Swapping A and B gives a character that differs for certain and is still valid Base64. The
    // failure then comes from the digest, not from an undecodable text.
    bad[v] = bad[v] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(xmlsecVerifies(bad));
    CtxGuard z;
    MVxmlDoc* t = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(z.p, bad.data(), static_cast<long>(bad.size()), nullptr, XML_DOC_XML, &t));
    info = nullptr;
    mvXmlVerify(&ctx, z.p, t, nullptr, &info);
    // Two outcomes are acceptable, no result at all or one that is not good, which is why the
    // return code of the call is not examined.
    EXPECT_TRUE(info == nullptr || info->status != 4);
    delete info;
  }
}

// Content that reads back differently at the save than when it was digested
// makes the save fail instead of writing a signature that does not verify.
TEST_F(MvXmlSign, EnvelopingContentChangedBeforeTheSaveFails)
{
  const std::string content = s_dir->file("changing.bin");
  // 200 KiB is several blocks, so cutting the file to 100 KiB takes away whole blocks and not just
  // the end of one.
  writeContent(content, 200 * 1024, 7);
  CtxGuard x;
  MVxmlDoc* d = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocFile(x.p, content.c_str(), XML_DOC_BINARY, &d));
  MVxmlRef* ref = nullptr;
  ASSERT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
  ASSERT_EQ(0, mvXmlSign(&ctx, x.p, nullptr, nullptr, 0)) << reportText(ctx);
  // The document was loaded by its path and keeps reading from that file, so the shorter content
  // is what the save meets. The digest in the signature was made from the full length.
  ASSERT_EQ(0, ::truncate(content.c_str(), 100 * 1024));
  void* buf = nullptr;
  unsigned long len = 0;
  EXPECT_NE(0, mvXmlSaveMem(x.p, &buf, &len));
  const std::string out = s_dir->file("changing.xml");
  EXPECT_NE(0, mvXmlSaveFile(x.p, out.c_str()));
  // The failed save must not leave a partial file under the target name.
  EXPECT_NE(0, ::access(out.c_str(), F_OK));
}

// xmlsec1 signs an enveloping template whose Object holds content larger than
// the block size; our verification accepts it, and refuses it with the
// content changed.
TEST_F(MvXmlSign, XmlsecEnvelopingSignatureVerifies)
{
  for (std::size_t size : {std::size_t(3 * 1024 * 1024 + 1), std::size_t(2 * 1024 * 1024 + 2)}) {
    SCOPED_TRACE(size);
    writeContent(s_dir->file("peer.bin"), size, 11);
    std::string b64;
    ASSERT_TRUE(suitetest::run(*s_dir, "base64 -w0 peer.bin", b64)) << b64;
    // The transform named for the Object is inclusive canonicalisation, and the octets digested
    // are the canonical form of the element with its Base64 text, not the decoded content.
    const std::string templ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
        "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
        "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
        "<Reference URI=\"#obj\"><Transforms>"
        "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
        "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/></Reference>"
        "</SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>"
        "<Object Id=\"obj\" Encoding=\"http://www.w3.org/2000/09/xmldsig#base64\">" +
        b64 + "</Object></Signature>\n";
    suitetest::writeFile(s_dir->file("peer-t.xml"), templ);
    ASSERT_TRUE(suitetest::run(*s_dir,
                               "xmlsec1 --sign --privkey-pem s.key,s.crt --id-attr:Id "
                               "http://www.w3.org/2000/09/xmldsig#:Object --output peer.xml peer-t.xml",
                               last))
        << last;
    const std::string text = suitetest::readFile<std::string>(s_dir->file("peer.xml"));
    ASSERT_NE(std::string::npos, text.find(b64.substr(0, 64)));
    for (bool changed : {false, true}) {
      std::string input = text;
      if (changed) {
        // The start tag is some 70 characters long, so an offset of 200 lies well inside the
        // Base64 text.
        const std::size_t v = input.find("<Object") + 200;
        input[v] = input[v] == 'A' ? 'B' : 'A';
      }
      const std::string path = s_dir->file("peer-in.xml");
      suitetest::writeFile(path, input);
      CtxGuard y;
      MVxmlDoc* s = nullptr;
      ASSERT_EQ(0, mvXmlLoadDocFile(y.p, path.c_str(), XML_DOC_XML, &s));
      MsgInfoXml* info = nullptr;
      const int rc = mvXmlVerify(&ctx, y.p, s, nullptr, &info);
      if (!changed) {
        ASSERT_EQ(0, rc) << reportText(ctx);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(4, info->status);
      } else {
        EXPECT_TRUE(info == nullptr || info->status != 4) << rc;
      }
      delete info;
    }
  }
}

namespace {

[[maybe_unused]] long statusKiB(const char* field)
{
  // Each line of the status file has the form "VmRSS:   1234 kB". The key includes the colon, so a
  // name that merely begins the same does not match; strtol skips the blanks and stops at the
  // unit. A field that is not there gives 0. With the sanitizer's count in use nobody calls this
  // function, hence the attribute.
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(f, line))
    if (line.compare(0, key.size(), key) == 0)
      return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

// The memory in use beyond the start, at its highest: the sanitizer's live
// heap at each sample, else the growth of the peak resident set.
class MemoryWatch {
public:
  MemoryWatch()
  {
#ifdef MVXML_HEAP_SAMPLES
    // The count at this moment is the base line, so the object has to be created before the work
    // that is to be measured and after everything that should not count.
    base_ = static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    // Writing 5 to clear_refs makes Linux reset the process's peak resident size. Without this the
    // peak of an earlier, larger test would be reported as growth of this one. The temporary
    // stream is closed at the end of the statement, before the base is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    base_ = statusKiB("VmRSS");
#endif
  }
  void sample()
  {
#ifdef MVXML_HEAP_SAMPLES
    // The live count has no memory of its own peak, so it is taken at each read and write of the
    // data. Without the sanitizer the method does nothing, as the kernel records the peak by
    // itself.
    peak_ = std::max(peak_, static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024) - base_);
#endif
  }
  long grownKiB()
  {
#ifndef MVXML_HEAP_SAMPLES
    // VmHWM is the highest resident size since the reset. peak_ starts at 0, so the result is not
    // negative even if memory use shrank.
    peak_ = std::max(peak_, statusKiB("VmHWM") - base_);
#endif
    return peak_;
  }

private:
  long base_ = 0;
  long peak_ = 0;
};

// Generated content, sampled at every read.
class PatternSource : public GenericFile {
public:
  // Holds a reference to the watch, so the watch has to exist for as long as data is read from the
  // source.
  PatternSource(std::uint64_t size, MemoryWatch& watch) : size_(size), watch_(watch) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* n = nullptr) override
  {
    watch_.sample();
    // A request that reaches past the end is shortened to what is left; at the end it delivers 0
    // octets and still returns 0, which is how the reader recognises the end.
    const std::uint64_t k = std::min<std::uint64_t>(count, size_ - pos_);
    auto* p = static_cast<unsigned char*>(buff);
    // Each octet depends on its absolute position and on nothing else, so the content is the same
    // however it is cut into reads and however often it is read again: position 0 gives 0 and
    // position 1 gives 187. Signing and saving both read the content, and the two passes have to
    // agree.
    for (std::uint64_t i = 0; i < k; ++i)
      p[i] = static_cast<unsigned char>((pos_ + i) * 2654435761u >> 13);
    pos_ += k;
    if (n != nullptr)
      *n = k;
    return 0;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t p) override
  {
    // The position directly behind the last octet is allowed, as with an ordinary file; a read
    // from there delivers nothing.
    if (p < 0 || static_cast<std::uint64_t>(p) > size_)
      return -1;
    pos_ = static_cast<std::uint64_t>(p);
    return 0;
  }
  std::int64_t get_pos() const override { return static_cast<std::int64_t>(pos_); }
  std::int64_t length() const override { return static_cast<std::int64_t>(size_); }

private:
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
  MemoryWatch& watch_;
};

// What is written: counted and sampled, its Base64 characters counted apart
// and a running sum kept; nothing else kept.
class CountingSink : public GenericFile {
public:
  explicit CountingSink(MemoryWatch& watch) : watch_(watch) {}
  short read(std::uint64_t, void*, std::uint64_t* n = nullptr) override
  {
    if (n != nullptr)
      *n = 0;
    return -1;
  }
  // The sum wraps at 64 bits and depends on the order of the octets but not on how they are
  // divided into writes: "ab" gives 97 * 31 + 98 = 3105, "ba" gives 3135. Two streams can thus be
  // compared without keeping either of them.
  short write(std::uint64_t count, const void* buff) override
  {
    watch_.sample();
    const auto* p = static_cast<const char*>(buff);
    for (std::uint64_t i = 0; i < count; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      // Letters and digits of the surrounding markup count as well, and "=" does not. The total is
      // therefore a lower bound to test against, not the exact length of the Base64 text.
      if (std::isalnum(c) || c == '+' || c == '/')
        ++base64Chars;
      sum = sum * 31 + c;
    }
    written += count;
    return 0;
  }
  // Going back is refused, so the save has to write its output from front to end.
  short set_pos(std::int64_t) override { return -1; }
  std::int64_t get_pos() const override { return static_cast<std::int64_t>(written); }
  std::int64_t length() const override { return static_cast<std::int64_t>(written); }
  std::uint64_t written = 0;
  std::uint64_t base64Chars = 0;
  std::uint64_t sum = 0;

private:
  MemoryWatch& watch_;
};

}  // namespace

// Signing 64 MiB enveloping content and saving the signature keeps the memory
// in use far below the content's size: the content is read, digested and
// written block by block.
TEST_F(MvXmlSign, EnvelopingSignatureOfLargeContentInBoundedMemory)
{
  constexpr std::uint64_t kSize = std::uint64_t(64) << 20;
  // 16 MiB, a quarter of the content. Holding the content once would exceed it, and its Base64
  // text of about 85 MiB all the more.
  constexpr long kLimitKiB = 16 * 1024;
  CtxGuard x;
  MemoryWatch watch;
  MVxmlDoc* d = nullptr;
  // The first flag gives the source to the document, which is why it is created with new and not
  // deleted here.
  ASSERT_EQ(0, mvXmlLoadDocGF(x.p, new PatternSource(kSize, watch), true, false, "big.bin", XML_DOC_BINARY, &d));
  MVxmlRef* ref = nullptr;
  ASSERT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
  ASSERT_EQ(0, mvXmlSign(&ctx, x.p, nullptr, nullptr, 0)) << reportText(ctx);
  CountingSink out(watch);
  ASSERT_EQ(0, mvXmlSaveGF(x.p, &out));
  watch.sample();
  // Read after signing and saving, so the figure covers both passes over the content.
  const long grown = watch.grownKiB();
  RecordProperty("memory_growth_kib", static_cast<int>(grown));
  EXPECT_LT(grown, kLimitKiB);
  // The whole content went out: at least its Base64 characters.
  EXPECT_GE(out.base64Chars, kSize / 3 * 4);
}

namespace {

// A file read by the signer that cancels the context's calls once the
// octets it gave reach `cancelAt` (the signer's progress through its own
// reads, not a time); -1 never. It counts every octet read.
class CancellingSource : public GenericFile {
public:
  CancellingSource(GenericFile& file, MRVctx* ctx, std::int64_t cancelAt) : file_(file), ctx_(ctx), cancelAt_(cancelAt)
  {
  }
  short read(std::uint64_t count, void* buff, std::uint64_t* n = nullptr) override
  {
    // The read is passed on first and counted afterwards, so the signer gets good data together
    // with the cancel and has to notice the cancel by itself. The flag makes sure that it is sent
    // once, although later reads would also be past the mark.
    std::uint64_t got = 0;
    const short rc = file_.read(count, buff, &got);
    if (n != nullptr)
      *n = got;
    read_ += static_cast<std::int64_t>(got);
    if (cancelAt_ >= 0 && read_ >= cancelAt_ && !cancelled_) {
      cancelled_ = true;
      EXPECT_EQ(0, mrvCancelPendingCalls(ctx_, 1));
    }
    return rc;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t p) override { return file_.set_pos(p); }
  std::int64_t get_pos() const override { return file_.get_pos(); }
  std::int64_t length() const override { return file_.length(); }
  std::int64_t octetsRead() const { return read_; }
  bool cancelled() const { return cancelled_; }

private:
  GenericFile& file_;
  MRVctx* ctx_;
  std::int64_t cancelAt_;
  std::int64_t read_ = 0;
  bool cancelled_ = false;
};

}  // namespace

// A cancel of the context's calls while a large detached or enveloping
// signature is made stops it inside the engine, at 10 %, 50 % and 99 % of
// the signer's own reads of the data: 165, before the data was read to its
// end, the data's SHA-256 as it was and no file written. The same signature
// made without a cancel verifies with xmlsec1.
TEST_F(MvXmlSign, CancelDuringALargeSignatureStopsIt)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  std::string log;
  ASSERT_TRUE(suitetest::run(*s_dir, "head -c 25165824 /dev/urandom > big.bin && sha256sum big.bin > big.sum", log))
      << log;
  const std::string out = s_dir->file("big.xml");
  for (const bool detached : {true, false}) {
    SCOPED_TRACE(detached ? "detached" : "enveloping");
    // Run first without a cancel: how much the signer reads.
    std::int64_t total = -1;
    for (const int percent : {-1, 10, 50, 99}) {
      SCOPED_TRACE(percent);
      // A cancel stays in force until it is lifted by a call with 0. Without this line the round
      // after a cancelled one would fail before it had read anything.
      ASSERT_EQ(0, mrvCancelPendingCalls(&ctx, 0));
      (void)::remove(out.c_str());
      // The output of the earlier round is removed first, then the folder is listed; the same
      // listing is made again after a cancelled round.
      std::string listing;
      ASSERT_TRUE(suitetest::run(*s_dir, "ls -A", listing)) << listing;
      File in;
      ASSERT_EQ(0, in.open(s_dir->file("big.bin").c_str(), "rb"));
      // The threshold is a share of what the uncancelled round read, which is why -1 comes first
      // in the list. If that was 25165824 octets, 10 percent would be 2516580. The division comes
      // before the multiplication, so the threshold may be slightly low but not above the share.
      CancellingSource source(in, &ctx, percent < 0 ? -1 : total / 100 * percent);
      CtxGuard x;
      MVxmlDoc* d = nullptr;
      // The source stays with the test, because its counters are read after signing. It and the
      // file are declared before the context guard and so outlive the context that reads from
      // them.
      ASSERT_EQ(0, mvXmlLoadDocGF(x.p, &source, false, false, "big.bin", XML_DOC_BINARY, &d));
      MVxmlRef* ref = nullptr;
      if (detached)
        ASSERT_EQ(0, mvXmlAddDetachedRef(d, "big.bin", &ref));
      else
        ASSERT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
      const int rc = mvXmlSign(&ctx, x.p, nullptr, nullptr, 0);
      if (percent < 0) {
        ASSERT_EQ(0, rc) << reportText(ctx);
        total = source.octetsRead();
        // At least the size of the file, 24 MiB. It may be more, as the measure is octets read and
        // not the length of the data.
        ASSERT_GE(total, std::int64_t(25165824));
        ASSERT_EQ(0, mvXmlSaveFile(x.p, out.c_str())) << reportText(ctx);
        EXPECT_TRUE(suitetest::run(*s_dir,
                                   "xmlsec1 --verify --trusted-pem ca.crt --id-attr:Id "
                                   "http://uri.etsi.org/01903/v1.3.2#:SignedProperties --id-attr:Id "
                                   "http://www.w3.org/2000/09/xmldsig#:Object big.xml 2>&1",
                                   log))
            << log;
      } else {
        EXPECT_TRUE(source.cancelled());
        EXPECT_EQ(165, rc) << reportText(ctx);
        // Stopped at the next block: the data was not read to its end.
        EXPECT_LT(source.octetsRead(), total);
        // The signer wrote nothing: the folder is as it was.
        std::string now;
        EXPECT_TRUE(suitetest::run(*s_dir, "ls -A", now)) << now;
        EXPECT_EQ(listing, now);
      }
      in.close();
      EXPECT_TRUE(suitetest::run(*s_dir, "sha256sum -c big.sum", log)) << log;
    }
  }
  EXPECT_EQ(0, mrvCancelPendingCalls(&ctx, 0));
  (void)::remove(out.c_str());
  (void)::remove(s_dir->file("big.bin").c_str());
}

namespace {

// One verification of a signed file and what it said: the status of its one
// signature (-1 when none came back), the report of the call, and the content of
// object 0 saved from it.
struct Verified {
  // The default of -1 means that this stage was not reached. An early return leaves the remaining
  // fields at their defaults, so two runs that fail at the same point still compare as equal.
  int rc = -1;
  int status = -1;
  std::string report;
  std::string object;
};

// Through an owned source (whose large Object text stays in the file) or one
// the caller keeps (whose text the tree holds: the ordinary path).
Verified verifyFile(MRVctx& ctx, const std::string& path, bool owned)
{
  Verified v;
  CtxGuard x;
  std::unique_ptr<File> file(new File());
  if (file->open(path.c_str(), "rb") != 0)
    return v;
  MVxmlDoc* d = nullptr;
  if (mvXmlLoadDocGF(x.p, file.get(), owned, false, "signed.xml", XML_DOC_XML, &d) != 0)
    return v;
  // The document owns the file from here on, so the pointer is given up without deleting the
  // object. In the other case it remains with this function.
  if (owned)
    file.release();
  MsgInfoXml* raw = nullptr;
  v.rc = mvXmlVerify(&ctx, x.p, d, nullptr, &raw);
  std::unique_ptr<MsgInfoXml> info(raw);
  // The report's clock readings differ from one call to the next.
  static const std::regex kTime("[0-9]{4}\\.[0-9]{2}\\.[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  v.report = std::regex_replace(reportText(ctx), kTime, "TIME");
  // The OCSP answer kept from the call before may have turned older than this
  // call's verification time (a second later, on a loaded machine): it is then
  // fetched again, which the report tells. The fetches are not the subject.
  const std::size_t fetch = v.report.find("<I>Pr\xC3\xB3" "ba pobrania OCSP");
  const std::size_t issuer = v.report.find("<WystawcaOCSP>", fetch);
  if (fetch != std::string::npos && issuer != std::string::npos)
    v.report.erase(fetch, issuer - fetch);
  if (info == nullptr || info->GetCount() != 1)
    return v;
  SigInfo* sig = MsgInfo::GetAt(info->FindIndex(0));
  v.status = sig->status;
  // The object is saved whatever the status, since the comparison between the two ways of reading
  // covers invalid signatures too. A failed save leaves the string empty.
  MemFile out;
  if (mvXmlSaveObjGF(x.p, sig, 0, &out) == 0 && out.len > 0)
    v.object.assign(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
  return v;
}

}  // namespace

// Enveloping signatures whose Object text is far above the parser's block and
// the streamed-text threshold, made by us and by xmlsec1 (one Base64 line or
// lines with breaks), content lengths no multiple of 3 nor of the block:
// verification from the file gives what the ordinary path gives (status and
// report), valid as made and invalid with one Base64 character in the middle
// changed, and the object saved from it is the content, byte for byte.
TEST_F(MvXmlSign, StreamedVerificationOfLargeEnvelopingObjects)
{
  const std::size_t kBlock = 48 * 1024;
  struct Row {
    const char* what;
    bool ours;
    std::size_t size;
    const char* wrap;  // base64 -w for the peer's template
  };
  // The lengths leave a rest of one, one and two octets when divided by 3, so each text ends in
  // padding. The last row also has line breaks inside the Base64, so groups of four do not line up
  // with the blocks the file is read in.
  const Row rows[] = {
      {"ours, plain", true, 3 * 1024 * 1024 + 1, nullptr},
      {"xmlsec1, one line", false, 2 * 1024 * 1024 + 2, "0"},
      {"xmlsec1, lines of 76", false, 40 * kBlock + 5, "76"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string content = s_dir->file("sv.bin");
    writeContent(content, r.size, static_cast<unsigned>(r.size));
    const std::string data = suitetest::readFile<std::string>(content);
    const std::string signedPath = s_dir->file("sv.xml");
    if (r.ours) {
      CtxGuard x;
      MVxmlDoc* d = nullptr;
      ASSERT_EQ(0, mvXmlLoadDocFile(x.p, content.c_str(), XML_DOC_BINARY, &d));
      MVxmlRef* ref = nullptr;
      ASSERT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
      ASSERT_EQ(0, mvXmlSign(&ctx, x.p, nullptr, nullptr, 0)) << reportText(ctx);
      ASSERT_EQ(0, mvXmlSaveFile(x.p, signedPath.c_str()));
    } else {
      std::string b64;
      ASSERT_TRUE(suitetest::run(*s_dir, std::string("base64 -w") + r.wrap + " sv.bin", b64)) << b64;
      const std::string templ =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
          "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
          "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
          "<Reference URI=\"#obj\"><Transforms>"
          "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
          "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/></Reference>"
          "</SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>"
          "<Object Id=\"obj\" Encoding=\"http://www.w3.org/2000/09/xmldsig#base64\">\n" +
          b64 + "</Object></Signature>\n";
      suitetest::writeFile(s_dir->file("sv-t.xml"), templ);
      ASSERT_TRUE(suitetest::run(*s_dir,
                                 "xmlsec1 --sign --privkey-pem s.key,s.crt --id-attr:Id "
                                 "http://www.w3.org/2000/09/xmldsig#:Object --output sv.xml sv-t.xml",
                                 last))
          << last;
    }
    const std::string text = suitetest::readFile<std::string>(signedPath);
    const std::size_t open = text.find("Encoding=\"http://www.w3.org/2000/09/xmldsig#base64\"");
    ASSERT_NE(std::string::npos, open);
    const std::size_t start = text.find('>', open) + 1;
    const std::size_t end = text.find("</", start);
    // Base64 is longer than its content, so a stretch longer than the content confirms that the
    // whole text was located and not just a part of it.
    ASSERT_TRUE(end != std::string::npos && end - start > r.size);

    for (bool changed : {false, true}) {
      SCOPED_TRACE(changed ? "changed in the middle" : "as made");
      std::string input = text;
      if (changed) {
        // A line break is passed over because swapping it for a letter would alter the layout and
        // not a character of the content.
        std::size_t v = start + (end - start) / 2;
        while (input[v] == '\n' || input[v] == '\r')
          ++v;
        input[v] = input[v] == 'A' ? 'B' : 'A';
      }
      const std::string path = s_dir->file("sv-in.xml");
      suitetest::writeFile(path, input);
      // The same file is verified both ways in direct succession. The plain run serves as the
      // reference, so a difference in code, status or report belongs to the streamed reading.
      const Verified streamed = verifyFile(ctx, path, true);
      const Verified plain = verifyFile(ctx, path, false);
      EXPECT_EQ(plain.rc, streamed.rc);
      EXPECT_EQ(plain.status, streamed.status);
      EXPECT_EQ(plain.report, streamed.report);
      if (!changed) {
        EXPECT_EQ(0, streamed.rc) << streamed.report;
        EXPECT_EQ(4, streamed.status) << streamed.report;
        EXPECT_TRUE(streamed.object == data) << streamed.object.size() << " bytes saved of " << data.size();
      } else {
        EXPECT_NE(4, streamed.status);
      }
      // Holds for the changed input too: the two ways have to decode the same wrong octets.
      EXPECT_TRUE(streamed.object == plain.object);
    }
  }
}

namespace {

// A file read through, with the memory sampled at every read.
class SampledFile : public GenericFile {
public:
  // A constructor has no return value, so success is left in `ok`, which the test checks before it
  // hands the object over.
  SampledFile(const std::string& path, MemoryWatch& watch) : watch_(watch) { ok = file_.open(path.c_str(), "rb") == 0; }
  short read(std::uint64_t count, void* buff, std::uint64_t* n = nullptr) override
  {
    watch_.sample();
    return file_.read(count, buff, n);
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t p) override { return file_.set_pos(p); }
  std::int64_t get_pos() const override { return file_.get_pos(); }
  std::int64_t length() const override { return file_.length(); }
  bool ok = false;

private:
  File file_;
  MemoryWatch& watch_;
};


}  // namespace

// Verifying an enveloping signature of 64 MiB content and saving its object
// keep the memory in use far below the content's size: the Object's text stays
// in the file, read block by block where it is digested and decoded.
TEST_F(MvXmlSign, EnvelopingVerificationOfLargeContentInBoundedMemory)
{
  constexpr std::uint64_t kSize = std::uint64_t(64) << 20;
  constexpr long kLimitKiB = 16 * 1024;
  const std::string signedPath = s_dir->file("big-signed.xml");
  std::uint64_t expectedSum = 0;
  {
    // PatternSource and CountingSink need a watch, but nothing measured by this one is used. The
    // figures come from a second watch, created after this block has released the signing context.
    MemoryWatch unused;
    CtxGuard x;
    MVxmlDoc* d = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocGF(x.p, new PatternSource(kSize, unused), true, false, "big.bin", XML_DOC_BINARY, &d));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
    ASSERT_EQ(0, mvXmlSign(&ctx, x.p, nullptr, nullptr, 0)) << reportText(ctx);
    ASSERT_EQ(0, mvXmlSaveFile(x.p, signedPath.c_str()));
    // The content is generated a second time and summed up directly. That gives the expected value
    // without keeping 64 MiB, and it does not depend on anything the library wrote.
    PatternSource again(kSize, unused);
    CountingSink sum(unused);
    std::vector<unsigned char> block(1 << 16);
    for (;;) {
      std::uint64_t n = 0;
      ASSERT_EQ(0, again.read(block.size(), block.data(), &n));
      if (n == 0)
        break;
      sum.write(n, block.data());
    }
    expectedSum = sum.sum;
  }
  // The watch is created before the file object and the load, so reading the document counts
  // towards the growth as well.
  CtxGuard y;
  MemoryWatch watch;
  auto* file = new SampledFile(signedPath, watch);
  ASSERT_TRUE(file->ok);
  MVxmlDoc* s = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocGF(y.p, file, true, false, "big-signed.xml", XML_DOC_XML, &s));
  MsgInfoXml* raw = nullptr;
  ASSERT_EQ(0, mvXmlVerify(&ctx, y.p, s, nullptr, &raw)) << reportText(ctx);
  std::unique_ptr<MsgInfoXml> info(raw);
  ASSERT_EQ(1, info->GetCount());
  SigInfo* sig = MsgInfo::GetAt(info->FindIndex(0));
  EXPECT_EQ(4, sig->status) << reportText(ctx);
  CountingSink out(watch);
  ASSERT_EQ(0, mvXmlSaveObjGF(y.p, sig, 0, &out));
  watch.sample();
  const long grown = watch.grownKiB();
  RecordProperty("memory_growth_kib", static_cast<int>(grown));
  EXPECT_LT(grown, kLimitKiB);
  // Length and sum together show that the decoded object is the generated content, in the right
  // order and complete.
  EXPECT_EQ(kSize, out.written);
  EXPECT_EQ(expectedSum, out.sum);
}

namespace {

// These constants are initialised from top to bottom when the program starts. kEnveloped further
// down calls transform, which uses nothing but its arguments and literals.
const std::string kDsNs = "http://www.w3.org/2000/09/xmldsig#";
const std::string kFilter2 = "http://www.w3.org/2002/06/xmldsig-filter2";

// `inner` is inserted as it stands, as markup, so that a caller can nest elements; nothing is
// escaped.
std::string transform(const std::string& algorithm, const std::string& inner = "")
{
  return "<ds:Transform Algorithm=\"" + algorithm + "\">" + inner + "</ds:Transform>";
}

std::string filter2(const std::string& operation, const std::string& expression)
{
  // The prefix d is bound to urn:d because XPath has no default namespace: in the template's
  // document, which uses urn:d as its default, an expression such as //Other would find nothing,
  // while //d:Other does.
  return "<f:XPath xmlns:f=\"" + kFilter2 + "\" xmlns:d=\"urn:d\" Filter=\"" + operation + "\">" + expression +
         "</f:XPath>";
}

const std::string kEnveloped = transform("http://www.w3.org/2000/09/xmldsig#enveloped-signature");

// An enveloped signature template over a small document: the whole-document
// reference with `transforms`, signed by xmlsec1.
std::string envelopedTemplate(const std::string& transforms,
                              const std::string& c14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315")
{
  // The pieces of text in this document are the marks the tests change: "hello", "other text" and
  // "b text" each lie in a different element, so a transform can keep one and leave out another.
  // The comment node distinguishes canonicalisation with comments from that without. The empty
  // digest, value and X509Data elements are filled in by xmlsec1.
  return "<Doc xmlns=\"urn:d\"><Data>hello</Data><!-- note --><Other>other text</Other><A><B>b text</B></A>"
         "<ds:Signature xmlns:ds=\"" + kDsNs + "\"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm=\"" + c14n +
         "\"/><ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
         "<ds:Reference URI=\"\"><ds:Transforms>" + transforms + "</ds:Transforms><ds:DigestMethod Algorithm="
         "\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue/></ds:Reference></ds:SignedInfo>"
         "<ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo></ds:Signature></Doc>";
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
  // Changes the first occurrence only and returns the text unchanged when there is none. Callers
  // therefore compare the result with the input, so that a check for tampering cannot pass on an
  // untouched text.
  const std::size_t at = text.find(from);
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// Adds to MvXmlSign what is needed to judge signatures made elsewhere: having xmlsec1 sign a
// template, exchanging the certificates and condensing a verification into a few values. The suite
// preparation of the base class runs again for this suite, with keys of its own.
class MvXmlPeers : public MvXmlSign {
protected:
  // xmlsec1's signature of `templ` by `signer`; empty when it fails.
  std::string xmlsecSign(const std::string& templ, const std::string& signer)
  {
    // The input and output names are the same for each call, so the result is read back at once.
    // The private key and the certificate are given together, and xmlsec1 puts the certificate
    // into KeyInfo.
    suitetest::writeFile(s_dir->file("peer-t.xml"), templ);
    if (!suitetest::run(*s_dir, "xmlsec1 --sign --privkey-pem " + signer + ".key," + signer + ".crt --id-attr:Id " +
                                    "http://uri.etsi.org/01903/v1.3.2#:SignedProperties --output peer-s.xml "
                                    "peer-t.xml 2>&1",
                        last))
      return std::string();
    return suitetest::readFile<std::string>(s_dir->file("peer-s.xml"));
  }

  // X509Data of the named certificates, in that order, in place of what the
  // signature carries (KeyInfo is not signed here).
  std::string withCertificates(const std::string& text, const std::vector<std::string>& names)
  {
    // The certificates are listed in the order of `names`, which is the point of the method:
    // verification must find the signer wherever it stands. The first X509Data is replaced as a
    // whole, and a text that has none is returned as it was.
    std::string data = "<ds:X509Data>";
    for (const std::string& n : names) {
      std::string b64;
      EXPECT_TRUE(suitetest::run(*s_dir, "base64 -w0 " + n + ".der", b64)) << b64;
      data += "<ds:X509Certificate>" + b64 + "</ds:X509Certificate>";
    }
    data += "</ds:X509Data>";
    const std::size_t open = text.find("<ds:X509Data>");
    const std::size_t close = text.find("</ds:X509Data>");
    if (open == std::string::npos || close == std::string::npos)
      return text;
    return text.substr(0, open) + data + text.substr(close + std::strlen("</ds:X509Data>"));
  }

  struct Verdict {
    // A value of -1 shows that no single result was available, which can be told apart from each
    // status and reason the tests expect.
    int rc = -1;
    long long status = -1;
    long long reason = -1;
    std::string report;
    SignedCertificate signer;
  };

  Verdict verify(const std::string& text)
  {
    Verdict v;
    CtxGuard y;
    MVxmlDoc* d = nullptr;
    v.rc = mvXmlLoadDocMem(y.p, text.data(), static_cast<long>(text.size()), nullptr, XML_DOC_XML, &d);
    MsgInfoXml* raw = nullptr;
    if (v.rc == 0)
      v.rc = mvXmlVerify(&ctx, y.p, d, nullptr, &raw);
    std::unique_ptr<MsgInfoXml> info(raw);
    v.report = reportText(ctx);  // each call starts a report of its own
    if (info != nullptr && info->GetCount() == 1) {
      SigInfo* si = MsgInfo::GetAt(info->FindIndex(0));
      v.status = si->status;
      v.reason = si->reason;
      // Copied out, because the path belongs to a result that is deleted on return. If no path was
      // built the certificate stays empty and the comparison of serial numbers fails.
      if (!si->path.empty())
        v.signer = si->path.first()->certificate;
    }
    return v;
  }
};

// Signatures xmlsec1 makes with the transforms of XML-DSig, KeyInfo's
// certificates in any order and a signer whose certificate says cA TRUE: each
// verifies by xmlsec1 and by us with the signer found; a byte changed under
// the signed node set fails both on the reference's digest, and a byte changed
// outside it (where the transforms leave a part out) fails neither.
TEST_F(MvXmlPeers, XmlsecSignedTransformsAndCertificateOrders)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  const std::string xpathNs = "http://www.w3.org/TR/1999/REC-xpath-19991116";
  const std::string c14n11 = "http://www.w3.org/2006/12/xml-c14n11";
  struct Row {
    const char* what;
    std::string templ;
    std::string signer;
    std::vector<std::string> certificates;  // X509Data rewritten; empty: as xmlsec1 wrote it
    const char* inside;                     // changed: the digest fails
    const char* outside;                    // changed: still valid (null: none)
  };
  // The expression leaves the signature out by itself, so a row that uses it does without the
  // enveloped-signature transform. The prefix dsig is bound on the XPath element alone, and the
  // evaluation has to take it from there.
  const std::string prefixedXPath =
      transform(xpathNs, "<ds:XPath xmlns:dsig=\"" + kDsNs + "\">not(ancestor-or-self::dsig:Signature)</ds:XPath>");
  // Take "enveloped, then Filter 2 subtract": d:Other is removed from the signed nodes, so a
  // change to "hello" must be noticed and one to "other text" must not. With "intersect //d:A" it
  // is the reverse for "hello", as nothing but A is left. Rows that list certificates rewrite
  // X509Data, with the signer in differing positions.
  const Row rows[] = {
      {"XPath with a prefix its XPath element binds", envelopedTemplate(prefixedXPath), "s", {}, "hello", nullptr},
      {"enveloped, then XPath true()", envelopedTemplate(kEnveloped + transform(xpathNs, "<ds:XPath>true()</ds:XPath>")),
       "s", {}, "b text", nullptr},
      {"enveloped, then Filter 2 subtract",
       envelopedTemplate(kEnveloped + transform(kFilter2, filter2("subtract", "//d:Other"))), "s", {}, "hello",
       "other text"},
      {"Filter 2 intersect", envelopedTemplate(transform(kFilter2, filter2("intersect", "//d:A"))), "s", {}, "b text",
       "hello"},
      {"Filter 2 intersect then union in one transform",
       envelopedTemplate(transform(kFilter2, filter2("intersect", "//d:A") + filter2("union", "//d:Data"))), "s", {},
       "hello", "other text"},
      {"Filter 2 chained: enveloped, subtract, intersect",
       envelopedTemplate(kEnveloped + transform(kFilter2, filter2("subtract", "//d:Other")) +
                         transform(kFilter2, filter2("intersect", "/d:Doc"))),
       "s", {}, "b text", "other text"},
      {"XPath then Filter 2", envelopedTemplate(prefixedXPath + transform(kFilter2, filter2("subtract", "//d:A"))),
       "s", {}, "hello", "b text"},
      {"Canonical XML 1.1 as method and transform", envelopedTemplate(kEnveloped + transform(c14n11), c14n11), "s",
       {}, "hello", nullptr},
      {"Canonical XML 1.1 with comments", envelopedTemplate(kEnveloped + transform(c14n11 + "#WithComments")), "s",
       {}, "hello", nullptr},
      {"end entity beside another CA's end entity", envelopedTemplate(kEnveloped), "s", {"x", "s"}, "hello",
       nullptr},
      {"signer after its CA", envelopedTemplate(kEnveloped), "s", {"ca", "s"}, "hello", nullptr},
      {"signer before its CA and an unrelated CA", envelopedTemplate(kEnveloped), "s", {"s", "other", "ca"},
       "hello", nullptr},
      {"signer with cA TRUE alone", envelopedTemplate(kEnveloped), "sca", {"sca"}, "hello", nullptr},
      {"signer with cA TRUE after its CA", envelopedTemplate(kEnveloped), "sca", {"ca", "sca"}, "hello", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A certificate that says cA TRUE has its revocation judged by the CA
    // rule: option 27 at 0 takes evidence that is not newer than the signature.
    ctx.cfgManager.setIntOpt(27, r.signer == "sca" ? 0 : 1, true);
    std::string text = xmlsecSign(r.templ, r.signer);
    ASSERT_FALSE(text.empty()) << last;
    if (!r.certificates.empty())
      text = withCertificates(text, r.certificates);
    EXPECT_TRUE(xmlsecVerifies(text)) << last;
    Verdict v = verify(text);
    EXPECT_EQ(0, v.rc) << v.report;
    EXPECT_EQ(4, v.status) << v.report;
    // Shows that the right certificate was chosen. In the row with "x" and "s" both are end
    // entities, and only the one whose key fits the signature may be named.
    EXPECT_TRUE(v.signer.tbsCertificate.serialNumber == certificate(r.signer)->tbsCertificate.serialNumber);

    // "hello" becomes "hX": the first letter is kept and the rest replaced, so the element stays
    // well-formed with other content.
    const std::string bad = replaced(text, r.inside, std::string(r.inside).substr(0, 1) + "X");
    ASSERT_NE(bad, text);
    EXPECT_FALSE(xmlsecVerifies(bad));
    v = verify(bad);
    EXPECT_EQ(2, v.status) << v.report;
    // Reason 5 pins the failure to the digest of the reference, so a signature rejected for some
    // other cause would not pass for a detected change.
    EXPECT_EQ(5, v.reason) << v.report;
    if (r.outside != nullptr) {
      const std::string free = replaced(text, r.outside, std::string(r.outside).substr(0, 1) + "X");
      ASSERT_NE(free, text);
      EXPECT_TRUE(xmlsecVerifies(free)) << last;
      // The same kind of change as above, now in a part the transforms leave out. If it were
      // reported, more than the selected nodes would have been digested.
      EXPECT_EQ(4, verify(free).status);
    }
  }
}

// XAdES signed by xmlsec1 with each canonicalisation on the SignedProperties
// reference: exclusive and inclusive, with and without comments, and 1.1.
// Each verifies; a changed signing time fails on the digest.
TEST_F(MvXmlPeers, XmlsecXadesWithEachCanonicalisationOfSignedProperties)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  std::string digest;
  // The signing-certificate property has to carry the real digest of the signer's certificate, so
  // it is computed from the DER copy and put into the template as Base64.
  ASSERT_TRUE(suitetest::run(*s_dir, "openssl dgst -sha256 -binary s.der | base64 -w0", digest)) << digest;
  std::string serial = "81";  // 0x51
  const std::string object =
      "<ds:Object><xades:QualifyingProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\" Target=\"#S\">"
      "<xades:SignedProperties Id=\"SP\"><xades:SignedSignatureProperties><xades:SigningTime>"
      "2026-01-02T03:04:05Z</xades:SigningTime><xades:SigningCertificate><xades:Cert><xades:CertDigest>"
      "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue>" + digest +
      "</ds:DigestValue></xades:CertDigest><xades:IssuerSerial><ds:X509IssuerName>CN=ca</ds:X509IssuerName>"
      "<ds:X509SerialNumber>" + serial + "</ds:X509SerialNumber></xades:IssuerSerial></xades:Cert>"
      "</xades:SigningCertificate></xades:SignedSignatureProperties></xades:SignedProperties>"
      "</xades:QualifyingProperties></ds:Object>";
  // The value varies on the transform of the SignedProperties reference alone; SignedInfo keeps
  // exclusive canonicalisation in each round, so a failure points to the transform.
  for (const std::string c14n :
       {"http://www.w3.org/2001/10/xml-exc-c14n#", "http://www.w3.org/2001/10/xml-exc-c14n#WithComments",
        "http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
        "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments", "http://www.w3.org/2006/12/xml-c14n11"}) {
    SCOPED_TRACE(c14n);
    const std::string templ =
        "<Doc xmlns=\"urn:d\"><Data>xades data</Data><ds:Signature xmlns:ds=\"" + kDsNs + "\" Id=\"S\">"
        "<ds:SignedInfo><ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>"
        "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/><ds:Reference URI=\"\">"
        "<ds:Transforms>" + kEnveloped + "</ds:Transforms><ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/"
        "xmlenc#sha256\"/><ds:DigestValue/></ds:Reference><ds:Reference URI=\"#SP\" Type=\"http://uri.etsi.org/"
        "01903#SignedProperties\"><ds:Transforms>" + transform(c14n) + "</ds:Transforms><ds:DigestMethod Algorithm="
        "\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue/></ds:Reference></ds:SignedInfo>"
        "<ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo>" + object + "</ds:Signature></Doc>";
    const std::string text = xmlsecSign(templ, "s");
    ASSERT_FALSE(text.empty()) << last;
    EXPECT_TRUE(xmlsecVerifies(text)) << last;
    Verdict v = verify(text);
    EXPECT_EQ(0, v.rc) << v.report;
    EXPECT_EQ(4, v.status) << v.report;
    // A second certificate of the signer's key beside it, before it: the
    // signing-certificate property names the signer's.
    const std::string twoOfOneKey = withCertificates(text, {"s2", "s"});
    EXPECT_TRUE(xmlsecVerifies(twoOfOneKey)) << last;
    v = verify(twoOfOneKey);
    EXPECT_EQ(4, v.status) << v.report;
    EXPECT_TRUE(v.signer.tbsCertificate.serialNumber == certificate("s")->tbsCertificate.serialNumber);
    // One second later in the signing time, which is covered through the second reference and not
    // through the signature of the document.
    const std::string bad = replaced(text, "03:04:05Z", "03:04:06Z");
    EXPECT_FALSE(xmlsecVerifies(bad));
    v = verify(bad);
    EXPECT_EQ(2, v.status) << v.report;
    EXPECT_EQ(5, v.reason) << v.report;
  }
}

// A reference of Type Manifest, signed by xmlsec1: the Manifest's digest is
// part of core validation, its own references are checked and reported each.
// A changed inner reference leaves the signature valid with that reference
// reported (as xmlsec1 counts it); a changed Manifest fails on the digest.
TEST_F(MvXmlPeers, XmlsecManifestReferencesAreCheckedAndReported)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  const std::string digest = "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue/>";
  const std::string templ =
      "<Doc xmlns=\"urn:d\"><Data Id=\"d1\">first</Data><Data Id=\"d2\">second</Data><ds:Signature xmlns:ds=\"" +
      kDsNs + "\"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-"
      "20010315\"/><ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
      "<ds:Reference URI=\"#M\" Type=\"http://www.w3.org/2000/09/xmldsig#Manifest\">" + digest + "</ds:Reference>"
      "</ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo><ds:Object><ds:Manifest Id=\"M\">"
      "<ds:Reference URI=\"#d1\">" + digest + "</ds:Reference><ds:Reference URI=\"#d2\">" + digest +
      "</ds:Reference></ds:Manifest></ds:Object></ds:Signature></Doc>";
  suitetest::writeFile(s_dir->file("man-t.xml"), templ);
  // The elements whose Id the references point to have to be named for xmlsec1, both the Data
  // elements and the Manifest, when signing and when verifying.
  const std::string ids = " --id-attr:Id Data --id-attr:Id http://www.w3.org/2000/09/xmldsig#:Manifest ";
  ASSERT_TRUE(suitetest::run(*s_dir, "xmlsec1 --sign --privkey-pem s.key,s.crt" + ids + "--output man.xml man-t.xml 2>&1",
                             last))
      << last;
  const std::string text = suitetest::readFile<std::string>(s_dir->file("man.xml"));
  // The two Polish phrases say that a reference of the Manifest agrees, or does not agree, with
  // its digest. The URI is appended, so each expected line names the reference it speaks of.
  const std::string good = "Referencja elementu ds:Manifest zgodna ze skrótem: ";
  const std::string bad = "Referencja elementu ds:Manifest niezgodna ze skrótem: ";
  struct Row {
    const char* what;
    std::string text;
    const char* xmlsecCount;  // xmlsec1's count of matching Manifest references; null: it fails
    long long status;
    long long reason;
    std::vector<std::string> reported;
  };
  // Points the second inner reference at the first object. This alters the Manifest itself, whose
  // digest is in SignedInfo, whereas a change to the Data elements alters only what the Manifest
  // describes.
  const std::string manifestChanged = replaced(text, "<ds:Reference URI=\"#d2\">", "<ds:Reference URI=\"#d1\">");
  const Row rows[] = {
      {"intact", text, "2/2", 4, 0, {good + "#d1", good + "#d2"}},
      {"second object changed", replaced(text, "second", "secomd"), "1/2", 4, 0, {good + "#d1", bad + "#d2"}},
      {"the Manifest changed", manifestChanged, nullptr, 2, 5, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The first row is the unchanged text by intent. For the others an equal text would mean that
    // the replacement found nothing.
    if (std::string(r.what) != "intact")
      ASSERT_NE(r.text, text);
    suitetest::writeFile(s_dir->file("man-v.xml"), r.text);
    std::string out;
    const bool ok = suitetest::run(*s_dir, "xmlsec1 --verify --trusted-pem ca.crt" + ids + "man-v.xml 2>&1", out);
    EXPECT_EQ(r.xmlsecCount != nullptr, ok) << out;
    if (r.xmlsecCount != nullptr)
      EXPECT_NE(std::string::npos, out.find(std::string("Manifests References (ok/all): ") + r.xmlsecCount)) << out;
    const Verdict v = verify(r.text);
    EXPECT_EQ(0, v.rc) << v.report;
    EXPECT_EQ(r.status, v.status) << v.report;
    EXPECT_EQ(r.reason, v.reason) << v.report;
    // For the changed Manifest the list is empty, and nothing is required of the report about
    // inner references.
    for (const std::string& line : r.reported)
      EXPECT_NE(std::string::npos, v.report.find(line)) << line << "\n" << v.report;
  }
}

// Our own enveloped signature with an XPath transform whose expression uses
// the prefix of the signature's namespace: xmlsec1 verifies it, and so do we;
// content changed under the node set fails both.
TEST_F(MvXmlPeers, OwnXPathTransformVerifiesInXmlsec)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  CtxGuard x;
  const char data[] = "<Doc xmlns=\"urn:d\"><Data>own data</Data></Doc>";
  MVxmlDoc* d = nullptr;
  ASSERT_EQ(0, mvXmlLoadDocMem(x.p, data, sizeof data - 1, "doc.xml", XML_DOC_XML, &d));
  MVxmlRef* ref = nullptr;
  ASSERT_EQ(0, mvXmlAddEnvelopedRef(d, nullptr, &ref));
  // A writable array, whose length is passed without the terminating zero. The prefix ds is not
  // declared in the document; it is the one the signature itself uses, and the expression depends
  // on that.
  char expression[] = "not(ancestor-or-self::ds:Signature)";
  // The transforms are applied in the order they are added: the XPath filter works on nodes and
  // canonicalisation turns the remaining nodes into octets, so it comes last.
  ASSERT_EQ(0, mvXmlAddTransform(ref, XML_TRANSFORM_XPATH, expression, sizeof expression - 1));
  ASSERT_EQ(0, mvXmlAddTransform(ref, XML_TRANSFORM_EXC_C14N, nullptr, 0));
  ASSERT_EQ(0, mvXmlSign(&ctx, x.p, d, "xpointer(/*)", 0)) << reportText(ctx);
  const std::string text = savedText(x.p);
  // The expression must appear in the output character for character, because a verifier evaluates
  // the text it finds there.
  ASSERT_NE(std::string::npos, text.find(expression)) << text;
  EXPECT_TRUE(xmlsecVerifies(text)) << last << "\n" << text;
  EXPECT_EQ(4, verify(text).status);
  const std::string changed = replaced(text, "own data", "own dat4");
  EXPECT_FALSE(xmlsecVerifies(changed));
  const Verdict v = verify(changed);
  EXPECT_EQ(2, v.status) << v.report;
  EXPECT_EQ(5, v.reason) << v.report;
}

namespace {

// An enveloping RSA-PSS signature of one Object, made by python3-cryptography:
// the SignedInfo and the Object are written in their canonical form, so that
// the octets signed and digested are the ones written. Arguments: key,
// certificate (PEM), hash name, Object text; the signature on stdout.
const char kPssSign[] =
    "import base64,hashlib,sys\n"
    "from cryptography import x509\n"
    "from cryptography.hazmat.primitives import hashes,serialization\n"
    "from cryptography.hazmat.primitives.asymmetric import padding\n"
    "key=serialization.load_pem_private_key(open(sys.argv[1],'rb').read(),None)\n"
    "cert=x509.load_pem_x509_certificate(open(sys.argv[2],'rb').read())\n"
    "h={'sha1':hashes.SHA1(),'sha256':hashes.SHA256(),'sha384':hashes.SHA384(),'sha512':hashes.SHA512()}[sys.argv[3]]\n"
    "DS='http://www.w3.org/2000/09/xmldsig#'\n"
    "obj='<ds:Object Id=\"obj\">'+sys.argv[4]+'</ds:Object>'\n"
    "c14nobj=obj.replace('<ds:Object ','<ds:Object xmlns:ds=\"'+DS+'\" ',1)\n"
    "dv=base64.b64encode(hashlib.sha256(c14nobj.encode()).digest()).decode()\n"
    "si=('<ds:SignedInfo><ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\">'\n"
    "    '</ds:CanonicalizationMethod><ds:SignatureMethod Algorithm=\"http://www.w3.org/2007/05/xmldsig-more#'\n"
    "    +sys.argv[3]+'-rsa-MGF1\"></ds:SignatureMethod><ds:Reference URI=\"#obj\"><ds:DigestMethod Algorithm='\n"
    "    '\"http://www.w3.org/2001/04/xmlenc#sha256\"></ds:DigestMethod><ds:DigestValue>'+dv+'</ds:DigestValue>'\n"
    "    '</ds:Reference></ds:SignedInfo>')\n"
    "c14nsi=si.replace('<ds:SignedInfo>','<ds:SignedInfo xmlns:ds=\"'+DS+'\">',1).encode()\n"
    "pss=padding.PSS(mgf=padding.MGF1(h),salt_length=h.digest_size)\n"
    "sv=key.sign(c14nsi,pss,h)\n"
    "cert.public_key().verify(sv,c14nsi,pss,h)\n"
    "der=base64.b64encode(cert.public_bytes(serialization.Encoding.DER)).decode()\n"
    "sys.stdout.write('<ds:Signature xmlns:ds=\"'+DS+'\">'+si+'<ds:SignatureValue>'+base64.b64encode(sv).decode()+\n"
    "  '</ds:SignatureValue><ds:KeyInfo><ds:X509Data><ds:X509Certificate>'+der+'</ds:X509Certificate></ds:X509Data>'\n"
    "  '</ds:KeyInfo>'+obj+'</ds:Signature>')\n";

}  // namespace

// RSA-PSS signatures of the xmldsig-more methods made by python3-cryptography
// (which verifies each before it is written): with an rsaEncryption key and
// with an RSASSA-PSS key they verify here; a changed Object fails on its
// digest; a key whose parameters allow SHA-256 only is refused for SHA-512.
TEST_F(MvXmlPeers, PythonRsaPssSignaturesOfEachHash)
{
  // The test is left to machines that have the Python package; the probe is an import, since a
  // Python without it would fail only at the first signature.
  SUITE_NEED(suitetest::run(*s_dir, "python3 -c 'import cryptography'"), "python3 cryptography", "python3-cryptography");
  suitetest::writeFile(s_dir->file("pss-sign.py"), std::string(kPssSign));
  struct Row {
    const char* signer;
    const char* hash;
    long long status;
    long long reason;
  };
  // The last row is the negative case: the key is restricted to SHA-256 and the signature claims
  // SHA-512. It ends in reason 4, unlike the 5 of a changed digest, because it is the signature
  // itself that is not accepted.
  const Row rows[] = {
      {"s", "sha1", 4, 0},      {"s", "sha256", 4, 0},      {"s", "sha384", 4, 0}, {"s", "sha512", 4, 0},
      {"pss", "sha256", 4, 0},  {"pss", "sha512", 4, 0},    {"pss256", "sha256", 4, 0},
      {"pss256", "sha512", 2, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.signer) + " " + r.hash);
    std::string text;
    // The script writes the finished signature to its standard output, which is taken as the
    // document. When it fails, the same string holds what can be shown as the cause.
    ASSERT_TRUE(suitetest::run(*s_dir,
                               std::string("python3 pss-sign.py ") + r.signer + ".key " + r.signer + ".crt " + r.hash +
                                   " 'pss data'",
                               text))
        << text;
    Verdict v = verify(text);
    EXPECT_EQ(0, v.rc) << v.report;
    EXPECT_EQ(r.status, v.status) << v.report;
    EXPECT_EQ(r.reason, v.reason) << v.report;
    // A signature that is already refused cannot show that a changed Object is noticed, so such a
    // row ends here.
    if (r.status != 4)
      continue;
    v = verify(replaced(text, "pss data", "pss dat4"));
    EXPECT_EQ(2, v.status) << v.report;
    EXPECT_EQ(5, v.reason) << v.report;
  }
}

// Binary files that begin with "<A" are data to the format test: they load as
// binary, sign enveloping (their octets in Base64) and verify here and in
// xmlsec1. A document that begins the same way but is XML stays XML.
TEST_F(MvXmlPeers, BinaryFileStartingLikeAnElementSignsEnveloping)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  struct Row {
    const char* what;
    std::string head;  // the file's first octets; random octets follow
  };
  // In the second row the tag name goes on for 400 characters, so a test that looks at a short
  // beginning would still take the file for XML; the random octets come after that.
  const Row rows[] = {
      {"'<A', then random octets", "<A"},
      {"'<A', name characters past the old probe, then random octets", "<A" + std::string(400, 'B')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = s_dir->file("lt.bin");
    // The same seed in both rows, so the files differ in their first octets and are otherwise
    // equal.
    writeContent(path, 64 * 1024, 11);
    std::string content = suitetest::readFile<std::string>(path);
    // The head replaces as many octets as it has itself, so the file keeps its 64 KiB.
    content.replace(0, r.head.size(), r.head);
    suitetest::writeFile(path, content);
    CtxGuard x;
    MVxmlDoc* d = nullptr;
    // The type is left to the detection, as it would be for a file whose kind the caller does not
    // know. A wrong guess would make the following steps fail when the content is parsed.
    ASSERT_EQ(0, mvXmlLoadDocFile(x.p, path.c_str(), XML_DOC_DETECT, &d));
    EXPECT_EQ(XML_DOC_BINARY, d->type);
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopingRef(d, 0, &ref));
    ASSERT_EQ(0, mvXmlSign(&ctx, x.p, nullptr, nullptr, 0)) << reportText(ctx);
    const std::string text = savedText(x.p);
    std::string expected;
    ASSERT_TRUE(suitetest::run(*s_dir, "base64 -w0 lt.bin", expected));
    // The Object has to hold the Base64 of the whole file, with the leading "<" encoded like any
    // other octet and not taken for markup.
    EXPECT_TRUE(objectText(text) == expected);
    EXPECT_TRUE(xmlsecVerifies(text)) << last;
    EXPECT_EQ(4, verify(text).status);
  }
  CtxGuard x;
  const char xml[] = "<A xmlns=\"urn:a\">an element</A>";
  MVxmlDoc* d = nullptr;
  // The counterpart: the same two first characters, but a complete element, so the detection
  // cannot simply call each such beginning binary.
  ASSERT_EQ(0, mvXmlLoadDocMem(x.p, xml, sizeof xml - 1, "a.xml", XML_DOC_DETECT, &d));
  EXPECT_EQ(XML_DOC_XML, d->type);
}
