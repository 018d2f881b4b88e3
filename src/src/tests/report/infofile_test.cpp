// The operation report: append chains against the exact XML they must give,
// element names, the value writers, and the certificate, CRL and OCSP writers
// over objects made by libcrypto. Every report written here must be a
// well-formed XML document for xmllint, also when names hold markup
// characters, control bytes or malformed UTF-8.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "asngent.h"
#include "asnint.h"
#include "crl.h"
#include "dname.h"
#include "libut/MemFile.h"
#include "ocspresp.h"
#include "signcert.h"
#include "src/api/core/MrvApiException.h"
#include "src/src/report/infofile.h"
#include "suite_ossl.h"
#include "x509time.h"

namespace {

using Bytes = std::vector<unsigned char>;
// Expected at the head of a report written to an empty stream, so the exact comparisons below
// start with it. A report that begins in a non-empty stream goes without it.
const std::string kDecl = "<?xml version=\"1.0\"?>";

// Copies by length and not up to a terminator, so a NUL byte that reached the stream would show up
// in the comparison. When len is zero or negative, pBuf is not read.
std::string written(const MemFile& mem)
{
    return mem.len > 0 ? std::string(reinterpret_cast<const char*>(mem.pBuf), static_cast<std::size_t>(mem.len))
                       : std::string();
}

// xmllint's verdict on the report: empty when it is well-formed, else its
// complaint. A report of several top-level entries is a fragment: it is put
// inside one root element after the declaration.
std::string xmllintErrors(const std::string& report)
{
    // An XML declaration is legal only at the very start of a document, so it is cut off the body
    // here and written back in front of the added root. A report without one passes through whole.
    std::string body = report;
    std::string decl;
    if (body.compare(0, kDecl.size(), kDecl) == 0) {
        decl = kDecl;
        body.erase(0, kDecl.size());
    }
    // A writable array is needed, because mkstemp puts the unique name in place of the six X
    // characters.
    char path[] = "/tmp/infofile_test_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "cannot create a temporary file";
    // Only the unique name is wanted from mkstemp; the stream below opens the file again by that
    // name.
    close(fd);
    {
        // The inner block ends the stream's life, which flushes and closes the file before xmllint
        // reads it.
        std::ofstream f(path, std::ios::binary);
        f << decl << "<Raport>" << body << "</Raport>";
    }
    const std::string errPath = std::string(path) + ".err";
    const std::string cmd = std::string("/usr/bin/xmllint --noout ") + path + " 2>" + errPath;
    // The status is non-zero both when xmllint rejects the document and when the shell cannot run
    // xmllint at all, so a machine without the tool fails these tests instead of passing them.
    const int rc = std::system(cmd.c_str());
    std::ifstream e(errPath);
    std::string errors((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
    std::remove(path);
    std::remove(errPath.c_str());
    // An empty result means "well-formed" to the callers, so a failure that printed nothing still
    // has to return some text.
    if (rc != 0 && errors.empty())
        errors = "xmllint failed";
    return rc == 0 ? std::string() : errors;
}

// Narrower than XML itself: ':' and '.' are legal in XML names but refused here, since
// convertToTag is expected to drop them. The casts to unsigned char matter because the <cctype>
// functions are undefined for negative char values, which bytes of UTF-8 may be.
bool isXmlName(const std::string& name)
{
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

// A time as the report writes it: "2024.01.05 07:03:09".
bool isReportTime(const std::string& text)
{
    // In the shape a 'd' stands for one digit and the other characters for themselves. Equal sizes
    // are checked first, so the index stays inside both strings. Ranges are not looked at:
    // "9999.99.99 99:99:99" passes too.
    const std::string shape = "dddd.dd.dd dd:dd:dd";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    return true;
}

// The text between `open` and the next `close` after it; `ok` tells whether both were found.
std::string between(const std::string& text, const std::string& open, const std::string& close, bool& ok)
{
    // The search for `close` begins after the whole of `open`, so the two cannot overlap. With
    // "<a></a>" the result is empty but ok is true, which is why callers need ok to tell an empty
    // element from an absent one.
    const std::size_t a = text.find(open);
    const std::size_t b = a == std::string::npos ? a : text.find(close, a + open.size());
    ok = b != std::string::npos;
    return ok ? text.substr(a + open.size(), b - a - open.size()) : std::string();
}

// A macro and not a function, so that a failure is reported at the line of the test that used it,
// with the whole report printed beside xmllint's complaint.
#define EXPECT_WELL_FORMED(report) EXPECT_EQ(xmllintErrors(report), "") << (report)

// Parses an object from bytes in memory. Callers compare the result with der.size(), so a parser
// that stops early or fails does not go unnoticed.
template <class T>
long readDer(T& object, const Bytes& der)
{
    MemFile in(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0);
    return object.read(&in, static_cast<long>(der.size()), 0);
}

// An INTEGER of exactly these content octets.
struct Integer {
    // The octets are passed with their length, so zero octets count. A plain literal ends at its
    // first zero, which is why values such as 00 00 05 are given as std::string with an explicit
    // count.
    explicit Integer(const std::string& octets) { v.build(octets.data(), static_cast<unsigned long>(octets.size())); }
    ASNinteger v;
};

// Sets the fields directly with no range check, so the tests can hand the writer impossible dates
// such as month 100 or month -1.
X509time x509time(int year, int month, int day, int hour, int minute, int second)
{
    X509time t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

// libcrypto objects.
struct NameDel {
    void operator()(X509_NAME* p) const { X509_NAME_free(p); }
};
using NamePtr = std::unique_ptr<X509_NAME, NameDel>;

struct Rdn {
    const char* type;  // short name or dotted identifier
    int asn1Type;      // V_ASN1_UTF8STRING, V_ASN1_PRINTABLESTRING, ...
    std::string value; // stored as given, without any conversion
};

// Builds a name with one attribute per RDN, in the order given: position -1 appends and set 0
// starts a new RDN. The order matters because the tests expect the report's elements in the same
// sequence.
NamePtr makeName(const std::vector<Rdn>& rdns)
{
    NamePtr n(X509_NAME_new());
    for (const Rdn& r : rdns) {
        ASN1_OBJECT* obj = OBJ_txt2obj(r.type, 0);
        X509_NAME_add_entry_by_OBJ(n.get(), obj, r.asn1Type, reinterpret_cast<const unsigned char*>(r.value.data()),
                                   static_cast<int>(r.value.size()), -1, 0);
        // The entry keeps its own copy of the identifier, so this one has to be freed here.
        ASN1_OBJECT_free(obj);
    }
    return n;
}

// Generated on the first call and then shared for the rest of the run, because making an RSA key
// is slow. Callers borrow the pointer and must not free it. The 2048 bits reappear in the key test
// as the ending " 2048".
EVP_PKEY* rsaKey()
{
    static EVP_PKEY* key = EVP_RSA_gen(2048);
    return key;
}

// Shared and borrowed in the same way as the RSA key. It signs the CRLs and the OCSP responses.
EVP_PKEY* ecKey()
{
    static EVP_PKEY* key = EVP_EC_gen("P-256");
    return key;
}

// A fatal assertion leaves only this function, so after a bad time string the caller goes on,
// though the test is marked as failed. ASN1_TIME_set_string_X509 stores dates from 1950 to 2049 as
// UTCTime, as X.509 profiles require, even when they are given with a four-digit year.
void setTime(ASN1_TIME* t, const char* text) { ASSERT_EQ(ASN1_TIME_set_string_X509(t, text), 1) << text; }

// Makes a self-signed certificate: the same name serves as subject and issuer, and `key` is both
// the certified and the signing key.
suitetest::X509Ptr makeCert(EVP_PKEY* key, const X509_NAME* subject, long serial)
{
    suitetest::X509Ptr x(X509_new());
    // Versions are counted from zero in the encoding, so 2 means version 3, which the report must
    // show as "3".
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial);
    X509_set_subject_name(x.get(), subject);
    X509_set_issuer_name(x.get(), subject);
    setTime(X509_getm_notBefore(x.get()), "20240105070309Z");
    setTime(X509_getm_notAfter(x.get()), "20260105070309Z");
    X509_set_pubkey(x.get(), key);
    // Signing comes last because the signature covers the fields set above.
    X509_sign(x.get(), key, EVP_sha256());
    return x;
}

Bytes certDer(const X509* x) { return suitetest::i2dBytes(x, i2d_X509); }

// Gives two uppercase digits per byte, high half first, with no separators: the bytes 04 AF become
// "04AF".
std::string hexOf(const unsigned char* p, int n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

class ReportTest : public ::testing::Test {
protected:
    // The debug switch is static and shared by all writers. Resetting it here, and not at the end
    // of a test, also covers tests that leave early on a fatal assertion.
    void TearDown() override { InfoFile::debugEnabled = false; }
    std::string text() const { return written(mem); }

    // The order of these two members matters: mem is built before the report that points to it and
    // destroyed after it, and the report may still flush into mem from its destructor.
    MemFile mem;
    InfoFile report{&mem};
};

// Append chains

TEST_F(ReportTest, AppendChainsGiveTheElementsOfTheirStatements)
{
    InfoFile::Tag error("E");
    error.msgClass = 2;
    const char* kCrlFailed = "Nie powiodło się pobranie listy CRL niezbędnej do weryfikacji certyfikatu";
    // Each case runs its chain on a fresh stream. The lambda gets a report by reference, so it can
    // make one statement or several.
    struct Case {
        const char* what;
        std::function<void(InfoFile&)> write;
        std::string xml;  // after the declaration
    } cases[] = {
        {"an information text is wrapped", [](InfoFile& r) { r << "Certyfikat poprawnie zweryfikowany"; },
         "<I>Certyfikat poprawnie zweryfikowany</I>"},
        {"blank texts write nothing",
         [](InfoFile& r) {
             // Blank texts add neither characters nor an empty <I></I> pair, so just the first of
             // the three statements leaves a trace.
             r << "x";
             r << " \t\r\n";
             r << "";
         },
         "<I>x</I>"},
        {"the value after an error tag is bare", [&](InfoFile& r) { r << error << kCrlFailed; },
         std::string("<E>") + kCrlFailed + "</E>"},
        {"only the first value after a tag is bare", [](InfoFile& r) { r << InfoFile::Tag("A") << "x" << "y"; },
         "<A>x<I>y</I></A>"},
        {"a tag closes the one before", [](InfoFile& r) { r << InfoFile::Tag("A") << "x" << InfoFile::Tag("B") << "y"; },
         "<A>x</A><B>y</B>"},
        {"a chained level encloses the rest of the chain",
         [](InfoFile& r) {
             // The Level is a temporary of this statement, so its element closes after everything
             // else in the chain. The last tag gets no value and yields an empty pair. The octets
             // 12 34 are 0x1234, or 4660.
             r << InfoFile::Level("Poszukiwanie certyfikatu do weryfikacji podpisu") << InfoFile::Tag("Numer seryjny")
               << Integer("\x12\x34").v << InfoFile::Tag("Wystawca");
         },
         "<PoszukiwanieCertyfikatuDoWeryfikacjiPodpisu><NumerSeryjny>4660 (HEX: 1234)</NumerSeryjny>"
         "<Wystawca></Wystawca></PoszukiwanieCertyfikatuDoWeryfikacjiPodpisu>"},
        {"a level over the report brackets whole statements",
         [&](InfoFile& r) {
             // A named Level lasts until the end of the block, so its closing tag follows both
             // statements. Each statement still closes its own elements first.
             InfoFile::Level level(r, "Weryfikacja ścieżki certyfikacji:");
             r << error << kCrlFailed;
             r << "Certyfikat poprawnie zweryfikowany";
         },
         std::string("<WeryfikacjaSciezkiCertyfikacji><E>") + kCrlFailed +
             "</E><I>Certyfikat poprawnie zweryfikowany</I></WeryfikacjaSciezkiCertyfikacji>"},
        {"the NUL character writes nothing but flushes", [](InfoFile& r) { r << '\0'; }, ""},
        {"characters are appended bare", [](InfoFile& r) { r << InfoFile::Tag("A") << 'x' << ' ' << '<'; },
         "<A>x &lt;</A>"},
        {"numbers in decimal", [](InfoFile& r) { r << InfoFile::Tag("N") << 42UL << InfoFile::Tag("M") << -7L; },
         "<N>42</N><M>-7</M>"},
        {"times, bare after a tag and wrapped otherwise",
         [](InfoFile& r) {
             // The first time fills the open tag T. The second starts a new statement with no tag,
             // so it is wrapped in <I> like a text.
             r << InfoFile::Tag("T") << x509time(2024, 1, 5, 7, 3, 9);
             r << ASNgenTime(2024, 12, 31, 23, 59, 58, 0, 0);
         },
         "<T>2024.01.05 07:03:09</T><I>2024.12.31 23:59:58</I>"},
        {"times outside four-digit years and two-digit fields keep their digits",
         [](InfoFile& r) {
             // Two-digit fields are padded but not cut: 1 gives "01", 100 stays "100" and -1 gives
             // "-01", with the zero after the sign. The year is not padded, so 999 keeps three
             // digits.
             r << InfoFile::Tag("A") << x509time(999, 1, 2, 3, 4, 5) << InfoFile::Tag("B")
               << x509time(10000, 12, 31, 0, 0, 0) << InfoFile::Tag("C") << x509time(1000, 100, 0, 9, 59, 60)
               << InfoFile::Tag("D") << x509time(2024, -1, 5, 7, 3, 9);
         },
         "<A>999.01.02 03:04:05</A><B>10000.12.31 00:00:00</B><C>1000.100.00 09:59:60</C>"
         "<D>2024.-01.05 07:03:09</D>"},
        {"a string is one piece, never wrapped", [](InfoFile& r) { r << InfoFile::Tag("S") << std::string(" a ") << "b"; },
         "<S> a <I>b</I></S>"},
        {"markup characters in texts become references",
         [](InfoFile& r) {
             // The apostrophe stays as it is, while the double quote is replaced. A reference
             // already in the text is not recognised: "&amp;" comes out as "&amp;amp;", so a
             // reader of the XML gets back exactly the text that was appended.
             r << "a&b<c>d\"e'f";
             r << InfoFile::Tag("S") << std::string("</S><X>&amp;");
         },
         "<I>a&amp;b&lt;c&gt;d&quot;e'f</I><S>&lt;/S&gt;&lt;X&gt;&amp;amp;</S>"},
        {"characters XML forbids are dropped",
         [](InfoFile& r) { r << InfoFile::Tag("S") << std::string("a\0b\x01\x1F\x0B\tc\nd\re", 12) << '\x02'; },
         "<S>ab\tc\nd\re</S>"},
        {"malformed UTF-8 becomes U+FFFD, U+FFFF is dropped",
         [](InfoFile& r) { r << "ż\xC3(\xED\xA0\x80|\xF4\x90\x80\x80|\xE2\x82|\xEF\xBF\xBF|\xC0\xAF"; },
         "<I>ż\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|"
         "\xEF\xBF\xBD|"
         "|\xEF\xBF\xBD\xEF\xBF\xBD</I>"},
        {"a writer of the debug class is silent while debugging is off",
         [](InfoFile& r) {
             // The class set on r governs the piece appended to r itself. The next piece goes to
             // the writer returned by that append, so "shown" is written as an ordinary text
             // although it stands in the same statement.
             r.msgClass = 4;
             r << "hidden" << "shown";
             r.msgClass = 1;
         },
         "<I>shown</I>"},
        {"a tag caption cannot forge markup", [](InfoFile& r) { r << InfoFile::Tag("</I><X a=\"1\">") << "v"; },
         "<IXA1>v</IXA1>"},
    };
    for (const Case& c : cases) {
        MemFile out;
        {
            // The inner block destroys the report before the stream is read, so output still
            // pending by then is part of the comparison.
            InfoFile r(&out);
            c.write(r);
        }
        const std::string got = written(out);
        EXPECT_EQ(got, kDecl + c.xml) << c.what;
        EXPECT_WELL_FORMED(got);
    }
}


TEST_F(ReportTest, DebugClassWritesWhenDebuggingIsOn)
{
    // The same class 4 that stays silent in the table above now writes its text, in a <D> element
    // instead of <I>.
    InfoFile::debugEnabled = true;
    report.msgClass = 4;
    report << "hidden";
    report.msgClass = 1;
    EXPECT_EQ(text(), kDecl + "<D>hidden</D>");
}

// What the stream holds at the moment the chain evaluates this operand.
const char* peek(std::string& seen, const MemFile& mem)
{
    // Runs while the chain is being evaluated. The returned "y" makes the call usable as one more
    // operand of that chain.
    seen = written(mem);
    return "y";
}

TEST_F(ReportTest, PendingPiecesWaitForTheEndOfTheStatement)
{
    // A value that cannot come from the stream: if it were still here afterwards, peek would not
    // have run and the check for an empty string would prove nothing.
    std::string during = "unset";
    report << InfoFile::Tag("A") << "x" << peek(during, mem);
    // By now the tag and "x" have been appended, yet even the declaration is not in the stream.
    // Output arrives as a whole when the statement ends.
    EXPECT_EQ(during, "");
    const std::string first = kDecl + "<A>x<I>y</I></A>";
    EXPECT_EQ(text(), first);
    {
        // A named writer holds the statement open until it goes.
        InfoFile writer = report << "z";
        EXPECT_EQ(text(), first);
    }
    EXPECT_EQ(text(), first + "<I>z</I>");
}

TEST_F(ReportTest, LowLevelWritesInsertAtTheInsertionPoint)
{
    // The opening and closing calls take the caption, not the finished name, and convert it in the
    // same way as a Tag does. Text written by writePureString is escaped but gets no element of
    // its own.
    report.writeOpeningTag("Ważna od (UTC)");
    report.writePureString("a<b");
    report.writeClosingTag("Ważna od (UTC)");
    EXPECT_EQ(text(), "");
    // These low-level calls do not flush by themselves. Appending NUL makes a statement that adds
    // no text, and its end sends the pending pieces to the stream.
    report << '\0';
    const std::string first = kDecl + "<WaznaOdUTC>a&lt;b</WaznaOdUTC>";
    EXPECT_EQ(text(), first);
    {
        // While this writer lives, tag T is open and the insertion point lies inside it.
        // writeEndingBracket moves the point past </T>, so "after" lands outside the element.
        InfoFile writer = report << InfoFile::Tag("T");
        report.writeEndingBracket();
        report.writePureString("after");
    }
    {
        // The counterpart without writeEndingBracket: the text goes in before </U>, because the
        // insertion point is still inside the element.
        InfoFile writer = report << InfoFile::Tag("U");
        report.writePureString("inside");
    }
    EXPECT_EQ(text(), first + "<T></T>after<U>inside</U>");
    EXPECT_WELL_FORMED(text());
}

TEST_F(ReportTest, ReportObjectFlushesWhatIsLeftWhenDestroyed)
{
    MemFile out;
    {
        InfoFile r(&out);
        r.writePureString("tail");
        EXPECT_EQ(written(out), "");
    }
    EXPECT_EQ(written(out), kDecl + "tail");
}

TEST_F(ReportTest, DeclarationOnlyOnAnEmptyStream)
{
    // The bytes put in first make the stream non-empty, so the report must leave out the
    // declaration, which would be illegal in the middle of a document. The lengths 3 and 4 leave
    // out the terminating NUL.
    mem.write(3, "<R>");
    report << "x";
    mem.write(4, "</R>");
    EXPECT_EQ(text(), "<R><I>x</I></R>");
}

// Element names

TEST(ReportTagNames, CaptionsBecomeXmlNames)
{
    // A blank makes the next letter a capital and is itself dropped. In "x (y)" the "(" after the
    // blank is dropped too but does not cancel the capital, giving "XY". '_' and '-' are kept and
    // do not start a new word. "Ab\xFF" "cd" is split into two literals because the hex escape
    // would otherwise take in 'c' and 'd' as digits.
    struct Case {
        const char* caption;
        const char* name;
    } cases[] = {
        {"Weryfikacja ścieżki certyfikacji:", "WeryfikacjaSciezkiCertyfikacji"},
        {"Ważna od (UTC)", "WaznaOdUTC"},
        {"E-mail", "E-mail"},
        {"Numer seryjny", "NumerSeryjny"},
        {"Identyfikator wyróżniający właściciela certyfikatu", "IdentyfikatorWyrozniajacyWlascicielaCertyfikatu"},
        {"ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ", "AcelnoszzACELNOSZZ"},
        {"Jednostka organizacyjna", "JednostkaOrganizacyjna"},
        {"a_b-c 9d", "A_b-c9d"},
        {"\tx\ny", "XY"},
        {"NumerSeryjny:0A1B", "NumerSeryjny0A1B"},
        // punctuation and other characters leave the capitalisation as it was
        {"a. b", "AB"},
        {"x (y)", "XY"},
        {"Straße", "Strae"},
        // decoding stops at the first malformed sequence
        {"Ab\xFF" "cd", "Ab"},
        {"Ab\xC3", "Ab"},
        // what would not be an XML name gets a leading "_"
        {"", "_"},
        {":.()", "_"},
        {"żółw", "Zolw"},
        {"2.5.4.99", "_25499"},
        {"-x", "_-x"},
        {"7 dni", "_7Dni"},
        {"\xFF", "_"},
        {"日本", "_"},
    };
    for (const Case& c : cases) {
        std::string name;
        InfoFile::convertToTag(name, c.caption);
        EXPECT_EQ(name, c.name) << c.caption;
        EXPECT_TRUE(isXmlName(name)) << name;
        // Conversion must leave a finished name alone, including the "_" put in front: "7 dni"
        // gives "_7Dni", which must not gain a second "_".
        std::string again;
        InfoFile::convertToTag(again, name.c_str());
        EXPECT_EQ(again, name) << "converting twice changes " << c.caption;
        EXPECT_EQ(InfoFile::Tag(c.caption).name, c.name);
    }
    // convertToTag appends to its first argument and does not clear it. The appended part starts
    // with a capital of its own, so callers need an empty string to get a name alone.
    std::string prefixed = "Pre";
    InfoFile::convertToTag(prefixed, "fix ed");
    EXPECT_EQ(prefixed, "PreFixEd");
}

// Value writers

TEST_F(ReportTest, IntegersInDecimalAndHexadecimal)
{
    // Leading zero octets do not count. Up to four remaining octets give decimal and hexadecimal,
    // with at least four hex digits, so 00 00 05 is "5 (HEX: 0005)". From five octets on, as in 01
    // 02 03 04 05, only the hexadecimal form is written.
    struct Case {
        std::string octets;
        const char* text;
    } cases[] = {
        {std::string("\x12\x34", 2), "4660 (HEX: 1234)"},
        {std::string("\x00\x00\x05", 3), "5 (HEX: 0005)"},
        {std::string("", 0), "0 (HEX: 0000)"},
        {std::string("\x00\x00", 2), "0 (HEX: 0000)"},
        {std::string("\xFF\xFF\xFF\xFF", 4), "4294967295 (HEX: FFFFFFFF)"},
        {std::string("\x00\x01\x02\x03\x04\x05", 6), "HEX: 0102030405"},
        {std::string("\x80\x00\x00\x00\x00\x00\x00\x00\x01", 9), "HEX: 800000000000000001"},
    };
    for (const Case& c : cases) {
        MemFile out;
        // The temporary report is destroyed at the end of this statement, so the stream is
        // complete on the next line.
        InfoFile(&out) << InfoFile::Tag("V") << Integer(c.octets).v;
        EXPECT_EQ(written(out), kDecl + "<V>" + c.text + "</V>") << c.text;
    }
}

// Names, certificates, CRLs and OCSP responses made by libcrypto

DistinguishedName readName(const X509_NAME* name)
{
    DistinguishedName dn;
    const Bytes der = suitetest::i2dBytes(name, i2d_X509_NAME);
    // The checks here are non-fatal because a fatal gtest assertion cannot be used in a function
    // that returns a value.
    EXPECT_FALSE(der.empty());
    EXPECT_EQ(readDer(dn, der), static_cast<long>(der.size()));
    return dn;
}

TEST_F(ReportTest, NamesGiveOneElementPerAttribute)
{
    // The last attribute uses an identifier with no caption. Its element is named after the dotted
    // form, with the dots dropped and "_" put in front, since a name cannot start with a digit.
    NamePtr name = makeName({{"C", V_ASN1_PRINTABLESTRING, "PL"},
                             {"CN", V_ASN1_UTF8STRING, "Test CA"},
                             {"L", V_ASN1_UTF8STRING, "Łódź"},
                             {"emailAddress", V_ASN1_IA5STRING, "a@b.pl"},
                             {"1.2.3.4", V_ASN1_UTF8STRING, "v"}});
    report << InfoFile::Level("Poszukiwanie certyfikatu do weryfikacji podpisu") << InfoFile::Tag("Numer seryjny")
           << Integer("\x12\x34").v << InfoFile::Tag("Wystawca") << readName(name.get());
    EXPECT_EQ(text(), kDecl +
                          "<PoszukiwanieCertyfikatuDoWeryfikacjiPodpisu><NumerSeryjny>4660 (HEX: 1234)</NumerSeryjny>"
                          "<Wystawca><Kraj>PL</Kraj><NazwaPowszechna>Test CA</NazwaPowszechna>"
                          "<Miejscowosc>Łódź</Miejscowosc><E-mail>a@b.pl</E-mail>"
                          "<_1234>Error encoding DN field string to UTF-8</_1234></Wystawca>"
                          "</PoszukiwanieCertyfikatuDoWeryfikacjiPodpisu>");
    EXPECT_WELL_FORMED(text());
}

// DER of one TLV with a short or long definite length.
Bytes tlv(unsigned char tag, const Bytes& content)
{
    Bytes out{tag};
    const std::size_t n = content.size();
    // Below 128 the length fits in one byte. Otherwise 0x82 announces two length bytes, high byte
    // first: 300 is written as 82 01 2C. The content must therefore stay under 65536 bytes.
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<unsigned char>(n >> 8));
        out.push_back(static_cast<unsigned char>(n));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The DER of a name of one attribute whose value octets are stored exactly as
// given (libcrypto re-encodes names and refuses malformed values).
Bytes rawNameDer(const Rdn& rdn)
{
    ASN1_OBJECT* obj = OBJ_txt2obj(rdn.type, 0);
    // i2d_ASN1_OBJECT gives the identifier with its tag and length, so the value's TLV can be
    // appended directly behind it.
    Bytes oid = suitetest::i2dBytes(obj, i2d_ASN1_OBJECT);
    ASN1_OBJECT_free(obj);
    // For these string types libcrypto's type constant equals the universal tag number, so it can
    // serve as the tag byte itself.
    const Bytes value = tlv(static_cast<unsigned char>(rdn.asn1Type), Bytes(rdn.value.begin(), rdn.value.end()));
    oid.insert(oid.end(), value.begin(), value.end());
    // From the inside out: the SEQUENCE of identifier and value, the SET that forms one RDN, and
    // the SEQUENCE that forms the name.
    return tlv(0x30, tlv(0x31, tlv(0x30, oid)));
}

TEST_F(ReportTest, HostileNameValuesCannotForgeEntries)
{
    // Malformed UTF-8 gives one U+FFFD per bad byte. The BMP string holds the units 0061, 0001,
    // D800 and 0062: the control character vanishes, and the lone surrogate, three bytes when put
    // into UTF-8, becomes three U+FFFD. In the T61 string, byte E9 is read as Latin-1 "é".
    struct Case {
        const char* what;
        Rdn rdn;
        const char* element;  // the whole element expected
    } cases[] = {
        {"markup characters", {"CN", V_ASN1_UTF8STRING, "a&b<c>d\"e</NazwaPowszechna><E>x</E>"},
         "<NazwaPowszechna>a&amp;b&lt;c&gt;d&quot;e&lt;/NazwaPowszechna&gt;&lt;E&gt;x&lt;/E&gt;</NazwaPowszechna>"},
        {"markup in an IA5 string", {"emailAddress", V_ASN1_IA5STRING, "<a@b>&"}, "<E-mail>&lt;a@b&gt;&amp;</E-mail>"},
        {"control bytes", {"O", V_ASN1_UTF8STRING, std::string("x\x01y\x1Fz\0w", 7)}, "<Organizacja>xyzw</Organizacja>"},
        {"malformed UTF-8",
         {"OU", V_ASN1_UTF8STRING, "q\xC3(\xFF\xED\xA0\x80"},
         "<JednostkaOrganizacyjna>q\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD</JednostkaOrganizacyjna>"},
        {"a control character and a lone surrogate in a BMP string",
         {"L", V_ASN1_BMPSTRING, std::string("\0a\0\x01\xD8\x00\0b", 8)},
         "<Miejscowosc>a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b</Miejscowosc>"},
        {"Latin-1 and a control byte in a T61 string", {"ST", V_ASN1_T61STRING, "\xE9<\x07"},
         "<Wojewodztwo>é&lt;</Wojewodztwo>"},
    };
    for (const Case& c : cases) {
        DistinguishedName name;
        const Bytes der = rawNameDer(c.rdn);
        ASSERT_EQ(readDer(name, der), static_cast<long>(der.size())) << c.what;
        // The value must arrive as one attribute. Otherwise the element comparison below would be
        // testing a name other than the one built here.
        ASSERT_EQ(name.getNumFields(), 1u) << c.what;
        MemFile out;
        InfoFile(&out) << InfoFile::Tag("Wystawca") << name;
        const std::string got = written(out);
        EXPECT_EQ(got, kDecl + "<Wystawca>" + c.element + "</Wystawca>") << c.what;
        EXPECT_WELL_FORMED(got);
    }
}

TEST_F(ReportTest, CertificateElementsInOrderWithoutTheKey)
{
    NamePtr subject = makeName({{"C", V_ASN1_PRINTABLESTRING, "PL"}, {"CN", V_ASN1_UTF8STRING, "Test & <CA>"}});
    suitetest::X509Ptr x = makeCert(rsaKey(), subject.get(), 0x1234);
    SignedCertificate cert;
    const Bytes der = certDer(x.get());
    ASSERT_EQ(readDer(cert, der), static_cast<long>(der.size()));

    report << InfoFile::Tag("E") << cert;
    const std::string got = text();
    const std::string name = "<Kraj>PL</Kraj><NazwaPowszechna>Test &amp; &lt;CA&gt;</NazwaPowszechna>";
    // The parts with a known exact text. The name appears twice because makeCert uses it for both
    // issuer and subject, and its markup characters must be escaped in both places.
    const std::string head = kDecl + "<E><Certyfikat><Wersja>3</Wersja><NumerSeryjny>4660 (HEX: 1234)</NumerSeryjny>"
                                     "<IdentyfikatorWyrozniajacyWystawcyCertyfikatu>" +
                             name +
                             "</IdentyfikatorWyrozniajacyWystawcyCertyfikatu>"
                             "<IdentyfikatorWyrozniajacyWlascicielaCertyfikatu>" +
                             name +
                             "</IdentyfikatorWyrozniajacyWlascicielaCertyfikatu>"
                             "<WaznyOd>2024.01.05 07:03:09</WaznyOd><WaznyDo>2026.01.05 07:03:09</WaznyDo>";
    EXPECT_EQ(got.substr(0, head.size()), head);
    bool ok = false;
    // The wording of the algorithm is left open: it must be non-empty and hold no '<'. The
    // comparison after it then fixes everything around it, so no further element can follow
    // unnoticed.
    const std::string algorithm = between(got.substr(head.size()), "<AlgorytmPodpisu>", "</AlgorytmPodpisu>", ok);
    EXPECT_TRUE(ok && !algorithm.empty() && algorithm.find('<') == std::string::npos) << got;
    EXPECT_EQ(got.substr(head.size()), "<AlgorytmPodpisu>" + algorithm + "</AlgorytmPodpisu></Certyfikat></E>");
    EXPECT_EQ(got.find("KluczPubliczny"), std::string::npos);
    EXPECT_WELL_FORMED(got);
}

TEST_F(ReportTest, CertificateShowsItsKeyWhileDebugging)
{
    NamePtr subject = makeName({{"CN", V_ASN1_UTF8STRING, "K"}});
    suitetest::X509Ptr x = makeCert(rsaKey(), subject.get(), 7);
    SignedCertificate cert;
    const Bytes der = certDer(x.get());
    ASSERT_EQ(readDer(cert, der), static_cast<long>(der.size()));
    // The expected hex comes from libcrypto's view of the BIT STRING, which leaves out the leading
    // octet that counts unused bits. The report has to show the same bytes.
    const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(x.get());
    const std::string keyHex = hexOf(ASN1_STRING_get0_data(bits), ASN1_STRING_length(bits));

    InfoFile::debugEnabled = true;
    report << cert;
    const std::string got = text();
    bool ok = false;
    // The end mark includes the next opening tag, so this also checks that the key stands directly
    // before the signature algorithm.
    const std::string key = between(got, "<KluczPubliczny>", "</KluczPubliczny><AlgorytmPodpisu>", ok);
    ASSERT_TRUE(ok) << got;
    const std::string algorithm = between(key, "<Algorytm>", "</Algorytm>", ok);
    // " 2048" is five characters long, so requiring more than five means that some algorithm name
    // comes before the key size.
    EXPECT_TRUE(ok && algorithm.size() > 5 && algorithm.compare(algorithm.size() - 5, 5, " 2048") == 0) << key;
    EXPECT_EQ(between(key, "<WartoscKlucza>", "</WartoscKlucza>", ok), keyHex);
    EXPECT_WELL_FORMED(got);
}

struct CrlDel {
    void operator()(X509_CRL* p) const { X509_CRL_free(p); }
};

// Makes a signed version 2 CRL with no revoked entries. A negative number leaves out the CRL
// number extension. idpBothOnly adds a critical issuing distribution point that claims to cover
// only user certificates and only CA certificates at once.
Bytes makeCrl(const X509_NAME* issuer, bool withNext, long number, bool idpBothOnly)
{
    std::unique_ptr<X509_CRL, CrlDel> crl(X509_CRL_new());
    X509_CRL_set_version(crl.get(), 1);
    X509_CRL_set_issuer_name(crl.get(), issuer);
    ASN1_TIME* t = ASN1_TIME_new();
    ASN1_TIME_set_string_X509(t, "20240301080000Z");
    // The set1 calls store a copy, so one time object can be refilled for the next update and
    // freed here afterwards.
    X509_CRL_set1_lastUpdate(crl.get(), t);
    if (withNext) {
        ASN1_TIME_set_string_X509(t, "20240401080000Z");
        X509_CRL_set1_nextUpdate(crl.get(), t);
    }
    ASN1_TIME_free(t);
    if (number >= 0) {
        ASN1_INTEGER* n = ASN1_INTEGER_new();
        ASN1_INTEGER_set(n, number);
        X509_CRL_add1_ext_i2d(crl.get(), NID_crl_number, n, 0, 0);
        ASN1_INTEGER_free(n);
    }
    if (idpBothOnly) {
        ISSUING_DIST_POINT* idp = ISSUING_DIST_POINT_new();
        // 0xFF is the DER value for TRUE. The two flags contradict each other, and that is the
        // scope failure the test below relies on.
        idp->onlyuser = 0xFF;
        idp->onlyCA = 0xFF;
        X509_CRL_add1_ext_i2d(crl.get(), NID_issuing_distribution_point, idp, 1, 0);
        ISSUING_DIST_POINT_free(idp);
    }
    X509_CRL_sign(crl.get(), ecKey(), EVP_sha256());
    return suitetest::i2dBytes(crl.get(), i2d_X509_CRL);
}

TEST_F(ReportTest, CrlElements)
{
    NamePtr issuer = makeName({{"C", V_ASN1_PRINTABLESTRING, "PL"}, {"CN", V_ASN1_UTF8STRING, "Test CA"}});
    const std::string wystawca = "<Wystawca><Kraj>PL</Kraj><NazwaPowszechna>Test CA</NazwaPowszechna></Wystawca>"
                                 "<OstatniaAktualizacjaUTC>2024.03.01 08:00:00</OstatniaAktualizacjaUTC>";
    // Optional fields that are missing leave out their whole element instead of an empty one.
    // 0x7FFFFFFFFF takes five octets, so the list number appears in hexadecimal only.
    struct Case {
        const char* what;
        bool withNext;
        long number;
        std::string xml;
    } cases[] = {
        {"next update and number", true, 5,
         "<ListaCRL>" + wystawca +
             "<NastepnaAktualizacjaUTC>2024.04.01 08:00:00</NastepnaAktualizacjaUTC>"
             "<Zawartosc>Unieważnienia wszystkich certyfikatów</Zawartosc><NumerListy>5 (HEX: 0005)</NumerListy>"
             "</ListaCRL>"},
        {"neither", false, -1, "<ListaCRL>" + wystawca + "<Zawartosc>Unieważnienia wszystkich certyfikatów</Zawartosc></ListaCRL>"},
        {"a long number", false, 0x7FFFFFFFFFL,
         "<ListaCRL>" + wystawca +
             "<Zawartosc>Unieważnienia wszystkich certyfikatów</Zawartosc><NumerListy>HEX: 7FFFFFFFFF</NumerListy>"
             "</ListaCRL>"},
    };
    for (const Case& c : cases) {
        SignedCertRevList crl;
        const Bytes der = makeCrl(issuer.get(), c.withNext, c.number, false);
        ASSERT_EQ(readDer(crl, der), static_cast<long>(der.size())) << c.what;
        MemFile out;
        InfoFile(&out) << crl;
        EXPECT_EQ(written(out), kDecl + c.xml) << c.what;
        EXPECT_WELL_FORMED(written(out));
    }
}

TEST_F(ReportTest, CrlScopeFailurePassesOnAndLeavesTheReportWellFormed)
{
    NamePtr issuer = makeName({{"CN", V_ASN1_UTF8STRING, "Test CA"}});
    SignedCertRevList crl;
    const Bytes der = makeCrl(issuer.get(), true, 5, true);
    ASSERT_EQ(readDer(crl, der), static_cast<long>(der.size()));
    // The exception leaves from the middle of the chain. Unwinding destroys the writers, which
    // must close the elements still open and send what was written so far to the stream.
    try {
        report << InfoFile::Tag("Lista") << crl;
        FAIL() << "the scope failure did not pass to the caller";
    } catch (const MrvApiException& e) {
        // The caller must get the original code, not one changed by the report on the way out.
        EXPECT_EQ(e.getCode(), 88);
    }
    const std::string got = text();
    // The scope element is already open when the failure comes, so it stays empty but closed. The
    // list number, which would follow it, is absent although the CRL has one.
    EXPECT_NE(got.find("<NastepnaAktualizacjaUTC>2024.04.01 08:00:00</NastepnaAktualizacjaUTC>"
                       "<Zawartosc></Zawartosc></ListaCRL></Lista>"),
              std::string::npos)
        << got;
    EXPECT_WELL_FORMED(got);
    // The same report object must still be usable after the failure, with new statements placed
    // behind the closed elements.
    report << "dalej";
    EXPECT_WELL_FORMED(text());
}

struct BasicRespDel {
    void operator()(OCSP_BASICRESP* p) const { OCSP_BASICRESP_free(p); }
};

// Builds a signed basic response with one "good" status per serial. The signer's certificate must
// hold the public half of ecKey(), because OCSP_basic_sign checks that the two match.
Bytes makeOcsp(X509* signer, const std::vector<long>& serials, bool byKey)
{
    std::unique_ptr<OCSP_BASICRESP, BasicRespDel> bs(OCSP_BASICRESP_new());
    ASN1_GENERALIZEDTIME* thisUpdate = ASN1_GENERALIZEDTIME_new();
    ASN1_GENERALIZEDTIME* nextUpdate = ASN1_GENERALIZEDTIME_new();
    ASN1_GENERALIZEDTIME_set_string(thisUpdate, "20240105070309Z");
    ASN1_GENERALIZEDTIME_set_string(nextUpdate, "20240205070309Z");
    for (std::size_t i = 0; i < serials.size(); ++i) {
        ASN1_INTEGER* serial = ASN1_INTEGER_new();
        ASN1_INTEGER_set(serial, serials[i]);
        OCSP_CERTID* id = OCSP_cert_id_new(EVP_sha1(), X509_get_subject_name(signer),
                                           X509_get0_pubkey_bitstr(signer), serial);
        // Identifier and times are copied into the response, so the originals are freed here. Only
        // the first status gets a next update, which covers both forms of the element in one
        // response.
        OCSP_basic_add1_status(bs.get(), id, V_OCSP_CERTSTATUS_GOOD, 0, nullptr, thisUpdate,
                               i == 0 ? nextUpdate : nullptr);
        OCSP_CERTID_free(id);
        ASN1_INTEGER_free(serial);
    }
    ASN1_GENERALIZEDTIME_free(thisUpdate);
    ASN1_GENERALIZEDTIME_free(nextUpdate);
    // Signing also sets the time of production to the current time, so a test cannot know it
    // beforehand. OCSP_RESPID_KEY identifies the responder by a hash of its key instead of by its
    // name.
    OCSP_basic_sign(bs.get(), signer, ecKey(), EVP_sha256(), nullptr, byKey ? OCSP_RESPID_KEY : 0);
    return suitetest::i2dBytes(bs.get(), i2d_OCSP_BASICRESP);
}

TEST_F(ReportTest, OcspResponseElements)
{
    NamePtr subject = makeName({{"CN", V_ASN1_UTF8STRING, "OCSP \"<&>\""}});
    suitetest::X509Ptr signer = makeCert(ecKey(), subject.get(), 3);
    // Each serial becomes part of an element name in hexadecimal. 0x8A1B is encoded as 00 8A 1B to
    // stay positive, yet the leading zero octet must not show. Serial zero gives a single "0".
    const std::string singles =
        "<NumerSeryjny0A1B><WaznaOdUTC>2024.01.05 07:03:09</WaznaOdUTC><WaznaDoUTC>2024.02.05 07:03:09</WaznaDoUTC>"
        "</NumerSeryjny0A1B><NumerSeryjny8A1B><WaznaOdUTC>2024.01.05 07:03:09</WaznaOdUTC></NumerSeryjny8A1B>"
        "<NumerSeryjny0><WaznaOdUTC>2024.01.05 07:03:09</WaznaOdUTC></NumerSeryjny0>";
    for (bool byKey : {false, true}) {
        BasicOCSPResponse response;
        const Bytes der = makeOcsp(signer.get(), {0x0A1B, 0x8A1B, 0}, byKey);
        ASSERT_EQ(readDer(response, der), static_cast<long>(der.size()));
        MemFile out;
        InfoFile(&out) << InfoFile::Tag("Odpowiedz") << response;
        const std::string got = written(out);
        // A responder identified by key hash has no name to show, so the whole issuer element is
        // left out.
        const std::string wystawca =
            byKey ? "" : "<Wystawca><NazwaPowszechna>OCSP &quot;&lt;&amp;&gt;&quot;</NazwaPowszechna></Wystawca>";
        const std::string head = kDecl + "<Odpowiedz>" + wystawca + "<UtworzonaUTC>";
        const std::string tail = "</UtworzonaUTC>" + singles + "</Odpowiedz>";
        // 19 is the length of a time such as "2024.01.05 07:03:09". The check is fatal because the
        // substr calls below throw when their start lies past the end of a shorter report.
        ASSERT_EQ(got.size(), head.size() + 19 + tail.size()) << got;
        EXPECT_EQ(got.substr(0, head.size()), head);
        // Only the form can be checked, since the value is the moment of signing.
        EXPECT_TRUE(isReportTime(got.substr(head.size(), 19))) << got;
        EXPECT_EQ(got.substr(head.size() + 19), tail);
        EXPECT_WELL_FORMED(got);
    }
}

}  // namespace
