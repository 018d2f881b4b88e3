// Value types of the crypto library: byte buffers, terminated texts, octet
// strings and DER elements.
#ifndef LV_CONV_H
#define LV_CONV_H

#include <cstdio>

#include "LvOctMem.h"

// A byte buffer with a length; the content is the first `len` octets.
class LvConv {
public:
    LvConv();
    explicit LvConv(unsigned int n);
    LvConv(const unsigned char *buf, unsigned int n);
    LvConv(const LvConv &other) = default;
    virtual ~LvConv();
    LvConv &operator=(const LvConv &other);

    virtual void readFile(const char *fileName, unsigned int bound);
    virtual void readFile(FILE *file, unsigned int bound);
    virtual LvConv &operator<<(const char *fileName);
    virtual LvConv &operator<<(FILE *file);
    virtual void writeFile(const char *fileName) const;
    virtual void writeFile(FILE *file) const;
    virtual const LvConv &operator>>(const char *fileName) const;
    virtual const LvConv &operator>>(FILE *file) const;
    virtual void fprintTxt(const char *fileName, const char *beginFrase, const char *endFrase,
                           const char *format) const;
    virtual void fprintTxt(FILE *file, const char *beginFrase, const char *endFrase,
                           const char *format) const;
    virtual bool operator==(const LvConv &other) const;
    virtual bool operator!=(const LvConv &other) const;
    virtual unsigned char *getBuf() const;
    virtual char &operator[](unsigned int idx);
    virtual unsigned int getLen() const;
    virtual unsigned int count() const;

    operator void *() { return getBuf(); }
    operator char *() { return reinterpret_cast<char *>(getBuf()); }
    operator unsigned char *() { return getBuf(); }
    operator const void *() const { return getBuf(); }
    operator const char *() const { return reinterpret_cast<const char *>(getBuf()); }
    operator const unsigned char *() const { return getBuf(); }

    void concat(const LvConv &other);
    LvConv &operator|=(const LvConv &other);
    LvConv operator|(const LvConv &other) const;

protected:
    // Makes the content the n octets at src (buffer grown when needed).
    void setContent(const unsigned char *src, unsigned int n);
    // Appends n octets at the end of the content.
    void append(const unsigned char *src, unsigned int n);
    // Grows the buffer to hold at least n octets, keeping the content.
    void reserve(unsigned int n);

    LvOctMem buffer;
    uint32_t len;
};

// A text with its terminating zero byte counted in `len` (the empty text has len 1).
class LvConvASCII : public LvConv {
public:
    LvConvASCII();
    explicit LvConvASCII(unsigned int reserve);
    LvConvASCII(const char *text);
    LvConvASCII(const LvConvASCII &other) = default;
    LvConvASCII &operator=(const LvConvASCII &other) = default;

    LvConvASCII &operator=(const char *text);
    LvConvASCII &operator=(long v);
    LvConvASCII &operator=(double v);
    LvConvASCII &operator|=(const LvConvASCII &other);
    LvConvASCII &operator|=(const char *text);
    LvConvASCII operator|(const LvConvASCII &other) const;
    LvConvASCII operator|(const char *text) const;

    using LvConv::writeFile;
    void writeFile(const char *fileName) const override;
    void writeFile(FILE *file) const override;

    virtual void times(const char *s, unsigned int n);
    virtual void concattimes(const char *s, unsigned int n);
    virtual void cut(unsigned int n);
    virtual unsigned int removeWhiteChars();
    virtual unsigned int removeString(const char *s);
    virtual unsigned int findString(const char *s, unsigned int from) const;
    virtual void split(LvConvASCII &head, LvConvASCII &tail, const char *sep) const;
    virtual unsigned int strcount() const;
    virtual bool operator==(const LvConvASCII &other) const;
    virtual bool operator!=(const LvConvASCII &other) const;
    virtual bool operator==(const char *text) const;
    virtual bool operator!=(const char *text) const;
    virtual void readLine(FILE *file, char comment, char escape);
    virtual LvConvASCII &operator<(FILE *file);


protected:
    void setText(const char *s, size_t n);
    void appendText(const char *s, size_t n);
};

bool operator==(const char *text, const LvConvASCII &conv);
bool operator!=(const char *text, const LvConvASCII &conv);
LvConvASCII operator|(const char *text, const LvConvASCII &conv);

// A text of binary digits.
class LvConvASCIIBin : public LvConvASCII {
public:
    LvConvASCIIBin();
    explicit LvConvASCIIBin(unsigned int reserve);
    LvConvASCIIBin(const char *text);
    LvConvASCIIBin &operator=(const char *text);
    LvConvASCIIBin &operator=(unsigned long v);
    LvConvASCIIBin &operator|=(const LvConvASCIIBin &other);
    LvConvASCIIBin &operator|=(const char *text);
    LvConvASCIIBin operator|(const LvConvASCIIBin &other) const;
    LvConvASCIIBin operator|(const char *text) const;
};

// A text of hexadecimal digits.
class LvConvASCIIHex : public LvConvASCII {
public:
    LvConvASCIIHex();
    explicit LvConvASCIIHex(unsigned int reserve);
    LvConvASCIIHex(const char *text);
    LvConvASCIIHex &operator=(const char *text);
    LvConvASCIIHex &operator=(unsigned long v);
    LvConvASCIIHex &operator=(const LvConvASCIIBin &bin);
    LvConvASCIIHex &operator|=(const LvConvASCIIHex &other);
    LvConvASCIIHex &operator|=(const char *text);
    LvConvASCIIHex operator|(const LvConvASCIIHex &other) const;
    LvConvASCIIHex operator|(const char *text) const;
};

// An octet string.
class LvConvOS : public LvConv {
public:
    LvConvOS();
    explicit LvConvOS(unsigned int reserve);
    LvConvOS(const unsigned char *src, unsigned int n);
    explicit LvConvOS(const char *hex);
    LvConvOS(const LvConvOS &other) = default;

    void assign(const unsigned char *src, unsigned int n);
    LvConvOS &operator=(const LvConvOS &other);
    LvConvOS &operator=(const char *hex);
    LvConvOS &operator|=(const LvConvOS &other);
    LvConvOS operator|(const LvConvOS &other) const;
};

// An octet string that owns one DER element, or views one owned elsewhere.
class LvConvAsn : public LvConvOS {
public:
    LvConvAsn();
    explicit LvConvAsn(const char *hex);
    LvConvAsn(const unsigned char *src, unsigned int n);
    // One element starting at der, within [der, end). Without copy a
    // definite-length element is viewed in place; an indefinite-length
    // element is always rebuilt as one definite-length element carrying the
    // concatenated contents of its inner elements. Overruns of end throw
    // LvAccessException.
    LvConvAsn(const unsigned char *der, const unsigned char *end, bool copy);
    LvConvAsn(const LvConvAsn &other) = default;
    LvConvAsn &operator=(const LvConvAsn &other) = default;
    ~LvConvAsn() override;

    unsigned char *getBuf() const override;
    unsigned int getLen() const override;
    unsigned int count() const override;

    LvConvAsn &packAs(unsigned char tag);
    LvConvAsn &packAsInteger();
    LvConvAsn &packAsBitString();
    LvConvAsn &packAsOctetString();
    LvConvAsn &packAsObjectIdentifier();
    LvConvAsn &packAsSequence();

private:
    void prepend(const unsigned char *head, unsigned int n);

    const unsigned char *view;
    uint32_t viewLen;
};

// value as exactly outLen big-endian octets; LvAccessException when it does not fit.
void lvI2OSP(unsigned int value, unsigned char *out, unsigned int outLen);

// DER INTEGER of v.
LvConvAsn createInteger(unsigned int v);
// DER OBJECT IDENTIFIER of the ids arcs that follow (unsigned int each).
LvConvAsn createObjectIdentifier(unsigned int ids, ...);

#endif
