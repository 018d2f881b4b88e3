// GeneralizedTime: contents text YYYYMMDDHHMMSS[.f...][Z|+hhmm|-hhmm].
#define ASN_UNIT "libfmtasn/libasn/asngent"

#include "asngent.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "asnassert.h"
#include "libfmtasn/libx509/x509time.h"

namespace {

// Room for any text the fields can produce within the accepted digit counts.
const std::size_t kBodyBuffer = 128;
// Fraction digits that encodeBody pads to at most.
const long kMaxWrittenFractionDigits = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool twoDigits(const char* text, long count, long at, int* value)
{
    if (at + 2 > count || !isDigit(text[at]) || !isDigit(text[at + 1]))
        return false;
    *value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

std::string fractionText(std::int64_t fraction, std::int64_t digits)
{
    std::string s = std::to_string(fraction < 0 ? 0 : fraction);
    if (digits > kMaxWrittenFractionDigits)
        digits = kMaxWrittenFractionDigits;
    if (static_cast<std::int64_t>(s.size()) < digits)
        s.insert(0, static_cast<std::size_t>(digits - static_cast<std::int64_t>(s.size())), '0');
    return s;
}

}  // namespace

ASNgenTime::ASNgenTime(unsigned char t)
    : ASNobject((t & 0xC0) ? t : 0x18), year(0), month(0), day(0), hour(0), minute(0), second(0),
      fraction(0), fractionDigits(1), hasFraction(0), offsetHours(0), offsetMinutes(0)
{
}

ASNgenTime::ASNgenTime(int y, int mo, int d, int h, int mi, int s, long f, long fd, unsigned char t)
    : ASNgenTime(t)
{
    build(y, mo, d, h, mi, s, f, fd);
}

ASNgenTime::ASNgenTime(const ASNgenTime& other) : ASNgenTime(static_cast<unsigned char>(0))
{
    assign(other);
}


ASNgenTime::~ASNgenTime() {}

void ASNgenTime::assign(const ASNgenTime& o)
{
    year = o.year;
    month = o.month;
    day = o.day;
    hour = o.hour;
    minute = o.minute;
    second = o.second;
    fraction = o.fraction;
    fractionDigits = o.fractionDigits;
    hasFraction = o.hasFraction;
    offsetHours = o.offsetHours;
    offsetMinutes = o.offsetMinutes;
}

ASNgenTime& ASNgenTime::operator=(const ASNgenTime& other)
{
    if (this != &other)
        assign(other);
    return *this;
}

long ASNgenTime::yearToLong(int y) const
{
    if (y >= 0 && y < 50)
        return 2000 + y;
    if (y >= 50 && y < 100)
        return 1900 + y;
    return y;
}

bool ASNgenTime::isLeapYear(int y) const { return yearToLong(y) % 4 == 0; }

int ASNgenTime::build(int y, int mo, int d, int h, int mi, int s, long f, long fd)
{
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    year = static_cast<std::int32_t>(yearToLong(y));
    month = mo;
    day = d;
    hour = h;
    minute = mi;
    second = s;
    if (f >= 0 && fd > 0) {
        hasFraction = 1;
        fraction = f;
        fractionDigits = fd;
    } else {
        hasFraction = 0;
    }
    offsetHours = 0;
    offsetMinutes = 0;
    return 1;
}

int ASNgenTime::build(long time, bool utc)
{
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    std::time_t tt = static_cast<std::time_t>(time);
    struct tm tmv;
    std::memset(&tmv, 0, sizeof tmv);
    if (utc)
        gmtime_r(&tt, &tmv);
    else
        localtime_r(&tt, &tmv);
    year = tmv.tm_year + 1900;
    month = tmv.tm_mon + 1;
    day = tmv.tm_mday;
    hour = tmv.tm_hour;
    minute = tmv.tm_min;
    second = tmv.tm_sec;
    hasFraction = 0;
    offsetHours = 0;
    offsetMinutes = 0;
    return 1;
}

void ASNgenTime::gmtTime()
{
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    build(static_cast<long>(std::time(nullptr)), true);
}

int ASNgenTime::decodeBody(const char* text, long count)
{
    offsetHours = 0;
    offsetMinutes = 0;
    fraction = 0;
    fractionDigits = 0;
    if (text == nullptr)
        return 0;
    int a = 0, b = 0;
    if (!twoDigits(text, count, 0, &a)) {
        year = -1;
        return 0;
    }
    if (!twoDigits(text, count, 2, &b))
        return 0;
    year = a * 100 + b;
    int v = 0;
    if (!twoDigits(text, count, 4, &v)) {
        month = -1;
        return 0;
    }
    month = v;
    if (!twoDigits(text, count, 6, &v)) {
        day = -1;
        return 0;
    }
    day = v;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    // Hours, minutes and seconds must be digits: a field that is not is refused.
    std::int32_t* hms[3] = {&hour, &minute, &second};
    for (int i = 0; i < 3; ++i) {
        if (!twoDigits(text, count, 8 + 2 * i, &v)) {
            *hms[i] = -1;
            return 0;
        }
        *hms[i] = v;
    }
    if (hour > 23 || minute > 59)
        return 0;
    hasFraction = 0;
    for (long i = 14; i < count; ++i) {
        char c = text[i];
        if (c == '.') {
            if (i == count - 1 || hasFraction)
                return 0;
            hasFraction = 1;
        } else if (isDigit(c)) {
            if (fractionDigits >= X509time::MAX_PARTIAL_SEC_DIGITS)
                return 0;
            fraction = 10 * fraction + (c - '0');
            ++fractionDigits;
        } else if (c == 'Z') {
            return i == count - 1 ? 1 : 0;
        } else if (c == '+' || c == '-') {
            int oh = 0, om = 0;
            if (!twoDigits(text, count, i + 1, &oh) || !twoDigits(text, count, i + 3, &om))
                return 0;
            if (oh > 23 || om > 59 || i + 5 != count)
                return 0;
            offsetHours = c == '-' ? -oh : oh;
            offsetMinutes = c == '-' ? -om : om;
            return 1;
        } else {
            return 0;
        }
    }
    return 1;
}

long ASNgenTime::encodeBody(char* out, std::size_t size) const
{
    if (out == nullptr || size == 0)
        return -1;
    std::string s;
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d%.2d%.2d%.2d", year, month, day, hour, minute, second);
    s = buf;
    if (hasFraction) {
        if (fractionDigits > kMaxWrittenFractionDigits)
            return -1;
        s += '.';
        s += fractionText(fraction, fractionDigits);
    }
    if (offsetHours == 0 && offsetMinutes == 0) {
        s += 'Z';
    } else {
        int oh = offsetHours < 0 ? -offsetHours : offsetHours;
        int om = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
        std::snprintf(buf, sizeof buf, "%s%.2d%.2d", (offsetHours < 0 || offsetMinutes < 0) ? "-" : "+", oh, om);
        s += buf;
    }
    if (s.size() + 1 > size)
        return -1;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return static_cast<long>(s.size());
}

long ASNgenTime::lenOfBody() const
{
    char buf[kBodyBuffer + 80];
    long n = encodeBody(buf, sizeof buf);
    if (n > 0)
        return n;
    long len = 14;
    if (hasFraction)
        len += 1 + static_cast<long>(fractionDigits);
    len += (offsetHours == 0 && offsetMinutes == 0) ? 1 : 5;
    return len;
}

long ASNgenTime::write_contents(GenericFile* file) const
{
    char buf[kBodyBuffer + 80];
    long n = encodeBody(buf, sizeof buf);
    if (n <= 0)
        return EASN_NOMATCH;
    if (file->write(static_cast<std::uint64_t>(n), buf) != 0)
        return EASN_FILE;
    return 1;
}

void ASNgenTime::digestOfBody(LvHash* hash) const
{
    char buf[kBodyBuffer + 80];
    long n = encodeBody(buf, sizeof buf);
    if (n > 0)
        updateDigest(buf, n, hash);
}

long ASNgenTime::read_contents(GenericFile* file, long len)
{
    if (len < 14 || len > 50)
        return EASN_NOMATCH;
    char buf[51];
    unsigned long got = 0;
    int r = asnReadFully(file, static_cast<unsigned long>(len), buf, &got);
    if (r != 1)
        return r;
    buf[len] = 0;
    return decodeBody(buf, len) == 1 ? 1 : EASN_NOMATCH;
}

int ASNgenTime::isTimeValid() const
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    int maxDay = days[month - 1];
    if (month == 2 && isLeapYear(year))
        maxDay = 29;
    if (day > maxDay)
        return 0;
    if (static_cast<unsigned int>(hour) > 23 || static_cast<unsigned int>(minute) > 59 ||
        static_cast<unsigned int>(second) > 59)
        return 0;
    if (hasFraction) {
        if (fraction < 0 || fractionDigits < 1)
            return 0;
        if (fractionDigits < 19) {
            std::int64_t limit = 1;
            for (std::int64_t i = 0; i < fractionDigits; ++i)
                limit *= 10;
            if (fraction >= limit)
                return 0;
        }
    }
    if (offsetHours < -23 || offsetHours > 23 || offsetMinutes < -59 || offsetMinutes > 59)
        return 0;
    if (offsetHours < 0 && offsetMinutes > 0)
        return 0;
    if (offsetHours > 0 && offsetMinutes < 0)
        return 0;
    return 1;
}

int ASNgenTime::compareFields(const ASNgenTime& o) const
{
    const std::int32_t a[6] = {year, month, day, hour, minute, second};
    const std::int32_t b[6] = {o.year, o.month, o.day, o.hour, o.minute, o.second};
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    // Fractions compared digit by digit after scaling to the same digit count;
    // a value without fraction counts as 0 of one digit.
    std::string fa = hasFraction ? fractionText(fraction, fractionDigits) : "0";
    std::string fb = o.hasFraction ? fractionText(o.fraction, o.fractionDigits) : "0";
    std::size_t n = fa.size() > fb.size() ? fa.size() : fb.size();
    fa.append(n - fa.size(), '0');
    fb.append(n - fb.size(), '0');
    int c = fa.compare(fb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool ASNgenTime::operator<(const ASNgenTime& other) const { return compareFields(other) < 0; }
bool ASNgenTime::operator>(const ASNgenTime& other) const { return compareFields(other) > 0; }
bool ASNgenTime::operator==(const ASNgenTime& other) const { return compareFields(other) == 0; }

std::string ASNgenTime::toString(TimeFormat format) const
{
    if (format != TF_DEFAULT)
        throw std::runtime_error("Unsupported TimeFormat");
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", year, month, day, hour, minute, second);
    return buf;
}
