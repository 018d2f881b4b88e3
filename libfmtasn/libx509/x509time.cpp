// X509time: parsing, printing, calendar arithmetic, zones and comparison.
#include "x509time.h"

#include "libfmtasn/libasn/asnutct.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ZirizException.h"
#include "libfmtasn/libasn/asngent.h"

// A macro rather than a constant because the constructor's message is joined from adjacent string
// literals at compile time.
#define X509TIME_UNIT "libfmtasn/libx509/x509time"

// February has its common-year length here; isDateValid adds the leap day.
const int X509time::daysInMonths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days of a common year before the first of the month. Users of the table add one themselves for
// months after February in a leap year.
const int X509time::daysFromNewYear[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

namespace {

// The line the constructor's tag check reports, as callers match it.
const int kTagAssertLine = 200;
// The calendar's year range (days since 1970 stay far inside 64 bits).
const long long kMinYear = -5875200;
const long long kMaxYear = 5875200;
// Typed long, so products such as days * kDay are computed in the wider type of the other operand
// and not in int.
const long kDay = 86400;

// Plain ASCII test: unlike std::isdigit it does not depend on the locale and takes negative char
// values.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gets no length, so the caller must have checked that both positions can be read. On failure *v
// keeps its old value; "07" gives 7.
bool twoDigits(const char* t, int at, int* v)
{
    if (!isDigit(t[at]) || !isDigit(t[at + 1]))
        return false;
    *v = (t[at] - '0') * 10 + (t[at + 1] - '0');
    return true;
}

// Rounds towards minus infinity where C++ division rounds towards zero: -1 / 86400 is 0, but
// floorDiv(-1, 86400) is -1, which puts the second before 1970 into the previous day. The divisor
// must not be 0.
long long floorDiv(long long a, long long b)
{
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// A negative length means NUL-terminated text. The scan stops at 1024 characters, far above what
// the decoders accept, and null text counts as 0 characters, which both decoders refuse as too
// short.
int textLength(const char* text, int length)
{
    if (text == nullptr)
        return 0;
    if (length < 0)
        return static_cast<int>(strnlen(text, 1024));
    return length;
}

// Reads "+hhmm" or "-hhmm" ending exactly at `end`: true with the signed parts.
bool readOffset(const char* t, int at, int end, int* oh, int* om)
{
    if (end - at != 5 || (t[at] != '+' && t[at] != '-'))
        return false;
    int h = 0, m = 0;
    if (!twoDigits(t, at + 1, &h) || !twoDigits(t, at + 3, &m) || h > 23 || m > 59)
        return false;
    // Both parts carry the sign: "-0330" gives -3 and -30. The same form comes out of splitting an
    // offset in seconds with / and %, which truncate towards zero: -12600 gives -3 and -30 too.
    if (t[at] == '-') {
        h = -h;
        m = -m;
    }
    *oh = h;
    *om = m;
    return true;
}

// Breaks days since 1970-01-01 down into the proleptic Gregorian date.
void civilFromDays(long long z, long long* y, int* m, int* d)
{
    // Moves day 0 to 1 March of year 0, so that the leap day ends the counted year and needs no
    // special case. For z = 0 this gives 719468, which is day 135080 of the 400-year era 4.
    z += 719468;
    long long era = floorDiv(z, 146097);
    long long doe = z - era * 146097;
    // Year of the era, 0 to 399: the leap days are taken out before dividing by 365. Day 135080
    // gives (135080 - 92 + 3 - 0) / 365 = 369, so yy is 369 + 1600 = 1969.
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0 here. Continuing from z = 0, doy is 306 and mp is 10, hence day
    // 1 of month 1; January and February belong to the next calendar year, which turns 1969 into
    // 1970.
    long long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = yy + (*m <= 2 ? 1 : 0);
}

int sign(long long v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

// Tag 0 stands for UTCTime. Other universal tags (below 0x40) must be one of the two time tags or
// the constructor throws; tags from 0x40 up are accepted, and the time type then comes from
// defaultTag.
X509time::X509time(unsigned char t) : ASNobject(t == 0 ? TAG_UTCT_TIME : t)
{
    if (t != 0 && t != TAG_UTCT_TIME && t != TAG_GENERAL_TIME && t < 0x40)
        throw ZirizException(std::string("Assertion tag == TAG_UTCT_TIME || tag == TAG_GENERAL_TIME failed in "
                                         X509TIME_UNIT),
                             kTagAssertLine);
    if (t == TAG_GENERAL_TIME)
        defaultTag = TAG_GENERAL_TIME;
    if (t == TAG_ANY)
        flags &= ~ASN_FLAG_CONSTRUCTED;
}

// Takes over the type but not an implicit tag: a source tagged 0x80 that holds a GeneralizedTime
// gives a copy with the plain GeneralizedTime tag.
X509time::X509time(const X509time& other) : ASNobject(TAG_UTCT_TIME)
{
    setType(other.getType());
    copyFields(other);
}

// Unlike the copy constructor, this works on an object that may have its own implicit tag; setType
// leaves such a tag in place and changes just the type behind it.
X509time& X509time::operator=(const X509time& other)
{
    if (this != &other) {
        setType(other.getType());
        copyFields(other);
    }
    return *this;
}

X509time::~X509time() = default;

// Copies the value fields alone; tag, defaultTag and flags belong to setType, which the callers
// run first. A new value field has to be added here and in clean(), or copies and reused objects
// would carry stale data.
void X509time::copyFields(const X509time& o)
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
    secondsPresent = o.secondsPresent;
    utc = o.utc;
    offsetPresent = o.offsetPresent;
    wideFraction = o.wideFraction;
}

// Resets the value but not the type or tag, so a caller's setType survives it. The result is UTC
// with month and day 0, which isTimeValid refuses until a date is filled in.
void X509time::clean()
{
    year = month = day = hour = minute = second = 0;
    fraction = fractionDigits = 0;
    hasFraction = false;
    offsetHours = offsetMinutes = 0;
    secondsPresent = true;
    utc = true;
    offsetPresent = false;
    wideFraction = 0;
}

void X509time::fillDebugValue()
{
    char buf[64];
    // The type is tested first because encode() throws for an object of neither type.
    int t = getType();
    if (t != UTC_TIME && t != GENERALIZED_TIME)
        return;
    int n = encode(buf, sizeof buf);
    if (n > 0)
        debugValue.assign(buf, static_cast<std::size_t>(n));
}

// ---------------------------------------------------------------- type

void X509time::setType(int type)
{
    if (type == UTC_TIME || type == GENERALIZED_TIME) {
        defaultTag = type == UTC_TIME ? TAG_UTCT_TIME : TAG_GENERAL_TIME;
        // An implicit tag (0x40 and above) must survive, since it is what the surrounding
        // structure expects; then defaultTag alone records the type.
        if (tag < 0x40) {
            tag = defaultTag;
            flags &= ~(ASN_FLAG_TAGGED | ASN_FLAG_CONSTRUCTED);
        }
        return;
    }
    // Neither type: the object is set to TAG_ANY, with which read() accepts whatever tag comes.
    // getType() then answers from defaultTag.
    defaultTag = TAG_UTCT_TIME;
    tag = TAG_ANY;
    flags |= ASN_FLAG_TAGGED;
    flags &= ~ASN_FLAG_CONSTRUCTED;
}

int X509time::getType() const
{
    // The tag decides when it is one of the two time tags. An implicit tag or TAG_ANY says nothing
    // about the type, so defaultTag answers instead.
    unsigned char t = tag;
    if (t != TAG_UTCT_TIME && t != TAG_GENERAL_TIME)
        t = defaultTag;
    if (t == TAG_UTCT_TIME)
        return UTC_TIME;
    if (t == TAG_GENERAL_TIME)
        return GENERALIZED_TIME;
    return TYPE_ANY;
}

// ---------------------------------------------------------------- ASN.1

long X509time::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    // X.509 lets a time be either UTCTime or GeneralizedTime, so the base class reads with TAG_ANY
    // and the tag found is judged afterwards. The expected tag and the flags are saved first
    // because the lines below overwrite them.
    const unsigned char want = tag;
    const unsigned int savedFlags = flags;
    tag = TAG_ANY;
    flags |= ASN_FLAG_TAGGED;
    flags &= ~ASN_FLAG_CONSTRUCTED;
    long r = ASNobject::read(file, maxLen, readFlags);
    const unsigned char got = tag;
    bool accepted;
    // An implicit tag has to match exactly. With a universal tag expected, either time type is
    // accepted, so an object set up as UTCTime can come back as a GeneralizedTime.
    if (want == TAG_ANY)
        accepted = true;
    else if (want >= 0x40)
        accepted = got == want;
    else
        accepted = got == TAG_UTCT_TIME || got == TAG_GENERAL_TIME;
    // Puts the expected tag and flags back so that the object can be used for another read. The
    // two low flag bits keep what the base read left in them, except after a refused tag, when
    // they are cleared.
    if (r <= 0 || !accepted) {
        tag = want;
        flags = (savedFlags & ~0x03u) | (flags & 0x03u);
        if (!accepted)
            flags &= ~0x03u;
        return r <= 0 ? r : EASN_NOMATCH;
    }
    // A universal tag names the type itself, so the tagged mark set for the open read is taken off
    // again.
    if (got < 0x40)
        flags &= ~ASN_FLAG_TAGGED;
    return r;
}

long X509time::read_contents(GenericFile* file, long length)
{
    // The limit keeps the contents and the terminating zero inside the 129 bytes of buf; longer
    // contents are refused before a byte of them is read.
    if (length < 0 || length > 128)
        return EASN_NOMATCH;
    char buf[129];
    unsigned long got = 0;
    if (length > 0 && asnReadFully(file, static_cast<unsigned long>(length), buf, &got) != 1)
        return EASN_FILE;
    buf[length] = 0;
    // The decoders set the type they read; here the element's tag has the say.
    const unsigned char elementTag = tag;
    // The decoders call setType, which replaces a universal tag and clears flag bits, so both are
    // saved here and restored after decoding.
    const unsigned int elementFlags = flags;
    int n = 0;
    switch (getType()) {
    case UTC_TIME:
        n = decodeUTCTime(this, buf, static_cast<int>(length));
        break;
    case GENERALIZED_TIME:
        n = decodeGeneralTime(this, buf, static_cast<int>(length));
        break;
    default:
        break;
    }
    tag = elementTag;
    flags = elementFlags;
    // The decoders return the text's full length or 0, so trailing characters fail here as a
    // mismatch, and so does an empty element.
    return n > 0 ? 1 : EASN_NOMATCH;
}

long X509time::write_contents(GenericFile* file) const
{
    char buf[64];
    // encode() gives 0 on a formatting failure and a negative length when the buffer is too small;
    // both end as EASN_FILE with nothing written.
    int n = encode(buf, sizeof buf);
    if (n <= 0)
        return EASN_FILE;
    if (file->write(static_cast<std::uint64_t>(n), buf) != 0)
        return EASN_FILE;
    return 1;
}

// A null buffer makes encode() return the length alone. It formats the same text as
// write_contents, so the length announced and the octets written agree.
long X509time::lenOfBody() const { return encode(nullptr, 0); }

// Hashes the octets that write_contents would write, without tag or length; when the value cannot
// be encoded, nothing goes into the hash.
void X509time::digestOfBody(LvHash* hash) const
{
    char buf[64];
    int n = encode(buf, sizeof buf);
    if (n > 0)
        updateDigest(buf, n, hash);
}

// ---------------------------------------------------------------- text

int X509time::decodeUTCTime(X509time* target, const char* text, int length)
{
    // Shortest form is YYMMDDhhmmZ with 11 characters, longest YYMMDDhhmmss+hhmm with 17. Returns
    // the length on success and 0 otherwise.
    const int n = textLength(text, length);
    if (n < 11 || n > 17)
        return 0;
    int yy = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!twoDigits(text, 0, &yy) || !twoDigits(text, 2, &mo) || !twoDigits(text, 4, &d) ||
        !twoDigits(text, 6, &h) || !twoDigits(text, 8, &mi))
        return 0;
    // The two-digit year is widened before the date check because 29 February depends on the full
    // year: "49" is 2049 and "50" is 1950.
    const int y = yearToLong(yy);
    if (!isDateValid(y, mo, d, false) || h > 23 || mi > 59)
        return 0;
    int at = 10;
    bool withSeconds = false;
    // A digit at position 10 means seconds follow; otherwise the zone suffix starts there. The
    // check n < 12 keeps the second digit inside the text, and second 60 is refused.
    if (isDigit(text[10])) {
        if (n < 12 || !twoDigits(text, 10, &s) || s > 59)
            return 0;
        withSeconds = true;
        at = 12;
    }
    bool z = false;
    int oh = 0, om = 0;
    // A zone is mandatory in this form, and Z or the offset must end the text exactly.
    if (at < n && text[at] == 'Z' && at + 1 == n)
        z = true;
    else if (!readOffset(text, at, n, &oh, &om))
        return 0;
    // The target is first touched here, after the whole text has passed, so a refused text leaves
    // it as it was. A null target turns the call into a pure check. clean() has to come before the
    // fields are set, since it resets them.
    if (target != nullptr) {
        target->setType(UTC_TIME);
        target->clean();
        target->year = y;
        target->month = mo;
        target->day = d;
        target->hour = h;
        target->minute = mi;
        target->second = s;
        target->secondsPresent = withSeconds;
        target->utc = z;
        target->offsetPresent = !z;
        target->offsetHours = oh;
        target->offsetMinutes = om;
    }
    return n;
}

int X509time::decodeGeneralTime(X509time* target, const char* text, int length)
{
    const int n = textLength(text, length);
    // 14 is YYYYMMDDhhmmss: seconds are required, while fraction and zone may be absent.
    if (n < 14 || n > 64)
        return 0;
    int c = 0, yy = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!twoDigits(text, 0, &c) || !twoDigits(text, 2, &yy) || !twoDigits(text, 4, &mo) ||
        !twoDigits(text, 6, &d) || !twoDigits(text, 8, &h) || !twoDigits(text, 10, &mi) ||
        !twoDigits(text, 12, &s))
        return 0;
    const int y = c * 100 + yy;
    if (!isDateValid(y, mo, d, false) || h > 23 || mi > 59 || s > 59)
        return 0;
    int at = 14;
    bool withFraction = false;
    long long value = 0;
    int digits = 0;
    // Point and comma are both read as the decimal mark; encodeGeneralTime prints a point.
    if (at < n && (text[at] == '.' || text[at] == ',')) {
        ++at;
        while (at < n && isDigit(text[at])) {
            // One digit too many refuses the whole text instead of rounding it.
            if (digits == MAX_PARTIAL_SEC_DIGITS)
                return 0;
            // The digit count is kept beside the value because leading zeros vanish from the
            // number: ".05" becomes value 5 with 2 digits.
            value = value * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0)
            return 0;
        withFraction = true;
    }
    bool z = false, off = false;
    int oh = 0, om = 0;
    if (at == n) {
        // A local time: neither UTC nor an offset.
    } else if (text[at] == 'Z' && at + 1 == n) {
        z = true;
    } else if (readOffset(text, at, n, &oh, &om)) {
        off = true;
    } else {
        return 0;
    }
    if (target != nullptr) {
        target->setType(GENERALIZED_TIME);
        target->clean();
        target->year = y;
        target->month = mo;
        target->day = d;
        target->hour = h;
        target->minute = mi;
        target->second = s;
        target->secondsPresent = true;
        target->hasFraction = withFraction;
        target->fractionDigits = digits;
        // A value beyond 32 bits, such as 3000000000, goes into wideFraction, and fraction = -1
        // marks that it is there. Readers of the fraction have to test for the negative value
        // first.
        if (value > INT32_MAX) {
            target->fraction = -1;
            target->wideFraction = value;
        } else {
            target->fraction = static_cast<std::int32_t>(value);
        }
        target->utc = z;
        target->offsetPresent = off;
        target->offsetHours = oh;
        target->offsetMinutes = om;
    }
    return n;
}

int X509time::decode(X509time* target, const char* text, int length, int* type)
{
    // *type is input and output: it restricts the forms tried and returns the one found, TYPE_ANY
    // if none fits. The order of the attempts cannot change the result: at positions 10 to 13 a
    // GeneralizedTime has digits, where a UTCTime has its Z or sign by position 12 at the latest.
    int want = type != nullptr ? *type : TYPE_ANY;
    int n = 0;
    int found = TYPE_ANY;
    if (want == TYPE_ANY || want == UTC_TIME) {
        n = decodeUTCTime(target, text, length);
        if (n > 0)
            found = UTC_TIME;
    }
    if (n == 0 && (want == TYPE_ANY || want == GENERALIZED_TIME)) {
        n = decodeGeneralTime(target, text, length);
        if (n > 0)
            found = GENERALIZED_TIME;
    }
    if (type != nullptr)
        *type = found;
    return n;
}

// type is passed by value, so the address handed on is that of a local copy and the form found
// does not reach the caller.
int X509time::decode(X509time* target, const char* text, int length, int type)
{
    return decode(target, text, length, &type);
}

int X509time::analyzeType(const char* text, int length)
{
    // The null target makes both decoders check without storing anything.
    if (decodeUTCTime(nullptr, text, length) > 0)
        return UTC_TIME;
    if (decodeGeneralTime(nullptr, text, length) > 0)
        return GENERALIZED_TIME;
    return TYPE_ANY;
}

namespace {

// Length convention shared by the encoders: a null buffer asks for the length, a buffer that is
// too small gets the needed length negated, and a failed format gives 0.
int finishText(const char* tmp, int len, char* buffer, int size)
{
    if (len < 0)
        return 0;
    if (buffer == nullptr)
        return len;
    if (size < len)
        return -len;
    std::memcpy(buffer, tmp, static_cast<std::size_t>(len));
    // The terminating zero is written when there is room beyond the text. A 13-character time in a
    // 13-byte buffer is complete but unterminated, so callers have to go by the returned length.
    if (size > len)
        buffer[len] = 0;
    return len;
}

}  // namespace

// Returns the text length, its negative when size is too small, or 0 on failure, and throws when
// the object has neither time type.
int X509time::encode(char* buffer, int size) const
{
    switch (getType()) {
    case UTC_TIME:
        return encodeUTCTime(buffer, size);
    case GENERALIZED_TIME:
        return encodeGeneralTime(buffer, size);
    default:
        throw ZirizException("X509time::encode(): invalid type of X509time!!!");
    }
}

namespace {

// utc wins over a stored offset. With neither set nothing is appended, which is the local form of
// GeneralizedTime. Returns the new total length, or -1, which finishText turns into 0.
int appendSuffix(char* tmp, int len, int room, const X509time& t)
{
    int r = 0;
    if (t.utc)
        r = std::snprintf(tmp + len, static_cast<std::size_t>(room - len), "Z");
    else if (t.offsetPresent) {
        // The hours alone cannot give the sign: for half an hour behind UTC they are 0 and the
        // minutes -30, and the text must be "-0030".
        bool negative = t.offsetHours < 0 || t.offsetMinutes < 0;
        int h = t.offsetHours < 0 ? -t.offsetHours : t.offsetHours;
        int m = t.offsetMinutes < 0 ? -t.offsetMinutes : t.offsetMinutes;
        r = std::snprintf(tmp + len, static_cast<std::size_t>(room - len), negative ? "-%.2d%.2d" : "+%.2d%.2d",
                          h, m);
    }
    return r < 0 ? -1 : len + r;
}

}  // namespace

int X509time::encodeUTCTime(char* buffer, int size) const
{
    char tmp[96];
    // Adding 100 keeps the result in 0 to 99 for negative years as well, where % gives a negative
    // remainder: -1 becomes 99. Year 1950 becomes 50.
    int yy = ((year % 100) + 100) % 100;
    int len = std::snprintf(tmp, sizeof tmp, "%.2d%.2d%.2d%.2d%.2d", yy, month, day, hour, minute);
    // "%.2d" sets a minimum width, so out-of-range fields print longer than two digits. The limits
    // here and below leave room in tmp for the suffix.
    if (len < 0 || len > 60)
        return 0;
    if (secondsPresent) {
        int r = std::snprintf(tmp + len, sizeof tmp - static_cast<std::size_t>(len), "%.2d", second);
        if (r < 0 || len + r > 70)
            return 0;
        len += r;
    }
    len = appendSuffix(tmp, len, static_cast<int>(sizeof tmp), *this);
    return finishText(tmp, len, buffer, size);
}

int X509time::encodeGeneralTime(char* buffer, int size) const
{
    char tmp[160];
    int len = std::snprintf(tmp, sizeof tmp, "%.4d%.2d%.2d%.2d%.2d%.2d", year, month, day, hour, minute, second);
    if (len < 0 || len > 90)
        return 0;
    // Undoes the marker set by the decoder: a negative fraction means that the value is in
    // wideFraction.
    long long value = fraction < 0 ? wideFraction : fraction;
    int digits = fractionDigits;
    if (digits < 0)
        digits = 0;
    if (digits > MAX_PARTIAL_SEC_DIGITS)
        digits = MAX_PARTIAL_SEC_DIGITS;
    if (value < 0)
        value = 0;
    // A present fraction without digits or value would print a bare point.
    if (value != 0 || (hasFraction && digits > 0)) {
        // The precision pads with leading zeros, so value 5 with 2 digits prints ".05" again.
        int r = std::snprintf(tmp + len, sizeof tmp - static_cast<std::size_t>(len), ".%.*llu", digits,
                              static_cast<unsigned long long>(value));
        if (r < 0 || len + r > 130)
            return 0;
        len += r;
    }
    len = appendSuffix(tmp, len, static_cast<int>(sizeof tmp), *this);
    return finishText(tmp, len, buffer, size);
}

// ---------------------------------------------------------------- building

int X509time::yearToLong(int y)
{
    // Two-digit years follow the UTCTime rule: 50 to 99 are 1950 to 1999, 0 to 49 are 2000 to
    // 2049. Larger and negative years pass unchanged, so the build calls using this cannot express
    // the years 0 to 99 themselves.
    if (y >= 100)
        return y;
    if (y >= 50)
        return 1900 + y;
    if (y >= 0)
        return 2000 + y;
    return y;
}

// Stores the fields as given, without range check or carry. A non-zero f is stored with one digit,
// so 5 means half a second.
void X509time::build(int y, int mo, int d, int h, int mi, int s, int f, bool inUtc)
{
    clean();
    year = yearToLong(y);
    month = mo;
    day = d;
    hour = h;
    minute = mi;
    second = s;
    fraction = f;
    hasFraction = f != 0;
    fractionDigits = f != 0 ? 1 : 0;
    secondsPresent = true;
    if (inUtc) {
        utc = true;
    } else {
        utc = false;
        // The fields are local time here, so the zone rules are asked for the offset in force at
        // that local time, summer time included. Dividing keeps whole minutes: 19800 becomes 5 and
        // 30.
        long off = getTimezoneOffsetForTime(year, month, day, h, mi, s, false);
        offsetPresent = true;
        offsetHours = static_cast<std::int32_t>(off / 3600);
        offsetMinutes = static_cast<std::int32_t>((off % 3600) / 60);
    }
    // UTCTime can express the years 1950 to 2049 alone. The type is switched in this one
    // direction: an object already set to GeneralizedTime stays so for 1999.
    if (year < 1950 || year > 2049)
        setType(GENERALIZED_TIME);
}

void X509time::build(long t, bool inUtc)
{
    clean();
    int y = 0, mo = 0, d = 0;
    // getDate gives seconds of the day in 0 to 86399 even for negative t: -1 becomes 1969-12-31
    // 23:59:59.
    long sod = getDate(static_cast<long long>(t), &y, &mo, &d);
    year = y;
    month = mo;
    day = d;
    hour = static_cast<std::int32_t>(sod / 3600);
    minute = static_cast<std::int32_t>((sod % 3600) / 60);
    second = static_cast<std::int32_t>(sod % 60);
    if (year < 1950 || year > 2049)
        setType(GENERALIZED_TIME);
    // Has to come last: toLocalTime starts from the finished UTC fields and from the utc mark that
    // clean() set.
    if (!inUtc)
        toLocalTime();
}

// std::tm counts years from 1900 and months from 0. The year still passes yearToLong, so tm_year
// values that yield 0 to 99 are moved to 1950 to 2049.
void X509time::build(const std::tm& t, bool inUtc)
{
    build(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0, inUtc);
}

void X509time::buildNow(bool inUtc) { build(static_cast<long>(std::time(nullptr)), inUtc); }

// Takes the offset from the caller instead of the machine's zone. Hours and minutes should carry
// the same sign, as isTimeValid refuses +5 with -30.
void X509time::buildLocal(int y, int mo, int d, int h, int mi, int s, int oh, int om)
{
    clean();
    year = yearToLong(y);
    month = mo;
    day = d;
    hour = h;
    minute = mi;
    second = s;
    utc = false;
    offsetPresent = true;
    offsetHours = oh;
    offsetMinutes = om;
}

void X509time::buildGMTime(unsigned long seconds) { build(static_cast<long>(seconds), true); }

void X509time::build(const ASNgenTime& g)
{
    setType(GENERALIZED_TIME);
    clean();
    year = g.year;
    month = g.month;
    day = g.day;
    hour = g.hour;
    minute = g.minute;
    second = g.second;
    hasFraction = g.hasFraction != 0;
    if (hasFraction) {
        // A fraction that cannot be represented is not cut down but stored as fraction = -1, for
        // which isTimeValid refuses the object.
        if (g.fraction < 0 || g.fraction > INT32_MAX || g.fractionDigits < 0 ||
            g.fractionDigits > MAX_PARTIAL_SEC_DIGITS) {
            fraction = -1;
            wideFraction = 0;
            fractionDigits = static_cast<std::int32_t>(g.fractionDigits < 0 ? 0 : MAX_PARTIAL_SEC_DIGITS + 1);
        } else {
            fraction = static_cast<std::int32_t>(g.fraction);
            fractionDigits = static_cast<std::int32_t>(g.fractionDigits);
        }
    }
    // A zero offset is taken as UTC, the state clean() has left, so such a time is encoded with Z.
    if (g.offsetHours != 0 || g.offsetMinutes != 0) {
        utc = false;
        offsetPresent = true;
        offsetHours = g.offsetHours;
        offsetMinutes = g.offsetMinutes;
    }
}

void X509time::copyTime(ASNgenTime& g) const
{
    // The fraction is handed over together with its digit count; without digits it has no scale
    // and is passed as zero.
    long long f = fraction < 0 ? wideFraction : fraction;
    bool withFraction = hasFraction && fractionDigits > 0;
    g.build(year, month, day, hour, minute, secondsPresent ? second : 0, withFraction ? static_cast<long>(f) : 0,
            withFraction ? fractionDigits : 0);
    // A GeneralizedTime with neither Z nor offset gets the offset of the machine's zone here, so
    // the copy states an explicit one.
    long off = getTimezoneOffset();
    g.offsetHours = static_cast<std::int32_t>(off / 3600);
    g.offsetMinutes = static_cast<std::int32_t>((off % 3600) / 60);
}

void X509time::build(const ASNutct& u)
{
    setType(UTC_TIME);
    clean();
    year = u.year;
    month = u.month;
    day = u.day;
    hour = u.hour;
    minute = u.minute;
    // secondsPresent is carried along, so a time without seconds is encoded again without them.
    second = u.secondsPresent ? u.second : 0;
    secondsPresent = u.secondsPresent != 0;
    if (u.offsetHours != 0 || u.offsetMinutes != 0) {
        utc = false;
        offsetPresent = true;
        offsetHours = u.offsetHours;
        offsetMinutes = u.offsetMinutes;
    }
}

void X509time::copyTime(ASNutct& u) const
{
    u.year = static_cast<std::int32_t>(year);
    u.month = month;
    u.day = day;
    u.hour = hour;
    u.minute = minute;
    u.second = secondsPresent ? second : 0;
    u.secondsPresent = secondsPresent ? 1 : 0;
    // UTC gives 0 here; an offset is split so that hours and minutes share its sign.
    long off = getTimezoneOffset();
    u.offsetHours = static_cast<std::int32_t>(off / 3600);
    u.offsetMinutes = static_cast<std::int32_t>((off % 3600) / 60);
}

// ---------------------------------------------------------------- calendar

bool X509time::isLeapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool X509time::isDateValid(long long y, int mo, int d, bool checkYear)
{
    if (checkYear && (y < 0 || y > 9999))
        return false;
    // The month must be checked before it is used as an index into daysInMonths below.
    if (mo < 1 || mo > 12 || d < 1 || d > 31)
        return false;
    // In 2000, February has 28 + 1 days and the 29th passes; 1900 is divisible by 100 but not by
    // 400, so there it fails.
    int last = daysInMonths[mo - 1] + ((mo == 2 && isLeapYear(y)) ? 1 : 0);
    return d <= last;
}

bool X509time::isTimeValid(long long y, int mo, int d, int h, int mi, int s, bool checkYear)
{
    return isDateValid(y, mo, d, checkYear) && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59;
}

bool X509time::isTimeValid(bool checkYear) const
{
    const int type = getType();
    int s = second;
    // Seconds that the text did not give are not judged, whatever the field holds.
    if (type == GENERALIZED_TIME && !secondsPresent)
        s = 0;
    if (type == UTC_TIME && !secondsPresent)
        s = 0;
    if (!isTimeValid(year, month, day, hour, minute, s, checkYear))
        return false;
    // The range that a two-digit year can express; without checkYear a UTCTime outside it passes.
    if (checkYear && type == UTC_TIME && (year < 1950 || year > 2049))
        return false;
    if (offsetPresent && !utc) {
        // Offsets are held to -12 to +14 hours, narrower than the 23 hours readOffset accepts, so
        // a text can decode and still be refused here.
        if (offsetHours < -12 || offsetHours > 14 || offsetMinutes < -59 || offsetMinutes > 59)
            return false;
        // Mixed signs are refused; with 0 hours, minutes of either sign pass.
        if ((offsetHours > 0 && offsetMinutes < 0) || (offsetHours < 0 && offsetMinutes > 0))
            return false;
    }
    if (type == GENERALIZED_TIME && hasFraction) {
        if (fractionDigits < 0 || fractionDigits > MAX_PARTIAL_SEC_DIGITS || fraction < 0)
            return false;
    }
    return true;
}

// Days from 1970-01-01 to the date, negative before it, or TIME_ERROR. With normalize, month and
// day may lie outside their ranges and are carried; without it the date must exist. The two output
// pointers may be null.
long long X509time::getTotalDays(long long y, int mo, int d, int* dayOfWeek, int* dayOfYear, bool normalize)
{
    long long days;
    if (normalize) {
        // Whole years out of the month, then the day counted from the month's start:
        // the same as carrying it month by month, without a loop over the input.
        long long m0 = static_cast<long long>(mo) - 1;
        // Month 14 of 2023 has m0 = 13: one year is carried and m0 becomes 1, February 2024. Month
        // 0 has m0 = -1 and becomes December of the year before, which needs the floored division.
        y += floorDiv(m0, 12);
        m0 -= floorDiv(m0, 12) * 12;
        if (y < kMinYear || y > kMaxYear)
            return TIME_ERROR;
        // The year is in range and the month in 1 to 12 by now, so the inner call cannot return
        // TIME_ERROR. Day 0 lands on the last day of the previous month.
        days = getTotalDays(y, static_cast<int>(m0) + 1, 1) + static_cast<long long>(d) - 1;
        long long yy = 0;
        int mm = 0, dd = 0;
        // The date is derived anew from the day count because the day of the year below needs the
        // real month and day, not the ones passed in.
        civilFromDays(days, &yy, &mm, &dd);
        if (yy < kMinYear || yy > kMaxYear)
            return TIME_ERROR;
        y = yy;
        mo = mm;
        d = dd;
    } else {
        // Worked through for 1970-01-01, the formula below gives 719050 + 17 - 0 + 0 - 719067 + 0
        // + 1 - 1 + 0 = 0. The leap day of the year itself is added separately, for dates after
        // February.
        if (!isDateValid(y, mo, d, false) || y < kMinYear || y > kMaxYear)
            return TIME_ERROR;
        // Floored division keeps the leap-day count right before 1601 as well.
        days = y * 365 + floorDiv(y - 1901, 4) - floorDiv(y - 1901, 100) + floorDiv(y - 1601, 400) - 719067 +
               daysFromNewYear[mo - 1] + d - 1 + ((mo > 2 && isLeapYear(y)) ? 1 : 0);
    }
    // Sunday is 0; day 0 was a Thursday, hence + 4. The second % 7 repairs the negative remainder
    // before 1970: -5 gives -1, then 6, a Saturday.
    if (dayOfWeek != nullptr)
        *dayOfWeek = static_cast<int>(((days + 4) % 7 + 7) % 7);
    // Counts from 1: 1 March of a leap year is 59 + 1 + 1 = 61. Users filling tm_yday subtract
    // one.
    if (dayOfYear != nullptr)
        *dayOfYear = daysFromNewYear[mo - 1] + d + ((mo > 2 && isLeapYear(y)) ? 1 : 0);
    return days;
}

// Splits seconds since 1970 into a date and returns the seconds of that day; output pointers that
// are null are skipped.
long X509time::getDate(long long t, int* y, int* mo, int* d)
{
    long long days = floorDiv(t, kDay);
    // The seconds of the day from the remainder: days * kDay leaves the range
    // of long long near its ends.
    const long long sod = (t % kDay + kDay) % kDay;
    long long yy = 0;
    int mm = 0, dd = 0;
    civilFromDays(days, &yy, &mm, &dd);
    if (y != nullptr)
        *y = static_cast<int>(yy);
    if (mo != nullptr)
        *mo = mm;
    if (d != nullptr)
        *d = dd;
    return static_cast<long>(sod);
}

long X509time::getDate(unsigned long t, int* y, int* mo, int* d)
{
    return getDate(static_cast<long long>(t), y, mo, d);
}

// Carries surplus seconds into days and days into months and years, in place. On failure the date
// arguments are untouched, but sod may already be reduced.
bool X509time::normalizeValues(int& y, int& mo, int& d, long long& sod)
{
    // A valid date with the seconds of one day is its own normal form.
    if (sod >= 0 && sod < kDay && y >= kMinYear && y <= kMaxYear && isDateValid(y, mo, d, false))
        return true;
    // Floored, so negative seconds borrow a day: -3600 gives -1 day and 82800, which is 23:00 of
    // the day before.
    long long extraDays = floorDiv(sod, kDay);
    sod -= extraDays * kDay;
    long long dd = static_cast<long long>(d) + extraDays;
    // getTotalDays takes the day as an int, so a sum outside that range must stop here instead of
    // being cut off.
    if (dd > INT32_MAX || dd < INT32_MIN)
        return false;
    long long days = getTotalDays(y, mo, static_cast<int>(dd), nullptr, nullptr, true);
    if (days == TIME_ERROR)
        return false;
    long long yy = 0;
    int m = 0, dday = 0;
    civilFromDays(days, &yy, &m, &dday);
    y = static_cast<int>(yy);
    mo = m;
    d = dday;
    return true;
}

bool X509time::normalizeValues()
{
    // Works on copies, so that a failed carry leaves the object's fields unchanged.
    int y = year, mo = month, d = day;
    // For a UTCTime without seconds the second field is ignored and comes back as 0. Hour 25
    // becomes 01:00 of the next day.
    long long sod = static_cast<long long>(hour) * 3600 + static_cast<long long>(minute) * 60 +
                    (secondsPresent || getType() == GENERALIZED_TIME ? second : 0);
    if (!normalizeValues(y, mo, d, sod))
        return false;
    year = y;
    month = mo;
    day = d;
    hour = static_cast<std::int32_t>(sod / 3600);
    minute = static_cast<std::int32_t>((sod % 3600) / 60);
    second = static_cast<std::int32_t>(sod % 60);
    return true;
}

void X509time::normalize()
{
    if (getType() == UTC_TIME) {
        // Makes the seconds explicit, so an 11-character UTCTime is encoded with 13 characters
        // afterwards.
        if (!secondsPresent) {
            second = 0;
            secondsPresent = true;
        }
        // UTCTime has no place for fractions of a second, so leftovers are dropped.
        fraction = 0;
        fractionDigits = 0;
        hasFraction = false;
        wideFraction = 0;
        normalizeValues();
        if (utc) {
            offsetPresent = false;
            offsetHours = offsetMinutes = 0;
        }
        return;
    }
    if (hasFraction && fraction >= 0) {
        // Trailing zeros go: 250 with 3 digits becomes 25 with 2. A zero value loses its digits
        // one by one and ends as no fraction. Values kept in wideFraction are skipped by the test
        // above.
        while (fractionDigits > 0 && fraction % 10 == 0) {
            fraction /= 10;
            --fractionDigits;
        }
        if (fractionDigits == 0 || fraction == 0) {
            fraction = 0;
            fractionDigits = 0;
            hasFraction = false;
        }
    }
    normalizeValues();
    if (utc) {
        offsetPresent = false;
        offsetHours = offsetMinutes = 0;
    } else if (!offsetPresent) {
        // A local time without offset is pinned to the machine's zone. The carry above has run
        // first, so the lookup sees the normal form of the date.
        long off = getTimezoneOffsetForTime(year, month, day, hour, minute, second, false);
        offsetPresent = true;
        offsetHours = static_cast<std::int32_t>(off / 3600);
        offsetMinutes = static_cast<std::int32_t>((off % 3600) / 60);
    }
}

// Month and day are left alone: 29 February 2024 plus one year is held as 29 February 2025 until a
// normalizing call makes it 1 March.
void X509time::addYears(int n) { year = static_cast<std::int32_t>(static_cast<long long>(year) + n); }

void X509time::addMonths(int n)
{
    // Month 11 plus 3 has m0 = 13, carry 1 and month 2; month 1 minus 1 has m0 = -1, carry -1 and
    // month 12. The day is not adapted, so 31 January plus one month is 31 February until
    // normalized.
    long long m0 = static_cast<long long>(month) - 1 + n;
    long long carry = floorDiv(m0, 12);
    year = static_cast<std::int32_t>(year + carry);
    month = static_cast<std::int32_t>(m0 - carry * 12 + 1);
}

void X509time::addDays(int n)
{
    long long d = static_cast<long long>(day) + n;
    // A sum outside the int range is ignored: the date stays as it was and the caller is not told.
    // Otherwise the result is carried at once, unlike in addMonths.
    if (d > INT32_MAX || d < INT32_MIN)
        return;
    day = static_cast<std::int32_t>(d);
    normalizeValues();
}

// ---------------------------------------------------------------- zones

long X509time::getTimezoneOffsetForTime(long t)
{
    // The offset is the local clock reading taken as if it were UTC, minus t: one hour east of
    // Greenwich, t = 0 reads 01:00 and gives 3600. A failed conversion gives 0, the same answer as
    // for UTC.
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm lt;
    std::memset(&lt, 0, sizeof lt);
    if (localtime_r(&tt, &lt) == nullptr)
        return 0;
    long long local = getTotalDays(lt.tm_year + 1900LL, lt.tm_mon + 1, lt.tm_mday);
    if (local == TIME_ERROR)
        return 0;
    local = local * kDay + lt.tm_hour * 3600L + lt.tm_min * 60L + lt.tm_sec;
    return static_cast<long>(local - static_cast<long long>(t));
}

long X509time::getTimezoneOffsetForCurrentTime() { return getTimezoneOffsetForTime(static_cast<long>(std::time(nullptr))); }

long X509time::getTimezoneOffsetForTime(int y, int mo, int d, long sod, bool givenInUtc)
{
    long long s = sod;
    // The lookup needs an existing date; fields beyond their ranges are carried first, and a
    // failure counts as offset 0.
    if (!normalizeValues(y, mo, d, s))
        return 0;
    // The zone rules are asked only for years a 32-bit time_t covers.
    if (y < 1970 || y > 2105) {
        // Other years borrow the rules of 2000 for the same month and day, so July 2150 gets the
        // offset of July 2000. Just the offset is returned, so the replaced year does not show in
        // the result.
        y = 2000;
        if (mo == 2 && d == 29 && !isLeapYear(y))
            d = 28;
    }
    long long days = getTotalDays(y, mo, d);
    if (days == TIME_ERROR)
        return 0;
    // The fields read as UTC. If they are UTC, this is the instant itself; if they are local, it
    // is ahead of the true instant by the wanted offset.
    long long asUtc = days * kDay + s;
    if (givenInUtc)
        return getTimezoneOffsetForTime(static_cast<long>(asUtc));
    std::tm lt;
    std::memset(&lt, 0, sizeof lt);
    lt.tm_year = y - 1900;
    lt.tm_mon = mo - 1;
    lt.tm_mday = d;
    lt.tm_hour = static_cast<int>(s / 3600);
    lt.tm_min = static_cast<int>((s % 3600) / 60);
    lt.tm_sec = static_cast<int>(s % 60);
    // Lets mktime find out whether summer time applies; 0 would force standard time.
    lt.tm_isdst = -1;
    std::time_t inst = mktime(&lt);
    if (inst == static_cast<std::time_t>(-1))
        return 0;
    // With the clock at 01:00 on 1970-01-01 in a zone one hour ahead, asUtc is 3600 and inst is 0,
    // so the offset is 3600.
    return static_cast<long>(asUtc - static_cast<long long>(inst));
}

long X509time::getTimezoneOffsetForTime(int y, int mo, int d, int h, int mi, int s, bool givenInUtc)
{
    long long sod = static_cast<long long>(h) * 3600 + static_cast<long long>(mi) * 60 + s;
    // The next overload takes a long, which has 32 bits on some platforms, so larger sums give 0
    // here instead of being truncated.
    if (sod > INT32_MAX || sod < INT32_MIN)
        return 0;
    return getTimezoneOffsetForTime(y, mo, d, static_cast<long>(sod), givenInUtc);
}

long X509time::getTimezoneOffsetForTime(const std::tm& t, bool givenInUtc)
{
    return getTimezoneOffsetForTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                                    givenInUtc);
}

long X509time::getTimezoneOffsetForTime(int givenInUtc) const
{
    // A negative argument means that the object's own utc mark decides; 0 reads the fields as
    // local time and a positive value as UTC.
    bool inUtc = givenInUtc < 0 ? utc : givenInUtc != 0;
    return getTimezoneOffsetForTime(year, month, day, hour, minute, secondsPresent ? second : 0, inUtc);
}

long X509time::getTimezoneOffset() const
{
    // The order matters: UTC is 0 whatever the offset fields hold, then a stored offset counts,
    // and a UTCTime relies on the stored one even if it is not marked present. The machine's zone
    // is asked just for a GeneralizedTime that names no zone.
    if (utc)
        return 0;
    if (offsetPresent || getType() == UTC_TIME)
        return storedOffset();
    return getTimezoneOffsetForTime(year, month, day, hour, minute, second, false);
}

void X509time::toGMTime()
{
    if (!utc) {
        // Fetched before the fields change, because the lookup depends on the date, the offset
        // fields and utc.
        long off = getTimezoneOffset();
        if (!secondsPresent)
            second = 0;
        // May leave the fields out of range: 01:00 at +0200 becomes hour -1, which normalize()
        // below turns into 23:00 of the day before.
        hour -= static_cast<std::int32_t>(off / 3600);
        minute -= static_cast<std::int32_t>((off % 3600) / 60);
        second -= static_cast<std::int32_t>(off % 60);
        offsetPresent = false;
        offsetHours = offsetMinutes = 0;
        // Has to be set before normalize(), which would otherwise look up the machine's zone for a
        // GeneralizedTime without offset.
        utc = true;
    }
    normalize();
}

void X509time::toLocalTime(long offset)
{
    // Cut to whole minutes, since the object stores hours and minutes of the offset and no
    // seconds.
    offset = offset / 60 * 60;
    // The clock reading is right already, so the offset is just made explicit; going through UTC
    // would also normalize the other fields.
    if (!utc && getTimezoneOffset() == offset) {
        offsetPresent = true;
        offsetHours = static_cast<std::int32_t>(offset / 3600);
        offsetMinutes = static_cast<std::int32_t>((offset % 3600) / 60);
        return;
    }
    if (!utc)
        toGMTime();
    // 23:30 UTC with offset 19800 becomes 28:60, carried by normalizeValues() to 05:00 of the next
    // day.
    hour += static_cast<std::int32_t>(offset / 3600);
    minute += static_cast<std::int32_t>((offset % 3600) / 60);
    normalizeValues();
    utc = false;
    offsetPresent = true;
    offsetHours = static_cast<std::int32_t>(offset / 3600);
    offsetMinutes = static_cast<std::int32_t>((offset % 3600) / 60);
}

void X509time::toLocalTime()
{
    // The zone offset is the one in force at this instant, not today's. If the instant cannot be
    // computed, offset 0 is used.
    long long t = instant();
    long off = t == TIME_ERROR ? 0 : getTimezoneOffsetForTime(static_cast<long>(t));
    toLocalTime(off);
}

// ---------------------------------------------------------------- export

long long X509time::instant() const
{
    // Does not carry a bad date: 31 February gives TIME_ERROR. The offset is subtracted, so 12:00
    // at +0200 is the instant 10:00 UTC, and fractions are left out.
    long long days = getTotalDays(year, month, day);
    if (days == TIME_ERROR)
        return TIME_ERROR;
    long long sod = hour * 3600LL + minute * 60LL + (secondsPresent ? second : 0);
    return days * kDay + sod - getTimezoneOffset();
}

long long X509time::exportTime(bool normalize) const
{
    // Works on a copy, so that carrying leaves the object itself alone. With normalize,
    // out-of-range fields are carried; without it they give TIME_ERROR, as does a UTCTime outside
    // 1950 to 2049.
    X509time t(*this);
    if (normalize) {
        if (!t.normalizeValues())
            return TIME_ERROR;
    } else if (!t.isTimeValid(true)) {
        return TIME_ERROR;
    }
    // Tests the year as written, before the offset counts: 1970-01-01 00:00 at +0100 passes and
    // yields -3600.
    if (t.year < 1970)
        return TIME_ERROR;
    return t.instant();
}

bool X509time::exportTime(unsigned long& out, bool normalize) const
{
    long long t = exportTime(normalize);
    // The extra test for t < 0 catches that case, which would become a huge unsigned number.
    if (t == TIME_ERROR || t < 0)
        return false;
    out = static_cast<unsigned long>(t);
    return true;
}

bool X509time::exportTime(int* y, int* mo, int* d, int* h, int* mi, int* s, int* dayOfWeek, int* dayOfYear,
                          bool inUtc, bool skipCheck) const
{
    X509time t(*this);
    // skipCheck replaces the range check by a carry: 24:00 is refused without it and becomes 00:00
    // of the next day with it.
    if (skipCheck) {
        if (!t.normalizeValues())
            return false;
    } else if (!t.isTimeValid(false)) {
        return false;
    }
    long long inst = t.instant();
    if (inst == TIME_ERROR)
        return false;
    // Shifts the instant by the machine's zone so that splitting it below gives the local date and
    // clock. The object's own offset is already accounted for in instant().
    if (!inUtc)
        inst += getTimezoneOffsetForTime(static_cast<long>(inst));
    int yy = 0, mm = 0, dd = 0;
    long sod = getDate(inst, &yy, &mm, &dd);
    int dow = 0, doy = 0;
    if (getTotalDays(yy, mm, dd, &dow, &doy) == TIME_ERROR)
        return false;
    if (!isTimeValid(yy, mm, dd, static_cast<int>(sod / 3600), static_cast<int>((sod % 3600) / 60),
                     static_cast<int>(sod % 60), false))
        return false;
    // Outputs are written after the last check, so a false result leaves the caller's variables
    // untouched; null pointers are skipped.
    if (y != nullptr)
        *y = yy;
    if (mo != nullptr)
        *mo = mm;
    if (d != nullptr)
        *d = dd;
    if (h != nullptr)
        *h = static_cast<int>(sod / 3600);
    if (mi != nullptr)
        *mi = static_cast<int>((sod % 3600) / 60);
    if (s != nullptr)
        *s = static_cast<int>(sod % 60);
    if (dayOfWeek != nullptr)
        *dayOfWeek = dow;
    if (dayOfYear != nullptr)
        *dayOfYear = doy;
    return true;
}

bool X509time::exportTime(std::tm& out, bool inUtc, bool skipCheck) const
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, dow = 0, doy = 0;
    if (!exportTime(&y, &mo, &d, &h, &mi, &s, &dow, &doy, inUtc, skipCheck))
        return false;
    std::memset(&out, 0, sizeof out);
    out.tm_year = y - 1900;
    out.tm_mon = mo - 1;
    out.tm_mday = d;
    out.tm_hour = h;
    out.tm_min = mi;
    out.tm_sec = s;
    out.tm_wday = dow;
    // tm_yday counts from 0, dayOfYear from 1.
    out.tm_yday = doy - 1;
    // UTC has no summer time; for local time -1 leaves the question open, and mktime settles it if
    // the record is passed there.
    out.tm_isdst = inUtc ? 0 : -1;
    return true;
}

bool X509time::exportTime(int& y, int& mo, int& d, long* secondsOfDay, bool inUtc, bool skipCheck) const
{
    int h = 0, mi = 0, s = 0;
    if (!exportTime(&y, &mo, &d, &h, &mi, &s, nullptr, nullptr, inUtc, skipCheck))
        return false;
    if (secondsOfDay != nullptr)
        *secondsOfDay = h * 3600L + mi * 60L + s;
    return true;
}

bool X509time::copyTime(int* y, int* mo, int* d, int* h, int* mi, int* s, bool normalize) const
{
    // Unlike exportTime, hands out the fields in the object's own zone, with no conversion.
    // Without normalize they are not checked either.
    X509time t(*this);
    if (normalize && !t.normalizeValues())
        return false;
    if (y != nullptr)
        *y = t.year;
    if (mo != nullptr)
        *mo = t.month;
    if (d != nullptr)
        *d = t.day;
    if (h != nullptr)
        *h = t.hour;
    if (mi != nullptr)
        *mi = t.minute;
    if (s != nullptr)
        *s = t.second;
    return true;
}

bool X509time::copyTime(std::tm& out, bool normalize) const
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!copyTime(&y, &mo, &d, &h, &mi, &s, normalize))
        return false;
    std::memset(&out, 0, sizeof out);
    out.tm_year = y - 1900;
    out.tm_mon = mo - 1;
    out.tm_mday = d;
    out.tm_hour = h;
    out.tm_min = mi;
    out.tm_sec = s;
    int dow = 0, doy = 0;
    // Without normalize the date may not exist; weekday and day of the year then keep the 0 from
    // memset.
    if (getTotalDays(y, mo, d, &dow, &doy) != TIME_ERROR) {
        out.tm_wday = dow;
        out.tm_yday = doy - 1;
    }
    out.tm_isdst = -1;
    return true;
}

int X509time::getDayOfWeek(bool normalize) const
{
    int dow = -1;
    // Uses the date as stored, not the UTC date. -1 stands for a date that does not exist, or with
    // normalize for one beyond the calendar's range.
    if (getTotalDays(year, month, day, &dow, nullptr, normalize) == TIME_ERROR)
        return -1;
    return dow;
}

int X509time::getDayOfYear(bool normalize) const
{
    int doy = -1;
    if (getTotalDays(year, month, day, nullptr, &doy, normalize) == TIME_ERROR)
        return -1;
    return doy;
}

// ---------------------------------------------------------------- comparison

int X509time::compare_times(const X509time& a0, const X509time& b0, bool withFractions)
{
    // Copies are brought to UTC, so 12:00 at +0200 equals 10:00Z and the arguments stay unchanged.
    // The sign of the result carries the order; its size has no fixed meaning.
    X509time a(a0), b(b0);
    a.toGMTime();
    b.toGMTime();
    if (a.year != b.year)
        return sign(static_cast<long long>(a.year) - b.year);
    if (a.month != b.month)
        return a.month - b.month;
    if (a.day != b.day)
        return a.day - b.day;
    if (a.hour != b.hour)
        return a.hour - b.hour;
    if (a.minute != b.minute)
        return a.minute - b.minute;
    // Taken after conversion; two UTCTimes have no fractions to compare further down.
    const bool bothUtct = a.getType() == UTC_TIME && b.getType() == UTC_TIME;
    if (!withFractions) {
        // A UTCTime without seconds only says the minute.
        if (a0.secondsPresent && b0.secondsPresent && a.second != b.second)
            return a.second - b.second;
        return 0;
    }
    // Unlike the branch above, missing seconds count as 0 here, as toGMTime filled them in.
    if (a.second != b.second)
        return a.second - b.second;
    if (bothUtct)
        return 0;
    const bool fa = a.fraction != 0 && a.fractionDigits != 0;
    const bool fb = b.fraction != 0 && b.fractionDigits != 0;
    if (!fa && !fb)
        return 0;
    long long va = fa ? (a.fraction < 0 ? a.wideFraction : a.fraction) : 0;
    long long vb = fb ? (b.fraction < 0 ? b.wideFraction : b.fraction) : 0;
    int da = fa ? a.fractionDigits : 0;
    int db = fb ? b.fractionDigits : 0;
    // Brings both fractions to the same number of digits: .5 against .25 becomes 50 against 25.
    // Comparing 5 with 25 directly would give the wrong order.
    for (int i = da; i < db; ++i)
        va *= 10;
    for (int i = db; i < da; ++i)
        vb *= 10;
    long long diff = va - vb;
    // A difference that does not fit an int is reduced to its sign, since a plain cast could flip
    // it.
    if (diff > INT32_MAX || diff < INT32_MIN)
        return sign(diff);
    return static_cast<int>(diff);
}

int X509time::compare(const X509time& other, bool withFractions) const
{
    return compare_times(*this, other, withFractions);
}

int X509time::compare(long t) const
{
    // Compares by seconds where possible. Times before 1970 give TIME_ERROR there and are compared
    // field by field against t built as a UTC time.
    long long mine = exportTime(true);
    if (mine != TIME_ERROR)
        return sign(mine - static_cast<long long>(t));
    X509time o(static_cast<unsigned char>(0));
    o.build(t, true);
    return sign(compare_times(*this, o, false));
}

int X509time::compare(const std::tm& t, bool inUtc) const
{
    return compare(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, inUtc);
}

int X509time::compare(int y, int mo, int d, int h, int mi, int s, bool inUtc) const
{
    X509time o(static_cast<unsigned char>(0));
    // The comparison object starts with this object's type; build() may still move it to
    // GeneralizedTime for years a UTCTime cannot hold.
    o.setType(getType());
    o.build(y, mo, d, h, mi, s, 0, inUtc);
    return compare_times(*this, o, false);
}

// ---------------------------------------------------------------- Windows records

bool X509time::fromSYSTEMTIME(const X509_SYSTEMTIME& st, int& y, int& mo, int& d, int& h, int& mi, int& s)
{
    // Weekday and milliseconds are dropped and the values are not checked: the result is true
    // whatever the record holds.
    y = st.wYear;
    mo = st.wMonth;
    d = st.wDay;
    h = st.wHour;
    mi = st.wMinute;
    s = st.wSecond;
    return true;
}

bool X509time::fromSYSTEMTIME(const X509_SYSTEMTIME& st, int& y, int& mo, int& d, long& sod)
{
    y = st.wYear;
    mo = st.wMonth;
    d = st.wDay;
    sod = st.wHour * 3600L + st.wMinute * 60L + st.wSecond;
    return true;
}

bool X509time::toSYSTEMTIME(X509_SYSTEMTIME& st, int y, int mo, int d, int h, int mi, int s)
{
    // Years 1601 to 30827 are the range of a Windows SYSTEMTIME. With the other fields checked
    // too, the casts to 16 bits below lose nothing, and st stays untouched on failure.
    if (y < 1601 || y > 30827 || !isTimeValid(y, mo, d, h, mi, s, false))
        return false;
    int dow = 0;
    if (getTotalDays(y, mo, d, &dow) == TIME_ERROR)
        return false;
    st.wYear = static_cast<std::uint16_t>(y);
    st.wMonth = static_cast<std::uint16_t>(mo);
    st.wDayOfWeek = static_cast<std::uint16_t>(dow);
    st.wDay = static_cast<std::uint16_t>(d);
    st.wHour = static_cast<std::uint16_t>(h);
    st.wMinute = static_cast<std::uint16_t>(mi);
    st.wSecond = static_cast<std::uint16_t>(s);
    st.wMilliseconds = 0;
    return true;
}

bool X509time::toSYSTEMTIME(X509_SYSTEMTIME& st, int y, int mo, int d, long sod)
{
    // Seconds beyond one day are refused, not carried into the date.
    if (sod < 0 || sod >= kDay)
        return false;
    return toSYSTEMTIME(st, y, mo, d, static_cast<int>(sod / 3600), static_cast<int>((sod % 3600) / 60),
                        static_cast<int>(sod % 60));
}

namespace {
// A FILETIME counts ticks of 100 ns since 1601-01-01. This is that count at 1970-01-01:
// 11644473600 seconds times 10000000.
const long long kFileTimeEpoch = 116444736000000000LL;
const long long kTicks = 10000000LL;
}  // namespace

bool X509time::fromFILETIME(const X509_FILETIME& ft, long long& t)
{
    unsigned long long count = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Times before 1970 are refused, so t is at least 0 on success.
    if (count < static_cast<unsigned long long>(kFileTimeEpoch))
        return false;
    // The division drops the part below one second: 15000000 ticks after the epoch give 1.
    t = static_cast<long long>(count / kTicks) - 11644473600LL;
    return true;
}

bool X509time::fromFILETIME(const X509_FILETIME& ft, unsigned long& t)
{
    long long v = 0;
    // The upper limit keeps the result within 32 bits, whatever the width of unsigned long.
    if (!fromFILETIME(ft, v) || v > 0xFFFFFFFFLL)
        return false;
    t = static_cast<unsigned long>(v);
    return true;
}

bool X509time::toFILETIME(long long t, X509_FILETIME& ft)
{
    // Tested before the multiplication, which could overflow otherwise. The lower limit is
    // 1601-01-01, where the count is 0; so this direction also takes times before 1970, which
    // fromFILETIME refuses.
    if (t > (INT64_MAX - kFileTimeEpoch) / kTicks || t < -(kFileTimeEpoch / kTicks))
        return false;
    long long count = t * kTicks + kFileTimeEpoch;
    if (count < 0)
        return false;
    // The halves are cut from the unsigned value, low 32 bits first, matching how fromFILETIME
    // joins them.
    ft.dwLowDateTime = static_cast<std::uint32_t>(static_cast<unsigned long long>(count) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<std::uint32_t>(static_cast<unsigned long long>(count) >> 32);
    return true;
}
