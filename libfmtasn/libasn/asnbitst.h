// BIT STRING: the unused-bits octet followed by the bit octets.
#ifndef LIBASN_ASNBITST_H
#define LIBASN_ASNBITST_H

#include "asnbase.h"

class ASNbitstr : public ASNobject {
public:
    explicit ASNbitstr(unsigned char tag = 0);
    ~ASNbitstr() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override { return length > 0 ? length : 1; }
    unsigned char getDefaultTag() const override { return 0x03; }
    void digestOfBody(LvHash* hash) const override;

    int build(const char* bits, long count, int unused);
    int build(int bitCount);
    int build(unsigned long namedBits);
    int build(const ASNobject& inner);
    void setBit(long pos, int value);
    void normalize();
    long getBitCount() const;
    int getBitFlags() const;
    int operator[](long pos) const;
    bool operator==(const ASNbitstr& other) const;
    bool operator!=(const ASNbitstr& other) const { return !(*this == other); }
    ASNbitstr& operator=(const ASNbitstr& other);
    // The contents, unused-bits octet first (in place when the encoding is kept).
    const char* getMemory() const;
    long getContentsLength() const { return length; }

protected:
    long length;
    char* memory;

private:
    void release();
};

#endif
