// OBJECT IDENTIFIER, held as its content octets (X.690 base-128 subidentifiers).
#ifndef LIBASN_ASNOBJID_H
#define LIBASN_ASNOBJID_H

#include <string>
#include <vector>

#include "asnbase.h"

// Number of arcs of an encoding: 0 for none, -1 when the last octet carries the
// continuation bit, else the octets without it plus one.
long getOidNumberCount(const unsigned char* octets, unsigned long count);

class ASNobjectId : public ASNobject {
public:
    explicit ASNobjectId(unsigned char tag = 0);
    // A literal tag (ASNobjectId(0)) is a tag, not a null text.
    explicit ASNobjectId(int tag) : ASNobjectId(static_cast<unsigned char>(tag)) {}
    explicit ASNobjectId(const char* text);
    ASNobjectId(const ASNobjectId& other);
    ~ASNobjectId() override;

    void clean() override;
    void fillDebugValue() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override { return length; }
    unsigned char getDefaultTag() const override { return 0x06; }
    void digestOfBody(LvHash* hash) const override;

    int build(const char* text, const char* separators = nullptr);
    int build(const unsigned char* octets, long count);
    ASNobjectId& operator=(const char* text);
    ASNobjectId& operator=(const ASNobjectId& other);
    bool operator==(const ASNobjectId& other) const;
    bool operator!=(const ASNobjectId& other) const { return !(*this == other); }
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const;
#if defined(SUITE_MODULE_BUILD)
    // Ordering for map keys: shorter encodings first, then octet by octet.
    // It follows the encoding, not the numeric value of the arcs.
    bool operator<(const ASNobjectId& other) const;
#endif

    long getNumberCount() const;
    long convToString(char* out, long size, bool withNul, const char* separators = nullptr) const;
    bool convToString(std::string& out, const char* separators = nullptr) const;
    const unsigned char* getMemory() const;

    // Dotted text of encoded octets; empty for a malformed encoding (it never throws).
    static std::string convertOidBinToText(const char* octets, unsigned long count,
                                           const char* separators = nullptr);
    // Encoded octets of a dotted text; empty when the text is refused.
    static std::vector<unsigned char> convertOidTextToBin(const char* text, const char* separators = nullptr);

protected:
    unsigned char* memory;
    long length;

private:
    void release();
};

#endif
