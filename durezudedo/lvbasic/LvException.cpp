/*
 * Implements the exception tree, whose objects carry two text pointers they do not own: info for
 * what() and other for whatElse(). Plain classes point at string literals, so raising them needs
 * no formatting. Classes that report numbers format them into a character array inside the object,
 * without allocating. Their copy operations must therefore redirect pointers that lead into the
 * source's own array, which matters because LV_THROW and its relatives throw by value.
 */
#include "LvException.h"

#include <cstring>

// Adjacent literals and #cls join at compile time, so the text has static lifetime.
#define LV_DEFAULT_TEXT(cls) \
    "LIBRARY: durezudedo\nEXCEPTION: " #cls "\nREASON: ???\nFUNCTION: ???\nFILE: ???\nLINE: ???\n"

LvException::LvException() : info(LV_DEFAULT_TEXT(LvException)), other(nullptr) {}
LvException::~LvException() {}

const char *LvException::what() const noexcept { return info; }
const char *LvException::whatElse() const { return other; }
// Stores the pointer only, so the text must outlive the exception and its copies. Literals meet
// this; a local buffer would not.
void LvException::setInfo(const char *text) { info = text; }
void LvException::setOther(const char *text) { other = text; }

// Base constructors run first and each installs its own name; the most derived one runs last, so
// its text remains.
#define LV_DEFINE_EXCEPTION(cls, base) \
    cls::cls() { setInfo(LV_DEFAULT_TEXT(cls)); }

LV_DEFINE_EXCEPTION(LvLibException, LvException)
LV_DEFINE_EXCEPTION(LvCriticalException, LvLibException)
LV_DEFINE_EXCEPTION(LvAccessException, LvCriticalException)
LV_DEFINE_EXCEPTION(LvArgumentRangeException, LvCriticalException)
LV_DEFINE_EXCEPTION(LvConversionException, LvCriticalException)
LV_DEFINE_EXCEPTION(LvWrongSyntaxException, LvConversionException)
LV_DEFINE_EXCEPTION(LvFsmException, LvCriticalException)
LV_DEFINE_EXCEPTION(LvInternalErrorException, LvCriticalException)
LV_DEFINE_EXCEPTION(LvInvException, LvCriticalException)
LV_DEFINE_EXCEPTION(LvDivByZeroException, LvInvException)
LV_DEFINE_EXCEPTION(LvLibNotImplementedException, LvCriticalException)
LV_DEFINE_EXCEPTION(LvNotInitException, LvCriticalException)
LV_DEFINE_EXCEPTION(LvRevException, LvCriticalException)
LV_DEFINE_EXCEPTION(LvEncryptionDecryptionException, LvLibException)
LV_DEFINE_EXCEPTION(LvInvalidKeyException, LvEncryptionDecryptionException)
LV_DEFINE_EXCEPTION(LvMessageToLongException, LvEncryptionDecryptionException)
LV_DEFINE_EXCEPTION(LvWeakKeyException, LvEncryptionDecryptionException)
LV_DEFINE_EXCEPTION(LvBufferOverlapException, LvLibException)
LV_DEFINE_EXCEPTION(LvRbgCycleException, LvLibException)
LV_DEFINE_EXCEPTION(LvRbgNotInitialisedException, LvLibException)

namespace {

const char HEX_DIGITS[] = "0123456789abcdef";

// Appends value as exactly `digits` lower-case hexadecimal digits.
char *putHex(char *out, uint64_t value, int digits) {
    // Takes the highest digit first: 0x1A with 4 digits is shifted by 12, 8, 4 and 0 and gives
    // 001a. Higher digits that do not fit are dropped.
    for (int i = digits - 1; i >= 0; --i) *out++ = HEX_DIGITS[(value >> (4 * i)) & 0xF];
    return out;
}

// Writes no terminating zero; the caller adds it after the last piece. The same holds for putHex
// and putTail.
char *putText(char *out, const char *text) {
    size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

// Appends the last `limit` characters of text (all of it when shorter).
char *putTail(char *out, const char *text, size_t limit) {
    // A null text counts as empty, so the exception can still be built without a file or line.
    if (!text) text = "";
    size_t n = std::strlen(text);
    if (n > limit) {
        // Keeps the end rather than the start, since the file name stands at the end of a long
        // path.
        text += n - limit;
        n = limit;
    }
    std::memcpy(out, text, n);
    return out + n;
}

}  // namespace

LvBadKeyLengthException::LvBadKeyLengthException() {
    setInfo(LV_DEFAULT_TEXT(LvBadKeyLengthException));
    text[0] = 0;
}

// The four lines take 19 + 23 + 23 + 24 = 89 characters, plus the final zero, within the 96 of
// text. Longer labels or more digits need a larger array.
LvBadKeyLengthException::LvBadKeyLengthException(uint32_t octets, uint32_t minOctets,
                                                 uint32_t maxOctets, uint32_t stepOctets) {
    setInfo(LV_DEFAULT_TEXT(LvBadKeyLengthException));
    char *p = text;
    p = putText(p, "OCTETS: 0x");
    p = putHex(p, octets, 8);
    *p++ = '\n';
    p = putText(p, "MIN_OCTETS: 0x");
    p = putHex(p, minOctets, 8);
    *p++ = '\n';
    p = putText(p, "MAX_OCTETS: 0x");
    p = putHex(p, maxOctets, 8);
    *p++ = '\n';
    p = putText(p, "STEP_OCTETS: 0x");
    p = putHex(p, stepOctets, 8);
    *p++ = '\n';
    *p = 0;
    // The numbers go to the other text, so they survive when LV_THROW_ARGS replaces info with the
    // text of the throw site.
    setOther(text);
}

// The base copy takes over the source's pointers. One that leads into o.text would dangle once the
// source is destroyed, so it is moved to this object's array; pointers to literals stay as they
// are.
LvBadKeyLengthException::LvBadKeyLengthException(const LvBadKeyLengthException &o)
    : LvEncryptionDecryptionException(o) {
    std::memcpy(text, o.text, sizeof text);
    if (o.info == o.text) info = text;
    if (o.other == o.text) other = text;
}

LvBadKeyLengthException &LvBadKeyLengthException::operator=(const LvBadKeyLengthException &o) {
    // Besides saving work, the test keeps memcpy from running with identical source and
    // destination.
    if (this != &o) {
        LvEncryptionDecryptionException::operator=(o);
        std::memcpy(text, o.text, sizeof text);
        if (o.info == o.text) info = text;
        if (o.other == o.text) other = text;
    }
    return *this;
}

LvMemException::LvMemException() : memSize(0) {
    setInfo("LIBRARY: durezudedo\nEXCEPTION: LvMemException\nREASON: out of memory during allocation "
            "0x??? octets\nFILE: ???\nLINE: ???\n");
    // No formatted text exists here, but the array is copied whole with the object, so it starts
    // as an empty string.
    text[0] = 0;
}

LvMemException::LvMemException(uint64_t size, const char *file, const char *line) : memSize(size) {
    // 87 + 16 + 14 + 1016 + 1 + 6 + 24 + 1 + 1 octets at most: fits the buffer.
    char *p = text;
    p = putText(p, "LIBRARY: durezudedo\nEXCEPTION: LvMemException\nREASON: out of memory during "
                   "allocation 0x");
    p = putHex(p, size, 16);
    p = putText(p, " octets\nFILE: ");
    p = putTail(p, file, 1016);
    *p++ = '\n';
    p = putText(p, "LINE: ");
    p = putTail(p, line, 24);
    *p++ = '\n';
    *p = 0;
    // Here info itself points into the object, unlike in LvBadKeyLengthException, where other
    // does.
    setInfo(text);
}

// Throwing and catching by value copy the object, so without the redirection below what() would
// read the array of a destroyed exception.
LvMemException::LvMemException(const LvMemException &o) : LvException(o), memSize(o.memSize) {
    std::memcpy(text, o.text, sizeof text);
    if (o.info == o.text) info = text;
    if (o.other == o.text) other = text;
}

LvMemException &LvMemException::operator=(const LvMemException &o) {
    if (this != &o) {
        LvException::operator=(o);
        memSize = o.memSize;
        std::memcpy(text, o.text, sizeof text);
        if (o.info == o.text) info = text;
        if (o.other == o.text) other = text;
    }
    return *this;
}

uint64_t LvMemException::getMemSize() { return memSize; }

LvInterruptException::LvInterruptException() : intNumber(0) {
    setInfo(LV_DEFAULT_TEXT(LvInterruptException));
}

// The number does not appear in the text; a handler reads it through getIntNumber().
LvInterruptException::LvInterruptException(int32_t n) : intNumber(n) {
    setInfo(LV_DEFAULT_TEXT(LvInterruptException));
}

int32_t LvInterruptException::getIntNumber() const { return intNumber; }
