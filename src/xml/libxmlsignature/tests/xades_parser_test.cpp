// Reading XAdES qualifying properties: a table of hand-made properties with
// the code and report line each fault gives (and the forms the accepted ones
// have), IssuerSerialV2 against openssl-made encodings, and the peer
// direction: an xmlsec1 XML-DSig signature is form 3, a XAdES-BES template the
// test fills and xmlsec1 signs is form 4 and names its signer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Base64.h"
#include "File.h"
#include "MemFile.h"
#include "xadesparser.h"
#include "xmlctx.h"
#include "xmlmisc.h"
#include "xmltest_util.h"

namespace {

using suitetest::Bytes;

// The prefix xades is bound to one of these strings at run time, so the same fragment can be read
// as 1.3.2 or as 1.1.1. XadesPeer also builds xmlsec1's argument from kV132, so the closing # has
// to stay.
const std::string kV132 = "http://uri.etsi.org/01903/v1.3.2#";
const std::string kV111 = "http://uri.etsi.org/01903/v1.1.1#";
const std::string kDs = "http://www.w3.org/2000/09/xmldsig#";

// Encodes in one call and is used for digests, token text and DER. The constants below call it
// during static initialisation, which runs in the order of definition within a file, so they have
// to stay below what they use.
std::string b64(const std::string& data)
{
    // Room for the padded Base64 text plus four spare characters: 32 octets give 4 * 11 + 4 = 48
    // for 44 characters of text, and 5 octets give 4 * 2 + 4 = 12 for 8.
    std::string text(4 * ((data.size() + 2) / 3) + 4, '\0');
    const long n = base64_encode_buffer(reinterpret_cast<const unsigned char*>(data.data()),
                                        static_cast<long>(data.size()), &text[0]);
    // Cuts the spare characters off. A count of zero or less leaves an empty string, so an
    // encoding failure shows as empty element content and not as NUL octets inside the XML.
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

// The digest value is 32 octets long, the size of a SHA-256 digest. The row with a short
// certificate digest puts 5 octets under the same method and is refused. Both elements are in the
// ds namespace, which is the 1.3.2 form; the 1.1.1 tests rename their prefixes.
const std::string kSha256Digest = "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
                                  "<ds:DigestValue>" + b64(std::string(32, 'x')) + "</ds:DigestValue>";
const std::string kCert = "<xades:Cert><xades:CertDigest>" + kSha256Digest +
                          "</xades:CertDigest><xades:IssuerSerial><ds:X509IssuerName>CN=ca</ds:X509IssuerName>"
                          "<ds:X509SerialNumber>12</ds:X509SerialNumber></xades:IssuerSerial></xades:Cert>";
// The smallest content the table below accepts with an empty report. Faulty rows depart from it in
// one place, so a change here moves the base of nearly the whole table.
const std::string kSigned = "<xades:SignedProperties Id=\"SP\"><xades:SignedSignatureProperties>"
                            "<xades:SigningTime>2026-01-02T03:04:05Z</xades:SigningTime><xades:SigningCertificate>" +
                            kCert + "</xades:SigningCertificate></xades:SignedSignatureProperties></xades:SignedProperties>";
// The content is the plain word "token", not a DER structure. The rows that use it still expect
// code 0 and form 5, so reading the properties must not depend on decoding the token.
const std::string kTimeStamp = "<xades:EncapsulatedTimeStamp>" + b64("token") + "</xades:EncapsulatedTimeStamp>";

// The outcome of one parse. A code of 0 means nothing was thrown, -1 that the XML text itself did
// not load, and other values come from the MrvApiException. The form stays 0 when parsing throws,
// because it is asked for afterwards.
struct Parsed {
    int code = 0;
    std::string report;
    XadesProperties properties;
    int form = 0;
};

// Parses `qp` (the QualifyingProperties element with its content) as the
// properties of a signature with Id "S".
// `before` goes into the signature ahead of the object.
void parse(const std::string& qp, const std::string& ns, Parsed& out, const std::string& before = "")
{
    // Both prefixes are declared here, on the Signature, so the fragments passed in use ds: and
    // xades: without declaring them. A fragment that needs a further namespace, like the 1.4.1
    // time-stamp row, has to declare it itself.
    const std::string xml = "<ds:Signature xmlns:ds=\"" + kDs + "\" xmlns:xades=\"" + ns + "\" Id=\"S\">" + before +
                            "<ds:Object>" + qp + "</ds:Object></ds:Signature>";
    xmltest::LoadedDoc d(xml);
    // No row expects -1, so a typing mistake in a fragment fails its row and is not taken for a
    // refusal by the parser.
    if (d.root() == nullptr) {
        out.code = -1;
        return;
    }
    MVxmlDocs docs(true);
    // processSignature() is not run on this object, so the three fields below are filled by hand.
    // The Id has to equal the one written into the XML: Target "#S" is compared with it, and
    // another value would put a report line into the rows that expect none.
    XmlSigParser sig(nullptr, d.root(), docs, false, false);
    sig.signatureId = "S";
    sig.etsiNamespace = ns;
    sig.xades111 = ns == kV111;
    MRVctx ctx;
    try {
        // The order matters: form() judges the properties that parse() has just filled, and a
        // throw from parse() skips it.
        XadesPropertiesParser::parse(&ctx, sig, xmltest::findElement(d.root(), "QualifyingProperties"), out.properties);
        out.form = XadesPropertiesParser::form(sig, &out.properties);
    } catch (const MrvApiException& e) {
        // Other exception types are not caught here; they leave parse() and make the test fail
        // instead of passing as a refusal code.
        out.code = e.getCode();
    }
    // Taken after the handler, so the lines written before a throw are included. The refusal rows
    // depend on this, since they check both the code and the text.
    out.report = xmltest::reportOf(ctx);
}

// For the single checks outside the tables, where the report and the form are not looked at. A
// code of 0 here says that both parse() and form() came back without throwing.
int parseCode(const std::string& qp, const std::string& ns)
{
    Parsed p;
    parse(qp, ns, p);
    return p.code;
}

// The default target fits the Id that parse() writes. The target goes in as given, # included,
// which lets rows pass "S" or "#T"; the row with no Target attribute at all has to spell the
// element out.
std::string qp(const std::string& content, const std::string& target = "#S")
{
    return "<xades:QualifyingProperties Target=\"" + target + "\">" + content + "</xades:QualifyingProperties>";
}

// Puts complete signed properties in front, so that under 1.3.2 a refusal can be put down to the
// unsigned content given. The digests inside are ds: elements, which 1.1.1 refuses.
std::string unsignedOf(const std::string& usp)
{
    return kSigned + "<xades:UnsignedProperties><xades:UnsignedSignatureProperties>" + usp +
           "</xades:UnsignedSignatureProperties></xades:UnsignedProperties>";
}

TEST(XadesParser, PropertiesTable)
{
    // The form is compared just for rows with code 0, so the 0 in the refusal rows is a filler.
    struct Row {
        const char* what;
        std::string qp;
        std::string ns;
        int code;
        const char* reportPart;  // null: no report at all
        int form;
    };
    // The opening and closing halves around hand-made signed signature properties. Rows put their
    // content between them, and both must be used together or the document will not load.
    const std::string ssp = "<xades:SignedProperties Id=\"SP\"><xades:SignedSignatureProperties>";
    const std::string sspEnd = "</xades:SignedSignatureProperties></xades:SignedProperties>";
    // A Target with a wrong value is reported yet accepted, while a missing Target is refused with
    // 89. Empty values and revocation reference containers are enough for form 9, but an empty
    // CompleteCertificateRefs is refused. A time-stamp in C14N 1.1 has a code of its own, 137. The
    // accepted forms step up with the content: 4 without unsigned properties, 5 with a signature
    // time-stamp, 9 with the long-form containers, 12 with an archive time-stamp.
    const Row rows[] = {
        {"BES", qp(kSigned), kV132, 0, nullptr, 4},
        {"Target without #", qp(kSigned, "S"), kV132, 0, "błędna wartość atrybutu Target", 4},
        {"Target naming another signature", qp(kSigned, "#T"), kV132, 0, "nie wskazuje na weryfikowany podpis", 4},
        {"no Target", "<xades:QualifyingProperties>" + kSigned + "</xades:QualifyingProperties>", kV132, 89,
         "atrybut Target", 0},
        {"no SignedProperties Id",
         qp("<xades:SignedProperties><xades:SignedSignatureProperties/></xades:SignedProperties>"), kV132, 89,
         "brak atrybutu Id", 0},
        {"two SigningTime",
         qp(ssp + "<xades:SigningTime>2026-01-02T03:04:05Z</xades:SigningTime><xades:SigningTime>2026-01-02T03:04:05Z"
                  "</xades:SigningTime>" + sspEnd),
         kV132, 89, "etsi:SigningTime", 0},
        {"SigningCertificate without Cert",
         qp(ssp + "<xades:SigningCertificate><xades:Other/></xades:SigningCertificate>" + sspEnd), kV132, 89,
         "etsi:SigningCertificate", 0},
        {"SigningCertificate empty", qp(ssp + "<xades:SigningCertificate/>" + sspEnd), kV132, 89,
         "etsi:SigningCertificate", 0},
        {"no SigningCertificate",
         qp(ssp + "<xades:SigningTime>2026-01-02T03:04:05Z</xades:SigningTime>" + sspEnd), kV132, 89,
         "brak elementu etsi:SigningCertificate", 0},
        {"short certificate digest",
         qp(ssp + "<xades:SigningCertificate><xades:Cert><xades:CertDigest><ds:DigestMethod Algorithm=\"http://"
                  "www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue>" + b64("short") +
            "</ds:DigestValue></xades:CertDigest></xades:Cert></xades:SigningCertificate>" + sspEnd),
         kV132, 89, "etsi:SigningCertificate", 0},
        {"element outside the schema", qp(ssp + "<xades:Unknown/>" + sspEnd), kV132, 89, "spoza schematu", 0},
        {"1.1.1 with ds:DigestMethod", qp(kSigned), kV111, 89, "etsi:SigningCertificate", 0},
        {"empty long-form containers",
         qp(unsignedOf("<xades:CertificateValues/><xades:RevocationValues/><xades:CompleteRevocationRefs/>")), kV132,
         0, nullptr, 9},
        {"T", qp(unsignedOf("<xades:SignatureTimeStamp>" + kTimeStamp + "</xades:SignatureTimeStamp>")), kV132, 0,
         nullptr, 5},
        {"A (1.4.1)",
         qp(unsignedOf("<a:ArchiveTimeStamp xmlns:a=\"http://uri.etsi.org/01903/v1.4.1#\"><xades:EncapsulatedTimeStamp>" +
                       b64("t") + "</xades:EncapsulatedTimeStamp></a:ArchiveTimeStamp>")),
         kV132, 0, nullptr, 12},
        {"time-stamp in C14N 1.1",
         qp(unsignedOf("<xades:SignatureTimeStamp><ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2006/12/"
                       "xml-c14n11\"/>" + kTimeStamp + "</xades:SignatureTimeStamp>")),
         kV132, 137, "etsi:SignatureTimeStamp", 0},
        {"two CertificateValues", qp(unsignedOf("<xades:CertificateValues/><xades:CertificateValues/>")), kV132, 89,
         "etsi:CertificateValues", 0},
        {"empty CompleteCertificateRefs", qp(unsignedOf("<xades:CompleteCertificateRefs/>")), kV132, 89,
         "etsi:CompleteCertificateRefs", 0},
        {"counter-signature without signature", qp(unsignedOf("<xades:CounterSignature/>")), kV132, 89,
         "etsi:CounterSignature", 0},
    };
    for (const Row& r : rows) {
        Parsed p;
        parse(r.qp, r.ns, p);
        EXPECT_EQ(r.code, p.code) << r.what;
        // A null reportPart is a check of its own: the report must be empty, so a new warning on
        // an accepted signature fails here.
        if (r.reportPart == nullptr) {
            EXPECT_EQ("", p.report) << r.what;
        } else {
            // A search for a part of the report, so the wording around it may change. The whole
            // report is printed when the part is not found.
            EXPECT_NE(std::string::npos, p.report.find(r.reportPart)) << r.what << ": " << p.report;
        }
        if (r.code == 0) {
            EXPECT_EQ(r.form, p.form) << r.what;
        }
    }
    // A 1.1.1 signature with its own DigestMethod is read.
    std::string v111 = kSigned;
    // The prefix is replaced in place: "<ds:DigestValue>" becomes "<xades:DigestValue>", and the
    // closing tag follows in the next round. Searching again from the same position ends, because
    // the new text has "es:" before the local name and no longer matches "ds:". In kSigned this
    // makes three replacements, one for the empty method element and two for the value.
    for (const char* n : {"ds:DigestMethod", "ds:DigestValue"}) {
        for (std::size_t at = v111.find(n); at != std::string::npos; at = v111.find(n, at))
            v111.replace(at, 2, "xades");
    }
    // The counterpart of the row "1.1.1 with ds:DigestMethod": the same properties pass once the
    // two digest elements are in the XAdES namespace, so that row's refusal is due to the
    // namespace alone.
    EXPECT_EQ(0, parseCode(qp(v111), kV111));
    EXPECT_EQ(89, parseCode(qp(unsignedOf("<xades:CompleteCertificateRefs/>")), kV111));
}

// What a 1.1.1 signature may not carry, and what its signature time-stamp
// must name: exactly the signature value, in C14N 1.0, as DER.
TEST(XadesParser, V111Refusals)
{
    // A copy with the digest elements moved to the XAdES namespace, as in the test above. With the
    // ds: form the signed properties would be refused first, and the rows would never reach the
    // unsigned property they are about.
    std::string signedV111 = kSigned;
    for (const char* n : {"ds:DigestMethod", "ds:DigestValue"}) {
        for (std::size_t at = signedV111.find(n); at != std::string::npos; at = signedV111.find(n, at))
            signedV111.replace(at, 2, "xades");
    }
    // Does the work of unsignedOf() for 1.1.1. That function cannot serve here, since it always
    // starts with kSigned and its ds: digests.
    auto usp = [&](const std::string& content) {
        return qp(signedV111 + "<xades:UnsignedProperties><xades:UnsignedSignatureProperties>" + content +
                  "</xades:UnsignedSignatureProperties></xades:UnsignedProperties>");
    };
    // The one transform list that is accepted in a HashDataInfo here: a single C14N 1.0 step.
    // Further down, exclusive C14N and the same algorithm given twice are both refused.
    const std::string c14n = "<ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                             "</ds:Transforms>";
    auto stamp = [&](const std::string& inner) {
        return usp("<xades:SignatureTimeStamp>" + inner + "</xades:SignatureTimeStamp>");
    };
    // The Id "V" is what the HashDataInfo elements point at. parse() places this ahead of the
    // ds:Object, so the signature has a value element for the reference to reach.
    const std::string value = "<ds:SignatureValue Id=\"V\">AAAA</ds:SignatureValue>";
    // The field `before` holds the SignatureValue for the row. It varies because one row needs a
    // value without an Id, so that "#V" finds nothing to name.
    struct Row {
        const char* what;
        std::string qp;
        std::string before;
        int code;
        const char* reportPart;
        int form;
    };
    // The first two rows are accepted and show that the transform list may be left out. The
    // time-stamp rows after them change one thing each: the element named, the Id, the number of
    // HashDataInfo elements, the kind of reference, the transforms or the encoding. The last four
    // carry properties that are refused in 1.1.1 whatever they contain; three of them are empty
    // containers, which 1.3.2 reads as form 9.
    const Row rows[] = {
        {"T naming the value in C14N", stamp("<xades:HashDataInfo URI=\"#V\">" + c14n +
                                             "</xades:HashDataInfo>" + kTimeStamp),
         value, 0, nullptr, 5},
        {"T naming the value, no transforms", stamp("<xades:HashDataInfo URI=\"#V\"/>" + kTimeStamp), value, 0,
         nullptr, 5},
        {"T naming another element", stamp("<xades:HashDataInfo URI=\"#S\"/>" + kTimeStamp), value, 89,
         "etsi:SignatureTimeStamp", 0},
        {"T on a value without Id", stamp("<xades:HashDataInfo URI=\"#V\"/>" + kTimeStamp),
         "<ds:SignatureValue>AAAA</ds:SignatureValue>", 89, "etsi:SignatureTimeStamp", 0},
        {"T with two HashDataInfo",
         stamp("<xades:HashDataInfo URI=\"#V\"/><xades:HashDataInfo URI=\"#V\"/>" + kTimeStamp), value, 89,
         "etsi:SignatureTimeStamp", 0},
        {"T without HashDataInfo", stamp(kTimeStamp), value, 89, "etsi:SignatureTimeStamp", 0},
        {"T with a 1.3.2 Include", stamp("<xades:Include URI=\"#V\"/>" + kTimeStamp), value, 89,
         "etsi:SignatureTimeStamp", 0},
        {"T in exclusive C14N",
         stamp("<xades:HashDataInfo URI=\"#V\"><ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/2001/10/"
               "xml-exc-c14n#\"/></ds:Transforms></xades:HashDataInfo>" + kTimeStamp),
         value, 89, "etsi:SignatureTimeStamp", 0},
        {"T with a second transform",
         stamp("<xades:HashDataInfo URI=\"#V\"><ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/TR/2001/"
               "REC-xml-c14n-20010315\"/><ds:Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
               "</ds:Transforms></xades:HashDataInfo>" + kTimeStamp),
         value, 89, "etsi:SignatureTimeStamp", 0},
        {"T as BER", stamp("<xades:HashDataInfo URI=\"#V\"/><xades:EncapsulatedTimeStamp Encoding=\"http://uri.etsi."
                           "org/01903/v1.2.2#BER\">" + b64("token") + "</xades:EncapsulatedTimeStamp>"),
         value, 89, "etsi:SignatureTimeStamp", 0},
        {"archive time-stamp", usp("<xades:ArchiveTimeStamp>" + kTimeStamp + "</xades:ArchiveTimeStamp>"), value, 89,
         "etsi:ArchiveTimeStamp", 0},
        {"certificate values", usp("<xades:CertificateValues/>"), value, 89, "etsi:CertificateValues", 0},
        {"revocation values", usp("<xades:RevocationValues/>"), value, 89, "etsi:RevocationValues", 0},
        {"revocation references", usp("<xades:CompleteRevocationRefs/>"), value, 89, "etsi:CompleteRevocationRefs",
         0},
    };
    for (const Row& r : rows) {
        Parsed p;
        parse(r.qp, kV111, p, r.before);
        EXPECT_EQ(r.code, p.code) << r.what << ": " << p.report;
        // Unlike in PropertiesTable, a null reportPart asks nothing of the report here; the
        // accepted rows are judged by code and form.
        if (r.reportPart != nullptr) {
            EXPECT_NE(std::string::npos, p.report.find(r.reportPart)) << r.what << ": " << p.report;
        }
        if (r.code == 0) {
            EXPECT_EQ(r.form, p.form) << r.what;
        }
    }
    // The same BER token is read in a 1.3.2 signature.
    EXPECT_EQ(0, parseCode(qp(unsignedOf("<xades:SignatureTimeStamp><xades:EncapsulatedTimeStamp Encoding=\"http://"
                                         "uri.etsi.org/01903/v1.2.2#BER\">" + b64("token") +
                                         "</xades:EncapsulatedTimeStamp></xades:SignatureTimeStamp>")),
                           kV132));
}

TEST(XadesParser, IssuerSerialV2AgainstOpensslEncodings)
{
    // Holds c.cnf and c.der, which each row overwrites. The files are not shared with other tests.
    suitetest::ScratchDir dir;
    // The structures are written as openssl configuration text, so the expected encoding comes
    // from a tool other than the code under test.
    struct Row {
        const char* what;
        const char* asn1;  // openssl asn1parse -genconf text
        int code;
    };
    // EXP:4 is the explicit tag [4] that GeneralName uses for directoryName, and IMP:1 the
    // implicit [1] of rfc822Name. A well-formed name of the wrong kind gives 73, whereas a second
    // name or a missing serial gives 89, so callers can tell an unsupported name from a broken
    // structure.
    const Row rows[] = {
        {"directoryName", "asn1=SEQUENCE:is\n[is]\nnames=SEQUENCE:gns\nserial=INTEGER:0x1234\n[gns]\n"
                          "dn=EXP:4,SEQUENCE:name\n[name]\nrdn=SET:rdn\n[rdn]\nattr=SEQUENCE:cn\n[cn]\n"
                          "oid=OID:commonName\nv=UTF8:ca\n", 0},
        {"rfc822Name", "asn1=SEQUENCE:is\n[is]\nnames=SEQUENCE:gns\nserial=INTEGER:5\n[gns]\n"
                       "mail=IMP:1,IA5STRING:a@b\n", 73},
        {"two names", "asn1=SEQUENCE:is\n[is]\nnames=SEQUENCE:gns\nserial=INTEGER:5\n[gns]\n"
                      "dn=EXP:4,SEQUENCE:name\ndn2=EXP:4,SEQUENCE:name\n[name]\nrdn=SET:rdn\n[rdn]\n"
                      "attr=SEQUENCE:cn\n[cn]\noid=OID:commonName\nv=UTF8:ca\n", 89},
        {"no serial", "asn1=SEQUENCE:is\n[is]\nnames=SEQUENCE:gns\n[gns]\n"
                      "dn=EXP:4,SEQUENCE:name\n[name]\nrdn=SET:rdn\n[rdn]\nattr=SEQUENCE:cn\n[cn]\n"
                      "oid=OID:commonName\nv=UTF8:ca\n", 89},
    };
    for (const Row& r : rows) {
        suitetest::writeFile(dir.file("c.cnf"), std::string(r.asn1));
        // Fatal on purpose: after a failed run c.der would be missing or still hold the encoding
        // of the row before.
        ASSERT_TRUE(suitetest::run(dir, "openssl asn1parse -genconf c.cnf -out c.der")) << r.what;
        const Bytes der = suitetest::readFile(dir.file("c.der"));
        ASNinteger serial;
        DistinguishedName issuer;
        int code = 0;
        try {
            // Takes the Base64 text of the element, not DER, hence the encoding step. It reports
            // faults by throwing; the local code stays 0 when it returns.
            XadesPropertiesParser::processIssuerSerialV2(b64(std::string(der.begin(), der.end())), serial, issuer);
        } catch (const MrvApiException& e) {
            code = e.getCode();
        }
        EXPECT_EQ(r.code, code) << r.what;
        // Asks about the row's outcome and not its expectation, so the outputs are looked at just
        // when something was read. The one good row has serial 0x1234 and a name with a single
        // attribute, which gives a count of 1.
        if (code == 0) {
            EXPECT_TRUE(serial == 0x1234ULL) << r.what;
            EXPECT_EQ(1, issuer.GetCount()) << r.what;
        }
    }
    // Trailing octets and text that is not Base64.
    for (const std::string& bad : {b64(std::string("\x30\x03\x02\x01\x05", 5) + "x"), std::string("!!"),
                                   std::string("")}) {
        // The first input is a complete SEQUENCE, 30 03 02 01 05, with the octet 'x' after it; its
        // length octet says 3, so the sixth octet lies outside. The other two are characters
        // outside the Base64 alphabet and an empty text. The code is left open here, the throw is
        // what counts.
        ASNinteger serial;
        DistinguishedName issuer;
        EXPECT_THROW(XadesPropertiesParser::processIssuerSerialV2(bad, serial, issuer), MrvApiException) << bad;
    }
}

// Keys and certificates are made once and shared by the tests through static members, as
// generating two RSA keys for each test would be slow. The working files t.xml and s.xml are
// shared too, so each signing overwrites the one before.
class XadesPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new suitetest::ScratchDir();
        // Makes a self-signed "other" (o.*) and a "peer" certificate issued by it (c.*). The
        // serial 4660 is 0x1234, and the template in the form test names the same issuer and
        // serial. The steps are joined by &&, so one failure makes the whole result false.
        s_ok = suitetest::run(*s_dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout o.key -out o.pem -subj "
                                      "/CN=other -days 2 2>/dev/null && openssl x509 -in o.pem -outform DER -out o.der "
                                      "&& openssl req -new -newkey rsa:2048 -nodes -keyout k.pem -out c.csr -subj "
                                      "/CN=peer 2>/dev/null && openssl x509 -req -in c.csr -CA o.pem -CAkey o.key "
                                      "-set_serial 4660 -days 2 -out c.pem 2>/dev/null && openssl x509 -in c.pem "
                                      "-outform DER -out c.der");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so missing openssl output shows
    // up here and not as odd XML errors later.
    void SetUp() override { ASSERT_TRUE(s_ok); }

    // Signs the template with xmlsec1; our reading of the result.
    static std::string xmlsecSign(const std::string& templ)
    {
        suitetest::writeFile(s_dir->file("t.xml"), templ);
        std::string out;
        // xmlsec1 does not know by itself that Id is an ID attribute of SignedProperties, and
        // without --id-attr it could not resolve the reference "#SP". The argument has the shape
        // namespace:element, which is why kV132 is followed by ":SignedProperties". On failure the
        // returned text is not XML, so the caller's check for a root fails and prints it.
        if (!suitetest::run(*s_dir, "xmlsec1 --sign --privkey-pem k.pem,c.pem --id-attr:Id " + kV132 +
                                        ":SignedProperties --output s.xml t.xml",
                            out))
            return "xmlsec1: " + out;
        const Bytes b = suitetest::readFile(s_dir->file("s.xml"));
        return std::string(b.begin(), b.end());
    }

    static std::unique_ptr<SignedCertificate> cert(const char* name)
    {
        const Bytes der = suitetest::readFile(s_dir->file(name));
        auto c = std::make_unique<SignedCertificate>();
        // Not fatal, because ASSERT needs a function returning void. After a failed read the
        // object is still returned and the test is already marked as failed.
        EXPECT_GT(c->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
        return c;
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite. The static functions above use
    // it, so they must not be called outside that span.
    static suitetest::ScratchDir* s_dir;
    static bool s_ok;
};

suitetest::ScratchDir* XadesPeer::s_dir = nullptr;
bool XadesPeer::s_ok = false;

TEST_F(XadesPeer, XmlsecSignaturesHaveForms3And4)
{
    // opensslDigest() gives hexadecimal text, while ds:DigestValue holds the Base64 of the raw
    // octets. Each pair of digits is turned into one octet first: "1f" becomes 0x1F. Encoding the
    // hexadecimal text itself would give 64 octets instead of 32.
    const std::string certDigest = b64([] {
        std::string hex = xmltest::opensslDigest(*s_dir, s_dir->file("c.der"), "sha256");
        std::string raw;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return raw;
    }());
    // The empty DigestValue elements here and in spRef, and the empty SignatureValue, are filled
    // in by xmlsec1. URI="" with the enveloped transform covers the document without the
    // signature, so the Object added later does not change this digest.
    const std::string head = "<Doc xmlns=\"urn:d\"><Data>peer data</Data><ds:Signature xmlns:ds=\"" + kDs +
                             "\" Id=\"S\"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/"
                             "2001/REC-xml-c14n-20010315\"/><ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/"
                             "xmldsig-more#rsa-sha256\"/><ds:Reference URI=\"\"><ds:Transforms><ds:Transform Algorithm="
                             "\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/></ds:Transforms><ds:DigestMethod "
                             "Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue/></ds:Reference>";
    // The reference that makes the signed properties part of the signature. Its "#SP" has to agree
    // with the Id in `object`, and it belongs before `tail`, which closes SignedInfo.
    const std::string spRef = "<ds:Reference URI=\"#SP\" Type=\"http://uri.etsi.org/01903#SignedProperties\">"
                              "<ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                              "</ds:Transforms><ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
                              "<ds:DigestValue/></ds:Reference>";
    // xmlsec1 writes the certificate from c.pem into the empty X509Data.
    const std::string tail = "</ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo>";
    // The digest, issuer and serial all describe c.der. namesCertificate() below has to accept
    // that certificate and refuse the one of its issuer.
    const std::string object =
        "<ds:Object><xades:QualifyingProperties xmlns:xades=\"" + kV132 + "\" Target=\"#S\"><xades:SignedProperties "
        "Id=\"SP\"><xades:SignedSignatureProperties><xades:SigningTime>2026-01-02T03:04:05Z</xades:SigningTime>"
        "<xades:SigningCertificate><xades:Cert><xades:CertDigest><ds:DigestMethod Algorithm=\"http://www.w3.org/2001/"
        "04/xmlenc#sha256\"/><ds:DigestValue>" + certDigest + "</ds:DigestValue></xades:CertDigest><xades:IssuerSerial>"
        "<ds:X509IssuerName>CN=other</ds:X509IssuerName><ds:X509SerialNumber>4660</ds:X509SerialNumber>"
        "</xades:IssuerSerial></xades:Cert></xades:SigningCertificate></xades:SignedSignatureProperties>"
        "</xades:SignedProperties></xades:QualifyingProperties></ds:Object>";
    struct Row {
        const char* what;
        std::string templ;
        int form;
    };
    // The rows differ by the reference to the signed properties and the object holding them. They
    // go in together, since either one alone would leave a dangling reference or properties that
    // are not signed.
    const Row rows[] = {
        {"XML-DSig", head + tail + "</ds:Signature></Doc>", 3},
        {"XAdES-BES", head + spRef + tail + object + "</ds:Signature></Doc>", 4},
    };
    const auto signer = cert("c.der");
    const auto other = cert("o.der");
    for (const Row& r : rows) {
        const std::string signed_ = xmlsecSign(r.templ);
        xmltest::LoadedDoc d(signed_);
        ASSERT_NE(nullptr, d.root()) << r.what << ": " << signed_;
        MVxmlDocs docs(true);
        XmlSigParser sig(nullptr, d.root(), docs, true, false);
        MRVctx ctx;
        // Here the parser works out for itself what parse() above sets by hand, including the
        // qualifying properties node. It is fatal because the value check and the form depend on
        // it.
        ASSERT_EQ(0, sig.processSignature(&ctx, xmltest::findElement(d.root(), "Signature"))) << xmltest::reportOf(ctx);
        EXPECT_EQ(1, sig.verifySignatureValue()) << r.what;
        XadesProperties p;
        // Null in the XML-DSig row, which has no such element. The same test below passes a null
        // pointer to form(), and that is how form 3 is reached.
        if (sig.qualifyingPropertiesNode != nullptr) {
            XadesPropertiesParser::parse(&ctx, sig, sig.qualifyingPropertiesNode, p);
            EXPECT_TRUE(sig.signedPropertiesSigned) << r.what;
            EXPECT_TRUE(XadesPropertiesParser::namesCertificate(p.signingCertificate, *signer)) << r.what;
            // The counter-check: the issuer's certificate must not match, or a comparison that
            // accepts anything would pass unnoticed.
            EXPECT_FALSE(XadesPropertiesParser::namesCertificate(p.signingCertificate, *other)) << r.what;
        }
        EXPECT_EQ(r.form, XadesPropertiesParser::form(sig, sig.qualifyingPropertiesNode ? &p : nullptr)) << r.what;
    }
}

TEST_F(XadesPeer, SignedPropertiesReferenceMustReachTheReadElement)
{
    // The reference's Id names a second SignedProperties outside the
    // qualifying properties: the document has the Id twice, which fails.
    const std::string xml =
        "<r><x:SignedProperties xmlns:x=\"" + kV132 + "\" Id=\"SP\"/><ds:Signature xmlns:ds=\"" + kDs +
        "\" Id=\"S\"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-"
        "20010315\"/><ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
        "<ds:Reference URI=\"#SP\" Type=\"http://uri.etsi.org/01903#SignedProperties\"><ds:DigestMethod Algorithm="
        "\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue>AAAA</ds:DigestValue></ds:Reference>"
        "</ds:SignedInfo><ds:SignatureValue>AAAA</ds:SignatureValue><ds:Object><xades:QualifyingProperties xmlns:xades=\"" +
        kV132 + "\" Target=\"#S\"><xades:SignedProperties Id=\"SP\"/></xades:QualifyingProperties></ds:Object>"
        "</ds:Signature></r>";
    // Both SignedProperties elements are in the 1.3.2 namespace, although their prefixes differ,
    // and both have the Id "SP". An element picked by name and Id could therefore be either of
    // them.
    xmltest::LoadedDoc d(xml);
    MVxmlDocs docs(true);
    XmlSigParser sig(nullptr, d.root(), docs, true, false);
    MRVctx ctx;
    EXPECT_EQ(89, sig.processSignature(&ctx, xmltest::findElement(d.root(), "Signature")));
    // Besides the code, the flag has to stay false: a caller that looked at it alone must not take
    // the inner, unreferenced element for signed.
    EXPECT_FALSE(sig.signedPropertiesSigned);
}

}  // namespace
