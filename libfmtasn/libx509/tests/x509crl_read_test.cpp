// CRLs issued by the openssl command line (a small CA made at run time) read in
// PEM and DER: revocation lookups against the CA's own database and libcrypto,
// byte-exact writing, copies, the read hook's handling of text and the
// issuer's signature.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>
#include <sstream>

#include "asnoids.h"
#include "subpubki.h"
#include "x509crl_util.h"
#include "suite_need.h"

using namespace crltest;

namespace {

// Makes a throwaway CA with the openssl command line once per suite, revokes a fixed table of
// serials and keeps the resulting CRL as PEM and as DER in static buffers that the tests share.
// The table drives the issuing and revoking commands, the dates patched into the CA database, and
// the answers the tests expect. Each test reads the shared octets into its own objects, then
// compares lookups, written octets or signature results with the table, with libcrypto or with a
// second object read another way. The read hook is installed during static initialization, before
// a test can run, because reading PEM depends on it.
const int hookInstalled = installReadHook();

// One row both produces a revoked certificate and states what the CRL must say about it. serialHex
// is also compared as text with the serial column of the CA database, so it has to be in the form
// openssl writes there: upper case with an even number of digits.
struct Revocation {
    std::string serialHex;
    const char* revokeArgs;  // options of "openssl ca -revoke"
    const char* date;        // revocation date written into the CA database
    uint32_t reason;         // CRLReason expected, 0 for no reasonCode
};

// The serials cover the INTEGER edge cases: 7F fits in one octet while 80 and FF00 need a leading
// zero octet, 0100 ends in a zero octet, and one is nine octets long. No serial is repeated, and
// the tests rely on that when they expect one lookup key per row. The time given to a compromise
// option is separate from the revocation date in the third column.
const Revocation kRevoked[] = {
    {"01", "-crl_reason keyCompromise", "240101000001Z", 1},
    {"7F", "-crl_reason superseded", "240215103000Z", 4},
    {"80", "-crl_hold holdInstructionReject", "240301235959Z", 6},
    {"1234567890ABCDEF01", "-crl_compromise 20231231120000Z", "240402010203Z", 1},
    {"0100", "", "240503040506Z", 0},
    {"FF00", "-crl_CA_compromise 20240101000000Z", "240604050607Z", 2},
    {"0A", "-crl_reason cessationOfOperation", "240705060708Z", 5},
    {"0B", "-crl_reason affiliationChanged", "240806070809Z", 3},
};
// Certificates are issued under these serials too, but never revoked. FF01 differs from the
// revoked FF00 only in its last octet.
const char* const kNotRevoked[] = {"02", "0C", "FF01"};

// The INTEGER of a positive serial given in hexadecimal, minimal unless
// `padding` zero octets are put in front.
std::unique_ptr<ASNinteger> serialOf(const std::string& hex, int padding = 0)
{
    // The hexadecimal must give at least one octet, since v[0] is read below without a check.
    Bytes v = suitetest::unhex(hex);
    // A zero octet is dropped only while the next one has its top bit clear, so 00 7F becomes 7F
    // but 00 80 stays, as 80 alone would be negative.
    while (v.size() > 1 && v[0] == 0 && !(v[1] & 0x80))
        v.erase(v.begin());
    // Restores the sign octet of a positive value: "80" becomes 00 80, and "FF00" becomes 00 FF
    // 00.
    if (v[0] & 0x80)
        v.insert(v.begin(), 0);
    // Padding goes in last, or the stripping above would remove it again. With padding 2, "80"
    // ends up as 00 00 00 80.
    v.insert(v.begin(), static_cast<size_t>(padding), 0);
    std::unique_ptr<ASNinteger> i(new ASNinteger());
    i->build(reinterpret_cast<const char*>(v.data()), v.size());
    return i;
}

// Times are UTCTime text with a two-digit year. A decoding failure is recorded but does not stop
// the caller, because the fatal ASSERT macros cannot be used in a function that returns a value.
X509time timeOf(const char* utc)
{
    X509time t;
    EXPECT_GT(t.decodeUTCTime(utc, -1), 0) << utc;
    return t;
}

// The CA is costly to build, so its state is static and made once. Tests treat dir, pem and der as
// read-only; one that needs altered octets changes its own copy, which keeps the tests independent
// of their order.
class OpensslCrl : public ::testing::Test {
protected:
    // Each step needs the files of the one before: CA key and certificate, issued certificates,
    // revocations, patched database, CRL. A failed command leaves ok false and returns at once, so
    // pem and der are still null in that case.
    static void SetUpTestSuite()
    {
        dir = new Scratch();
        const std::string cnf =
            "[ ca ]\ndefault_ca = CA_default\n[ CA_default ]\ndir = .\ndatabase = ./index.txt\n"
            "new_certs_dir = ./newcerts\ncertificate = ./ca.pem\nprivate_key = ./ca.key\nserial = ./serial\n"
            "crlnumber = ./crlnumber\ndefault_md = sha256\ndefault_days = 365\ndefault_crl_days = 30\n"
            "policy = policy_any\nunique_subject = no\ncrl_extensions = crl_ext\n[ policy_any ]\n"
            "commonName = supplied\n[ crl_ext ]\nauthorityKeyIdentifier = keyid:always\n";
        // The paths are relative, so the commands have to run in the scratch directory. The
        // crl_ext section and the crlnumber file give a version 2 CRL with an authority key
        // identifier and a CRL number, and default_crl_days gives it a nextUpdate;
        // HeaderFieldsAndExtensions checks all of these.
        writeFile(dir->file("ca.cnf"), cnf);
        std::string out;
        // Other tests depend on these choices: the CA key is RSA because verifyRSA is exercised,
        // the subject has three parts because the issuer count is checked, and "Test CRL CA" is
        // the text that the tampering test looks for.
        ok = dir->run("mkdir newcerts && touch index.txt && echo 1000 > crlnumber && "
                      "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out ca.key && "
                      "openssl req -x509 -new -key ca.key -subj '/C=PL/O=Test CRL CA/CN=Root' -days 30 -out ca.pem && "
                      "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out user.key",
                      &out);
        ASSERT_TRUE(ok) << out;
        std::vector<std::string> serials;
        for (const Revocation& r : kRevoked)
            serials.push_back(r.serialHex);
        for (const char* s : kNotRevoked)
            serials.push_back(s);
        for (const std::string& s : serials) {
            // openssl ca takes the next serial from this file, so it is rewritten before every
            // certificate. The serial also names the output file, which is how the revocation step
            // finds it.
            ok = dir->run("echo " + s + " > serial && openssl req -new -key user.key -subj /CN=u" + s + " -out u.csr && " +
                              "openssl ca -batch -config ca.cnf -in u.csr -out u" + s + ".pem",
                          &out);
            ASSERT_TRUE(ok) << out;
        }
        for (const Revocation& r : kRevoked) {
            // Empty options, as for 0100, revoke without a reason, so that entry carries no
            // reasonCode.
            ok = dir->run("openssl ca -config ca.cnf -revoke u" + r.serialHex + ".pem " + r.revokeArgs, &out);
            ASSERT_TRUE(ok) << out;
        }
        // Distinct revocation dates: the CA database is where gencrl takes them from.
        std::istringstream index(std::string(reinterpret_cast<const char*>(readFile(dir->file("index.txt")).data()),
                                             readFile(dir->file("index.txt")).size()));
        std::string line, rewritten;
        while (std::getline(index, line)) {
            std::vector<std::string> f;
            std::string field;
            std::istringstream ls(line);
            // Splitting at tabs keeps empty columns in the middle. A certificate that is still
            // valid has an empty revocation column, and losing it would shift the serial out of
            // f[3].
            while (std::getline(ls, field, '\t'))
                f.push_back(field);
            // Only rows marked R are changed. Their third column holds the date, optionally
            // followed by a comma and the reason, and the fourth holds the serial. Everything
            // after the first Z is kept, so "250310120000Z,superseded" becomes
            // "240215103000Z,superseded". Without this the revocations would lie within moments of
            // each other, and a lookup that returned the wrong entry could still show the right
            // date.
            if (f.size() >= 4 && f[0] == "R") {
                for (const Revocation& r : kRevoked)
                    if (r.serialHex == f[3])
                        f[2] = r.date + f[2].substr(f[2].find('Z') + 1);
            }
            for (size_t i = 0; i < f.size(); ++i)
                rewritten += (i ? "\t" : "") + f[i];
            rewritten += "\n";
        }
        writeFile(dir->file("index.txt"), rewritten);
        // The CRL is generated only after the database is rewritten, since it takes its dates from
        // there. The DER file is converted from the PEM one, so both hold the same CRL and can be
        // compared octet for octet. The issuer's public key is exported for the signature tests.
        ok = dir->run("openssl ca -config ca.cnf -gencrl -out crl.pem && "
                      "openssl crl -in crl.pem -outform DER -out crl.der && "
                      "openssl x509 -in ca.pem -noout -pubkey | openssl pkey -pubin -outform DER -out ca.spki",
                      &out);
        ASSERT_TRUE(ok) << out;
        pem = new Bytes(readFile(dir->file("crl.pem")));
        der = new Bytes(readFile(dir->file("crl.der")));
    }

    static void TearDownTestSuite()
    {
        // Deleting null does nothing, so this also works after a set-up that stopped early.
        delete pem;
        delete der;
        delete dir;
    }

    void SetUp() override
    {
        // Consulted before each test because pem and der are null if the set-up did not finish.
        SUITE_NEED(ok, "the openssl command line could not make the CA", "openssl");
    }

    static Scratch* dir;
    static Bytes* pem;
    static Bytes* der;
    static bool ok;
};

Scratch* OpensslCrl::dir = nullptr;
Bytes* OpensslCrl::pem = nullptr;
Bytes* OpensslCrl::der = nullptr;
bool OpensslCrl::ok = false;

// libcrypto's answer for a serial: -1 not listed, else the reason (0 without one).
int opensslLookup(const Bytes& der, const std::string& hex)
{
    // d2i_X509_CRL advances the pointer it is given, hence the separate variable.
    const unsigned char* p = der.data();
    std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)> crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())),
                                                           X509_CRL_free);
    // A CRL that cannot be decoded gives -2, which equals neither "not listed" nor a reason, so
    // the comparison in the caller fails.
    if (!crl)
        return -2;
    BIGNUM* bn = nullptr;
    // The digits are read as an unsigned magnitude, so "80" means 128 here just as it does in
    // serialOf.
    BN_hex2bn(&bn, hex.c_str());
    ASN1_INTEGER* ai = BN_to_ASN1_INTEGER(bn, nullptr);
    BN_free(bn);
    X509_REVOKED* rev = nullptr;
    // rev points into the CRL and is not freed here, whereas the decoded reason further down is a
    // new object that is.
    const int found = X509_CRL_get0_by_serial(crl.get(), &rev, ai);
    ASN1_INTEGER_free(ai);
    if (found == 0)
        return -1;
    // An entry without the extension gives null, which is reported as 0, the same value the table
    // uses for no reason.
    ASN1_ENUMERATED* e = static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(rev, NID_crl_reason, nullptr, nullptr));
    const int reason = e ? static_cast<int>(ASN1_ENUMERATED_get(e)) : 0;
    ASN1_ENUMERATED_free(e);
    return reason;
}

TEST_F(OpensslCrl, LookupsMatchTheCaDatabaseInPemAndDer)
{
    for (const Bytes* input : {pem, der}) {
        SignedCertRevList crl;
        // The line break after the END marker is left in the stream.
        ASSERT_EQ(readAll(crl, *input), static_cast<long>(input->size()) - (input == pem ? 1 : 0));
        const RevokedCertificates& list = crl.tbsCertList.revokedCertificates;
        EXPECT_EQ(crl.tbsCertList.revokedCertificatesPresent, 1);
        EXPECT_EQ(list.GetCount(), static_cast<int>(sizeof kRevoked / sizeof kRevoked[0]));
        // The first pass searches the list as read, the second after sort() has built the lookup.
        // The order matters, because a sorted list would no longer exercise the walk.
        for (int sorted = 0; sorted < 2; ++sorted) {
            if (sorted)
                list.sort();
            for (const Revocation& r : kRevoked) {
                SCOPED_TRACE(r.serialHex + (sorted ? " sorted" : " walked"));
                X509time date;
                // 77 is not a CRL reason, so a match proves that the lookup wrote the value. This
                // matters most for 0100, whose expected 0 could otherwise be a leftover.
                CRLReasonEnum reason = static_cast<CRLReasonEnum>(77);
                ASSERT_EQ(list.findRevocation(*serialOf(r.serialHex), date, reason), 1);
                EXPECT_EQ(static_cast<uint32_t>(reason), r.reason);
                EXPECT_EQ(static_cast<int>(reason), opensslLookup(*der, r.serialHex));
                EXPECT_TRUE(date == timeOf(r.date));
                // The same value with superfluous leading zero octets is the same serial.
                reason = static_cast<CRLReasonEnum>(77);
                EXPECT_EQ(list.findRevocation(*serialOf(r.serialHex, 2), date, reason), 1);
                EXPECT_EQ(static_cast<uint32_t>(reason), r.reason);
            }
            for (const char* s : kNotRevoked) {
                SCOPED_TRACE(s);
                // For a serial that is not listed the lookup must leave both outputs alone, so
                // they start with values no entry has and are checked again afterwards.
                X509time date = timeOf("991231235959Z");
                CRLReasonEnum reason = static_cast<CRLReasonEnum>(77);
                EXPECT_EQ(list.findRevocation(*serialOf(s), date, reason), 0);
                EXPECT_EQ(opensslLookup(*der, s), -1);
                EXPECT_EQ(static_cast<int>(reason), 77);
                EXPECT_TRUE(date == timeOf("991231235959Z"));
            }
        }
        EXPECT_EQ(list.getLookupMap().size(), sizeof kRevoked / sizeof kRevoked[0]);
    }
}

TEST_F(OpensslCrl, HeaderFieldsAndExtensions)
{
    SignedCertRevList crl;
    ASSERT_GT(readAll(crl, *der), 0);
    const TBSCertRevList& tbs = crl.tbsCertList;
    EXPECT_FALSE(tbs.isDefault_version());
    // Version 2 is encoded as the integer 1.
    EXPECT_TRUE(tbs.version == 1);
    EXPECT_TRUE(tbs.signature.algorithm == crl.signatureAlgorithm.algorithm);
    EXPECT_EQ(tbs.nextUpdatePresent, 1);
    EXPECT_TRUE(tbs.nextUpdate > tbs.thisUpdate);
    EXPECT_NE(tbs.crlExtensions.inner.findExtension(OID_CRL_NUMBER), nullptr);
    EXPECT_NE(tbs.crlExtensions.inner.findExtension(OID_AUTHORITY_KEY_IDENTIFIER), nullptr);
    // One each for C, O and CN in the CA's subject.
    EXPECT_EQ(tbs.issuer.GetCount(), 3);

    // The mandatory header fields alone give the same issuer and time.
    SignedCertRevList head;
    MemFile in(der->data(), static_cast<long>(der->size()), 0, 0);
    EXPECT_EQ(head.readMandatoryHeaderFields(&in), 1);
    EXPECT_TRUE(head.tbsCertList.issuer == tbs.issuer);
    EXPECT_TRUE(head.tbsCertList.thisUpdate == tbs.thisUpdate);
    EXPECT_TRUE(head.tbsCertList.signature == tbs.signature);
}

TEST_F(OpensslCrl, WritesBackTheSameOctets)
{
    // Kept encoding (DER read) and field by field (PEM read keeps none).
    SignedCertRevList fromDer, fromPem;
    ASSERT_GT(readAll(fromDer, *der), 0);
    ASSERT_GT(readAll(fromPem, *pem), 0);
    // A DER read keeps the original octets and sets this flag; a PEM read does not, so the
    // comparison below shows that encoding from the fields gives the same octets.
    EXPECT_TRUE(fromDer.getFlags() & ASN_FLAG_CONST);
    EXPECT_FALSE(fromPem.getFlags() & ASN_FLAG_CONST);
    EXPECT_EQ(encode(fromDer), *der);
    EXPECT_EQ(encode(fromPem), *der);
    EXPECT_EQ(fromPem.getLength(), static_cast<long>(der->size()));

    // Copies of either kind write the same octets, and outlive their source.
    for (SignedCertRevList* src : {&fromDer, &fromPem}) {
        std::unique_ptr<SignedCertRevList> copy(new SignedCertRevList());
        {
            SignedCertRevList tmp;
            ASSERT_GT(readAll(tmp, src == &fromDer ? *der : *pem), 0);
            *copy = tmp;
        }
        EXPECT_EQ(encode(*copy), *der);
        X509time date;
        CRLReasonEnum reason = CRLR_UNSPECIFIED;
        EXPECT_EQ(copy->tbsCertList.revokedCertificates.findRevocation(*serialOf("80"), date, reason), 1);
        EXPECT_EQ(reason, CRLR_CERTIFICATE_HOLD);
    }
}

TEST_F(OpensslCrl, VerifiesWithTheIssuerKey)
{
    SubPubKeyInfo key;
    const Bytes spki = readFile(dir->file("ca.spki"));
    ASSERT_GT(readAll(key, spki), 0);
    SignedCertRevList crl;
    ASSERT_GT(readAll(crl, *der), 0);
    EXPECT_EQ(crl.verify(key), 1);
    EXPECT_EQ(crl.verifyRSA(key.rsaKey), 1);

    // One changed octet of the signed body fails.
    Bytes bad = *der;
    // Changing one letter of the issuer name keeps every length and tag, so the altered CRL still
    // reads and only the signature check can reject it. The two functions report the same mismatch
    // with different codes, -3 and -1.
    const std::string marker = "Test CRL CA";
    auto it = std::search(bad.begin(), bad.end(), marker.begin(), marker.end());
    ASSERT_NE(it, bad.end());
    *it = 'B';
    SignedCertRevList tampered;
    ASSERT_GT(readAll(tampered, bad), 0);
    EXPECT_EQ(tampered.verify(key), -3);
    EXPECT_EQ(tampered.verifyRSA(key.rsaKey), -1);
}

// Read lazily the CRL answers, writes, verifies and copies as the parsed one,
// from the kept octets of its revoked list.
TEST_F(OpensslCrl, LazyReadMatchesTheParsedCrl)
{
    const std::vector<char> derBytes(der->begin(), der->end());
    SignedCertRevList parsed;
    ASSERT_EQ(readAll(parsed, *der), static_cast<long>(der->size()));
    // Held by pointer so that it can be destroyed before its copies are examined.
    std::unique_ptr<SignedCertRevList> lazy(new SignedCertRevList());
    ASSERT_EQ(lazy->readFromVectorLazy(derBytes), static_cast<long>(der->size()));
    ASSERT_TRUE(lazy->tbsCertList.revokedCertificates.isUnparsed());
    EXPECT_FALSE(parsed.tbsCertList.revokedCertificates.isUnparsed());
    // The request to keep the list unparsed does not outlast the read that made it.
    EXPECT_FALSE(lazy->tbsCertList.keepRevokedUnparsed);

    // The same answers for every listed serial and for others, walked and sorted.
    std::vector<std::string> asked;
    for (const Revocation& r : kRevoked)
        asked.push_back(r.serialHex);
    for (const char* s : kNotRevoked)
        asked.push_back(s);
    // Sorting parsed here lasts beyond the call, so in the second call its "walked" pass already
    // answers from the lookup. That makes no difference while no serial is repeated; with repeats
    // the walk would give the first entry and the lookup the last.
    auto sameAnswers = [&](const SignedCertRevList& crl) {
        const RevokedCertificates& list = crl.tbsCertList.revokedCertificates;
        for (int sorted = 0; sorted < 2; ++sorted) {
            if (sorted) {
                list.sort();
                parsed.tbsCertList.revokedCertificates.sort();
                EXPECT_EQ(list.getLookupMap().size(), sizeof kRevoked / sizeof kRevoked[0]);
            }
            for (const std::string& hex : asked) {
                SCOPED_TRACE(hex + (sorted ? " sorted" : " walked"));
                // Both sides start from the same placeholder values, so the comparison also holds
                // for unlisted serials, where neither lookup may write anything.
                X509time d1 = timeOf("991231235959Z"), d2 = timeOf("991231235959Z");
                CRLReasonEnum r1 = static_cast<CRLReasonEnum>(77), r2 = static_cast<CRLReasonEnum>(77);
                const int found = parsed.tbsCertList.revokedCertificates.findRevocation(*serialOf(hex, 1), d1, r1);
                EXPECT_EQ(list.findRevocation(*serialOf(hex, 1), d2, r2), found);
                EXPECT_EQ(r2, r1);
                EXPECT_TRUE(d2 == d1);
            }
        }
    };
    sameAnswers(*lazy);

    // A walk sees the entries of the parsed list, in order.
    std::vector<std::string> walked, listed;
    EXPECT_TRUE(lazy->tbsCertList.revokedCertificates.forEachEntry([&](const CRLentry& e) {
        walked.push_back(RevokedCertificates::serialKey(e.userCertificate));
        return true;
    }));
    EXPECT_TRUE(parsed.tbsCertList.revokedCertificates.forEachEntry([&](const CRLentry& e) {
        listed.push_back(RevokedCertificates::serialKey(e.userCertificate));
        return true;
    }));
    // Checked against the table as well, since two empty walks would be equal too.
    EXPECT_EQ(walked.size(), sizeof kRevoked / sizeof kRevoked[0]);
    EXPECT_EQ(walked, listed);

    EXPECT_EQ(encode(*lazy), *der);
    EXPECT_EQ(lazy->createVectorDataToBeSigned(LV_HASH_DHF_ALGO_SHA256), parsed.createVectorDataToBeSigned(LV_HASH_DHF_ALGO_SHA256));
    SubPubKeyInfo key;
    ASSERT_GT(readAll(key, readFile(dir->file("ca.spki"))), 0);
    EXPECT_EQ(lazy->verify(key), 1);

    // Copies stay unparsed, outlive their source and answer alike; a field
    // copy of the body too.
    SignedCertRevList copy;
    TBSCertRevList body;
    copy = *lazy;
    body = lazy->tbsCertList;
    lazy.reset();
    EXPECT_TRUE(copy.tbsCertList.revokedCertificates.isUnparsed());
    EXPECT_TRUE(body.revokedCertificates.isUnparsed());
    EXPECT_EQ(encode(copy), *der);
    EXPECT_EQ(copy.verify(key), 1);
    sameAnswers(copy);
    X509time d;
    CRLReasonEnum reason = CRLR_UNSPECIFIED;
    EXPECT_EQ(body.revokedCertificates.findRevocation(*serialOf("FF00"), d, reason), 1);
    EXPECT_EQ(reason, CRLR_CA_COMPROMISE);

    // The signature covers the list's kept octets: one changed revocation
    // date fails, and the lookup reads the changed date.
    Bytes bad = *der;
    const std::string date = "240101000001Z";
    auto it = std::search(bad.begin(), bad.end(), date.begin(), date.end());
    ASSERT_NE(it, bad.end());
    // Index 11 is the last digit of the seconds, so 240101000001Z becomes 240101000002Z with its
    // length unchanged. The read and the lookup therefore still work, and only verification fails.
    it[11] = '2';
    SignedCertRevList tampered;
    ASSERT_EQ(tampered.readFromVectorLazy(std::vector<char>(bad.begin(), bad.end())), static_cast<long>(bad.size()));
    EXPECT_EQ(tampered.verify(key), -3);
    ASSERT_EQ(tampered.tbsCertList.revokedCertificates.findRevocation(*serialOf("01"), d, reason), 1);
    EXPECT_TRUE(d == timeOf("240101000002Z"));

    // Base64 text is read whole; a plain read afterwards parses the list again.
    SignedCertRevList fromPem;
    ASSERT_GT(fromPem.readFromVectorLazy(std::vector<char>(pem->begin(), pem->end())), 0);
    EXPECT_FALSE(fromPem.tbsCertList.revokedCertificates.isUnparsed());
    EXPECT_EQ(encode(fromPem), *der);
    // The object already holds an unparsed list from the copy above, so this also shows that
    // reading again replaces that state.
    ASSERT_EQ(copy.readFromVector(derBytes, 0), static_cast<long>(der->size()));
    EXPECT_FALSE(copy.tbsCertList.revokedCertificates.isUnparsed());
    EXPECT_EQ(copy.tbsCertList.revokedCertificates.GetCount(), static_cast<int>(sizeof kRevoked / sizeof kRevoked[0]));
}

TEST_F(OpensslCrl, TextAroundThePemBlock)
{
    const std::string text(pem->begin(), pem->end());
    const std::string input = "Comment line\nIssuer: Root\n" + text + "trailing text";
    Bytes in = bytesOf(input);
    MemFile f(in.data(), static_cast<long>(in.size()), 0, 0);
    SignedCertRevList crl;
    const long r = crl.read(&f, static_cast<long>(in.size()), 0);
    // Reading ends directly after the END marker: the line break and the trailing text stay in the
    // stream, and the result counts the comment lines that were skipped in front.
    const std::string endMarker = "-----END X509 CRL-----";
    const long expected = static_cast<long>(input.find(endMarker) + endMarker.size());
    EXPECT_EQ(r, expected);
    EXPECT_EQ(f.get_pos(), expected);
    EXPECT_EQ(encode(crl), *der);

    // The hook takes no more than the length it is given: cut before the END
    // marker the text is not a CRL.
    MemFile cut(in.data(), static_cast<long>(in.size()), 0, 0);
    // One octet less than needed cuts off the final dash of the marker, though the stream itself
    // still contains it.
    SignedCertRevList none;
    EXPECT_EQ(none.read(&cut, expected - 1, 0), 0);

    const std::string noEnd = text.substr(0, text.find(endMarker));
    Bytes b = bytesOf(noEnd);
    SignedCertRevList missing;
    EXPECT_EQ(readAll(missing, b), 0);

    // Without the hook text is not read.
    HookScope plain(nullptr);
    SignedCertRevList derOnly;
    EXPECT_EQ(readAll(derOnly, *pem), 0);
    EXPECT_GT(readAll(derOnly, *der), 0);
}

TEST_F(OpensslCrl, HookReadsTwoCrlsInARow)
{
    const std::string text(pem->begin(), pem->end());
    // The PEM text ends in a line break, so a blank line separates the two blocks.
    Bytes in = bytesOf(text + "\n" + text);
    MemFile f(in.data(), static_cast<long>(in.size()), 0, 0);
    SignedCertRevList a, b;
    const long r1 = a.read(&f, -1, 0);
    ASSERT_GT(r1, 0);
    const long r2 = b.read(&f, -1, 0);
    ASSERT_GT(r2, 0);
    EXPECT_EQ(encode(a), *der);
    EXPECT_EQ(encode(b), *der);
    // With a text of L octets the input has 2L + 1. The first read takes L - 1, stopping before
    // the line break, and the second takes two line breaks and L - 1 more. Together that is 2L,
    // leaving only the last line break unread.
    EXPECT_EQ(r1 + r2, static_cast<long>(in.size()) - 1);
}

}  // namespace
