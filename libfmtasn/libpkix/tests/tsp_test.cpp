// Time-stamp request, response and token information: encodings checked
// against hand-made DER and against the openssl ts command line and libcrypto.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/sha.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include "MemFile.h"
#include "asnoids.h"
#include "suite_cli.h"
#include "tsp.h"

using suitetest::Bytes;

namespace {

// Characters that are not hex digits are dropped first, so literals may contain spaces. The rest
// is taken two digits at a time, and a lone last digit is ignored: "30 0" gives the single octet
// 30.
Bytes unhex(const std::string& h)
{
    Bytes out;
    std::string d;
    for (char c : h)
        if (isxdigit(static_cast<unsigned char>(c)))
            d += c;
    for (size_t i = 0; i + 1 < d.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(d.substr(i, 2), nullptr, 16)));
    return out;
}

// The buffer size serves both as the extent of the MemFile and as the read limit. The tests treat
// a result equal to der.size() as full success and zero or less as rejection, so a read that stops
// early fails the equality check too.
long readAll(ASNobject& obj, const Bytes& der, unsigned char flags = 0)
{
    MemFile in(const_cast<uint8_t*>(der.data()), static_cast<long>(der.size()), 0, 0);
    return obj.read(&in, static_cast<long>(der.size()), flags);
}

Bytes encode(const ASNobject& obj)
{
    std::vector<char> v;
    obj.writeToVector(v);
    return Bytes(v.begin(), v.end());
}

// Copies the content octets out, so the result stays usable after the source object is changed or
// destroyed.
Bytes octets(const ASNoctstr& o)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(o.getMemory());
    return Bytes(p, p + o.lenOfBody());
}

// The magnitude of a non-negative INTEGER without its sign octet, as libcrypto keeps it.
Bytes magnitude(const ASNinteger& i)
{
    Bytes b = octets(i);
    // Stops at one octet, so zero stays 00 rather than becoming empty; 00 9C becomes 9C.
    while (b.size() > 1 && b[0] == 0)
        b.erase(b.begin());
    return b;
}

// SEQUENCE { SEQUENCE { OID sha256 }, OCTET STRING(32 x 0x11) }
const std::string kImprint = "302f300b0609608648016503040201" "0420" +
                             std::string(64, '1');

// Wraps hex text in a SEQUENCE header with a single length octet. That is valid DER only up to 127
// body octets, since from 0x80 on the octet would no longer be a short-form length. A minimal
// request body is 3 + 49 = 52 octets, giving 3034.
std::string seq(const std::string& body)
{
    char len[8];
    snprintf(len, sizeof len, "%02x", static_cast<unsigned>(body.size() / 2));
    return "30" + std::string(len) + body;
}

} // namespace

TEST(TimeStampRequest, MinimalRequestEncodesAsTheClientBuildsIt)
{
    TimeStampRequest req;
    req.version = 1;
    req.messageImprint.hashAlgorithm.algorithm = OID_SHA256;
    // The same 32 octets of 0x11 that kImprint spells as 64 hex digits '1'.
    req.messageImprint.hashedMessage = std::string(32, '\x11');
    EXPECT_EQ(encode(req), unhex(seq("020101" + kImprint)));

    req.certReq = 1;
    // The presence flag, not the value, decides whether the BOOLEAN is written.
    req.certReqPresent = true;
    EXPECT_EQ(encode(req), unhex(seq("020101" + kImprint + "0101ff")));

    // certReqPresent is still true, so a false value is written out as 010100 instead of being
    // omitted.
    req.certReq = 0;
    Bytes der = encode(req);
    EXPECT_EQ(der, unhex(seq("020101" + kImprint + "010100")));
    TimeStampRequest back;
    ASSERT_EQ(readAll(back, der), static_cast<long>(der.size()));
    EXPECT_TRUE(back.certReqPresent);
    EXPECT_EQ(static_cast<int>(back.certReq), 0);
}

TEST(TimeStampRequest, OptionalElementsTable)
{
    // Each tail follows the version and the imprint. Order among the optional elements is free,
    // and a repeated INTEGER overwrites the earlier one, yet five in a row are rejected. The last
    // two rows keep the content of the accepted extensions block and alter only its leading octet:
    // a0 is constructed context tag 0, 60 has the application class, 80 is primitive.
    struct Case {
        const char* name;
        std::string tail;
        // When false, the remaining columns are not looked at.
        bool ok;
        bool policy, nonce, certReq, ext;
        // Compared only in rows where nonce is true; elsewhere 0 is a filler.
        int nonceValue;
    } cases[] = {
        {"nonce then policy", "020105" "06032a0304", true, true, true, false, false, 5},
        {"two nonces, second wins", "020105" "020107", true, false, true, false, false, 7},
        {"extensions block", "a00b300906032a030404020500", true, false, false, false, true, 0},
        {"five optional elements", "020101020102020103020104020105", false, false, false, false, false, 0},
        {"[1] element", "a100", false, false, false, false, false, 0},
        {"[0] not a list of extensions", "a0030201ff", false, false, false, false, false, 0},
        {"extensions under application 0", "600b300906032a030404020500", false, false, false, false, false, 0},
        {"extensions primitive [0]", "800b300906032a030404020500", false, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        // Names the row in failure output. A failing ASSERT inside the loop ends the whole test,
        // so later rows are then not run.
        SCOPED_TRACE(c.name);
        // For "nonce then policy" the body is 52 + 3 + 5 = 60 octets, so the header becomes 303c.
        Bytes der = unhex(seq("020101" + kImprint + c.tail));
        TimeStampRequest req;
        const long r = readAll(req, der);
        if (!c.ok) {
            EXPECT_LE(r, 0);
            continue;
        }
        ASSERT_EQ(r, static_cast<long>(der.size()));
        EXPECT_EQ(req.reqPolicyPresent, c.policy);
        EXPECT_EQ(req.noncePresent, c.nonce);
        EXPECT_EQ(req.certReqPresent, c.certReq);
        EXPECT_EQ(req.extensionsPresent, c.ext);
        if (c.nonce) {
            EXPECT_TRUE(req.nonce == c.nonceValue);
        }
        if (c.ext) {
            EXPECT_EQ(req.extensions.GetCount(), 1);
        }
    }
}

TEST(TimeStampRequest, AssignmentFollowsThePresenceFlags)
{
    // Carries both a nonce and extensions, so the later assignment from a plain request has
    // optional members to clear.
    TimeStampRequest withNonce;
    Bytes der = unhex(seq("020101" + kImprint + "020105" "a00b300906032a030404020500"));
    ASSERT_GT(readAll(withNonce, der), 0);
    TimeStampRequest plain;
    plain.version = 1;
    plain.messageImprint.hashAlgorithm.algorithm = OID_SHA256;
    plain.messageImprint.hashedMessage = std::string(32, '\x11');

    TimeStampRequest copy;
    copy = withNonce;
    EXPECT_EQ(encode(copy), der);
    // The target still holds the nonce and the extensions from the first assignment. The flags
    // must be taken over even when they are false, or the old elements would reappear in the
    // encoding.
    copy = plain;
    EXPECT_FALSE(copy.noncePresent);
    EXPECT_EQ(encode(copy), unhex(seq("020101" + kImprint)));
}

// An empty SEQUENCE must not pull its required members from the octets that
// follow it.
TEST(TimeStampTypes, EmptyContentsDoNotReadPastTheirEnd)
{
    // The octets after 3000 are a well-formed version and imprint, and the read limit of 54 covers
    // them. Only the zero length of the SEQUENCE itself can stop the reader from accepting them.
    Bytes der = unhex("3000" "020101" + kImprint);
    TimeStampRequest req;
    EXPECT_LE(readAll(req, der), 0);
    TimeStampTokenInfo info;
    EXPECT_LE(readAll(info, der), 0);
    TimeStampResponse resp;
    EXPECT_LE(readAll(resp, unhex("3000" "3003020100")), 0);
    MessageImprint mi;
    // The 13 octets announced by 300d are used up by the algorithm identifier, so the empty OCTET
    // STRING 0400 lies outside the imprint and must not be taken as its hash.
    EXPECT_LE(readAll(mi, unhex("300d" "300b0609608648016503040201" "0400")), 0);
}

TEST(TimeStampResponse, StatusOnlyAndOverlongStatus)
{
    // status { granted } only: reads, token flag untouched.
    Bytes statusOnly = unhex("30053003020100");
    TimeStampResponse resp;
    // Set by hand so that the check after the read does not depend on what the constructor leaves
    // there.
    resp.timeStampTokenPresent = 0;
    ASSERT_EQ(readAll(resp, statusOnly), static_cast<long>(statusOnly.size()));
    EXPECT_EQ(resp.timeStampTokenPresent, 0);
    EXPECT_EQ(encode(resp), statusOnly);

    // The status SEQUENCE claims more than the response holds.
    TimeStampResponse bad;
    // The outer length of 4 leaves 2 octets after the inner header, while the inner header claims
    // 4.
    EXPECT_LE(readAll(bad, unhex("30043004020100")), 0);
}

TEST(TimeStampTokenInfo, OptionalElementsTable)
{
    // Version 1, policy, imprint, serial number 9 and the time 20261219100000Z, together 77
    // octets.
    const std::string mandatory = "020101" "06032a0304" + kImprint + "020109" "180f32303236313231393130303030305a";
    // A SET is rejected as the first optional element but passed over once an accuracy has been
    // read. Six optional elements are too many even when the trailing ones are SETs. The "all
    // kinds" tail is 50 octets, which with the 77 mandatory ones makes 127, the most that seq()
    // can express, so that row cannot grow.
    struct Case {
        const char* name;
        std::string tail;
        bool ok;
    } cases[] = {
        {"universal SET first", "3100", false},
        {"SET after accuracy is skipped", "3003020101" "3100", true},
        {"tsa directoryName", "a011a40f300d310b3009060355040613024445", true},
        {"[2] element", "a200", false},
        {"tsa primitive [0]", "8011a40f300d310b3009060355040613024445", false},
        {"extensions primitive [1]", "810b300906032a030404020500", false},
        {"extensions under private 1", "e10b300906032a030404020500", false},
        {"six optional elements", "3003020101" "0101ff" "020105" "3100" "3100" "3100", false},
        {"all kinds", "300a020101800201f4810164" "0101ff" "020105" "a011a40f300d310b3009060355040613024445"
                      "a10b300906032a030404020500", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes der = unhex(seq(mandatory + c.tail));
        TimeStampTokenInfo info;
        const long r = readAll(info, der);
        if (!c.ok) {
            EXPECT_LE(r, 0);
            continue;
        }
        ASSERT_EQ(r, static_cast<long>(der.size()));
        // The extra checks are selected by row name, so renaming a row in the table silently turns
        // them off.
        if (std::string(c.name) == "tsa directoryName") {
            EXPECT_TRUE(info.tsaPresent);
            // The a4 octet inside the a0 wrapper is what selects directoryName.
            EXPECT_EQ(info.tsa.inner.getChosenIndex(), static_cast<int>(GeneralName::directoryName));
            EXPECT_EQ(encode(info), der);
        }
        if (std::string(c.name) == "all kinds") {
            EXPECT_TRUE(info.accuracyPresent && info.orderingPresent && info.noncePresent && info.tsaPresent &&
                        info.extensionsPresent);
            // Comes from 800201f4: context tag 0 holding 0x01f4.
            EXPECT_TRUE(info.accuracy.millis == 500);
            EXPECT_EQ(encode(info), der);
            TimeStampTokenInfo copy;
            copy = info;
            // Shows that assignment carries over all five optional members, not just that reading
            // and writing agree.
            EXPECT_EQ(encode(copy), der);
        }
    }
}

// --- against the openssl ts command line -----------------------------------

class TimeStampCli : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one key, one certificate, two queries and
    // one reply. They should treat these files as read-only.
    static void SetUpTestSuite()
    {
        dir = new suitetest::ScratchDir();
        suitetest::writeFile(dir->file("data.txt"), std::string("stamped content\n"));
        // The paths are relative, as are the file names in the commands below. Policy 1.2.3.4.5
        // must be listed under other_policies because the query asks for it instead of the
        // default, and the accuracy, ordering and tsa_name settings are what the reply test later
        // expects to find in the token.
        suitetest::writeFile(dir->file("tsa.cnf"),
                             std::string("[req]\ndistinguished_name=dn\n[dn]\n"
                                         "[tsaext]\nbasicConstraints=CA:FALSE\n"
                                         "extendedKeyUsage=critical,timeStamping\n"
                                         "[tsa]\ndefault_tsa=t1\n[t1]\ndir=.\nserial=./serial\n"
                                         "signer_cert=./tsa.crt\nsigner_key=./tsa.key\n"
                                         "signer_digest=sha256\ndefault_policy=1.2.3.4.1\n"
                                         "other_policies=1.2.3.4.5\ndigests=sha1,sha256,sha512\n"
                                         "accuracy=secs:1,millisecs:500,microsecs:100\n"
                                         "ordering=yes\ntsa_name=yes\ness_cert_id_chain=no\n"
                                         "ess_cert_id_alg=sha256\n"));
        suitetest::writeFile(dir->file("serial"), std::string("0A\n"));
        // The chain stops at the first command that fails and leaves ready false. Order matters:
        // the reply needs the key, the certificate and req.tsq. The -cert option makes the reply
        // carry the signer's certificate, which the signature test depends on. The second query
        // leaves out nonce, policy and certificate request to cover the absent case.
        ready = suitetest::run(*dir,
                               "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                               "-keyout tsa.key -out tsa.crt -subj /CN=Test-TSA/C=DE -days 30 "
                               "-config tsa.cnf -extensions tsaext") &&
                suitetest::run(*dir, "openssl ts -query -data data.txt -sha256 -cert -tspolicy 1.2.3.4.5 "
                                     "-out req.tsq") &&
                suitetest::run(*dir, "openssl ts -query -data data.txt -sha512 -no_nonce -out plain.tsq") &&
                suitetest::run(*dir, "openssl ts -reply -config tsa.cnf -queryfile req.tsq -out resp.tsr");
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    // Static because googletest creates a new fixture object for each test, while the files must
    // outlive them all.
    static suitetest::ScratchDir* dir;
    static bool ready;
};
suitetest::ScratchDir* TimeStampCli::dir = nullptr;
bool TimeStampCli::ready = false;

TEST_F(TimeStampCli, RequestsReadAndRewriteIdentically)
{
    // Setup failures surface here, in each test, rather than as confusing file or parse errors.
    ASSERT_TRUE(ready);
    Bytes data = suitetest::readFile(dir->file("data.txt"));
    uint8_t d256[32];
    SHA256(data.data(), data.size(), d256);

    Bytes der = suitetest::readFile(dir->file("req.tsq"));
    TimeStampRequest req;
    ASSERT_EQ(readAll(req, der), static_cast<long>(der.size()));
    EXPECT_TRUE(req.version == 1);
    EXPECT_TRUE(req.messageImprint.hashAlgorithm.algorithm == OID_SHA256);
    EXPECT_EQ(octets(req.messageImprint.hashedMessage), Bytes(d256, d256 + 32));
    EXPECT_TRUE(req.certReqPresent);
    EXPECT_NE(static_cast<int>(req.certReq), 0);
    EXPECT_TRUE(req.reqPolicyPresent);
    EXPECT_TRUE(req.reqPolicy == "1.2.3.4.5");
    // The nonce is random, so only its presence is checked directly; the byte comparison of the
    // encoding covers its value.
    EXPECT_TRUE(req.noncePresent);
    EXPECT_EQ(encode(req), der);

    Bytes plainDer = suitetest::readFile(dir->file("plain.tsq"));
    TimeStampRequest plain;
    ASSERT_EQ(readAll(plain, plainDer), static_cast<long>(plainDer.size()));
    EXPECT_FALSE(plain.noncePresent);
    // Without -cert the query omits the BOOLEAN altogether, so the flag must stay false.
    EXPECT_FALSE(plain.certReqPresent);
    EXPECT_TRUE(plain.messageImprint.hashAlgorithm.algorithm == OID_SHA512);
    EXPECT_EQ(encode(plain), plainDer);
}

TEST_F(TimeStampCli, ReplyAndItsTokenInformationCarryEveryField)
{
    ASSERT_TRUE(ready);
    Bytes der = suitetest::readFile(dir->file("resp.tsr"));
    TimeStampResponse resp;
    ASSERT_EQ(readAll(resp, der), static_cast<long>(der.size()));
    EXPECT_EQ(resp.timeStampTokenPresent, 1);
    EXPECT_EQ(encode(resp), der);

    // The oracle's view of the same reply.
    const unsigned char* p = der.data();
    // d2i advances p past the parsed octets, which is why a separate pointer is used and der stays
    // intact.
    TS_RESP* o = d2i_TS_RESP(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(o, nullptr);
    // Points into o, as do the serial, nonce and time fetched from it below, so o is freed only at
    // the very end.
    TS_TST_INFO* ti = TS_RESP_get_tst_info(o);
    ASSERT_NE(ti, nullptr);
    unsigned char* tiDer = nullptr;
    // With a null output pointer libcrypto allocates the buffer itself; it is copied and then
    // released with OPENSSL_free.
    const int tiLen = i2d_TS_TST_INFO(ti, &tiDer);
    ASSERT_GT(tiLen, 0);
    Bytes infoDer(tiDer, tiDer + tiLen);
    OPENSSL_free(tiDer);

    // The token information sits in the token's encapsulated content.
    ASSERT_TRUE(resp.timeStampToken.contentPresent);
    const SignedData& sd = resp.timeStampToken.content.inner;
    ASSERT_TRUE(sd.encapContentInfo.contentPresent);
    Bytes eContent = octets(sd.encapContentInfo.content.inner);
    EXPECT_EQ(eContent, infoDer);

    TimeStampTokenInfo info;
    ASSERT_EQ(readAll(info, infoDer), static_cast<long>(infoDer.size()));
    EXPECT_TRUE(info.version == 1);
    EXPECT_TRUE(info.policy == "1.2.3.4.5");
    const ASN1_INTEGER* serial = TS_TST_INFO_get_serial(ti);
    // libcrypto keeps the magnitude without a sign octet, so ours must lose its leading zero
    // before the two can match.
    EXPECT_EQ(magnitude(info.serialNumber), Bytes(serial->data, serial->data + serial->length));
    EXPECT_TRUE(info.accuracyPresent);
    EXPECT_TRUE(info.accuracy.seconds == 1);
    EXPECT_TRUE(info.accuracy.millis == 500);
    EXPECT_TRUE(info.accuracy.micros == 100);
    EXPECT_TRUE(info.orderingPresent);
    EXPECT_NE(static_cast<int>(info.ordering), 0);
    EXPECT_TRUE(info.noncePresent);
    const ASN1_INTEGER* nonce = TS_TST_INFO_get_nonce(ti);
    ASSERT_NE(nonce, nullptr);
    EXPECT_EQ(magnitude(info.nonce),
              Bytes(nonce->data, nonce->data + nonce->length));
    EXPECT_TRUE(info.tsaPresent);
    EXPECT_EQ(info.tsa.inner.getChosenIndex(), static_cast<int>(GeneralName::directoryName));
    EXPECT_EQ(encode(info), infoDer);

    const ASN1_GENERALIZEDTIME* gt = TS_TST_INFO_get_time(ti);
    const ASNgenTime& ours = info.genTime;
    struct tm tmo {};
    ASSERT_EQ(ASN1_TIME_to_tm(gt, &tmo), 1);
    // struct tm counts years from 1900 and months from 0, so 2026 is stored as 126 and December as
    // 11.
    EXPECT_EQ(ours.year, tmo.tm_year + 1900);
    EXPECT_EQ(ours.month, tmo.tm_mon + 1);
    EXPECT_EQ(ours.day, tmo.tm_mday);
    EXPECT_EQ(ours.second, tmo.tm_sec);
    TS_RESP_free(o);
}

// The token is a SignedData over the token information: it verifies with the
// time-stamping authority's certificate (the one the reply carries, equal to
// the authority's file) and with its EC key, and fails once the token
// information changes.
TEST_F(TimeStampCli, TokenSignatureVerifiesWithTheAuthorityCertificate)
{
    ASSERT_TRUE(ready);
    ASSERT_TRUE(suitetest::run(*dir, "openssl x509 -in tsa.crt -outform DER -out tsa.der"));
    Bytes der = suitetest::readFile(dir->file("resp.tsr"));
    TimeStampResponse resp;
    ASSERT_EQ(readAll(resp, der), static_cast<long>(der.size()));
    // Not const, because the content is replaced in place further down.
    SignedData& sd = resp.timeStampToken.content.inner;
    ASSERT_TRUE(sd.encapContentInfo.contentType == OID_CT_TSTInfo);
    ASSERT_TRUE(sd.certificatesPresent);
    ASSERT_EQ(sd.certificates.GetCount(), 1);
    SignedCertificate* tsa = sd.certificates.GetAt(sd.certificates.GetHeadPosition());
    EXPECT_EQ(encode(*tsa), suitetest::readFile(dir->file("tsa.der")));

    // A copy, so it remains the original content after the object is rebuilt with altered octets.
    const Bytes info = octets(sd.encapContentInfo.content.inner);
    uint8_t want[32];
    SHA256(info.data(), info.size(), want);
    std::string md;
    EXPECT_EQ(sd.verify(tsa, md), 1);
    // verify() also hands back the content digest through md, checked here against an independent
    // SHA-256.
    EXPECT_EQ(Bytes(md.begin(), md.end()), Bytes(want, want + 32));

    ECPublicKey key;
    ECDomainParameters params(0x30);
    // Fills both the key and its curve parameters from the certificate; the parameters are then
    // attached to the key before it is used to verify.
    ASSERT_TRUE(tsa->tbsCertificate.subjectPublicKeyInfo.getEC(key, &params));
    ASSERT_TRUE(key.setKeyDomain(params));
    md.clear();
    EXPECT_EQ(sd.verify(&key, md), 1);

    // One octet of the token information changed.
    Bytes changed = info;
    // Flips one bit in the middle and keeps the length, so nothing but the content differs from
    // the signed token.
    changed[changed.size() / 2] ^= 0x01;
    ASSERT_EQ(sd.encapContentInfo.content.inner.build(reinterpret_cast<const char*>(changed.data()), changed.size()),
              1);
    // The signature and certificate are unchanged, so the failure comes from the content alone,
    // and both the certificate and the bare key must report the same code.
    EXPECT_EQ(sd.verify(tsa, md), -6);
    EXPECT_EQ(sd.verify(&key, md), -6);
}
