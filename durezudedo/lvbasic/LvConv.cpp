#include "LvConv.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>

#include "LvDer.h"
#include "LvException.h"

namespace {

// Temporary copies of content may hold secrets: their heap storage is zeroed
// before it is freed.
template <class T>
struct WipingAllocator {
    typedef T value_type;
    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(::operator new(n * sizeof(T))); }
    void deallocate(T *p, size_t n) {
        lvSecureZero(p, n * sizeof(T));
        ::operator delete(p);
    }
};
template <class T, class U>
bool operator==(const WipingAllocator<T> &, const WipingAllocator<U> &) {
    return true;
}
template <class T, class U>
bool operator!=(const WipingAllocator<T> &, const WipingAllocator<U> &) {
    return false;
}

typedef std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> SecretString;

}  // namespace

// ---------------------------------------------------------------- LvConv

LvConv::LvConv() : len(0) {}
LvConv::LvConv(unsigned int n) : buffer(n), len(0) {}
LvConv::LvConv(const unsigned char *buf, unsigned int n) : buffer(buf, n, true), len(n) {}
LvConv::~LvConv() { len = 0; }

LvConv &LvConv::operator=(const LvConv &o) {
    if (this != &o) {
        buffer = o.buffer;
        len = o.len;
    }
    return *this;
}

void LvConv::reserve(unsigned int n) {
    if (buffer.count() >= n) return;
    // Geometric growth keeps repeated appends linear; reallocate wipes the old storage.
    uint64_t grown = uint64_t(buffer.count()) * 2;
    unsigned int target = grown > n && grown <= UINT32_MAX ? static_cast<unsigned int>(grown) : n;
    buffer.reallocate(target);
}

void LvConv::setContent(const unsigned char *src, unsigned int n) {
    if (buffer.count() < n || !getBuf()) buffer.reallocate(n);
    if (n) std::memmove(static_cast<unsigned char *>(buffer), src, n);
    len = n;
}

void LvConv::append(const unsigned char *src, unsigned int n) {
    if (n == 0) return;
    if (uint64_t(len) + n > UINT32_MAX)
        LV_THROW(LvAccessException, "To large index.", "void LvConv::concat(const LvConv &other)");
    // src may point into our own buffer, which reserve can move.
    SecretString tmp(reinterpret_cast<const char *>(src), n);
    reserve(len + n);
    std::memcpy(static_cast<unsigned char *>(buffer) + len, tmp.data(), n);
    lvSecureZero(&tmp[0], n);
    len += n;
}

void LvConv::readFile(FILE *file, unsigned int bound) {
    len = 0;
    unsigned char chunk[4096];
    unsigned int left = bound;
    while (true) {
        size_t want = sizeof chunk;
        if (bound != 0) {
            if (left == 0) break;
            if (left < want) want = left;
        }
        size_t got = std::fread(chunk, 1, want, file);
        append(chunk, static_cast<unsigned int>(got));
        if (bound != 0) left -= static_cast<unsigned int>(got);
        if (got < want) break;
    }
    lvSecureZero(chunk, sizeof chunk);
}

void LvConv::readFile(const char *fileName, unsigned int bound) {
    FILE *f = fileName ? std::fopen(fileName, "r") : nullptr;
    if (!f)
        LV_THROW(LvAccessException, "Couldn't open file to read.",
                 "void LvConv::readFile(const char *fileName, unsigned int bound)");
    try {
        readFile(f, bound);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
}

LvConv &LvConv::operator<<(const char *fileName) {
    readFile(fileName, 0);
    return *this;
}

LvConv &LvConv::operator<<(FILE *file) {
    readFile(file, 0);
    return *this;
}

namespace {

// Opens "name+mode" with that mode, any other name in append mode.
FILE *openForWrite(const char *fileName, bool *split) {
    if (!fileName) return nullptr;
    const char *plus = std::strchr(fileName, '+');
    *split = plus != nullptr;
    if (!plus) return std::fopen(fileName, "a");
    std::string name(fileName, plus - fileName);
    return std::fopen(name.c_str(), plus + 1);
}

}  // namespace

void LvConv::writeFile(const char *fileName) const {
    bool split = false;
    FILE *f = openForWrite(fileName, &split);
    if (!f)
        LV_THROW(LvAccessException, "Coudn't open file to read.",
                 "void LvConv::writeFile(const char *fileName) const");
    writeFile(f);
    std::fclose(f);
}

void LvConv::writeFile(FILE *file) const {
    if (len) std::fwrite(getBuf(), 1, len, file);
}

const LvConv &LvConv::operator>>(const char *fileName) const {
    writeFile(fileName);
    return *this;
}

const LvConv &LvConv::operator>>(FILE *file) const {
    writeFile(file);
    return *this;
}

void LvConv::fprintTxt(const char *fileName, const char *beginFrase, const char *endFrase,
                       const char *format) const {
    bool split = false;
    FILE *f = openForWrite(fileName, &split);
    if (!f) {
        if (split)
            LV_THROW(LvAccessException, "Coudn't open file.",
                     "void LvConv::fprintTxt(const char *fileName, const char *beginFrase, const char "
                     "*endFrase, const char *format) const");
        LV_THROW(LvAccessException, "Coudn't open file to write.",
                 "void LvConv::fprintTxt(const char *fileName, const char *beginFrase, const char "
                 "*endFrase, const char *format) const");
    }
    fprintTxt(f, beginFrase, endFrase, format);
    std::fclose(f);
}

void LvConv::fprintTxt(FILE *file, const char *beginFrase, const char *endFrase, const char *format) const {
    if (beginFrase) std::fputs(beginFrase, file);
    const unsigned char *b = getBuf();
    for (unsigned int i = 0; i < getLen(); ++i) {
        // The caller's format takes one octet value per call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::fprintf(file, format ? format : "0x%02x ", static_cast<unsigned int>(b[i]));
#pragma GCC diagnostic pop
    }
    if (endFrase) std::fputs(endFrase, file);
}

bool LvConv::operator==(const LvConv &o) const {
    unsigned int n = getLen();
    if (n != o.getLen()) return false;
    return n == 0 || std::memcmp(getBuf(), o.getBuf(), n) == 0;
}

bool LvConv::operator!=(const LvConv &o) const { return !(*this == o); }

unsigned char *LvConv::getBuf() const {
    return const_cast<unsigned char *>(static_cast<const unsigned char *>(buffer));
}

char &LvConv::operator[](unsigned int idx) {
    if (idx >= getLen())
        LV_THROW(LvAccessException, "To large index.", "char& LvConv::operator [](unsigned int idx)");
    return reinterpret_cast<char *>(getBuf())[idx];
}

unsigned int LvConv::getLen() const { return len; }
unsigned int LvConv::count() const { return len; }

void LvConv::concat(const LvConv &o) { append(o.getBuf(), o.getLen()); }

LvConv &LvConv::operator|=(const LvConv &o) {
    concat(o);
    return *this;
}

LvConv LvConv::operator|(const LvConv &o) const {
    LvConv r(*this);
    r.concat(o);
    return r;
}

// ---------------------------------------------------------------- LvConvASCII

void LvConvASCII::setText(const char *s, size_t n) {
    if (n >= UINT32_MAX) LV_THROW(LvAccessException, "To large index.", "LvConvASCII::LvConvASCII(const char *str)");
    SecretString tmp(s ? s : "", s ? n : 0);
    if (buffer.count() < tmp.size() + 1) buffer.reallocate(static_cast<unsigned int>(tmp.size() + 1));
    unsigned char *b = getBuf();
    if (!tmp.empty()) std::memcpy(b, tmp.data(), tmp.size());
    b[tmp.size()] = 0;
    len = static_cast<uint32_t>(tmp.size() + 1);
}

void LvConvASCII::appendText(const char *s, size_t n) {
    if (!s || n == 0) return;
    SecretString tmp(s, n);
    len -= 1;  // drop our terminator, then append with a new one
    tmp.push_back('\0');
    append(reinterpret_cast<const unsigned char *>(tmp.data()), static_cast<unsigned int>(tmp.size()));
}

LvConvASCII::LvConvASCII() : LvConv(1u) { setText("", 0); }
LvConvASCII::LvConvASCII(unsigned int reserve) : LvConv(reserve ? reserve : 1u) { setText("", 0); }
LvConvASCII::LvConvASCII(const char *text) { setText(text, text ? std::strlen(text) : 0); }

LvConvASCII &LvConvASCII::operator=(const char *text) {
    setText(text, text ? std::strlen(text) : 0);
    return *this;
}

LvConvASCII &LvConvASCII::operator=(long v) {
    std::string s = std::to_string(v);
    setText(s.data(), s.size());
    return *this;
}

LvConvASCII &LvConvASCII::operator=(double v) {
    char tmp[64];
    int n = std::snprintf(tmp, sizeof tmp, "%.19g", v);
    setText(tmp, n > 0 ? static_cast<size_t>(n) : 0);
    return *this;
}

LvConvASCII &LvConvASCII::operator|=(const LvConvASCII &o) {
    appendText(reinterpret_cast<const char *>(o.getBuf()), o.strcount());
    return *this;
}

LvConvASCII &LvConvASCII::operator|=(const char *text) {
    if (text) appendText(text, std::strlen(text));
    return *this;
}

LvConvASCII LvConvASCII::operator|(const LvConvASCII &o) const {
    LvConvASCII r(*this);
    r |= o;
    return r;
}

LvConvASCII LvConvASCII::operator|(const char *text) const {
    LvConvASCII r(*this);
    r |= text;
    return r;
}

LvConvASCII operator|(const char *text, const LvConvASCII &conv) {
    LvConvASCII r(text);
    r |= conv;
    return r;
}

void LvConvASCII::writeFile(const char *fileName) const { LvConv::writeFile(fileName); }

void LvConvASCII::writeFile(FILE *file) const {
    if (strcount()) std::fwrite(getBuf(), 1, strcount(), file);
}

void LvConvASCII::times(const char *s, unsigned int n) {
    setText("", 0);
    concattimes(s, n);
}

void LvConvASCII::concattimes(const char *s, unsigned int n) {
    if (!s) return;
    size_t l = std::strlen(s);
    if (l == 0 || n == 0) return;
    if (uint64_t(l) * n + len > UINT32_MAX)
        LV_THROW(LvAccessException, "To large index.", "void LvConvASCII::concattimes(const char *s, unsigned int n)");
    reserve(static_cast<unsigned int>(len + l * n));
    for (unsigned int i = 0; i < n; ++i) appendText(s, l);
}

void LvConvASCII::cut(unsigned int n) {
    unsigned int c = strcount();
    unsigned int keep = n >= c ? 0 : c - n;
    getBuf()[keep] = 0;
    len = keep + 1;
}

unsigned int LvConvASCII::removeWhiteChars() {
    unsigned char *b = getBuf();
    unsigned int c = strcount(), w = 0, removed = 0;
    for (unsigned int r = 0; r < c; ++r) {
        if (std::isspace(b[r]))
            ++removed;
        else
            b[w++] = b[r];
    }
    b[w] = 0;
    len = w + 1;
    return removed;
}

unsigned int LvConvASCII::findString(const char *s, unsigned int from) const {
    if (!s || !*s || from >= len) return 0xFFFFFFFFu;
    size_t sl = std::strlen(s);
    unsigned int c = strcount();
    const char *b = reinterpret_cast<const char *>(getBuf());
    for (unsigned int i = from; i + sl <= c; ++i)
        if (std::memcmp(b + i, s, sl) == 0) return i;
    return 0xFFFFFFFFu;
}

unsigned int LvConvASCII::removeString(const char *s) {
    if (!s || !*s) return 0;
    size_t sl = std::strlen(s);
    SecretString out;
    const char *b = reinterpret_cast<const char *>(getBuf());
    unsigned int c = strcount(), found = 0, i = 0;
    while (i < c) {
        if (i + sl <= c && std::memcmp(b + i, s, sl) == 0) {
            ++found;
            i += static_cast<unsigned int>(sl);
        } else {
            out.push_back(b[i++]);
        }
    }
    setText(out.data(), out.size());
    return found;
}

void LvConvASCII::split(LvConvASCII &head, LvConvASCII &tail, const char *sep) const {
    LvConvASCII copyOfText(*this);
    unsigned int pos = copyOfText.findString(sep, 0);
    tail = "";
    if (pos == 0xFFFFFFFFu) {
        head = copyOfText;
        return;
    }
    const char *b = reinterpret_cast<const char *>(copyOfText.getBuf());
    tail = b + pos + std::strlen(sep);
    head = copyOfText;
    head.cut(copyOfText.strcount() - pos);
}

unsigned int LvConvASCII::strcount() const { return len ? len - 1 : 0; }

bool LvConvASCII::operator==(const LvConvASCII &o) const { return LvConv::operator==(o); }
bool LvConvASCII::operator!=(const LvConvASCII &o) const { return !(*this == o); }

bool LvConvASCII::operator==(const char *text) const {
    return std::strcmp(reinterpret_cast<const char *>(getBuf()), text ? text : "") == 0;
}

bool LvConvASCII::operator!=(const char *text) const { return !(*this == text); }
bool operator==(const char *text, const LvConvASCII &conv) { return conv == text; }
bool operator!=(const char *text, const LvConvASCII &conv) { return conv != text; }

void LvConvASCII::readLine(FILE *file, char comment, char escape) {
    setText("", 0);
    SecretString line;
    int c;
    // Skip white space and whole comment lines.
    while ((c = std::fgetc(file)) != EOF) {
        if (std::isspace(c)) continue;
        if (c == static_cast<unsigned char>(comment)) {
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
            continue;
        }
        break;
    }
    while (c != EOF && c != '\n') {
        if (c == static_cast<unsigned char>(comment)) {
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
            break;
        }
        if (c == static_cast<unsigned char>(escape)) {
            int n = std::fgetc(file);
            if (n == EOF) break;
            if (n != '\n') {
                line.push_back(static_cast<char>(c));
                line.push_back(static_cast<char>(n));
            }
        } else {
            line.push_back(static_cast<char>(c));
        }
        c = std::fgetc(file);
    }
    setText(line.data(), line.size());
}

LvConvASCII &LvConvASCII::operator<(FILE *file) {
    readLine(file, '#', '\\');
    return *this;
}

// ---------------------------------------------------------------- Bin and Hex texts

LvConvASCIIBin::LvConvASCIIBin() {}
LvConvASCIIBin::LvConvASCIIBin(unsigned int reserve) : LvConvASCII(reserve) {}
LvConvASCIIBin::LvConvASCIIBin(const char *text) : LvConvASCII(text) {}

LvConvASCIIBin &LvConvASCIIBin::operator=(const char *text) {
    LvConvASCII::operator=(text);
    return *this;
}

LvConvASCIIBin &LvConvASCIIBin::operator=(unsigned long v) {
    SecretString s;
    do {
        s.insert(s.begin(), char('0' + (v & 1)));
        v >>= 1;
    } while (v);
    setText(s.data(), s.size());
    return *this;
}

LvConvASCIIBin &LvConvASCIIBin::operator|=(const LvConvASCIIBin &o) {
    LvConvASCII::operator|=(o);
    return *this;
}

LvConvASCIIBin &LvConvASCIIBin::operator|=(const char *text) {
    LvConvASCII::operator|=(text);
    return *this;
}

LvConvASCIIBin LvConvASCIIBin::operator|(const LvConvASCIIBin &o) const {
    LvConvASCIIBin r(*this);
    r |= o;
    return r;
}

LvConvASCIIBin LvConvASCIIBin::operator|(const char *text) const {
    LvConvASCIIBin r(*this);
    r |= text;
    return r;
}

LvConvASCIIHex::LvConvASCIIHex() {}
LvConvASCIIHex::LvConvASCIIHex(unsigned int reserve) : LvConvASCII(reserve) {}
LvConvASCIIHex::LvConvASCIIHex(const char *text) : LvConvASCII(text) {}

LvConvASCIIHex &LvConvASCIIHex::operator=(const char *text) {
    LvConvASCII::operator=(text);
    return *this;
}

LvConvASCIIHex &LvConvASCIIHex::operator=(unsigned long v) {
    static const char digits[] = "0123456789abcdef";
    SecretString s;
    do {
        s.insert(s.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v);
    setText(s.data(), s.size());
    return *this;
}

LvConvASCIIHex &LvConvASCIIHex::operator=(const LvConvASCIIBin &bin) {
    static const char digits[] = "0123456789abcdef";
    const char *b = reinterpret_cast<const char *>(bin.getBuf());
    unsigned int n = bin.strcount();
    SecretString s;
    // Groups of four binary digits from the right; the leftmost may be shorter.
    for (long end = n; end > 0; end -= 4) {
        long start = end - 4 < 0 ? 0 : end - 4;
        unsigned v = 0;
        for (long i = start; i < end; ++i) v = (v << 1) | (b[i] == '1' ? 1u : 0u);
        s.insert(s.begin(), digits[v]);
    }
    setText(s.data(), s.size());
    return *this;
}

LvConvASCIIHex &LvConvASCIIHex::operator|=(const LvConvASCIIHex &o) {
    LvConvASCII::operator|=(o);
    return *this;
}

LvConvASCIIHex &LvConvASCIIHex::operator|=(const char *text) {
    LvConvASCII::operator|=(text);
    return *this;
}

LvConvASCIIHex LvConvASCIIHex::operator|(const LvConvASCIIHex &o) const {
    LvConvASCIIHex r(*this);
    r |= o;
    return r;
}

LvConvASCIIHex LvConvASCIIHex::operator|(const char *text) const {
    LvConvASCIIHex r(*this);
    r |= text;
    return r;
}

// ---------------------------------------------------------------- LvConvOS

namespace {

int strictHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Parses pairs of hexadecimal digits; throws before anything is changed.
LvOctMem parseHexPairs(const char *str) {
    size_t n = str ? std::strlen(str) : 0;
    if (n & 1)
        LV_THROW(LvWrongSyntaxException,
                 "Wrong syntax of input string (const char *str). Converted string should have even "
                 "number of characters.",
                 "LvConvOS::LvConvOS(const char *str)");
    for (size_t i = 0; i < n; ++i)
        if (strictHex(str[i]) < 0)
            LV_THROW(LvWrongSyntaxException,
                     "Wrong character in converted string (const char *str). Function accepts only "
                     "characters from set {0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,a,b,c,d,e,f}.",
                     "LvConvOS::LvConvOS(const char *str)");
    LvOctMem out(static_cast<unsigned int>(n / 2));
    for (size_t i = 0; i < n / 2; ++i)
        out[static_cast<unsigned int>(i)] =
            static_cast<LvOctet>(strictHex(str[2 * i]) << 4 | strictHex(str[2 * i + 1]));
    return out;
}

}  // namespace

LvConvOS::LvConvOS() {}
LvConvOS::LvConvOS(unsigned int reserve) : LvConv(reserve) {}
LvConvOS::LvConvOS(const unsigned char *src, unsigned int n) : LvConv(src, n) {}

LvConvOS::LvConvOS(const char *hex) {
    LvOctMem m = parseHexPairs(hex);
    setContent(m, m.count());
}

void LvConvOS::assign(const unsigned char *src, unsigned int n) { setContent(src, n); }

LvConvOS &LvConvOS::operator=(const LvConvOS &o) {
    LvConv::operator=(o);
    return *this;
}

LvConvOS &LvConvOS::operator=(const char *hex) {
    LvOctMem m = parseHexPairs(hex);
    setContent(m, m.count());
    return *this;
}

LvConvOS &LvConvOS::operator|=(const LvConvOS &o) {
    concat(o);
    return *this;
}

LvConvOS LvConvOS::operator|(const LvConvOS &o) const {
    LvConvOS r(*this);
    r.concat(o);
    return r;
}

// ---------------------------------------------------------------- LvConvAsn

namespace {

// Appends the contents of the element at p: its contents octets when
// definite, else the contents of its inner elements in order.
const unsigned char *collectContents(const unsigned char *p, const unsigned char *end, SecretString &out,
                                     int depth) {
    if (depth > 64)
        LV_THROW(LvAccessException, "Encoding nested too deeply.",
                 "LvConvAsn::LvConvAsn(const unsigned char *der, const unsigned char *end, bool copy)");
    const unsigned char *c = leaveIL(p, end);
    if (!isReallyConstructed(p, end)) {
        unsigned int n = getLengthC(p, end);
        out.append(reinterpret_cast<const char *>(c), n);
        return c + n;
    }
    while (true) {
        if (c >= end)
            LV_THROW(LvAccessException, "Encoding exceeds its buffer.",
                     "LvConvAsn::LvConvAsn(const unsigned char *der, const unsigned char *end, bool copy)");
        if (*c == 0x00) break;
        c = collectContents(c, end, out, depth + 1);
    }
    if (end - c < 2)
        LV_THROW(LvAccessException, "Encoding exceeds its buffer.",
                 "LvConvAsn::LvConvAsn(const unsigned char *der, const unsigned char *end, bool copy)");
    return c + 2;
}

}  // namespace

LvConvAsn::LvConvAsn() : view(nullptr), viewLen(0) {}
LvConvAsn::LvConvAsn(const char *hex) : LvConvOS(hex), view(nullptr), viewLen(0) {}
LvConvAsn::LvConvAsn(const unsigned char *src, unsigned int n) : LvConvOS(src, n), view(nullptr), viewLen(0) {}

LvConvAsn::LvConvAsn(const unsigned char *der, const unsigned char *end, bool copy)
    : view(nullptr), viewLen(0) {
    if (!isReallyConstructed(der, end)) {
        unsigned int total = getLengthILC(der, end);
        if (copy) {
            setContent(der, total);
        } else {
            view = der;
            viewLen = total;
        }
        return;
    }
    SecretString contents;
    collectContents(der, end, contents, 0);
    if (contents.size() > UINT32_MAX - 16)
        LV_THROW(LvAccessException, "Encoding exceeds its buffer.",
                 "LvConvAsn::LvConvAsn(const unsigned char *der, const unsigned char *end, bool copy)");
    unsigned int idLen = getLengthI(der, end);
    unsigned char lenOctets[5];
    unsigned int l = writeL(static_cast<unsigned int>(contents.size()), lenOctets);
    reserve(idLen + l + static_cast<unsigned int>(contents.size()));
    len = 0;
    append(der, idLen);
    append(lenOctets, l);
    append(reinterpret_cast<const unsigned char *>(contents.data()), static_cast<unsigned int>(contents.size()));
    lvSecureZero(&contents[0], contents.size());
}

LvConvAsn::~LvConvAsn() {
    view = nullptr;
    viewLen = 0;
}

unsigned char *LvConvAsn::getBuf() const {
    return view ? const_cast<unsigned char *>(view) : LvConv::getBuf();
}

unsigned int LvConvAsn::getLen() const { return view ? viewLen : len; }
unsigned int LvConvAsn::count() const { return view ? viewLen : len; }

void LvConvAsn::prepend(const unsigned char *head, unsigned int n) {
    SecretString all(reinterpret_cast<const char *>(head), n);
    all.append(reinterpret_cast<const char *>(LvConv::getBuf()), len);
    setContent(reinterpret_cast<const unsigned char *>(all.data()), static_cast<unsigned int>(all.size()));
    lvSecureZero(&all[0], all.size());
}

LvConvAsn &LvConvAsn::packAs(unsigned char tag) {
    unsigned char head[6];
    head[0] = tag;
    unsigned int l = writeL(len, head + 1);
    prepend(head, 1 + l);
    return *this;
}

LvConvAsn &LvConvAsn::packAsInteger() {
    if (len > 0 && (LvConv::getBuf()[0] & 0x80)) {
        const unsigned char zero = 0;
        prepend(&zero, 1);
    }
    return packAs(0x02);
}

LvConvAsn &LvConvAsn::packAsBitString() {
    const unsigned char zero = 0;
    prepend(&zero, 1);
    return packAs(0x03);
}

LvConvAsn &LvConvAsn::packAsOctetString() { return packAs(0x04); }
LvConvAsn &LvConvAsn::packAsObjectIdentifier() { return packAs(0x06); }
LvConvAsn &LvConvAsn::packAsSequence() { return packAs(0x30); }

// ---------------------------------------------------------------- free functions

void lvI2OSP(unsigned int value, unsigned char *out, unsigned int outLen) {
    if (outLen < 4 && (value >> (8 * outLen)) != 0) {
        LvAccessException e;
        throw e;
    }
    for (unsigned int i = 0; i < outLen; ++i) {
        unsigned int shift = 8 * (outLen - 1 - i);
        out[i] = shift < 32 ? static_cast<unsigned char>(value >> shift) : 0;
    }
}

LvConvAsn createInteger(unsigned int v) {
    unsigned char b[5];
    unsigned int n = 0;
    int first = 3;
    while (first > 0 && ((v >> (8 * first)) & 0xFF) == 0) --first;
    if ((v >> (8 * first)) & 0x80) b[n++] = 0;
    for (int i = first; i >= 0; --i) b[n++] = static_cast<unsigned char>(v >> (8 * i));
    LvConvAsn r(b, n);
    r.packAs(0x02);
    return r;
}

LvConvAsn createObjectIdentifier(unsigned int ids, ...) {
    // 4·ids must not wrap: such a count cannot be real arguments anyway.
    if (ids > 0x3FFFFFFFu) {
        LvAccessException e;
        throw e;
    }
    LvOctMem content(4 * ids);
    unsigned int n = 0;
    va_list ap;
    va_start(ap, ids);
    try {
        if (ids > 0) {
            unsigned int first = va_arg(ap, unsigned int);
            unsigned int second = ids > 1 ? va_arg(ap, unsigned int) : 0;
            if (first > 2)
                LV_THROW(LvWrongSyntaxException, "Too large first number in OID specification.",
                         "LvConvAsn createObjectIdentifier(unsigned int ids, ...)");
            if ((first < 2 && second > 39) || (first == 2 && second > 175))
                LV_THROW(LvWrongSyntaxException, "Too large second number in OID specification.",
                         "LvConvAsn createObjectIdentifier(unsigned int ids, ...)");
            content[n++] = static_cast<LvOctet>(40 * first + second);
            for (unsigned int i = 2; i < ids; ++i) {
                unsigned int arc = va_arg(ap, unsigned int);
                int groups = 1;
                while (groups < 5 && (arc >> (7 * groups)) != 0) ++groups;
                for (int g = groups - 1; g >= 0; --g) {
                    LvOctet o = static_cast<LvOctet>((arc >> (7 * g)) & 0x7F);
                    if (g) o |= 0x80;
                    content[n++] = o;
                }
            }
        }
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
    LvConvAsn r(n ? static_cast<const unsigned char *>(content) : nullptr, n);
    r.packAs(0x06);
    return r;
}
