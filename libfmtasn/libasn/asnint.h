// INTEGER and ENUMERATED: an octet string whose octets are a big-endian number.
#ifndef LIBASN_ASNINT_H
#define LIBASN_ASNINT_H

#include <string>

#include "asnocstr.h"

class ASNinteger : public ASNoctstr {
public:
    explicit ASNinteger(unsigned char tag = 0);
    ~ASNinteger() override;

    void fillDebugValue() override;
    unsigned char getDefaultTag() const override { return 0x02; }

    // The unsigned value; more than eight significant octets throw
    // std::overflow_error "ASNinteger overflow".
    operator unsigned long long() const;
    bool operator==(unsigned long long v) const;
    bool operator==(int v) const;
    bool operator!=(unsigned long long v) const { return !(*this == v); }
    bool operator!=(int v) const { return !(*this == v); }
    using ASNoctstr::operator==;
    int significantBytes() const;

    int buildNonNegative(const unsigned char* bytes, unsigned long count);
    ASNinteger& operator=(unsigned long long v);
    ASNinteger& operator=(const ASNinteger& other);
    int buildHex(const char* text);
    int getHex(char* out, long size, bool skipLeadingZeros) const;
    std::string getHex(bool skipLeadingZeros) const;
};

class ASNenum : public ASNinteger {
public:
    explicit ASNenum(unsigned char tag = 0);
    ~ASNenum() override;

    unsigned char getDefaultTag() const override { return 0x0A; }
    using ASNinteger::operator=;
};

#endif
