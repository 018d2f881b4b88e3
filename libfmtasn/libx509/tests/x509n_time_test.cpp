// X509time: texts, calendar and zones against python3's datetime, date(1) and
// libcrypto's ASN1_TIME.
#include <gtest/gtest.h>

#include <openssl/asn1.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "libfmtasn/libasn/asngent.h"
#include "suite_need.h"
#include "x509n_oracle.h"
#include "x509time.h"

namespace {

// An empty string stands for a failed print: encode returns the negated length when the buffer is
// too small, so a result of zero or less is never used as a size. The longest text the tests
// decode needs far fewer than 80 characters.
std::string text(const X509time& t)
{
    char buf[80];
    int n = t.encode(buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Sets TZ for the scope of one test and restores the old value.
class ZoneScope {
public:
    // hadOld_ keeps an unset TZ apart from one set to an empty string, since the two must be
    // restored differently.
    explicit ZoneScope(const char* tz)
    {
        const char* old = getenv("TZ");
        hadOld_ = old != nullptr;
        // The value is copied before setenv runs, because the pointer from getenv may dangle once
        // the environment changes.
        if (hadOld_)
            old_ = old;
        setenv("TZ", tz, 1);
        // The C library keeps its zone rules in its own state; tzset makes it read the new TZ
        // before a conversion relies on it.
        tzset();
    }
    // Being a destructor, this also runs when a failed ASSERT returns early from the test, so the
    // zone doesn't leak into the tests that follow.
    ~ZoneScope()
    {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

// One accepted text with the fields it must decode to. Type 0 is UTCTime and 1 is GeneralizedTime.
// A row with both utc and offset false is a local time without any zone suffix.
struct DecodeCase {
    const char* text;
    int type;  // expected type, -1 refused
    int y, mo, d, h, mi, s;
    bool seconds, utc, offset;
    // Hours and minutes of an offset carry the same sign, so -0545 is -5 and -45. The fraction is
    // held as its digits read as an integer plus their count: ",25" gives 25 and 2.
    int oh, om, frac, fracDigits;
};

// The first two rows pin the two-digit year window: 49 means 2049 and 50 means 1950.
const DecodeCase kDecode[] = {
    {"491231235959Z", 0, 2049, 12, 31, 23, 59, 59, true, true, false, 0, 0, 0, 0},
    {"500101000000Z", 0, 1950, 1, 1, 0, 0, 0, true, true, false, 0, 0, 0, 0},
    {"2402291200Z", 0, 2024, 2, 29, 12, 0, 0, false, true, false, 0, 0, 0, 0},
    {"240229120000+0130", 0, 2024, 2, 29, 12, 0, 0, true, false, true, 1, 30, 0, 0},
    {"2402291200-0545", 0, 2024, 2, 29, 12, 0, 0, false, false, true, -5, -45, 0, 0},
    {"20240229120000.5Z", 1, 2024, 2, 29, 12, 0, 0, true, true, false, 0, 0, 5, 1},
    {"20240229120000.1234567890Z", 1, 2024, 2, 29, 12, 0, 0, true, true, false, 0, 0, 1234567890, 10},
    {"20240229120000,25Z", 1, 2024, 2, 29, 12, 0, 0, true, true, false, 0, 0, 25, 2},
    {"20000229100000-0530", 1, 2000, 2, 29, 10, 0, 0, true, false, true, -5, -30, 0, 0},
    {"20240101120000", 1, 2024, 1, 1, 12, 0, 0, true, false, false, 0, 0, 0, 0},
    {"99991231235959Z", 1, 9999, 12, 31, 23, 59, 59, true, true, false, 0, 0, 0, 0},
};

// Refused: over-long fraction, non-leap 29 February, no suffix on UTCTime, fields
// out of range, suffix junk, empty fraction, bad offsets, truncation.
const char* const kRefused[] = {
    "20240229120000.12345678901Z",
    "20230229120000Z",
    "19000229120000Z",
    "230229120000Z",
    "240229120000",
    "241301000000Z",
    "240100000000Z",
    "240131240000Z",
    "240131236000Z",
    "240131235960Z",
    "240131235959ZZ",
    "240131235959+2400",
    "240131235959+0060",
    "240131235959+010",
    "20240229120000.Z",
    "20240229120000Z1",
    "2024022912000Z",
    "24013123595",
    "2401312359Zx",
    "",
    "24O131235959Z",
};

TEST(X509timeDecode, TableAgainstFields)
{
    for (const DecodeCase& c : kDecode) {
        SCOPED_TRACE(c.text);
        X509time t;
        int type = -1;
        // A length of -1 has decode find the end of the string itself. The result is the number of
        // characters taken, so equality with strlen shows that nothing was left over.
        int n = X509time::decode(&t, c.text, -1, &type);
        ASSERT_EQ(n, static_cast<int>(strlen(c.text)));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(t.getType(), c.type);
        EXPECT_EQ(X509time::analyzeType(c.text, -1), c.type);
        EXPECT_EQ(t.year, c.y);
        EXPECT_EQ(t.month, c.mo);
        EXPECT_EQ(t.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s);
        EXPECT_EQ(t.secondsPresent, c.seconds);
        EXPECT_EQ(t.isGMTime(), c.utc);
        EXPECT_EQ(t.offsetPresent, c.offset);
        EXPECT_EQ(t.offsetHours, c.oh);
        EXPECT_EQ(t.offsetMinutes, c.om);
        EXPECT_EQ(t.fraction, c.frac);
        EXPECT_EQ(t.fractionDigits, c.fracDigits);
        EXPECT_EQ(t.hasFraction, c.fracDigits > 0);
        // Printing gives the text back, with its seconds, fraction and zone as given
        // (a comma fraction prints with a point).
        std::string back = c.text;
        for (char& ch : back)
            if (ch == ',')
                ch = '.';
        EXPECT_EQ(text(t), back);
        // Without a buffer encode returns the length it needs; with one that is too small it
        // returns that length negated. Four bytes are too few for every row, the shortest text
        // having 11 characters.
        EXPECT_EQ(t.encode(nullptr, 0), static_cast<int>(back.size()));
        char small[4];
        EXPECT_EQ(t.encode(small, 4), -static_cast<int>(back.size()));
    }
}

TEST(X509timeDecode, RefusedTexts)
{
    for (const char* r : kRefused) {
        SCOPED_TRACE(r);
        X509time t;
        int type = -1;
        // A refusal is a result of 0, and type must still read -1 afterwards, so a caller can't
        // mistake a refused text for type 0, which is UTCTime.
        EXPECT_EQ(X509time::decode(&t, r, -1, &type), 0);
        EXPECT_EQ(type, -1);
        EXPECT_EQ(X509time::analyzeType(r, -1), -1);
    }
}

TEST(X509timeDecode, ExplicitLengthIsHonoured)
{
    // A length that cuts the text is what is decoded; nothing past it is read.
    const char buf[] = "2402291200Z99";
    // The first 11 characters are "2402291200Z", a whole time without seconds. With 13 the
    // trailing "99" belongs to the text, which is then refused as a whole instead of being cut at
    // the Z.
    EXPECT_EQ(X509time::decodeUTCTime(nullptr, buf, 11), 11);
    EXPECT_EQ(X509time::decodeUTCTime(nullptr, buf, 13), 0);
    // An 11-character text whose 11th character is a digit has no room for seconds.
    std::vector<char> exact = {'2', '4', '0', '2', '2', '9', '1', '2', '0', '0', '1'};
    // The vector has no terminating zero, so looking for a second digit of the seconds at index 11
    // would read past its end. The length has to be checked first.
    EXPECT_EQ(X509time::decodeUTCTime(nullptr, exact.data(), static_cast<int>(exact.size())), 0);
    X509time t;
    // The last argument, when it is an int, demands a type: a four-digit year is refused as
    // UTCTime (0), taken as GeneralizedTime (1), and -1 leaves the choice open.
    EXPECT_EQ(X509time::decode(&t, "20240101000000Z", -1, 0), 0);
    EXPECT_EQ(X509time::decode(&t, "20240101000000Z", -1, 1), 15);
    EXPECT_EQ(X509time::decode(&t, nullptr, -1, -1), 0);
}

TEST(X509timeDecode, WideFractionIsInvalid)
{
    X509time t;
    // Ten nines exceed the largest 32-bit int, 2147483647, so the text decodes and prints back but
    // doesn't count as a valid time. The 26 characters are 14 digits, the point, ten fraction
    // digits and the Z.
    ASSERT_EQ(t.decodeGeneralTime("20240229120000.9999999999Z", -1), 26);
    EXPECT_FALSE(t.isTimeValid(false));
    EXPECT_EQ(text(t), "20240229120000.9999999999Z");
    // Ten digits are fine when their value is small: this fraction is 1, and the digit count
    // brings the nine leading zeros back on printing.
    ASSERT_GT(t.decodeGeneralTime("20240229120000.0000000001Z", -1), 0);
    EXPECT_TRUE(t.isTimeValid(false));
    EXPECT_EQ(text(t), "20240229120000.0000000001Z");
}

// libcrypto reads the same texts to the same instant.
TEST(X509timeDecode, InstantsAgreeWithLibcrypto)
{
    // The offset row shows the direction of the correction: 23:59:59 at +1400 on 28 February 2021
    // is 09:59:59 UTC the same day.
    const char* texts[] = {"491231235959Z", "500101000000Z", "20240229120000Z", "20000229100000-0530",
                           "210228235959+1400", "19700101000000Z", "21060207062815Z", "20500101000000Z"};
    for (const char* s : texts) {
        SCOPED_TRACE(s);
        X509time t;
        ASSERT_GT(t.decode(s, -1), 0);
        long long ours = t.exportTime(false);
        // exportTime reports years before 1970 as TIME_ERROR, not as a negative number. Here that
        // is the 1950 text, which leaves the loop before an ASN1_TIME is allocated.
        if (t.year < 1970) {
            EXPECT_EQ(ours, X509time::TIME_ERROR);
            continue;
        }
        ASN1_TIME* a = ASN1_TIME_new();
        ASSERT_NE(a, nullptr);
        // A text that libcrypto itself refuses is skipped; the comparison covers those both sides
        // read.
        if (ASN1_TIME_set_string(a, s) == 1) {
            struct tm tm;
            ASSERT_EQ(ASN1_TIME_to_tm(a, &tm), 1);
            // ASN1_TIME_to_tm has already applied the offset, so its fields are UTC and need
            // timegm; mktime would apply the zone of the machine on top.
            long long theirs = timegm(&tm);
            EXPECT_EQ(ours, theirs);
        }
        ASN1_TIME_free(a);
    }
}

// ------------------------------------------------------------ ASN.1

std::vector<unsigned char> der(const X509time& t)
{
    std::vector<char> v;
    t.writeToVector(v);
    // The bytes are turned into unsigned char so that a tag such as 0x80 compares equal to 0x80
    // even where plain char is signed.
    return std::vector<unsigned char>(v.begin(), v.end());
}

// Goes both ways: what X509time writes is parsed by libcrypto, and what libcrypto writes back is
// read into a new X509time. Text and type must survive the round trip.
TEST(X509timeAsn1, ReadWriteAgainstLibcrypto)
{
    const char* texts[] = {"491231235959Z", "20240229120000.5Z", "20500101000000Z"};
    for (const char* s : texts) {
        SCOPED_TRACE(s);
        X509time t;
        ASSERT_GT(t.decode(s, -1), 0);
        std::vector<unsigned char> ours = der(t);
        // d2i_ASN1_TIME moves the pointer it is given past what it read, so it gets a separate
        // one.
        const unsigned char* p = ours.data();
        ASN1_TIME* a = d2i_ASN1_TIME(nullptr, &p, static_cast<long>(ours.size()));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(a)), ASN1_STRING_length(a)), s);
        // With a null output pointer i2d_ASN1_TIME allocates the buffer itself, which is why
        // OPENSSL_free has to release it below.
        unsigned char* out = nullptr;
        int n = i2d_ASN1_TIME(a, &out);
        ASSERT_GT(n, 0);
        // 0xFF is the tag a default-constructed X509time reports too; it stands for a universal
        // time whose type is taken from the data.
        X509time back(static_cast<unsigned char>(0xFF));
        EXPECT_GT(back.readFromBuff(reinterpret_cast<const char*>(out), n, 0), 0);
        EXPECT_EQ(text(back), s);
        EXPECT_EQ(back.getType(), t.getType());
        OPENSSL_free(out);
        ASN1_TIME_free(a);
    }
}

TEST(X509timeAsn1, TagRules)
{
    // A universal time object accepts either type and becomes it.
    X509time u;
    // Tag 0x18 is GeneralizedTime, with 15 bytes of contents. The object starts out as UTCTime, so
    // the type of 1 afterwards comes from the tag that was read.
    const unsigned char gen[] = {0x18, 0x0F, '2', '0', '5', '0', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z'};
    EXPECT_GT(u.readFromBuff(reinterpret_cast<const char*>(gen), sizeof gen, 0), 0);
    EXPECT_EQ(u.getType(), 1);
    EXPECT_EQ(u.year, 2050);
    // Another universal tag, a wrong context tag, over-long contents, bad text.
    const unsigned char octs[] = {0x04, 0x0D, '4', '9', '1', '2', '3', '1', '2', '3', '5', '9', '5', '9', 'Z'};
    X509time o;
    EXPECT_LE(o.readFromBuff(reinterpret_cast<const char*>(octs), sizeof octs, 0), 0);
    // A context tag replaces the universal one, so the encoding no longer tells the type. The
    // object expects exactly its own tag: 0x81 is refused and 0x80 is read, with the contents
    // taken as UTCTime.
    X509time ctx(static_cast<unsigned char>(0x80));
    const unsigned char c81[] = {0x81, 0x0D, '4', '9', '1', '2', '3', '1', '2', '3', '5', '9', '5', '9', 'Z'};
    EXPECT_LE(ctx.readFromBuff(reinterpret_cast<const char*>(c81), sizeof c81, 0), 0);
    const unsigned char c80[] = {0x80, 0x0D, '4', '9', '1', '2', '3', '1', '2', '3', '5', '9', '5', '9', 'Z'};
    EXPECT_GT(ctx.readFromBuff(reinterpret_cast<const char*>(c80), sizeof c80, 0), 0);
    EXPECT_EQ(ctx.year, 2049);
    // Writing uses the context tag as well, not 0x17.
    EXPECT_EQ(der(ctx)[0], 0x80);
    // 0x81 announces one length byte, which says 129. All 129 bytes are present, so the refusal is
    // about the size of the contents and not about missing data.
    std::vector<char> big = {0x17, static_cast<char>(0x81), static_cast<char>(129)};
    big.resize(big.size() + 129, '1');
    X509time b;
    EXPECT_EQ(b.readFromBuff(big.data(), static_cast<long>(big.size()), 0), 0);
    const unsigned char bad[] = {0x17, 0x03, '9', '9', 'Z'};
    EXPECT_LE(b.readFromBuff(reinterpret_cast<const char*>(bad), sizeof bad, 0), 0);
    // Short contents.
    const unsigned char cut[] = {0x17, 0x0D, '4', '9'};
    EXPECT_LT(b.readFromBuff(reinterpret_cast<const char*>(cut), sizeof cut, 0), 1);
}

TEST(X509timeAsn1, ConstructorAndTypes)
{
    // Tag 2 is neither a time tag nor a context tag, so the constructor must throw; FAIL is
    // reached only if it doesn't. The exact message is compared, so a change to the asserted
    // condition or its position text shows up here.
    try {
        X509time t(static_cast<unsigned char>(2));
        FAIL();
    } catch (const ZirizException& e) {
        EXPECT_STREQ(e.what(),
                     "Assertion tag == TAG_UTCT_TIME || tag == TAG_GENERAL_TIME failed in "
                     "libfmtasn/libx509/x509time:200");
    }
    X509time g(static_cast<unsigned char>(24));
    EXPECT_EQ(g.getType(), 1);
    // With a context tag the type is separate from the tag: setType switches the text form to
    // GeneralizedTime while the tag stays 0xA0.
    X509time c(static_cast<unsigned char>(0xA0));
    EXPECT_EQ(c.getType(), 0);
    c.setType(1);
    EXPECT_EQ(c.getType(), 1);
    EXPECT_EQ(c.getTag(), 0xA0);
    X509time a;
    // An unknown type is ignored; the object stays UTCTime with its universal tag.
    a.setType(7);
    EXPECT_EQ(a.getType(), 0);
    EXPECT_EQ(a.getTag(), 255);
    // A cleared time: zeros, seconds present, UTC.
    EXPECT_EQ(a.year, 0);
    EXPECT_TRUE(a.secondsPresent);
    EXPECT_TRUE(a.isGMTime());
    EXPECT_FALSE(a.hasFraction);
    EXPECT_FALSE(a.offsetPresent);
}

// ------------------------------------------------------------ calendar vs python

TEST(X509timeCalendar, DaysAndBreakdownAgainstPython)
{
    SUITE_NEED_PROGRAM("/usr/bin/python3", "python3");
    // The fixed seed makes a run repeatable, so an instant that fails can be met again.
    std::mt19937_64 rng(20261218);
    // Chosen around the hard spots: both sides of the epoch, of 29 February 2000 and of the start
    // of 2050, the last second of February 2100 (not a leap year), and the first and last second
    // of years 1 to 9999.
    std::vector<long long> ts = {0, -1, 86399, 86400, 951782400, 951868800, 2524607999LL, 2524608000LL,
                                 4107542399LL, -2208988800LL, -11644473600LL, -12219292800LL, 253402300799LL,
                                 -62135596800LL, 4294967295LL, 68256000LL};
    // The bounds are what python's datetime can represent, 0001-01-01 00:00:00 to 9999-12-31
    // 23:59:59.
    std::uniform_int_distribution<long long> dist(-62135596800LL, 253402300799LL);
    for (int i = 0; i < 400; ++i)
        ts.push_back(dist(rng));
    std::ostringstream in;
    for (long long t : ts)
        in << t << "\n";
    std::string path = x509n::writeTemp(in.str());
    // Python adds a timedelta to the epoch, which also works for negative instants. Its weekday
    // starts at Monday = 0, so (weekday + 1) % 7 turns it into the Sunday = 0 count used by
    // getTotalDays.
    std::string out = x509n::runCommand(
        "/usr/bin/python3 -c \"import sys,datetime\nfor l in open(sys.argv[1]):\n t=int(l)\n d=datetime.datetime(1970,1,1)+"
        "datetime.timedelta(seconds=t)\n print(d.year,d.month,d.day,d.hour,d.minute,d.second,(d.weekday()+1)%7,"
        "d.timetuple().tm_yday)\" " +
        path);
    // Removed before any assertion, so a failing test leaves no file behind.
    std::remove(path.c_str());
    std::vector<std::string> lines = x509n::splitLines(out);
    // Must hold before the loop, which indexes lines by the position in ts.
    ASSERT_EQ(lines.size(), ts.size()) << "python3 answered: " << out;
    for (size_t i = 0; i < ts.size(); ++i) {
        SCOPED_TRACE(ts[i]);
        std::istringstream ls(lines[i]);
        int y, mo, d, h, mi, s, wd, yd;
        ls >> y >> mo >> d >> h >> mi >> s >> wd >> yd;
        int oy = 0, om = 0, od = 0;
        // getDate splits an instant into a date and the second of that day, rounding down before
        // the epoch: -1 is 1969-12-31 with 86399, not a negative second of 1970-01-01.
        long sod = X509time::getDate(ts[i], &oy, &om, &od);
        EXPECT_EQ(oy, y);
        EXPECT_EQ(om, mo);
        EXPECT_EQ(od, d);
        EXPECT_EQ(sod, h * 3600L + mi * 60L + s);
        int dow = -1, doy = -1;
        long long days = X509time::getTotalDays(y, mo, d, &dow, &doy);
        // The inverse direction: days since 1970 times 86400 plus the second of the day must give
        // the instant back. For -1 that is -86400 + 86399.
        EXPECT_EQ(days * 86400 + sod, ts[i]);
        EXPECT_EQ(dow, wd);
        EXPECT_EQ(doy, yd);
        X509time t;
        t.build(static_cast<long>(ts[i]), true);
        // build picks the type from the year: UTCTime covers 1950 to 2049, and other years need
        // four digits.
        EXPECT_EQ(t.getType(), (y >= 1950 && y <= 2049) ? 0 : 1);
        int ey, em, ed, eh, emi, es, ew, eyd;
        ASSERT_TRUE(t.exportTime(&ey, &em, &ed, &eh, &emi, &es, &ew, &eyd, true, false));
        EXPECT_EQ(ey, y);
        EXPECT_EQ(eh, h);
        EXPECT_EQ(ew, wd);
        if (y >= 1970)
            EXPECT_EQ(t.exportTime(false), ts[i]);
        else
            EXPECT_EQ(t.exportTime(false), X509time::TIME_ERROR);
    }
}

TEST(X509timeCalendar, GeneralizedTextAgainstDate)
{
    SUITE_NEED_PROGRAM("/bin/date", "coreutils");
    const long long ts[] = {0, 951782400, 2524607999LL, 2524608000LL, 4102444800LL, 1709208000LL};
    for (long long t : ts) {
        std::string want = x509n::runCommand("/bin/date -u -d @" + std::to_string(t) + " +%Y%m%d%H%M%SZ");
        ASSERT_FALSE(want.empty()) << "date(1) did not answer for " << t;
        // The command's output keeps its newline, which the encoded text doesn't have.
        while (!want.empty() && (want.back() == '\n'))
            want.pop_back();
        X509time x(static_cast<unsigned char>(24));
        x.buildGMTime(static_cast<unsigned long>(t));
        // Fixes the four-digit year that %Y prints, even for instants such as 951782400
        // (2000-02-29) that would fit a UTCTime.
        x.setType(1);
        EXPECT_EQ(text(x), want);
    }
}

TEST(X509timeCalendar, ValidityNormalisationAndArithmetic)
{
    EXPECT_TRUE(X509time::isLeapYear(2000));
    EXPECT_FALSE(X509time::isLeapYear(1900));
    EXPECT_TRUE(X509time::isLeapYear(2024));
    EXPECT_TRUE(X509time::isDateValid(2024, 2, 29, true));
    EXPECT_FALSE(X509time::isDateValid(2023, 2, 29, true));
    EXPECT_FALSE(X509time::isDateValid(10000, 1, 1, true));
    EXPECT_TRUE(X509time::isDateValid(10000, 1, 1, false));
    // Without the last argument an impossible date is an error; with it the excess is carried, so
    // 29 February 2023 counts as 1 March, and day -30 of January 2024 as 1 December 2023, day 0
    // being 31 December.
    EXPECT_EQ(X509time::getTotalDays(2023, 2, 29), X509time::TIME_ERROR);
    EXPECT_EQ(X509time::getTotalDays(2023, 2, 29, nullptr, nullptr, true), X509time::getTotalDays(2023, 3, 1));
    EXPECT_EQ(X509time::getTotalDays(2024, 14, 1, nullptr, nullptr, true), X509time::getTotalDays(2025, 2, 1));
    EXPECT_EQ(X509time::getTotalDays(2024, 1, -30, nullptr, nullptr, true), X509time::getTotalDays(2023, 12, 1));
    EXPECT_EQ(X509time::getTotalDays(9000000, 1, 1), X509time::TIME_ERROR);

    int y = 2024, mo = 0, d = 31;
    long long sod = -1;
    // Two carries meet here: month 0 of 2024 is December 2023, and second -1 borrows a day, so the
    // 31st becomes the 30th at 86399.
    ASSERT_TRUE(X509time::normalizeValues(y, mo, d, sod));
    EXPECT_EQ(y, 2023);
    EXPECT_EQ(mo, 12);
    EXPECT_EQ(d, 30);
    EXPECT_EQ(sod, 86399);
    // Huge carries end at once, without looping month by month.
    y = 2000, mo = 1, d = 2000000000, sod = 0;
    // Two thousand million days are about 5.48 million years, still inside the accepted range.
    EXPECT_TRUE(X509time::normalizeValues(y, mo, d, sod));
    y = 2000, mo = 1, d = 1, sod = 0x7FFFFFFFFFFFLL;
    // Either a refusal or a late year passes; a success whose year has wrapped round to before
    // 2000 does not.
    EXPECT_FALSE(X509time::normalizeValues(y, mo, d, sod) && y < 2000);

    X509time t;
    ASSERT_GT(t.decode("20240131120000Z", -1), 0);
    // addMonths moves only month and year and leaves the day alone, so 31 January becomes an
    // invalid 31 February. addDays normalises even when adding 0: 31 less the 29 days of February
    // gives 2 March.
    t.addMonths(1);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 31);
    EXPECT_FALSE(t.isTimeValid(false));
    t.addDays(0);
    EXPECT_EQ(text(t), "20240302120000Z");
    t.addMonths(-15);
    EXPECT_EQ(t.year, 2022);
    EXPECT_EQ(t.month, 12);
    t.addYears(2);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(text(t), "20241202120000Z");
    // 366 days back from 2024-12-02 is 2023-12-02, since 29 February 2024 lies between; 61 more
    // cover November and October.
    t.addDays(-366 - 61);
    EXPECT_EQ(text(t), "20231002120000Z");

    // Offsets must stay in range and share their sign; UTCTime years checked.
    X509time o;
    o.buildLocal(2024, 1, 1, 0, 0, 0, 5, -30);
    EXPECT_FALSE(o.isTimeValid(false));
    o.buildLocal(2024, 1, 1, 0, 0, 0, 15, 0);
    EXPECT_FALSE(o.isTimeValid(false));
    o.buildLocal(2024, 1, 1, 0, 0, 0, -12, -59);
    EXPECT_TRUE(o.isTimeValid(true));
    X509time u;
    ASSERT_GT(u.decode("20600101000000Z", -1), 0);
    // Type 0 can't express 2060 in two digits. Only the strict form of isTimeValid holds the year
    // against the type.
    u.setType(0);
    EXPECT_FALSE(u.isTimeValid(true));
    EXPECT_TRUE(u.isTimeValid(false));
}

// Dates on either side of the last day of a month, and seconds on either
// side of a day's end: the values left as they are and those carried over.
TEST(X509timeCalendar, NormalisationAtTheEdges)
{
    // A start value and the result of carrying it. The last row goes from year -1 to year 0, so
    // the calendar used here has a year zero.
    struct Case {
        int y, mo, d;
        long long sod;
        int wantY, wantMo, wantD;
        long long wantSod;
    } cases[] = {
        {2024, 2, 29, 0, 2024, 2, 29, 0},
        {2023, 2, 29, 0, 2023, 3, 1, 0},
        {1900, 2, 29, 43200, 1900, 3, 1, 43200},
        {2000, 2, 29, 86399, 2000, 2, 29, 86399},
        {2024, 12, 31, 86399, 2024, 12, 31, 86399},
        {2024, 12, 31, 86400, 2025, 1, 1, 0},
        {2024, 4, 31, 0, 2024, 5, 1, 0},
        {2024, 1, 1, -1, 2023, 12, 31, 86399},
        {2024, 1, 0, 0, 2023, 12, 31, 0},
        {2024, 13, 1, 0, 2025, 1, 1, 0},
        {-1, 12, 31, 86400, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d) + " " +
                     std::to_string(c.sod));
        // normalizeValues changes its arguments in place, so it works on copies and the case stays
        // usable for the messages.
        int y = c.y, mo = c.mo, d = c.d;
        long long sod = c.sod;
        ASSERT_TRUE(X509time::normalizeValues(y, mo, d, sod));
        EXPECT_EQ(y, c.wantY);
        EXPECT_EQ(mo, c.wantMo);
        EXPECT_EQ(d, c.wantD);
        EXPECT_EQ(sod, c.wantSod);
    }
    // A year this large is refused, not carried.
    int y = 5875201, mo = 1, d = 1;
    long long sod = 0;
    EXPECT_FALSE(X509time::normalizeValues(y, mo, d, sod));
}

TEST(X509timeCalendar, Boundary2049And2050)
{
    X509time t;  // UTCTime
    t.build(2049, 12, 31, 23, 59, 59, 0, true);
    EXPECT_EQ(t.getType(), 0);
    EXPECT_EQ(text(t), "491231235959Z");
    t.build(2050, 1, 1, 0, 0, 0, 0, true);
    EXPECT_EQ(t.getType(), 1);
    EXPECT_EQ(text(t), "20500101000000Z");
    X509time u;
    u.build(1949, 12, 31, 23, 59, 59, 0, true);
    EXPECT_EQ(u.getType(), 1);
    X509time v;
    v.buildGMTime(2524608000UL);  // 2050-01-01
    EXPECT_EQ(v.getType(), 1);
    v.buildGMTime(2524607999UL);
    EXPECT_EQ(text(v), "20491231235959Z");  // the type stays GeneralizedTime once switched
    // Two-digit years map into 1950 to 2049; from 100 on the value is taken as a full year.
    EXPECT_EQ(X509time::yearToLong(49), 2049);
    EXPECT_EQ(X509time::yearToLong(50), 1950);
    EXPECT_EQ(X509time::yearToLong(100), 100);
    // The no-seconds UTCTime keeps its hour and minute in time_t.
    X509time ns;
    ASSERT_GT(ns.decode("2402291200Z", -1), 0);
    EXPECT_EQ(ns.exportTime(false), 1709208000LL);
    EXPECT_EQ(text(ns), "2402291200Z");
}

// ------------------------------------------------------------ zones

struct ZoneProbe {
    long long t;
    long offset;
};

// Offsets of the machine's zone rules for the given POSIX TZ strings, cross-checked
// with python3's time.localtime under the same TZ.
TEST(X509timeZones, OffsetsAgainstPython)
{
    // POSIX strings carry their own rules, so no zone files are needed. Their sign is reversed:
    // IST-5:30 lies east of UTC at +19800 seconds, XYZ+3:15 west at -11700. NZST has its summer
    // across the new year.
    const char* zones[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30", "UTC0",
                           "NZST-12NZDT,M9.5.0,M4.1.0/3", "XYZ+3:15"};
    // Includes the last second before and the first second after the European changes of March and
    // October 2024.
    std::vector<long long> ts = {0, 1711846799, 1711846800, 1729990799, 1729990800, 1709208000, 1720000000,
                                 2000000000, 951782400};
    SUITE_NEED_PROGRAM("/usr/bin/python3", "python3");
    for (const char* z : zones) {
        SCOPED_TRACE(z);
        std::ostringstream cmd;
        cmd << "TZ='" << z << "' /usr/bin/python3 -c \"import time\nfor t in [";
        for (long long t : ts)
            cmd << t << ",";
        cmd << "]: print(time.localtime(t).tm_gmtoff)\"";
        const std::string out = x509n::runCommand(cmd.str());
        std::vector<std::string> lines = x509n::splitLines(out);
        ASSERT_EQ(lines.size(), ts.size()) << "python3 answered: " << out;
        // Set after python has answered, which got its TZ on the command line. The scope ends with
        // each round, so every zone starts from the original setting.
        ZoneScope scope(z);
        for (size_t i = 0; i < ts.size(); ++i) {
            SCOPED_TRACE(ts[i]);
            long want = std::stol(lines[i]);
            EXPECT_EQ(X509time::getTimezoneOffsetForTime(static_cast<long>(ts[i])), want);
            X509time u;
            u.build(static_cast<long>(ts[i]), true);
            // This overload answers for the time held in u; the argument is not an instant, or the
            // result would not follow the summer changes.
            EXPECT_EQ(u.getTimezoneOffsetForTime(1), want);
            // The same instant as a local time: its offset and its time_t.
            X509time l;
            l.build(static_cast<long>(ts[i]), false);
            EXPECT_TRUE(l.offsetPresent);
            // The offset is stored as hours and minutes, so odd seconds would be dropped.
            EXPECT_EQ(l.getTimezoneOffset(), want / 60 * 60);
            // The check looks at the local year: instant 0 in EST5EDT is 19:00 on 31 December 1969
            // and gives TIME_ERROR, although the instant itself isn't negative.
            EXPECT_EQ(l.exportTime(false), l.year < 1970 ? X509time::TIME_ERROR : ts[i]);
            int y, mo, d, h, mi, s;
            ASSERT_TRUE(u.exportTime(&y, &mo, &d, &h, &mi, &s, nullptr, nullptr, false, false));
            EXPECT_EQ(y, l.year);
            EXPECT_EQ(h, l.hour);
            EXPECT_EQ(mi, l.minute);
            // A local time without offset asks the zone for its local fields (a
            // local time repeated when clocks go back is left out: it is ambiguous).
            if (X509time::getTimezoneOffsetForTime(static_cast<long>(ts[i] - 7200)) > want)
                continue;
            X509time g(static_cast<unsigned char>(24));
            g.buildLocal(l.year, l.month, l.day, l.hour, l.minute, l.second, 0, 0);
            // buildLocal stored an offset of 0; clearing the flag makes getTimezoneOffset work it
            // out from the zone.
            g.offsetPresent = false;
            EXPECT_EQ(g.getTimezoneOffset(), want);
        }
    }
}

TEST(X509timeZones, GMTAndLocalConversions)
{
    ZoneScope scope("CET-1CEST,M3.5.0,M10.5.0/3");
    X509time t;
    ASSERT_GT(t.decode("20240101100000-0530", -1), 0);
    EXPECT_EQ(t.offsetHours, -5);
    EXPECT_EQ(t.offsetMinutes, -30);
    EXPECT_EQ(text(t), "20240101100000-0530");
    X509time g(t);
    g.toGMTime();
    EXPECT_EQ(text(g), "20240101153000Z");
    // The instant stays and the fields move: 15:30 UTC becomes 17:30+0200. Repeating the call must
    // change nothing, so the old offset is taken off before the new one is added.
    g.toLocalTime(3600 * 2);
    EXPECT_EQ(text(g), "20240101173000+0200");
    g.toLocalTime(3600 * 2);
    EXPECT_EQ(text(g), "20240101173000+0200");
    // Without an argument the zone's own offset for that instant applies, one hour in January.
    g.toLocalTime();
    EXPECT_EQ(text(g), "20240101163000+0100");
    // Summer: CEST.
    X509time s;
    ASSERT_GT(s.decode("20240701000000Z", -1), 0);
    s.toLocalTime();
    EXPECT_EQ(text(s), "20240701020000+0200");
    // A local GeneralizedTime gets the zone's offset on normalize.
    X509time l;
    ASSERT_GT(l.decode("20240701120000", -1), 0);
    // No suffix means local time: 12:00 in July is CEST, so the instant is 10:00 UTC.
    EXPECT_EQ(l.getTimezoneOffset(), 7200);
    EXPECT_EQ(l.exportTime(false), 1719828000LL);
    l.normalize();
    EXPECT_EQ(text(l), "20240701120000+0200");
    // build without utc stores the zone's offset for that local time.
    X509time b;
    b.build(2024, 1, 15, 8, 0, 0, 0, false);
    EXPECT_EQ(text(b), "240115080000+0100");
    // Years outside the zone database's range are asked as 2000.
    EXPECT_EQ(X509time::getTimezoneOffsetForTime(1800, 7, 1, 0L, true), 7200);
}

// ------------------------------------------------------------ comparison

TEST(X509timeCompare, InstantsFractionsAndTimeT)
{
    X509time a, b;
    ASSERT_GT(a.decode("20240229120000.500Z", -1), 0);
    ASSERT_GT(b.decode("20240229120000.5Z", -1), 0);
    EXPECT_TRUE(a == b);
    // Normalising drops the trailing zeros of the fraction, so equal times also print alike.
    a.normalize();
    EXPECT_EQ(text(a), "20240229120000.5Z");
    X509time c;
    ASSERT_GT(c.decode("20240229120000.49Z", -1), 0);
    // Fractions have to be scaled by their digit counts: as plain integers 5 would be less than
    // 49, yet .5 is the later time.
    EXPECT_TRUE(c < b);
    EXPECT_GT(X509time::compare_times(b, c, true), 0);
    // The last argument decides whether fractions count; without them both are 12:00:00.
    EXPECT_EQ(X509time::compare_times(b, c, false), 0);
    X509time whole;
    ASSERT_GT(whole.decode("20240229120000Z", -1), 0);
    EXPECT_TRUE(whole < c);
    // The same instant in two zones.
    X509time z1, z2;
    ASSERT_GT(z1.decode("20240229130000+0100", -1), 0);
    ASSERT_GT(z2.decode("240229120000Z", -1), 0);
    EXPECT_TRUE(z1 == z2);
    EXPECT_EQ(z1.compare(1709208000L), 0);
    EXPECT_TRUE(z1 > 1709207999L);
    EXPECT_TRUE(z1 < 1709208001L);
    // Seconds of two GeneralizedTimes count without fractions as well.
    X509time s1, s2;
    ASSERT_GT(s1.decode("20240229120001Z", -1), 0);
    ASSERT_GT(s2.decode("20240229120002Z", -1), 0);
    EXPECT_LT(X509time::compare_times(s1, s2, false), 0);
    EXPECT_LT(s1.compare(2024, 2, 29, 12, 0, 2, true), 0);
    // A UTCTime without seconds only says the minute.
    X509time m;
    ASSERT_GT(m.decode("2402291200Z", -1), 0);
    X509time ms;
    ASSERT_GT(ms.decode("240229120030Z", -1), 0);
    EXPECT_EQ(X509time::compare_times(m, ms, false), 0);
    // Before 1970 the time_t comparison goes through the fields.
    X509time old;
    ASSERT_GT(old.decode("600101000000Z", -1), 0);
    EXPECT_LT(old.compare(0L), 0);
    EXPECT_TRUE(old < 0L);
    std::tm tm;
    std::memset(&tm, 0, sizeof tm);
    // A struct tm counts years from 1900 and months from 0, so 124 and 1 are February 2024.
    tm.tm_year = 124;
    tm.tm_mon = 1;
    tm.tm_mday = 29;
    tm.tm_hour = 12;
    EXPECT_EQ(z2.compare(tm, true), 0);
}

// ------------------------------------------------------------ conversions

TEST(X509timeConvert, WindowsRecordsAndGenTime)
{
    X509time::X509_FILETIME ft;
    ASSERT_TRUE(X509time::toFILETIME(0, ft));
    // FILETIME counts steps of 100 ns from 1601, so the epoch is 11644473600 seconds times ten
    // million, split over two 32-bit halves.
    EXPECT_EQ((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime,
              116444736000000000ULL);
    // Starts at -5 so that the expected 0 must have been written by the call.
    long long t = -5;
    ASSERT_TRUE(X509time::fromFILETIME(ft, t));
    EXPECT_EQ(t, 0);
    ASSERT_TRUE(X509time::toFILETIME(1709208000LL, ft));
    ASSERT_TRUE(X509time::fromFILETIME(ft, t));
    EXPECT_EQ(t, 1709208000LL);
    // One second before 1601 there is no FILETIME, and the largest 64-bit value would overflow
    // when scaled to 100 ns steps.
    EXPECT_FALSE(X509time::toFILETIME(-11644473601LL, ft));
    EXPECT_FALSE(X509time::toFILETIME(INT64_MAX, ft));
    ft.dwHighDateTime = 0;
    ft.dwLowDateTime = 5;
    EXPECT_FALSE(X509time::fromFILETIME(ft, t));
    // This instant is 2 to the power 32. The unsigned long overload refuses it even where that
    // type has 64 bits.
    ASSERT_TRUE(X509time::toFILETIME(0x100000000LL, ft));
    unsigned long ut = 0;
    EXPECT_FALSE(X509time::fromFILETIME(ft, ut));

    X509time::X509_SYSTEMTIME st;
    ASSERT_TRUE(X509time::toSYSTEMTIME(st, 2024, 2, 29, 12, 30, 15));
    EXPECT_EQ(st.wDayOfWeek, 4);  // Thursday
    EXPECT_EQ(st.wMilliseconds, 0);
    int y, mo, d;
    long sod;
    ASSERT_TRUE(X509time::fromSYSTEMTIME(st, y, mo, d, sod));
    EXPECT_EQ(sod, 12 * 3600 + 30 * 60 + 15);
    // The accepted years run from 1601 to 30827, the range of SYSTEMTIME; these are the nearest
    // dates outside it.
    EXPECT_FALSE(X509time::toSYSTEMTIME(st, 1600, 12, 31, 0, 0, 0));
    EXPECT_FALSE(X509time::toSYSTEMTIME(st, 30828, 1, 1, 0, 0, 0));
    EXPECT_TRUE(X509time::toSYSTEMTIME(st, 1601, 1, 1, 0L));
    EXPECT_EQ(st.wDayOfWeek, 1);  // Monday

    X509time x;
    ASSERT_GT(x.decode("20300615080910.25+0200", -1), 0);
    ASNgenTime g;
    x.copyTime(g);
    X509time back;
    back.build(g);
    EXPECT_EQ(text(back), "20300615080910.25+0200");
    ASNgenTime gz(2030, 6, 15, 8, 9, 10, 0, 0);
    // Reuses the object from above, so its fraction and +0200 must be cleared by the new build.
    back.build(gz);
    EXPECT_EQ(text(back), "20300615080910Z");
}

}  // namespace
