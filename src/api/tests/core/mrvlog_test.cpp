// The logged entry points made from the entry table: each answers what its
// implementation answers for the same arguments and leaves one BEGIN and one
// END line with its own name; file entries name their files; with the log off
// nothing but the plain BEGIN reaches the writer; entries that other parts of
// the core call show up inside those calls; the interface library exports every
// entry with C linkage. The module's build traces its entries instead
// (mrvlog_trace_test.cpp), so these cases belong to the other build only.
#ifndef SUITE_MODULE_BUILD
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/api/core/calllog.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/logwriter.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/protect/pdfprotectapi.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/core/zirizbuffer.h"
#include "src/pdf/tests/pdf_docutil.h"
#include "src/src/keys/msgctx.h"
#include "src/src/tsl/tslmanager.h"
#include "suite_cli.h"
#include "suite_env.h"
#include "suite_need.h"

namespace {

// One line of "morvelan.log".
struct LogLine {
  bool error = false;    // written at level 2
  std::string function;  // "Funkcja: <name>."
  std::string text;      // after "tid N: ", up to the parameters
  std::string params;    // after "Parametry: ", without the closing ". "
};

// Turns the log file into one LogLine for each line that has both markers; other lines are
// skipped, and a file that cannot be opened gives an empty vector. For example, " Funkcja:
// mrvHashFile. tid 7: BEGIN. Parametry: inFile: in.bin. " yields function "mrvHashFile", text
// "BEGIN" and params "inFile: in.bin".
std::vector<LogLine> parseLog(const std::string& path)
{
  std::vector<LogLine> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) {
    LogLine line;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test and the word further inside a message does not count.
    line.error = l.rfind("ERROR. ", 0) == 0;
    const std::size_t f = l.find(" Funkcja: ");
    if (f == std::string::npos)
      continue;
    const std::size_t fEnd = l.find(". tid ", f);
    if (fEnd == std::string::npos)
      continue;
    // The offset 10 is the length of " Funkcja: ", so the name runs from just after the marker up
    // to the dot before "tid".
    line.function = l.substr(f + 10, fEnd - f - 10);
    // The search starts behind the six characters of ". tid ", so the colon found is the one after
    // the thread number and not the one after "Funkcja".
    const std::size_t t = l.find(": ", fEnd + 6);
    std::string rest = t == std::string::npos ? std::string() : l.substr(t + 2);
    const std::size_t p = rest.find(". Parametry: ");
    if (p != std::string::npos) {
      // 13 is the length of ". Parametry: ". The parameters are copied out before the text is cut
      // at the marker below, since both share one string.
      line.params = rest.substr(p + 13);
      // Only the closing dot and blank go. A parameter text that itself ends in a blank keeps it,
      // which the message-protection cases depend on: "MSG_ADD_TIME_STAMP . " becomes
      // "MSG_ADD_TIME_STAMP ".
      if (line.params.size() >= 2 && line.params.compare(line.params.size() - 2, 2, ". ") == 0)
        line.params.resize(line.params.size() - 2);
      rest.resize(p);
    } else if (rest.size() >= 2 && rest.compare(rest.size() - 2, 2, ". ") == 0) {
      rest.resize(rest.size() - 2);
    }
    line.text = rest;
    out.push_back(line);
  }
  return out;
}

// Runs `calls` in a child process with the call log on ("morvelan.log" in a
// scratch directory, the child's working directory) and returns the log's
// lines. The call log reads its switch once per process, hence the child; the
// directory reaches the child through the variable `key`. `calls` returns
// false to fail the child.
std::vector<LogLine> runLogged(const char* key, const std::function<bool(const std::string& dir)>& calls,
                               std::string* dirOut = nullptr)
{
  // In the threadsafe style the child is a fresh run of this program that repeats the test from
  // its start up to the EXPECT_EXIT. Everything before that point therefore runs in both
  // processes, and both must arrive at the same directory.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Static, because callers still read files in the directory after this function has returned,
  // for instance the results file of the table test.
  static std::vector<std::unique_ptr<suitetest::ScratchDir>> keep;
  std::string dir;
  // The parent finds no variable, makes a directory and publishes its path. The child inherits the
  // variable and takes this branch, so it writes where the parent will read instead of making a
  // directory of its own.
  if (const char* inherited = std::getenv(key)) {
    dir = inherited;
  } else {
    keep.push_back(std::make_unique<suitetest::ScratchDir>());
    dir = keep.back()->path();
    ::setenv(key, dir.c_str(), 1);
  }
  // The switch, HOME and the working directory change in the child alone. Exit code 2 means the
  // directory could not be entered and 1 that the calls returned false; both fail the expectation.
  // _exit skips static destructors and stream flushing, so whatever the calls write must be
  // flushed before they return.
  EXPECT_EXIT(
      {
        ::setenv("MORVELAN_CALL_LOG", "file", 1);
        // Whatever a call saves goes below the scratch directory.
        ::setenv("HOME", dir.c_str(), 1);
        if (::chdir(dir.c_str()) != 0)
          ::_exit(2);
        ::_exit(calls(dir) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv(key);
  if (dirOut != nullptr)
    *dirOut = dir;
  // The child has ended by now, so its log is complete. If it wrote none, the result is empty and
  // the callers' size checks fail.
  return parseLog(dir + "/morvelan.log");
}

// Keeps the order of the log, so in a function's own lines a call that logs nothing under the same
// name inside itself takes two neighbouring places, BEGIN and then END. The name must match in
// full: mrvAllocateCertFromFile does not pick up mrvAllocateCertsFromFile.
std::vector<LogLine> linesOf(const std::vector<LogLine>& log, const std::string& function)
{
  std::vector<LogLine> out;
  for (const LogLine& l : log)
    if (l.function == function)
      out.push_back(l);
  return out;
}

// ---------------------------------------------------------------- the material of the valid calls

// Certificates and a CRL made by the openssl command line, and a few files.
struct Material {
  std::string dir;
  // Set by the edge-case fixture alone; the table test checks the result of makeMaterial directly
  // and leaves this false.
  bool made = false;
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // Reads in binary mode, since DER data may hold any byte. A file that cannot be opened gives an
  // empty string, the same as an empty file, so callers notice it only through the call that gets
  // the data.
  std::string bytes(const std::string& name) const
  {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Both certificates are self-signed, so the leaf is not issued by the CA. Keys and serial numbers
// are new on each run, which is why the tests compare with what openssl says about the files
// instead of with constants. The directory is put between single quotes for the shell and must not
// contain one.
bool makeMaterial(const std::string& dir)
{
  // The steps are chained with &&, so the first failure stops the rest. two.der holds the CA first
  // and the leaf second, a.bin holds "abc", and abc.b64 holds "YWJj" without a line end; the
  // expected values further down rest on these contents.
  const std::string cmd =
      "cd '" + dir +
      "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem "
      "-subj '/CN=Log CA/O=Example' -days 30 -addext basicConstraints=critical,CA:TRUE "
      "-addext keyUsage=critical,keyCertSign,cRLSign && "
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout leaf.key -out leaf.pem "
      "-subj '/CN=Log Leaf/O=Example' -days 30 -addext keyUsage=critical,digitalSignature,nonRepudiation "
      "-addext subjectAltName=IP:192.168.0.1 -addext extendedKeyUsage=clientAuth && "
      "openssl x509 -in ca.pem -outform DER -out ca.der && openssl x509 -in leaf.pem -outform DER -out leaf.der && "
      "cat ca.der leaf.der > two.der && "
      "printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=index.txt\\ncrlnumber=crlnumber\\ndefault_md=sha256\\n"
      "default_crl_days=7\\n' > ca.cnf && : > index.txt && echo 01 > crlnumber && "
      "openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem -out crl.pem && "
      "openssl crl -in crl.pem -outform DER -out crl.der && printf abc > a.bin && : > empty.bin && "
      "printf YWJj > abc.b64";
  // The parentheses make one subshell of the chain, so the redirection silences every command in
  // it and not just the last one.
  return std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()) == 0;
}

// ---------------------------------------------------------------- every entry against its implementation

// A row calls the implementation and then the entry with the same arguments,
// once with null or invalid arguments and once with valid ones.
struct Row {
  // Made from the entry's identifier by the ROW macro, so it equals the function name in the log
  // lines and in the entry table.
  const char* name;
  // In both pairs the first number is the implementation's result and the second the entry's.
  // Nothing is called until the function object runs.
  std::function<std::pair<long long, long long>()> bad;
  std::function<std::pair<long long, long long>()> good;
};

// Brings results and lengths of different integer types to one type, so that a single pair type
// and a single output format serve all rows.
#define L(x) static_cast<long long>(x)
// The implementation's result is stored first because the order in which make_pair's arguments are
// evaluated is not fixed. The argument list is pasted in twice, so an expression in it runs anew
// for each call: (lv = 64) restores the length and freshCtx() gives each call its own context. The
// lambdas capture by reference, so the variables they name must outlive the table.
#define ROW(fn, impl, badArgs, goodArgs)                                                                               \
  Row{#fn, [&] { const long long i = L(impl badArgs); return std::make_pair(i, L(fn badArgs)); },                     \
      [&] { const long long i = L(impl goodArgs); return std::make_pair(i, L(fn goodArgs)); }}

// The calls, run in the child; each row's results go to `results` as
// "name implBad entryBad implGood entryGood".
bool callEveryEntry(const Material& m, std::ostream& results)
{
  const std::string ca = m.bytes("ca.der");
  const std::string leafDer = m.bytes("leaf.der");
  const std::string crlDer = m.bytes("crl.der");
  SignedCertificate* leaf = nullptr;
  SignedCertificate* caCert = nullptr;
  SignedCertRevList* crl = nullptr;
  CertificateList* list = nullptr;
  if (mrvAllocateCertFromMemAPI(leafDer.data(), L(leafDer.size()), &leaf) != 0 ||
      mrvAllocateCertFromMemAPI(ca.data(), L(ca.size()), &caCert) != 0 ||
      mrvAllocateCrlFromMemAPI(crlDer.data(), L(crlDer.size()), &crl) != 0 ||
      mrvAllocateCertsFromFileAPI(m.path("two.der").c_str(), static_cast<CertListFormat>(1), &list) != 0)
    return false;
  DistinguishedName* dn = nullptr;
  if (mrvGetCopyOfSubjectDnAPI(leaf, &dn) != 0)
    return false;
  std::string dnDer;
  {
    void* p = nullptr;
    long n = 0;
    if (mrvGetDNMemAPI(dn, &p, &n) != 0)
      return false;
    // The name is copied into the string before its buffer is released in the next statement; the
    // mrvAllocateDnFromMem row reads it from the copy.
    dnDer.assign(static_cast<const char*>(p), static_cast<std::size_t>(n));
    mrvDeleteBufferAPI(p, n);
  }
  MRVctx live;  // a live context, neither initialised nor authenticated
  // Written by the mrvVerifyCert row and read by the mrvCertStatus row behind it. The capture is
  // by reference, so the later row sees the new value as long as the two keep their order.
  CertInfo* certInfo = nullptr;
  ReferenceList refs;
  Reference ref;
  // The mrvGetDbSearchFilterCtx row passes this same variable as its output, so the filter rows
  // after it work with whatever that call stored here.
  DbSearchFilter* filter = nullptr;
  if (mrvGetDbSearchFilterCtxAPI(&filter) != 0)
    return false;
  // Shared by the rows that set the image, rectangle, option and vector document and then ask for
  // the digest; they run on this one object in table order.
  PdfSigAppCtx* app = nullptr;
  if (mrvCreatePdfSigAppCtxAPI(&app) != 0)
    return false;
  HashPairList* pairs = nullptr;
  if (mrvCreateHashPairListAPI("4", "AAAA", &pairs) != 0)
    return false;
  OCSPPdfDssMap dss;
  dss.put("K", new OCSPPdfDssData{{}, {"crl-one", "crl-two"}, {"ocsp"}, "(D:20260101000000Z)"});
  Pkcs11TokenIterator tokens;
  // Holds the value 0x0102, whose DER form takes four bytes: 02 02 01 02. The mrvWriteNumberToMem
  // row offers a length of 1 for the failing call and 16 for the valid one.
  ASNinteger* number = nullptr;
  if (mrvReadNumberFromMemAPI(&number, NUMBER_FORMAT_HEX, "0102", 4) != 0)
    return false;
  // mrvDeleteNumber uses up its argument, and the row makes two valid calls. A new number for each
  // keeps the entry from getting the object that the implementation has just deleted.
  auto freshNumber = [] {
    ASNinteger* n = nullptr;
    mrvReadNumberFromMemAPI(&n, NUMBER_FORMAT_HEX, "7F", 2);
    return n;
  };
  // Owns the contexts handed out by freshCtx, which returns plain pointers. Each context is
  // allocated separately, so its address stays valid when the vector grows.
  std::vector<std::unique_ptr<MRVctx>> contexts;
  auto freshCtx = [&] {
    contexts.push_back(std::make_unique<MRVctx>());
    return contexts.back().get();
  };
  // Only the path is formed; no directory is created at this point.
  const std::string tslDir = m.path("tsl-db");
  // Its 32 bytes match the length passed in the valid mrvInitTSLManager call; the invalid call
  // passes the same array with length -1.
  static const char kSeed[32] = {1, 2, 3};
  // The European list is fetched from a port where nothing listens.
  TSLManager::getInstance()->setEuListUrl("http://127.0.0.1:1/eu-lotl.xml");

  // Scratch outputs.
  long lv = 0, lv2 = 0, lv3 = 0, lv4 = 0, lv5 = 0, lv6 = 0;
  int iv = 0;
  bool bv = false;
  unsigned long uv = 0, uv2 = 0, uv3 = 0;
  // At least as long as any length the rows pass with it: 16 for the number, 64 for the digests
  // and 512 for the trusted-list file name.
  char buf[512] = {};
  char* cp = nullptr;
  char* cp2 = nullptr;
  void* vp = nullptr;
  void* vp2 = nullptr;
  const char* ccp = nullptr;
  const char* ccp2 = nullptr;
  // The outputs are shared by many rows and overwritten freely, because the table compares return
  // codes and not what the calls deliver. What they allocate stays allocated until the child
  // exits.
  DistinguishedName* dnOut = nullptr;
  SignedCertificate* certOut = nullptr;
  SignedCertRevList* crlOut = nullptr;
  CertificateList* listOut = nullptr;
  Reference* refOut = nullptr;
  GeneralNameTypes gnt{};
  HashAlgo ha{};
  MsgInfo* msgInfo = nullptr;
  SignatureFileFormat sf{};
  ReferenceList* refList = nullptr;
  ASNinteger* numOut = nullptr;
  DbSearchCtx* searchCtx = nullptr;
  PdfSigAppCtx* appOut = nullptr;
  HashPairList* pairsOut = nullptr;
  OCSPPdfDssMap* dssOut = nullptr;
  // Filled through the mrvGetCertificatesFromDSSForKey row and consumed by the
  // mrvGetNextCertificate row right after it, so these two must stay in this order.
  MrvCertificatesIterator* certIt = nullptr;
  Pkcs11TokenIterator* tokIt = nullptr;
  // The sizes are those of the fixed-width PKCS#11 fields: 64 for the slot description, 32 for
  // manufacturer and label, 16 for model and serial number.
  char slot[64], manu[32], label[32], model[16], serial[16];
  const std::string outA = m.path("out-a");
  const std::string outB = m.path("out-b");
  const char* const none = nullptr;

  // Building the table calls nothing; the rows run afterwards in this order and share state.
  // Within a row the implementation runs first and the entry meets whatever it left behind, so a
  // row fits here only if repeating the call gives the same answer. Where that would not hold, as
  // with installing a root, the arguments must create a new object for each call.
  const std::vector<Row> rows = {
      // Names.
      ROW(mrvGetDNItemCount, mrvGetDNItemCountAPI, (nullptr, &lv), (dn, &lv)),
      ROW(mrvGetDNItem, mrvGetDNItemAPI, (&live, dn, 9, &lv, buf, &lv2), (&live, dn, 0, &lv, nullptr, &lv2)),
      ROW(mrvGetDNMem, mrvGetDNMemAPI, (nullptr, &vp, &lv), (dn, &vp, &lv)),
      ROW(mrvGetDNMemEx, mrvGetDNMemExAPI, (dn, &vp, &lv, 8), (dn, &vp, &lv, 3)),
      ROW(mrvAllocateDnFromMem, mrvAllocateDnFromMemAPI, ("\x30\x05", 2, &dnOut),
          (dnDer.data(), L(dnDer.size()), &dnOut)),
      ROW(mrvAreDNsEqual, mrvAreDNsEqualAPI, (dn, nullptr, &lv), (dn, dn, &lv)),
      ROW(mrvGetCopyOfIssuerDn, mrvGetCopyOfIssuerDnAPI, (nullptr, &dnOut), (leaf, &dnOut)),
      ROW(mrvGetCopyOfSubjectDn, mrvGetCopyOfSubjectDnAPI, (leaf, nullptr), (leaf, &dnOut)),
      ROW(mrvXmlStringToDn, mrvXmlStringToDnAPI, (nullptr, &dnOut), ("CN=Log,O=Example", &dnOut)),
      ROW(mrvDnToXmlString, mrvDnToXmlStringAPI, (dn, nullptr, &lv), (dn, &vp, &lv)),
      // The user's certificates: a live context that is not initialised.
      ROW(mrvGetUserDN2, mrvGetUserDN2API, (nullptr, 1, &dnOut), (&live, 1, &dnOut)),
      ROW(mrvGetUserCrt, mrvGetUserCrtAPI, (&live, true, nullptr, &lv), (&live, true, &vp, &lv)),
      ROW(mrvClearSetUserCrtAndKeys, mrvClearSetUserCrtAndKeysAPI, (nullptr, true), (&live, false)),
      ROW(mrvGetUserAllCrts, mrvGetUserAllCertsAPI, (&live, nullptr), (&live, &listOut)),
      ROW(mrvGetUserAllCerts, mrvGetUserAllCertsAPI, (&live, nullptr), (&live, &listOut)),
      // Certificate objects and lists.
      ROW(mrvGetCrtMem, mrvGetCrtMemAPI, (nullptr, &vp, &lv), (leaf, &vp, &lv)),
      ROW(mrvAllocateCertFromFile, mrvAllocateCertFromFileAPI, (m.path("missing").c_str(), &certOut),
          (m.path("leaf.der").c_str(), &certOut)),
      ROW(mrvAllocateCertFromMem, mrvAllocateCertFromMemAPI, (leafDer.data(), 0, &certOut),
          (leafDer.data(), L(leafDer.size()), &certOut)),
      ROW(mrvAllocateCertsFromFile, mrvAllocateCertsFromFileAPI,
          (m.path("two.der").c_str(), static_cast<CertListFormat>(0), &listOut),
          (m.path("two.der").c_str(), static_cast<CertListFormat>(1), &listOut)),
      ROW(mrvAllocateCertsFromMem, mrvAllocateCertsFromMemAPI, ("\x30\x82", 2, static_cast<CertListFormat>(1), &listOut),
          (ca.data(), L(ca.size()), static_cast<CertListFormat>(1), &listOut)),
      ROW(mrvGetCertsFromNetwork, mrvGetCertsFromNetworkAPI, (nullptr, dn, dn, &listOut), (&live, dn, dn, &listOut)),
      ROW(mrvGetCertsFromNetworkSN, mrvGetCertsFromNetworkSNAPI, (&live, dn, nullptr, 1, &listOut),
          (&live, dn, "\x07", 1, &listOut)),
      ROW(mrvNofCertsOnList, mrvNofCertsOnListAPI, (nullptr, &lv), (list, &lv)),
      ROW(mrvGetCopyOfCertFromList, mrvGetCopyOfCertFromListAPI, (list, 2, &certOut), (list, 1, &certOut)),
      // Certificate questions and verification.
      ROW(mrvCertIsInValidityPeriod, mrvCertIsInValidityPeriodAPI, (leaf, 2026, 13, 1, 0, 0, 0, &lv),
          (leaf, 2000, 1, 1, 0, 0, 0, &lv)),
      ROW(mrvIsCAAutoCert, mrvIsCAAutoCertAPI, (nullptr, &lv), (caCert, &lv)),
      ROW(mrvGetCertValidityTime, mrvGetCertValidityTimeAPI, (leaf, 1, nullptr, &lv, &lv, &lv, &lv, &lv),
          (leaf, 1, &lv, &lv2, &lv3, &lv4, &lv5, &lv6)),
      ROW(mrvCompareValidityTimes, mrvCompareValidityTimesAPI, (leaf, nullptr, true, &lv), (leaf, caCert, false, &lv)),
      ROW(mrvIsCertVerifiedBy, mrvIsCertVerifiedByAPI, (nullptr, leaf, &lv), (caCert, caCert, &lv)),
      ROW(mrvAreZedesEqual, mrvAreZedesEqualAPI, (leaf, leaf, nullptr), (leaf, caCert, &lv)),
      ROW(mrvCertGetKeyUsage, mrvCertGetKeyUsageAPI, (nullptr, &uv), (leaf, &uv)),
      ROW(mrvCertGetExtKeyUsageCount, mrvCertGetExtKeyUsageCountAPI, (leaf, nullptr), (leaf, &uv)),
      ROW(mrvCertGetExtKeyUsage, mrvCertGetExtKeyUsageAPI, (leaf, 5, buf, &lv), (leaf, 0, nullptr, &lv)),
      ROW(mrvCertGetSubjectAltNameCount, mrvCertGetSubjectAltNameCountAPI, (nullptr, &lv), (leaf, &lv)),
      ROW(mrvCertGetSubjectAltName, mrvCertGetSubjectAltNameAPI, (leaf, 3, &gnt, &cp), (leaf, 0, &gnt, &cp)),
      ROW(mrvCertGetSerialNumberText, mrvCertGetSerialNumberTextAPI, (nullptr, &cp, &lv), (leaf, &cp, &lv)),
      ROW(mrvSetKeyUsageInSpec, mrvSetKeyUsageInSpecAPI, (&uv, 3, 1), (&uv, 2, 1)),
      ROW(mrvGetKeyUsageFromSpec, mrvGetKeyUsageFromSpecAPI, (0x20002, 512, &iv), (0x20002, 2, &iv)),
      ROW(mrvGetSubjKeyId, mrvGetSubjKeyIdAPI, (leaf, nullptr, &lv), (leaf, &vp, &lv)),
      ROW(mrvVerifyCert, mrvVerifyCertAPI, (&live, nullptr, &certInfo), (nullptr, leaf, &certInfo)),
      ROW(mrvCertStatus, mrvCertStatusAPI, (nullptr, &lv, &lv, &lv), (certInfo, &lv, &lv2, &lv3)),
      // Revocation lists.
      ROW(mrvGetVerifiedCrl, mrvGetVerifiedCrlAPI, (nullptr, leaf, &cp, &iv), (&live, leaf, &cp, &iv)),
      ROW(mrvGetVerifiedCrlForIssuer, mrvGetVerifiedCrlForIssuerAPI, (&live, nullptr, 0, &cp, &iv),
          (&live, dn, 1, &cp, &iv)),
      ROW(mrvAllocateCrlFromMem, mrvAllocateCrlFromMemAPI, ("\x30\x03\x02\x01", 4, &crlOut),
          (crlDer.data(), L(crlDer.size()), &crlOut)),
      ROW(mrvAllocateCrlFromFile, mrvAllocateCrlFromFileAPI, (none, &crlOut), (m.path("crl.der").c_str(), &crlOut)),
      ROW(mrvVerifyCrl, mrvVerifyCrlAPI, (&live, nullptr, &lv, &bv), (&live, crl, &lv, &bv)),
      ROW(mrvGetCrlLastUpdate, mrvGetCrlLastUpdateAPI, (crl, &lv, &lv, &lv, nullptr, &lv, &lv),
          (crl, &lv, &lv2, &lv3, &lv4, &lv5, &lv6)),
      ROW(mrvGetCopyOfCrlIssuerDn, mrvGetCopyOfCrlIssuerDnAPI, (nullptr, &dnOut), (crl, &dnOut)),
      // Trusted roots and certification authorities.
      ROW(mrvGetCACount, mrvGetCACountAPI, (nullptr, &uv), (&live, &uv)),
      ROW(mrvGetCADescription, mrvGetCADescriptionAPI, (&live, 99, &dnOut, &uv, &uv2), (nullptr, 0, &dnOut, &uv, &uv2)),
      ROW(mrvGetRootCount, mrvGetRootCountAPI, (&live, nullptr), (&live, &uv)),
      ROW(mrvGetRootCert, mrvGetRootCertAPI, (&live, 0, &certOut, &uv, &uv2), (&live, 0, &certOut, &uv2, &uv3)),
      // Installing changes the context: each call gets a fresh one.
      ROW(mrvInstallRoot, mrvInstallRootAPI, (&live, caCert, static_cast<TrustPointLocation>(5), 0),
          (freshCtx(), caCert, static_cast<TrustPointLocation>(1), 0)),
      ROW(mrvRemoveRoot, mrvRemoveRootAPI, (nullptr, 0), (&live, 0)),
      // The network cache (the getter first: 300 is the fresh value).
      ROW(mrvNetCacheGetTimeout, mrvNetCacheGetTimeoutAPI, (), ()),
      ROW(mrvNetCacheSetTimeout, mrvNetCacheSetTimeoutAPI, (0), (60)),
      ROW(mrvNetCacheGetMaxLen, mrvNetCacheGetMaxLenAPI, (), ()),
      ROW(mrvNetCacheSetMaxLen, mrvNetCacheSetMaxLenAPI, (0), (100)),
      ROW(mrvNetCacheClear, mrvNetCacheClearAPI, (), ()),
      // The hardware device.
      ROW(mrvGetDeviceTime, mrvGetDeviceTimeAPI, (nullptr, &lv, &lv, &lv, &lv, &lv, &lv),
          (&live, &lv, &lv2, &lv3, &lv4, &lv5, &lv6)),
      ROW(mrvGetVortaId, mrvGetVortaIdAPI, (&live, nullptr, &iv), (&live, buf, &iv)),
      // Trusted lists.
      ROW(mrvInitTSLManager, mrvInitTSLManagerAPI, (kSeed, -1, tslDir.c_str()), (kSeed, 32, tslDir.c_str())),
      ROW(mrvLoadAllTSL, mrvLoadAllTSLAPI, (), ()),
      ROW(mrvDownloadTSL, mrvDownloadTSLAPI, (), ()),
      ROW(mrvInstallTSL, mrvInstallTSLAPI, (none), (m.path("missing.xml").c_str())),
      ROW(mrvRemoveTSL, mrvRemoveTSLAPI, (none), ("XX")),
      ROW(mrvNetGetTSL, mrvNetGetTSLAPI, (none), ("XX")),
      ROW(mrvEnumerateTSL, mrvEnumerateTSLAPI, (nullptr, &ccp2, &iv, &lv), (&ccp, &ccp2, &iv, &lv)),
      ROW(mrvGetTSLFilename, mrvGetTSLFilenameAPI, (none, buf), ("DE", buf)),
      ROW(mrvGetTSLFilenameEx, mrvGetTSLFilenameExAPI, ("DE", buf, 4L), ("DE", buf, 512L)),
      ROW(mrvStopDownloadingTSL, mrvStopDownloadingTSLAPI, (), ()),
      ROW(mrvSetEuTSLSigners, mrvSetEuTSLSignersAPI, ("not a digest"), ("")),
      ROW(mrvGetEuTSLSigners, mrvGetEuTSLSignersAPI, (nullptr, &lv), (&cp, &lv)),
      // Hashing and Base64.
      ROW(mrvHashMem, mrvHashMemAPI, ("abc", 3, 13, buf, &(lv = 64)), ("abc", 3, 4, buf, &(lv = 64))),
      ROW(mrvHashFile, mrvHashFileAPI, (none, 4, buf, &(lv = 64)), (m.path("a.bin").c_str(), 4, buf, &(lv = 64))),
      ROW(mrvBase64EncodeMem, mrvBase64EncodeMemAPI, ("abc", 0, &cp, &lv, 0), ("abc", 3, &cp, &lv, 4)),
      ROW(mrvBase64EncodeFile, mrvBase64EncodeFileAPI, (m.path("missing").c_str(), outA.c_str(), 0),
          (m.path("a.bin").c_str(), outA.c_str(), 0)),
      ROW(mrvBase64DecodeMem, mrvBase64DecodeMemAPI, ("====", 4, &vp, &lv), ("YWJj", 4, &vp, &lv)),
      ROW(mrvBase64DecodeFile, mrvBase64DecodeFileAPI, (m.path("empty.bin").c_str(), outB.c_str()),
          (m.path("abc.b64").c_str(), outB.c_str())),
      // RFC 1421 messages: the context is not authenticated.
      ROW(mrvProtectMsgFile, mrvProtectMsgFileAPI, (nullptr, none, none, none, none, 'M'),
          (&live, none, m.path("a.bin").c_str(), outA.c_str(), none, 'M')),
      ROW(mrvProtectMsgMem, mrvProtectMsgMemAPI, (&live, none, "abc", 3, &vp, &lv, &vp2, &lv2, 'X'),
          (&live, none, "abc", 3, &vp, &lv, nullptr, nullptr, 'M')),
      ROW(mrvUnprotectMsgFile, mrvUnprotectMsgFileAPI, (&live, none, none, none, &msgInfo),
          (&live, m.path("a.bin").c_str(), outA.c_str(), none, &msgInfo)),
      ROW(mrvUnprotectMsgMem, mrvUnprotectMsgMemAPI, (&live, nullptr, 0, &vp, &lv, nullptr, nullptr, &msgInfo),
          (&live, "abc", 3, &vp, &lv, nullptr, nullptr, &msgInfo)),
      // Format detection and references.
      ROW(mrvGetMessageProtType, mrvGetMessageProtTypeAPI, (nullptr, m.path("missing").c_str(), &sf, &refList),
          (nullptr, m.path("a.bin").c_str(), &sf, &refList)),
      ROW(mrvGetMessageProtTypeMem, mrvGetMessageProtTypeMemAPI, (nullptr, "abc", 0, &sf, &refList),
          (nullptr, ca.data(), L(ca.size()), &sf, &refList)),
      ROW(mrvGetReferenceCount, mrvGetReferenceCountAPI, (nullptr, &lv), (&refs, &lv)),
      ROW(mrvGetReference, mrvGetReferenceAPI, (&refs, 0, &refOut), (&refs, -1, nullptr)),
      ROW(mrvGetReferenceType, mrvGetReferenceTypeAPI, (nullptr, &lv), (&ref, &lv)),
      ROW(mrvGetReferenceUriType, mrvGetReferenceUriTypeAPI, (&ref, nullptr), (&ref, &lv)),
      ROW(mrvGetReferenceUri, mrvGetReferenceUriAPI, (nullptr, &cp, &lv), (&ref, &cp, &lv)),
      // Numbers.
      ROW(mrvReadNumberFromMem, mrvReadNumberFromMemAPI, (&numOut, NUMBER_FORMAT_UINT64, "0102", 4),
          (&numOut, NUMBER_FORMAT_HEX, "0102", 4)),
      ROW(mrvWriteNumberToMem, mrvWriteNumberToMemAPI, (number, NUMBER_FORMAT_DER, buf, &(lv = 1)),
          (number, NUMBER_FORMAT_DER, buf, &(lv = 16))),
      ROW(mrvDeleteNumber, mrvDeleteNumberAPI, (nullptr), (freshNumber())),
      // Certificate database, signature policy and recipients.
      ROW(mrvFindCertInDb1, mrvFindCertInDb1API, (nullptr, &certOut, dn, number), (&live, &certOut, dn, number)),
      ROW(mrvFindCertInDb2, mrvFindCertInDb2API, (&live, nullptr, "a@example.com", 0),
          (&live, &listOut, "a@example.com", 1)),
      ROW(mrvFindCertInDb3, mrvFindCertInDb3API, (nullptr, &listOut, dn, dn, 0), (&live, &listOut, dn, nullptr, 0)),
      ROW(mrvGetDbSearchFilterCtx, mrvGetDbSearchFilterCtxAPI, (nullptr), (&filter)),
      ROW(mrvSetCrtDbSearchFilter, mrvSetCrtDbSearchFilterAPI, (filter, static_cast<SearchFilterType>(1), 1, "\1\0", 2),
          (filter, static_cast<SearchFilterType>(1), 0, nullptr, 0)),
      ROW(mrvGetCrtDbSearchCtx, mrvGetCrtDbSearchCtxAPI, (&live, filter, nullptr), (&live, filter, &searchCtx)),
      ROW(mrvGetCrtDbCount, mrvGetCrtDbCountAPI, (nullptr, &iv), (nullptr, nullptr)),
      ROW(mrvGetCrtDbFetch, mrvGetCrtDbFetchAPI, (nullptr, 0, 0, &listOut), (nullptr, 0, 1, &listOut)),
      ROW(mrvSetSigPolicy, mrvSetSigPolicyAPI, (&live, nullptr, static_cast<HashAlgo>(4), "AAAA", nullptr),
          (&live, "1.2.3.4", static_cast<HashAlgo>(4), "AAAA", "http://127.0.0.1/policy")),
      ROW(mrvCheckRecipient, mrvCheckRecipientAPI, (&live, nullptr, &vp, &lv), (&live, "a@example.com", &vp, &lv)),
      // The visible PDF signature.
      ROW(mrvCreatePdfSigAppCtx, mrvCreatePdfSigAppCtxAPI, (nullptr), (&appOut)),
      ROW(mrvSetPdfSigAppImage, mrvSetPdfSigAppImageAPI, (nullptr, "x", 1, 1, 1), (app, "not an image", 12, 10, 10)),
      ROW(mrvSetPdfSigAppRect, mrvSetPdfSigAppRectAPI, (app, 0, 0, 0, 10), (app, 0, 0, 100, 50)),
      ROW(mrvSetPdfSigAppOption, mrvSetPdfSigAppOptionAPI, (app, PDF_SIG_APP_PAGE, -2), (app, PDF_SIG_APP_PAGE, -1)),
      ROW(mrvSetPdfSigAppVectorDoc, mrvSetPdfSigAppVectorDocAPI, (app, "not a pdf", 9),
          (app, "%PDF-1.4\n%%EOF\n", 15)),
      ROW(mrvGetPdfDigest, mrvGetPdfDigestAPI, (nullptr, &ha, &cp, &lv), (app, &ha, &cp, &lv)),
      // Long-term validation data of PDF signatures.
      ROW(mrvCreateHashPairList, mrvCreateHashPairListAPI, ("x", "AAAA", &pairsOut), ("3;4", "AAAA", &pairsOut)),
      ROW(mrvGetLongForSigFromPdf, mrvGetLongForSigFromPdfAPI, (&live, "abc", 0, pairs, nullptr, &dssOut),
          (&live, "abc", 3, pairs, list, &dssOut)),
      ROW(mrvGetAllKeysFromDSS, mrvGetAllKeysFromDSSAPI, (nullptr, &cp, &lv), (&dss, &cp, &lv)),
      ROW(mrvGetTimeFromDSSForKey, mrvGetTimeFromDSSForKeyAPI, (&dss, nullptr, 1, &cp, &lv), (&dss, "K", 1, &cp, &lv)),
      ROW(mrvGetCertificatesFromDSSForKey, mrvGetCertificatesFromDSSForKeyAPI, (&dss, "K", 1, nullptr, &certIt),
          (&dss, "K", 1, &lv, &certIt)),
      ROW(mrvGetNextCertificate, mrvGetNextCertificateAPI, (nullptr, &certOut), (certIt, &certOut)),
      ROW(mrvGetCRLsFromDSSForKey, mrvGetCRLsFromDSSForKeyAPI, (&dss, "K", -1, &cp, &lv), (&dss, "K", 1, &cp, &lv)),
      ROW(mrvGetOCSPsFromDSSForKey, mrvGetOCSPsFromDSSForKeyAPI, (nullptr, "K", 1, &cp, &lv), (&dss, "K", 1, &cp, &lv)),
      // PKCS#11 tokens and libraries.
      ROW(mrvPkcs11GetTokenIterator, mrvPkcs11GetTokenIteratorAPI, (nullptr, &tokIt), (&live, nullptr)),
      ROW(mrvPkcs11GetTokenInfo, mrvPkcs11GetTokenInfoAPI,
          (nullptr, slot, manu, label, &cp, &lv, &certOut, &cp2, &lv2, model, serial),
          (&tokens, slot, manu, label, &cp, &lv, &certOut, &cp2, &lv2, model, serial)),
      ROW(mrvSignTokenIsTolvo, mrvSignTokenIsTolvoAPI, (&live, nullptr), (&live, &bv)),
      ROW(mrvCheckIfCardMatchesProfile, mrvCheckIfCardMatchesProfileAPI, (nullptr), (&live)),
      ROW(mrvUnloadPkcs11Libraries, mrvUnloadPkcs11LibrariesAPI, (), ()),
  };
  for (const Row& r : rows) {
    // The failing pair runs before the valid one. The test looks for the two results among the END
    // lines in this same order.
    const auto bad = r.bad();
    const auto good = r.good();
    // Names contain no blanks, so the reader can split the record with plain stream extraction.
    results << r.name << ' ' << bad.first << ' ' << bad.second << ' ' << good.first << ' ' << good.second << '\n';
  }
  // Flushing first makes a write error show in the stream state tested next.
  results.flush();
  return static_cast<bool>(results);
}

#undef ROW
#undef L

// One record of the results file, read back in the parent in the order in which callEveryEntry
// wrote it.
struct RowResult {
  std::string name;
  long long implBad, entryBad, implGood, entryGood;
};

// The child leaves two files, the call log and the results. The parent joins them by entry name:
// the results say what each call returned, and the log must show the same numbers in the same
// order.
TEST(LoggedEntryTable, EveryEntryAnswersAsItsImplementationAndLogsItsPair)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  std::string dir;
  const std::vector<LogLine> log = runLogged(
      "MRVLOG_TEST_TABLE",
      [](const std::string& d) {
        Material m;
        // The material gets its own subdirectory, apart from the log and the results file in the
        // scratch directory.
        m.dir = d + "/m";
        if (::mkdir(m.dir.c_str(), 0700) != 0 || !makeMaterial(m.dir))
          return false;
        std::ofstream results(d + "/results.txt");
        return callEveryEntry(m, results);
      },
      &dir);
  std::vector<RowResult> rows;
  {
    std::ifstream in(dir + "/results.txt");
    // Reading stops at the first incomplete record. A child that died half-way leaves rows out,
    // and the check against the entry table below then names the entries concerned.
    for (RowResult r; in >> r.name >> r.implBad >> r.entryBad >> r.implGood >> r.entryGood;)
      rows.push_back(r);
  }
  // Every entry of the table that belongs to these areas is in the rows.
  int count = 0;
  const mrvlog::EntryInfo* table = mrvlog::entries(&count);
  std::set<std::string> called;
  for (const RowResult& r : rows)
    called.insert(r.name);
  for (int i = 0; i < count; ++i) {
    // Only entries with this flag must have a row; the others are passed over without a complaint.
    if (!table[i].secondHalf)
      continue;
    EXPECT_EQ(1u, called.count(table[i].name)) << table[i].name << " is not called";
  }
  // Without this check an empty results file would let the loop below pass without testing
  // anything.
  ASSERT_FALSE(rows.empty());

  for (const RowResult& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.implBad, r.entryBad);
    EXPECT_EQ(r.implGood, r.entryGood);
    // Its own lines alternate BEGIN and END, and its two END lines (in call
    // order among them) carry its two results at their levels.
    const std::vector<LogLine> own = linesOf(log, r.name);
    // Two calls with two lines each make four. There may be more, because other entries can call
    // this one by its logged name, so neither the count nor the positions are fixed.
    ASSERT_GE(own.size(), 4u);
    // The loop reads lines in twos, and an odd count would take it past the end.
    ASSERT_EQ(0u, own.size() % 2);
    std::vector<const LogLine*> ends;
    for (std::size_t i = 0; i < own.size(); i += 2) {
      EXPECT_EQ(0u, own[i].text.rfind("BEGIN", 0)) << own[i].text;
      EXPECT_FALSE(own[i].error);
      EXPECT_EQ(0u, own[i + 1].text.rfind("END. Wynik: ", 0)) << own[i + 1].text;
      ends.push_back(&own[i + 1]);
    }
    // Moves forward only, across both expected results. If both calls return 20, two separate END
    // lines with 20 are needed; one line cannot serve for both.
    std::size_t at = 0;
    for (long long expected : {r.entryBad, r.entryGood}) {
      const std::string text = "END. Wynik: " + std::to_string(expected);
      // Passes over END lines that belong to calls made from inside other entries.
      while (at < ends.size() && ends[at]->text != text)
        ++at;
      ASSERT_LT(at, ends.size()) << "no " << text;
      // Results above 10 are logged as errors and those up to 10 are not: 20 must carry the ERROR
      // prefix, 0 must not.
      EXPECT_EQ(expected > 10, ends[at]->error) << text;
      // Steps past the matched line so that the second result has to find a later one.
      ++at;
    }
  }

  // The fresh network-cache lifetime is the result itself: 300, at level 2.
  const std::vector<LogLine> timeout = linesOf(log, "mrvNetCacheGetTimeout");
  ASSERT_GE(timeout.size(), 2u);
  // Index 1 is the END of the first logged call, which ran before the row that sets the lifetime
  // to 60. As 300 is above 10, the line counts as an error although the call did its work.
  EXPECT_EQ("END. Wynik: 300", timeout[1].text);
  EXPECT_TRUE(timeout[1].error);
}

// ---------------------------------------------------------------- parameter texts

TEST(LoggedEntryTable, FileEntriesNameTheirFiles)
{
  // The return codes are ignored, since most of these calls have nothing to work on; what counts
  // is the text of their lines. The names are relative, so the expected texts need no scratch
  // path.
  const std::vector<LogLine> log = runLogged("MRVLOG_TEST_FILES", [](const std::string&) {
    SignedCertificate* cert = nullptr;
    CertificateList* list = nullptr;
    SignedCertRevList* crl = nullptr;
    char digest[64];
    long digestLen = sizeof digest;
    MsgInfo* info = nullptr;
    mrvAllocateCertFromFile("c.der", &cert);
    mrvAllocateCertFromFile(nullptr, &cert);
    mrvAllocateCertsFromFile("list.der", static_cast<CertListFormat>(1), &list);
    mrvAllocateCrlFromFile(nullptr, &crl);
    mrvHashFile("in.bin", 4, digest, &digestLen);
    mrvBase64EncodeFile("a.bin", nullptr, 0);
    mrvBase64DecodeFile(nullptr, "out.bin");
    mrvUnprotectMsgFile(nullptr, "msg.txt", nullptr, nullptr, &info);
    mrvProtectMsgFile(nullptr, nullptr, "in.txt", "out.txt", nullptr, 'E');
    // 'M' is 0x4D, that is 64 + 8 + 4 + 1, so its line shows four flag words. The 'E' of the call
    // before, 0x45, lacks the 8 and shows three, without MSG_DECRYPT.
    mrvProtectMsgFile(nullptr, nullptr, nullptr, nullptr, "mic.txt", 'M');
    SignatureFileFormat format;
    ReferenceList* refs = nullptr;
    mrvGetMessageProtType(nullptr, "sig.p7s", &format, &refs);
    // Stands for the entries that take no file; the last check of this test looks at its lines.
    mrvGetCopyOfSubjectDn(nullptr, nullptr);
    return true;
  });
  struct Case {
    const char* function;
    const char* params;
  };
  // Cases for the same function must stand in the order of the calls above, because each takes
  // that function's next pair of lines.
  const Case cases[] = {
      {"mrvAllocateCertFromFile", "crtFile: c.der"},
      {"mrvAllocateCertFromFile", "crtFile: NULL"},
      {"mrvAllocateCertsFromFile", "crtFile: list.der"},
      {"mrvAllocateCrlFromFile", "crlFile: NULL"},
      {"mrvHashFile", "inFile: in.bin"},
      {"mrvBase64EncodeFile", "inFile: a.bin, outFile: NULL"},
      {"mrvBase64DecodeFile", "inFile: NULL, outFile: out.bin"},
      {"mrvUnprotectMsgFile", "inFile: msg.txt, outFile: NULL, outFile2: NULL"},
      {"mrvProtectMsgFile",
       "inFile: in.txt, outFile: out.txt, outFile2: NULL, type: MSG_ENCRYPT MSG_VER_SIGN MSG_ADD_TIME_STAMP "},
      {"mrvProtectMsgFile", "inFile: NULL, outFile: NULL, outFile2: mic.txt, type: MSG_ENCRYPT MSG_VER_SIGN MSG_DECRYPT MSG_ADD_TIME_STAMP "},
      {"mrvGetMessageProtType", "fileName: sig.p7s"},
  };
  std::map<std::string, std::size_t> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const std::vector<LogLine> own = linesOf(log, c.function);
    // A reference, so the increment at the end of the loop changes the map itself.
    std::size_t& next = seen[c.function];
    ASSERT_LT(next, own.size());
    EXPECT_EQ("BEGIN", own[next].text);
    EXPECT_EQ(c.params, own[next].params);
    ASSERT_LT(next + 1, own.size());
    EXPECT_EQ(0u, own[next + 1].text.rfind("END. Wynik: ", 0));
    // The parameters belong to the BEGIN line; the END line must not repeat them.
    EXPECT_EQ("", own[next + 1].params);
    next += 2;
  }
  // An ordinary entry writes no parameter text.
  const std::vector<LogLine> plain = linesOf(log, "mrvGetCopyOfSubjectDn");
  // Exactly one BEGIN and one END, so the index used next exists and no other call of this entry
  // is mixed in.
  ASSERT_EQ(2u, plain.size());
  EXPECT_EQ("", plain[0].params);
}

// The text of the message-protection row: the flag words of 'E' (0x45) in bit
// order, each followed by a blank.
TEST(LoggedEntryTable, ProtectTypeWordsInBitOrder)
{
  calllog::Params p;
  // 0x45 is 64 + 4 + 1, hence three words. The blank behind the last word is part of the expected
  // text, as is "NULL" for a path that is a null pointer.
  p.file("inFile", "a").file("outFile", nullptr).file("outFile2", nullptr).type('E');
  EXPECT_EQ("inFile: a, outFile: NULL, outFile2: NULL, type: MSG_ENCRYPT MSG_VER_SIGN MSG_ADD_TIME_STAMP ", p.str());
}

// With the log off an ordinary entry still hands its BEGIN to the writer and a
// file entry asks first; neither builds a parameter text nor writes an END.
// The writer reads its switch once per process, so the cases run in a fresh
// copy of this program whose environment has the switch cleared, whatever the
// environment of this one says. The child reports its mismatches on stderr.
bool logOffCases()
{
  LogWriter& writer = LogWriter::Get(nullptr);
  // With the log on, the counts below would mean something else, so the child stops here and says
  // why.
  if (writer.enabled()) {
    std::fprintf(stderr, "the call log is on in the child\n");
    return false;
  }
  bool ok = true;
  struct Case {
    const char* what;
    std::function<void()> call;
    // How many times the call must reach the writer: 1 for an entry that hands over its BEGIN
    // unasked, 0 for one that asks first.
    unsigned long writes;
  };
  char digest[64];
  long digestLen = sizeof digest;
  // Several calls fail on purpose, through null arguments or paths that do not exist. A failure
  // must not add a write either, so the expected numbers are the same as for a call that succeeds.
  const Case cases[] = {
      {"ordinary entry", [] { (void)mrvNetCacheGetMaxLen(); }, 1},
      {"ordinary entry with a failure", [] { (void)mrvGetCopyOfSubjectDn(nullptr, nullptr); }, 1},
      {"file entry", [&] { (void)mrvHashFile("/nonexistent/in.bin", 4, digest, &digestLen); }, 0},
      {"file entry of two files", [] { (void)mrvBase64EncodeFile("/nonexistent/a", "/nonexistent/b", 0); }, 0},
      {"message protection with its type",
       [] { (void)mrvProtectMsgFile(nullptr, nullptr, "/nonexistent/a", "/nonexistent/b", nullptr, 'E'); }, 0},
      {"trusted-list download", [] { (void)mrvNetGetTSL(nullptr); }, 1},
  };
  for (const Case& c : cases) {
    // Both counters run on for the whole process, so each case is judged by the difference before
    // and after its call.
    const unsigned long writes = writer.writeCalls();
    const unsigned long texts = calllog::paramTextsBuilt();
    c.call();
    const unsigned long wrote = writer.writeCalls() - writes;
    const unsigned long built = calllog::paramTextsBuilt() - texts;
    if (wrote != c.writes || built != 0) {
      std::fprintf(stderr, "%s: %lu writes (expected %lu), %lu parameter texts (expected 0)\n", c.what, wrote,
                   c.writes, built);
      // The loop goes on after a mismatch, so one run reports every case that is off.
      ok = false;
    }
  }
  return ok;
}

TEST(LoggedEntryTable, LogOffBuildsNoTextAndNoEnd)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Clears the switch before the new copy of the program starts, so the copy does not inherit it.
  // The unsetenv in the child repeats this directly before the cases.
  const suitetest::EnvScope off("MORVELAN_CALL_LOG", nullptr);
  EXPECT_EXIT(
      {
        ::unsetenv("MORVELAN_CALL_LOG");
        ::_exit(logOffCases() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- logged names inside the core

// The complete BEGIN/END pairs of `inner` between the first BEGIN of `outer`
// and its END.
void countEnclosed(const std::vector<LogLine>& log, const std::string& outer, const std::string& inner,
                   std::size_t* innerPairs)
{
  *innerPairs = 0;
  // The size of the log stands for "not found". The count goes out through a pointer because the
  // fatal assertions below need a function returning void; it is set to 0 first, so a caller has a
  // defined value if one of them ends the function early.
  std::size_t begin = log.size(), end = log.size();
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].function != outer)
      continue;
    // Takes the first BEGIN of the outer function and then the first END after it. This suits an
    // outer function that does not call itself by its logged name; otherwise the END found would
    // be that of the inner call.
    if (begin == log.size() && log[i].text == "BEGIN")
      begin = i;
    else if (begin != log.size() && log[i].text.rfind("END. ", 0) == 0) {
      end = i;
      break;
    }
  }
  // Fails if there is no BEGIN, as both indexes then equal the size of the log. The next assertion
  // covers a BEGIN without an END.
  ASSERT_LT(begin, end);
  ASSERT_LT(end, log.size());
  std::size_t pairs = 0;
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (log[i].function != inner)
      continue;
    if (log[i].text == "BEGIN") {
      // The pair has to be complete before the outer END, which also keeps the access to the
      // following line inside the log.
      ASSERT_LT(i + 1, end);
      // The END must be the very next line, so this check fits only inner calls that log nothing
      // of their own in between.
      EXPECT_EQ(inner, log[i + 1].function);
      EXPECT_EQ(0u, log[i + 1].text.rfind("END. Wynik: ", 0));
      ++pairs;
    }
  }
  *innerPairs = pairs;
}

// The lines of `inner` sit between the BEGIN and the END of `outer`.
void expectEnclosed(const std::vector<LogLine>& log, const std::string& outer, const std::string& inner,
                    std::size_t innerPairs)
{
  SCOPED_TRACE(outer + " / " + inner);
  std::size_t pairs = 0;
  // If the helper stops at a failed assertion, the count stays 0 and the comparison below fails as
  // well, since the callers expect at least one pair.
  countEnclosed(log, outer, inner, &pairs);
  EXPECT_EQ(innerPairs, pairs);
}

TEST(LoggedEntryTable, CoreCallersGoThroughTheLoggedNames)
{
  const std::vector<LogLine> log = runLogged("MRVLOG_TEST_NESTED", [](const std::string&) {
    MRVctx ctx;
    ctx.initDone = 1;  // initialised, without any user certificate
    DistinguishedName* dn = nullptr;
    // The call has to fail, as the context holds no certificate; success would mean that the case
    // no longer tests what it sets up.
    if (mrvGetUserDN2(&ctx, 1, &dn) == 0)
      return false;
    // A second, untouched context. The call's result is ignored, because only the nested lines
    // matter here.
    MRVctx pins;
    long needed = 0;
    long fileKey = 0;
    (void)mrvGetPINInfo(&pins, 2, &needed, &fileKey);
    OCSPPdfDssMap dss;
    dss.put("K", new OCSPPdfDssData{{}, {"crl-one", "crl-two"}, {}, ""});
    char* text = nullptr;
    long length = 0;
    if (mrvGetCRLsFromDSSForKey(&dss, "K", 1, &text, &length) != 0)
      return false;
    // Released through the implementation after the outer call has returned, so it adds nothing
    // between that call's BEGIN and END.
    mrvDeleteBufferAPI(text, length);
    return true;
  });
  expectEnclosed(log, "mrvGetUserDN2", "mrvGetUserCrt", 1);
  expectEnclosed(log, "mrvGetPINInfo", "mrvSignTokenIsTolvo", 1);
  // Two Base64 pairs and two buffer releases are expected, in line with the two lists stored under
  // "K". A third list in the set-up would call for new numbers here.
  expectEnclosed(log, "mrvGetCRLsFromDSSForKey", "mrvBase64EncodeMem", 2);
  expectEnclosed(log, "mrvGetCRLsFromDSSForKey", "mrvDeleteBuffer", 2);
}

// Signing an encrypted PDF reads it first: the file key is derived through the
// logged digest entry, so its pairs stand inside the signing's own lines.
TEST(LoggedEntryTable, PdfSigningHashesThroughTheLoggedName)
{
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  SUITE_NEED_PROGRAM("openssl", "openssl");
  const std::vector<LogLine> log = runLogged("MRVLOG_TEST_PDFSIGN", [](const std::string& dir) {
    suitetest::writeFile(dir + "/base.pdf", pdftest::baseDocument());
    // The user password is empty and the owner password is not, so the file is encrypted yet opens
    // without a password being supplied. Any non-zero exit of qpdf fails the child.
    if (!makeMaterial(dir) ||
        std::system(("cd '" + dir + "' && qpdf --encrypt '' o 256 -- base.pdf enc.pdf").c_str()) != 0)
      return false;
    // The state flags are set by hand in place of a real initialisation and login, which would
    // need a user's keys.
    MRVctx ctx;
    ctx.initDone = 1;
    ctx.authDone = 1;
    ctx.funAvailable = 1;
    // A signing certificate without a key: the signing fails after the read.
    SignedCertificate* cert = nullptr;
    if (mrvAllocateCertFromFileAPI((dir + "/leaf.der").c_str(), &cert) != 0 || cert == nullptr)
      return false;
    // Hands the certificate to the context, so the test does not delete it.
    ctx.keyManager.signCert.reset(cert);
    (void)mrvProtectPdfFile(&ctx, nullptr, "enc.pdf", "out.pdf", MSG_SIGN, nullptr);
    return true;
  });
  std::size_t pairs = 0;
  countEnclosed(log, "mrvProtectPdfFile", "mrvHashMem", &pairs);
  // Only a minimum is asked for, since the number of digests is a matter of the key derivation and
  // not of the logging.
  EXPECT_GE(pairs, 1u);
}

// The S/MIME context decodes the Base64 digest of a signature made outside
// through the logged Base64 entry.
TEST(LoggedEntryTable, SmimeContextDecodesThroughTheLoggedName)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  const std::vector<LogLine> log = runLogged("MRVLOG_TEST_SMIME", [](const std::string& dir) {
    if (!makeMaterial(dir))
      return false;
    MRVctx ctx;
    ctx.initDone = 1;
    ctx.authDone = 1;
    ctx.funAvailable = 1;
    SignedCertificate* cert = nullptr;
    if (mrvAllocateCertFromFileAPI((dir + "/leaf.der").c_str(), &cert) != 0 || cert == nullptr)
      return false;
    SMIMEctx* message = nullptr;
    if (mrvCreateMsgCtx(&message, &ctx) != 0 || message == nullptr)
      return false;
    // Results up to 10 are let through, the same limit that separates ordinary END lines from
    // error lines.
    if (mrvProcessMsgInit(message, MSG_SIGN | MSG_EXTERNAL_SIGN) > 10)
      return false;
    // The Base64 text of 32 zero bytes.
    const std::string digest = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    MemFile out;
    // The digest is passed as Base64 text with the length of that text: 44 characters for the 32
    // bytes of a SHA-256 value.
    return mrvPrepareSignedDataForPDFGF(message, digest.data(), static_cast<long>(digest.size()),
                                        LV_HASH_DHF_ALGO_SHA256, cert, &out) == 0;
  });
  const std::vector<LogLine> decode = linesOf(log, "mrvBase64DecodeMem");
  // One BEGIN and one END in the whole log, so the decoding must have gone through the entry
  // exactly once.
  ASSERT_EQ(2u, decode.size());
  EXPECT_EQ("BEGIN", decode[0].text);
  EXPECT_EQ("END. Wynik: 0", decode[1].text);
}

// ---------------------------------------------------------------- the trusted-list download

// Whatever escapes the download ends in the entry as 161 with its text kept.
TEST(LoggedEntryTable, CatchAllFrameAnswers161)
{
  struct Case {
    const char* what;
    std::function<int()> impl;
    const char* keptText;  // null: the previous text stays
  };
  const Case cases[] = {
      {"standard exception", []() -> int { throw std::runtime_error("lista nieosiągalna"); }, "lista nieosiągalna"},
      {"interface exception", []() -> int { throw MrvApiException(170, "zły format"); }, "zły format"},
      {"anything else", []() -> int { throw 42; }, nullptr},
      {"no exception", [] { return 191; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, so that a text left by the case before cannot be mistaken for the
    // one under test.
    ZirizTextBuffer::getInstance()->setZirizTxt("before");
    const int rc = calllog::callCatchingAll("mrvNetGetTSL", c.impl);
    std::string kept;
    ZirizTextBuffer::getInstance()->getZirizTxt(kept);
    // The exception's own code is not passed on: the 170 thrown above also becomes 161. A plain
    // return value such as 191 comes through unchanged.
    EXPECT_EQ(std::string(c.what) == "no exception" ? 191 : 161, rc);
    // Without an expected text the one set before the call must still be there, both for an
    // exception that carries no text and for a normal return.
    EXPECT_EQ(c.keptText ? c.keptText : "before", kept);
  }
}

// ---------------------------------------------------------------- edge cases through the entries

class EntryEdgeCases : public ::testing::Test {
protected:
  // Runs once for all tests of the fixture, as making keys and certificates is slow. The tests
  // share the directory and must not change the certificate files; their own output goes to
  // "edge-out".
  static void SetUpTestSuite()
  {
    scratch = new suitetest::ScratchDir();
    m.dir = scratch->path();
    // Only recorded here. SetUp then looks at it for each test, so every test reports the lack by
    // itself.
    m.made = makeMaterial(m.dir);
  }
  static void TearDownTestSuite()
  {
    delete scratch;
    scratch = nullptr;
  }
  void SetUp() override
  {
    SUITE_NEED(m.made, "openssl could not make the certificates", "openssl");
  }
  // The caller owns the result and deletes it with mrvDeleteObject. A failure is recorded without
  // ending the test and may leave the pointer null, so callers check it.
  static SignedCertificate* cert(const std::string& name)
  {
    const std::string der = m.bytes(name + ".der");
    SignedCertificate* c = nullptr;
    EXPECT_EQ(0, mrvAllocateCertFromMem(der.data(), static_cast<long>(der.size()), &c));
    return c;
  }
  // With -r openssl prints the digest, a blank and the file name; only the part before the blank
  // is kept.
  static std::string opensslDigest(const char* algorithm, const std::string& file)
  {
    const std::string hex = suitetest::runCommand("openssl dgst -" + std::string(algorithm) + " -r '" + file + "'");
    return hex.substr(0, hex.find(' '));
  }
  // Writes two lower-case digits for each byte, high half first, as openssl does: 0x1F becomes
  // "1f". A length of 0 gives an empty string.
  static std::string hex(const void* p, long n)
  {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (long i = 0; i < n; ++i) {
      const unsigned char b = static_cast<const unsigned char*>(p)[i];
      out += digits[b >> 4];
      out += digits[b & 15];
    }
    return out;
  }
  // A pointer, so that the teardown decides when the directory object is destroyed and not the end
  // of the program.
  static suitetest::ScratchDir* scratch;
  static Material m;
};
suitetest::ScratchDir* EntryEdgeCases::scratch = nullptr;
Material EntryEdgeCases::m;

TEST_F(EntryEdgeCases, DigestsAgainstOpenssl)
{
  struct Case {
    long type;
    const char* openssl;
    long size;
  };
  // Each algorithm number is paired with openssl's name for it and the digest size in bytes; the
  // largest, 64, is also the size of the output buffer.
  const Case cases[] = {{1, "sha1", 20}, {2, "md5", 16}, {4, "sha256", 32}, {6, "sha512", 64}, {12, "sha3-512", 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.openssl);
    unsigned char out[64];
    // The length works in both directions: the buffer size goes in and the digest size comes out.
    long len = sizeof out;
    ASSERT_EQ(0, mrvHashMem("abc", 3, c.type, out, &len));
    EXPECT_EQ(c.size, len);
    // a.bin holds the same three bytes that the memory call gets, so one openssl digest serves for
    // both forms.
    EXPECT_EQ(opensslDigest(c.openssl, m.path("a.bin")), hex(out, len));
    // The call before left the digest size here, 20 for SHA-1, so the full capacity is put back.
    len = sizeof out;
    ASSERT_EQ(0, mrvHashFile(m.path("a.bin").c_str(), c.type, out, &len));
    EXPECT_EQ(opensslDigest(c.openssl, m.path("a.bin")), hex(out, len));
  }
  unsigned char out[64];
  long len = 31;
  // SHA-256 needs 32 bytes, so 31 is the largest length that is still too small.
  EXPECT_EQ(120, mrvHashMem("abc", 3, 4, out, &len));
  len = sizeof out;
  // 13 is the number next to the last accepted one in this test, 12; it is answered with 20,
  // whereas a file that cannot be read gives 56.
  EXPECT_EQ(20, mrvHashMem("abc", 3, 13, out, &len));
  EXPECT_EQ(56, mrvHashFile(m.path("missing").c_str(), 4, out, &len));
}

TEST_F(EntryEdgeCases, Base64MemoryAndFiles)
{
  struct Case {
    long lineLen;
    const char* text;
  };
  // Length 0 asks for no line breaks. Length 4 ends the single group with CR LF, and length 3
  // gives the same text, so a group of four characters is not split.
  for (const Case& c : {Case{0, "YWJj"}, Case{4, "YWJj\r\n"}, Case{3, "YWJj\r\n"}}) {
    SCOPED_TRACE(c.lineLen);
    char* text = nullptr;
    long n = 0;
    ASSERT_EQ(0, mrvBase64EncodeMem("abc", 3, &text, &n, c.lineLen));
    // The string is built from the returned length and does not count on a terminating zero.
    EXPECT_EQ(c.text, std::string(text, static_cast<std::size_t>(n)));
    void* back = nullptr;
    long backLen = 0;
    // Decodes exactly what the encoder wrote, so the line ends of the second and third case must
    // be accepted too.
    ASSERT_EQ(0, mrvBase64DecodeMem(text, n, &back, &backLen));
    EXPECT_EQ("abc", std::string(static_cast<char*>(back), static_cast<std::size_t>(backLen)));
    EXPECT_EQ(0, mrvDeleteBuffer(back, backLen));
    EXPECT_EQ(0, mrvDeleteBuffer(text, n));
  }
  // The file forms: an empty input encodes to an empty output but decodes to
  // nothing (164); the encoder's output is what base64(1) decodes.
  const std::string out = m.path("edge-out");
  EXPECT_EQ(0, mrvBase64EncodeFile(m.path("empty.bin").c_str(), out.c_str(), 0));
  EXPECT_EQ("", m.bytes("edge-out"));
  // Reads the same empty input file as the encoding above, this time as Base64 text.
  EXPECT_EQ(164, mrvBase64DecodeFile(m.path("empty.bin").c_str(), out.c_str()));
  ASSERT_EQ(0, mrvBase64EncodeFile(m.path("leaf.der").c_str(), out.c_str(), 64));
  // The encoder ends its lines with CR LF, while base64 -d accepts only the line feed; tr
  // therefore removes the carriage returns first.
  EXPECT_EQ(m.bytes("leaf.der"), suitetest::runCommand("tr -d '\\r' < '" + out + "' | base64 -d"));
  ASSERT_EQ(0, mrvBase64DecodeFile(m.path("abc.b64").c_str(), out.c_str()));
  EXPECT_EQ("abc", m.bytes("edge-out"));
}

TEST_F(EntryEdgeCases, NumbersReadAndWritten)
{
  ASNinteger* n = nullptr;
  ASSERT_EQ(0, mrvReadNumberFromMem(&n, NUMBER_FORMAT_HEX, "0102", 4));
  long len = 0;
  // A null buffer asks for the length alone.
  EXPECT_EQ(0, mrvWriteNumberToMem(n, NUMBER_FORMAT_DER, nullptr, &len));
  EXPECT_EQ(4, len);
  char der[8] = {};
  len = sizeof der;
  ASSERT_EQ(0, mrvWriteNumberToMem(n, NUMBER_FORMAT_DER, der, &len));
  // 02 is the tag for INTEGER, the next 02 the length, and 01 02 the value.
  EXPECT_EQ(std::string("\x02\x02\x01\x02", 4), std::string(der, static_cast<std::size_t>(len)));
  // Hexadecimal into a buffer exactly as long as the text: no terminating
  // zero; one byte more: a terminated text.
  char text[5];
  // The filler shows whether the call writes behind the length it was given: the fifth character
  // must still be 'Z' after a call with length 4.
  std::memset(text, 'Z', sizeof text);
  len = 4;
  ASSERT_EQ(0, mrvWriteNumberToMem(n, NUMBER_FORMAT_HEX, text, &len));
  EXPECT_EQ("0102Z", std::string(text, 5));
  len = 5;
  ASSERT_EQ(0, mrvWriteNumberToMem(n, NUMBER_FORMAT_HEX, text, &len));
  // The length 5 is spelled out because a string made from the literal alone would end before the
  // zero byte and miss what is being compared.
  EXPECT_EQ(std::string("0102\0", 5), std::string(text, 5));
  EXPECT_EQ(0, mrvDeleteNumber(n));
  ASNinteger* bad = nullptr;
  EXPECT_EQ(20, mrvReadNumberFromMem(&bad, NUMBER_FORMAT_UINT64, "0102", 4));
  EXPECT_EQ(20, mrvDeleteNumber(nullptr));
}

// A flag word has two halves: the upper one marks a usage as specified, the lower one holds its
// value. For usage 2, value 1 sets both and gives 0x20002, value 2 sets the upper bit alone and
// gives 0x20000, and value 3 leaves the usage unspecified and gives 0.
TEST_F(EntryEdgeCases, KeyUsageFlagWords)
{
  struct Case {
    long keyUsage;
    int value;
    int rc;
    unsigned long word;
  };
  // The refused cases are a usage with two bits (3), one beyond the accepted range (512) and a
  // value outside 1 to 3. Each gives 20 and must leave the word at 0.
  const Case cases[] = {
      {2, 1, 0, 0x20002}, {2, 2, 0, 0x20000}, {2, 3, 0, 0}, {3, 1, 20, 0}, {512, 1, 20, 0}, {2, 4, 20, 0},
  };
  for (const Case& c : cases) {
    // Puts usage and value into one number for the failure message: usage 2 with value 1 shows as
    // 21.
    SCOPED_TRACE(c.keyUsage * 10 + c.value);
    unsigned long word = 0;
    EXPECT_EQ(c.rc, mrvSetKeyUsageInSpec(&word, c.keyUsage, c.value));
    EXPECT_EQ(c.word, word);
    if (c.rc != 0)
      continue;
    int back = 0;
    ASSERT_EQ(0, mrvGetKeyUsageFromSpec(word, c.keyUsage, &back));
    EXPECT_EQ(c.value, back);
  }
  int any = 0;
  ASSERT_EQ(0, mrvGetKeyUsageFromSpec(0, 64, &any));
  // In an empty word no usage is specified, so usage 64 reads as 3.
  EXPECT_EQ(3, any);
}

TEST_F(EntryEdgeCases, CertificateQuestionsAgainstOpenssl)
{
  SignedCertificate* leaf = cert("leaf");
  ASSERT_NE(nullptr, leaf);
  const std::string text = suitetest::runCommand("openssl x509 -noout -text -in '" + m.path("leaf.pem") + "'");
  // Confirms that the certificate really carries the two usages before the number is checked: 1
  // for digital signature plus 2 for non-repudiation makes the 3 expected below.
  ASSERT_NE(std::string::npos, text.find("Digital Signature, Non Repudiation"));
  unsigned long usage = 0;
  ASSERT_EQ(0, mrvCertGetKeyUsage(leaf, &usage));
  EXPECT_EQ(3u, usage);
  ASSERT_NE(std::string::npos, text.find("IP Address:192.168.0.1"));
  long names = 0;
  ASSERT_EQ(0, mrvCertGetSubjectAltNameCount(leaf, &names));
  EXPECT_EQ(1, names);
  GeneralNameTypes type{};
  char* value = nullptr;
  ASSERT_EQ(0, mrvCertGetSubjectAltName(leaf, 0, &type, &value));
  // 7 is the tag of the IP address choice in X.509's GeneralName.
  EXPECT_EQ(7, static_cast<int>(type));
  EXPECT_STREQ("192.168.0.1", value);
  mrvDeleteBuffer(value, static_cast<long>(std::strlen(value)));
  // There is one name, so index 1 is the first one past the end.
  EXPECT_EQ(20, mrvCertGetSubjectAltName(leaf, 1, &type, &value));
  // Starts at 9 so that the 0 checked below must come from the call.
  long order = 9;
  ASSERT_EQ(0, mrvCompareValidityTimes(leaf, leaf, true, &order));
  EXPECT_EQ(0, order);
  // The serial number's decimal text against openssl's hexadecimal one.
  char* serial = nullptr;
  long serialLen = 0;
  ASSERT_EQ(0, mrvCertGetSerialNumberText(leaf, &serial, &serialLen));
  const std::string hexSerial = suitetest::runCommand("openssl x509 -noout -serial -in '" + m.path("leaf.pem") +
                                                      "' | cut -d= -f2 | tr -d '\\n'");
  // Python converts the number because a certificate's serial can be far longer than a 64-bit
  // integer.
  const std::string decimal =
      suitetest::runCommand("/usr/bin/python3 -c 'print(int(\"" + hexSerial + "\", 16), end=\"\")'");
  // If the conversion yields nothing, the test stops here with a clear cause and does not compare
  // against an empty text.
  ASSERT_FALSE(decimal.empty());
  EXPECT_EQ(decimal, std::string(serial, static_cast<std::size_t>(serialLen)));
  mrvDeleteBuffer(serial, serialLen);
  mrvDeleteObject(leaf);
}

TEST_F(EntryEdgeCases, ListsAndIndexes)
{
  CertificateList* list = nullptr;
  EXPECT_EQ(20, mrvAllocateCertsFromFile(m.path("two.der").c_str(), static_cast<CertListFormat>(0), &list));
  ASSERT_EQ(0, mrvAllocateCertsFromFile(m.path("two.der").c_str(), static_cast<CertListFormat>(1), &list));
  long n = 0;
  ASSERT_EQ(0, mrvNofCertsOnList(list, &n));
  EXPECT_EQ(2, n);
  SignedCertificate* c = nullptr;
  // Indexes start at 0, so the count itself, 2, is the first index refused; the output pointer
  // must then still be null.
  EXPECT_EQ(20, mrvGetCopyOfCertFromList(list, n, &c));
  EXPECT_EQ(nullptr, c);
  ASSERT_EQ(0, mrvGetCopyOfCertFromList(list, 1, &c));
  void* der = nullptr;
  long derLen = 0;
  ASSERT_EQ(0, mrvGetCrtMem(c, &der, &derLen));
  // Index 1 is the leaf, because two.der was put together with the CA in front.
  EXPECT_EQ(m.bytes("leaf.der"), std::string(static_cast<char*>(der), static_cast<std::size_t>(derLen)));
  mrvDeleteBuffer(der, derLen);
  mrvDeleteObject(c);
  mrvDeleteObject(list);
  ReferenceList refs;
  Reference* ref = nullptr;
  // Starts at -1, so that a count of 0 shows that the call wrote it.
  long count = -1;
  ASSERT_EQ(0, mrvGetReferenceCount(&refs, &count));
  EXPECT_EQ(0, count);
  // In an empty list even index 0 is out of range.
  EXPECT_EQ(20, mrvGetReference(&refs, count, &ref));
  MRVctx fresh;
  SignedCertificate* root = nullptr;
  EXPECT_EQ(20, mrvGetRootCert(&fresh, 0, &root, nullptr, nullptr));
}

TEST_F(EntryEdgeCases, NetworkCacheValuesAreTheResults)
{
  // The cache functions take no context, so their settings hold for the whole process. The values
  // found here are put back at the end, and the checks in between are non-fatal so that the
  // restoring calls are reached.
  const int timeout = mrvNetCacheGetTimeout();
  const int maxLen = mrvNetCacheGetMaxLen();
  EXPECT_EQ(0, mrvNetCacheSetTimeout(60));
  EXPECT_EQ(60, mrvNetCacheGetTimeout());
  EXPECT_EQ(0, mrvNetCacheSetMaxLen(7));
  EXPECT_EQ(7, mrvNetCacheGetMaxLen());
  EXPECT_EQ(0, mrvNetCacheClear());
  mrvNetCacheSetTimeout(timeout);
  mrvNetCacheSetMaxLen(maxLen);
}

TEST_F(EntryEdgeCases, SearchFilterAndAppearance)
{
  DbSearchFilter* filter = nullptr;
  ASSERT_EQ(0, mrvGetDbSearchFilterCtx(&filter));
  const int four = 4;
  // One value with a length of 2 is refused, while the same value with 4, the size of an int here,
  // is accepted below.
  EXPECT_EQ(20, mrvSetCrtDbSearchFilter(filter, static_cast<SearchFilterType>(1), 1,
                                        reinterpret_cast<const char*>(&four), 2));
  // With a count of 0 and no data the length is not held against the call: 2 passes here.
  EXPECT_EQ(0, mrvSetCrtDbSearchFilter(filter, static_cast<SearchFilterType>(1), 0, nullptr, 2));
  EXPECT_EQ(0, mrvSetCrtDbSearchFilter(filter, static_cast<SearchFilterType>(1), 1,
                                       reinterpret_cast<const char*>(&four), 4));
  EXPECT_EQ(20, mrvSetCrtDbSearchFilter(filter, static_cast<SearchFilterType>(2), 0, nullptr, 0));
  mrvDeleteObject(filter);

  PdfSigAppCtx* app = nullptr;
  ASSERT_EQ(0, mrvCreatePdfSigAppCtx(&app));
  // The algorithm and the length start with values other than the expected 0, so the checks show
  // that the call writes them. The pointer value 1 is just a marker that the test does not
  // dereference.
  HashAlgo algo = static_cast<HashAlgo>(9);
  char* digest = reinterpret_cast<char*>(1);
  long digestLen = 9;
  ASSERT_EQ(0, mrvGetPdfDigest(app, &algo, &digest, &digestLen));
  EXPECT_EQ(0, static_cast<int>(algo));
  EXPECT_EQ(0, digestLen);
  struct Rect {
    int x, y, w, h, rc;
  };
  // Width and height must be at least 1 and x must not be negative; one by one at the origin is
  // the smallest rectangle tried that is accepted.
  for (const Rect& r : {Rect{0, 0, 0, 10, 20}, Rect{0, 0, 10, 0, 20}, Rect{-1, 0, 10, 10, 20}, Rect{0, 0, 1, 1, 0}}) {
    SCOPED_TRACE(r.w * 100 + r.h);
    EXPECT_EQ(r.rc, mrvSetPdfSigAppRect(app, r.x, r.y, r.w, r.h));
  }
  // -1 is accepted although it is negative, while 0 and -2 are refused. Page 3 passes with no
  // document in sight, so the number is not compared with a page count at this stage.
  for (const auto& o : {std::make_pair(0, 20), std::make_pair(-2, 20), std::make_pair(-1, 0), std::make_pair(3, 0)}) {
    SCOPED_TRACE(o.first);
    EXPECT_EQ(o.second, mrvSetPdfSigAppOption(app, PDF_SIG_APP_PAGE, o.first));
  }
  EXPECT_EQ(20, mrvSetPdfSigAppOption(app, static_cast<PdfSigAppOption>(0), 1));
  // 18 is the full length of the text, so the refusal with 89 is due to its content.
  EXPECT_EQ(89, mrvSetPdfSigAppVectorDoc(app, "plain text, no PDF", 18));
  mrvDeleteObject(app);

  HashPairList* pairs = nullptr;
  ASSERT_EQ(0, mrvCreateHashPairList("3;4", "AAAA", &pairs));
  // The two numbers before the one digest text yield a single pair.
  EXPECT_EQ(1u, pairs->size());
  mrvDeleteObject(pairs);
  EXPECT_EQ(161, mrvCreateHashPairList("x", "AAAA", &pairs));
}

// ---------------------------------------------------------------- exported names

// Every entry of the table is a defined symbol of the interface library with
// its plain C name. Entries still kept beside their implementations with C++
// linkage are listed in the table as such and not expected here.
TEST(LoggedEntryTable, InterfaceLibraryExportsEveryEntryUnmangled)
{
  char self[4096] = {};
  // readlink does not terminate the path. Reading one byte less than the zeroed array holds keeps
  // the last byte 0.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // The build puts the static interface library beside this program, which
  // links it.
  const std::string library = std::string(self).substr(0, std::string(self).rfind('/')) + "/libmrvapi.a";
  ASSERT_EQ(0, ::access(library.c_str(), R_OK)) << "no " << library;
  SUITE_NEED_PROGRAM("nm", "binutils");
  // Starts at -1, so a command whose status is never delivered cannot pass as successful.
  int status = -1;
  const std::string out = suitetest::runCommand("nm -g --defined-only '" + library + "' 2>/dev/null", &status);
  ASSERT_EQ(0, status);
  std::set<std::string> defined;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string address, kind, name;
    // nm also prints member headings and blank lines for an archive; they do not have three fields
    // and drop out. "T" marks a global function, and a name with C++ linkage would appear in its
    // mangled form and not match the table.
    if (fields >> address >> kind >> name && kind == "T")
      defined.insert(name);
  }
  int count = 0;
  const mrvlog::EntryInfo* table = mrvlog::entries(&count);
  // A lower bound that stops an empty or badly shortened table from passing. The same bound on the
  // checked entries below guards against the linkage flag leaving too many out.
  ASSERT_GT(count, 200);
  int checked = 0;
  for (int i = 0; i < count; ++i) {
    if (!table[i].cLinkage)
      continue;
    ++checked;
    EXPECT_EQ(1u, defined.count(table[i].name)) << table[i].name;
  }
  EXPECT_GT(checked, 200);
}

// The table's parameter names, in order, for the entries whose lines a module
// trace will show; a few rows against the interface's own lists.
TEST(LoggedEntryTable, ParameterNamesInOrder)
{
  struct Case {
    const char* entry;
    std::vector<std::string> params;
  };
  const Case cases[] = {
      {"mrvPkcs11GetTokenInfo",
       {"it", "slotDescription", "manufacturerID", "tokenLabel", "keyId", "keyIdLen", "crt", "libName", "libNameLen",
        "tokenModel", "tokenSerialNumber"}},
      {"mrvGetLongForSigFromPdf", {"mrvCtx", "contents", "contentsLen", "hashPairList", "crtList", "pdfDssMapOut"}},
      {"mrvNetCacheGetTimeout", {}},
      {"mrvAddDnToAdrListFile", {"list", "size", "dnFile"}},
      {"mrvProtectMsgFile", {"mrvCtx", "adr", "inFile", "outFile", "outFile2", "type"}},
  };
  int count = 0;
  const mrvlog::EntryInfo* table = mrvlog::entries(&count);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Stays null if the table has no entry of that name, which the assertion after the loop
    // catches before the pointer is used.
    const mrvlog::EntryInfo* e = nullptr;
    for (int i = 0; i < count; ++i)
      if (std::string(table[i].name) == c.entry)
        e = &table[i];
    ASSERT_NE(nullptr, e);
    // Comparing whole vectors checks number, names and order together; an entry without parameters
    // gives an empty vector.
    std::vector<std::string> got(e->params, e->params + e->paramCount);
    EXPECT_EQ(c.params, got);
  }
}

}  // namespace
#endif  // SUITE_MODULE_BUILD
