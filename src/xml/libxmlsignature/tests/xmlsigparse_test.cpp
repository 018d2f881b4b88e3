// The signature parser over whole ds:Signature elements: signatures made by
// xmlsec1 (RSA and ECDSA on three curves; enveloped, enveloping and detached)
// parse, their signer is the end-entity certificate of KeyInfo (a lone CA
// certificate when it signed for itself), every reference matches and the
// signature value verifies over our canonical SignedInfo (openssl as the
// oracle); one changed octet fails. A table of malformed signatures gives its
// codes and report texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "File.h"
#include "xmlb64transform.h"
#include "xmlmisc.h"
#include "xmltest_util.h"

using xmltest::LoadedDoc;

namespace {

const char kDsNs[] = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";

struct KeyCase {
    const char* name;
    const char* newkey;  // openssl req -newkey argument
    const char* method;
    const char* digest;  // openssl dgst name
};

const KeyCase kKeys[] = {
    {"rsa", "rsa:2048", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", "sha256"},
    {"p256", "ec -pkeyopt ec_paramgen_curve:P-256", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256", "sha256"},
    {"p384", "ec -pkeyopt ec_paramgen_curve:P-384", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384", "sha384"},
    {"p521", "ec -pkeyopt ec_paramgen_curve:P-521", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha512", "sha512"},
};

enum Form { kEnveloped, kEnveloping, kDetached };

std::string signedInfoHead(const char* c14n, const char* method)
{
    return std::string("<ds:SignedInfo><ds:CanonicalizationMethod Algorithm=\"") + c14n +
           "\"/><ds:SignatureMethod Algorithm=\"" + method + "\"/>";
}

std::string reference(const std::string& uri, const std::string& transforms)
{
    return "<ds:Reference URI=\"" + uri + "\">" + transforms +
           "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue/></ds:Reference>";
}

const char kKeyInfoTemplate[] = "<ds:SignatureValue/><ds:KeyInfo Id=\"ki\"><ds:X509Data/></ds:KeyInfo>";

std::string signatureTemplate(Form form, const char* method)
{
    const char* exc = "http://www.w3.org/2001/10/xml-exc-c14n#";
    const char* inc = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
    switch (form) {
    case kEnveloped:
        return std::string("<?xml version=\"1.0\"?>\n<Doc xmlns=\"urn:doc\"><Data Id=\"d\">hello</Data><ds:Signature ") +
               kDsNs + ">" + signedInfoHead(exc, method) +
               reference("", "<ds:Transforms><ds:Transform "
                             "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/></ds:Transforms>") +
               reference("#d", "") + reference("#ki", "") + "</ds:SignedInfo>" + kKeyInfoTemplate +
               "</ds:Signature></Doc>";
    case kEnveloping:
        return std::string("<?xml version=\"1.0\"?>\n<ds:Signature ") + kDsNs + ">" + signedInfoHead(inc, method) +
               reference("#obj", "") + "</ds:SignedInfo>" + kKeyInfoTemplate +
               "<ds:Object Id=\"obj\"><Data xmlns=\"urn:doc\">hello</Data></ds:Object></ds:Signature>";
    case kDetached:
        return std::string("<?xml version=\"1.0\"?>\n<ds:Signature ") + kDsNs + ">" + signedInfoHead(exc, method) +
               reference("data.txt", "") + "</ds:SignedInfo>" + kKeyInfoTemplate + "</ds:Signature>";
    }
    return std::string();
}

const char* formName(Form f)
{
    return f == kEnveloped ? "enveloped" : f == kEnveloping ? "enveloping" : "detached";
}

// What one run of processSignature left behind.
struct Outcome {
    int code = -1;
    std::string report;
    std::vector<bool> matches;
    std::vector<bool> notDigested;
    bool signerInKeyInfo = false;
    bool keyInfoSigned = false;
    bool signerIsCa = true;
    std::string signerSerialHex;
    std::size_t certificates = 0;
    std::string canonical;
    std::string value;
    int verdict = -100;  // verifySignatureValue after a successful parse
};

// Parses the first ds:Signature of `text`; detached data is the file `detached`
// (when given) under the document name "data.txt".
Outcome parse(const std::string& text, const std::string& detached = std::string(), bool skipDetached = false,
              bool digest = true)
{
    Outcome out;
    LoadedDoc d(text);
    if (d.root() == nullptr)
        return out;
    MVxmlDocs docs(true);
    if (!detached.empty()) {
        File* f = new File();
        EXPECT_EQ(f->open(detached.c_str(), "rb"), 0);
        docs.AddTail(new MVxmlDoc(nullptr, XML_DOC_BINARY, f, true, false, "data.txt"));
    }
    MRVctx ctx;
    XmlSigParser parser(nullptr, d.root(), docs, digest, skipDetached);
    xmlNode* sig = xmltest::findElement(d.root(), "Signature");
    out.code = parser.processSignature(&ctx, sig);
    out.report = xmltest::reportOf(ctx);
    for (std::size_t i = 0; i < parser.references.size(); ++i) {
        out.matches.push_back(parser.referenceMatches(i));
        out.notDigested.push_back(parser.references[i].notDigested);
    }
    out.signerInKeyInfo = parser.signerInKeyInfo;
    out.keyInfoSigned = parser.keyInfoSigned;
    if (parser.signerCertificate != nullptr)
        out.signerIsCa = parser.signerCertificate->isCaCrt();
    if (parser.signer != nullptr)
        out.signerSerialHex = parser.signer->serialNumber.getHex(true);
    out.certificates = parser.certificates.size();
    out.canonical = parser.canonicalSignedInfo;
    out.value = parser.signatureValue;
    if (out.code == 0)
        out.verdict = parser.verifySignatureValue();
    return out;
}

bool allMatch(const Outcome& o)
{
    if (o.matches.empty())
        return false;
    for (bool m : o.matches)
        if (!m)
            return false;
    return true;
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A serial number in hex as a number: upper case, no leading zeros (a random
// serial whose first octet is below 0x10 is written with one).
std::string serialNumberText(const std::string& hex)
{
    std::string s = upper(hex);
    while (s.size() > 1 && s[0] == '0')
        s.erase(0, 1);
    return s;
}

class XmlSigParse : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new suitetest::ScratchDir();
        suitetest::writeFile(s_dir->file("data.txt"), std::string("detached data\n"));
        s_ok = suitetest::run(*s_dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -subj /CN=ca "
                                      "-days 2");
        for (const KeyCase& k : kKeys) {
            const std::string n = k.name;
            // A version 1 end-entity certificate: no basic constraints at all.
            s_ok = s_ok && suitetest::run(*s_dir, "openssl req -newkey " + std::string(k.newkey) + " -nodes -keyout " + n +
                                                      ".key -out " + n + ".csr -subj /CN=" + n +
                                                      " && openssl x509 -req -in " + n +
                                                      ".csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -out " + n +
                                                      ".crt && openssl x509 -pubkey -noout -in " + n + ".crt > " + n +
                                                      ".pub");
        }
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // xmlsec1's signature of the template; empty when it fails to sign or to
    // verify its own result.
    static std::string sign(const KeyCase& k, Form form)
    {
        const std::string base = std::string(k.name) + "-" + formName(form);
        suitetest::writeFile(s_dir->file(base + ".xml"), signatureTemplate(form, k.method));
        const std::string key = std::string(k.name) + ".key," + k.name + ".crt,ca.crt";
        const std::string ids = " --id-attr:Id urn:doc:Data ";
        if (!suitetest::run(*s_dir, "xmlsec1 --sign --privkey-pem " + key + ids + "--output " + base + ".signed " + base +
                                        ".xml") ||
            !suitetest::run(*s_dir, "xmlsec1 --verify --trusted-pem ca.crt" + ids + base + ".signed"))
            return std::string();
        suitetest::Bytes b = suitetest::readFile(s_dir->file(base + ".signed"));
        return std::string(b.begin(), b.end());
    }

    // openssl's verdict on the value over the canonical SignedInfo.
    static bool opensslVerifies(const KeyCase& k, const std::string& canonical, const std::string& value)
    {
        suitetest::writeFile(s_dir->file("si.bin"), canonical);
        suitetest::writeFile(s_dir->file("sig.bin"), value);
        return suitetest::run(*s_dir, "openssl dgst -" + std::string(k.digest) + " -verify " + k.name +
                                          ".pub -signature sig.bin si.bin");
    }

    static std::string serialHex(const char* name)
    {
        std::string out;
        suitetest::run(*s_dir, std::string("openssl x509 -noout -serial -in ") + name + ".crt > serial.txt");
        suitetest::Bytes b = suitetest::readFile(s_dir->file("serial.txt"));
        out.assign(b.begin(), b.end());
        std::size_t eq = out.find('=');
        out = eq == std::string::npos ? std::string() : out.substr(eq + 1);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        while (out.size() > 1 && out[0] == '0')
            out.erase(0, 1);
        return out;
    }

    // The certificate's DER in Base64, with `trailing` octets appended.
    static std::string certBase64(const char* name, const char* trailing = "")
    {
        suitetest::run(*s_dir, std::string("openssl x509 -outform DER -in ") + name + ".crt > c.der && printf '" +
                                   trailing + "' >> c.der && base64 -w0 c.der > c.b64");
        suitetest::Bytes b = suitetest::readFile(s_dir->file("c.b64"));
        return std::string(b.begin(), b.end());
    }

    static suitetest::ScratchDir* s_dir;
    static bool s_ok;
};

suitetest::ScratchDir* XmlSigParse::s_dir = nullptr;
bool XmlSigParse::s_ok = false;

}  // namespace

TEST_F(XmlSigParse, XmlsecSignaturesParseAndVerify)
{
    ASSERT_TRUE(s_ok) << "openssl could not make the keys";
    for (const KeyCase& k : kKeys) {
        for (Form form : {kEnveloped, kEnveloping, kDetached}) {
            const std::string what = std::string(k.name) + " " + formName(form);
            const std::string text = sign(k, form);
            ASSERT_FALSE(text.empty()) << what << ": xmlsec1 could not sign";
            const std::string detached = form == kDetached ? s_dir->file("data.txt") : std::string();
            Outcome o = parse(text, detached);
            ASSERT_EQ(o.code, 0) << what << ": " << o.report;
            EXPECT_TRUE(o.report.empty()) << what << ": " << o.report;
            EXPECT_TRUE(allMatch(o)) << what;
            // The end-entity certificate is chosen, not the CA next to it.
            EXPECT_EQ(o.certificates, 2u) << what;
            EXPECT_TRUE(o.signerInKeyInfo) << what;
            EXPECT_FALSE(o.signerIsCa) << what;
            EXPECT_EQ(serialNumberText(o.signerSerialHex), serialHex(k.name)) << what;
            EXPECT_EQ(o.keyInfoSigned, form == kEnveloped) << what;
            EXPECT_TRUE(opensslVerifies(k, o.canonical, o.value)) << what;
            EXPECT_EQ(o.verdict, 1) << what;

            // One changed octet of the signed data: a reference no longer
            // matches, while the structure still parses.
            Outcome changed;
            if (form == kDetached) {
                suitetest::writeFile(s_dir->file("data2.txt"), std::string("detached datb\n"));
                changed = parse(text, s_dir->file("data2.txt"));
            } else {
                std::string t = text;
                std::size_t at = t.find(">hello<");
                ASSERT_NE(at, std::string::npos) << what;
                t[at + 5] = 'p';
                changed = parse(t);
            }
            ASSERT_EQ(changed.code, 0) << what << ": " << changed.report;
            EXPECT_FALSE(allMatch(changed)) << what;
            EXPECT_EQ(changed.canonical, o.canonical) << what;
            EXPECT_EQ(changed.verdict, -2) << what;

            // One changed octet of SignedInfo: the references still match but
            // the value no longer covers what we canonicalise.
            std::string t = text;
            std::size_t at = t.find("<ds:DigestMethod");
            ASSERT_NE(at, std::string::npos);
            t.insert(at, " ");
            Outcome si = parse(t, detached);
            ASSERT_EQ(si.code, 0) << what << ": " << si.report;
            EXPECT_TRUE(allMatch(si)) << what;
            EXPECT_FALSE(opensslVerifies(k, si.canonical, si.value)) << what;
            EXPECT_EQ(si.verdict, 0) << what;

            // One changed octet of the value itself.
            t = text;
            at = t.find("<ds:SignatureValue>");
            ASSERT_NE(at, std::string::npos);
            at += std::strlen("<ds:SignatureValue>") + 5;
            t[at] = t[at] == 'A' ? 'B' : 'A';
            Outcome v = parse(t, detached);
            ASSERT_EQ(v.code, 0) << what << ": " << v.report;
            EXPECT_EQ(v.verdict, 0) << what;
        }
    }
}

TEST_F(XmlSigParse, ValueChecksTheSignersOwnKey)
{
    ASSERT_TRUE(s_ok);
    // A P-256 signature whose KeyInfo certificate is replaced by one of
    // another P-256 key, and by one on another curve: never valid.
    const std::string text = sign(kKeys[1], kEnveloping);
    ASSERT_FALSE(text.empty());
    const std::string own = certBase64("p256");
    ASSERT_FALSE(own.empty());
    suitetest::run(*s_dir, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout other.key "
                           "-out other.crt -subj /CN=other -days 2 -addext basicConstraints=CA:FALSE");
    LoadedDoc d(text);
    xmlNode* certNode = xmltest::findElement(d.root(), "X509Certificate");
    ASSERT_NE(certNode, nullptr);
    for (const char* replacement : {"other", "p384", "rsa"}) {
        xmlNodeSetContent(certNode, reinterpret_cast<const xmlChar*>(certBase64(replacement).c_str()));
        xmlChar* dumped = nullptr;
        int size = 0;
        xmlDocDumpMemory(d.doc(), &dumped, &size);
        const std::string swapped(reinterpret_cast<const char*>(dumped), static_cast<std::size_t>(size));
        xmlFree(dumped);
        Outcome o = parse(swapped);
        ASSERT_EQ(o.code, 0) << replacement << ": " << o.report;
        EXPECT_TRUE(allMatch(o)) << replacement;
        EXPECT_NE(o.verdict, 1) << replacement;
        if (std::string(replacement) == "rsa") {
            EXPECT_EQ(o.verdict, -1);
        }
    }
    // Its own certificate put back through the same rewriting: valid again.
    xmlNodeSetContent(certNode, reinterpret_cast<const xmlChar*>(own.c_str()));
    xmlChar* dumped = nullptr;
    int size = 0;
    xmlDocDumpMemory(d.doc(), &dumped, &size);
    Outcome o = parse(std::string(reinterpret_cast<const char*>(dumped), static_cast<std::size_t>(size)));
    xmlFree(dumped);
    EXPECT_EQ(o.verdict, 1) << o.report;
}

// RSA-PSS values made by openssl pkeyutl over our canonical SignedInfo: the
// xmldsig-more MGF1 methods mean MGF1 over the same hash and a salt as long
// as the hash. Another salt length, an EC signer or a changed octet fails.
TEST_F(XmlSigParse, RsaPssValuesFromOpensslVerify)
{
    ASSERT_TRUE(s_ok);
    struct PssCase {
        const char* method;
        const char* digest;
        int saltLen;
        const char* key;
        int verdict;
    };
    const char* more = "http://www.w3.org/2007/05/xmldsig-more#";
    const PssCase cases[] = {
        {"sha256-rsa-MGF1", "sha256", 32, "rsa", 1},
        {"sha1-rsa-MGF1", "sha1", 20, "rsa", 1},
        {"sha384-rsa-MGF1", "sha384", 48, "rsa", 1},
        {"sha512-rsa-MGF1", "sha512", 64, "rsa", 1},
        {"sha256-rsa-MGF1", "sha256", 20, "rsa", 0},  // salt of another length
        {"sha256-rsa-MGF1", "sha256", 0, "rsa", 0},
        {"sha256-rsa-MGF1", "sha256", 32, "p256", -1},  // key not RSA
    };
    // An xmlsec1 rsa-sha256 signature gives references whose digests hold;
    // the method is then rewritten and the value made anew by openssl.
    const std::string base = sign(kKeys[0], kEnveloping);
    ASSERT_FALSE(base.empty());
    for (const PssCase& c : cases) {
        const std::string what = std::string(c.method) + " salt " + std::to_string(c.saltLen) + " " + c.key;
        std::string text = base;
        const std::string old = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
        const std::size_t at = text.find(old);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, old.size(), std::string(more) + c.method);
        if (std::string(c.key) != "rsa") {
            // The first certificate of X509Data is the signer's.
            const std::size_t b = text.find("X509Certificate>");
            ASSERT_NE(b, std::string::npos);
            const std::size_t s0 = b + std::strlen("X509Certificate>");
            const std::size_t e0 = text.find('<', s0);
            text.replace(s0, e0 - s0, certBase64(c.key));
        }
        Outcome first = parse(text);
        ASSERT_EQ(first.code, 0) << what << ": " << first.report;
        ASSERT_TRUE(allMatch(first)) << what;
        suitetest::writeFile(s_dir->file("pss-si.bin"), first.canonical);
        // The RSA key signs even for the EC case: the certificate decides.
        ASSERT_TRUE(suitetest::run(*s_dir, std::string("openssl dgst -") + c.digest +
                                               " -binary pss-si.bin > pss-md.bin && openssl pkeyutl -sign -inkey rsa.key"
                                               " -in pss-md.bin -out pss-sig.bin -pkeyopt digest:" +
                                               c.digest + " -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:" +
                                               std::to_string(c.saltLen) + " && base64 -w0 pss-sig.bin > pss-sig.b64"))
            << what;
        suitetest::Bytes b64 = suitetest::readFile(s_dir->file("pss-sig.b64"));
        const std::string value(b64.begin(), b64.end());
        const std::size_t vs = text.find("SignatureValue>") + std::strlen("SignatureValue>");
        const std::size_t ve = text.find('<', vs);
        text.replace(vs, ve - vs, value);
        Outcome o = parse(text);
        ASSERT_EQ(o.code, 0) << what << ": " << o.report;
        EXPECT_EQ(o.verdict, c.verdict) << what;
        if (c.verdict != 1)
            continue;
        // One changed octet of the value, and of the signed data.
        std::string bad = text;
        bad[vs + 10] = bad[vs + 10] == 'A' ? 'B' : 'A';
        EXPECT_EQ(parse(bad).verdict, 0) << what;
        bad = text;
        const std::size_t d = bad.find(">hello<");
        ASSERT_NE(d, std::string::npos);
        bad[d + 1] = 'j';
        Outcome od = parse(bad);
        EXPECT_NE(od.verdict, 1) << what;
    }
}

TEST_F(XmlSigParse, UndigestedReferencesNeverMatch)
{
    ASSERT_TRUE(s_ok);
    const std::string detached = sign(kKeys[0], kDetached);
    ASSERT_FALSE(detached.empty());
    // Detached data skipped, present or not.
    for (const std::string& file : {std::string(), s_dir->file("data.txt")}) {
        Outcome o = parse(detached, file, true);
        ASSERT_EQ(o.code, 0) << o.report;
        ASSERT_EQ(o.matches.size(), 1u);
        EXPECT_TRUE(o.notDigested[0]);
        EXPECT_FALSE(o.matches[0]);
        EXPECT_EQ(o.verdict, -2);
    }
    // Digests not asked for: the structure is read, nothing matches.
    const std::string enveloped = sign(kKeys[0], kEnveloped);
    Outcome o = parse(enveloped, std::string(), false, false);
    ASSERT_EQ(o.code, 0) << o.report;
    ASSERT_EQ(o.matches.size(), 3u);
    for (std::size_t i = 0; i < o.matches.size(); ++i) {
        EXPECT_FALSE(o.matches[i]) << i;
        EXPECT_TRUE(o.notDigested[i]) << i;
    }
    EXPECT_TRUE(o.signerInKeyInfo);
    EXPECT_EQ(o.verdict, -2);
}

TEST_F(XmlSigParse, MalformedSignatureTable)
{
    ASSERT_TRUE(s_ok);
    const std::string ee = certBase64("rsa");
    const std::string ee2 = certBase64("p256");
    const std::string ca = certBase64("ca");
    const std::string head = signedInfoHead("http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
                                            "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
    const std::string ecHead = signedInfoHead("http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
                                              "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256");
    auto ref = [](const std::string& uri) {
        return "<ds:Reference URI=\"" + uri +
               "\"><ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue>AAAA"
               "</ds:DigestValue></ds:Reference>";
    };
    const std::string signedInfo = head + ref("#a") + "</ds:SignedInfo>";
    auto x509 = [](const std::string& inner) { return "<ds:KeyInfo Id=\"ki\"><ds:X509Data>" + inner + "</ds:X509Data></ds:KeyInfo>"; };
    auto cert = [](const std::string& b64) { return "<ds:X509Certificate>" + b64 + "</ds:X509Certificate>"; };
    const std::string value = "<ds:SignatureValue>AAECAwQFBgc=</ds:SignatureValue>";
    const std::string keyInfo = x509(cert(ee) + cert(ca));
    auto doc = [&](const std::string& inside, const std::string& outside = std::string()) {
        return "<r " + std::string(kDsNs) + "><a Id=\"a\">x</a>" + outside + "<ds:Signature>" + inside +
               "</ds:Signature></r>";
    };
    auto b64OfLength = [](std::size_t n) {
        // n zero octets in Base64.
        std::string s((n / 3) * 4, 'A');
        if (n % 3 == 1)
            s += "AA==";
        else if (n % 3 == 2)
            s += "AAA=";
        return s;
    };
    const std::string qp = "<ds:Object><xades:QualifyingProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\"/></ds:Object>";
    const std::string issuerSerial =
        "<ds:X509IssuerSerial><ds:X509IssuerName>CN=ca</ds:X509IssuerName><ds:X509SerialNumber>"
        "1208925819614629174706176</ds:X509SerialNumber></ds:X509IssuerSerial>";  // 2^80
    struct Case {
        const char* what;
        std::string text;
        int code;
        const char* detail;  // in the report, when given
    } cases[] = {
        {"well formed", doc(signedInfo + value + keyInfo), 0, nullptr},
        {"missing SignedInfo", doc(value + keyInfo), 89, "(element ds:SignedInfo)"},
        {"SignatureValue first", doc(value + signedInfo + keyInfo), 89, "(element ds:SignedInfo)"},
        {"missing SignatureValue", doc(signedInfo + keyInfo), 89, "(element ds:SignatureValue)"},
        {"two SignatureValues", doc(signedInfo + value + value + keyInfo), 89,
         "(element spoza schematu XML Signature)"},
        {"empty SignatureValue", doc(signedInfo + "<ds:SignatureValue/>" + keyInfo), 89,
         "(element ds:SignatureValue)"},
        {"white space SignatureValue", doc(signedInfo + "<ds:SignatureValue> \n </ds:SignatureValue>" + keyInfo), 140,
         "(element ds:SignatureValue)"},
        {"32768-octet value", doc(signedInfo + "<ds:SignatureValue>" + b64OfLength(32768) + "</ds:SignatureValue>" + keyInfo),
         0, nullptr},
        {"32769-octet value", doc(signedInfo + "<ds:SignatureValue>" + b64OfLength(32769) + "</ds:SignatureValue>" + keyInfo),
         89, "(element ds:SignatureValue)"},
        {"Object before KeyInfo", doc(signedInfo + value + "<ds:Object/>" + keyInfo), 89,
         "(element spoza schematu XML Signature)"},
        {"two QualifyingProperties", doc(signedInfo + value + keyInfo + qp + qp), 89,
         "(element etsi:QualifyingProperties)"},
        {"QualifyingProperties second in its Object",
         doc(signedInfo + value + keyInfo + qp +
             "<ds:Object><x/><xades:QualifyingProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\"/></ds:Object>"),
         0, nullptr},
        {"KeyInfo with only KeyValue", doc(signedInfo + value + "<ds:KeyInfo><ds:KeyValue/></ds:KeyInfo>"), 89,
         "(elementy inne niż ds:X509Data nie są obsługiwane)"},
        {"no KeyInfo", doc(signedInfo + value), 89, "nie można jednoznacznie wskazać certyfikatu"},
        {"empty X509Data", doc(signedInfo + value + x509("")), 89, "nie można jednoznacznie wskazać certyfikatu"},
        {"only a CA certificate: it is the signer", doc(signedInfo + value + x509(cert(ca))), 0, nullptr},
        {"the CA certificate twice", doc(signedInfo + value + x509(cert(ca) + cert(ca))), 89,
         "nie można jednoznacznie wskazać certyfikatu"},
        {"a CA certificate and an issuer serial: the serial names the signer",
         doc(signedInfo + value + x509(cert(ca) + issuerSerial)), 0, nullptr},
        {"two end-entity certificates", doc(signedInfo + value + x509(cert(ee) + cert(ee2))), 89,
         "nie można jednoznacznie wskazać certyfikatu"},
        {"one issuer serial", doc(signedInfo + value + x509(issuerSerial)), 0, nullptr},
        {"two issuer serials", doc(signedInfo + value + x509(issuerSerial + issuerSerial)), 89,
         "nie można jednoznacznie wskazać certyfikatu"},
        {"empty certificate", doc(signedInfo + value + x509("<ds:X509Certificate/>")), 89,
         "(element ds:X509Certificate)"},
        {"certificate not Base64", doc(signedInfo + value + x509(cert("@@@@"))), 140, "(element ds:X509Certificate)"},
        {"certificate not DER", doc(signedInfo + value + x509(cert("AAECAwQF"))), 89,
         "błędny format certyfikatu (element ds:X509Certificate)"},
        {"certificate with trailing octets", doc(signedInfo + value + x509(cert(certBase64("rsa", "xyz")))),
         89, "błędny format certyfikatu"},
        {"CRL not DER", doc(signedInfo + value + x509(cert(ee) + "<ds:X509CRL>AAECAwQF</ds:X509CRL>")), 89,
         "błędny format listy CRL (element ds:X509Crl)"},
        {"odd ECDSA value", doc(ecHead + ref("#a") + "</ds:SignedInfo><ds:SignatureValue>AAEC</ds:SignatureValue>" + keyInfo),
         89, "(element ds:SignatureValue)"},
        // The signed element moved into a ds:Object, a look-alike left in its
        // place: the identifier names two elements and the reference fails.
        {"duplicated Id (moved signed element)",
         doc(signedInfo + value + keyInfo + "<ds:Object><a Id=\"a\">x</a></ds:Object>"), 89, nullptr},
        {"unknown token reference",
         doc(signedInfo + value +
             "<ds:KeyInfo><wsse:SecurityTokenReference "
             "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
             "<wsse:Reference URI=\"#nowhere\" "
             "ValueType=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3\"/>"
             "</wsse:SecurityTokenReference></ds:KeyInfo>"),
         139, nullptr},
        {"binary security token",
         doc(signedInfo + value +
             "<ds:KeyInfo><wsse:SecurityTokenReference "
             "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
             "<wsse:Reference URI=\"#tok\" "
             "ValueType=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3\"/>"
             "</wsse:SecurityTokenReference></ds:KeyInfo>",
             "<wsse:BinarySecurityToken "
             "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
             "Id=\"tok\">" + ee + "</wsse:BinarySecurityToken>"),
         0, nullptr},
    };
    for (const Case& c : cases) {
        Outcome o = parse(c.text);
        EXPECT_EQ(o.code, c.code) << c.what << ": " << o.report;
        if (c.detail != nullptr) {
            EXPECT_NE(o.report.find(c.detail), std::string::npos) << c.what << ": " << o.report;
            EXPECT_NE(o.report.find("Błąd podczas weryfikacji podpisu: "), std::string::npos) << c.what;
        }
    }
    // A lone issuer serial names the signer, outside KeyInfo's certificates.
    Outcome o = parse(doc(signedInfo + value + x509(issuerSerial)));
    ASSERT_EQ(o.code, 0) << o.report;
    EXPECT_FALSE(o.signerInKeyInfo);
    EXPECT_EQ(o.signerSerialHex, "0100000000000000000000");
    EXPECT_NE(o.verdict, 1);
    // A null node is refused without a report entry.
    LoadedDoc d(doc(signedInfo + value + keyInfo));
    MVxmlDocs docs(true);
    MRVctx ctx;
    XmlSigParser parser(nullptr, d.root(), docs, true, false);
    EXPECT_EQ(parser.processSignature(&ctx, nullptr), 20);
    EXPECT_TRUE(xmltest::reportOf(ctx).empty());
}

// A CA certificate alone in KeyInfo, whose own key signed: it is the signer,
// and the value verifies with its key (as openssl agrees).
TEST_F(XmlSigParse, LoneCaCertificateSignsForItself)
{
    ASSERT_TRUE(s_ok);
    ASSERT_TRUE(suitetest::run(*s_dir, "openssl x509 -pubkey -noout -in ca.crt > ca.pub"));
    std::string text;
    ASSERT_TRUE(suitetest::run(*s_dir, "openssl x509 -in ca.crt -noout -text", text));
    ASSERT_NE(text.find("CA:TRUE"), std::string::npos) << text;
    const KeyCase ca{"ca", "", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", "sha256"};
    suitetest::writeFile(s_dir->file("ca-self.xml"), signatureTemplate(kEnveloped, ca.method));
    const std::string ids = " --id-attr:Id urn:doc:Data ";
    ASSERT_TRUE(suitetest::run(*s_dir, "xmlsec1 --sign --privkey-pem ca.key,ca.crt" + ids +
                                           "--output ca-self.signed ca-self.xml"));
    ASSERT_TRUE(suitetest::run(*s_dir, "xmlsec1 --verify --trusted-pem ca.crt" + ids + "ca-self.signed"));
    const suitetest::Bytes b = suitetest::readFile(s_dir->file("ca-self.signed"));
    const Outcome o = parse(std::string(b.begin(), b.end()));
    ASSERT_EQ(o.code, 0) << o.report;
    EXPECT_EQ(o.certificates, 1u);
    EXPECT_TRUE(o.signerInKeyInfo);
    EXPECT_TRUE(o.signerIsCa);
    EXPECT_EQ(serialNumberText(o.signerSerialHex), serialHex("ca"));
    EXPECT_TRUE(allMatch(o));
    EXPECT_TRUE(opensslVerifies(ca, o.canonical, o.value));
    EXPECT_EQ(o.verdict, 1);
}

TEST_F(XmlSigParse, KeyInfoSignedOnlyAsTheVeryElement)
{
    ASSERT_TRUE(s_ok);
    const std::string ee = certBase64("rsa");
    const std::string head = signedInfoHead("http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
                                            "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
    auto ref = [](const std::string& uri) {
        return "<ds:Reference URI=\"" + uri +
               "\"><ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue>AAAA"
               "</ds:DigestValue></ds:Reference>";
    };
    auto doc = [&](const std::string& refs, const std::string& extra) {
        return "<r " + std::string(kDsNs) + "><a Id=\"a\">x</a>" + extra + "<ds:Signature>" + head + refs +
               "</ds:SignedInfo><ds:SignatureValue>AAECAwQFBgc=</ds:SignatureValue><ds:KeyInfo Id=\"ki\"><ds:X509Data>"
               "<ds:X509Certificate>" + ee + "</ds:X509Certificate></ds:X509Data></ds:KeyInfo></ds:Signature></r>";
    };
    struct Case {
        const char* what;
        std::string text;
        int code;
        bool keyInfoSigned;
    } cases[] = {
        {"bare name", doc(ref("#a") + ref("#ki"), ""), 0, true},
        {"xpointer(id())", doc(ref("#a") + ref("#xpointer(id('ki'))"), ""), 0, true},
        {"another element", doc(ref("#a"), ""), 0, false},
        {"the identifier on a second element", doc(ref("#a") + ref("#ki"), "<b Id=\"ki\"/>"), 89, false},
        {"signed twice", doc(ref("#a") + ref("#ki") + ref("#xpointer(id('ki'))"), ""), 89, true},
    };
    for (const Case& c : cases) {
        Outcome o = parse(c.text);
        EXPECT_EQ(o.code, c.code) << c.what << ": " << o.report;
        EXPECT_EQ(o.keyInfoSigned, c.keyInfoSigned) << c.what;
    }
}

// A signature with thousands of same-document references: each names its
// element through the document's identifier index, made once, so that the
// elements looked at grow with the document and not with the references
// times the document. xmlsec1 signs; the signature verifies here.
TEST_F(XmlSigParse, ThousandsOfReferencesVisitEachElementOnce)
{
    ASSERT_TRUE(s_ok) << "openssl could not make the keys";
    const KeyCase& k = kKeys[1];
    const int kReferences = 3000;
    std::string data;
    std::string references;
    for (int i = 0; i < kReferences; ++i) {
        data += "<Data Id=\"d" + std::to_string(i) + "\">" + std::to_string(i) + "</Data>";
        references += reference("#d" + std::to_string(i), "");
    }
    const std::string templ = std::string("<?xml version=\"1.0\"?>\n<Doc xmlns=\"urn:doc\">") + data +
                              "<ds:Signature " + kDsNs + ">" +
                              signedInfoHead("http://www.w3.org/2001/10/xml-exc-c14n#", k.method) + references +
                              "</ds:SignedInfo>" + kKeyInfoTemplate + "</ds:Signature></Doc>";
    suitetest::writeFile(s_dir->file("many.xml"), templ);
    const std::string key = std::string(k.name) + ".key," + k.name + ".crt,ca.crt";
    ASSERT_TRUE(suitetest::run(*s_dir, "xmlsec1 --sign --privkey-pem " + key +
                                           " --id-attr:Id urn:doc:Data --output many.signed many.xml"));
    suitetest::Bytes b = suitetest::readFile(s_dir->file("many.signed"));
    const std::string text(b.begin(), b.end());

    std::size_t elements = 0;
    {
        LoadedDoc d(text);
        ASSERT_NE(d.root(), nullptr);
        for (xmlNode* n = d.root(); n != nullptr;) {
            if (n->type == XML_ELEMENT_NODE)
                ++elements;
            if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
                n = n->children;
                continue;
            }
            while (n != nullptr && n->next == nullptr)
                n = n->parent;
            if (n != nullptr)
                n = n->next;
        }
    }
    ASSERT_GT(elements, static_cast<std::size_t>(4 * kReferences));

    const unsigned long long before = XmlSignature::identifierVisits();
    Outcome o = parse(text);
    const unsigned long long visits = XmlSignature::identifierVisits() - before;
    ASSERT_EQ(o.code, 0) << o.report;
    ASSERT_EQ(o.matches.size(), static_cast<std::size_t>(kReferences));
    EXPECT_TRUE(allMatch(o));
    EXPECT_EQ(o.verdict, 1);
    // One walk of the document for the index; the few look-ups that walk a
    // subtree outside it add little. A walk per reference would be thousands of times this.
    EXPECT_LE(visits, 3 * elements) << visits << " visits of " << elements << " elements";
}
