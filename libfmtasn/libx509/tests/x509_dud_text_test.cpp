// DUD text as peers write it (RFC 7468): explanatory text may stand before
// the armour and between two armours, as openssl's "-text" output, a bundle's
// comments or a mail quote put it there. A certificate and a CRL (through the
// read hooks) and a key (through the generic DUD reader) made by the openssl
// command line read to the octets openssl gives as DER; text that holds no
// armour of the kind still reads as nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dud.h"
#include "MemFile.h"
#include "crl.h"
#include "rsaprkey.h"
#include "signcert.h"
#include "suite_asn.h"
#include "suite_cli.h"

namespace {

using Bytes = std::vector<uint8_t>;

const bool kCertHook = SignedCertificate::setReadBinAndBase64Callback();
const int kCrlHook = SignedCertRevList::setReadBinAndBase64Callback();

// A self-signed CA with an RSA key and its CRL, in DUD and DER, made once.
class DudText : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new suitetest::ScratchDir;
        const std::string cnf = "[ ca ]\ndefault_ca = c\n[ c ]\ndatabase = index.txt\ncrlnumber = crlnumber\n"
                                "default_md = sha256\ndefault_crl_days = 30\n";
        suitetest::writeFile(dir_->path() + "/ca.cnf", cnf);
        ok_ = suitetest::run(*dir_,
                             "touch index.txt && echo 01 > crlnumber && "
                             "openssl genrsa -traditional -out key.pem 2048 && "
                             "openssl rsa -in key.pem -traditional -outform DER -out key.der && "
                             "openssl req -x509 -new -key key.pem -subj '/CN=Dud Text CA' -days 3 -out cert.pem && "
                             "openssl x509 -in cert.pem -outform DER -out cert.der && "
                             "openssl ca -config ca.cnf -gencrl -keyfile key.pem -cert cert.pem -out crl.pem && "
                             "openssl crl -in crl.pem -outform DER -out crl.der && "
                             "openssl x509 -in cert.pem -text > cert.txt && openssl crl -in crl.pem -text > crl.txt");
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ok_) << "openssl could not make the CA"; }

    static std::string text(const std::string& name)
    {
        const Bytes b = suitetest::readFile(dir_->path() + "/" + name);
        return std::string(b.begin(), b.end());
    }
    static Bytes der(const std::string& name) { return suitetest::readFile(dir_->path() + "/" + name); }

    // What reads from the start of `input`: its length and DER, or 0 and none.
    template <class T>
    static std::pair<long, Bytes> readFirst(const std::string& input)
    {
        T obj;
        MemFile in(const_cast<char*>(input.data()), static_cast<long>(input.size()), 0, 0);
        const long r = obj.read(&in, static_cast<long>(input.size()), 0);
        return {r, r > 0 ? suitetest::encode(obj) : Bytes()};
    }

    static inline suitetest::ScratchDir* dir_ = nullptr;
    static inline bool ok_ = false;
};

// The explanatory texts put before an armour.
struct Preamble {
    const char* name;
    std::string text;
};

std::vector<Preamble> preambles()
{
    return {
        {"none", ""},
        {"a comment line", "Comment line\n"},
        {"CR LF lines", "Issuer: Dud Text CA\r\nSerial: 01\r\n\r\n"},
        {"text starting like a SEQUENCE", "0 certificates revoked so far\n"},
        {"text starting like a SET", "1. the CA's list\n"},
        {"a line of dashes", "----- forwarded -----\n"},
        {"a BEGIN of another kind before", "-----BEGIN NOTE-----\nnot Base64\n-----END NOTE-----\n"},
        {"octets that are no text", std::string("\x30\x82\xff\xff\x00\x01 junk\n", 11)},
        {"UTF-8 text after a zero", "0\xe2\x82\xac paid\n"},
        {"an indefinite length", "0\x80 notes\n"},
        {"a length past the text", std::string("0\x84\x7f\xff\xff\xff\n", 7)},
        {"a length of five octets", std::string("0\x85\x01\x00\x00\x00\x00\n", 8)},
        {"an empty SEQUENCE", std::string("\x30\x00 empty\n", 9)},
        {"a SEQUENCE of text", "0\x0f{ notes here }\n"},
    };
}

TEST_F(DudText, CertificateAfterExplanatoryText)
{
    const std::string pem = text("cert.pem");
    const std::string end = "-----END CERTIFICATE-----";
    for (const Preamble& p : preambles()) {
        SCOPED_TRACE(p.name);
        const std::string input = p.text + pem;
        const auto got = readFirst<SignedCertificate>(input);
        EXPECT_EQ(got.first, static_cast<long>(input.find(end) + end.size()));
        EXPECT_EQ(got.second, der("cert.der"));
    }
    // openssl's own text form of the certificate, the armour at its end.
    const std::string dump = text("cert.txt");
    ASSERT_NE(dump.find("Certificate:"), std::string::npos);
    EXPECT_EQ(readFirst<SignedCertificate>(dump).second, der("cert.der"));
}

TEST_F(DudText, CrlAfterExplanatoryText)
{
    const std::string pem = text("crl.pem");
    const std::string end = "-----END X509 CRL-----";
    for (const Preamble& p : preambles()) {
        SCOPED_TRACE(p.name);
        const std::string input = p.text + pem;
        const auto got = readFirst<SignedCertRevList>(input);
        EXPECT_EQ(got.first, static_cast<long>(input.find(end) + end.size()));
        EXPECT_EQ(got.second, der("crl.der"));
    }
    const std::string dump = text("crl.txt");
    ASSERT_NE(dump.find("Certificate Revocation List"), std::string::npos);
    EXPECT_EQ(readFirst<SignedCertRevList>(dump).second, der("crl.der"));
}

TEST_F(DudText, KeyAfterExplanatoryText)
{
    const std::string pem = text("key.pem");
    for (const Preamble& p : preambles()) {
        SCOPED_TRACE(p.name);
        // The generic reader takes the first armour of any kind.
        if (p.text.find("-----BEGIN") != std::string::npos)
            continue;
        const DerObject body = ZUDAVARUVO::dudToDer(p.text + pem);
        const Bytes octets(body.begin(), body.end());
        EXPECT_EQ(octets, der("key.der"));
        RSAPrivateKey key;
        EXPECT_EQ(suitetest::readAll(key, octets), static_cast<long>(octets.size()));
    }
}

// A CRL whose armour carries BER (unused bits of the signature's BIT STRING
// set, which DER forbids) writes the octets it carried, and so does a copy;
// one of DER stays open to changes field by field.
TEST_F(DudText, CrlFromTextWritesWhatTheTextCarried)
{
    Bytes ber = der("crl.der");
    // The signature value is the last element: its unused-bits octet stands
    // right after its header.
    const size_t n = ber.size();
    size_t at = n;
    for (size_t i = 0; i + 2 < n; ++i)
        if (ber[i] == 0x03 && ber[i + 1] == 0x82 && static_cast<size_t>((ber[i + 2] << 8) | ber[i + 3]) == n - i - 4)
            at = i + 4;
    ASSERT_LT(at, n);
    ASSERT_EQ(ber[at], 0);
    ber[at] = 4;
    ber[n - 1] |= 0x0e;
    suitetest::writeFile(dir_->path() + "/ber.der", ber);
    ASSERT_TRUE(suitetest::run(*dir_, "openssl base64 -in ber.der -out ber.b64"));
    const std::string pem = "note\n-----BEGIN X509 CRL-----\n" + text("ber.b64") + "-----END X509 CRL-----\n";
    SignedCertRevList crl;
    MemFile in(const_cast<char*>(pem.data()), static_cast<long>(pem.size()), 0, 0);
    ASSERT_GT(crl.read(&in, static_cast<long>(pem.size()), 0), 0);
    EXPECT_EQ(suitetest::encode(crl), ber);
    SignedCertRevList copy;
    copy = crl;
    EXPECT_EQ(suitetest::encode(copy), ber);

    SignedCertRevList plain;
    const std::string good = text("crl.pem");
    MemFile g(const_cast<char*>(good.data()), static_cast<long>(good.size()), 0, 0);
    ASSERT_GT(plain.read(&g, static_cast<long>(good.size()), 0), 0);
    EXPECT_FALSE(plain.getFlags() & ASN_FLAG_CONST);
}

// Text between two armours: each read takes the next one, the text between
// is skipped; a CRL among certificates is found past them.
TEST_F(DudText, TextBetweenArmours)
{
    const std::string cert = text("cert.pem"), crl = text("crl.pem");
    const std::string input = "Bundle\n" + cert + "\nThe second one, with its notes:\nsubject=CN = Dud Text CA\n" +
                              cert + "0 trailing notes\n";
    MemFile in(const_cast<char*>(input.data()), static_cast<long>(input.size()), 0, 0);
    SignedCertificate a, b, c;
    ASSERT_GT(a.read(&in, -1, 0), 0);
    ASSERT_GT(b.read(&in, -1, 0), 0);
    EXPECT_EQ(suitetest::encode(a), der("cert.der"));
    EXPECT_EQ(suitetest::encode(b), der("cert.der"));
    EXPECT_EQ(c.read(&in, -1, 0), 0);

    const std::string mixed = cert + "and its CRL:\n" + crl;
    EXPECT_EQ(readFirst<SignedCertRevList>(mixed).second, der("crl.der"));
    const DerObject second = ZUDAVARUVO::dudToDer("key follows\n" + text("key.pem") + "\nnotes\n" + cert);
    EXPECT_EQ(Bytes(second.begin(), second.end()), der("key.der"));
}

// What holds no armour of the kind reads as nothing (0: no match), also when
// it starts like DER; an armour whose body is no Base64 of the kind neither.
TEST_F(DudText, GarbageIsStillRefused)
{
    const std::string cert = text("cert.pem");
    const std::string body = cert.substr(cert.find('\n') + 1, cert.find("-----END") - cert.find('\n') - 1);
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"plain text", "no armour in here\n"},
        {"text starting like a SEQUENCE", "0 armour\n"},
        {"a BEGIN line without END", "notes\n-----BEGIN CERTIFICATE-----\n" + body},
        {"an END line without BEGIN", "notes\n" + body + "-----END CERTIFICATE-----\n"},
        {"Base64 that is no certificate", "notes\n-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n"},
        {"no Base64", "notes\n-----BEGIN CERTIFICATE-----\n*** ***\n-----END CERTIFICATE-----\n"},
        {"another kind of armour", text("crl.pem")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFirst<SignedCertificate>(c.input).first, 0);
    }
    EXPECT_EQ(readFirst<SignedCertRevList>(cert).first, 0);
    EXPECT_TRUE(ZUDAVARUVO::dudToDer("no armour in here\n").empty());
}

}  // namespace
