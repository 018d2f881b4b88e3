// Operations: the BIT STRING of operations a card performs with an algorithm
// or a key's parameters.
#ifndef LIBPKCS15_ASNPKCS15OPERATIONS_H
#define LIBPKCS15_ASNPKCS15OPERATIONS_H

#include "libfmtasn/libasn/asnbitst.h"

class ASNPkcs15Operations : public ASNbitstr {
public:
    typedef unsigned long Operations;
    enum {
        COMPUTE_CHECKSUM = 0x01,
        COMPUTE_SIGNATURE = 0x02,
        VERIFY_CHECKSUM = 0x04,
        VERIFY_SIGNATURE = 0x08,
        ENCIPHER = 0x10,
        DECIPHER = 0x20,
        HASH = 0x40,
        GENERATE_KEY = 0x80,
    };

    explicit ASNPkcs15Operations(unsigned char tag = 0, unsigned long flags = 0);
    ~ASNPkcs15Operations() override;

    ASNPkcs15Operations& operator=(const ASNPkcs15Operations& other);
    ASNPkcs15Operations& operator=(unsigned long flags);
    operator unsigned long() const;
    // Strings that differ only in trailing zero bits are equal.
    bool operator==(const ASNPkcs15Operations& other) const;
    bool operator==(unsigned long flags) const;
    bool operator!=(const ASNPkcs15Operations& other) const { return !(*this == other); }
    unsigned long operator&(unsigned long v) const;
    unsigned long operator|(unsigned long v) const;
    ASNPkcs15Operations& operator&=(unsigned long v);
    ASNPkcs15Operations& operator|=(unsigned long v);
};

#endif
