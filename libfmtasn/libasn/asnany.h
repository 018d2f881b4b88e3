// ASNany: one TLV held without interpreting it (open types, members read before
// their type is known, the captured encoding of any value).
#ifndef LIBASN_ASNANY_H
#define LIBASN_ASNANY_H

#include "asnbase.h"

// Keeps one element's contents without interpreting them, to be written again or decoded later as
// the real type. contentsLength is their size wherever they lie; getMemory() is the way to reach
// them, because with ASN_FLAG_CONST they are in the base class's kept encoding.
class ASNany : public ASNobject {
public:
    explicit ASNany(unsigned char tag);
    ASNany(const ASNany& other);
    ASNany(ASNany&& other) noexcept;
    ~ASNany() override;

    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override { return contentsLength; }
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    unsigned char getDefaultTag() const override { return defaultTag; }
    void digestOfBody(LvHash* hash) const override;

    // The holder keeps ownership, and no terminating zero is promised.
    const char* getMemory() const;
    int build(const char* src, int len);
    int build(unsigned char tag, const char* src, long len);
    ASNany& operator=(const ASNany& other);
    ASNany& operator=(const ASNobject& value);
    bool operator==(const ASNany& other) const;
    bool operator!=(const ASNany& other) const { return !(*this == other); }

    unsigned char getExpectedTag() const { return expectedTag; }

protected:
    long contentsLength;
    // Null for empty contents and after an indefinite read under ASN_FLAG_CONST.
    char* contents;
    // What read() starts from each time, since tag is overwritten with the identifier found.
    unsigned char expectedTag;
    unsigned char defaultTag;

private:
    void releaseContents();
};

#endif
