// Enveloping XML signatures of 256 MiB binary content (4 MiB in the smoke
// run), RSA-2048 and SHA-256, each side the whole process a caller runs on
// the same input, its peak resident set and processor time taken by the
// waiting parent (bench_process.h, runChild):
//
// - BM_XmlSignEnveloping_Ours / _Xmlsec: ours opens the PKCS#12 key file with
//   a log-in and signs the binary file through the C interface's XML signing
//   call (xml_envelop_once sign), with the signed properties a caller gets,
//   reading, encoding and writing the content as it goes; xmlsec1 signs a
//   template whose ds:Object already holds the content's Base64 (its command
//   line takes no binary content and makes no signed properties);
// - BM_XmlVerifyEnveloping_Ours / _Xmlsec: both verify the same
//   xmlsec1-made signature with the signer's path to the CA and the CA's CRL:
//   ours through the public verification call (xml_envelop_once verify, the
//   CRL installed), xmlsec1 with --trusted-pem and the CRL in the
//   signature's X509Data (its command line loads no CRL file).
//
// BM_XmlEnvelopingCrossCheck has each side verify the other's signature once;
// BM_XmlChildPeakSelfCheck checks the memory figures against a known load.
// rss_mib is the measured process's peak; bytes are the content's size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../bench_cpu.h"
#include "../bench_process.h"
#include "../bench_selfcheck.h"
#include "../bench_smoke.h"

namespace {

constexpr const char* kPassword = "1234";
const std::uint64_t kContentSize = benchsmoke::size<std::uint64_t>(std::uint64_t(256) << 20, std::uint64_t(4) << 20);

struct EnvelopWorld {
  std::string dir;
  bool ok = false;

  EnvelopWorld()
  {
    char templ[] = "/tmp/xml_envelop_bench_XXXXXX";
    if (mkdtemp(templ) == nullptr)
      return;
    dir = templ;
    const std::string size = std::to_string(kContentSize);
    ::setenv("MRV_KEY_PASSWORD", kPassword, 1);
    // HOME and the runtime directory of the interface, inside the world.
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    const std::string cmd =
        "cd " + dir +
        " && { openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=bench-ca -days 30 -out ca.pem"
        " && printf 'keyUsage=digitalSignature,keyEncipherment\\n' > ext.cnf"
        " && openssl req -new -newkey rsa:2048 -nodes -keyout key.pem -subj /CN=bench -out signer.csr"
        " && openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -days 30 -extfile ext.cnf -out cert.pem"
        " && openssl pkcs12 -export -legacy -in cert.pem -inkey key.pem -passout pass:" + std::string(kPassword) +
        " -out signer.p12"
        " && mkdir -p cadb && : > cadb/index.txt && echo 01 > cadb/crlnumber"
        " && printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=cadb/index.txt\\ncrlnumber=cadb/crlnumber\\n"
        "default_md=sha256\\ndefault_crl_days=30\\n' > ca.cnf"
        " && openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem -out ca.crl; } >/dev/null 2>&1"
        " && head -c " + size + " /dev/urandom > content.bin"
        " && { printf '%s' '<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Signature "
        "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><CanonicalizationMethod "
        "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><SignatureMethod "
        "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/><Reference URI=\"#obj\"><Transforms>"
        "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms><DigestMethod "
        "Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/></Reference></SignedInfo>"
        "<SignatureValue/><KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo><Object Id=\"obj\" "
        "Encoding=\"http://www.w3.org/2000/09/xmldsig#base64\">'; base64 -w0 content.bin; "
        "printf '%s\\n' '</Object></Signature>'; } > template.xml"
        " && xmlsec1 --sign --privkey-pem key.pem,cert.pem --id-attr:Id "
        "http://www.w3.org/2000/09/xmldsig#:Object --output signed.xml template.xml"
        // The CRL into the signature's X509Data (outside what it signs),
        // where xmlsec1 takes the CRLs it checks the path against.
        " && crl=$(openssl crl -in ca.crl -outform DER | base64 -w0)"
        " && sed \"s|</X509Certificate></X509Data>|</X509Certificate><X509CRL>$crl</X509CRL></X509Data>|\""
        " signed.xml > peer.xml && rm signed.xml";
    ok = std::system(cmd.c_str()) == 0;
  }
  ~EnvelopWorld()
  {
    std::error_code ec;
    if (!dir.empty())
      std::filesystem::remove_all(dir, ec);
  }
  std::string file(const char* name) const { return dir + "/" + name; }

  static EnvelopWorld& get()
  {
    static EnvelopWorld w;
    return w;
  }
};

void runJob(benchmark::State& state, const std::string& program, const std::vector<std::string>& args)
{
  EnvelopWorld& w = EnvelopWorld::get();
  if (!w.ok) {
    state.SkipWithError("key material or the peer's template");
    return;
  }
  benchprocess::Totals totals;
  for (auto _ : state) {
    benchprocess::Usage used;
    if (!benchprocess::runChild(BENCH_PEAK_LAUNCH, program, args, used)) {
      state.SkipWithError((program + " failed").c_str());
      return;
    }
    totals.add(used);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kContentSize));
  totals.report(state);
}

std::vector<std::string> ourSign(const EnvelopWorld& w, const char* out)
{
  return {"sign", w.file("signer.p12"), w.file("content.bin"), w.file(out)};
}

std::vector<std::string> ourVerify(const EnvelopWorld& w, const char* in)
{
  return {"verify", w.file("signer.p12"), w.file("ca.pem"), w.file("ca.crl"), w.file(in)};
}

std::vector<std::string> peerVerify(const EnvelopWorld& w, const char* in)
{
  return {"--verify", "--trusted-pem", w.file("ca.pem"), "--id-attr:Id", "http://www.w3.org/2000/09/xmldsig#:Object",
          "--id-attr:Id", "http://uri.etsi.org/01903/v1.3.2#:SignedProperties", w.file(in)};
}

void BM_XmlSignEnveloping_Ours(benchmark::State& state)
{
  EnvelopWorld& w = EnvelopWorld::get();
  runJob(state, XML_ENVELOP_ONCE, ourSign(w, "ours.xml"));
}

void BM_XmlSignEnveloping_Xmlsec(benchmark::State& state)
{
  EnvelopWorld& w = EnvelopWorld::get();
  runJob(state, "xmlsec1",
         {"--sign", "--privkey-pem", w.file("key.pem") + "," + w.file("cert.pem"), "--id-attr:Id",
          "http://www.w3.org/2000/09/xmldsig#:Object", "--output", w.file("peer-again.xml"), w.file("template.xml")});
}

void BM_XmlVerifyEnveloping_Ours(benchmark::State& state)
{
  EnvelopWorld& w = EnvelopWorld::get();
  runJob(state, XML_ENVELOP_ONCE, ourVerify(w, "peer.xml"));
}

void BM_XmlVerifyEnveloping_Xmlsec(benchmark::State& state)
{
  EnvelopWorld& w = EnvelopWorld::get();
  runJob(state, "xmlsec1", peerVerify(w, "peer.xml"));
}

// Each side's signature verified by the other once: ours (made afresh) by
// xmlsec1 with the path to the CA, xmlsec1's by ours.
void BM_XmlEnvelopingCrossCheck(benchmark::State& state)
{
  EnvelopWorld& w = EnvelopWorld::get();
  if (!w.ok) {
    state.SkipWithError("key material or the peer's template");
    return;
  }
  for (auto _ : state) {
    benchprocess::Usage used;
    if (!benchprocess::runChild(BENCH_PEAK_LAUNCH, XML_ENVELOP_ONCE, ourSign(w, "cross.xml"), used) ||
        !benchprocess::runChild(BENCH_PEAK_LAUNCH, "xmlsec1", peerVerify(w, "cross.xml"), used)) {
      state.SkipWithError("xmlsec1 does not verify our signature");
      return;
    }
    if (!benchprocess::runChild(BENCH_PEAK_LAUNCH, XML_ENVELOP_ONCE, ourVerify(w, "peer.xml"), used)) {
      state.SkipWithError("ours does not verify xmlsec1's signature");
      return;
    }
  }
}

void BM_XmlChildPeakSelfCheck(benchmark::State& state) { benchselfcheck::childPeak(state); }

const auto threeJobs = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime(); };
BENCH_METERED(BM_XmlSignEnveloping_Ours, threeJobs);
BENCH_METERED(BM_XmlSignEnveloping_Xmlsec, threeJobs);
BENCH_METERED(BM_XmlVerifyEnveloping_Ours, threeJobs);
BENCH_METERED(BM_XmlVerifyEnveloping_Xmlsec, threeJobs);
BENCHMARK(BM_XmlEnvelopingCrossCheck)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlChildPeakSelfCheck)->Iterations(3);

}  // namespace
