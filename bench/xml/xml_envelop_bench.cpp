// Enveloping XML signatures of 256 MiB binary content (4 MiB in the smoke
// run), RSA-2048 and SHA-256, each side a whole process on the same input so
// that its peak resident set (ru_maxrss, taken by the waiting parent) is its
// own (started through bench_peak_launch, so that the benchmark program's
// own peak stays out of it):
//
// - BM_XmlSignEnveloping_Ours / _Xmlsec: ours signs the binary file through
//   the C interface (xml_envelop_once sign), reading, encoding and writing the
//   content as it goes; xmlsec1 signs a template whose ds:Object already holds
//   the content's Base64 (its command line takes no binary content);
// - BM_XmlVerifyEnveloping_Ours / _Xmlsec: both verify the same
//   xmlsec1-made signature (reference digest and signature value).
//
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
#include "../bench_smoke.h"

namespace {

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
    const std::string cmd =
        "cd " + dir +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -subj /CN=bench "
        "-addext basicConstraints=CA:FALSE -days 2 2>/dev/null && openssl pkcs8 -topk8 -nocrypt -in key.pem "
        "-outform DER -out key.p8 && openssl x509 -in cert.pem -outform DER -out cert.der"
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
        "http://www.w3.org/2000/09/xmldsig#:Object --output peer.xml template.xml";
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
  long peakKiB = 0;
  for (auto _ : state) {
    long kib = 0;
    if (!benchprocess::runMeasured(BENCH_PEAK_LAUNCH, program, args, kib)) {
      state.SkipWithError((program + " failed").c_str());
      return;
    }
    peakKiB = std::max(peakKiB, kib);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kContentSize));
  state.counters["rss_mib"] = static_cast<double>(peakKiB) / 1024.0;
}

void BM_XmlSignEnveloping_Ours(benchmark::State& state)
{
  EnvelopWorld& w = EnvelopWorld::get();
  runJob(state, XML_ENVELOP_ONCE,
         {"sign", w.file("key.p8"), w.file("cert.der"), w.file("content.bin"), w.file("ours.xml")});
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
  runJob(state, XML_ENVELOP_ONCE, {"verify", w.file("peer.xml")});
}

void BM_XmlVerifyEnveloping_Xmlsec(benchmark::State& state)
{
  EnvelopWorld& w = EnvelopWorld::get();
  runJob(state, "xmlsec1",
         {"--verify", "--pubkey-cert-pem", w.file("cert.pem"), "--id-attr:Id",
          "http://www.w3.org/2000/09/xmldsig#:Object", w.file("peer.xml")});
}

const auto threeJobs = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime(); };
BENCH_METERED(BM_XmlSignEnveloping_Ours, threeJobs);
BENCH_METERED(BM_XmlSignEnveloping_Xmlsec, threeJobs);
BENCH_METERED(BM_XmlVerifyEnveloping_Ours, threeJobs);
BENCH_METERED(BM_XmlVerifyEnveloping_Xmlsec, threeJobs);

}  // namespace
