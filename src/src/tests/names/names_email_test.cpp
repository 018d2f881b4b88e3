// E-mail addresses of a certificate: emailAddress attributes of the subject and
// rfc822Name entries of subjectAltName, in certificates made by openssl req and
// checked against openssl x509 -email; matching with and without wildcards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/src/names/dnutils.h"
#include "libfmtasn/libx509/signcert.h"
#include "src/src/tests/names/names_util.h"
#include "suite_need.h"

namespace {

// Makes self-signed certificates with the openssl command in a temporary directory per test,
// decodes them, and checks the addresses getEmail collects and isEmailInCrt finds. The name given
// to makeCert also names the DER file, so opensslEmails must be called later with that same name.
// A failed decode is fatal to the test, so the checks after it work on a decoded certificate. The
// last test overwrites single DER bytes without changing any length, which keeps the rest of the
// certificate readable.
class NamesEmail : public ::testing::Test {
protected:
    void SetUp() override
    {
        SUITE_NEED_PROGRAM("openssl", "openssl");
        // mkdtemp replaces the X characters in place, so this has to be a writable array;
        // afterwards it holds the real path.
        char tmpl[] = "/tmp/names_email_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, when m_dir is still empty and there
        // is nothing to remove. The error_code overload keeps a failed removal from throwing.
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }

    // DER of a self-signed certificate with the subject and optional extension.
    std::string makeCert(const std::string& name, const std::string& subject, const std::string& san)
    {
        const std::string der = m_dir + "/" + name + ".der";
        // Subject and san go to the shell inside single quotes, so neither may contain one. -nodes
        // leaves the key unencrypted, which avoids a passphrase prompt.
        std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + m_dir +
                          "/" + name + ".key -outform DER -out " + der + " -days 1 -subj '" + subject + "'";
        if (!san.empty())
            cmd += " -addext 'subjectAltName=" + san + "'";
        cmd += " > /dev/null 2>&1";
        // A function that returns a value cannot use ASSERT_EQ. If the command fails, the test
        // goes on with whatever the file holds, an empty string when there is none.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(der, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::vector<std::string> opensslEmails(const std::string& name)
    {
        std::vector<std::string> lines;
        std::string cur;
        // Text counts as a line once its newline arrives: no output gives an empty vector, not one
        // empty string.
        for (char c : names::runCommand("openssl x509 -inform DER -in " + m_dir + "/" + name + ".der -noout -email")) {
            if (c == '\n') {
                lines.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        return lines;
    }

    static bool read(SignedCertificate& cert, const std::string& der)
    {
        // The decoder must consume the whole buffer; a certificate followed by extra bytes counts
        // as a failed read.
        return cert.readFromBuff(der.data(), static_cast<long>(der.size()), 0) == static_cast<long>(der.size());
    }

    static std::vector<std::string> emails(SignedCertificate& cert, bool lower, const char* existing = nullptr)
    {
        TextStringList list;
        if (existing != nullptr)
            list.AddTail(existing);
        getEmail(cert, list, lower);
        std::vector<std::string> out;
        for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
            out.push_back(list.GetNext(p));
        return out;
    }

    std::string m_dir;
};

TEST_F(NamesEmail, SubjectThenAlternativeNames)
{
    const std::string der = makeCert("a", "/C=PL/emailAddress=Jan.Kowalski@Example.PL/CN=Jan/emailAddress=j2@x.pl",
                                     "email:jan@example.pl,DNS:www.example.pl,email:Second@Mail.example.com");
    SignedCertificate cert;
    ASSERT_TRUE(read(cert, der));
    const std::vector<std::string> ours = emails(cert, false);
    // The subject's addresses come first, in subject order, then the rfc822Name entries; the DNS
    // entry between those is skipped. The parentheses keep the macro from splitting its arguments
    // at the commas inside the braces.
    EXPECT_EQ(ours, (std::vector<std::string>{"Jan.Kowalski@Example.PL", "j2@x.pl", "jan@example.pl",
                                              "Second@Mail.example.com"}));
    EXPECT_EQ(ours, opensslEmails("a"));
    EXPECT_EQ(emails(cert, true), (std::vector<std::string>{"jan.kowalski@example.pl", "j2@x.pl", "jan@example.pl",
                                                           "second@mail.example.com"}));
    // The list is appended to, not replaced.
    EXPECT_EQ(emails(cert, false, "kept").front(), "kept");
    EXPECT_EQ(emails(cert, false, "kept").size(), 5u);
}

TEST_F(NamesEmail, WithoutAlternativeNamesOrAddresses)
{
    SignedCertificate subjectOnly;
    ASSERT_TRUE(read(subjectOnly, makeCert("b", "/CN=X/emailAddress=x@y.pl", "")));
    EXPECT_EQ(emails(subjectOnly, false), (std::vector<std::string>{"x@y.pl"}));
    EXPECT_EQ(emails(subjectOnly, false), opensslEmails("b"));

    SignedCertificate none;
    ASSERT_TRUE(read(none, makeCert("c", "/CN=X", "DNS:x.pl")));
    EXPECT_TRUE(emails(none, false).empty());
    EXPECT_FALSE(isEmailInCrt(none, "x@y.pl", false));
    // Even a pattern that matches any text finds nothing here, because there is no address to
    // compare it with.
    EXPECT_FALSE(isEmailInCrt(none, "*", true));
}

TEST_F(NamesEmail, Matching)
{
    SignedCertificate cert;
    ASSERT_TRUE(read(cert, makeCert("d", "/CN=Jan/emailAddress=Jan.Kowalski@Example.PL", "email:ops@Mail.example.com")));
    struct Case {
        const char* address;
        bool wildcard;
        bool found;
    } cases[] = {
        {"jan.kowalski@example.pl", false, true},    // ASCII case ignored
        {"JAN.KOWALSKI@EXAMPLE.PL", false, true},
        {"OPS@mail.EXAMPLE.com", false, true},
        {"jan.kowalski@example", false, false},
        {"*@example.pl", false, false},              // no pattern without wildcard mode
        {"*@example.pl", true, true},                // the addresses are lower-cased
        {"*@EXAMPLE.PL", true, false},               // the pattern is not
        {"?an.kowalski@example.pl", true, true},
        {"[a-k]an.*", true, true},
        {"[!j]an.*", true, false},
        {"ops@mail.example.com", true, true},
        {"ops@mail.example.co", true, false},
        {"", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isEmailInCrt(cert, c.address, c.wildcard), c.found) << c.address << " wildcard " << c.wildcard;
    EXPECT_FALSE(isEmailInCrt(cert, nullptr, false));
}

// Offset of the contents of the subjectAltName extension value (its OCTET STRING's inner SEQUENCE).
size_t altNamesAt(const std::string& der)
{
    const std::string oid("\x06\x03\x55\x1D\x11", 5);
    const size_t at = der.find(oid);
    if (at == std::string::npos)
        return at;
    size_t p = at + oid.size();
    if (static_cast<unsigned char>(der[p]) == 0x01)  // critical BOOLEAN
        p += 3;
    // Skips the OCTET STRING tag and a single length byte, so the extension value has to be
    // shorter than 128 bytes, as it is for the one short address used below.
    return der[p] == 0x04 ? p + 2 : std::string::npos;
}

TEST_F(NamesEmail, HostileAlternativeNames)
{
    // An extension value that does not decode gives no alternative-name address and no error.
    std::string der = makeCert("e", "/CN=X/emailAddress=s@x.pl", "email:alt@x.pl");
    const size_t seq = altNamesAt(der);
    ASSERT_NE(seq, std::string::npos);
    ASSERT_EQ(der[seq], 0x30);
    // Turns the SEQUENCE tag into a SET tag. The damage stays inside the OCTET STRING, so the
    // certificate around it still decodes.
    der[seq] = 0x31;
    SignedCertificate broken;
    ASSERT_TRUE(read(broken, der));
    EXPECT_EQ(emails(broken, false), (std::vector<std::string>{"s@x.pl"}));

    // An address with a zero byte inside would compare as its prefix: it is left out.
    der = makeCert("f", "/CN=X", "email:a@b.plXevil.example,email:ok@b.pl");
    const size_t x = der.find("a@b.plXevil");
    ASSERT_NE(x, std::string::npos);
    der[x + 6] = '\0';
    SignedCertificate spoof;
    ASSERT_TRUE(read(spoof, der));
    EXPECT_EQ(emails(spoof, false), (std::vector<std::string>{"ok@b.pl"}));
    EXPECT_FALSE(isEmailInCrt(spoof, "a@b.pl", false));
    EXPECT_FALSE(isEmailInCrt(spoof, "a@b.pl", true));
    EXPECT_TRUE(isEmailInCrt(spoof, "ok@b.pl", false));
}

}  // namespace
