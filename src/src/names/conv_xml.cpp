// XML text forms of names, integers and times.
#include "src/src/names/conv_xml.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale>
#include <memory>
#include <sstream>
#include <vector>

#include "LvException.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "src/src/names/dnutils.h"
#include "libfmtasn/libasn/asnoids.h"
#include "lvnumbers/lvn.h"
#include "oidtbl.h"
#include "src/api/core/MrvApiException.h"
#include "urifmt.h"

namespace {

const int kInvalidFormat = 89;
const int kOutOfMemory = 100;
const int kMaxYear = 999999;

[[noreturn]] void invalidFormat() { throw MrvApiException(kInvalidFormat); }

const DnFieldTypeMappings theMappings;

// ------------------------------------------------------------ DN to text

bool isTextualTag(unsigned char tag)
{
    // The string types whose text form reads back as the same characters.
    return tag == 12 || tag == 19 || tag == 20 || tag == 22 || tag == 30;
}

void appendEscaped(const char* text, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    const std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i == 0 && c == '#') {
            out += "\\#";
        } else if (c == ' ' && i == n - 1) {
            out += "\\20";
        } else if (i == 0 && c == ' ') {
            out += "\\ ";
        } else if (std::strchr("\"+,;<>\\", c) != nullptr) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x01 && c <= 0x1F) {
            out += '\\';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
}

void appendHexForm(const AttributeValue& attr, std::string& out)
{
    std::vector<char> der;
    if (attr.value.writeToVector(der) <= 0 || der.empty())
        throw MrvApiException(kOutOfMemory);
    std::string hex;
    Bin2HexString(der.data(), static_cast<unsigned long>(der.size()), hex);
    out += '#';
    out += hex;
}

void appendItem(const AttributeValue& attr, std::string& out)
{
    const char code = objidToCharType(attr.type);
    const std::string* label = code != 0 ? theMappings.label(code) : nullptr;
    if (label != nullptr) {
        out += *label;
    } else {
        std::string dotted;
        attr.type.convToString(dotted, ".");
        out += dotted;
    }
    out += '=';
    if (code == 'k' || code == 'm' || code == 'a') {
        appendHexForm(attr, out);
        return;
    }

    std::vector<char> buffer(512, 0);
    unsigned long length = static_cast<unsigned long>(buffer.size());
    int r = attrValueToUtf8(attr, nullptr, buffer.data(), &length, nullptr);
    if (r == DNU_BUFFER_TOO_SMALL) {
        buffer.assign(length + 1, 0);
        length = static_cast<unsigned long>(buffer.size());
        r = attrValueToUtf8(attr, nullptr, buffer.data(), &length, nullptr);
    }
    if (r == DNU_UNDECODABLE)
        invalidFormat();
    ZIRIZ_ASSERT(r == DNU_OK || r == DNU_HEX || r == DNU_UNKNOWN_TYPE);
    // A value whose text would not read back as itself (not a character
    // string, nothing converted, an empty text, a zero byte inside) is written
    // as its encoding.
    if (r == DNU_HEX || length == 0 || std::strlen(buffer.data()) != length || !isTextualTag(attr.value.getTag())) {
        appendHexForm(attr, out);
        return;
    }
    appendEscaped(buffer.data(), out);
}

// ------------------------------------------------------------ text to DN

struct Field {
    ASNobjectId type;
    std::unique_ptr<ASNany> value;
};

std::string stripOidPrefix(std::string type)
{
    ZUDAVARUVO::trimStr(type);
    if (type.compare(0, 4, "oid.") == 0 || type.compare(0, 4, "OID.") == 0)
        type.erase(0, 4);
    return type;
}

bool isDottedOid(const std::string& text)
{
    if (text.empty() || text.front() == '.' || text.back() == '.')
        return false;
    bool dot = false;
    for (char c : text) {
        if (c == '.') {
            if (dot)
                return false;
            dot = true;
        } else if (c >= '0' && c <= '9') {
            dot = false;
        } else {
            return false;
        }
    }
    return text.find('.') != std::string::npos;
}

// The attribute type of a label: a reading label, else a dotted identifier.
bool resolveType(const std::string& typeText, ASNobjectId& type)
{
    const std::string label = stripOidPrefix(typeText);
    const char code = theMappings.code(label);
    if (code != 0)
        return charTypeToObjId(code, type) != 0;
    return isDottedOid(label) && type.build(label.c_str(), ".") == 1;
}

// True when the text at `pos` begins with an attribute type and '=': a '+'
// before it separates the attributes of one RDN.
bool startsAttribute(const std::string& text, std::size_t pos)
{
    const std::size_t end = text.find_first_of("=,+\"\\", pos);
    if (end == std::string::npos || text[end] != '=')
        return false;
    ASNobjectId type;
    return resolveType(text.substr(pos, end - pos), type);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string unescape(const std::string& v)
{
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\') {
            out += v[i];
            continue;
        }
        if (i + 1 >= v.size())
            invalidFormat();
        const char next = v[i + 1];
        if (std::strchr(" \"\\#+,;<>", next) != nullptr) {
            out += next;
            ++i;
            continue;
        }
        // Two hexadecimal digits make one byte.
        const int hi = hexValue(next);
        const int lo = i + 2 < v.size() ? hexValue(v[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            invalidFormat();
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// One attribute "type=value"; quoteBegin/quoteEnd delimit its quoted section
// (npos when it has none), relative to the attribute text.
Field parseAttribute(const std::string& text, std::size_t quoteBegin, std::size_t quoteEnd)
{
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos)
        invalidFormat();
    Field f;
    if (!resolveType(text.substr(0, eq), f.type))
        invalidFormat();

    std::string bytes;
    bool der = false;
    if (quoteBegin != std::string::npos) {
        if (quoteBegin < eq)
            invalidFormat();
        bytes = text.substr(quoteBegin + 1, quoteEnd - quoteBegin - 1);
    } else if (eq + 1 < text.size() && text[eq + 1] == '#') {
        // A hex form is pairs of digits, white space allowed between pairs
        // only: a lone digit would read as some other byte.
        const std::string hex = text.substr(eq + 2);
        std::size_t run = 0, digits = 0;
        for (char c : hex) {
            if (hexValue(c) >= 0) {
                ++run;
                ++digits;
            } else if (std::isspace(static_cast<unsigned char>(c)) != 0 && run % 2 == 0) {
                run = 0;
            } else {
                invalidFormat();
            }
        }
        if (digits == 0 || run % 2 != 0)
            invalidFormat();
        const int n = Hex2Bin(hex.data(), static_cast<int>(hex.size()), nullptr, 0);
        if (n < 0)
            invalidFormat();
        bytes.assign(static_cast<std::size_t>(n), '\0');
        if (n > 0 &&
            Hex2Bin(hex.data(), static_cast<int>(hex.size()), reinterpret_cast<unsigned char*>(&bytes[0]), n) != n)
            invalidFormat();
        der = true;
    } else {
        bytes = unescape(text.substr(eq + 1));
    }

    f.value.reset(new ASNany(TAG_ANY));
    const int r = buildFieldValue(f.type, bytes.data(), static_cast<long>(bytes.size()), 1, der ? 1 : 0, *f.value);
    if (r == DNU_FIELD_BAD_INPUT)
        invalidFormat();
    if (r != DNU_FIELD_ADDED)
        throw MrvApiException(kOutOfMemory);
    return f;
}

// Splits the text into RDNs at ',' and into attributes at '+' (outside quotes,
// not escaped by an odd run of backslashes) and parses every attribute.
std::vector<std::vector<Field>> parseDn(const std::string& text)
{
    std::vector<std::vector<Field>> rdns(1);
    std::size_t start = 0;
    std::size_t quoteBegin = std::string::npos, quoteEnd = std::string::npos;
    bool inQuote = false;
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size()) {
            if (inQuote)
                invalidFormat();
            rdns.back().push_back(parseAttribute(text.substr(start), quoteBegin, quoteEnd));
            break;
        }
        const char c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) {
            if (inQuote) {
                inQuote = false;
                quoteEnd = i - start;
            } else {
                if (quoteBegin != std::string::npos)
                    invalidFormat();
                inQuote = true;
                quoteBegin = i - start;
            }
        } else if (!inQuote && (c == ',' || c == '+') && backslashes % 2 == 0 &&
                   (c == ',' || startsAttribute(text, i + 1))) {
            rdns.back().push_back(parseAttribute(text.substr(start, i - start), quoteBegin, quoteEnd));
            if (c == ',')
                rdns.emplace_back();
            start = i + 1;
            quoteBegin = quoteEnd = std::string::npos;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return rdns;
}

// ------------------------------------------------------------ date-time

std::string formatTime(int year, int month, int day, int hour, int minute, int second)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
    return buf;
}

}  // namespace

// ------------------------------------------------------------ mappings

DnFieldTypeMappings::DnFieldTypeMappings()
{
    static const struct {
        char code;
        const char* label;
    } writing[] = {
        {'c', "C"}, {'l', "L"}, {'s', "ST"}, {'o', "O"}, {'u', "OU"}, {'n', "CN"}, {'t', "T"},
        {'p', "STREET"}, {'e', "EMAILADDRESS"}, {'w', "SURNAME"}, {'i', "GIVENNAME"}, {'k', "2.5.4.45"},
        {'r', "SERIALNUMBER"}, {'a', "2.5.4.16"}, {'d', "2.5.4.13"}, {'f', "telephoneNumber"},
        {'m', "2.5.4.25"}, {'z', "DC"}, {'y', "2.5.4.65"}, {'x', "1.2.840.113549.1.9.2"},
        {'q', "1.2.840.113549.1.9.8"}, {'b', "postalCode"}, {'j', "2.5.4.97"},
    };
    static const struct {
        const char* label;
        char code;
    } reading[] = {
        {"emailAddress", 'e'}, {"EMAILADDRESS", 'e'}, {"E", 'e'}, {"S", 's'}, {"Title", 't'},
        {"GivenName", 'i'}, {"G", 'i'}, {"Numer seryjny", 'r'}, {"SERIALNUMBER", 'r'}, {"SURNAME", 'w'},
        {"SN", 'w'}, {"GIVENNAME", 'i'}, {"serialNumber", 'r'}, {"postalCode", 'b'}, {"POSTAL_CODE", 'b'},
        {"telephoneNumber", 'f'}, {"Phone", 'f'}, {"Telephone", 'f'}, {"OI", 'j'},
        {"2.5.4.6", 'c'}, {"2.5.4.7", 'l'}, {"2.5.4.8", 's'}, {"2.5.4.10", 'o'}, {"2.5.4.11", 'u'},
        {"2.5.4.97", 'j'}, {"2.5.4.3", 'n'}, {"2.5.4.12", 't'}, {"2.5.4.9", 'p'},
        {"1.2.840.113549.1.9.1", 'e'}, {"2.5.4.4", 'w'}, {"2.5.4.42", 'i'}, {"2.5.4.45", 'k'},
        {"0.9.2342.19200300.100.1.25", 'z'}, {"2.5.4.17", 'b'}, {"2.5.4.16", 'a'}, {"2.5.4.20", 'f'},
        {"2.5.4.25", 'm'}, {"2.5.4.5", 'r'},
    };
    for (const auto& w : writing)
        codeToLabel.emplace(w.code, w.label);
    for (const auto& p : codeToLabel)
        labelToCode.emplace(p.second, p.first);
    // A label already present keeps its first code.
    for (const auto& r : reading)
        labelToCode.emplace(r.label, r.code);
}

const std::string* DnFieldTypeMappings::label(char code) const
{
    const auto it = codeToLabel.find(code);
    return it != codeToLabel.end() ? &it->second : nullptr;
}

char DnFieldTypeMappings::code(const std::string& label) const
{
    const auto it = labelToCode.find(label);
    return it != labelToCode.end() ? it->second : 0;
}

const DnFieldTypeMappings& dnFieldTypeMappings() { return theMappings; }

// ------------------------------------------------------------ names

void DnToXmlString(const DistinguishedName* dn, std::string& out)
{
    ZIRIZ_ASSERT(dn != NULL);
    std::string text;
    bool first = true;
    // Most specific first: the RDNs and the attributes inside each in reverse.
    for (__ListPosition* p = dn->GetTailPosition(); p != nullptr;) {
        const RDname* rdn = DistinguishedName::GetPrev(p);
        bool firstInRdn = true;
        for (int i = rdn->GetCount() - 1; i >= 0; --i) {
            const AttributeValue* attr = rdn->getAttributeAtIndex(i);
            if (attr == nullptr)
                continue;
            if (!first)
                text += firstInRdn ? ',' : '+';
            appendItem(*attr, text);
            first = false;
            firstInRdn = false;
        }
    }
    out.swap(text);
}

void XmlStringToDn(const std::string& text, DistinguishedName& dn)
{
    // Everything is parsed and every value built before the name is touched.
    std::vector<std::vector<Field>> rdns = parseDn(text);
    for (auto r = rdns.rbegin(); r != rdns.rend(); ++r) {
        RDname* rdn = nullptr;
        for (auto f = r->rbegin(); f != r->rend(); ++f) {
            if (rdn == nullptr) {
                if (!dn.build(f->type, *f->value))
                    throw MrvApiException(kOutOfMemory);
                rdn = DistinguishedName::GetAt(dn.GetTailPosition());
            } else if (rdn->addAttribute(f->type, *f->value) == nullptr) {
                throw MrvApiException(kOutOfMemory);
            }
        }
    }
}

// ------------------------------------------------------------ integers

void ASNintegerToXmlString(const ASNinteger* value, std::string& out)
{
    ZIRIZ_ASSERT(value != NULL);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(value->getMemory());
    const long n = p != nullptr ? value->getContentsLength() : 0;
    if (n <= 0) {
        out = "0";
        return;
    }
    try {
        const LvN number(p, static_cast<unsigned int>(n), 0);
        const LvConvASCII digits = static_cast<LvConvASCII>(number);
        out = static_cast<const char*>(digits);
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

void XmlStringToASNpositiveInteger(const std::string& text, ASNinteger& out)
{
    if (text.empty() || text[0] == '-')
        invalidFormat();
    for (char c : text)
        if (c < '0' || c > '9')
            invalidFormat();
    // Leading zeros would make the number library read octal.
    const std::size_t nonZero = text.find_first_not_of('0');
    const std::string digits = nonZero == std::string::npos ? std::string("0") : text.substr(nonZero);
    std::vector<unsigned char> bytes;
    try {
        const LvN number(digits.c_str());
        const unsigned int n = number.octets();
        bytes.assign(static_cast<std::size_t>(n) + 1, 0);
        if (n > 0 && number.get(bytes.data() + 1, n) != n)
            invalidFormat();
    } catch (const LvException&) {
        invalidFormat();
    }
    // A leading 00 only where the top bit would make the number negative.
    std::size_t skip = bytes.size() > 1 && (bytes[1] & 0x80) == 0 ? 1 : 0;
    if (out.build(reinterpret_cast<const char*>(bytes.data() + skip), bytes.size() - skip) == 0)
        throw MrvApiException(kOutOfMemory);
}

// ------------------------------------------------------------ times

int numberOfDaysInMonth(int year, int month)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        return X509time::isLeapYear(year) ? 29 : 28;
    default:
        return -1;
    }
}

bool normalizeHoursAndMins(int& year, int& month, int& day, int& hour, int& minute)
{
    if (month < 1 || month > 12)
        return false;
    minute += 1500;
    hour += minute / 60 - 25;
    minute %= 60;
    hour += 768;
    day += hour / 24 - 32;
    hour %= 24;
    const int days = numberOfDaysInMonth(year, month);
    const int previous = month == 1 ? 31 : numberOfDaysInMonth(year, month - 1);
    if (day > days) {
        day %= days;
        ++month;
    } else if (day <= 0) {
        day = previous;
        --month;
    }
    month += 24;
    year += (month - 1) / 12 - 2;
    month = (month - 1) % 12 + 1;
    return true;
}

void XmlDateTimeToTime(const std::string& text, int& year, int& month, int& day, int& hour, int& minute,
                       int& second)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0;
    if (!(in >> y >> s1 >> mo >> s2 >> d >> s3 >> h >> s4 >> mi >> s5 >> s))
        invalidFormat();
    if (s1 != '-' || s2 != '-' || s3 != 'T' || s4 != ':' || s5 != ':')
        invalidFormat();
    // Years far beyond any calendar in use would overflow the carries below.
    if (y == 0 || y < -kMaxYear || y > kMaxYear || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
        s > 61)
        invalidFormat();

    char zone = 0;
    if (!(in >> zone)) {
        // No zone: local time, converted through the C library.
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        t.tm_isdst = -1;
        // mktime sets the weekday only when it succeeds (-1 is also a valid instant).
        t.tm_wday = -1;
        const std::time_t instant = std::mktime(&t);
        std::tm u{};
        if (t.tm_wday < 0 || gmtime_r(&instant, &u) == nullptr)
            invalidFormat();
        year = u.tm_year + 1900;
        month = u.tm_mon + 1;
        day = u.tm_mday;
        hour = u.tm_hour;
        minute = u.tm_min;
        second = u.tm_sec;
        return;
    }
    if (zone == '.') {
        int fraction = 0;
        if (!(in >> fraction) || fraction < 0 || !(in >> zone))
            invalidFormat();
    }
    if (zone == '+' || zone == '-') {
        int oh = 0, om = 0;
        char colon = 0;
        if (!(in >> oh >> colon >> om) || colon != ':')
            invalidFormat();
        // An offset beyond a day would carry the date further than by one day.
        if (oh < 0 || oh > 23 || om < 0 || om > 59)
            invalidFormat();
        const int sign = zone == '+' ? 1 : -1;
        h -= oh * sign;
        mi -= om * sign;
        if (!normalizeHoursAndMins(y, mo, d, h, mi))
            invalidFormat();
    } else if (zone != 'Z') {
        invalidFormat();
    }
    year = y;
    month = mo;
    day = d;
    hour = h;
    minute = mi;
    second = s;
}

void XmlDateTimeToTime(const std::string& text, X509time& out)
{
    int y, mo, d, h, mi, s;
    XmlDateTimeToTime(text, y, mo, d, h, mi, s);
    out.build(y, mo, d, h, mi, s, 0, true);
    out.normalize();
}

void XmlDateTimeToTime(const std::string& text, ASNgenTime& out)
{
    int y, mo, d, h, mi, s;
    XmlDateTimeToTime(text, y, mo, d, h, mi, s);
    out.build(y, mo, d, h, mi, s, 0, 0);
}

void TimeToXmlDateTime(const ASNgenTime* time, std::string& out)
{
    ZIRIZ_ASSERT(time != NULL);
    if (time->offsetHours != 0 || time->offsetMinutes != 0) {
        X509time t;
        t.build(*time);
        TimeToXmlDateTime(&t, out);
        return;
    }
    out = formatTime(time->year, time->month, time->day, time->hour, time->minute, time->second);
}

void TimeToXmlDateTime(const X509time* time, std::string& out)
{
    ZIRIZ_ASSERT(time != NULL);
    if (!time->utc || time->offsetPresent) {
        // A local time or a time with an offset: its instant in UTC.
        int y, mo, d, h, mi, s;
        if (time->exportTime(&y, &mo, &d, &h, &mi, &s, nullptr, nullptr, true, true)) {
            out = formatTime(y, mo, d, h, mi, s);
            return;
        }
    }
    out = formatTime(time->year, time->month, time->day, time->hour, time->minute, time->second);
}
