// Transform chains against an independent signer: xmlsec1 signs a document
// whose references use the enveloped-signature, exclusive and inclusive
// canonicalisation, XPath with here(), XPath Filter 2.0 and Base64
// transforms; the digests our chains compute must equal the DigestValues it
// wrote, and change when one octet of the signed data changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "File.h"
#include "xmlb64transform.h"
#include "xmlc14transform.h"
#include "xmlmisc.h"
#include "xmlsha1transform.h"
#include "xmltest_util.h"
#include "xmlxpathfiltertransform.h"
#include "xmlxpathtransform.h"

using xmltest::LoadedDoc;

namespace {

// The tests pair digests with references by position, so the order of the eight ds:Reference
// elements is fixed and must match the arrays of names below. The second ds:Signature under Extra
// tells two forms apart: the enveloped transform drops just the signature around the reference,
// while not(ancestor-or-self::ds:Signature) drops both. The comment inside Data matters to the
// reference that canonicalises with comments, and the line break inside Blob makes the Base64 step
// cope with white space. xmlsec1 fills in the empty DigestValue, SignatureValue and X509Data
// elements.
const char* kTemplate = R"XML(<?xml version="1.0"?>
<Envelope xmlns="urn:envelope" xmlns:ds="http://www.w3.org/2000/09/xmldsig#" xmlns:x="urn:extra" xmlns:unused="urn:unused">
  <Data Id="data" x:attr="v"><Item>one</Item><!-- note --><x:Part>two</x:Part></Data>
  <Blob Id="blob">SGVsbG8sIHdv
cmxkIQ==</Blob>
  <ds:Signature>
    <ds:SignedInfo>
      <ds:CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>
      <ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>
      <ds:Reference URI="">
        <ds:Transforms><ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/></ds:Transforms>
        <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><ds:DigestValue/>
      </ds:Reference>
      <ds:Reference URI="#data">
        <ds:Transforms><ds:Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"><ec:InclusiveNamespaces xmlns:ec="http://www.w3.org/2001/10/xml-exc-c14n#" PrefixList="unused"/></ds:Transform></ds:Transforms>
        <ds:DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/><ds:DigestValue/>
      </ds:Reference>
      <ds:Reference URI="">
        <ds:Transforms><ds:Transform Algorithm="http://www.w3.org/TR/1999/REC-xpath-19991116"><ds:XPath>count(ancestor-or-self::ds:Signature | here()/ancestor::ds:Signature[1]) &gt; count(ancestor-or-self::ds:Signature)</ds:XPath></ds:Transform></ds:Transforms>
        <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha512"/><ds:DigestValue/>
      </ds:Reference>
      <ds:Reference URI="">
        <ds:Transforms><ds:Transform Algorithm="http://www.w3.org/2002/06/xmldsig-filter2"><f:XPath xmlns:f="http://www.w3.org/2002/06/xmldsig-filter2" Filter="subtract">here()/ancestor::ds:Signature[1]</f:XPath></ds:Transform></ds:Transforms>
        <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#sha384"/><ds:DigestValue/>
      </ds:Reference>
      <ds:Reference URI="#blob">
        <ds:Transforms><ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#base64"/></ds:Transforms>
        <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><ds:DigestValue/>
      </ds:Reference>
      <ds:Reference URI="#xpointer(id('data'))">
        <ds:Transforms><ds:Transform Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments"/></ds:Transforms>
        <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><ds:DigestValue/>
      </ds:Reference>
      <ds:Reference URI="">
        <ds:Transforms><ds:Transform Algorithm="http://www.w3.org/TR/1999/REC-xpath-19991116"><ds:XPath>not(ancestor-or-self::ds:Signature)</ds:XPath></ds:Transform></ds:Transforms>
        <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><ds:DigestValue/>
      </ds:Reference>
      <ds:Reference URI="#data">
        <ds:Transforms><ds:Transform Algorithm="http://www.w3.org/TR/1999/REC-xpath-19991116"><ds:XPath>not(ancestor-or-self::x:Part)</ds:XPath></ds:Transform><ds:Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/></ds:Transforms>
        <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><ds:DigestValue/>
      </ds:Reference>
    </ds:SignedInfo>
    <ds:SignatureValue/>
    <ds:KeyInfo><ds:X509Data/></ds:KeyInfo>
  </ds:Signature>
  <Extra><ds:Signature Id="other"><ds:SignatureValue>AAAA</ds:SignatureValue></ds:Signature></Extra>
</Envelope>
)XML";

// xmlNodeGetContent returns an allocated copy, so the text is moved into a std::string before
// xmlFree. A null result, which a null node gives, becomes an empty string.
std::string textOf(xmlNode* node)
{
    xmlChar* t = xmlNodeGetContent(node);
    std::string s(t != nullptr ? reinterpret_cast<const char*>(t) : "");
    xmlFree(t);
    return s;
}

// Callers match the result with computed digests by index, so they count on document order. A
// failed search is recorded by the EXPECT and the vector is still returned, which is why callers
// check its size before indexing it.
std::vector<xmlNode*> references(xmlNode* root)
{
    std::vector<xmlNode*> out;
    EXPECT_EQ(XmlReader::findNodes(root, "xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xpointer(//ds:Reference)", out), 0);
    return out;
}

// The DigestValue of a reference, decoded.
std::string expectedDigest(xmlNode* reference)
{
    // The argument true selects decoding. A SHA-256 DigestValue, for instance, is 44 Base64
    // characters and comes out as 32 raw octets, the same form the hash step at the end of a chain
    // delivers.
    XmlB64MemoryTransform b64(true);
    std::string text = textOf(XmlFindNode(reference->children, XML_NODE_DIGESTVALUE, XML_NS_DSIG, 0));
    b64.execute(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return b64.output();
}

// Our digests of the six references, each chain built the way the
// verifier builds it.
std::vector<std::string> ourDigests(xmlNode* root)
{
    // The chains are assembled by hand here, with their settings written out, whereas
    // processedDigests lets the library derive them from the document. The first six references
    // are computed this way; the last two are covered by processedDigests.
    std::vector<std::string> out;
    std::vector<xmlNode*> refs = references(root);
    EXPECT_EQ(refs.size(), 8u);
    // The blocks below index refs directly, so a wrong count returns an empty vector instead of
    // reading past the end. ASSERT_EQ cannot be used here, because it needs a function returning
    // void.
    if (refs.size() != 8)
        return out;
    // The document holds two ds:Signature elements, so the right one is found by walking up from a
    // reference and not by searching down from the root.
    xmlNode* signature = XmlFindParent(refs[0], XML_NODE_SIGNATURE, XML_NS_DSIG);
    auto transformsOf = [](xmlNode* ref) { return XmlFindNode(ref->children, XML_NODE_TRANSFORMS, XML_NS_DSIG, 0); };
    // Hashing is the last step of each chain, so it is appended here after the caller has added
    // the transforms. The start node is null for chains whose first transform was already given a
    // node of the document. The result is copied into a string because the chain is local to the
    // caller's block and ends with it.
    auto run = [&](XmlTransforms& chain, xmlNode* start, LvHashAlgo algo) {
        chain.add(new XmlHashMemoryTransform(algo));
        chain.execute(start, nullptr);
        out.push_back(xmltest::octets(chain.getOutputData(), chain.getOutputDataLen()));
    };
    {  // enveloped: the whole document except the signature, PIs kept
        XmlTransforms chain;
        // With inside set to false the start node names what to leave out: the chain starts at the
        // signature and the canonical form covers the document around it. The other signature,
        // under Extra, stays in the output.
        auto* c = new XmlC14DocTransform();
        c->inside = false;
        c->keepProcessingInstructions = true;
        chain.add(c);
        run(chain, signature, LV_HASH_DHF_ALGO_SHA256);
    }
    {  // exclusive with a prefix list
        xmlNode* data = nullptr;
        // findIdNode takes the reference without its leading '#': the bare name here, and the
        // xpointer(id()) form in the last block below. Both lead to the same Data element.
        XmlSignature::findIdNode(root, "data", &data);
        XmlTransformParameter p;
        p.type = XML_TRANSFORM_EXC_C14N;
        // The type is set beforehand because it tells GetTransformParameters what to read from the
        // ds:Transform element; for exclusive canonicalisation that is the PrefixList.
        XmlTransform::GetTransformParameters(nullptr, XmlGetNextElementNode(transformsOf(refs[1])->children), p);
        XmlTransforms chain;
        auto* c = new XmlC14DocTransform();
        c->exclusive = true;
        // Exclusive canonicalisation writes out a namespace declaration where its prefix is
        // visibly used. No element in Data uses the prefix in the list, so its declaration appears
        // in the canonical form just because of this list. Without the line the digest would
        // differ from the one xmlsec1 wrote.
        c->prefixes = p.prefixes;
        chain.add(c);
        run(chain, data, LV_HASH_DHF_ALGO_SHA1);
    }
    {  // XPath with here(): a node set, then canonical XML
        XmlTransformParameter p;
        p.type = XML_TRANSFORM_XPATH;
        XmlTransform::GetTransformParameters(nullptr, XmlGetNextElementNode(transformsOf(refs[2])->children), p);
        XmlTransforms chain;
        // The transform gets the ds:Transforms element so that here() has a position inside the
        // signature. The expression compares two counts. For a node outside both signatures it is
        // 1 > 0, so the node is kept. For a node inside the signature being processed it is 1 > 1,
        // so the node is dropped. For a node in the signature under Extra it is 2 > 1, so the node
        // is kept.
        chain.add(new XmlXPathTransform(transformsOf(refs[2]), p.text));
        chain.add(new XmlC14NodeSetTransform(root->doc));
        run(chain, nullptr, LV_HASH_DHF_ALGO_SHA512);
    }
    {  // XPath Filter 2.0: a filtered copy, then its canonical form
        XmlTransformParameter p;
        p.type = XML_TRANSFORM_XPATH_FILTER2;
        XmlTransform::GetTransformParameters(nullptr, XmlGetNextElementNode(transformsOf(refs[3])->children), p);
        XmlTransforms chain;
        // The filter subtracts the subtree of the signature that contains here(), again leaving
        // the one under Extra in place. The result is a document of its own, so a plain
        // XmlC14DocTransform follows, where the XPath chain above needs the node-set variant.
        chain.add(new XmlXPathFilterTransform(transformsOf(refs[3]), p.text));
        chain.add(new XmlC14DocTransform());
        run(chain, nullptr, LV_HASH_DHF_ALGO_SHA384);
    }
    {  // Base64 of the element's text
        xmlNode* blob = nullptr;
        XmlSignature::findIdNode(root, "blob", &blob);
        XmlTransforms chain;
        // The order matters: first the element's text, then its decoding, then the hash. The
        // digest therefore covers the decoded octets, and the line break in the text has no
        // influence on it.
        chain.add(new XmlNodeContToMemTransform());
        chain.add(new XmlB64MemoryTransform(true));
        run(chain, blob, LV_HASH_DHF_ALGO_SHA256);
    }
    {  // xpointer(id()) with comments
        xmlNode* data = nullptr;
        XmlSignature::findIdNode(root, "xpointer(id('data'))", &data);
        XmlTransforms chain;
        auto* c = new XmlC14DocTransform(XML_TRANSFORM_C14N_WC);
        // Data contains a comment, so this digest covers more than the canonical form without
        // comments would. Leaving the flag off would make the result differ from the DigestValue.
        c->withComments = true;
        chain.add(c);
        run(chain, data, LV_HASH_DHF_ALGO_SHA256);
    }
    return out;
}

// Generating the key and signing happen once for the suite, and the tests share the resulting
// signed.xml. The members are static because SetUpTestSuite runs before there is a fixture object.
// Each test checks s_ok first, since an ASSERT in the set-up would not by itself tell a test why
// the file is absent.
class XmlChains : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new suitetest::ScratchDir();
        suitetest::writeFile(s_dir->file("tmpl.xml"), std::string(kTemplate));
        // The steps depend on each other and && stops at the first that fails. The --id-attr
        // options are needed because the document has no DTD that would declare Id as an
        // identifier, and without them "#data" and "#blob" could not be resolved. The closing
        // verification shows that the untouched file is accepted, which gives a later rejection of
        // a changed file its meaning.
        s_ok = suitetest::run(*s_dir,
                              "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -subj /CN=x45 "
                              "-days 2") &&
               suitetest::run(*s_dir,
                              "xmlsec1 --sign --privkey-pem key.pem,cert.pem --id-attr:Id Data --id-attr:Id Blob "
                              "--output signed.xml tmpl.xml") &&
               suitetest::run(*s_dir,
                              "xmlsec1 --verify --trusted-pem cert.pem --id-attr:Id Data --id-attr:Id Blob signed.xml");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // The file is read anew on each call and returned by value, so a test may alter its copy
    // without affecting the others.
    static std::string signedText()
    {
        suitetest::Bytes b = suitetest::readFile(s_dir->file("signed.xml"));
        return std::string(b.begin(), b.end());
    }

    static suitetest::ScratchDir* s_dir;
    static bool s_ok;
};

suitetest::ScratchDir* XmlChains::s_dir = nullptr;
bool XmlChains::s_ok = false;

}  // namespace

TEST_F(XmlChains, DigestsEqualThoseXmlsecWrote)
{
    ASSERT_TRUE(s_ok) << "xmlsec1 could not sign the template";
    LoadedDoc d(signedText());
    std::vector<std::string> ours = ourDigests(d.root());
    std::vector<xmlNode*> refs = references(d.root());
    // ourDigests returns an empty vector when the document does not have eight references, so this
    // stops the test before the loop. There are eight entries in refs and six in ours; the loop
    // runs over the shorter one.
    ASSERT_EQ(ours.size(), 6u);
    const char* names[] = {"enveloped", "exclusive with prefixes", "XPath here()", "XPath Filter 2.0", "Base64",
                           "xpointer(id()) with comments"};
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(xmltest::hex(ours[i]), xmltest::hex(expectedDigest(refs[i]))) << names[i];
}

TEST_F(XmlChains, OneChangedOctetChangesTheDigests)
{
    ASSERT_TRUE(s_ok) << "xmlsec1 could not sign the template";
    std::string text = signedText();
    // "two" becomes "twp" inside the signed Data element.
    std::size_t at = text.find(">two<");
    ASSERT_NE(at, std::string::npos);
    // The search finds the '>' at index at, so 't', 'w' and 'o' sit at at + 1, at + 2 and at + 3.
    // Replacing the 'o' keeps the length and the markup as they were, so the document still parses
    // and differs in this text alone.
    text[at + 3] = 'p';
    LoadedDoc d(text);
    // The DigestValues in the changed text are still the ones xmlsec1 computed for the original,
    // so the document carries both sides of the comparison.
    std::vector<std::string> ours = ourDigests(d.root());
    std::vector<xmlNode*> refs = references(d.root());
    ASSERT_EQ(ours.size(), 6u);
    // Every reference but the Base64 one covers the changed text.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u})
        EXPECT_NE(ours[i], expectedDigest(refs[i])) << i;
    // Blob lies outside Data and its digest covers just its own decoded text, so it must come out
    // unchanged.
    EXPECT_EQ(ours[4], expectedDigest(refs[4]));
    // And xmlsec1 agrees that the document no longer verifies.
    suitetest::writeFile(s_dir->file("changed.xml"), text);
    // The options are those of the verification that succeeded in SetUpTestSuite, so the rejection
    // comes from the changed letter and not from the way the tool is called.
    EXPECT_FALSE(suitetest::run(*s_dir, "xmlsec1 --verify --trusted-pem cert.pem --id-attr:Id Data --id-attr:Id Blob "
                                        "changed.xml"));
}

namespace {

// The digests of every reference, read and built by the reference processing.
std::vector<std::string> processedDigests(xmlNode* root, MRVctx* ctx)
{
    // Nothing about the chains is fixed here: the algorithm, URI and transforms come from the
    // document. That makes this the check that the reference processing reads them as xmlsec1
    // meant them.
    std::vector<std::string> out;
    for (xmlNode* ref : references(root)) {
        // References outside a ds:SignedInfo are passed over. In the template they are all inside
        // one, so the results keep the same indices as references().
        if (XmlFindParent(ref, XML_NODE_SIGNEDINFO, XML_NS_DSIG) == nullptr)
            continue;
        // These are filled by processReference. The pointer to the transforms stays null when a
        // reference has none, and processTransforms is then not called and the parameter list
        // stays empty.
        LvHashAlgo algo = static_cast<LvHashAlgo>(0);
        xmlNode* transforms = nullptr;
        std::string uri, type, digest;
        XmlSignature::processReference(ctx, ref, algo, &transforms, uri, type, digest);
        std::vector<XmlTransformParameter> parameters;
        bool enveloped = false;
        if (transforms != nullptr)
            XmlSignature::processTransforms(ctx, transforms, parameters, &enveloped);
        // Type 0 stands for the whole document, 1 for one element. An empty URI or an
        // enveloped-signature transform gives 0; "#data" gives 1 with the target "data", and
        // "#xpointer(id('data'))" gives 1 with the target "xpointer(id('data'))". The empty URI is
        // tested before substr(1), which would throw on an empty string.
        int uriType = uri.empty() || enveloped ? 0 : 1;
        std::string target = uri.empty() ? std::string() : uri.substr(1);
        XmlTransforms chain;
        xmlNode* start = nullptr;
        // The call fills the chain and sets the node to start from. The hash is not part of what
        // it builds, so it is added afterwards as the last step.
        XmlSignature::buildSameDocumentChain(root, XmlFindParent(ref, XML_NODE_SIGNATURE, XML_NS_DSIG), transforms,
                                             uriType, target, parameters, chain, &start);
        chain.add(new XmlHashMemoryTransform(algo));
        chain.execute(start, nullptr);
        out.push_back(xmltest::octets(chain.getOutputData(), chain.getOutputDataLen()));
    }
    return out;
}

}  // namespace

TEST_F(XmlChains, ReferenceProcessingMatchesXmlsec)
{
    ASSERT_TRUE(s_ok) << "xmlsec1 could not sign the template";
    LoadedDoc d(signedText());
    MRVctx ctx;
    std::vector<std::string> ours = processedDigests(d.root(), &ctx);
    std::vector<xmlNode*> refs = references(d.root());
    ASSERT_EQ(ours.size(), 8u);
    const char* names[] = {"enveloped", "exclusive with prefixes", "XPath here()", "XPath Filter 2.0", "Base64",
                           "xpointer(id()) with comments", "enveloped as XPath (every signature left out)",
                           "XPath on one element's subtree"};
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(xmltest::hex(ours[i]), xmltest::hex(expectedDigest(refs[i]))) << names[i];
    // Equal digests are not enough: the processing must also have left no message in the report
    // for any of these references.
    EXPECT_TRUE(xmltest::reportOf(ctx).empty()) << xmltest::reportOf(ctx);
}

namespace {

// What one run of the parser over a ds:SignedInfo left behind. The code is 0 on success, -1 when
// the text has no ds:SignedInfo, and otherwise the code of the exception. The vectors digests and
// expected run in parallel and both hold raw octets.
struct Parsed {
    int code = 0;
    std::string report;
    std::vector<std::string> digests;  // computed, one per reference
    std::vector<std::string> expected;
    std::string canonical;
};

Parsed parseSignedInfo(const std::string& text)
{
    Parsed out;
    LoadedDoc d(text);
    MRVctx ctx;
    MVxmlDocs docs(false);
    XmlSigParser parser(nullptr, d.root(), docs, true, false);
    std::vector<xmlNode*> found;
    XmlReader::findNodes(d.root(), "xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xpointer(//ds:SignedInfo)", found);
    if (found.empty()) {
        out.code = -1;
        return out;
    }
    // The exception is turned into a code so that tables can compare it together with the report.
    // When processSignedInfoNode throws, the canonicalisation after it is not reached.
    try {
        parser.processSignedInfoNode(&ctx, found[0], docs);
        parser.canonicaliseSignedInfo();
    } catch (const MrvApiException& e) {
        out.code = e.getCode();
    }
    out.report = xmltest::reportOf(ctx);
    // This also runs after an exception and then collects whatever the parser had gathered by that
    // point.
    for (const auto& r : parser.referenceDigests) {
        std::string h;
        r->digests->getHash(r->algo, h);
        out.digests.push_back(h);
        out.expected.push_back(r->expected);
    }
    out.canonical = parser.canonicalSignedInfo;
    return out;
}

// The signature value of a signed document, decoded; for ECDSA turned from
// r||s into the DER that openssl reads.
std::string signatureValue(const std::string& text, bool ecdsa)
{
    // The document has a second ds:SignatureValue under Extra, placed after the one wanted here.
    LoadedDoc d(text);
    xmlNode* value = xmltest::findElement(d.root(), "SignatureValue");
    std::string b64 = textOf(value);
    XmlB64MemoryTransform t(true);
    t.execute(reinterpret_cast<const unsigned char*>(b64.data()), b64.size());
    if (!ecdsa)
        return t.output();
    MemFile der;
    // An XML ECDSA signature value is r and s side by side at a fixed width, 32 octets each on
    // P-256. DER wraps them as two INTEGERs whose lengths vary with their values, so the result's
    // size is taken from der.len and not computed.
    EXPECT_TRUE(convertPlainSignatureToDsaSignature(t.getOutputData(), t.getOutputDataLen(), der));
    return std::string(reinterpret_cast<const char*>(der.pBuf), static_cast<std::size_t>(der.len));
}

}  // namespace

TEST_F(XmlChains, XmlsecSignaturesVerifyThroughTheParser)
{
    ASSERT_TRUE(s_ok) << "xmlsec1 could not sign the template";
    // An RSA value is as long as the modulus, 2048 / 8 = 256 octets. An ECDSA value is twice the
    // octet length of the curve's order: 2 x 32 = 64 on P-256, 2 x 48 = 96 on P-384, and 2 x 66 =
    // 132 on P-521, where 521 bits round up to 66 octets.
    struct Case {
        const char* what;
        const char* method;
        const char* keygen;  // openssl req -newkey argument
        const char* digest;  // openssl dgst name of the method's hash
        bool ecdsa;
        std::size_t valueLength;  // octets of the SignatureValue
    } cases[] = {
        {"rsa-sha256", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", "rsa:2048", "sha256", false, 256},
        {"rsa-sha1", "http://www.w3.org/2000/09/xmldsig#rsa-sha1", "rsa:2048", "sha1", false, 256},
        {"ecdsa-sha256 on P-256", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256",
         "ec -pkeyopt ec_paramgen_curve:P-256", "sha256", true, 64},
        {"ecdsa-sha256 on P-384", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256",
         "ec -pkeyopt ec_paramgen_curve:P-384", "sha256", true, 96},
        {"ecdsa-sha512 on P-521", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha512",
         "ec -pkeyopt ec_paramgen_curve:P-521", "sha512", true, 132},
    };
    for (const Case& c : cases) {
        std::string tmpl = kTemplate;
        const std::string from = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
        // The URI occurs once in the template, in ds:SignatureMethod, so the digest methods of the
        // references stay as they are. For the first case the URI is replaced by itself.
        tmpl.replace(tmpl.find(from), from.size(), c.method);
        // The name tells the files of the cases apart in the shared directory, for example
        // case-sha256-ec64 and case-sha256-ec96 for the same method on two curves. Without the
        // length those two would overwrite each other.
        const std::string name = std::string("case-") + c.digest + (c.ecdsa ? "-ec" : "") + std::to_string(c.valueLength);
        suitetest::writeFile(s_dir->file(name + ".xml"), tmpl);
        ASSERT_TRUE(suitetest::run(*s_dir, "openssl req -x509 -newkey " + std::string(c.keygen) + " -nodes -keyout " +
                                                name + ".key -out " + name + ".crt -subj /CN=x45 -days 2 && "
                                                "openssl x509 -pubkey -noout -in " + name + ".crt > " + name + ".pub"))
            << c.what;
        ASSERT_TRUE(suitetest::run(*s_dir, "xmlsec1 --sign --privkey-pem " + name + ".key," + name +
                                                ".crt --id-attr:Id Data --id-attr:Id Blob --output " + name +
                                                ".signed " + name + ".xml"))
            << c.what;
        suitetest::Bytes b = suitetest::readFile(s_dir->file(name + ".signed"));
        const std::string text(b.begin(), b.end());
        Parsed p = parseSignedInfo(text);
        ASSERT_EQ(p.code, 0) << c.what << ": " << p.report;
        ASSERT_EQ(p.digests.size(), 8u) << c.what;
        for (std::size_t i = 0; i < p.digests.size(); ++i)
            EXPECT_EQ(xmltest::hex(p.digests[i]), xmltest::hex(p.expected[i])) << c.what << " reference " << i;
        // The canonical SignedInfo is what the signature value covers.
        suitetest::writeFile(s_dir->file(name + ".si"), p.canonical);
        LoadedDoc d(text);
        std::string b64 = textOf(xmltest::findElement(d.root(), "SignatureValue"));
        // The length is checked on the value as the document states it, before any conversion,
        // because the DER form written below has no fixed length.
        XmlB64MemoryTransform raw(true);
        raw.execute(reinterpret_cast<const unsigned char*>(b64.data()), b64.size());
        EXPECT_EQ(raw.output().size(), c.valueLength) << c.what;
        suitetest::writeFile(s_dir->file(name + ".sig"), signatureValue(text, c.ecdsa));
        EXPECT_TRUE(suitetest::run(*s_dir, "openssl dgst -" + std::string(c.digest) + " -verify " + name + ".pub -signature " +
                                                name + ".sig " + name + ".si"))
            << c.what;
        // One changed octet of the canonical SignedInfo no longer verifies.
        std::string changed = p.canonical;
        // Flipping the lowest bit of the middle octet changes the signed data while the signature
        // and the key stay the same, so the verification must now fail.
        changed[changed.size() / 2] ^= 1;
        suitetest::writeFile(s_dir->file(name + ".si2"), changed);
        EXPECT_FALSE(suitetest::run(*s_dir, "openssl dgst -" + std::string(c.digest) + " -verify " + name +
                                                 ".pub -signature " + name + ".sig " + name + ".si2"))
            << c.what;
    }
}

// The table drives the parser with hand-written ds:SignedInfo elements. The code and the report
// are compared, so a refusal for a reason other than the one intended does not pass for the right
// one.
TEST(XmlSignedInfo, MalformedTable)
{
    const std::string ns = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";
    const std::string c14n = "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>";
    const std::string rsa = "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>";
    // The DigestValue is valid Base64 of three octets and so cannot equal a SHA-1 digest of 20.
    // The well-formed row still expects code 0: a digest that does not match is not an error at
    // this stage, where references are read and digested.
    auto ref = [](const std::string& attrs) {
        return "<ds:Reference " + attrs +
               "><ds:DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><ds:DigestValue>AAAA"
               "</ds:DigestValue></ds:Reference>";
    };
    auto doc = [&](const std::string& signedInfo) {
        return "<r " + ns + "><a Id=\"a\">x</a><ds:Signature><ds:SignedInfo>" + signedInfo +
               "</ds:SignedInfo><ds:KeyInfo Id=\"ki\"/></ds:Signature></r>";
    };
    // The detail is a piece of text the report must contain, and null when the report is not
    // looked at. A detail can come with code 0: an unknown Type leaves a message and the reading
    // goes on. The row with the missing file has no document list to draw on, since
    // parseSignedInfo passes an empty one.
    struct Case {
        const char* what;
        std::string signedInfo;
        int code;
        const char* detail;
    } cases[] = {
        {"well formed", c14n + rsa + ref("URI=\"#a\""), 0, nullptr},
        {"methods swapped", rsa + c14n + ref("URI=\"#a\""), 89, "(element ds:CanonicalizationMethod)"},
        {"digest URI as canonicalisation",
         "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>" + rsa + ref("URI=\"#a\""), 89,
         "(element ds:CanonicalizationMethod)"},
        {"HMAC", c14n + "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#hmac-sha1\"/>" + ref("URI=\"#a\""),
         89, "(element ds:SignatureMethod)"},
        {"no reference", c14n + rsa, 89, "(brak elementów ds:Reference dla danych aplikacji)"},
        {"object type with empty URI", c14n + rsa + ref("URI=\"\" Type=\"http://www.w3.org/2000/09/xmldsig#Object\""), 89,
         "(element ds:Reference atrybut URI)"},
        {"unknown Type is read on", c14n + rsa + ref("URI=\"#a\" Type=\"urn:odd\""), 0,
         "Nierozpoznana wartość atrybutu Type elementu ds:Reference!"},
        {"element after the references", c14n + rsa + ref("URI=\"#a\"") + "<ds:Object/>", 89,
         "(element spoza schematu XML Signature)"},
        {"http reference", c14n + rsa + ref("URI=\"http://127.0.0.1/x\""), 137, "(element ds:Reference atrybut URI)"},
        {"detached file missing", c14n + rsa + ref("URI=\"other.bin\""), 89, "błąd otwarcia odłączonego pliku: other.bin"},
    };
    for (const Case& c : cases) {
        Parsed p = parseSignedInfo(doc(c.signedInfo));
        EXPECT_EQ(p.code, c.code) << c.what << ": " << p.report;
        if (c.detail != nullptr) {
            EXPECT_NE(p.report.find(c.detail), std::string::npos) << c.what << ": " << p.report;
        }
    }
}

TEST(XmlSignedInfo, DetachedReferences)
{
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("data.bin"), std::string(50000, 'd'));
    // The expected digest comes from openssl. The option -w0 keeps the Base64 on one line without
    // a line end, so it can go straight into the element and into setDetachedReferenceHash below.
    ASSERT_TRUE(suitetest::run(dir, "openssl dgst -sha256 -binary data.bin | base64 -w0 > digest.b64"));
    suitetest::Bytes b = suitetest::readFile(dir.file("digest.b64"));
    const std::string b64(b.begin(), b.end());
    const std::string text =
        "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
        "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
        "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
        "<ds:Reference URI=\"data.bin\"><ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
        "<ds:DigestValue>" + b64 + "</ds:DigestValue></ds:Reference></ds:SignedInfo></ds:Signature>";
    // The content is the same data.bin whatever name is given, so the cases differ in how a
    // document is named and not in what it holds. The file and the document are handed on by
    // pointer and not deleted here.
    auto fileDoc = [&](const char* name) {
        File* f = new File();
        EXPECT_EQ(f->open(dir.file("data.bin").c_str(), "rb"), 0);
        return new MVxmlDoc(nullptr, XML_DOC_BINARY, f, true, false, name);
    };
    // Two entries called data.bin are not regular files: a directory, and a link to a named pipe.
    // Opening a pipe for reading waits until something writes to it, so a parser that opened it
    // without looking at its type would hang here.
    ASSERT_TRUE(suitetest::run(dir, "mkdir beside changed folder folder/data.bin && mkfifo pipe && mkdir piped && "
                                    "ln -s ../pipe piped/data.bin"));
    suitetest::writeFile(dir.file("beside/data.bin"), std::string(50000, 'd'));
    suitetest::writeFile(dir.file("changed/data.bin"), std::string(50000, 'e'));
    // With `undigested` set (verification), data found nowhere leaves the
    // reference undigested with its name reported; `folder` is where files
    // are looked for by the reference's name.
    struct Case {
        const char* what;
        std::vector<const char*> names;  // documents of the context
        bool skip;
        int code;
        bool digested;
        bool undigested = false;
        const char* folder = "";
        bool matches = false;
    } cases[] = {
        {"named like the URI", {"other.txt", "data.bin"}, false, 0, true, false, "", true},
        {"the one unsigned document", {"x.bin"}, false, 0, true, false, "", true},
        {"two candidates", {"x.bin", "y.bin"}, false, 190, false},
        {"no document", {}, false, 89, false},
        {"no document, verification", {}, false, 0, false, true},
        {"no document, nothing in the folder", {}, false, 0, false, true, "nowhere"},
        {"the file beside the signature", {}, false, 0, true, true, "beside", true},
        {"a changed file beside the signature", {}, false, 0, true, true, "changed", false},
        {"a document named like the URI wins over the folder", {"data.bin"}, false, 0, true, true, "changed", true},
        {"a folder of that name is no file", {}, false, 0, false, true, "folder"},
        {"a pipe of that name is no file", {}, false, 0, false, true, "piped"},
        {"skipped", {}, true, 0, false},
        {"skipped although present", {"data.bin"}, true, 0, false},
        {"skipped although beside", {}, true, 0, false, true, "beside"},
    };
    for (const Case& c : cases) {
        LoadedDoc d(text);
        MVxmlDocs docs(true);
        // The list is built anew for each case, with documents opened from the start of the file.
        for (const char* n : c.names)
            docs.AddTail(fileDoc(n));
        XmlSigParser parser(nullptr, d.root(), docs, true, c.skip);
        parser.missingDetachedUndigested = c.undigested;
        if (*c.folder != '\0')
            parser.detachedFolder = dir.file(c.folder);
        MRVctx ctx;
        int code = 0;
        try {
            parser.processSignedInfoNode(&ctx, xmltest::findElement(d.root(), "SignedInfo"), docs);
        } catch (const MrvApiException& e) {
            code = e.getCode();
        }
        EXPECT_EQ(code, c.code) << c.what << ": " << xmltest::reportOf(ctx);
        // After an exception there is no finished reference to look at, so the checks below apply
        // to the rows with code 0.
        if (code != 0)
            continue;
        ASSERT_EQ(parser.references.size(), 1u) << c.what;
        EXPECT_EQ(parser.references[0].uriType, 2) << c.what;
        EXPECT_EQ(parser.references[0].notDigested, !c.digested) << c.what;
        EXPECT_EQ(parser.referenceMatches(0), c.matches) << c.what;
        // Data counts as missing when it was looked for and not found. A skipped reference is
        // undigested too, but it was not looked for, so it must be neither flagged nor named in
        // the report. The comparison below checks both directions: the message is there exactly
        // when this is true.
        const bool missing = !c.digested && !c.skip;
        EXPECT_EQ(parser.references[0].dataMissing, missing) << c.what;
        EXPECT_EQ(xmltest::reportOf(ctx).find("błąd otwarcia odłączonego pliku: data.bin") != std::string::npos,
                  missing)
            << c.what << ": " << xmltest::reportOf(ctx);
    }
    // A digest the caller computed elsewhere is taken as it is.
    LoadedDoc d(text);
    MVxmlDocs docs(true);
    // This document has no content and another name. It serves just as the holder of a reference
    // called data.bin, which carries the digest, so a match shows that the supplied value was used
    // and that nothing was read.
    MVxmlDoc* holder = new MVxmlDoc(nullptr, XML_DOC_BINARY, nullptr, false, false, "elsewhere");
    docs.AddTail(holder);
    MVxmlRef* ref = new MVxmlRef(holder, "data.bin", false, nullptr);
    holder->references.AddTail(ref);
    // The digest goes in as Base64 text and is compared below as raw octets, so the call has to
    // decode it.
    ref->setDetachedReferenceHash(LV_HASH_DHF_ALGO_SHA256, b64.c_str(), nullptr);
    XmlSigParser parser(nullptr, d.root(), docs, true, false);
    // There is no try block here: an exception would end the test as a failure, which is wanted
    // because this reference has to be accepted.
    parser.processSignedInfoNode(nullptr, xmltest::findElement(d.root(), "SignedInfo"), docs);
    ASSERT_EQ(parser.referenceDigests.size(), 1u);
    EXPECT_TRUE(parser.referenceDigests[0]->supplied);
    std::string h;
    parser.referenceDigests[0]->digests->getHash(LV_HASH_DHF_ALGO_SHA256, h);
    EXPECT_EQ(h, parser.referenceDigests[0]->expected);
}
