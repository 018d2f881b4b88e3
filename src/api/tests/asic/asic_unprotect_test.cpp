// Opening ASiC-S containers and XML signature documents through the
// unprotect entry points: CAdES containers made with openssl and Python's
// zipfile, XAdES containers of our own, xmlsec1-signed documents; changed
// data gives status 2. Also the container reader's stream layer: the
// source callback's error pair and the entry stream.
#include <gtest/gtest.h>
#include <zip.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libut/MemFile.h"
#include "src/api/tests/protect/protect_testutil.h"
#include "src/api/asic/asicapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/resultapi.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/protect/protectapi_int.h"

namespace {

using suitetest::Bytes;

// Python: a zip from "name=source" arguments; "mimetype" is stored with the
// ASiC-S type ("mimetype=@stored:TYPE" with TYPE, "mimetype=@deflated:TYPE"
// compressed), "name=" is an empty entry, "name=@zeros:N" N zero bytes.
const char kMakeZip[] =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "    for a in sys.argv[2:]:\n"
    "        name, _, src = a.partition('=')\n"
    "        if name == 'mimetype':\n"
    "            how, _, text = src.partition(':')\n"
    "            z.writestr(zipfile.ZipInfo('mimetype'), (text or 'application/vnd.etsi.asic-s+zip').encode(),\n"
    "                       compress_type=zipfile.ZIP_DEFLATED if how == '@deflated' else zipfile.ZIP_STORED)\n"
    "        elif src.startswith('@zeros:'):\n"
    "            z.writestr(name, bytes(int(src[7:])))\n"
    "        elif src == '':\n"
    "            z.writestr(name, b'')\n"
    "        else:\n"
    "            z.write(src, name)\n";

// A stream whose every operation fails.
class BrokenStream : public GenericFile {
public:
  short read(std::uint64_t, void*, std::uint64_t*) override { return -1; }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t) override { return -1; }
  std::int64_t get_pos() const override { return -1; }
  std::int64_t length() const override { return -1; }
};

class AsicUnprotect : public protecttest::TrustedBase {
protected:
  void SetUp() override
  {
    TrustedBase::SetUp();
    mvXmlInit();
    suitetest::writeFile(path("mkzip.py"), std::string(kMakeZip));
  }

  std::string path(const std::string& name) const { return scratch.file(name); }
  bool sh(const std::string& command, std::string& out) const { return suitetest::run(scratch, command, out); }
  void zip(const std::string& out, const std::string& entries)
  {
    std::string log;
    ASSERT_TRUE(sh("/usr/bin/python3 mkzip.py " + out + " " + entries, log)) << log;
  }

  struct Opened {
    int rc = -1;
    long long status = -1;
    long count = -1;
    // The format the result names (mrvGetSignatureFileFormat).
    SignatureFileFormat format = SIG_UNKNOWN;
    Bytes output;
  };
  Opened unprotect(MRVctx* ctx, const std::string& in)
  {
    Opened o;
    std::remove(path("out.bin").c_str());
    MsgInfo* info = nullptr;
    o.rc = mrvUnprotectMessageFile(ctx, path(in).c_str(), path("out.bin").c_str(), &info);
    if (info != nullptr) {
      o.status = info->status;
      o.count = info->GetCount();
      EXPECT_EQ(0, mrvGetSignatureFileFormat(info, &o.format));
      EXPECT_EQ(0, mrvDeleteObject(info));
    }
    o.output = suitetest::readFile(path("out.bin"));
    return o;
  }
};

// Hand-made CAdES containers: the detached CMS signature over the first data
// entry, in any entry order; what the container lacks or carries in excess
// gives the codes of the reader.
TEST_F(AsicUnprotect, CadesContainersVerifyAndUnpack)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const Bytes data = msgctxtest::content(30000, 5);
  Bytes changed = data;
  changed[1234] ^= 0x20;
  suitetest::writeFile(path("data.bin"), data);
  suitetest::writeFile(path("changed.bin"), changed);
  std::string log;
  ASSERT_TRUE(sh("openssl cms -sign -binary -outform DER -in data.bin -signer " + materialFile("soft.pem") +
                     " -inkey " + materialFile("soft.key") + " -out sig.p7s",
                 log))
      << log;
  const std::string sig = " META-INF/signature.p7s=sig.p7s";
  const Bytes none;
  struct Case {
    const char* what;
    std::string entries;
    int rc;               // -1: 0 or 10
    int status;           // with a result: 2 negative, 3 at least positive
    const Bytes* output;  // what the output file holds
  } cases[] = {
      {"signed container", "mimetype data.bin=data.bin" + sig, -1, 3, &data},
      {"signature first, no mimetype", sig.substr(1) + " data.bin=data.bin", 89, 0, &none},
      {"changed data", "mimetype data.bin=changed.bin" + sig, -1, 2, &changed},
      {"two data files: the first is verified and written", "mimetype data.bin=data.bin other.bin=changed.bin" + sig,
       -1, 3, &data},
      {"a name with META-INF in a folder is no data", "mimetype docs/META-INF.txt=changed.bin data.bin=data.bin" + sig,
       -1, 3, &data},
      {"a folder entry first is the (empty) data", "mimetype docs/= data.bin=data.bin" + sig, -1, 2, &none},
      {"no signature entry", "mimetype data.bin=data.bin", 89, 0, &none},
      {"empty signature entry", "mimetype data.bin=data.bin META-INF/signature.p7s=", 56, 0, &none},
      {"no data entry", "mimetype" + sig, 20, 0, &none},
      {"signature entry above 64 MiB", "mimetype data.bin=data.bin META-INF/signature.p7s=@zeros:67108865", 89, 0,
       &none},
      {"XAdES signature entry above 64 MiB", "mimetype data.bin=data.bin META-INF/signatures.xml=@zeros:67108865", 89,
       0, &none},
      {"CMS under the XAdES name is read as XML", "mimetype data.bin=data.bin META-INF/signatures.xml=sig.p7s", 89, 0,
       &none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zip("c.asics", c.entries);
    const Opened o = unprotect(ctx, "c.asics");
    if (c.rc < 0) {
      ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << ctxtest::reportOf(ctx);
      EXPECT_EQ(1, o.count);
      // A container reads back as a container, not as the CMS inside it.
      EXPECT_EQ(SIG_ASIC, o.format);
      if (c.status == 2)
        EXPECT_EQ(2, o.status);
      else
        EXPECT_GE(o.status, 3);
    } else {
      EXPECT_EQ(c.rc, o.rc);
      EXPECT_EQ(-1, o.count);
    }
    EXPECT_TRUE(o.output == *c.output) << o.output.size();
  }

  // The same container from memory, Base64 text included.
  zip("c.asics", "mimetype data.bin=data.bin" + sig);
  ASSERT_TRUE(sh("base64 -w 64 c.asics > c.b64", log));
  for (const char* name : {"c.asics", "c.b64"}) {
    SCOPED_TRACE(name);
    const Bytes in = suitetest::readFile(path(name));
    void* out = nullptr;
    long outLen = 0;
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageMem(ctx, in.data(), static_cast<long>(in.size()), &out, &outLen, &info);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    EXPECT_TRUE(msgctxtest::take(out, outLen) == data);
    ASSERT_NE(nullptr, info);
    EXPECT_GE(info->status, 3);
    EXPECT_EQ(0, mrvDeleteObject(info));
  }
}

// The "mimetype" entry of an ASiC-S container: first, stored and naming the
// container's type, the container verifies; missing, later, compressed or
// naming another type, it is refused (89) with the report saying why, and
// nothing is written. A container that names the ASiC-E type wherever its
// mimetype lies and whatever its layout, or lays out ASiC-E without one, is
// refused as a kind that is not supported (203); the ASiC-E layout with
// another type is a broken container.
TEST_F(AsicUnprotect, MimetypeMustBeFirstStoredAndOfTheContainersType)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const Bytes data = msgctxtest::content(3000, 7);
  suitetest::writeFile(path("data.bin"), data);
  std::string log;
  ASSERT_TRUE(sh("openssl cms -sign -binary -outform DER -in data.bin -signer " + materialFile("soft.pem") +
                     " -inkey " + materialFile("soft.key") + " -out sig.p7s",
                 log))
      << log;
  const std::string s = "application/vnd.etsi.asic-s+zip", e = "application/vnd.etsi.asic-e+zip";
  struct Kind {
    const char* name;
    std::string own, other, entries;
  } kinds[] = {
      {"ASiC-S", s, e, " data.bin=data.bin META-INF/signature.p7s=sig.p7s"},
      {"ASiC-E", e, s, " data.bin=data.bin META-INF/manifest.xml= META-INF/signature.p7s=sig.p7s"},
  };
  const char* notFirst = "Niepoprawny kontener ASiC: pierwszym wpisem archiwum nie jest mimetype";
  const char* eKind = "Nieobsługiwany rodzaj kontenera ASiC: kontener ASiC-E (obsługiwane są wyłącznie kontenery "
                      "ASiC-S)";
  for (const Kind& k : kinds) {
    const bool asicE = k.own == e;
    struct Case {
      const char* what;
      std::string entries;
      const char* refusal;  // null: the container verifies
      int rc;
    } cases[] = {
        {"right", "mimetype=@stored:" + k.own + k.entries, asicE ? eKind : nullptr, asicE ? 203 : 0},
        {"missing", k.entries.substr(1), asicE ? eKind : notFirst, asicE ? 203 : 89},
        {"not first", k.entries.substr(1) + " mimetype=@stored:" + k.own, asicE ? eKind : notFirst,
         asicE ? 203 : 89},
        {"compressed", "mimetype=@deflated:" + k.own + k.entries,
         asicE ? eKind : "Niepoprawny kontener ASiC: wpis mimetype jest skompresowany", asicE ? 203 : 89},
        {"wrong type", "mimetype=@stored:text/plain" + k.entries,
         "Niepoprawny kontener ASiC: wpis mimetype nie podaje typu ", 89},
        // The ASiC-E type is that kind whatever the layout.
        {"the other type", "mimetype=@stored:" + k.other + k.entries,
         asicE ? "Niepoprawny kontener ASiC: wpis mimetype nie podaje typu " : eKind, asicE ? 89 : 203},
        {"the type and more", "mimetype=@stored:" + k.own + "x" + k.entries,
         "Niepoprawny kontener ASiC: wpis mimetype nie podaje typu ", 89},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(k.name) + ": " + c.what);
      std::remove(path("c.asic").c_str());
      zip("c.asic", c.entries);
      const Opened o = unprotect(ctx, "c.asic");
      const std::string report = ctxtest::reportOf(ctx);
      if (c.refusal == nullptr) {
        ASSERT_TRUE(o.rc == 0 || o.rc == 10) << o.rc << report;
        EXPECT_GE(o.status, 3);
        EXPECT_TRUE(o.output == data);
        EXPECT_EQ(std::string::npos, report.find(eKind)) << report;
      } else {
        EXPECT_EQ(c.rc, o.rc);
        EXPECT_EQ(-1, o.count);
        EXPECT_TRUE(o.output.empty());
        EXPECT_NE(std::string::npos, report.find(c.refusal)) << report;
        if (std::string(c.refusal).find("typu") != std::string::npos) {
          EXPECT_NE(std::string::npos, report.find(k.own)) << report;
        }
        // A broken ASiC-S container is told as broken, not as another kind.
        if (c.refusal != eKind) {
          EXPECT_EQ(std::string::npos, report.find(eKind)) << report;
        }
      }
    }
  }
}

// ASiC-E containers as ETSI lays them out (several data objects, the XAdES
// signatures or an ASiCManifest of CAdES signatures), with their type or
// without a mimetype, are refused as a kind that is not supported (203),
// never as broken ASiC-S containers; one data object without a mimetype is
// a broken ASiC-S container.
TEST_F(AsicUnprotect, AsicEContainersAreNotSupported)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const Bytes data = msgctxtest::content(3000, 11);
  suitetest::writeFile(path("data.bin"), data);
  suitetest::writeFile(path("manifest.xml"),
                       std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<ASiCManifest xmlns=\"http://uri.etsi.org/02918/v1.2.1#\">"
                                   "<SigReference URI=\"META-INF/signature001.p7s\"/>"
                                   "<DataObjectReference URI=\"data.bin\"/></ASiCManifest>\n"));
  std::string log;
  ASSERT_TRUE(sh("openssl cms -sign -binary -outform DER -in data.bin -signer " + materialFile("soft.pem") +
                     " -inkey " + materialFile("soft.key") + " -out sig.p7s",
                 log))
      << log;
  const std::string e = "mimetype=@stored:application/vnd.etsi.asic-e+zip ";
  const char* eKind = "Nieobsługiwany rodzaj kontenera ASiC: kontener ASiC-E (obsługiwane są wyłącznie kontenery "
                      "ASiC-S)";
  struct Case {
    const char* what;
    std::string entries;
    int rc;
    const char* text;
  } cases[] = {
      {"XAdES, two data objects", e + "data.bin=data.bin other.bin=data.bin META-INF/signatures001.xml=manifest.xml",
       203, eKind},
      {"XAdES, one data object", e + "data.bin=data.bin META-INF/signatures.xml=manifest.xml", 203, eKind},
      {"CAdES with its ASiCManifest",
       e + "data.bin=data.bin META-INF/ASiCManifest.xml=manifest.xml META-INF/signature001.p7s=sig.p7s", 203, eKind},
      {"no mimetype, an ASiCManifest",
       "data.bin=data.bin META-INF/ASiCManifest001.xml=manifest.xml META-INF/signature001.p7s=sig.p7s", 203, eKind},
      {"no mimetype, two data objects", "data.bin=data.bin other.bin=data.bin META-INF/signature.p7s=sig.p7s", 203,
       eKind},
      {"no mimetype, one data object", "data.bin=data.bin META-INF/signature.p7s=sig.p7s", 89,
       "Niepoprawny kontener ASiC: pierwszym wpisem archiwum nie jest mimetype"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path("c.asice").c_str());
    zip("c.asice", c.entries);
    const Opened o = unprotect(ctx, "c.asice");
    const std::string report = ctxtest::reportOf(ctx);
    EXPECT_EQ(c.rc, o.rc) << report;
    EXPECT_EQ(-1, o.count);
    EXPECT_TRUE(o.output.empty());
    EXPECT_NE(std::string::npos, report.find(c.text)) << report;
    EXPECT_EQ(std::string::npos, report.find("nie podaje typu")) << report;
    if (c.rc == 89) {
      EXPECT_EQ(std::string::npos, report.find(eKind)) << report;
    }
  }
}

// The data entry that cannot be written fails the call (62) and hands out
// no result; a stream over which no archive opens gives 89.
TEST_F(AsicUnprotect, FailedCopyIsReported)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(path("data.bin"), msgctxtest::content(5000, 9));
  std::string log;
  ASSERT_TRUE(sh("openssl cms -sign -binary -outform DER -in data.bin -signer " + materialFile("soft.pem") +
                     " -inkey " + materialFile("soft.key") + " -out sig.p7s",
                 log))
      << log;
  zip("c.asics", "mimetype data.bin=data.bin META-INF/signature.p7s=sig.p7s");
  Bytes container = suitetest::readFile(path("c.asics"));
  MemFile in(container.data(), static_cast<long>(container.size()), 0);
  BrokenStream out;
  MsgInfo* info = reinterpret_cast<MsgInfo*>(&out);
  EXPECT_EQ(62, unzipAsicFile(ctx, &in, &out, &info));
  EXPECT_EQ(nullptr, info);

  MemFile good;
  Bytes junk(container.begin(), container.begin() + 40);
  MemFile cut(junk.data(), static_cast<long>(junk.size()), 0);
  EXPECT_EQ(89, unzipAsicFile(ctx, &cut, &good, &info));
  EXPECT_EQ(nullptr, info);
}

// The data of the containers these tests sign.
const std::string kContainerData = "the data of the container\n";

// An XAdES signature of kContainerData as "data.txt", signed in `ctx`, to be
// saved as an ASiC-S container (option 6); null on failure.
MVxmlCtx* signedContainer(MRVctx* ctx)
{
  const std::string& data = kContainerData;
  MVxmlCtx* x = nullptr;
  if (mvXmlCreateCtx(&x) != 0)
    return nullptr;
  MVxmlDoc* d = nullptr;
  MVxmlRef* ref = nullptr;
  const int one = 1;
  if (mvXmlLoadDocMem(x, data.data(), static_cast<long>(data.size()), "data.txt", XML_DOC_BINARY, &d) != 0 ||
      mvXmlAddDetachedRef(d, "data.txt", &ref) != 0 || mvXmlSetOption(x, 0, &one, 4) != 0 ||
      mvXmlSetOption(x, 6, &one, 4) != 0 || mvXmlSign(ctx, x, nullptr, nullptr, 0) != 0) {
    ADD_FAILURE() << ctxtest::reportOf(ctx);
    mvXmlFreeCtx(x);
    return nullptr;
  }
  return x;
}

// Our XAdES container opens: the data is written out and the signature is
// positive; the same container with changed data is negative.
TEST_F(AsicUnprotect, OwnXadesContainerVerifiesAndUnpacks)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  MVxmlCtx* x = signedContainer(ctx);
  ASSERT_NE(nullptr, x);
  ASSERT_EQ(0, mvXmlSaveFile(x, path("x.asics").c_str())) << ctxtest::reportOf(ctx);
  mvXmlFreeCtx(x);

  // The container type at its fixed offset; zipinfo sees "mimetype" first
  // with no extra field; xmlsec1 verifies the signature with the data
  // mapped from the reference's name to the extracted file.
  const Bytes container = suitetest::readFile(path("x.asics"));
  ASSERT_GT(container.size(), 69u);
  EXPECT_EQ("mimetypeapplication/vnd.etsi.asic-s+zip", std::string(container.begin() + 30, container.begin() + 69));
  std::string log;
  ASSERT_TRUE(sh("zipinfo -v x.asics", log)) << log;
  const std::size_t first = log.find("Central directory entry #1:");
  const std::size_t second = log.find("Central directory entry #2:");
  ASSERT_NE(std::string::npos, first) << log;
  ASSERT_NE(std::string::npos, second) << log;
  const std::string entry = log.substr(first, second - first);
  EXPECT_NE(std::string::npos, entry.find("\n  mimetype\n")) << entry;
  EXPECT_NE(std::string::npos, entry.find("compression method:                             none (stored)")) << entry;
  EXPECT_NE(std::string::npos, entry.find("length of extra field:                          0 bytes")) << entry;
  EXPECT_TRUE(sh("rm -rf xa && mkdir xa && cd xa && unzip -q ../x.asics && xmlsec1 --verify --trusted-pem " + caFile() +
                     " --id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties --url-map:data.txt data.txt "
                     "META-INF/signatures.xml 2>&1",
                 log))
      << log;

  const Opened good = unprotect(ctx, "x.asics");
  ASSERT_TRUE(good.rc == 0 || good.rc == 10) << good.rc << ctxtest::reportOf(ctx);
  EXPECT_EQ(1, good.count);
  EXPECT_GE(good.status, 3);
  EXPECT_EQ(SIG_ASIC, good.format) << "a container reads back as a container, not as the XML inside it";
  EXPECT_EQ(kContainerData, std::string(good.output.begin(), good.output.end()));

  ASSERT_TRUE(sh("/usr/bin/python3 -c \"import zipfile\n"
                 "a=zipfile.ZipFile('x.asics')\n"
                 "with zipfile.ZipFile('t.asics','w') as b:\n"
                 "  for i in a.infolist():\n"
                 "    b.writestr(i, a.read(i).replace(b'container', b'containe_') if i.filename=='data.txt' "
                 "else a.read(i))\"",
                 log))
      << log;
  const Opened bad = unprotect(ctx, "t.asics");
  ASSERT_TRUE(bad.rc == 0 || bad.rc == 10) << bad.rc << ctxtest::reportOf(ctx);
  EXPECT_EQ(2, bad.status);
}

// A container written to a device: the signature's scratch file lies in a
// folder of the call's own, so a file planted under a fixed name in the
// temporary folder (here a FIFO, which would stall or refuse the write)
// changes nothing, and nothing is left behind.
TEST_F(AsicUnprotect, ContainerToADeviceUsesAPrivateScratchFolder)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const std::string planted = std::string(P_tmpdir) + "/mvxml.tmp";
  struct stat st;
  const bool plantedHere = ::lstat(planted.c_str(), &st) != 0 && ::mkfifo(planted.c_str(), 0600) == 0;
  auto scratchFolders = [] {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(P_tmpdir)) {
      while (dirent* e = ::readdir(d))
        if (std::strncmp(e->d_name, ".mvxml.", 7) == 0)
          out.push_back(e->d_name);
      ::closedir(d);
    }
    return out;
  };
  const std::vector<std::string> before = scratchFolders();
  MVxmlCtx* x = signedContainer(ctx);
  ASSERT_NE(nullptr, x);
  EXPECT_EQ(0, mvXmlSaveFile(x, "/dev/null")) << ctxtest::reportOf(ctx);
  mvXmlFreeCtx(x);
  EXPECT_EQ(before, scratchFolders());
  if (plantedHere)
    ::unlink(planted.c_str());
}

// xmlsec1-signed documents: enveloped (the whole document is written) and
// enveloping (the signed object's content is written); a changed text makes
// the signature negative.
TEST_F(AsicUnprotect, XmlsecSignedDocumentsOpen)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const std::string head =
      "<SignedInfo><CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>";
  const std::string digest =
      "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/></Reference></SignedInfo>"
      "<SignatureValue/><KeyInfo><X509Data/></KeyInfo>";
  const std::string ns = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">";
  suitetest::writeFile(path("enveloped.xml"),
                       "<?xml version=\"1.0\"?>\n<doc><item>hello</item>" + ns + head +
                           "<Reference URI=\"\"><Transforms><Transform "
                           "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/></Transforms>" +
                           digest + "</Signature></doc>\n");
  suitetest::writeFile(path("enveloping.xml"), "<?xml version=\"1.0\"?>\n" + ns + head + "<Reference URI=\"#obj\">" +
                                                   digest + "<Object Id=\"obj\">aGVsbG8gb2JqZWN0</Object></Signature>\n");
  struct Case {
    const char* file;
    const char* change;    // sed expression making it negative
    std::string content;   // what the output holds (a part of it for a document)
    bool whole;
  } cases[] = {
      {"enveloped.xml", "s/hello/hallo/", "<item>hello</item>", true},
      {"enveloping.xml", "s/aGVsbG8gb2JqZWN0/aGVsbG8gb2JqZWN1/", "hello object", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string log;
    ASSERT_TRUE(sh(std::string("xmlsec1 --sign --privkey-pem ") + materialFile("soft.key") + "," +
                       materialFile("soft.pem") + " --id-attr:Id http://www.w3.org/2000/09/xmldsig#:Object --output s.xml " +
                       c.file + " 2>&1",
                   log))
        << log;
    const Opened good = unprotect(ctx, "s.xml");
    ASSERT_TRUE(good.rc == 0 || good.rc == 10) << good.rc << ctxtest::reportOf(ctx);
    EXPECT_EQ(1, good.count);
    EXPECT_GE(good.status, 3);
    const std::string out(good.output.begin(), good.output.end());
    if (c.whole)
      EXPECT_NE(std::string::npos, out.find(c.content)) << out;
    else
      EXPECT_EQ(c.content, out);

    ASSERT_TRUE(sh(std::string("sed '") + c.change + "' s.xml > t.xml", log));
    const Opened bad = unprotect(ctx, "t.xml");
    ASSERT_TRUE(bad.rc == 0 || bad.rc == 10) << bad.rc << ctxtest::reportOf(ctx);
    EXPECT_EQ(2, bad.status);
  }
}

// The entry stream: read once from the start, set back to the start only;
// the signature entry's limit holds even when the archive understates it.
TEST_F(AsicUnprotect, EntryStreamReadsOnceAndRestarts)
{
  zip("e.zip", "mimetype a.txt=mkzip.py");
  const Bytes script = suitetest::readFile(path("mkzip.py"));
  Bytes container = suitetest::readFile(path("e.zip"));
  MemFile in(container.data(), static_cast<long>(container.size()), 0);
  std::list<ZipEntry> entries;
  ASSERT_EQ(0, listAsicDetachedFiles(&in, entries));
  ASSERT_EQ(1u, entries.size());
  auto archive = std::make_shared<AsicArchive>();
  archive->src.stream = &in;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(
      [](void* u, void* d, zip_uint64_t l, zip_source_cmd_t c) -> zip_int64_t {
        return readDataCallback(u, d, l, static_cast<int>(c));
      },
      &archive->src, &error);
  ASSERT_NE(nullptr, source);
  archive->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  ASSERT_NE(nullptr, archive->zip);

  auto readAll = [](GenericFile& f, Bytes& out) {
    out.clear();
    unsigned char buf[97];
    for (;;) {
      std::uint64_t got = 0;
      if (f.read(sizeof buf, buf, &got) != 0)
        return false;
      if (got == 0)
        return true;
      out.insert(out.end(), buf, buf + got);
    }
  };
  AsicZipFile entry(archive, entries.front().index, nullptr);
  Bytes first;
  ASSERT_TRUE(readAll(entry, first));
  EXPECT_TRUE(first == script);
  Bytes again;
  ASSERT_TRUE(readAll(entry, again));
  EXPECT_TRUE(again.empty()) << "the content comes once";
  EXPECT_EQ(-1, entry.set_pos(5));
  EXPECT_EQ(-1, entry.write(1, "x"));
  ASSERT_EQ(0, entry.set_pos(0));
  ASSERT_TRUE(readAll(entry, again));
  EXPECT_TRUE(again == script);

  AsicZipFile limited(archive, entries.front().index, nullptr, script.size() - 1);
  EXPECT_FALSE(readAll(limited, again));
  EXPECT_TRUE(limited.exceeded());
  AsicZipFile exact(archive, entries.front().index, nullptr, script.size());
  EXPECT_TRUE(readAll(exact, again));

  // Once the stream is detached, reading fails instead of reaching it.
  archive->src.stream = nullptr;
  AsicZipFile late(archive, entries.front().index, nullptr);
  EXPECT_FALSE(readAll(late, again));
}

// The source callback answers -1 to a failed read, seek or tell and hands
// out the matching error pair; write failures likewise.
TEST(AsicSourceCallback, FailuresGiveMinusOneAndTheirErrorPair)
{
  BrokenStream broken;
  AsicSource src;
  src.stream = &broken;
  zip_source_args_seek_t seek{};
  seek.offset = 0;
  seek.whence = SEEK_SET;
  unsigned char buf[8];
  zip_stat_t st;
  struct Case {
    const char* what;
    zip_source_cmd_t cmd;
    void* data;
    std::uint64_t len;
    int zipError;
  } cases[] = {
      {"read", ZIP_SOURCE_READ, buf, sizeof buf, ZIP_ER_READ},
      {"seek", ZIP_SOURCE_SEEK, &seek, sizeof seek, ZIP_ER_SEEK},
      {"seek for writing", ZIP_SOURCE_SEEK_WRITE, &seek, sizeof seek, ZIP_ER_SEEK},
      {"tell", ZIP_SOURCE_TELL, nullptr, 0, ZIP_ER_TELL},
      {"tell for writing", ZIP_SOURCE_TELL_WRITE, nullptr, 0, ZIP_ER_TELL},
      {"write", ZIP_SOURCE_WRITE, buf, sizeof buf, ZIP_ER_WRITE},
      {"stat of an unknown length", ZIP_SOURCE_STAT, &st, sizeof st, ZIP_ER_READ},
      {"short seek arguments", ZIP_SOURCE_SEEK, &seek, 1, ZIP_ER_INVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    src.zipError = 0;
    EXPECT_EQ(-1, readDataCallback(&src, c.data, c.len, c.cmd));
    int pair[2] = {-7, -7};
    EXPECT_EQ(static_cast<std::int64_t>(sizeof pair), readDataCallback(&src, pair, sizeof pair, ZIP_SOURCE_ERROR));
    EXPECT_EQ(c.zipError, pair[0]);
    EXPECT_EQ(0, pair[1]);
  }
  // A seek before the start fails on a sound stream too.
  MemFile m;
  ASSERT_EQ(0, m.write(4, "abcd"));
  src.stream = &m;
  seek.offset = -5;
  seek.whence = SEEK_END;
  EXPECT_EQ(-1, readDataCallback(&src, &seek, sizeof seek, ZIP_SOURCE_SEEK));
  seek.offset = -4;
  EXPECT_EQ(0, readDataCallback(&src, &seek, sizeof seek, ZIP_SOURCE_SEEK));
  EXPECT_EQ(0, readDataCallback(&src, nullptr, 0, ZIP_SOURCE_TELL));
}

}  // namespace
