// XML signature benchmarks over one 100 MB document (flat records of text
// with attributes, entity references and namespaces), RSA-2048 and SHA-256:
//
// - BM_XmlSignEnveloped_*: an enveloped signature (enveloped-signature and
//   exclusive canonicalisation transforms, exclusive SignedInfo, the
//   certificate in KeyInfo) added to the parsed document and signed;
// - BM_XmlVerifyEnveloped_*: that signature verified in the parsed document
//   (reference digest and signature value, with the signer's public key);
// - BM_XadesVsDsigSign_* / BM_XadesVsDsigVerify_*: our XAdES-BES signature
//   (made, or verified with its signed properties and signing certificate)
//   against xmlsec's plain XML-DSig enveloped signature of the same
//   document, xmlsec having no XAdES; the pair shows what the properties cost
//   over the peer's bare signature;
// - BM_XmlC14N: the whole document canonicalised (exclusive, no comments)
//   into memory by our canonicalisation transform; without a peer, since the
//   transform is libxml2's xmlC14NExecute by design;
// - BM_XmlVerifyDetached1GiB_Ours: a detached signature over a 1 GiB file
//   (sparse, in the bench's temp dir) verified; rss_mib is the growth of the
//   peak resident set while verifying, which must stay under 64 MiB since the
//   file is hashed as it is read.
//
// Parsing the 100 MB text and freeing the tree are outside the timed part on
// both sides. Bytes are the document's size; peak_rss_MiB is the growth of
// the resident set during the benchmark (the parsed tree included).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "../bench_cpu.h"
#include "../bench_rss.h"
#include "../bench_smoke.h"
#include "xmlsec_peer.h"
#include "File.h"
#include "MemFile.h"
#include "src/api/core/mrvctx.h"
#include "xadesparser.h"
#include "xmlc14transform.h"
#include "xmlctx.h"
#include "xmlmisc.h"
#include "xmlsigcreator.h"
#include "xmlsignature.h"

namespace {

// 100 MiB; 1 MiB in the smoke run.
const std::size_t kDocumentSize = benchsmoke::size<std::size_t>(100u << 20, 1u << 20);

std::string readAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct World {
    std::string dir;
    std::string document;
    std::string signedDocument;
    std::string keyDer;
    std::string certDer;
    bool ok = false;
    xmlSecKey* xmlsecPrivate = nullptr;
    xmlSecKey* xmlsecPublic = nullptr;

    World()
    {
        char templ[] = "/tmp/xml_bench_XXXXXX";
        if (mkdtemp(templ) == nullptr)
            return;
        dir = templ;
        const std::string cmd = "cd " + dir +
                                " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem "
                                "-subj /CN=bench -addext basicConstraints=CA:FALSE -days 2 2>/dev/null && openssl pkcs8 -topk8 -nocrypt -in key.pem "
                                "-outform DER -out key.p8 && openssl x509 -in cert.pem -outform DER -out cert.der";
        if (std::system(cmd.c_str()) != 0)
            return;
        keyDer = readAll(dir + "/key.p8");
        certDer = readAll(dir + "/cert.der");
        // Flat records, about 1 KiB each.
        document.reserve(kDocumentSize + 4096);
        document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Doc xmlns=\"urn:bench\" xmlns:b=\"urn:b\">\n";
        std::string filler;
        for (int i = 0; i < 30; ++i)
            filler += "lorem ipsum &amp; dolor ";
        for (unsigned i = 0; document.size() < kDocumentSize; ++i) {
            document += "<Item Id=\"i" + std::to_string(i) + "\" b:kind=\"k" + std::to_string(i % 7) + "\"><Name>item " +
                        std::to_string(i) + "</Name><Text>" + filler + "</Text><b:Note>n</b:Note></Item>\n";
        }
        document += "</Doc>\n";

        xmlEngineInit();
        if (!benchxmlsec::started())
            return;
        xmlsecPrivate = xmlSecCryptoAppKeyLoad((dir + "/key.pem").c_str(), xmlSecKeyDataFormatPem, nullptr, nullptr,
                                               nullptr);
        if (xmlsecPrivate == nullptr ||
            xmlSecCryptoAppKeyCertLoad(xmlsecPrivate, (dir + "/cert.pem").c_str(), xmlSecKeyDataFormatPem) < 0)
            return;
        xmlsecPublic = xmlSecCryptoAppKeyLoad((dir + "/cert.pem").c_str(), xmlSecKeyDataFormatCertPem, nullptr,
                                              nullptr, nullptr);
        if (xmlsecPublic == nullptr)
            return;
        ok = true;
    }
    ~World()
    {
        if (xmlsecPrivate != nullptr)
            xmlSecKeyDestroy(xmlsecPrivate);
        if (xmlsecPublic != nullptr)
            xmlSecKeyDestroy(xmlsecPublic);
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }

    // A core context signing with the key, SHA-256.
    std::unique_ptr<MRVctx> signer() const
    {
        auto ctx = std::make_unique<MRVctx>();
        KeyManager& km = ctx->keyManager;
        if (km.loadSoftwareKey(reinterpret_cast<const unsigned char*>(keyDer.data()), keyDer.size()) != 0)
            return nullptr;
        auto cert = std::make_shared<SignedCertificate>();
        if (cert->readFromBuff(certDer.data(), static_cast<long>(certDer.size()), 0) <= 0)
            return nullptr;
        km.signCert = cert;
        km.signKeyScheme = KeyManager::getKeyScheme(*cert);
        ctx->cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
        return ctx;
    }

    static World& get()
    {
        static World w;
        return w;
    }
};

// A loaded document of the signature context over `text` (not copied).
MVxmlDoc* loadInto(MVxmlCtx& x, const std::string& text, MRVctx* ctx)
{
    auto* f = new MemFile(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0, 0);
    auto* d = new MVxmlDoc(&x, XML_DOC_XML, f, true, true, "bench.xml");
    x.documents.AddTail(d);
    return d->ensureParsed(ctx) == 0 ? d : nullptr;
}

// Our enveloped signature of the parsed document; 0 on success.
int signOurs(MVxmlCtx& x, MVxmlDoc* doc, MRVctx* ctx, bool xades = false)
{
    x.signatureType = xades ? XML_SIG_XADES : XML_SIG_PLAIN;
    x.signatureParent = x.resultNode = doc->tree->getRoot();
    auto* ref = new MVxmlRef(doc, "", true, nullptr);
    doc->references.AddTail(ref);
    ref->addTransform(XML_TRANSFORM_EXC_C14N, nullptr, 0);
    x.creator().addReference(ref);
    x.setSignedInfoCanonMethod(XML_TRANSFORM_EXC_C14N, nullptr);
    return x.sign(ctx, false);
}

std::string saveOurs(xmlNode* node)
{
    MemFile out;
    if (MVxmlCtx::save(&out, node, false) != 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
}

xmlDoc* parseLibxml2(const std::string& text)
{
    return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                         XML_PARSE_HUGE | XML_PARSE_NONET);
}

bool signXmlsec(xmlDoc* doc)
{
    World& w = World::get();
    xmlNode* sig = xmlSecTmplSignatureCreate(doc, xmlSecTransformExclC14NId, xmlSecTransformRsaSha256Id, nullptr);
    if (sig == nullptr)
        return false;
    xmlAddChild(xmlDocGetRootElement(doc), sig);
    xmlNode* ref = xmlSecTmplSignatureAddReference(sig, xmlSecTransformSha256Id, nullptr,
                                                   reinterpret_cast<const xmlChar*>(""), nullptr);
    if (ref == nullptr || xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId) == nullptr ||
        xmlSecTmplReferenceAddTransform(ref, xmlSecTransformExclC14NId) == nullptr)
        return false;
    xmlNode* keyInfo = xmlSecTmplSignatureEnsureKeyInfo(sig, nullptr);
    xmlNode* x509 = keyInfo != nullptr ? xmlSecTmplKeyInfoAddX509Data(keyInfo) : nullptr;
    if (x509 == nullptr || xmlSecTmplX509DataAddCertificate(x509) == nullptr)
        return false;
    xmlSecDSigCtx* ctx = xmlSecDSigCtxCreate(nullptr);
    if (ctx == nullptr)
        return false;
    ctx->signKey = xmlSecKeyDuplicate(w.xmlsecPrivate);
    const bool ok = ctx->signKey != nullptr && xmlSecDSigCtxSign(ctx, sig) == 0;
    xmlSecDSigCtxDestroy(ctx);
    return ok;
}

bool verifyXmlsec(xmlDoc* doc)
{
    World& w = World::get();
    xmlNode* sig = xmlSecFindNode(xmlDocGetRootElement(doc), xmlSecNodeSignature, xmlSecDSigNs);
    if (sig == nullptr)
        return false;
    xmlSecDSigCtx* ctx = xmlSecDSigCtxCreate(nullptr);
    if (ctx == nullptr)
        return false;
    ctx->signKey = xmlSecKeyDuplicate(w.xmlsecPublic);
    const bool ok = ctx->signKey != nullptr && xmlSecDSigCtxVerify(ctx, sig) == 0 &&
                    ctx->status == xmlSecDSigStatusSucceeded;
    xmlSecDSigCtxDestroy(ctx);
    return ok;
}

// The signed document both verifiers read: signed here once, and checked by
// libxmlsec1 before it is used.
const std::string& signedDocument()
{
    World& w = World::get();
    if (w.signedDocument.empty() && w.ok) {
        auto ctx = w.signer();
        MVxmlCtx x;
        MVxmlDoc* doc = ctx ? loadInto(x, w.document, ctx.get()) : nullptr;
        if (doc != nullptr && signOurs(x, doc, ctx.get()) == 0) {
            std::string text = saveOurs(x.resultNode);
            xmlDoc* check = parseLibxml2(text);
            if (check != nullptr && verifyXmlsec(check))
                w.signedDocument = std::move(text);
            if (check != nullptr)
                xmlFreeDoc(check);
        }
    }
    return w.signedDocument;
}

// The peak of the resident set while the benchmark runs, above what the
// process held before it (freed heap handed back to the system first, so
// that an earlier benchmark's pages do not hide this one's).
class PeakRss {
public:
    PeakRss()
    {
        malloc_trim(0);
        m_base = benchrss::rssKiB("VmRSS");
        benchrss::resetPeakRss();
    }
    void report(benchmark::State& state) const
    {
        state.counters["peak_rss_MiB"] = static_cast<double>(benchrss::rssKiB("VmHWM") - m_base) / 1024.0;
    }

private:
    long m_base = 0;
};

void finish(benchmark::State& state, std::size_t bytes, const PeakRss& rss)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    rss.report(state);
}

void BM_XmlSignEnveloped_Ours(benchmark::State& state)
{
    World& w = World::get();
    auto ctx = w.ok ? w.signer() : nullptr;
    if (!ctx) {
        state.SkipWithError("key material");
        return;
    }
    PeakRss rss;
    for (auto _ : state) {
        state.PauseTiming();
        auto x = std::make_unique<MVxmlCtx>();
        MVxmlDoc* doc = loadInto(*x, w.document, ctx.get());
        state.ResumeTiming();
        if (doc == nullptr || signOurs(*x, doc, ctx.get()) != 0) {
            state.SkipWithError("signing failed");
            break;
        }
        state.PauseTiming();
        x.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    finish(state, w.document.size(), rss);
}

void BM_XmlSignEnveloped_Xmlsec(benchmark::State& state)
{
    World& w = World::get();
    if (!w.ok) {
        state.SkipWithError("xmlsec set-up");
        return;
    }
    PeakRss rss;
    for (auto _ : state) {
        state.PauseTiming();
        xmlDoc* doc = parseLibxml2(w.document);
        state.ResumeTiming();
        const bool ok = doc != nullptr && signXmlsec(doc);
        state.PauseTiming();
        if (doc != nullptr)
            xmlFreeDoc(doc);
        malloc_trim(0);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("signing failed");
            break;
        }
    }
    finish(state, w.document.size(), rss);
}

void BM_XmlVerifyEnveloped_Ours(benchmark::State& state)
{
    World& w = World::get();
    const std::string& text = signedDocument();
    if (text.empty()) {
        state.SkipWithError("no signed document");
        return;
    }
    PeakRss rss;
    MRVctx ctx;
    for (auto _ : state) {
        state.PauseTiming();
        auto x = std::make_unique<MVxmlCtx>();
        MVxmlDoc* doc = loadInto(*x, text, &ctx);
        xmlNode* root = doc != nullptr ? doc->tree->getRoot() : nullptr;
        xmlNode* sig = root != nullptr ? XmlFindNode(root->children, XML_NODE_SIGNATURE, XML_NS_DSIG, 0) : nullptr;
        state.ResumeTiming();
        int parsed = -1, verdict = -100;
        if (sig != nullptr) {
            XmlSigParser parser(x.get(), root, x->documents, true, false);
            parsed = parser.processSignature(&ctx, sig);
            if (parsed == 0)
                verdict = parser.verifySignatureValue();
        }
        state.PauseTiming();
        x.reset();
        malloc_trim(0);
        state.ResumeTiming();
        if (verdict != 1) {
            std::string why = "verification failed: parse " + std::to_string(parsed) + ", verdict " +
                              std::to_string(verdict);
            if (ctx.reportMem.pBuf != nullptr && ctx.reportMem.len > 0)
                why += ": " + std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf),
                                          static_cast<std::size_t>(std::min<long>(ctx.reportMem.len, 400)));
            state.SkipWithError(why.c_str());
            break;
        }
    }
    finish(state, w.document.size(), rss);
}

void BM_XmlVerifyEnveloped_Xmlsec(benchmark::State& state)
{
    World& w = World::get();
    const std::string& text = signedDocument();
    if (text.empty()) {
        state.SkipWithError("no signed document");
        return;
    }
    PeakRss rss;
    for (auto _ : state) {
        state.PauseTiming();
        xmlDoc* doc = parseLibxml2(text);
        state.ResumeTiming();
        const bool ok = doc != nullptr && verifyXmlsec(doc);
        state.PauseTiming();
        if (doc != nullptr)
            xmlFreeDoc(doc);
        malloc_trim(0);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("verification failed");
            break;
        }
    }
    finish(state, w.document.size(), rss);
}

// The same document with a XAdES-BES signature (its properties add a few
// hundred octets to what is digested and signed).
const std::string& xadesSignedDocument()
{
    static std::string text;
    World& w = World::get();
    if (text.empty() && w.ok) {
        auto ctx = w.signer();
        MVxmlCtx x;
        MVxmlDoc* doc = ctx ? loadInto(x, w.document, ctx.get()) : nullptr;
        if (doc != nullptr && signOurs(x, doc, ctx.get(), true) == 0)
            text = saveOurs(x.resultNode);
    }
    return text;
}

void BM_XadesVsDsigSign_Ours(benchmark::State& state)
{
    World& w = World::get();
    auto ctx = w.ok ? w.signer() : nullptr;
    if (!ctx) {
        state.SkipWithError("key material");
        return;
    }
    PeakRss rss;
    for (auto _ : state) {
        state.PauseTiming();
        auto x = std::make_unique<MVxmlCtx>();
        MVxmlDoc* doc = loadInto(*x, w.document, ctx.get());
        state.ResumeTiming();
        if (doc == nullptr || signOurs(*x, doc, ctx.get(), true) != 0) {
            state.SkipWithError("signing failed");
            break;
        }
        state.PauseTiming();
        x.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    finish(state, w.document.size(), rss);
}

// xmlsec has no XAdES: its plain XML-DSig signature of the same document is
// the peer's side of the comparison (the same work as
// BM_XmlSignEnveloped_Xmlsec).
void BM_XadesVsDsigSign_Xmlsec(benchmark::State& state) { BM_XmlSignEnveloped_Xmlsec(state); }

void BM_XadesVsDsigVerify_Ours(benchmark::State& state)
{
    World& w = World::get();
    const std::string& text = xadesSignedDocument();
    if (text.empty()) {
        state.SkipWithError("no signed document");
        return;
    }
    PeakRss rss;
    MRVctx ctx;
    for (auto _ : state) {
        state.PauseTiming();
        auto x = std::make_unique<MVxmlCtx>();
        MVxmlDoc* doc = loadInto(*x, text, &ctx);
        xmlNode* root = doc != nullptr ? doc->tree->getRoot() : nullptr;
        xmlNode* sig = root != nullptr ? XmlFindNode(root->children, XML_NODE_SIGNATURE, XML_NS_DSIG, 0) : nullptr;
        state.ResumeTiming();
        bool ok = false;
        if (sig != nullptr) {
            XmlSigParser parser(x.get(), root, x->documents, true, false);
            if (parser.processSignature(&ctx, sig) == 0 && parser.qualifyingPropertiesNode != nullptr &&
                parser.verifySignatureValue() == 1 && parser.signedPropertiesSigned &&
                parser.signerCertificate != nullptr) {
                XadesProperties properties;
                try {
                    XadesPropertiesParser::parse(&ctx, parser, parser.qualifyingPropertiesNode, properties);
                    ok = XadesPropertiesParser::namesCertificate(properties.signingCertificate,
                                                                 *parser.signerCertificate);
                } catch (...) {
                    ok = false;
                }
            }
        }
        state.PauseTiming();
        x.reset();
        malloc_trim(0);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("verification failed");
            break;
        }
    }
    finish(state, w.document.size(), rss);
}

// The peer verifies its plain XML-DSig signature, as BM_XmlVerifyEnveloped_Xmlsec.
void BM_XadesVsDsigVerify_Xmlsec(benchmark::State& state) { BM_XmlVerifyEnveloped_Xmlsec(state); }

void BM_XmlC14N(benchmark::State& state)
{
    World& w = World::get();
    MVxmlCtx x;
    MRVctx ctx;
    MVxmlDoc* doc = w.ok ? loadInto(x, w.document, &ctx) : nullptr;
    if (doc == nullptr) {
        state.SkipWithError("document");
        return;
    }
    PeakRss rss;
    std::size_t out = 0;
    for (auto _ : state) {
        XmlC14DocTransform c14n(XML_TRANSFORM_EXC_C14N);
        c14n.exclusive = true;
        c14n.execute(doc->tree->getRoot());
        out = c14n.getOutputDataLen();
        benchmark::DoNotOptimize(c14n.getOutputData());
    }
    state.counters["output_MiB"] = static_cast<double>(out) / (1 << 20);
    finish(state, w.document.size(), rss);
}

// 1 GiB; 4 MiB in the smoke run.
const long long kDetachedSize = benchsmoke::size(1ll << 30, 4ll << 20);

// A detached signature over the file `path` named "data.bin"; empty on failure.
std::string signDetached(const std::string& path)
{
    World& w = World::get();
    auto ctx = w.signer();
    if (!ctx)
        return std::string();
    MVxmlCtx x;
    x.signatureType = XML_SIG_PLAIN;
    File* f = new File();
    if (f->open(path.c_str(), "rb") != 0) {
        delete f;
        return std::string();
    }
    auto* d = new MVxmlDoc(&x, XML_DOC_BINARY, f, true, false, "data.bin");
    x.documents.AddTail(d);
    auto* ref = new MVxmlRef(d, "data.bin", false, nullptr);
    d->references.AddTail(ref);
    x.creator().addReference(ref);
    if (x.sign(ctx.get(), false) != 0 || x.resultNode == nullptr)
        return std::string();
    return saveOurs(x.resultNode);
}

void BM_XmlVerifyDetached1GiB_Ours(benchmark::State& state)
{
    World& w = World::get();
    if (!w.ok) {
        state.SkipWithError("key material");
        return;
    }
    struct statvfs fs {};
    if (statvfs(w.dir.c_str(), &fs) != 0 ||
        static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < 2ull * kDetachedSize) {
        state.SkipWithError("less than twice the detached file's size free");
        return;
    }
    const std::string path = w.dir + "/data.bin";
    struct Remove {
        std::string p;
        ~Remove() { std::remove(p.c_str()); }
    } removeAfter{path};
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        const bool made = out != nullptr && ftruncate(fileno(out), kDetachedSize) == 0;
        if (out != nullptr)
            std::fclose(out);
        if (!made) {
            state.SkipWithError("could not create the detached file");
            return;
        }
    }
    const std::string signature = signDetached(path);
    if (signature.empty()) {
        state.SkipWithError("detached signing failed");
        return;
    }
    double rssMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const long base = benchrss::rssKiB("VmRSS");
        benchrss::resetPeakRss();
        state.ResumeTiming();
        int parsed = -1, verdict = -100;
        {
            xmlDoc* doc = parseLibxml2(signature);
            xmlNode* sig = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
            MVxmlDocs docs(true);
            File* f = new File();
            if (f->open(path.c_str(), "rb") == 0) {
                docs.AddTail(new MVxmlDoc(nullptr, XML_DOC_BINARY, f, true, false, "data.bin"));
            } else {
                delete f;
            }
            if (sig != nullptr) {
                MRVctx ctx;
                XmlSigParser parser(nullptr, sig, docs, true, false);
                parsed = parser.processSignature(&ctx, sig);
                if (parsed == 0)
                    verdict = parser.verifySignatureValue();
            }
            if (doc != nullptr)
                xmlFreeDoc(doc);
        }
        state.PauseTiming();
        rssMiB = std::max(rssMiB, static_cast<double>(benchrss::rssKiB("VmHWM") - base) / 1024.0);
        state.ResumeTiming();
        if (verdict != 1) {
            const std::string why = "verification failed: parse " + std::to_string(parsed) + ", verdict " +
                                    std::to_string(verdict);
            state.SkipWithError(why.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDetachedSize);
    state.counters["rss_mib"] = rssMiB;
}

// The pairs as they run and pinned to one core, processor time beside.
const auto threeRuns = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(3); };
BENCH_METERED(BM_XmlSignEnveloped_Ours, threeRuns);
BENCH_METERED(BM_XmlSignEnveloped_Xmlsec, threeRuns);
BENCH_METERED(BM_XmlVerifyEnveloped_Ours, threeRuns);
BENCH_METERED(BM_XmlVerifyEnveloped_Xmlsec, threeRuns);
BENCH_METERED(BM_XadesVsDsigSign_Ours, threeRuns);
BENCH_METERED(BM_XadesVsDsigSign_Xmlsec, threeRuns);
BENCH_METERED(BM_XadesVsDsigVerify_Ours, threeRuns);
BENCH_METERED(BM_XadesVsDsigVerify_Xmlsec, threeRuns);

}  // namespace

BENCHMARK(BM_XmlC14N)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XmlVerifyDetached1GiB_Ours)->Unit(benchmark::kMillisecond)->Iterations(2);
