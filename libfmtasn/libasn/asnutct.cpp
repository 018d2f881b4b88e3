// UTCTime: contents text YYMMDDhhmm[ss](Z|+hhmm|-hhmm), years 1950 to 2049.

#include "asnutct.h"

#include <cstdio>


namespace {

// Longest contents: YYMMDDhhmmss+hhmm.
const long kMaxBody = 17;

// Reads a two-digit decimal field at the given offset, so "07" gives 7. The bounds test comes
// first, so nothing past count is read, and *value is set only on success.
bool twoDigits(const char* text, long count, long at, int* value)
{
    if (at + 2 > count || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9')
        return false;
    *value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// A tag without class bits (0xC0) falls back to 0x17. The zeroed fields are not a valid time, so
// encodeBody() refuses a new object until it has been filled.
ASNutct::ASNutct(unsigned char t)
    : ASNobject((t & 0xC0) ? t : 0x17), year(0), month(0), day(0), hour(0), minute(0), second(0),
      secondsPresent(0), offsetHours(0), offsetMinutes(0)
{
}

// Passing 0 gives the copy the default tag; assign() then transfers the time fields only, not the
// source's tag.
ASNutct::ASNutct(const ASNutct& other) : ASNutct(static_cast<unsigned char>(0)) { assign(other); }

ASNutct& ASNutct::operator=(const ASNutct& other)
{
    if (this != &other)
        assign(other);
    return *this;
}

ASNutct::~ASNutct() {}

void ASNutct::assign(const ASNutct& o)
{
    year = o.year;
    month = o.month;
    day = o.day;
    hour = o.hour;
    minute = o.minute;
    second = o.second;
    secondsPresent = o.secondsPresent;
    offsetHours = o.offsetHours;
    offsetMinutes = o.offsetMinutes;
}

// Checks the values in a temporary, so a refusal leaves this object untouched. The temporary's
// offsets stay zero, so the result is always UTC. Without seconds, s is ignored, whatever its
// value.
int ASNutct::build(int y, int mo, int d, int h, int mi, int s, bool withSeconds)
{
    ASNutct t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = withSeconds ? s : 0;
    t.secondsPresent = withSeconds ? 1 : 0;
    if (!t.isTimeValid())
        return 0;
    assign(t);
    return 1;
}

int ASNutct::isTimeValid() const
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1950 || year > 2049 || month < 1 || month > 12 || day < 1)
        return 0;
    // The month was range-checked above, which makes this index valid. February gives 29 for 2024
    // and 28 for 2023.
    int maxDay = days[month - 1] + ((month == 2 && leapYear(year)) ? 1 : 0);
    if (day > maxDay)
        return 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    if (offsetHours < -23 || offsetHours > 23 || offsetMinutes < -59 || offsetMinutes > 59)
        return 0;
    // The text has one sign for the whole offset, so both parts must agree: -5 and -30 stand for
    // -0530, while -5 and 30 are refused.
    if ((offsetHours < 0 && offsetMinutes > 0) || (offsetHours > 0 && offsetMinutes < 0))
        return 0;
    return 1;
}

int ASNutct::decodeBody(const char* text, long count)
{
    // The shortest form is ten digits plus Z, which is 11 characters.
    if (text == nullptr || count < 11 || count > kMaxBody)
        return 0;
    int yy, mo, d, h, mi, s = 0;
    if (!twoDigits(text, count, 0, &yy) || !twoDigits(text, count, 2, &mo) || !twoDigits(text, count, 4, &d) ||
        !twoDigits(text, count, 6, &h) || !twoDigits(text, count, 8, &mi))
        return 0;
    long at = 10;
    bool withSeconds = false;
    // A digit after the minutes can only start the seconds; anything else must be the zone.
    if (at < count && text[at] >= '0' && text[at] <= '9') {
        if (!twoDigits(text, count, at, &s))
            return 0;
        withSeconds = true;
        at += 2;
    }
    int oh = 0, om = 0;
    // The zone must end the text exactly. In "240102153045+0100" the count is 17 and the sign sits
    // at 12, which is 17 - 5; trailing characters are refused.
    if (at == count - 1 && text[at] == 'Z') {
        at += 1;
    } else if (at == count - 5 && (text[at] == '+' || text[at] == '-')) {
        if (!twoDigits(text, count, at + 1, &oh) || !twoDigits(text, count, at + 3, &om) || oh > 23 || om > 59)
            return 0;
        // Negating both parts keeps the sign of an offset under an hour: -0030 becomes 0 and -30.
        if (text[at] == '-') {
            oh = -oh;
            om = -om;
        }
        at += 5;
    } else {
        return 0;
    }
    ASNutct t;
    t.year = yy >= 50 ? 1900 + yy : 2000 + yy;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.secondsPresent = withSeconds ? 1 : 0;
    t.offsetHours = oh;
    t.offsetMinutes = om;
    if (!t.isTimeValid())
        return 0;
    assign(t);
    return 1;
}

long ASNutct::encodeBody(char* out, std::size_t size) const
{
    if (out == nullptr || !isTimeValid())
        return -1;
    // Filled locally first, so out is not touched when the result does not fit.
    char buf[kMaxBody + 8];
    int n = std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d", year % 100, month, day, hour, minute);
    if (secondsPresent)
        n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%02d", second);
    // A zero offset is written as Z, even if it was read as +0000.
    if (offsetHours == 0 && offsetMinutes == 0) {
        buf[n++] = 'Z';
        buf[n] = 0;
    } else {
        int oh = offsetHours < 0 ? -offsetHours : offsetHours;
        int om = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
        char sign = (offsetHours < 0 || offsetMinutes < 0) ? '-' : '+';
        n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%c%02d%02d", sign, oh, om);
    }
    // The NUL needs room too: a 13-character text requires a size of 14, yet 13 is returned.
    if (static_cast<std::size_t>(n) + 1 > size)
        return -1;
    for (int i = 0; i <= n; ++i)
        out[i] = buf[i];
    return n;
}

long ASNutct::lenOfBody() const
{
    char buf[kMaxBody + 8];
    long n = encodeBody(buf, sizeof buf);
    if (n > 0)
        return n;
    // Fields that cannot be encoded still get a length from their form, for example 10 + 2 + 1 =
    // 13 with seconds and UTC.
    return 10 + (secondsPresent ? 2 : 0) + ((offsetHours == 0 && offsetMinutes == 0) ? 1 : 5);
}

long ASNutct::write_contents(GenericFile* file) const
{
    char buf[kMaxBody + 8];
    long n = encodeBody(buf, sizeof buf);
    // Invalid fields are reported before anything is written; success returns 1, not the octet
    // count.
    if (n <= 0)
        return EASN_NOMATCH;
    if (file->write(static_cast<std::uint64_t>(n), buf) != 0)
        return EASN_FILE;
    return 1;
}

void ASNutct::digestOfBody(LvHash* hash) const
{
    char buf[kMaxBody + 8];
    long n = encodeBody(buf, sizeof buf);
    if (n > 0)
        updateDigest(buf, n, hash);
}

long ASNutct::read_contents(GenericFile* file, long len)
{
    // Checked before reading, since the buffer holds at most 17 characters and a NUL.
    if (len < 11 || len > kMaxBody)
        return EASN_NOMATCH;
    char buf[kMaxBody + 1];
    unsigned long got = 0;
    int r = asnReadFully(file, static_cast<unsigned long>(len), buf, &got);
    if (r != 1)
        return r;
    buf[len] = 0;
    return decodeBody(buf, len) == 1 ? 1 : EASN_NOMATCH;
}

// Compares the fields, not the moment: 1200Z and 1300+0100 on the same day differ, as do times
// with and without written seconds.
bool ASNutct::operator==(const ASNutct& o) const
{
    return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
           second == o.second && secondsPresent == o.secondsPresent && offsetHours == o.offsetHours &&
           offsetMinutes == o.offsetMinutes;
}
