// Character strings over the octet string: PrintableString, UTF8String and
// IA5String.
#ifndef LIBASN_ASNSTR_H
#define LIBASN_ASNSTR_H

#include <string>

#include "asnocstr.h"

class ASNprintableString : public ASNoctstr {
public:
    explicit ASNprintableString(unsigned char tag = 0);
    ~ASNprintableString() override;

    long read_contents(GenericFile* file, long length) override;
    int build(const char* src, unsigned long count) override;
    using ASNoctstr::build;
    using ASNoctstr::operator=;

    // `count` equal to the largest unsigned long: the NUL-terminated length.
    static bool isValid(const char* text, unsigned long count);
    bool validate() const;
};

class ASNUtf8String : public ASNoctstr {
public:
    explicit ASNUtf8String(unsigned char tag = 0);
    ~ASNUtf8String() override;

    bool operator==(const char* text) const;
    using ASNoctstr::operator==;
    int getCharacterCount() const;
    bool isValidUtf8String() const;
    bool convertToSystemDefaultText(char* out, int* size, bool withNul) const;
    std::string convertToSystemDefaultText() const;
    operator std::string() const;
    operator std::wstring() const;
    bool buildFromUtf8Text(const char* text, int count);
    bool buildFromSystemDefaultText(const char* text, int count);
    bool buildFromUnicodeText(const wchar_t* text, int count);
    ASNUtf8String& operator=(const char* text);
    ASNUtf8String& operator=(const wchar_t* text);
    ASNUtf8String& operator=(const ASNUtf8String& other);
};

// Text built into an IA5String must be IA5 (build refuses, assignment throws
// ASNexception); contents that were read are kept and written back as they
// came, whatever their octets, also by a copy of the value.
class IA5String : public ASNoctstr {
public:
    explicit IA5String(unsigned char tag = 0);
    ~IA5String() override;

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    long doReadContents(GenericFile* in, long len, GenericFile* out) override;
    long write_contents(GenericFile* file) const override;
    int build(const char* src, unsigned long count) override;
    using ASNoctstr::build;
    IA5String& operator=(const IA5String& other);
    IA5String& operator=(const ASNoctstr& other);
    IA5String& operator=(const std::string& s);

    // True while the contents are the ones last read (not built or assigned anew).
    bool holdsReadContents() const { return (flags & ASN_FLAG_READ_CONTENTS) != 0; }

private:
    long markRead(long r);
};

#endif
