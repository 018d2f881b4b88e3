// XML Encryption both ways against independent peers: xmlsec1's encryptions
// from templates (whole document, Element, Content; AES-128/192/256-CBC and
// triple DES; RSA PKCS#1 v1.5) open here once the recipient's
// ds:X509IssuerSerial is put into the EncryptedKey, and ours open with
// `xmlsec1 --decrypt`; EC recipients on P-256 and P-384 both ways with a
// python3-cryptography peer, with the HKDF's PRF and key length the document
// states (xmlsec1 1.2 has no ECDH-ES or HKDF); and the damaged and hostile
// documents.
#include <gtest/gtest.h>

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Base64.h"
#include "MemFile.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"
#include "src/pkcs11/pkcs11dev.h"
#include "src/src/names/conv_xml.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "suite_cli.h"
#include "suite_env.h"
#include "suite_need.h"
#include "xmlctx.h"
#include "xmlencryption.h"
#include "xmltest_util.h"

namespace {

using suitetest::Bytes;

const char kPython[] = "/usr/bin/python3";

std::string oracleScript() { return std::string(SUITE_TESTDATA_DIR) + "/xmlenc/ec_oracle.py"; }

// A CA and the users: two RSA, EC on P-256 and P-384, and DSA.
class Material {
public:
    // A constructor cannot use ASSERT, so the first failing command is kept in failed and the rest
    // is not run. The order counts: the users' certificates need the CA and ext.cnf, and the extra
    // certificates need rsa.csr and rsa2.csr.
    Material()
    {
        const std::vector<std::string> commands = {
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key "
            "-subj '/CN=Enc CA/O=Test Org/C=PL' -days 30 -out ca.crt",
            "printf 'keyUsage=keyEncipherment,keyAgreement,digitalSignature\\n' > ext.cnf",
            "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key",
            "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa2.key",
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec256.key",
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out ec384.key",
            "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out dsa.par && "
            "openssl genpkey -paramfile dsa.par -out dsa.key",
        };
        for (const std::string& c : commands)
            if (!step(c))
                return;
        // Each user gets the same set of files: PEM key and certificate for the external tools,
        // and the key as PKCS#8 and the certificate in DER for loading here. File names derive
        // from the user name, which is how KeyCtx and cert() find them.
        for (const char* n : {"rsa", "rsa2", "ec256", "ec384", "dsa"}) {
            const std::string u(n);
            if (!step("openssl req -new -key " + u + ".key -subj /CN=" + u + "-user -out " + u +
                      ".csr && openssl x509 -req -in " + u + ".csr -CA ca.crt -CAkey ca.key -days 30 -extfile "
                      "ext.cnf -out " + u + ".crt && openssl pkcs8 -topk8 -nocrypt -in " + u + ".key -outform DER "
                      "-out " + u + ".p8 && openssl x509 -in " + u + ".crt -outform DER -out " + u + ".der"))
                return;
        }
        // Two more certificates of the key of `rsa`: without a subject key
        // identifier, and with one that is not the key's hash.
        for (const char* row : {"rsanoski:none", "rsaski:0123456789ABCDEF0123"}) {
            const std::string r(row);
            const std::string u = r.substr(0, r.find(':'));
            if (!step("printf 'keyUsage=keyEncipherment\\nsubjectKeyIdentifier=" + r.substr(r.find(':') + 1) +
                      "\\n' > " + u + ".cnf && openssl x509 -req -in rsa.csr -CA ca.crt -CAkey ca.key -days 30 "
                      "-extfile " + u + ".cnf -out " + u + ".crt && openssl x509 -in " + u + ".crt -outform DER -out " +
                      u + ".der && cp rsa.p8 " + u + ".p8 && cp rsa.key " + u + ".key"))
                return;
        }
        // Another key's certificate with the issuer and serial number of `rsa`.
        if (!step("openssl x509 -req -in rsa2.csr -CA ca.crt -CAkey ca.key -days 30 -extfile ext.cnf -set_serial "
                  "0x$(openssl x509 -in rsa.crt -noout -serial | cut -d= -f2) -out rsaclone.crt"))
            return;
    }
    // Runs a command in the material's directory. On failure the command and its output are kept
    // together, because the message is shown later, from SetUp.
    bool step(const std::string& c)
    {
        std::string out;
        if (suitetest::run(dir, c, out))
            return true;
        failed = c + "\n" + out;
        return false;
    }
    std::string file(const std::string& n) const { return dir.file(n); }
    // Works for users that have a .der file. The certificate rsaclone exists in PEM only and
    // serves as a target for xmlsec1, not as a user here.
    std::unique_ptr<SignedCertificate> cert(const std::string& name) const
    {
        const Bytes der = suitetest::readFile(file(name + ".der"));
        auto c = std::make_unique<SignedCertificate>();
        EXPECT_GT(c->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
        return c;
    }
    // The certificate's issuer in the X509IssuerName form and its serial in decimal.
    void issuerSerial(const std::string& name, std::string& issuer, std::string& serial) const
    {
        // The name is produced by the library's own conversion, so the text put into foreign
        // documents has the form that the reading side compares with.
        auto c = cert(name);
        DnToXmlString(&c->tbsCertificate.issuer, issuer);
        ASNintegerToXmlString(&c->tbsCertificate.serialNumber, serial);
    }
    suitetest::ScratchDir dir;
    // Empty when everything was created. SetUp of the fixture checks it before each test.
    std::string failed;
};

// A core context whose key manager holds the software key of user `name` as
// the encryption key.
class KeyCtx {
public:
    // The cipher matters for encrypting; when it is null the configured one is left alone, which
    // suits decryption, where the document states its cipher. The signing and the encryption
    // certificate are the same shared object, and the key scheme is derived from it.
    KeyCtx(const Material& m, const std::string& name, const char* cipher = nullptr)
    {
        const Bytes key = suitetest::readFile(m.file(name + ".p8"));
        EXPECT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
        std::shared_ptr<SignedCertificate> cert = m.cert(name);
        ctx.keyManager.signCert = cert;
        ctx.keyManager.encCert = cert;
        ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
        if (cipher != nullptr) {
            EXPECT_EQ(1, ctx.cfgManager.getCfgFile().setSymAlgo(ASNobjectId(cipher)));
        }
    }
    MRVctx ctx;
};

// libxml2's canonical form of a document, for comparing trees.
std::string canon(const std::string& xml)
{
    // Comparing canonical forms makes differences in writing disappear: <c/> and <c></c> are
    // equal, and the XML declaration does not count. Text that does not parse is returned with a
    // prefix, so a comparison with a good document fails and shows what was received. Network
    // access is switched off for the parser.
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (doc == nullptr)
        return "unparsable: " + xml.substr(0, 200);
    xmlChar* out = nullptr;
    const int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &out);
    std::string s = n > 0 ? std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n)) : "";
    xmlFree(out);
    xmlFreeDoc(doc);
    return s;
}

// Serialises a node into a string of its own, so the result stays valid after the document has
// been freed.
std::string saved(xmlNode* node)
{
    MemFile out;
    EXPECT_EQ(0, MVxmlCtx::save(&out, node, false));
    return out.len > 0 ? std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len))
                       : std::string();
}

// The search resumes one character after the last hit, so neighbouring matches are counted
// separately: "==" contains "=" twice, which the padding count below relies on.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The second child of the root is what gets encrypted by default. Its prefix is declared on the
// root, so a decrypted fragment makes sense just in its place in the tree. The word "secret"
// occurs in that element's name alone, and the tests look for it to see whether plaintext has come
// through.
const char kDoc[] =
    "<?xml version=\"1.0\"?>\n<root xmlns:p=\"urn:p\"><a>one</a><p:secret x=\"1\">two<b>three &amp; four</b>"
    "<c/></p:secret><tail>z</tail><other>o<d>p</d></other></root>";

struct Cipher {
    const char* uri;      // the name xmlsec1 and the oracle give the cipher
    const char* oid;
    const char* session;  // xmlsec1's session key
};
// Tests pick entries by index: 0 to 2 are AES with 128, 192 and 256 bits, and 3 is triple DES, the
// one with an 8-octet block. A new entry belongs at the end.
const Cipher kCiphers[] = {
    {"aes128-cbc", "2.16.840.1.101.3.4.1.2", "aes-128"},
    {"aes192-cbc", "2.16.840.1.101.3.4.1.22", "aes-192"},
    {"aes256-cbc", "2.16.840.1.101.3.4.1.42", "aes-256"},
    {"tripledes-cbc", "1.2.840.113549.3.7", "des-192"},
};

// What is encrypted: the document as a whole, the second child of the root as an element, just the
// content of that child, or the root element. The last one differs from the first in that an
// element is selected, and the EncryptedData then takes the root's place.
enum Kind { kWhole, kElement, kContent, kRoot };
const char* kindName(Kind k)
{
    return k == kWhole ? "whole" : k == kElement ? "Element" : k == kContent ? "Content" : "root";
}

// The HKDF of EC recipients: PRF and derived key length.
struct Hkdf {
    // These defaults go with an AES-256 key wrap. The length is in octets here and in bits in the
    // document, so 32 is written as KeyLength 256.
    LvHashAlgo prf = LV_HASH_DHF_ALGO_SHA256;
    unsigned length = 32;
};

class XmlEnc : public ::testing::Test {
protected:
    // Key generation is slow, so the material is made once per suite. XmlEncToken inherits these
    // functions and, being a suite of its own, gets fresh material through them.
    static void SetUpTestSuite() { material_ = new Material; }
    static void TearDownTestSuite()
    {
        delete material_;
        material_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(material_->failed.empty()) << material_->failed; }
    static const Material& m() { return *material_; }

    // The value -1 means that nothing was run. Both ours and open fill xml when the return code is
    // 0 and leave it empty otherwise, while the report is there for failures too.
    struct Result {
        int rc = -1;
        std::string xml;
        std::string report;
    };

    // Our encryption of kDoc: the references named (an XPointer each, empty
    // for the whole document) for the users named.
    static Result ours(Kind kind, const char* cipher, const std::vector<std::string>& users, std::uint32_t flags = 2,
                       std::vector<std::string> uris = {}, Hkdf hkdf = {}, const char* text = kDoc)
    {
        // The context belongs to the user rsa whoever the recipients are; it supplies the cipher
        // setting and receives the report.
        KeyCtx k(m(), "rsa", cipher);
        MVxmlCtx xctx;
        auto* source = new MemFile;
        source->write(std::strlen(text), text);
        auto* doc = new MVxmlDoc(&xctx, XML_DOC_XML, source, true, true, nullptr);
        xctx.documents.AddTail(doc);
        // Without explicit references the kind decides: nothing named for the whole document, the
        // root element, or the second child of the root, which serves for both Element and
        // Content.
        if (uris.empty())
            uris.push_back(kind == kWhole ? "" : kind == kRoot ? "#xpointer(/root)" : "#xpointer(/root/*[2])");
        XmlEncCreator creator(&xctx);
        EXPECT_EQ(0, creator.setKeyDerivation(hkdf.prf, hkdf.length));
        for (const std::string& uri : uris) {
            // An empty string in the list becomes a null pointer, the way a reference to the whole
            // document is expressed. The type constant is what separates Content from Element when
            // the XPointer is the same.
            auto* ref = new MVxmlRef(doc, uri.empty() ? nullptr : uri.c_str(), false,
                                     kind == kContent ? XML_ENC_TYPE_CONTENT : XML_ENC_TYPE_ELEMENT);
            doc->references.AddTail(ref);
            EXPECT_EQ(0, creator.addReference(ref));
        }
        // The two vectors have different roles: certs owns the certificates, and recipients holds
        // plain pointers to them for encryptFor. The owner has to live until that call has
        // returned.
        std::vector<std::unique_ptr<SignedCertificate>> certs;
        std::vector<const SignedCertificate*> recipients;
        for (const std::string& u : users) {
            certs.push_back(m().cert(u));
            recipients.push_back(certs.back().get());
        }
        Result r;
        xmlNode* out = nullptr;
        r.rc = creator.encryptFor(&k.ctx, &out, recipients, flags);
        if (r.rc == 0 && out != nullptr)
            r.xml = saved(out);
        r.report = xmltest::reportOf(k.ctx);
        return r;
    }

    // Opens every EncryptedData of the document as `user`.
    static Result open(const std::string& user, const std::string& xml)
    {
        KeyCtx k(m(), user);
        Result r;
        XmlReader reader;
        r.rc = reader.loadXml(xml.data(), static_cast<unsigned>(xml.size()));
        if (r.rc != 0)
            return r;
        // The first EncryptedData is opened and the search starts again, until none is left. This
        // relies on decrypt having replaced the element in the tree when it returns 0. An error
        // ends the loop and leaves its code in rc.
        for (;;) {
            xmlNode* enc = xmltest::findElement(reader.getRoot(), "EncryptedData");
            if (enc == nullptr)
                break;
            xmlNode* out = nullptr;
            r.rc = XmlEncCreator::decrypt(&k.ctx, &out, enc);
            if (r.rc != 0)
                break;
            // The EncryptedData may have been the root element itself, and then the document has
            // another root after decryption. The document is therefore set again before getRoot is
            // called for the next round.
            reader.setDoc(reader.getDoc());
        }
        if (r.rc == 0)
            r.xml = saved(reader.getRoot());
        r.report = xmltest::reportOf(k.ctx);
        // The document is freed last, after the tree has been written to a string.
        reader.freeDoc();
        return r;
    }

    // xmlsec1's encryption of kDoc for the user `rsa`, with the recipient's
    // ds:X509IssuerSerial put into the EncryptedKey.
    std::string xmlsecEncrypt(Kind kind, const Cipher& c)
    {
        // For the whole document the template states a MimeType and no Type, because what is
        // encrypted is a sequence of octets and not a node of a tree.
        const std::string type = kind == kWhole     ? "MimeType=\"text/xml\""
                                 : kind == kContent ? "Type=\"http://www.w3.org/2001/04/xmlenc#Content\""
                                                    : "Type=\"http://www.w3.org/2001/04/xmlenc#Element\"";
        suitetest::writeFile(dir.file("doc.xml"), std::string(kDoc));
        suitetest::writeFile(
            dir.file("tmpl.xml"),
            "<EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\" " + type +
                "><EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#" + c.uri +
                "\"/><KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><EncryptedKey "
                "xmlns=\"http://www.w3.org/2001/04/xmlenc#\"><EncryptionMethod "
                "Algorithm=\"http://www.w3.org/2001/04/xmlenc#rsa-1_5\"/><CipherData><CipherValue/></CipherData>"
                "</EncryptedKey></KeyInfo><CipherData><CipherValue/></CipherData></EncryptedData>");
        // With --binary-data the file is encrypted octet by octet, XML declaration included. With
        // --xml-data a node is selected by XPath and replaced by its encryption.
        const std::string data = kind == kWhole ? "--binary-data doc.xml"
                                 : kind == kRoot ? "--xml-data doc.xml --node-xpath /root"
                                                 : "--xml-data doc.xml --node-xpath /root/*[2]";
        std::string log;
        EXPECT_TRUE(suitetest::run(dir,
                                   "xmlsec1 --encrypt --pubkey-cert-pem " + m().file("rsa.crt") + " --session-key " +
                                       c.session + " " + data + " --output enc.xml tmpl.xml",
                                   log))
            << log;
        std::string xml = suitetest::readFile<std::string>(dir.file("enc.xml"));
        std::string issuer, serial;
        m().issuerSerial("rsa", issuer, serial);
        const std::string method = "Algorithm=\"http://www.w3.org/2001/04/xmlenc#rsa-1_5\"/>";
        const std::size_t at = xml.find(method);
        EXPECT_NE(std::string::npos, at) << xml;
        // The KeyInfo goes directly after the key's EncryptionMethod, because the schema puts it
        // between that element and CipherData. The search string names the RSA method, which
        // occurs in the EncryptedKey alone; the outer method names the content cipher. Adding the
        // element after encryption is possible because this part of the document is not encrypted.
        if (at != std::string::npos)
            xml.insert(at + method.size(),
                       "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><X509Data><X509IssuerSerial>"
                       "<X509IssuerName>" + issuer + "</X509IssuerName><X509SerialNumber>" + serial +
                           "</X509SerialNumber></X509IssuerSerial></X509Data></KeyInfo>");
        return xml;
    }

    // On success out holds the plaintext, on failure the output of the tool, so that callers can
    // print the same variable as the reason. The working files are in the test's own directory,
    // and the keys are read from the shared material.
    bool xmlsecDecrypt(const std::string& user, const std::string& xml, std::string& out)
    {
        suitetest::writeFile(dir.file("ours.xml"), xml);
        std::string log;
        const bool ok = suitetest::run(dir,
                                       "xmlsec1 --decrypt --privkey-pem " + m().file(user + ".key") + "," +
                                           m().file(user + ".crt") + " --output plain.out ours.xml",
                                       log);
        out = ok ? suitetest::readFile<std::string>(dir.file("plain.out")) : log;
        return ok;
    }

    bool pythonDecrypt(const std::string& user, const std::string& xml, std::string& out)
    {
        suitetest::writeFile(dir.file("ours.xml"), xml);
        std::string log;
        const bool ok = suitetest::run(dir,
                                       std::string(kPython) + " " + oracleScript() + " decrypt " +
                                           m().file(user + ".key") + " ours.xml plain.out",
                                       log);
        out = ok ? suitetest::readFile<std::string>(dir.file("plain.out")) : log;
        return ok;
    }

    // The oracle's EncryptedData of `plain` for an EC user.
    // With a PRF name (sha384, ...) the oracle states it and `length` in
    // HKDFParams.
    std::string pythonEncrypt(const std::string& user, const std::string& plain, const std::string& cipher,
                              const std::string& type, const std::string& prf = "", unsigned length = 32)
    {
        // When no PRF name is given, neither it nor the length is passed on, so the length
        // argument then has no effect. The issuer goes to the shell in single quotes because the
        // name contains characters such as spaces.
        suitetest::writeFile(dir.file("plain.in"), plain);
        std::string issuer, serial, log;
        m().issuerSerial(user, issuer, serial);
        EXPECT_TRUE(suitetest::run(dir,
                                   std::string(kPython) + " " + oracleScript() + " encrypt " +
                                       m().file(user + ".crt") + " plain.in " + cipher + " '" + type + "' '" + issuer +
                                       "' " + serial + " theirs.xml" +
                                       (prf.empty() ? std::string() : " " + prf + " " + std::to_string(length)),
                                   log))
            << log;
        return suitetest::readFile<std::string>(dir.file("theirs.xml"));
    }

    static inline Material* material_ = nullptr;
    // Belongs to the fixture object, which gtest makes anew for each test, so working files with
    // equal names do not meet across tests. Within a test a later call overwrites the files of the
    // one before.
    suitetest::ScratchDir dir;
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // Changes the first occurrence only. A text that is not found is a failure of the test:
    // otherwise a case meant to examine a damaged document would run on an undamaged one.
    const std::size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The text between the first <tag ...> after `from` and its end tag.
std::string elementText(const std::string& xml, const std::string& tag, std::size_t from = 0)
{
    // An absent element gives an empty string. The position from lets callers choose among several
    // elements of the same name, for example the CipherValue of the data and not that of a key.
    const std::size_t open = xml.find("<" + tag, from);
    if (open == std::string::npos)
        return std::string();
    const std::size_t start = xml.find('>', open) + 1;
    return xml.substr(start, xml.find("</" + tag, start) - start);
}

TEST_F(XmlEnc, XmlsecEncryptionsOpenHere)
{
    // Four kinds with four ciphers, sixteen documents. For the whole document and the root the
    // EncryptedData is the root element; for the others it sits inside the document.
    for (Kind kind : {kWhole, kElement, kContent, kRoot})
        for (const Cipher& c : kCiphers) {
            SCOPED_TRACE(std::string(kindName(kind)) + " " + c.uri);
            const std::string enc = xmlsecEncrypt(kind, c);
            ASSERT_NE(std::string::npos, enc.find("EncryptedData"));
            const Result r = open("rsa", enc);
            ASSERT_EQ(0, r.rc) << r.report;
            EXPECT_EQ(canon(kDoc), canon(r.xml));
            EXPECT_NE(std::string::npos, r.report.find("Klucz sesyjny został poprawnie odszyfrowany"));
        }
}

TEST_F(XmlEnc, OursOpenWithXmlsecForEveryRecipient)
{
    struct Case {
        Kind kind;
        const Cipher* cipher;
    } cases[] = {
        {kWhole, &kCiphers[2]}, {kElement, &kCiphers[0]}, {kElement, &kCiphers[1]}, {kElement, &kCiphers[3]},
        {kContent, &kCiphers[2]}, {kRoot, &kCiphers[3]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " " + c.cipher->uri);
        const Result r = ours(c.kind, c.cipher->oid, {"rsa", "rsa2"});
        ASSERT_EQ(0, r.rc) << r.report;
        EXPECT_EQ(2u, count(r.xml, "<xenc:EncryptedKey "));
        EXPECT_EQ(2u, count(r.xml, "<ds:X509IssuerSerial>"));
        // With Content the start tag of the encrypted element stays readable, so the text inside
        // it is looked for. With the other kinds the start tag itself must have disappeared.
        EXPECT_EQ(std::string::npos, r.xml.find(c.kind == kContent ? "two<b>" : "secret x="));
        // Base64 of IV and whole blocks, in lines of 64 characters.
        std::string body = elementText(r.xml, "xenc:CipherValue", r.xml.rfind("<xenc:CipherData>"));
        // Looks at the lines that end in a line break; the last line may be shorter and has none.
        for (std::size_t at = 0, nl; (nl = body.find('\n', at)) != std::string::npos; at = nl + 1)
            EXPECT_EQ(64u, nl - at);
        body.erase(std::remove(body.begin(), body.end(), '\n'), body.end());
        // Four Base64 characters hold three octets, less one for each '='. A body of 88 characters
        // ending in "==" gives 22 x 3 - 2 = 64 octets, that is four AES blocks. The smallest
        // correct result is two blocks, the IV and one block of data with padding.
        const std::size_t octets = body.size() / 4 * 3 - count(body, "=");
        const std::size_t block = c.cipher == &kCiphers[3] ? 8 : 16;
        EXPECT_EQ(0u, octets % block);
        EXPECT_GE(octets, 2 * block);
        for (const char* user : {"rsa", "rsa2"}) {
            SCOPED_TRACE(user);
            // Each recipient with the other's EncryptedKey taken out.
            std::string mine = r.xml;
            const std::size_t first = mine.find("<xenc:EncryptedKey ");
            const std::size_t second = mine.find("<xenc:EncryptedKey ", first + 1);
            // The keys stand in the order of the recipients, rsa first. For rsa the second entry
            // is cut out, for rsa2 the first. The number 20 is the length of the end tag
            // </xenc:EncryptedKey>, which has to go as well.
            const std::size_t end = std::string(user) == "rsa" ? mine.find("</xenc:EncryptedKey>", second)
                                                               : mine.find("</xenc:EncryptedKey>", first);
            if (std::string(user) == "rsa")
                mine.erase(second, end + 20 - second);
            else
                mine.erase(first, end + 20 - first);
            std::string plain;
            ASSERT_TRUE(xmlsecDecrypt(user, mine, plain)) << plain;
            EXPECT_EQ(canon(kDoc), canon(plain));
            // And here, with both entries present.
            const Result back = open(user, r.xml);
            ASSERT_EQ(0, back.rc) << back.report;
            EXPECT_EQ(canon(kDoc), canon(back.xml));
        }
    }
}

TEST_F(XmlEnc, SeveralReferencesGetTheirOwnKeyAndIv)
{
    const Result r = ours(kElement, kCiphers[2].oid, {"rsa"}, 2,
                          {"#xpointer(/root/*[2])", "#xpointer(/root/tail)", "#xpointer(/root/other)"});
    ASSERT_EQ(0, r.rc) << r.report;
    ASSERT_EQ(3u, count(r.xml, "<xenc:EncryptedData "));
    std::vector<std::string> ivs, keys;
    for (std::size_t at = r.xml.find("<xenc:EncryptedData "); at != std::string::npos;
         at = r.xml.find("<xenc:EncryptedData ", at + 1)) {
        // Within an EncryptedData the first CipherValue is that of the encrypted key, and the one
        // after </xenc:EncryptedKey> is that of the data. The data begins with the 16-octet IV,
        // which needs 22 Base64 characters, since 21 carry just 126 of its 128 bits.
        keys.push_back(elementText(r.xml, "xenc:CipherValue", at));
        ivs.push_back(elementText(r.xml, "xenc:CipherValue", r.xml.find("</xenc:EncryptedKey>", at)).substr(0, 22));
    }
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = i + 1; j < 3; ++j) {
            EXPECT_NE(ivs[i], ivs[j]);
            EXPECT_NE(keys[i], keys[j]);
        }
    // xmlsec1 opens the first EncryptedData of a document in each run.
    std::string plain = r.xml;
    // The output of one run is the input of the next, so three runs open three elements. A copy is
    // passed because the same variable also receives the result.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(xmlsecDecrypt("rsa", std::string(plain), plain)) << plain;
    EXPECT_EQ(canon(kDoc), canon(plain));
    const Result back = open("rsa", r.xml);
    ASSERT_EQ(0, back.rc) << back.report;
    EXPECT_EQ(canon(kDoc), canon(back.xml));
}

TEST_F(XmlEnc, EcRecipientsBothWaysWithTheOracle)
{
    for (const char* user : {"ec256", "ec384"}) {
        SCOPED_TRACE(user);
        for (Kind kind : {kWhole, kElement, kContent}) {
            SCOPED_TRACE(kindName(kind));
            const Result r = ours(kind, kCiphers[kind == kContent ? 0 : 2].oid, {user});
            ASSERT_EQ(0, r.rc) << r.report;
            // The defaults of Hkdf are 32 octets, so the document must name the AES-256 key wrap
            // and state 256 bits.
            EXPECT_NE(std::string::npos, r.xml.find("Algorithm=\"http://www.w3.org/2001/04/xmlenc#kw-aes256\""));
            EXPECT_NE(std::string::npos, r.xml.find("<rfc9231:KeyLength>256</rfc9231:KeyLength>"));
            std::string plain;
            ASSERT_TRUE(pythonDecrypt(user, r.xml, plain)) << plain;
            // For the whole document the oracle returns a complete document that can be compared
            // in canonical form. Otherwise it returns a fragment, which may have several top-level
            // nodes or a prefix declared outside it, so a piece of its text is looked for.
            if (kind == kWhole) {
                EXPECT_EQ(canon(kDoc), canon(plain));
            } else {
                EXPECT_NE(std::string::npos, plain.find(kind == kContent ? "two<b>three &amp; four</b><c/>"
                                                                           : "<p:secret x=\"1\">two<b>"));
            }
            const Result back = open(user, r.xml);
            ASSERT_EQ(0, back.rc) << back.report;
            EXPECT_EQ(canon(kDoc), canon(back.xml));
            // A bare dotted curve OID reads like the urn:oid: form.
            const Result bare = open(user, replaced(r.xml, "URI=\"urn:oid:", "URI=\""));
            ASSERT_EQ(0, bare.rc) << bare.report;
        }
        for (const Cipher& c : kCiphers) {
            SCOPED_TRACE(c.uri);
            // The plaintext has two sibling elements, so opening it must put more than one node in
            // the place of the EncryptedData, after the untouched <a>.
            const std::string theirs =
                "<root><a>one</a>" + pythonEncrypt(user, "<s>secret<i/></s><t>two</t>", c.uri, "Content") + "</root>";
            const Result back = open(user, theirs);
            ASSERT_EQ(0, back.rc) << back.report;
            EXPECT_EQ(canon("<root><a>one</a><s>secret<i/></s><t>two</t></root>"), canon(back.xml));
        }
        const Result whole = open(user, pythonEncrypt(user, kDoc, "aes256-cbc", "text/xml"));
        ASSERT_EQ(0, whole.rc) << whole.report;
        EXPECT_EQ(canon(kDoc), canon(whole.xml));
    }
}

// The HKDF's PRF and key length are written into the EncryptedKey and read
// back from it: ours open with the oracle and here, the oracle's open here,
// and a document opens only with the parameters it states.
TEST_F(XmlEnc, HkdfParametersTravelWithTheDocument)
{
    // The lengths are in octets and cover the three AES key wraps: 16, 24 and 32 become KeyLength
    // 128, 192 and 256, together with kw-aes128, kw-aes192 and kw-aes256.
    struct Case {
        const char* user;
        LvHashAlgo prf;
        const char* prfName;
        unsigned length;
    } cases[] = {
        {"ec256", LV_HASH_DHF_ALGO_SHA384, "sha384", 32},
        {"ec256", LV_HASH_DHF_ALGO_SHA512, "sha512", 16},
        {"ec384", LV_HASH_DHF_ALGO_SHA224, "sha224", 24},
        {"ec384", LV_HASH_DHF_ALGO_SHA256, "sha256", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.prfName + " " + std::to_string(c.length));
        const std::string prfUri = std::string("http://www.w3.org/2001/04/xmldsig-more#hmac-") + c.prfName;
        const std::string wrapUri = "http://www.w3.org/2001/04/xmlenc#kw-aes" + std::to_string(8 * c.length);
        const std::string lengthElement = "<rfc9231:KeyLength>" + std::to_string(8 * c.length) + "</rfc9231:KeyLength>";
        const Result r = ours(kElement, kCiphers[2].oid, {c.user}, 2, {}, {c.prf, c.length});
        ASSERT_EQ(0, r.rc) << r.report;
        EXPECT_NE(std::string::npos, r.xml.find("<rfc9231:PRF Algorithm=\"" + prfUri + "\"/>")) << r.xml;
        EXPECT_NE(std::string::npos, r.xml.find(lengthElement)) << r.xml;
        EXPECT_NE(std::string::npos, r.xml.find("Algorithm=\"" + wrapUri + "\"")) << r.xml;
        std::string plain;
        ASSERT_TRUE(pythonDecrypt(c.user, r.xml, plain)) << plain;
        EXPECT_NE(std::string::npos, plain.find("<p:secret x=\"1\">two<b>"));
        const Result back = open(c.user, r.xml);
        ASSERT_EQ(0, back.rc) << back.report;
        EXPECT_EQ(canon(kDoc), canon(back.xml));

        // Another PRF derives another key; so do the defaults (HMAC-SHA-256
        // to the wrap key's length) when no parameters are stated.
        const bool sha256 = c.prf == LV_HASH_DHF_ALGO_SHA256;
        std::vector<std::string> changes = {replaced(r.xml, "hmac-" + std::string(c.prfName),
                                                     sha256 ? "hmac-sha384" : "hmac-sha256")};
        const std::size_t from = r.xml.find("<rfc9231:HKDFParams");
        const std::size_t to = r.xml.find("</rfc9231:HKDFParams>") + std::strlen("</rfc9231:HKDFParams>");
        ASSERT_NE(std::string::npos, from);
        // Removing the parameters makes the reader fall back on HMAC-SHA-256 and the length of the
        // wrap key. For a document that was written with SHA-256 this would be the same derivation
        // and it would still open, so that change is made for the other PRFs only.
        if (!sha256)
            changes.push_back(replaced(r.xml, r.xml.substr(from, to - from), ""));
        for (const std::string& changed : changes) {
            const Result wrong = open(c.user, changed);
            EXPECT_NE(0, wrong.rc) << changed;
            EXPECT_EQ(std::string::npos, wrong.xml.find("secret")) << wrong.xml;
        }

        const std::string theirs =
            "<root>" + pythonEncrypt(c.user, "<s>secret</s>", "aes128-cbc", "Content", c.prfName, c.length) + "</root>";
        // The oracle chooses the key wrap to suit the length, and this confirms it before the
        // document is opened.
        EXPECT_NE(std::string::npos, theirs.find(wrapUri)) << theirs;
        const Result opened = open(c.user, theirs);
        ASSERT_EQ(0, opened.rc) << opened.report;
        EXPECT_EQ(canon("<root><s>secret</s></root>"), canon(opened.xml));
    }
}

// KeyLength counts bits. Documents this system wrote before stated octets;
// for an AES key wrap the two never meet (16, 24, 32 against 128, 192, 256),
// so the octet form still opens, and either unit of another wrap's length is
// refused before any derivation.
TEST_F(XmlEnc, HkdfKeyLengthReadsInBitsAndInOldOctets)
{
    // The wrap is fixed by the document and the stated length is varied against it. Besides the
    // two accepted units, the rows cover lengths belonging to another wrap, 256 x 8 = 2048, and
    // spellings with a leading zero or a sign, which have a fitting value but are refused because
    // of how they are written.
    struct Case {
        const char* what;
        unsigned wrapOctets;  // the document's AES key wrap
        const char* keyLength;
        bool opens;
    } cases[] = {
        {"AES-128 wrap, bits", 16, "128", true},
        {"AES-128 wrap, octets as written before", 16, "16", true},
        {"AES-192 wrap, bits", 24, "192", true},
        {"AES-192 wrap, octets as written before", 24, "24", true},
        {"AES-256 wrap, bits", 32, "256", true},
        {"AES-256 wrap, octets as written before", 32, "32", true},
        {"AES-128 wrap, AES-256's bits", 16, "256", false},
        {"AES-128 wrap, AES-256's octets", 16, "32", false},
        {"AES-256 wrap, AES-128's bits", 32, "128", false},
        {"AES-256 wrap, bits as octets", 32, "2048", false},
        {"AES-256 wrap, octets with a leading zero", 32, "032", false},
        {"AES-256 wrap, bits with a sign", 32, "+256", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = ours(kElement, kCiphers[2].oid, {"ec256"}, 2, {}, {LV_HASH_DHF_ALGO_SHA256, c.wrapOctets});
        ASSERT_EQ(0, r.rc) << r.report;
        // The '<' after the number makes the match cover the complete value, so the replacement
        // cannot leave digits behind.
        const std::string written = "<rfc9231:KeyLength>" + std::to_string(8 * c.wrapOctets) + "<";
        ASSERT_NE(std::string::npos, r.xml.find(written)) << r.xml;
        const Result back = open("ec256", replaced(r.xml, written, std::string("<rfc9231:KeyLength>") + c.keyLength + "<"));
        if (c.opens) {
            ASSERT_EQ(0, back.rc) << back.report;
            EXPECT_EQ(canon(kDoc), canon(back.xml));
        } else {
            // The report repeats the value as the document spells it, so "032" must appear with
            // its zero.
            EXPECT_EQ(20, back.rc);
            EXPECT_NE(std::string::npos, back.report.find(std::string("(KeyLength: ") + c.keyLength + ")"))
                << back.report;
        }
    }
}

// The creator takes only the PRFs it can name and the lengths of an AES key
// wrap.
TEST_F(XmlEnc, KeyDerivationSettingsOutsideTheTableAreRefused)
{
    MVxmlCtx xctx;
    XmlEncCreator creator(&xctx);
    // The length is in octets. The value 256 is therefore refused although it is a correct number
    // of bits, and 20 and 64 are refused because no AES key has that size. One creator takes the
    // whole series, so a refusal must not depend on the settings accepted before it.
    struct Case {
        LvHashAlgo prf;
        unsigned length;
        int rc;
    } cases[] = {
        {LV_HASH_DHF_ALGO_SHA384, 24, 0},      {LV_HASH_DHF_ALGO_SHA1, 32, 20},     {LV_HASH_DHF_ALGO_SHA3_256, 32, 20},
        {static_cast<LvHashAlgo>(0), 32, 20}, {LV_HASH_DHF_ALGO_SHA256, 0, 20},   {LV_HASH_DHF_ALGO_SHA256, 20, 20},
        {LV_HASH_DHF_ALGO_SHA256, 64, 20},    {LV_HASH_DHF_ALGO_SHA256, 256, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.prf) + " " + std::to_string(c.length));
        EXPECT_EQ(c.rc, creator.setKeyDerivation(c.prf, c.length));
    }
}

TEST_F(XmlEnc, RecipientsOfOtherKeyTypesAreSkipped)
{
    const Result mixed = ours(kElement, kCiphers[2].oid, {"dsa", "rsa"});
    ASSERT_EQ(0, mixed.rc) << mixed.report;
    // The DSA certificate comes first and cannot receive a key, so it is passed over with a
    // message and the RSA recipient after it is still served. When no usable recipient is left, as
    // in the next call, the encryption fails with 91.
    EXPECT_EQ(1u, count(mixed.xml, "<xenc:EncryptedKey "));
    EXPECT_NE(std::string::npos, mixed.report.find("Certyfikat pominięty"));
    EXPECT_EQ(91, ours(kElement, kCiphers[2].oid, {"dsa"}).rc);
    // Single DES has no XML Encryption identifier.
    EXPECT_EQ(100, ours(kElement, "1.3.14.3.2.7", {"rsa"}).rc);

    // Without the issuer option an RSA entry carries no KeyInfo, an EC one
    // only its agreement.
    const Result bare = ours(kElement, kCiphers[2].oid, {"rsa", "ec256"}, 0);
    ASSERT_EQ(0, bare.rc) << bare.report;
    EXPECT_EQ(1u, count(bare.xml, "<ds:KeyInfo>"));
    EXPECT_EQ(0u, count(bare.xml, "X509IssuerSerial"));
    EXPECT_NE(std::string::npos, bare.xml.find("<ds:KeyInfo><xenc:AgreementMethod"));
}

TEST_F(XmlEnc, DamagedAndHostileDocumentsAreRefused)
{
    // The three valid documents from which the cases are cut: for RSA with the issuer named, for
    // RSA without it, and for an EC recipient.
    const Result rsa = ours(kElement, kCiphers[2].oid, {"rsa"});
    const Result rsaBare = ours(kElement, kCiphers[2].oid, {"rsa"}, 0);
    const Result ec = ours(kElement, kCiphers[2].oid, {"ec256"});
    ASSERT_EQ(0, rsa.rc);
    ASSERT_EQ(0, rsaBare.rc);
    ASSERT_EQ(0, ec.rc);
    const std::string point = elementText(ec.xml, "dsig11:PublicKey");
    // An uncompressed P-256 point has 65 octets, which Base64 turns into 22 groups of four, 88
    // characters.
    ASSERT_EQ(88u, point.size());
    // The same x with y + 1: not on the curve.
    std::string offCurve;
    {
        std::string raw(65, '\0');
        ASSERT_EQ(65, base64_decode_buffer(point.c_str(), 88, &raw[0]));
        // Index 64 is the last octet of 1 + 32 + 32, the lowest part of y. Flipping its lowest bit
        // gives a point of the right size and form that does not satisfy the curve equation.
        raw[64] = static_cast<char>(raw[64] ^ 1);
        offCurve.resize(88);
        base64_encode_buffer(raw.data(), 65, &offCurve[0]);
    }
    std::string compressed;
    {
        std::string raw(65, '\0');
        base64_decode_buffer(point.c_str(), 88, &raw[0]);
        std::string c = raw.substr(0, 33);
        // The compressed form starts with 02 for an even y and 03 for an odd one, followed by x.
        // Its 33 octets become 44 Base64 characters. The point itself is correct, so it can be
        // refused for its form alone.
        c[0] = static_cast<char>(2 + (raw[64] & 1));
        compressed.resize(44);
        base64_encode_buffer(c.data(), 33, &compressed[0]);
    }
    // The last CipherValue is that of the data, since the keys stand before it. The number 18 is
    // the length of the start tag, so the index is that of the first character of the value.
    const std::size_t dataValue = rsa.xml.rfind("<xenc:CipherValue>") + 18;
    std::string damaged = rsa.xml;
    // Character 30 lies in the octets 22 and 23, behind the 16-octet IV and inside the first
    // encrypted block. The new character differs from the old one and is still Base64, so the
    // value decodes and the damage shows up later, when it is decrypted or read as XML.
    damaged[dataValue + 30] = damaged[dataValue + 30] == 'A' ? 'B' : 'A';
    const std::string body = elementText(rsa.xml, "xenc:CipherValue", rsa.xml.rfind("<xenc:CipherData>"));
    const std::string kdf = "Algorithm=\"http://www.w3.org/2021/04/xmldsig-more#hkdf\"";
    const std::string kLength256 = "<rfc9231:KeyLength>256<";

    // The cases fall into groups: recipients that do not fit, altered key agreement and HKDF
    // parameters, a damaged structure, and plaintexts that must not be accepted. For the last
    // group the oracle encrypts the content with the user's proper key, so decryption succeeds and
    // it is the handling of the plaintext that has to refuse. A row may list more than one
    // accepted code.
    struct Case {
        const char* what;
        std::string user;
        std::string xml;
        std::vector<int> rcs;
        const char* reportText;  // expected in the report; null: nothing asked
    } cases[] = {
        // An unnamed recipient is tried with the user's key, which opens no
        // other user's document.
        {"no identified recipient, another user's key", "rsa2", rsaBare.xml, {20},
         "Odszyfrowanie klucza sesyjnego nie powiodło się"},
        {"another user's document", "rsa2", rsa.xml, {20}, nullptr},
        {"issuer name that is no DN", "rsa",
         replaced(rsa.xml, elementText(rsa.xml, "ds:X509IssuerName"), "no name at all"), {20}, nullptr},
        {"compressed PublicKey", "ec256", replaced(ec.xml, point, compressed), {20}, "nieskompresowanym"},
        {"PublicKey off the curve", "ec256", replaced(ec.xml, point, offCurve), {20}, "nie leży na krzywej"},
        {"NamedCurve of another curve", "ec256",
         replaced(ec.xml, "urn:oid:1.2.840.10045.3.1.7", "urn:oid:1.3.132.0.34"), {20}, "różni się"},
        {"another KDF", "ec256",
         replaced(ec.xml, kdf, "Algorithm=\"http://www.w3.org/2009/xmlenc11#ConcatKDF\""), {20}, nullptr},
        {"unknown HKDF PRF", "ec256", replaced(ec.xml, "xmldsig-more#hmac-sha256", "xmldsig-more#hmac-md5"), {20},
         "niewspierane parametry HKDF (PRF"},
        {"HKDF PRF without an identifier", "ec256", replaced(ec.xml, "PRF Algorithm=\"", "PRF Other=\""), {20},
         "niewspierane parametry HKDF (PRF"},
        {"KeyLength of another key wrap, in bits", "ec256", replaced(ec.xml, kLength256, "<rfc9231:KeyLength>128<"),
         {20}, "(KeyLength: 128)"},
        {"KeyLength of another key wrap, in octets", "ec256", replaced(ec.xml, kLength256, "<rfc9231:KeyLength>16<"),
         {20}, "(KeyLength: 16)"},
        {"KeyLength zero", "ec256", replaced(ec.xml, kLength256, "<rfc9231:KeyLength>0<"), {20}, "KeyLength"},
        {"KeyLength negative", "ec256", replaced(ec.xml, kLength256, "<rfc9231:KeyLength>-256<"), {20}, "KeyLength"},
        {"KeyLength beyond any integer", "ec256",
         replaced(ec.xml, kLength256, "<rfc9231:KeyLength>340282366920938463463374607431768211712<"), {20},
         "KeyLength"},
        {"KeyLength that is no number", "ec256", replaced(ec.xml, kLength256, "<rfc9231:KeyLength>256 bits<"), {20},
         "KeyLength"},
        {"HKDF salt", "ec256",
         replaced(ec.xml, "<rfc9231:KeyLength>", "<rfc9231:Salt>AAECAw==</rfc9231:Salt><rfc9231:KeyLength>"), {20},
         "(Salt)"},
        {"damaged CipherValue", "rsa", damaged, {78, 89}, nullptr},
        {"CipherValue shorter than an IV", "rsa", replaced(rsa.xml, body, "AAECAwQFBgcICQ=="), {89},
         "element xenc:CipherValue"},
        {"EncryptedKey without CipherData", "rsa",
         replaced(rsa.xml, rsa.xml.substr(rsa.xml.find("<xenc:CipherData>"),
                                          rsa.xml.find("</xenc:EncryptedKey>") - rsa.xml.find("<xenc:CipherData>")),
                  ""),
         {89}, "brak elementu xenc:CipherData"},
        {"unknown content cipher", "rsa",
         replaced(rsa.xml, "xmlenc#aes256-cbc", "xmlenc#aes256-gcm"), {89}, "nieznany algorytm szyfrowania"},
        {"KeyInfo after CipherData", "rsa",
         replaced(rsa.xml, "<xenc:EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes256-cbc\"/>",
                  "<xenc:EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes256-cbc\"/>"
                  "<xenc:CipherData><xenc:CipherValue>AAAA</xenc:CipherValue></xenc:CipherData>"),
         {89}, "brak elementu ds:KeyInfo"},
        {"damaged EncryptedKey Base64", "rsa",
         replaced(rsa.xml, "</ds:X509IssuerSerial></ds:X509Data></ds:KeyInfo><xenc:CipherData><xenc:CipherValue>",
                  "</ds:X509IssuerSerial></ds:X509Data></ds:KeyInfo><xenc:CipherData><xenc:CipherValue>*"),
         {140}, "element xenc:CipherData"},
        {"external entity in a whole-document plaintext", "ec256",
         pythonEncrypt("ec256", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r>&e;</r>", "aes256-cbc",
                       "text/xml"),
         {89}, nullptr},
        {"entity reference in a fragment", "ec256",
         "<root>" + pythonEncrypt("ec256", "<x>&e;</x>", "aes128-cbc", "Content") + "</root>", {89}, nullptr},
        {"DTD in a fragment", "ec256",
         "<root>" + pythonEncrypt("ec256", "<!DOCTYPE x SYSTEM \"http://127.0.0.1:9/x.dtd\"><x/>", "aes128-cbc",
                                  "Content") + "</root>",
         {89}, nullptr},
        {"plaintext that is no XML", "ec256",
         "<root>" + pythonEncrypt("ec256", "<x>unclosed", "aes128-cbc", "Element") + "</root>", {89}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = open(c.user, c.xml);
        EXPECT_NE(std::find(c.rcs.begin(), c.rcs.end(), r.rc), c.rcs.end()) << r.rc << "\n" << r.report;
        if (c.reportText != nullptr) {
            EXPECT_NE(std::string::npos, r.report.find(c.reportText)) << r.report;
        }
        // Checked for each row whatever its code, so that no part of the encrypted element comes
        // back along with an error.
        EXPECT_EQ(std::string::npos, r.xml.find("secret")) << r.xml;
    }
}

// The originator's certificate named in OriginatorKeyInfo is the sender's:
// it never stands for the recipient when the decryption key is chosen.
TEST_F(XmlEnc, OriginatorIssuerSerialDoesNotNameTheRecipient)
{
    // In the second row the user is named as originator while the document is encrypted for
    // somebody else. If the originator's serial number were taken for the recipient's, the report
    // would claim a match, and that is what the last check rules out.
    struct Case {
        const char* what;
        const char* to;          // the document is encrypted for this user
        const char* originator;  // the IssuerSerial put into OriginatorKeyInfo
        const char* user;        // opened by this user
        int rc;
    };
    const Case cases[] = {
        {"originator names another user", "ec256", "rsa2", "ec256", 0},
        {"originator names the user, the recipient is another", "ec384", "ec256", "ec256", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = ours(kElement, kCiphers[2].oid, {c.to});
        ASSERT_EQ(0, r.rc) << r.report;
        const std::size_t at = r.xml.find("OriginatorKeyInfo>");
        ASSERT_NE(std::string::npos, at) << r.xml;
        std::string issuer, serial;
        m().issuerSerial(c.originator, issuer, serial);
        std::string xml = r.xml;
        // The insertion point is right behind the start tag, so the X509Data becomes the first
        // child, ahead of the ephemeral key. The first occurrence of the name followed by '>' is
        // the start tag, whatever its prefix.
        xml.insert(at + std::strlen("OriginatorKeyInfo>"),
                   "<X509Data xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><X509IssuerSerial><X509IssuerName>" +
                       issuer + "</X509IssuerName><X509SerialNumber>" + serial +
                       "</X509SerialNumber></X509IssuerSerial></X509Data>");
        const Result back = open(c.user, xml);
        EXPECT_EQ(c.rc, back.rc) << back.report;
        if (c.rc == 0) {
            EXPECT_EQ(canon(kDoc), canon(back.xml));
        } else {
            EXPECT_EQ(std::string::npos,
                      back.report.find("Certyfikat adresata odpowiada aktualnemu certyfikatowi użytkownika"))
                << back.report;
        }
    }
}

TEST_F(XmlEnc, TheSecondEntryForTheUserIsFound)
{
    const Result r = ours(kElement, kCiphers[2].oid, {"rsa2", "rsa"});
    ASSERT_EQ(0, r.rc) << r.report;
    const Result back = open("rsa", r.xml);
    ASSERT_EQ(0, back.rc) << back.report;
    EXPECT_EQ(canon(kDoc), canon(back.xml));
    // The entry for rsa2 stands first and must be passed over without being reported as a match,
    // so the message appears once.
    EXPECT_EQ(1u, count(back.report, "Certyfikat adresata odpowiada aktualnemu certyfikatowi użytkownika"));
}

}  // namespace

namespace {

// The XML context opens every selected EncryptedData, naming each in the
// report, and refuses without a decryption key.
TEST_F(XmlEnc, TheContextOpensTheSelectedEncryptedData)
{
    const Result r = ours(kElement, kCiphers[1].oid, {"rsa"}, 2, {"#xpointer(/root/*[2])", "#xpointer(/root/tail)"});
    ASSERT_EQ(0, r.rc) << r.report;
    KeyCtx k(m(), "rsa");
    MVxmlCtx xctx;
    XmlReader reader;
    ASSERT_EQ(0, reader.loadXml(r.xml.data(), static_cast<unsigned>(r.xml.size())));
    std::vector<xmlNode*> selected;
    XmlReader::findNodes(reader.getRoot(), "xmlns(e=http://www.w3.org/2001/04/xmlenc#) xpointer(//e:EncryptedData)",
                         selected);
    ASSERT_EQ(2u, selected.size());
    // These are pointers into the reader's tree, so the reader keeps its document until the
    // context has finished.
    xctx.selectedEncryptedData = selected;
    // Without the flag the call returns 25 and must leave the selection and the tree alone,
    // because the same selection is used again after the flag has been restored.
    k.ctx.keyManager.keyFlags &= ~KMF_DEC_KEY;
    EXPECT_EQ(25, xctx.decrypt(&k.ctx));
    k.ctx.keyManager.keyFlags |= KMF_DEC_KEY;
    EXPECT_EQ(0, xctx.decrypt(&k.ctx)) << xmltest::reportOf(k.ctx);
    // The selected elements have been replaced in the tree, so the pointers would no longer refer
    // to anything in it; an empty list shows that they were dropped.
    EXPECT_TRUE(xctx.selectedEncryptedData.empty());
    EXPECT_EQ(canon(kDoc), canon(saved(reader.getRoot())));
    EXPECT_EQ(2u, count(xmltest::reportOf(k.ctx), "<XPath>"));
    reader.freeDoc();
}

}  // namespace

namespace {

// xmlsec1's encryption of the <p:secret> element for `user`, the
// EncryptedKey's KeyInfo as `keyInfo` (empty: none at all).
std::string xmlsecFor(const suitetest::ScratchDir& dir, const std::string& certFile, const std::string& keyInfo)
{
    // The key info is inserted between EncryptionMethod and CipherData, its place in the schema.
    // Empty elements in it, such as X509Certificate or X509SKI, are filled by xmlsec1 from the
    // certificate it encrypts to.
    suitetest::writeFile(dir.file("doc.xml"), std::string(kDoc));
    suitetest::writeFile(
        dir.file("tmpl.xml"),
        "<EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\" "
        "Type=\"http://www.w3.org/2001/04/xmlenc#Element\"><EncryptionMethod "
        "Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes256-cbc\"/><KeyInfo "
        "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><EncryptedKey xmlns=\"http://www.w3.org/2001/04/xmlenc#\">"
        "<EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#rsa-1_5\"/>" +
            keyInfo + "<CipherData><CipherValue/></CipherData></EncryptedKey></KeyInfo><CipherData><CipherValue/>"
                      "</CipherData></EncryptedData>");
    std::string log;
    EXPECT_TRUE(suitetest::run(dir,
                               "xmlsec1 --encrypt --pubkey-cert-pem " + certFile +
                                   " --session-key aes-256 --xml-data doc.xml --node-xpath /root/*[2] --output enc.xml "
                                   "tmpl.xml",
                               log))
        << log;
    return suitetest::readFile<std::string>(dir.file("enc.xml"));
}

// Recipients named as xmlsec1 names them: by certificate, by subject key
// identifier (the extension, or the key's SHA-1 where the user's certificate
// has none), or not at all (each of the user's keys is tried).
TEST_F(XmlEnc, XmlsecRecipientFormsAreMatched)
{
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
    const std::string cert = "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><X509Data><X509Certificate/>"
                             "</X509Data></KeyInfo>";
    const std::string ski =
        "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><X509Data><X509SKI/></X509Data></KeyInfo>";
    const std::string emptyKeyInfo = "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>";
    // The row separates the certificate encrypted to from the one held by the user, because they
    // may share a key and still be different certificates. keyInfo is a reference, so the strings
    // it refers to must live as long as the table; this is why the empty one has a name of its
    // own.
    struct Case {
        const char* name;
        const std::string& keyInfo;
        const char* to;    // xmlsec1 encrypts to this certificate
        const char* user;  // the key manager holds this certificate and its key
        int rc;
    };
    const std::string none;
    // The rows for rsaski show how identifiers are compared. Its extension is not the hash of the
    // key. A user with the same certificate matches it by the extension. The user rsanoski has the
    // same key but no extension, so the key's SHA-1 is compared, differs, and the result is 20
    // although the key would fit.
    const Case cases[] = {
        {"certificate", cert, "rsa", "rsa", 0},
        {"certificate of another key", cert, "rsa2", "rsa", 20},
        // Same key, another certificate: a certificate names itself only.
        {"another certificate of the key", cert, "rsa", "rsanoski", 20},
        // The issuer and serial number of the user's certificate, another key.
        {"certificate with the user's issuer and serial", cert, "rsaclone", "rsa", 20},
        {"SKI extension", ski, "rsa", "rsa", 0},
        {"SKI as the key's hash, user certificate without the extension", ski, "rsa", "rsanoski", 0},
        {"SKI extension not the hash", ski, "rsaski", "rsaski", 0},
        {"SKI extension not the hash, user certificate without it", ski, "rsaski", "rsanoski", 20},
        {"SKI of another key", ski, "rsa2", "rsa", 20},
        {"empty KeyInfo", emptyKeyInfo, "rsa", "rsa", 0},
        {"no KeyInfo", none, "rsa", "rsa", 0},
        {"no KeyInfo, another key", none, "rsa2", "rsa", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string enc = xmlsecFor(dir, m().file(std::string(c.to) + ".crt"), c.keyInfo);
        ASSERT_NE(std::string::npos, enc.find("EncryptedKey")) << enc;
        const Result r = open(c.user, enc);
        EXPECT_EQ(c.rc, r.rc) << r.report;
        if (c.rc == 0) {
            EXPECT_EQ(canon(kDoc), canon(r.xml));
        } else {
            // A refusal must come before the session key is opened, not from a later step.
            EXPECT_EQ(std::string::npos, r.report.find("Klucz sesyjny został poprawnie odszyfrowany")) << r.report;
        }
    }
}

// A stated certificate or identifier that cannot be read names no key; the
// entry is not tried with the user's keys as an unnamed one would be.
TEST_F(XmlEnc, UnreadableRecipientNamesAreNotGuessed)
{
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
    // The document is encrypted for the very key the user holds, and with an empty KeyInfo it
    // opens, as the table above shows. The code 20 below is therefore caused by the name that is
    // put in and not by the key.
    const std::string enc = xmlsecFor(dir, m().file("rsa.crt"),
                                      "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>");
    const std::string empty = "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>";
    for (const char* x509 : {"<X509Certificate>MIIB</X509Certificate>", "<X509SKI>!!</X509SKI>",
                             "<X509SKI>AAAA</X509SKI>", "<X509SubjectName>CN=rsa-user</X509SubjectName>"}) {
        SCOPED_TRACE(x509);
        const std::string named = replaced(enc, empty,
                                           "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><X509Data>" +
                                               std::string(x509) + "</X509Data></KeyInfo>");
        const Result r = open("rsa", named);
        EXPECT_EQ(20, r.rc) << r.report;
    }
}

}  // namespace

namespace {

// The encrypted element carries its own namespace declaration and an Id attribute, so it can be
// named by that identifier.
const char kIdDoc[] =
    "<?xml version=\"1.0\"?>\n<root><a>one</a><p:secret xmlns:p=\"urn:p\" Id=\"s\">two<b>three</b></p:secret>"
    "<tail>z</tail></root>";

// "#s" and "#xpointer(id('s'))" name the same element to encrypt; xmlsec1
// opens what we wrote.
TEST_F(XmlEnc, IdReferencesNameTheSameElementToEncrypt)
{
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
    for (const char* uri : {"#s", "#xpointer(id('s'))", "#xpointer(id(\"s\"))"}) {
        SCOPED_TRACE(uri);
        const Result r = ours(kElement, kCiphers[0].oid, {"rsa"}, 2, {uri}, Hkdf{}, kIdDoc);
        ASSERT_EQ(0, r.rc) << r.report;
        // The element's text as written, which Base64 (no '<') cannot hold by chance.
        EXPECT_EQ(std::string::npos, r.xml.find("two<b>three")) << r.xml;
        // The neighbouring element must still be readable, which shows that the reference selected
        // one element and not the whole document.
        EXPECT_NE(std::string::npos, r.xml.find("<a>one</a>")) << r.xml;
        std::string plain;
        ASSERT_TRUE(xmlsecDecrypt("rsa", r.xml, plain)) << plain;
        EXPECT_EQ(canon(kIdDoc), canon(plain));
    }
    for (const char* uri : {"#nosuch", "#xpointer(id('nosuch'))"}) {
        SCOPED_TRACE(uri);
        // An identifier that is not in the document gives the error for an invalid pointer;
        // nothing is encrypted in its stead.
        EXPECT_EQ(xmlcode::kInvPointer, ours(kElement, kCiphers[0].oid, {"rsa"}, 2, {uri}, Hkdf{}, kIdDoc).rc);
    }
}

// An EncryptedKey kept apart from the EncryptedData and named by a
// ds:RetrievalMethod, in either form of same-document reference.
TEST_F(XmlEnc, RetrievalMethodFindsTheEncryptedKeyById)
{
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
    const std::string enc =
        xmlsecFor(dir, m().file("rsa.crt"),
                  "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><X509Data><X509Certificate/></X509Data>"
                  "</KeyInfo>");
    const std::size_t from = enc.find("<EncryptedKey");
    const std::string endTag = "</EncryptedKey>";
    const std::size_t to = enc.find(endTag);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << enc;
    // The key is cut out with its end tag and gets an Id. It needs no further change to stand
    // elsewhere, because it declares its namespace itself.
    std::string key = enc.substr(from, to + endTag.size() - from);
    key.insert(std::strlen("<EncryptedKey"), " Id=\"ek\"");
    struct Case {
        const char* uri;
        const char* type;
        int rc;
    };
    // Type is optional, but if present it has to name an EncryptedKey: the last row points to the
    // right element with another type and is refused. An identifier without an element is refused
    // with the same code.
    const Case cases[] = {
        {"#ek", " Type=\"http://www.w3.org/2001/04/xmlenc#EncryptedKey\"", 0},
        {"#xpointer(id('ek'))", " Type=\"http://www.w3.org/2001/04/xmlenc#EncryptedKey\"", 0},
        {"#ek", "", 0},
        {"#other", "", 89},
        {"#ek", " Type=\"http://www.w3.org/2000/09/xmldsig#X509Data\"", 89},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.uri) + c.type);
        std::string xml = enc;
        // The offsets were taken from enc and hold for the fresh copy. The position of <tail> is
        // searched for afterwards, since the replacement has changed the length. The key thus ends
        // up outside the EncryptedData, as a sibling of it.
        xml.replace(from, to + endTag.size() - from,
                    std::string("<RetrievalMethod URI=\"") + c.uri + "\"" + c.type + "/>");
        const std::size_t tail = xml.find("<tail>");
        ASSERT_NE(std::string::npos, tail);
        xml.insert(tail, key);
        const Result r = open("rsa", xml);
        EXPECT_EQ(c.rc, r.rc) << r.report;
        if (c.rc == 0) {
            EXPECT_NE(std::string::npos, r.xml.find("three &amp; four")) << r.xml;
        }
    }
    // The same key named many times is read once; past a bound the
    // document is refused before anything is decrypted.
    std::string many;
    for (int i = 0; i < 17; ++i)
        many += "<RetrievalMethod URI=\"#ek\"/>";
    for (int n : {16, 17}) {
        SCOPED_TRACE(n);
        std::string xml = enc;
        // The 17 entries are equally long, so size / 17 * n cuts off exactly n of them.
        xml.replace(from, to + endTag.size() - from, many.substr(0, many.size() / 17 * n));
        xml.insert(xml.find("<tail>"), key);
        const Result r = open("rsa", xml);
        EXPECT_EQ(n == 16 ? 0 : 89, r.rc) << r.report;
        // Sixteen references to one key leave a single recipient entry in the report. With
        // seventeen there is none, which shows that the refusal came before the key was looked at.
        EXPECT_EQ(n == 16 ? 1u : 0u, count(r.report, "<DaneOAdresacie")) << r.report;
    }
}

}  // namespace

namespace {

// A SoftHSM token holding two RSA keys with their certificates, for the user
// whose decryption key is the first.
class XmlEncToken : public XmlEnc {
protected:
    static constexpr const char* kModule = "/usr/lib/softhsm/libsofthsm2.so";

    void SetUp() override
    {
        // The override replaces the check of the shared material, so it is called explicitly; the
        // commands below need files from it.
        XmlEnc::SetUp();
        SUITE_NEED_PATH(kModule, "softhsm2");
        SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
        SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
        SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
        // The token directory must exist before softhsm2-util runs, since the configuration
        // written next points to it.
        ASSERT_EQ(0, ::mkdir(token.file("tokens").c_str(), 0700));
        suitetest::writeFile(token.file("softhsm2.conf"), "directories.tokendir = " + token.path() +
                                                               "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
        // Both variables must be set before the tools and the PKCS#11 library run, because they
        // look up their configuration through the environment. They stay in force as long as the
        // fixture object holds them, so the library used in the test sees the same token.
        conf_.reset(new suitetest::EnvScope("SOFTHSM2_CONF", token.file("softhsm2.conf").c_str()));
        home_.reset(new suitetest::EnvScope("HOME", token.path().c_str()));
        const std::string tool = std::string("pkcs11-tool --module ") + kModule + " --login --pin 1234 ";
        std::string log;
        ASSERT_TRUE(suitetest::run(token, "softhsm2-util --init-token --free --label enc --so-pin 12345678 --pin 1234",
                                   log))
            << log;
        // The private keys stay in the token, so the public key is read out and a certificate is
        // issued for it. The request of rsa serves as a carrier: -force_pubkey puts the token's
        // public key in place of the one in the request, and -subj replaces its name.
        for (const char* id : {"01", "02"}) {
            const std::string i(id);
            ASSERT_TRUE(suitetest::run(
                token,
                tool + "--keypairgen --key-type rsa:2048 --id " + i + " --label k" + i + " && " + tool +
                    "--read-object --type pubkey --id " + i + " -o pub" + i + ".der && openssl pkey -pubin -inform DER "
                    "-in pub" + i + ".der -out pub" + i + ".pem && openssl x509 -req -in " + m().file("rsa.csr") +
                    " -CA " + m().file("ca.crt") + " -CAkey " + m().file("ca.key") + " -days 30 -force_pubkey pub" +
                    i + ".pem -subj /CN=token" + i + " -extfile " + m().file("ext.cnf") + " -outform DER -out cert" +
                    i + ".der",
                log))
                << log;
        }
        // Handles left from earlier use are dropped, so that the library is loaded again under the
        // configuration set above and finds the new token.
        PKCS11Device::unloadHandles();
    }
    void TearDown() override
    {
        // The context uses the library, so it goes first and the handles are released after it.
        ctx.reset();
        PKCS11Device::unloadHandles();
    }

    std::shared_ptr<SignedCertificate> tokenCert(const std::string& id) const
    {
        const Bytes der = suitetest::readFile(token.file("cert" + id + ".der"));
        auto c = std::make_shared<SignedCertificate>();
        EXPECT_EQ(static_cast<long>(der.size()),
                  c->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0));
        return c;
    }

    // The context of a token profile: the decryption key is the first token
    // key, both certificates are the user's, the decryption PIN is at hand.
    KeyManager& tokenUser()
    {
        // The steps build on each other: the profile is set up in the configuration first, then
        // the key manager is initialised from it, then the device, then its slots. The
        // certificates and flags are assigned last.
        ctx.reset(new MRVctx);
        std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS11));
        EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("XML_ENC_TOKEN")));
        EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB, std::string(kModule)));
        std::string keep(8, '\0');
        EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, keep));
        ctx->cfgManager.init(ctx.get());
        // The profile is given up by the unique_ptr here and belongs to the configuration manager
        // from then on.
        EXPECT_EQ(0, ctx->cfgManager.setup(p.release(), false));
        KeyManager& km = ctx->keyManager;
        EXPECT_EQ(0, km.init(ctx.get()));
        EXPECT_EQ(0, km.deviceInit());
        EXPECT_EQ(0, km.pkcs11Dev.initSlots(1));
        std::string label("enc");
        // PKCS#11 defines a token label as 32 characters padded with blanks and without a
        // terminating zero, so "enc" is followed by 29 spaces to compare equal. Both descriptions
        // name the same token.
        label.resize(32, ' ');
        std::strcpy(km.decTokenDesc, label.c_str());
        std::strcpy(km.sgnTokenDesc, label.c_str());
        km.signCert = km.encCert = tokenCert("01");
        // Both token certificates are known as the user's, but just the first is set as the
        // decryption certificate and has its key identifier registered. That leaves the second one
        // as something to guess with.
        km.userCerts.AddTail(new SignedCertificate(*tokenCert("01")));
        km.userCerts.AddTail(new SignedCertificate(*tokenCert("02")));
        km.keyFlags |= KMF_DEC_KEY;
        km.encKeyIds = {std::vector<unsigned char>{0x01}};
        EXPECT_TRUE(ctx->setPIN(2, "1234", 4));
        return km;
    }

    suitetest::ScratchDir token;
    std::unique_ptr<MRVctx> ctx;

private:
    std::unique_ptr<suitetest::EnvScope> conf_, home_;
};

// An entry that names no recipient is tried with each of the user's token
// certificates; a guess that fails leaves the decryption certificate as it
// was, so that what follows uses the user's own.
TEST_F(XmlEncToken, FailedGuessKeepsTheDecryptionCertificate)
{
    // The document is encrypted for a key that is not in the token and names no recipient. Both
    // token certificates are therefore tried, and both attempts have to fail.
    const std::string enc = xmlsecFor(dir, m().file("rsa.crt"), std::string());
    ASSERT_NE(std::string::npos, enc.find("EncryptedKey")) << enc;
    KeyManager& km = tokenUser();
    // A separate object read from the file, so the comparison at the end is by content and would
    // notice if the key manager had been given another certificate.
    const std::shared_ptr<SignedCertificate> own = tokenCert("01");
    XmlReader reader;
    ASSERT_EQ(0, reader.loadXml(enc.data(), static_cast<unsigned>(enc.size())));
    xmlNode* data = xmltest::findElement(reader.getRoot(), "EncryptedData");
    ASSERT_NE(nullptr, data);
    xmlNode* out = nullptr;
    // SoftHSM answers a padding that does not open with a general error: the
    // code is that of a failed card operation.
    EXPECT_GT(XmlEncCreator::decrypt(ctx.get(), &out, data), 10) << xmltest::reportOf(*ctx);
    EXPECT_EQ(2u, count(xmltest::reportOf(*ctx), "Certyfikat adresata odpowiada aktualnemu certyfikatowi"))
        << "each token certificate is tried once";
    ASSERT_TRUE(km.encCert != nullptr);
    EXPECT_TRUE(*km.encCert == *own) << "the decryption certificate was switched to a failed guess";
    // The text is looked for as markup, with its '<', which cannot occur in Base64, so a hit would
    // mean real plaintext in the tree.
    EXPECT_EQ(std::string::npos, saved(reader.getRoot()).find("two<b>three")) << "nothing was decrypted";
    reader.freeDoc();
}

}  // namespace
