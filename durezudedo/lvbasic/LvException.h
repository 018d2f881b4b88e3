// Exception tree of the crypto library. Every text returned by what() has six
// lines: library, exception class, reason, function, file and line.
#ifndef LV_EXCEPTION_H
#define LV_EXCEPTION_H

#include <cstdint>
#include <exception>

#define LV_STRINGIFY_(x) #x
#define LV_STRINGIFY(x) LV_STRINGIFY_(x)

// The complete static text of one throw site.
#define LV_SITE_TEXT(cls, reason, func)                                             \
    "LIBRARY: durezudedo\nEXCEPTION: " #cls "\nREASON: " reason "\nFUNCTION: " func \
    "\nFILE: " __FILE__ "\nLINE: " LV_STRINGIFY(__LINE__) "\n"

// Throw convention: construct, install the site text, throw by value.
#define LV_THROW(cls, reason, func)                       \
    do {                                                  \
        cls lvExc_;                                       \
        lvExc_.setInfo(LV_SITE_TEXT(cls, reason, func));  \
        throw lvExc_;                                     \
    } while (0)

// Same for an exception built with constructor arguments.
#define LV_THROW_ARGS(cls, args, reason, func)            \
    do {                                                  \
        cls lvExc_ args;                                  \
        lvExc_.setInfo(LV_SITE_TEXT(cls, reason, func));  \
        throw lvExc_;                                     \
    } while (0)

class LvException : public std::exception {
public:
    LvException();
    LvException(const LvException &other) = default;
    LvException &operator=(const LvException &other) = default;
    ~LvException() override;

    const char *what() const noexcept override;
    virtual const char *whatElse() const;
    virtual void setInfo(const char *text);
    virtual void setOther(const char *text);

protected:
    const char *info;   // not owned: static, or inside this object
    const char *other;  // not owned
};

#define LV_DECLARE_EXCEPTION(cls, base) \
    class cls : public base {           \
    public:                             \
        cls();                          \
    };

LV_DECLARE_EXCEPTION(LvLibException, LvException)
LV_DECLARE_EXCEPTION(LvCriticalException, LvLibException)
LV_DECLARE_EXCEPTION(LvAccessException, LvCriticalException)
LV_DECLARE_EXCEPTION(LvArgumentRangeException, LvCriticalException)
LV_DECLARE_EXCEPTION(LvConversionException, LvCriticalException)
LV_DECLARE_EXCEPTION(LvWrongSyntaxException, LvConversionException)
LV_DECLARE_EXCEPTION(LvFsmException, LvCriticalException)
LV_DECLARE_EXCEPTION(LvInternalErrorException, LvCriticalException)
LV_DECLARE_EXCEPTION(LvInvException, LvCriticalException)
LV_DECLARE_EXCEPTION(LvDivByZeroException, LvInvException)
LV_DECLARE_EXCEPTION(LvLibNotImplementedException, LvCriticalException)
LV_DECLARE_EXCEPTION(LvNotInitException, LvCriticalException)
LV_DECLARE_EXCEPTION(LvRevException, LvCriticalException)
LV_DECLARE_EXCEPTION(LvEncryptionDecryptionException, LvLibException)
LV_DECLARE_EXCEPTION(LvInvalidKeyException, LvEncryptionDecryptionException)
LV_DECLARE_EXCEPTION(LvMessageToLongException, LvEncryptionDecryptionException)
LV_DECLARE_EXCEPTION(LvWeakKeyException, LvEncryptionDecryptionException)
LV_DECLARE_EXCEPTION(LvBufferOverlapException, LvLibException)
LV_DECLARE_EXCEPTION(LvRbgCycleException, LvLibException)
LV_DECLARE_EXCEPTION(LvRbgNotInitialisedException, LvLibException)

// Key or seed length outside its range; the numbers go to the other text.
class LvBadKeyLengthException : public LvEncryptionDecryptionException {
public:
    LvBadKeyLengthException();
    LvBadKeyLengthException(uint32_t octets, uint32_t minOctets, uint32_t maxOctets,
                            uint32_t stepOctets);
    LvBadKeyLengthException(const LvBadKeyLengthException &other);
    LvBadKeyLengthException &operator=(const LvBadKeyLengthException &other);

private:
    char text[96];
};

// Failed allocation or object creation.
class LvMemException : public LvException {
public:
    LvMemException();
    LvMemException(uint64_t size, const char *file, const char *line);
    LvMemException(const LvMemException &other);
    LvMemException &operator=(const LvMemException &other);
    virtual uint64_t getMemSize();

private:
    char text[1176];
    uint64_t memSize;
};

// A long computation stopped by the caller's interrupt callback.
class LvInterruptException : public LvException {
public:
    LvInterruptException();
    explicit LvInterruptException(int32_t intNumber);
    virtual int32_t getIntNumber() const;

private:
    int32_t intNumber;
};

// Throws LvMemException for a failed creation at this source position.
#define LV_THROW_MEM(size) throw LvMemException((size), __FILE__, LV_STRINGIFY(__LINE__))

#endif
