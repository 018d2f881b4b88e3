// AttributeValue text forms: value decoding with escapes, quotes and hex forms,
// attribute texts in the plain and RFC 2253 forms, multi-component values,
// rendering under the value text flag word and text comparison.
#include <cctype>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <new>
#include <vector>

#include "Charset.h"
#include "StrUtils.h"
#include "attrvalue.h"
#include "libfmtasn/libasn/asnocstr.h"

namespace {

const unsigned long kSeparatorBits = 0x1FC0000UL;
// Internal bit of decodeValue: the RFC 2253 strings that renderers write (this
// one and others) leave '=' and a '#' after the first character unescaped, so
// those are read as they stand.
const unsigned long kRfc2253Reading = 0x80000000UL;
// Nesting of multi-component values rendered component by component.
const int kMaxRenderDepth = 32;

bool isWs(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int resolveLength(const char* text, int length)
{
    if (text == nullptr)
        return 0;
    return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

bool isParseSpecial(char c) { return c != 0 && std::strchr("\"#+,;<=>", c) != nullptr; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void trimRange(const char* t, int& b, int& e)
{
    while (b < e && isWs(t[b]))
        ++b;
    while (e > b && isWs(t[e - 1]))
        --e;
}

bool hexToOctets(const char* p, int n, std::string& out)
{
    int k = Hex2Bin(p, n, nullptr, 0);
    if (k < 0)
        return false;
    out.assign(static_cast<std::size_t>(k), '\0');
    if (k > 0 && Hex2Bin(p, n, reinterpret_cast<unsigned char*>(&out[0]), k) != k)
        return false;
    return true;
}

// A BER element that fills the octets exactly and is more than one octet long.
bool readWholeElement(const std::string& octets, ASNany& out)
{
    if (octets.size() < 2 || octets.size() > 0x7FFFFFFFUL)
        return false;
    ASNany tmp(TAG_ANY);
    long r = tmp.readFromBuff(octets.data(), static_cast<long>(octets.size()), 0);
    if (r != static_cast<long>(octets.size()))
        return false;
    out = tmp;
    return true;
}

void appendHexByte(std::string& out, unsigned char b, const char* prefix)
{
    static const char digits[] = "0123456789ABCDEF";
    out += prefix;
    out += digits[b >> 4];
    out += digits[b & 15];
}

std::string derOf(const ASNobject& v)
{
    std::vector<char> enc;
    v.writeToVector(enc);
    return std::string(enc.begin(), enc.end());
}

void hexForm(const std::string& octets, unsigned long flags, std::string& out)
{
    if (!(flags & 0x4000))
        out += '#';
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (i > 0 && (flags & 0x2000))
            out += ' ';
        appendHexByte(out, static_cast<unsigned char>(octets[i]), "");
    }
}

bool isOutputSpecial(unsigned char b, std::size_t i, std::size_t n)
{
    if (b != 0 && std::strchr("\"+,;<>\\", b) != nullptr)
        return true;
    if (b == '#' && i == 0)
        return true;
    if (b == ' ' && (i == 0 || i + 1 == n))
        return true;
    return false;
}

void characterRules(const char* c, std::size_t n, unsigned long flags, std::string& out)
{
    bool quote = false;
    std::string body;
    body.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(c[i]);
        if ((flags & 0x8000) && b <= 0x20) {
            if (!(i > 0 && static_cast<unsigned char>(c[i - 1]) <= 0x20))
                body += ' ';
            continue;
        }
        if ((flags & 0x80) && (b < 0x20 || b > 0x7E)) {
            if ((flags & 0x40) && b >= 0x80)
                body += static_cast<char>(b);
            else
                appendHexByte(body, b, "\\x");
            continue;
        }
        if ((flags & 0x10) && isOutputSpecial(b, i, n)) {
            if (!(flags & 0x100)) {
                body += '\\';
                body += static_cast<char>(b);
            } else {
                // Inside quotes a quote and a backslash still need their escape.
                if (b == '"' || b == '\\')
                    body += '\\';
                body += static_cast<char>(b);
                quote = true;
            }
            continue;
        }
        if ((flags & 0x20) && (b < 0x20 || b == 0x7F)) {
            appendHexByte(body, b, "\\");
            continue;
        }
        if ((flags & 0x40) && b >= 0x80) {
            appendHexByte(body, b, "\\");
            continue;
        }
        body += static_cast<char>(b);
    }
    if (quote) {
        out += '"';
        out += body;
        out += '"';
    } else {
        out += body;
    }
}

const char* componentSeparator(unsigned long flags, bool* hex)
{
    *hex = false;
    switch (flags & kSeparatorBits) {
    case 0x40000: return ",";
    case 0x80000: return ";";
    case 0x100000: return "+";
    case 0x200000: return "|";
    case 0x400000: return "$";
    case 0x800000: return " ";
    case 0x840000: return ", ";
    case 0x880000: return "; ";
    case 0x900000: return " + ";
    case 0xA00000: return " | ";
    case 0xC00000: return " $ ";
    case 0x1000000: return "\n";
    case 0x1040000: return ",\n";
    case 0x1080000: return ";\n";
    case 0x1FC0000: *hex = true; return "";
    default: return "";
    }
}

bool isStringTag(unsigned char base)
{
    switch (base) {
    case 4: case 12: case 18: case 19: case 20: case 22: case 26: case 28: case 30:
        return true;
    default:
        return false;
    }
}

// The content octets of a value, the segments of a constructed string joined.
bool contentOf(const ASNany& v, std::string& out)
{
    if (!(v.getTag() & 0x20) || !isStringTag(v.getTag() & 0x1F)) {
        out.assign(v.getMemory() != nullptr ? v.getMemory() : "", static_cast<std::size_t>(v.lenOfBody()));
        return true;
    }
    ASNoctstr o;
    o.setTag(v.getTag());
    if (o.readAny(&v) != 1)
        return false;
    out.assign(o.getMemory() != nullptr ? o.getMemory() : "", static_cast<std::size_t>(o.getContentsLength()));
    return true;
}

void renderValue(const ASNany& v, unsigned long flags, std::string& out, int depth)
{
    auto hexOfValue = [&](bool whole) {
        std::string oct;
        if (whole || (flags & 0x400))
            oct = derOf(v);
        else
            contentOf(v, oct);
        hexForm(oct, flags, out);
    };
    if (flags & 0x1000) {
        hexOfValue(false);
        return;
    }
    const unsigned char tag = v.getTag();
    const unsigned char base = tag & static_cast<unsigned char>(~0x20);
    std::string content;
    switch (base) {
    case 3:
        if ((tag & 0x20) || (flags & 0x800)) {
            hexOfValue(tag & 0x20);
            return;
        }
        if (v.lenOfBody() > 1)
            characterRules(v.getMemory() + 1, static_cast<std::size_t>(v.lenOfBody() - 1), flags, out);
        return;
    case 4:
        if (flags & 0x800) {
            hexOfValue(false);
            return;
        }
        if (!contentOf(v, content)) {
            hexOfValue(true);
            return;
        }
        characterRules(content.data(), content.size(), flags, out);
        return;
    case 12: case 18: case 19: case 20: case 22: case 26: case 28: case 30: {
        if (!contentOf(v, content)) {
            hexOfValue(true);
            return;
        }
        std::string text;
        if (base == 30) {
            if (content.size() % 2 != 0) {
                hexOfValue(false);
                return;
            }
            if (!content.empty() && content.size() < 0x10000000 &&
                !ZUDAVARUVO::cs_unicodeBe2Utf8(reinterpret_cast<const unsigned char*>(content.data()),
                                               static_cast<int>(content.size()), text))
                text.clear();
        } else if (base == 20) {
            if (!content.empty() && content.size() < 0x10000000 &&
                !ZUDAVARUVO::cs_winCP2Utf8(content.data(), static_cast<int>(content.size()), text))
                text.clear();
        } else if (base == 28) {
            if (content.size() % 4 != 0) {
                hexOfValue(false);
                return;
            }
            const unsigned char* u = reinterpret_cast<const unsigned char*>(content.data());
            int k = content.size() < 0x10000000
                        ? AttributeValue::universalStringToUtf8String(u, static_cast<int>(content.size()), nullptr, 0)
                        : -1;
            if (k > 0) {
                text.assign(static_cast<std::size_t>(k), '\0');
                AttributeValue::universalStringToUtf8String(u, static_cast<int>(content.size()), &text[0], k);
            }
        } else {
            text.swap(content);
        }
        characterRules(text.data(), text.size(), flags, out);
        return;
    }
    case 0x10:
    case 0x11: {
        if (flags & 0x800) {
            hexOfValue(true);
            return;
        }
        bool hex = false;
        const char* sep = componentSeparator(flags, &hex);
        if ((flags & kSeparatorBits) == 0) {
            std::string der = derOf(v);
            characterRules(der.data(), der.size(), flags, out);
            return;
        }
        if (hex || depth >= kMaxRenderDepth) {
            hexOfValue(false);
            return;
        }
        ASNanySequence seq;
        ASNany asSeq(TAG_ANY);
        asSeq.build(0x30, v.getMemory(), v.lenOfBody());
        if (seq.readAny(&asSeq) != 1) {
            hexOfValue(false);
            return;
        }
        bool first = true;
        for (__ListPosition* p = seq.GetHeadPosition(); p != nullptr;) {
            const ASNanyItem* e = ASNanySequence::GetNext(p);
            if (!first)
                out += sep;
            first = false;
            renderValue(*e, flags, out, depth + 1);
        }
        return;
    }
    default:
        if ((tag & 0x20) || (flags & 0x800)) {
            hexOfValue(tag & 0x20);
            return;
        }
        if (v.lenOfBody() > 0)
            characterRules(v.getMemory(), static_cast<std::size_t>(v.lenOfBody()), flags, out);
        return;
    }
}

// The result rule of the buffer renderers.
int emit(const std::string& s, char* buf, unsigned size, bool nul)
{
    if (s.size() > static_cast<std::size_t>(INT_MAX - 1))
        return INT_MIN + 1;
    const int n = static_cast<int>(s.size());
    if (buf == nullptr)
        return n;
    const unsigned need = static_cast<unsigned>(n) + (nul ? 1u : 0u);
    if (size < need)
        return -n;
    std::memcpy(buf, s.data(), s.size());
    if (nul)
        buf[n] = 0;
    return n;
}

char* allocated(const std::string& s)
{
    char* r = new char[s.size() + 1];
    std::memcpy(r, s.data(), s.size());
    r[s.size()] = 0;
    return r;
}

std::string renderAttr(const char* label, const ASNany& value, unsigned long flags)
{
    std::string s;
    const int kind = static_cast<int>(flags & 0xF);
    if (kind == 15 || label == nullptr) {
        renderValue(value, flags & ~0xFUL, s, 0);
        return s;
    }
    if (kind == 14) {
        s = label;
    } else {
        const AttributeValue::StdItem* it = AttributeValue::findStdItemByName(label, -1, AttributeValue::NAME_ANY);
        if (it != nullptr) {
            const char* l = AttributeValue::getName(it, kind);
            s = l != nullptr ? l : it->oidText;
        } else {
            s = label;
        }
    }
    s += (flags & 0x10000) ? " = " : "=";
    renderValue(value, flags, s, 0);
    return s;
}

std::string labelFor(const ASNobjectId& oid, int kind)
{
    if (kind == 15)
        return std::string();
    const AttributeValue::StdItem* it = AttributeValue::findStdItemByOid(oid);
    if (it != nullptr) {
        const char* l = AttributeValue::getName(it, kind);
        return l != nullptr ? l : it->oidText;
    }
    std::string s;
    oid.convToString(s);
    return s;
}

std::string renderAttrOid(const ASNobjectId& oid, const ASNany& value, unsigned long flags)
{
    const int kind = static_cast<int>(flags & 0xF);
    if (kind == 15)
        return renderAttr(nullptr, value, flags);
    std::string label = labelFor(oid, kind);
    return renderAttr(label.c_str(), value, (flags & ~0xFUL) | 14);
}

std::string renderAttrType(AttributeValue::AttrType t, const ASNany& value, unsigned long flags)
{
    const AttributeValue::StdItem* it = AttributeValue::getStdItem(t);
    if (it == nullptr)
        return std::string();
    return renderAttrOid(it->oid, value, flags);
}

ASNany anyOf(const ASNobject& v)
{
    ASNany a(TAG_ANY);
    a = v;
    return a;
}

// The case mapping runs under one locale made once, not the process's current one.
locale_t caseLocale()
{
    static locale_t loc = []() {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0))
            l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

wint_t upperWide(wchar_t c)
{
    locale_t l = caseLocale();
    if (l == static_cast<locale_t>(0))
        return (c < 0x80) ? static_cast<wint_t>(std::toupper(c)) : static_cast<wint_t>(c);
    return towupper_l(static_cast<wint_t>(c), l);
}

}  // namespace

// ---------------------------------------------------------------- free helpers

void makeSeparators(char* out, unsigned long flags)
{
    int n = 0;
    if (flags & 0x400000)
        out[n++] = '$';
    if (flags & 0x200000)
        out[n++] = '|';
    if (flags & 0x40000)
        out[n++] = ',';
    if (flags & 0x80000)
        out[n++] = ';';
    if (flags & 0x1000000)
        out[n++] = '\n';
    if (flags & 0x100000)
        out[n++] = '+';
    out[n] = 0;
}

char* trimString(char* text)
{
    if (text == nullptr)
        return text;
    char* w = text;
    const char* r = text;
    while (*r != 0 && isWs(*r))
        ++r;
    bool pending = false;
    for (; *r != 0; ++r) {
        if (isWs(*r)) {
            pending = true;
            continue;
        }
        if (pending && w != text)
            *w++ = ' ';
        pending = false;
        *w++ = *r;
    }
    *w = 0;
    return text;
}

// ---------------------------------------------------------------- searching

const char* AttributeValue::findNextCharacterFromSet(const char* text, int length, const char* set)
{
    if (text == nullptr || set == nullptr)
        return nullptr;
    const int n = resolveLength(text, length);
    for (int i = 0; i < n; ++i)
        if (text[i] != 0 && std::strchr(set, text[i]) != nullptr)
            return text + i;
    return nullptr;
}

const char* AttributeValue::findNextUnescapedSeparator(const char* text, int length, const char* set)
{
    if (text == nullptr)
        return nullptr;
    if (set == nullptr)
        set = ";,";
    const int n = resolveLength(text, length);
    bool quoted = false;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c != 0 && std::strchr(set, c) != nullptr)
            return text + i;
    }
    return nullptr;
}

const char* AttributeValue::findLastUnescapedSeparator(const char* text, int length, const char* set)
{
    if (text == nullptr)
        return nullptr;
    if (set == nullptr)
        set = ";,";
    const int n = resolveLength(text, length);
    bool quoted = false;
    for (int i = n - 1; i >= 0; --i) {
        const char c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) {
            if (i == 0)
                break;
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c != 0 && std::strchr(set, c) != nullptr) {
            if (i > 0 && text[i - 1] == '\\')
                continue;
            return text + i;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- decoding

int AttributeValue::decodeValue(std::string& out, const char* text, int length, unsigned long flags)
{
    out.clear();
    const int n = resolveLength(text, length);
    int b = 0, e = n;
    while (b < e && isWs(text[b]))
        ++b;
    if (flags & 0x10) {
        while (e > b && isWs(text[e - 1])) {
            if (e - 2 >= b && text[e - 2] == '\\')
                break;
            --e;
        }
    } else {
        while (e > b && isWs(text[e - 1]))
            --e;
    }
    bool quoted = false;
    if ((flags & 0x100) && e - b >= 2 && text[b] == '"' && text[e - 1] == '"' && text[e - 2] != '\\') {
        ++b;
        --e;
        quoted = true;
        if (b == e)
            return 1;
    }
    const char* p = text + b;
    const int len = e - b;
    if (!quoted && (flags & 0x1C00) && len > 0 && p[0] == '#') {
        const bool spaces = std::memchr(p, ' ', static_cast<std::size_t>(len)) != nullptr;
        if ((!(flags & 0x2000) && spaces) || len % 2 == 0)
            return 0;
        return hexToOctets(p + 1, len - 1, out) ? 2 : 0;
    }
    if (!quoted && (flags & 0x4000) && len > 0 && len % 2 == 1) {
        const bool spaces = std::memchr(p, ' ', static_cast<std::size_t>(len)) != nullptr;
        std::string oct;
        if (((flags & 0x2000) || !spaces) && hexToOctets(p, len, oct) && !oct.empty()) {
            out.swap(oct);
            return 2;
        }
    }
    for (int i = 0; i < len; ++i) {
        const char c = p[i];
        if (isParseSpecial(c)) {
            if (!(flags & 0x100) || quoted || ((flags & kRfc2253Reading) && (c == '=' || (c == '#' && i > 0)))) {
                out += c;
                continue;
            }
            return 0;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i == len - 1) {
            out += '\\';
            continue;
        }
        if ((flags & 0x60) && i + 2 < len && hexValue(p[i + 1]) >= 0 && hexValue(p[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(p[i + 1]) * 16 + hexValue(p[i + 2]));
            i += 2;
            continue;
        }
        if ((flags & 0x80) && i + 3 < len && (p[i + 1] == 'x' || p[i + 1] == 'X') && hexValue(p[i + 2]) >= 0 &&
            hexValue(p[i + 3]) >= 0) {
            out += static_cast<char>(hexValue(p[i + 2]) * 16 + hexValue(p[i + 3]));
            i += 3;
            continue;
        }
        // The escaped space of RFC 2253 is a space, so escaped values read back whole.
        if ((flags & 0x10) && p[i + 1] != 0 && std::strchr("\"#+,;<=>\\ ", p[i + 1]) != nullptr) {
            out += p[i + 1];
            ++i;
            continue;
        }
        out += '\\';
    }
    return 1;
}

int AttributeValue::decodeValueRfc2253(std::string& out, const char* text, int length)
{
    return decodeValue(out, text, length, 0x570 | kRfc2253Reading);
}

int AttributeValue::decodeRfc2253(std::string& typeOut, std::string& valueOut, const char* text, int length)
{
    const int n = resolveLength(text, length);
    int b = 0, e = n;
    while (b < e && isWs(text[b]))
        ++b;
    while (e > b && isWs(text[e - 1]) && !(e - 2 >= b && text[e - 2] == '\\'))
        --e;
    if (b == e || text[b] == '=')
        return 0;
    const char* eq = static_cast<const char*>(std::memchr(text + b, '=', static_cast<std::size_t>(e - b)));
    if (eq == nullptr)
        return 0;
    int te = static_cast<int>(eq - text);
    int r = decodeValueRfc2253(valueOut, eq + 1, e - te - 1);
    if (r == 0)
        return 0;
    while (te > b && isWs(text[te - 1]))
        --te;
    if (te == b)
        return 0;
    typeOut.assign(text + b, static_cast<std::size_t>(te - b));
    if (typeOut.size() > 4 && (typeOut[0] == 'o' || typeOut[0] == 'O') && (typeOut[1] == 'i' || typeOut[1] == 'I') &&
        (typeOut[2] == 'd' || typeOut[2] == 'D') && typeOut[3] == '.')
        typeOut.erase(0, 4);
    return r;
}

bool AttributeValue::decodeMultiValue(ASNanySequence& out, const char* text, int length, bool utf8Only,
                                      unsigned long flags)
{
    out.clean();
    char seps[8];
    makeSeparators(seps, flags);
    const int n = resolveLength(text, length);
    const char* p = text;
    int rem = n;
    while (rem > 0) {
        const char* s = findNextUnescapedSeparator(p, rem, seps);
        const int plen = s != nullptr ? static_cast<int>(s - p) : rem;
        std::string piece;
        if (decodeValue(piece, p, plen, flags) == 0)
            return false;
        const int tag = getTagFromValueType(1, piece.data(), static_cast<int>(piece.size()), utf8Only, true);
        if (tag == 0)
            return false;
        ASNanyItem* item = out.AddNewTail();
        if (item == nullptr || item->build(static_cast<unsigned char>(tag), piece.data(), static_cast<long>(piece.size())) == 0)
            return false;
        if (s == nullptr)
            break;
        p = s + 1;
        rem -= plen + 1;
    }
    return true;
}

// ---------------------------------------------------------------- building from text

bool AttributeValue::build(const char* text, int length, bool utf8Only, unsigned long flags)
{
    const int n = resolveLength(text, length);
    if (text == nullptr)
        return false;
    const char* eq = static_cast<const char*>(std::memchr(text, '=', static_cast<std::size_t>(n)));
    if (eq == nullptr)
        return false;
    int tb = 0, te = static_cast<int>(eq - text);
    trimRange(text, tb, te);
    int kind = static_cast<int>(flags & 0xF);
    if (kind == 15)
        kind = NAME_ANY;
    const StdItem* it = te > tb ? findStdItemByName(text + tb, te - tb, kind) : nullptr;
    if (it != nullptr) {
        type = it->oid;
    } else {
        std::string t(text + tb, static_cast<std::size_t>(te - tb));
        if (t.size() > 4 && (t[0] == 'o' || t[0] == 'O') && (t[1] == 'i' || t[1] == 'I') &&
            (t[2] == 'd' || t[2] == 'D') && t[3] == ':') {
            std::size_t k = 4;
            while (k < t.size() && isWs(t[k]))
                ++k;
            t.erase(0, k);
        }
        if (t.empty() || type.build(t.c_str(), kind == NAME_RFC2253 ? "." : nullptr) != 1)
            return false;
    }
    int vt = it != nullptr ? it->valueType : 1;
    int vb = static_cast<int>(eq - text) + 1, ve = n;
    trimRange(text, vb, ve);
    const char* v = text + vb;
    const int vlen = ve - vb;

    if ((flags & kSeparatorBits) && ((flags & 0x2000000) || vt == 10)) {
        char seps[8];
        makeSeparators(seps, flags);
        if (seps[0] != 0 && findNextUnescapedSeparator(v, vlen, seps) != nullptr) {
            ASNanySequence parts;
            if (decodeMultiValue(parts, v, vlen, utf8Only, flags)) {
                value = parts;
                return true;
            }
        }
        if (vt == 10)
            vt = 1;
    }
    if (vt == 10)
        vt = 1;
    std::string chars;
    int r = decodeValue(chars, v, vlen, flags);
    if (r == 0)
        return false;
    if (r == 2) {
        if (readWholeElement(chars, value))
            return true;
        if (flags & 0x400)
            return false;
    }
    const int tag = getTagFromValueType(vt, chars.data(), static_cast<int>(chars.size()), utf8Only, true);
    if (tag == 0)
        return false;
    return value.build(static_cast<unsigned char>(tag), chars.data(), static_cast<long>(chars.size())) != 0 ||
           chars.empty();
}

bool AttributeValue::buildRfc2253(const char* text, int length, bool utf8Only, bool strict)
{
    std::string ts, vs;
    const int r = decodeRfc2253(ts, vs, text, length);
    if (r == 0)
        return false;
    const StdItem* it = nullptr;
    ASNobjectId oid;
    if (!strict) {
        it = findStdItemByName(ts.c_str(), static_cast<int>(ts.size()), NAME_ANY);
        if (it == nullptr && oid.build(ts.c_str()) != 1)
            return false;
    } else {
        it = findStdItemByName(ts.c_str(), static_cast<int>(ts.size()), NAME_RFC2253);
        if (it == nullptr && oid.build(ts.c_str(), ".") != 1)
            return false;
        if (it == nullptr)
            it = findStdItemByOid(oid);
    }
    if (it != nullptr)
        oid = it->oid;
    type = oid;
    auto buildChars = [&](int vt) {
        const int tag = getTagFromValueType(vt, vs.data(), static_cast<int>(vs.size()), utf8Only, true);
        if (tag == 0)
            return false;
        value.build(static_cast<unsigned char>(tag), vs.data(), static_cast<long>(vs.size()));
        return true;
    };
    if (r == 2) {
        if (readWholeElement(vs, value))
            return true;
        if (strict)
            return false;
    }
    if (it == nullptr)
        return buildChars(1);
    int vt = it->valueType;
    if (vt == 10) {
        if (!strict) {
            ASNany asSeq(TAG_ANY);
            asSeq.build(0x30, vs.data(), static_cast<long>(vs.size()));
            ASNanySequence seq;
            if (!vs.empty() && seq.readAny(&asSeq) == 1) {
                value = asSeq;
                return true;
            }
            ASNanySequence lines;
            if (decodeMultiValue(lines, vs.data(), static_cast<int>(vs.size()), utf8Only, 0x1240000)) {
                value = lines;
                return true;
            }
        }
        vt = 1;
    }
    return buildChars(vt);
}

bool AttributeValue::buildValueRfc2253(const char* text, int length, unsigned long tag)
{
    std::string chars;
    const int r = decodeValueRfc2253(chars, text, length);
    if (r == 0)
        return false;
    if (r == 2 && readWholeElement(chars, value))
        return true;
    value.build(static_cast<unsigned char>(tag), chars.data(), static_cast<long>(chars.size()));
    return true;
}

// ---------------------------------------------------------------- rendering

int AttributeValue::attrValueToString(const ASNany& v, char* buf, unsigned size, bool nul, unsigned long flags)
{
    std::string s;
    renderValue(v, flags, s, 0);
    return emit(s, buf, size, nul);
}

int AttributeValue::attrValueToString(const ASNobject& v, char* buf, unsigned size, bool nul, unsigned long flags)
{
    return attrValueToString(anyOf(v), buf, size, nul, flags);
}

char* AttributeValue::attrValueToString(const ASNany& v, unsigned long flags)
{
    std::string s;
    renderValue(v, flags, s, 0);
    return allocated(s);
}

char* AttributeValue::attrValueToString(const ASNobject& v, unsigned long flags)
{
    return attrValueToString(anyOf(v), flags);
}

int AttributeValue::attrValueToString(const ASNany& v, std::string& out, unsigned long flags)
{
    out.clear();
    renderValue(v, flags, out, 0);
    return static_cast<int>(out.size());
}

int AttributeValue::attrValueToString(const ASNobject& v, std::string& out, unsigned long flags)
{
    return attrValueToString(anyOf(v), out, flags);
}

int AttributeValue::valueToString(char* buf, unsigned size, bool nul, unsigned long flags) const
{
    return attrValueToString(value, buf, size, nul, flags);
}

char* AttributeValue::valueToString(unsigned long flags) const { return attrValueToString(value, flags); }

int AttributeValue::valueToString(std::string& out, unsigned long flags) const
{
    return attrValueToString(value, out, flags);
}

int AttributeValue::attrToString(const char* label, const ASNany& v, char* buf, unsigned size, bool nul,
                                 unsigned long flags)
{
    return emit(renderAttr(label, v, flags), buf, size, nul);
}

char* AttributeValue::attrToString(const char* label, const ASNany& v, unsigned long flags)
{
    return allocated(renderAttr(label, v, flags));
}

int AttributeValue::attrToString(const char* label, const ASNany& v, std::string& out, unsigned long flags)
{
    out = renderAttr(label, v, flags);
    return static_cast<int>(out.size());
}

int AttributeValue::attrToString(AttrType t, const ASNany& v, char* buf, unsigned size, bool nul,
                                 unsigned long flags)
{
    return emit(renderAttrType(t, v, flags), buf, size, nul);
}

char* AttributeValue::attrToString(AttrType t, const ASNany& v, unsigned long flags)
{
    return allocated(renderAttrType(t, v, flags));
}

int AttributeValue::attrToString(AttrType t, const ASNany& v, std::string& out, unsigned long flags)
{
    out = renderAttrType(t, v, flags);
    return static_cast<int>(out.size());
}

int AttributeValue::attrToString(const ASNobjectId& oid, const ASNany& v, char* buf, unsigned size, bool nul,
                                 unsigned long flags)
{
    return emit(renderAttrOid(oid, v, flags), buf, size, nul);
}

char* AttributeValue::attrToString(const ASNobjectId& oid, const ASNany& v, unsigned long flags)
{
    return allocated(renderAttrOid(oid, v, flags));
}

int AttributeValue::attrToString(const ASNobjectId& oid, const ASNany& v, std::string& out, unsigned long flags)
{
    out = renderAttrOid(oid, v, flags);
    return static_cast<int>(out.size());
}

int AttributeValue::attrToString(AttrType t, const ASNobject& v, char* buf, unsigned size, bool nul,
                                 unsigned long flags)
{
    return attrToString(t, anyOf(v), buf, size, nul, flags);
}

int AttributeValue::attrToString(const ASNobjectId& oid, const ASNobject& v, char* buf, unsigned size, bool nul,
                                 unsigned long flags)
{
    return attrToString(oid, anyOf(v), buf, size, nul, flags);
}

int AttributeValue::toString(char* buf, unsigned size, bool nul, unsigned long flags) const
{
    return attrToString(type, value, buf, size, nul, flags);
}

char* AttributeValue::toString(unsigned long flags) const { return attrToString(type, value, flags); }

int AttributeValue::toString(std::string& out, unsigned long flags) const { return attrToString(type, value, out, flags); }

int AttributeValue::typeToString(char* buf, unsigned size, bool nul, NameType kind) const
{
    return emit(labelFor(type, kind), buf, size, nul);
}

char* AttributeValue::typeToString(NameType kind) const { return allocated(labelFor(type, kind)); }

int AttributeValue::typeToString(std::string& out, NameType kind) const
{
    out = labelFor(type, kind);
    return static_cast<int>(out.size());
}

int AttributeValue::AsnStringToUtf8(const ASNany& v, char* buf, unsigned long* size)
{
    std::string s;
    renderValue(v, 0x1FC6800UL, s, 0);
    const unsigned long need = s.size() + 1;
    if (size == nullptr)
        return 2;
    if (buf == nullptr || *size < need) {
        *size = need;
        return 2;
    }
    std::memcpy(buf, s.data(), s.size());
    buf[s.size()] = 0;
    *size = need;
    return need == 3UL * static_cast<unsigned long>(v.lenOfBody()) ? 1 : 0;
}

// ---------------------------------------------------------------- comparison

int AttributeValue::compareAsciiStringsNoCase(const char* a, int la, const char* b, int lb)
{
    la = resolveLength(a, la);
    lb = resolveLength(b, lb);
    const int m = la < lb ? la : lb;
    for (int i = 0; i < m; ++i) {
        int ca = static_cast<unsigned char>(a[i]);
        int cb = static_cast<unsigned char>(b[i]);
        if (ca < 0x80)
            ca = std::toupper(ca);
        if (cb < 0x80)
            cb = std::toupper(cb);
        if (ca != cb)
            return cb - ca;
    }
    return lb - la;
}

int AttributeValue::compareUtf8StringsNoCase(const char* a, int la, const char* b, int lb)
{
    la = resolveLength(a, la);
    lb = resolveLength(b, lb);
    const char* pa = a;
    const char* pb = b;
    const char* ea = a + la;
    const char* eb = b + lb;
    while (pa < ea && pb < eb) {
        wchar_t wa = 0, wb = 0;
        const char* na = utf8ToWcharT(pa, static_cast<int>(ea - pa), wa);
        const char* nb = utf8ToWcharT(pb, static_cast<int>(eb - pb), wb);
        if (na == nullptr || nb == nullptr)
            return compareAsciiStringsNoCase(pa, static_cast<int>(ea - pa), pb, static_cast<int>(eb - pb));
        const long ua = static_cast<long>(upperWide(wa));
        const long ub = static_cast<long>(upperWide(wb));
        if (ua != ub)
            return static_cast<int>(ub - ua);
        pa = na;
        pb = nb;
    }
    if (pa >= ea && pb >= eb)
        return 0;
    return pb >= eb ? 1 : -1;
}

bool AttributeValue::compare(const AttributeValue& other, int (*cmp)(const char*, int, const char*, int)) const
{
    if (!(type == other.type))
        return false;
    std::string a, b;
    renderValue(value, 0x48000UL, a, 0);
    renderValue(other.value, 0x48000UL, b, 0);
    std::vector<char> ba(a.begin(), a.end()), bb(b.begin(), b.end());
    ba.push_back(0);
    bb.push_back(0);
    // Embedded NULs end the texts here, as they would for any C string.
    const char* ta = trimString(ba.data());
    const char* tb = trimString(bb.data());
    if (cmp != nullptr)
        return cmp(ta, -1, tb, -1) == 0;
    return std::strcmp(ta, tb) == 0;
}
